// What the link and the unlink of sheet connectors share.
#include "sheetconnectors/sheetconnectorsinternal.h"

#include "attributeaccess.h"
#include "main.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutilsinternal.h"
#include "topology/relationremoval.h"

using lmdbpfdutils::Raise;

// Most helpers here raise a failed call or check through the caller's trace scope, so the caller's
// own catch ends the operation; the pipe marks instead swallow their failures. The case scope is
// the one with lasting effect: it must exist before positions or directions are read.
bool lmsheetconnectors::IsStart(const OLECHAR* end) noexcept
{
    return EqualNoCase(end, u"Start");
}

bool lmsheetconnectors::IsEnd(const OLECHAR* end) noexcept
{
    return EqualNoCase(end, u"End");
}

void lmsheetconnectors::Report(LMComException& scope, Main& main, const OLECHAR* text)
{
    CComBSTR message(text);
    if (!message) Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
    ThrowIfFailed(scope, main.m_messages.ReportMessage(message));
}

ComPtr<LMObject> lmsheetconnectors::LookUp(LMComException& scope, Main& main, LONG id)
{
    ComPtr<LMObject> object;
    ThrowIfFailed(scope, lmdbpfdutils::StoreOf(scope, main)->GetObject(id, object.ReleaseAndGetAddressOf()));
    return object;
}

void lmsheetconnectors::CheckLiesOn(LMComException& scope, Main& main, LMObject* drawingConnector, LMObject* diagram)
{
    bool liesOn = false;
    // An owning frame settles the question alone: ThisDiagram is consulted only when there is
    // none, so a match there cannot rescue a connector drawn on another diagram's frame.
    if (ComPtr<LMObject> frame = lmdbpfdxml::SchematicOwner(main, drawingConnector)) {
        ComPtr<LMAttribute> documents = FindObjectAttribute(frame, u"Documents", CComVariant());
        const LONG count = documents ? GetAttributeValueCount(documents) : 0;
        // Values count from 1 and unset ones are included in the count, so each is tested before
        // its object is read.
        for (LONG i = 1; i <= count && !liesOn; ++i)
            liesOn = IsAttributeValueSetAt(documents, i) && IsSameObject(GetAttributeObjectAtPtr(documents, i).Get(), diagram);
    } else if (ComPtr<LMObject> sheetConnector = GetHeldObject(drawingConnector, u"Represents")) {
        liesOn = IsSameObject(GetHeldObject(sheetConnector, u"ThisDiagram").Get(), diagram);
    }
    if (!liesOn)
        Raise(scope, LM_LOCATION, E_INVALIDARG, u"The sheet connector does not lie on the diagram named beside it");
}

ComPtr<LMConnectionClass> lmsheetconnectors::BoundConnectionClass(LMComException& scope, LMObject* connection)
{
    if (!connection) Raise(scope, LM_LOCATION, E_POINTER);
    ComPtr<IDispatch> named;
    CComBSTR name(u"Connection");
    ThrowIfFailed(scope, connection->GetNamedObject(name, named.ReleaseAndGetAddressOf()));
    ComPtr<LMConnectionClass> bound;
    // A success that hands out nothing is refused too, so callers use the result without a null
    // test.
    if (!named || FAILED(named.As(&bound)) || !bound) Raise(scope, LM_LOCATION, E_NOINTERFACE);
    return bound;
}

void lmsheetconnectors::MarkBag(LMObject* object, const OLECHAR* key, LONG value)
{
    if (!object) return;
    ComPtr<LMPropertyBag> bag;
    if (SUCCEEDED(object->GetPropertyBag(bag.ReleaseAndGetAddressOf())) && bag)
        bag->SetValue(CComVariant(key), CComVariant(value));
    // Otherwise a refused mark's error object could later be reported as the description of an
    // unrelated failure.
    SetErrorInfo(0, nullptr);
}

lmsheetconnectors::DiagramCaseScope::DiagramCaseScope(Main& main, LMObject* diagram)
    : main_(main), previous_(main.m_currentCase)
{
    // Scopes nest: if an outer one set case 2, previous_ is 2 here and the inner scope leaves it.
    if (previous_ != -1 || !diagram) return;
    bool present = false;
    const LONG defaultCase = GetIntegerAttribute(diagram, u"DefaultCase", -1, &present);
    if (present) main_.m_currentCase = defaultCase;
}

// Runs during exceptions too, and overwrites whatever case was set meanwhile.
lmsheetconnectors::DiagramCaseScope::~DiagramCaseScope() { main_.m_currentCase = previous_; }
