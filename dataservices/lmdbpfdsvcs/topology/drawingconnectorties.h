#pragma once
/// Reading the tie between a connector end and the drawing connector it stands on. The object
/// model keeps the tie: the end's feature and the drawing connector name each other
/// ("DrawingConnector", "ConnectorFeature", one relation of two sides), the drawing connector's
/// "Connector" is the connector whose end that feature is, and the sheet connector stands on the
/// stream that connector draws. A writer only puts a feature on a drawing connector or takes it
/// off (the feature's "DrawingConnector").

#include "objectdb/objectdb.h"

namespace lmtopology {

/// Whether the connector already draws the connection beyond the drawing connector (the one its
/// linked connector draws): a link made one connection of the two, and this end is in its middle.
bool DrawsConnectionBeyond(LMObject* connector, LMObject* drawingConnector);

} // namespace lmtopology
