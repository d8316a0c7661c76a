// How long an echo picture is taken for live. The preview service sends a
// signal's echo picture several times a second while it runs; a window whose
// picture is older than this bound has lost its pictures (the service or its
// link stalled) and drops it, showing its signal's name as without a
// picture, instead of a frozen picture that looks live. The operator's guide
// says so (docs/operator-guide.md, "Signal preview").
#pragma once

#include <QObject>

#include <chrono>
#include <optional>

namespace wallview {

using EchoClock = std::chrono::steady_clock;

inline constexpr std::chrono::milliseconds kEchoPictureStaleAfter{10000};
// How often the windows holding a picture look at its age.
inline constexpr int kEchoStaleCheckMs = 1000;

inline bool EchoPictureStale(EchoClock::time_point at, EchoClock::time_point now)
{
    return now - at > kEchoPictureStaleAfter;
}

// Drops every picture of `items` older than kEchoPictureStaleAfter at `now`:
// pictureAt(item) says when the item's picture came (nothing: it holds none),
// drop(item) drops it. Once no picture is held, the owner's stale check
// (timer, 0 when not running) stops. Returns the number dropped.
template <class Items, class PictureAt, class Drop>
int SweepStaleEchoPictures(QObject &owner, int &timer, Items &items, EchoClock::time_point now, PictureAt pictureAt,
                           Drop drop)
{
    int dropped = 0, held = 0;
    for (auto &item : items) {
        const std::optional<EchoClock::time_point> at = pictureAt(item);
        if (!at)
            continue;
        if (EchoPictureStale(*at, now)) {
            drop(item);
            ++dropped;
        } else {
            ++held;
        }
    }
    if (held == 0 && timer != 0) {
        owner.killTimer(timer);
        timer = 0;
    }
    return dropped;
}

} // namespace wallview
