#pragma once
// The one way the service's own code raises a failure it finds.

#include "lmcomexception.h"

namespace lmdbpfdutils {

/// Throws a failure of the service's own: a fresh description (with the message, when given) at
/// the location, the thread's earlier error object dropped (it belongs to an earlier call).
[[noreturn]] void Raise(LMComException& scope, const ErrorLocation& where, HRESULT hr, const OLECHAR* message = nullptr);

} // namespace lmdbpfdutils
