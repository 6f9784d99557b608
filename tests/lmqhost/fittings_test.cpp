// A fitting presents a part of what its symbol presents, end to end over saved copies of the
// sample plant: a request that would leave a nozzle symbol presenting another item's nozzle, or
// an item that owns it not, is refused naming both objects and leaves the plant as it was
// (a replace either way, a modify re-presenting the symbol or the fitting, a fitting added to a
// symbol); those that keep it (a replace by the item's own nozzle, copies and clones of a symbol
// with its fittings, of another item) are served, the fixture's check finds the plant whole, and
// a later process pages the piping diagram and exports it without a message.
#include <string>
#include <vector>

#include "lmqhostfixture.h"
#include "samplesteps.h"

namespace fittingstest {

using namespace lmqhosttest;

std::string Replace(const char* from, const char* to)
{
    return Request("RadAzuDiagram::ReplaceObject", std::string("<Replace From=\"") + from + "\" To=\"" + to + "\"/>");
}

/// A modify message on PID-101 (37) giving the drawn element another object to present.
std::string Represent(const char* drawn, const char* object)
{
    return Request("RadAzuDiagram::Modify", std::string("<Modifications DocumentId=\"37\"><Modify><AnnotationElement ServerReference=\"") +
                                                drawn + "\"><PresentedObjectReference ServerReference=\"" + object +
                                                "\"/></AnnotationElement></Modify></Modifications>");
}

std::string Copy(const std::string& objects, const char* clone)
{
    return Request("RadAzuDiagram::CopyObjects",
                   std::string("<Copy DocumentId=\"37\" dX=\"0.1\" Clone=\"") + clone + "\">" + objects + "</Copy>");
}

class FittingsTest : public SampleStepTest {
protected:
    /// PID-101 paged and exported whole without a message by a later process.
    void ExpectReadWhole()
    {
        std::vector<xmlNode*> answers =
            Answers(Request("RadAzuDiagram::Open", R"(<Document ServerReference="37" Status="1" Start="0" Count="0"/>)") +
                        Request("RadAzuDiagram::GetISOExportData", R"(<Export ServerReference="37"/>)"),
                    false);
        ASSERT_EQ(answers.size(), 2u) << last.out;
        for (xmlNode* answer : answers) {
            EXPECT_EQ(Attribute(answer, "HRESULT"), "0x00000000") << last.out;
            EXPECT_TRUE(Messages(answer).empty()) << last.out;
        }
    }
};

// PID-101 (37) draws V-101 (4, nozzles N1 5 and N2 6) by 39 with the nozzle symbols 41 and 42
// placed on it, and P-101 (7, nozzles 8 and 9) by 43 with 45 and 46; P-201 (89) has no nozzle.
TEST_F(FittingsTest, ARequestLeavingAFittingPresentingNoPartOfItsSymbolsItemIsRefusedAndChangesNothing)
{
    const struct {
        const char* name;
        std::string step;
        const char* description;
    } rows[] = {
        {"V-101's N1 replaced by P-201", Replace("5", "89"),
         "The fitting 41 on the symbol 39 cannot present P-201 (89): it is no part of V-101 (4), which the symbol presents"},
        {"P-101's suction replaced by V-101's N1", Replace("8", "5"),
         "The fitting 45 on the symbol 43 cannot present V-101/N1 (5): it is no part of P-101 (7), which the symbol presents"},
        {"V-101's symbol presenting P-201", Represent("39", "89"),
         "The fitting 41 on the symbol 39 cannot present V-101/N1 (5): it is no part of P-201 (89), which the symbol presents"},
        {"V-101's nozzle symbol presenting P-101's suction", Represent("41", "8"),
         "The fitting 41 on the symbol 39 cannot present P-101/Suction (8): it is no part of V-101 (4), which the symbol presents"},
        {"a fitting added to V-101's symbol", Request("RadAzuDiagram::AddFitting", R"(<AddFitting Parent="39" Type="ObjectSymbol"/>)"),
         "Failed to find a slot to accept the fitting"},
    };
    const std::string original = SavedPlant(plant).ContentsBeyondIds();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        xmlNode* failure = Served(row.step);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(NameOf(failure), "Failure");
        const std::string text = Text(failure);
        EXPECT_NE(text.find(row.description), std::string::npos) << text;
        EXPECT_TRUE(SavedPlant(plant).ContentsBeyondIds() == original) << "the plant changed";
    }
    ExpectReadWhole();
}

TEST_F(FittingsTest, ARequestKeepingEachFittingOnAPartOfItsSymbolsItemIsServedAndReadWhole)
{
    const std::string served[] = {
        Copy(R"(<Object ServerId="39" Use="7"/>)", "0"),                                // fittings on P-101's nozzles
        Copy(R"(<Object ServerId="39" Use="89"/>)", "0"),                               // P-201 has none: no fitting
        Copy(R"(<Object ServerId="41"/><Object ServerId="39"/><Object ServerId="42"/>)", "1"), // a clone
        Replace("5", "6"), // N2 takes N1's drawing: still V-101's
    };
    for (const std::string& step : served) {
        SCOPED_TRACE(step);
        xmlNode* answer = Served(step);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(Attribute(answer, "HRESULT"), "0x00000000") << Text(answer);
    }
    EXPECT_EQ(SavedPlant(plant).Listed(41, u"Represents"), std::vector<objectdb::ObjectId>{6});
    ExpectReadWhole();
}

} // namespace fittingstest
