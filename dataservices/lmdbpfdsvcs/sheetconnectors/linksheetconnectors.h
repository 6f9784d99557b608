#pragma once
/// Linking the sheet connectors of two diagrams: the request's handler, recording the link on
/// both sides, merging two connections into one and turning a connection or its drawn connector
/// end for end so that the two meet head to tail.

#include "com/bstr.h"
#include "objectdb/objectdb.h"
#include "saxschemaparser.h"

class Main;

/// The handler of the request's LinkSheetConnectors element: keeps its five attributes and
/// links the pair when the element ends.
class LinkHandler : public DefaultSAXSchemaElementHandler {
public:
    explicit LinkHandler(Main* main) noexcept : m_main(*main) {}

    HRESULT OnElementStart(ULONG) override;
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override;
    HRESULT OnElementEnd(ULONG) override { return End(); }
    /// Checks this side and links the pair; refusals are reported to the host.
    HRESULT End();
    /// Checks the other side and records the link or merges the two connections.
    HRESULT LinkSheetConnectors(LMObject* sheetConnector, LMObject* drawingConnector);

    Main& m_main;
    LONG ThisDocumentId = 0;
    LONG ThisSheetConnectorId = 0;
    LONG OtherDocumentId = 0;
    LONG OtherSheetConnectorId = 0;
    bool KeepOriginalConnection = false;
};

namespace LMDBPFDSvcs {
/// Reverses the connection of the drawn connector w, and w, when the drawing connector d
/// terminates the same end kind as the partner; E_FAIL (no error object) when either has none.
HRESULT FlipConnection(LinkHandler& handler, LMObject* d, LMObject* w, const OLECHAR* partnerEnd);
/// The same test, reversing w alone.
HRESULT FlipConnector(LinkHandler& handler, LMObject* d, LMObject* w, const OLECHAR* partnerEnd);
/// Swaps the links of w's connection and reverses w; E_FAIL when w represents nothing.
HRESULT FlipConnectionOver(LinkHandler& handler, LMObject* w);
/// Swaps w's ends (when it has a frame), reverses its points and turns "In" and "Out" round;
/// E_FAIL when w lacks an end.
HRESULT FlipConnectorOver(LinkHandler& handler, LMObject* w);
/// Links two sheet connectors of one connection.
HRESULT LinkConnectors(LinkHandler& handler, LMObject* s1, LMObject* d1, LMObject* s2, LMObject* d2, LMObject* p1,
                       LMObject* p2);
/// Merges the connections of two sheet connectors into one and links the pair.
HRESULT LinkConnections(LinkHandler& handler, LMObject* s1, LMObject* d1, LMObject* s2, LMObject* d2, LMObject* p1,
                        LMObject* p2);
/// Records one side of a link: s and its drawing connector d name the partner d2 (drawing n2)
/// on diagram p, and the shared connection k.
HRESULT DrawingConnectorLink(LinkHandler& handler, LMObject* s, LMObject* d, LMObject* d2, LMObject* n2,
                             LMObject* p, LMObject* k);
/// Hands the sheet connectors and drawings of x to the survivor k, deletes x and gives the
/// survivor the direction of its drawn connector n.
HRESULT TransferConnectorGraphics(LinkHandler& handler, LMObject* k, LMObject* n, LMObject* x);
} // namespace LMDBPFDSvcs
