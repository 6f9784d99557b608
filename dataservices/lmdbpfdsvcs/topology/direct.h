#pragma once
/// Direct: the flow-direction object of connections and their connectors. Made on the caller's
/// stack for Main and dropped when the caller is done. Every direction text written into the
/// database is one of its names, so a direction is stored with exactly that spelling whatever
/// the letter case a caller passed. The diagram writer uses it for its names only.
///
/// A connection carries its direction on its two links ("StartLink", "EndLink": "Out" and "In"
/// for flow from start to end, "In" and "Out" the other way, "Both" on both), every connector
/// drawing it (its "Representations") the start link's value, and each connector's "Arrows" an
/// "Orientation" ("Positive" from start to end, "Negative" back). The operations keep the three
/// in step: arrows are flipped, copied or deleted, never placed anew. Direction and Orientation
/// are read and written at Main's current case; words compare without regard to letter case.
///
/// Every operation answers an HRESULT (CheckForUpdate a bool) with the thread's error object set
/// on failure; a missing attribute of a connector, connection or arrow is E_POINTER. Nothing is
/// undone after a failure. Only MatchConnectorDirection opens a host operation of its own.

#include <array>
#include "com/bstr.h"
#include "objectdb/objectdb.h"

class Main;
struct LMComException;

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

    /// A recorded direction and the client's FlowDirection word for it ("Unspecified" is no
    /// direction at all).
    struct FlowWord {
        DirectName recorded;
        DirectName flow;
    };
    static constexpr FlowWord kFlowWords[] = {
        {DirectName::Out, DirectName::Normal},
        {DirectName::In, DirectName::Reverse},
        {DirectName::Both, DirectName::Bidirectional},
    };

    /// Makes the twelve names; a name that cannot be made throws LMComException E_OUTOFMEMORY
    /// after the names already made are freed.
    explicit Direct(Main* main);
    Direct(const Direct&) = delete;
    Direct& operator=(const Direct&) = delete;

    /// One of the names (owned by the object; valid while it lives).
    BSTR Name(DirectName name) const noexcept { return m_names[static_cast<size_t>(name)]; }

    // ---- Setting and reading a direction
    /// Gives the connector, its connection and all the connection's connectors the direction
    /// "In", "Out" or "Both"; an empty or unknown text changes nothing and succeeds.
    HRESULT SetDirection(LMObject* connector, const OLECHAR* direction);
    /// SetDirection's work for "In" and "Out": the connection's links, then each of its
    /// connectors. A connector that represents nothing: nothing done.
    HRESULT RecordDirection(LMObject* connector, const OLECHAR* direction);
    /// Applies a client FlowDirection ("Normal", "Reverse", "Bidirectional", "Unspecified"; any
    /// other word changes nothing) when it differs from the connector's. With takeFromConnection
    /// the connector takes instead the direction the connection's first other connector has,
    /// when that one has a Direction value. Runs inside a host operation of its own.
    HRESULT MatchConnectorDirection(LMObject* connector, const OLECHAR* flowDirection, VARIANT_BOOL takeFromConnection);
    /// The Direction of the first other connector of the connector's connection, as stored (an
    /// empty text included); null when that connector has none. Untouched when there is no
    /// other connector or no connection.
    HRESULT GetCurrentDirection(LMObject* connector, CComBSTR& direction);
    /// Whether the FlowDirection differs from the connector's Direction (no value counting as
    /// "Unspecified"). Raises LMComException on a failed read.
    bool CheckForUpdate(LMObject* connector, const OLECHAR* flowDirection);
    /// Refuses (E_FAIL) no object, an object that is not a "Connection", a request without a
    /// session or project, and, where the project asks for claims (level 2 and above, or level
    /// 1 when as-built), a connection the project has not claimed.
    HRESULT CheckForDirection(LMObject* connection);

    // ---- Directing a connection, its connectors and their arrows
    /// Writes the two links ("In", "Out" or "Both" on the start link, its opposite on the end
    /// link), each where present.
    HRESULT DirectConnection(LMObject* connection, const OLECHAR* direction);
    /// Writes one connector's Direction ("In" or "Out") and brings its arrows in line. Over a
    /// stored Direction that is not a direction, each oriented arrow is reported to the host and
    /// the call fails (E_FAIL) after the Direction is written.
    HRESULT DirectConnector(LMObject* connector, const OLECHAR* direction);
    /// Makes the connector's connection and all its connectors bidirectional.
    HRESULT BiDirectConnection(LMObject* connector);
    /// The connector side of BiDirectConnection: every other connector not yet "Both" gets, per
    /// arrow, a copy pointing the other way; the connector's own arrows are marked changed.
    HRESULT BiDirectConnector(LMObject* connection, LMObject* connector);
    /// Adds to the connector a copy of the arrow pointing the other way.
    HRESULT CopyArrow(LMObject* arrow, LMObject* connector);
    /// Takes all direction from the connector's connection and its connectors, arrows deleted.
    HRESULT ClearDirection(LMObject* connector);
    HRESULT UnDirectConnection(LMObject* connection);
    HRESULT UnDirectConnector(LMObject* connection);
    /// Reverses a directed connection on its two links; connectors and arrows are not touched.
    /// A link that is "Both" (or any word but "In" and "Out") refuses it; one without a value
    /// is left alone.
    HRESULT ReDirectConnection(LMObject* connection);

    Main* m_pMain; ///< not owned

private:
    /// The stored spelling of "In", "Out" or "Both" in any letter case; null for anything else.
    BSTR Spelling(const OLECHAR* direction) const noexcept;
    /// The end link's direction for the start link's: "Out" for "In", "In" for "Out", "Both".
    BSTR Opposite(const OLECHAR* direction) const noexcept;
    /// Whether a word is the named one, in any letter case.
    bool Is(const OLECHAR* word, DirectName name) const noexcept;
    /// The service; E_POINTER for an object made without one.
    Main& TheMain() const;
    LONG CurrentCase() const;
    /// The direction a link takes when the connection is reversed: null for no link or a link
    /// without a Direction; raises E_FAIL for a word other than "In" and "Out".
    BSTR ReversedDirection(LMComException& scope, LMObject* link);

    std::array<CComBSTR, kNameCount> m_names;
};
