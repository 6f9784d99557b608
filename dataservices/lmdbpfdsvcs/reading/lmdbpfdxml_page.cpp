// The page of a diagram (annotation texts of a stretch of its drawn items) and the
// modify-document XML (one Document element per status).
#include <algorithm>
#include "attributeaccess.h"
#include "main.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxml_annotationinternal.h"
#include "reading/lmdbpfdxmlinternal.h"

namespace {

/// Writes the annotation text of one item into the answer. An item that no longer exists is
/// skipped; one whose text cannot be made is reported to the host and skipped; a refused write
/// is raised.
void WritePageItem(LMDBPFDXML& xml, LMComException& scope, LONG id)
{
    Main& main = *xml.m_pMain;
    ComPtr<LMObject> item;
    HRESULT hr = main.m_pObjectStore->GetObject(id, &item);
    if (hr == LM_E_NOOBJECT) {
        // Another client deleted it since the lists were made: the rest of the page still counts.
        SetErrorInfo(0, nullptr);
        return;
    }
    ThrowIfFailed(scope, hr);
    if (!item) return;
    CComBSTR text;
    hr = xml.MakeAnnotationXML(item, VARIANT_TRUE, &text);
    if (FAILED(hr)) {
        lmdbpfdxml::ReportItemFailure(main, hr);
        return;
    }
    if (text.Length() == 0) return; // a hidden label
    ThrowIfFailed(scope, main.m_pWriter->WriteText(text));
}

/// Writes positions from .. to - 1 of a list.
void WriteRange(LMDBPFDXML& xml, LMComException& scope, const SortedIdSet& ids, ULONG from, ULONG to)
{
    for (ULONG i = from; i < to && i < ids.Count(); ++i)
        WritePageItem(xml, scope, ids[i]);
}

} // namespace

HRESULT LMDBPFDXML::MakeOpenDocumentXML(const SortedIdSet& connectors, const SortedIdSet& labels,
                                        const SortedIdSet& objectSymbols, LONG start, LONG count, LONG total)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeOpenDocumentXML", 0, LMCE_MARK_INFO);
    try {
        Main& main = *m_pMain;
        if (!main.m_pObjectStore || !main.m_pWriter)
            lmdbpfdxml::Raise(scope, LM_LOCATION, E_UNEXPECTED, u"The data service has no request in progress");
        // A start below 0 would address ids before the lists, and a total below the lists'
        // length (a bag without a readable total) would let s run into the next list. A count
        // below 0 asks for nothing: s starts past every list.
        LONGLONG sum = LONGLONG{objectSymbols.Count()} + connectors.Count() + labels.Count();
        LONGLONG end = std::max<LONGLONG>(total, sum);
        LONGLONG s = count < 0 ? end : std::max<LONGLONG>(start, 0);
        LONGLONG c = count;
        for (const SortedIdSet* list : {&objectSymbols, &connectors}) {
            LONGLONG n = list->Count();
            if (s >= n) {
                s -= n;
            } else if (c == 0) {
                WriteRange(*this, scope, *list, 0, static_cast<ULONG>(n));
            } else if (s + c <= n) {
                WriteRange(*this, scope, *list, static_cast<ULONG>(s), static_cast<ULONG>(s + c));
                s = end;
            } else {
                WriteRange(*this, scope, *list, static_cast<ULONG>(s), static_cast<ULONG>(n));
                c -= n - s;
                s = 0;
            }
        }
        LONGLONG n = labels.Count();
        if (s < n) {
            LONGLONG to = c == 0 ? n : std::min(s + c, n);
            WriteRange(*this, scope, labels, c == 0 ? 0 : static_cast<ULONG>(s), static_cast<ULONG>(to));
        }
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDXML::MakeDocumentHeaderXML(LMObject* diagram, LMObject* schematic, IXMLDOMElement* element,
                                          LONG status, LONG incremental)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeDocumentHeaderXML", 0, LMCE_MARK_INFO);
    try {
        Main& main = *m_pMain;
        if (!element) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        auto name = [&](MainName n) { return main.Name(n); };
        auto copy = [&](LMObject* object, const OLECHAR* attribute, BSTR xmlName) {
            ThrowIfFailed(scope, AddAttributeToElement(element, object, attribute, xmlName));
        };
        lmdbpfdxml::SetAttribute(scope, element, name(MainName::ServerReference), CComVariant(GetObjectId(diagram)));
        ComPtr<LMObject> frame;
        if (diagram) ThrowIfFailed(scope, diagram->GetFrame(&frame));
        if (LONG frameId = GetObjectId(frame); frame && frameId > 0) {
            lmdbpfdxml::SetAttribute(scope, element, name(MainName::Parent), CComVariant(frameId));
            CComBSTR setName(u"DocumentSetName");
            copy(frame, u"DocumentSetName", setName);
        }
        copy(diagram, u"DocumentName", name(MainName::Name));
        lmdbpfdxml::SetAttribute(scope, element, name(MainName::DiagramClass), CComVariant(GetDocumentTemplateName(diagram)));
        CComBSTR caseName;
        LONG caseId = lmdbpfdxml::AdoptDefaultCase(scope, main, diagram, caseName);
        lmdbpfdxml::SetAttribute(scope, element, name(MainName::Case), CComVariant(caseId));
        lmdbpfdxml::SetAttribute(scope, element, name(MainName::CaseName), CComVariant(caseName));
        copy(schematic, u"SheetSize", name(MainName::SheetSizeOption));
        if (status > 0) lmdbpfdxml::SetAttribute(scope, element, name(MainName::Status), CComVariant(status));
        if (incremental > 0) {
            CComBSTR incrementalName(u"Incremental");
            lmdbpfdxml::SetAttribute(scope, element, incrementalName, CComVariant(incremental));
        }
        LONG privileges = static_cast<LONG>(main.DocumentPrivileges(diagram));
        lmdbpfdxml::SetAttribute(scope, element, name(MainName::Privileges), CComVariant(privileges));
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDXML::MakeModifyDocumentXML(LMObject* diagram, BSTR* text, LONG incremental)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeModifyDocumentXML", 0, LMCE_MARK_INFO);
    try {
        CheckPointerArgument(text, u"LMDBPFDXML::MakeModifyDocumentXML", LM_LOCATION);
        CComBSTR result(u"");
        for (LONG status = 1; status <= 4; ++status) {
            ComPtr<LMObject> frame;
            m_pMain->DiagramSchematic(frame, diagram, status);
            if (!frame) continue;
            ComPtr<IXMLDOMDocument2> document = lmdbpfdxml::NewDocument(scope);
            ComPtr<IXMLDOMElement> element;
            ThrowIfFailed(scope, document->createElement(m_pMain->Name(MainName::Document), &element));
            if (!element) lmdbpfdxml::Raise(scope, LM_LOCATION, E_FAIL);
            ThrowIfFailed(scope, MakeDocumentHeaderXML(diagram, frame, element, status, incremental));
            ComPtr<IXMLDOMNode> appended;
            ThrowIfFailed(scope, document->appendChild(element.Get(), &appended));
            CComBSTR xml;
            ThrowIfFailed(scope, document->get_xml(&xml));
            if (xml.Length() > 0 && FAILED(result.Append(xml))) lmdbpfdxml::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
        }
        ThrowIfFailed(scope, result.CopyTo(text));
    }
    LM_CATCH_FRAME(scope)
}
