// The event objects: recipients, interfaces, IDispatch and the module lock.
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include "events/pfdconstructevent.h"
#include "events/pfddeleteevent.h"
#include "events/pfdmodifyevent.h"

namespace {

// Creates an event of the given class and returns it through the common interface. The returned
// pointer takes its own reference before the local one is released, so the event outlives this
// function.
template <class Event>
ComPtr<ILMQApplicationEvent> NewEvent()
{
    ComPtr<CComObject<Event>> event;
    EXPECT_EQ(CreateApplicationEvent(event), S_OK);
    return ComPtr<ILMQApplicationEvent>(event.Get());
}

} // namespace

TEST(ApplicationEvent, GivesItsRecipientsInCaseInsensitiveOrder)
{
    ComPtr<CComObject<PFDModifyEvent>> event;
    ASSERT_EQ(CreateApplicationEvent(event), S_OK);
    EXPECT_EQ(event->ObjectId + event->DocumentId + event->Status + event->UpdateKind, 0);
    // "A" and "a" count as one client and the first spelling stays, so three inserts leave two
    // recipients: "A", then "b".
    event->Recipients.Insert(u"b");
    event->Recipients.Insert(u"A");
    event->Recipients.Insert(u"a"); // the same client ignoring case
    LONG count = 0;
    EXPECT_EQ(event->GetRecipientCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    // Positions start at 1. With two recipients, 0 and 3 are the nearest positions outside the
    // range on either side.
    const struct {
        LONG index;
        HRESULT hr;
        const char16_t* id;
    } cases[] = {{0, E_INVALIDARG, nullptr}, {1, S_OK, u"A"}, {2, S_OK, u"b"}, {3, E_INVALIDARG, nullptr}};
    const CComBSTR stale(u"stale");
    for (const auto& c : cases) {
        // Starts out as a known non-null pointer, so an untouched out parameter can be told from
        // one set to null.
        BSTR out = stale; // the answer replaces it, a refusal with null
        EXPECT_EQ(event->GetRecipient(c.index, &out), c.hr) << c.index;
        CComBSTR id;
        // Takes ownership of a returned string so it gets freed. If out still pointed at stale's
        // string, attaching it would free that string twice.
        if (out != stale.m_str) id.Attach(out);
        if (c.id)
            EXPECT_EQ(id, c.id);
        else
            EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(event->GetRecipientCount(nullptr), E_POINTER);
    EXPECT_EQ(event->GetRecipient(1, nullptr), E_POINTER);
    EXPECT_EQ(event->SerializeEvent(CComVariant(), nullptr), E_POINTER);
}

TEST(ApplicationEvent, AnswersItsKindsMarkerAndNotIDispatch)
{
    const struct {
        const char* kind;
        ComPtr<ILMQApplicationEvent> event;
        bool modify, remove;
    } kinds[] = {{"construct", NewEvent<PFDConstructEvent>(), false, false},
                 {"modify", NewEvent<PFDModifyEvent>(), true, false},
                 {"delete", NewEvent<PFDDeleteEvent>(), false, true}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        // IDispatch is refused although the events can be called by name. The two marker
        // interfaces tell the kinds apart, and a construct event answers neither of them.
        const std::pair<IID, HRESULT> answers[] = {{IUnknown::iid, S_OK},
                                                   {ILMQApplicationEvent::iid, S_OK},
                                                   {IDispatch::iid, E_NOINTERFACE},
                                                   {IPFDModifyEvent::iid, k.modify ? S_OK : E_NOINTERFACE},
                                                   {IPFDDeleteEvent::iid, k.remove ? S_OK : E_NOINTERFACE}};
        for (const auto& [iid, hr] : answers) {
            // Points at itself just to be non-null, so a refused query has to write the null
            // itself.
            void* p = &p;
            EXPECT_EQ(k.event->QueryInterface(iid, &p), hr);
            // A successful query adds a reference, which must be released or the event would leak.
            if (SUCCEEDED(hr))
                static_cast<IUnknown*>(p)->Release();
            else
                EXPECT_EQ(p, nullptr);
        }
        // One identity: IUnknown is the primary interface.
        ComPtr<IUnknown> unknown = QueryTo<IUnknown>(k.event.Get());
        EXPECT_EQ(static_cast<void*>(unknown.Get()), static_cast<void*>(k.event.Get()));
        EXPECT_EQ(k.event->QueryInterface(IUnknown::iid, nullptr), E_POINTER);
    }
}

TEST(ApplicationEvent, IsCalledByNameThroughItsEventInterface)
{
    ComPtr<CComObject<PFDDeleteEvent>> event;
    ASSERT_EQ(CreateApplicationEvent(event), S_OK);
    event->Recipients.Insert(u"alice");
    // The call goes through the event interface because a query for IDispatch is refused.
    ILMQApplicationEvent* dispatch = event.Get();
    UINT infos = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&infos), S_OK);
    EXPECT_EQ(infos, 1u);
    // Written in lower case to show that names are matched ignoring case. It is an array because
    // GetIDsOfNames takes non-const strings.
    OLECHAR name[] = u"getrecipient";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    CComVariant index(LONG{1}), result;
    // One positional argument and no named ones. The recipient comes back in result, not through
    // an argument.
    DISPPARAMS params{&index, nullptr, 1, 0};
    ASSERT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(result.bstrVal), u"alice");
}

TEST(ApplicationEvent, HoldsTheModuleWhileItLives)
{
    // Other objects may already hold the module, so the test compares with this count instead of
    // expecting zero.
    const LONG before = ComModule::GetLockCount();
    {
        // The inner scope releases the last reference to the event before the count is read again.
        ComPtr<ILMQApplicationEvent> event = NewEvent<PFDConstructEvent>();
        EXPECT_EQ(ComModule::GetLockCount(), before + 1);
    }
    EXPECT_EQ(ComModule::GetLockCount(), before);
}
