// Sub-class elements by the item's class, symbol parameters, smart labels and the scale a
// transform takes.
#include <string>
#include <utility>
#include <vector>

#include "hostimpl/dispatchless.h"
#include "reading/lmdbpfdxml_annotationfixture.h"

namespace {

using objectdb::ObjectId;

// These tests cover the parts of an annotation that depend on what a symbol stands for: its
// sub-class element, its parameters and its transform. Items are built in the database, a single
// writer is run through Filled or Made, and the compact shape is compared. Writing a transform can
// also change the stored LocalScaleFactor, so several tests look at the database after the write,
// and running the same writer twice may give different text. One test swaps the DOM element for a
// fake that refuses an attribute, to see which error the writer answers.
class SymbolXmlTest : public AnnotationTest {
protected:
    std::u16string SubClass(ObjectId item)
    {
        return Filled([&](LMDBPFDXML& xml, IXMLDOMDocument2* document, IXMLDOMElement* e) {
            return xml.MakeSubClassXML(Obj(item), document, e);
        });
    }
    std::u16string Symbol(ObjectId item)
    {
        return Made([&](LMDBPFDXML& xml, IXMLDOMDocument2* document, IXMLDOMElement** e) {
            return xml.MakeSymbolXML(Obj(item), document, e);
        });
    }
    /// A symbol that represents an object of the class.
    ObjectId SymbolOf(const OLECHAR* cls, ObjectId& object)
    {
        // The represented object goes back through `object` so that a test can still give it
        // attributes after the link is made; the writer follows Represents when it runs, not when
        // the symbol is built.
        objectdb::Builder build = Build();
        object = build.Create(cls);
        ObjectId symbol = build.Create(u"ObjectSymbol");
        build.SetObject(symbol, u"Represents", object);
        return symbol;
    }
};

TEST_F(SymbolXmlTest, SubClassChildFollowsTheItemsClass)
{
    struct Row {
        const OLECHAR* cls;
        const OLECHAR* subClass;
    };
    // The ObjectSymbol here represents nothing, which is why its EquipmentAnnotation has no
    // attributes; symbols with an object behind them are tested below.
    const Row rows[] = {
        {u"Cloud", u"Probe{HoldCloud}"},
        {u"DrawingConnector", u"Probe{SheetConnector}"},
        {u"Annotation", u"Probe{Symbol}"},
        {u"ObjectSymbol", u"Probe{EquipmentAnnotation}"},
        {u"Point", u"Probe"}, // a class outside the table: SubClass stays empty
    };
    for (const Row& row : rows) {
        EXPECT_EQ(SubClass(Build().Create(row.cls)), row.subClass);
        EXPECT_EQ(hr, S_OK);
    }
    // Kept out of the table because an arrow's element also copies a value from the item, which
    // has to be set first.
    ObjectId arrow = Build().Create(u"Arrow");
    Build().SetText(arrow, u"Orientation", u"Up");
    EXPECT_EQ(SubClass(arrow), u"Probe{Arrow(Orientation=Up)}");
}

TEST_F(SymbolXmlTest, EquipmentOfBubblesAndSubflowsheets)
{
    objectdb::Builder build = Build();
    ObjectId bubble = 0;
    ObjectId bubbleSymbol = SymbolOf(u"Bubbles", bubble);
    // The object's Display text becomes SymbolReference unchanged; the doubled backslash is only
    // the C++ spelling of a single one.
    build.SetText(bubble, u"Display", u"Bubbles\\Cloud.sym");
    EXPECT_EQ(SubClass(bubbleSymbol), u"Probe{EquipmentAnnotation(Type=Bubbles SymbolReference=Bubbles\\Cloud.sym)}");

    ObjectId sheet = 0;
    ObjectId sheetSymbol = SymbolOf(u"Subflowsheet", sheet);
    // With no connector in the list the attribute is absent, not empty. Once one is added, the
    // same symbol written again carries the connector's object id.
    EXPECT_EQ(SubClass(sheetSymbol), u"Probe{EquipmentAnnotation(Type=Subflowsheet)}");
    ObjectId connector = build.Create(u"SheetConnector");
    build.Add(sheet, u"SheetConnectors", connector);
    EXPECT_EQ(SubClass(sheetSymbol),
              u"Probe{EquipmentAnnotation(Type=Subflowsheet SheetConnector=" + Id16(connector) + u")}");
}

/// An element that keeps the attributes set on it as "name=value" texts and refuses the one
/// named `refused`; the equipment writer uses nothing else of an element.
class RefusingElement : public ComObjectRoot<lmhost::DispatchLess<IXMLDOMElement>> {
public:
    HRESULT setAttribute(BSTR name, VARIANT value) override
    {
        const std::u16string text(name ? name : u"");
        // The refusal returns before anything is recorded, so `set` holds just the attributes that
        // were accepted, in the order the writer set them.
        if (text == refused) return E_ACCESSDENIED;
        CComVariant shown;
        // Converting to text lets an attribute be compared the same way whether the writer passes
        // a string or a number; a value that cannot be converted is recorded as empty.
        VariantChangeType(&shown, &value, 0, VT_BSTR);
        set.push_back(text + u"=" + (shown.vt == VT_BSTR && shown.bstrVal ? shown.bstrVal : u""));
        return S_OK;
    }
    // The remaining members exist to make the class concrete. They answer E_NOTIMPL so that a
    // writer relying on one of them gets a failure instead of a made-up result.
    HRESULT get_tagName(BSTR*) override { return E_NOTIMPL; }
    HRESULT getAttribute(BSTR, VARIANT*) override { return E_NOTIMPL; }
    HRESULT removeAttribute(BSTR) override { return E_NOTIMPL; }
    HRESULT getAttributeNode(BSTR, IXMLDOMAttribute**) override { return E_NOTIMPL; }
    HRESULT getElementsByTagName(BSTR, IXMLDOMNodeList**) override { return E_NOTIMPL; }
    HRESULT get_nodeName(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_nodeValue(VARIANT*) override { return E_NOTIMPL; }
    HRESULT get_nodeType(DOMNodeType*) override { return E_NOTIMPL; }
    HRESULT get_parentNode(IXMLDOMNode**) override { return E_NOTIMPL; }
    HRESULT get_childNodes(IXMLDOMNodeList**) override { return E_NOTIMPL; }
    HRESULT get_firstChild(IXMLDOMNode**) override { return E_NOTIMPL; }
    HRESULT get_lastChild(IXMLDOMNode**) override { return E_NOTIMPL; }
    HRESULT get_previousSibling(IXMLDOMNode**) override { return E_NOTIMPL; }
    HRESULT get_nextSibling(IXMLDOMNode**) override { return E_NOTIMPL; }
    HRESULT get_attributes(IXMLDOMNamedNodeMap**) override { return E_NOTIMPL; }
    HRESULT insertBefore(IXMLDOMNode*, VARIANT, IXMLDOMNode**) override { return E_NOTIMPL; }
    HRESULT replaceChild(IXMLDOMNode*, IXMLDOMNode*, IXMLDOMNode**) override { return E_NOTIMPL; }
    HRESULT removeChild(IXMLDOMNode*, IXMLDOMNode**) override { return E_NOTIMPL; }
    HRESULT appendChild(IXMLDOMNode*, IXMLDOMNode**) override { return E_NOTIMPL; }
    HRESULT hasChildNodes(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT get_ownerDocument(IXMLDOMDocument**) override { return E_NOTIMPL; }
    HRESULT cloneNode(VARIANT_BOOL, IXMLDOMNode**) override { return E_NOTIMPL; }
    HRESULT get_text(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_text(BSTR) override { return E_NOTIMPL; }
    HRESULT get_xml(BSTR*) override { return E_NOTIMPL; }
    HRESULT selectNodes(BSTR, IXMLDOMNodeList**) override { return E_NOTIMPL; }
    HRESULT selectSingleNode(BSTR, IXMLDOMNode**) override { return E_NOTIMPL; }

    // Has to be set before the element is given to a writer; the match is exact, including case.
    std::u16string refused;
    std::vector<std::u16string> set;
};

// A refused attribute does not stop the equipment writer: the others are still set, and the
// writer answers the result of the last one it set.
TEST_F(SymbolXmlTest, EquipmentGoesOnPastARefusedAttributeAndAnswersTheLastOne)
{
    objectdb::Builder build = Build();
    ObjectId bubble = 0, sheet = 0;
    ObjectId bubbleSymbol = SymbolOf(u"Bubbles", bubble);
    build.SetText(bubble, u"Display", u"B.sym");
    ObjectId sheetSymbol = SymbolOf(u"Subflowsheet", sheet);
    ObjectId connector = build.Create(u"SheetConnector");
    build.Add(sheet, u"SheetConnectors", connector);
    // The expected results follow from Type being set first. When Type is refused, the later
    // attribute succeeds and its S_OK replaces the error; when the second one is refused, nothing
    // comes after it and E_ACCESSDENIED is what the caller sees.
    struct Case {
        ObjectId symbol;
        std::u16string refused;
        HRESULT hr;
        std::vector<std::u16string> set;
    } cases[] = {
        {bubbleSymbol, u"Type", S_OK, {u"SymbolReference=B.sym"}},
        {bubbleSymbol, u"SymbolReference", E_ACCESSDENIED, {u"Type=Bubbles"}},
        {sheetSymbol, u"Type", S_OK, {u"SheetConnector=" + Id16(connector)}},
        {sheetSymbol, u"SheetConnector", E_ACCESSDENIED, {u"Type=Subflowsheet"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.refused.begin(), c.refused.end()));
        // A new element for each case, so `set` starts out empty and holds nothing from the case
        // before.
        ComPtr<CComObject<RefusingElement>> element = MakeComObject<RefusingElement>();
        element->refused = c.refused;
        LMDBPFDXML xml(main.Get(), 1);
        // No document is passed: setting attributes needs only the element.
        EXPECT_EQ(xml.MakeEquipmentXML(Obj(c.symbol), nullptr, element.Get()), c.hr);
        EXPECT_EQ(element->set, c.set);
    }
}

TEST_F(SymbolXmlTest, ParametersPairByIndexAndNeedANameAndAValueOtherThanZero)
{
    ObjectId symbol = Build().Create(u"ObjectSymbol");
    // The last argument of Set is the position in the list, counted from 1. Leaving out position 2
    // makes a gap there and does not move C up, which is what lets names and values be paired by
    // position.
    objectdb::Builder build = Build();
    // Names: A, (none), C, D, E; values: 1.5, 2, 0, (none), 3, 9. Only A and E are written;
    // the sixth value has no name, since the names decide how many pairs there are.
    build.Set(symbol, u"ParameterName", CComVariant(u"A"), 1)
        .Set(symbol, u"ParameterName", CComVariant(u"C"), 3)
        .Set(symbol, u"ParameterName", CComVariant(u"D"), 4)
        .Set(symbol, u"ParameterName", CComVariant(u"E"), 5);
    // Position 4 is left out, so D has a name without a value, while C at position 3 has a value
    // of 0; both pairs are dropped, for different reasons.
    build.Set(symbol, u"ParameterValue", CComVariant(1.5), 1)
        .Set(symbol, u"ParameterValue", CComVariant(2.0), 2)
        .Set(symbol, u"ParameterValue", CComVariant(0.0), 3)
        .Set(symbol, u"ParameterValue", CComVariant(3.0), 5)
        .Set(symbol, u"ParameterValue", CComVariant(9.0), 6);
    std::u16string shape = Symbol(symbol);
    EXPECT_EQ(hr, S_OK);
    // The opening brace and the "Transform(" at the end are part of the search text: they show
    // that the two parameters are the first children and that nothing stands between them and the
    // transform.
    EXPECT_NE(shape.find(u"{SymbolParameter(Name=A Value=1.5) SymbolParameter(Name=E Value=3) Transform("),
              std::u16string::npos)
        << std::string(shape.begin(), shape.end());
}

TEST_F(SymbolXmlTest, ParameterValueThatIsNotANumberFailsTheSymbol)
{
    ObjectId symbol = Build().Create(u"ObjectSymbol");
    // The value needs a name at the same position, since a pair without a name is skipped and
    // would not show the failure.
    Build().Set(symbol, u"ParameterName", CComVariant(u"A"), 1).Set(symbol, u"ParameterValue", CComVariant(u"x"), 1);
    // One bad parameter fails the whole symbol: no element is handed out, not even one without the
    // parameter.
    EXPECT_EQ(Symbol(symbol), u"<none>");
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(FirstDesc(TakeThreadDescription()), u"Cannot coerce attribute to a Real");
}

TEST_F(SymbolXmlTest, SmartLabelHasNoParameters)
{
    ObjectId label = Build().Create(u"LabelSymbol");
    Build().SetText(label, u"Display", u"Labels\\Tag.sym");
    SetReal(label, u"Scale", 1.0);
    std::u16string shape = Made([&](LMDBPFDXML& xml, IXMLDOMDocument2* document, IXMLDOMElement** e) {
        return xml.MakeSmartLabelXML(Obj(label), document, e);
    });
    // The full text is compared, so a SymbolParameter child would show. Unset numbers are written
    // as 0, while the unset IsReflected is written empty.
    EXPECT_EQ(shape, u"SmartLabel(SymbolReference=Labels\\Tag.sym){Transform(ShiftX=0 ShiftY=0 ScaleFactor=1 "
                     u"RotationAngle=0 IsReflected=)}");
}

TEST_F(SymbolXmlTest, LabelScaleFactorComesFromItsOwnFactorOnlyWhenPositiveAndDifferent)
{
    struct Row {
        double scale;
        double local;
        const OLECHAR* scaleFactor;
        double storedAfter; ///< LocalScaleFactor after the write
    };
    // Row one: 2 is positive and differs from 1.5, so it is written and kept. Row two: both are
    // equal, so there is nothing to choose or store. Row three: -2 is not positive, so Scale 1.5
    // is written, and 2 x 1.5 = 3 is stored as the label's new factor.
    const Row rows[] = {
        {1.5, 2.0, u"2", 2.0},
        {1.5, 1.5, u"1.5", 1.5},
        {1.5, -2.0, u"1.5", 3.0},
    };
    for (const Row& row : rows) {
        ObjectId label = Build().Create(u"LabelSymbol");
        SetReal(label, u"Scale", row.scale);
        SetReal(label, u"LocalScaleFactor", row.local);
        // A lambda because the third row runs it twice: the first run changes the stored factor
        // and the second has to pick that up.
        auto transform = [&] {
            return Filled([&](LMDBPFDXML& xml, IXMLDOMDocument2*, IXMLDOMElement* e) {
                return xml.MakeTransformXML(Obj(label), e);
            });
        };
        std::u16string shape = transform();
        // The space after the number ends the match, so an expected "2" does not accept "2.5".
        EXPECT_NE(shape.find(u"ScaleFactor=" + std::u16string(row.scaleFactor) + u" "), std::u16string::npos)
            << std::string(shape.begin(), shape.end());
        // Writing Scale stores |factor| x Scale when they differ, and the next write uses it.
        EXPECT_EQ(GetRealAttribute(Obj(label), u"LocalScaleFactor", LM_CASE_BASE), row.storedAfter);
        // Only a negative factor is replaced by the first write; it is now 3, positive and
        // different from 1.5, so this time it wins over Scale.
        if (row.local < 0) {
            EXPECT_NE(transform().find(u"ScaleFactor=3 "), std::u16string::npos);
        }
    }
}

/// Counts the database's writes of one attribute.
class WriteCounter : public objectdb::ChangeListener {
public:
    explicit WriteCounter(std::u16string name) : name_(std::move(name)) {}
    void ObjectCreated(LMObject*) override {}
    void AttributeModified(LMObject*, LMAttribute* attribute) override
    {
        CComBSTR name;
        // Counts a write of the named attribute on whichever object it happens, whether or not the
        // value changed.
        if (SUCCEEDED(attribute->GetName(&name)) && name.View() == name_) ++writes;
    }
    void AboutToDelete(LMObject*) override {}
    void ClaimStatusChanged(LMObject*) override {}
    void TriggerFired(LMQTrigger*) override {}

    int writes = 0;

private:
    std::u16string name_;
};

TEST_F(SymbolXmlTest, ALabelFactorThatScalingLeavesAsItIsIsNotWrittenAgain)
{
    // A factor of 0 stays 0 when scaled: writing it anyway would be told to every viewer, and
    // the telling writes the label again, without end.
    for (double local : {0.0, -0.0}) {
        // Drawn on a frame: the database tells of writes to an object only once it is owned.
        ObjectId frame = Build().Create(u"Schematic");
        ObjectId label = Build().CreateIn(frame, u"DrawnElements", u"LabelSymbol");
        SetReal(label, u"Scale", 3.0);
        // 0.0 and -0.0 compare equal but differ in their bits. |-0.0| x 3 is +0.0, so a check on
        // bits instead of values would see a change and write.
        SetReal(label, u"LocalScaleFactor", local);
        WriteCounter counter(u"LocalScaleFactor");
        objectdb::Store& store = host->Database().GetStore();
        // Installed after the label has been set up, so that the test's own writes of the factor
        // are not counted.
        store.SetListener(&counter);
        std::u16string shape = Filled([&](LMDBPFDXML& xml, IXMLDOMDocument2*, IXMLDOMElement* e) {
            return xml.MakeTransformXML(Obj(label), e);
        });
        // The counter lives on the stack and ends with this pass of the loop, so the store must be
        // pointed back at the host before then. It is done ahead of the checks below.
        store.SetListener(host.get());
        // A factor of 0 is not positive, so Scale decides.
        EXPECT_NE(shape.find(u"ScaleFactor=3 "), std::u16string::npos) << std::string(shape.begin(), shape.end());
        EXPECT_EQ(counter.writes, 0);
    }
}

TEST_F(SymbolXmlTest, ReadingALabelWithoutItsOwnFactorStoresNothing)
{
    ObjectId label = Build().Create(u"LabelSymbol");
    SetReal(label, u"Scale", 1.5);
    std::u16string shape = Filled([&](LMDBPFDXML& xml, IXMLDOMDocument2*, IXMLDOMElement* e) {
        return xml.MakeTransformXML(Obj(label), e);
    });
    EXPECT_NE(shape.find(u"ScaleFactor=1.5 "), std::u16string::npos) << std::string(shape.begin(), shape.end());
    // Starts as true so that the check below passes only if the call really reported the attribute
    // as absent.
    bool present = true;
    GetRealAttribute(Obj(label), u"LocalScaleFactor", LM_CASE_BASE, &present);
    EXPECT_FALSE(present);
}

} // namespace
