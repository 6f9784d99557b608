// View queries: the text of LMQClassLibrary::QueryClassViews and the class views it matches.
#include "listhandle.h"
#include "names.h"
#include "viewparts.h"

namespace objectdb {

namespace {

using ClassViewsHandle = ListHandle<LMClassViews, LMView>;

/// One condition of a view query.
struct Condition {
    // Both are trimmed, and the value has lost its enclosing quotes; the case is as typed.
    std::u16string key, value;
};

/// The conditions of a query text, joined by "and" (any case); false for an unreadable one.
bool ParseQuery(std::u16string_view text, std::vector<Condition>& out)
{
    // The folded copy serves only to find the joining word; the parts are cut from the original
    // text. Class=Pipe AND Name="Main" gives Class with Pipe and Name with Main.
    std::u16string folded = FoldName(text);
    size_t start = 0;
    while (true) {
        size_t cut = folded.find(u" and ", start);
        std::u16string_view part = text.substr(start, cut == std::u16string::npos ? std::u16string_view::npos : cut - start);
        size_t eq = part.find(u'=');
        // An empty query fails here too, so it does not stand for all views.
        if (eq == std::u16string_view::npos) return false;
        Condition c{Trim(part.substr(0, eq)), Trim(part.substr(eq + 1))};
        // The length test keeps a single quote character from counting as both ends.
        if (c.value.size() >= 2 && (c.value.front() == u'"' || c.value.front() == u'\'') && c.value.back() == c.value.front())
            c.value = c.value.substr(1, c.value.size() - 2);
        if (c.key.empty()) return false;
        out.push_back(std::move(c));
        if (cut == std::u16string::npos) return true;
        // Five is the length of " and " with its blanks.
        start = cut + 5;
    }
}

} // namespace

HRESULT QueryViews(const std::shared_ptr<Store>& store, BSTR query, LMClassViews** views)
{
    if (!views) return E_POINTER;
    *views = nullptr;
    std::vector<Condition> conditions;
    if (!ParseQuery(View(query), conditions)) return Fail(E_INVALIDARG, u"Cannot read the view query " + std::u16string(View(query)));
    const ClassLibrary& lib = store->Library();
    std::vector<ComPtr<LMView>> found;
    const ViewTable* table = lib.Views();
    // Keys are checked before the views are scanned, so an unknown key fails even when the library
    // declares no views.
    for (const auto& c : conditions)
        if (!SameName(c.key, u"Class") && !SameName(c.key, u"Category") && !SameName(c.key, u"Name"))
            return Fail(E_INVALIDARG, u"A view query cannot ask for " + c.key);
    // A null table gives an empty collection and S_OK.
    for (size_t i = 0; table && i < table->views.size(); ++i) {
        const ViewDef& v = *table->views[i];
        bool match = true;
        for (const auto& c : conditions) {
            if (SameName(c.key, u"Class")) {
                // The class asked for must be a kind of the view's class, so a derived class also
                // finds views declared on its bases. An undeclared class matches nothing.
                const ClassDef* cls = lib.FindClass(c.value);
                match = match && cls && cls->IsKindOf(*v.cls);
            } else {
                match = match && SameName(SameName(c.key, u"Name") ? v.name : v.category, c.value);
            }
        }
        if (match) found.push_back(MakeViewHandle(store, ViewRef{&v, v.cls}));
    }
    *views = MakeComObject<ClassViewsHandle>(std::move(found)).Detach();
    return S_OK;
}

} // namespace objectdb
