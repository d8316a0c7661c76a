// The skinned combo boxes and their drop-down list.
//
// CListBoxEx: the drop-down view of CSUIComboBox (a QListView): 28-pixel
// items on the menu background with a separator line under each, the hot
// (highlighted) item in the hot button colour, the last item's fill 6 pixels
// longer, and optionally a delete picture at each item's right end. A click
// on the delete picture sends message 20001 (index, address of the item's
// text, valid during the call) to the combo's parent; message 20002 makes a
// nearly transparent drop-down opaque again.
//
// CSUIComboBox: a QComboBox painting its closed face from
// "Skin/common/combo.png" (left cap, body, arrow cell) or, while disabled,
// "combo_disable.png"; taller than 50 pixels it paints nothing of its own.
// Its drop-down shows min(count + 1, 13) rows under the combo; an empty
// combo opens a 24-pixel, nearly invisible list and posts 20002 to it.
//
// CSUICheckComboBox: a combo whose items carry check boxes (the check state
// is the item data, 0 unchecked). A click or Space in the open list toggles
// an item without closing the list and sends WM_COMMAND (CBN_SELCHANGE) to
// the parent; the face and the window text are the checked items' texts
// joined by the separator and one space ("A; C").
//
// UI thread only.
#pragma once

#include <QCL_SoftwareUI/Types.h>

#include <QComboBox>
#include <QImage>
#include <QListView>
#include <QStyledItemDelegate>

#include <string>

class CSUIComboBox;

namespace ui {
inline constexpr unsigned WM_SUICOMBO_DELETEITEM = 0x4E21; // 20001: wParam index, lParam const std::wstring*
inline constexpr unsigned WM_SUICOMBO_SHOWLIST = 0x4E22;   // 20002: make the drop-down opaque
inline constexpr unsigned CBN_SELCHANGE = 1;
inline constexpr std::uint32_t CBS_DROPDOWN = 0x2, CBS_DROPDOWNLIST = 0x3, CBS_OWNERDRAWVARIABLE = 0x20,
                               CBS_HASSTRINGS = 0x200, CBS_DISABLENOSCROLL = 0x800;
} // namespace ui

class PLEXA_API CListBoxEx : public QListView {
    Q_OBJECT
public:
    static constexpr int kItemHeight = 28;

    explicit CListBoxEx(CSUIComboBox *owner, QWidget *parent = nullptr);

    CSUIComboBox *Owner() const { return m_owner; }
    int ItemHeight() const { return m_itemHeight; }
    void SetItemHeight(int height) { m_itemHeight = height; }
    void SetFontId(int id) { m_fontId = id; }
    int FontId() const { return m_fontId; }
    void ShowDelImg(bool show) { m_showDel = show; viewport()->update(); }
    bool IsDelImgShown() const { return m_showDel; }
    void LoadDelImg();
    // Where the delete picture was last drawn (empty before), and the item
    // last drawn highlighted (-1 before).
    QRect DeleteArea() const { return m_deleteArea; }
    int HotItem() const { return m_hot; }
    QColor BackColor() const { return m_back; }
    QColor TextColor() const { return m_text; }
    QColor LineColor() const { return m_line; }

    // The drawing of one item (the delegate's paint).
    void DrawItem(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class CSUIComboBox;
    void WatchViewport();

    CSUIComboBox *m_owner = nullptr;
    QColor m_back, m_text, m_line, m_hotBack;
    int m_itemHeight = kItemHeight;
    int m_fontId = 101210;
    QImage m_delImage;
    bool m_showDel = false;
    QRect m_deleteArea;
    int m_hot = -1;
    bool m_watching = false;
};

class PLEXA_API CSUIComboBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kMaxDropRows = 13;

    explicit CSUIComboBox(QWidget *parent = nullptr);
    ~CSUIComboBox() override;

    // style: CBS_DROPDOWN (editable) or CBS_DROPDOWNLIST; WS_VISIBLE shows it.
    virtual bool CreateComboBox(const QRect &rect, QWidget *parent, unsigned id, std::uint32_t style);
    // The selection field's height (the face is that plus the 3-pixel edges).
    void SetEditHeight(int height);
    void SetiFont(int fontId) { m_list->SetFontId(fontId); update(); }
    int GetiFont() const { return m_list->FontId(); }
    void ShowDelImg(bool show) { m_list->ShowDelImg(show); }
    void SetDelImg(const wchar_t * = nullptr) { m_list->LoadDelImg(); }
    CListBoxEx *ListBox() const { return m_list; }

    // The rows the drop-down shows: min(count + 1, 13).
    int DropDownRows() const;
    // The face picture a paint uses now (enabled or disabled).
    const QImage &FacePicture() const { return m_enabled ? m_face : m_faceDisabled; }
    bool IsDropDownList() const { return !isEditable(); }
    QColor BackColor() const { return m_back; }
    QColor TextColor() const { return m_text; }
    // The drop-down's window (null before the first drop-down).
    QWidget *DropDownWindow() const;

    void showPopup() override;
    void hidePopup() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // The text the closed face shows.
    virtual QString FaceText() const { return currentText(); }

private:
    CListBoxEx *m_list = nullptr;
    QColor m_back, m_text, m_disabledBack;
    bool m_enabled = true;
    QImage m_face, m_faceDisabled;
};

class PLEXA_API CSUICheckComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CSUICheckComboBox(QWidget *parent = nullptr);
    ~CSUICheckComboBox() override;

    // style's low four bits are replaced by CBS_DROPDOWNLIST.
    bool Create(std::uint32_t style, const QRect &rect, QWidget *parent, unsigned id);
    void SetSeparator(const std::wstring &separator) { m_separator = separator; m_textValid = false; update(); }
    int AddString(const std::wstring &text, bool checked = false);
    void SetCheck(int index, bool checked);
    bool GetCheck(int index) const;
    // Toggles the item, as a click or Space in the list does, and tells the parent.
    void ToggleItem(int index);

    // The window text: the checked items joined by the separator.
    std::wstring GetDisplayText() const;
    // WM_GETTEXT: at most size - 1 characters and a terminator; answers the
    // display text's length (0 for a null buffer).
    int GetWindowTextW(wchar_t *buffer, int size) const;
    int GetWindowTextLength() const;
    // The check combo whose list is open (one at a time).
    static CSUICheckComboBox *OpenListOwner();
    int ItemHeight() const;

    void showPopup() override;
    void hidePopup() override;

signals:
    void CheckChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Invalidate();
    std::wstring m_separator;
    mutable std::wstring m_displayText;
    mutable bool m_textValid = false;
    bool m_watching = false;
};
