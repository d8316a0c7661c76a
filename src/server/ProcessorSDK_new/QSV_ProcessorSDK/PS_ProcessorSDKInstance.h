// CProcessorSDKInstance: the driver's one process-wide state. It owns the
// connected processors by key, the loaded protocol descriptions by model,
// the window-id map between the master's window ids and the processors' own,
// the hold table of processors with window openings in progress, the request
// completion registry, and the two threads that hand processor messages to
// the master (the message thread delivers one message at a time; the
// scheduling thread releases delayed ones every 500 ms).
//
// Locks: `procLock_` guards the processors map (readers for look-ups,
// writers for connect and disconnect; the processors themselves are shared
// so a back end keeps its processor alive after the look-up); `descLock_`
// guards the descriptions; `holdMu_` guards the hold table and is held by
// the message thread across its window-id map operations; `wndMu_` guards
// the window-id map; `queueMu_` the message queue and the timed list;
// `batchMu_` the threads' batch entries (taken before `procLock_`). No
// lock is held while the master's callbacks run, except that window
// messages are translated under `holdMu_` before the callback is called
// outside it.
#pragma once

#include "PS_Coder.h"
#include "PS_Completion.h"
#include "PS_Utility.h"

#include <QSV_DriverInterface/ProcessorSDK.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace psdk {

class CProcessor;
class CProcessorCmd;
class CRWControl;

// The driver-wide switch "ReleaseNoxa3000IPBoard" (on unless the host says otherwise).
void SetReleaseNoxa3000IpBoard(bool on);
bool ReleaseNoxa3000IpBoard();
// How the host's option text sets the switch: "1", or "true"/"enable" in any case.
bool ReadSwitchText(const std::wstring &value);

// Runs `stop` on a thread of its own and waits for it at most `bound`.
// False when it overran (logged): the thread is left to end by itself once
// `stop` returns, so nothing is killed and the caller is not held.
bool StopWithin(std::chrono::milliseconds bound, std::function<void()> stop);

// The parts of a connection string: model "://" host [":" port] "/"
// segments "/" pairs joined by "&".
struct ConnectionParts {
    std::wstring scheme;
    std::wstring host;
    std::wstring port;
    std::list<PARAM_CONTENT> params;
    std::map<std::wstring, std::wstring> values;
};
bool SplitConnectionString(const std::wstring &text, ConnectionParts &parts);

// A number text of the descriptions and connection strings: "0x" hex when
// longer than two characters, else decimal; missing or unreadable 0.
std::int64_t ReadNumberText(const std::wstring &text);
// A number of PROCESSORCOMMANDINFO/CONFIG/<key> (0 when missing).
std::int64_t ConfigNumber(const CCoder &coder, const wchar_t *key);

class CProcessorSDKInstance : public IRequestHost {
public:
    // The instance, created on first use; null when it cannot be created.
    static CProcessorSDKInstance *Get();
    // The instance when it exists (never creates one).
    static CProcessorSDKInstance *Peek();
    static void Destroy();

    void SetCallbacks(AllocDriverWndID allocWndId, OnProcessorSdkMsg onMessage);

    // Model name -> file name of the descriptions in the folder; 0, or
    // 0x80000000 when the folder has no "*.xml" file.
    std::uint64_t ListDescriptions(bool allDeviceTypes, std::map<std::wstring, std::wstring> &models);
    // The model's description, loaded once; null when none names it.
    std::shared_ptr<const CCoder> GetCoder(const std::wstring &model);

    std::uint64_t Connect(const std::wstring &key, const ConnectionParts &parts);
    std::uint64_t Disconnect(const std::wstring &key);
    std::shared_ptr<CProcessor> Find(const std::wstring &key);

    RequestCompletion &Requests() { return requests_; }

    // One request to a processor that is not connected, over a link of its
    // own: connects (the port of the description's "CommandLink" when
    // `port` is 0), logs in with `login` when the model's description has a
    // login, sends, waits and closes. {4102, 0x20001} without a
    // description, {4101, 0x20001} when the link cannot be made.
    std::uint64_t SendOneShotCommand(const std::wstring &model, const std::wstring &host, int port,
                                     const ValuesMap &login, const tagMulDataSend &request, OUT_STATUS &reply);

    // ---- window ids -------------------------------------------------------
    // The processor's own id of a master window id; false without an entry.
    bool TranslateWindow(std::uint32_t masterId, const CProcessor &processor, int &processorId);
    void HoldWindowMessages(CProcessor &processor);
    // Records that the master knows the processor's window `processorId` as `masterId`.
    void RecordWindow(std::uint32_t masterId, CProcessor &processor, int processorId);
    std::size_t WindowMapSize();

    // ---- messages ---------------------------------------------------------
    // A device that floods messages while the master's handler is slow costs
    // at most this much: the messages waiting for the message thread are
    // bounded by count and by the bytes they hold.
    static constexpr std::size_t kMaxQueuedMessages = 20000;
    static constexpr std::size_t kMaxQueuedBytes = 16u << 20;
    // Messages waiting for the message thread now.
    std::size_t QueuedMessages();
    // Hands a message to the message thread, at once or after `delayMs`.
    void PostMessage(const std::shared_ptr<CProcessor> &processor, std::unique_ptr<CProSdkMsg> message,
                     std::uint32_t delayMs);
    // A new master window id from the master's callback; -1 without one.
    std::int64_t NewMasterWindowId();

    // ---- batches ----------------------------------------------------------
    // A request queued in the calling thread's batch: EndBatch awaits it and
    // hands its answer to `finish`, which completes it and gives its result.
    struct BatchEntry {
        std::shared_ptr<CProcessor> processor;
        CProcessorCmd *link = nullptr; // one reference, released by EndBatch
        CRWControl *control = nullptr;
        std::function<std::uint64_t(OUT_STATUS &)> finish;
    };
    // {4105, 0x20001} when the thread has a batch open; else every connected
    // processor's command link queues this thread's requests from now on.
    std::uint64_t BeginBatch();
    // Sends every link's queue of this thread, then awaits the queued
    // requests in order within one budget (the first request's wait time
    // plus a tenth of it per request, moved by `adjustMs`); the result is the
    // first request's, unless a time-out gives {4098, 0x20001} (the rest
    // then waits 50 ms each) or a later request fails.
    // {4106, 0x20001} without a batch; {0, 0} when nothing was queued.
    std::uint64_t EndBatch(std::int32_t adjustMs);
    bool InBatch();
    void AddToBatch(BatchEntry entry);
    // The budget of a batch's waits (ms) from the first request's wait time,
    // the request count and the caller's adjustment.
    static std::uint64_t BatchBudget(std::uint64_t firstWaitMs, std::size_t count, std::int32_t adjustMs);

    // IRequestHost
    void OnOpenWindowDone(bool ok, int requestedId, const RequestContext &context, int deviceWindowId) override;
    void OnWindowsClosed(bool ok, const RequestContext *context, const int *windowId) override;
    void ReadDeviceAbility(const std::vector<ResultItem> &results, void *first, void *second,
                           const std::wstring &text, const RequestContext &context) override;
    void ListDeclaredOptions(const StatusNode &node, const ValuesMap &values, std::vector<ResultItem> &options,
                             const RequestContext &context) override;

    ~CProcessorSDKInstance() override;

private:
    CProcessorSDKInstance();
    bool Start();
    void Shutdown();

    struct Delivery {
        std::shared_ptr<CProcessor> processor;
        std::unique_ptr<CProSdkMsg> message;
        std::chrono::steady_clock::time_point due;
        std::size_t bytes = 0; // what the message holds, about
    };
    void Post(Delivery delivery);
    // With queueMu_ held: queues within the bound, dropping the oldest
    // messages that are not window messages first (then the oldest at all),
    // counted in one log line per burst.
    void EnqueueLocked(Delivery delivery);
    void MessageLoop();
    void SchedulerLoop();
    void DeliverMessage(Delivery delivery);
    // Window messages: held, translated or dropped; false when not to deliver.
    bool TranslateWindowMessage(Delivery &delivery);

    struct WindowEntry {
        std::weak_ptr<CProcessor> processor;
        const CProcessor *identity = nullptr;
        int processorId = -1;
    };
    struct HoldEntry {
        int count = 0;
        std::vector<Delivery> held;
    };

    std::mutex batchMu_;
    std::map<std::thread::id, std::vector<BatchEntry>> batches_;

    std::shared_mutex procLock_;
    std::map<std::wstring, std::shared_ptr<CProcessor>> processors_;

    std::mutex descLock_;
    std::map<std::wstring, std::shared_ptr<const CCoder>> descriptions_;

    std::mutex wndMu_;
    std::map<std::uint32_t, WindowEntry> windows_;

    std::mutex holdMu_;
    std::map<const CProcessor *, HoldEntry> holds_;

    std::atomic<AllocDriverWndID> allocWndId_{nullptr};
    std::atomic<OnProcessorSdkMsg> onMessage_{nullptr};

    RequestCompletion requests_{this};

    std::mutex queueMu_;
    std::condition_variable queueCv_;
    std::deque<Delivery> queue_;
    std::size_t queuedBytes_ = 0;
    std::size_t queuedOthers_ = 0; // of them not window messages
    std::uint64_t dropped_ = 0;
    std::list<Delivery> timed_;
    bool stopping_ = false;
    std::thread messageThread_;
    std::thread schedulerThread_;
};

} // namespace psdk
