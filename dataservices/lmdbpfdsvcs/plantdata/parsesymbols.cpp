// The passes of the plant items: nozzle tags completed in the loaded document, the plant items
// drawn as symbols, the branch points made pipe nodes, and the piping graphics.
#include <algorithm>
#include <unordered_map>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "plantdata/isoimport.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/valueoperations.h"

namespace LMDBPFDSvcs {

namespace {

constexpr const OLECHAR* kBranchPointSymbol = u"Connections\\BranchPoint.sym";

/// Each element the query selects below the root, in document order, with its name and its
/// place among its parent's children (from 1).
void ForEachSelected(LMComException& scope, IXMLDOMElement* root, const OLECHAR* query,
                     const std::function<void(IXMLDOMElement*, const CComBSTR& name, LONG position)>& visit)
{
    // The last element met under each parent and its place: the walk back to it is all that is
    // counted, so a system of 10,000 segments is not walked 10,000 times.
    struct Met {
        ComPtr<IXMLDOMNode> parent; ///< held, so that its pointer keys no other node
        ComPtr<IXMLDOMNode> node;
        LONG position = 0;
    };
    std::unordered_map<IXMLDOMNode*, Met> lastMet;
    ForEachSelectedElement(scope, root, query, [&](IXMLDOMElement* element, const CComBSTR& name) {
        ComPtr<IXMLDOMNode> parent;
        ThrowIfFailed(scope, element->get_parentNode(&parent));
        Met* last = parent ? &lastMet[parent.Get()] : nullptr;
        LONG position = 1;
        for (ComPtr<IXMLDOMNode> sibling(element), previous;; sibling = previous, ++position) {
            ThrowIfFailed(scope, sibling->get_previousSibling(previous.ReleaseAndGetAddressOf()));
            if (!previous) break;
            if (last && previous.Get() == last->node.Get()) {
                position += last->position;
                break;
            }
        }
        if (last) *last = {parent, ComPtr<IXMLDOMNode>(element), position};
        visit(element, name, position);
    });
}

/// Each element the query selects, imported in a savepoint of its own.
void ImportEach(LMComException& scope, ImportState& import, IXMLDOMElement* root, const OLECHAR* query,
                const std::function<void(IXMLDOMElement*)>& importElement)
{
    ForEachSelected(scope, root, query, [&](IXMLDOMElement* element, const CComBSTR& name, LONG position) {
        import.RunElement(name.View(), ReportKey(scope, element, position), [&] { importElement(element); });
    });
}

/// The TagName of the node's parent element; empty when it has none or is no element.
std::u16string ParentTagName(LMComException& scope, IXMLDOMNode* node)
{
    ComPtr<IXMLDOMNode> parent;
    ThrowIfFailed(scope, node->get_parentNode(&parent));
    ComPtr<IXMLDOMElement> element;
    if (!parent || FAILED(parent.As(&element))) return u"";
    return std::u16string(GetAttributeText(scope, element, u"TagName").View());
}

} // namespace

void PreprocessNozzleTag(ImportState&, IXMLDOMElement* root)
{
    LMTraceScope scope(u"LMDBPFDSvcs::PreprocessNozzleTag");
    ForEachSelected(scope, root, u"//Nozzle", [&](IXMLDOMElement* nozzle, const CComBSTR&, LONG) {
        // A NozzleTag the document gives, even an empty one, is kept.
        if (!GetAttributeText(scope, nozzle, u"NozzleTag").IsNull()) return;
        CComBSTR tag = GetAttributeText(scope, nozzle, u"TagName");
        if (tag.IsNull()) return;
        std::u16string nozzleTag = ParentTagName(scope, nozzle) + u"-" + std::u16string(tag.View());
        ThrowIfFailed(scope, nozzle->setAttribute(CComBSTR(u"NozzleTag"), CComVariant(nozzleTag.c_str())));
    });
}

void ParseSymbols(ImportState& import, IXMLDOMElement* root, LMObject* frame)
{
    LMTraceScope scope(u"LMDBPFDSvcs::ParseSymbols");
    ImportEach(scope, import, root,
               u"Equipment | ProcessInstrument | InstrumentComponent | PipingNetworkSystem/PropertyBreak | "
               u"PipingNetworkSystem/PipingNetworkSegment/PipingComponent | InstrumentLoop/ProcessInstrument",
               [&](IXMLDOMElement* element) { AddSymbol(import, element, frame); });
}

void ParseBranchPoints(ImportState& import, IXMLDOMElement* root, LMObject* frame)
{
    LMTraceScope scope(u"LMDBPFDSvcs::ParseBranchPoints");
    ForEachSelected(scope, root, u"Drawing/Component[@ComponentClass='BranchPoint']",
                    [&](IXMLDOMElement* element, const CComBSTR&, LONG position) {
                        const std::u16string key = GetPersistentID(scope, element);
                        import.RunElement(u"BranchPoint", key.empty() ? ReportKey(scope, element, position) : key, [&] {
                            Placement placement;
                            GetPosition(import, element, placement);
                            ComPtr<LMObject> node = CreateObject(import, u"PipeNode");
                            if (!key.empty()) ThrowIfFailed(scope, node->PutName(CComVariant(), CComBSTR(key)));
                            SetStringAttribute(node, u"DefaultSymbol", kBranchPointSymbol, -1);
                            if (frame) {
                                ComPtr<LMObject> symbol = CreateDrawnElement(import, frame, u"ObjectSymbol");
                                SetStringAttribute(symbol, u"Display", kBranchPointSymbol, -1);
                                SetObjectAttribute(symbol, u"Represents", node);
                                SetRealAttribute(symbol, u"X", -1, placement.x);
                                SetRealAttribute(symbol, u"Y", -1, placement.y);
                                SetRealAttribute(symbol, u"Scale", -1, 1.0);
                            }
                            // Connections find the node by its key.
                            import.RegisterObject(node);
                        });
                    });
}

void ParsePipingGraphics(ImportState& import, IXMLDOMElement* root, LMObject* frame)
{
    LMTraceScope scope(u"LMDBPFDSvcs::ParsePipingGraphics");
    ImportEach(scope, import, root,
               u"PipingNetworkSystem | PipingNetworkSystem/PipingNetworkSegment | "
               u"PipingNetworkSystem/PipingNetworkSegment/PipeConnectorSymbol",
               [&](IXMLDOMElement* element) { AddGraphics(import, element, frame); });
}

NameCounts UnreadRootChildren(ImportState&, IXMLDOMElement* root)
{
    LMTraceScope scope(u"LMDBPFDSvcs::UnreadRootChildren", 2);
    // What the passes read at the root; SignalLine and Label are read wherever they stand.
    static constexpr const char16_t* kRead[] = {u"PlantInformation",    u"Drawing",        u"Equipment",
                                                u"ProcessInstrument",   u"InstrumentComponent", u"InstrumentLoop",
                                                u"PipingNetworkSystem", u"SignalLine",     u"Label"};
    NameCounts unread;
    ForEachChild(scope, root, [&](IXMLDOMNode* child, const CComBSTR& name) {
        DOMNodeType type = NODE_INVALID;
        ThrowIfFailed(scope, child->get_nodeType(&type));
        if (type != NODE_ELEMENT) return;
        if (std::none_of(std::begin(kRead), std::end(kRead), [&](const char16_t* read) { return name == read; }))
            unread.Add(name.View());
    });
    return unread;
}

} // namespace LMDBPFDSvcs
