/*
 * Answers type information and late-bound calls from tables of members, and unpacks the arguments
 * of such calls. GetTableTypeInfo makes one TableTypeInfo per table; names resolve to dispids
 * there, and Invoke finds the row of a dispid and runs its function. Failures pass through
 * ReportException, which may move the thread's error object into the caller's EXCEPINFO.
 * DispatchArgument and DispatchArgumentAs take arguments by their left-to-right position, although
 * DISPPARAMS stores them last first.
 */
#include "com/dispatch.h"

#include <map>
#include <memory>
#include <mutex>

#include "com/errorinfo.h"

namespace {

bool SameNameNoCase(const OLECHAR* a, const OLECHAR* b)
{
    auto fold = [](OLECHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<OLECHAR>(c + 32) : c; };
    for (; *a && *b; ++a, ++b)
        if (fold(*a) != fold(*b)) return false;
    // At least one text has ended here; they match only if both have, so "Item" differs from
    // "Items".
    return *a == *b;
}

/// Copies a text into an out slot when the caller asked for it.
HRESULT GiveText(const OLECHAR* text, BSTR* out)
{
    if (!out) return S_OK;
    *out = text ? SysAllocString(text) : nullptr;
    return text && !*out ? E_OUTOFMEMORY : S_OK;
}

/// A failure the member itself reported (not the dispatch layer's own DISP_E_ codes) reaches a
/// caller that asked for exception information as DISP_E_EXCEPTION, with the thread's error object.
HRESULT ReportException(HRESULT hr, EXCEPINFO* info)
{
    constexpr uint32_t kFacilityDispatch = 2;
    // The mask keeps the facility bits: 0x80020003 gives 2 and is returned as it is, while
    // 0x80004005 gives 0 and becomes DISP_E_EXCEPTION.
    if (SUCCEEDED(hr) || !info || ((static_cast<uint32_t>(hr) >> 16) & 0x1FFF) == kFacilityDispatch) return hr;
    *info = EXCEPINFO{};
    info->scode = hr;
    ComPtr<IErrorInfo> error;
    // Taking the error object also empties the thread's slot; with none there, scode alone tells
    // what failed.
    if (GetErrorInfo(0, &error) == S_OK) {
        error->GetSource(&info->bstrSource);
        error->GetDescription(&info->bstrDescription);
        error->GetHelpFile(&info->bstrHelpFile);
        error->GetHelpContext(&info->dwHelpContext);
    }
    return DISP_E_EXCEPTION;
}

/// Type information answered from a table. Immortal: one per table for the process's life.
class TableTypeInfo final : public ITypeInfo {
public:
    explicit TableTypeInfo(const TypeFacts& facts) : facts_(facts) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != ITypeInfo::iid) return E_NOINTERFACE;
        *ppv = static_cast<ITypeInfo*>(this);
        return S_OK;
    }
    // The counts are fixed because GetTableTypeInfo's map owns the object, so no caller's Release
    // may destroy it.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT GetGuid(GUID* pguid) override
    {
        if (!pguid) return E_INVALIDARG;
        *pguid = facts_.guid;
        return S_OK;
    }
    HRESULT GetTypeKind(TYPEKIND* pkind) override
    {
        if (!pkind) return E_INVALIDARG;
        *pkind = facts_.kind;
        return S_OK;
    }
    HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) override
    {
        const OLECHAR* memberName = facts_.name;
        const OLECHAR* memberHelp = facts_.help;
        // DISPID_UNKNOWN asks about the type itself, any other id about a member.
        if (memid != DISPID_UNKNOWN) {
            const DispatchMember* member = Find(memid);
            if (!member) return TYPE_E_ELEMENTNOTFOUND;
            memberName = member->name;
            memberHelp = member->help;
        }
        if (helpContext) *helpContext = 0;
        if (helpFile) *helpFile = nullptr;
        if (doc) *doc = nullptr;
        HRESULT hr = GiveText(memberName, name);
        if (SUCCEEDED(hr)) hr = GiveText(memberHelp, doc);
        // If the help text cannot be allocated, the name already given is taken back, so a failed
        // call leaves the caller nothing to free.
        if (FAILED(hr) && name) {
            SysFreeString(*name);
            *name = nullptr;
        }
        return hr;
    }
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override
    {
        if (!names || !ids || count == 0) return E_INVALIDARG;
        // Parameter names (the names after the first) are not in the tables.
        for (UINT i = 0; i < count; ++i)
            ids[i] = DISPID_UNKNOWN;
        if (!names[0]) return DISP_E_UNKNOWNNAME;
        for (const DispatchMember& m : facts_.members) {
            if (m.name && SameNameNoCase(m.name, names[0])) {
                ids[0] = m.dispid;
                // With parameter names after the first the call fails, but ids[0] still holds the
                // member's dispid.
                return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
            }
        }
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(void* instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override
    {
        const DispatchMember* member = Find(memid);
        if (!member || !member->invoke) return DISP_E_MEMBERNOTFOUND;
        if (!instance || !params || (params->cArgs && !params->rgvarg)) return E_INVALIDARG;
        return ReportException(member->invoke(instance, flags, params, result, argErr), excepInfo);
    }
    HRESULT GetMemberCount(UINT* count) override
    {
        if (!count) return E_INVALIDARG;
        *count = static_cast<UINT>(facts_.members.size());
        return S_OK;
    }
    HRESULT GetMemberId(UINT index, MEMBERID* id) override
    {
        if (!id) return E_INVALIDARG;
        if (index >= facts_.members.size()) return TYPE_E_ELEMENTNOTFOUND;
        *id = facts_.members[index].dispid;
        return S_OK;
    }
    HRESULT GetContainingTypeLibInfo(BSTR* name, WORD* major, WORD* minor, GUID* libid) override
    {
        const TypeLibraryFacts* lib = facts_.library;
        if (!lib) return TYPE_E_ELEMENTNOTFOUND;
        if (major) *major = lib->major;
        if (minor) *minor = lib->minor;
        if (libid) *libid = lib->libid;
        return GiveText(lib->name, name);
    }

private:
    const DispatchMember* Find(MEMBERID memid) const
    {
        // If several rows share a dispid, the first one is used.
        for (const DispatchMember& m : facts_.members)
            if (m.dispid == memid) return &m;
        return nullptr;
    }

    // Held by reference, so the table must live as long as this object, which is until the process
    // ends.
    const TypeFacts& facts_;
};

} // namespace

ITypeInfo* GetTableTypeInfo(const TypeFacts& facts)
{
    // Immortal, like the tables: objects hand these out until the process ends.
    static auto* mutex = new std::mutex();
    static auto* infos = new std::map<const TypeFacts*, std::unique_ptr<TableTypeInfo>>();
    std::lock_guard lock(*mutex);
    // Keyed by the table's address, so the same table gets the same object on each call; the lock
    // covers both look-up and creation.
    auto& slot = (*infos)[&facts];
    if (!slot) slot = std::make_unique<TableTypeInfo>(facts);
    return slot.get();
}

const VARIANT* DispatchArgument(const DISPPARAMS* params, UINT i)
{
    if (!params || !params->rgvarg || i >= params->cArgs) return nullptr;
    // Arguments lie in reverse: of three, i = 0 reads rgvarg[2] and i = 2 reads rgvarg[0].
    const VARIANT* v = &params->rgvarg[params->cArgs - 1 - i];
    // A chain of references is followed a few steps only: a cycle must not hang the call.
    for (int depth = 0; depth < 8 && v->vt == (VT_BYREF | VT_VARIANT); ++depth) {
        if (!v->pvarVal) return nullptr;
        v = v->pvarVal;
    }
    if (v->vt == (VT_BYREF | VT_VARIANT)) return nullptr;
    // A VT_ERROR with this code is how a caller marks an optional argument as left out.
    if (v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND) return nullptr;
    return v;
}

HRESULT DispatchArgumentAs(const DISPPARAMS* params, UINT i, VARTYPE vt, VARIANT* out, UINT* argErr)
{
    if (!out) return E_INVALIDARG;
    const VARIANT* arg = DispatchArgument(params, i);
    // This result stands when DispatchArgument finds nothing: i out of range, a null reference or
    // an argument left out.
    HRESULT hr = DISP_E_PARAMNOTOPTIONAL;
    if (arg) {
        CComVariant value;
        // Resolves a by-reference argument into a local copy, so the conversion works on that and
        // not on the caller's variant.
        hr = VariantCopyInd(&value, arg);
        if (SUCCEEDED(hr)) hr = VariantChangeType(out, &value, 0, vt);
    }
    // argErr receives the index in rgvarg, not i: for i = 0 of three arguments it is 2.
    if (FAILED(hr) && argErr && params && i < params->cArgs) *argErr = params->cArgs - 1 - i;
    return hr;
}
