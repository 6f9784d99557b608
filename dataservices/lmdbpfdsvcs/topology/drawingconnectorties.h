#pragma once
/// The ties between a connector end and the drawing connector it stands on. The end's feature
/// names the drawing connector ("DrawingConnector"), the drawing connector names the feature back
/// ("ConnectorFeature") and the connector whose end the feature is ("Connector"). Every reader of
/// a drawing connector finds its connector and end through them, and the detach of a deleted
/// feature goes by them; whoever makes or ends one end of a tie keeps the others with it. Each
/// writes only what differs: a few writes at most.

#include "objectdb/objectdb.h"

namespace lmtopology {

/// The feature stands on the drawing connector: each names the other, and the drawing connector
/// names the connector that holds the feature at an end (once one does). A drawing connector the
/// feature stood on before lets go of it first.
void TieToDrawingConnector(LMObject* feature, LMObject* drawingConnector);

/// The feature's connector after it changed (the feature put at a connector's end): the drawing
/// connector the feature stands on names that connector.
void KeepDrawingConnectorTies(LMObject* feature);

/// The feature leaves the drawing connector it stands on: it no longer names the drawing
/// connector, and the drawing connector names neither it nor its connector.
void UntieFromDrawingConnector(LMObject* feature);

/// Whether the connector already draws the connection beyond the drawing connector (the one its
/// linked connector draws): a link made one connection of the two, and this end is in its middle.
bool DrawsConnectionBeyond(LMObject* connector, LMObject* drawingConnector);

} // namespace lmtopology
