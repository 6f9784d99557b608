// Datasheet pages and the node-to-object map.
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>
#include "rules/labelrulesfixture.h"
#include "stubobject.h"

namespace {

using NodeMapTest = LabelRulesTest;
using DatasheetTest = LabelRulesTest;

// NodeObjects holds the objects in slots, and NodeIndices holds at value position+1 the 1-based
// slot of that node's object, 0 for unbound. The steps below follow both lists through binding,
// sharing, unbinding and reuse of a slot.
TEST_F(NodeMapTest, SetNodeObjectKeepsOneSlotPerObjectAndFreesSlotsNoNodeNames)
{
    objectdb::Builder build = Build();
    objectdb::ObjectId holder = build.Create(u"Label");
    objectdb::ObjectId a = build.Create(u"Pump"), b = build.Create(u"Pump"), c = build.Create(u"Pump");

    SetNodeObject(Obj(holder), Node(0), Obj(a));
    EXPECT_EQ(Values(holder, u"NodeObjects"), (std::vector<LONG>{LONG(a)}));
    EXPECT_EQ(Values(holder, u"NodeIndices"), (std::vector<LONG>{1}));
    // Position 2 is kept in value 3, so value 2 is filled with 0 for the unbound node 1. Both
    // nodes name slot 1, because the object is recognised by its id and not by its pointer.
    SetNodeObject(Obj(holder), Node(2), Obj(a)); // a new handle of the same object
    EXPECT_EQ(Values(holder, u"NodeIndices"), (std::vector<LONG>{1, 0, 1}));
    // Slot 1 cannot be reused for b while node 2 still names it, so b is appended as slot 2 and
    // only node 0's index changes.
    SetNodeObject(Obj(holder), Node(0), Obj(b));
    EXPECT_EQ(Values(holder, u"NodeObjects"), (std::vector<LONG>{LONG(a), LONG(b)}));
    EXPECT_EQ(Values(holder, u"NodeIndices"), (std::vector<LONG>{2, 0, 1}));
    EXPECT_EQ(Id(GetNodeObjects(Obj(holder), Node(2))), a);
    // Starts at a value that is no answer, so the checks prove that the position is written, also
    // as -1 when the object is not found.
    LONG position = 7;
    // The result is the object's slot, 2 for b, while the out argument receives the position of
    // the node that names it, 0.
    EXPECT_EQ(GetObjectNodePosition(Obj(holder), Obj(b), &position), 2);
    EXPECT_EQ(position, 0);

    SetNodeObject(Obj(holder), Node(2), nullptr); // nothing names a any more
    // The freed slot is set to 0 and not removed: removing it would shift b to slot 1 and leave
    // node 0's index of 2 pointing past the end.
    EXPECT_EQ(Values(holder, u"NodeObjects"), (std::vector<LONG>{0, LONG(b)}));
    EXPECT_EQ(Values(holder, u"NodeIndices"), (std::vector<LONG>{2, 0, 0}));
    EXPECT_FALSE(GetNodeObjects(Obj(holder), Node(2)));
    EXPECT_EQ(GetObjectNodePosition(Obj(holder), Obj(a), &position), -1);
    EXPECT_EQ(position, -1);

    SetNodeObject(Obj(holder), Node(2), Obj(c)); // the free slot is filled before appending
    EXPECT_EQ(Values(holder, u"NodeObjects"), (std::vector<LONG>{LONG(c), LONG(b)}));
    EXPECT_EQ(Id(GetNodeObjects(Obj(holder), Node(2))), c);
    // The offset is added to the node's own slot: node 2 names slot 1, and offset 1 reads slot 2,
    // which holds b.
    EXPECT_EQ(Id(GetNodeObjectAt(Obj(holder), 1, Node(2))), b);
}

TEST_F(NodeMapTest, BindingANodeClearsEveryNodeBelowIt)
{
    objectdb::Builder build = Build();
    objectdb::ObjectId holder = build.Create(u"Label");
    objectdb::ObjectId vessel = build.Create(u"ProcessVessel"), nozzle = build.Create(u"Nozzle"),
                       instrument = build.Create(u"Instrument");
    // The nodes are bound from the top down here, nozzle in slot 1 and instrument in slot 2, since
    // binding node 1 later would clear node 3 below it.
    SetNodeObject(Obj(holder), Node(1), Obj(nozzle));
    SetNodeObject(Obj(holder), Node(3), Obj(instrument));
    SetNodeObject(Obj(holder), Node(0), Obj(vessel));
    EXPECT_EQ(Id(GetNodeObjects(Obj(holder), Node(0))), vessel);
    EXPECT_FALSE(GetNodeObjects(Obj(holder), Node(1)));
    EXPECT_FALSE(GetNodeObjects(Obj(holder), Node(3)));
    // The vessel took a new slot before the nodes below were cleared.
    EXPECT_EQ(Values(holder, u"NodeObjects"), (std::vector<LONG>{0, 0, LONG(vessel)}));

    // A missing holder or node is an error of the caller and raises, whereas an unbound node just
    // answers no object.
    EXPECT_EQ(Raised([&] { GetNodeObjects(nullptr, Node(0)); }), E_POINTER);
    EXPECT_EQ(Raised([&] { SetNodeObject(Obj(holder), nullptr, Obj(vessel)); }), E_POINTER);
}

TEST_F(NodeMapTest, IndexesAtTheEndsOfTheIntegerRangeReadNoValue)
{
    // A template with a node at the highest position there is.
    std::ofstream(folder / "Far.xml") << R"(<Template Id="Far" Name="Far" Kind="Label">
  <DatasheetNode Position="2147483647" Class="Pump" Name="Far"/>
  <Node><NodeRef Position="2147483647"/></Node>
</Template>)";
    // The file has to be in the folder before the new host is built over it, and the objects are
    // created afterwards because the reload starts a fresh database.
    Reload({});
    // Positions are kept one value higher, so the top position would need value 2147483648, which
    // a LONG cannot hold; taking 1 from the bottom value overflows the other way.
    constexpr LONG kTop = std::numeric_limits<LONG>::max(), kBottom = std::numeric_limits<LONG>::min();
    ComPtr<LMDatasheetNode> far;
    ASSERT_EQ(TemplateNode(u"Far", 1)->GetNodeAt(kTop, &far), S_OK);

    objectdb::Builder build = Build();
    objectdb::ObjectId pump = build.Create(u"Pump");
    // Node 0 is bound, so NodeIndices is {1} and the offset reads below start from a real slot;
    // adding the top offset to slot 1 would overflow.
    objectdb::ObjectId holder = Definition(u"Tag", 1, pump, 0);
    build.Set(holder, u"Units", CComVariant(u"m"), 1);
    objectdb::ObjectId lowest = Definition(u"Tag", 1);
    build.Set(lowest, u"NodeIndices", CComVariant(kBottom), 1);

    // Each read answers true when it found nothing. They run under Raised as well, because an
    // extreme index has to read as absent and not raise.
    const std::pair<const char*, std::function<bool()>> reads[] = {
        {"units at the top index", [&] {
             // The old text must be cleared by the call; an out argument left untouched would fail
             // the check.
             CComBSTR units(u"stale");
             GetDatasheetUnits(Obj(holder), kTop, units);
             return units.View().empty();
         }},
        {"a node object at the top offset", [&] { return !GetNodeObjectAt(Obj(holder), kTop, Node(0)); }},
        {"a node object at the bottom offset", [&] { return !GetNodeObjectAt(Obj(holder), kBottom, Node(0)); }},
        {"the node at the top position", [&] { return !GetNodeObjects(Obj(holder), far); }},
        {"a first NodeIndices value at the bottom", [&] { return main->DefinitionNodePosition(Obj(lowest).Get()) == -1; }},
    };
    for (const auto& [what, readsNothing] : reads) {
        SCOPED_TRACE(what);
        // Stays false if the read raises, so a raise cannot pass for an empty answer.
        bool nothing = false;
        // The binding is copied into the lambda: clang 14 cannot capture a binding.
        EXPECT_EQ(Raised([&, readsNothing = readsNothing] { nothing = readsNothing(); }), S_OK);
        EXPECT_TRUE(nothing);
    }
    // A node that no NodeIndices value can stand for takes no binding.
    EXPECT_EQ(Raised([&] { SetNodeObject(Obj(holder), far, Obj(pump)); }), DISP_E_BADINDEX);
    // The refused binding left the list as it was, with node 0 still on slot 1.
    EXPECT_EQ(Values(holder, u"NodeIndices"), (std::vector<LONG>{1}));
}

// A Pump is also a kind of Equipment, so it fits nodes 0 and 2 and the later one wins. A
// ProcessVessel fits only node 0, and a Nozzle fits neither, so it stays unbound.
TEST_F(NodeMapTest, AssignNodeObjectBindsTheLastNodeWhoseClassTheObjectIsAKindOf)
{
    objectdb::Builder build = Build();
    ComPtr<LMQTemplateNode> node = TemplateNode(u"Tag", 1); // nodes 0 Equipment, 2 Pump
    struct Row {
        const OLECHAR* cls;
        bool bound;
        LONG position;
    };
    const Row rows[] = {{u"Pump", true, 2}, {u"ProcessVessel", true, 0}, {u"Nozzle", false, -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(&row - rows);
        objectdb::ObjectId holder = build.Create(u"Label");
        objectdb::ObjectId object = build.Create(row.cls);
        EXPECT_EQ(AssignNodeObject(Obj(holder), node, Obj(object)), row.bound);
        // A preset that is neither a node here nor -1 shows that the position is written for the
        // unbound nozzle too.
        LONG position = 7;
        GetObjectNodePosition(Obj(holder), Obj(object), &position);
        EXPECT_EQ(position, row.position);
    }
}

TEST_F(NodeMapTest, ClassViewsAndClassMatches)
{
    SAFEARRAY* classes = nullptr;
    GetCompatibleClasses(Template(u"Tag"), &classes);
    EXPECT_EQ(classes, nullptr); // no class view
    // The view also lists a class called NoSuchClass; it does not keep the array from being built
    // or the pump from matching.
    GetCompatibleClasses(Template(u"Sheet"), &classes);
    ASSERT_NE(classes, nullptr);
    ComPtr<LMClass> pump, nozzle;
    host->ClassLibrary()->GetClass(CComBSTR(u"Pump"), &pump);
    host->ClassLibrary()->GetClass(CComBSTR(u"Nozzle"), &nozzle);
    // Matching follows the class hierarchy: the view names Equipment, not Pump.
    EXPECT_TRUE(ClassMatchesAny(pump, classes));
    EXPECT_FALSE(ClassMatchesAny(nozzle, classes));
    EXPECT_FALSE(ClassMatchesAny(nullptr, classes));
    // The array belongs to the caller, who has to destroy it.
    SafeArrayDestroy(classes);
    EXPECT_EQ(Raised([&] { GetCompatibleClasses(Template(u"Sheet"), nullptr); }), E_POINTER);
    EXPECT_EQ(raisedDesc, u"Invalid pointer passed to method GetCompatibleClasses");

    // Elements that hold no object are refused, not read as one.
    SAFEARRAY* numbers = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    LONG at = 0;
    CComVariant five(LONG(5));
    SafeArrayPutElement(numbers, &at, &five);
    SafeArray1D view;
    ASSERT_EQ(view.Attach(numbers, true), S_OK);
    ComPtr<LMDatasheetNode> node;
    // Index 0 exists but holds the number 5, hence E_FAIL; index 1 lies past the only element,
    // hence DISP_E_BADINDEX.
    EXPECT_EQ(GetElementObject(view, 0, node), E_FAIL);
    EXPECT_EQ(GetElementObject(view, 1, node), DISP_E_BADINDEX);
}

/// A datasheet of template "Sheet" with two current pages and one issued page.
struct Sheet {
    objectdb::ObjectId datasheet, page1, page2, issued;
};

class DatasheetPagesTest : public DatasheetTest {
protected:
    // The three pages share the template, but only the current ones get a PageId, which picks the
    // template page they show: 1 for nodes 0 and 1, 2 for node 2.
    Sheet MakeSheet()
    {
        objectdb::Builder build = Build();
        Sheet s{};
        s.datasheet = build.Create(u"Datasheet");
        build.SetText(s.datasheet, u"TemplateId", u"Sheet");
        s.page1 = build.CreateIn(s.datasheet, u"CurrentPages", u"Page");
        s.page2 = build.CreateIn(s.datasheet, u"CurrentPages", u"Page");
        s.issued = build.CreateIn(s.datasheet, u"IssuedPages", u"Page");
        for (objectdb::ObjectId page : {s.page1, s.page2, s.issued}) build.SetText(page, u"TemplateId", u"Sheet");
        build.Set(s.page1, u"PageId", CComVariant(LONG(1))).Set(s.page2, u"PageId", CComVariant(LONG(2)));
        return s;
    }
    // A node is reached through the template page that shows it. Positions 0 and 1 are elements 0
    // and 1 of page 1, while position 2 is element 0 of page 2.
    ComPtr<LMDatasheetNode> SheetNode(LONG position)
    {
        ComPtr<LMQTemplatePage> page;
        Template(u"Sheet")->GetPage(CComVariant(position == 2 ? u"2" : u"1"), &page);
        SAFEARRAY* array = nullptr;
        page->GetDatasheetNodes(&array);
        SafeArray1D nodes;
        EXPECT_EQ(nodes.Attach(array, true), S_OK);
        ComPtr<LMDatasheetNode> node;
        EXPECT_EQ(GetElementObject(nodes, position == 2 ? 0 : ULONG(position), node), S_OK);
        return node;
    }
};

TEST_F(DatasheetPagesTest, PageListsByStatus)
{
    Sheet s = MakeSheet();
    // Indexed by status-1: two current pages for status 1, none submitted or checked, and one
    // issued page for status 4.
    const LONG counts[] = {2, 0, 0, 1};
    for (LONG status = 1; status <= 4; ++status) {
        ComPtr<LMAttribute> pages;
        EXPECT_EQ(GetDatasheetPagesByStatus(Obj(s.datasheet), status, pages), counts[status - 1]) << status;
        ComPtr<LMAttribute> list;
        GetDatasheetPageList(Obj(s.datasheet), status, list);
        EXPECT_EQ(GetAttributeValueCount(list), counts[status - 1]);
    }
    ComPtr<LMAttribute> pages;
    // The values just outside the valid range of 1 to 4 raise, while a valid status without pages
    // answers 0.
    for (LONG status : {0, 5}) {
        EXPECT_EQ(Raised([&] { GetDatasheetPagesByStatus(Obj(s.datasheet), status, pages); }), E_INVALIDARG);
        EXPECT_EQ(raisedDesc, u"Invalid status");
    }
}

/// A class that answers only its name.
class NamedClass : public StubClass {
public:
    explicit NamedClass(const OLECHAR* name) : name_(name) {}
    HRESULT GetName(BSTR* name) override
    {
        *name = SysAllocString(name_);
        return *name ? S_OK : E_OUTOFMEMORY;
    }

private:
    // Only the pointer is kept, so the text has to outlive the object; a string literal does.
    const OLECHAR* name_;
};

/// A page without a TemplateId whose class name is written in capitals.
class CapitalPage : public StubObject {
public:
    // A new class object is made for each call and its reference is handed over to the caller.
    HRESULT GetClass(LMClass** cls) override
    {
        *cls = MakeComObject<NamedClass>(u"PAGE").Detach();
        return S_OK;
    }
    // Succeeds with an empty variant for whatever name is asked, so the rule meets an unset value
    // and not a failed read.
    HRESULT GetAttribute(BSTR, VARIANT, VARIANT* attribute) override
    {
        VariantInit(attribute); // no TemplateId recorded
        return S_OK;
    }
};

TEST_F(DatasheetPagesTest, PageTemplatesAndTheirPages)
{
    Sheet s = MakeSheet();
    ComPtr<LMQTemplate> templ;
    GetPageTemplate(host->Context().Get(), Obj(s.page2), templ);
    CComBSTR id;
    templ->GetId(&id);
    EXPECT_EQ(id.View(), u"Sheet");
    ComPtr<LMQTemplatePage> page;
    GetPageId(host->Context().Get(), Obj(s.page2), page);
    // Emptied before its address is passed again, so the new string does not overwrite one still
    // held.
    id.Empty();
    page->GetPageId(&id);
    EXPECT_EQ(id.View(), u"2");

    objectdb::Builder build = Build();
    // Neither object has a TemplateId yet. The two messages differ by class, which is why the
    // capital page below must still be reported as a Page.
    objectdb::ObjectId bare = build.Create(u"Page"), sheet = build.Create(u"Datasheet");
    EXPECT_EQ(Raised([&] { GetPageTemplate(host->Context().Get(), Obj(bare), templ); }), E_FAIL);
    EXPECT_EQ(raisedDesc, u"Page has no recorded Template name");
    ComPtr<LMObject> capital = MakeComObject<CapitalPage>(); // the class name in other letters
    EXPECT_EQ(Raised([&] { GetPageTemplate(host->Context().Get(), capital, templ); }), E_FAIL);
    EXPECT_EQ(raisedDesc, u"Page has no recorded Template name");
    EXPECT_EQ(Raised([&] { GetPageTemplate(host->Context().Get(), Obj(sheet), templ); }), E_FAIL);
    EXPECT_EQ(raisedDesc, u"Datasheet has no recorded Template name");
    // A recorded id that the store does not know is a different failure from no id at all, with
    // its own error code.
    build.SetText(sheet, u"TemplateId", u"Nowhere");
    EXPECT_EQ(Raised([&] { GetPageTemplate(host->Context().Get(), Obj(sheet), templ); }), LMQ_E_NOTEMPLATE);
}

TEST_F(DatasheetPagesTest, CompatibleObjectsOfPagesOnceEachInDiscoveryOrder)
{
    Sheet s = MakeSheet();
    objectdb::Builder build = Build();
    objectdb::ObjectId vessel = build.Create(u"ProcessVessel"), nozzle = build.Create(u"Nozzle"),
                       pump = build.Create(u"Pump");
    SetNodeObject(Obj(s.page1), SheetNode(0), Obj(vessel));
    SetNodeObject(Obj(s.page1), SheetNode(1), Obj(nozzle)); // not accepted by the class view
    SetNodeObject(Obj(s.page2), SheetNode(2), Obj(pump));

    ComPtr<LMObject> first, further;
    // std::addressof passes the ComPtr itself, where its own operator& would give the address of a
    // raw interface pointer.
    GetPageCompatibleObjects(host->Context().Get(), Obj(s.page1), Template(u"Sheet"), std::addressof(first),
                             std::addressof(further));
    EXPECT_EQ(Id(first), vessel);
    // The nozzle is bound on this page too, but the class view does not accept it, so there is no
    // second object to report.
    EXPECT_FALSE(further);
    // Without a page the vessel left from the call before is cleared. The further object may be
    // left out, but the first one may not.
    GetPageCompatibleObjects(host->Context().Get(), nullptr, Template(u"Sheet"), std::addressof(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(Raised([&] { GetPageCompatibleObjects(host->Context().Get(), Obj(s.page1), Template(u"Sheet"), nullptr); }),
              E_POINTER);

    // Each page's own template; then a third page showing the vessel again adds nothing.
    PointerArray<LMObject> list;
    GetDatasheetPages(host->Context().Get(), Obj(s.datasheet), nullptr, list);
    std::vector<LONG> ids;
    for (LONG i = 0; i < list.Count(); ++i) ids.push_back(Id(list[i]));
    // The vessel comes from page 1 and the pump from page 2; the nozzle is left out here as well.
    EXPECT_EQ(ids, (std::vector<LONG>{LONG(vessel), LONG(pump)}));
    objectdb::ObjectId page3 = build.CreateIn(s.datasheet, u"CurrentPages", u"Page");
    build.SetText(page3, u"TemplateId", u"Sheet").Set(page3, u"PageId", CComVariant(LONG(1)));
    SetNodeObject(Obj(page3), SheetNode(0), Obj(vessel));
    // Emptied so that the count of 2 comes from the next call alone.
    list.RemoveAll();
    GetDatasheetPages(host->Context().Get(), Obj(s.datasheet), Template(u"Sheet"), list);
    EXPECT_EQ(list.Count(), 2);
}

TEST_F(DatasheetPagesTest, TitlesCarryTheStatusAndTheCaseName)
{
    Sheet s = MakeSheet();
    objectdb::Builder build = Build();
    build.SetText(s.datasheet, u"DocumentName", u"P-101").Set(s.datasheet, u"DefaultCase", CComVariant(LONG(3)));
    host->Store().CaseNames()[3] = u"Design";
    struct Row {
        bool withStatus;
        LONG status;
        const char16_t* title;
    };
    // Without the status flag the title is the bare document name. With it the case name follows
    // in brackets, and a status other than current is put in front: status 2 and case 3 give
    // "[Submitted] P-101 (Design)".
    const Row rows[] = {{false, 0, u"P-101"},
                        {true, 1, u"P-101 (Design)"},
                        {true, 2, u"[Submitted] P-101 (Design)"},
                        {true, 4, u"[Issued] P-101 (Design)"}};
    CComBSTR title;
    for (const Row& row : rows) {
        GetDatasheetTitle(host->Context().Get(), Obj(s.datasheet), title, row.withStatus, row.status);
        EXPECT_EQ(title.View(), row.title);
    }
    // An empty case name is treated like a missing one, as the case 99 below shows.
    host->Store().CaseNames()[3] = u"";
    GetDatasheetTitle(host->Context().Get(), Obj(s.datasheet), title, true, 3);
    EXPECT_EQ(title.View(), u"[Checked] P-101 (<Unknown>)");
    build.Set(s.datasheet, u"DefaultCase", CComVariant(LONG(99))); // a case nobody named
    GetDatasheetTitle(host->Context().Get(), Obj(s.datasheet), title, true, 1);
    EXPECT_EQ(title.View(), u"P-101 (<Unknown>)");
    // An empty DocumentName falls back to the object's own name.
    build.SetText(s.datasheet, u"DocumentName", u"").Name(s.datasheet, u"Sheet of P-101");
    GetDatasheetTitle(host->Context().Get(), Obj(s.datasheet), title, false, 0);
    EXPECT_EQ(title.View(), u"Sheet of P-101");
}

TEST_F(DatasheetPagesTest, SmallReadersOfDatasheets)
{
    Sheet s = MakeSheet();
    objectdb::Builder build = Build();
    // The issued page whose active page is the datasheet's active page.
    objectdb::ObjectId issuedSheet = build.Create(u"Datasheet");
    // IssuedPages now holds two entries, and only the second has page 1 as its active page, so the
    // search has to compare and cannot take the first.
    build.SetObject(s.datasheet, u"ActivePage", s.page1);
    build.Add(s.datasheet, u"IssuedPages", issuedSheet);
    build.SetObject(issuedSheet, u"ActivePage", s.page1);
    ComPtr<LMObject> found;
    // With 1 the search starts from a page and with 2 from the datasheet; both lead to the same
    // entry.
    FindIssuedDatasheetPage(Obj(s.page1), 1, found);
    EXPECT_EQ(Id(found), issuedSheet);
    FindIssuedDatasheetPage(Obj(s.datasheet), 2, found);
    EXPECT_EQ(Id(found), issuedSheet);
    FindIssuedDatasheetPage(Obj(s.page2), 1, found);
    // The earlier hit is cleared when nothing matches.
    EXPECT_FALSE(found);
    EXPECT_EQ(Raised([&] { FindIssuedDatasheetPage(Obj(s.page1), 4, found); }), E_INVALIDARG);

    build.Name(s.page1, u"Page one").SetText(s.page1, u"CreatedReason", u"Imported");
    EXPECT_EQ(GetCreatedReason(Obj(s.page1)).View(), u"Page one: Imported");
    EXPECT_EQ(GetCreatedReason(Obj(s.page2)).View(), u"");
    // An empty reason still counts as recorded: the name and the colon stay, whereas page 2, with
    // none set, gives an empty text.
    build.SetText(s.page1, u"CreatedReason", u"");
    EXPECT_EQ(GetCreatedReason(Obj(s.page1)).View(), u"Page one: ");

    // The index is zero-based and the attribute's values start at 1, so value 2 is read back with
    // index 1.
    build.Set(s.page1, u"Units", CComVariant(u"kg/h"), 2);
    CComBSTR units;
    GetDatasheetUnits(Obj(s.page1), 1, units);
    EXPECT_EQ(units.View(), u"kg/h");
    build.Set(s.page1, u"Units", CComVariant(u"m"), 1);
    GetDatasheetUnits(Obj(s.page1), 0, units);
    EXPECT_EQ(units.View(), u"m");
    // Index -1 falls before the first value and 5 beyond the second; both give an empty text
    // instead of raising.
    GetDatasheetUnits(Obj(s.page1), -1, units);
    EXPECT_EQ(units.View(), u"");
    GetDatasheetUnits(Obj(s.page1), 5, units);
    EXPECT_EQ(units.View(), u"");

    EXPECT_FALSE(DocumentHasUsers(Obj(s.datasheet)));
    // The user is added inside a host call made for bob, so there is a client at that moment.
    host->Run([&] { return Obj(s.datasheet)->AddUser(2, CComVariant(u"1")); }, u"bob");
    EXPECT_TRUE(DocumentHasUsers(Obj(s.datasheet)));
    // No object, or one of the stub class, answers false and does not raise.
    EXPECT_FALSE(DocumentHasUsers(nullptr));
    EXPECT_FALSE(DocumentHasUsers(MakeComObject<NoArrayObject>()));
}

} // namespace
