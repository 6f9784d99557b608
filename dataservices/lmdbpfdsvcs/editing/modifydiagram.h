#pragma once
/// ModifyDiagram: the editor of one "RadAzuDiagram::Modify" message. It finds the frames and
/// plant objects the message names, creates the new ones and brings them in line with what the
/// client drew. Every step raises LMComException; the request entry answers the HRESULT.
///
/// Reads come before writes: an action finds and checks what it names before it changes
/// anything, so a message refused for bad input has written nothing of that action (and the
/// host rolls back what earlier actions wrote).

#include <span>
#include <string>
#include <vector>
#include "com/bstr.h"
#include "dataservicemap.h"
#include "host/context.h"
#include "host/templates.h"
#include "lmcomexception.h"
#include "mainnames.h"
#include "msxml/msxml.h"
#include "numbertext.h"
#include "objectdb/objectdb.h"
#include "win/wintext.h"

class Main;

namespace lmediting {
/// The kinds of drawn item that present a plant object of one kind alone (`CheckPresents`).
enum class Drawing { Symbol, Connector, DrawingConnector, Other };
} // namespace lmediting

class ModifyDiagram {
public:
    /// What the editor's lookups may write: an editor that only reads (the abort answer's) leaves
    /// the ClientId of a frame found by its server id as it is.
    enum class Access { Edit, ReadOnly };
    explicit ModifyDiagram(Main& main, Access access = Access::Edit);

    /// Makes the current diagram's DefaultCase Main's current case when it holds one.
    void SetLocalCaseID();

    // ---- Who may change what (modifydiagram_frames.cpp)
    /// Asks, once per message and before it changes anything, for the message's diagram: a
    /// client holding "Markup Drawing" but not "Author Drawing" there is admitted for mark-up
    /// alone; any other needs "Author Drawing" there (else refused).
    void AuthoriseMessage();

    // ---- Actions (modifydiagram.cpp, modifydiagram_construct.cpp)
    /// Brings the frame named by the first child (an "AnnotationElement") in line with it.
    void Modify(IXMLDOMNode* action);
    /// A new frame for an "AnnotationElement" or a new plant object for a "PresentedObjectReference".
    void ConstructDrawingItem(IXMLDOMNode* action);
    /// Answers the result of a "RestoreSymbol" call (a failure is not raised).
    HRESULT ConstructAnnotation(IXMLDOMNode* element);
    void ConstructObject(IXMLDOMNode* element);
    /// Fills the new object from the unit operation its "MapReference" names. A malformed
    /// reference is raised (E_INVALIDARG); the mapping's own failures leave the object as made.
    void ObjectMapping(IXMLDOMElement* element, LMObject* object);
    /// The mapping of ObjectMapping from the unit operation or stream with the id; failures raised.
    void MapFrom(LONG id, LMObject* object);

    // ---- Splitting a connector (modifydiagram_split.cpp)
    /// Splits the connector the first child names into the pieces the second and last children
    /// draw (the start piece and the end piece).
    void ConstructConnectorBySplit(IXMLDOMNode* action);
    void SplitAnnotation(IXMLDOMNode* reference, IXMLDOMNode* startPiece, IXMLDOMNode* endPiece);
    /// Matches both pieces, the topology service told before and after.
    void SplitConnection(LMObject* existingFrame, LMObject* newFrame, IXMLDOMNode* existingPiece, IXMLDOMNode* newPiece);
    /// The element's "ClientId" onto the object's; nothing for a null node.
    void AssignClientIdFromXML(IXMLDOMNode* node, LMObject* object);
    /// The "ClientId" of the element's PresentedObjectReference onto the object's, when it has one.
    void AssignPresentedObjClientIdFromXML(IXMLDOMNode* node, LMObject* object);

    // ---- Copies and clones (modifydiagram_copy.cpp)
    enum class Duplicate { Copy, Clone };
    /// A new plant object made from the one the first child (a "PresentedObjectReference")
    /// names, carrying the last child's client id; no frame is drawn.
    void CopyConstructor(IXMLDOMNode* action, Duplicate how);
    void CopyConstructObject(IXMLDOMNode* source, IXMLDOMNode* clientIdNode, Duplicate how);

    // ---- Deleting (modifydiagram_delete.cpp, destroyannotation.cpp)
    /// Deletes what the first child names: a drawn item ("AnnotationElement") or a plant object
    /// ("PresentedObjectReference").
    void Delete(IXMLDOMNode* action);
    /// Destroys the frame the element names, which must be drawn on the message's diagram;
    /// nothing when it names none found.
    void DeleteAnnotation(IXMLDOMNode* element);
    /// Deletes the plant object the element names with its drawings on every diagram, last to
    /// first; a hold, or an object without client ids, is left alone.
    void DeleteObject(IXMLDOMNode* element);
    /// Destroys one drawn frame and repairs the plant model around it (the detach from a drawing
    /// connector, the healing at plain nodes, an instrument's free pipe ends); see
    /// editing/destroyannotation.h. Answers the HRESULT with the thread's error object set.
    static HRESULT DestroyAnnotation(Main& main, LMObject* frame);

    // ---- Matching (modifydiagram.cpp, modifydiagram_symbol.cpp, modifydiagram_style.cpp)
    void MatchAnnotation(IXMLDOMNode* node, LMObject* frame, bool construct);
    void ProcessXMLParts(IXMLDOMNode* parts, bool construct);
    void MatchSymbol(IXMLDOMElement* element, LMObject* frame, bool construct);
    void MatchAnnotationSymbol(IXMLDOMElement* element, LMObject* frame);
    /// The object the element's "PresentedObjectReference" names (null without one), checked to
    /// be of the kind the frame, a drawn item of that kind, presents (`CheckPresents`, naming the
    /// element's client id, else its server id); the frame's "Represents" is set to it when it
    /// differs.
    ComPtr<LMObject> MatchPresentedObject(IXMLDOMElement* element, LMObject* frame, lmediting::Drawing drawing);
    /// Places the symbol on the frame its AssemblyReference named: its object a fitting of that
    /// frame's object, its "Symbol" that frame. Nothing when the frame is null or presents nothing.
    void MatchSymbolAssembly(LMObject* parentFrame, LMObject* frame, LMObject* presented);
    void MatchSymbolParameters(IXMLDOMElement* symbolInstance, LMObject* frame);
    void MatchTransform(IXMLDOMNode* transform, LMObject* frame);
    void MatchStyle(IXMLDOMNode* style, LMObject* frame);
    void MatchColour(IXMLDOMNode* colour, LMObject* frame, const OLECHAR* attributeName);

    // ---- Connectors (modifydiagram_connector.cpp, modifydiagram_terminator.cpp)
    /// The connector's ends (for a presented "Connection" only), style, bend points, gaps,
    /// direction and parts, then its changed mark. Checked first (CheckConnectorDrawing).
    void MatchConnector(IXMLDOMElement* element, LMObject* frame, bool construct);
    /// When what the element names is looked up: now, or by the match that follows (a split's
    /// pieces name a connection the split has yet to make).
    enum class Lookup { Now, Later };
    /// The ends an element must draw: those the connector holds no terminator at.
    struct EndsToDraw {
        bool start = true;
        bool end = true;
    };
    /// Refuses with E_INVALIDARG naming the element's client id, before anything is written, a
    /// connector element that presents something other than a connection, or that leaves the
    /// connector without a start or an end feature: each end to draw (both for a new connector)
    /// must be drawn by a Point2d or by a ConnectorPointRef naming a feature of the diagram, and
    /// the element must present the connection whose ends they are. An end the element leaves
    /// out of an existing connector stays as it is. A connector without its ends is one no
    /// reader can page.
    void CheckConnectorDrawing(IXMLDOMElement* element, EndsToDraw ends, Lookup lookup);
    /// The ends the connector frame holds no terminator at.
    static EndsToDraw EndsLacking(LMObject* frame);
    /// Empties the frame's point lists, then stores each child's "x", "y", "Status" at the
    /// child's position; a child lacking one leaves its index empty.
    void MatchInterpoints(IXMLDOMNode* points, LMObject* frame);
    /// As MatchInterpoints, for the gaps' "Start" and "Finish".
    void MatchGapping(IXMLDOMNode* gapping, LMObject* frame);
    /// The element's Attach "PrimitiveIndex" and "Parameter" onto "AttachIndex", "AttachParameter".
    void MatchAttach(IXMLDOMElement* element, LMObject* target);
    /// One end ("Start" or "End") of the connector: free at a Point2d or the terminator a
    /// ConnectorPointRef names, then the connection told what the end now meets.
    void MatchConnectorTerminator(IXMLDOMElement* end, LMObject* frame, LMObject* connection, const OLECHAR* endName);

    // ---- Features, arrows, drawing connectors, fittings and leaders (modifydiagram_feature.cpp,
    // modifydiagram_arrow.cpp, modifydiagram_leaders.cpp)
    /// Attaches a connector feature to the symbol or drawing connector its AssemblyReference names.
    void MatchConnectorFeature(IXMLDOMElement* element, LMObject* feature);
    /// Once the message's actions ran: each feature it stood on a drawing connector that ends no
    /// connector (drawn alone) is untied, and stays drawn standing on nothing. Tied, the drawing
    /// connector would page it as its part with no connector to refer to, and take no end drawn
    /// to it later.
    void UntieLooseFeatures();
    /// Makes the item a fitting of the parent unless it is one already, somewhere down its chain.
    void MatchFittingParents(LMObject* fitting, LMObject* parent);
    void MatchArrowSymbol(IXMLDOMElement* element, LMObject* frame);
    void MatchDrawingConnectorSymbol(IXMLDOMElement* element, LMObject* frame, bool construct);
    /// Gives the drawing connector the feature, unless it stands for another whose connector lives.
    void MatchDrawingConnectorFrame(LMObject* feature, LMObject* drawingConnector);
    /// The AssemblyReference's attachment and its leader lines onto the frame.
    void MatchLeaders(IXMLDOMElement* assembly, LMObject* frame);
    /// The frame an AssemblyReference or ConnectorPointRef names, which must be drawn on the
    /// message's diagram; null when none is found.
    ComPtr<LMObject> GetDrawnReference(IXMLDOMNode* reference);

    // ---- Labels (modifydiagram_label.cpp)
    /// The element's "Label" subclass onto the label symbol: a new label built from its template
    /// (in the current dimension set), or an existing one edited; nothing without a Label.
    void MatchLabelSymbol(IXMLDOMElement* element, LMObject* frame, bool construct);
    /// A label symbol this message made: its template from the SmartLabel's symbol, what it is
    /// attached to and labels, its definitions, display, style, transform and leaders.
    void ConstructLabel(IXMLDOMElement* element, IXMLDOMElement* label, LMObject* symbol);
    /// The definitions a new label symbol gets from its template, for the document alone or for
    /// every document sharing its owner (HiddenOn marks the others for a this-document-only
    /// label), after a class check of the labelled object; "LabelledObject" set to the frame.
    static void FillInBasicLabel(Main& main, LMObject* document, LMObject* symbol, LMQTemplate* templ,
                                 LMObject* labelledFrame, LMObject* labelledObject, VARIANT_BOOL thisDocumentOnly);
    /// An existing label: transform, case, the first Field and UnitsField, leaders and the item
    /// it is attached to. What it names, its case and its field's id are checked before the first
    /// write.
    void ModifyLabel(IXMLDOMElement* element, IXMLDOMElement* label, LMObject* symbol);
    void ModifyLabelField(IXMLDOMNode* field, LMObject* definition, LMQTemplateNode* item);
    void ModifyLabelUnitField(IXMLDOMNode* unitsField, LMObject* definition, LMQTemplateNode* item);

    // ---- Primitives (modifydiagram_primitive.cpp, modifydiagram_textbox.cpp)
    /// The frame's style, then its one primitive element by name.
    void MatchPrimitive(IXMLDOMElement* element, LMObject* frame);
    /// A Point2d's "x" and "y" onto the frame's X and Y.
    void MatchPoint(IXMLDOMNode* point, LMObject* frame);
    void MatchTextBox(IXMLDOMNode* textBox, LMObject* frame);

    // ---- Frames (modifydiagram_frames.cpp)
    /// The object an element names by "ServerReference" or "ClientId"; null when none is found
    /// and the lookup may miss (see the .cpp for what raises).
    ComPtr<LMObject> GetReferencedFrame(IXMLDOMNode* node, bool mustExist, bool registerClientId);
    /// GetReferencedFrame of a frame that need not exist, a failed lookup taken for none found,
    /// but an id that is no whole number raises E_INVALIDARG.
    ComPtr<LMObject> LookUpFrame(IXMLDOMNode* node, bool registerClientId);
    /// Raises E_INVALIDARG naming the id unless the frame is drawn on the message's diagram:
    /// owned down from its current schematic, listed in its mark-up, or made by this service.
    void CheckDrawnOnDiagram(LMObject* frame);
    /// The class of a new frame for the element, or null.
    ComPtr<LMClass> GetAnnotationClass(IXMLDOMNode* element);
    /// A new frame for the element, with its mark-up flag and client id; raises when none is made.
    /// A connector's element is checked first (CheckConnectorDrawing, looking up as asked).
    ComPtr<LMObject> CreateObject(IXMLDOMNode* node, Lookup lookup = Lookup::Now);
    /// A new frame of the class placed in the diagram's current schematic, marked newly changed
    /// and remembered as made by this service.
    static ComPtr<LMObject> CreateGraphicFrame(Main& main, LMObject* diagram, LMClass* cls, bool markUp);

    // ---- Attribute transfer (modifydiagram_transfer.cpp)
    enum class Kind { String, Real };
    /// Carries the element's XML attribute onto the object's attribute: absent leaves it, equal
    /// (strings without regard to case) writes nothing, an empty Real clears it. Answers whether
    /// the XML attribute was present.
    bool TransferXMLAttribute(IXMLDOMElement* element, LMObject* object, BSTR xmlName, const OLECHAR* objectName,
                              Kind kind);
    /// One XML attribute and the object attribute it goes to.
    struct Field {
        MainName xml;
        const OLECHAR* attribute;
        Kind kind;
    };
    /// An element, by name, and the fields it carries.
    struct ElementFields {
        MainName element;
        std::span<const Field> fields;
    };
    /// Transfers the fields in their order; a node that is no element changes nothing.
    void TransferFields(IXMLDOMNode* node, LMObject* object, std::span<const Field> fields);

    Main& main;
    Access access;

private:
    LMObject* Diagram() const;
    /// The ids of the features the message stood on a drawing connector (UntieLooseFeatures).
    std::vector<LONG> tiedFeatures_;
};

namespace lmediting {

/// The kinds of a transferred field, by their short names (the field tables read as columns).
inline constexpr ModifyDiagram::Kind kReal = ModifyDiagram::Kind::Real;
inline constexpr ModifyDiagram::Kind kString = ModifyDiagram::Kind::String;

/// The first direct child element of that name (any case), or null.
ComPtr<IXMLDOMElement> ChildElement(IXMLDOMNode* parent, BSTR name);
/// The node's element interface, or null when it is no element.
ComPtr<IXMLDOMElement> AsElement(IXMLDOMNode* node);
/// The text of an XML attribute; null when absent.
CComBSTR AttributeText(LMComException& scope, IXMLDOMElement* element, BSTR name);
/// How a message names the item an element draws: its client id, else its server id.
CComBSTR ElementName(LMComException& scope, Main& main, IXMLDOMElement* element);
/// The first child of a Primitive that is no "Style"; the last child when all are; null without
/// children.
ComPtr<IXMLDOMNode> PrimitiveElement(LMComException& scope, IXMLDOMNode* primitive);
/// How a message names the item an element draws: its client id, else its server id ("" for
/// neither); quoted, for a message.
CComBSTR ElementName(LMComException& scope, Main& main, IXMLDOMElement* element);
std::u16string QuotedElementName(LMComException& scope, Main& main, IXMLDOMElement* element);
/// The node's name; whether it equals name without regard to case.
bool NodeNameIs(LMComException& scope, IXMLDOMNode* node, const OLECHAR* name);
/// The one child an action acts on, its first, with its name: E_FAIL "Invalid XML" without one,
/// "Element node not found in the XML" for a child without a name.
ComPtr<IXMLDOMNode> ActionChild(LMComException& scope, IXMLDOMNode* action, CComBSTR& name);
/// E_INVALIDARG naming the object unless a drawn item can present it: a plant object whose class
/// keeps "Representations", the inverse of the frame's "Represents". Anything else would leave a
/// frame presenting an object that knows nothing of it.
void CheckPresentable(LMComException& scope, LMObject* object);
/// The kind of the drawn item: a connector, a drawing connector, a symbol (an "ObjectSymbol" or
/// a hold's "Cloud"), else Other.
Drawing DrawingOf(LMObject* drawing);
/// Whether a drawn item of that kind may present the object, as the object model declares what
/// each kind of drawing presents (its class library's `Presents=`, asked through the command
/// "MayPresent"): a connector a connection, a drawing connector a sheet connector, a symbol a
/// plant item or a stream; any object for Other, and for every kind on a host whose object model
/// has no such command. The readers follow each kind's presented object as that kind: a
/// connector's ends and links are a connection's, a drawing connector's stream is its sheet
/// connector's, and the item of a symbol a connector ends on is made a terminator of its link,
/// piping system and segment.
bool PresentsItsKind(LMQObjectStore* store, Drawing drawing, LMObject* presented);
/// Raises E_INVALIDARG "The <kind> <name> cannot present the <class> with id <id>".
[[noreturn]] void RefusePresented(LMComException& scope, Drawing drawing, const std::u16string& name, LMObject* presented);
/// E_INVALIDARG unless a drawn item can present the object (`CheckPresentable`) and one of that
/// kind may (`PresentsItsKind`); the name (a callable answering the drawn item's name as a
/// std::u16string) is asked for the message alone.
template <class Name>
void CheckPresents(LMComException& scope, LMQObjectStore* store, Drawing drawing, LMObject* presented, const Name& name)
{
    CheckPresentable(scope, presented);
    if (!PresentsItsKind(store, drawing, presented)) RefusePresented(scope, drawing, name(), presented);
}
/// Raises a failure of the editor's own, with a fresh error object.
[[noreturn]] void Fail(LMComException& scope, const ErrorLocation& where, HRESULT hr, const OLECHAR* format, ...);
/// Opens one operation of the host on the context and closes it on every way out.
class EndOperationGuard {
public:
    explicit EndOperationGuard(LMQContext* context);
    ~EndOperationGuard();
    EndOperationGuard(const EndOperationGuard&) = delete;
    EndOperationGuard& operator=(const EndOperationGuard&) = delete;

private:
    ComPtr<LMQContext> context_;
};

/// A service of the host by name, as the interface asked for.
template <class Service>
ComPtr<Service> GetNamedItemAs(LMComException& scope, LMQContext* context, const OLECHAR* name)
{
    CComBSTR serviceName(name);
    ComPtr<IUnknown> service;
    ComPtr<Service> typed;
    if (!context) Fail(scope, LM_LOCATION, E_UNEXPECTED, u"The data service has not been initialised");
    ThrowIfFailed(scope, context->GetService(serviceName, &service));
    if (!service) Fail(scope, LM_LOCATION, E_NOINTERFACE, u"The host has no service %ls", name);
    ThrowIfFailed(scope, service->QueryInterface(IID_PPV_ARGS(&typed)));
    return typed;
}

} // namespace lmediting
