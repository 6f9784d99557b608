// The handlers of delete events, driven by real deletions in host calls: what a deleted diagram,
// drawn element or plant object takes along, what stays, and what a viewer of the diagram hears.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>
#include "events/eventsfixture.h"
#include "stubobject.h"
#include "win/winutf.h"

namespace {

using objectdb::ObjectId;

/// An item whose ConnectionLinks are a real attribute of integers: the database keeps no value
/// that is not an object in a link list, and the handler must still refuse one.
class IntegerLinksItem : public StubObject {
public:
    // The test fills both before the handler runs: cls is taken from a real object, and links is a
    // live attribute of another one, so the handler reads genuine database values through a stub.
    ComPtr<LMClass> cls;
    ComPtr<LMAttribute> links;
    HRESULT GetId(LONG* id) override
    {
        *id = 0;
        return S_OK;
    }
    // CopyTo adds a reference for the caller, so the stub's own pointer stays valid over repeated
    // calls.
    HRESULT GetClass(LMClass** out) override { return cls.CopyTo(out); }
    HRESULT GetAttribute(BSTR name, VARIANT, VARIANT* value) override
    {
        // Cleared before the name is checked, so a caller asking for another attribute gets an
        // empty variant along with S_FALSE.
        VariantInit(value);
        if (std::u16string_view(name, SysStringLen(name)) != u"ConnectionLinks") return S_FALSE;
        // The variant takes over the reference that CopyTo adds, and clearing the variant releases
        // it.
        value->vt = VT_DISPATCH;
        return links.CopyTo(reinterpret_cast<LMAttribute**>(&value->pdispVal));
    }
};

// Deletes objects in host calls made as alice, who views the diagram, and reads back what the call
// reported, which Delete events it sent and what is left in the database. Helpers build the drawn
// elements and tags that the deletions start from.
class DeleteHandlersTest : public EventsTest {
protected:
    void SetUp() override
    {
        EventsTest::SetUp();
        View(u"alice", 1);
    }
    /// Deletes the object in a host call of alice's, as another program does.
    lmhost::CallResult Deleted(ObjectId id)
    {
        ComPtr<LMObject> object = Obj(id);
        // This empty call flushes pending announcements. Without it they would be mixed into the
        // result of the deletion, and the tests compare that result exactly.
        host->Run([] { return S_OK; }); // what the fixture built is announced first
        return host->Run([&] { return object->Delete(); }, u"alice");
    }
    /// The elements the Delete events of the call name, sorted.
    static std::vector<std::u16string> DeletedOnPages(const lmhost::CallResult& r)
    {
        // The ids of every receiver and every text go into one list with duplicates kept, so an
        // element announced twice fails the comparison.
        std::vector<std::u16string> ids;
        for (const auto& received : r.events)
            for (const std::u16string& text : received.second)
                for (const auto& element : ParsedXml(text).Select(u"/ModifyDoc/Delete/AnnotationElement")) {
                    CComVariant id;
                    element->getAttribute(CComBSTR(u"ServerReference"), &id);
                    ids.push_back(std::u16string(id.bstrVal));
                }
        // The ids are sorted as text, not as numbers: "10" comes before "9". An expected list of
        // several ids must therefore go through Sorted, which uses the same order.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    static std::vector<std::u16string> Sorted(std::vector<std::u16string> ids)
    {
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    /// The integer values of an attribute, in order.
    std::vector<LONG> Integers(ObjectId id, const OLECHAR* name)
    {
        ComPtr<LMAttribute> attribute;
        GetAttributeObject(Obj(id), name, attribute);
        std::vector<LONG> values;
        // Positions in an attribute count from 1, and the count itself is the last position.
        for (LONG i = 1; i <= GetAttributeValueCount(attribute.Get()); ++i)
            values.push_back(GetAttributeIntegerAt(attribute.Get(), i));
        return values;
    }
    ObjectId DrawnOn(ObjectId frame, const char16_t* cls, ObjectId represents = 0)
    {
        ObjectId element = Build().CreateIn(frame, u"DrawnElements", cls);
        // With represents left at 0 the relation is never set, which gives an element that draws
        // nothing.
        if (represents) Build().SetObject(element, u"Represents", represents);
        return element;
    }
    /// A label symbol owned by the element and listed in its frame, as the diagram shows it.
    ObjectId TagOf(ObjectId element, ObjectId frame)
    {
        ObjectId tag = Build().CreateIn(element, u"LabelSymbols", u"LabelSymbol");
        Build().Add(frame, u"DrawnElements", tag);
        return tag;
    }
    // The position as its XML text, which is empty once the handler has let go of it.
    std::u16string Position(ObjectId link)
    {
        ComPtr<LMAttribute> position;
        GetAttributeObject(Obj(link), u"ConnectionPosition", position);
        return std::u16string(GetAttributeXMLTextBSTR(position).View());
    }
};

} // namespace

TEST_F(DeleteHandlersTest, ADeletedDiagramForgetsItsLabelsAndTakesAFrameOfItsOwnWithTheSheetConnectorsDrawnThere)
{
    for (bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "a frame shared with another diagram" : "a frame of its own");
        objectdb::Builder build = Build();
        // The fixture's own frame serves as the shared one, so another diagram still needs it
        // after the deletion. A new frame is held by the deleted diagram alone.
        ObjectId frame = shared ? schematic : build.Create(u"Schematic");
        ObjectId gone = build.CreateIn(documentSet, u"SharedDocuments", u"Diagram");
        build.SetObject(gone, u"CurrentSchematic", frame);
        // Dave views the diagram that is about to go. Without a viewer there, the check for no
        // events would pass even if the handler sent some.
        View(u"dave", 1, gone);
        ObjectId symbol = DrawnOn(frame, u"LabelSymbol");
        // The deleted diagram is listed twice on purpose. One entry is taken out and the other
        // stays, so 5, gone, gone becomes 5, gone.
        const LONG hiddenOn[] = {5, static_cast<LONG>(gone), static_cast<LONG>(gone)};
        for (LONG i = 0; i < 3; ++i) build.Set(symbol, u"HiddenOn", CComVariant(hiddenOn[i]), i + 1);
        ObjectId mine = build.CreateIn(symbol, u"Labels", u"Label");
        ObjectId other = build.CreateIn(symbol, u"Labels", u"Label");
        // The two labels differ only in their DiagramId. On a shared frame that decides which one
        // goes: the label of the deleted diagram does, the label of the remaining diagram stays.
        build.Set(mine, u"DiagramId", CComVariant(static_cast<LONG>(gone)))
            .Set(other, u"DiagramId", CComVariant(static_cast<LONG>(diagram)));
        ObjectId sheetConnector = build.Create(u"SheetConnector");
        DrawnOn(frame, u"DrawingConnector", sheetConnector);
        ObjectId instrument = build.Create(u"Instrument");
        DrawnOn(frame, u"ObjectSymbol", instrument);

        lmhost::CallResult r = Deleted(gone);
        EXPECT_EQ(r.hr, S_OK);
        EXPECT_EQ(Messages(r, lmhost::HostMessage::Kind::Error), std::vector<std::u16string>{});
        EXPECT_TRUE(r.events.empty()) << "a deleted diagram sends nothing";
        EXPECT_FALSE(Exists(mine));
        // The three share one fate: all stay with a shared frame, and all go with a frame of the
        // diagram's own. The instrument stays in both cases, although its symbol was drawn on the
        // same frame.
        for (ObjectId id : {frame, symbol, sheetConnector}) EXPECT_EQ(Exists(id), shared) << id;
        EXPECT_TRUE(Exists(instrument)) << "a frame that goes whole takes its drawings only";
        if (!shared) continue;
        EXPECT_TRUE(Exists(other));
        EXPECT_EQ(Integers(symbol, u"HiddenOn"), (std::vector<LONG>{5, static_cast<LONG>(gone)}));
    }
}

TEST_F(DeleteHandlersTest, ADrawingConnectorTakesItsSheetConnectorAndIsDeletedFromThePageUnlessItDrawsNothing)
{
    // Each case adds one relation to the one before: first no sheet connector is drawn, then one
    // is, then the drawing is also linked to a diagram.
    const struct {
        const char* what;
        bool draws, linked;
    } cases[] = {{"drawing nothing", false, false}, {"unlinked", true, false}, {"linked", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectId sheetConnector = Build().Create(u"SheetConnector");
        ObjectId drawing = DrawnOn(schematic, u"DrawingConnector", c.draws ? sheetConnector : 0);
        if (c.linked) Build().SetObject(drawing, u"LinkedDiagram", Build().Create(u"Diagram"));

        lmhost::CallResult r = Deleted(drawing);
        EXPECT_EQ(r.hr, S_OK) << "a failed handler never stops the deletion";
        EXPECT_FALSE(Exists(drawing));
        EXPECT_EQ(Messages(r, lmhost::HostMessage::Kind::Error), std::vector<std::u16string>{});
        // A link that never had a connection has nothing to split: the link alone is undone, and
        // the sheet connector goes all the same.
        EXPECT_EQ(Messages(r, lmhost::HostMessage::Kind::Report), std::vector<std::u16string>{});
        // When the drawing represents nothing, the sheet connector made above is unrelated to it
        // and stays. No Delete event is sent either, though the drawing itself is gone.
        EXPECT_EQ(Exists(sheetConnector), !c.draws);
        EXPECT_EQ(DeletedOnPages(r), c.draws ? Ids({drawing}) : std::vector<std::u16string>{});
    }
}

TEST_F(DeleteHandlersTest, TheLastDrawingOfAnItemTakesTheLabelSymbolsOfItsLabelsAndTheItemStays)
{
    objectdb::Builder build = Build();
    ObjectId item = build.Create(u"Equipment");
    // Two symbols draw the same item, so the first deletion leaves it drawn and only the second
    // removes its last drawing.
    build.SetObject(symbols[1], u"Represents", item).SetObject(symbols[2], u"Represents", item);
    ObjectId tag = TagOf(symbols[1], schematic);
    // A label symbol's label among the item's data views, and a label the item keeps itself.
    ObjectId labelSymbol = DrawnOn(schematic, u"LabelSymbol");
    ObjectId shown = build.CreateIn(item, u"DataViews", u"Label");
    // The label is now held from two sides, by the item's data views and by the label symbol. This
    // ties the label symbol to the item, which it does not represent itself.
    build.Add(labelSymbol, u"Labels", shown);
    ObjectId kept = build.CreateIn(item, u"DataViews", u"Label");

    lmhost::CallResult first = Deleted(symbols[1]);
    // The tag goes with the symbol that owns it, whether or not other drawings of the item remain.
    EXPECT_EQ(DeletedOnPages(first), Sorted(Ids({symbols[1], tag})));
    EXPECT_TRUE(Exists(labelSymbol)) << "the item is still drawn";
    lmhost::CallResult last = Deleted(symbols[2]);
    EXPECT_EQ(DeletedOnPages(last), Sorted(Ids({symbols[2], labelSymbol})));
    for (const lmhost::CallResult* r : {&first, &last})
        EXPECT_EQ(Messages(*r, lmhost::HostMessage::Kind::Error), std::vector<std::u16string>{});
    EXPECT_FALSE(Exists(labelSymbol));
    EXPECT_TRUE(Exists(item));
    EXPECT_TRUE(Exists(kept));
}

TEST_F(DeleteHandlersTest, AnItemTakesItsDrawingsAndLetsGoOfItsConnectionPositionsAndAHoldIsTold)
{
    for (const char16_t* cls : {u"Hold", u"Equipment"}) {
        SCOPED_TRACE(std::string(ToUtf8(cls)));
        objectdb::Builder build = Build();
        ObjectId item = build.Create(cls);
        ObjectId symbol = DrawnOn(schematic, u"ObjectSymbol", item);
        ObjectId tag = TagOf(symbol, schematic);
        ObjectId connection = build.Create(u"PFDConnection");
        ObjectId links[2];
        for (int i = 0; i < 2; ++i) {
            // Both links point at the item, and its ConnectionLinks list them in the order made:
            // links[0] in slot 1, links[1] in slot 2.
            links[i] = build.CreateIn(connection, i == 0 ? u"StartLink" : u"EndLink", u"ConnectionLink");
            build.SetObject(links[i], u"Item", item).SetText(links[i], u"ConnectionPosition", u"Top");
        }
        // The item's first link slot emptied: it is passed over.
        ComPtr<LMAttribute> itemLinks;
        GetAttributeObject(Obj(item), u"ConnectionLinks", itemLinks);
        // Unsetting empties slot 1 but does not move slot 2 up, so the handler meets the gap first
        // and must go on past it.
        ASSERT_EQ(host->Run([&] { return itemLinks->UnsetValue(CComVariant(LONG{1})); }).hr, S_OK);

        lmhost::CallResult r = Deleted(item);
        EXPECT_EQ(r.hr, S_OK);
        EXPECT_EQ(Messages(r, lmhost::HostMessage::Kind::Error), std::vector<std::u16string>{});
        EXPECT_EQ(Messages(r, lmhost::HostMessage::Kind::ObjectMessage),
                  std::u16string(cls) == u"Hold" ? std::vector<std::u16string>{u"This hold was deleted"}
                                                 : std::vector<std::u16string>{});
        // Told once the call committed, with the hold gone: it still names the hold.
        for (const lmhost::HostMessage& m : r.messages) {
            if (m.kind == lmhost::HostMessage::Kind::ObjectMessage) {
                EXPECT_EQ(m.objectId, item);
            }
        }
        EXPECT_EQ(DeletedOnPages(r), Sorted(Ids({symbol, tag})));
        // The item no longer reaches links[0] through its emptied slot, so that position stays
        // "Top". links[1] is still listed in slot 2 and has its position cleared.
        EXPECT_EQ(Position(links[0]), u"Top");
        EXPECT_EQ(Position(links[1]), u"");
    }
}

TEST_F(DeleteHandlersTest, ADrawingCopiedToAReviewFrameGoesAloneLeavingTheLiveModelWhole)
{
    // Alice already views status 1 from SetUp. She needs status 2 as well, or deletions on the
    // review frame would have no viewer to tell.
    View(u"alice", 2);
    for (LONG status : {1, 2}) {
        SCOPED_TRACE(status);
        objectdb::Builder build = Build();
        ObjectId frame = schematic;
        if (status == 2) {
            frame = build.Create(u"Schematic");
            // Being the diagram's submitted schematic is what sets this frame apart from the live
            // one; the drawings on it are built the same way in both rounds.
            build.SetObject(diagram, u"SubmittedSchematic", frame);
        }
        ObjectId valve = build.Create(u"PipeItem");
        ObjectId fittingNode = build.Create(u"FittingNode");
        build.SetObject(valve, u"FittingNode", fittingNode);
        ObjectId valveSymbol = DrawnOn(frame, u"ObjectSymbol", valve);
        ObjectId sheetConnector = build.Create(u"SheetConnector");
        ObjectId drawing = DrawnOn(frame, u"DrawingConnector", sheetConnector);

        for (ObjectId element : {valveSymbol, drawing}) {
            lmhost::CallResult r = Deleted(element);
            EXPECT_EQ(Messages(r, lmhost::HostMessage::Kind::Error), std::vector<std::u16string>{});
            // The page hears of the deleted element alone in both rounds, even on the live frame,
            // where a model object goes with it.
            EXPECT_EQ(DeletedOnPages(r), Ids({element}));
        }
        // On the live frame the valve's symbol takes the fitting node and the drawing connector
        // takes the sheet connector. On the review frame both stay. The valve itself outlives its
        // symbol either way.
        EXPECT_EQ(Exists(fittingNode), status != 1);
        EXPECT_EQ(Exists(sheetConnector), status != 1);
        EXPECT_TRUE(Exists(valve));
    }
}

TEST_F(DeleteHandlersTest, AConnectionLinkThatIsNoObjectStopsTheHandlerAfterAnEmptyOneIsPassedOver)
{
    // The links: an emptied value, then the integer 7.
    ObjectId holder = Build().Create(u"LabelSymbol");
    // HiddenOn holds plain integers, so it can stand in for a link list with a value that is no
    // object. The 3 only fills position 1 until it is unset below.
    Build().Set(holder, u"HiddenOn", CComVariant(LONG{3}), 1).Set(holder, u"HiddenOn", CComVariant(LONG{7}), 2);
    ComPtr<CComObject<IntegerLinksItem>> item = MakeComObject<IntegerLinksItem>();
    GetAttributeObject(Obj(holder), u"HiddenOn", item->links);
    ASSERT_EQ(host->Run([&] { return item->links->UnsetValue(CComVariant(LONG{1})); }).hr, S_OK);
    // The class comes from a real Equipment, so the handler has a genuine class to examine before
    // it gets to the links.
    item->cls = GetObjectClass(Obj(Build().Create(u"Equipment")));

    // The handler is called directly, so its own failure becomes the result of the call. In a real
    // deletion the object would go all the same and the failure would not show in hr.
    lmhost::CallResult r = host->Run([&] { return LMDBPFDSvcs::OnDeleteItemsWithClientIds(*main, item.Get()); });
    EXPECT_EQ(r.hr, DISP_E_TYPEMISMATCH);
    std::vector<std::u16string> errors = Messages(r, lmhost::HostMessage::Kind::Error);
    // Exactly one error shows that the empty first position raised none and that the integer 7 was
    // reported once.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(FirstDesc(errors[0]), u"Cannot coerce attribute value into an object");
}
