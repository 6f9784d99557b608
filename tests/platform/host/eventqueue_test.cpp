/*
 * Drives an EventQueue directly, with no host around it: events go in with Queue, may be taken out
 * with Remove or put back from a Save, and leave through Deliver, which files their text under the
 * recipients' names in an EventTranscript. FakeEvent supplies the recipients and text and counts
 * its serialisations, so a test can tell one serialisation per event from one per recipient. The
 * last test follows the same calls through the revision number they move.
 */
#include <gtest/gtest.h>

#include "hostimpl/dispatchless.h"
#include "hostimpl/eventqueue.h"

using namespace lmhost;

namespace {

/// An application event with fixed recipients and text, counting its serialisations.
class FakeEvent : public ComObjectRoot<DispatchLess<ILMQApplicationEvent>> {
public:
    FakeEvent(std::vector<std::u16string> recipients, std::u16string text, bool nullText = false)
        : recipients_(std::move(recipients)), text_(std::move(text)), nullText_(nullText) {}

    HRESULT GetRecipientCount(LONG* count) override
    {
        *count = static_cast<LONG>(recipients_.size());
        return S_OK;
    }
    HRESULT GetRecipient(LONG index, BSTR* id) override
    {
        *id = nullptr;
        // Recipients are numbered from 1, so index 2 reads recipients_[1]; 0 or an index past the
        // count answers E_INVALIDARG with the id already null.
        if (index < 1 || index > static_cast<LONG>(recipients_.size())) return E_INVALIDARG;
        return CopyText(recipients_[static_cast<size_t>(index - 1)], id);
    }
    HRESULT SerializeEvent(VARIANT, BSTR* text) override
    {
        ++serialised;
        // Succeeds without touching the out parameter: the case of an event that has no text to
        // give.
        if (nullText_) return S_OK;
        return CopyText(text_, text);
    }
    int serialised = 0;

private:
    std::vector<std::u16string> recipients_;
    std::u16string text_;
    bool nullText_;
};

} // namespace

TEST(EventQueue, DeliversEachEventOnceToEveryRecipient)
{
    EventQueue queue;
    auto a = MakeComObject<FakeEvent>(std::vector<std::u16string>{u"alice", u"bob"}, u"<ModifyDoc/>");
    auto b = MakeComObject<FakeEvent>(std::vector<std::u16string>{u"bob"}, u"<DeleteDoc/>");
    auto silent = MakeComObject<FakeEvent>(std::vector<std::u16string>{u"bob"}, u"", true);
    EXPECT_EQ(queue.Queue(a.Get()), S_OK);
    EXPECT_EQ(queue.Queue(b.Get()), S_OK);
    EXPECT_EQ(queue.Queue(silent.Get()), S_OK);
    EXPECT_EQ(queue.Queue(nullptr), E_POINTER);

    EventTranscript transcript;
    // The silent event counts as delivered though it adds nothing: three events are answered, yet
    // bob ends with two texts.
    EXPECT_EQ(queue.Deliver(transcript), 3u);
    EXPECT_EQ(a->serialised, 1) << "serialised once for its two recipients";
    EXPECT_EQ(silent->serialised, 1);
    EXPECT_EQ(transcript[u"alice"], (std::vector<std::u16string>{u"<ModifyDoc/>"}));
    EXPECT_EQ(transcript[u"bob"], (std::vector<std::u16string>{u"<ModifyDoc/>", u"<DeleteDoc/>"}));
    EXPECT_EQ(queue.Size(), 0u);
}

TEST(EventQueue, WithdrawnEventIsNeverDeliveredAndSnapshotListsTheRest)
{
    EventQueue queue;
    auto a = MakeComObject<FakeEvent>(std::vector<std::u16string>{u"alice"}, u"A");
    auto b = MakeComObject<FakeEvent>(std::vector<std::u16string>{u"alice"}, u"B");
    // A junk value, so the null found after Snapshot must have been written by the call.
    SAFEARRAY* events = reinterpret_cast<SAFEARRAY*>(1);
    EXPECT_EQ(queue.Snapshot(&events), S_OK);
    EXPECT_EQ(events, nullptr) << "none queued: a null array";

    queue.Queue(a.Get());
    queue.Queue(b.Get());
    EXPECT_EQ(queue.Remove(a.Get()), S_OK);
    // The first removal took the only entry for a. S_FALSE is still a success code, so a caller
    // using FAILED sees no error.
    EXPECT_EQ(queue.Remove(a.Get()), S_FALSE);

    ASSERT_EQ(queue.Snapshot(&events), S_OK);
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(SafeArrayGetDim(events), 1u);
    LONG lb = -1, ub = -1;
    SafeArrayGetLBound(events, 1, &lb);
    SafeArrayGetUBound(events, 1, &ub);
    EXPECT_EQ(ub - lb + 1, 1);
    ComPtr<IDispatch> element;
    SafeArrayGetElement(events, &lb, element.ReleaseAndGetAddressOf());
    EXPECT_EQ(QueryTo<ILMQApplicationEvent>(element.Get()).Get(), static_cast<ILMQApplicationEvent*>(b.Get()));
    SafeArrayDestroy(events);

    EventTranscript transcript;
    queue.Deliver(transcript);
    EXPECT_EQ(a->serialised, 0);
    EXPECT_EQ(transcript[u"alice"], (std::vector<std::u16string>{u"B"}));
}

TEST(EventQueue, TheRevisionIsOneMoreWithEveryChange)
{
    EventQueue queue;
    auto a = MakeComObject<FakeEvent>(std::vector<std::u16string>{u"alice"}, u"A");
    auto b = MakeComObject<FakeEvent>(std::vector<std::u16string>{u"alice"}, u"B");
    const LONGLONG start = queue.Revision();
    queue.Queue(a.Get());
    queue.Queue(b.Get());
    queue.Queue(a.Get()); // twice: a withdrawal takes its first place
    EXPECT_EQ(queue.Revision(), start + 3);
    const EventQueue::Saved saved = queue.Save();
    EXPECT_EQ(queue.Remove(a.Get()), S_OK);
    EXPECT_EQ(queue.Remove(nullptr), S_FALSE);
    EXPECT_EQ(queue.Revision(), start + 4) << "a withdrawal that takes nothing changes nothing";
    queue.Restore(saved);
    EXPECT_EQ(queue.Revision(), start + 5) << "put back, never back to an earlier revision";
    EXPECT_EQ(queue.Size(), 3u);

    // The queue holds a, b, a again; removing a takes the first entry and leaves b, a, the order
    // the transcript shows.
    EXPECT_EQ(queue.Remove(a.Get()), S_OK);
    EventTranscript transcript;
    EXPECT_EQ(queue.Deliver(transcript), 2u);
    // From start + 5 after Restore: one for the removal and two for the deliveries make start + 8.
    // The failed Remove below comes after this check.
    EXPECT_EQ(queue.Revision(), start + 8) << "each event delivered is a change";
    EXPECT_EQ(transcript[u"alice"], (std::vector<std::u16string>{u"B", u"A"}));
    EXPECT_EQ(queue.Remove(a.Get()), S_FALSE);
}
