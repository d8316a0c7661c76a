// The menu description, the menu tree and the skinned pop-up of QCL_XmlMenu.
#include <QCL_XmlMenu/XmlMenu.h>

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/Process.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QSV_CommonHelper/MD5Maker.h>
#include <plexa_os/AtomicFile.h>

#include <pugixml.hpp>

#include <QMenu>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Also used as a reference id that ordinary items do not carry, so a lookup for it finds no
// sibling and AddChild appends.
constexpr std::uint32_t kRootParent = 0xFFFFFFFFu;

std::wstring FromUtf8(const char *text) { return shared::UTF8ToUTF16(std::string(text ? text : "")); }
std::string ToUtf8(const std::wstring &text) { return shared::UTF16ToUTF8(text); }

// The sizes are compared first because std::equal is given no end for the second text and would
// otherwise read past it.
bool EqualsNoCase(const std::wstring &a, const wchar_t *b)
{
    const std::wstring other(b);
    return a.size() == other.size() &&
           std::equal(a.begin(), a.end(), other.begin(),
                      [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

// Builds the item and, through recursion, its whole sub-tree under the one owner key; each child
// records the id of the item above it. The texts are copied, so the caller's records may go away
// after the call. Sub-items of any type other than 3 are ignored.
std::unique_ptr<CMenuItem> MakeItem(const std::wstring &key, std::uint32_t parent, const MENU_ITEM_DATA &data)
{
    auto item = std::make_unique<CMenuItem>();
    item->key = key;
    item->parent = parent;
    item->id = data.id;
    item->type = data.type;
    item->text = data.text ? data.text : L"";
    item->callback = data.callback;
    item->state = data.state;
    item->userParam = data.userParam;
    if (data.type == 3 && data.subItems) {
        for (std::uint32_t i = 0; i < data.subCount; ++i)
            item->children.push_back(MakeItem(key, item->id, data.subItems[i]));
    }
    return item;
}

// Leaves out the callback and the user parameter: a pop-up needs neither, and RunChoice looks them
// up again in the live tree by (key, id).
void CopyNode(const CMenuItem &item, MenuNode *out)
{
    out->key = item.key;
    out->text = item.text;
    out->id = item.id;
    out->type = item.type;
    out->state = item.state;
    out->visible = item.visible;
    out->children.clear();
    out->children.reserve(item.children.size());
    for (const auto &child : item.children) {
        // The slot is created first and filled in place. The recursion touches only the child's
        // own vector, so the pointer to back() stays valid throughout.
        out->children.emplace_back();
        CopyNode(*child, &out->children.back());
    }
}

// A function-local static is created at first use, so no order of static initialisation matters.
// It is returned by reference so that SetTrackHook can replace it.
xmlmenu::TrackHook &Hook()
{
    static xmlmenu::TrackHook hook;
    return hook;
}

// ---- Reading and writing the description ---------------------------------------------------

std::uint32_t UIntAttr(const pugi::xml_node &node, const char *name)
{
    return node.attribute(name).as_uint(0);
}

// The children of `parent` from its first "item" on, as many as it has children.
template <typename F> void ForEachListed(const pugi::xml_node &parent, F &&each)
{
    std::size_t count = 0;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        ++count;
    // Nodes before the first "item" are skipped; after it every sibling is taken, whatever its
    // name. For children "a", "item", "b" the callback sees "item" and "b".
    pugi::xml_node node = parent.child("item");
    for (std::size_t i = 0; i < count && node; ++i, node = node.next_sibling())
        each(node);
}

// The description has two levels: "Entries" lists the menus, and the mark of each names the
// element beside "Entries" that holds its items. A menu without a mark is kept with no items.
// Missing elements and attributes read as empty or 0, because pugixml's null nodes answer with
// defaults, so a description without "Entries" gives an empty list.
std::vector<MENU_ENTRY_DATA> ReadDescription(const pugi::xml_node &contextmenu)
{
    std::vector<MENU_ENTRY_DATA> menus;
    ForEachListed(contextmenu.child("Entries"), [&](const pugi::xml_node &entry) {
        MENU_ENTRY_DATA menu;
        menu.id = UIntAttr(entry, "id");
        menu.name = FromUtf8(entry.attribute("name").value());
        menu.mark = FromUtf8(entry.attribute("mark").value());
        if (!menu.mark.empty()) {
            const std::string mark = ToUtf8(menu.mark);
            ForEachListed(contextmenu.child(mark.c_str()), [&](const pugi::xml_node &node) {
                MENU_XML_ITEM item;
                item.id = UIntAttr(node, "id");
                item.parent = UIntAttr(node, "parent");
                item.pos = UIntAttr(node, "pos");
                // Read as a signed number and written back as one in WriteDescription, so a
                // negative type survives the round trip.
                item.type = static_cast<std::uint32_t>(node.attribute("type").as_int(0));
                item.name = FromUtf8(node.attribute("name").value());
                item.rights = FromUtf8(node.attribute("rights").value());
                // The condition text is the content of a child element, while the other fields are
                // attributes.
                item.conditions = FromUtf8(node.child("conditions").child_value());
                menu.items.push_back(std::move(item));
            });
        }
        menus.push_back(std::move(menu));
    });
    return menus;
}

// Produces the layout ReadDescription expects: first all menus under "Entries", then one list
// element per mark.
std::string WriteDescription(std::uint32_t version, const std::vector<MENU_ENTRY_DATA> &menus)
{
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc.append_child("result");
    root.append_attribute("version") = version;
    pugi::xml_node contextmenu = root.append_child("contextmenu");
    pugi::xml_node entries = contextmenu.append_child("Entries");
    for (const MENU_ENTRY_DATA &menu : menus) {
        pugi::xml_node e = entries.append_child("item");
        e.append_attribute("id") = menu.id;
        e.append_attribute("name") = ToUtf8(menu.name).c_str();
        e.append_attribute("mark") = ToUtf8(menu.mark).c_str();
    }
    for (const MENU_ENTRY_DATA &menu : menus) {
        // Without a mark there is no element name to write the items under; the reader gives such
        // a menu no items either.
        if (menu.mark.empty())
            continue;
        const std::string mark = ToUtf8(menu.mark);
        pugi::xml_node list = contextmenu.child(mark.c_str());
        if (!list)
            list = contextmenu.append_child(mark.c_str());
        for (const MENU_XML_ITEM &item : menu.items) {
            pugi::xml_node n = list.append_child("item");
            n.append_attribute("id") = item.id;
            n.append_attribute("parent") = item.parent;
            n.append_attribute("pos") = item.pos;
            n.append_attribute("type") = static_cast<int>(item.type);
            n.append_attribute("name") = ToUtf8(item.name).c_str();
            n.append_attribute("rights") = ToUtf8(item.rights).c_str();
            n.append_child("conditions").text().set(ToUtf8(item.conditions).c_str());
        }
    }
    std::ostringstream out;
    doc.save(out, "\t", pugi::format_indent, pugi::encoding_utf8);
    return out.str();
}

} // namespace

// ---- CMenuItem ----------------------------------------------------------------------------

CMenuItem::~CMenuItem() = default;

// The pointer leads into the live item, so it is good only as long as the item exists and, for a
// shared tree, while the lock is held.
const std::vector<std::unique_ptr<CMenuItem>> *CMenuItem::GetChildren() const
{
    return children.empty() ? nullptr : &children;
}

// Ids need not be unique: the desktop modes all share one id, and a search for it gives only the
// first of them.
CMenuItem *CMenuItem::FindItem(const std::wstring &k, std::uint32_t i)
{
    if (key == k && id == i)
        return this;
    for (auto &child : children) {
        if (CMenuItem *hit = child->FindItem(k, i))
            return hit;
    }
    return nullptr;
}

void CMenuItem::AddChild(std::unique_ptr<CMenuItem> item, const std::wstring &beforeKey, std::uint32_t beforeId)
{
    // When no sibling matches, find_if gives end(), and inserting there is the append. The item's
    // parent field is not touched here; MakeItem has set it already.
    auto at = std::find_if(children.begin(), children.end(),
                           [&](const auto &c) { return c->key == beforeKey && c->id == beforeId; });
    children.insert(at, std::move(item));
}

bool CMenuItem::RemoveChild(const std::wstring &k, std::uint32_t i)
{
    auto at = std::find_if(children.begin(), children.end(), [&](const auto &c) { return c->key == k && c->id == i; });
    if (at == children.end())
        return false;
    // Destroys the item with its whole sub-tree, so pointers found earlier into that part of the
    // tree become invalid.
    children.erase(at);
    return true;
}

// Replaces the whole flag word instead of merging bits: passing 2 checks the item and also
// disables it, since bit 0 is then clear.
void CMenuItem::SetState(std::uint32_t s, bool recursive)
{
    state = s;
    if (recursive) {
        for (auto &child : children)
            child->SetState(s, true);
    }
}

// ---- Pop-ups ------------------------------------------------------------------------------

namespace xmlmenu {

namespace {
// Walks the tree depth-first with one `entries` list for all levels, so command ids are unique
// across the whole pop-up. First-level entries go through the skinned menu's AppendMenuW, deeper
// ones straight into their QMenu; comparing `into` with menu.Menu() tells the two apart.
void AddEntries(CSUIMenu &menu, QMenu *into, const MenuNode &node, std::vector<MenuPopupEntry> &entries,
                const std::function<bool(const MenuNode &)> *keep)
{
    for (const MenuNode &child : node.children) {
        // A hidden item takes its whole sub-tree with it. The filter is tested for being empty
        // before the call, because calling an empty std::function throws.
        if (!child.visible || (keep && *keep && !(*keep)(child)))
            continue;
        unsigned flags = 0;
        if (!(child.state & 1u))
            flags |= ui::MF_GRAYED;
        if (child.state & 2u)
            flags |= ui::MF_CHECKED;
        if (child.type == 2) {
            if (into == menu.Menu())
                menu.AppendMenuW(ui::MF_SEPARATOR);
            else
                into->addSeparator();
            continue;
        }
        if (child.type == 3) {
            // The sub-menu belongs to the pop-up, so it goes with it.
            auto *sub = new CSUIMenuPopup(into);
            // The sub-menu is filled before it is attached, so its commands are numbered before
            // those of later siblings. For command A, sub-menu S with B and C, then command D, the
            // ids are A 1, B 2, C 3, D 4; S gets none. The null filter limits `keep` to the first
            // level.
            AddEntries(menu, sub, child, entries, nullptr);
            if (into == menu.Menu()) {
                menu.AppendMenuW(ui::MF_POPUP | flags, reinterpret_cast<std::uintptr_t>(sub), child.text.c_str());
            } else {
                QAction *action = into->addMenu(sub);
                action->setText(QString::fromStdWString(child.text));
                // A sub-menu entry is no command. Its -1 lies outside the range of command ids,
                // which start at 1.
                action->setData(-1);
                action->setEnabled(child.state & 1u);
            }
            continue;
        }
        entries.push_back({child.key, child.id, child.text});
        // Taken after the push, so the first entry gets 1 and 0 stays free for "nothing chosen".
        const int command = static_cast<int>(entries.size());
        if (into == menu.Menu()) {
            menu.AppendMenuW(flags, static_cast<std::uintptr_t>(command), child.text.c_str());
        } else {
            QAction *action = into->addAction(QString::fromStdWString(child.text));
            action->setData(command);
            // Must come before setChecked, which has no effect on an action that is not checkable.
            action->setCheckable(true);
            action->setChecked(child.state & 2u);
            action->setEnabled(child.state & 1u);
        }
    }
}
} // namespace

void BuildSkinnedPopup(CSUIMenu &menu, const MenuNode &node, std::vector<MenuPopupEntry> &entries,
                       const std::function<bool(const MenuNode &)> &keep)
{
    // `entries` is appended to, not cleared, and the ids continue from its size. Pass an empty
    // list and keep it together with the menu, since it is the only way back from a command id to
    // an item.
    AddEntries(menu, menu.Menu(), node, entries, &keep);
    // Every entry, sub-menus included, drawn by the skinned menu.
    menu.ODStyle();
    menu.SetBorderFix(0, 0, 1, 0);
}

void SetTrackHook(TrackHook hook) { Hook() = std::move(hook); }

void SplitConditions(const std::wstring &text, std::vector<std::wstring> &out)
{
    if (text.empty())
        return;
    std::size_t from = 0;
    for (;;) {
        const std::size_t plus = text.find(L'+', from);
        // "A+B" gives "A" with plus at 1, then searches from 2, finds no plus and gives "B". For
        // "A+" the second round starts at 2, the length of the text, where substr still returns an
        // empty part instead of throwing.
        out.push_back(text.substr(from, plus == std::wstring::npos ? std::wstring::npos : plus - from));
        if (plus == std::wstring::npos)
            return;
        from = plus + 1;
    }
}

bool IsConditionSet(const std::wstring &name, const std::vector<std::wstring> &conditions)
{
    // An empty name counts as set, so stray plus signs in a condition never block it.
    return name.empty() || std::find(conditions.begin(), conditions.end(), name) != conditions.end();
}

bool IsConditionSet(const std::wstring &name, const std::set<std::wstring> &conditions)
{
    return name.empty() || conditions.count(name) != 0;
}

bool AreConditionsMet(const std::wstring &text, const std::vector<std::wstring> &conditions)
{
    std::vector<std::wstring> parts;
    SplitConditions(text, parts);
    // The check for no parts is needed because all_of is true for an empty range. So an empty text
    // is not met here, and callers that want it to mean "no condition" test for that first. The
    // text "+" has two empty parts, both set, and is met.
    return !parts.empty() && std::all_of(parts.begin(), parts.end(), [&](const std::wstring &part) {
        return IsConditionSet(part, conditions);
    });
}

int TrackSkinnedPopup(CSUIMenu &menu, const std::vector<MenuPopupEntry> &entries, int x, int y, QWidget *owner)
{
    // The hook is copied before the call, so it may replace or clear itself while it runs.
    if (const TrackHook hook = Hook())
        return hook(menu, entries);
    // With TPM_RETURNCMD the chosen id comes back as the result of the call instead of being sent
    // to the owner as a message.
    return menu.TrackPopupMenu(ui::TPM_RETURNCMD, x, y, owner);
}

// Callers' keys are compared as plain text, so every request of a module must go through this one
// format. Such a key can never equal kLocalPluginKey, so a module's key never matches a host item.
std::wstring GuidKey(const GUID &g)
{
    // The text takes 32 digits, 4 hyphens and the closing null, 37 characters in all.
    wchar_t text[40] = {};
    std::swprintf(text, 40, L"%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

} // namespace xmlmenu

// ---- CVMenuManager ------------------------------------------------------------------------

CVMenuManager::CVMenuManager() = default;
CVMenuManager::~CVMenuManager() = default;

// Takes no lock itself. The methods that change or copy the tree already hold m_lock when they get
// here, and std::shared_mutex must not be locked twice by one thread.
CMenuItem *CVMenuManager::RootOf(std::uint32_t menuId) const
{
    auto it = m_menus.find(menuId);
    return it == m_menus.end() ? nullptr : it->second.get();
}

CMenuItem *CVMenuManager::ParentOf(const std::wstring &key, const MENU_ITEMS_PARAM &param, std::wstring *parentKey) const
{
    CMenuItem *root = RootOf(param.menuId);
    if (!root)
        return nullptr;
    // The caller's own item, or a host item (the root itself among them).
    const std::wstring k = param.parentIsOwn ? key : std::wstring(kLocalPluginKey);
    if (parentKey)
        *parentKey = k;
    // The search starts at the root, which has the host key and the menu's id. A host request with
    // parentId equal to menuId therefore gets the root, even if a deeper item has the same id.
    return root->FindItem(k, param.parentId);
}

int CVMenuManager::AddRootMenu(std::uint32_t menuId)
{
    std::unique_lock lock(m_lock);
    // An existing menu is left as it is, with its items. The reserved id is refused because it
    // marks the parent of a root.
    if (menuId == kRootParent || m_menus.count(menuId))
        return -1;
    auto root = std::make_unique<CMenuItem>();
    // TrackPopup shows only a root of type 3.
    root->type = 3;
    root->key = kLocalPluginKey;
    root->parent = kRootParent;
    root->id = menuId;
    m_menus.emplace(menuId, std::move(root));
    return 0;
}

int CVMenuManager::AddItems(const std::wstring &key, const MENU_ITEMS_PARAM *param)
{
    if (!param)
        return -1;
    std::unique_lock lock(m_lock);
    std::wstring parentKey;
    CMenuItem *parent = ParentOf(key, *param, &parentKey);
    if (!parent)
        return -1;
    // Each item goes before the same sibling, which keeps the order of the request: with siblings
    // X and Y, target Y and items A and B, the result is X, A, B, Y. The sibling is looked up
    // under the parent's key, so a module adding under a host item can place its items only
    // relative to host siblings. A null list adds nothing and still succeeds.
    for (std::uint32_t i = 0; param->items && i < param->count; ++i)
        parent->AddChild(MakeItem(key, param->parentId, param->items[i]), parentKey, param->targetId);
    return 0;
}

// Wraps a single item as a request under the host key. A type 3 item starts out empty and is
// filled by later calls that name it as the parent.
int CVMenuManager::AddItem(std::uint32_t menuId, std::uint32_t parentId, std::uint32_t targetId,
                           std::uint32_t itemId, std::uint32_t type, const std::wstring &text,
                           MENU_ITEM_CALLBACK callback, std::uint32_t state)
{
    MENU_ITEM_DATA data;
    data.type = type;
    data.state = state;
    data.callback = callback;
    data.id = itemId;
    data.text = text.c_str();
    MENU_ITEMS_PARAM param;
    param.menuId = menuId;
    param.parentId = parentId;
    // The caller's key is the host key here, so "own" and "host" name the same parent.
    param.parentIsOwn = 1;
    param.targetId = targetId;
    param.count = 1;
    param.items = &data;
    return AddItems(kLocalPluginKey, &param);
}

int CVMenuManager::ModifyItems(const std::wstring &key, const MENU_ITEMS_PARAM *param)
{
    if (!param)
        return -1;
    std::unique_lock lock(m_lock);
    CMenuItem *root = RootOf(param->menuId);
    if (!root)
        return -1;
    // Items are searched in the whole menu, so the request's parentId plays no part. Unknown ids
    // are skipped and the result is still 0. A mask of 3 takes state and text, a mask of 0 changes
    // nothing, and bit 1 with a null text empties the text.
    for (std::uint32_t i = 0; param->items && i < param->count; ++i) {
        const MENU_ITEM_DATA &data = param->items[i];
        if (CMenuItem *item = root->FindItem(key, data.id)) {
            if (data.modifyMask & 1u)
                item->state = data.state;
            if (data.modifyMask & 2u)
                item->text = data.text ? data.text : L"";
        }
    }
    return 0;
}

int CVMenuManager::RemoveItems(const std::wstring &key, const MENU_ITEMS_PARAM *param, bool remove)
{
    if (!param)
        return -1;
    std::unique_lock lock(m_lock);
    CMenuItem *parent = ParentOf(key, *param, nullptr);
    if (!parent)
        return -1;
    // Only children with the caller's key can go, so a module working under a host item cannot
    // take out host items or those of another module. Ids that match nothing are passed over.
    if (remove)
        parent->RemoveChild(key, param->targetId);
    for (std::uint32_t i = 0; param->items && i < param->count; ++i) {
        if (remove) {
            parent->RemoveChild(key, param->items[i].id);
            continue;
        }
        for (auto &child : parent->children)
            if (child->key == key && child->id == param->items[i].id) {
                // Destroys everything below the child whoever owns it, including items other
                // modules placed there. The loop then stops at the first match, as RemoveChild
                // does.
                child->children.clear();
                break;
            }
    }
    return 0;
}

int CVMenuManager::ClearSubItems(std::uint32_t menuId, std::uint32_t parentId, std::uint32_t itemId)
{
    MENU_ITEM_DATA data;
    data.id = itemId;
    MENU_ITEMS_PARAM param;
    param.menuId = menuId;
    param.parentId = parentId;
    param.parentIsOwn = 1;
    // Not looked at, because RemoveItems uses the reference id only when it removes.
    param.targetId = kRootParent;
    param.count = 1;
    param.items = &data;
    return RemoveItems(kLocalPluginKey, &param, false);
}

int CVMenuManager::SetItemState(std::uint32_t menuId, const std::wstring &key, std::uint32_t itemId,
                                std::uint32_t state, bool recursive)
{
    std::unique_lock lock(m_lock);
    CMenuItem *root = RootOf(menuId);
    CMenuItem *item = root ? root->FindItem(key, itemId) : nullptr;
    if (!item)
        return -1;
    // The key is checked for this item alone; with `recursive` the state also goes to descendants
    // of other owners.
    item->SetState(state, recursive);
    return 0;
}

int CVMenuManager::SetItemVisible(std::uint32_t menuId, std::uint32_t itemId, std::uint32_t visible)
{
    std::unique_lock lock(m_lock);
    CMenuItem *root = RootOf(menuId);
    CMenuItem *item = root ? root->FindItem(kLocalPluginKey, itemId) : nullptr;
    if (!item)
        return -1;
    // Only this item is marked. Its descendants keep their own flag and disappear with it because
    // AddEntries does not go below a hidden item.
    item->visible = visible;
    return 0;
}

void CVMenuManager::Clear()
{
    std::unique_lock lock(m_lock);
    // The roots go too, so requests fail until AddRootMenu is called again.
    m_menus.clear();
}

bool CVMenuManager::CopyMenu(std::uint32_t menuId, MenuNode *out) const
{
    // A shared lock is enough for reading, so several copies can be taken at once. On failure *out
    // is left untouched.
    std::shared_lock lock(m_lock);
    const CMenuItem *root = RootOf(menuId);
    if (!root || !out)
        return false;
    CopyNode(*root, out);
    return true;
}

CMenuItem *CVMenuManager::FindItemUnlocked(const std::wstring &key, std::uint32_t menuId, std::uint32_t itemId) const
{
    CMenuItem *root = RootOf(menuId);
    return root ? root->FindItem(key, itemId) : nullptr;
}

int CVMenuManager::RunChoice(std::uint32_t menuId, const std::wstring &key, std::uint32_t id)
{
    // A host item is answered by its id alone, without a look at the tree; acting on it is left to
    // the caller.
    if (key == kLocalPluginKey)
        return static_cast<int>(id);
    MENU_ITEM_CALLBACK callback = nullptr;
    std::uint32_t state = 0, userParam = 0;
    {
        // The lock ends with this block, before the callback runs. A callback that adds or changes
        // items takes the same lock exclusively and would wait for itself if it were still held
        // here.
        std::shared_lock lock(m_lock);
        const CMenuItem *item = FindItemUnlocked(key, menuId, id);
        if (!item)
            return 0; // removed while the pop-up was open: nobody to call
        callback = item->callback;
        state = item->state;
        userParam = item->userParam;
    }
    if (callback) {
        const std::uint32_t before = state;
        callback(id, &state, userParam);
        // Written back only when changed, for example from 1 to 3 to check the item. Otherwise the
        // old copy would overwrite a state set meanwhile by ModifyItems. SetItemState searches for
        // the item again because the callback may have removed it.
        if (state != before)
            SetItemState(menuId, key, id, state, false);
    }
    return 0;
}

int CVMenuManager::TrackPopup(std::uint32_t menuId, int x, int y, QWidget *owner, std::wstring *outText)
{
    MenuNode root;
    if (!CopyMenu(menuId, &root) || root.type != 3 || !root.visible)
        return 0;
    CSUIMenu menu;
    std::vector<MenuPopupEntry> entries;
    xmlmenu::BuildSkinnedPopup(menu, root, entries);
    const int command = xmlmenu::TrackSkinnedPopup(menu, entries, x, y, owner);
    // Valid ids run from 1 to entries.size(). Everything else, such as 0 for a closed menu or the
    // -1 of a sub-menu entry, counts as no choice.
    if (command <= 0 || command > static_cast<int>(entries.size()))
        return 0;
    const MenuPopupEntry chosen = entries[static_cast<std::size_t>(command - 1)];
    // Filled for a module's item too, although the result is then 0. When nothing is chosen the
    // text is left as it was.
    if (outText)
        *outText = chosen.text;
    return RunChoice(menuId, chosen.key, chosen.id);
}

// ---- CXmlMenuManger -----------------------------------------------------------------------

CXmlMenuManger::CXmlMenuManger(const void *module) : m_module(module) {}

CXmlMenuManger::~CXmlMenuManger() = default;

std::wstring CXmlMenuManger::LanguageSection() const
{
    if (!m_section.empty())
        return m_section;
    std::wstring name;
    GetModuleName(m_module ? shared::win32::GetModuleHandleFromAddress(m_module) : nullptr, name);
    return name;
}

// Fills the description only; the tree stays as it is until Init builds a new one.
int CXmlMenuManger::Load(const std::wstring &folder)
{
    m_menus.clear();
    const bool admin = IsAdministrator();
    m_folder = folder;
    m_fromFile = false;
    m_present = false;
    m_asRead.clear();
    const std::wstring section = LanguageSection();

    pugi::xml_document doc;
    const fs::path file = fs::path(folder) / kFileName;
    if (doc.load_file(file.c_str())) {
        m_fromFile = true;
        m_present = true;
    } else {
        std::wstring text;
        m_present = LoadDefaultXml(text) != 0;
        if (m_present) {
            const std::string utf8 = ToUtf8(text);
            // The text has just been converted, so the encoding is stated outright and an encoding
            // named inside the text has no say.
            doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
        }
    }
    pugi::xml_node root = doc.document_element();
    m_version = root.attribute("version").as_uint(1);
    std::vector<MENU_ENTRY_DATA> menus = ReadDescription(root.child("contextmenu"));
    // Copied before texts are replaced, items dropped and positions overwritten, so Save writes
    // the full description, including items the present user may not see.
    m_asRead = menus;

    m_standIns.clear();
    for (MENU_ENTRY_DATA &menu : menus) {
        menu.name = getLangDescFromId(section, static_cast<int>(menu.id));
        // Items with empty rights or "user" in any letter case are for everyone; any other value
        // is for the administrator only.
        const auto refused = [&](const MENU_XML_ITEM &item) {
            return !admin && !item.rights.empty() && !EqualsNoCase(item.rights, L"user");
        };
        // A module's items placed before an item this user does not get go
        // before the next item of the same level he does get, where they
        // would stand for the administrator, not at the menu's end.
        std::vector<const MENU_XML_ITEM *> order;
        for (const MENU_XML_ITEM &item : menu.items)
            order.push_back(&item);
        std::stable_sort(order.begin(), order.end(), [](const MENU_XML_ITEM *a, const MENU_XML_ITEM *b) {
            return a->parent != b->parent ? a->parent < b->parent : a->pos < b->pos;
        });
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (!refused(*order[i]))
                continue;
            std::uint32_t next = 0;
            // Take one level with items 10, 20, 30 and 40, where 20 and 30 are refused. For 20 the
            // search passes 30 and stops at 40; for 30 it finds 40 at once. If 40 were refused
            // too, both would get 0.
            for (std::size_t j = i + 1; j < order.size() && order[j]->parent == order[i]->parent; ++j)
                if (!refused(*order[j])) {
                    next = order[j]->id;
                    break;
                }
            m_standIns[{menu.id, order[i]->id}] = next;
        }
        // Children of a dropped item may stay in this list, but Init cannot place them because
        // their parent is never built.
        std::erase_if(menu.items, refused);
        for (MENU_XML_ITEM &item : menu.items)
            item.name = getLangDescFromId(section, static_cast<int>(item.id));
        // Init adds items in this order, so a sub-menu must come before its own items. That holds
        // when its id is larger than its parent's: in menu 1, item 10 under 1 sorts at 1 and item
        // 20 under 10 sorts at 10.
        std::stable_sort(menu.items.begin(), menu.items.end(), [](const MENU_XML_ITEM &a, const MENU_XML_ITEM &b) {
            return a.parent != b.parent ? a.parent < b.parent : a.pos < b.pos;
        });
        // From here on the order of the list is what counts; the positions from the file remain
        // only in m_asRead.
        for (MENU_XML_ITEM &item : menu.items)
            item.pos = kRootParent;
        m_menus[menu.id] = std::move(menu);
    }
    return m_present ? 1 : 0;
}

int CXmlMenuManger::LoadDefaultXml(std::wstring &) { return 0; }

bool CXmlMenuManger::IsAdministrator() const { return IsAdmin() != 0; }

void CXmlMenuManger::Init(const std::wstring &folder)
{
    Load(folder);
    // A new tree replaces the old one: items that modules added before are gone, and pointers from
    // GetMenuManager are no longer valid.
    m_tree = std::make_unique<CVMenuManager>();
    for (const auto &[id, menu] : m_menus) {
        m_tree->AddRootMenu(id);
        // An item whose parent is not built yet is dropped (AddItem fails).
        for (const MENU_XML_ITEM &item : menu.items)
            m_tree->AddItem(id, item.parent, kRootParent, item.id, item.type, item.name);
    }
}

void CXmlMenuManger::Save()
{
    // Only a default is written, so a file that was read is never rewritten. A file that did not
    // parse counts as not read and is replaced by the default.
    if (!m_present || m_fromFile)
        return;
    std::error_code ec;
    const fs::path folder(m_folder);
    // The error is not checked here: if the folder cannot be made, the write below fails and
    // reports it.
    fs::create_directories(folder, ec);
    std::string error;
    if (!plexa::os::WriteFileAtomic(folder / kFileName, WriteDescription(m_version, m_asRead), &error)) {
        // Logged once per object, however often Save fails.
        if (!m_saveFailureLogged) {
            m_saveFailureLogged = true;
            LogHelper::GetInstance()->Warn(L"CXmlMenuManger::Save", __LINE__,
                                           L"the menu description cannot be written in {0}: {1}", m_folder,
                                           shared::UTF8ToUTF16(error));
        }
    }
}

void CXmlMenuManger::Uninit()
{
    Save();
    m_menus.clear();
    // Without the tree, requests do nothing and TrackMenu returns -1 until the next Init.
    m_tree.reset();
}

CVMenuManager *CXmlMenuManger::GetMenuManager() { return m_tree.get(); }

int CXmlMenuManger::TrackMenu(std::uint32_t menuId, int x, int y, QWidget *owner, std::wstring *outText)
{
    if (!m_tree)
        return -1;
    return m_tree->TrackPopup(menuId, x, y, owner, outText);
}

void CXmlMenuManger::AddItems(const GUID &caller, const MENU_ITEMS_PARAM *param)
{
    if (!m_tree || !param)
        return;
    if (!param->parentIsOwn)
        if (auto it = m_standIns.find({param->menuId, param->targetId}); it != m_standIns.end()) {
            MENU_ITEMS_PARAM placed = *param;
            // With 20 refused and 40 the next one kept, a request to go before 20 goes before 40.
            // The request is copied because the caller's is read-only; the copy still points to
            // the caller's items.
            placed.targetId = it->second;
            m_tree->AddItems(xmlmenu::GuidKey(caller), &placed);
            return;
        }
    m_tree->AddItems(xmlmenu::GuidKey(caller), param);
}

void CXmlMenuManger::ModifyItems(const GUID &caller, const MENU_ITEMS_PARAM *param)
{
    if (m_tree && param)
        m_tree->ModifyItems(xmlmenu::GuidKey(caller), param);
}

void CXmlMenuManger::RemoveItems(const GUID &caller, const MENU_ITEMS_PARAM *param)
{
    if (m_tree && param)
        m_tree->RemoveItems(xmlmenu::GuidKey(caller), param);
}

void CXmlMenuManger::SetItemState(std::uint32_t menuId, std::uint32_t itemId, std::uint32_t state, bool recursive)
{
    if (m_tree)
        m_tree->SetItemState(menuId, kLocalPluginKey, itemId, state, recursive);
}

void CXmlMenuManger::SetDesktopModes(const std::set<std::wstring> &modes, const std::wstring &current)
{
    constexpr std::uint32_t kWallMenu = 1, kModesItem = 10000, kModeId = 10001;
    auto menu = m_menus.find(kWallMenu);
    if (menu == m_menus.end() || !m_tree)
        return;
    // The item is looked up in the description to learn its parent's id, which ClearSubItems needs
    // to reach it.
    auto item = std::find_if(menu->second.items.begin(), menu->second.items.end(),
                             [](const MENU_XML_ITEM &i) { return i.id == kModesItem; });
    if (item == menu->second.items.end())
        return;
    // Both fail when the tree left the item out (its parent was not built).
    m_tree->ClearSubItems(kWallMenu, item->parent, kModesItem);
    // The old entries were cleared first, otherwise every call would add the modes again. With
    // modes "A" and "B" and "B" current, A gets state 1 (enabled) and B gets 3 (enabled and
    // checked).
    for (const std::wstring &mode : modes)
        m_tree->AddItem(kWallMenu, kModesItem, 1, kModeId, 1, mode, nullptr, mode == current ? 3u : 1u);
}

void CXmlMenuManger::ShowItemsByConditions(std::uint32_t menuId, const std::vector<std::wstring> &conditions)
{
    auto menu = m_menus.find(menuId);
    if (menu == m_menus.end() || !m_tree)
        return;
    for (const MENU_XML_ITEM &item : menu->second.items) {
        // The empty text is tested here because AreConditionsMet answers false for it.
        const bool visible = item.conditions.empty() || xmlmenu::AreConditionsMet(item.conditions, conditions);
        // The lock is taken anew for each item, so a pop-up copied by another thread during the
        // loop may show only part of the change. Items added by modules are not in the description
        // and keep their visibility.
        m_tree->SetItemVisible(menuId, item.id, visible ? 1 : 0);
    }
}

void CXmlMenuManger::GetUsedConditions(std::uint32_t menuId, const std::set<std::wstring> &conditions,
                                       std::vector<std::wstring> &out) const
{
    auto menu = m_menus.find(menuId);
    if (menu == m_menus.end())
        return;
    std::set<std::wstring> used;
    for (const MENU_XML_ITEM &item : menu->second.items) {
        std::vector<std::wstring> parts;
        xmlmenu::SplitConditions(item.conditions, parts);
        for (const std::wstring &part : parts)
            if (xmlmenu::IsConditionSet(part, conditions)) {
                used.insert(part);
                // One item gives at most one name: with both names set, "LSP+CubePower" gives only
                // "LSP". An empty part counts as set, so "+LSP" gives the empty name.
                break;
            }
    }
    out.insert(out.end(), used.begin(), used.end());
}

void CXmlMenuManger::SetItemVisible(std::uint32_t menuId, std::uint32_t itemId, std::uint32_t visible)
{
    if (m_tree)
        m_tree->SetItemVisible(menuId, itemId, visible);
}
