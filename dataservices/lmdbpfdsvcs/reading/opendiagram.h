#pragma once
/// The reading requests of a diagram share one parser and one element handler; the entry only
/// sets the handler's mode:
///   0 "RadAzuDiagram::Open" (opendiagramold.cpp): the record and one page from a fresh walk;
///   1 "RadAzuDiagram::OpenDiagram" (opendiagram.cpp): the record only;
///   2 "RadAzuDiagram::LoadDiagram" (loaddiagram.cpp): the record and a page of the stored lists;
///   3 "RadAzuDiagram::GetDiagramSize" (getdiagramsize.cpp): the record with ObjectCount, the
///     lists and their total stored in the diagram's property bag.
/// Every reading request registers the user on the diagram; "RadAzuDiagram::Close"
/// (closediagram.cpp) unregisters it and clears the stored lists.

#include "com/bstr.h"
#include "containers.h"
#include "objectdb/objectdb.h"
#include "reading/documentschema.h"

class Main;

/// The reading modes.
enum OpenDiagramMode : LONG {
    OpenModeOld = 0,
    OpenModeDocument = 1,
    OpenModeLoad = 2,
    OpenModeSize = 3,
};

/// The three id lists a page load reads from a document's property bag, parsed, with the
/// texts they were parsed from (a null text: the entry was missing or not a text).
struct PageIdLists {
    LONG document = 0;
    CComBSTR connectorText, objectSymbolText, labelText;
    SortedIdSet connectors, objectSymbols, labels;
};

class OpenDiagramHandler : public DefaultSAXSchemaElementHandler {
public:
    OpenDiagramHandler(Main* main, LONG mode) noexcept : m_pMain(main), m_mode(mode) {}

    HRESULT OnElementStart(ULONG elementId) override;
    /// The work of the four reading requests.
    HRESULT OnElementEnd(ULONG elementId) override;
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override;

    /// The ids ascending, each "%ld", joined by ";" (empty for none). Raises E_OUTOFMEMORY.
    static CComBSTR JoinIds(const SortedIdSet& ids);
    /// Inserts the ids of an id text into ids (pieces without digits give 0; duplicates drop).
    static void SplitIds(const OLECHAR* text, SortedIdSet& ids);

    Main* m_pMain;
    LONG m_mode;
    OwnedWideString m_name;
    LONG m_serverReference = 0;
    OwnedWideString m_sheetSizeOption;
    double m_sheetHeight = 0;
    double m_sheetWidth = 0;
    LONG m_parent = 0;
    LONG m_status = 1;
    bool m_readOnly = false;
    LONG m_start = 0;
    LONG m_count = 0;
    bool m_last = false;
    LONG m_target = 0;
    bool m_noViewFit = false;

private:
    void Work(LMComException& scope);
    /// Sorts the drawn elements (from the start offset on) and the markup items of the frame.
    void WalkDiagram(LMComException& scope, LMObject* document, LMObject* schematic, LONG startOffset,
                     SortedIdSet& connectors, SortedIdSet& labels, SortedIdSet& objectSymbols);
};

class OpenDiagramParser : public DocumentSchema {
public:
    OpenDiagramParser(Main* main, LONG mode) noexcept : m_handler(main, mode) {}
    /// The handler for the root element; E_INVALIDARG for any other.
    HRESULT GetChildHandler(ULONG childId, SAXSchemaElementHandler** handler) override;

    OpenDiagramHandler m_handler;
};

namespace OpenDiagram {
/// Moves a markup item found among the drawn elements into the MarkUp lists of the current,
/// submitted and checked schematics, after deleting its dependents and detaching it.
HRESULT UpdateLegacyMarkUpCode(OpenDiagramHandler& handler, LMObject* document, LMObject* element);
} // namespace OpenDiagram

/// The entry of a reading or closing request: parses the request with the parser (whose handler
/// does the work) under the entry's trace name, and hands a failure's text to the host.
HRESULT ServeDocumentRequest(Main& main, BSTR requestText, const OLECHAR* traceName, SAXSchemaParser& parser);
