// CSUIButton: the library's owner-drawn button: push buttons, check boxes,
// radio buttons, two-state toggles ("on:off" captions) and flat segment
// buttons, drawn from skin picture strips (one cell per state) and skin
// colour keys. The button keeps its own state flags (pushed, clicked inside,
// highlighted, checked, check box, radio, auto check, grey when disabled ...)
// so the strip-cell rules do not depend on Qt's button state; a click sends
// WM_COMMAND/BN_CLICKED to the parent (ui::WindowMessageEvent) and emits
// clicked(). UI thread only.
#pragma once

#include <QCL_SoftwareUI/Image.h>
#include <QCL_SoftwareUI/Types.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPushButton>

#include <map>
#include <string>

namespace ui {
inline constexpr std::uint32_t BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2,
                               BS_AUTOCHECKBOX = 0x3, BS_RADIOBUTTON = 0x4, BS_AUTORADIOBUTTON = 0x9,
                               BS_OWNERDRAW = 0xB;
enum CheckButtonStateType { kCheckStateNormal = 0, kCheckStateChecked = 4 };
} // namespace ui

class PLEXA_API CSUIButton : public QPushButton {
    Q_OBJECT
    Q_CLASSINFO("plexaWndClass", "Button")
    // The control id (ui::SetCtrlId) as a property of the class: setting it
    // costs no dynamic property and no change event per control made.
    Q_PROPERTY(int plexaCtrlId MEMBER m_plexaCtrlId)
public:
    explicit CSUIButton(QWidget *parent = nullptr);
    ~CSUIButton() override;

    // ---- Creation ----
    CSUIButton *CreateBtn(const QRect &rect, QWidget *parent, unsigned id, const wchar_t *text, std::uint32_t style);
    CSUIButton *CreatePushButton(const QRect &rect, QWidget *parent, unsigned id, const wchar_t *text, std::uint32_t style);
    CSUIButton *CreateCheckBox(const QRect &rect, QWidget *parent, unsigned id, const wchar_t *text, std::uint32_t style);
    CSUIButton *CreateRadioButton(const QRect &rect, QWidget *parent, unsigned id, const wchar_t *text,
                                  std::uint32_t style, bool group);

    // ---- Looks and pictures ----
    void SetZARNImage(const wchar_t *path, unsigned margin, unsigned count, int horizontal);
    void SetZARNImage(const wchar_t *type, unsigned id, unsigned margin, unsigned count, int horizontal);
    void SetAutoImage(const wchar_t *image, const wchar_t *image2, bool imageStyle);
    void SetCheckBoxBtnStyle(int style, const std::wstring &image, int count, int fontId, bool horizontal);
    void SetRadioBtnStyle(int style, const std::wstring &image, int count, int fontId, bool horizontal);
    void SetStyle0();
    void SetStyle1();
    void LoadZARNImagePage();
    void SetToggle(bool on);
    void SetAttachIMG(const QImage *image, int offset);
    void ZARNSize2Image();

    // ---- Colours, text and frame (no repaint) ----
    void SetTextStateClr(ui::ControlStateType state, const std::wstring &key) { m_textKeys[state] = key; }
    void SetBkStateClr(int state, const std::wstring &key) { m_bkKeys[state] = key; }
    void SetSplitLineClr(const std::wstring &key) { m_splitKey = key; }
    // A check box drawn on a surface of the client's own colours (not the
    // skin's): its text in `text` on a plate of `plate` (COLORREFs), the
    // same over whatever lies beneath. Repaints when either changes.
    void SetCheckBoxColours(std::uint32_t text, std::uint32_t plate);
    void SetNormalRcSplit(const ui::CRect &widths) { m_split = widths; }
    void SetTxtPadding(const ui::CRect &padding) { m_textPadding = padding; }
    void SetImgPadding(const ui::CRect &padding) { m_imagePadding = padding; }
    void SetDrawTextFlag(unsigned format) { m_textFormat = format; }
    void SetiFont(int fontId) { m_fontId = fontId; }
    // The font the caption is drawn in (the skin's font of the button's id,
    // else the widget's).
    QFont TextFont() const;
    // A text wider than the button is drawn smaller (down to 70 % of the
    // font's size) before it is cut with an ellipsis.
    void SetShrinkTextToFit(bool shrink) { m_shrinkToFit = shrink; }
    // The font, made smaller in steps of half a point down to 70 % of its
    // size, in which each line of `text` fits `width` pixels; the smallest
    // tried when none fits.
    static QFont FitTextFont(const QFont &font, const QString &text, int width);
    // An ellipsis text cut line by line: a text of two lines (a name over
    // its level) is cut only where one of its lines is too wide.
    static QString ElideLines(const QFontMetrics &metrics, const QString &text, int width);
    void SetIsImgStyle(bool on) { m_imageStyle = on; }
    void SetIsFocusBorder(bool on) { m_focusBorderOn = on; }
    // The frame is always one pixel wide; width is accepted and not used.
    void SetIsBorder(bool on, int width, std::uint32_t colorRef);
    void SetIsRecordParentBkByState(bool on);
    // Whether the default background or the parent's recorded one is painted
    // is SetIsRecordParentBkByState's choice alone; this setter decides nothing.
    void SetPrintBkDefault(bool) {}
    static int IsZARNTheme() { return m_bZARNTheme; }
    static void EnableZARNTheme(int on) { m_bZARNTheme = on; }
    void ResetStatus() { m_highlighted = false; update(); }
    // Qt composes the parent below the button: nothing to capture, only a repaint.
    void DrawTransparent(int mode);

    // ---- State ----
    bool IsCheckBox() const { return m_isCheckBox; }
    bool IsRadioButton() const { return m_isRadio; }
    bool GetCheck() const { return m_checked; }
    void SetCheck(bool checked);
    bool IsPushed() const { return m_pushed; }
    bool IsHighlighted() const { return m_highlighted; }
    void SetGrayDisabled(bool on) { m_grayDisabled = on; }
    void SetResponseOnButtonDown(bool on) { m_responseOnButtonDown = on; }
    unsigned GetTextFormat() const { return m_textFormat; }
    int GetBorderWidth() const { return m_borderWidth; }
    unsigned ItemState() const;

    // The cell of a strip: index at or past count falls back to cell 0.
    static QRect StripCell(const QImage &strip, unsigned count, int index, bool horizontal);

    // What the last paint drew (for tests and the screenshot checks).
    struct LastDraw {
        int cell = -1;
        std::wstring text;
        std::uint32_t textColorRef = 0;
        ui::CRect textRect;
    };
    const LastDraw &LastPaint() const { return m_last; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

    void DrawItem(QPainter *dc, const ui::CRect &rect, unsigned state);
    virtual void OnFillBackground(QPainter *dc, const ui::CRect &rect);
    virtual void OnDrawBorder(QPainter *dc, const ui::CRect &rect, unsigned state);
    virtual void OnDrawFocusRect(QPainter *dc, const ui::CRect &rect);
    virtual void OnDraw(QPainter *dc, const ui::CRect &rect, unsigned state);
    virtual void OnDrawText(QPainter *dc, const ui::CRect &rect, const std::wstring &text, unsigned format,
                            unsigned state, const std::wstring &colourKey);
    virtual void ZARNDrawNormalBtn(QPainter *dc, const ui::CRect &rect, unsigned state);
    virtual void ZARNDrawCheckBox(QPainter *dc, const ui::CRect &rect, unsigned state);
    virtual void ZARNDrawToggle(QPainter *dc, const ui::CRect &rect, unsigned state);
    virtual void ZARNDrawCheckBtnCustom1(QPainter *dc, const ui::CRect &rect, unsigned state);
    virtual void ZARNDrawRadioBtn(QPainter *dc, const ui::CRect &rect, unsigned state);
    virtual void ZARNDrawRadioBtnCustom1(QPainter *dc, const ui::CRect &rect, unsigned state);
    virtual void ZARNDrawRadioBtnCustom2(QPainter *dc, const ui::CRect &rect, unsigned state);
    virtual void ZARNDrawRadioBtnCustom3(QPainter *dc, const ui::CRect &rect, unsigned state);
    void InitZARNBTN();
    void PaintTransparentBk(QPainter *dc);

private:
    void Classify(std::uint32_t style);
    void LoadStripStyle(QImage &strip, unsigned &count, const std::wstring &image, int cells, int fontId,
                        bool horizontal);
    void Click();
    // Reads `strip` (one of the four members) from its default file if still due.
    void LoadPendingStrip(const QImage &strip);
    void DrawStripCell(QPainter *dc, const QImage &strip, unsigned count, unsigned margin, int index,
                       const ui::CRect &dest);
    void DrawCentredCell(QPainter *dc, const QImage &strip, unsigned count, int index, const ui::CRect &box);
    void DrawBoxAndText(QPainter *dc, const ui::CRect &rect, unsigned state, const QImage &strip, unsigned count);
    void DrawSplitLines(QPainter *dc, const ui::CRect &rect);
    void FillKey(QPainter *dc, const ui::CRect &rect, const std::wstring &key);
    int CheckIndex(unsigned state) const;
    void NotifyParent();

    static int m_bZARNTheme;

    int m_horizontal = 0;
    QImage m_pushStrip, m_autoImage, m_autoImage2, m_checkStrip, m_toggleStrip, m_radioStrip;
    // Strips still to be read from their default files (kPending* bits):
    // SetStyle0 only marks them, the first drawing or sizing that needs a
    // strip reads it, so a view of hundreds of buttons that set their own
    // pictures reads no default it never draws.
    unsigned m_pendingStrips = 0;
    unsigned m_pushMargin = 2, m_pushCount = 4;
    unsigned m_checkMargin = 0, m_checkCount = 6;
    unsigned m_radioMargin = 0, m_radioCount = 6;
    int m_checkStyle = 0, m_radioStyle = 0;
    int m_fontId;
    bool m_defaultBackground = true;
    bool m_recordByState = false;
    std::uint32_t m_disabledTextColor = 0x999999;
    bool m_border = false;
    int m_borderWidth = 1;
    std::uint32_t m_borderColor = 0;
    bool m_toggle = false;
    const QImage *m_attached = nullptr;
    int m_attachedOffset = 15;
    bool m_focusBorderOn = false;
    bool m_imageStyle = false;
    ui::CRect m_split;
    std::wstring m_splitKey = L"clr_border_3";
    std::map<int, std::wstring> m_textKeys;
    std::map<int, std::wstring> m_bkKeys;
    bool m_ownColours = false;
    std::uint32_t m_ownText = 0, m_ownPlate = 0;
    unsigned m_textFormat = ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE;
    ui::CRect m_textPadding;
    ui::CRect m_imagePadding;

    // The button's own state flags.
    bool m_pushed = false, m_clickedInside = false, m_highlighted = false, m_hover = false, m_checked = false;
    bool m_isCheckBox = false, m_isRadio = false, m_autoCheck = false, m_transparent = false, m_drawFocus = true;
    bool m_grayDisabled = true, m_responseOnButtonDown = false, m_groupStart = false;
    bool m_shrinkToFit = false;
    LastDraw m_last;

private:
    int m_plexaCtrlId = 0;
};
