// Painters of the non-client area of skinned top-level windows: the caption
// strip cut from a frame picture, one-pixel borders, the caption icon and
// text, and the image buttons at the caption's right end. All geometry is in
// the coordinates of the rectangle handed in, so the same operations serve
// painting (window coordinates) and hit testing (screen coordinates).
//
// One process-wide CSUIDrawManager holds the dialog painter (35-pixel
// caption) and the frame painter (38 pixels, settings button and logo); the
// first library start loads their pictures. UI thread only.
#pragma once

#include <QCL_SoftwareUI/Types.h>

#include <QFont>
#include <QImage>

#include <list>
#include <string>

class QPainter;

// One caption button of a skinned window.
struct ZARN_SYSBUTTON {
    unsigned nID = 0;      // what it shows: SC_CLOSE, SC_MAXIMIZE, SC_RESTORE, SC_MINIMIZE or an id below
    unsigned nHitTest = 0; // the hit code the window answers for it
    int nState = 0;        // 0 normal, 1 hot, 2 pressed
};
using ZarnButtonList = std::list<ZARN_SYSBUTTON>;

namespace ui {
inline constexpr unsigned kBtnLogo = 0, kBtnLocked = 2025, kBtnUnlocked = 2026, kBtnSettings = 2028,
                          kBtnShowTool = 2029, kBtnHideTool = 2030;
inline constexpr std::uint32_t kNoColor = 0xFFFFFFFF; // COLORREF -1
} // namespace ui

class PLEXA_API CSUIWndDrawHelpBase {
public:
    CSUIWndDrawHelpBase();
    virtual ~CSUIWndDrawHelpBase() = default;

    virtual void LoadSkin() = 0;
    virtual void ResetSkin();
    // False (and nothing drawn) for a window lower than caption + bottom border.
    virtual bool DrawFrame(QPainter *dc, const ui::CRect &window, bool active);
    virtual void DrawSysButton(QPainter *dc, const ui::CRect &button, unsigned id, int state, bool active);
    virtual void DrawCaption(QPainter *dc, const ui::CRect &caption, const QImage *icon, const std::wstring &text,
                             bool centre, bool active);
    virtual void DrawNonClient(QPainter *dc, std::uint32_t style, std::uint32_t exStyle, const QImage *icon,
                               const ui::CRect &window, const std::wstring &text, bool centre,
                               const ZarnButtonList &buttons, bool active, std::uint32_t background);
    // colorRef kNoColor: the skin's background colour.
    virtual void FillBackground(QPainter *dc, const ui::CRect &rect, std::uint32_t colorRef);
    virtual std::uint32_t GetBkColor() const { return m_bkColor; }
    virtual void GetSysButtonRect(ui::CRect &out, const ui::CRect &caption, unsigned id) const;
    virtual void GetCaptionRect(ui::CRect &out, const ui::CRect &window, std::uint32_t style) const;
    virtual QSize GetMaxButtonSize() const { return m_maxSize; }
    virtual QSize GetMinButtonSize() const { return m_minSize; }
    virtual QSize GetCloseButtonSize() const { return m_closeSize; }
    virtual QSize GetCaptionSize() const { return QSize(0, m_captionHeight); }
    virtual QSize GetSysButtonMargin() const { return m_margin; }
    virtual ui::CRect GetBorderRect() const { return m_border; }
    virtual QSize GetCornerSize() const { return m_corner; }

    // The strip cell a button shows (base + state), -1 when it shows nothing.
    int GetSysButtonCell(unsigned id, int state) const;
    // Where the caption text goes for a caption, an icon of that size (an
    // invalid size: no icon) and alignment.
    ui::CRect GetCaptionTextRect(const ui::CRect &caption, QSize iconSize, bool centre) const;
    const QFont &CaptionFont() const { return m_captionFont; }
    std::uint32_t CaptionTextColor() const { return m_textColor; }
    const QImage &ActiveFrameImage() const { return m_frameActive; }
    const QImage &CloseImage() const { return m_close; }

protected:
    // The picture and size of a button id; false for an unknown id.
    virtual bool ButtonImage(unsigned id, const QImage *&image, QSize &size, int &base) const;
    void LoadCommon(unsigned frameActive, unsigned frameInactive, unsigned close, unsigned max, unsigned min,
                    int captionHeight);

    std::wstring m_faceName;
    QSize m_margin, m_minSize, m_maxSize, m_closeSize, m_lockSize, m_unlockSize, m_toolSize, m_settingsSize;
    int m_captionHeight = 0;
    QSize m_corner{1, 1};
    ui::CRect m_border{1, 1, 1, 1};
    QImage m_close, m_max, m_min, m_lock, m_unlock, m_showTool, m_hideTool, m_settings, m_buttonBk, m_frameActive,
        m_frameInactive;
    QFont m_captionFont;
    std::uint32_t m_bkColor = ui::kNoColor;
    std::uint32_t m_textColor = ui::kNoColor;
};

class PLEXA_API CSUIDialogDrawHelper : public CSUIWndDrawHelpBase {
public:
    void LoadSkin() override;
};

class PLEXA_API CSUIFrameWndDrawHelper : public CSUIWndDrawHelpBase {
public:
    void LoadSkin() override;
    void ResetSkin() override;
    void DrawSysButton(QPainter *dc, const ui::CRect &button, unsigned id, int state, bool active) override;
    void GetSysButtonRect(ui::CRect &out, const ui::CRect &caption, unsigned id) const override;

private:
    QSize m_logoSize;
    QSize m_logoOffset{4, 9};
    QImage m_logo;
};

class PLEXA_API CSUIDrawManager {
public:
    static CSUIDrawManager &Instance();
    CSUIDialogDrawHelper &Dialog() { return m_dialog; }
    CSUIFrameWndDrawHelper &Frame() { return m_frame; }
    // How often the painters' skins were loaded (for tests).
    static int LoadCount();

private:
    CSUIDialogDrawHelper m_dialog;
    CSUIFrameWndDrawHelper m_frame;
};
