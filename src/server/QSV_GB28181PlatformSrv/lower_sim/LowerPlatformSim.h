// A simulated GB/T 28181 lower platform (or a directly registered camera
// device, or a decoder of model "GB28181Decoder") speaking SIP over UDP on a
// loopback address, for the tests and the demo configuration.
//
// It is written apart from the service's SIP layer: it builds every message
// as text and reads what it receives with libosip2's parser only, so the two
// sides do not share the code under test. Everything it receives is recorded
// and can be waited for; its answers follow switches the test sets.
//
// Threads: the network layer's thread handles received datagrams; the
// test's thread calls the rest. All state is under one mutex.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace gbsim {

// One catalogue entry the simulator announces.
struct CatalogItem {
    std::wstring deviceId;
    std::wstring name;
    std::wstring parentId;
    std::wstring civilCode;
    std::wstring status = L"ON";
};

// A request or answer the simulator received, as bytes and in pieces.
struct Received {
    std::string raw;
    std::string method;     // request method, or the CSeq method of an answer
    int status = 0;         // 0 for requests
    std::string requestUri;
    std::string from, to;   // header texts
    std::string toUser;
    std::string callId;
    std::string subject;
    std::string contentType;
    std::string body;
    int cseq = 0;
};

enum class InviteMode {
    Answer200,   // 200 with an SDP answer at once
    Fail,        // the set failure status
    Manual,      // 100 only; the test answers with AnswerInvite (or never)
    Silent,      // no answer at all (the caller's transaction times out)
};

// The media side: where a played stream would start and stop. RTP/PS
// streams plug in here.
class MediaSide {
public:
    virtual ~MediaSide() = default;
    virtual void OnPlay(const std::string &callId, const std::string &offer, const std::string &answer) = 0;
    virtual void OnStop(const std::string &callId) = 0;
};

struct SimConfig {
    std::string id;                 // SubID (20 digits), or the decoder's id
    std::string password;
    std::string localIp = "127.0.0.1";
    std::string serverIp = "127.0.0.1";
    int serverPort = 5060;
    std::string serverId;           // GBID of the upper platform
    bool decoder = false;           // model "GB28181Decoder"
    std::string catalogEncoding = "GB2312"; // or "UTF-8"
    std::size_t itemsPerMessage = 50;
    std::string mediaIp = "127.0.0.1";
    int mediaPort = 30000;
};

class LowerPlatformSim {
public:
    explicit LowerPlatformSim(SimConfig config);
    ~LowerPlatformSim();
    LowerPlatformSim(const LowerPlatformSim &) = delete;
    LowerPlatformSim &operator=(const LowerPlatformSim &) = delete;

    // Binds localIp on a port the system picks. The network layer must run.
    bool Start();
    void Stop();
    int LocalPort() const;
    const SimConfig &Config() const { return config_; }

    // ---- switches ----
    void SetPassword(const std::string &password);
    void SetInviteMode(InviteMode mode, int failStatus = 486);
    // Answer200 answers an INVITE with 100 at once and with its 200 this
    // long after (0, the default: the 200 at once).
    void SetInviteDelay(std::chrono::milliseconds delay);
    void SetCatalog(std::vector<CatalogItem> items);
    // Whether a Catalog query is answered with the catalogue (default yes).
    void SetAnswerQueries(bool answer);
    void SetMediaSide(MediaSide *media);
    // Called (on the network thread) with every new request received.
    void SetRequestLog(std::function<void(const Received &)> log);
    // Answer SDP lines replaced by this text (for address edge cases).
    void SetAnswerSdp(const std::string &sdp);

    // ---- registration ----
    // REGISTER; with `withCredentials` answers a 401 challenge with digest
    // credentials (qop auth when `qop`). The final status, 0 on time-out.
    int Register(bool withCredentials = true, bool qop = false, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // REGISTER with an Authorization header made from this nonce (not one
    // the server issued). Returns the status and the challenge it got.
    int RegisterWithNonce(const std::string &nonce, std::string &challenge,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // REGISTER with this Authorization value (empty: none) and Request-URI
    // (empty: sip:<serverId>@<serverIp>:<serverPort>). The final status.
    // `callId` (empty: a new one) puts it in a call of the test's choosing.
    int RegisterRaw(const std::string &authorization, const std::string &requestUri = {},
                    std::chrono::milliseconds timeout = std::chrono::seconds(5), const std::string &callId = {});
    // The last WWW-Authenticate header received.
    std::string LastChallenge() const;
    // The digest response this simulator computes (for a hand check).
    static std::string DigestResponse(const std::string &user, const std::string &realm, const std::string &password,
                                      const std::string &method, const std::string &uri, const std::string &nonce);
    // The same under qop=auth with this nonce count and client nonce.
    static std::string DigestResponseQop(const std::string &user, const std::string &realm,
                                         const std::string &password, const std::string &method,
                                         const std::string &uri, const std::string &nonce, const std::string &nc,
                                         const std::string &cnonce);

    // Whether a MESSAGE (or a query's answer) is preceded by a REGISTER with
    // credentials while no registration holds (default yes, as a correct
    // lower platform does).
    void SetAutoRegister(bool on);
    // Whether the last REGISTER was answered 200 (and did not unregister).
    bool IsRegistered() const;

    // ---- MESSAGE ----
    // Sends a MESSAGE with this body; From user `fromUser` (default: own id).
    // Returns the answer's status, 0 on time-out.
    int SendMessage(const std::string &body, const std::string &fromUser = {},
                    std::chrono::milliseconds timeout = std::chrono::seconds(5));
    int SendKeepalive(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The catalogue as MESSAGE bodies (SumNum = all items), in k-item pieces.
    std::vector<std::string> CatalogBodies(const std::string &sn) const;
    // Sends the catalogue unasked; returns how many MESSAGEs were answered 200.
    int SendCatalog(const std::string &sn = "1");
    // Sends a raw datagram to the server.
    void SendRaw(const std::string &bytes);

    // ---- calls ----
    // Answers a pending INVITE (Manual mode).
    bool AnswerInvite(const std::string &callId, int status);
    // Sends the 200 of an answered INVITE again (as if our ACK was lost).
    bool ResendFinalAnswer(const std::string &callId);
    // Ends an answered call with our own BYE; returns the BYE's answer status.
    int SendBye(const std::string &callId, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The SDP the ACK of a call carried (decoder leg).
    std::string AckBody(const std::string &callId) const;

    // ---- what was received ----
    // The latest messages are kept: at most kKeptMessages and kKeptBytes of
    // them, the latest one always, so a simulator that runs for days (the
    // demo's platform and decoder send keep-alives every few seconds) holds
    // no more. The counts cover every message since the start (or the last
    // ClearRecords).
    static constexpr std::size_t kKeptMessages = 512;
    static constexpr std::size_t kKeptBytes = std::size_t(1) << 20;
    // The kept requests of `method`, in arrival order (retransmissions once).
    std::vector<Received> Requests(const std::string &method) const;
    // Every request of `method` received, kept or not.
    std::size_t Count(const std::string &method) const;
    // Every kept request, in arrival order (retransmissions once).
    std::vector<Received> AllRequests() const;
    // The kept final answers to requests of `method` (ours or sent raw).
    std::vector<Received> Answers(const std::string &method) const;
    // Every final answer of `status` (0: any) to requests of `method`, kept or not.
    std::size_t AnswerCount(const std::string &method, int status = 0) const;
    // The messages kept (requests and answers).
    std::size_t KeptMessages() const;
    // Waits until at least `n` requests of `method` were received.
    bool WaitFor(const std::string &method, std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout);
    void ClearRecords();

    struct Impl;

private:
    friend struct Impl;
    SimConfig config_;
    std::unique_ptr<Impl> impl_;
};

} // namespace gbsim
