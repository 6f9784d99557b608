// "RadAzuDiagram::AddFitting" in a host over the repository's class library, and the method
// lookup through a class list of stand-in classes.
#include <memory>
#include <string>
#include <vector>
#include "editing/addfitting.h"
#include "objectdbstubs.h"
#include "rules/diagramrulesfixture.h"
#include "win/winutf.h"

namespace {

class AddFittingTest : public DiagramRulesTest {
protected:
    lmhost::CallResult Add(const std::u16string& parent, const std::u16string& type)
    {
        return host->Call(u"RadAzuDiagram::AddFitting", u"<AddFitting Parent=\"" + parent + u"\" Type=\"" + type + u"\"/>");
    }
    LONG FittingNodes()
    {
        SortedIdSet ids;
        main->GetAllInstanceIds(u"FittingNode", &ids);
        return ids.Count();
    }
    /// The bare text of an answer: what stands between <Response> and </Response>.
    static std::u16string AnswerText(const std::u16string& document)
    {
        const size_t open = document.find(u"<Response>");
        if (open == std::u16string::npos) return u"";
        const size_t start = open + 10;
        return document.substr(start, document.find(u"</Response>") - start);
    }
};

// A pump takes a fitting node in its FittingNode: the answer is the new fitting's id, bare.
TEST_F(AddFittingTest, AParentWithASlotTakesTheNewFittingAndAnswersItsId)
{
    objectdb::ObjectId pump = Build().Create(u"Pump");
    lmhost::CallResult r = Add(ToU16(pump), u"FittingNode");
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    const LONG fitting = HeldId(pump, u"FittingNode");
    EXPECT_GT(fitting, LONG(pump));
    EXPECT_EQ(AnswerText(r.document), ToU16(fitting)) << ToUtf8(r.document);
    EXPECT_EQ(FittingNodes(), 1);
}

// Refusals and the requests that do nothing: no fitting is left behind by any of them.
TEST_F(AddFittingTest, NoFittingIsLeftByARefusalOrAParentBelowOne)
{
    objectdb::ObjectId pump = Build().Create(u"Pump"), connection = Build().Create(u"MaterialPfdConnection"),
                       connector = Build().Create(u"Connector");
    struct Row {
        std::u16string parent;
        const char16_t* type;
        HRESULT hr;
        std::u16string desc; ///< what the description says; empty for a success
    };
    const Row rows[] = {
        {u"0", u"FittingNode", S_OK, u""},
        {u"-3", u"FittingNode", S_OK, u""},
        {ToU16(connector), u"FittingNode", E_FAIL, u"Failed to find a slot to accept the fitting"},
        // A connection is drawn by connectors but is none: no fitting is made for it.
        {ToU16(connection), u"FittingNode", E_INVALIDARG, u"Attempt to add a fitting to non graphical item"},
        {ToU16(pump), u"Text", E_INVALIDARG, u"Attempt to add a fitting to non graphical item"},
        {u"99999", u"FittingNode", LM_E_NOOBJECT, u"Unable to find a parent object matching this Id"},
        {u"99999999999", u"FittingNode", E_INVALIDARG, u"The value '99999999999' of Parent is not a whole number"},
        {ToU16(pump), u"NoSuchClass", E_FAIL, u"Unable to find a fitting of this class in the class library"},
    };
    for (const Row& row : rows) {
        lmhost::CallResult r = Add(row.parent, row.type);
        EXPECT_EQ(r.hr, row.hr) << ToUtf8(row.parent) << ToUtf8(r.errorDescription);
        EXPECT_NE(r.errorDescription.find(row.desc), std::u16string::npos) << ToUtf8(r.errorDescription);
        EXPECT_EQ(AnswerText(r.document), u"") << ToUtf8(r.document);
        EXPECT_EQ(FittingNodes(), 0) << ToUtf8(row.parent);
    }
    // The user is told once; the failure's own report comes beside it.
    lmhost::CallResult r = Add(ToU16(connector), u"FittingNode");
    std::vector<std::u16string> told;
    for (const lmhost::HostMessage& message : r.messages)
        if (message.kind == lmhost::HostMessage::Kind::Report) told.push_back(message.text);
    EXPECT_EQ(told, std::vector<std::u16string>{u"Failed to find a slot to accept the fitting"});
}

// A class that adds its own fittings: only the method's name is answered, and the fitting's
// class must still be known.
TEST_F(AddFittingTest, AParentClassWithTheMethodIsAnsweredWithItsName)
{
    host->Library().RegisterMethod(u"Equipment", u"LMRadAzu__AddFitting", [](LMObject*, SAFEARRAY*, VARIANT*) { return S_OK; });
    const std::u16string pump = ToU16(Build().Create(u"Pump"));
    lmhost::CallResult r = Add(pump, u"FittingNode");
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_EQ(AnswerText(r.document), u"LMRadAzu__AddFitting");
    EXPECT_EQ(FittingNodes(), 0);
    EXPECT_EQ(Add(pump, u"NoSuchClass").hr, E_FAIL);
}

/// A class that answers HasMethod with its own verdict and hands out a prepared class list.
class ListedClass : public StubClass {
public:
    HRESULT HasMethod(BSTR, VARIANT_BOOL* has) override
    {
        *has = offers ? VARIANT_TRUE : VARIANT_FALSE;
        return hasMethodResult;
    }
    HRESULT GetClassList(SAFEARRAY** classes) override
    {
        ++listed;
        return SafeArrayCopy(list, classes);
    }
    bool offers = false;
    HRESULT hasMethodResult = S_OK;
    SAFEARRAY* list = nullptr; ///< owned by the test
    int listed = 0;
};

ComPtr<CComObject<ListedClass>> Class(bool offers, HRESULT hasMethodResult = S_OK)
{
    ComPtr<CComObject<ListedClass>> cls = MakeComObject<ListedClass>();
    cls->offers = offers;
    cls->hasMethodResult = hasMethodResult;
    return cls;
}

using SafeArrayHolder = std::unique_ptr<SAFEARRAY, decltype(&SafeArrayDestroy)>;

/// A list of VARIANT elements (one dimension, or two of one row) holding the values.
SafeArrayHolder VariantList(const std::vector<CComVariant>& values, UINT dimensions = 1)
{
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(values.size()), 0}, {1, 0}};
    SafeArrayHolder list(SafeArrayCreate(VT_VARIANT, dimensions, bounds), SafeArrayDestroy);
    for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) {
        LONG indices[2] = {i, 0};
        SafeArrayPutElement(list.get(), indices, const_cast<CComVariant*>(&values[static_cast<size_t>(i)]));
    }
    return list;
}

/// A list of IDispatch elements.
SafeArrayHolder DispatchList(const std::vector<IDispatch*>& classes)
{
    SafeArrayHolder list(SafeArrayCreateVector(VT_DISPATCH, 1, static_cast<ULONG>(classes.size())), SafeArrayDestroy);
    for (LONG i = 0; i < static_cast<LONG>(classes.size()); ++i) {
        LONG index = i + 1;
        SafeArrayPutElement(list.get(), &index, classes[static_cast<size_t>(i)]);
    }
    return list;
}

// The class itself first, then its class list in index order; what is no class is passed over,
// a list of two dimensions counts as empty, and a failing HasMethod is answered.
TEST(FindFittingMethodTest, AsksTheClassThenEachClassOfItsList)
{
    auto no = Class(false), yes = Class(true), failing = Class(false, E_FAIL);
    auto asVariant = [](IDispatch* cls) { return CComVariant(cls); };
    struct Row {
        const char* what;
        bool classOffers;
        SafeArrayHolder list;
        HRESULT hr;
        VARIANT_BOOL found;
    };
    Row rows[] = {
        {"its own method", true, SafeArrayHolder(nullptr, SafeArrayDestroy), S_OK, VARIANT_TRUE},
        {"no list", false, SafeArrayHolder(nullptr, SafeArrayDestroy), S_OK, VARIANT_FALSE},
        {"variants", false, VariantList({CComVariant(u"Pump"), asVariant(no.Get()), CComVariant(), asVariant(yes.Get())}), S_OK,
         VARIANT_TRUE},
        {"dispatch pointers", false, DispatchList({no.Get(), yes.Get()}), S_OK, VARIANT_TRUE},
        {"no class offers it", false, VariantList({asVariant(no.Get()), asVariant(no.Get())}), S_OK, VARIANT_FALSE},
        {"two dimensions", false, VariantList({asVariant(yes.Get())}, 2), S_OK, VARIANT_FALSE},
        {"a failing class", false, VariantList({asVariant(failing.Get()), asVariant(yes.Get())}), E_FAIL, VARIANT_FALSE},
    };
    for (Row& row : rows) {
        auto parent = Class(row.classOffers);
        parent->list = row.list.get();
        VARIANT_BOOL found = VARIANT_FALSE;
        EXPECT_EQ(AddFittingHandler::FindFittingMethod(parent.Get(), u"LMRadAzu__AddFitting", &found), row.hr) << row.what;
        EXPECT_EQ(found, row.found) << row.what;
        EXPECT_EQ(parent->listed, row.classOffers ? 0 : 1) << row.what;
        SetErrorInfo(0, nullptr);
    }
}

} // namespace
