// Copy and clone actions step by step: which object the host's array gives, when the object's
// own copy serves instead, the client id the new object carries, and the actions refused.
#include <string>
#include <vector>
#include "com/dispatch.h"
#include "com/objectbase.h"
#include "editing/editingfixture.h"

namespace {

/// The host's context, but its copy and clone answer the objects given (or nothing) and are counted.
class DuplicatingContext : public ComObjectRoot<DispatchStub<LMQContext>> {
public:
    // Must be set before the context is used: the forwarding methods below call through it without
    // a null check.
    ComPtr<LMQContext> host;
    // Goes into the array in this order, so the tests can tell the first object from the last.
    // When empty, the array has no elements but is still created.
    std::vector<ComPtr<LMObject>> answer;
    // VT_VARIANT wraps each object in a variant; otherwise the bare IDispatch pointer is stored.
    VARTYPE elementType = VT_DISPATCH;
    // Counts copies and clones together, so a test that wants a figure for one action must set it
    // back to 0.
    int calls = 0;

    // Copy and clone ignore the source and give the same array. A difference between the two
    // results therefore comes from the element the editor picks.
    HRESULT CopyObject(LMObject*, SAFEARRAY** objects) override { return Answer(objects); }
    HRESULT CloneObject(LMObject*, SAFEARRAY** objects) override { return Answer(objects); }

    HRESULT GetObjectStore(LMQObjectStore** p) override { return host->GetObjectStore(p); }
    HRESULT GetClassLibrary(LMQClassLibrary** p) override { return host->GetClassLibrary(p); }
    HRESULT GetSettings(LMQSettings** p) override { return host->GetSettings(p); }
    HRESULT GetJournal(IDispatch** p) override { return host->GetJournal(p); }
    HRESULT GetTemplateStore(LMQTemplateStore** p) override { return host->GetTemplateStore(p); }
    HRESULT GetCurrentClient(LMQClient** p) override { return host->GetCurrentClient(p); }
    HRESULT ShowMessage(BSTR t) override { return host->ShowMessage(t); }
    HRESULT ReportMessage(BSTR t) override { return host->ReportMessage(t); }
    HRESULT ReportError(BSTR t) override { return host->ReportError(t); }
    HRESULT ReportObjectMessage(LMObject* o, VARIANT t) override { return host->ReportObjectMessage(o, t); }
    HRESULT RecordActivity(BSTR t) override { return host->RecordActivity(t); }
    HRESULT SetHostFlag(VARIANT_BOOL v, VARIANT_BOOL* p) override { return host->SetHostFlag(v, p); }
    HRESULT GetCurrentDiagram(LMObject** p) override { return host->GetCurrentDiagram(p); }
    HRESULT SetCurrentDiagram(LMObject* d) override { return host->SetCurrentDiagram(d); }
    HRESULT BeginOperation() override { return host->BeginOperation(); }
    HRESULT EndOperation() override { return host->EndOperation(); }
    HRESULT GetService(BSTR n, IUnknown** p) override { return host->GetService(n, p); }
    HRESULT GetObjectList(LMObjectList** p) override { return host->GetObjectList(p); }
    HRESULT QueueApplicationEvent(ILMQApplicationEvent* e) override { return host->QueueApplicationEvent(e); }
    HRESULT GetQueuedEvents(SAFEARRAY** p) override { return host->GetQueuedEvents(p); }
    HRESULT RemoveQueuedEvent(ILMQApplicationEvent* e) override { return host->RemoveQueuedEvent(e); }

private:
    // Builds a new array on each call and hands it over through the out parameter.
    HRESULT Answer(SAFEARRAY** objects)
    {
        ++calls;
        *objects = SafeArrayCreateVector(elementType, 0, static_cast<ULONG>(answer.size()));
        for (LONG i = 0; i < static_cast<LONG>(answer.size()); ++i) {
            IDispatch* object = answer[static_cast<size_t>(i)].Get();
            // SafeArrayPutElement wants the address of a VARIANT for a VT_VARIANT array, but the
            // interface pointer itself for VT_DISPATCH. It takes its own reference in both cases,
            // so the local variant may go at the end of each pass.
            CComVariant item(object);
            HRESULT hr = elementType == VT_VARIANT ? SafeArrayPutElement(*objects, &i, &item) : SafeArrayPutElement(*objects, &i, object);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
};

class CopyTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        context = MakeComObject<DuplicatingContext>();
        // The real context has to be saved before the next line replaces it; the forwarding and
        // TearDown both depend on it.
        context->host = main->m_pContext;
        main->m_pContext = context.Get();
        pump = Build().Create(u"Pump");
        Build().SetText(pump, u"ClientId", u"source");
        // The nozzle is created inside the pump and so has an owner, while the pump has none. That
        // difference decides whether a copy asks the host.
        nozzle = Build().CreateIn(pump, u"Nozzles", u"Nozzle");
        // Three objects keep first, middle and last apart: index 0 is expected for a clone and
        // index 2 for a copy.
        for (objectdb::ObjectId& made : answered)
            made = Build().Create(u"Pump");
    }
    void TearDown() override
    {
        // The real context is read through the double, so it is put back before the double is
        // released, and before the base class tears down.
        main->m_pContext = context->host;
        context = nullptr;
        EditingTest::TearDown();
    }
    HRESULT Run(const std::u16string& action, ModifyDiagram::Duplicate how)
    {
        ComPtr<IXMLDOMElement> element = Xml(action);
        return Raised([&] { editor->CopyConstructor(element.Get(), how); });
    }
    /// The id of the object the client id now names (0 for none).
    LONG Named(const std::u16string& clientId)
    {
        // The element carries no ServerReference, so the object can be found only by the client id
        // that the action gave it.
        ComPtr<LMObject> found = editor->GetReferencedFrame(Xml(u"<e ClientId='" + clientId + u"'/>").Get(), false, false);
        return Id(found.Get());
    }
    // The default client id suits actions where the id is not looked up afterwards, or where a
    // later child supplies it.
    static std::u16string Source(objectdb::ObjectId id, const std::u16string& clientId = u"new")
    {
        return u"<PresentedObjectReference ServerReference='" + ToU16(id) + u"' ClientId='" + clientId + u"'/>";
    }

    ComPtr<CComObject<DuplicatingContext>> context;
    objectdb::ObjectId pump = 0, nozzle = 0, answered[3] = {};
};

TEST_F(CopyTest, TheHostsLastObjectIsTheCopyAndItsFirstTheCloneOfAnOwnedSource)
{
    using Duplicate = ModifyDiagram::Duplicate;
    // The type number is part of both client ids, so the second round cannot pass on an id left by
    // the first.
    for (VARTYPE type : {VT_DISPATCH, VT_VARIANT}) {
        for (objectdb::ObjectId made : answered)
            context->answer.push_back(Obj(made));
        context->elementType = type;
        SCOPED_TRACE(type);
        // The new client id comes from the last child; the only child serves as both.
        std::u16string copy = u"copy" + ToU16(type), clone = u"clone" + ToU16(type);
        // Two children: the first names the nozzle as source, and the last carries the id looked
        // up below. The "new" on the first child is not the one checked.
        EXPECT_EQ(Run(u"<CopyConstructor>" + Source(nozzle) + u"<x ClientId='" + copy + u"'/></CopyConstructor>", Duplicate::Copy),
                  S_OK);
        EXPECT_EQ(Named(copy), static_cast<LONG>(answered[2]));
        EXPECT_EQ(Run(u"<CloneConstructor>" + Source(nozzle, clone) + u"</CloneConstructor>", Duplicate::Clone), S_OK);
        EXPECT_EQ(Named(clone), static_cast<LONG>(answered[0]));
        EXPECT_EQ(context->calls, 2);
        // Without these resets the second round would add to the first, and the count would reach
        // 4 instead of 2.
        context->answer.clear();
        context->calls = 0;
    }
}

TEST_F(CopyTest, TheObjectsOwnCopyServesForASourceWithoutOwnerOrAnEmptyAnswer)
{
    using Duplicate = ModifyDiagram::Duplicate;
    // In the first row the host has this object ready, so a copy that wrongly asked the host would
    // show up by its id as well as by the count.
    context->answer.push_back(Obj(answered[0]));
    struct Row {
        objectdb::ObjectId source;
        Duplicate how;
        bool emptyAnswer;
        int hostCalls;
    };
    const Row rows[] = {
        {pump, Duplicate::Copy, false, 0},  // no owner: the host is not asked
        {pump, Duplicate::Clone, true, 1},  // a clone always asks the host
        {nozzle, Duplicate::Copy, true, 1},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(n);
        // The answer is never refilled, so rows that need a filled one must come before the first
        // row with emptyAnswer set.
        if (row.emptyAnswer) context->answer.clear();
        context->calls = 0;
        // The trace above shows the row index from 0, while the ids count from 1: row 0 makes
        // "made1".
        std::u16string clientId = u"made" + ToU16(++n);
        std::u16string tag = row.how == Duplicate::Copy ? u"CopyConstructor" : u"CloneConstructor";
        EXPECT_EQ(Run(u"<" + tag + u"><PresentedObjectReference ServerReference='" + ToU16(row.source) + u"' ClientId='" +
                          clientId + u"'/></" + tag + u">",
                      row.how),
                  S_OK);
        EXPECT_EQ(context->calls, row.hostCalls);
        ComPtr<LMObject> made = Obj(Named(clientId));
        // Stops the test here, since the checks below would say nothing useful about a missing
        // object.
        ASSERT_NE(made, nullptr);
        // The new object must be neither the source nor the host's object. The class check then
        // shows it was made from the source: a Nozzle in the last row, a Pump in the others.
        EXPECT_NE(Id(made.Get()), static_cast<LONG>(row.source));
        EXPECT_NE(Id(made.Get()), static_cast<LONG>(answered[0]));
        EXPECT_EQ(ClassOf(made.Get()), ClassOf(Obj(row.source).Get()));
    }
}

TEST_F(CopyTest, OnlyAPlantObjectNamedByTheFirstChildIsCopied)
{
    objectdb::ObjectId frame = Symbol();
    struct Row {
        std::u16string action;
        HRESULT raised;
        std::u16string description;
    };
    // Each row pairs an action with the error and exact description expected. In the third row the
    // first child is a valid reference, but the trailing text makes the last child a text node,
    // and that alone refuses the action.
    const Row rows[] = {
        {u"<CopyConstructor/>", E_FAIL, u"Invalid XML"},
        {u"<CopyConstructor><AnnotationElement ServerReference='" + ToU16(pump) + u"'/></CopyConstructor>", E_FAIL,
         u"Unknown node name, AnnotationElement was passed"},
        {u"<CopyConstructor>" + Source(pump) + u"text</CopyConstructor>", E_NOINTERFACE,
         u"The last child of the action is no element"},
        {u"<CopyConstructor><PresentedObjectReference ClientId='nobody'/></CopyConstructor>", E_FAIL,
         u"Cannot find referenced equipment frame with client ID nobody"},
        {u"<CopyConstructor>" + Source(frame) + u"</CopyConstructor>", E_INVALIDARG,
         u"The object with id " + ToU16(frame) + u" is not a plant object"},
        {u"<CopyConstructor>" + Source(diagram) + u"</CopyConstructor>", E_INVALIDARG,
         u"The object with id " + ToU16(diagram) + u" is not a plant object"},
        // deleted since the client saw it: nothing made
        {u"<CopyConstructor><PresentedObjectReference ServerReference='99999' ClientId='new'/></CopyConstructor>", S_OK, u""},
    };
    for (const Row& row : rows) {
        // Narrowing character by character is enough here because the actions hold only ASCII.
        SCOPED_TRACE(std::string(row.action.begin(), row.action.end()));
        // Compared again after the run, so that a refused action, or the one that succeeds without
        // a source, is shown to leave no new object on the diagram.
        LONG before = main->NewObjectIds(main->m_pCurrentDiagram.Get()).Count();
        EXPECT_EQ(Run(row.action, ModifyDiagram::Duplicate::Copy), row.raised);
        EXPECT_EQ(raisedDesc, row.description);
        EXPECT_EQ(main->NewObjectIds(main->m_pCurrentDiagram.Get()).Count(), before);
    }
    // The counter is not reset inside the loop, so this one check covers all the rows.
    EXPECT_EQ(context->calls, 0);
}

} // namespace
