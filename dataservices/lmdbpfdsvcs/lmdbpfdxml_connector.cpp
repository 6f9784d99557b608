// Connector and connector-feature elements.
#include "lmdbpfdxml.h"
#include "lmdbpfdxmlelements.h"

// The connector writers answer E_NOTIMPL without adding to the document or the element, so a
// caller must not read the untouched element as a connector with no content.
HRESULT LMDBPFDXML::MakeConnectorXML(LMObject*, IXMLDOMDocument2*, IXMLDOMElement*) { return E_NOTIMPL; }
HRESULT LMDBPFDXML::MakeConnectorStartXML(LMObject*, IXMLDOMDocument2*, IXMLDOMElement*) { return E_NOTIMPL; }
HRESULT LMDBPFDXML::MakeConnectorEndXML(LMObject*, IXMLDOMDocument2*, IXMLDOMElement*) { return E_NOTIMPL; }
HRESULT LMDBPFDXML::MakeConnectorTerminationXML(LMObject*, IXMLDOMDocument2*, IXMLDOMElement*) { return E_NOTIMPL; }
// These two take the element first and the object second, the reverse of the Make writers around
// them.
HRESULT LMDBPFDXML::AddConnectorDirection(IXMLDOMElement*, LMObject*) { return E_NOTIMPL; }
HRESULT LMDBPFDXML::AddConnectorType(IXMLDOMElement*, LMObject*) { return E_NOTIMPL; }
HRESULT LMDBPFDXML::MakeInterpointsXML(LMObject*, IXMLDOMDocument2*, IXMLDOMElement*) { return E_NOTIMPL; }
HRESULT LMDBPFDXML::MakeGappingXML(LMObject*, IXMLDOMDocument2*, IXMLDOMElement*) { return E_NOTIMPL; }
HRESULT LMDBPFDXML::MakeConnectorFeatureXML(LMObject*, IXMLDOMElement*) { return E_NOTIMPL; }
