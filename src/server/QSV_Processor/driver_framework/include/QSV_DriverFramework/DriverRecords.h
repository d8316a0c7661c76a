// The command and reply records of the driver framework: the manager turns
// each export into one ProcessorCommand, a processor model's Execute fills a
// ProcessorReply, and the manager copies parts of it back to the caller.
#pragma once

#include <QSV_DriverInterface/ProcessorSDK.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace drvfw {

// 1 window and setting commands, 2 "ENUMWINDOWS", "GETDEVICEABILITY",
// "SET_MORE", 3 the XML queries and the channel commands.
struct ProcessorCommand {
    int32_t kind = 0;
    std::vector<std::wstring> names;
    PROC_PARAM_MAP params;
};

// One window of an "ENUMWINDOWS" answer.
struct ProcessorWindow {
    uint32_t wndId = 0;
    PROC_RECT rect;
    uint32_t attributes = 0;
    std::wstring title;
    PROC_OPTION_LIST fields;
};

struct ProcessorReply {
    ProcessorReply() { status.type = 4102; }
    std::wstring text;                  // xml_ui of the XML commands
    PROC_OPTION_LIST options;           // option and property values
    std::list<ProcessorWindow> windows; // "ENUMWINDOWS"
    OpStatTree status;                  // result {0, 0} and type 4102 until a handler writes it
    DeviceAbility ability;              // "GETDEVICEABILITY"
    PROC_PARAM_MAP abilityMap;
    std::list<PRO_ONLINESYS> systems;    // "ENUMONLINESYSTEM"
    std::list<WorkspaceInfo> workspaces; // seat commands
    std::list<DeviceNodeInfo> deviceNodes;
    std::list<int32_t> workspaceIds;
};

} // namespace drvfw
