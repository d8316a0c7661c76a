// The preview plug-in host (see VPS_PreviewPlugin.h).
#include "VPS_PreviewPlugin.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_Logger/TvkLoggerMgr.h>

#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <chrono>
#include <cwctype>

namespace vps {

namespace {

bool PathHas(const std::filesystem::path &path, const wchar_t *text)
{
    return path.wstring().find(text) != std::wstring::npos;
}

void LogEcho(const std::string &text)
{
    LOG4CPLUS_INFO(tvk_logger::CTvkLoggerMgr::GetLog("VPSRV"), text);
}

std::string EchoLine(const char *head, const std::wstring &wallId, const char *tail)
{
    return std::string(head) + shared::UTF16ToUTF8(wallId) + tail;
}

std::wstring LowerText(std::wstring s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return s;
}

// The models whose echo comes in parts that a merger puts together.
bool IsMergeModel(const VPWallEcho &echo)
{
    for (const WALL_ECHO_SRC_RESOURCE &s : echo.sources) {
        const std::wstring model = LowerText(s.model);
        for (const std::wstring *m : {&MORAVIK_NOXA5000_MODEL, &MORAVIK_DYRK5000_MODEL, &MORAVIK_VASK5000_MODEL,
                                      &MORAVIK_NOXA3000PLUS_MODEL, &MORAVIK_STELK5000_MODEL})
            if (model.find(LowerText(*m)) != std::wstring::npos)
                return true;
    }
    return false;
}

std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CPreviewPlugin::~CPreviewPlugin()
{
    StopWatcher();
    std::map<std::wstring, std::list<std::shared_ptr<CPluginEchoAgentGroup>>> echoes;
    {
        std::unique_lock g(m_echoLock);
        echoes.swap(m_echoes);
    }
    echoes.clear();
    std::map<std::wstring, std::shared_ptr<CPluginPreviewAgent>> previews;
    {
        std::lock_guard g(m_previewLock);
        previews.swap(m_previews);
    }
    previews.clear();
    m_api.reset(); // frees the library once no agent hook holds it
}

bool CPreviewPlugin::Load(const std::filesystem::path &path, std::list<std::wstring> &names)
{
    plexa::os::LoadResult loaded =
        plexa::os::LoadCheckedLibrary(path, {previewapi::kInit, previewapi::kUninit, previewapi::kName});
    if (!loaded.library)
        return false; // the loader logged why
    auto api = std::make_shared<PreviewPluginApi>();
    const plexa::os::SharedLibrary &lib = *loaded.library;
    api->init = lib.Function<Dll_Protocal_Init_t>(previewapi::kInit);
    api->uninit = lib.Function<Dll_Protocal_Uninit_t>(previewapi::kUninit);
    api->name = lib.Function<Dll_Protocal_Name_t>(previewapi::kName);
    api->createEcho = lib.Function<Dll_Protocal_CreateEchoInstance_t>(previewapi::kCreateEcho);
    api->destroyEcho = lib.Function<Dll_Protocal_DestroyEcho_t>(previewapi::kDestroyEcho);
    api->createPreview = lib.Function<Dll_Protocal_CreatePreviewInstance_t>(previewapi::kCreatePreview);
    api->destroyPreview = lib.Function<Dll_Protocal_DestroyPreview_t>(previewapi::kDestroyPreview);
    api->zoom = lib.Function<Dll_Protocal_Zoom_t>(previewapi::kZoom);
    api->query = lib.Function<Dll_Protocal_Query_t>(previewapi::kQuery);
    api->module = std::move(loaded.library);
    if (api->init() != 0)
        return false;
    std::list<std::wstring> served;
    api->name(&served);
    if (served.empty() && !PathHas(path, kNoxaPlugin) && !PathHas(path, kNoxaOldEchoPlugin))
        return false;
    names.splice(names.end(), served);
    m_api = std::move(api);
    m_uninitDone = false;
    return true;
}

bool CPreviewPlugin::UseBuiltIn(std::shared_ptr<PreviewPluginApi> api)
{
    if (!api || !api->init || !api->uninit || !api->name || api->init() != 0)
        return false;
    m_api = std::move(api);
    m_uninitDone = false;
    return true;
}

int CPreviewPlugin::CreatePreview(const PREVIEW_SIGNAL_RECORD &record, std::shared_ptr<IVideoImageReceiver> receiver)
{
    if (!m_api || !m_api->createPreview)
        return static_cast<int>(kStatusNoPreviewEntry);
    std::lock_guard g(m_previewLock);
    std::shared_ptr<CPluginPreviewAgent> &entry = m_previews[record.name];
    if (entry) {
        entry->AddReceiver(std::move(receiver));
        return 0;
    }
    // The host's reference: its release hook ends the plug-in's instance,
    // then gives the reference back. The hook keeps the library loaded.
    std::shared_ptr<PreviewPluginApi> api = m_api;
    std::shared_ptr<CPluginPreviewAgent> agent(new CPluginPreviewAgent(), [api](CPluginPreviewAgent *a) {
        if (api->destroyPreview)
            api->destroyPreview(a->handle);
        a->Release();
    });
    agent->AddReceiver(std::move(receiver));
    agent->moduleNumber = m_moduleNumber.load();
    const int result = m_api->createPreview(&agent->handle, &record, agent.get());
    if (result == 0)
        entry = std::move(agent);
    else
        m_previews.erase(record.name); // a later request tries again
    return result;
}

void CPreviewPlugin::Unload()
{
    std::map<std::wstring, std::shared_ptr<CPluginPreviewAgent>> previews;
    {
        std::lock_guard g(m_previewLock);
        previews.swap(m_previews);
    }
    previews.clear(); // the release hooks run here, outside the lock
    std::map<std::wstring, std::list<std::shared_ptr<CPluginEchoAgentGroup>>> echoes;
    {
        std::unique_lock g(m_echoLock);
        echoes.swap(m_echoes);
    }
    echoes.clear();
    StopWatcher();
    if (m_api && m_api->uninit && !m_uninitDone.exchange(true))
        m_api->uninit();
}

// ---- wall echoes ---------------------------------------------------------------------

int CPreviewPlugin::StartEcho(const VPWallEcho &echo, bool /*flag*/, CRemoteClient *connection,
                              const Normalized_Region * /*region*/)
{
    const bool mergeModel = IsMergeModel(echo);
    int result = static_cast<int>(kStatusNoEchoEntry);
    std::unique_lock lock(m_echoLock);
    const auto startWatcher = [&] {
        if (m_watcherRunning)
            return;
        if (m_watcher.joinable())
            m_watcher.join(); // it has ended itself (it takes no lock after clearing the flag)
        LogEcho("[EchoDestroy] thread started");
        {
            std::lock_guard w(m_wakeLock);
            m_watcherStop = false;
        }
        m_watcherRunning = true;
        m_watcher = std::thread([this] { WatchLoop(); });
    };
    if (!m_api || !m_api->createEcho) {
        startWatcher();
        return result;
    }
    auto record = std::make_shared<VPWallEcho>(echo);
    std::list<std::shared_ptr<CPluginEchoAgentGroup>> &groups = m_echoes[record->wallId];
    std::shared_ptr<CPluginEchoAgentGroup> group;
    if (!groups.empty()) {
        group = groups.front();
        if (group->AgentCount() > 0) {
            group->AddViewer(connection);
            return 0;
        }
    } else {
        group = std::make_shared<CPluginEchoAgentGroup>(record);
        groups.push_back(group);
    }
    // The instance count: a merge model's plug-in tells it (bounded, so a
    // plug-in cannot make the host create agents without end).
    unsigned count = 0;
    bool counted = true;
    if (mergeModel) {
        counted = m_api->query && (m_api->query(record.get(), &count), count > 0 && count <= kMaxEchoInstances);
    } else {
        count = static_cast<unsigned>(record->sources.size());
        const bool oldEcho = std::find(record->channels.begin(), record->channels.end(), 255) != record->channels.end();
        for (const WALL_ECHO_SRC_RESOURCE &s : record->sources) {
            if (s.model == L"Moravik ZYlo2.0")
                count = 1;
            if ((s.model == MORAVIK_NOXA3000_MODEL || s.model == MORAVIK_NOXA3400_MODEL) && !oldEcho)
                count = 1;
        }
    }
    if (!counted || count == 0) {
        // Nothing started: no empty group is left behind for the watcher.
        if (group->AgentCount() == 0) {
            groups.remove(group);
            if (groups.empty())
                m_echoes.erase(record->wallId);
        }
        startWatcher();
        return result;
    }
    std::shared_ptr<CMergeImages> merger = record->mergeMode > 0 ? std::make_shared<CMergeImages>(record->mergeMode)
                                                                 : nullptr;
    std::shared_ptr<PreviewPluginApi> api = m_api;
    bool anyZero = false, anyStarted = false;
    for (unsigned i = 0; i < count; ++i) {
        std::shared_ptr<CPluginEchoAgent> agent(new CPluginEchoAgent(merger, record, i), [api](CPluginEchoAgent *a) {
            if (api->destroyEcho)
                api->destroyEcho(a->handle, a);
            a->Release();
        });
        agent->moduleNumber = m_moduleNumber.load();
        agent->AddViewer(connection, 1);
        const int r = m_api->createEcho(&agent->handle, record.get(), i, agent.get());
        group->AddAgent(std::move(agent));
        anyZero = anyZero || r == 0;
        anyStarted = anyStarted || r == static_cast<int>(kStatusEchoAlreadyStarted);
        result = r;
    }
    if (anyZero)
        result = 0;
    else if (anyStarted)
        result = static_cast<int>(kStatusEchoAlreadyStarted);
    startWatcher();
    return result;
}

bool CPreviewPlugin::WatchPass(std::int64_t nowMs)
{
    std::list<std::shared_ptr<CPluginEchoAgentGroup>> expired;
    bool more = false;
    {
        std::unique_lock lock(m_echoLock);
        for (auto it = m_echoes.begin(); it != m_echoes.end();) {
            bool expire = false;
            for (const auto &group : it->second) {
                const std::vector<std::shared_ptr<CPluginEchoAgent>> agents = group->Agents();
                if (agents.empty())
                    continue;
                CPluginEchoAgent &first = *agents.front();
                const int viewers = first.ViewerCount();
                const std::int64_t idle = first.idleSinceMs.load();
                if (idle < 0) {
                    if (viewers == 0) {
                        first.idleSinceMs = nowMs;
                        LogEcho(EchoLine("[EchoDestroy:", it->first, "] the picture pull is to stop"));
                    }
                } else if (viewers == 0) {
                    expire = expire || nowMs - idle > m_idleLimitMs.load();
                } else {
                    first.idleSinceMs = -1;
                    LogEcho(EchoLine("[EchoDestroy:", it->first, "] requested again: the pull goes on"));
                }
            }
            if (!expire) {
                ++it;
                continue;
            }
            // Taken out here, dropped after the lock: the plug-in's destroy
            // calls never run under the echo lock.
            expired.splice(expired.end(), it->second);
            LogEcho(EchoLine("[EchoDestroy:", it->first, "] the picture pull stopped"));
            it = m_echoes.erase(it);
        }
        more = !m_echoes.empty();
    }
    expired.clear();
    return more;
}

void CPreviewPlugin::WatchLoop()
{
    for (;;) {
        {
            std::unique_lock w(m_wakeLock);
            if (m_wake.wait_for(w, std::chrono::milliseconds(m_watchPeriodMs.load()), [&] { return m_watcherStop; }))
                return;
        }
        if (WatchPass(NowMs()))
            continue;
        std::unique_lock lock(m_echoLock);
        if (m_echoes.empty()) {
            m_watcherRunning = false;
            LogEcho("[EchoDestroy] thread ended");
            return; // no lock is taken after the flag is cleared
        }
    }
}

void CPreviewPlugin::StopWatcher()
{
    {
        std::lock_guard w(m_wakeLock);
        m_watcherStop = true;
    }
    m_wake.notify_all();
    std::thread watcher;
    {
        std::unique_lock lock(m_echoLock);
        watcher = std::move(m_watcher);
        m_watcherRunning = false;
    }
    if (watcher.joinable())
        watcher.join();
}

void CPreviewPlugin::SetWatchTimes(int periodMs, int idleLimitMs)
{
    m_watchPeriodMs = periodMs;
    m_idleLimitMs = idleLimitMs;
}

bool CPreviewPlugin::WatcherRunning() const
{
    std::shared_lock lock(m_echoLock);
    return m_watcherRunning;
}

std::size_t CPreviewPlugin::EchoCount() const
{
    std::shared_lock lock(m_echoLock);
    return m_echoes.size();
}

std::shared_ptr<CPluginEchoAgentGroup> CPreviewPlugin::EchoGroup(const std::wstring &wallId) const
{
    std::shared_lock lock(m_echoLock);
    auto it = m_echoes.find(wallId);
    return it == m_echoes.end() || it->second.empty() ? nullptr : it->second.front();
}

std::size_t CPreviewPlugin::PreviewCount() const
{
    std::lock_guard g(m_previewLock);
    return m_previews.size();
}

std::shared_ptr<CPluginPreviewAgent> CPreviewPlugin::PreviewAgent(const std::wstring &name) const
{
    std::lock_guard g(m_previewLock);
    auto it = m_previews.find(name);
    return it == m_previews.end() ? nullptr : it->second;
}

} // namespace vps
