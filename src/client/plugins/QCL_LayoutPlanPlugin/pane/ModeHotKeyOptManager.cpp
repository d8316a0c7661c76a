// The mode hot keys (see ModeHotKeyOptManager.h).
#include "pane/ModeHotKeyOptManager.h"
#include "execute/ModeExecuteDlg.h"
#include "execute/ModePlugin.h"
#include "pane/ModeDlg.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QSV_CommonHelper/EnumTables.h>

namespace modeplugin {

namespace {

void OnModeHotKey(std::uint32_t modifier, std::uint32_t key) { CModeHotKeyOptManager::Instance().OnHotKey(modifier, key); }

pluginkit::CPluginHotKeyOptManager::Settings ModeSettings()
{
    pluginkit::CPluginHotKeyOptManager::Settings s;
    s.plugin = &kModePluginGuid;
    s.callback = &OnModeHotKey;
    s.fileName = CModeHotKeyOptManager::kFileName;
    s.groupId = CModeHotKeyOptManager::kGroupId;
    s.bindableType = RT_MODE;
    s.defaultsResource = QStringLiteral(":/QCL_LayoutPlanPlugin/XML/6094");
    s.text = [](const wchar_t *key, const wchar_t *fallback) { return Text(key, fallback); };
    s.titleKey = L"IDS_MODEHOTKEYSETTINGS";
    s.titleFallback = L"Mode hot keys";
    s.groupKey = L"IDS_STR_MODEHOTKEY";
    s.groupFallback = L"Mode hot keys";
    return s;
}

} // namespace

CModeHotKeyOptManager &CModeHotKeyOptManager::Instance()
{
    static CModeHotKeyOptManager instance;
    return instance;
}

CModeHotKeyOptManager::CModeHotKeyOptManager() : CPluginHotKeyOptManager(ModeSettings()) {}

void CModeHotKeyOptManager::OnHotKey(std::uint32_t modifier, std::uint32_t key)
{
    std::wstring modeId;
    if (!GetHotKeyResourceID(modifier, key, modeId) || modeId.empty())
        return;
    std::shared_ptr<TVK_RESOURCE> mode;
    // Bound to a mode that is gone: nothing. A mode that could not be read
    // may be there: it is run, and the master's answer says what came of it
    // (a key that silently did nothing would say nothing).
    if (LookUpLocalResourceByID(RT_MODE, modeId, mode) == LocalLookup::kNotFound)
        return;
    RunModeExecute(nullptr, modeId, L"", KeyTextOf(key));
}

void CModeHotKeyOptManager::UpdateHotKeyView()
{
    if (auto *pane = static_cast<CModeDlg *>(m_view))
        pane->RelabelHotKeys();
}

} // namespace modeplugin
