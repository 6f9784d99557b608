// The rule of fittings, kept for the whole store: a call that leaves a fitting presenting no part
// of what its symbol presents is refused, on whatever path it took (a replace, a modify, a copy,
// an import, an automation call); the host rolls it back. The rule is fittingrules.cpp's.
#include "topologyimpl/fittingkeeper.h"

#include "topologyimpl/fittingrules.h"

namespace topology {

namespace {

class FittingKeeper : public objectdb::Keeper {
public:
    std::vector<std::u16string> Kept() const override { return {u"FittingPart"}; }

    void Settle(objectdb::Store& store, const std::vector<objectdb::ObjectId>& noted) override
    {
        const FittingRules rules(store);
        for (objectdb::ObjectId id : noted)
            for (objectdb::ObjectId fitting : rules.Concerned(id))
                if (std::u16string breach = rules.Breach(fitting); !breach.empty()) {
                    store.RefuseKept(E_INVALIDARG, std::move(breach));
                    return;
                }
    }
};

} // namespace

std::shared_ptr<objectdb::Keeper> MakeFittingKeeper(const objectdb::ClassLibrary&)
{
    return std::make_shared<FittingKeeper>();
}

} // namespace topology
