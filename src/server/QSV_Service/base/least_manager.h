// What the least forms of the managers share. A manager whose subsystem is
// not built yet is a process-wide singleton whose start succeeds and whose
// stop steps are safe to repeat; each lives in the folder of the subsystem
// that replaces it (walls/, processors/, devices/ ...), one file per manager,
// so the full form replaces that file.
#pragma once

#include "my_thread.h"
#include "result_codes.h"

namespace qsv {

// A start failure injected by tests of the start routine (step number -> code).
void InjectStartFailure(int step, TVKRESULT code);
void ClearInjectedStartFailures();
TVKRESULT InjectedStartResult(int step);

// A singleton whose start answers the injected result of its step.
#define QSV_LEAST_MANAGER(Name, Step)                                                                                  \
    class Name {                                                                                                       \
    public:                                                                                                            \
        static Name &GetInstance()                                                                                     \
        {                                                                                                              \
            static Name instance;                                                                                      \
            return instance;                                                                                           \
        }                                                                                                              \
        TVKRESULT Start() { return InjectedStartResult(Step); }                                                        \
        void Stop() {}                                                                                                 \
    }

// Worker-thread managers whose work lands with their subsystems.
class CPeriodicManager : public CMyThread {
public:
    ~CPeriodicManager() override { Stop(); }
    void StartWorker();

protected:
    void OnWake() override {}
};

} // namespace qsv
