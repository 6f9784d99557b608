// A fitting presents a part of what its symbol presents, whatever call would break it: the
// object model's keeper refuses the call (E_INVALIDARG, naming the fitting, its symbol and what
// each presents) and the host rolls it back; a call that keeps it is served. One small drawing,
// a table of paths.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include "modelfixture.h"
#include "win/winutf.h"

using namespace lmhost;

namespace {

using objectdb::ObjectId;

class FittingKeeperTest : public topologytest::ModelTest {
public:
    /// The vessel V-201 (item2) with nozzles n1 and n2, drawn by symbol2 with the fitting f on
    /// it presenting n1; the pump P-101 (item1) with its nozzle m, drawn by symbol1.
    void SetUp() override
    {
        ModelTest::SetUp();
        objectdb::Builder b = Build();
        n1 = b.CreateIn(d.item2, u"Nozzles", u"Nozzle");
        n2 = b.CreateIn(d.item2, u"Nozzles", u"Nozzle");
        m = b.CreateIn(d.item1, u"Nozzles", u"Nozzle");
        b.Name(n1, u"V-201/N1").Name(m, u"P-101/M");
        f = b.CreateIn(d.schematic, u"DrawnElements", u"ObjectSymbol");
        b.SetObject(f, u"Represents", n1).SetObject(f, u"Symbol", d.symbol2);
        Settle();
    }
    /// What the store holds beyond the ids issued: a refused call may leave ids issued.
    static std::string BeyondIds(const std::string& dump) { return dump.substr(dump.find('\n') + 1); }
    HRESULT Unset(ObjectId id, const char16_t* name) { return Store().UnsetValue(id, Store().Find(id)->cls->FindSlot(name), LM_CASE_BASE, 1); }

    ObjectId n1 = 0, n2 = 0, m = 0, f = 0;
};

/// The text of the ids and words given, in order.
template <typename... Parts>
std::string Say(const Parts&... parts)
{
    std::ostringstream text;
    (text << ... << parts);
    return text.str();
}

TEST_F(FittingKeeperTest, ACallThatLeavesAFittingPresentingNoPartOfItsSymbolsItemIsRefusedAndUndone)
{
    using T = FittingKeeperTest;
    const struct {
        const char* path;
        std::function<void(T&)> take;
        std::function<std::string(T&)> refusal; ///< null: served
    } rows[] = {
        {"the fitting presenting the vessel's other nozzle", [](T& t) { t.Build().SetObject(t.f, u"Represents", t.n2); }, nullptr},
        {"a nozzle moved into the vessel's nozzle and drawn",
         [](T& t) { t.Build().Add(t.n2, u"Nozzles", t.m).SetObject(t.f, u"Represents", t.m); }, nullptr},
        {"the fitting deleted", [](T& t) { t.Store().Delete(t.f); }, nullptr},
        {"the symbol deleted with its fitting", [](T& t) { t.Store().Delete(t.d.symbol2); }, nullptr},
        {"the fitting taken off its symbol", [](T& t) { t.Unset(t.f, u"Symbol"); }, nullptr},
        {"the fitting presenting the pump's nozzle", [](T& t) { t.Build().SetObject(t.f, u"Represents", t.m); },
         [](T& t) { return Say("The fitting ", t.f, " on the symbol ", t.d.symbol2, " cannot present P-101/M (", t.m,
                               "): it is no part of V-201 (", t.d.item2, "), which the symbol presents"); }},
        {"the fitting presenting the pump", [](T& t) { t.Build().SetObject(t.f, u"Represents", t.d.item1); },
         [](T& t) { return Say("The fitting ", t.f, " on the symbol ", t.d.symbol2, " cannot present P-101 (", t.d.item1,
                               "): it is no part of V-201 (", t.d.item2, "), which the symbol presents"); }},
        {"the fitting presenting nothing", [](T& t) { t.Unset(t.f, u"Represents"); },
         [](T& t) { return Say("The fitting ", t.f, " on the symbol ", t.d.symbol2, " cannot present nothing: it is no part of V-201 (",
                               t.d.item2, "), which the symbol presents"); }},
        {"the symbol presenting the pump", [](T& t) { t.Build().SetObject(t.d.symbol2, u"Represents", t.d.item1); },
         [](T& t) { return Say("The fitting ", t.f, " on the symbol ", t.d.symbol2, " cannot present V-201/N1 (", t.n1,
                               "): it is no part of P-101 (", t.d.item1, "), which the symbol presents"); }},
        {"the symbol presenting nothing", [](T& t) { t.Unset(t.d.symbol2, u"Represents"); },
         [](T& t) { return Say("The fitting ", t.f, " on the symbol ", t.d.symbol2, " cannot present V-201/N1 (", t.n1,
                               "): the symbol presents nothing it could be a part of"); }},
        {"the fitting placed on the pump's symbol", [](T& t) { t.Build().SetObject(t.f, u"Symbol", t.d.symbol1); },
         [](T& t) { return Say("The fitting ", t.f, " on the symbol ", t.d.symbol1, " cannot present V-201/N1 (", t.n1,
                               "): it is no part of P-101 (", t.d.item1, "), which the symbol presents"); }},
        {"the pump's symbol given the fitting", [](T& t) { t.Build().Add(t.d.symbol1, u"Fittings", t.f); },
         [](T& t) { return Say("The fitting ", t.f, " on the symbol ", t.d.symbol1, " cannot present V-201/N1 (", t.n1,
                               "): it is no part of P-101 (", t.d.item1, "), which the symbol presents"); }},
        {"the drawn nozzle moved to the pump", [](T& t) { t.Build().Add(t.d.item1, u"Nozzles", t.n1); },
         [](T& t) { return Say("The fitting ", t.f, " on the symbol ", t.d.symbol2, " cannot present V-201/N1 (", t.n1,
                               "): it is no part of V-201 (", t.d.item2, "), which the symbol presents"); }},
        {"the drawn nozzle deleted", [](T& t) { t.Store().Delete(t.n1); },
         [](T& t) { return Say("The fitting ", t.f, " on the symbol ", t.d.symbol2, " cannot present nothing: it is no part of V-201 (",
                               t.d.item2, "), which the symbol presents"); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        SetUp();
        const std::string before = Store().Dump();
        // Rolled back on failure, as a request is.
        const CallResult r = host->Run(
            [&] {
                row.take(*this);
                return S_OK;
            },
            u"", Host::OnFailure::RollBack);
        if (!row.refusal) {
            EXPECT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
            continue;
        }
        EXPECT_EQ(r.hr, E_INVALIDARG);
        EXPECT_EQ(ToUtf8(r.errorDescription), row.refusal(*this));
        EXPECT_EQ(BeyondIds(Store().Dump()), BeyondIds(before)) << "the call is undone";
    }
}

} // namespace
