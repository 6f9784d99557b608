// The schema table of the diagram-set requests and their road.
#include "management/documentsetschema.h"

namespace {

// Each attribute row ties a name to an id and a value type. The type decides which member of
// SAXSchemaValue the handler below may read: integer for ServerReference, boolean for Force. A new
// attribute needs an id in the header, a row here and a case in KeepSetAttribute.
const SAXSchemaRecord kDocumentSetSchema[] = {
    {SAXRecordTableStart, nullptr, 0},
    {SAXRecordElement, u"DocumentSet", 0},
    {SAXRecordAttributeString, u"Name", DocumentSetAttribute::Name},
    {SAXRecordAttributeInteger, u"ServerReference", DocumentSetAttribute::ServerReference},
    {SAXRecordAttributeBoolean, u"Force", DocumentSetAttribute::Force},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

HRESULT KeepSetAttribute(lmmanagement::DocumentSetRequest& request, ULONG attributeId, const SAXSchemaValue& value)
{
    switch (attributeId) {
    // Keeping the text can fail, so its result is returned to the parser; the other two are plain
    // assignments.
    case DocumentSetAttribute::Name: return lmmanagement::KeepText(request.name, value);
    case DocumentSetAttribute::ServerReference: request.serverReference = value.integer; return S_OK;
    case DocumentSetAttribute::Force: request.force = value.boolean; return S_OK;
    default: return S_OK;
    }
}

/// A rename takes Name and ServerReference only: anything else refuses the request.
HRESULT KeepRenameAttribute(lmmanagement::DocumentSetRequest& request, ULONG attributeId, const SAXSchemaValue& value)
{
    // This is a list of what is allowed: an attribute added to the table later is refused for a
    // rename until it is named here.
    if (attributeId != DocumentSetAttribute::Name && attributeId != DocumentSetAttribute::ServerReference)
        return E_INVALIDARG;
    return KeepSetAttribute(request, attributeId, value);
}

} // namespace

const SAXSchemaRecord* DocumentSetSchema::GetSchemaTable()
{
    return kDocumentSetSchema;
}

namespace lmmanagement {

HRESULT ServeDocumentSetRequest(Main& main, BSTR requestText, const OLECHAR* traceName, bool takesForce,
                                const std::function<void(LMComException& scope, const DocumentSetRequest& request)>& work)
{
    // Both kinds of request share one table, so the parser recognises Force in a rename too; the
    // handler chosen here is what refuses it.
    return ServeElementRequest<DocumentSetSchema, DocumentSetRequest>(
        main, requestText, traceName, takesForce ? &KeepSetAttribute : &KeepRenameAttribute, work);
}

} // namespace lmmanagement
