// The documents and statuses that show an object.
#include <set>
#include "events/eventsfixture.h"
#include "events/graphicsdocuments.h"

// Checks which documents and review statuses show a given object, from the frame that holds it up
// to the diagram. The fixture gives the diagram one frame per status, adds a second document to
// the current frame, and keeps one frame in a folder where it has no status. Status numbers index
// both frames and kFrameAttributes, so the two must stay in step. Retrieve turns the service's
// answer into plain sets that the table of cases can compare.
class GraphicsDocumentsTest : public EventsTest {
protected:
    void SetUp() override
    {
        EventsTest::SetUp();
        shared = Build().Create(u"Diagram");
        Build().Add(schematic, u"Documents", shared);
        for (LONG status : {2, 3, 4}) {
            frames[status] = Build().Create(u"Schematic");
            Build().SetObject(diagram, kFrameAttributes[status], frames[status]);
        }
        // A folder holds this frame instead of a diagram attribute, which gives it status 0.
        objectdb::ObjectId folder = Build().Create(u"Folder");
        frames[0] = Build().CreateIn(folder, u"SubFolders", u"Schematic");
    }

    struct Found {
        std::set<LONG> documents;
        std::set<LONG> statuses;
        bool operator==(const Found&) const = default;
    };
    /// Documents are held in pointer order: compared as a set of ids, each held once.
    Found Retrieve(objectdb::ObjectId id)
    {
        ObjectPtrSet<LMObject> documents;
        SortedIdSet statuses;
        EXPECT_EQ(LMDBPFDSvcs::RetrieveGraphicsDocument(*main, Obj(id), documents, statuses), S_OK);
        Found found;
        for (LONG i = 0; i < documents.Count(); ++i) found.documents.insert(GetObjectId(documents[i]));
        // The id set merges repeats, so a document held twice makes it smaller than the service's
        // own count.
        EXPECT_EQ(found.documents.size(), static_cast<size_t>(documents.Count())) << "a document held twice";
        found.statuses.insert(statuses.begin(), statuses.end());
        return found;
    }

    // Indexed by status. Entry 0 is null because no diagram attribute stands for status 0.
    static constexpr const OLECHAR* kFrameAttributes[] = {nullptr, u"CurrentSchematic", u"SubmittedSchematic",
                                                          u"CheckedSchematic", u"IssuedSchematic"};
    objectdb::ObjectId shared = 0;
    objectdb::ObjectId frames[5] = {};
};

TEST_F(GraphicsDocumentsTest, AFrameShowsTheStatusOfTheAttributeThatHoldsIt)
{
    // SetUp leaves slot 1 at 0, since the base fixture already made the current frame.
    frames[1] = schematic;
    for (LONG status : {0, 1, 2, 3, 4}) EXPECT_EQ(main->GetGraphicsDocumentStatus(Obj(frames[status])), status);
    // A null frame raises an error, whereas a frame of no status simply answers 0.
    EXPECT_EQ(Raised([&] { main->GetGraphicsDocumentStatus(nullptr); }), E_FAIL);
    EXPECT_EQ(raisedDesc, u"No schematic frame passed to Main::GetGraphicsDocumentStatus");
}

TEST_F(GraphicsDocumentsTest, FindsTheDocumentsAndStatusesThatShowAnObject)
{
    objectdb::ObjectId loose = Build().Create(u"ObjectSymbol");
    objectdb::ObjectId looseLabel = Build().CreateIn(loose, u"LabelSymbols", u"LabelSymbol");
    // Lies on the folder's frame, so it is drawn on a schematic and still shows nowhere.
    objectdb::ObjectId filed = Build().CreateIn(frames[0], u"DrawnElements", u"ObjectSymbol");
    objectdb::ObjectId onIssued = Build().CreateIn(frames[4], u"DrawnElements", u"ObjectSymbol");
    objectdb::ObjectId attached = Build().CreateIn(symbols[0], u"LabelSymbols", u"LabelSymbol");
    objectdb::ObjectId fitting = Build().CreateIn(symbols[0], u"Fittings", u"ObjectSymbol");
    objectdb::ObjectId fittingLabel = Build().CreateIn(fitting, u"LabelSymbols", u"LabelSymbol");
    // Lists the mark-up on the issued frame as well, so its expected statuses are 1 and 4.
    Build().Add(frames[4], u"MarkUp", markup[0]);
    const Found onCurrent{{diagram, shared}, {1}};
    const struct {
        const char* name;
        objectdb::ObjectId object;
        Found found;
    } cases[] = {
        {"a symbol on the current frame shows in the frame's documents", symbols[0], onCurrent},
        {"a label of a symbol is found through the symbol", attached, onCurrent},
        {"so is a label of a fitting of a symbol", fittingLabel, onCurrent},
        {"a frame that lists no document shows its owner's", onIssued, {{diagram}, {4}}},
        {"mark-up shows on every frame that lists it", markup[0], {{diagram, shared}, {1, 4}}},
        {"an object no schematic holds shows nowhere", loose, {}},
        {"nor does a part of it", looseLabel, {}},
        {"a frame of no status shows nothing", filed, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Retrieve(c.object), c.found);
    }
}
