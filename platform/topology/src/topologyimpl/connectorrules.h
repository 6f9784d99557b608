#pragma once
/// The rules of connectors and drawing connectors (connectorrules.cpp). A connector owns its two
/// end features and presents a connection: the page writer writes a connector with its ends
/// (without one, every Open of its diagram answers "Unable to retrieve connectorfeature for
/// connector" and leaves it off), and the topology services, the link and the export follow the
/// connection it presents. A drawing connector presents a sheet connector, and the end feature
/// standing on it is the end of a connector: the one the drawing connector answers ("Connector"),
/// which the join, the detach and the link follow.

#include <string>
#include "objectdb/store.h"

namespace topology {

class ConnectorRules {
public:
    using ObjectId = objectdb::ObjectId;

    explicit ConnectorRules(const objectdb::Store& store);

    /// Why the connector breaks its rule (an end that is no feature it owns, or what it presents
    /// is no connection); empty when it holds.
    std::u16string Breach(ObjectId connector) const;
    /// Why the drawing connector breaks its rule (it presents no sheet connector, or the feature
    /// standing on it is no connector's end); empty when it holds.
    std::u16string DrawingBreach(ObjectId drawing) const;

private:
    const objectdb::Store& store_;
    const objectdb::ClassDef* connector_;
    const objectdb::ClassDef* feature_;
    const objectdb::ClassDef* connection_;
    const objectdb::ClassDef* drawingConnector_;
    const objectdb::ClassDef* sheetConnector_;
};

} // namespace topology
