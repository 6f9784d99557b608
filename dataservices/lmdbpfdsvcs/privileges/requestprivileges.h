#pragma once
/// What a check asks of a client: the needs the handlers name when they ask early (Main::Authorise
/// and its siblings). Who may do what: README.md in this folder.

#include <initializer_list>
#include "com/bstr.h"
#include "objectdb/objectdb.h"

namespace LMDBPFDSvcs {

/// What a check asks of the client on each diagram it names.
enum class PrivilegeNeed {
    None,   ///< nothing
    View,   ///< answers a diagram's contents: "View Drawing"
    Author, ///< changes a diagram, its drawn items or the plant objects drawn on it
};

} // namespace LMDBPFDSvcs
