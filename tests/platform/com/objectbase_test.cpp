/*
 * Checks the object base: interface lookup, reference counting, the module lock and the reuse of
 * freed memory. Thing implements a chain in which IBar extends IFoo and IFoo extends IDispatch,
 * plus error support from a second base. MakeComObject returns an owned object, while
 * CreateInstance returns one with no references yet. A final test measures the blocks kept after
 * release and their return to the heap.
 */
#include "com/objectbase.h"

#include <gtest/gtest.h>

#include <vector>
#include "com/dispatch.h"
#include "com/errorinfo.h"
#include "com/sanitizer.h"
#if defined(LM_ADDRESS_SANITIZER)
#include <sanitizer/allocator_interface.h>
#endif

namespace {

struct IFoo : ComInterface<IDispatch, MakeGuid("A1B2C3D4-0001-4000-8000-00000000F001")> {
    virtual HRESULT Foo(LONG* out) = 0;
};
struct IBar : ComInterface<IFoo, MakeGuid("A1B2C3D4-0001-4000-8000-00000000F002")> {
    virtual HRESULT Bar(LONG* out) = 0;
};

// Foo is declared by the base interface, so its invoker names IFoo although the table describes
// IBar.
const DispatchMember kBarMembers[] = {{u"Foo", 1, u"", DispatchCall<&IFoo::Foo>},
                                      {u"Bar", 2, u"", DispatchCall<&IBar::Bar>}};
const TypeFacts kBarFacts{nullptr, IBar::iid, TKIND_DISPATCH, u"IBar", u"", kBarMembers};

// Shared by all tests here and never reset, so a test must compare it with a value saved
// beforehand.
int g_finalReleases = 0;

class Thing : public ComObjectRoot<DispatchImpl<IBar, kBarFacts>, SupportErrorInfoImpl<IBar>> {
public:
    HRESULT Foo(LONG* out) override
    {
        *out = 1;
        return S_OK;
    }
    HRESULT Bar(LONG* out) override
    {
        *out = 2;
        return S_OK;
    }
    void FinalRelease() { ++g_finalReleases; }
};

TEST(ObjectBase, QueryInterfaceAnswersTheWholeChainWithOneIdentity)
{
    ComPtr<CComObject<Thing>> thing = MakeComObject<Thing>();
    // COM identity rests on this pointer: whichever interface is asked for IUnknown must return
    // the same address.
    IUnknown* identity = thing->GetUnknown();
    const IID answered[] = {IBar::iid, IFoo::iid, IDispatch::iid, IID_IUnknown, ISupportErrorInfo::iid};
    for (const IID& iid : answered) {
        SCOPED_TRACE(iid.Data1);
        ComPtr<IUnknown> p;
        ASSERT_EQ(thing->QueryInterface(iid, reinterpret_cast<void**>(p.ReleaseAndGetAddressOf())), S_OK);
        ComPtr<IUnknown> unknown;
        ASSERT_EQ(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.ReleaseAndGetAddressOf())), S_OK);
        EXPECT_EQ(unknown.Get(), identity);
    }
    // The IFoo pointer works as an IFoo: its call lands in the object.
    ComPtr<IFoo> foo;
    ASSERT_EQ(thing->QueryInterface(IID_PPV_ARGS(foo.ReleaseAndGetAddressOf())), S_OK);
    LONG value = 0;
    EXPECT_EQ(foo->Foo(&value), S_OK);
    EXPECT_EQ(value, 1);

    // Starts non-null so that the check below shows the failed query cleared it.
    void* none = &value;
    EXPECT_EQ(thing->QueryInterface(IErrorInfo::iid, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(thing->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST(ObjectBase, CreateInstanceStartsAtZeroAndHoldsTheModuleWhileAlive)
{
    LONG before = ComModule::GetLockCount();
    int releasesBefore = g_finalReleases;
    CComObject<Thing>* p = nullptr;
    ASSERT_EQ(CComObject<Thing>::CreateInstance(&p), S_OK);
    EXPECT_EQ(ComModule::GetLockCount(), before + 1);
    // The count starts at 0, so the first AddRef returns 1. Until then nothing owns the object,
    // and a Release would have nothing to balance it.
    EXPECT_EQ(p->AddRef(), 1u);
    EXPECT_EQ(p->AddRef(), 2u);
    EXPECT_EQ(p->Release(), 1u);
    // The object is destroyed here, and p must not be used afterwards.
    EXPECT_EQ(p->Release(), 0u);
    EXPECT_EQ(g_finalReleases, releasesBefore + 1);
    EXPECT_EQ(ComModule::GetLockCount(), before);
    EXPECT_EQ(CComObject<Thing>::CreateInstance(nullptr), E_POINTER);
}

TEST(ObjectBase, MakeComObjectHoldsOneReference)
{
    ComPtr<CComObject<Thing>> p = MakeComObject<Thing>();
    EXPECT_EQ(p->AddRef(), 2u);
    EXPECT_EQ(p->Release(), 1u);
}

TEST(ObjectBase, ReleasedBlocksAreKeptUntilTheThreadGivesThemBack)
{
#if defined(LM_ADDRESS_SANITIZER)
    MakeComObject<Thing>(); // the thread's first kept block arranges for their return at its exit
    // Empties what the warm-up object left, so the baseline holds no kept blocks and the one-time
    // set-up is already counted in it.
    com_detail::ReturnKeptBlocks();
    const size_t before = __sanitizer_get_current_allocated_bytes();
    {
        std::vector<ComPtr<CComObject<Thing>>> things;
        for (int i = 0; i < 4; ++i) things.push_back(MakeComObject<Thing>());
    }
    // The vector's own storage was freed at the brace as well, so only the objects' kept blocks
    // can explain a higher figure.
    EXPECT_GT(__sanitizer_get_current_allocated_bytes(), before) << "the released objects' blocks are kept";
    com_detail::ReturnKeptBlocks();
    EXPECT_EQ(__sanitizer_get_current_allocated_bytes(), before);
#else
    GTEST_SKIP() << "the heap's count of allocated bytes is read from AddressSanitizer";
#endif
}

} // namespace
