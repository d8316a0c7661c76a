// The GB28181 plug-ins' link to the GB28181 platform service's command port:
// the play record, the request frame (36-byte header, UTF-16LE "request"
// body written by the service's own protocol library) and the connection
// object with its socket.
//
// One client serves one service address. Its supervision is a policy:
//  - Preview: a "down" flag; a play is recorded in the port map and sent
//    while the link is up; every time the link comes up (the first connect
//    and each reconnect) the recorded plays are sent again, because the
//    service stops a connection's plays when it closes. A failed connect or
//    a close reconnects 1000 ms later on the supervision timer.
//  - Decoder: a state (0 ready, 1 reconnect needed, 2 closed for good); a
//    request made while a connect runs waits for its outcome (the TCP
//    connect and the service's proof) instead of being sent on a socket
//    that is not open, but no longer than its caller's deadline, the one
//    bound of the switch or release it belongs to, nor than the connect's
//    own deadline (its start and the answer bound): every request waiting
//    on one connect has ended by then, and a connect not done by it is
//    failed on the supervision tick.
//
// Answers (ServiceAnswers.h): every answer frame the service sends is read
// and handed to the request of its number and command. A decoder request
// is awaited on its caller's thread within the answer bound (AwaitAnswer);
// a preview play's answer goes to the handler it was played with, on the
// receive thread, and one not come within the bound is timed out by the
// supervision tick. A connection that closes fails what was sent on it.
//
// Threads: requests come from any thread; the socket's notifications and
// the supervision ticks run on the threads of the runtime the client was
// made with. Nothing here sleeps on those threads.
#pragma once

#include "ServiceAnswers.h"

#include <QSV_CommonHelper/ServiceAuth.h>

#include <QSV_NetworkHelper/VAsyncTypes.h>
#include <QSV_NetworkHelper/VIoRuntime.h>
#include <QSV_NetworkHelper/VSocketIO.h>
#include <QSV_NetworkHelper/VTimer.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace gblink {

// The item of a play or unplay request.
struct GB28181_PLAY_PARAM {
    std::wstring device_id;
    std::wstring media_recv_ip;
    std::uint16_t media_recv_port = 0;
    std::wstring subPlatform_id;
};
using PlayParamPtr = std::shared_ptr<GB28181_PLAY_PARAM>;

inline constexpr std::size_t kHeaderBytes = 36;
inline constexpr std::uint16_t kDefaultPort = 6071;
// No socket, or the preview link is down.
inline constexpr std::uint64_t kNotSent = 0xFFFFFFFFFFFFFFFFull;
// Building the request failed.
inline constexpr std::uint64_t kBuildFailed = (std::uint64_t(0x50001) << 32) | 4098;
// The connect outcome of a far end that did not prove the services' secret.
inline constexpr int kServiceNotProven = -2;
// The connect outcome of a decoder connect not done by its deadline.
inline constexpr int kConnectNotDone = -3;

// The whole frame of a play or unplay request: header words 1 (request
// number), 2 (command) and 8 (body bytes), then the UTF-16LE body.
std::vector<std::uint8_t> BuildRequestFrame(std::uint32_t command, const std::vector<PlayParamPtr> &records,
                                            std::uint32_t requestNumber);
// The bare keep-alive header: words 1 and 2 equal 1, no body.
std::vector<std::uint8_t> BuildKeepAliveFrame();
// Any body behind the same header (the PTZ client's requests).
std::vector<std::uint8_t> BuildFrame(std::uint32_t command, std::uint32_t requestNumber, const std::u16string &body);

// The service serves a connection only once it proved the secret of the
// site's services (QSV_CommonHelper/ServiceAuth.h), and a link sends its
// requests only to a service that proved it too: the secret itself never
// leaves. On each connection the link presents a fresh challenge first,
// checks the service's answer (its challenge and keyed proof), presents its
// own proof and only then counts as up; a far end that cannot prove the
// secret (whatever listens on the port while the service is stopped) gets
// nothing more and the connection is closed with the reason logged; one
// that has not answered within the answer bound (the PTZ link: its reply
// bound) is closed so on the next supervision tick, and the link connects
// again later.
//
// Whether the far end of a link (its address as connected, and port) is the
// GB28181 service the site configured: this machine (a loopback address or
// an address of one of its interfaces; the preview service, the master and
// the GB28181 service run on one machine) at the command port of the
// settings folder's ServiceMgrConfig.xml ("GB28181_SRV_PORT"; 6071 when it
// is missing or 0, as the service reads it). A link proves the secret only
// there, never to an address that only a signal's values name (which could
// pass the challenge on to the real service).
bool IsConfiguredService(const std::string &ip, int port);

// The link's side of the proof on one connection. Not thread-safe: one
// connection's connect and receive callbacks, which come one after another.
class CLinkHandshake {
public:
    // At the connect of a socket to ip:port: the challenge frame to send
    // first, for proofs that name the GB28181 command port at `port` (so
    // another service's answer, or the service's at another port, is
    // refused); empty, with the reason, when the far end is not the configured
    // service, no secret is stored (read at each connect from the settings
    // folder, so one made after the plug-in started is found) or no random
    // bytes were had: the connection is to close.
    std::vector<std::uint8_t> Start(const std::string &ip, int port, std::wstring *why);
    // Reads the far end's first frame, its answer to the challenge, off the
    // front of `data`: the bytes taken (0 while it has not all come), or -1
    // when the connection is to close (`why` says why: the frame is not the
    // challenge's answer, or the service did not prove the secret). Once
    // proven, `proof` holds the frame to send before any request.
    long Read(const std::uint8_t *data, std::size_t size, std::vector<std::uint8_t> &proof, std::wstring *why);
    bool Proven() const { return m_proven; }

private:
    bool OnFrame(std::uint32_t command, const std::u16string &body, std::vector<std::uint8_t> &send,
                 std::wstring *why);

    serviceauth::SecretHandshakeClient m_client;
    bool m_started = false;
    bool m_proven = false;
};

// The settings folder, with a trailing '/': the program's folder, where the
// services' settings live (serviceauth::ClientSettingsFolder: a test names
// its own through the shared helper library, which the plug-ins it loads
// share with it).
std::wstring SettingsFolder();

class CGB28181Client;
class CGB28181Socket;

// Sends a whole frame on a link's socket: false when it could not.
bool SendFrameOn(CVSocketIO &socket, const std::vector<std::uint8_t> &frame);
// At the connect of a link's socket: the challenge of `handshake` leaves
// first, `awaiting` having run before it (the service's proof may come
// before the send returns: the link counts it as awaited from here). When
// the far end is not the configured service, no challenge could be made or
// it could not be sent, `refused(why)` runs (the link refuses the far end
// and hears nothing more of the socket) and the socket is closed.
void StartProof(CVSocketIO &socket, CLinkHandshake &handshake, const std::function<void()> &awaiting,
                const std::function<void(const std::wstring &why)> &refused);
// A link socket's received bytes: the service's proof first (the link's
// proof is sent back, then `outcome(nullptr)` brings the link up; a far end
// that does not prove the secret gets `outcome(reason)` and the connection
// closes), then every later byte to `answers`. The bytes taken, -1 to close.
int ReceiveAfterProof(CVSocketIO &socket, CLinkHandshake &handshake, const std::uint8_t *data, std::size_t size,
                      const std::function<int(const std::uint8_t *, std::size_t)> &answers,
                      const std::function<void(const std::wstring *why)> &outcome);

// What the supervision timer drives: a due reconnect, on the timer's thread.
class ISupervisedLink {
public:
    virtual ~ISupervisedLink() = default;
    virtual void OnTick(std::chrono::steady_clock::time_point now) = 0;
};

// The supervision timer of a plug-in: one per plug-in, ticking every
// periodMs on the plug-in's runtime and calling OnTick of every link that
// is still alive. Links register themselves when they are made.
class CLinkSupervisor : public CVTimer {
public:
    CLinkSupervisor(unsigned periodMs, CVIoRuntime *runtime);
    ~CLinkSupervisor() override;
    void Add(const std::shared_ptr<ISupervisedLink> &link);
    void OnTimer() override;
    std::uint64_t Ticks() const;

private:
    mutable std::mutex m_lock;
    std::vector<std::weak_ptr<ISupervisedLink>> m_clients;
    std::uint64_t m_ticks = 0;
};

class CGB28181Client : public ISupervisedLink, public std::enable_shared_from_this<CGB28181Client> {
public:
    enum class Policy { Preview, Decoder };

    // The runtime serves the sockets; the supervisor (may be null: no
    // reconnect by timer) is told about the client by Create.
    static std::shared_ptr<CGB28181Client> Create(Policy policy, CVIoRuntime *runtime,
                                                  const std::shared_ptr<CLinkSupervisor> &supervisor);
    ~CGB28181Client() override;
    CGB28181Client(const CGB28181Client &) = delete;
    CGB28181Client &operator=(const CGB28181Client &) = delete;

    void SetHost(const std::string &host, std::uint16_t port);
    std::string Host() const;
    std::uint16_t Port() const;

    // Builds the frame and sends it. 0 when handed to the socket; the
    // network layer's result when it refused; kNotSent without socket or
    // (preview) while down; kBuildFailed when the body cannot be built.
    std::uint64_t SendRequest(std::uint32_t command, const std::vector<PlayParamPtr> &records);
    // A new socket replaces the current one and starts connecting; the old
    // one is closed. The low 32 bits of the network layer's result.
    std::uint32_t Connect();
    // For good: no reconnect any more; the socket is closed.
    void Close();

    // ---- preview policy ----
    // Sends 0xB004 with the record and records it under its port, replacing
    // an older one; onAnswer (may be empty) gets the service's answer of
    // this send and of every replay (a refusal, or no answer within the
    // bound), on the receive thread or the supervision tick: it must not
    // block.
    void Play(const PlayParamPtr &record, CAnswerTable::Handler onAnswer = {});
    // Takes the port's record out of the port map and sends 0xB005 with it
    // (an empty list when there is none). The SendRequest result; a refusal
    // the service answers later is logged.
    std::uint64_t Unplay(std::uint16_t port);
    bool IsDown() const;
    std::size_t RecordedPlays() const;

    // ---- decoder policy ----
    void SetSubPlatformId(const std::wstring &sipId);
    std::wstring SubPlatformId() const;
    int State() const;
    // A request sent whose answer is awaited: the SendRequest result and the
    // request's number.
    struct Sent {
        std::uint64_t result = kNotSent;
        std::uint32_t number = 0;
    };
    // A decoder play of camera `deviceId` of `platformId` on decoder output
    // n (0xB004), and its stop (0xB005); their answers are awaited with
    // AwaitAnswer, or go to onAnswer when one is given (then it must not
    // block: it runs on the receive thread or the supervision tick).
    // `deadline` is the bound of the whole operation the request belongs to
    // (AnswerDeadline(), taken before its first request): a connect that
    // runs is waited for until then at most (a request not sent by then
    // answers "not reached"), and the answer is due by then too, so an
    // operation's connect, proof and answers all end by its one deadline.
    Sent PlayOnDecoder(const std::wstring &deviceId, const std::wstring &platformId, std::uint32_t output,
                       std::chrono::steady_clock::time_point deadline);
    Sent StopOnDecoder(const std::wstring &deviceId, const std::wstring &platformId, std::uint32_t output,
                       std::chrono::steady_clock::time_point deadline, CAnswerTable::Handler onAnswer = {});
    // The answer of a sent request, waited for on the caller's thread until
    // `deadline` (AnswerDeadline(): now and the bound; several requests sent
    // together share one). A request that was not sent answers its send's
    // result and says so; no answer by the deadline is kAnswerTimedOut.
    ServiceAnswer AwaitAnswer(const Sent &sent, std::chrono::steady_clock::time_point deadline);
    std::chrono::steady_clock::time_point AnswerDeadline() const;
    void SetAnswerWait(std::chrono::milliseconds wait);
    // Requests still waiting for their answers (tests).
    std::size_t AwaitedAnswers() const { return m_answers.Waiting(); }
    // One supervision tick of the decoder timer (answers with a handler not
    // come by their deadline are timed out), then, over a link in state 0
    // with a socket: on ticks that are multiples of 3 the liveness test (a link
    // not alive goes to state 1; true: reconnect it), on the others the
    // keep-alive frame when nothing else is being sent.
    bool SuperviseTick(std::uint32_t tick, IBuffer *keepAlive);
    // Takes a reconnect that a failed connect or the liveness test asked for.
    bool TakeReconnect();
    void QueueReconnect();

    // Connects started so far (tests count reconnects).
    unsigned ConnectCount() const;

    // ---- notifications (socket and supervisor threads) ----
    void OnSocketConnect(CGB28181Socket *socket, int error);
    void OnSocketClose(CGB28181Socket *socket);
    // The service proved the secret on the socket (the link's proof has
    // left): the link is up. Or it did not: logged, the connect failed.
    void OnServiceProven(CGB28181Socket *socket);
    void RefuseService(CGB28181Socket *socket, const std::wstring &why);
    // The bytes the service sent: the answer frames are cut and handed to
    // their requests. The bytes taken; -1 closes the connection.
    int OnSocketData(CGB28181Socket *socket, const std::uint8_t *data, std::size_t size);
    void OnTick(std::chrono::steady_clock::time_point now) override;

    static constexpr std::chrono::milliseconds kReconnectDelay{1000};

private:
    CGB28181Client(Policy policy, CVIoRuntime *runtime);
    void OnLinkDown(CGB28181Socket *socket);
    // The outcome of a connect: 0 once the service proved the secret (the
    // link is up), else the failure.
    void LinkOutcome(CGB28181Socket *socket, int error);

    void ReplayRecorded();
    // What a send registers in the answer table before the frame leaves.
    struct AnswerWanted {
        std::uint32_t number = 0;
        std::uint32_t command = 0;
        CAnswerTable::Handler handler; // empty: awaited by AwaitAnswer
    };
    // `deadline`: the decoder policy's bound for the connect wait and the
    // answer (the preview policy waits for no connect; its answers are due
    // the answer bound after the send).
    std::uint64_t SendFrame(const std::vector<std::uint8_t> &frame, AnswerWanted *wanted,
                            std::chrono::steady_clock::time_point deadline);
    std::uint64_t SendRequest(std::uint32_t command, const std::vector<PlayParamPtr> &records, AnswerWanted *wanted,
                              std::chrono::steady_clock::time_point deadline);
    std::wstring LinkText() const;
    // A far end that has not proven the secret within the answer bound is
    // refused and the connection closed, and a decoder connect whose TCP
    // connect has not completed by the connect's deadline is failed (both
    // supervision ticks).
    void ExpireUnproven(std::chrono::steady_clock::time_point now);

    const Policy m_policy;
    CVIoRuntime *const m_runtime;

    mutable std::mutex m_lock; // link state, socket swap
    std::shared_ptr<CGB28181Socket> m_socket;
    std::string m_host = "127.0.0.1";
    std::uint16_t m_port = kDefaultPort;
    bool m_down = true;           // preview
    int m_state = 1;              // decoder
    bool m_connecting = false;    // a connect whose outcome has not come
    std::chrono::steady_clock::time_point m_connectDeadline{}; // its start and the answer bound
    bool m_awaitingProof = false; // the challenge left, the service's proof has not come
    std::chrono::steady_clock::time_point m_proofDeadline{};
    bool m_closed = false;
    bool m_reconnectPending = false;
    std::chrono::steady_clock::time_point m_reconnectAt{};
    unsigned m_connects = 0;
    std::condition_variable m_connectDone;
    std::wstring m_subPlatformId;

    CAnswerTable m_answers;
    std::atomic<std::int64_t> m_answerWaitMs{kDefaultAnswerWait.count()};

    struct RecordedPlay {
        PlayParamPtr record;
        CAnswerTable::Handler onAnswer;
        std::uint32_t sentAs = 0; // the number of its last send, whose answer is awaited
    };
    mutable std::mutex m_playLock; // port map
    std::map<std::uint16_t, RecordedPlay> m_plays;
};

} // namespace gblink
