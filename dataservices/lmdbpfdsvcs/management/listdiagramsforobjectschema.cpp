// The schema table of the requests that name one plant object.
#include "management/listdiagramsforobjectschema.h"

namespace {

const SAXSchemaRecord kListDiagramsForObjectSchema[] = {
    {SAXRecordTableStart, nullptr, 0},
    {SAXRecordElement, u"Object", 0},
    {SAXRecordAttributeInteger, u"ServerReference", ListDiagramsForObjectAttribute::ServerReference},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

} // namespace

const SAXSchemaRecord* ListDiagramsForObjectSchema::GetSchemaTable()
{
    return kListDiagramsForObjectSchema;
}
