// EditMenuByUserRole: what a plug-in's context menu offers a user who is
// not the administrator: every command outside 32800 .. 32803 (view and
// refresh) is disabled and greyed, in sub-menus too. The master refuses
// what the user may not do in any case; this only decides what is offered.
// GUI thread.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

class CSUIMenu;

namespace pluginkit {

// For the administrator (IsAdmin) the menu is left as it is.
void EditMenuByUserRole(CSUIMenu *menu);
// The same rule for a given role (tests, and callers that know the role).
void EditMenuByUserRole(CSUIMenu *menu, bool administrator);

// A context menu's item texts from the plug-in's language texts: each item
// `id` gets text(key, fallback).
struct MenuLabel {
    unsigned id;
    const wchar_t *key;
    const wchar_t *fallback;
};
void SetMenuLabels(CSUIMenu *menu, std::initializer_list<MenuLabel> labels,
                   const std::function<std::wstring(const wchar_t *, const wchar_t *)> &text);

} // namespace pluginkit
