// Template expansion: the symbol swap.
#include "templates/expandtemplate.h"

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "lmcomexception.h"
#include "rules/lmdbpfdutils.h"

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
