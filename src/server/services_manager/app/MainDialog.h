// The manager's main window: the tab control with its pages, the start-all
// and stop-all buttons, the status strip (a label and a 16 x 16 picture per
// service), the tray icon and its menu, and everything the window does with
// the services through the controller: the install at start, the status
// page's requests, start all and stop all with their questions, and the exit
// (stop what runs, hide, stop the poller, remove the three units, quit).
//
// GUI thread only. The poller's state changes and the ends of the sequences
// arrive from other threads and are handed to this thread as queued calls;
// no command and no pause runs on this thread.
#pragma once

#include "app/TrayIcon.h"
#include "control/Controller.h"

#include <QCL_SoftwareUI/SUIDialog.h>

#include <functional>
#include <memory>
#include <string>

class CSUIBox;
class CSUIButton;
class CSUIImage;
class CSUIMenu;
class CSUIStatic;
class CSUITabCtrlComplex;

namespace svcmgr {

class CGB28181PlatformSvrMgrPage;
class CManagerSrvPage;
class CMasterSvrMgrPage;
class CPreviewSvrMgrPage;

// Where the dialog's controller gets its states, init statuses, commands and
// time; all must outlive the dialog.
struct ControlDeps {
    IStateSource &states;
    IInitStatusSource &init;
    ICommandRunner &runner;
    IClock &clock;
};

class CQSVServiceMgrDlg : public CSUIDialog, public tavek::ITrayIconDelegate {
    Q_OBJECT
public:
    enum Id : unsigned {
        kTab = 1001, kMasterLabel = 1002, kMasterImage = 1003, kPreviewLabel = 1004, kPreviewImage = 1005,
        kGbLabel = 1006, kGbImage = 1007, kStartAll = 1008, kStopAll = 1009, kSeparator = 1010,
        kTrayMenu = 1011, kTrayOpen = 1012, kTrayExit = 1013,
    };
    static constexpr const wchar_t *kImageNotInstalled = L"file = 'Skin/common/bk/unable.png'";
    static constexpr const wchar_t *kImageRunning = L"file = 'Skin/common/bk/running.png'";
    static constexpr const wchar_t *kImageStopped = L"file = 'Skin/common/bk/stop.png'";

    explicit CQSVServiceMgrDlg(ControlDeps deps, QWidget *parent = nullptr);
    ~CQSVServiceMgrDlg() override;

    // The message boxes (text, caption, MB_ type) -> IDOK ...; tests answer them.
    using MessageBoxFn = std::function<int(const std::wstring &text, const std::wstring &caption, unsigned type)>;
    void SetMessageBox(MessageBoxFn fn) { msgBox_ = std::move(fn); }
    // Called when the exit has started the removal commands (default: quit).
    void SetOnQuit(std::function<void()> fn) { onQuit_ = std::move(fn); }
    // Polling interval (default 100 ms); 0 starts no polling thread (tests
    // poll through the controller themselves).
    void SetPollInterval(std::chrono::milliseconds ms) { pollInterval_ = ms; }

    // Commands of the buttons, the tray menu and the close box.
    void OnStartAll();
    void OnStopAll();
    void OnClose();
    void ShowMainWindow();
    void ShowTrayMenu();

    // Shows a service's new state on the status page and the strip (what a
    // change reported by the poller runs on this thread).
    void OnStateChanged(Service service, int code);

    // Tray listener.
    void OnLButtonDblClk() override { ShowMainWindow(); }
    void OnRButtonUp() override { ShowTrayMenu(); }

    ServiceController &Controller() { return *controller_; }
    CManagerSrvPage *StatusPage() const { return statusPage_; }
    CMasterSvrMgrPage *MasterPage() const { return masterPage_; }
    CPreviewSvrMgrPage *PreviewPage() const { return previewPage_; }
    CGB28181PlatformSvrMgrPage *GbPage() const { return gbPage_; }
    CSUITabCtrlComplex *Tabs() const { return tabs_; }
    CSUIButton *StartAllButton() const { return startAll_; }
    CSUIButton *StopAllButton() const { return stopAll_; }
    CSUIStatic *StripLabel(Service s) const { return stripLabels_[Index(s)]; }
    CSUIImage *StripImage(Service s) const { return stripImages_[Index(s)]; }
    std::wstring StripImageText(Service s) const { return stripImageTexts_[Index(s)]; }
    tavek::TrayIcon &Tray() { return tray_; }
    CSUIMenu *LastTrayMenu() const { return trayMenu_.get(); }
    bool ExitRequested() const { return exitRequested_; }
    bool Removing() const { return removing_; }

    // The same rule as the close box's minimise: without a tray the window
    // is minimised instead of hidden, so it stays reachable.
    static bool TrayAvailable();

protected:
    bool OnInitDialog() override;
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void OnStartAllDone(bool ok);
    void OnStopAllDone(bool ok);
    void OnRequest(unsigned message);
    void BeginStartAll();
    void BeginStopAll();
    void EnableControls(bool on);
    void LayoutControls();
    void AddPageTabs();
    void FinishExit();
    std::wstring NameOf(Service s) const;
    int Ask(const std::wstring &text, unsigned type);

    CSUITabCtrlComplex *tabs_ = nullptr;
    CManagerSrvPage *statusPage_ = nullptr;
    CMasterSvrMgrPage *masterPage_ = nullptr;
    CPreviewSvrMgrPage *previewPage_ = nullptr;
    CGB28181PlatformSvrMgrPage *gbPage_ = nullptr;
    std::vector<QWidget *> pages_;
    CSUIButton *startAll_ = nullptr;
    CSUIButton *stopAll_ = nullptr;
    CSUIBox *separator_ = nullptr;
    CSUIStatic *stripLabels_[kServiceCount] = {};
    CSUIImage *stripImages_[kServiceCount] = {};
    std::wstring stripImageTexts_[kServiceCount];
    tavek::TrayIcon tray_;
    std::unique_ptr<CSUIMenu> trayMenu_;
    QIcon icon_;
    MessageBoxFn msgBox_;
    std::function<void()> onQuit_;
    std::chrono::milliseconds pollInterval_{100};
    bool initialised_ = false;
    bool exitRequested_ = false;
    bool removing_ = false;
    bool restartAfterStop_ = false;
    std::unique_ptr<ServiceController> controller_;
};

} // namespace svcmgr
