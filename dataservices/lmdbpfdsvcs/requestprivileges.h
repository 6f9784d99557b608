#pragma once
/// Who may do what: the privilege each request and automation method needs on the diagrams it
/// acts on. A handler asks for it on the very objects it resolved (Main::Authorise,
/// Main::AuthoriseDrawingsOf, Main::AuthoriseGlobal) before it writes anything; the dispatch
/// fails a request whose handler succeeded without asking (Main::ServeAuthorised). The rights
/// are those Main::DocumentPrivileges computes and the Document record reports; nothing else is
/// asked of a client. Check and issue keep their own privilege tests (Main::CanCheckDiagram,
/// Main::CanIssueDiagram).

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

/// Who checks a line's need: the handler on what it resolved, or (until its handler does) the
/// entry check on the request's text.
enum class CheckedBy {
    Entry,   ///< the entry check reads the line's places before the handler runs
    Handler, ///< the handler asks Main::Authorise* itself; the line's places are unused
};

/// How the entry check finds the diagrams a request acts on.
enum class DiagramSource {
    None,      ///< it names no diagram
    Global,    ///< it names none yet writes: the client's global privilege decides
    Diagram,   ///< the attributes name diagrams
    ByDiagram, ///< a stockpile view: the attribute names a diagram in the organisation "By Diagram"
    SetOf,     ///< the attribute names a diagram set: each diagram shared into it
    DrawingOf, ///< the attributes name objects: each diagram that draws one
};

/// A line of the table: a request name ("RadAzuDiagram::Modify") or a method's trace name
/// ("LMDiagramServices::DeleteDiagram"), its need, and, for a line the entry check still
/// serves, where its diagrams are named. A place
/// is "Attribute" of the request's root or "Element@Attribute" of the first element of that
/// name below it; a method's line names its arguments.
struct RequestPrivilege {
    const OLECHAR* name;
    PrivilegeNeed need;
    DiagramSource source;
    const OLECHAR* places[2];
    CheckedBy checkedBy = CheckedBy::Entry;
};

/// The table, in the order of the request map, then the automation methods; ended by a line
/// without a name.
const RequestPrivilege* RequestPrivileges() noexcept;

/// The line of a request or method (names compared without regard to case); null when it
/// has none, which needs nothing.
const RequestPrivilege* FindRequestPrivilege(const OLECHAR* name) noexcept;

} // namespace LMDBPFDSvcs
