#pragma once
/// ListDiagramsForObjectSchema: the schema of a request that names one plant object - an Object
/// element with its ServerReference. "DwgManagement::ListDiagramsForObject" is parsed over it, and
/// so are the pipe browser's requests that name a pipe or one of its items.

#include "saxschemaparser.h"

/// Attribute ids of the Object element.
namespace ListDiagramsForObjectAttribute {
enum : ULONG {
    ServerReference = 1,
};
} // namespace ListDiagramsForObjectAttribute

/// The base of the object requests' parsers: names matched with exact case, attributes the table
/// does not hold skipped.
class ListDiagramsForObjectSchema : public SAXSchemaParser {
public:
    const SAXSchemaRecord* GetSchemaTable() override;
};

/// The base of the object requests' handlers: keeps the Object's ServerReference (0 when the
/// attribute is absent) for the work its element end does; other attributes are passed over.
class ListDiagramsForObjectElementHandler : public DefaultSAXSchemaElementHandler {
public:
    HRESULT OnElementStart(ULONG) override
    {
        ServerReference = 0;
        return S_OK;
    }
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override
    {
        if (attributeId == ListDiagramsForObjectAttribute::ServerReference) ServerReference = value.integer;
        return S_OK;
    }

protected:
    LONG ServerReference = 0;
};
