// A fake power-control plug-in. FAKE_POWER_MODELS names the models it serves
// (empty: none); FAKE_POWER_TAG marks its answers; FAKE_POWER_INIT is what
// DllInitProcCtrl answers; with FAKE_POWER_THROW its state and control calls
// throw, as a broken plug-in may; FAKE_POWER_RESULT is what they answer (a
// refusing plug-in still writes a state, to see that it is not passed on). Its calls are counted in FakePower_Counts;
// with FAKE_POWER_CALLS naming a file in its environment, each switch adds
// a line "control <processor id> <address> <value>" to it, and each state
// read "state <tag> <processor id> <address>", so that a test in another
// process reads what reached which plug-in.
#include <QSV_DriverInterface/PowerControl.h>

#include <platform/export.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <stdexcept>

#ifndef FAKE_POWER_INIT
#define FAKE_POWER_INIT 0
#endif
#ifndef FAKE_POWER_RESULT
#define FAKE_POWER_RESULT 0
#endif

namespace {
std::atomic<int> g_uninit{0};
}

PLEXA_EXTERN_C int FakePower_UninitCount() { return g_uninit.load(); }

PLEXA_EXTERN_C int32_t DllInitProcCtrl(int32_t) { return FAKE_POWER_INIT; }
PLEXA_EXTERN_C int32_t DllUnInitProcCtrl()
{
    ++g_uninit;
    return 0;
}
PLEXA_EXTERN_C int32_t DllGetProcModel(std::list<std::wstring> *models)
{
    for (const wchar_t *m : {FAKE_POWER_MODELS})
        if (m && *m)
            models->push_back(m);
    return 0;
}
PLEXA_EXTERN_C int32_t DllGetProcPowerState(const PROC_POWER_TARGET *target, std::list<PROC_STATE> *states)
{
    if (const char *calls = std::getenv("FAKE_POWER_CALLS")) {
        const auto narrow = [](const std::wstring &w) { return std::string(w.begin(), w.end()); };
        std::ofstream(calls, std::ios::app) << "state " << FAKE_POWER_TAG << " " << narrow(target->oid) << " "
                                            << narrow(target->address) << "\n";
    }
#ifdef FAKE_POWER_THROW
    states->push_back(PROC_STATE{FAKE_POWER_TAG});
    throw std::runtime_error("power state");
#endif
    states->push_back(PROC_STATE{FAKE_POWER_TAG});
    return FAKE_POWER_RESULT;
}
PLEXA_EXTERN_C int32_t DllControlProcPower(const PROC_POWER_TARGET *target, int32_t value,
                                           std::list<PROC_STATE> *states)
{
    if (const char *calls = std::getenv("FAKE_POWER_CALLS")) {
        const auto narrow = [](const std::wstring &w) { return std::string(w.begin(), w.end()); };
        std::ofstream(calls, std::ios::app) << "control " << narrow(target->oid) << " " << narrow(target->address)
                                            << " " << value << "\n";
    }
#ifdef FAKE_POWER_THROW
    states->push_back(PROC_STATE{value});
    throw std::runtime_error("power control");
#endif
    states->push_back(PROC_STATE{FAKE_POWER_TAG * 1000 + value});
    return FAKE_POWER_RESULT;
}
