#pragma once
/// PFDConstructEvent: a drawn element was constructed on a diagram. Made by the construct
/// handler and the show-labels request; sent as "ModifyDoc" holding "Construct" with the
/// element's AnnotationElement. Nothing is sent for an element or a document gone by then, nor
/// for a label hidden on the document.

#include "events/lmqapplicationeventimpl.h"

class PFDConstructEvent : public ApplicationEventRoot<> {
public:
    LONG ObjectId = 0; ///< the new drawn element

protected:
    HRESULT Serialize(BSTR* text) override;
};
