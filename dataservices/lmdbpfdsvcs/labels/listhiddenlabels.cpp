// "RadAzuDiagram::ListHiddenLabels": the labels hidden on a diagram, each with the other
// diagrams of its shared frame that still show it, so the client can offer to show them again.
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "labels/labelrequests.h"
#include "main.h"
#include "reading/currentdiagramscope.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/rootparser.h"
#include "requests.h"
#include "rules/lmdbdatasheetutils.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutilsinternal.h"

namespace {

using lmdbpfdxml::SetField;

// The reader accepts one element here, ListHiddenLabels, with a single integer attribute. Its id 1
// is the number SetAttribute tests for, so the two have to change together.
const SAXSchemaRecord kListHiddenLabelsSchema[] = {
    {SAXRecordTableStart, nullptr, 0},
    {SAXRecordElement, u"ListHiddenLabels", 0},
    {SAXRecordAttributeInteger, u"DocumentId", 1},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

class ListHiddenLabelsSchema : public SAXSchemaParser {
public:
    const SAXSchemaRecord* GetSchemaTable() override { return kListHiddenLabelsSchema; }
};

// Collects the document id from the request element and does the whole job when that element ends,
// since the attributes have been delivered by then. The Main pointer is not owned and has to
// outlive the handler.
class ListHiddenLabelsHandler : public DefaultSAXSchemaElementHandler {
public:
    explicit ListHiddenLabelsHandler(Main* main) noexcept : m_pMain(main) {}
    HRESULT OnElementStart(ULONG) override
    {
        // Reset for each element, so one without a DocumentId runs with 0 and is answered with
        // S_OK and no group.
        m_documentId = 0;
        return S_OK;
    }
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override
    {
        if (attributeId == 1) m_documentId = value.integer;
        return S_OK;
    }
    HRESULT OnElementEnd(ULONG) override;

private:
    Main* m_pMain;
    LONG m_documentId = 0;
};

} // namespace

namespace ListHiddenLabels {

/// AttachedTo := the name of the object the label's first definition binds on a template node
/// (the last node that binds one wins); nothing for a definition without a template.
void LabelIsAttachedTo(LMComException& scope, Main& main, LMObject* label, ResponseRecord* record)
{
    ComPtr<LMObject> definition;
    main.GetLabelDefinition(definition, label, 0, false);
    ComPtr<LMQTemplate> templ;
    ThrowIfFailed(scope, main.GetLabelTemplate(definition, templ, true));
    // The record is left untouched here, so the entry goes out without a value for AttachedTo from
    // this label.
    if (!templ) return;
    // The lambda returns nothing, so its early return passes over one node and cannot stop the
    // walk. A later node that binds an object overwrites the name set by an earlier one.
    lmdbpfdutils::ForEachTemplateNode(scope, templ, [&](LMQTemplateNode* node) {
        ComPtr<LMObject> bound;
        if (!lmdbpfdutils::DefinitionNodeObject(scope, main, definition, node, bound) || !bound) return;
        SetField(scope, record, u"AttachedTo", CComVariant(GetObjectName(bound, true).m_str));
    });
}

/// One AppearsOnDoc per other diagram of the diagram's frame that does not hide the label.
void AppearsOnDocuments(LMComException& scope, Main& main, LMObject* diagram, LMObject* label, ResponseRecord* record)
{
    // The template name depends on the label alone, so it is worked out once, ahead of the loop
    // over the documents.
    CComBSTR display, templateName;
    GetNamedAttributeXMLText(label, u"Display", main.m_currentCase, display);
    main.ConvertSymbolPathToTemplateId(templateName, display);
    ComPtr<LMObject> frame;
    ThrowIfFailed(scope, diagram->GetFrame(&frame));
    // Without a frame there are no sibling diagrams to name, so a hidden label of such a diagram
    // adds nothing to the response.
    if (!frame) return;
    ComPtr<LMAttribute> shared;
    const LONG count = lmlabels::ValuesOf(frame, u"SharedDocuments", shared);
    const LONG diagramId = GetObjectId(diagram);
    // Attribute values are numbered from 1, and the count itself is a valid index.
    for (LONG j = 1; j <= count; ++j) {
        if (!IsAttributeValueSetAt(shared, j)) continue;
        ComPtr<LMObject> other = GetAttributeObjectAtPtr(shared, j);
        // Passes over the requested diagram itself and the diagrams that hide the label too. If
        // the frame shares documents 10, 11 and 12, the request is for 10, and the label is hidden
        // on 10 and 12, then only 11 is written.
        if (!other || GetObjectId(other) == diagramId || main.LabelIsHidden(label, GetObjectId(other))) continue;
        CComBSTR name;
        main.DiagramName(name, other);
        // The one record serves each document in turn, so these fields are set again every round.
        // A missing template name is sent as an empty text.
        SetField(scope, record, u"TemplateName", CComVariant(templateName.m_str ? templateName.m_str : u""));
        SetField(scope, record, u"Name", CComVariant(name.m_str));
        SetField(scope, record, u"LabelSymbolId", CComVariant(GetObjectId(label)));
        LabelIsAttachedTo(scope, main, label, record);
        ThrowIfFailed(scope, main.m_pWriter->AddElement(CComBSTR(u"AppearsOnDoc"), record, nullptr));
    }
}

} // namespace ListHiddenLabels

HRESULT ListHiddenLabelsHandler::OnElementEnd(ULONG)
{
    LMTraceScope scope(u"LMDBPFDSvcs::ListHiddenLabelsHandler");
    try {
        Main& main = *m_pMain;
        ComPtr<LMObject> diagram = lmlabels::ObjectById(scope, main, m_documentId);
        // The view privilege is demanded before the early returns below and before the diagram's
        // schematic is read. The diagram may still be null at this point.
        main.Authorise(LMDBPFDSvcs::PrivilegeNeed::View, {diagram.Get()});
        if (m_documentId < 1) return S_OK;
        // Lives until the try block is left, so it spans all the reading and writing below,
        // including the early returns.
        CurrentDiagramScope current(main, diagram);
        if (!diagram) return S_OK;
        ComPtr<LMObject> schematic;
        main.DiagramSchematic(schematic, diagram, SchematicCurrent);
        if (!schematic) return S_OK;
        ComPtr<LMAttribute> elements;
        const LONG count = lmlabels::ValuesOf(schematic, u"DrawnElements", elements);
        ResponseWriter* writer = lmmanagement::RequestWriter(scope, main);
        ComPtr<ResponseRecord> record;
        ThrowIfFailed(scope, writer->NewRecord(&record));
        if (!record) return S_OK;
        // DocumentId belongs to the opening of the group only. The Clear at the top of the loop
        // removes it before the first AppearsOnDoc is filled.
        SetField(scope, record, u"DocumentId", CComVariant(m_documentId));
        ThrowIfFailed(scope, writer->OpenGroup(CComBSTR(u"ListHiddenLabels"), record));
        for (LONG i = 1; i <= count; ++i) {
            // Clearing first keeps the fields of one label, such as AttachedTo, from showing up in
            // the entries of the next.
            ThrowIfFailed(scope, record->Clear());
            if (!IsAttributeValueSetAt(elements, i)) continue;
            ComPtr<LMObject> element = GetAttributeObjectAtPtr(elements, i);
            // A value without object ends the list; the group is still closed.
            if (!element) break;
            // The class is tested first, so the hidden state is asked for label symbols only and
            // not for the other drawn elements.
            if (main.FrameClass(element, u"LabelSymbol") && main.LabelIsHidden(element, m_documentId))
                ListHiddenLabels::AppearsOnDocuments(scope, main, diagram, element, record);
        }
        ThrowIfFailed(scope, writer->CloseGroup(CComBSTR(u"")));
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDSvcs::ListHiddenLabels(Main& main, BSTR requestText)
{
    // The root parser pairs the schema above with its handler, so the request text drives
    // OnElementStart, SetAttribute and OnElementEnd in that order.
    return lmlabels::ServeLabelRequest<RootParser<ListHiddenLabelsSchema, ListHiddenLabelsHandler>>(
        main, requestText, u"LMDBPFDSvcs::ListHiddenLabels");
}
