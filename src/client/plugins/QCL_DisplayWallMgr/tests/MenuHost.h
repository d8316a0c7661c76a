// The client program's main menu as the wall manager's tests need it: the
// menu library's tree with menu 1 and the host's item 4 under its root,
// taking the plug-ins' add and remove requests from the event bus as the
// program's menu manager does, and read back by owner and parent.
#pragma once

#include "core/WallMgrModule.h"
#include "core/WallResourceMgr.h"

#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_XmlMenu/XmlMenu.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace wallmgr_test {

class MenuHost {
public:
    MenuHost()
    {
        tree.AddRootMenu(wallmgr::kMainMenu);
        tree.AddItem(wallmgr::kMainMenu, wallmgr::kMenuRoot, 0, wallmgr::kMenuBefore, 1, L"Host item");
        Current() = this;
        for (const GUID *e : {&EVENT_MAIN_MENU_ADD_ITEMS, &EVENT_MAIN_MENU_REMOVE_ITEMS})
            RegisterMonitorEvent(e, nullptr, &MenuHost::OnMenuEvent, nullptr);
    }
    ~MenuHost()
    {
        for (const GUID *e : {&EVENT_MAIN_MENU_ADD_ITEMS, &EVENT_MAIN_MENU_REMOVE_ITEMS})
            RemoveMonitorEvent(e, &MenuHost::OnMenuEvent);
        Current() = nullptr;
    }
    MenuHost(const MenuHost &) = delete;
    MenuHost &operator=(const MenuHost &) = delete;

    static std::wstring Key() { return xmlmenu::GuidKey(wallmgr::kWallMgrPluginGuid); }
    // The items under a parent: (id, text) in menu order; own: the plug-in's parent.
    std::vector<std::pair<std::uint32_t, std::wstring>> Children(std::uint32_t parent, bool own = true)
    {
        std::vector<std::pair<std::uint32_t, std::wstring>> out;
        CMenuItem *item =
            tree.FindItemUnlocked(own ? Key() : std::wstring(kLocalPluginKey), wallmgr::kMainMenu, parent);
        if (!item)
            return out;
        for (const auto &child : item->children)
            out.emplace_back(child->id, child->text);
        return out;
    }
    std::vector<std::wstring> Texts(std::uint32_t parent)
    {
        std::vector<std::wstring> out;
        for (const auto &[id, text] : Children(parent))
            out.push_back(text);
        return out;
    }
    std::uint32_t IdOf(std::uint32_t parent, const std::wstring &text)
    {
        for (const auto &[id, t] : Children(parent))
            if (t == text)
                return id;
        return 0;
    }

    // The operator chose the plug-in's item of that text under the parent:
    // the menu runs the choice as the program's menu does (false: no such item).
    bool Choose(std::uint32_t parent, const std::wstring &text)
    {
        const std::uint32_t id = IdOf(parent, text);
        if (id == 0)
            return false;
        tree.RunChoice(wallmgr::kMainMenu, Key(), id);
        return true;
    }

    CVMenuManager tree;
    int requests = 0;
    // Run once inside the next request, before the tree takes it.
    std::function<void()> duringRequest;

private:
    static MenuHost *&Current()
    {
        static MenuHost *host = nullptr;
        return host;
    }
    static void OnMenuEvent(MONITOR_EVENT *e, void *)
    {
        MenuHost *host = Current();
        if (!host || !e->in || e->inSize != static_cast<std::int32_t>(sizeof(MENU_ITEMS_PARAM)))
            return;
        ++host->requests;
        if (auto during = std::move(host->duringRequest)) {
            host->duringRequest = nullptr;
            during();
        }
        const std::wstring key = e->sender ? xmlmenu::GuidKey(*e->sender) : std::wstring(kLocalPluginKey);
        const auto *param = static_cast<const MENU_ITEMS_PARAM *>(e->in);
        if (IsEqualGUID(*e->event, EVENT_MAIN_MENU_ADD_ITEMS))
            host->tree.AddItems(key, param);
        else if (IsEqualGUID(*e->event, EVENT_MAIN_MENU_REMOVE_ITEMS))
            host->tree.RemoveItems(key, param);
    }
};

} // namespace wallmgr_test
