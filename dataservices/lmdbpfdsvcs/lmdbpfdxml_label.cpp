// Label elements and leaders.
#include "lmdbpfdxml.h"
#include "lmdbpfdxmlelements.h"

HRESULT LMDBPFDXML::MakeLabelXML(LMObject*, IXMLDOMDocument2*, IXMLDOMElement*) { return E_NOTIMPL; }
// The ComPtr passed in keeps whatever it held, since E_NOTIMPL is returned before anything is
// assigned.
HRESULT LMDBPFDXML::RetrieveIssuedLabelDefinition(LMObject*, ComPtr<LMObject>&) { return E_NOTIMPL; }
HRESULT LMDBPFDXML::MakeLeadersXML(LMObject*, IXMLDOMDocument2*, IXMLDOMElement*) { return E_NOTIMPL; }
