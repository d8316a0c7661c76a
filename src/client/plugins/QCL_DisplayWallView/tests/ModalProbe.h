// Runs a call that opens a modal dialog (and only returns once it closes):
// a timer looks for the active modal widget of type D, hands it to `look`
// and rejects it. False when no such dialog came within 20 s.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

namespace walltest {

template <class D> bool WithNextModal(const std::function<void()> &open, const std::function<void(D &)> &look)
{
    bool seen = false;
    int polls = 0;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *d = dynamic_cast<D *>(QApplication::activeModalWidget());
        if (!d) {
            if (++polls > 1000)
                poll.stop();
            return;
        }
        poll.stop();
        seen = true;
        look(*d);
        if (d->isVisible()) // a look that ended the dialog keeps its result
            d->reject();
    });
    poll.start();
    open();
    return seen;
}

} // namespace walltest
