// QCL_XmlMenu: pop-up menus described in "contextmenu.xml" and held at run
// time as a tree that other modules extend. The host program and every
// plug-in that shows menus keep their own CXmlMenuManger over their own
// folder; this shared library is the one copy of the classes they all link.
//
// CXmlMenuManger reads the description (or the owner's default when the
// file is missing or does not parse), drops what a non-administrator may
// not see, takes every text from the language file by the item's id, and
// builds the tree (CVMenuManager of CMenuItem). Other modules add, change
// and remove their own items with MENU_ITEMS_PARAM requests; an item is
// known by (owner key, id), so equal ids of two owners never clash.
//
// Threads: requests may come from any thread; the tree is guarded by one
// reader-writer lock held only for short copies and changes. A pop-up is
// built from a copy of the tree and shown with no lock held, so a change
// made during the pop-up (from its own callback, a timer or another thread)
// never waits for the menu; it shows at the next pop-up. Pop-ups run on the
// UI thread.
#pragma once

#include <platform/export.h>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <memory>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

class QWidget;
class CSUIMenu;
struct GUID;

// The owner key of the description's items and of every root.
inline constexpr wchar_t kLocalPluginKey[] = L"local_plugin_id";

// Called when a module's item is chosen: (item id, its state flags, which
// the callback may change, the user parameter of the item).
using MENU_ITEM_CALLBACK = void (*)(std::uint32_t id, std::uint32_t *state, std::uint32_t userParam);

// One item to add or change. Owned by the caller, read only during the call.
struct MENU_ITEM_DATA {
    std::uint32_t type = 1;  // 1 command, 2 separator, 3 sub-menu
    std::uint32_t state = 1; // bit 0 enabled, bit 1 checked
    std::uint32_t id = 0;
    const wchar_t *text = nullptr;
    MENU_ITEM_CALLBACK callback = nullptr;
    std::uint32_t subCount = 0;
    const MENU_ITEM_DATA *subItems = nullptr;
    std::uint32_t modifyMask = 0; // changes: bit 0 take the state, bit 1 take the text
    std::uint32_t userParam = 0;
};

// The name the wall view's events and plug-ins use for the same record.
using MENU_ITEM_INFO = MENU_ITEM_DATA;

// One request of a module.
struct MENU_ITEMS_PARAM {
    std::uint32_t menuId = 0;
    // The item under which items are added or removed (the menu's id for
    // first-level items).
    std::uint32_t parentId = 0;
    // Non-zero: parentId and targetId name the caller's own items; 0: host items.
    std::uint32_t parentIsOwn = 0;
    // Adding: the sibling before which the items go (none such: appended).
    // Removing: one more item to remove.
    std::uint32_t targetId = 0;
    std::uint32_t count = 0;
    const MENU_ITEM_DATA *items = nullptr;
};

// The description as read: one menu and its items, in file order.
struct MENU_XML_ITEM {
    std::uint32_t id = 0, type = 0, pos = 0, parent = 0;
    std::wstring name, conditions, rights;
};
struct MENU_ENTRY_DATA {
    std::uint32_t id = 0;
    std::wstring name, mark;
    std::vector<MENU_XML_ITEM> items;
};

class PLEXA_API CMenuItem {
public:
    virtual ~CMenuItem();

    MENU_ITEM_CALLBACK callback = nullptr;
    std::wstring key;
    std::wstring text;
    std::uint32_t userParam = 0;
    std::uint32_t state = 1;
    std::uint32_t type = 1;
    std::uint32_t parent = 0; // 0xFFFFFFFF for a root
    std::uint32_t id = 0;
    std::uint32_t visible = 1;
    std::vector<std::unique_ptr<CMenuItem>> children;

    // Null when the item has no children.
    const std::vector<std::unique_ptr<CMenuItem>> *GetChildren() const;
    // Depth-first, pre-order, this item first; the first match of (key, id).
    CMenuItem *FindItem(const std::wstring &key, std::uint32_t id);
    // Inserts before the first child with (beforeKey, beforeId), else appends.
    void AddChild(std::unique_ptr<CMenuItem> item, const std::wstring &beforeKey, std::uint32_t beforeId);
    // Removes the first direct child with (key, id); false when there is none.
    bool RemoveChild(const std::wstring &key, std::uint32_t id);
    void SetState(std::uint32_t state, bool recursive);
};

// A copy of one item and its sub-tree, taken under the lock for a pop-up.
struct PLEXA_API MenuNode {
    std::wstring key, text;
    std::uint32_t id = 0, type = 1, state = 1, visible = 1;
    std::vector<MenuNode> children;
};

// What a pop-up entry leads back to: its item's (key, id) and text.
struct MenuPopupEntry {
    std::wstring key;
    std::uint32_t id = 0;
    std::wstring text;
};

namespace xmlmenu {
// Adds the visible children of `node` to `menu` (a skinned menu), sub-menus
// as skinned sub-menus; `keep` (may be empty) decides on each first-level
// child. Each command entry's command id is its index in `entries` + 1.
PLEXA_API void BuildSkinnedPopup(CSUIMenu &menu, const MenuNode &node, std::vector<MenuPopupEntry> &entries,
                                 const std::function<bool(const MenuNode &)> &keep = {});
// Test hook: when set, every pop-up of this library and of its users calls
// it instead of showing the menu; it returns the chosen command id (0: none).
using TrackHook = std::function<int(CSUIMenu &menu, const std::vector<MenuPopupEntry> &entries)>;
PLEXA_API void SetTrackHook(TrackHook hook);
// Shows `menu` at (x, y) and returns the chosen command id (0: none): the
// hook when one is set, else the skinned menu's own tracking.
PLEXA_API int TrackSkinnedPopup(CSUIMenu &menu, const std::vector<MenuPopupEntry> &entries, int x, int y,
                                QWidget *owner);
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower case, without braces.
PLEXA_API std::wstring GuidKey(const GUID &guid);

// ---- Item conditions ------------------------------------------------------------------------
// An item's condition text is names joined by "+" ("LSP+CubePower"); the
// owner of the menus decides which names hold. Names compare exactly.

// Appends the parts between plus signs, empty parts included ("+" gives
// two empty parts); an empty text appends nothing.
PLEXA_API void SplitConditions(const std::wstring &text, std::vector<std::wstring> &out);
// True for an empty name, else when `conditions` holds it.
PLEXA_API bool IsConditionSet(const std::wstring &name, const std::vector<std::wstring> &conditions);
PLEXA_API bool IsConditionSet(const std::wstring &name, const std::set<std::wstring> &conditions);
// True when the text has at least one part and every part is set.
PLEXA_API bool AreConditionsMet(const std::wstring &text, const std::vector<std::wstring> &conditions);
} // namespace xmlmenu

class PLEXA_API CVMenuManager {
public:
    CVMenuManager();
    ~CVMenuManager();
    CVMenuManager(const CVMenuManager &) = delete;
    CVMenuManager &operator=(const CVMenuManager &) = delete;

    // Results: 0 success, -1 failure.
    int AddRootMenu(std::uint32_t menuId);
    int AddItems(const std::wstring &key, const MENU_ITEMS_PARAM *param);
    // One host item (enabled, no callback unless given).
    int AddItem(std::uint32_t menuId, std::uint32_t parentId, std::uint32_t targetId, std::uint32_t itemId,
                std::uint32_t type, const std::wstring &text, MENU_ITEM_CALLBACK callback = nullptr,
                std::uint32_t state = 1);
    int ModifyItems(const std::wstring &key, const MENU_ITEMS_PARAM *param);
    // Among the parent's direct children of `key`: with `remove`, the
    // reference item and every listed item go with their sub-trees;
    // without, the listed items stay and lose their children.
    int RemoveItems(const std::wstring &key, const MENU_ITEMS_PARAM *param, bool remove = true);
    // Empties the sub-menu of host item `itemId` under host item `parentId`.
    int ClearSubItems(std::uint32_t menuId, std::uint32_t parentId, std::uint32_t itemId);
    int SetItemState(std::uint32_t menuId, const std::wstring &key, std::uint32_t itemId, std::uint32_t state,
                     bool recursive);
    int SetItemVisible(std::uint32_t menuId, std::uint32_t itemId, std::uint32_t visible);
    void Clear();

    // A copy of a menu's root and its tree; false for an unknown menu.
    bool CopyMenu(std::uint32_t menuId, MenuNode *out) const;
    // After a choice: the item found again by (key, id). A host item gives its
    // id. A module's item gives 0; its callback (when the item still exists
    // and has one) is called with no lock held, and a state it changed is
    // kept. An item gone meanwhile gives 0 and calls nothing.
    int RunChoice(std::uint32_t menuId, const std::wstring &key, std::uint32_t id);
    // Shows the menu's root as a skinned pop-up (border 1) at (x, y): the
    // chosen host item's id, 0 for none or a module's item; outText gets the
    // chosen entry's text.
    int TrackPopup(std::uint32_t menuId, int x, int y, QWidget *owner, std::wstring *outText);

    // Test access: the item found by (key, id), under no lock.
    CMenuItem *FindItemUnlocked(const std::wstring &key, std::uint32_t menuId, std::uint32_t itemId) const;

private:
    CMenuItem *RootOf(std::uint32_t menuId) const;
    // The parent a request names (under the caller's key or the host's); null when unknown.
    CMenuItem *ParentOf(const std::wstring &key, const MENU_ITEMS_PARAM &param, std::wstring *parentKey) const;

    mutable std::shared_mutex m_lock;
    std::map<std::uint32_t, std::unique_ptr<CMenuItem>> m_menus;
};

class PLEXA_API CXmlMenuManger {
public:
    // module: an address inside the owning module (the program or a
    // plug-in), whose name is the language section of the texts; null: the
    // program.
    explicit CXmlMenuManger(const void *module = nullptr);
    virtual ~CXmlMenuManger();
    CXmlMenuManger(const CXmlMenuManger &) = delete;
    CXmlMenuManger &operator=(const CXmlMenuManger &) = delete;

    virtual CVMenuManager *GetMenuManager();
    virtual void RemoveItems(const GUID &caller, const MENU_ITEMS_PARAM *param);
    virtual void ModifyItems(const GUID &caller, const MENU_ITEMS_PARAM *param);
    virtual void AddItems(const GUID &caller, const MENU_ITEMS_PARAM *param);
    virtual void Uninit();
    // folder ends with a separator.
    virtual void Init(const std::wstring &folder);
    // The chosen host item's id, 0 for none or a module's item, -1 without a tree.
    virtual int TrackMenu(std::uint32_t menuId, int x, int y, QWidget *owner, std::wstring *outText);
    virtual void Save();
    // Base: no default (0).
    virtual int LoadDefaultXml(std::wstring &out);
    virtual int Load(const std::wstring &folder);

    void SetItemState(std::uint32_t menuId, std::uint32_t itemId, std::uint32_t state, bool recursive);
    void SetItemVisible(std::uint32_t menuId, std::uint32_t itemId, std::uint32_t visible);

    // The name the wall view's events use for RemoveItems: removes the
    // sender's items the request lists (and its item of the reference id)
    // from under the parent, adds none.
    void SetSubItems(const GUID &caller, const MENU_ITEMS_PARAM *param) { RemoveItems(caller, param); }
    // Fills the sub-menu of item 10000 of menu 1 (when the description has
    // that item and the tree built it) with one host item 10001 per mode
    // name, in ascending order, the current one checked. A chosen mode comes
    // back as 10001 with its name as the text.
    void SetDesktopModes(const std::set<std::wstring> &modes, const std::wstring &current);
    // Every item of the menu's description becomes visible exactly when its
    // condition text is empty or met by `conditions`. Unknown menu: nothing.
    void ShowItemsByConditions(std::uint32_t menuId, const std::vector<std::wstring> &conditions);
    // Per item of the description, the first part of its condition that
    // `conditions` holds; the distinct names appended to `out` ascending.
    void GetUsedConditions(std::uint32_t menuId, const std::set<std::wstring> &conditions,
                           std::vector<std::wstring> &out) const;

    // What Load kept (tests and owners).
    bool ReadFromFile() const { return m_fromFile; }
    bool HasDescription() const { return m_present; }
    const std::map<std::uint32_t, MENU_ENTRY_DATA> &Menus() const { return m_menus; }
    const std::wstring &Folder() const { return m_folder; }

    static constexpr char kFileName[] = "contextmenu.xml";

protected:
    // Whether the logged-in user is the administrator (the client core's
    // IsAdmin); asked once per Load.
    virtual bool IsAdministrator() const;
    // A fixed language section instead of the owning module's file name
    // (an owner whose code may be linked into another executable).
    void SetLanguageSection(std::wstring section) { m_section = std::move(section); }

private:
    std::wstring LanguageSection() const;
    std::wstring m_section;

    const void *m_module = nullptr;
    std::map<std::uint32_t, MENU_ENTRY_DATA> m_menus;
    std::unique_ptr<CVMenuManager> m_tree;
    bool m_fromFile = false;
    bool m_present = false;
    std::uint32_t m_version = 1;
    std::vector<MENU_ENTRY_DATA> m_asRead;
    // (menu, host item the user's rights removed) -> the next host item of
    // its level he keeps (0: none, the end).
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> m_standIns;
    std::wstring m_folder;
    bool m_saveFailureLogged = false;
};
