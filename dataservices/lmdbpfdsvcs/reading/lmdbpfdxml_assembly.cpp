// Assembly references, attach points and parts: what a drawn item hangs on and where, and the
// drawn items that belong to it, written as nested annotation elements.
#include "attributeaccess.h"
#include "main.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxml_annotationinternal.h"
#include "reading/lmdbpfdxmlelements.h"
#include "rules/lmdbpfdutils.h"
#include "variantutil.h"
#include "win/wintext.h"

namespace {

using lmdbpfdxml::AppendChild;
using lmdbpfdxml::AttributeCopy;
using lmdbpfdxml::CreateElement;
using lmdbpfdxml::kWriterTraceLevel;

/// The object the item is attached to, by its frame class; null for a class that attaches to nothing.
ComPtr<LMObject> AssemblyObject(Main& main, LMObject* item)
{
    const Main::FrameClassName frameClass = main.GetFrameClass(item);
    if (frameClass.Is(u"ObjectSymbol") || frameClass.Is(u"Annotation")) return HeldObject(item, u"Symbol");
    if (frameClass.Is(u"Arrow")) return GetObjectFrame(item);
    if (frameClass.Is(u"ConnectorFeature")) {
        ComPtr<LMObject> symbol = HeldObject(item, u"ObjectSymbol");
        return symbol ? symbol : HeldObject(item, u"DrawingConnector");
    }
    if (frameClass.Is(u"LabelSymbol")) return HeldObject(item, u"LabelledObject");
    return nullptr;
}

/// The lists whose values are parts of their item, in the order they are written.
constexpr const OLECHAR* kPartLists[] = {u"Fittings", u"Arrows", u"LabelSymbols", u"ConnectorFeatures"};

/// Puts an item on the writer's chain of items whose parts are being written, for as long as it lives.
class PartsChainEntry {
public:
    PartsChainEntry(const LMDBPFDXML::PartsChainLink*& chain, LONG id) : chain_(chain), link_{id, chain}
    {
        chain_ = &link_;
    }
    ~PartsChainEntry() { chain_ = link_.outer; }
    PartsChainEntry(const PartsChainEntry&) = delete;
    PartsChainEntry& operator=(const PartsChainEntry&) = delete;

private:
    const LMDBPFDXML::PartsChainLink*& chain_;
    LMDBPFDXML::PartsChainLink link_;
};

bool OnChain(const LMDBPFDXML::PartsChainLink* chain, LONG id)
{
    for (; chain; chain = chain->outer)
        if (chain->id == id) return true;
    return false;
}

} // namespace

HRESULT LMDBPFDXML::MakeAssemblyXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement* assemblyReference)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeAssemblyXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        Main& main = *m_pMain;
        if (!item) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        ComPtr<LMObject> assembly = AssemblyObject(main, item);
        if (!assembly) return E_FAIL;
        LONG id = GetObjectId(assembly);
        if (id > 0)
            lmdbpfdxml::SetAttribute(scope, assemblyReference, main.Name(MainName::ServerReference), CComVariant(id));
        ComPtr<IXMLDOMElement> attach = CreateElement(scope, document, main.Name(MainName::Attach));
        ThrowIfFailed(scope, MakeAttachXML(item, attach));
        AppendChild(scope, assemblyReference, attach);
        ThrowIfFailed(scope, MakeLeadersXML(item, document, assemblyReference));
    }
    LM_WRITER_CATCH(scope)
}

HRESULT LMDBPFDXML::MakeAttachXML(LMObject* item, IXMLDOMElement* attach)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeAttachXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        Main& main = *m_pMain;
        if (!item) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        auto copy = [&](std::initializer_list<AttributeCopy> copies) {
            lmdbpfdxml::CopyAttributes(scope, *this, attach, item, copies);
        };
        const bool feature = main.FrameClass(item, u"ConnectorFeature");
        if (feature || main.FrameClass(item, u"Arrow")) {
            // Where the item sits: a point when it has one in this case, else a place on a primitive.
            if (HasCaseValue(item, u"X"))
                copy({{u"X", MainName::AttachX},
                      {u"Y", MainName::AttachY},
                      {u"AttachIndex", MainName::PrimitiveIndex}});
            else
                copy({{u"AttachIndex", MainName::PrimitiveIndex}});
            if (feature) {
                copy({{u"Definition", MainName::PartName}});
                CComBSTR connectAngle(u"ConnectAngle"); // written under its own name, not the table's
                ThrowIfFailed(scope, AddAttributeToElement(attach, item, u"ConnectAngle", connectAngle));
            }
            copy({{u"AttachParameter", MainName::Parameter}});
        } else if (main.FrameClass(item, u"LabelSymbol") || main.FrameClass(item, u"ObjectSymbol")) {
            if (HasCaseValue(item, u"AttachX"))
                copy({{u"AttachX", MainName::AttachX},
                      {u"AttachY", MainName::AttachY},
                      {u"AttachIndex", MainName::PrimitiveIndex},
                      {u"AttachParameter", MainName::Parameter}});
            else
                copy({{u"AttachIndex", MainName::PrimitiveIndex}, {u"AttachParameter", MainName::Parameter}});
        } else {
            return E_FAIL;
        }
    }
    LM_WRITER_CATCH(scope)
}

HRESULT LMDBPFDXML::MakePartsXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement* parts)
{
    LMTraceScope scope(u"LMDBPFDXML::MakePartsXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        if (!item) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        PartsChainEntry entry(m_pPartsChain, GetObjectId(item));
        // One lookup per name: a class without the attribute answers none (asking the class
        // first looked each name up twice).
        for (const OLECHAR* listName : kPartLists) {
            ComPtr<LMAttribute> list = FindObjectAttribute(item, listName, CComVariant());
            if (!list) continue;
            ThrowIfFailed(scope, ProcessPartsList(list, document, parts));
        }
        ComPtr<LMObject> feature = GetHeldObject(item, u"ConnectorFeature");
        if (!feature) return S_OK;
        ComPtr<IXMLDOMElement> part = CreateElement(scope, document, m_pMain->Name(MainName::AnnotationElement));
        ThrowIfFailed(scope, MakeAnnotationXMLBody(feature, VARIANT_TRUE, document, part));
        AppendChild(scope, parts, part);
        if (m_pWrittenParts) m_pWrittenParts->Insert(GetObjectId(feature));
    }
    LM_WRITER_CATCH(scope)
}

HRESULT LMDBPFDXML::ProcessPartsList(LMAttribute* list, IXMLDOMDocument2* document, IXMLDOMElement* parts)
{
    LMTraceScope scope(u"LMDBPFDXML::ProcessPartsList", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        Main& main = *m_pMain;
        if (!list) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        const LONG documentId = GetObjectId(main.m_pCurrentDiagram);
        LONG count = GetAttributeValueCount(list);
        for (LONG i = 1; i <= count; ++i) {
            ComPtr<LMObject> part;
            GetAttributeObjectAt(list, i, part);
            if (!part) continue;
            if (main.FrameClass(part, u"LabelSymbol") && main.LabelIsHidden(part, documentId)) continue;
            // A part that holds its own owner would nest without end: it is reported and left out.
            LONG partId = GetObjectId(part);
            if (partId > 0 && OnChain(m_pPartsChain, partId)) {
                if (main.m_pContext) {
                    OLECHAR message[128];
                    FormatWide(message, 128, u"The drawn item %ld is one of its own parts; it is left out of them.",
                               partId);
                    main.m_messages.ReportError(CComBSTR(message));
                }
                continue;
            }
            ComPtr<IXMLDOMElement> element = CreateElement(scope, document, main.Name(MainName::AnnotationElement));
            HRESULT hr = MakeAnnotationXMLBody(part, VARIANT_TRUE, document, element);
            if (FAILED(hr)) {
                lmdbpfdxml::ReportItemFailure(main, hr);
                continue;
            }
            AppendChild(scope, parts, element);
            if (m_pWrittenParts) m_pWrittenParts->Insert(partId);
        }
    }
    LM_WRITER_CATCH(scope)
}
