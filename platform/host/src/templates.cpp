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
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!v) return {};
    std::u16string text = ToUtf16(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return text;
}

bool Is(xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

/// Thrown inside the reader: the fault and the line of the element.
struct Fault {
    std::u16string what;
    long line;
};

LONG Position(xmlNode* node)
{
    std::u16string text = Attr(node, "Position");
    if (text.empty()) throw Fault{u"missing Position", static_cast<long>(xmlGetLineNo(node))};
    LONG v = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') throw Fault{u"Position is not a number", static_cast<long>(xmlGetLineNo(node))};
        if (v > (INT32_MAX - (c - u'0')) / 10)
            throw Fault{u"Position is larger than 2147483647", static_cast<long>(xmlGetLineNo(node))};
        v = v * 10 + (c - u'0');
    }
    return v;
}

FieldData ReadField(xmlNode* node)
{
    FieldData f{Attr(node, "Name"), Attr(node, "DataType"), Attr(node, "Attribute"), {}, {}};
    for (xmlNode* c = node->children; c; c = c->next) {
        if (Is(c, "Units")) f.units.emplace_back(Attr(c, "UnitSet"), Attr(c, "Text"));
        if (Is(c, "Route"))
            for (xmlNode* s = c->children; s; s = s->next)
                if (Is(s, "Step")) f.route.push_back({Attr(s, "Name"), Attr(s, "Class"), Attr(s, "View")});
    }
    return f;
}

NodeGroupData ReadGroup(xmlNode* node, const TemplateData& t)
{
    NodeGroupData g{Attr(node, "Id"), Attr(node, "Absent") == u"true", {}, {}};
    for (xmlNode* c = node->children; c; c = c->next) {
        if (Is(c, "NodeRef")) {
            LONG p = Position(c);
            if (!t.nodes.count(p)) throw Fault{u"NodeRef names no DatasheetNode", static_cast<long>(xmlGetLineNo(c))};
            g.nodes.push_back(p);
        }
        if (Is(c, "Field")) g.fields.push_back(ReadField(c));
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
    t.nodes[p] = d;
    for (xmlNode* c = node->children; c; c = c->next)
        if (Is(c, "DatasheetNode")) {
            LONG child = ReadDatasheetNode(c, t);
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
    for (xmlNode* c = root->children; c; c = c->next) {
        if (Is(c, "DatasheetNode")) t.roots.push_back(ReadDatasheetNode(c, t));
        if (Is(c, "ClassView")) {
            ClassViewData v{Attr(c, "Name"), {}};
            for (xmlNode* k = c->children; k; k = k->next)
                if (Is(k, "Class")) v.classes.push_back(Attr(k, "Name"));
            t.classView = std::move(v);
        }
    }
    // Nodes and pages may name any datasheet node, declared before or after them.
    for (xmlNode* c = root->children; c; c = c->next) {
        if (Is(c, "Node")) t.templateNodes.push_back(ReadGroup(c, t));
        if (Is(c, "Page")) t.pages.push_back(ReadGroup(c, t));
    }
}

bool Finish(xmlDoc* doc, const std::string& name, TemplateData& out, std::u16string& message)
{
    if (!doc) {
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

constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// ---- COM objects over the data

struct Shared {
    std::shared_ptr<const TemplateData> data;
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
        HRESULT hr = SafeArrayPutElement(*out, &index, items[i].Get());
        if (FAILED(hr)) {
            SafeArrayDestroy(*out);
            *out = nullptr;
            return hr;
        }
    }
    return S_OK;
}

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
    ComPtr<LMClass> cls;
    HRESULT hr = GetClass(&cls);
    if (FAILED(hr) || !cls) return FAILED(hr) ? hr : S_FALSE;
    return cls->QueryInterface(view);
}

ComPtr<IDispatch> NodeAt(const Shared& s, LONG position)
{
    auto it = s.data->nodes.find(position);
    if (it == s.data->nodes.end()) return nullptr;
    return ComPtr<IDispatch>(MakeComObject<DatasheetNodeImpl>(s, position, it->second.cls, it->second.name).Get());
}

HRESULT NodeArray(const Shared& s, const std::vector<LONG>& positions, SAFEARRAY** out)
{
    std::vector<ComPtr<IDispatch>> items;
    for (LONG p : positions)
        if (auto n = NodeAt(s, p)) items.push_back(n);
    return MakeArray(items, 0, out);
}

HRESULT DatasheetNodeImpl::GetChildNodes(SAFEARRAY** nodes)
{
    if (!nodes) return E_POINTER;
    *nodes = nullptr;
    auto it = s_.data->nodes.find(position_);
    return NodeArray(s_, it == s_.data->nodes.end() ? std::vector<LONG>{} : it->second.children, nodes);
}

class FieldImpl : public ComObjectRoot<DispatchLess<LMQTemplateField>> {
public:
    FieldImpl(Shared s, const FieldData* field) : s_(std::move(s)), f_(field) {}

    HRESULT GetName(BSTR* name) override { return CopyText(f_->name, name); }
    HRESULT GetDataType(BSTR* type) override
    {
        if (!type) return E_POINTER;
        *type = nullptr;
        return f_->dataType.empty() ? S_OK : CopyText(f_->dataType, type);
    }
    HRESULT GetUnits(BSTR unitSet, BSTR* units) override
    {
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
        for (const auto& step : f_->route)
            steps.emplace_back(MakeComObject<DatasheetNodeImpl>(s_, -1, step.cls, step.name, step.view).Get());
        return MakeArray(steps, 0, route);
    }

private:
    Shared s_;
    const FieldData* f_;
};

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
        return *field ? S_OK : E_INVALIDARG;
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
        if (s_.data->templateNodes[static_cast<size_t>(index - 1)].absent) return S_FALSE;
        *node = MakeComObject<TemplateNodeImpl>(s_, &s_.data->templateNodes[static_cast<size_t>(index - 1)]).Detach();
        return S_OK;
    }
    HRESULT CreateDefinition(LMObject* diagram, LMObject* bound, LONG caseId, LMObject** definition) override
    {
        if (!definition) return E_POINTER;
        *definition = nullptr;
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
        if (pageId.vt == VT_BSTR) {
            for (const auto& p : pages)
                if (p.id == TextOf(pageId.bstrVal)) found = &p;
        } else {
            CComVariant n;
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
        if (!s_.data->classView) return S_FALSE;
        *view = MakeComObject<ClassViewImpl>(s_, &*s_.data->classView).Detach();
        return S_OK;
    }

private:
    Shared s_;
};

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

} // namespace

bool LoadTemplateFile(const std::string& path, TemplateData& out, std::u16string& message)
{
    return Finish(xmlReadFile(path.c_str(), nullptr, kParseOptions), path, out, message);
}

bool LoadTemplateText(std::string_view xml, const std::string& name, TemplateData& out, std::u16string& message)
{
    return Finish(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), name.c_str(), nullptr, kParseOptions), name,
                  out, message);
}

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
    std::error_code ec;
    if (std::filesystem::is_regular_file(exact, ec)) return exact;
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
        if (!LoadTemplateFile(file, *data, message)) return ReportFailure(E_FAIL, message);
        if (data->id.empty()) data->id = key;
        if (data->name.empty()) data->name = data->id;
        it = loaded_.emplace(key, std::move(data)).first;
    }
    *result = MakeTemplate(it->second, env_).Detach();
    return S_OK;
}

HRESULT TemplateStoreImpl::GetFolder(BSTR* folder)
{
    return CopyText(ToUtf16(drawingFolder_), folder);
}

} // namespace lmhost
