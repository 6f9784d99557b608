// Who may do what. A client can send any request it likes, so the service cannot leave it to
// the client to honour the ReadOnly and Privileges it reports. The last word is what a client's
// call wrote: the host tells the service of each object before the call first changes it, then
// hands it the transaction's write set before it commits, and every diagram a written object
// belongs to, as it was and as it is, must be one the client may write (JudgeWrites), whatever
// request or method wrote it and whatever its handler asked. Handlers still ask early, on what
// they are about to change, for their precise messages and so that a refusal writes nothing.
#include "requestprivileges.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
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
    /// named, and whether it was mark-up.
    struct Before {
        WritePlace place;
        std::vector<LONG> marks;
        bool markUp = false;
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
    std::set<LONG> reviewed; ///< diagrams a review test admitted: the review step writes them
    std::set<LONG> markUp;   ///< diagrams the mark-up rule admitted, for writes of mark-up alone
    std::set<LONG> upkeep;   ///< diagrams a read admitted, for its writes of plant bags alone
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
    Main::JudgeState& state = main.Judge();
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
    CComBSTR& told = main.Judge().toldRefusal;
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
    RequestCheck& check = main.Judge().check;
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
    LMDBPFDSvcs::WritePlaces places(main, main.Judge().classes);
    Objects diagrams;
    for (LONG id : places.Of(object)) diagrams.push_back(id == kNoDiagram ? nullptr : ObjectWithId(main, id));
    return diagrams;
}

/// Restores the check of the request a nested one interrupted.
class RequestCheckScope {
public:
    RequestCheckScope(Main& main, RequestCheck check) : check_(main.Judge().check), outer_(std::exchange(check_, check)) {}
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
            if (main.Judge().check.refused) main.m_currentCase = before;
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

bool Main::HoldsMarkupOnly(LMObject* diagram)
{
    if (!HasClientToAsk(*this, Need::AuthorOrMarkup) || !diagram) return false;
    const ULONG held = PrivilegesOn(*this, diagram);
    const bool markUpOnly = (held & PrivilegeMarkupDrawing) && !(held & PrivilegeAuthorDrawing);
    // The editor admits mark-up alone, frame by frame, before it writes: the judge admits the
    // call's writes of mark-up on this diagram, and nothing else.
    if (markUpOnly) Judge().markUp.insert(GetObjectId(diagram));
    return markUpOnly;
}

void Main::AuthoriseByReview(LMObject* diagram)
{
    if (diagram) Judge().reviewed.insert(GetObjectId(diagram));
}

void Main::AdmitReadUpkeep(LMObject* diagram)
{
    if (diagram && Holds(*this, Need::View, diagram)) Judge().upkeep.insert(GetObjectId(diagram));
}

bool Main::IsToldRefusal(const OLECHAR* description) const
{
    if (!m_judge || m_judge->toldRefusal.Length() == 0 || !description) return false;
    return std::u16string_view(description).find(m_judge->toldRefusal.View()) != std::u16string_view::npos;
}

// ---- What a client's call wrote

namespace {

/// The ids of an array the host handed over (VT_I4 elements), which is let go.
std::vector<LONG> TakeIds(SAFEARRAY* array)
{
    std::vector<LONG> ids;
    if (!array) return ids;
    SafeArrayVector view;
    if (FAILED(view.Attach(array, true))) {
        SafeArrayDestroy(array);
        return ids;
    }
    for (ULONG i = 0; i < view.Count(); ++i) {
        CComVariant item;
        if (SUCCEEDED(view.GetItem(i, &item)) && item.vt == VT_I4) ids.push_back(item.lVal);
    }
    return ids;
}

/// What a write that needs a diagram wrote there, as far as an admission of a kind goes.
enum WriteKind : unsigned {
    kMarkUp = 1, ///< mark-up, which the mark-up rule may admit
    kBagOnly = 2, ///< a plant bag and nothing else of the object, which a read's upkeep may admit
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

/// Adds what one write needs. A write of the object itself needs where it belongs, as it was and
/// as it is. One of a list the database keeps its values in step with changes the values' side
/// of the relation: it needs where each object it gained or lost belongs, as it was and as it is,
/// so that putting an object on a list never makes it the client's. One of change marks alone
/// needs the diagrams whose marks it changed. An object the call deleted is judged where it was.
void AddWriteNeeds(LMComException& scope, Main& main, LMQTransactionWrites* writes, LONG index,
                   LMDBPFDSvcs::WritePlaces& places, Needs& needs)
{
    Main::JudgeState& state = main.Judge();
    LONG id = 0, kinds = 0, attributes = 0;
    ThrowIfFailed(scope, writes->GetWrite(index, &id, &kinds, &attributes));
    if (kinds & LMQ_WRITE_CREATED && kinds & LMQ_WRITE_DELETED) return; // made and gone again
    auto noteOf = [&](LONG of) -> const Main::JudgeState::Before* {
        const auto noted = state.before.find(of);
        return noted != state.before.end() ? &noted->second : nullptr;
    };
    // Where an object is now and where the call found it. One the call took off every diagram is
    // judged where it was: shown nowhere now, it asks nothing more of the client.
    const unsigned bagOnly = kinds == LMQ_WRITE_BAG && attributes == 0 ? kBagOnly : 0;
    auto addObject = [&](LMObject* now, const Main::JudgeState::Before* was) {
        if (now) {
            const WritePlace place = places.Of(now);
            if (!was || place != WritePlace{kNoDiagram}) needs.Add(place, (places.IsMarkUp(now) ? kMarkUp : 0) | bagOnly);
        }
        if (was) needs.Add(was->place, (was->markUp ? kMarkUp : 0) | bagOnly);
    };
    const Main::JudgeState::Before* was = noteOf(id);
    // An object the call found and never told of (its note failed) is judged as the client's own.
    if (!was && !(kinds & LMQ_WRITE_CREATED)) needs.Add({kNoDiagram}, 0);
    ComPtr<LMObject> object = kinds & LMQ_WRITE_DELETED ? nullptr : ObjectWithId(main, id);
    if (!object) return addObject(nullptr, was);
    bool whole = (kinds & (LMQ_WRITE_CREATED | LMQ_WRITE_FIELDS | LMQ_WRITE_BAG)) != 0;
    bool marks = false;
    for (LONG position = 0; position < attributes; ++position) {
        CComBSTR name;
        SAFEARRAY* objects = nullptr;
        VARIANT_BOOL keptInStep = VARIANT_FALSE;
        ThrowIfFailed(scope, writes->GetWrittenAttribute(index, position, &name, &objects, &keptInStep));
        const std::vector<LONG> ids = TakeIds(objects);
        if (keptInStep == VARIANT_FALSE) {
            if (_wcsicmp(name, u"Changed") == 0) marks = true;
            else whole = true;
            continue;
        }
        // One deleted since is judged where it was, by a write of its own.
        for (LONG other : ids) addObject(ObjectWithId(main, other).Get(), noteOf(other));
    }
    if (whole) addObject(object.Get(), was);
    if (!marks) return;
    // Marks are kept per diagram of the object's frame: those a write changed are the diagrams it
    // needs, of those that show the frame; any other mark is the frame's.
    const WritePlace place = places.Of(object.Get());
    const std::vector<LONG> changed = MarksChanged(was ? was->marks : std::vector<LONG>{}, places.ChangeMarks(object.Get()));
    std::vector<LONG> shown;
    for (LONG mark : changed)
        if (std::binary_search(place.begin(), place.end(), mark)) shown.push_back(mark);
    if (!changed.empty()) needs.Add(shown.empty() ? place : shown, places.IsMarkUp(object.Get()) ? kMarkUp : 0);
}

/// Whether the judge admits the need: a review test's diagram, writes of mark-up on a diagram
/// the mark-up rule admitted, writes of plant bags alone on a diagram a read admitted for its
/// upkeep, or one the client might author as the call found it.
bool Admitted(Main& main, LONG id, unsigned kinds, LMObject* diagram)
{
    Main::JudgeState& state = main.Judge();
    if (state.reviewed.count(id)) return true;
    if ((kinds & kMarkUp) && state.markUp.count(id)) return true;
    if ((kinds & kBagOnly) && state.upkeep.count(id)) return true;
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
    state.before[GetObjectId(object)] = {place, places.ChangeMarks(object), places.IsMarkUp(object)};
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
    for (LONG i = 0; i < count; ++i) AddWriteNeeds(scope, *this, writes.Get(), i, places, needs);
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
    state.upkeep.clear();
    // Only a call changes the case: the next one begins at the case this one left.
    state.caseBefore = m_currentCase;
}
