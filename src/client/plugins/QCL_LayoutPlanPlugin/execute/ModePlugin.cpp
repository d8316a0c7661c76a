// The layout plug-in's identity, texts and editor hook (see ModePlugin.h).
#include "execute/ModePlugin.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PluginKit/PluginTexts.h>

#include <QPointer>
#include <QWidget>

namespace modeplugin {

namespace {

// Built at the first call and kept for the life of the process; the five text functions after the
// anonymous namespace go through this one instance, so they share the same language folder and
// descriptor.
pluginkit::CPluginTexts &Texts()
{
    static pluginkit::CPluginTexts texts(kModePluginGuid, kModuleName, L"IDS_PLUGIN_NAME", L"IDS_PLUGIN_DESC", L"Mode",
                                         L"Mode plugin for Plexa2.0");
    return texts;
}

void LogEditorRequest(int kind, const std::wstring &groupId, const std::wstring &modeId, QWidget *)
{
    LogHelper::GetInstance()->Info(L"OpenModeEditor", __LINE__, L"mode editor not installed: kind {} group '{}' mode '{}'",
                                   kind, groupId, modeId);
}

// Starts on the logging default, and SetModeEditorHook turns null back into it, so OpenModeEditor
// can call the pointer without a null check.
ModeEditorHook g_editor = &LogEditorRequest;
// Clears itself when the window is destroyed: MainWindow() gives null before SetMainWindow and
// again after the window has gone, so callers have to check.
QPointer<QWidget> g_mainWindow;

} // namespace

std::wstring LangFolder() { return Texts().LangFolder(); }

void SetLangFolderForTest(const std::wstring &folder) { Texts().SetLangFolderForTest(folder); }

void EnsureTexts() { Texts().Ensure(); }

PLUGIN_DATA *Descriptor() { return Texts().Descriptor(); }

std::wstring Text(const wchar_t *key, const wchar_t *fallback) { return Texts().TextOr(key, fallback); }

void SetMainWindow(QWidget *window) { g_mainWindow = window; }

QWidget *MainWindow() { return g_mainWindow.data(); }

void SetModeEditorHook(ModeEditorHook hook) { g_editor = hook ? hook : &LogEditorRequest; }

void OpenModeEditor(int kind, const std::wstring &groupId, const std::wstring &modeId, QWidget *parent)
{
    g_editor(kind, groupId, modeId, parent);
}

} // namespace modeplugin
