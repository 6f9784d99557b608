// "RadAzuDiagram::ReplaceObject": one plant object replaced by another, which takes over its
// drawings, data views, fittings, connection relations and place in an expansion template
// before the old one is deleted.
#include "editing/replaceobject.h"

#include <string>
#include <vector>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/editingrequest.h"
#include "editing/modifydiagram.h"
#include "main.h"
#include "objectdb/lmobject2.h"
#include "privileges/requestprivileges.h"
#include "management/managementinternal.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"
#include "variantutil.h"

namespace {

using lmediting::Fail;
using lmediting::RequiredText;

/// The id an attribute of the request must carry, a whole number.
LONG RequiredId(LMComException& scope, IXMLDOMElement* root, const OLECHAR* attribute)
{
    return WholeNumberAttribute(scope, attribute, RequiredText(scope, root, CComBSTR(attribute)));
}

/// The relation of that name (no qualifier); E_POINTER naming the object when it has none.
ComPtr<LMAttribute> Relation(LMComException& scope, LMObject* object, const OLECHAR* relation)
{
    ComPtr<LMAttribute> attribute = FindObjectAttribute(object, relation, CComVariant());
    if (!attribute)
        Fail(scope, LM_LOCATION, E_POINTER, u"The object %ld has no relation %ls", GetObjectId(object), relation);
    return attribute;
}

/// One relation of the replacement: the values of `from`'s relation go to `to`'s.
struct RelationMove {
    ComPtr<LMObject> from;
    ComPtr<LMObject> to;
    const OLECHAR* relation;
    bool detach;
    bool remove;
    bool dismissFrom; ///< `from` is the old pipe segment, marked "Dismiss" before its first move
};

const OLECHAR* const kPlantItemRelations[] = {
    u"ConnectionLinks", u"TerminatedPipingSystems", u"TerminatedPipeSegments", u"TerminatedPipeSegments_From",
    u"TerminatedPipeSegments_To", u"TerminatedPipes", u"TerminatedPipes_From", u"TerminatedPipes_To"};

/// The relations that take the old object's place over, in the order they move: its drawings,
/// data views and fittings; a plant item's connection relations, or a connection's links with
/// its piping system's terminators and its pipe segment's references.
std::vector<RelationMove> PlanReplacement(Main& main, LMObject* oldObject, LMObject* newObject)
{
    std::vector<RelationMove> moves{{oldObject, newObject, u"Representations", false, false, false},
                                    {oldObject, newObject, u"DataViews", false, true, false},
                                    {oldObject, newObject, u"GraphicalFittings", true, false, false}};
    if (main.ClassMember(newObject, u"PlantItem")) {
        for (const OLECHAR* relation : kPlantItemRelations)
            moves.push_back({oldObject, newObject, relation, false, false, false});
        // A pipe's segments go with it: left behind, the lines on them would lie on no pipe.
        // A new object that cannot take them is refused before anything moves.
        if (main.ClassMember(oldObject, u"Pipe")) moves.push_back({oldObject, newObject, u"Segments", false, false, false});
        return moves;
    }
    if (!main.ClassMember(newObject, u"Connection")) return moves;
    for (const OLECHAR* relation : {u"StartLink", u"EndLink"})
        moves.push_back({oldObject, newObject, relation, true, false, false});
    ComPtr<LMObject> oldSystem = GetHeldObject(oldObject, u"PipingSystem");
    ComPtr<LMObject> newSystem = GetHeldObject(newObject, u"PipingSystem");
    if (oldSystem && newSystem)
        for (const OLECHAR* relation : {u"Terminators", u"TerminatingPorts"})
            moves.push_back({oldSystem, newSystem, relation, false, false, false});
    ComPtr<LMObject> oldSegment = GetHeldObject(oldObject, u"PipeSegments");
    ComPtr<LMObject> newSegment = GetHeldObject(newObject, u"PipeSegments");
    if (oldSegment && newSegment) {
        bool first = true;
        for (const OLECHAR* relation : {u"PipeReference", u"Terminators", u"FromTerminator", u"ToTerminator"}) {
            moves.push_back({oldSegment, newSegment, relation, false, false, first});
            first = false;
        }
    }
    return moves;
}

/// Whether any position of the attribute holds a value.
bool HoldsAnyValue(LMAttribute* attribute)
{
    for (LONG i = GetAttributeValueCount(attribute); i >= 1; --i)
        if (IsAttributeValueSetAt(attribute, i)) return true;
    return false;
}

/// Refuses, before anything moves, a relation the old object lacks, or one the new object lacks
/// while the old one holds something in it.
void CheckRelations(LMComException& scope, const std::vector<RelationMove>& moves)
{
    for (const RelationMove& move : moves)
        if (HoldsAnyValue(Relation(scope, move.from.Get(), move.relation).Get()))
            Relation(scope, move.to.Get(), move.relation);
}

/// Refuses, before anything moves, a drawing of the old object that cannot present the new one:
/// a connector would be left presenting a sheet connector, a symbol a connection. (A drawing
/// connector handed a sheet connector another draws is the object model's to refuse.)
void CheckDrawingsPresent(LMComException& scope, LMQObjectStore* store, LMObject* oldObject, LMObject* newObject)
{
    PointerArray<LMObject> drawings;
    GetObjectListAttribute(drawings, oldObject, u"Representations", true);
    for (LONG i = 0; i < drawings.Count(); ++i) {
        auto name = [&] {
            OLECHAR text[48];
            FormatWide(text, 48, u"%ld drawing the object %ld", GetObjectId(drawings[i]), GetObjectId(oldObject));
            return std::u16string(text);
        };
        const lmediting::Drawing kind = lmediting::DrawingOf(drawings[i]);
        lmediting::CheckPresents(scope, store, kind, newObject, name);
    }
}

/// How a refusal names an object: its id and, when it has one, its name (124 '200-TW-001').
std::u16string IdAndName(LMObject* object)
{
    OLECHAR id[16];
    FormatWide(id, 16, u"%ld", GetObjectId(object));
    std::u16string text = id;
    const CComBSTR name = GetObjectName(object);
    if (name.Length()) text += u" '" + std::u16string(name.m_str) + u"'";
    return text;
}

/// IdAndName after the object's class (Pipe 124 '200-TW-001').
std::u16string Described(LMObject* object)
{
    const CComBSTR cls = GetClassName(GetObjectClass(object).Get());
    return (cls.Length() ? std::u16string(cls.m_str) : std::u16string(u"object")) + u" " + IdAndName(object);
}

/// A position of an expansion template's Items that holds an item.
struct TemplateSlot {
    ComPtr<LMObject> expansionTemplate;
    LONG position;
};

/// Where expansion templates list the object as their item. A template names its items there,
/// and by each item's TemplateItemName in its CoreItem and its ports.
std::vector<TemplateSlot> TemplateSlotsOf(LMComException& scope, LMObject* item)
{
    std::vector<TemplateSlot> slots;
    ComPtr<LMObject2> listed = QueryTo<LMObject2>(item);
    if (!listed) return slots;
    SAFEARRAY* raw = nullptr;
    CComBSTR items(u"Items");
    ThrowIfFailed(scope, listed->GetListedBy(items, &raw));
    if (!raw) return slots;
    SafeArrayVector holders;
    ThrowIfFailed(scope, holders.Attach(raw, true));
    for (ULONG i = 0; i < holders.Count(); ++i) {
        CComVariant holder;
        ThrowIfFailed(scope, holders.GetItem(i, &holder));
        ComPtr<LMObject> expansionTemplate = holder.vt == VT_DISPATCH ? QueryTo<LMObject>(holder.pdispVal) : nullptr;
        if (!expansionTemplate || !IsObjectClassMember(expansionTemplate, u"ExpansionTemplate")) continue;
        ComPtr<LMAttribute> list = Relation(scope, expansionTemplate.Get(), u"Items");
        for (LONG at = 1; at <= GetAttributeValueCount(list.Get()); ++at)
            if (IsAttributeValueSetAt(list.Get(), at) && IsSameObject(GetAttributeObjectAtPtr(list.Get(), at).Get(), item))
                slots.push_back({expansionTemplate, at});
    }
    return slots;
}

/// Refuses with E_INVALIDARG, before anything moves, a new object that cannot take the old
/// one's place in what keeps the plant whole: an expansion template's item is replaced only by
/// a template item that no template lists yet (the template names it, under one name), a pipe
/// only by a pipe (the lines on its segments would lie on no pipe), and a plant item only by a
/// plant item (its connections' ends, segments and pipes would name nothing).
void CheckTakesPlace(LMComException& scope, Main& main, LMObject* oldObject, LMObject* newObject,
                     const std::vector<TemplateSlot>& slots)
{
    std::u16string old = Described(oldObject);
    auto refuse = [&](const std::u16string& why) {
        Fail(scope, LM_LOCATION, E_INVALIDARG, u"The %ls cannot replace the %ls: %ls", Described(newObject).c_str(), old.c_str(),
             why.c_str());
    };
    if (!slots.empty()) {
        old += u", an item of the expansion template " + IdAndName(slots.front().expansionTemplate.Get());
        if (!main.ClassMember(newObject, u"ExpansionTemplateItem")) refuse(u"it is no template item");
        const std::vector<TemplateSlot> own = TemplateSlotsOf(scope, newObject);
        if (!own.empty())
            refuse(u"it is an item of the expansion template " + IdAndName(own.front().expansionTemplate.Get()) + u" already");
    }
    if (main.ClassMember(oldObject, u"Pipe") && !main.ClassMember(newObject, u"Pipe"))
        refuse(u"it is no pipe to hold the pipe's segments, and the lines on them would lie on none");
    if (main.ClassMember(oldObject, u"PlantItem") && !main.ClassMember(newObject, u"PlantItem"))
        refuse(u"it is no plant item");
}

/// The new item takes the old one's place in each template listing it, under the old one's
/// name there, so that the template's CoreItem and ports, which name items by that name, name it.
void TakeTemplatePlaces(LMComException& scope, LMObject* oldObject, LMObject* newObject,
                        const std::vector<TemplateSlot>& slots)
{
    if (slots.empty()) return;
    ComPtr<LMAttribute> from, to;
    GetAttributeObject(oldObject, u"TemplateItemName", CComVariant(LONG{LM_CASE_BASE}), from);
    GetAttributeObject(newObject, u"TemplateItemName", CComVariant(LONG{LM_CASE_BASE}), to);
    CComVariant name;
    ThrowIfFailed(scope, from->GetValue(CComVariant(), CComVariant(), &name));
    ThrowIfFailed(scope, name.vt == VT_EMPTY ? to->UnsetValue(CComVariant()) : to->PutValue(CComVariant(), CComVariant(), name));
    for (const TemplateSlot& slot : slots)
        SetAttributeObjectAt(Relation(scope, slot.expansionTemplate.Get(), u"Items").Get(), slot.position, newObject);
}

/// The new item takes the old one's place in each pipe listing it as a fitting or a terminator,
/// at the same position (a pipe lists its fittings in order along it). An item's Pipes are those
/// lists seen from the item, kept by the store from the pipe's side alone: moved as a list of
/// their own, the pipe would have lost the item as its old one went.
void TakePipePlaces(LMComException& scope, LMObject* oldObject, LMObject* newObject)
{
    PointerArray<LMObject> pipes;
    GetObjectListAttribute(pipes, oldObject, u"Pipes", true);
    for (LONG p = 0; p < pipes.Count(); ++p)
        for (const OLECHAR* relation : {u"Fittings", u"Terminators"}) {
            ComPtr<LMAttribute> list = Relation(scope, pipes[p], relation);
            for (LONG at = 1; at <= GetAttributeValueCount(list.Get()); ++at)
                if (IsAttributeValueSetAt(list.Get(), at) && IsSameObject(GetAttributeObjectAtPtr(list.Get(), at).Get(), oldObject))
                    SetAttributeObjectAt(list.Get(), at, newObject);
        }
}

/// Marks the pipe segment being replaced, for the store to dismiss it.
void MarkDismissed(LMComException& scope, LMObject* segment)
{
    ComPtr<LMPropertyBag> bag;
    ThrowIfFailed(scope, segment->GetPropertyBag(&bag));
    if (!bag) Fail(scope, LM_LOCATION, E_POINTER, u"The pipe segment %ld has no property bag", GetObjectId(segment));
    ThrowIfFailed(scope, bag->Put(CComVariant(u"Dismiss"), CComVariant(LONG{1})));
}

HRESULT ReplaceObjectRequest(LMComException& scope, Main& main, BSTR requestText)
{
    ComPtr<IXMLDOMElement> root = lmdbpfdxml::LoadRequestRoot(scope, requestText); // of any name
    const LONG fromId = RequiredId(scope, root.Get(), u"From");
    const LONG toId = RequiredId(scope, root.Get(), u"To");
    // Moving an object's relations onto itself and then deleting it would lose them all.
    if (fromId == toId) Fail(scope, LM_LOCATION, E_INVALIDARG, u"An object cannot replace itself (%ld)", fromId);
    ComPtr<LMObject> oldObject = lmdbpfdxml::GetObjectById(scope, main, fromId);
    ComPtr<LMObject> newObject = lmdbpfdxml::GetObjectById(scope, main, toId);
    if (!oldObject || !newObject) Fail(scope, LM_LOCATION, LM_E_NOOBJECT, u"No object has the id %ld", oldObject ? toId : fromId);
    // The values it moves are written in the case of a diagram that draws the old object.
    main.AdoptCaseOfDrawings({oldObject});

    const std::vector<RelationMove> moves = PlanReplacement(main, oldObject.Get(), newObject.Get());
    CheckRelations(scope, moves);
    const std::vector<TemplateSlot> slots = TemplateSlotsOf(scope, oldObject.Get());
    // Who may not change the template's item hears so, as the judge would tell it at the end,
    // rather than whether the new object could take the item's place.
    if (!slots.empty()) main.AuthoriseDrawingsOf(LMDBPFDSvcs::PrivilegeNeed::Author, {oldObject});
    CheckTakesPlace(scope, main, oldObject.Get(), newObject.Get(), slots);
    CheckDrawingsPresent(scope, main.m_pObjectStore.Get(), oldObject.Get(), newObject.Get());
    for (const RelationMove& move : moves) {
        if (move.dismissFrom) MarkDismissed(scope, move.from.Get());
        ThrowIfFailed(scope, LMDBPFDSvcs::MoveChildren(move.from, move.to, move.relation, move.detach, move.remove));
    }
    TakeTemplatePlaces(scope, oldObject.Get(), newObject.Get(), slots);
    if (main.ClassMember(newObject.Get(), u"PlantItem")) TakePipePlaces(scope, oldObject.Get(), newObject.Get());
    ThrowIfFailed(scope, oldObject->Delete());
    return S_OK;
}

} // namespace

HRESULT LMDBPFDSvcs::MoveChildren(ComPtr<LMObject> oldObject, ComPtr<LMObject> newObject, const OLECHAR* relation,
                                  bool detach, bool remove)
{
    LMTraceScope scope(u"LMDBPFDSvcs::MoveChildren");
    try {
        ComPtr<LMAttribute> held = Relation(scope, oldObject.Get(), relation);
        // Last first: a value taken out of the old relation closes its gap behind the walk.
        for (LONG i = GetAttributeValueCount(held.Get()); i >= 1; --i) {
            if (!IsAttributeValueSetAt(held.Get(), i)) continue;
            ComPtr<LMObject> child = GetAttributeObjectAtPtr(held.Get(), i);
            if (detach && child) child->Detach();
            AddObjectToAttribute(Relation(scope, newObject.Get(), relation).Get(), child.Get());
            if (remove)
                ThrowIfFailed(scope, Relation(scope, oldObject.Get(), relation)
                                         ->RemoveObjectValue(CComVariant(static_cast<IDispatch*>(child.Get())), CComVariant()));
        }
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDSvcs::ReplaceObject(Main& main, BSTR requestText)
{
    return lmmanagement::ServeRequest(main, u"LMDBPFDSvcs::ReplaceObject",
                                   [&](LMComException& scope) { return ReplaceObjectRequest(scope, main, requestText); });
}
