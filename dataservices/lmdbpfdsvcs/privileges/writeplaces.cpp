// Where a written object belongs (writeplaces.h). Every walk here follows a relation of the object
// itself (its owners, its drawings, its parts), never the plant's instances: a place costs what
// the object is tied to, and the objects of one owner share what was found for it.
#include "privileges/writeplaces.h"

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_set>
#include <utility>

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

/// Adds a kept place: kNoDiagram in it, from a walk cut short, goes with it (fails closed).
void AddPlace(WritePlace& place, const WritePlace& more)
{
    for (LONG id : more) AddDiagram(place, id);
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
bool ForEachListing(LMObject2* listed, BSTR name, F&& f)
{
    SAFEARRAY* raw = nullptr;
    if (!listed || FAILED(listed->GetListedBy(name, &raw)) || !raw) return false;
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
/// whole, when asked), until f answers true; whether one did. `names` are the part lists' names
/// in the order of the table.
template <class F>
bool ForEachWhole(LMObject* object, const std::vector<CComBSTR>& names, bool drawingWholesOnly, F&& f)
{
    const ComPtr<LMObject2> listed = QueryTo<LMObject2>(object);
    if (!listed) return false;
    for (size_t i = 0; i < std::size(kPartLists); ++i)
        if ((kPartLists[i].drawsWhole || !drawingWholesOnly) && ForEachListing(listed.Get(), names[i], f)) return true;
    return false;
}

constexpr size_t kWalkDepth = 256; ///< the objects on one path, the walks nested in one another together

/// A note's place as a walk adds it: a place of none adds nothing, a walk cut short the global
/// privilege beside what it met.
WritePlace NotePlace(const FoundObject& found)
{
    if (!found.cut && found.place == WritePlace{kNoDiagram}) return {};
    WritePlace place = found.place;
    if (found.cut) AddDiagram(place, kNoDiagram);
    return place;
}

/// The kinds whose place is their own: it reads nothing of another object's place.
bool HasOwnPlace(WriteClass::Kind kind)
{
    return kind == WriteClass::Kind::Diagram || kind == WriteClass::Kind::Frame || kind == WriteClass::Kind::DiagramSet;
}

} // namespace

/// The one walk up from an object, and what each of its visits does.
struct WritePlaces::Walk {
    /// What a visit does at an object the walk meets.
    enum class Step {
        Climb, ///< go on to its owner, or for one owned by none to the wholes that list it
        Owner, ///< go on to its owner alone
        Stop,  ///< go no further from this one
        Found, ///< end the walk: what was looked for is found
    };
    /// How a walk up ended: every path stopped, a visit found what it looked for, or the walk was
    /// cut short by a cycle of owners and wholes or a path longer than any the plant should hold,
    /// where a caller fails closed.
    enum class End { Done, Found, Cut };

    /// The objects one walk has met: few as a rule, searched in place; many, hashed.
    class Met {
    public:
        /// Whether the id was not met before.
        bool Insert(LONG id)
        {
            if (!many_.empty()) return many_.insert(id).second;
            if (std::find(few_.begin(), few_.begin() + count_, id) != few_.begin() + count_) return false;
            if (count_ < few_.size()) {
                few_[count_++] = id;
                return true;
            }
            many_.insert(few_.begin(), few_.end());
            return many_.insert(id).second;
        }
        bool Empty() const { return count_ == 0; }

    private:
        std::array<LONG, 8> few_{};
        size_t count_ = 0;
        std::unordered_set<LONG> many_;
    };

    /// The one walk up from an object, for every climb: to its owner, or for one owned by none to
    /// the wholes that list it. Each object is met once, so a whole reached by two paths is walked
    /// once and the cost is what the object is tied to, whatever the shape. The path is shared
    /// with the walks this one is nested in (the place of an owner, a whole or a drawing met,
    /// worked out by a walk of its own): an object met while it is climbed from, here or in a
    /// walk around this one, is a cycle, and the objects on the path together are bounded, so
    /// nested walks are too.
    template <class Visit>
    class Up {
    public:
        Up(Visit& visit, std::vector<LONG>& path, const std::vector<CComBSTR>& partLists)
            : visit_(visit), path_(path), partLists_(partLists)
        {
        }

        End From(LMObject* object) { return From(object, GetObjectId(object)); }

        End From(LMObject* object, LONG id)
        {
            const bool start = !started_;
            started_ = true;
            if (std::find(path_.begin(), path_.end(), id) != path_.end()) return End::Cut;
            if (!met_.Insert(id)) return End::Done;
            if (path_.size() >= kWalkDepth) return End::Cut;
            // Visited before it is on the path: a visit may work out the object's own place.
            const Step step = visit_(object, id);
            if (step == Step::Found) return End::Found;
            if (step == Step::Stop) return End::Done;
            path_.push_back(id);
            End end = End::Done;
            if (ComPtr<LMObject> owner = GetObjectFrame(object)) {
                end = From(owner.Get());
            } else if (step == Step::Climb) {
                startsAtWholes_ = startsAtWholes_ || start;
                ForEachWhole(object, partLists_, false, [&](LMObject* whole) {
                    end = From(whole);
                    return end != End::Done;
                });
            }
            path_.pop_back();
            return end;
        }
        /// Whether the walk went from its first object, owned by none, on to the wholes that list it.
        bool StartsAtWholes() const { return startsAtWholes_; }

    private:
        Visit& visit_;
        std::vector<LONG>& path_;
        const std::vector<CComBSTR>& partLists_;
        Met met_;
        bool started_ = false;
        bool startsAtWholes_ = false;
    };

    /// Walks up from the object, visiting each object met (Step visit(LMObject*, LONG id)).
    template <class Visit>
    static End From(WritePlaces& places, LMObject* object, Visit visit)
    {
        return Up<Visit>(visit, places.path_, places.PartListNames()).From(object);
    }

    /// What one object the walk up from `start` (of the kind given) meets adds to its place, and
    /// where the walk goes on from it.
    static Step VisitPlace(WritePlaces& places, LMObject* at, LONG id, LMObject* start, LONG startId, Kind kind,
                           WritePlace& place);
    /// Adds the diagrams that draw the object or the parts that draw it (no owner climbed), each
    /// object once.
    static void AddDrawings(WritePlaces& places, LMObject* object, WritePlace& place, Met& seen);
};


struct CallMemo::Shared {
    std::unordered_map<LONG, const WriteClass*> classOf;
    std::unordered_map<LONG, WritePlace> ownPlaces;
};

CallMemo::CallMemo() = default;
CallMemo::~CallMemo() = default;
CallMemo::CallMemo(CallMemo&&) noexcept = default;
CallMemo& CallMemo::operator=(CallMemo&&) noexcept = default;

CallMemo::Shared& CallMemo::Get()
{
    if (!shared_) shared_ = std::make_unique<Shared>();
    return *shared_;
}

WritePlaces::WritePlaces(Main& main, WriteClasses& classes, AsFound asFound, CallMemo* memo)
    : main_(main), classes_(classes), asFound_(std::move(asFound)), memo_(memo ? &memo->Get() : nullptr),
      classOf_(memo_ ? memo_->classOf : ownClassOf_)
{
}

const std::vector<CComBSTR>& WritePlaces::PartListNames()
{
    if (classes_.partLists.empty())
        for (const PartList& parts : kPartLists) classes_.partLists.emplace_back(parts.name);
    return classes_.partLists;
}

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
    if (auto found = classes_.byName.find(name.View()); found != classes_.byName.end()) return found->second;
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
    return classes_.byName.emplace(std::u16string(name.View()), std::move(traits)).first->second;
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

const FoundObject* WritePlaces::Found(LONG id) const
{
    return asFound_ ? asFound_(id) : nullptr;
}

void WritePlaces::Walk::AddDrawings(WritePlaces& places, LMObject* object, WritePlace& place, Met& seen)
{
    const LONG id = GetObjectId(object);
    const bool first = seen.Empty();
    if (!seen.Insert(id)) return;
    // A part the call changed already (a connection that lost its drawing) draws where it was.
    if (!first)
        if (const FoundObject* found = places.Found(id)) return AddPlace(place, NotePlace(*found));
    for (const OLECHAR* list : places.ClassOf(object).drawnBy) {
        if (list == std::u16string_view(u"Representations")) {
            ForEachListed(object, list, [&](LMObject* listed) { AddPlace(place, places.Place(listed)); });
            continue;
        }
        // The parts that draw it are on the walk's path while their drawings are read: a path
        // deeper than the walk's bound fails closed.
        if (places.path_.size() + places.keeping_.size() >= kWalkDepth) return AddDiagram(place, kNoDiagram);
        places.path_.push_back(id);
        ForEachListed(object, list, [&](LMObject* listed) { AddDrawings(places, listed, place, seen); });
        places.path_.pop_back();
    }
}

WritePlaces::Walk::Step WritePlaces::Walk::VisitPlace(WritePlaces& places, LMObject* at, LONG id, LMObject* start,
                                                      LONG startId, Kind kind, WritePlace& place)
{
    // An owner or whole: its place is its own, worked out once (a walk of its own on the same
    // path) and kept, since the objects of one owner share it.
    if (at != start) {
        const WritePlace& whole = places.Place(at, id);
        places.KeepUnderUndrawn(startId, id, place);
        AddPlace(place, whole);
        return Step::Stop;
    }
    // The object itself, met first: the kinds with a place of their own go no further.
    switch (kind) {
    case Kind::Diagram:
        AddDiagram(place, id);
        return Step::Stop;
    case Kind::Frame:
        places.AddFrame(at, place);
        return Step::Stop;
    case Kind::DiagramSet:
        ForEachListed(at, u"SharedDocuments", [&](LMObject* diagram) { AddDiagram(place, GetObjectId(diagram)); });
        return Step::Stop;
    case Kind::Primitive:
        if (places.main_.IsMarkUp(at)) {
            ForEachListed(at, u"Schematics", [&](LMObject* frame) { AddPlace(place, places.Place(frame)); });
            return Step::Stop;
        }
        break;
    default:
        break;
    }
    // Where it is drawn, and where its owner is; a part nothing draws nor owns shows where what
    // it is a part of shows.
    Met seen;
    AddDrawings(places, at, place, seen);
    return place.empty() ? Step::Climb : Step::Owner;
}

void WritePlaces::KeepUnderUndrawn(LONG id, LONG ownerId, const WritePlace& own)
{
    if (throughWholes_.count(ownerId)) {
        underUndrawn_[id] = {ownerId, own};
        return;
    }
    const auto under = underUndrawn_.find(ownerId);
    if (under == underUndrawn_.end()) return;
    UnderUndrawn kept = under->second;
    AddPlace(kept.place, own);
    underUndrawn_[id] = std::move(kept);
}

const WritePlace& WritePlaces::Place(LMObject* object)
{
    return Place(object, GetObjectId(object));
}

const WritePlace& WritePlaces::Place(LMObject* object, LONG id)
{
    if (auto found = kept_.find(id); found != kept_.end()) return found->second;
    if (const FoundObject* found = Found(id)) {
        if (found->throughWholes) throughWholes_.insert(id);
        if (found->underUndrawn.owner) underUndrawn_[id] = found->underUndrawn;
        return kept_.emplace(id, NotePlace(*found)).first->second;
    }
    // Asked again while it is worked out (a drawing the object itself owns), or nested too deep:
    // fails closed, and so does every place that takes this one in.
    static const WritePlace cut{kNoDiagram};
    if (std::find(keeping_.begin(), keeping_.end(), id) != keeping_.end() || keeping_.size() + path_.size() >= kWalkDepth)
        return cut;
    // An own place as the call found it is the same whatever asked for it, in any note: a walk
    // from it goes no further than the object itself, and the checks above passed.
    const Kind kind = ClassOf(object).kind;
    const bool memoised = memo_ && asFound_ && HasOwnPlace(kind);
    if (memoised)
        if (auto known = memo_->ownPlaces.find(id); known != memo_->ownPlaces.end()) return known->second;
    keeping_.push_back(id);
    WritePlace place;
    const auto visit = [&](LMObject* at, LONG atId) { return Walk::VisitPlace(*this, at, atId, object, id, kind, place); };
    Walk::Up<const decltype(visit)> walk(visit, path_, PartListNames());
    const Walk::End end = walk.From(object, id);
    keeping_.pop_back();
    // What a whole met gave one owned by none is no owner's; a walk cut short fails closed.
    if (walk.StartsAtWholes()) throughWholes_.insert(id);
    if (walk.StartsAtWholes() || end == Walk::End::Cut) underUndrawn_.erase(id);
    if (end == Walk::End::Cut) AddDiagram(place, kNoDiagram);
    // A label definition kept per diagram of a shared frame is that diagram's alone; one that
    // names a diagram not showing its frame (a submitted copy's) is its frame's.
    if (end != Walk::End::Cut && kind == Kind::Label) {
        bool named = false;
        const LONG diagramId = GetIntegerAttribute(object, u"DiagramId", main_.m_currentCase, &named);
        if (named && std::binary_search(place.begin(), place.end(), diagramId)) place = {diagramId};
    }
    if (memoised && end != Walk::End::Cut && (place.empty() || place.front() != kNoDiagram))
        return memo_->ownPlaces.emplace(id, std::move(place)).first->second;
    WritePlace& kept = kept_[id];
    kept = std::move(place);
    return kept;
}

WritePlace WritePlaces::Of(LMObject* object)
{
    return Settled(Place(object));
}

FoundObject WritePlaces::Find(LMObject* object)
{
    const LONG id = GetObjectId(object);
    const WritePlace& kept = Place(object, id);
    FoundObject found;
    found.place = Settled(kept);
    found.templatePart = IsTemplatePart(object);
    found.cut = (!kept.empty() && kept.front() == kNoDiagram) || cutTemplate_.count(id) != 0;
    found.throughWholes = throughWholes_.count(id) != 0;
    if (ClassOf(object).kind == Kind::Other)
        if (ComPtr<LMObject> owner = GetObjectFrame(object)) found.owner = GetObjectId(owner.Get());
    if (const auto under = underUndrawn_.find(id); under != underUndrawn_.end()) found.underUndrawn = under->second;
    return found;
}

bool WritePlaces::IsCut(LMObject* object)
{
    if (const FoundObject* found = Found(object)) return found->cut;
    const WritePlace& place = Place(object);
    return (!place.empty() && place.front() == kNoDiagram) || cutTemplate_.count(GetObjectId(object)) != 0;
}

bool WritePlaces::ThroughWholes(LMObject* object)
{
    Place(object);
    return throughWholes_.count(GetObjectId(object)) != 0;
}

const UnderUndrawn* WritePlaces::UnderUndrawnOwner(LMObject* object)
{
    const LONG id = GetObjectId(object);
    Place(object, id);
    const auto under = underUndrawn_.find(id);
    return under != underUndrawn_.end() ? &under->second : nullptr;
}

bool WritePlaces::IsOwnedBy(LMObject* object, LONG owner)
{
    // An object the call changed is owned as its note says; any other as it is.
    const auto ownerOf = [&](LONG id, LMObject* at) -> LONG {
        if (const FoundObject* found = Found(id)) return found->owner;
        ComPtr<LMObject> up = GetObjectFrame(at);
        return up ? GetObjectId(up.Get()) : 0;
    };
    LONG at = ownerOf(GetObjectId(object), object);
    for (size_t depth = 0; at != 0 && depth < kWalkDepth; ++depth) {
        if (at == owner) return true;
        ComPtr<LMObject> next = ObjectWithId(main_, at);
        if (!next) return false;
        at = ownerOf(at, next.Get());
    }
    return false;
}

bool WritePlaces::KeepsPartLists(LMObject* holder)
{
    return !ClassOf(holder).parts.empty();
}

bool WritePlaces::IsPartList(LMObject* holder, const OLECHAR* attribute)
{
    const std::vector<const OLECHAR*>& parts = ClassOf(holder).parts;
    const std::u16string_view name(attribute ? attribute : u"");
    return std::any_of(parts.begin(), parts.end(), [&](const OLECHAR* list) { return name == list; });
}

WritePlace WritePlaces::DrawnOn(LMObject* object)
{
    WritePlace place;
    if (!IsPlantObject(object)) return place;
    Walk::Met seen;
    Walk::AddDrawings(*this, object, place, seen);
    return place;
}

WritePlace WritePlaces::DrawnWithWholes(LMObject* object)
{
    // A part shows where its whole is drawn: an owned one through its owner, one owned by none
    // through the wholes that list it. A walk cut short keeps what it found: fewer diagrams
    // here ask more of the call, never less.
    WritePlace place;
    Walk::From(*this, object, [&](LMObject* at, LONG) {
        if (ClassOf(at).kind != Kind::Other) return Walk::Step::Stop;
        Walk::Met drawings;
        Walk::AddDrawings(*this, at, place, drawings);
        return Walk::Step::Climb;
    });
    // A drawing met through a walk cut short is no drawing: fewer drawings ask more.
    if (!place.empty() && place.front() == kNoDiagram) place.erase(place.begin());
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
    // Most objects a call changes are on a diagram: answered without a walk. One that belongs to
    // no diagram was reached from by the same climb with nothing found, so every object this
    // walk meets belongs to no diagram either (or is a note, which says whether it was the
    // template's).
    if (Place(object) != WritePlace{}) return false;
    const Walk::End end = Walk::From(*this, object, [&](LMObject* at, LONG atId) {
        if (const FoundObject* found = Found(atId)) return found->templatePart ? Walk::Step::Found : Walk::Step::Stop;
        if (IsObjectClassMember(at, u"ExpansionTemplate")) return Walk::Step::Found;
        if (ForEachListing(QueryTo<LMObject2>(at).Get(), CComBSTR(u"Items"),
                           [](LMObject* holder) { return IsObjectClassMember(holder, u"ExpansionTemplate"); }))
            return Walk::Step::Found;
        return Walk::Step::Climb;
    });
    // Cut short, it fails closed as an ordinary object (IsCut), not as the template's.
    if (end == Walk::End::Cut) cutTemplate_.insert(GetObjectId(object));
    return end == Walk::End::Found;
}

void WritePlaces::ForEachFollower(LMObject* object, const std::function<void(LMObject*)>& f)
{
    ForEachWhole(object, PartListNames(), true, [&](LMObject* whole) {
        f(whole);
        return false;
    });
    for (const OLECHAR* list : ClassOf(object).parts) ForEachListed(object, list, f);
}

bool WritePlaces::IsDiagramState(LMObject* object)
{
    // Cut short, it is not: no review admits it.
    return Walk::From(*this, object, [&](LMObject* at, LONG) {
               return ClassOf(at).kind == Kind::Diagram ? Walk::Step::Found : Walk::Step::Owner;
           }) == Walk::End::Found;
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
