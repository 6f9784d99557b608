#pragma once
// A small drawing in a host with the connection services installed, so that the object model's
// keepers settle what a test's calls change.
#include <gtest/gtest.h>

#include <memory>
#include "objectdb/builder.h"
#include "topologyimpl/topology.h"

namespace topologytest {

class ModelTest : public ::testing::Test {
public: // the rows' paths take the drawing as their argument
    /// The builder's small diagram (objectdb/builder.h) in a host of its own.
    void SetUp() override
    {
        auto db = objectdb::Database::CreateDefault();
        objectdb::Builder build(db->GetStore());
        d = build.SmallDiagram();
        host = std::make_unique<lmhost::Host>(std::move(db), lmhost::HostOptions{});
        topology::Install(*host);
    }
    objectdb::Builder Build() { return objectdb::Builder(host->Store()); }
    objectdb::Store& Store() { return host->Store(); }
    /// Settles what the builder wrote outside a call: the next call does.
    void Settle() { ASSERT_EQ(host->Run([] { return S_OK; }).hr, S_OK); }

    objectdb::Builder::Diagram d{};
    std::unique_ptr<lmhost::Host> host;
};

} // namespace topologytest
