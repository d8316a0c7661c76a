// Screenshots of the client program on a real X server (Xvfb, xcb platform):
// the real start-up path in the test process against the real master on
// free ports, with the probe plug-in. The login dialog with "admin" typed
// and the password masked, then the main window after logging in through
// the dialog's controls; kept in build/artifacts/explorer/ and checked for
// what must be on them, not for exact pixels.
#include "MasterFixture.h"

#include "ExplorerTestSupport.h"

#include "Wiring.h"
#include "app/ExplorerApp.h"
#include "browser/TVKWebBrowser.h"
#include "browser/TVKWebBrowserDlg.h"
#include "app/Timings.h"
#include "chrome/CaptionBar.h"
#include "chrome/StatusBar.h"
#include "frame/MainFrame.h"
#include "frame/PluginPanes.h"
#include "chrome/TabCtrl.h"
#include "chrome/Tips.h"
#include "chrome/ToolBar.h"
#include "chrome/VisualManager.h"
#include "dialogs/CubeSynConfigDlg.h"
#include "dialogs/DlgExitEventTracking.h"
#include "dialogs/XmlConfigDlg.h"
#include "login/LoginDlg.h"
#include "login/SkinControls.h"
#include "options/OptionPages.h"
#include "options/SystemOptDlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTcpServer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <QTemporaryDir>
#include <QCL_PlexaExplorerHelper/HostBridges.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QSV_CommonHelper/EnumTables.h>

using namespace e2e;

namespace {

using explorertest::App;
using explorertest::IsolatedDirs;

QImage ScreenGrab(const QRect &g)
{
    QTest::qWait(300); // let the X server show the painted windows
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, g.x(), g.y(), g.width(), g.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

void Save(const QImage &image, const char *name)
{
    QDir().mkpath(QStringLiteral(PLEXA_ARTIFACT_DIR));
    ASSERT_TRUE(image.save(QStringLiteral(PLEXA_ARTIFACT_DIR "/") + QLatin1String(name)));
}

bool Near(QRgb a, QColor b, int tolerance = 6)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// The share of pixels of `r` near `colour`.
double Share(const QImage &image, const QRect &r, QColor colour)
{
    int near = 0, all = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x, ++all)
            if (Near(image.pixel(x, y), colour))
                ++near;
    return all ? double(near) / all : 0.0;
}

int BrightPixels(const QImage &image, const QRect &r, int threshold = 170)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) >= threshold)
                ++n;
    return n;
}

// The share of pixels of `r` whose grey differs from the other picture's by more than 6.
double DifferentShare(const QImage &a, const QImage &b, const QRect &r)
{
    int different = 0, all = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x, ++all)
            if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 6)
                ++different;
    return all ? double(different) / all : 0.0;
}

TEST(ExplorerScreenshots, LoginDialogThenMainWindow)
{
    // The log browser's web engine shares its GL contexts with the program.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    App();
    std::signal(SIGPIPE, SIG_IGN);
    explorer::GetTimings().splashPauseMs = 0;
    // A repeat of the run starts with no plug-in list of the earlier one.
    ResetPluginManagerForTest();
    IsolatedDirs dirs;
    MasterProcess master;
    // The operator's log-in is a row of the user log the browser shows below.
    ASSERT_TRUE(master.Start("<item oid=\"UserLog\"><action><item>COMMAND_USER_LOGIN</item></action></item>"))
        << (master.service ? master.service->Output() : "");

    // The showcase plug-in: two left panes and two main-view tabs.
    const QString plugin = dirs.ProgramDir() + QStringLiteral("plugins/pane_plugin3.so");
    ASSERT_TRUE(QFile::copy(QStringLiteral(PANE_PLUGIN_DIR "/pane_plugin3.so"), plugin));
    QFile::setPermissions(plugin, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    {
        QFile list(dirs.ProgramDir() + QStringLiteral("plugin_load.xml"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        list.write("<PlexaExplorer><Plugin><item dll=\"pane_plugin3.so\" enable=\"true\" rights=\"user\" "
                   "value=\"true\"/></Plugin></PlexaExplorer>");
    }

    CPlexaExplorerApp app;
    {
        // A wall set-up tool installed beside the program: its menu items show.
        QFile tool(dirs.ProgramDir() + QStringLiteral("DEDurive"));
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\n");
        tool.close();
        tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    explorer::WireStartup(app, explorertest::RuntimeDir(), dirs.ProgramDir().toStdWString());

    bool loginChecked = false;
    const QString password = QString::fromLatin1(qsvtest::kAdminPassword);
    // Drives the modal login dialog once it shows.
    QTimer driver;
    driver.setInterval(50);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        CPlexaLoginDlg *dlg = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<CPlexaLoginDlg *>(w); d && d->isVisible())
                dlg = d;
        if (!dlg || !QTest::qWaitForWindowExposed(dlg))
            return;
        driver.stop();
        const auto type = explorertest::TypeInto;
        type(dlg->HostEdit(), QStringLiteral("127.0.0.1:%1").arg(master.port));
        type(dlg->UserEdit(), QStringLiteral("admin"));
        type(dlg->PasswordEdit(), password);
        dlg->LoginButton()->setFocus();
        const QImage shot = ScreenGrab(dlg->geometry());
        Save(shot, "login.png");
        EXPECT_EQ(shot.size(), dlg->size());
        QImage background(QStringLiteral(":/PlexaExplorer/PNG/395"));
        background = background.convertToFormat(QImage::Format_RGB32);
        // Each box differs from the background picture around it.
        for (const QRect &r : {QRect(QPoint(174, 176), QPoint(361, 209)), QRect(QPoint(174, 221), QPoint(396, 254)),
                               QRect(QPoint(174, 267), QPoint(396, 300)), QRect(QPoint(138, 344), QPoint(395, 379))}) {
            EXPECT_GT(DifferentShare(shot, background, r), 0.5) << r.x() << "," << r.y();
        }
        // The password shows masked: one '*' per character, and white ink.
        EXPECT_EQ(dlg->PasswordEdit()->ShownText(), QString(password.size(), QLatin1Char('*')));
        EXPECT_GT(BrightPixels(shot, QRect(QPoint(176, 225), QPoint(300, 250))), 10);
        EXPECT_GT(BrightPixels(shot, QRect(QPoint(176, 180), QPoint(300, 205))), 10) << "the user name";
        // The button's caption reads white on the orange button.
        EXPECT_GT(BrightPixels(shot, QRect(QPoint(230, 350), QPoint(300, 374)), 235), 20) << "the button text";
        loginChecked = true;
        QTest::mouseClick(dlg->LoginButton(), Qt::LeftButton);
    });
    driver.start();

    ASSERT_TRUE(app.InitInstance({QStringLiteral("PlexaExplorer")}));
    ASSERT_TRUE(loginChecked);
    auto *frame = qobject_cast<CMainFrame *>(app.MainWnd());
    ASSERT_NE(frame, nullptr);
    frame->move(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    // The operator has put the two panes together as tabs.
    ASSERT_EQ(frame->DockPanes().size(), 2u);
    explorer::CDockPluginPane *signalsPane = frame->DockPanes()[0];
    explorer::CDockPluginPane *modesPane = frame->DockPanes()[1];
    frame->tabifyDockWidget(signalsPane, modesPane);
    signalsPane->raise();
    frame->StyleDockTabRows();
    QTest::qWait(200);
    const QImage shot = ScreenGrab(frame->geometry());
    Save(shot, "main.png");
    EXPECT_GE(shot.width(), 1440);
    EXPECT_GE(shot.height(), 900);
    const QRect caption = frame->CaptionBar()->geometry().adjusted(140, 0, -130, -2);
    EXPECT_GT(Share(shot, caption, QColor(29, 29, 29)), 0.6);
    // One caption: the caption bar runs along the window's top edge (no
    // caption strip of the skinned frame above it).
    EXPECT_LE(frame->CaptionBar()->geometry().top(), 2);
    // The main button carries its picture: the program's name in light ink
    // right of the menu mark.
    EXPECT_GT(BrightPixels(shot, QRect(frame->CaptionBar()->geometry().topLeft() + QPoint(58, 4), QSize(60, 24))), 40)
        << "the main button";
    const QRect status = frame->StatusBar()->geometry();
    EXPECT_GT(Share(shot, QRect(status.left(), status.top(), status.width(), 1), QColor(65, 65, 65)), 0.8);
    EXPECT_GT(Share(shot, status.adjusted(0, 2, 0, 0), QColor(52, 52, 52)), 0.6);
    CTVKStatusBar *bar = frame->StatusBar();
    for (unsigned id : {CMainFrame::kPaneHost, CMainFrame::kPaneUser}) {
        const QRect pane = bar->GetItemRect(bar->CommandToIndex(id)).translated(status.topLeft());
        EXPECT_GT(BrightPixels(shot, pane), 15) << id;
    }
    EXPECT_TRUE(bar->GetPaneText(bar->CommandToIndex(CMainFrame::kPaneHost))
                    .endsWith(QStringLiteral(" : 127.0.0.1:%1").arg(master.port)));
    EXPECT_TRUE(bar->GetPaneText(bar->CommandToIndex(CMainFrame::kPaneUser)).endsWith(QStringLiteral("admin")));
    // The pane's caption band and the main view's tab row in their colours.
    const QWidget *paneCaption = signalsPane->titleBarWidget();
    const QRect captionBand(paneCaption->mapTo(frame, QPoint(0, 0)), paneCaption->size());
    EXPECT_GE(captionBand.height(), 26);
    EXPECT_GT(Share(shot, captionBand.adjusted(0, 0, 0, -1), QColor(29, 29, 29)), 0.5);
    EXPECT_GT(BrightPixels(shot, captionBand), 10) << "the pane's title";
    QTabBar *tabRow = frame->View()->Tabs()->tabBar();
    ASSERT_EQ(tabRow->count(), 2);
    EXPECT_EQ(tabRow->tabText(0), QStringLiteral("Wall 1"));
    EXPECT_EQ(tabRow->tabText(1), QStringLiteral("Wall 2"));
    const int active = tabRow->currentIndex();
    const QRect activeTab = tabRow->tabRect(active).translated(tabRow->mapTo(frame, QPoint(0, 0)));
    const QRect otherTab = tabRow->tabRect(1 - active).translated(tabRow->mapTo(frame, QPoint(0, 0)));
    EXPECT_GT(Share(shot, activeTab.adjusted(0, 2, 0, -2), QColor(52, 52, 52)), 0.5);
    EXPECT_GT(Share(shot, otherTab.adjusted(0, 2, 0, -3), QColor(29, 29, 29)), 0.5);
    EXPECT_GT(BrightPixels(shot, activeTab), 10) << "the tab's label";
    const QRect view = frame->View()->geometry();
    EXPECT_GT(Share(shot, view.adjusted(20, 40, -20, -20), QColor(52, 52, 52)), 0.9);
    // The administrator's wall-manager button in the tab row, as high as it.
    const QToolButton *wallMgr = frame->View()->Tabs()->WallMgrButton();
    ASSERT_NE(wallMgr, nullptr);
    const QRect wallButton(wallMgr->mapTo(frame, QPoint(0, 0)), wallMgr->size());
    EXPECT_EQ(wallButton.top(), tabRow->mapTo(frame, QPoint(0, 0)).y());
    EXPECT_EQ(wallButton.height(), tabRow->height());
    EXPECT_GT(BrightPixels(shot, wallButton), 10) << "the button's caption";
    // The tool bar: two tiles with their pictures and captions, a separator after each.
    CTVKToolBar *toolBar = frame->ToolBar();
    ASSERT_NE(toolBar, nullptr);
    const std::vector<QWidget *> items = toolBar->Items();
    ASSERT_EQ(items.size(), 4u);
    for (std::size_t i = 0; i < items.size(); i += 2) {
        auto *tile = qobject_cast<CTVKToolBarButton *>(items[i]);
        ASSERT_NE(tile, nullptr);
        const QRect r(tile->mapTo(frame, QPoint(0, 0)), tile->size());
        EXPECT_GT(Share(shot, QRect(r.left() + 2, r.top() + 2, 20, 10), QColor(45, 45, 45)), 0.8) << "tile picture";
        EXPECT_GT(BrightPixels(shot, QRect(r.left() + 4, r.top() + 48, r.width() - 8, r.height() - 50)), 10)
            << "caption of " << tile->text().toStdString();
        EXPECT_LT(Share(shot, QRect(r.left() + 27, r.top() + 14, 32, 32), QColor(45, 45, 45)), 0.5) << "the icon";
    }

    // A notice: the pop-up at the bottom right of the screen.
    MONITOR_EVENT notice;
    notice.event = &EVENT_DISK_SPACE_LOW;
    InvokeTVKEvent(&notice);
    CBubbleTipsDlg *bubble = frame->BubbleTips();
    ASSERT_NE(bubble, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bubble));
    const QImage tip = ScreenGrab(bubble->frameGeometry());
    Save(tip, "notice.png");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(bubble->frameGeometry().right(), screen.width() - 3);
    EXPECT_GT(Share(tip, QRect(2, 2, tip.width() - 40, 20), QColor(29, 29, 29)), 0.6) << "the caption strip";
    EXPECT_GT(BrightPixels(tip, QRect(12, 36, tip.width() - 24, 40)), 20) << "the notice's text";

    // "Web control" with no browser on the desktop: the message box says so
    // in the interface's language.
    {
        QTemporaryDir emptyPath;
        const QByteArray path = qgetenv("PATH"), browser = qgetenv("BROWSER");
        qputenv("PATH", emptyPath.path().toLocal8Bit());
        qunsetenv("BROWSER");
        bool boxChecked = false;
        QTimer boxDriver;
        boxDriver.setInterval(50);
        QObject::connect(&boxDriver, &QTimer::timeout, [&] {
            CMsgBoxDlg *box = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<CMsgBoxDlg *>(w); d && d->isVisible())
                    box = d;
            if (!box || !QTest::qWaitForWindowExposed(box))
                return;
            boxDriver.stop();
            const QImage boxShot = ScreenGrab(box->frameGeometry());
            Save(boxShot, "web_control_no_browser.png");
            EXPECT_TRUE(QString::fromStdWString(box->ShownText()).contains(QStringLiteral("No web browser was found")));
            EXPECT_GT(BrightPixels(boxShot, boxShot.rect().adjusted(10, 30, -10, -40)), 100) << "the message";
            boxChecked = true;
            box->Button(CMsgBoxDlg::kOk)->click();
        });
        boxDriver.start();
        // Something answers at the address (the master's port stands in for
        // the site's web server): the browser is looked for.
        frame->OpenWebControlAt(QStringLiteral("127.0.0.1:%1").arg(master.port).toStdWString());
        for (int i = 0; i < 400 && !boxChecked; ++i)
            QTest::qWait(50);
        qputenv("PATH", path);
        if (!browser.isNull())
            qputenv("BROWSER", browser);
        EXPECT_TRUE(boxChecked);
    }

    // "Web control" where no web server answers: the box says what must
    // serve the page, before any browser is started.
    {
        QTcpServer gone;
        ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
        const quint16 port = gone.serverPort();
        gone.close();
        bool boxChecked = false;
        QTimer boxDriver;
        boxDriver.setInterval(50);
        QObject::connect(&boxDriver, &QTimer::timeout, [&] {
            CMsgBoxDlg *box = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<CMsgBoxDlg *>(w); d && d->isVisible())
                    box = d;
            if (!box || !QTest::qWaitForWindowExposed(box))
                return;
            boxDriver.stop();
            const QImage boxShot = ScreenGrab(box->frameGeometry());
            Save(boxShot, "web_control_no_server.png");
            EXPECT_TRUE(QString::fromStdWString(box->ShownText()).contains(QStringLiteral("No web server answers")));
            EXPECT_GT(BrightPixels(boxShot, boxShot.rect().adjusted(10, 30, -10, -40)), 200) << "the message";
            boxChecked = true;
            box->Button(CMsgBoxDlg::kOk)->click();
        });
        boxDriver.start();
        frame->OpenWebControlAt(QStringLiteral("127.0.0.1:%1").arg(port).toStdWString());
        for (int i = 0; i < 400 && !boxChecked; ++i)
            QTest::qWait(50);
        EXPECT_TRUE(boxChecked);
    }

    // The main menu opened from the main button (the administrator sees all
    // sixteen items, the wall tool's only where the tool is installed: it is
    // here).
    bool menuChecked = false;
    QTimer::singleShot(400, [&] {
        QWidget *popup = QApplication::activePopupWidget();
        auto *menu = qobject_cast<QMenu *>(popup);
        if (!menu)
            return;
        const QImage menuShot = ScreenGrab(menu->geometry());
        Save(menuShot, "main_menu.png");
        EXPECT_EQ(menu->actions().size(), 16);
        int separators = 0;
        for (QAction *a : menu->actions())
            separators += a->isSeparator();
        EXPECT_EQ(separators, 5);
        // Dark skinned entries with light text, below the main button.
        const QWidget *mainButton = frame->CaptionBar()->Button(CTVKVisualManager::kMainButtonId);
        EXPECT_LE(std::abs(menu->geometry().top() - mainButton->mapToGlobal(QPoint(0, mainButton->height())).y()), 4);
        int dark = 0, all = 0;
        for (int y = 0; y < menuShot.height(); ++y)
            for (int x = 0; x < menuShot.width(); ++x, ++all)
                dark += qGray(menuShot.pixel(x, y)) < 90;
        EXPECT_GT(double(dark) / all, 0.6);
        EXPECT_GT(BrightPixels(menuShot, menuShot.rect()), 200) << "the entries' texts";
        menuChecked = true;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(menu, &escape);
    });
    QTest::mouseClick(frame->CaptionBar()->Button(CTVKVisualManager::kMainButtonId), Qt::LeftButton);
    EXPECT_TRUE(menuChecked);

    // The cursor pop-up (the flat menu): the wall tool, a separator and the
    // language, with the second entry under the mouse.
    bool cursorMenuChecked = false;
    QTimer::singleShot(400, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(menu, &down);
        QApplication::sendEvent(menu, &down);
        const QImage cursorShot = ScreenGrab(menu->geometry());
        Save(cursorShot, "cursor_menu.png");
        EXPECT_EQ(menu->actions().size(), 3);
        // The frame colour on the outer line, the selection colour on the chosen entry.
        EXPECT_TRUE(Near(cursorShot.pixel(0, 0), QColor(20, 20, 20)));
        EXPECT_GT(Share(cursorShot, cursorShot.rect(), QColor(245, 130, 32)), 0.1);
        EXPECT_GT(BrightPixels(cursorShot, cursorShot.rect()), 50) << "the entries' texts";
        cursorMenuChecked = true;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(menu, &escape);
    });
    frame->ShowCursorMenu(frame->mapToGlobal(QPoint(300, 200)));
    EXPECT_TRUE(cursorMenuChecked);

    // The exit tracking dialog as the operator sees it when the master asks for it.
    {
        CDlgExitEventTracking exitDlg(frame);
        exitDlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&exitDlg));
        exitDlg.Reasons()->setCurrentIndex(0);
        QTest::keyClicks(exitDlg.TextBox(), QStringLiteral("Shift handed over; the system works normally."));
        const QImage dlgShot = ScreenGrab(exitDlg.geometry());
        Save(dlgShot, "exit_dialog.png");
        EXPECT_TRUE(exitDlg.Reasons()->isVisible());
        EXPECT_GT(BrightPixels(dlgShot, dlgShot.rect()), 100);
        exitDlg.reject();
    }

    // Cube synchronisation on a wall of processor outputs alone: Apply is
    // not offered and the note says why, in light ink on the dark dialog.
    {
        auto plain = std::make_shared<WALL_RESOURCE>();
        plain->type = RT_WALL;
        plain->oid = L"RT_WALL.1x2.shot";
        plain->name = L"Outputs wall";
        plain->row = 1;
        plain->column = 2;
        plain->unitwidth = 1920;
        plain->unitheight = 1080;
        std::wstring end;
        const TVK_RES_TYPE wallType = RT_WALL;
        ASSERT_EQ(static_cast<std::uint32_t>(AddResourceSTL_s(&wallType, L"", {plain}, end, 10000)), 0u);
        for (int i = 0; i < 400; ++i) {
            std::shared_ptr<TVK_RESOURCE> found;
            if (FindLocalResourceByID(RT_WALL, plain->oid, found) && found)
                break;
            QTest::qWait(50);
        }
        CCubeSynConfigDlg cubeDlg(frame);
        cubeDlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&cubeDlg));
        const QImage cubeShot = ScreenGrab(cubeDlg.frameGeometry());
        Save(cubeShot, "cube_sync_no_units.png");
        EXPECT_FALSE(cubeDlg.ApplyButton()->isEnabled());
        ASSERT_TRUE(cubeDlg.Note()->isVisible());
        const QRect note(cubeDlg.Note()->mapTo(&cubeDlg, QPoint(0, 0)) +
                             (cubeDlg.geometry().topLeft() - cubeDlg.frameGeometry().topLeft()),
                         cubeDlg.Note()->size());
        EXPECT_GT(BrightPixels(cubeShot, note.intersected(cubeShot.rect())), 150) << "the note's text";
        cubeDlg.reject();
    }

    // The default caption settings (main menu item 19) as the administrator
    // opens them.
    {
        bool shot = false;
        QTimer driver;
        driver.setInterval(50);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            CXmlConfigDlg *dlg = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<CXmlConfigDlg *>(w); d && d->isVisible())
                    dlg = d;
            if (!dlg || !QTest::qWaitForWindowExposed(dlg))
                return;
            driver.stop();
            QTest::qWait(200);
            const QImage captionShot = ScreenGrab(dlg->frameGeometry());
            Save(captionShot, "default_caption.png");
            EXPECT_GT(BrightPixels(captionShot, captionShot.rect()), 200);
            // No model chosen: the row says "Every model", as the system
            // options' caption page does, instead of standing blank.
            CXMLPropertyGridCtrl *grid = dlg->Grid();
            if (CMFCPropertyGridProperty *models = grid->FindRow(L"SignalModel"); models) {
                EXPECT_TRUE(models->FormatProperty().empty());
                const QPoint origin = dlg->mapToGlobal(QPoint(0, 0)) - dlg->frameGeometry().topLeft();
                const QRect r = models->GetRect();
                const QRect value(grid->viewport()->mapTo(dlg, QPoint(grid->GetLeftColumnWidth() + 4, r.top())) + origin,
                                  QSize(120, r.height()));
                EXPECT_GT(BrightPixels(captionShot, value, 100), 15) << "the models row stands blank";
            } else {
                ADD_FAILURE() << "no models row";
            }
            shot = true;
            dlg->reject();
        });
        driver.start();
        frame->OnMenuCommand(19);
        EXPECT_TRUE(shot);
    }

    // The help window: the page of the chosen language, dark like the
    // client's other windows, its text light.
    {
        for (const char *page : {"tvken.html", "tvkchs.html", "tvkcht.html"})
            QFile::copy(QStringLiteral(PLEXA_RUNTIME_DIR "/") + QLatin1String(page),
                        dirs.ProgramDir() + QLatin1String(page));
        frame->OnMenuCommand(14);
        QPointer<QWidget> help = frame->HelpWindow();
        ASSERT_TRUE(help);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
        const QImage helpShot = ScreenGrab(help->frameGeometry());
        Save(helpShot, "help_window.png");
        int dark = 0, all = 0;
        for (int y = 0; y < helpShot.height(); ++y)
            for (int x = 0; x < helpShot.width(); ++x, ++all)
                dark += qGray(helpShot.pixel(x, y)) < 90;
        EXPECT_GT(double(dark) / all, 0.6);
        EXPECT_GT(BrightPixels(helpShot, helpShot.rect()), 200) << "the page's text";
        help->close();
    }

    // The system options of the administrator: the server tab and the caption tab.
    {
        frame->OnMenuCommand(7);
        CSystemOptDlg *options = explorer::CSysOptPageManager::GetInstance().OpenDialog();
        ASSERT_NE(options, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(options));
        ASSERT_TRUE(QTest::qWaitFor([options] { return !options->IsLoading(); }, 15000));
        options->move(40, 40);
        const std::vector<COptXmlPage *> grids = options->Grids();
        ASSERT_EQ(grids.size(), 2u) << "the server and the caption tabs";
        COptXmlPage *server = options->GridOf(&explorer::ServerOptionPage());
        COptXmlPage *caption = options->GridOf(&explorer::CaptionOptionPage());
        ASSERT_NE(server, nullptr);
        ASSERT_NE(caption, nullptr);
        CSUITabCtrl *tabs = options->Tabs();
        auto shoot = [&](COptXmlPage *grid, const char *name) {
            for (int i = 0; i < tabs->GetNumberTabs(); ++i)
                if (tabs->GetTabWindow(tabs->GetTabHandleByIndex(i)) == grid)
                    tabs->SelectTab(tabs->GetTabHandleByIndex(i));
            tabs->Update(true);
            const QImage shot = ScreenGrab(options->frameGeometry());
            Save(shot, name);
            const QPoint origin = options->mapToGlobal(QPoint(0, 0)) - options->frameGeometry().topLeft();
            // The tab row: both titles readable over the tab strip.
            const QRect tabRow(tabs->mapTo(options, QPoint(0, 0)) + origin, QSize(tabs->width(), 30));
            EXPECT_GT(BrightPixels(shot, tabRow), 30) << name << ": the tab titles";
            EXPECT_GT(grid->GetPropertyCount(), 0) << name;
            const QRect rows(grid->mapTo(options, QPoint(0, 0)) + origin, QSize(grid->width(), grid->height() / 2));
            EXPECT_GT(DifferentShare(shot, QImage(shot.size(), QImage::Format_RGB32), rows), 0.05) << name;
            EXPECT_GT(BrightPixels(shot, rows, 100), 100) << name << ": the rows' texts";
            // The description band under the rows shows the selected option.
            if (grid->IsDescriptionArea()) {
                ASSERT_NE(grid->GetCurSel(), nullptr) << name << ": the band describes no option";
                EXPECT_FALSE(grid->GetCurSel()->GetDescription().empty()) << name;
                const QRect band(grid->mapTo(options, QPoint(0, grid->height() - 50)) + origin,
                                 QSize(grid->width() - 20, 44));
                EXPECT_GT(BrightPixels(shot, band, 100), 30) << name << ": an empty description band";
            }
        };
        shoot(server, "system_options_server.png");
        // One list under no heading; the three-way "Merged wall echo" reads "No" as its neighbours do.
        for (const CMFCPropertyGridProperty *row : server->VisibleRows())
            EXPECT_NE(row->GetName(), L"MISC");
        ASSERT_NE(server->FindRow(L"EnableMergeEcho"), nullptr);
        EXPECT_EQ(server->FindRow(L"EnableMergeEcho")->FormatProperty(), L"No");
        // The help band under a Yes/No row: its default in words.
        CMFCPropertyGridProperty *enable = caption->FindRow(L"enable default osd");
        ASSERT_NE(enable, nullptr);
        caption->SetCurSel(enable);
        EXPECT_EQ(enable->FormatProperty(), L"No");
        EXPECT_NE(enable->GetDescription().find(L"Default: No"), std::wstring::npos) << enable->GetDescription();
        shoot(caption, "system_options_caption.png");
        // No model chosen is every model: the row says so instead of standing blank.
        {
            CMFCPropertyGridProperty *models = caption->FindRow(L"SignalModel");
            ASSERT_NE(models, nullptr);
            ASSERT_TRUE(models->FormatProperty().empty());
            EXPECT_EQ(COptXmlPage::EmptyChoiceText(L"SignalModel"), L"Every model");
            const QImage shot = ScreenGrab(options->frameGeometry());
            const QPoint origin = options->mapToGlobal(QPoint(0, 0)) - options->frameGeometry().topLeft();
            const QRect r = models->GetRect();
            const QRect value(caption->viewport()->mapTo(options, QPoint(caption->GetLeftColumnWidth() + 4, r.top())) +
                                  origin,
                              QSize(120, r.height()));
            EXPECT_GT(BrightPixels(shot, value, 100), 15) << "the models row stands blank";
        }
        // No name is cut: the name column holds the widest one.
        for (COptXmlPage *grid : {server, caption}) {
            const QFontMetrics metrics(grid->font());
            for (const CMFCPropertyGridProperty *row : grid->VisibleRows()) {
                if (row->IsGroup())
                    continue;
                const QString name = QString::fromStdWString(row->GetName());
                EXPECT_LE(metrics.horizontalAdvance(name) + 2 * grid->GetRowHeight(), grid->GetLeftColumnWidth())
                    << name.toStdString();
            }
        }
        // The caption rows are named in the interface's language.
        for (const CMFCPropertyGridProperty *row : caption->VisibleRows())
            for (wchar_t c : row->GetName())
                EXPECT_LT(static_cast<unsigned>(c), 0x2E80u) << "a Chinese name in the English interface";
        std::map<std::wstring, std::wstring> values;
        caption->GetData(values);
        EXPECT_EQ(values.size(), 11u);
        options->reject();
        ASSERT_TRUE(QTest::qWaitFor([] { return !explorer::CSysOptPageManager::GetInstance().OpenDialog(); }, 5000));
    }

    // The log browser on the project's user-log page, with the master's rows.
    {
        const QString web = CTVKWebBrowser::WebFolder();
        ASSERT_TRUE(QDir().mkpath(web));
        for (const char *f : {"userlog.html", "logpages.js"}) {
            const QString target = web + QLatin1Char('/') + QLatin1String(f);
            if (!QFile::exists(target)) {
                ASSERT_TRUE(QFile::copy(QStringLiteral(PLEXA_RUNTIME_DIR "/web/") + QLatin1String(f), target)) << f;
            }
        }
        const QList<QWidget *> before = QApplication::topLevelWidgets();
        TVKWebBrowser2Dlg(QUrl::fromLocalFile(web + QStringLiteral("/userlog.html")).toString().toStdWString(),
                          L"Log browser", QRect(40, 40, 1000, 600), false);
        QPointer<CTVKWebBrowserDlg> dlg;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<CTVKWebBrowserDlg *>(w); d && !before.contains(w))
                dlg = d;
        ASSERT_TRUE(dlg);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.data()));
        auto *view = qobject_cast<QWebEngineView *>(dlg->View()->GetCefHandle());
        ASSERT_NE(view, nullptr);
        // The page marks the number of rows it shows once the master answered.
        QString loaded;
        bool asking = false;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                if (!asking) {
                    asking = true;
                    view->page()->runJavaScript(QStringLiteral("document.body.dataset.loaded || ''"),
                                                [&](const QVariant &v) {
                                                    loaded = v.toString();
                                                    asking = false;
                                                });
                }
                return !loaded.isEmpty() && loaded != QStringLiteral("0");
            },
            60000))
            << "rows: " << loaded.toStdString();
        (void)QTest::qWaitFor([&] { return !asking; }, 5000);
        dlg->raise();
        dlg->activateWindow();
        const QRect frameRect = dlg->frameGeometry();
        const QImage shot = ScreenGrab(frameRect);
        Save(shot, "browser_userlog.png");
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Log browser"));
        // The caption strip above the page carries the title's ink.
        const QPoint pageAt = dlg->View()->mapToGlobal(QPoint(0, 0)) - frameRect.topLeft();
        ASSERT_GT(pageAt.y(), 4);
        EXPECT_GT(BrightPixels(shot, QRect(0, 0, shot.width(), pageAt.y()), 150), 20) << "the caption's title";
        // The page area: the table's text, dark ink in many shades on light.
        const QRect page(pageAt, dlg->View()->size());
        int dark = 0;
        QSet<QRgb> colours;
        for (int y = page.top(); y <= page.bottom(); y += 2)
            for (int x = page.left(); x <= page.right(); x += 2) {
                const QRgb c = shot.pixel(x, y);
                colours.insert(c);
                dark += qGray(c) < 100;
            }
        EXPECT_GT(colours.size(), 20) << "the page area is one flat colour";
        EXPECT_GT(dark, 500) << "no text in the page area";
        dlg->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 10000));
    }

    frame->setProperty("plexaQuitFlag", true);
    EXPECT_EQ(app.ExitInstance(), 0);
}

} // namespace
