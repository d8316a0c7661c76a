// Non-client handling shared by the skinned top-level windows.
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/NcWindow.h>

namespace ui {

// Holds only while the resize codes form one unbroken run from HTLEFT to HTBOTTOMRIGHT. 0 and
// HTCAPTION must stay outside it, since the mouse handlers tell a resize from a window move this
// way.
bool IsEdgeHitCode(int hit) { return hit >= HTLEFT && hit <= HTBOTTOMRIGHT; }

Qt::Edges EdgesOfHitCode(int hit)
{
    switch (hit) {
    case HTLEFT: return Qt::LeftEdge;
    case HTRIGHT: return Qt::RightEdge;
    case HTTOP: return Qt::TopEdge;
    case HTBOTTOM: return Qt::BottomEdge;
    case HTTOPLEFT: return Qt::TopEdge | Qt::LeftEdge;
    case HTTOPRIGHT: return Qt::TopEdge | Qt::RightEdge;
    case HTBOTTOMLEFT: return Qt::BottomEdge | Qt::LeftEdge;
    // HTBOTTOMRIGHT lands here together with any unknown code, so callers check IsEdgeHitCode
    // first.
    default: return Qt::BottomEdge | Qt::RightEdge;
    }
}

// Later tests overrule earlier ones: client, then button or caption, then the resize zones, so an
// edge wins over a button under the same point.
int NcHitTest(const CSUIWndDrawHelpBase &helper, const CRect &w, std::uint32_t style, const ZarnButtonList &buttons,
              QPoint global, bool sizable)
{
    if (!w.PtInRect(global))
        return 0; // HTNOWHERE
    CRect caption;
    helper.GetCaptionRect(caption, w, style);
    int result = HTCLIENT;
    bool onButton = false;
    for (const ZARN_SYSBUTTON &b : buttons) {
        CRect r;
        helper.GetSysButtonRect(r, caption, b.nID);
        if (r.PtInRect(global)) {
            result = static_cast<int>(b.nHitTest);
            onButton = true;
            break;
        }
    }
    if (!onButton && caption.PtInRect(global))
        result = HTCAPTION;
    if (sizable) {
        const CRect b = helper.GetBorderRect();
        const int e = std::max(b.left, b.right), f = std::max(std::max(b.top, b.bottom), 1);
        struct Zone {
            void (*cut)(CRect &, const CRect &, int, int);
            int code;
        };
        const Zone zones[] = {{CSUIImageTool::GetLeftMid, HTLEFT},      {CSUIImageTool::GetMidTop, HTTOP},
                              {CSUIImageTool::GetRightMid, HTRIGHT},    {CSUIImageTool::GetMidBom, HTBOTTOM},
                              {CSUIImageTool::GetLeftTop, HTTOPLEFT},   {CSUIImageTool::GetRightTop, HTTOPRIGHT},
                              {CSUIImageTool::GetRightBom, HTBOTTOMRIGHT}, {CSUIImageTool::GetLeftBom, HTBOTTOMLEFT}};
        for (const Zone &z : zones) {
            CRect r;
            z.cut(r, w, e, f);
            if (r.PtInRect(global))
                return z.code;
        }
    }
    return result;
}

QRect FollowMouseGeometry(int action, const QRect &pressGeometry, QPoint d, QSize minimum)
{
    if (action == HTCAPTION)
        return QRect(pressGeometry.topLeft() + d, pressGeometry.size());
    QRect g = pressGeometry;
    const Qt::Edges edges = EdgesOfHitCode(action);
    // Qt keeps the top-left corner when it enforces a minimum size, so left and top are clamped
    // here or the window would slide. With right at 499 and a minimum width of 300, left stops at
    // 499 - 300 + 1 = 200.
    if (edges & Qt::LeftEdge)
        g.setLeft(std::min(g.left() + d.x(), g.right() - minimum.width() + 1));
    if (edges & Qt::RightEdge)
        g.setRight(g.right() + d.x());
    if (edges & Qt::TopEdge)
        g.setTop(std::min(g.top() + d.y(), g.bottom() - minimum.height() + 1));
    if (edges & Qt::BottomEdge)
        g.setBottom(g.bottom() + d.y());
    return g;
}

// Keeps the cursor at the same fraction of the width. For a window 1920 wide at left 0, a cursor
// at 960 and a restored width of 800, 960 - 960 * 800 / 1920 gives 560, which puts the cursor 400
// into 800.
int DragRestoreLeft(QPoint cursor, const CRect &w, int restoredWidth)
{
    return w.Width() > 0 ? cursor.x() - (cursor.x() - w.left) * restoredWidth / w.Width() : w.left;
}

} // namespace ui
