// The host lmqhost serves with: what the service reaches through its context.
#include "servinghost.h"

#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include "objectdb/database.h"
#include "objectdb/lmclass.h"
#include "objectdb/lmstore.h"
#include "sampleplant.h"
#include "topology/topology.h"
#include "win/winutf.h"

namespace {

/// The host over the sample plant, as lmqhost makes it.
std::unique_ptr<lmhost::Host> SampleHost()
{
    auto db = objectdb::Database::CreateDefault();
    BuildSamplePlant(db->GetStore());
    return lmqhost::MakeServingHost(std::move(db), lmhost::HostOptions{});
}

TEST(ServingHost, TheContextHandsOutTheTopologyAndMappingServices)
{
    std::unique_ptr<lmhost::Host> host = SampleHost();
    ComPtr<LMQContext> context = host->Context();
    ComPtr<IUnknown> topology, mapping;
    ASSERT_EQ(context->GetService(CComBSTR(u"TopologyServices"), &topology), S_OK);
    EXPECT_TRUE(QueryTo<LMTopologyServices>(topology.Get()));
    ASSERT_EQ(context->GetService(CComBSTR(u"MappingServices"), &mapping), S_OK);
    EXPECT_TRUE(QueryTo<LMMappingServices>(mapping.Get()));
}

TEST(ServingHost, EveryConnectionOfThePlantHasItsConnectionClass)
{
    std::unique_ptr<lmhost::Host> host = SampleHost();
    ComPtr<LMClass> connectionClass;
    ASSERT_EQ(host->ClassLibrary()->GetClass(CComBSTR(u"Connection"), &connectionClass), S_OK);
    ComPtr<LMInstanceCollection> connections;
    ASSERT_EQ(connectionClass->GetInstances(&connections), S_OK);
    LONG count = 0;
    connections->GetCount(&count);
    ASSERT_GT(count, 0) << "the sample plant draws connections";
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<LMObject> connection;
        ASSERT_EQ(connections->GetItem(CComVariant(i), &connection), S_OK);
        ComPtr<IDispatch> named;
        EXPECT_EQ(connection->GetNamedObject(CComBSTR(u"Connection"), &named), S_OK) << i;
        EXPECT_TRUE(QueryTo<LMConnectionClass>(named.Get())) << i;
    }
    ComPtr<IDispatch> unbound;
    ASSERT_EQ(host->ClassLibrary()->GetNamedObject(CComBSTR(u"Connection"), &unbound), S_OK);
    EXPECT_TRUE(QueryTo<LMConnectionClass>(unbound.Get()));
}

// The outermost call decides: what a nested call leaves broken is verified as the call around it
// commits, so the outer call may mend it, and one that does not is refused whole, the nested
// call's work with it, whatever the nested call answered.
TEST(ServingHost, ARelationANestedCallBreaksIsVerifiedAsTheOutermostCallCommits)
{
    std::unique_ptr<lmhost::Host> host = SampleHost();
    objectdb::Store& store = host->Store();
    const objectdb::ClassDef& connector = *store.Library().FindClass(u"Connector");
    for (const bool mended : {true, false}) {
        SCOPED_TRACE(mended ? "mended by the outer call" : "left broken");
        objectdb::ObjectId drawn = 0;
        lmhost::CallResult inner;
        // A connector without ends on PFD-200's frame (92), made by the nested call.
        const lmhost::CallResult outer = host->Run(
            [&] {
                inner = host->Run([&] {
                    drawn = store.CreateObject(connector);
                    return store.AddObjectValue(92, store.Find(92)->cls->FindSlot(u"DrawnElements"), LM_CASE_BASE, drawn);
                });
                return mended ? store.Delete(drawn) : S_OK;
            },
            u"alice", lmhost::Host::OnFailure::RollBack);
        EXPECT_EQ(inner.hr, S_OK);
        if (mended) {
            EXPECT_EQ(outer.hr, S_OK) << ToUtf8(outer.errorDescription);
        } else {
            EXPECT_EQ(outer.hr, E_INVALIDARG);
            EXPECT_NE(outer.errorDescription.find(u"rule ConnectorEnds"), std::u16string::npos) << ToUtf8(outer.errorDescription);
            EXPECT_EQ(store.Find(drawn), nullptr) << "rolled back whole";
        }
    }
}

// What a drawing of a kind may present is the class library's declaration, which the editor asks
// of the object model by the command "MayPresent" before it draws.
TEST(ServingHost, TheObjectModelAnswersWhatADrawingOfAClassMayPresent)
{
    std::unique_ptr<lmhost::Host> host = SampleHost();
    auto mayPresent = [&](const char16_t* drawing, LONG object, VARIANT_BOOL* may) {
        std::unique_ptr<SAFEARRAY, decltype(&SafeArrayDestroy)> args(SafeArrayCreateVector(VT_VARIANT, 0, 2), SafeArrayDestroy);
        CComVariant cls(drawing), presented(static_cast<IDispatch*>(host->Store().Handle(object).Get()));
        LONG at = 0;
        SafeArrayPutElement(args.get(), &at, &cls);
        at = 1;
        SafeArrayPutElement(args.get(), &at, &presented);
        CComVariant answer;
        const HRESULT hr = host->ObjectStore()->RunCommand(CComBSTR(u"MayPresent"), args.get(), &answer);
        *may = answer.vt == VT_BOOL ? answer.boolVal : VARIANT_FALSE;
        return hr;
    };
    // P-201 (89), the stream S-21 (94), the sheet connector OPC-1 (100).
    const struct {
        const char16_t* drawing;
        LONG object;
        bool may;
    } rows[] = {{u"Connector", 94, true},       {u"Connector", 89, false},          {u"DrawingConnector", 100, true},
                {u"DrawingConnector", 94, false}, {u"ObjectSymbol", 89, true},       {u"NozzleSymbol", 94, true},
                {u"ObjectSymbol", 100, false},    {u"Text", 100, true}};
    for (const auto& row : rows) {
        VARIANT_BOOL may = VARIANT_FALSE;
        ASSERT_EQ(mayPresent(row.drawing, row.object, &may), S_OK) << ToUtf8(row.drawing);
        EXPECT_EQ(may != VARIANT_FALSE, row.may) << ToUtf8(row.drawing) << " " << row.object;
    }
    VARIANT_BOOL may = VARIANT_FALSE;
    EXPECT_EQ(mayPresent(u"Conector", 94, &may), E_INVALIDARG) << "a class the library does not declare";
}

} // namespace
