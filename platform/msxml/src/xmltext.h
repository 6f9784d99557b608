#pragma once
// Text at the libxml2 boundary: UTF-16 inside the COM layer, UTF-8 inside libxml2.
// Internal to the XML layer.

#include <string>
#include <string_view>
#include "com/bstr.h"
#include "com/comptr.h"

namespace msxml {

/// Appends text as UTF-8. Strict: answers false at an unpaired surrogate, with *badIndex (when
/// given) set to its index; out then holds the text before it.
bool AppendUtf8(std::string& out, std::u16string_view text, size_t* badIndex = nullptr);
/// Appends UTF-8 that libxml2 holds (valid by construction) as UTF-16.
void AppendUtf16(std::u16string& out, std::string_view text);
inline std::u16string_view View(BSTR b) { return {b ? b : u"", SysStringLen(b)}; }
inline std::string_view View(const unsigned char* s) { return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view(); }

/// Whether UTF-8 text is a qualified XML name (prefix:local or local), as element and
/// attribute names must be.
bool IsQualifiedName(std::string_view utf8);

/// A new BSTR of the UTF-8 text into *out; E_POINTER for null, E_OUTOFMEMORY.
HRESULT ReturnBstr(std::string_view utf8, BSTR* out);
HRESULT ReturnBstr(std::u16string_view text, BSTR* out);

/// 1-based line and column of text[index] (columns count UTF-16 units).
void LineAndColumn(std::u16string_view text, size_t index, int* line, int* column);
/// The line numbered `line` (1-based), without its end; 0-based offset of its first unit in *start.
std::u16string_view LineText(std::u16string_view text, int line, size_t* start);

/// Makes an error object with the description, sets it as the thread's, and answers hr.
HRESULT Fail(HRESULT hr, std::u16string_view description);

/// Hands a new reference of p as interface I (null p gives S_FALSE and null).
template <class I, class T>
HRESULT HandOut(const ComPtr<T>& p, I** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!p) return S_FALSE;
    return p->QueryInterface(I::iid, reinterpret_cast<void**>(out));
}

} // namespace msxml
