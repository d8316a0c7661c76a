// Small shared vocabulary of the UI library: the edge rectangle its drawing
// algorithms are written in, the window-style, hit-test, system-command,
// message-box and draw-text numbers its callers pass, and the window message
// event through which controls notify their owners.
//
// ui::CRect keeps left/top/right/bottom with exclusive right and bottom
// edges, because every nine-part cut and caption layout of the library is
// arithmetic on edges; toQRect()/from QRect convert at the Qt boundary.
#pragma once

#include <platform/export.h>

#include <QEvent>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <algorithm>
#include <cstdint>
#include <string>

class QWidget;

namespace ui {

struct CRect {
    int left = 0, top = 0, right = 0, bottom = 0;

    constexpr CRect() = default;
    constexpr CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    CRect(const QRect &r) : left(r.x()), top(r.y()), right(r.x() + r.width()), bottom(r.y() + r.height()) {}

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr bool IsRectEmpty() const { return Width() <= 0 || Height() <= 0; }
    constexpr bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    constexpr bool PtInRect(QPoint p) const { return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom; }
    void SetRectEmpty() { left = top = right = bottom = 0; }
    void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
    void DeflateRect(int l, int t, int r, int b) { left += l; top += t; right -= r; bottom -= b; }
    void DeflateRect(int d) { DeflateRect(d, d, d, d); }
    QPoint TopLeft() const { return {left, top}; }
    QRect toQRect() const { return QRect(left, top, Width(), Height()); }
    bool Intersects(const CRect &o) const
    {
        return std::max(left, o.left) < std::min(right, o.right) && std::max(top, o.top) < std::min(bottom, o.bottom);
    }
    friend constexpr bool operator==(const CRect &, const CRect &) = default;
};

// Window style bits the skinned windows read (the design's numbers).
inline constexpr std::uint32_t WS_BORDER = 0x00800000;
inline constexpr std::uint32_t WS_DLGFRAME = 0x00400000;
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000;
inline constexpr std::uint32_t WS_SYSMENU = 0x00080000;
inline constexpr std::uint32_t WS_THICKFRAME = 0x00040000;
inline constexpr std::uint32_t WS_MINIMIZEBOX = 0x00020000;
inline constexpr std::uint32_t WS_MAXIMIZEBOX = 0x00010000;
inline constexpr std::uint32_t WS_GROUP = 0x00020000;
inline constexpr std::uint32_t WS_CHILD = 0x40000000;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000;
inline constexpr std::uint32_t WS_TABSTOP = 0x00010000;
inline constexpr std::uint32_t WS_VSCROLL = 0x00200000;
inline constexpr std::uint32_t WS_HSCROLL = 0x00100000;

// Hit-test codes of the non-client area.
inline constexpr int HTCLIENT = 1, HTCAPTION = 2, HTSYSMENU = 3, HTMINBUTTON = 8, HTMAXBUTTON = 9, HTLEFT = 10,
                     HTRIGHT = 11, HTTOP = 12, HTTOPLEFT = 13, HTTOPRIGHT = 14, HTBOTTOM = 15, HTBOTTOMLEFT = 16,
                     HTBOTTOMRIGHT = 17;

// System commands.
inline constexpr unsigned SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030,
                          SC_CLOSE = 0xF060, SC_RESTORE = 0xF120;

// DrawText format bits.
inline constexpr unsigned DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
                          DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_NOCLIP = 0x100, DT_END_ELLIPSIS = 0x8000;

// Message-box types and answers.
inline constexpr unsigned MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
                          MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20,
                          MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40;
inline constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

// Item-state bits of one owner draw (buttons, menu items).
inline constexpr unsigned ODS_SELECTED = 0x1, ODS_GRAYED = 0x2, ODS_DISABLED = 0x4, ODS_CHECKED = 0x8, ODS_FOCUS = 0x10;

// Messages a control sends its owner.
inline constexpr unsigned WM_COMMAND = 0x0111;
inline constexpr unsigned BN_CLICKED = 0;

// A window message delivered to an owner widget: the message number and its
// two arguments as the design defines them, and a result the receiver may set.
class PLEXA_API WindowMessageEvent : public QEvent {
public:
    WindowMessageEvent(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    static QEvent::Type EventType();

    unsigned message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    std::intptr_t result = 0;
};

// SendMessage: synchronous delivery; returns the receiver's result.
PLEXA_API std::intptr_t SendMessage(QWidget *to, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
// PostMessage: queued delivery on the receiver's thread.
PLEXA_API void PostMessage(QWidget *to, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

// Control ids and window-class names kept on widgets.
PLEXA_API void SetCtrlId(QWidget *w, int id);
PLEXA_API int GetCtrlId(const QWidget *w);
PLEXA_API QWidget *GetDlgItem(const QWidget *parent, int id);
// A control's Create call: under `parent` at `rect` with control id `id`. A
// control made with this parent and not shown yet keeps it (setting it again
// would change nothing but costs a re-parenting per control).
PLEXA_API void PlaceControl(QWidget *w, QWidget *parent, const QRect &rect, int id);
// A widget's window class: the one set on it, else its class's
// Q_CLASSINFO("plexaWndClass", ...), else its Qt class name.
PLEXA_API void SetWndClassName(QWidget *w, const char *className);
PLEXA_API std::wstring GetWndClassName(const QWidget *w);

// The design's system colours (COLOR_BTNFACE 15, COLOR_WINDOW 5,
// COLOR_WINDOWTEXT 8, COLOR_GRAYTEXT 17 ...) from the application palette, as
// 0xAARRGGBB.
PLEXA_API std::uint32_t SysColor(int index);

} // namespace ui
