#pragma once
/// The SAX interfaces of the XML layer, shaped like MSXML 6.0's: the reader (SAXXMLReader60)
/// calls a content handler and an error handler that the caller implements. Names and values
/// handed to callbacks are UTF-16, not zero-terminated, valid only during the call; lengths
/// are counted in UTF-16 units.

#include "com/variant.h"

struct ISAXLocator;
struct ISAXAttributes;

/// Where the parser is: 1-based line and column (UTF-16 units are not counted: libxml2 counts
/// characters). In startElement the column is the one just after the start tag.
struct ISAXLocator : ComInterface<IUnknown, MakeGuid("5F7245DC-48BA-4293-B4CB-F96BA337F06D")> {
    virtual HRESULT getColumnNumber(int* pnColumn) = 0;
    virtual HRESULT getLineNumber(int* pnLine) = 0;
    /// Always null: no DTD, so no public identifier.
    virtual HRESULT getPublicId(const OLECHAR** ppwchPublicId) = 0;
    /// The file parseURL reads, or null for text.
    virtual HRESULT getSystemId(const OLECHAR** ppwchSystemId) = 0;
};

/// The attributes of one start tag, in document order, namespace declarations left out.
/// Values are entity-decoded and normalised as XML requires. Indexes are 0-based; an index
/// out of range gives E_INVALIDARG, a null out-parameter E_POINTER.
struct ISAXAttributes : ComInterface<IUnknown, MakeGuid("C8B13DB2-4AA8-46B3-BCFE-E1BB478E9F69")> {
    virtual HRESULT getLength(int* pnLength) = 0;
    virtual HRESULT getURI(int nIndex, const OLECHAR** ppwchUri, int* pcchUri) = 0;
    virtual HRESULT getLocalName(int nIndex, const OLECHAR** ppwchLocalName, int* pcchLocalName) = 0;
    virtual HRESULT getQName(int nIndex, const OLECHAR** ppwchQName, int* pcchQName) = 0;
    virtual HRESULT getName(int nIndex, const OLECHAR** ppwchUri, int* pcchUri, const OLECHAR** ppwchLocalName,
                            int* pcchLocalName, const OLECHAR** ppwchQName, int* pcchQName) = 0;
    /// E_INVALIDARG (and -1) when no attribute has that name.
    virtual HRESULT getIndexFromName(const OLECHAR* pwchUri, int cchUri, const OLECHAR* pwchLocalName,
                                     int cchLocalName, int* pnIndex) = 0;
    virtual HRESULT getIndexFromQName(const OLECHAR* pwchQName, int cchQName, int* pnIndex) = 0;
    /// Always "CDATA": no DTD declares types.
    virtual HRESULT getType(int nIndex, const OLECHAR** ppwchType, int* pcchType) = 0;
    virtual HRESULT getTypeFromName(const OLECHAR* pwchUri, int cchUri, const OLECHAR* pwchLocalName,
                                    int cchLocalName, const OLECHAR** ppwchType, int* pcchType) = 0;
    virtual HRESULT getTypeFromQName(const OLECHAR* pwchQName, int cchQName, const OLECHAR** ppwchType,
                                     int* pcchType) = 0;
    virtual HRESULT getValue(int nIndex, const OLECHAR** ppwchValue, int* pcchValue) = 0;
    virtual HRESULT getValueFromName(const OLECHAR* pwchUri, int cchUri, const OLECHAR* pwchLocalName,
                                     int cchLocalName, const OLECHAR** ppwchValue, int* pcchValue) = 0;
    virtual HRESULT getValueFromQName(const OLECHAR* pwchQName, int cchQName, const OLECHAR** ppwchValue,
                                      int* pcchValue) = 0;
};

/// Implemented by the caller. A failing HRESULT from any method stops the parse, and parse
/// answers it. characters is never called with length 0; CDATA arrives as characters.
struct ISAXContentHandler : ComInterface<IUnknown, MakeGuid("7309DB79-9437-4281-BE93-BDCE568DB06F")> {
    virtual HRESULT putDocumentLocator(ISAXLocator* pLocator) = 0;
    virtual HRESULT startDocument() = 0;
    virtual HRESULT endDocument() = 0;
    virtual HRESULT startPrefixMapping(const OLECHAR* pwchPrefix, int cchPrefix, const OLECHAR* pwchUri,
                                       int cchUri) = 0;
    virtual HRESULT endPrefixMapping(const OLECHAR* pwchPrefix, int cchPrefix) = 0;
    virtual HRESULT startElement(const OLECHAR* pwchNamespaceUri, int cchNamespaceUri, const OLECHAR* pwchLocalName,
                                 int cchLocalName, const OLECHAR* pwchQName, int cchQName,
                                 ISAXAttributes* pAttributes) = 0;
    virtual HRESULT endElement(const OLECHAR* pwchNamespaceUri, int cchNamespaceUri, const OLECHAR* pwchLocalName,
                               int cchLocalName, const OLECHAR* pwchQName, int cchQName) = 0;
    virtual HRESULT characters(const OLECHAR* pwchChars, int cchChars) = 0;
    /// Not called by this reader (no DTD tells which white space is ignorable).
    virtual HRESULT ignorableWhitespace(const OLECHAR* pwchChars, int cchChars) = 0;
    virtual HRESULT processingInstruction(const OLECHAR* pwchTarget, int cchTarget, const OLECHAR* pwchData,
                                          int cchData) = 0;
    /// Not called by this reader (entities other than the predefined ones are refused).
    virtual HRESULT skippedEntity(const OLECHAR* pwchName, int cchName) = 0;
};

/// Implemented by the caller. fatalError receives XML_E_MALFORMED (msxml.h) and libxml2's
/// message; after it the parse ends, answering fatalError's own failure or XML_E_MALFORMED.
struct ISAXErrorHandler : ComInterface<IUnknown, MakeGuid("A6E07770-68AC-4EDE-B352-0FB5ACF518A6")> {
    virtual HRESULT error(ISAXLocator* pLocator, const OLECHAR* pwchErrorMessage, HRESULT hrErrorCode) = 0;
    virtual HRESULT fatalError(ISAXLocator* pLocator, const OLECHAR* pwchErrorMessage, HRESULT hrErrorCode) = 0;
    virtual HRESULT ignorableWarning(ISAXLocator* pLocator, const OLECHAR* pwchErrorMessage,
                                     HRESULT hrErrorCode) = 0;
};

/// The reader. parse takes a VT_BSTR holding the whole text (its declared encoding ignored:
/// the text is UTF-16 already); parseURL reads a local file (no network), honouring its
/// declared encoding. A DOCTYPE is refused as not well-formed.
struct ISAXXMLReader : ComInterface<IUnknown, MakeGuid("3BDBD49D-34A2-4E8D-AD10-393200F7528B")> {
    virtual HRESULT getContentHandler(ISAXContentHandler** ppHandler) = 0;
    /// Null is allowed: the events are then dropped.
    virtual HRESULT putContentHandler(ISAXContentHandler* pHandler) = 0;
    virtual HRESULT getErrorHandler(ISAXErrorHandler** ppHandler) = 0;
    virtual HRESULT putErrorHandler(ISAXErrorHandler* pHandler) = 0;
    /// S_OK, the first failing callback's HRESULT, XML_E_MALFORMED (with an error object) for
    /// text that is not well-formed, E_INVALIDARG for a VARIANT that is not text.
    virtual HRESULT parse(VARIANT varInput) = 0;
    virtual HRESULT parseURL(const OLECHAR* pwchUrl) = 0;
};
