#pragma once
// Test helpers: a clean tracer and thread error slot per test, and a hook that keeps every piece.

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "lmcetracer.h"
#include "com/errorinfo.h"

class RecordingHook : public LMCETracerHook {
public:
    void Write(const OLECHAR* text) override { pieces.emplace_back(text); }
    std::u16string Joined() const
    {
        std::u16string all;
        for (const auto& p : pieces)
            all += p;
        return all;
    }
    std::vector<std::u16string> pieces;
};

/// Starts each test from a new process's tracer, an empty error slot and the recording hook.
class TracedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetTracerForTesting();
        SetErrorInfo(0, nullptr);
        LMCETracer::Instance().SetHook(&hook);
    }
    void TearDown() override
    {
        ResetTracerForTesting();
        SetErrorInfo(0, nullptr);
    }
    RecordingHook hook;
};

/// The thread's error description (the slot is left empty).
inline std::u16string TakeThreadDescription()
{
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info) return u"<no error object>";
    BSTR text = nullptr;
    info->GetDescription(&text);
    std::u16string result = text ? text : u"";
    SysFreeString(text);
    return result;
}

/// Makes a plain (foreign) error object the thread's.
inline void SetForeignError(const OLECHAR* description, const OLECHAR* source)
{
    ComPtr<ICreateErrorInfo> create;
    CreateErrorInfo(&create);
    create->SetDescription(const_cast<OLECHAR*>(description));
    if (source) create->SetSource(const_cast<OLECHAR*>(source));
    ComPtr<IErrorInfo> info;
    create.As(&info);
    SetErrorInfo(0, info);
}
