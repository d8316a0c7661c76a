// The outer mouse window (see OuterMouseDlg.h).
#include "kvm/OuterMouseDlg.h"

#include "module/SignalModule.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/SUIMenu.h>

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <map>

namespace signalplugin {

namespace {

// Both axes use this one scale whatever the window's shape, and it travels in every mouse record
// as norCo beside the coordinates. A point halfway across a window 800 wide becomes 960, and so
// does one halfway down.
constexpr std::uint32_t kScale = 1920;

// The lambda fills the map on the first call and later calls share it. Returning a reference
// matters: VirtualKeyOf compares an iterator from one call with end() from another, which is valid
// only within the same map.
const std::map<int, std::uint32_t> &KeyTable()
{
    // Windows virtual-key codes, which the master forwards to KVM targets.
    static const std::map<int, std::uint32_t> table = [] {
        // Some Qt keys share a code. Qt reports Shift+Tab as Key_Backtab, so it maps to 0x09 like
        // Tab, and the keypad's Enter maps to 0x0D like Return.
        std::map<int, std::uint32_t> t{
            {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},      {Qt::Key_Backtab, 0x09},   {Qt::Key_Return, 0x0D},
            {Qt::Key_Enter, 0x0D},     {Qt::Key_Shift, 0x10},    {Qt::Key_Control, 0x11},   {Qt::Key_Alt, 0x12},
            {Qt::Key_Pause, 0x13},     {Qt::Key_CapsLock, 0x14}, {Qt::Key_Escape, 0x1B},    {Qt::Key_Space, 0x20},
            {Qt::Key_PageUp, 0x21},    {Qt::Key_PageDown, 0x22}, {Qt::Key_End, 0x23},       {Qt::Key_Home, 0x24},
            {Qt::Key_Left, 0x25},      {Qt::Key_Up, 0x26},       {Qt::Key_Right, 0x27},     {Qt::Key_Down, 0x28},
            {Qt::Key_Print, 0x2C},     {Qt::Key_Insert, 0x2D},   {Qt::Key_Delete, 0x2E},    {Qt::Key_Meta, 0x5B},
            {Qt::Key_Menu, 0x5D},      {Qt::Key_NumLock, 0x90},  {Qt::Key_ScrollLock, 0x91}, {Qt::Key_Semicolon, 0xBA},
            {Qt::Key_Equal, 0xBB},     {Qt::Key_Comma, 0xBC},    {Qt::Key_Minus, 0xBD},     {Qt::Key_Period, 0xBE},
            {Qt::Key_Slash, 0xBF},     {Qt::Key_QuoteLeft, 0xC0}, {Qt::Key_BracketLeft, 0xDB}, {Qt::Key_Backslash, 0xDC},
            {Qt::Key_BracketRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},
        };
        // Letter codes equal the upper-case ASCII letters and Qt numbers its letter keys in
        // sequence, so an offset is enough: Key_C is 2 past Key_A and gives 'A' + 2 = 0x43.
        for (int k = Qt::Key_A; k <= Qt::Key_Z; ++k)
            t[k] = static_cast<std::uint32_t>('A' + (k - Qt::Key_A));
        for (int k = Qt::Key_0; k <= Qt::Key_9; ++k)
            t[k] = static_cast<std::uint32_t>('0' + (k - Qt::Key_0));
        // The function keys form one unbroken run from 0x70: F5 gives 0x70 + 4 = 0x74 and F24
        // gives 0x87.
        for (int k = Qt::Key_F1; k <= Qt::Key_F24; ++k)
            t[k] = static_cast<std::uint32_t>(0x70 + (k - Qt::Key_F1));
        return t;
    }();
    return table;
}

} // namespace

COuterMouseDlg::COuterMouseDlg(std::wstring signalId, QWidget *parent)
    : CSUIDialog(parent, ui::WS_CAPTION | ui::WS_SYSMENU | ui::WS_THICKFRAME), m_signal(std::move(signalId))
{
    EnsureTexts();
    ui::SetCtrlId(this, static_cast<int>(kTemplate));
    setModal(true);
    // The template size is in dialog units and sets just the starting size. The frame can be
    // dragged, and Mouse reads size() again for every record, so the scaling follows the window.
    const QRect place = DialogUnitsRect(0, 0, 320, 201);
    resize(place.width(), place.height());
    setWindowTitle(TextOr(L"IDD_DIALOG_OUTERMOUSE", L"Mouse pass-through"));
    // The dialog itself must be able to hold the keyboard focus, since the key handlers below are
    // its own.
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports moves only while a button is held, and plain hovering would
    // send nothing.
    Client()->setMouseTracking(true);
    // The client's mouse events reach eventFilter through the dialog's
    // application-wide filter.
    m_worker = std::make_unique<pluginkit::RequestWorker>(this, L"outer mouse");
}

COuterMouseDlg::~COuterMouseDlg()
{
    // The worker is stopped while the dialog's members still exist, with a limit of two seconds.
    // The posted jobs hold their own copy of the record and do not refer to the dialog.
    if (m_worker)
        m_worker->Stop(std::chrono::milliseconds(2000));
}

std::optional<KVM> COuterMouseDlg::MouseRecord(const std::wstring &signal, std::uint32_t message, std::uint32_t buttons,
                                               QPoint at, QSize window, bool mark)
{
    // Guards the two divisions below, which would otherwise divide by zero.
    if (window.width() <= 0 || window.height() <= 0)
        return std::nullopt;
    KVM r;
    r.signal = signal;
    r.norCo = kScale;
    // Multiplied before divided, because the integer division would otherwise lose the fraction: x
    // = 300 in a window 800 wide gives 1920 * 300 / 800 = 720, whereas 300 / 800 alone is 0.
    r.x = static_cast<std::uint32_t>(static_cast<int>(kScale) * at.x() / window.width());
    r.y = static_cast<std::uint32_t>(static_cast<int>(kScale) * at.y() / window.height());
    r.mouseType = message;
    // Held buttons go with moves only, as a press or release already names its button through the
    // message. Left and middle held together give 1 + 4 = 5.
    r.mouseFlag = message == kMouseMove ? buttons : 0;
    if (mark)
        r.flag = L"mark";
    return r;
}

KVM COuterMouseDlg::KeyRecord(const std::wstring &signal, std::uint32_t message, std::uint32_t virtualKey)
{
    KVM r;
    r.signal = signal;
    r.keyType = message;
    r.keyVirtualCode = virtualKey;
    return r;
}

// Builds a record that carries a mode change and no position: both coordinates become the largest
// 32-bit value, from the cast of -1, and norCo is 1 instead of kScale.
KVM COuterMouseDlg::FlagRecord(const std::wstring &signal, const wchar_t *flag)
{
    KVM r;
    r.signal = signal;
    r.norCo = 1;
    r.mouseType = 0;
    r.x = r.y = static_cast<std::uint32_t>(-1);
    r.flag = flag;
    return r;
}

// Zero can stand for "no code" because the lowest code in the table is 0x08. The key handlers use
// the result directly as their condition.
std::uint32_t COuterMouseDlg::VirtualKeyOf(int qtKey)
{
    const auto it = KeyTable().find(qtKey);
    return it == KeyTable().end() ? 0 : it->second;
}

void COuterMouseDlg::Send(const KVM &record)
{
    // The record is captured by value because the job runs after the caller's local record is
    // gone. What SendKVMCommand writes to end is dropped, so a failed send is not shown to the
    // user.
    m_worker->Post([record] {
        std::wstring end;
        SendKVMCommand({record}, &end, 0);
    });
}

void COuterMouseDlg::Mouse(std::uint32_t message, QPoint clientPos)
{
    // The cursor in client coordinates against the window's whole size.
    if (auto r = MouseRecord(m_signal, message, Buttons(), clientPos, size(), m_mark))
        Send(*r);
}

// Turns the client's mouse events into records without consuming them: false is returned after
// sending, so Qt still delivers the event to the client. Everything else goes to the base class's
// filter.
bool COuterMouseDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != Client())
        return CSUIDialog::eventFilter(watched, event);
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseMove)
        return CSUIDialog::eventFilter(watched, event);
    auto *m = static_cast<QMouseEvent *>(event);
    const QPoint at = m->position().toPoint();
    // Moves are handled apart because a move event has no causing button, so button() would match
    // none of the rows below.
    if (type == QEvent::MouseMove) {
        Mouse(kMouseMove, at);
        return false;
    }
    // Ties a button to its state member and its three messages, so that one loop serves all three
    // buttons.
    struct Row {
        Qt::MouseButton button;
        bool COuterMouseDlg::*state;
        std::uint32_t down, up, twice;
    };
    static const Row rows[] = {{Qt::LeftButton, &COuterMouseDlg::m_left, kLeftDown, kLeftUp, kLeftDouble},
                               {Qt::RightButton, &COuterMouseDlg::m_right, kRightDown, kRightUp, kRightDouble},
                               {Qt::MiddleButton, &COuterMouseDlg::m_middle, kMiddleDown, kMiddleUp, kMiddleDouble}};
    for (const Row &row : rows) {
        // button() is the button that caused the event, so at most one row matches. Side buttons
        // match none and send nothing.
        if (m->button() != row.button)
            continue;
        this->*row.state = type == QEvent::MouseButtonPress;
        Mouse(type == QEvent::MouseButtonPress ? row.down : type == QEvent::MouseButtonRelease ? row.up : row.twice, at);
    }
    return false;
}

void COuterMouseDlg::keyPressEvent(QKeyEvent *event)
{
    if (const std::uint32_t vk = VirtualKeyOf(event->key()))
        Send(KeyRecord(m_signal, kKeyDown, vk));
    event->accept(); // Escape and Enter go to the source computer, not the dialog
}

void COuterMouseDlg::keyReleaseEvent(QKeyEvent *event)
{
    if (const std::uint32_t vk = VirtualKeyOf(event->key()))
        Send(KeyRecord(m_signal, kKeyUp, vk));
    event->accept();
}

void COuterMouseDlg::mouseReleaseEvent(QMouseEvent *event)
{
    // A right click on the caption band opens the caption's menu.
    if (event->button() == Qt::RightButton && event->position().y() < GetCaptionSize().height()) {
        // The menu is loaded afresh for each click. If kMenu is not registered the load fails and
        // the click does nothing, yet it is still kept from the base class by the return below.
        CSUIMenu menu;
        if (menu.LoadMenuW(kMenu)) {
            if (CSUIMenu *popup = menu.GetSubMenu(0)) {
                // The mark item names the mode it switches to.
                for (QAction *a : popup->Menu()->actions())
                    if (a->data().toInt() == static_cast<int>(ID_MARK))
                        a->setText(m_mark ? TextOr(L"ID_OUTER_MOUSE_MOUSE", L"Mouse")
                                          : TextOr(L"ID_OUTER_MOUSE_MARK", L"Mark"));
                const QPoint g = event->globalPosition().toPoint();
                // TPM_RETURNCMD makes the call return the chosen id instead of sending a command
                // message. Closing the menu without a choice gives 0 and runs no command.
                if (const int id = popup->TrackPopupMenu(ui::TPM_RETURNCMD, g.x(), g.y(), this); id > 0)
                    OnMenuCommand(static_cast<unsigned>(id));
            }
        }
        return;
    }
    CSUIDialog::mouseReleaseEvent(event);
}

// Begin and end are sent through the same worker as the mouse and key records, so they keep their
// place among them. The mark switch sends nothing itself; it shows in the mouse records that
// follow.
void COuterMouseDlg::OnMenuCommand(unsigned id)
{
    switch (id) {
    case ID_BEGIN: Send(FlagRecord(m_signal, L"begin")); break;
    case ID_END: Send(FlagRecord(m_signal, L"end")); break;
    case ID_MARK: m_mark = !m_mark; break;
    default: break;
    }
}

void COuterMouseDlg::RegisterMenu()
{
    using ui::MenuTemplateItem;
    // The items sit inside one popup, which is why mouseReleaseEvent takes GetSubMenu(0). The
    // labels are fixed at registration, apart from the mark item's, which is set again at each
    // opening.
    ui::RegisterMenuResource(
        kMenu, {MenuTemplateItem{ui::MF_POPUP,
                                 0,
                                 L"OuterMouse",
                                 {MenuTemplateItem{ui::MF_STRING, ID_BEGIN, TextOr(L"ID_OUTER_MOUSE_BEGIN", L"Start").toStdWString(), {}},
                                  MenuTemplateItem{ui::MF_STRING, ID_END, TextOr(L"ID_OUTER_MOUSE_END", L"End").toStdWString(), {}},
                                  MenuTemplateItem{ui::MF_STRING, ID_MARK, TextOr(L"ID_OUTER_MOUSE_MARK", L"Mark").toStdWString(), {}}}}});
}

void COuterMouseDlg::UnregisterMenu() { ui::UnregisterMenuResource(kMenu); }

} // namespace signalplugin
