// "RadAzuDiagram::HideLabels": takes labels off one diagram of a shared frame. The label's
// definition for the diagram goes and the diagram's id is appended to its HiddenOn, so the
// diagram writer leaves it out and ListHiddenLabels can offer it again; the other diagrams keep
// showing it. A label left without any definition is shown nowhere and is deleted.
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "labels/labelrequests.h"
#include "main.h"
#include "privileges/requestprivileges.h"
#include "reading/currentdiagramscope.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"

namespace {

constexpr OLECHAR kHideLabels[] = u"HideLabels";

/// Hides one label on the document and tells the clients viewing the document.
HRESULT HideLabel(Main& main, LONG documentId, LONG labelId)
{
    LMTraceScope scope(u"LMDBPFDSvcs::HideLabelsHandler");
    try {
        if (documentId < 1 || labelId < 1) return S_OK;
        // Before the label is looked up: a client that may not change the diagram learns nothing
        // of the ids it names.
        main.Authorise(LMDBPFDSvcs::PrivilegeNeed::Author, {LMDBPFDSvcs::ObjectWithId(main, documentId).Get()});
        ComPtr<LMObject> label = lmlabels::LabelSymbolById(scope, main, labelId);
        if (!label) return S_OK;
        ComPtr<LMObject> definition;
        main.GetLabelDefinition(definition, label, documentId, false);

        ComPtr<LMAttribute> hiddenOn;
        const LONG hidden = lmlabels::ValuesOf(label, u"HiddenOn", hiddenOn);
        SetAttributeIntegerAt(hiddenOn, hidden + 1, documentId);
        definition->Delete();

        ComPtr<LMAttribute> labels;
        if (lmlabels::ValuesOf(label, u"Labels", labels) == 0) {
            // Shown nowhere any more: the label goes, and the database's delete event tells.
            label->Delete();
            return S_OK;
        }
        ComPtr<LMObject> document = lmdbpfdxml::GetObjectById(scope, main, documentId);
        CurrentDiagramScope current(main, document);
        if (!document || !main.DiagramUsers(document)) return S_OK;
        lmlabels::TellViewers<PFDDeleteEvent>(scope, main, document, label);
    }
    LM_CATCH_FRAME(scope)
}

using HideLabelsSchema = lmlabels::LabelListSchema<kHideLabels>;
using HideLabelsParser = RootParser<HideLabelsSchema, lmlabels::LabelListHandler<&HideLabel>>;

} // namespace

HRESULT LMDBPFDSvcs::HideLabels(Main& main, BSTR requestText)
{
    return lmlabels::ServeLabelRequest<HideLabelsParser>(main, requestText, u"LMDBPFDSvcs::HideLabels");
}
