// The entry frame, host lookups and review request road the management requests share.
#include "management/managementinternal.h"

#include "dataservicemap.h"
#include "main.h"
#include "reading/currentdiagramscope.h"
#include "reading/documentschema.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "rules/lmdbpfdutils_review.h"

namespace lmmanagement {

HRESULT ServeRequest(Main& main, const OLECHAR* traceName, const std::function<HRESULT(LMComException&)>& work)
{
    HRESULT hr = [&]() -> HRESULT {
        LMTraceScope scope(traceName);
        try {
            scope.Assign(work(scope));
        }
        LM_CATCH_FRAME(scope)
    }();
    if (FAILED(hr)) {
        ComPtr<IErrorInfo> info = lmdbpfdxml::ReportFailureToHost(main, hr);
        SetErrorInfo(0, info.Get()); // the caller still receives the description
    }
    return hr;
}

ResponseWriter* RequestWriter(LMComException& scope, Main& main)
{
    if (!main.m_pWriter) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_FAIL, u"Cannot access the LMQResponse object to write to it");
    }
    return main.m_pWriter.Get();
}

namespace {

[[noreturn]] void NotInitialised(LMComException& scope, const ErrorLocation& where)
{
    SetErrorInfo(0, nullptr);
    scope.Throw(where, E_UNEXPECTED, u"The data service has not been initialised");
}

} // namespace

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
    ThrowIfFailed(scope, main.m_pClassLibrary->GetClass(name, &cls));
    return cls;
}

void DeleteUnfinished(std::initializer_list<LMObject*> objects) noexcept
{
    ComPtr<IErrorInfo> failure;
    GetErrorInfo(0, &failure);
    for (LMObject* object : objects)
        if (object) object->Delete();
    SetErrorInfo(0, failure.Get());
}

} // namespace lmmanagement

namespace {

/// Keeps the two attributes a review request takes; the document schema's others are passed over.
class ReviewHandler : public DefaultSAXSchemaElementHandler {
public:
    ReviewHandler(Main& main, const OLECHAR* traceName, lmmanagement::ReviewStep step) noexcept
        : m_main(main), m_traceName(traceName), m_step(step)
    {
    }
    HRESULT OnElementStart(ULONG) override
    {
        m_serverReference = 0;
        m_force = false;
        return S_OK;
    }
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override
    {
        if (attributeId == DocumentAttribute::ServerReference) m_serverReference = value.integer;
        if (attributeId == DocumentAttribute::Force) m_force = value.boolean;
        return S_OK;
    }
    HRESULT OnElementEnd(ULONG) override
    {
        LMTraceScope scope(m_traceName);
        try {
            if (m_serverReference < 1) return S_OK;
            ComPtr<LMObject> diagram = lmdbpfdxml::GetObjectById(scope, m_main, m_serverReference);
            if (!diagram || !m_main.ClassMember(diagram, u"Diagram")) {
                SetErrorInfo(0, nullptr);
                scope.Throw(LM_LOCATION, E_FAIL, u"Object %ld is not a diagram", m_serverReference);
            }
            CurrentDiagramScope current(m_main, diagram);
            (m_main.*m_step)(diagram, m_force);
        }
        LM_CATCH_FRAME(scope)
    }

private:
    Main& m_main;
    const OLECHAR* m_traceName;
    lmmanagement::ReviewStep m_step;
    LONG m_serverReference = 0;
    bool m_force = false;
};

class ReviewParser : public DocumentSchema {
public:
    ReviewParser(Main& main, const OLECHAR* traceName, lmmanagement::ReviewStep step) noexcept
        : m_handler(main, traceName, step)
    {
    }
    HRESULT GetChildHandler(ULONG childId, SAXSchemaElementHandler** handler) override
    {
        if (!handler) return E_POINTER;
        if (childId != 0) return E_INVALIDARG;
        *handler = &m_handler;
        return S_OK;
    }

private:
    ReviewHandler m_handler;
};

} // namespace

namespace lmmanagement {

HRESULT ServeReviewRequest(Main& main, BSTR requestText, const OLECHAR* traceName, ReviewStep step)
{
    return ServeRequest(main, traceName, [&](LMComException& scope) {
        ReviewParser parser(main, traceName, step);
        ThrowIfFailed(scope, parser.Parse(requestText));
        return S_OK;
    });
}

void RunReviewStep(LMComException& scope, Main& main, LMObject* diagram, bool force, ReviewPermission permission,
                   ReviewWork work, LONG reached, LONG kept)
{
    CComBSTR question;
    LONG outcome = force ? ReviewForce : ReviewAsk;
    if ((main.*permission)(diagram, question, outcome)) (main.*work)(diagram);
    if (!main.m_pWriter) return;
    const bool answered = outcome >= ReviewQuestion;
    ThrowIfFailed(scope, main.m_pWriter->Begin());
    LMDBPFDXML xml(&main, 1);
    ThrowIfFailed(scope, xml.MakeDiagramRevisionXML(main.m_pWriter.Get(), diagram, answered ? kept : reached, question,
                                                    answered ? outcome : 0));
    ThrowIfFailed(scope, main.m_pWriter->End());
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
    if (text.IsNull() || FAILED(text.Append(name))) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_OUTOFMEMORY, nullptr);
    }
    ThrowIfFailed(scope, main.m_pContext->RecordActivity(text));
}

} // namespace lmmanagement
