#pragma once
// What the class-view files share: the route parser and walker (viewroute.cpp), a class's own
// view (viewfile.cpp), and the trimming of the route and query texts.

#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "handles.h"
#include "objectdb/views.h"

namespace objectdb {

/// The text without the blanks and tabs around it.
inline std::u16string Trim(std::u16string_view t)
{
    while (!t.empty() && (t.front() == u' ' || t.front() == u'\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == u' ' || t.back() == u'\t')) t.remove_suffix(1);
    return std::u16string(t);
}

/// One step of a route: a name, with a value position "(n)" or a filter [Attr="text"].
struct Step {
    std::u16string name;
    LONG index = 0; ///< "(n)"; 0 when not given
    bool filtered = false;
    std::u16string filterAttribute, filterText;
};

/// Splits a route into steps; false for a text that is not a route.
bool ParseRoute(std::u16string_view text, std::vector<Step>& steps);

/// The attribute of a declared view so named; null for none (and for a class's own view).
const ViewAttributeDef* FindViewAttribute(const ViewRef& v, std::u16string_view name);

/// The own view of the class so named; empty when there is no such class.
ViewRef OwnView(const ClassLibrary& lib, std::u16string_view className);

/// Walks a route from the object, in a view whose attributes the first step may name; the
/// qualifier addresses every attribute on the way. S_OK with the attribute the route ends on
/// and the last step's "(n)" (0 without one); S_FALSE when a related object is missing (the
/// update form makes it instead); a failure for a route that cannot be walked.
HRESULT WalkRoute(std::shared_ptr<Store> store, LONG objectId, const ViewRef& view, std::u16string_view route,
                  const VARIANT& qualifier, bool update, ComPtr<LMAttribute>& attribute, LONG& index);

} // namespace objectdb
