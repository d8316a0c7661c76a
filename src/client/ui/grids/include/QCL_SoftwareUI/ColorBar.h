// The colour picker: CMFCColorBarEx, a grid of colour cells with an optional
// automatic cell on top, an optional group of document colours and an
// optional other-colour button (which opens QColorDialog), shown in
// CMFCColorPopupMenuEx, a frameless pop-up window under a property-grid row.
//
// Colours are COLORREF values (0x00BBGGRR); -1 (0xFFFFFFFF) is "automatic".
// A choice goes to the property grid given with SetPropList (its
// UpdateColor), then the pop-up closes; closing tells the grid
// (CloseColorPopup) and gives it the focus. Escape, a right click and a
// press outside close it without a choice.
//
// The ribbon colour button's pop-up shows the bar in its gallery layout
// (SetGalleryLayout): the colours in labelled groups, column ranges drawn as
// unbroken columns.
//
// Kept as code paths that are never taken here: torn-off bars (docking
// counts), the platform's menu colour button, 8-bit palettes
// (CreatePalette answers false). UI thread only.
#pragma once

#include <QCL_SoftwareUI/Types.h>

#include <QDataStream>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

class CMFCPropertyGridCtrl;
class QPainter;

// One cell of the bar (a plain record drawn by the bar).
struct CMFCToolBarColorButtonEx {
    std::uint32_t color = 0xFFFFFFFFu;
    bool highlighted = false, automatic = false, other = false, label = false, document = false, otherColor = false,
         separator = false;
    // Gallery layout only: the first cell of a group (starts a new line); a
    // cell of a column range, and whether it opens or closes its column.
    bool groupStart = false, contiguous = false, firstInColumn = false, lastInColumn = false;
    std::wstring text;
    QRect rect;
};

class PLEXA_API CMFCColorBarEx : public QWidget {
    Q_OBJECT
public:
    static constexpr std::uint32_t kAutomatic = 0xFFFFFFFFu;

    CMFCColorBarEx(const std::vector<std::uint32_t> &colors, std::uint32_t color, const wchar_t *autoText,
                   const wchar_t *otherText, const wchar_t *docText, const std::list<std::uint32_t> &docColors,
                   int columns, std::uint32_t automaticColor, unsigned commandId, QWidget *parent = nullptr);
    ~CMFCColorBarEx() override;

    void SetColor(std::uint32_t color);
    std::uint32_t GetColor() const { return m_ColorSelected; }
    std::uint32_t GetHighlightedColor() const;
    void EnableAutomaticButton(const wchar_t *label, std::uint32_t automaticColor, bool enable = true);
    void EnableOtherButton(const wchar_t *label, bool altDialog = true, bool enable = true);
    void SetDocumentColors(const wchar_t *caption, const std::list<std::uint32_t> &colors, bool showWhenDocked = false);
    void SetVertMargin(int n) { m_nVertMargin = n; AdjustLocations(); }
    void SetHorzMargin(int n) { m_nHorzMargin = n; AdjustLocations(); }
    int GetVertMargin() const { return m_nVertMargin; }
    int GetHorzMargin() const { return m_nHorzMargin; }
    void SetPropList(CMFCPropertyGridCtrl *grid) { m_pWndPropList = grid; }
    unsigned GetCommandID() const { return m_nCommandID; }
    void SetCommandID(unsigned id) { m_nCommandID = id; }
    bool IsTearOff() const { return false; }
    bool IsStdColorDlg() const { return m_bStdColorDlg; }

    static int InitColors(const std::vector<std::uint32_t> *palette, std::vector<std::uint32_t> &colors);
    static bool CreatePalette(const std::vector<std::uint32_t> &colors, void *palette);
    // Names a colour for every bar of the process (its tooltip); an empty
    // name takes the name away again.
    static void SetColorName(std::uint32_t color, const std::wstring &name);
    // The name set for a colour (empty when none).
    static std::wstring GetColorName(std::uint32_t color);
    // The palette as a ribbon gallery shows it: the colours in groups, taken
    // in order, each starting a new line under its label (none for an empty
    // label; a group of no colours is left out); the palette indexes inside
    // a column range (first index in the low 16 bits, last in the high) are
    // drawn as unbroken columns, edged at top and bottom only where their
    // column starts and ends. Cells take boxSize (when valid); the
    // automatic cell sits below the palette and the document colours unless
    // autoOnTop. Counts past the colours end at the last colour; colours
    // past the groups follow them as one more unnamed group. Rebuilds.
    struct ColorGroup {
        std::wstring label;
        int count = 0;
    };
    void SetGalleryLayout(std::vector<ColorGroup> groups, std::vector<std::uint32_t> ranges, QSize boxSize,
                          bool autoOnTop);
    bool IsGallery() const { return !m_groups.empty(); }
    // Who hears the choice instead of the grid or the parent (a colour button).
    void SetColorHandler(std::function<void(std::uint32_t)> handler) { m_onColor = std::move(handler); }

    // Layout.
    virtual void Rebuild();
    void AdjustLocations();
    QSize GetColorGridSize() const; // columns, rows
    int GetExtraHeight(int columns) const;
    QSize CalcSize() const;
    int RowHeight() const { return m_nRowHeight; }
    QSize BoxSize() const { return m_BoxSize; }

    // Cells (for tests and drawing).
    const std::vector<CMFCToolBarColorButtonEx> &Cells() const { return m_cells; }
    int CurrentCell() const { return m_current; }
    void SetCurrentCell(int cell) { m_current = cell; m_hot = cell; update(); }
    std::wstring ToolTipText(int cell) const;
    int RebuildCount() const { return m_rebuilds; }

    // Choosing a cell (a release over it, or Enter on the current cell).
    virtual bool OnSendCommand(int cell);
    virtual bool OnKey(int key);
    // The colour dialog: true and the colour on OK.
    virtual bool OpenColorDialog(std::uint32_t colorDefault, std::uint32_t &colorRes);
    // Tests and hosts may answer the dialog themselves (an empty function: QColorDialog).
    using ColorDialog = std::function<bool(bool standard, std::uint32_t start, std::uint32_t &chosen)>;
    static void SetColorDialog(ColorDialog dialog);

    void Serialize(QDataStream &out) const;

signals:
    // Asks the pop-up holding the bar to close (WM_CLOSE to the parent).
    void CloseRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    int CellAt(QPoint point) const;
    void Report(std::uint32_t color);
    // Places the cells from the client rectangle's top left, its width the
    // grid's; returns the y just below the lowest placed cell.
    int PlaceCells(std::vector<CMFCToolBarColorButtonEx> &cells, const QRect &client) const;
    void AddGalleryCells(bool &matched);
    void PaintGalleryBox(QPainter &p, const CMFCToolBarColorButtonEx &cell, bool hot) const;

    int m_nNumColumns = 0;
    int m_nHorzOffset = 0, m_nVertOffset = 0;
    int m_nRowHeight = 0, m_nVertMargin = 4, m_nHorzMargin = 4;
    bool m_bStdColorDlg = false, m_bIsEnabled = true, m_bShowDocColorsWhenDocked = true, m_bInCommand = false;
    unsigned m_nCommandID = 0;
    std::vector<std::uint32_t> m_colors;
    std::list<std::uint32_t> m_lstDocColors;
    QSize m_BoxSize{17, 17};
    std::uint32_t m_ColorSelected = kAutomatic, m_ColorAutomatic = kAutomatic;
    std::wstring m_strAutoColor, m_strOtherColor, m_strDocColors;
    QPointer<CMFCPropertyGridCtrl> m_pWndPropList;
    std::vector<CMFCToolBarColorButtonEx> m_cells;
    int m_current = -1, m_hot = -1;
    int m_rebuilds = 0;
    std::function<void(std::uint32_t)> m_onColor;
    std::vector<ColorGroup> m_groups;
    std::vector<std::uint32_t> m_ranges;
    bool m_bAutoOnTop = true;
};

class PLEXA_API CMFCColorPopupMenuEx : public QWidget {
    Q_OBJECT
public:
    CMFCColorPopupMenuEx(const std::vector<std::uint32_t> &colors, std::uint32_t color, const wchar_t *autoText,
                         const wchar_t *otherText, const wchar_t *docText, const std::list<std::uint32_t> &docColors,
                         int columns, std::uint32_t automaticColor, unsigned commandId = 0, bool stdColorDlg = false);
    ~CMFCColorPopupMenuEx() override;

    CMFCColorBarEx *GetMenuBar() const { return m_bar; }
    void SetPropList(CMFCPropertyGridCtrl *grid);
    // Shows the pop-up with its top-left corner at a screen point.
    bool Create(QWidget *owner, QPoint screenPoint);
    // Torn-off copies exist only for the platform's menu colour button: none here.
    QWidget *CreateTearOffBar(QWidget *, unsigned, const wchar_t *) { return nullptr; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    CMFCColorBarEx *m_bar = nullptr;
    QPointer<CMFCPropertyGridCtrl> m_grid;
    bool m_closed = false;
};
