#pragma once
/// Who may do what. What a client's call writes is judged before the host commits it
/// (Main::JudgeWrites): every diagram a written object belongs to must be one the client may
/// write. Handlers ask early, on the very objects they are about to change (Main::Authorise,
/// Main::AuthoriseDrawingsOf, Main::AuthoriseGlobal), for a precise refusal before anything is
/// written; an early check only predicts the judge and never asks more than the writes would.
/// Reads ask "View Drawing" on the diagram they answer. The rights are those
/// Main::DocumentPrivileges computes and the Document record reports; nothing else is asked of a
/// client. Check and issue keep their own privilege tests (Main::CanCheckDiagram,
/// Main::CanIssueDiagram).

#include <initializer_list>
#include "com/bstr.h"
#include "objectdb/objectdb.h"

namespace LMDBPFDSvcs {

/// What a check asks of the client on each diagram it names.
enum class PrivilegeNeed {
    None,           ///< nothing
    View,           ///< answers a diagram's contents: "View Drawing"
    Author,         ///< changes a diagram, its drawn items or the plant objects drawn on it
    AuthorOrMarkup, ///< "Author Drawing"; "Markup Drawing" suffices when it writes only mark-up
};

} // namespace LMDBPFDSvcs
