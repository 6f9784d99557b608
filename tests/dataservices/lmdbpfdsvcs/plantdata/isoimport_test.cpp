// "RadAzuDiagram::ISOImport" served by the host: what it draws, what it skips and tells, and the
// documents it refuses without touching the plant.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "msxml/msxml.h"
#include "objectdb/store.h"
#include "plantdata/plantdatafixture.h"

namespace {

using namespace LMDBPFDSvcs;

// Sends each document through the host, as a client's call would arrive, and judges it by three
// things: the CallResult, the objects drawn in the store and the messages told. Every test starts
// with a diagram already made.
class ISOImportTest : public PlantDataTest {
protected:
    void SetUp() override
    {
        PlantDataTest::SetUp();
        MakeDiagram();
    }
    lmhost::CallResult Import(const std::u16string& text, const std::u16string& client = u"")
    {
        return host->Call(u"RadAzuDiagram::ISOImport", text, client);
    }
    /// The store without its first line, which holds the highest id issued.
    std::string Contents()
    {
        // Leaving out the highest id means that an import which used up an id but kept nothing
        // still compares as no change. Without any line break find gives npos, npos + 1 is 0, and
        // the whole dump is returned.
        std::string dump = host->Store().Dump();
        return dump.substr(dump.find('\n') + 1);
    }
    /// Each drawn element as its class and the attributes named, "Class a=1 b=2".
    std::vector<std::string> Drawn(std::initializer_list<const OLECHAR*> attributes)
    {
        // One list of attributes serves all classes: those a class doesn't have are passed over,
        // and the rest follow in the order of the list. A whole line therefore also shows which of
        // the named attributes were left unset.
        std::vector<std::string> lines;
        for (LONG id : DrawnIds()) {
            CComBSTR cls = GetClassName(GetObjectClass(Obj(id)));
            // Copies character by character, which is enough for the plain ASCII names of classes
            // and attributes.
            std::string line(cls.View().begin(), cls.View().end());
            for (const OLECHAR* name : attributes)
                if (ObjectHasAttribute(Obj(id), name)) {
                    std::u16string_view n(name);
                    std::string value = Real(id, name);
                    // Unset values are left out, so the second Text below, which has no Width and
                    // Height, shows neither.
                    if (value != "unset") line += " " + std::string(n.begin(), n.end()) + "=" + value;
                }
            lines.push_back(line);
        }
        return lines;
    }
    static std::vector<std::u16string> Reported(const lmhost::CallResult& r)
    {
        // Keeps the order of the messages, so a comparison with the whole list checks the order
        // too.
        std::vector<std::u16string> texts;
        for (const lmhost::HostMessage& m : r.messages)
            texts.push_back(m.text);
        return texts;
    }
};

// Covers the scale of 1000 to 1 between millimetres and the diagram, and how many objects an
// element turns into. A Line uses its first two coordinates, so (9, 9) is ignored. A PolyLine of
// three points makes two Lines, whatever NumPoints says. A Shape is closed: its three points make
// three Lines, the last from (1, 1) back to (0, 0).
TEST_F(ISOImportTest, EachPrimitiveIsDrawnInDiagramUnits)
{
    lmhost::CallResult r = Import(ImportText(u"", uR"(<Drawing Name="D-1">
  <Line><Coordinate X="1000" Y="2000"/><Coordinate X="3000" Y="4000"/><Coordinate X="9" Y="9"/></Line>
  <PolyLine NumPoints="9"><Coordinate X="0" Y="0"/><Coordinate X="1000" Y="0"/><Coordinate X="1000" Y="1000"/></PolyLine>
  <Circle Radius="500"><Position><Location X="2000" Y="-1000"/></Position></Circle>
  <TrimmedCurve StartAngle="0" EndAngle="90"><Circle Radius="1000"><Position><Location X="0" Y="0"/></Position></Circle></TrimmedCurve>
  <TrimmedCurve StartAngle="0" EndAngle="180"><Ellipse PrimaryAxis="2000" SecondaryAxis="1000"><Position><Location X="1000" Y="0"/><Reference X="0" Y="1"/></Position></Ellipse></TrimmedCurve>
  <Text String="T-1" Justification="LeftBottom" Width="3000" Height="500"><Position><Location X="500" Y="500"/></Position></Text>
  <Text String="T-2" Justification="centercenter"><Position><Location X="0" Y="0"/></Position></Text>
  <Component><Position/><Shape><Coordinate X="0" Y="0"/><Coordinate X="1000" Y="0"/><Coordinate X="1000" Y="1000"/></Shape><Unknown/></Component>
</Drawing>)"));
    ASSERT_EQ(r.hr, S_OK) << std::string(r.errorDescription.begin(), r.errorDescription.end());
    // The tiny numbers are those of a pi of 3.1415927: the cosine of 90 degrees becomes
    // -2.32051e-08, and twice that, for a PrimaryAxis of 2000, is MajorAxisX. The Reference (0, 1)
    // turns the major axis upwards, hence MajorAxisY=2. Ratio is SecondaryAxis over PrimaryAxis,
    // 1000 / 2000 = 0.5. The ellipse keeps its angles, in radians (180 degrees is 3.14159), while
    // the circle's arc is stored by its end points.
    EXPECT_EQ(Drawn({u"StartX", u"StartY", u"FinishX", u"FinishY", u"CentreX", u"CentreY", u"Radius", u"MajorAxisX",
                     u"MajorAxisY", u"Ratio", u"StartAngle", u"FinishAngle", u"X", u"Y", u"Width", u"Height",
                     u"JustificationHorizontal", u"JustificationVertical"}),
              (std::vector<std::string>{
                  "Line StartX=1 StartY=2 FinishX=3 FinishY=4",
                  "Line StartX=0 StartY=0 FinishX=1 FinishY=0",
                  "Line StartX=1 StartY=0 FinishX=1 FinishY=1",
                  "Circle CentreX=2 CentreY=-1 Radius=0.5",
                  "Arc StartX=1 StartY=0 FinishX=-2.32051e-08 FinishY=1 CentreX=0 CentreY=0",
                  "EllipticalArc CentreX=1 CentreY=0 MajorAxisX=-4.64102e-08 MajorAxisY=2 Ratio=0.5 StartAngle=0 FinishAngle=3.14159",
                  "Text X=0.5 Y=0.5 Width=3 Height=0.5 JustificationHorizontal=0 JustificationVertical=6",
                  "Text X=0 Y=0 JustificationHorizontal=0 JustificationVertical=1",
                  "Line StartX=0 StartY=0 FinishX=1 FinishY=0",
                  "Line StartX=1 StartY=0 FinishX=1 FinishY=1",
                  "Line StartX=1 StartY=1 FinishX=0 FinishY=0",
              }));
    // The indexes follow the list above: 4 is the Arc and 6 the first Text. An element put in
    // before them shifts both. These two attributes are text, which Drawn() doesn't read.
    std::vector<LONG> ids = DrawnIds();
    CComBSTR string, orientation;
    GetNamedAttributeXMLText(Obj(ids[4]), u"Orientation", LM_CASE_BASE, orientation);
    EXPECT_EQ(orientation.View(), u"anticlockwise");
    GetNamedAttributeXMLText(Obj(ids[6]), u"String", LM_CASE_BASE, string);
    EXPECT_EQ(string.View(), u"T-1");
    // The spare coordinate, the wrong NumPoints, the empty Position of the Component and its
    // Unknown child are all passed over without a message.
    EXPECT_TRUE(Reported(r).empty());
}

// A primitive that can't be drawn is no failure of the import: the call still returns S_OK, the
// others are drawn, and the skipped ones are told in one message for each element name and reason.
TEST_F(ISOImportTest, APrimitiveWithoutWhatItNeedsMakesNothingAndIsReportedOncePerKind)
{
    // Here abc, nan and 1e999 all count as not numeric, so neither a NaN nor an overflowing value
    // reaches the diagram. A PrimaryAxis of 0 is refused as well, since Ratio divides by it.
    lmhost::CallResult r = Import(ImportText(u"", uR"(<Drawing>
  <Line ID="L-1"><Coordinate X="1" Y="1"/><Coordinate X="abc" Y="1"/></Line>
  <Line><Coordinate X="1" Y="nan"/><Coordinate X="1" Y="1"/></Line>
  <PolyLine><Coordinate X="1" Y="1e999"/><Coordinate X="1" Y="1"/></PolyLine>
  <Circle><PersistentID Identifier="C-1"/><Position><Location X="0" Y="0"/></Position></Circle>
  <Circle Radius="1"><Position/></Circle>
  <TrimmedCurve StartAngle="0" EndAngle="90"><Line/></TrimmedCurve>
  <TrimmedCurve StartAngle="0"><Circle Radius="1"><Position><Location X="0" Y="0"/></Position></Circle></TrimmedCurve>
  <TrimmedCurve StartAngle="0" EndAngle="90"><Ellipse PrimaryAxis="0" SecondaryAxis="1"><Position><Location X="0" Y="0"/></Position></Ellipse></TrimmedCurve>
  <Text String="no place"/>
  <Component ID="P-1"><Line><Coordinate X="1" Y="1"/></Line><Line><Coordinate X="0" Y="0"/><Coordinate X="1" Y="1"/></Line></Component>
</Drawing>)"));
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(DrawnClasses(), std::vector<std::u16string>{u"Line"}) << "only the Component's second Line";
    // An element is named by its ID, else by its PersistentID, else by its place among its
    // parent's children, from 1. The second Line is #2; the bad Line in the Component is #1, as
    // counting starts again there. It still joins the message of the outer Lines. The two Circles
    // lack different things and so get a message each.
    EXPECT_EQ(Reported(r),
              (std::vector<std::u16string>{
                  u"Skipped 3 Line elements (fewer than two Coordinate children with numeric X and Y): L-1, #2, #1",
                  u"Skipped 1 PolyLine element (fewer than two Coordinate children with numeric X and Y): #3",
                  u"Skipped 1 Circle element (no numeric Radius): C-1",
                  u"Skipped 1 Circle element (no Position Location with numeric X and Y): #5",
                  u"Skipped 1 TrimmedCurve element (its first child is neither a Circle nor an Ellipse): #6",
                  u"Skipped 1 TrimmedCurve element (no numeric StartAngle and EndAngle): #7",
                  u"Skipped 1 TrimmedCurve element (no numeric PrimaryAxis other than 0): #8",
                  u"Skipped 1 Text element (no Position Location with numeric X and Y): #9",
              }));
}

// Empty entries between the semicolons filter nothing, so the Text without a layer stays. Layers
// are compared with their case: "hidden" is not "Hidden". A filtered layer on a Component takes
// its contents along.
TEST_F(ISOImportTest, FiltersSkipLayersAndTypesButNeverTheDrawingsGenericAttributes)
{
    // At the top level Line goes by its own name, PolyLine and Circle by "Other". The filter looks
    // at the element's name and not at the class drawn, which is why the PolyLine in the last
    // Component still ends up as a Line.
    lmhost::CallResult r = Import(ImportText(u"FilteredLayers=\"Hidden;;\" FilteredTypes=\";Line;Other;GenericAttributes\" "
                                             u"ImportGenericAttributes=\"false\" DrawingSymbolFile=\"a.sym;;b.sym\"",
                                             uR"(<Drawing>
  <Line><Coordinate X="0" Y="0"/><Coordinate X="1" Y="1"/></Line>
  <PolyLine><Coordinate X="0" Y="0"/><Coordinate X="1" Y="1"/></PolyLine>
  <Circle Radius="1"><Position><Location X="0" Y="0"/></Position></Circle>
  <Text String="hidden"><Presentation Layer="Hidden"/><Position><Location X="0" Y="0"/></Position></Text>
  <Text String="other case"><Presentation Layer="hidden"/><Position><Location X="0" Y="0"/></Position></Text>
  <Text String="no layer"><Position><Location X="0" Y="0"/></Position></Text>
  <Component><Presentation Layer="Hidden"/><Line><Coordinate X="0" Y="0"/><Coordinate X="1" Y="1"/></Line></Component>
  <Component><PolyLine><Coordinate X="0" Y="0"/><Coordinate X="1" Y="1"/></PolyLine></Component>
  <GenericAttributes Set="Title"><A Name="Sheet" Value="1"/></GenericAttributes>
</Drawing>)"));
    ASSERT_EQ(r.hr, S_OK);
    // "Other" does not reach inside a Component.
    EXPECT_EQ(DrawnClasses(), (std::vector<std::u16string>{u"Annotation", u"Annotation", u"Text", u"Text", u"Line"}));
    // The annotations of DrawingSymbolFile come before the drawing's own elements. The empty name
    // between a.sym and b.sym makes none, so b.sym is the second object.
    std::vector<LONG> ids = DrawnIds();
    CComBSTR display;
    GetNamedAttributeXMLText(Obj(ids[1]), u"Display", LM_CASE_BASE, display);
    EXPECT_EQ(display.View(), u"b.sym");
    // The set is there although the type filter names GenericAttributes and the option for them
    // says false: neither applies to the sets of the Drawing itself.
    ComPtr<LMAttribute> sets;
    GetAttributeObject(Obj(diagram), u"GenericAttributes", LM_CASE_BASE, sets);
    EXPECT_EQ(GetAttributeValueCount(sets), 1);
}

// Two imports into one diagram, with the same Line, differ in units and colour option. The second
// must inherit neither from the first.
TEST_F(ISOImportTest, ColoursOnlyWithTheOptionAndEachImportHasItsOwnUnits)
{
    const std::u16string line =
        u"<Drawing><Line><Presentation R=\"0\" G=\"0\" B=\"0\"/><Coordinate X=\"0\" Y=\"0\"/><Coordinate X=\"254\" Y=\"0\"/></Line></Drawing>";
    // The colour is stored although the option's value is "false"; the second import, without the
    // attribute, stores none.
    ASSERT_EQ(Import(ImportText(u"ImportColor=\"false\"", u"<PlantInformation Units=\"Inch\"/>" + line)).hr, S_OK);
    ASSERT_EQ(Import(ImportText(u"", line)).hr, S_OK);
    std::vector<LONG> ids = DrawnIds();
    ASSERT_EQ(ids.size(), 2u);
    // 254 inches are 254 * 25.4 = 6451.6 mm, thus 6.4516 in the diagram; 254 mm are 0.254.
    EXPECT_EQ(Real(ids[0], u"FinishX"), "6.4516");
    EXPECT_EQ(Real(ids[1], u"FinishX"), "0.254") << "millimetres after an import in inches";
    // Black is stored as 0, so the value alone can't prove that a colour was set; the flag does.
    bool present = false;
    EXPECT_EQ(GetIntegerAttribute(Obj(ids[0]), u"Colour", LM_CASE_BASE, &present), 0);
    EXPECT_TRUE(present) << "black is a colour";
    // The flag is still true from the call before, so a false below was set by this one.
    GetIntegerAttribute(Obj(ids[1]), u"Colour", LM_CASE_BASE, &present);
    EXPECT_FALSE(present);
}

// Each refusal must leave no trace: no change in the store and no event to a client that has the
// diagram open.
TEST_F(ISOImportTest, RefusedDocumentsLeaveThePlantAsItWasAndSendNothing)
{
    // A diagram without a frame, and so without a current schematic. It is made before the store
    // is recorded below.
    const LONG bare = DiagramWithFrames({});
    // Opening also delivers the events of what the fixture made, so that none is pending below.
    ASSERT_EQ(host->Call(u"RadAzuDiagram::OpenDiagram", u"<Document ServerReference=\"" + ToU16(diagram) + u"\"/>", u"alice").hr,
              S_OK);
    const std::u16string ref = ToU16(diagram);
    const std::u16string drawing = u"<Drawing><Line><Coordinate X=\"0\" Y=\"0\"/><Coordinate X=\"1\" Y=\"1\"/></Line></Drawing>";
    std::u16string deep;
    for (int i = 0; i < 300; ++i)
        deep += u"<a>";
    struct Case {
        std::u16string text;
        HRESULT hr;
        // Searched for as a part of the text, so a case can stop where the rest varies, as at the
        // column of a parse error.
        std::u16string told; ///< in the failure's description, or the message of a success
    };
    // The ids cover each way to miss a diagram: none of that id, not a number, an object of
    // another kind (the frame), and a diagram without a schematic. 4294967296 is 2 to the 32nd, so
    // that sum cut to 32 bits would be the diagram's own id, and the one with an x after it begins
    // with that id. The case with Units ft names a good diagram, so it shows that units are
    // settled before anything is drawn.
    const Case cases[] = {
        {u"<PlantModel ServerReference=\"" + ref + u"\">" + drawing, XML_E_MALFORMED, u"Parsing XML (Ln 1, Col "},
        {u"<!DOCTYPE PlantModel [<!ENTITY e \"x\">]><PlantModel ServerReference=\"" + ref + u"\">" + drawing + u"</PlantModel>",
         XML_E_MALFORMED, u"Parsing XML (Ln 1, Col "},
        {u"<PlantModel ServerReference=\"" + ref + u"\">" + deep, XML_E_MALFORMED, u"Parsing XML (Ln 1, Col "},
        {u"<p:PlantModel xmlns:p=\"urn:plant\" ServerReference=\"" + ref + u"\">" + drawing + u"</p:PlantModel>", E_INVALIDARG,
         u"The root element p:PlantModel of the plant-information document is in a namespace"},
        {u"<PlantModel xmlns=\"urn:plant\" ServerReference=\"" + ref + u"\">" + drawing + u"</PlantModel>", E_INVALIDARG,
         u"The root element PlantModel of"},
        {u"<PlantModel ServerReference=\"99999999\">" + drawing + u"</PlantModel>", LM_E_NOOBJECT, u""},
        // No whole number: never the id it wraps onto or begins with.
        {u"<PlantModel ServerReference=\"" + ToU16(4294967296LL + diagram) + u"\">" + drawing + u"</PlantModel>",
         E_INVALIDARG, u"The value '" + ToU16(4294967296LL + diagram) + u"' of ServerReference is not a whole number"},
        {u"<PlantModel ServerReference=\"" + ref + u"x\">" + drawing + u"</PlantModel>", E_INVALIDARG,
         u"The value '" + ref + u"x' of ServerReference is not a whole number"},
        {u"<PlantModel ServerReference=\"abc\">" + drawing + u"</PlantModel>", E_INVALIDARG,
         u"The value 'abc' of ServerReference is not a whole number"},
        {u"<PlantModel ServerReference=\"" + ToU16(frame) + u"\">" + drawing + u"</PlantModel>", E_INVALIDARG,
         u"The object with the id " + ToU16(frame) + u" is no diagram with a current schematic"},
        {u"<PlantModel ServerReference=\"" + ToU16(bare) + u"\">" + drawing + u"</PlantModel>", E_INVALIDARG,
         u"The object with the id " + ToU16(bare) + u" is no diagram"},
        {u"<PlantModel ServerReference=\"" + ref + u"\"><PlantInformation Units=\"ft\"/>" + drawing + u"</PlantModel>",
         E_INVALIDARG, u"Units ft are not millimetres, inches or metres"},
        // No document: nothing is drawn and no event is sent, as ever.
        {u"<PlantModel ServerReference=\"0\">" + drawing + u"</PlantModel>", S_OK, u""},
        {u"<PlantModel>" + drawing + u"</PlantModel>", S_OK, u""},
        // A root of any name is read; in a namespace it is refused all the same.
        {u"<m:Model xmlns:m=\"urn:plant\" ServerReference=\"" + ref + u"\">" + drawing + u"</m:Model>", E_INVALIDARG,
         u"The root element m:Model of the plant-information document is in a namespace"},
    };
    // Taken once, after all set-up. Every case is compared with this same state, so a change made
    // by one would show in those after it too.
    const std::string before = Contents();
    for (const Case& c : cases) {
        lmhost::CallResult r = Import(c.text, u"alice");
        // Cut to 90 characters, enough to tell the cases apart without printing the whole drawing
        // or the 300 nested elements.
        std::string label(c.text.begin(), c.text.begin() + std::min<size_t>(c.text.size(), 90));
        EXPECT_EQ(r.hr, c.hr) << label;
        // A failure tells its reason in the description, a success in its first message, if it has
        // one.
        std::u16string told = SUCCEEDED(r.hr) ? (r.messages.empty() ? u"" : r.messages[0].text) : r.errorDescription;
        EXPECT_NE(told.find(c.told), std::u16string::npos) << label << " told: " << std::string(told.begin(), told.end());
        EXPECT_TRUE(r.events.empty()) << label;
        EXPECT_EQ(Contents(), before) << label;
    }
    // The counterpart of the cases above: the same client and drawing with a good document do
    // bring an event, so the empty event lists there mean something.
    lmhost::CallResult drawn = Import(ImportText(u"", drawing), u"alice");
    ASSERT_EQ(drawn.hr, S_OK);
    // The expected event is taken from the answer itself. What is checked is therefore the count
    // and the receiver, one event and alice alone, and not what the event says.
    EXPECT_EQ(drawn.events, (lmhost::EventTranscript{{u"alice", {drawn.events[u"alice"].at(0)}}})) << "the viewer hears of the import once";
}

} // namespace
