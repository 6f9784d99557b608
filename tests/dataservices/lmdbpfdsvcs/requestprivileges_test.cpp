// The entry check of requests: one line per request of the map, and a diagram's own privilege
// rows over the client's global privileges, as Main::DocumentPrivileges weighs them.
#include "requestprivileges.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "requests.h"
#include "rules/diagramrulesfixture.h"
#include "sampleplant.h"
#include "win/winutf.h"

namespace {

using LMDBPFDSvcs::FindRequestPrivilege;
using LMDBPFDSvcs::RequestPrivilege;

// Takes only the name from each entry of the list; the other two arguments are dropped.
#define REQUEST_NAME(name, space, function) u"" name,
const char16_t* const kRequestNames[] = {LM_DATASERVICE_REQUESTS(REQUEST_NAME)};
#undef REQUEST_NAME

TEST(RequestPrivileges, EveryRequestOfTheMapHasItsLineInMapOrder)
{
    const RequestPrivilege* line = LMDBPFDSvcs::RequestPrivileges();
    for (const char16_t* name : kRequestNames) {
        // A null name stops the test here, before the pointer is moved on and read further.
        ASSERT_NE(line->name, nullptr) << ToUtf8(name);
        EXPECT_EQ(std::u16string(line->name), name);
        // Comparing addresses, not texts, shows that the lookup lands on this very line and not on
        // another one with the same name.
        EXPECT_EQ(FindRequestPrivilege(name), line) << ToUtf8(name);
        ++line;
    }
}

/// The sample plant served by Main, a client holding what a case gives it.
class DocumentRowsTest : public DiagramRulesTest {
protected:
    // Objects 2 and 37, which the cases use as diagrams, come from the sample plant and not from
    // the default database.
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

// One privilege row of a diagram. The type of the value matters as well as its content: a boolean
// grants or withdraws, while the integer 1 grants nothing.
struct Row {
    const char16_t* name;
    CComVariant value;
};

// The global privilege is the starting point and the diagram's rows are weighed over it in order,
// the last matching one deciding. Held globally, then a false row, then a true row ends as
// granted, so the rename is served.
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
        // Both diagrams get their rows replaced in each case, even by an empty list, so no row of
        // an earlier case is left to grant or withdraw anything.
        for (auto [id, given] : {std::pair{objectdb::ObjectId{2}, &c.rows}, {objectdb::ObjectId{37}, &c.pid101Rows}}) {
            auto& rows = host->Store().Find(id)->privileges;
            rows.clear();
            for (const Row& row : *given)
                rows.push_back({row.name, row.value});
        }
        // Declared anew for each case, so that carol holds just this case's global privileges.
        host->DeclareClient({u"carol", false, c.global, u""});
        // Read before the call because the refusal quotes the current name and a served case has
        // to put it back.
        const std::string before = Text(2, u"DocumentName");
        lmhost::CallResult r = host->Call(u"DwgManagement::RenameDiagram", u"<Document ServerReference=\"2\" Name=\"Renamed\"/>", u"carol");
        if (c.served) {
            EXPECT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
            EXPECT_EQ(Text(2, u"DocumentName"), "Renamed");
            // The old name is restored through the same request and client, so the next case
            // starts from the same diagram; this works because carol's privilege still stands.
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

// A refused read differs from a refused write: the call still succeeds, the answer is left out,
// and the reason reaches the client as a Show message instead of an error description.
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
        // S_OK comes back either way, so the answer's element in the document is what tells a
        // served read from a refused one.
        const bool answered = r.document.find(u"ListHiddenLabels") != std::u16string::npos;
        EXPECT_EQ(answered, c.served) << ToUtf8(r.document);
        // Unlike the refusal of a write, this text does not name the diagram.
        const std::vector<std::u16string> refusal{u"The current user does not have the view drawing privilege for this diagram"};
        // A served read must show no message at all, not merely lack the refusal.
        EXPECT_EQ(Shown(r, lmhost::HostMessage::Kind::Show), c.served ? std::vector<std::u16string>{} : refusal);
    }
}

} // namespace
