// Entries of the requests not built yet: each answers E_NOTIMPL with an "<LMError" description
// naming the request. A request built in its own file takes its line out of here.
#include "main.h"
#include "requests.h"

#define LM_REQUEST_STUB(space, function, request) \
    HRESULT space::function(Main&, BSTR)                                                                 \
    {                                                                                                    \
        return AnswerNotImplemented(u"" #space "::" #function, u"The request " request " is not implemented yet"); \
    }

