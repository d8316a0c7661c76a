// The mode hot keys Ctrl + F1 to Ctrl + F12: the layout plug-in's hot-key
// manager over the kit's base (file ".SetHotKey/Modeoptconfig.xml" beside
// the plug-in library, defaults compiled in, modes as the bindable type,
// the options page "Mode hot keys" with one group "ModeHotKeySettings").
// A key bound to a mode in the local store applies it through the
// execution box, whose hot-key line names the key. Apply writes the file
// and relabels the mode tree; a failed write is reported and the bindings
// stay in memory.
// GUI thread only.
#pragma once

#include <QCL_PluginKit/HotKeyOptManager.h>

#include <QCL_PlexaExplorerHelper/HostBridges.h>

#include <functional>
#include <string>

namespace modeplugin {

class CModeDlg;

class CModeHotKeyOptManager : public pluginkit::CBaseHotKeyOptManager {
public:
    static constexpr wchar_t kFileName[] = L"Modeoptconfig.xml";
    static constexpr wchar_t kGroupId[] = L"ModeHotKeySettings";

    static CModeHotKeyOptManager &Instance();

    // Offers the page, loads the table, registers the keys, makes the one group.
    void Initialize() override;
    // Withdraws the page and the key table (the plug-in stops).
    void Stop();
    void OnHotKey(std::uint32_t modifier, std::uint32_t key) override;
    // Relabels the refresh target's tree: every item its name, bound modes "name(key)".
    void UpdateHotKeyView() override;
    void SetPane(CModeDlg *pane) { SetHotKeyView(pane); }

    ISysOptTabBasePage *Page();
    // The page's Apply: 1 when saved (and the tree relabelled), else 0.
    int ApplyPage();
    // The key text of a key code in the table ("" when none).
    std::wstring KeyTextOf(std::uint32_t key) const;
    // The key text of the last binding of a mode, searched from the table's end.
    bool KeyTextOfMode(const std::wstring &modeId, std::wstring &out) const;
    // How a failed write is told (default: a skinned message box).
    void SetFailureReporter(std::function<void(const std::wstring &)> report) { m_report = std::move(report); }

private:
    CModeHotKeyOptManager();
    class Page;
    std::function<void(const std::wstring &)> m_report;
    bool m_started = false;
};

} // namespace modeplugin
