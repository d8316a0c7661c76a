// The wall manager's dialogs run their master requests one at a time on a
// request worker of their own, with the dialog's controls disabled and the
// wait cursor shown while any runs: the runner keeps that count, the worker
// and the cursor. GUI thread only; `enable` is called with false when the
// first request starts and with true when the last one's answer is applied.
#pragma once

#include <QCL_PluginKit/RequestWorker.h>

#include <functional>
#include <memory>
#include <string>

namespace wallmgr {

class CBusyRunner {
public:
    CBusyRunner(QObject *context, std::wstring workerName, std::function<void(bool enabled)> enable);
    // Stops the worker (dropping answers not yet applied) and gives the
    // cursor back.
    ~CBusyRunner();
    CBusyRunner(const CBusyRunner &) = delete;
    CBusyRunner &operator=(const CBusyRunner &) = delete;

    // `work` on the worker, then `apply` on the GUI thread, the owner
    // disabled in between.
    void Run(std::function<void()> work, std::function<void()> apply);
    // Counts a request of the owner's own (true) or its end (false).
    void Hold(bool on);
    bool Busy() const { return m_busy > 0 || m_worker->Busy(); }
    bool Held() const { return m_busy > 0; }

private:
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    std::function<void(bool)> m_enable;
    int m_busy = 0;
};

} // namespace wallmgr
