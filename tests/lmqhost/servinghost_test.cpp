// The host lmqhost serves with: what the service reaches through its context.
#include "servinghost.h"

#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include "objectdb/database.h"
#include "objectdb/lmclass.h"
#include "sampleplant.h"
#include "topology/topology.h"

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

} // namespace
