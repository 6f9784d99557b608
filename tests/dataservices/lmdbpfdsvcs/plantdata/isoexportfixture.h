/*
 * Gives a test a Main whose output the test can read back. SetUp attaches a fresh writer to
 * main->m_pWriter, over the database that MakeDatabase() supplies; a test then builds its items,
 * with AddSet for their generic attributes, and runs a part of the export on main. Written()
 * parses the writer's document and flattens it into lines to compare. Main and the fixture share
 * the writer, and TearDown drops both references before the base class is torn down.
 */
#pragma once
// Fixture of the plant data export's writer tests: Main over a small library of plant items,
// nozzles, pipe segments, generic attribute sets and equipment class views (one of them
// relating an item to its partner seen through the same view), writing into a response writer
// of its own, read back as a DOM.

#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "plantdata/isoexport.h"
#include "reading/lmdbpfdxml.h"
#include "reading/readingfixture.h"
#include "win/winutf.h"

// The names given in Inverse have to agree on both sides, as Representations of PlantItem and
// Represents of Symbol do. Partner names no inverse, so two items that point at each other take
// two links. The view Partners uses itself for Partner, so with such a pair the way through the
// views runs A, B, A and so on, with no end of its own. Listing covers the same class as
// EquipmentData under another category.
inline constexpr char kExportLibrary[] = R"(<ClassLibrary>
  <Class Name="GenericAttributes">
    <Attribute Name="SetName" Type="text"/>
    <Attribute Name="Name" Type="text" Many="true"/>
    <Attribute Name="Value" Type="text" Many="true"/>
  </Class>
  <Class Name="PlantItem">
    <Attribute Name="GenericAttributes" Type="object" Many="true" Own="parts" Class="GenericAttributes"/>
    <Attribute Name="Nozzles" Type="object" Many="true" Own="parts" Class="Nozzle"/>
    <Attribute Name="Representations" Type="object" Many="true" Inverse="Represents"/>
    <Attribute Name="Parent" Type="object"/>
    <Attribute Name="Partner" Type="object" Many="true"/>
    <Attribute Name="ItemNumber" Type="text"/>
    <Attribute Name="Sizes" Type="real" Many="true"/>
  </Class>
  <Class Name="Equipment" Super="PlantItem"/>
  <Class Name="Vessel" Super="Equipment"/>
  <Class Name="Nozzle" Super="PlantItem">
    <Attribute Name="NozzleMark" Type="text"/>
    <Attribute Name="PipeSegments" Type="object" Inverse="TerminatingNozzles"/>
    <Attribute Name="Symbol" Type="object"/>
  </Class>
  <Class Name="Symbol">
    <Attribute Name="Represents" Type="object" Inverse="Representations"/>
    <Attribute Name="X" Type="real"/>
    <Attribute Name="Y" Type="real"/>
    <Attribute Name="Scale" Type="real"/>
    <Attribute Name="Rotation" Type="real"/>
    <Attribute Name="Display" Type="text" Case="true"/>
  </Class>
  <Class Name="Pipe">
    <Attribute Name="Segments" Type="object" Many="true" Inverse="PipeReference"/>
  </Class>
  <Class Name="PipeSegment">
    <Attribute Name="PipeReference" Type="object" Inverse="Segments"/>
    <Attribute Name="Connections" Type="object" Many="true"/>
    <Attribute Name="TerminatingNozzles" Type="object" Many="true" Inverse="PipeSegments"/>
  </Class>
  <Class Name="Connection"/>
  <View Name="NozzleData" Class="Nozzle" Category="Equipment">
    <ViewAttribute Name="Mark" Route="NozzleMark"/>
  </View>
  <View Name="EquipmentData" Class="Equipment" Category="Equipment">
    <ViewAttribute Name="ItemNumber"/>
    <ViewAttribute Name="Sizes"/>
    <ViewAttribute Name="Nozzles" View="NozzleData"/>
  </View>
  <View Name="Partners" Class="Equipment" Category="Equipment">
    <ViewAttribute Name="Tag" Route="ItemNumber"/>
    <ViewAttribute Name="Partner" View="Partners"/>
  </View>
  <View Name="Listing" Class="Equipment" Category="Listing">
    <ViewAttribute Name="ItemNumber"/>
  </View>
</ClassLibrary>)";

class ISOExportTest : public DiagramRulesTest {
protected:
    // Virtual, so that a derived fixture can run on another library and keep the writer and
    // Written(): ISONetworkTest returns the default database here.
    std::unique_ptr<objectdb::Database> MakeDatabase() override { return MakeTestDatabase(kExportLibrary); }
    void SetUp() override
    {
        DiagramRulesTest::SetUp();
        writer = MakeComObject<lmhost::ResponseWriterImpl>();
        // Main gets the very object the fixture holds, so what goes out through m_pWriter is what
        // Written() reads.
        main->m_pWriter = writer.Get();
    }
    void TearDown() override
    {
        main->m_pWriter.Reset();
        writer = nullptr;
        DiagramRulesTest::TearDown();
    }

    /// A generic attribute set of the item: its name and its entries in order.
    objectdb::ObjectId AddSet(objectdb::ObjectId item, const char16_t* setName,
                              const std::vector<std::pair<std::u16string, std::u16string>>& entries)
    {
        objectdb::Builder build = Build();
        objectdb::ObjectId set = build.CreateIn(item, u"GenericAttributes", u"GenericAttributes");
        build.SetText(set, u"SetName", setName);
        // Places in the lists count from 1. Name and Value run side by side: the entries (A, 1)
        // and (B, 2) put A and 1 at place 1, B and 2 at place 2. Without entries the set has its
        // SetName alone.
        LONG i = 1;
        for (const auto& [name, value] : entries) {
            build.Set(set, u"Name", CComVariant(name.c_str()), i);
            build.Set(set, u"Value", CComVariant(value.c_str()), i);
            ++i;
        }
        return set;
    }

    /// What was written, each element as "Name a=v b=w" (attributes in order), with ">" before
    /// each level of nesting.
    std::vector<std::u16string> Written()
    {
        ParsedXml answer(writer->Document());
        std::vector<std::u16string> lines;
        // Elements come in document order, a parent before its children, and Response itself is
        // left out: a Response holding A x=1 with a child B gives "A x=1", then ">B".
        for (auto& element : answer.Select(u"/Response//*")) {
            std::u16string line;
            ComPtr<IXMLDOMNode> up;
            element->get_parentNode(&up);
            // Each ancestor below Response adds one ">", so a direct child of Response gets none.
            while (up) {
                CComBSTR name;
                up->get_nodeName(&name);
                if (name.View() == u"Response") break;
                line += u">";
                ComPtr<IXMLDOMNode> next;
                up->get_parentNode(&next);
                up = next;
            }
            CComBSTR name;
            element->get_nodeName(&name);
            line += name.View();
            // Outline() of the network fixture takes these lines apart by their leading ">" and
            // their blanks, so the format can't change here alone.
            for (const std::u16string& attribute : ParsedXml::AttrNames(element))
                line += u" " + attribute + u"=" + ParsedXml::AttrOf(element, attribute);
            lines.push_back(line);
        }
        return lines;
    }

    ComPtr<CComObject<lmhost::ResponseWriterImpl>> writer;
};
