// The tiles of the switching view: one widget per item of a central-control
// host, showing its icon, name and state and turning the operator's clicks
// into messages to its page (the page queues the command; see
// CentralDevicePages.h).
//
// Messages go from a widget to its parent (the page) synchronously as a
// CCentralItemEvent carrying the widget's item (shared). A widget sends only
// when it has an item and a parent.
//
// Child k of the widget of item i on a page has the id (and object name)
// 10000 + kindOffset + 100 + 20 × i + k; the third air conditioner's INC is
// "13153".
//
// The air conditioner's DEC and INC repeat while held with the left button
// alone (no Shift or Ctrl): after 200 ms the slider steps every 50 ms on a
// timer of the widget (GUI thread); nothing is sent while held, and the
// button's click on release makes one more step and sends the slider's
// value. The timer goes with the widget. GUI thread only.
#pragma once

#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QCL_SoftwareUI/Types.h>

#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>
#include <string>

class CSUIButton;
class CSUIImage;
class CSUISlider;
class CSUIStatic;

namespace centralctl {

// ---- Messages between widget, page and view ----------------------------------------------------
inline constexpr unsigned WM_CENTRAL_SEND_PENDING = 0x464;
inline constexpr unsigned WM_CENTRAL_SWITCH = 0x4C8, WM_CENTRAL_CURTAIN_OPEN = 0x4C9, WM_CENTRAL_CURTAIN_CLOSE = 0x4CA,
                          WM_CENTRAL_CURTAIN_PAUSE = 0x4CB, WM_CENTRAL_VOLUME_UP = 0x4CC,
                          WM_CENTRAL_VOLUME_DOWN = 0x4CD, WM_CENTRAL_SET_VALUE = 0x4CE, WM_CENTRAL_MUTE = 0x4CF,
                          WM_CENTRAL_UNMUTE = 0x4D0, WM_CENTRAL_AC_MODE = 0x4D1;

// A widget's message to its page: the widget's own item (the page reads it).
class CCentralItemEvent : public ui::WindowMessageEvent {
public:
    CCentralItemEvent(unsigned message, std::shared_ptr<CENTRAL_BASE_INFO> item)
        : ui::WindowMessageEvent(message, 0, 0), item(std::move(item))
    {}
    std::shared_ptr<CENTRAL_BASE_INFO> item;
};

// ---- What every tile shares ----------------------------------------------------------------------
class CCentralDeviceWidget : public QWidget {
    Q_OBJECT
public:
    // idBase: the page's control id base (10000 + kindOffset + 100);
    // itemOffset: 20 × the item's index on the page.
    CCentralDeviceWidget(int idBase, int itemOffset, int separatorY, QWidget *page);
    ~CCentralDeviceWidget() override;

    int GetCtrlId(int k) const { return m_idBase + m_itemOffset + k; }
    // Makes the child windows and their texts; false when one cannot be made.
    bool Create();
    bool IsReady() const { return m_ready; }
    // Takes the item (the widget's own copy) and shows it.
    virtual void SetItem(std::shared_ptr<CENTRAL_BASE_INFO> item);
    const std::shared_ptr<CENTRAL_BASE_INFO> &Item() const { return m_item; }
    CSUIStatic *NameLabel() const { return m_name; }
    // The child k (null when there is none).
    QWidget *Child(int k) const { return k > 0 && k < kMaxChildren ? m_children[static_cast<std::size_t>(k)] : nullptr; }
    static constexpr int kMaxChildren = 14;

    // Replaceable before Create (the pages set their kind's pictures).
    std::wstring iconImage;

    // The click on child k (also what a test drives).
    virtual void OnClickId(int k) { (void)k; }

protected:
    virtual bool MakeChildren() = 0;
    virtual void LayoutWidgets(const QRect &client) = 0;
    // Sends a message with the item to the page; false when nothing was sent.
    bool SendToPage(unsigned message);
    // The click on a switch box: the item takes the box's state and the page
    // is told (nothing changes without a value item and a page).
    void SendSwitch(const CSUIButton *box);
    // Shows value on the slider when lo < hi (a value outside shows lo); an
    // end of 0 keeps the slider's own range. The slider's own change signal
    // is quiet meanwhile (m_quiet).
    void ShowOnSlider(CSUISlider *slider, int lo, int hi, int value);

    // Child makers: id GetCtrlId(k), object name the id.
    CSUIImage *MakeIcon(int k, const std::wstring &image);
    CSUIStatic *MakeNameLabel();
    CSUIStatic *MakeLabel(int k, const wchar_t *key, const wchar_t *fallback);
    CSUIButton *MakePictureButton(int k, const wchar_t *image, unsigned margin);
    CSUIButton *MakeSwitchBox(int k);
    static void Place(QWidget *w, int x, int y, int width, int height);
    // Names child k by its id and keeps it for Child(k).
    template <class W> W *Keep(int k, W *w)
    {
        SetChildId(k, w);
        return w;
    }
    void SetChildId(int k, QWidget *w);

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    std::shared_ptr<CENTRAL_BASE_INFO> m_item;
    CSUIStatic *m_name = nullptr;
    bool m_fillBackground = true;
    // Above 0 while the tile sets its slider itself: the slider's change is
    // then not the operator's and sends nothing.
    int m_quiet = 0;

private:
    std::array<QWidget *, kMaxChildren> m_children{};
    int m_idBase = 0, m_itemOffset = 0, m_separatorY = 43;
    bool m_ready = false;
};

// ---- Curtains: open, pause, close (no state) ------------------------------------------------------
class CCentralDeviceCurtainControl : public CCentralDeviceWidget {
    Q_OBJECT
public:
    CCentralDeviceCurtainControl(int idBase, int itemOffset, QWidget *page);
    void OnClickId(int k) override;

protected:
    bool MakeChildren() override;
    void LayoutWidgets(const QRect &client) override;
};

// ---- Volume: switch, mute, unmute, up, down ----------------------------------------------------------
class CCentralDeviceVolumeControl : public CCentralDeviceWidget {
    Q_OBJECT
public:
    CCentralDeviceVolumeControl(int idBase, int itemOffset, QWidget *page);
    void SetItem(std::shared_ptr<CENTRAL_BASE_INFO> item) override;
    void OnClickId(int k) override;
    CSUIButton *SwitchBox() const { return m_switch; }

protected:
    bool MakeChildren() override;
    void LayoutWidgets(const QRect &client) override;

private:
    CSUIButton *m_switch = nullptr;
};

// ---- Lights and screens: switch and value slider ----------------------------------------------------
class CCentralDeviceLightCommControl : public CCentralDeviceWidget {
    Q_OBJECT
public:
    CCentralDeviceLightCommControl(int idBase, int itemOffset, QWidget *page);
    void SetItem(std::shared_ptr<CENTRAL_BASE_INFO> item) override;
    void OnClickId(int k) override;
    CSUIButton *SwitchBox() const { return m_switch; }
    CSUISlider *Slider() const { return m_slider; }

    std::wstring sliderMinImage, sliderMaxImage;

protected:
    bool MakeChildren() override;
    void LayoutWidgets(const QRect &client) override;

private:
    void OnSliderMoved();

    CSUIButton *m_switch = nullptr;
    CSUISlider *m_slider = nullptr;
};

// ---- Air conditioners: on, off, cooling, heating, temperature ----------------------------------------
class CCentralDeviceAirConditionerControl : public CCentralDeviceWidget {
    Q_OBJECT
public:
    static constexpr int kRepeatFirstMs = 200, kRepeatEveryMs = 50;
    enum ChildId { kOn = 3, kOff = 5, kCool = 7, kHeat = 9, kDec = 11, kSlider = 12, kInc = 13 };

    CCentralDeviceAirConditionerControl(int idBase, int itemOffset, QWidget *page);
    void SetItem(std::shared_ptr<CENTRAL_BASE_INFO> item) override;
    void OnClickId(int k) override;
    CSUISlider *Slider() const { return m_slider; }
    CSUIButton *Button(int k) const;
    // The hold-to-repeat timer (tests look whether it runs).
    QTimer *RepeatTimer() const { return m_repeat; }
    bool IncHeld() const { return m_incHeld; }
    bool DecHeld() const { return m_decHeld; }

protected:
    bool MakeChildren() override;
    void LayoutWidgets(const QRect &client) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CENTRAL_AC_INFO *Ac() const;
    void StepSlider(int step);
    void StopRepeat();

    CSUIButton *m_cool = nullptr, *m_heat = nullptr, *m_dec = nullptr, *m_inc = nullptr;
    CSUISlider *m_slider = nullptr;
    QTimer *m_repeat = nullptr;
    bool m_incHeld = false, m_decHeld = false;
};

} // namespace centralctl
