#pragma once
/// LMDBPFDXML: the diagram XML writer. A handler makes one on its stack with Main and the
/// schematic status of the document it writes, and calls its writers:
///   - document records (lmdbpfdxml_document.cpp): the Document record and group of a diagram,
///     per status, for an object, the revision leaf, the DocumentSet record and deletion leaf;
///   - the page of a diagram and the modify-document XML (lmdbpfdxml_page.cpp);
///   - highlight groups (lmdbpfdxml_highlight.cpp);
///   - the default symbol of a plant object (lmdbpfdxml_symbol.cpp);
///   - the view records of the stockpile (stockpile/lmdbpfdxml_stockpile.cpp);
///   - the plant data export (plantdata/lmdbpfdxml_iso*.cpp);
///   - annotation elements (lmdbpfdxml_annotation*.cpp and the connector, label and assembly
///     files) and the attribute copier (lmdbpfdxml.cpp).
/// Every writer answers an HRESULT and never throws: a failure comes back with the thread's
/// error object set. Groups a writer leaves open are the caller's to close. Element, field and
/// attribute names come from Main's name table except the few the writers mark as literal.

#include "com/bstr.h"
#include "containers.h"
#include "host/lmdbquery.h"
#include "msxml/dom.h"
#include "objectdb/objectdb.h"

class Main;

class LMDBPFDXML {
public:
    /// status: the schematic status (1 current .. 4 issued) of the document being written.
    LMDBPFDXML(Main* main, LONG status) noexcept : m_status(status), m_pMain(main) {}

    // ---- Document records
    /// Copies one attribute value of the object (no qualifier) into a field of the record: text
    /// as VT_BSTR, reals as VT_R8, integers as VT_I4, other types not at all. Missing arguments:
    /// S_OK and nothing.
    HRESULT WriteXMLValue(ResponseRecord* record, LMObject* object, const OLECHAR* attributeName, BSTR fieldName);
    /// Opens the group Document with the record of the diagram at the status, and leaves it open.
    /// objectCount < 0, contentsDocument <= 0 and false flags leave their fields out. Sets Main's
    /// current case to the diagram's DefaultCase. A diagram with an id below 1 writes nothing.
    HRESULT MakeDocumentXML(ResponseWriter* writer, LMObject* diagram, LMObject* schematic, LONG status,
                            LONG objectCount, BYTE last, BYTE incremental, LONG contentsDocument, BYTE noViewFit);
    /// One closed Document group per status the diagram has reached, current first.
    HRESULT MakeDocumentStatusXML(ResponseWriter* writer, LMObject* diagram);
    /// The Document record of a diagram on which object is drawn (Representation = its id), left open.
    HRESULT MakeDocumentForObjectXML(ResponseWriter* writer, LMObject* diagram, LMObject* schematic, LONG status,
                                     LMObject* object);
    /// One closed group per status, for a diagram of an object.
    HRESULT MakeDocumentForObjectStatusXML(ResponseWriter* writer, LMObject* diagram, LMObject* object);
    /// The leaf Document after a review step: the status reached (or kept) and an error code; text
    /// (may be null) becomes the element's text.
    HRESULT MakeDiagramRevisionXML(ResponseWriter* writer, LMObject* diagram, LONG status, const OLECHAR* text,
                                   LONG errorCode);
    /// Opens the group DocumentSet with the set's record, and leaves it open.
    HRESULT MakeDocumentSetXML(ResponseWriter* writer, LMObject* documentSet);
    /// The leaf DocumentSet after a set was deleted.
    HRESULT MakeDocumentSetDeletionXML(ResponseWriter* writer, LMObject* documentSet, const OLECHAR* text,
                                       LONG errorCode);

    // ---- Pages and modify-document XML
    /// Writes the annotation text of each item of one page into Main's writer (inside the open
    /// Document group). The page runs over object symbols, then connectors, then labels: positions
    /// start .. start + count - 1 of that concatenation. Count 0 writes whole, from its first
    /// item, each list that start (less the lengths of the lists skipped before it) falls
    /// within: with start 0, the whole diagram. A count below 0 writes nothing. An item that
    /// cannot be written is reported to the host and skipped; an item that no longer exists is
    /// skipped; a failed lookup or a refused text write fails the page.
    HRESULT MakeOpenDocumentXML(const SortedIdSet& connectors, const SortedIdSet& labels,
                                const SortedIdSet& objectSymbols, LONG start, LONG count, LONG total);
    /// One Document element per status the diagram has reached, as XML text (empty when it has
    /// no frame); incremental > 0 adds Incremental.
    HRESULT MakeModifyDocumentXML(LMObject* diagram, BSTR* text, LONG incremental);
    /// Fills a Document element with the diagram's identity at the status.
    HRESULT MakeDocumentHeaderXML(LMObject* diagram, LMObject* schematic, IXMLDOMElement* element, LONG status,
                                  LONG incremental);

    // ---- Highlight groups (written into Main's writer of the request)
    /// The group Highlight (Mode "Add") with a Colour leaf and one AnnotationRef per id.
    HRESULT MakeHighlightXML(const SortedIdSet& ids, LONG colour);
    /// The group "HighlightDeleted" with one AnnotationRef per id.
    HRESULT MakeHighlightXML(const SortedIdSet& ids);
    /// The group "ComparedObjects": an AnnotationRef with "Compared" for each id whose decimal
    /// text has an entry in the bag (required).
    HRESULT MakeHighlightXML(const SortedIdSet& ids, LMPropertyBag* comparison);

    // ---- Default symbols
    /// The symbol file a plant object is drawn with on the named diagram (AnyDiagram(): any one),
    /// else its DefaultSymbol; *name is null when there is none.
    HRESULT DefaultSymbolName(LMObject* object, BSTR diagramName, BSTR* name);
    /// The diagram name that means "any diagram": recognised by identity, distinct from every
    /// name, the empty one included.
    BSTR AnyDiagram() const noexcept;

    // ---- Stockpile view records (written into Main's writer of the request, or the one given)
    /// The group Organisation (Name = organisation) with a leaf View (FilterName and Name = the
    /// child's Name) per child element of the DrawingItemView that has a Name.
    HRESULT MakeStockpileViewsXML(ResponseWriter* writer, IXMLDOMElement* drawingItemView, BSTR organisation);
    /// The group Organisation with a leaf View (FilterName = the id, Name = the object's name) per
    /// id, ascending, whose object is there, available and named: a diagram by its DocumentName
    /// (or "'Unnamed Diagram with id N'"), a plot area by its own name.
    HRESULT MakeStockpileDiagramViewsXML(const SortedIdSet& ids, BSTR organisation);
    HRESULT MakeStockpilePlotAreaViewsXML(const SortedIdSet& ids, BSTR organisation);
    /// The group View (Name, FilterName, Parent as the request sent them; DiagramClass when
    /// Parent is exactly "By Diagram") with a leaf PresentedObjectReference per editable object
    /// of the set (looked up by the absolute value of its id), ascending: what the client needs
    /// to show it and drop it on a diagram. Listing clears the ClientId of each object but pipes,
    /// unless the view is "Pipes".
    HRESULT MakeStockpileObjectViewsXML(const SortedIdSet& ids, const VARIANT& name, const VARIANT& filterName,
                                        const VARIANT& parent, BSTR diagramClass, bool simulationDiagram);
    /// The first representation of the object drawn on a diagram of that name (compared exactly);
    /// *representation is left alone when there is none. Failures are not raised: the thread's
    /// error object holds them and the connection counts as not drawn.
    HRESULT GetConnection(LMObject* object, BSTR diagramName, LMObject** representation);

    // ---- Plant data export (written into Main's writer of the request; element and field names
    // of the plant-information vocabulary, literal)
    /// The group Diagram (ServerReference, the request's text) holding the diagram's generic
    /// attributes and, in ascending id order, the item of each object of the set: Text, an
    /// InstrumentLoop followed by its instruments, Equipment, PipingNetworkSystem, PipeSegment or
    /// PipeNode. The components written (m_writtenComponents) are forgotten at the start and on
    /// every way out.
    HRESULT MakeISOExportDataXML(const SortedIdSet& objects, const VARIANT& serverReference, LONG schematicId);
    /// Inside an open Equipment group: its Position, its Parent and a Nozzle group per nozzle
    /// connected to a pipe.
    HRESULT MakeISOEquipmentXML(LMObject* equipment);
    /// One GenericAttributes group per own generic attribute set of the object (not "VNIInfo" nor
    /// "SheetConnectorInternalInfo") and per equipment class view of its class.
    HRESULT MakeISOGenericAttributesXML(LMObject* object);
    /// One GenericAttribute element per valued attribute of the object seen through the view,
    /// relations followed into the related objects' views under dotted names; each (view,
    /// object) is visited once, so relations that lead back end there. *count: the elements
    /// written.
    HRESULT MakeISOClassViewAttributesXML(LMView* view, LMObject* object, BSTR prefix, LONG* count);
    /// How a pipe or signal end names the item it meets: "<F-id>" of the carrier's terminating
    /// nozzle that the item owns, else "name{id}" of the item.
    HRESULT GetISOEndReference(LMObject* item, LMObject* carrier, CComBSTR* text);
    /// Inside an open InstrumentLoop group: a SignalLine group per line that joins the
    /// instrument, or an instrument it reaches over lines, to another item (lines that meet a
    /// pipe are the piping network's). Each instrument reached goes into both sets, each part
    /// written into handled; the name is not used.
    HRESULT MakeISOSignalLinesXML(LMObject* object, BSTR name, SortedIdSet& handled, SortedIdSet& members);
    /// Inside the pipe's open PipingNetworkSystem group: a PipingNetworkSegment group per run of
    /// its segments from its start terminator to its end, each group closed; a sub pipe's
    /// PipeSegment groups carry Subpipe. serverReference: the request's diagram reference.
    HRESULT MakeISOPipingNetworkSegmentsXML(LMObject* pipe, const VARIANT& serverReference, LONG schematicId,
                                            bool isSubPipe);
    /// The networks of the pipe's sub pipes, depth first, each pipe once.
    HRESULT MakeISOSubPipesXML(LMObject* pipe, const VARIANT& serverReference, LONG schematicId);
    /// A PipeFlowArrow group per arrow of the connection's representation on the schematic.
    HRESULT MakeISOFlowArrowsXML(LMObject* connection, LONG schematicId);
    /// A component or tee (a PipeNode) as its group, once per export (m_writtenComponents).
    HRESULT MakeISOPipingComponentXML(LMObject* object);
    /// The PipeConnectorSymbol group of the sheet connector chosen at the connection's end
    /// ("StartLink" or "EndLink"), with its CrossPageConnection for a linked pair; *written
    /// tells whether one was written and *name then holds its name.
    HRESULT MakeISOCrossPageConnectionXML(LMObject* connection, const OLECHAR* linkName, const VARIANT& serverReference,
                                          CComBSTR* name, bool* written);

    // ---- Annotation elements
    /// The annotation text of a drawn item into *text (a new BSTR); untouched for a label hidden
    /// on the current document.
    HRESULT MakeAnnotationXML(LMObject* item, VARIANT_BOOL withParts, BSTR* text);
    /// Copies one object attribute, read for Main's current case, into an XML attribute as text
    /// (reals "%.16g"); nothing when the class lacks it or its value is neither text nor real.
    HRESULT AddAttributeToElement(IXMLDOMElement* element, LMObject* object, const OLECHAR* attributeName,
                                  BSTR xmlName);
    /// Whether the object's class defines the attribute and it holds a value for Main's current case.
    bool HasCaseValue(LMObject* object, const OLECHAR* attributeName);

    // ---- Annotation elements: symbols, transforms, styles, primitives, text boxes (lmdbpfdxml_annotation*.cpp)
    // Each fills an element the caller created in the item's document (the caller appends it), or
    // hands out through an out element one it created, and answers an HRESULT with the thread's
    // error object set on failure.
    /// Fills an AnnotationElement: PresentedObjectReference, Primitive, SubClass, AssemblyReference
    /// and (with parts) Parts, each when there is something to say. A label or arrow whose picture
    /// cannot be written is reported to the host and written without its Primitive.
    HRESULT MakeAnnotationXMLBody(LMObject* item, VARIANT_BOOL withParts, IXMLDOMDocument2* document,
                                  IXMLDOMElement* element);
    /// The plant object an object symbol, hold cloud, connector or drawing connector presents (the
    /// element stays empty when it presents none); E_FAIL for items of any other class.
    HRESULT MakePresentedObjectXML(LMObject* item, IXMLDOMElement* element);
    /// Name, Type, DisplayName, ServerReference, ClientId, DefaultSymbol and "Preceded" of an object.
    HRESULT MakeObjectXML(LMObject* object, IXMLDOMElement* element);
    /// The one child of SubClass that tells the item's kind (none for classes it does not know).
    HRESULT MakeSubClassXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement* subClass);
    /// Type (and SymbolReference or "SheetConnector") of the object an object symbol presents.
    HRESULT MakeEquipmentXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement* element);
    /// A SymbolInstance (SmartLabel) with its SymbolReference, parameters (not for labels) and Transform.
    HRESULT MakeSymbolXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement** element);
    HRESULT MakeSmartLabelXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement** element);
    /// One SymbolParameter per named parameter with a value other than 0.
    HRESULT MakeParametersXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement* symbol);
    /// ShiftX, ShiftY, ScaleFactor, RotationAngle and IsReflected of the item.
    HRESULT MakeTransformXML(LMObject* item, IXMLDOMElement* transform);
    /// BaseStyle ("Normal" when unset) and the Colour, LineStyle and Width children that hold a
    /// value for the current case.
    HRESULT MakeStyleXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement* style);
    /// Value from the item's "Colour" for the current case; nothing when it holds none.
    HRESULT MakeColourXML(LMObject* item, IXMLDOMElement* colour);
    /// Value = the colour, the database's integer unchanged.
    HRESULT MakeColourElement(IXMLDOMElement* colour, LONG value);
    HRESULT MakeLineStyleXML(LMObject* item, IXMLDOMElement* lineStyle);
    HRESULT MakeLineWidthXML(LMObject* item, IXMLDOMElement* width);
    /// A Style (not for labels) and the item's shape. E_FAIL "Unrecognised Annotation class" for
    /// an item of a class that draws no shape.
    HRESULT MakePrimitiveXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement* primitive);
    /// Point2d, Line2d, Rectangle2d, Circle2d, Arc2d, Ellipse2d and EllipticArc2d with the
    /// attributes the item's class defines.
    HRESULT MakePointXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement** element);
    HRESULT MakeLineXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement** element);
    HRESULT MakeRectangleXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement** element);
    HRESULT MakeCircleXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement** element);
    HRESULT MakeArcXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement** element);
    HRESULT MakeEllipseXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement** element);
    HRESULT MakeEllipticArcXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement** element);
    /// The TextBox of a text item; its content and fill colour are left out when they cannot be written.
    HRESULT MakeTextBoxXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement** element);
    /// The item's "String" as one CDATA section (none for an empty text).
    HRESULT MakeTextContentXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement* content);
    /// E_FAIL "Fill Colour not set" when the item has no fill colour for the current case.
    HRESULT MakeTextFillColourXML(LMObject* item, IXMLDOMElement* fill);
    HRESULT MakeTextFontColourXML(LMObject* item, IXMLDOMElement* font);
    HRESULT MakeTextJustificationXML(LMObject* item, IXMLDOMElement* justification);
    HRESULT MakeTextBorderStyleXML(LMObject* item, IXMLDOMElement* border);
    HRESULT MakeTextAlignmentXML(LMObject* item, IXMLDOMElement* alignment);
    HRESULT MakeTextMarginsXML(LMObject* item, IXMLDOMElement* margins);

    // ---- Annotation elements: connectors, labels, assemblies and parts (lmdbpfdxml_connector.cpp, lmdbpfdxml_label.cpp, lmdbpfdxml_assembly.cpp)
    // Each fills an element the caller created in the item's document (the caller appends it)
    // and answers an HRESULT with the thread's error object set on failure.
    /// The Connector element of a connector: its two ends, flow direction, type, bend points,
    /// gaps and style. A connector without its Start or End feature fails with E_FAIL.
    HRESULT MakeConnectorXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement* connector);
    /// The ConnectorStart (ConnectorEnd) element from the feature held in "Start" ("End").
    HRESULT MakeConnectorStartXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement* start);
    HRESULT MakeConnectorEndXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement* end);
    /// One end: ConnectAngle, Orthogonal, then a Point2d in open space or a ConnectorPointRef
    /// when the feature is attached to an object symbol or a drawing connector.
    HRESULT MakeConnectorTerminationXML(LMObject* feature, IXMLDOMDocument2* document, IXMLDOMElement* end);
    /// FlowDirection from the connector's "Direction": "" Unspecified, Out Normal, In Reverse,
    /// Both Bidirectional (any letter case); any other text sets nothing.
    HRESULT AddConnectorDirection(IXMLDOMElement* connector, LMObject* item);
    /// Type ("Pipe" with Pipe, "PipeSegment" or "Stream") from what the connector represents.
    HRESULT AddConnectorType(IXMLDOMElement* connector, LMObject* item);
    /// The ConnectorPoint children; E_FAIL (leave the element out) when the connector has none.
    HRESULT MakeInterpointsXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement* points);
    /// The Gap children; E_FAIL (leave the element out) when the connector has no gaps.
    HRESULT MakeGappingXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement* gapping);
    /// The ConnectorFeature element: Definition, ConnectorReference and Side of an attached
    /// feature; empty for a feature in open space.
    HRESULT MakeConnectorFeatureXML(LMObject* feature, IXMLDOMElement* element);

    /// The Label element: Frame, Case and the field elements of the label's definition for the
    /// current document. A label without a definition gets at most Frame.
    HRESULT MakeLabelXML(LMObject* label, IXMLDOMDocument2* document, IXMLDOMElement* element);
    /// The definition, for the current document, of the label's copy on the issued schematic
    /// (the last drawn element there whose PreviousId is the label's id); null when none.
    HRESULT RetrieveIssuedLabelDefinition(LMObject* label, ComPtr<LMObject>& definition);
    /// One Leader element (of Point2d children) per leader of the label that has coordinates,
    /// appended to the AssemblyReference element.
    HRESULT MakeLeadersXML(LMObject* label, IXMLDOMDocument2* document, IXMLDOMElement* assemblyReference);

    /// The AssemblyReference element: the object the item is attached to, its Attach element and
    /// the item's leaders. E_FAIL (leave the element out) when it has none or no attach point.
    HRESULT MakeAssemblyXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement* assemblyReference);
    /// The attach point of a connector feature, arrow, label or object symbol; E_FAIL for others.
    HRESULT MakeAttachXML(LMObject* item, IXMLDOMElement* attach);
    /// One nested AnnotationElement per part: the item's fittings, arrows, labels (those not
    /// hidden on the current document) and connector features, then its "ConnectorFeature". A
    /// part that fails is reported to the host and left out.
    HRESULT MakePartsXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement* parts);
    /// The parts of one list attribute, in value order.
    HRESULT ProcessPartsList(LMAttribute* list, IXMLDOMDocument2* document, IXMLDOMElement* parts);
    /// An item whose parts are being written, and the item it is itself a part of (null at the top).
    struct PartsChainLink {
        LONG id;
        const PartsChainLink* outer;
    };
    /// The items whose parts are being written, innermost first: a part among them would nest
    /// without end, so it is reported and left out.
    const PartsChainLink* m_pPartsChain = nullptr;
    /// When set, the ids of the parts written inside an element go into it (ids, since the
    /// database hands out a new handle per read).
    SortedIdSet* m_pWrittenParts = nullptr;
    /// The components and tees the plant data export has written, each once however many runs
    /// meet it; the export's own, so that nothing another request does reaches it.
    SortedIdSet m_writtenComponents;

    LONG m_status;   ///< schematic status of the document being written
    Main* m_pMain;   ///< not owned
};

/// The diagram class name: the drawing template when set, else "PFD" for class "Diagram", else
/// the class name. A new text owned by the caller; raises on failure.
CComBSTR GetDocumentTemplateName(LMObject* diagram);
