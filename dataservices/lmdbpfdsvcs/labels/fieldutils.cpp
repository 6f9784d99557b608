/*
 * Finds the attribute that a template field definition leads to and moves its value between the
 * model and text. A definition gives a qualifier and a list of route nodes; ResolveFieldRoute
 * starts at the object bound to the first node, takes the others with WalkStep and evaluates the
 * attribute route at the end. The attribute and qualifier it gives are what the text and state
 * functions work on. The root object holds the shared state (bound objects, qualifiers, cases,
 * hidden marks), and even a reading walk can change it. Errors are thrown inside and caught at the
 * public functions, except GetFieldCase and IsNodeObjectHidden, which let them through.
 */
#include "labels/fieldutils.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "labels/lmfielddata.h"
#include "lmcomexception.h"
#include "rules/lmdbdatasheetutils.h"
#include "variantutil.h"
#include "win/wintext.h"

namespace {

constexpr const OLECHAR* kInvalidDefinition = u"Invalid template field definition";

/// The route nodes of a field for its qualifier, as a view that owns the array.
struct RouteNodes {
    // Stays -1 for a field without a qualifier slot; GetRoute and GetAttributeName are both asked
    // with this same number, so that nodes and attribute route belong together.
    LONG qualifier = -1;
    SafeArray1D nodes;

    // A missing array counts as an empty route, so callers can loop without testing for it.
    ULONG Count() const { return nodes.Array() ? nodes.Count() : 0; }
    /// Node i; a node that cannot be taken raises "Invalid template field definition".
    ComPtr<LMDatasheetNode> At(LMComException& scope, ULONG i) const
    {
        ComPtr<LMDatasheetNode> node;
        HRESULT hr = GetElementObject(nodes, i, node);
        if (FAILED(hr) || !node) scope.Throw(LM_LOCATION, E_FAIL, kInvalidDefinition);
        return node;
    }
};

// Fetches the nodes and puts them under the ownership of route, which frees them on every way out
// of the caller, exceptions included.
void ReadRouteNodes(LMComException& scope, LMObject* root, LMQTemplateField* definition, RouteNodes& route)
{
    SAFEARRAY* nodes = nullptr;
    ThrowIfFailed(scope, GetFieldQualifier(root, definition, &route.qualifier, &nodes));
    // Elements of another type than objects or VARIANTs are no route nodes.
    if (nodes && FAILED(route.nodes.Attach(nodes, true))) {
        // The failed Attach did not take the array over, so it must be destroyed before the throw
        // or it would leak.
        SafeArrayDestroy(nodes);
        scope.Throw(LM_LOCATION, E_FAIL, kInvalidDefinition);
    }
}

// Positions count from 0 while attribute values count from 1, so position 3 is value 4 of
// HiddenObjects. A negative position means that the node has no place on the root, neither for a
// bound object nor for a mark.
LONG Position(LMComException& scope, LMDatasheetNode* node)
{
    LONG position = -1;
    ThrowIfFailed(scope, node->GetPosition(&position));
    return position;
}

CComBSTR StepText(LMComException& scope, LMDatasheetNode* node)
{
    CComBSTR text;
    ThrowIfFailed(scope, node->GetName(&text));
    return text;
}

/// The object seen in the view; none when the view does not show its class.
ComPtr<LMViewObject> SeenIn(LMComException& scope, LMObject* object, LMView* view)
{
    if (!object || !view) return nullptr;
    ComPtr<IDispatch> seen;
    ThrowIfFailed(scope, object->GetViewObject(CComVariant(static_cast<IDispatch*>(view)), &seen));
    return seen ? QueryTo<LMViewObject>(seen.Get()) : nullptr;
}

/// The start object seen in its node's class view.
ComPtr<LMViewObject> StartView(LMComException& scope, LMObject* start, LMDatasheetNode* node)
{
    // An unbound start gives no view instead of an error; ResolveFieldRoute takes that as a field
    // that leads nowhere yet.
    if (!start) return nullptr;
    ComPtr<LMView> view;
    ThrowIfFailed(scope, node->GetView(&view));
    return SeenIn(scope, start, view);
}

/// Evaluates a route from a view object, for the case (empty: none).
ComPtr<LMAttribute> Evaluate(LMComException& scope, LMViewObject* from, BSTR route, const VARIANT& caseId,
                             bool forWrite, CComVariant& qualifier)
{
    ComPtr<LMAttribute> attribute;
    // Emptied first so that a route without a qualifier does not leave the caller with the one of
    // an earlier evaluation.
    qualifier.Clear();
    HRESULT hr = forWrite ? from->EvaluateRouteForUpdate(route, caseId, &attribute, &qualifier)
                          : from->EvaluateRoute(route, caseId, &attribute, &qualifier);
    // The model's own code is replaced by E_FAIL with the route in the text. A call that succeeds
    // without an attribute is no error, and callers have to test for null.
    if (FAILED(hr)) scope.Throw(LM_LOCATION, E_FAIL, u"Failed to resolve route %ls", route ? route : u"");
    return attribute;
}

/// A value index from a route's qualifier: empty gives 0 (the first value).
LONG ValueIndex(LMComException& scope, const VARIANT& qualifier)
{
    CComVariant index;
    // Follows a by-reference qualifier to its value, so that the test for empty and the conversion
    // see the plain type.
    ThrowIfFailed(scope, VariantCopyInd(&index, &qualifier));
    if (index.vt == VT_EMPTY) return 0;
    // A qualifier may come as text: "3" gives 3, while a text that is no number raises the
    // conversion's error.
    ThrowIfFailed(scope, index.ChangeType(VT_I4));
    return index.lVal;
}

/// The ids of the objects bound on the root, sorted.
std::vector<LONG> BoundIds(LMObject* root)
{
    ComPtr<LMAttribute> objects;
    GetAttributeObject(root, u"NodeObjects", objects);
    std::vector<LONG> ids;
    // Values that give no object are left out, so there may be fewer ids than values.
    for (LONG j = 1, n = GetAttributeValueCount(objects); j <= n; ++j)
        if (ComPtr<LMObject> o = GetAttributeObjectAtPtr(objects, j)) ids.push_back(GetObjectId(o));
    std::sort(ids.begin(), ids.end());
    return ids;
}

/// Whether a page's collection of objects gives an object another node holds already.
bool IsDuplicateOnPage(LMComException& scope, LMObject* root, LMAttribute* attribute, LMObject* candidate)
{
    // Other roots may show the same object in several nodes; the rule holds for pages alone.
    if (!IsObjectClassMember(root, u"Page")) return false;
    VARIANT_BOOL many = VARIANT_FALSE;
    LONG type = 0;
    ThrowIfFailed(scope, attribute->IsCollection(&many));
    ThrowIfFailed(scope, attribute->GetValueType(&type));
    // A single-valued relation has no other value to offer, so meeting a bound object there is
    // accepted.
    if (many != VARIANT_TRUE || type != LM_VALUE_OBJECT) return false;
    std::vector<LONG> ids = BoundIds(root);
    // The search needs the sorted order BoundIds gives. The node's own object cannot be what is
    // found, since WalkStep comes here only for a node that has none bound.
    return std::binary_search(ids.begin(), ids.end(), GetObjectId(candidate));
}

// Hiding writes 0, which differs from the -1 that IsNodeObjectHidden takes as an explicit mark.
// Removing a mark touches only a value within the present count, so the list does not grow for a
// node that was never marked.
void SetHiddenMark(LMObject* root, LONG position, bool hidden)
{
    if (position < 0) return;
    ComPtr<LMAttribute> marks;
    GetAttributeObject(root, u"HiddenObjects", marks);
    if (hidden)
        SetAttributeIntegerAt(marks, position + 1, 0);
    else if (position + 1 <= GetAttributeValueCount(marks))
        UnsetAttributeValue(marks, position + 1);
}

/// The duplicate on a page: read, the node is marked hidden and left unbound; written, it takes
/// the collection's first empty value (or a new last one) and loses its mark. Answers the object
/// to bind (none when reading).
ComPtr<LMObject> TakeFreeValueForNode(LMComException& scope, LMObject* root, LMDatasheetNode* node,
                                      LMAttribute* attribute, bool forWrite, ComPtr<LMViewObject>& current)
{
    const LONG position = Position(scope, node);
    // The mark lets later reading walks stop at this node before evaluating its step again.
    if (!forWrite) {
        SetHiddenMark(root, position, true);
        return nullptr;
    }
    // The view object still shows the duplicate; without the reset, the early return below would
    // let the walk go on from it.
    current.Reset();
    // With values 1 and 2 set and 3 empty the loop stops at 3; with all three set it runs out at
    // 4, one past the end, which asks for a new last value.
    LONG count = GetAttributeValueCount(attribute), index = 1;
    for (VARIANT_BOOL set = VARIANT_TRUE; index <= count; ++index) {
        ThrowIfFailed(scope, attribute->IsValueSet(CComVariant(index), &set));
        if (set != VARIANT_TRUE) break;
    }
    ComPtr<LMView> view;
    ThrowIfFailed(scope, attribute->GetValueForUpdate(CComVariant(index), &view));
    if (!view) return nullptr;
    current = QueryTo<LMViewObject>(view.Get());
    ComPtr<LMObject> shown;
    ThrowIfFailed(scope, view->GetClass(&shown));
    // The mark goes only once a value has been obtained, so a failure above leaves the node hidden
    // as it was.
    SetHiddenMark(root, position, false);
    return shown;
}

/// The first token of a step text: its relation name without index or qualifier.
CComBSTR RelationName(const CComBSTR& step)
{
    // "Parts(2)" and "Parts [x]" both give "Parts"; a text without any of the three characters is
    // taken whole.
    std::u16string_view text = step.View();
    return CComBSTR(text.substr(0, text.find_first_of(u"([ ")));
}

/// A step from the current view object to node i; the current view object becomes the node's
/// object in its view, or none where the walk ends.
void WalkStep(LMComException& scope, LMObject* root, LMDatasheetNode* node, LONG caseNumber, bool forWrite,
              SAFEARRAY* offsets, ComPtr<LMViewObject>& current, bool& hiddenStop)
{
    // A node is handled in one of three ways: an object already bound is reused, a hidden node
    // stops a reading walk, and otherwise the step is evaluated and the object found is bound to
    // the node. Binding makes later walks take the first way, so they reach the same object.
    const CComBSTR step = StepText(scope, node);
    if (ComPtr<LMObject> bound = GetNodeObjects(root, node)) {
        // A bound node is never evaluated again: its relation only chooses the view.
        ComPtr<LMView> view;
        // The view must be fetched before current is reset, because the relation is looked up in
        // the view of the object the walk comes from.
        ThrowIfFailed(scope, current->GetView(&view));
        current.Reset();
        ComPtr<LMViewAttributeDefinition> member;
        ThrowIfFailed(scope, view->GetAttributeDefinition(RelationName(step), &member));
        ComPtr<LMView> target;
        // An unknown relation leaves target null; SeenIn then gives no view object and the walk
        // ends without an error.
        if (member) ThrowIfFailed(scope, member->GetInternalView(&target));
        current = SeenIn(scope, bound, target);
        return;
    }
    // Only reading stops here. A writing walk goes on, since TakeFreeValueForNode can give the
    // node an object of its own and remove the mark.
    if (!forWrite && LMDBDatasheetSvcs::IsNodeObjectHidden(root, node, false)) {
        hiddenStop = true;
        return;
    }
    CComBSTR route;
    // The offsets change the indexes for this evaluation only; the node keeps its step text.
    ThrowIfFailed(scope, ApplyRouteIndexOffsets(offsets, step, &route));
    CComVariant stepQualifier;
    ComPtr<LMAttribute> attribute =
        Evaluate(scope, current, route, CComVariant(caseNumber), forWrite, stepQualifier);
    // Dropped before the tests below, so that each early return among them leaves no view object,
    // which the caller reads as the end of the walk.
    current.Reset();
    if (!attribute) return;
    // This is the qualifier of the step just evaluated, not that of the field: it picks the value
    // of the relation to follow.
    const CComVariant index(ValueIndex(scope, stepQualifier));
    ComPtr<LMView> view;
    ThrowIfFailed(scope, forWrite ? attribute->GetValueForUpdate(index, &view) : attribute->GetValueAsView(index, &view));
    if (!view) return;
    current = QueryTo<LMViewObject>(view.Get());
    ComPtr<LMObject> candidate;
    ThrowIfFailed(scope, view->GetClass(&candidate));
    if (!candidate) return;
    // Must come before SetNodeObject, or one object of the collection would end up bound to two
    // nodes of the page.
    if (IsDuplicateOnPage(scope, root, attribute, candidate)) {
        candidate = TakeFreeValueForNode(scope, root, node, attribute, forWrite, current);
        if (!candidate) return;
    }
    // A step without position is walked, never bound.
    if (Position(scope, node) >= 0) SetNodeObject(root, node, candidate);
}

/// Reads one key or offset cell of an offset table row.
CComVariant Cell(const SafeArray2D& table, LONG column, LONG row)
{
    // The column counts from 0 whatever lower bound the table has, while the row is the table's
    // own index, as the caller loops from LowerBound(2) to UpperBound(2).
    CComVariant cell;
    table.GetItem(table.LowerBound(1) + column, row, &cell);
    CComVariant plain;
    VariantCopyInd(&plain, &cell);
    return plain;
}

// Folds A to Z and leaves other characters alone, so the outcome does not depend on the locale and
// accented letters must match exactly.
char16_t FoldAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool ContainsNoCase(std::u16string_view text, std::u16string_view key)
{
    // A key longer than the text cannot occur in it. An empty key would be found in every text,
    // which is why ApplyRouteIndexOffsets tests the length itself.
    if (key.size() > text.size()) return false;
    for (size_t at = 0; at + key.size() <= text.size(); ++at) {
        size_t k = 0;
        while (k < key.size() && FoldAscii(text[at + k]) == FoldAscii(key[k])) ++k;
        if (k == key.size()) return true;
    }
    return false;
}

} // namespace

// ---- Routes

HRESULT GetFieldQualifier(LMObject* root, LMQTemplateField* definition, LONG* qualifier, SAFEARRAY** nodes)
{
    LMTraceScope scope(u"GetFieldQualifier");
    try {
        if (!root || !definition || !qualifier || !nodes) scope.Throw(LM_LOCATION, E_POINTER, nullptr);
        *nodes = nullptr;
        // A definition without a slot answers a negative number and keeps qualifier -1; with slot
        // 0 the number comes from value 1 of Qualifiers.
        LONG slot = -1;
        ThrowIfFailed(scope, definition->GetQualifierSlot(&slot));
        *qualifier = -1;
        if (slot >= 0) {
            ComPtr<LMAttribute> qualifiers;
            GetAttributeObject(root, u"Qualifiers", qualifiers);
            *qualifier = GetAttributeIntegerAt(qualifiers, slot + 1);
            // A negative number must not go on to GetRoute, where -1 stands for a field without a
            // qualifier slot and would fetch another route than the one meant.
            if (*qualifier < 0) scope.Throw(LM_LOCATION, E_FAIL, u"Qualifier for field is not set");
        }
        // The array passes to the caller, who has to destroy it or hand it to an owner, as
        // ReadRouteNodes does.
        ThrowIfFailed(scope, definition->GetRoute(*qualifier, nodes));
    }
    LM_CATCH_FRAME(scope)
}

// Has no catch frame, so errors leave it as exceptions and the caller needs a frame of its own. A
// field without a case slot answers -1 with *set false; callers should go by *set and not by the
// number.
LONG GetFieldCase(LMObject* root, LMQTemplateField* definition, LONG* caseSlot, bool* set)
{
    LMTraceScope scope(u"GetFieldCase");
    LONG slot = -1;
    ThrowIfFailed(scope, definition->GetCaseSlot(&slot));
    *caseSlot = slot < 0 ? -1 : slot;
    *set = false;
    if (slot < 0) return -1;
    ComPtr<LMAttribute> cases;
    // Slot 2 reads value 3 of Cases, the same step from 0-based slot to 1-based value as for the
    // qualifiers.
    GetAttributeObject(root, u"Cases", cases);
    return GetAttributeIntegerAt(cases, slot + 1, set);
}

HRESULT GetFieldRouteNode(LMObject* root, LMQTemplateField* definition, LMDatasheetNode** node)
{
    LMTraceScope scope(u"GetFieldRouteNode");
    try {
        if (!node) scope.Throw(LM_LOCATION, E_POINTER, u"Invalid pointer passed to method %ls", u"GetFieldRouteNode");
        *node = nullptr;
        RouteNodes route;
        ReadRouteNodes(scope, root, definition, route);
        // A route without nodes leaves *node null and still succeeds. Otherwise the caller
        // receives a reference that it must release.
        if (route.Count() > 0) *node = route.At(scope, 0).Detach();
    }
    LM_CATCH_FRAME(scope)
}

HRESULT FieldUtils::GetFieldRootObject(LMObject* root, LMQTemplateField* definition, LMObject** object)
{
    LMTraceScope scope(u"FieldUtils::GetFieldRootObject");
    try {
        if (!object) scope.Throw(LM_LOCATION, E_POINTER, u"Invalid pointer passed to method %ls", u"GetFieldRootObject");
        *object = nullptr;
        ComPtr<LMDatasheetNode> node;
        ThrowIfFailed(scope, GetFieldRouteNode(root, definition, &node));
        // Looks up the binding only, evaluating nothing, so an unbound start node gives a null
        // object with success.
        if (node) *object = GetNodeObjects(root, node).Detach();
    }
    LM_CATCH_FRAME(scope)
}

// Success does not mean an attribute was found: wherever the walk ends early the answer is S_OK
// with *attribute null, and callers must test for that. Nodes bound on the way stay bound on the
// root.
HRESULT ResolveFieldRoute(LMObject* root, LMQTemplateField* definition, LONG caseNumber, bool forWrite,
                          SAFEARRAY* indexOffsets, VARIANT* qualifier, LMAttribute** attribute)
{
    LMTraceScope scope(u"ResolveFieldRoute");
    try {
        if (!root || !qualifier || !attribute) scope.Throw(LM_LOCATION, E_POINTER, nullptr);
        *attribute = nullptr;
        RouteNodes route;
        ReadRouteNodes(scope, root, definition, route);
        if (route.Count() == 0) scope.Throw(LM_LOCATION, E_FAIL, kInvalidDefinition);
        ComPtr<LMDatasheetNode> start = route.At(scope, 0);
        // The start node is looked up and not evaluated, since there is no object before it to
        // evaluate from; something else must have bound it on the root first.
        ComPtr<LMViewObject> current = StartView(scope, GetNodeObjects(root, start), start);
        if (!current) return S_OK; // not bound on this root yet, or no view to see it in
        // Node 0 is the start just handled, so a route of one node goes straight to the attribute.
        for (ULONG i = 1; i < route.Count(); ++i) {
            bool hidden = false;
            WalkStep(scope, root, route.At(scope, i), caseNumber, forWrite, indexOffsets, current, hidden);
            if (hidden || !current) return S_OK;
        }
        CComBSTR attributeRoute;
        // Asked with the qualifier that chose the nodes, because another one may name an attribute
        // that the object at the end of this walk does not have.
        ThrowIfFailed(scope, definition->GetAttributeName(route.qualifier, &attributeRoute));
        CComVariant found;
        ComPtr<LMAttribute> reached =
            Evaluate(scope, current, attributeRoute, CComVariant(caseNumber), forWrite, found);
        if (!reached) return S_OK;
        // The caller's VARIANT is touched only once an attribute has been reached. It must be
        // initialised beforehand, as VariantClear frees what it holds.
        VariantClear(qualifier);
        ThrowIfFailed(scope, VariantCopy(qualifier, &found));
        *attribute = reached.Detach();
    }
    LM_CATCH_FRAME(scope)
}

// The reading form of ResolveFieldRoute, with the case taken from the root.
HRESULT GetFieldObject(LMObject* root, LMQTemplateField* definition, SAFEARRAY* indexOffsets, VARIANT* qualifier,
                       LMAttribute** attribute)
{
    LMTraceScope scope(u"GetFieldObject");
    try {
        if (!qualifier || !attribute) scope.Throw(LM_LOCATION, E_POINTER, u"Invalid pointer passed to method %ls", u"GetFieldObject");
        *attribute = nullptr;
        LONG slot = -1;
        bool set = false;
        const LONG caseNumber = GetFieldCase(root, definition, &slot, &set);
        // Without a case nothing is resolved: *attribute is null, the qualifier is untouched and
        // the call succeeds.
        if (!set) return S_OK;
        ThrowIfFailed(scope, ResolveFieldRoute(root, definition, caseNumber, false, indexOffsets, qualifier, attribute));
    }
    LM_CATCH_FRAME(scope)
}

// Raises the indexes of a route text by the offset of the first table row that fits it. Each row
// holds a key in its first column and an offset in its second.
HRESULT ApplyRouteIndexOffsets(SAFEARRAY* table, BSTR text, BSTR* result)
{
    LMTraceScope scope(u"ApplyRouteIndexOffsets");
    try {
        if (!result) scope.Throw(LM_LOCATION, E_POINTER, nullptr);
        *result = nullptr;
        std::u16string_view source(text ? text : u"", SysStringLen(text));
        // Without a table the caller still gets its own copy of the text, so it can free the
        // result in the same way in each case.
        if (!table || !text) return CComBSTR(source).CopyTo(result);
        SafeArray2D rows;
        rows.Attach(table);
        for (LONG row = rows.LowerBound(2); row <= rows.UpperBound(2); ++row) {
            CComVariant key = Cell(rows, 0, row);
            // A row whose key is empty or not a string fits every text. The first fitting row
            // decides and ends the search, so such a row has to stand after the specific ones.
            if (key.vt == VT_BSTR && SysStringLen(key.bstrVal) > 0 &&
                !ContainsNoCase(source, std::u16string_view(key.bstrVal, SysStringLen(key.bstrVal))))
                continue;
            // Stays 0 when the cell holds no integer; the text then keeps its numbers.
            LONG offset = 0;
            VariantUtil::GetInteger(Cell(rows, 1, row), &offset, false);
            // Every "(" of the text is followed by a number raised by the row's offset.
            std::u16string out;
            // With offset 3, "Items(2).Parts(1)" becomes "Items(5).Parts(4)". A bracket without
            // digits counts as 0, so "Items()" becomes "Items(3)".
            for (size_t at = 0; at < source.size();) {
                out += source[at];
                if (source[at++] != u'(') continue;
                int64_t number = 0;
                while (at < source.size() && source[at] >= u'0' && source[at] <= u'9') {
                    number = number * 10 + (source[at++] - u'0');
                    // Tested after each digit, so a long run of digits is refused long before the
                    // 64-bit number could overflow.
                    if (number > std::numeric_limits<LONG>::max())
                        scope.Throw(LM_LOCATION, E_INVALIDARG, u"The route index in %ls is too large", text);
                }
                number += offset;
                // The offset can push a valid index out of range: 2147483647 with offset 1 is
                // refused. A negative sum within range passes, so 2 with offset -5 gives -3.
                if (number > std::numeric_limits<LONG>::max() || number < std::numeric_limits<LONG>::min())
                    scope.Throw(LM_LOCATION, E_INVALIDARG, u"The route index in %ls is too large", text);
                for (char c : std::to_string(number)) out += static_cast<char16_t>(c);
            }
            return CComBSTR(out).CopyTo(result);
        }
        // No row fits the text, so it is returned as it came.
        return CComBSTR(source).CopyTo(result);
    }
    LM_CATCH_FRAME(scope)
}

// Has no catch frame and throws on failure, so it must be called from inside one, as WalkStep is.
bool LMDBDatasheetSvcs::IsNodeObjectHidden(LMObject* root, LMDatasheetNode* node, bool onlyExplicit)
{
    LMTraceScope scope(u"LMDBDatasheetSvcs::IsNodeObjectHidden", 0);
    const LONG position = Position(scope, node);
    if (position < 0) return false;
    ComPtr<LMAttribute> marks;
    GetAttributeObject(root, u"HiddenObjects", marks);
    // The list reaches only as far as the last mark written, so a missing value means that the
    // node is not hidden.
    if (GetAttributeValueCount(marks) < position + 1) return false;
    bool set = false;
    const LONG mark = GetAttributeIntegerAt(marks, position + 1, &set);
    // A set mark of 0, as SetHiddenMark writes it, hides the node unless onlyExplicit is asked
    // for; -1 hides it in both cases.
    return set && (mark == -1 || !onlyExplicit);
}

// ---- Definitions and values

HRESULT LoadFieldData(LMQTemplateNode* labelTemplate, BSTR fieldText, LONG fieldIndex, LMQTemplateField** definition)
{
    LMTraceScope scope(u"LoadFieldData");
    try {
        if (!labelTemplate || !definition) scope.Throw(LM_LOCATION, E_POINTER, nullptr);
        *definition = nullptr;
        LONG fieldId = -1;
        if (SysStringLen(fieldText) > 0) {
            // A text that does not parse still gives the FieldId read before the fault.
            LMFieldData stored;
            if (FAILED(stored.Parse(fieldText))) SetErrorInfo(0, nullptr);
            fieldId = stored.m_fieldId;
        }
        // A stored id wins over the field's position, and 0 is a valid id. The position is used
        // when the text is empty or gave no id.
        if (fieldId >= 0) {
            CComVariant number(LONG(0));
            ThrowIfFailed(scope, labelTemplate->GetFieldDefinitionById(fieldId, &number, definition));
        } else {
            ThrowIfFailed(scope, labelTemplate->GetFieldDefinition(fieldIndex, definition));
        }
    }
    LM_CATCH_FRAME(scope)
}

// An unset value gives null text with success. The caller owns the text it receives and must free
// it.
HRESULT ReadAttributeText(LMAttribute* attribute, VARIANT index, BSTR* text, const OLECHAR* format)
{
    LMTraceScope scope(u"ReadAttributeText");
    try {
        if (!attribute || !text) scope.Throw(LM_LOCATION, E_POINTER, u"Invalid pointer passed to method %ls", u"ReadAttributeText");
        *text = nullptr;
        VARIANT_BOOL set = VARIANT_FALSE;
        ThrowIfFailed(scope, attribute->IsValueSet(index, &set));
        if (set != VARIANT_TRUE) return S_OK;
        CComVariant formatValue;
        // A format given by the caller wins. Without one, a binary value is asked for as Base64 so
        // that it can be carried as text.
        if (format && *format) {
            formatValue = format;
        } else {
            LONG type = 0;
            ThrowIfFailed(scope, attribute->GetValueType(&type));
            if (type == LM_VALUE_BINARY) formatValue = u"Base64";
        }
        CComVariant value;
        ThrowIfFailed(scope, attribute->GetValue(index, formatValue, &value));
        if (value.vt == VT_BSTR) {
            *text = value.bstrVal;
            // The string now belongs to the caller; emptying the type keeps the variant's
            // destructor from freeing it a second time.
            value.vt = VT_EMPTY;
        } else {
            VariantUtil::FormatForXML(text, value);
        }
    }
    LM_CATCH_FRAME(scope)
}

// Empty text becomes VT_NULL for every type but VT_BSTR, where it becomes an empty string. Text
// that cannot be read is treated by type: a real or a date gives VT_NULL, while a boolean raises
// an error.
HRESULT TextToTypedVariant(const OLECHAR* text, VARTYPE type, VARIANT* value)
{
    LMTraceScope scope(u"TextToTypedVariant");
    try {
        if (!value) scope.Throw(LM_LOCATION, E_POINTER, nullptr);
        // Initialises without freeing, so the caller must pass a VARIANT that holds nothing.
        VariantInit(value);
        value->vt = VT_NULL;
        const bool empty = !text || !*text;
        switch (type) {
        case VT_BSTR: {
            CComVariant copy(text ? text : u"");
            ThrowIfFailed(scope, VariantCopy(value, &copy));
            break;
        }
        case VT_I4: {
            if (empty) break;
            const OLECHAR* p = text;
            while (*p == u' ' || *p == u'\t' || *p == u'\n' || *p == u'\r') ++p;
            const bool negative = *p == u'-';
            if (*p == u'-' || *p == u'+') ++p;
            int64_t number = 0;
            // Reading stops at the first character that is no digit: "-12kg" gives -12, "12.7"
            // gives 12 and "abc" gives 0.
            for (; *p >= u'0' && *p <= u'9'; ++p) {
                number = number * 10 + (*p - u'0');
                // The negative range reaches one further, so "-2147483648" passes and "2147483648"
                // is refused. Testing at each digit also keeps the 64-bit number from overflowing.
                if (number > int64_t{std::numeric_limits<LONG>::max()} + (negative ? 1 : 0))
                    scope.Throw(LM_LOCATION, DISP_E_OVERFLOW, u"The number %ls does not fit in 32 bits", text);
            }
            value->vt = VT_I4;
            value->lVal = static_cast<LONG>(negative ? -number : number);
            break;
        }
        case VT_R8:
        case VT_DATE: {
            double real = 0;
            // "nan" and "inf" are no values a field can show.
            if (empty || !ParseDoubleText(text, &real) || !std::isfinite(real)) break;
            // Both types hold a double, so one parsed number serves either; a date is expected as
            // its serial number, not as a calendar text.
            value->vt = type;
            (type == VT_R8 ? value->dblVal : value->date) = real;
            break;
        }
        case VT_BOOL: {
            if (empty) break;
            bool flag = false;
            HRESULT hr = ParseBoolText(text, &flag);
            if (FAILED(hr)) scope.Throw(LM_LOCATION, hr, u"%ls is not a boolean", text);
            value->vt = VT_BOOL;
            value->boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        }
        default:
            scope.Throw(LM_LOCATION, E_FAIL, u"No defined XML format for given type");
        }
    }
    LM_CATCH_FRAME(scope)
}

namespace {

/// The value a text stores as, by the attribute's type, and the format it is stored in.
void TypedValueOfText(LMComException& scope, LMAttribute* attribute, const OLECHAR* text, const OLECHAR* format,
                      CComVariant& value, CComVariant& formatValue)
{
    LONG code = 0;
    ThrowIfFailed(scope, attribute->GetValueType(&code));
    // Set before the switch so that the binary case can replace it: binary text is stored as
    // Base64 whatever format the caller gave.
    if (format && *format) formatValue = format;
    VARTYPE type = VT_EMPTY;
    switch (code) {
    case LM_VALUE_REAL: type = VT_R8; break;
    case LM_VALUE_INTEGER: type = VT_I4; break;
    case LM_VALUE_DATE: type = VT_DATE; break;
    case LM_VALUE_BOOLEAN: type = VT_BOOL; break;
    case LM_VALUE_TEXT:
    case LM_VALUE_TEXT2: type = VT_BSTR; break;
    case LM_VALUE_BINARY:
        type = VT_BSTR;
        formatValue = u"Base64";
        break;
    default: {
        CComBSTR name;
        // The result is not tested because the name only serves the message; without one the
        // message has an empty name.
        attribute->GetName(&name);
        scope.Throw(LM_LOCATION, E_FAIL, u"Unknown data type defined for attribute %ls", name ? name.m_str : u"");
    }
    }
    // Text and Base64 go through unparsed. The other types are parsed and may come out as VT_NULL,
    // for example "abc" for a real, which the caller then stores as such.
    if (type == VT_BSTR)
        value = text;
    else
        ThrowIfFailed(scope, TextToTypedVariant(text, type, &value));
}

} // namespace

// The counterpart of ReadAttributeText: the text is read according to the attribute's own type,
// not according to a type named by the caller.
HRESULT WriteAttributeText(LMAttribute* attribute, VARIANT index, const OLECHAR* text, const OLECHAR* format)
{
    LMTraceScope scope(u"WriteAttributeText");
    try {
        if (!attribute) scope.Throw(LM_LOCATION, E_POINTER, u"Invalid pointer passed to method %ls", u"WriteAttributeText");
        // Null and empty text both unset the value. Since ReadAttributeText gives null for an
        // unset value, writing back what was read keeps it unset.
        if (!text || !*text) {
            ThrowIfFailed(scope, attribute->UnsetValue(index));
            return S_OK;
        }
        CComVariant value, formatValue;
        TypedValueOfText(scope, attribute, text, format, value, formatValue);
        ThrowIfFailed(scope, attribute->PutValue(index, formatValue, value));
    }
    LM_CATCH_FRAME(scope)
}

namespace {

bool IsNumberCode(LMComException& scope, LMAttribute* attribute)
{
    LONG code = 0;
    ThrowIfFailed(scope, attribute->GetValueType(&code));
    return code == LM_VALUE_REAL || code == LM_VALUE_INTEGER;
}

} // namespace

HRESULT LMDBDatasheetSvcs::ReadViewNumberTexts(LMAttribute* attribute, VARIANT index, BSTR* prefix, BSTR* suffix,
                                               BSTR* substitution)
{
    LMTraceScope scope(u"LMDBDatasheetSvcs::ReadViewNumberTexts");
    try {
        if (!attribute || !prefix || !suffix || !substitution) scope.Throw(LM_LOCATION, E_POINTER, nullptr);
        // For attributes that are no numbers the three texts stay untouched with success, so the
        // caller must have set them to null before.
        if (!IsNumberCode(scope, attribute)) return S_OK;
        ThrowIfFailed(scope, attribute->GetPrefix(index, prefix));
        ThrowIfFailed(scope, attribute->GetSuffix(index, suffix));
        ThrowIfFailed(scope, attribute->GetSubstitution(index, substitution));
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBDatasheetSvcs::WriteViewNumberTexts(LMAttribute* attribute, VARIANT index, BSTR prefix, BSTR suffix,
                                                BSTR substitution)
{
    LMTraceScope scope(u"LMDBDatasheetSvcs::WriteViewNumberTexts");
    try {
        if (!attribute) scope.Throw(LM_LOCATION, E_POINTER, nullptr);
        // Texts sent for an attribute that is no number are dropped without an error, matching the
        // reading side.
        if (!IsNumberCode(scope, attribute)) return S_OK;
        // The three texts are written one after another; if a later one fails, those before it are
        // not taken back here.
        ThrowIfFailed(scope, attribute->PutPrefix(index, prefix));
        ThrowIfFailed(scope, attribute->PutSuffix(index, suffix));
        ThrowIfFailed(scope, attribute->PutSubstitution(index, substitution));
    }
    LM_CATCH_FRAME(scope)
}

// Adds bits to *state and clears none, so the caller must initialise it and may gather the bits of
// several sources in one word.
HRESULT ReadValueStateFlags(LMAttribute* attribute, VARIANT index, ULONG* state)
{
    LMTraceScope scope(u"ReadValueStateFlags");
    try {
        if (!attribute || !state) scope.Throw(LM_LOCATION, E_POINTER, nullptr);
        const std::pair<LONG, ULONG> flags[] = {{LM_SLOT_LOCKED, FieldStateLocked},
                                                {LM_SLOT_SECURE, FieldStateSecure},
                                                {LM_SLOT_HELD, FieldStateHeld},
                                                {LM_SLOT_DERIVED, FieldStateDerived}};
        for (auto [slotFlag, stateBit] : flags) {
            VARIANT_BOOL set = VARIANT_FALSE;
            ThrowIfFailed(scope, attribute->TestFlag(index, slotFlag, &set));
            if (set == VARIANT_TRUE) *state |= stateBit;
        }
        VARIANT_BOOL editable = VARIANT_TRUE;
        ThrowIfFailed(scope, attribute->IsValueEditable(index, &editable));
        // The model answers whether the value may be edited, while the state word keeps the
        // opposite, so the bit is set on a refusal.
        if (editable == VARIANT_FALSE) *state |= FieldStateReadOnly;
    }
    LM_CATCH_FRAME(scope)
}

// Gives the read-only state of a field whose route does not reach a value, judged by the object
// where the bound part of the route ends.
HRESULT ReadUnboundFieldState(LMObject* root, LMQTemplateField* definition, ULONG* state)
{
    LMTraceScope scope(u"ReadUnboundFieldState");
    try {
        if (!root || !state) scope.Throw(LM_LOCATION, E_POINTER, nullptr);
        RouteNodes route;
        ReadRouteNodes(scope, root, definition, route);
        ComPtr<LMObject> last;
        for (ULONG i = 0; i < route.Count(); ++i) {
            ComPtr<LMObject> bound = GetNodeObjects(root, route.At(scope, i));
            // With nodes 0 and 1 bound and node 2 not, the object of node 1 decides. A node bound
            // further on would not count, as the chain to it is broken.
            if (!bound) break;
            last = bound;
        }
        // Nothing is bound, so no object can refuse the edit and the state stays as it was.
        if (!last) return S_OK;
        VARIANT_BOOL editable = VARIANT_TRUE;
        ThrowIfFailed(scope, last->IsEditable(&editable));
        if (editable == VARIANT_FALSE) *state |= FieldStateReadOnly;
    }
    LM_CATCH_FRAME(scope)
}

// Gives the object at the start of the route and the one that owns the attribute at its end.
// Unlike ResolveFieldRoute it evaluates the route in one piece, so it binds no nodes and sets no
// hidden marks.
HRESULT GetFieldOwnerObject(LMObject** owner, LMObject* root, LMQTemplateField* definition, LMObject** start)
{
    LMTraceScope scope(u"GetFieldOwnerObject");
    try {
        if (!owner || !start) scope.Throw(LM_LOCATION, E_POINTER, nullptr);
        *owner = nullptr;
        *start = nullptr;
        RouteNodes route;
        ReadRouteNodes(scope, root, definition, route);
        if (route.Count() == 0) return S_OK;
        ComPtr<LMDatasheetNode> first = route.At(scope, 0);
        ComPtr<LMObject> startObject = GetNodeObjects(root, first);
        ComPtr<LMViewObject> startView = StartView(scope, startObject, first);
        std::u16string text;
        // Steps "A" and "B" make "A.B.", and the attribute route "C" then completes it to "A.B.C".
        // Node 0 is left out, as it is the object the route starts from.
        for (ULONG i = 1; i < route.Count(); ++i) {
            text += StepText(scope, route.At(scope, i)).View();
            text += u'.';
        }
        *start = startObject.Detach();
        // A route of one node has no steps and gives no owner; *start is already set by then.
        if (!startView || text.empty()) return S_OK;
        CComBSTR attributeRoute;
        ThrowIfFailed(scope, definition->GetAttributeName(route.qualifier, &attributeRoute));
        text += attributeRoute.View();
        // The owner is a convenience of the options: a route the model cannot evaluate has none.
        ComPtr<LMAttribute> attribute;
        CComVariant qualifier;
        if (SUCCEEDED(startView->EvaluateRoute(CComBSTR(text), CComVariant(), &attribute, &qualifier)) && attribute)
            attribute->GetObject(owner);
        // Clears what a failed evaluation left behind, so that the error is not taken for that of
        // a later call.
        SetErrorInfo(0, nullptr);
    }
    LM_CATCH_FRAME(scope)
}
