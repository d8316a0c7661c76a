// What the preview service's distribution benchmarks share: their settings
// from the environment, the decoded mosaic they cut (gradients: a flat
// picture encodes unrealistically fast), a rate measured over a time, and the
// median of several runs.
#pragma once

#include <opencv2/core/mat.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>

namespace previewbench {

inline int EnvInt(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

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

// How many times per second `once` runs, over `seconds`.
inline double RunsPerSecond(const std::function<void()> &once, int seconds)
{
    using Clock = std::chrono::steady_clock;
    std::size_t n = 0;
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    const auto t0 = Clock::now();
    while (Clock::now() < until) {
        once();
        ++n;
    }
    return static_cast<double>(n) / std::chrono::duration<double>(Clock::now() - t0).count();
}

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace previewbench
