#pragma once
// Test helpers: a small class library, a host over it, the thread's error description and a
// trace hook that keeps every line.

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include "hostimpl/host.h"
#include "lmcetracer.h"
#include "objectdb/builder.h"

/// Classes with one attribute of each kind the accessors read.
inline constexpr char kTestClassLibrary[] = R"(<ClassLibrary>
  <Class Name="Item">
    <Attribute Name="Text" Type="text"/>
    <Attribute Name="Count" Type="integer"/>
    <Attribute Name="Size" Type="real"/>
    <Attribute Name="Flag" Type="boolean"/>
    <Attribute Name="Other" Type="object"/>
    <Attribute Name="Sizes" Type="real" Many="true"/>
    <Attribute Name="Items" Type="object" Many="true"/>
    <Attribute Name="sheetsize" Type="text"/>
  </Class>
  <Class Name="SubItem" Super="Item"/>
  <Class Name="Sheet">
    <Attribute Name="SheetSize" Type="text"/>
  </Class>
</ClassLibrary>)";

/// A fresh database over a library text (by default the test library).
inline std::unique_ptr<objectdb::Database> MakeTestDatabase(std::string_view libraryText = kTestClassLibrary)
{
    std::unique_ptr<objectdb::ClassLibrary> library;
    std::u16string message;
    EXPECT_EQ(objectdb::ClassLibrary::LoadText(libraryText, library, message), S_OK);
    return std::make_unique<objectdb::Database>(std::shared_ptr<objectdb::ClassLibrary>(std::move(library)));
}

/// The description of the thread's error object (the slot is left empty).
inline std::u16string TakeThreadDescription()
{
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info) return u"<no error object>";
    CComBSTR text;
    info->GetDescription(&text);
    return std::u16string(text.View());
}

/// The Desc attribute of the first "<LMError" element of a description.
inline std::u16string FirstDesc(const std::u16string& description)
{
    const std::u16string key = u"Desc=\"";
    size_t start = description.find(key);
    if (start == std::u16string::npos) return u"<no Desc>";
    start += key.size();
    return description.substr(start, description.find(u'"', start) - start);
}

class RecordingHook : public LMCETracerHook {
public:
    void Write(const OLECHAR* text) override { all += text; }
    std::u16string all;
};

/// Every trace line written during the test goes to `trace`.
class TracedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetTracerForTesting();
        SetErrorInfo(0, nullptr);
        LMCETracer::Instance().SetLevel(LMCE_TRACE_HIGH);
        LMCETracer::Instance().SetHook(&trace);
    }
    void TearDown() override
    {
        ResetTracerForTesting();
        SetErrorInfo(0, nullptr);
    }
    bool Traced(const std::u16string& text) const { return trace.all.find(text) != std::u16string::npos; }
    RecordingHook trace;
};
