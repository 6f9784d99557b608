#pragma once
/// The diagrams that show a plant object, each with the review states it has reached, as the
/// "Document" groups of the request's answer. A pipe is found through its segments (or its first
/// terminator), a connection or piping system through its parts, anything else through its own
/// representations. Each function answers its failure with its error object.

#include "objectdb/objectdb.h"

class Main;

namespace LMDBPFDSvcs {
/// The answer for the object: a "Folder" group of its diagrams' status groups, begun and ended.
/// A failure is also reported to the host.
HRESULT ListDiagramsForObject(Main& main, LMObject* object);
/// The diagrams of the first segment of the pipe that shows on any, else those of its first
/// terminator.
HRESULT ListDiagramsForPipeSegments(Main& main, LMObject* pipe);
/// The diagrams of each part of a connection list ("Connections", else "ConnectionParts").
HRESULT ListDiagramsForConnectionParts(Main& main, LMObject* object, bool& found);
/// The status groups of each diagram the user may view that shows one of the object's
/// representations, once per representation; found becomes true with the first one written.
HRESULT ListDiagramsForRepresentation(Main& main, LMObject* object, bool& found);
} // namespace LMDBPFDSvcs
