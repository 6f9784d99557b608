// Equipment and nozzles in the plant data export: the body of an Equipment group (its
// position, owner and connected nozzles), the Position of any drawn item, and the reference by
// which a pipe or signal end names the item it meets. Also the response writer's calls that
// the export's writers share.
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "plantdata/isoexport.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "rules/lmdbpfdutils.h"
#include "win/winformat.h"

namespace isoexport {

// Raises E_POINTER when there is no writer, which OpenGroup, AddElement and CloseGroup do not test
// for themselves, so a writing method has to call this first. The writer may also succeed and hand
// back no record; callers take that null as nothing to write and return without an error.
ComPtr<ResponseRecord> NewRecord(LMComException& scope, Main& main)
{
    if (!main.m_pWriter) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
    ComPtr<ResponseRecord> record;
    ThrowIfFailed(scope, main.m_pWriter->NewRecord(&record));
    return record;
}

void SetField(LMComException& scope, ResponseRecord* record, const OLECHAR* name, const VARIANT& value)
{
    lmdbpfdxml::SetField(scope, record, name, value);
}

void OpenGroup(LMComException& scope, Main& main, const OLECHAR* name, ResponseRecord* record)
{
    ThrowIfFailed(scope, main.m_pWriter->OpenGroup(CComBSTR(name), record));
}

void AddElement(LMComException& scope, Main& main, const OLECHAR* name, ResponseRecord* record)
{
    ThrowIfFailed(scope, main.m_pWriter->AddElement(CComBSTR(name), record, nullptr));
}

// The name passed is empty, so the call cannot say which group it ends. Callers therefore have to
// pair it with their own OpenGroup in strict nesting, with no early exit in between.
void CloseGroup(LMComException& scope, Main& main)
{
    ThrowIfFailed(scope, main.m_pWriter->CloseGroup(CComBSTR(u"")));
}

} // namespace isoexport

namespace {

/// "name{id}": how the export identifies an item (no name: the empty text).
std::u16string NameAndId(LMObject* object)
{
    // An object named P-101 with id 57 gives "P-101{57}"; one without a name gives "{57}".
    CComBSTR name = GetObjectName(object);
    return Format(u"%ls{%ld}", name.IsNull() ? u"" : name.m_str, GetObjectId(object));
}

// Null and empty text both have length 0, so the field is left off the record instead of being
// written empty.
void SetTextIfAny(LMComException& scope, ResponseRecord* record, const OLECHAR* field, const CComBSTR& text)
{
    if (text.Length()) isoexport::SetField(scope, record, field, CComVariant(text));
}

} // namespace

// Uses only the first representation, so an item drawn several times gets one Position, that of
// its first symbol. An item with no representation gets no Position element, and this is not an
// error. The element goes into whichever group the caller has open.
void WriteISOPosition(Main& main, LMObject* object)
{
    LMTraceScope scope(u"WriteISOPosition", 2);
    ComPtr<LMAttribute> representations = FindObjectAttribute(object, u"Representations", CComVariant());
    if (!representations || GetAttributeValueCount(representations) < 1) return;
    ComPtr<LMObject> first = GetAttributeObjectAtPtr(representations, 1);
    if (!first) return;
    ComPtr<ResponseRecord> record = isoexport::NewRecord(scope, main);
    if (!record) return;
    // Each name serves twice: as the attribute read from the symbol and as the field written.
    for (const OLECHAR* name : {u"X", u"Y", u"Scale", u"Rotation"})
        isoexport::SetField(scope, record.Get(), name, CComVariant(StoredReal(first.Get(), name)));
    CComBSTR display;
    // A symbol without Display still gets a Symbol field, with empty text.
    if (ComPtr<LMAttribute> attribute = FindObjectAttribute(first.Get(), u"Display", CComVariant(LM_CASE_BASE)))
        GetAttributeXMLText(attribute, display);
    isoexport::SetField(scope, record.Get(), u"Symbol", CComVariant(display.IsNull() ? u"" : display.m_str));
    isoexport::AddElement(scope, main, u"Position", record.Get());
}

// Opens no group for the equipment itself, so the caller must have one open for the Position,
// Parent and Nozzle parts to land in. One record is reused for the parent and all nozzles, which
// is why it is cleared at the start of each nozzle.
HRESULT LMDBPFDXML::MakeISOEquipmentXML(LMObject* equipment)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeISOEquipmentXML");
    try {
        Main& main = *m_pMain;
        ComPtr<ResponseRecord> record = isoexport::NewRecord(scope, main);
        if (!record) return S_OK;
        WriteISOPosition(main, equipment);
        if (ComPtr<LMObject> owner = GetHeldObject(equipment, u"Parent")) {
            isoexport::SetField(scope, record.Get(), u"Identifier", CComVariant(NameAndId(owner.Get()).c_str()));
            isoexport::AddElement(scope, main, u"Parent", record.Get());
        }
        ComPtr<LMAttribute> nozzles = FindObjectAttribute(equipment, u"Nozzles", CComVariant());
        // The count is read again after each nozzle, as the list may change under the walk.
        for (LONG i = 1; nozzles && i <= GetAttributeValueCount(nozzles); ++i) {
            ComPtr<LMObject> nozzle = GetAttributeObjectAtPtr(nozzles, i);
            if (!nozzle) continue; // a position without a nozzle names nothing to write
            const LONG id = GetObjectId(nozzle.Get());
            ThrowIfFailed(scope, record->Clear());
            // This is the same text GetISOEndReference gives for a pipe end that meets the nozzle,
            // so id 812 is "<F-812>" in both places. The two formats must change together, or the
            // ends no longer match their nozzles.
            isoexport::SetField(scope, record.Get(), u"Name", CComVariant(Format(u"<F-%ld>", id).c_str()));
            isoexport::SetField(scope, record.Get(), u"TagName", CComVariant(GetObjectName(nozzle.Get())));
            isoexport::SetField(scope, record.Get(), u"ServerReference", CComVariant(id));
            // Declared inside the loop so that texts found for one nozzle cannot carry over to the
            // next.
            VNIInfo vni;
            // True means that the nozzle has a VNIInfo set, even if that set filled none of the
            // fields.
            const bool identified = GetVNIInfo(main, nozzle.Get(), vni);
            SetTextIfAny(scope, record.Get(), u"ComponentClass", vni.componentClass);
            SetTextIfAny(scope, record.Get(), u"Specification", vni.pipingClass);
            SetTextIfAny(scope, record.Get(), u"StockNumber", vni.stockNumber);
            // Only a nozzle that a pipe's segment meets with a connection is written.
            ComPtr<LMObject> segment = GetHeldObject(nozzle.Get(), u"PipeSegments");
            // These exits come before OpenGroup, so a skipped nozzle leaves no group open; the
            // fields already set on the record are dropped by the next Clear.
            if (!segment || !GetHeldObject(segment.Get(), u"PipeReference")) continue;
            ComPtr<LMObject> connection = GetHeldObject(segment.Get(), u"Connections");
            if (!connection) continue;
            isoexport::SetField(scope, record.Get(), u"Connection", CComVariant(GetObjectName(connection.Get())));
            // Written only as "True", for a nozzle that has a symbol but no VNIInfo set; in other
            // cases the field is absent.
            if (!identified && GetHeldObject(nozzle.Get(), u"Symbol", CComVariant(LM_CASE_BASE)))
                isoexport::SetField(scope, record.Get(), u"NozzleSymbol", CComVariant(u"True"));
            isoexport::OpenGroup(scope, main, u"Nozzle", record.Get());
            // Called between opening and closing the group so that the attributes become children
            // of this Nozzle. It makes its own records and leaves this one alone.
            ThrowIfFailed(scope, MakeISOGenericAttributesXML(nozzle.Get()));
            isoexport::CloseGroup(scope, main);
        }
    }
    LM_CATCH_FRAME(scope)
}

// Prefers the nozzle where the carrier meets the item and falls back to the item itself. For item
// 40 and terminating nozzles 812 (held by 39) and 813 (held by 40), the answer is "<F-813>"; with
// no match, or a null carrier, it is the item's "name{40}".
HRESULT LMDBPFDXML::GetISOEndReference(LMObject* item, LMObject* carrier, CComBSTR* text)
{
    LMTraceScope scope(u"LMDBPFDXML::GetISOEndReference");
    try {
        if (!item) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        const LONG itemId = GetObjectId(item);
        std::u16string reference;
        ComPtr<LMAttribute> nozzles = carrier ? FindObjectAttribute(carrier, u"TerminatingNozzles", CComVariant()) : nullptr;
        const LONG count = nozzles ? GetAttributeValueCount(nozzles) : 0;
        // The test for an empty reference ends the search at the first nozzle that matches.
        for (LONG i = 1; i <= count && reference.empty(); ++i) {
            ComPtr<LMObject> nozzle = GetAttributeObjectAtPtr(nozzles, i);
            ComPtr<LMObject> owner = nozzle ? GetObjectFrame(nozzle.Get()) : nullptr;
            // Compares ids, not pointers, because two reads of one object may give different
            // handles.
            if (owner && GetObjectId(owner.Get()) == itemId) reference = Format(u"<F-%ld>", GetObjectId(nozzle.Get()));
        }
        if (reference.empty()) reference = NameAndId(item);
        if (text) *text = reference.c_str();
    }
    LM_CATCH_FRAME(scope)
}
