#pragma once
/// RootParser: a request's parser made of its schema and the embedded handler of its root
/// element, which it hands out for the root (id 0) and no other element.

#include "saxschemaparser.h"

class Main;

template <class Schema, class Handler>
class RootParser : public Schema {
public:
    explicit RootParser(Main* main) noexcept : m_pMain(main), m_handler(main) {}
    /// The root handler for id 0, E_INVALIDARG for any other id, E_POINTER for a null out.
    HRESULT GetChildHandler(ULONG childId, SAXSchemaElementHandler** handler) override
    {
        if (!handler) return E_POINTER;
        if (childId != 0) return E_INVALIDARG;
        *handler = &m_handler;
        return S_OK;
    }

    Main* m_pMain;
    Handler m_handler;
};
