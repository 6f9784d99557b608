/*
 * Checks the user's number separators as read through GetLocaleInfoW and the direct getters, and
 * that changing them leaves Format's output alone.
 */
#include "win/winlocale.h"

#include <gtest/gtest.h>

#include "win/winformat.h"
#include "win/winmessage.h"

namespace {

/// Restores the default separators whatever a test set.
class WinLocale : public ::testing::Test {
protected:
    void TearDown() override { SetUserNumberSeparators(u'.', u','); }

    static std::u16string Read(DWORD type)
    {
        OLECHAR buffer[8] = {};
        int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 8);
        // A successful count includes the terminator, so it is 2 for one separator; a failure
        // becomes a text that equals no separator.
        return n > 0 ? std::u16string(buffer) : u"<failed>";
    }
};

TEST_F(WinLocale, DefaultsAreThePointAndTheComma)
{
    EXPECT_EQ(Read(LOCALE_SDECIMAL), u".");
    EXPECT_EQ(Read(LOCALE_STHOUSAND), u",");
}

TEST_F(WinLocale, TheHookSetsWhatIsReadBackButNeverTheFormatter)
{
    SetUserNumberSeparators(u',', u'.');
    EXPECT_EQ(Read(LOCALE_SDECIMAL), u",");
    EXPECT_EQ(Read(LOCALE_STHOUSAND), u".");
    EXPECT_EQ(GetUserDecimalPoint(), u',');
    EXPECT_EQ(GetUserThousandsSeparator(), u'.');
    EXPECT_EQ(Format(u"%.16g", 1.5), u"1.5");
}

TEST_F(WinLocale, SizeRulesAndErrors)
{
    OLECHAR buffer[2];
    // Size 0 asks for the room needed: one separator and the terminator. One unit is therefore too
    // small, and a null buffer with a nonzero size fails.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, nullptr, 0), 2);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buffer, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x1234, buffer, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, nullptr, 2), 0);
}

}  // namespace
