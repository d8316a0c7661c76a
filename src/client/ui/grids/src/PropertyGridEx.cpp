// The skinned property grid and its rows (see PropertyGridEx.h).
#include <QCL_SoftwareUI/ColorBar.h>
#include <QCL_SoftwareUI/PropertyGridEx.h>

#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIScrollBar.h>
#include <QCL_SoftwareUI/SUISlider.h>
#include <QCL_SoftwareUI/SkinScrollBar.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QFontDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cwchar>

namespace {

constexpr int kGridBarWidth = 16; // the system's vertical bar width

// A font id the skin does not supply gives a null pointer; the caller's font is then used.
QFont GridSkinFont(int id, const QFont &fallback)
{
    const QFont *f = ui::GlobalManager::GetFont(id);
    return f ? *f : fallback;
}

// One chooser shared by the file rows of the whole process. While it is empty the rows open Qt's
// own dialogs.
CMFCPropertyGridFilePropertyEx::PathChooser &GridPathChooser()
{
    static CMFCPropertyGridFilePropertyEx::PathChooser chooser;
    return chooser;
}

// Zero means that no override is set, and the font rows then ask the grid for its resolution.
int &GridTestDpi()
{
    static int dpi = 0;
    return dpi;
}


} // namespace

// ---- CMFCHeaderCtrlEx --------------------------------------------------------------------

CMFCHeaderCtrlEx::CMFCHeaderCtrlEx(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    // Sections keep their order and the last one is not stretched, so space can remain to the
    // right of them; paintEvent fills that space itself.
    setSectionsMovable(false);
    setStretchLastSection(false);
    setHighlightSections(false);
}

CMFCHeaderCtrlEx::~CMFCHeaderCtrlEx() = default;

// The height is the one given through SetHeight, not the one Qt derives from the font; the width
// stays Qt's.
QSize CMFCHeaderCtrlEx::sizeHint() const { return QSize(QHeaderView::sizeHint().width(), m_height); }

// Draws one section, or with a negative item the empty rest of the header, which gets the
// background and border lines but no text.
void CMFCHeaderCtrlEx::OnDrawItem(QPainter *dc, int item, QRect rect, bool pressed, bool highlighted)
{
    dc->fillRect(rect, ui::SkinColor(pressed || highlighted ? L"clr_gridCtrl_title_selected" : L"clr_gridCtrl_title_normal"));
    dc->setPen(ui::SkinColor(L"clr_border_2"));
    dc->drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    dc->drawLine(rect.right(), rect.bottom(), rect.left() - 1, rect.bottom());
    if (item < 0)
        return;
    // Moved after the background and lines are drawn, so a pressed section shifts its text by one
    // pixel while its frame stays put.
    if (pressed)
        rect.translate(1, 1);
    dc->setPen(ui::SkinColor(L"clr_txt_noraml"));
    const QString text = model() ? model()->headerData(item, orientation(), Qt::DisplayRole).toString() : QString();
    const QRect t = rect.adjusted(5, 0, -5, 0);
    const int fmt = model() ? model()->headerData(item, orientation(), Qt::TextAlignmentRole).toInt() : 0;
    // The model's alignment is reduced to its horizontal part. A model that gives none yields 0,
    // which ends up as left-aligned.
    const Qt::Alignment h = (fmt & Qt::AlignHCenter) ? Qt::AlignHCenter : (fmt & Qt::AlignRight) ? Qt::AlignRight : Qt::AlignLeft;
    dc->drawText(t, int(h | Qt::AlignVCenter | Qt::TextSingleLine), dc->fontMetrics().elidedText(text, Qt::ElideRight, t.width()));
}

// Paints the whole header without Qt's style. The pressed look is worked out from the mouse button
// and cursor position at paint time, not from a stored press.
void CMFCHeaderCtrlEx::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), ui::SkinColor(L"clr_gridCtrl_title_normal"));
    p.setFont(GridSkinFont(101410, font()));
    int right = -1;
    const bool held = QApplication::mouseButtons() & Qt::LeftButton;
    // With no button held this is -1, which matches no section, so none is drawn as pressed.
    const int under = held ? logicalIndexAt(mapFromGlobal(QCursor::pos())) : -1;
    for (int i = 0; i < count(); ++i) {
        if (isSectionHidden(i))
            continue;
        const QRect r(sectionViewportPosition(i), 0, sectionSize(i), viewport()->height());
        p.save();
        // The clip keeps a narrow section's text and lines from running into its neighbours; save
        // and restore lift it again for the next one.
        p.setClipRect(r);
        OnDrawItem(&p, i, r, under == i, false);
        p.restore();
        right = std::max(right, r.right());
    }
    // The width reaches one pixel beyond the viewport. With sections ending at 199 in a 300-pixel
    // viewport the rest covers 200 to 300, so its right border line falls outside and no stray
    // line shows at the edge. With no visible section right is still -1 and the rest starts at 0.
    const QRect rest(right + 1, 0, viewport()->width() - right, viewport()->height());
    if (rest.width() > 0)
        OnDrawItem(&p, -1, rest, false, false);
}

// ---- CMFCPropertyGridCtrlEx --------------------------------------------------------------

CMFCPropertyGridCtrlEx::CMFCPropertyGridCtrlEx(QWidget *parent) : CMFCPropertyGridCtrl(parent)
{
    // The skin's colours are read once, here; the drawing code below uses these members for
    // backgrounds, text and frames.
    m_clrBackground = m_clrGroupBackground = m_clrDescriptionBackground = ui::SkinColor(L"clr_bk_body");
    m_clrText = m_clrGroupText = m_clrDescriptionText = ui::SkinColor(L"clr_txt_noraml");
    m_clrLine = ui::SkinColor(L"clr_line_1");
    m_clrBorder = ui::SkinColor(L"clr_border_2");
    m_nRowHeight = kRowHeight;
    m_nHeaderHeight = kHeaderHeight;
    m_nBorderSize = 1;
    m_pHeader = new CMFCHeaderCtrlEx(this);
    m_pHeader->SetHeight(kHeaderHeight);
    // Replaces the tree's default header. The view takes ownership of it, so the destructor does
    // not delete it.
    setHeader(m_pHeader);
    ui::SetCtrlId(m_pHeader, 1);
    setHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    m_pScrollBar = new CSUIScrollBar(viewport());
    m_pScrollBar->CreateContol(this, false, QRect(0, 0, 0, 0), 2);
    // The bar lives in the viewport because AdjustLayout positions it with m_rectList, which is in
    // viewport coordinates. It keeps an empty rectangle until that first layout.
    m_pScrollBar->setParent(viewport());
    m_pScrollBar->setGeometry(0, 0, 0, 0);
    setFrameShape(QFrame::NoFrame);
    setContentsMargins(2, 2, 2, 2);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, m_clrBackground);
    pal.setColor(QPalette::Window, m_clrBackground);
    setPalette(pal);
    // The list's and the header's own keys, buttons and moves reach the
    // pre-translation too.
    viewport()->setMouseTracking(true);
    // Mouse tracking delivers moves with no button held, and those are the ones RelayToolTipEvent
    // uses to follow the pointer.
    viewport()->installEventFilter(this);
    m_pHeader->viewport()->installEventFilter(this);
}

CMFCPropertyGridCtrlEx::~CMFCPropertyGridCtrlEx()
{
    // CreateLeftCombo may have put the combo under a parent outside the grid, where Qt would not
    // delete it along with the grid.
    delete m_pLeftCombo;
    m_pLeftCombo = nullptr;
}

// The rows are painted on the viewport and the frame on the grid itself in event(), so both need
// an update.
void CMFCPropertyGridCtrlEx::RedrawAll()
{
    ++m_redraws;
    viewport()->update();
    update();
}

// Rows that are not of the skinned kind do not count as selected in this grid; a null row gives
// false as well.
bool CMFCPropertyGridCtrlEx::CountsAsSelection(const CMFCPropertyGridProperty *prop) const
{
    return dynamic_cast<const CMFCPropertyGridPropertyEx *>(prop) != nullptr;
}

// The base layout runs first, since the bar is placed from the m_rectList and m_nVertScrollTotal
// read afterwards.
void CMFCPropertyGridCtrlEx::AdjustLayout()
{
    CMFCPropertyGridCtrl::AdjustLayout();
    // The header is set before the bar is created, so a layout that comes that early finds no bar
    // here.
    if (m_pScrollBar) {
        // QRect::right() is the last column inside the list, so the bar starts one further: a list
        // ending at 283 puts the 16-pixel bar on 284 to 299. With nothing to scroll the bar is
        // hidden and emptied.
        if (m_nVertScrollTotal > 0)
            m_pScrollBar->setGeometry(m_rectList.right() + 1, m_rectList.top(), kGridBarWidth, m_rectList.height());
        else
            m_pScrollBar->setGeometry(0, 0, 0, 0);
        m_pScrollBar->setVisible(m_nVertScrollTotal > 0);
    }
    RedrawAll();
}

// Carries the range, page and position computed by the base over to the skinned bar.
void CMFCPropertyGridCtrlEx::SetScrollSizes()
{
    CMFCPropertyGridCtrl::SetScrollSizes();
    if (!m_pScrollBar)
        return;
    SCROLLINFO info;
    info.nMin = 0;
    info.nMax = m_nVertScrollTotal;
    // Clamped before the cast: a page of -1 in a very low window would otherwise become a huge
    // unsigned number.
    info.nPage = static_cast<unsigned>(std::max(m_nVertScrollPage, 0));
    info.nPos = m_nVertScrollOffset;
    m_pScrollBar->SetScrollInfo(&info, true);
    // Records whether there is anything to scroll. The bar itself stays enabled, as AdjustLayout
    // hides it when there is not.
    m_arrowsEnabled = m_nVertScrollTotal > 0;
    m_pScrollBar->SetEnable(true);
}

// Grid to bar: the offset is already changed and the bar just follows it. The other direction, bar
// to grid, arrives as WM_VSCROLL in event().
void CMFCPropertyGridCtrlEx::OnScrollPositionChanged()
{
    if (m_pScrollBar)
        m_pScrollBar->SetScrollPos(m_nVertScrollOffset, true);
}

// Handles the bar's scroll message and draws the frame; the rest goes to the base grid.
bool CMFCPropertyGridCtrlEx::event(QEvent *e)
{
    if (e->type() == ui::WindowMessageEvent::EventType()) {
        auto *m = static_cast<ui::WindowMessageEvent *>(e);
        if (m->message == ui::WM_VSCROLL) {
            // The low word of wParam is the scroll code and the high word the position: 0x00780005
            // is code 5 at position 120. The position therefore has 16 bits, at most 65535.
            OnVScroll(static_cast<int>(m->wParam & 0xFFFF), static_cast<int>((m->wParam >> 16) & 0xFFFF));
            m->result = 1;
            return true;
        }
    }
    // The base handles the paint first, so that the frame drawn afterwards is not painted over.
    const bool done = CMFCPropertyGridCtrl::event(e);
    if (e->type() == QEvent::Paint) {
        // The one-pixel frame inside the window.
        QPainter p(this);
        p.setPen(m_clrBorder);
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
    return done;
}

// Rows of another kind, and a null row, are ignored; the base would otherwise scroll to them or
// expand their parents.
void CMFCPropertyGridCtrlEx::EnsureVisible(CMFCPropertyGridProperty *prop, bool expandParents)
{
    if (!dynamic_cast<CMFCPropertyGridPropertyEx *>(prop))
        return;
    CMFCPropertyGridCtrl::EnsureVisible(prop, expandParents);
}

// Opens the editor through the base and then hooks it up to this grid. False means that no edit
// has begun, either because the row is not a skinned one or because the base refused.
bool CMFCPropertyGridCtrlEx::EditItem(CMFCPropertyGridProperty *prop, const QPoint *click)
{
    if (!dynamic_cast<CMFCPropertyGridPropertyEx *>(prop))
        return false;
    if (!CMFCPropertyGridCtrl::EditItem(prop, click))
        return false;
    // The editors' keys and moves go through the grid's pre-translation
    // (moves over the editor keep the in-place tooltip in step).
    if (QWidget *w = prop->GetInPlaceWnd()) {
        w->setMouseTracking(true);
        // Installing the same filter again on one widget does not add a second one, so calling
        // this for an editor that is already open does not handle its events twice.
        w->installEventFilter(this);
        // Return ends the edit here (a skinned dialog keeps Return from
        // every other widget of it), in an editable list's box too.
        w->setProperty("plexaWantReturn", true);
        // Children such as the line edit inside a combo can hold the focus in place of the editor,
        // so they carry the property too.
        for (QWidget *child : w->findChildren<QWidget *>())
            child->setProperty("plexaWantReturn", true);
    }
    return true;
}

// Returning true keeps the event from the widget it was meant for. Of the editors, the one
// belonging to the selected row is pre-translated; an editor left over from another row is passed
// to the base.
bool CMFCPropertyGridCtrlEx::eventFilter(QObject *watched, QEvent *event)
{
    // The list's and the header's own events go through the pre-translation
    // too: a press beside the open editor ends the edit before they see it.
    if (watched == viewport() || watched == m_pHeader->viewport()) {
        if (PreTranslateGridMessage(this, watched, event))
            return true;
    } else if (m_pSel && watched == m_pSel->GetInPlaceWnd() && PreTranslateGridMessage(this, watched, event))
        return true;
    return CMFCPropertyGridCtrl::eventFilter(watched, event);
}

// Covers the keys sent to the grid itself, when no editor has the focus. Those that the
// pre-translation does not use keep the base grid's handling.
void CMFCPropertyGridCtrlEx::keyPressEvent(QKeyEvent *event)
{
    if (PreTranslateGridMessage(this, this, event))
        return;
    CMFCPropertyGridCtrl::keyPressEvent(event);
}

// Keeps both tooltips in step with the input: keys and button events hide them, and free moves
// carry them along. It does not consume the event.
void CMFCPropertyGridCtrlEx::RelayToolTipEvent(QObject *target, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
        ++m_relayed;
        QToolTip::hideText();
        HideInPlaceToolTip();
        break;
    case QEvent::MouseMove: {
        ++m_relayed;
        auto *m = static_cast<QMouseEvent *>(event);
        // A move with a button held is a drag, and the tooltip is left as it is during one.
        if (m->buttons() != Qt::NoButton)
            break;
        auto *w = qobject_cast<QWidget *>(target);
        // Events come from the viewport, the header or an editor, each with its own origin, so the
        // position goes through screen coordinates. A target that is not a widget leaves the
        // event's own global position.
        const QPoint global = w ? w->mapToGlobal(m->position().toPoint()) : m->globalPosition().toPoint();
        // Kept in the grid's coordinates, while TrackToolTip below is given the viewport's.
        m_toolTipPos = mapFromGlobal(global);
        if (QToolTip::isVisible())
            QToolTip::showText(global, QToolTip::text(), this);
        TrackToolTip(viewport()->mapFromGlobal(global));
        break;
    }
    default: break;
    }
}

namespace {

// The mouse cases of the pre-translation while `sel` is being edited.
bool PreTranslateEditorMouse(CMFCPropertyGridCtrlEx *grid, CMFCPropertyGridProperty *sel, QObject *target,
                             QMouseEvent *mouse)
{
    // True means the event is used up and must not reach its target. The order of the tests
    // matters: the spin comes first, then the area outside the editor, then the editor itself.
    auto *source = qobject_cast<QWidget *>(target);
    if (!source)
        return false;
    const QPoint global = source->mapToGlobal(mouse->position().toPoint());
    // A point over the row's spin belongs to the spin, wherever the event
    // was going (an editor holding the mouse sends its moves and releases).
    auto *row = dynamic_cast<CMFCPropertyGridPropertyEx *>(sel);
    // The test against target stops an event already addressed to the spin from being sent to it
    // again.
    if (CSUISpinBtnCtrl *spin = row ? row->GetSpinWnd() : nullptr;
        spin && target != spin && spin->isVisible() && spin->rect().contains(spin->mapFromGlobal(global))) {
        const QPointF local = spin->mapFromGlobal(QPointF(global));
        // The position is converted to the spin's own coordinates. sendEvent delivers at once, so
        // a copy on the stack lasts long enough.
        QMouseEvent copy(mouse->type(), local, QPointF(global), mouse->button(), mouse->buttons(), mouse->modifiers());
        QCoreApplication::sendEvent(spin, &copy);
        return true;
    }
    QWidget *editor = sel->GetInPlaceWnd();
    const bool onEditor = editor && editor->rect().contains(editor->mapFromGlobal(global));
    if (!onEditor) {
        const bool press = mouse->type() == QEvent::MouseButtonPress || mouse->type() == QEvent::MouseButtonDblClick;
        const Qt::MouseButton b = mouse->button();
        // Outside the editor, moves, releases and presses of other buttons pass through and do not
        // end the edit.
        if (!press || (b != Qt::LeftButton && b != Qt::RightButton && b != Qt::MiddleButton))
            return false;
        const QPoint pt = grid->viewport()->mapFromGlobal(global);
        if (sel->HasButton() && sel->GetButtonRect().contains(pt)) {
            // A row may change its value while handling the click without telling the grid, as the
            // file row does after its dialog. Comparing the text before and after finds such a
            // change.
            const std::wstring before = sel->FormatProperty();
            sel->OnClickButton(pt);
            if (sel->FormatProperty() != before)
                grid->OnPropertyChanged(sel);
            return true;
        }
        // Anywhere else the edit ends with the value taken; a value the row
        // refuses keeps its editor open and the press goes nowhere.
        return !grid->EndEditItem(true);
    }
    // The row gets the first chance at a double-click on its editor; if it declines, the editor
    // handles the click as usual.
    if (mouse->type() == QEvent::MouseButtonDblClick &&
        sel->OnDblClk(grid->viewport()->mapFromGlobal(global)))
        return true;
    // In a row whose text cannot be typed, a right press on the editor is swallowed.
    if (!sel->IsAllowEdit() && mouse->button() == Qt::RightButton &&
        (mouse->type() == QEvent::MouseButtonPress || mouse->type() == QEvent::MouseButtonDblClick))
        return true;
    return false;
}

} // namespace

// Sees input before the widget it is meant for; true means it is used up. Callers are the grid's
// event filter and its keyPressEvent. Mouse events matter while the selected row is being edited,
// whereas some keys also work without an open editor.
bool PreTranslateGridMessage(CMFCPropertyGridCtrlEx *grid, QObject *target, QEvent *event)
{
    if (!grid)
        return false;
    // Relayed before any early return, so the tooltips follow input that is later swallowed too.
    grid->RelayToolTipEvent(target, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        CMFCPropertyGridProperty *sel = grid->GetCurSel();
        // Without an open editor on an enabled row, the mouse event takes its normal way to the
        // grid.
        if (!sel || !sel->IsInPlaceEditing() || !sel->IsEnabled())
            return false;
        return PreTranslateEditorMouse(grid, sel, target, static_cast<QMouseEvent *>(event));
    }
    case QEvent::KeyPress: break;
    default: return false;
    }
    // The switch has returned for the other event types, so what gets here is a key press and the
    // cast holds.
    auto *key = static_cast<QKeyEvent *>(event);
    CMFCPropertyGridProperty *sel = grid->GetCurSel();
    const bool alt = key->modifiers() & Qt::AltModifier;
    // Tab: the row's own.
    if (key->key() == Qt::Key_Tab && sel && sel->OnActivateByTab())
        return true;
    // Alt+Down or Alt+Right presses the button of an editable row.
    if (alt && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Right) && sel && sel->IsEnabled() &&
        sel->HasButton() && (sel->IsInPlaceEditing() || grid->EditItem(sel))) {
        // EditItem in the condition above opens the editor if needed and runs last, so a row
        // without a button is not put into edit mode. As with the mouse, the text is compared to
        // notice a change.
        const std::wstring before = sel->FormatProperty();
        // The point (-1, -1) lies outside the row, as there is no click position for a key.
        sel->OnClickButton(QPoint(-1, -1));
        if (sel->FormatProperty() != before)
            grid->OnPropertyChanged(sel);
        return true;
    }
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // With no edit open, Return folds or unfolds a group. Value lists and ordinary rows are left
    // to the base grid.
    if (enter && sel && !sel->IsInPlaceEditing()) {
        if (sel->IsGroup() && !sel->IsValueList()) {
            sel->Expand(!sel->IsExpanded());
            return true;
        }
        return false;
    }
    // From here on the keys belong to the open editor of an enabled row.
    if (!sel || !sel->IsInPlaceEditing() || !sel->IsEnabled())
        return false;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With the drop list open, Return picks the option and the edit goes on; otherwise it ends
        // the edit.
        if (QComboBox *combo = sel->GetComboWnd(); combo && combo->view()->isVisible()) {
            sel->OnSelectCombo();
            // Asked again after OnSelectCombo, since picking an option may have closed the editor.
            if (sel->GetInPlaceWnd())
                sel->GetInPlaceWnd()->setFocus();
        } else {
            // A false result means the row refused the value, which is signalled with a beep. The
            // focus goes to the grid in both cases.
            if (!grid->EndEditItem(true))
                QApplication::beep();
            grid->setFocus();
        }
        return true;
    case Qt::Key_Escape:
        // False ends the edit without taking the editor's text.
        grid->EndEditItem(false);
        grid->setFocus();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Up and Down step through the options when there are at least two and the drop list is
        // closed. An open list moves its own highlight, and other editors, such as one with a
        // spin, receive the keys themselves.
        if (sel->GetOptionCount() > 1 && !(sel->GetComboWnd() && sel->GetComboWnd()->view()->isVisible())) {
            sel->OnRotateListValue(key->key() == Qt::Key_Down);
            return true;
        }
        return false;
    default:
        // In a row that cannot be typed into, the character goes to the row through PushChar. Keys
        // without text, such as Shift or the function keys, pass on.
        if (!sel->IsAllowEdit() && !key->text().isEmpty()) {
            sel->PushChar(key->text().at(0).unicode());
            return true;
        }
        return false;
    }
}

// Exchanges a top-level row with its neighbour; a negative direction means up, anything else down.
// With rows A, B, C, moving C up gives A, C, B, while moving A up or C down changes nothing and
// returns false. Rows inside a group are not in m_lstProps and are not found.
bool CMFCPropertyGridCtrlEx::SwapTopLevel(CMFCPropertyGridProperty *prop, int direction)
{
    const auto it = std::find(m_lstProps.begin(), m_lstProps.end(), prop);
    if (it == m_lstProps.end())
        return false;
    // Tested before std::prev, which must not step back from the first element.
    if (direction < 0 && it == m_lstProps.begin())
        return false;
    const auto other = direction < 0 ? std::prev(it) : std::next(it);
    if (other == m_lstProps.end())
        return false;
    std::iter_swap(it, other);
    // The rows' rectangles follow the list order, so they are recomputed before the redraw.
    ReposProperties();
    RedrawAll();
    // The name combo lies over a row's old place and would now cover a different one.
    if (m_pLeftCombo)
        m_pLeftCombo->hide();
    return true;
}

void CMFCPropertyGridCtrlEx::MoveUp(CMFCPropertyGridProperty *prop) { SwapTopLevel(prop, -1); }

void CMFCPropertyGridCtrlEx::MoveDown(CMFCPropertyGridProperty *prop) { SwapTopLevel(prop, +1); }

void CMFCPropertyGridCtrlEx::InsertProperty(CMFCPropertyGridProperty *after, CMFCPropertyGridProperty *prop)
{
    if (!prop)
        return;
    const auto it = std::find(m_lstProps.begin(), m_lstProps.end(), after);
    // Inserts behind the given row: with A, B and after set to A the result is A, X, B. A row that
    // is null or not at the top level is not found, and prop goes to the end.
    m_lstProps.insert(it == m_lstProps.end() ? it : std::next(it), prop);
}

// Makes the combo used to pick a row's name. There is one per grid: a later call returns the same
// combo and ignores its arguments. It starts hidden and empty, and the caller fills it.
QComboBox *CMFCPropertyGridCtrlEx::CreateLeftCombo(QWidget *parent, int id)
{
    if (m_pLeftCombo)
        return m_pLeftCombo;
    m_pLeftCombo = new CSUIComboBox(parent ? parent : viewport());
    m_pLeftCombo->CreateComboBox(QRect(0, 0, 1, 1), parent ? parent : viewport(), static_cast<unsigned>(id),
                                 ui::CBS_DROPDOWNLIST);
    m_pLeftCombo->SetEditHeight(23);
    m_pLeftCombo->hide();
    m_pLeftCombo->clear();
    // activated is emitted for a choice by the user and not for setCurrentIndex, so the index
    // changes in ShowComboAtLeft and onLeftComboCloseUp do not rename a row.
    connect(m_pLeftCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int) { onLeftComboCloseUp(); });
    return m_pLeftCombo;
}

// Lays the combo over the name column of the row and remembers that row, whose name
// onLeftComboCloseUp will set. Disabled rows are skipped.
void CMFCPropertyGridCtrlEx::ShowComboAtLeft(CMFCPropertyGridProperty *prop, CSUIComboBox *combo)
{
    if (!prop || !combo || !prop->IsEnabled())
        return;
    m_pCurEditLine = prop;
    // The row's rectangle is in viewport coordinates, so the combo must be a child of the viewport
    // whatever parent it was created with. setParent also hides it, hence the show() below.
    combo->setParent(viewport());
    const QRect r = prop->GetRect();
    // Height limits set on the combo would override setGeometry, so they are lifted to let it take
    // the row's height.
    combo->setMinimumHeight(0);
    combo->setMaximumHeight(QWIDGETSIZE_MAX);
    combo->setGeometry(r.left(), r.top(), m_nLeftColumnWidth, m_nRowHeight);
    combo->show();
    combo->update();
    // Selects the first entry that begins with the row's name, so a row named "Wid" finds "Width".
    // No match gives -1 and leaves the combo without a selection.
    combo->setCurrentIndex(combo->findText(QString::fromStdWString(prop->GetName()), Qt::MatchStartsWith));
    combo->setFocus(Qt::OtherFocusReason);
}

// Gives the chosen text to the row remembered by ShowComboAtLeft. That row may have been removed
// meanwhile, in which case the pointer is null and the choice is dropped.
void CMFCPropertyGridCtrlEx::onLeftComboCloseUp()
{
    if (!m_pLeftCombo || m_pLeftCombo->currentIndex() < 0)
        return;
    // Read before the index is reset, because at index -1 the current text is gone.
    const std::wstring text = m_pLeftCombo->currentText().toStdWString();
    m_pLeftCombo->hide();
    m_pLeftCombo->setCurrentIndex(-1);
    if (m_pCurEditLine)
        m_pCurEditLine->SetName(text, true);
}

void CMFCPropertyGridCtrlEx::OnRemovingProperty(CMFCPropertyGridProperty *prop)
{
    // The name combo must not write into a row that is gone.
    if (prop == m_pCurEditLine)
        m_pCurEditLine = nullptr;
}

// Once the name combo exists, a press in the name column moves it to the row that was hit and a
// press in the value column hides it. A press beside the rows leaves it where it is. The base then
// handles the press as usual.
void CMFCPropertyGridCtrlEx::mousePressEvent(QMouseEvent *event)
{
    if (m_pLeftCombo) {
        const QPoint pt = event->position().toPoint();
        if (CMFCPropertyGridProperty *hit = HitTest(pt)) {
            if (pt.x() > m_rectList.left() + m_nLeftColumnWidth)
                m_pLeftCombo->hide();
            else
                ShowComboAtLeft(hit, m_pLeftCombo);
        }
    }
    CMFCPropertyGridCtrl::mousePressEvent(event);
}

// Draws the description area's background and frame, then lets the selected row write its text
// inside. With no selection the frame stays empty.
void CMFCPropertyGridCtrlEx::OnDrawDescription(QPainter *dc, QRect rect)
{
    dc->fillRect(rect, m_clrDescriptionBackground.isValid() ? m_clrDescriptionBackground : palette().button().color());
    // The frame starts three pixels lower than the fill, which leaves a strip of background
    // between the list and the description.
    rect.setTop(rect.top() + 3);
    dc->setPen(m_clrBorder);
    dc->drawRect(rect.adjusted(0, 0, -1, -1));
    if (!m_pSel)
        return;
    const QRect inner = rect.adjusted(3, 3, -3, -3);
    dc->save();
    if (m_clrDescriptionText.isValid())
        dc->setPen(m_clrDescriptionText);
    m_pSel->OnDrawDescription(dc, inner);
    dc->restore();
}

// ---- CMFCPropertyGridPropertyEx ----------------------------------------------------------

CMFCPropertyGridCtrlEx *CMFCPropertyGridPropertyEx::SkinnedOwner() const
{
    return dynamic_cast<CMFCPropertyGridCtrlEx *>(m_pWndList);
}

// Draws the name with the skin's colours: highlighted for a selected row, in the group colour for
// a group heading, otherwise in the colour the grid gives that row.
void CMFCPropertyGridPropertyEx::OnDrawName(QPainter *dc, QRect rect)
{
    CMFCPropertyGridCtrlEx *grid = SkinnedOwner();
    if (!grid)
        return;
    dc->save();
    // A group heading gets no highlight, but a value list does, as it has a value of its own like
    // an ordinary row.
    if (IsSelected() && (!m_bGroup || m_bIsValueList)) {
        const bool focused = grid->hasFocus();
        // Starts one pixel lower, so the line at the top of the row stays visible.
        dc->fillRect(rect.adjusted(0, 1, 0, 0),
                     ui::SkinColor(focused ? L"clr_gridCtrl_item_selected" : L"clr_gridCtrl_item_normal"));
        dc->setPen(ui::SkinColor(focused ? L"clr_txt_selected" : L"clr_txt_noraml"));
    } else if (m_bGroup && !m_bIsValueList) {
        dc->setPen(grid->m_clrGroupText);
    } else {
        dc->setPen(grid->RowTextColor(this));
    }
    // The parts of a value list are indented by one row height to set them apart from their
    // parent.
    if (dynamic_cast<CMFCPropertyGridPropertyEx *>(m_pParent) && m_pParent->IsValueList())
        rect.setLeft(rect.left() + rect.height());
    const QRect t = rect.adjusted(3, 0, -3, 0);
    const QString full = QString::fromStdWString(m_strName);
    // On a very narrow column the width can turn negative, so it is held at zero.
    const QString shown = dc->fontMetrics().elidedText(full, Qt::ElideRight, std::max(0, t.width()));
    dc->drawText(t, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    // Reflects the last paint: after a change of name or column width it is out of date until the
    // row is drawn again.
    m_bNameIsTruncated = shown != full;
    dc->restore();
}

void CMFCPropertyGridPropertyEx::OnDrawValue(QPainter *dc, QRect rect)
{
    if (!SkinnedOwner())
        return;
    CMFCPropertyGridProperty::OnDrawValue(dc, rect);
}

// Draws a box with a minus for an open row and a plus otherwise. An expanded row that has no
// sub-items and is not a group still shows the plus.
void CMFCPropertyGridPropertyEx::OnDrawExpandBox(QPainter *dc, QRect rect, bool expanded)
{
    CMFCPropertyGridCtrlEx *grid = SkinnedOwner();
    if (!grid)
        return;
    // At most nine pixels and centred, so that the box also fits a narrower rectangle.
    const int side = std::min(9, rect.width());
    const QRect box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    if (m_bIsValueList)
        dc->fillRect(box, grid->m_clrBackground);
    dc->setPen(grid->m_clrText);
    dc->drawRect(box);
    dc->drawLine(box.left() + 2, box.center().y(), box.right() - 2, box.center().y());
    // The vertical stroke turns the minus into a plus.
    if (!(expanded && (!m_lstSubItems.empty() || m_bGroup)))
        dc->drawLine(box.center().x(), box.top() + 2, box.center().x(), box.bottom() - 2);
}

// Rows with an option list get the drop arrow; the others get a framed button with three dots.
void CMFCPropertyGridPropertyEx::OnDrawButton(QPainter *dc, QRect rect)
{
    if (!SkinnedOwner())
        return;
    dc->fillRect(rect, ui::SkinColor(L"clr_bk_body"));
    if (HasList()) {
        CSUIImageTool::DrawComboDropBtn(dc, ui::CRect(rect), !m_bEnabled, m_bButtonIsDown);
        return;
    }
    dc->setPen(ui::SkinColor(L"clr_border_2"));
    dc->drawRect(rect.adjusted(0, 0, -1, -1));
    // Inset by one pixel, so the pressed colour does not cover the frame.
    if (m_bButtonIsDown)
        dc->fillRect(rect.adjusted(1, 1, -1, -1), ui::SkinColor(L"clr_gridCtrl_title_selected"));
    dc->setPen(ui::SkinColor(L"clr_txt_noraml"));
    dc->drawText(rect, Qt::AlignCenter, QStringLiteral("..."));
}

void CMFCPropertyGridPropertyEx::OnDrawDescription(QPainter *dc, QRect rect)
{
    if (!SkinnedOwner())
        return;
    CMFCPropertyGridProperty::OnDrawDescription(dc, rect);
}

// Puts the button at the right end of the row, three pixels narrower than the row is high. For a
// row from 0 to 299 that is 22 high, the left edge is 299 + 1 - 22 + 3 = 281, which makes it 19
// wide. A plain grid keeps the base's geometry.
void CMFCPropertyGridPropertyEx::AdjustButtonRect()
{
    if (!SkinnedOwner()) {
        CMFCPropertyGridProperty::AdjustButtonRect();
        return;
    }
    m_rectButton = m_Rect;
    m_rectButton.setLeft(m_Rect.right() + 1 - m_Rect.height() + 3);
    m_rectButton.setTop(m_Rect.top() + 1);
}

// Divides the value cell from right to left into button, spin and editor. In a 300-pixel row that
// is 22 high, the button starts at 281, the spin takes 259 to 280 and the editor ends at 258.
void CMFCPropertyGridPropertyEx::AdjustInPlaceEditRect(QRect &edit, QRect &spin)
{
    CMFCPropertyGridCtrlEx *grid = SkinnedOwner();
    if (!grid)
        return;
    edit = m_Rect.adjusted(0, 1, 0, -1);
    edit.setLeft(grid->GetListRect().left() + grid->GetLeftColumnWidth() + 1);
    // An empty rectangle tells the caller that the row has no spin.
    spin = QRect();
    if (HasButton()) {
        AdjustButtonRect();
        edit.setRight(m_rectButton.left() - 1);
    }
    // Comes after the button, because the spin is measured from the edge the button has left for
    // the editor.
    if (m_bSpin) {
        spin = QRect(edit.right() + 1 - m_Rect.height(), edit.top() + 1, m_Rect.height(), edit.height() - 1);
        edit.setRight(spin.left() - 1);
    }
}

// Returns null for a value type that cannot be edited as text; a value list is exempt, as its text
// is put together from its parts. Any mask, template or character set selects the masked editor.
QWidget *CMFCPropertyGridPropertyEx::CreateInPlaceEdit(QRect rect, bool &defaultFormat)
{
    CMFCPropertyGridCtrlEx *grid = SkinnedOwner();
    if (!grid)
        return nullptr;
    switch (m_varValue.typeId()) {
    case QMetaType::Short: case QMetaType::Int: case QMetaType::Float: case QMetaType::Double:
    case QMetaType::QString: case QMetaType::Bool: case QMetaType::UChar: case QMetaType::UShort:
    case QMetaType::UInt: break;
    default:
        if (!m_bIsValueList)
            return nullptr;
    }
    CSUIEdit *edit = nullptr;
    if (!m_strEditMask.empty() || !m_strEditTempl.empty() || !m_strValidChars.empty()) {
        auto *masked = new CSUIMaskedEdit(grid->viewport());
        masked->EnableGetMaskedCharsOnly(false);
        masked->EnableSetMaskedCharsOnly(false);
        // A mask needs its template, so one given without the other sets no mask; the valid
        // characters apply independently of both.
        if (!m_strEditMask.empty() && !m_strEditTempl.empty())
            masked->EnableMask(m_strEditMask.c_str(), m_strEditTempl.c_str(), L' ');
        if (!m_strValidChars.empty())
            masked->SetValidChars(m_strValidChars.c_str());
        edit = masked;
    } else {
        edit = new CSUIEdit(grid->viewport());
    }
    edit->setGeometry(rect);
    // A row that is disabled or has no free text still gets an editor, whose text can be selected
    // but not changed.
    edit->setReadOnly(!(m_bEnabled && m_bAllowEdit));
    ui::SetCtrlId(edit, 3);
    edit->SetIsFoucsBorder(false);
    defaultFormat = true;
    return edit;
}

QComboBox *CMFCPropertyGridPropertyEx::CreateCombo(QWidget *parent, QRect rect)
{
    auto *combo = new CSUIComboBox(parent);
    combo->CreateComboBox(QRect(rect.left(), rect.top(), rect.width(), rect.height()), parent,
                          CMFCPropertyGridCtrlEx::kComboId, ui::CBS_DROPDOWNLIST);
    return combo;
}

// The spin is a child of the viewport and not of the row, so deleting the row would leave it on
// screen.
CMFCPropertyGridPropertyEx::~CMFCPropertyGridPropertyEx() { DestroySpin(); }

// The cast relies on m_pWndSpin holding nothing but the CSUISpinBtnCtrl stored by OnEdit; another
// kind of widget must not be put there.
CSUISpinBtnCtrl *CMFCPropertyGridPropertyEx::GetSpinWnd() const
{
    return static_cast<CSUISpinBtnCtrl *>(m_pWndSpin.data());
}

// Just stores the settings: an edit already open keeps its spin, and OnEdit reads them the next
// time. A range of 0 to 0 stands for the default of 0 to 100.
void CMFCPropertyGridPropertyEx::EnableSpinControl(bool on, int minimum, int maximum)
{
    m_bSpin = on;
    m_nMinValue = minimum;
    m_nMaxValue = maximum;
}

// The spin is hidden at once but deleted later, since the call may come from one of its own
// signals. Calling this without a spin is allowed.
void CMFCPropertyGridPropertyEx::DestroySpin()
{
    if (m_pWndSpin) {
        m_pWndSpin->hide();
        m_pWndSpin->deleteLater();
    }
    m_pWndSpin = nullptr;
}

// The spin goes before the base closes the editor, which is its buddy.
bool CMFCPropertyGridPropertyEx::OnEndEdit()
{
    DestroySpin();
    return CMFCPropertyGridProperty::OnEndEdit();
}

// The base opens the editor or the combo; this adds the spin, sorts the options and adjusts the
// combo's place.
bool CMFCPropertyGridPropertyEx::OnEdit(const QPoint *click)
{
    CMFCPropertyGridCtrlEx *grid = SkinnedOwner();
    if (!grid)
        return false;
    if (!CMFCPropertyGridProperty::OnEdit(click))
        return false;
    // The editor may be a combo or another widget; the cast then gives null and the alignment is
    // skipped.
    if (auto *edit = qobject_cast<CSUIEdit *>(m_pWndInPlace.data()))
        edit->SetAlignText(4);
    if (m_bSpin && m_pWndInPlace) {
        QRect edit, box;
        // Called again just for the spin's rectangle; the base has already placed the editor.
        AdjustInPlaceEditRect(edit, box);
        // Removes a spin that an earlier edit may have left, so that m_pWndSpin does not lose
        // track of it.
        DestroySpin();
        auto *spin = new CSUISpinBtnCtrl(grid->viewport());
        spin->SetAlignRight(true); // placed in the row's spin rectangle, not beside the editor
        spin->setGeometry(box);
        // Both limits at zero mean that no range was chosen.
        if (m_nMinValue == 0 && m_nMaxValue == 0)
            spin->SetRange(0, 100);
        else
            spin->SetRange(m_nMinValue, m_nMaxValue);
        // Up and Down in the editor step the number, as the spin's arrows do.
        spin->SetArrowKeys(true);
        spin->SetBuddy(m_pWndInPlace);
        ui::SetCtrlId(spin, 3);
        m_pWndSpin = spin;
        // The spin writes its buddy's text after announcing the step: the
        // value is taken from the editor once that is done, as the grid's
        // spin handler does with the platform's.
        QObject::connect(spin, &CSUISpinBtnCtrl::DeltaPos, spin, [this](int, int) {
            QTimer::singleShot(0, m_pWndSpin.data(), [this] {
                // The edit may have ended between the step and this timer, and there is then no
                // editor to read from.
                if (m_bInPlaceEdit)
                    OnUpdateValue();
            });
        });
        // An editor that goes without OnEndEdit (a row that ends it its own
        // way) takes its spin along.
        QObject::connect(m_pWndInPlace.data(), &QObject::destroyed, spin, &QObject::deleteLater);
        spin->show();
        spin->raise();
    }
    if (QComboBox *combo = GetComboWnd()) {
        // Sorted options, as the drop list's sort style gives them.
        if (m_sortOptions)
            combo->model()->sort(0);
        // A combo taller than the row moves up so that it does not hang over the row below: 26
        // high on a 22-high row is lifted by 3. One that fits gives a negative number and stays in
        // place.
        const int lift = combo->height() - m_Rect.height() - 1;
        combo->move(combo->x(), combo->y() - std::max(0, lift));
    }
    return true;
}

void CMFCPropertyGridPropertyEx::OnClickButton(QPoint point)
{
    if (!SkinnedOwner())
        return;
    CMFCPropertyGridProperty::OnClickButton(point);
}

// ---- CMFCPropertyGridColorPropertyEx -----------------------------------------------------

CMFCPropertyGridColorPropertyEx::CMFCPropertyGridColorPropertyEx(const std::wstring &name, std::uint32_t colorRef,
                                                                 const std::wstring &description, std::uintptr_t data)
    : CMFCPropertyGridPropertyEx(name, QVariant(static_cast<int>(colorRef)), description, data),
      CPropertyGridColorValue(colorRef, nullptr)
{
    // The colour is chosen in the pop-up or typed as hex digits, so the row carries no option
    // list.
    m_lstOptions.clear();
}

// Opens the colour pop-up under the button. The row stays drawn as pressed until OnPopupClosed,
// since the pop-up outlives this call.
void CMFCPropertyGridColorPropertyEx::OnClickButton(QPoint)
{
    CMFCPropertyGridCtrlEx *grid = SkinnedOwner();
    if (!grid)
        return;
    m_bButtonIsDown = true;
    Redraw();
    // The pop-up is placed from the button's lower edge, so the rectangle is refreshed first.
    AdjustButtonRect();
    OpenPopup(grid, grid->viewport()->mapToGlobal(
                        QPoint(grid->GetListRect().left() + grid->GetLeftColumnWidth() + 1, m_rectButton.bottom() + 1)));
}

void CMFCPropertyGridColorPropertyEx::OnPopupClosed()
{
    m_pPopup = nullptr;
    m_bButtonIsDown = false;
    Redraw();
}

// Sets the colour from code. The drawn colour, the base's value and an open editor's text change
// together, and OnPropertyChanged is not called from here.
void CMFCPropertyGridColorPropertyEx::SetColor(std::uint32_t colorRef)
{
    m_Color = colorRef;
    m_varValue = static_cast<int>(colorRef);
    Redraw();
    if (m_pWndInPlace)
        SetInPlaceText(FormatProperty());
}

void CMFCPropertyGridColorPropertyEx::OnDrawValue(QPainter *dc, QRect rect)
{
    if (!SkinnedOwner())
        return;
    // The text is moved right by one row height to make room for the square swatch, and unlike the
    // plain colour row it is drawn during an edit too.
    CMFCPropertyGridProperty::OnDrawValue(dc, rect.adjusted(rect.height(), 0, 0, 0));
    DrawSwatch(dc, rect);
}

void CMFCPropertyGridColorPropertyEx::AdjustInPlaceEditRect(QRect &edit, QRect &spin)
{
    CMFCPropertyGridCtrlEx *grid = SkinnedOwner();
    if (!grid)
        return;
    AdjustButtonRect();
    edit = ColorEditRect(*grid, m_Rect, m_rectButton);
    spin = QRect();
}

// Builds its own masked editor for hex digits and does not go through the base's OnEdit, so this
// row gets neither spin nor combo.
bool CMFCPropertyGridColorPropertyEx::OnEdit(const QPoint *)
{
    CMFCPropertyGridCtrlEx *grid = SkinnedOwner();
    if (!grid)
        return false;
    QRect edit, spin;
    AdjustInPlaceEditRect(edit, spin);
    auto *masked = new CSUIMaskedEdit(grid->viewport());
    masked->SetValidChars(L"0123456789ABCDEFabcdef");
    masked->setGeometry(edit);
    masked->setReadOnly(!m_bEnabled);
    ui::SetCtrlId(masked, 3);
    masked->SetIsFoucsBorder(false);
    // From here on InPlaceText and SetInPlaceText work on this editor, which OnUpdateValue needs
    // to read the typed colour.
    m_pWndInPlace = masked;
    masked->SetWindowTextW(FormatProperty().c_str());
    masked->setFont(m_bIsModified && grid->IsMarkModifiedProperties() ? grid->GetBoldFont() : grid->font());
    masked->SetAlignText(4);
    masked->show();
    masked->setFocus(Qt::OtherFocusReason);
    m_bInPlaceEdit = true;
    return true;
}

// The grid is notified if the colour really changes; leaving the editor with the same digits
// reports nothing. Empty text keeps the old colour and still returns true, so the edit can end.
bool CMFCPropertyGridColorPropertyEx::OnUpdateValue()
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

void CMFCPropertyGridColorPropertyEx::SetOriginalValue(const QVariant &value)
{
    CMFCPropertyGridPropertyEx::SetOriginalValue(value);
    // The original exists twice, as the base's value and as a colour, and both must agree for a
    // later reset.
    m_ColorOrig = static_cast<std::uint32_t>(value.toInt());
}

void CMFCPropertyGridColorPropertyEx::ResetOriginalValue()
{
    CMFCPropertyGridPropertyEx::ResetOriginalValue();
    // The base knows nothing of m_Color, so without this line the swatch would keep the changed
    // colour after a reset.
    m_Color = m_ColorOrig;
}

// ---- CMFCPropertyGridFilePropertyEx ------------------------------------------------------

CMFCPropertyGridFilePropertyEx::CMFCPropertyGridFilePropertyEx(const std::wstring &name, const std::wstring &folder,
                                                               std::uintptr_t data, const std::wstring &description)
    : CMFCPropertyGridPropertyEx(name, QVariant(QString::fromStdWString(folder)), description, data), m_bIsFolder(true)
{
}

CMFCPropertyGridFilePropertyEx::CMFCPropertyGridFilePropertyEx(const std::wstring &name, bool openDialog,
                                                               const std::wstring &file, const std::wstring &defaultExt,
                                                               const std::wstring &filter,
                                                               const std::wstring &description, std::uintptr_t data)
    : CMFCPropertyGridPropertyEx(name, QVariant(QString::fromStdWString(file)), description, data),
      m_bOpenDialog(openDialog), m_strDefExt(defaultExt), m_strFilter(filter)
{
}

// Replaces the dialogs for the file rows of the whole process; an empty chooser brings them back.
void CMFCPropertyGridFilePropertyEx::SetPathChooser(PathChooser chooser) { GridPathChooser() = std::move(chooser); }

// Asks for a path with the chooser or a Qt dialog, which blocks until it is closed. The new value
// is stored without calling OnPropertyChanged; PreTranslateGridMessage and PreTranslateEditorMouse
// find the change by comparing the text.
void CMFCPropertyGridFilePropertyEx::OnClickButton(QPoint)
{
    CMFCPropertyGridCtrlEx *grid = SkinnedOwner();
    if (!grid)
        return;
    m_bButtonIsDown = true;
    Redraw();
    // An open editor may hold a path that is typed but not yet taken, and the dialog starts from
    // that one.
    const std::wstring start = m_pWndInPlace ? InPlaceText() : FormatProperty();
    std::wstring chosen;
    bool ok = false;
    if (GridPathChooser()) {
        ok = GridPathChooser()(m_bIsFolder, start, chosen);
    } else if (m_bIsFolder) {
        const QString dir = QFileDialog::getExistingDirectory(grid, QString(), QString::fromStdWString(start),
                                                              QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
        // Qt returns an empty string when the dialog is cancelled.
        ok = !dir.isEmpty();
        chosen = dir.toStdWString();
    } else {
        const QString filter = QString::fromStdWString(m_strFilter).replace(QLatin1Char('|'), QStringLiteral(";;"));
        const QString file =
            m_bOpenDialog ? QFileDialog::getOpenFileName(grid, QString(), QString::fromStdWString(start), filter, nullptr,
                                                         QFileDialog::DontUseNativeDialog)
                          : QFileDialog::getSaveFileName(grid, QString(), QString::fromStdWString(start), filter, nullptr,
                                                         QFileDialog::DontUseNativeDialog);
        ok = !file.isEmpty();
        chosen = file.toStdWString();
    }
    // A chooser that reports success with an empty path is treated like a cancelled dialog, and
    // the old value stays.
    if (ok && !chosen.empty()) {
        // The editor is updated along with the value; otherwise its old text would be taken when
        // the edit ends.
        if (m_pWndInPlace)
            SetInPlaceText(chosen);
        m_varValue = QString::fromStdWString(chosen);
    }
    m_bButtonIsDown = false;
    // Counts completed presses, cancelled ones included.
    ++m_presses;
    Redraw();
    // The dialog took the focus, so it goes back to the editor, or to the grid if none is open.
    if (m_pWndInPlace)
        m_pWndInPlace->setFocus();
    else
        grid->setFocus();
}

// ---- CMFCPropertyGridFontPropertyEx ------------------------------------------------------

void CMFCPropertyGridFontPropertyEx::OverrideLogicalDpi(int dpi) { GridTestDpi() = dpi; }

CMFCPropertyGridFontPropertyEx::CMFCPropertyGridFontPropertyEx(const std::wstring &name, const QFont &font,
                                                               int pixelHeight, const std::wstring &description,
                                                               std::uintptr_t data, std::uint32_t colorRef)
    : CMFCPropertyGridPropertyEx(name, QVariant(font.family()), description, data), m_font(font), m_fontOrig(font),
      m_height(pixelHeight), m_heightOrig(pixelHeight), m_Color(colorRef)
{
    // The text is put together from face and size and is not parsed back, so the font changes
    // through the dialog alone.
    m_bAllowEdit = false;
}

// Shows the face with its size in points. m_height is a negative pixel height: -16 at 96 dpi gives
// 72 * 16 / 96 = 12, so the text ends in "(12)".
std::wstring CMFCPropertyGridFontPropertyEx::FormatProperty()
{
    int dpi = GridTestDpi();
    if (dpi == 0 && m_pWndList)
        dpi = m_pWndList->logicalDpiY();
    const std::wstring face = m_font.family().toStdWString();
    // With neither an override nor a grid there is no resolution to convert with, and dividing by
    // zero is avoided by showing the face alone.
    if (dpi == 0)
        return face;
    return face + L"(" + std::to_wstring(ui::MulDiv(72, -m_height, dpi)) + L")";
}

// Opens the font dialog and takes the result if it is confirmed. A cancelled dialog changes
// neither font nor height.
void CMFCPropertyGridFontPropertyEx::OnClickButton(QPoint)
{
    CMFCPropertyGridCtrlEx *grid = SkinnedOwner();
    if (!grid)
        return;
    m_bButtonIsDown = true;
    Redraw();
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, m_font, grid, QString(), QFontDialog::DontUseNativeDialog);
    if (ok) {
        // Compared before m_font is overwritten.
        const bool changed = chosen != m_font;
        m_font = chosen;
        const int dpi = GridTestDpi() ? GridTestDpi() : grid->logicalDpiY();
        // The reverse of FormatProperty: 12 points at 96 dpi become -16. A font sized in pixels
        // reports -1 points and counts as 9, which gives -12.
        m_height = -ui::MulDiv(chosen.pointSize() > 0 ? chosen.pointSize() : 9, dpi, 72);
        // Font and height are both set by now, so a handler that reads the row sees the new state.
        if (changed)
            grid->OnPropertyChanged(this);
        if (m_pWndInPlace)
            SetInPlaceText(FormatProperty());
        else
            m_varValue = QString::fromStdWString(FormatProperty());
    }
    if (m_pWndInPlace)
        m_pWndInPlace->setFocus();
    else
        grid->setFocus();
    m_bButtonIsDown = false;
    Redraw();
}

// Looks at the font and its height rather than the base's value, which holds just text.
bool CMFCPropertyGridFontPropertyEx::IsValueChanged() const { return m_font != m_fontOrig || m_height != m_heightOrig; }

// Font and height are restored together, since FormatProperty takes the face from one and the size
// from the other.
void CMFCPropertyGridFontPropertyEx::ResetOriginalValue()
{
    CMFCPropertyGridPropertyEx::ResetOriginalValue();
    m_font = m_fontOrig;
    m_height = m_heightOrig;
}
