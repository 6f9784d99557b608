#pragma once
// Fixture of the stockpile tests: Main in a host whose settings a test chooses (the label rules
// fixture's Reload), a scratch folder for the files the settings name, and answers read back.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "reading/readingfixture.h"
#include "rules/labelrulesfixture.h"
#include "win/winutf.h"

class StockpileTest : public LabelRulesTest {
protected:
    void SetUp() override
    {
        LabelRulesTest::SetUp();
        scratch = ScratchPath("stockpile");
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch);
    }
    void TearDown() override
    {
        LabelRulesTest::TearDown();
        std::filesystem::remove_all(scratch);
    }

    /// A file of the scratch folder holding the bytes; its path as a setting value.
    std::u16string WriteFile(const std::string& name, const std::string& bytes)
    {
        std::ofstream(scratch / name, std::ios::binary) << bytes;
        return (scratch / name).u16string();
    }

    /// "RadAzuStockpile::ListViews" for the organisation named (any element carries the name).
    lmhost::CallResult ListViews(const std::u16string& organisation)
    {
        return host->Call(u"RadAzuStockpile::ListViews", u"<Organisation Name=\"" + organisation + u"\"/>");
    }

    /// The group of an answer: its Name, then "FilterName=Name" per View, in order; empty when the
    /// answer holds nothing, "<not one group>" when it holds anything else.
    static std::vector<std::u16string> Group(const lmhost::CallResult& r)
    {
        ParsedXml answer(r.document);
        if (answer.Select(u"/Response/*").empty()) return {};
        auto groups = answer.Select(u"/Response/Organisation");
        if (groups.size() != 1 || answer.Select(u"/Response/*").size() != 1) return {u"<not one group>"};
        std::vector<std::u16string> lines = {ParsedXml::AttrOf(groups[0], u"Name")};
        for (auto& view : answer.Select(u"/Response/Organisation/*")) {
            CComBSTR element;
            view->get_nodeName(&element);
            lines.push_back((element.View() == u"View" ? u"" : u"<" + std::u16string(element.View()) + u"> ") +
                            ParsedXml::AttrOf(view, u"FilterName") + u"=" + ParsedXml::AttrOf(view, u"Name"));
        }
        return lines;
    }

    std::filesystem::path scratch;
};
