// CSUIEdit: the library's text box. Qt's own line edit does the editing; the
// library adds skin colours, a one-pixel frame that turns orange with the
// focus, a painted disabled look (a password shows one mask character per
// character), a grey placeholder shown while the field is empty (never the
// field's text), vertical centring of the line and a switch that blocks
// keyboard and mouse input. CSUIMultiLineEdit is its multi-line form; with
// want-return set it takes Enter for a new line inside a skinned dialog.
//
// Colours are COLORREF values (0x00BBGGRR) unless said otherwise.
#pragma once

#include <QCL_SoftwareUI/Types.h>

#include <QLineEdit>
#include <QPlainTextEdit>

#include <string>

namespace ui {
inline constexpr std::uint32_t ES_LEFT = 0x0, ES_CENTER = 0x1, ES_RIGHT = 0x2, ES_MULTILINE = 0x4,
                               ES_PASSWORD = 0x20, ES_AUTOVSCROLL = 0x40, ES_READONLY = 0x800,
                               ES_WANTRETURN = 0x1000;
} // namespace ui

class PLEXA_API CSUIEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CSUIEdit(QWidget *parent = nullptr);
    ~CSUIEdit() override;

    CSUIEdit *CreateEdit(const QRect &rect, QWidget *parent, unsigned id, const wchar_t *text, std::uint32_t style,
                         std::uint32_t exStyle = 0, bool = false);
    void SetiFont(int fontId) { m_fontId = fontId; }
    int GetiFont() const { return m_fontId; }
    // rgb as 0x00RRGGBB.
    void SetBtTextColor(std::uint32_t rgb);
    void SetBtTextColor(std::uint32_t rgb, std::uint32_t cueRgb);
    void SetBkColor(std::uint32_t colorRef);
    void SetBorderColor(std::uint32_t colorRef) { m_borderColor = colorRef; }
    void SetIsFoucsBorder(bool on) { m_focusBorder = on; }
    void SetEnable(bool enable);
    // 0, 1, 2: left, centre, right; 4, 5, 6: the same and the line centred vertically.
    void SetAlignText(std::uint32_t align);
    bool SetCueBanner(const wchar_t *text, int = 0);
    bool SetCueBanner(unsigned stringId, int = 0);
    std::wstring GetCueBanner() const { return m_cue; }
    int EnableKbInput(int enable);
    void DrawTextArea();

    std::uint32_t TextColor() const { return m_textColor; }
    std::uint32_t CueColor() const { return m_cueColor; }
    // What the disabled look shows: the text, or one mask character per character.
    std::wstring DisabledDisplayText() const;
    bool IsFocusedFrame() const { return m_focused; }
    // The frame colour a paint uses now (0xAARRGGBB).
    std::uint32_t FrameColor() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void ApplyColours();

    int m_fontId = 111210;
    bool m_enabled = true;
    bool m_focused = false;
    bool m_focusBorder = true;
    std::uint32_t m_textColor = 0xFFFFFF;
    std::uint32_t m_cueColor = 0xC0C0C0;
    std::uint32_t m_bkColor = 0;
    std::uint32_t m_borderColor = 0;
    std::uint32_t m_focusBorderColor = 0x7EFF;
    bool m_inputEnabled = true;
    std::wstring m_cue;
};

class PLEXA_API CSUIMultiLineEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CSUIMultiLineEdit(QWidget *parent = nullptr, bool wantReturn = false);
    void SetWantReturn(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};
