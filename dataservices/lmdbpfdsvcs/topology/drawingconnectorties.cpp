// The ties between a connector end and the drawing connector it stands on.
#include "topology/drawingconnectorties.h"

#include "attributeaccess.h"
#include "rules/lmdbpfdutils.h"

namespace lmtopology {

namespace {

ComPtr<LMObject> HeldAt(LMObject* object, const OLECHAR* name)
{
    return GetHeldObject(object, name, CComVariant(LONG{-1}));
}

/// The connector that holds the feature at one of its ends; null while it is no connector's end.
ComPtr<LMObject> ConnectorOf(LMObject* feature)
{
    ComPtr<LMObject> owner = GetObjectFrame(feature);
    return owner && IsObjectClassMember(owner, u"Connector") ? owner : nullptr;
}

void SetIfOther(LMObject* object, const OLECHAR* name, LMObject* value)
{
    if (!IsSameObject(HeldAt(object, name).Get(), value)) SetObjectAttribute(object, name, value);
}

/// Unsets the object's single value when it is the given object.
void UnsetIfHeld(LMObject* object, const OLECHAR* name, LMObject* value)
{
    if (!value || !IsSameObject(HeldAt(object, name).Get(), value)) return;
    UnsetAttributeValue(FindObjectAttribute(object, name, CComVariant(LONG{-1})), 0);
}

} // namespace

void TieToDrawingConnector(LMObject* feature, LMObject* drawingConnector)
{
    ComPtr<LMObject> former = HeldAt(feature, u"DrawingConnector");
    if (former && !IsSameObject(former.Get(), drawingConnector)) UntieFromDrawingConnector(feature);
    // The feature the drawing connector stood on lets go of it: it stands on one feature.
    ComPtr<LMObject> standing = HeldAt(drawingConnector, u"ConnectorFeature");
    if (standing && !IsSameObject(standing.Get(), feature)) UnsetIfHeld(standing.Get(), u"DrawingConnector", drawingConnector);
    SetIfOther(feature, u"DrawingConnector", drawingConnector);
    SetIfOther(drawingConnector, u"ConnectorFeature", feature);
    if (ComPtr<LMObject> connector = ConnectorOf(feature)) SetIfOther(drawingConnector, u"Connector", connector.Get());
}

void KeepDrawingConnectorTies(LMObject* feature)
{
    ComPtr<LMObject> drawingConnector = HeldAt(feature, u"DrawingConnector");
    if (!drawingConnector || !IsSameObject(HeldAt(drawingConnector.Get(), u"ConnectorFeature").Get(), feature)) return;
    if (ComPtr<LMObject> connector = ConnectorOf(feature)) SetIfOther(drawingConnector.Get(), u"Connector", connector.Get());
}

void UntieFromDrawingConnector(LMObject* feature)
{
    ComPtr<LMObject> drawingConnector = HeldAt(feature, u"DrawingConnector");
    if (!drawingConnector) return;
    UnsetIfHeld(feature, u"DrawingConnector", drawingConnector.Get());
    if (!IsSameObject(HeldAt(drawingConnector.Get(), u"ConnectorFeature").Get(), feature)) return;
    UnsetIfHeld(drawingConnector.Get(), u"ConnectorFeature", feature);
    UnsetIfHeld(drawingConnector.Get(), u"Connector", ConnectorOf(feature).Get());
}

bool DrawsConnectionBeyond(LMObject* connector, LMObject* drawingConnector)
{
    ComPtr<LMObject> farConnector = HeldAt(drawingConnector, u"LinkedConnector");
    ComPtr<LMObject> beyond = farConnector ? HeldAt(farConnector.Get(), u"Represents") : nullptr;
    ComPtr<LMObject> drawn = HeldAt(connector, u"Represents");
    return beyond && drawn && IsSameObject(beyond.Get(), drawn.Get());
}

} // namespace lmtopology
