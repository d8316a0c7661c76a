// The property grid base (see PropertyGrid.h).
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

namespace {

std::wstring GridNumber(const char *format, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return QString::fromLatin1(buf).toStdWString();
}

constexpr auto kOneLine = Qt::TextSingleLine | Qt::AlignVCenter;

// Draws text cut with an ellipsis; answers whether it was cut.
bool GridElided(QPainter *dc, const QRect &r, const std::wstring &text, Qt::Alignment align = Qt::AlignLeft)
{
    const QString full = QString::fromStdWString(text);
    const QString shown = dc->fontMetrics().elidedText(full, Qt::ElideRight, std::max(0, r.width()));
    dc->drawText(r, int(kOneLine | align), shown);
    return shown != full;
}

} // namespace

// ---- CMFCPropertyGridProperty ----------------------------------------------------------

CMFCPropertyGridProperty::CMFCPropertyGridProperty(const std::wstring &groupName, std::uintptr_t data, bool isValueList)
    : m_strName(groupName), m_dwData(data), m_bGroup(true), m_bIsValueList(isValueList)
{
}

CMFCPropertyGridProperty::CMFCPropertyGridProperty(const std::wstring &name, const QVariant &value,
                                                   const std::wstring &description, std::uintptr_t data,
                                                   const wchar_t *editMask, const wchar_t *editTemplate,
                                                   const wchar_t *validChars)
    : m_strName(name), m_strDescr(description), m_strEditMask(editMask ? editMask : L""),
      m_strEditTempl(editTemplate ? editTemplate : L""), m_strValidChars(validChars ? validChars : L""),
      m_varValue(value), m_varValueOrig(value), m_dwData(data)
{
}

CMFCPropertyGridProperty::~CMFCPropertyGridProperty()
{
    if (m_pWndInPlace)
        delete m_pWndInPlace.data();
    if (m_pWndCombo)
        delete m_pWndCombo.data();
    for (CMFCPropertyGridProperty *p : m_lstSubItems)
        delete p;
}

void CMFCPropertyGridProperty::SetOwnerList(CMFCPropertyGridCtrl *owner)
{
    m_pWndList = owner;
    for (CMFCPropertyGridProperty *p : m_lstSubItems)
        p->SetOwnerList(owner);
}

bool CMFCPropertyGridProperty::AddSubItem(CMFCPropertyGridProperty *prop)
{
    if (!prop || !m_bGroup)
        return false;
    prop->m_pParent = this;
    prop->SetOwnerList(m_pWndList);
    m_lstSubItems.push_back(prop);
    return true;
}

bool CMFCPropertyGridProperty::RemoveSubItem(CMFCPropertyGridProperty *&prop, bool deleteIt)
{
    const auto it = std::find(m_lstSubItems.begin(), m_lstSubItems.end(), prop);
    if (it == m_lstSubItems.end()) {
        for (CMFCPropertyGridProperty *child : m_lstSubItems)
            if (child->RemoveSubItem(prop, deleteIt))
                return true;
        return false;
    }
    if (m_pWndList)
        m_pWndList->DetachFromGrid(prop);
    m_lstSubItems.erase(it);
    if (deleteIt) {
        delete prop;
        prop = nullptr;
    } else {
        prop->m_pParent = nullptr;
    }
    return true;
}

int CMFCPropertyGridProperty::GetSubItemsCount(bool all) const
{
    int n = static_cast<int>(m_lstSubItems.size());
    if (all)
        for (const CMFCPropertyGridProperty *p : m_lstSubItems)
            n += p->GetSubItemsCount(true);
    return n;
}

CMFCPropertyGridProperty *CMFCPropertyGridProperty::GetSubItem(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_lstSubItems.size()))
        return nullptr;
    return *std::next(m_lstSubItems.begin(), index);
}

bool CMFCPropertyGridProperty::IsParentExpanded() const
{
    for (const CMFCPropertyGridProperty *p = m_pParent; p; p = p->m_pParent)
        if (!p->m_bExpanded)
            return false;
    return true;
}

bool CMFCPropertyGridProperty::IsSubItem(const CMFCPropertyGridProperty *prop) const
{
    for (const CMFCPropertyGridProperty *p : m_lstSubItems)
        if (p == prop || p->IsSubItem(prop))
            return true;
    return false;
}

bool CMFCPropertyGridProperty::AddOption(const wchar_t *option, bool insertUnique)
{
    assert(option && "AddOption needs a text");
    if (!option)
        return false;
    if (insertUnique && std::find(m_lstOptions.begin(), m_lstOptions.end(), option) != m_lstOptions.end())
        return false;
    m_lstOptions.emplace_back(option);
    return true;
}

std::wstring CMFCPropertyGridProperty::GetOption(int index) const
{
    return index < 0 || index >= GetOptionCount() ? std::wstring() : m_lstOptions[static_cast<size_t>(index)];
}

void CMFCPropertyGridProperty::Show(bool show, bool adjustLayout)
{
    m_bIsVisible = show;
    if (adjustLayout && m_pWndList)
        m_pWndList->AdjustLayout();
}

void CMFCPropertyGridProperty::Expand(bool expand)
{
    if (!m_bGroup && m_lstSubItems.empty())
        return;
    m_bExpanded = expand;
    if (m_pWndList) {
        if (!expand && m_pWndList->m_pSel && IsSubItem(m_pWndList->m_pSel))
            m_pWndList->SetCurSel(this);
        m_pWndList->AdjustLayout();
    }
}

bool CMFCPropertyGridProperty::IsSelected() const { return m_pWndList && m_pWndList->m_pSel == this; }

void CMFCPropertyGridProperty::SetName(const std::wstring &name, bool redraw)
{
    m_strName = name;
    if (redraw)
        Redraw();
}

void CMFCPropertyGridProperty::Redraw()
{
    if (m_pWndList)
        m_pWndList->viewport()->update(m_Rect.adjusted(0, 0, 0, 1));
}

void CMFCPropertyGridProperty::SetValue(const QVariant &value)
{
    m_varValue = value;
    m_bIsModified = IsValueChanged();
    if (m_pWndInPlace)
        SetInPlaceText(FormatProperty());
    Redraw();
}

void CMFCPropertyGridProperty::SetOriginalValue(const QVariant &value)
{
    m_varValueOrig = value;
    m_bIsModified = IsValueChanged();
}

void CMFCPropertyGridProperty::ResetOriginalValue()
{
    m_bIsModified = false;
    SetValue(m_varValueOrig);
}

bool CMFCPropertyGridProperty::IsValueChanged() const { return m_varValueOrig.isValid() && m_varValue != m_varValueOrig; }

std::wstring CMFCPropertyGridProperty::FormatProperty()
{
    switch (m_varValue.typeId()) {
    case QMetaType::Short: return std::to_wstring(m_varValue.value<short>());
    case QMetaType::Int: return std::to_wstring(m_varValue.toInt());
    case QMetaType::Float: return GridNumber("%f", m_varValue.toFloat());
    case QMetaType::Double: return GridNumber("%lf", m_varValue.toDouble());
    case QMetaType::QString: return m_varValue.toString().toStdWString();
    case QMetaType::Bool:
        return m_pWndList ? (m_varValue.toBool() ? m_pWndList->TrueText() : m_pWndList->FalseText())
                          : std::wstring(m_varValue.toBool() ? L"True" : L"False");
    case QMetaType::UChar: {
        const auto c = m_varValue.value<uchar>();
        return c == 0 ? std::wstring() : std::wstring(1, static_cast<wchar_t>(c));
    }
    case QMetaType::UShort: return std::to_wstring(m_varValue.value<ushort>());
    case QMetaType::UInt: return std::to_wstring(m_varValue.toUInt());
    case QMetaType::UnknownType: return {};
    default: return m_varValue.toString().toStdWString();
    }
}

bool CMFCPropertyGridProperty::TextToVar(const std::wstring &text)
{
    const QString t = QString::fromStdWString(text).trimmed();
    bool ok = true;
    switch (m_varValue.typeId()) {
    case QMetaType::Short: m_varValue = QVariant::fromValue<short>(static_cast<short>(t.toInt(&ok))); break;
    case QMetaType::Int: m_varValue = t.toInt(&ok); break;
    case QMetaType::Float: m_varValue = t.toFloat(&ok); break;
    case QMetaType::Double: m_varValue = t.toDouble(&ok); break;
    case QMetaType::Bool: m_varValue = text == (m_pWndList ? m_pWndList->TrueText() : L"True"); break;
    case QMetaType::UChar: m_varValue = QVariant::fromValue<uchar>(t.isEmpty() ? 0 : static_cast<uchar>(t.at(0).unicode())); break;
    case QMetaType::UShort: m_varValue = QVariant::fromValue<ushort>(static_cast<ushort>(t.toUInt(&ok))); break;
    case QMetaType::UInt: m_varValue = t.toUInt(&ok); break;
    default: m_varValue = QString::fromStdWString(text); break;
    }
    m_bIsModified = IsValueChanged();
    return ok;
}

bool CMFCPropertyGridProperty::HasButton() const { return !m_lstOptions.empty(); }

void CMFCPropertyGridProperty::AdjustButtonRect()
{
    m_rectButton = m_Rect;
    m_rectButton.setLeft(m_Rect.right() + 1 - m_Rect.height());
}

void CMFCPropertyGridProperty::AdjustInPlaceEditRect(QRect &edit, QRect &spin)
{
    const QRect list = m_pWndList ? m_pWndList->GetListRect() : m_Rect;
    edit = m_Rect.adjusted(0, 1, 0, -1);
    edit.setLeft(list.left() + (m_pWndList ? m_pWndList->GetLeftColumnWidth() : 0) + 1);
    spin = QRect();
    if (HasButton()) {
        AdjustButtonRect();
        edit.setRight(m_rectButton.left() - 1);
    }
}

void CMFCPropertyGridProperty::Reposition(int &y, int depth)
{
    m_nDepth = depth;
    const QRect list = m_pWndList->GetListRect();
    const QRect old = m_Rect;
    // A row under a hidden group takes no place either (as VisibleRows counts).
    bool parentsShown = true;
    for (const CMFCPropertyGridProperty *p = m_pParent; p; p = p->m_pParent)
        parentsShown = parentsShown && p->m_bIsVisible;
    if (m_bIsVisible && parentsShown && IsParentExpanded()) {
        m_Rect = QRect(list.left(), y, list.width(), m_pWndList->GetRowHeight());
        y += m_pWndList->GetRowHeight();
    } else {
        m_Rect = QRect();
    }
    if (old != m_Rect)
        OnPosSizeChanged(old);
    for (CMFCPropertyGridProperty *p : m_lstSubItems)
        p->Reposition(y, depth + 1);
}

void CMFCPropertyGridProperty::OnDraw(QPainter *dc)
{
    if (!m_pWndList || m_Rect.isEmpty())
        return;
    const int rowH = m_Rect.height();
    const int nameRight = m_pWndList->GetListRect().left() + m_pWndList->GetLeftColumnWidth();
    const int indent = m_nDepth * rowH;
    if (m_bGroup || !m_lstSubItems.empty())
        OnDrawExpandBox(dc, QRect(m_Rect.left() + indent, m_Rect.top(), rowH, rowH), m_bExpanded);
    QRect name(m_Rect.left() + indent + rowH, m_Rect.top(), nameRight - m_Rect.left() - indent - rowH, rowH);
    if (m_bGroup && !m_bIsValueList)
        name.setRight(m_Rect.right());
    OnDrawName(dc, name);
    if (HasValueField()) {
        QRect value(nameRight + 1, m_Rect.top(), m_Rect.right() - nameRight, rowH);
        if (HasButton() && IsSelected()) {
            AdjustButtonRect();
            value.setRight(m_rectButton.left() - 1);
            OnDrawButton(dc, m_rectButton);
        }
        OnDrawValue(dc, value);
    }
}

void CMFCPropertyGridProperty::OnDrawExpandBox(QPainter *dc, QRect rect, bool expanded)
{
    const int side = std::min(9, rect.width());
    const QRect box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    dc->setPen(m_pWndList && m_pWndList->m_clrText.isValid() ? m_pWndList->m_clrText : QColor(Qt::black));
    dc->drawRect(box);
    dc->drawLine(box.left() + 2, box.center().y(), box.right() - 2, box.center().y());
    if (!expanded)
        dc->drawLine(box.center().x(), box.top() + 2, box.center().x(), box.bottom() - 2);
}

void CMFCPropertyGridProperty::OnDrawName(QPainter *dc, QRect rect)
{
    if (m_bGroup && m_pWndList && m_pWndList->m_clrGroupText.isValid())
        dc->setPen(m_pWndList->m_clrGroupText);
    else if (m_pWndList && m_pWndList->m_clrText.isValid())
        dc->setPen(m_pWndList->m_clrText);
    m_bNameIsTruncated = GridElided(dc, rect.adjusted(3, 0, -3, 0), m_strName);
}

void CMFCPropertyGridProperty::OnDrawValue(QPainter *dc, QRect rect)
{
    if (m_bGroup && !m_bIsValueList)
        return;
    dc->save();
    if (m_bIsModified && m_pWndList && m_pWndList->IsMarkModifiedProperties())
        dc->setFont(m_pWndList->GetBoldFont());
    if (m_pWndList && m_pWndList->m_clrText.isValid())
        dc->setPen(m_pWndList->m_clrText);
    m_bValueIsTruncated = GridElided(dc, rect.adjusted(4, 0, -4, 0), FormatProperty());
    dc->restore();
}

void CMFCPropertyGridProperty::OnDrawButton(QPainter *dc, QRect rect)
{
    dc->fillRect(rect, QApplication::palette().button());
    dc->setPen(QApplication::palette().buttonText().color());
    dc->drawText(rect, Qt::AlignCenter, m_lstOptions.empty() ? QStringLiteral("...") : QStringLiteral("\u25BE"));
}

void CMFCPropertyGridProperty::OnDrawDescription(QPainter *dc, QRect rect)
{
    dc->save();
    QFont bold = m_pWndList ? m_pWndList->GetBoldFont() : dc->font();
    dc->setFont(bold);
    const int h = QFontMetrics(bold).height();
    dc->drawText(QRect(rect.left(), rect.top(), rect.width(), h), Qt::TextSingleLine, QString::fromStdWString(m_strName));
    dc->restore();
    const QRect text(rect.left(), rect.top() + h + 2, rect.width(), std::max(0, rect.height() - h - 2));
    dc->drawText(text, Qt::TextWordWrap, QString::fromStdWString(m_strDescr));
}

QComboBox *CMFCPropertyGridProperty::GetComboWnd() const { return qobject_cast<QComboBox *>(m_pWndCombo.data()); }

std::wstring CMFCPropertyGridProperty::InPlaceText() const
{
    if (auto *edit = qobject_cast<QLineEdit *>(m_pWndInPlace.data()))
        return edit->text().toStdWString();
    return {};
}

void CMFCPropertyGridProperty::SetInPlaceText(const std::wstring &text)
{
    if (auto *edit = qobject_cast<QLineEdit *>(m_pWndInPlace.data()))
        edit->setText(QString::fromStdWString(text));
}

QWidget *CMFCPropertyGridProperty::CreateInPlaceEdit(QRect rect, bool &defaultFormat)
{
    if (!m_pWndList)
        return nullptr;
    auto *edit = new QLineEdit(m_pWndList->viewport());
    edit->setFrame(false);
    edit->setGeometry(rect);
    edit->setReadOnly(!(m_bEnabled && m_bAllowEdit));
    defaultFormat = true;
    return edit;
}

QComboBox *CMFCPropertyGridProperty::CreateCombo(QWidget *parent, QRect rect)
{
    auto *combo = new QComboBox(parent);
    combo->setGeometry(rect);
    return combo;
}

bool CMFCPropertyGridProperty::OnEdit(const QPoint *)
{
    if (!HasValueField() || !m_pWndList)
        return false;
    QRect edit, spin;
    AdjustInPlaceEditRect(edit, spin);
    bool defaultFormat = false;
    QWidget *w = CreateInPlaceEdit(edit, defaultFormat);
    if (!w)
        return false;
    m_pWndInPlace = w;
    if (defaultFormat)
        SetInPlaceText(FormatProperty());
    if (!m_lstOptions.empty() || m_varValue.typeId() == QMetaType::Bool) {
        QComboBox *combo = CreateCombo(m_pWndList->viewport(), edit.adjusted(-4, 0, 0, 0));
        if (combo) {
            combo->setFont(m_pWndList->font());
            if (m_varValue.typeId() == QMetaType::Bool && m_lstOptions.empty())
                for (const std::wstring *t : {&m_pWndList->TrueText(), &m_pWndList->FalseText()})
                    combo->addItem(QString::fromStdWString(*t));
            for (const std::wstring &o : m_lstOptions)
                combo->addItem(QString::fromStdWString(o));
            combo->hide();
            QObject::connect(combo, QOverload<int>::of(&QComboBox::activated), combo, [this](int) { OnSelectCombo(); });
            m_pWndCombo = combo;
        }
    }
    w->setFont(m_bIsModified && m_pWndList->IsMarkModifiedProperties() ? m_pWndList->GetBoldFont() : m_pWndList->font());
    w->show();
    w->setFocus(Qt::OtherFocusReason);
    m_bInPlaceEdit = true;
    return true;
}

bool CMFCPropertyGridProperty::OnUpdateValue()
{
    if (!m_pWndInPlace)
        return true;
    const std::wstring text = InPlaceText();
    if (text != FormatProperty()) {
        TextToVar(text);
        if (m_pWndList)
            m_pWndList->OnPropertyChanged(this);
    }
    return true;
}

bool CMFCPropertyGridProperty::OnEndEdit()
{
    m_bInPlaceEdit = false;
    m_bButtonIsDown = false;
    // The editor may be ending from its own key handler: it goes later.
    for (QPointer<QWidget> *w : {&m_pWndInPlace, &m_pWndCombo}) {
        if (*w) {
            (*w)->hide();
            (*w)->deleteLater();
        }
        *w = nullptr;
    }
    Redraw();
    return true;
}

void CMFCPropertyGridProperty::OnClickButton(QPoint)
{
    if (QComboBox *combo = GetComboWnd()) {
        m_bButtonIsDown = true;
        Redraw();
        combo->setCurrentIndex(combo->findText(QString::fromStdWString(InPlaceText()), Qt::MatchExactly));
        combo->setGeometry(combo->geometry().left(), m_Rect.top(), combo->width(), m_Rect.height());
        combo->show();
        combo->setFocus();
        combo->showPopup();
    }
}

bool CMFCPropertyGridProperty::OnClickValue(Qt::MouseButton, QPoint) { return m_pWndInPlace != nullptr; }

bool CMFCPropertyGridProperty::OnDblClk(QPoint) { return OnRotateListValue(true); }

void CMFCPropertyGridProperty::OnSelectCombo()
{
    QComboBox *combo = GetComboWnd();
    if (!combo || combo->currentIndex() < 0)
        return;
    SetInPlaceText(combo->currentText().toStdWString());
    OnUpdateValue();
    OnCloseCombo();
}

void CMFCPropertyGridProperty::OnCloseCombo()
{
    m_bButtonIsDown = false;
    if (QComboBox *combo = GetComboWnd())
        combo->hide();
    if (m_pWndInPlace)
        m_pWndInPlace->setFocus();
    Redraw();
}

bool CMFCPropertyGridProperty::OnRotateListValue(bool forward)
{
    const int n = GetOptionCount();
    if (n < 2 || !m_pWndInPlace)
        return false;
    const std::wstring now = InPlaceText();
    int at = 0;
    for (int i = 0; i < n; ++i)
        if (m_lstOptions[static_cast<size_t>(i)] == now)
            at = forward ? (i + 1) % n : (i + n - 1) % n;
    SetInPlaceText(m_lstOptions[static_cast<size_t>(at)]);
    OnUpdateValue();
    return true;
}

bool CMFCPropertyGridProperty::PushChar(wchar_t ch)
{
    if (!m_pWndInPlace || m_lstOptions.empty())
        return false;
    for (const std::wstring &o : m_lstOptions)
        if (!o.empty() && towupper(o[0]) == towupper(ch)) {
            SetInPlaceText(o);
            OnUpdateValue();
            return true;
        }
    return false;
}

bool CMFCPropertyGridProperty::OnActivateByTab()
{
    if (m_bInPlaceEdit && m_pWndInPlace) {
        if (auto *edit = qobject_cast<QLineEdit *>(m_pWndInPlace.data()))
            edit->selectAll();
        return true;
    }
    return false;
}

// ---- CMFCPropertyGridCtrl ----------------------------------------------------------------

CMFCPropertyGridCtrl::CMFCPropertyGridCtrl(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(2);
    setHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    setRootIsDecorated(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    m_nRowHeight = fontMetrics().height() + 4;
}

CMFCPropertyGridCtrl::~CMFCPropertyGridCtrl()
{
    m_pSel = nullptr;
    for (CMFCPropertyGridProperty *p : m_lstProps)
        delete p;
    m_lstProps.clear();
}

int CMFCPropertyGridCtrl::AddProperty(CMFCPropertyGridProperty *prop, bool redraw, bool adjustLayout)
{
    if (!prop)
        return -1;
    prop->SetOwnerList(this);
    m_lstProps.push_back(prop);
    if (adjustLayout)
        AdjustLayout();
    else if (redraw)
        viewport()->update();
    return GetPropertyCount() - 1;
}

void CMFCPropertyGridCtrl::DetachFromGrid(CMFCPropertyGridProperty *prop)
{
    if (!prop)
        return;
    // Without a selection there is nothing to search for in the subtree.
    if (m_pSel && (m_pSel == prop || prop->IsSubItem(m_pSel))) {
        EndEditItem(false);
        m_pSel = nullptr;
    }
    std::function<void(CMFCPropertyGridProperty *)> tell = [&](CMFCPropertyGridProperty *p) {
        OnRemovingProperty(p);
        for (CMFCPropertyGridProperty *c : p->m_lstSubItems)
            tell(c);
    };
    tell(prop);
}

bool CMFCPropertyGridCtrl::DeleteProperty(CMFCPropertyGridProperty *&prop, bool redraw, bool adjustLayout)
{
    if (!prop)
        return false;
    const auto it = std::find(m_lstProps.begin(), m_lstProps.end(), prop);
    bool done = false;
    if (it != m_lstProps.end()) {
        DetachFromGrid(prop);
        m_lstProps.erase(it);
        delete prop;
        prop = nullptr;
        done = true;
    } else {
        for (CMFCPropertyGridProperty *top : m_lstProps)
            if (top->RemoveSubItem(prop, true)) {
                done = true;
                break;
            }
    }
    if (done) {
        if (adjustLayout)
            AdjustLayout();
        else if (redraw)
            viewport()->update();
    }
    return done;
}

void CMFCPropertyGridCtrl::RemoveAll()
{
    EndEditItem(false);
    for (CMFCPropertyGridProperty *p : m_lstProps)
        DetachFromGrid(p);
    for (CMFCPropertyGridProperty *p : m_lstProps)
        delete p;
    m_lstProps.clear();
    m_pSel = nullptr;
    m_nVertScrollOffset = 0;
}

CMFCPropertyGridProperty *CMFCPropertyGridCtrl::GetProperty(int index) const
{
    if (index < 0 || index >= GetPropertyCount())
        return nullptr;
    return *std::next(m_lstProps.begin(), index);
}

void CMFCPropertyGridCtrl::SetCurSel(CMFCPropertyGridProperty *prop, bool redraw)
{
    if (m_pSel == prop)
        return;
    if (m_pSel && m_pSel->IsInPlaceEditing())
        EndEditItem(true);
    m_pSel = prop;
    if (m_pSel && m_pSel->HasButton())
        m_pSel->AdjustButtonRect();
    if (redraw)
        viewport()->update();
}

void CMFCPropertyGridCtrl::ExpandAll(bool expand, bool adjustLayout)
{
    std::function<void(CMFCPropertyGridProperty *)> walk = [&](CMFCPropertyGridProperty *p) {
        if (p->IsGroup() || !p->m_lstSubItems.empty())
            p->m_bExpanded = expand;
        for (CMFCPropertyGridProperty *c : p->m_lstSubItems)
            walk(c);
    };
    for (CMFCPropertyGridProperty *p : m_lstProps)
        walk(p);
    if (adjustLayout)
        AdjustLayout();
}

std::vector<CMFCPropertyGridProperty *> CMFCPropertyGridCtrl::VisibleRows() const
{
    std::vector<CMFCPropertyGridProperty *> rows;
    std::function<void(CMFCPropertyGridProperty *)> walk = [&](CMFCPropertyGridProperty *p) {
        if (!p->IsVisible())
            return;
        rows.push_back(p);
        if (p->IsExpanded())
            for (CMFCPropertyGridProperty *c : p->m_lstSubItems)
                walk(c);
    };
    for (CMFCPropertyGridProperty *p : m_lstProps)
        walk(p);
    return rows;
}

CMFCPropertyGridProperty *CMFCPropertyGridCtrl::HitTest(QPoint point, ClickArea *area, bool) const
{
    if (m_bDescriptionArea && point.y() > m_rectList.bottom()) {
        if (area)
            *area = ClickDescription;
        return nullptr;
    }
    for (CMFCPropertyGridProperty *p : VisibleRows()) {
        if (!p->m_Rect.contains(point))
            continue;
        if (area) {
            const int boxRight = p->m_Rect.left() + (p->m_nDepth + 1) * m_nRowHeight;
            if ((p->IsGroup() || !p->m_lstSubItems.empty()) && point.x() < boxRight)
                *area = ClickExpandBox;
            else if (point.x() <= m_rectList.left() + m_nLeftColumnWidth)
                *area = ClickName;
            else
                *area = ClickValue;
        }
        return p;
    }
    return nullptr;
}

void CMFCPropertyGridCtrl::EnableHeaderCtrl(bool enable, const wchar_t *left, const wchar_t *right)
{
    m_bHeaderCtrl = enable;
    setHeaderLabels({QString::fromWCharArray(left ? left : L""), QString::fromWCharArray(right ? right : L"")});
    setHeaderHidden(!enable);
    AdjustLayout();
}

void CMFCPropertyGridCtrl::EnableDescriptionArea(bool enable)
{
    m_bDescriptionArea = enable;
    AdjustLayout();
}

void CMFCPropertyGridCtrl::SetDescriptionRows(int rows)
{
    m_nDescrRows = rows;
    m_nDescrHeight = -1;
    AdjustLayout();
}

void CMFCPropertyGridCtrl::SetBoolLabels(const std::wstring &trueText, const std::wstring &falseText)
{
    m_strTrue = trueText;
    m_strFalse = falseText;
}

QFont CMFCPropertyGridCtrl::GetBoldFont() const
{
    QFont f = font();
    f.setBold(true);
    return f;
}

void CMFCPropertyGridCtrl::AdjustLayout()
{
    if (m_bHeaderCtrl) {
        header()->resizeSection(0, m_nLeftColumnWidth + 2);
        header()->resizeSection(1, viewport()->width() + 10);
    }
    m_rectList = viewport()->rect();
    if (m_bDescriptionArea && m_nDescrHeight == -1)
        m_nDescrHeight = m_nRowHeight * m_nDescrRows + m_nRowHeight / 2;
    m_nDescrShown = 0;
    if (m_bDescriptionArea && m_nDescrHeight != -1 && m_rectList.height() > 0) {
        // Clamped for this size only: a grid laid out while still small
        // keeps its description height for later sizes.
        int h = std::max(m_nDescrHeight, m_nRowHeight);
        h = std::min(h, m_rectList.height() - m_nRowHeight);
        m_nDescrShown = std::max(h, 0);
        m_rectList.setBottom(m_rectList.bottom() - m_nDescrShown);
    }
    SetScrollSizes();
    if (m_nVertScrollTotal > 0)
        m_rectList.setRight(m_rectList.right() - style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    ReposProperties();
    viewport()->update();
}

void CMFCPropertyGridCtrl::SetScrollSizes()
{
    if (m_nRowHeight == 0) {
        m_nVertScrollPage = m_nVertScrollTotal = m_nVertScrollOffset = 0;
        return;
    }
    m_nVertScrollPage = m_rectList.height() / m_nRowHeight - 1;
    m_nVertScrollTotal = static_cast<int>(VisibleRows().size());
    if (m_nVertScrollTotal <= m_nVertScrollPage)
        m_nVertScrollPage = m_nVertScrollTotal = 0;
    m_nVertScrollOffset = std::min(m_nVertScrollOffset, m_nVertScrollTotal);
}

void CMFCPropertyGridCtrl::ReposProperties()
{
    int y = m_rectList.top() - m_nVertScrollOffset * m_nRowHeight;
    for (CMFCPropertyGridProperty *p : m_lstProps)
        p->Reposition(y, 0);
    if (m_pSel && m_pSel->HasButton())
        m_pSel->AdjustButtonRect();
}

void CMFCPropertyGridCtrl::OnVScroll(int code, int pos)
{
    EndEditItem(true);
    int offset = m_nVertScrollOffset;
    switch (code) {
    case 0: --offset; break;                    // SB_LINEUP
    case 1: ++offset; break;                    // SB_LINEDOWN
    case 2: offset -= m_nVertScrollPage; break; // SB_PAGEUP
    case 3: offset += m_nVertScrollPage; break; // SB_PAGEDOWN
    case 6: offset = 0; break;                  // SB_TOP
    case 7: offset = m_nVertScrollTotal; break; // SB_BOTTOM
    case 4:
    case 5: offset = pos; break; // SB_THUMBPOSITION, SB_THUMBTRACK
    default: return;
    }
    offset = std::max(offset, 0);
    offset = std::min(offset, m_nVertScrollTotal - m_nVertScrollPage + 1);
    // A list whose rows all fit does not scroll.
    if (m_nVertScrollTotal == 0)
        offset = 0;
    if (offset == m_nVertScrollOffset)
        return;
    m_nVertScrollOffset = offset;
    OnScrollPositionChanged();
    ReposProperties();
    viewport()->update();
}

void CMFCPropertyGridCtrl::EnsureVisible(CMFCPropertyGridProperty *prop, bool expandParents)
{
    if (!prop || m_nRowHeight == 0)
        return;
    if (expandParents) {
        bool changed = false;
        for (CMFCPropertyGridProperty *p = prop->m_pParent; p; p = p->m_pParent)
            if (!p->m_bExpanded) {
                p->m_bExpanded = true;
                changed = true;
            }
        if (changed)
            AdjustLayout();
    }
    const QRect r = prop->m_Rect;
    if (!r.isEmpty() && r.top() >= m_rectList.top() - 1 && r.bottom() <= m_rectList.bottom())
        return;
    const std::vector<CMFCPropertyGridProperty *> rows = VisibleRows();
    const auto it = std::find(rows.begin(), rows.end(), prop);
    if (it == rows.end())
        return;
    const int index = static_cast<int>(it - rows.begin());
    if (index == m_nVertScrollOffset - 1)
        OnVScroll(0, 0);
    else if (!r.isEmpty() && r.top() < m_rectList.bottom() && r.bottom() > m_rectList.bottom())
        OnVScroll(1, 0);
    else
        OnVScroll(4, index);
}

bool CMFCPropertyGridCtrl::EditItem(CMFCPropertyGridProperty *prop, const QPoint *click)
{
    if (!prop)
        return false;
    if (!EndEditItem(true))
        return false;
    if (prop->IsGroup() && !prop->IsValueList())
        return false;
    if (!prop->OnEdit(click))
        return false;
    SetCurSel(prop);
    prop->Redraw();
    return true;
}

bool CMFCPropertyGridCtrl::EndEditItem(bool updateData)
{
    if (!m_pSel || !m_pSel->IsInPlaceEditing())
        return true;
    CMFCPropertyGridProperty *sel = m_pSel;
    if (updateData && !sel->OnUpdateValue())
        return false;
    const bool hadFocus = sel->GetInPlaceWnd() && sel->GetInPlaceWnd()->hasFocus();
    sel->OnEndEdit();
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    return true;
}

void CMFCPropertyGridCtrl::OnPropertyChanged(CMFCPropertyGridProperty *prop)
{
    if (!prop)
        return;
    prop->m_bIsModified = prop->IsValueChanged();
    prop->Redraw();
    emit PropertyChanged(prop);
}

void CMFCPropertyGridCtrl::OnDrawDescription(QPainter *dc, QRect rect)
{
    dc->fillRect(rect, m_clrDescriptionBackground.isValid() ? m_clrDescriptionBackground : palette().button().color());
    rect.setTop(rect.top() + 3);
    dc->setPen(palette().mid().color());
    dc->drawRect(rect.adjusted(0, 0, -1, -1));
    if (!m_pSel)
        return;
    dc->save();
    if (m_clrDescriptionText.isValid())
        dc->setPen(m_clrDescriptionText);
    else
        dc->setPen(palette().text().color());
    m_pSel->OnDrawDescription(dc, rect.adjusted(3, 3, -3, -3));
    dc->restore();
}

void CMFCPropertyGridCtrl::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const QRect client = viewport()->rect();
    p.fillRect(client, m_clrBackground.isValid() ? m_clrBackground : palette().base().color());
    p.setFont(font());
    p.save();
    p.setClipRect(m_rectList);
    const QColor line = m_clrLine.isValid() ? m_clrLine : palette().mid().color();
    const int nameRight = m_rectList.left() + m_nLeftColumnWidth;
    for (CMFCPropertyGridProperty *row : VisibleRows()) {
        const QRect r = row->m_Rect;
        if (r.isEmpty() || r.bottom() < m_rectList.top() || r.top() > m_rectList.bottom())
            continue;
        if (row->IsGroup() && !row->IsValueList() && m_clrGroupBackground.isValid())
            p.fillRect(r, m_clrGroupBackground);
        p.setPen(m_clrText.isValid() ? m_clrText : palette().text().color());
        row->OnDraw(&p);
        p.setPen(line);
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        if (row->HasValueField())
            p.drawLine(nameRight, r.top(), nameRight, r.bottom());
    }
    p.restore();
    if (m_bDescriptionArea && m_nDescrShown > 0)
        OnDrawDescription(&p, QRect(client.left(), m_rectList.bottom() + 1, client.width(),
                                    client.bottom() - m_rectList.bottom()));
}

void CMFCPropertyGridCtrl::resizeEvent(QResizeEvent *event)
{
    QTreeWidget::resizeEvent(event);
    AdjustLayout();
}

bool CMFCPropertyGridCtrl::event(QEvent *e)
{
    // The list lays itself out; Qt's item layout has nothing to show.
    if (e->type() == QEvent::LayoutRequest) {
        const bool r = QTreeWidget::event(e);
        AdjustLayout();
        return r;
    }
    return QTreeWidget::event(e);
}

void CMFCPropertyGridCtrl::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    const QPoint pt = event->position().toPoint();
    ClickArea area = ClickName;
    CMFCPropertyGridProperty *hit = HitTest(pt, &area);
    if (m_pSel && m_pSel->IsInPlaceEditing() && m_pSel->HasButton() && m_pSel->GetButtonRect().contains(pt) &&
        hit == m_pSel) {
        m_pSel->OnClickButton(pt);
        return;
    }
    if (!hit) {
        EndEditItem(true);
        return;
    }
    if (hit != m_pSel)
        SetCurSel(hit);
    if (area == ClickExpandBox) {
        hit->Expand(!hit->IsExpanded());
    } else if (area == ClickName) {
        EndEditItem(true);
        hit->OnClickName(pt);
    } else if (area == ClickValue && hit->HasValueField() && hit->IsEnabled()) {
        if (!hit->IsInPlaceEditing())
            EditItem(hit, &pt);
        if (hit->IsInPlaceEditing()) {
            if (hit->HasButton() && hit->GetButtonRect().contains(pt))
                hit->OnClickButton(pt);
            else
                hit->OnClickValue(event->button(), pt);
        }
    }
    viewport()->update();
}

void CMFCPropertyGridCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint pt = event->position().toPoint();
    ClickArea area = ClickName;
    CMFCPropertyGridProperty *hit = HitTest(pt, &area);
    if (!hit)
        return;
    if (hit->IsGroup() && !hit->IsValueList() && area != ClickValue)
        hit->Expand(!hit->IsExpanded());
    else if (area == ClickValue || (area == ClickName && !hit->IsGroup()))
        hit->OnDblClk(pt);
}

void CMFCPropertyGridCtrl::wheelEvent(QWheelEvent *event)
{
    event->accept();
    if (m_nVertScrollTotal <= 0)
        return;
    const int delta = event->angleDelta().y();
    const int steps = std::abs(delta) / 120;
    for (int i = 0; i < steps; ++i)
        OnVScroll(delta > 0 ? 0 : 1, 0);
}

void CMFCPropertyGridCtrl::keyPressEvent(QKeyEvent *event)
{
    if (m_lstProps.empty()) {
        QTreeWidget::keyPressEvent(event);
        return;
    }
    const std::vector<CMFCPropertyGridProperty *> rows = VisibleRows();
    CMFCPropertyGridProperty *sel = CountsAsSelection(m_pSel) ? m_pSel : nullptr;
    const auto indexOf = [&](CMFCPropertyGridProperty *p) {
        const auto it = std::find(rows.begin(), rows.end(), p);
        return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
    };
    const auto select = [&](int index) {
        if (rows.empty())
            return;
        index = std::clamp(index, 0, static_cast<int>(rows.size()) - 1);
        SetCurSel(rows[static_cast<size_t>(index)]);
        EnsureVisible(rows[static_cast<size_t>(index)]);
    };
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool alt = event->modifiers() & Qt::AltModifier;
    const bool groupSel = sel && (sel->IsGroup() || sel->GetSubItemsCount() > 0);
    switch (event->key()) {
    case Qt::Key_F4:
        if (sel && EditItem(sel) && sel->HasButton()) {
            const std::wstring before = sel->FormatProperty();
            sel->OnClickButton(QPoint(-1, -1));
            if (sel->FormatProperty() != before)
                OnPropertyChanged(sel);
        }
        return;
    case Qt::Key_Left:
        if (ctrl) {
            m_nLeftColumnWidth = std::max(0, m_nLeftColumnWidth - 5);
            AdjustLayout();
        } else if (groupSel && sel->IsExpanded()) {
            sel->Expand(false);
        } else {
            sel ? select(indexOf(sel) - 1) : select(0);
        }
        return;
    case Qt::Key_Right:
        if (ctrl) {
            m_nLeftColumnWidth = std::min(m_rectList.width(), m_nLeftColumnWidth + 5);
            AdjustLayout();
        } else if (groupSel && !sel->IsExpanded()) {
            sel->Expand(true);
        } else {
            sel ? select(indexOf(sel) + 1) : select(0);
        }
        return;
    case Qt::Key_Up:
        if (!sel) {
            select(0);
            OnVScroll(6, 0);
        } else {
            select(indexOf(sel) - 1);
        }
        return;
    case Qt::Key_Down:
        if (alt && sel && sel->HasButton()) {
            if (EditItem(sel))
                sel->OnClickButton(QPoint(-1, -1));
        } else if (!sel) {
            select(0);
            OnVScroll(6, 0);
        } else {
            select(indexOf(sel) + 1);
        }
        return;
    case Qt::Key_PageUp:
        if (sel) {
            OnVScroll(2, 0);
            select(indexOf(sel) - std::max(1, m_nVertScrollPage));
        }
        return;
    case Qt::Key_PageDown:
        if (!sel) {
            select(0);
            OnVScroll(6, 0);
        } else {
            OnVScroll(3, 0);
            select(indexOf(sel) + std::max(1, m_nVertScrollPage));
        }
        return;
    case Qt::Key_Home:
        select(0);
        OnVScroll(6, 0);
        return;
    case Qt::Key_End:
        select(static_cast<int>(rows.size()) - 1);
        OnVScroll(7, 0);
        return;
    case Qt::Key_Plus:
    case Qt::Key_Minus:
        if ((event->modifiers() & Qt::KeypadModifier) && groupSel && !sel->IsInPlaceEditing())
            sel->Expand(event->key() == Qt::Key_Plus);
        return;
    default: QTreeWidget::keyPressEvent(event); return;
    }
}

// ---- CPropertyGridColorValue -------------------------------------------------------------

CPropertyGridColorValue::CPropertyGridColorValue(std::uint32_t colorRef, const std::vector<std::uint32_t> *palette)
    : m_Color(colorRef), m_ColorOrig(colorRef)
{
    CMFCColorBarEx::InitColors(palette, m_colors);
}

CPropertyGridColorValue::~CPropertyGridColorValue()
{
    // The pop-up belongs to the window system; a row that goes first closes it.
    if (m_pPopup)
        m_pPopup->deleteLater();
}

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

std::wstring CPropertyGridColorValue::FormatColor() const
{
    if (m_Color == kAutomatic)
        return m_strAutoColor;
    wchar_t buf[8];
    std::swprintf(buf, 8, L"%02x%02x%02x", m_Color & 0xFF, (m_Color >> 8) & 0xFF, (m_Color >> 16) & 0xFF);
    return buf;
}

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
    QRect swatch(valueCell.left(), valueCell.top(), h, h);
    swatch.adjust(2, 2, -1, -1);
    dc->save();
    dc->fillRect(swatch, ui::ColorRefToQColor(m_Color == kAutomatic ? m_ColorAutomatic : m_Color));
    dc->setPen(Qt::black);
    dc->setBrush(Qt::NoBrush);
    dc->drawRect(swatch.adjusted(0, 0, -1, -1));
    dc->restore();
}

QRect CPropertyGridColorValue::ColorEditRect(const CMFCPropertyGridCtrl &grid, QRect row, QRect button, int margin)
{
    QRect edit = row.adjusted(0, 2, 0, -2);
    edit.setLeft(grid.GetListRect().left() + grid.GetLeftColumnWidth() + row.height() - margin + 4);
    edit.setRight(button.left() - 1);
    return edit;
}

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
    m_pPopup = popup;
    if (!popup->Create(grid, screenPoint)) {
        m_pPopup = nullptr;
        popup->deleteLater();
        return false;
    }
    return true;
}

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

bool CMFCPropertyGridColorProperty::OnEdit(const QPoint *)
{
    if (!m_pWndList)
        return false;
    QRect edit, spin;
    AdjustInPlaceEditRect(edit, spin);
    auto *line = new QLineEdit(m_pWndList->viewport());
    line->setFrame(false);
    line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]*")), line));
    line->setGeometry(edit);
    line->setReadOnly(!m_bEnabled);
    m_pWndInPlace = line;
    SetInPlaceText(FormatProperty());
    line->setFont(m_bIsModified && m_pWndList->IsMarkModifiedProperties() ? m_pWndList->GetBoldFont()
                                                                          : m_pWndList->font());
    line->show();
    line->setFocus(Qt::OtherFocusReason);
    m_bInPlaceEdit = true;
    return true;
}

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
    m_ColorOrig = static_cast<std::uint32_t>(value.toInt());
}

void CMFCPropertyGridColorProperty::ResetOriginalValue()
{
    CMFCPropertyGridProperty::ResetOriginalValue();
    m_Color = m_ColorOrig;
}

void CMFCPropertyGridColorProperty::OnClickButton(QPoint)
{
    if (!m_pWndList)
        return;
    m_bButtonIsDown = true;
    Redraw();
    AdjustButtonRect();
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

// ---- CMFCPropertyGridCtrl: the colour pop-up of a platform colour row ---------------------

void CMFCPropertyGridCtrl::UpdateColor(std::uint32_t colorRef)
{
    auto *row = dynamic_cast<CMFCPropertyGridColorProperty *>(m_pSel);
    if (!row)
        return;
    const std::uint32_t before = row->GetColor();
    row->SetColor(colorRef);
    if (before != colorRef)
        OnPropertyChanged(row);
    row->OnUpdateValue();
}

void CMFCPropertyGridCtrl::CloseColorPopup()
{
    auto *row = dynamic_cast<CMFCPropertyGridColorProperty *>(m_pSel);
    if (!row)
        return;
    row->OnPopupClosed();
    if (row->GetInPlaceWnd())
        row->GetInPlaceWnd()->setFocus();
    else
        setFocus();
}
