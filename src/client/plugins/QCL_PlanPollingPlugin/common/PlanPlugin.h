// The plan plug-in's identity and what every folder of it shares: its GUID
// and file, its language texts and descriptor (loaded at the first export
// call; there is no application object), the host's main window, and the
// run hook: Execute, the double click and the plan hot keys all hand the
// plan to one function (plan record, key code, parent window); until a run
// dialog is installed the hook logs one line.
// Texts: any thread. The hook and the main window: GUI thread.
#pragma once

#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <QSV_ResourceRecords/ResourceBase.h>

#include <cstdint>
#include <memory>
#include <string>

class QWidget;

namespace planplugin {

inline constexpr wchar_t kModuleName[] = L"QCL_PlanPollingPlugin";
inline constexpr wchar_t kPluginFile[] = L"QCL_PlanPollingPlugin.so";
// {D75472E8-CFA0-454A-A209-83D1FEF77AFB}: descriptor, sender and listener.
inline constexpr GUID kPlanPluginGuid = {0xD75472E8, 0xCFA0, 0x454A, {0xA2, 0x09, 0x83, 0xD1, 0xFE, 0xF7, 0x7A, 0xFB}};
inline constexpr wchar_t kPlanRootId[] = L"RT_PLAN.ROOT.ID";

std::wstring LangFolder();
void SetLangFolderForTest(const std::wstring &folder);
void EnsureTexts();
PLUGIN_DATA *Descriptor();
// The module's text of a key; `fallback` when the file has none.
std::wstring Text(const wchar_t *key, const wchar_t *fallback = L"");

// The host's main window (EXPLORER_HOST_INFO::mainWnd), kept at start-up.
void SetMainWindow(QWidget *window);
QWidget *MainWindow();

// Runs a manual plan: key code -1 from the pane, 112 .. 123 from a hot key.
using PlanRunHook = void (*)(const std::shared_ptr<TVK_RESOURCE> &plan, std::int32_t keyCode, QWidget *parent);
// Null restores the logging default.
void SetPlanRunHook(PlanRunHook hook);
void RunPlan(const std::shared_ptr<TVK_RESOURCE> &plan, std::int32_t keyCode, QWidget *parent);

// The key text ("Shift + F3") of a plan hot key's code in the current table,
// empty when no key has that code; the hot-key manager installs the look-up
// at start (null: always empty).
using HotKeyTextLookup = std::wstring (*)(std::int32_t keyCode);
void SetHotKeyTextLookup(HotKeyTextLookup lookup);
std::wstring HotKeyTextOf(std::int32_t keyCode);

} // namespace planplugin
