// Who may do what: a diagram's own privilege rows over the client's global privileges as
// Main::DocumentPrivileges weighs them, and the judge of what a client's call wrote.
#include "privileges/requestprivileges.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "attributeaccess.h"
#include "privileges/writeplaces.h"
#include "reading/valueoperations.h"
#include "rules/diagramrulesfixture.h"
#include "sampleplant.h"
#include "win/winutf.h"

namespace {

/// The sample plant served by Main, a client holding what a case gives it.
class DocumentRowsTest : public DiagramRulesTest {
protected:
    std::unique_ptr<objectdb::Database> MakeDatabase() override
    {
        auto db = objectdb::Database::CreateDefault();
        BuildSamplePlant(db->GetStore());
        return db;
    }
    std::string Text(objectdb::ObjectId id, const OLECHAR* name)
    {
        CComBSTR text;
        GetNamedAttributeXMLText(Obj(id), name, LM_CASE_BASE, text);
        return ToUtf8(text.View());
    }
    static std::vector<std::u16string> Shown(const lmhost::CallResult& r, lmhost::HostMessage::Kind kind)
    {
        std::vector<std::u16string> texts;
        for (const auto& m : r.messages)
            if (m.kind == kind) texts.push_back(m.text);
        return texts;
    }
};

struct Row {
    const char16_t* name;
    CComVariant value;
};

using LMDBPFDSvcs::PrivilegeNeed;

/// The rows of privileges a diagram gives, in place of those it had.
void GiveRows(lmhost::Host& host, objectdb::ObjectId diagram, const std::vector<Row>& given)
{
    auto& rows = host.Store().Find(diagram)->privileges;
    rows.clear();
    for (const Row& row : given)
        rows.push_back({row.name, row.value});
}

constexpr char16_t kAuthorPfd100[] = u"The current user does not have the author drawing privilege for diagram PFD-100";
constexpr char16_t kAuthorPid101[] = u"The current user does not have the author drawing privilege for diagram PID-101";

// The guarantee is what a client's call wrote, judged before the host commits it: a handler that
// asks about one diagram and writes another is refused on the one it wrote, and the host rolls
// its writes back; one that writes what it asked about, or writes nothing, is served.
TEST_F(DocumentRowsTest, WhatAHandlerWritesIsJudgedWhateverItAsked)
{
    GiveRows(*host, 2, {{u"Author Drawing", CComVariant(false)}});
    enum class Write { Rename, Delete, Nothing };
    const struct {
        const char* label;
        objectdb::ObjectId written; ///< the diagram the handler writes
        Write write;
        HRESULT hr;
        const char16_t* desc;
    } cases[] = {
        {"asks about PID-101, renames PFD-100", 2, Write::Rename, E_ACCESSDENIED, kAuthorPfd100},
        {"asks about PID-101, deletes PFD-100", 2, Write::Delete, E_ACCESSDENIED, kAuthorPfd100},
        {"asks about PID-101, renames it", 37, Write::Rename, S_OK, u""},
        {"asks about PID-101, writes nothing", 37, Write::Nothing, S_OK, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        host->DeclareClient({u"carol", false, {u"Author Drawing", u"View Drawing"}, u""});
        const std::string before = Text(c.written, u"DocumentName");
        lmhost::CallResult r = host->Run(
            [&] {
                return main->ServeAuthorised([&] {
                    main->Authorise(PrivilegeNeed::Author, {Obj(37).Get()});
                    if (c.write == Write::Rename) main->RenameDiagram(Obj(c.written).Get(), u"Renamed");
                    if (c.write == Write::Delete) return Obj(c.written)->Delete();
                    return S_OK;
                });
            },
            u"carol", lmhost::Host::OnFailure::RollBack);
        EXPECT_EQ(r.hr, c.hr) << ToUtf8(r.errorDescription);
        if (FAILED(c.hr)) {
            EXPECT_EQ(FirstDesc(r.errorDescription), c.desc);
            EXPECT_EQ(Text(c.written, u"DocumentName"), before) << "rolled back";
            EXPECT_TRUE(r.events.empty()) << "no client hears of it";
        }
        if (SUCCEEDED(c.hr) && Text(c.written, u"DocumentName") != before)
            host->Run([&] { main->RenameDiagram(Obj(c.written).Get(), ToUtf16(before).c_str()); return S_OK; });
    }
}

// A refusal raised anywhere in a call fails the whole call when it ends, whoever caught it on
// the way; only the refused read its own request answers is answered so. PFD-100's rows refuse
// carol what she holds globally; what each call renames on PID-101 is rolled back with it.
TEST_F(DocumentRowsTest, NoRefusalRaisedInACallIsSwallowed)
{
    GiveRows(*host, 2, {{u"Author Drawing", CComVariant(false)}, {u"View Drawing", CComVariant(false)}});
    host->DeclareClient({u"carol", false, {u"Author Drawing", u"View Drawing"}, u""});
    constexpr char16_t kViewPfd100[] = u"The current user does not have the view drawing privilege for diagram PFD-100";
    auto caught = [&](PrivilegeNeed need) {
        try {
            main->Authorise(need, {Obj(2).Get()});
        } catch (const LMComException&) {
            SetErrorInfo(0, nullptr);
        }
    };
    const struct {
        const char* label;
        std::function<HRESULT()> handler; ///< served as a request's, after it renamed PID-101
        HRESULT hr;
        const char16_t* desc; ///< null: served
    } cases[] = {
        {"a write refused and caught", [&] { caught(PrivilegeNeed::Author); return S_OK; }, E_ACCESSDENIED, kAuthorPfd100},
        {"a read refused and caught", [&] { caught(PrivilegeNeed::View); return S_OK; }, E_ACCESSDENIED, kViewPfd100},
        {"a read refused and answered by a request served inside",
         [&] { return main->ServeAuthorised([&] { return Raised([&] { main->Authorise(PrivilegeNeed::View, {Obj(2).Get()}); }); }); },
         E_ACCESSDENIED, kViewPfd100},
        {"a read refused and caught, then a failure of another kind",
         [&] {
             caught(PrivilegeNeed::View);
             return E_FAIL;
         },
         E_FAIL, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        lmhost::CallResult r = host->Run(
            [&] {
                return main->ServeAuthorised([&] {
                    main->RenameDiagram(Obj(37).Get(), u"Renamed");
                    return c.handler();
                });
            },
            u"carol", lmhost::Host::OnFailure::RollBack);
        EXPECT_EQ(r.hr, c.hr) << ToUtf8(r.errorDescription);
        if (c.desc) EXPECT_EQ(FirstDesc(r.errorDescription), c.desc);
        EXPECT_EQ(Text(37, u"DocumentName"), "PID-101") << "rolled back";
        EXPECT_TRUE(r.events.empty()) << "no client hears of it";
    }
    // The request that asked is the call's own: its refused read is its answer.
    lmhost::CallResult answered = host->Run(
        [&] { return main->ServeAuthorised([&] { return Raised([&] { main->Authorise(PrivilegeNeed::View, {Obj(2).Get()}); }); }); },
        u"carol", lmhost::Host::OnFailure::RollBack);
    EXPECT_EQ(answered.hr, S_OK) << ToUtf8(answered.errorDescription);
}

// What the judge keeps of a call goes with it: a refusal told in one call leaves a later call's
// error that holds its words to be told.
TEST_F(DocumentRowsTest, ARefusalIsToldRefusalInItsOwnCallAlone)
{
    GiveRows(*host, 2, {{u"Author Drawing", CComVariant(false)}});
    host->DeclareClient({u"carol", false, {u"Author Drawing", u"View Drawing"}, u""});
    CComBSTR told;
    bool toldInCall = false;
    host->Run(
        [&] {
            try {
                main->Authorise(PrivilegeNeed::Author, {Obj(2).Get()});
            } catch (const LMComException& refused) {
                ComPtr<IErrorInfo> info;
                if (GetErrorInfo(0, &info) == S_OK && info) info->GetDescription(&told);
                toldInCall = main->IsToldRefusal(told);
                return refused.hr;
            }
            return S_OK;
        },
        u"carol", lmhost::Host::OnFailure::RollBack);
    ASSERT_NE(told.Length(), 0u);
    EXPECT_TRUE(toldInCall) << "the frames it passes through tell it no second time";
    EXPECT_FALSE(main->IsToldRefusal(told)) << "a later call tells it";
}

// A request reads its Case before its handler can ask for the client's privileges: a refused
// one leaves the case later requests write in as it was.
TEST_F(DocumentRowsTest, ARefusedRequestLeavesTheCurrentCaseAsItWas)
{
    host->DeclareClient({u"carol", false, {u"View Drawing"}, u""});
    const LONG before = main->m_currentCase;
    for (const auto& [name, text] : {std::pair{u"DwgManagement::ModifyDiagram", u"<Document ServerReference=\"2\" Case=\"2\" Name=\"X\"/>"},
                                     {u"DwgManagement::CreateDiagram", u"<Document Name=\"X\" Case=\"2\"/>"}}) {
        SCOPED_TRACE(ToUtf8(name));
        EXPECT_EQ(host->Call(name, text, u"carol").hr, E_ACCESSDENIED);
        EXPECT_EQ(main->m_currentCase, before);
    }
}

// A request on drawn items as the first of its process (no case current yet) works at the case of
// the diagram that draws them, or at the plant's default case when none does; a chosen case stays.
TEST_F(DocumentRowsTest, ARequestOnItemsWorksAtTheCaseOfTheirDiagram)
{
    host->DeclareClient({u"carol", false, {u"Author Drawing", u"View Drawing"}, u""});
    const struct {
        const char* label;
        LONG before;
        objectdb::ObjectId object;
        LONG after;
    } cases[] = {
        {"an item drawn on PFD-100 (DefaultCase 1)", -1, 15, 1},
        {"an object no diagram shows (the template PumpSkid): the plant's default case", -1, 72, 1},
        {"a case the client chose stays", 2, 15, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        main->m_currentCase = c.before;
        host->Run([&] { return Raised([&] { main->AdoptCaseOfDrawings({Obj(c.object)}); }); }, u"carol");
        EXPECT_EQ(main->m_currentCase, c.after);
    }
}

// The checks a handler asks, on the objects it resolved, with PFD-100's rows withdrawing
// "Author Drawing" from a client that holds it globally.
TEST_F(DocumentRowsTest, TheChecksAskTheDiagramsThatDrawWhatIsChanged)
{
    GiveRows(*host, 2, {{u"Author Drawing", CComVariant(false)}});
    host->DeclareClient({u"carol", false, {u"Author Drawing", u"View Drawing"}, u""});
    const struct {
        const char* label;
        std::function<void()> rule;
        HRESULT hr;
        const char16_t* desc;
    } cases[] = {
        {"a diagram given", [&] { main->Authorise(PrivilegeNeed::Author, {Obj(37).Get(), Obj(2).Get()}); }, E_ACCESSDENIED,
         kAuthorPfd100},
        {"null entries are skipped", [&] { main->Authorise(PrivilegeNeed::Author, {nullptr, Obj(37).Get()}); }, S_OK, u""},
        {"a view need of a write-refused diagram", [&] { main->Authorise(PrivilegeNeed::View, {Obj(2).Get()}); }, S_OK, u""},
        {"an item drawn on PFD-100", [&] { main->AuthoriseDrawingsOf(PrivilegeNeed::Author, {Obj(15)}); }, E_ACCESSDENIED,
         kAuthorPfd100},
        {"an object no diagram shows (the template PumpSkid): the global privilege",
         [&] { main->AuthoriseDrawingsOf(PrivilegeNeed::Author, {Obj(72)}); },
         S_OK, u""},
        {"the global need", [&] { main->AuthoriseGlobal(PrivilegeNeed::Author); }, S_OK, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        lmhost::CallResult r = host->Run([&] { return Raised(c.rule); }, u"carol");
        EXPECT_EQ(r.hr, c.hr) << ToUtf8(raisedDesc);
        if (FAILED(c.hr)) {
            EXPECT_EQ(raisedDesc, c.desc);
        }
    }
    host->DeclareClient({u"guest", false, {u"View Drawing"}, u""});
    lmhost::CallResult r =
        host->Run([&] { return Raised([&] { main->AuthoriseDrawingsOf(PrivilegeNeed::Author, {Obj(72)}); }); }, u"guest");
    EXPECT_EQ(r.hr, E_ACCESSDENIED);
    EXPECT_EQ(raisedDesc, u"The current user does not have the author drawing privilege")
        << "an undrawn object asks the client's own privilege";
    host->Run([&] { return Raised([&] { main->AuthoriseDrawingsOf(PrivilegeNeed::Author, {Obj(87)}); }); }, u"guest");
    EXPECT_EQ(raisedDesc, u"The current user does not have the author drawing privilege for diagram PFD-200")
        << "a piping system asks the diagrams of its connections, as the judge does";
    host->DeclareClient({u"mark", false, {u"Markup Drawing", u"View Drawing"}, u""});
    bool markupOnly = false;
    host->Run([&] { markupOnly = main->AdmitMarkUpOnly(Obj(37).Get()); return S_OK; }, u"mark");
    EXPECT_TRUE(markupOnly);
    host->Run([&] { markupOnly = main->AdmitMarkUpOnly(Obj(37).Get()); return S_OK; }, u"carol");
    EXPECT_FALSE(markupOnly);
}

// Writes reached through another diagram: a diagram created in Unit 100 shares PFD-100's frame,
// and a label named on PID-101 is drawn on PFD-100. Each is refused on PFD-100 (or PID-101), with
// nothing written. (A unit set change of every diagram, which names none, is refused where it
// rewrites labels, end to end: tests/lmqhost/privileges_test.cpp.)
TEST_F(DocumentRowsTest, WritesThroughAnotherDiagramNeedAuthorThere)
{
    GiveRows(*host, 2, {{u"Author Drawing", CComVariant(false)}});
    host->DeclareClient({u"carol", false, {u"Author Drawing", u"View Drawing"}, u""});
    const uint64_t before = host->Database().GetStore().ContentsDigest();
    const struct {
        const char* label;
        std::function<lmhost::CallResult()> call;
        const char16_t* desc;
    } cases[] = {
        {"a diagram in the set of PFD-100",
         [&] { return host->Call(u"DwgManagement::CreateDiagram", u"<Document Name=\"PFD-102\" Parent=\"1\"/>", u"carol"); },
         kAuthorPfd100},
        {"the method, in the same set",
         [&] {
             return host->Run(
                 [&] {
                     ComPtr<IDispatch> made;
                     return main->CreateDiagram(CComBSTR(u"PFD-102"), CComVariant(), CComVariant(), CComVariant(), CComVariant(),
                                                CComVariant(LONG(1)), &made);
                 },
                 u"carol", lmhost::Host::OnFailure::RollBack);
         },
         kAuthorPfd100},
        {"hiding a label of PFD-100 named on PID-101",
         [&] {
             return host->Call(u"RadAzuDiagram::HideLabels", u"<HideLabels DocumentId=\"37\"><Label ServerReference=\"74\"/></HideLabels>",
                               u"carol");
         },
         kAuthorPfd100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        lmhost::CallResult r = c.call();
        EXPECT_EQ(r.hr, E_ACCESSDENIED) << ToUtf8(r.errorDescription);
        EXPECT_EQ(FirstDesc(r.errorDescription), c.desc);
        // A call the judge refuses has issued ids before it was rolled back.
        EXPECT_EQ(host->Database().GetStore().ContentsDigest(), before) << "nothing is written";
    }
    // Granted Author on PID-101 alone, the client still may not change PFD-100's label through it.
    GiveRows(*host, 37, {{u"Author Drawing", CComVariant(true)}});
    const std::string granted = host->Database().GetStore().Dump();
    host->DeclareClient({u"dave", false, {u"View Drawing"}, u""});
    lmhost::CallResult r =
        host->Call(u"RadAzuDiagram::HideLabels", u"<HideLabels DocumentId=\"37\"><Label ServerReference=\"74\"/></HideLabels>", u"dave");
    EXPECT_EQ(r.hr, E_ACCESSDENIED);
    EXPECT_EQ(FirstDesc(r.errorDescription), kAuthorPfd100);
    EXPECT_TRUE(host->Database().GetStore().Dump() == granted);
}

/// A write in a call of its own by the client, after what `admit` asks or admits; its failure.
lmhost::CallResult Judged(lmhost::Host& host, Main& main, const std::u16string& client, const std::function<void()>& admit,
                          const std::function<HRESULT()>& write)
{
    return host.Run(
        [&] {
            return main.ServeAuthorised([&] {
                admit();
                return write();
            });
        },
        client, lmhost::Host::OnFailure::RollBack);
}

HRESULT PutInteger(LMObject* object, const OLECHAR* attribute, LONG value)
{
    ComPtr<LMAttribute> written = FindObjectAttribute(object, attribute, CComVariant());
    return written ? written->PutValue(CComVariant(), CComVariant(), CComVariant(value)) : E_FAIL;
}

HRESULT PutText(LMObject* object, const OLECHAR* attribute, const OLECHAR* value)
{
    ComPtr<LMAttribute> written = FindObjectAttribute(object, attribute, CComVariant());
    return written ? written->PutValue(CComVariant(), CComVariant(), CComVariant(value)) : E_FAIL;
}

// The judge weighs what a call changed, not what it wrote: V-101 (drawn on PFD-100 and PID-101)
// given its own tag or name, or another tag and then its own again, asks nothing of pat, who may
// author PFD-100 alone; a tag changed asks PID-101, whatever else the call leaves as it was.
TEST_F(DocumentRowsTest, AWriteThatLeavesAValueAsTheCallFoundItAsksNothing)
{
    GiveRows(*host, 2, {{u"Author Drawing", CComVariant(true)}});
    host->DeclareClient({u"pat", false, {u"View Drawing"}, u""});
    ComPtr<LMObject> drum = Obj(4);
    CComBSTR name;
    ASSERT_EQ(drum->GetName(CComVariant(), &name), S_OK);
    auto tag = [&](const OLECHAR* value) { return PutText(drum.Get(), u"ItemNumber", value); };
    auto both = [](std::function<HRESULT()> first, std::function<HRESULT()> second) {
        return [=] { return FAILED(first()) ? E_FAIL : second(); };
    };
    auto tagged = [&](const OLECHAR* value) { return [&, value] { return tag(value); }; };
    auto named = [&](const OLECHAR* value) { return [&, value] { return drum->PutName(CComVariant(), CComBSTR(value)); }; };
    const struct {
        const char* label;
        std::function<HRESULT()> write;
        HRESULT hr;
    } cases[] = {
        {"its tag written as it is", tagged(u"V-101"), S_OK},
        {"its tag changed and changed back", both(tagged(u"V-102"), tagged(u"V-101")), S_OK},
        {"its name written as it is", named(name), S_OK},
        {"its name changed and changed back", both(named(u"V-102"), named(name)), S_OK},
        {"its tag changed", tagged(u"V-102"), E_ACCESSDENIED},
        {"its tag changed, its name written as it is", both(tagged(u"V-102"), named(name)), E_ACCESSDENIED},
        {"its tag changed and changed back, its name changed", both(both(tagged(u"V-102"), tagged(u"V-101")), named(u"V-102")),
         E_ACCESSDENIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string before = host->Database().GetStore().Dump();
        lmhost::CallResult r = Judged(*host, *main, u"pat", [] {}, c.write);
        EXPECT_EQ(r.hr, c.hr) << ToUtf8(r.errorDescription);
        if (FAILED(c.hr)) {
            EXPECT_EQ(FirstDesc(r.errorDescription), kAuthorPid101);
            EXPECT_TRUE(host->Database().GetStore().Dump() == before) << "rolled back";
        }
        ASSERT_EQ(Text(4, u"ItemNumber"), "V-101");
    }
}

// Each admission stands in for "Author Drawing" only for the writes of its kind, and a check that
// passed admits nothing: vera views everything and authors nothing, mark holds "Markup Drawing".
TEST_F(DocumentRowsTest, AnAdmissionCountsOnlyForTheWritesOfItsKind)
{
    host->DeclareClient({u"vera", false, {u"View Drawing"}, u""});
    host->DeclareClient({u"mark", false, {u"Markup Drawing", u"View Drawing"}, u""});
    auto colour = [&](objectdb::ObjectId id) { return [this, id] { return PutInteger(Obj(id).Get(), u"Colour", 255); }; };
    auto pipeBag = [&] {
        ComPtr<LMPropertyBag> bag;
        Obj(51)->GetPropertyBag(&bag);
        return bag ? bag->Write(CComVariant(u"PostProcess"), CComVariant(LONG(1))) : E_FAIL;
    };
    auto upkeep = [&] { main->AdmitUpkeep(); };
    auto clientId = [&](const OLECHAR* text) {
        return [this, text] {
            ComPtr<LMAttribute> id = FindObjectAttribute(Obj(15).Get(), u"ClientId", CComVariant());
            if (!id) return E_FAIL;
            if (text) return id->PutValue(CComVariant(), CComVariant(), CComVariant(text));
            UnsetAttributeValue(id.Get(), 0);
            return S_OK;
        };
    };
    const struct {
        const char* label;
        const char16_t* client;
        std::function<void()> admit;
        std::function<HRESULT()> write;
        HRESULT hr;
        const char16_t* desc;
        bool pipeBagHeld = false; ///< the pipe's bag holds an entry as the call finds it
    } cases[] = {
        {"a View check of PFD-100 passed, its pump's symbol written", u"vera",
         [&] { main->Authorise(PrivilegeNeed::View, {Obj(2).Get()}); }, colour(15), E_ACCESSDENIED, kAuthorPfd100},
        {"mark-up admitted on PFD-100, its pump's symbol written", u"mark", [&] { main->AdmitMarkUpOnly(Obj(2).Get()); },
         colour(15), E_ACCESSDENIED, kAuthorPfd100},
        {"mark-up admitted on PFD-100, its revision circle written", u"mark", [&] { main->AdmitMarkUpOnly(Obj(2).Get()); },
         colour(35), S_OK, u""},
        {"a review admitted on PFD-100, its pump's symbol written", u"vera", [&] { main->AdmitReview(Obj(2).Get()); }, colour(15),
         E_ACCESSDENIED, kAuthorPfd100},
        {"a review admitted on PFD-100, its record written", u"vera", [&] { main->AdmitReview(Obj(2).Get()); },
         [&] { return PutInteger(Obj(2).Get(), u"Status", 2); }, S_OK, u""},
        {"upkeep admitted, a pipe's value written", u"vera", upkeep, [&] { return PutInteger(Obj(51).Get(), u"IDWFReferences", 7); },
         E_ACCESSDENIED, kAuthorPid101},
        {"upkeep admitted, a pipe's bag given an entry", u"vera", upkeep, pipeBag, E_ACCESSDENIED, kAuthorPid101},
        {"upkeep admitted, a pipe's bag given an entry and emptied", u"vera", upkeep,
         [&] { return FAILED(pipeBag()) ? E_FAIL : Obj(51)->ClearPropertyBag(); }, S_OK, u""},
        {"a pipe's bag given an entry and emptied, upkeep not admitted: as the call found it", u"vera", [] {},
         [&] { return FAILED(pipeBag()) ? E_FAIL : Obj(51)->ClearPropertyBag(); }, S_OK, u""},
        {"upkeep admitted, a pipe's bag emptied", u"vera", upkeep, [&] { return Obj(51)->ClearPropertyBag(); }, S_OK, u"", true},
        {"a pipe's bag emptied, upkeep not admitted", u"vera", [] {}, [&] { return Obj(51)->ClearPropertyBag(); }, E_ACCESSDENIED,
         kAuthorPid101, true},
        {"upkeep admitted, a pipe's name written", u"vera", upkeep,
         [&] { return Obj(51)->PutName(CComVariant(), CComBSTR(u"renamed")); }, E_ACCESSDENIED, kAuthorPid101},
        {"upkeep admitted, the pump's symbol's client id reset", u"vera", upkeep, clientId(nullptr), S_OK, u""},
        {"upkeep admitted, the pump's symbol's client id set", u"vera", upkeep, clientId(u"C-7"), E_ACCESSDENIED, kAuthorPfd100},
        {"upkeep admitted, the pump's symbol drawing the drum", u"vera", upkeep,
         [&] {
             SetObjectAttribute(Obj(15).Get(), u"Represents", Obj(4).Get());
             return S_OK;
         },
         E_ACCESSDENIED, kAuthorPfd100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.pipeBagHeld) {
            ASSERT_EQ(host->Run(pipeBag).hr, S_OK); // the host's own write, not judged
        }
        const std::string before = host->Database().GetStore().Dump();
        lmhost::CallResult r = Judged(*host, *main, c.client, c.admit, c.write);
        EXPECT_EQ(r.hr, c.hr) << ToUtf8(r.errorDescription);
        if (FAILED(c.hr)) {
            EXPECT_EQ(FirstDesc(r.errorDescription), c.desc);
            EXPECT_TRUE(host->Database().GetStore().Dump() == before) << "rolled back";
            EXPECT_TRUE(r.events.empty());
        }
        if (c.pipeBagHeld) host->Run([&] { return Obj(51)->ClearPropertyBag(); });
    }
}

// Mark-up belongs to every diagram that shows its frame: on PFD-100's frame, shared with PFD-100B,
// the mark-up rule admitted on PFD-100 serves a write of circle 35 only where mia may mark up or
// author both diagrams.
TEST_F(DocumentRowsTest, MarkUpOnASharedFrameNeedsMarkupOnEveryDiagramShowingIt)
{
    host->DeclareClient({u"admin", false, {u"Author Drawing", u"View Drawing"}, u""});
    ASSERT_EQ(host->Call(u"DwgManagement::CreateDiagram", u"<Document Name=\"PFD-100B\" Parent=\"1\"/>", u"admin").hr, S_OK);
    objectdb::Store& store = host->Database().GetStore();
    const std::vector<objectdb::ObjectId> diagrams = store.Instances(*store.Library().FindClass(u"Document"));
    const objectdb::ObjectId pfd100B = *std::max_element(diagrams.begin(), diagrams.end());
    const Row markUp{u"Markup Drawing", CComVariant(true)}, author{u"Author Drawing", CComVariant(true)};
    constexpr char16_t kAuthorPfd100B[] = u"The current user does not have the author drawing privilege for diagram PFD-100B";
    const struct {
        const char* label;
        std::vector<const char16_t*> privileges; ///< mia's global privileges
        std::vector<Row> onPfd100, onPfd100B;    ///< the diagrams' rows
        const char16_t* desc;                    ///< "" served
    } cases[] = {
        {"global Markup", {u"Markup Drawing", u"View Drawing"}, {}, {}, u""},
        {"Markup rows on both", {u"View Drawing"}, {markUp}, {markUp}, u""},
        {"a Markup row on PFD-100, an Author row on PFD-100B", {u"View Drawing"}, {markUp}, {author}, u""},
        {"a Markup row on PFD-100 alone", {u"View Drawing"}, {markUp}, {}, kAuthorPfd100B},
        {"global Markup withdrawn by PFD-100B's row", {u"Markup Drawing", u"View Drawing"}, {}, {{u"Markup Drawing", CComVariant(false)}},
         kAuthorPfd100B},
    };
    LONG colour = 7; // a new colour each time: one the circle holds already would be no change
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        GiveRows(*host, 2, c.onPfd100);
        GiveRows(*host, pfd100B, c.onPfd100B);
        ++colour;
        host->DeclareClient({u"mia", false, {c.privileges.begin(), c.privileges.end()}, u""});
        auto admit = [&] { EXPECT_TRUE(main->AdmitMarkUpOnly(Obj(2).Get())); };
        const HRESULT hr = *c.desc ? E_ACCESSDENIED : S_OK;
        const std::string before = store.Dump();
        lmhost::CallResult r = Judged(*host, *main, u"mia", admit, [&] { return PutInteger(Obj(35).Get(), u"Colour", colour); });
        EXPECT_EQ(r.hr, hr) << ToUtf8(r.errorDescription);
        if (FAILED(hr)) {
            EXPECT_EQ(FirstDesc(r.errorDescription), c.desc) << "the judge";
            EXPECT_TRUE(store.Dump() == before) << "rolled back";
        }
    }
    // The rule admits mark-up alone: the pump's symbol, on the same frame, stays refused.
    lmhost::CallResult r = Judged(*host, *main, u"mia", [&] { main->AdmitMarkUpOnly(Obj(2).Get()); },
                                  [&] { return PutInteger(Obj(15).Get(), u"Colour", 7); });
    EXPECT_EQ(r.hr, E_ACCESSDENIED);
    EXPECT_EQ(FirstDesc(r.errorDescription), kAuthorPfd100);
}

// The template's seal pot (69), drawn nowhere, asks the client's global privilege for what
// changes of it, with the admissions of its kind: a client id reset is upkeep, a value written as
// it is changes nothing, a nozzle hung on it changes what it is made of.
TEST_F(DocumentRowsTest, TheTemplatesObjectAsksTheGlobalPrivilegeForWhatChangesOfIt)
{
    constexpr char16_t kGlobal[] = u"The current user does not have the author drawing privilege";
    host->DeclareClient({u"vera", false, {u"View Drawing"}, u""});
    auto resetClientId = [&] {
        return PutText(Obj(69).Get(), u"ClientId", u"");
    };
    const struct {
        const char* label;
        std::function<void()> admit;
        std::function<HRESULT()> write;
        const char16_t* desc; ///< "" served
    } cases[] = {
        {"its client id reset, upkeep admitted", [&] { main->AdmitUpkeep(); }, resetClientId, u""},
        {"its client id reset, upkeep not admitted", [] {}, resetClientId, kGlobal},
        {"its item name written as it is", [] {}, [&] { return PutText(Obj(69).Get(), u"TemplateItemName", u"SealPot"); }, u""},
        {"a new nozzle hung on it", [] {},
         [&] {
             ComPtr<LMObject> nozzle;
             main->m_pObjectStore->CreateObject(CComBSTR(u"Nozzle"), &nozzle);
             if (!nozzle) return E_FAIL;
             AddToObjectAttribute(Obj(69).Get(), u"Nozzles", nozzle.Get());
             return S_OK;
         },
         kGlobal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(host->Run([&] { return PutText(Obj(69).Get(), u"ClientId", u"C-9"); }).hr, S_OK);
        const std::string before = host->Database().GetStore().Dump();
        lmhost::CallResult r = Judged(*host, *main, u"vera", c.admit, c.write);
        EXPECT_EQ(r.hr, *c.desc ? E_ACCESSDENIED : S_OK) << ToUtf8(r.errorDescription);
        if (*c.desc) {
            EXPECT_EQ(FirstDesc(r.errorDescription), c.desc);
            const std::string after = host->Database().GetStore().Dump();
            EXPECT_TRUE(after.substr(after.find('\n')) == before.substr(before.find('\n'))) << "rolled back";
        }
    }
}

// Putting an object on a part list is judged by where the object belongs before and after, so a
// part list never makes an object the client's: rita may author PID-101 alone, by its row. Hung
// in the fittings of its pipe 51, a new fitting node is PID-101's and served; the template's
// motor (the template's: the client's global privilege) is refused. PFD-201's tank T-201 stays
// where it is drawn, PFD-201's, so hanging it changes only the pipe, which rita may author.
TEST_F(DocumentRowsTest, APartListNeverMakesAnObjectTheClients)
{
    GiveRows(*host, 37, {{u"Author Drawing", CComVariant(true)}});
    host->DeclareClient({u"rita", false, {u"View Drawing"}, u""});
    auto hang = [&](std::function<ComPtr<LMObject>()> part) {
        return [this, part] {
            ComPtr<LMObject> fitting = part();
            ComPtr<LMAttribute> fittings = FindObjectAttribute(Obj(51).Get(), u"Fittings", CComVariant());
            return fitting && fittings ? fittings->PutValue(CComVariant(GetAttributeValueCount(fittings) + 1), CComVariant(),
                                                            CComVariant(static_cast<IDispatch*>(fitting.Get())))
                                       : E_FAIL;
        };
    };
    const struct {
        const char* label;
        std::function<HRESULT()> write;
        HRESULT hr;
        const char16_t* desc;
    } cases[] = {
        {"a new fitting node", hang([&] {
             ComPtr<LMObject> made;
             main->m_pObjectStore->CreateObject(CComBSTR(u"FittingNode"), &made);
             return made;
         }),
         S_OK, u""},
        {"the template's motor", hang([&] { return Obj(68); }), E_ACCESSDENIED,
         u"The current user does not have the author drawing privilege"},
        {"PFD-201's tank", hang([&] { return Obj(90); }), S_OK, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string before = host->Database().GetStore().Dump();
        lmhost::CallResult r = Judged(*host, *main, u"rita", [] {}, c.write);
        EXPECT_EQ(r.hr, c.hr) << ToUtf8(r.errorDescription);
        if (FAILED(c.hr)) {
            EXPECT_EQ(FirstDesc(r.errorDescription), c.desc);
            EXPECT_TRUE(host->Database().GetStore().Dump() == before) << "rolled back";
        }
    }
}

// The walk from a part to its owner and wholes meets each object once and fails closed where it is
// cut short. Pipes drawn nowhere, each level of forty listing both pipes of the level below as its
// ends, are answered at once, though the paths up number 2^40: nothing above is a template or
// drawn, so the bottom pipe belongs to no diagram and is not the template's. A cycle of wholes
// (two pipes listing each other as their ends, which no plant should hold) and a chain of wholes
// deeper than the bound are cut short: whatever starts below them asks the client's global
// privilege and every diagram the walk met (PID-101, where pipe 51 lists the bottom in its
// fittings), and is no template part, which would ask the global privilege alone.
TEST_F(DocumentRowsTest, TheWalkUpMeetsEachObjectOnceAndFailsClosedWhereCutShort)
{
    auto pipe = [&] {
        ComPtr<LMObject> pipe;
        EXPECT_EQ(host->Run([&] { return main->m_pObjectStore->CreateObject(CComBSTR(u"Pipe"), &pipe); }).hr, S_OK);
        return pipe;
    };
    auto ends = [&](LMObject* whole, LMObject* from, LMObject* to) {
        EXPECT_EQ(host->Run([&] {
                      SetObjectAttribute(whole, u"FromTerminator", from);
                      SetObjectAttribute(whole, u"ToTerminator", to);
                      return S_OK;
                  }).hr,
                  S_OK);
    };
    auto fittingOf51 = [&](LMObject* part) {
        EXPECT_EQ(host->Run([&] {
                      AddToObjectAttribute(Obj(51).Get(), u"Fittings", part);
                      return S_OK;
                  }).hr,
                  S_OK);
    };
    // Forty levels of two, each listing both below.
    auto diamonds = [&] {
        ComPtr<LMObject> below[2] = {pipe(), pipe()};
        const ComPtr<LMObject> bottom = below[0];
        for (int level = 0; level < 40; ++level) {
            ComPtr<LMObject> above[2] = {pipe(), pipe()};
            for (const ComPtr<LMObject>& whole : above) ends(whole.Get(), below[0].Get(), below[1].Get());
            below[0] = above[0];
            below[1] = above[1];
        }
        return bottom;
    };
    // The bottom of two pipes listing each other, the bottom one a fitting of pipe 51 too.
    auto cycle = [&] {
        ComPtr<LMObject> first = pipe(), second = pipe();
        fittingOf51(first.Get());
        ends(first.Get(), second.Get(), second.Get());
        ends(second.Get(), first.Get(), first.Get());
        return first;
    };
    // The bottom of a chain of three hundred, each the end of the next, the bottom a fitting of 51.
    auto chain = [&] {
        ComPtr<LMObject> bottom = pipe(), below = bottom;
        fittingOf51(bottom.Get());
        for (int link = 0; link < 300; ++link) {
            ComPtr<LMObject> above = pipe();
            ends(above.Get(), below.Get(), below.Get());
            below = above;
        }
        return bottom;
    };
    using LMDBPFDSvcs::kNoDiagram;
    const struct {
        const char* label;
        std::function<ComPtr<LMObject>()> shape;
        LMDBPFDSvcs::WritePlace place;
        bool cut;
    } cases[] = {
        {"one object listed by two wholes, at every level", diamonds, {kNoDiagram}, false},
        {"a cycle of wholes", cycle, {kNoDiagram, 37}, true},
        {"a chain deeper than the bound", chain, {kNoDiagram, 37}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const ComPtr<LMObject> bottom = c.shape();
        LMDBPFDSvcs::WriteClasses classes;
        LMDBPFDSvcs::WritePlaces places(*main, classes);
        EXPECT_EQ(places.Of(bottom.Get()), c.place);
        EXPECT_EQ(places.IsCut(bottom.Get()), c.cut);
        EXPECT_FALSE(places.IsTemplatePart(bottom.Get()));
        // Found by a note as by the judge: rita, who may author PID-101 alone, may not rename
        // an object cut short.
        GiveRows(*host, 37, {{u"Author Drawing", CComVariant(true)}});
        host->DeclareClient({u"rita", false, {u"View Drawing"}, u""});
        lmhost::CallResult r = Judged(*host, *main, u"rita", [] {}, [&] { return bottom->PutName(CComVariant(), CComBSTR(u"renamed")); });
        if (c.cut) {
            EXPECT_EQ(r.hr, E_ACCESSDENIED);
            EXPECT_EQ(FirstDesc(r.errorDescription), u"The current user does not have the author drawing privilege");
        }
    }
}

// What the judge keeps of one call is that call's: a frame's diagrams as one call found them are
// not the next call's. Erin, who may author PFD-200 alone, may not rename P-201's symbol while
// PFD-201 shows PFD-200's frame too, and may once it no longer does.
TEST_F(DocumentRowsTest, WhatACallFoundIsNotTheNextCalls)
{
    GiveRows(*host, 91, {{u"Author Drawing", CComVariant(true)}});
    host->DeclareClient({u"erin", false, {u"View Drawing"}, u""});
    const CComVariant pfd201(static_cast<IDispatch*>(Obj(102).Get()));
    auto shown = [&](bool shared) {
        return host
            ->Run([&] {
                ComPtr<LMAttribute> documents = FindObjectAttribute(Obj(92), u"Documents", CComVariant());
                CComVariant added;
                return shared ? documents->AddObjectValue(pfd201, CComVariant(), CComVariant(), &added)
                              : documents->RemoveObjectValue(pfd201, CComVariant());
            })
            .hr;
    };
    auto rename = [&] {
        return Judged(*host, *main, u"erin", [] {}, [&] { return Obj(93)->PutName(CComVariant(), CComBSTR(u"renamed")); });
    };
    ASSERT_EQ(shown(true), S_OK);
    const lmhost::CallResult refused = rename();
    EXPECT_EQ(refused.hr, E_ACCESSDENIED);
    EXPECT_EQ(FirstDesc(refused.errorDescription), u"The current user does not have the author drawing privilege for diagram PFD-201");
    ASSERT_EQ(shown(false), S_OK);
    EXPECT_EQ(rename().hr, S_OK);
}

// Where an object belongs changes only with the privilege of where it was, whatever changes the
// place: an object that belonged to no diagram and comes to belong to one needs the client's
// global privilege, one that comes to belong to another diagram needs where it was, and a change
// that leaves every place as it was asks nothing more than the values written. Drawing a plant
// object needs the drawing's diagram alone; a template's item needs the global privilege.
TEST_F(DocumentRowsTest, WhereAnObjectBelongsChangesOnlyWithThePrivilegeOfWhereItWas)
{
    // Made by the host before the call, outside any client's: drawn nowhere, hung on nothing.
    auto make = [&](const char16_t* className) {
        ComPtr<LMObject> made;
        host->Run([&] { return main->m_pObjectStore->CreateObject(CComBSTR(className), &made); });
        return made;
    };
    auto set = [&](objectdb::ObjectId holder, const char16_t* attribute, std::function<ComPtr<LMObject>()> value) {
        return [this, holder, attribute, value] {
            ComPtr<LMObject> object = value();
            if (!object) return E_FAIL;
            SetObjectAttribute(Obj(holder).Get(), attribute, object.Get());
            return S_OK;
        };
    };
    auto add = [&](objectdb::ObjectId holder, const char16_t* attribute, std::function<ComPtr<LMObject>()> value) {
        return [this, holder, attribute, value] {
            ComPtr<LMObject> object = value();
            if (!object) return E_FAIL;
            AddToObjectAttribute(Obj(holder).Get(), attribute, object.Get());
            return S_OK;
        };
    };
    auto existing = [&](objectdb::ObjectId id) { return [this, id] { return Obj(id); }; };
    auto undrawn = [&](const char16_t* className) {
        ComPtr<LMObject> made = make(className);
        return [made] { return made; };
    };
    auto beyondIds = [](const std::string& dump) { return dump.substr(dump.find('\n') + 1); };
    auto firstNozzle = [&](objectdb::ObjectId item) {
        return [this, item] { return GetHeldObject(Obj(item).Get(), u"Nozzles", CComVariant(LM_CASE_BASE)); };
    };
    auto newDiagramOn = [&](objectdb::ObjectId frame) {
        return [this, frame] {
            ComPtr<LMObject> diagram;
            main->m_pObjectStore->CreateObject(CComBSTR(u"Diagram"), &diagram);
            if (!diagram) return E_FAIL;
            SetObjectAttribute(diagram.Get(), u"CurrentSchematic", Obj(frame).Get());
            return S_OK;
        };
    };
    // Made by the host before the call: a fitting node of P-101's.
    ComPtr<LMObject> fittingNode = make(u"FittingNode");
    host->Run([&] {
        SetObjectAttribute(Obj(7).Get(), u"FittingNode", fittingNode.Get());
        return S_OK;
    });
    constexpr char16_t kGlobal[] = u"The current user does not have the author drawing privilege";
    const std::set<std::u16string> view{u"View Drawing"}, author{u"Author Drawing", u"View Drawing"};
    const struct {
        const char* label;
        std::set<std::u16string> global;
        std::vector<objectdb::ObjectId> granted; ///< diagrams whose row grants Author (else refuses it, below)
        std::vector<objectdb::ObjectId> refused;
        std::function<HRESULT()> write;
        HRESULT hr;
        const char16_t* desc;
    } cases[] = {
        // A list kept in step: pipe 51's fittings, on PID-101.
        {"an undrawn node hung in PID-101's pipe's fittings", view, {37}, {}, add(51, u"Fittings", undrawn(u"FittingNode")),
         E_ACCESSDENIED, kGlobal},
        {"the same, by a client holding the global privilege", author, {}, {}, add(51, u"Fittings", undrawn(u"FittingNode")), S_OK,
         u""},
        // A single-valued part reference the store keeps no other side of.
        {"an undrawn node as PID-101's pipe's start", view, {37}, {}, set(51, u"FromTerminator", undrawn(u"FittingNode")),
         E_ACCESSDENIED, kGlobal},
        {"PFD-201's tank as PID-101's pipe's start, its place as it was", view, {37}, {},
         set(51, u"FromTerminator", existing(90)), S_OK, u""},
        // An owner: a nozzle given to another item.
        {"V-101's nozzle given to P-201", view, {91}, {}, add(89, u"Nozzles", firstNozzle(4)), E_ACCESSDENIED, kAuthorPid101},
        {"the same, by a client authoring where it was too", view, {2, 37, 91}, {}, add(89, u"Nozzles", firstNozzle(4)), S_OK,
         u""},
        // A drawing: PFD-100's pump symbol made to draw another plant object.
        {"PFD-201's tank drawn on PFD-100", view, {2}, {}, set(15, u"Represents", existing(90)), S_OK, u""},
        {"an undrawn vessel drawn on PFD-100", view, {2}, {}, set(15, u"Represents", undrawn(u"ProcessVessel")), S_OK, u""},
        {"the template's motor drawn on PFD-100", view, {2}, {}, set(15, u"Represents", existing(68)), E_ACCESSDENIED, kGlobal},
        // A part drawn draws its whole, and the whole's undrawn parts follow it, unwritten: the
        // template's seal pot (69) through its nozzle (70), its other nozzle (71) following.
        {"the template seal pot's nozzle drawn on PFD-100", view, {2}, {}, set(15, u"Represents", existing(70)), E_ACCESSDENIED,
         kGlobal},
        {"the same, by a client holding the global privilege", author, {}, {}, set(15, u"Represents", existing(70)), S_OK, u""},
        // P-101's fitting node follows P-101 drawn on PFD-200: that diagram's drawing alone.
        {"P-101 drawn on PFD-200, its fitting node following", view, {91}, {}, set(93, u"Represents", existing(7)), S_OK, u""},
        // A segment laid on a connection draws its pipe where the connection is drawn; a
        // connection given to a piping system draws the system there: that diagram alone.
        {"PID-101's segment laid on S-21's connection, PFD-200 refused", view, {}, {}, add(52, u"Connections", existing(94)), E_ACCESSDENIED,
         u"The current user does not have the author drawing privilege for diagram PFD-200"},
        {"the same, PFD-200 authored: its pipe follows onto PFD-200", view, {91}, {},
         add(52, u"Connections", existing(94)), S_OK, u""},
        {"PID-200's connection given to OV-200, the system following onto PID-200", view, {102, 121}, {},
         add(88, u"ConnectionParts", existing(126)), S_OK, u""},
        // A frame gaining a diagram.
        {"PFD-200's frame shown by a new diagram", author, {}, {91}, newDiagramOn(92), E_ACCESSDENIED,
         u"The current user does not have the author drawing privilege for diagram PFD-200"},
        {"PFD-201's frame shown by a new diagram", author, {}, {91}, newDiagramOn(103), S_OK, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (objectdb::ObjectId id : {2, 37, 91, 102, 121}) GiveRows(*host, id, {});
        for (objectdb::ObjectId id : c.granted) GiveRows(*host, id, {{u"Author Drawing", CComVariant(true)}});
        for (objectdb::ObjectId id : c.refused) GiveRows(*host, id, {{u"Author Drawing", CComVariant(false)}});
        host->DeclareClient({u"rita", false, c.global, u""});
        const std::string before = host->Database().GetStore().Dump();
        lmhost::CallResult r = Judged(*host, *main, u"rita", [] {}, c.write);
        EXPECT_EQ(r.hr, c.hr) << ToUtf8(r.errorDescription);
        if (FAILED(c.hr)) {
            EXPECT_EQ(FirstDesc(r.errorDescription), c.desc);
            EXPECT_TRUE(beyondIds(host->Database().GetStore().Dump()) == beyondIds(before)) << "rolled back";
        }
    }
}

// Rule 3 both ways, at the store: S-21's last connector (95) deleted on PFD-200 in the call that
// writes a value of S-21's own link asks nothing of PFD-201, where its piping system's S-22 is
// drawn and the link belongs once S-21 is drawn nowhere; a write of S-22's link in the same call
// asks PFD-201. pat authors PFD-200 alone.
TEST_F(DocumentRowsTest, ThePartsAnUndrawnObjectOwnsFollowIt)
{
    GiveRows(*host, 91, {{u"Author Drawing", CComVariant(true)}});
    host->DeclareClient({u"pat", false, {u"View Drawing"}, u""});
    const auto undrawWriting = [&](objectdb::ObjectId connection) {
        return [this, connection] {
            ComPtr<LMObject> link = GetHeldObject(Obj(connection).Get(), u"StartLink", CComVariant(LM_CASE_BASE));
            if (!link) return E_FAIL;
            const HRESULT hr = Obj(95)->Delete();
            return FAILED(hr) ? hr : PutText(link.Get(), u"Direction", u"In");
        };
    };
    const std::string before = host->Database().GetStore().Dump();
    lmhost::CallResult r = Judged(*host, *main, u"pat", [] {}, undrawWriting(105));
    EXPECT_EQ(r.hr, E_ACCESSDENIED);
    EXPECT_EQ(FirstDesc(r.errorDescription), u"The current user does not have the author drawing privilege for diagram PFD-201");
    EXPECT_TRUE(host->Database().GetStore().Dump().substr(before.find('\n')) == before.substr(before.find('\n')))
        << "rolled back";
    r = Judged(*host, *main, u"pat", [] {}, undrawWriting(94));
    EXPECT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_FALSE(host->Store().Find(95)) << "deleted";
}

TEST_F(DocumentRowsTest, AWriteNeedsAuthorDrawingAsTheDiagramsRowsGiveIt)
{
    const struct {
        const char* label;
        std::set<std::u16string> global;
        std::vector<Row> rows;      ///< PFD-100's, the diagram renamed
        std::vector<Row> pid101Rows; ///< another diagram's
        bool served;
    } cases[] = {
        {"held globally", {u"Author Drawing"}, {}, {}, true},
        {"held globally, withdrawn by a row", {u"Author Drawing"}, {{u"Author Drawing", CComVariant(false)}}, {}, false},
        {"not held, granted by a row", {}, {{u"Author Drawing", CComVariant(true)}}, {}, true},
        {"not held, a row of another value grants nothing", {}, {{u"Author Drawing", CComVariant(LONG(1))}}, {}, false},
        {"withdrawn, then granted by a later row in other letters", {u"Author Drawing"},
         {{u"Author Drawing", CComVariant(false)}, {u"author drawing", CComVariant(true)}}, {}, true},
        {"granted on another diagram only", {}, {}, {{u"Author Drawing", CComVariant(true)}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (auto [id, given] : {std::pair{objectdb::ObjectId{2}, &c.rows}, {objectdb::ObjectId{37}, &c.pid101Rows}}) {
            auto& rows = host->Store().Find(id)->privileges;
            rows.clear();
            for (const Row& row : *given)
                rows.push_back({row.name, row.value});
        }
        host->DeclareClient({u"carol", false, c.global, u""});
        const std::string before = Text(2, u"DocumentName");
        lmhost::CallResult r = host->Call(u"DwgManagement::RenameDiagram", u"<Document ServerReference=\"2\" Name=\"Renamed\"/>", u"carol");
        if (c.served) {
            EXPECT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
            EXPECT_EQ(Text(2, u"DocumentName"), "Renamed");
            ASSERT_EQ(host->Call(u"DwgManagement::RenameDiagram", u"<Document ServerReference=\"2\" Name=\"" + ToUtf16(before) + u"\"/>",
                                 u"carol").hr,
                      S_OK);
        } else {
            const std::u16string refusal = u"The current user does not have the author drawing privilege for diagram " + ToUtf16(before);
            EXPECT_EQ(r.hr, E_ACCESSDENIED);
            EXPECT_EQ(FirstDesc(r.errorDescription), refusal);
            EXPECT_EQ(Shown(r, lmhost::HostMessage::Kind::Error).size(), 1u);
            EXPECT_EQ(Text(2, u"DocumentName"), before) << "nothing is written";
        }
    }
}

TEST_F(DocumentRowsTest, AReadNeedsViewDrawingAsTheDiagramsRowsGiveIt)
{
    const struct {
        const char* label;
        std::set<std::u16string> global;
        std::vector<Row> rows;
        bool served;
    } cases[] = {
        {"held globally", {u"View Drawing"}, {}, true},
        {"held globally, withdrawn by a row", {u"View Drawing"}, {{u"view drawing", CComVariant(false)}}, false},
        {"not held, granted by a row", {}, {{u"View Drawing", CComVariant(true)}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto& rows = host->Store().Find(2)->privileges;
        rows.clear();
        for (const Row& row : c.rows)
            rows.push_back({row.name, row.value});
        host->DeclareClient({u"carol", false, c.global, u""});
        lmhost::CallResult r = host->Call(u"RadAzuDiagram::ListHiddenLabels", u"<ListHiddenLabels DocumentId=\"2\"/>", u"carol");
        EXPECT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
        const bool answered = r.document.find(u"ListHiddenLabels") != std::u16string::npos;
        EXPECT_EQ(answered, c.served) << ToUtf8(r.document);
        const std::vector<std::u16string> refusal{u"The current user does not have the view drawing privilege for this diagram"};
        EXPECT_EQ(Shown(r, lmhost::HostMessage::Kind::Show), c.served ? std::vector<std::u16string>{} : refusal);
    }
}

} // namespace
