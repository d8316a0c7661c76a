// CSUIStatic: the library's text label. Paints its own text through the
// render layer with a skin font and colour keys, optionally over a filled
// background and inside a frame; keeps its own copy of the text so a host
// can show a text without making it the window text. No background is drawn
// unless asked: the label shows the dialog's fill behind its text.
#pragma once

#include <QCL_SoftwareUI/Render.h>

#include <QWidget>

#include <memory>
#include <string>

namespace ui {
inline constexpr std::uint32_t SS_CENTER = 0x1, SS_RIGHT = 0x2;
} // namespace ui

class PLEXA_API CSUIStatic : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("plexaWndClass", "Static")
    // The control id (ui::SetCtrlId) as a property of the class: setting it
    // costs no dynamic property and no change event per control made.
    Q_PROPERTY(int plexaCtrlId MEMBER m_plexaCtrlId)
public:
    explicit CSUIStatic(QWidget *parent = nullptr);
    ~CSUIStatic() override;

    CSUIStatic *CreateStatic(const QRect &rect, QWidget *parent, unsigned id, const wchar_t *text, std::uint32_t style);
    // The window text (what a template gave the label).
    void SetWindowText(const std::wstring &text);
    std::wstring GetWindowText() const { return m_windowText; }
    void SetText(const std::wstring &text, int redraw = 1, int setWindowText = 1, int ownText = 0);
    std::wstring GetText() const { return m_text; }
    void SetFont(int fontId) { m_fontId = fontId; }
    int GetFont() const { return m_fontId; }
    void SetTextPadding(const ui::CRect &padding) { m_padding = padding; }
    void SetTextAlign(unsigned format) { m_format = format; }
    unsigned GetAlignText() const { return m_format; }
    void SetIsBorder(bool on) { m_border = on; }
    void SetIsDrawBack(bool on) { m_drawBack = on; }
    void SetBkColor(const std::wstring &key, bool drawBack, bool redraw);
    void SetColorBorder(const std::wstring &key, int redraw);
    void SetColorTexts(const std::wstring &key, int redraw);
    void SetEnable(bool enable, int redraw);
    void SetStaticImageProp(unsigned kind, const std::wstring &type, const std::wstring &name, bool flag, unsigned id,
                            const std::wstring &type2, int position);
    // The text a paint shows (own text, else the window text).
    std::wstring ShownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    std::unique_ptr<ui::IRenderContext> m_render;
    int m_fontId = 101210;
    std::wstring m_text;
    std::wstring m_windowText;
    unsigned m_format = ui::DT_VCENTER;
    bool m_enabled = true;
    bool m_drawBack = false;
    bool m_border = false;
    bool m_ownText = false;
    int m_borderWidth = 1;
    std::wstring m_bkKey = L"clr_bk_body";
    std::wstring m_borderKey = L"clr_border_1";
    std::wstring m_textKey = L"clr_txt_noraml";
    std::wstring m_disabledKey = L"clr_txt_disable";
    ui::CRect m_padding;
    struct ImageProp {
        unsigned kind = 0;
        std::wstring type = L"PNG", name;
        bool flag = false;
        unsigned id = 0;
        std::wstring type2 = L"PNG";
        int position = 7;
    } m_imageProp;

private:
    int m_plexaCtrlId = 0;
};
