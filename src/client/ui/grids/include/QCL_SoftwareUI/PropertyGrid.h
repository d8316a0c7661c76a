// The property grid base of the library: CMFCPropertyGridCtrl (a QTreeWidget
// whose header names the two columns) shows rows of CMFCPropertyGridProperty
// — named values, groups and value lists — with a name column on the left,
// a value column on the right, a description area at the bottom and
// in-place editors. The skinned grid (CMFCPropertyGridCtrlEx) and its rows
// derive from these two.
//
// Rows are made with new and handed to the grid (AddProperty) or to a group
// (AddSubItem); the grid or the group owns and deletes them. The grid lays
// the rows out itself (uniform rows of the row height, scrolled by whole
// rows, m_nVertScrollOffset rows from the top) and paints them through the
// rows' OnDraw... slots with a QPainter; editing goes through OnEdit,
// CreateInPlaceEdit, CreateCombo, OnUpdateValue and OnEndEdit. Values are
// QVariants with the types of the design's variants (short, int, uchar,
// ushort, uint, float, double, QString, bool, QDateTime).
//
// Rectangles are in viewport coordinates (under the header). UI thread only.
#pragma once

#include <QCL_SoftwareUI/Types.h>

#include <QCL_SoftwareUI/ColorBar.h>

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRect>
#include <QTreeWidget>
#include <QVariant>

#include <list>
#include <string>
#include <vector>

class CMFCColorPopupMenuEx;
class CMFCPropertyGridCtrl;
class CSUIScrollBar;
class QComboBox;

class PLEXA_API CMFCPropertyGridProperty {
public:
    // A group (or a value list when isValueList).
    explicit CMFCPropertyGridProperty(const std::wstring &groupName, std::uintptr_t data = 0, bool isValueList = false);
    // A value row.
    CMFCPropertyGridProperty(const std::wstring &name, const QVariant &value, const std::wstring &description = {},
                             std::uintptr_t data = 0, const wchar_t *editMask = nullptr,
                             const wchar_t *editTemplate = nullptr, const wchar_t *validChars = nullptr);
    virtual ~CMFCPropertyGridProperty();
    CMFCPropertyGridProperty(const CMFCPropertyGridProperty &) = delete;
    CMFCPropertyGridProperty &operator=(const CMFCPropertyGridProperty &) = delete;

    // Tree.
    bool AddSubItem(CMFCPropertyGridProperty *prop);
    bool RemoveSubItem(CMFCPropertyGridProperty *&prop, bool deleteIt = true);
    int GetSubItemsCount(bool all = false) const;
    CMFCPropertyGridProperty *GetSubItem(int index) const;
    // The sub-items in order: a walk over every row goes through these
    // (GetSubItem steps through the list from its start).
    const std::list<CMFCPropertyGridProperty *> &SubItems() const { return m_lstSubItems; }
    CMFCPropertyGridProperty *GetParent() const { return m_pParent; }
    CMFCPropertyGridCtrl *GetOwnerList() const { return m_pWndList; }
    bool IsGroup() const { return m_bGroup; }
    bool IsValueList() const { return m_bIsValueList; }
    bool IsParentExpanded() const;
    bool IsSubItem(const CMFCPropertyGridProperty *prop) const;

    // Options (drop list) and settings.
    bool AddOption(const wchar_t *option, bool insertUnique = true);
    void RemoveAllOptions() { m_lstOptions.clear(); }
    int GetOptionCount() const { return static_cast<int>(m_lstOptions.size()); }
    std::wstring GetOption(int index) const;
    void AllowEdit(bool allow = true) { m_bAllowEdit = allow; }
    bool IsAllowEdit() const { return m_bAllowEdit; }
    void Enable(bool enable = true) { m_bEnabled = enable; }
    bool IsEnabled() const { return m_bEnabled; }
    void Show(bool show = true, bool adjustLayout = true);
    bool IsVisible() const { return m_bIsVisible; }
    void Expand(bool expand = true);
    bool IsExpanded() const { return m_bExpanded; }
    bool IsSelected() const;
    bool IsInPlaceEditing() const { return m_bInPlaceEdit; }
    bool HasValueField() const { return !m_bGroup || m_bIsValueList; }

    const std::wstring &GetName() const { return m_strName; }
    void SetName(const std::wstring &name, bool redraw = true);
    const std::wstring &GetDescription() const { return m_strDescr; }
    void SetDescription(const std::wstring &d) { m_strDescr = d; }
    void SetDescription(std::wstring &&d) { m_strDescr = std::move(d); }
    std::uintptr_t GetData() const { return m_dwData; }
    void SetData(std::uintptr_t data) { m_dwData = data; }

    // Values.
    virtual const QVariant &GetValue() const { return m_varValue; }
    virtual void SetValue(const QVariant &value);
    const QVariant &GetOriginalValue() const { return m_varValueOrig; }
    virtual void SetOriginalValue(const QVariant &value);
    virtual void ResetOriginalValue();
    virtual bool IsValueChanged() const;
    bool IsModified() const { return m_bIsModified; }
    virtual std::wstring FormatProperty();
    virtual bool TextToVar(const std::wstring &text);

    // Geometry.
    QRect GetRect() const { return m_Rect; }
    QRect GetButtonRect() const { return m_rectButton; }
    virtual bool HasButton() const;
    // Whether the row's button drops a list (options, a yes/no value, a
    // colour table) rather than being a plain button that runs something.
    virtual bool HasList() const;
    virtual void AdjustButtonRect();
    virtual void AdjustInPlaceEditRect(QRect &edit, QRect &spin);
    virtual void OnPosSizeChanged(QRect) {}

    // Drawing.
    virtual void OnDraw(QPainter *dc);
    virtual void OnDrawExpandBox(QPainter *dc, QRect rect, bool expanded);
    virtual void OnDrawName(QPainter *dc, QRect rect);
    virtual void OnDrawValue(QPainter *dc, QRect rect);
    virtual void OnDrawButton(QPainter *dc, QRect rect);
    virtual void OnDrawDescription(QPainter *dc, QRect rect);
    // The row's level in the tree (0 for a top-level row): its expand box
    // and name are indented by as many row heights.
    int GetHierarchyLevel() const { return m_nDepth; }
    bool IsNameTruncated() const { return m_bNameIsTruncated; }
    bool IsValueTruncated() const { return m_bValueIsTruncated; }

    // Editing.
    virtual bool OnEdit(const QPoint *click);
    virtual QWidget *CreateInPlaceEdit(QRect rect, bool &defaultFormat);
    virtual QComboBox *CreateCombo(QWidget *parent, QRect rect);
    virtual bool OnUpdateValue();
    virtual bool OnEndEdit();
    virtual void OnClickButton(QPoint point);
    virtual bool OnClickValue(Qt::MouseButton button, QPoint point);
    virtual void OnClickName(QPoint) {}
    virtual bool OnDblClk(QPoint point);
    virtual void OnSelectCombo();
    virtual void OnCloseCombo();
    virtual bool OnRotateListValue(bool forward);
    virtual bool PushChar(wchar_t ch);
    virtual bool OnActivateByTab();
    virtual bool OnKillFocus(QWidget *) { return true; }
    virtual bool OnEditKillFocus() { return true; }
    QWidget *GetInPlaceWnd() const { return m_pWndInPlace.data(); }
    QComboBox *GetComboWnd() const;
    bool IsButtonDown() const { return m_bButtonIsDown; }
    // Repaints the row's rectangle.
    void Redraw();

protected:
    friend class CMFCPropertyGridCtrl;
    void SetOwnerList(CMFCPropertyGridCtrl *owner);
    void Reposition(int &y, int depth);
    // The editor's text as the row takes it.
    std::wstring InPlaceText() const;
    void SetInPlaceText(const std::wstring &text);

    std::wstring m_strName, m_strDescr, m_strEditMask, m_strEditTempl, m_strValidChars;
    QVariant m_varValue, m_varValueOrig;
    std::uintptr_t m_dwData = 0;
    std::vector<std::wstring> m_lstOptions;
    std::list<CMFCPropertyGridProperty *> m_lstSubItems;
    CMFCPropertyGridProperty *m_pParent = nullptr;
    CMFCPropertyGridCtrl *m_pWndList = nullptr;
    bool m_bGroup = false, m_bIsValueList = false;
    bool m_bEnabled = true, m_bAllowEdit = true, m_bIsVisible = true, m_bExpanded = true;
    bool m_bInPlaceEdit = false, m_bButtonIsDown = false, m_bIsModified = false;
    bool m_bNameIsTruncated = false, m_bValueIsTruncated = false;
    int m_nDepth = 0;
    QRect m_Rect, m_rectButton;
    QPointer<QWidget> m_pWndInPlace;
    QPointer<QWidget> m_pWndCombo;
};

class PLEXA_API CMFCPropertyGridCtrl : public QTreeWidget {
    Q_OBJECT
public:
    enum ClickArea { ClickExpandBox, ClickName, ClickValue, ClickDescription };

    explicit CMFCPropertyGridCtrl(QWidget *parent = nullptr);
    ~CMFCPropertyGridCtrl() override;

    // Rows.
    int AddProperty(CMFCPropertyGridProperty *prop, bool redraw = true, bool adjustLayout = true);
    bool DeleteProperty(CMFCPropertyGridProperty *&prop, bool redraw = true, bool adjustLayout = true);
    void RemoveAll();
    int GetPropertyCount() const { return static_cast<int>(m_lstProps.size()); }
    CMFCPropertyGridProperty *GetProperty(int index) const;
    CMFCPropertyGridProperty *GetCurSel() const { return m_pSel; }
    virtual void SetCurSel(CMFCPropertyGridProperty *prop, bool redraw = true);
    // adjustLayout false: the caller lays the grid out itself afterwards.
    void ExpandAll(bool expand = true, bool adjustLayout = true);
    // Visible rows in display order (expanded groups' rows included).
    std::vector<CMFCPropertyGridProperty *> VisibleRows() const;
    CMFCPropertyGridProperty *HitTest(QPoint point, ClickArea *area = nullptr, bool propsOnly = false) const;

    // Look.
    void EnableHeaderCtrl(bool enable = true, const wchar_t *left = L"Property", const wchar_t *right = L"Value");
    bool IsHeaderCtrl() const { return m_bHeaderCtrl; }
    void EnableDescriptionArea(bool enable = true);
    bool IsDescriptionArea() const { return m_bDescriptionArea; }
    void SetDescriptionRows(int rows);
    int GetDescriptionHeight() const { return m_nDescrHeight; }
    // The height the description area has at the grid's present size.
    int GetShownDescriptionHeight() const { return m_nDescrShown; }
    void SetBoolLabels(const std::wstring &trueText, const std::wstring &falseText);
    const std::wstring &TrueText() const { return m_strTrue; }
    const std::wstring &FalseText() const { return m_strFalse; }
    // The Visual-Studio look: a strip of the group background (or, without
    // one, the gray colour) left of every row's name. Off by default.
    void SetVSDotNetLook(bool set = true) { m_bVSDotNetLook = set; viewport()->update(); }
    bool IsVSDotNetLook() const { return m_bVSDotNetLook; }
    // Group names over the whole row (on by default) or only the name column.
    void SetGroupNameFullWidth(bool set = true, bool redraw = true)
    {
        m_bGroupNameFullWidth = set;
        if (redraw)
            viewport()->update();
    }
    bool IsGroupNameFullWidth() const { return m_bGroupNameFullWidth; }
    // The text colour of disabled rows (the system's grayed text).
    static QColor GrayedTextColor() { return QColor(109, 109, 109); }
    // The colour a row's name and value are written in when nothing else
    // (selection, group look) decides: grayed for a disabled row.
    QColor RowTextColor(const CMFCPropertyGridProperty *row) const;
    void MarkModifiedProperties(bool mark = true) { m_bMarkModifiedProperties = mark; viewport()->update(); }
    bool IsMarkModifiedProperties() const { return m_bMarkModifiedProperties; }
    int GetRowHeight() const { return m_nRowHeight; }
    int GetLeftColumnWidth() const { return m_nLeftColumnWidth; }
    QRect GetListRect() const { return m_rectList; }
    QFont GetBoldFont() const;
    int ScrollOffset() const { return m_nVertScrollOffset; }
    int ScrollPage() const { return m_nVertScrollPage; }
    int ScrollTotal() const { return m_nVertScrollTotal; }

    // Editing and notifications.
    virtual bool EditItem(CMFCPropertyGridProperty *prop, const QPoint *click = nullptr);
    virtual bool EndEditItem(bool updateData = true);
    virtual void OnPropertyChanged(CMFCPropertyGridProperty *prop);
    virtual void EnsureVisible(CMFCPropertyGridProperty *prop, bool expandParents = false);
    virtual void AdjustLayout();
    virtual void SetScrollSizes();
    virtual void OnVScroll(int code, int pos);
    virtual void OnDrawDescription(QPainter *dc, QRect rect);
    // Draws a top-level row and its shown sub-rows (the painter is clipped
    // to the list); false stops the rows that follow.
    virtual bool OnDrawProperty(QPainter *dc, CMFCPropertyGridProperty *prop);
    virtual CSUIScrollBar *GetScrollBarCtrl() const { return nullptr; }
    // The colour pop-up of the selected colour row closed, or chose a colour.
    virtual void CloseColorPopup();
    virtual void UpdateColor(std::uint32_t colorRef);
    // Called before a row leaves the grid (removed or deleted with its group).
    virtual void OnRemovingProperty(CMFCPropertyGridProperty *) {}

    // The in-place tooltip: over a name or value cell whose text was cut,
    // the whole text in a window laid over the cell (point in viewport
    // coordinates; any other point hides it). Not over an open editor.
    void TrackToolTip(QPoint point);
    void HideInPlaceToolTip();
    bool IsInPlaceToolTipShown() const;
    std::wstring InPlaceToolTipText() const;
    // The window's place on the screen while shown.
    QRect InPlaceToolTipRect() const;

    // Colours (an invalid colour: the palette's). m_clrGray: the strip of
    // the Visual-Studio look when there is no group background.
    QColor m_clrBackground, m_clrText, m_clrGroupBackground, m_clrGroupText, m_clrDescriptionBackground,
        m_clrDescriptionText, m_clrLine, m_clrGray;

signals:
    void PropertyChanged(CMFCPropertyGridProperty *prop);

protected:
    friend class CMFCPropertyGridProperty;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    void ReposProperties();
    // The bar a scroll step is mirrored into (the skinned grid's).
    virtual void OnScrollPositionChanged() {}
    bool IsEditing() const { return m_pSel && m_pSel->IsInPlaceEditing(); }
    // Treats only these rows as a selection (the skinned grid: its own rows).
    virtual bool CountsAsSelection(const CMFCPropertyGridProperty *prop) const { return prop != nullptr; }
    void DetachFromGrid(CMFCPropertyGridProperty *prop);

    std::list<CMFCPropertyGridProperty *> m_lstProps;
    CMFCPropertyGridProperty *m_pSel = nullptr;
    // A chosen-only list row pressed on its value: its list opens at the
    // release (the selected row; cleared when it leaves the grid).
    CMFCPropertyGridProperty *m_pListOnRelease = nullptr;
    QRect m_rectList;
    int m_nRowHeight = 20, m_nHeaderHeight = 0, m_nLeftColumnWidth = 150, m_nBorderSize = 0;
    int m_nVertScrollOffset = 0, m_nVertScrollPage = 0, m_nVertScrollTotal = 0;
    int m_nDescrHeight = -1, m_nDescrRows = 3, m_nDescrShown = 0;
    bool m_bHeaderCtrl = true, m_bDescriptionArea = false, m_bMarkModifiedProperties = false;
    bool m_bVSDotNetLook = false, m_bGroupNameFullWidth = true;
    std::wstring m_strTrue = L"True", m_strFalse = L"False";
    QPointer<QWidget> m_pInPlaceToolTip; // made on first use
};

// The colour logic that the platform colour row and the skinned one share:
// the colour (0x00BBGGRR, or kAutomatic), its saved and automatic values,
// the pop-up's settings, the "rrggbb" text and its parsing, the swatch, the
// in-place rectangle beside the swatch and the pop-up opened under a row.
// Not a row itself: each row class mixes it in beside its row base.
class PLEXA_API CPropertyGridColorValue {
public:
    static constexpr std::uint32_t kAutomatic = 0xFFFFFFFFu;

    std::uint32_t GetColor() const { return m_Color; }
    void SetColumnsNumber(int columns) { m_nColumnsNumber = columns; }
    int GetColumnsNumber() const { return m_nColumnsNumber; }
    void EnableAutomaticButton(const wchar_t *text, std::uint32_t automatic, bool enable = true);
    void EnableOtherButton(const wchar_t *text, bool altDialog = true, bool enable = true);
    CMFCColorPopupMenuEx *GetPopup() const { return m_pPopup.data(); }
    const std::vector<std::uint32_t> &GetColors() const { return m_colors; }

    // Each row sets and shows its colour its own way; the grid's colour
    // hooks reach either row through these.
    virtual void SetColor(std::uint32_t colorRef) = 0;
    // The grid's CloseColorPopup: the pop-up is gone, the button up.
    virtual void OnPopupClosed() = 0;

    // "rrggbb" in lower case; the automatic text for kAutomatic.
    std::wstring FormatColor() const;
    // Up to three two-digit hexadecimal numbers (red, green, blue; missing
    // ones count 0). False for an empty text, which names no colour.
    static bool ParseColorText(const std::wstring &text, std::uint32_t &colorRef);

protected:
    CPropertyGridColorValue(std::uint32_t colorRef, const std::vector<std::uint32_t> *palette);
    ~CPropertyGridColorValue();
    CPropertyGridColorValue(const CPropertyGridColorValue &) = delete;
    CPropertyGridColorValue &operator=(const CPropertyGridColorValue &) = delete;

    // The swatch: a square of the cell's height at its left, filled with the
    // shown colour and framed in black.
    void DrawSwatch(QPainter *dc, QRect valueCell) const;
    // The in-place edit: the row 2 pixels smaller at top and bottom, from
    // past the swatch (less the grid's edit margin) to the button's left.
    static QRect ColorEditRect(const CMFCPropertyGridCtrl &grid, QRect row, QRect button, int margin = 0);
    // Makes the pop-up with the row's colours and settings, tied to the grid,
    // and opens it with its top-left corner at the screen point; false (and
    // no pop-up) when it cannot open.
    bool OpenPopup(CMFCPropertyGridCtrl *grid, QPoint screenPoint);
    // Whether a focus change ends the edit: not while it goes to the pop-up.
    bool FocusLeavesEdit(QWidget *gaining) const;

    QPointer<CMFCColorPopupMenuEx> m_pPopup;
    std::vector<std::uint32_t> m_colors;
    std::uint32_t m_Color = 0, m_ColorOrig = 0, m_ColorAutomatic = 0;
    std::wstring m_strAutoColor, m_strOtherColor;
    bool m_bStdColorDlg = false;
    int m_nColumnsNumber = 5;
};

// The platform's colour row: the swatch and "rrggbb" in the value cell, an
// edit that takes only hexadecimal digits, and the colour pop-up under the
// row from its button. Works in any grid.
class PLEXA_API CMFCPropertyGridColorProperty : public CMFCPropertyGridProperty, public CPropertyGridColorValue {
public:
    // palette: the pop-up's colours (null: the standard table).
    CMFCPropertyGridColorProperty(const std::wstring &name, std::uint32_t colorRef,
                                  const std::vector<std::uint32_t> *palette = nullptr,
                                  const std::wstring &description = {}, std::uintptr_t data = 0);

    void SetColor(std::uint32_t colorRef) override;
    std::wstring FormatProperty() override { return FormatColor(); }
    void OnDrawValue(QPainter *dc, QRect rect) override;
    bool OnEdit(const QPoint *click) override;
    bool OnUpdateValue() override;
    void AdjustInPlaceEditRect(QRect &edit, QRect &spin) override;
    void SetOriginalValue(const QVariant &value) override;
    void ResetOriginalValue() override;
    bool IsValueChanged() const override { return m_Color != m_ColorOrig; }
    bool HasButton() const override { return true; }
    bool HasList() const override { return true; } // the colour table
    void OnClickButton(QPoint point) override;
    bool OnKillFocus(QWidget *gaining) override { return FocusLeavesEdit(gaining); }
    bool OnEditKillFocus() override { return m_pPopup == nullptr; }
    void OnPopupClosed() override;
};
