#pragma once
/// The pipe browser: the pipes and piping systems of the plant, one object added to the client's
/// list, the contents of a P&ID pipe (a tree of sub-pipes) or of a piping system, and the drawn
/// items of a pipe or of one pipe item on the diagrams that show them. Each writer answers into
/// the request's response writer and, on failure, reports the failure to the host and answers it
/// with its error object.

#include "objectdb/objectdb.h"

class Main;

namespace LMDBPFDSvcs {

/// How a pipe's contents are written: its items by their own ids, or their drawn representations.
enum PipeMode : LONG {
    PipeLoad = 0,
    PipeHighlight = 1,
};

/// The "PipeCollection" answer holding one "Pipe" leaf for the object, whatever its class.
HRESULT ListPipe(Main& main, LMObject* object);
/// A P&ID pipe: "PipeContents" with a "Subpipe" group per sub-pipe, or "HighlightPipe" with the
/// documents of the pipe's ends and every representation of its items, "Main" or "Branch".
HRESULT QueryPPIDPipe(Main& main, LMObject* pipe, LONG mode);
/// Any other object (a piping system): its connection parts and, unless it is a piping system,
/// its fittings and terminators, by id or by first representation.
HRESULT QueryPipe(Main& main, LMObject* object, LONG mode);
/// One pipe item (a segment through its first connection): a "Connection" leaf per
/// representation and document that shows it; a piping system as QueryPipe highlights it.
HRESULT QueryPPIDPipeItem(Main& main, LMObject* item);

} // namespace LMDBPFDSvcs
