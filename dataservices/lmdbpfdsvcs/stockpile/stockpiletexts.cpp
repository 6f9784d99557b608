// The stockpile's built-in XML definitions, written unchanged: no declaration, no white space
// between elements, double quotes, empty elements in the short form.
#include "stockpile/stockpiletexts.h"

// A built-in view: its FilterName and its Name are the same text.
#define LM_VIEW(name) u"<View FilterName=\"" name u"\" Name=\"" name u"\"/>"
// The views of the equipment organisations (the undrawn items have no Pipes), then those of the
// unit-operation organisations.
#define LM_EQUIPMENT_VIEWS_BEFORE_PIPES                                                          \
    LM_VIEW(u"All Plant") LM_VIEW(u"Pumps") LM_VIEW(u"Control") LM_VIEW(u"Vessels")              \
    LM_VIEW(u"Separators") LM_VIEW(u"Mixing") LM_VIEW(u"Exchangers") LM_VIEW(u"Compressors")     \
    LM_VIEW(u"Solids") LM_VIEW(u"Connections")
// Thirteen views in display text order, shared by both unit-operation organisations, so an edit
// here changes both. LM_VIEW(u"Flash") becomes <View FilterName="Flash" Name="Flash"/>; the
// argument must be a u literal, because it is joined to its neighbours at compile time.
#define LM_UNIT_OPERATION_VIEWS                                                                  \
    LM_VIEW(u"All UO Plant") LM_VIEW(u"Pipelines") LM_VIEW(u"Mixers") LM_VIEW(u"Separators")     \
    LM_VIEW(u"Exchangers") LM_VIEW(u"Reactors") LM_VIEW(u"Flash") LM_VIEW(u"Heaters")            \
    LM_VIEW(u"Distillation") LM_VIEW(u"Pressure") LM_VIEW(u"Connections") LM_VIEW(u"Splitters")  \
    LM_VIEW(u"User")

namespace {

// Holds the stockpile's XML as constant UTF-16 texts, put together by the compiler from adjacent
// literals, so nothing is built or allocated at run time. The list of organisations names the
// groupings, a table ties four of them to a view group and to the text of their views, and the
// view tabs text gives the classes that each view of a group filters by. These parts are linked
// only by equal names, which the compiler does not check: a renamed view or organisation has to be
// changed in each text that repeats it.
constexpr OLECHAR kByEquipmentTypeText[] = uR"(<Organisation Name="By Equipment Type">)"
    LM_EQUIPMENT_VIEWS_BEFORE_PIPES LM_VIEW(u"Pipes") LM_VIEW(u"Holds") u"</Organisation>";
// The raw literal keeps its quotes unescaped and ends at the first parenthesis followed by a
// quote, so that pair cannot occur inside the text.
constexpr OLECHAR kByUnitOperationTypeText[] =
    uR"(<Organisation Name="By Unit Operation Type">)" LM_UNIT_OPERATION_VIEWS u"</Organisation>";
// Eleven views against the twelve of "By Equipment Type": the shared ten and Holds, without Pipes.
constexpr OLECHAR kEquipmentNotShownText[] = uR"(<Organisation Name="Equipment Items not shown on a Diagram">)"
    LM_EQUIPMENT_VIEWS_BEFORE_PIPES LM_VIEW(u"Holds") u"</Organisation>";
// Differs from the "By Unit Operation Type" text in the organisation's name alone.
constexpr OLECHAR kUnitOperationsNotShownText[] =
    uR"(<Organisation Name="Unit Operations not shown on a Diagram">)" LM_UNIT_OPERATION_VIEWS u"</Organisation>";

} // namespace

#undef LM_UNIT_OPERATION_VIEWS
#undef LM_EQUIPMENT_VIEWS_BEFORE_PIPES
#undef LM_VIEW

// The first column repeats the Name inside the row's XML, and the second is the Name of a
// DrawingItemView in kStockpileViewTabsText. The flag is true for the two organisations of items
// not shown on a diagram. "By Diagram" and "By Plot Area" have no row, so a lookup by organisation
// name must expect to find none.
const ClassOrganisation kClassOrganisations[4] = {
    {u"By Equipment Type", u"ByObject", kByEquipmentTypeText, false},
    {u"By Unit Operation Type", u"ByUOObject", kByUnitOperationTypeText, false},
    {u"Equipment Items not shown on a Diagram", u"ByObject", kEquipmentNotShownText, true},
    {u"Unit Operations not shown on a Diagram", u"ByUOObject", kUnitOperationsNotShownText, true},
};

// The four organisations between "By Diagram" and "By Plot Area" stand in the order of the rows of
// kClassOrganisations and must keep the same spelling.
const OLECHAR kStockpileText[] =
    uR"(<Stockpile Name="Stockpile">)"
    uR"(<Organisation Name="By Diagram"/>)"
    uR"(<Organisation Name="By Equipment Type"/>)"
    uR"(<Organisation Name="By Unit Operation Type"/>)"
    uR"(<Organisation Name="Equipment Items not shown on a Diagram"/>)"
    uR"(<Organisation Name="Unit Operations not shown on a Diagram"/>)"
    uR"(<Organisation Name="By Plot Area"/>)"
    uR"(</Stockpile>)";

// A view name is unique only within its DrawingItemView: "Separators" filters by
// SolidSeparationEquipment under ByObject but by UOSeparator under ByUOObject, so a search has to
// pick the group first. A view may list several classes, as "All Plant" does with thirteen and the
// ByObject "Connections" with two. The views of each group carry the names and order of the
// LM_VIEW lists above.
const OLECHAR kStockpileViewTabsText[] =
    uR"(<StockpileViewTabs>)"
    uR"(<DrawingItemView Name="ByObject">)"
    uR"(<View Name="All Plant">)"
    uR"(<FilterClass Name="SizeReductionEquipment"/>)"
    uR"(<FilterClass Name="SolidSeparationEquipment"/>)"
    uR"(<FilterClass Name="MaterialTransferEquipment"/>)"
    uR"(<FilterClass Name="ControlLoop"/>)"
    uR"(<FilterClass Name="HeatTransferEquipment"/>)"
    uR"(<FilterClass Name="MixingEquipment"/>)"
    uR"(<FilterClass Name="ProcessEquipmentDriver"/>)"
    uR"(<FilterClass Name="ProcessVessel"/>)"
    uR"(<FilterClass Name="WeighingEquipment"/>)"
    uR"(<FilterClass Name="ControlEquipment"/>)"
    uR"(<FilterClass Name="Stockpile"/>)"
    uR"(<FilterClass Name="MechanicalEquipment"/>)"
    uR"(<FilterClass Name="FlareStack"/>)"
    uR"(</View>)"
    uR"(<View Name="Pumps"><FilterClass Name="Pump"/></View>)"
    uR"(<View Name="Control"><FilterClass Name="ControlEquipment"/></View>)"
    uR"(<View Name="Vessels"><FilterClass Name="ProcessVessel"/></View>)"
    uR"(<View Name="Separators"><FilterClass Name="SolidSeparationEquipment"/></View>)"
    uR"(<View Name="Mixing"><FilterClass Name="MixingEquipment"/></View>)"
    uR"(<View Name="Exchangers"><FilterClass Name="HeatTransferEquipment"/></View>)"
    uR"(<View Name="Compressors"><FilterClass Name="GasTransferMachine"/></View>)"
    uR"(<View Name="Solids"><FilterClass Name="SolidsTransferEquipment"/></View>)"
    uR"(<View Name="Connections">)"
    uR"(<FilterClass Name="PFDConnection"/>)"
    uR"(<FilterClass Name="PPIDConnection"/>)"
    uR"(</View>)"
    uR"(<View Name="Pipes"><FilterClass Name="Pipe"/></View>)"
    uR"(<View Name="Holds"><FilterClass Name="Hold"/></View>)"
    uR"(</DrawingItemView>)"
    uR"(<DrawingItemView Name="ByUOObject">)"
    uR"(<View Name="All UO Plant"><FilterClass Name="ProcessUnitOperation"/></View>)"
    uR"(<View Name="Pipelines"><FilterClass Name="UOPipeline"/></View>)"
    uR"(<View Name="Mixers"><FilterClass Name="UOMixer"/></View>)"
    uR"(<View Name="Separators"><FilterClass Name="UOSeparator"/></View>)"
    uR"(<View Name="Exchangers"><FilterClass Name="UOHeatExchanger"/></View>)"
    uR"(<View Name="Reactors"><FilterClass Name="UOReactor"/></View>)"
    uR"(<View Name="Flash"><FilterClass Name="UOFlash"/></View>)"
    uR"(<View Name="Heaters"><FilterClass Name="UOFiredHeater"/></View>)"
    uR"(<View Name="Distillation"><FilterClass Name="UODistillation"/></View>)"
    uR"(<View Name="Pressure"><FilterClass Name="UOPressureChanger"/></View>)"
    uR"(<View Name="Connections"><FilterClass Name="UOConnection"/></View>)"
    uR"(<View Name="Splitters"><FilterClass Name="UOSplitter"/></View>)"
    uR"(<View Name="User"><FilterClass Name="UOUserDefined"/></View>)"
    uR"(</DrawingItemView>)"
    uR"(</StockpileViewTabs>)";
