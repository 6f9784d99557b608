#pragma once
/// Comparing drawn elements and diagrams. Two drawn elements of one kind are the same when a
/// fixed list of their graphic attributes is equal (reals exactly, texts with case). The
/// request "RadAzuDiagram::CompareDiagrams" compares a review state of one diagram with a state
/// of the same or another diagram: within one diagram elements pair through PreviousId, across
/// two through the plant objects they represent.

#include <vector>
#include "containers.h"
#include "objectdb/objectdb.h"
#include "saxschemaparser.h"

class Main;

namespace LMDBPFDSvcs {

/// Whether two object symbols differ in X, Y, Scale, Rotation, LineWidth or LineStyle.
bool CompareObjectSymbols(Main& main, LMObject* first, LMObject* second);
/// Whether two connectors differ in Category, LineStyle, LineWidth, Direction, their points
/// (count, x, y and status) or the positions of their Start and End; a connector without an end
/// differs from every connector. E_POINTER for a null connector.
bool CompareConnectors(Main& main, LMObject* first, LMObject* second);
/// Adds the ids of the element's leaders to the set; E_POINTER for a null element.
HRESULT HighlightLabelLeaders(Main& main, LMObject* element, SortedIdSet& set);

} // namespace LMDBPFDSvcs

/// Element and attribute ids of the request.
namespace CompareDiagramsId {
enum : ULONG {
    XMLMessage = 0,
    CompareDiagrams = 1,
    Diagram1 = 2,
    Diagram2 = 3,
    DocumentId1 = 4,
    Status1 = 5,
    DocumentId2 = 6,
    Status2 = 7,
};
} // namespace CompareDiagramsId

class CompareDiagramsSchema : public SAXSchemaParser {
public:
    const SAXSchemaRecord* GetSchemaTable() override;
};

/// The parser, the handler of every element of the request and the state of its comparisons:
/// each "CompareDiagrams" element compares with the values read so far, and the sets are not
/// emptied between two of them.
class CompareDiagramsParser : public CompareDiagramsSchema {
public:
    explicit CompareDiagramsParser(Main& main) noexcept : m_main(main) {}

    HRESULT GetChildHandler(ULONG childId, SAXSchemaElementHandler** handler) override;
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override;
    HRESULT OnElementEnd(ULONG elementId) override;

    /// An element of the second schematic: the id it is found by and its 1-based position.
    struct Placed {
        LONG key;
        LONG position;
        bool operator<(const Placed& other) const noexcept
        {
            return key != other.key ? key < other.key : position < other.position;
        }
    };
    /// The second schematic's elements by the id of the current element they stand for (their
    /// own at status 1, else their PreviousId), in order of that id, then of position. Built
    /// once per comparison, so that a search costs what it finds.
    using ElementIndex = std::vector<Placed>;

    Main& m_main;
    LONG m_documentId1 = 0;
    LONG m_status1 = 1;
    LONG m_documentId2 = 0;
    LONG m_status2 = 1;
    SortedIdSet m_changed; ///< elements of the first schematic that differ from their counterpart
    SortedIdSet m_added;   ///< elements of the first schematic without a counterpart
    SortedIdSet m_deleted; ///< elements of the second schematic that nothing matched
    bool m_acrossDiagrams = false;
    bool m_identical = false; ///< the last compared pair was equal
    ComPtr<LMPropertyBag> m_comparedBag;

    ElementIndex m_index;            ///< of the comparison running
    ComPtr<LMAttribute> m_secondDrawn; ///< the second schematic's DrawnElements, which it indexes
    std::vector<LONG> m_matched;   ///< elements of the second schematic matched so far
};

namespace LMDBPFDSvcs {

/// The comparison at the end of a "CompareDiagrams" element, and its answer.
HRESULT CompareDiagrams(CompareDiagramsParser& parser);
/// Pairs the elements of the two schematics and compares each pair.
HRESULT CompareSchematics(CompareDiagramsParser& parser, LMObject* first, LMObject* second);
/// The representation search: compares the element with every element of the second schematic
/// (through its index) that shows one of the object's other representations; whether there was one.
bool CompareSchematics(CompareDiagramsParser& parser, LMObject* object, LMObject* element, LMAttribute* second);
/// Compares two object symbols or two connectors; a difference is noted in m_changed and the bag.
HRESULT CompareDrawnElements(CompareDiagramsParser& parser, LMObject* first, LMObject* second);

} // namespace LMDBPFDSvcs
