// The signal-polling plug-in's identity and what its folders share: its GUID
// and file, its language texts and descriptor (loaded at the first export
// call; there is no application object), the drag format of polling lists,
// the plug-in's resource manager of polling lists and its view manager
// (the signal factory and the window agent of polling lists), and the
// answers of the operator that tests replace. Any thread, but the message
// boxes (GUI thread).
#pragma once

#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PluginKit/ResourceNotifier.h>
#include <QCL_SignalCommon/SignalWndAgent.h>

#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace pollplugin {

inline constexpr wchar_t kModuleName[] = L"QCL_SignalPollingPlugin";
inline constexpr wchar_t kPluginFile[] = L"QCL_SignalPollingPlugin.so";
// {B0068959-21E9-4DE8-81D2-56273B5063B2}: descriptor, sender, listener and
// the key of the drag format.
inline constexpr GUID kPollingPluginGuid = {
    0xB0068959, 0x21E9, 0x4DE8, {0x81, 0xD2, 0x56, 0x27, 0x3B, 0x50, 0x63, 0xB2}};
inline constexpr int kPollingType = 6; // RT_SIGNALPOLL

std::wstring LangFolder();
void SetLangFolderForTest(const std::wstring &folder);
void EnsureTexts();
PLUGIN_DATA *Descriptor();
// The module's text of a key; `fallback` when the file has none.
std::wstring Text(const wchar_t *key, const wchar_t *fallback = L"");

// The format of polling-list drags: the format registered under the name of
// earlier versions until the pane starts, then the explorer helper's format
// of the plug-in's GUID.
std::uint32_t DragFormat();
void SetDragFormat(std::uint32_t format);

// The polling lists of the local store (type 6), with the pane's notifier.
pluginkit::CVPluginResourceMgr &PollingMgr();

// The signal factory and the window agent of polling lists (type 6).
class CSignalPollingViewMgr : public pluginkit::CVPluginResourceMgrBase {
public:
    CSignalPollingViewMgr();
    signalcommon::CISignalWndAgent &Agent() { return m_agent; }

private:
    signalcommon::CISignalWndAgent m_agent;
};
CSignalPollingViewMgr &ViewMgr();

// A message box (the skinned box unless a test answers): the answer.
int AskOrTell(QWidget *owner, const std::wstring &text, const std::wstring &caption, unsigned type);
using MessageHook = std::function<int(const std::wstring &text, const std::wstring &caption)>;
void ReplaceMessageBoxes(MessageHook hook);

// The per-resource result window of a failed resource request (tests may
// take the call instead).
void ShowResourceErrors(std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &errors);
using ResourceErrorHook = std::function<void(std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &errors)>;
void ReplaceResourceErrorWindow(ResourceErrorHook hook);

} // namespace pollplugin
