// The rules of connectors and drawing connectors, stated once: the check of a whole plant
// compares the plant with them. Each answer reads the object, its ends and what it presents.
#include "topologyimpl/connectorrules.h"

#include "objectdb/classlibrary.h"
#include "topologyimpl/modelreads.h"
#include "win/winutf.h"

namespace topology {

using objectdb::ObjectId;
using objectdb::ObjectRecord;

// A class the library does not know would stay null here, and `IsLive` answers false for a null
// class. Without `Connector` nothing is ever told, while without `ConnectorFeature` each live
// connector is told of.
ConnectorRules::ConnectorRules(const objectdb::Store& store)
    : store_(store), connector_(store.Library().FindClass(u"Connector")),
      feature_(store.Library().FindClass(u"ConnectorFeature")), connection_(store.Library().FindClass(u"Connection")),
      drawingConnector_(store.Library().FindClass(u"DrawingConnector")),
      sheetConnector_(store.Library().FindClass(u"SheetConnector"))
{
}

std::u16string ConnectorRules::Breach(ObjectId connector) const
{
    // An empty answer means no breach, so an id that is gone or of another class passes silently
    // and callers need not sort ids first.
    if (!IsLive(store_, connector, connector_)) return {};
    const std::u16string head = u"The connector " + ToUtf16(std::to_string(connector));
    for (const char16_t* end : {u"Start", u"End"}) {
        const ObjectId feature = Held(store_, connector, end);
        // `Held` gives 0 when the attribute holds nothing live, and `IsLive` rejects that before
        // `Find` is dereferenced. A feature owned by another connector counts as missing.
        if (!IsLive(store_, feature, feature_) || store_.Find(feature)->owner != connector)
            return head + u" has no " + std::u16string(end) + u" feature";
    }
    const ObjectId presented = Held(store_, connector, u"Represents");
    if (!IsLive(store_, presented, connection_)) return head + u" presents " + Named(store_, presented) + u", no connection";
    return {};
}

std::u16string ConnectorRules::DrawingBreach(ObjectId drawing) const
{
    if (!IsLive(store_, drawing, drawingConnector_)) return {};
    const std::u16string head = u"The drawing connector " + ToUtf16(std::to_string(drawing));
    const ObjectId presented = Held(store_, drawing, u"Represents");
    if (!IsLive(store_, presented, sheetConnector_)) return head + u" presents " + Named(store_, presented) + u", no sheet connector";
    // That the feature names it back is the pair's (ConnectorFeature, DrawingConnector).
    const ObjectId feature = Held(store_, drawing, u"ConnectorFeature");
    // Past this line the feature is a live object that names this drawing back, so its record can
    // be read without a null test.
    if (!feature || Held(store_, feature, u"DrawingConnector") != drawing) return {};
    const ObjectId owner = store_.Find(feature)->owner;
    // Being owned by a connector is not enough: the owner must also hold the feature as its
    // `Start` or `End`.
    if (IsLive(store_, owner, connector_) && (Held(store_, owner, u"Start") == feature || Held(store_, owner, u"End") == feature))
        return {};
    return head + u" names the feature " + ToUtf16(std::to_string(feature)) + u", which is no connector's end";
}

} // namespace topology
