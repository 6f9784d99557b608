#pragma once
/// "RadAzuDiagram::HoldInformation": who created a hold, when and why, as one leaf
/// "HoldInformation" {CreatedReason, CreatedBy, CreatedDate}.
///
///   <HoldInformation HoldId="70"/>

#include "objectdb/objectdb.h"
#include "reading/rootparser.h"
#include "saxschemaparser.h"

class Main;

/// Holds HoldId (attribute id 1); answers when the element ends.
class HoldInformationHandler : public DefaultSAXSchemaElementHandler {
public:
    explicit HoldInformationHandler(Main* main) noexcept : m_pMain(main) {}
    HRESULT OnElementStart(ULONG elementId) override;
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override;
    HRESULT OnElementEnd(ULONG elementId) override;

    Main* m_pMain;
    LONG m_holdId = 0;
};

class HoldInformationSchema : public SAXSchemaParser {
public:
    const SAXSchemaRecord* GetSchemaTable() override;
};

class HoldInformationParser : public RootParser<HoldInformationSchema, HoldInformationHandler> {
public:
    using RootParser::RootParser;
};

/// The attribute's default value as an OLE date; hasValue false (and 0) when it holds none
/// (empty, null, no object, an error value, or a reference to one of these). E_POINTER for no
/// attribute; "Cannot coerce attribute to an Date" with the conversion's failure otherwise.
DATE CoerceAttributeToDate(LMAttribute* attribute, bool& hasValue);
