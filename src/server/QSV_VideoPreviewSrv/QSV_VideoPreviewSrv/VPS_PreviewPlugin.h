// The preview plug-in host: one CPreviewPlugin per loaded library of
// "plugins/" beside the service (PreviewPluginApi.h is the interface). It
// loads the library through the platform's checked loader (owner and write
// bits, the required exports), asks it for the model names it serves, and
// starts preview instances for signals, one CPluginPreviewAgent per signal
// name; a second viewer of the same signal joins that agent.
//
// Wall echoes (the echo agents, the image merger and the idle-echo watcher)
// are not part of this build: the command server answers every wall id as
// unknown.
//
// Locks: the preview lock guards the preview table; the plug-in's create call
// runs under it (a plug-in must not call back into the host's start from it).
// An agent's release hook (the plug-in's destroy call, then Release) runs on
// whatever thread drops the last shared reference; Unload drops the table
// after releasing the lock.
#pragma once

#include "VPS_PreviewAgent.h"

#include <QSV_VideoImage/PreviewPluginApi.h>
#include <plexa_os/Library.h>

#include <atomic>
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

    // Starts the signal's preview for the receiver: 0, the plug-in's own
    // result, or 0x6055 without a create entry.
    int CreatePreview(const PREVIEW_SIGNAL_RECORD &record, std::shared_ptr<IVideoImageReceiver> receiver);

    // Ends every preview and calls the plug-in's uninit once, however often
    // it is called (once per name the plug-in is registered under).
    void Unload();

    std::uint32_t ModuleNumber() const { return m_moduleNumber.load(); }
    void SetModuleNumber(std::uint32_t number) { m_moduleNumber = number; }
    bool HasEchoEntry() const { return m_api && m_api->createEcho; }
    std::size_t PreviewCount() const;
    // The agent of a signal name (tests), or null.
    std::shared_ptr<CPluginPreviewAgent> PreviewAgent(const std::wstring &name) const;

private:
    std::shared_ptr<PreviewPluginApi> m_api;
    std::atomic<bool> m_uninitDone{false};
    mutable std::mutex m_previewLock;
    std::map<std::wstring, std::shared_ptr<CPluginPreviewAgent>> m_previews;
    std::atomic<std::uint32_t> m_moduleNumber{0};
};

} // namespace vps
