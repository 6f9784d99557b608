// "RadAzuStockpile::ListObjects" (read with the DOM): the gatherers of the objects of a view, the
// predicates they share, and the working list they collect in.
#include "stockpile/listobjects.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "lmcomexception.h"
#include "main.h"
#include "management/managementinternal.h"
#include "numbertext.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"
#include "stockpile/stockpileinternal.h"
#include "stockpile/stockpiletexts.h"
#include "win/wintext.h"

namespace {

/// Below zero when the key goes before the entry: by name ignoring case, then higher id first.
/// Ids are compared, not subtracted, so that ids far apart cannot overflow into the wrong order.
int CompareEntries(const NameIdEntry& key, const NameIdEntry& entry)
{
    // With equal names the ids decide: key "P-1" with id 5 against entry "p-1" with id 9 gives 1,
    // so the key goes after the entry.
    if (int byName = _wcsicmp(key.name, entry.name)) return byName; // a null name reads as ""
    return key.id > entry.id ? -1 : key.id < entry.id ? 1 : 0;
}

// Opens a scope of its own because the list's methods are not handed one. It does not return, so
// callers need no code after it.
[[noreturn]] void RaiseOutOfMemory()
{
    LMComException scope(u"SortedNameIdList::Insert");
    scope.Throw(LM_LOCATION, E_OUTOFMEMORY, u"Out of memory while listing stockpile objects");
}

} // namespace

bool SortedNameIdList::Insert(const NameIdEntry& entry)
{
    LONG position = 0;
    // When no equal entry is found, position is the place that keeps the list in order. This
    // search relies on the list being sorted, so call Sort after Append and before Insert.
    if (SortedSearch(Count(), [&](LONG i) { return CompareEntries(entry, *items_.SlotAt(i)); }, &position))
        return false;
    // The name is copied before a slot is opened, so a failed copy leaves the list as it was.
    CComBSTR name(entry.name);
    // A null name stays null when copied; a copy that is null where the source is not means that
    // the allocation failed.
    if (name.IsNull() != entry.name.IsNull()) RaiseOutOfMemory();
    if (FAILED(InsertAt(position))) RaiseOutOfMemory();
    NameIdEntry* slot = items_.SlotAt(position);
    slot->id = entry.id;
    // Hands the finished copy over without a second allocation, so nothing can fail once the slot
    // is open.
    slot->name.Attach(name.Detach());
    return true;
}

void SortedNameIdList::Append(NameIdEntry entry)
{
    // InsertAt raises the count, which is why the new slot is found at Count() - 1 afterwards.
    if (FAILED(InsertAt(Count()))) RaiseOutOfMemory();
    *items_.SlotAt(Count() - 1) = std::move(entry);
}

void SortedNameIdList::Sort()
{
    // Fewer than two entries are in order already, and an empty list has no slot 0 to point to.
    if (Count() < 2) return;
    NameIdEntry* first = items_.SlotAt(0);
    NameIdEntry* last = first + Count();
    // Stable, so that of equal entries the one added first stays, as Insert keeps it.
    std::stable_sort(first, last,
                     [](const NameIdEntry& a, const NameIdEntry& b) { return CompareEntries(a, b) < 0; });
    // std::unique compares neighbours only, so it needs the sort before it. Entries (B,2), (a,5),
    // (A,5), (a,7) sort to (a,7), (a,5), (A,5), (B,2), and (A,5) is then dropped.
    NameIdEntry* kept =
        std::unique(first, last, [](const NameIdEntry& a, const NameIdEntry& b) { return CompareEntries(a, b) == 0; });
    // The slots past kept hold leftovers of the moves. They are removed from the end, so no kept
    // entry has to shift.
    for (LONG keptCount = static_cast<LONG>(kept - first); Count() > keptCount;)
        items_.RemoveAt(Count() - 1);
}

void SortedNameIdList::MoveIdsTo(SortedIdSet& ids)
{
    std::vector<LONG> sorted;
    sorted.reserve(static_cast<size_t>(Count()));
    for (LONG i = 0; i < Count(); ++i)
        sorted.push_back(items_.SlotAt(i)->id);
    // The entries stand in name order, while InsertAscending needs the ids in ascending order:
    // entries (a,7), (a,5), (B,2) give 2, 5, 7.
    std::sort(sorted.begin(), sorted.end());
    // A failure raises before RemoveAll, so the list then still holds its entries.
    if (!ids.InsertAscending(sorted.data(), static_cast<ULONG>(sorted.size()))) RaiseOutOfMemory();
    RemoveAll();
}

namespace {

/// The objects a gatherer selects, each with its name, handed to the output set at the end.
class WorkingList {
public:
    void Select(LMObject* object)
    {
        // The same object may be selected repeatedly, for instance when several elements of a
        // frame represent it; the repeats stay in the list until MoveTo sorts it.
        NameIdEntry entry;
        entry.id = GetObjectId(object);
        entry.name = GetObjectName(object);
        list_.Append(std::move(entry));
    }
    /// Sorts the list once and adds its ids to ids; the set keeps what it held.
    void MoveTo(SortedIdSet& ids)
    {
        // Sorting here serves to drop the repeats; the name order itself is lost in MoveIdsTo,
        // which orders by id.
        list_.Sort();
        list_.MoveIdsTo(ids);
    }

private:
    SortedNameIdList list_;
};

/// The attribute's set values that hold an object, index 1 to its count, in order; an object
/// whose class has no such attribute has none.
std::vector<ComPtr<LMObject>> HeldObjects(LMObject* object, const OLECHAR* name)
{
    std::vector<ComPtr<LMObject>> held;
    ComPtr<LMAttribute> attribute = FindObjectAttribute(object, name, CComVariant());
    const LONG count = attribute ? GetAttributeValueCount(attribute) : 0;
    for (LONG i = 1; i <= count; ++i) {
        // Unset values and values without an object are left out, so a position in the result need
        // not match the index in the attribute.
        if (!IsAttributeValueSetAt(attribute, i)) continue;
        if (ComPtr<LMObject> value = GetAttributeObjectAtPtr(attribute, i)) held.push_back(std::move(value));
    }
    return held;
}

/// The id of the request's FilterName, a whole number; below 1 fails the request with E_FAIL and
/// the system's text.
LONG PositiveId(LMComException& scope, const VARIANT& text)
{
    const LONG id = WholeNumberAttribute(scope, u"FilterName", text.vt == VT_BSTR ? text.bstrVal : nullptr);
    if (id < 1) lmdbpfdxml::Raise(scope, LM_LOCATION, E_FAIL);
    return id;
}

bool IsOnSchematic(Main& main, LMObject* representation, LONG schematicId)
{
    // Owners are compared by id and not by pointer, so the test does not depend on both sides
    // holding the same pointer.
    return GetObjectId(lmdbpfdxml::SchematicOwner(main, representation).Get()) == schematicId;
}

bool IsAnyOnSchematic(Main& main, LMObject* object, LONG schematicId)
{
    // One representation on the schematic is enough; an object without representations gives
    // false.
    for (const ComPtr<LMObject>& representation : HeldObjects(object, u"Representations"))
        if (IsOnSchematic(main, representation.Get(), schematicId)) return true;
    return false;
}

/// Reads a required attribute of the request's root as text; false when it is absent.
bool ReadRequestAttribute(LMComException& scope, IXMLDOMElement* root, const OLECHAR* name, CComVariant& value)
{
    CComBSTR attribute(name);
    if (attribute.IsNull()) lmdbpfdxml::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
    // MSXML reports an absent attribute with a success code and a null variant, so ThrowIfFailed
    // lets it pass and the type test below tells it apart. An attribute that is present but empty
    // still counts as read.
    ThrowIfFailed(scope, root->getAttribute(attribute, &value));
    return value.vt == VT_BSTR;
}

/// The class text of a diagram: its DrawingTemplate when it names one, else its class's name.
CComBSTR DiagramClassText(LMObject* diagram)
{
    CComBSTR text;
    if (ComPtr<LMClass> cls = GetObjectClass(diagram)) text = GetClassName(cls.Get());
    if (ObjectHasAttribute(diagram, u"DrawingTemplate")) {
        CComBSTR drawingTemplate;
        GetNamedAttributeXMLText(diagram, u"DrawingTemplate", LM_CASE_BASE, drawingTemplate);
        // An empty DrawingTemplate must not replace the class name set above.
        if (drawingTemplate.Length() > 0) text = std::move(drawingTemplate);
    }
    return text;
}

/// The id of the current frame of the diagram the client has open, when the request names one;
/// 0 when it names none or the diagram has no current frame.
LONG ActiveSchematicId(LMComException& scope, Main& main, IXMLDOMElement* root)
{
    CComVariant activeDocument;
    if (!ReadRequestAttribute(scope, root, u"ActiveDocument", activeDocument)) return 0;
    const LONG id = WholeNumberAttribute(scope, u"ActiveDocument", activeDocument.bstrVal);
    ComPtr<LMObject> diagram = lmdbpfdxml::GetObjectById(scope, main, id);
    // The result goes to GetPlotAreaViewObjects as its schematicId, where a value below 1 switches
    // off the test for plans already drawn.
    return GetObjectId(GetHeldObject(diagram.Get(), u"CurrentSchematic", CComVariant(LM_CASE_BASE)).Get());
}

} // namespace

bool IsUndrawnObject(Main& main, LMObject* object)
{
    ComPtr<LMAttribute> representations = FindObjectAttribute(object, u"Representations", CComVariant());
    // An object whose class has no Representations, or that holds none, skips the loop and counts
    // as undrawn.
    const LONG count = representations ? GetAttributeValueCount(representations) : 0;
    for (LONG i = 1; i <= count; ++i) {
        if (!IsAttributeValueSetAt(representations, i)) continue;
        ComPtr<LMObject> representation = GetAttributeObjectAtPtr(representations, i);
        // Starts as empty text, so a representation without a Display attribute is judged by that.
        // Where there is one, it is read in main.m_currentCase, so the answer depends on the case
        // in force at the call.
        CComBSTR display(u"");
        if (representation && ObjectHasAttribute(representation.Get(), u"Display"))
            GetNamedAttributeXMLText(representation.Get(), u"Display", main.m_currentCase, display);
        // The first representation that is not the placeholder settles the answer; an object with
        // only placeholders runs through to true.
        if (!lmdbpfdxml::IsDummyNode(display)) return false; // drawn (a value without an object counts)
    }
    return true;
}

bool GetConnectionPipe(Main& main, LMObject* object, SortedIdSet& pipes)
{
    if (!main.ClassMember(object, u"Connection")) return true;
    if (!main.ClassMember(object, u"PPIDConnection")) return false;
    ComPtr<LMObject> segment = GetHeldObject(object, u"PipeSegments", CComVariant(LM_CASE_BASE));
    ComPtr<LMObject> pipe = segment ? GetHeldObject(segment.Get(), u"PipeReference", CComVariant(LM_CASE_BASE)) : nullptr;
    if (!pipe) return true;
    // Pipes are noted in a set, so many drawn connections of one pipe leave a single id.
    // GetDiagramViewObjects selects the pipes themselves after its walk over the frame.
    pipes.Insert(GetObjectId(pipe.Get()));
    return false;
}

bool IsPipeShownByTerminators(Main& main, LMObject* pipe, LONG schematicId)
{
    // A segment not set, or without a connection, draws nothing: a half-built pipe is no failure.
    for (const ComPtr<LMObject>& segment : HeldObjects(pipe, u"Segments")) {
        ComPtr<LMAttribute> connections = FindObjectAttribute(segment.Get(), u"Connections", CComVariant());
        ComPtr<LMObject> connection =
            connections && GetAttributeValueCount(connections) > 0 ? GetAttributeObjectAtPtr(connections, 1) : nullptr;
        if (!connection) continue;
        ComPtr<LMAttribute> representations = FindObjectAttribute(connection.Get(), u"Representations", CComVariant());
        // A representation on whatever frame rules the pipe out here; schematicId matters only for
        // the terminators below.
        if (representations && GetAttributeValueCount(representations) > 0) return false;
    }
    for (const ComPtr<LMObject>& terminator : HeldObjects(pipe, u"Terminators"))
        if (!IsAnyOnSchematic(main, terminator.Get(), schematicId)) return false;
    return true;
}

HRESULT LMDBPFDSvcs::GetViewElement(const OLECHAR* path, const OLECHAR* viewName, const OLECHAR* drawingItemView,
                                    IXMLDOMNode** view)
{
    LMTraceScope scope(u"LMDBPFDSvcs::GetViewElement");
    try {
        CheckPointerArgument(view, u"LMDBPFDSvcs::GetViewElement", LM_LOCATION);
        ComPtr<IXMLDOMDocument2> tabs = lmdbpfdxml::NewDocument(scope);
        CComBSTR builtIn(kStockpileViewTabsText);
        if (builtIn.IsNull()) lmdbpfdxml::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
        VARIANT_BOOL loaded = VARIANT_FALSE;
        if (path && *path) {
            CComBSTR file(path);
            if (file.IsNull()) lmdbpfdxml::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
            // A missing or malformed file makes load return S_FALSE, which ThrowIfFailed lets
            // pass; loaded then stays false and the built-in text takes over.
            ThrowIfFailed(scope, tabs->load(CComVariant(file), &loaded));
        }
        if (loaded == VARIANT_FALSE) ThrowIfFailed(scope, tabs->loadXML(builtIn, &loaded)); // no file, or unreadable
        if (loaded == VARIANT_FALSE) {
            // Clears the thread's error object, so that the caller does not pair this E_FAIL with
            // a description left by an earlier call.
            SetErrorInfo(0, nullptr);
            return E_FAIL;
        }
        ComPtr<IXMLDOMElement> root;
        ThrowIfFailed(scope, tabs->get_documentElement(&root));
        // The search goes two levels down, first to the DrawingItemView and then to the View
        // inside it. If either is missing, *view is left untouched, so callers should pass it in
        // as null.
        ComPtr<IXMLDOMElement> items = root ? lmstockpile::FindNamedChild(scope, root.Get(), drawingItemView) : nullptr;
        ComPtr<IXMLDOMElement> found = items ? lmstockpile::FindNamedChild(scope, items.Get(), viewName) : nullptr;
        if (found) ThrowIfFailed(scope, found.As(view));
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDSvcs::GetClassViewObjects(Main& main, BSTR viewName, const OLECHAR* drawingItemView,
                                         VARIANT_BOOL undrawnOnly, SortedIdSet& ids)
{
    LMTraceScope scope(u"LMDBPFDSvcs::GetClassViewObjects");
    try {
        ComPtr<LMQSettings> settings = lmstockpile::HostSettings(scope, main);
        // Without settings the view is empty, which is a success and not a failure.
        if (!settings) return S_OK;
        CComBSTR path = lmstockpile::ViewTabsPath(settings.Get());
        ComPtr<IXMLDOMNode> view;
        ThrowIfFailed(scope, GetViewElement(path, viewName ? viewName : u"", drawingItemView, &view));
        if (!view) return S_OK;

        // The ids of all the view's classes are gathered in one set first, so an object found
        // under two of them is loaded and tested once.
        SortedIdSet classIds;
        lmstockpile::ForEachNamedChild(scope, view.Get(), [&](IXMLDOMElement*, BSTR className) {
            // Whatever LMComException the lookup raises is replaced by one that names the class;
            // this ends the whole listing, not just the one class.
            try {
                main.GetAllInstanceIds(className, &classIds);
            } catch (const LMComException&) {
                std::u16string message = u"Trying to retrieve data for unknown class ";
                message += className;
                lmdbpfdxml::Raise(scope, LM_LOCATION, E_FAIL, message.c_str());
            }
            return true;
        });

        WorkingList selected;
        for (LONG id : classIds) {
            ComPtr<LMObject> object = lmdbpfdxml::GetObjectById(scope, main, id);
            if (!object) continue;
            const bool pipe = IsObjectClassMember(object.Get(), u"Pipe");
            // A pipe never appears in an undrawn view, and in other views only when Segments holds
            // a value.
            if (pipe && (undrawnOnly || !HoldsValue(object.Get(), u"Segments"))) continue;
            if (main.ClassMember(object.Get(), u"Node")) continue;
            // Comes last because it walks the object's representations, which the cheaper class
            // tests above can spare.
            if (undrawnOnly && !IsUndrawnObject(main, object.Get())) continue;
            selected.Select(object.Get());
        }
        // The caller's set is touched only here, so an exception during the loop adds nothing to
        // it.
        selected.MoveTo(ids);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDSvcs::GetDiagramViewObjects(Main& main, LONG diagramId, SortedIdSet& ids, bool withTextItems)
{
    LMTraceScope scope(u"LMDBPFDSvcs::GetDiagramViewObjects");
    try {
        ComPtr<LMObject> diagram = lmdbpfdxml::GetObjectById(scope, main, diagramId);
        const bool ppid = IsObjectClassMember(diagram.Get(), u"PPID");
        // Done before the walk below, which reads Display in main.m_currentCase.
        main.AdoptDiagramCase(diagram.Get());
        ComPtr<LMObject> schematic;
        if (diagram) main.DiagramSchematic(schematic, diagram.Get(), SchematicCurrent);
        if (!schematic) return S_OK; // no frame, or no diagram at all

        WorkingList selected;
        SortedIdSet pipesDrawn;
        for (const ComPtr<LMObject>& element : HeldObjects(schematic.Get(), u"DrawnElements")) {
            // A text is listed as itself and goes straight to ids, whereas symbols and connectors
            // stand for the object they represent.
            if (withTextItems && main.ClassMember(element.Get(), u"Text")) {
                ids.Insert(GetObjectId(element.Get()));
                continue;
            }
            const bool symbol = main.ClassMember(element.Get(), u"ObjectSymbol");
            if (!symbol && !main.ClassMember(element.Get(), u"Connector")) continue;
            // Only symbols are tested for the placeholder; a connector goes straight on to what it
            // represents.
            if (symbol) {
                CComBSTR display;
                GetNamedAttributeXMLText(element.Get(), u"Display", main.m_currentCase, display);
                if (lmdbpfdxml::IsDummyNode(display)) continue;
            }
            ComPtr<LMObject> represented = GetHeldObject(element.Get(), u"Represents", CComVariant(LM_CASE_BASE));
            if (!represented || IsObjectClassMember(represented.Get(), u"NozzleSymbol")) continue;
            // On a P&ID a false result keeps the connection out of the list; its pipe may have
            // been noted in pipesDrawn, which the second pass reads.
            if (ppid && !GetConnectionPipe(main, represented.Get(), pipesDrawn)) continue;
            selected.Select(represented.Get());
        }
        // Must follow the walk, since pipesDrawn is complete only then.
        if (ppid) {
            const LONG schematicId = GetObjectId(schematic.Get());
            SortedIdSet pipeIds;
            main.GetAllInstanceIds(u"Pipe", &pipeIds);
            for (LONG id : pipeIds) {
                ComPtr<LMObject> pipe = lmdbpfdxml::GetObjectById(scope, main, id);
                // With pipes 10, 11 and 12, pipesDrawn holding 10, and 11 shown by its
                // terminators, 10 and 11 are selected. The set is asked first, which spares the
                // walk over segments and terminators for pipes already noted.
                if (pipe && (pipesDrawn.Contains(id) || IsPipeShownByTerminators(main, pipe.Get(), schematicId)))
                    selected.Select(pipe.Get());
            }
        }
        selected.MoveTo(ids);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDSvcs::GetPlotAreaViewObjects(Main& main, LONG plotAreaId, SortedIdSet& ids, LONG schematicId)
{
    LMTraceScope scope(u"LMDBPFDSvcs::GetPlotAreaViewObjects");
    try {
        ComPtr<LMObject> area = lmdbpfdxml::GetObjectById(scope, main, plotAreaId);
        if (!area) return S_OK;
        WorkingList selected;
        for (const ComPtr<LMObject>& child : HeldObjects(area.Get(), u"EquipmentChildren")) {
            // The equipment is listed through its plan object, so a child without one adds
            // nothing.
            ComPtr<LMObject> plan = GetHeldObject(child.Get(), u"PlotPlanInformation", CComVariant(LM_CASE_BASE));
            if (!plan) continue;
            if (schematicId >= 1 && IsAnyOnSchematic(main, plan.Get(), schematicId)) continue; // drawn there already
            selected.Select(plan.Get());
        }
        // The area's own plan, negated so that it sorts ahead of every other id.
        if (ComPtr<LMObject> areaPlan = GetHeldObject(area.Get(), u"AreaPlanInformation", CComVariant(LM_CASE_BASE)))
            ids.Insert(-GetObjectId(areaPlan.Get()));
        // With an area plan of id 40 and equipment plans 12 and 7, ids ends as -40, 7, 12. The
        // area's plan is added whether or not it is drawn on the schematic.
        selected.MoveTo(ids);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDSvcs::ListObjects(Main& main, BSTR requestText)
{
    return lmmanagement::ServeRequest(main, u"LMDBPFDSvcs::ListObjects", [&](LMComException& scope) -> HRESULT {
        ComPtr<IXMLDOMElement> root = lmdbpfdxml::LoadRequestRoot(scope, requestText);
        CComVariant name, filterName, parent;
        // The three attributes are required: the first one absent ends the request before anything
        // is gathered or written.
        for (auto [attribute, value] : {std::pair{u"Name", &name}, {u"FilterName", &filterName}, {u"Parent", &parent}})
            if (!ReadRequestAttribute(scope, root.Get(), attribute, *value)) return S_FALSE; // lists nothing

        SortedIdSet ids;
        CComBSTR diagramClass;
        bool simulation = false;
        // A BSTR may be null for empty text, and _wcsicmp needs a real string.
        const OLECHAR* organisation = parent.bstrVal ? parent.bstrVal : u"";
        if (_wcsicmp(organisation, kByDiagram) == 0) {
            const LONG diagramId = PositiveId(scope, filterName);
            ComPtr<LMObject> diagram = lmdbpfdxml::GetObjectById(scope, main, diagramId);
            // The objects listed are the ones this very object draws.
            main.Authorise(LMDBPFDSvcs::PrivilegeNeed::View, {diagram.Get()});
            // Only this route fills diagramClass and simulation; for the others they go to the
            // answer empty and false.
            if (diagram) diagramClass = DiagramClassText(diagram.Get());
            simulation = IsObjectClassMember(diagram.Get(), u"Sim");
            ThrowIfFailed(scope, GetDiagramViewObjects(main, diagramId, ids, false));
        } else if (_wcsicmp(organisation, kByPlotArea) == 0) {
            // the plant's objects, not a diagram's
            const LONG plotAreaId = PositiveId(scope, filterName);
            lmdbpfdxml::GetObjectById(scope, main, plotAreaId); // must be there
            ThrowIfFailed(scope, GetPlotAreaViewObjects(main, plotAreaId, ids, ActiveSchematicId(scope, main, root.Get())));
        } else {
            // the plant's objects, not a diagram's
            for (const ClassOrganisation& classOrganisation : kClassOrganisations)
                if (_wcsicmp(organisation, classOrganisation.name) == 0) {
                    // Here FilterName is the name of a view and not an id, so it does not pass
                    // through PositiveId.
                    ThrowIfFailed(scope, GetClassViewObjects(main, filterName.bstrVal, classOrganisation.drawingItemView,
                                                             classOrganisation.undrawnOnly ? VARIANT_TRUE : VARIANT_FALSE,
                                                             ids));
                    break;
                }
        }
        // The list resets the client ids of what it lists: upkeep, whoever reads it.
        main.AdmitUpkeep();
        // Reached on every route that did not raise: an organisation that matches no name leaves
        // ids empty, and the answer is still written.
        LMDBPFDXML xml(&main, SchematicCurrent);
        ThrowIfFailed(scope, xml.MakeStockpileObjectViewsXML(ids, name, filterName, parent, diagramClass, simulation));
        return S_OK;
    });
}
