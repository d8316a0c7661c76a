// The simulated processors behind the Connection kit, and the test API that
// sets them up and reads them back. One state per process: a test program
// that links Connection reaches the same processors as a driver that links
// it, however the driver was loaded.
//
// Processors are named by host and port. Their user and password are the
// bytes Login must send. Screens get kit ids from 30001 on, in the order
// they are added, across all processors.
//
// Demo use: when a file "Connection.ini" lies beside the executable, the
// first Init registers the processors it lists (see LoadConfig).
//
// The installed library is built with CONNECTION_KIT_ONLY: the same kit and
// simulated processors, but this API is not exported from it, so nothing
// outside the build's own tests and demo can drive the processors.
#pragma once

#include <Connection/ScreenRecords.h>
#include <Connection/SeatRecords.h>

#include <platform/export.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#ifdef CONNECTION_KIT_ONLY
#define CONNECTION_SIM_API
#else
#define CONNECTION_SIM_API PLEXA_API
#endif

namespace TConnection::sim {

// A fault injected into every later call of one kit function (by its name,
// "Init", "Login", "GetScreenInfo" ...) until it is set back to None.
enum class Fault {
    None,
    NonZero,     // the function answers a non-zero status and changes nothing
    Throw,       // the function throws std::runtime_error
    ZeroHandle,  // Init only: answers 0 and leaves the handle 0
    RefuseLogin, // Login only: the processor refuses the credentials
    NonZeroOnce, // as NonZero for the next call only, then cleared
};

struct EchoState {
    bool set = false;
    int32_t mode = 0;
    uint32_t color = 0;
    int32_t pattern = 0;
};

// Forgets every processor, handle, callback, fault and logged call. Screen
// ids start again at 30001.
CONNECTION_SIM_API void Reset();

CONNECTION_SIM_API void AddProcessor(const std::string &host, uint16_t port, const std::string &user,
                            const std::string &password);
// The new screen's kit id; 0 when no such processor is registered.
CONNECTION_SIM_API int32_t AddScreen(const std::string &host, uint16_t port, const std::string &name, int32_t columns,
                            int32_t rows, int32_t unitWidth, int32_t unitHeight);
CONNECTION_SIM_API void SetSignals(const std::string &host, uint16_t port, const std::list<uint16_t> &signals);
CONNECTION_SIM_API void SetDeviceNodes(const std::string &host, uint16_t port, const std::list<TS_BOX_INFO> &nodes);
CONNECTION_SIM_API void SetWorkspaces(const std::string &host, uint16_t port, const std::list<TS_WORKSPACE_INFO> &workspaces);

// The open windows of a screen by kit window id, and their stacking order
// from bottom to top.
CONNECTION_SIM_API std::map<int32_t, ScreenWindowInfo> Windows(const std::string &host, uint16_t port, int32_t screenId);
CONNECTION_SIM_API std::vector<int32_t> ZOrder(const std::string &host, uint16_t port, int32_t screenId);
CONNECTION_SIM_API EchoState Echo(const std::string &host, uint16_t port, int32_t screenId);
CONNECTION_SIM_API std::list<TS_WORKSPACE_INFO> Workspaces(const std::string &host, uint16_t port);
// Handles currently logged in to the processor.
CONNECTION_SIM_API int LoggedIn(const std::string &host, uint16_t port);

// Every kit call since the last Reset/ClearCalls, one line each: the
// function name and its numeric arguments ("SetCloseScreenWindow 30001 1").
// Texts (user names, passwords) are never written.
CONNECTION_SIM_API std::vector<std::string> Calls();
CONNECTION_SIM_API void ClearCalls();
CONNECTION_SIM_API void SetFault(const std::string &function, Fault fault);
// Every later kit call (but Init, Logout and SetNetEventCallback) waits this
// long before it answers, to let tests overlap calls.
CONNECTION_SIM_API void SetCallDelayMs(int delayMs);

// Runs `hook` (host, port) after every successful Login, before Login
// returns, outside the kit's locks: a test raises a network event in the
// moment right after a login. Null removes it; Reset removes it too.
CONNECTION_SIM_API void SetAfterLoginHook(std::function<void(const std::string &host, uint16_t port)> hook);

// Reports a network event to every handle logged in to the processor, from a
// thread of the kit's own, and returns once the callbacks have run. A flag
// whose low 8 bits are not 0 ends those logins first (later calls with the
// handles are refused). Answers the number of callbacks called.
CONNECTION_SIM_API int RaiseNetEvent(const std::string &host, uint16_t port, int32_t flag);

// Registers the processors of an INI file: one section per processor with
// "host", "port", "user", "password", "screens" (entries separated by ";",
// each "COLUMNSxROWS@WIDTHxHEIGHT" with an optional ":name") and "signals"
// (numbers separated by ","), "boxes" and "seats" (see Connection.cpp) and
// "faults" (kit function names separated by ",", each answering a non-zero
// status from the start, for every processor; a name followed by ":once"
// answers so for its first call only). False when the file cannot be read; sections
// without host or port are skipped.
CONNECTION_SIM_API bool LoadConfig(const std::filesystem::path &file);

} // namespace TConnection::sim
