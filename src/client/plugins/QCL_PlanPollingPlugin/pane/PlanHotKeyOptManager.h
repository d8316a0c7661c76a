// The plan hot keys Shift + F1 to Shift + F12: the plan plug-in's instance
// of the kit's plug-in hot-key manager (file ".SetHotKey/Plansoptconfig.xml"
// beside the plug-in library, defaults compiled in, plans as the bindable
// type, only plans whose detailed record is manual offered; a plan whose
// record is not found is offered). A bound plan shows its key in the plan
// tree. A key bound to a plan in the local store hands it to the run hook
// with the key code and no parent, whether or not the plan is manual now
// (only the page's choices are manual plans). The page "Plan hot keys" has
// one group "PlanHotKeySettings".
// GUI thread only.
#pragma once

#include <QCL_PluginKit/PluginHotKeyOptManager.h>

#include <string>

namespace planplugin {

class CPlanDlg;

class CPlanHotKeyOptManager : public pluginkit::CPluginHotKeyOptManager {
public:
    static constexpr wchar_t kFileName[] = L"Plansoptconfig.xml";
    static constexpr wchar_t kGroupId[] = L"PlanHotKeySettings";

    static CPlanHotKeyOptManager &Instance();

    void OnHotKey(std::uint32_t modifier, std::uint32_t key) override;
    void UpdateHotKeyView() override;
    void SetPane(CPlanDlg *pane) { SetHotKeyView(pane); }
    bool IsChoiceEnabled(const std::shared_ptr<TVK_RESOURCE> &plan) const override;
    // The text of the first key of the current table with this code (the
    // modifier not compared); empty when none.
    static std::wstring KeyTextOf(std::int32_t keyCode);

private:
    CPlanHotKeyOptManager();
};

} // namespace planplugin
