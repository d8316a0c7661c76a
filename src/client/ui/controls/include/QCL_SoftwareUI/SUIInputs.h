// Three skinned input controls:
// - CSUIIpAddress: four number fields (0-255) with painted separator dots;
//   it takes only digits and moves between its fields ('.' or a third digit
//   goes on, Backspace in an empty field goes back).
// - CSUIMaskedEdit: the skinned edit with the library's own mask engine:
//   valid characters, an input mask (D d + C c A a *) over a template whose
//   '_' positions take input, a fill character, group selection, and the
//   dialog-init tags. A refused character beeps and selects its group.
// - CSUIListBox: a list whose items are painted from "Skin/common/listbox.png"
//   (top half selected, bottom half normal); its bars are skinned.
// UI thread only.
#pragma once

#include <QCL_SoftwareUI/SUIEdit.h>

#include <QImage>
#include <QListWidget>
#include <QWidget>

#include <array>
#include <string>

class QLineEdit;

class PLEXA_API CSUIIpAddress : public QWidget {
    Q_OBJECT
public:
    explicit CSUIIpAddress(QWidget *parent = nullptr);
    ~CSUIIpAddress() override;

    void SetAddress(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
    // The number of non-empty fields; the address in the four bytes.
    int GetAddress(std::uint8_t &a, std::uint8_t &b, std::uint8_t &c, std::uint8_t &d) const;
    std::wstring Text() const;
    void ClearAddress();
    QLineEdit *Field(int i) const { return m_fields[static_cast<size_t>(i)]; }
    // The separator dots the last paint drew (rectangles in client coordinates).
    const std::vector<QRect> &LastDots() const { return m_dots; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LayoutFields();
    std::array<QLineEdit *, 4> m_fields{};
    std::vector<QRect> m_dots;
    bool m_firstPaintDone = false;
    // The focus moved on by itself after a field's third digit: the period
    // typed next ends that field, not the next one.
    bool m_advanced = false;
};

class PLEXA_API CSUIMaskedEdit : public CSUIEdit {
    Q_OBJECT
public:
    explicit CSUIMaskedEdit(QWidget *parent = nullptr);

    // mask and inputTemplate must not be null (a programming error).
    void EnableMask(const wchar_t *mask, const wchar_t *inputTemplate, wchar_t fillChar,
                    const wchar_t *validChars = nullptr);
    void DisableMask();
    void SetValidChars(const wchar_t *chars);
    // The characters the field takes (empty: any).
    const std::wstring &GetValidChars() const { return m_valid; }
    void EnableSelectByGroup(bool on) { m_selectByGroup = on; }
    void EnableGetMaskedCharsOnly(bool on) { m_getMaskedOnly = on; }
    void EnableSetMaskedCharsOnly(bool on) { m_setMaskedOnly = on; }
    // The window text functions: a refused text keeps the old one (false).
    bool SetWindowTextW(const wchar_t *text);
    int GetWindowTextW(wchar_t *buffer, int size) const;
    std::wstring GetWindowTextW() const;
    // Dialog-init data: "key=value" tags, one a line (MFCMaskedEdit_...).
    void InitCtrl(const std::wstring &tags);
    int BeepCount() const { return m_beeps; }
    std::wstring Value() const { return m_value; }

protected:
    bool SetValue(const wchar_t *text, bool withDelimiters);
    std::wstring GetMaskedValue(bool withSpaces) const;
    virtual bool IsMaskedChar(wchar_t ch, wchar_t maskChar) const;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool CheckChar(wchar_t c, size_t pos) const;
    bool InGroup(size_t pos) const { return pos < m_template.size() && m_template[pos] == L'_'; }
    void GroupBounds(size_t pos, size_t &start, size_t &end) const;
    void SelectGroup(size_t pos);
    void Beep();
    void Show();
    size_t NextInputPos(size_t from) const;
    void TypeChar(wchar_t c);
    // Caret targets of the arrow keys over the template: one position
    // (jumping the delimiters between groups) or, with Ctrl, a group.
    size_t StepRight(size_t pos, bool byGroup) const;
    size_t StepLeft(size_t pos, bool byGroup) const;
    void MoveCaret(size_t to, bool extend);
    // Cut (copying first) and clear: the selected template positions go
    // back to the fill character.
    void ClearSelection(bool copy);
    // The clipboard text laid in from the caret through the typing checks;
    // one refused character refuses the whole paste.
    void PasteText();

    std::wstring m_value, m_mask, m_template, m_valid;
    wchar_t m_fill = L'_';
    bool m_getMaskedOnly = true;
    bool m_setMaskedOnly = false;
    bool m_selectByGroup = true;
    int m_beeps = 0;
};

class PLEXA_API CSUIListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CSUIListBox(QWidget *parent = nullptr);
    ~CSUIListBox() override;

    // LB_RESETCONTENT: the box gets a focus and a focus loss first, then empties.
    void ResetContent();
    int ItemHeight() const { return m_itemHeight; }
    const QImage &ItemImage() const { return m_image; }
    QColor ListColor() const { return m_listColor; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class ListBoxDelegate;
    QImage m_image;
    QColor m_textColor, m_borderColor, m_listColor;
    int m_itemHeight = 36;
};
