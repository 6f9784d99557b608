/*
 * Text and error helpers for the host's COM methods: borrowed views of BSTR arguments, owned
 * copies for results, and failures that carry an error object.
 */
#include "hostimpl/dispatchless.h"

#include "com/comptr.h"

namespace lmhost {

HRESULT ReportFailure(HRESULT hr, std::u16string_view description, std::u16string_view source)
{
    ComPtr<ICreateErrorInfo> create;
    if (SUCCEEDED(CreateErrorInfo(&create)) && create) {
        // The setters take non-const, null-terminated text, which a view does not promise, hence
        // the copies.
        std::u16string d(description), s(source);
        create->SetDescription(d.data());
        create->SetSource(s.data());
        ComPtr<IErrorInfo> info;
        if (SUCCEEDED(create.As(&info))) SetErrorInfo(0, info);
    }
    return hr;
}

// The view borrows the BSTR's memory and must not outlive it; a null BSTR reads as empty.
std::u16string_view TextOf(BSTR text)
{
    return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
}

HRESULT CopyText(std::u16string_view text, BSTR* out)
{
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    // Folds A to Z only: u'A' (65) becomes 97, while an accented capital matches only itself.
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

} // namespace lmhost
