// Diagram rules of the review workflow: privileges (global, per document), the owning-discipline
// check, the submit/check/issue/delete permissions, and the change marks of drawn elements with
// the change listing the check and issue questions show.
#include "rules/lmdbpfdutils_review.h"

#include <initializer_list>
#include <vector>
#include "attributeaccess.h"
#include "com/errorinfo.h"
#include "dataservicemap.h"
#include "host/context.h"
#include "main.h"
#include "rules/lmdbdatasheetutils.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutilsinternal.h"
#include "win/wintext.h"

namespace {

using lmdbpfdutils::ContextOf;

/// Joins texts into a new BSTR; E_OUTOFMEMORY when it cannot be made.
CComBSTR Join(LMComException& scope, std::initializer_list<const OLECHAR*> parts)
{
    // Starts as an empty string rather than a null one. A null BSTR at the end then means that an
    // allocation failed, while a join of nothing but null parts still answers "".
    CComBSTR text(u"");
    for (const OLECHAR* part : parts)
        if (part && FAILED(text.Append(part))) lmdbpfdutils::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
    if (text.IsNull()) lmdbpfdutils::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
    return text;
}

// The buffer is wide enough for every LONG: the longest, -2147483648, takes 11 characters and the
// terminator.
CComBSTR Decimal(LONG value)
{
    OLECHAR digits[16];
    FormatWide(digits, 16, u"%ld", value);
    return CComBSTR(digits);
}

/// One privilege row of a document: its name (null when the row holds no text) and the 16-bit
/// word of its value (-1 grants, 0 refuses).
struct PrivilegeRow {
    // Stays null for a row whose name is not text. DocumentPrivileges skips such a row, and in
    // HasLocalPrivilege it matches only a null privilege.
    CComBSTR name;
    SHORT value = 0;
};

// Reduces a row's value to one 16-bit word so that both privilege tests can compare it with -1 and
// 0. VARIANT_TRUE is already -1 in that form.
SHORT ValueWord(const VARIANT& value)
{
    if (value.vt == VT_BOOL) return value.boolVal;
    CComVariant number;
    // A value with no number in it neither grants nor refuses.
    if (FAILED(VariantChangeType(&number, &value, 0, VT_I4))) return 1;
    // Only the low 16 bits count: a LONG of 65535 becomes -1 and grants, and 65536 becomes 0 and
    // refuses.
    return static_cast<SHORT>(number.lVal);
}

/// The document's privilege rows, in order. A document without rows answers an array of none;
/// no array at all is refused as an array that cannot be locked (E_INVALIDARG), never taken for
/// "no rows".
std::vector<PrivilegeRow> PrivilegeRows(LMComException& scope, LMObject* document)
{
    if (!document) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    SAFEARRAY* array = nullptr;
    ThrowIfFailed(scope, document->GetPrivileges(&array));
    if (!array) lmdbpfdutils::Raise(scope, LM_LOCATION, E_INVALIDARG, u"Safe array is not a 2-Dimensional vector");
    std::vector<PrivilegeRow> rows;
    SafeArray2D view;
    try {
        // From here the view owns the array and releases it on every way out, including a failure
        // while a row is read.
        view.Attach(array, true);
    } catch (...) {
        // Attach failed before the view took the array over, so it must be released here or it
        // would leak.
        SafeArrayDestroy(array);
        throw;
    }
    // The first dimension runs over the fields of a row and the second over the rows. Name and
    // value sit one and two places after the lower bound: with a lower bound of 0 they are read at
    // 1 and 2, and the field at 0 is not read. An array whose second upper bound is below its
    // lower bound gives no rows.
    const LONG lb = view.LowerBound(1);
    for (LONG j = view.LowerBound(2); j <= view.UpperBound(2); ++j) {
        CComVariant name, value;
        ThrowIfFailed(scope, view.GetItem(lb + 1, j, &name));
        ThrowIfFailed(scope, view.GetItem(lb + 2, j, &value));
        PrivilegeRow row;
        if (name.vt == VT_BSTR) row.name = name.bstrVal;
        row.value = ValueWord(value);
        rows.push_back(std::move(row));
    }
    return rows;
}

/// The words of a check or an issue: which state is reviewed, and the texts of its refusals.
struct ReviewWords {
    // The state that must exist for the review, as ValidateDiagramStatus takes it.
    LONG state;
    const OLECHAR* noState;
    // Stands between the diagram's name and the change listing. The question text follows the
    // listing and closes the message.
    const OLECHAR* changedSince;
    const OLECHAR* question;
    // One privilege is tested three ways: along the owners, globally for the client, and in the
    // document's own rows.
    MainName privilege;
    const OLECHAR* verb;
    const OLECHAR* insufficient;
};

// The two tables chain the workflow: a check needs a submitted state, and an issue needs a checked
// one.
constexpr ReviewWords kCheckWords{SchematicSubmitted,
                                  u"There is currently no submitted state of this diagram to check",
                                  u" has changed since it was submitted\n\n",
                                  u"\nCheck diagram ?",
                                  MainName::CheckDocument,
                                  u"check",
                                  u"You don't have a sufficient privilege to check a document.\n\n"};
constexpr ReviewWords kIssueWords{SchematicChecked,
                                  u"There is currently no checked state of this diagram to issue",
                                  u" has changed since it was last submitted\n\n",
                                  u"\nIssueDiagram ?",
                                  MainName::IssueDocument,
                                  u"issue",
                                  u"You don't have a sufficient privilege to issue a document.\n\n"};

/// Whether an object is a member of the class (ClassMember refuses null; a null is none).
bool IsMember(Main& main, LMObject* object, const OLECHAR* className)
{
    return object && main.ClassMember(object, className);
}

} // namespace

// ---- Privileges

bool HasGlobalPrivilege(Main& main, const OLECHAR* privilege)
{
    // Asks the client of the current request, so the answer belongs to that request and must not
    // be kept for another.
    LMComException scope;
    ComPtr<LMQClient> client;
    ThrowIfFailed(scope, ContextOf(scope, main)->GetCurrentClient(&client));
    // Outside a request there is nobody to hold a privilege.
    if (!client) return false;
    VARIANT_BOOL held = VARIANT_FALSE;
    CComBSTR name(privilege);
    ThrowIfFailed(scope, client->HasPrivilege(name, &held));
    return held != VARIANT_FALSE;
}

bool MayViewDiagram(Main& main, LMObject* diagram)
{
    LMComException scope;
    if (!diagram) return false;
    VARIANT_BOOL available = VARIANT_FALSE;
    ThrowIfFailed(scope, diagram->IsAvailable(&available));
    // Availability is tested first, which spares an unavailable diagram the reading of its
    // privilege rows. The bit already combines the global privilege with the document's own rows.
    return available != VARIANT_FALSE && (main.DocumentPrivileges(diagram) & PrivilegeViewDrawing);
}

// Tells whether the document itself withholds the privilege, so it is no proof that the client
// holds it; CanReviewDiagram therefore tests HasGlobalPrivilege as well. The first row with the
// name decides, names are compared with case, and any value but 0 passes.
bool Main::HasLocalPrivilege(LMObject* document, const OLECHAR* privilege)
{
    LMTraceScope scope(u"Main::HasLocalPrivilege");
    for (const PrivilegeRow& row : PrivilegeRows(scope, document)) {
        bool equal = row.name.IsNull() || !privilege ? row.name.IsNull() && !privilege
                                                     : std::u16string_view(row.name.View()) == privilege;
        if (equal) return row.value != 0;
    }
    // A document that says nothing about the privilege does not withhold it.
    return true;
}

// Starts from the client's global privileges and lets the document's rows override them in either
// direction, so a row with -1 grants even what the client lacks globally. Rows are applied in
// order: with two rows for one name, the later -1 or 0 wins.
ULONG Main::DocumentPrivileges(LMObject* document)
{
    LMTraceScope scope(u"Main::DocumentPrivileges");
    constexpr LONG kCount = 9; // the privileges are the first nine names of the table
    bool granted[kCount];
    for (LONG i = 0; i < kCount; ++i) {
        auto name = static_cast<MainName>(i);
        // Printing starts as granted without asking the client; only a document row can take it
        // away.
        granted[i] = name == MainName::PrintDrawing || HasGlobalPrivilege(*this, Name(name));
    }
    for (const PrivilegeRow& row : PrivilegeRows(scope, document)) {
        if (row.name.IsNull()) continue;
        for (LONG i = 0; i < kCount; ++i) {
            if (_wcsicmp(row.name, Name(static_cast<MainName>(i))) != 0) continue;
            // Any other value, such as the 1 that ValueWord gives for a value without a number,
            // leaves the global answer standing.
            if (row.value == -1) granted[i] = true;
            if (row.value == 0) granted[i] = false;
            break;
        }
    }
    ULONG bits = 0;
    // Bit i stands for name i, so the name table and DocumentPrivilegeBits must keep the same
    // order. Index 7, for example, gives 1 << 7 = 0x80, which is PrivilegeCheckDocument.
    for (LONG i = 0; i < kCount; ++i)
        if (granted[i]) bits |= 1u << i;
    return bits;
}

HRESULT LMDBPFDSvcs::CheckIDWFDiscipline(Main& main, LMObject* document)
{
    LMTraceScope scope(u"LMDBPFDSvcs::CheckIDWFDiscipline");
    if (!document) return S_OK;
    LMQContext* context = ContextOf(scope, main);
    ComPtr<LMQSettings> settings;
    ThrowIfFailed(scope, context->GetSettings(&settings));
    CComBSTR value;
    if (settings) ThrowIfFailed(scope, settings->GetValue(CComBSTR(u"IDWF"), &value));
    // A missing setting, or any text other than "TRUE", switches the rule off, and then every
    // document passes.
    if (value.IsNull() || _wcsicmp(value, u"TRUE") != 0) return S_OK;

    // Does not return: the user sees the text first, then the same text is raised as the error.
    // The tests below rely on this and have no return of their own.
    auto refuse = [&](const OLECHAR* text) {
        CComBSTR message(text);
        ThrowIfFailed(scope, main.m_messages.ShowMessage(message));
        lmdbpfdutils::Raise(scope, LM_LOCATION, E_FAIL, text);
    };
    ComPtr<LMQClient> client;
    ThrowIfFailed(scope, context->GetCurrentClient(&client));
    CComBSTR discipline;
    if (client) ThrowIfFailed(scope, client->GetDiscipline(&discipline));
    // Without a client the discipline stays empty as well, so a call outside a request is refused
    // here once the rule is on.
    if (discipline.Length() == 0) refuse(u"You must be a member of a discipline to submit, check or issue documents.");

    CComBSTR owner;
    if (ComPtr<LMAttribute> owning = FindObjectAttribute(document, u"OwningDiscipline", CComVariant()))
        GetAttributeXMLText(owning, owner);
    // A document without an owner is refused too. The disciplines are compared exactly, case
    // included.
    if (owner.Length() == 0 || owner.View() != discipline.View())
        refuse(u"Only documents owned by your discipline can be submitted, checked or issued.");
    return S_OK;
}

// ---- Review permissions

bool Main::CanSubmitDiagram(LMObject* diagram, CComBSTR& message, LONG& outcome)
{
    LMTraceScope scope(u"Main::CanSubmitDiagram");
    if (outcome != ReviewAsk) return true;
    if (ValidateDiagramStatus(diagram, SchematicSubmitted)) outcome = ReviewQuestion;
    if (ValidateDiagramStatus(diagram, SchematicChecked)) outcome = ReviewQuestion;
    // Still ReviewAsk, so the diagram has neither a submitted nor a checked state and nothing
    // would be replaced.
    if (outcome < ReviewQuestion) return true;
    CComBSTR name;
    DiagramName(name, diagram);
    message = Join(scope, {u"Diagram ", name, u" is currently submitted -resubmit?"});
    return false;
}

namespace {

/// Check and issue differ only in their words.
bool CanReviewDiagram(Main& main, LMComException& scope, const ReviewWords& words, LMObject* diagram,
                      CComBSTR& message, LONG& outcome)
{
    // A missing state does not end the test. The privileges are still examined, so the answer can
    // be true with ReviewNothingToReview as the outcome, and a later refusal replaces that
    // outcome. Callers have to read both.
    if (!main.ValidateDiagramStatus(diagram, words.state)) {
        ThrowIfFailed(scope, main.m_messages.ShowMessage(CComBSTR(words.noState)));
        outcome = ReviewNothingToReview;
    } else if (outcome == ReviewAsk) {
        CComBSTR changes;
        main.ChangedDiagram(changes, diagram);
        // An empty listing means there is nothing to ask, and the privilege tests follow at once.
        // With ReviewForce the listing is not even built.
        if (changes.Length() > 0) {
            CComBSTR name;
            main.DiagramName(name, diagram);
            outcome = ReviewQuestion;
            message = Join(scope, {name, words.changedSince, changes, words.question});
            return false;
        }
    }

    const OLECHAR* privilege = main.Name(words.privilege);
    CComBSTR denying;
    VARIANT_BOOL allowed = VARIANT_FALSE;
    // Looks for a denial along the "Owner" relation. The object that denies is handed back so the
    // message can name it, as in: Cannot check 'D1' due to DENY privilege defined on 'Area 2'.
    ThrowIfFailed(scope, diagram->CheckPrivilegeAlong(CComBSTR(u"Owner"), CComBSTR(privilege), &denying, &allowed));
    if (allowed == VARIANT_FALSE) {
        CComBSTR object = GetObjectName(diagram, false);
        message = Join(scope, {u"Cannot ", words.verb, u" '", object, u"' due to DENY privilege defined on '", denying,
                               u"'."});
        outcome = ReviewRefused;
        return false;
    }
    // Both must hold; the document's rows are read only if the client has the privilege globally.
    if (HasGlobalPrivilege(main, privilege) && main.HasLocalPrivilege(diagram, privilege)) {
        // Only an admitted review moves the current case to the diagram's default. The change
        // outlasts this call, so attribute reads made afterwards use the new case, while the
        // refusals leave it alone.
        main.m_currentCase = GetIntegerAttribute(diagram, u"DefaultCase", main.m_currentCase);
        // The review's own privilege stands for "Author Drawing" in what the step writes there.
        main.AdmitReview(diagram);
        return true;
    }
    message = Join(scope, {words.insufficient});
    outcome = ReviewRefused;
    return false;
}

} // namespace

bool Main::CanCheckDiagram(LMObject* diagram, CComBSTR& message, LONG& outcome)
{
    LMTraceScope scope(u"Main::CanCheckDiagram");
    return CanReviewDiagram(*this, scope, kCheckWords, diagram, message, outcome);
}

bool Main::CanIssueDiagram(LMObject* diagram, CComBSTR& message, LONG& outcome)
{
    LMTraceScope scope(u"Main::CanIssueDiagram");
    return CanReviewDiagram(*this, scope, kIssueWords, diagram, message, outcome);
}

// A false answer has two forms. With ReviewQuestion the message asks for consent; otherwise
// outcome and message are left as they came in, because there is no current schematic or the
// diagram is in use.
bool Main::CanDeleteDiagram(LMObject* diagram, CComBSTR& message, LONG& outcome)
{
    LMTraceScope scope(u"Main::CanDeleteDiagram");
    CComBSTR name;
    DiagramName(name, diagram);
    ComPtr<LMObject> current;
    DiagramSchematic(current, diagram, SchematicCurrent);
    if (!current) return false;
    // Force does not help here: a diagram in use is reported and kept, whatever the outcome came
    // in as.
    if (DiagramUsers(diagram)) {
        ThrowIfFailed(scope, m_messages.ReportMessage(Join(scope, {u"Diagram ", name, u" is currently in use"})));
        return false;
    }
    // Asked first: a frame shared with another diagram hands its sheet connectors over here.
    if (!IsConnectedDiagram(diagram, current) || outcome == ReviewForce) return true;
    outcome = ReviewQuestion;
    message = Join(scope, {u"Diagram ", name, u" has connections to other diagrams\nUnlink and delete anyway?"});
    return false;
}

// ---- Change marks

bool Main::HasChanged(LMObject* element, LONG documentId)
{
    LMTraceScope scope(u"Main::HasChanged");
    if (!IsMember(*this, element, u"DrawnElement")) return false;
    ComPtr<LMAttribute> changed;
    GetAttributeObject(element, u"Changed", m_currentCase, changed);
    // "Changed" holds the ids of the documents for which the element counts as changed, and
    // IntegerIndex gives the 1-based place of an id or 0. With the values 12 and 40, document 40
    // is found at 2 and document 7 at 0.
    return lmdbpfdutils::IntegerIndex(changed, documentId) > 0;
}

HRESULT Main::SetChanged(LMObject* element, LONG documentId)
{
    LMTraceScope scope(u"Main::SetChanged");
    if (documentId < 1 || !IsMember(*this, element, u"DrawnElement")) return S_OK;
    ComPtr<LMAttribute> changed;
    LONG count = GetAttributeObjectWithCount(element, u"Changed", m_currentCase, changed);
    // Appends the id only when it is not listed yet, so repeated calls leave one mark for each
    // document. With the single value 12, marking document 40 writes it at index 2.
    if (lmdbpfdutils::IntegerIndex(changed, documentId) == 0) SetAttributeIntegerAt(changed, count + 1, documentId);
    return S_OK;
}

HRESULT Main::SetUnchanged(LMObject* element, LONG documentId)
{
    LMTraceScope scope(u"Main::SetUnchanged");
    if (documentId < 1 || !IsMember(*this, element, u"DrawnElement")) return S_OK;
    ComPtr<LMAttribute> changed;
    GetAttributeObject(element, u"Changed", m_currentCase, changed);
    // Removes one value at the place found. That is enough because SetChanged does not enter an id
    // twice. An id that is not listed is no error.
    if (LONG i = lmdbpfdutils::IntegerIndex(changed, documentId)) ThrowIfFailed(scope, changed->RemoveValue(CComVariant(i), 1));
    return S_OK;
}

// Marks the change for every document that the schematic belongs to. A nested element passes the
// call up to its frame until the frame is a schematic, so the mark lands on the outermost element:
// for a line inside a group on a schematic, the group is marked and the line is not.
HRESULT Main::SetNewChanged(LMObject* element)
{
    LMTraceScope scope(u"Main::SetNewChanged");
    if (!IsMember(*this, element, u"DrawnElement")) return S_OK;
    ComPtr<LMObject> frame = GetObjectFrame(element);
    if (!frame) return S_OK;
    if (!FrameClass(frame, u"Schematic")) {
        ThrowIfFailed(scope, SetNewChanged(frame));
        return S_OK;
    }
    PointerArray<LMObject> documents;
    GetObjectListAttribute(documents, frame, u"Documents", true);
    for (LONG i = 0; i < documents.Count(); ++i)
        if (LONG id = GetObjectId(documents[i]); id > 0) ThrowIfFailed(scope, SetChanged(element, id));
    return S_OK;
}

// ---- The change listing

namespace {

// One limit for both passes of ChangedDiagram together: six modified items leave room for three
// deleted ones.
constexpr LONG kMaxListedChanges = 9;

} // namespace

// Builds the listing in two passes: items of the current schematic marked as changed for this
// diagram, then items of the submitted schematic whose source is gone. Deleted items cannot be
// found in the current schematic, hence the second pass. A null listing means no line was made.
void Main::ChangedDiagram(CComBSTR& listing, LMObject* diagram)
{
    LMTraceScope scope(u"Main::ChangedDiagram");
    listing.Empty();
    if (!diagram) lmdbpfdutils::Raise(scope, LM_LOCATION, E_FAIL, u"No Diagram frame passed");
    const LONG id = GetObjectId(diagram);
    ComPtr<LMObject> current;
    DiagramSchematic(current, diagram, SchematicCurrent);
    if (!current) lmdbpfdutils::Raise(scope, LM_LOCATION, E_FAIL, u"The current schematic could not be found");

    LONG listed = 0;
    auto add = [&](const CComBSTR& message) {
        ++listed; // an item counts even when it has no line
        if (message.Length() == 0) return;
        // Empty left the listing null, and it stays so until the first line arrives.
        if (listing.IsNull()) listing = u"";
        if (FAILED(listing.Append(message)) || FAILED(listing.Append(u"\n")))
            lmdbpfdutils::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
    };

    PointerArray<LMObject> items;
    GetObjectListAttribute(items, current, u"DrawnElements", true);
    for (LONG i = 0; i < items.Count() && listed < kMaxListedChanges; ++i) {
        LMObject* item = items[i];
        if (ClassMember(item, u"ConnectorFeature") || !HasChanged(item, id)) continue;
        CComBSTR message;
        DiagramChangeMsg(message, u"Modified", item, id, 0);
        add(message);
    }

    ComPtr<LMObject> submitted;
    DiagramSchematic(submitted, diagram, SchematicSubmitted);
    // Without a submitted state there is nothing to compare with, so only the modified items are
    // listed.
    if (!submitted) return;
    LMQObjectStore* store = lmdbpfdutils::StoreOf(scope, *this);
    items.RemoveAll();
    GetObjectListAttribute(items, submitted, u"DrawnElements", true);
    for (LONG i = 0; i < items.Count() && listed < kMaxListedChanges; ++i) {
        LMObject* item = items[i];
        if (ClassMember(item, u"ConnectorFeature")) continue;
        // The id of the item that this submitted element came from. If it is 57 and the store no
        // longer yields object 57, the item has been deleted since. Without a positive id there is
        // no source to look for.
        LONG previous = GetIntegerAttribute(item, u"PreviousId", m_currentCase);
        if (previous <= 0) continue;
        ComPtr<LMObject> source;
        HRESULT hr = store->GetObject(previous, &source);
        if (SUCCEEDED(hr) && source) continue;
        SetErrorInfo(0, nullptr); // the sign of a deleted item, not an error
        CComBSTR message;
        DiagramChangeMsg(message, u"Deleted", item, id, previous);
        add(message);
    }
}

// Makes one line of the listing, or leaves the message empty when the item is not worth one: an
// unknown kind, a leader, a hidden label, or a missing class or template. previousId matters only
// for "Deleted", documentId only for labels.
void Main::DiagramChangeMsg(CComBSTR& message, const OLECHAR* kind, LMObject* element, LONG documentId, LONG previousId)
{
    LMTraceScope scope(u"Main::DiagramChangeMsg");
    message.Empty();
    if (!kind || !element) return;
    if (_wcsicmp(kind, u"Deleted") == 0) {
        ComPtr<LMClass> cls = GetObjectClass(element);
        if (previousId > 0 && cls)
            message = Join(scope, {u"   Deleted ", GetClassName(cls), u" with OID = ", Decimal(previousId)});
        return;
    }
    if (_wcsicmp(kind, u"Modified") != 0 || ClassMember(element, u"Leader")) return;

    if (ClassMember(element, u"LabelSymbol")) {
        if (LabelIsHidden(element, documentId)) return;
        CComBSTR display, templateId;
        GetNamedAttributeXMLText(element, u"Display", m_currentCase, display);
        ConvertSymbolPathToTemplateId(templateId, display);
        // Kept apart from the message until the end, so that a label without a template returns
        // with an empty message and not with half a line.
        CComBSTR text = Join(scope, {u"   Modified label ", templateId});
        ComPtr<LMObject> definition;
        GetLabelDefinition(definition, element, documentId, false);
        ComPtr<LMQTemplate> templ;
        ThrowIfFailed(scope, GetLabelTemplate(definition, templ, false));
        if (!templ) return;
        lmdbpfdutils::ForEachTemplateNode(scope, templ, [&](LMQTemplateNode* node) {
            ComPtr<LMObject> bound;
            // Each node bound to an object adds its name, so a label on two objects reads "
            // Modified label T on A on B".
            if (lmdbpfdutils::DefinitionNodeObject(scope, *this, definition, node, bound) && bound)
                text = Join(scope, {text, u" on ", GetObjectName(bound, true)});
        });
        message = text;
        return;
    }

    if (!ClassMember(element, u"DrawnElement")) return;
    // A representation is named after the object it shows.
    ComPtr<LMObject> shown = element;
    if (ClassMember(element, u"Representation"))
        if (ComPtr<LMObject> represented = GetHeldObject(element, u"Represents", CComVariant(LM_CASE_BASE)))
            shown = represented;
    ComPtr<LMClass> cls = GetObjectClass(shown);
    if (!cls) return;
    // Class and name both come from the shown object; an element that represents nothing is listed
    // under its own.
    message = Join(scope, {u"   Modified ", GetClassName(cls), u": ", GetObjectName(shown)});
}
