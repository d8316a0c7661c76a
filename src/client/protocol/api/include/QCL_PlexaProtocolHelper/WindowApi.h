// Exported window, mode, scene, session, air-screen and KVM-interface
// requests of the client protocol library, and the request records of these
// requests that the master does not share.
//
// Results follow RequestApi.h: (0x10001, 0x1000) before DllInit with every
// argument untouched; (0x50001, 0x1006) without a connected request channel;
// otherwise the reply's status, or what each export takes from its answers.
// Outputs are only touched by a reply whose status is 0 or 1; the reply's
// "end" is handed back in `end` (the key of the operation's detail).
//
// Window handles travel as the unsigned form of their bits, the form the
// master reads: a handle of -1 ("chosen by group id") is sent as 4294967295.
//
// The per-wall window results are the records library's WALL_WND_OPRESULT:
// `wallid` and `status` of the wall, and its window results in `open`.
//
// Any thread may call; each call blocks its caller until its reply or its
// time-out (0 sends without waiting).
#pragma once

#include <QCL_PlexaProtocolHelper/RequestRecords.h>

#include <platform/export.h>

#include <pugixml.hpp>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

// --- Window request records -------------------------------------------------------
// One wall's share of an open request, with what the master closes first.
struct CREATE_WALL_WND_PARAM {
    std::wstring oid;
    std::list<CREATE_WND_PARAM> window;
    std::set<std::uint32_t> closedHandles;
    std::set<std::wstring> closedGroupIds;
    std::set<std::wstring> closedModeIds;
    std::set<std::wstring> closedGroupPrefixes;
    std::int32_t closeDesktopType = 0;
};

struct MOVE_WND_PARAM {
    std::int32_t handle = -1; // -1: the window is chosen by group id
    std::wstring groupid;
    TVK_RECT rect{0, 0, 0, 0};
    std::list<TVK_RECT> subWindows; // kept by callers, never sent
    // The window's road, by which the client core picks the window agent;
    // never sent.
    std::list<WND_SPATH_NODE> spathroad;
};

struct REPLACED_WND_PARAM {
    std::int32_t handle = -1;
    std::int32_t type = 0; // WINDOW_TYPE
    std::list<WND_SPATH_NODE> spathroad;
    std::wstring replacedid;
    bool enableMark = false;
    std::wstring signal;
    bool highResolution = false;
    bool monopolize = false;
    bool ipvideoPriorReplace = false;
    bool flag = false;
    std::list<WND_POLLING_INFO> pollingWndInfo;
    std::wstring groupid;
    TVK_RECT rect{0, 0, 0, 0};
    std::int32_t WallDesktopmode = 0;
    std::wstring enableOsd;
};

struct SET_WND_POLLING_PARAM {
    std::int32_t handle = -1;
    bool enablePause = false;
    bool pollingStop = false;
    std::list<WND_POLLING_INFO> pollingWndInfo;
};

struct WND_STYLE_PARAM {
    std::int32_t handle = -1;
    std::int32_t style = 0;
    std::int32_t mask = 0;
};

// One wall of a window enumeration.
struct EnumWndParam {
    std::wstring oid;
    bool fullspath = false;
    std::int32_t WallDesktopmode = 0;
    bool InterSignal = true;
};

// The roads feeding one window, and one wall's answer of a road query.
struct WINDOW_SPATHROAD {
    std::uint32_t handle = 0;
    std::uint64_t status = 0;
    std::list<WND_SPATH_NODE> spathroad;
};
struct WALL_WINDOW_SPATHROAD {
    std::wstring oid;
    std::uint64_t status = 0;
    std::list<WINDOW_SPATHROAD> window;
};

// One wall's window list of an enumeration answer.
template <class W> struct WALL_WINDOW_LIST {
    std::wstring oid;
    std::list<W> window;
};

using TVK_WINDOW_PTR = std::shared_ptr<TVK_WINDOW>;
using WALL_WINDOW_MAP = std::map<std::wstring, std::list<TVK_WINDOW_PTR>>;

// --- Mode request records ------------------------------------------------------------
struct APPLY_MODE2_PARAM {
    std::wstring modeid;
    std::int32_t type = 4; // RT_MODE
    std::wstring wallid;
    std::wstring newWallid;
    std::wstring groupid;
    std::wstring enableOsd;
};

struct MODE_APPLY_RESULT {
    std::wstring oid;
    std::uint64_t status = 0;
    std::wstring wallid;
};

namespace plexa::protocol::api {
// The request and answer forms of the window records (one "item" each).
PLEXA_API void xml_write_create_wall_wnd_param(pugi::xml_node item, const CREATE_WALL_WND_PARAM &p);
PLEXA_API void xml_write_move_wnd_entry(pugi::xml_node item, const std::wstring &wallId,
                                        const std::list<MOVE_WND_PARAM> &windows);
PLEXA_API void xml_write_replaced_wnd_entry(pugi::xml_node item, const std::wstring &wallId,
                                            const std::list<REPLACED_WND_PARAM> &windows);
PLEXA_API void xml_write_wnd_polling_entry(pugi::xml_node item, const std::wstring &wallId,
                                           const std::list<SET_WND_POLLING_PARAM> &windows);
PLEXA_API void xml_write_wnd_style_entry(pugi::xml_node item, const std::wstring &wallId,
                                         const std::list<WND_STYLE_PARAM> &styles);
PLEXA_API void xml_write_spathroad_query(pugi::xml_node item, const std::wstring &wallId,
                                         const std::list<std::uint32_t> &handles);
PLEXA_API void xml_write_enum_wnd_param(pugi::xml_node item, const EnumWndParam &p);
PLEXA_API void xml_write_apply_mode2_param(pugi::xml_node item, const APPLY_MODE2_PARAM &p);
// The requests a master's inter-system link sends to a joined master: the
// window or mode record as above, followed by the records of the signals it
// shows ("InterSignal"), which the joined master did not know before.
PLEXA_API void xml_write_inter_create_entry(pugi::xml_node item, const CREATE_WALL_WND_PARAM &p,
                                            const TYPED_RESOURCE_LIST &joinedSignals);
PLEXA_API void xml_write_inter_replace_entry(pugi::xml_node item, const std::wstring &wallId,
                                             const std::list<REPLACED_WND_PARAM> &windows,
                                             const TYPED_RESOURCE_LIST &joinedSignals);
PLEXA_API void xml_write_inter_mode_entry(pugi::xml_node item, const MODE_RESOURCE &mode,
                                          const TYPED_RESOURCE_LIST &joinedSignals);
// One echo start request, and one echo of the answer.
PLEXA_API void xml_write_echo_start_item(pugi::xml_node item, int type, const std::wstring &oid, bool highResolution);
PLEXA_API void xml_read_echo_info(pugi::xml_node item, ECHO_INFO &echo);
// Readers of one reply item; missing parts leave the record's start values.
PLEXA_API void xml_read_wall_opresult(pugi::xml_node item, WALL_WND_OPRESULT<WndOpResult> &r);
PLEXA_API void xml_read_wall_opresult(pugi::xml_node item, WALL_WND_OPRESULT<WndOpresultIndex> &r);
PLEXA_API void xml_read_wall_window_spathroad(pugi::xml_node item, WALL_WINDOW_SPATHROAD &r);
PLEXA_API void xml_read_wall_window_list(pugi::xml_node item, WALL_WINDOW_LIST<TVK_WINDOW> &r);
PLEXA_API void xml_read_wall_window_list(pugi::xml_node item, WALL_WINDOW_LIST<TVK_WINDOW_PTR> &r);
PLEXA_API void xml_read_mode_apply_result(pugi::xml_node item, MODE_APPLY_RESULT &r);

// The windows of one wall with their full roads (the answer of exactly this
// wall id moved into windows).
PLEXA_API std::uint64_t QueryWallWindows(const std::wstring &wallId, unsigned timeoutMs, std::list<TVK_WINDOW> &windows,
                                         std::wstring &end);

// Where a window's audio is carried: the device, its type, the matrix output
// channel (-1 when none), whether the device handles the audio itself, and
// whether a road touches a linked system's device.
struct WND_AUDIO_TARGET {
    std::wstring deviceId;
    TVK_RES_TYPE type = 0;
    std::int32_t channel = -1;
    bool direct = false;
    bool linked = false;
    TVK_WINDOW window;
};
// audioModels: the models that carry audio (GetAudioDeviceModels()).
PLEXA_API WND_AUDIO_TARGET FindWindowAudioTarget(const std::list<TVK_WINDOW> &windows, std::uint32_t handle,
                                                 const std::set<std::wstring> &audioModels);
} // namespace plexa::protocol::api

// --- Windows -------------------------------------------------------------------------------
// out is resized to the wall answers and overwritten with them.
PLEXA_EXTERN_C std::uint64_t CreateMultiWndSTL(const std::list<CREATE_WALL_WND_PARAM> &walls,
                                               std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &out, std::wstring &end,
                                               unsigned timeoutMs);
// The first wall answer's status; results replaced by its window results.
PLEXA_EXTERN_C std::uint64_t MoveMultiWndSTL(const std::wstring &wallId, const std::list<MOVE_WND_PARAM> &windows,
                                             std::list<WndOpResult> &results, std::wstring &end, unsigned timeoutMs);
// The first window result's status, else the wall's, else the reply's.
PLEXA_EXTERN_C std::uint64_t MoveWndSTL(const std::wstring &wallId, std::int32_t handle, const TVK_RECT *rect,
                                        std::wstring &end, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t MoveWndByGroupIdSTL(const std::wstring &wallId, const std::wstring &groupId,
                                                 const TVK_RECT *rect, std::wstring &end, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t ReplacedMultiWndSTL(const std::wstring &wallId,
                                                 const std::list<REPLACED_WND_PARAM> &windows,
                                                 std::list<WndOpResult> &results, std::wstring &end,
                                                 unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t ReplacedWndSTL(const std::wstring &wallId, std::int32_t handle,
                                            const std::wstring &signalId, std::wstring &end, unsigned timeoutMs,
                                            bool flag);
// The map receives (handle, status) of every window result of the first
// wall answer, overwriting a handle already present.
PLEXA_EXTERN_C std::uint64_t CloseMultiWndSTL(const std::wstring &wallId, const std::set<std::uint32_t> &handles,
                                              std::int32_t desktopMode, std::map<std::uint32_t, std::uint64_t> &out,
                                              std::wstring &end, unsigned timeoutMs, bool force,
                                              const std::wstring *subWindowType);
PLEXA_EXTERN_C std::uint64_t CloseMultiWndSTLEx(const std::wstring &wallId, const std::set<std::wstring> &groupIds,
                                                const std::set<std::wstring> &modeIds,
                                                const std::set<std::uint32_t> &handles, std::int32_t desktopMode,
                                                std::map<std::uint32_t, std::uint64_t> &out, std::wstring &end,
                                                unsigned timeoutMs);
// The master closes no window of the wall for a close that names none (it
// clears what the processors show beyond the wall's windows): with a wait,
// the wall's windows of that desktop mode are asked for afterwards, and any
// left there answer (0x10001, 1); a failed question answers its own result.
PLEXA_EXTERN_C std::uint64_t CloseAllWndSTL(const std::wstring &wallId, std::int32_t desktopMode, std::wstring &end,
                                            unsigned timeoutMs);
// Always with desktop mode 2.
PLEXA_EXTERN_C std::uint64_t CloseModeSTL(const std::wstring &wallId, const std::set<std::wstring> &modeIds,
                                          std::wstring &end, unsigned timeoutMs);
// A null set sends an empty one.
PLEXA_EXTERN_C std::uint64_t CloseMultiWndBySignalIdSTL(const std::wstring &wallId,
                                                        const std::set<std::wstring> *signalIds,
                                                        std::int32_t desktopMode, std::wstring &end,
                                                        unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t CloseMultiWndByGroupIdSTL(const std::wstring &wallId,
                                                       const std::set<std::wstring> &groupIds, std::int32_t desktopMode,
                                                       std::wstring &end, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t CloseMultiWndByGroupIdPrefixSTL(const std::wstring &wallId,
                                                             const std::set<std::wstring> &prefixes,
                                                             std::int32_t desktopMode, std::wstring &end,
                                                             unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t SetMultiWndPollingSTL(const std::wstring &wallId,
                                                   const std::list<SET_WND_POLLING_PARAM> &windows,
                                                   std::list<WndOpResult> &results, std::wstring &end,
                                                   unsigned timeoutMs);
// The time-out comes before the end string.
PLEXA_EXTERN_C std::uint64_t SetWndStyle(const std::wstring &wallId, const std::list<WND_STYLE_PARAM> &styles,
                                         unsigned timeoutMs, std::wstring &end);
// The answer of exactly this wall id gives the result; the roads of its first
// window result with the handle are swapped into roads.
PLEXA_EXTERN_C std::uint64_t GetWndSPathRoadSTL(const std::wstring &wallId, std::uint32_t handle,
                                                std::list<WND_SPATH_NODE> &roads, unsigned timeoutMs,
                                                std::wstring &end);
// The answer of exactly this wall id is swapped into out; the result is the
// reply's status. The Quick forms leave the roads out.
PLEXA_EXTERN_C std::uint64_t EnumWallWndSTL(const std::wstring &wallId, std::list<TVK_WINDOW> &out,
                                            std::int32_t desktopMode, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t QuickEnumWallWndSTL(const std::wstring &wallId, std::list<TVK_WINDOW> &out,
                                                 std::int32_t desktopMode, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t EnumWallWndSTLEx(const std::wstring &wallId, std::int32_t desktopMode,
                                              std::list<TVK_WINDOW_PTR> &out, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t QuickEnumWallWndSTLEx(const std::wstring &wallId, std::int32_t desktopMode,
                                                   std::list<TVK_WINDOW_PTR> &out, unsigned timeoutMs);
// One map entry per wall answered (an entry present is replaced).
PLEXA_EXTERN_C std::uint64_t EnumMultiWallWndSTL(const std::list<std::wstring> &wallIds, std::int32_t desktopMode,
                                                 WALL_WINDOW_MAP &out, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t QuickEnumMultiWallWndSTL(const std::list<std::wstring> &wallIds, std::int32_t desktopMode,
                                                      WALL_WINDOW_MAP &out, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t EnumMultiWallWndSTLEx(const std::list<std::pair<std::wstring, std::int32_t>> &walls,
                                                   WALL_WINDOW_MAP &out, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t QuickEnumMultiWallWndSTLEx(const std::list<std::pair<std::wstring, std::int32_t>> &walls,
                                                        WALL_WINDOW_MAP &out, unsigned timeoutMs);

// --- Window audio --------------------------------------------------------------------------
// Sets "AudioPlay", "AudioOutSilence" or "AudioOutVolume" of one window where
// its audio is carried: the window's style word, a window option, the
// window's parameters or an audio matrix's output channel. Another key sends
// nothing after the window query. The end string is not used.
PLEXA_EXTERN_C std::uint64_t SetWndAudioParam(const std::wstring &wallId, const unsigned &handle,
                                              const DEVICE_OPTION_VALUE &option, std::wstring &end, unsigned timeoutMs);
// The keys of params name the wanted options ("hadAudio" besides the three
// above); params then holds the answers.
PLEXA_EXTERN_C std::uint64_t GetWndAudioParam(const std::wstring &wallId, const unsigned &handle,
                                              std::list<DEVICE_OPTION_VALUE> &params, std::wstring &end,
                                              unsigned timeoutMs);

// --- Modes ---------------------------------------------------------------------------------
// requestId (may be null) receives the id before the call waits. With mode
// results in a reply of status 0 or 1, the first result's status is the
// result; else the reply's status.
PLEXA_EXTERN_C std::uint64_t ApplyModeSTL(const std::wstring &modeId, std::wstring &end, unsigned timeoutMs,
                                          int *requestId);
PLEXA_EXTERN_C std::uint64_t ApplyModeSTLEx(const std::list<std::shared_ptr<MODE_RESOURCE>> &modes, std::wstring &end,
                                            unsigned timeoutMs, int *requestId);
PLEXA_EXTERN_C std::uint64_t ApplyModeWithGroupIdSTL(const std::list<std::pair<std::wstring, std::wstring>> &pairs,
                                                     std::wstring &end, unsigned timeoutMs, int *requestId);
PLEXA_EXTERN_C std::uint64_t ApplyModeSTL2_Ex(const std::list<APPLY_MODE2_PARAM> &params, std::wstring &end,
                                              unsigned timeoutMs, int *requestId);
PLEXA_EXTERN_C std::uint64_t ApplyModeSTL2_1(const std::wstring &modeId, const std::wstring &newWallId,
                                             const std::wstring &groupId, const std::wstring &wallId,
                                             const std::wstring &enableOsd, std::wstring &end, unsigned timeoutMs,
                                             int *requestId);
// enable-osd "auto".
PLEXA_EXTERN_C std::uint64_t ApplyModeSTL2(const std::wstring &modeId, const std::wstring &newWallId,
                                           const std::wstring &groupId, const std::wstring &wallId, std::wstring &end,
                                           unsigned timeoutMs, int *requestId);
PLEXA_EXTERN_C std::uint64_t ModePreviewStart(const std::wstring &targetId, std::wstring &end, unsigned timeoutMs,
                                              int *requestId);
// The ids each followed by a comma.
PLEXA_EXTERN_C std::uint64_t ModePreviewStart2(const std::wstring &targetId, const std::list<std::wstring> &ids,
                                               std::wstring &end, unsigned timeoutMs, int *requestId);
PLEXA_EXTERN_C std::uint64_t ModePreviewApply(const std::wstring &targetId, bool apply, std::wstring &end,
                                              unsigned timeoutMs, int *requestId);
PLEXA_EXTERN_C std::uint64_t ModePreviewApply2(const std::wstring &targetId, bool apply, std::wstring &end,
                                               unsigned timeoutMs, int *requestId);

// --- Scenes, air screens, sessions, KVM interfaces ------------------------------------------
// Status and end only.
PLEXA_EXTERN_C std::uint64_t EnterSceneSTL(const std::wstring &sceneId, std::wstring &end, unsigned timeoutMs);
// The wait is the time-out times the number of resources: an empty list
// sends without waiting, as a time-out of 0 does.
PLEXA_EXTERN_C std::uint64_t AddResource2SceneSTL(const std::wstring &sceneId, const TVK_RESOURCE_LIST &resources,
                                                  std::wstring &end, unsigned timeoutMsPerResource);
PLEXA_EXTERN_C std::uint64_t RemoveResourceFromSceneSTL(const std::wstring &sceneId, const TVK_RESOURCE_LIST &resources,
                                                        std::wstring &end, unsigned timeoutMsPerResource);
PLEXA_EXTERN_C std::uint64_t ChangeAirScreenMode(const std::wstring &sceneId, const std::wstring &mode,
                                                 const std::wstring &wallId, const std::wstring &name,
                                                 const TVK_RECT *rect, std::wstring &end, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t CreateSession(const std::wstring &deviceId, TVK_RES_TYPE type,
                                           const std::uint16_t *remoteNum, const std::wstring &sessionId,
                                           const std::wstring &audioSignalId, std::wstring &end, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t DestroySession(const std::wstring &deviceId, TVK_RES_TYPE type,
                                            const std::wstring &sessionId, const std::wstring &remoteSignalId,
                                            std::wstring &end, unsigned timeoutMs);
// remoteNum is the low 16 bits of the number of pairs.
PLEXA_EXTERN_C std::uint64_t SetVideoID(const std::wstring &deviceId, TVK_RES_TYPE type, const std::wstring &sessionId,
                                        std::list<std::pair<std::wstring, std::wstring>> pairs, std::wstring &end,
                                        unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t RefreshKvmCenterCtrlInterfaceSTL(const std::wstring &deviceId, const std::int32_t *type,
                                                              std::wstring &end, unsigned timeoutMs);
