// The in-place cell editors of CSUIListCtrl. A plug-in creates one per
// column and hands it to the list (SetColInplaceEdit); the list opens it
// over a cell (OnEdit), ends it (OnUpdateValue, OnEndEdit) and owns it.
//
// - CSUIInplaceItem: a line edit (read-only unless enabled and editable).
// - CSUIInplaceCombo: a skinned combo (CSUIComboBox) with the options the
//   parent fills in when the edit starts; the text is the selected entry.
// - CInplaceSlider: a slider over [minimum, maximum]; the text is its
//   position.
//
// The editor window is made on the first edit and hidden and shown again for
// later edits; the item's destructor destroys it. Values are QVariants with
// the types of the design's variants (short, int, uchar, ushort, uint,
// float, double, QString, bool, QDateTime). UI thread only.
#pragma once

#include <QCL_SoftwareUI/Types.h>

#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <string>

class CSUIListCtrl;

class PLEXA_API CSUIInplaceItem {
public:
    explicit CSUIInplaceItem(CSUIListCtrl *owner = nullptr);
    virtual ~CSUIInplaceItem();
    CSUIInplaceItem(const CSUIInplaceItem &) = delete;
    CSUIInplaceItem &operator=(const CSUIInplaceItem &) = delete;

    virtual bool OnUpdateValue();
    virtual bool OnEdit(const QRect &rect, unsigned id, int row, int col, const std::wstring &text);
    virtual bool OnEndEdit();
    virtual QWidget *CreateInPlaceEdit(const QRect &rect, unsigned id, const std::wstring &text);
    virtual void OnUpdateInplaceWnd() {}
    virtual const QVariant &GetValue() const { return m_value; }
    virtual void SetValue(const QVariant &value);
    virtual std::uintptr_t GetData() const { return m_data; }
    virtual void SetData(std::uintptr_t data) { m_data = data; }
    virtual bool IsChildWnd(const QWidget *w) const;
    virtual void RedrawInplaceWnd(const QRect &rect);
    virtual void OnDestroyWindow();
    virtual std::wstring FormatProperty() const;

    int GetRow() const { return m_row; }
    int GetColumn() const { return m_col; }
    void GetRowAndCol(int &row, int &col) const { row = m_row; col = m_col; }
    void SetRowColumn(int row, int col) { m_row = row; m_col = col; }
    void SetOwner(CSUIListCtrl *owner) { m_owner = owner; }
    CSUIListCtrl *GetOwner() const { return m_owner; }
    void Enable(bool on) { m_enabled = on; }
    void AllowEdit(bool on) { m_allowEdit = on; }
    bool IsShouldShow() const { return m_shouldShow; }
    QWidget *GetInplaceWnd() const { return m_wnd.data(); }
    bool OnEditKillFocus() { return true; }
    // A null text is a programming error: asserted, nothing added.
    bool AddOption(const wchar_t *text, bool unique = true);
    void RemoveAllOptions() { m_options.clear(); }
    const QStringList &Options() const { return m_options; }
    bool OnKillFocus(const QWidget *gaining) const { return gaining != m_wnd.data(); }
    // The editor window's class ("QLineEdit", "CSUIComboBox" ...).
    std::wstring GetCtrlTypeName() const;

protected:
    // The text the editor window shows now.
    virtual std::wstring EditorText() const;
    bool IsComboEditor() const;
    void TakeWindow(QWidget *w) { m_wnd = w; }
    QWidget *OwnerViewport() const;

    int m_row = -1, m_col = -1;
    bool m_enabled = true, m_allowEdit = true, m_shouldShow = false;
    QVariant m_value;
    std::uintptr_t m_data = 0;
    QPointer<QWidget> m_wnd;
    CSUIListCtrl *m_owner = nullptr;
    QStringList m_options;
};

class PLEXA_API CSUIInplaceCombo : public CSUIInplaceItem {
public:
    CSUIInplaceCombo() : CSUIInplaceItem(nullptr) {}
    QWidget *CreateInPlaceEdit(const QRect &rect, unsigned id, const std::wstring &text) override;

protected:
    std::wstring EditorText() const override;
};

class PLEXA_API CInplaceSlider : public CSUIInplaceItem {
public:
    CInplaceSlider() : CSUIInplaceItem(nullptr) {}
    void SetRange(int minimum, int maximum) { m_min = minimum; m_max = maximum; }
    int Minimum() const { return m_min; }
    int Maximum() const { return m_max; }
    QWidget *CreateInPlaceEdit(const QRect &rect, unsigned id, const std::wstring &text) override;

protected:
    std::wstring EditorText() const override;

private:
    int m_min = 0, m_max = 100;
};
