// "RadAzuDiagram::HoldInformation" in a host over the repository's class library, and the date
// coercion it reads CreatedDate with.
#include <string>
#include <string_view>
#include "editing/holdinformation.h"
#include "rules/diagramrulesfixture.h"
#include "win/winutf.h"

namespace {

constexpr LONG kCase = 1;

/// A VT_DATE value: the OLE date number.
CComVariant Date(DATE date)
{
    CComVariant value;
    value.vt = VT_DATE;
    value.date = date;
    return value;
}

class HoldInformationTest : public DiagramRulesTest {
protected:
    void SetUp() override
    {
        DiagramRulesTest::SetUp();
        main->m_currentCase = kCase;
    }
    lmhost::CallResult Ask(const std::u16string& holdId)
    {
        return host->Call(u"RadAzuDiagram::HoldInformation", u"<HoldInformation HoldId=\"" + holdId + u"\"/>");
    }
    ComPtr<LMAttribute> CreatedDate(objectdb::ObjectId hold)
    {
        ComPtr<LMAttribute> attribute;
        GetAttributeObject(Obj(hold), u"CreatedDate", kCase, attribute);
        return attribute;
    }
};

// The fields come at the current case, in the order reason, by, date; the date as the OLE date
// number, or the empty text without one; markup in the reason comes back escaped.
TEST_F(HoldInformationTest, AnswersTheCreationOfAHoldAtTheCurrentCase)
{
    objectdb::ObjectId dated = Build().Create(u"Hold"), undated = Build().Create(u"Hold");
    for (objectdb::ObjectId hold : {dated, undated})
        Build()
            .SetText(hold, u"CreatedReason", u"base reason")
            .SetText(hold, u"CreatedReason", u"Leak at <N1> & flange", kCase)
            .SetText(hold, u"CreatedBy", u"alice", kCase);
    Build().Set(dated, u"CreatedDate", Date(46000.5), 0, kCase);

    struct Row {
        objectdb::ObjectId hold;
        std::u16string leaf;
    };
    const Row rows[] = {
        {dated, u"<HoldInformation CreatedReason=\"Leak at &lt;N1&gt; &amp; flange\" CreatedBy=\"alice\" "
                u"CreatedDate=\"46000.5\"/>"},
        {undated, u"<HoldInformation CreatedReason=\"Leak at &lt;N1&gt; &amp; flange\" CreatedBy=\"alice\" "
                  u"CreatedDate=\"\"/>"},
    };
    for (const Row& row : rows) {
        lmhost::CallResult r = Ask(ToU16(row.hold));
        ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
        EXPECT_NE(r.document.find(row.leaf), std::u16string::npos) << ToUtf8(r.document);
    }
}

// A hold id of no object (or none at all) is the store's failure, one that is no whole number
// (beyond 32 bits) E_INVALIDARG; with no message to the user and no answer.
TEST_F(HoldInformationTest, AHoldIdOfNoObjectAnswersTheStoresFailure)
{
    Build().Create(u"Hold");
    for (const char16_t* request :
         {u"<HoldInformation HoldId=\"99999\"/>", u"<HoldInformation/>", u"<HoldInformation HoldId=\"99999999999\"/>"}) {
        lmhost::CallResult r = host->Call(u"RadAzuDiagram::HoldInformation", request);
        EXPECT_EQ(r.hr, std::u16string_view(request).find(u"99999999999") == std::u16string_view::npos ? LM_E_NOOBJECT
                                                                                                        : E_INVALIDARG)
            << ToUtf8(request);
        EXPECT_EQ(r.document.find(u"HoldInformation"), std::u16string::npos) << ToUtf8(r.document);
        for (const lmhost::HostMessage& message : r.messages)
            EXPECT_NE(message.kind, lmhost::HostMessage::Kind::Report) << ToUtf8(message.text);
    }
}

// Outside a request there is no writer: that is the failure, before the store is asked for a
// hold it has no object for.
TEST_F(HoldInformationTest, WithoutAWriterNothingIsRead)
{
    ASSERT_EQ(main->m_pWriter, nullptr);
    HoldInformationParser parser(main.Get());
    EXPECT_EQ(parser.Parse(CComBSTR(u"<HoldInformation HoldId=\"99999\"/>")), E_FAIL);
    const std::u16string description = TakeThreadDescription();
    EXPECT_NE(description.find(u"Cannot access the LMQResponse object to write to it"), std::u16string::npos)
        << ToUtf8(description);
}

TEST_F(HoldInformationTest, CoercesADateOrTellsThereIsNone)
{
    struct Row {
        CComVariant stored; ///< VT_EMPTY: nothing stored
        bool hasValue;
        DATE date;
    };
    const Row rows[] = {
        {CComVariant(), false, 0},
        {Date(45000.25), true, 45000.25},
        {CComVariant(u"2023-03-15"), true, 45000},
    };
    for (const Row& row : rows) {
        objectdb::ObjectId hold = Build().Create(u"Hold");
        if (row.stored.vt != VT_EMPTY) Build().Set(hold, u"CreatedDate", row.stored, 0, kCase);
        bool hasValue = !row.hasValue;
        DATE date = -1;
        EXPECT_EQ(Raised([&] { date = CoerceAttributeToDate(CreatedDate(hold).Get(), hasValue); }), S_OK);
        EXPECT_EQ(hasValue, row.hasValue);
        EXPECT_EQ(date, row.date);
    }
    bool hasValue = true;
    EXPECT_EQ(Raised([&] { CoerceAttributeToDate(nullptr, hasValue); }), E_POINTER);
    objectdb::ObjectId hold = Build().Create(u"Hold");
    Build().SetText(hold, u"CreatedBy", u"soon", kCase);
    ComPtr<LMAttribute> text;
    GetAttributeObject(Obj(hold), u"CreatedBy", kCase, text);
    EXPECT_TRUE(FAILED(Raised([&] { CoerceAttributeToDate(text.Get(), hasValue); })));
    EXPECT_EQ(raisedDesc, u"Cannot coerce attribute to an Date");
}

} // namespace
