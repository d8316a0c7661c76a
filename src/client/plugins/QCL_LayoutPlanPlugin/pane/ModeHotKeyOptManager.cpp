// The mode hot keys (see ModeHotKeyOptManager.h).
#include "pane/ModeHotKeyOptManager.h"
#include "execute/ModeExecuteDlg.h"
#include "execute/ModePlugin.h"
#include "pane/ModeDlg.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/Process.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QFile>

namespace modeplugin {

namespace {

void OnModeHotKey(std::uint32_t modifier, std::uint32_t key) { CModeHotKeyOptManager::Instance().OnHotKey(modifier, key); }

std::string DefaultsText()
{
    QFile file(QStringLiteral(":/QCL_LayoutPlanPlugin/XML/6094"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

void RaisePage(const GUID &event, ISysOptTabBasePage *page)
{
    MONITOR_EVENT e;
    e.event = &event;
    e.sender = &kModePluginGuid;
    e.in = page;
    e.inSize = 4;
    InvokeTVKEvent(&e);
}

} // namespace

// The options page: every operation goes to the manager.
class CModeHotKeyOptManager::Page : public ISysOptTabBasePage {
public:
    void Reset() override
    {
        CModeHotKeyOptManager &m = Instance();
        m.LiveSet() = m.Snapshot();
    }
    std::int32_t Apply() override { return Instance().ApplyPage(); }
    std::int32_t SetValue(const wchar_t *key, const wchar_t *value) override
    {
        Instance().SetHotKeyResource(key ? key : L"", value ? value : L"");
        return 1;
    }
    std::wstring &GetValue(std::wstring &out, const wchar_t *key) override
    {
        out = L"##INVALID!";
        if (const PROPERTY_ITEM *item = Instance().FindHotKeyItem(key ? key : L""))
            out = item->value;
        return out;
    }
    std::wstring &GetTitle(std::wstring &out) override
    {
        out = Text(L"IDS_MODEHOTKEYSETTINGS", L"Mode hot keys");
        return out;
    }
    std::wstring &GetXmlUI(std::wstring &out) override { return Instance().GetXmlUI(out); }
};

CModeHotKeyOptManager &CModeHotKeyOptManager::Instance()
{
    static CModeHotKeyOptManager instance;
    return instance;
}

CModeHotKeyOptManager::CModeHotKeyOptManager()
{
    SetFileName(kFileName);
    SetBindableType(RT_MODE);
    SetDefaultText(DefaultsText());
    // Beside this plug-in's library, whatever library holds the kit's code.
    const std::wstring folder = shared::win32::GetModuleDirectory(
        shared::win32::GetModuleHandleFromAddress(reinterpret_cast<const void *>(&OnModeHotKey)));
    if (!folder.empty())
        SetModuleFolder(folder);
    m_report = [](const std::wstring &text) { CSUIMsgBox(nullptr, text.c_str(), nullptr, 0x10); };
}

ISysOptTabBasePage *CModeHotKeyOptManager::Page()
{
    static class Page page;
    return &page;
}

void CModeHotKeyOptManager::Initialize()
{
    if (m_started)
        return;
    m_started = true;
    RaisePage(EVENT_SYSOPT_PAGE_ADD, Page());
    LoadHotKeyConfig();
    RegisterPluginHotKeys(&kModePluginGuid, &OnModeHotKey);
    auto &groups = m_description.groups;
    while (groups.size() > 1)
        groups.pop_back();
    if (groups.empty())
        groups.emplace_back();
    groups.front().name = Text(L"IDS_STR_MODEHOTKEY", L"Mode hot keys");
    groups.front().oid = kGroupId;
}

void CModeHotKeyOptManager::Stop()
{
    if (!m_started)
        return;
    m_started = false;
    UnRegisterPluginSupportHotKey(kModePluginGuid);
    RaisePage(EVENT_SYSOPT_PAGE_REMOVE, Page());
    SetHotKeyView(nullptr);
}

void CModeHotKeyOptManager::OnHotKey(std::uint32_t modifier, std::uint32_t key)
{
    std::wstring modeId;
    if (!GetHotKeyResourceID(modifier, key, modeId) || modeId.empty())
        return;
    std::shared_ptr<TVK_RESOURCE> mode;
    if (!FindLocalResourceByID(RT_MODE, modeId, mode) || !mode)
        return; // bound to a mode that is gone
    RunModeExecute(nullptr, modeId, L"", KeyTextOf(key));
}

void CModeHotKeyOptManager::UpdateHotKeyView()
{
    if (auto *pane = static_cast<CModeDlg *>(m_view))
        pane->RelabelHotKeys();
}

int CModeHotKeyOptManager::ApplyPage()
{
    if (!SaveHotKeyXml()) {
        // The bindings stay as chosen; the file keeps the old ones.
        if (m_report)
            m_report(Text(L"IDS_HOTKEY_SAVE_FAILED", L"The hot keys could not be saved."));
        return 0;
    }
    UpdateHotKeyView();
    return 1;
}

std::wstring CModeHotKeyOptManager::KeyTextOf(std::uint32_t key) const
{
    for (const HOTKEY_DATA &k : m_live.keys)
        if (k.key == key)
            return k.text1;
    return {};
}

bool CModeHotKeyOptManager::KeyTextOfMode(const std::wstring &modeId, std::wstring &out) const
{
    if (modeId.empty())
        return false;
    for (auto it = m_live.keys.rbegin(); it != m_live.keys.rend(); ++it)
        if (it->text2 == modeId) {
            out = it->text1;
            return true;
        }
    return false;
}

} // namespace modeplugin
