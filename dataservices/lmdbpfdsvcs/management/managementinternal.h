#pragma once
// What the management requests share: the entry frame that reports a failure to the host, and
// the host objects each of them must have before it changes anything.

#include <functional>
#include <initializer_list>
#include "com/bstr.h"
#include "host/context.h"
#include "host/response.h"
#include "dataservicemap.h"
#include "lmcomexception.h"
#include "objectdb/objectdb.h"
#include "privileges/requestprivileges.h"
#include "reading/rootparser.h"
#include "saxschemaparser.h"

class Main;

namespace lmmanagement {

/// Runs work as the request entry traceName. A failure's description (the system's message of
/// its HRESULT when it has none) goes to the host's error report and is answered with its error
/// object; work's own result is answered otherwise.
HRESULT ServeRequest(Main& main, const OLECHAR* traceName, const std::function<HRESULT(LMComException&)>& work);

/// The response writer of the running request; E_FAIL "Cannot access the LMQResponse object to
/// write to it" when the request has none.
ResponseWriter* RequestWriter(LMComException& scope, Main& main);

/// The host context Main keeps; E_UNEXPECTED before Main is initialised.
LMQContext* HostContext(LMComException& scope, Main& main);

/// The class of that name (any case), or null when the library has none; a failed lookup is
/// raised, and E_UNEXPECTED before Main is initialised.
ComPtr<LMClass> FindClass(LMComException& scope, Main& main, const OLECHAR* className);

/// Whether the host lists the object (a host without the notion answers true for all).
bool IsAvailable(LMComException& scope, LMObject* object);

/// Deletes what a step made before it failed, so that nothing is left half made; null objects are
/// passed over, and the thread's error object (the failure's) is kept.
void DeleteUnfinished(std::initializer_list<LMObject*> objects) noexcept;

} // namespace lmmanagement

namespace lmmanagement {

/// The object the request names by id, when it is of the class (any subclass): the store's
/// failure for an id naming no object, else E_FAIL "Object %ld is not a <what>".
ComPtr<LMObject> GetObjectOfClass(LMComException& scope, Main& main, LONG id, const OLECHAR* className,
                                  const OLECHAR* what);

/// Begins the request's answer and ends it on every way out, so that a stop or a failure part
/// way never leaves a begun answer open. A writer's failure to begin or end is raised by End.
class AnswerScope {
public:
    AnswerScope(LMComException& scope, ResponseWriter* writer);
    ~AnswerScope();
    void End(LMComException& scope);
    AnswerScope(const AnswerScope&) = delete;
    AnswerScope& operator=(const AnswerScope&) = delete;

private:
    ResponseWriter* writer_;
};

/// Keeps a copy of a text attribute (an absent text as an empty one); E_OUTOFMEMORY.
HRESULT KeepText(CComBSTR& field, const SAXSchemaValue& value);

/// Makes a request's Case Main's current case, for the rest of this request and the later ones.
/// A case the store does not know (0 and -1 among them) is refused with the store's failure and
/// leaves the current case as it was: values written at it would show in no case.
HRESULT AdoptRequestCase(Main& main, LONG caseId);

/// The root handler of a request of one element: keep stores what the request takes of each
/// attribute into a Request (its failure ends the parse) and work runs when the element ends.
template <class Request>
class RequestElementHandler : public DefaultSAXSchemaElementHandler {
public:
    using Keep = HRESULT (*)(Request& request, ULONG attributeId, const SAXSchemaValue& value);
    using Work = std::function<void(LMComException& scope, const Request& request)>;
    explicit RequestElementHandler(Main*) noexcept {}
    void Serve(const OLECHAR* traceName, Keep keep, const Work& work) noexcept
    {
        m_traceName = traceName;
        m_keep = keep;
        m_work = &work;
    }
    HRESULT OnElementStart(ULONG) override
    {
        m_request = Request();
        return S_OK;
    }
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override
    {
        return m_keep(m_request, attributeId, value);
    }
    HRESULT OnElementEnd(ULONG) override
    {
        LMTraceScope scope(m_traceName);
        try {
            (*m_work)(scope, m_request);
        }
        LM_CATCH_FRAME(scope)
    }

private:
    const OLECHAR* m_traceName = nullptr;
    Keep m_keep = nullptr;
    const Work* m_work = nullptr;
    Request m_request;
};

/// Serves a request of one element of the schema as the entry traceName.
template <class Schema, class Request>
HRESULT ServeElementRequest(Main& main, BSTR requestText, const OLECHAR* traceName,
                            typename RequestElementHandler<Request>::Keep keep,
                            const typename RequestElementHandler<Request>::Work& work)
{
    return ServeRequest(main, traceName, [&](LMComException& scope) {
        RootParser<Schema, RequestElementHandler<Request>> parser(&main);
        parser.m_handler.Serve(traceName, keep, work);
        ThrowIfFailed(scope, parser.Parse(requestText));
        return S_OK;
    });
}

/// What a request of the document schema carries that the management requests use.
struct DocumentRequest {
    LONG serverReference = 0;
    LONG status = 0;
    bool force = false;
    CComBSTR name, revisionLevel, minorRevisionLevel, reason;
};

/// Serves a request of the document schema as the entry traceName: work runs when its Document
/// ends, with what the element carried.
HRESULT ServeDocumentRequest(Main& main, BSTR requestText, const OLECHAR* traceName,
                             const std::function<void(LMComException& scope, const DocumentRequest& request)>& work);

/// A step of the review workflow on one diagram: Main::SubmitDiagram, CheckDiagram, ...
using ReviewStep = std::function<void(LMObject* diagram, const DocumentRequest& request)>;

/// Serves a review request as the entry traceName: a ServerReference below 1 (or, when
/// needsStatus, a Status below 1) does nothing; one naming no object answers the store's
/// failure, one naming no diagram E_FAIL "Object %ld is not a diagram"; else, once the client
/// holds the need on the diagram (None: nothing is asked, the step's permission test decides),
/// the step runs on it, made current for its time.
HRESULT ServeReviewRequest(Main& main, BSTR requestText, const OLECHAR* traceName, LMDBPFDSvcs::PrivilegeNeed need,
                           const ReviewStep& step, bool needsStatus = false);

/// A review step's permission test (Main::CanSubmitDiagram, ...).
using ReviewPermission = bool (Main::*)(LMObject* diagram, CComBSTR& question, LONG& outcome);

/// Runs the work when the permission test allows it (questions skipped with force) and answers,
/// when the request has a writer, with the diagram's Document leaf: the status reached and
/// ErrorCode 0, or, when the test put a question, refused or found nothing to review, the status
/// kept with that code and the question as text. Without a writer (a script) there is nobody to
/// answer: such an outcome fails with E_FAIL and the question, or nothingToReview when the test
/// put none.
void RunReviewStep(LMComException& scope, Main& main, LMObject* diagram, bool force, ReviewPermission permission,
                   const std::function<void()>& work, LONG reached, LONG kept,
                   const OLECHAR* nothingToReview = u"There is nothing to review");

/// Answers, when the request has a writer, with the diagram's Document leaf: the status, the
/// error code and the text (null: none).
void AnswerReview(LMComException& scope, Main& main, LMObject* diagram, LONG status, const OLECHAR* text,
                  LONG errorCode);

} // namespace lmmanagement

namespace lmmanagement {

/// Records a review step with the host: the words (ending with a blank) and the diagram's name.
/// A refusal is raised.
void RecordReviewActivity(LMComException& scope, Main& main, const OLECHAR* words, LMObject* diagram);

} // namespace lmmanagement

namespace lmmanagement {

/// What a method of a services object asks of its item: the class it must be a member of, that
/// class's name in messages, whether a missing item fails (E_FAIL "No diagram context
/// specified") or does nothing, and whether the item is a diagram to make current.
struct ServicesItemRule {
    const OLECHAR* className;
    const OLECHAR* what;
    bool required;
    bool diagram;
};

/// Runs a method of a services object as traceName: the item must answer for LMObject (else the
/// query's failure and "The item passed is not an Orvalis object") and be of the rule's class
/// (else E_FAIL "Object %ld is not a <what>"); work then runs with it (a diagram made current).
/// Failures are answered with their error object, not reported to the host.
HRESULT ServeServicesItem(Main& main, const OLECHAR* traceName, IDispatch* item, const ServicesItemRule& rule,
                          const std::function<void(LMComException& scope, LMObject* object)>& work);

/// The host's current diagram is the item (when it is an object of the model) while the scope
/// lasts; the one before is set back at its end.
class HostCurrentDiagram {
public:
    HostCurrentDiagram(LMQContext* context, IDispatch* item);
    ~HostCurrentDiagram();
    HostCurrentDiagram(const HostCurrentDiagram&) = delete;
    HostCurrentDiagram& operator=(const HostCurrentDiagram&) = delete;

private:
    ComPtr<LMQContext> context_;
    ComPtr<LMObject> previous_;
};

} // namespace lmmanagement
