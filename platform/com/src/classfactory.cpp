/*
 * Looks a class up in a begin/end table and lets the first matching entry that can create a
 * factory answer the request.
 */
#include "com/classfactory.h"

HRESULT GetClassObjectFromMap(const ObjectMapEntry* begin, const ObjectMapEntry* end, REFCLSID rclsid, REFIID riid,
                              void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    for (const ObjectMapEntry* entry = begin; entry && entry != end; ++entry)
        if (entry->clsid && *entry->clsid == rclsid && entry->createFactory) return entry->createFactory(riid, ppv);
    return CLASS_E_CLASSNOTAVAILABLE;
}
