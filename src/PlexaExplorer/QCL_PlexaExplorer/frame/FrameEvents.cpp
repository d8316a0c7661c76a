// The main frame's side of the plug-ins' requests: docking panes and
// main-view tabs, the layout lock, the status line and the notices, the
// pending queue of events raised before the plug-ins finished loading, and
// the hand-back of every hosted window before the plug-ins go.
#include "frame/MainFrame.h"

#include "app/ExplorerApp.h"
#include "app/Profile.h"
#include "app/Texts.h"
#include "chrome/StatusBar.h"
#include "chrome/Tips.h"
#include "chrome/ToolBar.h"
#include "frame/EventDispatcher.h"
#include "frame/PaneIdAllocator.h"
#include "frame/PluginPanes.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/HostBridges.h>
#include <QCL_PlexaExplorerHelper/HostMessages.h>
#include <QCL_PlexaExplorerHelper/HotKeys.h>
#include <QCL_SoftwareUI/Format.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceBase.h>

#include <QCL_SoftwareUI/ImageTool.h>

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QTabBar>

#include <algorithm>

using explorer::CDockPluginPane;
using explorer::CEventBlock;
using explorer::CPluginPanelIDAllocator;
using explorer::CVEventDispatcher;
using explorer::EventBlockPtr;
using explorer::FirstStage;

namespace {
// The plug-in whose panes are told their docking band (0x2B17).
constexpr GUID kSignalPluginGuid = {0xE4274356, 0x8E7A, 0x40BC, {0x8B, 0x97, 0x4C, 0x95, 0x4E, 0x59, 0x4E, 0xFE}};
constexpr std::intptr_t kAlignTop = 0x2000, kAlignBottom = 0x8000;
const QString kWorkspace = QStringLiteral("Workspace");
const QString kDockState = QStringLiteral("DockState");
// Where the frame was and whether it was maximised, for the next run that
// gets no rectangle handed over (a log-out's new process, a new start).
const QString kFrameRect = QStringLiteral("FrameRect");
const QString kFrameMaximized = QStringLiteral("FrameMaximized");
// The layout's changes settle (a drag's many resizes) before it is saved.
constexpr int kLayoutSaveDelayMs = 300;
// The width a pane docked beside the last one opens with at least.
constexpr int kBesidePaneWidth = 260;

Qt::DockWidgetArea AreaOfPlacement(int placement)
{
    switch (placement) {
    case kPaneTop: return Qt::TopDockWidgetArea;
    case kPaneRight: return Qt::RightDockWidgetArea;
    case kPaneBottom:
    case kPaneBottomBesideLast: return Qt::BottomDockWidgetArea;
    default: return Qt::LeftDockWidgetArea;
    }
}

// A typed record only when the size says so; the pane-id form travels with
// the size kPanePayloadSize.
template <class Record> std::int32_t SizeOf() { return static_cast<std::int32_t>(sizeof(Record)); }
template <> std::int32_t SizeOf<PANE_PAYLOAD>() { return kPanePayloadSize; }
template <class Record> Record *As(void *payload, std::int32_t size)
{
    return payload && size == SizeOf<Record>() ? static_cast<Record *>(payload) : nullptr;
}
} // namespace

// ---- Registration and the pending queue ---------------------------------------------

void CMainFrame::RegisterEvents()
{
    CVEventDispatcher &d = CVEventDispatcher::Instance();
    d.SetFrame(this);
    d.Register(EVENT_PANE_ADD, FirstStage::PostPane);
    d.Register(EVENT_MAIN_TAB_ADD, FirstStage::PostPane);
    d.Register(EVENT_PANE_SHOW, FirstStage::PostPane);
    d.Register(EVENT_PANE_DELETE, FirstStage::PostPane);
    d.Register(EVENT_PANE_IS_VISIBLE, FirstStage::Send);
    // The main menu's requests take the direct stage; the menu registers them.
    d.Register(EVENT_TOOLBAR_ADD_BUTTON, FirstStage::Send);
    d.Register(EVENT_TOOLBAR_BUTTON_UP, FirstStage::Send);
    d.Register(EVENT_SYSOPT_PAGE_ADD, FirstStage::Send);
    d.Register(EVENT_SYSOPT_PAGE_REMOVE, FirstStage::Send);
    d.Register(EVENT_DISK_SPACE_LOW, FirstStage::Send);
    d.Register(EVENT_AUTOPLAN_EXECUTED, FirstStage::Send);
    d.Register(EVENT_WARN_COUNT_OVERFLOW, FirstStage::Send);
    d.Register(EVENT_MAIN_TAB_REMOVE, FirstStage::Send);
    d.Register(EVENT_WND_STYLE_CHANGED, FirstStage::Send);
    d.Register(EVENT_WND_CLOSED, FirstStage::Send);
    d.Register(EVENT_STATUS_TEXT, FirstStage::PostText);
}

bool CMainFrame::OfferPending(EventBlockPtr block)
{
    std::unique_lock<std::recursive_mutex> g(m_pendingLock, std::try_to_lock);
    if (!g.owns_lock() || m_eventsLive)
        return false;
    m_pending.push_back(std::move(block));
    return true;
}

void CMainFrame::ReplayPending()
{
    std::lock_guard<std::recursive_mutex> g(m_pendingLock);
    // By index: a handler that raises again on this thread appends here.
    for (std::size_t i = 0; i < m_pending.size(); ++i) {
        EventBlockPtr block = m_pending[i];
        HandleExplorerEvent(*block);
    }
    m_pending.clear();
    m_eventsLive = true;
}

int CMainFrame::HandleExplorerEvent(CEventBlock &block)
{
    const GUID &e = block.event;
    if (IsEqualGUID(e, EVENT_PANE_ADD))
        return OnPaneAdd(block.sender, block.in, block.inSize);
    if (IsEqualGUID(e, EVENT_MAIN_TAB_ADD)) {
        const PANE_INFO *info = As<PANE_INFO>(block.in, block.inSize);
        if (!info || !info->widget)
            return -1;
        return DockPaneOf(info->widget) ? 0 : m_view->RefreshLabel(info->widget);
    }
    if (IsEqualGUID(e, EVENT_PANE_SHOW))
        return OnPaneShow(block.in, block.inSize);
    if (IsEqualGUID(e, EVENT_PANE_DELETE))
        return OnPaneDelete(block.in, block.inSize);
    if (IsEqualGUID(e, EVENT_PANE_IS_VISIBLE))
        return OnPaneIsVisible(block.out, block.outSize);
    if (IsEqualGUID(e, EVENT_MAIN_TAB_REMOVE)) {
        const TVK_RESOURCE *resource = As<TVK_RESOURCE>(block.in, block.inSize);
        if (resource && resource->type == RT_WALL)
            m_view->ActivateByLabel(QString::fromStdWString(resource->name));
        return 0;
    }
    if (IsEqualGUID(e, EVENT_STATUS_TEXT))
        return OnStatusText(block.in, block.inSize);
    if (IsEqualGUID(e, EVENT_DISK_SPACE_LOW)) {
        ShowNotice(explorer::QText(L"IDP_DISKNOENOUGH"));
        return 0;
    }
    if (IsEqualGUID(e, EVENT_AUTOPLAN_EXECUTED)) {
        // Two consecutive wide strings: the plan's name and its start time.
        const auto *texts = static_cast<const std::wstring *>(block.in);
        if (!texts || block.inSize < static_cast<std::int32_t>(2 * sizeof(std::wstring)))
            return 0;
        const wchar_t *key = texts[1].empty() ? L"IDP_AUTOPLANEXECUTEELAPSED" : L"IDP_AUTOPLANEXECUTE";
        ShowNotice(QString::fromStdWString(ui::FormatLangText(explorer::Text(key), {texts[0]})));
        return 0;
    }
    if (IsEqualGUID(e, EVENT_WARN_COUNT_OVERFLOW)) {
        // The input pointer's value is the count.
        const long long count = block.in ? static_cast<long long>(reinterpret_cast<std::intptr_t>(block.in)) : 1000;
        ShowNotice(QString::fromStdWString(ui::FormatLangText(m_warnCountText, {count})));
        return 0;
    }
    if (IsEqualGUID(e, EVENT_TOOLBAR_ADD_BUTTON))
        return OnToolbarAddButton(block.sender, block.in, block.inSize);
    if (IsEqualGUID(e, EVENT_SYSOPT_PAGE_ADD) || IsEqualGUID(e, EVENT_SYSOPT_PAGE_REMOVE))
        return OnOptionPage(IsEqualGUID(e, EVENT_SYSOPT_PAGE_ADD), block.in);
    if (IsEqualGUID(e, EVENT_WND_STYLE_CHANGED) || IsEqualGUID(e, EVENT_WND_CLOSED)) {
        // The audio bar follows the windows.
        OnAudioWindowsEvent(IsEqualGUID(e, EVENT_WND_CLOSED), block.in);
        return 0;
    }
    // EVENT_TOOLBAR_BUTTON_UP (the plug-ins answer it) and anything else.
    return -1;
}

// ---- Panes ------------------------------------------------------------------------------

CDockPluginPane *CMainFrame::DockPaneOf(const QWidget *window) const
{
    for (CDockPluginPane *pane : m_dockPanes)
        if (pane->Hosted().Holds(window))
            return pane;
    return nullptr;
}

CDockPluginPane *CMainFrame::DockPaneById(int id) const
{
    for (CDockPluginPane *pane : m_dockPanes)
        if (pane->Id() == id)
            return pane;
    return nullptr;
}

int CMainFrame::OnPaneAdd(const GUID &sender, void *in, std::int32_t inSize)
{
    if (IsNilGUID(sender) || !in)
        return -1;
    const PANE_INFO *info = As<PANE_INFO>(in, inSize);
    if (!info) {
        // The pane-id form names no window: nothing can be hosted.
        if (!m_paneIdFormLogged) {
            m_paneIdFormLogged = true;
            LogHelper::GetInstance()->Warn(L"CMainFrame::OnPaneAdd", __LINE__,
                                           L"A pane request without a window is ignored");
        }
        return -1;
    }
    QWidget *window = info->widget;
    if (!window)
        return -1;
    const auto option = info->options.find(L"NewWall");
    const bool newWall = option != info->options.end() && option->second == L"true";
    const QString title = window->windowTitle();
    const QSize size(std::min(window->width(), 270), std::min(window->height(), 240));
    const int placement = info->placement & 0xFF;
    const bool visible = (info->placement & ~0xFF) == 0;
    if (placement == kPaneMainTab)
        return m_view->AddTab(window, m_created, newWall);

    bool isNew = false;
    const int id = CPluginPanelIDAllocator::Instance().Allocate(sender, info->paneKey, -1, &isNew);
    if (id < 0)
        return -1;
    const Qt::DockWidgetArea area = AreaOfPlacement(placement);
    auto *pane = new CDockPluginPane(title, id, this);
    pane->initialAlignment = isNew ? static_cast<int>(area) : -1;
    pane->Host(window);
    connect(pane, &CDockPluginPane::hostedGone, this, [this](CDockPluginPane *gone) { RemoveDockPane(gone, false); });
    // A saved layout puts the pane back where and as the operator left it:
    // its side, size, tab and whether it was shown.
    const bool restored = restoreDockWidget(pane);
    if (restored) {
        // placed as saved
    } else if (placement == kPaneBottomBesideLast && !m_dockPanes.empty()) {
        CDockPluginPane *last = m_dockPanes.back();
        addDockWidget(dockWidgetArea(last), pane);
        splitDockWidget(last, pane, Qt::Horizontal);
        // The split alone leaves the new pane its minimum width, which cuts
        // its title and the names it lists: it takes its window's width.
        resizeDocks({pane}, {std::max(size.width(), kBesidePaneWidth)}, Qt::Horizontal);
    } else {
        addDockWidget(area, pane);
        if (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea)
            resizeDocks({pane}, {size.width()}, Qt::Horizontal);
        else
            resizeDocks({pane}, {size.height()}, Qt::Vertical);
    }
    m_dockPanes.push_back(pane);
    connect(pane, &QDockWidget::dockLocationChanged, this, &CMainFrame::StyleDockTabRows, Qt::QueuedConnection);
    // Its moves, floats, shows and size go into the saved layout.
    connect(pane, &QDockWidget::dockLocationChanged, this, &CMainFrame::ScheduleLayoutSave);
    connect(pane, &QDockWidget::topLevelChanged, this, &CMainFrame::ScheduleLayoutSave);
    connect(pane, &QDockWidget::visibilityChanged, this, &CMainFrame::ScheduleLayoutSave);
    pane->installEventFilter(this);
    // The signal plug-in's panes hear in which band they were docked.
    if (IsEqualGUID(sender, kSignalPluginGuid))
        m_alignmentWindows.push_back({window, title});
    connect(pane, &QDockWidget::dockLocationChanged, this,
            [this, pane](Qt::DockWidgetArea area) { TellDockAlignment(pane, area); });
    // The plug-in's tile looks checked while its pane is shown: the shows
    // are posted, so the state its click asked for may lag behind.
    connect(pane, &QDockWidget::visibilityChanged, this, [bar = QPointer<CTVKToolBar>(m_toolBar)] {
        if (bar)
            bar->UpdateStates();
    });
    pane->SetLocked(m_layoutLocked);
    // The plug-in's wish (shown or hidden, in front of its tab group) holds
    // for a pane the saved layout does not know; a known one stays as saved.
    if (!restored) {
        pane->setVisible(visible);
        if (visible)
            pane->raise();
    }
    return 0;
}

void CMainFrame::RemoveDockPane(CDockPluginPane *pane, bool handBack)
{
    std::erase(m_dockPanes, pane);
    if (handBack)
        pane->HandBack();
    removeDockWidget(pane);
    pane->deleteLater();
    pane->hide();
}

int CMainFrame::OnPaneDelete(void *in, std::int32_t inSize)
{
    if (const auto *byId = As<PANE_PAYLOAD>(in, inSize)) {
        CDockPluginPane *pane = DockPaneById(static_cast<int>(byId->paneId));
        if (!pane)
            return -1;
        RemoveDockPane(pane, true);
        return 0;
    }
    const PANE_INFO *info = As<PANE_INFO>(in, inSize);
    if (!info || !info->widget)
        return -1;
    if (CDockPluginPane *pane = DockPaneOf(info->widget)) {
        RemoveDockPane(pane, true);
        return 0;
    }
    return m_view->RemoveTab(info->widget);
}

int CMainFrame::OnPaneShow(void *in, std::int32_t inSize)
{
    CDockPluginPane *pane = nullptr;
    bool show = false;
    if (const auto *byId = As<PANE_PAYLOAD>(in, inSize)) {
        pane = DockPaneById(static_cast<int>(byId->paneId));
        show = byId->value & 1;
    } else if (const PANE_INFO *info = As<PANE_INFO>(in, inSize)) {
        pane = DockPaneOf(info->widget);
        show = info->placement & 1;
    }
    if (!pane)
        return -1;
    if (pane->initialAlignment != -1) {
        const auto side = static_cast<Qt::DockWidgetArea>(pane->initialAlignment);
        pane->initialAlignment = -1;
        for (CDockPluginPane *first : m_dockPanes) {
            if (first != pane && dockWidgetArea(first) == side) {
                tabifyDockWidget(first, pane);
                break;
            }
        }
    }
    pane->setVisible(show);
    if (show) {
        pane->raise();
        // A pane shown beside others in the top or bottom band opens wide
        // enough for its title and names (a hidden pane comes back at its
        // minimum width otherwise), once the layout has placed it.
        QTimer::singleShot(0, this, [this, shown = QPointer<CDockPluginPane>(pane)] {
            if (!shown || !shown->isVisible() || shown->isFloating())
                return;
            const Qt::DockWidgetArea band = dockWidgetArea(shown);
            if ((band == Qt::TopDockWidgetArea || band == Qt::BottomDockWidgetArea) &&
                shown->width() < kBesidePaneWidth)
                resizeDocks({shown.data()}, {kBesidePaneWidth}, Qt::Horizontal);
        });
    }
    return 0;
}

int CMainFrame::OnPaneIsVisible(void *out, std::int32_t outSize)
{
    if (auto *byId = As<PANE_PAYLOAD>(out, outSize)) {
        const CDockPluginPane *pane = DockPaneById(static_cast<int>(byId->paneId));
        byId->value = pane && pane->isVisible() ? 1 : 0;
        return 0;
    }
    auto *info = As<PANE_INFO>(out, outSize);
    if (!info)
        return -1;
    const CDockPluginPane *pane = DockPaneOf(info->widget);
    info->placement = pane && pane->isVisible() ? 1 : 0;
    return 0;
}

// ---- Layout lock ------------------------------------------------------------------------

void CMainFrame::ApplyLayoutLock(bool locked)
{
    m_layoutLocked = locked;
    for (CDockPluginPane *pane : m_dockPanes)
        pane->SetLocked(locked);
}

void CMainFrame::SetLayoutLocked(bool locked)
{
    CPlexaExplorerApp *app = CPlexaExplorerApp::Get();
    if ((app && app->IsStelk()) || ui::IsStelkMode())
        return;
    ApplyLayoutLock(locked);
    if (app)
        app->SetLayoutUnlocked(!locked);
    PushOidValue2XML(L"LockLayout", locked ? L"true" : L"false", L"Lock");
}

// The skinned frame's lock button reports the new unlocked state.
void CMainFrame::OnClickLockBtn(QPoint, bool unlocked) { SetLayoutLocked(!unlocked); }

// ---- Status line and notices ------------------------------------------------------------

int CMainFrame::OnStatusText(void *in, std::int32_t inSize)
{
    const int index = m_statusBar->CommandToIndex(kPaneStatus);
    QLabel *label = m_statusBar->PaneLabel(index);
    if (const auto *text = As<STATUS_TEXT_INFO>(in, inSize)) {
        m_shownText = QString::fromStdWString(text->shown);
        m_detailText = QString::fromStdWString(text->detail);
        if (label) {
            const std::uint32_t c = text->colour;
            const QColor colour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
            // A burst of texts mostly keeps one colour: a palette already
            // holding it in every group is left as it is (a new palette
            // copies every brush and tells the label and its children).
            const QPalette &current = label->palette();
            bool same = true;
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                same = same && current.isBrushSet(group, QPalette::WindowText) &&
                       current.color(group, QPalette::WindowText) == colour;
            if (!same) {
                QPalette palette = current;
                palette.setColor(QPalette::WindowText, colour);
                label->setPalette(palette);
            }
        }
        m_statusBar->SetPaneText(index, m_shownText.isEmpty() ? QStringLiteral(" ") : m_shownText);
    } else {
        m_shownText.clear();
        m_detailText.clear();
        m_statusBar->SetPaneText(index, QStringLiteral(" "));
    }
    return -1;
}

// The notice pop-up: made once, without a parent (it sits at the screen's
// corner, not over the frame); after the operator turned tips off nothing
// more shows in this run.
void CMainFrame::ShowNotice(const QString &text)
{
    m_lastNotice = text;
    LogHelper::GetInstance()->Info(L"CMainFrame::ShowNotice", __LINE__, L"{0}", text.toStdWString());
    if (!m_bubble)
        m_bubble = std::make_unique<CBubbleTipsDlg>();
    if (!m_bubble->IsEnabled())
        return;
    m_bubble->AddTip(text);
    m_bubble->SetTimerPeriod(50);
    m_bubble->Popup();
    if (m_bubble->isHidden())
        m_bubble->show();
}

// ---- Layout saved and windows handed back -----------------------------------------------

void CMainFrame::RestoreLayout()
{
    CPluginPanelIDAllocator &ids = CPluginPanelIDAllocator::Instance();
    ids.FillPool(CPluginPanelIDAllocator::kFirstId, CPluginPanelIDAllocator::kLastId);
    ids.Load();
    const QByteArray state = explorer::CExplorerProfile::GetValue(kWorkspace, kDockState).toByteArray();
    m_savedLayout = state;
    if (!state.isEmpty())
        restoreState(state);
}

void CMainFrame::ApplySavedLayout()
{
    if (m_savedLayout.isEmpty() || m_dockPanes.empty())
        return;
    // A locked pane holds the fixed size it had when it came: freed for the
    // layout, locked again at the size the layout gives it.
    for (CDockPluginPane *pane : m_dockPanes)
        pane->SetLocked(false);
    restoreState(m_savedLayout);
    // The tool bar as the operator chose (the layout holds it too).
    if (m_toolBar)
        m_toolBar->setVisible(m_toolBarVisible != 0);
    if (QLayout *frameLayout = layout())
        frameLayout->activate();
    ApplyLayoutLock(m_layoutLocked);
}

void CMainFrame::RestorePlacement()
{
    const QRect saved = explorer::CExplorerProfile::GetValue(kWorkspace, kFrameRect).toRect();
    if (saved.isValid())
        setGeometry(saved); // (the minimum size holds)
    else
        resize(kMinWidth, kMinHeight);
    // Maximised once the window shows (the frame's own maximise fills the
    // screen the window is on).
    if (explorer::CExplorerProfile::GetValue(kWorkspace, kFrameMaximized).toBool() && !IsOwnMaximized())
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!IsOwnMaximized())
                    OnSysCommand(ui::SC_MAXIMIZE);
            },
            Qt::QueuedConnection);
}

void CMainFrame::SaveLayout()
{
    // Also while the frame goes (its last save, before the panes are handed
    // back); only the scheduled saves stop then.
    if (!m_created)
        return;
    const QByteArray state = saveState();
    const bool maximised = IsOwnMaximized();
    const QRect placement = maximised ? RestoreRect().toQRect() : geometry();
    // Only what changed goes to the profile's writer.
    if (explorer::CExplorerProfile::GetValue(kWorkspace, kDockState).toByteArray() != state)
        explorer::CExplorerProfile::SetValue(kWorkspace, kDockState, state);
    if (explorer::CExplorerProfile::GetValue(kWorkspace, kFrameRect).toRect() != placement)
        explorer::CExplorerProfile::SetValue(kWorkspace, kFrameRect, placement);
    const QVariant wasMaximised = explorer::CExplorerProfile::GetValue(kWorkspace, kFrameMaximized);
    if (!wasMaximised.isValid() || wasMaximised.toBool() != maximised)
        explorer::CExplorerProfile::SetValue(kWorkspace, kFrameMaximized, maximised);
}

void CMainFrame::ScheduleLayoutSave()
{
    // The layout is saved as it changes, not only when the frame closes: a
    // stop of the program (the demo's restart sends SIGTERM) ends it once
    // the profile holds what was changed before, without closing the frame.
    if (!m_created || m_destroyed)
        return;
    if (!m_layoutSave) {
        m_layoutSave = new QTimer(this);
        m_layoutSave->setSingleShot(true);
        connect(m_layoutSave, &QTimer::timeout, this, &CMainFrame::SaveLayout);
    }
    m_layoutSave->start(kLayoutSaveDelayMs);
}

bool CMainFrame::eventFilter(QObject *watched, QEvent *event)
{
    // A pane's splitter drag or its float resizes or moves the pane.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
        if (std::find(m_dockPanes.begin(), m_dockPanes.end(), watched) != m_dockPanes.end())
            ScheduleLayoutSave();
    return CSUIFrameWnd::eventFilter(watched, event);
}

void CMainFrame::SaveLayoutAndHandBack()
{
    if (m_layoutSave)
        m_layoutSave->stop();
    if (m_created) {
        SaveLayout();
        CPluginPanelIDAllocator::Instance().Save();
        if (m_toolBar)
            m_toolBar->SaveState();
    }
    // The tiles hold the plug-ins' callbacks: gone before the plug-ins are.
    if (m_toolBar)
        m_toolBar->ClearPluginButtons();
    for (CDockPluginPane *pane : m_dockPanes) {
        pane->HandBack();
        removeDockWidget(pane);
        delete pane;
    }
    m_dockPanes.clear();
    if (m_view)
        m_view->HandBackAll();
}

// The tab rows of tabbed docks (Qt makes them as the frame's own children)
// take the tab control's look: flat dark tabs, the active one lighter with
// the accent line. Styled one by one: a style sheet on the frame would take
// the visual style from the caption and status bars.
void CMainFrame::StyleDockTabRows()
{
    const QColor band = ui::SkinColor(L"clr_btn_bk_selected");
    const QString sheet =
        QStringLiteral("QTabBar { background: #141414; }"
                       "QTabBar::tab { background: #1d1d1d; color: white; min-width: 100px; height: 26px;"
                       " padding: 0 8px; border: none; border-right: 1px solid #3f3f3f; }"
                       "QTabBar::tab:selected { background: #343434; border-top: 1px solid %1; }")
            .arg(band.isValid() ? band.name() : QStringLiteral("#ff7e00"));
    for (QTabBar *row : findChildren<QTabBar *>(QString(), Qt::FindDirectChildrenOnly))
        if (row->styleSheet() != sheet)
            row->setStyleSheet(sheet);
}

// A registered window whose title is the docked pane's hears the pane's band:
// 0x2B17 with the top and bottom alignment bits (non-zero: a horizontal band).
void CMainFrame::TellDockAlignment(const CDockPluginPane *pane, Qt::DockWidgetArea area)
{
    const QString title = pane->windowTitle();
    for (const auto &[window, registered] : m_alignmentWindows) {
        if (!window || registered != title)
            continue;
        const std::intptr_t bits =
            area == Qt::TopDockWidgetArea ? kAlignTop : area == Qt::BottomDockWidgetArea ? kAlignBottom : 0;
        ui::PostMessage(window, explorer_msg::WM_PANE_ALIGNMENT, 0, bits);
        return;
    }
}
