// The least form of the driver's processor connection that the engine needs
// to be exercised on its own: a command link that sends requests built by
// the command protocol and waits for their answers (CRWControl), and the
// receive cycle that assembles packets, tells messages from answers and
// completes waiting requests. The described-processor driver builds its
// connection classes on the same pieces.
#pragma once

#include "IocpInterface/PS_IocpTcpObject.h"
#include "PS_Fields.h"
#include "PS_Protocol.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace psdk {

// A requester's wait for one request.
class CRWControl {
public:
    void Complete(const OUT_STATUS &status);
    // True when completed within the time.
    bool Wait(std::chrono::milliseconds limit);
    OUT_STATUS Status();

    std::int32_t sessionId = 0;
    // The description's "RecvTimeouts" when it gives one; a wait never
    // goes without a limit.
    static constexpr std::chrono::milliseconds kDefaultWait{5000};
    std::chrono::milliseconds waitTime{kDefaultWait};

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool done_ = false;
    OUT_STATUS status_;
};

class CProcessLink : public CIocpTcpObject {
public:
    using MessageSink = std::function<void(const OUT_STATUS &)>;

    // messageOnly: a message link (every packet an unsolicited message).
    CProcessLink(const CCoder &coder, bool messageOnly, CVIoRuntime *runtime = nullptr);

    // Connects and posts the first receive. 0 connected, -1 failed.
    int Open(const char *ip, int port);
    void SetMessageSink(MessageSink sink);
    // Values every request of this link carries unless it has its own.
    void SetStandingValue(const std::wstring &name, const std::wstring &value);
    // Records sends in the protocol trace (off by default; logins never).
    void SetTrace(bool on) { trace_.store(on); }

    // Sends one request and waits for its answer; the 64-bit result code.
    // On a thread with an open batch the request is queued instead (the
    // result then says only whether it was accepted; EndBatch reports it).
    std::uint64_t Execute(const tagMulDataSend &request, OUT_STATUS &out);
    // The same with the caller's wait control (RequestCompletion's); no batch.
    std::uint64_t Execute(const tagMulDataSend &request, OUT_STATUS &out, CRWControl &control);

    // Batches of the calling thread: requests executed between BeginBatch
    // and EndBatch go out together when the batch ends, the native batch
    // packets of the processor type joined as far as they go. EndBatch
    // waits for every queued request and reports them in order.
    struct BatchResult {
        std::uint64_t code = 0;
        OUT_STATUS status;
    };
    void BeginBatch();
    std::vector<BatchResult> EndBatch();

    // The driver's batches, whose requests are awaited by their caller with
    // the caller's controls. Queue puts a request into the calling thread's
    // batch (sends it at once when this thread has none here); its result
    // says only whether it was accepted. FlushBatch sends what the thread's
    // batch collected and closes it; false when the bytes could not go out
    // (the queued requests are then answered 4101). Await waits for one
    // request for its control's wait time; `timedOut` tells a time-out.
    std::uint64_t Queue(const tagMulDataSend &request, OUT_STATUS &out, CRWControl &control);
    bool FlushBatch();
    std::uint64_t Await(CRWControl &control, OUT_STATUS &out, bool &timedOut);

    // Facts the native builders need: the processor type (the description's
    // "ProcessorType" by default), the system option
    // "ReleaseNoxa3000IPBoard" and the input device ids of other processors.
    void SetProcessorType(int type);
    void SetReleaseIpBoard(bool on);
    // Batch pacing: with a delay above 0 a batch's packets leave one by one,
    // with a pause of `delayMs` each time `maxBytes` have gone since the last.
    void SetPacing(std::int32_t delayMs, std::int32_t maxBytes);
    void SetInputDeviceResolver(std::function<int(const std::wstring &)> resolver);
    CCommandProtocol *Protocol() { return command_; }
    // An option of this processor (its standing values, exact name); true
    // when known. "Main.ProtocolVersion" (any case) falls back to the
    // protocol version the connection learned (SetProtocolVersion).
    bool QueryOption(const std::wstring &name, std::wstring &value);
    void SetProtocolVersion(const std::wstring &version);
    std::size_t WaitingCount();

protected:
    ~CProcessLink() override;
    void OnRecv(const std::uint8_t *buffer, std::size_t size, std::size_t received, void *userData) override;
    void OnSend(void *userData) override;
    void OnDisconnect() override;

private:
    struct Batch {
        NativeBatch native;
        std::vector<std::unique_ptr<CRWControl>> controls; // null: failed when queued
        std::vector<BatchResult> early;
        std::vector<CRWControl *> borrowed; // awaited by the caller of Queue
        bool traceable = true;
    };
    bool TakeBatch(Batch &batch);
    // Sends the batch's bytes; on failure its borrowed requests end with 4101.
    bool SendBatch(Batch &batch);
    std::uint64_t EncodeAndSend(const tagMulDataSend &request, CRWControl &control, OUT_STATUS &out, Batch *batch);
    // Waits for a sent request; the time-out abandons it.
    std::uint64_t Finish(CRWControl &control, OUT_STATUS &out, bool *timedOut = nullptr);
    bool SendBytes(const Packet &bytes, bool traceable);
    void Forget(CRWControl &control, OUT_STATUS &out, std::uint32_t status);
    std::int32_t NextRequestId();

    std::unique_ptr<CProtocol> protocol_;
    CCommandProtocol *command_ = nullptr;
    std::string ip_;
    int port_ = 0;
    std::atomic<std::int32_t> requestCounter_{0};
    std::atomic<bool> trace_{false};

    std::mutex mu_;
    std::map<std::int32_t, CRWControl *> waiting_;
    ValuesMap standing_;
    std::wstring protocolVersion_;
    MessageSink sink_;
    NativeTarget target_;
    std::int32_t cmdDelay_ = 0, maxCmdBuff_ = 0; // batch pacing, under mu_
    std::map<std::thread::id, Batch> batches_;
};

// The connected processors by key, as "paramByProc" asks them: links are
// added once connected and removed before they are released.
class ProcessorDirectory : public IProcessorOptionSource {
public:
    void Add(const std::wstring &key, CProcessLink *link);
    void Remove(const std::wstring &key);
    bool QueryProcessorOption(const std::wstring &processorKey, const std::wstring &name, std::wstring &value) override;

private:
    SpinRWLock lock_;
    std::map<std::wstring, CProcessLink *> links_;
};

} // namespace psdk
