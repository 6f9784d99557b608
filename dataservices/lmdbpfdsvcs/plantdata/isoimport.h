#pragma once
/// The plant-information import ("RadAzuDiagram::ISOImport"): the state of one import, and the
/// readers, drawers and passes its files share. Every reader and drawer takes the import's
/// state, which carries Main, so that what one import chose (its units, its options, what it
/// made) never reaches another.
///
/// Failures travel as LMComException. A pass hands each element to RunElement, which undoes the
/// element as a whole when it fails; a drawer left without what it needs makes nothing and
/// answers why, and the pass notes it in the import's SkipReport.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>
#include "containers.h"
#include "host/context.h"
#include "lmcomexception.h"
#include "msxml/msxml.h"
#include "objectdb/objectdb.h"

class Main;

namespace LMDBPFDSvcs {

/// The half turn the drawings have always been made with; a truer one would move every arc and
/// turned symbol.
inline constexpr double kPi = 3.1415927;

/// Lengths of a document in millimetres, inches and metres, divided by these, are diagram units.
inline constexpr double kMillimetreDivisor = 1000.0;
inline constexpr double kInchDivisor = 39.37007874015748;
inline constexpr double kMetreDivisor = 1.0;

/// The divisor of a PlantInformation Units text, compared without regard to case: null, "",
/// "mm", "Millimetre", "Millimeter"; "in", "inch"; "m", "Metre", "Meter". False for any other.
bool UnitsDivisor(const OLECHAR* units, double* divisor);

/// Appends each ";"-separated piece of text, as it stands, in order. Empty pieces (";;", a
/// leading or final ";", an empty or null text) add nothing.
void SplitList(const OLECHAR* text, std::vector<std::u16string>& list);

/// Skipped input, gathered by kind (element name and reason) in the order first met, so that a
/// document with a thousand bad lines tells the user once, not a thousand times.
class SkipReport {
public:
    /// At most this many keys are named per kind; the count covers them all.
    static constexpr size_t kKeysNamed = 10;
    void Add(std::u16string_view element, std::u16string_view reason, std::u16string_view key);
    /// One text per kind: "Skipped 3 Line elements (reason): a, b, c" (", and N more" past ten).
    std::vector<std::u16string> Messages() const;

private:
    struct Kind {
        std::u16string element;
        std::u16string reason;
        std::vector<std::u16string> keys;
        size_t count = 0;
    };
    std::vector<Kind> kinds_;
    std::map<std::u16string, size_t> index_; ///< element + "\n" + reason to its place in kinds_
};

/// Names counted in the order first met, told as "name (n)", ten names at most: what a document
/// holds thousands of is told in one line.
class NameCounts {
public:
    static constexpr size_t kNamesTold = 10;
    /// A name longer than this is cut, so that a hostile document cannot flood the message.
    static constexpr size_t kNameLength = 64;
    void Add(std::u16string_view name);
    size_t Total() const { return total_; }
    /// "A (2), B (1)", ", and N more" past ten names; empty when nothing was added.
    std::u16string Text() const;

private:
    std::vector<std::pair<std::u16string, size_t>> names_;
    std::map<std::u16string, size_t> index_;
    size_t total_ = 0;
};

/// The elements of the import document by the texts a reference names them with: a
/// PersistentID's Identifier, any element's ID and TagName, a Nozzle's NozzleTag. Each kind
/// keeps the first element of a text in document order, so a union of kinds answers as the
/// union's query would: the first match in document order. Texts match exactly.
class ReferenceIndex {
public:
    enum Kind { kIdentifier, kId, kTagName, kNozzleTag, kKinds };
    static constexpr unsigned kAnyReference = 0xF;                           ///< all four
    static constexpr unsigned kIdentifierOrId = (1u << kIdentifier) | (1u << kId); ///< a branch end's item
    static constexpr unsigned kIdOnly = 1u << kId;
    /// Indexes every element of the node's document.
    void Build(LMComException& scope, IXMLDOMNode* anyNode);
    /// The first element in document order that one of the kinds (a mask of 1 << Kind) names
    /// by the text (the PersistentID element itself for an Identifier); null when none does.
    ComPtr<IXMLDOMElement> Find(std::u16string_view text, unsigned kinds) const;

private:
    struct Match {
        size_t order;
        ComPtr<IXMLDOMElement> element;
    };
    std::unordered_map<std::u16string, Match> byKind_[kKinds];
};

/// An object name folded as names of imported objects compare: without regard to the case of
/// ASCII letters.
std::u16string FoldObjectName(std::u16string_view name);

class CrossPageIndex;

/// The state of one import, made afresh by every request.
struct ImportState {
    ImportState(Main& owner, double divisor) : main(owner), coordinateDivisor(divisor) {}

    Main& main;
    double coordinateDivisor;             ///< CoordinateDivisor: document length / it = diagram units
    bool importColor = false;             ///< ImportColor present
    bool importGenericAttributes = false; ///< ImportGenericAttributes present
    std::u16string drawingName;           ///< ImportDrawingName: the first Drawing's Name
    std::u16string vendorName;            ///< ImportVendorName: the VendorName option
    /// ImportedObjects: what the importers registered, in the order registered (the naming step
    /// and the lookups by name walk it in that order).
    std::vector<ComPtr<LMObject>> importedObjects;
    /// ImportedObjectIds: the ids of the pipes, pipe segments and plant items this import made,
    /// in the order registered, so that a failed element's can be taken out again; each once.
    std::vector<LONG> importedIds;
    SkipReport skipped;
    /// The ComponentClass (or OVSClass) texts that named no plant item class, whose items were
    /// made of their element's generic class.
    NameCounts genericClasses;
    /// The keys of the items drawn with no symbol because they name no SymbolFile.
    NameCounts unsymbolled;
    /// The keys of those of them placed at 0, 0 because they give no Position or Extent either.
    NameCounts unplaced;
    /// The references of line ends and components that name nothing the import made.
    NameCounts unresolved;
    /// The item references of labels made without item: they name nothing imported and drawn.
    NameCounts unlabelled;
    /// The keys of the nozzles made on a diagram: plant items without name or symbol, which no
    /// diagram shows.
    NameCounts nozzles;
    ComPtr<LMQSavepoints> savepoints;     ///< the request transaction's marks (from the context)
    ComPtr<LMObject> diagram;             ///< the document imported into; null without one

    /// A sheet connector this import made for a PipeConnectorSymbol with a CrossPageConnection,
    /// whose OID it wrote: only these are linked across pages.
    struct MadeSheetConnector {
        ComPtr<IXMLDOMElement> crossPage;
        LONG id = 0;
    };
    std::vector<MadeSheetConnector> sheetConnectors;
    /// The other diagrams a cross-page link changed, each once: their viewers hear of it too.
    std::vector<ComPtr<LMObject>> linkedDiagrams;
    /// The sheet connectors of the database by what their "SheetConnectorInternalInfo" records,
    /// read at the first cross-page connection; see CrossPageIndex.
    std::shared_ptr<CrossPageIndex> crossPages;

    /// ImportedObjects by folded name: the first registered of each name.
    std::unordered_map<std::u16string, size_t> objectsByName;
    /// The document's references, indexed at the first lookup (after the nozzle tags).
    std::shared_ptr<ReferenceIndex> references;

    /// Adds to ImportedObjects, under its name as it is now.
    void RegisterObject(LMObject* object);
    /// The first object of ImportedObjects named so, without regard to case; null for none
    /// and for an empty name.
    LMObject* FindImported(std::u16string_view name) const;
    /// Adds to ImportedObjectIds, once.
    void RegisterId(LONG id);
    /// Runs one element's import in a savepoint. A failure rolls back what it wrote and queued,
    /// takes what it registered out of ImportedObjects and ImportedObjectIds, and is noted as skipped with
    /// the failure's description; the import goes on. Failures of the savepoints are raised.
    /// failed opens the reason noted.
    void RunElement(std::u16string_view elementName, std::u16string_view key, const std::function<void()>& import,
                    std::u16string_view failed = u"it could not be imported");

private:
    void DropRegisteredSince(size_t objects, size_t ids, size_t sheetConnectorCount);
    std::vector<std::u16string> firstNames_; ///< the keys of objectsByName, in the order made
    SortedIdSet registeredIds_;              ///< importedIds, ascending: what RegisterId asks
};

// ---- The document (plantdocument.cpp). DOM failures are raised with their error object.

/// The first child element of that name (relative selection), or null.
ComPtr<IXMLDOMElement> SelectChild(LMComException& scope, IXMLDOMNode* parent, const OLECHAR* name);
/// The attribute's text; null when absent.
CComBSTR GetAttributeText(LMComException& scope, IXMLDOMElement* element, const OLECHAR* name);
/// The attribute as a finite real; false, *value untouched, when it is absent or is no finite
/// number ("abc", "nan", "1e999"): such a value is never taken as 0.
bool ReadAttributeReal(LMComException& scope, IXMLDOMElement* element, const OLECHAR* name, double* value);
/// The element's child nodes in order, with their names ("#comment" for a comment, ...).
void ForEachChild(LMComException& scope, IXMLDOMNode* parent,
                  const std::function<void(IXMLDOMNode* child, const CComBSTR& name)>& visit);
/// Each element the query selects from the node, in document order, with its name.
void ForEachSelectedElement(LMComException& scope, IXMLDOMNode* node, const OLECHAR* query,
                            const std::function<void(IXMLDOMElement* element, const CComBSTR& name)>& visit);
/// The element's key: its PersistentID child's Identifier (empty when that is absent), else
/// its ID, else empty.
std::u16string GetPersistentID(LMComException& scope, IXMLDOMElement* element);
/// How a skipped element is named to the user: its key, else "#n" (its place among its parent's
/// child nodes, from 1).
std::u16string ReportKey(LMComException& scope, IXMLDOMElement* element, LONG position);

// ---- Objects (isoimport.cpp)

/// A new object of the class, attached to nothing yet. E_FAIL naming the class when the
/// library has none; the library's failures are raised.
ComPtr<LMObject> CreateObject(ImportState& import, const OLECHAR* className);
/// Names each object of ImportedObjects that keeps a "TagName" text in its property bag after it.
void NameImportedObjects(ImportState& import);
/// A new object of the class added to the frame's DrawnElements.
ComPtr<LMObject> CreateDrawnElement(ImportState& import, LMObject* frame, const OLECHAR* className);

// ---- Placement readers (placement.cpp). A reader writes only what a present, numeric element
// feeds; the caller sets its defaults first.

/// What GetPosition read.
struct Placement {
    double x = 0.0;
    double y = 0.0;
    LONG rotation = 0;
    bool reflected = false;
    bool located = false; ///< the Position had a Location with numeric X and Y
};
/// The item's Position: its Location (divided by the import's divisor), the rotation its
/// Reference gives (whole degrees, -180..180) and the mirror of a negative Axis Z. False when
/// the item has no Position; the mirror flag is cleared either way.
bool GetPosition(ImportState& import, IXMLDOMElement* item, Placement& placement);
/// The rotation, in whole degrees, of a Reference direction (rx, ry).
LONG ReferenceRotation(double rx, double ry);
/// The item's Scale X, unchanged by the units.
void GetScale(ImportState& import, IXMLDOMElement* item, double* scale);
/// The item's Extent: Min the first corner, Max the second (each divided by the divisor, each
/// written only when numeric). False when the item has no Extent.
bool GetExtent(ImportState& import, IXMLDOMElement* item, double* minX, double* minY, double* maxX, double* maxY);
/// The item's Presentation child; false when it has none.
bool GetPresentation(ImportState& import, IXMLDOMElement* item, ComPtr<IXMLDOMElement>& presentation);
/// R | G << 8 | B << 16 of the item's Presentation, each component times 255 truncated, a
/// component above 1 taken as 1; -1 when the item has no Presentation or a component is
/// absent or no finite number. A negative component makes the colour negative (not applied).
LONG GetColor(ImportState& import, IXMLDOMElement* item);

// ---- Generic attributes (genericattributes.cpp)

/// Imports one GenericAttributes set onto the target: a GenericAttributes object in its
/// "GenericAttributes" (not for an equipment view), and each value written through the set's
/// class view when the database has one.
void ImportGenericAttributes(ImportState& import, IXMLDOMElement* set, LMObject* target);
/// Every GenericAttributes child of the element onto the target, in order.
void ParseGenericAttributes(ImportState& import, IXMLDOMElement* element, LMObject* target);
/// Attaches the "VNIInfo" set of the element to the target: ComponentClass, the tag, the
/// original node, the piping class ("Specification"), StockNumber, each only when it has a value.
void SaveVNIInfo(ImportState& import, LMObject* target, IXMLDOMElement* element, std::u16string_view tag,
                 std::u16string_view node);

// ---- Graphic primitives (graphics.cpp). Each drawer answers null when it drew, else why it drew
// nothing (a primitive left without what it needs makes nothing).

using SkipReason = const char16_t*;
SkipReason AddLine(ImportState& import, IXMLDOMElement* line, LMObject* frame);
SkipReason AddPolyline(ImportState& import, IXMLDOMElement* polyline, LMObject* frame, bool closed);
SkipReason AddCircle(ImportState& import, IXMLDOMElement* circle, LMObject* frame);
SkipReason AddArc(ImportState& import, IXMLDOMElement* trimmedCurve, LMObject* frame);
SkipReason AddText(ImportState& import, IXMLDOMElement* text, LMObject* frame);
/// The drawer of a primitive's element name ("Shape": a closed PolyLine); null for other names.
using Drawer = std::function<SkipReason(ImportState&, IXMLDOMElement*, LMObject*)>;
Drawer DrawerOf(std::u16string_view elementName);
/// Draws each primitive child of a container (a Component, a piping element), noting the ones
/// that made nothing; other children are passed over.
void AddGraphics(ImportState& import, IXMLDOMElement* container, LMObject* frame);

// ---- Passes (parsegraphics.cpp)

/// The drawing pass: the first Drawing's Name, its generic attributes onto the document (with
/// the option), and its primitives and Components, less those the layer and type filters name.
void ParseGraphics(ImportState& import, IXMLDOMElement* root, LMObject* frame, LMObject* document,
                   const std::vector<std::u16string>& layers, const std::vector<std::u16string>& types);

// ---- Plant items (symbols.cpp)

/// The class an item element is made of: its OVSClass, else its ComponentClass, when the library
/// has a plant item class of that name; else the element's generic class (Equipment
/// "Equipment", ProcessInstrument and InstrumentComponent "Instrument", PipingComponent
/// "MechanicalComponent", PropertyBreak "PointOfChange"), with the text ("(none)" for none) in
/// *unknown.
std::u16string ItemClassName(ImportState& import, IXMLDOMElement* element, std::u16string* unknown);
/// The plant item of the element, named by its key with its tag kept for the naming step, its
/// ObjectSymbol on the frame (when there is one) placed as the element says, and its texts,
/// nozzles and generic attribute sets.
void AddSymbol(ImportState& import, IXMLDOMElement* element, LMObject* frame);
/// A nozzle of the item with its mark and nominal size; its graphics drawn on the frame as
/// primitives. A size the store does not take is left unset and noted.
void AddNozzle(ImportState& import, IXMLDOMElement* nozzle, LMObject* frame, LMObject* item);

// ---- Passes (parsesymbols.cpp)

/// Gives each Nozzle of the loaded document that has a TagName but no NozzleTag the NozzleTag
/// "<parent's TagName>-<its TagName>".
void PreprocessNozzleTag(ImportState& import, IXMLDOMElement* root);
/// Each plant item of the document at the paths that hold them, each in a savepoint of its own.
void ParseSymbols(ImportState& import, IXMLDOMElement* root, LMObject* frame);
/// A PipeNode, named by its key, for each BranchPoint component of a Drawing; drawn when there is
/// a frame.
void ParseBranchPoints(ImportState& import, IXMLDOMElement* root, LMObject* frame);
/// The graphics of the piping systems, their segments and pipe connector symbols.
void ParsePipingGraphics(ImportState& import, IXMLDOMElement* root, LMObject* frame);
/// The root's element children that no pass reads, counted by name.
NameCounts UnreadRootChildren(ImportState& import, IXMLDOMElement* root);

/// Writes a value into the object's property bag; E_POINTER when it has none.
void PutBagValue(LMComException& scope, LMObject* object, const OLECHAR* name, const VARIANT& value);
/// The element's NominalDiameter Value in its Units into the object's attribute; a size the
/// store does not take ("DN100" in "DN") is left unset and noted under the key, the object kept.
void SetNominalSize(ImportState& import, IXMLDOMElement* element, LMObject* object, const OLECHAR* attribute,
                    std::u16string_view key);
/// The same from the NominalDiameter element itself.
void SetNominalDiameter(ImportState& import, IXMLDOMElement* diameter, LMObject* object, const OLECHAR* attribute,
                        std::u16string_view key);

// ---- Connections and signal lines (connections.cpp). Points in document units.

struct LinePoint {
    double x = 0.0;
    double y = 0.0;
};
/// The features a Connector was given: the one that became its Start and its End.
struct ConnectorEnds {
    ComPtr<LMObject> start;
    ComPtr<LMObject> end;
};
/// The direction from point 1 to point 2 snapped to the drawings' quarter turns: 0 or
/// 3.1415927 when it runs more across than up, else 1.57079635 or 4.71238905.
double GetConnectAngle(double x1, double y1, double x2, double y2);
/// The Coordinate's X and Y; false, nothing written, unless both are finite numbers.
bool GetCoordinate(LMComException& scope, IXMLDOMElement* coordinate, double* x, double* y);
/// The line's Coordinate children in order; false when one of them has no numeric X and Y.
bool ReadLinePoints(ImportState& import, IXMLDOMElement* line, std::vector<LinePoint>& points);
/// Whether the line runs against the document: a reference point (x 0 or more) lies strictly
/// nearer its last point than its first.
bool IsReversed(const std::vector<LinePoint>& points, double referenceX, double referenceY);
/// The connector's end features at the line's first and last point (at least two) and its
/// bends between, in diagram units; reversed, the first point's feature is the End.
ConnectorEnds DrawConnectorGeometry(ImportState& import, LMObject* connector, const std::vector<LinePoint>& points,
                                    bool reversed);
/// The connection's StartLink or EndLink to the item (or to nothing); a feature given with an
/// item is tied to the item's symbol, orthogonally. A PointOfChange is joined on its RIGHT at
/// a start, on its LEFT at an end.
void MakeConnectionLink(ImportState& import, LMObject* feature, LMObject* connection, LMObject* item, bool isStart);
/// The BasicPPIDConnection of the segment, named by the line's ID, drawn on the frame from the
/// line's Coordinates (turned round when the reference point lies nearer its last point) and
/// linked at its start to the item. Its End feature goes to endFeature: null when undrawn
/// (no frame, no Coordinates; a line that is not numeric or has one point is undrawn and noted).
ComPtr<LMObject> AddConnection(ImportState& import, IXMLDOMElement* line, LMObject* frame, LMObject* startItem,
                               LMObject* segment, double referenceX, double referenceY, ComPtr<LMObject>& endFeature);
/// The SignalLine of the element with its SignalConnection, drawn on the frame (dashed when
/// its CenterLine says "Dashed") and linked to the items its Connection names, which become its
/// Terminators. Answers why nothing was made: no Connection or CenterLine, or a CenterLine
/// without two numeric Coordinates.
SkipReason AddSignalLine(ImportState& import, IXMLDOMElement* element, LMObject* frame);
/// Every SignalLine of the document, wherever it stands, each in a savepoint of its own.
void ParseInstrumentLoops(ImportState& import, IXMLDOMElement* root, LMObject* frame);

// ---- Piping segments (pipingsegment.cpp)

/// The item becomes the pipe's end (FromTerminator or ToTerminator) and one more of its Terminators.
void SetPipeEnd(LMObject* pipe, const OLECHAR* end, LMObject* item);
/// Adds the item to the pipe's Fittings unless they list it already.
void AddFitting(LMObject* pipe, LMObject* item);
/// Records what a closed connection joins: the segment joins the pipe's Segments with its From
/// and To terminators (an end without item gets a new PipeTerminator); the pipe's ends move
/// along the chain, an end that the next segment continues becoming a fitting. componentEnd:
/// the connection ends at a component inside the segment, not at the segment's To item.
void LinkSegmentTerminators(ImportState& import, LMObject* endFeature, LMObject* connection, LMObject* pipe,
                            bool componentEnd);
/// Joins two consecutive CenterLines into one by moving Coordinates, turned so that the line
/// runs on from the start point's end; true when next holds the joined line, false when first does.
bool MergeCenterLines(LMComException& scope, IXMLDOMElement* first, IXMLDOMElement* next, const LinePoint& start);
/// The segment's BasicPipeSegments (one per run of CenterLines) with their connections into the
/// pipe, its components as ends or fittings, the pipe's MainPipe when the segment branches off
/// a pipe of its tag, then its flow arrows and sheet connectors. Answers the Connection's ToID.
std::u16string AddPipingSegment(ImportState& import, IXMLDOMElement* segmentElement, LMObject* frame, LMObject* pipe);

// ---- Flow arrows and sheet connectors of a segment (segmentsymbols.cpp)

/// The point next to the Connector end at (x, y), in diagram units: the first bend after the
/// Start, else the End; the last bend before the End, else the Start. E_POINTER when the
/// Connector lacks an end.
LinePoint GetConnectorNeighbour(LMObject* connector, double x, double y);
/// Where a sheet connector at (x, y) stands on a connector from start to end: (x, y) when it
/// lies within 1e-5 of either end in both X and Y, else the nearer end (the End when both are
/// as near).
LinePoint SnapToConnectorEnd(const LinePoint& at, const LinePoint& start, const LinePoint& end);
/// The segments a segment element's second pass places its symbols on: the first and the
/// last BasicPipeSegment it made, and whether a PipeConnectorSymbol came before any of them.
struct SegmentSymbolsOn {
    ComPtr<LMObject> first;
    ComPtr<LMObject> last;
    bool connectorBeforeSegments = false;
};
/// The second pass of a segment element: each PipeFlowArrow an Arrow of its connection's
/// Connector, each PipeConnectorSymbol a SheetConnector on the connection, named by its key,
/// drawn by a DrawingConnector at the Connector's nearer end through a new ConnectorFeature;
/// a CrossPageConnection child gets the sheet connector's id as OID. A symbol without Position
/// Location, on no drawn connection, or on a Connector lacking an end is noted and skipped.
void PlaceSegmentSymbols(ImportState& import, IXMLDOMElement* segmentElement, LMObject* frame,
                         const SegmentSymbolsOn& on);

// ---- Cross-page connections (pageconnection.cpp)

/// The sheet connectors of the database by the drawing, link label and persistent id their
/// "SheetConnectorInternalInfo" records, the lowest id first: one pairing costs a lookup, not
/// a walk of every sheet connector.
class CrossPageIndex {
public:
    /// Indexes every SheetConnector of the database.
    void Build(ImportState& import);
    /// Indexes one sheet connector's information set (Name and Value pairs).
    void Add(LONG id, const std::vector<std::pair<std::u16string, std::u16string>>& pairs);
    /// The lowest id whose set records the drawing and the link label (when not empty) or the
    /// persistent id (when not empty); 0 for none.
    LONG Find(std::u16string_view drawing, std::u16string_view linkLabel, std::u16string_view persistentId) const;

private:
    void Note(const std::u16string& key, LONG id);
    std::unordered_map<std::u16string, LONG> first_;
};
/// Takes out the OID a CrossPageConnection of the document brought, noted: it would name any
/// object of the database.
void ForgetDocumentOIDs(ImportState& import, IXMLDOMElement* root);
/// Records on the sheet connector its drawing, link label and key ("SheetConnectorInternalInfo")
/// and links it with the first other sheet connector recorded for the drawing it names with the
/// same link label or whose key it names, unless that one is linked already. A refused or
/// failed link is told, and a failed one undone.
void MakePageConnection(ImportState& import, IXMLDOMElement* crossPage, LMObject* sheetConnector,
                        std::u16string_view key);
/// The "LinkSheetConnectors" request text of a link (an absent object gives the id 0).
CComBSTR MakeSheetConnectorLink(ImportState& import, LMObject* thisDiagram, LMObject* otherDiagram,
                                LMObject* thisSheetConnector, LMObject* otherSheetConnector);
/// Each CrossPageConnection of the document whose OID names a sheet connector this import made,
/// in document order, made a page connection in a savepoint of its own.
void ParsePageConnections(ImportState& import, IXMLDOMElement* root);

// ---- Labels (labels.cpp)

/// Each Label of the document, in order and each in a savepoint of its own, a LabelSymbol on
/// the frame showing its LabelSymbol file, placed relative to the symbol of the item it labels,
/// with the label its Template makes for the diagram's DefaultCase. A label without Position
/// Location, LabelSymbol or Template, or whose template the store lacks or refuses, is noted
/// and leaves nothing.
void ParseLabels(ImportState& import, IXMLDOMElement* root, LMObject* frame);

// ---- Piping systems (pipingsystem.cpp)

/// The chains of a system's segments (numbered from 1 in document order), from their
/// Connections' FromID and ToID, compared exactly. A chain starts at the first free segment
/// whose FromID is empty or is the ToID of no free segment, else (loops only) at the lowest
/// free one; it goes on at the first free segment whose FromID is the last one's ToID. Each
/// segment is handed out once; every answer costs about a lookup.
class SegmentChains {
public:
    explicit SegmentChains(std::vector<std::pair<std::u16string, std::u16string>> fromTo);
    /// The segment that starts the next chain, now used; 0 when all are used.
    size_t FindFirstSegment();
    /// The free segment whose FromID is toId, now used; 0 when the chain ends.
    size_t FindNextSegment(const std::u16string& toId);

private:
    struct Candidates {
        std::vector<size_t> numbers; ///< ascending, from 0
        size_t next = 0;             ///< those before are used
    };
    bool LeadsNowhereIn(size_t i) const;
    void Use(size_t i);
    std::vector<std::pair<std::u16string, std::u16string>> ends_;
    std::vector<bool> used_;
    std::unordered_map<std::u16string, Candidates> byFrom_;
    std::unordered_map<std::u16string, size_t> freeByTo_; ///< free segments ending at each ToID
    std::set<size_t> starts_;                             ///< free segments no free one leads into
    size_t lowestFree_ = 0;
};
/// The system's pipes, one per chain of its segments, each segment in a savepoint of its own;
/// segments without Connection are noted. position: the system's place among the root's children.
void AddPipingSystem(ImportState& import, IXMLDOMElement* system, LMObject* frame, LONG position);
/// The segments of the list that belong to the pipe.
LONG CountPipeSegments(LMAttribute* segments, LMObject* pipe);
/// Completes a pipe's missing end from its fittings (one at most), or closes a ring pipe.
void CompletePipeTerminators(LMObject* pipe);
/// For every object the import made, in id order: a pipe's ends completed, the import marker
/// cleared, a pipe's "ImportPostProcess" run. A pipe whose completion or post-processing fails
/// is told; the others are finished.
void FinishImportedObjects(ImportState& import);
/// The pipe pass: every PipingNetworkSystem of the root, then FinishImportedObjects.
void ParsePipes(ImportState& import, IXMLDOMElement* root, LMObject* frame);

// ---- References (references.cpp). Any node of the document reaches its index.

/// The object the import made for the element a reference names (by PersistentID, ID,
/// TagName or NozzleTag, the first in document order): searched under the
/// element's key when its TagName is the reference, else under the reference; a nozzle stands
/// for its equipment, whose nozzle of that mark is then marked as ending at the owner (when
/// given) on the side. Null when nothing answers.
ComPtr<LMObject> FindReferencedItem(ImportState& import, IXMLDOMNode* anyNode, std::u16string_view reference,
                                    LMObject* owner, bool isStart);
/// The object imported under the reference; with searchDocument, under the key of the element
/// whose ID it is (unless that is a CenterLine).
ComPtr<LMObject> FindItemById(ImportState& import, IXMLDOMNode* anyNode, std::u16string_view reference,
                              bool searchDocument);
/// The position, in document units, of the element the reference names or of its connection
/// point at the index (from 0; not for a Nozzle, PipeConnectorSymbol or SpecificationBreak).
/// False, x and y untouched, when there is none; a point index past the points is noted.
bool GetReferencePosition(ImportState& import, IXMLDOMNode* anyNode, std::u16string_view reference, LONG pointIndex,
                          double* x, double* y);
/// Whether a segment end meets the item its id names (by PersistentID or ID) at a connection
/// point other than the item's outlet (From end, FlowOut) or inlet (To end, FlowIn). Node
/// numbers of 0 or less are no branch.
bool IsBranchEnd(ImportState& import, IXMLDOMNode* anyNode, bool isFromEnd, std::u16string_view id, LONG node);
/// Notes a reference that is not empty and found no item.
void NoteUnresolved(ImportState& import, std::u16string_view reference, LMObject* item);
/// A connection point number, a whole number (numbertext.h); 0 for any other text.
LONG ReadNodeNumber(const OLECHAR* text);
/// A connection point index, counted from 0, a whole number; 0 when absent or empty, -1, which
/// names no point, for any other text.
LONG ReadPointIndex(const OLECHAR* text);

/// The object an object-valued attribute holds (base case), or null; E_FAIL "Attribute %ls not
/// found" when the object's class has no attribute of that name.
ComPtr<LMObject> Held(LMObject* object, const OLECHAR* name);

} // namespace LMDBPFDSvcs
