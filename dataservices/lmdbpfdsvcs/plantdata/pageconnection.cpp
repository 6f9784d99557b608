// Cross-page connections of an import: a line that leaves one drawing and continues on another
// ends in a sheet connector on each. Each sheet connector the import made for a
// CrossPageConnection records its drawing, link label and key, and is linked with the sheet
// connector of the drawing it names that recorded the same link label, or the key it names:
// drawings import one at a time in any order, and the second makes the link.
#include <algorithm>
#include <unordered_set>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "numbertext.h"
#include "plantdata/isoimport.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/valueoperations.h"
#include "requests.h"

namespace LMDBPFDSvcs {

namespace {

constexpr const OLECHAR* kInfoSet = u"SheetConnectorInternalInfo";
constexpr const OLECHAR* kCrossPages = u"PipingNetworkSystem/PipingNetworkSegment/PipeConnectorSymbol/CrossPageConnection";

using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

/// The Name and Value pairs of a sheet connector's first "SheetConnectorInternalInfo" set;
/// false when it has none.
bool ReadInfoSet(LMObject* sheetConnector, Pairs& pairs)
{
    ComPtr<LMAttribute> sets;
    GetAttributeObject(sheetConnector, u"GenericAttributes", sets);
    for (LONG i = 1, n = GetAttributeValueCount(sets); i <= n; ++i) {
        ComPtr<LMObject> set = GetAttributeObjectAtPtr(sets, i);
        if (!set) continue;
        CComBSTR setName;
        GetNamedAttributeXMLText(set, u"SetName", -1, setName);
        if (setName.View() != kInfoSet) continue;
        ComPtr<LMAttribute> names, values;
        GetAttributeObject(set, u"Name", names);
        GetAttributeObject(set, u"Value", values);
        for (LONG j = 1, m = GetAttributeValueCount(names); j <= m; ++j)
            pairs.emplace_back(GetAttributeXMLTextAtBSTR(names, j).View(),
                               j <= GetAttributeValueCount(values) ? GetAttributeXMLTextAtBSTR(values, j).View()
                                                                   : std::u16string_view());
        return true;
    }
    return false;
}

/// The key of a pairing: the drawing, then "L" and a link label or "P" and a persistent id,
/// apart by a character no attribute text holds.
std::u16string PairingKey(std::u16string_view drawing, char16_t kind, std::u16string_view value)
{
    std::u16string key(drawing);
    key += u'\0';
    key += kind;
    key += value;
    return key;
}

/// The key of the PipeConnectorSymbol that holds the CrossPageConnection.
std::u16string SymbolKey(LMComException& scope, IXMLDOMElement* crossPage)
{
    ComPtr<IXMLDOMNode> parent;
    ThrowIfFailed(scope, crossPage->get_parentNode(&parent));
    ComPtr<IXMLDOMElement> symbol;
    if (!parent || FAILED(parent.As(&symbol))) return u"";
    return GetPersistentID(scope, symbol.Get());
}

} // namespace

void CrossPageIndex::Note(const std::u16string& key, LONG id)
{
    auto [place, added] = first_.try_emplace(key, id);
    if (!added && id < place->second) place->second = id;
}

void CrossPageIndex::Add(LONG id, const Pairs& pairs)
{
    for (const auto& [name, drawing] : pairs) {
        if (name != u"Drawing") continue;
        for (const auto& [otherName, value] : pairs) {
            if (otherName == u"LinkLabel" && !value.empty()) Note(PairingKey(drawing, u'L', value), id);
            if (otherName == u"PersistentID" && !value.empty()) Note(PairingKey(drawing, u'P', value), id);
        }
    }
}

void CrossPageIndex::Build(ImportState& import)
{
    LMTraceScope scope(u"LMDBPFDSvcs::CrossPageIndex::Build", 2);
    SortedIdSet ids;
    import.main.GetAllInstanceIds(u"SheetConnector", &ids);
    for (LONG id : ids) {
        ComPtr<LMObject> sheetConnector = lmdbpfdxml::GetObjectById(scope, import.main, id);
        Pairs pairs;
        if (sheetConnector && ReadInfoSet(sheetConnector.Get(), pairs)) Add(id, pairs);
    }
}

LONG CrossPageIndex::Find(std::u16string_view drawing, std::u16string_view linkLabel,
                          std::u16string_view persistentId) const
{
    LONG found = 0;
    auto consider = [&](char16_t kind, std::u16string_view value) {
        if (value.empty()) return;
        auto match = first_.find(PairingKey(drawing, kind, value));
        if (match != first_.end() && (!found || match->second < found)) found = match->second;
    };
    consider(u'L', linkLabel);
    consider(u'P', persistentId);
    return found;
}

CComBSTR MakeSheetConnectorLink(ImportState&, LMObject* thisDiagram, LMObject* otherDiagram,
                                LMObject* thisSheetConnector, LMObject* otherSheetConnector)
{
    LMTraceScope scope(u"LMDBPFDSvcs::MakeSheetConnectorLink", 2);
    ComPtr<IXMLDOMDocument2> document = lmdbpfdxml::NewDocument(scope);
    ComPtr<IXMLDOMElement> element;
    ThrowIfFailed(scope, document->createElement(CComBSTR(u"LinkSheetConnectors"), &element));
    const std::pair<const OLECHAR*, LMObject*> ids[] = {{u"ThisDocumentId", thisDiagram},
                                                        {u"OtherDocumentId", otherDiagram},
                                                        {u"ThisSheetConnectorId", thisSheetConnector},
                                                        {u"OtherSheetConnectorId", otherSheetConnector}};
    for (const auto& [name, object] : ids)
        ThrowIfFailed(scope, element->setAttribute(CComBSTR(name), CComVariant(object ? GetObjectId(object) : LONG{0})));
    ThrowIfFailed(scope, element->setAttribute(CComBSTR(u"KeepOriginalConnection"), CComVariant(u"False")));
    ComPtr<IXMLDOMNode> appended;
    ThrowIfFailed(scope, document->appendChild(element.Get(), &appended));
    CComBSTR text;
    ThrowIfFailed(scope, document->get_xml(&text));
    return text;
}

void MakePageConnection(ImportState& import, IXMLDOMElement* crossPage, LMObject* sheetConnector,
                        std::u16string_view key)
{
    LMTraceScope scope(u"LMDBPFDSvcs::MakePageConnection", 2);
    const std::u16string drawingName(GetAttributeText(scope, crossPage, u"DrawingName").View());
    const std::u16string linkLabel(GetAttributeText(scope, crossPage, u"LinkLabel").View());
    std::u16string linkedKey;
    if (ComPtr<IXMLDOMElement> linked = SelectChild(scope, crossPage, u"LinkedPersistentID"))
        linkedKey = GetAttributeText(scope, linked.Get(), u"Identifier").View();
    // Indexed before this connector records anything, so that it never pairs with itself.
    if (!import.crossPages) {
        auto index = std::make_shared<CrossPageIndex>();
        index->Build(import);
        import.crossPages = std::move(index);
    }

    Pairs pairs{{u"Drawing", import.drawingName}};
    if (!linkLabel.empty()) pairs.emplace_back(u"LinkLabel", linkLabel);
    pairs.emplace_back(u"PersistentID", key);
    ComPtr<LMObject> info = CreateObject(import, u"GenericAttributes");
    AddToObjectAttribute(sheetConnector, u"GenericAttributes", info);
    SetStringAttribute(info, u"SetName", kInfoSet, -1);
    ComPtr<LMAttribute> names, values;
    GetAttributeObject(info, u"Name", CComVariant(), names);
    GetAttributeObject(info, u"Value", CComVariant(), values);
    for (size_t i = 0; i < pairs.size(); ++i) {
        PutAttributeValueIndexedString(names, static_cast<LONG>(i + 1), pairs[i].first.c_str());
        PutAttributeValueIndexedString(values, static_cast<LONG>(i + 1), pairs[i].second.c_str());
    }

    // The first match ends the search, linked or not.
    const LONG partnerId = import.crossPages->Find(drawingName, linkLabel, linkedKey);
    ComPtr<LMObject> partner = partnerId ? lmdbpfdxml::GetObjectById(scope, import.main, partnerId) : nullptr;
    if (partner && !Held(partner.Get(), u"OtherDiagram")) {
        CComBSTR request = MakeSheetConnectorLink(import, Held(sheetConnector, u"ThisDiagram").Get(),
                                                  Held(partner.Get(), u"ThisDiagram").Get(), sheetConnector, partner.Get());
        // A link that fails is undone and told; one refused has told the user why, and the
        // import says which connector it was. A privilege refusal fails the whole import when
        // the call ends, whoever catches it here.
        import.RunElement(u"CrossPageConnection", key, [&] {
            LMTraceScope link(u"LMDBPFDSvcs::LinkSheetConnectors", 2);
            ThrowIfFailed(link, LinkSheetConnectors(import.main, request));
        }, u"its link to the sheet connector of " + drawingName + u" failed");
        if (!Held(sheetConnector, u"OtherDiagram")) {
            import.skipped.Add(u"CrossPageConnection", u"its sheet connector was not linked to the one of " + drawingName, key);
        } else if (ComPtr<LMObject> other = Held(partner.Get(), u"ThisDiagram")) {
            const LONG otherId = GetObjectId(other);
            if (std::none_of(import.linkedDiagrams.begin(), import.linkedDiagrams.end(),
                             [&](const ComPtr<LMObject>& listed) { return GetObjectId(listed) == otherId; }))
                import.linkedDiagrams.push_back(other);
        }
    }
    import.crossPages->Add(GetObjectId(sheetConnector), pairs);
}

void ForgetDocumentOIDs(ImportState& import, IXMLDOMElement* root)
{
    LMTraceScope scope(u"LMDBPFDSvcs::ForgetDocumentOIDs", 2);
    ForEachSelectedElement(scope, root, kCrossPages, [&](IXMLDOMElement* crossPage, const CComBSTR&) {
        if (GetAttributeText(scope, crossPage, u"OID").IsNull()) return;
        ThrowIfFailed(scope, crossPage->removeAttribute(CComBSTR(u"OID")));
        const std::u16string key = SymbolKey(scope, crossPage);
        import.skipped.Add(u"CrossPageConnection OID",
                           u"an OID the document brings names no sheet connector this import made; ignored",
                           key.empty() ? u"(no key)" : key);
    });
}

void ParsePageConnections(ImportState& import, IXMLDOMElement* root)
{
    LMTraceScope scope(u"LMDBPFDSvcs::ParsePageConnections");
    if (import.sheetConnectors.empty()) return;
    std::unordered_set<LONG> made;
    for (const ImportState::MadeSheetConnector& connector : import.sheetConnectors)
        made.insert(connector.id);
    ForEachSelectedElement(scope, root, kCrossPages, [&](IXMLDOMElement* crossPage, const CComBSTR&) {
        LONG id = 0;
        CComBSTR oid = GetAttributeText(scope, crossPage, u"OID");
        if (oid.IsNull() || !ReadWholeNumberText(oid, &id) || !made.count(id)) return;
        ComPtr<LMObject> sheetConnector = lmdbpfdxml::GetObjectById(scope, import.main, id);
        if (!sheetConnector) return;
        const std::u16string key = SymbolKey(scope, crossPage);
        import.RunElement(u"CrossPageConnection", key.empty() ? u"(no key)" : key,
                          [&] { MakePageConnection(import, crossPage, sheetConnector.Get(), key); });
    });
}

} // namespace LMDBPFDSvcs
