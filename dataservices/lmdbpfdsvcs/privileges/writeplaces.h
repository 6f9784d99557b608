#pragma once
/// Where an object belongs: the diagrams whose "Author Drawing" a write of it needs, by the one
/// table in README.md in this folder ("Where an object belongs"). One table of part lists
/// (writeplaces.cpp) says which lists hold parts and which of them draw their whole.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include "com/bstr.h"
#include "objectdb/objectdb.h"

class Main;

namespace LMDBPFDSvcs {

/// The diagram ids an object belongs to, ascending; kNoDiagram alone for none.
using WritePlace = std::vector<LONG>;
/// The place of what no diagram shows: the client's global privilege decides.
inline constexpr LONG kNoDiagram = 0;

/// What places read of a class, the same for every object of it: its kind and the lists its
/// objects are drawn through.
struct WriteClass {
    enum class Kind { Diagram, Label, Primitive, Frame, DiagramSet, Other };
    Kind kind = Kind::Other;
    bool changeMarks = false;            ///< a drawn element: its Changed marks name diagrams
    std::vector<const OLECHAR*> drawnBy; ///< lists whose objects' drawings are its own
    std::vector<const OLECHAR*> parts;   ///< the part lists it keeps
};
/// The classes read so far, by name, and the part lists' names as the store is asked them: kept
/// by the caller across places, since classes do not change while objects do.
struct WriteClasses {
    std::map<std::u16string, WriteClass, std::less<>> byName;
    std::vector<CComBSTR> partLists; ///< made when first asked, in the order of the part list table
};

/// What holds for a whole call, kept by the judge across the places it works out until the call
/// ends (writeplaces.cpp): the class of each object met (an object keeps its class, and no id the
/// call finds is issued again within it), and, as the call found them, the places of the objects
/// whose place is their own (a diagram, a frame, a set), which read nothing of another object, so
/// the notes of one call share them. Nothing is kept until places are first worked out.
class CallMemo {
public:
    CallMemo();
    ~CallMemo();
    CallMemo(CallMemo&&) noexcept;
    CallMemo& operator=(CallMemo&&) noexcept;

private:
    friend class WritePlaces;
    struct Shared;
    Shared& Get();
    std::unique_ptr<Shared> shared_;
};

/// Of an object owned at some depth by a plant object drawn nowhere and owned by none, whose place
/// is its wholes' (or none): that owner, and the object's place beside what that owner gives it
/// (its own drawings and those of the owners between; empty for none).
struct UnderUndrawn {
    LONG owner = 0;
    WritePlace place;
};

/// What the call found of an object it has changed already: where it belonged, whether it was the
/// template's, whether a walk up from it was cut short (its place then holds kNoDiagram beside
/// the diagrams the walk met: it fails closed), whether its place was its wholes' (drawn
/// nowhere, owned by none), its owner (0 for none; kept for plant objects and what they own
/// alone) and, owned by a plant object drawn nowhere, what that owner gave it.
struct FoundObject {
    WritePlace place;
    bool templatePart = false;
    bool cut = false;
    bool throughWholes = false;
    LONG owner = 0;
    UnderUndrawn underUndrawn;
};
/// What the call found of an object it has changed already, by id; null for one the call has not
/// changed.
using AsFound = std::function<const FoundObject*(LONG id)>;

/// Works out places for one state of the plant: places found are kept by object id, since the
/// objects a transaction wrote share their owners (a copied frame's items, say). Made afresh
/// whenever the plant may have changed. With `asFound`, places as the call found them: an object
/// the call has changed already counts where it was, every other one as it is (unchanged). With
/// a memo, the classes met are kept in it, and, as the call found them, the own places.
class WritePlaces {
public:
    WritePlaces(Main& main, WriteClasses& classes, AsFound asFound = {}, CallMemo* memo = nullptr);

    /// Where the object belongs now.
    WritePlace Of(LMObject* object);
    /// Where the object belongs now and the rest a note keeps of it.
    FoundObject Find(LMObject* object);
    /// Whether a walk up from the object was cut short by a cycle of owners and wholes or by a
    /// chain deeper than any the plant should hold: it asks the client's global privilege and
    /// every diagram any object the walk met belongs to.
    bool IsCut(LMObject* object);
    /// Whether the object belongs where its wholes belong, being drawn nowhere and owned by none.
    bool ThroughWholes(LMObject* object);
    /// Of an object owned at some depth by a plant object whose place is its wholes', that owner
    /// and what the object's place is beside it; null for any other.
    const UnderUndrawn* UnderUndrawnOwner(LMObject* object);
    /// Whether the object is owned at some depth by the owner (as the call found it, with
    /// `asFound`: an object it changed by the owner its note keeps).
    bool IsOwnedBy(LMObject* object, LONG owner);
    /// Whether the holder's class keeps part lists, and whether its attribute is one: the holder
    /// is a whole of what it lists.
    bool KeepsPartLists(LMObject* holder);
    bool IsPartList(LMObject* holder, const OLECHAR* attribute);
    /// The diagrams that draw a plant object now, itself or through the parts it is drawn by
    /// (none for anything else): where drawing it, or taking a drawing away, is done.
    WritePlace DrawnOn(LMObject* object);
    /// The same, and the diagrams that draw the wholes the object is a part of (its owner, or
    /// for one owned by none the wholes that list it): where a part that follows its whole comes
    /// to be shown, or ceases to be, when the whole is drawn or a drawing is taken away.
    WritePlace DrawnWithWholes(LMObject* object);
    /// Whether the object is a plant object drawn through its own representations or parts.
    bool IsPlantObject(LMObject* object);
    /// Whether the object is a diagram set.
    bool IsDiagramSet(LMObject* object);
    /// Whether a write of the attribute only ties the holder to what places it (a plant
    /// object's drawings and the parts that draw it, a set's diagrams, a frame's diagrams and
    /// mark-up, mark-up's frames): judged by where the objects on both sides belong before and
    /// after, not as a value of the holder.
    bool IsPlaceRelation(LMObject* holder, const OLECHAR* attribute);
    /// Whether the object is the template's: it belongs to no diagram and is an expansion
    /// template, one of its items or ports, or what they own or list as parts at any depth (an
    /// item's nozzles and their parts), found by following the object to its owner and wholes.
    /// A walk cut short answers false and leaves the object cut (IsCut): an ordinary object
    /// that fails closed, never the template's, which would ask the global privilege alone.
    bool IsTemplatePart(LMObject* object);
    /// Calls f with each object whose place follows this one's: the wholes it is a part of in a
    /// list that draws its whole (an item of its nozzle, a pipe of its segment), and the parts it
    /// lists (its nozzles, fittings, ends). Where the object comes to belong, or ceases to, they
    /// may too, without being written.
    void ForEachFollower(LMObject* object, const std::function<void(LMObject*)>& f);
    /// Whether the object is a diagram, or is owned at some depth by one (a submitted, checked
    /// or issued frame and what it holds): what a review step writes.
    bool IsDiagramState(LMObject* object);
    /// Whether the object is mark-up: what the mark-up rule lets a client holding "Markup
    /// Drawing" alone write.
    bool IsMarkUp(LMObject* object);
    /// The diagram ids an object's change marks name now, ascending (none for an object that
    /// keeps none).
    std::vector<LONG> ChangeMarks(LMObject* object);

private:
    using Kind = WriteClass::Kind;
    /// The one walk up from an object, for every climb, and what its visits do (writeplaces.cpp).
    struct Walk;
    const WriteClass& ClassOf(LMObject* object);
    /// What the object's class is, read from the class (ClassOf keeps it by object).
    const WriteClass& ReadClass(LMObject* object);
    /// The place of the object as a walk adds it (none: empty; a walk cut short: with kNoDiagram),
    /// worked out once and kept.
    const WritePlace& Place(LMObject* object);
    const WritePlace& Place(LMObject* object, LONG id);
    /// Keeps, of an object whose place takes in its owner's, what the owner's place is beside
    /// the object's own when the owner's place is, at some depth, a plant object's wholes'.
    void KeepUnderUndrawn(LONG id, LONG ownerId, const WritePlace& own);
    void AddFrame(LMObject* frame, WritePlace& place);
    /// The part lists' names, made once for the classes kept.
    const std::vector<CComBSTR>& PartListNames();

    /// What the call found of the object, when it has changed it already.
    const FoundObject* Found(LMObject* object) const;
    const FoundObject* Found(LONG id) const;

    Main& main_;
    WriteClasses& classes_;
    AsFound asFound_;
    std::unordered_map<LONG, WritePlace> kept_;
    /// The objects being climbed from, across the walks nested in one another through
    /// drawings: one met again is a cycle, and their count bounds the depth.
    std::vector<LONG> path_;
    std::vector<LONG> keeping_;              ///< objects whose place is being worked out, innermost last
    std::unordered_set<LONG> throughWholes_; ///< objects whose kept place is their wholes'
    /// Objects owned at some depth by one whose kept place is its wholes': that owner and their
    /// place beside it.
    std::unordered_map<LONG, UnderUndrawn> underUndrawn_;
    std::unordered_set<LONG> cutTemplate_;   ///< objects whose template test was cut short
    CallMemo::Shared* memo_; ///< null without a memo
    std::unordered_map<LONG, const WriteClass*> ownClassOf_;
    std::unordered_map<LONG, const WriteClass*>& classOf_; ///< by object id: an object keeps its class
};

} // namespace LMDBPFDSvcs
