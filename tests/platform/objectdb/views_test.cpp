// Class views, view objects and their attributes, and values seen as views.
#include "viewsfixture.h"

namespace objectdb::test {
namespace {

// Walks the declaration of ItemData in the fixture's library, with no object involved: its own
// properties, then its attributes by position, then by name.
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
    // Positions start at 1 and follow the order of declaration, so index 5 is the first one past
    // the four attributes.
    for (LONG i = 1; i <= n; ++i) {
        ComPtr<LMViewAttributeDefinition> d;
        ASSERT_EQ(defs->GetItem(CComVariant(i), &d), S_OK);
        CComBSTR dn;
        LONG kind = 0;
        d->GetName(&dn);
        d->GetKind(&kind);
        listed += Text(dn) + "/" + std::to_string(kind) + " ";
    }
    // The kind comes from what the attribute leads to, not from how many values it holds: Notes
    // holds many texts and has kind 1 like Tag, and P1_Weight passes through Parts but ends in a
    // number, so it has kind 1 too. Parts ends in objects and has kind 3.
    EXPECT_EQ(listed, "Tag/1 P1_Weight/1 Parts/3 Notes/1 ");
    ComPtr<LMViewAttributeDefinition> none;
    EXPECT_EQ(defs->GetItem(CComVariant(LONG{5}), &none), DISP_E_BADINDEX);

    // The lower-case spelling still finds P1_Weight, so names are looked up without regard to
    // case.
    CComBSTR weight(u"p1_weight"), parts(u"Parts"), tag(u"Tag"), missing(u"Nope");
    EXPECT_EQ(v->GetAttributeRoute(weight, 1, &route), S_OK);
    EXPECT_EQ(Text(route), "Parts[Name=\"P1\"].Weight");
    CComBSTR noRoute;
    // An unknown name is an answer, S_FALSE, and not an error; the definition lookup below follows
    // the same rule.
    EXPECT_EQ(v->GetAttributeRoute(missing, 1, &noRoute), S_FALSE);

    ComPtr<LMViewAttributeDefinition> d;
    ASSERT_EQ(v->GetAttributeDefinition(parts, &d), S_OK);
    ComPtr<LMView> inner;
    ASSERT_EQ(d->GetInternalView(&inner), S_OK);
    CComBSTR innerName;
    inner->GetName(&innerName);
    EXPECT_EQ(Text(innerName), "PartData");
    ASSERT_EQ(v->GetAttributeDefinition(tag, &d), S_OK);
    // Tag declares no View, so it has no internal view to give.
    EXPECT_EQ(d->GetInternalView(&inner), S_FALSE);
    EXPECT_EQ(v->GetAttributeDefinition(missing, &d), S_FALSE);
}

TEST_F(ViewsTest, ClassIsItsOwnViewAndObjectsAreViewsOfThemselves)
{
    // No view named Part is declared, so the name leads to the class, which answers as a view with
    // its own two attributes, Name and Weight.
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
    // Objects are compared by id, so the check does not depend on both calls giving the same
    // interface pointer.
    EXPECT_EQ(Id(shown.Get()), Id(item.Get()));
    EXPECT_EQ(Id(QueryTo<LMObject>(self.Get()).Get()), Id(item.Get()));
    // A class seen as a view has no object behind it: GetClass, which gave the object itself for
    // self, has nothing to give, and the view object interface is absent.
    EXPECT_EQ(classView->GetClass(&shown), S_FALSE);
    EXPECT_FALSE(QueryTo<LMViewObject>(classView.Get()));
}

// Follows one view object from an empty item to an item with a part. The order matters: the first
// reads and the refused write need an item without parts, and later steps need the part P1.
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
    // The attribute can be fetched while its route reaches nothing, but a plain write does not
    // create the part on the way; it fails.
    EXPECT_EQ(p1->PutValue(CComVariant(), CComVariant(), CComVariant(1.0)), E_FAIL); // no part P1 yet

    ComPtr<LMObject> part = AddPart(u"P1");
    // The filter Name="P1" now matches the added part, so the same request leads to that part's
    // Weight.
    ASSERT_EQ(seen->GetAttribute(CComVariant(u"P1_Weight"), CComVariant(LONG{0}), CComVariant(), &p1), S_OK);
    ASSERT_EQ(p1->PutValue(CComVariant(), CComVariant(), CComVariant(2.5)), S_OK);
    CComVariant w;
    // Read from the part directly, to show that the value landed in the part's own attribute and
    // not in the view object.
    Attr(part.Get(), u"Weight")->GetValue(CComVariant(), CComVariant(), &w);
    EXPECT_EQ(w.dblVal, 2.5);
    // The attribute keeps the name the view gives it, although the route ends in Weight.
    CComBSTR shown;
    p1->GetName(&shown);
    EXPECT_EQ(Text(shown), "P1_Weight");

    ASSERT_EQ(seen->GetAttributes(CComVariant(), &list), S_OK);
    // The type follows the value held and not the declaration: P1_Weight went from 0 to 2 once 2.5
    // was written, Parts from 0 to 3 once it held a part, and Tag and Notes are still empty.
    EXPECT_EQ(Names(list.Get()), (std::vector<std::string>{"Tag:0", "P1_Weight:2", "Parts:3", "Notes:0"}));

    // A dotted route through a relation and the related view's attribute.
    ComPtr<LMAttribute> label;
    // Label is no attribute of Part. It is found through PartData, the view that ItemData names
    // for Parts, whose Label has the route Name, so the text is the part's name.
    ASSERT_EQ(seen->GetAttribute(CComVariant(u"Parts.Label"), CComVariant(), CComVariant(), &label), S_OK);
    CComBSTR text;
    label->GetText(CComVariant(), &text);
    EXPECT_EQ(Text(text), "P1");
    EXPECT_EQ(seen->GetAttribute(CComVariant(u"NoSuch"), CComVariant(), CComVariant(), &label), S_FALSE);
    // The out pointer held the Label attribute before the call and has to come back empty.
    EXPECT_FALSE(label);

    // The lookup by name fails for a name the view does not have.
    CComVariant byName, missing;
    // Size is an attribute of the class Item, but ItemData does not list it, so the view hides it.
    CComBSTR tag(u"Tag"), size(u"Size");
    EXPECT_EQ(seen->GetAttribute(tag, CComVariant(), &byName), S_OK);
    EXPECT_EQ(byName.vt, VT_DISPATCH);
    EXPECT_EQ(seen->GetAttribute(size, CComVariant(), &missing), DISP_E_MEMBERNOTFOUND);
}

TEST_F(ViewsTest, GetViewObjectAppliesOnlyToTheViewsClass)
{
    ComPtr<IDispatch> d;
    // The item is an Item and PumpOnly shows the derived class Pump, so the view does not apply.
    // That is S_FALSE with no object, unlike the invalid arguments below.
    EXPECT_EQ(item->GetViewObject(CComVariant(u"PumpOnly"), &d), S_FALSE);
    EXPECT_FALSE(d);
    ComPtr<LMObject> pump = Make(u"Pump");
    EXPECT_EQ(pump->GetViewObject(CComVariant(u"ItemData"), &d), S_OK); // a view of an ancestor
    ComPtr<LMView> view = Named(u"ItemData");
    // The view may be given as an object as well as by name.
    EXPECT_EQ(pump->GetViewObject(CComVariant(static_cast<IDispatch*>(view.Get())), &d), S_OK);
    EXPECT_EQ(item->GetViewObject(CComVariant(LONG{3}), &d), E_INVALIDARG);
    EXPECT_EQ(item->GetViewObject(CComVariant(u"NoView"), &d), E_INVALIDARG);
    EXPECT_EQ(item->GetViewObject(CComVariant(), nullptr), E_POINTER);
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
    // Tag holds text, and the type mismatch is reported even though it has no value yet.
    EXPECT_EQ(Attr(item.Get(), u"Tag")->GetValueAsView(CComVariant(), &v), DISP_E_TYPEMISMATCH);

    // The item has one part, so asking for the second for update makes it and the count goes from
    // 1 to 2. The plain read of the same index above gave S_FALSE and made nothing.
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
    // The list is the very same attribute object, so pointers can be compared here.
    EXPECT_EQ(list.Get(), parts.Get());
}

} // namespace
} // namespace objectdb::test
