/*
 * Parses XML template files with libxml2 into plain TemplateData and serves that data through COM
 * objects. A load reads the datasheet nodes first, then the nodes and pages that refer to them,
 * and stops at the first Fault with a message. The objects for fields, groups and pages point into
 * one TemplateData that Shared keeps alive, and classes, views and unit families are asked of the
 * environment's callbacks at the time of the call. The store finds a file by id, keeps its parsed
 * data and makes a new template object for each successful request.
 */
#include "hostimpl/templates.h"

#include <filesystem>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include "win/winutf.h"

namespace lmhost {
namespace {

// ---- Reading the file

std::u16string Attr(xmlNode* node, const char* name)
{
    // xmlGetProp returns a copy that has to go back through xmlFree. An absent attribute and an
    // empty one both come out as empty text, so the readers below treat them alike.
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!v) return {};
    std::u16string text = ToUtf16(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return text;
}

bool Is(xmlNode* node, const char* name)
{
    // A child list also holds text and comment nodes; the type test keeps them out whatever their
    // name field says. The comparison is case-sensitive.
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

/// Thrown inside the reader: the fault and the line of the element.
struct Fault {
    std::u16string what;
    long line;
};

// Reads a required decimal of zero or more. A sign, a blank or a hexadecimal prefix is a fault,
// which leaves -1 free to mean "no position" elsewhere.
LONG Position(xmlNode* node, const char* attribute = "Position")
{
    const std::u16string name = ToUtf16(attribute);
    std::u16string text = Attr(node, attribute);
    if (text.empty()) throw Fault{u"missing " + name, static_cast<long>(xmlGetLineNo(node))};
    LONG v = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') throw Fault{name + u" is not a number", static_cast<long>(xmlGetLineNo(node))};
        // Tests before multiplying, so v never overflows. With v at 214748364 a next digit 7
        // passes, since (2147483647 - 7) / 10 is 214748364, while 8 lowers the limit to 214748363
        // and throws.
        if (v > (INT32_MAX - (c - u'0')) / 10)
            throw Fault{name + u" is larger than 2147483647", static_cast<long>(xmlGetLineNo(node))};
        v = v * 10 + (c - u'0');
    }
    return v;
}

/// A decimal or "0x" hexadecimal integer attribute; the fallback when it is absent.
LONG Integer(xmlNode* node, const char* name, LONG fallback)
{
    std::u16string text = Attr(node, name);
    if (text.empty()) return fallback;
    const bool negative = text[0] == u'-';
    // A bare "0x" is too short to count as hexadecimal and then fails because x is no decimal
    // digit; "-0x10" fails the same way, as a sign rules out hexadecimal.
    const bool hex = !negative && text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X');
    const int base = hex ? 16 : 10;
    int64_t v = 0;
    size_t i = negative ? 1 : hex ? 2 : 0;
    // Only a lone "-" gets here: empty text has returned already and hexadecimal needs a third
    // character.
    if (i == text.size()) throw Fault{ToUtf16(name) + u" is not a number", static_cast<long>(xmlGetLineNo(node))};
    for (; i < text.size(); ++i) {
        char16_t c = text[i];
        int digit = c >= u'0' && c <= u'9' ? c - u'0' : hex && c >= u'a' && c <= u'f' ? c - u'a' + 10
                  : hex && c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
        if (digit < 0 || digit >= base) throw Fault{ToUtf16(name) + u" is not a number", static_cast<long>(xmlGetLineNo(node))};
        v = v * base + digit;
        // Checked after each digit, so the 64-bit v cannot overflow however long the text is.
        // Hexadecimal may fill 32 bits, decimal only the signed range: -2147483648 passes and
        // 2147483648 throws.
        if (v > (hex ? int64_t(UINT32_MAX) : int64_t(INT32_MAX) + (negative ? 1 : 0)))
            throw Fault{ToUtf16(name) + u" is out of range", static_cast<long>(xmlGetLineNo(node))};
    }
    // Going through uint32_t keeps the bit pattern: "0xFFFFFFFF" is 4294967295 in v and comes out
    // as -1.
    return static_cast<LONG>(static_cast<uint32_t>(negative ? -v : v));
}

std::vector<std::u16string> ReadOptions(xmlNode* node)
{
    std::vector<std::u16string> options;
    for (xmlNode* o = node->children; o; o = o->next)
        if (Is(o, "Option")) {
            xmlChar* text = xmlNodeGetContent(o);
            // An Option without text keeps its place as an empty text, because GetOptionNumber
            // answers places in this list.
            options.push_back(text ? ToUtf16(reinterpret_cast<const char*>(text)) : std::u16string());
            xmlFree(text);
        }
    return options;
}

/// A field; `number` is its 1-based place, `start` the datasheet node a route without <Route>
/// starts at (the node's or page's first).
FieldData ReadField(xmlNode* node, LONG number, LONG start)
{
    FieldData f;
    f.name = Attr(node, "Name");
    f.dataType = Attr(node, "DataType");
    f.attribute = Attr(node, "Attribute");
    // Without an Id the field takes its place as id: the third Field of a group gets 3.
    f.id = Integer(node, "Id", number);
    f.attributeId = Integer(node, "AttributeId", -1);
    f.defaultState = Integer(node, "State", 0);
    f.alignment = Integer(node, "Alignment", 0);
    f.unitIndex = Integer(node, "UnitIndex", -1);
    f.caseSlot = Integer(node, "CaseSlot", 0);
    f.qualifierSlot = Integer(node, "QualifierSlot", -1);
    f.routeStart = start;
    f.options = ReadOptions(node);
    for (xmlNode* c = node->children; c; c = c->next) {
        if (Is(c, "Units")) f.units.emplace_back(Attr(c, "UnitSet"), Attr(c, "Text"));
        if (Is(c, "Options")) f.classOptions.emplace_back(Attr(c, "Class"), ReadOptions(c));
        if (Is(c, "Route")) {
            // A Route element overrides the default start even when it has no Start: -1 then makes
            // GetRoute begin with the first Step. A Start that names no datasheet node is not
            // noticed here but reported by GetRoute.
            f.routeStart = Attr(c, "Start").empty() ? -1 : Position(c, "Start");
            // A Step without a Position gets -1, which no DatasheetNode can have, since Position
            // refuses signs.
            for (xmlNode* s = c->children; s; s = s->next)
                if (Is(s, "Step"))
                    f.route.push_back({Attr(s, "Name"), Attr(s, "Class"), Attr(s, "View"),
                                       Attr(s, "Position").empty() ? -1 : Position(s)});
        }
    }
    return f;
}

// Reads Node and Page elements alike. The NodeRefs get a pass of their own because the first of
// them is the default route start of every field in the group, even of a field that stands before
// it.
NodeGroupData ReadGroup(xmlNode* node, const TemplateData& t)
{
    NodeGroupData g;
    g.id = Attr(node, "Id");
    g.absent = Attr(node, "Absent") == u"true";
    for (xmlNode* c = node->children; c; c = c->next) {
        if (Is(c, "NodeRef")) {
            LONG p = Position(c);
            // Needs t.nodes to be complete already, or a reference to a node not yet read would be
            // refused.
            if (!t.nodes.count(p)) throw Fault{u"NodeRef names no DatasheetNode", static_cast<long>(xmlGetLineNo(c))};
            g.nodes.push_back(p);
        }
    }
    // The default start is the first referenced node, else the template's first top-level node,
    // else -1 when the template has no datasheet nodes.
    const LONG start = !g.nodes.empty() ? g.nodes.front() : !t.roots.empty() ? t.roots.front() : -1;
    for (xmlNode* c = node->children; c; c = c->next) {
        // The size is taken before the push, so the numbers run from 1 in document order.
        if (Is(c, "Field")) g.fields.push_back(ReadField(c, static_cast<LONG>(g.fields.size()) + 1, start));
        if (Is(c, "UnitsField")) g.unitsFields.push_back(Attr(c, "Family"));
    }
    return g;
}

/// Adds the node and those below it; answers its position.
LONG ReadDatasheetNode(xmlNode* node, TemplateData& t)
{
    DatasheetNodeData d{Position(node), Attr(node, "Class"), Attr(node, "Name"), {}};
    if (t.nodes.count(d.position))
        throw Fault{u"two DatasheetNodes have one Position", static_cast<long>(xmlGetLineNo(node))};
    LONG p = d.position;
    // Stored before the children are read, so that a child repeating its parent's Position is
    // caught as a duplicate.
    t.nodes[p] = d;
    for (xmlNode* c = node->children; c; c = c->next)
        if (Is(c, "DatasheetNode")) {
            LONG child = ReadDatasheetNode(c, t);
            // The entry is looked up again after the recursion, which adds nodes of its own; d is
            // only a copy, and a child added to it would be lost.
            t.nodes[p].children.push_back(child);
        }
    return p;
}

void ReadTemplate(xmlNode* root, TemplateData& t)
{
    if (!Is(root, "Template")) throw Fault{u"the root element is not Template", static_cast<long>(xmlGetLineNo(root))};
    t.id = Attr(root, "Id");
    t.name = Attr(root, "Name");
    t.kind = Attr(root, "Kind");
    if (t.name.empty()) t.name = t.id;
    // The first pass collects all datasheet nodes, with those nested in them, before any group is
    // read. Other elements are passed over without a fault.
    for (xmlNode* c = root->children; c; c = c->next) {
        if (Is(c, "DatasheetNode")) t.roots.push_back(ReadDatasheetNode(c, t));
        if (Is(c, "ClassView")) {
            ClassViewData v{Attr(c, "Name"), {}};
            for (xmlNode* k = c->children; k; k = k->next)
                if (Is(k, "Class")) v.classes.push_back(Attr(k, "Name"));
            // Of several ClassView elements the last one stays.
            t.classView = std::move(v);
        }
    }
    // Nodes and pages may name any datasheet node, declared before or after them.
    for (xmlNode* c = root->children; c; c = c->next) {
        if (Is(c, "Node")) t.templateNodes.push_back(ReadGroup(c, t));
        if (Is(c, "Page")) t.pages.push_back(ReadGroup(c, t));
    }
}

// Takes over doc and frees it both on success and after a Fault, so callers must not use or free
// it afterwards. A null doc means that the parser gave up.
bool Finish(xmlDoc* doc, const std::string& name, TemplateData& out, std::u16string& message)
{
    if (!doc) {
        // The parse options only stop libxml2 from printing; the error itself is still recorded
        // and can be fetched here. It must be read before another libxml2 call on this thread
        // replaces it.
        const xmlError* e = xmlGetLastError();
        message = ToUtf16(name) + u": not a well-formed template file";
        if (e && e->message) {
            std::string why = e->message; // libxml2 ends its messages with a line break
            while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' ')) why.pop_back();
            message += u" (line " + ToUtf16(std::to_string(e->line)) + u": " + ToUtf16(why) + u")";
        }
        return false;
    }
    try {
        // Filled in a local first, so that a Fault halfway through leaves the caller's data as it
        // was.
        TemplateData t;
        ReadTemplate(xmlDocGetRootElement(doc), t);
        out = std::move(t);
        xmlFreeDoc(doc);
        return true;
    } catch (const Fault& f) {
        message = ToUtf16(name) + u" line " + ToUtf16(std::to_string(f.line)) + u": " + f.what;
        xmlFreeDoc(doc);
        return false;
    }
}

// Keeps libxml2 from fetching anything over the network and from printing errors and warnings;
// Finish puts the error into the message instead.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// ---- COM objects over the data

struct Shared {
    // Keeps alive what the raw pointers f_, g_ and v_ of the objects below point into. The data
    // must not change once it is shared: a vector that grew could move its elements away from
    // under them.
    std::shared_ptr<const TemplateData> data;
    // May be null, and so may any callback in it; the objects test both before a call.
    std::shared_ptr<TemplateEnvironment> env;
};

/// A one-dimensional VT_DISPATCH array of the objects, from lower bound lb.
HRESULT MakeArray(const std::vector<ComPtr<IDispatch>>& items, LONG lb, SAFEARRAY** out)
{
    if (!out) return E_POINTER;
    *out = SafeArrayCreateVector(VT_DISPATCH, lb, static_cast<ULONG>(items.size()));
    if (!*out) return E_OUTOFMEMORY;
    for (size_t i = 0; i < items.size(); ++i) {
        LONG index = lb + static_cast<LONG>(i);
        // The array takes its own reference to the object, so items can drop theirs later. On a
        // failure SafeArrayDestroy also releases the objects already put in.
        HRESULT hr = SafeArrayPutElement(*out, &index, items[i].Get());
        if (FAILED(hr)) {
            SafeArrayDestroy(*out);
            *out = nullptr;
            return hr;
        }
    }
    return S_OK;
}

/// A one-dimensional VT_BSTR array of the texts (lower bound 0).
HRESULT TextArray(const std::vector<std::u16string>& texts, SAFEARRAY** out)
{
    if (!out) return E_POINTER;
    *out = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(texts.size()));
    if (!*out) return E_OUTOFMEMORY;
    for (LONG i = 0; i < static_cast<LONG>(texts.size()); ++i) {
        CComBSTR text(texts[static_cast<size_t>(i)].c_str());
        // The array stores a copy of the text; the CComBSTR frees its own at the end of the round.
        HRESULT hr = SafeArrayPutElement(*out, &i, static_cast<BSTR>(text));
        if (FAILED(hr)) {
            SafeArrayDestroy(*out);
            *out = nullptr;
            return hr;
        }
    }
    return S_OK;
}

// Stands both for a datasheet node and for a step of a field's route. Only a step is given a view
// name, and only a step can have position -1. The class and view are kept as names and looked up
// on each call.
class DatasheetNodeImpl : public ComObjectRoot<DispatchLess<LMDatasheetNode>> {
public:
    DatasheetNodeImpl(Shared s, LONG position, std::u16string cls, std::u16string name, std::u16string view = {})
        : s_(std::move(s)), position_(position), cls_(std::move(cls)), name_(std::move(name)), view_(std::move(view))
    {
    }

    HRESULT GetPosition(LONG* position) override
    {
        if (!position) return E_POINTER;
        *position = position_;
        return S_OK;
    }
    HRESULT GetClass(LMClass** cls) override
    {
        if (!cls) return E_POINTER;
        *cls = nullptr;
        // Having no class name, or no callback to find it with, is no failure: the answer is S_OK
        // with a null pointer, so a caller has to test the pointer as well.
        if (cls_.empty() || !s_.env || !s_.env->findClass) return S_OK;
        *cls = s_.env->findClass(cls_).Detach();
        return S_OK;
    }
    HRESULT GetChildNodes(SAFEARRAY** nodes) override;
    HRESULT GetName(BSTR* name) override { return CopyText(name_, name); }
    HRESULT GetView(LMView** view) override;

private:
    Shared s_;
    LONG position_;
    std::u16string cls_;
    std::u16string name_;
    std::u16string view_;
};

HRESULT DatasheetNodeImpl::GetView(LMView** view)
{
    if (!view) return E_POINTER;
    *view = nullptr;
    // A named view that is not there gives none rather than the class's own: read through
    // another view, the route's names would address other attributes.
    if (!view_.empty()) {
        if (s_.env && s_.env->findView) *view = s_.env->findView(view_).Detach();
        return *view ? S_OK : S_FALSE;
    }
    // Without a named view the class object itself is asked for the view interface; S_FALSE tells
    // that there is no class to ask.
    ComPtr<LMClass> cls;
    HRESULT hr = GetClass(&cls);
    if (FAILED(hr) || !cls) return FAILED(hr) ? hr : S_FALSE;
    return cls->QueryInterface(view);
}

// Makes a new object on each call, so two answers for one position are different objects over the
// same data. Null means that the template has no node there.
ComPtr<IDispatch> NodeAt(const Shared& s, LONG position)
{
    auto it = s.data->nodes.find(position);
    if (it == s.data->nodes.end()) return nullptr;
    return ComPtr<IDispatch>(MakeComObject<DatasheetNodeImpl>(s, position, it->second.cls, it->second.name).Get());
}

HRESULT NodeArray(const Shared& s, const std::vector<LONG>& positions, SAFEARRAY** out)
{
    std::vector<ComPtr<IDispatch>> items;
    // A position without a node is left out, which makes the array shorter rather than leaving a
    // null element in it.
    for (LONG p : positions)
        if (auto n = NodeAt(s, p)) items.push_back(n);
    return MakeArray(items, 0, out);
}

HRESULT DatasheetNodeImpl::GetChildNodes(SAFEARRAY** nodes)
{
    if (!nodes) return E_POINTER;
    *nodes = nullptr;
    // Looked up by position alone, so a route step that names an existing node's position answers
    // that node's children, and a step with -1 gets an empty array.
    auto it = s_.data->nodes.find(position_);
    return NodeArray(s_, it == s_.data->nodes.end() ? std::vector<LONG>{} : it->second.children, nodes);
}

// One field of a node or page. f_ points into the data held by s_, so both must come from the same
// template. Where a method leaves its LONG argument unnamed, the value makes no difference to the
// answer.
class FieldImpl : public ComObjectRoot<DispatchLess<LMQTemplateField>> {
public:
    FieldImpl(Shared s, const FieldData* field) : s_(std::move(s)), f_(field) {}

    HRESULT GetName(BSTR* name) override { return CopyText(f_->name, name); }
    HRESULT GetDataType(BSTR* type) override
    {
        if (!type) return E_POINTER;
        *type = nullptr;
        // A field without a data type answers S_OK with a null BSTR.
        return f_->dataType.empty() ? S_OK : CopyText(f_->dataType, type);
    }
    HRESULT GetUnits(BSTR unitSet, BSTR* units) override
    {
        // The first unit set whose name matches, ignoring case, decides; an unknown set gives an
        // empty text instead of a failure.
        for (const auto& [set, text] : f_->units)
            if (EqualNoCase(set, TextOf(unitSet))) return CopyText(text, units);
        return CopyText(u"", units);
    }
    HRESULT GetAttributeName(LONG, BSTR* name) override { return CopyText(f_->attribute, name); }
    HRESULT GetRoute(LONG, SAFEARRAY** route) override
    {
        if (!route) return E_POINTER;
        *route = nullptr;
        std::vector<ComPtr<IDispatch>> steps;
        // The start node, if there is one, becomes element 0 and the steps follow in document
        // order: a start and two steps give three elements. An explicit Start is checked only
        // here, so a wrong one fails this call and not the load.
        if (f_->routeStart >= 0) {
            ComPtr<IDispatch> start = NodeAt(s_, f_->routeStart);
            if (!start) return ReportFailure(E_FAIL, u"The route of field " + f_->name + u" starts at no datasheet node");
            steps.push_back(start);
        }
        for (const auto& step : f_->route)
            steps.emplace_back(MakeComObject<DatasheetNodeImpl>(s_, step.position, step.cls, step.name, step.view).Get());
        return MakeArray(steps, 0, route);
    }
    HRESULT GetId(LONG* id) override { return Out(f_->id, id); }
    HRESULT GetAttributeId(LONG* id) override { return Out(f_->attributeId, id); }
    HRESULT GetDefaultState(LONG* state) override { return Out(f_->defaultState, state); }
    HRESULT GetAlignment(LONG* alignment) override { return Out(f_->alignment, alignment); }
    HRESULT GetUnitIndex(LONG* index) override
    {
        HRESULT hr = Out(f_->unitIndex, index);
        // The -1 is still written to index; S_FALSE tells the caller that the field names no unit
        // index.
        return SUCCEEDED(hr) && f_->unitIndex < 0 ? S_FALSE : hr;
    }
    HRESULT GetOptions(SAFEARRAY** options) override { return TextArray(f_->options, options); }
    // True when the field has option lists by class, in which case the answer of GetOptionsFor can
    // depend on the owner.
    HRESULT GetOptionsFromRoute(VARIANT_BOOL* fromRoute) override
    {
        if (!fromRoute) return E_POINTER;
        *fromRoute = f_->classOptions.empty() ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    }
    HRESULT GetOptionsFor(LMObject* owner, SAFEARRAY** options) override
    {
        // The lists are tried in document order and the first class the owner belongs to wins, so
        // a narrower class has to stand before a wider one. A null owner or a failed membership
        // test counts as no match, and the field's own options are answered.
        for (const auto& [cls, list] : f_->classOptions) {
            VARIANT_BOOL member = VARIANT_FALSE;
            if (owner && SUCCEEDED(owner->IsMemberOf(CComVariant(cls.c_str()), &member)) && member == VARIANT_TRUE)
                return TextArray(list, options);
        }
        return TextArray(f_->options, options);
    }
    HRESULT GetOptionNumber(BSTR text, LONG* number) override
    {
        if (!number) return E_POINTER;
        *number = -1;
        // Answers a place counted from 0 and compares exactly, case included. The loop does not
        // stop at a match, so a repeated text gives its last place.
        for (size_t i = 0; i < f_->options.size(); ++i)
            if (f_->options[i] == TextOf(text)) *number = static_cast<LONG>(i);
        return *number < 0 ? S_FALSE : S_OK;
    }
    HRESULT GetCaseSlot(LONG* slot) override { return Out(f_->caseSlot, slot); }
    HRESULT GetQualifierSlot(LONG* slot) override { return Out(f_->qualifierSlot, slot); }

private:
    static HRESULT Out(LONG value, LONG* out)
    {
        if (!out) return E_POINTER;
        *out = value;
        return S_OK;
    }

    Shared s_;
    const FieldData* f_;
};

// Passes questions on to a unit family. Without one it still works as an object: the list of units
// is empty and the lookups answer S_FALSE.
class UnitsFieldImpl : public ComObjectRoot<DispatchLess<LMQUnitsField>> {
public:
    UnitsFieldImpl(ComPtr<LMUnitClass> family) : family_(std::move(family)) {}

    HRESULT GetDisplayForm(BSTR text, BSTR* unit) override
    {
        if (!unit) return E_POINTER;
        *unit = nullptr;
        return family_ ? family_->GetDisplayForm(text, unit) : S_FALSE;
    }
    HRESULT GetUnitAt(LONG index, BSTR* unit) override
    {
        if (!unit) return E_POINTER;
        *unit = nullptr;
        SAFEARRAY* units = nullptr;
        // Fetches the whole list for a single unit; this method then owns the array and has to
        // destroy it.
        HRESULT hr = GetUnits(&units);
        if (FAILED(hr)) return hr;
        LONG ub = -1;
        SafeArrayGetUBound(units, 1, &ub);
        // An empty array has the upper bound -1, so any index gives S_FALSE. The element comes out
        // as a copy, which outlives the array destroyed below.
        hr = index < 0 || index > ub ? S_FALSE : SafeArrayGetElement(units, &index, unit);
        SafeArrayDestroy(units);
        return hr;
    }
    HRESULT GetUnits(SAFEARRAY** units) override
    {
        if (!units) return E_POINTER;
        *units = nullptr;
        if (family_) return family_->GetUnits(units);
        return TextArray({}, units);
    }
    HRESULT GetUnitForSet(BSTR unitSet, BSTR* unit) override
    {
        if (!unit) return E_POINTER;
        *unit = nullptr;
        // A null BSTR is passed on as an empty text, so the variant is always built from a real
        // string.
        return family_ ? family_->GetUnit(CComVariant(unitSet ? static_cast<const OLECHAR*>(unitSet) : u""), unit) : S_FALSE;
    }

private:
    ComPtr<LMUnitClass> family_; ///< null for a family the library does not declare
};

// Takes an index from 0; callers that count from 1 subtract first. The object keeps a pointer into
// g, so g must be part of the data that s holds. Out of range gives null, which each caller turns
// into its own result code.
ComPtr<LMQTemplateField> FieldOf(const Shared& s, const NodeGroupData& g, LONG index0)
{
    if (index0 < 0 || index0 >= static_cast<LONG>(g.fields.size())) return nullptr;
    return ComPtr<LMQTemplateField>(MakeComObject<FieldImpl>(s, &g.fields[static_cast<size_t>(index0)]).Get());
}

class TemplateNodeImpl : public ComObjectRoot<DispatchLess<LMQTemplateNode>> {
public:
    TemplateNodeImpl(Shared s, const NodeGroupData* g) : s_(std::move(s)), g_(g) {}

    HRESULT GetNodeAt(LONG position, LMDatasheetNode** node) override
    {
        if (!node) return E_POINTER;
        *node = nullptr;
        // Takes a Position, not an index, and searches the whole template rather than just the
        // nodes this group refers to.
        ComPtr<IDispatch> n = NodeAt(s_, position);
        if (!n) return S_FALSE;
        return n->QueryInterface(node);
    }
    HRESULT GetDatasheetNodes(SAFEARRAY** nodes) override
    {
        if (!nodes) return E_POINTER;
        *nodes = nullptr;
        return NodeArray(s_, g_->nodes, nodes);
    }
    HRESULT GetFieldCount(LONG* count) override
    {
        if (!count) return E_POINTER;
        *count = static_cast<LONG>(g_->fields.size());
        return S_OK;
    }
    HRESULT GetFieldAt(LONG index, LMQTemplateField** field) override
    {
        if (!field) return E_POINTER;
        *field = FieldOf(s_, *g_, index).Detach();
        // Counts from 0 and treats a bad index as an error, whereas GetFieldDefinition counts from
        // 1 and answers S_FALSE: GetFieldAt(0) and GetFieldDefinition(1) give the same field.
        return *field ? S_OK : E_INVALIDARG;
    }
    HRESULT GetFieldDefinition(LONG number, LMQTemplateField** field) override
    {
        if (!field) return E_POINTER;
        *field = FieldOf(s_, *g_, number - 1).Detach();
        return *field ? S_OK : S_FALSE;
    }
    HRESULT GetFieldDefinitionById(LONG id, VARIANT* number, LMQTemplateField** field) override
    {
        if (!field || !number) return E_POINTER;
        *field = nullptr;
        // The first field with the id wins. Two fields can share one: if the first Field has Id 2
        // and the second has none, both carry 2, and the first is answered.
        for (LONG i = 0; i < static_cast<LONG>(g_->fields.size()); ++i)
            if (g_->fields[static_cast<size_t>(i)].id == id) {
                // Whatever the variant held is released first, so the caller must pass an
                // initialised one. It receives the number counted from 1, as GetFieldDefinition
                // takes it, and stays untouched when no field matches.
                VariantClear(number);
                number->vt = VT_I4;
                number->lVal = i + 1;
                *field = FieldOf(s_, *g_, i).Detach();
                return S_OK;
            }
        return S_FALSE;
    }
    HRESULT GetUnitsField(LONG index, LMQUnitsField** field) override
    {
        if (!field) return E_POINTER;
        *field = nullptr;
        if (index < 0 || index >= static_cast<LONG>(g_->unitsFields.size())) return S_FALSE;
        const std::u16string& family = g_->unitsFields[static_cast<size_t>(index)];
        // A family that cannot be found still gives a field object, one with a null family_;
        // S_FALSE is kept for an index out of range.
        ComPtr<LMUnitClass> unitClass = s_.env && s_.env->findUnitFamily ? s_.env->findUnitFamily(family) : nullptr;
        *field = MakeComObject<UnitsFieldImpl>(std::move(unitClass)).Detach();
        return S_OK;
    }

private:
    Shared s_;
    const NodeGroupData* g_;
};

class PageImpl : public ComObjectRoot<DispatchLess<LMQTemplatePage>> {
public:
    PageImpl(Shared s, const NodeGroupData* g) : s_(std::move(s)), g_(g) {}

    HRESULT GetPageId(BSTR* id) override { return CopyText(g_->id, id); }
    HRESULT GetDatasheetNodes(SAFEARRAY** nodes) override
    {
        if (!nodes) return E_POINTER;
        *nodes = nullptr;
        return NodeArray(s_, g_->nodes, nodes);
    }
    HRESULT GetFields(SAFEARRAY** fields) override
    {
        if (!fields) return E_POINTER;
        *fields = nullptr;
        std::vector<ComPtr<IDispatch>> items;
        for (LONG i = 0; i < static_cast<LONG>(g_->fields.size()); ++i) items.emplace_back(FieldOf(s_, *g_, i).Get());
        // The lower bound is 1, so an index into this array is also the index that GetField takes.
        return MakeArray(items, 1, fields);
    }
    HRESULT GetField(LONG index, LONG, LMQTemplateField** field) override
    {
        if (!field) return E_POINTER;
        *field = FieldOf(s_, *g_, index - 1).Detach();
        return *field ? S_OK : E_INVALIDARG;
    }

private:
    Shared s_;
    const NodeGroupData* g_;
};

class ClassViewImpl : public ComObjectRoot<DispatchLess<LMClassView>> {
public:
    ClassViewImpl(Shared s, const ClassViewData* v) : s_(std::move(s)), v_(v) {}

    HRESULT GetName(BSTR* name) override { return CopyText(v_->name, name); }
    HRESULT GetCompatibleClassList(LONG, SAFEARRAY** classes) override
    {
        if (!classes) return E_POINTER;
        *classes = nullptr;
        std::vector<ComPtr<IDispatch>> items;
        // A name for which no class is found is skipped, so the list can be shorter than the one
        // in the file.
        for (const auto& name : v_->classes) {
            ComPtr<LMClass> cls = s_.env && s_.env->findClass ? s_.env->findClass(name) : nullptr;
            if (cls) items.emplace_back(static_cast<IDispatch*>(cls.Get()));
        }
        return MakeArray(items, 0, classes);
    }

private:
    Shared s_;
    const ClassViewData* v_;
};

class TemplateImpl : public ComObjectRoot<DispatchLess<LMQTemplate>> {
public:
    explicit TemplateImpl(Shared s) : s_(std::move(s)) {}

    HRESULT GetName(BSTR* name) override { return CopyText(s_.data->name, name); }
    HRESULT GetId(BSTR* id) override { return CopyText(s_.data->id, id); }
    HRESULT GetNodeCount(LONG* count) override
    {
        if (!count) return E_POINTER;
        *count = static_cast<LONG>(s_.data->templateNodes.size());
        return S_OK;
    }
    HRESULT GetNode(LONG index, LMQTemplateNode** node) override
    {
        if (!node) return E_POINTER;
        *node = nullptr;
        if (index < 1 || index > static_cast<LONG>(s_.data->templateNodes.size())) return E_INVALIDARG;
        // An absent node keeps its number and is part of GetNodeCount, so a loop from 1 to the
        // count must expect S_FALSE with a null node in between.
        if (s_.data->templateNodes[static_cast<size_t>(index - 1)].absent) return S_FALSE;
        *node = MakeComObject<TemplateNodeImpl>(s_, &s_.data->templateNodes[static_cast<size_t>(index - 1)]).Detach();
        return S_OK;
    }
    HRESULT CreateDefinition(LMObject* diagram, LMObject* bound, LONG caseId, LMObject** definition) override
    {
        if (!definition) return E_POINTER;
        *definition = nullptr;
        // The definition is made by the environment; a template without that callback can be read
        // but fails here.
        if (!s_.env || !s_.env->createDefinition)
            return ReportFailure(E_FAIL, u"The template store cannot create label definitions");
        return s_.env->createDefinition(*s_.data, diagram, bound, caseId, definition);
    }
    HRESULT GetPage(VARIANT pageId, LMQTemplatePage** page) override
    {
        if (!page) return E_POINTER;
        *page = nullptr;
        const auto& pages = s_.data->pages;
        const NodeGroupData* found = nullptr;
        // A text is compared with the page ids and never read as a number: the text "2" asks for
        // the page whose id is 2, the integer 2 for the second page.
        if (pageId.vt == VT_BSTR) {
            for (const auto& p : pages)
                if (p.id == TextOf(pageId.bstrVal)) found = &p;
        } else {
            CComVariant n;
            // Any other type counts if it converts to an integer from 1 to the number of pages.
            if (SUCCEEDED(VariantChangeType(&n, &pageId, 0, VT_I4)) && n.lVal >= 1 &&
                n.lVal <= static_cast<LONG>(pages.size()))
                found = &pages[static_cast<size_t>(n.lVal - 1)];
        }
        if (!found) return ReportFailure(E_INVALIDARG, u"The template has no such page");
        *page = MakeComObject<PageImpl>(s_, found).Detach();
        return S_OK;
    }
    HRESULT GetClassView(LMClassView** view) override
    {
        if (!view) return E_POINTER;
        *view = nullptr;
        // The object gets a pointer to the value inside the optional, which stays in place as long
        // as the shared data does.
        if (!s_.data->classView) return S_FALSE;
        *view = MakeComObject<ClassViewImpl>(s_, &*s_.data->classView).Detach();
        return S_OK;
    }

private:
    Shared s_;
};

// FileFor joins the folder and the file name by plain concatenation and relies on the slash: "a/b"
// becomes "a/b/", while "a/b/" is left as it is.
std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

} // namespace

bool LoadTemplateFile(const std::string& path, TemplateData& out, std::u16string& message)
{
    // The path serves as the name in messages too.
    return Finish(xmlReadFile(path.c_str(), nullptr, kParseOptions), path, out, message);
}

bool LoadTemplateText(std::string_view xml, const std::string& name, TemplateData& out, std::u16string& message)
{
    // The length is passed along, so xml needs no terminating null, but it must fit an int. The
    // name is used for messages and is not opened.
    return Finish(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), name.c_str(), nullptr, kParseOptions), name,
                  out, message);
}

// data must not be null, since the objects read it without a test; env may be null, and lookups
// then find nothing.
ComPtr<LMQTemplate> MakeTemplate(std::shared_ptr<const TemplateData> data, std::shared_ptr<TemplateEnvironment> env)
{
    return ComPtr<LMQTemplate>(MakeComObject<TemplateImpl>(Shared{std::move(data), std::move(env)}).Get());
}

TemplateStoreImpl::TemplateStoreImpl(std::string folder, std::string drawingFolder,
                                     std::shared_ptr<TemplateEnvironment> env)
    : folder_(WithSlash(std::move(folder))), drawingFolder_(WithSlash(std::move(drawingFolder))), env_(std::move(env))
{
}

std::string TemplateStoreImpl::FileFor(std::u16string_view id) const
{
    // An exact file name first; else a name that differs only in ASCII case.
    std::string exact = folder_ + ToUtf8(id) + ".xml";
    // The overloads that take an error code do not throw for a missing or unreadable folder: the
    // loop then has nothing to visit and the answer is empty.
    std::error_code ec;
    if (std::filesystem::is_regular_file(exact, ec)) return exact;
    // The order of a directory listing is not defined, so between two names that differ only in
    // case either may be found. The extension must be lower-case.
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
        auto stem = entry.path().stem().u16string();
        if (entry.path().extension() == ".xml" && EqualNoCase(stem, id)) return entry.path().string();
    }
    return {};
}

HRESULT TemplateStoreImpl::GetTemplate(BSTR id, VARIANT, LMQTemplate** result)
{
    if (!result) return E_POINTER;
    *result = nullptr;
    std::u16string key(TextOf(id));
    // Cached under the id exactly as the caller wrote it: "Abc" and "abc" may find the same file
    // but are parsed and kept separately. Once an id is loaded, later changes to its file are not
    // seen.
    auto it = loaded_.find(key);
    if (it == loaded_.end()) {
        // Ids become file names: refuse anything that could leave the folder.
        bool plain = !key.empty() && key.find(u'/') == std::u16string::npos && key != u"." && key != u"..";
        std::string file = plain ? FileFor(key) : std::string();
        // One answer for every caller (README): a failure of its own code, which a caller that
        // takes a missing template as no error can tell from an unreadable file.
        if (file.empty()) return ReportFailure(LMQ_E_NOTEMPLATE, u"No template named " + key + u" in the template store");
        auto data = std::make_shared<TemplateData>();
        std::u16string message;
        // A failed load is not cached, so the next request for the id reads the file again.
        if (!LoadTemplateFile(file, *data, message)) return ReportFailure(E_FAIL, message);
        // Filled in before the data is shared. ReadTemplate has already used the id for a missing
        // name, so the name is still empty only if the file gave neither; both then become the
        // requested id.
        if (data->id.empty()) data->id = key;
        if (data->name.empty()) data->name = data->id;
        it = loaded_.emplace(key, std::move(data)).first;
    }
    *result = MakeTemplate(it->second, env_).Detach();
    return S_OK;
}

HRESULT TemplateStoreImpl::GetFolder(BSTR* folder)
{
    // Answers the drawing folder, not the one the templates are read from, with the slash the
    // constructor made sure of.
    return CopyText(ToUtf16(drawingFolder_), folder);
}

} // namespace lmhost
