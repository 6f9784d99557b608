#pragma once
/// Data transfer through class views: the data of a plant object copied into an expansion
/// template object and the objects it relates to, along the transfer template of the same name
/// in the host's template store. Page 1 of the transfer template lists its fields in pairs,
/// where a value is read on the source and where it is written on the template object; a
/// field's route starts in the class view of its first step and follows the view attributes
/// its further steps name. A pair that ends on relations seen through one class view copies the
/// related objects, position by position, attribute by attribute, and on into their relations.
///
/// Every operation opens its own trace scope and handler frame: a failure inside it is answered
/// as its HRESULT with the error object set.

#include <set>
#include <utility>
#include <vector>
#include "host/templates.h"
#include "objectdb/objectdb.h"

class Main;

namespace lmtemplates {

/// The objects of a relation by position (index 0 is value 1). A position without an object
/// holds null, so that two lists made for one field pair keep partners at the same index.
using ObjectList = std::vector<ComPtr<LMObject>>;
/// What one transfer keeps: the (from, to) object ids it has copied, each pair copied once, so
/// that relations leading back to an object already copied end there.
struct CopiedPairs {
    std::set<std::pair<LONG, LONG>> pairs;
};

} // namespace lmtemplates

/// The transfer template of that name: S_OK with it, S_FALSE and none when the store holds no
/// such template, S_OK and none when the host has no template store. An unreadable template
/// file and any other failure are answered as they are.
HRESULT FindTemplate(Main& main, BSTR name, ComPtr<LMQTemplate>& templ);

/// Copies along every field pair of the template's page 1 from the source object into the
/// expansion template object. A pair that fails does not stop the others; the result is the
/// last pair step's (field resolution or value write). Without a template nothing is copied.
HRESULT TrandferData(Main& main, LMQTemplate* templ, LMObject* expansion, LMObject* source);

/// Resolves the page's field (1-based) on the object: the attribute it reaches and, when that
/// is a relation, its related objects appended to list and their internal view. The object
/// becomes the one a relation step of the route leads to. A field the page does not have, a
/// route without a class view or an object the view does not apply to resolve to nothing.
/// E_FAIL: a route element that is no node.
HRESULT GetViewAttribute(Main& main, LONG field, LMQTemplatePage* page, ComPtr<LMObject>& object,
                         ComPtr<LMAttribute>& attribute, ComPtr<LMView>& internalView,
                         const lmtemplates::ObjectList* filter, lmtemplates::ObjectList& list);

/// Appends to list the objects the object's view attribute (a name or dotted route) refers to
/// and gives the view's internal class view of that name. Several values: one position per
/// value, or, with a filter, one per filter position (null where the filter has none). An
/// object the view does not apply to adds nothing; E_POINTER: the view has no such attribute.
HRESULT GetInternalClassView(Main& main, LMView* view, BSTR name, LMObject* object, ComPtr<LMView>& internalView,
                             const lmtemplates::ObjectList* filter, lmtemplates::ObjectList& list);

/// Copies every valued attribute of one object to another through the view, relations through
/// their internal view when both sides see their objects through the same one. A pair already
/// copied in this transfer is not copied again. A destination without an attribute of the
/// source's name ends the copy of this pair (what was written stays).
HRESULT TrandferClassViewData(Main& main, LMView* view, LMObject* from, LMObject* to,
                              lmtemplates::CopiedPairs& copied);
