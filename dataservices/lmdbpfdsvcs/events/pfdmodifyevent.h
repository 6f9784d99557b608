#pragma once
/// PFDModifyEvent: a drawn item, or a whole diagram, changed. Sent as "ModifyDoc" holding
/// "Modify" with the item's AnnotationElement, or with one Document element per state of the
/// diagram when the object is its schematic frame; a frame with update kind 2 sends the bare
/// "UseExisting" of the objects a client's package imports reused instead. Main::CanDiscardModifyEvent drops and
/// withdraws modify events that another one covers. Nothing is sent for an item or a document
/// gone by then, nor for a label hidden on the document. A frame's plain or incremental modify
/// stores its UseExisting text as the document's property "UseObjects".

#include <optional>
#include <vector>
#include "events/lmqapplicationeventimpl.h"

class PFDModifyEvent : public ApplicationEventRoot<IPFDModifyEvent> {
public:
    LONG ObjectId = 0;   ///< the drawn item, or the schematic frame when the whole diagram is sent
    LONG UpdateKind = 0; ///< for a schematic frame: 0 plain, 1 incremental, 2 use existing
    /// For a schematic frame, the ids its UseExisting lists, ascending, as they stood when the
    /// event was made; none: the reused objects of the client it is serialised for.
    std::optional<std::vector<LONG>> Reused;

protected:
    HRESULT Serialize(BSTR* text) override;
};
