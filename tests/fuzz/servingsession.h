#pragma once
// What the fuzz targets that send requests to the service share: the service in a host over the
// sample plant, as lmqhost serves it; the store's contents to compare, and whether the requests
// wrote anything, so that a contents comparison is made only where a write could have changed
// them; the check of the whole plant after an input that kept a write.
//
// The plant is built once per process and every input is served from that same state: a fresh
// service (Main keeps caches across requests) in one transaction of the store around the whole
// input, which is rolled back with the ids it issued, and the host's own record of the calls
// forgotten. An input thus costs what its requests do, not a plant's building, and gives the
// same answer whenever it runs (replay_test shows it), so that what the fuzzer finds replays.
// Most of what a fuzzer makes of a request is not well-formed: the reader refuses it before the
// service has read or kept anything, so the next input is served by the same, still fresh,
// service rather than a new one, and the abort of such a message is not asked for.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include "com/objectbase.h"
#include "hostimpl/host.h"
#include "hostimpl/journal.h"
#include "main.h"
#include "msxml/msxml.h"
#include "objectdb/database.h"
#include "plantcheck.h"
#include "sampleplant.h"
#include "servinghost.h"
#include "topologyimpl/topology.h"
#include "win/winutf.h"

namespace fuzzsession {

inline void Require(bool condition)
{
    if (!condition) __builtin_trap();
}

class ServingSession {
public:
    ServingSession()
    {
        auto db = objectdb::Database::CreateDefault();
        BuildSamplePlant(db->GetStore());
        host_ = lmqhost::MakeServingHost(std::move(db), lmhost::HostOptions{}, &topologyLog_);
        // The plant's objects are announced at the end of the first host call: here, once, rather
        // than in every input's transaction, which would announce them again after each rollback.
        { objectdb::Store::HostCall settle(host_->Store()); }
        highestId_ = host_->Store().HighestId();
        start_ = Contents();
        // An input whose requests keep no write finds the plant whole and exporting as here.
        Serve([](ServingSession& s) {
            s.RequirePlantWhole();
            s.Export();
        });
    }
    ~ServingSession() { host_->UnloadService(); }
    ServingSession(const ServingSession&) = delete;
    ServingSession& operator=(const ServingSession&) = delete;

    /// Serves one input: `input(*this)` with a fresh service loaded, then everything it did to
    /// the store, the service and the host undone.
    template <class Input>
    void Serve(Input&& input)
    {
        objectdb::Store& store = host_->Store();
        store.BeginTransaction();
        transcript_.clear();
        if (!loaded_) LoadFreshService();
        input(*this);
        if (spent_) UnloadService();
        host_->ForgetCalls(); // lets go of the current diagram's handle before its id is issued again
        lmhost::Journal::Instance().Clear();
        topologyLog_->calls.clear();
        SetErrorInfo(0, nullptr);
        store.Rollback(objectdb::Store::IssuedIds::TakenBack);
        Require(!store.InTransaction() && store.HighestId() == highestId_);
        // What the input allocated is given back within it: the lookups the rollback left to be
        // read again are read now, and the blocks kept for reuse go back to the heap. The
        // fuzzer runs an input again, and then checks for leaks, whenever it took more than it
        // gave back (a service kept for the next input counts once, and the run again reuses it).
        store.SettleDerived();
        com_detail::ReturnKeptBlocks();
    }

    /// A request of the input, as lmqhost sends it; its answer goes into the transcript.
    lmhost::CallResult Call(const std::u16string& request, const std::u16string& text)
    {
        const size_t writes = Writes();
        return Record(host_->Call(request, text), writes);
    }
    /// The request's answer to its message aborted, likewise.
    lmhost::CallResult CallAbort(const std::u16string& request, const std::u16string& text, const std::u16string& abort)
    {
        const size_t writes = Writes();
        return Record(host_->CallAbort(request, text, abort), writes);
    }
    /// Whether the reader refused the request's text (XML_E_MALFORMED, nothing written): every
    /// request the fuzz targets send reads its text first, so such a request did nothing else.
    static bool RefusedUnread(const lmhost::CallResult& result, size_t writesBefore, size_t writesAfter)
    {
        return result.hr == XML_E_MALFORMED && writesAfter == writesBefore;
    }
    /// What the last input's requests answered: status, document, failure, messages and the
    /// events each client received, in order; kept only once asked for (it costs copies of
    /// every answer, which the fuzz targets have no use for).
    const std::u16string& Transcript() const { return transcript_; }
    void KeepTranscripts() { keepTranscripts_ = true; }

    /// A digest of the store's contents without the highest id issued (ids issued stay issued
    /// when a request is rolled back); it reads the whole store but makes no text.
    uint64_t Contents() const { return host_->Store().ContentsDigest(); }
    /// The contents as they are now where a kept write made them; none while they are those
    /// every input starts from.
    std::optional<uint64_t> ChangedContents() const
    {
        if (!Kept()) return std::nullopt;
        return Contents();
    }
    /// Whether the contents are now as `then` (ChangedContents) held them.
    bool ContentsAre(const std::optional<uint64_t>& then) const { return Contents() == (then ? *then : start_); }
    /// Everything the store holds, the highest id issued included.
    std::string Dump() const { return host_->Store().Dump(); }
    /// A count that any write of the store moves, kept or rolled back: equal before and after a
    /// call, the call wrote nothing, so it changed nothing.
    size_t Writes() const { return host_->Store().StepsLogged(); }
    /// Whether the input's requests so far kept a write (the input's transaction would undo it).
    bool Kept() const { return host_->Store().UndoSteps() != 0; }

    /// The plant is whole (tools/lmqhost/plantcheck.h): its relations hold and every diagram, in
    /// each review state it holds, pages without an error message. What is broken is told on
    /// standard error before the trap, so that a replay says why.
    void RequirePlantWhole()
    {
        plantcheck::Findings findings = plantcheck::CheckRelations(host_->Store());
        const plantcheck::Findings paging = plantcheck::CheckPaging(
            host_->Store(), [this](const std::u16string& request, const std::u16string& text) { return Call(request, text); });
        findings.insert(findings.end(), paging.begin(), paging.end());
        for (const std::string& finding : findings) std::fprintf(stderr, "plant check: %s\n", finding.c_str());
        Require(findings.empty());
    }
    /// The plant is whole, checked when a write was kept (else it is as the session began,
    /// when it was checked).
    void RequirePlantWholeIfChanged()
    {
        if (Kept()) RequirePlantWhole();
    }
    /// Exports both diagrams: each export answers or fails without a hang or crash, and leaves the
    /// store as it was.
    void Export()
    {
        const std::optional<uint64_t> before = ChangedContents();
        for (const char16_t* diagram : {u"2", u"37"}) {
            const size_t writes = Writes();
            Call(u"RadAzuDiagram::GetISOExportData", u"<Export ServerReference=\"" + std::u16string(diagram) + u"\"/>");
            if (Writes() != writes) Require(ContentsAre(before));
        }
    }

private:
    /// A new Main (it keeps caches across requests) loaded into the host.
    void LoadFreshService()
    {
        ComPtr<CComObject<Main>> main = MakeComObject<Main>();
        Require(host_->LoadService(ComPtr<ILMQDataService>(main.Get())) == S_OK);
        loaded_ = true;
        spent_ = false;
    }
    void UnloadService()
    {
        host_->UnloadService();
        loaded_ = false;
    }
    /// Records the answer; a request the reader did not refuse leaves the service spent, since
    /// one the reader refused leaves it as it was made (and the next input may use it: making
    /// and loading a Main costs about as much as such an input's request).
    lmhost::CallResult Record(lmhost::CallResult result, size_t writesBefore)
    {
        if (!RefusedUnread(result, writesBefore, Writes())) spent_ = true;
        if (!keepTranscripts_) return result;
        transcript_ += u"hr " + ToUtf16(std::to_string(result.hr)) + u"\n" + result.document + u"\n" +
                       result.errorDescription + u"\n";
        for (const lmhost::HostMessage& m : result.messages)
            transcript_ += u"message " + ToUtf16(std::to_string(static_cast<int>(m.kind))) + u" " + m.text + u"\n";
        for (const auto& [client, texts] : result.events)
            for (const std::u16string& text : texts) transcript_ += u"event " + client + u" " + text + u"\n";
        return result;
    }

    std::unique_ptr<lmhost::Host> host_;
    bool loaded_ = false; ///< a service is loaded
    bool spent_ = false;  ///< it served a request that it may have kept something of
    std::shared_ptr<topology::TopologyLog> topologyLog_; ///< grows with every call: cleared per input
    objectdb::ObjectId highestId_ = 0;
    uint64_t start_ = 0;
    std::u16string transcript_;
    bool keepTranscripts_ = false;
};

} // namespace fuzzsession
