// What the preview service's distribution benchmarks share beyond the rate
// helpers of RateSupport.h: the decoded mosaic they cut (gradients: a flat
// picture encodes unrealistically fast).
#pragma once

#include "RateSupport.h"

#include <opencv2/core/mat.hpp>
#include <opencv2/imgproc.hpp>

namespace previewbench {

inline cv::Mat GradientMosaic()
{
    cv::Mat m(1080, 1920, CV_8UC3);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x)
            m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x * 7 + y), static_cast<uchar>(x ^ y),
                                              static_cast<uchar>(y * 3));
    cv::GaussianBlur(m, m, cv::Size(5, 5), 0);
    return m;
}

} // namespace previewbench
