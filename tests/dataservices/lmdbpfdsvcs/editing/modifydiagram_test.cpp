// The modify request's editor driven step by step over a diagram of the repository's class
// library: the transfer rule, style and colour, symbol parameters, the lookup of what an element
// names, the classes of new frames and the plant objects a construct makes; a rescale beyond the
// range of a real refused.
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "editing/editingfixture.h"
#include "reading/valueoperations.h"
#include "topologyimpl/topology.h"
#include "variantutil.h"
#include "win/winutf.h"

namespace {

// Runs one transfer per row on a symbol of its own, so no value carries over from the row before.
// The raised code and the attribute's text are both checked: a refused value must leave what was
// stored, which a check of the code alone would not show.
TEST_F(EditingTest, TheTransferRuleWritesOnlyWhatDiffersAndAnEmptyRealClears)
{
    using Kind = ModifyDiagram::Kind;
    // A null stored value and the text <unset> in after both mean that the attribute has no value.
    // That differs from an empty string, which an attribute of kind String can hold.
    struct Row {
        const OLECHAR* attribute;
        Kind kind;
        const char16_t* stored;  // null: unset
        std::u16string element;  // the XML element carrying "v"
        std::u16string after;
        HRESULT raised;
    };
    // Strings are compared without regard to case: over abc, ABC writes nothing while abd is
    // stored. An element without v leaves the attribute alone, but an empty v stores an empty
    // string or clears a real. The real ' 2.5e1 ' is read past its blanks and becomes 25. A
    // decimal comma, nan and 1e999, which exceeds the range of a double, are refused just as
    // letters are, and the 5 stays.
    const Row rows[] = {
        {u"Category", Kind::String, u"abc", u"<e/>", u"abc", S_OK},
        {u"Category", Kind::String, u"abc", u"<e v='ABC'/>", u"abc", S_OK},
        {u"Category", Kind::String, u"abc", u"<e v='abd'/>", u"abd", S_OK},
        {u"Category", Kind::String, nullptr, u"<e v=''/>", u"", S_OK},
        {u"X", Kind::Real, nullptr, u"<e v='10'/>", u"10", S_OK},
        {u"X", Kind::Real, u"5", u"<e v=''/>", u"<unset>", S_OK},
        {u"X", Kind::Real, nullptr, u"<e v=''/>", u"<unset>", S_OK},
        {u"X", Kind::Real, u"5", u"<e v=' 2.5e1 '/>", u"25", S_OK},
        // Trailing text is refused, not read as the number it begins with.
        {u"X", Kind::Real, u"5", u"<e v=' 2.5e1xyz'/>", u"5", E_INVALIDARG},
        {u"X", Kind::Real, u"5", u"<e v='0,3'/>", u"5", E_INVALIDARG},
        {u"X", Kind::Real, u"5", u"<e v='abc'/>", u"5", E_INVALIDARG},
        {u"X", Kind::Real, u"5", u"<e v='nan'/>", u"5", E_INVALIDARG},
        {u"X", Kind::Real, u"5", u"<e v='1e999'/>", u"5", E_INVALIDARG},
    };
    CComBSTR v(u"v");
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.element.begin(), row.element.end()));
        objectdb::ObjectId frame = Symbol();
        if (row.stored && row.kind == Kind::String) Build().SetText(frame, row.attribute, row.stored);
        // For a real the row's stored text serves as a flag and the number set is fixed at 5.0, so
        // a new Real row has to say either u"5" or null.
        if (row.stored && row.kind == Kind::Real) Build().Set(frame, row.attribute, CComVariant(5.0));
        ComPtr<IXMLDOMElement> element = Xml(row.element);
        EXPECT_EQ(Raised([&] { editor->TransferXMLAttribute(element.Get(), Obj(frame).Get(), v, row.attribute, row.kind); }),
                  row.raised);
        EXPECT_EQ(Value(frame, row.attribute), row.after);
    }
}

// The expected factors follow factor * (old scale - new scale) / label scale. From 2 to 3 with a
// factor of 1, a label of scale 2 gets 1 * (2 - 3) / 2 = -0.5, and one of the default scale 1 gets
// -1. A label of scale 0 would mean a division by zero, so it keeps its factor.
TEST_F(EditingTest, ANewScaleOfASymbolRescalesItsLabelsOfAScaleOtherThanZero)
{
    objectdb::ObjectId frame = Symbol();
    Build().Set(frame, u"Scale", CComVariant(2.0));
    objectdb::ObjectId labels[3];
    const double scales[] = {2.0, 0.0, -1.0};  // -1: none stored, so the label reads a drawn item's default 1
    for (int i = 0; i < 3; ++i) {
        labels[i] = Build().CreateIn(frame, u"LabelSymbols", u"LabelSymbol");
        // The negative entry is a marker in the table and is not written, which leaves the third
        // label without a Scale.
        if (scales[i] >= 0) Build().Set(labels[i], u"Scale", CComVariant(scales[i]));
        Build().Set(labels[i], u"LocalScaleFactor", CComVariant(1.0), 0, kCase);
    }
    CComBSTR scale(u"s");
    ComPtr<IXMLDOMElement> element = Xml(u"<e s='3'/>");
    editor->TransferXMLAttribute(element.Get(), Obj(frame).Get(), scale, u"Scale", ModifyDiagram::Kind::Real);
    EXPECT_EQ(Value(labels[0], u"LocalScaleFactor"), u"-0.5");
    EXPECT_EQ(Value(labels[1], u"LocalScaleFactor"), u"1");
    EXPECT_EQ(Value(labels[2], u"LocalScaleFactor"), u"-1");
    // The same scale again writes nothing, and touches no label.
    editor->TransferXMLAttribute(element.Get(), Obj(frame).Get(), scale, u"Scale", ModifyDiagram::Kind::Real);
    // Rescaling once more from 3 to 3 would multiply by zero, so the factor of -0.5 still standing
    // shows that the comparison with the stored scale comes before the work on the labels.
    EXPECT_EQ(Value(labels[0], u"LocalScaleFactor"), u"-0.5");
}

// One label that can't be rescaled refuses the whole change: the symbol's scale and the factors of
// its labels all stay as they were. Hence the new factors must be worked out and tested before the
// first of them is stored.
TEST_F(EditingTest, ANewScaleThatWouldPutALabelsFactorBeyondRangeIsRefusedBeforeItIsWritten)
{
    objectdb::ObjectId frame = Symbol();
    Build().Set(frame, u"Scale", CComVariant(2.0));
    // This label is created ahead of the failing one, so a pass that wrote while it went along
    // would leave it at -0.5 instead of 1.
    objectdb::ObjectId kept = Build().CreateIn(frame, u"LabelSymbols", u"LabelSymbol");
    objectdb::ObjectId tiny = Build().CreateIn(frame, u"LabelSymbols", u"LabelSymbol");
    Build().Set(kept, u"Scale", CComVariant(2.0)).Set(kept, u"LocalScaleFactor", CComVariant(1.0), 0, kCase);
    // With these numbers the new factor is 1e300 * (2 - 3) / 1e-10, about -1e310. That is beyond a
    // double and becomes the -inf named in the error text.
    Build().Set(tiny, u"Scale", CComVariant(1e-10)).Set(tiny, u"LocalScaleFactor", CComVariant(1e300), 0, kCase);
    CComBSTR scale(u"s");
    ComPtr<IXMLDOMElement> element = Xml(u"<e s='3'/>");
    EXPECT_EQ(Raised([&] {
                  editor->TransferXMLAttribute(element.Get(), Obj(frame).Get(), scale, u"Scale", ModifyDiagram::Kind::Real);
              }),
              E_INVALIDARG);
    EXPECT_NE(raisedDesc.find(u"The value -inf of LocalScaleFactor of the object with id " + ToU16(tiny)),
              std::u16string::npos)
        << ToUtf8(raisedDesc);
    EXPECT_EQ(Value(frame, u"Scale"), u"2");
    EXPECT_EQ(Value(kept, u"LocalScaleFactor"), u"1") << "the label before it is not rescaled either";
    // Compared as a double and not through Value, so that the check does not depend on how so
    // large a number is written as text.
    EXPECT_EQ(GetRealAttribute(Obj(tiny), u"LocalScaleFactor", kCase), 1e300);
}

// Each row starts from a symbol with the style S, width 0.5, line style Dash and colour 7, so the
// result tells a part that was kept from one that was cleared or replaced.
TEST_F(EditingTest, AStyleCarriesItsPartsAndOneLeftOutIsCleared)
{
    struct Row {
        std::u16string style;
        std::vector<std::u16string> after;  // BaseStyle, LineWidth, LineStyle, Colour
    };
    // A part whose element is absent is cleared, but the base style stays S unless StyleName is
    // given; the BaseStyle attribute A does not win over StyleName B. Elements that lack their
    // attribute differ by part: Width without Value and LineStyle without Name keep 0.5 and Dash,
    // while Colour without Value is cleared. An empty Width value clears too, and the colour 0 is
    // a real value, not a clear.
    const Row rows[] = {
        {u"<Style BaseStyle='A' StyleName='B'><Width Value='0.7'/><LineStyle Name='Dot'/><Colour Value='255'/></Style>",
         {u"B", u"0.7", u"Dot", u"255"}},
        {u"<Style/>", {u"S", u"<unset>", u"<unset>", u"<unset>"}},
        {u"<Style><Width Value=''/><LineStyle/><Colour/></Style>", {u"S", u"<unset>", u"Dash", u"<unset>"}},
        {u"<Style><Width/><LineStyle Name='Dash'/><Colour Value=' 12 '/></Style>", {u"S", u"0.5", u"Dash", u"12"}},
        {u"<Style><Width/><LineStyle Name='Dash'/><Colour Value='0'/></Style>", {u"S", u"0.5", u"Dash", u"0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.style.begin(), row.style.end()));
        objectdb::ObjectId frame = Symbol();
        Build().SetText(frame, u"BaseStyle", u"S").Set(frame, u"LineWidth", CComVariant(0.5), 0, kCase);
        Build().SetText(frame, u"LineStyle", u"Dash", kCase).Set(frame, u"Colour", CComVariant(LONG{7}));
        ComPtr<IXMLDOMElement> style = Xml(row.style);
        editor->MatchStyle(style.Get(), Obj(frame).Get());
        std::vector<std::u16string> after{Value(frame, u"BaseStyle"), Value(frame, u"LineWidth"),
                                          Value(frame, u"LineStyle"), Value(frame, u"Colour")};
        EXPECT_EQ(after, row.after);
    }
}

// The names and values are two parallel lists in which an index stands for one parameter, so a gap
// must appear at the same index in both.
TEST_F(EditingTest, ParametersKeepTheirPositionsAndASymbolSentWithoutThemLosesThem)
{
    struct Row {
        std::u16string symbol;
        std::vector<std::u16string> names, values;
        HRESULT raised;
    };
    // In the first row B has no Value and leaves a gap, shown as "-", in the names as well as in
    // the values, so C stays third. The element x is no parameter and takes up no position.
    const Row rows[] = {
        {u"<s><SymbolParameter Name='A' Value='1'/><SymbolParameter Name='B'/><x/><SymbolParameter Name='C' Value='3.5'/></s>",
         {u"A", u"-", u"C"}, {u"1", u"-", u"3.5"}, S_OK},
        {u"<s/>", {}, {}, S_OK},
        // A value that is no number refuses the whole list before the stored one goes.
        {u"<s><SymbolParameter Name='A' Value='1'/><SymbolParameter Name='B' Value='x'/></s>", {u"Old"}, {u"9"}, E_INVALIDARG},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.symbol.begin(), row.symbol.end()));
        objectdb::ObjectId frame = Symbol();
        // The old parameter shows whether the list was replaced: an accepted symbol must lose it
        // even when it sends no parameters, and a refused one must still have it.
        Build().SetText(frame, u"ParameterName", u"Old").Set(frame, u"ParameterValue", CComVariant(9.0));
        ComPtr<IXMLDOMElement> symbol = Xml(row.symbol);
        EXPECT_EQ(Raised([&] { editor->MatchSymbolParameters(symbol.Get(), Obj(frame).Get()); }), row.raised);
        EXPECT_EQ(Values(frame, u"ParameterName"), row.names);
        EXPECT_EQ(Values(frame, u"ParameterValue"), row.values);
    }
}

// A server id is tried first, and the client id counts only for objects this client made on the
// current diagram. The rows share one editor and run in order, so what an earlier row registers or
// changes is still in force for the later ones.
TEST_F(EditingTest, TheLookupFindsByServerIdElseByClientIdOnlyWhatItsClientMadeOnTheDiagram)
{
    objectdb::ObjectId frame = Symbol();
    Build().SetText(frame, u"ClientId", u"old");
    objectdb::ObjectId gone = Symbol();
    host->Database().GetStore().Delete(gone);
    // A pipe is no drawn frame. Its server id leads through its segment to the connection, which
    // is the object that the lookup must return.
    objectdb::ObjectId pipe = Build().Create(u"Pipe");
    objectdb::ObjectId segment = Build().CreateIn(pipe, u"Segments", u"BasicPipeSegment");
    objectdb::ObjectId connection = Build().Create(u"BasicPPIDConnection");
    Build().Add(segment, u"Connections", connection);
    objectdb::ObjectId stored = Symbol();
    Build().SetText(stored, u"ClientId", u"Stored");
    // An older object of the new frame's client id: the frame this service made is found first.
    Build().SetText(Symbol(), u"ClientId", u"new-1");
    ComPtr<LMObject> made = ModifyDiagram::CreateGraphicFrame(*main, Obj(diagram).Get(), GetObjectClass(Obj(frame)).Get(), false);
    // Stored as New-1 while the rows ask for NEW-1 and new-1, so the lookup must disregard case.
    SetStringAttribute(made, u"ClientId", u"New-1", LM_CASE_BASE);

    struct Row {
        std::u16string element;
        bool mustExist, registerClientId;
        LONG found;
        HRESULT raised;
    };
    // The flag mustExist bears on the client id: an unknown one, or an element with no id at all,
    // raises E_FAIL when it is set and gives null otherwise. A server id of 0 or of a deleted
    // object gives null even with the flag set. Text that is no whole number, such as 2x, raises
    // E_INVALIDARG whatever the flag says. Registering stored does not make the old object with
    // that client id findable, as the second such lookup shows.
    const Row rows[] = {
        {u"<e ServerReference='" + ToU16(frame) + u"' ClientId='new-1'/>", true, false, static_cast<LONG>(frame), S_OK},
        {u"<e ServerReference='" + ToU16(gone) + u"'/>", true, false, 0, S_OK},
        {u"<e ServerReference='0'/>", true, false, 0, S_OK},
        {u"<e ServerReference='abc'/>", true, false, 0, E_INVALIDARG},
        {u"<e ServerReference='2x'/>", false, false, 0, E_INVALIDARG},
        {u"<e ServerReference='" + ToU16(pipe) + u"'/>", true, false, static_cast<LONG>(connection), S_OK},
        {u"<e ClientId='NEW-1'/>", true, false, Id(made.Get()), S_OK},
        // Not made by this client on this diagram: another's item, or an earlier session's, which
        // its server id names.
        {u"<e ClientId='stored'/>", true, false, 0, E_FAIL},
        {u"<e ClientId='stored'/>", false, true, 0, S_OK},  // first construct lookup: registered
        {u"<e ClientId='stored'/>", false, true, 0, S_OK},
        {u"<e ClientId='nobody'/>", false, false, 0, S_OK},
        {u"<e ClientId='nobody'/>", true, false, 0, E_FAIL},
        {u"<e/>", false, false, 0, S_OK},
        {u"<e/>", true, false, 0, E_FAIL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.element.begin(), row.element.end()));
        ComPtr<IXMLDOMElement> element = Xml(row.element);
        // Starts out null in each row, so a lookup that raises is compared as id 0.
        ComPtr<LMObject> found;
        EXPECT_EQ(Raised([&] { found = editor->GetReferencedFrame(element.Get(), row.mustExist, row.registerClientId); }),
                  row.raised);
        EXPECT_EQ(Id(found.Get()), row.found);
    }
    // The frame made on this diagram is no new object of another diagram's messages.
    main->m_pCurrentDiagram = Obj(DiagramWithFrames({1}));
    EXPECT_EQ(Raised([&] { editor->GetReferencedFrame(Xml(u"<e ClientId='new-1'/>").Get(), true, false); }), E_FAIL);
    // Found by its server id, the frame is named by it from now on.
    EXPECT_EQ(Value(frame, u"ClientId"), u"<unset>");
    // The Type of the element goes into the error text, so the message names the kind of thing
    // that was looked for.
    EXPECT_EQ(Raised([&] { editor->GetReferencedFrame(Xml(u"<e ClientId='x1' Type='hold'/>").Get(), true, false); }), E_FAIL);
    EXPECT_EQ(raisedDesc, u"Cannot find the hold with client ID x1");
}

// The child of SubClass decides the class. The primitive is looked at when SubClass is present but
// empty, and a Style in it is passed over: Style followed by Circle2d gives Circle, Style alone
// gives no class. Without a SubClass element even a Line2d gives none, and an unknown child such
// as Other does not fall back to the primitive.
TEST_F(EditingTest, ANewFrameGetsTheClassOfItsSubClassOrPrimitive)
{
    const std::pair<std::u16string, std::u16string> rows[] = {
        {u"<a><SubClass><EquipmentAnnotation/></SubClass></a>", u"ObjectSymbol"},
        {u"<a><SubClass><label/></SubClass></a>", u"LabelSymbol"},
        {u"<a><SubClass><HoldCloud/></SubClass></a>", u"Cloud"},
        {u"<a><SubClass><SheetConnector/></SubClass></a>", u"DrawingConnector"},
        {u"<a><SubClass><Other/></SubClass></a>", u"<none>"},
        {u"<a><SubClass/><Primitive><Style/><Circle2d/></Primitive></a>", u"Circle"},
        {u"<a><SubClass/><Primitive><TextBox/></Primitive></a>", u"Text"},
        {u"<a><SubClass/><Primitive><Style/></Primitive></a>", u"<none>"},
        {u"<a><Primitive><Line2d/></Primitive></a>", u"<none>"},
    };
    for (const auto& [xml, expected] : rows) {
        SCOPED_TRACE(std::string(xml.begin(), xml.end()));
        ComPtr<LMClass> cls = editor->GetAnnotationClass(Xml(xml).Get());
        EXPECT_EQ(cls ? std::u16string(GetClassName(cls).View()) : u"<none>", expected);
    }
}

// A mark-up goes into the MarkUp list of the three frames and not into DrawnElements, so the same
// object is held by several frames at once. An arrow has no frame, which code that asks for an
// object's frame must be ready for.
TEST_F(EditingTest, AMarkUpFrameIsListedInEveryReviewFrameAndAnArrowInNone)
{
    objectdb::ObjectId reviewed = DiagramWithFrames({1, 2, 3});
    main->m_pCurrentDiagram = Obj(reviewed);
    ComPtr<LMObject> mark = editor->CreateObject(Xml(u"<a MarkUp='True' ClientId='m'><SubClass/><Primitive><Line2d/></Primitive></a>").Get());
    for (const OLECHAR* frame : {u"CurrentSchematic", u"SubmittedSchematic", u"CheckedSchematic"}) {
        // The first three letters, Cur, Sub and Che, are enough to tell the frames apart in a
        // failure.
        SCOPED_TRACE(std::string(frame, frame + 3));
        PointerArray<LMObject> markUp, drawn;
        GetObjectListAttribute(markUp, GetHeldObject(Obj(reviewed), frame), u"MarkUp", true);
        GetObjectListAttribute(drawn, GetHeldObject(Obj(reviewed), frame), u"DrawnElements", true);
        EXPECT_EQ(markUp.Count(), 1);
        EXPECT_EQ(drawn.Count(), 0);
    }
    EXPECT_EQ(Value(Id(mark.Get()), u"ClientId"), u"m");
    ComPtr<LMObject> arrow = editor->CreateObject(Xml(u"<a><SubClass><Arrow/></SubClass></a>").Get());
    EXPECT_EQ(GetObjectFrame(arrow), nullptr);
    // An element from which no class can be had raises an error here, whereas GetAnnotationClass
    // answers it with null.
    EXPECT_EQ(Raised([&] { editor->CreateObject(Xml(u"<a/>").Get()); }), E_FAIL);
}

// The change from Node to PipeNode needs a PPID diagram and the exact spelling: node in lower case
// still finds the class Node but is not turned into PipeNode. Schematic is refused with the same
// message as a name that is no class.
TEST_F(EditingTest, ANodeOnAPipingDiagramIsAPipeNodeAndOnlyPlantObjectsAreMade)
{
    struct Row {
        const OLECHAR* diagramClass;
        std::u16string type;
        std::u16string made;
    };
    const Row rows[] = {
        {u"PPID", u"Node", u"PipeNode"},
        {u"Diagram", u"Node", u"Node"},
        {u"PPID", u"node", u"Node"},
        {u"Diagram", u"ProcessVessel", u"ProcessVessel"},
        {u"Diagram", u"Schematic", u"<refused>"},
        {u"Diagram", u"NoSuchClass", u"<refused>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.type.begin(), row.type.end()));
        main->m_pCurrentDiagram = Obj(DiagramWithFrames({1}, row.diagramClass));
        // The rows all use the client id c1, so the ids registered by the row before are dropped;
        // otherwise the lookup below could come upon an earlier row's object.
        main->m_newObjectIds.clear();
        std::u16string made = u"<none>";
        HRESULT hr = Raised([&] {
            editor->ConstructObject(Xml(u"<r Type='" + row.type + u"' ClientId='c1' DefaultSymbol='x.sym'/>").Get());
        });
        if (FAILED(hr)) {
            made = u"<refused>";
            EXPECT_EQ(raisedDesc, u"Unable to find the class required for this objectsymbol - " + row.type);
        } else if (ComPtr<LMObject> object = editor->GetReferencedFrame(Xml(u"<e ClientId='C1'/>").Get(), true, false)) {
            made = ClassOf(object.Get());
            EXPECT_EQ(Value(Id(object.Get()), u"DefaultSymbol"), u"x.sym");
        }
        EXPECT_EQ(made, row.made);
    }
    // A reference without Type makes nothing and does not fail.
    EXPECT_EQ(Raised([&] { editor->ConstructObject(Xml(u"<r ClientId='c2'/>").Get()); }), S_OK);
}

// A construct may be given a frame that already exists. If the matching then fails, deleting that
// frame would destroy stored work, so the clean-up has to know whether this very call created it.
TEST_F(EditingTest, AFailedConstructTakesBackOnlyAFrameItMade)
{
    objectdb::ObjectId existing = Symbol();
    // No PresentedObjectReference: the symbol matcher refuses both.
    EXPECT_EQ(Raised([&] {
                  editor->ConstructAnnotation(
                      Xml(u"<a ServerReference='" + ToU16(existing) + u"'><SubClass><EquipmentAnnotation/></SubClass></a>").Get());
              }),
              E_FAIL);
    EXPECT_TRUE(Exists(existing));
    // The second element has no server id, so the construct makes a frame before the matcher
    // fails. An equal count of ObjectSymbol instances before and after shows that it was removed
    // again.
    SortedIdSet before;
    main->GetAllInstanceIds(u"ObjectSymbol", &before);
    EXPECT_EQ(Raised([&] {
                  editor->ConstructAnnotation(Xml(u"<a ClientId='n'><SubClass><EquipmentAnnotation/></SubClass></a>").Get());
              }),
              E_FAIL);
    SortedIdSet after;
    main->GetAllInstanceIds(u"ObjectSymbol", &after);
    EXPECT_EQ(after.Count(), before.Count());
}

// Two symbols with the dummy node's display represent the vessel, one on another diagram and one
// on the current one. Constructing a proper symbol for the vessel must call the vessel's
// RestoreSymbol once, with the new symbol as the argument.
TEST_F(EditingTest, ANewSymbolTakesOverFromTheDummyNodeOnTheCurrentFrameOnly)
{
    objectdb::ObjectId vessel = Build().Create(u"ProcessVessel");
    objectdb::ObjectId elsewhere = Build().CreateIn(HeldId(DiagramWithFrames({1}), u"CurrentSchematic"), u"DrawnElements",
                                                    u"ObjectSymbol");
    objectdb::ObjectId dummy = Symbol();
    for (objectdb::ObjectId shown : {elsewhere, dummy})
        Build().SetObject(shown, u"Represents", vessel).SetText(shown, u"Display", u"Connections\\DummyNode.sym", kCase);
    std::vector<LONG> restoredWith;
    // The registered method holds this variable and restoredWith by reference. A later assignment
    // therefore changes its answer, and both must outlive the calls.
    HRESULT answer = S_OK;
    host->Library().RegisterMethod(u"ProcessVessel", u"RestoreSymbol", [&](LMObject*, SAFEARRAY* args, VARIANT*) {
        LONG index = 1;
        CComVariant frame;
        SafeArrayGetElement(args, &index, &frame);
        // An argument that is not an object is recorded as -1, which is no object's id, so the
        // comparison fails instead of the method.
        restoredWith.push_back(frame.vt == VT_DISPATCH ? Id(QueryTo<LMObject>(frame.pdispVal).Get()) : -1);
        return answer;
    });
    auto construct = [&](const std::u16string& clientId) {
        return editor->ConstructAnnotation(Xml(u"<a ClientId='" + clientId +
                                               u"'><SubClass><EquipmentAnnotation/></SubClass><PresentedObjectReference "
                                               u"ServerReference='" + ToU16(vessel) +
                                               u"'/><Primitive><SymbolInstance SymbolReference='v.sym'/></Primitive></a>")
                                               .Get());
    };
    EXPECT_EQ(construct(u"s1"), S_OK);
    ComPtr<LMObject> made = editor->GetReferencedFrame(Xml(u"<e ClientId='s1'/>").Get(), true, false);
    EXPECT_EQ(restoredWith, std::vector<LONG>{Id(made.Get())});
    // The method's failure is the construct's answer, not raised.
    answer = E_ACCESSDENIED;
    EXPECT_EQ(construct(u"s2"), E_ACCESSDENIED);
    // The method here records the call and leaves the dummy node in place, so the second construct
    // finds it again and calls a second time.
    EXPECT_EQ(restoredWith.size(), 2u);
}

// The open hold comes first, so the cloud already represents it when the closed one is refused,
// and it must go on doing so. The error text checked after the loop is that of the last pass,
// which is why false stands before true.
TEST_F(EditingTest, ACloudOfAClosedHoldIsRefused)
{
    objectdb::ObjectId cloud = Build().CreateIn(schematic, u"DrawnElements", u"Cloud");
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed);
        objectdb::ObjectId hold = Build().Create(u"Hold");
        Build().Set(hold, u"InActive", CComVariant(closed));
        LONG before = HeldId(cloud, u"Represents");
        HRESULT hr = Raised([&] {
            editor->MatchAnnotation(Xml(u"<a><PresentedObjectReference ServerReference='" + ToU16(hold) + u"'/></a>").Get(),
                                    Obj(cloud).Get(), false);
        });
        EXPECT_EQ(hr, closed ? E_FAIL : S_OK);
        EXPECT_EQ(HeldId(cloud, u"Represents"), closed ? before : static_cast<LONG>(hold)) << "matched only when open";
    }
    EXPECT_EQ(raisedDesc, u"This Hold has already been closed. Please refresh the stockpile");
}

// Being made by this client is not enough: the arrow, which lies in no frame, may be edited, but
// the plant object constructed the same way may not. A label counts through its symbol and a mark
// through the MarkUp list. The diagram and its schematic are refused since they are not drawn
// elements themselves.
TEST_F(EditingTest, OnlyADrawnElementOfTheMessagesDiagramMayBeEdited)
{
    objectdb::ObjectId symbol = Symbol();
    objectdb::ObjectId label = Build().CreateIn(symbol, u"LabelSymbols", u"LabelSymbol");
    objectdb::ObjectId mark = Build().Create(u"Line");
    Build().Add(schematic, u"MarkUp", mark);
    objectdb::ObjectId otherDiagram = DiagramWithFrames({1});
    objectdb::ObjectId otherSymbol = Build().CreateIn(HeldId(otherDiagram, u"CurrentSchematic"), u"DrawnElements", u"ObjectSymbol");
    ComPtr<LMObject> arrow = editor->CreateObject(Xml(u"<a><SubClass><Arrow/></SubClass></a>").Get());
    editor->ConstructObject(Xml(u"<r Type='ProcessVessel' ClientId='p'/>").Get());
    LONG plantObject = Id(editor->GetReferencedFrame(Xml(u"<e ClientId='p'/>").Get(), true, false).Get());
    // The error text checked after the loop belongs to the last row, so the other diagram has to
    // stay at the end.
    const std::pair<LONG, HRESULT> rows[] = {
        {static_cast<LONG>(symbol), S_OK},       {static_cast<LONG>(label), S_OK},
        {static_cast<LONG>(mark), S_OK},         {Id(arrow.Get()), S_OK},
        {static_cast<LONG>(otherSymbol), E_INVALIDARG}, {plantObject, E_INVALIDARG},
        {static_cast<LONG>(diagram), E_INVALIDARG},     {static_cast<LONG>(schematic), E_INVALIDARG},
        {static_cast<LONG>(otherDiagram), E_INVALIDARG},
    };
    for (const auto& [id, expected] : rows) {
        SCOPED_TRACE(id);
        // The binding is copied into the lambda: clang 14 cannot capture a binding.
        EXPECT_EQ(Raised([&, id = id] { editor->CheckDrawnOnDiagram(Obj(id).Get()); }), expected);
    }
    EXPECT_EQ(raisedDesc, u"The object with id " + ToU16(otherDiagram) + u" is not drawn on this diagram");
}

// What is mapped depends on the class of the referenced object. A mixer or piping system is mapped
// as a Block onto the target itself. A connection is mapped as a Stream, from its own piping
// system to that of the target. A reference of zero or below, or to a plant object such as the
// vessel, maps nothing and raises nothing.
TEST_F(EditingTest, ANewObjectIsMappedFromTheUnitOperationItsMapReferenceNames)
{
    std::shared_ptr<topology::TopologyLog> log = topology::Install(*host);
    objectdb::ObjectId mixer = Build().Create(u"UOMixer");
    objectdb::ObjectId system = Build().Create(u"UOPipingSystem");
    objectdb::ObjectId stream = Build().Create(u"UOConnection");
    Build().SetObject(stream, u"PipingSystem", system);
    objectdb::ObjectId vessel = Build().Create(u"ProcessVessel");
    objectdb::ObjectId target = Build().Create(u"BasicPPIDConnection");
    objectdb::ObjectId targetSystem = Build().Create(u"MaterialPipingSystem");
    Build().SetObject(target, u"PipingSystem", targetSystem);
    struct Row {
        std::u16string reference;
        std::u16string call;  // source/target/kind, or empty for none
    };
    const Row rows[] = {
        {u"0", u""},
        {u"-5", u""},
        {ToU16(vessel), u""},
        {ToU16(mixer), ToU16(mixer) + u"/" + ToU16(target) + u"/Block"},
        {ToU16(system), ToU16(system) + u"/" + ToU16(target) + u"/Block"},
        {ToU16(stream), ToU16(system) + u"/" + ToU16(targetSystem) + u"/Stream"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.reference.begin(), row.reference.end()));
        // The log is shared with the installed topology and keeps growing, so a row that expects
        // no call would otherwise see the one before it.
        log->calls.clear();
        editor->ObjectMapping(Xml(u"<r MapReference='" + row.reference + u"'/>").Get(), Obj(target).Get());
        std::u16string call;
        for (const topology::TopologyCall& c : log->calls)
            if (c.operation == u"Map") call = ToU16(c.item) + u"/" + ToU16(c.connection) + u"/" + c.definition;
        EXPECT_EQ(call, row.call);
    }
    // A reference that is no whole number is the client's error: refused, nothing mapped.
    log->calls.clear();
    // The text begins with the mixer's valid id, so a reader that stopped at the x would map the
    // mixer instead of refusing.
    EXPECT_EQ(Raised([&] { editor->ObjectMapping(Xml(u"<r MapReference='" + ToU16(mixer) + u"x'/>").Get(), Obj(target).Get()); }),
              E_INVALIDARG);
    EXPECT_TRUE(log->calls.empty());
}

} // namespace
