#pragma once
// Fixture of the copy request's tests: a diagram with a current frame made Main's current
// diagram, label templates for items and for connections only, drawn symbols, labels and
// connectors, and readers of what a copy drew.

#include <algorithm>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>
#include "editing/movecopyobjects.h"
#include "requests.h"
#include "rules/labelrulesfixture.h"
#include "win/winutf.h"

/// "CopyTag": labels plant items, showing their number.
inline constexpr char kCopyTagTemplate[] = R"(<Template Id="CopyTag" Name="Copy tag" Kind="Label">
  <ClassView Name="Items"><Class Name="PlantItem"/></ClassView>
  <DatasheetNode Position="0" Class="PlantItem" Name="Item"/>
  <Node><NodeRef Position="0"/><Field Name="Number" DataType="String" Attribute="ItemNumber"/></Node>
</Template>)";
/// "PipeOnly": labels connections only.
inline constexpr char kPipeOnlyTemplate[] = R"(<Template Id="PipeOnly" Name="Pipe only" Kind="Label">
  <ClassView Name="Pipes"><Class Name="Connection"/></ClassView>
  <DatasheetNode Position="0" Class="Connection" Name="Pipe"/>
  <Node><NodeRef Position="0"/><Field Name="Number" DataType="String" Attribute="ItemNumber"/></Node>
</Template>)";

inline constexpr LONG kCopyCase = 1;

class CopyFixture : public LabelRulesTest {
protected:
    void SetUp() override
    {
        LabelRulesTest::SetUp();
        std::ofstream(folder / "CopyTag.xml") << kCopyTagTemplate;
        std::ofstream(folder / "PipeOnly.xml") << kPipeOnlyTemplate;
        diagram = DiagramWithFrames({1});
        Build().Set(diagram, u"DefaultCase", CComVariant(kCopyCase));
        schematic = HeldId(diagram, u"CurrentSchematic");
        main->m_pCurrentDiagram = Obj(diagram);
        main->m_currentCase = kCopyCase;
    }
    /// A symbol drawn on the frame presenting a new item of the class.
    objectdb::ObjectId Symbol(const char16_t* itemClass, double x = 0, double y = 0)
    {
        objectdb::ObjectId item = Build().Create(itemClass);
        objectdb::ObjectId s = Build().CreateIn(schematic, u"DrawnElements", u"ObjectSymbol");
        Build().SetObject(s, u"Represents", item).Set(s, u"X", CComVariant(x)).Set(s, u"Y", CComVariant(y));
        return s;
    }
    /// A label of the item drawn on the frame, with its symbol path in the diagram's case.
    objectdb::ObjectId Label(objectdb::ObjectId item, const char16_t* display, double x, double y)
    {
        objectdb::ObjectId label = Build().CreateIn(item, u"LabelSymbols", u"LabelSymbol");
        Build().Add(schematic, u"DrawnElements", label);
        Build().SetText(label, u"Display", display, kCopyCase).Set(label, u"X", CComVariant(x)).Set(label, u"Y", CComVariant(y));
        return label;
    }
    /// A connector drawn on the frame from one symbol to another, presenting a new connection.
    objectdb::ObjectId Connector(objectdb::ObjectId from, objectdb::ObjectId to)
    {
        objectdb::ObjectId k = Build().CreateIn(schematic, u"DrawnElements", u"Connector");
        objectdb::ObjectId connection = Build().Create(u"MaterialPfdConnection");
        Build().SetObject(k, u"Represents", connection);
        for (auto [end, link, symbol] : {std::tuple{u"Start", u"StartLink", from}, std::tuple{u"End", u"EndLink", to}}) {
            objectdb::ObjectId feature = Build().CreateIn(k, end, u"ConnectorFeature");
            Build().SetObject(feature, u"ObjectSymbol", symbol);
            Build().CreateIn(connection, link, u"ConnectionLink");
        }
        return k;
    }
    std::vector<LONG> Ids(objectdb::ObjectId id, const OLECHAR* name)
    {
        PointerArray<LMObject> objects;
        GetObjectListAttribute(objects, Obj(id), name, true);
        std::vector<LONG> ids;
        for (LONG i = 0; i < objects.Count(); ++i)
            ids.push_back(Id(objects[i]));
        return ids;
    }
    std::u16string Text(objectdb::ObjectId id, const OLECHAR* name, LONG caseId = -1)
    {
        CComBSTR text;
        GetNamedAttributeXMLText(Obj(id), name, caseId, text);
        return std::u16string(text.View());
    }
    lmhost::CallResult Copy(const std::u16string& body)
    {
        return host->Run([&] { return LMDBPFDSvcs::CopyObjects(*main, CComBSTR(body.c_str())); });
    }
    std::u16string CopyOf(const std::u16string& objects, const std::u16string& attributes = u"")
    {
        return u"<Copy DocumentId=\"" + ToU16(diagram) + u"\" " + attributes + u">" + objects + u"</Copy>";
    }
    static std::u16string Object(objectdb::ObjectId id, objectdb::ObjectId use = 0)
    {
        return u"<Object ServerId=\"" + ToU16(id) + u"\"" + (use ? u" Use=\"" + ToU16(use) + u"\"" : u"") + u"/>";
    }
    /// The elements drawn on the frame after the first `before`.
    std::vector<LONG> DrawnAfter(size_t before)
    {
        std::vector<LONG> drawn = Ids(schematic, u"DrawnElements");
        return std::vector<LONG>(drawn.begin() + static_cast<long>(std::min(before, drawn.size())), drawn.end());
    }

    objectdb::ObjectId diagram = 0, schematic = 0;
};
