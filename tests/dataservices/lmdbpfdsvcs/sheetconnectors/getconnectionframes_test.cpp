// The connection frames of a diagram or of the plant: which connection's piping system is
// listed (by the connection's own method or by its class), each piping system once with its
// lowest connection, and the request's answers and failures.
#include <string>

#include "sheetconnectors/getconnectionframes.h"
#include "sheetconnectors/sheetconnectorqueriesfixture.h"

namespace {

using objectdb::ObjectId;

// Builds small plants through the inherited fixture, asks for their connection frames and compares
// the whole answer as one flattened text. System and Drawn lay down piping systems and the
// connections drawn in them, Frames sends the request, and Frame writes the entry expected back.
// The first test skips the request and calls IncludePipingSystem directly on a handler, so the
// rule for one connection is checked apart from the listing. The failure test also compares dumps
// of the store, since a failing request must leave it unchanged.
class GetConnectionFramesTest : public SheetConnectorQueriesTest {
protected:
    lmhost::CallResult Frames(LONG document)
    {
        return Request(u"GetConnectionFrames", u"<GetConnectionFrames DocumentId=\"" + N(document) + u"\"/>");
    }
    /// A connection of the class in the piping system (none: in no system), drawn on the sheet.
    ObjectId Drawn(const Sheet& on, const char16_t* cls, ObjectId system)
    {
        Side s = MakeLine(on, nullptr, 0, 0, 10, 0, u"Out", cls);
        // Id 0 means no system: the attribute then stays unset instead of being set to an empty
        // reference.
        if (system) Build().SetObject(s.connection, u"PipingSystem", system);
        return s.connection;
    }
    ObjectId System(const char16_t* name)
    {
        ObjectId system = Build().Create(u"PipingSystem");
        Build().Name(system, name);
        return system;
    }
    static std::u16string Frame(const char16_t* name, ObjectId connection)
    {
        // Has to match Shape's rendering to the letter, DisplayName before ConnectionId, because
        // answers are compared as whole strings.
        return u"ConnectionFrame DisplayName=" + std::u16string(name) + u" ConnectionId=" + N(connection);
    }
};

TEST_F(GetConnectionFramesTest, AConnectionsOwnMethodDecidesElseItsClass)
{
    CComVariant answer;
    HRESULT methodResult = S_OK;
    // The callback holds answer and methodResult by reference, so each row changes what the method
    // gives back without registering it again. It is registered for SecondaryConnection alone; the
    // other classes in the table have no such method here and fall to the class rule.
    host->Library().RegisterMethod(u"SecondaryConnection", u"IncludePipingSystem",
                                   [&](LMObject*, SAFEARRAY* args, VARIANT* result) {
                                       EXPECT_EQ(args, nullptr) << "the method takes no arguments";
                                       // A copy gives the caller a value of its own to clear;
                                       // handing over answer's own string would leave two owners
                                       // of it.
                                       VariantCopy(result, &answer);
                                       return methodResult;
                                   });
    struct Row {
        const char16_t* cls;
        CComVariant answer;
        HRESULT methodResult;
        HRESULT hr;
        bool include;
    };
    // The first five rows test the method: 1 includes, 0 and false exclude, and text that is no
    // truth value is a type mismatch. In the fifth row the method returns 1 but fails, and the
    // failure wins. The last six rows have no method, so the class alone decides.
    const Row rows[] = {
        {u"SecondaryConnection", CComVariant(LONG{1}), S_OK, S_OK, true},
        {u"SecondaryConnection", CComVariant(LONG{0}), S_OK, S_OK, false},
        {u"SecondaryConnection", CComVariant(false), S_OK, S_OK, false},
        {u"SecondaryConnection", CComVariant(u"maybe"), S_OK, DISP_E_TYPEMISMATCH, false},
        {u"SecondaryConnection", CComVariant(LONG{1}), E_ACCESSDENIED, E_ACCESSDENIED, false},
        {u"PrimaryConnection", CComVariant(), S_OK, S_OK, true},
        {u"UtilityConnection", CComVariant(), S_OK, S_OK, true},
        {u"MaterialPfdConnection", CComVariant(), S_OK, S_OK, true},
        {u"UOConnection", CComVariant(), S_OK, S_OK, true},
        {u"PFDConnection", CComVariant(), S_OK, S_OK, false},
        {u"BasicPPIDConnection", CComVariant(), S_OK, S_OK, false},
    };
    GetConnectionFramesHandler handler(main.Get());
    for (const Row& row : rows) {
        // The row number comes from the distance to the start of the array, so row must stay a
        // reference; a copy would lie outside the array. It is needed because five rows share one
        // class.
        SCOPED_TRACE(ToUtf8(row.cls) + " " + std::to_string(&row - rows));
        answer = row.answer;
        methodResult = row.methodResult;
        const ObjectId connection = Build().Create(row.cls);
        // Starts as the opposite of what is expected, so the later check passes only when the call
        // really delivered a value. When the call raises, the variable keeps this start value and
        // is not checked.
        bool include = !row.include;
        EXPECT_EQ(Raised([&] { include = IncludePipingSystem(handler, Obj(connection)); }), row.hr);
        if (row.hr == S_OK) {
            EXPECT_EQ(include, row.include);
        }
        if (row.hr == DISP_E_TYPEMISMATCH) {
            EXPECT_EQ(raisedDesc, u"Invalid result from IncludePipingSystem");
        }
    }
}

TEST_F(GetConnectionFramesTest, EachPipingSystemOnceWithItsLowestListedConnection)
{
    const Sheet a = MakeSheet(), b = MakeSheet();
    const ObjectId transfer = System(u"TW-1"), overflow = System(u"OV-1"), signals = System(u"SIG-1");
    const ObjectId excluded = Drawn(a, u"PFDConnection", overflow);     // does not mark OV-1
    const ObjectId first = Drawn(a, u"PrimaryConnection", transfer);
    const ObjectId second = Drawn(a, u"PrimaryConnection", transfer);
    const ObjectId overflowListed = Drawn(a, u"UtilityConnection", overflow);
    Drawn(a, u"PFDConnection", signals);                               // its system excluded
    Drawn(a, u"PrimaryConnection", 0);                                 // in no system
    Side bare = MakeLine(a, nullptr, 0, 0, 10, 0);                      // a line drawing nothing
    // Leaves a connector on the sheet that represents no connection; the listing has to pass over
    // it without failing.
    ASSERT_EQ(Unset(bare.line, u"Represents"), S_OK);
    const ObjectId symbolOnly = Build().Create(u"PrimaryConnection");  // drawn, but not by a Connector
    Build().SetObject(symbolOnly, u"PipingSystem", System(u"SYM-1"));
    Build().SetObject(Build().CreateIn(a.frame, u"DrawnElements", u"ObjectSymbol"), u"Represents", symbolOnly);
    const ObjectId elsewhere = Drawn(b, u"PrimaryConnection", System(u"B-1"));
    // The expectations rest on ids rising in creation order. The excluded connection has to be
    // lower than OV-1's listed one, or naming overflowListed would not show that excluded
    // connections are left out before the lowest is chosen.
    ASSERT_LT(excluded, first);
    ASSERT_LT(second, overflowListed);
    // A second drawing of the first connection names it once.
    Build().SetObject(Build().CreateIn(a.frame, u"DrawnElements", u"Connector"), u"Represents", first);

    lmhost::CallResult r = Frames(a.diagram);
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    // TW-1 has two listed connections and names the first. SIG-1 and SYM-1 are absent: one has
    // only an excluded connection, the other is drawn only by a symbol.
    EXPECT_EQ(Shape(r), u"GetConnectionFrames DocumentId=" + N(a.diagram) + u"{" + Frame(u"TW-1", first) + u"; " +
                            Frame(u"OV-1", overflowListed) + u"}");

    // Zero and negative ids both ask for the whole plant. The answer's root then carries no
    // DocumentId, and B-1 from the second sheet joins the two systems of the first.
    for (LONG all : {0, -3}) {
        r = Frames(all);
        ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
        EXPECT_EQ(Shape(r), u"GetConnectionFrames{" + Frame(u"TW-1", first) + u"; " + Frame(u"OV-1", overflowListed) +
                                u"; " + Frame(u"B-1", elsewhere) + u"}");
    }
    r = Request(u"GetConnectionFrames", u"<GetConnectionFrames/>");
    EXPECT_EQ(Shape(r), Shape(Frames(0))) << "a missing DocumentId asks for the whole plant";

    const Sheet empty = MakeSheet();
    r = Frames(empty.diagram);
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(Shape(r), u"GetConnectionFrames DocumentId=" + N(empty.diagram));
}

TEST_F(GetConnectionFramesTest, ADiagramWithoutFrameAnIdOfNoObjectAndBadTextFailReported)
{
    const Sheet a = MakeSheet();
    Drawn(a, u"PrimaryConnection", System(u"TW-1"));
    const ObjectId frameless = Build().Create(u"Diagram");
    // This method's answer cannot be read as a truth value, so TW-2 fails the request for diagram
    // a although TW-1 on the same sheet is valid: no partial answer is given.
    host->Library().RegisterMethod(u"SecondaryConnection", u"IncludePipingSystem",
                                   [](LMObject*, SAFEARRAY*, VARIANT* result) {
                                       CComVariant text(u"sometimes");
                                       return text.Detach(result);
                                   });
    Drawn(a, u"SecondaryConnection", System(u"TW-2"));
    struct Row {
        std::u16string request;
        HRESULT hr;
        const char16_t* desc;
    };
    // 999999 is a valid number that names no object, while 99999999999 exceeds the 32-bit maximum
    // of 2147483647 and is refused as an argument before any lookup.
    const Row rows[] = {
        {u"<GetConnectionFrames DocumentId=\"" + N(frameless) + u"\"/>", E_FAIL, u"Schematic frame was not found"},
        {u"<GetConnectionFrames DocumentId=\"999999\"/>", LM_E_NOOBJECT, nullptr},
        {u"<GetConnectionFrames DocumentId=\"99999999999\"/>", E_INVALIDARG, nullptr},
        {u"<GetConnectionFrames DocumentId=\"" + N(a.diagram) + u"\"/>", DISP_E_TYPEMISMATCH,
         u"Invalid result from IncludePipingSystem"},
        {u"<GetConnectionFrames DocumentId=", E_FAIL, nullptr},
    };
    // An empty host call lets the objects just built settle, so that later differences from the
    // dump can come only from the requests.
    RunAs([] { return S_OK; });
    const std::string before = host->Database().GetStore().Dump();
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.request));
        lmhost::CallResult r = Request(u"GetConnectionFrames", row.request);
        // E_FAIL without a description stands for any failure: for the cut-off request text the
        // exact code is left open.
        if (row.desc || row.hr != E_FAIL) {
            EXPECT_EQ(r.hr, row.hr) << ToUtf8(r.errorDescription);
        } else {
            EXPECT_TRUE(FAILED(r.hr));
        }
        if (row.desc) {
            EXPECT_EQ(FirstDesc(r.errorDescription), row.desc);
        }
        const auto errors = Messages(r, lmhost::HostMessage::Kind::Error);
        ASSERT_EQ(errors.size(), 1u) << "a failure is reported to the host";
        EXPECT_EQ(FirstDesc(errors[0]), FirstDesc(r.errorDescription));
        EXPECT_TRUE(host->Database().GetStore().Dump() == before) << "the plant changed";
    }
    EXPECT_EQ(main->m_pCurrentDiagram, nullptr) << "the current diagram is given back";
}

} // namespace
