// In-process registration of the two XML classes, done once when the library loads, so every
// program that links the layer can CoCreateInstance them.
#include <libxml/parser.h>
#include "com/cocreate.h"
#include "msxml/msxml.h"

namespace msxml {

HRESULT CreateDocumentInstance(REFIID riid, void** ppv);
HRESULT CreateSaxReaderInstance(REFIID riid, void** ppv);

namespace {

/// A class factory that lives as long as the library: it is not counted and never freed, so
/// it keeps no lock that would hold the process's modules loaded.
class XmlClassFactory final : public IClassFactory {
public:
    constexpr explicit XmlClassFactory(HRESULT (*create)(REFIID, void**)) : create_(create) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IClassFactory::iid) return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return create_(riid, ppv);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    HRESULT (*create_)(REFIID, void**);
};

HRESULT RegisterOnce()
{
    static XmlClassFactory documents(&CreateDocumentInstance);
    static XmlClassFactory readers(&CreateSaxReaderInstance);
    xmlInitParser();
    DWORD cookie = 0;
    HRESULT hr = CoRegisterClassObject(CLSID_DOMDocument60, &documents, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                       &cookie);
    if (SUCCEEDED(hr))
        hr = CoRegisterClassObject(CLSID_SAXXMLReader60, &readers, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                   &cookie);
    return hr;
}

// Loading the library registers the classes.
[[maybe_unused]] const HRESULT registeredAtLoad = RegisterXmlClasses();

} // namespace

} // namespace msxml

const int msxml_detail::libraryLinked = 1;

HRESULT RegisterXmlClasses()
{
    static const HRESULT hr = msxml::RegisterOnce();
    return hr;
}
