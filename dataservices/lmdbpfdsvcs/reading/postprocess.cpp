// Post-processing of pipes and of the current diagram: deferred calls left in property bags.
#include "reading/postprocess.h"

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include <memory>
#include "win/wintext.h"

namespace {

/// The text of a bag value that names a method; empty for any other value.
CComBSTR MethodName(const VARIANT& value)
{
    CComBSTR name;
    if (value.vt == VT_BSTR)
        name = value.bstrVal;
    else if (VariantUtil::HasValue(value))
        VariantUtil::FormatForXML(&name, value);
    return name;
}

/// The object with the id (null when the store has none); a failed lookup raises.
ComPtr<LMObject> FetchObject(LMComException& scope, Main& main, LONG id)
{
    if (!main.m_pObjectStore) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_UNEXPECTED, u"The data service has not been initialised");
    }
    ComPtr<LMObject> object;
    ThrowIfFailed(scope, main.m_pObjectStore->GetObject(id, &object));
    return object;
}

/// Invokes the method words[1] of the object with words[2..] as text elements 1.. of a VARIANT
/// array; answers the invocation's result.
HRESULT InvokeWithWords(LMObject* object, const BufferArray& words)
{
    LMTraceScope scope(u"InvokeWithWords");
    ULONG count = static_cast<ULONG>(words.Count() - 2);
    std::unique_ptr<SAFEARRAY, decltype(&SafeArrayDestroy)> args(SafeArrayCreateVector(VT_VARIANT, 1, count),
                                                                 SafeArrayDestroy);
    if (!args) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_OUTOFMEMORY, static_cast<const OLECHAR*>(nullptr));
    }
    for (LONG i = 1; i <= static_cast<LONG>(count); ++i) {
        CComVariant word(words[i + 1]);
        if (!word.bstrVal) {
            SetErrorInfo(0, nullptr);
            scope.Throw(LM_LOCATION, E_OUTOFMEMORY, static_cast<const OLECHAR*>(nullptr));
        }
        ThrowIfFailed(scope, SafeArrayPutElement(args.get(), &i, &word));
    }
    CComVariant answer;
    CComBSTR method(words[1]);
    return object->InvokeMethod(method, args.get(), &answer);
}

} // namespace

bool ObjectHasMethod(LMObject* object, const OLECHAR* methodName)
{
    LMTraceScope scope(u"ObjectHasMethod");
    if (!object) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_POINTER, static_cast<const OLECHAR*>(nullptr));
    }
    ComPtr<LMClass> cls;
    ThrowIfFailed(scope, object->GetClass(&cls));
    if (!cls) return false;
    VARIANT_BOOL has = VARIANT_FALSE;
    CComBSTR name(methodName);
    ThrowIfFailed(scope, cls->HasMethod(name, &has));
    return has != VARIANT_FALSE;
}

void SplitStringAtSpaces(const OLECHAR* text, BufferArray& words)
{
    LMTraceScope scope(u"SplitStringAtSpaces");
    for (const OLECHAR* p = text; p && *p;) {
        const OLECHAR* blank = wcschr(p, u' ');
        size_t length = blank ? static_cast<size_t>(blank - p) : wcslen(p);
        if (length > 0) {
            OwnedWideString word = DuplicateWideString(p, length);
            if (!word || FAILED(words.Add(word.get()))) {
                SetErrorInfo(0, nullptr);
                scope.Throw(LM_LOCATION, E_OUTOFMEMORY, static_cast<const OLECHAR*>(nullptr));
            }
        }
        if (!blank) break;
        p = blank + 1;
    }
}

HRESULT LMDBPFDSvcs::PostprocessPipes(Main& main)
{
    LMTraceScope scope(u"LMDBPFDSvcs::PostprocessPipes");
    try {
        // Only a pipe whose bag holds an entry can hold deferred work or need clearing.
        SortedIdSet pipes;
        main.GetAllInstanceIds(u"Pipe", &pipes, Main::Instances::WithPropertyBag);
        HRESULT result = S_OK;
        bool copiedPipes = false;
        const CComVariant key(u"Postprocess");
        for (LONG id : pipes) {
            ComPtr<LMObject> pipe = FetchObject(scope, main, id);
            if (!pipe) continue;
            ComPtr<LMPropertyBag> bag;
            result = pipe->GetPropertyBag(&bag);
            if (!bag) continue;
            CComVariant value;
            result = bag->Read(key, &value);
            if (result != S_OK) continue;
            CComBSTR method = MethodName(value);
            if (method.Length() == 0 || !ObjectHasMethod(pipe, method)) continue;
            // Only the last method run decides whether the pipe items are cleared too.
            copiedPipes = wcscmp(method, u"CopyPipe") == 0;
            CComVariant answer;
            result = pipe->InvokeMethod(method, nullptr, &answer);
            ThrowIfFailed(scope, result);
        }
        // Emptying the bags is upkeep, admitted wherever the pipes are drawn: the markers they
        // hold (an import's, a link's) change nothing a diagram shows. The deferred methods run
        // above are judged as any write of the call. Clearing is best effort: what the callers
        // hear of is the deferred work, not the bags.
        main.AdmitUpkeep();
        // Asked again: the methods may have written the bags of pipes they made or changed.
        SortedIdSet bagged;
        main.GetAllInstanceIds(u"Pipe", &bagged, Main::Instances::WithPropertyBag);
        for (LONG id : bagged)
            if (ComPtr<LMObject> pipe = FetchObject(scope, main, id)) pipe->ClearPropertyBag();
        if (copiedPipes) {
            SortedIdSet items;
            main.GetAllInstanceIds(u"PipeItem", &items, Main::Instances::WithPropertyBag);
            for (LONG id : items)
                if (ComPtr<LMObject> item = FetchObject(scope, main, id)) item->ClearPropertyBag();
        }
        scope.Assign(result);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDSvcs::PostprocessDocument(Main& main)
{
    LMTraceScope scope(u"LMDBPFDSvcs::PostprocessDocument");
    try {
        LMObject* diagram = main.m_pCurrentDiagram.Get();
        HRESULT result = S_OK;
        ComPtr<LMPropertyBag> bag;
        if (diagram) result = diagram->GetPropertyBag(&bag);
        try {
            CComVariant value;
            if (bag) result = bag->Read(CComVariant(u"PostProcess"), &value);
            if (bag && result == S_OK) {
                BufferArray words;
                SplitStringAtSpaces(MethodName(value), words);
                if (words.Count() >= 2) {
                    ComPtr<LMObject> target;
                    if (main.m_pObjectStore) main.m_pObjectStore->GetObject(_wtol(words[0]), &target);
                    if (target && ObjectHasMethod(target, words[1])) result = InvokeWithWords(target, words);
                }
            }
        } catch (...) {
            // Whatever failed, the deferred call is not left for a second run.
            if (bag) bag->Remove(CComVariant(u"PostProcess"));
            throw;
        }
        // Only the deferred call goes: the rest of the bag is the client's working state of the
        // diagram (its page lists, an import's reused objects), which outlives the message.
        if (bag) bag->Remove(CComVariant(u"PostProcess"));
        scope.Assign(result);
    }
    LM_CATCH_FRAME(scope)
}
