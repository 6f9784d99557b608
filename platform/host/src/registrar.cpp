/*
 * Keeps what a caller registers (a service name, privileges, object services, event subscriptions)
 * in member lists, in the order of the calls. A registering call first goes through Refuse, which
 * can make it fail, then copies its texts and adds an entry. ClassNames turns the loosely typed
 * class arguments into strings.
 */
#include "hostimpl/registrar.h"

#include "com/safearray.h"

namespace lmhost {

std::optional<std::vector<std::u16string>> ClassNames(const VARIANT& value)
{
    const VARIANT* v = &value;
    // Unwraps one level of reference only; a plain variant is used as it stands.
    if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
    if (v->vt == VT_BSTR) return std::vector<std::u16string>{std::u16string(TextOf(v->bstrVal))};
    // Nullopt means unreadable, unlike the empty list that an array without elements gives.
    if ((v->vt != (VT_ARRAY | VT_BSTR) && v->vt != (VT_ARRAY | VT_VARIANT)) || !v->parray) return std::nullopt;
    SAFEARRAY* sa = v->parray;
    LONG lb = 0, ub = -1;
    if (SafeArrayGetDim(sa) != 1 || FAILED(SafeArrayGetLBound(sa, 1, &lb)) || FAILED(SafeArrayGetUBound(sa, 1, &ub)))
        return std::nullopt;
    std::vector<std::u16string> names;
    for (LONG i = lb; i <= ub; ++i) {
        CComVariant item;
        if (v->vt == (VT_ARRAY | VT_BSTR)) {
            // The array hands out a copy of the text, which this CComBSTR frees at the end of the
            // round.
            CComBSTR text;
            if (FAILED(SafeArrayGetElement(sa, &i, &text))) return std::nullopt;
            names.emplace_back(text.View());
            continue;
        }
        if (FAILED(SafeArrayGetElement(sa, &i, &item)) || item.vt != VT_BSTR) return std::nullopt;
        names.emplace_back(TextOf(item.bstrVal));
    }
    return names;
}

// Leaves calls_ alone, so the count in Refuse runs on.
void RegistrarImpl::Clear()
{
    serviceName_.clear();
    privileges_.clear();
    objectServices_.clear();
    subscriptions_.clear();
}

bool RegistrarImpl::Refuse()
{
    // Counts first, then compares: with calls_ at 2 and failCall_ at 3 this call is refused and
    // the next one passes.
    return ++calls_ == failCall_;
}

HRESULT RegistrarImpl::SetServiceName(BSTR name)
{
    if (Refuse()) return ReportFailure(E_FAIL, u"The registrar refused the service name");
    serviceName_ = TextOf(name);
    return S_OK;
}

HRESULT RegistrarImpl::RegisterPrivilege(BSTR privilege, BSTR group, BSTR description)
{
    if (Refuse()) return ReportFailure(E_FAIL, u"The registrar refused the privilege");
    privileges_.push_back({std::u16string(TextOf(privilege)), std::u16string(TextOf(group)),
                           std::u16string(TextOf(description))});
    return S_OK;
}

HRESULT RegistrarImpl::RegisterObjectService(LONG kind, BSTR name, VARIANT classes)
{
    if (Refuse()) return ReportFailure(E_FAIL, u"The registrar refused the object service");
    auto names = ClassNames(classes);
    // Unreadable classes become an empty list here, whereas SubscribeEvent refuses them.
    objectServices_.push_back({kind, std::u16string(TextOf(name)), names ? *names : std::vector<std::u16string>{}});
    return S_OK;
}

HRESULT RegistrarImpl::SubscribeEvent(LONG code, VARIANT kind, VARIANT classes, VARIANT_BOOL)
{
    if (Refuse()) return ReportFailure(E_FAIL, u"The registrar refused the subscription");
    CComVariant k;
    if (FAILED(VariantChangeType(&k, &kind, 0, VT_I4)))
        return ReportFailure(E_INVALIDARG, u"The event kind of a subscription must be an integer");
    auto names = ClassNames(classes);
    if (!names) return ReportFailure(E_INVALIDARG, u"The classes of a subscription must be a text or an array of texts");
    subscriptions_.push_back({code, k.lVal, std::move(*names)});
    return S_OK;
}

} // namespace lmhost
