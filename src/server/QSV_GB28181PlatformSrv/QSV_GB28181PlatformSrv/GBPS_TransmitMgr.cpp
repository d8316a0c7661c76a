// The command manager of the GB28181 platform service (see GBPS_TransmitMgr.h).
#include "GBPS_TransmitMgr.h"

#include "GBPS_CatalogConvert.h"
#include "GBPS_Config.h"
#include "GBPS_PlayAnswers.h"
#include "GBPS_SIP_GB28181.h"

#include <GB28181CmdProtocol/GB28181CmdProtocol.h>

#include <QCL_CommonHelper/StringUtil.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/Transport.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_Logger/TvkLoggerMgr.h>
#include <QSV_NetworkHelper/Resolve.h>
#include <QSV_NetworkHelper/VTimer.h>
#include <QSV_Wire/StreamBuffer.h>

#include <plexa_os/AtomicFile.h>

#include <pugixml.hpp>

#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <iterator>
#include <atomic>
#include <cstring>
#include <set>
#include <sstream>

namespace gbsrv {

namespace {

constexpr std::uint64_t Result(std::uint32_t status) { return (std::uint64_t(gbproto::kModule) << 32) | status; }
constexpr std::uint32_t kStatusNoHandler = 0x1005;
constexpr std::uint32_t kStatusNotFound = 0x2006;
constexpr std::uint32_t kStatusNotAllowed = 0x1012;
// Busy: nothing was done, the same request may succeed later (the master's
// status of that meaning, kept in its table with the client's texts).
constexpr std::uint32_t kStatusRetryLater = 0x1022;
constexpr int kDefaultSipPort = 5060;
// The most resources the master answers about in one ticket check: it refuses
// a longer question whole, which reads as a ticket it no longer knows.
constexpr std::size_t kMaxIdsPerTicketCheck = 256;
// The most catalogue identifiers one request of 0xB003 or 0xB007 may name.
constexpr std::size_t kMaxCatalogIdsPerRequest = 256;

log4cplus::Logger MgrLog() { return tvk_logger::CTvkLoggerMgr::GetLog("GB28181"); }

void Banner(const char *name) { LOG4CPLUS_INFO(MgrLog(), "==========CTransmitMgr::" << name << "()=========="); }

std::string U8(const std::wstring &text) { return shared::UTF16ToUTF8(text); }

std::wstring ExtraValue(const V3RD_RESOURCE_SERVER &record, const wchar_t *key)
{
    auto it = record.extra.find(key);
    return it == record.extra.end() ? std::wstring() : it->second;
}

// A SIP port text: its decimal number, or 5060 when it is missing, empty,
// non-numeric or out of range (never port 0).
int SipPortOf(const std::wstring &text)
{
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        return kDefaultSipPort;
    const int port = std::stoi(text);
    return port > 0 && port <= 65535 ? port : kDefaultSipPort;
}

// "A.B": exactly two pieces (empty pieces count, an empty last one does not).
std::vector<std::wstring> SplitDots(const std::wstring &text)
{
    std::vector<std::wstring> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find(L'.', start);
        if (dot == std::wstring::npos) {
            if (start < text.size())
                pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
    return pieces;
}

// The time-out of one publication: 3000 ms, and 3 ms more per resource. The
// master stores a catalogue of thousands of channels in seconds; a fixed
// 3000 ms reported such a list as failed while the master went on storing
// it, and the retry sent the whole list again, every time, without end.
unsigned PublishTimeoutMs(const ResourceLists &lists)
{
    std::size_t resources = 0;
    for (const auto &l : lists)
        resources += l.entries.size() + l.groups.size();
    return static_cast<unsigned>(std::min<std::size_t>(3000 + 3 * resources, 600000));
}

bool IsLoopback(const std::string &ip) { return ip.rfind("127.", 0) == 0; }

std::atomic<CTransmitMgr *> g_callbackTarget{nullptr}; // the manager the client library reports to

} // namespace

class LoginRetryTimer final : public CVTimer {
public:
    LoginRetryTimer(unsigned periodMs, CTransmitMgr *mgr) : CVTimer(periodMs), mgr_(mgr) {}
    ~LoginRetryTimer() override { DestroyTimer(); }
    void OnTimer() override { mgr_->OnLoginRetry(); }

private:
    CTransmitMgr *mgr_;
};

// ---------------------------------------------------------------------------
// Life
// ---------------------------------------------------------------------------

CTransmitMgr &CTransmitMgr::GetInstance()
{
    static CTransmitMgr instance;
    return instance;
}

CTransmitMgr::CTransmitMgr() { RegisterHandlers(); }

CTransmitMgr::~CTransmitMgr()
{
    StopListen(); // before anything a connection's callback uses is gone
    Uninit();
}

void CTransmitMgr::RegisterHandlers()
{
    using namespace gbproto;
    const std::pair<std::uint32_t, std::unique_ptr<CRespon> (CTransmitMgr::*)(CRemoteClient *, const char16_t *,
                                                                              std::uint32_t)>
        table[] = {
            {CMD_UPDATE_GB28181PLATFORM, &CTransmitMgr::UpdatePlatform},
            {CMD_DEL_GB28181PLATFORM, &CTransmitMgr::DeletePlatform},
            {CMD_ENUM_RESOURCE_BY_GROUP, &CTransmitMgr::EnumResourceByGroupID},
            {CMD_GB28181PLATFORM_PLAY, &CTransmitMgr::Play},
            {CMD_GB28181PLATFORM_UNPLAY, &CTransmitMgr::UnPlay},
            {CMD_GB28181PLATFORM_PTZ, &CTransmitMgr::Ptz},
            {CMD_GB28181PLATFORM_REFRESH_GROUP, &CTransmitMgr::RefreshGroupResource},
        };
    for (const auto &[code, handler] : table)
        m_handlers[code] = [this, h = handler](CRemoteClient *c, const char16_t *t, std::uint32_t n) {
            return (this->*h)(c, t, n);
        };
    // Reached only once the connection is admitted (GBPS_NetServer.cpp).
    m_handlers[serviceauth::kPresentCredentialCode] = [](CRemoteClient *, const char16_t *, std::uint32_t) {
        return std::make_unique<CMD_RESULT_NOT_SERIALIZE>(Result(0));
    };
}

void CTransmitMgr::SetHandler(std::uint32_t code, Handler handler) { m_handlers[code] = std::move(handler); }

bool CTransmitMgr::Init() { return Init(Options{}); }

bool CTransmitMgr::Init(const Options &options)
{
    if (m_running)
        return true;
    m_running = true;
    m_options = options;
    Banner("Init");
    int port = options.commandPort;
    if (port < 0) {
        port = ReadPortSetting(ITEM_SRV_PORT);
        if (port == 0) {
            // Port 0 would be a port no plug-in can find.
            LOG4CPLUS_WARN(MgrLog(), "GB28181_SRV_PORT is missing or 0: the command port is "
                                         << gbproto::kDefaultCommandPort);
            port = gbproto::kDefaultCommandPort;
        }
    }
    LoadServiceSecret();
    InitSubPlatform();
    if (const int wait = ReadPortSetting(ITEM_CREDENTIAL_WAIT); wait > 0)
        SetCredentialWaitMs(std::min(wait, 3600) * 1000);
    StartListen(port);
    return true;
}

void CTransmitMgr::LoadServiceSecret()
{
    std::string secret, error;
    switch (serviceauth::LoadServiceSecret(AppFolder(), secret, &error)) {
    case serviceauth::SecretSource::Stored: break;
    case serviceauth::SecretSource::Generated:
        LOG4CPLUS_INFO(MgrLog(), "No secret of the services was stored: a new one is kept in ServiceMgrConfig.xml");
        break;
    case serviceauth::SecretSource::Clear:
        LOG4CPLUS_WARN(MgrLog(), "The secret of the services is stored in clear text in ServiceMgrConfig.xml; the "
                                 "services manager stores it encrypted");
        break;
    case serviceauth::SecretSource::Unavailable:
        LOG4CPLUS_ERROR(MgrLog(), "The secret of the services cannot be read or made ("
                                      << error << "): only master session tickets admit command connections");
        break;
    }
    std::lock_guard lk(m_credentialLock);
    m_serviceSecret = std::move(secret);
}

bool CTransmitMgr::CheckCredential(const serviceauth::Credential &credential, const std::string &peer, int localPort,
                                   serviceauth::Admission &admission, serviceauth::SecretHandshakeService &handshake,
                                   std::string &answer)
{
    // The secret itself is never accepted: it is proven, on this connection.
    if (credential.kind == serviceauth::CredentialKind::Challenge) {
        std::lock_guard lk(m_credentialLock);
        // The proof names this service and the port the client dialled: the
        // network service's answer is no answer of this one.
        answer = handshake.Challenged(credential, m_serviceSecret, {serviceauth::kGB28181CommandService, localPort});
        return !answer.empty();
    }
    if (credential.kind == serviceauth::CredentialKind::Proof) {
        std::lock_guard lk(m_credentialLock);
        if (!handshake.Proven(credential, m_serviceSecret))
            return false;
        admission.AdmitSecret();
        return true;
    }
    // A ticket is asked about with AskAboutTicket, off the command thread
    // (GBPS_NetServer.h): it never comes here.
    (void)peer;
    (void)admission;
    return false;
}

serviceauth::TicketAnswer CTransmitMgr::AskAboutTicket(const std::string &ticket) { return AskAboutTicket(ticket, {}); }

serviceauth::TicketAnswer CTransmitMgr::AskAboutTicket(const std::string &ticket,
                                                       const std::vector<std::wstring> &signalIds)
{
    TicketIdsCheck checker;
    {
        std::lock_guard lk(m_credentialLock);
        checker = m_ticketChecker;
    }
    if (checker)
        return checker(ticket, signalIds);
    {
        std::lock_guard lk(m_loginLock);
        if (!m_clientLibrary) {
            LOG4CPLUS_WARN(MgrLog(), "A session ticket was presented, but this service has no master session to "
                                     "check it with");
            return {};
        }
    }
    return serviceauth::AskMasterAboutTicket(Request, shared::UTF8ToUTF16(ticket), signalIds);
}

bool CTransmitMgr::MayUseCameras(CRemoteClient *connection, const std::vector<std::wstring> &signalIds, CameraUse use)
{
    if (!connection || signalIds.empty())
        return true;
    serviceauth::Admission &admission = connection->Admissions();
    if (admission.BySecret())
        return true;
    // Each camera asked about once, and no more of them in one question than
    // the master answers: a longer one would end the holder's admission.
    std::vector<std::wstring> cameras = signalIds;
    std::sort(cameras.begin(), cameras.end());
    cameras.erase(std::unique(cameras.begin(), cameras.end()), cameras.end());
    for (std::size_t at = 0; at < cameras.size(); at += kMaxIdsPerTicketCheck) {
        const std::vector<std::wstring> part(
            cameras.begin() + static_cast<std::ptrdiff_t>(at),
            cameras.begin() + static_cast<std::ptrdiff_t>(std::min(cameras.size(), at + kMaxIdsPerTicketCheck)));
        // Asked afresh, whatever the age of the last answer: the holder's
        // rights on these cameras are what the request needs.
        serviceauth::TicketAnswer fresh;
        const auto verdict = admission.Authorise(
            nullptr,
            [&](const std::string &ticket) {
                fresh = AskAboutTicket(ticket, part);
                return fresh;
            },
            std::chrono::steady_clock::now(), std::chrono::milliseconds(-1));
        if (verdict == serviceauth::Admission::Verdict::Ended) {
            // As before any other request: a connection whose login ended is
            // closed, and the command goes nowhere.
            LOG4CPLUS_WARN(MgrLog(), connection->PeerText()
                                         << ": the login its ticket belongs to ended; the camera command is "
                                            "refused and the connection is closed");
            connection->Close();
            return false;
        }
        if (verdict != serviceauth::Admission::Verdict::Serve || !fresh.valid)
            return false;
        // Seeing a camera is enough to play it; steering it takes the
        // holder's right to control it.
        const std::map<std::wstring, bool> &granted = use == CameraUse::Steer ? fresh.controllable : fresh.visible;
        for (const std::wstring &id : part) {
            auto it = granted.find(id);
            if (it == granted.end() || !it->second) {
                LOG4CPLUS_WARN(MgrLog(), connection->PeerText()
                                             << ": " << shared::UTF16ToUTF8(fresh.name) << " may not "
                                             << (use == CameraUse::Steer ? "steer" : "use") << " the camera " << U8(id)
                                             << "; the command is refused and nothing is sent");
                return false;
            }
        }
    }
    return true;
}

const wchar_t *CTransmitMgr::RightFor(std::uint32_t code) const
{
    switch (code) {
    case gbproto::CMD_UPDATE_GB28181PLATFORM:
    case gbproto::CMD_DEL_GB28181PLATFORM:
    // A catalogue query sets a lower platform to work and fills the master
    // with what it answers: the installation's administration.
    case gbproto::CMD_ENUM_RESOURCE_BY_GROUP:
    case gbproto::CMD_GB28181PLATFORM_REFRESH_GROUP: return serviceauth::kRightAdminDevices;
    default: return nullptr;
    }
}

void CTransmitMgr::AnswerNotAllowed(std::uint32_t, wire::CTVKStreamBuffer &reply)
{
    CMD_RESULT_NOT_SERIALIZE refused(Result(kStatusNotAllowed));
    std::wstring stamp;
    GetCurrentUTCString(stamp);
    refused.start = std::make_shared<std::wstring>(stamp);
    refused.end = std::make_shared<std::wstring>(stamp);
    refused.WriteXml(reply);
}

void CTransmitMgr::SetTicketChecker(serviceauth::TicketCheck checker)
{
    TicketIdsCheck both;
    if (checker)
        both = [checker = std::move(checker)](const std::string &ticket, const std::vector<std::wstring> &) {
            return checker(ticket);
        };
    SetTicketIdsChecker(std::move(both));
}

void CTransmitMgr::SetTicketIdsChecker(TicketIdsCheck checker)
{
    std::lock_guard lk(m_credentialLock);
    m_ticketChecker = std::move(checker);
}

void CTransmitMgr::Uninit()
{
    if (!m_running)
        return;
    m_running = false;
    Banner("Uninit");
    StopListen();
    // The plays still waiting are answered (on connections now closed) and
    // ended while their SIP objects run.
    m_playAnswers.Stop();
    // Every SIP object ends: BYE for its answered plays, loop and worker joined.
    std::vector<std::shared_ptr<gbps::SIP_GB28181>> servers;
    {
        std::lock_guard lk(m_registryLock);
        for (auto &[port, server] : m_sipServers)
            if (server)
                servers.push_back(server);
        m_sipServers.clear();
        m_platforms.clear();
        m_subPlatforms.clear();
        m_subIdOfPlatform.clear();
    }
    for (auto &server : servers)
        StopSipServer(server);
    std::unique_ptr<CVTimer> timer;
    {
        std::lock_guard lk(m_loginLock);
        timer = std::move(m_retryTimer);
        m_retryRunning = false;
    }
    timer.reset();
    // The library is taken from the others under the lock and stopped
    // outside it: its stop waits for its report thread, which may be
    // reporting the master's loss through OnConnectCallback and so waiting
    // for this lock (the master and the service stopped together).
    bool library = false;
    {
        std::lock_guard lk(m_loginLock);
        library = m_clientLibrary;
        m_clientLibrary = false;
        m_online = false;
        if (g_callbackTarget == this)
            g_callbackTarget = nullptr;
        m_unsent.clear();
    }
    if (library) {
        QSV_Logout(nullptr);
        SetConnectEventReceiver(nullptr);
        DisConnect();
        DllUninit();
    }
}

// ---------------------------------------------------------------------------
// Command port
// ---------------------------------------------------------------------------

bool CTransmitMgr::PeerAllowed(const std::string &ip)
{
    bool configured = false;
    const std::vector<std::string> peers = ReadCommandPeers(configured);
    if (configured)
        return std::find(peers.begin(), peers.end(), ip) != peers.end() ||
               std::find(peers.begin(), peers.end(), "0.0.0.0") != peers.end();
    // Without the setting: this machine only (the preview service may come
    // through the service's own address).
    if (IsLoopback(ip))
        return true;
    const auto local = vasync::LocalIPv4Addresses();
    return std::find(local.begin(), local.end(), ip) != local.end();
}

namespace {
// What Play answers for a request whose decoder plays wait for their peers:
// no answer yet. Dispatch hands it to the answer table, which sends the
// answer on the request's connection; it is never written itself.
class CPlaysAwaited final : public CRespon {
public:
    CPlaysAwaited() : CRespon(0) {}
    CPlayAnswers::Waiting waiting;
};
} // namespace

bool CTransmitMgr::Dispatch(CRemoteClient *connection, std::uint32_t code, const char16_t *text, std::uint32_t chars,
                            wire::CTVKStreamBuffer &reply)
{
    std::wstring start;
    GetCurrentUTCString(start);
    std::unique_ptr<CRespon> response;
    try {
        auto it = m_handlers.find(code);
        if (it != m_handlers.end())
            response = it->second(connection, text, chars);
        else
            response = std::make_unique<CMD_RESULT_NOT_SERIALIZE>(Result(kStatusNoHandler));
    } catch (const std::exception &e) {
        auto failed = std::make_unique<CMD_RESULT_NOT_SERIALIZE>(Result(kStatusFailed));
        std::wostringstream message;
        s2wstream(e.what(), static_cast<int>(std::strlen(e.what())), message);
        failed->AppendErrorInfo(message.str());
        LOG4CPLUS_DEBUG(MgrLog(), "Dispatch: " << e.what());
        response = std::move(failed);
    } catch (...) {
        response = std::make_unique<CMD_RESULT_NOT_SERIALIZE>(Result(kStatusFailed));
        LOG4CPLUS_DEBUG(MgrLog(), "\nDispatch exception......");
    }
    if (auto *later = dynamic_cast<CPlaysAwaited *>(response.get()); later && connection) {
        // The answer is sent later, behind the request's own header: the
        // table holds the connection and the reply until then.
        connection->AddRef();
        reply.AddRef();
        std::shared_ptr<CRemoteClient> heldConnection(connection, [](CRemoteClient *c) { c->Release(); });
        std::shared_ptr<wire::CTVKStreamBuffer> heldReply(&reply, [](wire::CTVKStreamBuffer *r) { r->Release(); });
        later->waiting.send = [this, heldConnection, heldReply, start](std::unique_ptr<CRespon> answer) {
            WriteAnswer(*answer, start, *heldReply);
            SendReply(*heldConnection, *heldReply);
        };
        m_playAnswers.Add(std::move(later->waiting));
        return false;
    }
    if (response)
        WriteAnswer(*response, start, reply);
    return true;
}

void CTransmitMgr::WriteAnswer(CRespon &response, const std::wstring &start, wire::CTVKStreamBuffer &reply)
{
    std::wostringstream end;
    {
        std::lock_guard g(m_replyLock);
        GetCurrentUTCSStream(end);
        end << L'.' << m_replyCounter++;
    }
    response.start = std::make_shared<std::wstring>(start);
    response.end = std::make_shared<std::wstring>(end.str());
    response.WriteXml(reply);
}

void CTransmitMgr::OnConnectionClosed(CRemoteClient *connection) { UnPlayAll(connection->Serial()); }

std::unique_ptr<CRespon> CTransmitMgr::UpdatePlatform(CRemoteClient *, const char16_t *text, std::uint32_t chars)
{
    Banner("UpdatePlatform");
    AddPlatforms(gbproto::ReadPlatformRequest(text, chars));
    return std::make_unique<CRespon>(Result(0));
}

std::unique_ptr<CRespon> CTransmitMgr::DeletePlatform(CRemoteClient *, const char16_t *text, std::uint32_t chars)
{
    Banner("DeletePlatform");
    for (const std::wstring &id : gbproto::ReadIdentifierRequest(text, chars))
        RemovePlatform(id);
    return std::make_unique<CRespon>(Result(0));
}

namespace {
// The catalogue requests of 0xB003 and 0xB007. Each identifier is a
// registered platform, or "sub-platform.item" with the sub-platform's
// 20-digit code and an item's code (20 digits, or an area's); an item is
// queried only when the sub-platform itself is named or its catalogue
// listed the item. A request naming more identifiers than one request may,
// or one that is not of that form, or an item its registered sub-platform
// never listed, is refused whole and nothing is sent. Otherwise each
// distinct identifier is queried once (an unregistered sub-platform does
// nothing), a query the lower platform has not answered yet is not sent
// again, and those over a sub-platform's bound of queries a time are not
// sent and make the answer a failure. Empty: served.
std::wstring QueryGroups(CTransmitMgr &mgr, const std::vector<std::wstring> &ids)
{
    if (ids.size() > kMaxCatalogIdsPerRequest) {
        LOG4CPLUS_WARN(MgrLog(), "catalogue request refused: it names " << ids.size() << " identifiers, more than the "
                                                                        << kMaxCatalogIdsPerRequest
                                                                        << " one request may; nothing was queried");
        return L"The request names " + std::to_wstring(ids.size()) + L" catalogues; at most " +
               std::to_wstring(kMaxCatalogIdsPerRequest) +
               L" are queried in one request. Nothing was queried: send them in parts.";
    }
    struct Query {
        std::shared_ptr<gbps::SIP_GB28181> server;
        std::wstring id, sub, item; // sub empty: a platform
    };
    std::vector<Query> queries;
    std::set<std::wstring> done;
    for (const std::wstring &id : ids) {
        if (!done.insert(id).second)
            continue;
        if (auto server = mgr.FindByPlatform(id)) {
            queries.push_back({server, id, {}, {}});
            continue;
        }
        const std::vector<std::wstring> pieces = SplitDots(id);
        if (pieces.size() != 2 || !gbps::IsGbDeviceId(pieces[0]) || !gbps::IsGbCatalogueId(pieces[1])) {
            LOG4CPLUS_WARN(MgrLog(), "catalogue request refused: \"" << U8(Shown(id))
                                                                     << "\" is neither a platform nor sub-platform.item "
                                                                        "of GB28181 codes; nothing was queried");
            return L"\"" + Shown(id) +
                   L"\" is neither a registered platform nor a sub-platform's 20-digit code, a dot and the code of "
                   L"an item it listed (20 digits, or an area's 2 to 10). Nothing was queried.";
        }
        auto server = mgr.FindBySubPlatform(pieces[0]);
        if (!server)
            continue; // no platform of that sub-platform: nothing to ask
        if (pieces[1] != pieces[0] && !server->CatalogListed(pieces[0], pieces[1])) {
            LOG4CPLUS_WARN(MgrLog(), "catalogue request refused: sub-platform " << U8(pieces[0]) << " never listed \""
                                                                                << U8(pieces[1])
                                                                                << "\"; nothing was queried");
            return L"The sub-platform " + pieces[0] + L" never listed \"" + pieces[1] +
                   L"\" in its catalogue: only the sub-platform itself and what it listed are queried. Nothing was "
                   L"queried.";
        }
        queries.push_back({server, id, pieces[0], pieces[1]});
    }
    std::size_t busy = 0;
    std::wstring busyPlatform;
    for (const Query &q : queries) {
        const int sent = q.sub.empty() ? q.server->QueryPlatformCatalog(q.id) : q.server->QueryCatalog(q.sub, q.item);
        if (sent == gbps::SIP_GB28181::kQueryPending)
            LOG4CPLUS_INFO(MgrLog(), "catalogue query of \"" << U8(q.id)
                                                              << "\" not sent again: the last one is not answered yet");
        if (sent == gbps::SIP_GB28181::kQueryBusy) {
            if (!busy++)
                busyPlatform = q.sub.empty() ? q.id : q.sub;
        }
    }
    if (busy) {
        LOG4CPLUS_WARN(MgrLog(), busy << " catalogue queries not sent: platform " << U8(busyPlatform)
                                      << " was sent its bound of queries within the last "
                                      << gbps::SIP_GB28181::kQueryWindow.count() << " s");
        return std::to_wstring(busy) + L" catalogue queries were not sent: the platform " + busyPlatform +
               L" is sent at most " + std::to_wstring(gbps::SIP_GB28181::kQueriesPerWindow) + L" queries in " +
               std::to_wstring(gbps::SIP_GB28181::kQueryWindow.count()) +
               L" s and as many may wait for their answers. Send them again later.";
    }
    return {};
}

// The answer to a catalogue request that was refused or not wholly sent.
std::unique_ptr<CRespon> CatalogueRefused(const std::wstring &why)
{
    auto refused = std::make_unique<CMD_RESULT_NOT_SERIALIZE>(Result(kStatusNotAllowed));
    refused->AppendErrorInfo(why);
    return refused;
}
} // namespace

std::unique_ptr<CRespon> CTransmitMgr::EnumResourceByGroupID(CRemoteClient *, const char16_t *text, std::uint32_t chars)
{
    Banner("EnumResourceByGroupID");
    const std::vector<std::wstring> ids = gbproto::ReadGroupRequest(text, chars);
    if (const std::wstring why = QueryGroups(*this, ids); !why.empty())
        return CatalogueRefused(why);
    return std::make_unique<CmdResultDetail<std::list<TYPED_RESOURCE_LIST>>>(Result(0));
}

std::unique_ptr<CRespon> CTransmitMgr::RefreshGroupResource(CRemoteClient *, const char16_t *text, std::uint32_t chars)
{
    Banner("RefreshGroupResource");
    const std::vector<std::wstring> ids = gbproto::ReadGroupRequest(text, chars);
    if (const std::wstring why = QueryGroups(*this, ids); !why.empty())
        return CatalogueRefused(why);
    return std::make_unique<CRespon>(Result(0));
}

std::unique_ptr<CRespon> CTransmitMgr::Play(CRemoteClient *c, const char16_t *text, std::uint32_t chars)
{
    Banner("Play");
    const auto received = std::chrono::steady_clock::now();
    const std::uint64_t requester = c ? c->Serial() : 0;
    const std::vector<gbproto::PlayItem> items = gbproto::ReadPlayRequest(text, chars);
    // Every camera of the request is one the holder sees, or none is played.
    std::vector<std::wstring> cameras;
    for (const gbproto::PlayItem &item : items) {
        gbproto::DecoderTarget target;
        const bool decoder = gbproto::IsDecoderForm(item.device_id);
        const bool split = decoder && gbproto::SplitDecoderForm(item.device_id, target);
        if (split)
            cameras.push_back(CameraSignalId(target.middle, target.camera));
        // The decoder channel goes into the decoder's INVITE address and the
        // SDP's origin line: a number or a code only.
        if (split && !gbps::IsGbDecoderChannel(target.decoderChannel)) {
            LOG4CPLUS_WARN(MgrLog(), "play refused: the decoder channel \"" << U8(Shown(target.decoderChannel))
                                                                            << "\" is not a number; nothing was sent");
            auto refusal = std::make_unique<CMD_RESULT_NOT_SERIALIZE>(Result(kStatusNotAllowed));
            refusal->AppendErrorInfo(L"The decoder channel \"" + Shown(target.decoderChannel) +
                                     L"\" is not a decoder channel's number or code (1 to 20 digits). Nothing was "
                                     L"played.");
            return refusal;
        }
        // The channel goes into the INVITE's address, subject and SDP: a
        // camera's code of the GB form only.
        const std::wstring &channel = decoder ? target.camera : item.device_id;
        if ((!decoder || !target.camera.empty()) && !gbps::IsGbDeviceId(channel)) {
            LOG4CPLUS_WARN(MgrLog(), "play refused: \"" << U8(Shown(channel))
                                                        << "\" is not a camera's 20-digit code; nothing was sent");
            auto refusal = std::make_unique<CMD_RESULT_NOT_SERIALIZE>(Result(kStatusNotAllowed));
            refusal->AppendErrorInfo(L"\"" + Shown(channel) +
                                     L"\" is not a camera's GB28181 code (20 digits). Nothing was played.");
            return refusal;
        }
        if (!decoder)
            cameras.push_back(CameraSignalId(item.subPlatform_id, item.device_id));
    }
    if (!MayUseCameras(c, cameras, CameraUse::Play))
        return std::make_unique<CMD_RESULT_NOT_SERIALIZE>(Result(kStatusNotAllowed));
    // A decoder play waits for its peers in the answer table, whose room is
    // bounded: beyond it nothing is placed and the sender is told to send
    // the request again later.
    const bool decoderPlays = std::any_of(items.begin(), items.end(), [](const gbproto::PlayItem &item) {
        return gbproto::IsDecoderForm(item.device_id);
    });
    if (decoderPlays && c && !m_playAnswers.Room(requester)) {
        LOG4CPLUS_WARN(MgrLog(), "play refused: " << c->PeerText() << " has its bound of decoder plays waiting for "
                                                  << "their peers; nothing was placed");
        auto busy = std::make_unique<CMD_RESULT_NOT_SERIALIZE>(Result(kStatusRetryLater));
        busy->AppendErrorInfo(L"This connection has " + std::to_wstring(CPlayAnswers::kMaxAwaitedPerConnection) +
                              L" decoder plays waiting for their decoders already (or the service " +
                              std::to_wstring(CPlayAnswers::kMaxAwaitedRequests) +
                              L"). Nothing was played: send the request again once their answers came.");
        return busy;
    }
    // Every item is tried; one that could not be placed fails the answer
    // with its reason, since the requester (a decoder switch retried until
    // taken) would otherwise count a camera never invited as playing. A
    // plain play whose INVITE went out stays success: its call is answered
    // later. A decoder play is answered once its peers have: both answered
    // (the camera streams to the decoder), or the decoder or the camera's
    // lower platform refused or did not answer within kDecoderPlayWait,
    // which fails the item with that reason and ends the play, so that a
    // window is never shown as playing what no peer took.
    PlayVerdict verdict;
    std::vector<AwaitedPlay> awaited;
    for (const gbproto::PlayItem &item : items) {
        const bool decoder = gbproto::IsDecoderForm(item.device_id);
        gbproto::DecoderTarget target;
        if (decoder && !gbproto::SplitDecoderForm(item.device_id, target)) {
            LOG4CPLUS_WARN(MgrLog(), "decoder play skipped: its device_id lacks \"@@@@@\"");
            verdict.NotPlayed(kStatusNotAllowed, item.device_id, L"its decoder form lacks \"@@@@@\".");
            continue;
        }
        const std::wstring &camera = decoder ? target.camera : item.device_id;
        auto server = FindBySubPlatform(item.subPlatform_id);
        if (!server) {
            verdict.NotPlayed(kStatusNotFound, camera,
                      L"no platform of this service serves the sub-platform " + Shown(item.subPlatform_id) + L".");
            continue;
        }
        // A camera streams only to this system's own services (the peers
        // that may use this port, or this machine), never to a privileged
        // port: otherwise any caller could aim cameras at any host.
        if (!decoder && (item.media_recv_port < 1024 || !PeerAllowed(U8(item.media_recv_ip)))) {
            LOG4CPLUS_WARN(MgrLog(), "play refused: the receiver " << U8(item.media_recv_ip) << ":"
                                                                   << item.media_recv_port
                                                                   << " is not one of this system's services");
            verdict.NotPlayed(kStatusFailed, camera,
                      L"the receiver " + Shown(item.media_recv_ip) + L":" + std::to_wstring(item.media_recv_port) +
                          L" is not one of this system's services.");
            continue;
        }
        // A connection closed meanwhile has had its plays stopped: a play
        // started now would stream with nobody to stop it.
        std::lock_guard playLock(PlayLock());
        if (c && c->Closed())
            break;
        if (!decoder) {
            LOG4CPLUS_INFO(MgrLog(), "  SubID: " << U8(item.subPlatform_id) << "\n  DeviceID: " << U8(item.device_id)
                                                 << "\n");
            if (server->Play(requester, item.subPlatform_id,
                             gbps::PlayParam{item.device_id, item.media_recv_ip, item.media_recv_port}) != 0)
                verdict.NotPlayed(kStatusFailed, camera,
                          L"its INVITE to the sub-platform " + Shown(item.subPlatform_id) +
                              L" could not be built or sent.");
            continue;
        }
        LOG4CPLUS_INFO(MgrLog(), "command: play()\n  SubID: " << U8(item.subPlatform_id) << "\n device id: "
                                                              << U8(target.camera) << "\n decoder channel id: "
                                                              << U8(target.decoderChannel) << "\n");
        auto outcome = std::make_shared<gbps::DecoderPlayOutcome>();
        const int placed = server->PlayToDecoder(requester, target.middle, gbps::PlayParam{target.camera, {}, 0},
                                                 item.subPlatform_id, target.decoderChannel, outcome);
        if (placed == 0)
            awaited.push_back({server, outcome, camera, target.decoderChannel});
        else if (placed == gbps::kBadDecoderChannel)
            verdict.NotPlayed(kStatusNotAllowed, camera,
                      L"the decoder " + Shown(item.subPlatform_id) + L" names its channel " +
                          Shown(target.decoderChannel) +
                          L" by a text that is not a decoder channel's number or code (1 to 20 digits).");
        else if (placed != 0)
            verdict.NotPlayed(kStatusFailed, camera,
                      L"its sub-platform " + Shown(target.middle) + L" or the decoder " + Shown(item.subPlatform_id) +
                          L" is not known, or the INVITE to the decoder could not be built or sent.");
    }
    // The answer comes once the peers have answered, off this thread (the
    // answers come on the SIP loop, and a close of the connection meanwhile
    // stops the plays: their outcome says so).
    if (awaited.empty())
        return verdict.Answer();
    auto later = std::make_unique<CPlaysAwaited>();
    later->waiting.requester = requester;
    later->waiting.verdict = std::move(verdict);
    later->waiting.plays = std::move(awaited);
    later->waiting.deadline = received + kDecoderPlayWait;
    if (!c) {
        // A call from inside the service: answered on its own thread.
        for (const AwaitedPlay &a : later->waiting.plays)
            a.outcome->Wait(later->waiting.deadline);
        CPlayAnswers::Settle(later->waiting);
        return later->waiting.verdict.Answer();
    }
    return later;
}

std::unique_ptr<CRespon> CTransmitMgr::UnPlay(CRemoteClient *c, const char16_t *text, std::uint32_t chars)
{
    Banner("UnPlay");
    const std::uint64_t requester = c ? c->Serial() : 0;
    for (const gbproto::PlayItem &item : gbproto::ReadPlayRequest(text, chars)) {
        auto server = FindBySubPlatform(item.subPlatform_id);
        if (!server)
            continue;
        if (!gbproto::IsDecoderForm(item.device_id)) {
            LOG4CPLUS_INFO(MgrLog(), "  SubID: " << U8(item.subPlatform_id) << "\n  DeviceID: " << U8(item.device_id)
                                                 << "\n");
            server->UnPlay(requester, item.subPlatform_id,
                           gbps::PlayParam{item.device_id, item.media_recv_ip, item.media_recv_port});
            continue;
        }
        gbproto::DecoderTarget target;
        if (!gbproto::SplitDecoderForm(item.device_id, target)) {
            LOG4CPLUS_WARN(MgrLog(), "decoder stop skipped: its device_id lacks \"@@@@@\"");
            continue;
        }
        LOG4CPLUS_INFO(MgrLog(), "command: unplay()\n SubID: " << U8(item.subPlatform_id) << "\n device id: "
                                                               << U8(target.camera) << "\n decoder channel id: "
                                                               << U8(target.decoderChannel) << "\n");
        server->UnPlayDecoder(requester, item.subPlatform_id, target.camera, target.decoderChannel);
    }
    return std::make_unique<CRespon>(Result(0));
}

std::unique_ptr<CRespon> CTransmitMgr::Ptz(CRemoteClient *c, const char16_t *text, std::uint32_t chars)
{
    Banner("Ptz");
    std::uint64_t result = Result(0);
    const std::vector<gbproto::PtzItem> items = gbproto::ReadPtzRequest(text, chars);
    std::vector<std::wstring> cameras;
    for (const gbproto::PtzItem &item : items) {
        // The camera's code goes into the command's body: of the GB form
        // only (none names the platform's own).
        if (!item.device_id.empty() && !gbps::IsGbDeviceId(item.device_id)) {
            LOG4CPLUS_WARN(MgrLog(), "PTZ request refused: \"" << U8(Shown(item.device_id))
                                                               << "\" is not a camera's 20-digit code; nothing was sent");
            auto refused = std::make_unique<CMD_RESULT_NOT_SERIALIZE>(Result(kStatusNotAllowed));
            refused->AppendErrorInfo(L"\"" + Shown(item.device_id) +
                                     L"\" is not a camera's GB28181 code (20 digits). Nothing was sent.");
            return refused;
        }
        cameras.push_back(CameraSignalId(item.subPlatform_id, item.device_id));
    }
    if (!MayUseCameras(c, cameras, CameraUse::Steer))
        return std::make_unique<CMD_RESULT_NOT_SERIALIZE>(Result(kStatusNotAllowed));
    for (const gbproto::PtzItem &item : items) {
        auto server = FindBySubPlatform(item.subPlatform_id);
        if (!server) {
            result = Result(kStatusNotFound); // the operator learns the platform is not there
            continue;
        }
        gbps::PtzItem ptz{item.subPlatform_id, item.device_id, item.action, item.speed, item.stop, item.ipAdd};
        if (server->PtzControl(ptz) != 0)
            result = Result(kStatusFailed);
    }
    return std::make_unique<CRespon>(result);
}

void CTransmitMgr::UnPlayAll(std::uint64_t requester)
{
    std::vector<std::shared_ptr<gbps::SIP_GB28181>> servers;
    {
        std::lock_guard lk(m_registryLock);
        for (auto &[id, server] : m_platforms)
            if (server && std::find(servers.begin(), servers.end(), server) == servers.end())
                servers.push_back(server);
    }
    for (auto &server : servers)
        server->UnPlayAll(requester);
}

// ---------------------------------------------------------------------------
// Platform registry
// ---------------------------------------------------------------------------

void CTransmitMgr::AddPlatforms(const std::vector<std::shared_ptr<V3RD_RESOURCE_SERVER>> &records)
{
    for (const auto &record : records) {
        if (!record)
            continue;
        const int port = SipPortOf(ExtraValue(*record, L"GBPort"));
        if (ExtraValue(*record, L"GBID").empty()) {
            // GBPort is the SIP port the record is served on.
            record->extra[L"GBIP"] = shared::UTF8ToUTF16(m_localAddress);
            record->extra[L"GBPort"] = std::to_wstring(port);
        }
        // A platform added again with another port leaves its earlier server.
        std::shared_ptr<gbps::SIP_GB28181> earlier;
        {
            std::lock_guard lk(m_registryLock);
            auto it = m_platforms.find(record->oid);
            if (it != m_platforms.end())
                earlier = it->second;
        }
        auto server = GetSipServer(port);
        if (earlier && earlier != server)
            RemovePlatform(record->oid);
        if (server) {
            // An update without a password (or with the mask of an answer)
            // keeps the stored one.
            const std::wstring password = ExtraValue(*record, L"Password");
            if (password.empty() || IsSecretMask(password)) {
                record->extra.erase(L"Password");
                if (auto stored = server->GetServerRecord(ExtraValue(*record, L"SubID")))
                    if (auto p = stored->extra.find(L"Password"); p != stored->extra.end())
                        record->extra[L"Password"] = p->second;
            }
        }
        {
            std::lock_guard lk(m_registryLock);
            m_platforms[record->oid] = server;
            m_subPlatforms[ExtraValue(*record, L"SubID")] = server;
            m_subIdOfPlatform[record->oid] = ExtraValue(*record, L"SubID");
        }
        if (server)
            server->AddSubPlatform(record);
    }
}

std::shared_ptr<gbps::SIP_GB28181> CTransmitMgr::GetSipServer(int port)
{
    {
        std::lock_guard lk(m_registryLock);
        auto it = m_sipServers.find(port);
        if (it != m_sipServers.end() && it->second)
            return it->second;
    }
    auto server = std::make_shared<gbps::SIP_GB28181>();
    server->SetDefaultPassword(m_defaultPassword);
    // The key beside the settings, the one the device file is read with.
    server->SetKeyFile(std::filesystem::path(shared::UTF16ToUTF8(AppFolder() + SECRET_KEY_FILE)));
    server->SetReceiveBufferBytes(m_receiveBufferBytes);
    auto converter = std::make_shared<CatalogConverter>();
    server->SetCatalogHandler([this, converter](gbps::SIP_GB28181 &sip, gbps::SIP_GB28181::CatalogQueue &&queue) {
        // Published about a thousand resources at a time: a camera carries
        // some thirty values, and one publication of a whole queue of large
        // answers (12,000 cameras) cost the service and the master hundreds
        // of MiB at once, in its records, its text and its parse. All of a
        // sub-platform's groups go first: a camera may be listed before its
        // directory, in an answer published earlier.
        constexpr std::size_t kResourcesPerPublication = 1000;
        for (auto &[id, answers] : queue) {
            gbps::SIP_GB28181::CatalogQueue mine;
            mine[id].splice(mine[id].end(), answers);
            // Read once for every part of both kinds.
            const ReadAnswers read = ReadAnswersOf(mine);
            UpdateResourceW(*converter, sip, read, CatalogConverter::Part::Groups, kResourcesPerPublication, id);
            UpdateResourceW(*converter, sip, read, CatalogConverter::Part::Cameras, kResourcesPerPublication, id);
        }
    });
    if (m_options.sipSetup)
        m_options.sipSetup(*server);
    if (!server->Start(port)) {
        LOG4CPLUS_ERROR(MgrLog(), "the SIP server on port " << port << " did not start; the next add tries again");
        server->Stop();
        return nullptr;
    }
    std::lock_guard lk(m_registryLock);
    auto &slot = m_sipServers[port];
    if (slot) {
        // Started meanwhile by another caller: keep that one.
        auto existing = slot;
        server->Stop();
        return existing;
    }
    slot = server;
    return server;
}

void CTransmitMgr::RemovePlatform(const std::wstring &platformId)
{
    std::shared_ptr<gbps::SIP_GB28181> server;
    bool last = false;
    {
        std::lock_guard lk(m_registryLock);
        auto it = m_platforms.find(platformId);
        if (it == m_platforms.end())
            return;
        server = it->second;
        m_platforms.erase(it);
        // The deleted platform's sub-platform goes at once, not only with
        // the server: commands must not reach a deleted platform.
        if (auto sub = m_subIdOfPlatform.find(platformId); sub != m_subIdOfPlatform.end()) {
            auto entry = m_subPlatforms.find(sub->second);
            if (entry != m_subPlatforms.end() && entry->second == server)
                m_subPlatforms.erase(entry);
            m_subIdOfPlatform.erase(sub);
        }
        if (server) {
            last = std::none_of(m_platforms.begin(), m_platforms.end(), [&](const auto &e) { return e.second == server; });
            for (auto s = m_subPlatforms.begin(); s != m_subPlatforms.end();)
                s = (last && s->second == server) ? m_subPlatforms.erase(s) : std::next(s);
            if (last)
                for (auto p = m_sipServers.begin(); p != m_sipServers.end();)
                    p = p->second == server ? m_sipServers.erase(p) : std::next(p);
        }
    }
    if (!server)
        return;
    server->DelSubPlatform(platformId);
    if (last)
        StopSipServer(server);
}

void CTransmitMgr::StopSipServer(const std::shared_ptr<gbps::SIP_GB28181> &server)
{
    const auto started = std::chrono::steady_clock::now();
    server->Stop();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    if (ms.count() > 60000)
        LOG4CPLUS_WARN(MgrLog(), "stopping the SIP server on port " << server->SipPort() << " took " << ms.count() << " ms");
}

std::shared_ptr<gbps::SIP_GB28181> CTransmitMgr::FindByPlatform(const std::wstring &platformId) const
{
    std::lock_guard lk(m_registryLock);
    auto it = m_platforms.find(platformId);
    return it == m_platforms.end() ? nullptr : it->second;
}

std::shared_ptr<gbps::SIP_GB28181> CTransmitMgr::FindBySubPlatform(const std::wstring &subPlatformId) const
{
    std::lock_guard lk(m_registryLock);
    auto it = m_subPlatforms.find(subPlatformId);
    return it == m_subPlatforms.end() ? nullptr : it->second;
}

std::size_t CTransmitMgr::SipServerCount() const
{
    std::lock_guard lk(m_registryLock);
    return static_cast<std::size_t>(
        std::count_if(m_sipServers.begin(), m_sipServers.end(), [](const auto &e) { return e.second != nullptr; }));
}

// ---------------------------------------------------------------------------
// Master link and start-up
// ---------------------------------------------------------------------------

bool CTransmitMgr::InitSubPlatform()
{
    m_sipPortText = GetConfigValue(ITEM_SIP_PORT);
    m_defaultPassword = ReadPasswordSetting(ITEM_SIP_PASSWORD);
    {
        // The SIP sockets' receive buffer in bytes (digits only; else 4 MiB).
        const std::wstring rcv = GetConfigValue(ITEM_SIP_RECV_BUFFER);
        if (!rcv.empty() && std::all_of(rcv.begin(), rcv.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }) &&
            rcv.size() < 10)
            m_receiveBufferBytes = std::stoi(rcv);
    }
    std::string local;
    if (vasync::ResolveIPv4("localhost", local))
        m_localAddress = local;
    {
        std::lock_guard lk(m_loginLock);
        m_masterUser = GetConfigValue(ITEM_MASTER_USER);
        m_masterPassword = ReadPasswordSetting(ITEM_MASTER_PASSWORD);
        ReadMasterAddress(m_masterHost, m_masterPort);
        if (m_masterPort == 0)
            LOG4CPLUS_ERROR(MgrLog(), "Get qsv_serives Port failed.");
        if (m_options.masterLink && !m_publisher) {
            if (DllInit() & 0xFFFFFFFFu) {
                LOG4CPLUS_ERROR(MgrLog(), "the client protocol library did not start");
            } else {
                m_clientLibrary = true;
                g_callbackTarget = this;
                if (LoginLocked() & 0xFFFFFFFFu)
                    LOG4CPLUS_INFO(MgrLog(), "tvk service stop!\n");
            }
        }
    }
    {
        // Nothing refused yet in this run.
        std::lock_guard lk(m_loginLock);
        m_refusals.clear();
        WritePlatformStatesLocked();
    }
    auto records = ReadPlatformDeviceFile();
    for (auto &record : records) {
        record->extra[L"GBIP"] = shared::UTF8ToUTF16(m_localAddress);
        record->extra[L"GBPort"] = m_sipPortText;
    }
    AddPlatforms(records);
    return true;
}

std::uint64_t CTransmitMgr::LoginTvkServer()
{
    std::lock_guard lk(m_loginLock);
    return LoginLocked();
}

std::uint64_t CTransmitMgr::LoginLocked()
{
    if (!m_clientLibrary)
        return Result(kStatusFailed);
    std::uint64_t r = ConnectToTVK(m_masterHost.c_str(), m_masterPort, 5000);
    if (r & 0xFFFFFFFFu) {
        m_online = false;
        LOG4CPLUS_ERROR(MgrLog(), "ConnectToTVK failed!\n");
        return r;
    }
    r = QSV_Logout(nullptr);
    if (!(r & 0xFFFFFFFFu)) {
        MASTER_SYSTEM_INFO info;
        const std::wstring password = shared::UTF8ToUTF16(m_masterPassword);
        std::wstring identity;
        GetServiceVersionText(identity);
        r = QSV_Login(m_masterUser.c_str(), password.c_str(), identity.c_str(), info);
        if (!(r & 0xFFFFFFFFu)) {
            LOG4CPLUS_INFO(MgrLog(), "Login success!\n");
            m_online = true;
            SetConnectEventReceiver(&CTransmitMgr::OnConnectCallback);
            return 0;
        }
    }
    LOG4CPLUS_ERROR(MgrLog(), "Login failed!\n");
    m_online = false;
    return r;
}

void CTransmitMgr::OnConnectCallback(unsigned status, unsigned, const char *, int)
{
    // A network thread of the client library: only the flag changes here.
    if (status == 0)
        return;
    CTransmitMgr *mgr = g_callbackTarget;
    if (!mgr)
        return;
    {
        std::lock_guard lk(mgr->m_loginLock);
        mgr->m_online = false;
    }
    LOG4CPLUS_INFO(MgrLog(), "tvk service stop!\n");
}

bool CTransmitMgr::NamesAtMaster(const std::wstring &group, std::vector<CatalogConverter::MasterMember> &members)
{
    if (m_options.masterNames)
        return m_options.masterNames(group, members);
    std::lock_guard lk(m_loginLock);
    if (m_publisher || !m_clientLibrary || !m_online)
        return false;
    TVK_RESOURCE_LIST listed;
    std::wstring end, id = group;
    const TVK_RES_TYPE type = RT_SIGNAL;
    if (EnumResourceByGroupSTL(&type, id, listed, false, 30000, end) & 0xFFFFFFFFu)
        return false;
    for (const auto &m : listed)
        if (m)
            members.push_back({m->type != RT_GROUP, m->oid, m->name});
    return true;
}

bool CTransmitMgr::Online() const
{
    std::lock_guard lk(m_loginLock);
    return m_online;
}

std::size_t CTransmitMgr::UnsentLists() const
{
    std::lock_guard lk(m_loginLock);
    return m_unsent.size();
}

void CTransmitMgr::SetPublisher(std::function<std::uint64_t(ResourceLists &)> publisher)
{
    std::lock_guard lk(m_loginLock);
    m_publisher = std::move(publisher);
}

void CTransmitMgr::UpdateResourceW(CatalogConverter &converter, gbps::SIP_GB28181 &sip,
                                   const gbps::SIP_GB28181::CatalogQueue &queue, CatalogConverter::Part part,
                                   std::size_t resourcesPerPublication)
{
    UpdateResourceW(converter, sip, ReadAnswersOf(queue), part, resourcesPerPublication);
}

void CTransmitMgr::UpdateResourceW(CatalogConverter &converter, gbps::SIP_GB28181 &sip, const ReadAnswers &answers,
                                   CatalogConverter::Part part, std::size_t resourcesPerPublication,
                                   const std::wstring &platform)
{
    // The master stores and announces each list of a publication on its own,
    // at a cost that grows with what it holds: a part holds whole groups, as
    // many as fit (so that a catalogue of a hundred directories is a hundred
    // lists in all, not a hundred in every part), and a group larger than a
    // part is split over several, read answer by answer.
    const std::map<std::wstring, std::size_t> counts = converter.CountByParent(sip, answers, part);
    converter.SeedNamesFromMaster(counts, [this](const std::wstring &group,
                                                 std::vector<CatalogConverter::MasterMember> &members) {
        return NamesAtMaster(group, members);
    });
    std::set<std::wstring> batch;
    std::size_t inBatch = 0;
    auto publishBatch = [&] {
        if (batch.empty())
            return;
        if (inBatch <= resourcesPerPublication) {
            ResourceLists lists = converter.Convert(sip, answers, part, &batch);
            UpdateResourceW(lists, platform);
        } else {
            ResourceLists pending; // one group's: one list
            std::size_t resources = 0;
            for (std::size_t a = 0; a < answers.size(); ++a) {
                for (auto &l : converter.Convert(sip, answers, part, &batch, a, 1)) {
                    resources += l.entries.size() + l.groups.size();
                    if (pending.empty()) {
                        pending.push_back(std::move(l));
                    } else {
                        pending.front().entries.splice(pending.front().entries.end(), l.entries);
                        pending.front().groups.splice(pending.front().groups.end(), l.groups);
                    }
                }
                if (resources >= resourcesPerPublication) {
                    UpdateResourceW(pending, platform);
                    resources = 0;
                }
            }
            UpdateResourceW(pending, platform);
        }
        batch.clear();
        inBatch = 0;
    };
    for (const auto &[parent, count] : counts) {
        if (!batch.empty() && inBatch + count > resourcesPerPublication)
            publishBatch();
        batch.insert(parent);
        inBatch += count;
    }
    publishBatch();
}

namespace {
std::size_t ResourcesOf(const ResourceLists &lists)
{
    std::size_t n = 0;
    for (const auto &typed : lists)
        n += typed.groups.size() + typed.entries.size();
    return n;
}

// The master's answer to a publication of which it did not store every
// resource: its own module with the status "some failed" (1), which it gives
// once every resource was tried, whether it stored the others or none of them
// (a store that refuses every write answers it alike). Which ones it stored
// the answer does not say. Any other failure (the link, the session, a
// time-out) may pass: the part is sent again.
bool SomeNotStored(std::uint64_t result)
{
    constexpr std::uint64_t kMasterModule = 0x10001;
    return (result >> 32) == kMasterModule && (result & 0xFFFFFFFFu) == 1;
}

// The master's own success (its module, status 0): the only answer that says
// the part is stored. A success of another module (the client library's
// "nothing awaited" or an empty reply) says nothing of the store.
bool MasterStored(std::uint64_t result)
{
    constexpr std::uint64_t kMasterModule = 0x10001;
    return (result >> 32) == kMasterModule && (result & 0xFFFFFFFFu) == 0;
}

std::string ResultText(std::uint64_t result)
{
    std::ostringstream text;
    text << "0x" << std::hex << result;
    return text.str();
}

// The master's refusal of a request for what it holds (its module, "not
// allowed"): over its change bound, or with a record alone over it (the
// client library answers that one alike, sending nothing). Sent again as it
// was, the part would be refused alike, for ever.
bool RefusedForWhatItHolds(std::uint64_t result)
{
    constexpr std::uint64_t kMasterModule = 0x10001;
    return (result >> 32) == kMasterModule && (result & 0xFFFFFFFFu) == kStatusNotAllowed;
}

// The master's "send it again later" (its module): nothing of the part was
// done, the account the service logs in with being at its request bounds.
// The part is kept and sent again after the back-off, on the same session.
bool MasterBusy(std::uint64_t result)
{
    constexpr std::uint64_t kMasterModule = 0x10001;
    return (result >> 32) == kMasterModule && (result & 0xFFFFFFFFu) == kStatusRetryLater;
}

// The lists in two parts of about half their resources each, in their
// order, each part's lists with their list's type, detail and group.
std::pair<ResourceLists, ResourceLists> Halves(const ResourceLists &lists)
{
    const std::size_t half = ResourcesOf(lists) / 2;
    std::size_t taken = 0;
    std::pair<ResourceLists, ResourceLists> out;
    for (const auto &l : lists) {
        TYPED_RESOURCE_LIST_WITH_GROUP first, second;
        for (auto *part : {&first, &second}) {
            part->type = l.type;
            part->detail = l.detail;
            part->groupid = l.groupid;
        }
        for (const auto &r : l.groups)
            (taken++ < half ? first : second).groups.push_back(r);
        for (const auto &r : l.entries)
            (taken++ < half ? first : second).entries.push_back(r);
        if (!first.groups.empty() || !first.entries.empty())
            out.first.push_back(std::move(first));
        if (!second.groups.empty() || !second.entries.empty())
            out.second.push_back(std::move(second));
    }
    return out;
}

// The one resource of lists that hold one.
TVK_RESOURCE_PTR OnlyResource(const ResourceLists &lists)
{
    for (const auto &l : lists) {
        if (!l.groups.empty())
            return l.groups.front();
        if (!l.entries.empty())
            return l.entries.front();
    }
    return nullptr;
}

std::string PlatformText(const std::wstring &platform)
{
    return platform.empty() ? std::string("of no named platform") : "of platform " + U8(platform);
}
} // namespace

void CTransmitMgr::WritePlatformStatesLocked()
{
    pugi::xml_document doc;
    pugi::xml_node list = doc.append_child("result").append_child("GB28181PlatformState");
    for (const auto &[platform, refusals] : m_refusals) {
        // A platform all of whose parts the master stored has nothing to show.
        if (refusals.resources == 0 && refusals.unconfirmed == 0)
            continue;
        pugi::xml_node item = list.append_child("item");
        item.append_attribute("SubID").set_value(U8(platform).c_str());
        item.append_attribute("refused").set_value(static_cast<unsigned long long>(refusals.resources));
        item.append_attribute("last").set_value(refusals.last.c_str());
        item.append_attribute("unconfirmed").set_value(static_cast<unsigned long long>(refusals.unconfirmed));
        item.append_attribute("stored").set_value(static_cast<unsigned long long>(refusals.stored));
    }
    std::ostringstream text;
    doc.save(text, "\t", pugi::format_default, pugi::encoding_utf8);
    std::string error;
    if (!plexa::os::WriteFileAtomic(std::filesystem::path(U8(AppFolder() + PLATFORM_STATE_FILE)), text.str(), &error))
        LOG4CPLUS_ERROR(MgrLog(), "the platforms' catalogue states were not written: " << error);
}

CTransmitMgr::PublicationRefusals CTransmitMgr::PublicationRefusalsOf(const std::wstring &platform) const
{
    std::lock_guard lk(m_loginLock);
    auto it = m_refusals.find(platform);
    return it == m_refusals.end() ? PublicationRefusals{} : it->second;
}

void CTransmitMgr::UpdateResourceW(ResourceLists &lists, const std::wstring &platform)
{
    if (lists.empty())
        return;
    std::lock_guard lk(m_loginLock);
    m_unsent.push_back({std::move(lists), platform});
    lists.clear();
    auto resources = [](const Unsent &u) { return ResourcesOf(u.lists); };
    std::size_t waiting = 0;
    for (const auto &l : m_unsent)
        waiting += resources(l);
    bool dropped = false;
    while (m_unsent.size() > 1 &&
           (m_unsent.size() > m_options.maxUnsentLists || waiting > m_options.maxUnsentResources)) {
        waiting -= resources(m_unsent.front());
        m_unsent.pop_front();
        dropped = true;
    }
    if (!dropped && m_unsent.size() > m_options.maxUnsentLists) {
        m_unsent.pop_front();
        dropped = true;
    }
    if (dropped)
        LOG4CPLUS_WARN(MgrLog(), "the master is away: the oldest waiting catalogue resources were dropped");
    // While a failed publication backs off, a new one waits with the others.
    if (std::chrono::steady_clock::now() >= m_nextTry)
        SendUnsentLocked();
}

std::uint64_t CTransmitMgr::PublishAttempts() const
{
    std::lock_guard lk(m_loginLock);
    return m_publishAttempts;
}

void CTransmitMgr::SendUnsentLocked()
{
    if (!m_publisher) {
        if (!m_clientLibrary)
            return;
        if (!m_online && (LoginLocked() & 0xFFFFFFFFu)) {
            LOG4CPLUS_INFO(MgrLog(), "tvk service stop!\n");
        }
    }
    bool failed = !m_unsent.empty() && !m_publisher && !m_online;
    while (!m_unsent.empty() && (m_publisher || m_online)) {
        ResourceLists &lists = m_unsent.front().lists;
        const std::wstring platform = m_unsent.front().platform;
        std::uint64_t r = 0;
        ++m_publishAttempts;
        if (m_publisher) {
            r = m_publisher(lists);
        } else {
            std::wstring end;
            r = UpdateResourceSTLEx_s(&lists, end, PublishTimeoutMs(lists));
        }
        if (SomeNotStored(r)) {
            // The master tried every resource of the part and refused some
            // or all of them (a read-only or full store refuses all): sent
            // again it would be refused alike, for ever. Its answer names no
            // resource, so none of the part counts as held by the master:
            // the part is counted not confirmed for its platform. Its
            // refusals are the master's to log.
            const std::size_t count = ResourcesOf(lists);
            std::ostringstream text;
            text << "the master did not say it stored a catalogue part of " << count << " resources "
                 << PlatformText(platform) << " (result " << ResultText(r)
                 << ": some or all of it refused); none of it is taken as stored, and the part is not sent again";
            LOG4CPLUS_WARN(MgrLog(), text.str());
            PublicationRefusals &refusals = m_refusals[platform];
            refusals.unconfirmed += count;
            refusals.last = text.str();
            WritePlatformStatesLocked();
            m_unsent.pop_front();
            m_retryDelay = std::chrono::milliseconds(0);
            m_nextTry = {};
            continue;
        }
        if (MasterBusy(r)) {
            LOG4CPLUS_WARN(MgrLog(), "the master is busy with the service's requests: a catalogue part of "
                                         << ResourcesOf(lists) << " resources " << PlatformText(platform)
                                         << " waits and is sent again later");
            failed = true;
            break;
        }
        if (RefusedForWhatItHolds(r)) {
            const std::size_t count = ResourcesOf(lists);
            if (count > 1) {
                // Not sent again as it was: its halves go in its place, and
                // halved again until what is refused is one resource.
                LOG4CPLUS_WARN(MgrLog(), "the master refused a catalogue part of "
                                             << count << " resources " << PlatformText(platform) << " (result 0x"
                                             << std::hex << r << std::dec << "); it goes again in two halves");
                auto [first, second] = Halves(lists);
                m_unsent.pop_front();
                m_unsent.push_front({std::move(second), platform});
                m_unsent.push_front({std::move(first), platform});
                continue;
            }
            const TVK_RESOURCE_PTR resource = OnlyResource(lists);
            std::ostringstream text;
            text << "the master refused the catalogue resource "
                 << (resource ? "\"" + U8(resource->oid) + "\" (" + U8(resource->name) + ")" : std::string("?"))
                 << " " << PlatformText(platform) << " (result 0x" << std::hex << r << std::dec
                 << "); it is not sent again";
            LOG4CPLUS_ERROR(MgrLog(), text.str());
            PublicationRefusals &refusals = m_refusals[platform];
            refusals.resources += count;
            refusals.last = text.str();
            WritePlatformStatesLocked();
            m_unsent.pop_front();
            m_retryDelay = std::chrono::milliseconds(0);
            m_nextTry = {};
            continue;
        }
        // A stand-in publisher answers for the master with a plain 0.
        const bool stored = m_publisher ? (r & 0xFFFFFFFFu) == 0 : MasterStored(r);
        if (!stored) {
            LOG4CPLUS_INFO(MgrLog(), "failed to update resource to TVK Service! error : "
                                         << r << " (result " << ResultText(r) << "): the catalogue part of "
                                         << ResourcesOf(lists) << " resources " << PlatformText(platform)
                                         << " is not stored and is sent again later\n");
            if (!m_publisher)
                m_online = false; // logged in again before the next try
            failed = true;
            break;
        }
        LOG4CPLUS_INFO(MgrLog(), "success to update resource to TVK Service!\n");
        PublicationRefusals &answered = m_refusals[platform];
        answered.stored += ResourcesOf(lists);
        if (answered.resources != 0 || answered.unconfirmed != 0)
            WritePlatformStatesLocked(); // its item shows what is stored too
        m_unsent.pop_front();
        m_retryDelay = std::chrono::milliseconds(0);
        m_nextTry = {};
    }
    if (failed) {
        // Each failure doubles the wait before the next try: a master that
        // cannot take the lists is not sent them again every few seconds.
        m_retryDelay = m_retryDelay.count() == 0
                           ? m_options.loginRetry
                           : std::min(m_retryDelay * 2, std::max(m_options.maxRetryDelay, m_options.loginRetry));
        m_nextTry = std::chrono::steady_clock::now() + m_retryDelay;
    }
    // Waiting lists: a login is tried again on a timer. It runs on once
    // started (an empty round costs nothing): stopping it here, under the
    // login lock its own round takes, could wait for ever.
    if (!m_unsent.empty() && !m_retryRunning && m_clientLibrary) {
        if (!m_retryTimer)
            m_retryTimer = std::make_unique<LoginRetryTimer>(
                static_cast<unsigned>(std::max<long long>(1, m_options.loginRetry.count())), this);
        m_retryRunning = VSucceeded(m_retryTimer->CreateTimer());
    }
}

void CTransmitMgr::OnLoginRetry()
{
    std::lock_guard lk(m_loginLock);
    if (m_unsent.empty() || std::chrono::steady_clock::now() < m_nextTry)
        return;
    SendUnsentLocked();
}

} // namespace gbsrv
