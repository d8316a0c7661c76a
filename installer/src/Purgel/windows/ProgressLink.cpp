/*
 * Carries a worker's progress notes, warnings and closing code to the progress window through a
 * guarded pointer, which turns null once the window is destroyed; each call then does nothing.
 */
#include "windows/ProgressLink.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace purgel {

void ProgressLink::PostProgress(std::unique_ptr<ProgressReport> note)
{
    // A window already gone frees the note here, through the unique_ptr.
    if (DlgPurgelProgress *window = m_window.data())
        QCoreApplication::postEvent(window, new ProgressEvent(std::move(note)));
}

void ProgressLink::ShowBox(const std::wstring &title, const std::wstring &message)
{
    DlgPurgelProgress *window = m_window.data();
    if (!window)
        return;
    auto show = [window, title, message] { ShowWarningBox(window, title, message, false); };
    // A blocking queued call to the caller's own thread would deadlock, so the window's thread
    // runs it directly.
    if (QThread::currentThread() == window->thread())
        show();
    else
        QMetaObject::invokeMethod(window, show, Qt::BlockingQueuedConnection);
}

void ProgressLink::Close(int code)
{
    if (DlgPurgelProgress *window = m_window.data())
        QMetaObject::invokeMethod(
            window, [window, code] { window->done(code); }, Qt::QueuedConnection);
}

} // namespace purgel
