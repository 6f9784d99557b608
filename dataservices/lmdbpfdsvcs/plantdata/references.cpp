// Import reference resolution: a reference text names an element of the document (by its
// PersistentID Identifier, ID, TagName or NozzleTag) and, through the element's key, the object
// the import made for it; or the position of the element or of one of its connection points.
//
// The document is indexed once, at the first lookup, after the nozzle tags are complete: a
// query built from the reference would lose a reference with an apostrophe, let crafted text
// change the query, and walk the whole document per lookup.
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "numbertext.h"
#include "plantdata/isoimport.h"
#include "reading/valueoperations.h"
#include "win/winformat.h"
#include "win/wintext.h"

namespace LMDBPFDSvcs {

std::u16string FoldObjectName(std::u16string_view name)
{
    // ASCII letters only, as _wcsicmp folds them: the process locale must not decide which names meet.
    std::u16string folded(name);
    for (char16_t& c : folded)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return folded;
}

void ReferenceIndex::Build(LMComException& scope, IXMLDOMNode* anyNode)
{
    size_t order = 0;
    ForEachSelectedElement(scope, anyNode, u"//*", [&](IXMLDOMElement* element, const CComBSTR& name) {
        auto note = [&](Kind kind, const OLECHAR* attribute) {
            CComBSTR text = GetAttributeText(scope, element, attribute);
            if (!text.IsNull()) byKind_[kind].try_emplace(std::u16string(text.View()), Match{order, element});
        };
        if (name == u"PersistentID") note(kIdentifier, u"Identifier");
        note(kId, u"ID");
        note(kTagName, u"TagName");
        if (name == u"Nozzle") note(kNozzleTag, u"NozzleTag");
        ++order;
    });
}

ComPtr<IXMLDOMElement> ReferenceIndex::Find(std::u16string_view text, unsigned kinds) const
{
    const Match* first = nullptr;
    const std::u16string key(text);
    for (int kind = 0; kind < kKinds; ++kind) {
        if (!(kinds & (1u << kind))) continue;
        auto found = byKind_[kind].find(key);
        if (found != byKind_[kind].end() && (!first || found->second.order < first->order)) first = &found->second;
    }
    return first ? first->element : nullptr;
}

ReferenceIndex& References(ImportState& import, IXMLDOMNode* anyNode)
{
    if (!import.references) {
        LMTraceScope scope(u"LMDBPFDSvcs::References", 2);
        auto index = std::make_shared<ReferenceIndex>();
        index->Build(scope, anyNode);
        import.references = std::move(index);
    }
    return *import.references;
}

namespace {

/// The element a reference names through the kinds, a PersistentID standing for its parent.
ComPtr<IXMLDOMElement> ReferencedElement(LMComException& scope, ImportState& import, IXMLDOMNode* anyNode,
                                         std::u16string_view reference, unsigned kinds)
{
    ComPtr<IXMLDOMElement> element = References(import, anyNode).Find(reference, kinds);
    if (!element) return nullptr;
    CComBSTR name;
    ThrowIfFailed(scope, element->get_nodeName(&name));
    if (name != u"PersistentID") return element;
    ComPtr<IXMLDOMNode> parent;
    ThrowIfFailed(scope, element->get_parentNode(&parent));
    ComPtr<IXMLDOMElement> owner;
    if (parent) parent.As(&owner);
    return owner;
}

bool ElementNamed(LMComException& scope, IXMLDOMElement* element, const OLECHAR* name)
{
    CComBSTR nodeName;
    ThrowIfFailed(scope, element->get_nodeName(&nodeName));
    return nodeName == name;
}

/// Marks the item's nozzle whose NozzleMark is the mark as ending at the owner, on the side.
void MarkNozzle(LMObject* item, const std::u16string& mark, LMObject* owner, bool isStart)
{
    ComPtr<LMAttribute> nozzles;
    GetAttributeObject(item, u"Nozzles", nozzles);
    if (!nozzles) return;
    for (LONG i = 1, n = GetAttributeValueCount(nozzles); i <= n; ++i) {
        ComPtr<LMObject> nozzle = GetAttributeObjectAtPtr(nozzles, i);
        if (!nozzle) continue;
        CComBSTR nozzleMark;
        GetNamedAttributeXMLText(nozzle, u"NozzleMark", -1, nozzleMark);
        if (nozzleMark.View() != mark) continue;
        SetObjectAttribute(nozzle, u"PipeSegments", owner);
        SetStringAttribute(nozzle, u"ConnectorSide", isStart ? u"Start" : u"End", -1);
        return;
    }
}

} // namespace

ComPtr<LMObject> FindReferencedItem(ImportState& import, IXMLDOMNode* anyNode, std::u16string_view reference,
                                    LMObject* owner, bool isStart)
{
    LMTraceScope scope(u"LMDBPFDSvcs::FindReferencedItem", 2);
    if (reference.empty()) return nullptr;
    ComPtr<IXMLDOMElement> element = ReferencedElement(scope, import, anyNode, reference, ReferenceIndex::kAnyReference);
    if (!element) return nullptr;
    std::u16string key(reference);
    if (GetAttributeText(scope, element.Get(), u"TagName").View() == reference) key = GetPersistentID(scope, element.Get());
    CComBSTR nozzleTag;
    if (ElementNamed(scope, element.Get(), u"Nozzle")) {
        nozzleTag = GetAttributeText(scope, element.Get(), u"TagName");
        ComPtr<IXMLDOMNode> parent;
        ThrowIfFailed(scope, element->get_parentNode(&parent));
        ComPtr<IXMLDOMElement> equipment;
        key.clear();
        if (parent && SUCCEEDED(parent.As(&equipment))) key = GetPersistentID(scope, equipment.Get());
    }
    ComPtr<LMObject> item(import.FindImported(key));
    if (item && owner && !nozzleTag.IsNull()) MarkNozzle(item.Get(), std::u16string(nozzleTag.View()), owner, isStart);
    return item;
}

ComPtr<LMObject> FindItemById(ImportState& import, IXMLDOMNode* anyNode, std::u16string_view reference,
                              bool searchDocument)
{
    LMTraceScope scope(u"LMDBPFDSvcs::FindItemById", 2);
    if (reference.empty()) return nullptr;
    std::u16string key(reference);
    if (searchDocument) {
        ComPtr<IXMLDOMElement> element = References(import, anyNode).Find(reference, ReferenceIndex::kIdOnly);
        if (element && !ElementNamed(scope, element.Get(), u"CenterLine")) key = GetPersistentID(scope, element.Get());
    }
    return ComPtr<LMObject>(import.FindImported(key));
}

bool GetReferencePosition(ImportState& import, IXMLDOMNode* anyNode, std::u16string_view reference, LONG pointIndex,
                          double* x, double* y)
{
    LMTraceScope scope(u"LMDBPFDSvcs::GetReferencePosition", 2);
    if (reference.empty()) return false;
    ComPtr<IXMLDOMElement> element = ReferencedElement(scope, import, anyNode, reference, ReferenceIndex::kAnyReference);
    if (!element) return false;
    if (!ElementNamed(scope, element.Get(), u"Nozzle") && !ElementNamed(scope, element.Get(), u"PipeConnectorSymbol") &&
        !ElementNamed(scope, element.Get(), u"SpecificationBreak")) {
        if (ComPtr<IXMLDOMElement> points = SelectChild(scope, element.Get(), u"ConnectionPoints")) {
            ComPtr<IXMLDOMNodeList> children;
            ThrowIfFailed(scope, points->get_childNodes(&children));
            LONG count = 0;
            ThrowIfFailed(scope, children->get_length(&count));
            ComPtr<IXMLDOMNode> point;
            if (pointIndex >= 0 && pointIndex < count) ThrowIfFailed(scope, children->get_item(pointIndex, &point));
            ComPtr<IXMLDOMElement> pointElement;
            // An index past the points, or a point that is no element, has no position.
            if (!point || FAILED(point.As(&pointElement))) {
                import.skipped.Add(u"ConnectionPoints", u"the connection point a line starts at is not there; its line keeps its own direction",
                                   Format(u"%ls %ld", std::u16string(reference).c_str(), pointIndex));
                return false;
            }
            element = pointElement;
        }
    }
    Placement placement;
    if (!GetPosition(import, element.Get(), placement) || !placement.located) return false;
    *x = placement.x * import.coordinateDivisor;
    *y = placement.y * import.coordinateDivisor;
    return true;
}

bool IsBranchEnd(ImportState& import, IXMLDOMNode* anyNode, bool isFromEnd, std::u16string_view id, LONG node)
{
    LMTraceScope scope(u"LMDBPFDSvcs::IsBranchEnd", 2);
    if (node <= 0 || id.empty()) return false;
    ComPtr<IXMLDOMElement> item = ReferencedElement(scope, import, anyNode, id, ReferenceIndex::kIdentifierOrId);
    if (!item) return false;
    ComPtr<IXMLDOMElement> points = SelectChild(scope, item.Get(), u"ConnectionPoints");
    if (!points) return false;
    CComBSTR flow = GetAttributeText(scope, points.Get(), isFromEnd ? u"FlowOut" : u"FlowIn");
    return !flow.IsNull() && ReadNodeNumber(flow) != node;
}

void NoteUnresolved(ImportState& import, std::u16string_view reference, LMObject* item)
{
    if (!item && !reference.empty()) import.unresolved.Add(reference);
}

LONG ReadNodeNumber(const OLECHAR* text)
{
    // Text that is no whole number ("3x", one past 32 bits) names no node rather than the one its
    // digits begin with or wrap round to.
    LONG number = 0;
    return ReadWholeNumberText(text, &number) ? number : 0;
}

LONG ReadPointIndex(const OLECHAR* text)
{
    // Absent, the first point; text that is no whole number names no point at all (read as 0 it
    // would name the first).
    if (!text || !*text) return 0;
    LONG index = 0;
    return ReadWholeNumberText(text, &index) ? index : -1;
}

} // namespace LMDBPFDSvcs
