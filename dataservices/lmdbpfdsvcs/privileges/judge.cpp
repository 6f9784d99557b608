// The judge of a client's call: the host tells it of each object before the call first changes
// it (NoteWriteTarget), then hands it the transaction's write set before it commits
// (JudgeWrites). The rule it applies, whatever request or method wrote and whatever its handler
// asked: README.md in this folder.
#include <algorithm>
#include <iterator>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "attributeaccess.h"
#include "dataserviceutils.h"
#include "main.h"
#include "privileges/writejudge.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutils_review.h"
#include "variantutil.h"
#include "win/wintext.h"

namespace LMDBPFDSvcs {

namespace {

/// What a write that needs a diagram wrote there, as far as an admission of a kind goes.
constexpr unsigned kMarkUp = 1; ///< mark-up, which the mark-up rule may admit
constexpr unsigned kUpkeep = 2; ///< a plant bag emptied or a client id reset and nothing else of the object
constexpr unsigned kReview = 4; ///< a diagram's record or state, change marks, mark-up it destroys: a review step's

} // namespace

/// The diagrams a call's writes need, in the order first needed, each with the kinds every write
/// that needs it shares.
class WriteJudge::Needs {
public:
    void Add(const WritePlace& ids, unsigned kinds)
    {
        for (LONG id : ids) {
            auto [at, added] = kinds_.try_emplace(id, kinds);
            if (added) order_.push_back(id);
            else at->second &= kinds;
        }
    }
    const std::vector<LONG>& Order() const { return order_; }
    unsigned Kinds(LONG id) const { return kinds_.at(id); }
    /// The objects whose place relations the call changed: what they are drawn by or part of.
    void AddPlaceWrite(LONG id) { placeWrites_.insert(id); }
    bool PlaceWritten(LONG id) const { return placeWrites_.count(id) != 0; }
    /// The objects a part list gained or lost: their wholes are not those the call found.
    void AddWholesChanged(LONG id) { wholesChanged_.insert(id); }
    bool WholesChanged(LONG id) const { return wholesChanged_.count(id) != 0; }
    /// The objects whose values the call wrote and whose place it moved between drawings and
    /// where wholes give one, with their kinds: weighed once every part list written is known.
    void AddDrawnAnewValue(LONG id, unsigned kinds) { drawnAnewValues_.emplace_back(id, kinds); }
    const std::vector<std::pair<LONG, unsigned>>& DrawnAnewValues() const { return drawnAnewValues_; }

private:
    std::unordered_map<LONG, unsigned> kinds_;
    std::vector<LONG> order_;
    std::unordered_set<LONG> placeWrites_;
    std::unordered_set<LONG> wholesChanged_;
    std::vector<std::pair<LONG, unsigned>> drawnAnewValues_;
};

namespace {

/// The ids in one sorted list and not the other: the change marks a write added or took away.
std::vector<LONG> MarksChanged(const std::vector<LONG>& before, const std::vector<LONG>& after)
{
    std::vector<LONG> changed;
    std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(changed));
    return changed;
}

/// The diagrams of one place that are not in the other (the place of none left out).
WritePlace Beyond(const WritePlace& place, const WritePlace& other)
{
    WritePlace beyond;
    std::set_difference(place.begin(), place.end(), other.begin(), other.end(), std::back_inserter(beyond));
    if (!beyond.empty() && beyond.front() == kNoDiagram) beyond.erase(beyond.begin());
    return beyond;
}

/// The ids of the objects a written attribute gained or lost; the array is freed.
std::vector<LONG> TakeIds(SAFEARRAY* objects)
{
    std::vector<LONG> ids;
    if (!objects) return ids;
    LONG low = 0, high = -1;
    if (SUCCEEDED(SafeArrayGetLBound(objects, 1, &low)) && SUCCEEDED(SafeArrayGetUBound(objects, 1, &high)))
        for (LONG i = low; i <= high; ++i) {
            LONG id = 0;
            if (SUCCEEDED(SafeArrayGetElement(objects, &i, &id))) ids.push_back(id);
        }
    SafeArrayDestroy(objects);
    return ids;
}

/// Whether the object's plant bag now holds no entry: the write emptied it.
bool BagEmptied(LMObject* object)
{
    ComPtr<LMPropertyBag> bag;
    LONG count = 0;
    return SUCCEEDED(object->GetPropertyBag(&bag)) && (!bag || (SUCCEEDED(bag->GetCount(&count)) && count == 0));
}

/// Whether the object's client id is now unset or empty: the write reset it.
bool ClientIdReset(LMObject* object)
{
    CComBSTR text;
    GetNamedAttributeXMLText(object, u"ClientId", LM_CASE_BASE, text);
    return text.Length() == 0;
}

} // namespace

const WriteJudge::Before* WriteJudge::NoteOf(LONG id) const
{
    const auto noted = before_.find(id);
    return noted != before_.end() ? &noted->second : nullptr;
}

AsFound WriteJudge::FoundInNotes()
{
    return [this](LONG id) -> const FoundObject* { return NoteOf(id); };
}

/// Adds what one entry of the write set needs for what the object holds. A value of its own (a
/// name, a field, a bag, a value, a list that is no place relation) needs where the object
/// belongs as it was and as it is (but for rule 3's drawings anew and undrawn, weighed after every
/// write by AddDrawnAnewValueNeeds); a made object where it is, a deleted one where it was. A
/// place relation (writeplaces.h) changes where objects belong, which the moves judge. Change
/// marks alone need the diagrams whose marks changed. The host tells only what changed: what the
/// call wrote and left as it found it is not in the write set and asks nothing.
void WriteJudge::AddValueNeeds(LMComException& scope, LMQTransactionWrites* writes, LONG index, WritePlaces& places,
                               Needs& needs)
{
    LONG id = 0, kinds = 0, attributes = 0;
    ThrowIfFailed(scope, writes->GetWrite(index, &id, &kinds, &attributes));
    if (kinds & LMQ_WRITE_CREATED && kinds & LMQ_WRITE_DELETED) return; // made and gone again
    const Before* was = NoteOf(id);
    // An object the call found and never told of (its note failed) is judged as the client's own.
    if (!was && !(kinds & LMQ_WRITE_CREATED)) needs.Add({kNoDiagram}, 0);
    const bool reviewing = !reviewed_.empty();
    ComPtr<LMObject> object = kinds & LMQ_WRITE_DELETED ? nullptr : ObjectWithId(main_, id);
    if (!object) {
        if (was) needs.Add(was->place, (was->markUp ? kMarkUp | kReview : 0) | (was->diagramState ? kReview : 0));
        return;
    }
    bool value = (kinds & (LMQ_WRITE_CREATED | LMQ_WRITE_FIELDS | LMQ_WRITE_BAG)) != 0;
    bool marks = false, clientId = false, other = (kinds & (LMQ_WRITE_CREATED | LMQ_WRITE_FIELDS)) != 0;
    const bool whole = places.KeepsPartLists(object.Get());
    for (LONG position = 0; position < attributes; ++position) {
        CComBSTR name;
        SAFEARRAY* objects = nullptr;
        VARIANT_BOOL keptInStep = VARIANT_FALSE;
        ThrowIfFailed(scope, writes->GetWrittenAttribute(index, position, &name, &objects, &keptInStep));
        // What it gained or lost is noted: the moves judge it. A part list's tell whose wholes
        // changed.
        if (whole && places.IsPartList(object.Get(), name))
            for (LONG part : TakeIds(objects)) needs.AddWholesChanged(part);
        else if (objects)
            SafeArrayDestroy(objects);
        if (_wcsicmp(name, u"Changed") == 0) {
            marks = true;
        } else if (places.IsPlaceRelation(object.Get(), name)) {
            needs.AddPlaceWrite(id);
        } else {
            value = true;
            const bool isClientId = _wcsicmp(name, u"ClientId") == 0;
            clientId = clientId || isClientId;
            other = other || !isClientId;
        }
    }
    if (value) {
        // Upkeep is a bag emptied, or a client id reset, and nothing else of the object.
        const bool upkeep = !marks && !other &&
                            (clientId ? !(kinds & LMQ_WRITE_BAG) && ClientIdReset(object.Get()) : BagEmptied(object.Get()));
        const bool markUp = places.IsMarkUp(object.Get());
        const unsigned kind = (upkeep ? kUpkeep : 0) | (markUp ? kMarkUp : 0) |
                              (reviewing && places.IsDiagramState(object.Get()) ? kReview : 0);
        const WritePlace place = places.Of(object.Get());
        // One whose place moved between drawings and its wholes' (its own or an owner's) may be
        // drawn anew or undrawn: weighed once the part lists the call wrote are known.
        if (was && place != was->place &&
            (was->underUndrawn.owner || was->throughWholes != places.ThroughWholes(object.Get()) ||
             places.UnderUndrawnOwner(object.Get()))) {
            needs.AddDrawnAnewValue(id, kind);
        } else {
            // One the call took off every diagram is judged where it was: shown nowhere now, it
            // asks nothing more of the client.
            if (!was || place != WritePlace{kNoDiagram}) needs.Add(place, kind);
            if (was) needs.Add(was->place, (kind & ~kMarkUp) | (was->markUp ? kMarkUp : 0));
        }
    }
    if (!marks) return;
    // Marks are kept per diagram of the object's frame: those a write changed are the diagrams it
    // needs, of those that show the frame; any other mark is the frame's.
    const WritePlace place = places.Of(object.Get());
    const std::vector<LONG> changed = MarksChanged(was ? was->marks : std::vector<LONG>{}, places.ChangeMarks(object.Get()));
    std::vector<LONG> shown;
    for (LONG mark : changed)
        if (std::binary_search(place.begin(), place.end(), mark)) shown.push_back(mark);
    if (!changed.empty()) needs.Add(shown.empty() ? place : shown, kReview | (places.IsMarkUp(object.Get()) ? kMarkUp : 0));
}

/// Rule 3 (README.md): a plant object drawn nowhere and owned by none as the call found it (its
/// place its wholes', or none) that the call draws, or one drawn and owned by none that the call
/// takes off its last drawing, its wholes as the call found them, is judged with the parts it owns
/// at any depth, which follow it, by the drawings the call leaves them: the place the wholes give
/// on the side where it is drawn nowhere is neither left nor asked (none: empty). The sides they
/// are judged by, as the call found them and as it leaves them; none for any other object (the
/// template's, a walk cut short, one whose wholes or owners the call changed, one drawn nowhere
/// on both sides).
std::optional<WriteJudge::Sides> WriteJudge::DrawnAnewOrUndrawn(WritePlaces& places, WritePlaces& found, const Needs& needs,
                                                                  LMObject* object, const FoundObject& was,
                                                                  const WritePlace& now)
{
    const LONG id = GetObjectId(object);
    if (was.cut || was.templatePart || needs.WholesChanged(id) || places.IsCut(object)) return std::nullopt;
    const auto ownedByNone = [](LMObject* at) { return !GetObjectFrame(at); };
    // The plant object itself.
    const bool throughWholes = places.ThroughWholes(object);
    if (was.throughWholes && !throughWholes && ownedByNone(object)) return Sides{{}, now};
    if (!was.throughWholes && throughWholes && was.owner == 0) return Sides{was.place, {}};
    if (was.throughWholes || throughWholes) return std::nullopt;
    // A part it owns: drawn anew, the owner that gave the part its place as found is drawn now;
    // undrawn, the one that gives it its place now was drawn as found.
    if (const LONG owner = was.underUndrawn.owner) {
        ComPtr<LMObject> whole = ObjectWithId(main_, owner);
        if (whole && !needs.WholesChanged(owner) && !places.ThroughWholes(whole.Get()) && ownedByNone(whole.Get()) &&
            !places.IsCut(whole.Get()) && places.IsOwnedBy(object, owner))
            return Sides{was.underUndrawn.place, now};
    }
    if (const UnderUndrawn* under = places.UnderUndrawnOwner(object)) {
        const LONG owner = under->owner;
        ComPtr<LMObject> whole = ObjectWithId(main_, owner);
        if (whole && !needs.WholesChanged(owner) && !found.ThroughWholes(whole.Get()) && !found.IsCut(whole.Get()) &&
            found.IsOwnedBy(object, owner))
            return Sides{was.place, under->place};
    }
    return std::nullopt;
}

/// Adds what the values of the objects drawn anew or undrawn need (AddValueNeeds): their places as
/// found and as left, rule 3's sides where it applies.
void WriteJudge::AddDrawnAnewValueNeeds(WritePlaces& places, WritePlaces& found, Needs& needs)
{
    for (const auto& [id, kind] : needs.DrawnAnewValues()) {
        const Before& was = before_.at(id);
        ComPtr<LMObject> object = ObjectWithId(main_, id);
        if (!object) continue;
        const WritePlace now = places.Of(object.Get());
        Sides sides{was.place, now};
        if (auto drawn = DrawnAnewOrUndrawn(places, found, needs, object.Get(), was, now)) sides = std::move(*drawn);
        // One the call took off every diagram is judged where it was: shown nowhere now, it asks
        // nothing more of the client.
        if (sides.after != WritePlace{kNoDiagram}) needs.Add(sides.after, kind);
        needs.Add(sides.before, (kind & ~kMarkUp) | (was.markUp ? kMarkUp : 0));
    }
}

/// Adds what one object's move needs, given what the call found of it, and answers whether its
/// place changed. Where an object belongs changes only with the privilege of where it was. One
/// that comes to belong to a diagram needs where it belonged as the call found it (the client's
/// global privilege for none) and the diagram it joins; one that leaves a diagram needs that
/// diagram; one whose place is as it was needs nothing for the relation. Drawing a plant object on
/// a diagram, itself or through a part it is drawn by, or taking such a drawing away, needs that
/// drawing's diagram alone, as does a set that a diagram joins or leaves; so does a part the call
/// did not change (`changed` false) that follows a whole drawn there. An object drawn anew when the
/// call found it drawn nowhere, or taken off its last drawing, and the parts it owns, are judged by
/// the drawings the call leaves them (DrawnAnewOrUndrawn): where its wholes show is neither joined
/// nor left by them, and their values ask it of neither side (AddDrawnAnewValueNeeds). The
/// template's objects need the global privilege for a move and for a change of what they are
/// drawn by or part of; their values and their deletion ask it as those of what belongs to no
/// diagram (AddValueNeeds), with the admissions of their kinds.
/// An object a walk up from which was cut short fails closed: its move asks the global privilege
/// and where it was and is.
bool WriteJudge::AddMoveNeed(WritePlaces& places, WritePlaces& found, Needs& needs, LMObject* object, const FoundObject& was,
                             unsigned kind, bool changed)
{
    const LONG id = GetObjectId(object);
    const WritePlace now = places.Of(object);
    const bool moved = now != was.place;
    if (!moved && !needs.PlaceWritten(id)) return false;
    if (was.cut || places.IsCut(object)) {
        needs.Add({kNoDiagram}, 0);
        needs.Add(was.place, kind);
        needs.Add(now, kind);
        return moved;
    }
    if (was.templatePart) needs.Add({kNoDiagram}, 0);
    if (!moved || was.templatePart) return moved;
    // Drawn anew or undrawn, itself or with its owner: the side whose place was its wholes'
    // counts as none.
    WritePlace before = was.place, after = now;
    if (auto sides = DrawnAnewOrUndrawn(places, found, needs, object, was, now)) {
        before = std::move(sides->before);
        after = std::move(sides->after);
    }
    const WritePlace gained = Beyond(after, before), lost = Beyond(before, after);
    needs.Add(lost, kind);
    if (gained.empty() || places.IsDiagramSet(object)) {
        needs.Add(gained, kind);
        return true;
    }
    const WritePlace drawn = changed ? places.DrawnOn(object) : places.DrawnWithWholes(object);
    const WritePlace joined = Beyond(gained, drawn);
    needs.Add(Beyond(gained, joined), kind); // drawn there: that diagram alone
    if (joined.empty()) return true;
    needs.Add(before, kind);
    needs.Add(joined, kind);
    return true;
}

/// Adds what the moves of the call need: of each object it changed, and of each object whose
/// place followed a moved one without being written (the whole a part newly drawn draws, the
/// undrawn parts that follow a whole), as far as places moved. A deleted object is judged by its
/// write.
void WriteJudge::AddMoveNeeds(WritePlaces& places, WritePlaces& found, Needs& needs)
{
    std::vector<LONG> ids;
    ids.reserve(before_.size());
    for (const auto& noted : before_) ids.push_back(noted.first);
    std::sort(ids.begin(), ids.end()); // the first diagram refused is the same from run to run
    std::unordered_set<LONG> weighed(ids.begin(), ids.end());
    std::vector<ComPtr<LMObject>> moved;
    for (LONG id : ids) {
        const Before& was = before_.at(id);
        ComPtr<LMObject> object = ObjectWithId(main_, id);
        if (!object) continue;
        const unsigned kind = (was.markUp ? kMarkUp : 0) | (was.diagramState ? kReview : 0);
        if (AddMoveNeed(places, found, needs, object.Get(), was, kind, true)) moved.push_back(object);
    }
    // An object no write reached is as the call found it, but for what it reaches that the call
    // changed: worked out on the plant as it is, with the notes standing for those (`found`).
    for (size_t i = 0; i < moved.size(); ++i)
        places.ForEachFollower(moved[i].Get(), [&](LMObject* follower) {
            if (!weighed.insert(GetObjectId(follower)).second) return;
            const FoundObject was = found.Find(follower);
            if (AddMoveNeed(places, found, needs, follower, was, 0, false)) moved.emplace_back(follower);
        });
}

/// Whether the judge admits the need: what a review step writes on a diagram its test admitted,
/// writes of mark-up on a diagram the mark-up rule admitted, upkeep wherever it was admitted, or
/// a diagram the client might author as the call found it.
bool WriteJudge::Admitted(LONG id, unsigned kinds, LMObject* diagram)
{
    if ((kinds & kReview) && reviewed_.count(id)) return true;
    if ((kinds & kMarkUp) && MarkUpAdmitted(id)) return true;
    if ((kinds & kUpkeep) && upkeep_) return true;
    if (const auto noted = diagrams_.find(id); noted != diagrams_.end()) return noted->second.mayAuthor;
    return Holds(PrivilegeNeed::Author, diagram);
}

void WriteJudge::NoteWriteTarget(LMObject* object)
{
    if (!object || !main_.m_pObjectStore || !HasClient()) return;
    // The plant changes between notes: nothing found for one is kept for the next but what the
    // call's memo keeps (classes, and the own places of diagrams, frames and sets as the call
    // found them). Where the object was is worked out as the call found the plant: what it
    // changed already (a connector deleted before the pipe it drew) counts where it was.
    WritePlaces places(main_, classes_, FoundInNotes(), &memo_);
    Before before;
    static_cast<FoundObject&>(before) = places.Find(object);
    before.marks = places.ChangeMarks(object);
    before.markUp = places.IsMarkUp(object);
    before.diagramState = !reviewed_.empty() && places.IsDiagramState(object);
    const WritePlace place = before.place;
    before_[GetObjectId(object)] = std::move(before);
    // The call may delete or rename these diagrams, or change their rows: what the client may do
    // on each, and the name its user knows it by, are kept as they are now.
    for (LONG id : place) {
        if (id == kNoDiagram || diagrams_.count(id)) continue;
        ComPtr<LMObject> diagram = ObjectWithId(main_, id);
        if (!diagram) continue;
        CComBSTR name;
        main_.DiagramName(name, diagram.Get());
        const ULONG held = PrivilegesOn(diagram.Get());
        diagrams_[id] = {std::u16string(name.View()), (held & PrivilegeAuthorDrawing) != 0,
                         (held & (PrivilegeMarkupDrawing | PrivilegeAuthorDrawing)) != 0};
    }
}

void WriteJudge::JudgeWrites()
{
    if (!main_.m_pContext || !main_.m_pObjectStore || !HasClient()) return;
    LMTraceScope scope(u"Main::JudgeWrites");
    // A refusal raised in the call fails it, whoever caught it on the way: a step whose failure
    // the call outlives, a nested request or method.
    FailRefusedCall(scope);
    ComPtr<LMQTransactionWrites> writes = QueryTo<LMQTransactionWrites>(main_.m_pContext.Get());
    // A host that cannot say what the call wrote leaves nothing to judge it by.
    if (!writes) scope.Throw(LM_LOCATION, E_ACCESSDENIED, u"The host does not tell what the call wrote");
    LONG count = 0;
    ThrowIfFailed(scope, writes->GetWriteCount(&count));
    if (count == 0) return; // a call that wrote nothing passes
    WritePlaces places(main_, classes_, {}, &memo_);
    WritePlaces found(main_, classes_, FoundInNotes(), &memo_);
    Needs needs;
    for (LONG i = 0; i < count; ++i) AddValueNeeds(scope, writes.Get(), i, places, needs);
    AddDrawnAnewValueNeeds(places, found, needs);
    AddMoveNeeds(places, found, needs);
    for (LONG id : needs.Order()) {
        ComPtr<LMObject> diagram = id == kNoDiagram ? nullptr : ObjectWithId(main_, id);
        const auto noted = diagrams_.find(id);
        const bool known = noted != diagrams_.end();
        if (id != kNoDiagram && !diagram && !known) continue; // made by the call and deleted again
        if (Admitted(id, needs.Kinds(id), diagram.Get())) continue;
        // A refused call leaves the case later requests write in as it was.
        if (caseBefore_) main_.m_currentCase = *caseBefore_;
        // Named as its user knows it, before the call renamed or deleted it.
        Refuse(scope, PrivilegeNeed::Author, diagram.Get(), known ? noted->second.name.c_str() : nullptr);
    }
}

void WriteJudge::ForgetWrites()
{
    before_.clear();
    memo_ = CallMemo{};
    diagrams_.clear();
    reviewed_.clear();
    markUpAsked_.clear();
    markUpShown_.reset();
    upkeep_ = false;
    check_ = RequestCheck{};
    toldRefusal_.Empty(); // a later call's error that holds its words is told
    ForgetCallRefusal();
    // Only a call changes the case: the next one begins at the case this one left.
    caseBefore_ = main_.m_currentCase;
}

} // namespace LMDBPFDSvcs

// ---- Main's side of the judge: the host's calls, forwarded

void Main::NoteWriteTarget(LMObject* object)
{
    Judge().NoteWriteTarget(object);
}

void Main::JudgeWrites()
{
    Judge().JudgeWrites();
}

void Main::ForgetWrites()
{
    Judge().ForgetWrites();
}

LMDBPFDSvcs::WriteJudge& Main::Judge()
{
    if (!m_judge) m_judge = std::make_unique<LMDBPFDSvcs::WriteJudge>(*this);
    return *m_judge;
}
