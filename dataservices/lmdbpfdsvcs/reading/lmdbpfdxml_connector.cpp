// Connector and connector-feature elements: where a drawn line starts and ends, which way it
// flows, what it carries, its bend points, gaps and style, and which connector a feature ends.
#include "attributeaccess.h"
#include "main.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxml_annotationinternal.h"
#include "reading/lmdbpfdxmlelements.h"
#include "rules/lmdbpfdutils.h"
#include "topology/direct.h"
#include "variantutil.h"
#include "win/wintext.h"

namespace {

using lmdbpfdxml::AppendChild;
using lmdbpfdxml::CreateElement;
using lmdbpfdxml::kWriterTraceLevel;

/// Whether a feature ends on an object symbol or a drawing connector rather than in open space.
bool IsAttached(LMObject* feature)
{
    // The connector is tried first, and the object symbol is looked up only when the feature holds
    // no connector. Termination and feature elements both rely on this test, so the two agree on
    // which ends count as attached.
    return HeldObject(feature, u"DrawingConnector") || HeldObject(feature, u"ObjectSymbol");
}

/// The attribute object (no qualifier); a class without it is raised as the read's failure.
ComPtr<LMAttribute> ListAttribute(LMObject* object, const OLECHAR* name)
{
    ComPtr<LMAttribute> attribute;
    GetAttributeObject(object, name, attribute);
    return attribute;
}

/// The "%.16g" text of a real, as a BSTR VARIANT.
CComVariant RealText(double value)
{
    // Sixteen significant digits are kept, so 0.1 is written as "0.1" and not with the trailing
    // noise that a longer format would show.
    CComBSTR text;
    VariantUtil::FormatForXML(&text, CComVariant(value));
    CComVariant result;
    // The new variant is empty and owns nothing, so its type can be set directly. Detach then
    // hands the string over to it: the variant frees the text, and without Detach both objects
    // would free the same string.
    result.vt = VT_BSTR;
    result.bstrVal = text.Detach();
    return result;
}

/// A failure the caller only reacts to by leaving an element out: its description is dropped.
HRESULT Quietly(HRESULT hr)
{
    // COM keeps the error description per thread. Left in place, it could later be taken for the
    // description of an unrelated failure. The code itself is passed on unchanged, so the caller
    // can still test it.
    if (FAILED(hr)) SetErrorInfo(0, nullptr);
    return hr;
}

} // namespace

// Builds the whole connector element from its parts. Each child is created, filled and only then
// appended, so a writer that fails never leaves a half-filled child in the connector. Ends,
// direction, type and style are required: a failure in one of them is raised and ends the
// connector.
HRESULT LMDBPFDXML::MakeConnectorXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement* connector)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeConnectorXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        Main& main = *m_pMain;
        ComPtr<IXMLDOMElement> start = CreateElement(scope, document, main.Name(MainName::ConnectorStart));
        ThrowIfFailed(scope, MakeConnectorStartXML(item, document, start));
        AppendChild(scope, connector, start);

        ComPtr<IXMLDOMElement> end = CreateElement(scope, document, main.Name(MainName::ConnectorEnd));
        ThrowIfFailed(scope, MakeConnectorEndXML(item, document, end));
        AppendChild(scope, connector, end);

        ThrowIfFailed(scope, AddConnectorDirection(connector, item));
        ThrowIfFailed(scope, AddConnectorType(connector, item));

        // Bend points and gaps are optional: whatever keeps them from being written leaves them out.
        ComPtr<IXMLDOMElement> points = CreateElement(scope, document, main.Name(MainName::IntermediatePoints));
        // A line without bend points is an ordinary case here: MakeInterpointsXML answers E_FAIL
        // for an empty list, and the element made for it is simply released without being
        // appended. Gaps below work the same way.
        if (SUCCEEDED(Quietly(MakeInterpointsXML(item, document, points)))) AppendChild(scope, connector, points);
        ComPtr<IXMLDOMElement> gapping = CreateElement(scope, document, main.Name(MainName::GappingStyle));
        if (SUCCEEDED(Quietly(MakeGappingXML(item, document, gapping)))) AppendChild(scope, connector, gapping);

        ComPtr<IXMLDOMElement> style = CreateElement(scope, document, main.Name(MainName::Style));
        ThrowIfFailed(scope, MakeStyleXML(item, document, style));
        AppendChild(scope, connector, style);
    }
    LM_WRITER_CATCH(scope)
}

namespace {

/// The termination writer of the feature held in the connector's end attribute; a connector
/// without that feature fails with "<writer>\nUnable to retrieve connectorfeature for connector <name>".
HRESULT WriteConnectorEnd(LMDBPFDXML& xml, const OLECHAR* writerName, const OLECHAR* endAttribute, LMObject* item,
                          IXMLDOMDocument2* document, IXMLDOMElement* element)
{
    // The scope carries the name of the public method that called, so a trace or error names the
    // start or the end writer and not this shared helper.
    LMTraceScope scope(writerName, kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        if (!item) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        ComPtr<LMObject> feature = HeldObject(item, endAttribute);
        if (!feature) {
            CComBSTR message(writerName);
            message.Append(u"\nUnable to retrieve connectorfeature for connector ");
            CComBSTR name;
            // The name only improves the message. If it cannot be read, the message is raised
            // without it, and the failure reported stays the missing feature.
            if (SUCCEEDED(item->GetName(CComVariant(), &name))) message.Append(name);
            lmdbpfdxml::Raise(scope, LM_LOCATION, E_FAIL, message);
        }
        // The result is stored in the scope instead of being thrown: the termination writer has a
        // scope of its own, and nothing remains to be done here after it.
        scope.Assign(xml.MakeConnectorTerminationXML(feature, document, element));
    }
    LM_WRITER_CATCH(scope)
}

} // namespace

HRESULT LMDBPFDXML::MakeConnectorStartXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement* start)
{
    return WriteConnectorEnd(*this, u"LMDBPFDXML::MakeConnectorStartXML", u"Start", item, document, start);
}

HRESULT LMDBPFDXML::MakeConnectorEndXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement* end)
{
    return WriteConnectorEnd(*this, u"LMDBPFDXML::MakeConnectorEndXML", u"End", item, document, end);
}

// Writes one end of a line in one of two forms. An end in open space gets a point, while an
// attached end gets a reference to the feature by id. The connect angle and the orthogonal flag
// are copied for both.
HRESULT LMDBPFDXML::MakeConnectorTerminationXML(LMObject* feature, IXMLDOMDocument2* document, IXMLDOMElement* end)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeConnectorTerminationXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        Main& main = *m_pMain;
        if (!feature) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        const bool attached = IsAttached(feature);
        lmdbpfdxml::CopyAttributes(scope, *this, end, feature,
                                   {{u"ConnectAngle", MainName::ConnectAngle},
                                    {u"Orthogonal", MainName::Orthogonal}});
        if (!attached) {
            ComPtr<IXMLDOMElement> point;
            ThrowIfFailed(scope, MakePointXML(feature, document, point.ReleaseAndGetAddressOf()));
            // The point writer can succeed without producing an element, so the pointer is tested
            // before it is appended.
            if (point) AppendChild(scope, end, point);
        } else {
            ComPtr<IXMLDOMElement> reference = CreateElement(scope, document, main.Name(MainName::ConnectorPointRef));
            lmdbpfdxml::CopyAttributes(scope, *this, reference, feature, {{u"ClientID", MainName::ClientId}});
            // A feature without an id of its own cannot be referred to: the reference is dropped.
            LONG id = GetObjectId(feature);
            // With id 57 the reference carries 57 and is appended. With id 0 the end keeps just
            // the attributes copied above and gets no child, though the call still succeeds.
            if (id > 0) {
                lmdbpfdxml::SetAttribute(scope, reference, main.Name(MainName::ServerReference), CComVariant(id));
                AppendChild(scope, end, reference);
            }
        }
    }
    LM_WRITER_CATCH(scope)
}

// Translates the recorded direction text into the word the client expects. An empty text becomes
// the unspecified word, a known text becomes its paired flow word, and a text missing from the
// table writes no attribute at all.
HRESULT LMDBPFDXML::AddConnectorDirection(IXMLDOMElement* connector, LMObject* item)
{
    LMTraceScope scope(u"LMDBPFDXML::AddConnectorDirection", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        using Name = Direct::DirectName;
        Direct direct(m_pMain);
        CComBSTR text;
        // The direction is read at Main's current case, so the result depends on the case that was
        // made current before the connector is written.
        GetNamedAttributeXMLText(item, direct.Name(Name::Direction), m_pMain->m_currentCase, text);
        BSTR flow = nullptr;
        if (text.Length() == 0) {
            flow = direct.Name(Name::Unspecified);
        } else {
            // Case is ignored in the comparison, and the first matching row wins, so the order of
            // the table matters if two rows share a recorded word.
            for (const Direct::FlowWord& word : Direct::kFlowWords)
                if (_wcsicmp(text, direct.Name(word.recorded)) == 0) {
                    flow = direct.Name(word.flow);
                    break;
                }
        }
        if (flow)
            lmdbpfdxml::SetAttribute(scope, connector, m_pMain->Name(MainName::FlowDirection), CComVariant(flow));
    }
    LM_WRITER_CATCH(scope)
}

HRESULT LMDBPFDXML::AddConnectorType(IXMLDOMElement* connector, LMObject* item)
{
    LMTraceScope scope(u"LMDBPFDXML::AddConnectorType", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        Main& main = *m_pMain;
        // An item that represents nothing is no error: the connector just stays without a type.
        ComPtr<LMObject> represented = main.Represented(item);
        if (!represented) return S_OK;
        BSTR type = main.Name(MainName::Type2);
        // Segments are tested before the piping system, so an object holding both is typed by its
        // segment. A segment with a pipe gives "Pipe" plus the pipe's id, a segment alone gives
        // "PipeSegment", and an object with neither attribute gets no type.
        if (ComPtr<LMObject> segment = HeldObject(represented, u"PipeSegments")) {
            if (ComPtr<LMObject> pipe = HeldObject(segment, u"PipeReference")) {
                lmdbpfdxml::SetAttribute(scope, connector, type, CComVariant(u"Pipe"));
                lmdbpfdxml::SetAttribute(scope, connector, main.Name(MainName::Pipe), CComVariant(GetObjectId(pipe)));
            } else {
                lmdbpfdxml::SetAttribute(scope, connector, type, CComVariant(u"PipeSegment"));
            }
        } else if (HeldObject(represented, u"PipingSystem")) {
            lmdbpfdxml::SetAttribute(scope, connector, type, CComVariant(u"Stream"));
        }
    }
    LM_WRITER_CATCH(scope)
}

HRESULT LMDBPFDXML::MakeInterpointsXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement* points)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeInterpointsXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        Main& main = *m_pMain;
        if (!item) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        // The three lists run in parallel: entry i of each describes the same point. A class
        // lacking one of them raises here, which MakeConnectorXML turns into a connector without
        // bend points.
        ComPtr<LMAttribute> xs = ListAttribute(item, u"ConnectorPointX");
        ComPtr<LMAttribute> ys = ListAttribute(item, u"ConnectorPointY");
        ComPtr<LMAttribute> statuses = ListAttribute(item, u"ConnectorPointStatus");
        // The count comes from the X list alone, and positions start at 1. With X {0.1, 0, 0.3}, Y
        // {0.2, 0.5, 0.4} and status {1, 1, 0}, the loop runs three times and writes just the
        // first point.
        LONG count = GetAttributeValueCount(xs);
        if (count == 0) return E_FAIL;
        for (LONG i = 1; i <= count; ++i) {
            double x = GetAttributeRealAt(xs, i);
            double y = GetAttributeRealAt(ys, i);
            LONG status = GetAttributeIntegerAt(statuses, i);
            // A point at a zero coordinate or without a status is no bend point the client can use.
            if (x == 0.0 || y == 0.0 || status == 0) continue;
            ComPtr<IXMLDOMElement> point = CreateElement(scope, document, main.Name(MainName::ConnectorPoint));
            // Coordinates go out as text already formatted by RealText, which fixes their
            // precision; the status is passed as an integer.
            lmdbpfdxml::SetAttribute(scope, point, main.Name(MainName::ConnectorPointX), RealText(x));
            lmdbpfdxml::SetAttribute(scope, point, main.Name(MainName::ConnectorPointY), RealText(y));
            lmdbpfdxml::SetAttribute(scope, point, main.Name(MainName::ConnectorPointStatus), CComVariant(status));
            AppendChild(scope, points, point);
        }
    }
    LM_WRITER_CATCH(scope)
}

HRESULT LMDBPFDXML::MakeGappingXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement* gapping)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeGappingXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        Main& main = *m_pMain;
        if (!item) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        ComPtr<LMAttribute> starts = ListAttribute(item, u"GapStartParameter");
        ComPtr<LMAttribute> finishes = ListAttribute(item, u"GapFinishParameter");
        // Start and finish values are paired by position, and the start list sets the number of
        // pairs. An empty list answers E_FAIL, the sign for the caller to leave out the gapping
        // element.
        LONG count = GetAttributeValueCount(starts);
        if (count == 0) return E_FAIL;
        for (LONG i = 1; i <= count; ++i) {
            double start = GetAttributeRealAt(starts, i);
            double finish = GetAttributeRealAt(finishes, i);
            if (start == 0.0 || finish == 0.0) continue;
            ComPtr<IXMLDOMElement> gap = CreateElement(scope, document, main.Name(MainName::Gap));
            // Unlike bend points, these values are passed as reals, so their text form is left to
            // SetAttribute.
            lmdbpfdxml::SetAttribute(scope, gap, main.Name(MainName::Start), CComVariant(start));
            lmdbpfdxml::SetAttribute(scope, gap, main.Name(MainName::Finish), CComVariant(finish));
            AppendChild(scope, gapping, gap);
        }
    }
    LM_WRITER_CATCH(scope)
}

HRESULT LMDBPFDXML::MakeConnectorFeatureXML(LMObject* feature, IXMLDOMElement* element)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeConnectorFeatureXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        if (!feature) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        // A feature in open space succeeds with the element untouched, so a caller cannot tell
        // from the result whether attributes were written.
        if (!IsAttached(feature)) return S_OK;
        LONG parentId = GetObjectId(HeldObject(feature, u"Parent"));
        CComBSTR side(u"");
        // The lookup answers null for a feature without this attribute, and the side then stays an
        // empty text instead of failing the element.
        if (ComPtr<LMAttribute> attribute = FindObjectAttribute(feature, u"ParentAttribute", CComVariant()))
            side = GetAttributeXMLTextBSTR(attribute);
        // A null text is replaced so that the attribute is set from a real string in each case.
        if (side.IsNull()) side = u"";
        lmdbpfdxml::CopyAttributes(scope, *this, element, feature, {{u"Definition", MainName::Definition}});
        lmdbpfdxml::SetAttribute(scope, element, CComBSTR(u"ConnectorReference"), CComVariant(parentId));
        lmdbpfdxml::SetAttribute(scope, element, CComBSTR(u"Side"), CComVariant(side));
    }
    LM_WRITER_CATCH(scope)
}
