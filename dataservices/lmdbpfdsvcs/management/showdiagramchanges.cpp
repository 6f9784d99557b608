// "RadAzuDiagram::ShowDiagramChanges": the drawn elements of a diagram's current frame that have
// changed, as one blue highlight. Either those whose change marks name the diagram, with the
// leaders of changed symbols and labels, or, since the last issue, those that differ from their
// issued copy (labels field by field) and those drawn since.
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "management/comparediagrams.h"
#include "management/managementinternal.h"
#include "reading/currentdiagramscope.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/rootparser.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"

namespace {

namespace ShowDiagramChangesAttribute {
enum : ULONG {
    DocumentId = 1,
    FromLastIssue = 2,
};
} // namespace ShowDiagramChangesAttribute

const SAXSchemaRecord kShowDiagramChangesSchema[] = {
    {SAXRecordTableStart, nullptr, 0},
    {SAXRecordElement, u"ShowDiagramChanges", 0},
    {SAXRecordAttributeInteger, u"DocumentId", ShowDiagramChangesAttribute::DocumentId},
    {SAXRecordAttributeBoolean, u"FromLastIssue", ShowDiagramChangesAttribute::FromLastIssue},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

class ShowDiagramChangesSchema : public SAXSchemaParser {
public:
    const SAXSchemaRecord* GetSchemaTable() override { return kShowDiagramChangesSchema; }
};

class ShowDiagramChangesHandler : public DefaultSAXSchemaElementHandler {
public:
    explicit ShowDiagramChangesHandler(Main* main) noexcept : m_main(*main) {}

    HRESULT OnElementStart(ULONG) override
    {
        m_documentId = 0;
        m_status = 1;
        m_fromLastIssue = false;
        return S_OK;
    }
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override
    {
        if (attributeId == ShowDiagramChangesAttribute::DocumentId) m_documentId = value.integer;
        if (attributeId == ShowDiagramChangesAttribute::FromLastIssue) m_fromLastIssue = value.boolean;
        return S_OK;
    }
    HRESULT OnElementEnd(ULONG) override;

private:
    /// Adds the current elements that differ from their issued copies to the changed set and
    /// every current element an issued copy was made from to the copied-from set; false when a
    /// listed element is missing, which stops the request without an answer.
    bool CompareWithIssue(LMComException& scope, LMObject* issued, SortedIdSet& changed, SortedIdSet& copiedFrom);
    /// Whether a field of the label shows another value than at the last issue.
    bool LabelFieldsChanged(LMComException& scope, IXMLDOMDocument2* document, LMObject* label);
    /// Adds the changed elements of the current frame; false as above.
    bool CollectCurrent(LMComException& scope, LMObject* current, const SortedIdSet& copiedFrom, SortedIdSet& changed);
    void WriteAnswer(LMComException& scope, const SortedIdSet& changed);

    Main& m_main;
    LONG m_documentId = 0;
    LONG m_status = 1; ///< the answer is always addressed to the current state
    bool m_fromLastIssue = false;
};

using ShowDiagramChangesParser = RootParser<ShowDiagramChangesSchema, ShowDiagramChangesHandler>;

/// The DrawnElements of a frame with their count, read once.
LONG DrawnElementsOf(LMObject* frame, ComPtr<LMAttribute>& drawn)
{
    GetAttributeObject(frame, u"DrawnElements", drawn);
    return GetAttributeValueCount(drawn);
}

/// A text attribute of a DOM element; an absent one is the empty text.
CComBSTR ElementText(LMComException& scope, IXMLDOMElement* element, const OLECHAR* name)
{
    CComVariant value;
    ThrowIfFailed(scope, element->getAttribute(CComBSTR(name), &value));
    return value.vt == VT_BSTR ? CComBSTR(value.bstrVal) : CComBSTR(u"");
}

HRESULT ShowDiagramChangesHandler::OnElementEnd(ULONG)
{
    LMTraceScope scope(u"ShowDiagramChangesHandler::OnElementEnd");
    try {
        ComPtr<LMObject> diagram;
        if (m_documentId >= 1) diagram = lmmanagement::GetObjectOfClass(scope, m_main, m_documentId, u"Diagram", u"diagram");
        m_main.Authorise(LMDBPFDSvcs::PrivilegeNeed::View, {diagram.Get()});
        if (!diagram) return S_OK;
        CurrentDiagramScope currentDiagram(m_main, diagram);
        ComPtr<LMObject> current;
        m_main.DiagramSchematic(current, diagram, SchematicCurrent);
        if (!current) return S_OK;
        SortedIdSet changed, copiedFrom;
        if (m_fromLastIssue) {
            ComPtr<LMObject> issued;
            m_main.DiagramSchematic(issued, diagram, SchematicIssued);
            if (!issued || !CompareWithIssue(scope, issued, changed, copiedFrom)) return S_OK;
        }
        if (!CollectCurrent(scope, current, copiedFrom, changed) || changed.Count() == 0) return S_OK;
        WriteAnswer(scope, changed);
    }
    LM_CATCH_FRAME(scope)
}

bool ShowDiagramChangesHandler::CompareWithIssue(LMComException& scope, LMObject* issued, SortedIdSet& changed,
                                                 SortedIdSet& copiedFrom)
{
    ComPtr<IXMLDOMDocument2> document = lmdbpfdxml::NewDocument(scope);
    ComPtr<LMAttribute> drawn;
    const LONG count = DrawnElementsOf(issued, drawn);
    for (LONG i = 1; i <= count; ++i) {
        if (!IsAttributeValueSetAt(drawn, i)) continue;
        ComPtr<LMObject> copy;
        GetAttributeObjectAt(drawn, i, copy);
        if (!copy) return false;
        const LONG previousId = GetIntegerAttribute(copy, u"PreviousId", LM_CASE_BASE);
        if (previousId < 1) continue;
        copiedFrom.Insert(previousId);
        // An element erased since the issue has no counterpart: there is nothing to draw it on.
        ComPtr<LMObject> source = LMDBPFDSvcs::GetRepresentsFromCurrentSchematic(m_main, copy);
        if (!source) continue;
        bool differ = false;
        if (IsObjectClassMember(copy, u"ObjectSymbol")) {
            differ = LMDBPFDSvcs::CompareObjectSymbols(m_main, copy, source);
        } else if (IsObjectClassMember(copy, u"LabelSymbol")) {
            differ = LMDBPFDSvcs::CompareObjectSymbols(m_main, copy, source) ||
                     LabelFieldsChanged(scope, document, source);
        } else if (IsObjectClassMember(copy, u"Connector")) {
            differ = LMDBPFDSvcs::CompareConnectors(m_main, copy, source);
        }
        if (differ) changed.Insert(previousId);
    }
    return true;
}

bool ShowDiagramChangesHandler::LabelFieldsChanged(LMComException& scope, IXMLDOMDocument2* document,
                                                   LMObject* label)
{
    ComPtr<IXMLDOMElement> element;
    ThrowIfFailed(scope, document->createElement(m_main.Name(MainName::Label), &element));
    LMDBPFDXML xml(&m_main, 1);
    ThrowIfFailed(scope, xml.MakeLabelXML(label, document, element));
    ComPtr<IXMLDOMNodeList> children;
    if (FAILED(element->get_childNodes(&children)) || !children) {
        SetErrorInfo(0, nullptr);
        return false;
    }
    // Only the Field elements carry an issued value: a UnitsField has a Value and never an
    // IssuedValue, and would make every label with units look changed.
    const CComBSTR fieldName(m_main.Name(MainName::Field));
    for (;;) {
        ComPtr<IXMLDOMNode> child;
        ThrowIfFailed(scope, children->nextNode(&child));
        if (!child) return false;
        ComPtr<IXMLDOMElement> field;
        if (FAILED(child->QueryInterface(field.ReleaseAndGetAddressOf())) || !field) continue;
        CComBSTR name;
        ThrowIfFailed(scope, field->get_nodeName(&name));
        if (VarBstrCmp(name, fieldName, LOCALE_USER_DEFAULT, 0) != VARCMP_EQ) continue;
        const CComBSTR value = ElementText(scope, field, u"Value");
        const CComBSTR issuedValue = ElementText(scope, field, u"IssuedValue");
        if (VarBstrCmp(value, issuedValue, LOCALE_USER_DEFAULT, 0) != VARCMP_EQ) return true;
    }
}

bool ShowDiagramChangesHandler::CollectCurrent(LMComException& scope, LMObject* current, const SortedIdSet& copiedFrom,
                                               SortedIdSet& changed)
{
    ComPtr<LMAttribute> drawn;
    const LONG count = DrawnElementsOf(current, drawn);
    for (LONG i = 1; i <= count; ++i) {
        if (!IsAttributeValueSetAt(drawn, i)) continue;
        ComPtr<LMObject> element;
        GetAttributeObjectAt(drawn, i, element);
        if (!element) return false;
        const LONG id = GetObjectId(element);
        if (m_fromLastIssue) {
            if (!copiedFrom.Contains(id)) changed.Insert(id);
            continue;
        }
        if (!m_main.HasChanged(element, m_documentId)) continue;
        if (m_main.ClassMember(element, u"LabelSymbol")) {
            if (m_main.LabelIsHidden(element, m_documentId)) continue; // not shown here
            ThrowIfFailed(scope, LMDBPFDSvcs::HighlightLabelLeaders(m_main, element, changed));
        } else if (m_main.ClassMember(element, u"ObjectSymbol")) {
            ThrowIfFailed(scope, LMDBPFDSvcs::HighlightLabelLeaders(m_main, element, changed));
        }
        changed.Insert(id);
    }
    return true;
}

void ShowDiagramChangesHandler::WriteAnswer(LMComException& scope, const SortedIdSet& changed)
{
    ResponseWriter* writer = lmmanagement::RequestWriter(scope, m_main);
    lmmanagement::AnswerScope answer(scope, writer);
    ComPtr<ResponseRecord> record;
    ThrowIfFailed(scope, writer->NewRecord(&record));
    if (!record) return;
    lmdbpfdxml::SetField(scope, record, u"DocumentId", CComVariant(m_documentId));
    lmdbpfdxml::SetField(scope, record, u"Status", CComVariant(m_status));
    ThrowIfFailed(scope, writer->OpenGroup(CComBSTR(u"ModifyDoc"), record.Get()));
    LMDBPFDXML xml(&m_main, 1);
    constexpr LONG kBlue = 16711680;
    ThrowIfFailed(scope, xml.MakeHighlightXML(changed, kBlue));
    answer.End(scope);
}

} // namespace

HRESULT LMDBPFDSvcs::HighlightLabelLeaders(Main&, LMObject* element, SortedIdSet& changed)
{
    LMTraceScope scope(u"LMDBPFDSvcs::HighlightLabelLeaders");
    try {
        if (!element) scope.Throw(LM_LOCATION, E_POINTER, nullptr);
        ComPtr<LMAttribute> leaders;
        GetAttributeObject(element, u"Leaders", leaders);
        const LONG count = GetAttributeValueCount(leaders);
        for (LONG k = 1; k <= count; ++k) {
            if (!IsAttributeValueSetAt(leaders, k)) continue;
            ComPtr<LMObject> leader;
            GetAttributeObjectAt(leaders, k, leader);
            if (!leader) break;
            changed.Insert(GetObjectId(leader));
        }
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDSvcs::ShowDiagramChanges(Main& main, BSTR requestText)
{
    return lmmanagement::ServeRequest(main, u"LMDBPFDSvcs::ShowDiagramChanges", [&](LMComException& scope) {
        ShowDiagramChangesParser parser(&main);
        ThrowIfFailed(scope, parser.Parse(requestText));
        return S_OK;
    });
}
