// The diagram XML writer's records, modify-document XML, highlight groups and default symbols,
// written into a response writer of their own and read back as XML.
#include <string>
#include <vector>

#include "hostimpl/response.h"
#include "reading/lmdbpfdxml.h"
#include "reading/readingfixture.h"
#include "win/winutf.h"

namespace {

// Checks the records and text the diagram XML writer produces for documents, document sets,
// highlights and default symbols. Each test gets a response writer of its own, calls the XML
// methods on it and parses the whole response back to look at elements and attributes. Output
// accumulates in that writer, so a test that wants to look at one record alone must reset it
// first. The diagram, its frame and its document set come from the base fixture, and the tests add
// only what they vary.
class DocumentXmlTest : public ReadingTest {
protected:
    void SetUp() override
    {
        ReadingTest::SetUp();
        writer = MakeComObject<lmhost::ResponseWriterImpl>();
        main->m_pWriter = writer.Get();
    }
    void TearDown() override
    {
        // Takes the writer out of the shared main object before the base fixture is torn down, the
        // reverse of the order in SetUp.
        main->m_pWriter.Reset();
        ReadingTest::TearDown();
    }
    // Parses everything written since the last Reset, not just the latest record.
    ParsedXml Answer() const { return ParsedXml(writer->Document()); }
    /// A frame for a review status of the diagram.
    objectdb::ObjectId AddFrame(const OLECHAR* attribute)
    {
        // Setting such a frame is what makes a status count as reached: IssuedSchematic adds
        // status 4 and CheckedSchematic status 3 to the diagram's own status 1.
        objectdb::ObjectId frame = Build().Create(u"Schematic");
        Build().SetObject(diagram, attribute, frame);
        return frame;
    }
    // The defaults leave optional fields out: a count of -1 writes no ObjectCount and contents 0
    // no ContentsDoc. A status of 0 likewise writes no Status.
    HRESULT Record(LONG status, LONG count = -1, LONG contents = 0)
    {
        LMDBPFDXML xml(main.Get(), status);
        return xml.MakeDocumentXML(writer.Get(), Obj(diagram), Obj(schematic), status, count, 0, 0, contents, 0);
    }

    ComPtr<CComObject<lmhost::ResponseWriterImpl>> writer;
};

TEST_F(DocumentXmlTest, TheDiagramClassIsTheTemplateElsePFDElseTheClassName)
{
    // The diagram has no DrawingTemplate yet, so the fallback PFD answers. The PPID object below
    // has none either but gives its class name, and a template that is set wins over both.
    ASSERT_EQ(Record(1), S_OK);
    EXPECT_EQ(Answer().Attr(u"/Response/Document", u"DiagramClass"), u"PFD");
    EXPECT_EQ(std::u16string(GetDocumentTemplateName(Obj(Build().Create(u"PPID"))).View()), u"PPID");
    Build().SetText(diagram, u"DrawingTemplate", u"Utility PFD");
    EXPECT_EQ(std::u16string(GetDocumentTemplateName(Obj(diagram)).View()), u"Utility PFD");
}

TEST_F(DocumentXmlTest, OptionalFieldsFollowTheirValues)
{
    // A count of 0 is a real count and is written as "0"; only the -1 used further down means that
    // there is none.
    ASSERT_EQ(Record(1, 0), S_OK);
    ParsedXml zero = Answer();
    EXPECT_EQ(zero.Attr(u"/Response/Document", u"ObjectCount"), u"0");
    EXPECT_EQ(zero.Attr(u"/Response/Document", u"ContentsDoc"), u"<none>");
    EXPECT_EQ(zero.Attr(u"/Response/Document", u"ReadOnly"), u"<none>");
    // Without the reset the first record would still be in the response, and the checks for
    // missing attributes could meet its values.
    writer->Reset();
    ASSERT_EQ(Record(0, -1), S_OK);
    ParsedXml none = Answer();
    EXPECT_EQ(none.Attr(u"/Response/Document", u"ObjectCount"), u"<none>");
    EXPECT_EQ(none.Attr(u"/Response/Document", u"Status"), u"<none>");
}

TEST_F(DocumentXmlTest, ReviewStatesAndRetrievableFoldersAreReadOnly)
{
    objectdb::Builder build = Build();
    build.SetText(diagram, u"LastRevisionLevel", u"B");
    // Status 4 alone makes the record read-only, before any folder is involved, and brings the
    // revision level with it. At status 1 the same level is still stored but not written, as the
    // last check shows.
    ASSERT_EQ(Record(4), S_OK);
    EXPECT_EQ(Answer().Attr(u"/Response/Document", u"ReadOnly"), u"True");
    EXPECT_EQ(Answer().Attr(u"/Response/Document", u"RevisionLevel"), u"B");
    writer->Reset();
    objectdb::ObjectId archive = build.Create(u"RetrievableFolder");
    // The diagram lies in an ordinary folder whose owner is the retrievable one, so the test
    // passes only if the owners of a folder are considered too.
    objectdb::ObjectId sub = build.CreateIn(archive, u"SubFolders", u"Folder");
    build.Add(diagram, u"Folders", sub);
    ASSERT_EQ(Record(1), S_OK);
    EXPECT_EQ(Answer().Attr(u"/Response/Document", u"ReadOnly"), u"True");
    EXPECT_EQ(Answer().Attr(u"/Response/Document", u"RevisionLevel"), u"<none>");
}

TEST_F(DocumentXmlTest, NoDiagramWritesNothing)
{
    LMDBPFDXML xml(main.Get(), 1);
    // A missing diagram is not an error: the call succeeds and must leave the response without
    // content.
    EXPECT_EQ(xml.MakeDocumentXML(writer.Get(), nullptr, nullptr, 1, -1, 0, 0, 0, 0), S_OK);
    EXPECT_FALSE(writer->HasContent());
}

TEST_F(DocumentXmlTest, EveryStatusReachedGetsAClosedGroupCurrentFirst)
{
    AddFrame(u"IssuedSchematic");
    LMDBPFDXML xml(main.Get(), 1);
    ASSERT_EQ(xml.MakeDocumentStatusXML(writer.Get(), Obj(diagram)), S_OK);
    // Only direct children of Response are selected. Had the first group been left open, the
    // second would lie inside it and the count would be 1.
    auto groups = Answer().Select(u"/Response/Document");
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(ParsedXml::AttrOf(groups[0], u"Status"), u"1");
    EXPECT_EQ(ParsedXml::AttrOf(groups[1], u"Status"), u"4");
}

TEST_F(DocumentXmlTest, TheRecordForAnObjectNamesItsSetAndTheObjectLast)
{
    objectdb::ObjectId pump = Build().Create(u"Pump");
    LMDBPFDXML xml(main.Get(), 1);
    ASSERT_EQ(xml.MakeDocumentForObjectXML(writer.Get(), Obj(diagram), Obj(schematic), 1, Obj(pump)), S_OK);
    // The second record covers the opposite case: status 0 drops the Status attribute, while a
    // null object still gets a Representation, of 0.
    ASSERT_EQ(xml.MakeDocumentForObjectXML(writer.Get(), Obj(diagram), Obj(schematic), 0, nullptr), S_OK);
    ParsedXml answer = Answer();
    // Selects at any depth, so both records are found even if the second lies inside the first.
    auto records = answer.Select(u"//Document");
    ASSERT_EQ(records.size(), 2u);
    // Compares the complete list of names in order, so an extra, missing or moved attribute fails
    // here. Representation has to come last.
    EXPECT_EQ(ParsedXml::AttrNames(records[0]),
              (std::vector<std::u16string>{u"ServerReference", u"Parent", u"DocumentSetName", u"Name", u"Case",
                                           u"CaseName", u"SheetSizeOption", u"SheetHeight", u"SheetWidth",
                                           u"Status", u"Privileges", u"Representation"}));
    EXPECT_EQ(ParsedXml::AttrOf(records[0], u"DocumentSetName"), u"Set A");
    EXPECT_EQ(ParsedXml::AttrOf(records[0], u"Representation"), ToU16(pump));
    EXPECT_EQ(ParsedXml::AttrOf(records[1], u"Status"), u"<none>");
    EXPECT_EQ(ParsedXml::AttrOf(records[1], u"Representation"), u"0") << "no object";
}

// The record for an object asks only whether the diagram may be edited: a retrievable folder
// makes the diagram's own record read-only, not this one.
TEST_F(DocumentXmlTest, TheRecordForAnObjectTakesTheShortReadOnlyTest)
{
    objectdb::Builder build = Build();
    objectdb::ObjectId archive = build.Create(u"RetrievableFolder");
    build.Add(diagram, u"Folders", archive);
    build.SetText(diagram, u"LastRevisionLevel", u"C");
    LMDBPFDXML xml(main.Get(), 1);
    ASSERT_EQ(xml.MakeDocumentForObjectXML(writer.Get(), Obj(diagram), Obj(schematic), 1, nullptr), S_OK);
    EXPECT_EQ(Answer().Attr(u"/Response/Document", u"ReadOnly"), u"<none>");
    writer->Reset();
    ASSERT_EQ(xml.MakeDocumentForObjectXML(writer.Get(), Obj(diagram), Obj(schematic), 4, nullptr), S_OK);
    EXPECT_EQ(Answer().Attr(u"/Response/Document", u"ReadOnly"), u"True");
    EXPECT_EQ(Answer().Attr(u"/Response/Document", u"RevisionLevel"), u"C");
    writer->Reset();
    // Same diagram and same status 1 as the first record above, this time through MakeDocumentXML,
    // where the folder does count.
    ASSERT_EQ(Record(1), S_OK);
    EXPECT_EQ(Answer().Attr(u"/Response/Document", u"ReadOnly"), u"True");
}

TEST_F(DocumentXmlTest, EveryStatusOfAnObjectsDiagramGetsAClosedGroup)
{
    // Statuses 1 and 3 are reached but 2 is not, so two groups are expected and the gap is not
    // filled.
    AddFrame(u"CheckedSchematic");
    objectdb::ObjectId pump = Build().Create(u"Pump");
    LMDBPFDXML xml(main.Get(), 1);
    ASSERT_EQ(xml.MakeDocumentForObjectStatusXML(writer.Get(), Obj(diagram), Obj(pump)), S_OK);
    ParsedXml answer = Answer();
    auto groups = answer.Select(u"/Response/Document");
    ASSERT_EQ(groups.size(), 2u) << "siblings: each group is closed before the next";
    EXPECT_EQ(ParsedXml::AttrOf(groups[0], u"Status"), u"1");
    EXPECT_EQ(ParsedXml::AttrOf(groups[1], u"Status"), u"3");
    EXPECT_EQ(ParsedXml::AttrOf(groups[1], u"ReadOnly"), u"True");
    for (auto& group : groups)
        EXPECT_EQ(ParsedXml::AttrOf(group, u"Representation"), ToU16(pump));
}

TEST_F(DocumentXmlTest, AnAttributeTheClassLacksNamesItselfAndItsItem)
{
    Build().Name(diagram, u"Flow sheet");
    ComPtr<ResponseRecord> record;
    writer->NewRecord(&record);
    LMDBPFDXML xml(main.Get(), 1);
    CComBSTR field(u"Review");
    // The missing attribute gives E_POINTER, and the error text identifies the item by its name,
    // which is why the diagram was named first.
    EXPECT_EQ(xml.WriteXMLValue(record, Obj(diagram), u"NoSuchAttribute", field), E_POINTER);
    EXPECT_EQ(FirstDesc(TakeThreadDescription()),
              u"LMDBPFDXML::WriteXMLValue Unable to write attribute NoSuchAttribute from item Flow sheet");
}

TEST_F(DocumentXmlTest, LeavesAndSetRecordsCarryTheirFields)
{
    LMDBPFDXML xml(main.Get(), 1);
    ASSERT_EQ(xml.MakeDiagramRevisionXML(writer.Get(), Obj(diagram), 2, nullptr, 0), S_OK);
    // The order of these calls shapes the result. The revision record is closed, so the set stands
    // directly under Response. The set's own group stays open, so the deletion record lands inside
    // it, as the path in the last check shows.
    ASSERT_EQ(xml.MakeDocumentSetXML(writer.Get(), Obj(documentSet)), S_OK);
    ASSERT_EQ(xml.MakeDocumentSetDeletionXML(writer.Get(), Obj(documentSet), u"Gone", 3), S_OK);
    ParsedXml answer = Answer();
    EXPECT_EQ(answer.Attr(u"/Response/Document", u"ErrorCode"), u"0");
    EXPECT_EQ(answer.Attr(u"/Response/Document", u"Status"), u"2");
    EXPECT_EQ(answer.Attr(u"/Response/DocumentSet", u"Name"), u"Set A");
    EXPECT_EQ(answer.Attr(u"/Response/DocumentSet/DocumentSet", u"ErrorCode"), u"3");
}

TEST_F(DocumentXmlTest, ValuesOfOtherTypesAreLeftOut)
{
    objectdb::ObjectId folder = Build().Create(u"Folder");
    // A boolean is a value the writer does not turn into text: the call succeeds, but the field is
    // left out of the record.
    Build().Set(folder, u"EBSorSBS", CComVariant(true));
    ComPtr<ResponseRecord> record;
    writer->NewRecord(&record);
    LMDBPFDXML xml(main.Get(), 1);
    CComBSTR field(u"Review");
    EXPECT_EQ(xml.WriteXMLValue(record, Obj(folder), u"EBSorSBS", field), S_OK);
    // The same string names both the field and the element, hence the path Review and its
    // attribute Review below.
    writer->AddElement(field, record, nullptr);
    EXPECT_EQ(Answer().Attr(u"/Response/Review", u"Review"), u"<none>");
}

TEST_F(DocumentXmlTest, TheModifyDocumentTextHasOneElementPerStatus)
{
    LMDBPFDXML xml(main.Get(), 1);
    CComBSTR one;
    ASSERT_EQ(xml.MakeModifyDocumentXML(Obj(diagram), &one, 0), S_OK);
    // The text is a run of elements without a common root, which is not a well-formed document by
    // itself, so a root is put around it before parsing.
    ParsedXml single(u"<r>" + std::u16string(one.View()) + u"</r>");
    auto elements = single.Select(u"/r/Document");
    ASSERT_EQ(elements.size(), 1u) << ToUtf8(one.View());
    EXPECT_EQ(ParsedXml::AttrOf(elements[0], u"Status"), u"1");
    EXPECT_EQ(ParsedXml::AttrOf(elements[0], u"Incremental"), u"<none>");
    EXPECT_EQ(ParsedXml::AttrOf(elements[0], u"DocumentSetName"), u"Set A");
    AddFrame(u"IssuedSchematic");
    CComBSTR two;
    // The last argument becomes Incremental, here 3, whereas the 0 used above leaves the attribute
    // out. The issued frame adds the second element, with status 4.
    ASSERT_EQ(xml.MakeModifyDocumentXML(Obj(diagram), &two, 3), S_OK);
    ParsedXml both(u"<r>" + std::u16string(two.View()) + u"</r>");
    EXPECT_EQ(both.References(u"/r/Document").size(), 2u);
    EXPECT_EQ(both.Attr(u"/r/Document[2]", u"Status"), u"4");
    EXPECT_EQ(both.Attr(u"/r/Document[2]", u"Incremental"), u"3");
}

TEST_F(DocumentXmlTest, HighlightGroupsListIdsAscending)
{
    SortedIdSet ids;
    // Inserted out of order on purpose: the set must hand the ids on as 7, 12, 40.
    for (LONG id : {40, 7, 12})
        ids.Insert(id);
    LMDBPFDXML xml(main.Get(), 1);
    // An empty set still opens its group: Highlight carries its mode and colour but no
    // AnnotationRef. Each of the three calls produces a group with a name of its own, so they can
    // share one response.
    ASSERT_EQ(xml.MakeHighlightXML(SortedIdSet(), 255), S_OK);
    ASSERT_EQ(xml.MakeHighlightXML(ids), S_OK);
    ComPtr<LMPropertyBag> bag;
    Obj(diagram)->GetPropertyBag(&bag);
    // The bag is keyed by the id as text. Id 7 gets no entry and is therefore missing from
    // ComparedObjects, though it is in the set. The values may be text or a number: 12 is written
    // as Modified, 40 as 2.
    bag->Write(CComVariant(u"12"), CComVariant(u"Modified"));
    bag->Write(CComVariant(u"40"), CComVariant(LONG{2}));
    ASSERT_EQ(xml.MakeHighlightXML(ids, bag), S_OK);
    ParsedXml answer = Answer();
    EXPECT_EQ(answer.Attr(u"/Response/Highlight", u"Mode"), u"Add");
    EXPECT_EQ(answer.Attr(u"/Response/Highlight/Colour", u"Value"), u"255");
    EXPECT_TRUE(answer.Select(u"/Response/Highlight/AnnotationRef").empty());
    EXPECT_EQ(answer.References(u"/Response/HighlightDeleted/AnnotationRef"),
              (std::vector<std::u16string>{u"7", u"12", u"40"}));
    EXPECT_EQ(answer.References(u"/Response/ComparedObjects/AnnotationRef"), (std::vector<std::u16string>{u"12", u"40"}));
    EXPECT_EQ(answer.Attr(u"/Response/ComparedObjects/AnnotationRef[1]", u"Compared"), u"Modified");
    EXPECT_EQ(answer.Attr(u"/Response/ComparedObjects/AnnotationRef[2]", u"Compared"), u"2");
}

// Adds a pump and the means to draw it on named diagrams, to test which symbol name is picked for
// an object.
class DefaultSymbolTest : public DocumentXmlTest {
protected:
    void SetUp() override
    {
        DocumentXmlTest::SetUp();
        pump = Build().Create(u"Pump");
    }
    /// A representation of the pump on a frame of a diagram named `diagramName`.
    objectdb::ObjectId Represent(const OLECHAR* diagramName, const OLECHAR* display)
    {
        objectdb::Builder build = Build();
        objectdb::ObjectId other = build.Create(u"Diagram");
        build.SetText(other, u"DocumentName", diagramName);
        objectdb::ObjectId frame = build.Create(u"Schematic");
        // These links tie a symbol to a diagram name: the frame lists the diagram, the symbol is
        // drawn in the frame, and the symbol represents the pump.
        build.Add(frame, u"Documents", other);
        objectdb::ObjectId symbol = build.CreateIn(frame, u"DrawnElements", u"ObjectSymbol");
        build.SetText(symbol, u"Display", display).SetObject(symbol, u"Represents", pump);
        return symbol;
    }
    std::u16string Symbol(BSTR diagramName)
    {
        LMDBPFDXML xml(main.Get(), 1);
        CComBSTR name;
        EXPECT_EQ(xml.DefaultSymbolName(Obj(pump), diagramName, &name), S_OK);
        // Keeps a null name apart from an empty one, so a test can tell that no name was given at
        // all.
        return name.IsNull() ? u"<null>" : std::u16string(name.View());
    }
    BSTR Any() { return LMDBPFDXML(main.Get(), 1).AnyDiagram(); }

    // Both Represent and Symbol work on this object, so a test that wants another one must replace
    // it before calling them.
    objectdb::ObjectId pump = 0;
};

TEST_F(DefaultSymbolTest, WithoutRepresentationsTheDefaultSymbolAnswers)
{
    EXPECT_EQ(Symbol(Any()), u"<null>");
    Build().SetText(pump, u"DefaultSymbol", u"Pumps\\Default.sym");
    EXPECT_EQ(Symbol(Any()), u"Pumps\\Default.sym");
}

TEST_F(DefaultSymbolTest, TheDiagramNameChoosesTheRepresentation)
{
    Represent(u"PFD-1", u"Pumps\\A.sym");
    Represent(u"PFD-2", u"Pumps\\B.sym");
    CComBSTR first(u"PFD-1"), folded(u"pfd-1"), empty(u"");
    // With A.sym drawn on PFD-1 and B.sym on PFD-2, any diagram takes the first representation. A
    // name that matches none takes the last, so "pfd-1" and the empty name both give B.sym.
    EXPECT_EQ(Symbol(Any()), u"Pumps\\A.sym");
    EXPECT_EQ(Symbol(first), u"Pumps\\A.sym");
    EXPECT_EQ(Symbol(folded), u"Pumps\\B.sym") << "names differ by case: the last representation";
    EXPECT_EQ(Symbol(empty), u"Pumps\\B.sym") << "an empty name is a name, not any diagram";
}

TEST_F(DefaultSymbolTest, ThePlaceholderSymbolFallsBackToTheDefault)
{
    Represent(u"PFD-1", u"Connections\\DummyNode.sym");
    // The only representation shows the placeholder and DefaultSymbol is not set yet, so the
    // result is null and not the placeholder's name.
    EXPECT_EQ(Symbol(Any()), u"<null>") << "the placeholder is no name, and the default is empty";
    Build().SetText(pump, u"DefaultSymbol", u"Pumps\\Default.sym");
    EXPECT_EQ(Symbol(Any()), u"Pumps\\Default.sym");
}

TEST_F(DefaultSymbolTest, ThePlaceholderStandsWhenTheClassHasNoDefaultSymbol)
{
    // A symbol drawn for another symbol: its class keeps representations but no DefaultSymbol.
    objectdb::Builder build = Build();
    pump = build.Create(u"ObjectSymbol");
    // Here the class has no DefaultSymbol attribute at all, unlike the pump, whose attribute was
    // merely empty. With nothing to fall back on, the placeholder's name is kept.
    Represent(u"PFD-1", u"Connections\\DummyNode.sym");
    EXPECT_EQ(Symbol(Any()), u"Connections\\DummyNode.sym");
}

} // namespace
