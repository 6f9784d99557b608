// Direct: flow direction of connections, their connectors and the arrows drawn on them.
#include "topology/direct.h"

#include <cstdarg>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "lmcomexception.h"
#include "main.h"
#include "nametable.h"
#include "reading/valueoperations.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutilsinternal.h"
#include "topology/relationremoval.h"

namespace {

// Keeps the flow direction recorded on a connection's links, on the connectors that draw it and on
// their arrows consistent when a direction is set, matched, cleared or reversed.
// MatchConnectorDirection turns a client word into SetDirection or ClearDirection; SetDirection
// then splits into RecordDirection for one-way flow and BiDirectConnection for both ways. Those
// paths handle the links first, where CheckForDirection can refuse, and go on to connectors and
// arrows only if that succeeds. ReDirectConnection stands apart and swaps the links alone. The
// methods share the name table, which Name indexes by enum value, so this array must keep the
// order of DirectName: In is 3 in both.
constexpr const OLECHAR* kDirectNames[Direct::kNameCount] = {
    u"Direction", u"StartLink", u"EndLink",       u"In",          u"Out",      u"Both",
    u"Normal",    u"Reverse",   u"Bidirectional", u"Unspecified", u"Positive", u"Negative",
};

using Name = Direct::DirectName;
using lmdbpfdutils::ContextOf;
using lmdbpfdutils::Raise;

/// Throws E_FAIL with a message of Direct's own; whatever error object the thread still holds
/// belongs to an earlier call.
[[noreturn]] void Refuse(LMComException& scope, const ErrorLocation& where, const OLECHAR* format, ...)
{
    SetErrorInfo(0, nullptr);
    va_list args;
    va_start(args, format);
    scope.FormatV(&where, E_FAIL, format, args);
    va_end(args);
    throw LMComException(scope);
}

/// The attribute an object must have; E_POINTER when the object or its class lacks it.
ComPtr<LMAttribute> Required(LMComException& scope, LMObject* object, const OLECHAR* name, LONG qualifier)
{
    // The qualifier goes into the lookup as a VARIANT. Because a null result is raised here,
    // callers can use the returned attribute without testing it.
    ComPtr<LMAttribute> attribute = FindObjectAttribute(object, name, CComVariant(qualifier));
    if (!attribute) Raise(scope, LM_LOCATION, E_POINTER);
    return attribute;
}

/// The value of a required attribute as text; empty when it has none.
CComBSTR ReadText(LMComException& scope, LMObject* object, const OLECHAR* name, LONG qualifier)
{
    return GetAttributeXMLTextBSTR(Required(scope, object, name, qualifier));
}

/// The objects of a required list attribute (connectors, arrows), unset values left out. The
/// list is read once before anything changes, so neither a deletion nor an added copy shifts or
/// repeats an element still to visit.
void ListOf(LMComException& scope, LMObject* object, const OLECHAR* name, PointerArray<LMObject>& objects)
{
    // The returned attribute is dropped on purpose. The call is made for its throw, so that an
    // object without this list fails with E_POINTER before the list is read.
    Required(scope, object, name, -1);
    GetObjectListAttribute(objects, object, name, true);
}

/// One host operation around a piece of work, closed on every way out of it.
class OperationBracket {
public:
    OperationBracket(LMComException& scope, LMQContext* context) : m_context(context)
    {
        // A throw here leaves the constructor unfinished, so the destructor does not run and
        // EndOperation is not called for an operation that never began.
        ThrowIfFailed(scope, m_context->BeginOperation());
    }
    ~OperationBracket() { m_context->EndOperation(); }
    OperationBracket(const OperationBracket&) = delete;
    OperationBracket& operator=(const OperationBracket&) = delete;

private:
    // Held as a plain pointer with no reference taken, so the context has to outlive the bracket.
    LMQContext* m_context;
};

} // namespace

// A null main is accepted here and shows up only as E_POINTER at the first TheMain call, so an
// object used just for its names never reaches that check.
Direct::Direct(Main* main) : m_pMain(main)
{
    LMTraceScope scope(u"Direct::Direct");
    MakeNameTable(scope, LM_LOCATION, m_names, kDirectNames);
}

// ---- Words

bool Direct::Is(const OLECHAR* word, DirectName name) const noexcept
{
    return EqualNoCase(word, Name(name));
}

// Returns the table's own string, not the caller's text: "OUT" comes back as "Out". The result
// belongs to m_names, so callers must not free it or keep it beyond this object. DirectConnection
// and SetDirection also use the null result as their test for an unknown word.
BSTR Direct::Spelling(const OLECHAR* direction) const noexcept
{
    for (DirectName name : {Name::In, Name::Out, Name::Both})
        if (Is(direction, name)) return Name(name);
    return nullptr;
}

BSTR Direct::Opposite(const OLECHAR* direction) const noexcept
{
    if (Is(direction, Name::In)) return Name(Name::Out);
    if (Is(direction, Name::Out)) return Name(Name::In);
    return Is(direction, Name::Both) ? Name(Name::Both) : nullptr;
}

Main& Direct::TheMain() const
{
    if (!m_pMain) {
        LMTraceScope scope(u"Direct::TheMain");
        Raise(scope, LM_LOCATION, E_POINTER);
    }
    return *m_pMain;
}

// Read from Main on each call rather than stored here. Methods that read and write several values
// take it once into caseId, so that their reads and writes all use the same case.
LONG Direct::CurrentCase() const
{
    return TheMain().m_currentCase;
}

// ---- Setting and reading a direction

HRESULT Direct::SetDirection(LMObject* connector, const OLECHAR* direction)
{
    LMTraceScope scope(u"Direct::SetDirection");
    try {
        // "Both" has to be tested first, because Spelling accepts it too and would send it down
        // the one-way path, where existing arrows are never copied to point the other way.
        if (Is(direction, Name::Both))
            ThrowIfFailed(scope, BiDirectConnection(connector));
        else if (BSTR spelled = Spelling(direction))
            ThrowIfFailed(scope, RecordDirection(connector, spelled));
    }
    LM_CATCH_FRAME(scope)
}

HRESULT Direct::RecordDirection(LMObject* connector, const OLECHAR* direction)
{
    LMTraceScope scope(u"Direct::RecordDirection");
    try {
        ComPtr<LMObject> connection = GetHeldObject(connector, u"Represents");
        if (!connection) return S_OK;
        // The links go first because DirectConnection makes the claim check. A refusal there
        // throws before any connector or arrow has been touched.
        ThrowIfFailed(scope, DirectConnection(connection, direction));
        PointerArray<LMObject> connectors;
        ListOf(scope, connection, u"Representations", connectors);
        for (LONG i = 0; i < connectors.Count(); ++i) ThrowIfFailed(scope, DirectConnector(connectors[i], direction));
    }
    LM_CATCH_FRAME(scope)
}

HRESULT Direct::MatchConnectorDirection(LMObject* connector, const OLECHAR* flowDirection,
                                        VARIANT_BOOL takeFromConnection)
{
    LMTraceScope scope(u"Direct::MatchConnectorDirection");
    try {
        // Declared inside the try block, so the operation is ended during unwinding, before the
        // error handler runs. When the call below falls back to the client's word, the inner call
        // opens a second bracket nested in this one.
        OperationBracket operation(scope, ContextOf(scope, TheMain()));
        if (takeFromConnection != VARIANT_FALSE) {
            CComBSTR current;
            // Null and empty text part ways after this call. Null, also what is left when there is
            // no other connector, falls back to the client's word; an empty stored text goes to
            // SetDirection, which changes nothing.
            ThrowIfFailed(scope, GetCurrentDirection(connector, current));
            // The connection shows no direction yet: the client's word decides.
            if (current.IsNull())
                ThrowIfFailed(scope, MatchConnectorDirection(connector, flowDirection, VARIANT_FALSE));
            else
                ThrowIfFailed(scope, SetDirection(connector, current));
        } else if (CheckForUpdate(connector, flowDirection)) {
            // Reached only if the connector has a Direction value, since CheckForUpdate answers
            // false for "Unspecified" over no value. "Unspecified" is not in kFlowWords, so the
            // loop that follows does nothing for it.
            if (Is(flowDirection, Name::Unspecified)) ThrowIfFailed(scope, ClearDirection(connector));
            for (const FlowWord& word : kFlowWords)
                if (Is(flowDirection, word.flow)) ThrowIfFailed(scope, SetDirection(connector, Name(word.recorded)));
        }
    }
    LM_CATCH_FRAME(scope)
}

HRESULT Direct::GetCurrentDirection(LMObject* connector, CComBSTR& direction)
{
    LMTraceScope scope(u"Direct::GetCurrentDirection");
    try {
        ComPtr<LMObject> connection = GetHeldObject(connector, u"Represents");
        if (!connection) return S_OK;
        PointerArray<LMObject> connectors;
        ListOf(scope, connection, u"Representations", connectors);
        for (LONG i = 0; i < connectors.Count(); ++i) {
            // The connector itself is skipped because its own value is what the caller wants to
            // replace. The break below ends the walk at the first other connector, even if that
            // one has no value and a later one does.
            if (IsSameObject(connectors[i], connector)) continue;
            ComPtr<LMAttribute> attribute = Required(scope, connectors[i], Name(Name::Direction), CurrentCase());
            if (IsAttributeValueSet(attribute))
                GetAttributeXMLText(attribute, direction);
            else
                direction.Empty();
            break;
        }
    }
    LM_CATCH_FRAME(scope)
}

bool Direct::CheckForUpdate(LMObject* connector, const OLECHAR* flowDirection)
{
    LMTraceScope scope(u"Direct::CheckForUpdate");
    CComBSTR current = ReadText(scope, connector, Name(Name::Direction), CurrentCase());
    if (current.Length() == 0) return !Is(flowDirection, Name::Unspecified);
    // With "Out" stored, "Normal" matches the first pair and gives false, while "Reverse" matches
    // none and gives true. A stored word outside the table also gives true, so such a connector
    // can still be given a proper direction.
    for (const FlowWord& word : kFlowWords)
        if (Is(current, word.recorded) && Is(flowDirection, word.flow)) return false;
    return true;
}

HRESULT Direct::CheckForDirection(LMObject* connection)
{
    LMTraceScope scope(u"Direct::CheckForDirection");
    try {
        if (!connection) Refuse(scope, LM_LOCATION, u"Direct::CheckForDirection\nNo connection item passed\n");
        if (!TheMain().ClassMember(connection, u"Connection"))
            Refuse(scope, LM_LOCATION, u"Attempting to direct a non stream");
        ComPtr<LMQClient> session;
        // Success with a null pointer is treated like a failure, because the session is
        // dereferenced next. The project below is handled the same way.
        if (FAILED(ContextOf(scope, TheMain())->GetCurrentClient(&session)) || !session)
            Refuse(scope, LM_LOCATION, u"No current session?");
        ComPtr<LMQProject> project;
        if (FAILED(session->GetCurrentProject(&project)) || !project)
            Refuse(scope, LM_LOCATION, u"No current project?");
        LONG level = 0;
        LONG asBuilt = 0;
        ThrowIfFailed(scope, project->GetLevel(&level));
        ThrowIfFailed(scope, project->GetAsBuilt(&asBuilt));
        // Level 1 with asBuilt 0 returns here; level 1 with asBuilt 1, or level 2 with any
        // asBuilt, goes on to the claim test.
        if (level < 1 || (level == 1 && asBuilt < 1)) return S_OK; // the project asks for no claims
        LONG claimed = 0;
        ThrowIfFailed(scope, connection->IsClaimed(VARIANT_FALSE, &claimed));
        if (claimed == 0) {
            CComBSTR name = GetObjectName(connection, true);
            Refuse(scope, LM_LOCATION, u"Write access denied, connection %ls is not claimed for the project",
                   name.IsNull() ? u"" : name.m_str);
        }
    }
    LM_CATCH_FRAME(scope)
}

// ---- Directing a connection, its connectors and their arrows

HRESULT Direct::DirectConnection(LMObject* connection, const OLECHAR* direction)
{
    LMTraceScope scope(u"Direct::DirectConnection");
    try {
        ThrowIfFailed(scope, CheckForDirection(connection));
        const OLECHAR* passed = direction ? direction : u"";
        // Both links are fetched and the word is checked for each one present before either is
        // written, so an unknown word cannot leave one link changed and the other not. With
        // neither link present the word is not checked at all.
        ComPtr<LMObject> start = GetHeldObject(connection, Name(Name::StartLink));
        ComPtr<LMObject> end = GetHeldObject(connection, Name(Name::EndLink));
        if (start && !Spelling(direction))
            Refuse(scope, LM_LOCATION, u"Direct::DirectConnection\nUnknown startlink direction %ls was passed\n",
                   passed);
        if (end && !Opposite(direction))
            Refuse(scope, LM_LOCATION, u"Direct::DirectConnection\nUnknown endlink direction %ls was passed\n", passed);
        if (start) SetStringAttribute(start, Name(Name::Direction), Spelling(direction), CurrentCase());
        if (end) SetStringAttribute(end, Name(Name::Direction), Opposite(direction), CurrentCase());
    }
    LM_CATCH_FRAME(scope)
}

HRESULT Direct::DirectConnector(LMObject* connector, const OLECHAR* direction)
{
    LMTraceScope scope(u"Direct::DirectConnector");
    try {
        const LONG caseId = CurrentCase();
        BSTR spelled = Spelling(direction);
        const OLECHAR* written = spelled ? spelled : direction;
        // The old value must be read before the write below, since what happens to the arrows
        // depends on the change from old to new, not on the new direction alone.
        CComBSTR old = ReadText(scope, connector, Name(Name::Direction), caseId);
        SetStringAttribute(connector, Name(Name::Direction), written, caseId);
        if (old.Length() == 0) return S_OK; // an undirected connector has no arrows to turn

        PointerArray<LMObject> arrows;
        ListOf(scope, connector, u"Arrows", arrows);
        CComBSTR refusal;
        // From the last arrow to the first, as every walk that deletes.
        for (LONG i = arrows.Count() - 1; i >= 0; --i) {
            LMObject* arrow = arrows[i];
            CComBSTR orientation = ReadText(scope, arrow, u"Orientation", caseId);
            // Arrows without an Orientation are left as they are. They also never lead to the
            // refusal below, so a connector with only such arrows succeeds even over an unknown
            // old word.
            if (orientation.Length() == 0) continue;
            if (Is(old, Name::Both)) {
                // Going from "Both" to "Out" keeps the Positive arrows and deletes the rest; going
                // to "In" keeps the Negative ones. Nothing needs flipping, because a two-way
                // connector already has arrows for either way.
                DirectName kept = Is(written, Name::Out) ? Name::Positive : Name::Negative;
                if (Is(orientation, kept))
                    ThrowIfFailed(scope, TheMain().SetNewChanged(arrow));
                else
                    ThrowIfFailed(scope, arrow->Delete());
            } else if (Is(old, Name::Out) || Is(old, Name::In)) {
                // Only a real turn changes arrows. From "Out" to "In", a Positive arrow becomes
                // Negative and an arrow already Negative is left alone; from "Out" to "Out" each
                // arrow is skipped.
                bool reversed = Is(old, Name::Out) ? Is(written, Name::In) : Is(written, Name::Out);
                DirectName from = Is(old, Name::Out) ? Name::Positive : Name::Negative;
                DirectName to = from == Name::Positive ? Name::Negative : Name::Positive;
                if (!reversed || !Is(orientation, from)) continue;
                SetStringAttribute(arrow, u"Orientation", Name(to), caseId);
                ThrowIfFailed(scope, TheMain().SetNewChanged(arrow));
            } else {
                // Assigned afresh for each arrow, so the appended word does not pile up. The loop
                // carries on after reporting, and the single failure is raised once all arrows
                // have been visited.
                refusal = u"Unable to set the connector's direction to ";
                if (FAILED(refusal.Append(written))) Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
                TheMain().m_messages.ReportMessage(refusal);
            }
        }
        if (!refusal.IsNull()) Refuse(scope, LM_LOCATION, u"%ls", refusal.m_str);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT Direct::BiDirectConnection(LMObject* connector)
{
    LMTraceScope scope(u"Direct::BiDirectConnection");
    try {
        ComPtr<LMObject> connection = GetHeldObject(connector, u"Represents");
        if (!connection) return S_OK;
        // Opposite maps "Both" to itself, so both links receive the same word. This step also
        // makes the claim check, ahead of any connector change.
        ThrowIfFailed(scope, DirectConnection(connection, Name(Name::Both)));
        ThrowIfFailed(scope, BiDirectConnector(connection, connector));
    }
    LM_CATCH_FRAME(scope)
}

HRESULT Direct::BiDirectConnector(LMObject* connection, LMObject* connector)
{
    LMTraceScope scope(u"Direct::BiDirectConnector");
    try {
        const LONG caseId = CurrentCase();
        PointerArray<LMObject> connectors;
        ListOf(scope, connection, u"Representations", connectors);
        for (LONG i = 0; i < connectors.Count(); ++i) {
            LMObject* other = connectors[i];
            // Has to be read before the next line overwrites it. Otherwise each connector would
            // already look like "Both" and none would have its arrows copied.
            CComBSTR old = ReadText(scope, other, Name(Name::Direction), caseId);
            SetStringAttribute(other, Name(Name::Direction), Name(Name::Both), caseId);
            // A connector already both ways shows both arrows; the one named keeps its own.
            if (Is(old, Name::Both) || IsSameObject(other, connector)) continue;
            PointerArray<LMObject> arrows;
            ListOf(scope, other, u"Arrows", arrows);
            for (LONG j = 0; j < arrows.Count(); ++j) ThrowIfFailed(scope, CopyArrow(arrows[j], other));
        }
        PointerArray<LMObject> own;
        ListOf(scope, connector, u"Arrows", own);
        for (LONG j = 0; j < own.Count(); ++j) ThrowIfFailed(scope, TheMain().SetNewChanged(own[j]));
    }
    LM_CATCH_FRAME(scope)
}

HRESULT Direct::CopyArrow(LMObject* arrow, LMObject* connector)
{
    LMTraceScope scope(u"Direct::CopyArrow");
    try {
        if (!arrow) Raise(scope, LM_LOCATION, E_POINTER);
        const LONG caseId = CurrentCase();
        CComBSTR orientation = ReadText(scope, arrow, u"Orientation", caseId);
        ComPtr<LMObject> copy;
        ThrowIfFailed(scope, arrow->Copy(&copy));
        if (!copy) return S_OK;
        // A Positive arrow gives a Negative copy, and any other non-empty word gives a Positive
        // one. If the source has no Orientation, the copy's is not written.
        if (orientation.Length() != 0)
            SetStringAttribute(copy, u"Orientation",
                               Name(Is(orientation, Name::Positive) ? Name::Negative : Name::Positive), caseId);
        AddToObjectAttribute(connector, u"Arrows", copy);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT Direct::ClearDirection(LMObject* connector)
{
    LMTraceScope scope(u"Direct::ClearDirection");
    try {
        ComPtr<LMObject> connection = GetHeldObject(connector, u"Represents");
        if (!connection) return S_OK;
        // The links are cleared first because this call makes the claim check; if it refuses, the
        // connectors keep their Direction and their arrows.
        ThrowIfFailed(scope, UnDirectConnection(connection));
        ThrowIfFailed(scope, UnDirectConnector(connection));
    }
    LM_CATCH_FRAME(scope)
}

HRESULT Direct::UnDirectConnection(LMObject* connection)
{
    LMTraceScope scope(u"Direct::UnDirectConnection");
    try {
        ThrowIfFailed(scope, CheckForDirection(connection));
        // At the case the direction was written in: a value of that case would outlive an unset
        // of the values no case qualifies, and the link would still read as directed.
        for (DirectName end : {Name::StartLink, Name::EndLink})
            if (ComPtr<LMObject> link = GetHeldObject(connection, Name(end)))
                UnsetAttributeValue(Required(scope, link, Name(Name::Direction), CurrentCase()), 0);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT Direct::UnDirectConnector(LMObject* connection)
{
    LMTraceScope scope(u"Direct::UnDirectConnector");
    try {
        PointerArray<LMObject> connectors;
        ListOf(scope, connection, u"Representations", connectors);
        for (LONG i = 0; i < connectors.Count(); ++i) {
            UnsetAttributeValue(Required(scope, connectors[i], Name(Name::Direction), CurrentCase()), 0);
            PointerArray<LMObject> arrows;
            ListOf(scope, connectors[i], u"Arrows", arrows);
            // Arrows go whatever their Orientation, since a connector without a direction shows
            // none.
            for (LONG j = arrows.Count() - 1; j >= 0; --j) ThrowIfFailed(scope, arrows[j]->Delete());
        }
    }
    LM_CATCH_FRAME(scope)
}

// A null result tells ReDirectConnection to leave that link alone. Any other result is a string
// owned by the name table. Refuse does not return, so no value is needed after it.
BSTR Direct::ReversedDirection(LMComException& scope, LMObject* link)
{
    if (!link) return nullptr;
    CComBSTR current = ReadText(scope, link, Name(Name::Direction), CurrentCase());
    if (current.Length() == 0) return nullptr;
    if (Is(current, Name::In)) return Name(Name::Out);
    if (Is(current, Name::Out)) return Name(Name::In);
    Refuse(scope, LM_LOCATION, u"Either this is bi-directional or there is no direction currently available");
}

HRESULT Direct::ReDirectConnection(LMObject* connection)
{
    LMTraceScope scope(u"Direct::ReDirectConnection");
    try {
        ThrowIfFailed(scope, CheckForDirection(connection));
        ComPtr<LMObject> start = GetHeldObject(connection, Name(Name::StartLink));
        ComPtr<LMObject> end = GetHeldObject(connection, Name(Name::EndLink));
        // Both links turn round, so that they stay opposite as every direction leaves them.
        BSTR startTo = ReversedDirection(scope, start);
        // Both new values are worked out before either is written. Links "Out" and "In" become
        // "In" and "Out"; with "Out" and "Both" the end link refuses here, while the start link
        // still holds "Out".
        BSTR endTo = ReversedDirection(scope, end);
        if (startTo) SetStringAttribute(start, Name(Name::Direction), startTo, CurrentCase());
        if (endTo) SetStringAttribute(end, Name(Name::Direction), endTo, CurrentCase());
    }
    LM_CATCH_FRAME(scope)
}
