// One run of the remover: the silent sequence, or the windowed one (option,
// progress with the worker thread, finish, then the install folder goes).
// The run ends only after its worker has ended.
#pragma once

#include "steps/UninstallLogic.h"

#include <atomic>
#include <memory>
#include <thread>

namespace purgel {

class RemovalWindow;

class RemoverRun {
public:
    explicit RemoverRun(RemovalSetup setup);
    ~RemoverRun();

    int RunSilent();
    // Needs a QApplication on this thread.
    int RunWindowed();

    int WorkerStarts() const { return m_workerStarts; }
    UninstallLogic &Logic() { return m_logic; }

private:
    void WaitForWorker();

    RemovalSetup m_setup;
    UninstallLogic m_logic;
    std::unique_ptr<RemovalWindow> m_link;
    std::thread m_worker;
    std::atomic<bool> m_workerDone{false};
    int m_workerStarts = 0;
};

// The warning of a refused check (title "错误").
std::wstring RefusalMessage(const TreeVerdict &verdict);

} // namespace purgel
