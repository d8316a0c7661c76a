// The dialogs' request runner (see BusyRunner.h).
#include "core/BusyRunner.h"

#include <QApplication>

#include <chrono>

namespace wallmgr {

// Counts requests in flight so that overlapping ones share one wait cursor and one disabling of
// the controls: Run raises the count, posts the work, and lowers the count again just before
// applying the answer.
CBusyRunner::CBusyRunner(QObject *context, std::wstring workerName, std::function<void(bool enabled)> enable)
    : m_worker(std::make_unique<pluginkit::RequestWorker>(context, std::move(workerName))),
      m_enable(std::move(enable))
{
}

CBusyRunner::~CBusyRunner()
{
    m_worker->Stop(std::chrono::milliseconds(4000));
    while (m_busy > 0) {
        --m_busy;
        QApplication::restoreOverrideCursor();
    }
}

void CBusyRunner::Hold(bool on)
{
    if (on) {
        if (m_busy++ == 0) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            if (m_enable)
                m_enable(false);
        }
        return;
    }
    // Counts of 1, 2, 1, 0 re-enable only at the last step; a surplus release at zero is ignored.
    if (m_busy > 0 && --m_busy == 0) {
        QApplication::restoreOverrideCursor();
        if (m_enable)
            m_enable(true);
    }
}

void CBusyRunner::Run(std::function<void()> work, std::function<void()> apply)
{
    Hold(true);
    const bool posted = m_worker->Post<bool>(
        [work = std::move(work)] {
            work();
            return true;
        },
        [this, apply = std::move(apply)](bool) {
            // Released before apply, so enable(true) cannot overwrite control states that apply
            // sets.
            Hold(false);
            apply();
        });
    // Takes back the hold above, or a refused post would leave the controls disabled.
    if (!posted)
        Hold(false);
}

} // namespace wallmgr
