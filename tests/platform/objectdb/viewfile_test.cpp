// The class-view table as the class library file declares it.
#include "viewsfixture.h"

namespace objectdb::test {
namespace {

TEST(ClassViewFile, RefusesViewsItCannotResolve)
{
    // The texts are, in order: a view over the undeclared class B; a view named A like the class
    // it shows; a view attribute that refers to the undeclared view W; a route whose index bracket
    // is left open; a unit with a negative factor.
    const char* bad[] = {
        R"(<ClassLibrary><Class Name="A"/><View Name="V" Class="B"/></ClassLibrary>)",
        R"(<ClassLibrary><Class Name="A"/><View Name="A" Class="A"/></ClassLibrary>)",
        R"(<ClassLibrary><Class Name="A"/><View Name="V" Class="A"><ViewAttribute Name="X" View="W"/></View></ClassLibrary>)",
        R"(<ClassLibrary><Class Name="A"/><View Name="V" Class="A"><ViewAttribute Name="X" Route="Y("/></View></ClassLibrary>)",
        R"(<ClassLibrary><UnitFamily Name="L" Stored="m"><Unit Text="x" Factor="-1"/></UnitFamily></ClassLibrary>)",
    };
    for (const char* text : bad) {
        // Declared inside the loop so that a message left by one text cannot satisfy the check for
        // the next.
        std::unique_ptr<ClassLibrary> lib;
        std::u16string message;
        EXPECT_EQ(ClassLibrary::LoadText(text, lib, message), E_FAIL) << text;
        // Only a fragment is matched, so the rest of the wording may change without breaking this
        // check.
        EXPECT_NE(message.find(u"class library"), std::u16string::npos);
    }
}

TEST(ClassViewFile, RepositoryLibraryDeclaresEquipmentViews)
{
    auto db = Database::CreateDefault();
    ComPtr<LMClassViews> views;
    CComBSTR q(u"Class = Pump and Category = Equipment");
    ASSERT_EQ(db->ClassLibraryObject()->QueryClassViews(q, &views), S_OK);
    LONG n = 0;
    views->GetCount(&n);
    // A second Equipment view that applies to Pump, added to the default library, would change
    // this count.
    EXPECT_EQ(n, 1);
}

} // namespace
} // namespace objectdb::test
