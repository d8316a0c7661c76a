// The contract of a processor power-control plug-in: an optional library in
// "ProPowerCtr/" beside the master that switches processors of the models
// it names on and off and reports their power state. All five exports are
// required; the master loads every plug-in of the folder at start-up.
#pragma once

#include <cstdint>
#include <list>
#include <string>

// One processor's power state, as the plug-in reports it.
struct PROC_STATE {
    int32_t ProcState = 0;
};

// 0 means ready. The argument is always 0.
using DllInitProcCtrlFn = int32_t (*)(int32_t);
using DllUnInitProcCtrlFn = int32_t (*)();
// Appends the processor models the plug-in serves.
using DllGetProcModelFn = int32_t (*)(std::list<std::wstring> *);
// The processor a state read or a switch is for, as the master stores it:
// its id and its control string (the address the plug-in reaches it at).
struct PROC_POWER_TARGET {
    std::wstring oid;
    std::wstring address;
};
// Both answer 0 when done; any other answer is a failure, which the master
// answers as such, passing on none of the states the call appended.
// (processor, result list); called for a stored processor of the plug-in's
// models; the target is valid for the call only.
using DllGetProcPowerStateFn = int32_t (*)(const PROC_POWER_TARGET *, std::list<PROC_STATE> *);
// (processor, control value of the request, result list); called once for
// each stored processor of the plug-in's models that a request names. The
// target is valid for the call only.
using DllControlProcPowerFn = int32_t (*)(const PROC_POWER_TARGET *, int32_t, std::list<PROC_STATE> *);

// Export names in the order the master looks them up.
inline constexpr const char *kPowerControlExports[] = {
    "DllInitProcCtrl", "DllUnInitProcCtrl", "DllGetProcModel", "DllGetProcPowerState", "DllControlProcPower",
};
