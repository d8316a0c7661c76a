// The device pages of the switching view (see CentralDevicePages.h).
#include "control/CentralDevicePages.h"
#include "config/CentralItems.h"

#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SkinScrollBar.h>

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace centralctl {

// ---- Life -------------------------------------------------------------------------------------------

CCentralDeviceBasePage::CCentralDeviceBasePage(int kind, int idBase, int kindOffset,
                                               const std::vector<const CENTRAL_BASE_INFO *> &items)
    : m_kind(kind), m_idBase(idBase), m_kindOffset(kindOffset)
{
    // Null entries and items that cannot be copied are left out, so m_items may be shorter than
    // the list handed in. The copies let the caller change or free its own items while the page
    // lives on.
    for (const CENTRAL_BASE_INFO *item : items)
        if (item)
            if (auto copy = CopyCentralItem(*item))
                m_items.push_back(std::move(copy));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

CCentralDeviceBasePage::~CCentralDeviceBasePage() = default;

bool CCentralDeviceBasePage::CreateFromTemplate(QWidget *parent)
{
    // Reparenting can bring a resize event before any tile exists; the cleared flag makes
    // resizeEvent skip the arranging until the build has ended.
    m_ready = false;
    setParent(parent);
    SkinSB_Init(this, nullptr);
    m_scrollPos = 0;
    const bool built = BuildControls();
    // The screen page that could not make a tile is never arranged.
    m_ready = built || !StopAtFailure();
    // When a screen page fails, m_ready stays false, so later resizes do not arrange it either.
    // The other kinds get here with the tiles that could be made.
    if (m_ready)
        ArrangeControls(viewport()->rect());
    show();
    return built;
}

bool CCentralDeviceBasePage::ShowPage()
{
    show();
    return true;
}

bool CCentralDeviceBasePage::HidePage()
{
    hide();
    return true;
}

// ---- Tiles ------------------------------------------------------------------------------------------

bool CCentralDeviceBasePage::BuildControls()
{
    // A second build starts from nothing. Deleting a tile also takes it out of the viewport's
    // children, so only the pointers are left to clear.
    for (CCentralDeviceWidget *w : m_controls)
        delete w;
    m_controls.clear();
    bool all = true;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        // MakeWidget only constructs the tile and sets its pictures; Create then makes the
        // children from them, so the pictures must be set before that call.
        CCentralDeviceWidget *w = MakeWidget(static_cast<int>(i));
        if (!w || !w->Create()) {
            delete w;
            all = false;
            if (StopAtFailure())
                break;
            // The next tile still uses its own item index for its ids, while m_controls closes the
            // gap. After a failure, position i in m_controls need not match position i in m_items,
            // which is why tiles are looked up by oid.
            continue;
        }
        // The tile gets a copy of its own because it writes the user's new state into its item.
        // The page's copy stays as it was and serves RestoreItems.
        if (auto copy = CopyCentralItem(*m_items[i]))
            w->SetItem(std::move(copy));
        w->show();
        m_controls.push_back(w);
    }
    const int n = static_cast<int>(m_controls.size());
    // Two columns round up: 5 tiles take 3 rows, while one column gives them 5.
    m_rowCount = Layout().columns == 1 ? n : (n + 1) / 2;
    return all;
}

bool CCentralDeviceBasePage::ArrangeControls(const QRect &client)
{
    const Arrangement a = Layout();
    m_rowHeight = a.pitch;
    m_visibleRows = a.visibleRows;
    const int n = static_cast<int>(m_controls.size());
    // The right margin grows at the first tile count that needs scrolling. With 3 visible rows of
    // two columns, 6 tiles still fit and the seventh, the value of wideFrom, starts a fourth row.
    const int reserve = n < a.wideFrom ? 10 : 20;
    // Tiles sit where the rows are with the page scrolled as it is.
    const int top = client.top() - m_scrollPos * m_rowHeight;
    for (int i = 0; i < n; ++i) {
        QRect r;
        if (a.columns == 1) {
            r = QRect(client.left(), top + i * a.pitch, client.width() - reserve, a.cellHeight);
        } else {
            // For a client width of 420 and few tiles, c is 205 and the columns start at 0 and
            // 215, ending at 420. With the wide reserve c is 200 and the second column ends at
            // 410, which leaves 10 pixels free at the right.
            const int c = (client.width() - reserve) / 2;
            r = QRect(client.left() + (i % 2) * (c + 10), top + (i / 2) * a.pitch, c, a.cellHeight);
        }
        m_controls[static_cast<std::size_t>(i)]->setGeometry(r);
    }
    // When all rows fit, both counts become 0: the bar gets an empty range and wheelEvent does
    // nothing. A later resize leaves them at 0, since only BuildControls counts the rows again.
    if (m_rowHeight == 0) {
        m_rowCount = m_visibleRows = m_scrollPos = 0;
    } else if (m_visibleRows >= m_rowCount) {
        m_rowCount = m_visibleRows = 0;
    }
    m_scrollPos = std::min(m_scrollPos, m_rowCount);
    SetScrollBar();
    return true;
}

void CCentralDeviceBasePage::SetScrollBar()
{
    // With this range and page the furthest position is rowCount - visibleRows + 1, the same limit
    // OnVScroll applies. The two must change together.
    SCROLLINFO info;
    info.fMask = ui::SIF_RANGE | ui::SIF_PAGE | ui::SIF_POS;
    info.nMin = 0;
    info.nMax = m_rowCount; // one empty row may show below the last
    info.nPage = static_cast<unsigned>(m_visibleRows);
    info.nPos = m_scrollPos;
    SkinSB_SetScrollInfo(this, ui::SB_VERT, &info, 1);
}

// ---- Switching all, refresh, restore ----------------------------------------------------------------

bool CCentralDeviceBasePage::SwitchAll(bool on, bool queue)
{
    // This changes only what the boxes show. The open flag in each tile's item stays as it is
    // until a click writes it in SendSwitch.
    if (HasSwitchBoxes())
        for (CCentralDeviceWidget *w : m_controls)
            if (auto *box = qobject_cast<CSUIButton *>(w->Child(3)))
                box->SetCheck(on);
    if (!queue)
        return true;
    // Commands left over from an earlier message are dropped, so the queue holds just this
    // request. It is built from m_items and not from the tiles, so an item whose tile could not be
    // made is still switched.
    pendingCommands.clear();
    const int action = SwitchAllAction(on);
    for (const auto &item : m_items)
        pendingCommands.push_back({item->oid, static_cast<std::uint32_t>(item->channel), item->name, action, 0});
    return true;
}

void CCentralDeviceBasePage::ShowOnTiles(const CENTRAL_BASE_INFO &item)
{
    // Ids may occur more than once, so the search does not stop at the first match. Each matching
    // tile takes a separate copy, and SetItem moves the slider quietly, so showing a state sends
    // no command back.
    for (CCentralDeviceWidget *w : m_controls)
        if (w->Item() && w->Item()->oid == item.oid)
            if (auto copy = CopyCentralItem(item))
                w->SetItem(std::move(copy));
}

void CCentralDeviceBasePage::RefreshItems(const std::vector<const CENTRAL_BASE_INFO *> &items)
{
    if (!FollowsState())
        return;
    // Only the tiles change here; m_items keeps its state, so a later RestoreItems does not return
    // to what was refreshed.
    for (const CENTRAL_BASE_INFO *item : items)
        if (item)
            ShowOnTiles(*item);
}

void CCentralDeviceBasePage::RestoreItems(const std::set<std::wstring> &oids)
{
    if (!FollowsState())
        return;
    for (const auto &item : m_items)
        if (oids.count(item->oid))
            ShowOnTiles(*item);
}

// ---- Messages -----------------------------------------------------------------------------------------

std::intptr_t CCentralDeviceBasePage::OnItemMessage(unsigned message, const std::shared_ptr<CENTRAL_BASE_INFO> &item)
{
    pendingCommands.clear();
    if (!item)
        return 1;
    // The item is the tile's own and already holds the new state, so ActionOf can read open or
    // tmode from it to choose the command.
    const int action = ActionOf(message, *item);
    if (action == 0)
        return 1;
    int value = 0;
    // Only a set-value message carries a number; for every other action the command's value is 0.
    if (message == WM_CENTRAL_SET_VALUE)
        if (const auto *v = dynamic_cast<const CENTRAL_BASE_VALUE_INFO *>(item.get()))
            value = v->value;
    pendingCommands.push_back({item->oid, static_cast<std::uint32_t>(item->channel), item->name, action, value});
    QWidget *view = parentWidget();
    if (!view)
        return 1;
    // The view has to take the commands during this call, because the queue is emptied as soon as
    // it returns.
    ui::SendMessage(view, WM_CENTRAL_SEND_PENDING, 0, 0);
    pendingCommands.clear();
    return 0;
}

bool CCentralDeviceBasePage::event(QEvent *event)
{
    if (event->type() == ui::WindowMessageEvent::EventType()) {
        auto *m = static_cast<ui::WindowMessageEvent *>(event);
        if (m->message == ui::WM_VSCROLL) {
            // The low 16 bits hold the code and the next 16 the row: 0x00030005 gives code 5 and
            // position 3.
            OnVScroll(static_cast<int>(m->wParam & 0xFFFF), static_cast<int>((m->wParam >> 16) & 0xFFFF));
            m->result = 1;
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool CCentralDeviceBasePage::viewportEvent(QEvent *event)
{
    if (event->type() == ui::WindowMessageEvent::EventType()) {
        // Tiles are children of the viewport, so what they send to their parent arrives here and
        // not in event(). The cast picks tile messages out of the other events of the same type.
        if (auto *m = dynamic_cast<CCentralItemEvent *>(event)) {
            m->result = OnItemMessage(m->message, m->item);
            return true;
        }
    } else if (event->type() == QEvent::Paint) {
        QPainter dc(viewport());
        dc.fillRect(viewport()->rect(), QColor::fromRgba(ui::GlobalManager::GetTextColor(L"clr_bk_body")));
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// ---- Scrolling ------------------------------------------------------------------------------------------

void CCentralDeviceBasePage::OnVScroll(int code, int position)
{
    // Codes above SB_BOTTOM do not move the page.
    if (code > ui::SB_BOTTOM)
        return;
    int row = m_scrollPos;
    switch (code) {
    case ui::SB_LINEUP: row = m_scrollPos - 1; break;
    case ui::SB_LINEDOWN: row = m_scrollPos + 1; break;
    case ui::SB_PAGEUP: row = m_scrollPos - m_visibleRows; break;
    case ui::SB_PAGEDOWN: row = m_scrollPos + m_visibleRows; break;
    case ui::SB_THUMBPOSITION:
    case ui::SB_THUMBTRACK: row = position; break;
    case ui::SB_TOP: row = 0; break;
    case ui::SB_BOTTOM: row = m_rowCount; break;
    default: break;
    }
    // With 8 tiles in two columns there are 4 rows, 3 of them visible, so the last position is 4 -
    // 3 + 1 = 2: rows 2 and 3 show above one empty row.
    row = std::min(std::max(row, 0), m_rowCount - m_visibleRows + 1);
    if (row == m_scrollPos)
        return;
    const int old = m_scrollPos;
    m_scrollPos = row;
    SkinSB_SetScrollPos(this, ui::SB_VERT, m_scrollPos, 1);
    // Scrolling the viewport carries its child widgets along. From row 1 to row 2 at a pitch of
    // 130 the tiles move by -130, the same place ArrangeControls would compute from m_scrollPos.
    viewport()->scroll(0, (old - row) * m_rowHeight);
}

void CCentralDeviceBasePage::wheelEvent(QWheelEvent *event)
{
    if (m_rowCount > 0) {
        const int delta = event->angleDelta().y();
        // A delta of 240 gives two lines and one of 60 none; what is left below 120 is not carried
        // over to the next event.
        for (int n = std::abs(delta) / 120; n > 0; --n)
            OnVScroll(delta < 0 ? ui::SB_LINEDOWN : ui::SB_LINEUP, 0);
    }
    // The event is accepted even when nothing moved, so the wheel does not scroll a parent
    // instead.
    event->accept();
}

void CCentralDeviceBasePage::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (m_ready)
        ArrangeControls(viewport()->rect());
}

// ---- Screens and lights -----------------------------------------------------------------------------------

CCentralDeviceScreenPage::CCentralDeviceScreenPage(int idBase, const std::vector<const CENTRAL_BASE_INFO *> &items)
    : CCentralDeviceBasePage(CENTRAL_KIND_SCREEN, idBase, 0, items)
{}

CCentralDeviceWidget *CCentralDeviceScreenPage::MakeWidget(int index)
{
    // Offsets of 20 per tile keep the child ids of neighbouring tiles apart.
    auto *w = new CCentralDeviceLightCommControl(GetControlIdBase(), 20 * index, viewport());
    w->iconImage = L"Skin/common/bk/central_wall_ico.png";
    w->sliderMinImage = L"Skin/common/bk/slider_min_1.png";
    w->sliderMaxImage = L"Skin/common/bk/slider_max_1.png";
    return w;
}

int CCentralDeviceScreenPage::ActionOf(unsigned message, const CENTRAL_BASE_INFO &item) const
{
    const auto *v = dynamic_cast<const CENTRAL_BASE_VALUE_INFO *>(&item);
    // The tile stored the new state before sending, so open means "switch on". An item without a
    // value part counts as off.
    if (message == WM_CENTRAL_SWITCH)
        return v && v->open ? 2 : 3; // CTRL_LIGHT_COMM_ON / OFF
    return message == WM_CENTRAL_SET_VALUE ? 4 : 0;
}

int CCentralDeviceScreenPage::SwitchAllAction(bool on) const { return on ? 2 : 3; }

CCentralDeviceScreenPage::CCentralDeviceScreenPage(int kind, int kindOffset, int idBase,
                                                   const std::vector<const CENTRAL_BASE_INFO *> &items)
    : CCentralDeviceBasePage(kind, idBase, kindOffset, items)
{}

CCentralDeviceLightsPage::CCentralDeviceLightsPage(int idBase, const std::vector<const CENTRAL_BASE_INFO *> &items)
    : CCentralDeviceScreenPage(CENTRAL_KIND_LIGHT, 2000, idBase, items)
{}

CCentralDeviceWidget *CCentralDeviceLightsPage::MakeWidget(int index)
{
    // The cast holds only as long as the screen page's MakeWidget makes a
    // CCentralDeviceLightCommControl. The slider pictures set there are kept; just the icon is
    // replaced.
    auto *w = static_cast<CCentralDeviceLightCommControl *>(CCentralDeviceScreenPage::MakeWidget(index));
    w->iconImage = L"Skin/common/bk/central_light_ico.png";
    return w;
}

// ---- Volume ---------------------------------------------------------------------------------------------

CCentralDeviceVolumePage::CCentralDeviceVolumePage(int idBase, const std::vector<const CENTRAL_BASE_INFO *> &items)
    : CCentralDeviceBasePage(CENTRAL_KIND_VOLUME, idBase, 1000, items)
{}

CCentralDeviceWidget *CCentralDeviceVolumePage::MakeWidget(int index)
{
    auto *w = new CCentralDeviceVolumeControl(GetControlIdBase(), 20 * index, viewport());
    w->iconImage = L"Skin/common/bk/central_volume_ico.png";
    return w;
}

int CCentralDeviceVolumePage::ActionOf(unsigned message, const CENTRAL_BASE_INFO &item) const
{
    switch (message) {
    case WM_CENTRAL_SWITCH: {
        const auto *v = dynamic_cast<const CENTRAL_BASE_VALUE_INFO *>(&item);
        // Action numbers belong to a kind: 2 is off here but on for lights, screens and air
        // conditioners. SwitchAllAction must use the same pair as this case.
        return v && v->open ? 1 : 2; // CTRL_VOLUME_ON / OFF
    }
    case WM_CENTRAL_VOLUME_UP: return 3;
    case WM_CENTRAL_VOLUME_DOWN: return 4;
    case WM_CENTRAL_MUTE: return 5;
    case WM_CENTRAL_UNMUTE: return 6;
    case WM_CENTRAL_SET_VALUE: return 7;
    default: return 0;
    }
}

// ---- Air conditioners -------------------------------------------------------------------------------------

CCentralDeviceAirCondPage::CCentralDeviceAirCondPage(int idBase, const std::vector<const CENTRAL_BASE_INFO *> &items)
    : CCentralDeviceBasePage(CENTRAL_KIND_AC, idBase, 3000, items)
{}

CCentralDeviceWidget *CCentralDeviceAirCondPage::MakeWidget(int index)
{
    return new CCentralDeviceAirConditionerControl(GetControlIdBase(), 20 * index, viewport());
}

int CCentralDeviceAirCondPage::ActionOf(unsigned message, const CENTRAL_BASE_INFO &item) const
{
    const auto *ac = dynamic_cast<const CENTRAL_AC_INFO *>(&item);
    switch (message) {
    case WM_CENTRAL_SWITCH: return ac && ac->open ? 2 : 3; // CTRL_AC_ON / OFF
    case WM_CENTRAL_SET_VALUE: return 4;
    case WM_CENTRAL_AC_MODE:
        // Mode 0, an unknown mode and an item that is not an air conditioner all end in cooling.
        switch (ac ? ac->tmode : 0) {
        case 1: return 6; // heating
        case 2: return 7; // dehumidifying
        case 3: return 8; // fan
        case 4: return 9; // automatic
        default: return 5; // cooling
        }
    default: return 0;
    }
}

// ---- Curtains ---------------------------------------------------------------------------------------------

CCentralDeviceCurtainPage::CCentralDeviceCurtainPage(int idBase, const std::vector<const CENTRAL_BASE_INFO *> &items)
    : CCentralDeviceBasePage(CENTRAL_KIND_CURTAIN, idBase, 4000, items)
{}

CCentralDeviceWidget *CCentralDeviceCurtainPage::MakeWidget(int index)
{
    return new CCentralDeviceCurtainControl(GetControlIdBase(), 20 * index, viewport());
}

int CCentralDeviceCurtainPage::ActionOf(unsigned message, const CENTRAL_BASE_INFO &) const
{
    // Curtain commands depend on the message alone, so the item is not looked at; other messages,
    // the switch message among them, give 0 and are not queued.
    switch (message) {
    case WM_CENTRAL_CURTAIN_OPEN: return 1;
    case WM_CENTRAL_CURTAIN_CLOSE: return 2;
    case WM_CENTRAL_CURTAIN_PAUSE: return 3;
    default: return 0;
    }
}

} // namespace centralctl
