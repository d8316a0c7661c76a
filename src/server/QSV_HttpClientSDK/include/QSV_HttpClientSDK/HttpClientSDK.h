// QSV_HttpClientSDK: mirrors a video platform's departments, signals and
// matrix outputs (its HTTP interface) into the master's resources, and
// pushes a signal to a platform screen. Linked by the master and by the
// matrix plug-in of that platform; it runs inside the master and writes
// through the host functions the master exports (AddResourceEx,
// UpdateResourceEx, DeleteResourceEx, DeleteSignalOfGroup, ModifyResource,
// GetTVKResouce, BroadcastTVKMsg), found by name on the executable; a name
// the host lacks makes its step do nothing.
//
// Settings: section "VORLAROOT" of "config.ini" beside the executable
// ("HostIP", "HostIPBackup", "Port", "root", "cmdDelay", "matrixDelay",
// "recvResTimeout", "switchRecvTimeout", "switchResolveTimeout",
// "resolveTimeout", "connectTimeout", "sendTimeout"); extra request headers
// from "HulvanHttpHead.txt" beside it.
//
// Results: {status, module} in 64 bits, module 0x10001. Any export may come
// first; UnInitHttpClientSDK is the last call. No exception leaves an export.
#pragma once

#include <platform/export.h>

#include <cstdint>
#include <set>
#include <string>

using HttpSdkResult = std::uint64_t;

// (Re)initialises with the platform's address. A second call changes only
// the stored address: clients made already keep the one they were made with.
PLEXA_EXTERN_C HttpSdkResult InitHttpClientSDK(const std::wstring &host, const std::wstring &backupHost,
                                               std::uint16_t port);
// Cancels requests in flight and joins the workers; {0, 0x10001}. The
// library can be used again afterwards.
PLEXA_EXTERN_C HttpSdkResult UnInitHttpClientSDK();
// Starts a read of the platform: its whole tree under "RT_GROUP.VORLA.ROOT"
// (groupOnly false) or the signals of one group (groupOnly true, groupId a
// department id with or without the "RT_GROUP.VORLA." prefix). Waits up to
// 3 s for it. `ignored` is not used (nothing is returned in it: the content
// reaches clients as pushed resource messages). Status 0 started, 1 a read
// still runs (dropped), 0x80000000 its thread could not start.
PLEXA_EXTERN_C HttpSdkResult GetVideoAudioResLst(const std::wstring &groupId, void *ignored, bool groupOnly);
// Starts a read of the platform's outputs into the output channels of the
// device (*type, *deviceId) when it is a matrix; each channel supports the
// signal output kinds *outputs. Waits up to 10 s. `ignored` is not used (the
// library's configured platform is asked). Status 0 started, 1 busy,
// 0x80000000 its thread could not start.
PLEXA_EXTERN_C HttpSdkResult UpdateDeviceChannel(const void *ignored, const int *type, const std::wstring *deviceId,
                                                 const std::set<std::int32_t> *outputs);
// Pushes the platform signal to the platform screen of the matrix output
// and answers what the platform did: {0, 0x10001} taken, {0x1002, 0x10001}
// no answer, {0x80000000, 0x10001} refused; {0x1012, 0} when no screen is
// known for the output (delay untouched).
PLEXA_EXTERN_C HttpSdkResult SwitchVideoChannel(const std::wstring &sourceId, const std::uint32_t &output,
                                                std::uint32_t *delay);
// Gives the output's platform screen back, answered as the push is; {0x1012,
// 0} when no screen is known for the output, as its switch answers.
PLEXA_EXTERN_C HttpSdkResult ReleasseVideoChannel(std::uint32_t *output);
