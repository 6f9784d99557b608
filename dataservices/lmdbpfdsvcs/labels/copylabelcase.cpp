// "RadAzuDiagram::CopyLabelCase": copies the values a label shows from one case to another. For
// every field of the label's template, the value the field's route reaches in the from-case,
// with its prefix, suffix and substitution, is written where the route leads in the to-case;
// a from-case without a value leaves the to-case value alone.
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "labels/fieldutils.h"
#include "labels/labelrequests.h"
#include "main.h"
#include "reading/currentdiagramscope.h"
#include "reading/rootparser.h"
#include "privileges/requestprivileges.h"
#include "requests.h"
#include "rules/lmdbpfdutilsinternal.h"

namespace {

namespace CopyLabelCaseAttribute {
enum : ULONG { DocumentId = 1, LabelSymbolId = 2, FromCaseId = 3, ToCaseId = 4 };
}

const SAXSchemaRecord kCopyLabelCaseSchema[] = {
    {SAXRecordTableStart, nullptr, 0},
    {SAXRecordElement, u"CopyLabelCase", 0},
    {SAXRecordAttributeInteger, u"DocumentId", CopyLabelCaseAttribute::DocumentId},
    {SAXRecordAttributeInteger, u"LabelSymbolId", CopyLabelCaseAttribute::LabelSymbolId},
    {SAXRecordAttributeInteger, u"FromCaseId", CopyLabelCaseAttribute::FromCaseId},
    {SAXRecordAttributeInteger, u"ToCaseId", CopyLabelCaseAttribute::ToCaseId},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

class CopyLabelCaseSchema : public SAXSchemaParser {
public:
    const SAXSchemaRecord* GetSchemaTable() override { return kCopyLabelCaseSchema; }
};

/// A field's value in one case, as text with its number texts.
struct CaseValue {
    CComBSTR text, prefix, suffix, substitution;
    bool Empty() const { return !text.Length() && !prefix.Length() && !suffix.Length() && !substitution.Length(); }
};

class CopyLabelCaseHandler : public DefaultSAXSchemaElementHandler {
public:
    explicit CopyLabelCaseHandler(Main* main) noexcept : m_pMain(main) {}
    HRESULT OnElementStart(ULONG) override
    {
        m_documentId = m_labelSymbolId = 0;
        m_fromCaseId = m_toCaseId = -1; // case 0 is a case: -1 is none
        return S_OK;
    }
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override
    {
        switch (attributeId) {
        case CopyLabelCaseAttribute::DocumentId: m_documentId = value.integer; break;
        case CopyLabelCaseAttribute::LabelSymbolId: m_labelSymbolId = value.integer; break;
        case CopyLabelCaseAttribute::FromCaseId: m_fromCaseId = value.integer; break;
        case CopyLabelCaseAttribute::ToCaseId: m_toCaseId = value.integer; break;
        default: break;
        }
        return S_OK;
    }
    HRESULT OnElementEnd(ULONG) override;

private:
    /// Copies field `number` of the template node from the from-case to the to-case.
    void CopyField(LMComException& scope, LMObject* definition, LMQTemplateNode* node, LONG number) const;

    Main* m_pMain;
    LONG m_documentId = 0;
    LONG m_labelSymbolId = 0;
    LONG m_fromCaseId = -1;
    LONG m_toCaseId = -1;
};

void CopyLabelCaseHandler::CopyField(LMComException& scope, LMObject* definition, LMQTemplateNode* node,
                                     LONG number) const
{
    ComPtr<LMQTemplateField> field;
    ThrowIfFailed(scope, LoadFieldData(node, nullptr, number, &field));
    if (!field) return;
    CComVariant fromQualifier;
    ComPtr<LMAttribute> source;
    // A route that does not resolve in the from-case has nothing to copy.
    if (FAILED(ResolveFieldRoute(definition, field, m_fromCaseId, false, nullptr, &fromQualifier, &source)) || !source) {
        SetErrorInfo(0, nullptr);
        return;
    }
    CaseValue value;
    ReadAttributeText(source, fromQualifier, &value.text, nullptr);
    LMDBDatasheetSvcs::ReadViewNumberTexts(source, fromQualifier, &value.prefix, &value.suffix, &value.substitution);
    SetErrorInfo(0, nullptr);
    if (value.Empty()) return;

    CComVariant toQualifier;
    ComPtr<LMAttribute> target;
    ThrowIfFailed(scope, ResolveFieldRoute(definition, field, m_toCaseId, true, nullptr, &toQualifier, &target));
    if (!target) return;
    ThrowIfFailed(scope, WriteAttributeText(target, toQualifier, value.text, nullptr));
    LMDBDatasheetSvcs::WriteViewNumberTexts(target, toQualifier, value.prefix, value.suffix, value.substitution);
    SetErrorInfo(0, nullptr);
}

/// Refuses a case the store does not know with its failure, as the diagram's default case is:
/// values written there would show in no case. A case of 0 or below may have no name.
void CheckCase(LMComException& scope, Main& main, LONG caseId)
{
    if (caseId <= 0) return;
    if (!main.m_pObjectStore) lmdbpfdutils::Raise(scope, LM_LOCATION, E_UNEXPECTED);
    CComBSTR name;
    ThrowIfFailed(scope, main.m_pObjectStore->GetCaseName(caseId, &name));
}

HRESULT CopyLabelCaseHandler::OnElementEnd(ULONG)
{
    LMTraceScope scope(u"LMDBPFDSvcs::CopyLabelCaseHandler");
    try {
        // Without either case the case-independent values would be read or overwritten.
        if (m_documentId < 1 || m_labelSymbolId < 1 || m_fromCaseId < 0 || m_toCaseId < 0) {
            SetErrorInfo(0, nullptr);
            scope.Throw(LM_LOCATION, E_FAIL,
                        u"Unable to copy the labels case information as some of the required information is missing");
        }
        Main& main = *m_pMain;
        CheckCase(scope, main, m_fromCaseId);
        CheckCase(scope, main, m_toCaseId);
        ComPtr<LMObject> diagram = lmlabels::ObjectById(scope, main, m_documentId);
        CurrentDiagramScope current(main, diagram);
        // Before the label is looked up: a client that may not change the diagram learns nothing
        // of the ids it names.
        main.Authorise(LMDBPFDSvcs::PrivilegeNeed::Author, {diagram.Get()});
        ComPtr<LMObject> label = lmlabels::LabelSymbolById(scope, main, m_labelSymbolId);
        if (!label) lmdbpfdutils::Raise(scope, LM_LOCATION, E_FAIL, u"A label definition could not be found for this label");
        ComPtr<LMObject> definition;
        main.GetLabelDefinition(definition, label, m_documentId, false);
        ComPtr<LMQTemplate> templ;
        ThrowIfFailed(scope, main.GetLabelTemplate(definition, templ, true));
        if (!templ) lmdbpfdutils::Raise(scope, LM_LOCATION, E_FAIL, u"Unable to find the label template");
        lmdbpfdutils::ForEachTemplateNode(scope, templ, [&](LMQTemplateNode* node) {
            // As many fields as the from-case holds values, whatever the node lists.
            ComPtr<LMAttribute> fields;
            GetAttributeObject(definition, u"Fields", m_fromCaseId, fields);
            const LONG count = GetAttributeValueCount(fields);
            for (LONG j = 1; j <= count; ++j) CopyField(scope, definition, node, j);
        });
    }
    LM_CATCH_FRAME(scope)
}

} // namespace

HRESULT LMDBPFDSvcs::CopyLabelCase(Main& main, BSTR requestText)
{
    return lmlabels::ServeLabelRequest<RootParser<CopyLabelCaseSchema, CopyLabelCaseHandler>>(
        main, requestText, u"LMDBPFDSvcs::CopyLabelCase");
}
