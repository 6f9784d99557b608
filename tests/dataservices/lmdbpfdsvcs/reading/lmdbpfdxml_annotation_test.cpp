// The annotation element of a drawn item: its children in order, its attributes, the presented
// object, a drawing connector written whole with its parts, and what a failing picture does to a
// label or an arrow.
#include <string>

#include "reading/lmdbpfdxml_annotationfixture.h"
#include "win/winutf.h"

namespace {

using objectdb::ObjectId;

// Gives each test here one drawn symbol and the pump it presents, so a test only builds what it
// adds or changes. Tests written against AnnotationTest or SparseAnnotationTest directly start
// without these two items.
class AnnotationElementTest : public AnnotationTest {
protected:
    /// A pump "P-1" drawn by an object symbol with every attribute the element and its symbol
    /// instance carry.
    void SetUp() override
    {
        // Build() and the setters used below are inherited, so the base set-up runs before
        // anything is created through them.
        AnnotationTest::SetUp();
        objectdb::Builder build = Build();
        pump = build.Create(u"Pump");
        // The pump's own DefaultSymbol text differs on purpose from the symbol's Display. The
        // expected reference carries Equip\Pump.sym, so a writer that copied this text instead
        // would be caught.
        build.Name(pump, u"P-1").SetText(pump, u"ClientId", u"C-7").SetText(pump, u"DefaultSymbol", u"Equip\\Default.sym");
        symbol = build.Create(u"ObjectSymbol");
        build.SetObject(symbol, u"Represents", pump)
            .SetText(symbol, u"Display", u"Equip\\Pump.sym")
            .SetText(symbol, u"Category", u"Equipment")
            .SetText(symbol, u"ClientId", u"S-1")
            .SetText(symbol, u"BaseStyle", u"Thick")
            .SetText(symbol, u"Reflection", u"No");
        SetReal(symbol, u"X", 1.0);
        SetReal(symbol, u"Y", 2.5);
        SetReal(symbol, u"Scale", 1.0);
        SetReal(symbol, u"Rotation", 0.1);
        // Names and values are parallel lists joined by index, starting at 1: A goes with 0.25 and
        // B with 0.0. Only A is expected as a SymbolParameter, so B with its zero value must leave
        // no element.
        build.Set(symbol, u"ParameterName", CComVariant(u"A"), 1).Set(symbol, u"ParameterName", CComVariant(u"B"), 2);
        build.Set(symbol, u"ParameterValue", CComVariant(0.25), 1).Set(symbol, u"ParameterValue", CComVariant(0.0), 2);
    }
    // GoogleTest makes a new fixture object for each test, so both ids are set again by SetUp
    // before a test body reads them.
    ObjectId pump = 0, symbol = 0;
};

TEST_F(AnnotationElementTest, ObjectSymbolCarriesItsObjectPictureKindAndFlagsInOrder)
{
    // The whole element is compared as one string, so a change in the order of attributes or
    // children fails here as much as a wrong value. The pump's class appears twice, as the
    // reference's Type and as the Type of EquipmentAnnotation.
    EXPECT_EQ(AnnotationShape(symbol),
              u"AnnotationElement(Category=Equipment ClientId=S-1 ServerReference=" + Id16(symbol) +
                  u" IsRepresentedObjEditable=True IsRepresentedObjConnectable=False)"
                  u"{PresentedObjectReference(Name=P-1 Type=Pump DisplayName=Pump ServerReference=" + Id16(pump) +
                  u" ClientId=C-7 DefaultSymbol=Equip\\Pump.sym)"
                  u" Primitive{Style(BaseStyle=Thick)"
                  u" SymbolInstance(SymbolReference=Equip\\Pump.sym){SymbolParameter(Name=A Value=0.25)"
                  u" Transform(ShiftX=1 ShiftY=2.5 ScaleFactor=1 RotationAngle=0.1 IsReflected=No)}}"
                  u" SubClass{EquipmentAnnotation(Type=Pump)}}");
}

TEST_F(AnnotationElementTest, SymbolThatPresentsNothingHasAnEmptyReferenceAndDefaultsOnly)
{
    // With nothing set, the texts Category, ClientId, SymbolReference and IsReflected are written
    // empty, while BaseStyle becomes Normal, ScaleFactor 1, and the shifts and rotation 0. The
    // reference element stays, without attributes, and EquipmentAnnotation has no Type.
    ObjectId bare = Build().Create(u"ObjectSymbol");
    EXPECT_EQ(AnnotationShape(bare),
              u"AnnotationElement(Category= ClientId= ServerReference=" + Id16(bare) +
                  u" IsRepresentedObjEditable=True IsRepresentedObjConnectable=False)"
                  u"{PresentedObjectReference Primitive{Style(BaseStyle=Normal)"
                  u" SymbolInstance(SymbolReference=){Transform(ShiftX=0 ShiftY=0 ScaleFactor=1 RotationAngle=0"
                  u" IsReflected=)}} SubClass{EquipmentAnnotation}}");
}

TEST_F(AnnotationElementTest, PrecedenceIsWrittenAsPrecededFromEitherAttribute)
{
    objectdb::Builder build = Build();
    ObjectId before = build.Create(u"Pump");
    // The pump holds its link under Precede, whereas the connection below holds it under Preceded.
    // Both must come out as the one XML attribute Preceded, with the linked object's id.
    build.SetObject(pump, u"Precede", before);
    // Annotate leaves its XML in the inherited text, which the next query parses, so each result
    // has to be checked before the following Annotate call.
    Annotate(symbol);
    EXPECT_EQ(ParsedText(text).Text(u"/AnnotationElement/PresentedObjectReference/@Preceded"), Id16(before));

    ObjectId connection = build.Create(u"Connection");
    ObjectId earlier = build.Create(u"Connection");
    build.SetObject(connection, u"Preceded", earlier);
    // A cloud is used here because a connection is not drawn by an object symbol in these tests;
    // its reference must follow the same rule.
    ObjectId cloud = build.Create(u"Cloud");
    build.SetObject(cloud, u"Represents", connection);
    Annotate(cloud);
    EXPECT_EQ(ParsedText(text).Text(u"/AnnotationElement/PresentedObjectReference/@Preceded"), Id16(earlier));
}

TEST_F(AnnotationElementTest, SheetConnectorIsRefreshedWhenItsRuleSaysSoAndPresentedEvenWithoutTheRule)
{
    objectdb::Builder build = Build();
    ObjectId sheetConnector = build.Create(u"SheetConnector");
    ObjectId drawing = build.Create(u"DrawingConnector");
    build.SetObject(drawing, u"Represents", sheetConnector);
    // Writes the connector again on each call and returns the presented type, so the same check
    // can run under three rule states. It uses EXPECT because a GoogleTest ASSERT returns without
    // a value, which a lambda returning a string cannot do.
    auto presentedType = [&] {
        EXPECT_EQ(Annotate(drawing).hr, S_OK);
        return ParsedText(text).Text(u"/AnnotationElement/PresentedObjectReference/@Type");
    };
    // No rule to ask: the name cannot be refreshed, but the reference is still written.
    EXPECT_EQ(presentedType(), u"SheetConnector");

    // Both locals are captured by reference in the methods registered below, so changing upToDate
    // alters the rule's answer without registering it again. They must stay in scope for as long
    // as those methods can be called.
    bool upToDate = true;
    int applied = 0;
    // Stands in for the rule that says whether the name is current. Detach moves the boolean into
    // the caller's VARIANT and returns the HRESULT that the method hands back.
    host->Library().RegisterMethod(u"SheetConnector", u"Demon::PPID::OtherDiagramName::1",
                                   [&](LMObject*, SAFEARRAY*, VARIANT* result) {
                                       return CComVariant(upToDate).Detach(result);
                                   });
    // Only counts its calls and leaves upToDate alone, so the rule goes on answering false after a
    // refresh.
    host->Library().RegisterMethod(u"SheetConnector", u"ApplyRules", [&](LMObject*, SAFEARRAY*, VARIANT*) {
        ++applied;
        return S_OK;
    });
    EXPECT_EQ(presentedType(), u"SheetConnector");
    // A rule that answers true must not trigger a refresh, even though ApplyRules is now
    // available.
    EXPECT_EQ(applied, 0);
    upToDate = false;
    EXPECT_EQ(presentedType(), u"SheetConnector");
    // The rule still says false after the refresh, so a count of exactly 1 also shows that one
    // write applies the rules once and does not repeat until the answer changes.
    EXPECT_EQ(applied, 1);
}

TEST_F(AnnotationElementTest, ItemsOfOtherClassesPresentNothing)
{
    // For these classes the reference element is missing altogether, unlike an object symbol that
    // presents nothing, which still gets an empty one.
    for (const OLECHAR* cls : {u"LabelSymbol", u"Arrow", u"ConnectorFeature", u"Annotation"}) {
        Annotate(Build().Create(cls));
        EXPECT_EQ(ParsedText(text).Shape(u"/AnnotationElement/PresentedObjectReference"), u"<none>");
    }
}

TEST_F(AnnotationElementTest, MarkupItemSaysSoAndOthersDoNotSayFalse)
{
    objectdb::Builder build = Build();
    ObjectId markup = build.Create(u"Line");
    build.Set(markup, u"MarkUp", CComVariant(true));
    ObjectId plain = build.Create(u"Line");
    Annotate(markup);
    EXPECT_EQ(ParsedText(text).Text(u"/AnnotationElement/@MarkUp"), u"True");
    Annotate(plain);
    // The attribute must be absent, not False, when the item carries no MarkUp value.
    EXPECT_EQ(ParsedText(text).Text(u"/AnnotationElement/@MarkUp"), u"<none>");
}

TEST_F(AnnotationElementTest, HiddenLabelGivesNoTextOnItsDocumentOnly)
{
    objectdb::Builder build = Build();
    ObjectId shown = build.Create(u"Diagram");
    ObjectId hidden = build.Create(u"Diagram");
    ObjectId label = build.Create(u"LabelSymbol");
    // HiddenOn is an indexed list of diagram ids. The LONG cast selects the VT_I4 constructor of
    // CComVariant, so the id is stored as an integer variant.
    build.Set(label, u"HiddenOn", CComVariant(LONG(hidden)), 1);

    // The current diagram decides whether the label is hidden. A hidden label counts as success
    // with empty output, so callers cannot treat empty text as a failure.
    main->m_pCurrentDiagram = Obj(hidden);
    EXPECT_EQ(Annotate(label).hr, S_OK);
    EXPECT_TRUE(text.empty());

    // The same label, unchanged, is written in full once a diagram outside its HiddenOn list is
    // current.
    main->m_pCurrentDiagram = Obj(shown);
    EXPECT_EQ(Annotate(label).hr, S_OK);
    EXPECT_EQ(ParsedText(text).Text(u"/AnnotationElement/@ServerReference"), Id16(label));
}

TEST_F(AnnotationElementTest, LabelOrArrowWhosePictureFailsIsWrittenWithoutItAndReportedNotDeleted)
{
    // A label or an arrow whose picture cannot be written: written without it, reported once,
    // kept in the store.
    struct Case {
        const OLECHAR* frameClass;
        const OLECHAR* subClass;
    };
    for (const Case& c : {Case{u"Arrow", u"SubClass{Arrow(Orientation=)}"}, Case{u"LabelSymbol", u"SubClass{Label}"}}) {
        // Adds the class name to any failure message, since both cases run through the same
        // assertions.
        SCOPED_TRACE(ToUtf8(c.frameClass));
        ObjectId item = Build().Create(c.frameClass);
        Build().Set(item, u"X", CComVariant(u"not a number")); // its Transform cannot be written
        lmhost::CallResult result = Annotate(item);

        EXPECT_EQ(result.hr, S_OK);
        // The item must survive in the store: a picture that fails is no reason to delete the
        // label or arrow.
        EXPECT_TRUE(Exists(item));
        ParsedText parsed(text);
        EXPECT_EQ(parsed.Text(u"/AnnotationElement/@ServerReference"), Id16(item));
        EXPECT_EQ(parsed.Shape(u"/AnnotationElement/Primitive"), u"<none>");
        EXPECT_EQ(parsed.Shape(u"/AnnotationElement/SubClass"), c.subClass);
        // An ASSERT, because the lines after it index the first message; if it fails, the whole
        // test ends, not just this case.
        ASSERT_EQ(result.messages.size(), 1u);
        EXPECT_EQ(result.messages[0].kind, lmhost::HostMessage::Kind::Error);
        EXPECT_NE(result.messages[0].text.find(u"Cannot coerce attribute to a real"), std::u16string::npos);
    }
}

TEST_F(AnnotationElementTest, OtherItemWhosePictureFailsFailsWhole)
{
    // Replaces the 2.5 from SetUp with text that cannot become a real, the same kind of fault as
    // in the label and arrow test. For an object symbol it fails the call, leaves no XML, and the
    // reason arrives in errorDescription instead of a host message.
    Build().Set(symbol, u"Y", CComVariant(u"not a number"));
    lmhost::CallResult result = Annotate(symbol);
    EXPECT_TRUE(FAILED(result.hr));
    EXPECT_TRUE(text.empty());
    EXPECT_NE(result.errorDescription.find(u"Cannot coerce attribute to a real"), std::u16string::npos);
}

TEST_F(AnnotationTest, DrawingConnectorIsWrittenWholeWithItsSheetConnectorPictureAndParts)
{
    // A drawing connector "SC-1" on the end of a connector, carrying a label.
    objectdb::Builder build = Build();
    ObjectId sheetConnector = build.Create(u"SheetConnector");
    build.Name(sheetConnector, u"SC-1").SetText(sheetConnector, u"ClientId", u"K-3");
    build.SetObject(sheetConnector, u"Connection", build.Create(u"Connection"));
    ObjectId drawing = build.Create(u"DrawingConnector");
    build.SetObject(drawing, u"Represents", sheetConnector)
        .SetText(drawing, u"Display", u"Connect\\Sheet.sym")
        .SetText(drawing, u"Category", u"Connectors")
        .SetText(drawing, u"ClientId", u"D-1")
        .SetText(drawing, u"BaseStyle", u"Dashed")
        .SetText(drawing, u"LineStyle", u"Solid")
        .SetText(drawing, u"Reflection", u"No");
    // Colour, LineStyle and LineWidth become the children of Style. The fixture's symbol sets none
    // of them, and its Style has no children.
    SetLong(drawing, u"Colour", 255);
    SetReal(drawing, u"LineWidth", 0.5);
    SetReal(drawing, u"X", 4);
    SetReal(drawing, u"Y", 5.5);
    SetReal(drawing, u"Scale", 1);
    SetReal(drawing, u"Rotation", 0.5);
    // Created inside the drawing's LabelSymbols, which is what makes the label one of its Parts.
    // It gets no Rotation or Reflection, so its Transform shows RotationAngle=0 and an empty
    // IsReflected.
    ObjectId label = build.CreateIn(drawing, u"LabelSymbols", u"LabelSymbol");
    build.SetText(label, u"Display", u"Labels\\Sheet.sym");
    SetReal(label, u"X", 4);
    SetReal(label, u"Y", 6);
    SetReal(label, u"Scale", 1);
    ObjectId connector = build.Create(u"Connector");
    ObjectId feature = build.CreateIn(connector, u"End", u"ConnectorFeature");
    // The link is set from both sides: the drawing lists the feature among its Parts, and the
    // feature names the drawing in its AssemblyReference.
    build.SetObject(feature, u"DrawingConnector", drawing).SetObject(drawing, u"ConnectorFeature", feature);
    // The position is expected twice, as the feature's Point2d and again as x and y on its Attach.
    SetReal(feature, u"X", 4);
    SetReal(feature, u"Y", 5.5);
    // Comes out as PrimitiveIndex=1 on the feature's Attach; the label, which has no such value,
    // gets 0.
    SetReal(feature, u"AttachIndex", 1);

    // No assembly reference of its own; its label, then its connector feature, are its parts.
    EXPECT_EQ(AnnotationShape(drawing),
              u"AnnotationElement(Category=Connectors ClientId=D-1 ServerReference=" + Id16(drawing) +
                  u" IsRepresentedObjEditable=True IsRepresentedObjConnectable=True)"
                  u"{PresentedObjectReference(Name=SC-1 Type=SheetConnector DisplayName=SheetConnector"
                  u" ServerReference=" + Id16(sheetConnector) + u" ClientId=K-3 DefaultSymbol=Connect\\Sheet.sym)"
                  u" Primitive{Style(BaseStyle=Dashed){Colour(Value=255) LineStyle(Name=Solid) Width(Value=0.5)}"
                  u" SymbolInstance(SymbolReference=Connect\\Sheet.sym)"
                  u"{Transform(ShiftX=4 ShiftY=5.5 ScaleFactor=1 RotationAngle=0.5 IsReflected=No)}}"
                  u" SubClass{SheetConnector}"
                  u" Parts{AnnotationElement(Category= ClientId= ServerReference=" + Id16(label) +
                  u" IsRepresentedObjEditable=True IsRepresentedObjConnectable=True)"
                  u"{Primitive{SmartLabel(SymbolReference=Labels\\Sheet.sym)"
                  u"{Transform(ShiftX=4 ShiftY=6 ScaleFactor=1 RotationAngle=0 IsReflected=)}}"
                  u" SubClass{Label(Frame=" + Id16(sheetConnector) + u")}"
                  u" AssemblyReference(ServerReference=" + Id16(drawing) + u"){Attach(PrimitiveIndex=0 Parameter=0)}}"
                  u" AnnotationElement(Category= ClientId= ServerReference=" + Id16(feature) +
                  u" IsRepresentedObjEditable=True IsRepresentedObjConnectable=False)"
                  u"{Primitive{Style(BaseStyle=Normal) Point2d(x=4 y=5.5)}"
                  u" SubClass{ConnectorFeature(Definition= ConnectorReference=" + Id16(connector) + u" Side=)}"
                  u" AssemblyReference(ServerReference=" + Id16(drawing) + u")"
                  u"{Attach(x=4 y=5.5 PrimitiveIndex=1 PartName= ConnectAngle=0 Parameter=0)}}}}");
}

TEST_F(SparseAnnotationTest, AttributesTheClassLacksAreAbsentAndNotReported)
{
    // Nothing here is a failure: with the report flag set or not, no error object is left.
    objectdb::Builder build = Build();
    ObjectId symbol = build.Create(u"ObjectSymbol");
    // A parameter name without a matching value: no SymbolParameter is expected, and the lookup
    // must not leave an error behind.
    build.Set(symbol, u"ParameterName", CComVariant(u"A"), 1);
    ObjectId arrow = build.Create(u"Arrow");
    ObjectId widget = build.Create(u"Widget");

    // Clears the thread's error object first, so that one left by earlier calls cannot be mistaken
    // for an error raised by the writes below.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(AnnotationShape(symbol),
              u"AnnotationElement(ServerReference=" + Id16(symbol) +
                  u" IsRepresentedObjEditable=True IsRepresentedObjConnectable=False)"
                  u"{PresentedObjectReference Primitive{Style SymbolInstance{Transform}} SubClass{EquipmentAnnotation}}");
    EXPECT_EQ(AnnotationShape(arrow),
              u"AnnotationElement(ServerReference=" + Id16(arrow) +
                  u" IsRepresentedObjEditable=True IsRepresentedObjConnectable=False)"
                  u"{Primitive{Style SymbolInstance{Transform}} SubClass{Arrow}}");
    ComPtr<IErrorInfo> left;
    // GetErrorInfo returns S_OK only when an error object is waiting on this thread, so any other
    // result means both writes left none.
    EXPECT_NE(GetErrorInfo(0, &left), S_OK);

    // A class that draws no shape fails its item; the host is not told here, the page is.
    lmhost::CallResult result = Annotate(widget);
    EXPECT_EQ(result.hr, E_FAIL);
    EXPECT_NE(result.errorDescription.find(u"Unrecognised Annotation class"), std::u16string::npos);
    EXPECT_TRUE(result.messages.empty());
}

// The presented object of a class without Representations has no default symbol to ask for:
// its reference cannot be written, which leaves only the reference out of the item.
TEST_F(SparseAnnotationTest, AReferenceThatCannotBeWrittenIsLeftOutOfAWholeItem)
{
    objectdb::Builder build = Build();
    ObjectId widget = build.Create(u"Widget");
    ObjectId symbol = build.Create(u"ObjectSymbol");
    // The symbol itself is ordinary; only the object it presents is of a class that cannot supply
    // a reference.
    build.SetObject(symbol, u"Represents", widget);
    lmhost::CallResult result = Annotate(symbol);
    ASSERT_EQ(result.hr, S_OK) << std::string(result.errorDescription.begin(), result.errorDescription.end());
    EXPECT_TRUE(result.messages.empty());
    // Only PresentedObjectReference drops out. EquipmentAnnotation still names the type Widget, so
    // the link to the presented object was followed.
    EXPECT_EQ(ParsedText(text).Shape(u"/AnnotationElement"),
              u"AnnotationElement(ServerReference=" + Id16(symbol) +
                  u" IsRepresentedObjEditable=True IsRepresentedObjConnectable=False)"
                  u"{Primitive{Style SymbolInstance{Transform}} SubClass{EquipmentAnnotation(Type=Widget)}}");
}

} // namespace
