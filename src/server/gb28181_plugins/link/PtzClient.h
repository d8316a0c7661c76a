// The GB28181 PTZ plug-in's client of the GB28181 service's command port:
// the link's framing, but each request waits for the service's reply with
// its request id (at most 3000 ms) and answers the reply's "status". One
// client per service address; a failed connect or a close reconnects after
// 1000 ms on the plug-in's supervision timer (the service being down on
// this machine refuses at once, so reconnecting at once would spin).
//
// The link is connected once the service proved the secret (CLinkHandshake
// of GB28181Client.h).
//
// Results: {0x1006, 0x50001} when not connected within 3 ms of the request;
// all 64 bits set without a usable socket; the network layer's result when
// the send fails; {0x1004, 0x50001} without a reply in time; {0x1002,
// 0x50001} when building or reading fails; else the reply's "status" value
// ({0, 0x50001} when it has none).
//
// Threads: requests on the caller's thread; socket callbacks and the
// supervision tick on the runtime's threads. The connection lock guards
// address, port, flag and socket; the pending lock the waiting requests.
#pragma once

#include "GB28181Client.h"

#include <GB28181CmdProtocol/GB28181CmdProtocol.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace gblink {

// Its results are the link's own (ServiceAnswers.h, GB28181Client.h):
// kAnswerUnreadable, kAnswerTimedOut, kNotSent; not connected in time is
// the status of a connection lost. A reply announcing a body over
// kMaxAnswerBody closes the connection.
inline constexpr std::uint64_t kPtzNotConnected = kAnswerConnectionLost;

class CPtzSocket;

class CGB28181PtzClient : public ISupervisedLink, public std::enable_shared_from_this<CGB28181PtzClient> {
public:
    static std::shared_ptr<CGB28181PtzClient> Create(CVIoRuntime *runtime,
                                                     const std::shared_ptr<CLinkSupervisor> &supervisor);
    ~CGB28181PtzClient() override;

    // Stores the address and port and connects when either changed.
    void SetTarget(const std::string &host, int port);
    std::string Host() const;
    int Port() const;
    bool IsConnected() const;
    unsigned ConnectCount() const;
    void Connect();
    void Close();

    std::uint64_t PtzControl(int action, int speed, bool stop, const std::wstring &platformId,
                             const std::wstring &deviceId, const std::wstring &hostAddress);
    // The lower-platform record made of the signal's extra values ("SubID"
    // = its "platformID"); a signal without "platformID" is not sent (0).
    std::uint64_t UpdateSubPlatform(const SIGNAL_RESOURCE &signal);
    // Any request body (tests); the result as above.
    std::uint64_t Request(std::uint32_t command, const std::u16string &body);
    void SetReplyWait(std::chrono::milliseconds wait) { m_replyWait = wait; }

    // ---- socket callbacks ----
    void OnSocketConnect(CPtzSocket *socket, int error);
    void OnSocketClose(CPtzSocket *socket);
    // The far end did not prove the services' secret (logged; reconnects
    // later), or did (the link's proof has left): the link is up.
    void RefuseService(CPtzSocket *socket, const std::wstring &why);
    void ServiceProven(CPtzSocket *socket);
    // Cuts complete frames; returns the bytes taken, -1 to close.
    int OnSocketData(const std::uint8_t *data, std::size_t size);
    void OnTick(std::chrono::steady_clock::time_point now) override;

private:
    explicit CGB28181PtzClient(CVIoRuntime *runtime);
    void LinkDown(CPtzSocket *socket);

    CVIoRuntime *const m_runtime;
    mutable std::mutex m_lock;
    std::condition_variable m_connectedCv;
    std::string m_host;
    int m_port = 0;
    bool m_down = true;
    bool m_closed = false;
    bool m_reconnectPending = false;
    std::chrono::steady_clock::time_point m_reconnectAt{};
    // The challenge left and the service's proof has not come: the far end
    // is refused once the reply bound has passed (the supervision tick).
    bool m_awaitingProof = false;
    std::chrono::steady_clock::time_point m_proofDeadline{};
    unsigned m_connects = 0;
    std::shared_ptr<CPtzSocket> m_socket;

    std::mutex m_pendingLock;
    std::condition_variable m_replyCv;
    std::map<std::uint32_t, std::optional<std::u16string>> m_pending;
    std::uint32_t m_nextId = 1;
    std::chrono::milliseconds m_replyWait{3000};
};

} // namespace gblink
