/*
 * Tests the per-thread error slot and the objects kept in it. FilledErrorInfo writes through
 * ICreateErrorInfo and returns the same object as IErrorInfo for reading. SetErrorInfo puts a
 * reference in the calling thread's slot, and GetErrorInfo moves it out, leaving the slot empty. A
 * separate test checks which interfaces an object says it reports errors for.
 */
#include "com/errorinfo.h"

#include <gtest/gtest.h>

#include <thread>

#include "com/bstr.h"
#include "com/objectbase.h"

namespace {

/// A filled error object, as IErrorInfo.
ComPtr<IErrorInfo> FilledErrorInfo(const OLECHAR* description)
{
    ComPtr<ICreateErrorInfo> create;
    EXPECT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetDescription(const_cast<LPOLESTR>(description));
    create->SetSource(const_cast<LPOLESTR>(u"Source.Name"));
    create->SetGUID(IErrorInfo::iid);
    create->SetHelpContext(7);
    ComPtr<IErrorInfo> info;
    EXPECT_EQ(create.As(&info), S_OK);
    return info;
}

// The slot outlives a single test on the same thread, so it is emptied on both sides to keep tests
// from seeing each other's errors.
class ErrorInfoTest : public ::testing::Test {
protected:
    void SetUp() override { SetErrorInfo(0, nullptr); }
    void TearDown() override { SetErrorInfo(0, nullptr); }
};

TEST_F(ErrorInfoTest, GetErrorInfoHandsOverTheVeryObjectAndClearsTheSlot)
{
    ComPtr<IErrorInfo> set = FilledErrorInfo(u"it failed");
    ASSERT_EQ(SetErrorInfo(0, set), S_OK);

    ComPtr<IErrorInfo> got;
    ASSERT_EQ(GetErrorInfo(0, &got), S_OK);
    EXPECT_TRUE(got == set);
    CComBSTR description, source;
    GUID guid{};
    DWORD context = 0;
    EXPECT_EQ(got->GetDescription(&description), S_OK);
    EXPECT_EQ(got->GetSource(&source), S_OK);
    EXPECT_EQ(got->GetGUID(&guid), S_OK);
    EXPECT_EQ(got->GetHelpContext(&context), S_OK);
    EXPECT_EQ(description, u"it failed");
    EXPECT_EQ(source, u"Source.Name");
    EXPECT_EQ(guid, IErrorInfo::iid);
    EXPECT_EQ(context, 7u);

    ComPtr<IErrorInfo> again;
    EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);
    EXPECT_TRUE(again == nullptr);
}

TEST_F(ErrorInfoTest, TheSlotOwnsOneReference)
{
    ComPtr<IErrorInfo> info = FilledErrorInfo(u"x");
    ASSERT_EQ(SetErrorInfo(0, info), S_OK);
    IErrorInfo* raw = info.Detach();
    // Two references exist here, ours and the slot's. Ours goes first, which leaves 1.
    EXPECT_EQ(raw->Release(), 1u); // the slot's reference is left
    IErrorInfo* taken = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &taken), S_OK);
    EXPECT_EQ(taken, raw);
    // GetErrorInfo hands over the slot's reference without adding one, so this release is the last
    // and destroys the object.
    EXPECT_EQ(taken->Release(), 0u);
}

TEST_F(ErrorInfoTest, SettingNullClearsAndBadArgumentsFail)
{
    // The temporary pointer is gone after this statement, so the slot then holds the only
    // reference.
    ASSERT_EQ(SetErrorInfo(0, FilledErrorInfo(u"x")), S_OK);
    ASSERT_EQ(SetErrorInfo(0, nullptr), S_OK);
    IErrorInfo* out = FilledErrorInfo(u"stale").Detach();
    // GetErrorInfo overwrites out without releasing what it pointed to, so a second pointer is
    // kept to release the object afterwards.
    IErrorInfo* keep = out;
    EXPECT_EQ(GetErrorInfo(0, &out), S_FALSE);
    EXPECT_EQ(out, nullptr);
    keep->Release();

    // The first argument is reserved and must be 0, for setting and getting alike.
    EXPECT_EQ(SetErrorInfo(1, nullptr), E_INVALIDARG);
    EXPECT_EQ(GetErrorInfo(1, &out), E_INVALIDARG);
    EXPECT_EQ(GetErrorInfo(0, nullptr), E_POINTER);
    EXPECT_EQ(CreateErrorInfo(nullptr), E_INVALIDARG);
}

TEST_F(ErrorInfoTest, EachThreadHasItsOwnSlot)
{
    ComPtr<IErrorInfo> mine = FilledErrorInfo(u"main");
    ASSERT_EQ(SetErrorInfo(0, mine), S_OK);
    HRESULT seenByOther = E_FAIL;
    std::thread other([&] {
        ComPtr<IErrorInfo> none;
        seenByOther = GetErrorInfo(0, &none);
        SetErrorInfo(0, FilledErrorInfo(u"other")); // released when the thread ends
    });
    // Joining before the checks makes the read of seenByOther free of a race, and ensures the
    // other thread has already set and dropped its own error.
    other.join();
    EXPECT_EQ(seenByOther, S_FALSE);
    ComPtr<IErrorInfo> got;
    ASSERT_EQ(GetErrorInfo(0, &got), S_OK);
    EXPECT_TRUE(got == mine);
}

TEST_F(ErrorInfoTest, ErrorObjectsDoNotHoldTheModule)
{
    LONG before = ComModule::GetLockCount();
    ComPtr<IErrorInfo> info = FilledErrorInfo(u"x");
    // An error object left in a thread's slot would otherwise keep the module from unloading for
    // as long as it stayed there.
    EXPECT_EQ(ComModule::GetLockCount(), before);
}

struct IProbe : ComInterface<IUnknown, MakeGuid("8E2B6A41-1C3D-4E5F-8A9B-0C1D2E3F4A5B")> {};

TEST(SupportErrorInfo, AnswersOkForListedInterfacesOnly)
{
    class Supporter : public ComObjectRoot<SupportErrorInfoImpl<IProbe, IErrorInfo>> {};
    ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(MakeComObject<Supporter>().As(&support), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IProbe::iid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IErrorInfo::iid), S_OK);
    // IUnknown is implemented but not listed, so the answer follows the template's list and not
    // what QueryInterface would accept.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);
}

} // namespace
