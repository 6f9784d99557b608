#pragma once
/// Direct: the flow-direction object of connections and their connectors. Made on the caller's
/// stack for Main and dropped when the caller is done. Every direction text written into the
/// database is one of its names, so a direction is stored with exactly that spelling whatever
/// the letter case a caller passed. The diagram writer uses it for its names only.

#include <array>
#include "com/bstr.h"

class Main;

class Direct {
public:
    /// The names the object carries, in the order they are made.
    enum class DirectName : int {
        Direction,
        StartLink,
        EndLink,
        In,
        Out,
        Both,
        Normal,
        Reverse,
        Bidirectional,
        Unspecified,
        Positive,
        Negative,
    };
    static constexpr size_t kNameCount = 12;

    /// Makes the twelve names; a name that cannot be made throws LMComException E_OUTOFMEMORY
    /// after the names already made are freed.
    explicit Direct(Main* main);
    Direct(const Direct&) = delete;
    Direct& operator=(const Direct&) = delete;

    /// One of the names (owned by the object; valid while it lives).
    BSTR Name(DirectName name) const noexcept { return m_names[static_cast<size_t>(name)]; }

    Main* m_pMain; ///< not owned

private:
    std::array<CComBSTR, kNameCount> m_names;
};
