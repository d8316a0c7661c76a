// The skinned button: strips, colour keys, painters and the mouse states.
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QFontMetrics>
#include <QStyleOptionButton>

#include <algorithm>

// Draws push buttons, check boxes, radio buttons and toggles from image strips whose cells stand
// for the button's states. paintEvent gathers the state bits, DrawItem lays down background and
// border, OnDraw picks the painter for the kind of button, and captions go through OnDrawText,
// with m_last recording the cell and text last chosen. The mouse and key handlers keep their own
// pressed and hover flags and end in Click, which changes the check state, tells the parent and
// then emits clicked. Default strips are merely marked as pending at creation and are read when
// first needed.
int CSUIButton::m_bZARNTheme = 1;

namespace {

QColor BtnColor(std::uint32_t colorRef) { return ui::ColorRefToQColor(colorRef); }

// One bit for each strip in m_pendingStrips. A set bit means the default picture is still to be
// read and will overwrite whatever the strip holds.
constexpr unsigned kPendingPush = 1, kPendingCheck = 2, kPendingToggle = 4, kPendingRadio = 8;

} // namespace

CSUIButton::CSUIButton(QWidget *parent) : QPushButton(parent), m_fontId(ui::GlobalManager::m_iDefaultFontId)
{
    for (int s = 0; s < 4; ++s) {
        m_textKeys[s] = L"clr_txt_noraml";
        // The background keys form two sets of four: the painters read index 0 for the plain look
        // and index 4 for a checked radio button.
        m_bkKeys[s] = L"clr_lbl_bk_noraml";
        m_bkKeys[s + 4] = L"clr_btn_bk_hot";
    }
    // Without tracking, Qt sends move events just while a button is held, and the hover highlight
    // in mouseMoveEvent would not appear.
    setMouseTracking(true);
    // An auto-default button in a dialog would take the Enter key.
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
    InitZARNBTN();
}

CSUIButton::~CSUIButton() = default;

// ---- Creation ---------------------------------------------------------------------------

void CSUIButton::Classify(std::uint32_t style)
{
    // The low four bits hold one kind as a number, not as separate flags, so the value is compared
    // whole.
    const std::uint32_t kind = style & 0xF;
    m_isCheckBox = kind == ui::BS_CHECKBOX || kind == ui::BS_AUTOCHECKBOX;
    m_isRadio = kind == ui::BS_RADIOBUTTON || kind == ui::BS_AUTORADIOBUTTON;
    // Click changes the check state of the automatic kinds alone; for the others the owner has to
    // call SetCheck.
    m_autoCheck = kind == ui::BS_AUTOCHECKBOX || kind == ui::BS_AUTORADIOBUTTON;
    m_groupStart = (style & ui::WS_GROUP) != 0;
    if (m_isCheckBox)
        m_border = false;
}

void CSUIButton::InitZARNBTN()
{
    SetStyle0();
    if (m_bZARNTheme)
        m_transparent = true;
    if (m_isCheckBox)
        m_border = false;
}

CSUIButton *CSUIButton::CreateBtn(const QRect &rect, QWidget *parent, unsigned id, const wchar_t *text,
                                  std::uint32_t style)
{
    ui::PlaceControl(this, parent, rect, static_cast<int>(id));
    setText(QString::fromWCharArray(text ? text : L""));
    Classify(style);
    // This marks the default strips as pending again, so pictures must be set after creation: the
    // next draw reads the default over one that was set earlier.
    InitZARNBTN();
    show();
    return this;
}

CSUIButton *CSUIButton::CreatePushButton(const QRect &rect, QWidget *parent, unsigned id, const wchar_t *text,
                                         std::uint32_t style)
{
    return CreateBtn(rect, parent, id, text, style);
}

CSUIButton *CSUIButton::CreateCheckBox(const QRect &rect, QWidget *parent, unsigned id, const wchar_t *text,
                                       std::uint32_t style)
{
    return CreateBtn(rect, parent, id, text, style);
}

CSUIButton *CSUIButton::CreateRadioButton(const QRect &rect, QWidget *parent, unsigned id, const wchar_t *text,
                                          std::uint32_t style, bool group)
{
    // Without group, a WS_GROUP bit already present in style still counts.
    return CreateBtn(rect, parent, id, text, group ? (style | ui::WS_GROUP) : style);
}

// ---- Pictures ---------------------------------------------------------------------------

void CSUIButton::SetZARNImage(const wchar_t *path, unsigned margin, unsigned count, int horizontal)
{
    // Clearing the bit keeps the next draw from reading the default over this picture.
    m_pendingStrips &= ~kPendingPush;
    CSUIAutoChangeInstance change;
    CSUIImageTool::LoadImageFromFile(&m_pushStrip, path);
    m_pushMargin = margin;
    // The strip's size is divided by this count, so 0 is raised to 1.
    m_pushCount = std::max(count, 1u);
    // One layout flag serves the push, check, radio and toggle strips and the attached picture, so
    // a change here affects how each of them is cut.
    m_horizontal = horizontal;
}

void CSUIButton::SetZARNImage(const wchar_t *type, unsigned id, unsigned margin, unsigned count, int horizontal)
{
    m_pendingStrips &= ~kPendingPush;
    CSUIAutoChangeInstance change;
    CSUIImageTool::LoadImageFromResource(&m_pushStrip, type, id);
    m_pushMargin = margin;
    m_pushCount = std::max(count, 1u);
    m_horizontal = horizontal;
}

void CSUIButton::SetAutoImage(const wchar_t *image, const wchar_t *image2, bool imageStyle)
{
    m_imageStyle = imageStyle;
    CSUIImageTool::LoadImageFromFile(&m_autoImage, image);
    // Without a second picture the earlier one stays; if there is none, ZARNDrawNormalBtn uses the
    // first picture in each state.
    if (image2 && *image2)
        CSUIImageTool::LoadImageFromFile(&m_autoImage2, image2);
}

void CSUIButton::LoadStripStyle(QImage &strip, unsigned &count, const std::wstring &image, int cells, int fontId,
                                bool horizontal)
{
    m_fontId = fontId;
    // An empty path or a count of zero or less changes the font alone and keeps the current strip,
    // its count and the layout.
    if (!image.empty() && cells > 0) {
        // The strip is recognised by its address, so that just its own default is cancelled.
        m_pendingStrips &= ~(&strip == &m_checkStrip ? kPendingCheck : &strip == &m_radioStrip ? kPendingRadio : 0u);
        CSUIImageTool::LoadImageFromFile(&strip, image.c_str());
        count = static_cast<unsigned>(cells);
        m_horizontal = horizontal ? 1 : 0;
    }
}

void CSUIButton::SetCheckBoxBtnStyle(int style, const std::wstring &image, int count, int fontId, bool horizontal)
{
    m_checkStyle = style;
    LoadStripStyle(m_checkStrip, m_checkCount, image, count, fontId, horizontal);
}

void CSUIButton::SetRadioBtnStyle(int style, const std::wstring &image, int count, int fontId, bool horizontal)
{
    m_radioStyle = style;
    LoadStripStyle(m_radioStrip, m_radioCount, image, count, fontId, horizontal);
}

void CSUIButton::SetStyle0()
{
    // Each is read when first drawn (LoadPendingStrip).
    m_pendingStrips = kPendingPush | kPendingCheck | kPendingToggle | kPendingRadio;
}

void CSUIButton::LoadPendingStrip(const QImage &strip)
{
    // The reference serves to tell which strip is meant; the table supplies the writable pointer.
    // An image that is not one of the four members matches no entry and nothing is read.
    if (m_pendingStrips == 0)
        return;
    struct Default {
        QImage *strip;
        unsigned bit;
        const wchar_t *file;
    };
    const Default defaults[] = {
        {&m_pushStrip, kPendingPush, L"Skin\\common\\Button\\btn_1.png"},
        {&m_checkStrip, kPendingCheck, L"Skin\\common\\Button\\checkbox1.png"},
        {&m_toggleStrip, kPendingToggle, L"Skin\\common\\Button\\btn_switch.png"},
        {&m_radioStrip, kPendingRadio, L"Skin\\common\\Button\\radiobutton_1.png"},
    };
    for (const Default &d : defaults)
        if (d.strip == &strip && (m_pendingStrips & d.bit)) {
            // The bit goes before the load, so a default that can't be read is tried once and not
            // again at each paint.
            m_pendingStrips &= ~d.bit;
            CSUIImageTool::LoadImageFromFile(d.strip, d.file);
        }
}

void CSUIButton::SetStyle1()
{
    // The toggle bit is left alone because no toggle picture is loaded here; its default is still
    // read when first drawn.
    m_pendingStrips &= ~(kPendingPush | kPendingCheck | kPendingRadio);
    CSUIAutoChangeInstance change;
    CSUIImageTool::LoadImageFromResource(&m_pushStrip, L"PNG", 7048);
    CSUIImageTool::LoadImageFromResource(&m_checkStrip, L"PNG", 7038);
    CSUIImageTool::LoadImageFromResource(&m_radioStrip, L"PNG", 7039);
}

void CSUIButton::LoadZARNImagePage()
{
    m_pendingStrips &= ~(kPendingPush | kPendingCheck | kPendingRadio);
    CSUIAutoChangeInstance change;
    CSUIImageTool::LoadImageFromResource(&m_pushStrip, L"PNG", 7049);
    CSUIImageTool::LoadImageFromResource(&m_checkStrip, L"PNG", 7038);
    CSUIImageTool::LoadImageFromResource(&m_radioStrip, L"PNG", 7039);
}

void CSUIButton::SetToggle(bool on)
{
    m_toggle = on;
    // The toggle strip is cut with the check-box count: cell 0 is off and cell 1 is on.
    m_checkCount = 2;
}

void CSUIButton::SetAttachIMG(const QImage *image, int offset)
{
    // Just the pointer is kept, so the image must stay alive for as long as the button may paint
    // it.
    m_attached = image;
    m_attachedOffset = offset;
}

void CSUIButton::ZARNSize2Image()
{
    // The cell size comes from the picture, so a pending default has to be read first. Check boxes
    // and radio buttons keep their size, since their cell covers a part of the button in the plain
    // looks.
    LoadPendingStrip(m_pushStrip);
    if (m_isCheckBox || m_isRadio || m_pushStrip.isNull())
        return;
    resize(StripCell(m_pushStrip, m_pushCount, 0, m_horizontal != 0).size());
}

void CSUIButton::SetIsBorder(bool on, int, std::uint32_t colorRef)
{
    m_border = on;
    m_borderColor = colorRef;
    m_borderWidth = 1;
}

void CSUIButton::SetIsRecordParentBkByState(bool on)
{
    m_recordByState = on;
    m_defaultBackground = false;
}

void CSUIButton::DrawTransparent(int mode)
{
    if (mode == 1) {
        update();
        setEnabled(false);
        setEnabled(true);
    }
}

void CSUIButton::PaintTransparentBk(QPainter *) {}

void CSUIButton::SetCheck(bool checked)
{
    // Neither the parent nor the clicked signal hears of this, which lets Click clear the other
    // radio buttons of a group quietly.
    m_checked = checked;
    update();
}

QRect CSUIButton::StripCell(const QImage &strip, unsigned count, int index, bool horizontal)
{
    if (count == 0)
        count = 1;
    // An index outside the strip shows cell 0, so a strip with three cells still draws something
    // for state 3.
    if (index < 0 || static_cast<unsigned>(index) >= count)
        index = 0;
    if (horizontal) {
        // The division drops the remainder: a strip 130 wide with 4 cells gives cells of 32, cell
        // 2 starts at 64 and the last two columns are not used.
        const int w = strip.width() / static_cast<int>(count);
        return QRect(w * index, 0, w, strip.height());
    }
    const int h = strip.height() / static_cast<int>(count);
    return QRect(0, h * index, strip.width(), h);
}

// ---- Painting ---------------------------------------------------------------------------

unsigned CSUIButton::ItemState() const
{
    // Hover has no bit here; the painters read m_highlighted directly.
    unsigned state = 0;
    if (m_pushed)
        state |= ui::ODS_SELECTED;
    if (!isEnabled())
        state |= ui::ODS_DISABLED;
    if (m_checked)
        state |= ui::ODS_CHECKED;
    if (hasFocus())
        state |= ui::ODS_FOCUS;
    return state;
}

void CSUIButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    DrawItem(&painter, ui::CRect(rect()), ItemState());
}

void CSUIButton::DrawItem(QPainter *dc, const ui::CRect &rect, unsigned state)
{
    ui::CRect r = rect;
    // Qt composes the parent below a transparent button: the default
    // background is the only fill.
    if (m_defaultBackground)
        OnFillBackground(dc, r);
    else if (m_transparent)
        PaintTransparentBk(dc);
    if (m_border) {
        OnDrawBorder(dc, r, state);
        // The content gets the smaller rectangle so that it doesn't paint over the border just
        // drawn. The focus frame comes last, on top of the content.
        r.DeflateRect(m_borderWidth);
    }
    OnDraw(dc, r, state);
    if (m_focusBorderOn && (state & ui::ODS_FOCUS) && m_drawFocus)
        OnDrawFocusRect(dc, r);
}

void CSUIButton::OnFillBackground(QPainter *dc, const ui::CRect &rect)
{
    if (m_transparent)
        return; // the parent shows through
    dc->fillRect(rect.toQRect(), QColor::fromRgba(ui::SysColor(15)));
}

void CSUIButton::OnDrawBorder(QPainter *dc, const ui::CRect &rect, unsigned)
{
    dc->save();
    dc->setPen(BtnColor(m_borderColor));
    dc->setBrush(Qt::NoBrush);
    // With a pen one pixel wide, drawRect covers one pixel more than the given width and height,
    // so a button 80 wide passes 79 to keep the right edge visible.
    dc->drawRect(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1));
    dc->restore();
}

void CSUIButton::OnDrawFocusRect(QPainter *dc, const ui::CRect &rect)
{
    ui::CRect r = rect;
    if (m_bZARNTheme) {
        if (m_isCheckBox || m_isRadio) {
            // Skipping a square as wide as the button is high leaves the frame around the caption
            // and not around the box.
            r.left += r.Height();
            r.DeflateRect(1);
        } else {
            // The frame sits one pixel inside the margin that the strip is stretched with.
            r.DeflateRect(static_cast<int>(m_pushMargin) + 1);
        }
    }
    dc->save();
    QPen pen(QColor(200, 200, 200));
    pen.setStyle(Qt::DotLine);
    dc->setPen(pen);
    dc->setBrush(Qt::NoBrush);
    dc->drawRect(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
    dc->restore();
}

void CSUIButton::OnDraw(QPainter *dc, const ui::CRect &rect, unsigned state)
{
    if (!m_bZARNTheme) {
        QStyleOptionButton option;
        initStyleOption(&option);
        option.rect = rect.toQRect();
        option.text.clear();
        style()->drawControl(QStyle::CE_PushButtonBevel, &option, dc, this);
        OnDrawText(dc, rect, text().toStdWString(), m_textFormat, state, m_textKeys[0]);
        return;
    }
    // The check-box flag is tested before the radio flag, and the toggle look applies to check
    // boxes alone. A radio style other than 1, 2 or 3 falls through to the plain look.
    if (m_isCheckBox) {
        if (m_toggle)
            ZARNDrawToggle(dc, rect, state);
        else if (m_checkStyle == 1)
            ZARNDrawCheckBtnCustom1(dc, rect, state);
        else
            ZARNDrawCheckBox(dc, rect, state);
    } else if (!m_isRadio) {
        ZARNDrawNormalBtn(dc, rect, state);
    } else if (m_radioStyle == 1) {
        ZARNDrawRadioBtnCustom1(dc, rect, state);
    } else if (m_radioStyle == 2) {
        ZARNDrawRadioBtnCustom2(dc, rect, state);
    } else if (m_radioStyle == 3) {
        ZARNDrawRadioBtnCustom3(dc, rect, state);
    } else {
        ZARNDrawRadioBtn(dc, rect, state);
    }
}

void CSUIButton::DrawStripCell(QPainter *dc, const QImage &strip, unsigned count, unsigned margin, int index,
                               const ui::CRect &dest)
{
    LoadPendingStrip(strip);
    // The cast turns a negative index into a huge number, so this one test catches both ends of
    // the range.
    if (count == 0 || static_cast<unsigned>(index) >= count)
        index = 0;
    // Recorded before the test for an empty strip, so m_last tells the chosen cell even when there
    // is no picture.
    m_last.cell = index;
    if (strip.isNull())
        return;
    const QRect cell = StripCell(strip, count, index, m_horizontal != 0);
    CSUIImageTool::StretchImage(dc, dest, strip, ui::CRect(cell), margin, margin);
}

void CSUIButton::DrawCentredCell(QPainter *dc, const QImage &strip, unsigned count, int index, const ui::CRect &box)
{
    LoadPendingStrip(strip);
    if (count == 0 || static_cast<unsigned>(index) >= count)
        index = 0;
    m_last.cell = index;
    if (strip.isNull())
        return;
    const QRect cell = StripCell(strip, count, index, m_horizontal != 0);
    // The cell keeps its own size: in a box from 0 to 20 a cell 16 wide starts at 10 - 8 = 2, and
    // a larger cell reaches past the box on both sides.
    const int x = (box.left + box.right) / 2 - cell.width() / 2;
    const int y = (box.top + box.bottom) / 2 - cell.height() / 2;
    dc->drawImage(QPoint(x, y), strip, cell);
}

void CSUIButton::FillKey(QPainter *dc, const ui::CRect &rect, const std::wstring &key)
{
    dc->fillRect(rect.toQRect(), BtnColor(ui::GlobalManager::GetTextColorRef(key)));
}

void CSUIButton::DrawSplitLines(QPainter *dc, const ui::CRect &r)
{
    const QColor c = BtnColor(ui::GlobalManager::GetTextColorRef(m_splitKey));
    // Each side of m_split is the thickness of that line in pixels, and zero leaves the line out.
    if (m_split.left)
        dc->fillRect(QRect(r.left, r.top, m_split.left, r.Height()), c);
    if (m_split.top)
        dc->fillRect(QRect(r.left, r.top, r.Width(), m_split.top), c);
    if (m_split.right)
        dc->fillRect(QRect(r.right - m_split.right, r.top, m_split.right, r.Height()), c);
    if (m_split.bottom)
        dc->fillRect(QRect(r.left, r.bottom - m_split.bottom, r.Width(), m_split.bottom), c);
}

int CSUIButton::CheckIndex(unsigned state) const
{
    // The cells run: unchecked, unchecked hot, checked, checked hot, disabled unchecked, disabled
    // checked. A checked button under the pointer gives 3. Six cells are needed for each state to
    // have its own; an index past the count shows cell 0.
    const bool disabled = state & ui::ODS_DISABLED;
    if (disabled)
        return m_checked ? 5 : 4;
    if (m_checked)
        return m_highlighted ? 3 : 2;
    return m_highlighted ? 1 : 0;
}

void CSUIButton::ZARNDrawNormalBtn(QPainter *dc, const ui::CRect &rect, unsigned state)
{
    // Pressed wins over hot, and disabled wins over both, but just when m_grayDisabled is set;
    // otherwise a disabled button keeps the cell of its other flags.
    int index = m_pushed ? 2 : m_highlighted ? 1 : 0;
    if ((state & ui::ODS_DISABLED) && m_grayDisabled)
        index = 3;
    DrawStripCell(dc, m_pushStrip, m_pushCount, m_pushMargin, index, rect);
    if (m_imageStyle) {
        // The second picture serves hot, pressed and disabled alike. In this mode the picture
        // stands in for the caption, so the method returns before drawing text.
        if (index != 0 && !m_autoImage2.isNull())
            CSUIImageTool::DrawAutoImage(dc, rect, m_autoImage2);
        else if (!m_autoImage.isNull())
            CSUIImageTool::DrawAutoImage(dc, rect, m_autoImage);
        return;
    }
    ui::CRect textRect = rect;
    if (m_attached && !m_attached->isNull()) {
        // The attached picture is cut with the push strip's count and index, so it needs the same
        // number of cells in the same order.
        const QRect cell = StripCell(*m_attached, m_pushCount, index, m_horizontal != 0);
        const int x = rect.left + m_attachedOffset;
        const int y = (rect.top + rect.bottom) / 2 - cell.height() / 2;
        dc->drawImage(QPoint(x, y), *m_attached, cell);
        m_textFormat &= ~ui::DT_CENTER; // stays cleared
        // With the button at 0, an offset of 10 and a cell 16 wide, the caption starts at 10 + 16
        // + 4 = 30.
        textRect.left = x + cell.width() + 4;
    }
    // index is still the state and not the cell clamped in DrawStripCell, so the text colour
    // follows the state even with a shorter strip. It stays within 0 to 3, matching the four text
    // keys.
    OnDrawText(dc, textRect, text().toStdWString(), m_textFormat, state, m_textKeys[index]);
}

// The check-box and radio looks: the strip cell centred in the square at the
// left, the text beside it; the format stays 0x8024 from then on.
void CSUIButton::DrawBoxAndText(QPainter *dc, const ui::CRect &rect, unsigned state, const QImage &strip,
                                unsigned count)
{
    const ui::CRect box(rect.left, rect.top, rect.left + rect.Height(), rect.bottom);
    DrawCentredCell(dc, strip, count, CheckIndex(state), box);
    // With left at 0 and a height of 20, the box spans 0 to 20 and the text starts at 22.
    const ui::CRect textRect(rect.left + rect.Height() + 2, rect.top + 1, rect.right - 1, rect.bottom - 1);
    m_textFormat = 0x8024;
    OnDrawText(dc, textRect, text().toStdWString(), m_textFormat, state, L"clr_txt_noraml");
}

void CSUIButton::SetCheckBoxColours(std::uint32_t text, std::uint32_t plate)
{
    // Asking for the same colours again costs no repaint. m_ownColours is tested too, because the
    // stored values mean nothing until the first call.
    if (m_ownColours && m_ownText == text && m_ownPlate == plate)
        return;
    m_ownColours = true;
    m_ownText = text;
    m_ownPlate = plate;
    update();
}

void CSUIButton::ZARNDrawCheckBox(QPainter *dc, const ui::CRect &rect, unsigned state)
{
    // The own plate is filled even on a transparent button; the key colour is not.
    if (m_ownColours)
        dc->fillRect(rect.toQRect(), BtnColor(m_ownPlate));
    else if (!m_transparent)
        FillKey(dc, rect, m_bkKeys[0]);
    DrawBoxAndText(dc, rect, state, m_checkStrip, m_checkCount);
}

void CSUIButton::ZARNDrawRadioBtn(QPainter *dc, const ui::CRect &rect, unsigned state)
{
    DrawBoxAndText(dc, rect, state, m_radioStrip, m_radioCount);
}

void CSUIButton::ZARNDrawToggle(QPainter *dc, const ui::CRect &rect, unsigned state)
{
    const QString caption = text();
    const QStringList parts = caption.split(QLatin1Char(':'));
    // The caption holds both texts: "On:Off" shows On when checked and Off otherwise.
    // QStringList::value gives an empty string for a missing part, so a caption without a colon
    // shows nothing while unchecked.
    const std::wstring shown = (m_checked ? parts.value(0) : parts.value(1)).toStdWString();
    DrawCentredCell(dc, m_toggleStrip, m_checkCount, m_checked ? 1 : 0, rect);
    const ui::CRect textRect(rect.left + (m_checked ? 17 : 35), rect.top + 1, rect.right - 1, rect.bottom - 1);
    m_textFormat = 0x8024;
    OnDrawText(dc, textRect, shown, m_textFormat, state, L"clr_txt_noraml");
}

void CSUIButton::ZARNDrawCheckBtnCustom1(QPainter *dc, const ui::CRect &rect, unsigned state)
{
    // The cell is stretched over the whole button and no caption is drawn.
    DrawStripCell(dc, m_checkStrip, m_checkCount, m_checkMargin, CheckIndex(state), rect);
}

void CSUIButton::ZARNDrawRadioBtnCustom3(QPainter *dc, const ui::CRect &rect, unsigned state)
{
    DrawStripCell(dc, m_radioStrip, m_radioCount, m_radioMargin, CheckIndex(state), rect);
}

void CSUIButton::ZARNDrawRadioBtnCustom1(QPainter *dc, const ui::CRect &rect, unsigned state)
{
    if (m_checked) {
        FillKey(dc, rect, m_bkKeys[4]);
    } else {
        FillKey(dc, rect, m_bkKeys[0]);
        DrawSplitLines(dc, rect);
    }
    // The box is a square set by the height and the vertical padding: height 40 with 8 above and
    // below gives a side of 24, and with 10 of left padding it spans 10 to 34, where the text area
    // begins.
    const int side = rect.Height() - m_imagePadding.top - m_imagePadding.bottom;
    const ui::CRect box(rect.left + m_imagePadding.left, rect.top + m_imagePadding.top,
                        rect.left + m_imagePadding.left + side, rect.top + m_imagePadding.top + side);
    DrawCentredCell(dc, m_radioStrip, m_radioCount, CheckIndex(state), box);
    const ui::CRect textRect(box.right, rect.top, rect.right, rect.bottom);
    OnDrawText(dc, textRect, text().toStdWString(), m_textFormat, state, m_textKeys[m_checked ? 1 : 0]);
}

void CSUIButton::ZARNDrawRadioBtnCustom2(QPainter *dc, const ui::CRect &rect, unsigned state)
{
    if (m_checked) {
        FillKey(dc, rect, m_bkKeys[4]);
    } else {
        FillKey(dc, rect, m_bkKeys[0]);
        DrawSplitLines(dc, rect);
    }
    OnDrawText(dc, rect, text().toStdWString(), m_textFormat, state, L"clr_txt_noraml");
}

QFont CSUIButton::TextFont() const
{
    const QFont *f = ui::GlobalManager::GetFont(m_fontId);
    // An id the manager has no font for falls back to the widget's own font.
    return f ? *f : font();
}

void CSUIButton::OnDrawText(QPainter *dc, const ui::CRect &rect, const std::wstring &text, unsigned format,
                            unsigned state, const std::wstring &colourKey)
{
    ui::CRect r = rect;
    if (!m_textPadding.IsRectNull())
        r.DeflateRect(m_textPadding.left, m_textPadding.top, m_textPadding.right, m_textPadding.bottom);
    // Recorded before the return for empty text, so m_last does not keep the caption of an earlier
    // paint.
    m_last.text = text;
    m_last.textRect = r;
    std::uint32_t colour = m_ownColours && m_isCheckBox ? m_ownText : ui::GlobalManager::GetTextColorRef(colourKey);
    // The colours override one another in order: own or key colour, then this one, then the system
    // colour when the theme is off. On a toggle this colour marks the off state, and being
    // disabled plays no part.
    if (m_toggle ? !m_checked : ((state & ui::ODS_DISABLED) && m_grayDisabled))
        colour = m_disabledTextColor;
    if (!m_bZARNTheme)
        colour = ui::SysColor(18) & 0xFFFFFF;
    m_last.textColorRef = colour;
    if (text.empty())
        return;
    // Multi-line text is centred by shrinking the rectangle to the measured height around its
    // middle: 0 to 40 with a text 16 high becomes 12 to 30. Without a render factory the full
    // rectangle is kept.
    if ((format & ui::DT_VCENTER) && !(format & ui::DT_SINGLELINE)) {
        if (auto *factory = ui::GlobalManager::GetRenderFactory()) {
            std::unique_ptr<ui::IRenderContext> measure(factory->CreateRenderContext());
            const ui::CRect m = measure->MeasureText(text, ui::GlobalManager::m_iDefaultFontId, 5, -1);
            const int mid = (r.top + r.bottom) / 2, half = m.Height() / 2;
            r.top = mid - half;
            r.bottom = mid + half + 2;
        }
    }
    dc->save();
    dc->setFont(TextFont());
    dc->setPen(m_bZARNTheme ? BtnColor(colour) : QColor::fromRgba(ui::SysColor(18)));
    int flags = (format & ui::DT_CENTER) ? Qt::AlignHCenter : (format & ui::DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    flags |= (format & ui::DT_VCENTER) ? Qt::AlignVCenter : (format & ui::DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    QString s = QString::fromStdWString(text);
    // Shrinking comes before eliding, so that the ellipsis is worked out with the reduced font and
    // appears when even that one is too wide.
    if (m_shrinkToFit)
        dc->setFont(FitTextFont(dc->font(), s, r.Width()));
    if (format & ui::DT_END_ELLIPSIS)
        s = ElideLines(dc->fontMetrics(), s, r.Width());
    if (!(format & ui::DT_SINGLELINE))
        flags |= Qt::TextWordWrap;
    dc->drawText(r.toQRect(), flags, s);
    dc->restore();
}

QString CSUIButton::ElideLines(const QFontMetrics &metrics, const QString &text, int width)
{
    // Lines are cut one at a time, because elidedText works on a single line and would shorten the
    // caption as a whole.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        line.remove(QLatin1Char('\r'));
        line = metrics.elidedText(line, Qt::ElideRight, width);
    }
    return lines.join(QLatin1Char('\n'));
}

QFont CSUIButton::FitTextFont(const QFont &font, const QString &text, int width)
{
    QFont f = font;
    // The skin's fonts are given in pixels, others in points: the same steps.
    const bool pixels = font.pixelSize() > 0;
    const qreal full = pixels ? font.pixelSize() : font.pointSizeF() > 0 ? font.pointSizeF() : 9.0;
    const qreal step = pixels ? 1.0 : 0.5;
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line.remove(QLatin1Char('\r'));
    // Sizes go down from full to about 70 percent: 20 pixels tries 20, 19 and so on to 14, and 9
    // points goes down to 6.5 in half steps. The 0.01 keeps rounding from losing the last step.
    for (qreal size = full; size >= full * 0.7 - 0.01; size -= step) {
        if (pixels)
            f.setPixelSize(static_cast<int>(size));
        else
            f.setPointSizeF(size);
        const QFontMetrics metrics(f);
        if (std::all_of(lines.begin(), lines.end(),
                        [&](const QString &line) { return metrics.horizontalAdvance(line) <= width; }))
            return f;
    }
    // No size was narrow enough, so the smallest one tried is returned and the text may still be
    // too wide.
    return f;
}

// ---- Mouse and keys ---------------------------------------------------------------------

void CSUIButton::NotifyParent()
{
    const int id = ui::GetCtrlId(this);
    // The notification code goes in the high word and the id in the low one. The mask keeps a
    // large or negative id out of the high word: 70000 arrives as 4464.
    const std::uintptr_t wParam = (static_cast<std::uintptr_t>(ui::BN_CLICKED) << 16) | (static_cast<unsigned>(id) & 0xFFFF);
    ui::SendMessage(parentWidget(), ui::WM_COMMAND, wParam, reinterpret_cast<std::intptr_t>(this));
}

void CSUIButton::Click()
{
    if (m_autoCheck) {
        if (m_isCheckBox) {
            // A check box flips on each click, while a radio button that is already checked stays
            // checked and still notifies below.
            m_checked = !m_checked;
        } else if (m_isRadio && !m_checked) {
            m_checked = true;
            // The other radio buttons of the group: the run of sibling radio
            // buttons from the last group start up to the next one.
            if (QWidget *parent = parentWidget()) {
                std::vector<CSUIButton *> group;
                bool mine = false;
                // The order of the parent's children decides the groups. Qt keeps creation order
                // there, but raising or lowering a sibling moves it.
                for (QObject *o : parent->children()) {
                    auto *b = qobject_cast<CSUIButton *>(o);
                    if (!b || !b->m_isRadio)
                        continue;
                    // A start found before this button drops the buttons gathered so far, and one
                    // found after it ends the run. With A (start), B, C (start), D and a click on
                    // B, the group is A and B.
                    if (b->m_groupStart) {
                        if (mine)
                            break;
                        group.clear();
                    }
                    group.push_back(b);
                    if (b == this)
                        mine = true;
                }
                for (CSUIButton *b : group) {
                    if (b != this && b->m_checked)
                        b->SetCheck(false);
                }
            }
        }
    }
    // The parent may delete this button while handling the message, so the signal is emitted just
    // if it still exists.
    QPointer<CSUIButton> alive(this);
    // Painting at once shows the new state before the parent's handler runs, however long that
    // takes.
    repaint();
    NotifyParent();
    if (alive)
        emit clicked(m_checked);
}

void CSUIButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // In this mode the parent hears of the press itself. m_pushed stays false, so the release does
    // not click a second time, and the check state and the clicked signal are left out.
    if (m_responseOnButtonDown) {
        NotifyParent();
        return;
    }
    m_pushed = m_clickedInside = m_highlighted = true;
    repaint();
}

void CSUIButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A release counts when the press began here and the pointer is back inside, so dragging out
    // before letting go cancels the click.
    const bool click = m_pushed && m_clickedInside && m_highlighted && rect().contains(event->position().toPoint());
    // The flags are cleared before Click, which repaints at once and would otherwise show the
    // button pressed. Click is also the last step, as the button may be gone afterwards.
    m_pushed = m_clickedInside = m_highlighted = false;
    if (click)
        Click();
    else
        update();
}

void CSUIButton::mouseMoveEvent(QMouseEvent *event)
{
    const bool inside = rect().contains(event->position().toPoint());
    const bool leftDown = event->buttons() & Qt::LeftButton;
    m_hover = false;
    if (inside) {
        m_hover = true;
        if (!m_highlighted) {
            m_highlighted = true;
            update();
        }
        // m_clickedInside remembers where the press began: dragging back in presses the button
        // again, but a drag that started elsewhere does not.
        if (leftDown && !m_pushed && m_clickedInside) {
            m_pushed = true;
            update();
        }
    } else if (leftDown) {
        // Dragging out lifts the button without forgetting the press, so the pointer can still
        // return.
        if (m_pushed) {
            m_pushed = false;
            update();
        }
    } else if (m_highlighted) {
        m_highlighted = false;
        update();
    }
}

void CSUIButton::leaveEvent(QEvent *event)
{
    // Once the pointer has left, no further move event comes to clear the highlight.
    m_highlighted = false;
    update();
    QPushButton::leaveEvent(event);
}

void CSUIButton::keyPressEvent(QKeyEvent *event)
{
    // Auto-repeat is passed over so that holding the key presses once; the click follows on
    // release. Other keys are ignored and go on to the parent.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        m_pushed = m_clickedInside = m_highlighted = true;
        update();
        return;
    }
    event->ignore();
}

void CSUIButton::keyReleaseEvent(QKeyEvent *event)
{
    // m_pushed makes sure the key went down here, so a release after focus arrived with Space
    // already held does not click.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && m_pushed) {
        m_pushed = m_clickedInside = m_highlighted = false;
        Click();
        return;
    }
    event->ignore();
}

void CSUIButton::changeEvent(QEvent *event)
{
    // The cell and text colour can depend on the enabled state, so a change needs a new paint.
    if (event->type() == QEvent::EnabledChange)
        update();
    QPushButton::changeEvent(event);
}
