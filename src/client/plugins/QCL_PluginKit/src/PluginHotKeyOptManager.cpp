// A plug-in's own hot keys (see PluginHotKeyOptManager.h).
#include <QCL_PluginKit/PluginHotKeyOptManager.h>

#include <QCL_CommonHelper/Process.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>

#include <QFile>

namespace pluginkit {

namespace {

std::string ResourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

void RaisePage(const GUID &event, const GUID *sender, ISysOptTabBasePage *page)
{
    MONITOR_EVENT e;
    e.event = &event;
    e.sender = sender;
    e.in = page;
    e.inSize = 4;
    InvokeTVKEvent(&e);
}

} // namespace

// The options page: every operation goes to the manager.
class CPluginHotKeyOptManager::OptionsPage final : public ISysOptTabBasePage {
public:
    explicit OptionsPage(CPluginHotKeyOptManager &m) : m_manager(m) {}
    void Reset() override { m_manager.LiveSet() = m_manager.Snapshot(); }
    std::int32_t Apply() override { return m_manager.ApplyPage(); }
    std::int32_t SetValue(const wchar_t *key, const wchar_t *value) override
    {
        m_manager.SetHotKeyResource(key ? key : L"", value ? value : L"");
        return 1;
    }
    std::wstring &GetValue(std::wstring &out, const wchar_t *key) override
    {
        out = L"##INVALID!";
        if (const PROPERTY_ITEM *item = m_manager.FindHotKeyItem(key ? key : L""))
            out = item->value;
        return out;
    }
    std::wstring &GetTitle(std::wstring &out) override
    {
        out = m_manager.m_settings.text(m_manager.m_settings.titleKey, m_manager.m_settings.titleFallback);
        return out;
    }
    std::wstring &GetXmlUI(std::wstring &out) override { return m_manager.GetXmlUI(out); }

private:
    CPluginHotKeyOptManager &m_manager;
};

CPluginHotKeyOptManager::CPluginHotKeyOptManager(Settings settings)
    : m_settings(std::move(settings)), m_page(std::make_unique<OptionsPage>(*this))
{
    if (!m_settings.text)
        m_settings.text = [](const wchar_t *, const wchar_t *fallback) { return std::wstring(fallback); };
    SetFileName(m_settings.fileName);
    SetBindableType(m_settings.bindableType);
    SetDefaultText(ResourceText(m_settings.defaultsResource));
    // Beside the plug-in's library, whatever library holds the kit's code.
    const std::wstring folder = shared::win32::GetModuleDirectory(
        shared::win32::GetModuleHandleFromAddress(reinterpret_cast<const void *>(m_settings.callback)));
    if (!folder.empty())
        SetModuleFolder(folder);
    m_report = [](const std::wstring &text) { CSUIMsgBox(nullptr, text.c_str(), nullptr, 0x10); };
}

CPluginHotKeyOptManager::~CPluginHotKeyOptManager() = default;

ISysOptTabBasePage *CPluginHotKeyOptManager::Page() { return m_page.get(); }

void CPluginHotKeyOptManager::Initialize()
{
    if (m_started)
        return;
    m_started = true;
    RaisePage(EVENT_SYSOPT_PAGE_ADD, m_settings.plugin, Page());
    LoadHotKeyConfig();
    RegisterPluginHotKeys(m_settings.plugin, m_settings.callback);
    auto &groups = m_description.groups;
    while (groups.size() > 1)
        groups.pop_back();
    if (groups.empty())
        groups.emplace_back();
    groups.front().name = m_settings.text(m_settings.groupKey, m_settings.groupFallback);
    groups.front().oid = m_settings.groupId;
}

void CPluginHotKeyOptManager::Stop()
{
    if (!m_started)
        return;
    m_started = false;
    if (m_settings.plugin)
        UnRegisterPluginSupportHotKey(*m_settings.plugin);
    RaisePage(EVENT_SYSOPT_PAGE_REMOVE, m_settings.plugin, Page());
    SetHotKeyView(nullptr);
}

int CPluginHotKeyOptManager::ApplyPage()
{
    if (!SaveHotKeyXml()) {
        // The bindings stay as chosen; the file keeps the old ones.
        if (m_report)
            m_report(m_settings.text(L"IDS_HOTKEY_SAVE_FAILED", L"The hot keys could not be saved."));
        return 0;
    }
    UpdateHotKeyView();
    return 1;
}

std::wstring CPluginHotKeyOptManager::KeyTextOf(std::uint32_t key) const
{
    for (const HOTKEY_DATA &k : m_live.keys)
        if (k.key == key)
            return k.text1;
    return {};
}

bool CPluginHotKeyOptManager::KeyTextOfResource(const std::wstring &resourceId, std::wstring &out) const
{
    if (resourceId.empty())
        return false;
    for (auto it = m_live.keys.rbegin(); it != m_live.keys.rend(); ++it)
        if (it->text2 == resourceId) {
            out = it->text1;
            return true;
        }
    return false;
}

} // namespace pluginkit
