// The Connection kit: the device library through which the Orv620T
// processors are reached. Here it is backed by an in-process simulated
// processor (SimulatedKit.h); the functions, arguments and answers are those
// the driver relies on.
//
// Every function answers a status, 0 for success; a non-zero status is a
// refusal. A kit function may also throw (the driver catches everything).
// Handles come from Init and stay valid until Logout. All functions may be
// called from any thread.
#pragma once

#include <Connection/ScreenRecords.h>
#include <Connection/SeatRecords.h>

#include <platform/export.h>

#include <cstdint>
#include <list>
#include <string>

namespace TConnection {

using KitHandle = uint64_t;

// Called on a thread of the kit: `flag` describes the event; its low 8 bits
// are not 0 when the connection to the processor was lost.
using NetEventCallback = void (*)(KitHandle handle, int32_t flag, void *user);

// `version` is the kit interface version (7); `handle` receives a new handle.
PLEXA_API int32_t Init(int32_t version, KitHandle *handle, const uint64_t *reserved);
// Texts are the bytes the processor compares (the caller's code page);
// `port` is decimal text. `error` receives the kit's reason on refusal.
PLEXA_API int32_t Login(KitHandle handle, const std::string &user, const std::string &password,
                        const std::string &host, const std::string &port, int32_t mode, int32_t flags,
                        const std::string &reserved1, const std::string &reserved2, int32_t *error);
PLEXA_API int32_t Logout(KitHandle handle);
PLEXA_API int32_t SetNetEventCallback(KitHandle handle, NetEventCallback callback, void *user);

PLEXA_API int32_t GetScreenList(KitHandle handle, std::list<int32_t> &screens);
PLEXA_API int32_t GetScreenInfo(KitHandle handle, int32_t screenId, ScreenInfo &info);
PLEXA_API int32_t GetSignalList(KitHandle handle, std::list<uint16_t> &signals);

PLEXA_API int32_t SetOpenScreenWindow(KitHandle handle, int32_t screenId, const std::list<ScreenWindowInfo> &windows);
PLEXA_API int32_t SetScreenWindowParam(KitHandle handle, int32_t screenId, const std::list<ScreenWindowInfo> &windows);
PLEXA_API int32_t SetCloseScreenWindow(KitHandle handle, int32_t screenId, const std::list<int32_t> &windowIds);
PLEXA_API int32_t SetCloseAllScreenWindows(KitHandle handle, int32_t screenId);
PLEXA_API int32_t SetScreenWindowOnTop(KitHandle handle, int32_t screenId, const std::list<int32_t> &windowIds);
PLEXA_API int32_t SetScreenWindowOnBottom(KitHandle handle, int32_t screenId, const std::list<int32_t> &windowIds);
// `mode` 1; `color` 0x00BBGGRR; `pattern` the grid count, 0 for a colour,
// 4 for no pattern.
PLEXA_API int32_t SetScreenEchoTest(KitHandle handle, int32_t mode, int32_t screenId, uint32_t color, int32_t pattern);

PLEXA_API int32_t GetWorkspace(KitHandle handle, std::list<TS_WORKSPACE_INFO> &workspaces);
PLEXA_API int32_t GetDeviceNode(KitHandle handle, int32_t kind, int32_t parent, const std::list<std::string> &filter,
                                std::list<TS_BOX_INFO> &nodes);
// `newId` receives the id the processor gave the workspace.
PLEXA_API int32_t AddWorkspace(KitHandle handle, TS_WORKSPACE_INFO workspace, int32_t *newId);
PLEXA_API int32_t SetWorkspace(KitHandle handle, TS_WORKSPACE_INFO workspace);
PLEXA_API int32_t DeleteWorkspace(KitHandle handle, std::list<int32_t> workspaceIds);

} // namespace TConnection
