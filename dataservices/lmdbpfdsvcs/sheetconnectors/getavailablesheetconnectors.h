#pragma once
/// The sheet connectors that one unlinked sheet connector of an open diagram may be linked to:
/// every unlinked drawing of another sheet connector, on a diagram of the same kind, whose end
/// and flow direction let the connection run on through the link, and which would not close a
/// ring. Each is listed with its diagram and a short description of where it sits.

#include <vector>

#include "com/bstr.h"
#include "objectdb/objectdb.h"
#include "saxschemaparser.h"

class Main;

/// One candidate of the list.
struct FieldRecord {
    LONG OtherSheetConnectorId = 0; ///< the sheet connector the candidate draws
    LONG DocumentId = 0;            ///< the diagram that holds the candidate; 0 when none was found
    CComBSTR DocumentName;          ///< that diagram's name; null when none was found
    CComBSTR SheetConnectorName;    ///< the candidate's description; null when none was made
};

/// The candidates in the order of the answer: SheetConnectorName ascending, compared as
/// _wcsicmp does (a missing name counts as empty, so it comes first), equal names with the
/// larger OtherSheetConnectorId first. A second record of equal name and id (another drawing of
/// the same sheet connector) is not added: the first one stays.
class FieldRecordArray {
public:
    /// Inserts a copy of the record in order; false, and no change, when an equal one is listed.
    bool InsertSorted(const FieldRecord& record);
    /// Opens an empty record at the index (0..count).
    void InsertAt(LONG index);

    LONG Count() const noexcept { return static_cast<LONG>(records_.size()); }
    const FieldRecord& operator[](LONG index) const { return records_[static_cast<size_t>(index)]; }

private:
    std::vector<FieldRecord> records_;
};

/// The handler of the request's GetAvailableSheetConnectors element: keeps its two ids and
/// lists the candidates when the element ends.
class AvailableSheetConHandler : public DefaultSAXSchemaElementHandler {
public:
    explicit AvailableSheetConHandler(Main* main) noexcept : m_main(*main) {}

    HRESULT OnElementStart(ULONG) override;
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override;
    HRESULT OnElementEnd(ULONG) override;

    /// The diagram ThisDocumentId names, looked up at the first call: the store's failure is
    /// raised; null when the store no longer has it.
    LMObject* ThisDocument();

    Main& m_main;
    LONG ThisDocumentId = 0;
    LONG ThisSheetConnectorId = 0;

private:
    ComPtr<LMObject> m_thisDocument;
    bool m_thisDocumentRead = false;
};

namespace LMDBPFDSvcs {
/// The end ("Start" or "End") of its connector line that the drawing connector sits at, and the
/// line's Direction text in Main's current case. Both stay null without a line or a feature; the
/// end stays null when the feature has no owning attribute.
HRESULT GetPositionAndDirection(AvailableSheetConHandler& handler, LMObject* drawingConnector, CComBSTR& end,
                                CComBSTR& direction);
/// Whether the candidate may be linked to this drawing connector: its sheet connector lies on
/// another diagram (one that lies on none, naming no ThisDiagram, never may), both diagrams are PPIDs or neither (likewise "Sim"), and two connectors at
/// like ends of their lines carry opposite directions, at unlike ends the same one (texts
/// compared without regard to case; a missing direction goes with any). Failures are raised.
bool Compatible(AvailableSheetConHandler& handler, LMObject* thisConnector, const OLECHAR* thisEnd,
                const OLECHAR* thisDirection, LMObject* candidate, const OLECHAR* candidateEnd,
                const OLECHAR* candidateDirection);
/// "name: Bottom Left" and the like: the name of what the candidate's line draws (for a P&ID
/// connection its pipe's, else its segment's) and the side, seen from the candidate's end, that
/// the line's other end lies on. Null without a line, a drawn item or both ends.
HRESULT DrawingConnectorDescription(AvailableSheetConHandler& handler, LMObject* candidate, const OLECHAR* end,
                                    CComBSTR& description);
/// The id and name of the diagram the drawing connector is drawn on: the first document of its
/// frame that the client may view (MayViewDiagram), or without a frame its sheet connector's
/// ThisDiagram when the client may view it. Left as they are without one; S_FALSE when the
/// client may view none of the diagrams it is drawn on, so that it is not offered.
HRESULT SetDrawingConnectorDiagramInformation(AvailableSheetConHandler& handler, LMObject* drawingConnector,
                                              LONG& diagramId, CComBSTR& diagramName);
} // namespace LMDBPFDSvcs

namespace GetAvailableSheetConnectors {
/// Whether linking this drawing connector to the candidate closes a ring: this one's line runs
/// straight to a linked drawing connector whose partner's line runs straight to the candidate.
/// One linked pair ahead is looked at; a line that leads nowhere is no ring.
bool Circular(AvailableSheetConHandler& handler, LMObject* thisConnector, LMObject* candidate);
} // namespace GetAvailableSheetConnectors
