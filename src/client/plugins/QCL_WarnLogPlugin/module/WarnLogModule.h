// The log plug-in's module: its identity and texts, the two tool-bar tiles
// (warnings, user log) and the listener that announces them. The windows the
// tiles open are installed by the plug-in's entry (SetOpeners), so this layer
// knows no window. Texts and the descriptor are loaded at the first export
// call; there is no application object. UI thread only, except Descriptor.
#pragma once

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <functional>
#include <string>

namespace warnlog {

inline constexpr wchar_t kModuleName[] = L"QCL_WarnLogPlugin";
inline constexpr wchar_t kPluginFile[] = L"QCL_WarnLogPlugin.so";
// {061F0BBD-7A10-43FB-AEA0-FC97A36D97AB}: the descriptor's, the listener's
// and the sender's of every event the plug-in raises.
inline constexpr GUID kWarnLogPluginGuid = {
    0x061F0BBD, 0x7A10, 0x43FB, {0xAE, 0xA0, 0xFC, 0x97, 0xA3, 0x6D, 0x97, 0xAB}};

inline constexpr std::int32_t kWarnLogCommand = 4004, kUserLogCommand = 4005;
inline constexpr std::int32_t kWarnLogPosition = 18, kUserLogPosition = 20;

// The folder of the language files (the module's texts and the command
// texts), with its trailing separator: the program's "lang/" unless a test
// set another before the first text was read.
std::wstring LangFolder();
void SetLangFolderForTest(const std::wstring &folder);
// Loads the module's texts and fills the descriptor, once per process.
void EnsureTexts();
// A text of the module's language file (empty when it has none).
const std::wstring &Text(const wchar_t *key);

// One tile as it is announced (what the tests compare).
struct TileSpec {
    std::int32_t commandId;
    const wchar_t *captionKey;
    const wchar_t *image; // under the host program's folder
    std::int32_t position;
    std::int32_t group;
};
const TileSpec &WarnTile();
const TileSpec &UserLogTile();

class CWarnLogModule {
public:
    static CWarnLogModule &GetInstance();
    static PLUGIN_DATA *Descriptor();

    // What the tiles open (each runs a modal window and returns after it).
    void SetOpeners(std::function<void()> warnings, std::function<void()> userLog);
    std::int32_t Start(const EXPLORER_HOST_INFO *host);
    void Stop();
    // Announces both tiles (EVENT_TOOLBAR_ADD_BUTTON, in the order warnings,
    // user log).
    void AnnounceTiles();
    // The folder the tile pictures are read from (the host program's).
    void SetImageFolderForTest(const std::wstring &folder) { m_imageFolder = folder; }

private:
    CWarnLogModule() = default;
    static void OnExplorerEvent(MONITOR_EVENT *event, void *context);
    static std::int32_t OnTileClick(std::int32_t commandId, std::int32_t *state, std::int32_t clickParam);
    void Announce(const TileSpec &tile);

    EXPLORER_HOST_INFO m_host;
    std::function<void()> m_openWarnings, m_openUserLog;
    std::wstring m_imageFolder;
    bool m_started = false;
};

} // namespace warnlog
