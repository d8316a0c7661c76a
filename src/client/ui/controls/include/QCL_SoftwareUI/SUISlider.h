// The library's track bars and its small spin button.
//
// CSUISlider: a horizontal slider painted from the skin's pictures (channel,
// its lit left end, a two-cell thumb: normal, pressed), with an optional
// buddy widget that shows the position as a number. A position set from code
// (SetPos, setValue) reaches the buddy through a queued call (the design's
// posted message 1001); a position the user sets reaches it at once. The
// wheel can be reversed (SetScrollDirection).
// CSUISliderCustom1: a two-colour line with a round thumb.
// CSUISliderCustom2: a temperature setter: a gradient channel of thin lines,
// a small bar thumb with a pointer and the value with "℃" above it.
// CSUISpinBtnCtrl: an up/down button drawn from two pictures, placed right
// of its buddy; it steps the buddy's number.
//
// The buddy is any widget with a text (a line edit, a label, CSUIStatic, a
// widget with a "text" property). UI thread only.
#pragma once

#include <QCL_SoftwareUI/Types.h>

#include <QImage>
#include <QPointer>
#include <QSlider>
#include <QWidget>

class PLEXA_API CSUISlider : public QSlider {
    Q_OBJECT
    // The control id (ui::SetCtrlId) as a property of the class: setting it
    // costs no dynamic property and no change event per control made.
    Q_PROPERTY(int plexaCtrlId MEMBER m_plexaCtrlId)
public:
    explicit CSUISlider(QWidget *parent = nullptr);
    ~CSUISlider() override;

    virtual bool CreateSlider(const QRect &rect, QWidget *parent, unsigned id, std::uint32_t style,
                              std::uint32_t exStyle = 0);
    void SetiFont(int fontId) { m_fontId = fontId; }
    int GetiFont() const { return m_fontId; }
    void SetScrollDirection(bool reversed) { m_reversedWheel = reversed; }
    void SetBuddy(QWidget *buddy, int = 0) { m_buddy = buddy; }
    QWidget *GetBuddy() const { return m_buddy; }
    // Reads the buddy's number and moves there (a text that is no number reads 0).
    void GetValFromBuddy();
    // Writes the position into the buddy when it shows another number.
    void SetValToBuddy();
    // TBM_SETPOS: the position from code; the buddy follows through a queued call.
    void SetPos(int pos);
    void DrawTransparent(int mode);

    // The buddy's text, for any kind of buddy.
    static QString BuddyText(const QWidget *buddy);
    static void SetBuddyText(QWidget *buddy, const QString &text);

protected:
    virtual void DrawChannel(QPainter *dc);
    virtual void DrawThumb(QPainter *dc, bool pressed, bool hot);
    virtual QRect GetThumbCustomRect() const;
    virtual QRect GetChannelCustomRect() const;
    // The system track bar's channel and thumb rectangles.
    QRect SystemChannelRect() const;
    QRect SystemThumbRect() const;
    QRect GetImgRect(int cell) const;
    int PositionAt(int x) const;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void sliderChange(SliderChange change) override;

    // The skin's pictures, read by LoadPictures at the first paint.
    void LoadPictures();
    QImage m_bk, m_channel, m_channelLight, m_thumb;
    bool m_picturesLoaded = false;
    int m_fontId = 101210;
    bool m_hot = false;
    bool m_dragging = false;
    QWidget *m_buddy = nullptr;
    bool m_reversedWheel = false;
    bool m_transparent = true;
    bool m_userMove = false;

private:
    int m_plexaCtrlId = 0;
};

class PLEXA_API CSUISliderCustom1 : public CSUISlider {
    Q_OBJECT
public:
    explicit CSUISliderCustom1(QWidget *parent = nullptr) : CSUISlider(parent) {}

protected:
    void DrawChannel(QPainter *dc) override;
    void DrawThumb(QPainter *dc, bool pressed, bool hot) override;
    QRect GetThumbCustomRect() const override;
};

class PLEXA_API CSUISliderCustom2 : public CSUISlider {
    Q_OBJECT
public:
    explicit CSUISliderCustom2(QWidget *parent = nullptr);
    bool CreateSlider(const QRect &rect, QWidget *parent, unsigned id, std::uint32_t style,
                      std::uint32_t exStyle = 0) override;
    // The text above the thumb: the position and "℃".
    QString ValueText() const;
    // The channel colour at x, and how many lines the channel has for a width.
    std::uint32_t GetLineClolor(int x) const;
    int GetLineCount(int width) const { return width / (m_line1 + m_line2) + 1; }

protected:
    void DrawChannel(QPainter *dc) override;
    void DrawThumb(QPainter *dc, bool pressed, bool hot) override;
    QRect GetThumbCustomRect() const override;
    QRect GetChannelCustomRect() const override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int m_line1 = 1, m_line2 = 2;
};

class PLEXA_API CSUISpinBtnCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CSUISpinBtnCtrl(QWidget *parent = nullptr);
    void SetImages(const QImage &up, const QImage &down);
    void SetBuddy(QWidget *buddy);
    QWidget *GetBuddy() const { return m_buddy; }
    void SetRange(int lo, int hi);
    // The spin's own position (without a buddy); clamped to the range.
    void SetPos(int pos);
    int GetPos() const { return m_pos; }
    // 0 none, 1 up, 2 down, 3 released.
    int PressedPart() const { return m_pressed; }
    void SetAlignRight(bool on) { m_alignRight = on; }
    // Up and Down typed into the buddy step the spin (the buddy never sees
    // them). Set before or after SetBuddy.
    void SetArrowKeys(bool on);
    // One step up (+1) or down (-1) from the buddy's number: announced,
    // then written into the buddy when it stays within the range.
    void Step(int delta);

signals:
    // Before the spin moves: its position and the step (+1 up, -1 down).
    void DeltaPos(int pos, int delta);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void PlaceBesideBuddy();
    QImage m_up, m_down;
    QPointer<QWidget> m_buddy;
    int m_pressed = 0;
    bool m_arrowKeys = false;
    int m_lo = 0, m_hi = 100;
    int m_pos = 0;
    bool m_alignRight = false;
};
