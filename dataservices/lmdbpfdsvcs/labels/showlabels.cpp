// "RadAzuDiagram::ShowLabels": puts labels that HideLabels took off a diagram back on it. Each
// gets a new definition for the diagram, made from its first one in the diagram's default case,
// the diagram's entry in its HiddenOn is cleared, and the clients viewing the diagram receive
// the label. A label the diagram does not hide is left as it is: a second definition for the
// diagram would keep it drawn there after a later hide.
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "events/pfdconstructevent.h"
#include "labels/labelrequests.h"
#include "main.h"
#include "privileges/requestprivileges.h"
#include "reading/currentdiagramscope.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutilsinternal.h"

namespace {

constexpr OLECHAR kShowLabels[] = u"ShowLabels";

/// Shows one label hidden on the document again and tells the clients viewing the document.
HRESULT ShowLabel(Main& main, LONG documentId, LONG labelId)
{
    LMTraceScope scope(u"LMDBPFDSvcs::ShowLabelsHandler");
    try {
        if (documentId < 1 || labelId < 1) return S_OK;
        ComPtr<LMObject> document = lmdbpfdxml::GetObjectById(scope, main, documentId);
        CurrentDiagramScope current(main, document);
        if (!document) return S_OK;
        // Before the label is looked up, since whether the diagram hides it is what the diagram
        // holds: a client that may not view it learns nothing of it, whatever ids it names. One
        // that may is asked to author it once the label is to be shown.
        main.Authorise(LMDBPFDSvcs::PrivilegeNeed::View, {document.Get()});
        ComPtr<LMObject> label = lmlabels::LabelSymbolById(scope, main, labelId);
        if (!label) return S_OK;
        ComPtr<LMAttribute> hiddenOn;
        GetAttributeObject(label, u"HiddenOn", hiddenOn);
        const LONG hidden = lmdbpfdutils::IntegerIndex(hiddenOn, documentId);
        if (hidden < 1) return S_OK; // shown already: nothing changes
        // Shown on the diagram named, asked once a hidden label is found.
        main.Authorise(LMDBPFDSvcs::PrivilegeNeed::Author, {document.Get()});
        main.m_currentCase = GetIntegerAttribute(document, u"DefaultCase", LM_CASE_BASE);
        ThrowIfFailed(scope, main.CreateLabelForThisDiagram(label, document));
        UnsetAttributeValue(hiddenOn, hidden);

        if (!main.DiagramUsers(document)) return S_OK;
        lmlabels::TellViewers<PFDConstructEvent>(scope, main, document, label);
    }
    LM_CATCH_FRAME(scope)
}

using ShowLabelsSchema = lmlabels::LabelListSchema<kShowLabels>;
using ShowLabelsParser = RootParser<ShowLabelsSchema, lmlabels::LabelListHandler<&ShowLabel>>;

} // namespace

HRESULT LMDBPFDSvcs::ShowLabels(Main& main, BSTR requestText)
{
    return lmlabels::ServeLabelRequest<ShowLabelsParser>(main, requestText, u"LMDBPFDSvcs::ShowLabels");
}
