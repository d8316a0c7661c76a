// CTransmitMgr: the command manager of the GB28181 platform service. It owns
// the command port (CNetServer), the command table (0xB001 to 0xB007), the
// platform registry (which SIP server object serves which platform and
// sub-platform, one object per local SIP port) and the master link (login as
// a client, publication of the catalogue resources with 0x2017).
//
// Threads: commands run on the command pool's one thread (a decoder play's
// wait for its peers on the play answers' thread, a question about a
// connection's ticket on the ticket pool's); a connection's
// close (UnPlayAll) on a network thread; publications on the SIP objects'
// worker threads; start and stop on the service's thread. Locks: the
// registry lock over the three maps (no SIP call under it); the login lock
// around the login, the online flag, the unsent lists and the platforms'
// refusals; the reply lock for
// the end text's counter; the server's play lock (GBPS_NetServer.h), taken
// before a SIP object's own locks.
#pragma once

#include "GBPS_CatalogConvert.h"
#include "GBPS_NetServer.h"
#include "GBPS_PlayAnswers.h"

#include <QSV_ResourceRecords/ResourceBase.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/Response.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace gbps {
class SIP_GB28181;
}

class CVTimer;

namespace gbsrv {

using ResourceLists = std::list<TYPED_RESOURCE_LIST_WITH_GROUP>;

// How long a play command waits for its decoder plays' peers (the decoder,
// then the camera's lower platform) to answer before it answers the item
// as not played: under the 2 s the master's decoder link waits for the
// answer, so that the reason reaches the window. The wait runs off the
// command thread (GBPS_PlayAnswers.h), so the plays of one switch, sent
// together, each get it from their arrival and are answered together.
inline constexpr std::chrono::milliseconds kDecoderPlayWait{1500};

class CTransmitMgr : public CNetServer {
public:
    static CTransmitMgr &GetInstance();

    struct Options {
        int commandPort = -1;     // -1: GB28181_SRV_PORT (missing or 0 gives 6071); 0: a port the system picks
        bool masterLink = true;   // false: no client library (tests without a master)
        // After a failed publication the next try waits loginRetry, then
        // twice as long after each further failure, at most maxRetryDelay.
        std::chrono::milliseconds loginRetry{5000};
        std::chrono::milliseconds maxRetryDelay{60000};
        std::size_t maxUnsentLists = 64;
        // Resources (groups and entries) of all waiting lists: the oldest
        // lists make way beyond it.
        std::size_t maxUnsentResources = 25000;
        // Applied to every SIP object before its start (tests shorten timers).
        std::function<void(gbps::SIP_GB28181 &)> sipSetup;
        // What the master files under a group (tests without a master);
        // empty: asked over the service's master session.
        CatalogConverter::MasterNames masterNames;
    };

    CTransmitMgr();
    ~CTransmitMgr() override;

    // Brings the service up: settings, platforms and master link, command
    // port. Always true (failures are logged).
    bool Init();
    bool Init(const Options &options);
    // Takes it down: command port, every SIP object, master link. Repeatable.
    void Uninit();

    // ---- command port ----
    // A decoder play is answered later, once its peers have (GBPS_PlayAnswers.h).
    bool Dispatch(CRemoteClient *connection, std::uint32_t code, const char16_t *text, std::uint32_t chars,
                  wire::CTVKStreamBuffer &reply) override;
    void OnConnectionClosed(CRemoteClient *connection) override;
    bool PeerAllowed(const std::string &ip) override;
    // The proof of the services' secret (read or made at Init). A ticket is
    // asked about with AskAboutTicket (over the service's master session) on
    // the server's ticket pool, and its holder and rights go into the
    // admission there.
    bool CheckCredential(const serviceauth::Credential &credential, const std::string &peer, int localPort,
                         serviceauth::Admission &admission, serviceauth::SecretHandshakeService &handshake,
                         std::string &answer) override;
    serviceauth::TicketAnswer AskAboutTicket(const std::string &ticket) override;
    // Adding, changing and removing platforms (0xB001, 0xB002) hands their
    // addresses and logins to this service: serviceauth::kRightAdminDevices.
    const wchar_t *RightFor(std::uint32_t code) const override;
    // 0x1012 (not allowed); a camera command whose holder may not use one of
    // its cameras gets the same answer and sends nothing.
    void AnswerNotAllowed(std::uint32_t code, wire::CTVKStreamBuffer &reply) override;
    // What the master answers about a ticket and the signals named (their
    // `visible` entries say which of them the holder sees).
    using TicketIdsCheck = std::function<serviceauth::TicketAnswer(const std::string &ticket,
                                                                  const std::vector<std::wstring> &signalIds)>;
    // Replaces how tickets are checked (tests without a master); an empty
    // function restores the master's check. The first form answers about the
    // ticket alone (the holder it answers sees no camera unless its answer
    // says so).
    void SetTicketChecker(serviceauth::TicketCheck checker);
    void SetTicketIdsChecker(TicketIdsCheck checker);
    serviceauth::TicketAnswer AskAboutTicket(const std::string &ticket, const std::vector<std::wstring> &signalIds);
    // Whether the connection may act on every camera named by its signal
    // ("GB28181.RT_SIGNAL.<sub-platform>.<DeviceID>"): a connection of the
    // services' secret on all of them (the system's own services check
    // their clients), a ticket's holder on those the master says it sees,
    // asked for the whole request (each camera once, at most 256 in one
    // question). Playing a camera takes seeing it (its own right, or a wall
    // the holder uses showing it); steering it (PTZ, presets) takes the
    // right to control it: the holder's own right on that camera. A holder
    // whose login ended is refused and its connection closed. No connection
    // (a call from inside the service): all.
    enum class CameraUse { Play, Steer };
    bool MayUseCameras(CRemoteClient *connection, const std::vector<std::wstring> &signalIds, CameraUse use);

    using Handler = std::function<std::unique_ptr<CRespon>(CRemoteClient *, const char16_t *, std::uint32_t)>;
    // Replaces or adds a handler (tests add one that throws).
    void SetHandler(std::uint32_t code, Handler handler);

    std::unique_ptr<CRespon> UpdatePlatform(CRemoteClient *c, const char16_t *text, std::uint32_t chars);
    std::unique_ptr<CRespon> DeletePlatform(CRemoteClient *c, const char16_t *text, std::uint32_t chars);
    std::unique_ptr<CRespon> EnumResourceByGroupID(CRemoteClient *c, const char16_t *text, std::uint32_t chars);
    std::unique_ptr<CRespon> Play(CRemoteClient *c, const char16_t *text, std::uint32_t chars);
    std::unique_ptr<CRespon> UnPlay(CRemoteClient *c, const char16_t *text, std::uint32_t chars);
    std::unique_ptr<CRespon> Ptz(CRemoteClient *c, const char16_t *text, std::uint32_t chars);
    std::unique_ptr<CRespon> RefreshGroupResource(CRemoteClient *c, const char16_t *text, std::uint32_t chars);
    // Stops every play of a connection (its serial number).
    void UnPlayAll(std::uint64_t requester);

    // ---- platform registry ----
    void AddPlatforms(const std::vector<std::shared_ptr<V3RD_RESOURCE_SERVER>> &records);
    // The SIP object of a port, started when new; null when it cannot start
    // (the next call for the port tries again).
    std::shared_ptr<gbps::SIP_GB28181> GetSipServer(int port);
    void RemovePlatform(const std::wstring &platformId);
    std::shared_ptr<gbps::SIP_GB28181> FindByPlatform(const std::wstring &platformId) const;
    std::shared_ptr<gbps::SIP_GB28181> FindBySubPlatform(const std::wstring &subPlatformId) const;
    std::size_t SipServerCount() const;
    // The local address the records get as GBIP ("localhost" resolved).
    std::string LocalAddress() const { return m_localAddress; }

    // ---- master link ----
    bool InitSubPlatform();
    std::uint64_t LoginTvkServer();
    // Publishes resource lists of a platform (its sub-platform identifier,
    // for the log and PublicationRefusals); while the master is away they
    // wait (at most maxUnsentLists, the oldest dropped with a log line) and
    // a login is retried every loginRetry. A part the master refuses for
    // what it holds (0x1012: over its change bound, or a record alone over
    // it) is never sent again as it was: it goes again in two halves, and a
    // single resource refused is dropped, logged with its platform and
    // counted for it; the parts waiting behind it, of every platform, go
    // on. A part the master answers "send it again later" (0x1022: the
    // service's account at its request bounds) waits whole, first in line,
    // and goes again after the back-off; nothing of it is dropped. Empties
    // `lists`.
    void UpdateResourceW(ResourceLists &lists, const std::wstring &platform = {});
    // Converts the answers of `queue` (the `part` of their items) and
    // publishes the resources in parts of about resourcesPerPublication:
    // whole groups (what is filed under one parent) as many as fit, a larger
    // group split over parts of whole answers (passing it by one answer's
    // items at most).
    void UpdateResourceW(CatalogConverter &converter, gbps::SIP_GB28181 &sip,
                         const gbps::SIP_GB28181::CatalogQueue &queue, CatalogConverter::Part part,
                         std::size_t resourcesPerPublication);
    // The same from the queue's answers read once (for both parts).
    void UpdateResourceW(CatalogConverter &converter, gbps::SIP_GB28181 &sip, const ReadAnswers &answers,
                         CatalogConverter::Part part, std::size_t resourcesPerPublication,
                         const std::wstring &platform = {});
    bool Online() const;
    std::size_t UnsentLists() const;
    // Publications tried since the start.
    std::uint64_t PublishAttempts() const;
    // What the master answered of a platform's catalogue since the start:
    // the resources it refused alone (dropped), those of parts it answered
    // "some failed" (1: some or all refused, which ones unsaid; dropped and
    // none taken as held by the master), those of parts it answered stored
    // (its own success, nothing else), and the last refusal's text (empty:
    // none); the same for every platform with a refusal in
    // PLATFORM_STATE_FILE, which the start empties and each refusal writes
    // anew.
    struct PublicationRefusals {
        std::size_t resources = 0;
        std::size_t unconfirmed = 0;
        std::size_t stored = 0;
        std::string last;
    };
    PublicationRefusals PublicationRefusalsOf(const std::wstring &platform) const;
    // Replaces the master as the receiver of publications (tests of the
    // conversion without a master); it returns the 64-bit result.
    void SetPublisher(std::function<std::uint64_t(ResourceLists &)> publisher);

private:
    friend class LoginRetryTimer;
    static void OnConnectCallback(unsigned status, unsigned module, const char *host, int port);
    void RegisterHandlers();
    // The answer's start and end stamps, then its body behind the header in `reply`.
    void WriteAnswer(CRespon &response, const std::wstring &start, wire::CTVKStreamBuffer &reply);
    void LoadServiceSecret();
    void StopSipServer(const std::shared_ptr<gbps::SIP_GB28181> &server);
    std::uint64_t LoginLocked();
    // The members the master files under a group, asked over the master
    // session (or the options' function); false when it cannot answer.
    bool NamesAtMaster(const std::wstring &group, std::vector<CatalogConverter::MasterMember> &members);
    void SendUnsentLocked();
    // Writes PLATFORM_STATE_FILE from m_refusals (login lock held); a file
    // that cannot be written is logged.
    void WritePlatformStatesLocked();
    void OnLoginRetry();

    Options m_options;
    bool m_running = false;
    std::map<std::uint32_t, Handler> m_handlers;
    CPlayAnswers m_playAnswers; // decoder plays waiting for their peers
    std::mutex m_replyLock;
    std::uint64_t m_replyCounter = 1;

    // registry
    mutable std::mutex m_registryLock;
    std::map<std::wstring, std::shared_ptr<gbps::SIP_GB28181>> m_platforms;
    std::map<std::wstring, std::shared_ptr<gbps::SIP_GB28181>> m_subPlatforms;
    std::map<int, std::shared_ptr<gbps::SIP_GB28181>> m_sipServers;
    std::map<std::wstring, std::wstring> m_subIdOfPlatform; // platform identifier to its SubID
    std::string m_localAddress = "127.0.0.1";
    std::wstring m_sipPortText;
    std::string m_defaultPassword;
    int m_receiveBufferBytes = 4 << 20;

    // master link
    mutable std::mutex m_loginLock;
    bool m_clientLibrary = false;
    bool m_online = false;
    std::string m_masterHost = "127.0.0.1";
    int m_masterPort = 0;
    std::wstring m_masterUser;
    std::string m_masterPassword;
    struct Unsent {
        ResourceLists lists;
        std::wstring platform;
    };
    std::deque<Unsent> m_unsent;
    std::map<std::wstring, PublicationRefusals> m_refusals; // by platform
    std::function<std::uint64_t(ResourceLists &)> m_publisher;
    std::unique_ptr<CVTimer> m_retryTimer;
    bool m_retryRunning = false;
    std::chrono::milliseconds m_retryDelay{0};          // 0: no failure since the last success
    std::chrono::steady_clock::time_point m_nextTry{}; // no publication before it
    std::uint64_t m_publishAttempts = 0;

    // command-port credentials
    mutable std::mutex m_credentialLock;
    std::string m_serviceSecret;
    TicketIdsCheck m_ticketChecker;
};

} // namespace gbsrv
