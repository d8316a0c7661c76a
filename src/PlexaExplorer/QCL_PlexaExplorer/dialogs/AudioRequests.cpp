// The audio bar's requests.
#include "dialogs/AudioRequests.h"

#include <QCL_PlexaExplorerHelper/WindowAudio.h>

#include <mutex>

namespace explorer {

namespace {
// The replacement functions and the mutex that guards them, as requests run on worker threads
// while a replacement may be set from another.
struct Hooks {
    std::mutex lock;
    std::function<bool(const std::wstring &, unsigned, bool)> send;
    std::function<WindowAudioState(const std::wstring &, unsigned)> read;
};
Hooks &TheHooks()
{
    static Hooks hooks;
    return hooks;
}
} // namespace

// Both functions change under one lock, so no request sees a half-made swap.
void ReplaceAudioRequests(std::function<bool(const std::wstring &, unsigned, bool)> send,
                          std::function<WindowAudioState(const std::wstring &, unsigned)> read)
{
    std::lock_guard<std::mutex> g(TheHooks().lock);
    TheHooks().send = std::move(send);
    TheHooks().read = std::move(read);
}

bool SendAudioPlay(const std::wstring &wallId, unsigned windowId, bool start)
{
    {
        // A replacement runs with the lock held, so it must not call this file's functions itself:
        // the mutex is not recursive. The real request starts after the block, with the lock
        // released.
        std::lock_guard<std::mutex> g(TheHooks().lock);
        if (TheHooks().send)
            return TheHooks().send(wallId, windowId, start);
    }
    DEVICE_OPTION_VALUE param;
    param.oid = L"AudioPlay";
    param.value = start ? L"1" : L"0";
    return setAudioParam(wallId, windowId, param);
}

WindowAudioState ReadWindowAudio(const std::wstring &wallId, unsigned windowId)
{
    {
        std::lock_guard<std::mutex> g(TheHooks().lock);
        if (TheHooks().read)
            return TheHooks().read(wallId, windowId);
    }
    WindowAudioState state;
    // The call demands these three flags, but they are not passed on.
    bool hasAudio = false, playKnown = false, muteKnown = false;
    AudioValue_t volume;
    state.read = getAudioParam(wallId, windowId, hasAudio, playKnown, muteKnown, state.play, state.mute, volume);
    // Copied even when the reading failed, so callers must check `read` before using the numbers.
    state.defaultVolume = volume.defaultVolume;
    state.minVolume = volume.minVolume;
    state.maxVolume = volume.maxVolume;
    state.volume = volume.volume;
    return state;
}

} // namespace explorer
