// Writes an animated GIF with giflib: frames of one size, a delay per frame
// in hundredths of a second, looping for ever. Used by the skin maker and by
// the tests that need a GIF of known delays.
#pragma once

#include <QImage>
#include <QString>

#include <vector>

namespace skinmaker {

bool WriteGif(const QString &path, const std::vector<QImage> &frames, const std::vector<int> &delays);

} // namespace skinmaker
