// The user plug-in's module: its identity and texts, the tool-bar tile that
// opens the account manager, the five listeners and what they forward to
// the open dialog. The dialog itself is installed by the plug-in's entry
// (SetOpener), so this layer knows no window: the opener runs the dialog
// modally and the entry tells the module which widget is open (SetOpenDialog).
// Texts and the descriptor are loaded at the first export call (there is no
// application object). UI thread only, except Descriptor and the login
// listener, which runs on the pushed-message thread and only posts.
#pragma once

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class ONLINE_USER_RESOURCE;

namespace usermgr {

inline constexpr wchar_t kModuleName[] = L"QCL_UserMgrPlugin";
inline constexpr wchar_t kPluginFile[] = L"QCL_UserMgrPlugin.so";
// {72E25D28-BE91-441D-A072-3D005B4478F1}: the descriptor's, the listener's
// and the sender's of every event the plug-in raises.
inline constexpr GUID kUserPluginGuid = {0x72E25D28, 0xBE91, 0x441D, {0xA0, 0x72, 0x3D, 0x00, 0x5B, 0x44, 0x78, 0xF1}};

inline constexpr std::int32_t kUserCommand = 4023;
inline constexpr std::int32_t kUserTilePosition = 22;
inline constexpr wchar_t kUserTileImage[] = L"Skin/toolbar/user.png";

// The built-in administrator account.
inline constexpr wchar_t kAdminUserId[] = L"RT_USER.admin";

// Window messages of the dialog (numbers kept from the design).
inline constexpr unsigned WM_LOGIN_EVENT = 0x04BC;
inline constexpr unsigned WM_MODIFY_USER = 0x0464;

// The folder of the language files, with its trailing separator.
std::wstring LangFolder();
void SetLangFolderForTest(const std::wstring &folder);
void EnsureTexts();
// A text of the module's language file (empty when it has none).
const std::wstring &Text(const wchar_t *key);
// The text, or `fallback` when the file has none.
std::wstring TextOr(const wchar_t *key, const std::wstring &fallback);

// The copy of a login or logout event the module posts to the dialog: the
// event's record fields and a typed copy of its input (the shared login
// record and the integer after it), owned by the message event that carries
// it and freed with it, exactly once.
struct LoginEventCopy {
    GUID event{};
    bool login = false;
    std::shared_ptr<ONLINE_USER_RESOURCE> user;
    std::int32_t value = 0;
};

class CUserMgrModule {
public:
    static CUserMgrModule &GetInstance();
    static PLUGIN_DATA *Descriptor();

    // What the tile opens (runs the dialog modally and returns after it).
    void SetOpener(std::function<void()> open) { m_open = std::move(open); }
    // The dialog's widget while it is open (null otherwise). Set on the UI
    // thread; the login listener reads it on the pushed-message thread
    // under the same lock, so a dialog is never posted to once it was
    // cleared here (before its deletion).
    void SetOpenDialog(QWidget *dialog);
    QWidget *OpenDialog() const;
    // What stops the open dialog (its worker, its notifier) before the
    // library goes; installed by the entry.
    void SetCloser(std::function<void()> close) { m_close = std::move(close); }

    std::int32_t Start(const EXPLORER_HOST_INFO *host);
    // Removes the five listeners and closes the dialog; true when it was
    // started. A second call does nothing.
    bool Stop();
    bool Started() const { return m_started; }
    void AnnounceTile();
    void SetImageFolderForTest(const std::wstring &folder) { m_imageFolder = folder; }

    // The tool-bar callbacks (public for the tests).
    static std::int32_t OnTileClick(std::int32_t commandId, std::int32_t *state, std::int32_t clickParam);
    static std::int32_t OnTileState(std::int32_t commandId, std::int32_t *state);

private:
    CUserMgrModule() = default;
    static void OnExplorerEvent(MONITOR_EVENT *event, void *context);
    static void OnUserLoginEvent(MONITOR_EVENT *event, void *context);

    EXPLORER_HOST_INFO m_host;
    std::function<void()> m_open, m_close;
    mutable std::mutex m_dialogLock;
    QWidget *m_dialog = nullptr;
    std::wstring m_imageFolder;
    bool m_started = false;
};

} // namespace usermgr
