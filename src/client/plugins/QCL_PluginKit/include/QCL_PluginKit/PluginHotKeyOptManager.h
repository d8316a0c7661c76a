// CPluginHotKeyOptManager: the hot-key manager of a plug-in whose keys run
// its own resources (the layout plug-in's modes on Ctrl + F1 .. F12, the
// plan plug-in's plans on Shift + F1 .. F12), over the kit's base. It knows
// its file name beside the plug-in library, its compiled-in defaults, the
// bindable type, its options page with exactly one group, and its plug-in's
// identity; the derived manager only handles a key and relabels its view.
//
// Start: offers the page (EVENT_SYSOPT_PAGE_ADD), loads the table,
// registers the keys with the plug-in's GUID and callback and keeps one
// group. Stop withdraws the keys (UnRegisterPluginSupportHotKey) and the
// page. Apply writes the file and relabels; a failed write is reported and
// the bindings stay in memory.
// GUI thread only.
#pragma once

#include <QCL_PluginKit/HotKeyOptManager.h>

#include <QCL_PlexaExplorerHelper/HostBridges.h>

#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace pluginkit {

class CPluginHotKeyOptManager : public CBaseHotKeyOptManager {
public:
    struct Settings {
        const GUID *plugin = nullptr;
        // The plug-in's key callback; its address also finds the plug-in
        // library whose folder holds ".SetHotKey/".
        HOTKEY_CALLBACK callback = nullptr;
        std::wstring fileName;
        std::wstring groupId;
        std::int32_t bindableType = 0;
        // The compiled-in defaults (a Qt resource path).
        QString defaultsResource;
        // The plug-in's texts: (key, fallback) -> text.
        std::function<std::wstring(const wchar_t *, const wchar_t *)> text;
        const wchar_t *titleKey = L"";
        const wchar_t *titleFallback = L"";
        const wchar_t *groupKey = L"";
        const wchar_t *groupFallback = L"";
    };

    explicit CPluginHotKeyOptManager(Settings settings);
    ~CPluginHotKeyOptManager() override;

    void Initialize() override;
    void Stop();
    bool Started() const { return m_started; }

    ISysOptTabBasePage *Page();
    // The page's Apply: 1 when saved (and the view relabelled), else 0.
    int ApplyPage();
    // The key text of a key code in the table ("" when none).
    std::wstring KeyTextOf(std::uint32_t key) const;
    // The key text of the last binding of a resource, searched from the table's end.
    bool KeyTextOfResource(const std::wstring &resourceId, std::wstring &out) const;
    // How a failed write is told (default: a skinned message box).
    void SetFailureReporter(std::function<void(const std::wstring &)> report) { m_report = std::move(report); }

private:
    class OptionsPage;
    Settings m_settings;
    std::unique_ptr<OptionsPage> m_page;
    std::function<void(const std::wstring &)> m_report;
    bool m_started = false;
};

} // namespace pluginkit
