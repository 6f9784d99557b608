#include "objectdb/classlibrary.h"
#include "objectdb/views.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_set>
#include "win/winutf.h"
#include "xmlnode.h"

namespace objectdb {

std::u16string FoldName(std::u16string_view name)
{
    std::u16string out(name);
    for (auto& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

namespace {
char16_t FoldUnit(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }
} // namespace

size_t FoldedNameHash::operator()(std::u16string_view name) const
{
    // Multiply-xor over the units with bit 0x20 set: names equal but for ASCII case hash alike
    // (what else that merges only costs a comparison), four units per step and no branch per
    // unit. The store looks names up some 60 times per drawn item a reader writes.
    const char16_t* s = name.data();
    const size_t n = name.size();
    uint64_t h = 14695981039346656037ull ^ n;
    size_t i = 0;
    for (uint64_t w; i + 4 <= n; i += 4) {
        std::memcpy(&w, s + i, sizeof w);
        h = (h ^ (w | 0x0020002000200020ull)) * 1099511628211ull;
        h ^= h >> 29;
    }
    for (; i < n; ++i)
        h = (h ^ static_cast<uint64_t>(s[i] | 0x20)) * 1099511628211ull;
    return static_cast<size_t>(h ^ (h >> 32));
}

bool FoldedNameEqual::operator()(std::u16string_view a, std::u16string_view b) const noexcept
{
    if (a.size() != b.size()) return false;
    // Most units are alike as they stand (the keys are folded, the names asked for mostly
    // lower-case but for their first letters): only units that differ are folded.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && FoldUnit(a[i]) != FoldUnit(b[i])) return false;
    return true;
}

LONG ClassDef::FindSlot(std::u16string_view attributeName) const
{
    if (!nameKeys) return -1;
    auto it = nameKeys->find(attributeName);
    return it == nameKeys->end() ? -1 : SlotOfKey(it->second);
}

namespace {

std::u16string MemberKey(std::u16string_view cls, std::u16string_view member)
{
    std::u16string key = FoldName(cls);
    key += u'\0';
    key += FoldName(member);
    return key;
}

struct TypeName {
    const char* name;
    LONG code;
};
constexpr TypeName kTypes[] = {
    {"text", LM_VALUE_TEXT},       {"real", LM_VALUE_REAL},       {"object", LM_VALUE_OBJECT},
    {"text4", LM_VALUE_TEXT2},     {"integer", LM_VALUE_INTEGER}, {"date", LM_VALUE_DATE},
    {"boolean", LM_VALUE_BOOLEAN}, {"binary", LM_VALUE_BINARY},
};

std::vector<std::string_view> SplitList(std::string_view text)
{
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const size_t end = std::min(text.find_first_of(";, "), text.size());
        if (end) out.push_back(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return out;
}

/// How many children of the element are of that name.
uint32_t CountChildren(const XmlNode& n, std::string_view name)
{
    uint32_t count = 0;
    for (XmlNode c = n.FirstChild(); c; c = c.Next())
        count += IsElement(c, name);
    return count;
}

} // namespace

/// Builds a library from the parsed file; one pass in document order (a class names only
/// superclasses declared before it, so the file reads top-down).
class LibraryReader {
public:
    explicit LibraryReader(ClassLibrary& lib) : lib_(lib) {}

    bool Read(const XmlNode& root, std::u16string& message)
    {
        if (!IsElement(root, "ClassLibrary")) return Fail(message, "the root element is not <ClassLibrary>");
        // Each table is made once at its size: the file tells how many classes there are.
        classCount_ = CountChildren(root, "Class");
        lib_.classes_.reserve(classCount_);
        size_t attributes = 0;
        for (XmlNode n = root.FirstChild(); n; n = n.Next())
            if (IsElement(n, "Class")) attributes += CountChildren(n, "Attribute");
        lib_.attributes_.reserve(attributes);
        for (XmlNode n = root.FirstChild(); n; n = n.Next()) {
            if (IsElement(n, "View") || IsElement(n, "UnitFamily")) continue; // read once the classes are
            if (!IsElement(n, "Class")) return Fail(message, "unexpected element <" + std::string(n.Name()) + ">");
            if (!ReadClass(n, message)) return false;
        }
        if (!ReadPresents(message)) return false;
        if (!CheckTies(message)) return false;
        if (!CheckPairs(message)) return false;
        DropHiddenIndexes();
        SettleNaming();
        lib_.views_ = std::make_shared<ViewTable>();
        return ReadClassViews(root, lib_, *lib_.views_, message);
    }

private:
    /// What each class's drawings may present, once every class is read (a drawing names the
    /// plant's classes, declared after it): its own declaration, else its first superclass's.
    bool ReadPresents(std::u16string& message)
    {
        for (const auto& [cls, node] : presents_)
            for (std::string_view s : SplitList(node.Prop("Presents"))) {
                const ClassDef* presented = lib_.FindClass(ToUtf16(s));
                if (!presented)
                    return Fail(message, "class " + ToUtf8(cls->name) + " (line " + std::to_string(node.Line()) + ") Presents " +
                                             std::string(s) + ", which the library does not declare");
                cls->presents.push_back(presented);
            }
        // Superclasses come first: each inherits what its own supers settled.
        for (const auto& cls : lib_.classes_)
            if (std::none_of(presents_.begin(), presents_.end(), [&](const auto& p) { return p.first == cls.get(); }))
                for (const ClassDef* super : cls->supers)
                    if (cls->presents.empty()) cls->presents = super->presents;
        return true;
    }

    /// A pair the store keeps whose sides are both single (a connector end's feature and the
    /// drawing connector it stands on) is a tie on both sides: each names its partner alone, and
    /// a copy that kept the partner would take it from its source. The file says so, so that a
    /// tie is one declaration a copy and the plant's check read, never a guess from the data.
    bool CheckTies(std::u16string& message)
    {
        for (const auto& def : lib_.attributes_) {
            if (def->inverse.empty() || def->many || def->copyTie) continue;
            const ClassDef* target = def->valueClass.empty() ? nullptr : lib_.FindClass(def->valueClass);
            const LONG slot = target ? target->FindSlot(def->inverse) : -1;
            if (slot >= 0 && !target->slots[static_cast<size_t>(slot)]->many)
                return Fail(message, "class " + ToUtf8(def->declaringClass->name) + " attribute " + ToUtf8(def->name) +
                                         ": one side of a pair of single values, so a tie (Copy=\"tie\")");
        }
        return true;
    }

    /// Both sides of a pair declare it: each name an attribute's `Inverse=` lists is declared,
    /// by its value class (or, where it names none, by some class), with an `Inverse=` naming the
    /// attribute back. A pair declared on one side alone would be kept by the store one way and
    /// verified by nothing the other.
    bool CheckPairs(std::u16string& message)
    {
        // By the library's name keys: every process reads the library, and a pair is a few lookups.
        const FoldedNameMap<LONG>& keys = *lib_.nameKeys_;
        auto keyOf = [&](std::u16string_view name) {
            const auto it = keys.find(name);
            return it == keys.end() ? LONG{-1} : it->second;
        };
        std::vector<std::vector<const AttributeDef*>> pairedByKey(keys.size());
        for (const auto& def : lib_.attributes_)
            if (!def->inverses.empty()) pairedByKey[static_cast<size_t>(def->nameKey)].push_back(def.get());
        auto namesBack = [&](const AttributeDef& other, LONG key) {
            return std::any_of(other.inverses.begin(), other.inverses.end(), [&](const std::u16string& back) { return keyOf(back) == key; });
        };
        for (const auto& def : lib_.attributes_) {
            if (def->inverses.empty()) continue;
            const ClassDef* target = def->valueClass.empty() ? nullptr : lib_.FindClass(def->valueClass);
            for (const std::u16string& pair : def->inverses) {
                const LONG key = keyOf(pair);
                const LONG slot = target ? target->SlotOfKey(key) : -1;
                const std::vector<const AttributeDef*> none;
                const std::vector<const AttributeDef*>& named = key >= 0 ? pairedByKey[static_cast<size_t>(key)] : none;
                const bool declared = target ? slot >= 0 && namesBack(*target->slots[static_cast<size_t>(slot)], def->nameKey)
                                             : std::any_of(named.begin(), named.end(),
                                                           [&](const AttributeDef* other) { return namesBack(*other, def->nameKey); });
                if (!declared)
                    return Fail(message, Where(*def) + ": pairs with " + ToUtf8(pair) + ", which " +
                                             (target ? "class " + ToUtf8(target->name) + " does not declare back"
                                                     : std::string("no class declares back")) +
                                             " (an Inverse naming " + ToUtf8(def->name) + ")");
            }
        }
        return true;
    }

    /// An indexed attribute that a class deriving from its declaring class hides (with a
    /// declaration of that name of its own or of another superclass) is not indexed: a search by
    /// it walks the list. Decided once here, so a search by an indexed attribute need not ask
    /// every class of its list how it reads the name.
    void DropHiddenIndexes()
    {
        for (const auto& def : lib_.attributes_) {
            if (!def->indexed) continue;
            for (const auto& c : lib_.classes_)
                if (c->IsKindOf(*def->declaringClass) && c->slots[static_cast<size_t>(c->SlotOfKey(def->nameKey))] != def.get())
                    def->indexed = false;
        }
    }

    /// Each class's naming slot and the owning slots a rename of its instances walks, decided
    /// once here, so that a write costs a comparison of its slot with the class's.
    void SettleNaming()
    {
        std::vector<const ClassDef*> marked;
        for (const auto& c : lib_.classes_) {
            for (size_t i = 0; i < c->slots.size(); ++i) {
                const Naming naming = c->slots[i]->naming;
                if (naming == Naming::None || c->naming == Naming::Mark) continue;
                if (naming == Naming::Mark || c->naming == Naming::None) {
                    c->naming = naming;
                    c->namingSlot = static_cast<LONG>(i);
                }
            }
            if (c->naming == Naming::Mark) marked.push_back(c.get());
        }
        // Whether each definition may hold a marked part, decided once per definition.
        std::vector<bool> holdsMarked(lib_.attributes_.size());
        for (const auto& def : lib_.attributes_)
            holdsMarked[static_cast<size_t>(def->ordinal) - 1] =
                def->Owns() && std::any_of(marked.begin(), marked.end(), [&](const ClassDef* m) { return lib_.Admits(*def, *m); });
        for (const auto& c : lib_.classes_)
            for (size_t i = 0; i < c->slots.size(); ++i)
                if (holdsMarked[static_cast<size_t>(c->slots[i]->ordinal) - 1]) c->markedPartSlots.push_back(static_cast<LONG>(i));
    }

    bool Fail(std::u16string& message, const std::string& text)
    {
        message = ToUtf16("class library: " + text);
        return false;
    }

    bool ReadClass(const XmlNode& n, std::u16string& message)
    {
        const std::string_view name = Prop(n, "Name");
        if (name.empty()) return Fail(message, "a <Class> without a Name (line " + std::to_string(n.Line()) + ")");
        auto cls = std::make_unique<ClassDef>();
        cls->name = ToUtf16(name);
        const std::string_view display = Prop(n, "DisplayName");
        cls->displayName = display.empty() ? cls->name : ToUtf16(display);
        cls->designatedAttribute = ToUtf16(Prop(n, "Designated"));
        cls->sessionBag = Prop(n, "Bag") == "session";
        cls->held = Prop(n, "Held") == "true";
        cls->ordinal = static_cast<LONG>(lib_.classes_.size());
        cls->nameKeys = lib_.nameKeys_.get();
        if (lib_.FindClass(cls->name)) return Fail(message, "class " + std::string(name) + " declared twice");
        const size_t own = CountChildren(n, "Attribute");
        size_t slots = own;
        for (std::string_view s : SplitList(Prop(n, "Super"))) {
            const ClassDef* super = lib_.FindClass(ToUtf16(s));
            if (!super)
                return Fail(message, "class " + std::string(name) + ": superclass " + std::string(s) + " is not declared before it");
            cls->supers.push_back(super);
            cls->sessionBag = cls->sessionBag || super->sessionBag;
            cls->held = cls->held || super->held;
            slots += super->slots.size();
        }
        if (n.Has("Presents")) presents_.push_back({cls.get(), n});
        cls->slots.reserve(slots);
        // Room for a key for each name of its own: a name not declared before is keyed as read.
        cls->slotByNameKey.reserve(lib_.nameKeys_->size() + own);
        // Own attributes first, then inherited ones: the nearest declaration of a name wins.
        for (XmlNode a = n.FirstChild(); a; a = a.Next()) {
            if (IsElement(a, "Attribute")) {
                if (!ReadAttribute(a, *cls, message)) return false;
            } else if (IsElement(a, "Method")) {
                cls->declaredMethods.push_back(ToUtf16(Prop(a, "Name")));
            } else if (IsElement(a, "Rule")) {
                const std::string_view rule = Prop(a, "Name");
                if (rule.empty()) return Fail(message, "class " + std::string(name) + ": a Rule without a Name");
                cls->rules.push_back(ToUtf16(rule));
                lib_.ruleDeclarations_.push_back({ToUtf16(rule), cls.get(), nullptr, a.Line()});
            }
        }
        // Inherited by their keys: a superclass's names were keyed when they were declared.
        cls->slotByNameKey.resize(lib_.nameKeys_->size(), -1);
        for (const ClassDef* super : cls->supers)
            for (const AttributeDef* def : super->slots)
                AddSlot(*cls, def);
        ClassDef* raw = cls.get();
        lib_.classByName_[FoldName(raw->name)] = raw;
        lib_.classes_.push_back(std::move(cls));
        for (const ClassDef* super : raw->supers)
            const_cast<ClassDef*>(super)->subs.push_back(raw);
        // Earlier classes cannot derive from later ones; the table has room for every class.
        raw->kindOf.assign(classCount_, false);
        raw->kindOf[static_cast<size_t>(raw->ordinal)] = true;
        for (const ClassDef* super : raw->supers)
            for (size_t i = 0; i < super->kindOf.size(); ++i)
                if (super->kindOf[i]) raw->kindOf[i] = true;
        return true;
    }

    /// Adds the definition as the class's next slot unless the class has a slot of its name.
    static void AddSlot(ClassDef& cls, const AttributeDef* def)
    {
        const auto key = static_cast<size_t>(def->nameKey);
        if (key >= cls.slotByNameKey.size()) cls.slotByNameKey.resize(key + 1, -1);
        if (cls.slotByNameKey[key] >= 0) return;
        cls.slotByNameKey[key] = static_cast<LONG>(cls.slots.size());
        cls.slots.push_back(def);
    }

    /// The key of the name (any case), a new one for a name not declared before.
    LONG NameKey(std::u16string_view name)
    {
        FoldedNameMap<LONG>& keys = *lib_.nameKeys_;
        auto it = keys.find(name);
        if (it == keys.end()) it = keys.emplace(FoldName(name), static_cast<LONG>(keys.size())).first;
        return it->second;
    }

    /// The attribute a failure names: "class C attribute A".
    static std::string Where(const AttributeDef& def)
    {
        return "class " + ToUtf8(def.declaringClass->name) + " attribute " + ToUtf8(def.name);
    }

    bool ReadAttribute(const XmlNode& a, ClassDef& cls, std::u16string& message)
    {
        auto def = std::make_unique<AttributeDef>();
        const std::string_view name = Prop(a, "Name");
        if (name.empty()) return Fail(message, "class " + ToUtf8(cls.name) + ": an <Attribute> without a Name");
        def->name = ToUtf16(name);
        def->declaringClass = &cls;
        auto where = [&] { return Where(*def); };
        const std::string_view type = Prop(a, "Type");
        bool known = false;
        for (const auto& t : kTypes)
            if (type == t.name) {
                def->valueType = t.code;
                known = true;
            }
        if (!known) return Fail(message, where() + ": unknown Type \"" + std::string(type) + "\"");
        def->many = Prop(a, "Many") == "true";
        const std::string_view perCase = Prop(a, "Case");
        def->caseDependent = perCase == "true" || perCase == "copy";
        def->caseCopiesBase = perCase == "copy";
        if (!perCase.empty() && !def->caseDependent) return Fail(message, where() + ": unknown Case \"" + std::string(perCase) + "\"");
        const std::string_view copy = Prop(a, "Copy");
        def->copyValues = copy == "true";
        def->copyEmpty = copy == "empty";
        def->copyTie = copy == "tie";
        if (!copy.empty() && !def->copyValues && !def->copyEmpty && !def->copyTie)
            return Fail(message, where() + ": unknown Copy \"" + std::string(copy) + "\"");
        if (def->copyTie && !def->IsObject()) return Fail(message, where() + ": only object attributes are ties");
        const std::string_view derived = Prop(a, "Derived");
        if (!derived.empty() && derived != "owner" && derived != "links")
            return Fail(message, where() + ": unknown Derived \"" + std::string(derived) + "\"");
        def->derived = !derived.empty();
        def->ownerDerived = derived == "owner";
        def->derivedOf = ToUtf16(Prop(a, "Of"));
        if (!def->derivedOf.empty() && (!def->ownerDerived || def->many || !def->IsObject()))
            return Fail(message, where() + ": only a single object attribute derived from an owner names what it is Of");
        const std::string_view own = Prop(a, "Own");
        if (own == "parts") def->ownership = Ownership::Parts;
        else if (own == "container") def->ownership = Ownership::Container;
        else if (!own.empty()) return Fail(message, where() + ": unknown Own \"" + std::string(own) + "\"");
        if (def->Owns() && !def->IsObject()) return Fail(message, where() + ": only object attributes own");
        def->inverse = ToUtf16(Prop(a, "Inverse"));
        for (std::string_view pair : SplitList(Prop(a, "Inverse"))) def->inverses.push_back(ToUtf16(pair));
        if (def->inverses.size() > 1 && (!def->many || def->Owns()))
            return Fail(message, where() + ": only a list that owns nothing pairs with several attributes");
        def->holds = Prop(a, "Holds") == "true";
        if (def->holds && (!def->IsObject() || def->Owns()))
            return Fail(message, where() + ": only an object attribute that owns nothing Holds (an owner holds its parts)");
        def->valueClass = ToUtf16(Prop(a, "Class"));
        if (!ReadDeclaration(a, *def, message)) return false;
        def->unitFamily = ToUtf16(Prop(a, "UnitFamily"));
        def->unit = ToUtf16(Prop(a, "Unit"));
        def->documentation = ToUtf16(Prop(a, "Doc"));
        def->indexed = Prop(a, "Indexed") == "true";
        if (def->indexed && (def->many || def->IsObject()))
            return Fail(message, where() + ": only single values that are no objects are indexed");
        const std::string_view names = Prop(a, "Names");
        if (names == "tag") def->naming = Naming::Tag;
        else if (names == "mark") def->naming = Naming::Mark;
        else if (!names.empty()) return Fail(message, where() + ": unknown Names \"" + std::string(names) + "\"");
        if (def->naming != Naming::None && (def->many || def->caseDependent || def->valueType != LM_VALUE_TEXT))
            return Fail(message, where() + ": only single, case-independent texts name their object");
        if (!ReadDefault(a, *def, message)) return false;
        def->frames = Prop(a, "Frames") == "true";
        if (def->frames && (def->ownership != Ownership::Container || !def->many || def->valueClass.empty()))
            return Fail(message, where() + ": only a list that contains the objects of a Class frames them");
        if (def->frames && lib_.framesAttribute_)
            return Fail(message, where() + ": frames what " + Where(*lib_.framesAttribute_) + " frames already");
        if (def->frames) lib_.framesAttribute_ = def.get();
        // The index keys the texts the store holds, and a default is read, never held.
        if (def->indexed && def->defaultValue.vt != VT_EMPTY)
            return Fail(message, where() + ": an indexed attribute has no Default");
        def->ordinal = static_cast<LONG>(lib_.attributes_.size()) + 1;
        def->nameKey = NameKey(def->name);
        if (cls.SlotOfKey(def->nameKey) >= 0) return Fail(message, where() + " declared twice");
        AddSlot(cls, def.get());
        if (!def->rule.empty()) lib_.ruleDeclarations_.push_back({def->rule, &cls, def.get(), a.Line()});
        lib_.attributes_.push_back(std::move(def));
        return true;
    }

    /// Refers, Rule and Free: what holds of an attribute naming an object, when no pair, owner nor
    /// derivation says it. One kind each, but for an owning side of a pair (a symbol's Fittings),
    /// so that one break of a relation is told by one declaration.
    bool ReadDeclaration(const XmlNode& a, AttributeDef& def, std::u16string& message)
    {
        auto where = [&] { return Where(def); };
        const std::string_view refers = Prop(a, "Refers");
        if (!refers.empty() && refers != "id") return Fail(message, where() + ": unknown Refers \"" + std::string(refers) + "\"");
        def.refersById = !refers.empty();
        if (def.refersById && def.valueType != LM_VALUE_INTEGER && def.valueType != LM_VALUE_TEXT)
            return Fail(message, where() + ": only integers and texts name an object by id");
        def.rule = ToUtf16(Prop(a, "Rule"));
        def.freeReason = ToUtf16(Prop(a, "Free"));
        if (a.Has("Free") && def.freeReason.empty())
            return Fail(message, where() + ": Free gives its reason");
        if ((!def.rule.empty() || !def.freeReason.empty()) && !def.NamesObject())
            return Fail(message, where() + ": only an attribute naming an object has a Rule or is Free");
        const int kinds = int(!def.inverse.empty() || def.Owns()) + int(def.derived) + int(!def.rule.empty()) + int(!def.freeReason.empty());
        if (kinds > 1) return Fail(message, where() + ": one of a pair or an owner, Derived, Rule and Free");
        // An id no declaration speaks for would be followed by readers nothing verifies.
        if (def.refersById && kinds == 0) return Fail(message, where() + ": an id declares what holds of it, a Rule or Free");
        return true;
    }

    /// Default="text": converted once, here, to the attribute's type.
    bool ReadDefault(const XmlNode& a, AttributeDef& def, std::u16string& message)
    {
        if (!a.Has("Default")) return true;
        auto where = [&] { return Where(def); };
        VARTYPE vt = VT_EMPTY;
        switch (def.valueType) {
        case LM_VALUE_TEXT: case LM_VALUE_TEXT2: vt = VT_BSTR; break;
        case LM_VALUE_REAL: vt = VT_R8; break;
        case LM_VALUE_INTEGER: vt = VT_I4; break;
        case LM_VALUE_DATE: vt = VT_DATE; break;
        case LM_VALUE_BOOLEAN: vt = VT_BOOL; break;
        default: break;
        }
        if (vt == VT_EMPTY || def.many) return Fail(message, where() + ": only a single value of text, number, date or boolean has a Default");
        const std::string_view text = Prop(a, "Default");
        def.defaultValue = ToUtf16(text).c_str();
        if (FAILED(def.defaultValue.ChangeType(vt)))
            return Fail(message, where() + ": Default \"" + std::string(text) + "\" does not suit its Type");
        return true;
    }

    ClassLibrary& lib_;
    uint32_t classCount_ = 0;
    std::vector<std::pair<ClassDef*, XmlNode>> presents_; ///< the classes declaring Presents
};

HRESULT ClassLibrary::LoadText(std::string_view xml, std::unique_ptr<ClassLibrary>& out, std::u16string& message)
{
    XmlFile file;
    std::string error;
    if (!file.Parse(xml, error)) {
        message = ToUtf16("class library: not well-formed XML: " + error);
        return E_FAIL;
    }
    auto lib = std::make_unique<ClassLibrary>();
    if (!LibraryReader(*lib).Read(file.Root(), message)) return E_FAIL;
    out = std::move(lib);
    return S_OK;
}

HRESULT ClassLibrary::LoadFile(const std::string& path, std::unique_ptr<ClassLibrary>& out, std::u16string& message)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        message = ToUtf16("class library: cannot open " + path);
        return E_FAIL;
    }
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return LoadText(text, out, message);
}

HRESULT ClassLibrary::LoadDefault(std::unique_ptr<ClassLibrary>& out, std::u16string& message)
{
    return LoadFile(LM_CLASSLIBRARY_PATH, out, message);
}

bool BoundRule::IsHeldBy(const ClassDef& cls) const
{
    return std::any_of(holders.begin(), holders.end(), [&](const ClassDef* holder) { return cls.IsKindOf(*holder); });
}

HRESULT ClassLibrary::BindRules(const std::vector<std::shared_ptr<const ModelRule>>& catalogue, std::u16string& message)
{
    // Each host of a plant binds the library it shares with others: once is enough.
    std::vector<const ModelRule*> codes;
    for (const auto& code : catalogue) codes.push_back(code.get());
    if (!rules_.empty() && codes == boundCodes_) return S_OK;
    std::vector<BoundRule> rules;
    for (const RuleDeclaration& declared : ruleDeclarations_) {
        const std::string where = "class library line " + std::to_string(declared.line) + ": the rule " + ToUtf8(declared.name) +
                                  " of class " + ToUtf8(declared.cls->name);
        auto code = std::find_if(catalogue.begin(), catalogue.end(),
                                 [&](const std::shared_ptr<const ModelRule>& c) { return c && c->Name() == declared.name; });
        if (code == catalogue.end()) {
            message = ToUtf16(where + " is no rule of the object model");
            return E_FAIL;
        }
        auto bound = std::find_if(rules.begin(), rules.end(), [&](const BoundRule& r) { return r.code == *code; });
        if (bound != rules.end()) {
            if (std::find(bound->holders.begin(), bound->holders.end(), declared.cls) == bound->holders.end())
                bound->holders.push_back(declared.cls);
            continue;
        }
        BoundRule rule;
        rule.code = *code;
        rule.holders.push_back(declared.cls);
        for (const RuleRead& read : rule.code->Reads()) {
            const ClassDef* cls = FindClass(read.cls);
            const LONG slot = cls ? cls->FindSlot(read.attribute) : -1;
            if (slot < 0) {
                message = ToUtf16(where + " reads " + ToUtf8(read.cls) + "." + ToUtf8(read.attribute) +
                                  (cls ? ", an attribute the class does not have" : ", of a class the library does not declare"));
                return E_FAIL;
            }
            if (read.id && !cls->slots[static_cast<size_t>(slot)]->refersById) {
                message = ToUtf16(where + " reads " + ToUtf8(read.cls) + "." + ToUtf8(read.attribute) +
                                  " as an object id, which the library does not declare (Refers=\"id\")");
                return E_FAIL;
            }
            rule.reads.push_back(cls->slots[static_cast<size_t>(slot)]);
            rule.readClasses.push_back(cls);
        }
        for (std::u16string_view name : rule.code->Classes()) {
            const ClassDef* cls = FindClass(name);
            if (!cls) {
                message = ToUtf16(where + " asks of the class " + ToUtf8(name) + ", which the library does not declare");
                return E_FAIL;
            }
            rule.classes.push_back(cls);
        }
        rules.push_back(std::move(rule));
    }
    // In the order the object model states its rules: a rule read through another's objects
    // comes after it, so a check of the plant tells the first break, not its echo.
    auto position = [&](const BoundRule& r) { return std::find(catalogue.begin(), catalogue.end(), r.code) - catalogue.begin(); };
    std::stable_sort(rules.begin(), rules.end(), [&](const BoundRule& a, const BoundRule& b) { return position(a) < position(b); });
    rules_ = std::move(rules);
    boundCodes_ = std::move(codes);
    // Worked out per class at its first ask: a process verifies the classes of what it writes.
    rulesByClass_.assign(classes_.size(), {});
    rulesByClassKnown_.assign(classes_.size(), false);
    return S_OK;
}

const std::vector<const BoundRule*>& ClassLibrary::RulesConcerning(const ClassDef& cls) const
{
    static const std::vector<const BoundRule*> none;
    const auto at = static_cast<size_t>(cls.ordinal);
    if (at >= rulesByClass_.size()) return none;
    if (!rulesByClassKnown_[at]) {
        for (const BoundRule& rule : rules_) {
            const bool reads = std::any_of(rule.readClasses.begin(), rule.readClasses.end(),
                                           [&](const ClassDef* read) { return cls.IsKindOf(*read); });
            if (reads || rule.IsHeldBy(cls)) rulesByClass_[at].push_back(&rule);
        }
        rulesByClassKnown_[at] = true;
    }
    return rulesByClass_[at];
}

const ClassDef* ClassLibrary::FindClass(std::u16string_view name) const
{
    auto it = classByName_.find(name);
    return it == classByName_.end() ? nullptr : it->second;
}

bool ClassLibrary::Admits(const AttributeDef& def, const ClassDef& cls) const
{
    const ClassDef* wanted = def.valueClass.empty() ? nullptr : FindClass(def.valueClass);
    return !wanted || cls.IsKindOf(*wanted);
}

const AttributeDef* ClassLibrary::AttributeByOrdinal(LONG ordinal) const
{
    if (ordinal < 1 || static_cast<size_t>(ordinal) > attributes_.size()) return nullptr;
    return attributes_[static_cast<size_t>(ordinal) - 1].get();
}

template <class Map>
const typename Map::mapped_type* ClassLibrary::FindInherited(const Map& map, const ClassDef& cls,
                                                             std::u16string_view name) const
{
    // Breadth first, so the nearest ancestor's registration wins.
    std::deque<const ClassDef*> queue{&cls};
    std::unordered_set<const ClassDef*> seen;
    while (!queue.empty()) {
        const ClassDef* c = queue.front();
        queue.pop_front();
        if (!seen.insert(c).second) continue;
        auto it = map.find(MemberKey(c->name, name));
        if (it != map.end()) return &it->second;
        for (const ClassDef* s : c->supers) queue.push_back(s);
    }
    return nullptr;
}

void ClassLibrary::RegisterMethod(std::u16string_view className, std::u16string_view methodName, NativeMethod method)
{
    methods_[MemberKey(className, methodName)] = std::move(method);
}

const NativeMethod* ClassLibrary::FindMethod(const ClassDef& cls, std::u16string_view methodName) const
{
    return FindInherited(methods_, cls, methodName);
}

void ClassLibrary::RegisterCommand(std::u16string_view name, NativeCommand command)
{
    commands_[FoldName(name)] = std::move(command);
}

const NativeCommand* ClassLibrary::FindCommand(std::u16string_view name) const
{
    auto it = commands_.find(FoldName(name));
    return it == commands_.end() ? nullptr : &it->second;
}

void ClassLibrary::RegisterNamedObject(std::u16string_view className, std::u16string_view name, NamedObjectFactory factory)
{
    namedObjects_[MemberKey(className, name)] = std::move(factory);
}

const NamedObjectFactory* ClassLibrary::FindNamedObject(const ClassDef& cls, std::u16string_view name) const
{
    return FindInherited(namedObjects_, cls, name);
}

void ClassLibrary::RegisterLibraryNamedObject(std::u16string_view name, NamedObjectFactory factory)
{
    libraryNamedObjects_[FoldName(name)] = std::move(factory);
}

const NamedObjectFactory* ClassLibrary::FindLibraryNamedObject(std::u16string_view name) const
{
    auto it = libraryNamedObjects_.find(FoldName(name));
    return it == libraryNamedObjects_.end() ? nullptr : &it->second;
}

} // namespace objectdb
