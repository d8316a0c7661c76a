// The GB28181 preview plug-in's manager (see PreviewMgr.h).
#include "PreviewMgr.h"

#include "GbLog.h"

#include <GB28181CmdProtocol/GB28181CmdProtocol.h>

#include <QSV_CommonHelper/ConfigItems.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_ResourceRecords/ConnectValues.h>

#include <pugixml.hpp>

#include <cwchar>

namespace gbpreview {

namespace {

// A missing key and an empty value look the same to the callers, so they test for empty only.
std::wstring ParamOf(const PreviewParamTable &params, const wchar_t *key)
{
    auto it = params.find(key);
    return it == params.end() ? std::wstring() : it->second;
}

bool LoadPreviewConfig(const std::wstring &folder, pugi::xml_document &doc)
{
    // Plain concatenation, so the folder must already end with a separator; SetConfigFolder adds
    // one and the "./" fallback has one.
    const std::wstring path = folder + L"PreviewConfig.xml";
    return doc.load_file(shared::UTF16ToUTF8(path).c_str());
}

// Ties one reference of the host's event object to the shared pointer: AddRef now, Release when
// the last copy goes. The event must not be null, which CreatePreview checks first.
std::shared_ptr<IPluginEvent> HoldEvent(IPluginEvent *event)
{
    event->AddRef();
    return std::shared_ptr<IPluginEvent>(event, [](IPluginEvent *e) { e->Release(); });
}

constexpr unsigned kSupervisionPeriodMs = 250;

// What a preview's play is told by the service: a refusal (its words), or
// no answer within the link's bound, fails the preview for its viewers
// (a result message of the answer's status) and is logged with the reason.
gblink::CAnswerTable::Handler PlayAnswerHandler(std::shared_ptr<IPluginEvent> owner, std::wstring signal,
                                                std::uint16_t port)
{
    // The handler owns a share of the event, so the event outlives its preview for as long as the
    // handler is kept. OnMessage takes two ints, so the 64-bit status is split: 0x0000000500000191
    // goes out as 0x191 (low half) and 5 (high half).
    return [owner = std::move(owner), signal = std::move(signal), port](const gblink::ServiceAnswer &answer) {
        if (answer.Succeeded())
            return;
        GB_LOG_WARN(L"GB28181 preview of {0} (RTP port {1}) failed: {2}", signal, port, answer.reason);
        owner->OnMessage(1, static_cast<int>(answer.status & 0xFFFFFFFFu), static_cast<int>(answer.status >> 32),
                         nullptr, 0);
    };
}

} // namespace

void SignalIds(const std::wstring &signalId, std::wstring &deviceId, std::wstring &subPlatformId)
{
    // The channel part of the identifier, not its platform part, becomes the play's device id.
    const gbproto::GbResourceId id = gbproto::ParseGbResourceId(signalId);
    deviceId = id.channelId;
    subPlatformId = id.subPlatformId;
}

std::uint16_t ServicePort(const PreviewParamTable &params)
{
    // The keys of the service are the table's (ConnectValues.h): a change
    // of them takes the right a device change takes.
    const std::wstring text = ParamOf(params, connectvalues::kGbServicePort);
    if (text.empty())
        return gblink::kDefaultPort;
    wchar_t *end = nullptr;
    // wcstoul reports overflow only through errno and never clears it, so an older error would
    // otherwise be taken for this one.
    errno = 0;
    const unsigned long value = std::wcstoul(text.c_str(), &end, 10);
    // No leading digits leave end at the start of the text. "-1" wraps to a huge value and falls
    // to the default through the upper bound; "5060x" gives 5060, because parsing stops at the
    // first non-digit.
    if (errno != 0 || end == text.c_str() || value == 0 || value > 65535)
        return gblink::kDefaultPort;
    return static_cast<std::uint16_t>(value);
}

CGB28181Mgr::CGB28181Mgr() = default;

// After an explicit Uninit this second call finds empty maps and null pointers and has nothing
// left to close.
CGB28181Mgr::~CGB28181Mgr() { Uninit(); }

CGB28181Mgr &CGB28181Mgr::Instance()
{
    static CGB28181Mgr mgr;
    return mgr;
}

void CGB28181Mgr::SetConfigFolder(const std::wstring &folder)
{
    // "/etc/gb" becomes "/etc/gb/". An empty folder stays empty, which makes Init and Names fall
    // back to the module path.
    m_configFolder = folder;
    if (!m_configFolder.empty() && m_configFolder.back() != L'/')
        m_configFolder += L'/';
}

int CGB28181Mgr::Init()
{
    std::lock_guard lk(m_lock);
    if (m_configFolder.empty()) {
        const std::wstring *module = GetModulePath();
        m_configFolder = module ? *module : L"./";
    }
    pugi::xml_document doc;
    // Reset first, so a missing file or item means pack mode even when an earlier Init had chosen
    // marker mode.
    m_markerMode = false;
    if (LoadPreviewConfig(m_configFolder, doc)) {
        const pugi::xml_node item = configitems::FindConfigItem(doc, L"GB28181Parse2", "preview");
        // Only the exact text "false" selects the marker-bit parser.
        m_markerMode = item && std::string(item.attribute("value").value()) == "false";
    }
    m_initialised = true;
    return 0;
}

// Under the manager lock. The runtime's threads start with the first
// instance, so a plug-in loaded and never used runs none.
bool CGB28181Mgr::EnsureRuntimeLocked()
{
    if (m_runtime)
        return true;
    // Kept in a local until Start succeeds: after a failure m_runtime is still null and the next
    // creation tries again.
    auto runtime = std::make_unique<CVIoRuntime>();
    if (!VSucceeded(runtime->Start(2)))
        return false;
    m_runtime = std::move(runtime);
    m_supervisor = std::make_shared<gblink::CLinkSupervisor>(kSupervisionPeriodMs, m_runtime.get());
    m_supervisor->CreateTimer();
    return true;
}

int CGB28181Mgr::Names(std::list<std::wstring> &names) const
{
    std::wstring folder;
    {
        // Only the copy is made under the lock; the file is read and parsed without holding up
        // previews.
        std::lock_guard lk(m_lock);
        folder = m_configFolder;
    }
    if (folder.empty()) {
        const std::wstring *module = GetModulePath();
        folder = module ? *module : L"./";
    }
    try {
        pugi::xml_document doc;
        if (!LoadPreviewConfig(folder, doc))
            return 0;
        const pugi::xml_node item = configitems::FindConfigItem(doc, L"GB28181", "preview");
        const pugi::xml_node model = item.child("model");
        std::size_t count = 0;
        for (pugi::xml_node c = model.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                ++count;
        std::vector<std::wstring> entries(count);
        std::size_t at = 0;
        for (pugi::xml_node c = model.child("item"); c && at < count; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            entries[at++] = shared::UTF8ToUTF16(c.attribute("value").value());
        }
        // Appended in one step after every text is converted, so an exception on the way leaves
        // the caller's list as it was.
        names.insert(names.end(), entries.begin(), entries.end());
    } catch (...) {
    }
    return 0;
}

std::uint16_t CGB28181Mgr::Advance(std::uint16_t port) const
{
    // Tests against 65533 before adding, so the sum cannot overflow: 65532 gives 65534, and 65533
    // or 65534 wrap to 5500.
    return port >= kLastRtpPort - 1 ? kFirstRtpPort : static_cast<std::uint16_t>(port + 2);
}

int CGB28181Mgr::CreatePreview(std::uint32_t *handle, const PREVIEW_SIGNAL_RECORD &record, IPluginEvent *event)
{
    GB_LOG_DEBUG(L"GB28181Preview=========OpenPreviewInstance=======");
    if (!handle || !event)
        return -1;
    const PreviewParamTable &params = record.Params();
    const std::wstring ip = ParamOf(params, connectvalues::kGbServiceHost);
    if (ip.empty()) {
        GB_LOG_DEBUG(L"miss ip...");
        return -1;
    }
    // Must come before the lock below, because Init takes the same non-recursive mutex. The flag
    // is atomic so that it can be read here without the lock.
    if (!m_initialised)
        Init();
    const std::uint16_t servicePort = ServicePort(params);
    std::shared_ptr<IPluginEvent> owner = HoldEvent(event);
    std::string address;
    // The narrow form of the host is the key of m_clients. The port is not part of the key, so a
    // link already open to this address is reused with the port it was made with.
    w2s(ip.c_str(), static_cast<int>(ip.size()), address);

    std::lock_guard lk(m_lock);
    if (!EnsureRuntimeLocked())
        return -1;
    // A session on the next even port that is free; one full turn without
    // one fails the instance.
    constexpr int kTurn = (kLastRtpPort - kFirstRtpPort) / 2 + 1;
    std::shared_ptr<CGB28181RTPSession> session;
    // Works on a copy, so a full turn without a free port leaves m_nextPort unchanged, and the
    // warning below can name where the search began.
    std::uint16_t port = m_nextPort;
    for (int attempt = 0; attempt < kTurn && !session; ++attempt) {
        // A port of one of our own sessions is skipped without making a session for it; a port
        // that Create rejects is logged and passed over in the same way.
        if (m_sessions.count(port)) {
            port = Advance(port);
            continue;
        }
        auto candidate = std::make_shared<CGB28181RTPSession>(port, m_markerMode, m_runtime.get());
        if (candidate->Create() == 0) {
            session = std::move(candidate);
            break;
        }
        GB_LOG_DEBUG(L"RTP error:{0}", shared::UTF8ToUTF16(candidate->ErrorText()));
        port = Advance(port);
    }
    if (!session) {
        GB_LOG_WARN(L"GB28181 preview: no free RTP port from {0}", m_nextPort);
        return -1;
    }
    // Stored before the link is tried: if Connect fails, the next creation starts again at this
    // port. Success moves the counter on at the end.
    m_nextPort = port;

    auto play = std::make_shared<gblink::GB28181_PLAY_PARAM>();
    SignalIds(record.oid, play->device_id, play->subPlatform_id);
    play->media_recv_ip = ip;
    play->media_recv_port = port;

    std::shared_ptr<gblink::CGB28181Client> client;
    auto known = m_clients.find(address);
    if (known != m_clients.end()) {
        client = known->second;
        session->AttachClient(client, owner);
        // The shared link is already set up, so there is no SetHost or Connect here.
        client->Play(play, PlayAnswerHandler(owner, record.oid, port));
    } else {
        client = gblink::CGB28181Client::Create(gblink::CGB28181Client::Policy::Preview, m_runtime.get(), m_supervisor);
        client->SetHost(address, servicePort);
        session->AttachClient(client, owner);
        // The play is recorded first: the connect that completes sends it.
        client->Play(play, PlayAnswerHandler(owner, record.oid, port));
        if (client->Connect() != 0) {
            GB_LOG_WARN(L"GB28181 preview: cannot connect to {0}:{1}", ip, servicePort);
            // Nothing has been entered in the maps yet, so closing the client and the session
            // undoes the whole attempt; the caller's handle is not written and the next creation
            // makes a new link.
            client->Close();
            session->BYEDestroy(std::chrono::milliseconds(0), {});
            return -1;
        }
        m_clients[address] = client;
    }
    m_sessions[port] = session;
    m_lastSession = session;
    auto preview = std::make_shared<CGB28181Preview>();
    preview->client = client;
    preview->event = owner;
    preview->port = port;
    // Handle 0 is never given out. After 0xFFFFFFFF the counter wraps to 0; the next call draws 0,
    // discards it and takes 1.
    std::uint32_t h = m_nextHandle++;
    if (h == 0)
        h = m_nextHandle++;
    m_previews[h] = preview;
    m_ports[h] = port;
    m_nextPort = Advance(port);
    *handle = h;
    return 0;
}

// The caller holds m_lock. The play is withdrawn from the link first, then the session is ended
// and the records are erased. The client stays in m_clients even when its last preview goes, so a
// later preview of the same address finds the link; only Uninit closes it.
void CGB28181Mgr::DestroyLocked(std::uint32_t handle)
{
    auto p = m_previews.find(handle);
    if (p == m_previews.end())
        return;
    auto portIt = m_ports.find(handle);
    if (portIt == m_ports.end())
        return;
    const std::uint16_t port = portIt->second;
    if (p->second->client)
        p->second->client->Unplay(port);
    auto s = m_sessions.find(port);
    if (s != m_sessions.end()) {
        s->second->BYEDestroy(std::chrono::milliseconds(1000), {});
        // m_lastSession is a second owner; without the reset it would keep the ended session
        // alive.
        if (m_lastSession == s->second)
            m_lastSession.reset();
        m_sessions.erase(s);
    }
    m_previews.erase(p);
    m_ports.erase(portIt);
}

void CGB28181Mgr::DestroyPreview(std::uint32_t handle)
{
    std::lock_guard lk(m_lock);
    DestroyLocked(handle);
}

// Works in two stages: under the lock everything is ended and the maps are emptied, then the timer
// and the runtime are shut down without it. The manager can be used again afterwards, since the
// next creation reads the configuration anew and starts a new runtime.
void CGB28181Mgr::Uninit()
{
    std::unique_ptr<CVIoRuntime> runtime;
    std::shared_ptr<gblink::CLinkSupervisor> supervisor;
    {
        std::lock_guard lk(m_lock);
        // The handles are copied first because DestroyLocked erases from m_previews, which would
        // invalidate the iterator of a loop over it.
        std::vector<std::uint32_t> handles;
        for (const auto &[h, p] : m_previews)
            handles.push_back(h);
        for (std::uint32_t h : handles)
            DestroyLocked(h);
        for (auto &[port, s] : m_sessions)
            s->BYEDestroy(std::chrono::milliseconds(0), {});
        m_sessions.clear();
        m_previews.clear();
        m_ports.clear();
        m_lastSession.reset();
        for (auto &[address, c] : m_clients)
            c->Close();
        m_clients.clear();
        // Moved out so that Stop, which joins, runs without m_lock; a callback waiting for that
        // lock would otherwise never finish. The members are left null, which is what
        // EnsureRuntimeLocked tests.
        runtime = std::move(m_runtime);
        supervisor = std::move(m_supervisor);
        m_initialised = false;
    }
    if (supervisor)
        supervisor->DestroyTimer();
    // The timer goes before its runtime stops: a timer object left over a
    // stopped runtime keeps the runtime's resources alive.
    supervisor.reset();
    // Closes what is still open on it, runs the last callbacks and joins.
    if (runtime)
        runtime->Stop();
}

std::size_t CGB28181Mgr::ClientCount() const
{
    std::lock_guard lk(m_lock);
    return m_clients.size();
}

std::size_t CGB28181Mgr::PreviewCount() const
{
    std::lock_guard lk(m_lock);
    return m_previews.size();
}

std::shared_ptr<gblink::CGB28181Client> CGB28181Mgr::ClientFor(const std::string &address) const
{
    std::lock_guard lk(m_lock);
    auto it = m_clients.find(address);
    // The returned pointer is a share taken under the lock, so the client stays alive for the
    // caller even if Uninit drops it from the map.
    return it == m_clients.end() ? nullptr : it->second;
}

std::shared_ptr<CGB28181RTPSession> CGB28181Mgr::SessionOf(std::uint32_t handle) const
{
    std::lock_guard lk(m_lock);
    auto p = m_ports.find(handle);
    if (p == m_ports.end())
        return nullptr;
    // Sessions are keyed by port, so the handle is resolved in two steps: handle to port, then
    // port to session.
    auto s = m_sessions.find(p->second);
    return s == m_sessions.end() ? nullptr : s->second;
}

std::uint16_t CGB28181Mgr::PortOf(std::uint32_t handle) const
{
    std::lock_guard lk(m_lock);
    auto p = m_ports.find(handle);
    // 0 stands for an unknown handle; real ports start at 5500.
    return p == m_ports.end() ? 0 : p->second;
}

std::uint16_t CGB28181Mgr::NextPort() const
{
    std::lock_guard lk(m_lock);
    return m_nextPort;
}

void CGB28181Mgr::SetNextPortForTest(std::uint16_t port)
{
    std::lock_guard lk(m_lock);
    m_nextPort = port;
}

} // namespace gbpreview
