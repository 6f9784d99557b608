/*
 * Checks conversion between GUID values and text in both directions. MakeGuid builds constants and
 * takes text with or without braces, while CLSIDFromString insists on the exact braced form. Text
 * from StringFromCLSID is allocated for the caller.
 */
#include "com/guid.h"

#include <gtest/gtest.h>
#include <string>

namespace {
constexpr GUID kSample = MakeGuid("{6B29FC40-CA47-1067-B31D-00DD010662DA}");

TEST(Guid, MakeGuidReadsEveryField)
{
    EXPECT_EQ(kSample.Data1, 0x6B29FC40u);
    EXPECT_EQ(kSample.Data2, 0xCA47u);
    EXPECT_EQ(kSample.Data3, 0x1067u);
    // The last two text groups, B31D and 00DD010662DA, are stored byte by byte in written order.
    const uint8_t tail[8] = {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(kSample.Data4[i], tail[i]) << i;
    EXPECT_EQ(kSample, MakeGuid("6b29fc40-ca47-1067-b31d-00dd010662da"));
}

TEST(Guid, TextRoundTrip)
{
    LPOLESTR text = nullptr;
    ASSERT_EQ(StringFromCLSID(kSample, &text), S_OK);
    EXPECT_EQ(std::u16string(text), u"{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    CLSID back{};
    EXPECT_EQ(CLSIDFromString(text, &back), S_OK);
    EXPECT_EQ(back, kSample);
    // The string came from the COM task allocator, so it must be freed by the matching function.
    CoTaskMemFree(text);
    EXPECT_EQ(StringFromCLSID(kSample, nullptr), E_POINTER);
}

TEST(Guid, MalformedTextIsRefused)
{
    const char16_t* cases[] = {u"", u"{", u"{6B29FC40", u"6B29FC40-CA47-1067-B31D-00DD010662DA",
                               u"{6B29FC40-CA47-1067-B31D-00DD010662DA", u"{6B29FC40-CA47-1067-B31D-00DD010662DA}x",
                               u"{6B29FC4G-CA47-1067-B31D-00DD010662DA}", u"{6B29FC40-CA47-1067-B31D00DD010662DA}"};
    for (const char16_t* c : cases) {
        CLSID g{};
        EXPECT_EQ(CLSIDFromString(c, &g), CO_E_CLASSSTRING) << std::string(c, c + std::char_traits<char16_t>::length(c));
    }
    CLSID g{};
    EXPECT_EQ(CLSIDFromString(nullptr, &g), E_INVALIDARG);
}

TEST(Guid, ShortBufferIsRefused)
{
    // One short of the 39 needed with the terminator; the result is 0, not a cut-off text.
    OLECHAR buf[38];
    EXPECT_EQ(StringFromGUID2(kSample, buf, 38), 0);
}
} // namespace
