// "RadAzuDiagram::ListDrawingTemplates" and the listing it shares with the automation method
// Main::ListDrawingTemplates.
#include "templates/listdrawingtemplates.h"

#include "attributeaccess.h"
#include "com/cocreate.h"
#include "objectdb/lmattributedefinition2.h"
#include "dataservicemap.h"
#include "main.h"
#include "management/managementinternal.h"
#include "reading/lmdbpfdxml_annotationinternal.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/valueoperations.h"
#include "requests.h"
#include "templates/templatesinternal.h"
#include "variantutil.h"
#include "win/wintext.h"

namespace {

/// The definitions of the class's attributes; null when the class cannot give them (its
/// template is then listed by its name alone).
ComPtr<LMAttributeDefinitions> DefinitionsOf(LMClass* cls)
{
    ComPtr<LMAttributeDefinitions> definitions;
    if (FAILED(cls->GetAttributeDefinitions(&definitions))) definitions = nullptr;
    // Clears the error object a failed call may have left on the thread, as that failure is not
    // passed on.
    SetErrorInfo(0, nullptr);
    return definitions;
}

/// The value a new instance of the class starts with in the attribute, as XML text (empty
/// without one). Read from the class library, not from an instance: making one would spend an id
/// and write the plant in a request that only reads. A class without the attribute raises
/// E_FAIL "Attribute %ls not found", as reading it from an instance does.
CComBSTR DefaultXMLText(LMComException& scope, LMAttributeDefinitions* definitions, const OLECHAR* name)
{
    LONG count = 0;
    ThrowIfFailed(scope, definitions->GetCount(&count));
    // The collection counts from 1. The first definition whose name matches, case ignored, decides
    // the result.
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<LMAttributeDefinition> definition;
        ThrowIfFailed(scope, definitions->GetItem(CComVariant(i), &definition));
        CComBSTR defined;
        if (!definition || FAILED(definition->GetName(&defined)) || _wcsicmp(defined, name) != 0) continue;
        // The default is read through the second interface; a definition that does not offer it
        // leaves value empty and so gives the empty text, not an error.
        ComPtr<LMAttributeDefinition2> withDefault = QueryTo<LMAttributeDefinition2>(definition.Get());
        CComVariant value;
        if (withDefault) ThrowIfFailed(scope, withDefault->GetDefaultValue(&value));
        CComBSTR text;
        if (VariantUtil::HasValue(value)) VariantUtil::FormatForXML(&text, value);
        else text = u"";
        return text;
    }
    SetErrorInfo(0, nullptr);
    scope.Throw(LM_LOCATION, E_FAIL, u"Attribute %ls not found", name);
}

/// A new element of the given name.
ComPtr<IXMLDOMElement> NewElement(LMComException& scope, IXMLDOMDocument2* document, const OLECHAR* name)
{
    CComBSTR tag(name);
    return lmdbpfdxml::CreateElement(scope, document, tag);
}

void SetTextAttribute(LMComException& scope, IXMLDOMElement* element, const OLECHAR* name, BSTR value)
{
    CComBSTR attribute(name);
    // A null value is written as an empty text, so the attribute is present in either case.
    CComVariant text(value ? value : u"");
    lmdbpfdxml::SetAttribute(scope, element, attribute, text);
}

/// The direct subclasses of cls, in the library's order.
std::vector<ComPtr<LMClass>> Subclasses(LMComException& scope, LMClass* cls)
{
    std::vector<ComPtr<LMClass>> result;
    SAFEARRAY* array = nullptr;
    ThrowIfFailed(scope, cls->GetSubclasses(&array));
    // No array means no subclasses, which also ends the recursion of WriteDrawingTemplate.
    if (!array) return result;
    SafeArrayVector subclasses;
    if (HRESULT hr = subclasses.Attach(array, true); FAILED(hr)) {
        // After a failed Attach the array still belongs to this function and must be destroyed
        // before the failure is raised.
        SafeArrayDestroy(array);
        ThrowIfFailed(scope, hr);
    }
    for (ULONG i = 0; i < subclasses.Count(); ++i) {
        CComVariant element;
        ThrowIfFailed(scope, subclasses.GetItem(i, &element));
        ComPtr<LMClass> subclass;
        CoerceToLMClass(subclass, element, nullptr);
        // An element that yields no class is left out.
        if (subclass) result.push_back(subclass);
    }
    return result;
}

/// The template's conversion targets, from its file in the folder.
CComBSTR ConversionTargets(const CComBSTR& folder, const OLECHAR* name)
{
    CComBSTR targets;
    // The folder is passed by value because the callee moves it into its path; this copy keeps the
    // caller's folder intact for the next template.
    GetTemplateConversionTargets(folder, name, targets);
    return targets;
}

void EnumInto(LMComException& scope, Main& main, IXMLDOMDocument2* document)
{
    ComPtr<IXMLDOMNode> documentNode = QueryTo<IXMLDOMNode>(document);
    if (!documentNode) ThrowIfFailed(scope, E_NOINTERFACE);
    ComPtr<IXMLDOMElement> root = NewElement(scope, document, u"DrawingTemplates");
    ComPtr<LMClass> drawingTemplate = lmmanagement::FindClass(scope, main, u"DrawingTemplate");
    // Fetched once for the whole listing. It may be empty, in which case each template is listed
    // with empty conversion targets.
    const CComBSTR folder = DrawingTemplateFolder(scope, main);
    for (const OLECHAR* name : {u"PFD", u"PPID", u"Sim"}) {
        // A built-in is listed as based on itself, and its conversion targets come from a file of
        // its own name, as for the class templates.
        CComBSTR targets = ConversionTargets(folder, name);
        BuiltInTemplate(document, root.Get(), name, name, targets);
    }
    // A library without drawing-template classes lists the built-ins alone.
    if (drawingTemplate)
        for (const ComPtr<LMClass>& subclass : Subclasses(scope, drawingTemplate.Get()))
            WriteDrawingTemplate(document, root.Get(), subclass.Get(), folder);
    // The root joins the document last, so a failure at any step above leaves the document empty;
    // ListDrawingTemplates relies on this when it sends the text of a failed listing.
    lmdbpfdxml::AppendChild(scope, documentNode.Get(), root.Get());
}

} // namespace

ComPtr<IXMLDOMDocument2> NewListingDocument(LMComException& scope)
{
    ComPtr<IXMLDOMDocument2> document;
    const HRESULT hr = CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&document));
    // Success without a document counts as a failure too and is answered as E_FAIL.
    if (FAILED(hr) || !document) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, FAILED(hr) ? hr : E_FAIL, u"Failed to create DOM document");
    }
    return document;
}

CComBSTR DrawingTemplateFolder(LMComException& scope, Main& main)
{
    // The context must be checked before the next line calls through it.
    lmtemplates::RequireInitialised(scope, main.m_pContext.Get());
    ComPtr<LMQTemplateStore> store;
    ThrowIfFailed(scope, main.m_pContext->GetTemplateStore(&store));
    CComBSTR folder;
    // Without a store the folder stays empty, and the users of the folder test for that before
    // they build a path.
    if (store) ThrowIfFailed(scope, store->GetFolder(&folder));
    return folder;
}

void BuiltInTemplate(IXMLDOMDocument2* document, IXMLDOMElement* parent, const OLECHAR* name,
                     const OLECHAR* basedOn, BSTR conversionTargets)
{
    LMTraceScope scope(u"BuiltInTemplate");
    ComPtr<IXMLDOMElement> element = NewElement(scope, document, u"Template");
    SetTextAttribute(scope, element.Get(), u"Name", CComBSTR(name));
    SetTextAttribute(scope, element.Get(), u"BasedOn", CComBSTR(basedOn));
    SetTextAttribute(scope, element.Get(), u"ConversionTargets", conversionTargets);
    lmdbpfdxml::AppendChild(scope, parent, element.Get());
}

void WriteDrawingTemplate(IXMLDOMDocument2* document, IXMLDOMElement* parent, LMClass* cls,
                          BSTR folder)
{
    LMTraceScope scope(u"WriteDrawingTemplate");
    ComPtr<IXMLDOMElement> element = NewElement(scope, document, u"Template");
    const CComBSTR name = GetClassName(cls);
    SetTextAttribute(scope, element.Get(), u"Name", name);
    if (ComPtr<LMAttributeDefinitions> definitions = DefinitionsOf(cls)) {
        // Both defaults are read before any further attribute is set. A class that has definitions
        // but lacks BasedOn or SheetSize raises here, and the whole listing fails with it.
        const CComBSTR basedOn = DefaultXMLText(scope, definitions.Get(), u"BasedOn");
        const CComBSTR sheetSize = DefaultXMLText(scope, definitions.Get(), u"SheetSize");
        CComBSTR targets = ConversionTargets(CComBSTR(folder), name);
        SetTextAttribute(scope, element.Get(), u"BasedOn", basedOn);
        SetTextAttribute(scope, element.Get(), u"ConversionTargets", targets);
        SetTextAttribute(scope, element.Get(), u"SheetSize", sheetSize);
    }
    lmdbpfdxml::AppendChild(scope, parent, element.Get());
    // Subclasses go under the same parent, not inside this element, so the list is flat with each
    // class ahead of its descendants: A with subclass A1, then B, gives A, A1, B.
    for (const ComPtr<LMClass>& subclass : Subclasses(scope, cls))
        WriteDrawingTemplate(document, parent, subclass.Get(), folder);
}

void GetTemplateConversionTargets(CComBSTR folder, const OLECHAR* name, CComBSTR& conversionTargets)
{
    LMTraceScope scope(u"LMDBPFDSvcs::getClassViews");
    conversionTargets = u"";
    // Without a folder the path would name a file of the working directory.
    if (folder.Length() == 0) return;
    CComBSTR path(std::move(folder));
    // No separator is added, so the folder must end with one: "Templates\" and "PFD" give
    // "Templates\PFD.xml", whereas "Templates" would give "TemplatesPFD.xml".
    path.Append(name);
    path.Append(u".xml");
    ComPtr<IXMLDOMDocument2> document = lmdbpfdxml::NewDocument(scope);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // load answers a missing or malformed file with S_FALSE, which FAILED does not catch, so the
    // flag is tested as well. Such a template simply has no conversion targets.
    if (FAILED(document->load(CComVariant(path), &loaded)) || loaded != VARIANT_TRUE) {
        SetErrorInfo(0, nullptr);
        return;
    }
    ComPtr<IXMLDOMElement> root;
    if (document->get_documentElement(&root) != S_OK || !root) return;
    ComPtr<IXMLDOMNodeList> maps;
    // The relative path selects only SymbolMap elements directly below the root.
    ThrowIfFailed(scope, root->selectNodes(CComBSTR(u"SymbolMap"), &maps));
    LONG count = 0;
    if (maps) ThrowIfFailed(scope, maps->get_length(&count));
    const CComBSTR target(u"Target");
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<IXMLDOMNode> node;
        ThrowIfFailed(scope, maps->nextNode(&node));
        ComPtr<IXMLDOMElement> map = QueryTo<IXMLDOMElement>(node.Get());
        if (!map) continue;
        // The separator depends on the position, not on a text being there, so a map without
        // Target keeps its empty place: "PPID", none, "Sim" give "PPID;;Sim".
        if (i > 1) conversionTargets.Append(u";");
        CComVariant value;
        if (map->getAttribute(target, &value) == S_OK && value.vt == VT_BSTR) conversionTargets.Append(value.bstrVal);
    }
}

HRESULT LMDBPFDSvcs::EnumDrawingTemplates(Main& main, IUnknown* document)
{
    LMTraceScope scope(u"LMDBPFDSvcs::EnumDrawingTemplates");
    try {
        ComPtr<IXMLDOMDocument2> dom = QueryTo<IXMLDOMDocument2>(document);
        // QueryTo gives null when the document lacks the interface, so the failure code is
        // supplied here.
        if (!dom) ThrowIfFailed(scope, E_NOINTERFACE);
        EnumInto(scope, main, dom.Get());
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDSvcs::ListDrawingTemplates(Main& main, BSTR)
{
    LMTraceScope scope(u"LMDBPFDSvcs::ListDrawingTemplates");
    try {
        ComPtr<IXMLDOMDocument2> document = NewListingDocument(scope);
        // The result is kept rather than raised at once, because the answer has to be written
        // first.
        const HRESULT listed = EnumDrawingTemplates(main, document.Get());
        ComPtr<IErrorInfo> failure;
        // GetErrorInfo takes the error object off the thread. Holding it here keeps the calls
        // below from replacing it.
        if (FAILED(listed) && GetErrorInfo(0, &failure) != S_OK) failure = nullptr;
        // The text goes out also when the listing failed: it is empty then.
        CComBSTR text;
        ThrowIfFailed(scope, document->get_xml(&text));
        // If writing fails, that failure is answered in place of the listing's.
        ThrowIfFailed(scope, lmmanagement::RequestWriter(scope, main)->WriteText(text));
        // Puts the listing's error object back just before its failure is raised; after a good
        // listing failure is null and this clears the thread's error object.
        SetErrorInfo(0, failure.Get());
        ThrowIfFailed(scope, listed);
    }
    LM_CATCH_FRAME(scope)
}
