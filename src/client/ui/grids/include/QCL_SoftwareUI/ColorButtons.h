// The colour buttons of the library.
//
// CMFCColorButtonEx: a button showing the current colour with a drop arrow
// (the automatic colour for -1, in a square beside the automatic text when
// there is one). SetColor only stores; UpdateColor stores and sends
// WM_COMMAND (control id, notification 0) to the parent. It opens no
// pop-up of its own (OnShowColorPopup is a hook for derived buttons).
//
// CMFCRibbonColorButtonEx: a tool button whose pop-up is a palette of the
// colour groups (each under its label; a group added with contiguous
// columns drawn as unbroken columns), the document colours and the
// automatic (on top or below) and other entries (CMFCRibbonColorMenuButtonEx
// describes those two). There is no ribbon bar
// here: buttons of one command id are kept in step through a registry of
// the library. A choice sends WM_COMMAND with the command id to the
// button's window. Its accessible description is the colour ("RGB(r, g, b)"). Colours are COLORREFs (red in the low byte). UI thread
// only.
#pragma once

#include <QCL_SoftwareUI/ColorBar.h>
#include <QCL_SoftwareUI/PropertyGrid.h>

#include <QAbstractButton>
#include <QPointer>
#include <QToolButton>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class PLEXA_API CMFCColorButtonEx : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr std::uint32_t kAutomatic = 0xFFFFFFFFu;

    explicit CMFCColorButtonEx(QWidget *parent = nullptr);

    void SetColor(std::uint32_t color);
    std::uint32_t GetColor() const { return m_Color; }
    std::uint32_t GetAutomaticColor() const { return m_ColorAutomatic; }
    virtual void UpdateColor(std::uint32_t color);
    void EnableAutomaticButton(const wchar_t *label, std::uint32_t automaticColor, bool enable = true);
    void EnableOtherButton(const wchar_t *label, bool altDialog = true, bool enable = true);
    // A null list with a label is a programming error: asserted, nothing changed.
    void SetDocumentColors(const wchar_t *label, const std::list<std::uint32_t> *colors);
    void SetColumnsNumber(int columns) { m_nColumns = columns; }
    static void SetColorName(std::uint32_t color, const std::wstring &name) { CMFCColorBarEx::SetColorName(color, name); }
    // The pop-up's colours: the palette's entries (null: the twenty default ones).
    void SetPalette(const std::vector<std::uint32_t> *palette);
    const std::vector<std::uint32_t> &Colors() const { return m_Colors; }
    // The button's size (sizeHint) widened by the drop arrow's width; the
    // window takes it unless calcOnly. Returns the size.
    virtual QSize SizeToContent(bool calcOnly = false);
    QSize sizeHint() const override;

    // What the colour area shows (-1: nothing filled), and where.
    std::uint32_t ShownColor() const;
    QRect ColorArea() const;
    const std::wstring &AutomaticText() const { return m_strAutoColor; }
    const std::wstring &OtherText() const { return m_strOtherColor; }
    const std::list<std::uint32_t> &DocumentColors() const { return m_lstDocColors; }

protected:
    virtual void OnShowColorPopup() {}
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    std::uint32_t m_Color = 0, m_ColorAutomatic = kAutomatic;
    std::vector<std::uint32_t> m_Colors;
    std::list<std::uint32_t> m_lstDocColors;
    int m_nColumns = -1;
    std::wstring m_strOtherColor, m_strDocColors, m_strAutoColor;
    bool m_bAltColorDlg = true;
};

class CMFCRibbonColorButtonEx;

// The automatic (kind 1) or other (kind 2) entry of a ribbon colour pop-up.
class PLEXA_API CMFCRibbonColorMenuButtonEx {
public:
    CMFCRibbonColorMenuButtonEx(int kind, CMFCRibbonColorButtonEx *parent, std::wstring text, std::wstring toolTip,
                                bool selected)
        : m_kind(kind), m_pParent(parent), m_text(std::move(text)), m_toolTip(std::move(toolTip)), m_bSelected(selected)
    {
    }
    int m_kind;
    CMFCRibbonColorButtonEx *m_pParent;
    std::wstring m_text, m_toolTip;
    bool m_bSelected;
};

class PLEXA_API CMFCRibbonColorButtonEx : public QToolButton {
    Q_OBJECT
public:
    static constexpr std::uint32_t kAutomatic = 0xFFFFFFFFu;

    explicit CMFCRibbonColorButtonEx(QWidget *parent = nullptr);
    CMFCRibbonColorButtonEx(unsigned id, const std::wstring &text, std::uint32_t color, QWidget *parent = nullptr);
    ~CMFCRibbonColorButtonEx() override;

    unsigned GetID() const { return m_id; }
    void SetColor(std::uint32_t color);
    std::uint32_t GetColor() const { return m_Color; }
    std::uint32_t GetAutomaticColor() const { return m_ColorAutomatic; }
    std::uint32_t GetHighlightedColor() const { return m_ColorHighlighted; }
    int GetColumns() const { return m_nColumns; }
    void SetColumns(int columns) { m_nColumns = columns; }
    QSize GetColorBoxSize() const { return m_sizeBox; }
    // Stores the size scaled by the display's image scale (to the nearest
    // pixel); the palette's icons take it, 3 pixels lower with column ranges.
    void SetColorBoxSize(QSize size);
    QSize GetIconSize() const;
    // The image scale (logical DPI / 96) the sizes are scaled with; a
    // positive value overrides it (tests), 0 uses the screen's.
    static void OverrideImageScale(double scale);
    // Nothing once colour groups were added; a palette makes the boxes
    // 16 x 16 (before scaling) and gives the colours (null: the twenty
    // default ones).
    void SetPalette(const std::vector<std::uint32_t> *palette);
    // Takes the other button's colours, entries, texts, groups and sizes.
    void CopyFrom(const CMFCRibbonColorButtonEx &other);
    // Accessibility: the name is the button's text, the description the
    // current colour as "RGB(r, g, b)"; kept up to date on every change.
    void SetACCData();
    const std::vector<std::uint32_t> &ColumnRanges() const { return m_arContColumnsRanges; }
    // The palette's groups as AddColorsGroup made them (label, colour count).
    const std::vector<CMFCColorBarEx::ColorGroup> &ColorGroups() const { return m_groups; }
    bool IsSimpleButtonLook() const { return m_bSimpleButtonLook; }

    // A new colour: kept, and every button of the same command id follows.
    void UpdateColor(std::uint32_t color);
    void EnableAutomaticButton(const wchar_t *label, std::uint32_t automaticColor, bool enable = true,
                               const wchar_t *toolTip = nullptr, bool onTop = true, bool drawBorder = false);
    void EnableOtherButton(const wchar_t *label, const wchar_t *toolTip = nullptr);
    void SetDocumentColors(const wchar_t *label, const std::vector<std::uint32_t> &colors);
    void AddColorsGroup(const wchar_t *label, const std::vector<std::uint32_t> &colors, bool contiguousColumns = false);
    void RemoveAllColorGroups();
    // A palette colour, then a document colour, else -1.
    std::uint32_t GetColorByIndex(int index) const;
    void NotifyHighlightListItem(int index);
    // The tooltip of a palette colour: its name, else "Hex={rr,gg,bb}".
    static std::wstring GetIconToolTip(std::uint32_t color);
    static void SetColorName(std::uint32_t color, const std::wstring &name) { CMFCColorBarEx::SetColorName(color, name); }

    const std::vector<std::uint32_t> &Colors() const { return m_Colors; }
    const std::wstring &AutomaticToolTip() const { return m_strAutomaticButtonToolTip; }
    const std::wstring &OtherToolTip() const { return m_strOtherButtonToolTip; }
    bool IsAutomaticOnTop() const { return m_bIsAutomaticButtonOnTop; }

    // Opens the palette under the button.
    void OnShowPopupMenu();
    CMFCColorPopupMenuEx *Popup() const { return m_pPopup.data(); }
    // The entries of the last opened pop-up.
    const CMFCRibbonColorMenuButtonEx *AutomaticEntry() const { return m_pAutoEntry.get(); }
    const CMFCRibbonColorMenuButtonEx *OtherEntry() const { return m_pOtherEntry.get(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void SendCommand();
    unsigned m_id = 0;
    std::uint32_t m_Color = kAutomatic, m_ColorAutomatic = 0, m_ColorHighlighted = kAutomatic;
    std::vector<std::uint32_t> m_Colors, m_DocumentColors;
    std::vector<std::uint32_t> m_arContColumnsRanges;
    std::vector<CMFCColorBarEx::ColorGroup> m_groups; // the gallery's groups
    bool m_bIsAutomaticButton = false, m_bIsAutomaticButtonOnTop = true, m_bIsAutomaticButtonBorder = false;
    bool m_bIsOtherButton = false;
    std::wstring m_strAutomaticButtonLabel, m_strAutomaticButtonToolTip, m_strOtherButtonLabel,
        m_strOtherButtonToolTip, m_strDocumentColorsLabel;
    bool m_bHasGroups = false;
    QSize m_sizeBox{22, 22};
    bool m_bSimpleButtonLook = false;
    int m_nColumns = 5;
    QPointer<CMFCColorPopupMenuEx> m_pPopup;
    std::unique_ptr<CMFCRibbonColorMenuButtonEx> m_pAutoEntry, m_pOtherEntry;
};
