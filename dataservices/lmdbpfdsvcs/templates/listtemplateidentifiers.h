#pragma once
/// "RadAzuDiagram::ListTemplateIdentifiers": the template item names the routes of a class
/// view address (`Items[TemplateItemName="Motor"].ItemNumber` addresses "Motor"), in the view's
/// attribute order, once per attribute:
///
///   <ListTemplateIdentifiers ClassView="PumpSkidData"/>
///   answers the group Identifiers of elements Identifier, each with the field Name.

#include <optional>
#include <string_view>
#include "templates/templatesinternal.h"

/// The template item name a route addresses: the text after the prefix
/// `Items[TemplateItemName=` (any case) and one more character (the opening quote), up to the
/// next double quote among the following 79 characters. None when the route lacks the prefix or
/// no such quote lies within those characters and the route.
std::optional<std::u16string_view> TemplateIdentifier(std::u16string_view route);

/// Holds ClassView (attribute id 1) in m_text.
class ListTemplateIdentifiersHandler : public lmtemplates::TextRequestHandler {
public:
    using TextRequestHandler::TextRequestHandler;
};

class ListTemplateIdentifiersSchema : public SAXSchemaParser {
public:
    const SAXSchemaRecord* GetSchemaTable() override;
};

class ListTemplateIdentifiersParser : public RootParser<ListTemplateIdentifiersSchema, ListTemplateIdentifiersHandler> {
public:
    using RootParser::RootParser;
};
