/*
 * Writes single drawing items of an object store as AnnotationElement XML, built as a libxml2 tree
 * straight from the stored records. PageOrder turns a schematic into the ids of its items in
 * writing order, and WriteItem takes one id and appends that item's text to the caller's string.
 * Both read attributes through Value, which prefers what is stored for the case in case_ over the
 * base values. WriteItem keeps the slot numbers of each class it meets in slots_, so later calls
 * skip the search by name. Elements and attributes appear in the text in the order the code adds
 * them, so moving a call changes the output.
 */
#include "libxmlbaseline.h"

#include <libxml/tree.h>
#include <algorithm>
#include <charconv>
#include <functional>
#include <memory>
#include "win/winutf.h"

namespace bench {

namespace {

using objectdb::ObjectId;
using objectdb::ObjectRecord;
using objectdb::Slot;

/// The attributes the baseline reads, by position in the per-class slot table.
enum Attr {
    Category, ClientID, Represents, Display, X, Y, Scale, Rotation, Reflection, ParameterName, ParameterValue,
    LabelSymbols, LabelledObject, Colour, MarkUp, StartX, StartY, FinishX, FinishY, CentreX, CentreY, Radius,
    Width, Height, String, Font, FontSize, AttachX, AttachY, Start, End, ConnectAngle, ConnectorPointX,
    ConnectorPointY, ConnectorPointStatus, Direction, PipeSegments, PipeReference, DefaultSymbol, Labels, Cases,
    NodeObjects, ItemNumber, AttrCount
};
// The order must match Attr exactly, because slotsOf stores one slot per name in this order and
// the readers index that list by enumerator. A name too many does not compile, but a missing one
// leaves a null pointer at the end, and a swapped pair reads the wrong attribute without notice.
constexpr const char16_t* kAttrNames[AttrCount] = {
    u"Category", u"ClientID", u"Represents", u"Display", u"X", u"Y", u"Scale", u"Rotation", u"Reflection",
    u"ParameterName", u"ParameterValue", u"LabelSymbols", u"LabelledObject", u"Colour", u"MarkUp", u"StartX",
    u"StartY", u"FinishX", u"FinishY", u"CentreX", u"CentreY", u"Radius", u"Width", u"Height", u"String", u"Font",
    u"FontSize", u"AttachX", u"AttachY", u"Start", u"End", u"ConnectAngle", u"ConnectorPointX", u"ConnectorPointY",
    u"ConnectorPointStatus", u"Direction", u"PipeSegments", u"PipeReference", u"DefaultSymbol", u"Labels", u"Cases",
    u"NodeObjects", u"ItemNumber",
};

const xmlChar* X_(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

/// "%.16g", as the service writes reals.
std::string Real(double value)
{
    // The longest result, such as a negative number with 16 digits, a point and a three-digit
    // exponent, takes 23 characters, so 32 suffice. to_chars writes no terminating null, hence the
    // string is built from the range up to end. Sixteen digits hide rounding noise: 0.1 + 0.2
    // comes out as 0.3.
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 16);
    return std::string(text, end);
}

std::string Integer(LONG value) { return std::to_string(value); }

// The new element goes after the parent's existing children and belongs to its tree, so callers
// may drop the returned pointer.
xmlNodePtr Child(xmlNodePtr parent, const char* name) { return xmlNewChild(parent, nullptr, X_(name), nullptr); }
// xmlNewProp does not look for an attribute of the same name, so each name may be set just once
// per element. Values are passed raw, since characters such as & are escaped when the tree is
// dumped.
void Set(xmlNodePtr node, const char* name, const std::string& value) { xmlNewProp(node, X_(name), X_(value.c_str())); }

} // namespace

// The index counts from 1. The list of the current case is tried first and the base list second,
// separately for each index: with one case value and three base values, index 1 gives the case's
// value, while index 2 falls through to the second base value. The result points into the record,
// or is null when neither list has a set value there.
const objectdb::Slot* LibxmlBaseline::Value(const ObjectRecord& o, LONG slot, LONG index) const
{
    // A negative slot counts as an attribute without a value, so callers can pass on what FindSlot
    // returns without testing it.
    if (slot < 0) return nullptr;
    const objectdb::AttributeValues* values = o.Values(slot);
    if (!values) return nullptr;
    auto at = [&](const objectdb::ValueList& list) -> const Slot* {
        return static_cast<size_t>(index) <= list.size() && list[index - 1].IsSet() ? &list[index - 1] : nullptr;
    };
    if (auto c = values->cases.find(case_); c != values->cases.end())
        if (const Slot* s = at(c->second)) return s;
    return at(values->base);
}

// Symbols come first, then connectors, then free labels, each group sorted by id on its own.
// Symbols 9 and 4, connector 2 and label 7 thus give 4, 9, 2, 7. The schematic must exist and have
// a DrawnElements list.
std::vector<ObjectId> LibxmlBaseline::PageOrder(ObjectId schematic)
{
    std::vector<ObjectId> symbols, connectors, labels;
    const ObjectRecord* frame = store_.Find(schematic);
    const LONG drawn = frame->cls->FindSlot(u"DrawnElements");
    const LONG markup = frame->cls->FindSlot(u"MarkUp");
    for (const Slot& s : frame->Values(drawn)->base) {
        const ObjectRecord* o = store_.Find(s.object);
        const std::u16string& cls = o->cls->name;
        if (cls == u"LabelSymbol") {
            // A label that has a LabelledObject is left out here, because the symbol it belongs to
            // writes it inside its own Parts; listing it too would write it twice.
            if (!Value(*o, o->cls->FindSlot(u"LabelledObject"))) labels.push_back(s.object);
        } else if (cls == u"Connector") {
            connectors.push_back(s.object);
        } else {
            symbols.push_back(s.object);
        }
    }
    // Mark-up items join the symbols before the sort, so they are mixed among them by id and do
    // not form a group of their own.
    if (const objectdb::AttributeValues* m = frame->Values(markup))
        for (const Slot& s : m->base) symbols.push_back(s.object);
    std::vector<ObjectId> order;
    for (auto* list : {&symbols, &connectors, &labels}) {
        std::sort(list->begin(), list->end());
        order.insert(order.end(), list->begin(), list->end());
    }
    return order;
}

void LibxmlBaseline::WriteItem(ObjectId id, std::string& out)
{
    // Slots of a class, found once.
    auto slotsOf = [&](const ObjectRecord& o) -> const std::vector<LONG>& {
        auto [it, fresh] = slots_.try_emplace(o.cls);
        if (fresh)
            for (const char16_t* name : kAttrNames) it->second.push_back(o.cls->FindSlot(name));
        return it->second;
    };
    auto value = [&](const ObjectRecord& o, Attr a, LONG index = 1) { return Value(o, slotsOf(o)[a], index); };
    // The typed readers return an empty string or zero when the value is missing or of another
    // type. Attributes are therefore still written: an item without a Rotation gets
    // RotationAngle="0".
    auto text = [&](const ObjectRecord& o, Attr a) -> std::string {
        const Slot* s = value(o, a);
        return s && s->value.vt == VT_BSTR ? ToUtf8(std::u16string_view(s->value.bstrVal, SysStringLen(s->value.bstrVal)))
                                           : std::string();
    };
    auto real = [&](const ObjectRecord& o, Attr a, LONG index = 1) -> double {
        const Slot* s = value(o, a, index);
        return s && s->value.vt == VT_R8 ? s->value.dblVal : 0.0;
    };
    auto integer = [&](const ObjectRecord& o, Attr a, LONG index = 1) -> LONG {
        const Slot* s = value(o, a, index);
        return s && s->value.vt == VT_I4 ? s->value.lVal : 0;
    };
    auto object = [&](const ObjectRecord& o, Attr a) -> const ObjectRecord* {
        const Slot* s = value(o, a);
        return s && s->state == Slot::State::Object ? store_.Find(s->object) : nullptr;
    };
    auto style = [&](xmlNodePtr parent, const ObjectRecord& o) {
        xmlNodePtr st = Child(parent, "Style");
        Set(st, "BaseStyle", "Normal");
        // Tests for the value itself and not for a nonzero number, so a stored colour of 0 is
        // written while an unset one leaves the element out.
        if (value(o, Colour)) Set(Child(st, "Colour"), "Value", Integer(integer(o, Colour)));
    };
    auto transform = [&](xmlNodePtr parent, const ObjectRecord& o) {
        xmlNodePtr t = Child(parent, "Transform");
        Set(t, "ShiftX", Real(real(o, X)));
        Set(t, "ShiftY", Real(real(o, Y)));
        Set(t, "ScaleFactor", Real(real(o, Scale)));
        Set(t, "RotationAngle", Real(real(o, Rotation)));
        Set(t, "IsReflected", text(o, Reflection));
    };
    // May run before or after the children are added, since attributes are dumped in the start tag
    // either way.
    auto head = [&](xmlNodePtr e, const ObjectRecord& o, bool connectable) {
        Set(e, "Category", text(o, Category));
        Set(e, "ClientId", text(o, ClientID));
        Set(e, "ServerReference", Integer(o.id));
        if (const Slot* m = value(o, MarkUp); m && m->value.vt == VT_BOOL && m->value.boolVal) Set(e, "MarkUp", "True");
        Set(e, "IsRepresentedObjEditable", "True");
        Set(e, "IsRepresentedObjConnectable", connectable ? "True" : "False");
    };
    // The element is added before the object is looked up, so an item that represents nothing
    // still gets an empty PresentedObjectReference.
    auto presented = [&](xmlNodePtr e, const ObjectRecord& item) {
        xmlNodePtr p = Child(e, "PresentedObjectReference");
        const ObjectRecord* r = object(item, Represents);
        if (!r) return;
        Set(p, "Name", ToUtf8(r->name));
        Set(p, "Type", ToUtf8(r->cls->name));
        Set(p, "DisplayName", ToUtf8(r->cls->displayName.empty() ? r->cls->name : r->cls->displayName));
        Set(p, "ServerReference", Integer(r->id));
        Set(p, "ClientId", text(*r, ClientID));
        if (value(*r, DefaultSymbol)) Set(p, "DefaultSymbol", text(*r, DefaultSymbol));
    };
    // A std::function, as a symbol calls body again for its labels and a plain lambda cannot name
    // itself. The nesting ends there, because the label branch makes no further call.
    std::function<void(xmlNodePtr, const ObjectRecord&)> body = [&](xmlNodePtr e, const ObjectRecord& o) {
        const std::u16string& cls = o.cls->name;
        if (cls == u"ObjectSymbol") {
            presented(e, o);
            xmlNodePtr primitive = Child(e, "Primitive");
            style(primitive, o);
            xmlNodePtr instance = Child(primitive, "SymbolInstance");
            Set(instance, "SymbolReference", text(o, Display));
            const objectdb::AttributeValues* names = o.Values(slotsOf(o)[ParameterName]);
            // The base list of names sets how many parameters are written, and each value is taken
            // from ParameterValue at the same index.
            for (LONG i = 1; names && i <= static_cast<LONG>(names->base.size()); ++i) {
                xmlNodePtr parameter = Child(instance, "SymbolParameter");
                const Slot* name = value(o, ParameterName, i);
                Set(parameter, "Name", ToUtf8(std::u16string_view(name->value.bstrVal)));
                Set(parameter, "Value", Real(real(o, ParameterValue, i)));
            }
            transform(instance, o);
            xmlNodePtr sub = Child(e, "SubClass");
            Set(Child(sub, "EquipmentAnnotation"), "Type", ToUtf8(object(o, Represents)->cls->name));
            head(e, o, false);
            if (const objectdb::AttributeValues* tags = o.Values(slotsOf(o)[LabelSymbols]); tags && !tags->base.empty()) {
                xmlNodePtr parts = Child(e, "Parts");
                for (const Slot& s : tags->base) body(Child(parts, "AnnotationElement"), *store_.Find(s.object));
            }
        } else if (cls == u"Connector") {
            presented(e, o);
            xmlNodePtr connector = Child(Child(e, "SubClass"), "Connector");
            if (text(o, Direction) == "Out") Set(connector, "FlowDirection", "Normal");
            const ObjectRecord* connection = object(o, Represents);
            // Only a connection with a pipe segment is typed as a pipe; other connectors get
            // neither Type nor Pipe.
            if (const ObjectRecord* segment = object(*connection, PipeSegments)) {
                Set(connector, "Type", "Pipe");
                Set(connector, "Pipe", Integer(object(*segment, PipeReference)->id));
            }
            for (auto [attr, name] : {std::pair{Start, "ConnectorStart"}, std::pair{End, "ConnectorEnd"}}) {
                const ObjectRecord* feature = object(o, attr);
                xmlNodePtr end = Child(connector, name);
                Set(end, "ConnectAngle", Real(real(*feature, ConnectAngle)));
                Set(end, "Orthogonal", "");
                xmlNodePtr ref = Child(end, "ConnectorPointRef");
                Set(ref, "ClientId", text(*feature, ClientID));
                Set(ref, "ServerReference", Integer(feature->id));
            }
            xmlNodePtr points = Child(connector, "IntermediatePoints");
            const objectdb::AttributeValues* xs = o.Values(slotsOf(o)[ConnectorPointX]);
            // The X list sets the number of points. Y and status are read at the same index and
            // become 0 where they are missing, so two X values with one Y give a second point with
            // y="0".
            for (LONG i = 1; xs && i <= static_cast<LONG>(xs->base.size()); ++i) {
                xmlNodePtr point = Child(points, "ConnectorPoint");
                Set(point, "x", Real(real(o, ConnectorPointX, i)));
                Set(point, "y", Real(real(o, ConnectorPointY, i)));
                Set(point, "Status", Integer(integer(o, ConnectorPointStatus, i)));
            }
            style(connector, o);
            head(e, o, true);
        } else if (cls == u"LabelSymbol") {
            xmlNodePtr label = Child(Child(e, "Primitive"), "SmartLabel");
            Set(label, "SymbolReference", text(o, Display));
            transform(label, o);
            xmlNodePtr sub = Child(Child(e, "SubClass"), "Label");
            const ObjectRecord* owner = object(o, LabelledObject);
            // Frame holds the id of the object the labelled symbol stands for, whereas
            // AssemblyReference below holds the id of the symbol itself.
            if (owner) Set(sub, "Frame", Integer(object(*owner, Represents)->id));
            if (const ObjectRecord* definition = object(o, Labels)) {
                // The "Equipment Tag" template's one field: the number of the item bound to its
                // node. The item's own attribute state is written for equipment, which the
                // template's class view reaches; of any other item only the stored text shows.
                Set(sub, "Case", Integer(integer(*definition, Cases)));
                const ObjectRecord* item = object(*definition, NodeObjects);
                xmlNodePtr field = Child(sub, "Field");
                static const char* const kHead[][2] = {
                    {"DataType", "String"}, {"Id", "1"}, {"ReadOnly", "False"}, {"Forced", "False"}, {"Options", "False"}};
                for (const auto& attribute : kHead) Set(field, attribute[0], attribute[1]);
                if (item->cls->IsKindOf(*equipment_))
                    for (const char* flag : {"Locked", "Secure", "Hold", "Derived"}) Set(field, flag, "False");
                Set(field, "Value", text(*item, ItemNumber));
            }
            head(e, o, false);
            if (owner) {
                xmlNodePtr assembly = Child(e, "AssemblyReference");
                Set(assembly, "ServerReference", Integer(owner->id));
                xmlNodePtr attach = Child(assembly, "Attach");
                Set(attach, "x", Real(real(o, AttachX)));
                Set(attach, "y", Real(real(o, AttachY)));
                Set(attach, "PrimitiveIndex", "0");
                Set(attach, "Parameter", "0");
            }
        } else if (cls == u"Text") {
            xmlNodePtr primitive = Child(e, "Primitive");
            style(primitive, o);
            xmlNodePtr box = Child(primitive, "TextBox");
            Set(box, "x", Real(real(o, X)));
            Set(box, "y", Real(real(o, Y)));
            Set(box, "Width", Real(real(o, Width)));
            Set(box, "WidthLock", "0");
            Set(box, "Height", Real(real(o, Height)));
            for (const char* zero : {"HeightLock", "Angle", "Units", "Flow"}) Set(box, zero, "0");
            Set(box, "Orientation", "");
            Set(box, "Shadow", "0");
            Set(box, "Font", text(o, Font));
            Set(box, "FontSize", Real(real(o, FontSize)));
            for (const char* empty : {"Bold", "Italic", "Underlined"}) Set(box, empty, "");
            xmlNodePtr content = Child(box, "TextContent");
            std::string string = text(o, String);
            // A CDATA block is dumped without escaping, so a text such as a<b stays as stored. The
            // length counts UTF-8 bytes, not characters.
            xmlAddChild(content, xmlNewCDataBlock(e->doc, X_(string.c_str()), static_cast<int>(string.size())));
            xmlNodePtr justification = Child(box, "Justification");
            Set(justification, "Vertical", "0");
            Set(justification, "Horizontal", "0");
            xmlNodePtr border = Child(box, "BorderStyle");
            Set(border, "LineStyle", "");
            Set(border, "Width", "0");
            xmlNodePtr alignment = Child(box, "Alignment");
            Set(alignment, "Vertical", "0");
            Set(alignment, "Horizontal", "0");
            xmlNodePtr margins = Child(box, "Margins");
            for (const char* side : {"Top", "Bottom", "Left", "Right"}) Set(margins, side, "0");
            Child(e, "SubClass");
            head(e, o, false);
        } else {
            xmlNodePtr primitive = Child(e, "Primitive");
            style(primitive, o);
            if (cls == u"Line") {
                xmlNodePtr line = Child(primitive, "Line2d");
                Set(line, "x1", Real(real(o, StartX)));
                Set(line, "y1", Real(real(o, StartY)));
                Set(line, "x2", Real(real(o, FinishX)));
                Set(line, "y2", Real(real(o, FinishY)));
            } else if (cls == u"Circle") {
                xmlNodePtr circle = Child(primitive, "Circle2d");
                Set(circle, "Radius", Real(real(o, Radius)));
                Set(circle, "cx", Real(real(o, CentreX)));
                Set(circle, "cy", Real(real(o, CentreY)));
            } else {
                // The catch-all: an item of a class not named above also ends up here as a
                // rectangle, with 0 for the numbers it lacks.
                xmlNodePtr rectangle = Child(primitive, "Rectangle2d");
                Set(rectangle, "x", Real(real(o, X)));
                Set(rectangle, "y", Real(real(o, Y)));
                Set(rectangle, "Width", Real(real(o, Width)));
                Set(rectangle, "Height", Real(real(o, Height)));
                Set(rectangle, "Angle", "0");
                Set(rectangle, "Orientation", "");
            }
            Child(e, "SubClass");
            head(e, o, false);
        }
    };

    const ObjectRecord* item = store_.Find(id);
    // An id the store does not hold appends nothing, not even the line end.
    if (!item) return;
    // The document owns every node built below and frees them together on return.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(xmlNewDoc(X_("1.0")), xmlFreeDoc);
    xmlNodePtr root = xmlNewDocNode(doc.get(), nullptr, X_("AnnotationElement"), nullptr);
    xmlDocSetRootElement(doc.get(), root);
    body(root, *item);
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), xmlBufferFree);
    // Dumping the root node instead of the document leaves out the XML declaration, and format 0
    // adds no indentation or line breaks.
    xmlNodeDump(buffer.get(), doc.get(), root, 0, 0);
    out.append(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())), static_cast<size_t>(xmlBufferLength(buffer.get())));
    out += "\r\n"; // as the DOM's text of a document ends
}

} // namespace bench
