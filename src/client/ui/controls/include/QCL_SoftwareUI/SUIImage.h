// CSUIImage: a control that shows one skin image described by an image
// string; a picture of several frames (an animated GIF) plays on a timer of
// the UI thread, frame by frame at the frame's interval, for its play count.
#pragma once

#include <QCL_SoftwareUI/Image.h>

#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>

enum GifStopType { GifStopFirstFrame = 0, GifStopCurrentFrame = -1, GifStopLastFrame = 0xFFFF };

class PLEXA_API CSUIImage : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("plexaWndClass", "Static")
    // The control id (ui::SetCtrlId) as a property of the class: setting it
    // costs no dynamic property and no change event per control made.
    Q_PROPERTY(int plexaCtrlId MEMBER m_plexaCtrlId)
public:
    explicit CSUIImage(QWidget *parent = nullptr);
    ~CSUIImage() override;

    virtual int CreateImgCtrl(const QRect &rect, QWidget *parent, unsigned id, const std::wstring &image,
                              std::uint32_t style, const std::wstring &text = {});
    void SetBkImage(const std::wstring &image);
    void SetIsBorder(bool on) { m_border = on; }
    void SetEnable(bool enable, int redraw);
    void SetBkColor(const std::wstring &key, int redraw);
    void SetColorBorder(const std::wstring &key, int redraw);
    void StartGifPlayForUI(int startFrame, int playCount);
    void StopGifPlayForUI(int stopFrame);

    // One animation step (the timer's tick).
    void GifPlay();
    const ui::Image &GetImage() const { return m_image; }
    bool IsTimerActive() const { return m_timer.isActive(); }
    int TimerInterval() const { return m_timer.interval(); }
    bool IsPlayRequested() const { return m_playRequested; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool DrawImage(ui::IRenderContext *render, const ui::CRect &rect, int fade, const std::wstring &extra);
    bool LoadFrames();
    void ArmTimer(bool on);
    void StopGifPlay(int frame);
    void SetFrameFrom(int type);

    std::unique_ptr<ui::IRenderContext> m_render;
    bool m_enabled = true;
    bool m_border = false;
    int m_borderWidth = 1;
    std::wstring m_bkKey = L"clr_bk_body";
    std::wstring m_borderKey = L"clr_border_1";
    ui::Image m_image;
    bool m_playRequested = false;
    QTimer m_timer;

private:
    int m_plexaCtrlId = 0;
};
