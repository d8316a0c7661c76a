// The wall view's menu manager (CWallMenuManager): the shared XML menu
// manager with the wall view's built-in description (the wall menu 1 and the
// window menu 200) and the check marks of the wall menu's power items.
//
// One per process, made on first use. Init and Uninit run on the plug-in's
// start and stop path (GUI thread); the other plug-ins' requests may come
// from any thread (the tree takes its own lock); pop-ups and the condition
// calls run on the GUI thread.
#pragma once

#include <QCL_XmlMenu/XmlMenu.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wallview {

inline constexpr std::uint32_t kWallMenuId = 1;
inline constexpr std::uint32_t kWndMenuId = 200;
inline constexpr std::uint32_t kDesktopModeItem = 10001;

class CWallMenuManager : public CXmlMenuManger {
public:
    static CWallMenuManager &GetInstance();
    ~CWallMenuManager() override;

    // The built-in description (1) or nothing (0).
    int LoadDefaultXml(std::wstring &out) override;
    // Replaces the client core's administrator answer, which decides the
    // items of the next loads (nullopt: the client core's again). Tests
    // only: no setting, command line or message of a shipped program
    // reaches it.
    void SetMenuRightsOverride(std::optional<bool> admin) { m_adminOverride = admin; }

protected:
    bool IsAdministrator() const override;

private:
    CWallMenuManager();
    std::optional<bool> m_adminOverride;
};

// A unit's state as key/value pairs (the parameter list of the menu preparation).
using MenuStateList = std::vector<std::pair<std::wstring, std::wstring>>;

// Items 9 and 12 of the wall menu: checked when the first "CubePower" pair
// of `state` is exactly "ON" (9) or "OFF" (12). Other items: false.
bool IsWallMenuItemChecked(std::uint32_t itemId, const MenuStateList &state);

} // namespace wallview
