// The layout plug-in's identity and what every folder of it shares: its
// GUID and file, its language texts and descriptor (loaded at the first
// export call; there is no application object), and the mode editor hook
// (View, Add mode, Modify and the save-mode request open the editor through
// it; until an editor is installed the hook logs one line).
// Texts: any thread. The hook: GUI thread.
#pragma once

#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <string>

class QWidget;

namespace modeplugin {

inline constexpr wchar_t kModuleName[] = L"QCL_LayoutPlanPlugin";
inline constexpr wchar_t kPluginFile[] = L"QCL_LayoutPlanPlugin.so";
// {EBB96DDE-775C-4FF9-A0E1-6492975CC97E}: descriptor, sender and listener.
inline constexpr GUID kModePluginGuid = {0xEBB96DDE, 0x775C, 0x4FF9, {0xA0, 0xE1, 0x64, 0x92, 0x97, 0x5C, 0xC9, 0x7E}};
inline constexpr wchar_t kModeRootId[] = L"RT_MODE.ROOT.ID";

std::wstring LangFolder();
void SetLangFolderForTest(const std::wstring &folder);
void EnsureTexts();
PLUGIN_DATA *Descriptor();
// The module's text of a key; `fallback` when the file has none.
std::wstring Text(const wchar_t *key, const wchar_t *fallback = L"");

// The host's main window (EXPLORER_HOST_INFO::mainWnd), kept at start-up.
void SetMainWindow(QWidget *window);
QWidget *MainWindow();

// The mode editor: kind 0 view, 1 add, 2 modify.
enum EditorKind : int { kEditorView = 0, kEditorAdd = 1, kEditorModify = 2 };
using ModeEditorHook = void (*)(int kind, const std::wstring &groupId, const std::wstring &modeId, QWidget *parent);
// Null restores the logging default.
void SetModeEditorHook(ModeEditorHook hook);
void OpenModeEditor(int kind, const std::wstring &groupId, const std::wstring &modeId, QWidget *parent);

} // namespace modeplugin
