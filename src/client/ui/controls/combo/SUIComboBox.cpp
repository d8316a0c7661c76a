// The skinned combo boxes and their drop-down list (see SUIComboBox.h).
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIScrollBar.h>
#include <QCL_SoftwareUI/SkinScrollBar.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStylePainter>

#include <algorithm>

namespace {

// The item painter of both drop-down lists: CListBoxEx draws its own items.
class ListExDelegate : public QStyledItemDelegate {
public:
    explicit ListExDelegate(CListBoxEx *list) : QStyledItemDelegate(list), m_list(list) {}
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        m_list->DrawItem(p, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return QSize(option.rect.width(), m_list->ItemHeight());
    }

private:
    CListBoxEx *m_list;
};

QFont SkinFontOr(int id, const QFont &fallback)
{
    const QFont *f = ui::GlobalManager::GetFont(id);
    return f ? *f : fallback;
}

// The drop-down of a combo box: the popup container Qt made for its view.
QWidget *PopupOf(const QComboBox *combo)
{
    QWidget *v = combo->view();
    return v ? v->parentWidget() : nullptr;
}

// Places a shown popup under the combo's left edge with the given height.
void PlaceUnder(QComboBox *combo, QWidget *popup, int height)
{
    const QPoint at = combo->mapToGlobal(QPoint(0, combo->height()));
    popup->setGeometry(at.x(), at.y(), std::max(popup->width(), combo->width()), height);
}

} // namespace

// ---- CListBoxEx ----------------------------------------------------------------------

CListBoxEx::CListBoxEx(CSUIComboBox *owner, QWidget *parent) : QListView(parent), m_owner(owner)
{
    m_back = ui::SkinColor(L"clr_bk_menu_noraml");
    m_text = ui::SkinColor(L"clr_txt_combo");
    m_line = ui::SkinColor(L"clr_line_3");
    m_hotBack = ui::SkinColor(L"clr_btn_bk_hot");
    LoadDelImg();
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setItemDelegate(new ListExDelegate(this));
    QPalette pal = palette();
    pal.setColor(QPalette::Base, m_back);
    pal.setColor(QPalette::Window, m_back);
    setPalette(pal);
    viewport()->setAutoFillBackground(true);
}

void CListBoxEx::LoadDelImg()
{
    m_delImage = QImage();
    CSUIImageTool::LoadImageFromFile(&m_delImage, L"Skin\\common\\comboxDelete.png");
}

void CListBoxEx::DrawItem(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const bool last = model() && index.row() == model()->rowCount(index.parent()) - 1;
    p->save();
    if (selected) {
        p->fillRect(last ? r.adjusted(0, 0, 0, 6) : r, m_hotBack);
        m_hot = index.row();
    } else {
        p->fillRect(last ? r.adjusted(0, 0, 0, 6) : r.adjusted(0, 0, 0, -1), m_back);
        if (!last)
            p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), m_line);
    }
    if (index.isValid()) {
        p->setFont(SkinFontOr(m_fontId, font()));
        p->setPen(m_text);
        p->drawText(r.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    index.data(Qt::DisplayRole).toString());
    }
    if (m_showDel && !m_delImage.isNull()) {
        const int d = (m_itemHeight - m_delImage.width()) / 2;
        const QRect square(QPoint(r.right() + 1 - m_itemHeight + d, r.top() + d), QPoint(r.right() - d, r.bottom() - d));
        p->drawImage(square, m_delImage);
        if (square.width() > 0)
            m_deleteArea = square;
    }
    p->restore();
}

void CListBoxEx::WatchViewport()
{
    // Installed after the combo's popup container installed its own filter,
    // so ours runs first and sees the clicks the container would act on.
    if (m_watching)
        return;
    m_watching = true;
    viewport()->installEventFilter(this);
    installEventFilter(this);
}

bool CListBoxEx::event(QEvent *event)
{
    if (event->type() == ui::WindowMessageEvent::EventType()) {
        auto *m = static_cast<ui::WindowMessageEvent *>(event);
        if (m->message == ui::WM_SUICOMBO_SHOWLIST) {
            viewport()->update();
            window()->setWindowOpacity(1.0);
            return true;
        }
    }
    return QListView::event(event);
}

bool CListBoxEx::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewport() && m_showDel && !m_delImage.isNull() && !m_deleteArea.isEmpty()) {
        const QEvent::Type t = event->type();
        if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick) {
            const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
            const bool inside = viewport()->rect().contains(pos);
            if (inside && pos.x() > m_deleteArea.left() && pos.x() < m_deleteArea.right() + 1 &&
                t == QEvent::MouseButtonRelease && m_owner && m_owner->parentWidget() && m_hot >= 0) {
                const std::wstring text = model()->index(m_hot, 0).data(Qt::DisplayRole).toString().toStdWString();
                ui::SendMessage(m_owner->parentWidget(), ui::WM_SUICOMBO_DELETEITEM, static_cast<std::uintptr_t>(m_hot),
                                reinterpret_cast<std::intptr_t>(&text));
            }
        }
    }
    return QListView::eventFilter(watched, event);
}

// ---- CSUIComboBox --------------------------------------------------------------------

CSUIComboBox::CSUIComboBox(QWidget *parent) : QComboBox(parent)
{
    m_back = ui::SkinColor(L"clr_bk_box");
    m_text = ui::SkinColor(L"clr_txt_noraml");
    m_disabledBack = ui::SkinColor(L"clr_btn_bk_disable");
    CSUIImageTool::LoadImageFromFile(&m_face, L"Skin\\common\\combo.png");
    CSUIImageTool::LoadImageFromFile(&m_faceDisabled, L"Skin\\common\\combo_disable.png");
    CSUIScrollBarImpl::GetInstance()->DetourAttachScollBar();
    m_list = new CListBoxEx(this);
    setView(m_list);
    m_list->setItemDelegate(new ListExDelegate(m_list));
    SkinSB_Init(m_list, nullptr);
    m_list->WatchViewport();
    setMaxVisibleItems(kMaxDropRows);
    m_enabled = isEnabled();
}

CSUIComboBox::~CSUIComboBox() { CSUIScrollBarImpl::GetInstance()->DetourDetachScollBar(); }

bool CSUIComboBox::CreateComboBox(const QRect &rect, QWidget *parent, unsigned id, std::uint32_t style)
{
    if (parent)
        setParent(parent);
    setEditable((style & 0x3) == ui::CBS_DROPDOWN);
    setGeometry(rect);
    ui::SetCtrlId(this, static_cast<int>(id));
    if (style & ui::WS_VISIBLE)
        show();
    return true;
}

void CSUIComboBox::SetEditHeight(int height)
{
    const int h = (height & 0xFFFF) + 6;
    setFixedHeight(h);
}

int CSUIComboBox::DropDownRows() const { return std::min(count() + 1, kMaxDropRows); }

QWidget *CSUIComboBox::DropDownWindow() const { return PopupOf(this); }

void CSUIComboBox::showPopup()
{
    QWidget *popup = PopupOf(this);
    if (count() == 0) {
        // Qt opens nothing for an empty combo; this one drops a nearly
        // invisible 24-pixel list that its list box makes opaque again.
        if (!popup)
            return;
        popup->setWindowOpacity(2.0 / 255.0);
        popup->show();
        PlaceUnder(this, popup, 24);
        ui::PostMessage(m_list, ui::WM_SUICOMBO_SHOWLIST, 0, 0);
        return;
    }
    QComboBox::showPopup();
    popup = PopupOf(this);
    if (!popup)
        return;
    popup->setWindowOpacity(1.0);
    const int extra = std::max(0, popup->height() - m_list->height());
    PlaceUnder(this, popup, DropDownRows() * m_list->ItemHeight() + extra);
}

void CSUIComboBox::hidePopup()
{
    QWidget *popup = PopupOf(this);
    if (count() == 0 && popup && popup->isVisible()) {
        popup->hide();
        return;
    }
    QComboBox::hidePopup();
}

void CSUIComboBox::paintEvent(QPaintEvent *)
{
    const int w = width(), h = height();
    if (h > 50 || w == 0 || h == 0)
        return;
    QImage buffer(w, h, QImage::Format_ARGB32_Premultiplied);
    buffer.fill(m_back);
    {
        QPainter p(&buffer);
        const QImage &face = FacePicture();
        const int pw = face.width(), ph = face.height();
        if (!face.isNull()) {
            CSUIImageTool::StretchImage(&p, ui::CRect(0, 0, 5, h), face, ui::CRect(0, 0, 5, ph), 0, 0);
            CSUIImageTool::StretchImage(&p, ui::CRect(5, 0, w, h), face, ui::CRect(5, 0, pw - ph, ph), 0, 0);
            const int side = ph - 10;
            const QRect arrowSrc(pw - ph + 5, 5, side, side);
            p.drawImage(QPoint(w - 2 - side, (h - side) / 2), face, arrowSrc);
        }
        if (m_enabled) {
            p.setPen(Qt::black);
            p.drawRect(0, 0, w - 1, h - 1);
        } else {
            p.setPen(ui::SkinColor(L"clr_bk_body"));
            p.drawRect(1, 1, w - 3, h - 3);
        }
        if (IsDropDownList()) {
            p.setFont(SkinFontOr(m_list->FontId(), font()));
            p.setPen(m_text);
            p.drawText(QRect(4, 1, w - 5, h - 2), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, FaceText());
        }
    }
    QPainter out(this);
    out.drawImage(0, 0, buffer);
}

void CSUIComboBox::changeEvent(QEvent *event)
{
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        m_enabled = isEnabled();
        update();
    }
}

void CSUIComboBox::mouseReleaseEvent(QMouseEvent *event)
{
    QComboBox::mouseReleaseEvent(event);
    if (lineEdit())
        lineEdit()->deselect();
}

// ---- CSUICheckComboBox ---------------------------------------------------------------

namespace {

CSUICheckComboBox *g_openCheckCombo = nullptr;

class CheckComboDelegate : public QStyledItemDelegate {
public:
    explicit CheckComboDelegate(CSUICheckComboBox *combo) : QStyledItemDelegate(combo), m_combo(combo) {}
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QPalette &pal = option.palette;
        const bool selected = option.state & QStyle::State_Selected;
        const QFontMetrics fm(option.font);
        const int side = fm.height() + fm.leading() + 6;
        const QRect r = option.rect;
        QStyleOptionButton box;
        box.rect = QRect(r.left(), r.top() + 1, side, r.height() - 2);
        box.state = QStyle::State_Enabled | (index.data(Qt::UserRole).toInt() != 0 ? QStyle::State_On : QStyle::State_Off);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, option.widget);
        const QRect textRect(r.left() + side, r.top(), r.width() - side, r.height());
        p->fillRect(textRect, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
        p->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
        const QString text = fm.elidedText(QLatin1Char(' ') + index.data().toString(), Qt::ElideRight, textRect.width());
        p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        if ((option.state & QStyle::State_HasFocus) && selected) {
            QStyleOptionFocusRect focus;
            focus.rect = textRect;
            focus.palette = pal;
            QApplication::style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, p, option.widget);
        }
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return QSize(0, m_combo->ItemHeight());
    }

private:
    CSUICheckComboBox *m_combo;
};

} // namespace

CSUICheckComboBox::CSUICheckComboBox(QWidget *parent) : QComboBox(parent)
{
    view()->setItemDelegate(new CheckComboDelegate(this));
}

CSUICheckComboBox::~CSUICheckComboBox()
{
    if (g_openCheckCombo == this)
        g_openCheckCombo = nullptr;
}

bool CSUICheckComboBox::Create(std::uint32_t style, const QRect &rect, QWidget *parent, unsigned id)
{
    style = (style & ~0xFu) | ui::CBS_DROPDOWNLIST | ui::CBS_OWNERDRAWVARIABLE | ui::CBS_HASSTRINGS;
    if (parent)
        setParent(parent);
    setEditable(false);
    setGeometry(rect);
    ui::SetCtrlId(this, static_cast<int>(id));
    if (style & ui::WS_VISIBLE)
        show();
    return true;
}

int CSUICheckComboBox::ItemHeight() const
{
    const QFontMetrics fm(font());
    return fm.height() + fm.leading() + 2;
}

int CSUICheckComboBox::AddString(const std::wstring &text, bool checked)
{
    addItem(QString::fromStdWString(text), checked ? 1 : 0);
    Invalidate();
    return count() - 1;
}

void CSUICheckComboBox::SetCheck(int index, bool checked)
{
    if (index < 0 || index >= count())
        return;
    setItemData(index, checked ? 1 : 0);
    Invalidate();
}

bool CSUICheckComboBox::GetCheck(int index) const { return itemData(index).toInt() != 0; }

void CSUICheckComboBox::Invalidate()
{
    m_textValid = false;
    update();
}

void CSUICheckComboBox::ToggleItem(int index)
{
    if (index < 0 || index >= count())
        return;
    setItemData(index, GetCheck(index) ? 0 : 1);
    view()->update(view()->model()->index(index, 0));
    Invalidate();
    if (parentWidget())
        ui::SendMessage(parentWidget(), ui::WM_COMMAND,
                        static_cast<std::uintptr_t>((ui::CBN_SELCHANGE << 16) | (ui::GetCtrlId(this) & 0xFFFF)),
                        reinterpret_cast<std::intptr_t>(this));
    emit CheckChanged(index);
}

std::wstring CSUICheckComboBox::GetDisplayText() const
{
    if (m_textValid)
        return m_displayText;
    // The locale's list separator is not known here: the fallback ";" stands in.
    std::wstring sep = m_separator.empty() ? std::wstring(L";") : m_separator;
    while (!sep.empty() && iswspace(sep.back()))
        sep.pop_back();
    sep += L' ';
    std::wstring text;
    for (int i = 0; i < count(); ++i) {
        if (!GetCheck(i))
            continue;
        if (!text.empty())
            text += sep;
        text += itemText(i).toStdWString();
    }
    m_displayText = text;
    m_textValid = true;
    return m_displayText;
}

int CSUICheckComboBox::GetWindowTextW(wchar_t *buffer, int size) const
{
    if (!buffer)
        return 0;
    const std::wstring text = GetDisplayText();
    if (size > 0) {
        const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
        std::copy_n(text.begin(), n, buffer);
        buffer[n] = L'\0';
    }
    return static_cast<int>(text.size());
}

int CSUICheckComboBox::GetWindowTextLength() const { return static_cast<int>(GetDisplayText().size()); }

CSUICheckComboBox *CSUICheckComboBox::OpenListOwner() { return g_openCheckCombo; }

void CSUICheckComboBox::showPopup()
{
    g_openCheckCombo = this;
    if (!m_watching) {
        m_watching = true;
        view()->viewport()->installEventFilter(this);
        view()->installEventFilter(this);
    }
    QComboBox::showPopup();
}

void CSUICheckComboBox::hidePopup()
{
    QComboBox::hidePopup();
    if (g_openCheckCombo == this)
        g_openCheckCombo = nullptr;
}

bool CSUICheckComboBox::eventFilter(QObject *watched, QEvent *event)
{
    QAbstractItemView *list = view();
    if (watched == list && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Space) {
            ToggleItem(list->currentIndex().row());
            return true;
        }
    }
    if (watched == list->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
            const QModelIndex at = list->indexAt(pos);
            if (at.isValid() && list->visualRect(at).contains(pos))
                ToggleItem(at.row());
            return false;
        }
        // The release would pick the item and close the list: the list stays open.
        if (event->type() == QEvent::MouseButtonRelease)
            return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void CSUICheckComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.currentText = QString::fromStdWString(GetDisplayText());
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    p.drawControl(QStyle::CE_ComboBoxLabel, opt);
}
