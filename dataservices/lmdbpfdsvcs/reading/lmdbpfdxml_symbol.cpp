// The symbol file a plant object is drawn with: its representation's Display on a diagram, else
// the object's own DefaultSymbol.
#include "attributeaccess.h"
#include "main.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "rules/lmdbpfdutils.h"
#include "variantutil.h"

namespace {

/// The placeholder symbol that never counts as a found name.
constexpr const OLECHAR kDummyNode[] = u"Connections\\DummyNode.sym";

// The comparison follows the user's locale and, with flags 0, minds upper and lower case.
// VarBstrCmp treats a null BSTR as an empty one, so a null text needs no test here.
bool TextEquals(BSTR a, const OLECHAR* b)
{
    CComBSTR other(b);
    return VarBstrCmp(a, other, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
}

} // namespace

bool lmdbpfdxml::IsDummyNode(BSTR display)
{
    return TextEquals(display, kDummyNode);
}

// Goes from the representation to its schematic frame and on to the frame's Documents, stopping at
// the first whose name matches. A representation without a frame, or a frame without documents,
// lies on no diagram.
bool lmdbpfdxml::LiesOnDiagram(Main& main, LMObject* representation, BSTR diagramName)
{
    ComPtr<LMObject> parent = lmdbpfdxml::SchematicOwner(main, representation);
    if (!parent) return false;
    ComPtr<LMAttribute> documents = FindObjectAttribute(parent, u"Documents", CComVariant());
    if (!documents) return false;
    LONG count = GetAttributeValueCount(documents);
    // A null name is compared as an empty one, as an unset DocumentName is below.
    CComBSTR wanted(diagramName ? diagramName : u"");
    for (LONG j = 1; j <= count; ++j) {
        if (!IsAttributeValueSetAt(documents, j)) continue;
        ComPtr<LMObject> diagram;
        GetAttributeObjectAt(documents, j, diagram);
        if (!diagram) continue;
        CComBSTR name;
        GetNamedAttributeXMLText(diagram, u"DocumentName", main.m_currentCase, name);
        if (name.IsNull()) name = u"";
        if (VarBstrCmp(name, wanted, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ) return true;
    }
    return false;
}

ComPtr<LMObject> lmdbpfdxml::SchematicOwner(Main&, LMObject* element)
{
    // Where a drawn element lies is the object model's rule, which its keepers and the plant's
    // check ask too.
    LMTraceScope scope(u"lmdbpfdxml::SchematicOwner");
    if (!element) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
    CComVariant frame;
    ThrowIfFailed(scope, element->EvaluateRule(CComBSTR(LM_RULE_FRAME), &frame));
    ComPtr<LMObject> schematic;
    // A rule result that holds no object means there is no owner and is answered as null; only a
    // failing rule or conversion raises.
    if (frame.vt == VT_DISPATCH && frame.pdispVal) ThrowIfFailed(scope, VariantToObject(frame, schematic.ReleaseAndGetAddressOf()));
    return schematic;
}

BSTR LMDBPFDXML::AnyDiagram() const noexcept
{
    // Main's own string, handed out without a copy: the caller must not free it.
    return m_pMain->m_bsEmpty;
}

HRESULT LMDBPFDXML::DefaultSymbolName(LMObject* object, BSTR diagramName, BSTR* name)
{
    LMTraceScope scope(u"LMDBPFDXML::DefaultSymbolName", 0, LMCE_MARK_INFO);
    try {
        CheckPointerArgument(name, u"LMDBPFDXML::DefaultSymbolName", LM_LOCATION);
        *name = nullptr;
        if (!object) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        Main& main = *m_pMain;
        // Compares pointers, not text. Only the very string AnyDiagram() returns asks for any
        // diagram; another empty string is taken as a diagram name to match.
        const bool anyDiagram = diagramName == AnyDiagram();

        ComPtr<LMAttribute> representations;
        GetAttributeObject(object, u"Representations", representations);
        LONG n = GetAttributeValueCount(representations);
        ComPtr<LMObject> chosen;
        // Stops at the first representation that fits. If A and B both lie on other diagrams, B,
        // read last, is left in chosen and its Display is used.
        for (LONG i = 1; i <= n; ++i) {
            CComVariant value;
            ThrowIfFailed(scope, representations->GetValue(CComVariant(i), CComVariant(), &value));
            chosen.Reset();
            if (VariantUtil::HasValue(value) && FAILED(VariantToObject(value, chosen.ReleaseAndGetAddressOf())))
                lmdbpfdxml::Raise(scope, LM_LOCATION, DISP_E_TYPEMISMATCH, u"Cannot coerce attribute value into an object");
            if (!chosen) continue;
            if (anyDiagram || lmdbpfdxml::LiesOnDiagram(main, chosen, diagramName)) break;
            // Not on the diagram: the last representation read stays the fallback.
        }

        CComBSTR candidate(u"");
        if (chosen && ObjectHasAttribute(chosen, u"Display"))
            GetNamedAttributeXMLText(chosen, u"Display", main.m_currentCase, candidate);
        if (candidate.IsNull()) candidate = u"";
        CComBSTR answer = candidate;
        // An empty Display and the placeholder both send the search on to the object's own
        // DefaultSymbol.
        if (candidate.Length() == 0 || lmdbpfdxml::IsDummyNode(candidate)) {
            if (ObjectHasAttribute(object, u"DefaultSymbol"))
                GetNamedAttributeXMLText(object, u"DefaultSymbol", main.m_currentCase, answer);
        }
        // The caller receives its own copy and must free it. Finding no name is a success, so
        // callers have to test for null as well as for the HRESULT.
        if (answer.Length() > 0) ThrowIfFailed(scope, answer.CopyTo(name)); // no name found: null
    }
    LM_CATCH_FRAME(scope)
}
