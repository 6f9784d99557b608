/*
 * Exercises the objects a host hands to a service or lets it call: settings, client, journal and
 * registrar. The tests call them as a service would, through BSTR, VARIANT and SAFEARRAY
 * arguments, then check the HRESULT together with the value answered or the state recorded.
 * Settings, clients and registrars are built afresh in each test, while the journal is one shared
 * instance that its tests clear before use.
 */
#include <gtest/gtest.h>

#include "hostimpl/clients.h"
#include "hostimpl/journal.h"
#include "hostimpl/registrar.h"

using namespace lmhost;

TEST(Settings, AnswersValuesEmptyForKeysSetToNothingAndNullForAbsentKeys)
{
    auto settings = MakeComObject<SettingsImpl>(
        SettingsMap{{u"IDWF", u"TRUE"}, {u"SymbolPath", u"/lib/symbols"}, {u"RadAzu::NonEditableStyle", u""}});
    struct Row {
        const char16_t* key;
        const char16_t* value; ///< null: the key is absent
    } rows[] = {{u"IDWF", u"TRUE"}, {u"RadAzu::NonEditableStyle", u""}, {u"idwf", nullptr},
                {u"TraceLevel::General", nullptr}, {nullptr, nullptr}};
    // GetValue answers S_OK for present, empty and absent keys alike, so the result code cannot
    // tell them apart; a null string means absent. The keys are matched by exact case: "IDWF"
    // gives "TRUE", while "idwf" gives null.
    for (const auto& row : rows) {
        CComBSTR value;
        EXPECT_EQ(settings->GetValue(row.key ? CComBSTR(row.key) : CComBSTR(), &value), S_OK);
        EXPECT_EQ(value.IsNull(), row.value == nullptr) << (row.key ? "named" : "null key");
        // View() of a null string is empty too, so this line needs the IsNull check above it to
        // separate absent from empty.
        EXPECT_EQ(value.View(), row.value ? row.value : u"");
    }
    CComBSTR path, absent;
    EXPECT_EQ(settings->GetPath(CComBSTR(u"SymbolPath"), &path), S_OK);
    EXPECT_EQ(path.View(), u"/lib/symbols");
    EXPECT_EQ(settings->GetPath(CComBSTR(u"StockpileViewTabs"), &absent), S_OK);
    EXPECT_TRUE(absent.IsNull());
    // The null out pointer is refused even though the key exists.
    EXPECT_EQ(settings->GetValue(CComBSTR(u"IDWF"), nullptr), E_POINTER);
}

TEST(Client, AnswersIdPrivilegesDisciplineAndProject)
{
    ClientInfo info;
    info.id = u"bob";
    // The list of privileges counts only with this flag off; the next test leaves the flag at its
    // default and every privilege it asks for is held.
    info.allPrivileges = false;
    info.privileges = {u"View Drawing", u"Markup Drawing"};
    info.discipline = u"Process";
    info.projectLevel = 2;
    info.projectAsBuilt = 1;
    auto client = MakeComObject<ClientImpl>(info);

    CComBSTR id, discipline;
    client->GetClientId(&id);
    client->GetDiscipline(&discipline);
    EXPECT_EQ(id.View(), u"bob");
    EXPECT_EQ(discipline.View(), u"Process");

    struct Row {
        const char16_t* privilege;
        VARIANT_BOOL held;
    } rows[] = {{u"View Drawing", VARIANT_TRUE}, {u"view drawing", VARIANT_TRUE}, {u"Author Drawing", VARIANT_FALSE},
                {nullptr, VARIANT_FALSE}};
    // Unlike setting keys, privilege names match in any case: "view drawing" is held through "View
    // Drawing". With a declared list, a null name is not held, yet the call still succeeds.
    for (const auto& row : rows) {
        // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that left the output
        // unwritten would fail the comparison.
        VARIANT_BOOL held = 7;
        EXPECT_EQ(client->HasPrivilege(row.privilege ? CComBSTR(row.privilege) : CComBSTR(), &held), S_OK);
        EXPECT_EQ(held, row.held) << (row.privilege ? "named" : "null");
    }

    ComPtr<LMQProject> project;
    // A fatal check, because the pointer is dereferenced just below.
    ASSERT_EQ(client->GetCurrentProject(&project), S_OK);
    LONG level = 0, asBuilt = 0;
    project->GetLevel(&level);
    project->GetAsBuilt(&asBuilt);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(asBuilt, 1);
    ComPtr<LMObject> parent;
    EXPECT_EQ(project->GetParent(&parent), S_OK);
    EXPECT_FALSE(parent) << "a project of its own";
}

TEST(Client, UndeclaredClientHoldsEveryPrivilege)
{
    ClientInfo info;
    info.id = u"alice";
    auto client = MakeComObject<ClientImpl>(info);
    // Starts at false so that the first true can come only from the call.
    VARIANT_BOOL held = VARIANT_FALSE;
    client->HasPrivilege(CComBSTR(u"Author Drawing"), &held);
    EXPECT_EQ(held, VARIANT_TRUE);
    client->HasPrivilege(nullptr, &held);
    EXPECT_EQ(held, VARIANT_TRUE);
}

namespace {
// Sends positional arguments only and asks for neither a result nor exception details, so the
// HRESULT is all a caller gets back.
HRESULT InvokeJournal(IDispatch* journal, DISPID id, VARIANT* args, UINT count)
{
    DISPPARAMS params{args, nullptr, count, 0};
    UINT argErr = 0;
    return journal->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, &argErr);
}
} // namespace

TEST(Journal, TakesAPlainTextPointerUnderAnyDispid)
{
    Journal& journal = Journal::Instance();
    // Lines left by an earlier test in the same process would otherwise break the exact comparison
    // at the end.
    journal.Clear();
    // A plain buffer, as the tracer passes it: no length prefix before it.
    OLECHAR buffer[] = u"Main::Initialise entered";
    VARIANT arg;
    // A bare VARIANT does not free what it points to, which matters here: the buffer is a local
    // array and must never reach SysFreeString.
    arg.vt = VT_BSTR;
    arg.bstrVal = buffer;
    EXPECT_EQ(InvokeJournal(&journal, 1, &arg, 1), S_OK);
    EXPECT_EQ(InvokeJournal(&journal, 0x12345, &arg, 1), S_OK);
    // Null text is accepted and recorded as an empty line, so three calls leave three lines.
    arg.bstrVal = nullptr;
    EXPECT_EQ(InvokeJournal(&journal, 1, &arg, 1), S_OK);
    EXPECT_EQ(journal.Lines(), (std::vector<std::u16string>{u"Main::Initialise entered", u"Main::Initialise entered",
                                                            u""}));
}

TEST(Journal, RefusesOtherArgumentsAndStaysAlive)
{
    Journal& journal = Journal::Instance();
    journal.Clear();
    VARIANT args[2];
    args[0].vt = VT_I4;
    args[0].lVal = 1;
    EXPECT_EQ(InvokeJournal(&journal, 1, args, 1), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(InvokeJournal(&journal, 1, nullptr, 0), DISP_E_BADPARAMCOUNT);
    // The first argument has the wrong type as well, yet the answer is the count error: the number
    // of arguments is judged before their types.
    EXPECT_EQ(InvokeJournal(&journal, 1, args, 2), DISP_E_BADPARAMCOUNT);
    EXPECT_TRUE(journal.Lines().empty());
    // Releasing every reference never destroys it.
    for (int i = 0; i < 3; ++i) journal.Release();
    ComPtr<IDispatch> again;
    EXPECT_EQ(journal.QueryInterface(IID_PPV_ARGS(again.ReleaseAndGetAddressOf())), S_OK);
}

TEST(Registrar, RecordsDeclarationsAndSubscriptions)
{
    auto registrar = MakeComObject<RegistrarImpl>();
    registrar->SetServiceName(CComBSTR(u"DrawingServices"));
    registrar->RegisterPrivilege(CComBSTR(u"View Drawing"), CComBSTR(u"Drawing Editor"), CComBSTR(u"d"));
    registrar->RegisterObjectService(7, CComBSTR(u"Diagram"), CComVariant(u"Diagram"));
    EXPECT_EQ(registrar->SubscribeEvent(1, CComVariant(LONG(1)), CComVariant(u"DrawnElement"), VARIANT_FALSE), S_OK);

    // Two elements with lower bound 1, so the valid indices are 1 and 2, not 0 and 1.
    SAFEARRAYBOUND bound{2, 1};
    SAFEARRAY* names = SafeArrayCreate(VT_BSTR, 1, &bound);
    LONG i = 1;
    // SafeArrayPutElement stores its own copy of the string, so the temporary CComBSTR may free
    // its text at the end of the statement.
    SafeArrayPutElement(names, &i, CComBSTR(u"Connector").m_str);
    i = 2;
    SafeArrayPutElement(names, &i, CComBSTR(u"ConnectorFeature").m_str);
    VARIANT classes;
    classes.vt = VT_ARRAY | VT_BSTR;
    classes.parray = names;
    EXPECT_EQ(registrar->SubscribeEvent(2, CComVariant(LONG(6)), classes, VARIANT_FALSE), S_OK);
    // The test owns the array. The class names are compared after this point, so the registrar has
    // to have copied them during the call.
    SafeArrayDestroy(names);
    // Classes may be one string or an array of strings; a number is refused and leaves no entry,
    // which is why two subscriptions are expected below.
    EXPECT_EQ(registrar->SubscribeEvent(3, CComVariant(LONG(6)), CComVariant(LONG(5)), VARIANT_FALSE), E_INVALIDARG);

    EXPECT_EQ(registrar->ServiceName(), u"DrawingServices");
    ASSERT_EQ(registrar->Privileges().size(), 1u);
    EXPECT_EQ(registrar->Privileges()[0].group, u"Drawing Editor");
    ASSERT_EQ(registrar->ObjectServices().size(), 1u);
    EXPECT_EQ(registrar->ObjectServices()[0].kind, 7);
    ASSERT_EQ(registrar->Subscriptions().size(), 2u);
    EXPECT_EQ(registrar->Subscriptions()[1].code, 2);
    EXPECT_EQ(registrar->Subscriptions()[1].kind, 6);
    EXPECT_EQ(registrar->Subscriptions()[1].classes, (std::vector<std::u16string>{u"Connector", u"ConnectorFeature"}));
}

TEST(Registrar, RefusesTheCallTheTestNames)
{
    auto registrar = MakeComObject<RegistrarImpl>();
    // The count starts at 1 and hits once: the second subscription fails and is not recorded,
    // while the first and third succeed, leaving two.
    registrar->FailCall(2);
    EXPECT_EQ(registrar->SubscribeEvent(1, CComVariant(LONG(1)), CComVariant(u"A"), VARIANT_FALSE), S_OK);
    EXPECT_EQ(registrar->SubscribeEvent(4, CComVariant(LONG(2)), CComVariant(u"A"), VARIANT_FALSE), E_FAIL);
    EXPECT_EQ(registrar->SubscribeEvent(5, CComVariant(LONG(2)), CComVariant(u"A"), VARIANT_FALSE), S_OK);
    EXPECT_EQ(registrar->Subscriptions().size(), 2u);
}
