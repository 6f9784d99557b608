#pragma once
/// DocumentSetSchema: the request schema the diagram-set requests share (rename, delete). Its one
/// element, DocumentSet, carries Name, ServerReference and Force.

#include "management/managementinternal.h"

/// Attribute ids of the DocumentSet element, in table order.
namespace DocumentSetAttribute {
enum : ULONG {
    Name = 1,
    ServerReference = 2,
    Force = 3,
};
} // namespace DocumentSetAttribute

/// The base of the set requests' parsers: names matched with exact case, attributes the table
/// does not hold skipped.
class DocumentSetSchema : public SAXSchemaParser {
public:
    const SAXSchemaRecord* GetSchemaTable() override;
};

namespace lmmanagement {

/// What a request of the set schema carries.
struct DocumentSetRequest {
    LONG serverReference = 0;
    bool force = false;
    CComBSTR name;
};

/// Serves a request of the set schema as the entry traceName: work runs when its DocumentSet
/// ends. Without takesForce a Force attribute ends the parse with E_INVALIDARG.
HRESULT ServeDocumentSetRequest(Main& main, BSTR requestText, const OLECHAR* traceName, bool takesForce,
                                const std::function<void(LMComException& scope, const DocumentSetRequest& request)>& work);

} // namespace lmmanagement
