#pragma once
/// Unlinking a sheet connector from its partner on another diagram: the request's handler and
/// the two halves of the unlink that Main::DoUnlink runs (the other diagram's drawings handed to
/// the new connection, one side's link cleared).

#include "objectdb/objectdb.h"
#include "saxschemaparser.h"

class Main;

/// The handler of the request's UnLinkSheetConnectors element: keeps its two ids and unlinks
/// the sheet connector when the element ends.
class UnLinkHandler : public DefaultSAXSchemaElementHandler {
public:
    explicit UnLinkHandler(Main* main) noexcept : m_main(*main) {}

    HRESULT OnElementStart(ULONG) override;
    /// Checks the sheet connector, its drawing and its diagram and unlinks it; refusals are
    /// reported to the host and end the request with S_OK.
    HRESULT OnElementEnd(ULONG) override;
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override;

    Main& m_main;
    LONG ThisDocumentId = 0;
    LONG ThisSheetConnectorId = 0;
};

namespace UnlinkSheetConnectors {
/// One side of the unlink: the sheet connector forgets the partner diagram and keeps the
/// connection given, its drawing connector loses its link object, the partner diagram and the
/// partner's drawn connector. The partner drawing connector is not read.
HRESULT SheetConnectorUnlink(Main& main, LMObject* sheetConnector, LMObject* drawingConnector,
                             LMObject* partnerDrawingConnector, LMObject* partnerConnector, LMObject* partnerDiagram,
                             LMObject* keptConnection);
/// The old connection's drawings on the other diagram's current frame come to represent the new
/// connection, marked as changed; those elsewhere stay. Then the labels of both connections and
/// the other diagram's mass-balance labels are brought up to date. E_FAIL without an error
/// description when the other diagram has no current frame.
HRESULT TransferConnectorsToOtherDiagram(Main& main, LMObject* oldConnection, LMObject* newConnection,
                                         LMObject* otherDiagram);
} // namespace UnlinkSheetConnectors
