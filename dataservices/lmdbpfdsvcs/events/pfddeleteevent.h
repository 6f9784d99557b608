#pragma once
/// PFDDeleteEvent: a drawn element was deleted from a diagram. Made by the delete handler and
/// the hide-labels request; sent as "ModifyDoc" holding "Delete" with an empty AnnotationElement
/// that names the element (ServerReference). Nothing is sent for a ServerReference of 0 or less,
/// nor for a document gone by then.

#include "events/lmqapplicationeventimpl.h"

class PFDDeleteEvent : public ApplicationEventRoot<IPFDDeleteEvent> {
public:
    LONG ServerReference = 0; ///< the deleted drawn element

protected:
    HRESULT Serialize(BSTR* text) override;
};
