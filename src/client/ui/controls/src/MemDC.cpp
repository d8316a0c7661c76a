// The paint-pass double buffer.
#include <QCL_SoftwareUI/SUIMemDC.h>

#include <QPainter>
#include <QWidget>

// Collects painting in a premultiplied ARGB image the size of the rectangle and copies it to the
// target when destroyed, so the target painter must outlive this object; without a buffer, GetDC
// hands out the target itself.
CSUIMemDC::CSUIMemDC(QPainter &target, const ui::CRect &rect) : m_target(&target), m_rect(rect) { MakeBufferDC(); }

CSUIMemDC::CSUIMemDC(QPainter &target, QWidget *wnd)
    : m_target(&target), m_rect(wnd ? ui::CRect(wnd->rect()) : ui::CRect())
{
    MakeBufferDC();
}

void CSUIMemDC::MakeBufferDC()
{
    if (m_rect.Width() <= 0 || m_rect.Height() <= 0)
        return;
    m_buffer = QImage(m_rect.Width(), m_rect.Height(), QImage::Format_ARGB32_Premultiplied);
    if (m_buffer.isNull())
        return;
    // A new QImage holds undefined pixels, which would otherwise blend over the target.
    m_buffer.fill(0);
    m_painter = std::make_unique<QPainter>(&m_buffer);
    m_memDC = m_painter->isActive();
}

QPainter &CSUIMemDC::GetDC() { return m_memDC ? *m_painter : *m_target; }

CSUIMemDC::~CSUIMemDC()
{
    if (!m_memDC)
        return;
    m_painter->end();
    m_target->drawImage(m_rect.TopLeft(), m_buffer);
}
