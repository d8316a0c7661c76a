// CSUIMemDC: the double buffer of one paint pass. The caller draws through
// GetDC() in buffer coordinates (buffer point (0, 0) is the rectangle's
// top-left corner); the destructor puts the buffer onto the target painter in
// one drawImage. When no buffer can be made it passes drawing through.
#pragma once

#include <QCL_SoftwareUI/Types.h>

#include <QImage>

#include <memory>

class QPainter;
class QWidget;

class PLEXA_API CSUIMemDC {
public:
    CSUIMemDC(QPainter &target, const ui::CRect &rect);
    // The widget's client rectangle.
    CSUIMemDC(QPainter &target, QWidget *wnd);
    ~CSUIMemDC();
    CSUIMemDC(const CSUIMemDC &) = delete;
    CSUIMemDC &operator=(const CSUIMemDC &) = delete;

    QPainter &GetDC();
    int IsMemDC() const { return m_memDC ? 1 : 0; }

private:
    void MakeBufferDC();

    QPainter *m_target = nullptr;
    bool m_memDC = false;
    QImage m_buffer;
    std::unique_ptr<QPainter> m_painter;
    ui::CRect m_rect;
};
