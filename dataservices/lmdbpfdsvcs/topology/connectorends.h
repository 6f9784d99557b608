#pragma once
/// The names a connector's join at a drawing connector works with. They follow from the end of
/// the partner drawing connector's own connector that holds the partner: at its "Start" (in any
/// letter case) the free end of the joined connection is its start; at any other end, or with
/// no partner end at all, its end.

#include "com/bstr.h"
#include "topology/relationremoval.h"

struct ConnectorEndNames {
    bool atStart;                      ///< the free end is the connection's start
    const OLECHAR* freeLink;           ///< the connection's link at the free end
    const OLECHAR* attachedEnd;        ///< the connector's end that meets the drawing connector
    const OLECHAR* terminator;         ///< a segment's or pipe's terminator at the free end
    const OLECHAR* terminatedSegments; ///< a terminator's segments at that end
    const OLECHAR* terminatedPipes;    ///< a terminator's pipes at that end
};

inline constexpr ConnectorEndNames kFreeAtStart{
    true, u"StartLink", u"End", u"FromTerminator", u"TerminatedPipeSegments_From", u"TerminatedPipes_From"};
inline constexpr ConnectorEndNames kFreeAtEnd{
    false, u"EndLink", u"Start", u"ToTerminator", u"TerminatedPipeSegments_To", u"TerminatedPipes_To"};

/// The names for the partner's end (LMDBPFDSvcs::GetDrawingConnectorEnd; null when it has none).
inline const ConnectorEndNames& EndNamesOf(const OLECHAR* partnerEnd) noexcept
{
    return EqualNoCase(partnerEnd, u"Start") ? kFreeAtStart : kFreeAtEnd;
}
