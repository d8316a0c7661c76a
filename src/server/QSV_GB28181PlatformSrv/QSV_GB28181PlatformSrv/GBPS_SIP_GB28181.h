// SIP_GB28181: the GB/T 28181 upper platform on one local SIP port.
//
// Lower platforms (sub-platforms) configured as platform records register
// with it (digest with their Password), send keep-alives and catalogue
// answers, and receive catalogue queries, PTZ commands and media INVITEs.
// One object per local SIP port; the platform registry creates, starts and
// stops it.
//
// Threads that enter the object: the SIP loop thread (events of the SIP
// layer other than new requests outside a dialog: those the layer's
// receiving thread handles in its place, one at a time and in order), the
// worker thread of CMyThread (OnWake: the catalogue answers), the
// keep-alive timer thread (OnTestKeepAliveTimer) and command threads (add,
// delete, play, stop, PTZ, catalogue queries). Locks, outermost first: the
// process-wide call lock, the play lock, the SIP layer's lock. The table lock
// (sub-platforms, server table, own identity, online flags), the queue lock,
// the add lock and the nonce lock are leaves: no SIP call and no wait is made
// under them.
//
// Text into SIP goes through w2s (the code-page setting), received From user
// and host through s2w; catalogue bodies by their declared encoding.
#pragma once

#include "GBPS_SipTypes.h"

#include <QCL_CommonHelper/MyThread.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

typedef struct osip_message osip_message_t;

namespace psip {
class Context;
class Event;
} // namespace psip

namespace gbps {

// PlayToDecoder's answer when the decoder channel cannot enter a request.
inline constexpr int kBadDecoderChannel = -2;

class KeepAliveTimer;

class SIP_GB28181 : public shared::CMyThread {
public:
    using CatalogQueue = std::map<std::wstring, std::list<std::wstring>>;

    SIP_GB28181();
    ~SIP_GB28181() override; // stops what still runs

    // ---- start and stop (the registry's order) ----
    // Starts the worker (period 50 ms), the keep-alive timer, then the SIP
    // layer on `port` (0 picks one) and the SIP loop thread. The port is bound
    // before Start returns: false, with the error logged, when the layer
    // cannot start or the port cannot be bound; the object then serves no
    // SIP traffic and its requests fail.
    bool Start(int port);
    // Stops the worker, empties the catalogue queue, clears the running flag
    // and joins the loop; the SIP layer is shut down. Idempotent.
    void Stop();
    // The running flag: clearing it ends the SIP loop within one turn.
    void SetRunning(bool running) { m_running = running; }
    bool IsRunning() const { return m_running; }
    int SipPort() const { return m_nPort; }
    bool IsListening() const;
    // Waits for the SIP loop thread to end (after the running flag was cleared).
    void JoinLoop();

    // ---- sub-platform table and keep-alive check ----
    void AddSubPlatform(const std::shared_ptr<V3RD_RESOURCE_SERVER> &record);
    void DelSubPlatform(const std::wstring &identifier);
    void OnTestKeepAliveTimer();
    // Period of the keep-alive check (180000 ms); takes effect at once.
    void SetKeepAlivePeriod(unsigned periodMs);

    // ---- media play ----
    int Play(RequesterId requester, const std::wstring &subPlatformId, const PlayParam &param);
    // 0 when the decoder's INVITE went out; kBadDecoderChannel when the
    // decoder channel (as the decoder's record maps it) is no number or
    // code; another value when a platform is unknown or nothing was sent.
    // `outcome` (when given) learns what became of the play: both peers
    // answered, or the play failed and why.
    int PlayToDecoder(RequesterId requester, const std::wstring &cameraPlatformId, const PlayParam &camera,
                      const std::wstring &decoderPlatformId, const std::wstring &decoderChannel,
                      std::shared_ptr<DecoderPlayOutcome> outcome = nullptr);
    // Ends the decoder play whose outcome this is, if it is still in the
    // play table (a play its requester gave up waiting for).
    void EndPlayOf(const std::shared_ptr<DecoderPlayOutcome> &outcome);
    int UnPlay(RequesterId requester, const std::wstring &subPlatformId, const PlayParam &param);
    // Stops the play of `cameraChannel` on `decoderChannel` of the decoder
    // `decoderPlatformId` (as PlayToDecoder named them); other plays of the
    // camera stay.
    int UnPlayDecoder(RequesterId requester, const std::wstring &decoderPlatformId, const std::wstring &cameraChannel,
                      const std::wstring &decoderChannel);
    int UnPlayAll(RequesterId requester);

    // ---- catalogue query and PTZ ----
    // 0 when the query was sent, -1 when it could not be, kQueryPending when
    // the same query to the sub-platform is pending (sent, and no catalogue
    // answer of the sub-platform has come since, within the pending time):
    // it is not sent again.
    // kQueryUnlisted when `deviceId` is neither the sub-platform itself nor
    // an item its catalogue listed, kQueryBusy when the sub-platform was
    // sent its bound of queries within the last window, or the table of
    // pending queries is full: nothing is sent for either.
    static constexpr int kQueryPending = 1;
    static constexpr int kQueryUnlisted = 2;
    static constexpr int kQueryBusy = 3;
    // Queries one sub-platform is sent within a window, and the queries
    // pending at once (all sub-platforms).
    static constexpr std::size_t kQueriesPerWindow = 256;
    static constexpr std::chrono::seconds kQueryWindow{10};
    static constexpr std::size_t kMaxPendingQueries = 4096;
    int QueryCatalog(const std::wstring &subPlatformId, const std::wstring &deviceId);
    int QueryPlatformCatalog(const std::wstring &platformId);
    // Whether the catalogue of `subPlatformId` listed `deviceId`.
    bool CatalogListed(const std::wstring &subPlatformId, const std::wstring &deviceId) const;
    // How long an unanswered catalogue query holds back the same one (30 s).
    void SetCatalogQueryPendingTime(std::chrono::milliseconds time);
    // The clock of the catalogue queries' times (pending, window): the
    // steady clock unless a test sets its own.
    using QueryClock = std::function<std::chrono::steady_clock::time_point()>;
    void SetQueryClock(QueryClock clock);
    void QueryCatalogAt(const std::string &subPlatformId, const std::string &address, std::uint16_t port);
    std::int64_t PtzControl(const PtzItem &item);

    // ---- the worker's wake operation ----
    // The conversion of catalogue answers into resources, installed by the
    // service. OnWake swaps the queue out under the queue lock and hands it
    // over; without a handler the answers are discarded.
    void SetCatalogHandler(std::function<void(SIP_GB28181 &, CatalogQueue &&)> handler);

    // Bounds of what lower platforms' catalogues may cost. A body beyond
    // them is refused (400 malformed, 413 too big or too many items, 503
    // while the queue is full) and logged once per sub-platform and cause.
    struct CatalogLimits {
        std::size_t bodyBytes = 60 * 1024;         // one MESSAGE body
        std::size_t itemsPerMessage = 500;         // children of one DeviceList
        std::size_t itemsPerPlatform = 20000;      // distinct DeviceIDs of one sub-platform
        std::size_t queuedBodies = 500;            // waiting for the worker, per sub-platform
        std::size_t queuedChars = 4u << 20;        // waiting for the worker, all sub-platforms
    };
    void SetCatalogLimits(const CatalogLimits &limits);
    // Distinct DeviceIDs accepted from a sub-platform so far.
    std::size_t CatalogItemCount(const std::wstring &id) const;

    // ---- settings and seams ----
    // The password of sub-platforms whose record has none.
    void SetDefaultPassword(const std::string &password);
    // The key file that opens a record's Password kept in secret-box form
    // (the service's own ServiceMgrConfig.key). It is only read, never
    // created: a new key opens nothing stored before. None set, or none
    // there: such a password opens no registration.
    void SetKeyFile(const std::filesystem::path &keyFile);
    // The nonce source of digest challenges (default: 128 random bits).
    void SetNonceSource(std::function<std::string()> source);
    // Whether `id` holds a registration that has not expired.
    bool IsRegistered(const std::wstring &id) const;
    // How long an issued nonce is accepted (300 s).
    void SetNonceLifetime(std::chrono::milliseconds lifetime);
    // Challenges of `id` kept for their authenticated REGISTER.
    std::size_t IssuedNonceCount(const std::wstring &id) const;
    // Only loopback peers (fuzzing): nothing leaves 127.0.0.0/8.
    void SetLoopbackOnly(bool on) { m_loopbackOnly = on; }
    // Hands bytes to the SIP layer as if received from 127.0.0.1:port.
    void InjectDatagram(const char *bytes, std::size_t length, int port);
    // How long a client transaction waits for a final answer (32 s).
    void SetTransactionTimeout(std::chrono::milliseconds timeout);
    // The SIP socket's kernel receive buffer (bytes, 4 MiB; 0 = the system's
    // default) and the bound of the SIP layer's event queue (20000). Both
    // take effect at the next Start.
    void SetReceiveBufferBytes(int bytes) { m_receiveBufferBytes = bytes; }
    void SetMaxQueuedEvents(std::size_t events) { m_maxQueuedEvents = events; }
    // Requests the SIP layer dropped on a full event queue since Start.
    std::uint64_t DroppedRequests() const;

    // ---- what the conversion and the tests read ----
    std::wstring GetGBID() const;
    std::wstring GetGBIP() const;
    int GetGBPort() const;
    bool GetSubPlatform(const std::wstring &id, SubPlatformRec &out) const;
    std::shared_ptr<V3RD_RESOURCE_SERVER> GetServerRecord(const std::wstring &id) const;
    // -1 when the identifier has no flag.
    int GetOnlineFlag(const std::wstring &id) const;
    std::size_t OnlineFlagCount() const;
    std::size_t QueuedAnswers(const std::wstring &id) const;
    std::size_t PlayCount() const;
    bool GetPlay(const std::string &playKey, PlayRecord &out) const;
    std::size_t SipCallCount() const;

    // Process-wide counters (tests set them to reach their edges).
    static void SetSsrcCounter(int value);
    static void SetMediaSequence(std::uint64_t value);
    static std::size_t CallTableSize();

protected:
    void OnWake() override;

private:
    friend class KeepAliveTimer;
    // A nonce is good for the one call and UDP source it was issued to: once
    // without qop, with a growing nonce count under qop=auth.
    struct NonceInfo {
        std::string nonce;
        std::chrono::steady_clock::time_point issued;
        std::string host;
        int port = 0;
        std::string callId;
        unsigned long lastCount = 0;
    };
    // Where a sub-platform registered from, and until when.
    struct Binding {
        std::string host;
        int port = 0;
        std::chrono::steady_clock::time_point expires;
    };
    struct TakenPlay; // a record taken out of the play table to be ended

    void doWork();
    void HandleEvent(psip::Event &ev, std::string &text);
    void OnRegister(psip::Event &ev, std::string &text);
    void OnMessage(psip::Event &ev, std::string &text);
    void Answer(int tid, int status, const std::string &wwwAuthenticate = {});
    // The answer to a catalogue body of `id` (200 when it was queued).
    int QueueCatalog(const std::wstring &id, const std::string &body);
    std::string NewNonce(const std::string &id, const psip::Event &ev);
    std::string PasswordOf(const std::wstring &id, bool &configured, bool &hasRecord);
    bool LogRateLimited();

    // This object's entry of a Call-ID in the process-wide call table.
    bool FindCall(const std::string &callId, bool erase, CallEntry &out);
    void OnCallAnswered(psip::Event &ev);
    void OnCallFailed(psip::Event &ev);
    void OnCallClosed(psip::Event &ev);
    void AckAndEnd(int cid, int did);
    int InviteCamera(PlayRecord &record, const std::string &cameraChannel, const std::string &cameraIp,
                     int cameraPort, const std::string &mediaIp, const std::string &mediaPort);
    void EndPlay(const PlayRecord &record);
    // Takes the play of `key` out of the table and ends its calls; false when none.
    bool StopPlay(const std::string &key);
    osip_message_t *BuildInvite(const std::string &to, const std::string &from, const std::string &subject,
                                const std::string *sdp, std::string &callId);
    int SendBuiltInvite(osip_message_t *invite);
    int PlaceCall(const std::string &key, PlayRecord record, int kind, osip_message_t *invite,
                  const std::string &callId);
    int SendMessage(const std::string &to, const std::string &from, const std::string &route,
                    const std::string &body);
    void QueryAfterRegister(const std::wstring &id);

    std::atomic<bool> m_running{true};
    std::thread m_loop;
    int m_nStart = -1;
    int m_nPort = 5060;
    std::unique_ptr<psip::Context> m_ctx;
    mutable std::mutex m_stateMutex; // listening state and its waiters
    std::condition_variable m_stateCv;
    bool m_listening = false;
    std::chrono::milliseconds m_transactionTimeout{32000};
    int m_receiveBufferBytes = 4 << 20;
    std::size_t m_maxQueuedEvents = 20000;
    bool m_loopbackOnly = false;

    std::mutex m_addLock;
    mutable std::mutex m_queueLock;
    CatalogQueue m_catalogQueue;
    std::size_t m_queuedChars = 0;
    CatalogLimits m_catalogLimits;
    std::map<std::wstring, std::set<std::wstring>> m_catalogIds; // accepted DeviceIDs by sub-platform
    std::set<std::pair<std::wstring, int>> m_refusalsLogged;   // sub-platform, answer status
    // Catalogue queries sent and not answered yet: (sub-platform, queried
    // DeviceID) to the time sent. A catalogue answer of the sub-platform
    // ends its entries.
    std::map<std::pair<std::wstring, std::wstring>, std::chrono::steady_clock::time_point> m_pendingQueries;
    std::chrono::milliseconds m_queryPendingTime{30000};
    QueryClock m_queryClock;                                                     // under m_queueLock
    std::map<std::wstring, std::deque<std::chrono::steady_clock::time_point>> m_querySent; // by sub-platform
    std::function<void(SIP_GB28181 &, CatalogQueue &&)> m_catalogHandler;
    std::mutex m_handlerLock;

    mutable std::mutex m_tableLock;
    std::map<std::wstring, SubPlatformRec> m_subPlatforms;
    std::map<std::wstring, std::shared_ptr<V3RD_RESOURCE_SERVER>> m_servers;
    std::wstring m_GBID, m_GBIP;
    int m_GBPort = 0;
    std::map<std::wstring, int> m_onlineFlags;
    // A configured sub-platform's record and online flag by identifier,
    // hashed: a keep-alive looks both up, and a walk of the two ordered
    // tables (identifiers alike up to their last digits) cost more than the
    // rest of its handling. Entries point into the two tables, whose nodes
    // stay put until erased; added and erased with them.
    struct Configured {
        SubPlatformRec *rec = nullptr;
        int *onlineFlag = nullptr;
    };
    std::unordered_map<std::wstring, Configured> m_configured;
    // Sub-platforms whose coming on line was logged: their further
    // keep-alives are not, until the keep-alive test finds them off line.
    std::unordered_set<std::wstring> m_loggedOnline;
    std::set<std::wstring> m_queriedAfterRegister;
    std::unordered_map<std::wstring, Binding> m_registrations;
    bool m_catalogAnswered = false; // a catalogue answer came since start
    std::string m_defaultPassword;
    std::filesystem::path m_keyFile;

    mutable std::mutex m_playLock;
    std::map<std::string, PlayRecord> m_plays;

    mutable std::mutex m_nonceLock;
    std::map<std::string, std::list<NonceInfo>> m_nonces; // by identifier (configured ones only)
    std::function<std::string()> m_nonceSource;
    std::chrono::milliseconds m_nonceLifetime{300000};
    std::chrono::steady_clock::time_point m_lastRateLog{};

    std::unique_ptr<KeepAliveTimer> m_keepAliveTimer;
};

} // namespace gbps
