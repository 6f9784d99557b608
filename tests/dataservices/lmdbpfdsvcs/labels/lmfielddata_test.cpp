// Field-data records: parsed from a field's stored text, written back in the stored and the
// submitted form.
#include "labels/lmfielddata.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "win/winutf.h"

namespace {

std::string Written(const LMFieldData& record, LONG mode)
{
    CComBSTR text;
    EXPECT_EQ(record.WriteXML(&text, mode), S_OK);
    return ToUtf8(text.View());
}

/// One text per kind, read and written again in each mode.
struct RoundTrip {
    const char16_t* stored;
    const char* mode0;
    const char* mode1;
};

const RoundTrip kRoundTrips[] = {
    // Prefix, Postfix and Substitution travel only in the submitted form, and State with them.
    {uR"(<Real FieldId="2" AttribId="7" Value="25" Prefix="T=" Postfix="" Substitution="n/a" Format="degC" State="260" Alignment="1"/>)",
     R"(<Real FieldId="2" AttribId="7" Format="degC" Alignment="1" Value="25"/>)",
     R"(<Real FieldId="2" AttribId="7" Prefix="T=" Substitution="n/a" Format="degC" Alignment="1" State="260" Value="25"/>)"},
    {uR"(<Integer FieldId="-1" Value="4" Prefix="x"/>)", R"(<Integer Value="4"/>)",
     R"(<Integer Prefix="x" State="0" Value="4"/>)"},
    {uR"(<String FieldId="1" Value="S-1" Alignment="0"/>)", R"(<String FieldId="1" Alignment="0" Value="S-1"/>)",
     R"(<String FieldId="1" Alignment="0" State="0" Value="S-1"/>)"},
    {uR"(<Bool Value="1" Format="" Alignment="-1"/>)", R"(<Bool Value="1"/>)", R"(<Bool State="0" Value="1"/>)"},
    {uR"(<Date Value="45000" Format="d"/>)", R"(<Date Format="d" Value="45000"/>)",
     R"(<Date Format="d" State="0" Value="45000"/>)"},
    // A Check or Radio without a value writes none; an annotation writes its empty value.
    {uR"(<Check FieldId="3" State="1"/>)", R"(<Check FieldId="3"/>)", R"(<Check FieldId="3" State="1"/>)"},
    {uR"(<Radio Value="2"/>)", R"(<Radio Value="2"/>)", R"(<Radio State="0" Value="2"/>)"},
    {uR"(<Annotation Value="" X="3" Y="4" Markup="true"/>)", R"(<Annotation X="3" Y="4" Markup="1" Value=""/>)",
     R"(<Annotation X="3" Y="4" Markup="1" Value=""/>)"},
    {uR"(<Sketch TLX="1" TLY="2" BRX="3" BRY="4" State="8"/>)", R"(<Sketch TLX="1" TLY="2" BRX="3" BRY="4"/>)",
     R"(<Sketch TLX="1" TLY="2" BRX="3" BRY="4" State="8"/>)"},
};

TEST(LMFieldData, EachKindWritesItsStoredAndItsSubmittedForm)
{
    for (const RoundTrip& row : kRoundTrips) {
        SCOPED_TRACE(ToUtf8(row.stored));
        LMFieldData record;
        ASSERT_EQ(record.Parse(CComBSTR(row.stored)), S_OK);
        EXPECT_EQ(Written(record, 0), row.mode0);
        EXPECT_EQ(Written(record, 1), row.mode1);
    }
}

TEST(LMFieldData, AnEmptyTextGivesAClearedRecordOfTheKindAsked)
{
    LMFieldData record;
    ASSERT_EQ(record.Parse(CComBSTR(uR"(<Real Value="1" FieldId="4"/>)")), S_OK);
    ASSERT_EQ(record.Parse(CComBSTR(u"")), S_OK);
    EXPECT_EQ(record.m_kind, -1);
    EXPECT_EQ(record.m_fieldId, -1);
    EXPECT_EQ(record.m_value.m_str, nullptr);
    ASSERT_EQ(record.ParseEx(nullptr, FieldDataSchema::KindDate), S_OK);
    EXPECT_EQ(record.m_kind, FieldDataSchema::KindDate);
    EXPECT_EQ(record.m_alignment, -1);
    // ParseEx takes the caller's kind whatever the text held.
    ASSERT_EQ(record.ParseEx(CComBSTR(uR"(<String Value="a"/>)"), FieldDataSchema::KindReal), S_OK);
    EXPECT_EQ(Written(record, 0), R"(<Real Value="a"/>)");
}

TEST(LMFieldData, TextThatIsNotFieldDataFailsAndAnUnknownKindIsNotWritten)
{
    LMFieldData record;
    EXPECT_TRUE(FAILED(record.Parse(CComBSTR(u"25 degC"))));
    record.Clear();
    CComBSTR text;
    EXPECT_EQ(record.WriteXML(&text, 0), E_FAIL);
    EXPECT_EQ(text.m_str, nullptr);
    // An element the table does not know is skipped: the record stays cleared.
    ASSERT_EQ(record.Parse(CComBSTR(uR"(<Field Value="1"/>)")), S_OK);
    EXPECT_EQ(record.m_kind, -1);
}

/// Every member of a record, texts included, as one text to compare.
std::string Members(const LMFieldData& r)
{
    auto text = [](const CComBSTR& b) { return b.m_str ? "'" + ToUtf8(b.View()) + "'" : std::string("null"); };
    return std::to_string(r.m_kind) + " " + text(r.m_value) + text(r.m_prefix) + text(r.m_postfix) + text(r.m_substitution) +
           text(r.m_format) + " " + std::to_string(r.m_fieldId) + " " + std::to_string(r.m_attribId) + " " +
           std::to_string(r.m_state) + " " + std::to_string(r.m_alignment) + " " + std::to_string(r.m_x) + " " +
           std::to_string(r.m_y) + " " + std::to_string(r.m_tlx) + " " + std::to_string(r.m_tly) + " " +
           std::to_string(r.m_brx) + " " + std::to_string(r.m_bry) + " " + std::to_string(r.m_markup);
}

TEST(LMFieldData, APlainRecordReadsAsTheXmlReaderReadsIt)
{
    // A record in the form the service writes is read without the XML reader; a space before it
    // sends the same record through the reader. Both must give the same record, or the same
    // failure, for plain texts and for each way a text can leave that form.
    const char16_t* texts[] = {
        uR"(<Real FieldId="2" AttribId="7" Value="25" Prefix="T=" Postfix="" Substitution="n/a" Format="degC" State="260" Alignment="1"/>)",
        uR"(<String FieldId="1" Value="P-101 é€" Alignment="0"/>)",
        uR"(<Annotation Value="" X="-3" Y="4" Markup="true"/>)",
        uR"(<Annotation Markup="maybe"/>)",
        uR"(<Sketch TLX="1" TLY="2" BRX="3" BRY="4" State="8"/>)",
        uR"(<Integer FieldId="12abc" Value="4"/>)",
        uR"(<Check/>)",
        uR"(<String Value="a&amp;b"/>)",
        u"<String Value=\"a\tb\"/>",
        uR"(<String Value='a'/>)",
        uR"(<String Value = "a"/>)",
        uR"(<String  Value="a" />)",
        uR"(<String Value="a" Value="b"/>)",
        uR"(<String Value="a" Colour="red"/>)",
        uR"(<String Value="a">text</String>)",
        uR"(<string Value="a"/>)",
        uR"(<Real Value="1"/><Real Value="2"/>)",
        uR"(<Real Value="1)",
        uR"(<Real Value="1"/)",
        uR"(<Real Value="1"/> )",
        uR"(<X Value="1"/>)",
    };
    for (const char16_t* text : texts) {
        SCOPED_TRACE(ToUtf8(text));
        LMFieldData plain, read;
        const HRESULT plainHr = plain.Parse(CComBSTR(text));
        const HRESULT readHr = read.Parse(CComBSTR(u" " + std::u16string(text)));
        EXPECT_EQ(FAILED(plainHr), FAILED(readHr));
        if (SUCCEEDED(plainHr) && SUCCEEDED(readHr)) {
            EXPECT_EQ(Members(plain), Members(read));
        }
    }
}

TEST(LMFieldData, ACopyKeepsItsOwnTextsWhenItsSourceGoes)
{
    auto source = std::make_unique<LMFieldData>();
    ASSERT_EQ(source->Parse(CComBSTR(uR"(<Real FieldId="2" Value="25" Format="degC"/>)")), S_OK);
    LMFieldData copy(*source);
    source.reset();
    EXPECT_EQ(Written(copy, 0), R"(<Real FieldId="2" Format="degC" Value="25"/>)");
    ASSERT_EQ(copy.Parse(CComBSTR(uR"(<Bool Value="0"/>)")), S_OK) << "the copy parses with a parser of its own";
}

} // namespace
