// The early checks: a handler asks about the diagram its request names and acts on as a whole
// (and about what no write set sees), before it asks the user anything or writes; where anything
// else a call writes lands is weighed by the judge of the call's writes alone (judge.cpp,
// README.md in this folder).
#include <string_view>
#include <utility>

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "dataserviceutils.h"
#include "events/hostmessages.h"
#include "main.h"
#include "privileges/writejudge.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutils_review.h"
#include "win/wintext.h"

namespace LMDBPFDSvcs {

namespace {

using Need = PrivilegeNeed;

/// The open's own refusal, which every refused read answers with.
constexpr OLECHAR kNoViewPrivilege[] = u"The current user does not have the view drawing privilege for this diagram";

/// What lets a client write mark-up on a diagram.
constexpr ULONG kMayMarkUp = PrivilegeMarkupDrawing | PrivilegeAuthorDrawing;

/// The words of a need's privilege in a refusal.
const OLECHAR* NeedWords(PrivilegeNeed need)
{
    return need == Need::View ? u"view drawing" : u"author drawing";
}

} // namespace

ULONG WriteJudge::PrivilegesOn(LMObject* diagram)
{
    if (diagram) return main_.DocumentPrivileges(diagram);
    ULONG held = 0;
    for (auto [name, bit] : {std::pair{MainName::AuthorDrawing, PrivilegeAuthorDrawing},
                             {MainName::ViewDrawing, PrivilegeViewDrawing},
                             {MainName::MarkupDrawing, PrivilegeMarkupDrawing}})
        if (HasGlobalPrivilege(main_, main_.Name(name))) held |= bit;
    return held;
}

bool WriteJudge::Holds(PrivilegeNeed need, LMObject* diagram)
{
    const ULONG held = PrivilegesOn(diagram);
    return (held & (need == Need::View ? PrivilegeViewDrawing : PrivilegeAuthorDrawing)) != 0;
}

/// The host's own calls, outside any client's request, are its business.
bool WriteJudge::HasClient()
{
    return IsClientCall(main_.m_pContext.Get());
}

bool WriteJudge::HasClientToAsk(PrivilegeNeed need)
{
    return need != Need::None && main_.m_pObjectStore && HasClient();
}

/// On unless the host's setting "Privileges::EarlyChecks" is "Off", which leaves the judge alone
/// to decide (so that a test can show the checks never refuse more than the judge would).
bool WriteJudge::EarlyChecksOn()
{
    if (!earlyChecks_) {
        CComBSTR value;
        ComPtr<LMQSettings> settings;
        if (main_.m_pContext && SUCCEEDED(main_.m_pContext->GetSettings(&settings)) && settings)
            settings->GetValue(CComBSTR(u"Privileges::EarlyChecks"), &value);
        earlyChecks_ = !(value && _wcsicmp(value, u"Off") == 0);
    }
    return *earlyChecks_;
}

/// Keeps the description of the refusal just recorded on the thread, so that the frames it
/// passes through tell it no second time.
void WriteJudge::RememberToldRefusal()
{
    ComPtr<IErrorInfo> info;
    toldRefusal_.Empty();
    if (GetErrorInfo(0, &info) == S_OK && info) {
        info->GetDescription(&toldRefusal_);
        SetErrorInfo(0, info.Get());
    }
}

/// E_ACCESSDENIED naming the privilege and the diagram (none: the client's global privilege),
/// by the name given, else the diagram's own. The same words go to the host as they are, for the
/// user to read; a refused read inside a request is shown to the user as the open's refusal
/// instead, and its request's frame answers it with no answer. The call remembers the refusal:
/// whoever catches it, the call fails with it when it ends.
void WriteJudge::Refuse(LMComException& scope, PrivilegeNeed need, LMObject* diagram, const OLECHAR* knownAs)
{
    CComBSTR name(knownAs);
    if (diagram && !knownAs) main_.DiagramName(name, diagram);
    OLECHAR text[320];
    if (diagram || knownAs)
        FormatWide(text, 320, u"The current user does not have the %ls privilege for diagram %ls", NeedWords(need),
                   name ? static_cast<const OLECHAR*>(name) : u"");
    else
        FormatWide(text, 320, u"The current user does not have the %ls privilege", NeedWords(need));
    const bool readInRequest = need == Need::View && check_.serving;
    check_.refused = true;
    check_.readRefused = readInRequest;
    if (callRefusals_++ == 0) callRefusal_ = text;
    Raise(scope, text, readInRequest);
}

void WriteJudge::Raise(LMComException& scope, const OLECHAR* text, bool readInRequest)
{
    if (main_.m_pContext && readInRequest) main_.m_messages.ShowMessage(CComBSTR(kNoViewPrivilege));
    if (main_.m_pContext && !readInRequest) main_.m_messages.ReportError(CComBSTR(text));
    SetErrorInfo(0, nullptr);
    scope.Record(LM_LOCATION, E_ACCESSDENIED, u"%ls", text);
    RememberToldRefusal();
    throw scope;
}

void WriteJudge::Require(PrivilegeNeed need, const Objects& diagrams, bool always)
{
    if (!HasClientToAsk(need)) return;
    if (need != Need::View && !always && !EarlyChecksOn()) return;
    for (const ComPtr<LMObject>& diagram : diagrams) {
        if (Holds(need, diagram.Get())) continue;
        LMTraceScope scope(u"Main::Authorise");
        Refuse(scope, need, diagram.Get());
    }
}

WriteJudge::Objects WriteJudge::PlaceOf(LMObject* object)
{
    WritePlaces places(main_, classes_);
    Objects diagrams;
    for (LONG id : places.Of(object)) diagrams.push_back(id == kNoDiagram ? nullptr : ObjectWithId(main_, id));
    return diagrams;
}

HRESULT WriteJudge::ServeAuthorised(const std::function<HRESULT()>& handler)
{
    // The check of the request a nested one interrupts comes back when it ends.
    struct CheckScope {
        RequestCheck& check;
        const RequestCheck outer = std::exchange(check, RequestCheck{true});
        ~CheckScope() { check = outer; }
    } scoped{check_};
    // A request's Case is taken as it is read, before its handler can ask; a refused request
    // leaves the case the later requests write in as it was (the judge of its writes puts back
    // the case of the call's first request).
    if (!caseBefore_) caseBefore_ = main_.m_currentCase;
    struct CaseKept {
        WriteJudge& judge;
        const LONG before;
        ~CaseKept()
        {
            if (judge.check_.refused) judge.main_.m_currentCase = before;
        }
    } kept{*this, main_.m_currentCase};
    const HRESULT hr = handler();
    // Only the refusal itself is answered so: a handler that went on past a refused read and
    // failed otherwise fails as it did.
    if (hr == E_ACCESSDENIED && check_.readRefused) {
        SetErrorInfo(0, nullptr); // the handler checked before it wrote anything or any answer
        // The call's own request answers its one refusal; one a request nested in the call
        // answered, or any other, fails the call when it ends.
        if (!scoped.outer.serving && callRefusals_ == 1) ForgetCallRefusal();
        return S_OK;
    }
    return hr;
}

void WriteJudge::AuthoriseDrawingsOf(PrivilegeNeed need, const Objects& objects)
{
    if (!HasClientToAsk(need)) return;
    for (const ComPtr<LMObject>& object : objects)
        if (object) Require(need, PlaceOf(object.Get()), true);
}

bool WriteJudge::AdmitMarkUpOnly(LMObject* diagram)
{
    if (!HasClientToAsk(Need::Author) || !diagram) return false;
    // The editor admits mark-up frame by frame before it writes. Mark-up belongs to every diagram
    // that shows its frame: the judge admits the call's writes of mark-up on each of those the
    // client may mark up or author (MarkUpAdmitted), and nothing else.
    const ULONG held = PrivilegesOn(diagram);
    if (held & kMayMarkUp) markUpAsked_.insert(GetObjectId(diagram));
    return (held & PrivilegeMarkupDrawing) && !(held & PrivilegeAuthorDrawing);
}

bool WriteJudge::MarkUpAdmitted(LONG id)
{
    if (markUpAsked_.empty()) return false;
    if (markUpAsked_.count(id)) return true;
    if (!markUpShown_) {
        markUpShown_.emplace();
        WritePlaces found(main_, classes_, FoundInNotes());
        for (LONG asked : markUpAsked_) {
            ComPtr<LMObject> frame, diagram = ObjectWithId(main_, asked);
            if (diagram) main_.DiagramSchematic(frame, diagram.Get(), SchematicCurrent);
            if (frame) {
                const WritePlace shown = found.Of(frame.Get());
                markUpShown_->insert(shown.begin(), shown.end());
            }
        }
    }
    if (!markUpShown_->count(id)) return false;
    if (const auto noted = diagrams_.find(id); noted != diagrams_.end()) return noted->second.mayMarkUp;
    ComPtr<LMObject> diagram = ObjectWithId(main_, id);
    return diagram && (PrivilegesOn(diagram.Get()) & kMayMarkUp);
}

void WriteJudge::AdmitReview(LMObject* diagram)
{
    if (diagram) reviewed_.insert(GetObjectId(diagram));
}

void WriteJudge::AdmitUpkeep()
{
    upkeep_ = true;
}

void WriteJudge::ForgetCallRefusal()
{
    callRefusal_.Empty();
    callRefusals_ = 0;
}

void WriteJudge::FailRefusedCall(LMComException& scope)
{
    if (callRefusals_ == 0) return;
    // A refused call leaves the case later requests write in as it was.
    if (caseBefore_) main_.m_currentCase = *caseBefore_;
    // Told at once, as the judge's verdict: what the call reported on the way goes with it.
    Raise(scope, callRefusal_, false);
}

bool WriteJudge::IsToldRefusal(const OLECHAR* description) const
{
    if (toldRefusal_.Length() == 0 || !description) return false;
    return std::u16string_view(description).find(toldRefusal_.View()) != std::u16string_view::npos;
}

} // namespace LMDBPFDSvcs

// ---- Main's early checks, as the handlers call them

HRESULT Main::ServeAuthorised(const std::function<HRESULT()>& handler)
{
    return Judge().ServeAuthorised(handler);
}

void Main::Authorise(LMDBPFDSvcs::PrivilegeNeed need, std::initializer_list<LMObject*> diagrams)
{
    LMDBPFDSvcs::WriteJudge::Objects given;
    for (LMObject* diagram : diagrams)
        if (diagram) given.emplace_back(diagram);
    Judge().Require(need, given);
}

void Main::AuthoriseDrawingsOf(LMDBPFDSvcs::PrivilegeNeed need, const std::vector<ComPtr<LMObject>>& objects)
{
    Judge().AuthoriseDrawingsOf(need, objects);
}

void Main::AuthoriseGlobal(LMDBPFDSvcs::PrivilegeNeed need)
{
    Judge().Require(need, {ComPtr<LMObject>()}, true);
}

bool Main::AdmitMarkUpOnly(LMObject* diagram)
{
    return Judge().AdmitMarkUpOnly(diagram);
}

void Main::AdmitReview(LMObject* diagram)
{
    Judge().AdmitReview(diagram);
}

void Main::AdmitUpkeep()
{
    Judge().AdmitUpkeep();
}

bool Main::IsToldRefusal(const OLECHAR* description) const
{
    return m_judge && m_judge->IsToldRefusal(description);
}
