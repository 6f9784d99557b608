#pragma once
// What the template requests share: the handler of a request of one element with one text, and
// the class of expansion templates.

#include <vector>
#include "containers.h"
#include "lmcomexception.h"
#include "objectdb/objectdb.h"
#include "reading/rootparser.h"
#include "saxschemaparser.h"

class Main;

namespace lmtemplates {

/// Raises E_UNEXPECTED "The data service has not been initialised" when Main lacks the host
/// object (its class library or object store).
void RequireInitialised(LMComException& scope, const void* hostObject);

/// AssignWString for a handler: the failure (E_OUTOFMEMORY) answered rather than raised.
HRESULT StoreText(OwnedWideString& holder, const OLECHAR* text);

/// The class "ExpansionTemplate". A failed lookup is raised with the library's error object;
/// E_UNEXPECTED before Main is initialised, E_FAIL when the library has no such class.
ComPtr<LMClass> TemplateClass(LMComException& scope, Main& main);

/// The templates whose ItemNumber text equals name, with case, in the order the class hands
/// out its instances; a null name equals the empty text. An instance that is no object raises
/// E_POINTER.
std::vector<ComPtr<LMObject>> FindTemplates(LMComException& scope, Main& main, const OLECHAR* name);

/// The handler of a request whose one element (id 0) carries one text attribute (id 1): the
/// element starts with no text; any other element or attribute id is refused with E_INVALIDARG.
class TextRequestHandler : public DefaultSAXSchemaElementHandler {
public:
    explicit TextRequestHandler(Main* main) noexcept : m_pMain(main) {}
    HRESULT OnElementStart(ULONG elementId) override;
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override;

    Main* m_pMain;
    OwnedWideString m_text; ///< null when the attribute is absent
};

} // namespace lmtemplates
