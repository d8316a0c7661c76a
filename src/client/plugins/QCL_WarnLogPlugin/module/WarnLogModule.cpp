// The log plug-in's module: texts, descriptor, tiles and listener.
#include "WarnLogModule.h"

#include <QCL_CommonHelper/FileUtil.h>
#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PluginKit/LangFiles.h>
#include <QCL_PluginKit/PluginTexts.h>

#include <QImage>
#include <QPixmap>

#include <cstring>
#include <cwctype>
#include <mutex>

namespace warnlog {

namespace {

// Answers two explorer events by raising a tool-bar event for each of the two tiles, and routes a
// click on a tile to the opener installed for its command. Start registers the listener and Stop
// removes it; the callbacks are static, so they reach the openers and the image folder through the
// single module instance. Captions, descriptor and language folder come from one shared text
// object, created when first needed.
pluginkit::CPluginTexts &Texts()
{
    static pluginkit::CPluginTexts texts(kWarnLogPluginGuid, kModuleName, L"IDC_PLUGIN_NAME", L"IDC_PLUGIN_DESC",
                                         L"Warn", L"Warn plugin for TVK6.0");
    return texts;
}

constexpr TileSpec kWarnTile{kWarnLogCommand, L"IDS_STR_WARN_LOG", L"Skin/toolbar/warning_msg.png", kWarnLogPosition,
                             0};
constexpr TileSpec kUserLogTile{kUserLogCommand, L"IDS_STR_USERLOG", L"Skin/toolbar/log.png", kUserLogPosition, 1};

// Compares by content, so an equal id stored at another address matches; a null id matches
// nothing.
bool Is(const GUID *a, const GUID &b) { return a && std::memcmp(a, &b, sizeof(GUID)) == 0; }

} // namespace

std::wstring LangFolder() { return Texts().LangFolder(); }

void SetLangFolderForTest(const std::wstring &folder) { Texts().SetLangFolderForTest(folder); }

void EnsureTexts() { Texts().Ensure(); }

const std::wstring &Text(const wchar_t *key) { return Texts().Text(key); }

const TileSpec &WarnTile() { return kWarnTile; }
const TileSpec &UserLogTile() { return kUserLogTile; }

CWarnLogModule &CWarnLogModule::GetInstance()
{
    static CWarnLogModule instance;
    return instance;
}

PLUGIN_DATA *CWarnLogModule::Descriptor() { return Texts().Descriptor(); }

void CWarnLogModule::SetOpeners(std::function<void()> warnings, std::function<void()> userLog)
{
    m_openWarnings = std::move(warnings);
    m_openUserLog = std::move(userLog);
}

std::int32_t CWarnLogModule::Start(const EXPLORER_HOST_INFO *host)
{
    EnsureTexts();
    // A repeated start still reports 1, but keeps the first host data and does not register the
    // callback again.
    if (m_started)
        return 1;
    m_host = host ? *host : EXPLORER_HOST_INFO{};
    RegisterMonitorEvent(&EVENT_MAIN_WND_CREATED, &kWarnLogPluginGuid, &CWarnLogModule::OnExplorerEvent, nullptr);
    RegisterMonitorEvent(&EVENT_TOOLBAR_BUTTON_DOWN, &kWarnLogPluginGuid, &CWarnLogModule::OnExplorerEvent, nullptr);
    m_started = true;
    return 1;
}

void CWarnLogModule::Stop()
{
    if (!m_started)
        return;
    // Each removal names the event and callback pair that Start registered. The openers stay set,
    // so a later Start needs no new SetOpeners.
    RemoveMonitorEvent(&EVENT_MAIN_WND_CREATED, &CWarnLogModule::OnExplorerEvent);
    RemoveMonitorEvent(&EVENT_TOOLBAR_BUTTON_DOWN, &CWarnLogModule::OnExplorerEvent);
    m_started = false;
}

void CWarnLogModule::OnExplorerEvent(MONITOR_EVENT *event, void *)
{
    if (!event)
        return;
    if (Is(event->event, EVENT_MAIN_WND_CREATED)) {
        GetInstance().AnnounceTiles();
        return;
    }
    // The input is untyped, so its size must equal the struct's before the cast below may read it.
    if (!Is(event->event, EVENT_TOOLBAR_BUTTON_DOWN) || !event->in ||
        event->inSize != static_cast<std::int32_t>(sizeof(TOOLBAR_BUTTON_INFO)))
        return;
    // The event names the plug-in by text, so the GUID is turned into text too and compared
    // without regard to case.
    std::wstring mine;
    ConvertUuidToTString(kWarnLogPluginGuid, mine);
    if (pluginkit::SameTextNoCase(static_cast<const TOOLBAR_BUTTON_INFO *>(event->in)->pluginId, mine))
        GetInstance().AnnounceTiles();
}

std::int32_t CWarnLogModule::OnTileClick(std::int32_t commandId, std::int32_t *, std::int32_t)
{
    CWarnLogModule &self = GetInstance();
    // An unknown command, or a tile whose opener was not installed, does nothing and still returns
    // 0.
    if (commandId == kWarnLogCommand && self.m_openWarnings)
        self.m_openWarnings();
    else if (commandId == kUserLogCommand && self.m_openUserLog)
        self.m_openUserLog();
    return 0;
}

void CWarnLogModule::AnnounceTiles()
{
    Announce(kWarnTile);
    Announce(kUserLogTile);
}

void CWarnLogModule::Announce(const TileSpec &tile)
{
    const std::wstring folder = m_imageFolder.empty() ? QPath::GetAppPath() : m_imageFolder;
    QImage picture(QString::fromStdWString(folder + L"/" + tile.image));
    const std::wstring caption = Text(tile.captionKey);
    // The descriptor, its caption and the add record are locals linked by pointers, so those
    // pointers hold only until this call returns; caption has to live past InvokeTVKEvent.
    TOOLBAR_BUTTON_DESC desc;
    desc.commandId = tile.commandId;
    desc.text = caption.c_str();
    // A picture that cannot be read leaves the icon unset, and the tile is announced with its
    // caption alone.
    if (!picture.isNull())
        desc.icon = QPixmap::fromImage(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    desc.click = &CWarnLogModule::OnTileClick;
    desc.getState = nullptr;
    desc.group = tile.group;
    desc.module = kPluginFile;
    TOOLBAR_BUTTON_ADD add;
    add.kind = kToolbarAddButton;
    add.position = tile.position;
    add.desc = &desc;
    MONITOR_EVENT e;
    e.event = &EVENT_TOOLBAR_ADD_BUTTON;
    e.sender = &kWarnLogPluginGuid;
    e.in = &add;
    e.inSize = sizeof(add);
    InvokeTVKEvent(&e);
}

} // namespace warnlog
