// The diagram XML writer: annotation elements, the attribute copier and the helpers its files share.
#include "reading/lmdbpfdxml.h"

#include <cmath>
#include "com/cocreate.h"
#include "attributeaccess.h"
#include "rules/lmdbpfdutils.h"
#include "saxschemaparser.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "main.h"
#include "variantutil.h"
#include "win/wintext.h"

namespace lmdbpfdxml {

ComPtr<LMObject> GetObjectById(LMComException& scope, Main& main, LONG id)
{
    if (!main.m_pObjectStore) Raise(scope, LM_LOCATION, E_UNEXPECTED, u"The data service has not been initialised");
    ComPtr<LMObject> object;
    ThrowIfFailed(scope, main.m_pObjectStore->GetObject(id, &object));
    return object;
}

void SetField(LMComException& scope, ResponseRecord* record, BSTR name, const VARIANT& value)
{
    ThrowIfFailed(scope, record->SetField(name, value));
}

void SetField(LMComException& scope, ResponseRecord* record, const OLECHAR* literalName, const VARIANT& value)
{
    CComBSTR name(literalName);
    SetField(scope, record, name, value);
}

ComPtr<IXMLDOMDocument2> NewDocument(LMComException& scope)
{
    ComPtr<IXMLDOMDocument2> document;
    ThrowIfFailed(scope, CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&document)));
    if (!document) Raise(scope, LM_LOCATION, E_FAIL);
    return document;
}

ComPtr<IXMLDOMElement> LoadRequestRoot(LMComException& scope, BSTR requestText)
{
    ComPtr<IXMLDOMDocument2> document = NewDocument(scope);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    ThrowIfFailed(scope, document->loadXML(requestText, &loaded));
    if (loaded != VARIANT_TRUE) {
        ComPtr<IXMLDOMParseError> error;
        ThrowIfFailed(scope, document->get_parseError(&error));
        LONG code = XML_E_MALFORMED, line = 0, column = 0;
        CComBSTR reason;
        if (error) {
            ThrowIfFailed(scope, error->get_errorCode(&code));
            ThrowIfFailed(scope, error->get_line(&line));
            ThrowIfFailed(scope, error->get_linepos(&column));
            ThrowIfFailed(scope, error->get_reason(&reason));
        }
        const ReaderPlace place{static_cast<int>(line), static_cast<int>(column)};
        scope.Assign(RecordReaderFailure(code, u"MSXML Fatal error: %ls", reason, line > 0 ? &place : nullptr));
        throw LMComException(scope);
    }
    // The nodes hold the tree: the root keeps the document alive.
    ComPtr<IXMLDOMElement> root;
    ThrowIfFailed(scope, document->get_documentElement(&root));
    if (!root) Raise(scope, LM_LOCATION, E_FAIL, u"The request holds no element");
    return root;
}

void SetAttribute(LMComException& scope, IXMLDOMElement* element, BSTR name, const VARIANT& value)
{
    ThrowIfFailed(scope, element->setAttribute(name, value));
}

} // namespace lmdbpfdxml

HRESULT LMDBPFDXML::AddAttributeToElement(IXMLDOMElement* element, LMObject* object, const OLECHAR* attributeName,
                                          BSTR xmlName)
{
    LMTraceScope scope(u"LMDBPFDXML::AddAttributeToElement", 0, LMCE_MARK_INFO);
    try {
        if (!element || !object || !attributeName || !xmlName) return S_OK;
        Main& main = *m_pMain;
        // One attribute handle at the current case serves the type and the value: looking the
        // name up again for each (a class handle, a BSTR and a slot search every time) was
        // most of the cost of copying an attribute.
        CComVariant held;
        GetAttributeVariant(object, attributeName, CComVariant(main.m_currentCase), held);
        if (held.vt == VT_EMPTY) return S_OK; // the class has no such attribute
        ComPtr<LMAttribute> attribute;
        if ((held.vt == VT_DISPATCH || held.vt == VT_UNKNOWN) && held.punkVal)
            held.punkVal->QueryInterface(attribute.ReleaseAndGetAddressOf());
        if (!attribute) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        LONG type = LM_VALUE_NONE;
        ThrowIfFailed(scope, attribute->GetValueType(&type));
        if (type == LM_VALUE_TEXT) {
            CComBSTR text;
            GetAttributeXMLText(attribute.Get(), text);
            if (text.IsNull()) text = u"";
            lmdbpfdxml::SetAttribute(scope, element, xmlName, InBstrVariant(text));
        } else if (type == LM_VALUE_REAL) {
            double real = GetAttributeReal(attribute.Get());
            OLECHAR digits[64];
            RealToText(digits, 64, real); // the XML form of a real, written where it is used
            CInBSTR text(digits);
            lmdbpfdxml::SetAttribute(scope, element, xmlName, InBstrVariant(text));
            if (_wcsicmp(attributeName, u"Scale") == 0 && IsObjectClassMember(object, u"LabelSymbol")) {
                // A label keeps its own scale factor in step with the scale it is drawn with. A
                // label without a factor has nothing to keep in step: writing 0 there on every
                // read would change the plant, and a reader that may not write must still page.
                // A write of the value already held is no change, yet every write is told to
                // the viewers, whose event text is written by this very writer: a factor of 0
                // would then be written again, and told, without end.
                bool present = false;
                double factor = GetRealAttribute(object, u"LocalScaleFactor", main.m_currentCase, &present);
                const double stepped = std::fabs(factor) * real;
                if (present && factor != real && stepped != factor) {
                    try {
                        SetRealAttribute(object, u"LocalScaleFactor", main.m_currentCase,
                                         FiniteReal(stepped, u"LocalScaleFactor", GetObjectId(object)));
                    } catch (const LMComException&) {
                        // The element is written all the same; a factor beyond range stays as it was.
                        SetErrorInfo(0, nullptr);
                    }
                }
            }
        }
    }
    LM_CATCH_FRAME(scope)
}

bool LMDBPFDXML::HasCaseValue(LMObject* object, const OLECHAR* attributeName)
{
    // One lookup at the current case; an attribute the class lacks has no value.
    ComPtr<LMAttribute> attribute = FindObjectAttribute(object, attributeName, CComVariant(m_pMain->m_currentCase));
    return attribute && IsAttributeValueSet(attribute);
}
