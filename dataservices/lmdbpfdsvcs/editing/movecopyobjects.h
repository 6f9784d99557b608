#pragma once
/// Moving drawn objects ("RadAzuDiagram::MoveObjects", whose entry is in requests.h) and the
/// routines of copying that re-wire a copied connector: its ends and the new pipe of its segment.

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
} // namespace LMDBPFDSvcs
