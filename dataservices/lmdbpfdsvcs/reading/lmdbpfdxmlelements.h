#pragma once
// Helpers shared by the writers of connectors, labels, assemblies and parts
// (lmdbpfdxml_connector.cpp, lmdbpfdxml_label.cpp, lmdbpfdxml_assembly.cpp).

#include "lmcomexception.h"
#include "reading/lmdbpfdxmlinternal.h"

namespace lmdbpfdxml {

/// Takes over a caught failure without wrapping it again: a writer nested in another writer
/// hands its callers the description of the failure itself.
inline void CatchComError(LMComException& scope, const _com_error& caught, const ErrorLocation& where)
{
    ComPtr<IErrorInfo> info;
    info.Attach(caught.ErrorInfo());
    SetErrorInfo(0, info);
    LMComException recorded;
    recorded.Record(where, caught.Error(), static_cast<const OLECHAR*>(nullptr));
    AssignCaughtError(scope, recorded, where);
}

} // namespace lmdbpfdxml

/// The catch frame of an element writer: the failure's HRESULT and error object are answered
/// as they are.
#define LM_WRITER_CATCH(scope)                                                                        \
    catch (const LMComException& lmCaught_) { AssignCaughtError((scope), lmCaught_, LM_LOCATION); }  \
    catch (const _com_error& lmComCaught_) { lmdbpfdxml::CatchComError((scope), lmComCaught_, LM_LOCATION); } \
    catch (...) { HandleUnhandledException(LM_LOCATION); }                                              \
    return (scope).ReturnHRESULT();
