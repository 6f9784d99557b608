// Re-wiring a copied item: a connector's ends follow the symbols copied before it, its segment's
// pipe gets one new pipe per request, and the item's labels are made anew for the copy from their
// templates. Copies are found through the request's id map in the current diagram's property
// bag: the source's id as decimal text to the copy's id.
#include <string>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/editingrequest.h"
#include "editing/modifydiagram.h"
#include "editing/movecopyobjects.h"
#include "host/templates.h"
#include "main.h"
#include "reading/valueoperations.h"
#include "rules/lmdbpfdutils.h"

using namespace lmediting;

namespace {

/// The current diagram's property bag, which holds the id map; null when it has none.
ComPtr<LMPropertyBag> IdMap(Main& main)
{
    ComPtr<LMPropertyBag> bag;
    if (main.m_pCurrentDiagram) main.m_pCurrentDiagram->GetPropertyBag(&bag);
    return bag;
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
        GetNamedAttributeXMLText(ports[i], u"Name", LM_CASE_BASE, name);
        PointerArray<LMObject> materialPorts;
        GetObjectListAttribute(materialPorts, newItem, u"MaterialPorts", true);
        for (LONG j = 0; j < materialPorts.Count(); ++j) {
            CComBSTR candidate;
            GetNamedAttributeXMLText(materialPorts[j], u"Name", LM_CASE_BASE, candidate);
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

CComVariant lmediting::CopyMapKey(LONG id)
{
    const std::string digits = std::to_string(id);
    return CComVariant(std::u16string(digits.begin(), digits.end()).c_str());
}

LONG lmediting::MappedCopyId(LMPropertyBag* idMap, LONG id)
{
    CComVariant copy;
    if (!idMap || id < 1 || idMap->Read(CopyMapKey(id), &copy) != S_OK) return 0;
    return SUCCEEDED(copy.ChangeType(VT_I4)) ? copy.lVal : 0;
}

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
        SetStringAttribute(newEnd.Get(), u"ClientID", u"", LM_CASE_BASE);
        ComPtr<LMObject> symbol = GetHeldObject(sourceEnd.Get(), u"ObjectSymbol");
        if (const LONG copyId = MappedCopyId(idMap.Get(), GetObjectId(symbol.Get()))) {
            ComPtr<LMObject> newSymbol;
            main.m_pObjectStore->GetObject(copyId, &newSymbol); // a copy gone since is no copy
            SetErrorInfo(0, nullptr);
            if (newSymbol)
                AttachToCopiedSymbol(newEnd.Get(), symbol.Get(), newSymbol.Get(), link, sourcePipingSystem,
                                     newPipingSystem, sourceSegment, newSegment);
        }
        SetRealAttribute(newEnd.Get(), u"X", LM_CASE_BASE, FiniteReal(GetRealAttribute(sourceEnd.Get(), u"X", LM_CASE_BASE) + dX, u"X"));
        SetRealAttribute(newEnd.Get(), u"Y", LM_CASE_BASE, FiniteReal(GetRealAttribute(sourceEnd.Get(), u"Y", LM_CASE_BASE) + dY, u"Y"));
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
        if (idMap->Read(CopyMapKey(sourcePipe), &mapped) == S_OK) return S_OK;
        CComBSTR className(u"Pipe");
        ComPtr<LMClass> cls;
        ThrowIfFailed(scope, main.m_pClassLibrary->GetClass(className, &cls));
        if (!cls) Fail(scope, LM_LOCATION, E_FAIL, u"There is no class named Pipe");
        ComPtr<LMObject> pipe;
        ThrowIfFailed(scope, cls->CreateInstance(&pipe));
        if (!pipe) Fail(scope, LM_LOCATION, E_FAIL, u"No new pipe was made");
        const LONG newPipe = GetObjectId(pipe.Get());
        newPipes.Insert(newPipe);
        ThrowIfFailed(scope, idMap->WriteOwn(CopyMapKey(sourcePipe), CComVariant(newPipe)));
        ThrowIfFailed(scope, idMap->WriteOwn(CopyMapKey(newPipe), CComVariant(sourcePipe)));
        return S_OK;
    });
}

HRESULT LMDBPFDSvcs::CopyLabelSymbols(Main& main, LMObject* sourceItem, LMObject* newRepresented, LMObject* newItem,
                                      double dX, double dY)
{
    return ServeRequest(main, u"LMDBPFDSvcs::CopyLabelSymbols", [&](LMComException& scope) -> HRESULT {
        if (!sourceItem) Fail(scope, LM_LOCATION, E_POINTER, u"No drawn item to copy the labels of");
        if (!main.m_pContext || !main.m_pClassLibrary || !main.m_pCurrentDiagram)
            Fail(scope, LM_LOCATION, E_UNEXPECTED, u"The data service has no diagram to copy labels on");
        const LONG caseId = main.m_currentCase;
        PointerArray<LMObject> labels;
        GetObjectListAttribute(labels, sourceItem, u"LabelSymbols", true);
        ComPtr<LMQTemplateStore> store;
        ComPtr<LMClass> cls;
        for (LONG i = 0; i < labels.Count(); ++i) {
            LMObject* label = labels[i];
            CComBSTR display, templateId;
            GetNamedAttributeXMLText(label, u"Display", caseId, display);
            main.ConvertSymbolPathToTemplateId(templateId, display);
            if (templateId.Length() == 0) continue;
            if (!store) {
                ThrowIfFailed(scope, main.m_pContext->GetTemplateStore(&store));
                if (!store) Fail(scope, LM_LOCATION, E_FAIL, u"Unable to open the template store");
            }
            // A template the store does not give is no template: the label is not copied.
            ComPtr<LMQTemplate> templ;
            if (FAILED(store->GetTemplate(templateId, CComVariant(), &templ)) || !templ) {
                SetErrorInfo(0, nullptr);
                OLECHAR labelId[16];
                FormatWide(labelId, 16, u"%ld", GetObjectId(label));
                const std::u16string message = std::u16string(u"The label with id ") + labelId +
                                               u" was not copied: there is no label template " +
                                               std::u16string(templateId.View());
                main.m_messages.ReportError(CComBSTR(message.c_str()));
                continue;
            }
            if (!cls) {
                ThrowIfFailed(scope, main.m_pClassLibrary->GetClass(CComBSTR(u"LabelSymbol"), &cls));
                if (!cls) Fail(scope, LM_LOCATION, E_FAIL, u"There is no class named LabelSymbol");
            }
            ComPtr<LMObject> newLabel = ModifyDiagram::CreateGraphicFrame(main, main.m_pCurrentDiagram.Get(), cls.Get(), false);
            if (!newLabel) Fail(scope, LM_LOCATION, E_FAIL, u"Unable to create graphic frame");
            for (const OLECHAR* name : {u"Category", u"Display", u"AttachX", u"AttachY", u"AttachIndex", u"AttachParameter",
                                        u"Scale", u"Rotation", u"Reflection"}) {
                ComPtr<LMAttribute> from, to;
                GetAttributeObject(label, name, caseId, from);
                CComVariant value;
                ThrowIfFailed(scope, from->GetValue(CComVariant(), CComVariant(), &value));
                if (value.vt == VT_EMPTY) continue; // unset stays unset
                GetAttributeObject(newLabel.Get(), name, caseId, to);
                ThrowIfFailed(scope, to->PutValue(CComVariant(), CComVariant(), value));
            }
            SetRealAttribute(newLabel.Get(), u"X", LM_CASE_BASE, FiniteReal(GetRealAttribute(label, u"X", LM_CASE_BASE) + dX, u"X"));
            SetRealAttribute(newLabel.Get(), u"Y", LM_CASE_BASE, FiniteReal(GetRealAttribute(label, u"Y", LM_CASE_BASE) + dY, u"Y"));
            // Made by the template, never copied by the database: a database copy would keep the
            // source's labelled item and definitions. A label its template refuses stays drawn
            // without definitions; the user was told why.
            try {
                ModifyDiagram::FillInBasicLabel(main, main.m_pCurrentDiagram.Get(), newLabel.Get(), templ.Get(), newItem,
                                                newRepresented, VARIANT_FALSE);
            } catch (const LMComException&) {
                SetErrorInfo(0, nullptr);
            }
            PointerArray<LMObject> leaders;
            GetObjectListAttribute(leaders, label, u"Leaders", true);
            for (LONG j = 0; j < leaders.Count(); ++j) {
                ComPtr<LMObject> leader;
                if (FAILED(leaders[j]->Copy(&leader)) || !leader) {
                    SetErrorInfo(0, nullptr);
                    continue;
                }
                AddToObjectAttribute(newLabel.Get(), u"Leaders", leader.Get());
            }
        }
        return S_OK;
    });
}
