/*
 * Drives a small calculator object through IDispatch, as a late-bound caller would. The member
 * table pairs names and DISPIDs with invokers made by DispatchCall, and DispatchImpl answers name
 * lookup, Invoke and type information from that table. The Invoke helper reverses the arguments,
 * supplies the result slots and returns everything in one Call. The tests then cover conversion,
 * optional arguments, error positions, exceptions and class information.
 */
#include "com/dispatch.h"

#include <gtest/gtest.h>

#include <vector>

#include "com/errorinfo.h"
#include "com/objectbase.h"

namespace {

struct ICalc : ComInterface<IDispatch, MakeGuid("B7E0C1D2-0002-4000-8000-00000000C001")> {
    virtual HRESULT Subtract(LONG a, LONG b, LONG* difference) = 0;
    virtual HRESULT Describe(BSTR name, VARIANT optional, BSTR* text) = 0;
    virtual HRESULT Fail() = 0;
};

// These ids lie far from the table positions 0 to 3, so a mix-up between a DISPID and an index
// would show in the tests.
constexpr DISPID kSubtract = 0x60020101, kDescribe = 0x60020102, kFail = 0x60020103, kNoInvoker = 0x60020104;

const TypeLibraryFacts kLibrary{u"CalcLib", MakeGuid("B7E0C1D2-0002-4000-8000-00000000C0FF"), 3, 1, u"Calc library"};
// The order matters to the type information test, which reads members by index. NoInvoker has a
// null function: it is counted and described like the others, but invoking it gives
// DISP_E_MEMBERNOTFOUND.
const DispatchMember kCalcMembers[] = {
    {u"Subtract", kSubtract, u"a minus b", DispatchCall<&ICalc::Subtract>},
    {u"Describe", kDescribe, u"name and option", DispatchCall<&ICalc::Describe>},
    {u"Fail", kFail, u"always fails", DispatchCall<&ICalc::Fail>},
    {u"NoInvoker", kNoInvoker, u"listed, not callable", nullptr},
};
const TypeFacts kCalcFacts{&kLibrary, ICalc::iid, TKIND_DISPATCH, u"ICalc", u"ICalc Interface", kCalcMembers};
const TypeFacts kCalcClass{&kLibrary, MakeGuid("B7E0C1D2-0002-4000-8000-00000000C002"), TKIND_COCLASS, u"Calc",
                           u"Calc Class", {}};

// Two bases supply the plumbing: one dispatches calls by the interface's facts, the other reports
// the coclass facts. The class itself holds only the three members' behaviour.
class Calc : public ComObjectRoot<DispatchImpl<ICalc, kCalcFacts>, ProvideClassInfo2Impl<kCalcClass>> {
public:
    HRESULT Subtract(LONG a, LONG b, LONG* difference) override
    {
        *difference = a - b;
        return S_OK;
    }
    HRESULT Describe(BSTR name, VARIANT optional, BSTR* text) override
    {
        CComBSTR out(name);
        out.Append(u":");
        // An omitted optional argument arrives as VT_ERROR with this scode, whether the caller
        // left it out or passed the marker explicitly. Both fields are tested because VT_ERROR
        // alone could carry an ordinary error code.
        if (optional.vt == VT_ERROR && optional.scode == DISP_E_PARAMNOTFOUND) {
            out.Append(u"missing");
        } else {
            CComVariant asText;
            // Converting into a separate variant leaves the caller's argument untouched, and the
            // holder frees the converted string on return.
            if (FAILED(VariantChangeType(&asText, &optional, 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
            out.Append(asText.bstrVal);
        }
        *text = out.Detach();
        return S_OK;
    }
    HRESULT Fail() override
    {
        ComPtr<ICreateErrorInfo> create;
        CreateErrorInfo(&create);
        create->SetDescription(const_cast<LPOLESTR>(u"calc failed"));
        ComPtr<IErrorInfo> info;
        create.As(&info);
        // The slot takes its own reference, so the error object outlives this function and Invoke
        // can collect it after the failure is returned.
        SetErrorInfo(0, info);
        return E_ACCESSDENIED;
    }
};

/// Calls through IDispatch::Invoke with the arguments in their written order; the platform
/// passes them reversed, and so does this helper.
struct Call {
    HRESULT hr;
    CComVariant result;
    // Starts at a value no argument index can have, so a test can tell that Invoke never wrote a
    // position.
    UINT argErr = ~0u;
};
Call Invoke(IDispatch* target, DISPID id, std::vector<CComVariant> args, EXCEPINFO* excep = nullptr)
{
    // These are shallow copies: strings still belong to args, which lives until the function
    // returns. For {10, 3} the array is {3, 10}, so rgvarg[0] is the last argument written.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    Call call{};
    call.hr = target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &call.result, excep,
                             &call.argErr);
    return call;
}

// Builds the standard marker for an argument left out on purpose, used when its place in the list
// must still be filled.
CComVariant Missing()
{
    CComVariant v;
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

class DispatchTest : public ::testing::Test {
protected:
    ComPtr<CComObject<Calc>> calc_ = MakeComObject<Calc>();
    // Returns a borrowed pointer that is valid while calc_ holds the object. The cast goes through
    // ICalc to reach the IDispatch that the facts describe.
    IDispatch* Dispatch() { return static_cast<ICalc*>(calc_.Get()); }
};

TEST_F(DispatchTest, NamesAreFoundInAnyCase)
{
    for (const char16_t* name : {u"Subtract", u"subtract", u"SUBTRACT", u"sUbTrAcT"}) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        DISPID id = 0;
        EXPECT_EQ(Dispatch()->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
        EXPECT_EQ(id, kSubtract);
    }
    // One letter longer than a real name, so a lookup that compared only the known name's length
    // would wrongly accept it.
    LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"Subtracts")};
    DISPID id = 0;
    EXPECT_EQ(Dispatch()->GetIDsOfNames(IID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
    // The id was 0 before the call, so this shows that a failed lookup writes DISPID_UNKNOWN and
    // does not leave the slot alone.
    EXPECT_EQ(id, DISPID_UNKNOWN);
}

TEST_F(DispatchTest, InvokeTakesArgumentsReversedAndConverts)
{
    // The text "10" must become a LONG before the call. Subtraction depends on order, so 7 also
    // proves that the arguments were put back in place; swapped, they would give -7.
    Call call = Invoke(Dispatch(), kSubtract, {CComVariant(u"10"), CComVariant(3)});
    ASSERT_EQ(call.hr, S_OK);
    EXPECT_EQ(call.result.vt, VT_I4);
    EXPECT_EQ(call.result.lVal, 7);
}

TEST_F(DispatchTest, OptionalArgumentsAndReferences)
{
    CComVariant five(5);
    VARIANT byRef{};
    // Script engines pass variables this way: the variant holds only a pointer to another variant.
    // The callee must see the 5 behind it, and five must outlive the call.
    byRef.vt = VT_BYREF | VT_VARIANT;
    byRef.pvarVal = &five;
    struct {
        std::vector<CComVariant> args;
        const char16_t* expected;
    } cases[] = {
        {{CComVariant(u"x")}, u"x:missing"},
        {{CComVariant(u"x"), Missing()}, u"x:missing"},
        {{CComVariant(u"x"), CComVariant(byRef)}, u"x:5"},
        {{CComVariant(u"x"), CComVariant(2.5)}, u"x:2.5"},
    };
    for (auto& c : cases) {
        Call call = Invoke(Dispatch(), kDescribe, c.args);
        ASSERT_EQ(call.hr, S_OK) << static_cast<int>(c.args.size());
        ASSERT_EQ(call.result.vt, VT_BSTR);
        EXPECT_EQ(CComBSTR(call.result.bstrVal), c.expected);
    }
}

TEST_F(DispatchTest, InvokeFailures)
{
    struct {
        DISPID id;
        std::vector<CComVariant> args;
        HRESULT hr;
        // Positions count in the reversed array. With two arguments the first written is index 1
        // and the last is index 0, so a bad first argument reports 1. Failures that concern no
        // argument passed, such as a wrong count, leave the ~0u from Call.
        UINT argErr;
    } cases[] = {
        {0x7777, {}, DISP_E_MEMBERNOTFOUND, ~0u},
        {kNoInvoker, {}, DISP_E_MEMBERNOTFOUND, ~0u},
        {kSubtract, {CComVariant(1), CComVariant(2), CComVariant(3)}, DISP_E_BADPARAMCOUNT, ~0u},
        {kSubtract, {CComVariant(1), CComVariant(u"abc")}, DISP_E_TYPEMISMATCH, 0}, // last argument is rgvarg[0]
        {kSubtract, {CComVariant(u"abc"), CComVariant(1)}, DISP_E_TYPEMISMATCH, 1},
        {kSubtract, {CComVariant(1)}, DISP_E_PARAMNOTOPTIONAL, ~0u},
        {kSubtract, {Missing(), CComVariant(1)}, DISP_E_PARAMNOTOPTIONAL, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.id);
        Call call = Invoke(Dispatch(), c.id, c.args);
        EXPECT_EQ(call.hr, c.hr);
        EXPECT_EQ(call.argErr, c.argErr);
    }
    // Null parameters are refused as a bad call, even though the id itself is valid.
    EXPECT_EQ(Dispatch()->Invoke(kSubtract, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
              E_INVALIDARG);
}

TEST_F(DispatchTest, MemberFailureBecomesAnExceptionWhenAsked)
{
    EXCEPINFO excep{};
    // With an EXCEPINFO supplied, the member's own code moves into scode and the call reports the
    // general DISP_E_EXCEPTION.
    Call call = Invoke(Dispatch(), kFail, {}, &excep);
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(excep.scode, E_ACCESSDENIED);
    CComBSTR description, source;
    // The strings in an EXCEPINFO belong to the caller, so the holders take them over and free
    // them.
    description.Attach(excep.bstrDescription);
    source.Attach(excep.bstrSource);
    EXPECT_EQ(description, u"calc failed");

    // Without an EXCEPINFO there is nowhere to put the details, so the member's code comes back
    // directly.
    EXPECT_EQ(Invoke(Dispatch(), kFail, {}).hr, E_ACCESSDENIED);
    // Empties the thread's slot so that the error set by Fail can't reach a later test.
    SetErrorInfo(0, nullptr);
}

TEST_F(DispatchTest, TypeInformationComesFromTheTable)
{
    UINT count = 0;
    EXPECT_EQ(Dispatch()->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(Dispatch()->GetTypeInfoCount(nullptr), E_POINTER);
    ComPtr<ITypeInfo> info, other;
    // An object describes one type, so 0 is the only index accepted.
    EXPECT_EQ(Dispatch()->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
    EXPECT_TRUE(info == nullptr);
    ASSERT_EQ(Dispatch()->GetTypeInfo(0, 0, &info), S_OK);
    ComPtr<CComObject<Calc>> second = MakeComObject<Calc>();
    ASSERT_EQ(static_cast<ICalc*>(second.Get())->GetTypeInfo(0, 0, &other), S_OK);
    EXPECT_TRUE(info == other); // one shared holder for every object

    CComBSTR name, help;
    // DISPID_UNKNOWN asks about the type itself; a member's id asks about that member.
    ASSERT_EQ(info->GetDocumentation(DISPID_UNKNOWN, &name, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(name, u"ICalc");
    EXPECT_EQ(help, u"ICalc Interface");
    CComBSTR memberName, memberHelp;
    ASSERT_EQ(info->GetDocumentation(kDescribe, &memberName, &memberHelp, nullptr, nullptr), S_OK);
    EXPECT_EQ(memberName, u"Describe");
    EXPECT_EQ(memberHelp, u"name and option");
    EXPECT_EQ(info->GetDocumentation(0x7777, nullptr, nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);

    UINT members = 0;
    MEMBERID id = 0;
    EXPECT_EQ(info->GetMemberCount(&members), S_OK);
    EXPECT_EQ(members, 4u);
    // Index 2 is the third table row, Fail. Index 4 is one past the last of the four rows.
    EXPECT_EQ(info->GetMemberId(2, &id), S_OK);
    EXPECT_EQ(id, kFail);
    EXPECT_EQ(info->GetMemberId(4, &id), TYPE_E_ELEMENTNOTFOUND);

    CComBSTR library;
    WORD major = 0, minor = 0;
    GUID libid{};
    ASSERT_EQ(info->GetContainingTypeLibInfo(&library, &major, &minor, &libid), S_OK);
    EXPECT_EQ(library, u"CalcLib");
    EXPECT_EQ(major, 3);
    EXPECT_EQ(minor, 1);
    EXPECT_EQ(libid, kLibrary.libid);
}

TEST_F(DispatchTest, ProvideClassInfo2AnswersTheCoclass)
{
    ComPtr<IProvideClassInfo2> provide;
    ASSERT_EQ(calc_->QueryInterface(IID_PPV_ARGS(provide.ReleaseAndGetAddressOf())), S_OK);
    // Preset to a real identifier so that the comparison with GUID_NULL shows the failing call
    // cleared it.
    GUID guid = IID_IUnknown;
    EXPECT_EQ(provide->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid), E_FAIL);
    EXPECT_EQ(guid, GUID_NULL);
    // The kind is checked before anything else is answered: an unknown kind is a bad argument,
    // while the known kind fails because this class has no default event interface.
    EXPECT_EQ(provide->GetGUID(2, &guid), E_INVALIDARG);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(provide->GetClassInfo(&info), S_OK);
    TYPEKIND kind = TKIND_ENUM;
    EXPECT_EQ(info->GetTypeKind(&kind), S_OK);
    EXPECT_EQ(kind, TKIND_COCLASS);
    ASSERT_EQ(info->GetGuid(&guid), S_OK);
    EXPECT_EQ(guid, kCalcClass.guid);
}

} // namespace
