#pragma once
/// What the editing requests share at their entry: the failure tail, the diagram a message's
/// DocumentId names, and an attribute the request must carry.

#include <functional>
#include "com/bstr.h"
#include "lmcomexception.h"
#include "management/managementinternal.h"
#include "msxml/msxml.h"
#include "objectdb/objectdb.h"

class Main;

namespace lmediting {

/// The management requests' entry frame: work runs in the trace scope of traceName, and a
/// failure is handed to the host's error report and answered with its error object set.
using lmmanagement::ServeRequest;

/// The diagram with the id: the store's failure with "Cannot complete action as diagram is not
/// defined" when it has none, E_INVALIDARG when the object is no diagram (an id of another
/// object would let the message edit whatever that object owns).
ComPtr<LMObject> MessageDiagram(LMComException& scope, Main& main, LONG id);

/// The text of an attribute the request must carry: E_INVALIDARG naming it when it is absent.
CComBSTR RequiredText(LMComException& scope, IXMLDOMElement* root, BSTR attribute);

/// Hands read each direct child element of root named "Object", in document order (the items a
/// move or copy request names).
void ForEachObjectElement(LMComException& scope, IXMLDOMElement* root, const std::function<void(IXMLDOMElement*)>& read);

} // namespace lmediting
