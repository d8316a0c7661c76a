// CSliderEditCtrl: the popup the grids' numeric rows open to edit a bounded
// number: from left to right an edit, optionally a slider over the range, a
// spin and a button that puts the default back. All parts keep one value in
// step and tell the owner (ownerUpdate) when the slider, the spin or the
// button changed it. Numbers are integers, or in decimal mode decimals kept
// as integers scaled by 1,000,000 (ScaleDecimal).
//
// While open the popup holds the mouse: a press on one of its parts reaches
// that part, a press outside tells the owner (outsideClick). The spin holds
// the mouse while its button is down. UI thread only.
#pragma once

#include <QCL_SoftwareUI/Types.h>

#include <QColor>
#include <QSlider>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class CSUIButton;
class CSUIMaskEdit2;

namespace ui {
// A number scaled by 1,000,000 through its shortest decimal text: digits past
// the sixth decimal are cut (0.3 -> 300000, 0.0000015 -> 1, -2.5 -> -2500000).
PLEXA_API std::int64_t ScaleDecimal(double value);
// The same for a typed text ("+2.25", "-0.5", ".5"); what does not read as a
// number reads as 0.
PLEXA_API std::int64_t ScaleDecimalText(const std::wstring &text);
} // namespace ui

// A slider on a plain background of the given colour.
class PLEXA_API CMySliderCtrl : public QSlider {
    Q_OBJECT
public:
    CMySliderCtrl(QColor background, QWidget *parent = nullptr);
};

// Two arrows; a press on one asks for a step (+1 up, -1 down) and holds the
// mouse until the button is released.
class PLEXA_API CMySpinButtonCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CMySpinButtonCtrl(QWidget *parent = nullptr);

signals:
    void DeltaPos(int delta);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

class PLEXA_API CSliderEditCtrl : public QWidget {
    Q_OBJECT
public:
    enum : int { kEditId = 1281, kSliderId = 1282, kSpinId = 1280, kButtonId = 1283 };
    static constexpr std::int64_t kScale = 1000000;

    CSliderEditCtrl(int value, int minimum, int maximum, int defaultValue, std::function<void()> ownerUpdate,
                    QColor colour, bool showButton, bool decimal);
    ~CSliderEditCtrl() override;

    bool m_bShowSpin = false, m_bShowSlider = false;
    // Told of a press outside the popup while it holds the mouse.
    std::function<void()> outsideClick;

    bool Create(const QRect &rect, QWidget *parent, unsigned id);
    // Reads the edit into the value; inRange = 0 and message = the
    // out-of-range text when outside the range. Answers the value.
    int RangeCheck(int &inRange, std::wstring &message);
    int GetValue() const { return m_value; }
    std::wstring ValueText() const;

    // The parts' handlers, as their events run them.
    void OnSliderMoved(int position);
    void OnEditKillFocus();
    void OnDefaultClicked();
    void OnSpinDelta(int delta);

    CSUIMaskEdit2 *Edit() const { return m_edit; }
    CMySliderCtrl *Slider() const { return m_slider; }
    CMySpinButtonCtrl *Spin() const { return m_spin; }
    CSUIButton *Button() const { return m_button; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void Layout();
    void Follow(bool text, bool slider, bool tellOwner);
    int ReadEdit() const;
    bool Forward(QMouseEvent *event);

    int m_value, m_min, m_max, m_default;
    std::function<void()> m_ownerUpdate;
    QColor m_colour;
    bool m_bShowButton;
    bool m_bDecimal;
    CSUIMaskEdit2 *m_edit = nullptr;
    CMySliderCtrl *m_slider = nullptr;
    CMySpinButtonCtrl *m_spin = nullptr;
    CSUIButton *m_button = nullptr;
    QWidget *m_pressTarget = nullptr;
};
