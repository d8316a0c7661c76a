// CSUIBox: a panel with an optional background, a title and a border with
// rounded corners that is broken where the title sits on it.
#pragma once

#include <QCL_SoftwareUI/Render.h>

#include <QImage>
#include <QWidget>

#include <memory>
#include <string>

class PLEXA_API CSUIBox : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("plexaWndClass", "Static")
    // The control id (ui::SetCtrlId) as a property of the class: setting it
    // costs no dynamic property and no change event per control made.
    Q_PROPERTY(int plexaCtrlId MEMBER m_plexaCtrlId)
public:
    enum BoxTextPosType {
        BoxTextTopLeft = 0,
        BoxTextTopCenter = 1,
        BoxTextTopRight = 2,
        BoxTextBottomRight = 3,
        BoxTextBottomCenter = 4,
        BoxTextBottomLeft = 5,
    };

    explicit CSUIBox(QWidget *parent = nullptr);
    ~CSUIBox() override;

    CSUIBox *CreateBox(const QRect &rect, QWidget *parent, unsigned id, const wchar_t *text, std::uint32_t style);
    void SetText(const std::wstring &text);
    std::wstring GetWindowText() const { return m_windowText; }
    void SetEnable(bool enable, int redraw);
    void SetBkColor(const std::wstring &key, int redraw);
    void SetColorBorder(const std::wstring &key, int redraw);
    void SetColorTexts(const std::wstring &key, int redraw);
    void SetColorTextBk(const std::wstring &key, int redraw);
    void SetSizeText(int fontId, int redraw);
    void SetSizeBorder(int width, int redraw);
    void SetIsDrawBorder(bool on) { m_drawBorder = on; }
    void SetIsDrawBkColor(bool on) { m_drawBack = on; }
    void SetDrawTextBkg(bool on) { m_drawTextBack = on; }
    void SetTextPosType(BoxTextPosType type) { m_textPos = type; }
    void SetTextPaddding(const ui::CRect &padding) { m_textPadding = padding; }
    void SetTextPosOffset(const ui::CRect &offset) { m_textOffset = offset; }
    void SetOffsetImage(int x, int y) { m_imageX = x; m_imageY = y; }
    bool LoadImageFromFile(const std::wstring &path);
    bool LoadImageFromResource(unsigned id, bool png);

    // Where the last paint put the title, and the border path it drew.
    ui::CRect TextRect() const { return m_textRect; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void Repaint(int redraw);

    std::unique_ptr<ui::IRenderContext> m_render;
    std::wstring m_windowText;
    bool m_enabled = true;
    bool m_drawBorder = true, m_drawBack = false, m_drawTextBack = false;
    int m_imageX = 0, m_imageY = 0;
    int m_fontId = 101210;
    int m_borderWidth = 2;
    ui::CRect m_textRect;
    ui::CRect m_textPadding{3, 0, 10, 0};
    ui::CRect m_textOffset{8, 8, 8, 8};
    QSize m_corner{3, 3};
    std::wstring m_bkKey = L"clr_bk_body", m_textBkKey = L"clr_bk_body", m_borderKey = L"clr_border_3",
                 m_textKey = L"clr_txt_noraml";
    BoxTextPosType m_textPos = BoxTextTopLeft;
    QImage m_image;

private:
    int m_plexaCtrlId = 0;
};
