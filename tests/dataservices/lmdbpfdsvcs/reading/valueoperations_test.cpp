// The operations handlers share: the current-diagram scope, the response record writer and the
// value operations on object-model objects.
#include <stdexcept>
#include <string>
#include <vector>

#include "hostimpl/response.h"
#include "reading/currentdiagramscope.h"
#include "reading/readingfixture.h"
#include "reading/responserecordwriter.h"
#include "reading/valueoperations.h"
#include "topologyimpl/topology.h"

namespace {

using ValueOperationsTest = ReadingTest;

// Two scopes nest here and the outer one is left by an exception, so the checks cover restoring on
// unwinding as well as at a normal block end.
TEST_F(ValueOperationsTest, ScopesMakeADiagramCurrentAndPutBackWhatTheyFound)
{
    objectdb::ObjectId other = Build().Create(u"Diagram");
    // Both slots start with a diagram other than the one under test. Had they started null, a
    // scope that merely cleared them on exit would look the same as one that restores them.
    main->m_pCurrentDiagram = Obj(other);
    host->CurrentDiagram() = Obj(other);
    try {
        CurrentDiagramScope outer(*main.Get(), Obj(diagram));
        EXPECT_EQ(GetObjectId(main->m_pCurrentDiagram), diagram);
        EXPECT_EQ(GetObjectId(host->CurrentDiagram()), diagram);
        {
            // A null diagram empties Main's slot but not the host's, so the two slots differ until
            // this scope ends.
            CurrentDiagramScope inner(*main.Get(), nullptr);
            EXPECT_EQ(main->m_pCurrentDiagram, nullptr);
            EXPECT_EQ(GetObjectId(host->CurrentDiagram()), diagram) << "no diagram leaves the host's alone";
        }
        EXPECT_EQ(GetObjectId(main->m_pCurrentDiagram), diagram);
        throw std::runtime_error("leaving by an exception");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(GetObjectId(main->m_pCurrentDiagram), other);
    EXPECT_EQ(GetObjectId(host->CurrentDiagram()), other);
    main->m_pCurrentDiagram.Reset();
    host->CurrentDiagram().Reset();
}

TEST_F(ValueOperationsTest, RecordsAreCommittedAsElementsAndReusedEmpty)
{
    // No writer is attached to Main yet, so there is no response to write a record to and Open
    // raises.
    EXPECT_EQ(Raised([&] { ResponseRecordWriter::Open(*main.Get()); }), E_FAIL);
    EXPECT_EQ(raisedDesc, u"Cannot access the LMQResponse object to write to it");
    auto writer = MakeComObject<lmhost::ResponseWriterImpl>();
    main->m_pWriter = writer.Get();
    ResponseRecordWriter::SetString(*main.Get(), u"Name", u"first");
    ResponseRecordWriter::SetLong(*main.Get(), u"Count", 2);
    ResponseRecordWriter::Commit(*main.Get(), u"One");
    // The null text still yields a Name attribute on Two. Count, set only for the first record,
    // must not reappear, which shows that Commit leaves the reused record empty.
    ResponseRecordWriter::SetString(*main.Get(), u"Name", nullptr);
    ResponseRecordWriter::Commit(*main.Get(), u"Two");
    ParsedXml answer(writer->Document());
    EXPECT_EQ(ParsedXml::AttrNames(answer.Select(u"/Response/One")[0]), (std::vector<std::u16string>{u"Name", u"Count"}));
    EXPECT_EQ(ParsedXml::AttrNames(answer.Select(u"/Response/Two")[0]), (std::vector<std::u16string>{u"Name"}));
    EXPECT_TRUE(main->m_pHeldRecord) << "the request frame ends the answer of a held record";
    // These calls run outside a request, so the test itself lets go of the record and the writer.
    main->m_pHeldRecord.Reset();
    main->m_pWriter.Reset();
}

TEST_F(ValueOperationsTest, AttributeWritesRefuseAttributesTheClassLacks)
{
    objectdb::ObjectId frame = Build().Create(u"Schematic");
    objectdb::ObjectId line = Build().Create(u"Line");
    AddToObjectAttribute(Obj(frame), u"MarkUp", Obj(line));
    EXPECT_EQ(ListedIds(frame, u"MarkUp"), std::vector<LONG>{line});
    // The list attribute is missing from the class, and the write raises E_POINTER instead of
    // being dropped silently.
    EXPECT_EQ(Raised([&] { AddToObjectAttribute(Obj(frame), u"NoSuchList", Obj(line)); }), E_POINTER);

    SetStringAttribute(Obj(diagram), u"DocumentName", u"D-2", LM_CASE_BASE);
    CComBSTR name;
    GetNamedAttributeXMLText(Obj(diagram), u"DocumentName", LM_CASE_BASE, name);
    EXPECT_EQ(std::u16string(name.View()), u"D-2");
    EXPECT_EQ(Raised([&] { SetStringAttribute(Obj(diagram), u"NoSuchText", u"x", LM_CASE_BASE); }), E_POINTER);
}

TEST_F(ValueOperationsTest, ArgumentsCoerceToClassesAndViews)
{
    ComPtr<LMClass> cls;
    VARIANT missing;
    // VT_ERROR with DISP_E_PARAMNOTFOUND is how Automation marks an omitted optional argument. It
    // gives a null class and raises nothing.
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    CoerceToLMClass(cls, missing, host->ClassLibrary());
    EXPECT_EQ(cls, nullptr);
    CoerceToLMClass(cls, CComVariant(u"Pump"), host->ClassLibrary());
    EXPECT_EQ(std::u16string(GetClassName(cls).View()), u"Pump");
    // The same name that resolved above fails without a library to look it up in.
    EXPECT_EQ(Raised([&] { CoerceToLMClass(cls, CComVariant(u"Pump"), nullptr); }), E_INVALIDARG);
    EXPECT_EQ(raisedDesc, u"Could not coerce argument to an LMClass");

    ComPtr<LMView> view;
    // A number is not an object, so it is a type mismatch, while an empty variant counts as no
    // view and succeeds.
    EXPECT_EQ(VariantToView(CComVariant(LONG{3}), &view), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantToView(CComVariant(), &view), S_OK);
    EXPECT_EQ(view, nullptr);
}

TEST_F(ValueOperationsTest, ConnectionClassIsTheLibrarysNamedObject)
{
    ComPtr<LMConnectionClass> connectionClass;
    EXPECT_EQ(Raised([&] { GetConnectionClass(host->ClassLibrary(), u"Connection", connectionClass); }), E_NOINTERFACE)
        << "no topology services: the library has no such named object";
    EXPECT_EQ(connectionClass, nullptr);

    // Installing the topology services is what makes the lookup that just failed succeed.
    topology::Install(*host);
    GetConnectionClass(host->ClassLibrary(), u"Connection", connectionClass);
    ASSERT_NE(connectionClass, nullptr);
    // The holder is still filled from the previous call, so this shows that a failed lookup cannot
    // leave a stale class behind.
    EXPECT_EQ(Raised([&] { GetConnectionClass(host->ClassLibrary(), u"NoSuchObject", connectionClass); }), E_NOINTERFACE);
    EXPECT_EQ(connectionClass, nullptr) << "the previous class is let go";
}

TEST(AssignWString, CopiesAndEmpties)
{
    OwnedWideString holder;
    AssignWString(holder, u"abc");
    const OLECHAR* held = holder.get();
    // The source is the holder's own buffer. Freeing the old text before copying would read
    // released memory, so the pointer must come back unchanged.
    AssignWString(holder, held);
    EXPECT_EQ(holder.get(), held);
    AssignWString(holder, nullptr);
    EXPECT_EQ(holder, nullptr);
}

} // namespace
