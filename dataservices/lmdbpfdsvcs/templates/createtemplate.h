#pragma once
/// "RadAzuDiagram::CreateTemplate": an expansion template (an ExpansionTemplate) made of existing
/// ExpansionTemplateItem objects, each given its name in the template, with new ports.
///
///   <CreateTemplate Name="PumpSkid">
///     <Object ID="71" Name="Motor" Core=""/> <Object ID="72" Name="SealPot"/>
///     <Port Name="Drive" Item="Motor" Side="Left"/>
///   </CreateTemplate>
///
/// The parser keeps the request; the entry makes the template once the parse is done.

#include "templates/templatesinternal.h"

/// Element and attribute ids of the request's schema table.
namespace CreateTemplateId {
enum : ULONG {
    TemplateElement = 0,
    ObjectElement = 1,
    PortElement = 2,
    TemplateName = 3,
    ObjectName = 4,
    ObjectCore = 5,
    ObjectId = 6,
    PortItem = 7,
    PortName = 8,
    PortSide = 9,
};
} // namespace CreateTemplateId

/// An Object element: the id of an existing item, its name in the template, and whether it
/// carries Core (whatever its text).
class ObjElemHandler : public DefaultSAXSchemaElementHandler {
public:
    explicit ObjElemHandler(Main* main) noexcept : m_pMain(main) {}
    HRESULT OnElementStart(ULONG elementId) override;
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override;

    Main* m_pMain;
    LONG m_id = 0;
    bool m_core = false;
    OwnedWideString m_name;
};

/// A Port element: its name, the template item name it belongs to and its side, as texts.
class ObjPortHandler : public DefaultSAXSchemaElementHandler {
public:
    explicit ObjPortHandler(Main* main) noexcept : m_pMain(main) {}
    HRESULT OnElementStart(ULONG elementId) override;
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override;

    Main* m_pMain;
    OwnedWideString m_item, m_name, m_side;
};

/// The CreateTemplate element: the template's name and what its Object and Port children held,
/// in request order. Port is not listed as a child in the table; it is taken all the same.
class CreateTemplateHandler : public DefaultSAXSchemaElementHandler {
public:
    explicit CreateTemplateHandler(Main* main) noexcept : m_pMain(main), m_object(main), m_port(main) {}
    HRESULT OnElementStart(ULONG elementId) override;
    HRESULT GetChildHandler(ULONG childId, SAXSchemaElementHandler** handler) override;
    HRESULT OnChildEnd(ULONG childId, SAXSchemaElementHandler* child) override;
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override;

    Main* m_pMain;
    ObjElemHandler m_object;
    ObjPortHandler m_port;
    GrowableArray<LONG, 8> m_itemIds;
    BufferArray m_itemNames;
    BufferArray m_portItems, m_portNames, m_portSides;
    OwnedWideString m_templateName;
    OwnedWideString m_coreItemName; ///< the Name of the last Object carrying Core
};

class CreateTemplateSchema : public SAXSchemaParser {
public:
    const SAXSchemaRecord* GetSchemaTable() override;
};

class CreateTemplateParser : public RootParser<CreateTemplateSchema, CreateTemplateHandler> {
public:
    using RootParser::RootParser;
};
