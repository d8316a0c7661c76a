// Writes a short echo video for the decoder's tests: H.264 (libx264 through
// libavcodec) in a Matroska file, each picture a mosaic whose 240 x 135 tiles
// carry flat colours, optionally with a PCM audio track listed first.
#pragma once

#include <opencv2/core/mat.hpp>

#include <functional>
#include <string>

namespace pvtest {

// picture(i) gives the i-th picture (8-bit BGR, width x height).
bool WriteEchoVideo(const std::string &path, int pictures, int width, int height,
                    const std::function<cv::Mat(int)> &picture, bool audioFirst = false);

} // namespace pvtest
