// The audio bar's two requests about a wall window's audio (the client
// core's setAudioParam and getAudioParam, up to 3000 ms each), in plain
// numbers so the bar's code needs no second audio record. Worker threads.
#pragma once

#include <functional>
#include <string>

namespace explorer {

struct WindowAudioState {
    bool read = false; // false: the parameters could not be read
    int defaultVolume = 0, minVolume = 0, maxVolume = 0, volume = 0;
    int mute = 3;
    bool play = false;
};

// "AudioPlay" "1" (start) or "0" (stop); true when the master accepted it.
bool SendAudioPlay(const std::wstring &wallId, unsigned windowId, bool start);
WindowAudioState ReadWindowAudio(const std::wstring &wallId, unsigned windowId);

// Tests: the two requests in place of the master's; null restores them.
void ReplaceAudioRequests(std::function<bool(const std::wstring &, unsigned, bool)> send,
                          std::function<WindowAudioState(const std::wstring &, unsigned)> read);

} // namespace explorer
