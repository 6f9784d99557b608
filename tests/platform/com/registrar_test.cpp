/*
 * Runs registration scripts against the registry emulation and reads back the keys and values they
 * leave. The fixture fills a CRegObject with replacements, which stand for the %Name% marks in a
 * script. StringRegister creates what the script lists, and StringUnregister walks the same script
 * to remove it, with NoRemove and ForceRemove changing what goes. Further tests check that a bad
 * script writes nothing and that a failed save is reported.
 */
#include "com/registrar.h"

#include <gtest/gtest.h>

#include "win/winreg.h"
#include "scratchpath.h"

namespace {

using RegText = std::u16string;

bool KeyExists(const char16_t* path)
{
    RegKeyHolder key;
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) == 0;
}

RegText Read(const char16_t* path, const char16_t* name = nullptr)
{
    RegText text;
    return RegReadString(HKEY_CLASSES_ROOT, path, name, text) == 0 ? text : u"<none>";
}

// Covers the script's forms: a doubled quote for one quote, %% for one percent sign, a key without
// a value, named string and number values, and a replacement inside a key name.
constexpr const char16_t* kScript = uR"(
HKCR
{
    Sample.Thing.%Major% = s 'Sample Thing'
    {
        CLSID = s '%CLSID%'
    }
    NoRemove CLSID
    {
        ForceRemove %CLSID% = s 'It''s a thing'
        {
            ProgID = s 'Sample.Thing.%Major%'
            Programmable
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s '%ThreadingModel%'
                val Size = d '0x10'
            }
        }
    }
    NoRemove Shared
    {
        Plain
        {
            val Percent = s '100%%'
        }
    }
}
)";

class RegistrarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts and ends with no registry file chosen, so the unwritable path used by
        // one test doesn't carry over to the next.
        RegistryUseFile(nullptr);
        reg_.AddReplacement(u"CLSID", u"{11111111-2222-3333-4444-555555555555}");
        reg_.AddReplacement(u"Major", u"380");
        // The quotes in this path check that replaced text is not read as script: they neither end
        // the string nor need doubling.
        reg_.AddReplacement(u"MODULE", u"/path with 'quote'/lib.so");
        reg_.AddReplacement(u"ThreadingModel", u"Free");
        reg_.AddReplacement(u"threadingmodel", u"Apartment"); // replaces: names ignore case
    }
    void TearDown() override { RegistryUseFile(nullptr); }

    CRegObject reg_;
};

TEST_F(RegistrarTest, RegisterWritesKeysAndValuesWithReplacements)
{
    ASSERT_EQ(reg_.StringRegister(kScript), S_OK);
    const char16_t* clsidKey = u"CLSID\\{11111111-2222-3333-4444-555555555555}";
    EXPECT_EQ(Read(u"Sample.Thing.380"), u"Sample Thing");
    EXPECT_EQ(Read(u"Sample.Thing.380\\CLSID"), u"{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(Read(clsidKey), u"It's a thing");
    EXPECT_EQ(Read((RegText(clsidKey) + u"\\ProgID").c_str()), u"Sample.Thing.380");
    EXPECT_TRUE(KeyExists((RegText(clsidKey) + u"\\Programmable").c_str()));
    RegText inproc = RegText(clsidKey) + u"\\InprocServer32";
    EXPECT_EQ(Read(inproc.c_str()), u"/path with 'quote'/lib.so");
    // Only the later of the two replacements remains, although its name was given in other letter
    // case.
    EXPECT_EQ(Read(inproc.c_str(), u"ThreadingModel"), u"Apartment");
    EXPECT_EQ(Read(u"Shared\\Plain", u"Percent"), u"100%");

    RegKeyHolder key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, inproc.c_str(), 0, KEY_READ, &key), 0);
    DWORD type = 0, size = 0;
    DWORD value = 0;
    // On entry this is the buffer's size in bytes and on return the size of the data, so it must
    // be set before the call.
    size = sizeof value;
    ASSERT_EQ(RegQueryValueExW(key.Get(), u"Size", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), 0);
    EXPECT_EQ(type, REG_DWORD);
    // The script gives '0x10', so the prefix must be read as hexadecimal: 16, not 10.
    EXPECT_EQ(value, 16u);
}

TEST_F(RegistrarTest, ForceRemoveReplacesWhatWasThere)
{
    RegKeyHolder stale;
    // Creates a subkey the script doesn't mention. ForceRemove must delete the whole class key
    // before writing it anew, or this would survive.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{11111111-2222-3333-4444-555555555555}\\Stale", 0, nullptr,
                              0, 0, nullptr, &stale, nullptr),
              0);
    ASSERT_EQ(reg_.StringRegister(kScript), S_OK);
    EXPECT_FALSE(KeyExists(u"CLSID\\{11111111-2222-3333-4444-555555555555}\\Stale"));
}

// The registration's steps are saved as one write: a file that cannot be written fails it.
TEST_F(RegistrarTest, ARegistrationThatCannotBeSavedFails)
{
    const std::string unwritable = (ScratchPath("registrar", ".absent") / "registry.reg").string();
    // Choosing the file succeeds even though it can't be written; the error appears only when a
    // registration is saved.
    ASSERT_EQ(RegistryUseFile(unwritable.c_str()), 0);
    EXPECT_EQ(reg_.StringRegister(kScript), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_EQ(reg_.StringUnregister(kScript), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
}

TEST_F(RegistrarTest, UnregisterRespectsNoRemoveAndForceRemove)
{
    RegKeyHolder other;
    // Stands for another class registered on the same machine, whose key must survive because
    // CLSID is marked NoRemove.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{99999999-0000-0000-0000-000000000000}", 0, nullptr, 0, 0,
                              nullptr, &other, nullptr),
              0);
    ASSERT_EQ(reg_.StringRegister(kScript), S_OK);
    // Keys the script does not list: inside a ForceRemove key they go, inside a plain key they keep it.
    RegKeyHolder extra;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{11111111-2222-3333-4444-555555555555}\\Extra", 0, nullptr,
                              0, 0, nullptr, &extra, nullptr),
              0);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Sample.Thing.380\\Extra", 0, nullptr, 0, 0, nullptr, &extra, nullptr),
              0);

    ASSERT_EQ(reg_.StringUnregister(kScript), S_OK);
    EXPECT_FALSE(KeyExists(u"CLSID\\{11111111-2222-3333-4444-555555555555}"));
    EXPECT_TRUE(KeyExists(u"CLSID\\{99999999-0000-0000-0000-000000000000}"));
    // The plain key loses its listed child CLSID but stays, because deleting it would take the
    // unlisted Extra with it.
    EXPECT_TRUE(KeyExists(u"Sample.Thing.380\\Extra"));
    EXPECT_FALSE(KeyExists(u"Sample.Thing.380\\CLSID"));
    EXPECT_TRUE(KeyExists(u"Shared")); // NoRemove stays, though empty now
    EXPECT_FALSE(KeyExists(u"Shared\\Plain"));

    // Unregistering again finds nothing to do and still succeeds.
    EXPECT_EQ(reg_.StringUnregister(kScript), S_OK);
}

TEST_F(RegistrarTest, BadScriptsWriteNothing)
{
    struct {
        const char16_t* script;
        // Faults in the script's grammar give DISP_E_EXCEPTION. An unknown replacement name or a
        // null script gives E_INVALIDARG.
        HRESULT hr;
    } cases[] = {
        {u"HKCR { Good = s 'x' } HKCR { Broken = s 'unterminated }", DISP_E_EXCEPTION},
        {u"HKCR { Good = s 'x' } HKCR { Broken = }", DISP_E_EXCEPTION},
        {u"HKCR { Good = s 'x' } HKXX { Other }", DISP_E_EXCEPTION},
        {u"HKCR { Good = s 'x' Missing", DISP_E_EXCEPTION},
        {u"HKCR { Good = s 'x' { val V = d 'ten' } }", DISP_E_EXCEPTION},
        {u"HKCR { Good = q 'x' }", DISP_E_EXCEPTION},
        {u"HKCR { val V = s 'x' }", DISP_E_EXCEPTION},
        {u"HKCR { Good = s 'x' } HKCR { Other = s '%Unknown%' }", E_INVALIDARG},
        {u"HKCR { Good = s '%MODULE' }", DISP_E_EXCEPTION},
        {nullptr, E_INVALIDARG},
    };
    for (auto& c : cases) {
        // The null case is handled apart because its length can't be taken. The scripts are plain
        // ASCII, so narrowing each character loses nothing.
        SCOPED_TRACE(c.script ? std::string(c.script, c.script + std::char_traits<char16_t>::length(c.script)) : "null");
        EXPECT_EQ(reg_.StringRegister(c.script), c.hr);
        // In most cases Good is complete before the fault appears, so its absence shows that
        // nothing is written until the whole script has been accepted.
        EXPECT_FALSE(KeyExists(u"Good"));
    }
}

TEST_F(RegistrarTest, LongRootNamesAndOtherRoots)
{
    // One script may hold several root blocks, with long or short root names. Quoting lets a value
    // name contain a space.
    ASSERT_EQ(reg_.StringRegister(u"HKEY_CLASSES_ROOT { A = s '1' } HKCU { B { val 'Quoted Name' = s '2' } }"), S_OK);
    EXPECT_EQ(Read(u"A"), u"1");
    RegText text;
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, u"B", u"Quoted Name", text), 0);
    EXPECT_EQ(text, u"2");
}

} // namespace
