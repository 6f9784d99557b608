#pragma once
/// The judge of who may do what, and what it keeps of the call in progress: the handlers' early
/// checks and their refusals, the admissions, the notes of what the call changes and the verdict
/// on its writes before the host commits them. Main owns one and forwards its Authorise*, Admit*,
/// NoteWriteTarget, JudgeWrites and ForgetWrites to it. The rule it applies is stated once, in
/// this folder's README ("Who may do what").

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>
#include "com/bstr.h"
#include "objectdb/objectdb.h"
#include "privileges/requestprivileges.h"
#include "privileges/writeplaces.h"

class Main;
struct LMQTransactionWrites;
struct LMComException;

namespace LMDBPFDSvcs {

class WriteJudge {
public:
    using Objects = std::vector<ComPtr<LMObject>>;

    explicit WriteJudge(Main& main) : main_(main) {}
    WriteJudge(const WriteJudge&) = delete;
    WriteJudge& operator=(const WriteJudge&) = delete;

    // ---- The early checks (earlychecks.cpp)
    /// Serves a request's handler under a check of its own (Main::ServeAuthorised).
    HRESULT ServeAuthorised(const std::function<HRESULT()>& handler);
    /// Refuses the need on the first diagram (in the order given) the client lacks it on; a null
    /// diagram stands for the client's global privilege. A write's check passes when the setting
    /// leaves the judge alone to decide, unless it is asked `always` (what no judge sees).
    void Require(PrivilegeNeed need, const Objects& diagrams, bool always = false);
    /// The diagrams an object belongs to now, by the judge's one rule (writeplaces.h); null for
    /// the client's global privilege.
    Objects PlaceOf(LMObject* object);
    /// Whether a check has a client to ask: the host's own calls pass.
    bool HasClientToAsk(PrivilegeNeed need);
    void AuthoriseDrawingsOf(PrivilegeNeed need, const Objects& objects);
    bool AdmitMarkUpOnly(LMObject* diagram);
    void AdmitReview(LMObject* diagram);
    void AdmitUpkeep();
    bool IsToldRefusal(const OLECHAR* description) const;

    // ---- What a client's call wrote (judge.cpp)
    void NoteWriteTarget(LMObject* object);
    void JudgeWrites();
    void ForgetWrites();

private:
    /// The privilege check of the request being served (one per request, a request served inside
    /// another its own).
    struct RequestCheck {
        bool serving = false;     ///< a request is being served (a refused read is answered, not failed)
        bool refused = false;     ///< a check refused the client
        bool readRefused = false; ///< the refusal was of a read
    };
    /// A changed object as the call found it: where it belonged and whether it was the
    /// template's, the diagrams its change marks named, whether it was mark-up, and a diagram or
    /// part of one's state (asked only while a review step is admitted).
    struct Before : FoundObject {
        std::vector<LONG> marks;
        bool markUp = false;
        bool diagramState = false;
    };
    /// A diagram a changed object belonged to, as the call found it: the name its user knows and
    /// whether the client might author it, for a diagram the call renames, deletes or changes
    /// the rows of.
    struct Diagram {
        std::u16string name;
        bool mayAuthor = false;
        bool mayMarkUp = false; ///< "Markup Drawing" or "Author Drawing"
    };
    class Needs;

    // earlychecks.cpp
    ULONG PrivilegesOn(LMObject* diagram);
    bool Holds(PrivilegeNeed need, LMObject* diagram);
    /// Whether the mark-up rule admits writes of mark-up on the diagram: one showing the frame of
    /// a message's diagram the rule was asked of, that the client may mark up or author as the
    /// call found it. The frames' diagrams are worked out when first needed.
    bool MarkUpAdmitted(LONG id);
    bool HasClient();
    bool EarlyChecksOn();
    void RememberToldRefusal();
    [[noreturn]] void Refuse(LMComException& scope, PrivilegeNeed need, LMObject* diagram, const OLECHAR* knownAs = nullptr);
    /// Raises E_ACCESSDENIED with the text, told to the host as an error (a refused read inside a
    /// request: the open's refusal shown instead).
    [[noreturn]] void Raise(LMComException& scope, const OLECHAR* text, bool readInRequest);
    /// Fails the call with the first refusal raised in it, if any was.
    void FailRefusedCall(LMComException& scope);
    void ForgetCallRefusal();

    // judge.cpp
    AsFound FoundInNotes();
    const Before* NoteOf(LONG id) const;
    /// The places an object is judged by, as the call found it and as it leaves it.
    struct Sides {
        WritePlace before, after;
    };
    void AddValueNeeds(LMComException& scope, LMQTransactionWrites* writes, LONG index, WritePlaces& places, Needs& needs);
    void AddDrawnAnewValueNeeds(WritePlaces& places, WritePlaces& found, Needs& needs);
    std::optional<Sides> DrawnAnewOrUndrawn(WritePlaces& places, WritePlaces& found, const Needs& needs, LMObject* object,
                                            const FoundObject& was, const WritePlace& now);
    bool AddMoveNeed(WritePlaces& places, WritePlaces& found, Needs& needs, LMObject* object, const FoundObject& was,
                     unsigned kind, bool changed);
    void AddMoveNeeds(WritePlaces& places, WritePlaces& found, Needs& needs);
    bool Admitted(LONG id, unsigned kinds, LMObject* diagram);

    Main& main_;
    RequestCheck check_;
    // ---- Per call: cleared when the host tells the call ended (ForgetWrites).
    /// The description of the last refusal told to the user, which the frames it passes through
    /// do not tell again.
    CComBSTR toldRefusal_;
    /// The words of the first refusal raised in the call and how many were raised: whoever
    /// caught one (a step whose failure the call outlives, a nested request or method), the
    /// call fails with it when it ends (JudgeWrites), but for the one refused read its own
    /// request answers.
    CComBSTR callRefusal_;
    unsigned callRefusals_ = 0;
    std::unordered_map<LONG, Before> before_;    ///< the objects the call changed, by id
    CallMemo memo_; ///< what the places worked out for the call's notes and verdict share
    std::unordered_map<LONG, Diagram> diagrams_; ///< the diagrams they belonged to, by id
    std::set<LONG> reviewed_; ///< diagrams a review test admitted, for what the review step writes
    /// The diagrams of the messages the mark-up rule admitted (the client may mark up or author
    /// there), and the diagrams that show their frames as the call found them, once needed.
    std::set<LONG> markUpAsked_;
    std::optional<std::set<LONG>> markUpShown_;
    bool upkeep_ = false; ///< upkeep admitted: bags emptied and client ids reset, wherever
    std::optional<LONG> caseBefore_; ///< the current case as the call began (its first request's, else the last call's end)
    // ---- For the process.
    /// Whether the handlers' write checks refuse (the host setting "Privileges::EarlyChecks"),
    /// read once.
    std::optional<bool> earlyChecks_;
    /// What the judge read of each class: classes do not change.
    WriteClasses classes_;
};

} // namespace LMDBPFDSvcs
