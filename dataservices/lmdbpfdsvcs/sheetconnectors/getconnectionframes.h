#pragma once
/// The piping systems of the connections drawn on one diagram, or on every diagram of the
/// plant: each listed once, by its name and the lowest id among its drawn connections (the
/// connection frames) that it is listed for.

#include "containers.h"
#include "objectdb/objectdb.h"
#include "saxschemaparser.h"

class Main;

/// The handler of the request's GetConnectionFrames element: keeps its DocumentId and lists the
/// piping systems when the element ends.
class GetConnectionFramesHandler : public DefaultSAXSchemaElementHandler {
public:
    explicit GetConnectionFramesHandler(Main* main) noexcept : m_main(*main) {}

    HRESULT OnElementStart(ULONG) override;
    HRESULT OnElementEnd(ULONG) override;
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override;

    Main& m_main;
    LONG DocumentId = 0; ///< below 1: every connector line of the plant
};

namespace GetConnectionFrames {
/// The connections the connector lines draw (ids ascending, each once), then the answer.
HRESULT GetUniqueConnectionFrames(GetConnectionFramesHandler& handler, const SortedIdSet& connectorIds,
                                  SortedIdSet& connectionFrameIds);
/// The whole answer: one ConnectionFrame per piping system, introduced by the lowest connection
/// frame of it that IncludePipingSystem lets through.
HRESULT GetUniquePipingSystemList(GetConnectionFramesHandler& handler, const SortedIdSet& connectionFrameIds);
} // namespace GetConnectionFrames

/// Whether the connection's piping system is listed: the answer of the connection's own
/// "IncludePipingSystem" method when its class has one (E_FAIL-like failures and an answer that
/// is no boolean are raised, the latter as "Invalid result from IncludePipingSystem"), else
/// whether it is a primary, secondary, utility, material PFD or UO connection.
bool IncludePipingSystem(GetConnectionFramesHandler& handler, LMObject* connection);
