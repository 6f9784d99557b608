#pragma once
// Helpers shared by the lmdbpfdutils*.cpp files only.

#include <vector>
#include "lmcomexception.h"
#include "objectdb/objectdb.h"

namespace lmdbpfdutils {

/// Throws a failure of the rule's own: a fresh description (with the message, when given) at
/// the location, the thread's earlier error object dropped.
[[noreturn]] void Raise(LMComException& scope, const ErrorLocation& where, HRESULT hr, const OLECHAR* message = nullptr);

/// The object with the id, or null when none has it (any longer); other failures are raised.
ComPtr<LMObject> LiveObject(LMComException& scope, LMQObjectStore* store, LONG id);

/// The ids of the object values of an attribute, in order: a snapshot that deleting or
/// detaching elements while walking cannot shift.
std::vector<LONG> ObjectIds(LMObject* object, const OLECHAR* name, const VARIANT& qualifier);

} // namespace lmdbpfdutils
