// The skinned property grid and its rows.
//
// CMFCPropertyGridCtrlEx: the property grid base in the library's skin —
// colours from skin keys, a 30-pixel header (CMFCHeaderCtrlEx), 28-pixel
// rows, a one-pixel "clr_border_2" frame, the skinned vertical bar
// (CSUIScrollBar) mirroring every scroll step — with top-level rows moved up
// and down, a row inserted after another, scrolling to the end, and the
// name combo: a skinned drop-down laid over a row's name cell to choose its
// name (CreateLeftCombo, ShowComboAtLeft, onLeftComboCloseUp). The row the
// name combo edits is forgotten when it leaves the grid.
//
// CMFCPropertyGridPropertyEx: a row drawn and edited in the skin; inside a
// grid that is not skinned it draws nothing and cannot be edited.
// CMFCPropertyGridColorPropertyEx: a colour row (swatch and "rrggbb" text,
// typed as hexadecimal). CMFCPropertyGridFilePropertyEx: a file or folder
// row whose button opens the file dialog. CMFCPropertyGridFontPropertyEx: a
// font row ("Face(points)") whose button opens the font dialog. Dialogs are
// Qt's non-native ones. UI thread only.
#pragma once

#include <QCL_SoftwareUI/ColorBar.h>
#include <QCL_SoftwareUI/PropertyGrid.h>

#include <QHeaderView>

class CSUIButton;
class CSUIComboBox;
class CSUIScrollBar;
class CSUISpinBtnCtrl;

class PLEXA_API CMFCHeaderCtrlEx : public QHeaderView {
    Q_OBJECT
public:
    explicit CMFCHeaderCtrlEx(QWidget *parent = nullptr);
    ~CMFCHeaderCtrlEx() override;
    QSize sizeHint() const override;
    void SetHeight(int height) { m_height = height; updateGeometry(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    virtual void OnDrawItem(QPainter *dc, int item, QRect rect, bool pressed, bool highlighted);

private:
    CSUIButton *m_button = nullptr;
    int m_height = 30;
};

class PLEXA_API CMFCPropertyGridCtrlEx : public CMFCPropertyGridCtrl {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 28, kHeaderHeight = 30, kComboId = 20000;

    explicit CMFCPropertyGridCtrlEx(QWidget *parent = nullptr);
    ~CMFCPropertyGridCtrlEx() override;

    void MoveUp(CMFCPropertyGridProperty *prop);
    void MoveDown(CMFCPropertyGridProperty *prop);
    void InsertProperty(CMFCPropertyGridProperty *after, CMFCPropertyGridProperty *prop);
    void SetColumnWidth(int width) { m_nLeftColumnWidth = width; }
    void SetRowHeight(int height) { m_nRowHeight = height; }
    void VScrollEnd() { OnVScroll(7, 0); }
    void EnsureVisible(CMFCPropertyGridProperty *prop, bool expandParents = false) override;
    QComboBox *CreateLeftCombo(QWidget *parent = nullptr, int id = 0);
    void ShowComboAtLeft(CMFCPropertyGridProperty *prop, CSUIComboBox *combo);
    CMFCPropertyGridProperty *GetCurEditLine() const { return m_pCurEditLine; }
    void onLeftComboCloseUp();
    CSUIComboBox *LeftCombo() const { return m_pLeftCombo; }

    CSUIScrollBar *GetScrollBarCtrl() const override { return m_pScrollBar; }
    CMFCHeaderCtrlEx &GetHeaderCtrl() { return *m_pHeader; }
    void AdjustLayout() override;
    void SetScrollSizes() override;
    bool EditItem(CMFCPropertyGridProperty *prop, const QPoint *click = nullptr) override;
    void OnDrawDescription(QPainter *dc, QRect rect) override;
    void OnRemovingProperty(CMFCPropertyGridProperty *prop) override;
    // How often the grid redrew itself (for tests: a no-op move redraws nothing).
    int RedrawCount() const { return m_redraws; }
    // Whether the skinned bar's arrows are enabled (false when nothing scrolls).
    bool ArrowsEnabled() const { return m_arrowsEnabled; }
    // The tooltip relay of the pre-translation: key and button events hide
    // the grid's tooltip; a move without buttons makes it follow the cursor
    // (client coordinates of the grid).
    void RelayToolTipEvent(QObject *target, QEvent *event);
    QPoint ToolTipPos() const { return m_toolTipPos; }
    int RelayedToolTipEvents() const { return m_relayed; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void OnScrollPositionChanged() override;
    bool CountsAsSelection(const CMFCPropertyGridProperty *prop) const override;

private:
    void RedrawAll();
    bool SwapTopLevel(CMFCPropertyGridProperty *prop, int direction);

    CSUIComboBox *m_pLeftCombo = nullptr;
    CMFCPropertyGridProperty *m_pCurEditLine = nullptr;
    CMFCHeaderCtrlEx *m_pHeader = nullptr;
    CSUIScrollBar *m_pScrollBar = nullptr;
    bool m_arrowsEnabled = false;
    int m_redraws = 0;
    QPoint m_toolTipPos;
    int m_relayed = 0;
    QColor m_clrBorder;
};

// The key and mouse handling of the grid's in-place editing, which grids
// derived from the skinned one use for the events of their editors: Enter
// takes the value (or a dropped combo's choice) and gives the grid the
// focus, Escape drops the edit, Up and Down step through a row's options,
// Alt+Down and Alt+Right press the row's button, Tab is the row's; key and
// button events reach the grid's tooltip first. Mouse events while editing:
// one over the row's spin goes to the spin, a double click the row's
// OnDblClk takes and a right click on the editor of a row without text
// editing are consumed. Answers whether the event was consumed.
PLEXA_API bool PreTranslateGridMessage(CMFCPropertyGridCtrlEx *grid, QObject *target, QEvent *event);

class PLEXA_API CMFCPropertyGridPropertyEx : public CMFCPropertyGridProperty {
public:
    using CMFCPropertyGridProperty::CMFCPropertyGridProperty;

    void OnDrawName(QPainter *dc, QRect rect) override;
    void OnDrawValue(QPainter *dc, QRect rect) override;
    void OnDrawExpandBox(QPainter *dc, QRect rect, bool expanded) override;
    void OnDrawButton(QPainter *dc, QRect rect) override;
    void OnDrawDescription(QPainter *dc, QRect rect) override;
    bool OnEdit(const QPoint *click) override;
    QWidget *CreateInPlaceEdit(QRect rect, bool &defaultFormat) override;
    QComboBox *CreateCombo(QWidget *parent, QRect rect) override;
    void OnClickButton(QPoint point) override;
    void AdjustButtonRect() override;
    void AdjustInPlaceEditRect(QRect &edit, QRect &spin) override;
    ~CMFCPropertyGridPropertyEx() override;
    // A spin control beside the editor (set by rows that step numbers),
    // stepping the value by one within [minimum, maximum] (both 0: 0 to 100).
    void EnableSpinControl(bool on = true, int minimum = 0, int maximum = 0);
    bool OnEndEdit() override;
    // The spin of the editor while the row is being edited, else null.
    CSUISpinBtnCtrl *GetSpinWnd() const;
    // Whether the drop list sorts its options by text (the default); a row
    // whose options have an order of their own (durations) keeps it.
    void SetOptionsSorted(bool sorted) { m_sortOptions = sorted; }

protected:
    // The owner, when it is a skinned grid.
    CMFCPropertyGridCtrlEx *SkinnedOwner() const;
    void DestroySpin();
    bool m_bSpin = false;
    int m_nMinValue = 0, m_nMaxValue = 0;
    QPointer<QWidget> m_pWndSpin; // a CSUISpinBtnCtrl
    bool m_sortOptions = true;
};

// The colour logic is the platform colour row's (CPropertyGridColorValue);
// this row draws and edits it in the skin, and only inside a skinned grid.
class PLEXA_API CMFCPropertyGridColorPropertyEx : public CMFCPropertyGridPropertyEx, public CPropertyGridColorValue {
public:
    // colorRef: 0x00BBGGRR, or -1 (kAutomatic) for the automatic colour.
    CMFCPropertyGridColorPropertyEx(const std::wstring &name, std::uint32_t colorRef, const std::wstring &description = {},
                                    std::uintptr_t data = 0);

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
    // Opens the colour pop-up under the row.
    void OnClickButton(QPoint point) override;
    bool OnKillFocus(QWidget *gaining) override { return FocusLeavesEdit(gaining); }
    bool OnEditKillFocus() override { return m_pPopup == nullptr; }
    void OnPopupClosed() override;
};

class PLEXA_API CMFCPropertyGridFilePropertyEx : public CMFCPropertyGridPropertyEx {
public:
    // A folder row.
    CMFCPropertyGridFilePropertyEx(const std::wstring &name, const std::wstring &folder, std::uintptr_t data = 0,
                                   const std::wstring &description = {});
    // A file row (open or save dialog).
    CMFCPropertyGridFilePropertyEx(const std::wstring &name, bool openDialog, const std::wstring &file,
                                   const std::wstring &defaultExt = {}, const std::wstring &filter = {},
                                   const std::wstring &description = {}, std::uintptr_t data = 0);
    bool HasButton() const override { return true; }
    void OnClickButton(QPoint point) override;
    bool IsFolder() const { return m_bIsFolder; }
    // Hosts and tests may stand in for the dialogs (an empty function: Qt's).
    using PathChooser = std::function<bool(bool folder, const std::wstring &start, std::wstring &chosen)>;
    static void SetPathChooser(PathChooser chooser);
    // How often the button was shown pressed and released again.
    int ButtonPresses() const { return m_presses; }

protected:
    bool m_bIsFolder = false, m_bOpenDialog = true;
    std::wstring m_strDefExt, m_strFilter;
    int m_presses = 0;
};

class PLEXA_API CMFCPropertyGridFontPropertyEx : public CMFCPropertyGridPropertyEx {
public:
    static constexpr std::uint32_t kNoColor = 0xFFFFFFFFu;

    // pixelHeight as the design's font height: negative for the character
    // height. colorRef: the text colour (COLORREF, kNoColor for none).
    CMFCPropertyGridFontPropertyEx(const std::wstring &name, const QFont &font, int pixelHeight,
                                   const std::wstring &description = {}, std::uintptr_t data = 0,
                                   std::uint32_t colorRef = kNoColor);
    std::wstring FormatProperty() override;
    bool HasButton() const override { return true; }
    void OnClickButton(QPoint point) override;
    bool IsValueChanged() const override;
    void ResetOriginalValue() override;
    const QFont &GetLogFont() const { return m_font; }
    // The font's text colour as given to the row (kNoColor for none). Qt's
    // font dialog chooses no colour, so the button leaves it as it is.
    std::uint32_t GetColor() const { return m_Color; }
    // The vertical pixels per inch the point size is measured with (0: the grid's).
    static void OverrideLogicalDpi(int dpi);

protected:
    QFont m_font, m_fontOrig;
    int m_height = 0, m_heightOrig = 0;
    std::uint32_t m_Color = kNoColor;
};
