// The handlers of delete events: a diagram, a drawn element or an object with client ids is about
// to go. Each tidies what would be left hanging (labels, sheet-connector links, the sheet
// connectors a drawing connector draws, connection positions); a drawn element is also deleted
// from the page of every client that shows it.
#include <vector>

#include "editing/modifydiagram.h"
#include "events/handlersinternal.h"
#include "rules/lmdbpfdutils.h"
#include "topology/relationremoval.h"
#include "win/wintext.h"

using lmevents::RunHandler;

namespace {

/// The object at the 1-based index when a value is set there; null otherwise. A value that is
/// not an object raises "Cannot coerce attribute value into an object".
ComPtr<LMObject> ObjectAt(LMAttribute* attribute, LONG index)
{
    return IsAttributeValueSetAt(attribute, index) ? GetAttributeObjectAtPtr(attribute, index) : nullptr;
}

/// How many values of the attribute are set: a value deleted earlier in the operation leaves a
/// hole that still counts in the attribute's count.
LONG SetValueCount(LMAttribute* attribute)
{
    LONG set = 0;
    for (LONG i = GetAttributeValueCount(attribute); i >= 1; --i)
        if (IsAttributeValueSetAt(attribute, i)) ++set;
    return set;
}

/// The ids the attribute lists, read once: deleting while walking closes gaps in owned lists.
std::vector<LONG> ListedIds(LMObject* object, const OLECHAR* name)
{
    PointerArray<LMObject> objects;
    GetObjectListAttribute(objects, object, name, true);
    std::vector<LONG> ids;
    for (LONG i = 0; i < objects.Count(); ++i)
        ids.push_back(GetObjectId(objects[i]));
    return ids;
}

/// The label symbols of a drawn element go with it; the plant item it draws loses the label
/// symbols of its Label data views with its last drawing.
void DeleteLabelsOfRepresentation(LMComException& scope, Main& main, LMObject* element)
{
    ThrowIfFailed(scope, main.DeleteAssociatedLabels(FindObjectAttribute(element, u"LabelSymbols", CComVariant()).Get()));
    ComPtr<LMObject> item = GetHeldObject(element, u"Represents");
    if (!item) return;
    // Not every class a drawing represents keeps drawings or data views: one without has none.
    ComPtr<LMAttribute> representations = FindObjectAttribute(item, u"Representations", CComVariant());
    if (!representations || SetValueCount(representations.Get()) != 1) return;
    if (ComPtr<LMAttribute> dataViews = FindObjectAttribute(item, u"DataViews", CComVariant()))
        ThrowIfFailed(scope, main.DeleteUnassociatedLabels(dataViews.Get(), GetAttributeValueCount(dataViews.Get())));
}

/// A label symbol of a diagram that goes: it is no longer hidden there (only where the frame
/// stays, shared with other documents), and its labels for that diagram go.
void ForgetDiagramOfLabelSymbol(LMComException& scope, LMObject* symbol, LONG diagramId, bool frameStays)
{
    if (frameStays) {
        ComPtr<LMAttribute> hiddenOn;
        GetAttributeObject(symbol, u"HiddenOn", hiddenOn);
        const LONG count = GetAttributeValueCount(hiddenOn.Get());
        for (LONG i = 1; i <= count; ++i) {
            if (!IsAttributeValueSetAt(hiddenOn.Get(), i) || GetAttributeIntegerAt(hiddenOn.Get(), i) != diagramId) continue;
            UnsetAttributeValue(hiddenOn.Get(), i);
            RemoveAttributeValueAt(hiddenOn.Get(), i);
            break;
        }
    }
    ComPtr<LMAttribute> labels;
    GetAttributeObject(symbol, u"Labels", labels);
    for (LONG i = GetAttributeValueCount(labels.Get()); i >= 1; --i) {
        ComPtr<LMObject> label = ObjectAt(labels.Get(), i);
        if (label && GetIntegerAttribute(label.Get(), u"DiagramId", -1) == diagramId) ThrowIfFailed(scope, label->Delete());
    }
}

/// The sheet connector a drawing connector draws goes with the frame that was its diagram's own,
/// unlinked first when the drawing connector is linked.
void DeleteSheetConnectorOf(LMComException& scope, Main& main, LMObject* document, LMObject* drawingConnector)
{
    ComPtr<LMObject> sheetConnector = GetHeldObject(drawingConnector, u"Represents");
    if (!sheetConnector) return;
    if (main.IsDrawingConnectorLinked(drawingConnector))
        ThrowIfFailed(scope, main.DoUnlink(document, sheetConnector.Get(), drawingConnector));
    ThrowIfFailed(scope, sheetConnector->Delete());
}

/// Restores Main's frame under deletion when the deletion of one ends.
class DeletingFrame {
public:
    DeletingFrame(Main& main, LONG frame) : main_(main), previous_(main.m_deletingFrame) { main.m_deletingFrame = frame; }
    ~DeletingFrame() { main_.m_deletingFrame = previous_; }
    DeletingFrame(const DeletingFrame&) = delete;
    DeletingFrame& operator=(const DeletingFrame&) = delete;

private:
    Main& main_;
    LONG previous_;
};

} // namespace

HRESULT Main::DeleteAssociatedLabels(LMAttribute* labelSymbols)
{
    LMTraceScope scope(u"Main::DeleteAssociatedLabels");
    try {
        if (!labelSymbols) lmevents::Raise(scope, LM_LOCATION, E_POINTER);
        for (LONG i = GetAttributeValueCount(labelSymbols); i >= 1; --i)
            if (ComPtr<LMObject> symbol = ObjectAt(labelSymbols, i)) {
                symbol->Delete(); // a label symbol that refuses is passed over
                SetErrorInfo(0, nullptr);
            }
        return S_OK;
    }
    LM_CATCH_FRAME(scope)
}

HRESULT Main::DeleteUnassociatedLabels(LMAttribute* dataViews, LONG count)
{
    LMTraceScope scope(u"Main::DeleteUnassociatedLabels");
    try {
        if (!dataViews) lmevents::Raise(scope, LM_LOCATION, E_POINTER);
        for (LONG i = count; i >= 1; --i) {
            ComPtr<LMObject> view = ObjectAt(dataViews, i);
            if (!view || !FrameClass(view, u"Label")) continue;
            // The data views a plant item owns are its own: only a label symbol's labels take it along.
            ComPtr<LMObject> owner = GetObjectFrame(view.Get());
            if (owner && ClassMember(owner, u"LabelSymbol")) ThrowIfFailed(scope, owner->Delete());
        }
        return S_OK;
    }
    LM_CATCH_FRAME(scope)
}

HRESULT Main::OnDeleteDiagrams(LMObject* diagram)
{
    return RunHandler(*this, u"Main::OnDeleteDiagrams", [&](LMComException& scope) {
        if (!diagram) return;
        ComPtr<LMObject> schematic;
        DiagramSchematic(schematic, diagram, SchematicCurrent);
        if (!schematic) return;
        ComPtr<LMAttribute> documents;
        GetAttributeObject(schematic.Get(), u"Documents", documents);
        const LONG documentCount = GetAttributeValueCount(documents.Get());
        const LONG diagramId = GetObjectId(diagram);
        ComPtr<LMQObjectStore> store = lmevents::StoreOf(scope, this);
        for (LONG id : ListedIds(schematic.Get(), u"DrawnElements")) {
            ComPtr<LMObject> element = lmevents::LiveObject(scope, store.Get(), id);
            if (!element) continue; // taken by the tidying of an element before it
            const FrameClassName cls = GetFrameClass(element.Get());
            if (cls.Is(u"LabelSymbol"))
                ForgetDiagramOfLabelSymbol(scope, element.Get(), diagramId, documentCount > 1);
            else if (cls.Is(u"DrawingConnector") && documentCount == 1)
                DeleteSheetConnectorOf(scope, *this, diagram, element.Get());
        }
        if (documentCount != 1) return;
        DeletingFrame deleting(*this, GetObjectId(schematic.Get()));
        ThrowIfFailed(scope, schematic->Delete());
    });
}

HRESULT LMDBPFDSvcs::OnDeleteGraphicObject(Main& main, LMObject* element)
{
    return RunHandler(main, u"LMDBPFDSvcs::OnDeleteGraphicObject", [&](LMComException& scope) {
        if (!element) lmevents::Raise(scope, LM_LOCATION, E_POINTER);
        ObjectPtrSet<LMObject> documents;
        SortedIdSet statuses;
        ThrowIfFailed(scope, RetrieveGraphicsDocument(main, element, documents, statuses));
        // The repair around the element belongs to a deletion on a current frame that stays. A
        // copy on a submitted, checked or issued frame points at the live items, connections
        // and sheet connectors, which stay whole; so do those of a frame a diagram's deletion
        // takes, which other diagrams may still show, and whose viewers hear nothing of it.
        const bool goesWithDiagram = lmevents::OnDeletingFrame(main, element);
        const bool repair = statuses.Contains(SchematicCurrent) && !goesWithDiagram;
        if (repair) ThrowIfFailed(scope, ModifyDiagram::DestroyAnnotation(main, element));
        if (main.ClassMember(element, u"Representation")) DeleteLabelsOfRepresentation(scope, main, element);
        if (goesWithDiagram) return;
        if (main.ClassMember(element, u"DrawingConnector")) {
            if (!GetHeldObject(element, u"Represents")) return; // it drew nothing: the page shows nothing of it
            if (repair && documents.Count() == 1) DeleteSheetConnectorOf(scope, main, documents[0], element);
        }
        lmevents::SendToViewers<PFDDeleteEvent>(scope, main, element, false);
    });
}

HRESULT LMDBPFDSvcs::OnDeleteItemsWithClientIds(Main& main, LMObject* object)
{
    return RunHandler(main, u"LMDBPFDSvcs::OnDeleteItemsWithClientIds", [&](LMComException& scope) {
        if (!object) return;
        const CComBSTR displayName = GetClassDisplayName(GetObjectClass(object).Get());
        if (!displayName.IsNull() && _wcsicmp(displayName, u"Hold") == 0) {
            main.m_messages.ReportObjectMessage(object, CComVariant(u"This hold was deleted"));
            SetErrorInfo(0, nullptr);
        }
        if (ComPtr<LMAttribute> representations = FindObjectAttribute(object, u"Representations", CComVariant())) {
            for (LONG i = GetAttributeValueCount(representations.Get()); i >= 1; --i) {
                ComPtr<LMObject> drawing = ObjectAt(representations.Get(), i);
                if (!drawing) continue;
                ThrowIfFailed(scope, main.DeleteAssociatedLabels(
                                         FindObjectAttribute(drawing.Get(), u"LabelSymbols", CComVariant()).Get()));
                ThrowIfFailed(scope, drawing->Delete());
            }
        }
        if (ComPtr<LMAttribute> dataViews = FindObjectAttribute(object, u"DataViews", CComVariant()))
            ThrowIfFailed(scope, main.DeleteUnassociatedLabels(dataViews.Get(), GetAttributeValueCount(dataViews.Get())));
        ComPtr<LMAttribute> links = FindObjectAttribute(object, u"ConnectionLinks", CComVariant());
        if (!links) return;
        const LONG count = GetAttributeValueCount(links.Get());
        for (LONG i = 1; i <= count; ++i) {
            // A link that goes with the object, or before it, leaves a hole: nothing to clear there.
            ComPtr<LMObject> link = GetAttributeObjectAtPtr(links.Get(), i);
            if (!link) continue;
            ComPtr<LMAttribute> position;
            GetAttributeObject(link.Get(), u"ConnectionPosition", position);
            UnsetAttributeValue(position.Get(), 0);
        }
    });
}
