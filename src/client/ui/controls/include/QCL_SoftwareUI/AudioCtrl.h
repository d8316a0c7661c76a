// CAudioCtrl: one row that edits an audio value (a window's or a device's
// volume): a read-only value text, a colour slider, a spin button and a
// button that switches between sound and quiet.
//
// The host gives it an AudioValue_t and a callback and is asked about each
// change the user makes: kind 0 offers a new volume (from the spin, and from
// the slider when its button is released), kind 1 a new button state. An
// offer the callback refuses puts slider, spin and text back to the stored
// value; dragging asks nothing. The callback runs on the UI thread inside
// the control's event handling: a host answers at once (whether it sends
// the change) and confirms later through RefreshAudioValue.
#pragma once

#include <QCL_SoftwareUI/Types.h>

#include <QSlider>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class CSUIButton;
class CSUISpinBtnCtrl;

struct AudioValue_t {
    int reserved = 0; // kept and handed back, not read
    int minimum = 0;
    int maximum = 0;
    int value = 0;
};

// The value text: white, its text centred.
class PLEXA_API CReadOnlyText : public QWidget {
    Q_OBJECT
public:
    explicit CReadOnlyText(QWidget *parent = nullptr) : QWidget(parent) {}
    void SetText(const std::wstring &text);
    std::wstring Text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::wstring m_text;
};

// The slider: a coloured background and its own mouse tracking; it tells
// its owner of a drag (WM_USER + 2) and of the release (WM_USER + 1) with a
// pointer to the position, which the owner may clamp.
class PLEXA_API CColorSlider : public QSlider {
    Q_OBJECT
public:
    explicit CColorSlider(QWidget *parent = nullptr);
    void SetBkColor(std::uint32_t colorRef);
    int PositionAt(int x) const;
    bool IsDragging() const { return m_dragging; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_dragging = false;
};

class PLEXA_API CAudioCtrl : public QWidget {
    Q_OBJECT
public:
    using Callback = bool (*)(void *user, int kind, int value);
    enum : int { kSpinId = 1280, kTextId = 1281, kSliderId = 1282, kButtonId = 1283 };
    static constexpr unsigned kMsgSliderUp = 0x0400 + 1, kMsgRefreshVal = 0x0400 + 2;

    CAudioCtrl(const AudioValue_t &value, int textIndex, std::uint32_t bkColorRef, Callback callback, void *user,
               QWidget *parent = nullptr);
    ~CAudioCtrl() override;

    void RefreshAudioValue(const AudioValue_t &value, int textIndex, bool apply);
    void getAudioValue(AudioValue_t &out) const { out = m_value; }
    void RefreshCallBack(Callback callback, void *user);
    void EnableChangeAudioVal(bool enable);
    void ResfreshAudioText(int index);
    void setBtnEnable(int enable);
    void setBtnVisible(int visible);
    void SetTextVal(const wchar_t *text);
    void SetSliderPos(int pos);
    static long GetNumberWidth(long value, const QFontMetrics &metrics);

    CReadOnlyText *Text() const { return m_text; }
    CColorSlider *Slider() const { return m_slider; }
    CSUISpinBtnCtrl *Spin() const { return m_spin; }
    CSUIButton *Button() const { return m_button; }
    const std::vector<std::wstring> &ButtonTexts() const { return m_texts; }

protected:
    void UpdateCtrlValue(long value);
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int Clamp(long long v) const;
    void OnDeltaPos(int pos, int delta);
    void OnButton();
    void Layout();

    AudioValue_t m_value;
    std::uint32_t m_bkColor = 0;
    Callback m_callback = nullptr;
    void *m_user = nullptr;
    CReadOnlyText *m_text = nullptr;
    CColorSlider *m_slider = nullptr;
    CSUISpinBtnCtrl *m_spin = nullptr;
    CSUIButton *m_button = nullptr;
    std::vector<std::wstring> m_texts;
    int m_textIndex = 0;
    bool m_dragStarted = false;
    int m_valueBeforeDrag = 0;
};
