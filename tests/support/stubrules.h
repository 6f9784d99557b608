#pragma once
// The object model's rules as stubs, for a test of the store's keeper over the repository's class
// library: every rule the library declares is bound to code that tells no break, and the one rule
// the test's keeper keeps reads what the test names.

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include "objectdb/classlibrary.h"

namespace lmtest {

class StubRule final : public objectdb::ModelRule {
public:
    StubRule(std::u16string name, std::vector<std::pair<std::u16string, std::u16string>> reads)
        : name_(std::move(name)), reads_(std::move(reads))
    {
    }
    std::u16string_view Name() const override { return name_; }
    std::vector<objectdb::RuleRead> Reads() const override
    {
        std::vector<objectdb::RuleRead> reads;
        for (const auto& [cls, attribute] : reads_) reads.push_back({cls, attribute});
        return reads;
    }
    void Concerned(const objectdb::BoundRule&, const objectdb::Store&, const objectdb::ObjectRecord&, const std::vector<LONG>*, std::vector<objectdb::ObjectId>&) const override {}
    void Verify(const objectdb::BoundRule&, const objectdb::Store&, const objectdb::ObjectRecord&, objectdb::Findings&) const override {}

private:
    std::u16string name_;
    std::vector<std::pair<std::u16string, std::u16string>> reads_;
};

/// The rule a test's keeper keeps: one the repository's library declares.
inline constexpr const char16_t* kStubbedRule = u"ConnectorEnds";

/// Binds every rule the library declares to a stub, `kStubbedRule` reading (class, attribute).
inline void BindStubRules(objectdb::ClassLibrary& library, std::u16string cls, std::u16string attribute)
{
    std::vector<std::shared_ptr<const objectdb::ModelRule>> catalogue;
    for (const objectdb::RuleDeclaration& declared : library.RuleDeclarations()) {
        if (std::any_of(catalogue.begin(), catalogue.end(), [&](const auto& c) { return c->Name() == declared.name; })) continue;
        std::vector<std::pair<std::u16string, std::u16string>> reads;
        if (declared.name == kStubbedRule) reads.emplace_back(cls, attribute);
        catalogue.push_back(std::make_shared<StubRule>(declared.name, std::move(reads)));
    }
    std::u16string message;
    if (FAILED(library.BindRules(catalogue, message))) throw std::logic_error("stub rules do not bind");
}

} // namespace lmtest
