// "RadAzuDiagram::GetISOExportData": the plant data a diagram shows, in the plant-information
// vocabulary: a Diagram group holding, in ascending id order, its texts, its instrument loops
// with their instruments, its equipment, piping network systems, pipe segments and pipe nodes.
// The export reads the plant and writes only the answer.
#include <string>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "numbertext.h"
#include "plantdata/isoexport.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"
#include "stockpile/listobjects.h"
#include "win/winformat.h"
#include "win/wintext.h"

namespace {

using isoexport::SameText;

/// A Bubbles, or an Instrument that terminates no pipe segment, heads an instrument loop.
bool IsLoopHead(Main& main, LMObject* object)
{
    if (main.ClassMember(object, u"Bubbles")) return true;
    return main.ClassMember(object, u"Instrument") && !HoldsValue(object, u"TerminatedPipeSegments");
}

/// Empties the writer's set of written components at the start and on every way out of the
/// export.
class WrittenComponents {
public:
    explicit WrittenComponents(SortedIdSet& written) : written_(written) { written_.RemoveAll(); }
    ~WrittenComponents() { written_.RemoveAll(); }
    WrittenComponents(const WrittenComponents&) = delete;
    WrittenComponents& operator=(const WrittenComponents&) = delete;

private:
    SortedIdSet& written_;
};

/// One export: the objects it writes, the instruments loops have claimed, and the one record
/// of the items it writes.
class ExportRun {
public:
    ExportRun(LMComException& scope, Main& main, LMDBPFDXML& writer, const SortedIdSet& objects, ResponseRecord* record,
              const VARIANT& serverReference, LONG schematicId)
        : scope_(scope), main_(main), writer_(writer), objects_(objects), record_(record),
          serverReference_(serverReference), schematicId_(schematicId)
    {
    }

    /// The item of one object of the set, by the first rule that fits.
    void WriteObject(LONG id)
    {
        ThrowIfFailed(scope_, record_->Clear());
        ComPtr<LMObject> object = lmdbpfdxml::GetObjectById(scope_, main_, id);
        if (!object) return;
        if (main_.ClassMember(object.Get(), u"Text")) return WriteText(object.Get(), id);
        const bool loopHead = IsLoopHead(main_, object.Get());
        VNIInfo vni;
        SetItemFields(object.Get(), id, loopHead ? u"INS_%d" : u"XMP_%d", vni);
        if (loopHead) return WriteInstrumentLoop(object.Get(), id);
        // The store derives pipes and pipe nodes from PlantItem too; they keep their own rules.
        const bool pipe = main_.ClassMember(object.Get(), u"Pipe");
        const bool pipeNode = main_.ClassMember(object.Get(), u"PipeNode");
        if (!pipe && !pipeNode && main_.ClassMember(object.Get(), u"PlantItem"))
            return WriteEquipment(object.Get(), vni);
        if (pipe) return WritePipingNetworkSystem(object.Get());
        if (main_.ClassMember(object.Get(), u"BasicPPIDConnection")) return WritePipeSegment(object.Get());
        if (pipeNode) return WriteGroup(u"PipeNode", object.Get());
    }

private:
    void SetField(const OLECHAR* name, const VARIANT& value) { isoexport::SetField(scope_, record_, name, value); }
    void SetTextIfAny(const OLECHAR* name, BSTR text)
    {
        if (SysStringLen(text)) SetField(name, CComVariant(text));
    }

    void WriteText(LMObject* text, LONG id)
    {
        SetField(u"ServerReference", CComVariant(id));
        for (const OLECHAR* name : {u"Width", u"Height"}) {
            ComPtr<LMAttribute> attribute = FindObjectAttribute(text, name, CComVariant(LM_CASE_BASE));
            SetField(name, CComVariant(attribute ? GetAttributeReal(attribute) : 0.0));
        }
        isoexport::AddElement(scope_, main_, u"Text", record_);
    }

    /// The fields every item but a text carries, from OriginalNode to ServerReference; vni holds
    /// the item's identity texts afterwards (empty for what is neither plant item nor pipe).
    void SetItemFields(LMObject* object, LONG id, const OLECHAR* idFormat, VNIInfo& vni)
    {
        const bool pipe = main_.ClassMember(object, u"Pipe");
        const bool plant = pipe || main_.ClassMember(object, u"PlantItem");
        if (plant) GetVNIInfo(main_, object, vni);
        const CComBSTR name = GetObjectName(object);
        if (plant) SetTextIfAny(u"OriginalNode", vni.originalNode);
        if (!name.IsNull()) SetField(u"Name", CComVariant(name));
        SetTextIfAny(u"TagName", vni.tagName.Length() ? vni.tagName.m_str : name.m_str);
        SetTextIfAny(u"Specification", vni.pipingClass);
        SetTextIfAny(u"StockNumber", vni.stockNumber);
        if (pipe) SetTextIfAny(u"ComponentClass", vni.componentClass);
        if (!pipe) {
            CComBSTR type = vni.componentClass;
            if (!type.Length()) type = GetClassName(GetObjectClass(object));
            SetTextIfAny(u"Type", type);
        }
        SetField(u"ID", CComVariant(Format(idFormat, id).c_str()));
        if (id > 0) SetField(u"ServerReference", CComVariant(id));
    }

    /// The loop group of a head no loop has claimed yet, then its instruments in id order.
    void WriteInstrumentLoop(LMObject* head, LONG id)
    {
        if (handled_.Contains(id)) return;
        isoexport::OpenGroup(scope_, main_, u"InstrumentLoop", record_);
        handled_.Insert(id);
        members_.Insert(id);
        ThrowIfFailed(scope_, writer_.MakeISOSignalLinesXML(head, GetObjectName(head), handled_, members_));
        isoexport::CloseGroup(scope_, main_);
        const std::u16string loopId = Format(u"INS_%d", id);
        for (LONG member : members_)
            WriteLoopMember(loopId, member);
        members_.RemoveAll();
    }

    void WriteLoopMember(const std::u16string& loopId, LONG id)
    {
        ComPtr<LMObject> member = lmdbpfdxml::GetObjectById(scope_, main_, id);
        if (!member) return;
        const bool bubble = main_.ClassMember(member.Get(), u"Bubbles");
        if (!bubble && !main_.ClassMember(member.Get(), u"Instrument")) return;
        if (!bubble && HoldsValue(member.Get(), u"TerminatedPipeSegments")) return;
        VNIInfo vni;
        GetVNIInfo(main_, member.Get(), vni);
        const CComBSTR name = GetObjectName(member.Get());
        if (!vni.tagName.Length()) vni.tagName = name;
        if (!vni.componentClass.Length()) vni.componentClass = GetClassName(GetObjectClass(member.Get()));
        const OLECHAR* group = SameText(vni.originalNode, u"InstrumentComponent") ? u"InstrumentComponent" : u"ProcessInstrument";

        ThrowIfFailed(scope_, record_->Clear());
        SetField(u"ID", CComVariant(Format(u"XMP_%d", id).c_str()));
        SetField(u"ComponentClass", CComVariant(vni.componentClass));
        SetField(u"TagName", CComVariant(vni.tagName));
        SetTextIfAny(u"Specification", vni.pipingClass);
        SetTextIfAny(u"StockNumber", vni.stockNumber);
        isoexport::OpenGroup(scope_, main_, group, record_);
        ThrowIfFailed(scope_, record_->Clear());
        SetField(u"Identifier", CComVariant(Format(u"%ls{%ld}", name.IsNull() ? u"" : name.m_str, id).c_str()));
        isoexport::AddElement(scope_, main_, u"PersistentID", record_);
        ThrowIfFailed(scope_, writer_.MakeISOGenericAttributesXML(member.Get()));
        ThrowIfFailed(scope_, record_->Clear());
        SetField(u"Type", CComVariant(u"is a part of"));
        SetField(u"ItemID", CComVariant(loopId.c_str()));
        isoexport::AddElement(scope_, main_, u"Association", record_);
        WriteISOPosition(main_, member.Get());
        isoexport::CloseGroup(scope_, main_);
    }

    void WriteEquipment(LMObject* equipment, const VNIInfo& vni)
    {
        isoexport::OpenGroup(scope_, main_, u"Equipment", record_);
        if (!vni.originalNode.Length() || SameText(vni.originalNode, u"Equipment"))
            ThrowIfFailed(scope_, writer_.MakeISOGenericAttributesXML(equipment));
        ThrowIfFailed(scope_, writer_.MakeISOEquipmentXML(equipment));
        isoexport::CloseGroup(scope_, main_);
    }

    /// A pipe whose main pipe is exported too is written with it, not on its own.
    void WritePipingNetworkSystem(LMObject* pipe)
    {
        ComPtr<LMObject> mainPipe = GetHeldObject(pipe, u"MainPipe");
        if (mainPipe && objects_.Contains(GetObjectId(mainPipe.Get()))) return;
        isoexport::OpenGroup(scope_, main_, u"PipingNetworkSystem", record_);
        ThrowIfFailed(scope_, writer_.MakeISOGenericAttributesXML(pipe));
        ThrowIfFailed(scope_, writer_.MakeISOPipingNetworkSegmentsXML(pipe, serverReference_, schematicId_, false));
        ThrowIfFailed(scope_, writer_.MakeISOSubPipesXML(pipe, serverReference_, schematicId_));
        isoexport::CloseGroup(scope_, main_);
    }

    void WritePipeSegment(LMObject* connection)
    {
        isoexport::OpenGroup(scope_, main_, u"PipeSegment", record_);
        WriteISOConnectionGeometry(main_, connection, schematicId_);
        isoexport::CloseGroup(scope_, main_);
    }

    /// A group of the item's fields holding the object's Position when one is given.
    void WriteGroup(const OLECHAR* name, LMObject* positioned)
    {
        isoexport::OpenGroup(scope_, main_, name, record_);
        if (positioned) WriteISOPosition(main_, positioned);
        isoexport::CloseGroup(scope_, main_);
    }

    LMComException& scope_;
    Main& main_;
    LMDBPFDXML& writer_;
    const SortedIdSet& objects_;
    ResponseRecord* record_;
    const VARIANT& serverReference_;
    const LONG schematicId_;
    SortedIdSet handled_; ///< the instruments a loop has claimed: none heads another loop
    SortedIdSet members_; ///< the instruments of the loop being written
};

/// The id of the request's ServerReference, which its entry has read as a whole number.
LONG ServerReferenceId(BSTR text)
{
    LONG id = 0;
    return ReadWholeNumberText(text, &id) ? id : 0;
}

} // namespace

HRESULT LMDBPFDXML::MakeISOExportDataXML(const SortedIdSet& objects, const VARIANT& serverReference, LONG schematicId)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeISOExportDataXML", 0, LMCE_MARK_INFO);
    try {
        Main& main = *m_pMain;
        WrittenComponents written(m_writtenComponents);
        ComPtr<ResponseRecord> record = isoexport::NewRecord(scope, main);
        if (!record) return S_OK;
        isoexport::SetField(scope, record.Get(), u"ServerReference", serverReference);
        isoexport::OpenGroup(scope, main, u"Diagram", record.Get());
        const LONG diagramId = serverReference.vt == VT_BSTR ? ServerReferenceId(serverReference.bstrVal) : 0;
        ComPtr<LMObject> diagram = lmdbpfdxml::GetObjectById(scope, main, diagramId);
        main.AdoptDiagramCase(diagram.Get());
        if (diagram) ThrowIfFailed(scope, MakeISOGenericAttributesXML(diagram.Get()));
        ExportRun run(scope, main, *this, objects, record.Get(), serverReference, schematicId);
        for (LONG id : objects)
            run.WriteObject(id);
        isoexport::CloseGroup(scope, main);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDSvcs::GetISOExportData(Main& main, BSTR requestText)
{
    HRESULT hr = [&]() -> HRESULT {
        LMTraceScope scope(u"LMDBPFDSvcs::GetISOExportData");
        try {
            ComPtr<IXMLDOMElement> root = lmdbpfdxml::LoadRequestRoot(scope, requestText);
            CComVariant reference;
            HRESULT result = root->getAttribute(CComBSTR(u"ServerReference"), &reference);
            ThrowIfFailed(scope, result);
            if (result != S_OK || reference.vt != VT_BSTR) return S_FALSE; // names no diagram: answers nothing

            const LONG id = WholeNumberAttribute(scope, u"ServerReference", reference.bstrVal);
            if (id <= 0)
                lmdbpfdxml::Raise(scope, LM_LOCATION, E_FAIL,
                                  Format(u"The ServerReference %ls names no diagram", reference.bstrVal).c_str());
            ComPtr<LMObject> diagram = lmdbpfdxml::GetObjectById(scope, main, id);
            if (!diagram || !IsObjectClassMember(diagram.Get(), u"Diagram"))
                lmdbpfdxml::Raise(scope, LM_LOCATION, E_INVALIDARG,
                                  Format(u"The object with the id %ld is no diagram", id).c_str());
            main.Authorise(LMDBPFDSvcs::PrivilegeNeed::View, {diagram.Get()});
            ComPtr<LMObject> schematic = GetHeldObject(diagram.Get(), u"CurrentSchematic", CComVariant(LM_CASE_BASE));
            SortedIdSet objects;
            ThrowIfFailed(scope, LMDBPFDSvcs::GetDiagramViewObjects(main, id, objects, true));
            LMDBPFDXML writer(&main, 1);
            CComVariant serverReference(reference);
            ThrowIfFailed(scope, writer.MakeISOExportDataXML(objects, serverReference, GetObjectId(schematic.Get())));
        }
        LM_CATCH_FRAME(scope)
    }();
    if (FAILED(hr)) {
        ComPtr<IErrorInfo> info = lmdbpfdxml::ReportFailureToHost(main, hr);
        SetErrorInfo(0, info.Get()); // the caller still receives the description
    }
    return hr;
}
