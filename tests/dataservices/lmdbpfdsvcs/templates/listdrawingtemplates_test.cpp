// The drawing-template listing in a host: the automation method's names, the classes of the
// library, the conversion targets read from template files, and no instance made to read them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include "objectdbstubs.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "rules/diagramrulesfixture.h"
#include "scratchpath.h"
#include "templates/listdrawingtemplates.h"
#include "win/winutf.h"

namespace {

namespace fs = std::filesystem;

// These tests check the listing of drawing templates at three levels: the automation method called
// through IDispatch, the writer that turns one class and its subclasses into XML, and the reader
// of conversion targets in template files. The first two run in a host and count the
// DrawingTemplate instances afterwards, because reading a class's values must leave none in the
// database. The parameterized fixture repeats the method call over other class libraries, and the
// file reader needs only a scratch folder.
class ListDrawingTemplatesTest : public DiagramRulesTest {
protected:
    /// The automation method called by name through IDispatch, as a script calls it.
    HRESULT CallListDrawingTemplates(std::u16string& names)
    {
        // A writable array, since GetIDsOfNames takes non-const name pointers and a literal would
        // not convert.
        OLECHAR name[] = u"ListDrawingTemplates";
        LPOLESTR nameList[] = {name};
        DISPID id = 0;
        ILMDBPFDSvcsMain* dispatch = main.Get();
        EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, nameList, 1, 0, &id), S_OK);
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        CComVariant result;
        HRESULT hr = dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr);
        // The caller's string changes only when a text came back, so after a failed call it stays
        // empty as the tests declared it.
        if (result.vt == VT_BSTR && result.bstrVal) names = result.bstrVal;
        return hr;
    }
    size_t TemplateInstances()
    {
        ComPtr<LMClass> drawingTemplate;
        host->ClassLibrary()->GetClass(CComBSTR(u"DrawingTemplate"), &drawingTemplate);
        // A library may lack the class altogether, as in the first parameter row; that counts as
        // no instances.
        if (!drawingTemplate) return 0;
        SortedIdSet ids;
        main->GetAllInstanceIds(u"DrawingTemplate", &ids);
        return ids.Count();
    }
};

TEST_F(ListDrawingTemplatesTest, TheMethodNamesTheBuiltInsThenEachClassBeforeItsSubclassesAndLeavesNoInstance)
{
    std::u16string names;
    ASSERT_EQ(CallListDrawingTemplates(names), S_OK);
    // The three built-ins lead, then the walk goes depth first: PIDDrawingTemplateA0 follows its
    // base class and comes before PFDDrawingTemplate.
    EXPECT_EQ(ToUtf8(names), "PFD;PPID;Sim;PIDDrawingTemplate;PIDDrawingTemplateA0;PFDDrawingTemplate");
    EXPECT_EQ(TemplateInstances(), 0u);
}

/// A class of the library whose attribute definitions (and instances) cannot be had; its name
/// and subclasses are another's.
class UnmakeableClass : public StubClass {
public:
    // Must be set before the subclasses are asked for, as GetSubClasses calls through it without a
    // check.
    ComPtr<LMClass> subclassesOf;
    HRESULT GetName(BSTR* name) override { return (*name = SysAllocString(u"Unmakeable")) ? S_OK : E_OUTOFMEMORY; }
    HRESULT CreateInstance(LMObject** object) override
    {
        *object = nullptr;
        // The out pointer is cleared first, so a caller that ignores the failure finds null rather
        // than a stale object.
        return E_FAIL;
    }
    HRESULT GetSubClasses(SAFEARRAY** classes) override { return subclassesOf->GetSubClasses(classes); }
};

TEST_F(ListDrawingTemplatesTest, AClassWithoutInstanceIsListedByNameAndItsSubclassesInFull)
{
    ComPtr<UnmakeableClass> cls = MakeComObject<UnmakeableClass>();
    // Borrows the subclasses of a real class, so the walk passes from the stub into classes that
    // can be read.
    ASSERT_EQ(host->ClassLibrary()->GetClass(CComBSTR(u"PIDDrawingTemplate"), &cls->subclassesOf), S_OK);
    LMTraceScope scope(u"test");
    ComPtr<IXMLDOMDocument2> document = lmdbpfdxml::NewDocument(scope);
    ComPtr<IXMLDOMElement> parent;
    ASSERT_EQ(document->createElement(CComBSTR(u"DrawingTemplates"), &parent), S_OK);
    WriteDrawingTemplate(document.Get(), parent.Get(), cls.Get(), nullptr);
    CComBSTR xml;
    ASSERT_EQ(parent->get_xml(&xml), S_OK);
    // The failing class keeps only its Name, and the walk goes on: its subclass follows as a
    // sibling, not nested, with every attribute. PIDDrawingTemplate itself is absent because the
    // stub takes its place.
    EXPECT_EQ(ToUtf8(xml.View()), "<DrawingTemplates><Template Name=\"Unmakeable\"/><Template "
                                  "Name=\"PIDDrawingTemplateA0\" BasedOn=\"PPID\" ConversionTargets=\"\" "
                                  "SheetSize=\"A0\"/></DrawingTemplates>");
    EXPECT_EQ(TemplateInstances(), 0u);
}

struct LibraryRow {
    const char* library;
    // Compared only as success or failure, so E_FAIL in a row stands for any failing code.
    HRESULT hr;
    const char* names; ///< what the method answers
};

class DrawingTemplateLibraryTest : public ListDrawingTemplatesTest, public testing::WithParamInterface<LibraryRow> {
protected:
    // The class library comes from the row's XML, so each parameter runs in a database of its own.
    std::unique_ptr<objectdb::Database> MakeDatabase() override { return MakeTestDatabase(GetParam().library); }
};

// No DrawingTemplate class: the built-ins alone. A class whose SheetSize cannot be read fails
// the listing, and no instance was made on the way.
TEST_P(DrawingTemplateLibraryTest, ListsWhatTheLibraryHolds)
{
    std::u16string names;
    HRESULT hr = CallListDrawingTemplates(names);
    EXPECT_EQ(SUCCEEDED(hr), SUCCEEDED(GetParam().hr));
    // On failure the expected text is empty: the built-in names are not handed out as a partial
    // list.
    EXPECT_EQ(ToUtf8(names), GetParam().names);
    EXPECT_EQ(TemplateInstances(), 0u);
}

// In the second library DrawingTemplate defines BasedOn but no SheetSize, which is what makes its
// subclass "Broken" unreadable.
INSTANTIATE_TEST_SUITE_P(
    Libraries, DrawingTemplateLibraryTest,
    testing::Values(LibraryRow{"<ClassLibrary><Class Name=\"Thing\"/></ClassLibrary>", S_OK, "PFD;PPID;Sim"},
                    LibraryRow{"<ClassLibrary><Class Name=\"DrawingTemplate\"><Attribute Name=\"BasedOn\" "
                               "Type=\"text\"/></Class><Class Name=\"Broken\" Super=\"DrawingTemplate\"/>"
                               "</ClassLibrary>",
                               E_FAIL, ""}));

/// Template files in a scratch folder, read for their conversion targets.
class ConversionTargetsTest : public testing::Test {
protected:
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }
    std::string Targets(const std::string& fileText)
    {
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the reader opens the file. Empty text writes nothing, which stands for a missing
        // file.
        if (!fileText.empty()) std::ofstream(folder / "T.xml", std::ios::binary) << fileText;
        CComBSTR targets;
        // The folder is passed with its trailing slash and the template by bare name; together
        // they lead to T.xml.
        GetTemplateConversionTargets(CComBSTR(ToUtf16(folder.string() + "/").c_str()), u"T", targets);
        return ToUtf8(targets.View());
    }
    fs::path folder = ScratchPath("drawingtemplates");
};

TEST_F(ConversionTargetsTest, JoinsTheTargetsOfTheRootsSymbolMaps)
{
    struct Row {
        const char* file;
        const char* targets;
    };
    // Each SymbolMap directly under the root gives one entry, whatever the root is called.
    // Duplicates stay, and a map without Target gives an empty entry, hence ";PFD" and "A;". Maps
    // nested in a Group and other elements are ignored. A file that is cut off, or one whose
    // target comes from an external entity, yields an empty text.
    const Row rows[] = {
        {"<T><SymbolMap Target=\"PPID\"/><SymbolMap Target=\"Sim\"/><SymbolMap Target=\"Sim\"/></T>", "PPID;Sim;Sim"},
        {"<Any><SymbolMap/><SymbolMap Target=\"PFD\"/></Any>", ";PFD"},
        {"<T><SymbolMap Target=\"A\"/><SymbolMap/><Group><SymbolMap Target=\"B\"/></Group></T>", "A;"},
        {"<T><Other Target=\"A\"/></T>", ""},
        {"<T><SymbolMap Target=\"A\"/>", ""},
        {"<!DOCTYPE T [<!ENTITY x SYSTEM \"/etc/hostname\">]><T><SymbolMap Target=\"&x;\"/></T>", ""},
        {"", ""}, // no file
    };
    for (const Row& row : rows) {
        // Without this the last row, which writes no file, would read the one left by the row
        // before it.
        fs::remove(folder / "T.xml");
        EXPECT_EQ(Targets(row.file), row.targets) << row.file;
    }
}

} // namespace
