// The skinned pop-up menu.
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIMenu.h>

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include <algorithm>
#include <map>

namespace {

// The action property of an item disabled without being drawn grey.
constexpr char kNotGrayed[] = "suiNotGrayed";

constexpr int kMenuWidth = 159;
constexpr int kTextIndent = 25; // the icon and check column (an item's height) and one pixel
constexpr int kTextEndGap = 8;
constexpr std::size_t kMaxItemText = 99; // a 100-character buffer with its terminator
// Name of the dynamic property that ties a QAction to its SUIMenuItemRecord: it holds the record's
// address as a quintptr, and RecordOf turns it back into a pointer.
constexpr char kRecordProperty[] = "plexaMenuRecord";

// The skin colour carries red in bits 16 to 23, green in 8 to 15 and blue in the lowest byte, so
// 0xFF8000 becomes QColor(255, 128, 0). Any higher bits are dropped, which leaves the colour
// opaque.
QColor MenuSkinColor(const wchar_t *key)
{
    const std::uint32_t c = ui::GlobalManager::GetTextColor(key);
    return QColor(static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF));
}

// Templates registered by number and by name live in separate maps, so the two kinds of key never
// collide.
struct MenuResources {
    std::map<unsigned, std::vector<ui::MenuTemplateItem>> byId;
    std::map<std::wstring, std::vector<ui::MenuTemplateItem>> byName;
};
MenuResources &MenuRegistry()
{
    // Built on the first call, so a template can be registered from another file's static
    // initialiser whatever the initialisation order.
    static MenuResources registry;
    return registry;
}

// The owner's frame look, or the skinned one while the pop-up has no owner.
SUIMenuFrameLook LookOf(const CSUIMenuPopup *popup)
{
    return popup && popup->Owner() ? popup->Owner()->FrameLook() : SUIMenuFrameLook{};
}

// Sizes every item through the owning CSUIMenu and takes the margins away;
// the frame is as wide as the owner's look says, so the pop-up is exactly as
// wide as its items and that frame.
class MenuMeasureStyle : public QProxyStyle {
public:
    // QStyle is given no QAction here, only the option and the widget. The action is therefore the
    // one CSUIMenuPopup::initStyleOption noted last, which QMenu calls for an item just before it
    // asks for that item's size. A pop-up without an owner falls back to the base style's size.
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        if (type == CT_MenuItem) {
            if (auto *popup = qobject_cast<const CSUIMenuPopup *>(widget); popup && popup->Owner())
                return popup->Owner()->MeasureItem(popup->LastStyledAction());
        }
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    // The zero margins matter to MeasureItem and DrawItem: any padding added by the base style
    // would show as a gap between the frame and the items.
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        switch (metric) {
        case PM_MenuPanelWidth: return LookOf(qobject_cast<const CSUIMenuPopup *>(widget)).panelWidth;
        // A sub-menu overlaps its parent's frame, so its items line up with the parent's.
        case PM_SubMenuOverlap: return -LookOf(qobject_cast<const CSUIMenuPopup *>(widget)).panelWidth;
        case PM_MenuHMargin:
        case PM_MenuVMargin:
        case PM_MenuDesktopFrameWidth:
        case PM_MenuTearoffHeight:
            return 0;
        default: return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
};

QString CutItemText(const QString &text) { return text.left(static_cast<int>(kMaxItemText)); }

} // namespace

namespace ui {
// Registering an id again replaces its earlier template. Menus already loaded from it keep their
// items, because Build makes its own actions from the template.
void RegisterMenuResource(unsigned id, std::vector<MenuTemplateItem> items) { MenuRegistry().byId[id] = std::move(items); }
void RegisterMenuResource(const std::wstring &name, std::vector<MenuTemplateItem> items)
{
    MenuRegistry().byName[name] = std::move(items);
}
void UnregisterMenuResource(unsigned id) { MenuRegistry().byId.erase(id); }
void UnregisterMenuResource(const std::wstring &name) { MenuRegistry().byName.erase(name); }
} // namespace ui

// ---- The pop-up window ----------------------------------------------------------------

CSUIMenuPopup::CSUIMenuPopup(QWidget *parent) : QMenu(parent)
{
    // QWidget::setStyle does not take ownership, so the pop-up is made the style's parent and
    // destroys it with itself.
    auto *style = new MenuMeasureStyle;
    style->setParent(this);
    setStyle(style);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setContentsMargins(0, 0, 0, 0);
}

CSUIMenuPopup::~CSUIMenuPopup() = default;

// Leaves the action behind for MenuMeasureStyle::sizeFromContents. Without this step the style
// would measure whichever item was handled before.
void CSUIMenuPopup::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const
{
    m_lastStyled = action;
    QMenu::initStyleOption(option, action);
}

// Replaces QMenu's painting altogether: the base class is not called, so the fill, the frame and
// each item come from here and from the owner's DrawItem. With no owner only the fill is painted.
void CSUIMenuPopup::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const SUIMenuFrameLook look = LookOf(this);
    painter.fillRect(event->rect(), look.fill);
    if (!m_owner)
        return;
    // Items stay inside the frame, whatever rectangle ItemRect gives them.
    if (look.panelWidth > 0)
        painter.setClipRect(rect().adjusted(look.panelWidth, look.panelWidth, -look.panelWidth, -look.panelWidth));
    for (QAction *action : actions()) {
        // An item measured with height 0 has an empty rectangle and is skipped here, so it takes
        // no space and is never drawn.
        const QRect r = actionGeometry(action);
        if (r.isEmpty() || !r.intersects(event->rect()))
            continue;
        unsigned state = 0;
        if (action == activeAction())
            state |= ui::ODS_SELECTED;
        // An item that EnableMenuItem turned off without grey is passed on as a normal one;
        // DrawItem learns of the disabled state only through this bit.
        if (!action->isEnabled() && !action->property(kNotGrayed).toBool())
            state |= ui::ODS_DISABLED;
        if (action->isChecked())
            state |= ui::ODS_CHECKED;
        // DrawItem changes the pen, brush and font, so each item starts again from the painter
        // state set above, clip included.
        painter.save();
        m_owner->DrawItem(&painter, m_owner->ItemRect(r), action, state);
        painter.restore();
    }
}

// The mask depends on the window's size and is rebuilt at each resize. A look without rounded
// corners clears it, so a mask from an earlier look does not linger.
void CSUIMenuPopup::resizeEvent(QResizeEvent *event)
{
    QMenu::resizeEvent(event);
    if (!LookOf(this).roundedCorners) {
        clearMask();
        return;
    }
    // Rounded corners of 15-pixel ellipses around the items.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 7.5, 7.5);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

// ---- The menu -------------------------------------------------------------------------

CSUIMenu::CSUIMenu() : CSUIMenu(new CSUIMenuPopup, true) {}

// With ownsPopup false the object only wraps a pop-up that belongs to someone else, as for
// sub-menus. The popup must not be null, since its owner pointer is set here; measuring and
// drawing reach this object through that pointer.
CSUIMenu::CSUIMenu(CSUIMenuPopup *popup, bool ownsPopup) : m_menu(popup), m_ownsMenu(ownsPopup)
{
    if (const QFont *f = ui::GlobalManager::GetFont(111210))
        m_font = *f;
    CSUIImageTool::LoadImageFromFile(&m_arrow, L"Skin\\common\\menuSub.png");
    CSUIImageTool::LoadImageFromFile(&m_check, L"Skin\\common\\menuCheck.png");
    m_background = MenuSkinColor(L"clr_bk_menu_noraml");
    m_selection = MenuSkinColor(L"clr_btn_bk_selected");
    m_menu->m_owner = this;
}

CSUIMenu::~CSUIMenu()
{
    // The wrappers go first, while the pop-ups they wrap still exist: deleting this menu's pop-up
    // also deletes its child pop-ups.
    m_subMenus.clear();
    // The owner pointer is cleared only if it still names this object, so a wrapper that has since
    // taken over the pop-up keeps it.
    if (m_menu && m_menu->m_owner == this)
        m_menu->m_owner = nullptr;
    if (m_ownsMenu)
        delete m_menu.data();
}

SUIMenuItemRecord *CSUIMenu::RecordOf(const QAction *action) const
{
    if (!action)
        return nullptr;
    // The stored address is only compared until a held record matches it, so an action of another
    // menu, or one without the property, yields null instead of a read through a foreign pointer.
    auto *record = reinterpret_cast<SUIMenuItemRecord *>(action->property(kRecordProperty).value<quintptr>());
    // Only records this menu holds are read.
    for (const auto &r : m_records) {
        if (r.get() == record)
            return record;
    }
    return nullptr;
}

// Keeps each record's position equal to its index. MeasureItem and DrawItem recognise the first
// and last item by that number, so any insertion or removal in the middle must be followed by
// this.
void CSUIMenu::Renumber()
{
    for (std::size_t i = 0; i < m_records.size(); ++i)
        m_records[i]->position = static_cast<int>(i);
}

// ---- Loading --------------------------------------------------------------------------

void CSUIMenu::Build(const std::vector<ui::MenuTemplateItem> &items, CSUIMenuPopup *into)
{
    // Creates only actions, recursing into nested templates; the records come from ODStyle
    // afterwards. Each action's data holds the command id, with 0 for a separator and -1 for an
    // item that opens a sub-menu.
    for (const ui::MenuTemplateItem &item : items) {
        if (item.flags & ui::MF_SEPARATOR) {
            into->addSeparator()->setData(0);
            continue;
        }
        QAction *action = nullptr;
        if (!item.sub.empty()) {
            // Parented to the pop-up it opens from, so the whole tree of pop-ups is destroyed with
            // the top one.
            auto *sub = new CSUIMenuPopup(into);
            sub->setTitle(QString::fromStdWString(item.text));
            Build(item.sub, sub);
            action = into->addMenu(sub);
            action->setData(-1);
        } else {
            action = into->addAction(QString::fromStdWString(item.text));
            action->setData(static_cast<int>(item.id));
        }
        // Must come before setChecked, because QAction does not show a check on an action that is
        // not checkable.
        action->setCheckable(true);
        action->setChecked(item.flags & ui::MF_CHECKED);
        action->setEnabled(!(item.flags & (ui::MF_GRAYED | ui::MF_DISABLED)));
    }
}

bool CSUIMenu::LoadMenuW(const wchar_t *name)
{
    // A null or unregistered name ends in the same way: false is returned and the present items
    // stay, since clear() is reached only after the template is found.
    auto it = name ? MenuRegistry().byName.find(name) : MenuRegistry().byName.end();
    if (it == MenuRegistry().byName.end() || !m_menu)
        return false;
    m_menu->clear();
    Build(it->second, m_menu);
    // Needed after each Build: until the records exist, RecordOf finds nothing and DrawItem draws
    // no item.
    ODStyle();
    return true;
}

bool CSUIMenu::LoadMenuW(unsigned id)
{
    auto it = MenuRegistry().byId.find(id);
    if (it == MenuRegistry().byId.end() || !m_menu)
        return false;
    m_menu->clear();
    Build(it->second, m_menu);
    ODStyle();
    return true;
}

// Rebuilds the records from the actions now in the pop-up and does the same for each sub-menu
// below. Icons set earlier are lost with the old records, and pointers obtained from GetSubMenu
// for the old wrappers become invalid.
void CSUIMenu::ODStyle()
{
    m_records.clear();
    m_subMenus.clear();
    if (!m_menu)
        return;
    const QList<QAction *> actions = m_menu->actions();
    for (int p = 0; p < actions.size(); ++p) {
        QAction *action = actions[p];
        auto record = std::make_unique<SUIMenuItemRecord>();
        record->position = p;
        record->commandId = action->isSeparator() ? 0 : (action->menu() ? -1 : action->data().toInt());
        record->flags = ui::MF_OWNERDRAW | ui::MF_BYPOSITION |
                        (action->isSeparator() ? ui::MF_SEPARATOR : (action->menu() ? ui::MF_POPUP : 0u));
        // The cut applies to items that pass through here; a 120-character text keeps its first
        // 99. Action and record get the same shortened text, so GetMenuString agrees with what is
        // drawn.
        const QString text = CutItemText(action->text());
        record->text = text.toStdWString();
        action->setText(text);
        // The address stays valid while m_records grows, because the vector moves only the
        // unique_ptrs and not the records they point to.
        action->setProperty(kRecordProperty, QVariant::fromValue(reinterpret_cast<quintptr>(record.get())));
        m_records.push_back(std::move(record));
        if (auto *sub = qobject_cast<CSUIMenuPopup *>(action->menu())) {
            CSUIMenu *wrapper = Add2SubList(sub);
            // Set before the recursive call, which hands the wrapper's own border on to the next
            // level down.
            wrapper->m_border = m_border;
            wrapper->ODStyle();
        }
    }
}

// The returned pointer is borrowed: m_subMenus owns the wrapper, and it dies when the list is
// cleared or its entry erased.
CSUIMenu *CSUIMenu::Add2SubList(CSUIMenuPopup *menu)
{
    m_subMenus.push_back(MakeSubMenu(menu));
    return m_subMenus.back().get();
}

// Passing false keeps the wrapper from deleting the pop-up, whose lifetime is governed by its
// parent or by the caller.
std::unique_ptr<CSUIMenu> CSUIMenu::MakeSubMenu(CSUIMenuPopup *popup)
{
    return std::unique_ptr<CSUIMenu>(new CSUIMenu(popup, false));
}

// ---- Items ----------------------------------------------------------------------------

void CSUIMenu::ApplyFlags(QAction *action, unsigned flags, std::uintptr_t id) const
{
    // The separator flag is tested first and wins over MF_POPUP. With MF_POPUP the id is not a
    // number but the address of a CSUIMenuPopup; otherwise it is the command id.
    if (flags & ui::MF_SEPARATOR) {
        action->setSeparator(true);
        action->setData(0);
    } else if (flags & ui::MF_POPUP) {
        action->setMenu(reinterpret_cast<CSUIMenuPopup *>(id));
        action->setData(-1);
    } else {
        action->setData(static_cast<int>(id));
    }
    action->setCheckable(true);
    action->setChecked(flags & ui::MF_CHECKED);
    action->setEnabled(!(flags & (ui::MF_GRAYED | ui::MF_DISABLED)));
}

QAction *CSUIMenu::MakeAction(unsigned flags, std::uintptr_t id, const wchar_t *text, SUIMenuItemRecord *record,
                              QAction *before)
{
    auto *action = new QAction(text ? QString::fromWCharArray(text) : QString(), m_menu);
    ApplyFlags(action, flags, id);
    action->setProperty(kRecordProperty, QVariant::fromValue(reinterpret_cast<quintptr>(record)));
    // A null before appends the action at the end, which is how AppendMenuW uses it.
    m_menu->insertAction(before, action);
    if (flags & ui::MF_POPUP) {
        // A pop-up that already has an owner keeps it and gets no second wrapper here; GetSubMenu
        // then finds it through Owner().
        if (auto *sub = reinterpret_cast<CSUIMenuPopup *>(id); sub && !sub->Owner())
            Add2SubList(sub)->m_border = m_border;
    }
    return action;
}

// The action at a position, or the first item of this menu with that command id.
QAction *CSUIMenu::ActionAt(unsigned pos, unsigned flags, int *index) const
{
    if (!m_menu)
        return nullptr;
    const QList<QAction *> actions = m_menu->actions();
    // The position is unsigned, so a caller's -1 arrives as a huge number and fails the range
    // check.
    if (flags & ui::MF_BYPOSITION) {
        if (pos >= static_cast<unsigned>(actions.size()))
            return nullptr;
        if (index)
            *index = static_cast<int>(pos);
        return actions[static_cast<int>(pos)];
    }
    for (int i = 0; i < actions.size(); ++i) {
        // Separators and sub-menu items are passed over, so their data values 0 and -1 never count
        // as command ids.
        if (!actions[i]->isSeparator() && !actions[i]->menu() && actions[i]->data().toInt() == static_cast<int>(pos)) {
            if (index)
                *index = i;
            return actions[i];
        }
    }
    return nullptr;
}

bool CSUIMenu::AppendMenuW(unsigned flags, std::uintptr_t id, const wchar_t *text)
{
    if (!m_menu)
        return false;
    flags = EntryFlags(flags, id);
    auto record = std::make_unique<SUIMenuItemRecord>();
    // The size before the push is the new record's index, so appending needs no Renumber.
    record->position = static_cast<int>(m_records.size());
    record->flags = flags;
    record->commandId = (flags & (ui::MF_POPUP | ui::MF_SEPARATOR)) ? ((flags & ui::MF_POPUP) ? -1 : 0)
                                                                     : static_cast<int>(id);
    record->text = text ? std::wstring(text) : std::wstring();
    // The raw address is taken before the record moves into the vector; moving the unique_ptr
    // leaves the record where it is.
    MakeAction(flags, id, text, record.get(), nullptr);
    m_records.push_back(std::move(record));
    return true;
}

bool CSUIMenu::InsertMenuW(unsigned pos, unsigned flags, std::uintptr_t id, const wchar_t *text)
{
    if (!m_menu)
        return false;
    flags = EntryFlags(flags, id);
    auto record = std::make_unique<SUIMenuItemRecord>();
    record->flags = flags;
    record->commandId = (flags & ui::MF_POPUP) ? -1 : ((flags & ui::MF_SEPARATOR) ? 0 : static_cast<int>(id));
    record->text = text ? std::wstring(text) : std::wstring();
    QAction *before = nullptr;
    // Actions and records must stay in the same order, so both are inserted at the same place. A
    // position past the end appends to both: with 3 items and pos 9, before is null and at is 3.
    if (flags & ui::MF_BYPOSITION) {
        const QList<QAction *> actions = m_menu->actions();
        before = pos < static_cast<unsigned>(actions.size()) ? actions[static_cast<int>(pos)] : nullptr;
        const std::size_t at = std::min<std::size_t>(pos, m_records.size());
        SUIMenuItemRecord *raw = record.get();
        m_records.insert(m_records.begin() + static_cast<std::ptrdiff_t>(at), std::move(record));
        Renumber();
        MakeAction(flags & ~ui::MF_BYPOSITION, id, text, raw, before);
        return true;
    }
    // Before the item with that command id; none: nothing is added.
    before = ActionAt(pos, ui::MF_BYCOMMAND);
    auto it = std::find_if(m_records.begin(), m_records.end(),
                           [pos](const auto &r) { return r->commandId == static_cast<int>(pos); });
    // Both the action and its record must be found before anything is changed, so a failed call
    // leaves the two lists as they were.
    if (!before || it == m_records.end())
        return false;
    SUIMenuItemRecord *raw = record.get();
    m_records.insert(it, std::move(record));
    Renumber();
    MakeAction(flags, id, text, raw, before);
    return true;
}

bool CSUIMenu::ModifyMenuW(unsigned pos, unsigned flags, std::uintptr_t id, const wchar_t *text)
{
    return ModifyMenuEx(pos, flags, id, text);
}

bool CSUIMenu::ModifyMenuEx(unsigned pos, unsigned flags, std::uintptr_t id, const wchar_t *text)
{
    SUIMenuItemRecord *record = nullptr;
    if (flags & ui::MF_BYPOSITION) {
        if (pos >= m_records.size())
            return false;
        record = m_records[pos].get();
        record->text = text ? std::wstring(text) : std::wstring();
        record->flags = flags;
    } else {
        for (auto &r : m_records) {
            if (r->commandId == static_cast<int>(pos)) {
                r->text = text ? std::wstring(text) : std::wstring();
                r->flags = flags;
                record = r.get();
            }
        }
        // An unknown command id stops here, before any action is touched.
        if (!record)
            return false;
    }
    QAction *action = ActionAt(pos, flags);
    if (!action)
        return false;
    action->setText(text ? QString::fromWCharArray(text) : QString());
    ApplyFlags(action, flags & ~ui::MF_BYPOSITION, id);
    action->setProperty(kRecordProperty, QVariant::fromValue(reinterpret_cast<quintptr>(record)));
    return true;
}

bool CSUIMenu::SetItemTextByPosition(unsigned pos, const std::wstring &text)
{
    QAction *action = ActionAt(pos, ui::MF_BYPOSITION);
    if (!action || action->isSeparator())
        return false;
    action->setText(QString::fromStdWString(text));
    // The text is kept twice: GetMenuString reads the action's copy, while MeasureItem and
    // DrawItem read the record's, so both have to change together.
    if (SUIMenuItemRecord *record = RecordOf(action))
        record->text = text;
    return true;
}

bool CSUIMenu::AppendMenuW(unsigned flags, std::uintptr_t id, const QPixmap *bitmap)
{
    // A picture item is always a plain command, hence the removed flags. The cast picks the text
    // overload; a bare nullptr would fit both overloads.
    if (!AppendMenuW(flags & ~(ui::MF_POPUP | ui::MF_SEPARATOR), id, static_cast<const wchar_t *>(nullptr)))
        return false;
    if (bitmap)
        m_records.back()->icon = bitmap->toImage();
    return true;
}

bool CSUIMenu::InsertMenuW(unsigned pos, unsigned flags, std::uintptr_t id, const QPixmap *bitmap)
{
    const std::size_t before = m_records.size();
    if (!InsertMenuW(pos, flags & ~(ui::MF_POPUP | ui::MF_SEPARATOR), id, static_cast<const wchar_t *>(nullptr)))
        return false;
    if (bitmap && m_records.size() > before) {
        for (auto &r : m_records) {
            // The text overload does not hand back its record, so it is looked up by its traits:
            // no text, this command id and no icon yet. The first match gets the picture.
            if (r->text.empty() && r->commandId == static_cast<int>(id) && r->icon.isNull()) {
                r->icon = bitmap->toImage();
                break;
            }
        }
    }
    return true;
}

bool CSUIMenu::ModifyMenuW(unsigned pos, unsigned flags, std::uintptr_t id, const QPixmap *bitmap)
{
    return ModifyMenuEx(pos, flags, id, bitmap);
}

bool CSUIMenu::ModifyMenuEx(unsigned pos, unsigned flags, std::uintptr_t id, const QPixmap *bitmap)
{
    // Looked up before the change because the change may give the item a new id: replacing command
    // 100 by 200 leaves no item 100 to find afterwards.
    QAction *action = ActionAt(pos, flags);
    if (!ModifyMenuEx(pos, flags & ~(ui::MF_POPUP | ui::MF_SEPARATOR), id, static_cast<const wchar_t *>(nullptr)))
        return false;
    // A null bitmap removes the icon the item had.
    if (SUIMenuItemRecord *record = RecordOf(action))
        record->icon = bitmap ? bitmap->toImage() : QImage();
    return true;
}

// Moves the record out to the caller and closes the gap, then renumbers. The result is null when
// nothing matches. It touches only the record; removing the action is up to the caller.
std::unique_ptr<SUIMenuItemRecord> CSUIMenu::TakeRecord(unsigned pos, unsigned flags)
{
    std::unique_ptr<SUIMenuItemRecord> taken;
    if (flags & ui::MF_BYPOSITION) {
        if (pos < m_records.size()) {
            taken = std::move(m_records[pos]);
            m_records.erase(m_records.begin() + pos);
        }
    } else {
        auto it = std::find_if(m_records.begin(), m_records.end(),
                               [pos](const auto &r) { return r->commandId == static_cast<int>(pos); });
        if (it != m_records.end()) {
            taken = std::move(*it);
            m_records.erase(it);
        }
    }
    Renumber();
    return taken;
}

bool CSUIMenu::DeleteMenu(unsigned pos, unsigned flags)
{
    QAction *action = ActionAt(pos, flags);
    // The returned record is not kept, so it is destroyed on this line.
    TakeRecord(pos, flags);
    if (!action)
        return false;
    // A sub-menu goes with its item.
    if (auto *sub = qobject_cast<CSUIMenuPopup *>(action->menu())) {
        // Erasing the wrapper clears the pop-up's owner pointer while the pop-up still exists.
        std::erase_if(m_subMenus, [sub](const auto &w) { return w->m_menu == sub; });
        // Only a pop-up that is a child of this menu is destroyed, and only once control returns
        // to the event loop. One that belongs elsewhere is left to its owner.
        if (sub->parent() == m_menu)
            sub->deleteLater();
    }
    m_menu->removeAction(action);
    delete action;
    return true;
}

// Unlike DeleteMenu, this leaves the sub-menu's pop-up alive. If its wrapper was held here, the
// pop-up is left without an owner, and MakeAction wraps it anew when it is added again.
bool CSUIMenu::RemoveMenu(unsigned pos, unsigned flags)
{
    QAction *action = ActionAt(pos, flags);
    TakeRecord(pos, flags);
    if (!action)
        return false;
    if (auto *sub = qobject_cast<CSUIMenuPopup *>(action->menu()))
        std::erase_if(m_subMenus, [sub](const auto &w) { return w->m_menu == sub; });
    m_menu->removeAction(action);
    action->setParent(nullptr);
    delete action;
    return true;
}

// Only the third argument has an effect: the number of pixels kept free at the right of each item.
// It is passed down to every wrapped sub-menu, and wrappers made later take it from m_border.
void CSUIMenu::SetBorderFix(int, int, int border, int)
{
    m_border = border;
    for (auto &sub : m_subMenus)
        sub->SetBorderFix(0, 0, border, 0);
    if (m_menu)
        m_menu->update();
}

bool CSUIMenu::SetItemIconByIndex(int index, const QImage *image, const wchar_t *path)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_records.size())
        return false;
    SUIMenuItemRecord &record = *m_records[static_cast<std::size_t>(index)];
    // The path wins when both sources are given, and with neither the icon is cleared. The image
    // is deep-copied, so the caller may discard its own. True means the index was valid, not that
    // the file was loaded.
    if (path)
        CSUIImageTool::LoadImageFromFile(&record.icon, path);
    else
        record.icon = image ? image->copy() : QImage();
    return true;
}

// Changes the first item of this menu with that id; sub-menus are not searched. Returns 0 when
// there is none, 1 after taking an image, and the loader's own result for a path.
long CSUIMenu::SetItemIconByID(int id, const QImage *image, const wchar_t *path)
{
    for (auto &r : m_records) {
        if (r->commandId != id)
            continue;
        if (path)
            return CSUIImageTool::LoadImageFromFile(&r->icon, path);
        r->icon = image ? image->copy() : QImage();
        return 1;
    }
    return 0;
}

int CSUIMenu::GetMenuItemCount() const { return m_menu ? static_cast<int>(m_menu->actions().size()) : -1; }

// The result -1 stands both for a position out of range and for an item that opens a sub-menu; a
// separator gives 0.
int CSUIMenu::GetMenuItemID(int pos) const
{
    if (!m_menu || pos < 0 || pos >= m_menu->actions().size())
        return -1;
    const QAction *a = m_menu->actions()[pos];
    if (a->menu())
        return -1;
    return a->isSeparator() ? 0 : a->data().toInt();
}

std::wstring CSUIMenu::GetMenuString(unsigned pos, unsigned flags) const
{
    const QAction *a = ActionAt(pos, flags);
    // The text comes back with its & mnemonic marks. An item that is not found and one without
    // text both give an empty string.
    return a ? a->text().toStdWString() : std::wstring();
}

unsigned CSUIMenu::CheckMenuItem(unsigned pos, unsigned flags)
{
    // 0xFFFFFFFF reports a missing item, so it cannot be confused with the earlier state, which is
    // MF_CHECKED or 0.
    QAction *a = ActionAt(pos, flags);
    if (!a)
        return 0xFFFFFFFF;
    const unsigned before = a->isChecked() ? ui::MF_CHECKED : 0;
    a->setChecked(flags & ui::MF_CHECKED);
    return before;
}

unsigned CSUIMenu::EnableMenuItem(unsigned pos, unsigned flags)
{
    QAction *a = ActionAt(pos, flags);
    if (!a)
        return 0xFFFFFFFF;
    // Must be read before the two setters below overwrite it. After a call with MF_DISABLED alone,
    // the next call returns MF_DISABLED; after one that included MF_GRAYED, it returns MF_GRAYED.
    const unsigned before = a->isEnabled() ? 0 : (a->property(kNotGrayed).toBool() ? ui::MF_DISABLED : ui::MF_GRAYED);
    const bool off = flags & (ui::MF_GRAYED | ui::MF_DISABLED);
    a->setEnabled(!off);
    // Disabled without grey: the item cannot be chosen but reads as usual.
    a->setProperty(kNotGrayed, off && !(flags & ui::MF_GRAYED));
    return before;
}

CSUIMenu *CSUIMenu::GetSubMenu(int pos) const
{
    if (!m_menu || pos < 0 || pos >= m_menu->actions().size())
        return nullptr;
    auto *sub = qobject_cast<CSUIMenuPopup *>(m_menu->actions()[pos]->menu());
    for (const auto &w : m_subMenus) {
        if (w->m_menu == sub)
            return w.get();
    }
    // Reached for a pop-up that is wrapped by an object outside m_subMenus. The caller does not
    // own the result in either case.
    return sub ? sub->Owner() : nullptr;
}

namespace {
std::function<int(CSUIMenu &)> &MenuTrackHook()
{
    static std::function<int(CSUIMenu &)> hook;
    return hook;
}
} // namespace

// Passing an empty function brings back the real pop-up, since TrackPopupMenu tests the hook
// before calling it.
void CSUIMenu::ReplaceMenuTracking(std::function<int(CSUIMenu &)> hook) { MenuTrackHook() = std::move(hook); }

int CSUIMenu::TrackPopupMenu(unsigned flags, int x, int y, QWidget *owner)
{
    if (!m_menu)
        return 0;
    // exec() runs its own event loop, in which the owner may be destroyed; the QPointer then turns
    // null and nothing is posted to it.
    QPointer<QWidget> target(owner);
    int id = 0;
    // This is a copy, so the hook may itself call ReplaceMenuTracking without destroying the
    // function that is running.
    if (const auto hook = MenuTrackHook()) {
        id = hook(*this);
    } else {
        QAction *chosen = m_menu->exec(QPoint(x, y));
        id = chosen && !chosen->isSeparator() && !chosen->menu() ? chosen->data().toInt() : 0;
    }
    // With command 500 chosen, TPM_RETURNCMD gives 500 and posts nothing; without it WM_COMMAND is
    // posted with 500 and the result is 1. A dismissed menu gives 0 both ways.
    if (flags & ui::TPM_RETURNCMD)
        return id;
    if (id != 0 && target)
        ui::PostMessage(target, ui::WM_COMMAND, static_cast<std::uintptr_t>(id), 0);
    return id != 0 ? 1 : 0;
}

// ---- Measuring and drawing ------------------------------------------------------------

unsigned CSUIMenu::EntryFlags(unsigned flags, std::uintptr_t) const { return flags; }

SUIMenuFrameLook CSUIMenu::FrameLook() const { return SUIMenuFrameLook{}; }

QRect CSUIMenu::ItemRect(const QRect &geometry) const { return geometry; }

// A row is 24 pixels high. The first and last items get 10 more for the rounded end that DrawItem
// leaves clear: three items measure 34, 24 and 34, and a single one 44. These heights and
// DrawItem's offsets must change together.
QSize CSUIMenu::MeasureItem(const QAction *action) const
{
    const SUIMenuItemRecord *record = RecordOf(action);
    const int p = record ? record->position : -1;
    const int n = static_cast<int>(m_records.size());
    int h = 24;
    const int id = action ? (action->menu() ? -1 : action->data().toInt()) : -1;
    // An item with id 0 that is not a separator is hidden by giving it no height.
    if (id == 0 && !(action && action->isSeparator()))
        h = 0;
    else if (p == 0 && n == 1)
        h = 44;
    else if ((p == 0 && n > 1) || p == n - 1)
        h = 34;
    // Tested last so that a separator is one pixel high even at either end of the menu.
    if (action && action->isSeparator())
        h = 1;
    // 159 pixels hold the short texts the menus were drawn for; a longer one
    // (another language's wording) widens the pop-up rather than being cut.
    int w = kMenuWidth;
    if (record && action && !action->isSeparator()) {
        QString text = QString::fromStdWString(record->text);
        // A doubled && is a literal ampersand and a single & only marks the mnemonic. The pairs
        // are parked as \x01 while the single marks are removed: "Save && &Close" is measured as
        // "Save & Close".
        text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
        text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
        const int arrow = action->menu() && !m_arrow.isNull() ? m_arrow.width() + 6 : 0;
        // The single pixels at both ends are the edges DrawItem leaves at the sides. With no
        // border and no arrow, a 100-pixel text needs 135 and the width stays 159, while a
        // 150-pixel text needs 185 and widens the menu.
        const int needed = 1 + kTextIndent + QFontMetrics(m_font).horizontalAdvance(text) + kTextEndGap + arrow +
                           m_border + 1;
        w = std::max(w, needed);
    }
    return QSize(w, h);
}

void CSUIMenu::DrawItem(QPainter *dc, const QRect &itemRect, const QAction *action, unsigned state)
{
    const SUIMenuItemRecord *record = RecordOf(action);
    if (!record)
        return; // no record: nothing to draw from
    const int b = m_border;
    const int p = record->position;
    const int n = static_cast<int>(m_records.size());
    ui::CRect r(itemRect);
    const bool first = p == 0, last = p == n - 1;

    // The black base shows later as the one-pixel line on both sides, because the row is filled
    // one pixel further in. The rightmost m_border pixels are left as paintEvent filled them.
    dc->fillRect(QRect(r.left, r.top, r.Width() - b, r.Height()), Qt::black);
    // The end items get a rounded, outlined shape over their full height; the row itself is
    // painted on top of it, inside the 10-pixel offsets.
    if (first || last) {
        dc->setRenderHint(QPainter::Antialiasing, true);
        dc->setPen(Qt::black);
        dc->setBrush(m_background);
        dc->drawRoundedRect(QRectF(r.left + 0.5, r.top + 0.5, r.Width() - b - 1, r.Height() - 1), 8, 8);
        dc->setRenderHint(QPainter::Antialiasing, false);
    }
    r.left += 1;
    r.right -= b + 1;
    if (first)
        r.top += 10;
    if (last)
        r.bottom -= 10;
    // A separator at either end is one pixel high, so the 10-pixel offset empties its rectangle
    // and no line is drawn.
    if (action->isSeparator()) {
        if (!r.IsRectEmpty())
            dc->fillRect(r.toQRect(), MenuSkinColor(L"clr_btn_bk_disable"));
        return;
    }
    if (r.IsRectEmpty())
        return;
    const bool selected = state & ui::ODS_SELECTED;
    dc->fillRect(QRect(r.left, r.top, r.Width(), r.Height() - 1), selected ? m_selection : m_background);
    dc->fillRect(QRect(r.left, r.bottom - 1, r.Width(), 1), selected ? m_selection : m_background);

    // After the offsets an end item is back to the 24-pixel row, so the icon column is 24 pixels
    // wide and the text starts at 25, matching kTextIndent.
    const int h = r.Height();
    if (!record->icon.isNull())
        dc->drawImage(QRect(r.left, r.top, h, h), record->icon);
    if ((state & ui::ODS_CHECKED) && !m_check.isNull()) {
        // The picture holds two frames, one above the other: the upper for a normal row, the lower
        // for a selected one. A 16 by 32 picture gives 16 by 16 frames, placed 4 pixels into a
        // 24-pixel column.
        const int w = m_check.width(), ch = m_check.height() / 2;
        const QRect src(0, selected ? ch : 0, w, ch);
        dc->drawImage(QPoint(r.left + h / 2 - w / 2, r.top + h / 2 - ch / 2), m_check, src);
    }
    // A disabled item under the selection is written in the normal text colour.
    const bool disabled = (state & ui::ODS_DISABLED) && !selected;
    dc->setPen(MenuSkinColor(disabled ? L"clr_txt_menu_disable" : L"clr_txt_noraml"));
    dc->setFont(m_font);
    dc->drawText(QRect(r.left + h + 1, r.top + 3, r.right - (r.left + h + 1), r.Height() - 3),
                 Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, QString::fromStdWString(record->text));
    if (action->menu() && !m_arrow.isNull()) {
        const int w = m_arrow.width(), ah = m_arrow.height() / 2;
        // The same margin is taken above and below. A 16-pixel frame in a 24-pixel row gets 4 and
        // keeps its size; a 15-pixel one also gets 4 and is stretched to 16.
        const int t = (h - ah) / 2;
        const QRect src(0, selected ? ah : 0, w, ah);
        dc->drawImage(QRect(r.right - 3 - w, r.top + t, w, h - 2 * t), m_arrow, src);
    }
}
