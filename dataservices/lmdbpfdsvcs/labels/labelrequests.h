#pragma once
// What the label requests share: the entry that reports a failure to the host, the label symbol
// a request names, and the handlers of the requests that take a list of labels of one diagram
// (hide, show).

#include <type_traits>

#include "attributeaccess.h"
#include "events/pfddeleteevent.h"
#include "main.h"
#include "management/managementinternal.h"
#include "objectdb/objectdb.h"
#include "rules/lmdbpfdutils.h"


namespace lmlabels {

/// Serves a request whose parser does the work as it parses, as the entry traceName: a failure
/// (the parse's too) is reported to the host and answered with its error object.
template <class Parser>
HRESULT ServeLabelRequest(Main& main, BSTR requestText, const OLECHAR* traceName)
{
    return lmmanagement::ServeRequest(main, traceName, [&](LMComException& scope) {
        Parser parser(&main);
        ThrowIfFailed(scope, parser.Parse(requestText));
        return S_OK;
    });
}

/// The object of the id: none for an id below 1 or an object gone; the store's failure
/// (0x8004B001 for an id it lacks) is raised.
ComPtr<LMObject> ObjectById(LMComException& scope, Main& main, LONG id);

/// The label symbol of the id, as ObjectById; an object that is no label symbol has no label
/// definition: E_FAIL "A label definition could not be found for this label".
ComPtr<LMObject> LabelSymbolById(LMComException& scope, Main& main, LONG id);

/// The attribute of the name, read without a qualifier, and its number of values (holes
/// included). E_FAIL when the class has no such attribute.
LONG ValuesOf(LMObject* object, const OLECHAR* name, ComPtr<LMAttribute>& attribute);

/// The work on one label of one diagram; answers its failure with its error object.
using LabelWork = HRESULT (*)(Main& main, LONG documentId, LONG labelId);

/// Attribute and element ids of a request that lists labels of one diagram.
namespace LabelListId {
enum : ULONG {
    Label = 1,           ///< the child element
    DocumentId = 2,      ///< of the root
    ServerReference = 3, ///< of a Label
};
} // namespace LabelListId

/// The schema of a request that lists labels of one diagram: the root (RootName) with its
/// DocumentId and Label children with their ServerReference.
template <const OLECHAR* RootName>
class LabelListSchema : public SAXSchemaParser {
public:
    const SAXSchemaRecord* GetSchemaTable() override
    {
        static const SAXSchemaRecord table[] = {
            {SAXRecordTableStart, nullptr, 0},
            {SAXRecordElement, RootName, 0},
            {SAXRecordChild, nullptr, LabelListId::Label},
            {SAXRecordAttributeInteger, u"DocumentId", LabelListId::DocumentId},
            {SAXRecordElementEnd, nullptr, 0},
            {SAXRecordElement, u"Label", LabelListId::Label},
            {SAXRecordAttributeInteger, u"ServerReference", LabelListId::ServerReference},
            {SAXRecordElementEnd, nullptr, 0},
            {SAXRecordTableEnd, nullptr, 0},
        };
        return table;
    }
};

/// Tells the clients viewing the document at its current status, the requester among them, of
/// the label by an event of the kind (a delete or construct event).
template <class Event>
void TellViewers(LMComException& scope, Main& main, LMObject* document, LMObject* label)
{
    ComPtr<CComObject<Event>> event;
    ThrowIfFailed(scope, CreateApplicationEvent(event));
    event->Owner = &main;
    if constexpr (std::is_same_v<Event, PFDDeleteEvent>)
        event->ServerReference = GetObjectId(label);
    else
        event->ObjectId = GetObjectId(label);
    event->DocumentId = GetObjectId(document);
    event->Status = SchematicCurrent;
    ThrowIfFailed(scope, main.QueueEvent(event.Get(), document, label, SchematicCurrent, false));
}

/// A Label element: the label id of its ServerReference (0 without one) and the document id of
/// its parent; the work runs when it ends.
template <LabelWork Work>
class LabelElementHandler : public DefaultSAXSchemaElementHandler {
public:
    explicit LabelElementHandler(Main* main) noexcept : m_pMain(main) {}
    HRESULT OnElementStart(ULONG) override
    {
        m_labelId = 0;
        return S_OK;
    }
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override
    {
        if (attributeId != LabelListId::ServerReference) return E_INVALIDARG;
        m_labelId = value.integer;
        return S_OK;
    }
    HRESULT OnElementEnd(ULONG) override { return Work(*m_pMain, m_documentId, m_labelId); }

    Main* m_pMain;
    LONG m_documentId = 0; ///< the root's DocumentId, the same for every Label
    LONG m_labelId = 0;
};

/// The root element: its DocumentId goes to the Label handler, which is its only child. Each
/// label's work asks for the client's privileges on what it is about to change; a list that
/// changes nothing asks nothing.
template <LabelWork Work>
class LabelListHandler : public DefaultSAXSchemaElementHandler {
public:
    explicit LabelListHandler(Main* main) noexcept : m_labels(main) {}
    HRESULT SetAttribute(ULONG attributeId, const SAXSchemaValue& value) override
    {
        if (attributeId == LabelListId::DocumentId) m_labels.m_documentId = value.integer;
        return S_OK;
    }
    HRESULT GetChildHandler(ULONG childId, SAXSchemaElementHandler** handler) override
    {
        if (!handler) return E_POINTER;
        if (childId != LabelListId::Label) return E_INVALIDARG;
        *handler = &m_labels;
        return S_OK;
    }

    LabelElementHandler<Work> m_labels;
};

} // namespace lmlabels
