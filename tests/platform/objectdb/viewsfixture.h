/*
 * Loads a class library from text, builds a database on it and gives each test one fresh Item to
 * work on. The helpers create objects, fetch attributes and views through the COM-style interfaces
 * and turn results into plain strings and numbers for comparison. They all work on the one
 * database and item that the constructor sets up, so changes made by one helper are seen by the
 * next within a test. Calls expected to succeed are mostly checked inside the helpers, and tests
 * check the returned pointers.
 */
#pragma once
// A database over a small class library of its own (classes, views, a unit family, a derived
// list), for the class view, unit and derived list tests.

#include <gtest/gtest.h>
#include "objectdb/database.h"
#include "objectdb/objectdb.h"
#include "win/winutf.h"

namespace objectdb::test {

// Tests depend on details here: the order of the attributes in ItemData, Size being left out of
// it, Pump deriving from Item, and PartData having no category. The route of P1_Weight is in
// single quotes because its filter contains double quotes.
inline constexpr const char* kViewsLibrary = R"(<ClassLibrary>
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

inline std::string Text(const CComBSTR& b) { return ToUtf8(b.View()); }

class ViewsTest : public ::testing::Test {
protected:
    ViewsTest()
    {
        std::unique_ptr<ClassLibrary> lib;
        std::u16string message;
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(ClassLibrary::LoadText(kViewsLibrary, lib, message), S_OK) << ToUtf8(message);
        db = std::make_unique<Database>(std::shared_ptr<ClassLibrary>(std::move(lib)));
        // Make uses db, so the item can only be created after the database.
        item = Make(u"Item");
    }

    ComPtr<LMObject> Make(const char16_t* cls)
    {
        ComPtr<LMObject> o;
        CComBSTR name(cls);
        EXPECT_EQ(db->ObjectStore()->CreateObject(name, &o), S_OK);
        return o;
    }
    // Gives null when the object does not answer S_OK for the name, so a caller that chains a call
    // on the result must name an attribute the object has.
    static ComPtr<LMAttribute> Attr(LMObject* o, const char16_t* name, CComVariant q = CComVariant())
    {
        CComVariant v;
        CComBSTR n(name);
        if (o->GetAttribute(n, q, &v) != S_OK) return nullptr;
        // The variant drops its reference on return; the returned pointer holds its own.
        return QueryTo<LMAttribute>(v.pdispVal);
    }
    // A null object gives 0, so tests can pass a pointer without checking it first.
    static LONG Id(LMObject* o)
    {
        LONG id = 0;
        if (o) o->GetId(&id);
        return id;
    }
    /// A part added to the item's Parts with the name.
    ComPtr<LMObject> AddPart(const char16_t* name)
    {
        // The part starts as a free object and is named before it joins the item, so routes such
        // as Parts[Name="P1"] can find it as soon as it is in Parts.
        ComPtr<LMObject> p = Make(u"Part");
        Attr(p.Get(), u"Name")->PutValue(CComVariant(), CComVariant(), CComVariant(name));
        Attr(item.Get(), u"Parts")->AddObjectValue(CComVariant(static_cast<IDispatch*>(p.Get())), CComVariant(true), CComVariant(), nullptr);
        return p;
    }
    // The name may be that of a view or of a class, since a class also answers as a view.
    ComPtr<LMView> Named(const char16_t* name)
    {
        ComPtr<IDispatch> d;
        CComBSTR n(name);
        EXPECT_EQ(db->ClassLibraryObject()->GetNamedObject(n, &d), S_OK);
        return QueryTo<LMView>(d.Get());
    }
    // Expects the view to apply to the object; tests for a view that does not apply call
    // GetViewObject directly.
    ComPtr<LMViewObject> Seen(LMObject* o, const char16_t* view)
    {
        ComPtr<IDispatch> d;
        EXPECT_EQ(o->GetViewObject(CComVariant(view), &d), S_OK);
        return QueryTo<LMViewObject>(d.Get());
    }
    // Lists the attributes in order as "name:type", for example "P1_Weight:2" once a weight is
    // held.
    static std::vector<std::string> Names(LMViewObjectAttributes* list)
    {
        std::vector<std::string> out;
        LONG n = 0;
        list->GetCount(&n);
        for (LONG i = 1; i <= n; ++i) {
            ComPtr<LMAttribute> a;
            EXPECT_EQ(list->GetItem(CComVariant(i), &a), S_OK);
            CComBSTR name;
            // Starts at -1 so that a call that sets no type shows up in the text and is not
            // mistaken for type 0, an empty value.
            LONG type = -1;
            a->GetName(&name);
            a->GetValueType(CComVariant(), &type);
            out.push_back(Text(name) + ":" + std::to_string(type));
        }
        return out;
    }

    // Members are destroyed in reverse order, so item lets go of its object before the database is
    // destroyed. Keep db declared first.
    std::unique_ptr<Database> db;
    ComPtr<LMObject> item;
};

} // namespace objectdb::test
