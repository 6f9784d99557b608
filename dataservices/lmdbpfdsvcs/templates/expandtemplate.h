#pragma once
// Template expansion: "RadAzuDiagram::ExpandTemplate", which expands an expansion template onto a
// drawn item, and the symbol swap, by which one plant object takes over the drawn and connected
// role of another.
//
//   <ExpandTemplate Template="PumpSkid" Target="15"/>
//
// With a Target, the first template whose ItemNumber is the Template text (with case) gets the
// name with "0" appended, the id of the plant object the target presents in SourceObject and
// that object's data along the transfer template of the same name, and its class's method
// "ConnectTemplate" is invoked with the target. Without one, every such template is renamed
// and deleted. No answer is written.

#include "objectdb/objectdb.h"
#include "templates/templatesinternal.h"

/// Holds Template (attribute id 1) in m_text and Target (id 2) in m_target.
class ExpandTemplateHandler : public lmtemplates::TextRequestHandler {
public:
    using TextRequestHandler::TextRequestHandler;
    HRESULT OnElementStart(ULONG elementId) override;
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override;

    OwnedWideString m_target; ///< null when the attribute is absent
};

class ExpandTemplateSchema : public SAXSchemaParser {
public:
    const SAXSchemaRecord* GetSchemaTable() override;
};

class ExpandTemplateParser : public RootParser<ExpandTemplateSchema, ExpandTemplateHandler> {
public:
    using RootParser::RootParser;
};

/// Invokes "ConnectTemplate" of the template object's class with the target, when the class
/// has that method. Answers the failure of the lookup or the invocation (with its error object).
HRESULT Reconnect(LMObject* expansion, LMObject* target);

/// The replacing object takes the replaced object's symbol place: the replaced object's first
/// symbol and the replacing object's first symbol on the same parent (compared by id; none
/// matches none) change owners, the replaced object's connection links end at the replacing
/// object, and its terminated pipe segments and graphical fittings are added to the replacing
/// object's lists (those listed there already are not added again); nothing is taken out of the
/// replaced object's lists. No symbol matching: the symbols stay, the rest moves all the same.
/// E_POINTER: a null object, a missing attribute, no symbol at 1 or an empty value in a walked
/// list; a value that is no object "Cannot coerce attribute value into an object"; an object
/// with itself E_INVALIDARG, nothing changed. What was changed before a failure stays changed.
HRESULT SwapSymbol(LMObject* replacing, LMObject* replaced);
