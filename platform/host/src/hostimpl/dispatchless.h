#pragma once
/// Pieces every host object shares: the IDispatch part of an interface that the host's objects
/// are not scripted through, and the error object of a failed host call.

#include <string>
#include <string_view>
#include "com/dispatch.h"
#include "com/errorinfo.h"
#include "com/objectbase.h"

namespace lmhost {

/// The IDispatch part of a host interface: the service calls it through the interface's slots.
template <class Iface>
using DispatchLess = ::DispatchStub<Iface>;

/// Sets the thread's error object to one describing the failure and answers hr.
HRESULT ReportFailure(HRESULT hr, std::u16string_view description, std::u16string_view source = u"LMQHost");

/// A BSTR's text as a view ("" for null).
std::u16string_view TextOf(BSTR text);
/// Copies text into a new BSTR at *out; E_POINTER for a null out, E_OUTOFMEMORY when it fails.
HRESULT CopyText(std::u16string_view text, BSTR* out);
/// ASCII-folding equality, as the database compares names.
bool EqualNoCase(std::u16string_view a, std::u16string_view b);

} // namespace lmhost
