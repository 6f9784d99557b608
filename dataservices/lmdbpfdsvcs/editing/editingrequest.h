#pragma once
/// What the editing requests share at their entry: the failure tail, and the diagram a message's
/// DocumentId names.

#include <functional>
#include "lmcomexception.h"
#include "objectdb/objectdb.h"

class Main;

namespace lmediting {

/// Runs work in the trace scope of traceName and answers its HRESULT; a failure is handed to the
/// host's error report and answered with its error object set on the thread.
HRESULT ServeRequest(Main& main, const OLECHAR* traceName, const std::function<HRESULT(LMComException&)>& work);

/// The diagram with the id: the store's failure with "Cannot complete action as diagram is not
/// defined" when it has none, E_INVALIDARG when the object is no diagram (an id of another
/// object would let the message edit whatever that object owns).
ComPtr<LMObject> MessageDiagram(LMComException& scope, Main& main, LONG id);

} // namespace lmediting
