// Unit sets of diagrams: "RadAzuDiagram::DiagramUnitSet" switches every label of one diagram to
// another unit set; the automation method ChangeDiagramDimensionSet switches those of every
// diagram of the database and gathers the diagrams that fail into one message.
#include "attributeaccess.h"
#include "com/enumvariant.h"
#include "containers.h"
#include "dataservicemap.h"
#include "labels/labelrequests.h"
#include "main.h"
#include "reading/currentdiagramscope.h"
#include "reading/rootparser.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutilsinternal.h"

namespace {

namespace DiagramUnitSetAttribute {
// The schema table below ties these ids to the attribute names, and SetAttribute tells the
// attributes apart by them alone, so a new attribute needs an entry in all three places.
enum : ULONG { DocumentId = 1, Name = 2 };
}

// The element's own id is 0 and the handler ignores it, as there is no second element to tell it
// from.
const SAXSchemaRecord kDiagramUnitSetSchema[] = {
    {SAXRecordTableStart, nullptr, 0},
    {SAXRecordElement, u"DiagramUnitSet", 0},
    {SAXRecordAttributeInteger, u"DocumentId", DiagramUnitSetAttribute::DocumentId},
    {SAXRecordAttributeString, u"Name", DiagramUnitSetAttribute::Name},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

class DiagramUnitSetSchema : public SAXSchemaParser {
public:
    const SAXSchemaRecord* GetSchemaTable() override { return kDiagramUnitSetSchema; }
};

// Gathers the attributes of one element and does the work at the element's end, when both are
// known whatever order the request gives them in.
class DiagramUnitSetHandler : public DefaultSAXSchemaElementHandler {
public:
    explicit DiagramUnitSetHandler(Main* main) noexcept : m_pMain(main) {}
    HRESULT OnElementStart(ULONG) override
    {
        // Cleared at each start so that an element without one of the attributes does not inherit
        // the value of the element before it.
        m_documentId = 0;
        m_name.Empty();
        return S_OK;
    }
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override
    {
        if (attributeId == DiagramUnitSetAttribute::DocumentId) m_documentId = value.integer;
        if (attributeId == DiagramUnitSetAttribute::Name && value.text) {
            m_name = value.text;
            // The source text was not null here, so a null copy can only mean that the allocation
            // failed.
            if (m_name.IsNull()) return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    HRESULT OnElementEnd(ULONG) override
    {
        LMTraceScope scope(u"LMDBPFDSvcs::DiagramUnitSet");
        try {
            ComPtr<LMObject> document = lmlabels::ObjectById(scope, *m_pMain, m_documentId);
            // The authorisation comes before the first label is touched, and it also runs when the
            // id gave no object; in that case no label is changed afterwards.
            m_pMain->Authorise(LMDBPFDSvcs::PrivilegeNeed::Author, {document.Get()});
            if (document) ThrowIfFailed(scope, m_pMain->ChangeDiagramLabelsDimensionSet(document, m_name));
        }
        LM_CATCH_FRAME(scope)
    }

private:
    Main* m_pMain;
    LONG m_documentId = 0;
    CComBSTR m_name; ///< null when the request names none
};

/// The line of a diagram that failed: the failure's description (the Desc of an "<LMError"),
/// else the system's text of hr; " - " and the diagram's name when it has one.
CComBSTR FailureLine(LMComException& scope, LMObject* diagram, HRESULT hr)
{
    CComBSTR description;
    ComPtr<IErrorInfo> info;
    // GetErrorInfo hands over the thread's error object and clears it, so it has to run before
    // calls such as GetName that could replace it.
    if (GetErrorInfo(0, &info) == S_OK && info) {
        CComBSTR text;
        info->GetDescription(&text);
        ThrowIfFailed(scope, MergeLMErrorDescription(text, &description));
    }
    CComBSTR line = description.Length() ? description : FormatSystemMessage(hr);
    line.Append(u" - ");
    CComBSTR name;
    ThrowIfFailed(scope, diagram->GetName(CComVariant(false), &name));
    line.Append(name);
    if (line.IsNull()) lmdbpfdutils::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
    return line;
}

/// Each diagram of the database, in the class collection's order; an item that is no object of
/// the model raises E_POINTER.
template <class Visit>
void ForEachDiagram(LMComException& scope, Main& main, Visit visit)
{
    if (!main.m_pClassLibrary) lmdbpfdutils::Raise(scope, LM_LOCATION, E_UNEXPECTED);
    ComPtr<LMClass> cls;
    ThrowIfFailed(scope, main.m_pClassLibrary->GetClass(CComBSTR(u"Diagram"), &cls));
    // A model without this class has no diagrams to visit, which counts as success; so does a
    // collection that gives no enumerator.
    if (!cls) return;
    ComPtr<LMInstanceCollection> instances;
    ThrowIfFailed(scope, cls->GetInstances(&instances));
    ComPtr<IUnknown> unknown;
    if (!instances || FAILED(instances->GetEnumerator(&unknown)) || !unknown) return;
    ComPtr<IEnumVARIANT> items;
    if (FAILED(unknown->QueryInterface(items.ReleaseAndGetAddressOf()))) return;
    // Drops error information left by earlier calls, since FailureLine would otherwise take it for
    // the description of a diagram's own failure.
    SetErrorInfo(0, nullptr);
    for (;;) {
        CComVariant item;
        ULONG fetched = 0;
        // Next answers S_FALSE at the end of the collection; a failure code ends the walk in the
        // same way.
        if (items->Next(1, &item, &fetched) != S_OK) break;
        // punkVal serves both types because IDispatch derives from IUnknown and the two pointers
        // share the VARIANT's union.
        if ((item.vt != VT_DISPATCH && item.vt != VT_UNKNOWN) || !item.punkVal) continue;
        ComPtr<LMObject> diagram;
        if (FAILED(item.punkVal->QueryInterface(diagram.ReleaseAndGetAddressOf())))
            lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
        // The pointer is borrowed: it is released when this pass of the loop ends, so a visitor
        // that keeps the diagram must take its own reference.
        visit(diagram.Get());
    }
}

} // namespace

// Goes through the drawn elements of the diagram's current schematic and changes those that are
// labels. The first label that fails ends the walk with its error, and labels changed before it
// are not put back here.
HRESULT Main::ChangeDiagramLabelsDimensionSet(LMObject* diagram, const OLECHAR* unitSet)
{
    LMTraceScope scope(u"Main::ChangeDiagramLabelsDimensionSet");
    try {
        if (!diagram) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
        LONG documentId = 0;
        ThrowIfFailed(scope, diagram->GetId(&documentId));
        CurrentDiagramScope current(*this, diagram);
        ComPtr<LMObject> schematic;
        DiagramSchematic(schematic, diagram, SchematicCurrent);
        // A diagram without a current schematic has no labels to change and counts as a success,
        // so the bulk method lists no failure for it.
        if (!schematic) return S_OK;
        ComPtr<LMAttribute> elements;
        const LONG count = lmlabels::ValuesOf(schematic, u"DrawnElements", elements);
        // Attribute values are numbered from 1, so the last one is value count itself.
        for (LONG i = 1; i <= count; ++i) {
            if (!IsAttributeValueSetAt(elements, i)) continue;
            ComPtr<LMObject> element = GetAttributeObjectAtPtr(elements, i);
            if (!element) break;
            if (FrameClass(element, u"LabelSymbol"))
                ThrowIfFailed(scope, ChangeLabelDimensionSet(element, documentId, unitSet));
        }
    }
    LM_CATCH_FRAME(scope)
}

// Takes each diagram by itself: a failure becomes a line of text instead of an exception, so the
// remaining diagrams are still changed.
HRESULT Main::ChangeDiagramDimensionSet(BSTR bsNewDimension)
{
    LMTraceScope scope(u"Main::ChangeDiagramDimensionSet");
    try {
        SortedStringSet failures;
        // It names no diagram: the labels it rewrites are weighed where they are when the call
        // ends, and a refusal names the first diagram refused.
        ForEachDiagram(scope, *this, [&](LMObject* diagram) {
            const HRESULT hr = ChangeDiagramLabelsDimensionSet(diagram, bsNewDimension);
            if (SUCCEEDED(hr)) return;
            failures.Insert(FailureLine(scope, diagram, hr));
            // Building the line may itself have left error information; clearing it keeps this
            // diagram's text away from the next diagram that fails.
            SetErrorInfo(0, nullptr);
        });
        if (failures.Count() == 0) return S_OK;
        CComBSTR message(u"The following error(s) occured while changing the dimension set...\n\n");
        // The line break goes before each line but the first, so two failures give the heading, an
        // empty line, the first line, a break and the second line, with nothing after it.
        for (LONG i = 0; i < failures.Count(); ++i) {
            if (i > 0) message.Append(u"\n");
            message.Append(failures[i]);
        }
        if (message.IsNull()) lmdbpfdutils::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
        // Failed diagrams are told through the message and not through the result: the method
        // fails here only if the message cannot be reported.
        ThrowIfFailed(scope, m_messages.ReportMessage(message));
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDSvcs::DiagramUnitSet(Main& main, BSTR requestText)
{
    return lmlabels::ServeLabelRequest<RootParser<DiagramUnitSetSchema, DiagramUnitSetHandler>>(
        main, requestText, u"LMDBPFDSvcs::DiagramUnitSet");
}
