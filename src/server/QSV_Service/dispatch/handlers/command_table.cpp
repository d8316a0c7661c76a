// The command table: every command code the master serves, each with its
// handler. The dispatcher enters the rows at start-up; a code missing here
// is answered as not registered.
#include "handlers.h"
#include "device_handlers.h"
#include "devctl_handlers.h"
#include "mode_handlers.h"
#include "resource_group_handlers.h"
#include "device_option_handlers.h"
#include "window_change_handlers.h"
#include "param_handlers.h"
#include "hardware_handlers.h"
#include "kvm_handlers.h"
#include "led_handlers.h"
#include "link_handlers.h"
#include "echo_handlers.h"
#include "joined_handlers.h"

#include <QSV_ResourceMgr/LookupMemo.h>

namespace qsv::handlers {

namespace {

// A window operation (open, move, replace, close, a mode's apply or
// preview) looks up the same signals, processors and wall for each window
// it touches: the memo reads each record once per request.
template <CmdHandler Handler> void WindowOperation(const RequestCall &call, ResponseSlot &response, UserLogSlot &log)
{
    ResourceLookupMemo memo;
    Handler(call, response, log);
}

} // namespace

const std::vector<CommandRow> &CommandTable()
{
    static const std::vector<CommandRow> rows = {
        {0x1, OnKeepLife},               // COMMAND_KEEP_LIFE
        {0x1001, OnGetVersion},          // COMMAND_GET_TVK_VERSION
        {0x1002, OnUserLogin},           // COMMAND_USER_LOGIN
        {0x1003, OnUserLogout},          // COMMAND_USER_LOGOUT
        {0x1004, OnEnumOnlineUser},      // COMMAND_ENUM_ONLINE_USER
        {0x2001, OnQuerySupportedModel}, // COMMAND_QUERY_SUPPORTEDMODEL
        {0x2002, OnQueryResourceXmlUI},  // COMMAND_QUERY_RESOURCE_XML_UI
        {0x2003, OnEnumResourceByGroup}, // COMMAND_ENUM_BASE_RESOURCE_BY_GROUP
        {0x2010, OnEnumResourceByBatch}, // COMMAND_ENUM_BASE_RESOURCE_BY_BATCH
        {0x2004, OnEnumAllResource},     // COMMAND_ENUM_ALL_BASE_RESOURCE
        {0x2005, OnQueryResource},       // COMMAND_QUERY_RESOURCE
        {0x2006, OnAddResource},         // COMMAND_ADD_RESOURCE
        {0x2017, OnUpdateResource},
        {0x2007, OnModifyResource},           // COMMAND_MODIFY_RESOURCE
        {0x2008, OnDeleteResource},           // COMMAND_DELETE_RESOURCE
        {0x2009, OnMoveResource},             // COMMAND_MOVE_RESOURCE
        {0x2018, OnQueryResourceParentGroup}, // COMMAND_QUERY_RESOURCE_PARENT_GROUP
        {0x9003, OnSaveUserData},             // COMMAND_SAVE_USER_DATA
        {0x9004, OnLoadUserData},             // COMMAND_LOAD_USER_DATA
        {0x9005, OnDeleteUserData},           // COMMAND_DELETE_USER_DATA
        {0x3001, WindowOperation<OnCreateWindow>},             // COMMAND_CREATE_WINDOW
        {0x3002, WindowOperation<OnMoveWindow>},               // COMMAND_MOVE_WINDOW
        {0x3010, WindowOperation<OnReplaceWindow>},             // COMMAND_REPLACED_WINDOW
        {0x3003, WindowOperation<OnCloseWindow>},              // COMMAND_CLOSE_WINDOW
        {0x3005, OnEnumAllWindow},             // COMMAND_ENUM_ALL_WINDOW
        {0x3006, OnGetSpathRoad},             // COMMAND_GET_SPATHROAD
        {0x3009, WindowOperation<OnApplyMode>},                // COMMAND_APPLY_MODE
        {0x3013, WindowOperation<OnApplyModeEx>},              // COMMAND_APPLY_MODE_EX
        {0x3014, OnOpenPreview},              // COMMAND_OPEN_PREVIEW
        {0x3015, OnClosePreview},             // COMMAND_CLOSE_PREVIEW
        {0x3016, OnPtzControl},               // COMMAND_PTZCONTROL
        {0x3019, OnSwitchProc},               // COMMAND_SWITCHPROC
        {0x3020, OnQueryWallStatus},          // COMMAND_QUERY_WALL_STATUS
        {0x3017, WindowOperation<OnApplyModeWithGroupId>},     // COMMAND_APPLY_MODE_WITH_GROUPID
        {0x3018, WindowOperation<OnApplyModeWithGroupIdEx>},   // COMMAND_APPLY_MODE_WITH_GROUPID_EX
        {0x3021, OnEnableWallMirror},         // COMMAND_ENABLE_WALL_MIRROR
        {0x3022, WindowOperation<OnApplyMode2>},               // COMMAND_APPLY_MODE2
        {0x3025, OnQueryProcStatus},          // COMMAND_QUERY_PROC_STATUS
        {0x3026, OnControlProcPower},         // COMMAND_CONTROL_PROC_POWER
        {0x6008, OnPdxPowerState},
        {0x6007, OnPdxPowerControl},
        {0x3082, OnWndPolling},   // COMAMMD_WND_POLLING
        {0x3023, WindowOperation<OnModePreviewStart>}, // COMMAND_MODEPREVIW_START
        {0x3029, WindowOperation<OnModePreviewStart2>}, // COMMAND_MODEPREVIW_START2
        {0x3024, WindowOperation<OnModePreviewApply>}, // COMAMMD_MODEPREVIEW_APPLY
        {0x3028, WindowOperation<OnModePreviewApply2>}, // COMAMMD_MODEPREVIEW_APPLY2
        {0x1007, OnNotServed},      // COMMAND_ENUM_KXLONLINESYSTEM
        {0x1011, OnNotServed},      // COMMAND_AUTOGET_CUBETYPE
        {0x1009, OnEnumProOnlineSystem}, // COMMAND_ENUM_PROONLINESYSTEM
        {0x1008, OnEnumComList}, // COMMAND_ENUM_COM_LIST
        {0x1005, OnQueryCubeHardwareInfo}, // COMMAND_QUERY_CUBEHARDWAREINFO
        {0x1006, OnQueryProHardwareInfo}, // COMMAND_QUERY_PROHARDWAREINFO
        {0x1021, OnSetDevMoreParam},
        {0x1020, OnQueryHardwareInfo},      // COMMAND_QUERY_HARDWAREINFO
        {0x4013, OnGetChannelParam},   // COMMAND_GET_CHANNEL_PARAM
        {0x4001, OnGetChannelParamXmlUi}, // COMMAND_GET_CHANNEL_PARAM_XML_UI
        {0x4002, OnSetChannelParam},   // COMMAND_SET_CHANNEL_PARAM
        {0x3012, OnGetWndParam},       // COMMAND_GET_WINDOW_PARAM
        {0x3007, OnGetWndParamXmlUi},  // COMMAND_GET_WINDOW_PARAM_XML_UI
        {0x3008, OnSetWndParam},       // COMMAND_SET_WINDOW_PARAM
        {0x4006, OnLoadParamFile},     // COMMAND_LOAD_PARAM_FILE
        {0x4005, OnSaveParamFile},     // COMMAND_SAVE_PARAM_FILE
        {0x4007, OnDeleteParamFile},   // COMMAND_DELETE_PARAM_FILE
        {0x4008, OnEnumParamFile},     // COMMAND_ENUM_PARAM_FILE
        {0x4009, OnEnumDeviceOption},  // COMMAND_ENUM_DEVICE_OPTION
        {0x4010, OnGetDeviceOption},   // COMMAND_GET_DEVICE_OPTION
        {0x4011, OnSetDeviceOption},      // COMMAND_SET_DEVICE_OPTION
        {0x4012, OnGetDeviceOptionXmlUi}, // COMMAND_GET_DEVICE_OPTION_XML_UI
        {0x4015, OnSetMultiDeviceOption}, // COMMAND_SET_MULTI_DEVICE_OPTION
        {0x4016, OnSetWallEcho},      // COMAMMD_SET_WALL_ECHO
        {0x5001, OnQueryWarn},         // COMMAND_QUERY_WARN
        {0x5002, OnQueryEvent},        // COMMAND_QUERY_EVENT
        {0x5003, OnDeleteWarn},        // COMMAND_DELETE_WARN
        {0x5007, OnDeleteEvent},       // COMMAND_DELETE_EVENT
        {0x5008, OnQueryVersionStatus},      // COMMAND_QUERY_VERSION_STATUS
        {0x5009, OnSetDeviceOnlineStatus},      // COMMAND_SET_DEVICE_ONLINE_STATUS
        {0x5010, OnSetDeviceMonitoringList},      // COMMAND_SET_DEVICE_MONITORING_LIST
        {0x5004, OnQueryUserLog},      // COMMAND_QUERY_USER_LOG
        {0x5005, OnDeleteUserLog},     // COMMAND_DELETE_USER_LOG
        {0x5006, OnGetUserLogDetail},  // COMMAND_GET_ERR_XMLSTRING
        {0x9001, OnGetSysOption},      // COMMAND_GET_SYSOPTION
        {0x9002, OnSetSysOption},      // COMMAND_SET_SYSOPTION
        {0x9006, OnGetSysOptionXmlUi}, // COMMAND_GET_SYSOPTION_XML_UI
        {0x3011, OnSetWindowOption},      // COMMAND_SET_WINDOW_OPTION
        {0x1010, OnNotServed}, // the cube loops of a wall: nothing changes them
        {0x1012, OnSwitchMatrix}, // COMMAND_SWITCH_MATRIX
        {0x1013, OnStartEcho},    // COMMAND_START_ECHO
        {0x2011, OnSearchResource},  // COMMAND_SEARCH_RESOURCE
        {0x2012, OnRefreshGroupRights},
        {0x1014, OnGetUserRight}, // COMMAND_GET_USER_RIGHT
        {0x1015, OnSetUserRight}, // COMMAND_SET_USER_RIGHT
        {0x3004, OnSetWindowStyle}, // COMMAND_SET_WINDOW_STYLE
        {0x4014, OnGetAdjustableParamXmlUI}, // COMMAND_GET_ADJUSTABLE_PARAM_XMLUI
        {0xA001, OnInterGetResBySPath}, // COMMAD_GETRES_BYSPATH
        {0xA002, OnInterReleaseResBySPath}, // COMMAD_RELEASERES_BYSPATH
        {0xA003, WindowOperation<OnInterCreateWindow>}, // COMMAD_INTER_CREATE_WINDOW
        {0xA004, WindowOperation<OnInterReplaceWindow>}, // COMMAD_INTER_REPLACE_WINDOW
        {0xA005, WindowOperation<OnInterApplyMode>}, // COMMAD_INTER_APPLY_MODE
        {0x9008, OnNotServed},
        {0x9007, OnNotServed},
        {0x6003, OnLedDeviceSearch}, // COMMAND_LED_DEVICE_SEARCH
        {0x6004, OnLedConnectDevice}, // COMMAND_LED_CONNECTDEVICE
        {0x6005, OnLedDisconnectDevice}, // COMMAND_LED_DISCONNECTDEVICE
        {0x6006, OnLedSetWallOption}, // COMMAND_LED_SET_WALL_OPTION
        {0xA0A0, OnResProperty},
        {0x1018, OnGetWallPartition}, // COMMAND_WALLPARTITION_OPTION_GET
        {0x1017, OnSetWallPartition}, // COMMAND_WALLPARTITION_OPTION_SET
        {0xA0B0, OnGetKopaOnlineStatus}, // COMMAND_GET_KOPA_ONLINESTATUS
        {0xA0B1, OnProbeDeviceOnlineStatus},
        {0xA0C1, OnCheckSessionTicket}, // COMMAND_CHECK_SESSION_TICKET
        {0xA0C2, OnRevealDeviceSecret}, // COMMAND_REVEAL_DEVICE_SECRET
        {0x2013, OnCopyResourceToGroup},   // COMMAND_COPY_RESOURCE_TO_GROUP
        {0x2014, OnDeleteResourceByGroup}, // COMMAND_DELETE_RESOURCE_BY_GROUP
        {0x2015, OnQueryResourceCopy},     // COMMAND_QUERY_RESOURCE_COPY
        {0x2016, OnDeleteResourcePairs},
        {0x3081, OnKvmEvents},    // COMMAND_KVM
        {0x1019, OnEnterScene}, // COMMAND_ENTER_SCENE
        {0x2019, OnAddResourceToScene}, // COMMAND_ADD_RESOURCE_TO_SCENE
        {0x2020, OnRemoveResourceFromScene}, // COMMAND_REMOVE_RESOURCE_FROM_SCENE
        {0x5011, OnSetDeviceChannelParams}, // COMMAND_SET_DEVICE_CHANNEL_PARAM
        {0x5012, OnGetDeviceChannelParams}, // COMMAND_GET_DEVICE_CHANNEL_PARAM
        {0x2021, OnChangeAirScreenMode}, // COMMAND_CHANGE_AIR_SCREEN_MODE
        {0x9009, OnBroadcastSplitScreen}, // COMMAND_BROAD_ADD_SPITESCEERN
        {0xC001, OnKvmSeatC001},
        {0xC002, OnKvmSeatC002},
        {0xC003, OnKvmSeatC003},
        {0xC004, OnKvmSeatC004},
        {0xC005, OnKvmSeatC005},
        {0xC007, OnKvmSeatC007},
        {0xC008, OnKvmSeatC008},
        {0xC009, OnKvmSeatC009},
        {0xC00A, OnKvmSeatC00A},
        {0xC00B, OnKvmSeatC00B},
        {0xD001, OnCreateSession}, // COMMAND_CREATE_SESSION
        {0xD002, OnDestroySession}, // COMMAND_DESTROY_SESSION
        {0xD003, OnSetVideoId}, // COMMAND_SET_VIDEO_ID
        {0xB009, OnGetCenterCtrlInterface}, // COMMAND_KVM_GET_CENTERCTRL_INTERFACE
        {0x5013, OnUpdatePlatformChannels},
        {0x8002, OnKvmBoxQueryInterface}, // COMMAND_CENTROL_KVMBOX_QUERYINTERFACE
        {0x8003, OnKvmBoxSetOption}, // COMMAND_CENTROL_KVMBOX_SETOPTION
        {0x8004, OnKvmBoxGetOption}, // COMMAND_CENTROL_KVMBOX_GETOPTION
        {0x8001, OnKvmBoxUpdateProperty}, // COMMAND_CENTROL_KVMBOX_UPDATEPROPERTY
        {0x6108, OnGetColorTempPlan}, // COMMAND_LED_GET_WALL_COLORTEMPRATURE_PLAN
        {0x6109, OnSetColorTempPlan}, // COMMAND_LED_SET_WALL_COLORTEMPRATURE_PLAN
        {0x8100, OnCentralControlState},
        {0xE001, OnQuerySeatList},
        {0xE002, OnGetSeatBoxInfoList},
        {0xE003, OnAddSeat},
        {0xE004, OnSetSeat},
        {0xE005, OnDeleteSeat},
    };
    return rows;
}

} // namespace qsv::handlers
