// The GB28181 decoder-matrix device-control plug-in: a decoder matrix that
// is registered with the GB28181 platform service as a lower platform.
// Switching a GB28181 camera signal to an output becomes a decoder play on
// the service's command port (127.0.0.1:6071); giving the output back
// becomes the stop. One link per controller; one supervision timer per
// process (1500 ms: reconnects, keep-alive frames, a liveness test every
// third tick), all on the plug-in's own network runtime.
//
// A switch or release is done only when the service answers each of its
// plays or stops with success: a refusal (its words), an answer that does
// not come within the link's bound, or a lost link fails it with
// kNotCarriedOut, and TakeFailureReason gives the words.
//
// Threads and locks: Switch and Control come on the master's command
// threads, serialised per controller by its lock, and wait there (at most
// the link's answer bound from before the first send, the wait for a
// connect that runs included) for the answers, which the link's receive thread
// hands over without waiting on anything; the timer runs on the plug-in's
// runtime and takes its own lock, then a link's lock.
#pragma once

#include "GB28181Client.h"

#include <QSV_DeviceControl/DeviceController.h>
#include <QSV_NetworkHelper/VIoRuntime.h>
#include <QSV_NetworkHelper/VTimer.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace gbdecoder {

inline constexpr const wchar_t *kModel = L"GB28181DecodeMatrix(ipvideo)*";
inline constexpr devctl::Result kLacking = devctl::MakeResult(4114);
// The service refused a play or stop, or did not answer it in time: "the
// device did not carry out the command"; TakeFailureReason says why.
inline constexpr devctl::Result kNotCarriedOut = devctl::MakeResult(0x1006);
// The client's wait for a window's answer (the wall view's, 3 s): a
// release that undoes a failed switch within it, past the matrix's bound,
// still belongs to the failed switch's request (see m_undo).
inline constexpr std::chrono::milliseconds kClientWindowWait{3000};
inline constexpr auto kUndoGrace = kClientWindowWait - gblink::kDefaultAnswerWait;

// The host's record look-up (GetTVKResouceEx of the master).
using GetResourceFn = std::uint64_t (*)(int type, const std::wstring &id, int detail,
                                        std::shared_ptr<TVK_RESOURCE> &out);

class CGBDecoderTimer : public CVTimer {
public:
    static constexpr unsigned kPeriodMs = 1500;
    explicit CGBDecoderTimer(CVIoRuntime *runtime, unsigned periodMs = kPeriodMs);
    ~CGBDecoderTimer() override;
    void OnTimer() override;
    void Add(const std::shared_ptr<gblink::CGB28181Client> &client);
    void Remove(const gblink::CGB28181Client *client);
    std::uint32_t Ticks() const;

private:
    mutable std::mutex m_lock;
    IBuffer *m_keepAlive = nullptr;
    std::map<const gblink::CGB28181Client *, std::shared_ptr<gblink::CGB28181Client>> m_links;
    std::uint32_t m_tick = 0;
};

// What a controller needs of its plug-in.
struct PluginContext {
    CVIoRuntime *runtime = nullptr;
    CGBDecoderTimer *timer = nullptr; // may be null: no supervision
    GetResourceFn getResource = nullptr;
};

class CGBDecoderController final : public devctl::CDeviceController {
public:
    explicit CGBDecoderController(PluginContext context);
    ~CGBDecoderController() override;

    const std::wstring &GetModel() override;
    devctl::Result Update(const devctl::ResourceRef &device) override;
    // The plug-in specific slots: this controller has no operation for them.
    devctl::Result DeviceOp2(void *) override { return devctl::kNoController; }
    devctl::Result DeviceOp3(void *) override { return devctl::kNoController; }
    devctl::Result Switch(devctl::BatchHandle batch, const devctl::MatrixSwitchMap &data, const void *params,
                          std::uint32_t *outValue, std::intptr_t extra) override;
    // Value 0: the switch is given back (`data` the switched-output map,
    // `extra` the SwitchParams of its source).
    devctl::Result Control(devctl::BatchHandle batch, const void *data, std::intptr_t value,
                           std::intptr_t extra) override;
    // The plug-in specific slots: this controller has no operation for them.
    devctl::Result DeviceOp6(void *) override { return devctl::kNoController; }
    devctl::Result DeviceOp7(void *) override { return devctl::kNoController; }
    // The decoder's link carries plays and stops only: it has no channel
    // parameters to show, read or write, so these are not available.
    devctl::Result GetChannelParamXmlUi(const std::wstring &, int, const std::wstring &, std::wstring &) override
    {
        return devctl::kNoController;
    }
    devctl::Result GetChannelParam(const std::wstring &, int, std::wstring &) override
    {
        return devctl::kNoController;
    }
    devctl::Result SetChannelParam(const std::wstring &, const std::wstring &) override
    {
        return devctl::kNoController;
    }
    // A batch (one master request's switches and releases: a replace's
    // release of the old road and switch of the new, an open's windows)
    // shares one deadline, taken when it begins here, before its first
    // operation sends anything: the master's wait on this matrix within one
    // request is one answer bound, not one per operation. A switch of a
    // batch sends its plays and answers kOk at once; the answers of all the
    // batch's plays are awaited together at its end, so with a silent
    // decoder every window of the batch gets the service's words for its
    // own plays within the one bound (TakeBatchedResult gives each switch's
    // outcome). A release is answered at once.
    devctl::BatchHandle BeginBatch() override;
    devctl::Result EndBatch(devctl::BatchHandle batch) override;
    bool TakeBatchedResult(devctl::BatchHandle batch, devctl::Result &result, std::wstring &reason) override;

    // The service's words (or the link's, when no answer came) for the
    // plays or stops this thread's last Switch or Control had refused, one
    // part per decoder output.
    std::wstring TakeFailureReason() override;

    std::shared_ptr<gblink::CGB28181Client> Link() const;

private:
    // What an output was last asked to play: the camera, and whether the
    // service confirmed the play (an unanswered one may have been placed, so
    // its stop is sent at the release all the same, without waiting).
    struct Played {
        std::wstring camera;
        bool confirmed = false;
        std::uint64_t play = 0; // which switch recorded it
    };
    // A switch whose plays were sent: what each output played before (put
    // back on a refusal), and the requests whose answers decide it.
    struct SentSwitch {
        std::wstring device;
        std::chrono::steady_clock::time_point deadline;
        struct Output {
            std::uint32_t n = 0;
            gblink::CGB28181Client::Sent request;
            std::uint64_t play = 0;         // its number in m_outputs
            std::optional<Played> previous; // what the output played before
        };
        std::vector<Output> outputs;
    };
    struct Outcome {
        devctl::Result result = devctl::kOk;
        std::wstring reason;
    };

    std::shared_ptr<SIGNAL_RESOURCE> FetchSignal(const void *params);
    // Under m_lock: sends the plays of a switch, recording each output as
    // played unconfirmed.
    SentSwitch SendSwitch(const devctl::MatrixSwitchMap &data, const std::wstring &device,
                          const std::wstring &platform, std::chrono::steady_clock::time_point deadline);
    // Awaits a sent switch's answers (without m_lock), then records them.
    Outcome AwaitSwitch(const std::shared_ptr<gblink::CGB28181Client> &link, const SentSwitch &sent);
    devctl::Result Release(const devctl::MatrixSwitchMap &data, const devctl::SwitchParams *params,
                           std::chrono::steady_clock::time_point deadline);
    // The deadline of an operation of `batch`: the batch's, or (outside a
    // batch) now and the answer bound.
    std::chrono::steady_clock::time_point DeadlineOf(devctl::BatchHandle batch) const;

    PluginContext m_context;
    mutable std::mutex m_lock;
    std::shared_ptr<gblink::CGB28181Client> m_link;
    std::map<std::uint32_t, Played> m_outputs;
    std::uint64_t m_plays = 0;
    // The undo of a failed switch: the master gives a failed window's road
    // back in a batch of its own right after, on the request's thread, and
    // the client still waits for that request. A release of those outputs
    // on that thread, while the client waits (the bound and the rest of
    // the client's wait), has only what is left of the failed switch's
    // deadline; a stop that leaves nothing to wait for is sent and its
    // answer only logged. Each output is undone so once; a new play of it
    // ends its entry.
    struct Undo {
        std::chrono::steady_clock::time_point deadline;
        std::set<std::uint32_t> outputs;
    };
    std::map<std::thread::id, Undo> m_undo;

    mutable std::mutex m_batchLock; // the batches begun and not ended
    struct Batch {
        std::chrono::steady_clock::time_point deadline;
        std::vector<SentSwitch> switches; // awaited at the end
    };
    std::map<devctl::BatchHandle, Batch> m_batches;
    devctl::BatchHandle m_lastBatch = 0;
};

// The plug-in's state behind its exports.
class CDecoderPlugin {
public:
    static CDecoderPlugin &Instance();
    bool Init();
    void Uninit();
    devctl::CDeviceController *CreateController(const devctl::ResourceRef &device);
    CGBDecoderTimer *Timer() const { return m_timer.get(); }

private:
    std::mutex m_lock;
    std::unique_ptr<CVIoRuntime> m_runtime;
    std::unique_ptr<CGBDecoderTimer> m_timer;
    GetResourceFn m_getResource = nullptr;
};

} // namespace gbdecoder
