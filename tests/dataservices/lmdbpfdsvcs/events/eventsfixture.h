#pragma once
// Fixture of the event tests: the reading fixture's diagram with its items drawn, events made by
// hand as their makers make them, and their texts taken inside a host call, as the host does.

#include <string>
#include <type_traits>
#include <vector>
#include "events/pfdconstructevent.h"
#include "events/pfddeleteevent.h"
#include "events/pfdmodifyevent.h"
#include "reading/readingfixture.h"

class EventsTest : public ReadingTest {
protected:
    void SetUp() override
    {
        ReadingTest::SetUp();
        DrawItems();
    }

    /// A new event of the kind about the object, for the document (0: the fixture's diagram)
    /// at the status.
    template <class Event>
    ComPtr<CComObject<Event>> Made(LONG object, LONG status = 1, LONG document = 0)
    {
        ComPtr<CComObject<Event>> event;
        EXPECT_EQ(CreateApplicationEvent(event), S_OK);
        event->Owner = main.Get();
        if constexpr (std::is_same_v<Event, PFDDeleteEvent>)
            event->ServerReference = object;
        else
            event->ObjectId = object;
        event->DocumentId = document ? document : diagram;
        event->Status = status;
        return event;
    }

    /// What SerializeEvent gave, asked in a host call for the client.
    struct Serialized {
        HRESULT hr = E_UNEXPECTED;
        bool hasText = false;
        std::u16string text;
        std::vector<std::u16string> reported; ///< the host's error reports during the call
    };
    Serialized Serialize(ILMQApplicationEvent* event, const std::u16string& client = u"dave")
    {
        Serialized s;
        lmhost::CallResult r = host->Run(
            [&] {
                CComBSTR text;
                VARIANT unused;
                VariantInit(&unused);
                s.hr = event->SerializeEvent(unused, &text);
                s.hasText = !text.IsNull();
                s.text = text.View();
                SetErrorInfo(0, nullptr);
                return S_OK;
            },
            client);
        s.reported = Messages(r, lmhost::HostMessage::Kind::Error);
        return s;
    }

    /// The diagram's "Dirty" as text ("" while unset).
    std::u16string Dirty()
    {
        ComPtr<LMAttribute> dirty;
        GetAttributeObject(Obj(diagram), u"Dirty", dirty);
        CComBSTR text = GetAttributeXMLTextBSTR(dirty);
        return std::u16string(text.View());
    }

    /// Registers the client as viewing the document at the status, as opening it does.
    void View(const std::u16string& client, LONG status, objectdb::ObjectId document = 0)
    {
        ComPtr<LMObject> held = Obj(document ? document : diagram);
        ASSERT_EQ(host->Run([&] { return main->AddDiagramUser(held.Get(), status); }, client).hr, S_OK);
    }

    /// Deletes an object in a host call.
    void Delete(objectdb::ObjectId id)
    {
        ComPtr<LMObject> object = Obj(id);
        ASSERT_EQ(host->Run([&] { return object->Delete(); }).hr, S_OK);
    }
};
