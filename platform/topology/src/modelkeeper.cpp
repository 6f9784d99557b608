// The object model's keepers as the store's one keeper. Each keeper settles the objects its rules
// read among those noted and passes over the rest; what one writes is noted again and reaches the
// others in the store's next round.
#include "topologyimpl/modelkeeper.h"

#include <algorithm>
#include "topologyimpl/fittingkeeper.h"
#include "topologyimpl/labelkeeper.h"
#include "topologyimpl/sheetconnectorkeeper.h"

namespace topology {

namespace {

class ModelKeeper : public objectdb::Keeper {
public:
    explicit ModelKeeper(std::vector<std::shared_ptr<objectdb::Keeper>> parts) : parts_(std::move(parts)) {}

    std::vector<std::u16string> Kept() const override
    {
        std::vector<std::u16string> kept;
        for (const auto& part : parts_)
            for (std::u16string& rule : part->Kept())
                if (std::find(kept.begin(), kept.end(), rule) == kept.end()) kept.push_back(std::move(rule));
        return kept;
    }

    void Settle(objectdb::Store& store, const std::vector<objectdb::ObjectId>& noted) override
    {
        for (const auto& part : parts_) part->Settle(store, noted);
    }

private:
    std::vector<std::shared_ptr<objectdb::Keeper>> parts_;
};

} // namespace

std::shared_ptr<objectdb::Keeper> MakeModelKeeper(const objectdb::ClassLibrary& library, LabelTemplateClasses labelTemplates)
{
    return std::make_shared<ModelKeeper>(std::vector<std::shared_ptr<objectdb::Keeper>>{
        MakeSheetConnectorKeeper(library),
        MakeLabelKeeper(std::move(labelTemplates)),
        MakeFittingKeeper(library),
    });
}

} // namespace topology
