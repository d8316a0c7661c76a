// The signal pane's preview panel: where its title bar (32852), direct-
// stream switch (3054) and video box (32853) go in the pane. The panel's
// behaviour (selection to preview, the player handed to the wall view, the
// toggle and its announcement, the switch) lives in the pane, in
// SignalPreview.cpp.
#pragma once

#include <QRect>

class QFontMetrics;
class QString;

namespace signalplugin {

inline constexpr unsigned WM_SIGNAL_PREVIEW_TOGGLE = 1424;
inline constexpr int kPreviewTitleId = 32852, kPreviewVideoId = 32853, kDirectStreamId = 3054;
inline constexpr int kPreviewTitleHeight = 24, kPreviewSmallHeight = 180, kPreviewStatusHeight = 20;

// The panel's rectangles in a pane of w x h. Hidden: nothing placed. A wide
// low pane (w > 3 h) gives the panel a square of side h at the left (left =
// h); otherwise it takes the bottom: the video box's height is 180, or 56 %
// of the width in large mode, under a title bar of 24 and over the player's
// status line of 20 (bottom = that + 44). The square's video box leaves the
// status line's 20 under it.
struct PreviewLayout {
    bool placed = false;
    QRect title, toggle, video;
    QRect status; // the player's status line, under the video box
    int bottom = 0; // height taken at the bottom
    int left = 0;   // width taken at the left
};
// `toggleWidth`: the direct-stream box's width, 70 unless its caption in the
// interface's language needs more (the narrow pane's box is 10 narrower).
PreviewLayout ComputePreviewLayout(int w, int h, bool shown, bool large, int toggleWidth = 70);
// The direct-stream box's width for its caption: at least 70.
int PreviewToggleWidth(const QFontMetrics &metrics, const QString &caption);

} // namespace signalplugin
