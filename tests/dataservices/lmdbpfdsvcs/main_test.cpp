/*
 * Runs the Main service object inside a host over the test object database and checks how it
 * loads, routes events, describes its interfaces and collects instance ids. The fixture builds a
 * host, one Sheet and one Item, then loads Main, so each test starts from an initialised service.
 * Event tests send codes through OnEvent and read the trace to learn which handler ran, because
 * the return code alone often does not tell. Two stub classes take the place of the class library
 * and its objects where a test needs ids or values that the database would not produce.
 */
#include "main.h"

#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "com/enumvariant.h"
#include "servicefixture.h"
#include "stubobject.h"
#include "win/winutf.h"

namespace {

/// The handlers OnEvent routes to.
const char16_t* const kHandlers[] = {u"Main::OnCreateObject",         u"Main::OnChangeGraphicAttribute",
                                     u"Main::OnChangeSheetSize",      u"LMDBPFDSvcs::OnDeleteGraphicObject",
                                     u"LMDBPFDSvcs::OnDeleteItemsWithClientIds", u"Main::OnDeleteDiagrams",
                                     u"Main::OnChangeClaimStatus"};

/// An object that answers only its id.
class IdObject : public StubObject {
public:
    explicit IdObject(LONG id) : id_(id) {}
    HRESULT GetId(LONG* id) override
    {
        *id = id_;
        return S_OK;
    }

private:
    LONG id_;
};

/// A class library of one class whose instances enumerate the given values, in that order:
/// it hands out ids the object database never gives.
class ListedInstances : public ComObjectRoot<DispatchStub<LMQClassLibrary>, DispatchStub<LMClass>,
                                             DispatchStub<LMInstanceCollection>> {
public:
    // The vector is moved into the object, so the references held by its variants pass over
    // without being counted again.
    explicit ListedInstances(std::vector<CComVariant> values) : values_(std::move(values)) {}

    // LMQClassLibrary
    HRESULT GetClass(BSTR, LMClass** cls) override { return Hand<LMClass>(cls); }
    // Outside the path from GetClass through the instances to GetEnumerator, members answer
    // E_NOTIMPL, so code that leans on one of them gets a failure instead of invented data.
    HRESULT GetNamedObject(BSTR, IDispatch**) override { return E_NOTIMPL; }
    HRESULT GetCommand(BSTR, IDispatch**) override { return E_NOTIMPL; }
    HRESULT QueryClassViews(BSTR, LMClassViews**) override { return E_NOTIMPL; }
    HRESULT GetUnitClass(BSTR, LMUnitClass**) override { return E_NOTIMPL; }
    // LMClass
    HRESULT GetInstances(LMInstanceCollection** instances) override { return Hand<LMInstanceCollection>(instances); }
    HRESULT GetName(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetDisplayName(BSTR*) override { return E_NOTIMPL; }
    HRESULT HasAttribute(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT HasMethod(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT IsKindOf(VARIANT, VARIANT, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT CreateInstance(LMObject**) override { return E_NOTIMPL; }
    HRESULT GetSubClasses(SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT GetClassList(SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT GetAttributeDefinitions(LMAttributeDefinitions**) override { return E_NOTIMPL; }
    HRESULT GetDesignatedAttribute(LMAttributeDefinition**) override { return E_NOTIMPL; }
    // Hands out the same collection as GetInstances, so the values enumerated do not depend on
    // which of the two is called.
    HRESULT GetInstancesWithPropertyBag(LMInstanceCollection** instances) override
    {
        return Hand<LMInstanceCollection>(instances);
    }
    // LMInstanceCollection
    HRESULT GetEnumerator(IUnknown** enumerator) override
    {
        ComPtr<IEnumVARIANT> items;
        // Detach passes the enumerator's reference to the caller without releasing it. The
        // out-pointer is written before hr is returned, so it is set on failure as well.
        HRESULT hr = CreateVariantEnumerator(values_, &items);
        *enumerator = items.Detach();
        return hr;
    }
    HRESULT GetCount(LONG*) override { return E_NOTIMPL; }
    HRESULT GetItem(VARIANT, LMObject**) override { return E_NOTIMPL; }
    HRESULT FindByAttribute(BSTR, VARIANT, VARIANT, LMObject**) override { return E_NOTIMPL; }
    HRESULT FindAllByAttribute(BSTR, VARIANT, VARIANT, LMInstanceCollection**) override { return E_NOTIMPL; }

private:
    // One object plays library, class and collection, so each step of the walk returns this same
    // object under another interface. The AddRef gives the caller the reference it will later
    // release; without it that release would use up a reference held by someone else.
    template <class I>
    HRESULT Hand(I** out)
    {
        *out = static_cast<I*>(this);
        (*out)->AddRef();
        return S_OK;
    }
    std::vector<CComVariant> values_;
};

/// Main loaded into a host over the test library, with a Sheet and an Item in the database.
class MainTest : public TracedTest {
protected:
    void SetUp() override
    {
        // The order is fixed: the Sheet and the Item are built in the store of the host's
        // database, so the host has to exist first, and Main is loaded last. If the load fails,
        // the ASSERT ends SetUp and GoogleTest skips the test body.
        TracedTest::SetUp();
        host = std::make_unique<lmhost::Host>(MakeTestDatabase(), lmhost::HostOptions{});
        objectdb::Builder build(host->Database().GetStore());
        sheet = build.Create(u"Sheet");
        item = build.Create(u"Item");
        main = MakeComObject<Main>();
        ASSERT_EQ(host->LoadService(ComPtr<ILMQDataService>(main.Get())), S_OK);
    }
    void TearDown() override
    {
        // The host is destroyed while main still holds a reference, so the service outlives the
        // host that loaded it.
        host.reset();
        main = nullptr;
        TracedTest::TearDown();
    }

    /// OnEvent for the object with its named attribute as the changed attribute (none: no
    /// event information).
    HRESULT Event(LONG code, objectdb::ObjectId id, const OLECHAR* attributeName = nullptr)
    {
        ComPtr<LMObject> object = host->Database().GetStore().Handle(id);
        // Stays an empty variant when no attribute is named; that is how the tests send an event
        // without event information.
        CComVariant info;
        if (attributeName) {
            CComVariant held;
            object->GetAttribute(CComBSTR(attributeName), CComVariant(), &held);
            // The attribute value arrives as an object pointer inside the variant and is asked for
            // LMAttribute. The event object is then wrapped around it, and info keeps that object
            // alive once the temporary pointer from MakeComObject is gone.
            ComPtr<LMAttribute> attribute = QueryTo<LMAttribute>(held.punkVal);
            info = CComVariant(static_cast<IUnknown*>(
                static_cast<ILMQEventInfo*>(MakeComObject<lmhost::EventInfoImpl>(attribute.Get()).Get())));
        }
        return main->OnEvent(code, object, info);
    }

    std::unique_ptr<lmhost::Host> host;
    ComPtr<CComObject<Main>> main;
    objectdb::ObjectId sheet = 0, item = 0;
};

TEST_F(MainTest, InitialiseKeepsTheStoreAndLibraryAndTerminateReleasesThem)
{
    // LoadService has already run in SetUp, so the three pointers are checked without a call here,
    // and -1 is the case Main holds before an event arrives.
    EXPECT_TRUE(main->m_pContext && main->m_pObjectStore && main->m_pClassLibrary);
    EXPECT_EQ(main->m_currentCase, -1);
    EXPECT_EQ(main->Terminate(), S_OK);
    EXPECT_FALSE(main->m_pContext || main->m_pObjectStore || main->m_pClassLibrary);
    EXPECT_EQ(main->Initialise(nullptr), E_POINTER);
}

TEST_F(MainTest, SheetSizeEventsReachTheirHandlerOnlyForTheExactName)
{
    // The name is matched letter for letter, so "sheetsize" is accepted with S_OK but reaches no
    // handler. This half runs first because the trace accumulates within a test, and an entry from
    // the second event would spoil the EXPECT_FALSE.
    EXPECT_EQ(Event(3, item, u"sheetsize"), S_OK);
    EXPECT_FALSE(Traced(u"Main::OnChangeSheetSize"));
    Event(3, sheet, u"SheetSize"); // the handler's answer: the test library has no diagram classes
    EXPECT_TRUE(Traced(u"Main::OnChangeSheetSize"));
}

TEST_F(MainTest, CodesWithoutHandlersDoNothing)
{
    // 7 and 8 lie between the handled codes 6 and 9, while 0 and 42 lie outside the handled range.
    // Each is sent with and without event information, since neither form may fail.
    for (LONG code : {7, 8, 0, 42}) {
        EXPECT_EQ(Event(code, sheet, u"SheetSize"), S_OK) << code;
        EXPECT_EQ(Event(code, sheet), S_OK) << code;
    }
    // Shows that tracing works and that the events arrived; otherwise the missing handler entries
    // below would prove nothing.
    EXPECT_TRUE(Traced(u"Main::OnEvent"));
    // A failure prints the length of the handler's name, which is different for each entry: 20 for
    // Main::OnCreateObject, 39 for LMDBPFDSvcs::OnDeleteItemsWithClientIds.
    for (const char16_t* handler : kHandlers)
        EXPECT_FALSE(Traced(handler)) << std::u16string_view(handler).size();
}

TEST_F(MainTest, EventsThatNeedTheChangedAttributeRefuseMissingEventInformation)
{
    for (LONG code : {2, 3}) {
        EXPECT_EQ(Event(code, sheet), E_FAIL) << code;
        EXPECT_EQ(FirstDesc(TakeThreadDescription()), u"Could not get expected event interface");
    }
    // The counterpart: with an attribute supplied, code 2 succeeds and reaches its handler, so the
    // failures above come from the missing information and not from the code.
    EXPECT_EQ(Event(2, item, u"Text"), S_OK);
    EXPECT_TRUE(Traced(u"Main::OnChangeGraphicAttribute"));
}

TEST_F(MainTest, EventCodesRouteToTheirHandlers)
{
    // Codes 2 and 3 are left out because they need the changed attribute, which the calls below do
    // not pass.
    const struct {
        LONG code;
        const char16_t* handler;
    } cases[] = {{1, u"Main::OnCreateObject"},
                 {4, u"LMDBPFDSvcs::OnDeleteGraphicObject"},
                 {5, u"LMDBPFDSvcs::OnDeleteItemsWithClientIds"},
                 {6, u"Main::OnDeleteDiagrams"},
                 {9, u"Main::OnChangeClaimStatus"}};
    for (const auto& c : cases) {
        // Cleared in each round so that a handler has to be traced by its own event, not by an
        // earlier one.
        trace.all.clear();
        Event(c.code, item); // the handler's answer: the test library has no diagram classes
        EXPECT_TRUE(Traced(c.handler)) << c.code;
    }
}

TEST_F(MainTest, UnusedSlotsAnswerNotImplemented)
{
    ILMQDataService* service = main.Get();
    EXPECT_EQ(service->Reserved1(), E_NOTIMPL);
    EXPECT_EQ(service->Reserved4(), E_NOTIMPL);
    EXPECT_EQ(service->Reserved5(), E_NOTIMPL);
    EXPECT_EQ(service->Reserved6(), E_NOTIMPL);
}

TEST_F(MainTest, AbortRequestsOtherThanModifyFail)
{
    // A known request and an unknown one give the same E_FAIL, so the code alone cannot show
    // whether an abort handler ran.
    lmhost::CallResult r = host->CallAbort(u"RadAzuDiagram::Open", u"<Document/>", u"abort");
    EXPECT_EQ(r.hr, E_FAIL);
    r = host->CallAbort(u"RadAzuDiagram::NoSuchThing", u"<x/>", u"abort");
    EXPECT_EQ(r.hr, E_FAIL);
    // The lower-case name still finds the handler, so request names match regardless of case. The
    // empty Modifications element carries no document reference, and the handler's own message
    // about that is the proof that it was reached.
    r = host->CallAbort(u"radazudiagram::modify", u"<Modifications/>", u"abort");
    EXPECT_EQ(r.hr, E_FAIL) << "the abort handler is reached";
    EXPECT_NE(r.errorDescription.find(u"A document reference was not sent in the XML message"), std::u16string::npos);
}

TEST_F(MainTest, InterfacesAndErrorSupport)
{
    ComPtr<ISupportErrorInfo> support = QueryTo<ISupportErrorInfo>(static_cast<ILMQDataService*>(main.Get()));
    ASSERT_TRUE(support);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(ILMDBPFDSvcsMain::iid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(ILMQDataService::iid), S_OK);
    // S_FALSE is how ISupportErrorInfo says no. It is a success code, so a check with FAILED would
    // miss it.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IDispatch::iid), S_FALSE);

    ComPtr<IDispatch> dispatch = QueryTo<IDispatch>(static_cast<ILMQDataService*>(main.Get()));
    EXPECT_TRUE(dispatch.Get() == static_cast<IDispatch*>(static_cast<ILMDBPFDSvcsMain*>(main.Get())))
        << "IDispatch is the automation interface's";
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(dispatch->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
    ASSERT_EQ(dispatch->GetTypeInfo(0, 0, &info), S_OK);
    CComBSTR name, help;
    // The ids have a gap: 0x6002010A names a method, while 0x60020109 just before it is not found.
    ASSERT_EQ(info->GetDocumentation(0x6002010A, &name, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(name, u"ChangeDiagramDimensionSet");
    EXPECT_EQ(info->GetDocumentation(0x60020109, &name, &help, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);

    ComPtr<IProvideClassInfo2> classInfo = QueryTo<IProvideClassInfo2>(dispatch.Get());
    ASSERT_TRUE(classInfo);
    // Filled with a real id beforehand, so that GUID_NULL afterwards proves GetGUID cleared the
    // output although it failed.
    GUID guid = CLSID_Main;
    EXPECT_EQ(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid), E_FAIL);
    EXPECT_EQ(guid, GUID_NULL);
    EXPECT_EQ(classInfo->GetGUID(2, &guid), E_INVALIDARG);
}

TEST_F(MainTest, TheAutomationInterfaceListsItsMethodsWithTheirIdsAndHelpStrings)
{
    // Rows stand in the order of the type information, because the loop compares them index by
    // index. The ids run from 0x60020101 to 0x60020108 and then jump to 0x6002010A, which makes
    // nine.
    const struct {
        DISPID id;
        const char16_t* name;
        const char16_t* help;
    } methods[] = {
        {0x60020101, u"UpdateDiagramsWithNewObject", u"Call to notify diagrams that a new object has been created on them."},
        {0x60020102, u"CreateDocumentSet", u"Create a document set"},
        {0x60020103, u"CreateDiagram", u"Create a diagram"},
        {0x60020104, u"UpdateDiagramsWithObject", u"Call to notify diagrams that an object has been modified on them."},
        {0x60020105, u"TransferDataOnTemplate", u"Transfer data on Expansion Template"},
        {0x60020106, u"ListDrawingTemplates", u"Return the list of DrawingTemplate"},
        {0x60020107, u"PackageImport", u"Start Package Import"},
        {0x60020108, u"LinkFlowsheets", u"Link Flowsheet"},
        {0x6002010A, u"ChangeDiagramDimensionSet", u"Change diagrams dimension set"},
    };
    ComPtr<IDispatch> dispatch = QueryTo<IDispatch>(static_cast<ILMDBPFDSvcsMain*>(main.Get()));
    UINT count = 0;
    ASSERT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(dispatch->GetTypeInfoCount(nullptr), E_POINTER);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(dispatch->GetTypeInfo(0, 0, &info), S_OK);
    UINT members = 0;
    ASSERT_EQ(info->GetMemberCount(&members), S_OK);
    // Must stop the test on a mismatch, since the loop below indexes methods with the member
    // count.
    ASSERT_EQ(members, std::size(methods));
    for (UINT i = 0; i < members; ++i) {
        SCOPED_TRACE(ToUtf8(methods[i].name));
        MEMBERID id = 0;
        ASSERT_EQ(info->GetMemberId(i, &id), S_OK);
        EXPECT_EQ(id, methods[i].id) << "in table order";
        CComBSTR name, help;
        ASSERT_EQ(info->GetDocumentation(methods[i].id, &name, &help, nullptr, nullptr), S_OK);
        EXPECT_EQ(name, methods[i].name);
        EXPECT_EQ(help, methods[i].help);
        // GetIDsOfNames takes an array of non-const strings, so the cast only fits the signature.
        // This is the way back, from name to id, after the lookup from id to name above.
        LPOLESTR names[] = {const_cast<LPOLESTR>(methods[i].name)};
        DISPID byName = 0;
        EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &byName), S_OK);
        EXPECT_EQ(byName, methods[i].id);
    }
    // DISPID_UNKNOWN in place of a member id asks for the documentation of the type itself.
    CComBSTR name, help;
    ASSERT_EQ(info->GetDocumentation(DISPID_UNKNOWN, &name, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(name, u"ILMDBPFDSvcsMain");
    EXPECT_EQ(help, u"ILMDBPFDSvcsMain Interface");

    ComPtr<ITypeInfo> classInfo;
    ASSERT_EQ(QueryTo<IProvideClassInfo2>(dispatch.Get())->GetClassInfo(&classInfo), S_OK);
    CComBSTR className, classHelp;
    ASSERT_EQ(classInfo->GetDocumentation(DISPID_UNKNOWN, &className, &classHelp, nullptr, nullptr), S_OK);
    EXPECT_EQ(className, u"Main");
    EXPECT_EQ(classHelp, u"LMDBPFDServices Main Class");
}

TEST_F(MainTest, GetAllInstanceIdsListsTheClassAndItsSubclasses)
{
    objectdb::Builder build(host->Database().GetStore());
    // Created after the Item from SetUp; the checks below expect the ids in ascending order, with
    // the Item first.
    objectdb::ObjectId subItem = build.Create(u"SubItem");
    SortedIdSet ids;
    main->GetAllInstanceIds(u"Item", &ids);
    ASSERT_EQ(ids.Count(), 2u);
    EXPECT_EQ(ids[0], item);
    EXPECT_EQ(ids[1], subItem);
    // A null output set and an unknown class name are raised as exceptions, not returned as codes.
    EXPECT_THROW(main->GetAllInstanceIds(u"Item", nullptr), LMComException);
    EXPECT_THROW(main->GetAllInstanceIds(u"NoSuchClass", &ids), LMComException);
}

TEST_F(MainTest, GetAllInstanceIdsSkipsIdsBelowOneAndStopsAtTheFirstNonObject)
{
    auto object = [](LONG id) {
        return CComVariant(static_cast<IDispatch*>(static_cast<LMObject*>(MakeComObject<IdObject>(id).Get())));
    };
    // Traced through: 7 is kept, 0 and -3 are skipped as below one, 2 is kept, and the second 7 is
    // already in the set. The plain number 9 is no object and ends the walk, so 5 is not reached
    // and the result is 2 and 7.
    ComPtr<CComObject<ListedInstances>> library = MakeComObject<ListedInstances>(
        std::vector<CComVariant>{object(7), object(0), object(-3), object(2), object(7), CComVariant(LONG(9)), object(5)});
    // Replaces the library stored when Main was loaded. The class name passed below does not
    // matter, because the stub's GetClass ignores it.
    main->m_pClassLibrary = static_cast<LMQClassLibrary*>(library.Get());
    SortedIdSet ids;
    main->GetAllInstanceIds(u"Item", &ids);
    ASSERT_EQ(ids.Count(), 2u);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], 7);
}

} // namespace
