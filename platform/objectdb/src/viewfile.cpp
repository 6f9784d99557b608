// The class-view table: the views, unit families and derived lists the class library file
// declares after its classes, and the view a name stands for.
#include <algorithm>
#include <charconv>
#include <cmath>
#include "viewparts.h"
#include "win/winutf.h"
#include "xmlnode.h"

namespace objectdb {

namespace {

/// The attribute definition a route of class attributes ends on, following declared value
/// classes; null when the route leaves what the library can tell.
const AttributeDef* StaticLast(const ClassLibrary& lib, const ClassDef* cls, const std::vector<Step>& steps)
{
    // Stays null for an empty step list; otherwise ends as the attribute of the last step.
    const AttributeDef* def = nullptr;
    for (size_t k = 0; k < steps.size(); ++k) {
        // The step before named an attribute with no declared value class, or one the library does
        // not know, so the rest of the route cannot be told here.
        if (!cls) return nullptr;
        LONG slot = cls->FindSlot(steps[k].name);
        if (slot < 0) return nullptr;
        def = cls->slots[static_cast<size_t>(slot)];
        // Only a following step needs this class, so a route may end on an attribute that has none
        // and still return it.
        cls = def->valueClass.empty() ? nullptr : lib.FindClass(def->valueClass);
    }
    return def;
}

} // namespace

ViewRef OwnView(const ClassLibrary& lib, std::u16string_view className)
{
    // A null definition beside a class is what marks a class's own view. An empty or unknown name
    // leaves both null, which the loader takes as "no such view".
    return ViewRef{nullptr, className.empty() ? nullptr : lib.FindClass(className)};
}

const ViewDef* ViewTable::FindView(std::u16string_view name) const
{
    // Keys are folded when stored as well, so both sides must keep using FoldName. The map holds
    // plain pointers into the objects that views owns.
    auto it = viewByName.find(FoldName(name));
    return it == viewByName.end() ? nullptr : it->second;
}

const UnitFamilyDef* ViewTable::FindFamily(std::u16string_view name) const
{
    auto it = familyByName.find(FoldName(name));
    return it == familyByName.end() ? nullptr : it->second;
}

namespace {

bool Has(const XmlNode& n, const char* name)
{
    // An attribute written with an empty text counts as absent.
    return !Prop(n, name).empty();
}

/// A finite number in the attribute, when it is there; false for a text that is not one.
bool ReadNumber(const XmlNode& n, const char* name, double& out)
{
    const std::string_view text = Prop(n, name);
    if (text.empty()) return true;
    // The end check refuses trailing text, so "2.5mm" fails although 2.5 was read; isfinite
    // refuses "inf" and "nan", which from_chars accepts.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

} // namespace

// Reads the elements in one pass and resolves internal view names in a second. A failure returns
// at once and leaves in the table whatever was read before it.
bool ReadClassViews(const XmlNode& root, const ClassLibrary& lib, ViewTable& table, std::u16string& message)
{
    auto fail = [&](const std::string& text, const XmlNode& n) {
        message = ToUtf16("class library: " + text + " (line " + std::to_string(n.Line()) + ")");
        return false;
    };
    // The view pointers stay good when table.views grows, because that vector holds the owning
    // pointers and not the views themselves.
    std::vector<std::pair<ViewDef*, std::vector<std::u16string>>> pending; // internal view names
    for (XmlNode n = root.FirstChild(); n; n = n.Next()) {
        if (IsElement(n, "UnitFamily")) {
            auto f = std::make_unique<UnitFamilyDef>();
            f->name = ToUtf16(Prop(n, "Name"));
            f->stored = ToUtf16(Prop(n, "Stored"));
            if (f->name.empty() || table.FindFamily(f->name)) return fail("a <UnitFamily> without a Name, or named twice", n);
            for (XmlNode u = n.FirstChild(); u; u = u.Next()) {
                if (!IsElement(u, "Unit")) continue;
                UnitDef unit{ToUtf16(Prop(u, "Set")), ToUtf16(Prop(u, "Text")), {}};
                for (std::u16string rest = ToUtf16(Prop(u, "Spellings")); !rest.empty();) {
                    // Without a semicolon the piece runs to the end. "mm;;cm" gives "mm", an empty
                    // piece that is skipped, and "cm".
                    const size_t end = std::min(rest.find(u';'), rest.size());
                    if (end) unit.spellings.push_back(FoldName(rest.substr(0, end)));
                    rest.erase(0, std::min(end + 1, rest.size()));
                }
                // ReadNumber also succeeds for an absent Factor, so the sign is tested only when
                // one is given.
                if (!ReadNumber(u, "Factor", unit.factor) || (Has(u, "Factor") && unit.factor <= 0.0))
                    return fail("a <Unit> whose Factor is not a positive number", u);
                if (!ReadNumber(u, "Offset", unit.offset) || !ReadNumber(u, "Zero", unit.zero))
                    return fail("a <Unit> whose Offset or Zero is not a number", u);
                // A given Factor has passed the positive test by now, so zero can only mean that
                // none was given.
                if (unit.factor == 0.0 && (Has(u, "Offset") || Has(u, "Zero")))
                    return fail("a <Unit> with an Offset or Zero but no Factor", u);
                f->units.push_back(std::move(unit));
            }
            // The pointer must be taken before the move on the next line empties f.
            table.familyByName[FoldName(f->name)] = f.get();
            table.families.push_back(std::move(f));
        }
        if (IsElement(n, "Class")) {
            const ClassDef* cls = nullptr;
            for (XmlNode a = n.FirstChild(); a; a = a.Next()) {
                if (!IsElement(a, "Attribute") || Prop(a, "Derived") != "links") continue;
                // The class is looked up once, at the first attribute derived from links. An
                // undeclared class ends the scan without failing the load.
                if (!cls && !(cls = lib.FindClass(ToUtf16(Prop(n, "Name"))))) break;
                LONG slot = cls->FindSlot(ToUtf16(Prop(a, "Name")));
                if (slot >= 0) table.linkDerived.push_back(cls->slots[static_cast<size_t>(slot)]);
            }
        }
        if (!IsElement(n, "View")) continue;
        auto v = std::make_unique<ViewDef>();
        const std::string name(Prop(n, "Name"));
        v->name = ToUtf16(name);
        v->cls = lib.FindClass(ToUtf16(Prop(n, "Class")));
        v->category = ToUtf16(Prop(n, "Category"));
        if (name.empty() || !v->cls) return fail("view \"" + name + "\" needs a Name and a declared Class", n);
        // Views and classes share one set of names, since FindViewRef tries views first and a view
        // of the same name would hide the class.
        if (lib.FindClass(v->name) || table.FindView(v->name)) return fail("view " + name + " takes a name already used", n);
        std::vector<std::u16string> internals;
        for (XmlNode a = n.FirstChild(); a; a = a.Next()) {
            if (!IsElement(a, "ViewAttribute")) continue;
            ViewAttributeDef def;
            def.name = ToUtf16(Prop(a, "Name"));
            def.route = ToUtf16(Prop(a, "Route"));
            // Without a Route the attribute stands for the class attribute of its own name.
            if (def.route.empty()) def.route = def.name;
            std::vector<Step> steps;
            if (def.name.empty() || !ParseRoute(def.route, steps)) return fail("view " + name + ": a ViewAttribute without a Name or with a bad Route", a);
            std::vector<Step> plain(steps);
            // A null result is no error: the attribute keeps its default kind, and the route is
            // tried on real objects when it is walked.
            const AttributeDef* last = StaticLast(lib, v->cls, plain);
            if (last && last->IsObject()) {
                def.kind = LM_KIND_RELATION;
                def.internal = OwnView(lib, last->valueClass);
            }
            // Pushed even when empty, so that entry i here belongs to attribute i of the view.
            internals.push_back(ToUtf16(Prop(a, "View")));
            v->attributes.push_back(std::move(def));
        }
        table.viewByName[FoldName(v->name)] = v.get();
        pending.emplace_back(v.get(), std::move(internals));
        table.views.push_back(std::move(v));
    }
    // Internal views may name views declared later.
    for (auto& [v, internals] : pending)
        for (size_t i = 0; i < internals.size(); ++i) {
            if (internals[i].empty()) continue;
            const ViewDef* d = table.FindView(internals[i]);
            // A declared view wins; otherwise the name may be a class, meaning that class's own
            // view.
            ViewRef r = d ? ViewRef{d, d->cls} : OwnView(lib, internals[i]);
            if (!r) {
                message = u"class library: view " + v->name + u": no view " + internals[i];
                return false;
            }
            // An explicit View replaces the internal view derived from the route, and makes the
            // attribute a relation even where the route's end could not be told.
            v->attributes[i].internal = r;
            v->attributes[i].kind = LM_KIND_RELATION;
        }
    return true;
}

ViewRef FindViewRef(const ClassLibrary& lib, std::u16string_view name)
{
    // A library without a view table still resolves class names below.
    if (const ViewTable* t = lib.Views())
        if (const ViewDef* d = t->FindView(name)) return ViewRef{d, d->cls};
    return OwnView(lib, name);
}

} // namespace objectdb
