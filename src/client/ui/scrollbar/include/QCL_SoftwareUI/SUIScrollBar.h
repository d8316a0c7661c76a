// CSUIScrollBar: a scroll-bar control of its own, for places where an owner
// needs a separate bar: gradient arrow boxes with triangles, a solid channel
// and thumb in the skin's "clr_scrollbar_" colours. It keeps its position
// (0 .. range), page and range, scrolls by clicks (an arrow click scrolls
// once, on release), holding (after 200 ms horizontal / 150 ms vertical,
// every 50 ms) and dragging, and tells its owner with WM_HSCROLL /
// WM_VSCROLL window messages (lParam: the control). Unrelated to the
// skinning of window scroll bars (SkinSB_*). UI thread only.
#pragma once

#include <QCL_SoftwareUI/SkinScrollBar.h>

#include <QImage>
#include <QPointer>
#include <QWidget>

class QTimer;

class PLEXA_API CSUIScrollBar : public QWidget {
    Q_OBJECT
public:
    static constexpr std::uint32_t SBS_VERT = 0x0001;
    explicit CSUIScrollBar(QWidget *parent = nullptr);
    ~CSUIScrollBar() override;

    bool CreateContol(QWidget *parent, bool horizontal, QRect rect, unsigned id);
    bool CreateFromRect(std::uint32_t style, QWidget *parent, QRect rect, unsigned id);
    void SetScrollRange(int minPos, int maxPos, bool redraw);
    bool SetScrollInfo(const SCROLLINFO *info, bool redraw);
    int SetScrollPos(int pos, bool redraw);
    int GetScrollPos() const { return m_pos; }
    void SetEnable(bool enable);

    bool IsHorizontal() const { return m_horizontal; }
    int ThumbOffset() const { return m_thumbOffset; }
    int ThumbLength() const { return m_thumbLength; }
    bool HasThumb() const { return m_range != 0; }
    int Range() const { return m_range; }
    static constexpr int kArrow = 16;
    // The control's timers (1 repeat, 2 first delay, 3 thumb hot, 4 hover), for tests.
    bool TimerActive(int id) const;
    void FireTimer(int id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void BuildPictures();
    void UpdateThumbPosition();
    void LimitThumbPosition();
    void SetPositionFromThumb();
    void Send(int code, int pos);
    int Extent() const { return m_horizontal ? width() : height(); }
    int Along(QPoint p) const { return m_horizontal ? p.x() : p.y(); }
    QRect FirstArrow() const;
    QRect SecondArrow() const;
    QImage Thumb(bool hot) const;

    QPointer<QWidget> m_owner;
    bool m_horizontal = true;
    bool m_enabled = true;
    bool m_thumbHot = false, m_thumbPressed = false, m_dragging = false;
    bool m_hover[2] = {false, false}; // first, second arrow
    bool m_held[2] = {false, false};
    bool m_thumbAtMinimum = false;
    int m_thumbOffset = 20;
    int m_thumbLength = kArrow;
    int m_pos = 0;
    unsigned m_page = 0;
    int m_min = 0, m_max = 100, m_range = 100;
    QImage m_channel, m_arrows[2][2]; // [first, second][normal, hot]
    std::uint32_t m_colors[9] = {};
    QTimer *m_timers[4] = {};
};
