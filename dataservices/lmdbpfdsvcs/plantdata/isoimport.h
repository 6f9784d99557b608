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
#include <string>
#include <string_view>
#include <vector>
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
    /// The ids this import put into Main's m_ids (ImportedObjectIds), in order, so that a
    /// failed element's can be taken out again.
    std::vector<LONG> importedIds;
    SkipReport skipped;
    /// The ComponentClass (or OVSClass) texts that named no plant item class, whose items were
    /// made of their element's generic class.
    NameCounts genericClasses;
    /// The keys of the items placed at 0, 0 with scale 1 because they name no SymbolFile.
    NameCounts unplaced;
    ComPtr<LMQSavepoints> savepoints;     ///< the request transaction's marks (from the context)

    /// Adds to ImportedObjects.
    void RegisterObject(LMObject* object);
    /// Adds to Main's m_ids (ImportedObjectIds).
    void RegisterId(LONG id);
    /// Runs one element's import in a savepoint. A failure rolls back what it wrote and queued,
    /// takes what it registered out of ImportedObjects and m_ids, and is noted as skipped with
    /// the failure's description; the import goes on. Failures of the savepoints are raised.
    void RunElement(std::u16string_view elementName, std::u16string_view key, const std::function<void()>& import);

private:
    void DropRegisteredSince(size_t objects, size_t ids);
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
/// Puts "ImportInProgress" 0 into the bag of every object whose id the import registered.
void ClearImportMarkers(ImportState& import);
/// The root's element children that no pass reads, counted by name.
NameCounts UnreadRootChildren(ImportState& import, IXMLDOMElement* root);

} // namespace LMDBPFDSvcs
