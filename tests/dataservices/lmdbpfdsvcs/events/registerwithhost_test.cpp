// Registration at start-up: what the registrar records, and which refusals stop start-up.
#include <memory>
#include <string>
#include <vector>

#include "main.h"
#include "servicefixture.h"

namespace {


struct Recorded {
    std::u16string serviceName;
    std::vector<std::u16string> privileges; ///< "privilege|group|description"
    std::vector<std::u16string> objectServices; ///< "kind name classes"
    std::vector<std::u16string> subscriptions;  ///< "code kind class,class"
};

std::u16string Num(LONG n)
{
    std::string text = std::to_string(n);
    return std::u16string(text.begin(), text.end());
}

std::u16string Joined(const std::vector<std::u16string>& names)
{
    std::u16string text;
    for (const auto& name : names)
        text += (text.empty() ? u"" : u",") + name;
    return text;
}

Recorded Read(const lmhost::RegistrarImpl& registrar)
{
    Recorded r;
    r.serviceName = registrar.ServiceName();
    for (const auto& p : registrar.Privileges())
        r.privileges.push_back(p.privilege + u"|" + p.group + u"|" + p.description);
    for (const auto& s : registrar.ObjectServices())
        r.objectServices.push_back(Num(s.kind) + u" " + s.name + u" " + Joined(s.classes));
    for (const auto& s : registrar.Subscriptions())
        r.subscriptions.push_back(Num(s.code) + u" " + Num(s.kind) + u" " + Joined(s.classes));
    return r;
}

const std::vector<std::u16string> kSubscriptions = {
    u"1 1 DrawnElement",       u"4 2 DrawnElement",
    u"5 2 ItemsWithClientIds", u"6 2 Diagram",
    u"2 6 ItemsWithClientIds", u"2 6 Connector,ConnectorFeature",
    u"3 6 Schematic",          u"9 16 DrawingItem",
};

} // namespace

class RegisterWithHostTest : public TracedTest {
protected:
    /// Loads Main into a fresh host whose registrar refuses its n-th call (0: none).
    HRESULT Load(int refusedCall = 0)
    {
        host = std::make_unique<lmhost::Host>(objectdb::Database::CreateDefault(), lmhost::HostOptions{});
        host->Registrar().FailCall(refusedCall);
        main = MakeComObject<Main>();
        return host->LoadService(ComPtr<ILMQDataService>(main.Get()));
    }
    void TearDown() override
    {
        host.reset();
        main = nullptr;
        TracedTest::TearDown();
    }
    std::unique_ptr<lmhost::Host> host;
    ComPtr<CComObject<Main>> main;
};

TEST_F(RegisterWithHostTest, TheServiceNamesItselfItsFourPrivilegesTwoObjectServicesAndEightSubscriptions)
{
    ASSERT_EQ(Load(), S_OK);
    Recorded r = Read(host->Registrar());
    EXPECT_EQ(r.serviceName, u"DrawingServices");
    EXPECT_EQ(r.privileges,
              (std::vector<std::u16string>{
                  u"Author Drawing|Drawing Editor|The privilege required to create, edit or delete a drawing",
                  u"View Drawing|Drawing Editor|The privilege required to view a drawing",
                  u"Markup Drawing|Drawing Editor|The privilege required to \"mark up\" or \"redline\" a drawing",
                  u"Export Drawing|Drawing Editor|The privilege required to export a drawing"}));
    EXPECT_EQ(r.objectServices, (std::vector<std::u16string>{u"7 Diagram Diagram", u"8 DocumentSet DocumentSet"}));
    EXPECT_EQ(r.subscriptions, kSubscriptions);
}

TEST_F(RegisterWithHostTest, LoadedAgainTheServiceIsRegisteredOnce)
{
    // Each subscription is walked for every database event: twice over, each event costs double.
    ASSERT_EQ(Load(), S_OK);
    ASSERT_EQ(host->LoadService(ComPtr<ILMQDataService>(main.Get())), S_OK);
    Recorded r = Read(host->Registrar());
    EXPECT_EQ(r.privileges.size(), 4u);
    EXPECT_EQ(r.objectServices.size(), 2u);
    EXPECT_EQ(r.subscriptions, kSubscriptions);
}

TEST_F(RegisterWithHostTest, ARefusedPrivilegeOrObjectServiceDoesNotStopStartUp)
{
    for (int refused : {3, 7}) { // the second privilege; the second object service
        SCOPED_TRACE(refused);
        ASSERT_EQ(Load(refused), S_OK);
        Recorded r = Read(host->Registrar());
        EXPECT_EQ(r.privileges.size() + r.objectServices.size(), 5u);
        EXPECT_EQ(r.subscriptions, kSubscriptions);
    }
}

TEST_F(RegisterWithHostTest, ARefusedSubscriptionStopsRegistrationAndStartUp)
{
    // Calls: the name, four privileges, two object services, then the subscriptions.
    EXPECT_TRUE(FAILED(Load(10)));
    EXPECT_EQ(Read(host->Registrar()).subscriptions,
              (std::vector<std::u16string>{kSubscriptions[0], kSubscriptions[1]}));
    EXPECT_FALSE(host->Service());

    auto registrar = MakeComObject<lmhost::RegistrarImpl>();
    registrar->FailCall(10);
    EXPECT_EQ(main->RegisterWithHost(registrar.Get()), E_FAIL);
    EXPECT_EQ(FirstDesc(TakeThreadDescription()), u"Failed to register delete event for ItemsWithClientIds");
    EXPECT_EQ(main->RegisterWithHost(nullptr), E_POINTER);
}
