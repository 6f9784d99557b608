// "RadAzuDiagram::DeleteFromDiagram": what is deleted, and how the request reads, is the object
// database's own command of that name; the request text goes to it unparsed and its result code
// is the answer. A host without the command is served with nothing done.
#include <memory>
#include "main.h"
#include "management/managementinternal.h"
#include "requests.h"

HRESULT LMDBPFDSvcs::DeleteFromDiagram(Main& main, BSTR requestText)
{
    return lmmanagement::ServeRequest(main, u"LMDBPFDSvcs::DeleteFromDiagram", [&](LMComException& scope) -> HRESULT {
        CComBSTR name(u"DeleteFromDiagram");
        if (name.IsNull()) scope.Throw(LM_LOCATION, E_OUTOFMEMORY, nullptr);
        ComPtr<IDispatch> command;
        if (!main.m_pClassLibrary || !main.m_pObjectStore || main.m_pClassLibrary->GetCommand(name, &command) != S_OK) {
            SetErrorInfo(0, nullptr); // no command is no failure, and changes nothing
            return S_OK;
        }
        // The text is the command's own, which names no diagram the service could read: asked
        // before the command runs.
        main.AuthoriseGlobal(LMDBPFDSvcs::PrivilegeNeed::Author);
        std::unique_ptr<SAFEARRAY, decltype(&SafeArrayDestroy)> args(SafeArrayCreateVector(VT_VARIANT, 1, 1),
                                                                     SafeArrayDestroy);
        if (!args) scope.Throw(LM_LOCATION, E_OUTOFMEMORY, nullptr);
        LONG index = 1;
        CComVariant argument(requestText ? requestText : u"");
        ThrowIfFailed(scope, SafeArrayPutElement(args.get(), &index, &argument));
        CComVariant result; // never read: the command's result code is the answer
        // A failure keeps the command's error object: the frame reports its description. Any
        // success is S_OK.
        HRESULT hr = main.m_pObjectStore->RunCommand(name, args.get(), &result);
        return FAILED(hr) ? hr : S_OK;
    });
}
