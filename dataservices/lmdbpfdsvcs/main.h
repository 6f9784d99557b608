#pragma once
/// Main: the one creatable class of the module. The host creates it, hands it its context
/// (ILMQDataService::Initialise) and sends it requests, database events and field triggers;
/// scripts reach it through ILMDBPFDSvcsMain. It carries the name table that every XML reader
/// and writer of the service takes its names from, and the state the diagram subsystems keep
/// between and during requests.
///
/// The rules, handlers and writers of the other subsystems are members of Main where they are
/// called Main::X; request entries are free functions (requests.h).

#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>
#include "containers.h"
#include "dataserviceimpl.h"
#include "events/hostmessages.h"
#include "host/lmdbquery.h"
#include "lmdbpfdsvcs.h"
#include "mainnames.h"
#include "objectdb/objectdb.h"
#include "privileges/requestprivileges.h"

struct FieldEvaluationContext;
struct PageIdLists;
class QueuedModifyEvents;
struct SubmittedCopies;
class LMQApplicationEventImpl;
namespace LMDBPFDSvcs {
class WriteJudge;
}

class Main : public LMQDataServiceCoClass<Main, ILMDBPFDSvcsMain, kILMDBPFDSvcsMainFacts, kMainClassFacts> {
public:
    Main();
    ~Main() override;
    Main(const Main&) = delete;
    Main& operator=(const Main&) = delete;

    /// Allocates the empty text and the name table; E_OUTOFMEMORY when a text cannot be made.
    HRESULT FinalConstruct();

    /// The request map: sixty requests and a terminator (requestmap.cpp).
    static const DataServiceMapEntry<Main>* GetDataServiceMap();
    // ---- Who may do what (privileges/: the rule is stated once, in its README)
    // Each member here forwards to the judge Main owns (privileges/writejudge.h).
    /// The privilege frame of every request (called by the dispatch, the abort handler's too):
    /// calls the handler, never reading the request's text (the handler checks on what it
    /// resolved); a refused read becomes S_OK with no answer (its message went to the user as the
    /// open's does), when the request is the call's own and that refusal its only one.
    HRESULT ServeAuthorised(const std::function<HRESULT()>& handler);
    /// An early check of the diagrams a request or method names and acts on as a whole: the
    /// client must hold the need on each diagram given (null entries are skipped: a diagram not
    /// found is the caller's own failure to report). A refused write raises E_ACCESSDENIED
    /// naming the privilege and the diagram, told to the host; a refused read inside a request
    /// raises a failure the request's frame answers as the open's refusal, and in an automation
    /// method E_ACCESSDENIED ("view drawing"). A passed check admits nothing; where anything
    /// else a call writes lands is the judge's alone. With the host setting
    /// "Privileges::EarlyChecks" "Off" the write checks pass and the judge alone decides.
    void Authorise(LMDBPFDSvcs::PrivilegeNeed need, std::initializer_list<LMObject*> diagrams);
    /// The need on every diagram each object belongs to (global for one no diagram shows),
    /// whatever the setting: for what no judge sees, a read's answer and a write made after the
    /// call is committed.
    void AuthoriseDrawingsOf(LMDBPFDSvcs::PrivilegeNeed need, const std::vector<ComPtr<LMObject>>& objects);
    /// The need of what no write set sees and that names no diagram (the database's own command):
    /// the client's own global privilege, whatever the setting.
    void AuthoriseGlobal(LMDBPFDSvcs::PrivilegeNeed need);
    /// The editor's mark-up rule for a message on the diagram: admits the call's writes of
    /// mark-up on each diagram showing its frame that the client may mark up or author. Answers
    /// whether the client holds "Markup Drawing" but not "Author Drawing" on the diagram: it may
    /// then change only frames that are mark-up before and after its message.
    bool AdmitMarkUpOnly(LMObject* diagram);
    /// Whether the thread's failure description carries the refusal a check has told the user
    /// already: the frames around the check then tell it no second time.
    bool IsToldRefusal(const OLECHAR* description) const;
    /// A review's own privilege test of the diagram passed (check, issue): admits what the review
    /// step writes there.
    void AdmitReview(LMObject* diagram);
    /// The call keeps the plant in step with what it reads: admits upkeep, wherever it reaches.
    void AdmitUpkeep();
    /// The call's transaction is about to change, for the first time, an object it did not make.
    void NoteWriteTarget(LMObject* object);
    /// Judges what the client's call wrote, before the host commits it; raises E_ACCESSDENIED
    /// naming the first diagram refused, or the first refusal raised in the call, whoever caught
    /// it on the way. The host's own calls pass.
    void JudgeWrites();
    /// A top-level call ended: what it noted, admitted, refused and told goes.
    void ForgetWrites();

    /// A name of the table (owned by Main; valid while it lives).
    BSTR Name(MainName name) const noexcept { return m_names[static_cast<size_t>(name)]; }

    // ---- ILMQDataService: the work the host hands over
    /// Registers the service, its privileges, object services and event subscriptions.
    HRESULT RegisterWithHost(LMQRegistrar* registrar) override;
    /// A field trigger fired: a modify event of the label's frame to every document and status
    /// that shows it; with m_fieldPropagation the new texts to its checked (else issued) copy;
    /// the trigger's keys recorded anew. A null trigger: E_POINTER; no frame: nothing. A failure
    /// is reported to the host too.
    HRESULT ProcessTrigger(LMQTrigger* trigger, LMQContext* context) override;
    /// Kind 7: a new LMDiagramServices; kind 8: a new LMDocumentSetServices.
    HRESULT GetObjectServices(LONG kind, VARIANT reserved, IDispatch* item, LMQContext* context,
                              IDispatch** services) override;
    /// Forgets the events it indexed in the host's queue and lets go of the host's pointers.
    HRESULT Terminate() override;
    /// Routes a subscribed database event to its handler by code; codes 7, 8 and unknown codes
    /// do nothing. Code 3 reaches OnChangeSheetSize only for the attribute "SheetSize" (exact case).
    HRESULT OnEvent(LONG code, LMObject* object, VARIANT eventInfo) override;

    // ---- Handlers of database events (code in brackets)
    HRESULT OnCreateObject(LMObject* object);                                     // 1
    HRESULT OnChangeGraphicAttribute(LMObject* object, LMAttribute* attribute);   // 2
    HRESULT OnChangeSheetSize(LMObject* object);                                  // 3
    HRESULT OnDeleteDiagrams(LMObject* object);                                   // 6
    HRESULT OnChangeClaimStatus(LMObject* object);                                // 9
    /// Whether a change of the attribute redraws an element of the class: the attributes of the
    /// class's own row (names without regard to case; a subclass has no row), else, for a kind
    /// of DrawingItem, its designated attribute. False for no class or no name.
    bool IsGraphicAttribute(LMClass* cls, BSTR name);
    /// Deletes every label symbol the attribute holds, the last first; one that refuses is
    /// passed over. E_POINTER for no attribute.
    HRESULT DeleteAssociatedLabels(LMAttribute* labelSymbols);
    /// Deletes the label symbol that owns each Label among the first count data views, the last
    /// first; a Label owned by anything else (the plant item whose DataViews hold it) stays. A
    /// refused delete stops the walk with its failure. E_POINTER for no attribute.
    HRESULT DeleteUnassociatedLabels(LMAttribute* dataViews, LONG count);

    // ---- ILMDBPFDSvcsMain
    HRESULT UpdateDiagramsWithNewObject(IDispatch* pObject) override;
    HRESULT CreateDocumentSet(BSTR strName, VARIANT vBasedOnId, IDispatch** ppNewDocumentSet) override;
    HRESULT CreateDiagram(BSTR strName, VARIANT vCaseId, VARIANT vSheetWidth, VARIANT vSheetHeight,
                          VARIANT vSheetSize, VARIANT vDocumentSet, IDispatch** ppNewDiagram) override;
    HRESULT UpdateDiagramsWithObject(VARIANT vObjectID) override;
    HRESULT TransferDataOnTemplate(BSTR strTemplateName, VARIANT vTemplateID, VARIANT vSourceID) override;
    HRESULT ListDrawingTemplates(BSTR* strTemplateDoc) override;
    HRESULT PackageImport(VARIANT_BOOL bStarted, VARIANT vDiagramId, VARIANT_BOOL bUseExisting,
                          VARIANT_BOOL bFastImport) override;
    HRESULT LinkFlowsheets(VARIANT vSheetConnector1Id, VARIANT vDiagram1Id, VARIANT vSheetConnector2Id,
                           VARIANT vDiagram2Id) override;
    HRESULT ChangeDiagramDimensionSet(BSTR bsNewDimension) override;

    /// Which instances GetAllInstanceIds lists: all, or those whose property bag holds an entry
    /// (what a pass that empties every bag must visit, found without walking the plant).
    enum class Instances { All, WithPropertyBag };
    /// Inserts into ids the id (when above 0) of every instance of the class and its
    /// subclasses, or of those `which` picks. Raises E_POINTER for a null set and the failure of
    /// any call.
    void GetAllInstanceIds(const OLECHAR* className, SortedIdSet* ids, Instances which = Instances::All);

    // ---- Application events (events/)
    /// The one road of an event to the host. Unless CanDiscardModifyEvent drops it, addresses
    /// the event to every client that has the document open at the status (the requesting
    /// client left out when excludeRequester) and queues it when anyone is left. The caller has
    /// filled the event in and keeps its own reference. A failure is answered with its error
    /// object; recipients added before it stay.
    HRESULT QueueEvent(LMQApplicationEventImpl* event, LMObject* document, LMObject* object, LONG status,
                       bool excludeRequester);
    /// True while events are suppressed, and for a modify event that a queued modify event of
    /// the document and status covers (same item, or the item's top-level item). Withdraws the
    /// queued modify events the new event covers: a modify those of its parts, a delete those of
    /// its very object. Failures are raised.
    bool CanDiscardModifyEvent(ILMQApplicationEvent* event, LONG objectId, LONG documentId, LONG status);
    /// The id of the drawn element directly on a schematic that owns the object (or is it); an
    /// object without an owner is its own. An id the store does not have answers itself.
    LONG TopLevelItemId(LONG objectId);
    LONG TopLevelItemIdOf(LMObject* object);
    /// The status a schematic frame shows: 1 current (held by no attribute), 2, 3, 4 for the
    /// frame held in SubmittedSchematic, CheckedSchematic, IssuedSchematic, else 0. A null frame
    /// raises E_FAIL "No schematic frame passed to Main::GetGraphicsDocumentStatus".
    LONG GetGraphicsDocumentStatus(LMObject* frame);
    /// Adds the frame's Documents, or its owner when it lists none. E_POINTER for no frame.
    void FrameDocuments(LMObject* frame, ObjectPtrSet<LMObject>& documents);
    /// "UseExisting" with one "Object" (OID) per id, in the order given (ascending), as XML text.
    HRESULT MakeUseExisting(const std::vector<LONG>& ids, BSTR* text);
    /// Records the fields the trigger names (none, or none of a usable shape: every field of
    /// the label's "Fields", from 1) for each entry of the label's template; a key numbered
    /// below 1 names no field. A label without a template records nothing.
    HRESULT RefreshLabelTrigger(LMObject* label, LMQTrigger* trigger);
    /// Records under "F" + fieldId what the field of the entry reads, the key cleared first;
    /// the recording is closed also when it fails.
    HRESULT RecordFieldTrigger(LMObject* label, LMQTemplateNode* entry, LONG fieldId, LMQTrigger* trigger);
    /// Writes the fields the trigger names, computed from the frame's labels now, into the
    /// labels (paired by position) of the frame's copy in the document's checked state, else its
    /// issued state; nothing without either or without a copy.
    HRESULT PropagateFieldChange(LMQTrigger* trigger, LMObject* document, LMObject* frame,
                                 FieldEvaluationContext* context);
    /// The end of a fast package import the client began: one incremental modify event of the
    /// frame to each of its documents at its status (none for a frame of status 0), which lists
    /// the objects the client's imports reused. A failure is reported to the host too.
    HRESULT OnPackageImport(LMObject* schematic, const std::u16string& client);
    /// Whether a fast package import under way holds back the events of the document at the
    /// status (packageimport.cpp). The imports whose client's session has ended end first, each
    /// with its incremental event (OnPackageImport).
    bool HeldBackByImport(LONG documentId, LONG status);

    // ---- Diagram rules: frames, status, connectivity, fittings (lmdbpfdutils.cpp)
    // Read with m_currentCase where a rule reads "per case". Unless said otherwise they raise
    // LMComException with the failing call's HRESULT and error object.
    /// The diagram's frame for a status 1..4 (null when it has none); another status raises
    /// E_INVALIDARG "LMDBPFDSvcs::DiagramSchematic Unknown diagram status - %ld".
    void DiagramSchematic(ComPtr<LMObject>& schematic, LMObject* diagram, LONG status);
    /// Whether the diagram has a frame for the status.
    bool DiagramStatus(LMObject* diagram, LONG status);
    /// The state the diagram is in: 2, 3 or 4 (in that precedence) when it has that frame,
    /// else 1 with a current frame, else 0.
    LONG GetDiagramStatus(LMObject* diagram);
    /// Whether the diagram may be taken to be in the status: 1 always, 2..4 with that frame,
    /// others never. A null diagram raises E_FAIL "Diagram item not passed"; false reports nothing.
    bool ValidateDiagramStatus(LMObject* diagram, LONG status);
    /// The diagram's name for messages: DocumentName, or "'Unnamed Diagram with id N'" when empty.
    void DiagramName(CComBSTR& name, LMObject* diagram);
    /// The frame named by the first review folder whose Metadata holds "Issued", "Checked" or
    /// "Submitted" (status set to 4, 3 or 2), else the current frame (status left alone).
    void DiagramSchematicFromDiagram(ComPtr<LMObject>& schematic, LMObject* diagram, LONG& status);
    /// Registers or removes the user entry of a client viewing the diagram at a status (the
    /// entry is the status's decimal text). Never throw: a failure is the HRESULT.
    HRESULT AddDiagramUser(LMObject* diagram, LONG user);
    HRESULT RemoveDiagramUser(LMObject* diagram, LONG user);
    /// Whether any user entry is registered on the diagram.
    bool DiagramUsers(LMObject* diagram);
    /// Whether a drawing connector of the current frame links the diagram to another one. A frame
    /// that another document shares hands its sheet connectors over to it instead: false.
    bool IsConnectedDiagram(LMObject* diagram, LMObject* currentSchematic);
    /// Appends the plant objects drawn on the diagram (once per drawing); on a PPID diagram the
    /// pipes of its connections, once each, after the rest. Never throws: a failure is the
    /// HRESULT, and what was appended before it stays.
    HRESULT GetDiagramObjects(LMObject* diagram, PointerArray<LMObject>& objects);

    /// An object's frame class as read once, so that a writer trying class after class copies
    /// the name out of the store only once.
    struct FrameClassName {
        bool hasClass = false; ///< false for an object without a class, which matches no name
        CComBSTR name;
        /// Whether this is exactly the named class (any case); subclasses do not match.
        bool Is(const OLECHAR* className) const;
    };
    /// The object's frame class; a null object or a failing store is raised.
    FrameClassName GetFrameClass(LMObject* object);
    /// The object a drawn element represents (its Represents at the base case), null for none;
    /// a failing read is raised.
    ComPtr<LMObject> Represented(LMObject* element);
    /// While one lives, the frame class and represented object of its item are read from the
    /// store once and kept: the annotation writers and both represented-object answers ask for
    /// them several times per item, and each read is a lookup in the store. Items written inside
    /// it (its parts) keep theirs in one of their own. Nothing the writers change while an item is
    /// written touches its class or what it represents.
    class ItemBeingWritten {
    public:
        ItemBeingWritten(Main& main, LMObject* item);
        ~ItemBeingWritten();
        ItemBeingWritten(const ItemBeingWritten&) = delete;
        ItemBeingWritten& operator=(const ItemBeingWritten&) = delete;

    private:
        friend class Main;
        Main& main_;
        ComPtr<LMObject> item_; ///< held, so no other object can take its address meanwhile
        ItemBeingWritten* outer_ = nullptr;
        bool active_ = false;
        bool hasFrameClass_ = false;
        FrameClassName frameClass_;
        bool hasRepresented_ = false;
        ComPtr<LMObject> represented_;
    };
    /// Whether the object's class is exactly the named one (any case); subclasses do not match.
    bool FrameClass(LMObject* object, const OLECHAR* className);
    /// Whether the object is a member of the named class or of a subclass.
    bool ClassMember(LMObject* object, const OLECHAR* className);
    /// Whether the object is a Primitive whose MarkUp is true.
    bool IsMarkUp(LMObject* object);
    /// The first drawn element in the object's Representations, or null.
    ComPtr<LMObject> GetDrawingConnector(LMObject* object);
    /// The drawing connector at the other end of the drawing connector's connector (null when that
    /// end has none); E_FAIL when it has no connector or is held at neither Start nor End.
    ComPtr<LMObject> GetOtherDrawingConnector(LMObject* drawingConnector);
    /// Whether the drawing connector's LinkedDiagram holds a diagram.
    bool IsDrawingConnectorLinked(LMObject* drawingConnector);
    /// Hands the sheet-connector links of the frame's drawing connectors over from diagram `from`
    /// to diagram `to`; deletes drawing connectors that represent nothing. E_POINTER for no frame.
    HRESULT UpdateSheetConnectorDiagram(LMObject* from, LMObject* to, LMObject* schematic);
    /// False when another drawing of the connector's object is already connected at an end.
    bool CheckForExistingConnectivity(LMObject* connector);
    /// The IsRepresentedObjConnectable and IsRepresentedObjEditable answers of a drawn element.
    bool RepresentedObjIsConnectable(LMObject* element);
    bool RepresentedObjIsEditable(LMObject* element);
    /// Whether a connection is listed as itself: a PPIDConnection of a pipe is not (the pipe's
    /// id goes into pipes instead); any other Connection is.
    bool IsPlainConnection(LMObject* connection, SortedIdSet& pipes);

    /// Appends the fitting to the parent's attribute that can hold it; E_POINTER when none can.
    HRESULT AddAsFitting(LMObject* fitting, LMObject* parent);
    /// Notes (traces) a fitting or parent that is not a DrawingItem; always S_OK.
    HRESULT CheckForFitting(LMObject* fitting, LMObject* parent);
    /// The parent's attribute (at the current case) whose value class is the most specific one
    /// that accepts the fitting's class; left null when none does.
    HRESULT FindParentAttributeSlot(LMObject* fitting, LMObject* parent, ComPtr<LMAttribute>& attribute);
    /// Makes the current case the diagram's DefaultCase and moves the labels of the current frame
    /// that followed the old default to it, recomputing each (ProcessTrigger).
    HRESULT SetDefaultDiagramCase(LMObject* diagram);
    /// Clears the attribute's value at the current case when it has one.
    HRESULT UnSetNumericValue(LMObject* object, const OLECHAR* attributeName);
    /// While no case is current (below 0: -1 at the process's start), makes the diagram's
    /// DefaultCase current; a current case stays, and so does none for an object that is no
    /// diagram or a diagram of no case (its data was written at -1). Failures are raised.
    void AdoptDiagramCase(LMObject* diagram);
    /// The plant's default case (`LMQObjectStore::GetDefaultCase`); failures are raised.
    LONG PlantDefaultCase();
    /// While no case is current (-1), a request acting on the objects works at the DefaultCase
    /// of the first diagram (by id) that draws one of them, or at the plant's default case when
    /// none is drawn (the diagrams drawing them found by the judge's rule, writeplaces.h).
    void AdoptCaseOfDrawings(const std::vector<ComPtr<LMObject>>& objects);

    // ---- Diagram rules: datasheets, labels, privileges, change flags (lmdbpfdutils_*.cpp, lmdbdatasheetutils.cpp)
    // Read with m_currentCase where a rule reads "per case"; they raise LMComException with the
    // failing call's HRESULT and error object unless they say otherwise.
    /// Whether the document's own privilege rows allow the privilege: the first row of exactly
    /// that name decides (value 0 refuses); no such row allows.
    bool HasLocalPrivilege(LMObject* document, const OLECHAR* privilege);
    /// DocumentPrivilegeBits: the user's global privileges ("Print Drawing" granted), then each
    /// document row of a privilege name (any case) grants (-1) or withdraws (0) it.
    ULONG DocumentPrivileges(LMObject* document);
    /// The review permissions (ReviewOutcome in `outcome`). A refusal answers false: with outcome
    /// 1 or 2 and a new message, or silently for delete (no current frame; in use, reported).
    bool CanSubmitDiagram(LMObject* diagram, CComBSTR& message, LONG& outcome);
    /// A true answer makes the diagram's DefaultCase the current case (outcome may then be 3).
    bool CanCheckDiagram(LMObject* diagram, CComBSTR& message, LONG& outcome);
    bool CanIssueDiagram(LMObject* diagram, CComBSTR& message, LONG& outcome);
    bool CanDeleteDiagram(LMObject* diagram, CComBSTR& message, LONG& outcome);

    /// Change marks: the document ids in a DrawnElement's Changed (per case); other objects
    /// carry none. Ids below 1 are never stored.
    bool HasChanged(LMObject* element, LONG documentId);
    HRESULT SetChanged(LMObject* element, LONG documentId);
    /// Removes the first mark equal to the id.
    HRESULT SetUnchanged(LMObject* element, LONG documentId);
    /// Marks the outermost drawn element above the element (itself when directly under the
    /// schematic) for every document that shows the schematic.
    HRESULT SetNewChanged(LMObject* element);
    /// One line per changed item of the current frame, then per item of the submitted copy whose
    /// source is gone, at most 9 items; null when there is none. E_FAIL "No Diagram frame passed"
    /// for no diagram, "The current schematic could not be found" for no current frame.
    void ChangedDiagram(CComBSTR& listing, LMObject* diagram);
    /// The line of one item, for kind "Deleted" or "Modified" (any case); null when it has none.
    void DiagramChangeMsg(CComBSTR& message, const OLECHAR* kind, LMObject* element, LONG documentId, LONG previousId);

    /// The label's definition for the document (0: the first one); E_FAIL "A label definition
    /// could not be found for this label" when there is none, unless noThrow.
    void GetLabelDefinition(ComPtr<LMObject>& definition, LMObject* label, LONG documentId, bool noThrow);
    /// The definition's template: S_OK and null when it names none or the host has no store; a
    /// template the store lacks answers the store's failure (error object set), and with report
    /// it is reported to the host once per identifier in Main's life (a report that went with a
    /// rolled-back call was not made).
    HRESULT GetLabelTemplate(LMObject* definition, ComPtr<LMQTemplate>& templ, bool report);
    /// Adds to the label a definition for the diagram per template node of its first one.
    HRESULT CreateLabelForThisDiagram(LMObject* label, LMObject* diagram);
    /// Whether the label's HiddenOn holds the document id.
    bool LabelIsHidden(LMObject* label, LONG documentId);
    /// The zero-based template node position the definition's first NodeIndices value names, or
    /// -1. Traced as "Main::LabelIsHidden", the name the journal has always shown for it.
    LONG DefinitionNodePosition(LMObject* definition);
    /// The file name of a symbol path without its four-character extension; null when nothing
    /// is left (a null or short path among them).
    void ConvertSymbolPathToTemplateId(CComBSTR& templateId, const OLECHAR* path);
    /// The diagram's FilteredCategories text, empty when unset; E_FAIL "Diagram item not passed".
    void Filteredcategories(CComBSTR& text, LMObject* diagram);

    /// Label upkeep. Writes the units of the label's definition for the document for a new unit
    /// set (after handing its "Label" trigger to ProcessTrigger); nothing without a definition.
    HRESULT ChangeLabelDimensionSet(LMObject* label, LONG documentId, const OLECHAR* unitSet);
    /// ChangeLabelDimensionSet for every label symbol of the diagram's current schematic, the
    /// diagram made current meanwhile; the walk ends at a set value without object. A failure
    /// is answered with its error object.
    HRESULT ChangeDiagramLabelsDimensionSet(LMObject* diagram, const OLECHAR* unitSet);
    /// Binds the new object to the nodes of each definition of the label that has a template.
    HRESULT ChangeLabelledFrame(LMObject* label, LMObject* newObject);
    HRESULT ChangeMassBalanceLabelledFrame(LMObject* dataView, LMObject* newObject, LMQTemplate* templ);
    /// ChangeLabelledFrame for every label of every representation of the object.
    HRESULT UpdateLabels(LMObject* object);
    /// Re-binds the holder's "Mass Balance Insert" data views of the diagram to the new object.
    HRESULT UpdateMassBalanceTableLabels(LMObject* newObject, LMObject* holder, LMObject* diagram);

    // ---- Diagram management: construction (management/creatediagram.cpp)
    /// A new diagram (Status 1, DocumentName name, DefaultCase the current case). In a set that
    /// lists diagrams it shares the current frame of the first of them; else it gets a new frame
    /// with the sheet size option, and the height and width above 0, at the current case. A
    /// creation that fails once the diagram exists deletes it and a frame made for it. Null only
    /// when the database made no object.
    ComPtr<LMObject> CreateDiagram(const OLECHAR* name, const OLECHAR* diagramClass, double sheetWidth,
                                   double sheetHeight, const OLECHAR* sheetSizeOption, LMObject* parent);
    /// A new diagram on the frame, appended to the parent set's SharedDocuments when given. Its
    /// class: the BasedOn of the drawing template named diagramClass (then kept in DrawingTemplate),
    /// else the class of that name; one that is no kind of "Diagram" gives a Diagram. diagram
    /// holds the object as soon as it exists, so a caller can take it back when a step fails.
    void ConstructSingleDiagram(ComPtr<LMObject>& diagram, LMObject* parent, LMObject* schematic,
                                const OLECHAR* diagramClass);
    /// A new diagram of the class (or drawing template) of the set's first diagram, sharing its
    /// current frame, which schematic receives: every element of the frame is marked changed for
    /// it and each label of the frame gets its definition and HiddenOn mark. None (schematic
    /// null) when the set lists no diagram; E_FAIL "Unable to find the schematic frame of diagram
    /// %ls to share with" when that diagram has no current frame.
    void ConstructSharedDiagram(ComPtr<LMObject>& diagram, LMAttribute* sharedDocuments, LMObject* parent,
                                ComPtr<LMObject>& schematic);

    // ---- Review workflow: submit and check (management/submitdiagram.cpp, checkdiagram.cpp, ...)
    // They raise LMComException with the failing call's HRESULT and error object.
    /// Submits the diagram unless a question must be put first (not with force); answers the
    /// request's writer, when there is one, with Status 2 and ErrorCode 0, or the question.
    void SubmitDiagram(LMObject* diagram, bool force);
    /// Freezes a copy of the current frame as the diagram's submitted frame, in place of its
    /// submitted and checked ones, and clears the current elements' change marks. Refused with
    /// E_FAIL when there is nothing to copy or a label's template is missing; a failure once the
    /// new frame exists deletes it and its copies.
    void DiagramSubmit(LMObject* diagram);
    /// Fills the new frame: a copy of each drawn element (PreviousId, change mark, a connector's
    /// ends), the same mark-up and the sheet size. E_FAIL when the database makes no copy.
    void CopyCurrentSchematic(LMObject* current, LMObject* diagram, LMObject* submitted);
    /// Re-points the copies' references to the copies of their targets, deletes the copies of
    /// labels hidden on the diagram and tests the label templates. Walks the frame as it was.
    void MaintainGraphicAssociations(LMObject* diagram, LMObject* submitted);
    /// Sets the holder's attribute to the copy of what the source holder's holds; the holder
    /// keeps its reference when that is no element of the submitted frame.
    void MaintainAssociation(const SubmittedCopies& copies, LMObject* holder, LMObject* sourceHolder,
                             const OLECHAR* name);
    /// E_FAIL when a label definition of the source names a template the store lacks.
    void SubmitLabelSymbolFields(LMObject* source, LMObject* copy);
    /// Checks the diagram unless a question or a refusal is answered instead (Status 2 with its
    /// ErrorCode); answers Status 3 and ErrorCode 0 after a check.
    void CheckDiagram(LMObject* diagram, bool force);
    /// Makes the submitted frame the checked one (Status 3); nothing without a submitted frame.
    void DiagramCheck(LMObject* diagram);
    /// Issues the diagram unless a question or a refusal is answered instead (Status 3 with its
    /// ErrorCode); answers Status 4 and ErrorCode 0 after an issue.
    void IssueDiagram(LMObject* diagram, const OLECHAR* revisionLevel, const OLECHAR* minorRevisionLevel,
                      const OLECHAR* reason, bool force);
    /// The checked frame becomes the issued one in place of the last, with the revision texts
    /// (null: empty), once the host heard of it (operation 9); the mark-up is destroyed. E_FAIL
    /// "Checked schematic could not be found" without a checked frame.
    void DiagramIssue(LMObject* diagram, const OLECHAR* revisionLevel, const OLECHAR* minorRevisionLevel,
                      const OLECHAR* reason);
    /// Status 2 or 3: withdraws that state (answer Status 5). Status 1 or 4: deletes the diagram
    /// when CanDeleteDiagram allows it, else answers the status with its question and code (and
    /// fails with E_FAIL and its text without a writer). A status the diagram has not reached
    /// does nothing. The host's operation bracket closes on every way out.
    void WithdrawDiagram(LMObject* diagram, LONG status, bool force);

    // ---- Diagram management: renames and set deletion (management/)
    /// A new DocumentName (DocumentSetName), null as empty; nothing is checked.
    void RenameDiagram(LMObject* diagram, const OLECHAR* name);
    void RenameDocumentSet(LMObject* set, const OLECHAR* name);
    /// Deletes the set and its diagrams when CanDeleteDiagram allows each; the first refusal
    /// deletes nothing and answers the set's refusal record (fails with E_FAIL without a writer).
    void DeleteDocumentSet(LMObject* set, bool force);

    // ---- Labels made by scripts (LMDiagramServices::CreateLabelSymbol)
    /// A label symbol on the diagram's current frame from the template its symbol path names,
    /// placed and attached as given, in the current case (which the caller has set).
    HRESULT CreateLabelSymbol(LMObject* diagram, BSTR symbolPath, double x, double y, double scale, double rotation,
                              const OLECHAR* reflection, const OLECHAR* category, LMObject* labelledItem,
                              double attachX, double attachY, LONG attachIndex, double attachParameter,
                              VARIANT_BOOL thisDocumentOnly);

    // ---- Connection topology: connector ends at drawing connectors (topology/)
    /// Joins the connection the connector draws to the one drawn beyond the drawing connector
    /// (its LinkedConnector's): the items at the free end go over, the connection interface lets
    /// the free end go, the connector draws the far connection and what is left over is deleted;
    /// then the connector's end meets the drawing connector. S_OK with nothing changed when a
    /// connection is missing or the drawing connector's link names no partner. A failed fetch of
    /// the free end's symbol at the end is the answer, though the attachment is made.
    HRESULT AttachConnectorToDConnector(LMObject* connector, LMObject* drawingConnector);
    /// Takes the connector end held by endItem (a connector feature, or a node being healed) off
    /// the drawing connector. Unlinked, the drawing connector's sheet connector leaves the
    /// connection (and with its one partner, the link between them goes); linked, the connection
    /// is split there and the linked connector draws a new copy of it with the far end's items.
    /// S_OK with nothing changed when the drawing connector holds no connector or sheet connector.
    HRESULT DetachConnectorFromDConnector(LMObject* endItem, LMObject* drawingConnector);
    /// Removes a plain node left joining two connections when the drawn connector `destroyed` goes
    /// (a tee whose third connection is deleted): the first connector takes over the second's
    /// points and far end, and the node, the second connection and its connector are deleted.
    /// At any other node only the piping systems the removed connection belongs to are updated.
    /// S_OK with nothing changed when the two connections do not meet head to tail.
    HRESULT RemoveNodeAndHealConnections(LMObject* destroyed, LMObject* node);

    // ---- Sheet connectors
    /// Undoes the link of a linked drawing connector: the shared connection split in two, the
    /// link objects and attributes on both sides cleared. The diagram is not read.
    HRESULT DoUnlink(LMObject* diagram, LMObject* sheetConnector, LMObject* drawingConnector);

    /// The new-object set of the current client (none: the host's own calls) on the diagram,
    /// made empty on first use (editing/modifydiagram_frames.cpp).
    SortedIdSet& NewObjectIds(LMObject* diagram);
    /// The id of the client the host call serves; empty for the host's own calls and when the
    /// host cannot say (editing/modifydiagram_frames.cpp).
    std::u16string CurrentClient();
    /// The ids the client's package imports reuse, ascending (packageimport.cpp).
    std::vector<LONG> ReusedObjectIds(const std::u16string& client) const;
    /// Lets go of what the package imports of clients whose session has ended reused
    /// (packageimport.cpp).
    void DropReusedObjectsOfEndedSessions();

    // ---- Fields, in the order the object keeps them.
    ComPtr<LMQResponse> m_pResponse;          ///< the response object of the request in progress
    ComPtr<LMQContext> m_pContext;            ///< the host context, kept by Initialise
    /// The one road of the user's messages, notes, errors and activity to the host: held until
    /// the call they belong to commits (events/hostmessages.h).
    HostMessages m_messages{m_pContext};
    ComPtr<ResponseWriter> m_pWriter;         ///< the writer of the request in progress
    ComPtr<LMQObjectStore> m_pObjectStore;    ///< from the context at Initialise
    ComPtr<LMQClassLibrary> m_pClassLibrary;  ///< from the context at Initialise
    /// The record a handler opened its answer with (ResponseRecordWriter::Open: Begin, then
    /// NewRecord); the request's end Ends the answer and lets it go.
    ComPtr<ResponseRecord> m_pHeldRecord;
    /// The case attribute reads and writes are qualified with (-1: none); it outlives requests.
    LONG m_currentCase = -1;
    ComPtr<LMObject> m_pCurrentDiagram;       ///< the diagram a request works on
    BYTE m_suppressEvents = 0;                ///< while set, QueueEvent drops every event
    /// The frames and plant objects the editing requests made, by id, for each client and
    /// diagram: a later action of that client on that diagram finds one by its client id (the
    /// database's index of client ids names the candidates; membership here picks the new ones).
    /// Two clients may name their items alike, so neither set is ever searched for the other.
    /// Kept for Main's life: an id is never issued twice.
    std::map<std::pair<std::u16string, LONG>, SortedIdSet> m_newObjectIds;
    CComBSTR m_bsEmpty;                       ///< ""
    LONG m_moveUndo = 0;                      ///< the move-undo flag of the editing subsystem
    /// What a client's package imports reuse. From the start of its fast import that reuses
    /// objects until its next PackageImport call the client is `collecting`: the symbols and
    /// connectors it tells of (UpdateDiagramsWithNewObject) join `ids`, which its imports' events
    /// list as UseExisting until its next such start. Another client's imports, exports and
    /// package imports never reach them.
    struct ReusedObjects {
        bool collecting = false;
        SortedIdSet ids;
    };
    /// By client (empty: the host's own calls); a client's go when its session ends
    /// (packageimport.cpp).
    std::map<std::u16string, ReusedObjects> m_reusedObjects;
    /// A fast package import under way: the frame it fills, that frame's status and documents,
    /// whose events it holds back until it ends, and the client that began it (empty: the host).
    struct FastImport {
        LONG frameId = 0;
        LONG status = 0;
        std::vector<LONG> documents;
        std::u16string client;
    };
    std::vector<FastImport> m_fastImports; ///< in the order they began
    /// Set when a diagram is checked or issued, never cleared: field triggers then carry new
    /// texts to the checked or issued copies.
    BYTE m_fieldPropagation = 0;
    /// The move record: the coordinate a move request is writing ("ConnectorPointX" or
    /// "ConnectorPointY"), its value index (below 1: the default value) and the new value. The
    /// modify handler leaves the mover out of the event of that very write.
    CComBSTR m_bsMoveAttribute;
    LONG m_moveIndex = 0;
    double m_moveValue = 0.0;
    /// The current frame a diagram's deletion is taking with it (0: none): its drawings go
    /// without the repair of the plant model around them, which other diagrams still show.
    LONG m_deletingFrame = 0;
    /// How many ModifyDiagram::DestroyAnnotation calls are under way: the delete events of what
    /// a destroy deletes (its frame, the connectors a healing joins, an instrument's drawings)
    /// ask for no destroy of their own, the one under way repairs the model.
    LONG m_destroyDepth = 0;

    /// The id lists of the document paged last, parsed, with the texts they came from: every
    /// page load reads the whole lists, and parsing them for each page would make paging
    /// quadratic in the size of the diagram (opendiagram.cpp).
    std::shared_ptr<const PageIdLists> m_pageIdLists;
    /// The modify events queued with the host, by document, status and object, in step with the
    /// host's queue (events/queuedmodifyevents.h): CanDiscardModifyEvent asks it instead of
    /// reading the whole queue for every new event.
    std::unique_ptr<QueuedModifyEvents> m_queuedModifyEvents;

private:
    /// What the item being written keeps, when it is this object (else null).
    ItemBeingWritten* WrittenItem(LMObject* object) const;

    std::array<CComBSTR, kMainNameCount> m_names;
    ItemBeingWritten* m_pWrittenItem = nullptr; ///< the innermost item being written
    /// The judge of who may do what and of the call in progress (privileges/), made at first use.
    std::unique_ptr<LMDBPFDSvcs::WriteJudge> m_judge;
    LMDBPFDSvcs::WriteJudge& Judge();
};

namespace LMDBPFDSvcs {
/// Handlers of database events that are not members (codes 4 and 5).
HRESULT OnDeleteGraphicObject(Main& main, LMObject* object);
HRESULT OnDeleteItemsWithClientIds(Main& main, LMObject* object);
/// The real fields with units the labels of the diagram show, as XML text in *xml.
HRESULT GetRealFieldsWithUOM(Main& main, LMObject* diagram, BSTR* xml);
} // namespace LMDBPFDSvcs
