// "RadAzuDiagram::ISOImport": draws a plant-information document on the diagram its root names,
// keeps the drawing's generic attributes, makes its plant items and branch points, and sends the
// diagram's viewers one modify event.
// Everything that can refuse the document is read and checked before anything is written.
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "events/pfdmodifyevent.h"
#include "main.h"
#include "numbertext.h"
#include "privileges/requestprivileges.h"
#include "plantdata/isoimport.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/valueoperations.h"
#include "requests.h"
#include "win/winformat.h"

namespace LMDBPFDSvcs {

ComPtr<LMObject> CreateObject(ImportState& import, const OLECHAR* className)
{
    LMTraceScope scope(u"LMDBPFDSvcs::CreateObject", 2);
    ComPtr<LMClass> cls;
    ThrowIfFailed(scope, import.main.m_pClassLibrary->GetClass(CComBSTR(className), &cls));
    if (!cls) lmdbpfdxml::Raise(scope, LM_LOCATION, E_FAIL, Format(u"There is no class named %ls", className).c_str());
    ComPtr<LMObject> object;
    ThrowIfFailed(scope, cls->CreateInstance(&object));
    if (!object) lmdbpfdxml::Raise(scope, LM_LOCATION, E_FAIL);
    return object;
}

void NameImportedObjects(ImportState& import)
{
    LMTraceScope scope(u"LMDBPFDSvcs::NameImportedObjects", 2);
    for (const ComPtr<LMObject>& object : import.importedObjects) {
        // A cross-page link that merged this drawing's line into an earlier drawing's deleted
        // its connection: an object gone has no id.
        LONG id = 0;
        if (object->GetId(&id) != S_OK) {
            SetErrorInfo(0, nullptr);
            continue;
        }
        ComPtr<LMPropertyBag> bag;
        ThrowIfFailed(scope, object->GetPropertyBag(&bag));
        CComVariant tag;
        if (!bag || bag->GetValue(CComVariant(u"TagName"), &tag) != S_OK || tag.vt != VT_BSTR || !tag.bstrVal) continue;
        ThrowIfFailed(scope, object->PutName(CComVariant(), tag.bstrVal));
    }
}

} // namespace LMDBPFDSvcs

namespace {

using namespace LMDBPFDSvcs;

/// The options of the root element.
struct ImportOptions {
    CComBSTR serverReference; ///< null when absent
    std::vector<std::u16string> layers;
    std::vector<std::u16string> types;
    std::vector<std::u16string> drawingSymbolFiles;
    std::u16string vendorName;
    bool importGenericAttributes = false;
    bool importColor = false;
};

ImportOptions ReadImportOptions(LMComException& scope, IXMLDOMElement* root)
{
    ImportOptions options;
    options.serverReference = GetAttributeText(scope, root, u"ServerReference");
    SplitList(GetAttributeText(scope, root, u"FilteredLayers"), options.layers);
    SplitList(GetAttributeText(scope, root, u"FilteredTypes"), options.types);
    SplitList(GetAttributeText(scope, root, u"DrawingSymbolFile"), options.drawingSymbolFiles);
    options.vendorName = GetAttributeText(scope, root, u"VendorName").View();
    // Present means on, whatever the value: "false" too.
    options.importGenericAttributes = !GetAttributeText(scope, root, u"ImportGenericAttributes").IsNull();
    options.importColor = !GetAttributeText(scope, root, u"ImportColor").IsNull();
    return options;
}

/// The id a ServerReference names, a whole number; 0 (no diagram) when the request has none.
LONG ServerReferenceId(LMComException& scope, const CComBSTR& text)
{
    return text.IsNull() ? 0 : WholeNumberAttribute(scope, u"ServerReference", text);
}

/// The divisor of the Units of the root's PlantInformation child; E_INVALIDARG naming a text
/// that is no known unit.
double ReadUnits(LMComException& scope, IXMLDOMElement* root)
{
    ComPtr<IXMLDOMElement> information = SelectChild(scope, root, u"PlantInformation");
    CComBSTR units = information ? GetAttributeText(scope, information, u"Units") : CComBSTR();
    double divisor = kMillimetreDivisor;
    if (!UnitsDivisor(units, &divisor))
        lmdbpfdxml::Raise(scope, LM_LOCATION, E_INVALIDARG,
                          Format(u"The plant-information document's Units %ls are not millimetres, inches or metres",
                                     units.m_str)
                              .c_str());
    return divisor;
}

/// A root in a namespace hides every element the import selects by name: the document would
/// import as nothing without a word.
void RefuseNamespacedRoot(LMComException& scope, IXMLDOMElement* root)
{
    ComPtr<IXMLDOMNode> namespaced;
    ThrowIfFailed(scope, root->selectSingleNode(CComBSTR(u"self::*[namespace-uri() != '']"), &namespaced));
    if (!namespaced) return;
    CComBSTR name;
    ThrowIfFailed(scope, root->get_nodeName(&name));
    lmdbpfdxml::Raise(scope, LM_LOCATION, E_INVALIDARG,
                      Format(u"The root element %ls of the plant-information document is in a namespace", name.m_str)
                          .c_str());
}

/// The diagram and its current frame; E_INVALIDARG naming the id for an object that is no
/// diagram or has no current frame, the store's failure for an id it does not have.
void FindDiagram(LMComException& scope, Main& main, LONG id, ComPtr<LMObject>& diagram, ComPtr<LMObject>& frame)
{
    diagram = lmdbpfdxml::GetObjectById(scope, main, id);
    if (!diagram) lmdbpfdxml::Raise(scope, LM_LOCATION, LM_E_NOOBJECT, Format(u"There is no object with the id %ld", id).c_str());
    if (IsObjectClassMember(diagram, u"Diagram")) GetObjectAttribute(diagram, u"CurrentSchematic", -1, frame);
    if (!frame)
        lmdbpfdxml::Raise(scope, LM_LOCATION, E_INVALIDARG,
                          Format(u"The object with the id %ld is no diagram with a current schematic", id).c_str());
    main.AdoptDiagramCase(diagram.Get());
}


/// While it lives, the database events of the import send nothing; on every way out the flag
/// is as it was.
class EventsSuppressed {
public:
    explicit EventsSuppressed(Main& main) : main_(main), previous_(main.m_suppressEvents) { main.m_suppressEvents = 1; }
    ~EventsSuppressed() { main_.m_suppressEvents = previous_; }
    EventsSuppressed(const EventsSuppressed&) = delete;
    EventsSuppressed& operator=(const EventsSuppressed&) = delete;

private:
    Main& main_;
    BYTE previous_;
};

/// One Annotation per symbol file, at 0, 0.
void PlaceDrawingSymbols(ImportState& import, LMObject* frame, const std::vector<std::u16string>& files)
{
    for (const std::u16string& file : files)
        import.RunElement(u"DrawingSymbolFile", file, [&] {
            ComPtr<LMObject> annotation = CreateDrawnElement(import, frame, u"Annotation");
            SetStringAttribute(annotation, u"Display", file.c_str(), -1);
            SetRealAttribute(annotation, u"X", -1, 0.0);
            SetRealAttribute(annotation, u"Y", -1, 0.0);
        });
}

void QueueImportEvent(LMComException& scope, Main& main, LMObject* diagram, LMObject* frame)
{
    ComPtr<CComObject<PFDModifyEvent>> event;
    ThrowIfFailed(scope, CreateApplicationEvent(event));
    event->Owner = &main;
    event->ObjectId = GetObjectId(frame);
    event->DocumentId = GetObjectId(diagram);
    event->Status = 1;
    event->UpdateKind = 1;
    ThrowIfFailed(scope, main.QueueEvent(event.Get(), diagram, frame, 1, false));
}

/// What the import skipped, made otherwise than the document says, or did not read.
void SendSkipReport(Main& main, const ImportState& import, const NameCounts& unread)
{
    if (!main.m_pContext) return;
    std::vector<std::u16string> messages;
    if (!import.diagram)
        messages.push_back(u"The document names no diagram, as its root has no ServerReference above 0: its plant "
                           u"items were made and none was drawn");
    for (std::u16string& message : import.skipped.Messages())
        messages.push_back(std::move(message));
    auto count = [](size_t n) {
        std::string text = std::to_string(n);
        return std::u16string(text.begin(), text.end());
    };
    if (import.genericClasses.Total())
        messages.push_back(u"Made " + count(import.genericClasses.Total()) +
                           u" plant items of their element's generic class, their class naming no plant item class: " +
                           import.genericClasses.Text());
    if (import.unsymbolled.Total())
        messages.push_back(u"Drew " + count(import.unsymbolled.Total()) +
                           u" plant items with no symbol, as they name no SymbolFile: " + import.unsymbolled.Text());
    if (import.unplaced.Total())
        messages.push_back(u"Placed " + count(import.unplaced.Total()) +
                           u" plant items at 0, 0 with scale 1, as they give neither a SymbolFile nor a Position: " +
                           import.unplaced.Text());
    if (import.unresolved.Total())
        messages.push_back(u"Left open " + count(import.unresolved.Total()) +
                           u" line ends and components whose reference names nothing imported: " + import.unresolved.Text());
    if (import.unlabelled.Total())
        messages.push_back(u"Made " + count(import.unlabelled.Total()) +
                           u" labels without item, as the item they name is nothing imported and drawn: " +
                           import.unlabelled.Text());
    if (import.nozzles.Total())
        messages.push_back(u"Nozzles made as plant items without name or symbol: no diagram shows them, and the "
                           u"export leaves out those no pipe ends at: " +
                           import.nozzles.Text());
    if (unread.Total()) messages.push_back(u"Not imported, as no pass reads them: " + unread.Text());
    for (const std::u16string& message : messages)
        main.m_messages.ReportMessage(CComBSTR(message));
}

} // namespace

HRESULT LMDBPFDSvcs::ISOImport(Main& main, BSTR requestText)
{
    LMTraceScope scope(u"LMDBPFDSvcs::ISOImport");
    try {
        ComPtr<IXMLDOMElement> root = lmdbpfdxml::LoadRequestRoot(scope, requestText);
        RefuseNamespacedRoot(scope, root); // of any name: only its attributes and children are read
        ImportOptions options = ReadImportOptions(scope, root);
        const double divisor = ReadUnits(scope, root);
        ComPtr<LMObject> diagram, frame;
        if (const LONG id = ServerReferenceId(scope, options.serverReference); id > 0) FindDiagram(scope, main, id, diagram, frame);
        // The import draws on the diagram it names (one that names none asks nothing early).
        if (diagram) main.Authorise(LMDBPFDSvcs::PrivilegeNeed::Author, {diagram.Get()});

        ImportState import(main, divisor);
        import.importColor = options.importColor;
        import.importGenericAttributes = options.importGenericAttributes;
        import.vendorName = options.vendorName;
        import.diagram = diagram;
        ThrowIfFailed(scope, main.m_pContext.As(&import.savepoints));
        {
            EventsSuppressed suppressed(main);
            if (frame) {
                PlaceDrawingSymbols(import, frame, options.drawingSymbolFiles);
                ParseGraphics(import, root, frame, diagram, options.layers, options.types);
            }
            PreprocessNozzleTag(import, root);
            ParseSymbols(import, root, frame);
            ParseBranchPoints(import, root, frame);
            if (frame) ParsePipingGraphics(import, root, frame);
            ForgetDocumentOIDs(import, root);
            ParsePipes(import, root, frame);
            ParsePageConnections(import, root);
            ParseInstrumentLoops(import, root, frame);
            if (frame) ParseLabels(import, root, frame);
            NameImportedObjects(import);
        }
        SendSkipReport(main, import, UnreadRootChildren(import, root));
        if (frame) QueueImportEvent(scope, main, diagram, frame);
        // A link changed the drawing imported before too: its viewers hear of it the same way.
        for (const ComPtr<LMObject>& other : import.linkedDiagrams) {
            ComPtr<LMObject> otherFrame;
            if (GetObjectId(other) != GetObjectId(diagram)) GetObjectAttribute(other, u"CurrentSchematic", -1, otherFrame);
            if (otherFrame) QueueImportEvent(scope, main, other.Get(), otherFrame.Get());
        }
    }
    LM_CATCH_FRAME(scope)
}
