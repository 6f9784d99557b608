// Data transfer through class views, and the automation method that runs it on two objects.
#include "templates/transferdata.h"

#include <string>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "host/context.h"
#include "main.h"
#include "privileges/requestprivileges.h"
#include "rules/lmdbdatasheetutils.h"
#include "variantutil.h"

namespace {

using lmtemplates::CopiedPairs;
using lmtemplates::ObjectList;

/// Two views are one when they have one name: handles are made per call.
bool SameView(LMComException& scope, LMView* a, LMView* b)
{
    // A missing view equals nothing, not even another missing view. CopyRelation relies on this:
    // when either end has no internal view, no partners are copied.
    if (!a || !b) return false;
    CComBSTR first, second;
    ThrowIfFailed(scope, a->GetName(&first));
    ThrowIfFailed(scope, b->GetName(&second));
    return VarBstrCmp(first, second, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
}

/// The object seen through the view; null when the view does not apply to it.
ComPtr<LMViewObject> SeenThrough(LMComException& scope, LMObject* object, LMView* view)
{
    ComPtr<IDispatch> seen;
    ThrowIfFailed(scope, object->GetViewObject(CComVariant(static_cast<IDispatch*>(view)), &seen));
    return seen ? QueryTo<LMViewObject>(seen.Get()) : nullptr;
}

/// The view object's attribute at a name or dotted route, for the base values; null for none.
ComPtr<LMAttribute> ViewAttributeAt(LMComException& scope, LMViewObject* seen, BSTR route)
{
    ComPtr<LMAttribute> attribute;
    ThrowIfFailed(scope, seen->GetAttribute(CComVariant(route), CComVariant(LONG{0}), CComVariant(), &attribute));
    return attribute;
}

/// The view's definition of the name; null when the view has none.
ComPtr<LMViewAttributeDefinition> DefinitionOf(LMComException& scope, LMView* view, BSTR name)
{
    ComPtr<LMViewAttributeDefinition> definition;
    ThrowIfFailed(scope, view->GetAttributeDefinition(name, &definition));
    return definition;
}

bool IsRelation(LMComException& scope, LMAttribute* attribute)
{
    LONG kind = 0;
    ThrowIfFailed(scope, attribute->GetKind(&kind));
    return kind == LM_KIND_RELATION;
}

/// Appends the related objects of a relation attribute (see GetInternalClassView).
void CollectRelated(LMComException& scope, LMAttribute* attribute, const ObjectList* filter, ObjectList& list)
{
    // A single-valued relation adds its object only when there is one and does not consult the
    // filter. For a multi-valued one the filter, when given, fixes the length of the list, and a
    // null in the filter puts a null in the list. This keeps positions aligned for CopyPartners:
    // the filter {A, null, C} appends item 1, null, item 3.
    VARIANT_BOOL many = VARIANT_FALSE;
    ThrowIfFailed(scope, attribute->IsMultiValued(&many));
    if (!many) {
        ComPtr<LMObject> related;
        GetAttributeValueObject(attribute, related);
        if (related) list.push_back(related);
        return;
    }
    const LONG count = filter ? static_cast<LONG>(filter->size()) : GetAttributeValueCount(attribute);
    for (LONG i = 1; i <= count; ++i) {
        // The attribute counts its items from 1 and the vector from 0, hence the minus one.
        const bool wanted = !filter || (*filter)[static_cast<size_t>(i - 1)];
        list.push_back(wanted ? GetAttributeObjectAtPtr(attribute, i) : nullptr);
    }
}

void CopyValueAt(LMComException& scope, LMAttribute* from, LMAttribute* to, LONG index)
{
    CComVariant value;
    ThrowIfFailed(scope, from->GetValue(CComVariant(index), CComVariant(), &value));
    ThrowIfFailed(scope, to->PutValue(CComVariant(index), CComVariant(), value));
}

/// One value at index 0; several by index, value 1 on the attributes and the rest on the value
/// lists of value 1.
void CopyValues(LMComException& scope, LMAttribute* from, LMAttribute* to)
{
    VARIANT_BOOL many = VARIANT_FALSE;
    ThrowIfFailed(scope, from->IsMultiValued(&many));
    if (!many) return CopyValueAt(scope, from, to, 0);
    LONG count = 0;
    ThrowIfFailed(scope, from->GetItemCount(&count));
    // An empty source leaves the destination's values as they are; nothing is cleared.
    if (count < 1) return;
    CopyValueAt(scope, from, to, 1);
    ComPtr<LMAttribute> fromList, toList;
    // Index 1 is done on the attributes themselves, so the loop over the lists begins at 2 and
    // keeps the same numbering. With a count of 3, value 1 goes through from and to, and values 2
    // and 3 through fromList and toList.
    ThrowIfFailed(scope, from->GetValueList(CComVariant(LONG{1}), &fromList));
    ThrowIfFailed(scope, to->GetValueList(CComVariant(LONG{1}), &toList));
    for (LONG i = 2; i <= count; ++i)
        CopyValueAt(scope, fromList.Get(), toList.Get(), i);
}

/// Copies each object of one list into its partner at the same position, where both are there.
void CopyPartners(Main& main, LMView* view, const ObjectList& from, const ObjectList& to, CopiedPairs& copied)
{
    // Stops at the end of the shorter list, and a null on either side skips only that position.
    // Each copy goes back into TrandferClassViewData with the same set of copied pairs.
    for (size_t i = 0; i < from.size() && i < to.size(); ++i)
        if (from[i] && to[i]) TrandferClassViewData(main, view, from[i].Get(), to[i].Get(), copied);
}

/// Copies through the relation attribute of one view object into the other's.
void CopyRelation(LMComException& scope, Main& main, LMView* view, BSTR name, LMObject* from, LMObject* to,
                  CopiedPairs& copied)
{
    ObjectList fromObjects, toObjects;
    ComPtr<LMView> fromView, toView;
    // The source side has to be resolved first and without a filter, because its list is the
    // filter for the destination side. That makes position i in both lists belong together.
    ThrowIfFailed(scope, GetInternalClassView(main, view, name, from, fromView, nullptr, fromObjects));
    ThrowIfFailed(scope, GetInternalClassView(main, view, name, to, toView, &fromObjects, toObjects));
    if (SameView(scope, fromView.Get(), toView.Get())) CopyPartners(main, fromView.Get(), fromObjects, toObjects, copied);
}

/// The route node at index (0-based); E_FAIL for an element that holds no node.
ComPtr<LMDatasheetNode> RouteNode(LMComException& scope, const SafeArray1D& route, ULONG index)
{
    ComPtr<LMDatasheetNode> node;
    HRESULT hr = GetElementObject(route, index, node);
    if (FAILED(hr)) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_FAIL, u"A route element is no datasheet node");
    }
    return node;
}

/// The field's route, locked; an array of elements that hold no nodes is refused with E_FAIL.
void AttachRoute(LMComException& scope, SAFEARRAY* array, SafeArray1D& route)
{
    // Without an array the route stays empty, and GetViewAttribute then finds no starting view and
    // answers no attribute.
    if (!array) return;
    if (FAILED(route.Attach(array, true))) {
        // After a failed Attach the array is still owned here, so it must be destroyed before the
        // throw or it would leak.
        SafeArrayDestroy(array);
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_FAIL, u"A route element is no datasheet node");
    }
}

/// The number of fields the page lists.
LONG FieldCount(LMComException& scope, LMQTemplatePage* page)
{
    SAFEARRAY* array = nullptr;
    ThrowIfFailed(scope, page->GetFields(&array));
    SafeArray1D fields;
    // An array that cannot be attached is counted as no fields, so TrandferData then has no pair
    // to transfer.
    if (array && FAILED(fields.Attach(array, true))) {
        SafeArrayDestroy(array);
        return 0;
    }
    return static_cast<LONG>(fields.Count());
}

/// One field pair: the source field on the source object, the destination field on the
/// expansion template object, then the copy; answers the last step's result.
HRESULT TransferPair(Main& main, LMQTemplatePage* page, LONG sourceField, LMObject* expansion, LMObject* source,
                     CopiedPairs& copied)
{
    LMTraceScope scope(u"TransferPair", 0);
    ObjectList sourceObjects, destinationObjects;
    // GetViewAttribute moves the object it is given along the route and may leave it null. These
    // copies take that change, so source still names the starting object when it is needed below.
    ComPtr<LMObject> from(source), to(expansion);
    ComPtr<LMAttribute> sourceAttribute, destinationAttribute;
    ComPtr<LMView> sourceView, destinationView;
    // The source field is resolved before its partner because the objects it finds are passed on
    // as the filter for the destination. Swapping the two calls would lose the match by position.
    HRESULT hr = GetViewAttribute(main, sourceField, page, from, sourceAttribute, sourceView, nullptr, sourceObjects);
    hr = GetViewAttribute(main, sourceField + 1, page, to, destinationAttribute, destinationView, &sourceObjects,
                          destinationObjects);
    if (!destinationAttribute) return hr;
    try {
        // An internal view is set only for a relation, so the two views tell the cases apart. With
        // neither, plain values are copied. With only the destination's, the whole source object
        // is copied into the first destination object. With the source's, partners are copied when
        // both views have the same name; a source relation facing a plain destination copies
        // nothing.
        if (!sourceView && !destinationView) {
            if (sourceAttribute) CopyValues(scope, sourceAttribute.Get(), destinationAttribute.Get());
        } else if (!sourceView) {
            if (!destinationObjects.empty() && destinationObjects.front())
                TrandferClassViewData(main, destinationView.Get(), source, destinationObjects.front().Get(), copied);
        } else if (SameView(scope, sourceView.Get(), destinationView.Get())) {
            CopyPartners(main, sourceView.Get(), sourceObjects, destinationObjects, copied);
        }
    }
    LM_CATCH_FRAME(scope)
}

/// An object id argument: its 32-bit integer; DISP_E_TYPEMISMATCH when it does not convert.
LONG ObjectIdArgument(LMComException& scope, const VARIANT& argument)
{
    CComVariant id;
    // Numeric text is accepted as well: "12" becomes 12. A value too large for 32 bits fails the
    // conversion and is reported in the same way.
    if (FAILED(VariantChangeType(&id, &argument, 0, VT_I4))) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, DISP_E_TYPEMISMATCH, u"An object id argument is not a whole number");
    }
    return id.lVal;
}

} // namespace

HRESULT FindTemplate(Main& main, BSTR name, ComPtr<LMQTemplate>& templ)
{
    LMTraceScope scope(u"FindTemplate");
    try {
        templ.Reset();
        ComPtr<LMQTemplateStore> store;
        ThrowIfFailed(scope, main.m_pContext->GetTemplateStore(&store));
        // A host without a store answers success with templ null, and an unknown identifier
        // answers S_FALSE, which is no failure code either. Callers therefore have to test templ
        // and not only the result.
        if (!store) return S_OK;
        HRESULT hr = store->GetTemplate(name, CComVariant(), &templ);
        // The store fails for an identifier it does not hold; here that is no error.
        if (hr == LMQ_E_NOTEMPLATE) {
            SetErrorInfo(0, nullptr);
            templ.Reset();
            return S_FALSE;
        }
        ThrowIfFailed(scope, hr);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT TrandferData(Main& main, LMQTemplate* templ, LMObject* expansion, LMObject* source)
{
    LMTraceScope scope(u"TrandferData");
    try {
        if (!templ) return S_OK;
        ComPtr<LMQTemplatePage> page;
        ThrowIfFailed(scope, templ->GetPage(CComVariant(LONG{1}), &page));
        const LONG count = FieldCount(scope, page.Get());
        // One set serves all field pairs of this call, so two objects reached again through a
        // later field are not copied a second time.
        CopiedPairs copied;
        HRESULT last = S_OK;
        // Fields are taken in twos, the odd one as source and the next as destination. A page of 5
        // fields gives the pairs (1,2), (3,4) and (5,6); field 6 does not exist, so the last pair
        // has no destination attribute and copies nothing.
        for (LONG field = 1; field <= count; field += 2)
            last = TransferPair(main, page.Get(), field, expansion, source, copied);
        if (FAILED(last)) scope.Assign(last);
        else SetErrorInfo(0, nullptr);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT GetViewAttribute(Main& main, LONG fieldIndex, LMQTemplatePage* page, ComPtr<LMObject>& object,
                         ComPtr<LMAttribute>& attribute, ComPtr<LMView>& internalView,
                         const lmtemplates::ObjectList* filter, lmtemplates::ObjectList& list)
{
    // Walks the field's route from view to view. The first node supplies the starting view; each
    // later node is a name looked up in the current view. A relation moves on to the related
    // object and its view, while a plain name is added to the dotted path. The attribute is then
    // read from the object and view reached at the end. The object parameter is changed on the
    // way, so callers pass a pointer they can give up.
    LMTraceScope scope(u"GetViewAttribute");
    try {
        attribute.Reset();
        internalView.Reset();
        ComPtr<LMQTemplateField> field;
        // A field past the page's last (the partner of an odd last field) resolves to nothing.
        if (FAILED(page->GetField(fieldIndex, 0, &field)) || !field) {
            SetErrorInfo(0, nullptr);
            return S_OK;
        }
        CComBSTR attributeName;
        ThrowIfFailed(scope, field->GetAttributeName(-1, &attributeName));
        SAFEARRAY* array = nullptr;
        ThrowIfFailed(scope, field->GetRoute(-1, &array));
        SafeArray1D route;
        AttachRoute(scope, array, route);
        ComPtr<LMView> view;
        std::u16string path;
        for (ULONG step = 0; step < route.Count(); ++step) {
            ComPtr<LMDatasheetNode> node = RouteNode(scope, route, step);
            if (step == 0) {
                ThrowIfFailed(scope, node->GetView(view.ReleaseAndGetAddressOf()));
                continue;
            }
            CComBSTR name;
            ThrowIfFailed(scope, node->GetName(&name));
            ComPtr<LMViewAttributeDefinition> definition = view ? DefinitionOf(scope, view.Get(), name) : nullptr;
            // A name the current view does not define is passed over and the walk stays where it
            // is. The same holds for the remaining names once a relation has led to no view.
            if (!definition) continue;
            LONG kind = 0;
            ThrowIfFailed(scope, definition->GetKind(&kind));
            if (kind != LM_KIND_RELATION) {
                // The trailing dot lets the next name follow directly: the plain node "Case" and
                // the attribute "Value" give "Case.Value".
                path.append(name.View()).append(u".");
                continue;
            }
            ObjectList related;
            ComPtr<LMView> next;
            // With an object at hand, both the related objects and the next view are fetched.
            // Without one, only the view can be followed, and the walk ends without an attribute
            // because no object is left to read it from.
            if (object) ThrowIfFailed(scope, GetInternalClassView(main, view.Get(), name, object.Get(), next, filter, related));
            else ThrowIfFailed(scope, definition->GetInternalView(&next));
            // The walk goes on with the first related object that is present. The list may hold
            // nulls when a filter was given, and when it holds nothing else the object stays null.
            object.Reset();
            for (const ComPtr<LMObject>& candidate : related)
                if (candidate) {
                    object = candidate;
                    break;
                }
            view = next;
        }
        path.append(attributeName.View());
        // Ending without a view or an object is a success with attribute null; TransferPair checks
        // for that before it copies.
        if (!view || !object) return S_OK;
        ComPtr<LMViewObject> seen = SeenThrough(scope, object.Get(), view.Get());
        if (!seen) return S_OK;
        CComBSTR dotted(path);
        attribute = ViewAttributeAt(scope, seen.Get(), dotted);
        // For a relation the list and internalView are filled as well. For a plain attribute both
        // stay empty, which is how TransferPair recognises plain values.
        if (attribute && IsRelation(scope, attribute.Get()))
            ThrowIfFailed(scope, GetInternalClassView(main, view.Get(), dotted, object.Get(), internalView, filter, list));
    }
    LM_CATCH_FRAME(scope)
}

HRESULT GetInternalClassView(Main&, LMView* view, BSTR name, LMObject* object, ComPtr<LMView>& internalView,
                             const lmtemplates::ObjectList* filter, lmtemplates::ObjectList& list)
{
    LMTraceScope scope(u"GetInternalClassView");
    try {
        internalView.Reset();
        // The related objects need an object that the view applies to; otherwise the list is left
        // untouched. The internal view comes from the view's definition and so is answered even
        // without an object.
        if (ComPtr<LMViewObject> seen = object ? SeenThrough(scope, object, view) : nullptr) {
            ComPtr<LMAttribute> attribute = ViewAttributeAt(scope, seen.Get(), name);
            if (!attribute) {
                SetErrorInfo(0, nullptr);
                scope.Throw(LM_LOCATION, E_POINTER, u"The class view has no attribute %ls", static_cast<const OLECHAR*>(name));
            }
            // Appends to the list without clearing it, so callers hand in an empty one.
            CollectRelated(scope, attribute.Get(), filter, list);
        }
        if (ComPtr<LMViewAttributeDefinition> definition = DefinitionOf(scope, view, name))
            ThrowIfFailed(scope, definition->GetInternalView(&internalView));
    }
    LM_CATCH_FRAME(scope)
}

HRESULT TrandferClassViewData(Main& main, LMView* view, LMObject* from, LMObject* to, lmtemplates::CopiedPairs& copied)
{
    LMTraceScope scope(u"TrandferClassViewData");
    try {
        // The pair is recorded before its attributes are copied, which ends the recursion when
        // relations lead in a circle. If copying 5 into 9 leads through a relation and back to 5
        // and 9, the insert finds the pair present and returns at once.
        if (!copied.pairs.insert({GetObjectId(from), GetObjectId(to)}).second) return S_OK;
        ComPtr<LMViewObject> source = SeenThrough(scope, from, view);
        ComPtr<LMViewObject> destination = SeenThrough(scope, to, view);
        // A view that does not apply to one of the two objects makes the copy a successful no-op.
        // The pair stays recorded all the same.
        if (!source || !destination) return S_OK;
        ComPtr<LMViewObjectAttributes> attributes;
        // The source's attributes drive the copy, and each is matched by name on the destination.
        // Both are seen through the same view, so a name lacking on the destination is raised as
        // an error.
        ThrowIfFailed(scope, source->GetAttributes(CComVariant(), &attributes));
        LONG count = 0;
        ThrowIfFailed(scope, attributes->GetCount(&count));
        for (LONG i = 1; i <= count; ++i) {
            ComPtr<LMAttribute> a;
            ThrowIfFailed(scope, attributes->GetItem(CComVariant(i), &a));
            LONG type = 0;
            ThrowIfFailed(scope, a->GetValueType(CComVariant(), &type));
            // An attribute with value type 0 is skipped before the destination is asked for its
            // counterpart, so it cannot raise the error below.
            if (type == 0) continue;
            CComBSTR name;
            ThrowIfFailed(scope, a->GetName(&name));
            CComVariant held;
            // This call answers the attribute inside a VARIANT, so anything other than VT_DISPATCH
            // is treated as no attribute.
            ThrowIfFailed(scope, destination->GetAttribute(name, CComVariant(), &held));
            ComPtr<LMAttribute> b = held.vt == VT_DISPATCH ? QueryTo<LMAttribute>(held.pdispVal) : nullptr;
            if (!b) scope.Throw(LM_LOCATION, E_POINTER, u"The class view has no attribute %ls", static_cast<const OLECHAR*>(name));
            // A relation is followed into the related objects, whose own attributes are then
            // copied pair by pair. CopyRelation takes the two objects and the name because it has
            // to collect the related objects of each side in order; b serves only plain values.
            if (IsRelation(scope, a.Get())) CopyRelation(scope, main, view, name, from, to, copied);
            else CopyValues(scope, a.Get(), b.Get());
        }
    }
    LM_CATCH_FRAME(scope)
}

HRESULT Main::TransferDataOnTemplate(BSTR strTemplateName, VARIANT vTemplateID, VARIANT vSourceID)
{
    LMTraceScope scope(u"Main::TransferDataOnTemplate");
    try {
        ComPtr<LMQTemplate> templ;
        HRESULT hr = FindTemplate(*this, strTemplateName, templ);
        ThrowIfFailed(scope, hr);
        // The S_FALSE and S_OK answers without a template pass the failure check above, so the
        // null test is what turns them into an error for the automation caller.
        if (!templ) {
            SetErrorInfo(0, nullptr);
            scope.Throw(LM_LOCATION, LMQ_E_NOTEMPLATE, u"Unable to find the template %ls",
                        strTemplateName ? static_cast<const OLECHAR*>(strTemplateName) : u"");
        }
        // Both arguments are converted before an object is fetched, so an argument that is no
        // number fails before the store is asked.
        const LONG templateId = ObjectIdArgument(scope, vTemplateID), sourceId = ObjectIdArgument(scope, vSourceID);
        ComPtr<LMObject> expansion, source;
        ThrowIfFailed(scope, m_pObjectStore->GetObject(templateId, &expansion));
        // The source is looked up only when the expansion object exists. If either is missing,
        // nothing is transferred and the call still succeeds.
        if (expansion) ThrowIfFailed(scope, m_pObjectStore->GetObject(sourceId, &source));
        // The values are written in the case of a diagram that draws the source.
        if (expansion && source) AdoptCaseOfDrawings({source, expansion});
        if (expansion && source) TrandferData(*this, templ.Get(), expansion.Get(), source.Get());
        SetErrorInfo(0, nullptr);
    }
    LM_CATCH_FRAME(scope)
}
