// The entry frame, host lookups and review request road the management requests share.
#include "management/managementinternal.h"

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "reading/currentdiagramscope.h"
#include "reading/documentschema.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "rules/lmdbpfdutils_review.h"

#include <optional>
#include <utility>

namespace lmmanagement {

// The work runs in an inner lambda so that its trace frame has closed, and any exception has
// become an HRESULT, before the failure is reported below. Callers therefore get a plain HRESULT
// and need no try block of their own.
HRESULT ServeRequest(Main& main, const OLECHAR* traceName, const std::function<HRESULT(LMComException&)>& work)
{
    HRESULT hr = [&]() -> HRESULT {
        LMTraceScope scope(traceName);
        try {
            // A failure that work returns counts like one it throws: both leave the lambda as its
            // HRESULT and reach the report.
            scope.Assign(work(scope));
        }
        LM_CATCH_FRAME(scope)
    }();
    if (FAILED(hr)) {
        // The error object comes back from the report and is put on the thread again, because
        // reading it with GetErrorInfo takes it off.
        ComPtr<IErrorInfo> info = lmdbpfdxml::ReportFailureToHost(main, hr);
        SetErrorInfo(0, info.Get()); // the caller still receives the description
    }
    return hr;
}

ResponseWriter* RequestWriter(LMComException& scope, Main& main)
{
    if (!main.m_pWriter) {
        // Clears what an earlier call may have left on the thread, so that an old description
        // cannot stand beside the error thrown next.
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_FAIL, u"Cannot access the LMQResponse object to write to it");
    }
    // The pointer is borrowed: Main keeps the reference, so callers must not release it or hold it
    // beyond the request.
    return main.m_pWriter.Get();
}

namespace {

// The location comes from the caller, so the error names the function that needed the missing
// object and not this helper.
[[noreturn]] void NotInitialised(LMComException& scope, const ErrorLocation& where)
{
    SetErrorInfo(0, nullptr);
    scope.Throw(where, E_UNEXPECTED, u"The data service has not been initialised");
}

} // namespace

bool IsAvailable(LMComException& scope, LMObject* object)
{
    VARIANT_BOOL available = VARIANT_FALSE;
    ThrowIfFailed(scope, object->IsAvailable(&available));
    // VARIANT_TRUE is -1, so the test is against VARIANT_FALSE; comparing with 1 would take an
    // available object for an unavailable one.
    return available != VARIANT_FALSE;
}

LMQContext* HostContext(LMComException& scope, Main& main)
{
    if (!main.m_pContext) NotInitialised(scope, LM_LOCATION);
    return main.m_pContext.Get();
}

ComPtr<LMClass> FindClass(LMComException& scope, Main& main, const OLECHAR* className)
{
    if (!main.m_pClassLibrary) NotInitialised(scope, LM_LOCATION);
    CComBSTR name(className);
    ComPtr<LMClass> cls;
    // Success with a null class means that the name is unknown, so callers must test the result
    // before using it.
    ThrowIfFailed(scope, main.m_pClassLibrary->GetClass(name, &cls));
    return cls;
}

void DeleteUnfinished(std::initializer_list<LMObject*> objects) noexcept
{
    ComPtr<IErrorInfo> failure;
    // GetErrorInfo takes the failure's error object off the thread. It is held here because the
    // Delete calls may set or clear the thread's error, and it is put back after them. Their own
    // results are dropped, since the first failure is the one to report.
    GetErrorInfo(0, &failure);
    for (LMObject* object : objects)
        if (object) object->Delete();
    SetErrorInfo(0, failure.Get());
}

} // namespace lmmanagement

namespace lmmanagement {

ComPtr<LMObject> GetObjectOfClass(LMComException& scope, Main& main, LONG id, const OLECHAR* className,
                                  const OLECHAR* what)
{
    ComPtr<LMObject> object = lmdbpfdxml::GetObjectById(scope, main, id);
    if (!object || !main.ClassMember(object, className)) {
        SetErrorInfo(0, nullptr);
        // With id 42 and what "diagram" the text reads "Object 42 is not a diagram"; what is used
        // for the message only, className for the test.
        scope.Throw(LM_LOCATION, E_FAIL, u"Object %ld is not a %ls", id, what);
    }
    return object;
}

AnswerScope::AnswerScope(LMComException& scope, ResponseWriter* writer) : writer_(writer)
{
    // If Begin fails, the constructor throws and the destructor does not run, so an answer that
    // was not begun is not ended either.
    ThrowIfFailed(scope, writer_->Begin());
}

AnswerScope::~AnswerScope()
{
    // Reached with a writer only when End was not called, as after an exception. The result is
    // ignored because throwing during unwinding would terminate the process.
    if (writer_) writer_->End();
}

void AnswerScope::End(LMComException& scope)
{
    // The member is emptied before the call, so that when End fails and throws, the destructor
    // does not end the answer a second time. For the same reason this method may be called only
    // once.
    ResponseWriter* writer = std::exchange(writer_, nullptr);
    ThrowIfFailed(scope, writer->End());
}

} // namespace lmmanagement

namespace {

/// Keeps what the management requests take of a Document; the schema's other attributes are
/// passed over.
HRESULT KeepDocumentAttribute(lmmanagement::DocumentRequest& request, ULONG attributeId, const SAXSchemaValue& value)
{
    switch (attributeId) {
    case DocumentAttribute::ServerReference: request.serverReference = value.integer; break;
    case DocumentAttribute::Status: request.status = value.integer; break;
    case DocumentAttribute::Force: request.force = value.boolean; break;
    case DocumentAttribute::Name: return lmmanagement::KeepText(request.name, value);
    case DocumentAttribute::RevisionLevel: return lmmanagement::KeepText(request.revisionLevel, value);
    case DocumentAttribute::MinorRevisionLevel: return lmmanagement::KeepText(request.minorRevisionLevel, value);
    case DocumentAttribute::Reason: return lmmanagement::KeepText(request.reason, value);
    default: break;
    }
    return S_OK;
}

} // namespace

namespace lmmanagement {

HRESULT KeepText(CComBSTR& field, const SAXSchemaValue& value)
{
    field = value.text ? value.text : u"";
    // The source text is not null here, so a null field can only mean that the copy could not be
    // allocated.
    return field.IsNull() ? E_OUTOFMEMORY : S_OK;
}

HRESULT AdoptRequestCase(Main& main, LONG caseId)
{
    if (!main.m_pObjectStore) return E_UNEXPECTED;
    CComBSTR name;
    // The name itself is not used: the lookup serves as the test that the case exists, and it must
    // come before the assignment.
    HRESULT hr = main.m_pObjectStore->GetCaseName(caseId, &name);
    if (SUCCEEDED(hr)) main.m_currentCase = caseId;
    return hr;
}

HRESULT ServeDocumentRequest(Main& main, BSTR requestText, const OLECHAR* traceName,
                             const std::function<void(LMComException& scope, const DocumentRequest& request)>& work)
{
    return ServeElementRequest<DocumentSchema, DocumentRequest>(main, requestText, traceName, &KeepDocumentAttribute,
                                                                work);
}

HRESULT ServeReviewRequest(Main& main, BSTR requestText, const OLECHAR* traceName, LMDBPFDSvcs::PrivilegeNeed need,
                           const ReviewStep& step, bool needsStatus)
{
    return ServeDocumentRequest(main, requestText, traceName, [&](LMComException& scope, const DocumentRequest& request) {
        ComPtr<LMObject> diagram;
        if (request.serverReference >= 1)
            diagram = GetObjectOfClass(scope, main, request.serverReference, u"Diagram", u"diagram");
        if (!diagram || (needsStatus && request.status < 1)) return; // nothing to review
        // Before any review question: a client without the need learns nothing of the diagram.
        // Check and issue have none here: their permission tests ask for their own privilege.
        main.Authorise(need, {diagram.Get()});
        // Lives until the lambda returns, so the step runs entirely within it, also when the step
        // throws.
        CurrentDiagramScope current(main, diagram);
        step(diagram, request);
    });
}

void RunReviewStep(LMComException& scope, Main& main, LMObject* diagram, bool force, ReviewPermission permission,
                   const std::function<void()>& work, LONG reached, LONG kept, const OLECHAR* nothingToReview)
{
    CComBSTR question;
    LONG outcome = force ? ReviewForce : ReviewAsk;
    // The outcome goes in as the mode (force or ask) and comes back as the test's code. If the
    // test returns false with ReviewQuestion, work is skipped and the answer carries the kept
    // status, that code and the question. An outcome below ReviewQuestion is answered with the
    // reached status and code 0.
    if ((main.*permission)(diagram, question, outcome)) work();
    const bool answered = outcome >= ReviewQuestion;
    if (answered && !main.m_pWriter) {
        SetErrorInfo(0, nullptr);
        // The question is passed as an argument and not as the format, so a percent sign in it is
        // printed as it stands.
        scope.Throw(LM_LOCATION, E_FAIL, u"%ls", question.Length() > 0 ? question.View().data() : nothingToReview);
    }
    AnswerReview(scope, main, diagram, answered ? kept : reached, question, answered ? outcome : 0);
}

void AnswerReview(LMComException& scope, Main& main, LMObject* diagram, LONG status, const OLECHAR* text,
                  LONG errorCode)
{
    if (!main.m_pWriter) return;
    // Opened before the leaf is made, so that a failure in making it still ends the answer.
    AnswerScope answer(scope, main.m_pWriter.Get());
    LMDBPFDXML xml(&main, 1);
    ThrowIfFailed(scope, xml.MakeDiagramRevisionXML(main.m_pWriter.Get(), diagram, status, text, errorCode));
    answer.End(scope);
}

} // namespace lmmanagement

namespace lmmanagement {

void RecordReviewActivity(LMComException& scope, Main& main, const OLECHAR* words, LMObject* diagram)
{
    if (!main.m_pContext) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_UNEXPECTED, u"The data service has not been initialised");
    }
    CComBSTR name;
    main.DiagramName(name, diagram);
    CComBSTR text(words);
    // The name follows the words directly, which is why they must end with a blank: "Checked " and
    // "A-100" give "Checked A-100".
    if (text.IsNull() || FAILED(text.Append(name))) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_OUTOFMEMORY, nullptr);
    }
    ThrowIfFailed(scope, main.m_messages.RecordActivity(text));
}

} // namespace lmmanagement

namespace lmmanagement {

HRESULT ServeServicesItem(Main& main, const OLECHAR* traceName, IDispatch* item, const ServicesItemRule& rule,
                          const std::function<void(LMComException& scope, LMObject* object)>& work)
{
    LMTraceScope scope(traceName);
    try {
        SetErrorInfo(0, nullptr);
        if (!item) {
            if (rule.required) scope.Throw(LM_LOCATION, E_FAIL, u"No diagram context specified");
            return S_OK;
        }
        ComPtr<LMObject> object;
        HRESULT hr = item->QueryInterface(LMObject::iid, reinterpret_cast<void**>(object.ReleaseAndGetAddressOf()));
        // A query that succeeds but yields no pointer is also refused, as E_NOINTERFACE, so the
        // code below can rely on an object.
        if (FAILED(hr) || !object) {
            SetErrorInfo(0, nullptr);
            scope.Throw(LM_LOCATION, FAILED(hr) ? hr : E_NOINTERFACE, u"The item passed is not an Orvalis object");
        }
        // A script may hold the services of any object; the workers are only for their own class.
        if (!main.ClassMember(object, rule.className)) {
            SetErrorInfo(0, nullptr);
            scope.Throw(LM_LOCATION, E_FAIL, u"Object %ld is not a %ls", GetObjectId(object), rule.what);
        }
        // The optional is declared outside the condition so that the scope lasts through work; one
        // built inside the if would end before work began.
        std::optional<CurrentDiagramScope> current;
        if (rule.diagram) current.emplace(main, object);
        work(scope, object);
    }
    LM_CATCH_FRAME(scope)
}

HostCurrentDiagram::HostCurrentDiagram(LMQContext* context, IDispatch* item)
{
    ComPtr<LMObject> diagram = item ? QueryTo<LMObject>(item) : ComPtr<LMObject>();
    // Leaving context_ null marks that nothing was changed, and the destructor then leaves the
    // host's current diagram alone.
    if (!context || !diagram) return;
    context_ = context;
    // The earlier diagram must be read before the new one is set, or there would be nothing to go
    // back to.
    context_->GetCurrentDiagram(previous_.ReleaseAndGetAddressOf());
    context_->SetCurrentDiagram(diagram.Get());
}

HostCurrentDiagram::~HostCurrentDiagram()
{
    if (context_) context_->SetCurrentDiagram(previous_.Get());
}

} // namespace lmmanagement
