// What the managers of the start routine share: the start failures tests
// inject into the start steps, and the base of the managers that do their
// work on one periodic worker thread.
#pragma once

#include "my_thread.h"
#include "result_codes.h"

namespace qsv {

// A start failure injected by tests of the start routine (step number -> code).
void InjectStartFailure(int step, TVKRESULT code);
void ClearInjectedStartFailures();
TVKRESULT InjectedStartResult(int step);

// A manager whose work runs on one worker thread woken every 50 ms.
class CPeriodicManager : public CMyThread {
public:
    ~CPeriodicManager() override { Stop(); }
    void StartWorker();

protected:
    void OnWake() override {}
};

} // namespace qsv
