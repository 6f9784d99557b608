// The drawing pass: the document's first Drawing drawn on the diagram, less what the layer and
// type filters name.
#include <algorithm>
#include "dataservicemap.h"
#include "plantdata/isoimport.h"

namespace LMDBPFDSvcs {

namespace {

/// The children of a Drawing that are drawn, and whether FilteredTypes "Other" skips them.
struct DrawingChild {
    const char16_t* name;
    bool other;
};
constexpr DrawingChild kDrawingChildren[] = {{u"Line", false},   {u"PolyLine", true},     {u"Text", false},
                                             {u"Circle", true},  {u"TrimmedCurve", true}, {u"Component", false}};

const DrawingChild* FindDrawingChild(std::u16string_view name)
{
    for (const DrawingChild& child : kDrawingChildren)
        if (name == child.name) return &child;
    return nullptr;
}

bool Lists(const std::vector<std::u16string>& list, std::u16string_view text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

/// Whether the filters skip the child: its Presentation's Layer among the layers, or its name
/// among the types (or "Other" there for the kinds that count as other).
bool Filtered(LMComException& scope, ImportState& import, IXMLDOMElement* child, const DrawingChild& kind,
              const std::vector<std::u16string>& layers, const std::vector<std::u16string>& types)
{
    if (!layers.empty()) {
        ComPtr<IXMLDOMElement> presentation;
        if (GetPresentation(import, child, presentation)) {
            CComBSTR layer = GetAttributeText(scope, presentation, u"Layer");
            if (!layer.IsNull() && Lists(layers, layer.View())) return true;
        }
    }
    return Lists(types, kind.name) || (kind.other && Lists(types, u"Other"));
}

} // namespace

void ParseGraphics(ImportState& import, IXMLDOMElement* root, LMObject* frame, LMObject* document,
                   const std::vector<std::u16string>& layers, const std::vector<std::u16string>& types)
{
    LMTraceScope scope(u"LMDBPFDSvcs::ParseGraphics");
    ComPtr<IXMLDOMElement> drawing = SelectChild(scope, root, u"Drawing");
    if (!drawing) return;
    import.drawingName = GetAttributeText(scope, drawing, u"Name").View();
    LONG position = 0;
    ForEachChild(scope, drawing, [&](IXMLDOMNode* node, const CComBSTR& name) {
        ++position;
        const bool genericAttributes = name == u"GenericAttributes";
        const DrawingChild* kind = FindDrawingChild(name.View());
        if (!genericAttributes && !kind) return;
        ComPtr<IXMLDOMElement> child;
        ThrowIfFailed(scope, ComPtr<IXMLDOMNode>(node).As(&child));
        std::u16string key = ReportKey(scope, child, position);
        if (genericAttributes) {
            // The diagram's own sets: no filter applies to them.
            if (document && import.importGenericAttributes)
                import.RunElement(name.View(), key, [&] { ImportGenericAttributes(import, child, document); });
            return;
        }
        if (Filtered(scope, import, child, *kind, layers, types)) return;
        import.RunElement(name.View(), key, [&] {
            if (name == u"Component") {
                AddGraphics(import, child, frame);
            } else if (SkipReason reason = DrawerOf(name.View())(import, child, frame)) {
                import.skipped.Add(name.View(), reason, key);
            }
        });
    });
}

} // namespace LMDBPFDSvcs
