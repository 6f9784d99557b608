/*
 * One macro list is expanded with different helper macros, so the enumerators, the count and the
 * bound of the text array come from the same rows and cannot drift apart in number. A position
 * taken from MainName is the index of its text in kMainNameTexts, which is only declared here, so
 * its definition has to follow the list's order. Adding a row changes the enum and the count
 * without further edits, but inserting or moving one renumbers the rows after it. Everything that
 * includes this header must then be rebuilt together, because the positions are compiled in as
 * constants.
 */
#pragma once
/// Main's name table: the privilege names and every element and attribute name of the XML the
/// service reads and writes, 212 texts in a fixed order. Readers and writers take their names
/// from here (main.Name(MainName::Point2d)), never from literals.
///
/// Identifiers: the text in upper camel case. A text that appears again takes the element it
/// belongs to as prefix (Point2dX, TextBoxWidth), or otherwise a number from its second
/// occurrence on (Name2, Name3). The attach point's x and y are AttachX and AttachY: an
/// identifier X would be taken for the list macro's own parameter.

#include <cstddef>
#include "com/hresult.h"

// clang-format off
#define LM_MAIN_NAMES(X) \
    /* Privileges and privilege-like operations */ \
    X(AuthorDrawing, u"Author Drawing") \
    X(ViewDrawing, u"View Drawing") \
    X(MarkupDrawing, u"Markup Drawing") \
    X(PrintDrawing, u"Print Drawing") \
    X(ExportDrawing, u"Export Drawing") \
    X(LockAttribute, u"LockAttribute") \
    X(SecureAttribute, u"SecureAttribute") \
    X(CheckDocument, u"CheckDocument") \
    X(IssueDocument, u"IssueDocument") \
    X(CreateObject, u"CreateObject") \
    /* Modify actions */ \
    X(Construct, u"Construct") \
    X(CopyConstructor, u"CopyConstructor") \
    X(CloneConstructor, u"CloneConstructor") \
    X(ConstructConnectorBySplit, u"ConstructConnectorBySplit") \
    X(Modify, u"Modify") \
    X(Delete, u"Delete") \
    /* Configuration */ \
    X(Configuration, u"Configuration") \
    X(Privilege, u"Privilege") \
    X(Name, u"Name") \
    X(SymbolLibrary, u"SymbolLibrary") \
    X(Path, u"Path") \
    X(ProjectStatus, u"ProjectStatus") \
    /* Diagram XML */ \
    X(AnnotationElement, u"AnnotationElement") \
    X(PresentedObjectReference, u"PresentedObjectReference") \
    X(Primitive, u"Primitive") \
    X(SubClass, u"SubClass") \
    X(EquipmentAnnotation, u"EquipmentAnnotation") \
    X(Connector, u"Connector") \
    X(ConnectorFeature, u"ConnectorFeature") \
    X(ConnectorStart, u"ConnectorStart") \
    X(ConnectorEnd, u"ConnectorEnd") \
    X(ConnectorPointRef, u"ConnectorPointRef") \
    X(IntermediatePoints, u"IntermediatePoints") \
    X(GappingStyle, u"GappingStyle") \
    X(Symbol, u"Symbol") \
    X(Arrow, u"Arrow") \
    X(HoldCloud, u"HoldCloud") \
    X(SheetConnector, u"SheetConnector") \
    X(Style, u"Style") \
    X(SymbolInstance, u"SymbolInstance") \
    X(AssemblyReference, u"AssemblyReference") \
    X(Parts, u"Parts") \
    X(Transform, u"Transform") \
    X(Colour, u"Colour") \
    X(LineStyle, u"LineStyle") \
    X(Width, u"Width") \
    X(DocumentSet, u"DocumentSet") \
    X(Document, u"Document") \
    X(Category, u"Category") \
    X(Attach, u"Attach") \
    X(Leader, u"Leader") \
    X(Label, u"Label") \
    X(Raw, u"Raw") \
    X(SmartLabel, u"SmartLabel") \
    X(Field, u"Field") \
    X(UnitsField, u"UnitsField") \
    X(Frame, u"Frame") \
    X(CheckNum, u"CheckNum") \
    X(Case, u"Case") \
    X(ThisDocumentOnly, u"ThisDocumentOnly") \
    X(Frame2, u"Frame") \
    X(DataType, u"DataType") \
    X(Id, u"Id") \
    X(StyleName, u"StyleName") \
    X(BaseStyle, u"BaseStyle") \
    X(Name2, u"Name") \
    X(Value, u"Value") \
    X(Value2, u"Value") \
    X(DefaultSymbol, u"DefaultSymbol") \
    X(Type, u"Type") \
    X(DisplayName, u"DisplayName") \
    X(SymbolReference, u"SymbolReference") \
    X(Category2, u"Category") \
    X(ServerReference, u"ServerReference") \
    X(ClientId, u"ClientId") \
    X(Name3, u"Name") \
    X(Parent, u"Parent") \
    X(Orientation, u"Orientation") \
    X(IsRepresentedObjEditable, u"IsRepresentedObjEditable") \
    X(IsRepresentedObjConnectable, u"IsRepresentedObjConnectable") \
    X(PrimitiveIndex, u"PrimitiveIndex") \
    X(Parameter, u"Parameter") \
    X(AttachX, u"x") \
    X(AttachY, u"y") \
    X(PartName, u"PartName") \
    X(ConnectAngle, u"ConnectAngle") \
    X(Orthogonal, u"Orthogonal") \
    X(FlowDirection, u"FlowDirection") \
    X(Type2, u"Type") \
    X(Pipe, u"Pipe") \
    X(Definition, u"Definition") \
    X(MarkUp, u"MarkUp") \
    X(DocumentId, u"DocumentId") \
    X(Status, u"Status") \
    X(SheetSizeOption, u"SheetSizeOption") \
    X(CaseName, u"CaseName") \
    X(Case2, u"Case") \
    X(SheetHeight, u"SheetHeight") \
    X(SheetWidth, u"SheetWidth") \
    X(ReadOnly, u"ReadOnly") \
    X(RevisionLevel, u"RevisionLevel") \
    X(ErrorCode, u"ErrorCode") \
    X(Privileges, u"Privileges") \
    X(DiagramClass, u"DiagramClass") \
    X(ShiftX, u"ShiftX") \
    X(ShiftY, u"ShiftY") \
    X(ScaleFactor, u"ScaleFactor") \
    X(RotationAngle, u"RotationAngle") \
    X(IsReflected, u"IsReflected") \
    X(ConnectorPoint, u"ConnectorPoint") \
    X(ConnectorPointX, u"x") \
    X(ConnectorPointY, u"y") \
    X(ConnectorPointStatus, u"Status") \
    X(Gap, u"Gap") \
    X(Start, u"Start") \
    X(Finish, u"Finish") \
    X(SymbolParameter, u"SymbolParameter") \
    X(SymbolParameterName, u"Name") \
    X(SymbolParameterValue, u"Value") \
    X(Point2d, u"Point2d") \
    X(Point2dX, u"x") \
    X(Point2dY, u"y") \
    X(Line2d, u"Line2d") \
    X(X1, u"x1") \
    X(Y1, u"y1") \
    X(X2, u"x2") \
    X(Y2, u"y2") \
    X(Rectangle2d, u"Rectangle2d") \
    X(Rectangle2dX, u"x") \
    X(Rectangle2dY, u"y") \
    X(Rectangle2dWidth, u"Width") \
    X(Height, u"Height") \
    X(Angle, u"Angle") \
    X(Circle2d, u"Circle2d") \
    X(Radius, u"Radius") \
    X(Cx, u"cx") \
    X(Cy, u"cy") \
    X(Arc2d, u"Arc2d") \
    X(Sx, u"sx") \
    X(Sy, u"sy") \
    X(Arc2dCx, u"cx") \
    X(Arc2dCy, u"cy") \
    X(Ex, u"ex") \
    X(Ey, u"ey") \
    X(Ellipse2d, u"Ellipse2d") \
    X(Ellipse2dCx, u"cx") \
    X(Ellipse2dCy, u"cy") \
    X(Mx, u"mx") \
    X(My, u"my") \
    X(Ratio, u"Ratio") \
    X(EllipticArc2d, u"EllipticArc2d") \
    X(EllipticArc2dCx, u"cx") \
    X(EllipticArc2dCy, u"cy") \
    X(EllipticArc2dMx, u"mx") \
    X(EllipticArc2dMy, u"my") \
    X(EllipticArc2dRatio, u"Ratio") \
    X(StartAngle, u"StartAngle") \
    X(EndAngle, u"EndAngle") \
    X(TextBox, u"TextBox") \
    X(TextContent, u"TextContent") \
    X(TextBoxX, u"x") \
    X(TextBoxY, u"y") \
    X(TextBoxWidth, u"Width") \
    X(WidthLock, u"WidthLock") \
    X(TextBoxHeight, u"Height") \
    X(HeightLock, u"HeightLock") \
    X(TextBoxAngle, u"Angle") \
    X(TextBoxOrientation, u"Orientation") \
    X(Units, u"Units") \
    X(Flow, u"Flow") \
    X(Shadow, u"Shadow") \
    X(Font, u"Font") \
    X(FontSize, u"FontSize") \
    X(Bold, u"Bold") \
    X(Italic, u"Italic") \
    X(Underlined, u"Underlined") \
    X(FillColour, u"FillColour") \
    X(FontColour, u"FontColour") \
    X(BorderStyle, u"BorderStyle") \
    X(BorderStyleLineStyle, u"LineStyle") \
    X(BorderStyleWidth, u"Width") \
    X(Justification, u"Justification") \
    X(Vertical, u"Vertical") \
    X(Horizontal, u"Horizontal") \
    X(Alignment, u"Alignment") \
    X(AlignmentVertical, u"Vertical") \
    X(AlignmentHorizontal, u"Horizontal") \
    X(Margins, u"Margins") \
    X(Top, u"Top") \
    X(Bottom, u"Bottom") \
    X(Left, u"Left") \
    X(Right, u"Right") \
    /* Stockpile */ \
    X(Organisation, u"Organisation") \
    X(OrganisationName, u"Name") \
    X(View, u"View") \
    X(ViewName, u"Name") \
    X(ViewParent, u"Parent") \
    X(FilterName, u"FilterName") \
    /* Highlight */ \
    X(Highlight, u"Highlight") \
    X(Mode, u"Mode") \
    X(AnnotationRef, u"AnnotationRef") \
    /* Sheet connector information */ \
    X(SheetConnectorInfo, u"SheetConnectorInfo") \
    X(OtherDiagram, u"OtherDiagram") \
    X(OtherConnection, u"OtherConnection") \
    X(OtherDiagramId, u"OtherDiagramId") \
    /* Pipe browser */ \
    X(PipeCollection, u"PipeCollection") \
    X(Pipe2, u"Pipe") \
    X(PipeName, u"Name") \
    X(Connection, u"Connection") \
    X(Fitting, u"Fitting") \
    X(Terminator, u"Terminator") \
    X(Pipeline, u"Pipeline") \
    /* end */
// clang-format on

/// Positions in Main's name table.
enum class MainName : int {
// Keeps the identifier of a row and drops its text, so two rows may share a text but not an
// identifier: Frame (56) and Frame2 (60) both stand for "Frame", while a second Frame would not
// compile. A text therefore does not lead back to one position. The enum is scoped, so common
// words such as Name, Top or Left do not spill into the surrounding namespace, and using a
// position as an array index takes an explicit cast. Scoping does not stop the preprocessor: a
// macro defined earlier with the same name as an identifier would still be replaced here.
#define LM_MAIN_NAME_ENUM(identifier, text) identifier,
    LM_MAIN_NAMES(LM_MAIN_NAME_ENUM)
#undef LM_MAIN_NAME_ENUM
};

/// The number of names in the table.
inline constexpr size_t kMainNameCount = 0
#define LM_MAIN_NAME_COUNT(identifier, text) +1
    LM_MAIN_NAMES(LM_MAIN_NAME_COUNT)
#undef LM_MAIN_NAME_COUNT
    ;

/// The texts of the table, in table order.
extern const OLECHAR* const kMainNameTexts[kMainNameCount];
