/*
 * Checks the system message texts that FormatMessageW returns for HRESULTs and Win32 codes, and
 * the last-error value that reports failures. SystemText covers the plain lookup into a fixed
 * buffer; the other tests call FormatMessageW themselves to vary the size, the flags and who
 * allocates the buffer.
 */
#include "win/winmessage.h"

#include <gtest/gtest.h>

#include <thread>
#include "win/winutf.h"

namespace {

// The string is built from the returned count, so a failed lookup, which returns 0, gives an empty
// text and the uninitialised buffer is never read.
std::u16string SystemText(DWORD id)
{
    OLECHAR buffer[256];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, id,
                             MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, 256, nullptr);
    return std::u16string(buffer, n);
}

TEST(WinMessage, SystemTextsEndWithCrLf)
{
    struct Row {
        DWORD id;
        const char16_t* text;
    };
    // The casts are needed because HRESULTs are signed and braces reject a narrowing conversion. A
    // Win32 code and its HRESULT form must give the same text: 2 and 0x80070002 both mean a file
    // not found.
    const Row rows[] = {
        {static_cast<DWORD>(E_FAIL), u"Unspecified error\r\n"},
        {static_cast<DWORD>(E_INVALIDARG), u"The parameter is incorrect.\r\n"},
        {static_cast<DWORD>(E_POINTER), u"Invalid pointer\r\n"},
        {static_cast<DWORD>(E_OUTOFMEMORY), u"Not enough memory resources are available to complete this operation.\r\n"},
        {static_cast<DWORD>(E_NOTIMPL), u"Not implemented\r\n"},
        {static_cast<DWORD>(E_NOINTERFACE), u"No such interface supported\r\n"},
        {static_cast<DWORD>(E_ACCESSDENIED), u"Access is denied.\r\n"},
        {static_cast<DWORD>(E_UNEXPECTED), u"Catastrophic failure\r\n"},
        {static_cast<DWORD>(E_ABORT), u"Operation aborted\r\n"},
        {static_cast<DWORD>(DISP_E_TYPEMISMATCH), u"Type mismatch.\r\n"},
        {static_cast<DWORD>(DISP_E_BADINDEX), u"Invalid index.\r\n"},
        {static_cast<DWORD>(DISP_E_MEMBERNOTFOUND), u"Member not found.\r\n"},
        {static_cast<DWORD>(DISP_E_OVERFLOW), u"Out of present range.\r\n"},
        {static_cast<DWORD>(DISP_E_BADPARAMCOUNT), u"Invalid number of parameters.\r\n"},
        {static_cast<DWORD>(DISP_E_UNKNOWNNAME), u"Unknown name.\r\n"},
        {static_cast<DWORD>(STG_E_ACCESSDENIED), u"Access Denied.\r\n"},
        {static_cast<DWORD>(REGDB_E_CLASSNOTREG), u"Class not registered\r\n"},
        {static_cast<DWORD>(CO_E_CLASSSTRING), u"Invalid class string\r\n"},
        {static_cast<DWORD>(CLASS_E_NOAGGREGATION), u"Class does not support aggregation (or class object is remote)\r\n"},
        {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified.\r\n"},
        {static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), u"The system cannot find the file specified.\r\n"},
        {ERROR_PATH_NOT_FOUND, u"The system cannot find the path specified.\r\n"},
        {ERROR_ACCESS_DENIED, u"Access is denied.\r\n"},
        {ERROR_NO_MORE_FILES, u"There are no more files.\r\n"},
        {static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_NO_MORE_FILES)), u"There are no more files.\r\n"},
    };
    // The id is printed in hexadecimal, the usual way to write an HRESULT.
    for (const Row& r : rows) EXPECT_EQ(ToUtf8(SystemText(r.id)), ToUtf8(r.text)) << std::hex << r.id;
}

TEST(WinMessage, UnknownIdsHaveNoText)
{
    // The object store's and the service's own codes are unknown to the system.
    for (DWORD id : {0x8004B001u, 0x8004C001u, 0x80070999u, 0xDEADu}) {
        // Clearing the error first proves that this lookup set it, and not the one in the previous
        // round.
        SetLastError(0);
        EXPECT_EQ(SystemText(id), u"") << std::hex << id;
        EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
    }
}

TEST(WinMessage, TooSmallABufferFails)
{
    OLECHAR buffer[20];
    const DWORD fail = static_cast<DWORD>(E_FAIL);  // "Unspecified error\r\n": 19 units and the terminator
    // 19 units would hold the 17 letters and the CR LF but not the terminator, so the call fails;
    // 20 fit exactly, and the count returned leaves the terminator out.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, fail, 0, buffer, 19, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, fail, 0, buffer, 20, nullptr), 19u);
    EXPECT_EQ(buffer[19], 0);
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, fail, 0, nullptr, 20, nullptr), 0u);
    // Only system messages are served: a caller's own format string is refused as an invalid
    // parameter.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"x", 0, 0, buffer, 20, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(WinMessage, AllocatedTextIsFreedWithLocalFree)
{
    LPWSTR text = nullptr;
    // With the allocate flag the buffer argument is really the address of a pointer to be filled
    // in, hence the cast. The size of 0 sets no minimum, and the result is 14 characters plus CR
    // LF, 16 units.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                             static_cast<DWORD>(DISP_E_TYPEMISMATCH), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    ASSERT_EQ(n, 16u);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"Type mismatch.\r\n");
    // The caller owns the allocated text; LocalFree answers null when it has freed it.
    EXPECT_EQ(LocalFree(text), nullptr);
}

TEST(WinMessage, MaximumWidthDropsTheLineEnd)
{
    OLECHAR buffer[64];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_MAX_WIDTH_MASK, nullptr,
                             static_cast<DWORD>(E_FAIL), 0, buffer, 64, nullptr);
    EXPECT_EQ(std::u16string(buffer, n), u"Unspecified error");
}

TEST(WinMessage, LastErrorIsPerThread)
{
    SetLastError(ERROR_NO_MORE_FILES);
    // Starts at 1 so that the ERROR_SUCCESS expected below must have been stored by the other
    // thread.
    DWORD seenByOther = 1;
    // The temporary thread is joined at once, so its result can be read without a race, and its
    // own error is set before this thread's value is checked again.
    std::thread([&] {
        seenByOther = GetLastError();
        SetLastError(ERROR_ACCESS_DENIED);
    }).join();
    EXPECT_EQ(seenByOther, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
}

}  // namespace
