// Label elements: the frame and case of a label and its field elements, the issued copy of its
// definition, and the label's leader lines.
#include "attributeaccess.h"
#include "labels/datafields.h"
#include "main.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxml_annotationinternal.h"
#include "reading/lmdbpfdxmlelements.h"
#include "rules/lmdbpfdutils.h"
#include "variantutil.h"

namespace {

using lmdbpfdxml::AppendChild;
using lmdbpfdxml::CreateElement;
using lmdbpfdxml::kWriterTraceLevel;

/// The id of Main's current document; 0 when there is none.
LONG CurrentDocumentId(Main& main)
{
    return GetObjectId(main.m_pCurrentDiagram);
}

/// Hands the definition's field trigger to this service, so later changes of what its fields show
/// reach the labels. The trigger is a convenience of the host: the label is written without it.
void ClaimLabelTrigger(LMObject* definition)
{
    // Failures of these calls are swallowed, and the error object they may leave on the thread is
    // cleared at the end, so that a later failure is not reported with this one's description.
    ComPtr<LMQTrigger> trigger;
    if (SUCCEEDED(definition->GetTrigger(CComBSTR(u"Label"), &trigger)) && trigger) {
        trigger->SetMode(0);
        trigger->SetService(CComBSTR(u"DrawingServices"));
    }
    SetErrorInfo(0, nullptr);
}

/// Gives the definition's data view the status of the document being written.
void SetDataviewStatus(LMComException& scope, LMObject* definition, LONG status)
{
    ComPtr<IDispatch> named;
    ThrowIfFailed(scope, definition->GetNamedObject(CComBSTR(u"Dataview"), &named));
    if (!named) return; // a definition without a data view has no status to keep
    ComPtr<LMQDataview> dataview;
    // The object is found by name as a plain IDispatch. One that is not an LMQDataview raises
    // here, whereas a missing one is passed over above.
    ThrowIfFailed(scope, named->QueryInterface(dataview.ReleaseAndGetAddressOf()));
    ThrowIfFailed(scope, dataview->SetStatus(status));
}

} // namespace

// Fills the caller's element in stages: Frame, then Case, then one child per field and unit of
// each template node. A missing definition or template ends the work early with S_OK, and the
// element keeps what was set up to then.
HRESULT LMDBPFDXML::MakeLabelXML(LMObject* label, IXMLDOMDocument2* document, IXMLDOMElement* element)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeLabelXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        Main& main = *m_pMain;
        if (!label) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        ComPtr<LMObject> labelled = GetHeldObject(label, u"LabelledObject", CComVariant(LM_CASE_BASE));
        // Frame is written only for a label whose labelled object is not itself an annotation and
        // has something in Represents; the id written is that of the represented object, not of
        // the labelled one.
        if (labelled && !main.FrameClass(labelled, u"Annotation")) {
            if (ComPtr<LMObject> frame = GetHeldObject(labelled, u"Represents", CComVariant(LM_CASE_BASE)))
                lmdbpfdxml::SetAttribute(scope, element, main.Name(MainName::Frame), CComVariant(GetObjectId(frame)));
        }

        ComPtr<LMObject> definition;
        main.GetLabelDefinition(definition, label, CurrentDocumentId(main), true);
        if (!definition) return S_OK;
        ClaimLabelTrigger(definition);
        ComPtr<LMObject> issued;
        // Succeeds with a null result when there is no issued copy. The field texts are then
        // passed on with a null issued text.
        ThrowIfFailed(scope, RetrieveIssuedLabelDefinition(label, issued));

        ComPtr<LMAttribute> cases;
        GetAttributeObject(definition, u"Cases", cases);
        // Attribute values are counted from 1, so this is the first entry of Cases.
        LONG firstCase = GetAttributeIntegerAt(cases, 1);
        lmdbpfdxml::SetAttribute(scope, element, main.Name(MainName::Case), CComVariant(firstCase));
        // The same m_status is handed to the field builder below, so the data view and the fields
        // are written for one status.
        SetDataviewStatus(scope, definition, m_status);

        // A template the store cannot give is reported to the host there; the label keeps its
        // frame and case.
        ComPtr<LMQTemplate> labelTemplate;
        if (FAILED(main.GetLabelTemplate(definition, labelTemplate, true))) SetErrorInfo(0, nullptr);
        if (!labelTemplate) return S_OK;

        LONG nodeCount = 0;
        ThrowIfFailed(scope, labelTemplate->GetNodeCount(&nodeCount));
        // Each node is combined with every field and every unit of the definition. With 2 nodes, 3
        // fields and 1 unit the builders are called 6 times for fields and 2 times for units.
        for (LONG k = 1; k <= nodeCount; ++k) {
            ComPtr<LMQTemplateNode> node;
            ThrowIfFailed(scope, labelTemplate->GetNode(k, &node));

            ComPtr<LMAttribute> fields;
            GetAttributeObject(definition, u"Fields", main.m_currentCase, fields);
            ComPtr<LMAttribute> issuedFields;
            if (issued) GetAttributeObject(issued, u"Fields", main.m_currentCase, issuedFields);
            LONG fieldCount = GetAttributeValueCount(fields);
            for (LONG j = 1; j <= fieldCount; ++j) {
                ComPtr<IXMLDOMElement> field = CreateElement(scope, document, main.Name(MainName::Field));
                CComBSTR text = GetAttributeXMLTextAtBSTR(fields, j);
                CComBSTR issuedText;
                // Current and issued texts are paired by position: field 2 of the definition is
                // set against field 2 of the issued copy.
                if (issuedFields) issuedText = GetAttributeXMLTextAtBSTR(issuedFields, j);
                DataFields builder;
                builder.m_pService = &main;
                HRESULT hr =
                    builder.MakeLabelDataFieldXML(field, document, definition, node, j, m_status, text, issuedText);
                ThrowIfFailed(scope, hr);
                // A success code other than S_OK means the node gives nothing for this field; the
                // element made for it is then never attached and goes away with its pointer.
                if (hr == S_OK) AppendChild(scope, element, field);
            }

            ComPtr<LMAttribute> units;
            GetAttributeObject(definition, u"Units", units);
            LONG unitCount = GetAttributeValueCount(units);
            // The units builder takes a position counted from 0, the attribute one counted from 1.
            // With two units, u = 0 reads value 1 and u = 1 reads value 2. The field loop above
            // passes its 1-based j to both.
            for (LONG u = 0; u < unitCount; ++u) {
                ComPtr<IXMLDOMElement> unitsField = CreateElement(scope, document, main.Name(MainName::UnitsField));
                CComBSTR unit = GetAttributeXMLTextAtBSTR(units, u + 1);
                DataFields builder;
                builder.m_pService = &main;
                HRESULT hr = builder.MakeLabelUnitsFieldXML(unitsField, document, definition, node, u, unit);
                ThrowIfFailed(scope, hr);
                if (hr == S_OK) AppendChild(scope, element, unitsField);
            }
        }
    }
    LM_WRITER_CATCH(scope)
}

// Looks through the elements drawn on the issued schematic of the current document for the copy
// whose PreviousId is the label's id. The result is reset first, so no current document, no issued
// schematic and no copy all answer S_OK with null.
HRESULT LMDBPFDXML::RetrieveIssuedLabelDefinition(LMObject* label, ComPtr<LMObject>& definition)
{
    LMTraceScope scope(u"LMDBPFDXML::RetrieveIssuedLabelDefinition", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        Main& main = *m_pMain;
        definition.Reset();
        if (!main.m_pCurrentDiagram) return S_OK;
        ComPtr<LMObject> issuedSchematic;
        main.DiagramSchematic(issuedSchematic, main.m_pCurrentDiagram, SchematicIssued);
        if (!issuedSchematic) return S_OK;
        LONG labelId = GetObjectId(label);
        LONG documentId = CurrentDocumentId(main);

        ComPtr<LMAttribute> elements;
        GetAttributeObject(issuedSchematic, u"DrawnElements", main.m_currentCase, elements);
        LONG count = GetAttributeValueCount(elements);
        for (LONG i = 1; i <= count; ++i) {
            ComPtr<LMObject> element;
            GetAttributeObjectAt(elements, i, element);
            // Tested before PreviousId is read, so other kinds of drawn element that carry the
            // same PreviousId are not taken for the label's copy.
            if (!element || !main.FrameClass(element, u"LabelSymbol")) continue;
            if (GetIntegerAttribute(element, u"PreviousId", main.m_currentCase) != labelId) continue;
            // The last copy in the list wins.
            main.GetLabelDefinition(definition, element, documentId, false);
        }
    }
    LM_WRITER_CATCH(scope)
}

// Adds one Leader per leader object of the label, with its points as children in stored order.
// Order matters, since the points are the successive corners of the line.
HRESULT LMDBPFDXML::MakeLeadersXML(LMObject* label, IXMLDOMDocument2* document, IXMLDOMElement* assemblyReference)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeLeadersXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        Main& main = *m_pMain;
        if (!label) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        // A label without this attribute simply has no leaders, which is not an error.
        if (!ObjectHasAttribute(label, u"Leaders")) return S_OK;
        ComPtr<LMAttribute> leaders;
        GetAttributeObject(label, u"Leaders", leaders);
        LONG leaderCount = GetAttributeValueCount(leaders);
        for (LONG i = 1; i <= leaderCount; ++i) {
            ComPtr<LMObject> leaderObject;
            GetAttributeObjectAt(leaders, i, leaderObject);
            if (!leaderObject) continue;
            ComPtr<LMAttribute> xs;
            ComPtr<LMAttribute> ys;
            GetAttributeObject(leaderObject, u"CoordinateX", xs);
            GetAttributeObject(leaderObject, u"CoordinateY", ys);
            // The x list sets the number of points; the y at position j belongs to the x at
            // position j.
            LONG count = GetAttributeValueCount(xs);
            if (count == 0) continue; // a leader without points draws nothing
            ComPtr<IXMLDOMElement> leader = CreateElement(scope, document, main.Name(MainName::Leader));
            for (LONG j = 1; j <= count; ++j) {
                ComPtr<IXMLDOMElement> point = CreateElement(scope, document, main.Name(MainName::Point2d));
                double x = GetAttributeRealAt(xs, j);
                double y = GetAttributeRealAt(ys, j);
                lmdbpfdxml::SetAttribute(scope, point, main.Name(MainName::Point2dX), CComVariant(x));
                lmdbpfdxml::SetAttribute(scope, point, main.Name(MainName::Point2dY), CComVariant(y));
                AppendChild(scope, leader, point);
            }
            // Attached only once all its points are in, so a failure midway leaves no partial
            // leader under the reference, though leaders finished earlier stay.
            AppendChild(scope, assemblyReference, leader);
        }
    }
    LM_WRITER_CATCH(scope)
}
