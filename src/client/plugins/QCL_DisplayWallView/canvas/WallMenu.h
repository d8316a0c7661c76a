// The wall menu of a canvas: what lies under the right click (unit,
// processor, sending box), the capability keys that decide which items of
// the wall menu show, the item rules, and the requests of its commands
// (unit power, unit addresses, split screens, the unusable band, mode
// preview, processor power, main/backup switching).
//
// The master's answers the menu needs (the unit's and the processor's
// options, the processor's power state) are asked on the wall's worker; the
// menu opens when they are in. A second right click or Escape drops a
// preparation still pending.
//
// GUI thread, bar the gathering functions that say "worker".
#pragma once

#include "../menus/WallMenuManager.h"

#include <QCL_PlexaProtocolHelper/RequestRecords.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <QPoint>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace wallview {

// ---- Unit model tests --------------------------------------------------------------------------

// Board models that support only the options "CubePower" and "DeskTopType".
bool IsKxlBoardModel(const std::wstring &model);
// Tests of a wall's first unit id (case-sensitive substrings); an empty id
// passes all four.
bool IsParvo740Unit(const std::wstring &firstUnitId);
bool IsParvo345Unit(const std::wstring &firstUnitId);
bool IsParvo3ProtocolUnit(const std::wstring &firstUnitId);
bool IsParvo2ProtocolUnit(const std::wstring &firstUnitId);

// A unit's option keys and values as the menu preparation reads them.
struct UnitOptions {
    std::vector<std::wstring> keys;
    MenuStateList values;
};
// Worker: a cube without a local record or of a board model gets
// "CubePower" and "DeskTopType" and nothing is asked; otherwise the options
// the device lists (3000 ms) are read (3000 ms) and keys the master reports
// as failed are dropped, bar "CubePower". With `valueKeys`, only the listed
// keys among them are read (none asked when none is listed): the others
// stay keys whose values nobody reads.
UnitOptions QueryUnitOptions(const std::wstring &wallId, TVK_RES_TYPE type, const std::wstring &unitId,
                             const std::wstring &subKey, const std::wstring &group,
                             const std::set<std::wstring> *valueKeys = nullptr);
// The processor options whose values the wall menu reads: its desktop modes.
const std::set<std::wstring> &WallMenuProcessorValueKeys();

// ---- Capability keys ------------------------------------------------------------------------------

// What the preparation found out about the place under the click.
struct WallMenuFacts {
    bool led = false;
    bool unitIsDevice = false;
    bool unitIsCube = false;
    bool networkService = true; // the unit is reached through the network service (or there is none)
    std::vector<std::wstring> unitKeys;
    bool processorFeeds = false; // a processor output feeds the unit (not the virtual model)
    bool otherSystem = false;    // the wall belongs to another system
    std::vector<std::wstring> processorKeys;
    bool echo = false;
    bool partialUser = false;
    bool doubleProcessors = false;
    bool supportProcPower = false;
    bool sendBox = false;
    bool modePreviewKey = false; // M held while mode preview is on
    bool idbUnits = false;
    bool desktopModes = false;
};
// The key list in the preparation's order (duplicates kept).
std::vector<std::wstring> BuildWallMenuKeys(const WallMenuFacts &facts);

// ---- Split screens ----------------------------------------------------------------------------------

// Rows by columns regions over OFFSETX..W and OFFSETY..H, odd sizes
// alternating one pixel up and down; nothing for rows <= 0 or columns <= 0.
void BuildSplitRegions(int width, int height, int offsetX, int offsetY, int rows, int columns,
                       std::list<TVK_RECT> &out);
// Three small regions in the left third, one big one right of them and two
// small ones below it.
std::list<TVK_RECT> FiveSmallOneBig(int width, int height, int offsetX, int offsetY);

// A desktop mode's value as sent: decimal, 0xFFFF as "0xffff".
std::wstring DesktopModeValueText(unsigned value);

// ---- What the menu events carry (EVENT_WALL_UNIT_MENU, EVENT_WALL_WND_MENU) ------------------------

struct WALL_UNIT_MENU_INFO {
    BASE_WALL_RESOURCE wall;
    std::int32_t column = -1, row = -1;
};
struct WALL_WND_MENU_INFO {
    BASE_WALL_RESOURCE wall;
    std::int32_t column = -1, row = -1;
    TVK_WINDOW window;
    std::list<TVK_WINDOW> windows; // the windows the menu acts on
    bool admin = false, operable = false, ownWindow = false, priorityAllows = false;
};

// ---- The canvas's menu state -------------------------------------------------------------------------

// The display units reached through the remote-control server.
struct IdbUnit {
    std::wstring serverIp, unitId;
    int row = 0, column = 0;
};

// What one wall menu acts on: prepared on the GUI thread and the worker,
// handed to the command.
struct WallMenuContext {
    QPoint point; // whole-wall canvas coordinates
    QPoint screen;
    int row = -1, column = -1;
    std::shared_ptr<TVK_RESOURCE> unit;      // a BASE_CUBE_RESOURCE or nothing
    std::shared_ptr<TVK_RESOURCE> processor; // feeding the unit
    DISPLAY_OUTPUT output;
    bool hasOutput = false;
    std::vector<std::wstring> keys;
    MenuStateList params;
    bool ctrl = false, mKey = false;
    // Worker answers.
    bool tn30sc = false;
    bool powerStateKnown = false;
    int powerState = 0;
    std::map<std::wstring, unsigned> desktopModes;
    std::wstring currentMode;
    bool desktopModesOk = false;
};

struct WallMenuState {
    unsigned serial = 0; // a newer right click or Escape drops older preparations
    bool pending = false;
    bool supportProcPower = false;
    bool procPowerKnown = false;
    bool procPowerOn = false;
    std::list<std::wstring> powerCtrlProcTypes;
    std::map<std::wstring, unsigned> desktopModeProcessors;
    std::vector<IdbUnit> idbUnits;
    int customRows = 0, customColumns = 0;
    std::uint32_t maskTopHeight = 0, maskLeftWidth = 0, maskRightWidth = 0;
    std::vector<TVK_RECT> customRegions;
};

} // namespace wallview
