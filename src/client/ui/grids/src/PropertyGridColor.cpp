// The property grid's colour rows (see PropertyGrid.h): the colour value with
// its swatch and pop-up, and CMFCPropertyGridColorProperty.
#include <QCL_SoftwareUI/PropertyGrid.h>

#include <QCL_SoftwareUI/ColorBar.h>
#include <QCL_SoftwareUI/ImageTool.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cwchar>

// ---- CPropertyGridColorValue -------------------------------------------------------------

CPropertyGridColorValue::CPropertyGridColorValue(std::uint32_t colorRef, const std::vector<std::uint32_t> *palette)
    : m_Color(colorRef), m_ColorOrig(colorRef)
{
    // The skinned colour row passes a null palette here, so the choice of colours for that case
    // rests with InitColors.
    CMFCColorBarEx::InitColors(palette, m_colors);
}

// m_pPopup clears itself when the pop-up is destroyed first, and deleteLater lets a pop-up that is
// still handling an event finish it.
CPropertyGridColorValue::~CPropertyGridColorValue()
{
    // The pop-up belongs to the window system; a row that goes first closes it.
    if (m_pPopup)
        m_pPopup->deleteLater();
}

// The automatic colour is stored even when the button is disabled, because DrawSwatch and
// OpenPopup read m_ColorAutomatic either way. An empty label is what marks the button as absent,
// so a null text has the same effect as enable being false.
void CPropertyGridColorValue::EnableAutomaticButton(const wchar_t *text, std::uint32_t automatic, bool enable)
{
    m_ColorAutomatic = automatic;
    m_strAutoColor = enable && text ? text : L"";
}

void CPropertyGridColorValue::EnableOtherButton(const wchar_t *text, bool altDialog, bool enable)
{
    m_bStdColorDlg = !altDialog;
    m_strOtherColor = enable && text ? text : L"";
}

// Red sits in the low byte of the value and is written first: 0x00FF8000 has red 00, green 80 and
// blue ff and gives "0080ff". The automatic colour has no digits and shows its label instead.
std::wstring CPropertyGridColorValue::FormatColor() const
{
    if (m_Color == kAutomatic)
        return m_strAutoColor;
    // Six digits and the terminating null need seven of the eight places; the masks keep each
    // channel to two digits.
    wchar_t buf[8];
    std::swprintf(buf, 8, L"%02x%02x%02x", m_Color & 0xFF, (m_Color >> 8) & 0xFF, (m_Color >> 16) & 0xFF);
    return buf;
}

// Reads the digits in the order FormatColor writes them. Empty text is refused and leaves colorRef
// alone; channels with no digits stay 0, so "ff" alone gives pure red, 0x000000FF.
bool CPropertyGridColorValue::ParseColorText(const std::wstring &text, std::uint32_t &colorRef)
{
    if (text.empty())
        return false;
    unsigned r = 0, g = 0, b = 0;
    std::swscanf(text.c_str(), L"%2x%2x%2x", &r, &g, &b);
    colorRef = (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
    return true;
}

void CPropertyGridColorValue::DrawSwatch(QPainter *dc, QRect valueCell) const
{
    const int h = valueCell.height();
    // The swatch is a square as wide as the cell is high, which is why the colour rows shift their
    // text right by that same height.
    QRect swatch(valueCell.left(), valueCell.top(), h, h);
    swatch.adjust(2, 2, -1, -1);
    dc->save();
    dc->fillRect(swatch, ui::ColorRefToQColor(m_Color == kAutomatic ? m_ColorAutomatic : m_Color));
    dc->setPen(Qt::black);
    dc->setBrush(Qt::NoBrush);
    // drawRect with a one-pixel pen reaches one pixel past the rectangle's right and bottom, so
    // the outline is shrunk by one to stay on the filled area.
    dc->drawRect(swatch.adjusted(0, 0, -1, -1));
    dc->restore();
}

// Places the editor between the swatch and the button. The button rectangle must be up to date
// before the call, since the editor ends one pixel to its left.
QRect CPropertyGridColorValue::ColorEditRect(const CMFCPropertyGridCtrl &grid, QRect row, QRect button, int margin)
{
    QRect edit = row.adjusted(0, 2, 0, -2);
    edit.setLeft(grid.GetListRect().left() + grid.GetLeftColumnWidth() + row.height() - margin + 4);
    edit.setRight(button.left() - 1);
    return edit;
}

// Builds the pop-up from the row's current colour and labels, then shows it. True means it is open
// and m_pPopup refers to it until the row's OnPopupClosed clears the pointer.
bool CPropertyGridColorValue::OpenPopup(CMFCPropertyGridCtrl *grid, QPoint screenPoint)
{
    auto *popup = new CMFCColorPopupMenuEx(m_colors, m_Color, nullptr, nullptr, nullptr, {}, m_nColumnsNumber,
                                           m_ColorAutomatic);
    popup->SetPropList(grid);
    CMFCColorBarEx *bar = popup->GetMenuBar();
    if (!m_strOtherColor.empty())
        bar->EnableOtherButton(m_strOtherColor.c_str(), !m_bStdColorDlg);
    if (!m_strAutoColor.empty())
        bar->EnableAutomaticButton(m_strAutoColor.c_str(), m_ColorAutomatic);
    // Set before Create, so that a focus change during opening already finds the pop-up in
    // FocusLeavesEdit and does not count as leaving the edit.
    m_pPopup = popup;
    if (!popup->Create(grid, screenPoint)) {
        m_pPopup = nullptr;
        popup->deleteLater();
        return false;
    }
    return true;
}

// Tells whether a focus change should end the edit. With the pop-up open, focus may go to it or to
// its children, and a null gaining widget counts as leaving; without it, null does not.
bool CPropertyGridColorValue::FocusLeavesEdit(QWidget *gaining) const
{
    if (m_pPopup)
        return gaining != m_pPopup.data() && !(gaining && m_pPopup->isAncestorOf(gaining));
    return gaining != nullptr;
}

// ---- CMFCPropertyGridColorProperty -------------------------------------------------------

CMFCPropertyGridColorProperty::CMFCPropertyGridColorProperty(const std::wstring &name, std::uint32_t colorRef,
                                                             const std::vector<std::uint32_t> *palette,
                                                             const std::wstring &description, std::uintptr_t data)
    : CMFCPropertyGridProperty(name, QVariant(static_cast<int>(colorRef)), description, data),
      CPropertyGridColorValue(colorRef, palette)
{
}

// Keeps the three copies of the colour in step: m_Color for drawing, m_varValue for the base row
// and the text of an open editor. It does not call OnPropertyChanged, unlike OnUpdateValue.
void CMFCPropertyGridColorProperty::SetColor(std::uint32_t colorRef)
{
    m_Color = colorRef;
    m_varValue = static_cast<int>(colorRef);
    Redraw();
    if (m_pWndInPlace)
        SetInPlaceText(FormatProperty());
}

void CMFCPropertyGridColorProperty::OnDrawValue(QPainter *dc, QRect rect)
{
    // While the edit is open it shows the text; a narrower edit (the
    // exported row's) would leave the drawn text peeking out around it.
    if (!m_pWndInPlace)
        CMFCPropertyGridProperty::OnDrawValue(dc, rect.adjusted(rect.height(), 0, 0, 0));
    DrawSwatch(dc, rect);
}

// The button comes first because ColorEditRect measures from it. A row without a grid has no
// columns to measure and gives the editor its full width.
void CMFCPropertyGridColorProperty::AdjustInPlaceEditRect(QRect &edit, QRect &spin)
{
    spin = QRect();
    AdjustButtonRect();
    if (!m_pWndList) {
        edit = m_Rect.adjusted(0, 2, 0, -2);
        return;
    }
    edit = ColorEditRect(*m_pWndList, m_Rect, m_rectButton);
}

// Replaces the base row's editor with a line edit that takes hex digits. A disabled row still
// opens one, but read-only.
bool CMFCPropertyGridColorProperty::OnEdit(const QPoint *)
{
    if (!m_pWndList)
        return false;
    QRect edit, spin;
    AdjustInPlaceEditRect(edit, spin);
    auto *line = new QLineEdit(m_pWndList->viewport());
    line->setFrame(false);
    // The pattern also accepts empty text, so the field can be cleared while typing;
    // ParseColorText later refuses it and the old colour stays.
    line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]*")), line));
    line->setGeometry(edit);
    line->setReadOnly(!m_bEnabled);
    // Stored before the text is set, since SetInPlaceText works on the current in-place editor.
    m_pWndInPlace = line;
    SetInPlaceText(FormatProperty());
    line->setFont(m_bIsModified && m_pWndList->IsMarkModifiedProperties() ? m_pWndList->GetBoldFont()
                                                                          : m_pWndList->font());
    line->show();
    line->setFocus(Qt::OtherFocusReason);
    m_bInPlaceEdit = true;
    return true;
}

// Takes the typed colour and notifies the grid when it differs from the current one. Empty text
// also returns true: the old colour is kept and the edit is not held open.
bool CMFCPropertyGridColorProperty::OnUpdateValue()
{
    if (!m_pWndInPlace)
        return false;
    std::uint32_t colour = 0;
    if (ParseColorText(InPlaceText(), colour) && colour != m_Color) {
        m_Color = colour;
        m_varValue = static_cast<int>(colour);
        if (m_pWndList)
            m_pWndList->OnPropertyChanged(this);
    }
    return true;
}

void CMFCPropertyGridColorProperty::SetOriginalValue(const QVariant &value)
{
    CMFCPropertyGridProperty::SetOriginalValue(value);
    // m_ColorOrig repeats the original value as a colour, because ResetOriginalValue restores
    // m_Color from it.
    m_ColorOrig = static_cast<std::uint32_t>(value.toInt());
}

void CMFCPropertyGridColorProperty::ResetOriginalValue()
{
    CMFCPropertyGridProperty::ResetOriginalValue();
    m_Color = m_ColorOrig;
}

// The button stays drawn as pressed after this returns; OnPopupClosed releases it.
void CMFCPropertyGridColorProperty::OnClickButton(QPoint)
{
    if (!m_pWndList)
        return;
    m_bButtonIsDown = true;
    Redraw();
    AdjustButtonRect();
    // The pop-up opens one pixel below the button, with its left edge at the value column, and
    // needs screen coordinates.
    OpenPopup(m_pWndList, m_pWndList->viewport()->mapToGlobal(QPoint(
                              m_pWndList->GetListRect().left() + m_pWndList->GetLeftColumnWidth() + 1,
                              m_rectButton.bottom() + 1)));
}

void CMFCPropertyGridColorProperty::OnPopupClosed()
{
    m_pPopup = nullptr;
    m_bButtonIsDown = false;
    Redraw();
}
