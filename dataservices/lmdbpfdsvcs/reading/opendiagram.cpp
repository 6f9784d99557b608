// "RadAzuDiagram::OpenDiagram" and the parser and handler all reading requests share: the
// document's record, the walk that sorts a diagram's drawn items into id lists, and the pages
// written from those lists.
#include "reading/opendiagram.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "attributeaccess.h"
#include "reading/currentdiagramscope.h"
#include "dataservicemap.h"
#include "rules/lmdbpfdutils.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "main.h"
#include "reading/postprocess.h"
#include "requests.h"
#include "reading/valueoperations.h"
#include "rules/lmdbpfdutils_review.h"
#include "variantutil.h"
#include "win/wintext.h"

namespace {

constexpr OLECHAR kNoDiagram[] = u"This diagram no longer exists in the workspace.\nIt may have been deleted by another user.";

/// The object with the id; one that no longer exists is E_FAIL with kNoDiagram.
ComPtr<LMObject> GetDiagramObject(LMComException& scope, Main& main, LONG id)
{
    if (!main.m_pObjectStore) lmdbpfdxml::Raise(scope, LM_LOCATION, E_UNEXPECTED, u"The data service has not been initialised");
    ComPtr<LMObject> object;
    HRESULT hr = main.m_pObjectStore->GetObject(id, &object);
    if (hr == LM_E_NOOBJECT) lmdbpfdxml::Raise(scope, LM_LOCATION, E_FAIL, kNoDiagram);
    ThrowIfFailed(scope, hr);
    if (!object) lmdbpfdxml::Raise(scope, LM_LOCATION, E_FAIL, kNoDiagram);
    return object;
}

/// Hands a text to the host as the failure of an item or a request; the answer is ignored.
void ReportToHost(Main& main, const OLECHAR* text)
{
    if (!main.m_pContext) return;
    CComBSTR message(text);
    main.m_messages.ReportError(message);
}

/// "Unable to open the <i>th <what> for this diagram, its a bad vector reference", reported to
/// the host and raised.
[[noreturn]] void RaiseBadReference(LMComException& scope, Main& main, LONG index, const OLECHAR* what)
{
    OLECHAR text[160];
    FormatWide(text, 160, u"Unable to open the %ldth %ls for this diagram, its a bad vector reference", index, what);
    ReportToHost(main, text);
    lmdbpfdxml::Raise(scope, LM_LOCATION, E_FAIL, text);
}

/// The id text stored under a key of the bag; null when the entry cannot be read as a text.
CComBSTR ReadIdText(LMPropertyBag* bag, const OLECHAR* key)
{
    CComVariant value;
    CComBSTR text;
    if (bag->Read(CComVariant(key), &value) == S_OK && value.vt == VT_BSTR) {
        if (!value.bstrVal) return CComBSTR(u""); // a null BSTR is the empty text
        text.Attach(std::exchange(value.bstrVal, nullptr));
        value.vt = VT_EMPTY;
    }
    return text;
}

/// Whether two texts read from the bag are the same entry (both null, or equal to the last unit).
bool SameText(const CComBSTR& a, const CComBSTR& b)
{
    if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull();
    const UINT n = a.Length();
    return n == b.Length() && std::memcmp(static_cast<const OLECHAR*>(a), static_cast<const OLECHAR*>(b), n * sizeof(OLECHAR)) == 0;
}

/// The lists of the document's bag: those of Main's cache while the bag holds the very texts
/// they were parsed from, else parsed anew (and cached). An entry that is not a text gives none.
std::shared_ptr<const PageIdLists> StoredIdLists(Main& main, LONG document, LMPropertyBag* bag)
{
    auto read = std::make_shared<PageIdLists>();
    read->document = document;
    read->connectorText = ReadIdText(bag, u"ConnectorIDs");
    read->objectSymbolText = ReadIdText(bag, u"ObjectSymbolIDs");
    read->labelText = ReadIdText(bag, u"LabelIDs");
    const std::shared_ptr<const PageIdLists>& cached = main.m_pageIdLists;
    if (cached && cached->document == document && SameText(cached->connectorText, read->connectorText) &&
        SameText(cached->objectSymbolText, read->objectSymbolText) && SameText(cached->labelText, read->labelText))
        return cached;
    OpenDiagramHandler::SplitIds(read->connectorText, read->connectors);
    OpenDiagramHandler::SplitIds(read->objectSymbolText, read->objectSymbols);
    OpenDiagramHandler::SplitIds(read->labelText, read->labels);
    main.m_pageIdLists = read;
    return read;
}

/// Whether the value at a 1-based index of the attribute is the element.
bool HoldsAt(LMAttribute* attribute, LONG index, LMObject* element)
{
    if (!IsAttributeValueSetAt(attribute, index)) return false;
    return GetObjectId(GetAttributeObjectAtPtr(attribute, index)) == GetObjectId(element);
}

/// Writes an entry of the bag; a refusal is raised.
void WriteEntry(LMComException& scope, LMPropertyBag* bag, const OLECHAR* key, const VARIANT& value)
{
    ThrowIfFailed(scope, bag->Write(CComVariant(key), value));
}

/// Sets the host flag for the time of an update and puts the previous value back.
class HostFlagScope {
public:
    explicit HostFlagScope(LMQContext* context) : context_(context)
    {
        if (context_) context_->SetHostFlag(VARIANT_TRUE, &previous_);
    }
    ~HostFlagScope()
    {
        VARIANT_BOOL ignored = VARIANT_FALSE;
        if (context_) context_->SetHostFlag(previous_, &ignored);
    }
    HostFlagScope(const HostFlagScope&) = delete;
    HostFlagScope& operator=(const HostFlagScope&) = delete;

private:
    LMQContext* context_;
    VARIANT_BOOL previous_ = VARIANT_FALSE;
};

} // namespace

// ---- Parser and handler

HRESULT OpenDiagramParser::GetChildHandler(ULONG childId, SAXSchemaElementHandler** handler)
{
    if (!handler) return E_POINTER;
    if (childId != 0) return E_INVALIDARG;
    *handler = &m_handler;
    return S_OK;
}

HRESULT OpenDiagramHandler::OnElementStart(ULONG)
{
    m_name.reset();
    m_sheetSizeOption.reset();
    m_serverReference = m_parent = m_start = m_count = m_target = 0;
    m_status = 1;
    m_readOnly = m_last = m_noViewFit = false;
    return S_OK;
}

HRESULT OpenDiagramHandler::SetAttribute(ULONG attributeId, const SAXSchemaValue& value)
{
    LMTraceScope scope(u"OpenDiagramHandler::SetAttribute", 0);
    try {
        const LONG integer = value.type == SAXValueInteger && !value.isNull ? value.integer : 0;
        const bool boolean = value.type == SAXValueBoolean && !value.isNull && value.boolean;
        const double real = value.type == SAXValueReal && !value.isNull ? value.real : 0.0;
        switch (attributeId) {
        case DocumentAttribute::Name: AssignWString(m_name, value.text); break;
        case DocumentAttribute::ServerReference: m_serverReference = integer; break;
        case DocumentAttribute::SheetSizeOption: AssignWString(m_sheetSizeOption, value.text); break;
        case DocumentAttribute::SheetHeight: m_sheetHeight = real; break;
        case DocumentAttribute::SheetWidth: m_sheetWidth = real; break;
        case DocumentAttribute::Case:
            // It qualifies the reads of the walk and of the record's DefaultCase at once.
            if (!value.isNull) m_pMain->m_currentCase = integer;
            break;
        case DocumentAttribute::Parent: m_parent = integer; break;
        case DocumentAttribute::Status: m_status = integer; break;
        case DocumentAttribute::ReadOnly: m_readOnly = boolean; break;
        case DocumentAttribute::Start: m_start = integer; break;
        case DocumentAttribute::Count: m_count = integer; break;
        case DocumentAttribute::Last: m_last = boolean; break;
        case DocumentAttribute::Target: m_target = integer; break;
        case DocumentAttribute::NoViewFit: m_noViewFit = boolean; break;
        default: break; // review attributes and ids the handler does not use
        }
    }
    LM_CATCH_FRAME(scope)
}

HRESULT OpenDiagramHandler::OnElementEnd(ULONG)
{
    LMTraceScope scope(u"OpenDiagramHandler::OnElementEnd");
    try {
        Work(scope);
    }
    LM_CATCH_FRAME(scope)
}

void OpenDiagramHandler::Work(LMComException& scope)
{
    Main& main = *m_pMain;
    ComPtr<LMObject> document;
    if (m_serverReference >= 1) document = GetDiagramObject(scope, main, m_serverReference);
    // Before anything is answered: a refusal is answered with nothing.
    main.Authorise(LMDBPFDSvcs::PrivilegeNeed::View, {document.Get()});
    if (!document) return;
    if (!main.m_pWriter) lmdbpfdxml::Raise(scope, LM_LOCATION, E_UNEXPECTED, u"The data service has no request in progress");
    ThrowIfFailed(scope, main.m_pWriter->Begin());
    CurrentDiagramScope current(main, document);

    ComPtr<LMObject> schematic;
    main.DiagramSchematic(schematic, document, m_status);
    if (!schematic) lmdbpfdxml::Raise(scope, LM_LOCATION, E_FAIL, u"Schematic frame was not found");
    ThrowIfFailed(scope, main.AddDiagramUser(document, m_status));

    LONG reportedCount = -1;
    LONG total = -1;
    auto walked = std::make_shared<PageIdLists>();
    SortedIdSet& connectors = walked->connectors;
    SortedIdSet& labels = walked->labels;
    SortedIdSet& objectSymbols = walked->objectSymbols;
    std::shared_ptr<const PageIdLists> lists = walked; // what the page is written from
    ComPtr<LMPropertyBag> bag;
    if (m_mode == OpenModeLoad || m_mode == OpenModeSize) ThrowIfFailed(scope, document->GetPropertyBag(&bag));
    if (m_mode == OpenModeLoad) {
        if (bag) {
            CComVariant stored;
            if (bag->Read(CComVariant(u"TotalCount"), &stored) == S_OK) VariantUtil::GetInteger(stored, &total, true);
            lists = StoredIdLists(main, m_serverReference, bag);
        }
    } else if (m_mode == OpenModeOld || m_mode == OpenModeSize) {
        LONG startOffset = 0;
        if (m_mode == OpenModeSize && bag) {
            CComVariant initial;
            LONG value = 0;
            if (bag->Read(CComVariant(u"InitialCount"), &initial) == S_OK &&
                SUCCEEDED(VariantUtil::GetInteger(initial, &value, false)) && value > 0)
                startOffset = value;
        }
        WalkDiagram(scope, document, schematic, startOffset, connectors, labels, objectSymbols);
        total = static_cast<LONG>(connectors.Count() + labels.Count() + objectSymbols.Count());
        if (m_mode == OpenModeSize) {
            reportedCount = total;
            if (bag) {
                walked->document = m_serverReference;
                walked->connectorText = JoinIds(connectors);
                walked->objectSymbolText = JoinIds(objectSymbols);
                walked->labelText = JoinIds(labels);
                WriteEntry(scope, bag, u"TotalCount", CComVariant(total));
                WriteEntry(scope, bag, u"ConnectorIDs", CComVariant(walked->connectorText));
                WriteEntry(scope, bag, u"ObjectSymbolIDs", CComVariant(walked->objectSymbolText));
                WriteEntry(scope, bag, u"LabelIDs", CComVariant(walked->labelText));
                // The texts read back from the bag give these very lists: the first page need not parse them.
                main.m_pageIdLists = walked;
            }
        }
    }

    LMDBPFDXML xml(&main, m_status);
    const BYTE incremental = m_mode == OpenModeLoad ? 1 : 0;
    HRESULT hr = S_OK;
    if (m_target > 0) {
        ComPtr<LMObject> target = GetDiagramObject(scope, main, m_target);
        hr = xml.MakeDocumentXML(main.m_pWriter.Get(), target, schematic, m_status, reportedCount, m_last, incremental,
                                 m_serverReference, 0);
    } else {
        hr = xml.MakeDocumentXML(main.m_pWriter.Get(), document, schematic, m_status, reportedCount, m_last,
                                 incremental, 0, m_noViewFit);
    }
    ThrowIfFailed(scope, hr);
    if (m_mode == OpenModeOld || m_mode == OpenModeLoad) {
        // A page cut short by a failed write must not pass for a whole one.
        ThrowIfFailed(scope, xml.MakeOpenDocumentXML(lists->connectors, lists->labels, lists->objectSymbols, m_start,
                                                     m_count, total));
    }
    ThrowIfFailed(scope, main.m_pWriter->End());
    if (!m_last) return;
    // The last page finishes the pipes' deferred work: upkeep of what is read, not an edit.
    ThrowIfFailed(scope, LMDBPFDSvcs::PostprocessPipes(main));
}

void OpenDiagramHandler::WalkDiagram(LMComException& scope, LMObject* document, LMObject* schematic,
                                     LONG startOffset, SortedIdSet& connectors, SortedIdSet& labels,
                                     SortedIdSet& objectSymbols)
{
    Main& main = *m_pMain;
    auto insert = [&](SortedIdSet& ids, LONG id) {
        if (id > 0 && !ids.Contains(id) && !ids.Insert(id)) lmdbpfdxml::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
    };
    const CComVariant base(LM_CASE_BASE);

    ComPtr<LMAttribute> drawn;
    GetAttributeObject(schematic, u"DrawnElements", drawn);
    // Read once: every markup element met leaves the list and its index is read again, so the
    // last indices may lie past the end, where nothing is set.
    const LONG n = GetAttributeValueCount(drawn);
    for (LONG i = startOffset + 1; i <= n; ++i) {
        if (!IsAttributeValueSetAt(drawn, i)) continue;
        ComPtr<LMObject> element;
        GetAttributeObjectAt(drawn, i, element);
        if (!element) RaiseBadReference(scope, main, i, u"drawnelement");
        if (main.IsMarkUp(element)) {
            ThrowIfFailed(scope, OpenDiagram::UpdateLegacyMarkUpCode(*this, document, element));
            // Detach takes the element out of the list that owns it, so i now holds the next
            // one; an element this list only refers to stays at i, and reading it again would
            // move it again without end.
            if (!HoldsAt(drawn, i, element)) --i;
            continue;
        }
        const Main::FrameClassName frameClass = main.GetFrameClass(element);
        const bool isSymbol = frameClass.Is(u"ObjectSymbol");
        const bool isLabel = frameClass.Is(u"LabelSymbol");
        if (isSymbol && GetHeldObject(element, u"Symbol", base)) continue;       // part of another symbol
        if (isLabel && GetHeldObject(element, u"LabelledObject", base)) continue; // drawn with its object
        LONG id = GetObjectId(element);
        if (frameClass.Is(u"Connector"))
            insert(connectors, id);
        else if (isLabel)
            insert(labels, id);
        else
            insert(objectSymbols, id);
    }

    ComPtr<LMAttribute> markUp;
    GetAttributeObject(schematic, u"MarkUp", markUp);
    const LONG m = GetAttributeValueCount(markUp);
    for (LONG i = 1; i <= m; ++i) {
        if (!IsAttributeValueSetAt(markUp, i)) continue;
        ComPtr<LMObject> item;
        GetAttributeObjectAt(markUp, i, item);
        if (!item) RaiseBadReference(scope, main, i, u"markup item");
        insert(objectSymbols, GetObjectId(item));
    }
}

CComBSTR OpenDiagramHandler::JoinIds(const SortedIdSet& ids)
{
    // Built in one buffer and copied once: appending to a BSTR copies all it holds each time.
    std::u16string text;
    CComBSTR joined;
    try {
        text.reserve(size_t{ids.Count()} * 8);
        for (ULONG i = 0; i < ids.Count(); ++i) {
            if (i > 0) text += u';';
            char digits[16];
            auto [end, ec] = std::to_chars(digits, digits + sizeof digits, ids[i]);
            text.append(digits, end); // "%ld": sign and decimal digits, widened
        }
        joined = CComBSTR(std::u16string_view(text));
    } catch (const std::bad_alloc&) {
    }
    if (joined.IsNull()) {
        LMTraceScope scope(u"OpenDiagramHandler::JoinIds", 0);
        lmdbpfdxml::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
    }
    return joined;
}

void OpenDiagramHandler::SplitIds(const OLECHAR* text, SortedIdSet& ids)
{
    for (const OLECHAR* p = text; p && *p;) {
        ids.Insert(_wtol(p));
        const OLECHAR* separator = wcschr(p, u';');
        if (!separator) break;
        p = separator + 1;
    }
}

// ---- Legacy markup

HRESULT OpenDiagram::UpdateLegacyMarkUpCode(OpenDiagramHandler& handler, LMObject* document, LMObject* element)
{
    LMTraceScope scope(u"OpenDiagram::UpdateLegacyMarkUpCode");
    try {
        Main& main = *handler.m_pMain;
        HostFlagScope flag(main.m_pContext.Get());
        VARIANT_BOOL hasDependents = VARIANT_FALSE;
        ThrowIfFailed(scope, element->HasDependents(&hasDependents));
        if (hasDependents == VARIANT_TRUE) {
            SAFEARRAY* raw = nullptr;
            SafeArray1D dependents;
            if (SUCCEEDED(element->GetDependents(&raw)) && raw && FAILED(dependents.Attach(raw, true)))
                SafeArrayDestroy(raw);
            for (ULONG i = 0; i < dependents.Count(); ++i) {
                CComVariant item;
                ComPtr<LMObject> dependent;
                if (FAILED(dependents.GetItem(i, &item)) || FAILED(VariantToObject(item, &dependent)) || !dependent)
                    continue;
                ThrowIfFailed(scope, dependent->Delete());
            }
        }
        ThrowIfFailed(scope, element->Detach());
        LONG moved[3] = {};
        for (LONG status = 1; status <= 3; ++status) {
            ComPtr<LMObject> schematic;
            main.DiagramSchematic(schematic, document, status);
            if (schematic) AddToObjectAttribute(schematic, u"MarkUp", element);
            moved[status - 1] = GetObjectId(schematic);
        }
        // The walk lists the MarkUp of the frame it opens: an issued frame must keep the item too.
        if (handler.m_status < 1 || handler.m_status > 3) {
            ComPtr<LMObject> opened;
            main.DiagramSchematic(opened, document, handler.m_status);
            const LONG id = GetObjectId(opened);
            if (opened && std::find(std::begin(moved), std::end(moved), id) == std::end(moved))
                AddToObjectAttribute(opened, u"MarkUp", element);
        }
    }
    LM_CATCH_FRAME(scope)
}

// ---- Entries

HRESULT ServeDocumentRequest(Main& main, BSTR requestText, const OLECHAR* traceName, SAXSchemaParser& parser)
{
    HRESULT hr = [&]() -> HRESULT {
        LMTraceScope scope(traceName);
        try {
            ThrowIfFailed(scope, parser.Parse(requestText));
        }
        LM_CATCH_FRAME(scope)
    }();
    if (FAILED(hr)) {
        ComPtr<IErrorInfo> info = lmdbpfdxml::ReportFailureToHost(main, hr);
        SetErrorInfo(0, info.Get()); // the caller still receives the description
    }
    return hr;
}

HRESULT LMDBPFDSvcs::OpenDiagram(Main& main, BSTR requestText)
{
    OpenDiagramParser parser(&main, OpenModeDocument);
    return ServeDocumentRequest(main, requestText, u"LMDBPFDSvcs::OpenDiagram", parser);
}
