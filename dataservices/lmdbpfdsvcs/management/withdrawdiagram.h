#pragma once
/// The two ends of Main::WithdrawDiagram that Main::DeleteDocumentSet shares: withdrawing a
/// submitted or checked state, and deleting a diagram with the current frame only it uses.

#include "com/bstr.h"
#include "lmcomexception.h"
#include "objectdb/objectdb.h"

class Main;

namespace LMDBPFDSvcs {

/// Deletes the diagram's frame of the status (2 or 3) after the host heard of it (operation 10);
/// a submission's sources, those still there, are marked changed again. Nothing without such a
/// frame; the diagram's Status stays. Records "Withdrew diagram " and the name.
void WithdrawDiagramInRevision(Main& main, LMObject* diagram, LONG status);

/// Deletes the diagram (it leaves its sets; its review frames are its parts) and its current
/// frame when no other diagram shares that frame and it is still there. Nothing without a
/// current frame.
void WithdrawDiagramObject(Main& main, LMObject* diagram);

} // namespace LMDBPFDSvcs

namespace lmmanagement {

/// A refusal of Main::CanDeleteDiagram where no answer can carry it: E_FAIL with the question, or
/// "Diagram %ls is currently in use", or "The current schematic could not be found".
[[noreturn]] void RefuseDeletion(LMComException& scope, Main& main, LMObject* diagram, const CComBSTR& question);

} // namespace lmmanagement
