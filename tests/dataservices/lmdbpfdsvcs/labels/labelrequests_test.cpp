// The label requests and the dimension set of all diagrams in-process, over the sample plant:
// what they leave in the database where the end-to-end tests cannot look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "labels/sampleplantfixture.h"
#include "win/winutf.h"

namespace {

using objectdb::ObjectId;
using namespace sample;

class LabelRequestsTest : public SamplePlantLabelsTest {
protected:
    lmhost::CallResult Call(const char16_t* request, const std::u16string& text) { return host->Call(request, text); }
    /// A value read at the qualifier as XML text; "<unset>" when there is none.
    std::u16string Value(ObjectId id, const OLECHAR* name, LONG qualifier = LM_CASE_BASE, LONG index = 0)
    {
        ComPtr<LMAttribute> attribute;
        GetAttributeObject(Obj(id), name, qualifier, attribute);
        if (index > 0) return IsAttributeValueSetAt(attribute, index) ? std::u16string(GetAttributeXMLTextAtBSTR(attribute, index).View()) : u"<unset>";
        CComVariant value;
        attribute->GetValue(CComVariant(), CComVariant(), &value);
        return VariantUtil::HasValue(value) ? std::u16string(GetAttributeXMLTextBSTR(attribute).View()) : u"<unset>";
    }
    /// A diagram of that name with a frame that draws one label whose definition for it names a
    /// template the store lacks.
    ObjectId FailingDiagram(const char16_t* name)
    {
        ObjectId diagram = DiagramWithFrames({1});
        objectdb::Builder build = Build();
        build.Name(diagram, name);
        ObjectId label = build.Create(u"LabelSymbol");
        build.Add(HeldId(diagram, u"CurrentSchematic"), u"DrawnElements", label);
        ObjectId definition = build.CreateIn(label, u"Labels", u"Label");
        build.SetText(definition, u"TemplateId", u"Missing").Set(definition, u"DiagramId", CComVariant(LONG(diagram)));
        return diagram;
    }
    /// The texts of the messages of a call's result, in order.
    static std::vector<std::u16string> Texts(const lmhost::CallResult& r)
    {
        std::vector<std::u16string> texts;
        for (const lmhost::HostMessage& m : r.messages) texts.push_back(m.text);
        return texts;
    }
};

TEST_F(LabelRequestsTest, AnEmptyFromCaseValueNeverClearsTheToCaseValue)
{
    // S-1 in case 2 has a temperature and no pressure.
    lmhost::CallResult r = Call(u"RadAzuDiagram::CopyLabelCase",
                                u"<CopyLabelCase DocumentId=\"2\" LabelSymbolId=\"74\" FromCaseId=\"2\" ToCaseId=\"1\"/>");
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_EQ(Value(kS1, u"Temperature", 1), u"303.15");
    EXPECT_EQ(Value(kS1, u"Pressure", 1), u"250000");
    EXPECT_EQ(Value(kS1, u"Temperature", 2), u"303.15");
}

TEST_F(LabelRequestsTest, ALabelHiddenTwiceOnADiagramStaysHiddenAfterOneShow)
{
    const std::u16string label = u" DocumentId=\"2\"><Label ServerReference=\"74\"/>";
    ASSERT_EQ(Call(u"RadAzuDiagram::HideLabels", u"<HideLabels" + label + u"</HideLabels>").hr, S_OK);
    Build().Set(kS1Case1Label, u"HiddenOn", CComVariant(LONG(kPfd100)), 2);
    ASSERT_EQ(Call(u"RadAzuDiagram::ShowLabels", u"<ShowLabels" + label + u"</ShowLabels>").hr, S_OK);
    EXPECT_EQ(Value(kS1Case1Label, u"HiddenOn", LM_CASE_BASE, 1), u"<unset>");
    EXPECT_EQ(Value(kS1Case1Label, u"HiddenOn", LM_CASE_BASE, 2), u"2");
    EXPECT_TRUE(main->LabelIsHidden(Obj(kS1Case1Label).Get(), kPfd100));
    // Shown in the diagram's default case, with the template's units.
    EXPECT_EQ(main->m_currentCase, 1);
    ComPtr<LMObject> definition;
    main->GetLabelDefinition(definition, Obj(kS1Case1Label).Get(), kPfd100, false);
    EXPECT_EQ(Value(GetObjectId(definition), u"Units", LM_CASE_BASE, 2), u"Pa");
}

TEST_F(LabelRequestsTest, TheDiagramsThatFailAreToldInOneSortedMessageAndTheRestSwitch)
{
    // Sorted and told once without regard to case; a diagram without a name ends its line.
    for (const char16_t* name : {u"B-one", u"a-two", u"A-TWO", u""}) FailingDiagram(name);
    HRESULT hr = E_UNEXPECTED;
    lmhost::CallResult r = host->Run([&] {
        hr = main->ChangeDiagramDimensionSet(CComBSTR(u"Metric"));
        return hr;
    });
    EXPECT_EQ(hr, S_OK);
    const std::u16string line = u"No template named Missing in the template store - ";
    // Each failing label's trigger reports its failure as it is refreshed; the diagrams come after.
    std::vector<std::u16string> texts = Texts(r);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), u"The following error(s) occured while changing the dimension set...\n\n" + line + u"\n" +
                                line + u"a-two\n" + line + u"B-one");
    for (size_t i = 0; i + 1 < texts.size(); ++i)
        EXPECT_EQ(texts[i].rfind(u"<LMError Desc=\"No template named Missing in the template store\"", 0), 0u);
    EXPECT_EQ(Value(kS1Case1Definition, u"UnitSet"), u"Metric");
    EXPECT_EQ(Value(kS1Case1Definition, u"Units", LM_CASE_BASE, 1), u"degC");
}

TEST_F(LabelRequestsTest, NoUnitSetNameLeavesAnEmptyOneAndTheStoredUnits)
{
    HRESULT hr = E_UNEXPECTED;
    lmhost::CallResult r = host->Run([&] {
        hr = main->ChangeDiagramDimensionSet(nullptr);
        return hr;
    });
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(Value(kS1Case1Definition, u"UnitSet"), u"");
    EXPECT_EQ(Value(kS1Case1Definition, u"Units", LM_CASE_BASE, 2), u"Pa");
}

} // namespace
