// Drawing an echo picture (8-bit, three channels, BGR) scaled into a
// rectangle: the matrix's pixels are wrapped as a QImage without a copy.
// False (nothing drawn) for any other kind of matrix.
#pragma once

#include <opencv2/core/mat.hpp>

#include <QPainter>
#include <QRect>

namespace wallview {

inline bool DrawEchoPicture(QPainter &painter, const QRect &target, const cv::Mat &picture)
{
    if (picture.empty() || picture.type() != CV_8UC3 || target.isEmpty())
        return false;
    const QImage view(picture.data, picture.cols, picture.rows, static_cast<qsizetype>(picture.step),
                      QImage::Format_BGR888);
    painter.drawImage(target, view);
    return true;
}

} // namespace wallview
