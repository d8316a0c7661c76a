// The GB28181 PTZ plug-in (see PtzMgr.h).
#include "PtzMgr.h"

#include "GbLog.h"

#include <GB28181CmdProtocol/GB28181CmdProtocol.h>

#include <QSV_CommonHelper/ConfigItems.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_NetworkHelper/Resolve.h>
#include <QSV_ResourceRecords/ConnectValues.h>

#include <pugixml.hpp>

#include <cwchar>

namespace gbptz {

namespace {

// The fallback stands in for an absent key only; a key stored with an empty value yields the empty
// text.
std::wstring ExtraOf(const StringMap &extra, const wchar_t *key, const std::wstring &fallback = {})
{
    auto it = extra.find(key);
    return it == extra.end() ? fallback : it->second;
}

// Reads leading digits as a port and ignores what follows them: "6071x" gives 6071, while "abc",
// "-1" and "70000" give the fallback. Zero is accepted.
int DecimalOf(const std::wstring &text, int fallback)
{
    if (text.empty())
        return fallback;
    wchar_t *end = nullptr;
    const long value = std::wcstol(text.c_str(), &end, 10);
    if (end == text.c_str() || value < 0 || value > 65535)
        return fallback;
    return static_cast<int>(value);
}

constexpr unsigned kSupervisionPeriodMs = 250;

} // namespace

CGB28181PtzMgr::CGB28181PtzMgr() = default;

// Harmless after an explicit Uninit, which leaves no clients, runtime or supervisor behind to
// release twice.
CGB28181PtzMgr::~CGB28181PtzMgr() { Uninit(); }

CGB28181PtzMgr &CGB28181PtzMgr::Instance()
{
    static CGB28181PtzMgr mgr;
    return mgr;
}

void CGB28181PtzMgr::SetConfigFolder(const std::wstring &folder)
{
    std::lock_guard lk(m_lock);
    m_configFolder = folder;
    // File names are appended directly to the folder, so "/opt/cfg" is kept as "/opt/cfg/". An
    // empty folder stays empty, which makes Folder use the module path again.
    if (!m_configFolder.empty() && m_configFolder.back() != L'/')
        m_configFolder += L'/';
}

// Takes no lock itself: CameraModels and Control reach it with m_lock held, and locking that
// non-recursive mutex again would deadlock.
std::wstring CGB28181PtzMgr::Folder() const
{
    if (!m_configFolder.empty())
        return m_configFolder;
    const std::wstring *module = GetModulePath();
    return module ? *module : L"./";
}

int CGB28181PtzMgr::Init()
{
    std::lock_guard lk(m_lock);
    // A repeated Init reports success and keeps the running runtime and its clients.
    if (m_runtime)
        return 0;
    std::string local = "127.0.0.1";
    std::string resolved;
    if (vasync::ResolveIPv4("localhost", resolved))
        local = resolved;
    m_localAddress = shared::UTF8ToUTF16(local);
    auto runtime = std::make_unique<CVIoRuntime>();
    if (!VSucceeded(runtime->Start(2)))
        return -1;
    // Stored only once started, because a non-null m_runtime is what marks the plug-in as
    // initialised. After a failed start it stays null and Init can be tried again.
    m_runtime = std::move(runtime);
    m_supervisor = std::make_shared<gblink::CLinkSupervisor>(kSupervisionPeriodMs, m_runtime.get());
    m_supervisor->CreateTimer();
    return 0;
}

// Clients are closed and the members emptied under the lock, then the timer and runtime are
// stopped outside it. A command arriving in between finds no runtime and gets no client, instead
// of using one that is stopping.
void CGB28181PtzMgr::Uninit()
{
    std::unique_ptr<CVIoRuntime> runtime;
    std::shared_ptr<gblink::CLinkSupervisor> supervisor;
    {
        std::lock_guard lk(m_lock);
        for (auto &[address, client] : m_clients)
            client->Close();
        m_clients.clear();
        runtime = std::move(m_runtime);
        supervisor = std::move(m_supervisor);
    }
    if (supervisor)
        supervisor->DestroyTimer();
    supervisor.reset(); // before its runtime stops
    if (runtime)
        runtime->Stop();
}

void CGB28181PtzMgr::CameraModels(std::list<std::wstring> &models) const
{
    std::wstring folder;
    {
        // The lock covers only the folder's copy, so loading the file does not hold up PTZ
        // commands.
        std::lock_guard lk(m_lock);
        folder = Folder();
    }
    pugi::xml_document doc;
    if (!doc.load_file(shared::UTF16ToUTF8(folder + L"SERVERCONFIG.xml").c_str()))
        return;
    const pugi::xml_node device = configitems::FindConfigItem(doc, L"GB28181").child("device");
    std::vector<std::wstring> entries;
    // Each child element keeps its place in the list: an element not named "item" adds an empty
    // string, while comments and text add nothing. An item "A" followed by another element gives
    // "A" and "".
    for (pugi::xml_node c = device.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            entries.push_back(std::string(c.name()) == "item" ? shared::UTF8ToUTF16(c.attribute("value").value())
                                                              : std::wstring());
    models.insert(models.end(), entries.begin(), entries.end());
}

// Reads the file on every call, so a changed port counts from the next command. A missing or
// invalid value gives 0.
int CGB28181PtzMgr::DefaultPort() const
{
    std::wstring text;
    configitems::ReadConfigItemAt(Folder() + L"ServiceMgrConfig.xml", L"GB28181_SRV_PORT", L"", text);
    return DecimalOf(text, 0);
}

SignalTarget CGB28181PtzMgr::TargetOf(const SIGNAL_RESOURCE &signal, bool withFallbacks) const
{
    SignalTarget t;
    // The local address is empty until Init has resolved it.
    t.address = m_localAddress.empty() ? L"127.0.0.1" : m_localAddress;
    t.port = DefaultPort();
    const bool onvif = signal.model == L"ONVIF";
    const StringMap &extra = signal.extra;
    // The keys of where the commands go are the table's (ConnectValues.h):
    // a change of them takes the right a device change takes.
    using namespace connectvalues;
    t.address = ExtraOf(extra, onvif ? kOnvifPtzServiceHost : kGbServiceHost, t.address);
    // A port of "7000" in the signal wins over the configured one; an absent or unusable one, such
    // as "70000", leaves the default in place.
    t.port = DecimalOf(ExtraOf(extra, onvif ? kOnvifPtzServicePort : kGbServicePort), t.port);
    const gbproto::GbResourceId id = gbproto::ParseGbResourceId(signal.oid);
    t.platformId = id.subPlatformId;
    t.deviceId = id.channelId;
    if (onvif)
        t.hostAddress = ExtraOf(extra, kHostIp, L"127.0.0.1");
    // Fallbacks fill only what is still empty, so identifiers parsed from the oid take precedence
    // over the extra values.
    if (withFallbacks) {
        if (t.platformId.empty())
            t.platformId = ExtraOf(extra, L"platformID");
        if (t.deviceId.empty())
            t.deviceId = ExtraOf(extra, L"deviceID");
        if (t.hostAddress.empty())
            t.hostAddress = ExtraOf(extra, kHostIp);
    }
    return t;
}

// The caller must hold m_lock until its command is done. Clients are keyed by address alone, so
// signals with the same address and different ports share one client, which SetTarget points at
// the current signal's port each time.
std::shared_ptr<gblink::CGB28181PtzClient> CGB28181PtzMgr::EnsureClientLocked(const SignalTarget &target)
{
    // Checked before the table is touched, since the operator[] below would otherwise leave a null
    // entry that Uninit would dereference.
    if (!m_runtime)
        return nullptr;
    auto &client = m_clients[target.address];
    if (!client)
        client = gblink::CGB28181PtzClient::Create(m_runtime.get(), m_supervisor);
    std::string host;
    w2s(target.address.c_str(), static_cast<int>(target.address.size()), host);
    client->SetTarget(host, target.port);
    return client;
}

devctl::Result CGB28181PtzMgr::Control(const devctl::PtzCommand &command, const std::shared_ptr<TVK_RESOURCE> &camera,
                                       bool withFallbacks)
{
    std::lock_guard lk(m_lock);
    // The cast gives null both for a null camera and for a resource of another type, so both leave
    // here without creating a client.
    const auto *signal = dynamic_cast<const SIGNAL_RESOURCE *>(camera.get());
    if (!signal)
        return 0;
    const SignalTarget target = TargetOf(*signal, withFallbacks);
    auto client = EnsureClientLocked(target);
    if (!client)
        return 0;
    if (withFallbacks)
        GB_LOG_DEBUG(L"****ptz:subid={0} devID={1} ip={2}", target.platformId, target.deviceId, target.hostAddress);
    return client->PtzControl(command.action, command.speed, command.stop, target.platformId, target.deviceId,
                              target.hostAddress);
}

devctl::Result CGB28181PtzMgr::UpdateSubPlatform(const std::shared_ptr<TVK_RESOURCE> &camera)
{
    std::lock_guard lk(m_lock);
    const auto *signal = dynamic_cast<const SIGNAL_RESOURCE *>(camera.get());
    if (!signal)
        return ~devctl::Result(0);
    auto client = EnsureClientLocked(TargetOf(*signal, false));
    // Without a runtime there is no client and the update is skipped, yet the result is still 0;
    // only a resource that is not a signal is reported as a failure.
    if (client)
        client->UpdateSubPlatform(*signal);
    return 0;
}

std::size_t CGB28181PtzMgr::ClientCount() const
{
    std::lock_guard lk(m_lock);
    return m_clients.size();
}

// Only looks up and never creates a client. The returned pointer keeps the client object alive
// beyond Uninit, but closed.
std::shared_ptr<gblink::CGB28181PtzClient> CGB28181PtzMgr::ClientFor(const std::wstring &address) const
{
    std::lock_guard lk(m_lock);
    auto it = m_clients.find(address);
    return it == m_clients.end() ? nullptr : it->second;
}

} // namespace gbptz
