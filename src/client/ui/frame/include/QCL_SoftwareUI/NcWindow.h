// What the skinned top-level windows (dialog, main frame, property sheet)
// share of their non-client handling: hit testing of caption, buttons and
// sizing edges, and the geometry a window gives itself while it follows the
// mouse (where no window manager moves or sizes it). Screen coordinates.
#pragma once

#include <QCL_SoftwareUI/DrawHelper.h>

#include <QRect>

namespace ui {

PLEXA_API bool IsEdgeHitCode(int hit);
PLEXA_API Qt::Edges EdgesOfHitCode(int hit);

// 0 (nowhere) outside the window; the first button holding the point, else
// HTCAPTION inside the caption, else HTCLIENT; with sizable edges a sizing
// code on the border wins over both.
PLEXA_API int NcHitTest(const CSUIWndDrawHelpBase &helper, const CRect &window, std::uint32_t style,
                        const ZarnButtonList &buttons, QPoint global, bool sizable);

// The window's geometry while the mouse moves it (HTCAPTION) or sizes it (an
// edge code) by delta from where the press found it; edges keep the minimum size.
PLEXA_API QRect FollowMouseGeometry(int action, const QRect &pressGeometry, QPoint delta, QSize minimum);

// The left edge of a window restored to restoredWidth under the cursor, at
// the same relative x as in window.
PLEXA_API int DragRestoreLeft(QPoint cursor, const CRect &window, int restoredWidth);

} // namespace ui
