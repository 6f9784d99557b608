#pragma once
/// What the four sheet-connector queries share (the linkable sheet connectors, a diagram's
/// connection frames, where a sheet connector leads, the highlight of linked and unlinked ones)
/// beside what they share with the link (sheetconnectorsinternal.h): the writer of the answer
/// and the entry that reports a failure to the host as well. None of them writes to the plant.

#include "com/bstr.h"
#include "dataservicemap.h"
#include "host/response.h"
#include "lmcomexception.h"

class Main;

namespace lmsheetconnectorqueries {

/// The writer of the request in progress; E_FAIL "Cannot access the LMQResponse object to write
/// to it" without one.
ResponseWriter* WriterOf(LMComException& scope, Main& main);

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
