// A label made by a script through a diagram's services: its template from the symbol path, the
// optional arguments converted or defaulted, the labelled item passed on only with both attach
// values, the current case it leaves, and the host's operation closed on every way out.
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>
#include "lmdbpfdsvcs.h"
#include "management/managementfixture.h"
#include "win/winutf.h"

namespace {

/// "Stream Tag": labels connections only.
constexpr char kStreamTagTemplate[] = R"(<Template Id="Stream Tag" Name="Stream Tag" Kind="Label">
  <ClassView Name="Streams"><Class Name="Connection"/></ClassView>
  <DatasheetNode Position="0" Class="Connection" Name="Stream"/>
  <Node><NodeRef Position="0"/><Field Name="Number" DataType="String" Attribute="ItemNumber"/></Node>
</Template>)";

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

/// An omitted optional argument.
CComVariant Missing()
{
    // Automation marks an omitted optional argument as VT_ERROR carrying DISP_E_PARAMNOTFOUND.
    // That is not the same as a default-constructed CComVariant, which is VT_EMPTY: the tables
    // below pass an empty labelled item and expect success, and pass a missing one and expect a
    // coercion failure.
    CComVariant missing;
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    return missing;
}

// Each test gets a diagram whose default case is 2, a "Stream Tag" template on disk, and a
// connector that represents a connection. Create then makes one service call and reports what
// changed in the database, so the tests compare stored state and not only the HRESULT.
class CreateLabelSymbolTest : public ManagementTest {
protected:
    void SetUp() override
    {
        ManagementTest::SetUp();
        // The file name without its extension is what the symbol paths must lead to:
        // "Labels\Stream Tag.sym" and plain "Stream Tag.sym" both find this template, while
        // "Labels\Nothing.sym" has no file here and fails.
        std::ofstream(folder / "Stream Tag.xml") << kStreamTagTemplate;
        diagram = DiagramWithFrames({1});
        // Case 2 is the case a call without a usable case argument falls back to, so rows that
        // omit the case have their values read at case 2.
        Build().Set(diagram, u"DefaultCase", CComVariant(LONG{2}));
        objectdb::ObjectId schematic = HeldId(diagram, u"CurrentSchematic");
        connection = Build().Create(u"MaterialPfdConnection");
        connector = Build().CreateIn(schematic, u"DrawnElements", u"Connector");
        // The template's ClassView names only Connection, so the connector has to represent one to
        // be accepted as a labelled item. It is also drawn in the diagram's current schematic,
        // which the last test shows is a condition of its own.
        Build().SetObject(connector, u"Represents", connection);
    }
    /// The optional arguments in order: scale, rotation, reflection, category, labelled item,
    /// attachX, attachY, attachIndex, attachParameter, ThisDocumentOnly (missing past the end).
    struct Call {
        std::u16string path;
        CComVariant caseId;
        std::vector<CComVariant> optional;
        // Only x varies between rows; y is passed as 0.0 in every call. A row that leaves x out
        // therefore expects X to read 5 and Y to read 0.
        double x = 5.0;
    };
    /// Runs the method in a host call; answers its HRESULT and the new label (0 for none), and
    /// whether the host's operation bracket was closed when it returned.
    HRESULT Create(const Call& call, objectdb::ObjectId& label, bool& operationClosed)
    {
        // The service call has no output argument for the new label, so the label is found by
        // comparing the LabelSymbol instances before and after the call.
        std::vector<LONG> before = Instances(u"LabelSymbol");
        std::vector<CComVariant> a = call.optional;
        // Short lists are padded at the end with omitted arguments, so position decides meaning:
        // index 4 is the labelled item, and an empty list omits that item too, which the service
        // refuses.
        a.resize(10, Missing());
        ComPtr<IDispatch> services;
        EXPECT_EQ(main->GetObjectServices(7, CComVariant(), Obj(diagram).Get(), host->Context().Get(), &services), S_OK);
        ComPtr<ILMDiagramServices> diagramServices = QueryTo<ILMDiagramServices>(services.Get());
        // The preset failure code keeps a host call that never runs the lambda from looking like a
        // success.
        HRESULT hr = E_UNEXPECTED;
        lmhost::CallResult result = host->Run([&] {
            hr = diagramServices->CreateLabelSymbol(CComBSTR(call.path.c_str()), call.caseId, call.x, 0.0, a[0], a[1], a[2], a[3],
                                                    a[4], a[5], a[6], a[7], a[8], a[9]);
            // This has to run inside the host call, directly after the service returns. S_FALSE is
            // taken to mean that no operation was left to end; an answer of S_OK would show that
            // the service had returned with its bracket still open.
            operationClosed = host->Context()->EndOperation() == S_FALSE;
            return hr;
        });
        // The text is reset to empty on success, so a message from an earlier row cannot satisfy
        // or spoil the comparison of a later one.
        raisedDesc = FAILED(hr) ? FirstDesc(result.errorDescription) : u"";
        std::vector<LONG> made = New(before, Instances(u"LabelSymbol"));
        label = made.empty() ? 0 : made[0];
        return hr;
    }

    objectdb::ObjectId diagram = 0, connection = 0, connector = 0;
};

TEST_F(CreateLabelSymbolTest, TheArgumentsAreConvertedOrDefaultedAndTheAttachValuesDecideTheLabelledItem)
{
    struct Row {
        Call call;
        HRESULT hr;
        std::u16string desc;
        std::vector<std::pair<const OLECHAR*, std::u16string>> values; ///< read at case 2
        bool attached;                                                  ///< LabelledObject is the connector
    };
    // Passing the item on and writing each attach value are separate decisions. With attachX 10
    // and attachY 0 the label has no labelled item, yet AttachX is still stored as 10 and AttachY
    // stays unset. With -5 and 3 both differ from 0, so the item is passed on, but only AttachY is
    // stored because -5 is not above 0. An index of 2 is stored and one of -1 is not. In the
    // second row an integer 1 as reflection gives false, and an integer 7 as category gives an
    // empty text instead of the default "Label".
    const Row rows[] = {
        {{u"Labels\\Stream Tag.sym", Missing(), {Missing(), Missing(), Missing(), Missing(), CComVariant()}},
         S_OK,
         u"",
         {{u"X", u"5"}, {u"Y", u"0"}, {u"Scale", u"1"}, {u"Rotation", u"0"}, {u"Reflection", u"false"},
          {u"Category", u"Label"}, {u"Display", u"Labels\\Stream Tag.sym"}, {u"AttachX", u"<unset>"}},
         false},
        {{u"Stream Tag.sym", CComVariant(), {CComVariant(2.5), CComVariant(LONG{1}), CComVariant(LONG{1}), CComVariant(LONG{7}), CComVariant(LONG{0})}},
         S_OK,
         u"",
         {{u"Scale", u"2.5"}, {u"Rotation", u"1"}, {u"Reflection", u"false"}, {u"Category", u""}},
         false},
        {{u"Labels\\Stream Tag.sym", Missing(),
          {Missing(), Missing(), Missing(), Missing(), CComVariant(LONG(-2)), CComVariant(10.0), CComVariant(0.0), CComVariant(LONG{2})}},
         S_OK,
         u"",
         {{u"AttachX", u"10"}, {u"AttachY", u"<unset>"}, {u"AttachIndex", u"2"}},
         false},
        {{u"Labels\\Stream Tag.sym", Missing(),
          {Missing(), Missing(), Missing(), Missing(), CComVariant(LONG(-2)), CComVariant(-5.0), CComVariant(3.0), CComVariant(LONG{-1})}},
         S_OK,
         u"",
         {{u"AttachX", u"<unset>"}, {u"AttachY", u"3"}, {u"AttachIndex", u"<unset>"}},
         true},
        // NaN differs from 0: the item is passed on, but the value is not above 0 and is not written.
        {{u"Labels\\Stream Tag.sym", Missing(),
          {Missing(), Missing(), Missing(), Missing(), CComVariant(LONG(-2)), CComVariant(kNaN), CComVariant(3.0)}},
         S_OK,
         u"",
         {{u"AttachX", u"<unset>"}, {u"AttachY", u"3"}},
         true},
        // A value that would be stored is a finite number.
        {{u"Labels\\Stream Tag.sym", Missing(), {Missing(), Missing(), Missing(), Missing(), CComVariant()}, kNaN},
         E_INVALIDARG, u"The argument dX is not a finite number", {}, false},
        {{u"Labels\\Stream Tag.sym", Missing(), {CComVariant(kInfinity), Missing(), Missing(), Missing(), CComVariant()}},
         E_INVALIDARG, u"The argument vScale is not a finite number", {}, false},
        {{u"Labels\\Stream Tag.sym", Missing(),
          {Missing(), Missing(), Missing(), Missing(), CComVariant(LONG(-2)), CComVariant(kInfinity), CComVariant(3.0)}},
         E_INVALIDARG, u"The argument vAttachX is not a finite number", {}, false},
        {{u"x.sy", Missing(), {Missing(), Missing(), Missing(), Missing(), CComVariant()}}, E_FAIL,
         u"Unable to retrieve the template name passed", {}, false},
        {{u"Labels\\Nothing.sym", Missing(), {Missing(), Missing(), Missing(), Missing(), CComVariant()}}, E_FAIL,
         u"Unable to retrieve a template for the name passed", {}, false},
        {{u"Labels\\Stream Tag.sym", Missing(), {}}, E_FAIL, u"Unable to coerce argument to an LMObject", {}, false},
        {{u"Labels\\Stream Tag.sym", Missing(), {Missing(), Missing(), Missing(), Missing(), CComVariant(LONG(-1))}},
         E_FAIL, u"Unable to coerce argument to an LMObject", {}, false},
        {{u"", Missing(), {Missing(), Missing(), Missing(), Missing(), CComVariant()}}, E_FAIL,
         u"A labelsymbol template name must be supplied", {}, false},
    };
    for (const Row& row : rows) {
        Call call = row.call;
        // -2 stands for the connector.
        if (call.optional.size() > 4 && call.optional[4].vt == VT_I4 && call.optional[4].lVal == -2)
            call.optional[4] = CComVariant(static_cast<LONG>(connector));
        objectdb::ObjectId label = 0;
        bool closed = false;
        SCOPED_TRACE(ToUtf8(call.path));
        EXPECT_EQ(Create(call, label, closed), row.hr) << ToUtf8(raisedDesc);
        EXPECT_EQ(raisedDesc, row.desc);
        EXPECT_TRUE(closed);
        if (FAILED(row.hr)) {
            // A refused call must leave no LabelSymbol behind, whichever argument caused the
            // refusal.
            EXPECT_EQ(label, 0);
            continue;
        }
        ASSERT_NE(label, 0);
        for (const auto& [name, value] : row.values) EXPECT_EQ(Value(label, name, 2), value) << ToUtf8(name);
        EXPECT_EQ(HeldId(label, u"LabelledObject"), row.attached ? static_cast<LONG>(connector) : 0);
    }
}

TEST_F(CreateLabelSymbolTest, TheCaseGivenOrTheDiagramsDefaultStaysCurrentAndItsDefinitionIsMadeInIt)
{
    // A case that is no number leaves the current one (7) as it was.
    for (const auto& [caseId, current] : {std::pair{CComVariant(LONG{3}), LONG{3}}, std::pair{Missing(), LONG{2}},
                                          std::pair{CComVariant(u"three"), LONG{7}}}) {
        objectdb::ObjectId label = 0;
        bool closed = false;
        // The call itself moves the current case, so it is put back to 7 on every pass. As 7 is
        // neither the given case 3 nor the default 2, the result shows which rule applied; without
        // the reset the "three" pass would start from the 2 left by the pass before it.
        main->m_currentCase = 7;
        ASSERT_EQ(Create({u"Labels\\Stream Tag.sym", caseId, {Missing(), Missing(), Missing(), Missing(), CComVariant()}},
                         label, closed),
                  S_OK);
        EXPECT_EQ(main->m_currentCase, current);
        ComPtr<LMObject> definition;
        main->GetLabelDefinition(definition, Obj(label).Get(), 0, false);
        ComPtr<LMAttribute> cases;
        GetAttributeObject(definition.Get(), u"Cases", cases);
        // The first entry of the definition's Cases must equal the case left current, also when
        // the argument was no number and that case is 7.
        EXPECT_EQ(GetAttributeIntegerAt(cases, 1), current);
    }
}

TEST_F(CreateLabelSymbolTest, AnItemOfAnotherDiagramOrClassIsRefused)
{
    // This connector lies in the schematic of a second diagram, so it fails on where it is drawn,
    // and the expected message names its id.
    objectdb::ObjectId elsewhere = Build().CreateIn(HeldId(DiagramWithFrames({1}), u"CurrentSchematic"), u"DrawnElements", u"Connector");
    objectdb::ObjectId vessel = Build().CreateIn(HeldId(diagram, u"CurrentSchematic"), u"DrawnElements", u"ObjectSymbol");
    // The vessel's symbol is drawn on the right diagram, so only the class of what it represents
    // can cause the refusal.
    Build().SetObject(vessel, u"Represents", Build().Create(u"ProcessVessel"));
    struct Row {
        objectdb::ObjectId item;
        HRESULT hr;
        std::u16string desc;
    } rows[] = {
        {elsewhere, E_INVALIDARG, u"The object with id " + ToU16(elsewhere) + u" is not drawn on this diagram"},
        {vessel, E_FAIL, u"This item does not have the correct class for this label"},
    };
    for (const Row& row : rows) {
        objectdb::ObjectId label = 0;
        bool closed = false;
        // Both attach values are nonzero so that the item is really passed on, as the first test
        // requires for a label to be attached.
        Call call{u"Labels\\Stream Tag.sym", Missing(),
                  {Missing(), Missing(), Missing(), Missing(), CComVariant(static_cast<LONG>(row.item)), CComVariant(1.0), CComVariant(1.0)}};
        EXPECT_EQ(Create(call, label, closed), row.hr);
        EXPECT_EQ(raisedDesc, row.desc);
        EXPECT_TRUE(closed);
    }
}

} // namespace
