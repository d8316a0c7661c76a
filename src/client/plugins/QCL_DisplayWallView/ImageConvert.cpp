// Picture bytes into images (see ImageConvert.h).
#include "ImageConvert.h"

#include <opencv2/imgcodecs.hpp>

#include <cstdio>

namespace wallview {

// Decodes picture bytes into the caller's image as colour, stores an empty image when there are no
// bytes or the decoder throws, and does nothing without an image to fill.
void ImageConvert::ByteToMat(const std::vector<unsigned char> &bytes, const std::shared_ptr<cv::Mat> &image)
{
    if (!image)
        return;
    if (bytes.empty()) {
        *image = cv::Mat();
        return;
    }
    try {
        *image = cv::imdecode(bytes, cv::IMREAD_COLOR);
    } catch (const cv::Exception &) {
        std::printf("%s err\n", "ImageConvert::ByteToMat");
        *image = cv::Mat();
    }
}

} // namespace wallview
