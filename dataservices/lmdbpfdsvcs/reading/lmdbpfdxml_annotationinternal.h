#pragma once
// Helpers shared by the annotation element writers (lmdbpfdxml_annotation*.cpp): DOM building
// steps that raise, and attribute copies driven by tables.

#include <initializer_list>
#include "lmcomexception.h"
#include "mainnames.h"
#include "msxml/msxml.h"
#include "reading/lmdbpfdxml.h"

namespace lmdbpfdxml {

/// The trace level of the diagram XML writers: below every tracer level, so never written.
inline constexpr LONG kWriterTraceLevel = 0;

/// A new element of the document; a refusal, or no element, is raised.
ComPtr<IXMLDOMElement> CreateElement(LMComException& scope, IXMLDOMDocument2* document, BSTR name);
/// Appends child to parent; a refusal is raised.
void AppendChild(LMComException& scope, IXMLDOMNode* parent, IXMLDOMNode* child);

/// One object attribute copied into one XML attribute.
struct AttributeCopy {
    const OLECHAR* attribute; ///< the object attribute's name
    MainName xmlName;         ///< the XML attribute's name in Main's name table
};

/// Copies the attributes in order with LMDBPFDXML::AddAttributeToElement; the first failing copy
/// is raised and the rest are not written.
void CopyAttributes(LMComException& scope, LMDBPFDXML& xml, IXMLDOMElement* element, LMObject* object,
                    std::initializer_list<AttributeCopy> copies);

/// Hands the failure of one drawn item's part to the host (the thread's description, else the
/// system's message of hr) and clears the thread's error object: the item is written without it.
void ReportItemFailure(Main& main, HRESULT hr);

} // namespace lmdbpfdxml
