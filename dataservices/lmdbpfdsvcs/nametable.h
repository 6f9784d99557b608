#pragma once
// A fixed table of names made from literal texts, each an owned BSTR (the Direct and DataFields
// objects make theirs when they are built).

#include <array>
#include "com/bstr.h"
#include "lmcomexception.h"

/// Makes names[i] from texts[i], in order. A name that cannot be made throws LMComException
/// E_OUTOFMEMORY at `where`; the names already made are freed with the array.
template <size_t N>
void MakeNameTable(LMComException& scope, const ErrorLocation& where, std::array<CComBSTR, N>& names,
                   const OLECHAR* const (&texts)[N])
{
    for (size_t i = 0; i < N; ++i) {
        names[i].Attach(SysAllocString(texts[i]));
        if (names[i].m_str) continue;
        SetErrorInfo(0, nullptr);
        scope.Throw(where, E_OUTOFMEMORY, static_cast<const OLECHAR*>(nullptr));
    }
}
