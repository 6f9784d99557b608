/*
 * Checks the free functions that read, write and convert attribute values of stored objects. Each
 * test gets a fresh database with two objects, puts values through attribute handles or the setter
 * functions, and reads them back through the functions under test. Failures arrive as exceptions,
 * which a helper turns into a pair of result code and description for comparison. Positions in
 * lists count from one.
 */
#include "attributeaccess.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "lmcomexception.h"
#include "servicefixture.h"

namespace {

/// One Item (id `item`) and one Sheet, over the test library.
class AttributeAccessTest : public TracedTest {
protected:
    void SetUp() override
    {
        TracedTest::SetUp();
        db = MakeTestDatabase();
        objectdb::Builder build(db->GetStore());
        item = build.Create(u"Item");
        other = build.Create(u"Sheet");
        object = db->GetStore().Handle(item);
    }

    // The lookup is itself one of the functions under test and raises for an unknown name, so a
    // mistyped name ends the test with an exception and not with a null handle.
    ComPtr<LMAttribute> Attribute(const OLECHAR* name)
    {
        ComPtr<LMAttribute> attribute;
        GetAttributeObject(object, name, attribute);
        return attribute;
    }
    void Put(const OLECHAR* name, const VARIANT& value)
    {
        // A failed ASSERT leaves just this helper; the calling test runs on with the value unset.
        ASSERT_EQ(Attribute(name)->PutValue(CComVariant(), CComVariant(), value), S_OK);
    }

    /// Runs f, which must raise; answers the HRESULT and the first Desc of its description.
    template <class F>
    std::pair<HRESULT, std::u16string> Raised(F f)
    {
        // Other exception types pass through to the test framework, which reports them as a
        // failure of the test.
        try {
            f();
        } catch (const LMComException& e) {
            CComBSTR text;
            // An exception may come without an error object; the description then stays empty.
            if (e.errorInfo) e.errorInfo->GetDescription(&text);
            return {e.hr, FirstDesc(std::u16string(text.View()))};
        }
        ADD_FAILURE() << "nothing was raised";
        return {S_OK, u""};
    }

    // Declared before the object handle, so that the handle is released first when the members are
    // destroyed in reverse order.
    std::unique_ptr<objectdb::Database> db;
    objectdb::ObjectId item = 0, other = 0;
    ComPtr<LMObject> object;
};

TEST_F(AttributeAccessTest, AbsentValuesAreNoError)
{
    // Starts as true, so that a false afterwards can come from nowhere but the call; the same
    // holds for the reset below.
    bool present = true;
    EXPECT_EQ(GetAttributeIntegerAt(Attribute(u"Count"), 1, &present), 0);
    EXPECT_FALSE(present);
    present = true;
    EXPECT_EQ(GetAttributeReal(Attribute(u"Size"), &present), 0.0);
    EXPECT_FALSE(present);
    EXPECT_EQ(GetAttributeXMLTextAtBSTR(Attribute(u"Sizes"), 3), u"");
    EXPECT_TRUE(GetAttributeObjectAtPtr(Attribute(u"Items"), 1) == nullptr);
}

TEST_F(AttributeAccessTest, TextsConvertWhenTheyHoldNumbers)
{
    Put(u"Text", CComVariant(u"12"));
    bool present = false;
    EXPECT_EQ(GetAttributeInteger(Attribute(u"Text"), &present), 12);
    EXPECT_TRUE(present);
    EXPECT_EQ(GetAttributeReal(Attribute(u"Text")), 12.0);
}

TEST_F(AttributeAccessTest, ConversionFailuresCarryTheirMessages)
{
    Put(u"Text", CComVariant(u"twelve"));
    // Count gets a number so that the object read in the table fails over the kind of value and
    // not over a missing one.
    Put(u"Count", CComVariant(LONG(3)));
    ComPtr<LMAttribute> text = Attribute(u"Text");
    // The reads are stored as functions and run inside Raised, where their exceptions are
    // expected. The messages are compared exactly, including the small difference between "a real"
    // for the plain read and "a Real" for the indexed one.
    const struct {
        std::function<void()> read;
        const char16_t* message;
    } cases[] = {
        {[&] { GetAttributeInteger(text); }, u"Cannot coerce attribute to an integer"},
        {[&] { GetAttributeIntegerAt(text, 1); }, u"Cannot coerce attribute to an integer"},
        {[&] { GetAttributeReal(text); }, u"Cannot coerce attribute to a real"},
        {[&] { GetAttributeRealAt(text, 1); }, u"Cannot coerce attribute to a Real"},
        {[&] { GetAttributeBoolean(text); }, u"Cannot coerce attribute to a Boolean"},
        {[&] { GetAttributeObjectAtPtr(text, 1); }, u"Cannot coerce attribute value into an object"},
        {[&] {
             ComPtr<LMObject> o;
             GetCheckedObjectAttribute(object, u"Count", -1, o);
         },
         u"Attribute Count is not an object attribute"},
        {[&] { CoerceToLMView(CComVariant(LONG(1))); }, u"Unable to coerce argument to an LMView"},
    };
    for (const auto& c : cases) {
        auto [hr, desc] = Raised(c.read);
        EXPECT_TRUE(FAILED(hr));
        EXPECT_EQ(desc, c.message);
    }
}

TEST_F(AttributeAccessTest, NullObjectsAndAttributesAreRefusedWithEPointer)
{
    EXPECT_EQ(Raised([] { GetAttributeInteger(nullptr); }).first, E_POINTER);
    EXPECT_EQ(Raised([] { ComPtr<LMAttribute> a; GetAttributeObject(nullptr, u"Count", a); }).first, E_POINTER);
    EXPECT_EQ(Raised([] { AddObjectToAttribute(nullptr, nullptr); }).first, E_POINTER);
    EXPECT_EQ(Raised([] { ObjectHasAttribute(nullptr, u"Count"); }).first, E_POINTER);
    // The id lookup is the exception among these calls: a null object yields 0 and raises nothing.
    EXPECT_EQ(GetObjectId(nullptr), 0);
}

TEST_F(AttributeAccessTest, MissingAttributeIsNamed)
{
    auto [hr, desc] = Raised([&] { GetIntegerAttribute(object, u"NoSuchAttribute", -1); });
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(desc, u"Attribute NoSuchAttribute not found");
}

TEST_F(AttributeAccessTest, WritesReadBack)
{
    ComPtr<LMObject> sheet = db->GetStore().Handle(other);
    // The index -1 goes with an attribute's single value, here for writing and further down for
    // reading.
    SetIntegerAttribute(object, u"Count", -1, 5);
    SetRealAttribute(object, u"Size", -1, 2.5);
    SetObjectAttribute(object, u"Other", sheet);
    // Writing position 2 of an empty list extends it, so the count below is 2 although position 1
    // was not written.
    PutAttributeValueIndexedReal(Attribute(u"Sizes"), 2, 0.125);
    AddObjectToAttribute(Attribute(u"Items"), sheet);
    AddObjectToAttribute(Attribute(u"Items"), object);

    EXPECT_EQ(GetIntegerAttribute(object, u"Count", -1), 5);
    EXPECT_EQ(GetRealAttribute(object, u"Size", -1), 2.5);
    ComPtr<LMObject> value;
    GetCheckedObjectAttribute(object, u"Other", -1, value);
    EXPECT_EQ(GetObjectId(value), other);
    EXPECT_EQ(GetAttributeValueCount(Attribute(u"Sizes")), 2);
    EXPECT_EQ(GetAttributeXMLTextAtBSTR(Attribute(u"Sizes"), 2), u"0.125");
    EXPECT_EQ(GetObjectId(GetAttributeObjectAtPtr(Attribute(u"Items"), 2)), item);
    EXPECT_TRUE(ObjectHasAttribute(sheet, u"SheetSize"));
    EXPECT_FALSE(ObjectHasAttribute(sheet, u"Count"));
    EXPECT_FALSE(IsObjectClassMember(sheet, u"Item"));
    // Class names match without regard to case, while GetClassName answers the spelling of the
    // class itself.
    EXPECT_TRUE(IsObjectClassMember(sheet, u"sheet"));
    EXPECT_EQ(GetClassName(GetObjectClass(sheet)), u"Sheet");
}

TEST_F(AttributeAccessTest, TheObjectValuePutSetsASingleValueAndTakesTheObjectOutOfAList)
{
    ComPtr<LMObject> sheet = db->GetStore().Handle(other);
    PutAttributeValueObject(Attribute(u"Other"), sheet.Get());
    ComPtr<LMObject> value;
    GetCheckedObjectAttribute(object, u"Other", -1, value);
    EXPECT_EQ(GetObjectId(value), other);
    // The list becomes item, sheet, item. Putting the sheet then removes it and leaves item, item,
    // which also shows that duplicates are kept and that the put adds nothing to a list.
    for (LMObject* listed : {object.Get(), sheet.Get(), object.Get()})
        AddObjectToAttribute(Attribute(u"Items"), listed);
    PutAttributeValueObject(Attribute(u"Items"), sheet.Get());
    ComPtr<LMAttribute> items = Attribute(u"Items");
    ASSERT_EQ(GetAttributeValueCount(items), 2);
    EXPECT_EQ(GetObjectId(GetAttributeObjectAtPtr(items, 1)), item);
    EXPECT_EQ(GetObjectId(GetAttributeObjectAtPtr(items, 2)), item);
}

TEST_F(AttributeAccessTest, UnsetAtZeroClearsTheDefaultValue)
{
    Put(u"Count", CComVariant(LONG(9)));
    // Index 0 addresses the single value here; the following read must report it as absent and not
    // as 9.
    UnsetAttributeValue(Attribute(u"Count"), 0);
    bool present = true;
    GetAttributeInteger(Attribute(u"Count"), &present);
    EXPECT_FALSE(present);
}

} // namespace
