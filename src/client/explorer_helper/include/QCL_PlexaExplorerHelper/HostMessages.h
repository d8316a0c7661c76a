// Window messages between the client program's main frame and the windows of
// its plug-ins. They travel as the UI library's ui::WindowMessageEvent
// (ui::SendMessage / ui::PostMessage); this header only fixes their numbers
// and arguments, so a plug-in can post them without the program's sources.
#pragma once

namespace explorer_msg {

// Runs one queued or sent client event on the UI thread (wParam: the event
// record, lParam: its value).
inline constexpr unsigned WM_EXPLORER_EVENT = 0x2408;
// wParam non-zero shows, zero hides the pane whose hosted window is lParam.
inline constexpr unsigned WM_PANE_SHOW = 0x2409;
// From the tool bar: a button's state changed.
inline constexpr unsigned WM_TOOLBAR_BUTTON_STATE = 0x2412;
// lParam: a hosted window; result 1 while the dock pane holding it is visible.
inline constexpr unsigned WM_PANE_IS_VISIBLE = 0x2B11;
// From the frame to plug-in windows: a pane notification.
inline constexpr unsigned WM_PANE_NOTIFY = 0x2B12;
// From the frame to a docked plug-in window: lParam holds the top (0x2000)
// and bottom (0x8000) alignment bits of the band it was docked in.
inline constexpr unsigned WM_PANE_ALIGNMENT = 0x2B17;
// From a wall view to the tab control holding it: wParam is a heap record
// (EXPLORER_HEAP_RECORD, ExplorerEvents.h) the tab control raises and frees:
// a window selected (WALL_SELECTION_NOTICE) or a drop handed on.
inline constexpr unsigned WM_WALL_DRAG_OUT = 0x2B18;
inline constexpr unsigned WM_WALL_DROP_FORWARD = 0x2B19;
// Ends the session; lParam is the reason (2: the connection was lost,
// 8: restart without snapshot, 9: restart for a new language).
inline constexpr unsigned WM_USER_QUIT = 0x2B13;
// lParam: a main-menu item id chosen from a menu popup.
inline constexpr unsigned WM_MENU_COMMAND = 0x2B16;
// Pops up the short main menu at the cursor.
inline constexpr unsigned WM_SHOW_MAIN_MENU = 0x2F5F;

// Reasons of WM_USER_QUIT.
inline constexpr long kQuitUserDeleted = 1;
inline constexpr long kQuitConnectionLost = 2;
inline constexpr long kQuitAboutToLogout = 3;
inline constexpr long kQuitPasswordChanged = 4;
inline constexpr long kQuitLoginElsewhere = 5;
inline constexpr long kQuitRightsChanged = 6;
inline constexpr long kQuitPriorityChanged = 7;
inline constexpr long kQuitRestart = 8;
inline constexpr long kQuitRestartForLanguage = 9;
inline constexpr long kQuitRestartOther = 10;
inline constexpr long kQuitUnknown = -1;

} // namespace explorer_msg
