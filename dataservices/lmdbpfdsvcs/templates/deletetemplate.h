#pragma once
/// "RadAzuDiagram::DeleteTemplate": deletes every expansion template whose ItemNumber is the
/// request's Name (compared with case; no Name matches the empty ItemNumber).
///
///   <DeleteTemplate Name="PumpSkid"/>

#include "templates/templatesinternal.h"

/// Holds Name (attribute id 1) in m_text.
class DeleteTemplateHandler : public lmtemplates::TextRequestHandler {
public:
    using TextRequestHandler::TextRequestHandler;
};

class DeleteTemplateSchema : public SAXSchemaParser {
public:
    const SAXSchemaRecord* GetSchemaTable() override;
};

class DeleteTemplateParser : public RootParser<DeleteTemplateSchema, DeleteTemplateHandler> {
public:
    using RootParser::RootParser;
};
