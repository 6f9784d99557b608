// "RadAzuDiagram::DeleteTemplate": the templates whose ItemNumber is the request's Name are
// found first, then deleted (each takes its ports along; its items stay).
#include "templates/deletetemplate.h"

#include "dataservicemap.h"
#include "main.h"
#include "requests.h"

namespace {

const SAXSchemaRecord kDeleteTemplateSchema[] = {
    {SAXRecordTableStart, nullptr, 0},
    {SAXRecordElement, u"DeleteTemplate", 0},
    {SAXRecordAttributeString, u"Name", 1},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

} // namespace

const SAXSchemaRecord* DeleteTemplateSchema::GetSchemaTable()
{
    return kDeleteTemplateSchema;
}

HRESULT PFDSvcs::DeleteTemplate(Main& main, BSTR requestText)
{
    LMTraceScope scope(u"PFDSvcs::DeleteTemplate");
    try {
        DeleteTemplateParser parser(&main);
        ThrowIfFailed(scope, parser.Parse(requestText));
        for (const ComPtr<LMObject>& expansionTemplate : lmtemplates::FindTemplates(scope, main, parser.m_handler.m_text.get()))
            ThrowIfFailed(scope, expansionTemplate->Delete());
    }
    LM_CATCH_FRAME(scope)
}
