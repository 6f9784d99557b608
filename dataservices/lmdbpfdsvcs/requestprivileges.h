#pragma once
/// Who may do what: the privilege each request and automation method needs on the diagrams it
/// acts on. A handler asks for it on the very objects it resolved (Main::Authorise,
/// Main::AuthoriseDrawingsOf, Main::AuthoriseGlobal) before it writes anything; what a client's
/// call then wrote is judged before the host commits it (Main::JudgeWrites), whatever the handler
/// asked. The rights are those Main::DocumentPrivileges computes and the Document record reports;
/// nothing else is asked of a client. Check and issue keep their own privilege tests
/// (Main::CanCheckDiagram, Main::CanIssueDiagram).

#include <initializer_list>
#include "com/bstr.h"
#include "objectdb/objectdb.h"

class Main;

namespace LMDBPFDSvcs {

/// What a request or method needs on each diagram it acts on.
enum class PrivilegeNeed {
    None,           ///< names no diagram, or keeps a privilege test of its own
    View,           ///< answers a diagram's contents: "View Drawing"
    Author,         ///< changes a diagram, its drawn items or the plant objects drawn on it
    AuthorOrMarkup, ///< "Author Drawing"; "Markup Drawing" suffices when it writes only mark-up
};

/// A line of the table: a request name ("RadAzuDiagram::Modify") or a method's trace name
/// ("LMDiagramServices::DeleteDiagram") and its need. Where the diagrams are is the handler's
/// to say, on the objects it resolved: the table names no place in a request's text.
struct RequestPrivilege {
    const OLECHAR* name;
    PrivilegeNeed need;
};

/// The table, in the order of the request map, then the automation methods; ended by a line
/// without a name.
const RequestPrivilege* RequestPrivileges() noexcept;

/// The line of a request or method (names compared without regard to case); null when it
/// has none, which needs nothing.
const RequestPrivilege* FindRequestPrivilege(const OLECHAR* name) noexcept;

} // namespace LMDBPFDSvcs
