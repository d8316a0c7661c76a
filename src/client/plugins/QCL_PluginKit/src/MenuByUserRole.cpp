// What a context menu offers by the user's role (see MenuByUserRole.h).
#include <QCL_PluginKit/MenuByUserRole.h>

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_SoftwareUI/SUIMenu.h>

namespace pluginkit {

void EditMenuByUserRole(CSUIMenu *menu) { EditMenuByUserRole(menu, IsAdmin() != 0); }

void EditMenuByUserRole(CSUIMenu *menu, bool administrator)
{
    if (!menu || administrator)
        return;
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
        const int id = menu->GetMenuItemID(i);
        if (id == -1) {
            EditMenuByUserRole(menu->GetSubMenu(i), false);
            continue;
        }
        if (id == 0 || (id >= 32800 && id <= 32803))
            continue;
        menu->EnableMenuItem(static_cast<unsigned>(i), ui::MF_BYPOSITION | ui::MF_DISABLED | ui::MF_GRAYED);
    }
}

void SetMenuLabels(CSUIMenu *menu, std::initializer_list<MenuLabel> labels,
                   const std::function<std::wstring(const wchar_t *, const wchar_t *)> &text)
{
    if (!menu)
        return;
    for (const MenuLabel &l : labels)
        menu->ModifyMenuW(l.id, ui::MF_BYCOMMAND | ui::MF_STRING, l.id, text(l.key, l.fallback).c_str());
}

} // namespace pluginkit
