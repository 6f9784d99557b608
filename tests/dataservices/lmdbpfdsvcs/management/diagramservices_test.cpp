// The services objects a script reaches through the host: made for kinds 7 and 8 only, alive as
// module objects, their methods with and without an item, and the answers a script gets where a
// request would have answered the client.
#include "management/managementfixture.h"

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "lmdbpfdsvcs.h"

namespace {

// Calls the methods of the objects that GetObjectServices hands out directly through their COM
// interfaces, not through request texts. Services makes the object for a kind and an item, and
// Diagram and Set query it for the interface the test needs. Call runs a method inside a host
// call, so that a failure comes back with its description. The tests then compare the HRESULT and
// text, and look in the object database for what was changed or left alone.
class DiagramServicesTest : public ManagementTest {
protected:
    /// The services of the kind for the item (0: none); null when none are made.
    ComPtr<IDispatch> Services(LONG kind, objectdb::ObjectId item)
    {
        ComPtr<IDispatch> services;
        // Id 0 is passed on as a null object, which is how the tests ask for services without an
        // item.
        ComPtr<LMObject> object = item ? Obj(item) : ComPtr<LMObject>();
        EXPECT_EQ(main->GetObjectServices(kind, CComVariant(), object.Get(), host->Context().Get(), &services), S_OK);
        return services;
    }
    ComPtr<ILMDiagramServices> Diagram(objectdb::ObjectId item) { return QueryTo<ILMDiagramServices>(Services(7, item).Get()); }
    ComPtr<ILMDocumentSetServices> Set(objectdb::ObjectId item)
    {
        return QueryTo<ILMDocumentSetServices>(Services(8, item).Get());
    }
    /// A method called in a host call for the client: its HRESULT and first description.
    std::pair<HRESULT, std::u16string> Call(const std::function<HRESULT()>& method, const std::u16string& client = u"")
    {
        // The description is read only on failure; a success gives an empty string, so callers can
        // compare both halves of the pair in either case.
        lmhost::CallResult r = host->Run(method, client);
        return {r.hr, FAILED(r.hr) ? FirstDesc(r.errorDescription) : u""};
    }
    /// A set holding the diagram.
    objectdb::ObjectId SetOf(objectdb::ObjectId diagram)
    {
        objectdb::ObjectId set = Build().Create(u"DocumentSet");
        Build().Add(set, u"SharedDocuments", diagram);
        return set;
    }
};

TEST_F(DiagramServicesTest, KindsSevenAndEightGetServicesThatKeepTheModuleLoadedWhileTheyLive)
{
    // The count is compared with its value at the start, because the fixture's own objects may
    // already hold the module.
    const LONG before = ComModule::GetLockCount();
    {
        // The inner block ends the life of both objects before the count is read again. Inside it
        // the count is up by exactly 2, one for each services object; the interfaces queried from
        // them add nothing.
        ComPtr<IDispatch> diagram = Services(7, 0);
        ComPtr<IDispatch> set = Services(8, 0);
        ASSERT_TRUE(QueryTo<ILMDiagramServices>(diagram.Get()));
        ASSERT_TRUE(QueryTo<ILMDocumentSetServices>(set.Get()));
        EXPECT_FALSE(QueryTo<ILMDocumentSetServices>(diagram.Get()));
        EXPECT_EQ(QueryTo<ISupportErrorInfo>(diagram.Get())->InterfaceSupportsErrorInfo(ILMDiagramServices::iid), S_OK);
        EXPECT_EQ(ComModule::GetLockCount(), before + 2);
    }
    EXPECT_EQ(ComModule::GetLockCount(), before);

    // A marker address that is never dereferenced shows that a refused kind leaves the out pointer
    // unwritten. It is a raw pointer because a ComPtr would call Release on the marker.
    IDispatch* untouched = reinterpret_cast<IDispatch*>(0x1);
    EXPECT_EQ(main->GetObjectServices(9, CComVariant(), nullptr, host->Context().Get(), &untouched), E_UNEXPECTED);
    EXPECT_EQ(untouched, reinterpret_cast<IDispatch*>(0x1));
    EXPECT_EQ(ComModule::GetLockCount(), before);
}

TEST_F(DiagramServicesTest, WithoutAnItemTheReviewAndSetMethodsDoNothingWhileRenameAndDeleteFail)
{
    ComPtr<ILMDiagramServices> diagram = Diagram(0);
    ComPtr<ILMDocumentSetServices> set = Set(0);
    CComBSTR name(u"X");
    // The lambdas hold diagram, set and name by reference, so they may only be called while those
    // locals live, as the loop below does.
    const struct {
        const char* method;
        std::function<HRESULT()> call;
        HRESULT expected;
    } cases[] = {
        {"SubmitDiagram", [&] { return diagram->SubmitDiagram(); }, S_OK},
        {"CheckDiagram", [&] { return diagram->CheckDiagram(); }, S_OK},
        {"IssueDiagram", [&] { return diagram->IssueDiagram(name, name); }, S_OK},
        {"RenameDiagram", [&] { return diagram->RenameDiagram(name); }, E_FAIL},
        {"DeleteDiagram", [&] { return diagram->DeleteDiagram(CComVariant()); }, E_FAIL},
        {"RenameDocumentSet", [&] { return set->RenameDocumentSet(name); }, S_OK},
        {"DeleteDocumentSet", [&] { return set->DeleteDocumentSet(); }, S_OK},
    };
    for (const auto& c : cases) {
        auto [hr, desc] = Call(c.call);
        EXPECT_EQ(hr, c.expected) << c.method;
        // For example, RenameDiagram must give E_FAIL with the text, while SubmitDiagram gives
        // S_OK and an empty description.
        EXPECT_EQ(desc, c.expected == S_OK ? u"" : u"No diagram context specified") << c.method;
    }
}

TEST_F(DiagramServicesTest, AnItemOfAnotherKindIsRefusedAndKeepsItsName)
{
    const objectdb::ObjectId diagram = DiagramWithFrame(u"P-1");
    const objectdb::ObjectId pump = Build().Create(u"Pump");
    ComPtr<IDispatch> notAnObject;
    // main serves as an IDispatch that is not an LMObject.
    main->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(notAnObject.ReleaseAndGetAddressOf()));
    ComPtr<IDispatch> made;
    // Making the services succeeds even with such an item; the refusal comes only when a method
    // needs the item.
    ASSERT_EQ(main->GetObjectServices(7, CComVariant(), notAnObject.Get(), host->Context().Get(), &made), S_OK);
    CComBSTR name(u"New");
    auto [hr, desc] = Call([&] { return QueryTo<ILMDiagramServices>(made.Get())->RenameDiagram(name); });
    EXPECT_EQ(hr, E_NOINTERFACE);
    EXPECT_EQ(desc, u"The item passed is not an Orvalis object");

    // The pump is a proper object of the wrong class, so the failure is E_FAIL with its id in the
    // text, not E_NOINTERFACE.
    std::tie(hr, desc) = Call([&] { return Diagram(pump)->RenameDiagram(name); });
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(desc, u"Object " + ToUtf16(std::to_string(pump)) + u" is not a diagram");
    // A diagram handed to the set's deletion must survive it, which the checks on its existence
    // and name confirm.
    std::tie(hr, desc) = Call([&] { return Set(diagram)->DeleteDocumentSet(); });
    EXPECT_EQ(desc, u"Object " + ToUtf16(std::to_string(diagram)) + u" is not a diagram set");
    EXPECT_TRUE(Exists(diagram));
    EXPECT_EQ(Value(diagram, u"DocumentName"), u"P-1");
}

TEST_F(DiagramServicesTest, DiagramObjectsAnswersAnArrayFromOne)
{
    const objectdb::ObjectId drawn = DiagramWithFrame(u"P-1");
    const objectdb::ObjectId empty = DiagramWithFrame(u"P-2");
    objectdb::Builder build = Build();
    const objectdb::ObjectId frame = HeldId(drawn, u"CurrentSchematic");
    std::vector<LONG> items;
    for (const OLECHAR* cls : {u"Pump", u"ProcessVessel"}) {
        // Each object is created on its own and then represented by a symbol in the frame's
        // DrawnElements. The expected ids are therefore those of the represented objects, in
        // drawing order, not those of the symbols.
        items.push_back(build.Create(cls));
        build.SetObject(build.CreateIn(frame, u"DrawnElements", u"ObjectSymbol"), u"Represents", items.back());
    }
    for (objectdb::ObjectId diagram : {drawn, empty}) {
        SAFEARRAY* raw = nullptr;
        ASSERT_EQ(Diagram(diagram)->DiagramObjects(&raw), S_OK);
        // The caller owns the returned array, so it is destroyed on each pass, also when an ASSERT
        // leaves the test early.
        std::unique_ptr<SAFEARRAY, decltype(&SafeArrayDestroy)> objects(raw, SafeArrayDestroy);
        LONG lower = 0, upper = 0;
        SafeArrayGetLBound(raw, 1, &lower);
        SafeArrayGetUBound(raw, 1, &upper);
        EXPECT_EQ(lower, 1);
        std::vector<LONG> ids;
        // With two objects drawn the bounds are 1 and 2. For the empty diagram the upper bound has
        // to lie below the lower one, so the loop adds no id and the list stays empty.
        for (LONG i = lower; i <= upper; ++i) {
            CComVariant element;
            SafeArrayGetElement(raw, &i, &element);
            ASSERT_EQ(element.vt, VT_DISPATCH);
            ids.push_back(Id(QueryTo<LMObject>(element.pdispVal).Get()));
        }
        EXPECT_EQ(ids, diagram == drawn ? items : std::vector<LONG>{});
    }
    EXPECT_EQ(Diagram(drawn)->DiagramObjects(nullptr), E_POINTER);
}

TEST_F(DiagramServicesTest, DeleteDiagramWithdrawsTheStatusGivenElseDeletesTheDiagram)
{
    const Drawn d = DrawReviewedDiagram();
    ComPtr<ILMDiagramServices> services = Diagram(d.diagram);
    ASSERT_EQ(Call([&] { return services->SubmitDiagram(); }).first, S_OK);
    // The id is taken while the frame is still held by the diagram, since it is needed after the
    // withdrawal to prove the frame itself is gone.
    const objectdb::ObjectId submitted = HeldId(d.diagram, u"SubmittedSchematic");
    ASSERT_TRUE(Exists(submitted));

    // The status may come as text: "2" is converted to 2 and removes the submitted frame only.
    EXPECT_EQ(Call([&] { return services->DeleteDiagram(CComVariant(u"2")); }).first, S_OK);
    EXPECT_FALSE(Exists(submitted));
    EXPECT_TRUE(Exists(d.diagram));
    // Text that is no number must fail and not count as no status given, which would delete the
    // whole diagram.
    EXPECT_EQ(Call([&] { return services->DeleteDiagram(CComVariant(u"two")); }).first, DISP_E_TYPEMISMATCH);
    EXPECT_TRUE(Exists(d.diagram));
    // An empty VARIANT means no status, so the diagram goes together with its current frame.
    EXPECT_EQ(Call([&] { return services->DeleteDiagram(CComVariant()); }).first, S_OK);
    EXPECT_FALSE(Exists(d.diagram));
    EXPECT_FALSE(Exists(d.frame));
}

TEST_F(DiagramServicesTest, ARefusalThatForceCannotLiftFailsAndChangesNothing)
{
    const Drawn d = DrawReviewedDiagram();
    ComPtr<ILMDiagramServices> services = Diagram(d.diagram);
    auto [hr, desc] = Call([&] { return services->CheckDiagram(); });
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(desc, u"There is currently no submitted state of this diagram to check");

    // Submitting first removes the earlier reason for refusal, so the next check can fail only for
    // the client's missing privilege.
    ASSERT_EQ(Call([&] { return services->SubmitDiagram(); }).first, S_OK);
    // The client is declared with "View Drawing" alone, and its name is then passed to Call so
    // that the check runs on its behalf.
    host->DeclareClient({u"viewer", false, {u"View Drawing"}, u""});
    std::tie(hr, desc) = Call([&] { return services->CheckDiagram(); }, u"viewer");
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(desc, u"You don't have a sufficient privilege to check a document.\n\n");
    // The refused check must neither use up the submitted frame nor leave a checked one behind.
    EXPECT_NE(HeldId(d.diagram, u"SubmittedSchematic"), 0) << "still submitted";
    EXPECT_EQ(HeldId(d.diagram, u"CheckedSchematic"), 0);

    // Open elsewhere: the set's deletion stops with the diagram's refusal.
    OpenElsewhere(d.diagram);
    const objectdb::ObjectId set = SetOf(d.diagram);
    std::tie(hr, desc) = Call([&] { return Set(set)->DeleteDocumentSet(); });
    EXPECT_EQ(hr, E_FAIL);
    // The set must still be there as well as its diagram, so a refusal by one diagram may not
    // leave the set already deleted.
    EXPECT_TRUE(Exists(set));
    EXPECT_TRUE(Exists(d.diagram));
}

} // namespace
