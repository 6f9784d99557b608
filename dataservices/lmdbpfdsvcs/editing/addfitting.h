#pragma once
/// "RadAzuDiagram::AddFitting": a new fitting of a class hung into the parent's attribute that
/// takes it, answered with its id as bare text; or, when the parent's class offers the method
/// "LMRadAzu__AddFitting", only that method's name, for the client to call it.
///
///   <AddFitting Parent="7" Type="FittingNode"/>

#include "containers.h"
#include "objectdb/objectdb.h"
#include "reading/rootparser.h"
#include "saxschemaparser.h"

class Main;

/// Holds Parent (attribute id 1) and Type (id 2); adds the fitting when the element ends.
class AddFittingHandler : public DefaultSAXSchemaElementHandler {
public:
    explicit AddFittingHandler(Main* main) noexcept : m_pMain(main) {}
    HRESULT OnElementStart(ULONG elementId) override;
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override;
    HRESULT OnElementEnd(ULONG elementId) override;

    /// Whether the class, or else any class of its class list (GetClassList, in index order),
    /// has the method. Elements that are no class are passed over; a list of more than one
    /// dimension counts as empty. A failing HasMethod is answered.
    static HRESULT FindFittingMethod(LMClass* parentClass, const OLECHAR* methodName, VARIANT_BOOL* found);

    Main* m_pMain;
    LONG m_parentId = 0;
    OwnedWideString m_type; ///< the fitting's class name; null when absent
};

class AddFittingSchema : public SAXSchemaParser {
public:
    const SAXSchemaRecord* GetSchemaTable() override;
};

class AddFittingParser : public RootParser<AddFittingSchema, AddFittingHandler> {
public:
    using RootParser::RootParser;
};
