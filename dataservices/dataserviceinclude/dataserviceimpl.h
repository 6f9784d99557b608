#pragma once
/// The frame of a data-service coclass: ILMQDataServiceImpl<T> implements the host's
/// ILMQDataService for T (initialise, terminate, the request road and the unused slots), and
/// LMQDataServiceCoClass joins it with T's dual interface, IProvideClassInfo2 and
/// ISupportErrorInfo. T supplies the work the host hands over (RegisterWithHost,
/// ProcessTrigger, GetObjectServices, OnEvent), its request map (T::GetDataServiceMap) and
/// these fields:
///   ComPtr<LMQResponse> m_pResponse;        ComPtr<ResponseWriter> m_pWriter;
///   ComPtr<ResponseRecord> m_pHeldRecord;   ComPtr<LMQContext> m_pContext;
///   ComPtr<LMQObjectStore> m_pObjectStore;  ComPtr<LMQClassLibrary> m_pClassLibrary;
/// and m_messages, whose CallEnded(committed, callResult) the end of each host call reaches.

#include "com/classfactory.h"
#include "com/dispatch.h"
#include "com/errorinfo.h"
#include "dataservicemap.h"
#include "dataserviceutils.h"
#include "host/lmdbquery.h"
#include "objectdb/lmstore.h"

/// The host's type library, where ILMQDataService is described.
inline constexpr TypeLibraryFacts kLMDBQueryLibrary{u"LMDBQuery", MakeGuid("6F0D1C22-31B4-4E0A-9B57-2C8E3A1D4F60"), 1,
                                                    0, u"LMDBQuery Type Library"};
/// ILMQDataService as the host's library states it: the host calls it through its slots, so no
/// member is reachable by name.
inline constexpr TypeFacts kILMQDataServiceFacts{&kLMDBQueryLibrary, ILMQDataService::iid, TKIND_DISPATCH,
                                                 u"ILMQDataService", u"ILMQDataService Interface", {}};

template <class T>
class ILMQDataServiceImpl : public DispatchImpl<ILMQDataService, kILMQDataServiceFacts> {
public:
    HRESULT ProcessRequest(BSTR requestName, BSTR requestText, LMQResponse* response) override
    {
        return Serve(response, u"ILMQDataService::ProcessRequest",
                     [&] { return DispatchDataServiceRequest(Self(), requestName, requestText); });
    }
    HRESULT ProcessRequestEx(BSTR requestName, BSTR requestText, LMQResponse* response, BSTR abortText) override
    {
        return Serve(response, u"ILMQDataService::ProcessRequestEx", [&] {
            return DispatchDataServiceAbortRequest(Self(), requestName, requestText, abortText);
        });
    }

    /// Keeps the context (a new one replaces the old), takes its class library and object
    /// store, and applies the host's trace settings once per process.
    HRESULT Initialise(LMQContext* context) override
    {
        LMComException frame;
        try {
            CheckPointerArgument(context, u"ILMQDataService::Initialise", LM_LOCATION);
            T& self = Self();
            if (self.m_pContext.Get() != context) self.m_pContext = context;
            ThrowIfFailed(frame, context->GetClassLibrary(self.m_pClassLibrary.ReleaseAndGetAddressOf()));
            ThrowIfFailed(frame, context->GetObjectStore(self.m_pObjectStore.ReleaseAndGetAddressOf()));
            ApplyTraceSettings(context);
        }
        LM_CATCH_FRAME(frame)
    }
    /// Releases the host's pointers; nothing is unregistered.
    HRESULT Terminate() override
    {
        T& self = Self();
        self.m_pContext.Reset();
        self.m_pClassLibrary.Reset();
        self.m_pObjectStore.Reset();
        return S_OK;
    }

    // Slots of the host's library that data services do not serve.
    HRESULT Reserved1() override { return E_NOTIMPL; }
    HRESULT Reserved2() override { return E_NOTIMPL; }
    HRESULT Reserved3() override { return E_NOTIMPL; }
    HRESULT Reserved4() override { return E_NOTIMPL; }
    HRESULT Reserved5() override { return E_NOTIMPL; }
    HRESULT Reserved6() override { return E_NOTIMPL; }

private:
    T& Self() { return static_cast<T&>(*this); }

    /// The request road around dispatch: hold the response object and its writer, dispatch,
    /// end the record a handler left held, and let go of everything the request held.
    template <class Dispatch>
    HRESULT Serve(LMQResponse* response, const OLECHAR* method, Dispatch dispatch)
    {
        LMComException frame;
        try {
            // An error object left on the thread by an earlier, ignored failure must not be
            // read into this request's descriptions as their inner element.
            SetErrorInfo(0, nullptr);
            CheckPointerArgument(response, method, LM_LOCATION);
            RequestHold hold(Self());
            T& self = Self();
            if (self.m_pResponse.Get() != response) self.m_pResponse = response;
            ThrowIfFailed(frame, response->GetWriter(self.m_pWriter.ReleaseAndGetAddressOf()));
            HRESULT hr = dispatch();
            if (FAILED(hr)) {
                frame.Assign(hr);
                frame.Throw(static_cast<const OLECHAR*>(nullptr)); // an "<LMError" passes unchanged
            }
            // A record is held only when a handler of this request began the answer.
            if (self.m_pHeldRecord && self.m_pWriter) self.m_pWriter->End();
            frame.hr = hr;
        }
        LM_CATCH_FRAME(frame)
    }

    /// The held record, the response object and the writer live for one request, failed or
    /// not: a record kept across requests would carry one answer's fields into the next, and
    /// a failed request's writer must not take writes made outside a request. A request served
    /// inside another (a host method the outer one invoked) starts with none and gives the
    /// outer request its own back when it ends.
    class RequestHold {
    public:
        explicit RequestHold(T& self)
            : self_(self), record_(std::move(self.m_pHeldRecord)), writer_(std::move(self.m_pWriter)),
              response_(std::move(self.m_pResponse))
        {
        }
        ~RequestHold()
        {
            self_.m_pHeldRecord = std::move(record_);
            self_.m_pWriter = std::move(writer_);
            self_.m_pResponse = std::move(response_);
        }
        RequestHold(const RequestHold&) = delete;
        RequestHold& operator=(const RequestHold&) = delete;

    private:
        T& self_;
        decltype(T::m_pHeldRecord) record_;
        decltype(T::m_pWriter) writer_;
        decltype(T::m_pResponse) response_;
    };
};

/// The host's judge of what a client's call wrote (ILMQTransactionJudge), implemented for T by
/// T::NoteWriteTarget(object) (the first change of an object the call did not make is coming:
/// note it as it is; a failure fails the call), T::JudgeWrites() (raises the refusal of the call's writes) and
/// T::ForgetWrites(); at the end of each call T::m_messages tells or drops what the call reported
/// (T::m_messages.CallEnded), and what it hears while the call is judged is the verdict, told at
/// once (T::m_messages.Judging). Every coclass has it: what a call writes is judged where it is
/// written, whichever request or method wrote it.
template <class T>
class ILMQTransactionJudgeImpl : public ILMQTransactionJudge {
public:
    HRESULT WillWrite(LMObject* object) override
    {
        LMComException frame;
        try {
            Self().NoteWriteTarget(object);
        }
        LM_CATCH_FRAME(frame)
    }
    HRESULT JudgeTransaction(LMQContext* /*context: the one Initialise kept*/) override
    {
        LMComException frame;
        const auto verdict = Self().m_messages.Judging();
        try {
            Self().JudgeWrites();
        }
        LM_CATCH_FRAME(frame)
    }
    HRESULT EndTransaction(VARIANT_BOOL committed, HRESULT callResult) override
    {
        Self().ForgetWrites();
        Self().m_messages.CallEnded(committed != VARIANT_FALSE, callResult);
        return S_OK;
    }

private:
    T& Self() { return static_cast<T&>(*this); }
};

/// The base of a data-service coclass T with the dual interface Iface: the object root over
/// Iface (primary), IProvideClassInfo2, ISupportErrorInfo (for Iface and ILMQDataService) and
/// ILMQDataService and ILMQTransactionJudge, in that order.
template <class T, class Iface, const TypeFacts& IfaceFacts, const TypeFacts& CoclassFacts>
class LMQDataServiceCoClass
    : public ComObjectRoot<DispatchImpl<Iface, IfaceFacts>, ProvideClassInfo2Impl<CoclassFacts>,
                           SupportErrorInfoImpl<Iface, ILMQDataService>, ILMQDataServiceImpl<T>,
                           ILMQTransactionJudgeImpl<T>> {};
