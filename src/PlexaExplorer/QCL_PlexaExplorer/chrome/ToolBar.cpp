// The main frame's tool bar and its plug-in tiles.
#include "chrome/ToolBar.h"

#include "app/Profile.h"
#include "chrome/VisualManager.h"

#include <QCL_PlexaExplorerHelper/HostMessages.h>
#include <QCL_SoftwareUI/Types.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// The thin line between two tiles.
class CToolBarSeparator : public QWidget {
public:
    explicit CToolBarSeparator(QWidget *parent) : QWidget(parent) {}

protected:
    // The shape of the widget picks the direction of the line. On a horizontal bar the separator
    // is 4 wide and 82 high, so the line starts 82 / 5 = 16 pixels down and is 82 * 3 / 5 = 49
    // pixels long. On a vertical bar it is 86 by 4 and the line lies flat.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRect r = rect();
        if (r.width() <= r.height())
            p.fillRect(QRect(r.center().x(), r.top() + r.height() / 5, 1, r.height() * 3 / 5), QColor(63, 63, 63));
        else
            p.fillRect(QRect(r.left() + r.width() / 5, r.center().y(), r.width() * 3 / 5, 1), QColor(63, 63, 63));
    }
};

} // namespace

// ---- Tile -----------------------------------------------------------------------------------

CTVKToolBarButton::CTVKToolBarButton(const TOOLBAR_BUTTON_DESC &desc, const GUID &plugin, QWidget *parent)
    : QToolButton(parent), m_plugin(plugin)
{
    // UpdateWrapping places tiles with the same two constants, so size and layout have to change
    // together.
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::NoFocus);
    // Makes Qt repaint the tile when the pointer enters or leaves, which paintEvent relies on for
    // its underMouse() look.
    setAttribute(Qt::WA_Hover);
    m_normal = QPixmap(QStringLiteral(":/PlexaExplorer/PNG/397"));
    m_hot = QPixmap(QStringLiteral(":/PlexaExplorer/PNG/338"));
    connect(this, &QToolButton::clicked, this, &CTVKToolBarButton::OnClick);
    // This ends in UpdateState, so the plug-in's state callback can already run during
    // construction.
    UpdateFrom(desc);
}

// The callbacks and the command id have to be stored before the closing UpdateState, which calls
// m_getState with them.
void CTVKToolBarButton::UpdateFrom(const TOOLBAR_BUTTON_DESC &desc)
{
    m_click = desc.click;
    m_getState = desc.getState;
    m_userData = desc.commandId;
    m_clickParam = desc.clickParam;
    m_pluginState = desc.state;
    m_iconAlpha = desc.iconAlpha;
    setText(desc.text ? QString::fromWCharArray(desc.text) : QString());
    setToolTip(text());
    // Without per-pixel alpha the icon's pixels are drawn as they are.
    m_icon = m_iconAlpha == 1 || desc.icon.isNull()
                 ? desc.icon
                 : QPixmap::fromImage(desc.icon.toImage().convertToFormat(QImage::Format_RGB32));
    UpdateState();
}

// The icon is taken as the other tile has already converted it, and the state is copied without
// asking the plug-in. Orientation, pressed flag and record pointer stay, since they belong to this
// tile's place on the bar.
void CTVKToolBarButton::CopyFrom(const CTVKToolBarButton &other)
{
    m_click = other.m_click;
    m_getState = other.m_getState;
    m_userData = other.m_userData;
    m_clickParam = other.m_clickParam;
    m_pluginState = other.m_pluginState;
    m_iconAlpha = other.m_iconAlpha;
    m_icon = other.m_icon;
    m_plugin = other.m_plugin;
    setText(other.text());
    setToolTip(text());
    update();
}

// The callback gets the address of the kept state, so a value it leaves alone stays as it was.
// Without a callback the last state stands and the tile is just repainted.
void CTVKToolBarButton::UpdateState()
{
    if (m_getState)
        m_getState(m_userData, &m_pluginState);
    update();
}

void CTVKToolBarButton::SetHorizontal(bool horizontal)
{
    if (m_horizontal == horizontal)
        return;
    m_horizontal = horizontal;
    update();
}

// ClearPluginButtons calls this before deleting the tile. Afterwards OnClick and UpdateState find
// null callbacks and skip them.
void CTVKToolBarButton::Detach()
{
    m_click = nullptr;
    m_getState = nullptr;
    m_record = nullptr;
}

void CTVKToolBarButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    if (!m_normal.isNull())
        p.drawPixmap(r, m_normal, m_hot.isNull() ? m_normal.rect() : m_hot.rect());
    const bool highlighted = underMouse() || m_pressed;
    if ((highlighted || IsPluginChecked()) && !m_hot.isNull())
        p.drawPixmap(r, m_hot);
    // 27 + 32 + 27 = 86 centres the icon across the tile. It ends at 14 + 32 = 46, two pixels
    // above the caption band.
    if (!m_icon.isNull())
        p.drawPixmap(QRect(r.left() + 27, r.top() + 14, 32, 32), m_icon);
    if (!m_horizontal)
        return;
    const CTVKVisualManager *vm = CTVKVisualManager::Current(this);
    QFont font = vm ? vm->m_fontRegular : this->font();
    p.setFont(font);
    p.setPen(vm ? vm->m_clrText : QColor(Qt::white));
    // The band is 86 - 8 = 78 pixels wide and 82 - 48 = 34 high. The width is what CaptionLines
    // breaks the caption against.
    const QRect band(r.left() + 4, r.top() + 48, r.width() - 8, r.height() - 48);
    const QFontMetrics fm(font);
    const QStringList lines = CaptionLines(text(), fm, band.width());
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QRect(band.left(), band.top() + i * fm.lineSpacing(), band.width(), fm.lineSpacing()),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, lines[i]);
}

// Fills the first line with as many whole words as fit and leaves the others to the second. If
// "Distribution" measures 70, "Distribution box" 95 and the width is 78, the loop stops with used
// = 1 and the result is "Distribution" and "box".
QStringList CTVKToolBarButton::CaptionLines(const QString &text, const QFontMetrics &fm, int width)
{
    if (fm.horizontalAdvance(text) <= width)
        return {text};
    // Two lines, broken between words: "Distribution box" reads whole where one
    // line would cut it. Only what still does not fit on the second is cut.
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString first;
    int used = 0;
    for (; used < words.size(); ++used) {
        const QString next = first.isEmpty() ? words[used] : first + QLatin1Char(' ') + words[used];
        if (fm.horizontalAdvance(next) > width)
            break;
        first = next;
    }
    // The first word alone is too wide, so there is no place to break: the whole text becomes one
    // cut line.
    if (first.isEmpty())
        return {fm.elidedText(text, Qt::ElideRight, width)};
    const QString rest = words.mid(used).join(QLatin1Char(' '));
    return {first, fm.elidedText(rest, Qt::ElideRight, width)};
}

void CTVKToolBarButton::mousePressEvent(QMouseEvent *event)
{
    // The base handler emits signals, and a slot may delete this tile. The guard keeps m_pressed
    // from being written into a deleted object.
    QPointer<CTVKToolBarButton> self(this);
    QToolButton::mousePressEvent(event);
    if (!self || event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
}

void CTVKToolBarButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Cleared before the base call, so a repaint during the click callback no longer sees the tile
    // as pressed.
    if (event->button() == Qt::LeftButton)
        m_pressed = false;
    QToolButton::mouseReleaseEvent(event); // the click callback runs in here
}

// The click callback may change the state through the pointer it is given. UpdateState then lets
// the state callback, if there is one, have the last word, and repaints in either case.
void CTVKToolBarButton::OnClick()
{
    if (m_click)
        m_click(m_userData, &m_pluginState, m_clickParam);
    UpdateState();
}

namespace {

// DOWN when the operator puts a button back on the bar, UP when he takes it
// off. A pane plug-in shows its pane on DOWN and hides it on UP; its click
// callback alone toggles the pane. (Raised around a click, UP would hide the
// pane the click had just shown, and the tile would show nothing.)
void RaiseButtonEvent(const GUID &event, const TOOLBAR_BUTTON_INFO &record)
{
    // A copy: a listener may announce the button again, which rewrites the record.
    TOOLBAR_BUTTON_INFO copy = record;
    MONITOR_EVENT e;
    e.event = &event;
    // This points into the current stack frame, so a listener may use the record until
    // InvokeTVKEvent returns and has to copy what it wants to keep.
    e.in = &copy;
    e.inSize = sizeof(copy);
    InvokeTVKEvent(&e);
}

} // namespace

// ---- Bar ------------------------------------------------------------------------------------

struct CTVKToolBar::Entry {
    // The tile and the WM_TOOLBAR_BUTTON_STATE message carry this record's address. It stays put
    // when m_entries grows or is reordered, because the vector holds pointers to entries.
    TOOLBAR_BUTTON_INFO info;
    // The position the plug-in asked for, which is the sort key of m_entries. It is kept apart
    // from info.position, which Relayout overwrites with the actual place.
    int requested = 0;
    int sequence = 0;
    // Becomes null when the widget is deleted elsewhere, so users of the entry test it first.
    QPointer<CTVKToolBarButton> tile;
    QPointer<QWidget> separator;
    QAction *menuItem = nullptr;
};

CTVKToolBar::CTVKToolBar(QWidget *parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("StandardToolBar"));
    setWindowTitle(QStringLiteral("Standard toolbar"));
    setMovable(false); // no gripper
    setFloatable(false);
    setContentsMargins(0, 0, 0, 0);
    if (layout()) {
        layout()->setContentsMargins(0, 0, 0, 0);
        layout()->setSpacing(0);
    }
    // QToolBar's own layout sees just this one widget. The tiles are its children and are placed
    // by hand in UpdateWrapping, which is what allows several rows.
    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("ToolBarTiles"));
    m_area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_area->setMinimumSize(CTVKToolBarButton::kWidth + 2 * kMargin, kBarHeight);
    m_area->installEventFilter(this);
    addWidget(m_area);
    setMinimumHeight(kBarHeight);
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("ToolBarButtonMenu"));
    // A full Relayout is needed here, since the tiles must also be told through SetHorizontal
    // whether to draw captions.
    connect(this, &QToolBar::orientationChanged, this, [this] { Relayout(); });
}

CTVKToolBar::~CTVKToolBar() { ClearPluginButtons(); }

// The number is written in lower-case hex, so 0xE800 gives "UncheckMenuse800". Changing the format
// would lose the list kept under the old name.
QString CTVKToolBar::UncheckedEntry() { return QStringLiteral("UncheckMenus%1").arg(kBarId, 0, 16); }

// The command id alone identifies a button, whichever plug-in it belongs to. The pointer is good
// until ClearPluginButtons, and an unknown id gives null.
CTVKToolBar::Entry *CTVKToolBar::EntryOf(int commandId) const
{
    for (const auto &entry : m_entries)
        if (entry->info.commandId == commandId)
            return entry.get();
    return nullptr;
}

const TOOLBAR_BUTTON_INFO *CTVKToolBar::RecordOf(int commandId) const
{
    const Entry *entry = EntryOf(commandId);
    return entry ? &entry->info : nullptr;
}

CTVKToolBarButton *CTVKToolBar::ButtonOf(int commandId) const
{
    const Entry *entry = EntryOf(commandId);
    return entry ? entry->tile.data() : nullptr;
}

void CTVKToolBar::UpdateStates()
{
    for (const auto &entry : m_entries)
        if (entry->tile)
            entry->tile->UpdateState();
}

std::vector<QWidget *> CTVKToolBar::Items() const { return m_items; }

// On true the bar has taken the button over, and may already have deleted it when the command id
// was known. The caller must not use the pointer afterwards.
bool CTVKToolBar::AddPluginButton(CTVKToolBarButton *button, int position, bool visible, const std::wstring &pluginId,
                                  int commandId, bool /*placeAfter*/)
{
    if (!button)
        return false;
    if (Entry *known = EntryOf(commandId)) {
        // Announced again: the tile takes the new description (in place: a
        // listener of its own press may be announcing it); whether it shows
        // stays the operator's choice.
        if (known->tile) {
            known->tile->CopyFrom(*button);
            delete button;
        } else {
            // The record outlived its tile, so the new button takes the empty place. Relayout
            // decides whether it is shown.
            known->tile = button;
            button->setParent(m_area);
            button->hide();
            button->SetRecord(&known->info);
        }
        known->info.text = known->tile->text().toStdWString();
        if (m_built)
            Relayout();
        return true;
    }
    auto entry = std::make_unique<Entry>();
    entry->requested = position;
    entry->sequence = m_sequence++;
    entry->info.pluginId = pluginId;
    entry->info.text = button->text().toStdWString();
    // A caption on the unticked list overrides the plug-in's wish to be visible. This covers
    // buttons announced after LoadState has read the list.
    entry->info.visible = visible && !m_unchecked.contains(button->text()) ? 1 : 0;
    entry->info.position = position;
    entry->info.commandId = commandId;
    // Counted before the insertion, so it starts at zero: the third button of one plug-in gets
    // ordinal 2.
    entry->info.ordinal = static_cast<std::int32_t>(
        std::count_if(m_entries.begin(), m_entries.end(), [&](const auto &e) { return e->info.pluginId == pluginId; }));
    entry->tile = button;
    button->setParent(m_area);
    button->hide();
    button->SetRecord(&entry->info);
    button->SetHorizontal(orientation() == Qt::Horizontal);
    // In the order of the requested positions; equal ones in arrival order.
    const auto at = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const auto &e) { return e->requested > position; });
    // With requested positions 10, 20, 20 held, a new 15 goes before the first 20 and a new 20
    // goes after the last.
    Entry &added = **m_entries.insert(at, std::move(entry));
    if (m_built) {
        FillMenuItem(added);
        Relayout();
    }
    return true;
}

// An entry that already has its item is left alone, so RebuildButtons can run repeatedly without
// doubling the menu.
void CTVKToolBar::FillMenuItem(Entry &entry)
{
    if (entry.menuItem)
        return;
    auto *item = new QAction(QString::fromStdWString(entry.info.text), m_menu);
    item->setCheckable(true);
    item->setChecked(entry.info.visible != 0);
    const int commandId = entry.info.commandId;
    // triggered comes from the operator's choice and not from setChecked, so code that ticks the
    // item does not come back here. The lambda holds the id instead of the entry, and
    // SetButtonShown ignores an id it cannot find.
    connect(item, &QAction::triggered, this, [this, commandId](bool checked) { SetButtonShown(commandId, checked); });
    QAction *before = nullptr;
    // Finds the next later entry that has a menu item, to insert in front of it. With A and C in
    // the menu, a new B between them goes before C. If no later entry has one, before stays null
    // and the item is appended.
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].get() != &entry)
            continue;
        for (std::size_t j = i + 1; j < m_entries.size() && !before; ++j)
            before = m_entries[j]->menuItem;
        break;
    }
    m_menu->insertAction(before, item);
    entry.menuItem = item;
}

void CTVKToolBar::RebuildButtons()
{
    // Set before Relayout, which keeps all tiles hidden while the flag is false.
    m_built = true;
    for (const auto &entry : m_entries)
        FillMenuItem(*entry);
    Relayout();
}

// An unknown id or an unchanged state returns early, so nobody is notified twice. Record, menu and
// layout are brought up to date before the message and the event go out, so listeners find the bar
// in its new state.
void CTVKToolBar::SetButtonShown(int commandId, bool shown)
{
    Entry *entry = EntryOf(commandId);
    if (!entry || (entry->info.visible != 0) == shown)
        return;
    entry->info.visible = shown ? 1 : 0;
    if (entry->menuItem) {
        const QSignalBlocker quiet(entry->menuItem);
        entry->menuItem->setChecked(shown);
    }
    // Otherwise another button announced later in this run with the same caption would start
    // hidden.
    if (shown)
        m_unchecked.removeAll(QString::fromStdWString(entry->info.text));
    Relayout();
    ui::SendMessage(window(), explorer_msg::WM_TOOLBAR_BUTTON_STATE, reinterpret_cast<std::uintptr_t>(&entry->info),
                    shown ? 1 : 0);
    RaiseButtonEvent(shown ? EVENT_TOOLBAR_BUTTON_DOWN : EVENT_TOOLBAR_BUTTON_UP, entry->info);
}

// Rebuilds m_items as a strict alternation of tile and separator. UpdateWrapping tells the two
// apart by even and odd index, so nothing may be added singly.
void CTVKToolBar::Relayout()
{
    m_items.clear();
    const bool horizontal = orientation() == Qt::Horizontal;
    for (const auto &entry : m_entries) {
        CTVKToolBarButton *tile = entry->tile;
        const bool shown = m_built && tile && entry->info.visible;
        if (!shown) {
            if (tile)
                tile->hide();
            if (entry->separator)
                entry->separator->hide();
            // A hidden button records the place it would take. With the second of three hidden,
            // the positions are 0, 2 and 2, because separators count as items.
            entry->info.position = static_cast<std::int32_t>(m_items.size());
            continue;
        }
        if (!entry->separator)
            entry->separator = new CToolBarSeparator(m_area);
        tile->SetHorizontal(horizontal);
        entry->info.position = static_cast<std::int32_t>(m_items.size());
        m_items.push_back(tile);
        m_items.push_back(entry->separator);
    }
    UpdateWrapping();
}

bool CTVKToolBar::UpdateWrapping()
{
    const int before = static_cast<int>(std::count(m_wrap.begin(), m_wrap.end(), true));
    m_wrap.assign(m_items.size(), false);
    const bool horizontal = orientation() == Qt::Horizontal;
    const int tileAlong = horizontal ? CTVKToolBarButton::kWidth : CTVKToolBarButton::kHeight;
    const int tileAcross = horizontal ? CTVKToolBarButton::kHeight : CTVKToolBarButton::kWidth;
    const int room = horizontal ? m_area->width() : m_area->height();
    // A tile that would run past the end starts a new line (its separator
    // stays with it); the break is marked after the item before it.
    int along = kMargin, line = 0;
    std::vector<QRect> places(m_items.size());
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const bool isTile = i % 2 == 0;
        const int length = isTile ? tileAlong : kSeparatorWidth;
        // With 300 pixels of room, tiles start at 5, 95 and 185. The fourth would start at 275 and
        // need 275 + 86 + 5 = 366, so it opens a new line and m_wrap[5] is set. The test along >
        // kMargin leaves at least one tile on each line, however narrow the bar, and keeps i - 1
        // from being reached with i = 0.
        if (isTile && along > kMargin && along + length + kMargin > room) {
            m_wrap[i - 1] = true;
            along = kMargin;
            ++line;
        }
        // The first line is inset by (94 - 82) / 2 = 6 pixels, and each further line adds a full
        // tile.
        const int across = (kBarHeight - CTVKToolBarButton::kHeight) / 2 + line * tileAcross;
        places[i] = horizontal ? QRect(along, across, length, tileAcross) : QRect(across, along, tileAcross, length);
        along += length;
    }
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        m_items[i]->setGeometry(places[i]);
        m_items[i]->show();
    }
    m_rows = line + 1;
    // One line gives 94 and two give 94 + 82 = 176 on a horizontal bar. Equal minimum and maximum
    // below fix this thickness. The resulting resize can bring eventFilter back here, but the
    // breaks depend on the length alone, so it settles.
    const int extent = kBarHeight + line * tileAcross;
    if (horizontal) {
        m_area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_area->setMinimumSize(CTVKToolBarButton::kWidth + 2 * kMargin, extent);
        m_area->setMaximumSize(QWIDGETSIZE_MAX, extent);
    } else {
        m_area->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        m_area->setMinimumSize(extent, CTVKToolBarButton::kHeight + 2 * kMargin);
        m_area->setMaximumSize(extent, QWIDGETSIZE_MAX);
    }
    update();
    // Compares the number of breaks, so a break that moves without changing the count gives false.
    return static_cast<int>(std::count(m_wrap.begin(), m_wrap.end(), true)) != before;
}

// Each tile loses its callbacks and record pointer before it is deleted, and the records go last.
// m_built stays set, so a button announced afterwards goes on the bar at once.
void CTVKToolBar::ClearPluginButtons()
{
    for (const auto &entry : m_entries) {
        if (entry->tile) {
            entry->tile->Detach();
            delete entry->tile.data();
        }
        delete entry->separator.data();
        delete entry->menuItem;
    }
    m_entries.clear();
    m_items.clear();
    m_wrap.clear();
    update();
}

void CTVKToolBar::LoadState()
{
    m_unchecked = explorer::CExplorerProfile::GetValue(QStringLiteral("ToolBar"), UncheckedEntry()).toStringList();
    m_unchecked.removeAll(QString());
    // Hiding goes through SetButtonShown, so the main window and the listeners are told as for a
    // choice from the menu. Captions without a button yet stay in m_unchecked for AddPluginButton.
    for (const auto &entry : m_entries)
        if (entry->info.visible && m_unchecked.contains(QString::fromStdWString(entry->info.text)))
            SetButtonShown(entry->info.commandId, false);
}

// The list is built from the records held now, so this has to run before ClearPluginButtons; after
// it an empty list would be written.
void CTVKToolBar::SaveState() const
{
    if (!m_built)
        return; // the menu was never filled: the kept list stays as it is
    QStringList unchecked;
    for (const auto &entry : m_entries)
        if (!entry->info.visible)
            unchecked << QString::fromStdWString(entry->info.text);
    explorer::CExplorerProfile::SetValue(QStringLiteral("ToolBar"), UncheckedEntry(), unchecked);
}

// The event is passed on after the new wrapping, so m_area still handles its own resize.
bool CTVKToolBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area && event->type() == QEvent::Resize)
        UpdateWrapping();
    return QToolBar::eventFilter(watched, event);
}

void CTVKToolBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (const CTVKVisualManager *vm = CTVKVisualManager::Current(this))
        vm->FillToolBarBackground(&p, rect());
    else
        p.fillRect(rect(), QColor(45, 45, 45));
}

void CTVKToolBar::contextMenuEvent(QContextMenuEvent *event)
{
    // Tiles do not handle this event, so a right click on one arrives here too. Accepting it keeps
    // it from travelling on to the main window.
    event->accept();
    if (!m_menu->actions().isEmpty())
        m_menu->popup(event->globalPos());
}
