// Datasheet pages and the node-to-object map that label definitions, data views and datasheet
// pages share.
#include "rules/lmdbdatasheetutils.h"

#include <cstdint>
#include <limits>
#include <memory>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutilsinternal.h"
#include "win/wintext.h"

namespace {

/// The node's zero-based position; a null node raises E_POINTER.
LONG NodePosition(LMComException& scope, LMDatasheetNode* node)
{
    if (!node) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    LONG position = 0;
    ThrowIfFailed(scope, node->GetPosition(&position));
    return position;
}

/// The two attributes of a holder's map.
struct NodeMap {
    // The bound objects, counted from 1. A slot may be empty after an unbinding, and several nodes
    // may share one slot.
    ComPtr<LMAttribute> objects;
    // Holds, at the node's position plus 1, the index of its object in the list above. With the
    // value 2 at index 5, the node at position 4 is bound to the second object.
    ComPtr<LMAttribute> indices;
};

// Returns handles to the holder's own attributes, not a copy of their values: SetNodeObject writes
// the map through them.
NodeMap ReadNodeMap(LMComException& scope, LMObject* holder)
{
    if (!holder) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    NodeMap map;
    GetAttributeObject(holder, u"NodeObjects", map.objects);
    GetAttributeObject(holder, u"NodeIndices", map.indices);
    return map;
}

/// The 1-based value index of a zero-based index (a node position, a unit's field); 0 for one
/// that no value index can hold.
LONG ValueIndex(LONG index)
{
    // The upper bound is tested before 1 is added, so the sum cannot overflow: 0 gives 1, while -1
    // and the largest LONG both give 0.
    return index >= 0 && index < std::numeric_limits<LONG>::max() ? index + 1 : 0;
}

/// The NodeObjects index the node at position names; 0 when none.
LONG BoundIndex(const NodeMap& map, LONG position)
{
    // Out of range, unset and non-positive entries all collapse to 0, so callers have one test for
    // an unbound node. A positive result does not promise that the object slot is filled.
    const LONG slot = ValueIndex(position);
    if (slot == 0 || !IsAttributeValueSetAt(map.indices, slot)) return 0;
    LONG k = GetAttributeIntegerAt(map.indices, slot);
    return k > 0 ? k : 0;
}

/// Takes a one-dimensional array handed out by a call into a view that destroys it; null
/// gives an empty view. A refused array is destroyed here.
void OwnArray(LMComException& scope, SafeArray1D& view, SAFEARRAY* array)
{
    if (!array) return;
    HRESULT hr = view.Attach(array, true);
    if (FAILED(hr)) {
        // Must come before the raise: the view did not take the array, and nothing else would free
        // it once the exception leaves.
        SafeArrayDestroy(array);
        ThrowIfFailed(scope, hr);
    }
}

/// The datasheet nodes of a template node or page, as a view (empty when it has none).
template <class Holder>
void DatasheetNodesOf(LMComException& scope, Holder* holder, SafeArray1D& nodes)
{
    if (!holder) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    SAFEARRAY* array = nullptr;
    ThrowIfFailed(scope, holder->GetDatasheetNodes(&array));
    OwnArray(scope, nodes, array);
}

/// A text attribute read with the base qualifier; empty when the class lacks it.
CComBSTR BaseText(LMObject* object, const OLECHAR* name)
{
    CComBSTR text;
    if (ComPtr<LMAttribute> attribute = FindObjectAttribute(object, name, CComVariant(LM_CASE_BASE)))
        GetAttributeXMLText(attribute, text);
    return text;
}

// A null part adds nothing, so an absent name can be passed as it is. A failed append is raised,
// which spares the callers a test after each piece.
void Append(LMComException& scope, CComBSTR& text, const OLECHAR* part)
{
    if (part && FAILED(text.Append(part))) lmdbpfdutils::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
}

} // namespace

// ---- The node-to-object map

ComPtr<LMObject> GetNodeObjects(LMObject* holder, LMDatasheetNode* node)
{
    return GetNodeObjectAt(holder, 0, node);
}

// The offset moves along the object list, not along the nodes. If the node at position 4 holds
// index 2, an offset of 3 reads object 5, whichever node that object belongs to.
ComPtr<LMObject> GetNodeObjectAt(LMObject* holder, LONG offset, LMDatasheetNode* node)
{
    LMTraceScope scope(offset == 0 ? u"GetNodeObjects" : u"GetNodeObjectAt");
    LONG position = NodePosition(scope, node);
    NodeMap map = ReadNodeMap(scope, holder);
    const LONG k = BoundIndex(map, position);
    // Any offset is accepted: an index beyond either end of the list reads nothing.
    const int64_t at = int64_t{k} + offset;
    // The test for 0 has to stand apart from the range test: without it an unbound node with
    // offset 2 would read object 2. The sum is 64 bits wide, so an extreme offset cannot wrap back
    // into range.
    if (k == 0 || at < 1 || at > std::numeric_limits<LONG>::max()) return nullptr;
    return GetAttributeObjectAtPtr(map.objects, static_cast<LONG>(at));
}

// Gives two answers with different bases: the return value is the 1-based index in the object
// list, and the position is that of the first node naming it, counted from 0. Both are -1 for a
// null or unlisted object; a listed object that no node names returns its index with position -1.
LONG GetObjectNodePosition(LMObject* holder, LMObject* object, LONG* position)
{
    LMTraceScope scope(u"GetObjectNodePosition");
    if (!position) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    *position = -1;
    NodeMap map = ReadNodeMap(scope, holder);
    LONG index = -1;
    LONG count = GetAttributeValueCount(map.objects);
    // The database hands out a new handle per read: the same object is the same id.
    for (LONG j = 1; j <= count && index < 0; ++j)
        if (object && IsSameObject(GetAttributeObjectAtPtr(map.objects, j), object)) index = j;
    if (index < 0) return -1;
    LONG nodes = GetAttributeValueCount(map.indices);
    for (LONG p = 0; p < nodes; ++p)
        if (BoundIndex(map, p) == index) {
            *position = p;
            break;
        }
    return index;
}

// Binds the node to the object, or unbinds it when the object is null, and in both cases clears
// the bindings of all nodes below it. Parents must therefore be bound before their children, since
// binding a parent afterwards wipes what the children held.
void SetNodeObject(LMObject* holder, LMDatasheetNode* node, LMObject* object)
{
    LMTraceScope scope(u"SetNodeObject");
    const LONG position = NodePosition(scope, node);
    const LONG slot = ValueIndex(position);
    if (slot == 0) lmdbpfdutils::Raise(scope, LM_LOCATION, DISP_E_BADINDEX); // a node no map can hold
    NodeMap map = ReadNodeMap(scope, holder);

    // Release the node's old binding, and the object's slot when no other node names it.
    if (LONG k = BoundIndex(map, position); k > 0 && GetAttributeObjectAtPtr(map.objects, k)) {
        // The node's own entry goes first; otherwise the scan below would find this node still
        // naming k and the object's slot would never be released.
        UnsetAttributeValue(map.indices, slot);
        bool named = false;
        LONG nodes = GetAttributeValueCount(map.indices);
        for (LONG p = 0; p < nodes && !named; ++p) named = BoundIndex(map, p) == k;
        if (!named) UnsetAttributeValue(map.objects, k);
    }

    if (object) {
        LONG count = GetAttributeValueCount(map.objects);
        LONG found = 0, free = 0;
        // The scan runs on past the first free slot because the object may be listed further
        // along, and it must not be listed twice. With A, an empty slot and B in the list, binding
        // B reuses 3, while binding C fills 2; without the gap C would be appended.
        for (LONG j = 1; j <= count && found == 0; ++j) {
            ComPtr<LMObject> held = GetAttributeObjectAtPtr(map.objects, j);
            if (!held) {
                if (free == 0) free = j;
            } else if (IsSameObject(held, object)) {
                found = j;
            }
        }
        if (found == 0) {
            found = free != 0 ? free : count + 1;
            CComVariant value(static_cast<IDispatch*>(object)), none;
            ThrowIfFailed(scope, map.objects->PutValue(CComVariant(found), none, value));
        }
        // Written only after the object is stored, so a failed store leaves no node naming an
        // empty slot.
        SetAttributeIntegerAt(map.indices, slot, found);
    }

    SAFEARRAY* array = nullptr;
    ThrowIfFailed(scope, node->GetChildNodes(&array));
    SafeArray1D children;
    OwnArray(scope, children, array);
    // Each call with null also walks that child's own children, so the clearing reaches every
    // depth and stops at nodes without any.
    for (ULONG i = 0; i < children.Count(); ++i) {
        ComPtr<LMDatasheetNode> child;
        ThrowIfFailed(scope, GetElementObject(children, i, child));
        SetNodeObject(holder, child, nullptr);
    }
}

// Binds the object to the last node of the template node whose class it fits, and returns false
// with the map untouched when none fits or the object has no class.
bool AssignNodeObject(LMObject* holder, LMQTemplateNode* templateNode, LMObject* object)
{
    LMTraceScope scope(u"AssignNodeObject");
    SafeArray1D nodes;
    DatasheetNodesOf(scope, templateNode, nodes);
    ComPtr<LMClass> objectClass = GetObjectClass(object);
    if (!objectClass) return false;

    ComPtr<LMDatasheetNode> taken;
    // Comparing before decrementing keeps the unsigned counter right: three nodes are visited as
    // 2, 1, 0, and an empty list ends at once.
    for (ULONG i = nodes.Count(); i-- > 0 && !taken;) {
        ComPtr<LMDatasheetNode> node;
        ThrowIfFailed(scope, GetElementObject(nodes, i, node));
        ComPtr<LMClass> nodeClass;
        ThrowIfFailed(scope, node->GetClass(&nodeClass));
        // A pump binds to an equipment node: the object's class must be a kind of the node's.
        if (!nodeClass || !lmdbpfdutils::IsKindOf(scope, objectClass, nodeClass)) continue;
        ComPtr<LMObject> seen;
        if (FAILED(object->AsClass(nodeClass, &seen))) SetErrorInfo(0, nullptr);
        taken = node;
    }
    if (!taken) return false;
    SetNodeObject(holder, taken, object);
    return true;
}

bool ClassMatchesAny(LMClass* cls, SAFEARRAY* classes)
{
    LMTraceScope scope(u"ClassMatchesAny");
    if (!cls || !classes) return false;
    SafeArray1D view;
    // Attached without ownership, because the array still belongs to the caller.
    ThrowIfFailed(scope, view.Attach(classes, false));
    for (ULONG i = 0; i < view.Count(); ++i) {
        ComPtr<LMClass> other;
        if (FAILED(GetElementObject(view, i, other))) continue;
        if (lmdbpfdutils::IsKindOf(scope, cls, other)) return true;
    }
    return false;
}

// The caller owns the returned array. It stays null when the template has no class view, and
// ClassMatchesAny then matches nothing.
void GetCompatibleClasses(LMQTemplate* templ, SAFEARRAY** classes)
{
    LMTraceScope scope(u"GetCompatibleClasses");
    CheckPointerArgument(classes, u"GetCompatibleClasses", LM_LOCATION);
    *classes = nullptr;
    if (!templ) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    ComPtr<LMClassView> view;
    ThrowIfFailed(scope, templ->GetClassView(&view));
    if (view) ThrowIfFailed(scope, view->GetCompatibleClassList(0, classes));
}

// ---- Datasheets and their pages

LONG GetDatasheetPagesByStatus(LMObject* datasheet, LONG status, ComPtr<LMAttribute>& pages)
{
    LMTraceScope scope(u"GetDatasheetPagesByStatus");
    GetDatasheetPageList(datasheet, status, pages);
    // This counts slots, some of which may be empty, so callers test each object they read.
    return GetAttributeValueCount(pages);
}

void GetPageTemplate(LMQContext* context, LMObject* page, ComPtr<LMQTemplate>& templ)
{
    LMTraceScope scope(u"GetPageTemplate");
    templ.Reset();
    if (!context || !page) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    CComBSTR id = BaseText(page, u"TemplateId");
    if (id.Length() == 0) {
        CComBSTR cls = GetClassName(GetObjectClass(page));
        // The class only selects the wording of the error; pages and datasheets are otherwise
        // looked up alike.
        bool isPage = !cls.IsNull() && _wcsicmp(cls, u"Page") == 0;
        lmdbpfdutils::Raise(scope, LM_LOCATION, E_FAIL,
                            isPage ? u"Page has no recorded Template name" : u"Datasheet has no recorded Template name");
    }
    ComPtr<LMQTemplateStore> store;
    ThrowIfFailed(scope, context->GetTemplateStore(&store));
    if (!store) lmdbpfdutils::Raise(scope, LM_LOCATION, E_FAIL, u"The host has no template store");
    ThrowIfFailed(scope, store->GetTemplate(id, CComVariant(), &templ));
    // Success without a template is raised too, which lets GetPageId use the result without a null
    // test.
    if (!templ) lmdbpfdutils::Raise(scope, LM_LOCATION, E_FAIL, u"The template store gave no template");
}

void GetPageId(LMQContext* context, LMObject* page, ComPtr<LMQTemplatePage>& templatePage)
{
    LMTraceScope scope(u"GetPageId");
    templatePage.Reset();
    ComPtr<LMQTemplate> templ;
    GetPageTemplate(context, page, templ);
    CComBSTR id = BaseText(page, u"PageId");
    ThrowIfFailed(scope, templ->GetPage(CComVariant(static_cast<const OLECHAR*>(id ? id : u"")), &templatePage));
    if (!templatePage) lmdbpfdutils::Raise(scope, LM_LOCATION, E_FAIL, u"The template has no such page");
}

// Reports at most two of the page's objects: matches A, B and C in node order give A as first and
// C as further. The template argument supplies only the accepted classes; the nodes come from the
// page's own recorded template.
void GetPageCompatibleObjects(LMQContext* context, LMObject* page, LMQTemplate* templ, ComPtr<LMObject>* first,
                              ComPtr<LMObject>* further)
{
    LMTraceScope scope(u"GetPageCompatibleObjects");
    if (!first) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    first->Reset();
    if (further) further->Reset();

    SAFEARRAY* array = nullptr;
    GetCompatibleClasses(templ, &array);
    SafeArray1D classes;
    OwnArray(scope, classes, array);
    if (!page) return;

    ComPtr<LMQTemplatePage> templatePage;
    GetPageId(context, page, templatePage);
    SafeArray1D nodes;
    DatasheetNodesOf(scope, templatePage.Get(), nodes);
    for (ULONG i = 0; i < nodes.Count(); ++i) {
        ComPtr<LMDatasheetNode> node;
        ThrowIfFailed(scope, GetElementObject(nodes, i, node));
        ComPtr<LMObject> object = GetNodeObjects(page, node);
        if (!object || !ClassMatchesAny(GetObjectClass(object), classes.Array())) continue;
        if (!*first) {
            *first = object;
            if (!further) return;
        } else if (further) {
            *further = object; // the last match after the first
        }
    }
}

// Fills the list with the compatible objects found on the current pages, not with the pages. It
// appends without clearing, and duplicates are filtered within one call only. A null template
// means that each page uses its own.
void GetDatasheetPages(LMQContext* context, LMObject* datasheet, LMQTemplate* templ, PointerArray<LMObject>& list)
{
    LMTraceScope scope(u"GetDatasheetPages");
    PointerArray<LMObject> pages;
    {
        ComPtr<LMAttribute> current;
        GetDatasheetPageList(datasheet, 1, current);
        LONG count = GetAttributeValueCount(current);
        for (LONG i = 1; i <= count; ++i)
            if (FAILED(pages.Add(GetAttributeObjectAtPtr(current, i).Get())))
                lmdbpfdutils::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
    }
    // The database hands out a new handle per read, so objects are told apart by id; the
    // set is sorted, so each duplicate test is a binary search.
    SortedIdSet seen;
    for (LONG i = 0; i < pages.Count(); ++i) {
        if (!pages[i]) continue; // a free slot of the list
        ComPtr<LMQTemplate> own;
        if (!templ) GetPageTemplate(context, pages[i], own);
        ComPtr<LMObject> first, further;
        GetPageCompatibleObjects(context, pages[i], templ ? templ : own.Get(), std::addressof(first),
                                 std::addressof(further));
        // The raw pointers stay valid because first and further hold their references until this
        // iteration ends.
        for (LMObject* object : {first.Get(), further.Get()}) {
            if (!object || seen.Contains(GetObjectId(object))) continue;
            if (!seen.Insert(GetObjectId(object)) || FAILED(list.Add(object)))
                lmdbpfdutils::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
        }
    }
}

void GetActivePage(LMObject* datasheet, ComPtr<LMObject>& page)
{
    LMTraceScope scope(u"GetActivePage");
    if (!datasheet) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    page = GetHeldObject(datasheet, u"ActivePage");
}

// Kind 1 takes the object as the page itself; kinds 2 and 3 start from its active page. The result
// is the first status 4 entry in the page's frame whose active page is that same page, or null
// when any step finds nothing.
void FindIssuedDatasheetPage(LMObject* object, LONG kind, ComPtr<LMObject>& datasheet)
{
    LMTraceScope scope(u"FindIssuedDatasheetPage");
    datasheet.Reset();
    if (!object) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    ComPtr<LMObject> page;
    if (kind == 1)
        page = object;
    else if (kind == 2 || kind == 3)
        GetActivePage(object, page);
    else
        lmdbpfdutils::Raise(scope, LM_LOCATION, E_INVALIDARG);
    if (!page) return;
    ComPtr<LMObject> frame = GetObjectFrame(page);
    if (!frame) return;
    ComPtr<LMAttribute> issued;
    LONG count = GetDatasheetPagesByStatus(frame, 4, issued);
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<LMObject> candidate = GetAttributeObjectAtPtr(issued, i);
        if (!candidate) continue;
        ComPtr<LMObject> active;
        GetActivePage(candidate, active);
        if (active && IsSameObject(active, page)) {
            datasheet = candidate;
            return;
        }
    }
}

// Without status the title is the bare name, and the context is not used.
void GetDatasheetTitle(LMQContext* context, LMObject* datasheet, CComBSTR& text, bool withStatus, LONG status)
{
    LMTraceScope scope(u"GetDatasheetTitle");
    text.Empty();
    if (!datasheet) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    CComBSTR name = BaseText(datasheet, u"DocumentName");
    if (name.Length() == 0) name = GetObjectName(datasheet, true);
    if (!withStatus) {
        text = name.IsNull() ? CComBSTR(u"") : name;
        return;
    }
    LONG caseNumber = GetIntegerAttribute(datasheet, u"DefaultCase", LM_CASE_BASE);
    ThrowIfFailed(scope, DatasheetStatusPrefix(context, name, caseNumber, status, text));
}

// Status 3, name "P-101" and case name "Base" give "[Checked] P-101 (Base)". The text is reset
// before the name is read, so the name must not point into it. A missing context or store returns
// a failure with the prefix and name already written.
HRESULT DatasheetStatusPrefix(LMQContext* context, const OLECHAR* name, LONG caseNumber, LONG status, CComBSTR& text)
{
    LMTraceScope scope(u"DatasheetStatusPrefix");
    static constexpr const OLECHAR* kPrefixes[] = {u"[Submitted] ", u"[Checked] ", u"[Issued] "};
    text = u"";
    if (status >= 2 && status <= 4) Append(scope, text, kPrefixes[status - 2]);
    Append(scope, text, name);
    if (!context) return E_POINTER;
    ComPtr<LMQObjectStore> store;
    HRESULT hr = context->GetObjectStore(&store);
    if (FAILED(hr) || !store) return FAILED(hr) ? hr : E_FAIL;
    CComBSTR caseName;
    // An unreadable case name is no failure: the title shows <Unknown> instead, and the error
    // information is cleared so that it does not linger.
    if (FAILED(store->GetCaseName(caseNumber, &caseName))) {
        SetErrorInfo(0, nullptr);
        caseName.Empty();
    }
    Append(scope, text, u" (");
    Append(scope, text, caseName.Length() > 0 ? static_cast<const OLECHAR*>(caseName) : u"<Unknown>");
    Append(scope, text, u")");
    return hr;
}

// The separator depends on the name alone: "V-12" without a reason gives "V-12: ", and a reason
// without a name stands by itself.
CComBSTR GetCreatedReason(LMObject* object)
{
    LMTraceScope scope(u"GetCreatedReason");
    CComBSTR text = GetObjectName(object);
    if (text.IsNull()) text = u"";
    if (text.Length() > 0) Append(scope, text, u": ");
    CComBSTR reason = BaseText(object, u"CreatedReason");
    if (reason.Length() > 0) Append(scope, text, reason);
    return text;
}

// The index counts from 0, so index 2 reads the third value of Units.
void GetDatasheetUnits(LMObject* object, LONG index, CComBSTR& text)
{
    LMTraceScope scope(u"GetDatasheetUnits");
    if (!object) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    ComPtr<LMAttribute> units;
    GetAttributeObject(object, u"Units", units);
    // Index 0 of the database is its first value: a negative index must not read it, and
    // neither may the top index wrap round to it.
    if (LONG slot = ValueIndex(index))
        GetAttributeXMLTextAt(units, slot, text);
    else
        text = u"";
}

bool DocumentHasUsers(LMObject* object)
{
    LMTraceScope scope(u"DocumentHasUsers");
    if (!object) return false;
    try {
        // Only LMComException is turned into false; any other exception passes through to the
        // caller.
        return lmdbpfdutils::HasUserRows(scope, object);
    } catch (const LMComException&) {
        SetErrorInfo(0, nullptr); // users that cannot be read are nobody
        return false;
    }
}
