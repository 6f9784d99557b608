/*
 * Checks how _com_error carries a failure code together with the thread's error object, and who
 * owns the references on the way. MakeError builds a described object, which a test either places
 * in the thread's slot or passes straight to the exception. Reference counts read from Release
 * then show whether copies, moves and destructors are balanced. The last test follows a failing
 * FinalConstruct out through MakeComObject.
 */
#include "com/comerror.h"

#include <gtest/gtest.h>
#include <utility>

#include "com/objectbase.h"

namespace {

ComPtr<IErrorInfo> MakeError(const OLECHAR* description)
{
    ComPtr<ICreateErrorInfo> create;
    EXPECT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetDescription(const_cast<LPOLESTR>(description));
    create->SetSource(const_cast<LPOLESTR>(u"Src"));
    ComPtr<IErrorInfo> info;
    create.As(&info);
    return info;
}

TEST(ComError, IssueTakesTheThreadsErrorObject)
{
    ComPtr<IErrorInfo> set = MakeError(u"went wrong");
    SetErrorInfo(0, set);
    try {
        _com_issue_error(E_INVALIDARG);
        FAIL() << "no throw";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_INVALIDARG);
        ComPtr<IErrorInfo> carried;
        // ErrorInfo returns a pointer with its own reference, so Attach takes it over without
        // adding another.
        carried.Attach(e.ErrorInfo());
        EXPECT_TRUE(carried == set);
        EXPECT_EQ(e.Description(), u"went wrong");
        EXPECT_EQ(e.Source(), u"Src");
    }
    ComPtr<IErrorInfo> left;
    // Throwing took the object out of the slot, so a later failure on this thread can't pick up a
    // stale description.
    EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE);
}

TEST(ComError, CopiesShareTheObjectWithTheirOwnReferences)
{
    IErrorInfo* raw = MakeError(u"d").Detach(); // one reference, ours
    {
        // Passing true makes the exception add a reference of its own, so the one held through raw
        // stays ours to release at the end.
        _com_error original(E_FAIL, raw, true);
        _com_error copy(original);
        _com_error assigned(S_OK);
        assigned = copy;
        // The alias hides the self-assignment from compilers that would warn about it.
        _com_error& alias = assigned;
        assigned = alias; // assignment to itself keeps the reference
        EXPECT_EQ(assigned.Error(), E_FAIL);
        EXPECT_EQ(assigned.Description(), u"d");
    }
    EXPECT_EQ(raw->Release(), 0u); // every holder gave its reference back
}

TEST(ComError, MoveHandsTheReferenceOver)
{
    ComPtr<IErrorInfo> info = MakeError(u"d");
    _com_error original(E_FAIL, info, true);
    _com_error moved(std::move(original));
    EXPECT_EQ(moved.Description(), u"d");
    // The count can only be read from Release, so a reference is added first: 2 goes to 3 and back
    // to 2.
    info->AddRef();
    EXPECT_EQ(info->Release(), 2u); // ours and the moved error's, none left behind
}

TEST(ComError, WithoutAnErrorObjectTextsAreEmpty)
{
    _com_error e(E_OUTOFMEMORY);
    EXPECT_EQ(e.ErrorInfo(), nullptr);
    EXPECT_TRUE(e.Description().IsNull());
    EXPECT_THROW(_com_check(E_FAIL), _com_error);
    // S_FALSE is a success code, so the check returns it unchanged instead of throwing.
    EXPECT_EQ(_com_check(S_FALSE), S_FALSE);
}

struct IThing : ComInterface<IUnknown, MakeGuid("0C6F3B2A-5D4E-4F60-8172-93A4B5C6D7E8")> {};

class FailingThing : public ComObjectRoot<IThing> {
public:
    HRESULT FinalConstruct() { return E_ACCESSDENIED; }
};

TEST(ComError, MakeComObjectThrowsWhenFinalConstructFails)
{
    LONG before = ComModule::GetLockCount();
    try {
        MakeComObject<FailingThing>();
        FAIL() << "no throw";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_ACCESSDENIED);
    }
    // The half-built object must be destroyed on the way out; if it leaked, its hold on the module
    // would keep the count above its old value.
    EXPECT_EQ(ComModule::GetLockCount(), before);
}

} // namespace
