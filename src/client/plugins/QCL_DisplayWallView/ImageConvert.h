// JPEG (or any picture the image codecs read) held in bytes into an OpenCV
// image, for the echo pictures of signals. Any thread; touches only its
// arguments.
#pragma once

#include <opencv2/core.hpp>

#include <memory>
#include <vector>

namespace wallview {

struct ImageConvert {
    // Three 8-bit channels; bytes that are no picture (or none) leave the
    // image without rows.
    static void ByteToMat(const std::vector<unsigned char> &bytes, const std::shared_ptr<cv::Mat> &image);
};

} // namespace wallview
