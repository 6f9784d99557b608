// The SubClass element of an annotation element: what kind of drawn item it is, with the data
// only that kind has (the equipment annotation of an object symbol is written here).
#include "attributeaccess.h"
#include "main.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxml_annotationinternal.h"
#include "reading/lmdbpfdxmlelements.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "rules/lmdbpfdutils.h"

namespace {

using lmdbpfdxml::kWriterTraceLevel;

// Selects the extra data for a row. An enum with a switch is used here, not a member pointer as in
// the shape table, because the calls differ: the connector feature writer takes no document and an
// arrow needs just one attribute copy. None means that the child element alone tells the kind.
enum class SubClassWriter { None, Equipment, Label, Connector, ConnectorFeature, Arrow };

// Links a frame class to the name of the child element and to the step that fills it.
struct SubClassRow {
    const OLECHAR* frameClass;
    MainName element;
    SubClassWriter writer;
};

/// Tested in this order; the first frame class the item has decides.
constexpr SubClassRow kSubClasses[] = {
    {u"ObjectSymbol", MainName::EquipmentAnnotation, SubClassWriter::Equipment},
    {u"LabelSymbol", MainName::Label, SubClassWriter::Label},
    {u"Connector", MainName::Connector, SubClassWriter::Connector},
    {u"ConnectorFeature", MainName::ConnectorFeature, SubClassWriter::ConnectorFeature},
    {u"Annotation", MainName::Symbol, SubClassWriter::None},
    {u"Arrow", MainName::Arrow, SubClassWriter::Arrow},
    {u"Cloud", MainName::HoldCloud, SubClassWriter::None},
    {u"DrawingConnector", MainName::SheetConnector, SubClassWriter::None},
};

} // namespace

// Adds at most one child to subClass, the one for the first matching row. No match is a success
// that leaves subClass empty, unlike MakePrimitiveXML, which raises for an unknown class. Line,
// Circle and Text, for example, have a row in the shape table but none here.
HRESULT LMDBPFDXML::MakeSubClassXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement* subClass)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeSubClassXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        if (!item || !subClass) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        Main& main = *m_pMain;
        const Main::FrameClassName frameClass = main.GetFrameClass(item);
        for (const SubClassRow& row : kSubClasses) {
            if (!frameClass.Is(row.frameClass)) continue;
            ComPtr<IXMLDOMElement> child = lmdbpfdxml::CreateElement(scope, document, main.Name(row.element));
            // There is no default branch, so a new enumerator needs its own case here; without one
            // its element would be appended with no data.
            switch (row.writer) {
            case SubClassWriter::Equipment: ThrowIfFailed(scope, MakeEquipmentXML(item, document, child)); break;
            case SubClassWriter::Label: ThrowIfFailed(scope, MakeLabelXML(item, document, child)); break;
            case SubClassWriter::Connector:
                ThrowIfFailed(scope, MakeConnectorXML(item, document, child));
                break;
            case SubClassWriter::ConnectorFeature:
                ThrowIfFailed(scope, MakeConnectorFeatureXML(item, child));
                break;
            case SubClassWriter::Arrow:
                lmdbpfdxml::CopyAttributes(scope, *this, child, item, {{u"Orientation", MainName::Orientation}});
                break;
            case SubClassWriter::None: break;
            }
            // Appending comes after filling, so when a writer fails nothing is attached to
            // subClass.
            lmdbpfdxml::AppendChild(scope, subClass, child.Get());
            // This break ends the loop over the rows; those inside the switch leave only the
            // switch. Without it a later row could add a second child.
            break;
        }
    }
    LM_WRITER_CATCH(scope)
}

// Describes the object that the symbol represents, not the symbol itself: its type and, for
// bubbles and subflowsheets, one reference more. Each path returns through answer, except that of
// an item representing nothing, which succeeds with no attributes set.
HRESULT LMDBPFDXML::MakeEquipmentXML(LMObject* item, IXMLDOMDocument2* /*document*/, IXMLDOMElement* element)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeEquipmentXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        if (!item || !element) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        Main& main = *m_pMain;
        // A refused attribute does not stop the writer, whose answer is that of the last one
        // set; a refusal that is not the answer leaves no error object behind.
        HRESULT last = S_OK;
        // Remembers a refusal even after a later attribute succeeds, which last alone cannot do.
        bool refused = false;
        auto set = [&](BSTR name, const VARIANT& value) {
            last = element->setAttribute(name, value);
            refused = refused || FAILED(last);
        };
        // If Type is refused and SymbolReference is then accepted, last is S_OK and refused is
        // true, so the error object is cleared and S_OK returned. If SymbolReference is the one
        // refused, its failure is returned and the error object stays for the caller.
        auto answer = [&] {
            if (refused && SUCCEEDED(last)) SetErrorInfo(0, nullptr);
            return last;
        };
        ComPtr<LMObject> represented = main.Represented(item);
        if (!represented) return S_OK;
        // This test must come before the general case: bubbles get the fixed type name, other
        // objects the name of their own class. Without a Display attribute the answer is that of
        // setting Type.
        if (IsObjectClassMember(represented, u"Bubbles")) {
            // A bubble is drawn with the symbol it names itself.
            set(main.Name(MainName::Type), CComVariant(u"Bubbles"));
            if (ComPtr<LMAttribute> display = FindObjectAttribute(represented, u"Display", CComVariant()))
                set(main.Name(MainName::SymbolReference), CComVariant(GetAttributeXMLTextBSTR(display)));
            return answer();
        }
        set(main.Name(MainName::Type), CComVariant(GetClassName(GetObjectClass(represented))));
        if (!IsObjectClassMember(represented, u"Subflowsheet")) return answer();
        ComPtr<LMAttribute> sheetConnectors = FindObjectAttribute(represented, u"SheetConnectors", CComVariant());
        // The count is tested before value 1 is fetched, because value indexes start at 1 and an
        // empty list has no such value.
        if (!sheetConnectors || GetAttributeValueCount(sheetConnectors) < 1) return answer();
        // Only the first connector is named, and only when its id is positive: with connectors 41,
        // 42 and 43 the attribute becomes 41.
        if (LONG id = GetObjectId(GetAttributeObjectAtPtr(sheetConnectors, 1)); id > 0) {
            CComBSTR sheetConnector(u"SheetConnector");
            set(sheetConnector, CComVariant(id));
        }
        return answer();
    }
    LM_WRITER_CATCH(scope)
}
