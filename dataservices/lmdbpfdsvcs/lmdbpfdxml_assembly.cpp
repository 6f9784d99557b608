// Assembly references, attach points and parts.
#include "lmdbpfdxml.h"
#include "lmdbpfdxmlelements.h"

// The four writers here answer E_NOTIMPL and leave their arguments untouched, so a caller that
// tests the HRESULT sees a failure, not an empty result.
HRESULT LMDBPFDXML::MakeAssemblyXML(LMObject*, IXMLDOMDocument2*, IXMLDOMElement*) { return E_NOTIMPL; }
HRESULT LMDBPFDXML::MakeAttachXML(LMObject*, IXMLDOMElement*) { return E_NOTIMPL; }
HRESULT LMDBPFDXML::MakePartsXML(LMObject*, IXMLDOMDocument2*, IXMLDOMElement*) { return E_NOTIMPL; }
HRESULT LMDBPFDXML::ProcessPartsList(LMAttribute*, IXMLDOMDocument2*, IXMLDOMElement*) { return E_NOTIMPL; }
