// The frame's side of the main menu: the pop-ups (main button, caption
// settings button, the cursor pop-up a plug-in asks for), the commands of
// the host's items, and the tool bar's menu tick.
#include "frame/MainFrame.h"
#include "chrome/ToolBar.h"

#include "app/AppDialogs.h"
#include "app/ExplorerApp.h"
#include "app/MainMenu.h"
#include "app/Profile.h"
#include "app/Texts.h"
#include "chrome/CaptionBar.h"
#include "chrome/SWMenu.h"
#include "chrome/VisualManager.h"
#include "dialogs/CubeSynConfigDlg.h"
#include "dialogs/ExternToolDlg.h"
#include "frame/HostServices.h"
#include "options/SystemOptDlg.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/HostMessages.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <plexa_os/SysCalls.h>

#include <QDesktopServices>
#include <QFileInfo>
#include <QPalette>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <vector>

using namespace explorer;

namespace {

bool InStelk()
{
    const CPlexaExplorerApp *app = CPlexaExplorerApp::Get();
    return (app && app->IsStelk()) || ui::IsStelkMode();
}

// Ids the caption pop-up leaves out (the administrator's tools and the tool bar).
constexpr std::uint32_t kCaptionLeftOut[] = {2, 3, 4, 5, 8, 9, 15, 19, 1126, 1127};
// The only ids of the cursor pop-up.
constexpr std::uint32_t kCursorKept[] = {5, 6, 12};

// Adds a node's visible children to a flat menu; entries lead back to items.
// The sub-menus made on the way go to subMenus, which must outlive the tracking.
void AddSWEntries(CSWMenu &menu, const MenuNode &node, std::vector<MenuPopupEntry> &entries,
                  std::vector<std::unique_ptr<CSWMenu>> &subMenus, const std::function<bool(const MenuNode &)> &keep)
{
    unsigned position = 0;
    for (const MenuNode &child : node.children) {
        if (!child.visible || (keep && !keep(child)))
            continue;
        unsigned flags = ui::MF_BYPOSITION;
        if (!(child.state & 1u))
            flags |= ui::MF_GRAYED;
        if (child.state & 2u)
            flags |= ui::MF_CHECKED;
        if (child.type == 2) {
            menu.InsertMenuW(position++, flags | ui::MF_SEPARATOR, 0, L"");
        } else if (child.type == 3) {
            auto sub = std::make_unique<CSWMenu>(menu.Menu());
            AddSWEntries(*sub, child, entries, subMenus, {});
            menu.InsertMenuW(position++, flags | ui::MF_POPUP, reinterpret_cast<std::uintptr_t>(sub->Menu()),
                             child.text.c_str());
            subMenus.push_back(std::move(sub));
        } else {
            entries.push_back({child.key, child.id, child.text});
            menu.InsertMenuW(position++, flags, entries.size(), child.text.c_str());
        }
    }
}

} // namespace

// ---- Set-up and the tool bar's tick ---------------------------------------------------------

void CMainFrame::SetUpMainMenu()
{
    connect(m_captionBar, &CTVKCaptionBar::mainButtonClicked, this, &CMainFrame::ShowMainMenu);
    UpdateWallToolItem();
}

bool CMainFrame::WallToolPresent() const
{
    const QFileInfo info(QString::fromStdWString(m_programDir) + QStringLiteral("DEDurive"));
    return info.isFile() && info.isExecutable();
}

void CMainFrame::UpdateWallToolItem()
{
    // The wall set-up tool is a program of its own, not shipped with this
    // client: its item is offered only where the program is installed.
    CMainMenuManager::Instance().SetItemVisible(kMenuMain, kMenuWallTool, WallToolPresent() ? 1 : 0);
}

void CMainFrame::ShowToolBar(bool show)
{
    m_toolBarVisible = show ? 1 : 0;
    if (m_toolBar)
        m_toolBar->setVisible(show);
    CMainMenuManager::Instance().SetItemState(kMenuMain, kMenuToolBar, show ? 3 : 1, false);
}

// ---- Pop-ups --------------------------------------------------------------------------------

void CMainFrame::RunPopupChoice(const std::wstring &key, std::uint32_t id)
{
    CVMenuManager *tree = CMainMenuManager::Instance().GetMenuManager();
    const int command = tree ? tree->RunChoice(kMenuMain, key, id) : 0;
    // A plug-in's item was handled by its callback: the frame does nothing more.
    if (command > 0)
        ui::PostMessage(this, explorer_msg::WM_MENU_COMMAND, 0, command);
}

void CMainFrame::ShowMainMenu()
{
    UpdateWallToolItem();
    QPoint at = mapToGlobal(QPoint(0, 0));
    if (const QWidget *button = m_captionBar ? m_captionBar->Button(CTVKVisualManager::kMainButtonId) : nullptr)
        at = button->mapToGlobal(QPoint(0, button->height()));
    const int id = CMainMenuManager::Instance().TrackMenu(kMenuMain, at.x(), at.y(), this, nullptr);
    if (id > 0)
        ui::PostMessage(this, explorer_msg::WM_MENU_COMMAND, 0, id);
}

void CMainFrame::OnClickSetBtn(QPoint pt)
{
    CVMenuManager *tree = CMainMenuManager::Instance().GetMenuManager();
    MenuNode root;
    if (!tree || !tree->CopyMenu(kMenuMain, &root))
        return;
    CSUIMenu menu;
    std::vector<MenuPopupEntry> entries;
    xmlmenu::BuildSkinnedPopup(menu, root, entries, [](const MenuNode &item) {
        return std::find(std::begin(kCaptionLeftOut), std::end(kCaptionLeftOut), item.id) == std::end(kCaptionLeftOut);
    });
    const int command = xmlmenu::TrackSkinnedPopup(menu, entries, pt.x(), pt.y(), this);
    if (command > 0 && command <= static_cast<int>(entries.size()))
        RunPopupChoice(entries[static_cast<std::size_t>(command - 1)].key, entries[static_cast<std::size_t>(command - 1)].id);
}

void CMainFrame::ShowCursorMenu(const QPoint &at)
{
    UpdateWallToolItem();
    CVMenuManager *tree = CMainMenuManager::Instance().GetMenuManager();
    MenuNode root;
    if (!tree || !tree->CopyMenu(kMenuMain, &root))
        return;
    CSWMenu menu(this);
    std::vector<std::unique_ptr<CSWMenu>> subMenus; // after menu: they go first
    CSWMenu::SetMenuColors(QColor(64, 64, 64), QColor(64, 64, 64), QColor(245, 130, 32), QColor(20, 20, 20));
    CSWMenu::SetTextColors(Qt::white, Qt::white);
    CSWMenu::SetSeparatorSize(1);
    std::vector<MenuPopupEntry> entries;
    const bool tool = WallToolPresent();
    AddSWEntries(menu, root, entries, subMenus, [tool](const MenuNode &item) {
        // The separator below the wall tool goes with it.
        if (item.id == 6 && !tool)
            return false;
        return std::find(std::begin(kCursorKept), std::end(kCursorKept), item.id) != std::end(kCursorKept);
    });
    const int command = menu.TrackPopupMenu(ui::TPM_RETURNCMD, at.x(), at.y(), this);
    if (command > 0 && command <= static_cast<int>(entries.size()))
        RunPopupChoice(entries[static_cast<std::size_t>(command - 1)].key, entries[static_cast<std::size_t>(command - 1)].id);
}

// ---- Caption hooks --------------------------------------------------------------------------

void CMainFrame::OnClickSHToolBtn(QPoint, bool hidden)
{
    if (!InStelk())
        ui::PostMessage(this, explorer_msg::WM_MENU_COMMAND, 0, kMenuToolBar);
    PushOidValue2XML(L"ShowToolBar", hidden ? L"false" : L"true", L"ShowToolBar");
}

void CMainFrame::OnClickAppLogo(QPoint) {}

// ---- Commands -------------------------------------------------------------------------------

void CMainFrame::OnMenuCommand(std::uint32_t id)
{
    switch (id) {
    case kMenuToolBar: ShowToolBar(!IsToolBarShown()); break;
    case kMenuWallTool: StartWallTool(); break;
    case kMenuLanguage: {
        CSelectLanguageDlg dlg(this);
        dlg.exec();
        break;
    }
    case kMenuAbout: {
        CAboutDlg dlg(this);
        dlg.exec();
        break;
    }
    case kMenuHelp: ShowHelp(); break;
    case kMenuOptions: explorer::CSysOptPageManager::GetInstance().ShowOptionsDialog(); break;
    case kMenuDefaultCaption: explorer::RunDefaultCaptionSettings(nullptr, this); break;
    case kMenuExternalTools: ShowExternTools(); break;
    case kMenuCubeSync: {
        CCubeSynConfigDlg dlg(this);
        dlg.exec();
        break;
    }
    case kMenuWebControl: OpenWebControl(); break;
    case kMenuLogout: ui::PostMessage(this, explorer_msg::WM_USER_QUIT, 0, explorer_msg::kQuitAboutToLogout); break;
    case kMenuExit: QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); break;
    case kMenuRestart:
        if (CSUIMsgBox(this, Text(L"IDD_STR_RESTART").c_str(), L"", ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES)
            ui::PostMessage(this, explorer_msg::WM_USER_QUIT, 1, explorer_msg::kQuitRestart);
        break;
    default:
        // Separators and unknown ids do nothing.
        break;
    }
}

void CMainFrame::StartWallTool()
{
    const QString tool = QString::fromStdWString(m_programDir) + QStringLiteral("DEDurive");
    if (!WallToolPresent()) {
        LogHelper::GetInstance()->Info(L"CMainFrame::StartWallTool", __LINE__, L"no wall configuration tool at {0}",
                                       tool.toStdWString());
        return;
    }
    const int stdio[3] = {-1, -1, -1};
    const long pid = plexa::os::SpawnProcess(tool.toStdString(), false, {tool.toStdString()}, stdio);
    if (pid > 0)
        plexa::os::ReapProcessLater(pid);
}

void CMainFrame::ShowExternTools()
{
    if (m_externTools) {
        m_externTools->show();
        m_externTools->raise();
        m_externTools->activateWindow();
        return;
    }
    // Without owner, so the main window stays usable; the restart comes back here.
    QPointer<CMainFrame> self(this);
    auto *dlg = new CExternToolDlg(m_programDir + L"PlexaExplorer.xml", [self] {
        if (self)
            ui::PostMessage(self, explorer_msg::WM_USER_QUIT, 0, explorer_msg::kQuitRestartOther);
    });
    connect(dlg, &QDialog::finished, dlg, &QObject::deleteLater);
    m_externTools = dlg;
    dlg->show();
}

QString CMainFrame::HelpFileName(const QString &language, unsigned short uiLanguage)
{
    QString code = language;
    if (code.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
        // Chinese (primary language 4): simplified (sub-language 2) or traditional.
        if ((uiLanguage & 0x3FF) == 4)
            code = (uiLanguage >> 10) == 2 ? QStringLiteral("chs") : QStringLiteral("cht");
        else
            code = QStringLiteral("en");
    }
    if (code == QLatin1String("chs"))
        return QStringLiteral("tvkchs.html");
    if (code == QLatin1String("cht"))
        return QStringLiteral("tvkcht.html");
    return QStringLiteral("tvken.html");
}

QWidget *CMainFrame::HelpWindow() const { return m_helpWindow; }

void CMainFrame::ShowHelp()
{
    if (m_helpWindow) {
        m_helpWindow->show();
        m_helpWindow->raise();
        m_helpWindow->activateWindow();
        return;
    }
    std::wstring language;
    GetOidValueFromXML(L"language", language, L"Lang");
    const QString file = QString::fromStdWString(m_programDir) +
                         HelpFileName(QString::fromStdWString(language), UserUILanguage());
    if (!QFileInfo::exists(file)) {
        LogHelper::GetInstance()->Warn(L"CMainFrame::ShowHelp", __LINE__, L"no help page {0}", file.toStdWString());
        return;
    }
    // A window of its own that goes with the frame.
    auto *browser = new QTextBrowser(this);
    browser->setWindowFlags(Qt::Window);
    browser->setAttribute(Qt::WA_DeleteOnClose);
    browser->setObjectName(QStringLiteral("HelpWindow"));
    browser->setWindowTitle(QText(L"IDS_HELP_TITLE"));
    browser->setOpenExternalLinks(false);
    // Dark like the client's other windows, the page's text light.
    QPalette palette = browser->palette();
    const QColor back = ui::SkinColor(L"clr_bk_body"), text = ui::SkinColor(L"clr_txt_noraml");
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Window})
        palette.setColor(role, back);
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText})
        palette.setColor(role, text);
    palette.setColor(QPalette::Link, ui::SkinColor(L"clr_btn_bk_selected"));
    browser->setPalette(palette);
    browser->setSource(QUrl::fromLocalFile(file));
    browser->resize(760, 560);
    browser->show();
    m_helpWindow = browser;
}

QString CMainFrame::WebControlUrl(const QString &address)
{
    // host[:port] only: no scheme, path, blanks or control characters.
    static const QRegularExpression hostPort(QStringLiteral("^[A-Za-z0-9.\\-]+(:[0-9]{1,5})?$"));
    if (address.isEmpty() || !hostPort.match(address, 0, QRegularExpression::NormalMatch,
                                             QRegularExpression::AnchorAtOffsetMatchOption).hasMatch() ||
        hostPort.match(address).capturedEnd() != address.size())
        return {};
    return QStringLiteral("http://") + address + QStringLiteral("/index.htm");
}

void CMainFrame::OpenWebControl()
{
    std::wstring address;
    GetWebAddr(address);
    OpenWebControlAt(address);
}

void CMainFrame::OpenWebControlAt(const std::wstring &address)
{
    const QString url = WebControlUrl(QString::fromStdWString(address));
    if (url.isEmpty()) {
        LogHelper::GetInstance()->Warn(L"CMainFrame::OpenWebControl", __LINE__,
                                       L"the web address of the master is not host[:port]: {0}", address);
        CSUIMsgBox(this, Text(L"IDS_WEB_CONTROL_NO_ADDRESS").c_str(), Text(L"IDS_TIPS").c_str(),
                   ui::MB_OK | ui::MB_ICONWARNING);
        return;
    }
    // Nothing of this system serves the page: the site's own web server
    // does, at the master's "Web configuration address". Where none listens
    // the browser would show only its own error page, so the operator is
    // told what must serve it before a browser is started.
    const QUrl target(url);
    auto *probe = new QTcpSocket(this);
    auto *deadline = new QTimer(probe);
    deadline->setSingleShot(true);
    // Whichever comes first ends the probe: the answer, a refusal, the
    // deadline. The box after a refusal runs its own event loop, in which
    // the others must find the probe ended.
    const auto end = [this, probe, deadline] {
        deadline->stop();
        probe->disconnect(this);
        deadline->disconnect(this);
        probe->abort();
        probe->deleteLater();
    };
    const auto refuse = [this, url, end](const QString &reason) {
        end();
        LogHelper::GetInstance()->Warn(L"CMainFrame::OpenWebControl", __LINE__, L"no web server answers at {0}: {1}",
                                       url.toStdWString(), reason.toStdWString());
        const QString text = QText(L"IDS_WEB_CONTROL_NO_SERVER").replace(QStringLiteral("%s"), url);
        CSUIMsgBox(this, text.toStdWString().c_str(), Text(L"IDS_TIPS").c_str(), ui::MB_OK | ui::MB_ICONWARNING);
    };
    connect(probe, &QTcpSocket::connected, this, [this, url, end] {
        end();
        OpenWebControlPage(url);
    });
    connect(probe, &QTcpSocket::errorOccurred, this, [probe, refuse] { refuse(probe->errorString()); });
    connect(deadline, &QTimer::timeout, this, [refuse] { refuse(QStringLiteral("no answer within 3 seconds")); });
    deadline->start(3000);
    probe->connectToHost(target.host(), static_cast<quint16>(target.port(80)));
}

void CMainFrame::OpenWebControlPage(const QString &url)
{
    if (QDesktopServices::openUrl(QUrl(url)))
        return;
    // Without a browser the desktop only says so on the console.
    LogHelper::GetInstance()->Warn(L"CMainFrame::OpenWebControl", __LINE__,
                                   L"no web browser was found to open the web control page {0}", url.toStdWString());
    const QString text = QText(L"IDS_WEB_CONTROL_NO_BROWSER").replace(QStringLiteral("%s"), url);
    CSUIMsgBox(this, text.toStdWString().c_str(), Text(L"IDS_TIPS").c_str(), ui::MB_OK | ui::MB_ICONWARNING);
}
