// The plan plug-in's identity, texts and run hook (see PlanPlugin.h).
#include "common/PlanPlugin.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PluginKit/PluginTexts.h>

#include <QPointer>
#include <QWidget>

namespace planplugin {

namespace {

// Holds the plug-in's shared state: one texts object, built on first use, and three variables for
// the run hook, the hot-key look-up and the main window. Text() runs Ensure before it reads a key,
// and RunPlan hands the plan to whichever function SetPlanRunHook stored last.
pluginkit::CPluginTexts &Texts()
{
    static pluginkit::CPluginTexts texts(kPlanPluginGuid, kModuleName, L"IDS_PLUGIN_NAME", L"IDS_PLUGIN_DESC", L"Plan",
                                         L"Plan plugin for TVK6.0");
    return texts;
}

void LogRunRequest(const std::shared_ptr<TVK_RESOURCE> &plan, std::int32_t keyCode, QWidget *)
{
    LogHelper::GetInstance()->Info(L"RunPlan", __LINE__, L"plan run dialog not installed: plan '{}' key {}",
                                   plan ? plan->oid : std::wstring(), keyCode);
}

PlanRunHook g_run = &LogRunRequest;
HotKeyTextLookup g_keyText = nullptr;
// A QPointer turns null when Qt destroys the window, so MainWindow() then gives null and not a
// dangling pointer.
QPointer<QWidget> g_mainWindow;

} // namespace

std::wstring LangFolder() { return Texts().LangFolder(); }

void SetLangFolderForTest(const std::wstring &folder) { Texts().SetLangFolderForTest(folder); }

void EnsureTexts() { Texts().Ensure(); }

PLUGIN_DATA *Descriptor() { return Texts().Descriptor(); }

std::wstring Text(const wchar_t *key, const wchar_t *fallback)
{
    EnsureTexts();
    const std::wstring &text = Texts().Text(key);
    return text.empty() ? std::wstring(fallback) : text;
}

void SetMainWindow(QWidget *window) { g_mainWindow = window; }

QWidget *MainWindow() { return g_mainWindow.data(); }

// A null hook is replaced by LogRunRequest, so g_run is never null and RunPlan can call it without
// a check.
void SetPlanRunHook(PlanRunHook hook) { g_run = hook ? hook : &LogRunRequest; }

void RunPlan(const std::shared_ptr<TVK_RESOURCE> &plan, std::int32_t keyCode, QWidget *parent)
{
    g_run(plan, keyCode, parent);
}

void SetHotKeyTextLookup(HotKeyTextLookup lookup) { g_keyText = lookup; }

std::wstring HotKeyTextOf(std::int32_t keyCode) { return g_keyText ? g_keyText(keyCode) : std::wstring(); }

} // namespace planplugin
