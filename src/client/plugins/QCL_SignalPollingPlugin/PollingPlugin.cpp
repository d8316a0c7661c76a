// The signal-polling plug-in's identity and shared pieces (see PollingPlugin.h).
#include "PollingPlugin.h"

#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaProtocolHelper/RequestRecords.h>
#include <QCL_PluginKit/PluginTexts.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>

#include <atomic>

namespace pollplugin {

namespace {

// Built at the first call, not when the library loads, so the functions below share one object
// whatever the order of static initialisation.
pluginkit::CPluginTexts &Texts()
{
    static pluginkit::CPluginTexts texts(kPollingPluginGuid, kModuleName, L"IDS_PLUGIN_NAME", L"IDS_PLUGIN_DESC",
                                         L"Signal_Polling", L"Signal_Polling Plugin for TVK6.0");
    return texts;
}

// Zero means no format yet: DragFormat registers one when it finds zero, and keeps a value that
// SetDragFormat stored before.
std::atomic<std::uint32_t> g_dragFormat{0};

// Returned by reference, so ReplaceMessageBoxes assigns to the same object AskOrTell reads. An
// empty hook stands for the real box.
MessageHook &Hook()
{
    static MessageHook hook;
    return hook;
}

ResourceErrorHook &ErrorHook()
{
    static ResourceErrorHook hook;
    return hook;
}

} // namespace

std::wstring LangFolder() { return Texts().LangFolder(); }
void SetLangFolderForTest(const std::wstring &folder) { Texts().SetLangFolderForTest(folder); }
void EnsureTexts() { Texts().Ensure(); }
PLUGIN_DATA *Descriptor() { return Texts().Descriptor(); }
std::wstring Text(const wchar_t *key, const wchar_t *fallback) { return Texts().TextOr(key, fallback); }

std::uint32_t DragFormat()
{
    if (g_dragFormat == 0)
        g_dragFormat = RegisterClipboardFormatW(L"{f7333800-be23-702a-c0c1-84ee0dd4e3aa}");
    return g_dragFormat;
}

void SetDragFormat(std::uint32_t format) { g_dragFormat = format; }

pluginkit::CVPluginResourceMgr &PollingMgr()
{
    static pluginkit::CVPluginResourceMgr manager(std::make_unique<pluginkit::CSignalPoolFactory>());
    return manager;
}

CSignalPollingViewMgr::CSignalPollingViewMgr()
    : CVPluginResourceMgrBase(std::make_unique<pluginkit::CSignalFactory>(L"", false)), m_agent(kPollingType)
{}

CSignalPollingViewMgr &ViewMgr()
{
    static CSignalPollingViewMgr manager;
    return manager;
}

int AskOrTell(QWidget *owner, const std::wstring &text, const std::wstring &caption, unsigned type)
{
    // The hook's return value becomes the answer and no box opens. It gets neither the owner nor
    // the type, so a test cannot tell an information box from a question here.
    if (Hook())
        return Hook()(text, caption);
    // An empty caption is passed on as null, not as an empty string.
    return CSUIMsgBox(owner, text.c_str(), caption.empty() ? nullptr : caption.c_str(), type);
}

void ReplaceMessageBoxes(MessageHook hook) { Hook() = std::move(hook); }

void ShowResourceErrors(std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &errors)
{
    // With a hook no window opens. The list is only lent for the call: a hook that keeps the
    // errors must copy them.
    if (ErrorHook()) {
        ErrorHook()(code, errors);
        return;
    }
    const std::wstring language = L"CHS";
    ShowErrorResSUIWnd(code, &errors, nullptr, false, &language);
}

void ReplaceResourceErrorWindow(ResourceErrorHook hook) { ErrorHook() = std::move(hook); }

} // namespace pollplugin
