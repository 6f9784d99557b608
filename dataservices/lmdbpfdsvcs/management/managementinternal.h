#pragma once
// What the management requests share: the entry frame that reports a failure to the host, and
// the host objects each of them must have before it changes anything.

#include <functional>
#include <initializer_list>
#include "com/bstr.h"
#include "host/context.h"
#include "host/response.h"
#include "lmcomexception.h"
#include "objectdb/objectdb.h"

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

/// Deletes what a step made before it failed, so that nothing is left half made; null objects are
/// passed over, and the thread's error object (the failure's) is kept.
void DeleteUnfinished(std::initializer_list<LMObject*> objects) noexcept;

} // namespace lmmanagement

namespace lmmanagement {

/// A step of the review workflow on one diagram: Main::SubmitDiagram, CheckDiagram.
using ReviewStep = void (Main::*)(LMObject* diagram, bool force);

/// Serves a review request (a Document of the document schema) as the entry traceName: a
/// ServerReference below 1 does nothing; one naming no object answers the store's failure, one
/// naming no diagram E_FAIL "Object %ld is not a diagram"; else the step runs on the diagram,
/// made current for its time, with the request's Force.
HRESULT ServeReviewRequest(Main& main, BSTR requestText, const OLECHAR* traceName, ReviewStep step);

/// A review step's permission test (Main::CanSubmitDiagram, ...) and its work (Main::DiagramSubmit, ...).
using ReviewPermission = bool (Main::*)(LMObject* diagram, CComBSTR& question, LONG& outcome);
using ReviewWork = void (Main::*)(LMObject* diagram);

/// Runs the work when the permission test allows it (questions skipped with force) and answers,
/// when the request has a writer, with the diagram's Document leaf between the writer's Begin and
/// End: the status reached and ErrorCode 0, or, when the test put a question, refused or found
/// nothing to review, the status kept with that code and the question as text.
void RunReviewStep(LMComException& scope, Main& main, LMObject* diagram, bool force, ReviewPermission permission,
                   ReviewWork work, LONG reached, LONG kept);

} // namespace lmmanagement

namespace lmmanagement {

/// Records a review step with the host: the words (ending with a blank) and the diagram's name.
/// A refusal is raised.
void RecordReviewActivity(LMComException& scope, Main& main, const OLECHAR* words, LMObject* diagram);

} // namespace lmmanagement
