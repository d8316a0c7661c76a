// The skin's look for a plain QTabBar: the colours of the client's own tab
// control (TabCtrlStyle_DULUI_client) as a style sheet, for windows that keep
// Qt's tab bar (the mode preview and the mode editor). Without it such a bar
// takes the application style's light tabs inside a dark window.
#pragma once

#include <platform/export.h>

class QTabBar;

namespace ui {

// Sets the bar's style sheet from the loaded skin's colours ("clr_tabBar_bk",
// "clr_tabBar_border", "clr_barBtn_bk_*", "clr_txt_*") and turns off the base
// line under the tabs. Call again after the skin changes. GUI thread only.
PLEXA_API void ApplySkinTabBarLook(QTabBar *bar);

} // namespace ui
