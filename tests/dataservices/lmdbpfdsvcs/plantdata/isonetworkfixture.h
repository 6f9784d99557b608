#pragma once
// Fixture of the export's network writers (signal lines, cross-page connections, piping
// networks): the repository's library, a diagram with its current frame, and builders of drawn
// items, connections drawn between them, pipe segments and pipes, in a few lines each.

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>
#include "plantdata/isoexportfixture.h"

class ISONetworkTest : public ISOExportTest {
protected:
    using ObjectId = objectdb::ObjectId;
    using Lines = std::vector<std::u16string>;
    /// Drawn on the exported diagram's frame.
    static constexpr ObjectId kThisFrame = -1;

    std::unique_ptr<objectdb::Database> MakeDatabase() override { return objectdb::Database::CreateDefault(); }
    void SetUp() override
    {
        ISOExportTest::SetUp();
        diagram = DiagramWithFrames({1});
        frame = HeldId(diagram, u"CurrentSchematic");
        Build().Name(diagram, u"PID-1");
        other = DiagramWithFrames({1});
        otherFrame = HeldId(other, u"CurrentSchematic");
        Build().Name(other, u"PID-2");
    }

    static std::u16string D(ObjectId id) { return ToU16(static_cast<LONG>(id)); }
    /// "name{id}", how the export names an item.
    std::u16string Ref(ObjectId id) { return ToU16Name(id) + u"{" + D(id) + u"}"; }
    std::u16string ToU16Name(ObjectId id) { return std::u16string(GetObjectName(Obj(id).Get()).View()); }

    /// A named plant item of the class, drawn by a symbol on the frame (0: drawn nowhere).
    ObjectId Item(const char16_t* cls, const char16_t* name, ObjectId on = kThisFrame)
    {
        ObjectId item = Build().Create(cls);
        Build().Name(item, name);
        if (on == kThisFrame) on = frame;
        if (on) {
            ObjectId symbol = Build().CreateIn(on, u"DrawnElements", u"ObjectSymbol");
            Build().SetObject(symbol, u"Represents", item);
        }
        return item;
    }

    struct Drawn {
        ObjectId connection = 0, connector = 0, start = 0, end = 0;
    };
    /// A connection of the class from one item to another (0: a free end), drawn on the frame
    /// (0: nowhere) from (x1, 1) to (x2, 1), with bend points (x, y, status).
    Drawn Connect(const char16_t* cls, const char16_t* name, ObjectId from, ObjectId to, ObjectId on = kThisFrame,
                  double x1 = 1, double x2 = 2, std::vector<std::tuple<double, double, LONG>> bends = {})
    {
        objectdb::Builder build = Build();
        Drawn d;
        d.connection = build.Create(cls);
        build.Name(d.connection, name);
        const std::pair<const char16_t*, ObjectId> links[] = {{u"StartLink", from}, {u"EndLink", to}};
        for (const auto& [slot, item] : links) {
            ObjectId link = build.CreateIn(d.connection, slot, u"ConnectionLink");
            if (item) build.SetObject(link, u"Item", item);
        }
        if (on == kThisFrame) on = frame;
        if (!on) return d;
        d.connector = build.CreateIn(on, u"DrawnElements", u"Connector");
        build.SetObject(d.connector, u"Represents", d.connection);
        d.start = build.Create(u"ConnectorFeature");
        d.end = build.Create(u"ConnectorFeature");
        build.SetObject(d.connector, u"Start", d.start).SetObject(d.connector, u"End", d.end);
        build.Set(d.start, u"X", CComVariant(x1)).Set(d.start, u"Y", CComVariant(1.0));
        build.Set(d.end, u"X", CComVariant(x2)).Set(d.end, u"Y", CComVariant(1.0));
        LONG i = 1;
        for (const auto& [x, y, status] : bends) {
            build.Set(d.connector, u"ConnectorPointX", CComVariant(x), i)
                .Set(d.connector, u"ConnectorPointY", CComVariant(y), i)
                .Set(d.connector, u"ConnectorPointStatus", CComVariant(status), i);
            ++i;
        }
        return d;
    }

    /// A pipe of that name.
    ObjectId Pipe(const char16_t* name)
    {
        ObjectId pipe = Build().Create(u"Pipe");
        Build().Name(pipe, name);
        return pipe;
    }
    /// A segment of the pipe from one item to the next with a connection of that name drawn
    /// the same way (reversed: drawn from its end to its start), on the frame (0: nowhere).
    ObjectId Segment(ObjectId pipe, ObjectId from, ObjectId to, const char16_t* name, bool reversed = false,
                     ObjectId on = kThisFrame)
    {
        objectdb::Builder build = Build();
        ObjectId segment = build.Create(u"BasicPipeSegment");
        build.SetObject(segment, u"PipeReference", pipe);
        if (from) build.SetObject(segment, u"FromTerminator", from).Add(segment, u"Terminators", from);
        if (to) build.SetObject(segment, u"ToTerminator", to).Add(segment, u"Terminators", to);
        Drawn d = reversed ? Connect(u"BasicPPIDConnection", name, to, from, on) : Connect(u"BasicPPIDConnection", name, from, to, on);
        build.SetObject(d.connection, u"PipeSegments", segment);
        connections.push_back(d);
        return segment;
    }
    /// A pipe along the items, one segment between each two, connections named C1, C2, ...
    ObjectId PipeAlong(const char16_t* name, const std::vector<ObjectId>& items)
    {
        ObjectId pipe = Pipe(name);
        for (size_t i = 0; i + 1 < items.size(); ++i)
            Segment(pipe, items[i], items[i + 1], (u"C" + ToU16(static_cast<long long>(connections.size() + 1))).c_str());
        Ends(pipe, items.front(), items.back());
        return pipe;
    }
    void Ends(ObjectId pipe, ObjectId from, ObjectId to)
    {
        if (from) Build().SetObject(pipe, u"FromTerminator", from);
        if (to) Build().SetObject(pipe, u"ToTerminator", to);
    }
    /// The connection of the n-th segment made (from 1).
    ObjectId C(size_t n) { return connections.at(n - 1).connection; }

    /// The network of a pipe written by the writer, as Written() gives it.
    Lines Network(ObjectId pipe, bool subPipes = false)
    {
        LMDBPFDXML xml(main.Get(), 1);
        CComVariant reference(D(diagram).c_str());
        HRESULT hr = xml.MakeISOPipingNetworkSegmentsXML(Obj(pipe).Get(), reference, frame, false);
        if (SUCCEEDED(hr) && subPipes) hr = xml.MakeISOSubPipesXML(Obj(pipe).Get(), reference, frame);
        EXPECT_EQ(hr, S_OK) << ToUtf8(TakeThreadDescription());
        writtenComponents.assign(xml.m_writtenComponents.begin(), xml.m_writtenComponents.end());
        return Written();
    }
    /// Only the lines of the given depth (0: top level), each cut after its first field.
    static Lines Outline(const Lines& lines, size_t depth = 0)
    {
        Lines out;
        for (const std::u16string& line : lines) {
            size_t level = line.find_first_not_of(u'>');
            if (level != depth) continue;
            size_t cut = line.find(u' ');
            cut = cut == std::u16string::npos ? line.size() : line.find(u' ', cut + 1);
            out.push_back(line.substr(level, cut == std::u16string::npos ? std::u16string::npos : cut - level));
        }
        return out;
    }

    ObjectId diagram = 0, frame = 0, other = 0, otherFrame = 0;
    /// The components the last Network's writer noted as written, ascending.
    std::vector<LONG> writtenComponents;
    std::vector<Drawn> connections;
};
