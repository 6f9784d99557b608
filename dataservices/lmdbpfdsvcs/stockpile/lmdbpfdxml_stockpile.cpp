// The records of the stockpile: the views of an organisation (one group "Organisation" holding a
// leaf "View" per view) and the objects of a view (one group "View" holding a leaf
// "PresentedObjectReference" per object), each made from one record cleared before each leaf.
#include <cstdlib>
#include <limits>
#include <string>

#include "attributeaccess.h"
#include "main.h"
#include "management/managementinternal.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxml_annotationinternal.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "rules/lmdbpfdutils.h"
#include "stockpile/listobjects.h"
#include "stockpile/stockpileinternal.h"
#include "variantutil.h"
#include "win/wintext.h"

namespace {

using lmdbpfdxml::kWriterTraceLevel;

/// Opens the group Organisation named organisation from a new record and answers the record.
ComPtr<ResponseRecord> OpenOrganisation(LMComException& scope, Main& main, ResponseWriter* writer, BSTR organisation)
{
    if (!writer) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
    ComPtr<ResponseRecord> record;
    ThrowIfFailed(scope, writer->NewRecord(&record));
    if (!record) lmdbpfdxml::Raise(scope, LM_LOCATION, E_FAIL);
    lmdbpfdxml::SetField(scope, record, main.Name(MainName::OrganisationName), CComVariant(organisation));
    ThrowIfFailed(scope, writer->OpenGroup(main.Name(MainName::Organisation), record.Get()));
    return record;
}

/// One leaf View: FilterName, then Name, on the cleared record.
void AddView(LMComException& scope, Main& main, ResponseWriter* writer, ResponseRecord* record,
             const VARIANT& filterName, BSTR name)
{
    ThrowIfFailed(scope, record->Clear());
    lmdbpfdxml::SetField(scope, record, main.Name(MainName::FilterName), filterName);
    lmdbpfdxml::SetField(scope, record, main.Name(MainName::ViewName), CComVariant(name));
    ThrowIfFailed(scope, writer->AddElement(main.Name(MainName::View), record, nullptr));
}

void CloseOrganisation(LMComException& scope, ResponseWriter* writer)
{
    CComBSTR any(u"");
    ThrowIfFailed(scope, writer->CloseGroup(any));
}

/// The name a database view shows for its object; empty for an object without one.
using ViewNameOf = CComBSTR (*)(Main& main, LMObject* object);

CComBSTR DiagramViewName(Main& main, LMObject* diagram)
{
    CComBSTR name;
    main.DiagramName(name, diagram);
    return name;
}

CComBSTR PlotAreaViewName(Main&, LMObject* plotArea)
{
    return GetObjectName(plotArea);
}

/// The views of a database organisation: one per object of the set that is there, available and
/// named (an empty name is no name: a tab without a label could not be told from another).
void WriteObjectViews(LMComException& scope, Main& main, const SortedIdSet& ids, BSTR organisation, ViewNameOf nameOf)
{
    ResponseWriter* writer = main.m_pWriter.Get();
    ComPtr<ResponseRecord> record = OpenOrganisation(scope, main, writer, organisation);
    for (LONG id : ids) {
        ComPtr<LMObject> object = lmdbpfdxml::GetObjectById(scope, main, id);
        if (!object) continue;
        VARIANT_BOOL available = VARIANT_FALSE;
        ThrowIfFailed(scope, object->IsAvailable(&available));
        if (available == VARIANT_FALSE) continue;
        CComBSTR name = nameOf(main, object.Get());
        if (name.Length() == 0) continue;
        AddView(scope, main, writer, record.Get(), CComVariant(id), name);
    }
    CloseOrganisation(scope, writer);
}

} // namespace

HRESULT LMDBPFDXML::MakeStockpileViewsXML(ResponseWriter* writer, IXMLDOMElement* drawingItemView, BSTR organisation)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeStockpileViewsXML", kWriterTraceLevel);
    try {
        Main& main = *m_pMain;
        if (!drawingItemView) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        ComPtr<ResponseRecord> record = OpenOrganisation(scope, main, writer, organisation);
        lmstockpile::ForEachNamedChild(scope, drawingItemView, [&](IXMLDOMElement*, BSTR name) {
            AddView(scope, main, writer, record.Get(), CComVariant(name), name);
            return true;
        });
        CloseOrganisation(scope, writer);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDXML::MakeStockpileDiagramViewsXML(const SortedIdSet& ids, BSTR organisation)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeStockpileDiagramViewsXML", kWriterTraceLevel);
    try {
        WriteObjectViews(scope, *m_pMain, ids, organisation, DiagramViewName);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDXML::MakeStockpilePlotAreaViewsXML(const SortedIdSet& ids, BSTR organisation)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeStockpilePlotAreaViewsXML", kWriterTraceLevel);
    try {
        WriteObjectViews(scope, *m_pMain, ids, organisation, PlotAreaViewName);
    }
    LM_CATCH_FRAME(scope)
}

namespace {

/// The angle the client gives the end of a connection not drawn on the view's diagram.
constexpr double kDefaultEndAngle = 3.1415927;

bool TextIs(BSTR text, const OLECHAR* literal)
{
    CComBSTR other(literal);
    CComBSTR mine(text ? text : u"");
    return VarBstrCmp(mine, other, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
}

/// The text of the attribute's first value; null when the class lacks it or it holds none.
CComBSTR FirstValueText(LMObject* object, const OLECHAR* name)
{
    CComBSTR text;
    ComPtr<LMAttribute> attribute = FindObjectAttribute(object, name, CComVariant());
    if (attribute && GetAttributeValueCount(attribute) > 0 && IsAttributeValueSetAt(attribute, 1))
        GetAttributeXMLTextAt(attribute, 1, text);
    return text;
}

/// The angle at one end ("Start" or "End") of a drawn connector: its feature's ConnectAngle, 0
/// without a feature. A ConnectAngle that is not a real is raised.
double GetConnectAngle(LMObject* representation, const OLECHAR* end)
{
    ComPtr<LMObject> feature = GetHeldObject(representation, end, CComVariant(LM_CASE_BASE));
    return feature ? GetRealAttribute(feature.Get(), u"ConnectAngle", LM_CASE_BASE) : 0.0;
}

/// One end of a connection as a leaf shows it.
struct ConnectionEnd {
    const OLECHAR* link;     ///< the connection's attribute holding the link, and the leaf's field of its Item
    const OLECHAR* feature;  ///< the drawn connector's attribute of that end
    const OLECHAR* angle;
    const OLECHAR* position;
    double undrawnAngle;
};

constexpr ConnectionEnd kConnectionEnds[] = {
    {u"StartLink", u"Start", u"StartAngle", u"StartPosition", 0.0},
    {u"EndLink", u"End", u"EndAngle", u"EndPosition", kDefaultEndAngle},
};

/// The writer of one View group: the request's view and the record of every leaf.
class ObjectViewWriter {
public:
    ObjectViewWriter(LMComException& scope, LMDBPFDXML& xml, Main& main, const SortedIdSet& ids, BSTR viewName,
                     bool byDiagram, bool simulation)
        : scope_(scope), xml_(xml), main_(main), ids_(ids), viewName_(viewName), byDiagram_(byDiagram),
          simulation_(simulation)
    {
    }

    /// The leaf of one object on the cleared record.
    void WriteObject(ResponseRecord* record, LMObject* object)
    {
        record_ = record;
        CComBSTR name = GetObjectName(object);
        if (!name.IsNull()) Set(main_.Name(MainName::Name), CComVariant(name));
        if (ComPtr<LMClass> cls = GetObjectClass(object)) {
            CComBSTR type = GetClassName(cls.Get());
            if (!type.IsNull()) Set(main_.Name(MainName::Type), CComVariant(type));
        }
        const LONG id = GetObjectId(object);
        if (id > 0) Set(main_.Name(MainName::ServerReference), CComVariant(id));
        const bool pipe = IsObjectClassMember(object, u"Pipe");
        WriteDefaultSymbol(object, pipe);
        // The client chooses its ids afresh for what it drops; an old one would name a stale item.
        if (!pipe && !TextIs(viewName_, u"Pipes")) ResetClientId(object);
        if (!(simulation_ && WriteSimulationMapping(object))) WriteConversionSymbol(object);
        if (!IsObjectClassMember(object, u"Connection"))
            WriteConnections(object);
        else
            WriteConnectionEnds(object);
    }

private:
    void Set(BSTR field, const VARIANT& value) { lmdbpfdxml::SetField(scope_, record_, field, value); }
    void Set(const OLECHAR* field, const VARIANT& value) { lmdbpfdxml::SetField(scope_, record_, field, value); }

    void WriteDefaultSymbol(LMObject* object, bool pipe)
    {
        CComBSTR symbol;
        if (pipe)
            symbol = GetHeldObject(object, u"MainPipe", CComVariant(LM_CASE_BASE)) ? u"\\PPID\\Connections\\Branch.sym"
                                                                                    : u"\\PPID\\Connections\\Pipe.sym";
        else if (ObjectHasAttribute(object, u"Representations"))
            ThrowIfFailed(scope_, xml_.DefaultSymbolName(object, byDiagram_ ? viewName_ : xml_.AnyDiagram(), &symbol));
        else if (ObjectHasAttribute(object, u"DefaultSymbol")) // a class that is never drawn: its own symbol
            GetNamedAttributeXMLText(object, u"DefaultSymbol", main_.m_currentCase, symbol);
        if (symbol.Length() == 0) return;
        Set(main_.Name(MainName::DefaultSymbol), CComVariant(symbol));
    }

    /// A class without ClientId (a diagram set, for one) has nothing to reset.
    static void ResetClientId(LMObject* object)
    {
        if (ComPtr<LMAttribute> clientId = FindObjectAttribute(object, u"ClientId", CComVariant()))
            UnsetAttributeValue(clientId.Get(), 0);
    }

    /// MapReference and MapSymbol from the object's first mapping reference; whether MapSymbol was set.
    bool WriteSimulationMapping(LMObject* object)
    {
        if (!ObjectHasAttribute(object, u"MappingReferences")) return false;
        CComBSTR reference = FirstValueText(object, u"MappingReferences");
        if (reference.IsNull()) return false;
        const LONG mapped = LMDBPFDSvcs::ParseMappingReference(reference);
        if (mapped == 0) return false;
        Set(u"MapReference", CComVariant(mapped));
        CComBSTR symbol = LMDBPFDSvcs::ParseMappingReference(main_, mapped);
        if (symbol.Length() == 0) return false;
        Set(u"MapSymbol", CComVariant(symbol));
        return true;
    }

    /// MapSymbol from the class's method SymbolForDiagramConversion, when it has one and it answers text.
    void WriteConversionSymbol(LMObject* object)
    {
        CComVariant result;
        if (!lmstockpile::InvokeClassMethod(scope_, object, u"SymbolForDiagramConversion", result)) return;
        CComBSTR symbol;
        if (FAILED(VariantUtil::GetString(result, &symbol))) {
            SetErrorInfo(0, nullptr); // an answer that is no text names no symbol
            return;
        }
        if (FAILED(record_->SetField(CComBSTR(u"MapSymbol"), symbol.IsNull() ? CComVariant(u"") : CComVariant(symbol))))
            SetErrorInfo(0, nullptr);
    }

    /// The listed objects the object's links belong to, each id followed by a blank.
    void WriteConnections(LMObject* object)
    {
        if (!ObjectHasAttribute(object, u"ConnectionLinks")) return;
        ComPtr<LMAttribute> links = FindObjectAttribute(object, u"ConnectionLinks", CComVariant());
        if (!links) return;
        std::u16string text;
        const LONG count = GetAttributeValueCount(links);
        for (LONG i = 1; i <= count; ++i) {
            ComPtr<LMObject> link = GetAttributeObjectAtPtr(links, i);
            const LONG frameId = link ? GetObjectId(GetObjectFrame(link.Get()).Get()) : 0;
            if (!ids_.Contains(frameId)) continue;
            std::string digits = std::to_string(frameId) + " ";
            text.append(digits.begin(), digits.end());
        }
        Set(u"Connections", CComVariant(text.c_str()));
    }

    void WriteConnectionEnds(LMObject* connection)
    {
        WritePipingSystemMapping(connection);
        ComPtr<LMObject> representation;
        xml_.GetConnection(connection, viewName_, &representation); // not drawn there: the default angles
        for (const ConnectionEnd& end : kConnectionEnds) {
            ComPtr<LMObject> link = GetHeldObject(connection, end.link, CComVariant(LM_CASE_BASE));
            ComPtr<LMObject> item = link ? GetHeldObject(link.Get(), u"Item", CComVariant(LM_CASE_BASE)) : nullptr;
            if (!item) continue;
            Set(end.link, CComVariant(GetObjectId(item.Get())));
            Set(end.angle, CComVariant(representation ? GetConnectAngle(representation.Get(), end.feature)
                                                      : end.undrawnAngle));
            CComBSTR position;
            GetNamedAttributeXMLText(link.Get(), u"ConnectionPosition", LM_CASE_BASE, position);
            Set(end.position, CComVariant(position.IsNull() ? u"" : static_cast<const OLECHAR*>(position)));
        }
    }

    /// MapReference and MapSymbol of the first connection part of the piping system the
    /// connection's piping system maps to; nothing when any of it is missing.
    void WritePipingSystemMapping(LMObject* connection)
    {
        ComPtr<LMObject> system = GetHeldObject(connection, u"PipingSystem", CComVariant(LM_CASE_BASE));
        if (!system || !ObjectHasAttribute(system.Get(), u"MappingReferences")) return;
        CComBSTR reference = FirstValueText(system.Get(), u"MappingReferences");
        const LONG mapped = reference.IsNull() ? 0 : LMDBPFDSvcs::ParseMappingReference(reference);
        if (mapped <= 0) return;
        ComPtr<LMObject> target;
        if (FAILED(main_.m_pObjectStore->GetObject(mapped, &target))) {
            SetErrorInfo(0, nullptr); // a reference to nothing maps to nothing
            return;
        }
        if (!target || !IsObjectClassMember(target.Get(), u"PipingSystem")) return;
        ComPtr<LMAttribute> parts = FindObjectAttribute(target.Get(), u"ConnectionParts", CComVariant());
        ComPtr<LMObject> part = parts && GetAttributeValueCount(parts) > 0 ? GetAttributeObjectAtPtr(parts, 1) : nullptr;
        if (!part) return;
        const LONG partId = GetObjectId(part.Get());
        Set(u"MapReference", CComVariant(partId));
        CComBSTR symbol = LMDBPFDSvcs::ParseMappingReference(main_, partId);
        Set(u"MapSymbol", CComVariant(symbol.IsNull() ? u"" : static_cast<const OLECHAR*>(symbol)));
    }

    LMComException& scope_;
    LMDBPFDXML& xml_;
    Main& main_;
    const SortedIdSet& ids_;
    BSTR viewName_;
    bool byDiagram_;
    bool simulation_;
    ResponseRecord* record_ = nullptr;
};

} // namespace

HRESULT LMDBPFDXML::MakeStockpileObjectViewsXML(const SortedIdSet& ids, const VARIANT& name,
                                                const VARIANT& filterName, const VARIANT& parent, BSTR diagramClass,
                                                bool simulationDiagram)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeStockpileObjectViewsXML", kWriterTraceLevel);
    try {
        Main& main = *m_pMain;
        ResponseWriter* writer = lmmanagement::RequestWriter(scope, main);
        ComPtr<ResponseRecord> record;
        ThrowIfFailed(scope, writer->NewRecord(&record));
        if (!record) return S_OK;
        lmdbpfdxml::SetField(scope, record.Get(), main.Name(MainName::ViewName), name);
        lmdbpfdxml::SetField(scope, record.Get(), main.Name(MainName::FilterName), filterName);
        lmdbpfdxml::SetField(scope, record.Get(), main.Name(MainName::ViewParent), parent);
        const bool byDiagram = parent.vt == VT_BSTR && TextIs(parent.bstrVal, u"By Diagram");
        if (byDiagram)
            lmdbpfdxml::SetField(scope, record.Get(), u"DiagramClass",
                                 CComVariant(diagramClass ? static_cast<const OLECHAR*>(diagramClass) : u""));
        ThrowIfFailed(scope, writer->OpenGroup(main.Name(MainName::View), record.Get()));

        CComBSTR viewName(name.vt == VT_BSTR ? name.bstrVal : nullptr);
        ObjectViewWriter view(scope, *this, main, ids, viewName, byDiagram, simulationDiagram);
        for (LONG id : ids) {
            if (id == std::numeric_limits<LONG>::min()) continue; // has no positive counterpart
            ThrowIfFailed(scope, record->Clear());
            ComPtr<LMObject> object = lmdbpfdxml::GetObjectById(scope, main, std::labs(id));
            if (!object) continue;
            VARIANT_BOOL editable = VARIANT_FALSE;
            ThrowIfFailed(scope, object->IsEditable(&editable));
            if (editable == VARIANT_FALSE) continue;
            view.WriteObject(record.Get(), object.Get());
            ThrowIfFailed(scope, writer->AddElement(main.Name(MainName::PresentedObjectReference), record.Get(), nullptr));
        }
        CComBSTR any(u"");
        ThrowIfFailed(scope, writer->CloseGroup(any));
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDXML::GetConnection(LMObject* object, BSTR diagramName, LMObject** representation)
{
    LMTraceScope scope(u"LMDBPFDXML::GetConnection", kWriterTraceLevel);
    try {
        CheckPointerArgument(representation, u"LMDBPFDXML::GetConnection", LM_LOCATION);
        ComPtr<LMAttribute> representations = FindObjectAttribute(object, u"Representations", CComVariant());
        const LONG count = representations ? GetAttributeValueCount(representations) : 0;
        for (LONG i = 1; i <= count; ++i) {
            ComPtr<LMObject> drawn = GetAttributeObjectAtPtr(representations, i);
            if (drawn && lmdbpfdxml::LiesOnDiagram(*m_pMain, drawn.Get(), diagramName)) {
                *representation = drawn.Detach();
                return S_OK;
            }
        }
    } catch (...) {
        // Not found: the caller writes the angles of a connection that is not drawn there.
    }
    return S_OK;
}

LONG LMDBPFDSvcs::ParseMappingReference(BSTR reference)
{
    LMTraceScope scope(u"LMDBPFDSvcs::ParseMappingReference");
    try {
        ComPtr<IXMLDOMDocument2> document = lmdbpfdxml::NewDocument(scope);
        VARIANT_BOOL loaded = VARIANT_FALSE;
        HRESULT hr = document->loadXML(reference, &loaded);
        if (FAILED(hr)) lmdbpfdxml::Raise(scope, LM_LOCATION, hr, u"Failed to load XML for LMDBPFDSvcs::ListObjects");
        if (loaded == VARIANT_FALSE) return 0;
        ComPtr<IXMLDOMElement> root;
        ThrowIfFailed(scope, document->get_documentElement(&root));
        if (!root) return 0;
        CComVariant id;
        ThrowIfFailed(scope, root->getAttribute(CComBSTR(u"Id"), &id));
        return id.vt == VT_BSTR && id.bstrVal ? _wtol(id.bstrVal) : 0;
    } catch (const LMComException&) {
        // A reference that cannot be read names nothing.
    }
    return 0;
}

CComBSTR LMDBPFDSvcs::ParseMappingReference(Main& main, LONG id)
{
    LMTraceScope scope(u"LMDBPFDSvcs::ParseMappingReference");
    CComBSTR symbol(u"");
    try {
        ComPtr<LMObject> object = lmdbpfdxml::GetObjectById(scope, main, id);
        if (!object) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        GetNamedAttributeXMLText(object.Get(), u"DefaultSymbol", main.m_currentCase, symbol);
        if (symbol.IsNull()) symbol = u"";
    } catch (...) {
        symbol = u""; // an object that cannot be read has no symbol
    }
    return symbol;
}
