// Drawing an echo picture (8-bit, three channels, BGR) scaled into a
// rectangle: the matrix's pixels are wrapped as a QImage without a copy.
// False (nothing drawn) for any other kind of matrix. DrawEchoPicture fills
// the rectangle (a wall window shows its signal as the wall does, scaled to
// the window); DrawEchoPictureFitted keeps the picture's proportions,
// centred, the rest of the rectangle black (a preview of the signal itself).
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

// The largest rectangle of the picture's proportions centred in `area`.
inline QRect FittedPictureRect(const QRect &area, QSize picture)
{
    if (picture.isEmpty() || area.isEmpty())
        return {};
    picture.scale(area.size(), Qt::KeepAspectRatio);
    return QRect(
        QPoint(area.left() + (area.width() - picture.width()) / 2, area.top() + (area.height() - picture.height()) / 2),
        picture);
}

inline bool DrawEchoPictureFitted(QPainter &painter, const QRect &area, const cv::Mat &picture)
{
    if (picture.empty() || picture.type() != CV_8UC3 || area.isEmpty())
        return false;
    painter.fillRect(area, Qt::black);
    return DrawEchoPicture(painter, FittedPictureRect(area, QSize(picture.cols, picture.rows)), picture);
}

} // namespace wallview
