// How the option dialogs wait for the master without stopping the GUI
// thread: the request runs on the dialog's worker while a local event loop
// keeps painting and delivering events; the dialog's inputs are disabled and
// the wait cursor shows until the answer is back. Several of these dialogs
// must answer their grid synchronously (a refused change puts the old value
// back), which is why the wait is local and not a callback.
//
// Whatever the request writes lives in the lambda's own captures (shared
// with the caller when the caller reads it back), so a dialog that goes away
// during a request never leaves the worker writing into freed memory; the
// worker's owner joins it (bounded) before it is destroyed.
//
// GUI thread.
#pragma once

#include <QCL_PluginKit/RequestWorker.h>

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace wallview::options {

// Disables a widget and shows the wait cursor for its lifetime.
class BusyScope {
public:
    explicit BusyScope(QWidget *busy) : m_busy(busy)
    {
        if (m_busy) {
            m_wasEnabled = m_busy->isEnabled();
            m_busy->setEnabled(false);
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyScope()
    {
        QApplication::restoreOverrideCursor();
        if (m_busy)
            m_busy->setEnabled(m_wasEnabled);
    }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    QPointer<QWidget> m_busy;
    bool m_wasEnabled = true;
};

// How many of these waits are running (GUI thread): a dialog that has to go
// is deleted only when none is, so no frame of it is still on the stack.
inline int &WaitDepth()
{
    static int depth = 0;
    return depth;
}

// Runs `work` on the worker and waits for it with a local event loop; empty
// when the worker refused it (stopped) or its owner went away first.
template <class R>
std::optional<R> AwaitOnWorker(pluginkit::RequestWorker &worker, QObject *owner, QWidget *busy,
                               std::function<R()> work)
{
    struct Slot {
        std::optional<R> result;
        bool done = false;
        QPointer<QEventLoop> loop;
    };
    auto slot = std::make_shared<Slot>();
    QEventLoop loop;
    slot->loop = &loop;
    const bool posted = worker.Post<R>(std::move(work), [slot](R r) {
        slot->result = std::move(r);
        slot->done = true;
        if (slot->loop)
            slot->loop->quit();
    });
    if (!posted)
        return std::nullopt;
    QMetaObject::Connection gone;
    if (owner)
        gone = QObject::connect(owner, &QObject::destroyed, &loop, &QEventLoop::quit);
    BusyScope scope(busy);
    if (!slot->done) {
        ++WaitDepth();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        --WaitDepth();
    }
    QObject::disconnect(gone);
    return slot->result;
}

// The status part of a 64-bit result (its low 32 bits).
inline unsigned StatusOf(std::uint64_t result) { return static_cast<unsigned>(result & 0xFFFFFFFFu); }

} // namespace wallview::options
