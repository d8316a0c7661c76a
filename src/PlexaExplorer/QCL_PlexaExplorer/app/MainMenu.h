// CMainMenuManager: the program's own menu manager (one per process). Its
// menu 1 is the main menu that the caption bar's main button, the frame
// caption's settings button and plug-ins' requests show; plug-ins add their
// items to it through the three main-menu events. The description is
// "contextmenu.xml" in ".tvkexplorer/" beside the program, and the first
// time the program's default (the resource ":/PlexaExplorer/XML/357").
#pragma once

#include <QCL_XmlMenu/XmlMenu.h>

#include <functional>

namespace explorer {

// Main-menu ids the frame binds commands to.
enum MainMenuId : std::uint32_t {
    kMenuMain = 1,
    kMenuToolBar = 2,
    kMenuCubeSync = 4,
    kMenuWallTool = 5,
    kMenuOptions = 7,
    kMenuExternalTools = 9,
    kMenuLanguage = 12,
    kMenuAbout = 13,
    kMenuHelp = 14,
    kMenuWebControl = 15,
    kMenuLogout = 17,
    kMenuExit = 18,
    kMenuDefaultCaption = 19,
    kMenuRestart = 21,
};

} // namespace explorer

class CMainMenuManager : public CXmlMenuManger {
public:
    // Created on first use (thread-safe), destroyed at process exit.
    static CMainMenuManager &Instance();
    int LoadDefaultXml(std::wstring &out) override;
    // The menu folder: "<program folder>.tvkexplorer/".
    static std::wstring MenuFolder(const std::wstring &programDir);

    // The three main-menu events, handled on the raising thread (the tree
    // has its own lock); subscribed at start-up, withdrawn at the end.
    static void SubscribeEvents();
    static void WithdrawEvents();

    // What stands in for the logged-in user's administrator right, which
    // decides the menu items only an administrator sees; empty (the
    // default) asks the client core. Nothing in the program's configuration
    // sets it: a host that embeds the frame (the tests) passes its own.
    using AdministratorRight = std::function<bool()>;
    static void ReplaceAdministratorRight(AdministratorRight right);

protected:
    bool IsAdministrator() const override;

private:
    CMainMenuManager() = default;
};
