#pragma once
/// What the four sheet-connector queries share (the linkable sheet connectors, a diagram's
/// connection frames, where a sheet connector leads, the highlight of linked and unlinked ones):
/// the look-up of an id, the user's messages, the writer of the answer, the case the ends and
/// directions are read in, and the entry that reports a failure to the host as well. None of
/// them writes to the plant.

#include "com/bstr.h"
#include "host/response.h"
#include "dataservicemap.h"
#include "lmcomexception.h"
#include "objectdb/objectdb.h"

class Main;

namespace lmsheetconnectorqueries {

/// The object of the id: the store's failure (0x8004B001 for an id of no object) is raised;
/// null for an object the store no longer has.
ComPtr<LMObject> LookUp(LMComException& scope, Main& main, LONG id);

/// Hands a message for the user to the host.
void Report(LMComException& scope, Main& main, const OLECHAR* text);

/// The writer of the request in progress; E_FAIL "Cannot access the LMQResponse object to write
/// to it" without one.
ResponseWriter* WriterOf(LMComException& scope, Main& main);

/// While no request has chosen a case (Main's current case -1, as before any reading request),
/// makes the diagram's DefaultCase the current case, so that ends, directions and positions are
/// read in the case the diagram shows rather than as base values; gives the case back at the
/// end. A null diagram, or one without DefaultCase, leaves the case alone.
class DefaultCaseScope {
public:
    DefaultCaseScope(Main& main, LMObject* diagram);
    ~DefaultCaseScope();
    DefaultCaseScope(const DefaultCaseScope&) = delete;
    DefaultCaseScope& operator=(const DefaultCaseScope&) = delete;

private:
    Main& main_;
    LONG previous_;
};

/// The failure tail of the queries' entries: for a failed hr, the description of the thread's
/// error object (the system's text of hr when it has none) goes to the host's error report,
/// whose answer is ignored, and the error object is set again. Answers hr.
HRESULT ReportFailure(Main& main, HRESULT hr);

/// A query's entry: parses the request with its parser (whose root handler does the work) in
/// the trace scope of the entry, and reports a failure to the host before answering it.
template <class Parser>
HRESULT ParseReported(Main& main, BSTR requestText, const OLECHAR* traceName)
{
    const HRESULT hr = [&]() -> HRESULT {
        LMTraceScope scope(traceName);
        try {
            Parser parser(&main);
            ThrowIfFailed(scope, parser.Parse(requestText));
            return S_OK;
        }
        LM_CATCH_FRAME(scope)
    }();
    return ReportFailure(main, hr);
}

} // namespace lmsheetconnectorqueries
