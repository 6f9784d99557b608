#pragma once
// Fixture of the connection topology tests: Main in a host over the repository's class library
// with the topology services installed, a builder over its store, the operations run as host
// calls of a client, and readers of the values they leave.

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "rules/diagramrulesfixture.h"
#include "topologyimpl/topology.h"
#include "win/winutf.h"

class TopologyTest : public DiagramRulesTest {
protected:
    void SetUp() override
    {
        DiagramRulesTest::SetUp();
        log = topology::Install(*host);
    }

    /// Runs f as one host call of the client, keeping what it gave in `last`.
    HRESULT RunAs(const std::function<HRESULT()>& f, const std::u16string& client = u"designer")
    {
        last = host->Run(f, client);
        return last.hr;
    }
    /// Unsets the object's attribute, in a host call.
    HRESULT Unset(objectdb::ObjectId id, const OLECHAR* attribute)
    {
        return RunAs([&] { return FindObjectAttribute(Obj(id), attribute, CComVariant())->UnsetValue(CComVariant()); });
    }
    /// The last call's error description, to show with a failed expectation.
    std::string Why() const { return ToUtf8(last.errorDescription); }
    /// The Desc of the last call's failure.
    std::u16string LastDesc() const { return FirstDesc(last.errorDescription); }
    /// The texts the last call reported to the host.
    std::vector<std::u16string> Reports() const
    {
        std::vector<std::u16string> texts;
        for (const lmhost::HostMessage& message : last.messages)
            if (message.kind == lmhost::HostMessage::Kind::Report) texts.push_back(message.text);
        return texts;
    }

    /// The value as text at the case; none when the attribute holds no value.
    std::optional<std::u16string> Value(objectdb::ObjectId id, const OLECHAR* attribute, LONG caseId = -1)
    {
        ComPtr<LMAttribute> held = FindObjectAttribute(Obj(id), attribute, CComVariant(caseId));
        if (!held || !IsAttributeValueSet(held)) return std::nullopt;
        return std::u16string(GetAttributeXMLTextBSTR(held).View());
    }
    /// The ids of a list attribute's objects, ascending.
    std::vector<LONG> Ids(objectdb::ObjectId id, const OLECHAR* attribute)
    {
        PointerArray<LMObject> objects;
        GetObjectListAttribute(objects, Obj(id), attribute, true);
        std::vector<LONG> ids;
        for (LONG i = 0; i < objects.Count(); ++i) ids.push_back(GetObjectId(objects[i]));
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    /// A connector on the schematic drawing the connection.
    objectdb::ObjectId Draw(objectdb::ObjectId schematic, objectdb::ObjectId connection)
    {
        objectdb::ObjectId connector = Build().CreateIn(schematic, u"DrawnElements", u"Connector");
        Build().SetObject(connector, u"Represents", connection);
        return connector;
    }
    /// A segment of the pipe whose connection is drawn on each of the schematics.
    objectdb::ObjectId Segment(objectdb::ObjectId pipe, std::initializer_list<objectdb::ObjectId> drawnOn)
    {
        objectdb::Builder build = Build();
        objectdb::ObjectId segment = build.Create(u"PipeSegment");
        objectdb::ObjectId connection = build.Create(u"PPIDConnection");
        build.SetObject(connection, u"PipeSegments", segment).SetObject(segment, u"PipeReference", pipe);
        for (objectdb::ObjectId schematic : drawnOn) Draw(schematic, connection);
        return segment;
    }

    std::shared_ptr<topology::TopologyLog> log;
    lmhost::CallResult last;
};
