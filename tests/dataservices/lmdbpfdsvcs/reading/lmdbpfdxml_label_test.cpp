// The label element: the frame it shows, its case, its definition's data view and trigger, the
// issued copy of its definition, and its fields.

#include <string>
#include <vector>

#include "labels/datafields.h"
#include "reading/lmdbpfdxml_annotationfixture.h"
#include "rules/labelrulesfixture.h"
#include "win/winutf.h"

namespace {

class LabelXmlTest : public LabelRulesTest {
protected:
    /// Diagram `diagram` (current) and a symbol of a plant item carrying the label `label`.
    void SetUp() override
    {
        LabelRulesTest::SetUp();
        objectdb::Builder build = Build();
        diagram = build.Create(u"Diagram");
        item = build.Create(u"PlantItem");
        symbol = build.Create(u"ObjectSymbol");
        build.SetObject(symbol, u"Represents", item);
        label = build.CreateIn(symbol, u"LabelSymbols", u"LabelSymbol");
        main->m_pCurrentDiagram = Obj(diagram);
    }

    /// A definition of the label for the diagram, of the template (null: none), with Cases [3].
    objectdb::ObjectId AddDefinition(objectdb::ObjectId to, const OLECHAR* templ, LONG diagramId)
    {
        objectdb::ObjectId definition = Definition(templ, diagramId);
        Build().Set(definition, u"Cases", CComVariant(LONG(3)), 1);
        Build().Add(to, u"Labels", definition);
        return definition;
    }

    /// The Label element the writer (for a document of the status) fills, in compact form; the
    /// call runs inside the host and its result is kept in `result`.
    std::u16string LabelShape(LONG status = 1)
    {
        std::u16string shape;
        result = host->Run([&] {
            ComPtr<IXMLDOMDocument2> document;
            CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&document));
            ComPtr<IXMLDOMElement> element;
            document->createElement(CComBSTR(u"Label"), &element);
            LMDBPFDXML xml(main.Get(), status);
            HRESULT hr = xml.MakeLabelXML(Obj(label), document, element);
            shape = XmlShape(element.Get());
            if (FAILED(hr)) description = TakeThreadDescription();
            return hr;
        });
        return shape;
    }

    /// The issued schematic of the diagram, made on first use.
    objectdb::ObjectId IssuedSchematic()
    {
        if (!issued) {
            issued = Build().Create(u"Schematic");
            Build().SetObject(diagram, u"IssuedSchematic", issued);
        }
        return issued;
    }
    /// A copy of the label on the issued schematic.
    objectdb::ObjectId IssuedCopy()
    {
        objectdb::ObjectId copy = Build().CreateIn(IssuedSchematic(), u"DrawnElements", u"LabelSymbol");
        Build().Set(copy, u"PreviousId", CComVariant(static_cast<LONG>(label)));
        return copy;
    }

    std::u16string Id16(objectdb::ObjectId id) { return ToU16(id); }

    objectdb::ObjectId diagram = 0, item = 0, symbol = 0, label = 0, issued = 0;
    lmhost::CallResult result;
    std::u16string description;
};

TEST_F(LabelXmlTest, ALabelShowsTheFrameOfWhatItLabelsAndItsDefinitionsCase)
{
    objectdb::ObjectId definition = AddDefinition(label, nullptr, static_cast<LONG>(diagram));
    EXPECT_EQ(LabelShape(4), u"Label(Frame=" + Id16(item) + u" Case=3)");
    EXPECT_EQ(result.hr, S_OK);

    // The definition's data view now carries the status of the document written.
    ComPtr<IDispatch> named;
    ASSERT_EQ(Obj(definition)->GetNamedObject(CComBSTR(u"Dataview"), &named), S_OK);
    LONG status = 0;
    QueryTo<LMQDataview>(named.Get())->GetStatus(&status);
    EXPECT_EQ(status, 4);
}

TEST_F(LabelXmlTest, WritingALabelHandsItsDefinitionsTriggerToTheDrawingServices)
{
    objectdb::ObjectId definition = AddDefinition(label, nullptr, static_cast<LONG>(diagram));
    objectdb::TriggerRecord& before = host->Database().GetStore().Trigger(definition, u"Label");
    before.mode = 1;
    before.service = u"Labels";

    EXPECT_EQ(LabelShape(), u"Label(Frame=" + Id16(item) + u" Case=3)");
    EXPECT_EQ(result.hr, S_OK);
    const objectdb::ObjectRecord* record = host->Database().GetStore().Find(definition);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->triggers.count(u"Label"), 1u);
    EXPECT_EQ(record->triggers.at(u"Label").mode, 0);
    EXPECT_EQ(record->triggers.at(u"Label").service, u"DrawingServices");
}

TEST_F(LabelXmlTest, ALabelWithoutDefinitionForTheDocumentCarriesAtMostItsFrame)
{
    AddDefinition(label, nullptr, static_cast<LONG>(diagram) + 1000);
    EXPECT_EQ(LabelShape(), u"Label(Frame=" + Id16(item) + u")");
    EXPECT_EQ(result.hr, S_OK);

    // Labelling an annotation symbol shows no frame, even when the symbol represents something.
    objectdb::ObjectId annotation = Build().Create(u"Annotation");
    Build().SetObject(annotation, u"Represents", item);
    Build().SetObject(label, u"LabelledObject", annotation);
    EXPECT_EQ(LabelShape(), u"Label");
}

TEST_F(LabelXmlTest, ALabelUnderATemplateCarriesAFieldPerStoredTextAndAUnitsFieldPerUnit)
{
    // Nothing is bound on the definition: each field shows its stored value. The template's
    // second node only holds its place and adds nothing.
    objectdb::ObjectId definition = AddDefinition(label, u"Tag", static_cast<LONG>(diagram));
    for (LONG j = 1; j <= 3; ++j) Build().Set(definition, u"Fields", CComVariant(u"<Real Value=\"1\"/>"), j);
    Build().Set(definition, u"Units", CComVariant(u"m"), 1);
    std::u16string fields;
    for (const char16_t* id : {u"1", u"2", u"3"})
        fields += u"Field(DataType=Real Id=" + std::u16string(id) + u" ReadOnly=False Forced=False Options=False Value=1) ";
    EXPECT_EQ(LabelShape(), u"Label(Frame=" + Id16(item) + u" Case=3){" + fields +
                                u"UnitsField(Id=0 Value=m){Option{'m'} Option{'mm'} Option{'in'} Option{'cm'} "
                                u"Option{'km'} Option{'ft'}}}");
    EXPECT_EQ(result.hr, S_OK);
}

TEST_F(LabelXmlTest, ATemplateTheStoreLacksIsReportedAndTheLabelKeepsFrameAndCase)
{
    AddDefinition(label, u"NoSuchTemplate", static_cast<LONG>(diagram));
    EXPECT_EQ(LabelShape(), u"Label(Frame=" + Id16(item) + u" Case=3)");
    EXPECT_EQ(result.hr, S_OK);
    std::vector<std::u16string> reports = Texts(result, lmhost::HostMessage::Kind::Report);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(u"NoSuchTemplate"), std::u16string::npos);
}

TEST_F(LabelXmlTest, TheIssuedDefinitionIsThatOfTheLastIssuedCopyOfTheLabel)
{
    AddDefinition(label, nullptr, static_cast<LONG>(diagram));
    Build().CreateIn(IssuedSchematic(), u"DrawnElements", u"LabelSymbol"); // another label
    AddDefinition(IssuedCopy(), nullptr, static_cast<LONG>(diagram));
    objectdb::ObjectId later = AddDefinition(IssuedCopy(), nullptr, static_cast<LONG>(diagram));

    LONG found = -1;
    host->Run([&] {
        LMDBPFDXML xml(main.Get(), 1);
        ComPtr<LMObject> definition;
        HRESULT hr = xml.RetrieveIssuedLabelDefinition(Obj(label), definition);
        found = GetObjectId(definition);
        return hr;
    });
    EXPECT_EQ(found, static_cast<LONG>(later));
    EXPECT_EQ(LabelShape(), u"Label(Frame=" + Id16(item) + u" Case=3)");
}

TEST_F(LabelXmlTest, AnIssuedCopyWithoutDefinitionForTheDocumentFailsTheLabel)
{
    AddDefinition(label, nullptr, static_cast<LONG>(diagram));
    AddDefinition(IssuedCopy(), nullptr, static_cast<LONG>(diagram) + 1000);
    LabelShape();
    EXPECT_EQ(result.hr, E_FAIL);
    EXPECT_EQ(FirstDesc(description), u"A label definition could not be found for this label");
}

TEST_F(LabelXmlTest, TheFieldBuilderCarriesItsNamesInOrder)
{
    DataFields builder;
    EXPECT_EQ(builder.m_pService, nullptr);
    std::u16string names;
    for (int i = 0; i < static_cast<int>(DataFields::kNameCount); ++i)
        names += std::u16string(CComBSTR(builder.Name(static_cast<DataFields::DataFieldName>(i))).View()) + u" ";
    EXPECT_EQ(names, u"String Real Integer Date Boolean Id DataType Option True False ReadOnly Forced Options Locked "
                     u"Secure Hold HoldId HoldReason Derived Value Documentation ");
}

} // namespace
