// The preview plug-in host: one CPreviewPlugin per loaded library of
// "plugins/" beside the service (PreviewPluginApi.h is the interface). It
// loads the library through the platform's checked loader (owner and write
// bits, the required exports), asks it for the model names it serves, and
// starts preview instances for signals, one CPluginPreviewAgent per signal
// name; a second viewer of the same signal joins that agent. Wall echoes
// run one CPluginEchoAgent per instance in a CPluginEchoAgentGroup per wall
// (the echo table); a second viewer of the wall joins every agent. The
// idle-echo watcher, a thread of the plug-in that runs while the echo table
// is not empty, ends echoes nobody has watched for two passes.
//
// Locks: the preview lock guards the preview table, the echo lock the echo
// table and the watcher; the plug-in's create calls run under them (a
// plug-in must not call back into the host's start from them). An agent's
// release hook (the plug-in's destroy call, then Release) runs on whatever
// thread drops the last shared reference: Unload and the watcher take
// entries out under the lock and drop them after releasing it.
#pragma once

#include "VPS_EchoAgent.h"
#include "VPS_PreviewAgent.h"

#include <QSV_VideoImage/PreviewPluginApi.h>
#include <plexa_os/Library.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <thread>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vps {

// The entry points of one library (null when it lacks one) and the library.
struct PreviewPluginApi {
    Dll_Protocal_Init_t init = nullptr;
    Dll_Protocal_Uninit_t uninit = nullptr;
    Dll_Protocal_Name_t name = nullptr;
    Dll_Protocal_CreateEchoInstance_t createEcho = nullptr;
    Dll_Protocal_DestroyEcho_t destroyEcho = nullptr;
    Dll_Protocal_CreatePreviewInstance_t createPreview = nullptr;
    Dll_Protocal_DestroyPreview_t destroyPreview = nullptr;
    Dll_Protocal_Zoom_t zoom = nullptr;
    Dll_Protocal_Query_t query = nullptr;
    std::unique_ptr<plexa::os::SharedLibrary> module;
};

inline constexpr std::uint32_t kStatusNoEchoEntry = 0x6054;
inline constexpr std::uint32_t kStatusNoPreviewEntry = 0x6055;
inline constexpr std::uint32_t kStatusEchoAlreadyStarted = 0x6046;
// A merge-model echo's instance count beyond this is refused as a failed start.
inline constexpr unsigned kMaxEchoInstances = 64;

// The special file names of the Noxa echo plug-ins, kept under these names
// even when they name no model.
inline constexpr const wchar_t *kNoxaPlugin = L"Noxa.so";
inline constexpr const wchar_t *kNoxaOldEchoPlugin = L"NoxaEcho_Old.so";

class CPreviewPlugin {
public:
    CPreviewPlugin() = default;
    virtual ~CPreviewPlugin();
    CPreviewPlugin(const CPreviewPlugin &) = delete;
    CPreviewPlugin &operator=(const CPreviewPlugin &) = delete;

    // Loads the library, checks and initialises it, and appends the model
    // names it serves. False (the library freed) when the loader refuses it
    // (one log line), its init fails, or it serves no model and is not one
    // of the Noxa echo plug-ins.
    bool Load(const std::filesystem::path &path, std::list<std::wstring> &names);
    // The same for entry points inside the service (no library): false when
    // a required one is missing or its init fails.
    bool UseBuiltIn(std::shared_ptr<PreviewPluginApi> api);

    // Starts the signal's preview for the receiver: 0, the plug-in's own
    // result, or 0x6055 without a create entry.
    int CreatePreview(const PREVIEW_SIGNAL_RECORD &record, std::shared_ptr<IVideoImageReceiver> receiver);

    // Ends every preview and calls the plug-in's uninit once, however often
    // it is called (once per name the plug-in is registered under).
    void Unload();

    // Starts the wall echo for the viewer connection, or adds the viewer to
    // every agent of a running one (0 without calling the plug-in). 0 when
    // any instance started, else 0x6046 when one answered so, else the last
    // result; 0x6054 without an echo create entry (or, for a merge model,
    // without a query entry or with a count of 0 or above 64).
    int StartEcho(const VPWallEcho &echo, bool flag, CRemoteClient *connection, const Normalized_Region *region);
    // One watcher pass at the time given (ms): notes idle echoes, ends those
    // idle for more than the idle limit, cancels the note of one watched
    // again. True while the echo table is not empty.
    bool WatchPass(std::int64_t nowMs);
    // The watcher's period and idle limit (5000 and 3000 ms; tests change
    // them).
    void SetWatchTimes(int periodMs, int idleLimitMs);
    bool WatcherRunning() const;
    std::size_t EchoCount() const;
    std::shared_ptr<CPluginEchoAgentGroup> EchoGroup(const std::wstring &wallId) const;

    std::uint32_t ModuleNumber() const { return m_moduleNumber.load(); }
    void SetModuleNumber(std::uint32_t number) { m_moduleNumber = number; }
    bool HasEchoEntry() const { return m_api && m_api->createEcho; }
    std::size_t PreviewCount() const;
    // The agent of a signal name (tests), or null.
    std::shared_ptr<CPluginPreviewAgent> PreviewAgent(const std::wstring &name) const;

private:
    void WatchLoop();
    void StopWatcher();

    std::shared_ptr<PreviewPluginApi> m_api;
    std::atomic<bool> m_uninitDone{false};
    mutable std::mutex m_previewLock;
    std::map<std::wstring, std::shared_ptr<CPluginPreviewAgent>> m_previews;
    mutable std::shared_mutex m_echoLock;
    std::map<std::wstring, std::list<std::shared_ptr<CPluginEchoAgentGroup>>> m_echoes;
    std::atomic<std::uint32_t> m_moduleNumber{0};
    // The watcher: runs while the echo table is not empty; its flag and
    // thread are guarded by the echo lock, the wake-up by its own mutex.
    std::thread m_watcher;
    bool m_watcherRunning = false;
    bool m_watcherStop = false;
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    std::atomic<int> m_watchPeriodMs{5000};
    std::atomic<int> m_idleLimitMs{3000};
};

} // namespace vps
