// Re-wiring a copied connector: its ends follow the symbols copied before it, and its segment's
// pipe gets one new pipe per request. Copies are found through the request's id map in the
// current diagram's property bag: the source's id as decimal text to the copy's id.
#include <string>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/editingrequest.h"
#include "editing/modifydiagram.h"
#include "editing/movecopyobjects.h"
#include "main.h"
#include "reading/valueoperations.h"
#include "rules/lmdbpfdutils.h"

using namespace lmediting;

namespace {

constexpr LONG kNoCase = -1;

CComVariant IdKey(LONG id)
{
    const std::string digits = std::to_string(id);
    return CComVariant(std::u16string(digits.begin(), digits.end()).c_str());
}

/// The current diagram's property bag, which holds the id map; null when it has none.
ComPtr<LMPropertyBag> IdMap(Main& main)
{
    ComPtr<LMPropertyBag> bag;
    if (main.m_pCurrentDiagram) main.m_pCurrentDiagram->GetPropertyBag(&bag);
    return bag;
}

/// The id of the object's copy in this request; 0 when it has none.
LONG CopyId(LMPropertyBag* idMap, LONG id)
{
    CComVariant copy;
    if (!idMap || id < 1 || idMap->Read(IdKey(id), &copy) != S_OK) return 0;
    return SUCCEEDED(copy.ChangeType(VT_I4)) ? copy.lVal : 0;
}

bool IsObject(LMObject* object, LONG id)
{
    return id > 0 && GetObjectId(object) == id;
}

/// Among the source piping system's terminating ports, the first of the symbol item's; the new
/// item's first material port of the same name (compared with case) ends the new system too.
void AddTerminatingPort(LMObject* sourcePipingSystem, LMObject* newPipingSystem, LONG symbolItemId,
                        LMObject* newItem)
{
    PointerArray<LMObject> ports;
    GetObjectListAttribute(ports, sourcePipingSystem, u"TerminatingPorts", true);
    for (LONG i = 0; i < ports.Count(); ++i) {
        if (!IsObject(GetHeldObject(ports[i], u"Parent").Get(), symbolItemId)) continue;
        CComBSTR name;
        GetNamedAttributeXMLText(ports[i], u"Name", kNoCase, name);
        PointerArray<LMObject> materialPorts;
        GetObjectListAttribute(materialPorts, newItem, u"MaterialPorts", true);
        for (LONG j = 0; j < materialPorts.Count(); ++j) {
            CComBSTR candidate;
            GetNamedAttributeXMLText(materialPorts[j], u"Name", kNoCase, candidate);
            if (candidate.View() != name.View()) continue;
            AddToObjectAttribute(newPipingSystem, u"TerminatingPorts", materialPorts[j]);
            break;
        }
        return; // only the first of the item's ports counts
    }
}

/// Re-points a terminator of the new segment that was the symbol's item to the new item.
void RepointTerminator(LMObject* sourceSegment, LMObject* newSegment, const OLECHAR* attributeName,
                       LONG symbolItemId, LMObject* newItem)
{
    if (IsObject(GetHeldObject(sourceSegment, attributeName).Get(), symbolItemId))
        SetObjectAttribute(newSegment, attributeName, newItem);
}

/// Attaches the new end to the copy of its symbol and records the copy's item as a terminator of
/// the new link, piping system and segment.
void AttachToCopiedSymbol(LMObject* newEnd, LMObject* symbol, LMObject* newSymbol, LMObject* link,
                          LMObject* sourcePipingSystem, LMObject* newPipingSystem, LMObject* sourceSegment,
                          LMObject* newSegment)
{
    const LONG symbolItemId = GetObjectId(GetHeldObject(symbol, u"Represents").Get());
    SetObjectAttribute(newEnd, u"ObjectSymbol", newSymbol);
    ComPtr<LMObject> newItem = GetHeldObject(newSymbol, u"Represents");
    if (!newItem) return; // a copy that presents nothing terminates nothing
    if (link) AddToObjectAttribute(link, u"Item", newItem.Get());
    if (sourcePipingSystem && newPipingSystem) {
        AddToObjectAttribute(newPipingSystem, u"Terminators", newItem.Get());
        AddTerminatingPort(sourcePipingSystem, newPipingSystem, symbolItemId, newItem.Get());
    }
    if (sourceSegment && newSegment) {
        AddToObjectAttribute(newSegment, u"Terminators", newItem.Get());
        RepointTerminator(sourceSegment, newSegment, u"FromTerminator", symbolItemId, newItem.Get());
        RepointTerminator(sourceSegment, newSegment, u"ToTerminator", symbolItemId, newItem.Get());
    }
}

} // namespace

HRESULT LMDBPFDSvcs::CopyConnectorEnd(Main& main, LMObject* sourceConnector, LMObject* newConnector, LMObject* link,
                                      LMObject* sourcePipingSystem, LMObject* newPipingSystem,
                                      LMObject* sourceSegment, LMObject* newSegment, double dX, double dY,
                                      const OLECHAR* endName)
{
    return ServeRequest(main, u"LMDBPFDSvcs::CopyConnectorEnd", [&](LMComException& scope) -> HRESULT {
        if (!sourceConnector || !newConnector) Fail(scope, LM_LOCATION, E_POINTER, u"No connector to copy the end of");
        ComPtr<LMPropertyBag> idMap = IdMap(main);
        ComPtr<LMObject> sourceEnd = GetHeldObject(sourceConnector, endName);
        ComPtr<LMObject> newEnd = GetHeldObject(newConnector, endName);
        if (!sourceEnd || !newEnd) return S_OK;
        SetStringAttribute(newEnd.Get(), u"ClientID", u"", kNoCase);
        ComPtr<LMObject> symbol = GetHeldObject(sourceEnd.Get(), u"ObjectSymbol");
        if (const LONG copyId = CopyId(idMap.Get(), GetObjectId(symbol.Get()))) {
            ComPtr<LMObject> newSymbol;
            main.m_pObjectStore->GetObject(copyId, &newSymbol); // a copy gone since is no copy
            SetErrorInfo(0, nullptr);
            if (newSymbol)
                AttachToCopiedSymbol(newEnd.Get(), symbol.Get(), newSymbol.Get(), link, sourcePipingSystem,
                                     newPipingSystem, sourceSegment, newSegment);
        }
        SetRealAttribute(newEnd.Get(), u"X", kNoCase, GetRealAttribute(sourceEnd.Get(), u"X", kNoCase) + dX);
        SetRealAttribute(newEnd.Get(), u"Y", kNoCase, GetRealAttribute(sourceEnd.Get(), u"Y", kNoCase) + dY);
        return S_OK;
    });
}

HRESULT LMDBPFDSvcs::CopyPipe(Main& main, LMObject* sourceSegment, LMObject* /*newSegment*/, SortedIdSet& newPipes)
{
    return ServeRequest(main, u"LMDBPFDSvcs::CopyPipe", [&](LMComException& scope) -> HRESULT {
        if (!sourceSegment) Fail(scope, LM_LOCATION, E_POINTER, u"No pipe segment to copy the pipe of");
        ComPtr<LMPropertyBag> idMap = IdMap(main);
        if (!idMap) Fail(scope, LM_LOCATION, E_FAIL, u"The diagram has no property bag to map copies in");
        const LONG sourcePipe = GetObjectId(GetHeldObject(sourceSegment, u"PipeReference").Get());
        if (sourcePipe < 1) return S_OK; // a segment of no pipe has no pipe to copy
        CComVariant mapped;
        if (idMap->Read(IdKey(sourcePipe), &mapped) == S_OK) return S_OK;
        CComBSTR className(u"Pipe");
        ComPtr<LMClass> cls;
        ThrowIfFailed(scope, main.m_pClassLibrary->GetClass(className, &cls));
        if (!cls) Fail(scope, LM_LOCATION, E_FAIL, u"There is no class named Pipe");
        ComPtr<LMObject> pipe;
        ThrowIfFailed(scope, cls->CreateInstance(&pipe));
        if (!pipe) Fail(scope, LM_LOCATION, E_FAIL, u"No new pipe was made");
        const LONG newPipe = GetObjectId(pipe.Get());
        newPipes.Insert(newPipe);
        ThrowIfFailed(scope, idMap->Write(IdKey(sourcePipe), CComVariant(newPipe)));
        ThrowIfFailed(scope, idMap->Write(IdKey(newPipe), CComVariant(sourcePipe)));
        return S_OK;
    });
}
