// "DwgManagement::ListDiagramsForObject": the diagrams on which a plant object is drawn, each with
// the review states it has reached, so that the client can offer to open one of them.
#include "management/listdiagramsforobject.h"

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "management/listdiagramsforobjectschema.h"
#include "management/managementinternal.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/rootparser.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutils_review.h"
#include "variantutil.h"

namespace {

/// Value `index` (1-based) of the attribute as an object: a reference is followed, a pointer is
/// asked for LMObject. Null for an unset value; `isObject` tells whether the value was an object.
ComPtr<LMObject> ValueObjectAt(LMComException& scope, LMAttribute* attribute, LONG index, bool& isObject)
{
    CComVariant value;
    ThrowIfFailed(scope, attribute->GetValue(CComVariant(index), CComVariant(), &value));
    ComPtr<LMObject> object;
    isObject = SUCCEEDED(VariantToObject(value, object.ReleaseAndGetAddressOf())) &&
               (object || !VariantUtil::HasValue(value));
    SetErrorInfo(0, nullptr);
    return object;
}

/// Value `index` of a list the search walks: an unset value is passed over (null); a value that
/// is no object of the model, or one without a class, is E_POINTER.
ComPtr<LMObject> ListedObjectAt(LMComException& scope, LMAttribute* attribute, LONG index)
{
    bool isObject = false;
    ComPtr<LMObject> object = ValueObjectAt(scope, attribute, index, isObject);
    if (!isObject || (object && !GetObjectClass(object))) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_POINTER, nullptr);
    }
    return object;
}

/// The handler of the request's Object: the answer is written when it ends.
class ListDiagramsForObjectHandler : public ListDiagramsForObjectElementHandler {
public:
    explicit ListDiagramsForObjectHandler(Main* main) noexcept : m_main(*main) {}
    HRESULT OnElementEnd(ULONG) override
    {
        LMTraceScope scope(u"ListDiagramsForObjectHandler::OnElementEnd");
        try {
            if (ServerReference > 0) {
                ComPtr<LMObject> object = lmdbpfdxml::GetObjectById(scope, m_main, ServerReference);
                ThrowIfFailed(scope, LMDBPFDSvcs::ListDiagramsForObject(m_main, object));
            }
        }
        LM_CATCH_FRAME(scope)
    }

private:
    Main& m_main;
};

using ListDiagramsForObjectParser = RootParser<ListDiagramsForObjectSchema, ListDiagramsForObjectHandler>;

} // namespace

HRESULT LMDBPFDSvcs::ListDiagramsForObject(Main& main, BSTR requestText)
{
    // Neither a request that does not parse nor an object that is not there is reported to the
    // host: only the listing itself is.
    LMTraceScope scope(u"LMDBPFDSvcs::ListDiagramsForObject");
    try {
        ListDiagramsForObjectParser parser(&main);
        ThrowIfFailed(scope, parser.Parse(requestText));
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDSvcs::ListDiagramsForObject(Main& main, LMObject* object)
{
    return lmmanagement::ServeRequest(main, u"LMDBPFDSvcs::ListDiagramsForObject", [&](LMComException& scope) {
        ResponseWriter* writer = lmmanagement::RequestWriter(scope, main);
        lmmanagement::AnswerScope answer(scope, writer);
        CComBSTR folder(u"Folder");
        if (folder.IsNull()) scope.Throw(LM_LOCATION, E_OUTOFMEMORY, nullptr);
        ThrowIfFailed(scope, writer->OpenGroup(folder, nullptr));
        bool found = false;
        if (ObjectHasAttribute(object, u"Segments"))
            ThrowIfFailed(scope, ListDiagramsForPipeSegments(main, object));
        else if (ObjectHasAttribute(object, u"ConnectionParts") || ObjectHasAttribute(object, u"Connections"))
            ThrowIfFailed(scope, ListDiagramsForConnectionParts(main, object, found));
        else if (ObjectHasAttribute(object, u"Representations"))
            ThrowIfFailed(scope, ListDiagramsForRepresentation(main, object, found));
        ThrowIfFailed(scope, writer->CloseGroup(folder));
        answer.End(scope);
        return S_OK;
    });
}

HRESULT LMDBPFDSvcs::ListDiagramsForPipeSegments(Main& main, LMObject* pipe)
{
    LMTraceScope scope(u"LMDBPFDSvcs::ListDiagramsForPipeSegments");
    try {
        bool found = false;
        ComPtr<LMAttribute> segments;
        GetAttributeObject(pipe, u"Segments", segments);
        // Only the first segment that shows on a diagram is listed.
        for (LONG i = 1; !found && i <= GetAttributeValueCount(segments); ++i) {
            ComPtr<LMObject> segment = ListedObjectAt(scope, segments, i);
            if (segment && ObjectHasAttribute(segment, u"Connections"))
                ThrowIfFailed(scope, ListDiagramsForConnectionParts(main, segment, found));
        }
        if (!found) {
            ComPtr<LMAttribute> terminators;
            GetAttributeObject(pipe, u"Terminators", terminators);
            bool isObject = false;
            ComPtr<LMObject> first = GetAttributeValueCount(terminators) > 0
                                         ? ValueObjectAt(scope, terminators, 1, isObject)
                                         : ComPtr<LMObject>();
            if (first && ObjectHasAttribute(first, u"Representations"))
                ThrowIfFailed(scope, ListDiagramsForRepresentation(main, first, found));
        }
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDSvcs::ListDiagramsForConnectionParts(Main& main, LMObject* object, bool& found)
{
    LMTraceScope scope(u"LMDBPFDSvcs::ListDiagramsForConnectionParts");
    try {
        ComPtr<LMAttribute> parts;
        GetAttributeObject(object, ObjectHasAttribute(object, u"Connections") ? u"Connections" : u"ConnectionParts",
                           parts);
        for (LONG i = 1; i <= GetAttributeValueCount(parts); ++i) {
            ComPtr<LMObject> part = ListedObjectAt(scope, parts, i);
            if (part && ObjectHasAttribute(part, u"Representations"))
                ThrowIfFailed(scope, ListDiagramsForRepresentation(main, part, found));
        }
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDSvcs::ListDiagramsForRepresentation(Main& main, LMObject* object, bool& found)
{
    LMTraceScope scope(u"LMDBPFDSvcs::ListDiagramsForRepresentation");
    try {
        ResponseWriter* writer = lmmanagement::RequestWriter(scope, main);
        LMDBPFDXML xml(&main, 1);
        ComPtr<LMAttribute> representations;
        GetAttributeObject(object, u"Representations", representations);
        for (LONG i = 1; i <= GetAttributeValueCount(representations); ++i) {
            bool isObject = false;
            ComPtr<LMObject> representation = ValueObjectAt(scope, representations, i, isObject);
            ComPtr<LMObject> frame = representation ? GetObjectFrame(representation) : ComPtr<LMObject>();
            if (!frame || !main.ClassMember(frame, u"Schematic")) continue;
            ComPtr<LMAttribute> documents = FindObjectAttribute(frame, u"Documents", CComVariant());
            for (LONG d = 1; documents && d <= GetAttributeValueCount(documents); ++d) {
                ComPtr<LMObject> diagram = ValueObjectAt(scope, documents, d, isObject);
                if (!MayViewDiagram(main, diagram)) continue;
                found = true;
                ThrowIfFailed(scope, xml.MakeDocumentForObjectStatusXML(writer, diagram, representation));
            }
        }
    }
    LM_CATCH_FRAME(scope)
}
