// The colour buttons (see ColorButtons.h).
#include <QCL_SoftwareUI/ColorButtons.h>
#include <QCL_SoftwareUI/ImageTool.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cassert>
#include <memory>
#include <cstdio>
#include <map>
#include <set>

namespace {

// Erases every '&', so a label such as "&More" becomes "More" and a doubled "&&" vanishes
// completely. The text is taken by value, which leaves the caller's label with its markers.
std::wstring WithoutAmpersands(std::wstring text)
{
    text.erase(std::remove(text.begin(), text.end(), L'&'), text.end());
    return text;
}

// The twenty colours of the system's default palette (the colour bar's).
std::vector<std::uint32_t> DefaultRibbonColors()
{
    std::vector<std::uint32_t> colors;
    CMFCColorBarEx::InitColors(nullptr, colors);
    return colors;
}

// Ribbon colour buttons by command id: buttons of one id are kept in step.
std::map<unsigned, std::set<CMFCRibbonColorButtonEx *>> &RibbonRegistry()
{
    // Built on first use, so it exists whichever button is constructed first. The sets hold plain
    // pointers and own nothing: the constructor adds a button and the destructor removes it.
    static std::map<unsigned, std::set<CMFCRibbonColorButtonEx *>> registry;
    return registry;
}

} // namespace

// ---- CMFCColorButtonEx --------------------------------------------------------------------

CMFCColorButtonEx::CMFCColorButtonEx(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

QSize CMFCColorButtonEx::sizeHint() const { return {90, 24}; }

void CMFCColorButtonEx::SetPalette(const std::vector<std::uint32_t> *palette)
{
    CMFCColorBarEx::InitColors(palette, m_Colors);
}

// With calcOnly the size is only reported; otherwise the widget is resized to it as well. The
// width is the hint's 90 plus the style's menu indicator.
QSize CMFCColorButtonEx::SizeToContent(bool calcOnly)
{
    QSize size = sizeHint();
    size.rwidth() += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, this);
    if (!calcOnly)
        resize(size);
    return size;
}

// Stores and repaints without telling anyone; UpdateColor is the variant that also notifies the
// parent.
void CMFCColorButtonEx::SetColor(std::uint32_t color)
{
    m_Color = color;
    update();
}

void CMFCColorButtonEx::UpdateColor(std::uint32_t color)
{
    SetColor(color);
    // The control id is cut to its low 16 bits, so the upper word of the first parameter is zero,
    // and the second parameter carries this button's pointer. There is no test for an unchanged
    // colour, so setting the same one again notifies again.
    if (parentWidget())
        ui::SendMessage(parentWidget(), ui::WM_COMMAND, static_cast<std::uintptr_t>(ui::GetCtrlId(this) & 0xFFFF),
                        reinterpret_cast<std::intptr_t>(this));
}

void CMFCColorButtonEx::EnableAutomaticButton(const wchar_t *label, std::uint32_t automaticColor, bool)
{
    // A null label becomes empty, and an empty label makes ColorArea and paintEvent use the
    // full-width swatch without a caption.
    m_strAutoColor = label ? label : L"";
    m_ColorAutomatic = automaticColor;
}

void CMFCColorButtonEx::EnableOtherButton(const wchar_t *label, bool altDialog, bool)
{
    m_strOtherColor = label ? label : L"";
    m_bAltColorDlg = altDialog;
}

// An empty or null label removes the document colours. A label without a list trips the assert in
// debug builds; with asserts off the call leaves the earlier label and colours in place.
void CMFCColorButtonEx::SetDocumentColors(const wchar_t *label, const std::list<std::uint32_t> *colors)
{
    const std::wstring text = label ? label : L"";
    assert((text.empty() || colors) && "document colours without a list");
    if (!text.empty() && !colors)
        return;
    m_lstDocColors.clear();
    m_strDocColors = text;
    if (!text.empty())
        m_lstDocColors = *colors;
}

// The result can still be kAutomatic when the automatic colour itself has that value; paintEvent
// then leaves the swatch unfilled.
std::uint32_t CMFCColorButtonEx::ShownColor() const { return m_Color == kAutomatic ? m_ColorAutomatic : m_Color; }

// The swatch normally takes everything left of the arrow, but shrinks to a square as wide as the
// button is high when the automatic caption needs room. For a 90x24 button with a 12 pixel
// indicator, arrow is 20 and the area 70 wide; with the caption it becomes 24 wide, and 20x20
// after the inset.
QRect CMFCColorButtonEx::ColorArea() const
{
    const int arrow = style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, this) + 8;
    QRect area(0, 0, std::max(0, width() - arrow), height());
    if (m_Color == kAutomatic && !m_strAutoColor.empty())
        area.setWidth(std::min(area.width(), height()));
    return area.adjusted(2, 2, -2, -2);
}

void CMFCColorButtonEx::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOptionButton option;
    option.initFrom(this);
    p.fillRect(rect(), palette().button());
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &p, this);
    const int arrow = style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, this) + 8;
    QRect area = ColorArea();
    if (m_Color == kAutomatic && !m_strAutoColor.empty()) {
        // The caption starts where ColorArea's square ends and stops before the arrow. A 90x24
        // button with arrow at 20 leaves it 46 pixels; longer text is elided.
        const QRect text(height(), 0, std::max(0, width() - arrow - height()), height());
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(text, Qt::AlignCenter | Qt::TextSingleLine,
                   fontMetrics().elidedText(QString::fromStdWString(m_strAutoColor), Qt::ElideRight, text.width()));
    }
    // Two frames, then the colour (none for -1 or while disabled).
    p.setPen(palette().color(QPalette::Dark));
    // A one pixel pen makes drawRect cover one pixel more to the right and bottom than the
    // rectangle's size, hence the -1 here and for the inner frame.
    p.drawRect(area.adjusted(0, 0, -1, -1));
    area.adjust(1, 1, -1, -1);
    p.setPen(palette().color(QPalette::Light));
    p.drawRect(area.adjusted(0, 0, -1, -1));
    area.adjust(1, 1, -1, -1);
    if (ShownColor() != kAutomatic && isEnabled())
        p.fillRect(area, ui::ColorRefToQColor(ShownColor()));
    QStyleOption arrowOption;
    arrowOption.initFrom(this);
    arrowOption.rect = QRect(width() - arrow, 0, arrow, height()).adjusted(2, 2, -2, -2);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrowOption, &p, this);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // Asked for afresh because the local area has been shrunk by the two frames.
        focus.rect = ColorArea();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

// Opens the popup on the press itself. The base handler is not called, so a left press does not
// start QAbstractButton's own press and click cycle.
void CMFCColorButtonEx::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    OnShowColorPopup();
}

// Space is taken here before the base class can treat it as a click; keys other than Space and
// Down keep their normal handling.
void CMFCColorButtonEx::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Down) {
        OnShowColorPopup();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---- CMFCRibbonColorButtonEx --------------------------------------------------------------

namespace {

// Zero means no override, in which case SetColorBoxSize uses the widget's logical DPI.
double &ImageScaleOverride()
{
    static double scale = 0;
    return scale;
}

} // namespace

// Takes effect at the next SetColorBoxSize call; box sizes already computed stay as they are.
void CMFCRibbonColorButtonEx::OverrideImageScale(double scale) { ImageScaleOverride() = scale; }

CMFCRibbonColorButtonEx::CMFCRibbonColorButtonEx(QWidget *parent) : CMFCRibbonColorButtonEx(0, {}, kAutomatic, parent) {}

CMFCRibbonColorButtonEx::CMFCRibbonColorButtonEx(unsigned id, const std::wstring &text, std::uint32_t color,
                                                 QWidget *parent)
    : QToolButton(parent), m_id(id), m_Color(color), m_Colors(DefaultRibbonColors())
{
    setText(QString::fromStdWString(text));
    setPopupMode(QToolButton::InstantPopup);
    // UpdateColor and the destructor look the button up by m_id, so the id must stay the same
    // while it is registered, or a stale pointer would remain in the old set.
    RibbonRegistry()[m_id].insert(this);
    connect(this, &QToolButton::clicked, this, &CMFCRibbonColorButtonEx::OnShowPopupMenu);
    SetColorBoxSize(QSize(22, 22));
    SetACCData();
}

// Expects a size for 96 DPI and stores it scaled and rounded: at 120 DPI the factor is 1.25 and 22
// becomes 27.5, stored as 28. Passing an already scaled size back in would scale it twice.
void CMFCRibbonColorButtonEx::SetColorBoxSize(QSize size)
{
    const double scale = ImageScaleOverride() > 0 ? ImageScaleOverride() : logicalDpiX() / 96.0;
    if (scale > 0 && scale != 1.0)
        size = QSize(int(size.width() * scale + 0.5), int(size.height() * scale + 0.5));
    m_sizeBox = size;
}

QSize CMFCRibbonColorButtonEx::GetIconSize() const
{
    // Icons of a column range sit without vertical gaps.
    if (m_bHasGroups && !m_arContColumnsRanges.empty())
        return QSize(m_sizeBox.width(), m_sizeBox.height() - 3);
    return m_sizeBox;
}

// Ignored while colour groups exist, because m_Colors then holds the groups' colours and must
// match the counts in m_groups. A custom palette also switches to 16 pixel boxes, while null
// restores the default colours and leaves the box size alone.
void CMFCRibbonColorButtonEx::SetPalette(const std::vector<std::uint32_t> *palette)
{
    if (m_bHasGroups)
        return;
    if (palette)
        SetColorBoxSize(QSize(16, 16));
    CMFCColorBarEx::InitColors(palette, m_Colors);
}

// Takes over colour, palette and labels, but the id, the text and any open popup stay this
// button's own. Buttons sharing the id are not updated. The box size is copied directly since it
// is already scaled.
void CMFCRibbonColorButtonEx::CopyFrom(const CMFCRibbonColorButtonEx &other)
{
    if (&other == this)
        return;
    m_Color = other.m_Color;
    m_ColorAutomatic = other.m_ColorAutomatic;
    m_Colors = other.m_Colors;
    m_DocumentColors = other.m_DocumentColors;
    m_arContColumnsRanges = other.m_arContColumnsRanges;
    m_groups = other.m_groups;
    m_bIsAutomaticButton = other.m_bIsAutomaticButton;
    m_bIsAutomaticButtonOnTop = other.m_bIsAutomaticButtonOnTop;
    m_bIsAutomaticButtonBorder = other.m_bIsAutomaticButtonBorder;
    m_bIsOtherButton = other.m_bIsOtherButton;
    m_strAutomaticButtonLabel = other.m_strAutomaticButtonLabel;
    m_strAutomaticButtonToolTip = other.m_strAutomaticButtonToolTip;
    m_strOtherButtonLabel = other.m_strOtherButtonLabel;
    m_strOtherButtonToolTip = other.m_strOtherButtonToolTip;
    m_strDocumentColorsLabel = other.m_strDocumentColorsLabel;
    m_bHasGroups = other.m_bHasGroups;
    m_sizeBox = other.m_sizeBox;
    m_bSimpleButtonLook = other.m_bSimpleButtonLook;
    SetACCData();
    update();
}

// Colours keep red in the lowest byte, so 0x000080FF reads "RGB(255, 128, 0)". The strings are
// snapshots, which is why each change of m_Color in this class is followed by a call here.
void CMFCRibbonColorButtonEx::SetACCData()
{
    setAccessibleName(text());
    // Automatic (-1) reads as its bytes: "RGB(255, 255, 255)".
    setAccessibleDescription(QStringLiteral("RGB(%1, %2, %3)")
                                 .arg(m_Color & 0xFF)
                                 .arg((m_Color >> 8) & 0xFF)
                                 .arg((m_Color >> 16) & 0xFF));
}

CMFCRibbonColorButtonEx::~CMFCRibbonColorButtonEx()
{
    // Unregistering keeps UpdateColor on a button of the same id from reaching a destroyed one.
    // The map entry goes with its last button, and the reference must not be used after that.
    auto &group = RibbonRegistry()[m_id];
    group.erase(this);
    if (group.empty())
        RibbonRegistry().erase(m_id);
    if (m_pPopup)
        m_pPopup->close();
}

// Changes this button alone; others with the same id keep their colour and no command is sent.
void CMFCRibbonColorButtonEx::SetColor(std::uint32_t color)
{
    m_Color = color;
    SetACCData();
    update();
}

// Spreads a new colour to all buttons of the id and closes the popup. An unchanged colour returns
// at once, so neither happens. Sending the command is left to the caller.
void CMFCRibbonColorButtonEx::UpdateColor(std::uint32_t color)
{
    if (m_Color == color)
        return;
    m_Color = color;
    SetACCData();
    // The others' fields are written directly rather than through their UpdateColor, which would
    // walk the same set again for each of them.
    for (CMFCRibbonColorButtonEx *other : RibbonRegistry()[m_id])
        if (other != this) {
            other->m_Color = color;
            other->SetACCData();
            other->update();
        }
    if (m_pPopup)
        m_pPopup->close();
    update();
}

void CMFCRibbonColorButtonEx::EnableAutomaticButton(const wchar_t *label, std::uint32_t automaticColor, bool enable,
                                                    const wchar_t *toolTip, bool onTop, bool drawBorder)
{
    // Must come before the tooltip line, which falls back to this label: "&Automatic" without a
    // tooltip gives "Automatic". When disabled, the label is emptied but the colour and flags
    // below are still stored.
    m_strAutomaticButtonLabel = enable && label ? label : L"";
    m_strAutomaticButtonToolTip = WithoutAmpersands(toolTip ? toolTip : m_strAutomaticButtonLabel);
    m_ColorAutomatic = automaticColor;
    m_bIsAutomaticButton = enable;
    m_bIsAutomaticButtonOnTop = onTop;
    m_bIsAutomaticButtonBorder = drawBorder;
}

void CMFCRibbonColorButtonEx::EnableOtherButton(const wchar_t *label, const wchar_t *toolTip)
{
    // Only a null label switches the entry off; an empty string leaves it enabled without text.
    m_bIsOtherButton = label != nullptr;
    m_strOtherButtonLabel = label ? label : L"";
    m_strOtherButtonToolTip = WithoutAmpersands(toolTip ? toolTip : m_strOtherButtonLabel);
}

void CMFCRibbonColorButtonEx::SetDocumentColors(const wchar_t *label, const std::vector<std::uint32_t> &colors)
{
    // A null label is stored as a single blank. Whether the popup receives the label depends on
    // the colours: OnShowPopupMenu passes null when the list is empty.
    m_strDocumentColorsLabel = label ? label : L" ";
    m_DocumentColors = colors;
}

// The first group replaces the current palette and later ones are appended, so m_Colors is the
// groups' colours in order and m_groups holds their counts. Empty groups are skipped, which also
// keeps the last index computed below valid.
void CMFCRibbonColorButtonEx::AddColorsGroup(const wchar_t *label, const std::vector<std::uint32_t> &colors,
                                             bool contiguousColumns)
{
    if (colors.empty())
        return;
    if (!m_bHasGroups) {
        m_Colors.clear();
        m_arContColumnsRanges.clear();
        m_groups.clear();
    }
    // Index of the group's first colour, taken before the insert. A range packs the first index in
    // the low word and the last in the high word: five colours added after ten give 10 and 14,
    // stored as 0x000E000A. Both indexes must fit in 16 bits.
    const auto first = static_cast<std::uint32_t>(m_Colors.size());
    m_Colors.insert(m_Colors.end(), colors.begin(), colors.end());
    m_groups.push_back({label ? label : L"", static_cast<int>(colors.size())});
    if (contiguousColumns)
        m_arContColumnsRanges.push_back((first & 0xFFFF) | ((static_cast<std::uint32_t>(m_Colors.size() - 1) & 0xFFFF) << 16));
    m_bHasGroups = true;
}

// Leaves the palette empty rather than restoring the default colours; with the flag cleared,
// SetPalette works again and can refill it.
void CMFCRibbonColorButtonEx::RemoveAllColorGroups()
{
    m_Colors.clear();
    m_arContColumnsRanges.clear();
    m_groups.clear();
    m_bHasGroups = false;
}

// Indexes run through the palette first and then the document colours. With 20 and 3 of them, 21
// is the second document colour, while 23 or a negative index yields kAutomatic.
std::uint32_t CMFCRibbonColorButtonEx::GetColorByIndex(int index) const
{
    if (index < 0)
        return kAutomatic;
    const auto i = static_cast<std::size_t>(index);
    if (i < m_Colors.size())
        return m_Colors[i];
    // The subtraction cannot wrap, since i is at least the palette size here.
    if (i - m_Colors.size() < m_DocumentColors.size())
        return m_DocumentColors[i - m_Colors.size()];
    return kAutomatic;
}

void CMFCRibbonColorButtonEx::NotifyHighlightListItem(int index) { m_ColorHighlighted = GetColorByIndex(index); }

// Colours without a name are shown as hex bytes, red first: 0x00FF8000 gives "Hex={00,80,FF}".
std::wstring CMFCRibbonColorButtonEx::GetIconToolTip(std::uint32_t color)
{
    const std::wstring name = CMFCColorBarEx::GetColorName(color);
    if (!name.empty())
        return name;
    wchar_t buf[64];
    std::swprintf(buf, 64, L"Hex={%02X,%02X,%02X}", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    return buf;
}

void CMFCRibbonColorButtonEx::SendCommand()
{
    // window() returns the widget itself when it is top level, so a button without an enclosing
    // window sends nothing.
    if (QWidget *w = window(); w && w != this)
        ui::SendMessage(w, ui::WM_COMMAND, m_id, reinterpret_cast<std::intptr_t>(this));
}

// Rebuilds the popup and its extra entries on every opening, so they reflect the current labels,
// colours and groups. A popup still open from before is closed first.
void CMFCRibbonColorButtonEx::OnShowPopupMenu()
{
    m_ColorHighlighted = kAutomatic;
    if (m_pPopup)
        m_pPopup->close();
    m_pAutoEntry.reset();
    m_pOtherEntry.reset();
    if (m_bIsOtherButton)
        m_pOtherEntry = std::make_unique<CMFCRibbonColorMenuButtonEx>(2, this, m_strOtherButtonLabel,
                                                                      m_strOtherButtonToolTip, false);
    if (m_bIsAutomaticButton)
        m_pAutoEntry = std::make_unique<CMFCRibbonColorMenuButtonEx>(1, this, m_strAutomaticButtonLabel,
                                                                     m_strAutomaticButtonToolTip, m_Color == kAutomatic);
    const std::list<std::uint32_t> docs(m_DocumentColors.begin(), m_DocumentColors.end());
    // A null label tells the popup that the automatic, other or document part is not wanted.
    auto *popup = new CMFCColorPopupMenuEx(
        m_Colors, m_Color, m_bIsAutomaticButton ? m_strAutomaticButtonLabel.c_str() : nullptr,
        m_bIsOtherButton ? m_strOtherButtonLabel.c_str() : nullptr,
        m_DocumentColors.empty() ? nullptr : m_strDocumentColorsLabel.c_str(), docs, m_nColumns, m_ColorAutomatic, m_id);
    // The palette as a gallery: the groups added (without any, one unnamed
    // group of all colours) in boxes of the icon size.
    std::vector<CMFCColorBarEx::ColorGroup> groups = m_groups;
    if (!m_bHasGroups)
        groups = {{std::wstring(), static_cast<int>(m_Colors.size())}};
    popup->GetMenuBar()->SetGalleryLayout(std::move(groups), m_arContColumnsRanges, GetIconSize(),
                                          m_bIsAutomaticButtonOnTop);
    // The handler belongs to the popup's bar and may run after the button is gone, so it holds a
    // guarded pointer instead of this.
    QPointer<CMFCRibbonColorButtonEx> self(this);
    popup->GetMenuBar()->SetColorHandler([self](std::uint32_t color) {
        if (!self)
            return;
        // The colour is set before the command goes out, so a receiver that reads the button sees
        // the new value. Picking the current colour again makes UpdateColor return early, but the
        // command is still sent.
        self->UpdateColor(color);
        self->SendCommand();
    });
    // Stored before the popup is created on screen, so UpdateColor can already close it.
    m_pPopup = popup;
    popup->Create(this, mapToGlobal(rect().bottomLeft()));
}

void CMFCRibbonColorButtonEx::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    if (m_bSimpleButtonLook)
        return;
    // The colour strip under the image.
    QPainter p(this);
    // For a 40x40 button this is x 4, y 31, 32 wide and 5 high, leaving four pixels free below.
    const QRect strip(4, height() - 9, width() - 8, 5);
    // A disabled button gets a dark strip whatever its colour. An enabled one gets none if both
    // the colour and its automatic substitute are kAutomatic.
    if (!isEnabled())
        p.fillRect(strip, palette().color(QPalette::Dark));
    else if (m_Color != kAutomatic || m_ColorAutomatic != kAutomatic)
        p.fillRect(strip, ui::ColorRefToQColor(m_Color == kAutomatic ? m_ColorAutomatic : m_Color));
    // The outline is tied to the automatic state alone, so it appears even when no strip was
    // filled.
    if (m_bIsAutomaticButtonBorder && m_Color == kAutomatic) {
        p.setPen(QColor(197, 197, 197));
        p.drawRect(strip.adjusted(0, 0, -1, -1));
    }
}
