// Who may do what. A client can send any request it likes, so the service cannot leave it to
// the client to honour the ReadOnly and Privileges it reports. The last word is what a client's
// call wrote: the host tells the service of each object before the call first changes it, then
// hands it the transaction's write set before it commits (JudgeWrites): what an object holds
// needs every diagram it belongs to, as it was and as it is; where it belongs changes only with
// the privilege of where it was; whatever request or method wrote it and whatever its handler
// asked. Handlers still ask early, on what
// they are about to change, for their precise messages and so that a refusal writes nothing.
#include "requestprivileges.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <utility>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "dataserviceutils.h"
#include "main.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutils_review.h"
#include "variantutil.h"
#include "win/wintext.h"
#include "writeplaces.h"

using LMDBPFDSvcs::PrivilegeNeed;
using LMDBPFDSvcs::WritePlace;
using LMDBPFDSvcs::kNoDiagram;
using LMDBPFDSvcs::ObjectWithId;

/// The privilege check of the request being served (ServeAuthorised keeps one per request, a
/// request served inside another its own).
struct RequestCheck {
    bool serving = false;     ///< a request is being served (a refused read is answered, not failed)
    bool refused = false;     ///< a check refused the client
    bool readRefused = false; ///< the refusal was of a read
};

struct Main::JudgeState {
    RequestCheck check;
    /// The description of the last refusal told to the user, which the frames it passes through
    /// do not tell again.
    CComBSTR toldRefusal;
    /// Whether the handlers' write checks refuse (the host setting "Privileges::EarlyChecks"),
    /// read once.
    std::optional<bool> earlyChecks;
    /// A changed object as the call found it: where it belonged, the diagrams its change marks
    /// named, whether it was mark-up, a template's item no diagram drew (the template's), and a
    /// diagram or part of one's state (asked only while a review step is admitted).
    struct Before {
        WritePlace place;
        std::vector<LONG> marks;
        bool markUp = false;
        bool templateItem = false;
        bool diagramState = false;
    };
    std::unordered_map<LONG, Before> before; ///< by object id
    /// A diagram a changed object belonged to, as the call found it: the name its user knows and
    /// whether the client might author it, for a diagram the call renames, deletes or changes
    /// the rows of.
    struct Diagram {
        std::u16string name;
        bool mayAuthor = false;
    };
    std::unordered_map<LONG, Diagram> diagrams; ///< by id
    std::set<LONG> reviewed; ///< diagrams a review test admitted, for what the review step writes
    std::set<LONG> markUp;   ///< diagrams the mark-up rule admitted, for writes of mark-up alone
    bool upkeep = false;     ///< upkeep admitted: bags emptied and client ids reset, wherever
    std::optional<LONG> caseBefore; ///< the current case as the call began (its first request's, else the last call's end)
    /// What the judge read of each class, kept for the process: classes do not change.
    LMDBPFDSvcs::WriteClasses classes;
};

void Main::JudgeStateDeleter::operator()(JudgeState* state) const noexcept
{
    delete state;
}

Main::JudgeState& Main::Judge()
{
    if (!m_judge) m_judge.reset(new JudgeState);
    return *m_judge;
}

Main::JudgeState& JudgeOf(Main& main)
{
    return main.Judge();
}

namespace {

using Need = PrivilegeNeed;
using Objects = std::vector<ComPtr<LMObject>>;

/// The open's own refusal, which every refused read answers with.
constexpr OLECHAR kNoViewPrivilege[] = u"The current user does not have the view drawing privilege for this diagram";

/// The privileges a client holds on a diagram, or globally when there is none.
ULONG PrivilegesOn(Main& main, LMObject* diagram)
{
    if (diagram) return main.DocumentPrivileges(diagram);
    ULONG held = 0;
    for (auto [name, bit] : {std::pair{MainName::AuthorDrawing, PrivilegeAuthorDrawing},
                             {MainName::ViewDrawing, PrivilegeViewDrawing},
                             {MainName::MarkupDrawing, PrivilegeMarkupDrawing}})
        if (HasGlobalPrivilege(main, main.Name(name))) held |= bit;
    return held;
}

/// Whether the client holds the need on the diagram (null: its global privilege).
bool Holds(Main& main, PrivilegeNeed need, LMObject* diagram)
{
    const ULONG held = PrivilegesOn(main, diagram);
    return (held & (need == Need::View ? PrivilegeViewDrawing : PrivilegeAuthorDrawing)) != 0;
}

/// Whether there is a client to hold privileges: the host's own calls, outside any client's
/// request, are its business.
bool HasClient(Main& main)
{
    ComPtr<LMQClient> client;
    return main.m_pContext && SUCCEEDED(main.m_pContext->GetCurrentClient(&client)) && client;
}

/// Whether a check has a client to ask: the host's own calls, outside any client's request, pass.
bool HasClientToAsk(Main& main, PrivilegeNeed need)
{
    return need != Need::None && main.m_pObjectStore && HasClient(main);
}

/// Whether the handlers' write checks refuse: on unless the host's setting
/// "Privileges::EarlyChecks" is "Off", which leaves the judge alone to decide (so that a test can
/// show the checks never refuse more than the judge would).
bool EarlyChecksOn(Main& main)
{
    Main::JudgeState& state = JudgeOf(main);
    if (!state.earlyChecks) {
        CComBSTR value;
        ComPtr<LMQSettings> settings;
        if (main.m_pContext && SUCCEEDED(main.m_pContext->GetSettings(&settings)) && settings)
            settings->GetValue(CComBSTR(u"Privileges::EarlyChecks"), &value);
        state.earlyChecks = !(value && _wcsicmp(value, u"Off") == 0);
    }
    return *state.earlyChecks;
}

/// Keeps the description of the refusal just recorded on the thread, so that the frames it
/// passes through tell it no second time.
void RememberToldRefusal(Main& main)
{
    ComPtr<IErrorInfo> info;
    CComBSTR& told = JudgeOf(main).toldRefusal;
    told.Empty();
    if (GetErrorInfo(0, &info) == S_OK && info) {
        info->GetDescription(&told);
        SetErrorInfo(0, info.Get());
    }
}

/// The words of a need's privilege in a refusal.
const OLECHAR* NeedWords(PrivilegeNeed need)
{
    return need == Need::View ? u"view drawing" : u"author drawing";
}

/// E_ACCESSDENIED naming the privilege and the diagram (none: the client's global privilege),
/// by the name given, else the diagram's own. The same words go to the host as they are, for the
/// user to read; a refused read inside a request is shown to the user as the open's refusal
/// instead, and its request's frame answers it with no answer.
[[noreturn]] void Refuse(LMComException& scope, Main& main, PrivilegeNeed need, LMObject* diagram,
                         const OLECHAR* knownAs = nullptr)
{
    CComBSTR name(knownAs);
    if (diagram && !knownAs) main.DiagramName(name, diagram);
    OLECHAR text[320];
    if (diagram || knownAs)
        FormatWide(text, 320, u"The current user does not have the %ls privilege for diagram %ls", NeedWords(need),
                   name ? static_cast<const OLECHAR*>(name) : u"");
    else
        FormatWide(text, 320, u"The current user does not have the %ls privilege", NeedWords(need));
    RequestCheck& check = JudgeOf(main).check;
    const bool readInRequest = need == Need::View && check.serving;
    if (main.m_pContext && readInRequest) main.m_pContext->ShowMessage(CComBSTR(kNoViewPrivilege));
    if (main.m_pContext && !readInRequest) main.m_pContext->ReportError(CComBSTR(text));
    check.refused = true;
    check.readRefused = readInRequest;
    SetErrorInfo(0, nullptr);
    scope.Record(LM_LOCATION, E_ACCESSDENIED, u"%ls", text);
    RememberToldRefusal(main);
    throw scope;
}

/// Refuses the need on the first diagram (in the order given) the client lacks it on; a null
/// diagram stands for the client's global privilege. A write's check made early passes when the
/// setting leaves the judge alone to decide, unless the caller writes after the commit.
void Require(Main& main, PrivilegeNeed need, const Objects& diagrams, bool afterCommit = false)
{
    if (!HasClientToAsk(main, need)) return;
    if (need != Need::View && !afterCommit && !EarlyChecksOn(main)) return;
    for (const ComPtr<LMObject>& diagram : diagrams) {
        if (Holds(main, need, diagram.Get())) continue;
        LMTraceScope scope(u"Main::Authorise");
        Refuse(scope, main, need, diagram.Get());
    }
}

/// The diagrams an object belongs to now, by the judge's one rule (writeplaces.h); null for the
/// client's global privilege.
Objects PlaceOf(Main& main, LMObject* object)
{
    LMDBPFDSvcs::WritePlaces places(main, JudgeOf(main).classes);
    Objects diagrams;
    for (LONG id : places.Of(object)) diagrams.push_back(id == kNoDiagram ? nullptr : ObjectWithId(main, id));
    return diagrams;
}

/// Restores the check of the request a nested one interrupted.
class RequestCheckScope {
public:
    RequestCheckScope(Main& main, RequestCheck check) : check_(JudgeOf(main).check), outer_(std::exchange(check_, check)) {}
    ~RequestCheckScope() { check_ = outer_; }
    RequestCheckScope(const RequestCheckScope&) = delete;
    RequestCheckScope& operator=(const RequestCheckScope&) = delete;

private:
    RequestCheck& check_;
    RequestCheck outer_;
};

} // namespace

HRESULT Main::ServeAuthorised(const std::function<HRESULT()>& handler)
{
    RequestCheckScope check(*this, RequestCheck{true});
    JudgeState& state = Judge();
    // A request's Case is taken as it is read, before its handler can ask; a refused request
    // leaves the case the later requests write in as it was (the judge of its writes puts back
    // the case of the call's first request).
    if (!state.caseBefore) state.caseBefore = m_currentCase;
    struct CaseKept {
        Main& main;
        const LONG before;
        ~CaseKept()
        {
            if (JudgeOf(main).check.refused) main.m_currentCase = before;
        }
    } kept{*this, m_currentCase};
    const HRESULT hr = handler();
    if (FAILED(hr) && state.check.readRefused) {
        SetErrorInfo(0, nullptr); // the handler checked before it wrote anything or any answer
        return S_OK;
    }
    return hr;
}

void Main::Authorise(PrivilegeNeed need, std::initializer_list<LMObject*> diagrams)
{
    Objects given;
    for (LMObject* diagram : diagrams)
        if (diagram) given.emplace_back(diagram);
    Require(*this, need, given);
}

void Main::AdoptCaseOfDrawings(const Objects& objects)
{
    if (m_currentCase >= 0) return;
    for (const ComPtr<LMObject>& object : objects) {
        if (!object) continue;
        for (const ComPtr<LMObject>& diagram : PlaceOf(*this, object.Get()))
            if (diagram) return AdoptDiagramCase(diagram.Get());
    }
    if (m_pObjectStore) m_currentCase = PlantDefaultCase();
}

void Main::AuthoriseDrawingsOf(PrivilegeNeed need, const Objects& objects, bool afterCommit)
{
    // What a request acts on is known here, before it reads or writes a value per case.
    AdoptCaseOfDrawings(objects);
    if (!HasClientToAsk(*this, need)) return;
    for (const ComPtr<LMObject>& object : objects)
        if (object) Require(*this, need, PlaceOf(*this, object.Get()), afterCommit);
}

void Main::AuthoriseGlobal(PrivilegeNeed need)
{
    Require(*this, need, Objects{ComPtr<LMObject>()});
}

void Main::AuthoriseDrawingAnew(PrivilegeNeed need, const Objects& objects)
{
    if (!HasClientToAsk(*this, need)) return;
    LMDBPFDSvcs::WritePlaces places(*this, Judge().classes);
    for (const ComPtr<LMObject>& object : objects)
        if (object && places.IsTemplateItem(object.Get()))
            AuthoriseGlobal(need);
}

void Main::AuthoriseAttributeWrite(PrivilegeNeed need, LMObject* holder, const OLECHAR* attribute)
{
    if (!holder || !HasClientToAsk(*this, need)) return;
    LMDBPFDSvcs::WritePlaces places(*this, Judge().classes);
    if (!places.IsPlaceRelation(holder, attribute)) Require(*this, need, PlaceOf(*this, holder));
}

bool Main::AdmitMarkUpOnly(LMObject* diagram)
{
    if (!HasClientToAsk(*this, Need::AuthorOrMarkup) || !diagram) return false;
    const ULONG held = PrivilegesOn(*this, diagram);
    const bool markUpOnly = (held & PrivilegeMarkupDrawing) && !(held & PrivilegeAuthorDrawing);
    // The editor admits mark-up alone, frame by frame, before it writes: the judge admits the
    // call's writes of mark-up on this diagram, and nothing else.
    if (markUpOnly) Judge().markUp.insert(GetObjectId(diagram));
    return markUpOnly;
}

void Main::AdmitReview(LMObject* diagram)
{
    if (diagram) Judge().reviewed.insert(GetObjectId(diagram));
}

void Main::AdmitUpkeep()
{
    Judge().upkeep = true;
}

bool Main::IsToldRefusal(const OLECHAR* description) const
{
    if (!m_judge || m_judge->toldRefusal.Length() == 0 || !description) return false;
    return std::u16string_view(description).find(m_judge->toldRefusal.View()) != std::u16string_view::npos;
}

// ---- What a client's call wrote

namespace {

/// What a write that needs a diagram wrote there, as far as an admission of a kind goes.
enum WriteKind : unsigned {
    kMarkUp = 1, ///< mark-up, which the mark-up rule may admit
    kUpkeep = 2, ///< a plant bag emptied or a client id reset and nothing else of the object
    kReview = 4, ///< a diagram's record or state, change marks, mark-up it destroys: a review step's
};

/// The diagrams a call's writes need, in the order first needed, each with the kinds every write
/// that needs it shares.
class Needs {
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

private:
    std::unordered_map<LONG, unsigned> kinds_;
    std::vector<LONG> order_;
};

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

/// The note of an object the call changed, as it found it; null for one it made.
const Main::JudgeState::Before* NoteOf(Main::JudgeState& state, LONG id)
{
    const auto noted = state.before.find(id);
    return noted != state.before.end() ? &noted->second : nullptr;
}

/// Adds what one entry of the write set needs for what the object holds. A value of its own (a
/// name, a field, a bag, a value, a list that is no place relation) needs where the object
/// belongs as it was and as it is; a made object where it is, a deleted one where it was. A
/// place relation (writeplaces.h) changes where objects belong, which the moves judge. Change
/// marks alone need the diagrams whose marks changed. The host tells only what changed: what the
/// call wrote and left as it found it is not in the write set and asks nothing.
void AddValueNeeds(LMComException& scope, Main& main, LMQTransactionWrites* writes, LONG index,
                   LMDBPFDSvcs::WritePlaces& places, Needs& needs)
{
    Main::JudgeState& state = JudgeOf(main);
    LONG id = 0, kinds = 0, attributes = 0;
    ThrowIfFailed(scope, writes->GetWrite(index, &id, &kinds, &attributes));
    if (kinds & LMQ_WRITE_CREATED && kinds & LMQ_WRITE_DELETED) return; // made and gone again
    const Main::JudgeState::Before* was = NoteOf(state, id);
    // An object the call found and never told of (its note failed) is judged as the client's own.
    if (!was && !(kinds & LMQ_WRITE_CREATED)) needs.Add({kNoDiagram}, 0);
    const bool reviewing = !state.reviewed.empty();
    ComPtr<LMObject> object = kinds & LMQ_WRITE_DELETED ? nullptr : ObjectWithId(main, id);
    if (!object) {
        if (was) needs.Add(was->place, (was->markUp ? kMarkUp | kReview : 0) | (was->diagramState ? kReview : 0));
        return;
    }
    bool value = (kinds & (LMQ_WRITE_CREATED | LMQ_WRITE_FIELDS | LMQ_WRITE_BAG)) != 0;
    bool marks = false, clientId = false, other = (kinds & (LMQ_WRITE_CREATED | LMQ_WRITE_FIELDS)) != 0;
    for (LONG position = 0; position < attributes; ++position) {
        CComBSTR name;
        SAFEARRAY* objects = nullptr;
        VARIANT_BOOL keptInStep = VARIANT_FALSE;
        ThrowIfFailed(scope, writes->GetWrittenAttribute(index, position, &name, &objects, &keptInStep));
        if (objects) SafeArrayDestroy(objects); // what it gained or lost is noted: the moves judge it
        if (_wcsicmp(name, u"Changed") == 0) {
            marks = true;
        } else if (places.IsPlaceRelation(object.Get(), name)) {
            continue;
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
        // One the call took off every diagram is judged where it was: shown nowhere now, it asks
        // nothing more of the client.
        if (!was || place != WritePlace{kNoDiagram}) needs.Add(place, kind);
        if (was) needs.Add(was->place, (kind & ~kMarkUp) | (was->markUp ? kMarkUp : 0));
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

/// Adds what the moves of the objects the call changed need: where an object belongs changes
/// only with the privilege of where it was. One that comes to belong to a diagram needs where it
/// belonged as the call found it (the client's global privilege for none) and the diagram it
/// joins; one that leaves a diagram needs that diagram; one whose place is as it was needs
/// nothing for the relation. Drawing a plant object on a diagram, itself or through a part it is
/// drawn by, or taking such a drawing away, needs that drawing's diagram alone, as does a set
/// that a diagram joins or leaves; a template's item (the template's until an expansion draws
/// it) needs the global privilege for any change. A deleted object is judged by its write.
void AddMoveNeeds(Main& main, LMDBPFDSvcs::WritePlaces& places, Needs& needs)
{
    Main::JudgeState& state = JudgeOf(main);
    std::vector<LONG> ids;
    ids.reserve(state.before.size());
    for (const auto& noted : state.before) ids.push_back(noted.first);
    std::sort(ids.begin(), ids.end()); // the first diagram refused is the same from run to run
    for (LONG id : ids) {
        const Main::JudgeState::Before& was = state.before.at(id);
        ComPtr<LMObject> object = ObjectWithId(main, id);
        if (!object) continue;
        if (was.templateItem) {
            needs.Add({kNoDiagram}, 0);
            continue;
        }
        const WritePlace now = places.Of(object.Get());
        const WritePlace gained = Beyond(now, was.place), lost = Beyond(was.place, now);
        const unsigned kind = (was.markUp ? kMarkUp : 0) | (was.diagramState ? kReview : 0);
        needs.Add(lost, kind);
        if (gained.empty() || places.IsDiagramSet(object.Get())) {
            needs.Add(gained, kind);
            continue;
        }
        const WritePlace drawn = places.DrawnOn(object.Get());
        const WritePlace joined = Beyond(gained, drawn);
        needs.Add(Beyond(gained, joined), kind); // drawn there: that diagram alone
        if (joined.empty()) continue;
        needs.Add(was.place, kind);
        needs.Add(joined, kind);
    }
}

/// Whether the judge admits the need: what a review step writes on a diagram its test admitted,
/// writes of mark-up on a diagram the mark-up rule admitted, upkeep wherever it was admitted, or
/// a diagram the client might author as the call found it.
bool Admitted(Main& main, LONG id, unsigned kinds, LMObject* diagram)
{
    Main::JudgeState& state = JudgeOf(main);
    if ((kinds & kReview) && state.reviewed.count(id)) return true;
    if ((kinds & kMarkUp) && state.markUp.count(id)) return true;
    if ((kinds & kUpkeep) && state.upkeep) return true;
    if (const auto noted = state.diagrams.find(id); noted != state.diagrams.end()) return noted->second.mayAuthor;
    return Holds(main, Need::Author, diagram);
}

} // namespace

void Main::NoteWriteTarget(LMObject* object)
{
    if (!object || !m_pObjectStore || !HasClient(*this)) return;
    JudgeState& state = Judge();
    // The plant changes between notes: nothing found for one is kept for the next. Where the
    // object was is worked out as the call found the plant: what it changed already (a
    // connector deleted before the pipe it drew) counts where it was.
    LMDBPFDSvcs::WritePlaces places(*this, state.classes, [&state](LONG id) -> const WritePlace* {
        const auto noted = state.before.find(id);
        return noted != state.before.end() ? &noted->second.place : nullptr;
    });
    const WritePlace place = places.Of(object);
    const bool templateItem = places.IsTemplateItem(object);
    const bool diagramState = !state.reviewed.empty() && places.IsDiagramState(object);
    state.before[GetObjectId(object)] = {place, places.ChangeMarks(object), places.IsMarkUp(object), templateItem, diagramState};
    // The call may delete or rename these diagrams, or change their rows: what the client may do
    // on each, and the name its user knows it by, are kept as they are now.
    for (LONG id : place) {
        if (id == kNoDiagram || state.diagrams.count(id)) continue;
        ComPtr<LMObject> diagram = ObjectWithId(*this, id);
        if (!diagram) continue;
        CComBSTR name;
        DiagramName(name, diagram.Get());
        state.diagrams[id] = {std::u16string(name.View()), Holds(*this, Need::Author, diagram.Get())};
    }
}

void Main::JudgeWrites()
{
    if (!m_pContext || !m_pObjectStore || !HasClient(*this)) return;
    LMTraceScope scope(u"Main::JudgeWrites");
    ComPtr<LMQTransactionWrites> writes = QueryTo<LMQTransactionWrites>(m_pContext.Get());
    // A host that cannot say what the call wrote leaves nothing to judge it by.
    if (!writes) scope.Throw(LM_LOCATION, E_ACCESSDENIED, u"The host does not tell what the call wrote");
    LONG count = 0;
    ThrowIfFailed(scope, writes->GetWriteCount(&count));
    JudgeState& state = Judge();
    LMDBPFDSvcs::WritePlaces places(*this, state.classes);
    Needs needs;
    for (LONG i = 0; i < count; ++i) AddValueNeeds(scope, *this, writes.Get(), i, places, needs);
    AddMoveNeeds(*this, places, needs);
    for (LONG id : needs.Order()) {
        ComPtr<LMObject> diagram = id == kNoDiagram ? nullptr : ObjectWithId(*this, id);
        const auto noted = state.diagrams.find(id);
        const bool known = noted != state.diagrams.end();
        if (id != kNoDiagram && !diagram && !known) continue; // made by the call and deleted again
        if (Admitted(*this, id, needs.Kinds(id), diagram.Get())) continue;
        // A refused call leaves the case later requests write in as it was.
        if (state.caseBefore) m_currentCase = *state.caseBefore;
        // Named as its user knows it, before the call renamed or deleted it.
        Refuse(scope, *this, Need::Author, diagram.Get(), known ? noted->second.name.c_str() : nullptr);
    }
}

void Main::ForgetWrites()
{
    JudgeState& state = Judge();
    state.before.clear();
    state.diagrams.clear();
    state.reviewed.clear();
    state.markUp.clear();
    state.upkeep = false;
    // Only a call changes the case: the next one begins at the case this one left.
    state.caseBefore = m_currentCase;
}
