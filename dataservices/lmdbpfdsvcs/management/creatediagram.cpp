// Diagram construction, the request "DwgManagement::CreateDiagram" and the automation method
// CreateDiagram: a new diagram with a frame of its own, sized from the sheet options, or sharing
// the current frame of the first diagram of the set it is made in; its class named directly or
// through a drawing template.
#include "management/creatediagram.h"

#include <string>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "dataserviceutils.h"
#include "main.h"
#include "management/managementinternal.h"
#include "reading/currentdiagramscope.h"
#include "reading/documentschema.h"
#include "reading/lmdbpfdxml.h"
#include "reading/rootparser.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/responserecordwriter.h"
#include "reading/valueoperations.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"
#include "variantutil.h"

namespace {

/// Whether the class is "Diagram" or one of its subclasses.
bool IsDiagramClass(LMComException& scope, LMClass* cls)
{
    VARIANT_BOOL kind = VARIANT_FALSE;
    ThrowIfFailed(scope, cls->IsKindOf(CComVariant(u"Diagram"), CComVariant(false), &kind));
    return kind != VARIANT_FALSE;
}

/// The class a diagram is made of: the class of that name when it is a kind of "Diagram", else
/// "Diagram" itself. The library finds names in any letter case, so a template's own name may
/// reach the template class here: that is no diagram class either.
ComPtr<LMClass> DiagramClassNamed(LMComException& scope, Main& main, const OLECHAR* className)
{
    ComPtr<LMClass> cls;
    try {
        cls = lmmanagement::FindClass(scope, main, className);
    } catch (const LMComException&) {
        SetErrorInfo(0, nullptr); // a name the library cannot look up names no class
    }
    if (cls && IsDiagramClass(scope, cls)) return cls;
    cls = lmmanagement::FindClass(scope, main, u"Diagram");
    if (!cls) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_FAIL, u"There is no class named %ls", u"Diagram");
    }
    return cls;
}

/// The class name a drawing template stands for: the BasedOn of a fresh instance of it, which is
/// deleted again. Empty when the instance could not be made.
CComBSTR TemplateBasedOn(LMComException& scope, LMClass* templateClass)
{
    ComPtr<LMObject> instance;
    HRESULT hr = templateClass->CreateInstance(&instance);
    ThrowIfFailed(scope, hr);
    CComBSTR basedOn(u"");
    if (hr != S_OK) return basedOn;
    if (!instance) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_POINTER, nullptr);
    }
    try {
        ComPtr<LMAttribute> attribute = FindObjectAttribute(instance, u"BasedOn", CComVariant(LM_CASE_BASE));
        if (attribute) GetAttributeXMLText(attribute, basedOn);
    } catch (...) {
        lmmanagement::DeleteUnfinished({instance.Get()});
        throw;
    }
    ThrowIfFailed(scope, instance->Delete());
    return basedOn;
}

/// Marks a label of a shared frame hidden on the new diagram when its first set HiddenOn value
/// asks for it: a diagram id (1 or more) gains the new id at the end; -1 passes its place on to
/// the new id (at the next position when that holds no value, else at the end) and is cleared.
void MarkHiddenOnNewDiagram(LMObject* label, LONG newId)
{
    ComPtr<LMAttribute> hiddenOn;
    GetAttributeObject(label, u"HiddenOn", hiddenOn);
    const LONG count = GetAttributeValueCount(hiddenOn);
    for (LONG i = 1; i <= count; ++i) {
        if (!IsAttributeValueSetAt(hiddenOn, i)) continue;
        const LONG value = GetAttributeIntegerAt(hiddenOn, i);
        if (value == -1) {
            // Another diagram's mark at the next position stays where it is.
            const LONG at = i < count && IsAttributeValueSetAt(hiddenOn, i + 1) ? count + 1 : i + 1;
            SetAttributeIntegerAt(hiddenOn, at, newId);
            UnsetAttributeValue(hiddenOn, i);
        } else if (value >= 1) {
            SetAttributeIntegerAt(hiddenOn, count + 1, newId);
        }
        return;
    }
}

/// A new frame sized from the sheet options at Main's current case; null when the library has no
/// "Schematic" or made no object.
ComPtr<LMObject> NewFrame(LMComException& scope, Main& main, double sheetWidth, double sheetHeight,
                          const OLECHAR* sheetSizeOption)
{
    ComPtr<LMClass> cls = lmmanagement::FindClass(scope, main, u"Schematic");
    ComPtr<LMObject> frame;
    if (cls) ThrowIfFailed(scope, cls->CreateInstance(&frame));
    if (!frame) return frame;
    try {
        SetStringAttribute(frame, u"SheetSize", sheetSizeOption, main.m_currentCase);
        const std::pair<const OLECHAR*, double> sizes[] = {{u"SheetHeight", sheetHeight}, {u"SheetWidth", sheetWidth}};
        for (const auto& [attribute, size] : sizes) {
            if (size > 0)
                SetRealAttribute(frame, attribute, main.m_currentCase, size);
            else
                ThrowIfFailed(scope, main.UnSetNumericValue(frame, attribute));
        }
    } catch (...) {
        lmmanagement::DeleteUnfinished({frame.Get()});
        throw;
    }
    return frame;
}

} // namespace

bool FindDrawingTemplateClass(const OLECHAR* className, LMClass* cls, ComPtr<LMClass>& templateClass)
{
    LMTraceScope scope(u"FindDrawingTemplateClass");
    if (!cls) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_POINTER, nullptr);
    }
    SAFEARRAY* array = nullptr;
    cls->GetSubClasses(&array); // no array: no subclasses
    if (!array) return false;
    SafeArrayVector subclasses;
    if (HRESULT hr = subclasses.Attach(array, true); FAILED(hr)) {
        SafeArrayDestroy(array);
        ThrowIfFailed(scope, hr);
    }
    CComBSTR wanted(className);
    for (ULONG i = 0; i < subclasses.Count(); ++i) {
        CComVariant element;
        ThrowIfFailed(scope, subclasses.GetItem(i, &element));
        ComPtr<LMClass> subclass;
        CoerceToLMClass(subclass, element, nullptr);
        if (!subclass) continue;
        if (VarBstrCmp(GetClassName(subclass), wanted, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ) {
            templateClass = subclass;
            return true;
        }
        if (FindDrawingTemplateClass(className, subclass, templateClass)) return true;
    }
    return false;
}

bool FindDrawingTemplate(Main& main, const OLECHAR* className, ComPtr<LMClass>& templateClass)
{
    LMTraceScope scope(u"FindDrawingTemplate");
    templateClass.Reset();
    ComPtr<LMClass> root = lmmanagement::FindClass(scope, main, u"DrawingTemplate");
    return root && FindDrawingTemplateClass(className, root, templateClass);
}

DiagramNameAndClass SplitDiagramNameAndClass(const OLECHAR* text)
{
    LMTraceScope scope(u"SplitDiagramNameAndClass", 0);
    DiagramNameAndClass result;
    if (!text) return result;
    const std::u16string_view all(text);
    const size_t feed = all.find(u'\n');
    std::u16string diagramClass;
    if (feed != std::u16string_view::npos) {
        for (size_t i = feed + 1; i < all.size(); ++i)
            if (all[i] != u'\n' || all[i - 1] == u'\n') diagramClass += all[i];
    }
    result.name = CComBSTR(all.substr(0, feed));
    result.diagramClass = CComBSTR(std::u16string_view(diagramClass));
    if (result.name.IsNull() || result.diagramClass.IsNull()) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_OUTOFMEMORY, nullptr);
    }
    return result;
}

ComPtr<LMObject> Main::CreateDiagram(const OLECHAR* name, const OLECHAR* diagramClass, double sheetWidth,
                                     double sheetHeight, const OLECHAR* sheetSizeOption, LMObject* parent)
{
    LMTraceScope scope(u"Main::CreateDiagram");
    if (m_currentCase < 0) m_currentCase = PlantDefaultCase(); // a diagram is always at a case
    ComPtr<LMAttribute> sharedDocuments;
    if (parent) {
        GetAttributeObject(parent, u"SharedDocuments", sharedDocuments);
        if (GetAttributeValueCount(sharedDocuments) == 0) sharedDocuments.Reset();
    }
    ComPtr<LMObject> diagram, frame, frameMadeForIt;
    try {
        if (sharedDocuments) ConstructSharedDiagram(diagram, sharedDocuments, parent, frame);
        if (!frame) { // no set, or one that lists no diagram to share with
            frameMadeForIt = NewFrame(scope, *this, sheetWidth, sheetHeight, sheetSizeOption);
            if (!frameMadeForIt) return nullptr;
            ConstructSingleDiagram(diagram, parent, frameMadeForIt, diagramClass);
            if (!diagram) {
                ThrowIfFailed(scope, frameMadeForIt->Delete());
                return nullptr;
            }
        }
        SetStringAttribute(diagram, u"DocumentName", name, m_currentCase);
        ThrowIfFailed(scope, SetDefaultDiagramCase(diagram));
        // An unset DefaultCase reads as 0, so the rule leaves it unset at case 0; written, the
        // diagram names its case for a later process too.
        bool present = false;
        GetIntegerAttribute(diagram, u"DefaultCase", LM_CASE_BASE, &present);
        if (!present) SetIntegerAttribute(diagram, u"DefaultCase", LM_CASE_BASE, m_currentCase);
    } catch (...) {
        // The diagram leaves its set's list as it goes; a frame it was to share stays.
        lmmanagement::DeleteUnfinished({diagram.Get(), frameMadeForIt.Get()});
        throw;
    }
    return diagram;
}

void Main::ConstructSingleDiagram(ComPtr<LMObject>& diagram, LMObject* parent, LMObject* schematic,
                                  const OLECHAR* diagramClass)
{
    LMTraceScope scope(u"Main::ConstructSingleDiagram");
    diagram.Reset();
    CComBSTR className(diagramClass);
    ComPtr<LMClass> templateClass;
    const bool fromTemplate = FindDrawingTemplate(*this, diagramClass, templateClass);
    if (fromTemplate) className = TemplateBasedOn(scope, templateClass);
    ComPtr<LMClass> cls = DiagramClassNamed(scope, *this, className);
    ThrowIfFailed(scope, cls->CreateInstance(&diagram));
    if (!diagram) return;
    if (parent) AddToObjectAttribute(parent, u"SharedDocuments", diagram);
    ComPtr<LMAttribute> currentSchematic = FindObjectAttribute(diagram, u"CurrentSchematic", CComVariant());
    if (!currentSchematic) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_POINTER, nullptr);
    }
    PutAttributeValueObject(currentSchematic, schematic);
    SetIntegerAttribute(diagram, u"Status", LM_CASE_BASE, 1);
    if (fromTemplate) SetStringAttribute(diagram, u"DrawingTemplate", diagramClass, LM_CASE_BASE);
}

void Main::ConstructSharedDiagram(ComPtr<LMObject>& diagram, LMAttribute* sharedDocuments, LMObject* parent,
                                  ComPtr<LMObject>& schematic)
{
    LMTraceScope scope(u"Main::ConstructSharedDiagram");
    diagram.Reset();
    schematic.Reset();
    // Find and check everything first: the source, its frame, its class and the frame's elements.
    ComPtr<LMObject> source;
    const LONG count = GetAttributeValueCount(sharedDocuments);
    for (LONG i = 1; i <= count && !source; ++i)
        if (IsAttributeValueSetAt(sharedDocuments, i)) GetAttributeObjectAt(sharedDocuments, i, source);
    if (!source) return;
    ComPtr<LMObject> frame;
    DiagramSchematic(frame, source, 1);
    if (!frame) {
        CComBSTR sourceName;
        DiagramName(sourceName, source);
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_FAIL, u"Unable to find the schematic frame of diagram %ls to share with",
                    static_cast<const OLECHAR*>(sourceName));
    }
    CComBSTR className = GetClassName(GetObjectClass(source));
    CComBSTR drawingTemplate;
    if (ComPtr<LMAttribute> attribute = FindObjectAttribute(source, u"DrawingTemplate", CComVariant(LM_CASE_BASE)))
        GetAttributeXMLText(attribute, drawingTemplate);
    CComBSTR empty(u"");
    if (VarBstrCmp(drawingTemplate, empty, LOCALE_USER_DEFAULT, 0) != VARCMP_EQ) className = drawingTemplate;
    PointerArray<LMObject> elements;
    GetObjectListAttribute(elements, frame, u"DrawnElements", true);

    ConstructSingleDiagram(diagram, parent, frame, className);
    if (!diagram) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_FAIL, u"Failed to construct the diagram frame");
    }
    schematic = frame;
    const LONG newId = GetObjectId(diagram);
    for (LONG i = 0; i < elements.Count(); ++i) {
        LMObject* element = elements[i];
        if (FrameClass(element, u"LabelSymbol")) {
            MarkHiddenOnNewDiagram(element, newId);
            // A label without a definition (a bare tag) has nothing to copy for the new diagram.
            ComPtr<LMObject> definition;
            GetLabelDefinition(definition, element, 0, true);
            if (definition) ThrowIfFailed(scope, CreateLabelForThisDiagram(element, diagram));
        }
        ThrowIfFailed(scope, SetChanged(element, newId));
    }
}

namespace {

/// Keeps the attributes CreateDiagram takes; any other attribute of the document schema stops
/// the parse with E_INVALIDARG before anything is made (a review request sent here by mistake).
class CreateDiagramHandler : public DefaultSAXSchemaElementHandler {
public:
    explicit CreateDiagramHandler(Main* main) noexcept : m_pMain(main) {}

    HRESULT OnElementStart(ULONG) override
    {
        m_name.reset();
        m_serverReference = 0;
        m_sheetSizeOption.reset();
        m_parent = 0;
        m_status = 1;
        m_diagramClass.reset();
        return S_OK;
    }
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override;
    HRESULT OnElementEnd(ULONG) override;

private:
    Main* m_pMain;
    OwnedWideString m_name;
    LONG m_serverReference = 0; ///< kept, not used
    OwnedWideString m_sheetSizeOption;
    double m_sheetHeight = 0;
    double m_sheetWidth = 0;
    LONG m_parent = 0;
    LONG m_status = 1; ///< kept, not used
    OwnedWideString m_diagramClass;
};

using CreateDiagramParser = RootParser<DocumentSchema, CreateDiagramHandler>;

HRESULT CreateDiagramHandler::SetAttribute(ULONG attributeId, const SAXSchemaValue& value)
{
    LMTraceScope scope(u"CreateDiagramHandler::SetAttribute", 0);
    try {
        switch (attributeId) {
        case DocumentAttribute::Name: AssignWString(m_name, value.text); break;
        case DocumentAttribute::ServerReference: m_serverReference = value.integer; break;
        case DocumentAttribute::SheetSizeOption: AssignWString(m_sheetSizeOption, value.text); break;
        case DocumentAttribute::SheetHeight: m_sheetHeight = value.real; break;
        case DocumentAttribute::SheetWidth: m_sheetWidth = value.real; break;
        // Every case-dependent value the request writes or answers is at this case.
        case DocumentAttribute::Case: ThrowIfFailed(scope, lmmanagement::AdoptRequestCase(*m_pMain, value.integer)); break;
        case DocumentAttribute::Parent: m_parent = value.integer; break;
        case DocumentAttribute::Status: m_status = value.integer; break;
        case DocumentAttribute::DiagramClass: AssignWString(m_diagramClass, value.text); break;
        default: return E_INVALIDARG;
        }
    }
    LM_CATCH_FRAME(scope)
}

HRESULT CreateDiagramHandler::OnElementEnd(ULONG)
{
    LMTraceScope scope(u"LMDBPFDSvcs::CreateDiagram");
    try {
        Main& main = *m_pMain;
        // A diagram without a name is listed as nothing a user could pick.
        if (!m_name || !*m_name.get()) {
            SetErrorInfo(0, nullptr);
            scope.Throw(LM_LOCATION, E_INVALIDARG, u"The request has no Name");
        }
        lmmanagement::RequestWriter(scope, main); // the answer can be written before anything is made
        ComPtr<LMObject> parent;
        if (m_parent >= 1) parent = lmdbpfdxml::GetObjectById(scope, main, m_parent);
        ComPtr<LMObject> diagram = main.CreateDiagram(m_name.get(), m_diagramClass.get(), m_sheetWidth, m_sheetHeight,
                                                      m_sheetSizeOption.get(), parent);
        ResponseRecordWriter::Open(main);
        CurrentDiagramScope current(main, diagram);
        ComPtr<LMObject> schematic;
        main.DiagramSchematic(schematic, diagram, 1);
        LMDBPFDXML xml(&main, 1);
        ThrowIfFailed(scope, xml.MakeDocumentXML(main.m_pWriter.Get(), diagram, schematic, 1, -1, 0, 0, 0, 0));
        ThrowIfFailed(scope, lmmanagement::RequestWriter(scope, main)->End());
    }
    LM_CATCH_FRAME(scope)
}

} // namespace

HRESULT LMDBPFDSvcs::CreateDiagram(Main& main, BSTR requestText)
{
    return lmmanagement::ServeRequest(main, u"LMDBPFDSvcs::CreateDiagram", [&](LMComException& scope) {
        // Without a Case the new diagram is at the plant's default case, whatever case another
        // client's request left current; a Case in the request replaces it as it is read.
        main.m_currentCase = main.PlantDefaultCase();
        CreateDiagramParser parser(&main);
        ThrowIfFailed(scope, parser.Parse(requestText));
        return S_OK;
    });
}

namespace {

/// A real automation argument: 0 when it holds no value; a value that is no number is raised.
double RealArgument(LMComException& scope, const VARIANT& argument)
{
    double real = 0;
    if (VariantUtil::HasValue(argument)) ThrowIfFailed(scope, VariantUtil::GetReal(argument, &real, true));
    return real;
}

} // namespace

HRESULT Main::CreateDiagram(BSTR strName, VARIANT vCaseId, VARIANT vSheetWidth, VARIANT vSheetHeight,
                            VARIANT vSheetSize, VARIANT vDocumentSet, IDispatch** ppNewDiagram)
{
    LMTraceScope scope(u"Main::CreateDiagram");
    try {
        CheckPointerArgument(ppNewDiagram, u"Main::CreateDiagram", LM_LOCATION);
        *ppNewDiagram = nullptr;
        SetErrorInfo(0, nullptr);
        if (VariantUtil::HasValue(vCaseId)) {
            LONG caseId = 0;
            ThrowIfFailed(scope, VariantUtil::GetInteger(vCaseId, &caseId, true));
            ThrowIfFailed(scope, lmmanagement::AdoptRequestCase(*this, caseId));
        }
        const double sheetWidth = RealArgument(scope, vSheetWidth);
        const double sheetHeight = RealArgument(scope, vSheetHeight);
        CComBSTR sheetSizeOption;
        // A size that is no text is no size.
        if (VariantUtil::HasValue(vSheetSize)) VariantUtil::GetString(vSheetSize, &sheetSizeOption);
        // The client's request names its sheet; a script that names none gets the usual one.
        if (sheetWidth == 0 && sheetSizeOption.Length() == 0) sheetSizeOption = u"IsoA3Wide";
        ComPtr<LMObject> parent;
        CoerceToObject(parent, vDocumentSet, m_pObjectStore.Get());
        DiagramNameAndClass split = SplitDiagramNameAndClass(strName);
        ComPtr<LMObject> diagram = CreateDiagram(split.name, split.diagramClass, sheetWidth, sheetHeight,
                                                 sheetSizeOption, parent);
        *ppNewDiagram = diagram.Detach();
    }
    LM_CATCH_FRAME(scope)
}
