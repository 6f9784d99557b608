#pragma once
/// Deferred work that other parts of the object model leave in property bags: a pipe's
/// "Postprocess" names a method of the pipe still to run; a diagram's "PostProcess" names an
/// object, a method and its text arguments. Both operations run that work and take it out of
/// the bags.

#include "containers.h"
#include "objectdb/objectdb.h"

class Main;

/// Whether the object's class has a method of that name; failures raise.
bool ObjectHasMethod(LMObject* object, const OLECHAR* methodName);

/// Appends the words of text, separated by blanks, to words (runs of blanks give no empty word).
/// Raises E_OUTOFMEMORY.
void SplitStringAtSpaces(const OLECHAR* text, BufferArray& words);

namespace LMDBPFDSvcs {
/// Runs the "Postprocess" method of every pipe whose class offers it, then clears every pipe's
/// property bag, and every pipe item's when the last method run was "CopyPipe". Answers the
/// result of the last step examined; a failure comes back with the error object set.
HRESULT PostprocessPipes(Main& main);
/// Runs the deferred call named by the "PostProcess" entry of Main's current diagram, then
/// removes that entry whatever happened; the rest of the bag stays. Answers the bag read's
/// result when there is no entry, the invocation's when a method ran.
HRESULT PostprocessDocument(Main& main);
} // namespace LMDBPFDSvcs
