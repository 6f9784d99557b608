// The Style element of connectors and primitives (base style, colour, line style, width), and
// the colour elements text boxes use. Colours are the database's 32-bit integers, unchanged.
#include "attributeaccess.h"
#include "main.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxml_annotationinternal.h"
#include "reading/lmdbpfdxmlelements.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "rules/lmdbpfdutils.h"

using lmdbpfdxml::kWriterTraceLevel;

// Adds to the caller's style element in place. The base style becomes an attribute, and colour,
// line style and width become child elements in the order of the table. A failure part of the way
// leaves the earlier parts attached.
HRESULT LMDBPFDXML::MakeStyleXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement* style)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeStyleXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        if (!item || !style) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        Main& main = *m_pMain;
        // There are three outcomes: an item without the attribute gets no base style at all, one
        // whose attribute is unset gets Normal, and one with a value gets that value's XML text.
        if (ObjectHasAttribute(item, u"BaseStyle")) {
            ComPtr<LMAttribute> baseStyle;
            GetAttributeObject(item, u"BaseStyle", baseStyle);
            CComBSTR text = IsAttributeValueSet(baseStyle) ? GetAttributeXMLTextBSTR(baseStyle) : CComBSTR(u"Normal");
            lmdbpfdxml::SetAttribute(scope, style, main.Name(MainName::BaseStyle), CComVariant(text));
        }
        using Writer = HRESULT (LMDBPFDXML::*)(LMObject*, IXMLDOMElement*);
        // Ties an object attribute to the child element made for it and the member function that
        // fills that element.
        struct Part {
            const OLECHAR* attribute;
            MainName element;
            Writer writer;
        };
        static constexpr Part kParts[] = {
            {u"Colour", MainName::Colour, &LMDBPFDXML::MakeColourXML},
            {u"LineStyle", MainName::LineStyle, &LMDBPFDXML::MakeLineStyleXML},
            {u"LineWidth", MainName::Width, &LMDBPFDXML::MakeLineWidthXML},
        };
        for (const Part& part : kParts) {
            // A part without a value for the case is left out entirely: an item with Colour and
            // LineWidth but no LineStyle gets two children.
            if (!HasCaseValue(item, part.attribute)) continue;
            ComPtr<IXMLDOMElement> child = lmdbpfdxml::CreateElement(scope, document, main.Name(part.element));
            // The child is filled before it is appended, so a failing writer never leaves an
            // unfinished child in the style.
            ThrowIfFailed(scope, (this->*part.writer)(item, child));
            lmdbpfdxml::AppendChild(scope, style, child.Get());
        }
    }
    LM_WRITER_CATCH(scope)
}

// Reads the colour for Main's current case and passes it to MakeColourElement. Without a value it
// still succeeds and leaves the element as it was, so callers that want no empty element test
// HasCaseValue first, as the style and text box writers do.
HRESULT LMDBPFDXML::MakeColourXML(LMObject* item, IXMLDOMElement* colour)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeColourXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        if (!item || !colour) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        ComPtr<LMAttribute> attribute;
        GetAttributeObject(item, u"Colour", m_pMain->m_currentCase, attribute);
        bool present = false;
        LONG value = GetAttributeInteger(attribute, &present);
        if (present) ThrowIfFailed(scope, MakeColourElement(colour, value));
    }
    LM_WRITER_CATCH(scope)
}

// The one place where a colour number is written, shared by lines, font, fill and border. The
// value is signed, so a colour with its top bit set is carried as a negative number: 0xFF0000FF is
// -16776961.
HRESULT LMDBPFDXML::MakeColourElement(IXMLDOMElement* colour, LONG value)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeColourElement", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        if (!colour) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        lmdbpfdxml::SetAttribute(scope, colour, m_pMain->Name(MainName::Value), CComVariant(value));
    }
    LM_WRITER_CATCH(scope)
}

// The caller has already made the element, so the style's name only has to be added as an
// attribute, under the entry Name2.
HRESULT LMDBPFDXML::MakeLineStyleXML(LMObject* item, IXMLDOMElement* lineStyle)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeLineStyleXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        lmdbpfdxml::CopyAttributes(scope, *this, lineStyle, item, {{u"LineStyle", MainName::Name2}});
    }
    LM_WRITER_CATCH(scope)
}

// Uses the entry Value2, whereas colours use Value; the two are separate entries of the name
// table.
HRESULT LMDBPFDXML::MakeLineWidthXML(LMObject* item, IXMLDOMElement* width)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeLineWidthXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        lmdbpfdxml::CopyAttributes(scope, *this, width, item, {{u"LineWidth", MainName::Value2}});
    }
    LM_WRITER_CATCH(scope)
}
