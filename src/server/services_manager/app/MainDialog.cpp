// The manager's main window (see MainDialog.h).
#include "app/MainDialog.h"

#include "widgets/PageCommon.h"
#include "pages/GbPage.h"
#include "pages/MasterPage.h"
#include "pages/PreviewPage.h"
#include "pages/StatusPage.h"
#include "settings/Texts.h"

#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/Render.h>
#include <QCL_SoftwareUI/SUIBox.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIImage.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/SUITabCtrl.h>
#include <QCL_SoftwareUI/TabCtrlStyle.h>
#include <QCL_SoftwareUI/Types.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

namespace svcmgr {

namespace {
constexpr unsigned kWarnOk = ui::MB_OK | ui::MB_ICONWARNING;             // 48
constexpr unsigned kWarnOkCancel = ui::MB_OKCANCEL | ui::MB_ICONWARNING; // 49
// Index(service) picks the entry here and in kImageIds, so both lists must keep the order master,
// preview, GB28181.
const unsigned kLabelIds[kServiceCount] = {CQSVServiceMgrDlg::kMasterLabel, CQSVServiceMgrDlg::kPreviewLabel,
                                           CQSVServiceMgrDlg::kGbLabel};
const unsigned kImageIds[kServiceCount] = {CQSVServiceMgrDlg::kMasterImage, CQSVServiceMgrDlg::kPreviewImage,
                                           CQSVServiceMgrDlg::kGbImage};
} // namespace

// ---- Construction (the child controls) ------------------------------------------------

CQSVServiceMgrDlg::CQSVServiceMgrDlg(ControlDeps deps, QWidget *parent)
    : CSUIDialog(parent, ui::WS_CAPTION | ui::WS_SYSMENU | ui::WS_MINIMIZEBOX)
{
    SetControlId(this, 1000);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    // The template's size is the client area's; the caption comes on top.
    const QSize size = Dlu(0, 0, 341, 300).size();
    setFixedSize(size.width(), size.height() + GetCaptionSize().height());
    icon_ = QIcon(QString::fromStdWString(ui::GlobalManager::GetSkinPath() + L"Skin/common/bk/QSV_ServiceMgr.png"));

    // The controller reports from its own threads. Each callback only posts a queued call with the
    // dialog as its context, so widgets are touched on the GUI thread alone and Qt drops a call
    // still pending when the dialog is destroyed.
    ControlEvents events;
    QPointer<CQSVServiceMgrDlg> self(this);
    events.stateChanged = [this](Service s, int code) {
        QMetaObject::invokeMethod(this, [this, s, code] { OnStateChanged(s, code); }, Qt::QueuedConnection);
    };
    events.startAllDone = [this](bool ok) {
        QMetaObject::invokeMethod(this, [this, ok] { OnStartAllDone(ok); }, Qt::QueuedConnection);
    };
    events.stopAllDone = [this](bool ok) {
        QMetaObject::invokeMethod(this, [this, ok] { OnStopAllDone(ok); }, Qt::QueuedConnection);
    };
    // onQuit_ is read when the queued call runs, not when it is posted, so a function given to
    // SetOnQuit after construction still takes effect.
    events.removalStarted = [this] {
        QMetaObject::invokeMethod(this, [this] {
            if (onQuit_)
                onQuit_();
        }, Qt::QueuedConnection);
    };
    controller_ = std::make_unique<ServiceController>(deps.states, deps.init, deps.runner, deps.clock, events);
    msgBox_ = [this](const std::wstring &text, const std::wstring &caption, unsigned type) {
        return CSUIMsgBox(this, text.c_str(), caption.c_str(), type);
    };
    onQuit_ = [] { QCoreApplication::quit(); };

    // The controls are made with empty rectangles and texts; OnInitDialog fills in the texts and
    // LayoutControls places them.
    QWidget *client = Client();
    tabs_ = new CSUITabCtrlComplex;
    tabs_->Create(client, kChild, QRect(), kTab);
    SetControlId(tabs_, kTab);
    statusPage_ = new CManagerSrvPage(tabs_, this);
    masterPage_ = new CMasterSvrMgrPage(tabs_);
    previewPage_ = new CPreviewSvrMgrPage(tabs_);
    gbPage_ = new CGB28181PlatformSvrMgrPage(tabs_);
    pages_ = {statusPage_, masterPage_, previewPage_, gbPage_};
    startAll_ = new CSUIButton(client);
    startAll_->CreatePushButton(QRect(), client, kStartAll, L"", kChild);
    SetControlId(startAll_, kStartAll);
    stopAll_ = new CSUIButton(client);
    stopAll_->CreatePushButton(QRect(), client, kStopAll, L"", kChild);
    SetControlId(stopAll_, kStopAll);
    separator_ = new CSUIBox(client);
    separator_->CreateBox(QRect(), client, kSeparator, L"", kChild);
    SetControlId(separator_, kSeparator);
    for (Service s : kAllServices) {
        auto *label = new CSUIStatic(client);
        label->CreateStatic(QRect(), client, kLabelIds[Index(s)], L"", kChild);
        SetControlId(label, kLabelIds[Index(s)]);
        stripLabels_[Index(s)] = label;
        auto *image = new CSUIImage(client);
        image->CreateImgCtrl(QRect(), client, kImageIds[Index(s)], L"", kChild);
        SetControlId(image, kImageIds[Index(s)]);
        stripImages_[Index(s)] = image;
    }
    connect(startAll_, &QAbstractButton::clicked, this, [this] { OnStartAll(); });
    connect(stopAll_, &QAbstractButton::clicked, this, [this] { OnStopAll(); });
}

CQSVServiceMgrDlg::~CQSVServiceMgrDlg()
{
    // The poller and the worker end before anything they report to goes.
    controller_.reset();
}

// ---- Start-up --------------------------------------------------------------------------

bool CQSVServiceMgrDlg::TrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

// The order matters: the strip's texts and fonts must be set before LayoutControls measures them,
// and the pages are initialised before AddPageTabs reads their window titles as tab captions.
// Polling starts last, when every control that a state change touches is ready.
bool CQSVServiceMgrDlg::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    setWindowIcon(icon_);
    tray_.Create(this, L"QSV_ServiceMgrIcon");
    if (TrayAvailable())
        tray_.SetIcon(icon_, L"Plexa_ServiceMgr");

    controller_->InstallAll();

    // An empty text leaves the caption as it is; the same holds for the two buttons below.
    if (const auto &t = Text(L"IDD_QSV_SERVICEMGR_DIALOG"); !t.empty())
        setWindowTitle(QString::fromStdWString(t));
    if (const auto &t = Text(L"IDC_BTN_START_ALL"); !t.empty())
        startAll_->setText(QString::fromStdWString(t));
    if (const auto &t = Text(L"IDC_BTN_STOP_ALL"); !t.empty())
        stopAll_->setText(QString::fromStdWString(t));
    for (Service s : kAllServices) {
        stripLabels_[Index(s)]->SetWindowText(Text(Info(s).nameKey) + L":");
        stripLabels_[Index(s)]->SetFont(101210);
        // Each service starts with the not-installed picture, and stripImageTexts_ mirrors it for
        // StripImageText. Both must change together, as in OnStateChanged.
        stripImages_[Index(s)]->SetBkImage(kImageNotInstalled);
        stripImageTexts_[Index(s)] = kImageNotInstalled;
    }
    statusPage_->OnInitDialog();
    masterPage_->OnInitDialog();
    previewPage_->OnInitDialog();
    gbPage_->OnInitDialog();
    // From here on resizeEvent may call LayoutControls; earlier resizes skip it because the strip
    // has no texts to measure.
    initialised_ = true;
    LayoutControls();
    AddPageTabs();
    if (pollInterval_.count() > 0)
        controller_->StartPolling(pollInterval_);
    return false;
}

// A page that already has a tab is skipped, so a second call adds no duplicates. The tabs appear
// in the order of pages_.
void CQSVServiceMgrDlg::AddPageTabs()
{
    for (QWidget *page : pages_) {
        bool present = false;
        for (int i = 0; i < tabs_->GetNumberTabs(); ++i)
            present = present || tabs_->GetTabWindow(tabs_->GetTabHandleByIndex(i)) == page;
        if (!present)
            tabs_->AddTab(page, page->windowTitle().toStdWString().c_str());
    }
    if (const QFont *font = ui::GlobalManager::GetFont(101410)) {
        tabs_->SetFontNormalRef(font);
        tabs_->SetFontSelectRef(font);
    }
    tabs_->style_DULUI_client.Install(tabs_, false, true); // no fixed tab width
    tabs_->Update(true);
}

void CQSVServiceMgrDlg::LayoutControls()
{
    // QRect's right() and bottom() are the last pixels inside, hence the +1 terms. With a client
    // area of 500 x 400 at (0, 0), left is 14, right is 485 and bottom is 400; the tab control
    // then gets 472 x 300, which leaves 100 pixels below it for the buttons and the strip.
    const QRect client = Client()->rect();
    const int left = client.left() + 14;
    const int right = client.right() - 14;
    const int bottom = client.bottom() + 1;
    const QRect tabRect(left, client.top(), right - left + 1, bottom - 100 - client.top());
    tabs_->setGeometry(tabRect);

    // The strip: label, 3 pixels, 16 x 16 picture, 50 pixels, next label.
    const int line = bottom - 22;
    int x = left;
    auto render = ui::GlobalManager::CreateRenderContext();
    for (Service s : kAllServices) {
        CSUIStatic *label = stripLabels_[Index(s)];
        // The font number must match the one OnInitDialog sets on the labels, or the measured
        // width would not fit the drawn text.
        const ui::CRect measured = render->MeasureText(label->GetWindowText(), 101210, 5);
        const int w = measured.Width() + 2;
        // The height is rounded down to an even number before 2 is added, so h / 2 centres the
        // label exactly on the line. A measured height of 15 gives 16, the height of the picture
        // beside it; 17 gives 18.
        const int h = measured.Height() / 2 * 2 + 2;
        label->setGeometry(x, line - h / 2, w, h);
        x += w + 3;
        stripImages_[Index(s)]->setGeometry(x, line - 8, 16, 16);
        // With a label width of 60 and x at 14, the picture lands at 77 and the next label at 143.
        x += 16 + 50;
    }
    separator_->setGeometry(left, bottom - 44, right - left + 1, 1);
    const int buttonTop = tabRect.bottom() + 1 + 12;
    // Both buttons are placed from the right edge. In the 500 x 400 example the stop button covers
    // 396 to 485 and the start button 300 to 389, 6 pixels apart, both with their top at 312.
    stopAll_->setGeometry(right - 90 + 1, buttonTop, 90, 29);
    startAll_->setGeometry(right - 90 + 1 - 6 - 90, buttonTop, 90, 29);
}

// ---- Window messages ---------------------------------------------------------------------

bool CQSVServiceMgrDlg::event(QEvent *e)
{
    // Tray menu choices arrive as WM_COMMAND with the item's id in wParam; any other message goes
    // to OnRequest as a status page request. Every message event is consumed here, even one that
    // neither branch knows, so the base class does not see it.
    if (e->type() == ui::WindowMessageEvent::EventType()) {
        auto *m = static_cast<ui::WindowMessageEvent *>(e);
        m->result = 0;
        if (m->message == ui::WM_COMMAND) {
            if (m->wParam == kTrayOpen)
                ShowMainWindow();
            else if (m->wParam == kTrayExit)
                OnClose();
        } else {
            OnRequest(m->message);
        }
        return true;
    }
    return CSUIDialog::event(e);
}

void CQSVServiceMgrDlg::closeEvent(QCloseEvent *e)
{
    // The close is refused in every case, because the user may still cancel and the exit itself
    // runs over several queued steps. OnClose decides what happens next.
    e->ignore();
    OnClose();
}

void CQSVServiceMgrDlg::changeEvent(QEvent *e)
{
    CSUIDialog::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) && TrayAvailable()) {
        // Hidden, reachable again from the tray; after the state change ends.
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            hide();
        });
    }
}

void CQSVServiceMgrDlg::resizeEvent(QResizeEvent *e)
{
    CSUIDialog::resizeEvent(e);
    // The client area gets its size from the skinned frame's layout.
    if (initialised_)
        LayoutControls();
}

void CQSVServiceMgrDlg::ShowMainWindow()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    showNormal();
    raise();
    activateWindow();
}

void CQSVServiceMgrDlg::ShowTrayMenu()
{
    // The menu is a member so that it outlives this call; the previous one is destroyed here. The
    // choice comes back to event() as kTrayOpen or kTrayExit.
    trayMenu_ = std::make_unique<CSUIMenu>();
    trayMenu_->AppendMenuW(ui::MF_STRING, kTrayOpen, Text(L"IDC_TRAY_MENU_OPEN").c_str());
    trayMenu_->AppendMenuW(ui::MF_STRING, kTrayExit, Text(L"IDC_TRAY_MENU_EXIT").c_str());
    // The first entry, the one that opens the window, becomes the default action.
    if (CSUIMenuPopup *popup = trayMenu_->Menu(); popup && !popup->actions().isEmpty())
        popup->setDefaultAction(popup->actions().first());
    raise();
    const QPoint at = QCursor::pos();
    trayMenu_->TrackPopupMenu(0, at.x(), at.y(), this);
}

// ---- States ------------------------------------------------------------------------------

void CQSVServiceMgrDlg::OnStateChanged(Service service, int code)
{
    // The status page gets every code, the strip only the three that have a picture. For any other
    // code the old picture stays: a service going from stopped to running through an intermediate
    // code shows the stopped picture until kInitialised arrives.
    statusPage_->SetState(service, code);
    const wchar_t *image = code == state::kStopped       ? kImageStopped
                           : code == state::kInitialised ? kImageRunning
                           : code == state::kNotInstalled ? kImageNotInstalled
                                                          : nullptr;
    if (image) {
        stripImages_[Index(service)]->SetBkImage(image);
        stripImageTexts_[Index(service)] = image;
    }
}

std::wstring CQSVServiceMgrDlg::NameOf(Service s) const { return Text(Info(s).nameKey); }

int CQSVServiceMgrDlg::Ask(const std::wstring &text, unsigned type)
{
    // A box with two answers is a question, captioned "Confirm"; one answer, a notice.
    const unsigned buttons = type & 0xF;
    const bool question = buttons == ui::MB_OKCANCEL || buttons == ui::MB_YESNO || buttons == ui::MB_YESNOCANCEL;
    // Without a message box function the answer is IDCANCEL, so each question counts as declined.
    return msgBox_ ? msgBox_(text, Text(question ? L"IDS_CONFIRM" : L"IDS_STR_INFORMATION"), type) : ui::IDCANCEL;
}

// ---- Single services (the status page's requests) ------------------------------------------

void CQSVServiceMgrDlg::OnRequest(unsigned message)
{
    switch (message) {
    case WM_SRVMGR_START_MASTER: controller_->Submit(Request::StartMaster); break;
    case WM_SRVMGR_STOP_MASTER: controller_->Submit(Request::StopMaster); break;
    case WM_SRVMGR_STOP_PREVIEW: controller_->Submit(Request::StopPreview); break;
    case WM_SRVMGR_STOP_GB28181: controller_->Submit(Request::StopGB28181); break;
    // Only these two starts look at Submit's answer: a refusal is shown to the user as the master
    // not running.
    case WM_SRVMGR_START_PREVIEW:
    case WM_SRVMGR_START_GB28181:
        if (!controller_->Submit(message == WM_SRVMGR_START_PREVIEW ? Request::StartPreview : Request::StartGB28181))
            Ask(Text(L"IDS_STR_MASTER_NOT_RUN"), kWarnOk);
        break;
    default: break;
    }
}

// ---- Start all, stop all -------------------------------------------------------------------

void CQSVServiceMgrDlg::EnableControls(bool on)
{
    // Disabling the tab control also disables the pages inside it, so the status page's own
    // buttons cannot send requests during a sequence.
    tabs_->setEnabled(on);
    startAll_->setEnabled(on);
    stopAll_->setEnabled(on);
}

void CQSVServiceMgrDlg::BeginStartAll()
{
    // The controls are disabled first and normally come back in OnStartAllDone. When the
    // controller refuses to begin, they are enabled again at once, as no sequence was started.
    // BeginStopAll works the same way.
    EnableControls(false);
    if (!controller_->BeginStartAll())
        EnableControls(true);
}

void CQSVServiceMgrDlg::BeginStopAll()
{
    EnableControls(false);
    if (!controller_->BeginStopAll())
        EnableControls(true);
}

void CQSVServiceMgrDlg::OnStartAll()
{
    if (controller_->BusyState() != Busy::Idle)
        return;
    // The decision rests on one snapshot of all states, so the services are judged together.
    const StartAllDecision d = DecideStartAll(controller_->States().Snapshot());
    switch (d.kind) {
    case StartAllDecision::StartNow: BeginStartAll(); break;
    case StartAllDecision::AskUninstalled:
        // With okOnly the box is a mere notice and nothing starts; otherwise the user may go on in
        // spite of the uninstalled service.
        if (d.okOnly) {
            Ask(NameOf(d.service) + Text(L"IDS_STR_UNINSTALL_RESTART"), kWarnOk);
            return;
        }
        if (Ask(NameOf(d.service) + Text(L"IDS_STR_UNINSTALL_RESTART"), kWarnOkCancel) == ui::IDOK)
            BeginStartAll();
        break;
    case StartAllDecision::AskNotStopped:
        if (Ask(NameOf(d.service) + Text(L"IDC_STR_SATUS_NOT_STOPED"), kWarnOkCancel) == ui::IDOK) {
            // Start all becomes stop all followed by start all: OnStopAllDone sees this flag and
            // begins the start, but only if the stop succeeded.
            restartAfterStop_ = true;
            BeginStopAll();
        }
        break;
    }
}

void CQSVServiceMgrDlg::OnStopAll()
{
    if (controller_->BusyState() != Busy::Idle)
        return;
    BeginStopAll();
}

void CQSVServiceMgrDlg::OnStartAllDone(bool)
{
    EnableControls(true);
    // The states decide whether a box appears, not the reported result. Only the first service
    // that is not initialised is named, even if several are not.
    if (auto s = FirstNotInitialised(controller_->States().Snapshot()))
        Ask(NameOf(*s) + Text(L"IDC_STR_START_TIMEOUT"), kWarnOk);
}

void CQSVServiceMgrDlg::OnStopAllDone(bool ok)
{
    EnableControls(true);
    if (auto s = FirstNotDown(controller_->States().Snapshot()))
        Ask(NameOf(*s) + Text(L"IDC_STR_STOP_TIMEOUT"), kWarnOk);
    // The exit comes before a restart, and it goes on even when a service did not stop in time;
    // the box above has then told the user.
    if (exitRequested_) {
        QMetaObject::invokeMethod(this, [this] { OnClose(); }, Qt::QueuedConnection);
        return;
    }
    if (restartAfterStop_) {
        // Cleared whether or not the stop succeeded, so that a later plain stop all does not start
        // the services again.
        restartAfterStop_ = false;
        if (ok)
            BeginStartAll();
    }
}

// ---- Exit -------------------------------------------------------------------------------------

void CQSVServiceMgrDlg::OnClose()
{
    // An exit with running services passes through here twice: the first pass asks, sets
    // exitRequested_ and begins the stop; the second, posted by OnStopAllDone, skips the question
    // and finishes.
    if (controller_->BusyState() != Busy::Idle || removing_)
        return; // a stop is running, or the exit is already on its way
    if (!exitRequested_ && Ask(Text(L"IDC_STR_EXIT_QUEST"), kWarnOkCancel) != ui::IDOK)
        return;
    const States s = controller_->States().Snapshot();
    // The three services are written out by index, so another service would need its own term
    // here.
    const bool allDown = IsDown(s[0]) && IsDown(s[1]) && IsDown(s[2]);
    if (allDown || exitRequested_) {
        FinishExit();
        return;
    }
    exitRequested_ = true;
    BeginStopAll();
}

void CQSVServiceMgrDlg::FinishExit()
{
    // Set first, so that any further close request returns early in OnClose while the removal
    // runs.
    removing_ = true;
    hide();
    tray_.Remove();
    // Polling ends before the units are removed, so the poller does not watch them disappear.
    controller_->StopPolling(std::chrono::milliseconds(2000));
    controller_->RemoveAll(); // its end quits
}

} // namespace svcmgr
