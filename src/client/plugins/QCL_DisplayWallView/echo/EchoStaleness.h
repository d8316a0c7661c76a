// How long an echo picture is taken for live. The preview service sends a
// signal's echo picture several times a second while it runs; a window whose
// picture is older than this bound has lost its pictures (the service or its
// link stalled) and drops it, showing its signal's name as without a
// picture, instead of a frozen picture that looks live. The operator's guide
// says so (docs/operator-guide.md, "Signal preview").
#pragma once

#include <chrono>

namespace wallview {

using EchoClock = std::chrono::steady_clock;

inline constexpr std::chrono::milliseconds kEchoPictureStaleAfter{10000};
// How often the windows holding a picture look at its age.
inline constexpr int kEchoStaleCheckMs = 1000;

inline bool EchoPictureStale(EchoClock::time_point at, EchoClock::time_point now)
{
    return now - at > kEchoPictureStaleAfter;
}

} // namespace wallview
