// Template expansion: the request, the connection of an expanded template to its target, and
// the symbol swap.
#include "templates/expandtemplate.h"

#include <memory>
#include <string>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "lmcomexception.h"
#include "main.h"
#include "numbertext.h"
#include "privileges/requestprivileges.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/valueoperations.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"
#include "templates/transferdata.h"
#include "win/wintext.h"

namespace {

[[noreturn]] void RaisePointer(LMComException& scope)
{
    SetErrorInfo(0, nullptr);
    scope.Throw(LM_LOCATION, E_POINTER, nullptr);
}

/// The object's attribute of that name; E_POINTER when its class has none.
ComPtr<LMAttribute> RequiredAttribute(LMComException& scope, LMObject* object, const OLECHAR* name)
{
    ComPtr<LMAttribute> attribute = FindObjectAttribute(object, name, CComVariant());
    if (!attribute) RaisePointer(scope);
    return attribute;
}

/// The object at the 1-based index; E_POINTER when the value there is empty.
ComPtr<LMObject> RequiredObjectAt(LMComException& scope, LMAttribute* attribute, LONG index)
{
    ComPtr<LMObject> object = GetAttributeObjectAtPtr(attribute, index);
    if (!object) RaisePointer(scope);
    return object;
}

/// The id of the symbol's parent; 0 when it has none.
LONG ParentId(LMObject* symbol)
{
    return GetObjectId(GetHeldObject(symbol, u"Parent", CComVariant(LONG(-1))).Get());
}

bool Lists(LMAttribute* attribute, LMObject* object)
{
    const LONG count = GetAttributeValueCount(attribute);
    for (LONG i = 1; i <= count; ++i)
        if (IsSameObject(GetAttributeObjectAtPtr(attribute, i).Get(), object)) return true;
    return false;
}

/// The replaced object's first symbol and the replacing object's first symbol on the same parent
/// change places; nothing when none matches.
void ExchangeSymbols(LMComException& scope, LMObject* replacing, LMObject* replaced)
{
    ComPtr<LMAttribute> replacedSymbols = RequiredAttribute(scope, replaced, u"Representations");
    ComPtr<LMObject> replacedSymbol = RequiredObjectAt(scope, replacedSymbols.Get(), 1);
    const LONG parentId = ParentId(replacedSymbol.Get());
    ComPtr<LMAttribute> replacingSymbols = RequiredAttribute(scope, replacing, u"Representations");
    const LONG count = GetAttributeValueCount(replacingSymbols.Get());
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<LMObject> symbol = RequiredObjectAt(scope, replacingSymbols.Get(), i);
        if (ParentId(symbol.Get()) != parentId) continue;
        SetAttributeObjectAt(replacingSymbols.Get(), i, replacedSymbol.Get());
        SetAttributeObjectAt(replacedSymbols.Get(), 1, symbol.Get());
        return;
    }
}

/// The replaced object's connection links end at the replacing object. From the last: each one
/// moved leaves the replaced object's list.
void MoveConnectionLinks(LMComException& scope, LMObject* replacing, LMObject* replaced)
{
    ComPtr<LMAttribute> links = RequiredAttribute(scope, replaced, u"ConnectionLinks");
    for (LONG i = GetAttributeValueCount(links.Get()); i >= 1; --i) {
        ComPtr<LMObject> link = RequiredObjectAt(scope, links.Get(), i);
        SetObjectAttribute(link.Get(), u"Item", replacing);
    }
}

/// Adds each object of the replaced object's list to the replacing object's list of that name,
/// from the last, each once.
void AddListed(LMComException& scope, LMObject* replacing, LMObject* replaced, const OLECHAR* name)
{
    ComPtr<LMAttribute> from = RequiredAttribute(scope, replaced, name);
    ComPtr<LMAttribute> to = RequiredAttribute(scope, replacing, name);
    for (LONG i = GetAttributeValueCount(from.Get()); i >= 1; --i) {
        ComPtr<LMObject> object = RequiredObjectAt(scope, from.Get(), i);
        if (!Lists(to.Get(), object.Get())) AddObjectToAttribute(to.Get(), object.Get());
    }
}

} // namespace

HRESULT SwapSymbol(LMObject* replacing, LMObject* replaced)
{
    LMTraceScope scope(u"SwapSymbol");
    try {
        if (!replacing || !replaced) RaisePointer(scope);
        // With itself every segment and fitting would be listed twice.
        if (IsSameObject(replacing, replaced)) {
            SetErrorInfo(0, nullptr);
            scope.Throw(LM_LOCATION, E_INVALIDARG, u"An object cannot take over its own symbol");
        }
        ExchangeSymbols(scope, replacing, replaced);
        MoveConnectionLinks(scope, replacing, replaced);
        AddListed(scope, replacing, replaced, u"TerminatedPipeSegments");
        AddListed(scope, replacing, replaced, u"GraphicalFittings");
    }
    LM_CATCH_FRAME(scope)
}

// ---- The expansion request

namespace {

const SAXSchemaRecord kExpandTemplateSchema[] = {
    {SAXRecordTableStart, nullptr, 0},
    {SAXRecordElement, u"ExpandTemplate", 0},
    {SAXRecordAttributeString, u"Template", 1},
    {SAXRecordAttributeString, u"Target", 2},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

/// Tells the user the transfer template is missing or unreadable; the lookup's error object
/// stays the thread's.
void ReportMissingTemplate(LMComException& scope, Main& main, const OLECHAR* name)
{
    ComPtr<IErrorInfo> failure;
    GetErrorInfo(0, &failure);
    CComBSTR text(u"Unable to find the template ");
    if (name) text.Append(name);
    ThrowIfFailed(scope, text.IsNull() ? E_OUTOFMEMORY : main.m_messages.ReportMessage(text));
    SetErrorInfo(0, failure.Get());
}

/// The template's name with "0" appended: the expanded template is not found again by it.
void MarkExpanded(LMObject* expansion)
{
    CComBSTR itemNumber;
    GetNamedAttributeXMLText(expansion, u"ItemNumber", LM_CASE_BASE, itemNumber);
    itemNumber.Append(u"0");
    SetStringAttribute(expansion, u"ItemNumber", itemNumber, LM_CASE_BASE);
}

/// The object with the Target's id (a gone id gives none). An id naming no object fails with
/// the store's error; an object drawn on no diagram (a plant item, a diagram) with E_INVALIDARG.
ComPtr<LMObject> TargetObject(LMComException& scope, Main& main, LONG id)
{
    ComPtr<LMObject> target;
    ThrowIfFailed(scope, main.m_pObjectStore->GetObject(id, &target));
    if (target && !lmdbpfdxml::SchematicOwner(main, target.Get())) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_INVALIDARG, u"The target %ld is not drawn on a diagram", static_cast<long>(id));
    }
    return target;
}

/// Expands the template onto the target with the id: the target is found and checked before
/// anything is written; the transfer and the connection answer failures the expansion outlives,
/// but for a privilege refusal, which fails the whole call when it ends (the judge remembers it).
void ExpandOnto(LMComException& scope, Main& main, LMQTemplate* transfer, LMObject* expansion, LONG targetId)
{
    ComPtr<LMObject> target = TargetObject(scope, main, targetId);
    ComPtr<LMObject> source = target ? GetHeldObject(target.Get(), u"Represents", CComVariant(LM_CASE_BASE)) : nullptr;
    // The values are written in the case of a diagram that draws the target.
    main.AdoptCaseOfDrawings({target, ComPtr<LMObject>(expansion)});
    MarkExpanded(expansion);
    if (!target) return;
    if (source) {
        OLECHAR id[16];
        SetStringAttribute(expansion, u"SourceObject", _ltow(GetObjectId(source.Get()), id, 10), LM_CASE_BASE);
        TrandferData(main, transfer, expansion, source.Get());
    }
    Reconnect(expansion, target.Get());
    SetErrorInfo(0, nullptr);
}

} // namespace

HRESULT ExpandTemplateHandler::OnElementStart(ULONG elementId)
{
    m_target.reset();
    return TextRequestHandler::OnElementStart(elementId);
}

HRESULT ExpandTemplateHandler::SetAttribute(ULONG attributeId, const SAXSchemaValue& value)
{
    if (attributeId == 2) return lmtemplates::StoreText(m_target, value.text);
    return TextRequestHandler::SetAttribute(attributeId, value);
}

const SAXSchemaRecord* ExpandTemplateSchema::GetSchemaTable()
{
    return kExpandTemplateSchema;
}

HRESULT Reconnect(LMObject* expansion, LMObject* target)
{
    LMTraceScope scope(u"Reconnect");
    try {
        ComPtr<LMClass> cls = GetObjectClass(expansion);
        CComBSTR method(u"ConnectTemplate");
        VARIANT_BOOL has = VARIANT_FALSE;
        ThrowIfFailed(scope, cls->HasMethod(method, &has));
        if (!has) return S_OK;
        std::unique_ptr<SAFEARRAY, decltype(&SafeArrayDestroy)> arguments(SafeArrayCreateVector(VT_VARIANT, 1, 1),
                                                                          SafeArrayDestroy);
        if (!arguments) ThrowIfFailed(scope, E_OUTOFMEMORY);
        LONG index = 1;
        CComVariant argument(static_cast<IDispatch*>(target));
        ThrowIfFailed(scope, SafeArrayPutElement(arguments.get(), &index, &argument));
        CComVariant result;
        ThrowIfFailed(scope, expansion->InvokeMethod(method, arguments.get(), &result));
    }
    LM_CATCH_FRAME(scope)
}

HRESULT PFDSvcs::ExpandTemplate(Main& main, BSTR requestText)
{
    LMTraceScope scope(u"PFDSvcs::ExpandTemplate");
    try {
        ExpandTemplateParser parser(&main);
        ThrowIfFailed(scope, parser.Parse(requestText));
        const OLECHAR* name = parser.m_handler.m_text.get();
        const OLECHAR* target = parser.m_handler.m_target.get();
        const bool targeted = target && *target;
        // Read before anything is looked up or written: a Target that is no whole number is refused.
        const LONG targetId = targeted ? WholeNumberAttribute(scope, u"Target", target) : 0;
        ComPtr<LMQTemplate> transfer;
        CComBSTR templateName(name);
        HRESULT found = FindTemplate(main, templateName, transfer);
        if (found != S_OK) {
            ReportMissingTemplate(scope, main, name);
            ThrowIfFailed(scope, found);
        }
        std::vector<ComPtr<LMObject>> matches = lmtemplates::FindTemplates(scope, main, name);
        if (targeted) {
            if (!matches.empty()) ExpandOnto(scope, main, transfer.Get(), matches.front().Get(), targetId);
            return S_OK; // else nothing to expand
        }
        for (const ComPtr<LMObject>& expansion : matches) {
            MarkExpanded(expansion.Get());
            expansion->Delete();
        }
        SetErrorInfo(0, nullptr);
    }
    LM_CATCH_FRAME(scope)
}
