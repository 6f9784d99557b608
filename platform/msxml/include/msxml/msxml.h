#pragma once
/// The XML layer: a SAX reader and a DOM shaped like MSXML 6.0's, over libxml2.
/// Both classes are registered in-process when libmsxml.so loads (a static initialiser), so
/// any program linking it can create them:
///   ComPtr<IXMLDOMDocument2> doc;
///   CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&doc));

#include "msxml/dom.h"
#include "msxml/sax.h"

inline constexpr CLSID CLSID_SAXXMLReader60 = MakeGuid("25535E33-44A2-42AD-89EC-8B344C13F364");
inline constexpr CLSID CLSID_DOMDocument60 = MakeGuid("E735CA3F-0E7F-44F7-9E93-A2B3FB56D6D6");

/// The coclasses, so `__uuidof(DOMDocument60)` names the class as on the platform (our
/// __uuidof takes an expression: each coclass is a constant whose type carries the CLSID).
struct SAXXMLReader60Class {
    static constexpr CLSID iid = CLSID_SAXXMLReader60;
};
struct DOMDocument60Class {
    static constexpr CLSID iid = CLSID_DOMDocument60;
};
inline constexpr SAXXMLReader60Class SAXXMLReader60{};
inline constexpr DOMDocument60Class DOMDocument60{};

/// The one failure of the layer for text that is not well-formed: malformed or truncated
/// markup, a DOCTYPE (refused), nesting deeper than 256 elements, invalid UTF-16. Reported to
/// ISAXErrorHandler::fatalError, answered by ISAXXMLReader::parse and held by parseError.
inline constexpr HRESULT XML_E_MALFORMED = HR(0xC00CE5A1);

namespace msxml_detail {
/// Defined in the library. Every file that includes this header refers to it, so a program that
/// creates the classes only by CLSID still links the library (an as-needed link would drop it),
/// and loading the library registers them.
extern const int libraryLinked;
[[gnu::used]] static const int* const keepLibraryLinked = &libraryLinked;
} // namespace msxml_detail

/// Registers both classes with CoRegisterClassObject. The library does it once when loaded;
/// calling it again does nothing. Answers the registration's HRESULT.
HRESULT RegisterXmlClasses();
