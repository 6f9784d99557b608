// "RadAzuDiagram::QueryFieldEnum": the values an enumerated label field offers, one Option
// each, from the field's definition in the label's template: its own list, or the list for the
// object that owns the field's value.
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "labels/fieldutils.h"
#include "labels/labelrequests.h"
#include "main.h"
#include "reading/currentdiagramscope.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/rootparser.h"
#include "requests.h"
#include "rules/lmdbpfdutilsinternal.h"

namespace {

namespace QueryFieldEnumAttribute {
enum : ULONG { DocumentId = 1, Status = 2, LabelId = 3, FieldId = 4 };
}

const SAXSchemaRecord kQueryFieldEnumSchema[] = {
    {SAXRecordTableStart, nullptr, 0},
    {SAXRecordElement, u"QueryFieldEnum", 0},
    {SAXRecordAttributeInteger, u"DocumentId", QueryFieldEnumAttribute::DocumentId},
    {SAXRecordAttributeInteger, u"Status", QueryFieldEnumAttribute::Status},
    {SAXRecordAttributeInteger, u"LabelId", QueryFieldEnumAttribute::LabelId},
    {SAXRecordAttributeInteger, u"FieldId", QueryFieldEnumAttribute::FieldId},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

class QueryFieldEnumSchema : public SAXSchemaParser {
public:
    const SAXSchemaRecord* GetSchemaTable() override { return kQueryFieldEnumSchema; }
};

/// Owns an option list the template hands out, and destroys it.
class OptionList {
public:
    OptionList() = default;
    ~OptionList()
    {
        if (m_array) SafeArrayDestroy(m_array);
    }
    OptionList(const OptionList&) = delete;
    OptionList& operator=(const OptionList&) = delete;
    SAFEARRAY** Out() { return &m_array; }
    SAFEARRAY* Get() const { return m_array; }

private:
    SAFEARRAY* m_array = nullptr;
};

/// The element type of a list, from its features first.
VARTYPE ElementType(SAFEARRAY* list)
{
    if (list->fFeatures & FADF_BSTR) return VT_BSTR;
    if (list->fFeatures & FADF_UNKNOWN) return VT_UNKNOWN;
    if (list->fFeatures & FADF_DISPATCH) return VT_DISPATCH;
    if (list->fFeatures & FADF_VARIANT) return VT_VARIANT;
    VARTYPE type = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(list, &type))) type = VT_EMPTY;
    return type;
}

/// The label of a diagram's request, fetched whatever its id: an id of no object fails with the
/// store's HRESULT, and one the store answers with no object fails with E_POINTER; an empty group
/// would read as a label with no options.
ComPtr<LMObject> Label(LMComException& scope, Main& main, LONG id)
{
    ComPtr<LMObject> label = lmdbpfdxml::GetObjectById(scope, main, id);
    if (!label) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_POINTER, u"There is no label with the id %ld", static_cast<long>(id));
    }
    if (!main.ClassMember(label, u"LabelSymbol")) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_FAIL, u"A label definition could not be found for this label");
    }
    return label;
}

class QueryFieldEnumHandler : public DefaultSAXSchemaElementHandler {
public:
    explicit QueryFieldEnumHandler(Main* main) noexcept : m_pMain(main) {}
    HRESULT OnElementStart(ULONG) override
    {
        m_documentId = m_labelId = m_fieldId = 0;
        m_status = 1; // taken and not used
        return S_OK;
    }
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override
    {
        switch (attributeId) {
        case QueryFieldEnumAttribute::DocumentId: m_documentId = value.integer; break;
        case QueryFieldEnumAttribute::Status: m_status = value.integer; break;
        case QueryFieldEnumAttribute::LabelId: m_labelId = value.integer; break;
        case QueryFieldEnumAttribute::FieldId: m_fieldId = value.integer; break;
        default: break;
        }
        return S_OK;
    }
    HRESULT OnElementEnd(ULONG) override;
    /// Writes the Option elements of the field of the label's definition for Main's current diagram.
    void QueryFieldEnum(LMComException& scope, LMObject* label, LONG fieldId);

private:
    /// The field's list: its own, or the one for the owner of its value (else the route's start).
    /// A list the template cannot give leaves none.
    void FieldOptions(LMComException& scope, LMObject* definition, LMQTemplateField* field, OptionList& list);
    /// One Option per text or VARIANT of a one-dimensional list; other lists give none.
    void WriteOptions(LMComException& scope, SAFEARRAY* list);

    Main* m_pMain;
    LONG m_documentId = 0;
    LONG m_status = 1;
    LONG m_labelId = 0;
    LONG m_fieldId = 0;
};

void QueryFieldEnumHandler::FieldOptions(LMComException& scope, LMObject* definition, LMQTemplateField* field,
                                         OptionList& list)
{
    VARIANT_BOOL fromRoute = VARIANT_FALSE;
    ThrowIfFailed(scope, field->GetOptionsFromRoute(&fromRoute));
    HRESULT hr = S_OK;
    if (fromRoute != VARIANT_FALSE) {
        ComPtr<LMObject> owner, start;
        ThrowIfFailed(scope, GetFieldOwnerObject(&owner, definition, field, &start));
        if (!owner) return;
        hr = field->GetOptionsFor(owner, list.Out());
        if (FAILED(hr) && start) hr = field->GetOptionsFor(start, list.Out());
    } else {
        hr = field->GetOptions(list.Out());
    }
    if (FAILED(hr)) SetErrorInfo(0, nullptr);
}

void QueryFieldEnumHandler::WriteOptions(LMComException& scope, SAFEARRAY* list)
{
    const VARTYPE type = ElementType(list);
    if (SafeArrayGetDim(list) != 1 || (type != VT_BSTR && type != VT_VARIANT)) return;
    LONG lower = 0, upper = -1;
    ThrowIfFailed(scope, SafeArrayGetLBound(list, 1, &lower));
    ThrowIfFailed(scope, SafeArrayGetUBound(list, 1, &upper));
    const CComBSTR option(u"Option");
    for (LONG i = lower; i <= upper; ++i) {
        CComBSTR text;
        if (type == VT_BSTR) {
            BSTR element = nullptr;
            ThrowIfFailed(scope, SafeArrayGetElement(list, &i, &element));
            text.Attach(element);
        } else {
            CComVariant entry;
            ThrowIfFailed(scope, SafeArrayGetElement(list, &i, static_cast<VARIANT*>(&entry)));
            ThrowIfFailed(scope, VariantChangeType(&entry, &entry, 0, VT_BSTR));
            text = entry.bstrVal;
        }
        ThrowIfFailed(scope, m_pMain->m_pWriter->AddElement(option, nullptr, text));
    }
}

void QueryFieldEnumHandler::QueryFieldEnum(LMComException& scope, LMObject* label, LONG fieldId)
{
    Main& main = *m_pMain;
    ComPtr<LMObject> definition;
    main.GetLabelDefinition(definition, label, GetObjectId(main.m_pCurrentDiagram), false);
    ComPtr<LMQTemplate> templ;
    ThrowIfFailed(scope, main.GetLabelTemplate(definition, templ, true));
    if (!templ) return;
    // Only the first template node is asked for the field.
    LONG nodes = 0;
    ThrowIfFailed(scope, templ->GetNodeCount(&nodes));
    ComPtr<LMQTemplateNode> node;
    ThrowIfFailed(scope, templ->GetNode(1, &node));
    if (!node) return;
    CComVariant number(LONG{0});
    ComPtr<LMQTemplateField> field;
    ThrowIfFailed(scope, node->GetFieldDefinitionById(fieldId, &number, &field));
    if (!field) return;
    OptionList list;
    FieldOptions(scope, definition, field, list);
    if (list.Get()) WriteOptions(scope, list.Get());
}

HRESULT QueryFieldEnumHandler::OnElementEnd(ULONG)
{
    LMTraceScope scope(u"LMDBPFDSvcs::QueryFieldEnumHandler");
    try {
        Main& main = *m_pMain;
        ResponseWriter* writer = lmmanagement::RequestWriter(scope, main);
        ComPtr<LMObject> diagram = m_documentId > 0 ? lmlabels::ObjectById(scope, main, m_documentId) : nullptr;
        // Before anything is answered: a refusal is answered with nothing.
        main.Authorise(LMDBPFDSvcs::PrivilegeNeed::View, {diagram.Get()});
        const CComBSTR group(u"QueryFieldEnum");
        lmmanagement::AnswerScope answer(scope, writer);
        ThrowIfFailed(scope, writer->OpenGroup(group, nullptr));
        if (m_documentId > 0) {
            CurrentDiagramScope current(main, diagram);
            QueryFieldEnum(scope, Label(scope, main, m_labelId), m_fieldId);
        }
        ThrowIfFailed(scope, writer->CloseGroup(group));
        answer.End(scope);
    }
    LM_CATCH_FRAME(scope)
}

} // namespace

HRESULT RadAzuDiagram::QueryFieldEnum(Main& main, BSTR requestText)
{
    return lmlabels::ServeLabelRequest<RootParser<QueryFieldEnumSchema, QueryFieldEnumHandler>>(
        main, requestText, u"RadAzuDiagram::QueryFieldEnum");
}
