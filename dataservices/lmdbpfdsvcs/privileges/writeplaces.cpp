// Where a written object belongs (writeplaces.h). Every walk here follows a relation of the object
// itself (its owners, its drawings, its parts), never the plant's instances: a place costs what
// the object is tied to, and the objects of one owner share what was found for it.
#include "privileges/writeplaces.h"

#include <algorithm>

#include "attributeaccess.h"
#include "main.h"
#include "rules/lmdbpfdutils.h"
#include "variantutil.h"

namespace LMDBPFDSvcs {

namespace {

void AddDiagram(WritePlace& place, LONG id)
{
    auto at = std::lower_bound(place.begin(), place.end(), id);
    if (at == place.end() || *at != id) place.insert(at, id);
}

void AddPlace(WritePlace& place, const WritePlace& more)
{
    for (LONG id : more)
        if (id != kNoDiagram) AddDiagram(place, id);
}

/// What no diagram shows is the client's own.
WritePlace Settled(WritePlace place)
{
    if (place.empty()) place.push_back(kNoDiagram);
    return place;
}

/// The lists a whole keeps its parts in, the one table of them: a part drawn nowhere and owned
/// by none belongs where a whole listing it belongs, and a whole is drawn where the parts of a
/// list marked `drawsWhole` are drawn. Owned parts (nozzles, a symbol's fittings, label symbols)
/// reach their whole through their owner as well.
struct PartList {
    const OLECHAR* name;
    bool drawsWhole;
};
constexpr PartList kPartLists[] = {
    {u"ConnectionParts", true}, // a piping system's connections
    {u"Segments", true},        // a pipe's segments
    {u"Connections", true},     // the connections a segment lies on
    {u"Nozzles", true},         // an item's nozzles
    {u"Subpipes", false},       // a main pipe's branches
    {u"Fittings", false},       // a pipe's, a piping system's or a symbol's fittings
    {u"Terminators", false},    // the ends of a pipe, a segment or a piping system
    {u"FromTerminator", false},
    {u"ToTerminator", false},
    {u"FittingNode", false},    // an item's fitting node
};

/// The objects a list attribute holds, holes left out (its class has the attribute).
template <class F>
void ForEachListed(LMObject* object, const OLECHAR* name, F&& f)
{
    PointerArray<LMObject> listed;
    GetObjectListAttribute(listed, object, name, true);
    for (LONG i = 0; i < listed.Count(); ++i) f(listed[i]);
}

/// Calls f with each object that lists the object in an attribute of the name, until f answers
/// true; whether one did.
template <class F>
bool ForEachListing(LMObject* object, const OLECHAR* name, F&& f)
{
    ComPtr<LMObject2> listed = QueryTo<LMObject2>(object);
    SAFEARRAY* raw = nullptr;
    if (!listed || FAILED(listed->GetListedBy(CComBSTR(name), &raw)) || !raw) return false;
    SafeArrayVector holders;
    if (FAILED(holders.Attach(raw, true))) {
        SafeArrayDestroy(raw);
        return false;
    }
    for (ULONG i = 0; i < holders.Count(); ++i) {
        CComVariant holder;
        if (SUCCEEDED(holders.GetItem(i, &holder)) && holder.vt == VT_DISPATCH)
            if (ComPtr<LMObject> listing = QueryTo<LMObject>(holder.pdispVal))
                if (f(listing.Get())) return true;
    }
    return false;
}

/// Calls f with each whole that lists the object in a part list (only in a list that draws its
/// whole, when asked), until f answers true; whether one did.
template <class F>
bool ForEachWhole(LMObject* object, bool drawingWholesOnly, F&& f)
{
    for (const PartList& parts : kPartLists)
        if ((parts.drawsWhole || !drawingWholesOnly) && ForEachListing(object, parts.name, f)) return true;
    return false;
}

/// What a walk up from an object does at each object it meets.
enum class Step {
    Climb, ///< go on to its owner, or for one owned by none to the wholes that list it
    Stop,  ///< go no further from this one
    Found, ///< end the walk: what was looked for is found
};
/// How a walk up ended: every path stopped, a visit found what it looked for, or the walk was cut
/// short by a cycle of owners and wholes or a path longer than any the plant should hold, where a
/// caller fails closed.
enum class WalkEnd { Done, Found, Cut };
constexpr int kWalkDepth = 256;

class WalkUp {
public:
    explicit WalkUp(const std::function<Step(LMObject*)>& visit) : visit_(visit) {}

    /// Visits the object and what it climbs to, each object once: a whole reached by two paths
    /// is walked once, so the cost is what the object is tied to, whatever the shape.
    WalkEnd From(LMObject* object, int depth = 0)
    {
        const LONG id = GetObjectId(object);
        if (const auto met = onPath_.find(id); met != onPath_.end()) return met->second ? WalkEnd::Cut : WalkEnd::Done;
        if (depth > kWalkDepth) return WalkEnd::Cut;
        onPath_[id] = true;
        WalkEnd end = WalkEnd::Done;
        switch (visit_(object)) {
        case Step::Found:
            end = WalkEnd::Found;
            break;
        case Step::Stop:
            break;
        case Step::Climb:
            if (ComPtr<LMObject> owner = GetObjectFrame(object)) {
                end = From(owner.Get(), depth + 1);
                break;
            }
            ForEachWhole(object, false, [&](LMObject* whole) {
                end = From(whole, depth + 1);
                return end != WalkEnd::Done;
            });
            break;
        }
        onPath_[id] = false;
        return end;
    }

private:
    const std::function<Step(LMObject*)>& visit_;
    std::unordered_map<LONG, bool> onPath_; ///< by id: true while on the path being walked, false once done
};

} // namespace

const WriteClass& WritePlaces::ClassOf(LMObject* object)
{
    const WriteClass*& known = classOf_[GetObjectId(object)];
    if (!known) known = &ReadClass(object);
    return *known;
}

const WriteClass& WritePlaces::ReadClass(LMObject* object)
{
    const CComBSTR name = GetClassName(GetObjectClass(object).Get());
    // Looked up by the name as it is: most objects are of a class read before.
    if (auto found = classes_.find(name.View()); found != classes_.end()) return found->second;
    WriteClass traits;
    if (IsObjectClassMember(object, u"Document")) traits.kind = Kind::Diagram;
    else if (IsObjectClassMember(object, u"DataView")) traits.kind = Kind::Label;
    else if (IsObjectClassMember(object, u"Primitive")) traits.kind = Kind::Primitive;
    else if (IsObjectClassMember(object, u"Schematic")) traits.kind = Kind::Frame;
    else if (IsObjectClassMember(object, u"DocumentSet")) traits.kind = Kind::DiagramSet;
    traits.changeMarks = IsObjectClassMember(object, u"DrawnElement");
    // A plant object is drawn by its representations and where the parts that draw it are drawn.
    if (!traits.changeMarks && ObjectHasAttribute(object, u"Representations")) traits.drawnBy.push_back(u"Representations");
    for (const PartList& parts : kPartLists) {
        if (!ObjectHasAttribute(object, parts.name)) continue;
        traits.parts.push_back(parts.name);
        if (parts.drawsWhole && !traits.changeMarks) traits.drawnBy.push_back(parts.name);
    }
    return classes_.emplace(std::u16string(name.View()), std::move(traits)).first->second;
}

void WritePlaces::AddFrame(LMObject* frame, WritePlace& place)
{
    // The current frame lists its diagrams; a submitted, checked or issued one is its diagram's.
    ForEachListed(frame, u"Documents", [&](LMObject* diagram) { AddDiagram(place, GetObjectId(diagram)); });
    if (ComPtr<LMObject> owner = GetObjectFrame(frame))
        if (IsObjectClassMember(owner.Get(), u"Document")) AddDiagram(place, GetObjectId(owner.Get()));
}

const FoundObject* WritePlaces::Found(LMObject* object) const
{
    return asFound_ ? asFound_(GetObjectId(object)) : nullptr;
}

void WritePlaces::AddDrawings(LMObject* object, WritePlace& place, std::unordered_set<LONG>& seen)
{
    const bool first = seen.empty();
    if (!seen.insert(GetObjectId(object)).second) return;
    // A part the call changed already (a connection that lost its drawing) draws where it was.
    if (!first)
        if (const FoundObject* found = Found(object)) return AddPlace(place, found->place);
    for (const OLECHAR* list : ClassOf(object).drawnBy)
        ForEachListed(object, list, [&](LMObject* listed) {
            if (list == std::u16string_view(u"Representations")) AddPlace(place, Kept(listed));
            else AddDrawings(listed, place, seen);
        });
}

void WritePlaces::AddWholes(LMObject* object, WritePlace& place)
{
    ForEachWhole(object, false, [&](LMObject* whole) {
        AddPlace(place, Kept(whole));
        return false;
    });
}

const WritePlace& WritePlaces::Kept(LMObject* object)
{
    const LONG id = GetObjectId(object);
    if (auto found = kept_.find(id); found != kept_.end()) return found->second;
    if (const FoundObject* found = Found(object)) return kept_.emplace(id, found->place).first->second;
    // Marked before the walk: a cycle of owners or drawings ends here with nothing added.
    kept_.emplace(id, WritePlace{});
    WritePlace place;
    const WriteClass& traits = ClassOf(object);
    bool whole = true; // the kinds with a place of their own climb no further
    switch (traits.kind) {
    case Kind::Diagram:
        AddDiagram(place, id);
        break;
    case Kind::Label:
        whole = false; // where its owner is; narrowed below to the diagram it names
        break;
    case Kind::Primitive:
        if (main_.IsMarkUp(object))
            ForEachListed(object, u"Schematics", [&](LMObject* frame) { AddPlace(place, Kept(frame)); });
        else
            whole = false;
        break;
    case Kind::Frame:
        AddFrame(object, place);
        break;
    case Kind::DiagramSet:
        ForEachListed(object, u"SharedDocuments", [&](LMObject* diagram) { AddDiagram(place, GetObjectId(diagram)); });
        break;
    case Kind::Other:
        whole = false;
        break;
    }
    if (!whole) {
        std::unordered_set<LONG> seen;
        AddDrawings(object, place, seen);
        if (ComPtr<LMObject> owner = GetObjectFrame(object)) AddPlace(place, Kept(owner.Get()));
        // A part nothing draws nor owns shows where what it is a part of shows.
        if (place.empty()) AddWholes(object, place);
    }
    // A label definition kept per diagram of a shared frame is that diagram's alone; one that
    // names a diagram not showing its frame (a submitted copy's) is its frame's.
    if (traits.kind == Kind::Label) {
        bool named = false;
        const LONG diagramId = GetIntegerAttribute(object, u"DiagramId", main_.m_currentCase, &named);
        if (named && std::binary_search(place.begin(), place.end(), diagramId)) place = {diagramId};
    }
    WritePlace& kept = kept_[id];
    kept = std::move(place);
    return kept;
}

WritePlace WritePlaces::Of(LMObject* object)
{
    return Settled(Kept(object));
}

WritePlace WritePlaces::DrawnOn(LMObject* object)
{
    WritePlace place;
    if (!IsPlantObject(object)) return place;
    std::unordered_set<LONG> seen;
    AddDrawings(object, place, seen);
    return place;
}

WritePlace WritePlaces::DrawnWithWholes(LMObject* object)
{
    // A part shows where its whole is drawn: an owned one through its owner, one owned by none
    // through the wholes that list it. A walk cut short keeps what it found: fewer diagrams
    // here ask more of the call, never less.
    WritePlace place;
    const std::function<Step(LMObject*)> visit = [&](LMObject* at) {
        if (ClassOf(at).kind != Kind::Other) return Step::Stop;
        std::unordered_set<LONG> drawings;
        AddDrawings(at, place, drawings);
        return Step::Climb;
    };
    WalkUp(visit).From(object);
    return place;
}

bool WritePlaces::IsPlantObject(LMObject* object)
{
    const WriteClass& traits = ClassOf(object);
    return traits.kind == Kind::Other && !traits.drawnBy.empty();
}

bool WritePlaces::IsDiagramSet(LMObject* object)
{
    return ClassOf(object).kind == Kind::DiagramSet;
}

bool WritePlaces::IsPlaceRelation(LMObject* holder, const OLECHAR* attribute)
{
    const std::u16string_view name(attribute ? attribute : u"");
    const WriteClass& traits = ClassOf(holder);
    switch (traits.kind) {
    case Kind::DiagramSet:
        return name == u"SharedDocuments";
    case Kind::Frame:
        return name == u"Documents" || name == u"MarkUp";
    case Kind::Primitive:
        return name == u"Schematics" && main_.IsMarkUp(holder);
    case Kind::Other:
        return std::any_of(traits.drawnBy.begin(), traits.drawnBy.end(), [&](const OLECHAR* list) { return name == list; });
    default:
        return false;
    }
}

bool WritePlaces::IsTemplatePart(LMObject* object)
{
    // Most objects a call changes are on a diagram: answered without a walk.
    if (Kept(object) != WritePlace{}) return false;
    const std::function<Step(LMObject*)> visit = [&](LMObject* at) {
        // Only what belongs to no diagram is the template's: an expansion has drawn the rest.
        if (Kept(at) != WritePlace{}) return Step::Stop;
        if (const FoundObject* found = Found(at)) return found->templatePart ? Step::Found : Step::Stop;
        if (IsObjectClassMember(at, u"ExpansionTemplate")) return Step::Found;
        if (ForEachListing(at, u"Items", [](LMObject* holder) { return IsObjectClassMember(holder, u"ExpansionTemplate"); }))
            return Step::Found;
        return Step::Climb;
    };
    // A walk cut short counts as the template's: the client's global privilege is asked.
    return WalkUp(visit).From(object) != WalkEnd::Done;
}

void WritePlaces::ForEachFollower(LMObject* object, const std::function<void(LMObject*)>& f)
{
    ForEachWhole(object, true, [&](LMObject* whole) {
        f(whole);
        return false;
    });
    for (const OLECHAR* list : ClassOf(object).parts) ForEachListed(object, list, f);
}

bool WritePlaces::IsDiagramState(LMObject* object)
{
    ComPtr<LMObject> at(object);
    for (int depth = 0; at && depth < 64; ++depth, at = GetObjectFrame(at.Get()))
        if (ClassOf(at.Get()).kind == Kind::Diagram) return true;
    return false;
}

bool WritePlaces::IsMarkUp(LMObject* object)
{
    return ClassOf(object).kind == Kind::Primitive && main_.IsMarkUp(object);
}

std::vector<LONG> WritePlaces::ChangeMarks(LMObject* object)
{
    std::vector<LONG> marks;
    if (!ClassOf(object).changeMarks) return marks;
    ComPtr<LMAttribute> changed;
    const LONG count = GetAttributeObjectWithCount(object, u"Changed", main_.m_currentCase, changed);
    for (LONG i = 1; i <= count; ++i) {
        bool present = false;
        const LONG id = GetAttributeIntegerAt(changed.Get(), i, &present);
        if (present) AddDiagram(marks, id);
    }
    return marks;
}

} // namespace LMDBPFDSvcs
