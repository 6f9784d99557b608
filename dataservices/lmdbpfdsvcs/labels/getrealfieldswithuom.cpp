// The real fields with units a diagram's labels show, as XML text for scripts: one Field per
// object level, from the object that holds the field's attribute up to the top-level object,
// each with that object's id, the attribute's path as seen from it and the value with its unit.
//   <Fields><Field OID="19" Name="Temperature" Value="298.15 K"/>...</Fields>
#include <string_view>

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "labels/fieldutils.h"
#include "labels/labelrequests.h"
#include "labels/loaddatasheet.h"
#include "lmxmlutils.h"
#include "main.h"
#include "rules/lmdbdatasheetutils.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutilsinternal.h"
#include "win/wintext.h"

namespace {

/// The name of the attribute through which the object's frame holds it; null for no object or
/// no holding attribute.
CComBSTR GetObjectRoleName(LMComException& scope, LMObject* object)
{
    CComBSTR name;
    if (!object) return name;
    ComPtr<LMAttribute> holding;
    ThrowIfFailed(scope, object->GetOwningAttribute(&holding));
    if (holding) ThrowIfFailed(scope, holding->GetName(&name));
    return name;
}

/// The unit the definition chose for the field's units field; false when the field has none or
/// the definition chose none (an empty text is a choice).
bool FieldUnit(LMComException& scope, LMObject* definition, LMQTemplateField* field, CComBSTR& unit)
{
    LONG index = -1;
    if (field->GetUnitIndex(&index) != S_OK || index < 0) {
        SetErrorInfo(0, nullptr);
        return false;
    }
    ComPtr<LMAttribute> units;
    GetAttributeObject(definition, u"Units", LM_CASE_BASE, units);
    if (index >= GetAttributeValueCount(units) || !IsAttributeValueSetAt(units, index + 1)) return false;
    GetDatasheetUnits(definition, index, unit);
    if (unit.IsNull()) lmdbpfdutils::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
    return true;
}

/// One Field element.
void WriteField(LMComException& scope, ilmXMLStringWriter* writer, LONG oid, const OLECHAR* name, const OLECHAR* value)
{
    ThrowIfFailed(scope, writer->StartElement(u"Field"));
    ThrowIfFailed(scope, writer->WriteAttributeLong(u"OID", oid));
    ThrowIfFailed(scope, writer->WriteAttributeString(u"Name", name ? name : u""));
    ThrowIfFailed(scope, writer->WriteAttributeString(u"Value", value));
    ThrowIfFailed(scope, writer->EndElement(u"Field"));
}

} // namespace

namespace LMDBPFDSvcs {

/// The Field elements of field n of the definition, or nothing for a field that is not Real or
/// has no value, no unit or no attribute behind it.
HRESULT WriteRealField(Main&, LMObject* definition, LMQTemplateNode* entry, LONG n, ilmXMLStringWriter* writer)
{
    LMTraceScope scope(u"LMDBPFDSvcs::WriteRealField");
    try {
        ComPtr<LMQTemplateField> field;
        ThrowIfFailed(scope, LoadFieldData(entry, nullptr, n, &field));
        if (!field) return S_OK;
        CComBSTR type;
        ThrowIfFailed(scope, field->GetDataType(&type));
        if (type.IsNull() || _wcsicmp(type, u"Real") != 0) return S_OK;

        ComPtr<LMAttribute> fields;
        GetAttributeObject(definition, u"Fields", fields);
        CComBSTR stored = GetAttributeXMLTextAtBSTR(fields, n);
        LMFieldData record;
        FieldEvaluationContext context;
        ThrowIfFailed(scope, LoadRealFieldData(&context, definition, field, 1, stored, nullptr, record));
        if (!record.m_value.Length()) return S_OK;
        CComBSTR value(record.m_value), unit;
        if (!FieldUnit(scope, definition, field, unit)) return S_OK;
        value.Append(u" ");
        value.Append(unit);
        if (value.IsNull()) lmdbpfdutils::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);

        CComVariant qualifier;
        ComPtr<LMAttribute> attribute;
        ThrowIfFailed(scope, GetFieldObject(definition, field, nullptr, &qualifier, &attribute));
        if (!attribute) return S_OK;
        CComBSTR path;
        ThrowIfFailed(scope, attribute->GetName(&path));
        ComPtr<LMObject> holder;
        ThrowIfFailed(scope, attribute->GetObject(&holder));
        if (path.IsNull() && !holder) return S_OK;
        LONG oid = GetObjectId(holder);
        for (;;) {
            ComPtr<LMObject> frame = holder ? GetObjectFrame(holder) : ComPtr<LMObject>();
            WriteField(scope, writer, oid, path, value);
            if (!frame) break;
            oid = GetObjectId(frame);
            CComBSTR outer = GetObjectRoleName(scope, holder);
            if (path.Length()) {
                outer.Append(u".");
                outer.Append(path);
            }
            if (outer.IsNull() && path.Length()) lmdbpfdutils::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
            path.Attach(outer.Detach());
            holder = frame;
        }
    }
    LM_CATCH_FRAME(scope)
}

/// Every field of the definition against one template entry; a field that fails fails them all.
HRESULT WriteTemplateEntryRealFields(Main& main, LMObject* definition, LMQTemplateNode* entry,
                                     ilmXMLStringWriter* writer)
{
    LMTraceScope scope(u"LMDBPFDSvcs::WriteTemplateEntryRealFields");
    try {
        ComPtr<LMAttribute> fields;
        const LONG count = lmlabels::ValuesOf(definition, u"Fields", fields);
        for (LONG n = 1; n <= count; ++n) ThrowIfFailed(scope, WriteRealField(main, definition, entry, n, writer));
    }
    LM_CATCH_FRAME(scope)
}

/// The Field elements of one label definition, through the first entry of its template.
void WriteLabelRealFields(LMComException& scope, Main& main, LMObject* definition, ilmXMLStringWriter* writer)
{
    ComPtr<LMQTemplate> templ;
    ThrowIfFailed(scope, main.GetLabelTemplate(definition, templ, true));
    if (!templ) return;
    ComPtr<LMQTemplateNode> entry;
    ThrowIfFailed(scope, templ->GetNode(1, &entry));
    if (entry) ThrowIfFailed(scope, WriteTemplateEntryRealFields(main, definition, entry, writer));
}

HRESULT GetRealFieldsWithUOM(Main& main, LMObject* diagram, BSTR* xml)
{
    LMTraceScope scope(u"LMDBPFDSvcs::GetRealFieldsWithUOM");
    try {
        CheckPointerArgument(xml, u"LMDBPFDSvcs::GetRealFieldsWithUOM", LM_LOCATION);
        *xml = nullptr;
        ComPtr<ilmXMLStringWriter> writer;
        ThrowIfFailed(scope, CreateXMLStringWriter(IID_PPV_ARGS(&writer)));
        writer->SetIndent(false);
        lmmanagement::HostCurrentDiagram current(main.m_pContext.Get(), diagram);
        ThrowIfFailed(scope, writer->StartElement(u"Fields"));
        ComPtr<LMObject> schematic;
        if (diagram) main.DiagramSchematic(schematic, diagram, SchematicCurrent);
        if (!schematic) lmdbpfdutils::Raise(scope, LM_LOCATION, E_FAIL, u"No active schematic frame found");
        const LONG diagramId = GetObjectId(diagram);
        ComPtr<LMAttribute> elements;
        const LONG count = lmlabels::ValuesOf(schematic, u"DrawnElements", elements);
        for (LONG i = 1; i <= count; ++i) {
            if (!IsAttributeValueSetAt(elements, i)) continue;
            ComPtr<LMObject> label = GetAttributeObjectAtPtr(elements, i);
            if (!label || !main.FrameClass(label, u"LabelSymbol")) continue;
            ComPtr<LMAttribute> labels;
            const LONG definitions = lmlabels::ValuesOf(label, u"Labels", labels);
            for (LONG j = 1; j <= definitions; ++j) {
                if (!IsAttributeValueSetAt(labels, j)) continue;
                ComPtr<LMObject> definition = GetAttributeObjectAtPtr(labels, j);
                if (definition && GetIntegerAttribute(definition, u"DiagramId", main.m_currentCase) == diagramId)
                    WriteLabelRealFields(scope, main, definition, writer);
            }
        }
        ThrowIfFailed(scope, writer->EndElement(u"Fields"));
        ThrowIfFailed(scope, writer->GetXML(xml));
    }
    LM_CATCH_FRAME(scope)
}

} // namespace LMDBPFDSvcs
