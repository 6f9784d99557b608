#pragma once
/// "RadAzuStockpile::ListObjects": the plant objects of one stockpile view. A gatherer per kind
/// of organisation collects what it selects in a SortedNameIdList, then hands its ids to a
/// SortedIdSet, whose ascending order is the order of the answer (written by
/// LMDBPFDXML::MakeStockpileObjectViewsXML); the list's own order never reaches the client.

#include "com/bstr.h"
#include "containers.h"
#include "msxml/msxml.h"
#include "objectdb/objectdb.h"

class Main;

/// One selected object: its id and its name (owned; null for none).
struct NameIdEntry {
    LONG id = 0;
    CComBSTR name;
};

/// Entries in name order, compared without regard to case (a null name as the empty text); among
/// equal names the higher id comes first. No two entries have both the same name and the same id.
/// Capacities run 4, 8, 16, ... 512, 1024, 2048, doubling at each growth.
class SortedNameIdList {
public:
    LONG Count() const noexcept { return items_.Count(); }
    LONG Capacity() const noexcept { return items_.Capacity(); }
    /// The entry at index, or null outside the list.
    const NameIdEntry* operator[](LONG index) const noexcept { return items_.SlotAt(index); }

    /// Adds a copy of the entry in its place; false, and no change, when an equal entry is
    /// present. A copy that cannot be made raises E_OUTOFMEMORY.
    bool Insert(const NameIdEntry& entry);
    /// Opens an empty slot at position (0..count), moving the entries from there one place on and
    /// growing the storage when it is full. E_INVALIDARG outside that range, E_OUTOFMEMORY.
    HRESULT InsertAt(LONG position) { return items_.InsertAt(position); }
    /// Frees every entry and the storage: count and capacity become 0.
    void RemoveAll() noexcept { items_.RemoveAll(); }

    /// Adds the entry at the end, out of order until Sort: a list filled so and sorted once costs
    /// no more than its length times its logarithm. E_OUTOFMEMORY is raised.
    void Append(NameIdEntry entry);
    /// Puts the entries in the list's order and drops every equal entry after the first added.
    void Sort();
    /// Inserts the ids of the entries into ids in one pass, and empties the list. E_OUTOFMEMORY
    /// is raised.
    void MoveIdsTo(SortedIdSet& ids);

private:
    GrowableArray<NameIdEntry, 4> items_;
};

namespace LMDBPFDSvcs {

/// The View named viewName of the DrawingItemView named drawingItemView (both ignoring case) in
/// the view tabs file at path, or in the built-in view tabs when path is empty or the file cannot
/// be read or parsed. *view is set only when found; E_FAIL when not even the built-in text loads.
HRESULT GetViewElement(const OLECHAR* path, const OLECHAR* viewName, const OLECHAR* drawingItemView,
                       IXMLDOMNode** view);

/// Adds to ids the objects of the FilterClass classes of a class view: no nodes and no pipe
/// without segments; undrawnOnly leaves out pipes and whatever is drawn. A class the library does
/// not know fails with E_FAIL "Trying to retrieve data for unknown class NAME".
HRESULT GetClassViewObjects(Main& main, BSTR viewName, const OLECHAR* drawingItemView, VARIANT_BOOL undrawnOnly,
                            SortedIdSet& ids);

/// Adds to ids the plant objects drawn on the diagram's current frame (on a P&ID a pipe in place
/// of its drawn connections, and the pipes shown only by their terminators); withTextItems adds
/// the frame's texts themselves. An object that is no diagram adds nothing.
HRESULT GetDiagramViewObjects(Main& main, LONG diagramId, SortedIdSet& ids, bool withTextItems);

/// Adds to ids the plan objects of the plot area's equipment, but for those drawn on the
/// schematic (0 for none), and its own plan negated, so that it comes first.
HRESULT GetPlotAreaViewObjects(Main& main, LONG plotAreaId, SortedIdSet& ids, LONG schematicId);

/// The id a mapping reference (XML whose root carries Id) names; 0 when it names none.
LONG ParseMappingReference(BSTR reference);
/// The DefaultSymbol of the object with the id; empty when it has none or cannot be read.
CComBSTR ParseMappingReference(Main& main, LONG id);

} // namespace LMDBPFDSvcs

/// Whether the object is drawn nowhere: no representation but the placeholder symbol.
bool IsUndrawnObject(Main& main, LMObject* object);
/// Whether a drawn object of a P&ID lists itself: anything but a connection. A connection of a
/// pipe adds the pipe to pipes instead; any other connection lists nothing.
bool GetConnectionPipe(Main& main, LMObject* object, SortedIdSet& pipes);
/// Whether the diagram of the schematic shows the pipe by its terminators alone: no connection
/// of its segments drawn anywhere, and each terminator drawn on the schematic.
bool IsPipeShownByTerminators(Main& main, LMObject* pipe, LONG schematicId);
