// A drawn window of the mode pre-edit dialog (see ModePreEditDlg.h): its
// painting, mouse, double click and context menu.
#include "ModePreEditDlg.h"

#include "core/WallMgrModule.h"
#include "core/WallResourceMgr.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/Conversions.h>
#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/ResImageCache.h>
#include <QCL_PlexaExplorerHelper/Rights.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_SoftwareUI/DialogUnits.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUIRectTracker.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/WndRoad.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <set>

namespace wallmgr {

namespace {

// Paints one drawn window and sends its left-button events to the dialog in canvas coordinates,
// where selection and dragging are decided. Double click and context menu are worked out here,
// calling back into the dialog for activation, selection and closing. The record holds the
// rectangle in wall pixels and the widget geometry is derived from it on a double click, while
// saved keeps the rectangle to go back to. Painting reads the selected flag and the dialog's
// active window, so a change to either needs an update().
const QColor kActiveTitle(153, 180, 209), kTitle(191, 205, 219), kBody(68, 231, 50);

} // namespace

// ---------------------------------------------------------------------------
// CModeWnd

CModeWnd::CModeWnd(CModePreEditDlg *dialog, QWidget *canvas, const TVK_WINDOW &r, std::wstring wall)
    : QWidget(canvas), record(r), saved(r.rect), wallId(std::move(wall)), m_dialog(dialog)
{
    // Not opaque: Qt would then blit each moved window and compute its
    // overlap with every sibling, quadratic in a group move (the profile of
    // 200 windows moved at once showed a quarter of the time there).
    setAcceptDrops(false);
    // The signal shown in the title: the first node's resource, else a
    // placeholder named after the window's command.
    std::shared_ptr<TVK_RESOURCE> found;
    if (!record.spathroad.empty()) {
        const WND_SPATH_PORT &src = record.spathroad.front().src;
        // A resource that is found but is no signal is rejected by the cast, and so is a null
        // result, which leads to the placeholder below.
        if (FindLocalResourceDetailByID(src.type, src.oid, found) && dynamic_cast<BASE_SIGNAL_RESOURCE *>(found.get()))
            signal = found;
    }
    // After this block signal is set, whether or not the lookup succeeded.
    if (!signal) {
        auto placeholder = std::make_shared<SIGNAL_RESOURCE>();
        placeholder->type = RT_SIGNAL;
        placeholder->name = record.command;
        placeholder->output = record.type == WT_DAP ? 18 : record.type == WT_DVP ? 17 : 0;
        signal = placeholder;
    }
}

std::wstring CModeWnd::Title() const { return signal ? signal->name : std::wstring(); }

void CModeWnd::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect client = rect();
    const bool active = m_dialog->ActiveWnd() == this;
    const QColor title = active ? kActiveTitle : kTitle;
    p.fillRect(QRect(0, 0, client.width(), kTitleHeight), title);
    p.fillRect(QRect(0, kTitleHeight, client.width(), client.height() - kTitleHeight), kBody);
    p.setPen(title);
    // The outline covers one pixel more than the rectangle's size, so it is shrunk by one to keep
    // the right and bottom lines inside the widget.
    p.drawRect(client.adjusted(0, 0, -1, -1));
    if (signal) {
        const bool iconMode = true;
        DrawResImage(&p, 0, 2, signal, &iconMode);
        p.setPen(Qt::black);
        // Leaves 20 pixels for the icon and 2 at the right end: a window 120 wide gets 98 for its
        // text. Below 22 the width is held at 0 instead of going negative.
        const QRect text(20, 0, std::max(0, client.width() - 22), kTitleHeight);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(QString::fromStdWString(signal->name), Qt::ElideRight, text.width()));
    }
    if (selected) {
        // The handles of a selected window, as the rectangle tracker draws them.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const int h = 6, w = client.width(), hh = client.height();
        // Four corners and four edge midpoints: at a width of 100 the middle handle starts at (100
        // - 6) / 2 = 47. With no pen set, each square is exactly 6 by 6.
        for (QPoint c : {QPoint(0, 0), QPoint(w - h, 0), QPoint(0, hh - h), QPoint(w - h, hh - h),
                         QPoint((w - h) / 2, 0), QPoint((w - h) / 2, hh - h), QPoint(0, (hh - h) / 2),
                         QPoint(w - h, (hh - h) / 2)})
            p.drawRect(QRect(c, QSize(h, h)));
    }
}

// The position is mapped to the canvas because the dialog compares it with the drawn wall and with
// the windows' geometry.
void CModeWnd::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        m_dialog->OnLButtonDown(mapTo(m_dialog->Canvas(), e->position().toPoint()), this);
}

// Qt keeps sending moves to the pressed widget, so positions may lie outside it; the mapping still
// holds. No button test is needed, as the dialog ignores moves when no drag is on.
void CModeWnd::mouseMoveEvent(QMouseEvent *e)
{
    m_dialog->OnMouseMove(mapTo(m_dialog->Canvas(), e->position().toPoint()));
}

void CModeWnd::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        m_dialog->OnLButtonUp(mapTo(m_dialog->Canvas(), e->position().toPoint()));
}

// Qt sends this event in place of the second press, so no new drag begins and the release that
// follows finds none to end.
void CModeWnd::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        OnDoubleClick();
}

void CModeWnd::contextMenuEvent(QContextMenuEvent *e) { OnContextMenu(e->globalPos()); }

// Switches the window between the whole units it touches and its saved rectangle. saved is not
// changed here, which is what lets the next double click go back.
void CModeWnd::OnDoubleClick()
{
    m_dialog->MakeActive(this);
    m_dialog->SelectModeWnd(this, true);
    const int uw = m_dialog->m_unitW, uh = m_dialog->m_unitH;
    // Guards the divisions below; activation and selection have already happened by then.
    if (uw <= 0 || uh <= 0)
        return;
    const int x = record.rect.left, y = record.rect.top, w = int(record.rect.width), h = int(record.rect.height);
    // The last covered pixel is x + w - 1, so a window that exactly fills a unit does not spill
    // into the next. With units of 1920 by 1080, a window at 100,100 of 2000 by 500 spans columns
    // 0 to 1 and row 0, giving a cover of 3840 by 1080 at 0,0.
    const int c0 = x / uw, r0 = y / uh, c1 = (x + w - 1) / uw, r1 = (y + h - 1) / uh;
    const TVK_RECT cover{c0 * uw, r0 * uh, std::uint32_t((c1 - c0 + 1) * uw), std::uint32_t((r1 - r0 + 1) * uh)};
    TVK_RECT next = cover;
    if (record.rect == cover) {
        // Just the top left corner of saved is tested. If it lies outside the units now covered,
        // the window stays as it is.
        const bool savedInside = saved.left >= cover.left && saved.left < cover.left + int(cover.width) &&
                                 saved.top >= cover.top && saved.top < cover.top + int(cover.height);
        next = savedInside ? saved : record.rect;
    }
    record.rect = next;
    // Geometry is taken from the record and not the reverse, so the wall rectangle suffers no
    // rounding here.
    setGeometry(m_dialog->ToDrawn(next));
    std::wstring end;
    TopWndFromHelper(m_dialog->CurrentWall(), &record, end);
    update();
}

void CModeWnd::OnContextMenu(QPoint screen)
{
    m_dialog->MakeActive(this);
    // A right click inside a selected group keeps the group, so the menu acts on all of it; on an
    // unselected window it first makes that window the sole selection.
    m_dialog->SelectModeWnd(this, false);
    std::wstring end;
    TopWndFromHelper(m_dialog->CurrentWall(), &record, end);
    std::vector<CModeWnd *> chosen;
    // Filled with copies of the records before the menu opens, after the call above that received
    // a pointer to this one.
    menuTargets.clear();
    if (m_dialog->CollectSelectedWnds(chosen, record.handle))
        for (CModeWnd *w : chosen)
            menuTargets.push_back(w->record);
    else
        menuTargets.push_back(record);
    unsigned command = 0;
    // A trackMenu that has been set replaces the popup and supplies the command itself.
    if (m_dialog->trackMenu) {
        command = m_dialog->trackMenu(this, screen);
    } else {
        CSUIMenu menu;
        menu.AppendMenuW(ui::MF_STRING, kCmdCloseModeWnd, m_dialog->T(L"ID_CLOSE_MODE_WND", L"关闭").c_str());
        menu.AppendMenuW(ui::MF_STRING, kCmdCloseAllModeWnd,
                         m_dialog->T(L"ID_CLOSE_ALL_MODE_WND", L"关闭所有").c_str());
        // TPM_RETURNCMD makes the call return the chosen command. A dismissed menu gives 0, which
        // matches neither branch below.
        command = unsigned(menu.TrackPopupMenu(ui::TPM_LEFTALIGN | ui::TPM_RETURNCMD, screen.x(), screen.y(), this));
    }
    // The window may be gone after the command: copy what it needs first.
    const std::list<TVK_WINDOW> targets = menuTargets;
    CModePreEditDlg *dialog = m_dialog;
    if (command == kCmdCloseModeWnd)
        dialog->CloseModeWnds(targets);
    else if (command == kCmdCloseAllModeWnd)
        dialog->CloseAllModeWnds();
}

} // namespace wallmgr
