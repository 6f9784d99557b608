// Reading the tie between a connector end and the drawing connector it stands on.
#include "topology/drawingconnectorties.h"

#include "attributeaccess.h"
#include "rules/lmdbpfdutils.h"

namespace lmtopology {

bool DrawsConnectionBeyond(LMObject* connector, LMObject* drawingConnector)
{
    ComPtr<LMObject> farConnector = GetHeldObject(drawingConnector, u"LinkedConnector", CComVariant(LONG{-1}));
    ComPtr<LMObject> beyond = farConnector ? GetHeldObject(farConnector.Get(), u"Represents", CComVariant(LONG{-1})) : nullptr;
    ComPtr<LMObject> drawn = GetHeldObject(connector, u"Represents", CComVariant(LONG{-1}));
    return beyond && drawn && IsSameObject(beyond.Get(), drawn.Get());
}

} // namespace lmtopology
