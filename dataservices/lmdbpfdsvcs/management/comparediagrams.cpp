// "RadAzuDiagram::CompareDiagrams": what differs between a review state of one diagram and a
// state of the same or another diagram, answered as highlights addressed to the first diagram:
// red what changed, blue what the first state has alone, and the second state's elements that
// nothing matched. The comparison of two drawn elements is here too.
#include "management/comparediagrams.h"

#include <algorithm>
#include <optional>

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "management/managementinternal.h"
#include "reading/currentdiagramscope.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"
#include "variantutil.h"
#include "win/wintext.h"

// ---- Two drawn elements

namespace {

double Real(LMObject* element, const OLECHAR* name)
{
    return GetRealAttribute(element, name, LM_CASE_BASE);
}

CComBSTR Text(LMObject* element, const OLECHAR* name)
{
    CComBSTR text;
    GetNamedAttributeXMLText(element, name, LM_CASE_BASE, text);
    return text;
}

/// Texts compare with case; a missing text is the empty one.
bool TextsDiffer(const CComBSTR& a, const CComBSTR& b)
{
    return VarBstrCmp(a, b, LOCALE_USER_DEFAULT, 0) != VARCMP_EQ;
}

/// Reals compare exactly: no tolerance, and a NaN equals nothing.
bool RealsDiffer(double a, double b)
{
    return !(a == b);
}

/// Whether the two connectors' points differ: their count, or at any position x, y or status.
bool PointsDiffer(LMObject* first, LMObject* second)
{
    ComPtr<LMAttribute> xs[2], ys[2], statuses[2];
    LMObject* connectors[2] = {first, second};
    for (int c = 0; c < 2; ++c) {
        GetAttributeObject(connectors[c], u"ConnectorPointX", xs[c]);
        GetAttributeObject(connectors[c], u"ConnectorPointY", ys[c]);
        GetAttributeObject(connectors[c], u"ConnectorPointStatus", statuses[c]);
    }
    const LONG count = GetAttributeValueCount(xs[0]);
    if (count != GetAttributeValueCount(xs[1])) return true;
    bool differ = false;
    // Every position is read, also past a difference: an unreadable value fails the comparison.
    for (LONG k = 1; k <= count; ++k) {
        if (RealsDiffer(GetAttributeRealAt(xs[0], k), GetAttributeRealAt(xs[1], k)) ||
            RealsDiffer(GetAttributeRealAt(ys[0], k), GetAttributeRealAt(ys[1], k)) ||
            GetAttributeIntegerAt(statuses[0], k) != GetAttributeIntegerAt(statuses[1], k))
            differ = true;
    }
    return differ;
}

/// Whether the connectors' ends of that name differ in place; a missing end differs always.
bool EndsDiffer(LMObject* first, LMObject* second, const OLECHAR* end)
{
    ComPtr<LMObject> a = GetHeldObject(first, end);
    ComPtr<LMObject> b = GetHeldObject(second, end);
    if (!a || !b) return true;
    return RealsDiffer(Real(a, u"X"), Real(b, u"X")) || RealsDiffer(Real(a, u"Y"), Real(b, u"Y"));
}

} // namespace

bool LMDBPFDSvcs::CompareObjectSymbols(Main&, LMObject* first, LMObject* second)
{
    LMTraceScope scope(u"LMDBPFDSvcs::CompareObjectSymbols");
    for (const OLECHAR* name : {u"X", u"Y", u"Scale", u"Rotation", u"LineWidth"})
        if (RealsDiffer(Real(first, name), Real(second, name))) return true;
    const CComBSTR secondStyle = Text(second, u"LineStyle");
    return TextsDiffer(Text(first, u"LineStyle"), secondStyle);
}

bool LMDBPFDSvcs::CompareConnectors(Main&, LMObject* first, LMObject* second)
{
    LMTraceScope scope(u"LMDBPFDSvcs::CompareConnectors");
    if (!first || !second) scope.Throw(LM_LOCATION, E_POINTER, nullptr);
    if (TextsDiffer(Text(first, u"Category"), Text(second, u"Category")) ||
        TextsDiffer(Text(first, u"LineStyle"), Text(second, u"LineStyle")) ||
        RealsDiffer(Real(first, u"LineWidth"), Real(second, u"LineWidth")) ||
        TextsDiffer(Text(first, u"Direction"), Text(second, u"Direction")))
        return true;
    if (PointsDiffer(first, second)) return true;
    return EndsDiffer(first, second, u"Start") || EndsDiffer(first, second, u"End");
}

// ---- The request

namespace {

const SAXSchemaRecord kCompareDiagramsSchema[] = {
    {SAXRecordTableStart, nullptr, 0},
    {SAXRecordElement, u"XMLMessage", CompareDiagramsId::XMLMessage},
    {SAXRecordChild, nullptr, CompareDiagramsId::CompareDiagrams},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordElement, u"CompareDiagrams", CompareDiagramsId::CompareDiagrams},
    {SAXRecordChild, nullptr, CompareDiagramsId::Diagram1},
    {SAXRecordChild, nullptr, CompareDiagramsId::Diagram2},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordElement, u"Diagram1", CompareDiagramsId::Diagram1},
    {SAXRecordAttributeInteger, u"DocumentId1", CompareDiagramsId::DocumentId1},
    {SAXRecordAttributeInteger, u"Status1", CompareDiagramsId::Status1},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordElement, u"Diagram2", CompareDiagramsId::Diagram2},
    {SAXRecordAttributeInteger, u"DocumentId2", CompareDiagramsId::DocumentId2},
    {SAXRecordAttributeInteger, u"Status2", CompareDiagramsId::Status2},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

/// The drawn element at a 1-based position of a list; null for a hole or a value without one.
ComPtr<LMObject> ElementAt(LMAttribute* drawn, LONG position)
{
    if (!IsAttributeValueSetAt(drawn, position)) return nullptr;
    return GetAttributeObjectAtPtr(drawn, position);
}

ComPtr<LMAttribute> DrawnElements(LMComException& scope, LMObject* schematic)
{
    if (!schematic) scope.Throw(LM_LOCATION, E_POINTER, nullptr);
    ComPtr<LMAttribute> drawn;
    GetAttributeObject(schematic, u"DrawnElements", drawn);
    return drawn;
}

/// The diagram of a request's id: E_FAIL "<which> no longer exists ..." when the store does not
/// have it, "Object %ld is not a diagram" for another object; null when the store has it but
/// cannot hand it out.
ComPtr<LMObject> DiagramOf(LMComException& scope, Main& main, LONG id, const OLECHAR* which)
{
    if (!main.m_pObjectStore) scope.Throw(LM_LOCATION, E_UNEXPECTED, u"The data service has not been initialised");
    VARIANT_BOOL exists = VARIANT_FALSE;
    if (FAILED(main.m_pObjectStore->ObjectExists(id, &exists))) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_FAIL, u"%ls no longer exists in the workspace.\nIt may have been deleted by another user.",
                    which);
    }
    ComPtr<LMObject> diagram;
    if (exists) ThrowIfFailed(scope, main.m_pObjectStore->GetObject(id, &diagram));
    if (diagram && !main.ClassMember(diagram, u"Diagram")) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_FAIL, u"Object %ld is not a diagram", id);
    }
    return diagram;
}

/// The schematic of a diagram at a status, which the diagram must have reached.
ComPtr<LMObject> SchematicOf(LMComException& scope, Main& main, LMObject* diagram, LONG status, LONG id,
                             const OLECHAR* which)
{
    if (!main.ValidateDiagramStatus(diagram, status)) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_FAIL, u"Invalid status for %ls: %ld", which, id);
    }
    ComPtr<LMObject> schematic;
    main.DiagramSchematic(schematic, diagram, status);
    return schematic;
}

/// The object an element of the first schematic shows: at status 1 its own Represents, else
/// that of the current element it was copied from. A copy whose source is gone shows nothing.
ComPtr<LMObject> RepresentedObject(CompareDiagramsParser& parser, LMObject* element)
{
    if (parser.m_status1 == SchematicCurrent) return GetHeldObject(element, u"Represents", CComVariant(LM_CASE_BASE));
    ComPtr<LMObject> source = LMDBPFDSvcs::GetRepresentsFromCurrentSchematic(parser.m_main, element);
    return source ? GetHeldObject(source, u"Represents", CComVariant(LM_CASE_BASE)) : nullptr;
}

/// The id of the current element that an element of a state stands for, by which it pairs: in
/// the current state its own, in a review copy the one it was copied from (0 when it names none).
/// Within one diagram an element of the current state that is itself a copy takes no part
/// (none). So two states of one diagram pair the same elements in either order.
std::optional<LONG> StandsFor(LMObject* element, LONG status, bool withinDiagram)
{
    if (status == SchematicCurrent && !withinDiagram) return GetObjectId(element);
    ComPtr<LMAttribute> previous = FindObjectAttribute(element, u"PreviousId", CComVariant());
    if (status == SchematicCurrent) {
        if (!previous || IsAttributeValueSet(previous)) return std::nullopt;
        return GetObjectId(element);
    }
    bool copied = false;
    const LONG source = previous ? GetAttributeInteger(previous, &copied) : 0;
    return copied && source > 0 ? source : 0;
}

/// The first pass over the second schematic: every representation it draws is gone until
/// something matches it, and every element is indexed by the id it stands for.
void IndexSecondSchematic(LMComException& scope, CompareDiagramsParser& parser, LMAttribute* drawn)
{
    Main& main = parser.m_main;
    parser.m_index.clear();
    parser.m_matched.clear();
    parser.m_secondDrawn = drawn;
    std::vector<LONG> representations;
    const LONG count = GetAttributeValueCount(drawn);
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<LMObject> element = ElementAt(drawn, i);
        if (!element || main.ClassMember(element, u"LabelSymbol")) continue;
        const std::optional<LONG> key = StandsFor(element, parser.m_status2, !parser.m_acrossDiagrams);
        if (!key) continue;
        if (IsObjectClassMember(element, u"Representation")) representations.push_back(GetObjectId(element));
        if (*key > 0) parser.m_index.push_back({*key, i});
    }
    std::sort(parser.m_index.begin(), parser.m_index.end());
    std::sort(representations.begin(), representations.end());
    if (!parser.m_deleted.InsertAscending(representations.data(), static_cast<ULONG>(representations.size())))
        scope.Throw(LM_LOCATION, E_OUTOFMEMORY, nullptr);
}

/// The matched elements leave the deleted set, all in one pass.
void ForgetMatched(CompareDiagramsParser& parser)
{
    std::sort(parser.m_matched.begin(), parser.m_matched.end());
    parser.m_matched.erase(std::unique(parser.m_matched.begin(), parser.m_matched.end()), parser.m_matched.end());
    parser.m_deleted.RemoveAscending(parser.m_matched.data(), static_cast<ULONG>(parser.m_matched.size()));
    parser.m_matched.clear();
    parser.m_index.clear();
    parser.m_secondDrawn.Reset();
}

/// The indexed elements of the second schematic found by the id, in order of position.
std::pair<CompareDiagramsParser::ElementIndex::const_iterator, CompareDiagramsParser::ElementIndex::const_iterator>
FoundBy(const CompareDiagramsParser& parser, LONG id)
{
    return std::equal_range(parser.m_index.begin(), parser.m_index.end(), CompareDiagramsParser::Placed{id, 0},
                            [](const CompareDiagramsParser::Placed& a, const CompareDiagramsParser::Placed& b) {
                                return a.key < b.key;
                            });
}

/// Within one diagram: the first element of the second schematic, wherever it stands, that
/// stands for the same current element; null when there is none.
ComPtr<LMObject> CounterpartOf(CompareDiagramsParser& parser, LONG standsFor)
{
    if (standsFor < 1) return nullptr;
    const auto found = FoundBy(parser, standsFor);
    if (found.first == found.second) return nullptr;
    return GetAttributeObjectAtPtr(parser.m_secondDrawn, found.first->position);
}

/// Pairs an element of the first schematic, within one diagram, with the element of the second
/// that stands for the same current element.
void PairWithinDiagram(LMComException& scope, CompareDiagramsParser& parser, LMObject* element)
{
    const std::optional<LONG> key = StandsFor(element, parser.m_status1, true);
    if (!key) return;
    ComPtr<LMObject> counterpart = CounterpartOf(parser, *key);
    if (!counterpart) {
        parser.m_added.Insert(GetObjectId(element));
        return;
    }
    ThrowIfFailed(scope, LMDBPFDSvcs::CompareDrawnElements(parser, element, counterpart));
    parser.m_matched.push_back(GetObjectId(counterpart));
}

/// Pairs an element of the first schematic, across diagrams, through the object it shows, or
/// else through one of the object's IDWF references.
void PairAcrossDiagrams(CompareDiagramsParser& parser, LMObject* element)
{
    ComPtr<LMObject> object = RepresentedObject(parser, element);
    if (!object) return;
    bool found = LMDBPFDSvcs::CompareSchematics(parser, object, element, parser.m_secondDrawn);
    if (!found) {
        ComPtr<LMAttribute> references;
        GetAttributeObject(object, u"IDWFReferences", references);
        const LONG count = GetAttributeValueCount(references);
        for (LONG j = 1; j <= count && !found; ++j) {
            ComPtr<LMObject> reference;
            if (FAILED(parser.m_main.m_pObjectStore->GetObject(GetAttributeIntegerAt(references, j), &reference))) {
                SetErrorInfo(0, nullptr);
                continue;
            }
            if (reference) found = LMDBPFDSvcs::CompareSchematics(parser, reference, element, parser.m_secondDrawn);
        }
    }
    if (!found) parser.m_added.Insert(GetObjectId(element));
}

/// The answer: the red highlight always, blue for what the first state has alone, the compared
/// pairs and what the second state has alone, under the first diagram's ModifyDoc.
void WriteAnswer(LMComException& scope, CompareDiagramsParser& parser, LMObject* second)
{
    Main& main = parser.m_main;
    ResponseWriter* writer = lmmanagement::RequestWriter(scope, main);
    lmmanagement::AnswerScope answer(scope, writer);
    ComPtr<ResponseRecord> record;
    ThrowIfFailed(scope, writer->NewRecord(&record));
    if (!record) return;
    lmdbpfdxml::SetField(scope, record, u"DocumentId", CComVariant(parser.m_documentId1));
    lmdbpfdxml::SetField(scope, record, u"Status", CComVariant(parser.m_status1));
    ThrowIfFailed(scope, writer->OpenGroup(CComBSTR(u"ModifyDoc"), record.Get()));
    ThrowIfFailed(scope, record->Clear());
    ThrowIfFailed(scope, writer->OpenGroup(CComBSTR(u"CompareDoc"), record.Get()));
    lmdbpfdxml::SetField(scope, record, main.Name(MainName::ServerReference), CComVariant(GetObjectId(second)));
    lmdbpfdxml::SetField(scope, record, main.Name(MainName::Status), CComVariant(parser.m_status2));
    ThrowIfFailed(scope, writer->AddElement(main.Name(MainName::Document), record.Get(), nullptr));
    ThrowIfFailed(scope, writer->CloseGroup(CComBSTR(u"CompareDoc")));

    LMDBPFDXML xml(&main, 1);
    constexpr LONG kRed = 255, kBlue = 16711680;
    ThrowIfFailed(scope, xml.MakeHighlightXML(parser.m_changed, kRed));
    if (parser.m_added.Count()) ThrowIfFailed(scope, xml.MakeHighlightXML(parser.m_added, kBlue));
    if (parser.m_changed.Count() && parser.m_comparedBag)
        ThrowIfFailed(scope, xml.MakeHighlightXML(parser.m_changed, parser.m_comparedBag.Get()));
    if (parser.m_deleted.Count()) ThrowIfFailed(scope, xml.MakeHighlightXML(parser.m_deleted));
    answer.End(scope);
}

} // namespace

const SAXSchemaRecord* CompareDiagramsSchema::GetSchemaTable()
{
    return kCompareDiagramsSchema;
}

HRESULT CompareDiagramsParser::GetChildHandler(ULONG childId, SAXSchemaElementHandler** handler)
{
    if (!handler) return E_POINTER;
    if (childId > CompareDiagramsId::Diagram2) return E_INVALIDARG;
    *handler = this;
    return S_OK;
}

HRESULT CompareDiagramsParser::SetAttribute(ULONG attributeId, const SAXSchemaValue& value)
{
    switch (attributeId) {
    case CompareDiagramsId::DocumentId1: m_documentId1 = value.integer; break;
    case CompareDiagramsId::Status1: m_status1 = value.integer; break;
    case CompareDiagramsId::DocumentId2: m_documentId2 = value.integer; break;
    case CompareDiagramsId::Status2: m_status2 = value.integer; break;
    default: break;
    }
    return S_OK;
}

HRESULT CompareDiagramsParser::OnElementEnd(ULONG elementId)
{
    return elementId == CompareDiagramsId::CompareDiagrams ? LMDBPFDSvcs::CompareDiagrams(*this) : S_OK;
}

HRESULT LMDBPFDSvcs::CompareDiagrams(CompareDiagramsParser& parser)
{
    LMTraceScope scope(u"LMDBPFDSvcs::CompareDiagrams");
    try {
        Main& main = parser.m_main;
        if (parser.m_documentId1 < 1 || parser.m_documentId2 < 1) return S_OK; // compares nothing
        ComPtr<LMObject> first = DiagramOf(scope, main, parser.m_documentId1, u"Diagram1");
        ComPtr<LMObject> second = DiagramOf(scope, main, parser.m_documentId2, u"Diagram2");
        main.Authorise(LMDBPFDSvcs::PrivilegeNeed::View, {first.Get(), second.Get()});
        parser.m_acrossDiagrams = parser.m_documentId1 != parser.m_documentId2;
        CurrentDiagramScope current(main, first);
        ComPtr<LMObject> schematic2 =
            SchematicOf(scope, main, second, parser.m_status2, parser.m_documentId2, u"Diagram2");
        ComPtr<LMObject> schematic1 =
            SchematicOf(scope, main, first, parser.m_status1, parser.m_documentId1, u"Diagram1");
        if (!schematic1)
            scope.Throw(LM_LOCATION, E_FAIL, u"Schematic frame for Diagram1: %ld was not found", parser.m_documentId1);
        if (!schematic2)
            scope.Throw(LM_LOCATION, E_FAIL, u"Schematic frame for Diagram2: %ld was not found", parser.m_documentId2);
        if (FAILED(first->GetPropertyBag(parser.m_comparedBag.ReleaseAndGetAddressOf()))) {
            parser.m_comparedBag.Reset();
            SetErrorInfo(0, nullptr);
        }
        ThrowIfFailed(scope, CompareSchematics(parser, schematic1, schematic2));
        // Identical only when pairs were compared and nothing was changed, added or deleted.
        if (parser.m_identical && parser.m_changed.Count() == 0 && parser.m_added.Count() == 0 &&
            parser.m_deleted.Count() == 0) {
            main.m_messages.ReportMessage(CComBSTR(u"The diagrams are identical."));
            return S_OK;
        }
        WriteAnswer(scope, parser, second);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDSvcs::CompareSchematics(CompareDiagramsParser& parser, LMObject* first, LMObject* second)
{
    LMTraceScope scope(u"LMDBPFDSvcs::CompareSchematics");
    try {
        Main& main = parser.m_main;
        ComPtr<LMAttribute> drawn1 = DrawnElements(scope, first);
        ComPtr<LMAttribute> drawn2 = DrawnElements(scope, second);
        IndexSecondSchematic(scope, parser, drawn2);
        const LONG count = GetAttributeValueCount(drawn1);
        for (LONG i = 1; i <= count; ++i) {
            if (!IsAttributeValueSetAt(drawn1, i)) continue;
            ComPtr<LMObject> element = GetAttributeObjectAtPtr(drawn1, i);
            if (!element) break; // the pass ends here with what it found
            VARIANT_BOOL representation = VARIANT_FALSE;
            ThrowIfFailed(scope, element->IsMemberOf(CComVariant(u"Representation"), &representation));
            if (!representation || main.ClassMember(element, u"LabelSymbol")) continue;
            if (parser.m_acrossDiagrams)
                PairAcrossDiagrams(parser, element);
            else
                PairWithinDiagram(scope, parser, element);
            if (parser.m_added.Count()) parser.m_identical = false;
        }
        ForgetMatched(parser);
    }
    LM_CATCH_FRAME(scope)
}

bool LMDBPFDSvcs::CompareSchematics(CompareDiagramsParser& parser, LMObject* object, LMObject* element,
                                     LMAttribute* second)
{
    LMTraceScope scope(u"LMDBPFDSvcs::CompareSchematics");
    const LONG elementId = GetObjectId(element);
    ComPtr<LMAttribute> representations;
    GetAttributeObject(object, u"Representations", representations);
    bool found = false;
    const LONG count = GetAttributeValueCount(representations);
    for (LONG k = 1; k <= count; ++k) {
        const LONG representation = GetObjectId(ElementAt(representations, k));
        if (representation == 0 || representation == elementId) continue;
        const auto shown = FoundBy(parser, representation);
        for (auto placed = shown.first; placed != shown.second; ++placed) {
            ComPtr<LMObject> match = GetAttributeObjectAtPtr(second, placed->position);
            parser.m_matched.push_back(GetObjectId(match));
            found = true;
            ThrowIfFailed(scope, CompareDrawnElements(parser, element, match));
        }
    }
    return found;
}

HRESULT LMDBPFDSvcs::CompareDrawnElements(CompareDiagramsParser& parser, LMObject* first, LMObject* second)
{
    LMTraceScope scope(u"LMDBPFDSvcs::CompareDrawnElements");
    try {
        Main& main = parser.m_main;
        bool differ = false;
        if (main.ClassMember(first, u"ObjectSymbol") && main.ClassMember(second, u"ObjectSymbol")) {
            parser.m_identical = true;
            differ = CompareObjectSymbols(main, first, second);
        } else if (main.ClassMember(first, u"Connector") && main.ClassMember(second, u"Connector")) {
            parser.m_identical = true;
            differ = CompareConnectors(main, first, second);
        }
        if (!differ) return S_OK;
        parser.m_identical = false;
        const LONG id = GetObjectId(first);
        parser.m_changed.Insert(id);
        if (parser.m_comparedBag) {
            OLECHAR name[16];
            _ltow(id, name, 10);
            parser.m_comparedBag->Write(CComVariant(name), CComVariant(GetObjectId(second)));
        }
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDSvcs::CompareDiagrams(Main& main, BSTR requestText)
{
    return lmmanagement::ServeRequest(main, u"LMDBPFDSvcs::CompareDiagrams", [&](LMComException& scope) {
        CompareDiagramsParser parser(main);
        ThrowIfFailed(scope, parser.Parse(requestText));
        return S_OK;
    });
}
