// The plan hot keys (see PlanHotKeyOptManager.h).
#include "pane/PlanHotKeyOptManager.h"
#include "common/PlanPlugin.h"
#include "pane/PlanDlg.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

namespace planplugin {

namespace {

// The settings take a plain function, which carries no object, so the call is forwarded to the
// single instance.
void OnPlanHotKey(std::uint32_t modifier, std::uint32_t key) { CPlanHotKeyOptManager::Instance().OnHotKey(modifier, key); }

pluginkit::CPluginHotKeyOptManager::Settings PlanSettings()
{
    pluginkit::CPluginHotKeyOptManager::Settings s;
    s.plugin = &kPlanPluginGuid;
    s.callback = &OnPlanHotKey;
    s.fileName = CPlanHotKeyOptManager::kFileName;
    s.groupId = CPlanHotKeyOptManager::kGroupId;
    s.bindableType = RT_PLAN;
    s.defaultsResource = QStringLiteral(":/QCL_PlanPollingPlugin/XML/8013");
    s.text = [](const wchar_t *key, const wchar_t *fallback) { return Text(key, fallback); };
    s.titleKey = L"IDS_STR_PLANHOTKEYSETTINGS";
    s.titleFallback = L"Plan hot keys";
    s.groupKey = L"IDS_PLANHOTKEY_DEFINE";
    s.groupFallback = L"Plan hot keys";
    return s;
}

} // namespace

// Built on the first call, which also hands PlanSettings() to the base class.
CPlanHotKeyOptManager &CPlanHotKeyOptManager::Instance()
{
    static CPlanHotKeyOptManager instance;
    return instance;
}

CPlanHotKeyOptManager::CPlanHotKeyOptManager() : CPluginHotKeyOptManager(PlanSettings()) {}

// Asks the detailed record in the local store, not the record passed in, since only the former is
// read for the manual flag. A record of another class than PLAN_RESOURCE is offered too.
bool CPlanHotKeyOptManager::IsChoiceEnabled(const std::shared_ptr<TVK_RESOURCE> &plan) const
{
    if (!plan)
        return false;
    std::shared_ptr<TVK_RESOURCE> detail;
    if (!FindLocalResourceDetailByID(RT_PLAN, plan->oid, detail) || !detail)
        return true; // not found: offered
    const auto *p = dynamic_cast<const PLAN_RESOURCE *>(detail.get());
    return !p || p->manual;
}

// Goes from key to plan id to the plan's detailed record, then to the run hook. An unbound key, an
// empty id or a missing record ends it silently.
void CPlanHotKeyOptManager::OnHotKey(std::uint32_t modifier, std::uint32_t key)
{
    std::wstring planId;
    if (!GetHotKeyResourceID(modifier, key, planId) || planId.empty())
        return;
    std::shared_ptr<TVK_RESOURCE> plan;
    if (!FindLocalResourceDetailByID(RT_PLAN, planId, plan) || !plan)
        return; // bound to a plan that is gone
    RunPlan(plan, static_cast<std::int32_t>(key), nullptr);
}

// Compared in 64 bits, so a negative code stays negative instead of turning into a large unsigned
// one.
std::wstring CPlanHotKeyOptManager::KeyTextOf(std::int32_t keyCode)
{
    for (const HOTKEY_DATA &k : Instance().LiveSet().keys)
        if (static_cast<std::int64_t>(k.key) == keyCode)
            return k.text1;
    return {};
}

void CPlanHotKeyOptManager::UpdateHotKeyView()
{
    // The cast relies on the view having been set through SetPane, which takes only a CPlanDlg.
    // Without a pane nothing is relabelled.
    if (auto *pane = static_cast<CPlanDlg *>(m_view))
        pane->RelabelHotKeys();
}

} // namespace planplugin
