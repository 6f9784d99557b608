// Relation removal: the inverse of appending an object to an attribute.
#include "topology/relationremoval.h"

#include "dataservicemap.h"
#include "lmcomexception.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutilsinternal.h"
#include "win/wintext.h"

void RemoveFromObjectAttribute(LMObject* object, const OLECHAR* attributeName, LMObject* value)
{
    LMTraceScope scope(u"RemoveFromObjectAttribute");
    ComPtr<LMAttribute> attribute = FindObjectAttribute(object, attributeName, CComVariant());
    if (!attribute) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    // The value is found by the object itself, not by its position, so callers such as MoveValues
    // need no index.
    ThrowIfFailed(scope, attribute->RemoveObjectValue(CComVariant(static_cast<IDispatch*>(value)), CComVariant()));
}

void RemoveAttributeValueAt(LMAttribute* attribute, LONG index)
{
    LMTraceScope scope(u"RemoveAttributeValueAt");
    if (!attribute) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    // The 1 is how many values to remove. Since later values move down, remove several from the
    // highest index first: taking 2 and then 3 from a, b, c, d removes b and d.
    ThrowIfFailed(scope, attribute->RemoveValue(CComVariant(index), 1));
}

bool EqualNoCase(const OLECHAR* a, const OLECHAR* b) noexcept
{
    // _wcsicmp must not get a null pointer, so it runs only when both texts are present.
    if (a && b) return _wcsicmp(a, b) == 0;
    return !a && !b;
}
