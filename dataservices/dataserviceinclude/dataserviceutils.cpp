/*
 * Connects the host's objects to the shared utilities: the context's settings and journal feed the
 * tracer, and request arguments become LMObject pointers. ApplyTraceSettings wraps the host
 * pointers in an adapter on its stack. CoerceToObject reports failures by throwing through
 * RaiseCoercionFailure, so its callers have no result code to check.
 */
#include "dataserviceutils.h"

#include "host/context.h"
#include "objectdb/lmobject.h"
#include "objectdb/lmstore.h"

namespace {

/// The host context's settings and journal, as the tracer reads them.
class HostTraceSettings final : public TraceSettingsSource {
public:
    HostTraceSettings(LMQContext* context, LMQSettings* settings) : context_(context), settings_(settings) {}

    CComBSTR GetValue(const OLECHAR* key) override
    {
        CComBSTR name(key), value;
        // The result is not checked: value starts null, and the tracer takes a null setting as
        // matching no text.
        settings_->GetValue(name, &value);
        return value;
    }
    ComPtr<IDispatch> GetJournal() override
    {
        ComPtr<IDispatch> journal;
        context_->GetJournal(&journal);
        return journal;
    }

private:
    // Borrowed without a reference, so the adapter must not outlive the ApplyTraceSettings call
    // that holds both pointers.
    LMQContext* context_;
    LMQSettings* settings_;
};

[[noreturn]] void RaiseCoercionFailure(HRESULT hr)
{
    LMComException e;
    if (FAILED(hr)) e.Assign(hr); // keeps the failing call's error object below the new element
    e.Throw(LM_LOCATION, FAILED(hr) ? hr : E_FAIL, u"Unable to coerce argument to an LMObject");
}

} // namespace

bool ApplyTraceSettings(LMQContext* context)
{
    ComPtr<LMQSettings> settings;
    if (context) context->GetSettings(&settings);
    if (!settings) return ApplyTraceSettingsFrom(nullptr);
    HostTraceSettings source(context, settings);
    return ApplyTraceSettingsFrom(&source);
}

void CoerceToObject(ComPtr<LMObject>& object, const VARIANT& argument, LMQObjectStore* store)
{
    object.Reset();
    HRESULT hr = S_OK;
    switch (VariantUtil::CanonicalType(argument)) {
    case VT_NULL:
        return;
    case VT_I4: {
        LONG id = 0;
        // Tested before the id is read, so even id 0 needs a store.
        if (!store) RaiseCoercionFailure(E_FAIL);
        if (FAILED(hr = VariantUtil::GetInteger(argument, &id, false))) RaiseCoercionFailure(hr);
        if (id < 0) RaiseCoercionFailure(E_FAIL);
        if (id == 0) return;
        // Fetched into a local, so object stays empty when the lookup fails.
        ComPtr<LMObject> found;
        if (FAILED(hr = store->GetObject(id, &found))) RaiseCoercionFailure(hr);
        object = found;
        return;
    }
    case VT_UNKNOWN: {
        ComPtr<LMObject> found;
        if (FAILED(hr = VariantToObject(argument, &found))) RaiseCoercionFailure(hr);
        object = found;
        return;
    }
    default:
        RaiseCoercionFailure(E_FAIL);
    }
}
