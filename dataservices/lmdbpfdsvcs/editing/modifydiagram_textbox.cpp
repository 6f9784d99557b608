// Text boxes: the text, box, font, colours, frame lines, justification, alignment and margins of a
// drawn text brought in line with the client's TextBox element.
#include "dataservicemap.h"
#include "editing/modifydiagram.h"
#include "main.h"
#include "reading/valueoperations.h"

using namespace lmediting;

namespace {

using Field = ModifyDiagram::Field;

// The kinds are those the stored attributes have always had: the locks, units, flow and shadow
// are numbers, the font's weight and styles texts.
const Field kTextBox[] = {
    {MainName::TextBoxX, u"X", kReal},
    {MainName::TextBoxY, u"Y", kReal},
    {MainName::TextBoxWidth, u"Width", kReal},
    {MainName::WidthLock, u"WidthLock", kReal},
    {MainName::TextBoxHeight, u"Height", kReal},
    {MainName::HeightLock, u"HeightLock", kReal},
    {MainName::TextBoxAngle, u"Angle", kReal},
    {MainName::Units, u"Units", kReal},
    {MainName::Flow, u"Flow", kReal},
    {MainName::TextBoxOrientation, u"Orientation", kString},
    {MainName::Shadow, u"Shadow", kReal},
    {MainName::Font, u"Font", kString},
    {MainName::FontSize, u"FontSize", kReal},
    {MainName::Bold, u"Bold", kString},
    {MainName::Italic, u"Italic", kString},
    {MainName::Underlined, u"Underlined", kString},
};
const Field kJustification[] = {{MainName::Vertical, u"JustificationVertical", kReal},
                                {MainName::Horizontal, u"JustificationHorizontal", kReal}};
const Field kAlignment[] = {{MainName::AlignmentVertical, u"AlignmentVertical", kReal},
                            {MainName::AlignmentHorizontal, u"AlignmentHorizontal", kReal}};
const Field kBorderStyle[] = {{MainName::BorderStyleLineStyle, u"BorderLineStyle", kString},
                              {MainName::BorderStyleWidth, u"BorderWidth", kReal}};
const Field kMargins[] = {{MainName::Top, u"MarginTop", kReal},
                          {MainName::Bottom, u"MarginBottom", kReal},
                          {MainName::Left, u"MarginLeft", kReal},
                          {MainName::Right, u"MarginRight", kReal}};

/// The child elements that carry plain values, in the order they are matched; one left out
/// keeps its values.
const ModifyDiagram::ElementFields kParts[] = {
    {MainName::Justification, kJustification},
    {MainName::Alignment, kAlignment},
    {MainName::BorderStyle, kBorderStyle},
    {MainName::Margins, kMargins},
};

} // namespace

void ModifyDiagram::MatchTextBox(IXMLDOMNode* textBox, LMObject* frame)
{
    LMTraceScope scope(u"ModifyDiagram::MatchTextBox");
    ComPtr<IXMLDOMElement> element = AsElement(textBox);
    if (!element) return;
    // The text is always rewritten: the client sends it whole, and a resent text still marks
    // the box for redrawing.
    if (ComPtr<IXMLDOMElement> content = ChildElement(element.Get(), main.Name(MainName::TextContent))) {
        CComBSTR text;
        ThrowIfFailed(scope, content->get_text(&text));
        if (text.Length() > 0) {
            SetStringAttribute(frame, u"String", text, main.m_currentCase);
            ThrowIfFailed(scope, main.SetNewChanged(frame));
        }
    }
    TransferFields(element.Get(), frame, kTextBox);
    // A box sent without a fill or font colour no longer has one.
    const std::pair<MainName, const OLECHAR*> colours[] = {{MainName::FillColour, u"FillColour"},
                                                           {MainName::FontColour, u"Colour"}};
    for (const auto& [name, attribute] : colours) {
        if (ComPtr<IXMLDOMElement> colour = ChildElement(element.Get(), main.Name(name)))
            MatchColour(colour.Get(), frame, attribute);
        else
            ThrowIfFailed(scope, main.UnSetNumericValue(frame, attribute));
    }
    for (const ModifyDiagram::ElementFields& part : kParts) {
        ComPtr<IXMLDOMElement> child = ChildElement(element.Get(), main.Name(part.element));
        if (!child) continue;
        TransferFields(child.Get(), frame, part.fields);
        // The border's colour is the BorderStyle's own Value: left out, the border has none.
        if (part.element == MainName::BorderStyle) MatchColour(child.Get(), frame, u"BorderColour");
    }
}
