// The TextBox element of a text item: position, content (as CDATA), font, colours, border,
// justification, alignment and margins, every value read for Main's current case.
#include <string>
#include "attributeaccess.h"
#include "main.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxml_annotationinternal.h"
#include "reading/lmdbpfdxmlelements.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "rules/lmdbpfdutils.h"

namespace {

using lmdbpfdxml::kWriterTraceLevel;

/// The item's integer colour attribute for the current case; false when it holds no value.
bool CaseColour(Main& main, LMObject* item, const OLECHAR* attributeName, LONG& colour)
{
    // The colour is assigned whether or not a value exists, so callers may use it only when the
    // result is true. Presence is reported separately because 0 is a possible colour.
    ComPtr<LMAttribute> attribute;
    GetAttributeObject(item, attributeName, main.m_currentCase, attribute);
    bool present = false;
    colour = GetAttributeInteger(attribute, &present);
    return present;
}

/// The text without the characters XML cannot hold (controls other than tab, line feed and
/// carriage return, U+FFFE, U+FFFF and unpaired surrogates): a single one would make the whole
/// page unreadable to the client, so they are the only part of the text that is not sent.
CComBSTR XmlCharactersOnly(const CComBSTR& text)
{
    // Works on UTF-16 units. The units 0041 0001 0042 come out as "AB", the pair D83D DE00 is kept
    // whole, and D83D followed by "A" leaves only the "A".
    std::u16string_view in = text.View();
    std::u16string out;
    // Units are only dropped, never added, so the input's length is enough for the whole result.
    out.reserve(in.size());
    auto isHigh = [](char16_t c) { return c >= 0xD800 && c <= 0xDBFF; };
    auto isLow = [](char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
    for (size_t i = 0; i < in.size(); ++i) {
        char16_t c = in[i];
        if (isHigh(c)) {
            // The bounds test has to stand first, since a high surrogate may be the last unit of
            // the text.
            if (i + 1 < in.size() && isLow(in[i + 1])) {
                out += c;
                // The low half is consumed together with its high half, so a low surrogate that
                // the loop itself meets has no partner and is dropped further down.
                out += in[++i];
            }
            // An unpaired high surrogate is skipped alone; the unit after it is judged by itself
            // in the next pass.
            continue;
        }
        if (isLow(c) || (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF) continue;
        out += c;
    }
    return CComBSTR(out);
}

} // namespace

// Builds the box in a local element and hands it out only at the end. Failures are treated in two
// ways: content and fill colour may fail and are then left out, while any other failing step
// abandons the whole box and leaves *element null. The children go in as content, fill colour,
// font colour and then the four parts of the table.
HRESULT LMDBPFDXML::MakeTextBoxXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement** element)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeTextBoxXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        CheckPointerArgument(element, u"LMDBPFDXML::MakeTextBoxXML", LM_LOCATION);
        *element = nullptr;
        if (!item) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        Main& main = *m_pMain;
        // Shortens the creation of the child elements; a refusal is still raised through this
        // method's scope.
        auto create = [&](MainName n) { return lmdbpfdxml::CreateElement(scope, document, main.Name(n)); };
        ComPtr<IXMLDOMElement> textBox = create(MainName::TextBox);
        lmdbpfdxml::CopyAttributes(scope, *this, textBox, item,
                                   {{u"X", MainName::TextBoxX}, {u"Y", MainName::TextBoxY}});

        // A box whose text cannot be read is still drawn, without its content.
        ComPtr<IXMLDOMElement> content = create(MainName::TextContent);
        // Empty text counts as success, so such a box still gets an empty content element. After a
        // failure the element is released unattached, and the thread's error object is cleared so
        // that it cannot be taken for the error of a later step.
        if (SUCCEEDED(MakeTextContentXML(item, document, content)))
            lmdbpfdxml::AppendChild(scope, textBox.Get(), content.Get());
        else
            SetErrorInfo(0, nullptr);

        // These are attributes of the box, so it does not matter to the XML that a child was
        // appended before them. The order within the list does matter on failure, because the
        // first refused copy ends the box.
        lmdbpfdxml::CopyAttributes(scope, *this, textBox, item,
                                   {{u"Width", MainName::TextBoxWidth},
                                    {u"WidthLock", MainName::WidthLock},
                                    {u"Height", MainName::TextBoxHeight},
                                    {u"HeightLock", MainName::HeightLock},
                                    {u"Angle", MainName::TextBoxAngle},
                                    {u"Units", MainName::Units},
                                    {u"Flow", MainName::Flow},
                                    {u"Orientation", MainName::TextBoxOrientation},
                                    {u"Shadow", MainName::Shadow},
                                    {u"Font", MainName::Font},
                                    {u"FontSize", MainName::FontSize},
                                    {u"Bold", MainName::Bold},
                                    {u"Italic", MainName::Italic},
                                    {u"Underlined", MainName::Underlined}});

        // No fill colour means an unfilled box: FillColour is simply left out.
        ComPtr<IXMLDOMElement> fill = create(MainName::FillColour);
        // An unset fill makes the writer raise, so a failure here is the ordinary result for an
        // unfilled box and not a reason to give up. Any other failure of that writer is handled in
        // the same way.
        if (SUCCEEDED(MakeTextFillColourXML(item, fill)))
            lmdbpfdxml::AppendChild(scope, textBox.Get(), fill.Get());
        else
            SetErrorInfo(0, nullptr);

        // The test is needed because MakeColourXML succeeds without a value, which would otherwise
        // put an empty font colour element into the box.
        if (HasCaseValue(item, u"Colour")) {
            ComPtr<IXMLDOMElement> font = create(MainName::FontColour);
            ThrowIfFailed(scope, MakeTextFontColourXML(item, font));
            lmdbpfdxml::AppendChild(scope, textBox.Get(), font.Get());
        }

        using Writer = HRESULT (LMDBPFDXML::*)(LMObject*, IXMLDOMElement*);
        // Unlike the parts of a style, these name no object attribute to test: each child is
        // created, filled and appended whenever its writer succeeds.
        struct Part {
            MainName element;
            Writer writer;
        };
        static constexpr Part kParts[] = {
            {MainName::Justification, &LMDBPFDXML::MakeTextJustificationXML},
            {MainName::BorderStyle, &LMDBPFDXML::MakeTextBorderStyleXML},
            {MainName::Alignment, &LMDBPFDXML::MakeTextAlignmentXML},
            {MainName::Margins, &LMDBPFDXML::MakeTextMarginsXML},
        };
        for (const Part& part : kParts) {
            ComPtr<IXMLDOMElement> child = create(part.element);
            ThrowIfFailed(scope, (this->*part.writer)(item, child));
            lmdbpfdxml::AppendChild(scope, textBox.Get(), child.Get());
        }
        *element = textBox.Detach();
    }
    LM_WRITER_CATCH(scope)
}

// Reads the item's String for the current case, filters it and puts it into content as a CDATA
// section. The caller attaches content only if this succeeds.
HRESULT LMDBPFDXML::MakeTextContentXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement* content)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeTextContentXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        if (!item || !document || !content) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        CComBSTR stored;
        GetNamedAttributeXMLText(item, u"String", m_pMain->m_currentCase, stored);
        CComBSTR text = XmlCharactersOnly(stored);
        // Tested after the filter, so text made up solely of dropped characters counts as empty
        // too. No section is created then, and content stays without children.
        if (text.Length() == 0) return S_OK;
        // The DOM splits a section at "]]>", so any text comes back whole from the client's parse.
        ComPtr<IXMLDOMCDATASection> section;
        ThrowIfFailed(scope, document->createCDATASection(text, &section));
        // Success without a section is treated as a failure, so that AppendChild is never given a
        // null child.
        if (!section) lmdbpfdxml::Raise(scope, LM_LOCATION, E_FAIL);
        lmdbpfdxml::AppendChild(scope, content, section.Get());
    }
    LM_WRITER_CATCH(scope)
}

// Reports a missing colour as a failure, where MakeColourXML would succeed quietly. MakeTextBoxXML
// relies on this to leave the element out, so returning success here would give unfilled boxes an
// empty fill element.
HRESULT LMDBPFDXML::MakeTextFillColourXML(LMObject* item, IXMLDOMElement* fill)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeTextFillColourXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        if (!item || !fill) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        LONG colour = 0;
        // Presence decides, not the number: a stored 0 is written as a colour, while an unset
        // attribute is raised.
        if (!CaseColour(*m_pMain, item, u"FillColour", colour))
            lmdbpfdxml::Raise(scope, LM_LOCATION, E_FAIL, u"Fill Colour not set");
        ThrowIfFailed(scope, MakeColourElement(fill, colour));
    }
    LM_WRITER_CATCH(scope)
}

// The font colour is the item's plain Colour attribute, the same one that the style writer reads
// for lines.
HRESULT LMDBPFDXML::MakeTextFontColourXML(LMObject* item, IXMLDOMElement* font)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeTextFontColourXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        ThrowIfFailed(scope, MakeColourXML(item, font));
    }
    LM_WRITER_CATCH(scope)
}

// Both directions go onto one element, the vertical one first. If the vertical copy is refused,
// the horizontal one is not tried and the box fails with it.
HRESULT LMDBPFDXML::MakeTextJustificationXML(LMObject* item, IXMLDOMElement* justification)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeTextJustificationXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        lmdbpfdxml::CopyAttributes(scope, *this, justification, item,
                                   {{u"JustificationVertical", MainName::Vertical},
                                    {u"JustificationHorizontal", MainName::Horizontal}});
    }
    LM_WRITER_CATCH(scope)
}

// The border colour is optional and is skipped when unset, but a refused copy of the line style or
// width is raised and ends the whole box.
HRESULT LMDBPFDXML::MakeTextBorderStyleXML(LMObject* item, IXMLDOMElement* border)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeTextBorderStyleXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        if (!item || !border) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        LONG colour = 0;
        // The order of the tests matters: the attribute is fetched only from an item that has it.
        if (ObjectHasAttribute(item, u"BorderColour") && CaseColour(*m_pMain, item, u"BorderColour", colour))
            ThrowIfFailed(scope, MakeColourElement(border, colour));
        // The object's attribute is spelled BorderLinestyle, with a small s, unlike the LineStyle
        // of drawn lines. The string is a lookup name, so it should not be changed to match the
        // other.
        lmdbpfdxml::CopyAttributes(scope, *this, border, item,
                                   {{u"BorderLinestyle", MainName::BorderStyleLineStyle},
                                    {u"BorderWidth", MainName::BorderStyleWidth}});
    }
    LM_WRITER_CATCH(scope)
}

// Alignment is separate from justification: it reads its own pair of attributes and fills its own
// element, so neither stands in for the other.
HRESULT LMDBPFDXML::MakeTextAlignmentXML(LMObject* item, IXMLDOMElement* alignment)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeTextAlignmentXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        lmdbpfdxml::CopyAttributes(scope, *this, alignment, item,
                                   {{u"AlignmentVertical", MainName::AlignmentVertical},
                                    {u"AlignmentHorizontal", MainName::AlignmentHorizontal}});
    }
    LM_WRITER_CATCH(scope)
}

// Each of the four margins is copied separately, in the order top, bottom, left, right. As with
// the other parts of the box, one refused copy is raised, and MakeTextBoxXML then hands out no
// element.
HRESULT LMDBPFDXML::MakeTextMarginsXML(LMObject* item, IXMLDOMElement* margins)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeTextMarginsXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        lmdbpfdxml::CopyAttributes(scope, *this, margins, item,
                                   {{u"MarginTop", MainName::Top},
                                    {u"MarginBottom", MainName::Bottom},
                                    {u"MarginLeft", MainName::Left},
                                    {u"MarginRight", MainName::Right}});
    }
    LM_WRITER_CATCH(scope)
}
