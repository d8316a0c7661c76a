// Which keys are held down, as the host's event filter last reported them.
//
// The client core asks for a key's state where an operation changes with a
// modifier (Ctrl forces a close, Shift picks the playback road). The host
// program installs a provider fed by its event filter; tests install their
// own. Without a provider every key reads as up.
#pragma once

#include <platform/export.h>

#include <functional>

enum : int {
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
};

// The key's state: the high bit (negative value) while the key is down.
using KeyStateProvider = std::function<short(int virtualKey)>;

// Replaces the provider (an empty one: every key up). Any thread may call.
PLEXA_API void SetKeyStateProvider(KeyStateProvider provider);
PLEXA_API short GetKeyState(int virtualKey);
// True while the key is down.
PLEXA_API bool IsKeyDown(int virtualKey);
