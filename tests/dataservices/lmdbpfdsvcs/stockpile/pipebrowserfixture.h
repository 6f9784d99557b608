#pragma once
// The pipe browser's fixture: pipes, segments, connections and drawings on small plants, a request
// of the Object form, and the answer's shape.
#include <string>
#include <vector>

#include "stockpile/stockpilefixture.h"

class PipeBrowserTest : public StockpileTest {
protected:
    using ObjectId = objectdb::ObjectId;

    lmhost::CallResult Request(const OLECHAR* name, ObjectId id)
    {
        return host->Call(std::u16string(u"RadAzuPipeBrowser::") + name,
                          u"<Object ServerReference=\"" + ToU16(id) + u"\"/>");
    }

    /// The answer below Response: each element's name and its attributes but Name, a group's
    /// children in braces, siblings joined by "; ".
    static std::u16string Shape(const lmhost::CallResult& r) { return ParsedXml::ResponseShape(r.document, u"Name"); }

    /// A diagram with a current frame of its own; its frame's id in frame.
    ObjectId Diagram(ObjectId& frame)
    {
        ObjectId diagram = DiagramWithFrames({1});
        frame = HeldId(diagram, u"CurrentSchematic");
        return diagram;
    }
    /// Draws the object on the frame.
    ObjectId Draw(ObjectId frame, ObjectId object, const OLECHAR* cls = u"ObjectSymbol")
    {
        ObjectId drawn = Build().CreateIn(frame, u"DrawnElements", cls);
        Build().SetObject(drawn, u"Represents", object);
        return drawn;
    }
    /// A pipe below the main pipe (none: a pipe of its own).
    ObjectId Pipe(ObjectId mainPipe = 0)
    {
        ObjectId pipe = Build().Create(u"Pipe");
        if (mainPipe) Build().SetObject(pipe, u"MainPipe", mainPipe);
        return pipe;
    }
    /// A segment of the pipe with one connection; the connection's id.
    ObjectId Connection(ObjectId pipe)
    {
        ObjectId segment = Build().Create(u"BasicPipeSegment");
        Build().SetObject(segment, u"PipeReference", pipe);
        ObjectId connection = Build().Create(u"BasicPPIDConnection");
        Build().SetObject(connection, u"PipeSegments", segment);
        return connection;
    }
    /// A new item of the class in the pipe's list.
    ObjectId Item(ObjectId pipe, const OLECHAR* list, const OLECHAR* cls)
    {
        ObjectId item = Build().Create(cls);
        Build().Add(pipe, list, item);
        return item;
    }
    static std::u16string N(ObjectId id) { return ToU16(id); }
    static std::vector<std::u16string> Errors(const lmhost::CallResult& r)
    {
        return Texts(r, lmhost::HostMessage::Kind::Error);
    }
};
