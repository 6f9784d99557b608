#pragma once
// Fixture of the diagram rule tests: Main loaded into a host over the repository's class
// library (or a test's own), a builder over its store, and the triggers Main was handed.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "attributeaccess.h"
#include "main.h"
#include "rules/lmdbpfdutils.h"
#include "servicefixture.h"

/// A number's decimal text.
inline std::u16string ToU16(long long value)
{
    std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

/// Main with its trigger entry watched: the label rules hand triggers to it.
class TriggerWatchingMain : public Main {
public:
    HRESULT ProcessTrigger(LMQTrigger* trigger, LMQContext* context) override
    {
        ComPtr<LMObject> owner;
        if (trigger) trigger->GetObject(&owner);
        triggeredIds.push_back(GetObjectId(owner));
        return Main::ProcessTrigger(trigger, context);
    }
    std::vector<LONG> triggeredIds;
};

class DiagramRulesTest : public TracedTest {
protected:
    void SetUp() override
    {
        TracedTest::SetUp();
        host = std::make_unique<lmhost::Host>(MakeDatabase(), lmhost::HostOptions{});
        main = MakeComObject<TriggerWatchingMain>();
        ASSERT_EQ(host->LoadService(ComPtr<ILMQDataService>(main.Get())), S_OK);
    }
    void TearDown() override
    {
        host.reset();
        main = nullptr;
        TracedTest::TearDown();
    }
    virtual std::unique_ptr<objectdb::Database> MakeDatabase() { return objectdb::Database::CreateDefault(); }

    objectdb::Builder Build() { return objectdb::Builder(host->Database().GetStore()); }
    ComPtr<LMObject> Obj(objectdb::ObjectId id) { return host->Database().GetStore().Handle(id); }
    LONG Id(LMObject* object) { return GetObjectId(object); }

    /// The id of the object an attribute holds (0 for none).
    LONG HeldId(objectdb::ObjectId id, const OLECHAR* attribute) { return Id(GetHeldObject(Obj(id), attribute)); }
    bool Exists(objectdb::ObjectId id)
    {
        VARIANT_BOOL exists = VARIANT_FALSE;
        host->ObjectStore()->ObjectExists(id, &exists);
        SetErrorInfo(0, nullptr);
        return exists != VARIANT_FALSE;
    }

    /// Runs a rule; answers the HRESULT of the LMComException it raised (S_OK when none) and
    /// keeps the Desc of its description in `raisedDesc`.
    HRESULT Raised(const std::function<void()>& rule)
    {
        raisedDesc.clear();
        try {
            rule();
            return S_OK;
        } catch (const LMComException& e) {
            raisedDesc = FirstDesc(TakeThreadDescription());
            return e.hr;
        }
    }

    /// A diagram of the class with the frames of the statuses given (1..4), and a name.
    objectdb::ObjectId DiagramWithFrames(std::initializer_list<LONG> statuses, const OLECHAR* cls = u"Diagram")
    {
        static const OLECHAR* const kFrames[] = {nullptr, u"CurrentSchematic", u"SubmittedSchematic",
                                                 u"CheckedSchematic", u"IssuedSchematic"};
        objectdb::Builder build = Build();
        objectdb::ObjectId diagram = build.Create(cls);
        for (LONG status : statuses) {
            objectdb::ObjectId frame = build.Create(u"Schematic");
            build.SetObject(diagram, kFrames[status], frame);
        }
        return diagram;
    }

    std::unique_ptr<lmhost::Host> host;
    ComPtr<CComObject<TriggerWatchingMain>> main;
    std::u16string raisedDesc;
};
