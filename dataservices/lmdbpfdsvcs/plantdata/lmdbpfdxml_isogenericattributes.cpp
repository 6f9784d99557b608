// The generic attributes of the plant data export: an item's own generic attribute sets and
// its class's equipment views as GenericAttributes groups, and the identity texts an import
// kept in its "VNIInfo" set.
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "plantdata/isoexport.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "rules/lmdbpfdutils.h"
#include "templates/transferdata.h"
#include "win/winformat.h"

namespace {

using isoexport::SameText;

/// The entries of a generic attribute set: each Name with the Value at its index.
std::vector<std::pair<CComBSTR, CComBSTR>> SetEntries(LMObject* set)
{
    // Names decide how many entries there are, and values are matched purely by position: names A,
    // B with values 1, 2 give (A, 1) and (B, 2). A set without a Value attribute still yields
    // every name, each with empty text.
    std::vector<std::pair<CComBSTR, CComBSTR>> entries;
    ComPtr<LMAttribute> names = FindObjectAttribute(set, u"Name", CComVariant());
    ComPtr<LMAttribute> values = FindObjectAttribute(set, u"Value", CComVariant());
    const LONG count = names ? GetAttributeValueCount(names) : 0;
    for (LONG i = 1; i <= count; ++i)
        entries.emplace_back(GetAttributeXMLTextAtBSTR(names, i),
                             values ? GetAttributeXMLTextAtBSTR(values, i) : CComBSTR(u""));
    return entries;
}

// Returns a null string when the set has no SetName; SameText treats that as empty text, so such a
// set matches none of the reserved names.
CComBSTR SetNameOf(LMObject* set)
{
    CComBSTR name;
    if (ComPtr<LMAttribute> attribute = FindObjectAttribute(set, u"SetName", CComVariant(LM_CASE_BASE)))
        GetAttributeXMLText(attribute, name);
    return name;
}

/// The objects of the item's GenericAttributes, in order (positions without an object left
/// out); none when its class has no such attribute.
std::vector<ComPtr<LMObject>> GenericAttributeSets(LMObject* object)
{
    std::vector<ComPtr<LMObject>> sets;
    ComPtr<LMAttribute> attribute = FindObjectAttribute(object, u"GenericAttributes", CComVariant());
    const LONG count = attribute ? GetAttributeValueCount(attribute) : 0;
    for (LONG i = 1; i <= count; ++i)
        if (ComPtr<LMObject> set = GetAttributeObjectAtPtr(attribute, i)) sets.push_back(set);
    return sets;
}

/// Where the walk of a class view stands on one object: its view attributes are read when it
/// begins; next is the 1-based attribute to write.
struct ViewVisit {
    // Only stores its arguments; nothing is read from the database until BeginVisit. The ComPtr
    // members keep the view and object alive while the entry waits on the stack.
    ViewVisit(LMView* v, LMObject* o, std::u16string p) : view(v), object(o), prefix(std::move(p)) {}
    ComPtr<LMView> view;
    ComPtr<LMObject> object;
    std::u16string prefix;
    ComPtr<LMViewObjectAttributes> attributes;
    LONG next = 1;
    // Stays 0 when the view object hands back no attribute list, so the walk finishes the visit
    // without touching the null pointer.
    LONG count = 0;
    bool begun = false;
};

/// A view and an object by name and id: the database hands out a new handle for every read.
using VisitKey = std::pair<std::u16string, LONG>;

/// Reads the object through the view; false when it was visited already or the view does not
/// apply to it.
bool BeginVisit(LMComException& scope, ViewVisit& visit, std::set<VisitKey>& visited)
{
    visit.begun = true;
    CComBSTR viewName;
    ThrowIfFailed(scope, visit.view->GetName(&viewName));
    // The key is entered for the whole walk, not just for the current path. That ends cycles: if A
    // leads to B and B leads back to A through the same view, the second A is refused. It also
    // means that an object reached by two relations through one view is written only at the first.
    if (!visited.emplace(std::u16string(viewName.View()), GetObjectId(visit.object.Get())).second) return false;
    ComPtr<IDispatch> seen;
    ThrowIfFailed(scope, visit.object->GetViewObject(CComVariant(static_cast<IDispatch*>(visit.view.Get())), &seen));
    ComPtr<LMViewObject> viewObject = seen ? QueryTo<LMViewObject>(seen.Get()) : nullptr;
    if (!viewObject) return false;
    ThrowIfFailed(scope, viewObject->GetAttributes(CComVariant(), &visit.attributes));
    if (visit.attributes) ThrowIfFailed(scope, visit.attributes->GetCount(&visit.count));
    return true;
}

} // namespace

namespace isoexport {

// Flags of 0 make the comparison case-sensitive, under the user's locale. VarBstrCmp counts a null
// BSTR as equal to an empty one, so callers may pass a missing name.
bool SameText(BSTR a, const OLECHAR* b)
{
    return VarBstrCmp(a, CComBSTR(b), LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
}

} // namespace isoexport

// Reads the first set named VNIInfo and ignores later ones. Fields the set does not mention keep
// what the caller had in them, so pass a fresh VNIInfo. The result tells whether the set exists,
// not whether it held anything.
bool GetVNIInfo(Main&, LMObject* object, VNIInfo& info)
{
    LMTraceScope scope(u"GetVNIInfo", 2);
    for (const ComPtr<LMObject>& set : GenericAttributeSets(object)) {
        if (!SameText(SetNameOf(set.Get()), u"VNIInfo")) continue;
        // The set's entry names against the members they fill; note that "Specification" goes to
        // pipingClass.
        const std::pair<const OLECHAR*, CComBSTR*> fields[] = {
            {u"ComponentClass", std::addressof(info.componentClass)},
            {u"TagName", std::addressof(info.tagName)},
            {u"OriginalNode", std::addressof(info.originalNode)},
            {u"Specification", std::addressof(info.pipingClass)},
            {u"StockNumber", std::addressof(info.stockNumber)},
        };
        // Entries are taken in order, so if a name occurs twice its last value stays. Names
        // outside the table are ignored.
        for (const auto& [name, value] : SetEntries(set.Get()))
            for (const auto& field : fields)
                if (SameText(name, field.first)) *field.second = value;
        return true;
    }
    return false;
}

// Writes the item's own sets first, then one group for each equipment view of its class. An object
// whose class lacks GenericAttributes gets neither, as the first test returns before the views are
// queried.
HRESULT LMDBPFDXML::MakeISOGenericAttributesXML(LMObject* object)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeISOGenericAttributesXML");
    try {
        Main& main = *m_pMain;
        if (!ObjectHasAttribute(object, u"GenericAttributes")) return S_OK;
        for (const ComPtr<LMObject>& set : GenericAttributeSets(object)) {
            CComBSTR setName = SetNameOf(set.Get());
            // These two sets are bookkeeping and not exported as groups; GetVNIInfo is the way to
            // the texts of the first.
            if (SameText(setName, u"VNIInfo") || SameText(setName, u"SheetConnectorInternalInfo")) continue;
            const std::vector<std::pair<CComBSTR, CComBSTR>> entries = SetEntries(set.Get());
            ComPtr<ResponseRecord> record = isoexport::NewRecord(scope, main);
            if (!record) return S_OK;
            isoexport::SetField(scope, record.Get(), u"Number", CComVariant(static_cast<LONG>(entries.size())));
            isoexport::SetField(scope, record.Get(), u"Set", CComVariant(setName));
            isoexport::OpenGroup(scope, main, u"GenericAttributes", record.Get());
            for (const auto& [name, value] : entries) {
                // The record still holds the group's Number and Set at the first entry, and the
                // previous entry's fields after that; without clearing, they would appear on this
                // element.
                ThrowIfFailed(scope, record->Clear());
                isoexport::SetField(scope, record.Get(), u"Name", CComVariant(name));
                isoexport::SetField(scope, record.Get(), u"Format", CComVariant(u"string"));
                isoexport::SetField(scope, record.Get(), u"Value", CComVariant(value));
                isoexport::AddElement(scope, main, u"GenericAttribute", record.Get());
            }
            isoexport::CloseGroup(scope, main);
        }

        const CComBSTR className = GetClassName(GetObjectClass(object));
        // For a class named Vessel the query reads "Class = Vessel and Category = Equipment".
        CComBSTR query(u"Class = ");
        query.Append(className);
        query.Append(u" and Category = Equipment");
        ComPtr<LMClassViews> views;
        ThrowIfFailed(scope, main.m_pClassLibrary->QueryClassViews(query, &views));
        LONG count = 0;
        if (views) ThrowIfFailed(scope, views->GetCount(&count));
        for (LONG i = 1; i <= count; ++i) {
            ComPtr<LMView> view;
            ThrowIfFailed(scope, views->GetItem(CComVariant(i), &view));
            if (!view) continue;
            CComBSTR viewName;
            ThrowIfFailed(scope, view->GetName(&viewName));
            ComPtr<ResponseRecord> record = isoexport::NewRecord(scope, main);
            if (!record) return S_OK;
            isoexport::SetField(scope, record.Get(), u"Set", CComVariant(viewName));
            // Opened before the walk, so a view that yields no attributes still leaves an empty
            // group, and no Number is given because the count is not yet known.
            isoexport::OpenGroup(scope, main, u"GenericAttributes", record.Get());
            // Needed only because the walk raises E_POINTER without a place for its count; the
            // number is not used here.
            LONG written = 0;
            ThrowIfFailed(scope, MakeISOClassViewAttributesXML(view.Get(), object, CComBSTR(u""), &written));
            isoexport::CloseGroup(scope, main);
        }
    }
    LM_CATCH_FRAME(scope)
}

// Walks the view depth first, writing plain attributes as elements and following relations into
// the related objects. Names grow along the way: attribute Name of an object reached through
// relation Owner is written as "Owner.Name". The elements go into the group the caller has open,
// and count receives how many were written; a null view or object gives S_OK and 0.
HRESULT LMDBPFDXML::MakeISOClassViewAttributesXML(LMView* view, LMObject* object, BSTR prefix, LONG* count)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeISOClassViewAttributesXML");
    try {
        if (!count) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        *count = 0;
        Main& main = *m_pMain;
        ComPtr<ResponseRecord> record = isoexport::NewRecord(scope, main);
        if (!record || !view || !object) return S_OK;
        // The walk keeps its own stack, not the native one: a chain of related objects as long as
        // the plant is deep costs memory, not a call frame per level.
        std::vector<ViewVisit> pending;
        pending.emplace_back(view, object, std::u16string(prefix ? prefix : u""));
        std::set<VisitKey> visited;
        while (!pending.empty()) {
            // A visit is begun only when it reaches the top of the stack, so whether its object
            // was already visited is judged in writing order, not in the order of pushing.
            if (!pending.back().begun && !BeginVisit(scope, pending.back(), visited)) {
                pending.pop_back();
                continue;
            }
            // This reference is valid only until pending changes, since emplace_back may move the
            // entries. The relation branch therefore pushes last, using its own locals, and
            // continues at once; do not use visit after a push.
            ViewVisit& visit = pending.back();
            if (visit.next > visit.count) {
                pending.pop_back();
                continue;
            }
            ComPtr<LMAttribute> attribute;
            // The index advances before any relation is pushed, so when the related objects are
            // done this visit resumes at the following attribute. It also keeps the skips below
            // from looping on the same one.
            ThrowIfFailed(scope, visit.attributes->GetItem(CComVariant(visit.next++), &attribute));
            if (!attribute) continue;
            LONG type = 0;
            ThrowIfFailed(scope, attribute->GetValueType(CComVariant(), &type));
            if (type == 0) continue;
            CComBSTR name;
            ThrowIfFailed(scope, attribute->GetName(&name));
            const std::u16string fullName = visit.prefix.empty() ? std::u16string(name.View())
                                                                 : visit.prefix + u"." + std::u16string(name.View());
            LONG kind = 0;
            ThrowIfFailed(scope, attribute->GetKind(&kind));
            if (kind == LM_KIND_RELATION) {
                lmtemplates::ObjectList related;
                ComPtr<LMView> internalView;
                // Yields both the view to read the related objects through and the objects
                // themselves; without such a view the relation is passed over and writes nothing.
                ThrowIfFailed(scope, GetInternalClassView(main, visit.view.Get(), name, visit.object.Get(), internalView,
                                                          nullptr, related));
                if (!internalView) continue;
                // Pushed last to first, so that they are written first to last before the
                // attributes after this one.
                for (auto it = related.rbegin(); it != related.rend(); ++it)
                    if (*it) pending.emplace_back(internalView.Get(), it->Get(), fullName);
                continue;
            }
            VARIANT_BOOL many = VARIANT_FALSE;
            ThrowIfFailed(scope, attribute->IsMultiValued(&many));
            // A single-valued attribute gives exactly one element; a multi-valued one gives one
            // per value, and none when it holds no values.
            LONG values = 1;
            if (many) ThrowIfFailed(scope, attribute->GetItemCount(&values));
            for (LONG k = 1; k <= values; ++k) {
                CComVariant value;
                ThrowIfFailed(scope, attribute->GetValue(many ? CComVariant(k) : CComVariant(), CComVariant(), &value));
                ThrowIfFailed(scope, record->Clear());
                // A multi-valued attribute Tag with two values is written as "Tag(1)" and
                // "Tag(2)", a single-valued one plainly as "Tag".
                const std::u16string elementName = many ? Format(u"%ls(%ld)", fullName.c_str(), k) : fullName;
                isoexport::SetField(scope, record.Get(), u"Name", CComVariant(elementName.c_str()));
                isoexport::SetField(scope, record.Get(), u"Format", CComVariant(u"string"));
                isoexport::SetField(scope, record.Get(), u"Value", value);
                isoexport::AddElement(scope, main, u"GenericAttribute", record.Get());
                // Raised only after the element is written, so if a later step fails the caller's
                // count still tells how many elements went out.
                ++*count;
            }
        }
    }
    LM_CATCH_FRAME(scope)
}
