// The user plug-in's module: texts, descriptor, the tile and the listeners.
#include "UserMgrModule.h"

#include <QCL_CommonHelper/FileUtil.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/MessageDispatch.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PluginKit/PaneRequests.h>
#include <QCL_PluginKit/PluginTexts.h>
#include <QCL_SoftwareUI/Types.h>

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>

#include <cstring>

namespace usermgr {

namespace {

// Built at first use rather than at load time; every text function and the descriptor share this
// one object.
pluginkit::CPluginTexts &Texts()
{
    static pluginkit::CPluginTexts texts(kUserPluginGuid, kModuleName, L"IDC_PLUGIN_NAME", L"IDC_PLUGIN_DESC",
                                         L"用户", L"User plugin for TVK6.0");
    return texts;
}

// Compares all bytes of the two ids; a null id matches nothing, so callers need no check of their
// own.
bool Is(const GUID *a, const GUID &b) { return a && std::memcmp(a, &b, sizeof(GUID)) == 0; }

// The login event as a window message that owns its copy: freed with the
// event, whether it was delivered or dropped with a closed dialog.
class LoginMessage : public ui::WindowMessageEvent {
public:
    // The base is initialised before m_copy, so get() reads the pointer while the parameter still
    // owns it; the move afterwards keeps the address. The receiver may use that address only while
    // this event exists.
    explicit LoginMessage(std::unique_ptr<LoginEventCopy> copy)
        : ui::WindowMessageEvent(WM_LOGIN_EVENT, reinterpret_cast<std::uintptr_t>(copy.get()), 0),
          m_copy(std::move(copy))
    {}

private:
    std::unique_ptr<LoginEventCopy> m_copy;
};

} // namespace

std::wstring LangFolder() { return Texts().LangFolder(); }
void SetLangFolderForTest(const std::wstring &folder) { Texts().SetLangFolderForTest(folder); }
void EnsureTexts() { Texts().Ensure(); }
const std::wstring &Text(const wchar_t *key)
{
    Texts().Ensure(); // a window may ask before the first export call
    return Texts().Text(key);
}

// Returns a copy, not a reference, because the fallback may be a temporary that ends with the
// caller's statement.
std::wstring TextOr(const wchar_t *key, const std::wstring &fallback)
{
    const std::wstring &t = Text(key);
    return t.empty() ? fallback : t;
}

CUserMgrModule &CUserMgrModule::GetInstance()
{
    static CUserMgrModule instance;
    return instance;
}

PLUGIN_DATA *CUserMgrModule::Descriptor() { return Texts().Descriptor(); }

// Passing null clears the dialog. The call waits for a login post in progress, so after it returns
// no further post can reach the previous widget.
void CUserMgrModule::SetOpenDialog(QWidget *dialog)
{
    std::lock_guard<std::mutex> g(m_dialogLock);
    m_dialog = dialog;
}

// The lock covers only the read of the pointer. It does not keep the widget alive, so the result
// is for the UI thread, where the dialog is opened and closed.
QWidget *CUserMgrModule::OpenDialog() const
{
    std::lock_guard<std::mutex> g(m_dialogLock);
    return m_dialog;
}

// Returns 1 also when already started; the second call then keeps the first host record and
// registers nothing, so no event is handled twice.
std::int32_t CUserMgrModule::Start(const EXPLORER_HOST_INFO *host)
{
    EnsureTexts();
    if (m_started)
        return 1;
    // The host record is copied, so the caller's may end after the call; a null host leaves a
    // default one.
    m_host = host ? *host : EXPLORER_HOST_INFO{};
    // The window and tool-bar events share one handler that tells them apart by id. The login
    // events have their own, because it runs on another thread and must touch nothing but the
    // dialog pointer under its lock.
    RegisterMonitorEvent(&EVENT_MAIN_WND_CREATED, &kUserPluginGuid, &CUserMgrModule::OnExplorerEvent, nullptr);
    RegisterMonitorEvent(&EVENT_TOOLBAR_BUTTON_DOWN, &kUserPluginGuid, &CUserMgrModule::OnExplorerEvent, nullptr);
    RegisterMonitorEvent(&EVENT_TOOLBAR_BUTTON_UP, &kUserPluginGuid, &CUserMgrModule::OnExplorerEvent, nullptr);
    RegisterMonitorEvent(&EVENT_USER_LOGIN, &kUserPluginGuid, &CUserMgrModule::OnUserLoginEvent, nullptr);
    RegisterMonitorEvent(&EVENT_USER_LOGOUT, &kUserPluginGuid, &CUserMgrModule::OnUserLoginEvent, nullptr);
    m_started = true;
    return 1;
}

bool CUserMgrModule::Stop()
{
    if (!m_started)
        return false;
    // The listeners go first (the removal waits for calls in progress), so
    // nothing posts to the dialog while it is stopped.
    RemoveMonitorEvent(&EVENT_MAIN_WND_CREATED, &CUserMgrModule::OnExplorerEvent);
    RemoveMonitorEvent(&EVENT_TOOLBAR_BUTTON_DOWN, &CUserMgrModule::OnExplorerEvent);
    RemoveMonitorEvent(&EVENT_TOOLBAR_BUTTON_UP, &CUserMgrModule::OnExplorerEvent);
    RemoveMonitorEvent(&EVENT_USER_LOGIN, &CUserMgrModule::OnUserLoginEvent);
    RemoveMonitorEvent(&EVENT_USER_LOGOUT, &CUserMgrModule::OnUserLoginEvent);
    // The closer runs while m_started is still true, and the flag falls only once the dialog has
    // been stopped.
    if (m_close)
        m_close();
    m_started = false;
    return true;
}

// The main window's creation announces the tile without looking at the input. The two button
// events must first carry a record of the right size that names this plug-in.
void CUserMgrModule::OnExplorerEvent(MONITOR_EVENT *event, void *)
{
    if (!event)
        return;
    CUserMgrModule &self = GetInstance();
    const bool down = Is(event->event, EVENT_TOOLBAR_BUTTON_DOWN), up = Is(event->event, EVENT_TOOLBAR_BUTTON_UP);
    if (!down && !up) {
        if (Is(event->event, EVENT_MAIN_WND_CREATED))
            self.AnnounceTile();
        return;
    }
    // The size is checked before the cast below, so a missing or differently sized input is never
    // read as a button record.
    if (!event->in || event->inSize != static_cast<std::int32_t>(sizeof(TOOLBAR_BUTTON_INFO)))
        return;
    // The owner's id as ConvertUuidToTString writes it, compared exactly
    // (upper case, equal length).
    std::wstring mine;
    ConvertUuidToTString(kUserPluginGuid, mine);
    if (static_cast<const TOOLBAR_BUTTON_INFO *>(event->in)->pluginId != mine)
        return;
    // Button down announces the tile again, while button up hides the pane if a dialog is open and
    // otherwise does nothing.
    if (down)
        self.AnnounceTile();
    else if (QWidget *dialog = self.OpenDialog())
        pluginkit::ShowPluginPane(dialog, false);
}

void CUserMgrModule::OnUserLoginEvent(MONITOR_EVENT *event, void *)
{
    if (!event || !event->event)
        return;
    const bool login = Is(event->event, EVENT_USER_LOGIN);
    if (!login && !Is(event->event, EVENT_USER_LOGOUT))
        return;
    CUserMgrModule &self = GetInstance();
    // Posted under the lock the dialog's closing takes, so it goes to a live
    // dialog or nowhere; an event still queued when the dialog is deleted is
    // dropped by Qt with the copy it owns.
    std::lock_guard<std::mutex> g(self.m_dialogLock);
    if (!self.m_dialog)
        return;
    auto copy = std::make_unique<LoginEventCopy>();
    // The id is copied by value, because the dialog handles the message after this call has
    // returned and the caller's event may be gone.
    copy->event = *event->event;
    copy->login = login;
    // Without an input of exactly this size the message is still posted, with a null user and
    // value 0, so the receiver must accept a login event that has no record.
    if (event->in && event->inSize == static_cast<std::int32_t>(sizeof(USER_EVENT_DATA))) {
        const auto *data = static_cast<const USER_EVENT_DATA *>(event->in);
        // Copying the shared pointer keeps the login record alive until the message is destroyed.
        copy->user = data->user;
        copy->value = data->reason;
    }
    // The event queue takes ownership of the message, and the dialog handles it later on its own
    // thread.
    QCoreApplication::postEvent(self.m_dialog, new LoginMessage(std::move(copy)));
}

// The opener returns only when the modal dialog has closed, and its event loop can deliver another
// click meanwhile; the OpenDialog check keeps that click from opening a second one. OpenDialog has
// released the lock by then, so the opener can call SetOpenDialog without a deadlock.
std::int32_t CUserMgrModule::OnTileClick(std::int32_t, std::int32_t *, std::int32_t)
{
    CUserMgrModule &self = GetInstance();
    if (self.m_open && !self.OpenDialog())
        self.m_open();
    return 0;
}

// Changes only the checked bit and leaves the other state bits as the caller set them. The tile is
// checked while the pane is visible, so an open but hidden dialog shows it unchecked.
std::int32_t CUserMgrModule::OnTileState(std::int32_t, std::int32_t *state)
{
    if (!state)
        return 0;
    QWidget *dialog = GetInstance().OpenDialog();
    if (dialog && pluginkit::IsPluginPaneVisible(dialog))
        *state |= kToolbarStateChecked;
    else
        *state &= ~kToolbarStateChecked;
    return 0;
}

void CUserMgrModule::AnnounceTile()
{
    const std::wstring folder = m_imageFolder.empty() ? QPath::GetAppPath() : m_imageFolder;
    // A named local, because desc.text points into it and must stay valid until
    // AddPluginToolbarButton has returned.
    const std::wstring caption = Text(L"IDD_DIALOG_USER");
    TOOLBAR_BUTTON_DESC desc;
    desc.commandId = kUserCommand;
    desc.text = caption.c_str();
    desc.click = &CUserMgrModule::OnTileClick;
    desc.getState = &CUserMgrModule::OnTileState;
    desc.module = kPluginFile;
    pluginkit::AddPluginToolbarButton(kUserPluginGuid, desc, kUserTilePosition, folder + L"/" + kUserTileImage);
}

} // namespace usermgr
