#pragma once
/// Moving drawn objects ("RadAzuDiagram::MoveObjects", whose entry is in requests.h) and the
/// routines of copying them ("RadAzuDiagram::CopyObjects"): a copied connector's ends and the new
/// pipe of its segment, and the labels of a copied item.

#include "com/variant.h"
#include "containers.h"
#include "objectdb/objectdb.h"

class Main;

namespace MoveObjects {
/// Writes one real attribute (qualifier -1) of a moved object. Outside undo mode Main's move
/// record names the write while it runs, so the change handler leaves the mover out of the
/// event of that very write; the record names nothing afterwards, also when the write fails.
void SetMovedReal(Main& main, LMObject* object, const OLECHAR* attributeName, double value);
} // namespace MoveObjects

namespace LMDBPFDSvcs {
/// One end ("Start" or "End") of a copied connector: moved by (dX, dY) and, when its symbol was
/// copied earlier in the request (the id map in the current diagram's property bag), attached to
/// the copy, whose item becomes a terminator of the link, the new piping system (with the
/// matching port) and the new segment. The link, piping systems and segments may be null.
/// Reports its own failure to the host and answers it with the error object set.
HRESULT CopyConnectorEnd(Main& main, LMObject* sourceConnector, LMObject* newConnector, LMObject* link,
                         LMObject* sourcePipingSystem, LMObject* newPipingSystem, LMObject* sourceSegment,
                         LMObject* newSegment, double dX, double dY, const OLECHAR* endName);
/// The first time the source segment's pipe is met in a request: a new empty "Pipe", its id
/// inserted into newPipes and mapped both ways in the id map. The new segment is not used.
/// Reports its own failure to the host and answers it with the error object set.
HRESULT CopyPipe(Main& main, LMObject* sourceSegment, LMObject* newSegment, SortedIdSet& newPipes);
/// New label symbols on the current diagram for the source item's labels, each made from its
/// template, placed as the source label shifted by (dX, dY) and hung on newItem, labelling
/// newRepresented. A label whose template is not found is reported and not copied; one the
/// template refuses stays without definitions. E_POINTER for no source item. Reports its own
/// failure to the host and answers it with the error object set.
HRESULT CopyLabelSymbols(Main& main, LMObject* sourceItem, LMObject* newRepresented, LMObject* newItem, double dX,
                         double dY);
} // namespace LMDBPFDSvcs

namespace lmediting {
/// The copy request's id map lives in the current diagram's property bag: the key of a source
/// object is its id as decimal text.
CComVariant CopyMapKey(LONG id);
/// The id of the object's copy in the map; 0 when it has none (or no map).
LONG MappedCopyId(LMPropertyBag* idMap, LONG id);
/// Whether the attribute holds a list, matched by position, rather than one value. Raises
/// E_POINTER for none.
bool IsCollectionAttribute(LMAttribute* attribute);
} // namespace lmediting
