// Diagram rules: schematic frames and status, diagram names and users, the objects drawn on a
// diagram, and the object-model helpers the rules share.
#include "rules/lmdbpfdutils.h"

#include <cmath>
#include <string_view>
#include "attributeaccess.h"
#include "main.h"
#include "rules/lmdbpfdutilsinternal.h"
#include "variantutil.h"
#include "win/wintext.h"

// ---- Object-model helpers

void GetObjectListAttributeQualified(PointerArray<LMObject>& objects, LMObject* object, const OLECHAR* name,
                                     const VARIANT& qualifier, bool skipEmpty)
{
    LMTraceScope scope(u"GetObjectListAttribute");
    ComPtr<LMAttribute> attribute;
    // Values are appended: nothing here empties objects first, so a caller that wants only this
    // attribute's values passes an empty array.
    GetAttributeObject(object, name, qualifier, attribute);
    LONG count = GetAttributeValueCount(attribute);
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<LMObject> value;
        GetAttributeObjectAt(attribute, i, value);
        // With skipEmpty false the null is stored too, which keeps positions aligned: in an array
        // that began empty, value i sits at position i - 1. With skipEmpty true that link is lost
        // after the first gap.
        if (skipEmpty && !value) continue;
        if (FAILED(objects.Add(value))) lmdbpfdutils::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
    }
}

void GetObjectListAttribute(PointerArray<LMObject>& objects, LMObject* object, const OLECHAR* name, bool skipEmpty)
{
    GetObjectListAttributeQualified(objects, object, name, CComVariant(), skipEmpty);
}

namespace {

// Shared by the two public tests below. The variant's type picks the question: an integer asks
// about one slot, an empty variant about the default value.
bool IsValueSetAtIndex(LMAttribute* attribute, const VARIANT& index)
{
    LMTraceScope scope(u"IsAttributeValueSet");
    if (!attribute) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    VARIANT_BOOL set = VARIANT_FALSE;
    ThrowIfFailed(scope, attribute->IsValueSet(index, &set));
    return set != VARIANT_FALSE;
}

} // namespace

bool IsAttributeValueSetAt(LMAttribute* attribute, LONG index)
{
    return IsValueSetAtIndex(attribute, CComVariant(index));
}

bool IsAttributeValueSet(LMAttribute* attribute)
{
    return IsValueSetAtIndex(attribute, CComVariant());
}

ComPtr<LMAttribute> FindObjectAttribute(LMObject* object, const OLECHAR* name, const VARIANT& qualifier)
{
    CComVariant held;
    GetAttributeVariant(object, name, qualifier, held);
    // The attribute object comes back inside a variant, and anything other than a non-null
    // interface pointer counts as no attribute. Testing punkVal covers VT_DISPATCH as well, since
    // both pointers share the same storage in the union.
    if ((held.vt != VT_DISPATCH && held.vt != VT_UNKNOWN) || !held.punkVal) return nullptr;
    return QueryTo<LMAttribute>(held.punkVal);
}

ComPtr<LMObject> GetHeldObject(LMObject* object, const OLECHAR* name, const VARIANT& qualifier)
{
    ComPtr<LMObject> value;
    if (ComPtr<LMAttribute> attribute = FindObjectAttribute(object, name, qualifier)) GetAttributeValueObject(attribute, value);
    return value;
}

ComPtr<LMObject> HeldObject(LMObject* object, const OLECHAR* name)
{
    return GetHeldObject(object, name, CComVariant(LM_CASE_BASE));
}

ComPtr<LMObject> FirstListed(LMObject* object, const OLECHAR* name)
{
    ComPtr<LMAttribute> list = FindObjectAttribute(object, name, CComVariant());
    // The count is checked before the read, so index 1 is never asked of an empty list. Only slot
    // 1 is looked at; later slots are not searched.
    return list && GetAttributeValueCount(list) > 0 ? GetAttributeObjectAtPtr(list, 1) : nullptr;
}

double StoredReal(LMObject* object, const OLECHAR* name)
{
    // The null test belongs here because FindObjectAttribute raises E_POINTER for a null object,
    // while this function answers 0.
    ComPtr<LMAttribute> attribute = object ? FindObjectAttribute(object, name, CComVariant(LM_CASE_BASE)) : nullptr;
    return attribute ? GetAttributeReal(attribute) : 0.0;
}

bool HoldsValue(LMObject* object, const OLECHAR* name)
{
    ComPtr<LMAttribute> attribute = FindObjectAttribute(object, name, CComVariant());
    const LONG count = attribute ? GetAttributeValueCount(attribute) : 0;
    for (LONG i = 1; i <= count; ++i)
        if (IsAttributeValueSetAt(attribute, i)) return true;
    return false;
}

bool IsSameObject(LMObject* a, LMObject* b) noexcept
{
    if (a == b) return true;
    if (!a || !b) return false;
    // Only ids above 0 can match. Two different handles that both report id 0 are therefore
    // different objects, not the same one.
    LONG id = GetObjectId(a);
    return id > 0 && id == GetObjectId(b);
}

double FiniteReal(double value, const OLECHAR* name, LONG objectId)
{
    // NaN and both infinities fail this test; every other value, zero and negatives included, goes
    // back unchanged.
    if (std::isfinite(value)) return value;
    LMTraceScope scope(u"FiniteReal");
    SetErrorInfo(0, nullptr);
    // Without an id above 0 the message names only the value and the attribute, so callers that
    // have the object's id should pass it.
    if (objectId > 0)
        scope.Throw(LM_LOCATION, E_INVALIDARG, u"The value %g of %ls of the object with id %ld is not a finite number",
                    value, name, objectId);
    scope.Throw(LM_LOCATION, E_INVALIDARG, u"The value %g of %ls is not a finite number", value, name);
}

namespace lmdbpfdutils {

void Raise(LMComException& scope, const ErrorLocation& where, HRESULT hr, const OLECHAR* message)
{
    SetErrorInfo(0, nullptr); // whatever the thread still holds belongs to an earlier call
    // The message goes through "%ls" and is not used as the format itself, so a percent sign in it
    // is printed and does not ask for an argument.
    if (message)
        scope.Throw(where, hr, u"%ls", message);
    else
        scope.Throw(where, hr, static_cast<const OLECHAR*>(nullptr));
}

namespace {

// Being noreturn, it lets ContextOf and StoreOf go straight on to use the member after the test.
[[noreturn]] void NotInitialised(LMComException& scope, const ErrorLocation& where)
{
    Raise(scope, where, E_UNEXPECTED, u"The data service has not been initialised");
}

} // namespace

// The pointer answered is borrowed: Main keeps the reference, so a caller must not release it or
// hold it longer than Main does.
LMQContext* ContextOf(LMComException& scope, Main& main)
{
    if (!main.m_pContext) NotInitialised(scope, LM_LOCATION);
    return main.m_pContext.Get();
}

LMQObjectStore* StoreOf(LMComException& scope, Main& main)
{
    if (!main.m_pObjectStore) NotInitialised(scope, LM_LOCATION);
    return main.m_pObjectStore.Get();
}

// Separates a missing object from a failing store: LM_E_NOOBJECT becomes null, any other failure
// is raised. ObjectWithId differs in turning every failure into null.
ComPtr<LMObject> LiveObject(LMComException& scope, Main& main, LONG id)
{
    ComPtr<LMObject> object;
    HRESULT hr = StoreOf(scope, main)->GetObject(id, &object);
    if (hr == LM_E_NOOBJECT) {
        // The miss is an ordinary answer here, so its error object is taken off the thread before
        // it can be mistaken for that of a later failure.
        SetErrorInfo(0, nullptr);
        return nullptr;
    }
    ThrowIfFailed(scope, hr);
    return object;
}

bool IsKindOf(LMComException& scope, LMClass* cls, IDispatch* other)
{
    if (!cls) Raise(scope, LM_LOCATION, E_POINTER);
    VARIANT_BOOL kind = VARIANT_FALSE;
    ThrowIfFailed(scope, cls->IsKindOf(CComVariant(other), CComVariant(false), &kind));
    return kind != VARIANT_FALSE;
}

// Answers the 1-based index of the first set value equal to value, or 0 when none is. With the
// values 7, unset, 9 a search for 9 gives 3 and a search for 5 gives 0.
LONG IntegerIndex(LMAttribute* attribute, LONG value)
{
    LONG count = GetAttributeValueCount(attribute);
    for (LONG i = 1; i <= count; ++i)
        if (IsAttributeValueSetAt(attribute, i) && GetAttributeIntegerAt(attribute, i) == value) return i;
    return 0;
}

// Counts the entries GetUsers hands back; a null array means no users and is no failure.
bool HasUserRows(LMComException& scope, LMObject* object)
{
    if (!object) Raise(scope, LM_LOCATION, E_POINTER);
    SAFEARRAY* users = nullptr;
    ThrowIfFailed(scope, object->GetUsers(&users));
    if (!users) return false;
    // The view owns the array once attached; a refused array is destroyed here.
    SafeArray2D rows;
    try {
        rows.Attach(users, true);
    } catch (...) {
        SafeArrayDestroy(users);
        throw;
    }
    // Bounds are inclusive, hence the + 1: bounds 0 to 1 make two entries, while an empty
    // dimension has its upper bound one below the lower and gives 0.
    return rows.UpperBound(2) - rows.LowerBound(2) + 1 > 0;
}

// Keeps the attribute's order and any repeated id. Empty slots and objects without an id above 0
// are dropped, so a position in the result does not tell the index in the attribute.
std::vector<LONG> ObjectIds(LMObject* object, const OLECHAR* name, const VARIANT& qualifier)
{
    PointerArray<LMObject> objects;
    GetObjectListAttributeQualified(objects, object, name, qualifier, true);
    std::vector<LONG> ids;
    ids.reserve(static_cast<size_t>(objects.Count()));
    for (LONG i = 0; i < objects.Count(); ++i)
        if (LONG id = GetObjectId(objects[i]); id > 0) ids.push_back(id);
    return ids;
}

} // namespace lmdbpfdutils

HRESULT SafeArrayElementToVariant(SAFEARRAY* array, VARTYPE vt, const LONG* indices, VARIANT* value)
{
    LMTraceScope scope(u"SafeArrayElementToVariant");
    if (!value) return E_POINTER;
    // The old content is dropped without being released, so a caller that reuses a variant has to
    // clear it before the call.
    value->vt = VT_EMPTY;
    HRESULT hr = E_INVALIDARG;
    VARTYPE own = SafeArrayElementVartype(array);
    // Reading into a value of another size would overrun it: the type must be the array's own.
    if (array && indices && own == vt) {
        // Each case reads into the union member of its own type. SafeArrayGetElement copies a
        // string and adds a reference to an interface, so after success the caller owns what
        // *value holds and has to clear it.
        switch (vt) {
        case VT_I2: hr = SafeArrayGetElement(array, indices, &value->iVal); break;
        case VT_I4: hr = SafeArrayGetElement(array, indices, &value->lVal); break;
        case VT_R4: hr = SafeArrayGetElement(array, indices, &value->fltVal); break;
        case VT_R8: hr = SafeArrayGetElement(array, indices, &value->dblVal); break;
        case VT_BSTR: hr = SafeArrayGetElement(array, indices, &value->bstrVal); break;
        case VT_DISPATCH: hr = SafeArrayGetElement(array, indices, &value->pdispVal); break;
        case VT_BOOL: hr = SafeArrayGetElement(array, indices, &value->boolVal); break;
        case VT_UNKNOWN: hr = SafeArrayGetElement(array, indices, &value->punkVal); break;
        case VT_VARIANT: hr = SafeArrayGetElement(array, indices, value); break;
        default: break;
        }
        // The type is set only after a successful read, so *value never claims a string or pointer
        // that did not arrive. A VT_VARIANT element overwrites the whole of *value and brings its
        // own type, which must stay.
        if (SUCCEEDED(hr) && vt != VT_VARIANT) value->vt = vt;
    }
    if (FAILED(hr)) {
        value->vt = VT_ERROR;
        value->scode = hr;
    }
    return hr;
}

namespace LMDBPFDSvcs {

// Works from the feature upwards: the attribute that owns the feature names the end, so nothing on
// the connector itself has to be compared.
CComBSTR GetDrawingConnectorEnd(LMObject* drawingConnector)
{
    LMTraceScope scope(u"LMDBPFDSvcs::GetDrawingConnectorEnd");
    CComBSTR end;
    ComPtr<LMObject> feature = GetHeldObject(drawingConnector, u"ConnectorFeature");
    if (!feature) return end;
    ComPtr<LMAttribute> owning;
    ThrowIfFailed(scope, feature->GetOwningAttribute(&owning));
    if (owning) ThrowIfFailed(scope, owning->GetName(&end));
    return end;
}

ComPtr<LMObject> ObjectWithId(Main& main, LONG id)
{
    ComPtr<LMObject> object;
    // The tests run from left to right, so the store is not called for an id below 1 or when there
    // is no store. All refusals look alike to the caller; use LiveObject where a store failure
    // must be told from a missing object.
    if (id < 1 || !main.m_pObjectStore || FAILED(main.m_pObjectStore->GetObject(id, &object))) {
        SetErrorInfo(0, nullptr);
        return nullptr;
    }
    return object;
}

ComPtr<LMObject> GetRepresentsFromCurrentSchematic(Main& main, LMObject* object)
{
    LMTraceScope scope(u"LMDBPFDSvcs::GetRepresentsFromCurrentSchematic");
    ComPtr<LMAttribute> attribute;
    GetAttributeObject(object, u"PreviousId", attribute);
    bool present = false;
    // present tells an unset PreviousId from a stored number; both an unset value and one of 0 or
    // less mean there is no original.
    LONG previous = GetAttributeInteger(attribute, &present);
    if (!present || previous <= 0) return nullptr;
    ComPtr<LMObject> original;
    const HRESULT hr = lmdbpfdutils::StoreOf(scope, main)->GetObject(previous, &original);
    if (hr == LM_E_NOOBJECT) {
        // Deleted from the current diagram since the copy: the copy has no counterpart.
        SetErrorInfo(0, nullptr);
        return nullptr;
    }
    ThrowIfFailed(scope, hr);
    return original;
}

} // namespace LMDBPFDSvcs

// ---- Schematic frames and status

namespace {

/// The diagram attribute that holds the frame of a status, or null for a code outside 1..4.
const OLECHAR* SchematicAttribute(LONG status)
{
    switch (status) {
    case SchematicCurrent: return u"CurrentSchematic";
    case SchematicSubmitted: return u"SubmittedSchematic";
    case SchematicChecked: return u"CheckedSchematic";
    case SchematicIssued: return u"IssuedSchematic";
    default: return nullptr;
    }
}

/// The user entry of a status: its decimal text.
CComVariant UserEntry(LONG user)
{
    // AddDiagramUser and RemoveDiagramUser both build their entry here, so a user is removed under
    // exactly the text it was added with. A change of format has to serve both.
    CComBSTR text;
    VariantUtil::FormatForXML(&text, CComVariant(user));
    return CComVariant(static_cast<const OLECHAR*>(text));
}

} // namespace

void Main::DiagramSchematic(ComPtr<LMObject>& schematic, LMObject* diagram, LONG status)
{
    LMTraceScope scope(u"Main::DiagramSchematic");
    // Cleared before the status is checked, so the caller is left with null and not an earlier
    // frame when the call raises.
    schematic.Reset();
    const OLECHAR* name = SchematicAttribute(status);
    if (!name) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_INVALIDARG, u"LMDBPFDSvcs::DiagramSchematic Unknown diagram status - %ld", status);
    }
    // A known status whose attribute holds no frame gives null without raising; DiagramStatus
    // relies on this to tell whether the diagram has reached that status.
    schematic = GetHeldObject(diagram, name, CComVariant(LM_CASE_BASE));
}

bool Main::DiagramStatus(LMObject* diagram, LONG status)
{
    LMTraceScope scope(u"Main::DiagramStatus");
    try {
        ComPtr<LMObject> schematic;
        DiagramSchematic(schematic, diagram, status);
        return schematic != nullptr;
    } catch (const LMComException& caught) {
        // The caught error is copied into this scope before it is raised again, so a caller gets
        // the original failure and not a new one.
        AssignCaughtError(scope, caught, LM_LOCATION);
        scope.Throw(LM_LOCATION, static_cast<const OLECHAR*>(nullptr));
    }
}

LONG Main::GetDiagramStatus(LMObject* diagram)
{
    LMTraceScope scope(u"Main::GetDiagramStatus");
    // The current frame is asked first although the review states take precedence over it.
    bool current = DiagramStatus(diagram, SchematicCurrent);
    // The first status with a frame wins, in this order. A diagram with current, checked and
    // issued frames answers SchematicChecked (3); one with only a current frame answers 1, and one
    // with no frame 0.
    for (LONG status : {SchematicSubmitted, SchematicChecked, SchematicIssued})
        if (DiagramStatus(diagram, status)) return status;
    return current ? SchematicCurrent : SchematicNone;
}

bool Main::ValidateDiagramStatus(LMObject* diagram, LONG status)
{
    LMTraceScope scope(u"Main::ValidateDiagramStatus");
    CComBSTR name;
    DiagramName(name, diagram); // refuses a null diagram
    // The current status is accepted without looking for a frame, unlike the review states below.
    if (status == SchematicCurrent) return true;
    // The range test needs the three review codes to stay consecutive (2 to 4). Any other code,
    // such as 0 or 5, answers false and never reaches DiagramStatus, which would raise for it.
    if (status >= SchematicSubmitted && status <= SchematicIssued) return DiagramStatus(diagram, status);
    return false;
}

void Main::DiagramName(CComBSTR& name, LMObject* diagram)
{
    LMTraceScope scope(u"Main::DiagramName");
    name.Empty();
    if (!diagram) lmdbpfdutils::Raise(scope, LM_LOCATION, E_FAIL, u"Diagram item not passed");
    GetNamedAttributeXMLText(diagram, u"DocumentName", m_currentCase, name);
    if (name.Length() > 0) return;
    // The longest text is 37 characters, 26 fixed ones and up to 11 for the id with its sign, so
    // 64 leaves room for the terminator.
    OLECHAR text[64];
    FormatWide(text, 64, u"'Unnamed Diagram with id %ld'", GetObjectId(diagram));
    name = text;
    // Some text is always assigned above, so a null string here can only mean that the copy could
    // not be allocated.
    if (name.IsNull()) lmdbpfdutils::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
}

// Picks the frame from the diagram's folders: the first folder marked for review whose metadata
// contains a review word decides. status is written only on such a match and otherwise keeps the
// caller's value, so it must be set before the call.
void Main::DiagramSchematicFromDiagram(ComPtr<LMObject>& schematic, LMObject* diagram, LONG& status)
{
    LMTraceScope scope(u"Main::DiagramSchematicFromDiagram");
    // The order matters when the metadata holds more than one word: text with both "Submitted" and
    // "Issued" is taken as Issued.
    static constexpr struct {
        const OLECHAR* word;
        LONG status;
    } kReviewWords[] = {{u"Issued", SchematicIssued}, {u"Checked", SchematicChecked}, {u"Submitted", SchematicSubmitted}};

    schematic.Reset();
    PointerArray<LMObject> folders;
    GetObjectListAttribute(folders, diagram, u"Folders", true);
    const CComVariant base(LM_CASE_BASE);
    bool matched = false;
    for (LONG i = 0; i < folders.Count() && !matched; ++i) {
        LMObject* folder = folders[i];
        ComPtr<LMAttribute> review = FindObjectAttribute(folder, u"EBSorSBS", base);
        if (!review || !GetAttributeBoolean(review)) continue;
        ComPtr<LMAttribute> metadata = FindObjectAttribute(folder, u"Metadata", base);
        if (!metadata || !IsAttributeValueSet(metadata)) continue;
        CComBSTR text;
        GetAttributeXMLText(metadata, text);
        for (const auto& entry : kReviewWords) {
            // This is a case-sensitive search for a part of the text: the word may stand anywhere
            // in the metadata, but "issued" does not match "Issued".
            if (text.View().find(entry.word) == std::u16string_view::npos) continue;
            status = entry.status;
            DiagramSchematic(schematic, diagram, entry.status);
            matched = true;
            break;
        }
    }
    // Reached with no frame when no folder matched, and also when the matched status has none. The
    // current frame then stands in, and status is not changed by it.
    if (!schematic) DiagramSchematic(schematic, diagram, SchematicCurrent);
}

// ---- Diagram users

HRESULT Main::AddDiagramUser(LMObject* diagram, LONG user)
{
    LMTraceScope scope(u"Main::AddDiagramUser");
    try {
        if (!diagram) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
        HRESULT hr = diagram->AddUser(2, UserEntry(user));
        ThrowIfFailed(scope, hr);
        // Keeps the success code the call itself gave instead of replacing it with S_OK.
        scope.hr = hr;
    }
    LM_CATCH_FRAME(scope)
}

HRESULT Main::RemoveDiagramUser(LMObject* diagram, LONG user)
{
    LMTraceScope scope(u"Main::RemoveDiagramUser");
    try {
        if (!diagram) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
        HRESULT hr = diagram->RemoveUser(UserEntry(user));
        ThrowIfFailed(scope, hr);
        scope.hr = hr;
    }
    LM_CATCH_FRAME(scope)
}

bool Main::DiagramUsers(LMObject* diagram)
{
    LMTraceScope scope(u"Main::DiagramUsers");
    return lmdbpfdutils::HasUserRows(scope, diagram);
}

// ---- Links and contents of a diagram

bool Main::IsConnectedDiagram(LMObject* diagram, LMObject* currentSchematic)
{
    // More than a question: when another document shares the frame, its sheet connectors are
    // updated before the answer is given. Call it only where that change is wanted.
    LMTraceScope scope(u"Main::IsConnectedDiagram");
    if (!currentSchematic) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    const CComVariant perCase(m_currentCase);

    PointerArray<LMObject> documents;
    GetObjectListAttributeQualified(documents, currentSchematic, u"Documents", perCase, true);
    for (LONG i = 0; i < documents.Count(); ++i) {
        // The diagram itself is normally among the documents of its frame and does not count as
        // sharing. Ids are compared because each read may give a new handle.
        if (IsSameObject(documents[i], diagram)) continue;
        // A frame shared with another document hands its sheet connectors over to it.
        ThrowIfFailed(scope, UpdateSheetConnectorDiagram(diagram, documents[i], currentSchematic));
        // The first other document settles the answer: further documents and the drawn elements
        // are not looked at.
        return false;
    }

    PointerArray<LMObject> elements;
    GetObjectListAttributeQualified(elements, currentSchematic, u"DrawnElements", perCase, true);
    // The class is tested first, so IsDrawingConnectorLinked is only asked about drawing
    // connectors. One linked connector is enough.
    for (LONG i = 0; i < elements.Count(); ++i)
        if (FrameClass(elements[i], u"DrawingConnector") && IsDrawingConnectorLinked(elements[i])) return true;
    return false;
}

// Appends the objects that the diagram's drawn elements represent, leaving out label and nozzle
// symbols. Failures come back as the HRESULT, and objects added before a failure stay in the
// caller's array.
HRESULT Main::GetDiagramObjects(LMObject* diagram, PointerArray<LMObject>& objects)
{
    LMTraceScope scope(u"Main::GetDiagramObjects");
    try {
        // The null test only guards the class query; a null diagram is still refused by
        // GetDiagramStatus on the next line.
        bool ppid = diagram && ClassMember(diagram, u"PPID");
        LONG status = GetDiagramStatus(diagram);
        if (status == SchematicNone) return S_OK;
        ComPtr<LMObject> frame;
        DiagramSchematic(frame, diagram, status);
        if (!frame) return S_OK;

        // Local to the call: one diagram's pipes never show up in another's list.
        SortedIdSet pipes;
        PointerArray<LMObject> elements;
        GetObjectListAttribute(elements, frame, u"DrawnElements", true);
        const CComVariant base(LM_CASE_BASE);
        for (LONG i = 0; i < elements.Count(); ++i) {
            LMObject* item = elements[i];
            if (ClassMember(item, u"LabelSymbol")) continue;
            ComPtr<LMObject> drawn(item);
            // The elements of a review frame are copies, so each is traced back to its element in
            // the current frame first. One whose original has been deleted gives null and is
            // skipped below.
            if (status != SchematicCurrent) drawn = LMDBPFDSvcs::GetRepresentsFromCurrentSchematic(*this, item);
            ComPtr<LMObject> presented = drawn ? GetHeldObject(drawn, u"Represents", base) : nullptr;
            if (!presented || ClassMember(presented, u"NozzleSymbol")) continue;
            // Only diagrams with the PPID class filter their connections. Those turned away are
            // not added here; the ids gathered in pipes stand for them and are resolved after the
            // loop.
            if (ppid && !IsPlainConnection(presented, pipes)) continue;
            if (FAILED(objects.Add(presented))) lmdbpfdutils::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
        }
        // Resolving the ids after the walk adds a pipe once for its id in the set, however many
        // elements led to it. Without the PPID class the set is empty and the loop does nothing.
        for (LONG id : pipes) {
            ComPtr<LMObject> pipe;
            ThrowIfFailed(scope, m_pObjectStore ? m_pObjectStore->GetObject(id, &pipe) : E_UNEXPECTED);
            if (pipe && FAILED(objects.Add(pipe))) lmdbpfdutils::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
        }
    }
    LM_CATCH_FRAME(scope)
}
