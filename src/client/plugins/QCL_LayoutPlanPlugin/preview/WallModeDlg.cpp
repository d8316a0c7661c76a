// The wall-mode preview window (see WallModeDlg.h).
#include "preview/WallModeDlg.h"
#include "execute/ModePlugin.h"
#include "preview/ProgressDlg.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/ProcessorDisplays.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/Rights.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SkinTabBar.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>

#include <algorithm>
#include <atomic>

namespace modeplugin {

namespace {

// Shows one mode across its walls and turns the user's actions into requests for the master. The
// constructor copies the stored mode and builds tabs, wall ids and window lists side by side;
// selecting a tab draws its wall and, for the live kind, starts a preview. Start, cancel, apply
// and replace go through RunJob, whose continuation updates the preview state, reports a failure
// or hides the window. That state decides whether drops are taken and whether a tab change or a
// close cancels first. Painting and hit testing use the same wall geometry, so a drop meets the
// window drawn there.
constexpr GUID kSignalDragKind = {0xE4274356, 0x8E7A, 0x40BC, {0x8B, 0x97, 0x4C, 0x95, 0x4E, 0x59, 0x4E, 0xFE}};
constexpr int kTitleHeight = 20, kTop = 44, kMargin = 12;
const std::wstring kLanguage = L"CHS";

// Gives null when the store has no such wall; AddTab relies on that to leave the tab out.
std::shared_ptr<TVK_RESOURCE> FindWall(const std::wstring &id)
{
    std::shared_ptr<TVK_RESOURCE> wall;
    FindLocalResourceByID(RT_WALL, id, wall);
    return wall;
}

// Windows sorted by layer, equal layers keeping their order.
std::vector<std::shared_ptr<MODE_WINDOW>> ByLayer(const std::list<MODE_WINDOW> &windows)
{
    std::vector<std::shared_ptr<MODE_WINDOW>> out;
    for (const auto &w : windows)
        out.push_back(std::make_shared<MODE_WINDOW>(w));
    // Painting follows this order, so higher layers come last and cover lower ones. Layers 2, 1, 2
    // become 1, 2, 2 with the two 2s in their stored order.
    std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a->zOrder < b->zOrder; });
    return out;
}

// An empty end text means there is nothing to look details up by, so the code is shown with an
// empty detail list.
void ShowModeFailure(std::uint64_t code, const std::wstring &end)
{
    std::list<MODE_ERROR_INFO> details;
    if (!end.empty())
        GetModeErrorInfoSTL(end, details, 3000, nullptr);
    ShowErrorModeSUIWnd(code, &details, nullptr, nullptr, false, &kLanguage);
}

} // namespace

QColor ModeWindowBodyColour(int windowType)
{
    // The wall view's default window colours, so a mode looks as its windows
    // will on the wall.
    switch (windowType) {
    case WT_LSP: return QColor(68, 231, 50);
    case WT_DSP: return QColor(255, 128, 0);
    case WT_DNP: return QColor(238, 0, 238);
    case WT_DAP: return QColor(67, 188, 160);
    case WT_DVP: return QColor(252, 252, 33);
    case WT_LNP: return QColor(254, 111, 255);
    default: return QColor(68, 231, 50);
    }
}

CWallModeDlg::CWallModeDlg(std::shared_ptr<TVK_RESOURCE> mode, std::wstring modeId, int kind, QWidget *parent)
    : CSUIDialog(parent), m_given(std::move(mode)), m_modeId(std::move(modeId)), m_kind(kind),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"mode preview"))
{
    resize(900, 480);
    m_tabs = new QTabBar(Client());
    ui::SetCtrlId(m_tabs, 6162);
    ui::ApplySkinTabBarLook(m_tabs);
    // Skinned buttons: the application style's light ones put the white
    // captions on light grey.
    auto button = [this](unsigned id, const wchar_t *key, const wchar_t *fallback) {
        auto *b = new CSUIButton(Client());
        b->CreatePushButton(QRect(0, 0, 120, 28), Client(), id, Text(key, fallback).c_str(),
                            ui::WS_CHILD | ui::WS_VISIBLE);
        return b;
    };
    m_apply = button(6163, L"IDC_BUTTON_APPLYMODE_ADD", L"上墙显示");
    m_cancel = button(6164, L"IDC_BUTTON_CANCELAPPLY_ADD", L"取消模式预览");
    // Both buttons act on the current wall's preview, so they stay disabled until SelectWall finds
    // a wall that can run one.
    m_apply->setEnabled(false);
    m_cancel->setEnabled(false);
    connect(m_apply, &QPushButton::clicked, this, &CWallModeDlg::ApplyPreview);
    connect(m_cancel, &QPushButton::clicked, this, &CWallModeDlg::CancelPreviewAndClose);
    connect(m_tabs, &QTabBar::currentChanged, this, &CWallModeDlg::OnTabChanged);
    setAcceptDrops(true);
    m_signalFormat = GetDragDropFormatFromHelper(kSignalDragKind);
    if (m_given)
        setWindowTitle(QString::fromStdWString(m_given->name));
    // The drawn mode: the store's full record of the given mode.
    if (dynamic_cast<const BASE_MODE_RESOURCE *>(m_given.get()) || (m_given && m_given->type == RT_MODE)) {
        // The window keeps a copy of the full record, so later drawing does not depend on the
        // store's object. If the lookup or the cast fails, m_drawn stays null: nothing is painted
        // and no preview starts.
        std::shared_ptr<TVK_RESOURCE> full;
        if (FindLocalResourceDetailByID(RT_MODE, m_given->oid, full))
            if (const auto *m = dynamic_cast<const MODE_RESOURCE *>(full.get()))
                m_drawn = std::make_shared<MODE_RESOURCE>(*m);
    }
    if (m_drawn)
        m_allowed = AllowedCubesOfCurrentUser(m_drawn->wallid, &m_allowedUnread);
    BuildTabs();
}

// The worker is stopped before the members go, because its jobs' answers are written for a window
// that still exists.
CWallModeDlg::~CWallModeDlg() { m_worker->Stop(); }

QString CWallModeDlg::UnreadRightsText() const
{
    if (m_allowedUnread == 0)
        return {};
    return QString::fromStdWString(ReadFailureText(
        Text(L"IDS_STR_UNREAD_WALLRIGHT", L"Your rights on the wall could not be read from the master: %s"),
        m_allowedUnread));
}

int CWallModeDlg::TabCount() const { return m_tabs->count(); }

bool CWallModeDlg::Busy() const { return m_worker->Busy(); }

// The state is kept by mode id, not by wall: one entry stands for the mode's preview on whichever
// wall is current. An id not yet in the map counts as not running.
bool CWallModeDlg::PreviewRunning() const
{
    const auto it = m_previewState.find(m_modeId);
    return it != m_previewState.end() && it->second == 1;
}

// Gives an empty id when no tab is current, which CurrentWall then fails to find in the cache and
// turns into null.
std::wstring CWallModeDlg::CurrentWallId() const
{
    return m_current >= 0 && m_current < static_cast<int>(m_wallIds.size()) ? m_wallIds[m_current] : std::wstring();
}

const BASE_WALL_RESOURCE *CWallModeDlg::CurrentWall() const
{
    const auto it = m_cache.find(CurrentWallId());
    return it == m_cache.end() ? nullptr : dynamic_cast<const BASE_WALL_RESOURCE *>(it->second.get());
}

// ---- Tabs ------------------------------------------------------------------------------------------

void CWallModeDlg::BuildTabs()
{
    std::shared_ptr<TVK_RESOURCE> found;
    if (!FindLocalResourceDetailByID(RT_MODE, m_modeId, found))
        return;
    const auto *mode = dynamic_cast<const MODE_RESOURCE *>(found.get());
    if (!mode)
        return;
    // addTab on an empty bar makes the first tab current and would emit currentChanged, starting a
    // preview from inside the constructor.
    const QSignalBlocker quiet(m_tabs); // the first selection waits for the first paint
    AddTab(mode->wallid, mode->windows.window);
    for (const SLAVE_MODE &slave : mode->slaveModes)
        AddTab(slave.wallid, slave.windows.window);
}

// Tab index, m_wallIds and m_windowLists must stay in step, since one index is used for all three.
// The missing wall is therefore skipped before any of them grows.
void CWallModeDlg::AddTab(const std::wstring &wallId, const std::list<MODE_WINDOW> &windows)
{
    const auto wall = FindWall(wallId);
    if (!wall)
        return; // a wall missing from the store gets no tab
    m_tabs->addTab(QString::fromStdWString(wall->name));
    m_cache[wallId] = wall;
    m_wallIds.push_back(wallId);
    m_windowLists.push_back(ByLayer(windows));
}

// With a preview running, the old wall's cancel goes out first and the new wall is selected in its
// continuation, so the two requests do not overlap. The buttons are off in the meantime.
void CWallModeDlg::OnTabChanged(int index)
{
    m_previous = m_current;
    m_current = index;
    if (index < 0 || index >= TabCount())
        return;
    m_apply->setEnabled(false);
    m_cancel->setEnabled(false);
    const std::wstring previousWall = m_previous < static_cast<int>(m_wallIds.size()) ? m_wallIds[m_previous] : L"";
    if (PreviewRunning() && !previousWall.empty()) {
        CancelOnWall(previousWall, false, [this, index] { SelectWall(index); });
        return;
    }
    SelectWall(index);
}

// ---- Preview requests ---------------------------------------------------------------------------------

void CWallModeDlg::RunJob(std::function<std::uint64_t(std::wstring &end)> job,
                          std::function<void(std::uint64_t, const std::wstring &)> then)
{
    // Code and end text travel together from the worker to the GUI thread in one shared object.
    struct Answer {
        std::uint64_t code = 0;
        std::wstring end;
    };
    // The flag is shared because both the answer's callback and the progress box's predicate hold
    // it, and either may be the last to let go.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    const bool posted = m_worker->Post<std::shared_ptr<Answer>>(
        [job] {
            auto a = std::make_shared<Answer>();
            a->code = job(a->end);
            return a;
        },
        [then, ended](std::shared_ptr<Answer> a) {
            *ended = true;
            // The flag is set before this call because the continuation may run another job and
            // open a second box while the first is still on the stack. The first box can then
            // close at its next tick.
            if (then)
                then(a->code, a->end);
        });
    if (!posted || !m_showProgress)
        return;
    // exec() runs a nested event loop, which delivers both the box's ticks and the queued answer
    // while this call waits. With the box turned off, RunJob returns at once and the answer comes
    // later.
    CDlgProgressOrv5000 progress(this, [ended] { return ended->load(); });
    progress.exec();
}

// Rebuilds the list from the current tab, so ids from an earlier preview are dropped and every
// entry starts at id 0 again. With no valid tab the list is left empty.
void CWallModeDlg::FillPreviewWindows()
{
    m_previewWindows.clear();
    if (m_current < 0 || m_current >= static_cast<int>(m_windowLists.size()))
        return;
    for (const auto &w : m_windowLists[m_current]) {
        PreviewWindow p;
        p.rect = w->rect;
        p.layer = w->zOrder;
        p.name = w->paramfile;
        // The first hop of the signal path names the window's signal. The name stays empty when
        // there is no path or the cache does not hold that source.
        if (!w->spathroad.empty())
            if (const auto it = m_cache.find(w->spathroad.front().src.oid); it != m_cache.end())
                p.signalName = it->second->name;
        m_previewWindows.push_back(p);
    }
}

// The window list is filled before the request goes out, so that windows the master opens while
// the request runs already have an entry to give their id to.
void CWallModeDlg::StartPreview()
{
    if (!m_drawn)
        return;
    FillPreviewWindows();
    // Both ids are copied here because the job runs on the worker, where it must not read the
    // dialog's members.
    const std::wstring modeId = m_drawn->oid, wallId = CurrentWallId();
    RunJob(
        [modeId, wallId](std::wstring &end) {
            return ModePreviewStart2(modeId, {wallId}, end, kStartTimeoutMs, nullptr);
        },
        [this](std::uint64_t code, const std::wstring &) {
            // A wall that refused the preview runs none: drops are refused.
            // The master answers a refusal 1 (its 0x4006 goes only into the
            // user log), so every failed start counts, not 0x4006 alone.
            m_previewState[m_modeId] = static_cast<std::uint32_t>(code) != 0 ? 0 : 1;
        });
}

void CWallModeDlg::CancelOnWall(const std::wstring &wallId, bool apply, std::function<void()> then)
{
    // The state is cleared before the request is posted, not when it is answered. Drops are
    // refused from here on, and a close does not send a second cancel; a failed request does not
    // set it back.
    m_previewState[m_modeId] = 0;
    RunJob([wallId, apply](std::wstring &end) { return ModePreviewApply2(wallId, apply, end, kStartTimeoutMs, nullptr); },
           [then](std::uint64_t code, const std::wstring &end) {
               // The low 32 bits decide whether the request failed, while the whole code goes to
               // the error window. The continuation below runs in either case.
               if (static_cast<std::uint32_t>(code) != 0)
                   ShowModeFailure(code, end);
               if (then)
                   then();
           });
}

// Decides what a tab gets: a drawing alone, or a drawing with a live preview. It does not move the
// tab bar itself, so it can serve both the first selection and a tab change.
void CWallModeDlg::SelectWall(int tab)
{
    if (m_given && m_given->oid == kModeRootId)
        return;
    m_current = tab;
    update();
    // A wall without windows is still drawn, but there is nothing to preview, apply or cancel on
    // it.
    if (tab < 0 || tab >= static_cast<int>(m_windowLists.size()) || m_windowLists[tab].empty()) {
        m_apply->setEnabled(false);
        m_cancel->setEnabled(false);
        return;
    }
    if (!m_drawn || !IsSupportModePreview(CurrentWallId()))
        return; // drawn without a preview
    if (m_kind == kLivePreview) {
        m_apply->setEnabled(true);
        m_cancel->setEnabled(true);
        // A preview already running is cancelled first, and the new start waits in the
        // continuation until that answer has come.
        if (PreviewRunning())
            CancelOnWall(CurrentWallId(), false, [this] { StartPreview(); });
        else
            StartPreview();
    } else {
        m_apply->setEnabled(false);
        m_cancel->setEnabled(false);
        if (PreviewRunning())
            CancelOnWall(CurrentWallId(), false);
    }
}

// The rectangle is the key, since a local entry has no id of its own before this call. It must
// match exactly in position and size; a window that matches no entry is ignored.
void CWallModeDlg::OnModeWndOpenReplace(const TVK_WINDOW &window)
{
    for (PreviewWindow &p : m_previewWindows)
        if (p.rect == window.rect) {
            p.id = static_cast<std::int32_t>(window.handle);
            LogHelper::GetInstance()->Debug(L"CWallModeDlg::OnModeWndOpenReplace", __LINE__, L"preview window {}",
                                            p.id);
            return;
        }
}

// Applying uses the same request as cancelling, with the flag true. It also clears the preview
// state, so closing the window afterwards does not cancel what was just put on the wall.
void CWallModeDlg::ApplyPreview()
{
    CancelOnWall(CurrentWallId(), true, [this] { hide(); });
}

void CWallModeDlg::CancelPreviewAndClose()
{
    CancelOnWall(CurrentWallId(), false, [this] { hide(); });
}

// A preview still running is cancelled on its wall before the base class closes the window;
// otherwise it would be left running with no window to end it.
void CWallModeDlg::closeEvent(QCloseEvent *event)
{
    if (PreviewRunning() && !CurrentWallId().empty())
        CancelOnWall(CurrentWallId(), false);
    CSUIDialog::closeEvent(event);
}

// ---- Drawing ---------------------------------------------------------------------------------------------

bool CWallModeDlg::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    // Without a tab there is no wall to show, so the controls are hidden and no selection is
    // queued.
    if (TabCount() == 0) {
        for (QWidget *w : {static_cast<QWidget *>(m_apply), static_cast<QWidget *>(m_cancel),
                           static_cast<QWidget *>(m_tabs)})
            w->hide();
        return false;
    }
    // The guard keeps a repeated initialisation from selecting the first wall again and restarting
    // its preview.
    if (!m_initDone) {
        m_initDone = true;
        // The first wall is selected once the window has painted.
        QMetaObject::invokeMethod(this, [this] { SelectWall(0); }, Qt::QueuedConnection);
    }
    return true;
}

void CWallModeDlg::resizeEvent(QResizeEvent *event)
{
    CSUIDialog::resizeEvent(event);
    // The buttons are placed from the right edge and the tabs take the rest. For a client 900
    // wide, cancel starts at 768, apply at 636, and the tabs run from 12 for 604 pixels, ending 20
    // before apply.
    const int width = Client()->width();
    m_cancel->setGeometry(width - kMargin - 120, 8, 120, 28);
    m_apply->setGeometry(width - 2 * kMargin - 240, 8, 120, 28);
    m_tabs->setGeometry(kMargin, 8, std::max(100, width - 3 * kMargin - 260), 28);
}

QRect CWallModeDlg::DrawingArea() const
{
    // Uses the client's geometry within the dialog, because paintEvent paints on the dialog and
    // drops arrive in its coordinates. A client of 900 by 480 leaves an area of 876 by 424.
    const QRect client = Client()->geometry();
    return QRect(client.left() + kMargin, client.top() + kTop, client.width() - 2 * kMargin,
                 client.height() - kTop - kMargin);
}

WallDrawing CWallModeDlg::Drawing() const
{
    const BASE_WALL_RESOURCE *wall = CurrentWall();
    return wall ? ComputeWallDrawing(DrawingArea(), static_cast<int>(wall->row), static_cast<int>(wall->column))
                : WallDrawing{};
}

void CWallModeDlg::paintEvent(QPaintEvent *event)
{
    CSUIDialog::paintEvent(event);
    if (TabCount() == 0 || !m_drawn)
        return;
    QPainter p(this);
    const QRect area = DrawingArea();
    p.fillRect(area, QColor(52, 52, 52));
    const BASE_WALL_RESOURCE *wall = CurrentWall();
    if (!wall)
        return;
    std::list<std::shared_ptr<MODE_WINDOW>> windows;
    if (m_current < static_cast<int>(m_windowLists.size()))
        windows.assign(m_windowLists[m_current].begin(), m_windowLists[m_current].end());
    // Called before the window loop, which looks up each window's source in m_cache for its name
    // and icon.
    CollectModeWindowDevices(windows, m_cache);
    const WallDrawing d = Drawing();
    if (d.cellWidth <= 0 || d.cellHeight <= 0)
        return;
    // From here on the origin is the wall's top left corner, so window rectangles need no offset.
    // Each later way out must restore the painter.
    p.save();
    p.translate(d.wall.topLeft());
    DrawWallForUser(GetCurUerID(), m_drawn->wallid, &p, static_cast<int>(wall->row), static_cast<int>(wall->column),
                    d.cellWidth, d.cellHeight, m_allowed, nullptr, QRect(0, 0, 0, 0), QColor(65, 65, 65), true,
                    QColor(61, 61, 61), QColor(61, 61, 61), QColor(52, 52, 52), QColor(20, 20, 20));
    // Cubes greyed because his wall right could not be read are said to be
    // not read, not shown as cubes he has no right to.
    if (m_allowedUnread != 0) {
        // A band over the wall's top, clear of the cubes' labels.
        const QRect band(0, 0, d.wall.width(), std::min(d.wall.height(), 2 * p.fontMetrics().height() + 8));
        p.fillRect(band, QColor(20, 20, 20));
        p.setPen(QColor(245, 245, 245));
        p.drawText(band.adjusted(6, 2, -6, -2), Qt::AlignCenter | Qt::TextWordWrap, UnreadRightsText());
    }
    if (wall->unitwidth == 0 || wall->unitheight == 0) {
        // paintEvent runs again and again, so the flag limits the warning to one per dialog.
        // Returning here also keeps a zero unit size away from the window scaling.
        if (!m_zeroUnitLogged) {
            m_zeroUnitLogged = true;
            LogHelper::GetInstance()->Warn(L"CWallModeDlg::paintEvent", __LINE__,
                                           L"wall {} has no unit size: its windows are not drawn", wall->oid);
        }
        p.restore();
        return;
    }
    for (const auto &w : windows) {
        if (w->type == WT_MDEVICE)
            continue;
        const std::optional<QRect> r = WindowDrawRect(w->rect, d, wall->unitwidth, wall->unitheight);
        if (!r)
            continue;
        // The body reaches one pixel further up and left, so the frames of windows side by side
        // share a line.
        const QRect grown = r->adjusted(-1, -1, 0, 0);
        p.fillRect(grown, ModeWindowBodyColour(w->type));
        const QRect title(r->left(), r->top(), r->width(), std::min(kTitleHeight, r->height()));
        p.fillRect(title, QColor(45, 111, 179));
        p.setPen(QColor(245, 245, 245));
        // QPainter draws a one-pixel outline one pixel beyond a rectangle's width and height, so
        // it is shrunk by one to stay on the body.
        p.drawRect(grown.adjusted(0, 0, -1, -1));
        QString text = QStringLiteral(" ");
        if (!w->spathroad.empty()) {
            const WND_SPATH_PORT &src = w->spathroad.front().src;
            if (const auto it = m_cache.find(src.oid); it != m_cache.end()) {
                text = QString::fromStdWString(it->second->name);
                const auto *signal = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(it->second.get());
                const QIcon icon = LoadVWAIconFromHelper(src.type, signal ? signal->output : 0, src.type == RT_SIGNAL);
                if (!icon.isNull())
                    icon.paint(&p, QRect(title.left(), title.top() + 2, 16, 16));
            }
        }
        p.setPen(Qt::white);
        // The first 20 pixels are left to the 16-pixel icon, with or without one, so the captions
        // line up; longer names end in dots.
        const QRect textRect = title.adjusted(20, 0, 0, 0);
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
    }
    p.restore();
}

// ---- Drops of signals --------------------------------------------------------------------------------

int CWallModeDlg::PreviewWindowAt(QPoint point) const
{
    const BASE_WALL_RESOURCE *wall = CurrentWall();
    if (!wall)
        return -1;
    const WallDrawing d = Drawing();
    int best = -1;
    for (int i = 0; i < static_cast<int>(m_previewWindows.size()); ++i) {
        const std::optional<QRect> r = WindowDrawRect(m_previewWindows[i].rect, d, wall->unitwidth, wall->unitheight);
        // WindowDrawRect works from the wall's corner, while the point is in dialog coordinates.
        // The rectangle is moved by the wall's offset, as the painter's translation does when
        // drawing.
        if (!r || !r->translated(d.wall.topLeft()).contains(point))
            continue;
        // Where windows overlap, the higher layer wins, because it is the one seen on top.
        if (best < 0 || m_previewWindows[i].layer > m_previewWindows[best].layer)
            best = i;
    }
    return best;
}

// Returns true once the request has been handed on, not when the master has agreed; a refusal is
// shown by the answer. The earlier checks refuse a drop without a tab, a running preview, a
// resource or an opened window under the point.
bool CWallModeDlg::DropSignal(const QMimeData *data, QPoint point)
{
    if (TabCount() == 0 || !PreviewRunning())
        return false;
    const CResourceDragData *payload = CResourceDragData::FromMime(data, m_signalFormat);
    if (!payload || payload->Resources()->empty() || !payload->Resources()->front())
        return false;
    const int hit = PreviewWindowAt(point);
    if (hit < 0 || m_previewWindows[hit].id == 0)
        return false; // no window, or one the master has not opened yet
    // Ids are copied out of the payload and the list, because the request outlives both the drag
    // data and this call.
    const std::wstring wallId = CurrentWallId(), signalId = payload->Resources()->front()->oid;
    const std::int32_t windowId = m_previewWindows[hit].id;
    LogHelper::GetInstance()->Debug(L"CWallModeDlg::DropSignal", __LINE__, L"replacing window {} ({})",
                                    m_previewWindows[hit].name, windowId);
    RunJob([wallId, windowId, signalId](std::wstring &end) { return ReplacedWndSTL(wallId, windowId, signalId, end, kStartTimeoutMs, true); },
           [this, windowId, signalId](std::uint64_t code, const std::wstring &end) {
               if (static_cast<std::uint32_t>(code) != 0) {
                   std::list<WND_ERROR_INFO> details;
                   if (!end.empty())
                       GetWndErrorInfoSTL(end, details, 3000, nullptr);
                   ShowErrorWallSUIWnd(code, &details, nullptr, false, &kLanguage);
                   return;
               }
               std::shared_ptr<TVK_RESOURCE> signal;
               // The entry is found again by window id rather than by the index hit, since the
               // list may have been refilled before the answer came. Only the shown signal name
               // changes.
               if (FindLocalResourceByID(RT_SIGNAL, signalId, signal) && signal)
                   for (PreviewWindow &p : m_previewWindows)
                       if (p.id == windowId)
                           p.signalName = signal->name;
           });
    return true;
}

void CWallModeDlg::dragEnterEvent(QDragEnterEvent *event)
{
    if (CResourceDragData::FromMime(event->mimeData(), m_signalFormat))
        event->acceptProposedAction();
}

// Entering needs just the right payload format, while each move also needs a running preview, so
// the cursor shows a refusal once the preview has ended.
void CWallModeDlg::dragMoveEvent(QDragMoveEvent *event)
{
    if (PreviewRunning() && CResourceDragData::FromMime(event->mimeData(), m_signalFormat))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CWallModeDlg::dropEvent(QDropEvent *event)
{
    if (DropSignal(event->mimeData(), event->position().toPoint()))
        event->acceptProposedAction();
}

} // namespace modeplugin
