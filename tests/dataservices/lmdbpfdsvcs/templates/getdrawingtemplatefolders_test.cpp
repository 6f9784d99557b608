// A drawing template's file handed out through the request: the answer carries its text
// decoded as an XML parser reads the file, whatever encoding it was saved in, and a file whose
// text XML cannot carry fails the request by its name rather than break the answer.
#include <filesystem>
#include <fstream>
#include <ios>
#include <string>
#include <vector>

#include "hostimpl/response.h"
#include "reading/readingfixture.h"
#include "templates/templatesfixture.h"

namespace {

namespace fs = std::filesystem;

/// The text as UTF-16 code units in the byte order asked for.
std::string Utf16Bytes(const std::u16string& text, bool bigEndian)
{
    std::string bytes;
    for (char16_t c : text) {
        const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

class GetDrawingTemplateFoldersTest : public TemplatesTest {
protected:
    void SetUp() override
    {
        TemplatesTest::SetUp();
        fs::create_directories(templates / "DrawingTemplates");
        ServeWithTemplates(templates);
    }
    void TearDown() override
    {
        TemplatesTest::TearDown();
        fs::remove_all(templates);
    }
    fs::path templates = ScratchPath("drawing_template_files");
};

TEST_F(GetDrawingTemplateFoldersTest, TheFileIsDecodedByItsMarkOrDeclarationOrRefusedByName)
{
    const std::u16string map = u"<Map><SymbolMap Target=\"PFD\"/>\u00D8 \U0001D11E</Map>";
    const std::u16string utf16Map = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + map;
    const std::string utf8Map = ToUtf8(map);
    struct Row {
        const char* what;
        std::string bytes;
        std::u16string text; ///< the text the answer carries; empty: the request fails
    };
    const Row rows[] = {
        {"UTF-16LE with its mark", "\xFF\xFE" + Utf16Bytes(utf16Map, false), utf16Map},
        {"UTF-16BE with its mark", "\xFE\xFF" + Utf16Bytes(utf16Map, true), utf16Map},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8Map, map},
        {"plain UTF-8", utf8Map, map},
        {"Latin-1 by its declaration", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Map>\xD8</Map>",
         u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Map>\u00D8</Map>"},
        {"UTF-8 holding 0x01", "<Map>\x01</Map>", u""},
        {"UTF-8 holding 0x0C", "<Map>\x0C</Map>", u""},
        {"UTF-16LE holding NUL", "\xFF\xFE" + Utf16Bytes(std::u16string(u"<Map>\0</Map>", 12), false), u""},
        {"bytes that are not UTF-8", "<Map>\xC3</Map>", u""},
    };
    const std::u16string path = ToUtf16((templates / "DrawingTemplates" / "PFD.xml").string());
    for (const Row& row : rows) {
        std::ofstream(ToUtf8(path), std::ios::binary | std::ios::trunc) << row.bytes;
        lmhost::CallResult r = host->Call(u"RadAzuDiagram::GetDrawingTemplateFolders", u"<DrawingTemplate Name=\"PFD\"/>");
        ParsedXml answer(r.document);
        ASSERT_TRUE(answer.Loaded()) << row.what;
        std::vector<ComPtr<IXMLDOMElement>> files = answer.Select(u"/Response/AttachedFile");
        if (row.text.empty()) {
            EXPECT_EQ(r.hr, lmhost::kRefusedAttachment) << row.what;
            EXPECT_NE(r.errorDescription.find(path), std::u16string::npos) << row.what << ": " << ToUtf8(r.errorDescription);
            EXPECT_TRUE(files.empty()) << row.what;
            continue;
        }
        EXPECT_EQ(r.hr, S_OK) << row.what << ": " << ToUtf8(r.errorDescription);
        ASSERT_EQ(files.size(), 1u) << row.what;
        EXPECT_EQ(ParsedXml::AttrOf(files[0], u"Path"), path) << row.what;
        CComBSTR text;
        ASSERT_EQ(files[0]->get_text(&text), S_OK);
        EXPECT_EQ(std::u16string(text.View()), row.text) << row.what;
    }
}

} // namespace
