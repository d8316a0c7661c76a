// The signal trees' context menus (see SignalMenus.h).
#include "SignalMenus.h"

#include "kvm/OuterMouseDlg.h"
#include "trees/SignalTreeCtrl.h"

#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PluginKit/LangFiles.h>
#include <QCL_PluginKit/MenuByUserRole.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QAction>

#include <map>

namespace signalplugin {

namespace {

using ui::MenuTemplateItem;

// A menu item's key in the language file and its Chinese text should the
// file lack it (the shared language check reads these pairs).
struct Label {
    // The same key may serve several menu ids: ID_GT_VIEW and ID_SV_VIEW both read
    // ID_SIGNALTREE_VIEW, so one language entry words both menus.
    const wchar_t *key;
    const wchar_t *fallback;
};

// Maps the ids of the three menus to their labels in one table, so an id must be unique across the
// menus. SetTexts skips an id that has no entry here, which leaves that item with the empty text
// of its template.
const std::map<unsigned, Label> &Keys()
{
    static const std::map<unsigned, Label> keys{
        {ID_GT_VIEW, {L"ID_SIGNALTREE_VIEW", L"查看"}},         {ID_GT_ADDGROUP, {L"ID_SIGNALTREE_ADDGROUP", L"添加分组"}},
        {ID_GT_ADDSIGNAL, {L"ID_SIGNALTREE_ADDSIGNAL", L"添加信号源"}}, {ID_GT_MODIFY, {L"ID_SIGNALTREE_MODIFY", L"修改"}},
        {ID_GT_DELETE, {L"ID_SIGNALTREE_DELETE", L"删除"}},     {ID_GT_REFRESH, {L"ID_SIGNALTREE_REFRESH", L"刷新"}},
        {ID_GT_3RD, {L"ID_SIGNALTREE_3RD", L"增加第三方服务器"}},           {ID_SV_VIEW, {L"ID_SIGNALTREE_VIEW", L"查看"}},
        {ID_SV_SORT_NAMEUP, {L"ID_SORT_BYNAMEUP", L"按名称升序"}},    {ID_SV_SORT_NAMEDOWN, {L"ID_SORT_BYNAMEDOWN", L"按名称降序"}},
        {ID_SV_SORT_TYPE, {L"ID_SORT_BYTYPE", L"按类型"}},        {ID_SV_ADDGROUP, {L"ID_SIGNALTREE_ADDGROUP", L"添加分组"}},
        {ID_SV_ADDSIGNAL, {L"ID_SIGNALTREE_ADDSIGNAL", L"添加信号源"}}, {ID_SV_MODIFY, {L"ID_SIGNALTREE_MODIFY", L"修改"}},
        {ID_SV_DELETE, {L"ID_SIGNALTREE_DELETE", L"删除"}},     {ID_SV_COPY, {L"ID_SIGNAL_MOVETOGROUP", L"复制信号源到组"}},
        {ID_SV_REFRESH, {L"ID_SIGNALTREE_REFRESH", L"刷新"}},   {ID_SV_3RD, {L"ID_SIGNALTREE_3RD", L"第三方资源"}},
        {ID_SV_KVM, {L"ID_MENU_REFRESHKVM", L"刷新KVM设备"}},
        {ID_SL_VIEW, {L"ID_SIGNAL_VIEW", L"查看"}},             {ID_SL_SORT_NAMEUP, {L"ID_SORT_BYNAMEUP", L"按名称升序"}},
        {ID_SL_SORT_NAMEDOWN, {L"ID_SORT_BYNAMEDOWN", L"按名称降序"}}, {ID_SL_SORT_TYPE, {L"ID_SORT_BYTYPE", L"按类型"}},
        {ID_SL_ADDGROUP, {L"ID_ADD_GROUP", L"添加分组"}},           {ID_SL_ADDSIGNAL, {L"ID_ADD_SIGNAL", L"添加信号源"}},
        {ID_SL_MODIFY, {L"ID_SIGNAL_MODIFY", L"修改"}},         {ID_SL_DELETE, {L"ID_SIGNAL_DELETE", L"删除"}},
        {ID_SL_CONTROL, {L"ID_SIGNAL_CONTROL", L"预览"}},       {ID_SL_COPY, {L"ID_SIGNAL_MOVETOGROUP", L"复制到信号源组..."}},
        {ID_SL_COPYID, {L"ID_COPY_RESOURCE_ID", L"Copy ID"}},      {ID_SL_REFRESH, {L"ID_SIGNAL_REFRESH", L"刷新"}},
        {ID_SL_KVM, {L"ID_SIGNALMENU_REFRESHKVM", L"刷新kvm设备"}},
        {ID_SL_OUTERMOUSE, {L"IDD_DIALOG_OUTERMOUSE", L"鼠标透传"}},
    };
    return keys;
}

// The templates carry no words: each item's text is set from its key as the
// menu opens (SetTexts).
MenuTemplateItem Item(unsigned id) { return MenuTemplateItem{ui::MF_STRING, id, L"", {}}; }
// Uses id 0, which has no entry in Keys, so SetTexts passes over it.
MenuTemplateItem Separator() { return MenuTemplateItem{ui::MF_SEPARATOR, 0, L"", {}}; }

// Searches the top level and one level of submenus, which is as deep as the templates nest;
// ID_SL_SORT_TYPE, for instance, is found inside the sort popup. Returns null for an id that is
// not in the menu or was removed from it.
QAction *Find(CSUIMenu &menu, unsigned id)
{
    for (QAction *a : menu.Menu()->actions()) {
        // An entry that opens a submenu is searched but not matched itself, since its template id
        // is 0 and it stands for no command.
        if (a->menu()) {
            for (QAction *s : a->menu()->actions())
                if (!s->isSeparator() && s->data().toInt() == static_cast<int>(id))
                    return s;
        } else if (!a->isSeparator() && a->data().toInt() == static_cast<int>(id)) {
            return a;
        }
    }
    return nullptr;
}

// Does nothing when the item is gone, so callers may remove an item first and still name it in a
// later loop, as PrepareSignalListMenu does with ID_SL_CONTROL.
void Enable(CSUIMenu &menu, unsigned id, bool on)
{
    if (QAction *a = Find(menu, id))
        a->setEnabled(on);
}

// Deletes by command id rather than by position, so earlier removals do not shift what a later
// call hits.
void Remove(CSUIMenu &menu, unsigned id) { menu.DeleteMenu(id, ui::MF_BYCOMMAND); }

// Texts from the language file, each time the menu opens.
void SetTexts(CSUIMenu &menu)
{
    for (QAction *a : menu.Menu()->actions()) {
        if (QMenu *sub = a->menu()) {
            // The templates nest nothing but the sort choices, so any submenu gets the sort
            // caption. A second kind of submenu would need a way to tell them apart, because
            // popups share id 0.
            a->setText(TextOr(L"ID_SORT", L"排序"));
            for (QAction *s : sub->actions())
                if (auto it = Keys().find(static_cast<unsigned>(s->data().toInt())); it != Keys().end())
                    s->setText(TextOr(it->second.key, it->second.fallback));
        } else if (auto it = Keys().find(static_cast<unsigned>(a->data().toInt())); it != Keys().end()) {
            a->setText(TextOr(it->second.key, it->second.fallback));
        }
    }
    menu.ODStyle();
}

bool ThirdPartyOffered()
{
    // Preset to "true", so the entry is offered if the lookup leaves the value untouched. Any
    // other text, such as "1", withdraws it.
    std::wstring value = L"true";
    GetOidValueFromXML(L"3RdRes", value, L"Signal");
    return pluginkit::SameTextNoCase(value, L"true");
}

// Tests the start of the id only. An outside prefix further along, behind a joined one, is looked
// for separately by the callers.
bool Foreign(const std::wstring &id) { return BeginsWith(id, kOutsidePrefix) || BeginsWith(id, kJoinedPrefix); }

} // namespace

// Must run before LoadSignalMenu can find the menus. Each template wraps its items in a single
// outer popup, which is what LoadSignalMenu takes with GetSubMenu(0), and the items appear in the
// order listed.
void RegisterSignalMenus()
{
    ui::RegisterMenuResource(
        kGroupTreeMenu,
        {MenuTemplateItem{ui::MF_POPUP, 0, L"SignalTree",
                          {Item(ID_GT_VIEW), Separator(), Item(ID_GT_ADDGROUP), Separator(),
                           Item(ID_GT_ADDSIGNAL), Item(ID_GT_MODIFY),
                           Item(ID_GT_DELETE), Separator(), Item(ID_GT_REFRESH),
                           Item(ID_GT_3RD)}}});
    ui::RegisterMenuResource(
        kSignalViewMenu,
        {MenuTemplateItem{
            ui::MF_POPUP,
            0,
            L"menu",
            {Item(ID_SV_VIEW),
             MenuTemplateItem{ui::MF_POPUP,
                              0,
                              L"",
                              {Item(ID_SV_SORT_NAMEUP), Item(ID_SV_SORT_NAMEDOWN),
                               Item(ID_SV_SORT_TYPE)}},
             Separator(), Item(ID_SV_ADDGROUP), Item(ID_SV_ADDSIGNAL),
             Item(ID_SV_MODIFY), Item(ID_SV_DELETE), Separator(),
             Item(ID_SV_COPY), Separator(), Item(ID_SV_REFRESH),
             Item(ID_SV_3RD), Item(ID_SV_KVM)}}});
    ui::RegisterMenuResource(
        kSignalListMenu,
        {MenuTemplateItem{ui::MF_POPUP,
                          0,
                          L"SignalMenu",
                          {Item(ID_SL_VIEW),
                           MenuTemplateItem{ui::MF_POPUP,
                                            0,
                                            L"",
                                            {Item(ID_SL_SORT_NAMEUP),
                                             Item(ID_SL_SORT_NAMEDOWN), Item(ID_SL_SORT_TYPE)}},
                           Separator(), Item(ID_SL_ADDGROUP), Separator(),
                           Item(ID_SL_ADDSIGNAL), Item(ID_SL_MODIFY),
                           Item(ID_SL_DELETE), Item(ID_SL_CONTROL), Separator(),
                           Item(ID_SL_COPY), Item(ID_SL_COPYID), Separator(),
                           Item(ID_SL_REFRESH), Item(ID_SL_OUTERMOUSE),
                           Item(ID_SL_KVM)}}});
    COuterMouseDlg::RegisterMenu();
}

// Mirrors RegisterSignalMenus: a menu added there needs its counterpart here.
void UnregisterSignalMenus()
{
    ui::UnregisterMenuResource(kGroupTreeMenu);
    ui::UnregisterMenuResource(kSignalViewMenu);
    ui::UnregisterMenuResource(kSignalListMenu);
    COuterMouseDlg::UnregisterMenu();
}

CSUIMenu *LoadSignalMenu(CSUIMenu &menu, unsigned id)
{
    if (!menu.LoadMenuW(id))
        return nullptr;
    return menu.GetSubMenu(0);
}

// Works in passes in which a later one overrides an earlier one: first the item hit, then the
// third-party option, then the user's role, and last the items given back to a non-administrator.
// Moving a pass changes what is offered.
void PrepareGroupTreeMenu(CSUIMenu &popup, const CSignalTreeCtrl &tree, HTREEITEM hit, bool administrator)
{
    SetTexts(popup);
    const auto *data = CSignalTreeCtrl::ItemData(hit);
    // An item without a resource is treated like a click on empty space, where view, add signal,
    // modify and delete are disabled and add group is left as it was.
    if (hit && data && data->resource) {
        const TVK_RESOURCE &r = *data->resource;
        const bool root = tree.IsRootItem(hit);
        for (unsigned id : {ID_GT_VIEW, ID_GT_MODIFY, ID_GT_DELETE})
            Enable(popup, id, !root);
        if (!Foreign(r.oid)) {
            Enable(popup, ID_GT_3RD, true);
        } else {
            for (unsigned id : {ID_GT_3RD, ID_GT_ADDSIGNAL, ID_GT_ADDGROUP})
                Enable(popup, id, false);
            // The id is already known to start with one of the two prefixes. If it starts with the
            // outside prefix, the search gives 0 and modify and delete keep their state; a joined
            // prefix followed by an outside one gives a position above 0, and both are disabled.
            const auto at = r.oid.find(kOutsidePrefix);
            if (r.type == 0x9001 && at != std::wstring::npos && at > 0)
                for (unsigned id : {ID_GT_MODIFY, ID_GT_DELETE})
                    Enable(popup, id, false);
        }
    } else {
        for (unsigned id : {ID_GT_VIEW, ID_GT_ADDSIGNAL, ID_GT_MODIFY, ID_GT_DELETE})
            Enable(popup, id, false);
    }
    if (!ThirdPartyOffered())
        Remove(popup, ID_GT_3RD);
    pluginkit::EditMenuByUserRole(&popup, administrator);
    // Kept as designed: a non-administrator is offered add group and modify
    // again; the master refuses what the user may not do.
    if (!administrator)
        for (unsigned id : {ID_GT_ADDGROUP, ID_GT_MODIFY})
            Enable(popup, id, true);
}

namespace {

// Accepts null and resources that are not signals: the dynamic_cast then yields null and the
// answer is false. Otherwise model, output and KVM support must all match.
bool OffersKvmRefresh(const TVK_RESOURCE *r)
{
    const auto *s = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(r);
    return s && s->model == MORAVIK_ZAND01_MODEL && s->output == 3 && s->supportkvm;
}

// The mode is an index into ids, so the order of the ids passed must follow the sort modes: with
// mode 2 the third item, by type, is checked. The other two are cleared explicitly, and a mode
// outside 0 to 2 checks none.
void SetSortCheck(CSUIMenu &menu, const unsigned (&ids)[3], int mode)
{
    for (int i = 0; i < 3; ++i)
        if (QAction *a = Find(menu, ids[i])) {
            a->setCheckable(true);
            a->setChecked(i == mode);
        }
}

} // namespace

// This function disables and removes items but enables none, so an item switched off by one
// condition stays off whatever follows. It therefore needs a freshly loaded popup; one prepared
// for an earlier click would keep that click's restrictions.
void PrepareSignalListMenu(CSUIMenu &popup, const SignalListMenuInput &in)
{
    SetTexts(popup);
    const bool any = in.first != nullptr;
    if (!any)
        for (unsigned id : {ID_SL_VIEW, ID_SL_MODIFY, ID_SL_COPY})
            Enable(popup, id, false);
    // Without a selected signal all three rights are false. With one, they start true and the
    // master's answer can only take them away; when no answer is given, having a selection is
    // enough.
    bool mayDelete = any, mayModify = any, mayCopy = any;
    if (any && in.copyState) {
        mayDelete = mayDelete && in.copyState->a;
        mayModify = mayModify && in.copyState->b;
        mayCopy = mayCopy && in.copyState->c;
    }
    if (!mayCopy)
        Enable(popup, ID_SL_COPY, false);
    if (!mayModify)
        Enable(popup, ID_SL_MODIFY, false);
    if (!mayDelete)
        Enable(popup, ID_SL_DELETE, false);
    if (Foreign(in.group))
        for (unsigned id : {ID_SL_VIEW, ID_SL_MODIFY, ID_SL_DELETE, ID_SL_ADDSIGNAL, ID_SL_ADDGROUP})
            Enable(popup, id, false);
    // Preview acts on a single signal: with two rows selected the item is removed rather than
    // greyed out.
    if (in.selected != 1 || !in.controlAvailable)
        Remove(popup, ID_SL_CONTROL);
    if (!in.shiftCtrl)
        Remove(popup, ID_SL_COPYID);
    if (!in.ctrlWithF5OrT)
        Remove(popup, ID_SL_OUTERMOUSE);
    // Also covers an empty selection, as OffersKvmRefresh answers false for null.
    if (!OffersKvmRefresh(in.first.get()))
        Remove(popup, ID_SL_KVM);
    SetSortCheck(popup, {ID_SL_SORT_NAMEUP, ID_SL_SORT_NAMEDOWN, ID_SL_SORT_TYPE}, in.sortMode);
    if (!in.administrator) {
        for (unsigned id : {ID_SL_MODIFY, ID_SL_ADDGROUP, ID_SL_ADDSIGNAL, ID_SL_CONTROL})
            Enable(popup, id, false);
        if (mayCopy)
            Enable(popup, ID_SL_DELETE, false);
    }
    // Applies to the root group when the menu was opened by mouse; with byMouse false these items
    // keep the state reached above. View, sorting and a Copy ID still present are not touched.
    if (in.byMouse && in.group == L"TVK_DEFAULT.RT_SIGNAL.ROOT.ID")
        for (unsigned id : {ID_SL_MODIFY, ID_SL_COPY, ID_SL_ADDGROUP, ID_SL_ADDSIGNAL, ID_SL_DELETE, ID_SL_CONTROL,
                            ID_SL_REFRESH})
            Enable(popup, id, false);
}

// Tells the caller whether to fetch the copy state before PrepareSignalViewMenu. True needs a hit
// with a resource and a non-empty selection made up of signals alone, the case in which that
// function reads the answer.
bool SignalViewMenuNeedsCopyState(const CSignalTreeCtrlVer &tree, HTREEITEM hit)
{
    const auto *data = CSignalTreeCtrl::ItemData(hit);
    if (!hit || !data || !data->resource)
        return false;
    const auto selected = tree.SelectedResources();
    if (selected.empty())
        return false;
    // One group is enough to skip the query, since mixed selections are decided without the
    // answer.
    for (const auto &r : selected)
        if (CSignalTreeCtrl::IsGroupType(r->type))
            return false;
    return true;
}

// Settles the items in two stages, first by the item hit and then by the whole selection, whose
// Enable calls overwrite the first stage where both name an item. It also records the clicked item
// in the tree, so it changes more than the popup.
bool PrepareSignalViewMenu(CSUIMenu &popup, CSignalTreeCtrlVer &tree, HTREEITEM hit, const CopyState *copyState,
                           bool administrator)
{
    SetTexts(popup);
    Remove(popup, ID_SV_3RD);
    const auto *data = CSignalTreeCtrl::ItemData(hit);
    if (hit && (!data || !data->resource))
        return false;
    // On empty space these stay null and false, and the selection stage below relies on that to
    // keep delete, modify and copy disabled when nothing is selected.
    std::shared_ptr<TVK_RESOURCE> clicked;
    bool root = false;
    if (!hit) {
        for (unsigned id : {ID_SV_VIEW, ID_SV_MODIFY, ID_SV_DELETE, ID_SV_COPY})
            Enable(popup, id, false);
        Remove(popup, ID_SV_KVM);
    } else {
        clicked = data->resource;
        tree.SetClicked(hit, clicked);
        // The KVM refresh stays for a resource of type 1 as well as for a signal that
        // OffersKvmRefresh accepts.
        if (clicked->type != 1 && !OffersKvmRefresh(clicked.get()))
            Remove(popup, ID_SV_KVM);
        root = tree.IsRootItem(hit);
        for (unsigned id : {ID_SV_VIEW, ID_SV_MODIFY, ID_SV_DELETE, ID_SV_COPY})
            Enable(popup, id, !root);
        if (Foreign(clicked->oid)) {
            for (unsigned id : {ID_SV_ADDSIGNAL, ID_SV_ADDGROUP})
                Enable(popup, id, false);
            // Searching from position 1 skips a prefix at the very start. An id with the outside
            // prefix only at its start can thus still count as plain, while one with a joined
            // prefix and then an outside one cannot.
            const bool plainServer =
                clicked->type == 0x9001 && clicked->oid.find(kOutsidePrefix, 1) == std::wstring::npos;
            if (!plainServer)
                for (unsigned id : {ID_SV_MODIFY, ID_SV_DELETE})
                    Enable(popup, id, false);
        }
    }
    const auto selected = tree.SelectedResources();
    // Both flags stay false for an empty selection, which then takes the last branch below
    // together with selections of signals alone.
    bool groups = false, signalsSelected = false;
    for (const auto &r : selected)
        (CSignalTreeCtrl::IsGroupType(r->type) ? groups : signalsSelected) = true;
    if (groups && !signalsSelected) {
        Enable(popup, ID_SV_COPY, false);
    } else if (groups && signalsSelected) {
        for (unsigned id : {ID_SV_DELETE, ID_SV_COPY, ID_SV_ADDGROUP, ID_SV_ADDSIGNAL})
            Enable(popup, id, false);
    } else {
        // Without a usable answer, the three rights depend on whether an item was clicked. With
        // one, modify also requires a single selection: for two signals it is disabled even if the
        // answer permits it, while delete and copy follow the answer.
        bool mayDelete = clicked != nullptr, mayModify = mayDelete, mayCopy = mayDelete;
        if (!selected.empty() && copyState) {
            mayDelete = copyState->a;
            mayModify = copyState->b && selected.size() == 1;
            mayCopy = copyState->c;
        }
        Enable(popup, ID_SV_DELETE, mayDelete && !root);
        Enable(popup, ID_SV_MODIFY, mayModify && !root);
        Enable(popup, ID_SV_COPY, mayCopy && !root);
    }
    SetSortCheck(popup, {ID_SV_SORT_NAMEUP, ID_SV_SORT_NAMEDOWN, ID_SV_SORT_TYPE}, tree.SortMode());
    // Overrides what was set for add group above: it is offered on the root item and nowhere else,
    // subject to the role pass that follows.
    Enable(popup, ID_SV_ADDGROUP, root);
    pluginkit::EditMenuByUserRole(&popup, administrator);
    return true;
}

} // namespace signalplugin
