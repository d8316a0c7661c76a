// The drag of signals (see SignalDrag.h).
#include <QCL_SignalCommon/SignalDrag.h>

#include <QDrag>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace signalcommon {

namespace {

// Packs signals into a drag, paints its cursors and runs it to its end. RunSignalDrag takes the
// payload from MakeSignalDragData, sets one cursor for copy and move and another for refusal, then
// starts Qt's drag loop or the replacement kept in this process-wide slot.
DragRunner &Runner()
{
    static DragRunner runner;
    return runner;
}

void PaintArrow(QPainter &p, QPointF at)
{
    QPainterPath arrow;
    arrow.moveTo(at);
    arrow.lineTo(at + QPointF(0, 15));
    arrow.lineTo(at + QPointF(4, 11));
    arrow.lineTo(at + QPointF(7, 17));
    arrow.lineTo(at + QPointF(9, 16));
    arrow.lineTo(at + QPointF(6, 10));
    arrow.lineTo(at + QPointF(11, 10));
    arrow.closeSubpath();
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPath(arrow);
}

} // namespace

std::unique_ptr<CResourceDragData> MakeSignalDragData(std::uint32_t format, std::int32_t resourceType,
                                                      std::vector<std::shared_ptr<TVK_RESOURCE>> resources)
{
    return std::make_unique<CResourceDragData>(
        format, resourceType, std::make_shared<const CResourceDragData::List>(std::move(resources)));
}

QPixmap AcceptingDragCursor(const QPixmap &image)
{
    // The image is drawn at 8,8, so the pixmap needs room beyond it: 100 x 30 gives 112 x 48, and
    // 10 x 10 is first raised to 16 x 20 and gives 28 x 38.
    const QSize size = image.isNull() ? QSize(16, 20) : image.size().expandedTo(QSize(16, 20)) + QSize(12, 18);
    QPixmap out(size);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    if (!image.isNull()) {
        p.setOpacity(0.7);
        p.drawPixmap(8, 8, image);
        // Back to full opacity, or the arrow would be as faint as the image.
        p.setOpacity(1.0);
    }
    PaintArrow(p, QPointF(0.5, 0.5));
    return out;
}

QPixmap RefusingDragCursor()
{
    QPixmap out(20, 20);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 0, 0), 2.5));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(2, 2, 16, 16));
    p.drawLine(QPointF(5, 15), QPointF(15, 5));
    return out;
}

Qt::DropAction RunSignalDrag(QWidget *source, std::unique_ptr<CResourceDragData> data, const QPixmap &image)
{
    if (!data)
        return Qt::IgnoreAction;
    QDrag drag(source);
    // QDrag takes ownership of the mime data, hence release().
    drag.setMimeData(data.release());
    const QPixmap accepting = AcceptingDragCursor(image);
    drag.setDragCursor(accepting, Qt::CopyAction);
    drag.setDragCursor(accepting, Qt::MoveAction);
    drag.setDragCursor(RefusingDragCursor(), Qt::IgnoreAction);
    // An empty runner means the real drag, so replacing it with an empty function restores that.
    if (Runner())
        return Runner()(drag);
    return drag.exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

void ReplaceDragRunner(DragRunner runner) { Runner() = std::move(runner); }

} // namespace signalcommon
