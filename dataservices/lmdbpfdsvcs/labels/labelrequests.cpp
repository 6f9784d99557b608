// The label symbol a label request names.
#include "labels/labelrequests.h"

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "reading/lmdbpfdxmlinternal.h"

namespace lmlabels {

ComPtr<LMObject> ObjectById(LMComException& scope, Main& main, LONG id)
{
    if (id < 1) return nullptr;
    return lmdbpfdxml::GetObjectById(scope, main, id);
}

ComPtr<LMObject> LabelSymbolById(LMComException& scope, Main& main, LONG id)
{
    ComPtr<LMObject> label = ObjectById(scope, main, id);
    // No object skips the class check and is returned as null, which HideLabel answers with S_OK.
    if (label && !main.ClassMember(label, u"LabelSymbol")) {
        // Clears the thread's error object first, so a leftover description is not taken for this
        // failure's.
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_FAIL, u"A label definition could not be found for this label");
    }
    return label;
}

LONG ValuesOf(LMObject* object, const OLECHAR* name, ComPtr<LMAttribute>& attribute)
{
    GetAttributeObject(object, name, attribute);
    // Holes count, so this is also the last 1-based index: at 2, HideLabel appends at 3.
    return GetAttributeValueCount(attribute);
}

} // namespace lmlabels
