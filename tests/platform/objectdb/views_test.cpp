// Class views, view objects, route evaluation, view queries, unit classes and the lists derived
// from links, over a small class library of their own.
#include <gtest/gtest.h>
#include "objectdb/database.h"
#include "objectdb/objectdb.h"
#include "win/winutf.h"

namespace objectdb::test {
namespace {

constexpr const char* kLibrary = R"(<ClassLibrary>
  <Class Name="Item">
    <Attribute Name="Tag" Type="text"/>
    <Attribute Name="Parts" Type="object" Many="true" Own="parts" Class="Part"/>
    <Attribute Name="Size" Type="real" UnitFamily="Length" Unit="m"/>
    <Attribute Name="Notes" Type="text" Many="true"/>
  </Class>
  <Class Name="Pump" Super="Item"/>
  <Class Name="Part">
    <Attribute Name="Name" Type="text"/>
    <Attribute Name="Weight" Type="real" Case="true"/>
  </Class>
  <Class Name="Link"><Attribute Name="Item" Type="object"/></Class>
  <Class Name="Conn">
    <Attribute Name="StartLink" Type="object" Own="parts" Class="Link"/>
    <Attribute Name="EndLink" Type="object" Own="parts" Class="Link"/>
    <Attribute Name="Terminators" Type="object" Many="true" Derived="links"/>
  </Class>
  <View Name="ItemData" Class="Item" Category="Equipment">
    <ViewAttribute Name="Tag"/>
    <ViewAttribute Name="P1_Weight" Route='Parts[Name="P1"].Weight'/>
    <ViewAttribute Name="Parts" View="PartData"/>
    <ViewAttribute Name="Notes"/>
  </View>
  <View Name="PartData" Class="Part"><ViewAttribute Name="Label" Route="Name"/><ViewAttribute Name="Weight"/></View>
  <View Name="PumpOnly" Class="Pump" Category="Other"/>
  <UnitFamily Name="Length" Stored="m"><Unit Set="Imperial" Text="in"/></UnitFamily>
</ClassLibrary>)";

std::string Text(const CComBSTR& b) { return ToUtf8(b.View()); }

class ViewsTest : public ::testing::Test {
protected:
    ViewsTest()
    {
        std::unique_ptr<ClassLibrary> lib;
        std::u16string message;
        EXPECT_EQ(ClassLibrary::LoadText(kLibrary, lib, message), S_OK) << ToUtf8(message);
        db = std::make_unique<Database>(std::shared_ptr<ClassLibrary>(std::move(lib)));
        item = Make(u"Item");
    }

    ComPtr<LMObject> Make(const char16_t* cls)
    {
        ComPtr<LMObject> o;
        CComBSTR name(cls);
        EXPECT_EQ(db->ObjectStore()->CreateObject(name, &o), S_OK);
        return o;
    }
    static ComPtr<LMAttribute> Attr(LMObject* o, const char16_t* name, CComVariant q = CComVariant())
    {
        CComVariant v;
        CComBSTR n(name);
        if (o->GetAttribute(n, q, &v) != S_OK) return nullptr;
        return QueryTo<LMAttribute>(v.pdispVal);
    }
    static LONG Id(LMObject* o)
    {
        LONG id = 0;
        if (o) o->GetId(&id);
        return id;
    }
    /// A part added to the item's Parts with the name.
    ComPtr<LMObject> AddPart(const char16_t* name)
    {
        ComPtr<LMObject> p = Make(u"Part");
        Attr(p.Get(), u"Name")->PutValue(CComVariant(), CComVariant(), CComVariant(name));
        Attr(item.Get(), u"Parts")->AddObjectValue(CComVariant(static_cast<IDispatch*>(p.Get())), CComVariant(true), CComVariant(), nullptr);
        return p;
    }
    ComPtr<LMView> Named(const char16_t* name)
    {
        ComPtr<IDispatch> d;
        CComBSTR n(name);
        EXPECT_EQ(db->ClassLibraryObject()->GetNamedObject(n, &d), S_OK);
        return QueryTo<LMView>(d.Get());
    }
    ComPtr<LMViewObject> Seen(LMObject* o, const char16_t* view)
    {
        ComPtr<IDispatch> d;
        EXPECT_EQ(o->GetViewObject(CComVariant(view), &d), S_OK);
        return QueryTo<LMViewObject>(d.Get());
    }
    static std::vector<std::string> Names(LMViewObjectAttributes* list)
    {
        std::vector<std::string> out;
        LONG n = 0;
        list->GetCount(&n);
        for (LONG i = 1; i <= n; ++i) {
            ComPtr<LMAttribute> a;
            EXPECT_EQ(list->GetItem(CComVariant(i), &a), S_OK);
            CComBSTR name;
            LONG type = -1;
            a->GetName(&name);
            a->GetValueType(CComVariant(), &type);
            out.push_back(Text(name) + ":" + std::to_string(type));
        }
        return out;
    }

    std::unique_ptr<Database> db;
    ComPtr<LMObject> item;
};

TEST_F(ViewsTest, DeclaredViewGivesItsAttributesRoutesAndInternalViews)
{
    ComPtr<LMView> v = Named(u"ItemData");
    ASSERT_TRUE(v);
    CComBSTR name, cls, category, route;
    v->GetName(&name);
    v->GetClassName(&cls);
    v->GetCategory(&category);
    EXPECT_EQ(Text(name) + " " + Text(cls) + " " + Text(category), "ItemData Item Equipment");

    ComPtr<LMViewAttributeDefinitions> defs;
    ASSERT_EQ(v->GetViewAttributes(&defs), S_OK);
    std::string listed;
    LONG n = 0;
    defs->GetCount(&n);
    for (LONG i = 1; i <= n; ++i) {
        ComPtr<LMViewAttributeDefinition> d;
        ASSERT_EQ(defs->GetItem(CComVariant(i), &d), S_OK);
        CComBSTR dn;
        LONG kind = 0;
        d->GetName(&dn);
        d->GetKind(&kind);
        listed += Text(dn) + "/" + std::to_string(kind) + " ";
    }
    EXPECT_EQ(listed, "Tag/1 P1_Weight/1 Parts/3 Notes/1 ");
    ComPtr<LMViewAttributeDefinition> none;
    EXPECT_EQ(defs->GetItem(CComVariant(LONG{5}), &none), DISP_E_BADINDEX);

    CComBSTR weight(u"p1_weight"), parts(u"Parts"), tag(u"Tag"), missing(u"Nope");
    EXPECT_EQ(v->GetAttributeRoute(weight, 1, &route), S_OK);
    EXPECT_EQ(Text(route), "Parts[Name=\"P1\"].Weight");
    CComBSTR noRoute;
    EXPECT_EQ(v->GetAttributeRoute(missing, 1, &noRoute), S_FALSE);

    ComPtr<LMViewAttributeDefinition> d;
    ASSERT_EQ(v->GetAttributeDefinition(parts, &d), S_OK);
    ComPtr<LMView> inner;
    ASSERT_EQ(d->GetInternalView(&inner), S_OK);
    CComBSTR innerName;
    inner->GetName(&innerName);
    EXPECT_EQ(Text(innerName), "PartData");
    ASSERT_EQ(v->GetAttributeDefinition(tag, &d), S_OK);
    EXPECT_EQ(d->GetInternalView(&inner), S_FALSE);
    EXPECT_EQ(v->GetAttributeDefinition(missing, &d), S_FALSE);
}

TEST_F(ViewsTest, ClassIsItsOwnViewAndObjectsAreViewsOfThemselves)
{
    ComPtr<LMView> v = Named(u"Part");
    ASSERT_TRUE(v);
    ComPtr<LMViewAttributeDefinitions> defs;
    v->GetViewAttributes(&defs);
    LONG n = 0;
    defs->GetCount(&n);
    EXPECT_EQ(n, 2);

    ComPtr<LMClass> cls;
    item->GetClass(&cls);
    ComPtr<LMView> classView = QueryTo<LMView>(cls.Get());
    ASSERT_TRUE(classView);
    CComBSTR name;
    classView->GetName(&name);
    EXPECT_EQ(Text(name), "Item");

    ComPtr<LMView> self = QueryTo<LMView>(item.Get());
    ASSERT_TRUE(self);
    ComPtr<LMObject> shown;
    ASSERT_EQ(self->GetClass(&shown), S_OK);
    EXPECT_EQ(Id(shown.Get()), Id(item.Get()));
    EXPECT_EQ(Id(QueryTo<LMObject>(self.Get()).Get()), Id(item.Get()));
    EXPECT_EQ(classView->GetClass(&shown), S_FALSE);
    EXPECT_FALSE(QueryTo<LMViewObject>(classView.Get()));
}

TEST_F(ViewsTest, ViewObjectReadsAndWritesThroughRoutes)
{
    ComPtr<LMViewObject> seen = Seen(item.Get(), u"ItemData");
    ASSERT_TRUE(seen);
    ComPtr<LMViewObjectAttributes> list;
    ASSERT_EQ(seen->GetAttributes(CComVariant(), &list), S_OK);
    // Nothing held yet: every value type reads 0; P1_Weight reaches no part.
    EXPECT_EQ(Names(list.Get()), (std::vector<std::string>{"Tag:0", "P1_Weight:0", "Parts:0", "Notes:0"}));

    ComPtr<LMAttribute> p1;
    ASSERT_EQ(seen->GetAttribute(CComVariant(u"P1_Weight"), CComVariant(LONG{0}), CComVariant(), &p1), S_OK);
    EXPECT_EQ(p1->PutValue(CComVariant(), CComVariant(), CComVariant(1.0)), E_FAIL); // no part P1 yet

    ComPtr<LMObject> part = AddPart(u"P1");
    ASSERT_EQ(seen->GetAttribute(CComVariant(u"P1_Weight"), CComVariant(LONG{0}), CComVariant(), &p1), S_OK);
    ASSERT_EQ(p1->PutValue(CComVariant(), CComVariant(), CComVariant(2.5)), S_OK);
    CComVariant w;
    Attr(part.Get(), u"Weight")->GetValue(CComVariant(), CComVariant(), &w);
    EXPECT_EQ(w.dblVal, 2.5);
    CComBSTR shown;
    p1->GetName(&shown);
    EXPECT_EQ(Text(shown), "P1_Weight");

    ASSERT_EQ(seen->GetAttributes(CComVariant(), &list), S_OK);
    EXPECT_EQ(Names(list.Get()), (std::vector<std::string>{"Tag:0", "P1_Weight:2", "Parts:3", "Notes:0"}));

    // A dotted route through a relation and the related view's attribute.
    ComPtr<LMAttribute> label;
    ASSERT_EQ(seen->GetAttribute(CComVariant(u"Parts.Label"), CComVariant(), CComVariant(), &label), S_OK);
    CComBSTR text;
    label->GetText(CComVariant(), &text);
    EXPECT_EQ(Text(text), "P1");
    EXPECT_EQ(seen->GetAttribute(CComVariant(u"NoSuch"), CComVariant(), CComVariant(), &label), S_FALSE);
    EXPECT_FALSE(label);

    // The lookup by name fails for a name the view does not have.
    CComVariant byName, missing;
    CComBSTR tag(u"Tag"), size(u"Size");
    EXPECT_EQ(seen->GetAttribute(tag, CComVariant(), &byName), S_OK);
    EXPECT_EQ(byName.vt, VT_DISPATCH);
    EXPECT_EQ(seen->GetAttribute(size, CComVariant(), &missing), DISP_E_MEMBERNOTFOUND);
}

TEST_F(ViewsTest, GetViewObjectAppliesOnlyToTheViewsClass)
{
    ComPtr<IDispatch> d;
    EXPECT_EQ(item->GetViewObject(CComVariant(u"PumpOnly"), &d), S_FALSE);
    EXPECT_FALSE(d);
    ComPtr<LMObject> pump = Make(u"Pump");
    EXPECT_EQ(pump->GetViewObject(CComVariant(u"ItemData"), &d), S_OK); // a view of an ancestor
    ComPtr<LMView> view = Named(u"ItemData");
    EXPECT_EQ(pump->GetViewObject(CComVariant(static_cast<IDispatch*>(view.Get())), &d), S_OK);
    EXPECT_EQ(item->GetViewObject(CComVariant(LONG{3}), &d), E_INVALIDARG);
    EXPECT_EQ(item->GetViewObject(CComVariant(u"NoView"), &d), E_INVALIDARG);
    EXPECT_EQ(item->GetViewObject(CComVariant(), nullptr), E_POINTER);
}

TEST_F(ViewsTest, RouteEvaluationReadsOrMakesWhatTheRouteNeeds)
{
    AddPart(u"P1");
    ComPtr<LMViewObject> seen = QueryTo<LMViewObject>(item.Get());
    ASSERT_TRUE(seen);
    ComPtr<LMAttribute> a;
    CComVariant q;
    CComBSTR second(u"Parts(2).Weight");
    EXPECT_EQ(seen->EvaluateRoute(second, CComVariant(LONG{3}), &a, &q), S_FALSE); // no part 2 to read
    EXPECT_FALSE(a);
    ASSERT_EQ(seen->EvaluateRouteForUpdate(second, CComVariant(LONG{3}), &a, &q), S_OK);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->PutValue(CComVariant(), CComVariant(), CComVariant(7.0)), S_OK);
    LONG count = 0;
    Attr(item.Get(), u"Parts")->GetValueCount(&count);
    EXPECT_EQ(count, 2);
    // The write went to case 3 only.
    ASSERT_EQ(seen->EvaluateRoute(second, CComVariant(), &a, &q), S_OK);
    VARIANT_BOOL set = VARIANT_TRUE;
    a->IsValueSet(CComVariant(), &set);
    EXPECT_EQ(set, VARIANT_FALSE);

    // The last step's index comes back as the qualifier.
    CComBSTR parts(u"Parts(2)");
    ASSERT_EQ(seen->EvaluateRoute(parts, CComVariant(), &a, &q), S_OK);
    EXPECT_EQ(q.vt, VT_I4);
    EXPECT_EQ(q.lVal, 2);

    // A filter step that matches nothing makes a part named so.
    CComBSTR named(u"Parts[Name=\"P9\"].Weight");
    ASSERT_EQ(seen->EvaluateRouteForUpdate(named, CComVariant(), &a, &q), S_OK);
    Attr(item.Get(), u"Parts")->GetValueCount(&count);
    EXPECT_EQ(count, 3);
    ComPtr<LMObject> made;
    a->GetObject(&made);
    CComBSTR madeName;
    Attr(made.Get(), u"Name")->GetText(CComVariant(), &madeName);
    EXPECT_EQ(Text(madeName), "P9");

    for (const char16_t* bad : {u"Parts(", u"Parts(0)", u"NoSuch.Weight", u"Tag.Weight", u""}) {
        CComBSTR r(bad);
        EXPECT_EQ(seen->EvaluateRoute(r, CComVariant(), &a, &q), E_FAIL) << ToUtf8(bad);
    }
}

TEST_F(ViewsTest, ValuesAsViews)
{
    ComPtr<LMObject> part = AddPart(u"P1");
    ComPtr<LMAttribute> parts = Attr(item.Get(), u"Parts");
    ComPtr<LMView> v;
    ASSERT_EQ(parts->GetValueAsView(CComVariant(LONG{1}), &v), S_OK);
    ComPtr<LMObject> shown;
    v->GetClass(&shown);
    EXPECT_EQ(Id(shown.Get()), Id(part.Get()));
    EXPECT_EQ(parts->GetValueAsView(CComVariant(LONG{2}), &v), S_FALSE);
    EXPECT_EQ(Attr(item.Get(), u"Tag")->GetValueAsView(CComVariant(), &v), DISP_E_TYPEMISMATCH);

    ASSERT_EQ(parts->GetValueForUpdate(CComVariant(LONG{2}), &v), S_OK);
    LONG count = 0;
    parts->GetValueCount(&count);
    EXPECT_EQ(count, 2);
    ComPtr<LMView> again;
    ASSERT_EQ(parts->GetValueForUpdate(CComVariant(LONG{2}), &again), S_OK); // present: not made twice
    parts->GetValueCount(&count);
    EXPECT_EQ(count, 2);

    LONG kind = 0;
    parts->GetKind(&kind);
    EXPECT_EQ(kind, LM_KIND_RELATION);
    ComPtr<LMAttribute> list;
    ASSERT_EQ(parts->GetValueList(CComVariant(LONG{1}), &list), S_OK);
    EXPECT_EQ(list.Get(), parts.Get());
}

TEST_F(ViewsTest, QueryClassViewsMatchesEveryCondition)
{
    struct Case {
        const char16_t* query;
        HRESULT hr;
        std::string names;
    };
    const Case cases[] = {
        {u"Class = Pump and Category = Equipment", S_OK, "ItemData "},
        {u"class = Pump", S_OK, "ItemData PumpOnly "},
        {u"Class = Part AND Category = Equipment", S_OK, ""},
        {u"Category = 'Other'", S_OK, "PumpOnly "},
        {u"Class = NoSuchClass", S_OK, ""},
        {u"Colour = red", E_INVALIDARG, ""},
        {u"Class Pump", E_INVALIDARG, ""},
    };
    for (const auto& c : cases) {
        ComPtr<LMClassViews> views;
        CComBSTR q(c.query);
        ASSERT_EQ(db->ClassLibraryObject()->QueryClassViews(q, &views), c.hr) << ToUtf8(c.query);
        std::string names;
        LONG n = 0;
        if (views) views->GetCount(&n);
        for (LONG i = 1; i <= n; ++i) {
            ComPtr<LMView> v;
            views->GetItem(CComVariant(i), &v);
            CComBSTR name;
            v->GetName(&name);
            names += Text(name) + " ";
        }
        EXPECT_EQ(names, c.names) << ToUtf8(c.query);
    }
}

TEST_F(ViewsTest, UnitClassGivesTheUnitOfAUnitSet)
{
    ComPtr<LMAttributeDefinition> property;
    ASSERT_EQ(Attr(item.Get(), u"Size")->GetPropertyObject(&property), S_OK);
    CComBSTR own;
    property->GetUnitText(&own);
    EXPECT_EQ(Text(own), "");
    ComPtr<LMUnitClass> unit;
    ASSERT_EQ(property->GetUnitClass(&unit), S_OK);
    for (auto [set, expected] : {std::pair{u"Imperial", "in"}, {u"IMPERIAL", "in"}, {u"Other", "m"}, {u"", "m"}}) {
        CComBSTR text;
        EXPECT_EQ(unit->GetUnit(CComVariant(set), &text), S_OK);
        EXPECT_EQ(Text(text), expected) << ToUtf8(set);
    }
    Attr(item.Get(), u"Tag")->GetPropertyObject(&property);
    EXPECT_EQ(property->GetUnitClass(&unit), S_FALSE);
}

TEST_F(ViewsTest, ConnectionTerminatorsAreTheItemsOfItsLinks)
{
    ComPtr<LMObject> conn = Make(u"Conn");
    ComPtr<LMAttribute> terminators = Attr(conn.Get(), u"Terminators");
    LONG count = -1;
    terminators->GetValueCount(&count);
    EXPECT_EQ(count, 0);

    ComPtr<LMObject> other = Make(u"Item");
    for (auto [linkName, target] : {std::pair{u"StartLink", item.Get()}, {u"EndLink", other.Get()}}) {
        ComPtr<LMObject> link = Make(u"Link");
        Attr(conn.Get(), linkName)->PutValue(CComVariant(), CComVariant(), CComVariant(static_cast<IDispatch*>(link.Get())));
        if (target == item.Get())
            Attr(link.Get(), u"Item")->PutValue(CComVariant(), CComVariant(), CComVariant(static_cast<IDispatch*>(target)));
    }
    terminators->GetValueCount(&count);
    EXPECT_EQ(count, 1); // the end link names no item yet
    ComPtr<LMObject> endLink;
    CComVariant v;
    Attr(conn.Get(), u"EndLink")->GetValue(CComVariant(), CComVariant(), &v);
    Attr(QueryTo<LMObject>(v.pdispVal).Get(), u"Item")
        ->PutValue(CComVariant(), CComVariant(), CComVariant(static_cast<IDispatch*>(other.Get())));
    terminators->GetValueCount(&count);
    ASSERT_EQ(count, 2);
    CComVariant first, second;
    terminators->GetValue(CComVariant(LONG{1}), CComVariant(), &first);
    terminators->GetValue(CComVariant(LONG{2}), CComVariant(), &second);
    EXPECT_EQ(Id(QueryTo<LMObject>(first.pdispVal).Get()), Id(item.Get()));
    EXPECT_EQ(Id(QueryTo<LMObject>(second.pdispVal).Get()), Id(other.Get()));
    EXPECT_EQ(terminators->PutValue(CComVariant(LONG{3}), CComVariant(), CComVariant(static_cast<IDispatch*>(item.Get()))),
              E_ACCESSDENIED);
    EXPECT_EQ(terminators->AddObjectValue(CComVariant(static_cast<IDispatch*>(item.Get())), CComVariant(), CComVariant(), nullptr),
              E_ACCESSDENIED);
}

TEST(ClassViewFile, RefusesViewsItCannotResolve)
{
    const char* bad[] = {
        R"(<ClassLibrary><Class Name="A"/><View Name="V" Class="B"/></ClassLibrary>)",
        R"(<ClassLibrary><Class Name="A"/><View Name="A" Class="A"/></ClassLibrary>)",
        R"(<ClassLibrary><Class Name="A"/><View Name="V" Class="A"><ViewAttribute Name="X" View="W"/></View></ClassLibrary>)",
        R"(<ClassLibrary><Class Name="A"/><View Name="V" Class="A"><ViewAttribute Name="X" Route="Y("/></View></ClassLibrary>)",
        R"(<ClassLibrary><UnitFamily Name="L" Stored="m"><Unit Text="x" Factor="-1"/></UnitFamily></ClassLibrary>)",
    };
    for (const char* text : bad) {
        std::unique_ptr<ClassLibrary> lib;
        std::u16string message;
        EXPECT_EQ(ClassLibrary::LoadText(text, lib, message), E_FAIL) << text;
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
    EXPECT_EQ(n, 1);
}

} // namespace
} // namespace objectdb::test
