// The mode hot keys Ctrl + F1 to Ctrl + F12: the layout plug-in's instance
// of the kit's plug-in hot-key manager (file ".SetHotKey/Modeoptconfig.xml"
// beside the plug-in library, defaults compiled in, modes as the bindable
// type, the options page "Mode hot keys" with one group
// "ModeHotKeySettings"). A key bound to a mode in the local store applies
// it through the execution box, whose hot-key line names the key; Apply
// relabels the mode tree.
// GUI thread only.
#pragma once

#include <QCL_PluginKit/PluginHotKeyOptManager.h>

#include <string>

namespace modeplugin {

class CModeDlg;

class CModeHotKeyOptManager : public pluginkit::CPluginHotKeyOptManager {
public:
    static constexpr wchar_t kFileName[] = L"Modeoptconfig.xml";
    static constexpr wchar_t kGroupId[] = L"ModeHotKeySettings";

    static CModeHotKeyOptManager &Instance();

    void OnHotKey(std::uint32_t modifier, std::uint32_t key) override;
    // Relabels the refresh target's tree: every item its name, bound modes "name(key)".
    void UpdateHotKeyView() override;
    void SetPane(CModeDlg *pane) { SetHotKeyView(pane); }
    bool KeyTextOfMode(const std::wstring &modeId, std::wstring &out) const { return KeyTextOfResource(modeId, out); }

private:
    CModeHotKeyOptManager();
};

} // namespace modeplugin
