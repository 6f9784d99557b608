#pragma once
// Fixture of the sheet-connector query tests: diagrams with a connection drawn by a connector
// line and a sheet connector drawn at one of its ends, made with the builder, the requests sent
// through the host, and their answers read back as a compact shape.

#include <string>
#include <string_view>
#include <vector>

#include "reading/readingfixture.h"
#include "topology/topologyfixture.h"

class SheetConnectorQueriesTest : public TopologyTest {
protected:
    using ObjectId = objectdb::ObjectId;

    /// A diagram (DefaultCase 1) of the class with its current frame.
    struct Sheet {
        ObjectId diagram = 0, frame = 0;
    };
    /// A connection drawn on a sheet by a connector line from Start to End, and a sheet connector
    /// drawn at one end of it.
    struct Side {
        ObjectId connection = 0, line = 0, start = 0, end = 0, sheet = 0, drawing = 0;
    };

    Sheet MakeSheet(const char16_t* cls = u"Diagram", const char16_t* name = u"D")
    {
        objectdb::Builder build = Build();
        Sheet s;
        s.diagram = build.Create(cls);
        s.frame = build.Create(u"Schematic");
        build.Name(s.diagram, name)
            .SetText(s.diagram, u"DocumentName", name)
            .Set(s.diagram, u"DefaultCase", CComVariant(LONG{1}))
            .SetObject(s.diagram, u"CurrentSchematic", s.frame);
        return s;
    }

    /// A line drawing a new connection of the class (named when a name is given) from (x1, y1)
    /// to (x2, y2) with the direction in case 1 (none: no direction); no sheet connector yet.
    Side MakeLine(const Sheet& on, const char16_t* name, double x1, double y1, double x2, double y2,
                  const char16_t* direction = u"Out", const char16_t* connectionClass = u"PFDConnection")
    {
        objectdb::Builder build = Build();
        Side s;
        s.connection = build.Create(connectionClass);
        if (name) build.Name(s.connection, name);
        s.line = build.CreateIn(on.frame, u"DrawnElements", u"Connector");
        build.SetObject(s.line, u"Represents", s.connection);
        if (direction) build.SetText(s.line, u"Direction", direction, 1);
        s.start = build.CreateIn(s.line, u"Start", u"ConnectorFeature");
        s.end = build.CreateIn(s.line, u"End", u"ConnectorFeature");
        build.Set(s.start, u"X", CComVariant(x1)).Set(s.start, u"Y", CComVariant(y1));
        build.Set(s.end, u"X", CComVariant(x2)).Set(s.end, u"Y", CComVariant(y2));
        return s;
    }

    /// A sheet connector of the diagram on the side's connection, drawn on the sheet's frame at
    /// the end ("Start" or "End") of its line.
    ObjectId DrawSheetConnector(const Sheet& on, Side& s, const char16_t* end)
    {
        objectdb::Builder build = Build();
        s.sheet = build.Create(u"SheetConnector");
        build.SetObject(s.sheet, u"Connection", s.connection).SetObject(s.sheet, u"ThisDiagram", on.diagram);
        s.drawing = AddDrawing(on, s, end);
        return s.drawing;
    }

    /// One more drawing of the side's sheet connector at the end of its line.
    ObjectId AddDrawing(const Sheet& on, const Side& s, const char16_t* end)
    {
        objectdb::Builder build = Build();
        const ObjectId feature = std::u16string_view(end) == u"Start" ? s.start : s.end;
        const ObjectId drawing = build.CreateIn(on.frame, u"DrawnElements", u"DrawingConnector");
        build.SetObject(drawing, u"Represents", s.sheet)
            .SetObject(drawing, u"ConnectorFeature", feature)
            .SetObject(feature, u"DrawingConnector", drawing);
        return drawing;
    }

    /// A side in one call: a line from (0, 0) to (10, 0) with the sheet connector at the end.
    Side MakeSide(const Sheet& on, const char16_t* name, const char16_t* end, const char16_t* direction = u"Out")
    {
        Side s = MakeLine(on, name, 0, 0, 10, 0, direction);
        DrawSheetConnector(on, s, end);
        return s;
    }

    /// Records a link of the drawing connector to the partner drawn on the other sheet, as the
    /// link request leaves it.
    void Link(ObjectId drawing, ObjectId partner, const Sheet& other, ObjectId partnerLine)
    {
        objectdb::Builder build = Build();
        const ObjectId link = build.Create(u"DrawingConnectorLink");
        build.SetObject(link, u"DrawingConnector", partner)
            .SetObject(drawing, u"DrawingConnectorLink", link)
            .SetObject(drawing, u"LinkedDiagram", other.diagram)
            .SetObject(drawing, u"LinkedConnector", partnerLine);
    }

    lmhost::CallResult Request(const char16_t* name, const std::u16string& text)
    {
        return host->Call(std::u16string(u"RadAzuDiagram::") + name, text);
    }

    /// The texts of the messages of the kind the call gave the host.
    static std::vector<std::u16string> Messages(const lmhost::CallResult& r,
                                                lmhost::HostMessage::Kind kind = lmhost::HostMessage::Kind::Report)
    {
        std::vector<std::u16string> texts;
        for (const lmhost::HostMessage& message : r.messages)
            if (message.kind == kind) texts.push_back(message.text);
        return texts;
    }

    /// The answer below Response: each element's name and attributes, a group's children in
    /// braces, siblings joined by "; ".
    static std::u16string Shape(const lmhost::CallResult& r) { return ParsedXml::ResponseShape(r.document); }

    static std::u16string N(long long value) { return ToU16(value); }
};
