// The keyboard filter of the main frame.
#include "frame/KeyboardFilter.h"

#include <QCL_PlexaExplorerHelper/HotKeys.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>

#include <QApplication>
#include <QKeyEvent>

#include <array>
#include <atomic>

namespace explorer {

namespace {

// Key states by virtual-key code, written on the UI thread, read anywhere.
std::array<std::atomic<bool>, 256> g_down{};

constexpr int kVkLeft = 0x25, kVkRight = 0x27, kVkE = 0x45, kVkT = 0x54, kVkNumpad5 = 0x65, kVkF1 = 0x70,
              kVkF12 = 0x7B;

// Drops 0, the "no code" answer of VirtualKeyOf, and keeps the index inside the 256 entries of the
// table.
void SetDown(int vk, bool down)
{
    if (vk > 0 && vk < 256)
        g_down[std::size_t(vk)] = down;
}

} // namespace

// Tries the contiguous key ranges first, each mapped by its offset from the range's first key,
// then single keys; F5, for instance, gives 0x70 + 4 = 0x74.
int VirtualKeyOf(const QKeyEvent *event)
{
    const int key = event->key();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return kVkF1 + (key - Qt::Key_F1);
    // Must come before the plain digit test: keypad 5 has the same Qt key as the 5 of the top row
    // and only the modifier tells them apart (0x65 here, 0x35 below). The Ctrl+numpad 5 hot key
    // depends on it.
    if ((event->modifiers() & Qt::KeypadModifier) && key >= Qt::Key_0 && key <= Qt::Key_9)
        return 0x60 + (key - Qt::Key_0);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 0x41 + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return 0x30 + (key - Qt::Key_0);
    switch (key) {
    case Qt::Key_Left: return kVkLeft;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return kVkRight;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_Delete: return 0x2E;
    default: return 0;
    }
}

// The frame is also the QObject parent, so the filter goes with it at the latest; the frame
// deletes it earlier when it closes.
CKeyboardFilter::CKeyboardFilter(QWidget *frame) : QObject(frame), m_frame(frame)
{
    qApp->installEventFilter(this);
    // The provider captures nothing and reads only the file's table, so it holds no pointer to
    // this filter. A key that is down is reported by the high bit, 0x8000.
    SetKeyStateProvider([](int vk) -> short {
        if (vk == VK_CONTROL || vk == VK_SHIFT || vk == VK_MENU) {
            // Modifiers as the platform sees them now.
            const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
            // Either source is enough: the modifier state queried now or the last key event
            // recorded.
            const bool down = (vk == VK_CONTROL && (m & Qt::ControlModifier)) ||
                              (vk == VK_SHIFT && (m & Qt::ShiftModifier)) || (vk == VK_MENU && (m & Qt::AltModifier)) ||
                              g_down[std::size_t(vk)].load();
            return down ? short(0x8000) : 0;
        }
        return vk > 0 && vk < 256 && g_down[std::size_t(vk)].load() ? short(0x8000) : 0;
    });
}

CKeyboardFilter::~CKeyboardFilter()
{
    qApp->removeEventFilter(this);
    SetKeyStateProvider({});
    // Leaves no key marked as down for a filter created later.
    for (auto &d : g_down)
        d = false;
}

// Returns false on every path, so a key that ran a hot key still reaches its widget.
bool CKeyboardFilter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    // A key event travels from the window to the focus widget and on to its
    // parents: it is looked at once, where it first reaches a widget.
    if (!watched->isWidgetType())
        return false;
    QWidget *receiver = static_cast<QWidget *>(watched);
    QWidget *focus = QApplication::focusWidget();
    // Without a focus widget the active window stands in for it; the parents a key event moves on
    // to fail this test, so a hot key does not run twice.
    if (receiver != focus && !(focus == nullptr && receiver == QApplication::activeWindow()))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const int vk = VirtualKeyOf(key);
    // Recorded before the frame test, so keys pressed or released in the program's other windows
    // count too.
    SetDown(vk, type == QEvent::KeyPress);
    if (type != QEvent::KeyPress || !m_frame || QApplication::activeWindow() != m_frame)
        return false;
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    if (!ctrl && !shift)
        return false;
    // Ctrl wins when both are held: Ctrl+Shift+F3 calls with VK_CONTROL and 0x72.
    if (vk >= kVkF1 && vk <= kVkF12)
        FindCallBackByHotKey(ctrl ? VK_CONTROL : VK_SHIFT, std::uint32_t(vk));
    else if (ctrl && (vk == kVkLeft || vk == kVkRight || vk == kVkE || vk == kVkT || vk == kVkNumpad5))
        FindCallBackByHotKey_Commom(VK_CONTROL, std::uint32_t(vk));
    return false;
}

} // namespace explorer
