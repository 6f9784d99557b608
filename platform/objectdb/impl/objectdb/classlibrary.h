#pragma once
/// The class library's in-memory model: classes with one or more superclasses, attribute
/// definitions, and the registries of native methods, commands and named objects.
/// Host side only: the service sees classes through LMClass and LMQClassLibrary.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include "com/comptr.h"
#include "com/dispatch.h"
#include "com/safearray.h"
#include "com/variant.h"
#include "objectdb/codes.h"
#include "objectdb/modelrules.h"

struct LMObject;

namespace objectdb {

/// Lower-cases ASCII letters: class and attribute names are looked up without regard to case.
std::u16string FoldName(std::u16string_view name);

/// Hash and equality of names without regard to ASCII case: maps keyed by folded names are
/// searched with the name as given, without making a folded copy for every lookup.
/// Not noexcept on purpose: the standard library then keeps each key's hash in its node, so a
/// lookup compares stored hashes instead of hashing the names it passes (or comparing every
/// name of a small class) again.
struct FoldedNameHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view name) const;
};
struct FoldedNameEqual {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const noexcept;
};
template <class T>
using FoldedNameMap = std::unordered_map<std::u16string, T, FoldedNameHash, FoldedNameEqual>;

/// What an attribute does to the objects it holds.
enum class Ownership : uint8_t {
    None,      ///< a plain reference
    Parts,     ///< always takes ownership of its values
    Container, ///< takes ownership only of a value that has no owner (a schematic's DrawnElements)
};

/// How a write of an attribute names its object (`Names=` in the library file).
enum class Naming : uint8_t {
    None,
    Tag,  ///< the object's name is the attribute's text (an item's, stream's or pipe's ItemNumber)
    Mark, ///< its owner's name, "/" and the attribute's text (a nozzle's NozzleMark)
};

struct ClassDef;
struct ViewTable; // views.h

/// One attribute definition. Definitions are declared on a class and inherited by its subclasses.
struct AttributeDef {
    std::u16string name;
    LONG ordinal = 0;                          ///< unique in the library; the file's key for the attribute
    LONG valueType = LM_VALUE_TEXT;            ///< LM_VALUE_* code
    bool many = false;                         ///< a 1-based sparse list rather than one value
    Ownership ownership = Ownership::None;
    bool copyValues = false;                   ///< Copy copies the values as new objects
    bool copyEmpty = false;                    ///< a copy holds no value of it
    /// A tie (`Copy="tie"`): the value is its holder's alone, so a copy holds the copy of a
    /// value the same copy takes along and none of a value left out (Store::SharedTies).
    bool copyTie = false;
    bool caseDependent = false;                ///< values per case, falling back to the base values
    bool caseCopiesBase = false;               ///< a case's list starts as a copy of the base list
    bool ownerDerived = false;                 ///< read-only: answers the object's owner ("Parent")
    /// With `ownerDerived`: answers instead the owner of the object this attribute of the same
    /// object holds, when that owner is of the attribute's Class (`Of=` in the library file: a
    /// drawing connector's Connector is the connector whose end its ConnectorFeature is).
    std::u16string derivedOf;
    /// `Inverse=` as declared: the attribute of the value's class that pairs with it, kept in step
    /// by the store; empty for none. Several names ("Fittings;Terminators") make the many side of a
    /// pair whose other side is any of those lists (an item's Pipes, the pipes listing it as a
    /// fitting or a terminator): the store keeps it from those lists alone, names no slot by it.
    std::u16string inverse;
    /// The names `inverse` lists, one or more: each declares this attribute back (the library
    /// refuses a one-sided pair).
    std::vector<std::u16string> inverses;
    bool derived = false;                      ///< `Derived=` of any kind: the store computes the values
    /// An integer or a text whose values are ids of objects (`Refers="id"`; `Class=` the class
    /// meant), declaring what holds of them (a rule, or free).
    bool refersById = false;
    /// `Holds="true"`: an object attribute that holds its values without owning them (a
    /// diagram's current frame, which diagrams of its set may share): what keeps an object of a
    /// class that cannot stand alone (`ClassDef::held`) as much as an owner does.
    bool holds = false;
    /// What holds of an attribute naming an object that is no pair, owner nor derivation: the
    /// object model's rule of this name (`Rule=`), which the plant's check calls...
    std::u16string rule;
    /// ...or nothing, for the reason given (`Free=`).
    std::u16string freeReason;
    std::u16string valueClass;                 ///< class of object values, or empty
    std::u16string unitFamily;                 ///< unit family of values with units, or empty
    std::u16string unit;                       ///< stored (SI) unit of the family, or empty
    std::u16string documentation;
    /// The value a read answers while the attribute holds none (never written, or unset), on a
    /// new instance and on an object made or saved before the default alike; VT_EMPTY: none.
    /// Only single values that are no objects, and are not indexed, have one.
    CComVariant defaultValue;
    /// The store keeps an index of the objects by this attribute's text (looked up without
    /// regard to case), so a search by value costs what it finds, not the plant's size. Only
    /// single values that are no objects are indexed.
    bool indexed = false;
    /// A write of the attribute names the object by its text (only single texts, base values).
    Naming naming = Naming::None;
    /// `Frames="true"`: its holder is the frame its values lie on, and the frame of their parts
    /// (a schematic's DrawnElements). Where a drawn element lies is answered from this one
    /// declaration (drawnrules.h); the store names no class of its own.
    bool frames = false;
    const ClassDef* declaringClass = nullptr;
    /// The attribute's name as the library keys names (ClassLibrary's name table): a class's
    /// slot of the name is found without hashing the name again.
    LONG nameKey = -1;

    bool IsObject() const { return valueType == LM_VALUE_OBJECT; }
    bool Owns() const { return ownership != Ownership::None; }
    /// Holds objects, by value or by id.
    bool NamesObject() const { return IsObject() || refersById; }
    /// States what holds of the objects it names: a pair, an owner, a derivation, a rule or free.
    bool Declared() const { return !inverse.empty() || Owns() || derived || !rule.empty() || !freeReason.empty(); }
    /// A list whose values the store keeps in step with it (their inverse attribute, or the
    /// owner it gives them): a write of it changes the values' side of the relation as much as
    /// the holder's.
    bool KeepsOtherSideInStep() const { return many && (!inverse.empty() || Owns()); }
};

/// One class. `slots` is the flattened attribute table (own and inherited definitions, first
/// declaration of a name wins); an object's values are stored by slot, so reads are O(1).
struct ClassDef {
    std::u16string name;
    std::u16string displayName;
    LONG ordinal = 0;                          ///< position in ClassLibrary::Classes()
    std::vector<const ClassDef*> supers;       ///< direct superclasses, in declaration order
    std::vector<const ClassDef*> subs;         ///< direct subclasses, in declaration order
    std::vector<const AttributeDef*> slots;
    /// By name key (the library's name table): the slot of that name, or -1. A class inherits its
    /// superclasses' definitions by their keys, without hashing their names again.
    std::vector<LONG> slotByNameKey;
    const FoldedNameMap<LONG>* nameKeys = nullptr; ///< the library's name table
    std::vector<bool> kindOf;                  ///< by class ordinal: this class is that one or derives from it
    std::u16string designatedAttribute;
    std::vector<std::u16string> declaredMethods; ///< names the file declares (implementations are registered)
    /// Relations of its objects beyond one attribute, each a rule of the object model the plant's
    /// check calls (`<Rule Name=""/>`), declared by the class alone (not inherited).
    std::vector<std::u16string> rules;
    /// What an instance may present when it is a drawing (`Presents="A;B"`, inherited from the
    /// nearest class declaring it): an object of one of these classes or of a subclass; empty for
    /// a class declaring nothing, whose instances the library does not restrict.
    std::vector<const ClassDef*> presents;
    /// `Held="true"` (inherited): an instance cannot stand alone. An owner owns it, or an
    /// attribute declared `Holds="true"` names it; one held by nothing is a break.
    bool held = false;
    /// `Bag="session"` (inherited): the property bag of an instance is working state of each
    /// client's session, kept per client in memory, never saved nor loaded (store.h, BagOf).
    bool sessionBag = false;
    /// The slot whose text names an instance, and how (a mark's before a tag's: a nozzle is
    /// named by its mark, not by the item number it inherits); -1 and None for a class whose
    /// names no write of a value decides.
    LONG namingSlot = -1;
    Naming naming = Naming::None;
    /// The owning slots that may hold parts named by a mark (their value class, or any class,
    /// admits a class named so): what a rename of an instance renames with it.
    std::vector<LONG> markedPartSlots;

    /// The slot of an attribute by name (any case), or -1.
    LONG FindSlot(std::u16string_view attributeName) const;
    /// The slot of the name the library keys so, or -1.
    LONG SlotOfKey(LONG nameKey) const
    {
        return nameKey >= 0 && static_cast<size_t>(nameKey) < slotByNameKey.size() ? slotByNameKey[static_cast<size_t>(nameKey)] : -1;
    }
    bool IsKindOf(const ClassDef& other) const { return kindOf[static_cast<size_t>(other.ordinal)]; }
};

/// A native method: runs on the object with the caller's arguments (may be null).
using NativeMethod = std::function<HRESULT(LMObject* self, SAFEARRAY* args, VARIANT* result)>;
/// A native command of the class library (RunCommand).
using NativeCommand = std::function<HRESULT(SAFEARRAY* args, VARIANT* result)>;
/// Makes a named object bound to an object (null `self` for the library's own named objects).
using NamedObjectFactory = std::function<HRESULT(LMObject* self, IDispatch** out)>;

class ClassLibrary {
public:
    /// Reads a class library file (XML). On failure answers E_FAIL and a message naming the place.
    static HRESULT LoadFile(const std::string& path, std::unique_ptr<ClassLibrary>& out, std::u16string& message);
    static HRESULT LoadText(std::string_view xml, std::unique_ptr<ClassLibrary>& out, std::u16string& message);
    /// The library built from the repository's classlibrary.xml (path fixed at build time).
    static HRESULT LoadDefault(std::unique_ptr<ClassLibrary>& out, std::u16string& message);

    const ClassDef* FindClass(std::u16string_view name) const;
    /// Whether an object of class `cls` may be a value of the attribute: one of the attribute's
    /// Class or a subclass of it, or any object when the attribute names no class.
    bool Admits(const AttributeDef& def, const ClassDef& cls) const;
    const std::vector<std::unique_ptr<ClassDef>>& Classes() const { return classes_; }
    const AttributeDef* AttributeByOrdinal(LONG ordinal) const;
    const std::vector<std::unique_ptr<AttributeDef>>& Attributes() const { return attributes_; }
    /// The attribute whose holder is the frame of what it lists (`Frames="true"`), or null.
    const AttributeDef* FramesAttribute() const { return framesAttribute_; }

    /// Registers a native method under a class; subclasses inherit it. Replaces one of the same name.
    void RegisterMethod(std::u16string_view className, std::u16string_view methodName, NativeMethod method);
    /// The method of that name on the class or its nearest ancestor (breadth first), or null.
    const NativeMethod* FindMethod(const ClassDef& cls, std::u16string_view methodName) const;
    void RegisterCommand(std::u16string_view name, NativeCommand command);
    const NativeCommand* FindCommand(std::u16string_view name) const;
    /// Named objects of objects of a class ("Connection" on a connection); subclasses inherit.
    void RegisterNamedObject(std::u16string_view className, std::u16string_view name, NamedObjectFactory factory);
    const NamedObjectFactory* FindNamedObject(const ClassDef& cls, std::u16string_view name) const;
    /// The library's own named objects (LMQClassLibrary::GetNamedObject), e.g. an unbound "Connection".
    void RegisterLibraryNamedObject(std::u16string_view name, NamedObjectFactory factory);
    const NamedObjectFactory* FindLibraryNamedObject(std::u16string_view name) const;
    /// The class views and unit families the file declares (views.h); null before a load.
    const ViewTable* Views() const { return views_.get(); }

    /// Each rule the file declares, where it declares it (a class's `<Rule>`, an attribute's
    /// `Rule=`), in file order.
    const std::vector<RuleDeclaration>& RuleDeclarations() const { return ruleDeclarations_; }
    /// Binds every declared rule to its code among `catalogue` (by name, exactly) and resolves
    /// what each code reads. E_FAIL, binding nothing, with a message naming the line of the
    /// declaration, when a declared name has no code or a read names a class or attribute the
    /// library does not declare. Binding again replaces what was bound.
    HRESULT BindRules(const std::vector<std::shared_ptr<const ModelRule>>& catalogue, std::u16string& message);
    /// The declared rules bound to their code (empty before BindRules), in declaration order.
    const std::vector<BoundRule>& Rules() const { return rules_; }
    /// The bound rules a change of an object of the class may concern: those it may hold, and
    /// those reading an attribute of it.
    const std::vector<const BoundRule*>& RulesConcerning(const ClassDef& cls) const;

private:
    friend class LibraryReader;
    std::vector<std::unique_ptr<ClassDef>> classes_;
    std::vector<std::unique_ptr<AttributeDef>> attributes_;
    std::shared_ptr<ViewTable> views_;
    const AttributeDef* framesAttribute_ = nullptr;
    std::vector<RuleDeclaration> ruleDeclarations_;
    std::vector<BoundRule> rules_;
    mutable std::vector<std::vector<const BoundRule*>> rulesByClass_; ///< by class ordinal, once asked
    mutable std::vector<bool> rulesByClassKnown_;
    std::vector<const ModelRule*> boundCodes_;                 ///< the code the rules were bound to
    FoldedNameMap<const ClassDef*> classByName_;
    /// Every attribute name the library declares (folded) -> its key; held apart so the classes'
    /// pointers to it stay valid.
    std::unique_ptr<FoldedNameMap<LONG>> nameKeys_ = std::make_unique<FoldedNameMap<LONG>>();
    // (folded class name + '\0' + folded member name) -> implementation
    std::unordered_map<std::u16string, NativeMethod> methods_;
    std::unordered_map<std::u16string, NativeCommand> commands_;
    std::unordered_map<std::u16string, NamedObjectFactory> namedObjects_;
    std::unordered_map<std::u16string, NamedObjectFactory> libraryNamedObjects_;

    template <class Map>
    const typename Map::mapped_type* FindInherited(const Map& map, const ClassDef& cls, std::u16string_view name) const;
};

} // namespace objectdb
