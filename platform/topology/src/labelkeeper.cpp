// The relations of labels, kept for the whole store: a label hangs on what it may label, and each
// of its definitions shows what its labelled drawing presents. The rules are labelrules.cpp's;
// every path that re-presents a drawing (a modify, a replace, a link, the import), attaches or
// moves a label, or binds a definition reaches this through the store's keeper, and a rollback
// takes back what it wrote.
#include "topologyimpl/labelkeeper.h"

#include <algorithm>
#include "objectdb/classlibrary.h"
#include "topologyimpl/labelrules.h"
#include "topologyimpl/modelreads.h"
#include "win/winutf.h"

namespace topology {

namespace {

using objectdb::ObjectId;
using objectdb::ObjectRecord;
using objectdb::Slot;
using objectdb::Store;

std::u16string IdText(ObjectId id)
{
    return ToUtf16(std::to_string(id));
}

/// How a refusal names a label: its id, and the client's id of one the client drew.
std::u16string LabelName(const Store& store, ObjectId label)
{
    const std::u16string clientId = Text(store, label, u"ClientId");
    return u"The label " + IdText(label) + (clientId.empty() ? u"" : u" (\"" + clientId + u"\")");
}

class LabelKeeper : public objectdb::Keeper {
public:
    explicit LabelKeeper(LabelTemplateClasses templates) : templates_(std::move(templates)) {}

    std::vector<std::u16string> Kept() const override { return {u"LabelTarget", u"LabelBinding"}; }

    void Settle(Store& store, const std::vector<ObjectId>& noted) override
    {
        const LabelRules rules(store);
        // A label attached, moved or given a definition is the call's own: what it cannot be is
        // refused. A label whose drawing was re-presented, or whose binding another write moved,
        // follows its drawing.
        std::vector<ObjectId> attached, followed;
        for (ObjectId id : noted) {
            if (rules.IsLabel(id)) attached.push_back(id);
            else if (rules.IsDefinition(id)) followed.push_back(store.Find(id)->owner);
            else if (rules.IsDrawn(id))
                for (ObjectId label : rules.Listed(id, u"LabelSymbols")) followed.push_back(label);
        }
        SortUnique(attached);
        SortUnique(followed);
        for (ObjectId label : attached) Keep(store, rules, label, true);
        for (ObjectId label : followed)
            if (!std::binary_search(attached.begin(), attached.end(), label)) Keep(store, rules, label, false);
    }

private:
    void Keep(Store& store, const LabelRules& rules, ObjectId label, bool attached) const
    {
        if (!rules.IsLabel(label)) return;
        if (attached) {
            if (const LabelRules::Target target = rules.TargetOf(label); target != LabelRules::Target::Fits) {
                store.RefuseKept(E_INVALIDARG, LabelName(store, label) + u" is attached to the drawn item " +
                                                   IdText(rules.Labelled(label)) +
                                                   (target == LabelRules::Target::PresentsNothing
                                                        ? u", which presents no plant object a label can be attached to"
                                                        : u", which lies on another frame than the label"));
                return;
            }
        }
        const ObjectId shown = rules.Shown(label);
        if (!shown) return;
        std::vector<ObjectId> stale;
        for (ObjectId definition : rules.Definitions(label)) {
            const LabelRules::Binding binding = rules.BindingOf(definition);
            if (binding.Binds() && binding.object != shown) stale.push_back(definition);
        }
        for (ObjectId definition : stale) {
            if (Shows(store, definition, shown)) continue;
            if (!attached) {
                // Re-presented by a drawing its template cannot show, the label has nothing to show.
                store.Delete(label);
                return;
            }
            store.RefuseKept(E_INVALIDARG, LabelName(store, label) + u" cannot show the object " + IdText(shown) +
                                               u" its drawn item " + IdText(rules.Labelled(label)) +
                                               u" presents: its template \"" +
                                               Text(store, definition, u"TemplateId") + u"\" shows no " +
                                               store.Find(shown)->cls->name);
            return;
        }
        for (ObjectId definition : stale) Rebind(store, rules, definition, shown);
    }

    /// Whether the definition's template shows the object; one the templates do not know does.
    bool Shows(const Store& store, ObjectId definition, ObjectId object) const
    {
        const std::optional<std::vector<std::u16string>> classes =
            templates_ ? templates_(Text(store, definition, u"TemplateId")) : std::nullopt;
        if (!classes) return true;
        const objectdb::ClassDef& cls = *store.Find(object)->cls;
        return std::any_of(classes->begin(), classes->end(), [&](const std::u16string& name) {
            const objectdb::ClassDef* shown = store.Library().FindClass(name);
            return shown && cls.IsKindOf(*shown);
        });
    }

    /// Binds the object where the definition bound its first object, and releases the nodes
    /// bound after it: they were reached from the object it showed before.
    static void Rebind(Store& store, const LabelRules& rules, ObjectId definition, ObjectId object)
    {
        const LabelRules::Binding binding = rules.BindingOf(definition);
        const ObjectRecord* d = store.Find(definition);
        const LONG objectsSlot = d->cls->FindSlot(u"NodeObjects"), indicesSlot = d->cls->FindSlot(u"NodeIndices");
        store.PutValue(definition, objectsSlot, LM_CASE_BASE, binding.objectValue, Slot::Object(object));
        Release(store, definition, indicesSlot, binding.indexValue);
        Release(store, definition, objectsSlot, binding.objectValue);
    }

    /// Unsets every set base value of the attribute but the one kept (1-based).
    static void Release(Store& store, ObjectId id, LONG slot, LONG kept)
    {
        const objectdb::AttributeValues* values = store.Find(id)->Values(slot);
        const LONG count = values ? static_cast<LONG>(values->base.size()) : 0;
        for (LONG i = count; i >= 1; --i) {
            values = store.Find(id)->Values(slot);
            if (i != kept && values && static_cast<size_t>(i) <= values->base.size() &&
                values->base[static_cast<size_t>(i - 1)].IsSet())
                store.UnsetValue(id, slot, LM_CASE_BASE, i);
        }
    }

    LabelTemplateClasses templates_;
};

} // namespace

LabelTemplateClasses HostLabelTemplateClasses(lmhost::Host& host)
{
    ComPtr<LMQTemplateStore> store(host.TemplateStore());
    if (!store) return {};
    return [store](std::u16string_view id) -> std::optional<std::vector<std::u16string>> {
        ComPtr<LMQTemplate> templ;
        ComPtr<LMClassView> view;
        SAFEARRAY* raw = nullptr;
        const bool known = SUCCEEDED(store->GetTemplate(CComBSTR(id), CComVariant(), &templ)) && templ;
        // A miss is no failure of the call that made the keeper look.
        if (!known) SetErrorInfo(0, nullptr);
        if (!known) return std::nullopt;
        std::vector<std::u16string> classes;
        if (FAILED(templ->GetClassView(&view)) || !view || FAILED(view->GetCompatibleClassList(0, &raw)) || !raw) {
            SetErrorInfo(0, nullptr);
            return classes;
        }
        std::unique_ptr<SAFEARRAY, decltype(&SafeArrayDestroy)> array(raw, SafeArrayDestroy);
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(raw, 1, &lower);
        SafeArrayGetUBound(raw, 1, &upper);
        for (LONG i = lower; i <= upper; ++i) {
            ComPtr<IDispatch> element;
            CComBSTR name;
            if (FAILED(SafeArrayGetElement(raw, &i, element.ReleaseAndGetAddressOf())) || !element) continue;
            if (ComPtr<LMClass> cls = QueryTo<LMClass>(element.Get()); cls && SUCCEEDED(cls->GetName(&name)) && name)
                classes.emplace_back(name.m_str, name.Length());
        }
        return classes;
    };
}

std::shared_ptr<objectdb::Keeper> MakeLabelKeeper(LabelTemplateClasses templates)
{
    return std::make_shared<LabelKeeper>(std::move(templates));
}

} // namespace topology
