#pragma once
/// Privileges and the review workflow: the codes that the permission tests (members of Main,
/// main.h) share with their callers, and the rules that are not members.

#include "com/comptr.h"
#include "objectdb/objectdb.h"

class Main;
struct LMQContext;

/// The bits of Main::DocumentPrivileges, in the order of Main's name table.
enum DocumentPrivilegeBits : ULONG {
    PrivilegeAuthorDrawing = 0x1,
    PrivilegeViewDrawing = 0x2,
    PrivilegeMarkupDrawing = 0x4,
    PrivilegePrintDrawing = 0x8, ///< granted unless a document row withdraws it
    PrivilegeExportDrawing = 0x10,
    PrivilegeLockAttribute = 0x20,
    PrivilegeSecureAttribute = 0x40,
    PrivilegeCheckDocument = 0x80,
    PrivilegeIssueDocument = 0x100,
};

/// The in/out outcome of Main::CanSubmitDiagram, CanCheckDiagram, CanIssueDiagram and
/// CanDeleteDiagram. Callers start with ReviewForce when the request carried Force, else ReviewAsk.
enum ReviewOutcome : LONG {
    ReviewForce = -1,         ///< in: questions are not asked
    ReviewAsk = 0,            ///< in: questions may be put
    ReviewQuestion = 1,       ///< out: the message is a question; the answer is false
    ReviewRefused = 2,        ///< out: the message is the reason
    ReviewNothingToReview = 3 ///< out: no state to check or issue; the host was told
};

/// Whether the requesting client holds the privilege globally; false when there is no client.
bool HasGlobalPrivilege(Main& main, const OLECHAR* privilege);

/// Whether the requesting client may be told of the diagram and what it draws: an available
/// diagram on which it holds "View Drawing". The lists of diagrams and every read that names
/// drawn items leave out the diagrams this refuses. Failures are raised.
bool MayViewDiagram(Main& main, LMObject* diagram);

namespace LMDBPFDSvcs {
/// The owning-discipline rule of the review workflow, on when the setting "IDWF" is "TRUE" in any
/// case: the user must have a discipline and it must be the document's OwningDiscipline. A
/// refusal is shown to the user and raised as E_FAIL with the same text; S_OK otherwise.
HRESULT CheckIDWFDiscipline(Main& main, LMObject* document);
} // namespace LMDBPFDSvcs
