/*
 * Holds Main's name table against a vocabulary written out separately in this test. The groups are
 * split at their commas into one flat list, and each MainName value, used as an index, must yield
 * the text at the same position. Because the comparison goes by position, a name added, dropped or
 * moved in the table needs the same change at the same place in the groups. A second test pins
 * single members by text and by number.
 */
#include "main.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The table as the diagram vocabulary lists it, group by group.
const char16_t* const kGroups[] = {
    // Privileges and privilege-like operations
    u"Author Drawing,View Drawing,Markup Drawing,Print Drawing,Export Drawing,LockAttribute,SecureAttribute,"
    u"CheckDocument,IssueDocument,CreateObject",
    // Modify actions
    u"Construct,CopyConstructor,CloneConstructor,ConstructConnectorBySplit,Modify,Delete",
    // Configuration
    u"Configuration,Privilege,Name,SymbolLibrary,Path,ProjectStatus",
    // Diagram XML
    u"AnnotationElement,PresentedObjectReference,Primitive,SubClass,EquipmentAnnotation,Connector,ConnectorFeature,"
    u"ConnectorStart,ConnectorEnd,ConnectorPointRef,IntermediatePoints,GappingStyle,Symbol,Arrow,HoldCloud,"
    u"SheetConnector,Style,SymbolInstance,AssemblyReference,Parts,Transform,Colour,LineStyle,Width,DocumentSet,"
    u"Document,Category,Attach,Leader,Label,Raw,SmartLabel,Field,UnitsField,Frame,CheckNum,Case,ThisDocumentOnly,"
    u"Frame,DataType,Id,StyleName,BaseStyle,Name,Value,Value,DefaultSymbol,Type,DisplayName,SymbolReference,"
    u"Category,ServerReference,ClientId,Name,Parent,Orientation,IsRepresentedObjEditable,"
    u"IsRepresentedObjConnectable,PrimitiveIndex,Parameter,x,y,PartName,ConnectAngle,Orthogonal,FlowDirection,Type,"
    u"Pipe,Definition,MarkUp,DocumentId,Status,SheetSizeOption,CaseName,Case,SheetHeight,SheetWidth,ReadOnly,"
    u"RevisionLevel,ErrorCode,Privileges,DiagramClass,ShiftX,ShiftY,ScaleFactor,RotationAngle,IsReflected,"
    u"ConnectorPoint,x,y,Status,Gap,Start,Finish,SymbolParameter,Name,Value,Point2d,x,y,Line2d,x1,y1,x2,y2,"
    u"Rectangle2d,x,y,Width,Height,Angle,Circle2d,Radius,cx,cy,Arc2d,sx,sy,cx,cy,ex,ey,Ellipse2d,cx,cy,mx,my,Ratio,"
    u"EllipticArc2d,cx,cy,mx,my,Ratio,StartAngle,EndAngle,TextBox,TextContent,x,y,Width,WidthLock,Height,"
    u"HeightLock,Angle,Orientation,Units,Flow,Shadow,Font,FontSize,Bold,Italic,Underlined,FillColour,FontColour,"
    u"BorderStyle,LineStyle,Width,Justification,Vertical,Horizontal,Alignment,Vertical,Horizontal,Margins,Top,"
    u"Bottom,Left,Right",
    // Stockpile
    u"Organisation,Name,View,Name,Parent,FilterName",
    // Highlight
    u"Highlight,Mode,AnnotationRef",
    // Sheet connector information
    u"SheetConnectorInfo,OtherDiagram,OtherConnection,OtherDiagramId",
    // Pipe browser
    u"PipeCollection,Pipe,Name,Connection,Fitting,Terminator,Pipeline",
};

// Repeated texts are kept, so an index into the result counts positions across all groups. Long
// groups are adjacent literals that the compiler joins; each continued line must end with a comma
// or two names would fuse into one.
std::vector<std::u16string> Expected()
{
    std::vector<std::u16string> names;
    for (std::u16string_view group : kGroups) {
        size_t start = 0;
        // Emits the piece before each comma; the piece after the last one is added below. For
        // "Highlight,Mode,AnnotationRef" the commas are at 9 and 14, which gives the pieces from
        // 0, from 10 and, last, from 15.
        for (size_t comma; (comma = group.find(u',', start)) != std::u16string_view::npos; start = comma + 1)
            names.emplace_back(group.substr(start, comma - start));
        names.emplace_back(group.substr(start));
    }
    return names;
}

TEST(MainNames, TheTableHoldsTheVocabularyInOrder)
{
    std::vector<std::u16string> expected = Expected();
    // The literal count guards the list itself: a name dropped from both the table and the groups
    // would otherwise go unnoticed.
    ASSERT_EQ(expected.size(), 212u);
    // Fatal on a mismatch, because the loop indexes expected with the table's count.
    ASSERT_EQ(kMainNameCount, expected.size());
    auto main = MakeComObject<Main>();
    for (size_t i = 0; i < kMainNameCount; ++i)
        EXPECT_EQ(std::u16string(main->Name(static_cast<MainName>(i))), expected[i]) << "position " << i + 1;
}

TEST(MainNames, RepeatedTextsAreSeparateMembersNamedByTheirElement)
{
    auto main = MakeComObject<Main>();
    // Compared without the conversion to a string that the lines below make, so this asks for two
    // separate entries and not for two different texts.
    EXPECT_NE(main->Name(MainName::Name), main->Name(MainName::Name2));
    EXPECT_EQ(std::u16string(main->Name(MainName::Point2dX)), u"x");
    EXPECT_EQ(std::u16string(main->Name(MainName::TextBoxWidth)), u"Width");
    // The number is the sum of the groups before it: 10 privileges, 6 modify actions and 6
    // configuration names put AnnotationElement at 22. From Organisation at 192, groups of 6, 3, 4
    // and 7 names follow, so Pipeline ends the table at 211.
    EXPECT_EQ(static_cast<int>(MainName::AnnotationElement), 22);
    EXPECT_EQ(static_cast<int>(MainName::Organisation), 192);
    EXPECT_EQ(static_cast<int>(MainName::Pipeline), 211);
    EXPECT_EQ(std::u16string(main->m_bsEmpty), u"");
}

} // namespace
