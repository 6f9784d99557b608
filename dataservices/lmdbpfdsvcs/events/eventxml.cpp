// The event XML the three kinds share: the "ModifyDoc" frame, the document's "Dirty" mark, and
// the "UseExisting" fragment of the objects a package import reused (Main::MakeUseExisting).
#include "attributeaccess.h"
#include "com/cocreate.h"
#include "dataservicemap.h"
#include "events/eventsinternal.h"
#include "main.h"
#include "msxml/msxml.h"

namespace lmevents {

// Puts the value through the attribute object of "Dirty", with no null check here: the document
// must be a live one, as it is in FindDocumentAndObject, which calls this only after both lookups
// succeed.
void MarkDirty(LMObject* document)
{
    ComPtr<LMAttribute> dirty;
    GetAttributeObject(document, u"Dirty", dirty);
    PutAttributeValueBool(dirty, true);
}

bool FindDocumentAndObject(LMComException& scope, Main* owner, LONG documentId, LONG objectId,
                           ComPtr<LMObject>& document, ComPtr<LMObject>& object)
{
    // An element deleted again before delivery, or a diagram deleted since, shows nothing:
    // nobody is told of a change they can no longer see.
    ComPtr<LMQObjectStore> store = StoreOf(scope, owner);
    // Both ids are looked up before either result is tested, so on a false answer one of the two
    // outputs may still hold an object; callers must go by the answer, not by the pointers.
    document = LiveObject(scope, store, documentId);
    object = LiveObject(scope, store, objectId);
    if (!document || !object) return false;
    // Marked only once both are found: an event whose element is gone leaves the document's mark
    // as it was.
    MarkDirty(document);
    return true;
}

ComPtr<ilmXMLStringWriter> StartModifyDoc(LMComException& scope, Main& owner, LONG documentId, LONG status,
                                          const OLECHAR* action)
{
    ComPtr<ilmXMLStringWriter> writer;
    ThrowIfFailed(scope, CreateXMLStringWriter(IID_PPV_ARGS(&writer)));
    CComBSTR requestor = CurrentClientId(scope, owner);
    ThrowIfFailed(scope, writer->StartElement(u"ModifyDoc"));
    ThrowIfFailed(scope, writer->WriteAttributeString(u"RequestorClientId", requestor));
    ThrowIfFailed(scope, writer->WriteAttributeLong(u"DocumentId", documentId));
    ThrowIfFailed(scope, writer->WriteAttributeLong(u"Status", status));
    // The attributes have to be written before this point, since what follows becomes the content
    // of ModifyDoc.
    ThrowIfFailed(scope, writer->CloseStartTag());
    if (action) {
        ThrowIfFailed(scope, writer->StartElement(action));
        ThrowIfFailed(scope, writer->CloseStartTag());
    }
    return writer;
}

// Pass the same action as to StartModifyDoc: elements end innermost first, so the action's goes
// before ModifyDoc, and a null action ends ModifyDoc alone.
CComBSTR EndModifyDoc(LMComException& scope, ilmXMLStringWriter* writer, const OLECHAR* action)
{
    if (action) ThrowIfFailed(scope, writer->EndElement(action));
    ThrowIfFailed(scope, writer->EndElement(u"ModifyDoc"));
    CComBSTR text;
    ThrowIfFailed(scope, writer->GetXML(&text));
    return text;
}

CComBSTR ModifyDocXML(LMComException& scope, Main& owner, LONG documentId, LONG status, const OLECHAR* action,
                      const CComBSTR& content)
{
    ComPtr<ilmXMLStringWriter> writer = StartModifyDoc(scope, owner, documentId, status, action);
    // The content is appended as markup, not as text, so it must already be well-formed and
    // escaped.
    ThrowIfFailed(scope, writer->AppendXML(content, content.Length()));
    return EndModifyDoc(scope, writer, action);
}

} // namespace lmevents

// Builds the fragment as a DOM tree, one Object per id in the order given, duplicates kept: ids 12
// and 7 give a UseExisting holding Object OID="12", then Object OID="7". An empty list gives an
// empty UseExisting. The text is handed over only after every step has succeeded, and the caller
// then owns it.
HRESULT Main::MakeUseExisting(const std::vector<LONG>& ids, BSTR* text)
{
    LMTraceScope scope(u"Main::MakeUseExisting");
    try {
        CheckPointerArgument(text, u"Main::MakeUseExisting", LM_LOCATION);
        ComPtr<IXMLDOMDocument2> document;
        ThrowIfFailed(scope, CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&document)));
        ComPtr<IXMLDOMNode> documentNode;
        ThrowIfFailed(scope, document.As(&documentNode));
        CComBSTR useExistingName(u"UseExisting"), objectName(u"Object"), oidName(u"OID");
        ComPtr<IXMLDOMElement> useExisting;
        ThrowIfFailed(scope, document->createElement(useExistingName, &useExisting));
        for (LONG id : ids) {
            ComPtr<IXMLDOMElement> object;
            ThrowIfFailed(scope, document->createElement(objectName, &object));
            ThrowIfFailed(scope, object->setAttribute(oidName, CComVariant(id)));
            ComPtr<IXMLDOMNode> appended;
            ThrowIfFailed(scope, useExisting->appendChild(object.Get(), &appended));
        }
        ComPtr<IXMLDOMNode> appended;
        // createElement only makes the element; until it is appended as the root, the document's
        // XML would not contain it.
        ThrowIfFailed(scope, documentNode->appendChild(useExisting.Get(), &appended));
        CComBSTR xml;
        ThrowIfFailed(scope, document->get_xml(&xml));
        *text = xml.Detach();
    }
    LM_CATCH_FRAME(scope)
}
