// The schema table of the document requests.
#include "reading/documentschema.h"

namespace {

// Each attribute row pairs a name and a value type with the id a handler gets in SetAttribute, so
// a row's type must match what the handlers read. CloseDiagramHandler takes any value that is not
// an integer as 0: were ServerReference a string row, its reference would stay 0 and the close
// would answer S_OK with nothing done. The end records close the element and then the table.
const SAXSchemaRecord kDocumentSchema[] = {
    {SAXRecordTableStart, nullptr, 0},
    {SAXRecordElement, u"Document", 0},
    {SAXRecordAttributeString, u"Name", DocumentAttribute::Name},
    {SAXRecordAttributeInteger, u"ServerReference", DocumentAttribute::ServerReference},
    {SAXRecordAttributeString, u"SheetSizeOption", DocumentAttribute::SheetSizeOption},
    {SAXRecordAttributeReal, u"SheetHeight", DocumentAttribute::SheetHeight},
    {SAXRecordAttributeReal, u"SheetWidth", DocumentAttribute::SheetWidth},
    {SAXRecordAttributeInteger, u"Case", DocumentAttribute::Case},
    {SAXRecordAttributeInteger, u"Parent", DocumentAttribute::Parent},
    {SAXRecordAttributeInteger, u"Status", DocumentAttribute::Status},
    {SAXRecordAttributeBoolean, u"ReadOnly", DocumentAttribute::ReadOnly},
    {SAXRecordAttributeString, u"RevisionLevel", DocumentAttribute::RevisionLevel},
    {SAXRecordAttributeString, u"MinorRevisionLevel", DocumentAttribute::MinorRevisionLevel},
    {SAXRecordAttributeString, u"Reason", DocumentAttribute::Reason},
    {SAXRecordAttributeBoolean, u"Force", DocumentAttribute::Force},
    {SAXRecordAttributeString, u"DiagramClass", DocumentAttribute::DiagramClass},
    {SAXRecordAttributeInteger, u"Start", DocumentAttribute::Start},
    {SAXRecordAttributeInteger, u"Count", DocumentAttribute::Count},
    {SAXRecordAttributeBoolean, u"Last", DocumentAttribute::Last},
    {SAXRecordAttributeInteger, u"Target", DocumentAttribute::Target},
    {SAXRecordAttributeBoolean, u"NoViewFit", DocumentAttribute::NoViewFit},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

} // namespace

// Parsers built on this schema, such as CloseDiagramParser, share this one table and differ only
// in their handler.
const SAXSchemaRecord* DocumentSchema::GetSchemaTable()
{
    // The array has static storage, so the pointer outlives the parser and is not the caller's to
    // free.
    return kDocumentSchema;
}
