#pragma once
// Helpers shared by the lmdbpfdutils*.cpp files, and by the topology code that works on the
// same host objects.

#include <vector>
#include "dataservicemap.h"
#include "host/context.h"
#include "host/templates.h"
#include "lmcomexception.h"
#include "objectdb/objectdb.h"
#include "rules/raise.h"

class Main;

namespace lmdbpfdutils {

using lmdbpfdutils::Raise;

/// Main's host context and object store; before Main is initialised they raise E_UNEXPECTED
/// "The data service has not been initialised".
LMQContext* ContextOf(LMComException& scope, Main& main);
LMQObjectStore* StoreOf(LMComException& scope, Main& main);

/// The object with the id, or null when none has it (any longer); other failures are raised.
ComPtr<LMObject> LiveObject(LMComException& scope, Main& main, LONG id);

/// Whether the class is the other class or derives from it (LMClass::IsKindOf with a false flag).
/// E_POINTER for a null class.
bool IsKindOf(LMComException& scope, LMClass* cls, IDispatch* other);

/// The 1-based index of the first set value of a many-valued attribute that equals the
/// integer; 0 when none does.
LONG IntegerIndex(LMAttribute* attribute, LONG value);

/// Whether the object's users array (GetUsers) has a row; no array: false. A failed call, or an
/// array that is not two-dimensional, raises.
bool HasUserRows(LMComException& scope, LMObject* object);

/// Calls visit(node) for each template node 1 .. the template's node count, passing over absent
/// nodes.
template <class Visit>
void ForEachTemplateNode(LMComException& scope, LMQTemplate* templ, Visit visit)
{
    if (!templ) Raise(scope, LM_LOCATION, E_POINTER);
    LONG count = 0;
    ThrowIfFailed(scope, templ->GetNodeCount(&count));
    for (LONG n = 1; n <= count; ++n) {
        ComPtr<LMQTemplateNode> node;
        ThrowIfFailed(scope, templ->GetNode(n, &node));
        if (node) visit(node.Get());
    }
}

/// The object a label definition binds on a template node: through the datasheet node at the
/// definition's node position (Main::DefinitionNodePosition). False when the template node has no
/// datasheet node there; true with none when the definition names no position.
bool DefinitionNodeObject(LMComException& scope, Main& main, LMObject* definition, LMQTemplateNode* node,
                          ComPtr<LMObject>& bound);

/// The ids of the object values of an attribute, in order: a snapshot that deleting or
/// detaching elements while walking cannot shift.
std::vector<LONG> ObjectIds(LMObject* object, const OLECHAR* name, const VARIANT& qualifier);

} // namespace lmdbpfdutils
