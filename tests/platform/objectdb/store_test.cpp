// The rules of the object database, one test each, through the handles the service uses.
#include "com/errorinfo.h"
#include "fixture.h"

namespace objectdb::test {
namespace {

using IdList = std::vector<LONG>;

/// A two-dimensional array of VARIANTs with the given first dimension and no rows; destroys it.
void ExpectNoRows(SAFEARRAY* array, ULONG columns)
{
    // A null array ends the helper here, so the bounds checks and the destroy below are reached
    // with a real array. After it returns the caller must not use the array again, because the
    // last line frees it.
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(SafeArrayGetDim(array), 2u);
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
    EXPECT_EQ(vt, VT_VARIANT);
    LONG lower = -1, upper = -1;
    EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    // The first dimension runs over columns and the second over rows. Bounds 0 to 1 give 1 - 0 + 1
    // = 2 columns, whatever the lower bound is.
    EXPECT_EQ(upper - lower + 1, LONG(columns));
    EXPECT_EQ(SafeArrayGetLBound(array, 2, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(array, 2, &upper), S_OK);
    // An empty dimension has an upper bound one below its lower bound, for example 0 and -1.
    // Comparing the two avoids assuming that rows start at zero.
    EXPECT_EQ(upper, lower - 1);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST_F(DatabaseTest, CaseDependentValuesFallBackToBaseAndIndependentOnesIgnoreTheQualifier)
{
    // Display is case-dependent: case 2 has its own value, case 3 falls back to base.
    ASSERT_EQ(Attr(d.symbol1, u"Display")->PutValue(CComVariant(), CComVariant(), CComVariant(u"base")), S_OK);
    // The third argument of Attr is the case qualifier. The handle is bound to it, so this write
    // lands in the list of case 2 and leaves the base value written just above as it is.
    ASSERT_EQ(Attr(d.symbol1, u"Display", CComVariant(2))->PutValue(CComVariant(), CComVariant(), CComVariant(u"two")), S_OK);
    // The empty qualifier and -1 both address the base list, while 2 finds its own value. Case 3
    // has had nothing written to it, so its read is answered from base.
    struct Row { CComVariant qualifier; const char16_t* expected; } rows[] = {
        {CComVariant(), u"base"}, {CComVariant(-1), u"base"}, {CComVariant(2), u"two"}, {CComVariant(3), u"base"},
    };
    for (auto& r : rows) {
        // The variant is kept in a local because bstrVal belongs to it. The comparison below makes
        // its own string from it while the variant is still alive.
        CComVariant v = Value(Attr(d.symbol1, u"Display", r.qualifier).Get());
        EXPECT_EQ(CComBSTR(v.bstrVal), r.expected);
    }
    // Unsetting case 2 touches only case 2's list.
    ASSERT_EQ(Attr(d.symbol1, u"Display", CComVariant(2))->UnsetValue(CComVariant()), S_OK);
    // With its own value gone, case 2 behaves like case 3 above and reads base again, which also
    // shows that the unset did not reach the base list.
    EXPECT_EQ(CComBSTR(Value(Attr(d.symbol1, u"Display", CComVariant(2)).Get()).bstrVal), u"base");
    // DocumentName is case-independent: a write with case 5 is read with any qualifier.
    ASSERT_EQ(Attr(d.diagram, u"documentname", CComVariant(5))->PutValue(CComVariant(), CComVariant(), CComVariant(u"X")), S_OK);
    // The write named the attribute in lower case and this read uses mixed case, so attribute
    // names are matched without regard to case. The read has no qualifier and still finds what was
    // written under case 5.
    EXPECT_EQ(CComBSTR(Value(Attr(d.diagram, u"DocumentName").Get()).bstrVal), u"X");
}

// One list is taken through its whole life: written with a gap, unset, shifted and written again.
// The steps build on each other, so a change to one write alters the counts and positions expected
// further down.
TEST_F(DatabaseTest, ManyValuedListsAreSparseAndRemoveValueShifts)
{
    auto a = Attr(d.connector, u"ConnectorPointX");
    ASSERT_EQ(a->PutValue(CComVariant(1), CComVariant(), CComVariant(1.0)), S_OK);
    ASSERT_EQ(a->PutValue(CComVariant(3), CComVariant(), CComVariant(3.0)), S_OK); // beyond count+1: a hole at 2
    // The count is the highest position in the list and not the number of set values: positions 1
    // and 3 hold values, position 2 is a hole, and the count is 3.
    EXPECT_EQ(Count(a.Get()), 3);
    VARIANT_BOOL set = VARIANT_TRUE;
    EXPECT_EQ(a->IsValueSet(CComVariant(2), &set), S_OK);
    EXPECT_EQ(set, VARIANT_FALSE);
    EXPECT_EQ(a->IsValueSet(CComVariant(9), &set), S_OK); // past the end: false without failing
    EXPECT_EQ(set, VARIANT_FALSE);
    // Reading past the end gives an empty variant, so a reader that must tell an unset position
    // from a stored null has to look at the type or ask IsValueSet.
    EXPECT_EQ(Value(a.Get(), 9).vt, VT_EMPTY);
    ASSERT_EQ(a->UnsetValue(CComVariant(1)), S_OK); // a hole stays
    EXPECT_EQ(Count(a.Get()), 3);
    ASSERT_EQ(a->PutValue(CComVariant(1), CComVariant(), CComVariant(1.0)), S_OK);
    // The arguments are the first position and how many positions to remove. The list 1.0, hole,
    // 3.0 loses positions 1 and 2. Unlike UnsetValue, which empties a position in place, this
    // moves later values down.
    ASSERT_EQ(a->RemoveValue(CComVariant(1), 2), S_OK); // removes 1 and the hole; 3 moves to 1
    EXPECT_EQ(Count(a.Get()), 1);
    EXPECT_EQ(Value(a.Get(), 1).dblVal, 3.0);
    // Index 0 or empty means value 1; VT_NULL counts as set.
    ASSERT_EQ(a->PutValue(CComVariant(0), CComVariant(), CComVariant(7.0)), S_OK);
    // The write at index 0 replaced the 3.0 that had moved to position 1, and this read with no
    // index looks at that same position.
    EXPECT_EQ(Value(a.Get()).dblVal, 7.0);
    CComVariant null;
    // Setting the type alone is enough, since a VT_NULL variant carries no payload. The point is
    // to tell a stored null apart from VT_EMPTY, which is what a read past the end returned.
    null.vt = VT_NULL;
    ASSERT_EQ(a->PutValue(CComVariant(2), CComVariant(), null), S_OK);
    EXPECT_EQ(a->IsValueSet(CComVariant(2), &set), S_OK);
    EXPECT_EQ(set, VARIANT_TRUE);
}

TEST_F(DatabaseTest, LabelSymbolIsOwnedByItsItemAndListedInTheSchematic)
{
    // Being owned and being listed are separate things here. The label symbol has one owner,
    // symbol1, reached through LabelSymbols, while the schematic's DrawnElements lists it as well
    // without owning it. GetFrame answers the owner.
    ComPtr<LMObject> frame;
    ASSERT_EQ(Obj(d.labelSymbol)->GetFrame(&frame), S_OK);
    EXPECT_EQ(Recorder::Id(frame.Get()), d.symbol1);
    ComPtr<LMAttribute> owning;
    ASSERT_EQ(Obj(d.labelSymbol)->GetOwningAttribute(&owning), S_OK);
    CComBSTR name;
    owning->GetName(&name);
    EXPECT_EQ(name, u"LabelSymbols");
    // The schematic lists the label symbol in fourth place even though symbol1 owns it. Other
    // tests rely on this order, for instance when they expect a hole at position 4.
    EXPECT_EQ(Ids(Attr(d.schematic, u"DrawnElements").Get()), (IdList{d.symbol1, d.symbol2, d.connector, d.labelSymbol}));
    // The inverse is kept: LabelledObject names the symbol.
    EXPECT_EQ(Recorder::Id(QueryTo<LMObject>(Value(Attr(d.labelSymbol, u"LabelledObject").Get()).pdispVal).Get()), d.symbol1);
    // Detach takes it out of its owner's LabelSymbols only; the schematic still lists it.
    ASSERT_EQ(Obj(d.labelSymbol)->Detach(), S_OK);
    EXPECT_EQ(Count(Attr(d.symbol1, u"LabelSymbols").Get()), 0);
    // S_FALSE is the answer for an object with no owner. After Detach the schematic does not take
    // over, although it still lists the symbol. That differs from unsetting LabelledObject, after
    // which the schematic becomes the owner.
    EXPECT_EQ(Obj(d.labelSymbol)->GetFrame(&frame), S_FALSE);
    EXPECT_EQ(Count(Attr(d.schematic, u"DrawnElements").Get()), 4);
}

// Taking a part out of a many-valued owning list leaves it alive without an owner. The
// single-valued Start and End slots behave differently: a value that leaves them is deleted unless
// something else lists it.
TEST_F(DatabaseTest, RemovingAnOwnedPartEndsOwnershipWithoutDeleting)
{
    auto fittings = Attr(d.symbol1, u"Fittings");
    ObjectId f1 = build.CreateIn(d.symbol1, u"Fittings", u"ObjectSymbol");
    ObjectId f2 = build.CreateIn(d.symbol1, u"Fittings", u"ObjectSymbol");
    // The variant has to carry an IDispatch pointer to the object to be removed. The handle from
    // Obj is a temporary that lives until the end of this statement, which covers the call.
    ASSERT_EQ(fittings->RemoveObjectValue(CComVariant(static_cast<IDispatch*>(Obj(f1).Get())), CComVariant()), S_OK);
    // No bracket or host call is involved. The list f1, f2 becomes f2 alone, with no zero entry
    // for the removed part.
    EXPECT_EQ(Ids(fittings.Get()), IdList{f2}); // the gap closes
    ComPtr<LMObject> frame;
    EXPECT_EQ(Obj(f1)->GetFrame(&frame), S_FALSE);
    EXPECT_TRUE(store().Find(f1));
    // PutObjectValue on a many-valued attribute takes the object out.
    ASSERT_EQ(fittings->PutObjectValue(CComVariant(static_cast<IDispatch*>(Obj(f2).Get())), CComVariant()), S_OK);
    EXPECT_EQ(Count(fittings.Get()), 0);
    EXPECT_TRUE(store().Find(f2));
}

TEST_F(DatabaseTest, AnOwningListThatLosesAPartThroughItsInverseNoLongerOwnsIt)
{
    // LabelSymbols owns its values and mirrors LabelledObject: unsetting that takes the label
    // symbol out of its item's list, and the schematic that lists it takes it over.
    ASSERT_EQ(Attr(d.labelSymbol, u"LabelledObject")->UnsetValue(CComVariant()), S_OK);
    IdList listed = Ids(Attr(d.symbol1, u"LabelSymbols").Get());
    // The test counts occurrences of the symbol and does not compare the whole list, so it says
    // nothing about whether a zero entry stands in its place.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), d.labelSymbol), 0);
    ComPtr<LMObject> frame;
    ASSERT_EQ(Obj(d.labelSymbol)->GetFrame(&frame), S_OK);
    // The schematic already listed the symbol in DrawnElements, so when symbol1 loses it ownership
    // passes there and the symbol is not left without an owner.
    EXPECT_EQ(Recorder::Id(frame.Get()), d.schematic);
    // Pointed at the other symbol, it belongs to that symbol.
    ASSERT_EQ(Attr(d.labelSymbol, u"LabelledObject")->PutValue(CComVariant(), CComVariant(),
                                                               CComVariant(static_cast<IDispatch*>(Obj(d.symbol2).Get()))), S_OK);
    ASSERT_EQ(Obj(d.labelSymbol)->GetFrame(&frame), S_OK);
    // One write to the single side moves ownership from the schematic to symbol2, because the
    // inverse LabelSymbols list that receives the symbol is an owning one.
    EXPECT_EQ(Recorder::Id(frame.Get()), d.symbol2);
}

// A handle outlives its object, so the test takes handles to the connector and to one of its
// attributes first and then checks how each answers after the deletion.
TEST_F(DatabaseTest, DeletionDeletesPartsAndKillsHandles)
{
    ComPtr<LMObject> connector = Obj(d.connector);
    ComPtr<LMAttribute> x = Attr(connector.Get(), u"ConnectorPointX");
    ASSERT_EQ(connector->Delete(), S_OK);
    // Start and End are parts of the connector, so deleting it takes those two objects along.
    // Asking the store for any of the three gives an error and not a null object.
    for (ObjectId gone : {d.connector, d.start, d.end}) {
        ComPtr<LMObject> o;
        EXPECT_EQ(db->ObjectStore()->GetObject(gone, &o), LM_E_NOOBJECT);
        VARIANT_BOOL exists = VARIANT_TRUE;
        // ObjectExists reports a deleted id through a failure code and does not answer
        // VARIANT_FALSE with success, so a caller has to look at the HRESULT first.
        EXPECT_TRUE(FAILED(db->ObjectStore()->ObjectExists(gone, &exists)));
    }
    LONG id = 0;
    CComBSTR name;
    EXPECT_EQ(connector->GetId(&id), LM_E_NOOBJECT);
    EXPECT_EQ(connector->GetName(CComVariant(), &name), LM_E_NOOBJECT);
    LONG n = 0;
    // The attribute handle was obtained while the connector lived. It checks its object on use and
    // answers the same error as the object handle.
    EXPECT_EQ(x->GetValueCount(&n), LM_E_NOOBJECT);
    ComPtr<LMObject> none;
    EXPECT_EQ(db->ObjectStore()->GetObject(99999, &none), LM_E_NOOBJECT); // never issued
    // An id marked as gone is treated differently from a deleted or unissued one: GetObject
    // succeeds and hands back no object. Callers therefore have to check the pointer as well as
    // the result.
    store().MarkGone(424242);
    EXPECT_EQ(db->ObjectStore()->GetObject(424242, &none), S_OK);
    EXPECT_FALSE(none);
    // The delete notification came before anything was removed, while it could be fetched.
    EXPECT_TRUE(recorder.Saw("deleting " + std::to_string(d.connector)));
    EXPECT_TRUE(recorder.Saw("deleting " + std::to_string(d.start)));
}

TEST_F(DatabaseTest, DeleteCalledAgainFromItsOwnNotificationAnswersOkOnce)
{
    int seen = 0;
    ComPtr<LMObject> fetched;
    // The hook calls Delete on the object whose deletion is being announced. If that inner call
    // announced the deletion again, the hook would enter itself once more and the count checked
    // below would pass 1.
    recorder.hook = [&](const std::string& what, LMObject* o) {
        // The hook receives the kind of event and the object separately, while the recorded event
        // strings have the id appended. The id test keeps deletions of other objects out of the
        // count.
        if (what != "deleting" || Recorder::Id(o) != d.symbol2) return;
        ++seen;
        EXPECT_EQ(db->ObjectStore()->GetObject(d.symbol2, &fetched), S_OK); // whole and fetchable
        EXPECT_EQ(Count(Attr(fetched.Get(), u"LabelSymbols").Get()), 0);
        // The inner call reports success although the deletion is still in progress, and the
        // object is gone once the outer call has returned.
        EXPECT_EQ(o->Delete(), S_OK);
    };
    ASSERT_EQ(Obj(d.symbol2)->Delete(), S_OK);
    EXPECT_EQ(seen, 1);
    EXPECT_FALSE(store().Find(d.symbol2));
}

// Two kinds of bracket are nested here: a host call around operations. The first half shows that
// operation brackets count their depth, the second that an open host call delays the closing of
// holes in the same way.
TEST_F(DatabaseTest, DeletionHolesCloseWhenTheOutermostBracketEnds)
{
    auto elements = Attr(d.schematic, u"DrawnElements");
    store().BeginHostCall();
    store().BeginOperation();
    store().BeginOperation();
    // The deleted symbol's owner is symbol1, so the schematic merely lists it. Its fourth entry
    // becomes 0, which keeps the positions of the others steady until the outermost operation
    // ends.
    ASSERT_EQ(Obj(d.labelSymbol)->Delete(), S_OK); // owned by symbol1: a hole in DrawnElements
    store().EndOperation();
    EXPECT_EQ(Ids(elements.Get()), (IdList{d.symbol1, d.symbol2, d.connector, 0})); // inner bracket: hole stays
    store().EndOperation();
    EXPECT_EQ(Ids(elements.Get()), (IdList{d.symbol1, d.symbol2, d.connector})); // outermost: closed
    // Without a bracket the holes close when the outermost host call ends, not before. The
    // owner's gap closes at once; an inverse-kept list keeps a hole meanwhile.
    auto reps = Attr(d.item2, u"Representations");
    ASSERT_EQ(Obj(d.symbol2)->Delete(), S_OK);
    // Symbol2 is owned through DrawnElements, so its entry there disappears at once: symbol1,
    // symbol2, connector becomes symbol1, connector even with the host call still open.
    EXPECT_EQ(Ids(elements.Get()), (IdList{d.symbol1, d.connector}));
    // Item2 does not own the symbol that represents it. Its list therefore shows a zero in the
    // symbol's place until EndHostCall.
    EXPECT_EQ(Ids(reps.Get()), IdList{0});
    store().EndHostCall();
    EXPECT_EQ(Count(reps.Get()), 0);
    // Holes made by UnsetValue stay.
    ASSERT_EQ(elements->UnsetValue(CComVariant(1)), S_OK);
    // The list symbol1, connector becomes hole, connector, and the count stays 2. The closing of
    // holes applies to those the store made itself, not to a position that a caller emptied on
    // purpose.
    EXPECT_EQ(Count(elements.Get()), 2);
}

TEST_F(DatabaseTest, ABracketLeftOpenEndsWithItsHostCallAndDeliversConstructs)
{
    recorder.events.clear();
    ObjectId created = 0, dropped = 0;
    {
        // The destructor of this guard ends the host call at the closing brace below, and that
        // also ends the bracket opened inside it. The checks after the brace depend on this scope.
        Store::HostCall call(store());
        store().BeginOperation(); // the service forgets EndOperation
        created = build.Create(u"ObjectSymbol");
        dropped = build.Create(u"ObjectSymbol");
        build.Add(d.schematic, u"DrawnElements", created);
        // This object is deleted while its construct notification is still waiting, so the
        // notification is discarded and listeners do not hear of an object that no longer exists.
        ASSERT_EQ(store().Delete(dropped), S_OK);
        EXPECT_FALSE(recorder.Saw("created " + std::to_string(created))); // not while the bracket is open
    }
    EXPECT_TRUE(recorder.Saw("created " + std::to_string(created)));
    EXPECT_FALSE(recorder.Saw("created " + std::to_string(dropped))); // deleted meanwhile: dropped
    // Outside brackets a construct is delivered when the call that gives it its owner returns.
    recorder.events.clear();
    ObjectId later = build.Create(u"Arrow");
    // The arrow exists but has no owner yet. Its announcement waits, and the Add below supplies
    // the owner and so releases it.
    EXPECT_TRUE(recorder.events.empty());
    build.Add(d.connector, u"Arrows", later);
    EXPECT_TRUE(recorder.Saw("created " + std::to_string(later)));
}

// Changes to an object whose creation has not been announced are suppressed, since listeners do
// not know the object yet. Changes that the same writes cause in objects already announced are
// still reported.
TEST_F(DatabaseTest, AnObjectWhoseConstructIsPendingHearsOfNoChangeTillItIsAnnounced)
{
    // Opening and closing an empty bracket delivers the construct notifications still pending from
    // the fixture. Without it item1 could itself count as unannounced, and its Representations
    // change, which is expected below, would be suppressed.
    store().BeginOperation(); // the fixture's objects are announced
    store().EndOperation();
    recorder.events.clear();
    ObjectId made = 0;
    {
        Store::HostCall call(store());
        store().BeginOperation();
        made = build.Create(u"ObjectSymbol");
        build.Add(d.schematic, u"DrawnElements", made);
        build.SetText(made, u"BaseStyle", u"Dashed");
        build.SetObject(made, u"Represents", d.item1); // and the item's inverse list is no new object's
        // Ending the bracket announces the object even though the host call is still open. The
        // write of Heavy below therefore counts as a change to a known object and is reported.
        store().EndOperation();
        build.SetText(made, u"BaseStyle", u"Heavy");
    }
    const std::string id = std::to_string(made);
    // BaseStyle was written twice, as Dashed before the announcement and as Heavy after it.
    // Exactly one event means that just the second write was reported.
    EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), "modified BaseStyle " + id), 1);
    EXPECT_FALSE(recorder.Saw("modified Represents " + id));
    EXPECT_TRUE(recorder.Saw("modified Representations " + std::to_string(d.item1)));
    const auto created = std::find(recorder.events.begin(), recorder.events.end(), "created " + id);
    // If the created event were missing, the first search would yield the end of the list, which
    // is not less than the position of the modified event, so the check covers both presence and
    // order.
    EXPECT_LT(created, std::find(recorder.events.begin(), recorder.events.end(), "modified BaseStyle " + id));
}

// Represents on a symbol and Representations on an item mirror each other, and writing either side
// updates the other. A partner's list that loses an entry keeps a zero there while a bracket is
// open.
TEST_F(DatabaseTest, InversesAreKeptInStepWithHolesUntilTheBracketCloses)
{
    auto reps1 = Attr(d.item1, u"Representations");
    auto reps2 = Attr(d.item2, u"Representations");
    EXPECT_EQ(Ids(reps1.Get()), IdList{d.symbol1});
    store().BeginOperation();
    ASSERT_EQ(Attr(d.symbol1, u"Represents")->PutValue(CComVariant(), CComVariant(),
                                                       CComVariant(static_cast<IDispatch*>(Obj(d.item2).Get()))), S_OK);
    EXPECT_EQ(Ids(reps1.Get()), IdList{0}); // a walk over a fixed count stays valid
    // Symbol2 was there from the fixture, and upkeep appends symbol1 after it. The order is the
    // order of arrival and not that of the ids.
    EXPECT_EQ(Ids(reps2.Get()), (IdList{d.symbol2, d.symbol1}));
    store().EndOperation();
    EXPECT_EQ(Count(reps1.Get()), 0);
    // Writing the many side sets the single side.
    ASSERT_EQ(reps1->AddObjectValue(CComVariant(static_cast<IDispatch*>(Obj(d.symbol2).Get())), CComVariant(true),
                                    CComVariant(), nullptr), S_OK);
    EXPECT_EQ(Recorder::Id(QueryTo<LMObject>(Value(Attr(d.symbol2, u"Represents").Get()).pdispVal).Get()), d.item1);
    // Symbol2 can represent one item, so joining item1's list takes it out of item2's. No bracket
    // is open, hence the list is symbol1 alone with no zero before it.
    EXPECT_EQ(Ids(reps2.Get()), IdList{d.symbol1});
}


// The item's Pipes list is derived from two lists of the pipe, Terminators and Fittings. An item
// names the pipe once however often the pipe lists it, and drops it when the last of those
// listings is gone.
TEST_F(DatabaseTest, AnItemListsAPipeWhileItsTerminatorsOrFittingsListTheItem)
{
    const ObjectId pipe = build.Create(u"Pipe"), valve = build.Create(u"GlobeValve");
    const ObjectId nozzle = build.Create(u"Nozzle"), line = build.Create(u"SignalLine");
    auto pipes = Attr(valve, u"Pipes");
    auto add = [&](const char16_t* list) {
        return Attr(pipe, list)->AddObjectValue(CComVariant(static_cast<IDispatch*>(Obj(valve).Get())), CComVariant(true),
                                                CComVariant(), nullptr);
    };
    ASSERT_EQ(add(u"Terminators"), S_OK);
    ASSERT_EQ(add(u"Terminators"), S_OK); // a ring pipe lists its valve twice
    ASSERT_EQ(add(u"Fittings"), S_OK);
    // Three listings, two in Terminators and one in Fittings, give one entry. Upkeep that appended
    // once for each listing would show the pipe three times.
    EXPECT_EQ(Ids(pipes.Get()), IdList{pipe});
    // Out of Terminators, still a fitting: the item keeps the pipe, then loses it with the last listing.
    ASSERT_EQ(Attr(pipe, u"Terminators")->RemoveValue(CComVariant(1), 1), S_OK);
    ASSERT_EQ(Attr(pipe, u"Terminators")->RemoveValue(CComVariant(1), 1), S_OK);
    // Both Terminators entries are gone and the Fittings entry remains, so the reverse entry has
    // to stay. Upkeep therefore has to look at the remaining listings before it drops the pipe.
    EXPECT_EQ(Ids(pipes.Get()), IdList{pipe});
    ASSERT_EQ(Attr(pipe, u"Fittings")->RemoveValue(CComVariant(1), 1), S_OK);
    EXPECT_EQ(Count(pipes.Get()), 0);
    // A nozzle's PipeSegments may name a signal line, which lists the nozzle in turn.
    ASSERT_EQ(Attr(nozzle, u"PipeSegments")
                  ->PutValue(CComVariant(), CComVariant(), CComVariant(static_cast<IDispatch*>(Obj(line).Get()))),
              S_OK);
    EXPECT_EQ(Ids(Attr(line, u"TerminatingNozzles").Get()), IdList{nozzle});
}
TEST_F(DatabaseTest, AValueReplacedInASingleValuedPartsSlotIsDeletedUnlessListedElsewhere)
{
    // The id is copied first because the object itself will be gone after the replacement and can
    // then be asked for by id alone.
    ObjectId oldStart = d.start;
    ObjectId newStart = build.Create(u"ConnectorFeature");
    build.SetObject(d.connector, u"Start", newStart);
    EXPECT_FALSE(store().Find(oldStart));
    // Listed in a container too: the container takes it over instead.
    ObjectId kept = d.end;
    build.Add(d.schematic, u"DrawnElements", kept);
    // The slot's old value is already listed in the schematic, so replacing it moves ownership to
    // the schematic and does not delete the feature.
    build.SetObject(d.connector, u"End", build.Create(u"ConnectorFeature"));
    ASSERT_TRUE(store().Find(kept));
    ComPtr<LMObject> frame;
    ASSERT_EQ(Obj(kept)->GetFrame(&frame), S_OK);
    EXPECT_EQ(Recorder::Id(frame.Get()), d.schematic);
    // Moving between single-valued slots of one owner leaves it in one slot.
    ObjectId frame2 = build.Create(u"Schematic");
    // The second write puts the same object into another slot of the same owner. The store empties
    // the first slot, so the object is held once, and it must not treat this as a replaced value
    // to be deleted.
    build.SetObject(d.diagram, u"SubmittedSchematic", frame2).SetObject(d.diagram, u"CheckedSchematic", frame2);
    VARIANT_BOOL set = VARIANT_TRUE;
    Attr(d.diagram, u"SubmittedSchematic")->IsValueSet(CComVariant(), &set);
    EXPECT_EQ(set, VARIANT_FALSE);
    EXPECT_TRUE(store().Find(frame2));
}

TEST_F(DatabaseTest, AValueUnsetInASingleValuedPartsSlotIsDeletedUnlessListedElsewhere)
{
    // This second listing is what makes the two rows differ. The start feature stands in its slot
    // alone and is deleted, while the end feature has the schematic to pass to.
    build.Add(d.schematic, u"DrawnElements", d.end); // the end feature is listed in the frame too
    struct Row {
        const char16_t* attribute;
        ObjectId part;
        ObjectId newOwner; // 0: deleted
    };
    for (const Row& row : {Row{u"Start", d.start, 0}, Row{u"End", d.end, d.schematic}}) {
        SCOPED_TRACE(ToUtf8(row.attribute));
        ASSERT_EQ(Attr(d.connector, row.attribute)->UnsetValue(CComVariant()), S_OK);
        if (!row.newOwner) {
            EXPECT_FALSE(store().Find(row.part));
            continue;
        }
        ASSERT_TRUE(store().Find(row.part));
        // The record is read directly, so the check concerns the stored owner id and not what a
        // handle answers.
        EXPECT_EQ(store().Find(row.part)->owner, row.newOwner);
    }
}

TEST_F(DatabaseTest, WithoutBracketOrHostCallHolesCloseWhenTheStoreCallEnds)
{
    // Inverse upkeep: symbol 1 now represents item 2, so item 1's list loses it. A handler of
    // the call's notifications still sees the hole; once the call returns it is closed.
    store().BeginOperation(); // the fixture's objects are announced: a pending one hears of no change
    store().EndOperation();
    auto reps1 = Attr(d.item1, u"Representations");
    std::vector<IdList> seen;
    recorder.hook = [&](const std::string& what, LMObject* o) {
        // The list is read at the moment of the notification, which is the one point where the
        // hole can be seen in this setup. Filtering on item1 keeps the changes to item2's list
        // out.
        if (what == "modified Representations" && Recorder::Id(o) == d.item1) seen.push_back(Ids(reps1.Get()));
    };
    ASSERT_EQ(Attr(d.symbol1, u"Represents")->PutValue(CComVariant(), CComVariant(),
                                                       CComVariant(static_cast<IDispatch*>(Obj(d.item2).Get()))), S_OK);
    // One notification arrived, and at that time the list was a single zero. The count of 0
    // checked next shows that the closing came after the handler had run.
    EXPECT_EQ(seen, std::vector<IdList>{IdList{0}});
    EXPECT_EQ(Count(reps1.Get()), 0);
    // Deletion: symbol 2 leaves item 2's list without a hole left behind.
    auto reps2 = Attr(d.item2, u"Representations");
    ASSERT_EQ(Ids(reps2.Get()), (IdList{d.symbol2, d.symbol1}));
    ASSERT_EQ(Obj(d.symbol2)->Delete(), S_OK);
    // Symbol2 stood first in the list symbol2, symbol1. After the call symbol1 has moved to
    // position 1 and no zero is left in front of it.
    EXPECT_EQ(Ids(reps2.Get()), IdList{d.symbol1});
}

TEST_F(DatabaseTest, CopyCopiesMarkedPartsAndLeavesUnmarkedPartsEmpty)
{
    build.CreateIn(d.symbol1, u"Fittings", u"ObjectSymbol");
    build.CreateIn(d.connector, u"Arrows", u"Arrow");
    build.SetObject(d.connection, u"StartLink", build.Create(u"ConnectionLink"));
    build.SetObject(d.connection, u"EndLink", build.Create(u"ConnectionLink"));
    build.SetObject(d.connection, u"PipeSegments", build.Create(u"PipeSegment"));
    build.SetText(d.symbol1, u"Display", u"Pump.sym");
    // New means the copy holds different objects of the same number, Empty that it holds none, and
    // Same that it refers to the very objects the source refers to.
    enum Kind { New, Empty, Same };
    struct Row { ObjectId source; const char16_t* attribute; Kind kind; } rows[] = {
        {d.connector, u"Start", New}, {d.connector, u"End", New}, {d.connector, u"Arrows", New},
        {d.connection, u"StartLink", New}, {d.connection, u"EndLink", New}, {d.connection, u"PipeSegments", New},
        // A label symbol copied on its own is copied like any object: its label definitions are new.
        {d.labelSymbol, u"Labels", New},
        {d.symbol1, u"LabelSymbols", Empty}, {d.symbol1, u"Fittings", Empty}, // unmarked parts
        {d.connector, u"Represents", Same}, {d.labelSymbol, u"LabelledObject", Same},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(ToUtf8(r.attribute));
        ComPtr<LMObject> copy;
        ASSERT_EQ(Obj(r.source)->Copy(&copy), S_OK);
        IdList from = Ids(Attr(r.source, r.attribute).Get()), to = Ids(Attr(copy.Get(), r.attribute).Get());
        // An empty source list would let the comparisons below pass without testing anything, so
        // every row needs its attribute filled by the fixture or by the setup above.
        ASSERT_FALSE(from.empty());
        if (r.kind == Empty) {
            EXPECT_TRUE(to.empty());
            continue;
        }
        if (r.kind == Same) {
            EXPECT_EQ(to, from);
            continue;
        }
        ASSERT_EQ(to.size(), from.size());
        for (size_t i = 0; i < to.size(); ++i) {
            EXPECT_NE(to[i], 0);
            EXPECT_NE(to[i], from[i]);
            ComPtr<LMObject> frame, source;
            Obj(from[i])->GetFrame(&source);
            Obj(to[i])->GetFrame(&frame);
            // The owner is checked just for values that have one in the source. For those, the
            // copied value has to belong to the new copy and not to the source's owner.
            if (source) {
                EXPECT_EQ(Recorder::Id(frame.Get()), Recorder::Id(copy.Get())) << "a copied part is the copy's";
            }
        }
    }
    // References inside a copied part keep their targets: the start feature still points at symbol1.
    ComPtr<LMObject> copy;
    ASSERT_EQ(Obj(d.connector)->Copy(&copy), S_OK);
    auto start = QueryTo<LMObject>(Value(Attr(copy.Get(), u"Start").Get()).pdispVal);
    // The symbol was not copied along with the connector, so the copied start feature has no copy
    // to point to and keeps the original target.
    EXPECT_EQ(Recorder::Id(QueryTo<LMObject>(Value(Attr(start.Get(), u"ObjectSymbol").Get()).pdispVal).Get()), d.symbol1);
    ASSERT_EQ(Obj(d.symbol1)->Copy(&copy), S_OK);
    EXPECT_EQ(CComBSTR(Value(Attr(copy.Get(), u"Display").Get()).bstrVal), u"Pump.sym");
}

/// A library of the ties a copy meets: a line owns its end (copied with it); the end stands on a
/// stand, a tie kept by hand ("Stand", named back by "End"), is the mate of the stand in a
/// one-to-one pair the store keeps ("Mate"), belongs to an item that lists every end ("Item",
/// "Ends") and lies near an item that does not name it ("Near"); the line ties the stands that
/// name it ("Stands"), and its main item lists it among its lines, which the store keeps for the
/// line's items.
constexpr const char* kTiesLibrary = R"(<ClassLibrary>
  <Class Name="Line">
    <Attribute Name="Start" Type="object" Own="parts" Copy="true" Class="End"/>
    <Attribute Name="Stands" Type="object" Many="true" Copy="tie"/>
    <Attribute Name="Items" Type="object" Many="true" Inverse="Lines"/>
    <Attribute Name="Main" Type="object"/>
  </Class>
  <Class Name="End">
    <Attribute Name="Stand" Type="object" Copy="tie"/>
    <Attribute Name="Mate" Type="object" Copy="tie" Inverse="Mate" Class="Stand"/>
    <Attribute Name="Item" Type="object" Inverse="Ends"/>
    <Attribute Name="Near" Type="object"/>
  </Class>
  <Class Name="Stand">
    <Attribute Name="End" Type="object"/>
    <Attribute Name="Line" Type="object"/>
    <Attribute Name="Mate" Type="object" Copy="tie" Inverse="Mate" Class="End"/>
  </Class>
  <Class Name="Item">
    <Attribute Name="Ends" Type="object" Many="true" Inverse="Item"/>
    <Attribute Name="Lines" Type="object" Many="true" Inverse="Items"/>
  </Class>
</ClassLibrary>)";

// The copying rules are checked against a small library of their own, which keeps them apart from
// the real classes. The parts build on each other: a lone copy first, then two objects copied
// together, then repeated sources. The items gather entries along the way.
TEST(CopyRuleTest, ACopyPointsWithinItselfAndLeavesAOneToOneTieToAnObjectLeftOutEmpty)
{
    std::unique_ptr<ClassLibrary> lib;
    std::u16string message;
    ASSERT_EQ(ClassLibrary::LoadText(kTiesLibrary, lib, message), S_OK) << ToUtf8(message);
    Database db(std::shared_ptr<ClassLibrary>(std::move(lib)));
    Store& store = db.GetStore();
    Builder build(store);
    const ObjectId line = build.Create(u"Line"), end = build.CreateIn(line, u"Start", u"End");
    const ObjectId stand = build.Create(u"Stand"), item = build.Create(u"Item"), near = build.Create(u"Item");
    // Stand and End have no declared inverse, so both directions are written by hand. Mate is
    // written once, because the store sets the other side itself.
    build.SetObject(end, u"Stand", stand).SetObject(stand, u"End", end).SetObject(end, u"Mate", stand);
    build.SetObject(end, u"Item", item).SetObject(end, u"Near", near);
    build.Add(line, u"Stands", stand).SetObject(stand, u"Line", line);
    build.Add(line, u"Items", near).SetObject(line, u"Main", near);
    // Reads the base list straight from the record and returns just the slots that hold an object,
    // so holes and unset slots drop out. The id must name an existing object. An attribute without
    // stored values gives an empty result.
    auto held = [&](ObjectId id, const char16_t* attribute) {
        std::vector<ObjectId> ids;
        const ObjectRecord* o = store.Find(id);
        const LONG slot = o->cls->FindSlot(attribute);
        if (const AttributeValues* av = o->Values(slot))
            for (const Slot& v : av->base)
                if (v.state == Slot::State::Object) ids.push_back(v.object);
        return ids;
    };
    using Ids = std::vector<ObjectId>;

    // The line alone: its end is copied with it, and each tie with the stand left out is empty;
    // the item that lists every end lists the copy too, and the plain reference stays.
    std::vector<ObjectId> copies;
    ASSERT_EQ(store.CopyAll(std::vector<ObjectId>{line}, copies), S_OK);
    // The results stand in the order of the sources, so copies[0] is the line's copy. Using at(0)
    // makes a missing end throw and fail the test where plain indexing would read past an empty
    // vector.
    const ObjectId line1 = copies[0], end1 = held(line1, u"Start").at(0);
    EXPECT_NE(end1, end);
    EXPECT_EQ(held(end1, u"Stand"), Ids{}) << "a tie kept by hand";
    EXPECT_EQ(held(end1, u"Mate"), Ids{}) << "a one-to-one pair the store keeps";
    EXPECT_EQ(held(line1, u"Stands"), Ids{}) << "a list of stands that name the source";
    EXPECT_EQ(held(end1, u"Item"), Ids{item});
    // Unlike a tie, a link to an item with a many-valued inverse is kept by the copy, and upkeep
    // appends the copied end after the source's end.
    EXPECT_EQ(held(item, u"Ends"), (Ids{end, end1}));
    EXPECT_EQ(held(end1, u"Near"), Ids{near});
    // Near's Lines list is the inverse of Items and not of Main. Main is therefore a plain
    // reference and is kept, although its target also names the line through Lines.
    EXPECT_EQ(held(line1, u"Main"), Ids{near}) << "named back by a list the store keeps for another attribute";
    EXPECT_EQ(held(stand, u"End"), Ids{end}) << "the source keeps its partner";
    EXPECT_EQ(held(stand, u"Mate"), Ids{end});

    // The line and the stand together: every tie between them holds between their copies.
    ASSERT_EQ(store.CopyAll(std::vector<ObjectId>{stand, line}, copies), S_OK);
    // The result vector is filled afresh and not added to, so index 0 is now the stand's copy. The
    // stand comes first in the sources and its partner is copied later, as part of the line, yet
    // the tie between them must still be found.
    const ObjectId stand2 = copies[0], line2 = copies[1], end2 = held(line2, u"Start").at(0);
    EXPECT_EQ(held(end2, u"Stand"), Ids{stand2});
    EXPECT_EQ(held(stand2, u"End"), Ids{end2});
    EXPECT_EQ(held(end2, u"Mate"), Ids{stand2});
    EXPECT_EQ(held(stand2, u"Mate"), Ids{end2});
    EXPECT_EQ(held(line2, u"Stands"), Ids{stand2});
    EXPECT_EQ(held(stand2, u"Line"), Ids{line2});
    // The originals are still paired with each other. A copy that wrote its Mate to the source's
    // stand would have pulled that stand away from the source's end.
    EXPECT_EQ(held(stand, u"Mate"), Ids{end});
    EXPECT_EQ(store.Find(end2)->owner, line2);

    // An object given and also a marked part of another given is copied once, wherever it stands.
    for (const Ids& sources : {Ids{end, line}, Ids{line, end, end}}) {
        ASSERT_EQ(store.CopyAll(sources, copies), S_OK);
        // The line is second in the first set of sources and first in the other, so the index of
        // its copy has to be worked out. The second set also gives the end twice.
        const size_t atLine = sources[0] == line ? 0 : 1;
        const ObjectId endCopy = held(copies[atLine], u"Start").at(0);
        for (size_t i = 0; i < sources.size(); ++i)
            if (sources[i] == end) EXPECT_EQ(copies[i], endCopy);
        // Even where the end is given before the line, its one copy is owned by the line's copy. A
        // separate ownerless copy would fail this and the equality above.
        EXPECT_EQ(store.Find(endCopy)->owner, copies[atLine]);
    }
}

TEST(CopyRuleTest, NoCopySharesATieAndTwoHoldersOfOneAreTold)
{
    std::unique_ptr<ClassLibrary> lib;
    std::u16string message;
    ASSERT_EQ(ClassLibrary::LoadText(kTiesLibrary, lib, message), S_OK) << ToUtf8(message);
    Database db(std::shared_ptr<ClassLibrary>(std::move(lib)));
    Store& store = db.GetStore();
    Builder build(store);
    const ObjectId line = build.Create(u"Line"), end = build.CreateIn(line, u"Start", u"End");
    const ObjectId stand = build.Create(u"Stand"), other = build.Create(u"Stand");
    // A tie whose target does not name the holder back is a tie all the same: it is declared.
    build.SetObject(end, u"Stand", stand).Add(line, u"Stands", other).SetObject(end, u"Mate", stand);
    std::vector<ObjectId> copies;
    ASSERT_EQ(store.CopyAll(std::vector<ObjectId>{line}, copies), S_OK);
    // The end is copied here directly and not as part of its line. Its result goes into a new last
    // element, which copies.back() below refers to.
    ASSERT_EQ(store.Copy(end, &copies.emplace_back()), S_OK);
    EXPECT_TRUE(store.SharedTies().empty());
    // Writing the tie by hand creates the situation that copying avoids: two ends on one stand.
    // Stand has no inverse, so the store does not take it away from the first holder.
    build.SetObject(copies.back(), u"Stand", stand);
    const std::vector<Store::SharedTie> shared = store.SharedTies();
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].value, stand);
    EXPECT_EQ(shared[0].tie->name, u"Stand");
    // The source is reported as the first holder and the copy as the other. The entry names the
    // tie attribute and the shared value too, so a reader can locate both sides.
    EXPECT_EQ(shared[0].holder, end);
    EXPECT_EQ(shared[0].otherHolder, copies.back());
}

// Loading a library fails when its copy rules do not fit. Where two single values mirror each
// other, a copy cannot share the partner, so the attribute must carry Copy="tie". On a value that
// is no object that mark is meaningless and refused.
TEST(CopyRuleTest, APairOfSingleValuesTheStoreKeepsIsDeclaredATie)
{
    std::unique_ptr<ClassLibrary> lib;
    std::u16string message;
    EXPECT_EQ(ClassLibrary::LoadText(R"(<ClassLibrary><Class Name="End">
    <Attribute Name="Mate" Type="object" Inverse="Mate" Class="End"/></Class></ClassLibrary>)", lib, message), E_FAIL);
    // The message is searched for the class and attribute name, since a library author has to find
    // the faulty entry from it. The pair here is one attribute that is its own inverse.
    EXPECT_NE(ToUtf8(message).find("class End attribute Mate: one side of a pair of single values"), std::string::npos)
        << ToUtf8(message);
    EXPECT_EQ(ClassLibrary::LoadText(R"(<ClassLibrary><Class Name="End">
    <Attribute Name="Size" Type="real" Copy="tie"/></Class></ClassLibrary>)", lib, message), E_FAIL);
    EXPECT_NE(ToUtf8(message).find("only object attributes are ties"), std::string::npos) << ToUtf8(message);
}

TEST_F(DatabaseTest, ACopiedEndStandsOnNoDrawingConnectorAndACopiedSheetConnectorClaimsNothing)
{
    // The end of the connector stands on the drawing connector of a sheet connector on the
    // connection, tied as a client's drawing ties it.
    const ObjectId sheet = build.Create(u"SheetConnector");
    // The schematic owns this drawing connector, which also makes it one of the elements copied as
    // a group further down.
    const ObjectId drawing = build.CreateIn(d.schematic, u"DrawnElements", u"DrawingConnector");
    build.SetObject(sheet, u"Connection", d.connection).SetObject(sheet, u"ThisDiagram", d.diagram);
    build.SetObject(sheet, u"OtherDiagram", d.diagram).SetObject(sheet, u"Subflowsheet", d.item2);
    // The drawing connector's Connector is derived from the feature's owner; the feature's tie
    // sets both sides.
    build.SetObject(drawing, u"Represents", sheet).SetObject(d.end, u"DrawingConnector", drawing);
    build.SetObject(drawing, u"LinkedConnector", d.connector).SetObject(drawing, u"LinkedDiagram", d.diagram);
    build.Add(d.connector, u"DrawingConnector", drawing);
    auto held = [&](ObjectId id, const char16_t* attribute) { return Ids(Attr(id, attribute).Get()); };

    // The connector alone: its end stands on nothing, the drawing connector on the source's end.
    ComPtr<LMObject> copy;
    ASSERT_EQ(Obj(d.connector)->Copy(&copy), S_OK);
    // The copied connector has its own end feature. The checks below read that feature, and the
    // source's feature is looked at separately to see that it kept its drawing connector.
    const LONG end = held(Recorder::Id(copy.Get()), u"End").at(0);
    EXPECT_EQ(held(end, u"DrawingConnector"), IdList{});
    EXPECT_EQ(held(Recorder::Id(copy.Get()), u"DrawingConnector"), IdList{});
    EXPECT_EQ(held(drawing, u"ConnectorFeature"), IdList{LONG(d.end)});
    EXPECT_EQ(held(drawing, u"Connector"), IdList{LONG(d.connector)});

    // The frame's elements together: the ties hold between the copies, none reaches the sources,
    // and the copy of a drawing connector is linked to nothing.
    ComPtr<LMQObjectStore2> objects = QueryTo<LMQObjectStore2>(db->ObjectStore().Get());
    ASSERT_TRUE(objects);
    std::vector<CComVariant> elements;
    // The order of this list fixes the meaning of the results: index 0 and 1 are the symbols, 2
    // the connector and 3 the drawing connector.
    for (ObjectId id : {d.symbol1, d.symbol2, d.connector, drawing})
        elements.emplace_back(static_cast<IDispatch*>(Obj(id).Get()));
    SAFEARRAY* sources = SafeArrayCreateVector(VT_VARIANT, 0, 4);
    // SafeArrayPutElement stores a copy of the variant with its own reference, so the vector and
    // the array release theirs independently.
    for (LONG i = 0; i < 4; ++i) SafeArrayPutElement(sources, &i, &elements[static_cast<size_t>(i)]);
    SAFEARRAY* made = nullptr;
    ASSERT_EQ(objects->CopyObjects(sources, &made), S_OK);
    // The caller still owns the source array after the call, and the returned array is a second
    // one that has to be destroyed as well.
    SafeArrayDestroy(sources);
    ASSERT_NE(made, nullptr);
    IdList copies;
    for (LONG i = 0; i < 4; ++i) {
        CComVariant v;
        SafeArrayGetElement(made, &i, &v);
        copies.push_back(Recorder::Id(QueryTo<LMObject>(v.pdispVal).Get()));
    }
    SafeArrayDestroy(made);
    const LONG symbol1 = copies[0], symbol2 = copies[1], connector = copies[2], drawing2 = copies[3];
    const LONG start2 = held(connector, u"Start").at(0), end2 = held(connector, u"End").at(0);
    // Copied alone, a connector keeps pointing at the original symbol. Here the symbol is among
    // the sources, so the copied feature points at the symbol's copy.
    EXPECT_EQ(held(start2, u"ObjectSymbol"), IdList{symbol1});
    EXPECT_EQ(held(end2, u"ObjectSymbol"), IdList{symbol2});
    EXPECT_EQ(held(end2, u"DrawingConnector"), IdList{drawing2});
    EXPECT_EQ(held(drawing2, u"ConnectorFeature"), IdList{end2});
    EXPECT_EQ(held(drawing2, u"Connector"), IdList{connector});
    EXPECT_EQ(held(connector, u"DrawingConnector"), IdList{drawing2});
    EXPECT_EQ(held(drawing2, u"Represents"), IdList{LONG(sheet)}) << "a plant object stays what it is";
    // LinkedConnector named the connector, which was copied in the same call, and it is still
    // empty in the copy. It is thus cleared outright and not redirected to the copy as the ties
    // above are.
    EXPECT_EQ(held(drawing2, u"LinkedConnector"), IdList{});
    EXPECT_EQ(held(drawing2, u"LinkedDiagram"), IdList{});
    EXPECT_EQ(held(d.end, u"DrawingConnector"), IdList{LONG(drawing)});
    EXPECT_EQ(held(drawing, u"ConnectorFeature"), IdList{LONG(d.end)});
    EXPECT_EQ(objects->CopyObjects(nullptr, &made), E_INVALIDARG);

    // A copy of the sheet connector stands on no stream and on no diagram until it is drawn.
    ASSERT_EQ(Obj(sheet)->Copy(&copy), S_OK);
    for (const char16_t* claim : {u"Connection", u"ThisDiagram", u"OtherDiagram", u"Subflowsheet"})
        EXPECT_EQ(held(Recorder::Id(copy.Get()), claim), IdList{}) << ToUtf8(claim);
    EXPECT_EQ(held(d.connection, u"SheetConnectors"), IdList{LONG(sheet)});
    // The sheet connector keeps its connection, and the connection's list above still names it
    // alone. A copy that kept the link would have appeared there as a second entry.
    EXPECT_EQ(held(sheet, u"Connection"), IdList{LONG(d.connection)});
}

// Nozzles are parts that are copied together with their item, but what ties a nozzle to the
// drawing and to a pipe is not carried over. Copy and Clone have to agree on this, so both go
// through the same checks.
TEST_F(DatabaseTest, ACopyOrCloneOfAnItemOwnsCopiesOfItsNozzlesThatNoPipeEndsAtAndNothingDraws)
{
    // item1's nozzles: A ends a pipe segment and is drawn on the schematic, B is neither.
    const ObjectId a = build.CreateIn(d.item1, u"Nozzles", u"Nozzle"), b = build.CreateIn(d.item1, u"Nozzles", u"Nozzle");
    build.SetText(a, u"NozzleMark", u"A").SetText(b, u"NozzleMark", u"B");
    const ObjectId segment = build.Create(u"PipeSegment");
    // Upkeep makes the segment list nozzle A in TerminatingNozzles. That list is examined at the
    // end to see that no copied nozzle was added to it.
    build.SetObject(a, u"PipeSegments", segment);
    const ObjectId drawn = build.CreateIn(d.schematic, u"DrawnElements", u"ObjectSymbol");
    build.SetObject(drawn, u"Represents", a);
    for (bool clone : {false, true}) {
        SCOPED_TRACE(clone ? "clone" : "copy");
        ComPtr<LMObject> made;
        ASSERT_EQ(clone ? Obj(d.item1)->Clone(&made) : Obj(d.item1)->Copy(&made), S_OK);
        const IdList nozzles = Ids(Attr(made.Get(), u"Nozzles").Get());
        // The loop below indexes a table of two marks, so a wrong number of nozzles has to stop
        // the test before the loop starts.
        ASSERT_EQ(nozzles.size(), 2u);
        const char16_t* marks[] = {u"A", u"B"};
        for (size_t i = 0; i < nozzles.size(); ++i) {
            EXPECT_NE(nozzles[i], static_cast<LONG>(i == 0 ? a : b));
            ComPtr<LMObject> owner;
            ASSERT_EQ(Obj(nozzles[i])->GetFrame(&owner), S_OK);
            EXPECT_EQ(Recorder::Id(owner.Get()), Recorder::Id(made.Get())) << "the copy's own part";
            EXPECT_EQ(CComBSTR(Value(Attr(nozzles[i], u"NozzleMark").Get()).bstrVal), marks[i]);
            EXPECT_TRUE(Ids(Attr(nozzles[i], u"PipeSegments").Get()).empty()) << "no pipe ends at the copy";
            EXPECT_TRUE(Ids(Attr(nozzles[i], u"Representations").Get()).empty()) << "nothing draws the copy";
        }
    }
    // The source keeps its nozzles, the segment its one nozzle, the drawing its nozzle.
    EXPECT_EQ(Ids(Attr(d.item1, u"Nozzles").Get()), (IdList{a, b}));
    ComPtr<LMObject> owner;
    ASSERT_EQ(Obj(a)->GetFrame(&owner), S_OK);
    EXPECT_EQ(Recorder::Id(owner.Get()), d.item1);
    EXPECT_EQ(Ids(Attr(segment, u"TerminatingNozzles").Get()), IdList{a});
    // A copied nozzle that had kept its link to the drawing would show here as a second entry or
    // would have taken the symbol away from nozzle A.
    EXPECT_EQ(Ids(Attr(a, u"Representations").Get()), IdList{drawn});
}

// These seven pairs are the same ones that the copying test above expects to be new in a copy.
// This test looks at the definitions alone, so a failure here points at the class library and not
// at the copying code. A newly marked attribute needs a row in both.
TEST_F(DatabaseTest, EveryAttributeTheDesignMarksForCopyingIsMarked)
{
    struct Row { const char16_t* cls; const char16_t* attribute; } rows[] = {
        {u"Connector", u"Start"}, {u"Connector", u"End"}, {u"Connector", u"Arrows"}, {u"Connection", u"StartLink"},
        {u"Connection", u"EndLink"}, {u"Connection", u"PipeSegments"}, {u"LabelSymbol", u"Labels"},
    };
    for (const Row& r : rows) {
        const ClassDef* cls = db->Library().FindClass(r.cls);
        ASSERT_TRUE(cls) << ToUtf8(r.cls);
        LONG slot = cls->FindSlot(r.attribute);
        // A missing attribute gives a negative slot. The check must come before the cast below,
        // which would turn -1 into a huge index.
        ASSERT_GE(slot, 0) << ToUtf8(r.attribute);
        EXPECT_TRUE(cls->slots[static_cast<size_t>(slot)]->copyValues) << ToUtf8(r.cls) << '.' << ToUtf8(r.attribute);
    }
}

TEST_F(DatabaseTest, AnIndexFarPastTheEndIsRefusedWithoutGrowingTheList)
{
    auto a = Attr(d.connector, u"ConnectorPointX");
    ASSERT_EQ(a->PutValue(CComVariant(1), CComVariant(), CComVariant(1.0)), S_OK);
    // The list has one value, so the furthest index that may be written is 1 + kMaxIndexGap. One
    // more is the first to be refused, and far - 1 is accepted at the end of the test.
    const LONG far = 1 + Store::kMaxIndexGap + 1;
    CComVariant object(static_cast<IDispatch*>(Obj(d.symbol1).Get()));
    // Each of these writes can create a position that does not exist yet, metadata writes
    // included, so each needs the same limit. The last lambda captures because it uses the object
    // made above.
    struct Row { const char* what; std::function<HRESULT(LMAttribute*, CComVariant)> write; } rows[] = {
        {"PutValue", [](LMAttribute* x, CComVariant i) { return x->PutValue(i, CComVariant(), CComVariant(2.0)); }},
        {"PutPrefix", [](LMAttribute* x, CComVariant i) { return x->PutPrefix(i, CComBSTR(u"~")); }},
        {"PutFlags", [](LMAttribute* x, CComVariant i) { return x->PutFlags(i, LM_SLOT_LOCKED, LM_SLOT_LOCKED); }},
        {"PutHold", [&](LMAttribute* x, CComVariant i) { return x->PutHold(i, object); }},
    };
    for (const Row& r : rows) {
        for (LONG index : {far, LONG(2000000000), LONG(INT32_MAX)}) {
            SCOPED_TRACE(std::string(r.what) + " at " + std::to_string(index));
            // COM keeps one error object for each thread. Clearing it first ensures that the one
            // fetched below was set by this write and not by an earlier row.
            SetErrorInfo(0, nullptr);
            EXPECT_EQ(r.write(a.Get(), CComVariant(index)), DISP_E_BADINDEX);
            ComPtr<IErrorInfo> info;
            EXPECT_EQ(GetErrorInfo(0, &info), S_OK) << "an error object says why";
            EXPECT_EQ(Count(a.Get()), 1);
        }
    }
    ASSERT_EQ(a->PutValue(CComVariant(far - 1), CComVariant(), CComVariant(2.0)), S_OK) << "the last index within reach";
    // Writing the last permitted index does grow the list: the count goes from 1 to far - 1, with
    // holes between the two values.
    EXPECT_EQ(Count(a.Get()), far - 1);
}

// Every path that makes an object has to notice that the ids have run out: the store, the class
// and the copy. Each reports E_OUTOFMEMORY, and the highest id stays where it was.
TEST_F(DatabaseTest, NoObjectIsMadeOnceTheLastIdIsIssued)
{
    store().SetHighestId(Store::kMaxObjectId);
    ComPtr<LMObject> made;
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(db->ObjectStore()->CreateObject(CComBSTR(u"PlantItem"), &made), E_OUTOFMEMORY);
    EXPECT_FALSE(made);
    ComPtr<IErrorInfo> info;
    EXPECT_EQ(GetErrorInfo(0, &info), S_OK);
    ComPtr<LMClass> cls;
    ASSERT_EQ(Obj(d.item1)->GetClass(&cls), S_OK);
    EXPECT_EQ(cls->CreateInstance(&made), E_OUTOFMEMORY);
    EXPECT_EQ(Obj(d.connector)->Copy(&made), E_OUTOFMEMORY);
    EXPECT_FALSE(made);
    EXPECT_EQ(store().HighestId(), Store::kMaxObjectId);
    // The builder turns the store's refusal into an exception, so test setup stops at once where
    // the COM calls return a code.
    EXPECT_THROW(build.Create(u"PlantItem"), std::runtime_error);
}

// Reads made between BeginKey and EndKey are remembered under that key, and a later change to
// something read fires it. The recording survives a firing: F1 fires twice below without being
// read again, until ClearKey drops it.
TEST_F(DatabaseTest, ATriggerFiresWhenAValueReadUnderItsKeyChanges)
{
    ComPtr<LMQTrigger> trigger;
    ASSERT_EQ(Obj(d.label)->GetTrigger(CComBSTR(u"Label"), &trigger), S_OK);
    ASSERT_EQ(trigger->ClearKey(CComVariant(u"F1")), S_OK);
    ASSERT_EQ(trigger->BeginKey(CComVariant(u"F1")), S_OK);
    Value(Attr(d.item1, u"ItemNumber", CComVariant(2)).Get()); // case-independent: base list
    // Case 2 has no value of its own yet, so the answer comes from base. Both lists must be
    // remembered, since a value written to case 2 later changes this answer without touching base.
    // The write with qualifier 2 further down tests that.
    Value(Attr(d.symbol1, u"Display", CComVariant(2)).Get());  // answered from base: both lists
    ASSERT_EQ(trigger->EndKey(), S_OK);
    // The key was closed by the call above, so a second EndKey has nothing to end and is refused.
    EXPECT_EQ(trigger->EndKey(), E_UNEXPECTED);
    recorder.events.clear();
    build.SetText(d.item2, u"ItemNumber", u"unrelated");
    EXPECT_TRUE(recorder.events.end() == std::find_if(recorder.events.begin(), recorder.events.end(),
                                                     [](const std::string& e) { return e.rfind("fired", 0) == 0; }));
    // The value was read with qualifier 2 and is written here without one. The attribute is
    // case-independent, so both go to the same list and the key fires.
    build.SetText(d.item1, u"ItemNumber", u"P-1");
    EXPECT_TRUE(recorder.Saw("fired F1"));
    recorder.events.clear();
    build.SetText(d.symbol1, u"Display", u"case two", 2);
    EXPECT_TRUE(recorder.Saw("fired F1"));
    SAFEARRAY* keys = nullptr;
    ASSERT_EQ(trigger->GetFieldKeys(&keys), S_OK); // outside a firing: empty
    LONG ub = 0;
    SafeArrayGetUBound(keys, 1, &ub);
    // An upper bound of -1 on a vector that starts at 0 means no elements. The call still returns
    // an array, which the caller destroys.
    EXPECT_EQ(ub, -1);
    SafeArrayDestroy(keys);
    ASSERT_EQ(trigger->ClearKey(CComVariant(u"F1")), S_OK);
    recorder.events.clear();
    build.SetText(d.item1, u"ItemNumber", u"P-2");
    EXPECT_FALSE(recorder.Saw("fired F1"));
}

/// A value the database changes itself, not the write that causes it, under a key: `read`
/// records it, `change` makes the database change it.
class DatabaseChangeTriggerTest;
// One row of the parameterized test below. The members are plain function pointers, so the lambdas
// cannot capture, and anything a row has to pass from read to change goes through the test object.
struct DatabaseChange {
    const char* name;
    void (*read)(DatabaseChangeTriggerTest&);
    void (*change)(DatabaseChangeTriggerTest&);
};

// GoogleTest finds this overload by argument lookup and prints the row's name on failure.
// Otherwise it would print the bytes of the struct.
void PrintTo(const DatabaseChange& change, std::ostream* os) { *os << change.name; }

// The rows' functions stand outside the class and reach the fixture through a reference, so the
// using-declarations bring its members into the public section.
class DatabaseChangeTriggerTest : public DatabaseTest, public ::testing::WithParamInterface<DatabaseChange> {
public:
    using DatabaseTest::Attr;
    using DatabaseTest::build;
    using DatabaseTest::Count;
    using DatabaseTest::d;
    using DatabaseTest::Obj;
    using DatabaseTest::recorder;
    using DatabaseTest::store;
    using DatabaseTest::Value;
    ObjectId other = 0; ///< an object a row makes in `read` and uses in `change`
};

const DatabaseChange kDatabaseChanges[] = {
    {"InverseUpkeepAppendsToTheManySide",
     [](DatabaseChangeTriggerTest& t) { t.Count(t.Attr(t.d.item1, u"Representations").Get()); },
     [](DatabaseChangeTriggerTest& t) {
         // The write goes to the new symbol's Represents, but the value under the key is item1's
         // list. The trigger can therefore fire only if upkeep reports the append.
         t.build.SetObject(t.build.CreateIn(t.d.schematic, u"DrawnElements", u"ObjectSymbol"), u"Represents", t.d.item1);
     }},
    {"InverseUpkeepSetsTheSingleSide",
     [](DatabaseChangeTriggerTest& t) { t.Value(t.Attr(t.d.symbol2, u"Represents").Get()); },
     [](DatabaseChangeTriggerTest& t) { t.build.Add(t.d.item1, u"Representations", t.d.symbol2); }},
    {"InverseUpkeepTakesTheObjectFromItsOldPartner",
     [](DatabaseChangeTriggerTest& t) { t.Value(t.Attr(t.d.item1, u"Representations").Get(), 1); },
     [](DatabaseChangeTriggerTest& t) { t.build.Add(t.d.item2, u"Representations", t.d.symbol1); }},
    {"InverseUpkeepOfAnUnsetValue",
     [](DatabaseChangeTriggerTest& t) { t.Value(t.Attr(t.d.item1, u"Representations").Get(), 1); },
     [](DatabaseChangeTriggerTest& t) { ASSERT_EQ(t.Attr(t.d.symbol1, u"Represents")->UnsetValue(CComVariant()), S_OK); }},
    {"DeletionEmptiesAReference",
     [](DatabaseChangeTriggerTest& t) { t.Value(t.Attr(t.d.symbol1, u"Represents").Get()); },
     [](DatabaseChangeTriggerTest& t) { ASSERT_EQ(t.Obj(t.d.item1)->Delete(), S_OK); }},
    {"DeletionLeavesAHoleInAList",
     [](DatabaseChangeTriggerTest& t) { t.Value(t.Attr(t.d.schematic, u"DrawnElements").Get(), 4); },
     [](DatabaseChangeTriggerTest& t) { ASSERT_EQ(t.Obj(t.d.labelSymbol)->Delete(), S_OK); }},
    {"DeletionClosesTheOwnersGapBeforeAValue", // symbol2 leaves position 2: the connector moves from 3
     [](DatabaseChangeTriggerTest& t) { t.Value(t.Attr(t.d.schematic, u"DrawnElements").Get(), 3); },
     [](DatabaseChangeTriggerTest& t) { ASSERT_EQ(t.Obj(t.d.symbol2)->Delete(), S_OK); }},
    {"DetachClosesTheOwnersGap",
     [](DatabaseChangeTriggerTest& t) { t.Count(t.Attr(t.d.schematic, u"DrawnElements").Get()); },
     [](DatabaseChangeTriggerTest& t) { ASSERT_EQ(t.store().Detach(t.d.symbol2), S_OK); }},
    {"MovingBetweenSingleSlotsOfOneOwnerClearsTheOldSlot",
     [](DatabaseChangeTriggerTest& t) {
         t.other = t.build.Create(u"Schematic");
         // The slot has to be filled before it is read, so that the later move to CheckedSchematic
         // takes a value out of a list that is already recorded under the key.
         t.build.SetObject(t.d.diagram, u"SubmittedSchematic", t.other);
         t.Value(t.Attr(t.d.diagram, u"SubmittedSchematic").Get());
     },
     [](DatabaseChangeTriggerTest& t) { t.build.SetObject(t.d.diagram, u"CheckedSchematic", t.other); }},
    {"ClosingHolesWhenTheBracketEnds", // only the closing is watched: the hole fired before
     [](DatabaseChangeTriggerTest& t) { t.Count(t.Attr(t.d.item1, u"Representations").Get()); },
     [](DatabaseChangeTriggerTest& t) {
         t.store().BeginOperation();
         ASSERT_EQ(t.Obj(t.d.symbol1)->Delete(), S_OK);
         EXPECT_EQ(t.Count(t.Attr(t.d.item1, u"Representations").Get()), 1);
         // Making the hole is a change of its own. Clearing the events here leaves the closing as
         // the one event that the count at the end of the test can see.
         t.recorder.events.clear();
         t.store().EndOperation();
         EXPECT_EQ(t.Count(t.Attr(t.d.item1, u"Representations").Get()), 0);
     }},
};

TEST_P(DatabaseChangeTriggerTest, ATriggerFiresWhenTheDatabaseChangesAValueReadUnderItsKey)
{
    // A label definition of its own: the diagram's label goes with its label symbol, which some
    // of the changes delete.
    ComPtr<LMQTrigger> trigger;
    ASSERT_EQ(Obj(build.Create(u"Label"))->GetTrigger(CComBSTR(u"Label"), &trigger), S_OK);
    ASSERT_EQ(trigger->BeginKey(CComVariant(u"F1")), S_OK);
    GetParam().read(*this);
    ASSERT_EQ(trigger->EndKey(), S_OK);
    recorder.events.clear();
    GetParam().change(*this); // delivered before the call returns
    // Exactly one firing is expected, so neither a missed change nor a repeated report for the
    // same key passes.
    EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), "fired F1"), 1);
}

// Each row becomes a test with its own fixture, so the deletions in one do not affect the next.
// The row's name is used as the test name, which must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Paths, DatabaseChangeTriggerTest, ::testing::ValuesIn(kDatabaseChanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatabaseTest, InstanceListsIncludeSubclassesInAscendingIdOrder)
{
    ComPtr<LMClass> cls;
    ASSERT_EQ(db->ClassLibraryObject()->GetClass(CComBSTR(u"drawnelement"), &cls), S_OK);
    ComPtr<LMInstanceCollection> instances;
    ASSERT_EQ(cls->GetInstances(&instances), S_OK);
    ComPtr<IUnknown> unk;
    ASSERT_EQ(instances->GetEnumerator(&unk), S_OK);
    auto e = QueryTo<IEnumVARIANT>(unk.Get());
    ASSERT_TRUE(e);
    std::vector<LONG> ids;
    CComVariant v;
    ULONG got = 0;
    // Next answers S_FALSE when it delivers fewer elements than asked for, which ends the loop
    // after the last instance.
    while (e->Next(1, &v, &got) == S_OK && got == 1) {
        ids.push_back(Recorder::Id(QueryTo<LMObject>(v.pdispVal).Get()));
        // Next writes into the variant without releasing what it holds, so the previous object
        // reference has to be dropped first.
        v.Clear();
    }
    EXPECT_EQ(ids, (IdList{d.symbol1, d.symbol2, d.connector, d.start, d.end, d.labelSymbol}));
    ComPtr<LMObject> found;
    build.SetText(d.symbol2, u"ClientId", u"Abc");
    // Both the attribute name and the value differ in case from what was stored, and the object is
    // still found. Names in a property bag, by contrast, must match exactly.
    ASSERT_EQ(instances->FindByAttribute(CComBSTR(u"ClientID"), CComVariant(u"aBC"), CComVariant(), &found), S_OK);
    EXPECT_EQ(Recorder::Id(found.Get()), d.symbol2);
    ASSERT_EQ(db->ClassLibraryObject()->GetClass(CComBSTR(u"NoSuchClass"), &cls), S_FALSE);
    // An unknown class is no error: the result is S_FALSE and the pointer is emptied, although cls
    // held a class before the call.
    EXPECT_FALSE(cls);
}

TEST_F(DatabaseTest, UsersAreIdempotentPerClientAndStatus)
{
    auto diagram = Obj(d.diagram);
    // The current client is state of the store and not an argument. AddUser and RemoveUser act for
    // whichever client was set last, so the order of these calls decides whose rows are touched.
    store().SetCurrentClient(u"alice");
    ASSERT_EQ(diagram->AddUser(2, CComVariant(u"1")), S_OK);
    ASSERT_EQ(diagram->AddUser(2, CComVariant(u"1")), S_OK);
    ASSERT_EQ(diagram->AddUser(2, CComVariant(u"2")), S_OK);
    store().SetCurrentClient(u"bob");
    ASSERT_EQ(diagram->AddUser(2, CComVariant(u"1")), S_OK);
    SAFEARRAY* users = nullptr;
    ASSERT_EQ(diagram->GetUsers(&users), S_OK);
    LONG ub = -1;
    SafeArrayGetUBound(users, 2, &ub);
    EXPECT_EQ(ub, 2); // three rows: alice 1, alice 2, bob 1
    // Indices are given as column, then row. This reads column 0, the client, of the third row,
    // which was added last.
    LONG at[2] = {0, 2};
    CComVariant client;
    SafeArrayGetElement(users, at, &client);
    EXPECT_EQ(CComBSTR(client.bstrVal), u"bob");
    SafeArrayDestroy(users);
    // Bob is still the current client, so this removes his row with status 1 and leaves alice's
    // row of the same status, which is removed separately below.
    ASSERT_EQ(diagram->RemoveUser(CComVariant(u"1")), S_OK);
    store().SetCurrentClient(u"alice");
    ASSERT_EQ(diagram->RemoveUser(CComVariant(u"1")), S_OK);
    ASSERT_EQ(diagram->RemoveUser(CComVariant(u"2")), S_OK);
    ASSERT_EQ(diagram->GetUsers(&users), S_OK);
    ExpectNoRows(users, 2);
}

TEST_F(DatabaseTest, PropertyBagReadAnswersFalseForAbsentEntries)
{
    ComPtr<LMPropertyBag> bag;
    ASSERT_EQ(Obj(d.diagram)->GetPropertyBag(&bag), S_OK);
    CComVariant v;
    EXPECT_EQ(bag->Read(CComVariant(u"InitialCount"), &v), S_FALSE);
    ASSERT_EQ(bag->SetValue(CComVariant(u"InitialCount"), CComVariant(5)), S_OK);
    // After SetValue the entry can be fetched. Before it, Read answered S_FALSE, so an absent
    // entry is a normal result and not a failure.
    EXPECT_EQ(bag->Get(CComVariant(u"InitialCount"), &v), S_OK);
    EXPECT_EQ(v.lVal, 5);
    EXPECT_EQ(bag->Read(CComVariant(u"initialcount"), &v), S_FALSE); // names are exact
    ASSERT_EQ(Obj(d.diagram)->ClearPropertyBag(), S_OK);
    // The bag handle was fetched before the clearing and still works. It shows the object's
    // current entries and not a snapshot.
    EXPECT_EQ(bag->Read(CComVariant(u"InitialCount"), &v), S_FALSE);
}

TEST_F(DatabaseTest, MethodsByNameComeFromTheRegistry)
{
    VARIANT_BOOL has = VARIANT_TRUE;
    ComPtr<LMClass> pipe;
    ASSERT_EQ(db->ClassLibraryObject()->GetClass(CComBSTR(u"Pipe"), &pipe), S_OK);
    EXPECT_EQ(pipe->HasMethod(CComBSTR(u"CopyPipe"), &has), S_OK);
    EXPECT_EQ(has, VARIANT_FALSE);
    // The method is registered on the base class after the handle to Pipe was obtained. The handle
    // finds it all the same, so the lookup happens at the time of the call and climbs to base
    // classes.
    db->Library().RegisterMethod(u"PipeItem", u"CopyPipe", [](LMObject*, SAFEARRAY*, VARIANT* result) {
        result->vt = VT_I4;
        result->lVal = 42;
        return S_OK;
    });
    EXPECT_EQ(pipe->HasMethod(CComBSTR(u"copypipe"), &has), S_OK);
    EXPECT_EQ(has, VARIANT_TRUE); // inherited from PipeItem
    ComPtr<LMObject> p;
    ASSERT_EQ(pipe->CreateInstance(&p), S_OK);
    CComVariant result;
    // The argument array may be null for a method that takes none. The registered function fills
    // the caller's result variant itself.
    ASSERT_EQ(p->InvokeMethod(CComBSTR(u"CopyPipe"), nullptr, &result), S_OK);
    EXPECT_EQ(result.lVal, 42);
    EXPECT_EQ(p->InvokeMethod(CComBSTR(u"Missing"), nullptr, &result), DISP_E_MEMBERNOTFOUND);
}

TEST_F(DatabaseTest, MembershipAnswersVariantTrueForAncestors)
{
    struct Row { ObjectId id; const char16_t* cls; VARIANT_BOOL expected; } rows[] = {
        {d.symbol1, u"DrawnElement", VARIANT_TRUE}, {d.symbol1, u"representation", VARIANT_TRUE},
        {d.symbol1, u"DrawingItem", VARIANT_TRUE},  {d.labelSymbol, u"Representation", VARIANT_FALSE},
        {d.connection, u"Connection", VARIANT_TRUE}, {d.diagram, u"Schematic", VARIANT_FALSE},
        {d.diagram, u"NoSuchClass", VARIANT_FALSE},
    };
    for (const auto& r : rows) {
        // The starting value 7 is neither VARIANT_TRUE, which is -1, nor VARIANT_FALSE, which is
        // 0. An answer left unwritten, or a plain 1 given for true, fails the comparison.
        VARIANT_BOOL member = 7;
        // An unknown class name gives S_OK with VARIANT_FALSE, so a caller cannot tell a misspelt
        // class from one the object does not belong to.
        EXPECT_EQ(Obj(r.id)->IsMemberOf(CComVariant(r.cls), &member), S_OK);
        EXPECT_EQ(member, r.expected) << ToUtf8(r.cls);
    }
}

TEST_F(DatabaseTest, AMissingAttributeGivesNoAttributeObject)
{
    CComVariant v;
    EXPECT_EQ(Obj(d.diagram)->GetAttribute(CComBSTR(u"NoSuchAttribute"), CComVariant(), &v), S_FALSE);
    EXPECT_EQ(v.vt, VT_EMPTY);
    // Parent is derived from the owner and refuses writes.
    auto parent = Attr(d.symbol1, u"Parent");
    // No Parent value was written. The schematic is answered because it owns symbol1, which is
    // also why the write below is refused.
    EXPECT_EQ(Recorder::Id(QueryTo<LMObject>(Value(parent.Get()).pdispVal).Get()), d.schematic);
    EXPECT_EQ(parent->PutValue(CComVariant(), CComVariant(), CComVariant(1)), E_ACCESSDENIED);
    // A text into an object attribute is refused.
    EXPECT_EQ(Attr(d.symbol1, u"Represents")->PutValue(CComVariant(), CComVariant(), CComVariant(u"x")), DISP_E_TYPEMISMATCH);
}

TEST_F(DatabaseTest, SlotMetadataBelongsToTheSlotAndUnitsConvert)
{
    auto size = Attr(build.Create(u"Nozzle"), u"NominalSize");
    ASSERT_EQ(size->PutPrefix(CComVariant(), CComBSTR(u"DN")), S_OK); // metadata without a value
    // The lock is a mark on the slot. The write that follows still succeeds, so this call alone
    // does not keep a value from being changed.
    ASSERT_EQ(size->Lock(CComVariant()), S_OK);
    ASSERT_EQ(size->PutValue(CComVariant(0), CComVariant(u"mm"), CComVariant(u"100")), S_OK);
    // The text 100 is read as millimetres and stored in metres: 100 / 1000 = 0.1. Reading with mm
    // converts back to 100.
    EXPECT_DOUBLE_EQ(Value(size.Get()).dblVal, 0.1); // stored in SI
    CComVariant mm;
    ASSERT_EQ(size->GetValue(CComVariant(), CComVariant(u"mm"), &mm), S_OK);
    EXPECT_DOUBLE_EQ(mm.dblVal, 100.0);
    ASSERT_EQ(size->UnsetValue(CComVariant()), S_OK); // clears the value only
    CComBSTR prefix;
    ASSERT_EQ(size->GetPrefix(CComVariant(), &prefix), S_OK);
    // The prefix was set before there was a value, and it outlasts both the write and the unset.
    // The lock is checked below for the same reason.
    EXPECT_EQ(prefix, u"DN");
    VARIANT_BOOL locked = VARIANT_FALSE;
    ASSERT_EQ(size->IsLocked(CComVariant(), &locked), S_OK);
    EXPECT_EQ(locked, VARIANT_TRUE);
}

TEST_F(DatabaseTest, AnObjectWithoutPrivilegeRowsAnswersAnArrayOfNoRows)
{
    SAFEARRAY* rows = nullptr;
    ASSERT_EQ(Obj(d.diagram)->GetPrivileges(&rows), S_OK);
    ExpectNoRows(rows, 3);
}

TEST_F(DatabaseTest, PrivilegesAreCheckedAlongTheOwners)
{
    // The name and the row are put straight into the stored record, which sets up the refusal
    // without going through a handle.
    ObjectRecord* set = store().Find(d.documentSet);
    set->name = u"Set A";
    set->privileges.push_back({u"CheckDocument", CComVariant(0)});
    SAFEARRAY* rows = nullptr;
    ASSERT_EQ(Obj(d.documentSet)->GetPrivileges(&rows), S_OK);
    // Column 1 of row 0 holds the name of the privilege. As with users, the column index comes
    // first.
    LONG at[2] = {1, 0};
    CComVariant name;
    SafeArrayGetElement(rows, at, &name);
    EXPECT_EQ(CComBSTR(name.bstrVal), u"CheckDocument");
    SafeArrayDestroy(rows);
    CComBSTR denier;
    VARIANT_BOOL allowed = VARIANT_TRUE;
    ASSERT_EQ(Obj(d.diagram)->CheckPrivilegeAlong(CComBSTR(u"Owner"), CComBSTR(u"CheckDocument"), &denier, &allowed), S_OK);
    // The diagram has no privilege rows of its own. The check follows Owner upward and finds the
    // refusal at the document set, whose name is returned as the denier.
    EXPECT_EQ(allowed, VARIANT_FALSE);
    EXPECT_EQ(denier, u"Set A");
    // The string is emptied before its address is passed again, because the call writes a new
    // pointer over it without freeing the old one.
    denier.Empty();
    ASSERT_EQ(Obj(d.diagram)->CheckPrivilegeAlong(CComBSTR(u"Owner"), CComBSTR(u"IssueDocument"), &denier, &allowed), S_OK);
    // No object on the way up has a row for IssueDocument, and a privilege that nothing refuses is
    // allowed.
    EXPECT_EQ(allowed, VARIANT_TRUE);
}

TEST_F(DatabaseTest, ChangeLogListsWhatChangedSinceTheLastSave)
{
    // This sets the starting point. Without it the objects made by the fixture could appear among
    // the changes.
    store().MarkSaved();
    build.SetText(d.item1, u"ItemNumber", u"X");
    ASSERT_EQ(store().Delete(d.item2), S_OK);
    std::set<ObjectId> expected{d.item1, d.item2, d.symbol2}; // symbol2 lost its Represents target
    // A deleted object stays in the log by its id, so a save can tell that it is gone, and an
    // object changed merely as a consequence of that deletion is listed too.
    EXPECT_EQ(store().ChangedObjects(), expected);
    store().MarkSaved();
    EXPECT_TRUE(store().ChangedObjects().empty());
}

TEST_F(DatabaseTest, ClaimStatusChangesAreNotified)
{
    ASSERT_EQ(store().SetClaimStatus(d.item1, 1), S_OK);
    EXPECT_TRUE(recorder.Saw("claim " + std::to_string(d.item1)));
    LONG status = 0;
    ASSERT_EQ(Obj(d.item1)->IsClaimed(VARIANT_FALSE, &status), S_OK);
    EXPECT_EQ(status, 1);
}

} // namespace
} // namespace objectdb::test
