/*
 * Keeps a last-error code for each thread and turns system error codes into English text.
 * FormatMessageW checks its flags, has FindSystemText pick one of two constant tables, and copies
 * the text found into the caller's buffer or into a block from LocalAlloc. Failing paths record a
 * code through SetLastError before they return 0 or null, so the caller must read GetLastError on
 * the same thread, before another call replaces it. Success leaves the old code in place, so the
 * code means something only after a failure.
 */
#include "win/winmessage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Pairs an id with its text. In kWin32Texts the id is the bare error code, in kHresultTexts the
// full 32 bits. The texts carry no line end, because FormatMessageW adds it.
struct MessageText {
    DWORD id;
    std::u16string_view text;
};

// Win32 error codes; an HRESULT of the Win32 facility (HRESULT_FROM_WIN32) finds its text here too.
constexpr MessageText kWin32Texts[] = {
    {0, u"The operation completed successfully."},
    {1, u"Incorrect function."},
    {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, u"The system cannot find the path specified."},
    {ERROR_ACCESS_DENIED, u"Access is denied."},
    {ERROR_INVALID_HANDLE, u"The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, u"Not enough memory resources are available to process this command."},
    {13, u"The data is invalid."},
    {14, u"Not enough memory resources are available to complete this operation."},
    {ERROR_NO_MORE_FILES, u"There are no more files."},
    {ERROR_INVALID_PARAMETER, u"The parameter is incorrect."},
    {ERROR_INSUFFICIENT_BUFFER, u"The data area passed to a system call is too small."},
    {206, u"The filename or extension is too long."},
    {ERROR_MORE_DATA, u"More data is available."},
    {ERROR_NO_MORE_ITEMS, u"No more data is available."},
    {ERROR_BADKEY, u"The configuration registry key is invalid."},
    {ERROR_NO_UNICODE_TRANSLATION, u"No mapping for the Unicode character exists in the target multi-byte code page."},
};

// HRESULTs of the other facilities. The object store's and the service's own codes
// (0x8004B001, 0x8004C001) deliberately have no system text.
constexpr MessageText kHresultTexts[] = {
    {static_cast<DWORD>(E_NOTIMPL), u"Not implemented"},
    {static_cast<DWORD>(E_NOINTERFACE), u"No such interface supported"},
    {static_cast<DWORD>(E_POINTER), u"Invalid pointer"},
    {static_cast<DWORD>(E_ABORT), u"Operation aborted"},
    {static_cast<DWORD>(E_FAIL), u"Unspecified error"},
    {static_cast<DWORD>(E_UNEXPECTED), u"Catastrophic failure"},
    {static_cast<DWORD>(DISP_E_UNKNOWNINTERFACE), u"Unknown interface."},
    {static_cast<DWORD>(DISP_E_MEMBERNOTFOUND), u"Member not found."},
    {static_cast<DWORD>(DISP_E_PARAMNOTFOUND), u"Parameter not found."},
    {static_cast<DWORD>(DISP_E_TYPEMISMATCH), u"Type mismatch."},
    {static_cast<DWORD>(DISP_E_UNKNOWNNAME), u"Unknown name."},
    {static_cast<DWORD>(DISP_E_BADVARTYPE), u"Bad variable type."},
    {static_cast<DWORD>(DISP_E_EXCEPTION), u"Exception occurred."},
    {static_cast<DWORD>(DISP_E_OVERFLOW), u"Out of present range."},
    {static_cast<DWORD>(DISP_E_BADINDEX), u"Invalid index."},
    {static_cast<DWORD>(DISP_E_ARRAYISLOCKED), u"Memory is locked."},
    {static_cast<DWORD>(DISP_E_BADPARAMCOUNT), u"Invalid number of parameters."},
    {static_cast<DWORD>(DISP_E_PARAMNOTOPTIONAL), u"Parameter not optional."},
    {static_cast<DWORD>(TYPE_E_ELEMENTNOTFOUND), u"Element not found."},
    {static_cast<DWORD>(STG_E_ACCESSDENIED), u"Access Denied."},
    {static_cast<DWORD>(STG_E_INVALIDPOINTER), u"Invalid pointer error."},
    {static_cast<DWORD>(CLASS_E_NOAGGREGATION), u"Class does not support aggregation (or class object is remote)"},
    {static_cast<DWORD>(CLASS_E_CLASSNOTAVAILABLE), u"ClassFactory cannot supply requested class"},
    {static_cast<DWORD>(REGDB_E_READREGDB), u"Could not read key from registry"},
    {static_cast<DWORD>(REGDB_E_WRITEREGDB), u"Could not write key to registry"},
    {static_cast<DWORD>(REGDB_E_CLASSNOTREG), u"Class not registered"},
    {static_cast<DWORD>(CO_E_CLASSSTRING), u"Invalid class string"},
    {static_cast<DWORD>(CO_E_DLLNOTFOUND), u"DLL for class not found"},
    {static_cast<DWORD>(CO_E_ERRORINDLL), u"Error in the DLL"},
};

constexpr DWORD kWin32Facility = 0x80070000;

// Linear search that answers a pointer into the constant table, which stays valid for the whole
// run, or null when the id is absent.
template <size_t N>
const MessageText* Find(const MessageText (&table)[N], DWORD id)
{
    auto it = std::find_if(std::begin(table), std::end(table), [id](const MessageText& m) { return m.id == id; });
    return it == std::end(table) ? nullptr : it;
}

// Chooses the table by the id's upper half. 0x80070005 and plain 5 both look up 5 and give "Access
// is denied.", while 0x80004005 is neither wrapped nor below 0x10000 and is sought among the
// HRESULTs.
const MessageText* FindSystemText(DWORD id)
{
    if ((id & 0xFFFF0000u) == kWin32Facility) return Find(kWin32Texts, id & 0xFFFFu);
    if (id <= 0xFFFFu) return Find(kWin32Texts, id);
    return Find(kHresultTexts, id);
}

DWORD& LastErrorSlot()
{
    // One slot per thread, so a failure on one thread cannot overwrite the code another is about
    // to read.
    thread_local DWORD code = ERROR_SUCCESS;
    return code;
}

DWORD Fail(DWORD error)
{
    SetLastError(error);
    return 0;
}

}  // namespace

DWORD GetLastError()
{
    return LastErrorSlot();
}

void SetLastError(DWORD code)
{
    LastErrorSlot() = code;
}

void* LocalAlloc(UINT flags, SIZE_T bytes)
{
    // malloc(0) may answer null; a zero-size block is still a block to the caller.
    void* block = (flags & LMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
    if (!block) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

// Accepts null, as free does, and answers null, which on the platform means success.
void* LocalFree(void* block)
{
    std::free(block);
    return nullptr;
}

DWORD FormatMessageW(DWORD flags, const void*, DWORD messageId, DWORD, LPWSTR buffer, DWORD size, va_list*)
{
    // The system tables are the one source supported, so a request that also names a string or
    // module is refused instead of being partly honoured.
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE)) ||
        !buffer)
        return Fail(ERROR_INVALID_PARAMETER);
    const MessageText* found = FindSystemText(messageId);
    if (!found) return Fail(ERROR_MR_MID_NOT_FOUND);

    std::u16string text(found->text);
    // A maximum width drops the texts' own line ends; we never wrap, so the width itself is unused.
    if ((flags & FORMAT_MESSAGE_MAX_WIDTH_MASK) != FORMAT_MESSAGE_MAX_WIDTH_MASK) text += u"\r\n";
    // Room needed includes the terminator, but the returned length does not. "Access is denied."
    // has 17 units, 19 with its line end, so the buffer needs 20 and the result is 19.
    size_t units = text.size() + 1;

    LPWSTR dest = buffer;
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // Here size is a minimum for the allocation, not a limit, and buffer really points to a
        // pointer that receives the block. The caller then owns it and releases it with LocalFree.
        dest = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, std::max<size_t>(units, size) * sizeof(OLECHAR)));
        // LocalAlloc has already set the error code.
        if (!dest) return 0;
        *reinterpret_cast<LPWSTR*>(buffer) = dest;
    } else if (units > size) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(dest, text.c_str(), units * sizeof(OLECHAR));
    return static_cast<DWORD>(text.size());
}
