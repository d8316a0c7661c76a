// The preview windows (see PreviewWindows.h).
#include "PreviewWindows.h"

#include "EchoPainting.h"

#include <QEvent>
#include <QPainter>
#include <QTimerEvent>

namespace wallview {

// Shows live echo pictures in bound widgets by painting over them from an event filter. Bind makes
// an entry and installs the filter, Deliver puts a batch's pictures into matching entries and asks
// for a repaint, and the filter draws them when that paint event arrives. Methods that touch
// entries first sweep out those whose widget is gone, so their loops use the guarded pointer
// without a check.
void CPreviewWindows::DropDead()
{
    m_entries.remove_if([](const Entry &e) { return e.widget.isNull(); });
}

void CPreviewWindows::Bind(QWidget *widget, const std::wstring &signalId)
{
    DropDead();
    if (!widget)
        return;
    // The old entry goes with its picture, so a rebound widget cannot show the former signal's
    // image. A widget has at most one entry, hence the break.
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->widget == widget) {
            m_entries.erase(it);
            break;
        }
    widget->removeEventFilter(this);
    if (signalId.empty() || signalId == L"NULL") {
        widget->update();
        return;
    }
    m_entries.push_back(Entry{widget, signalId, nullptr, {}});
    widget->installEventFilter(this);
}

void CPreviewWindows::Deliver(const EchoBatch &batch)
{
    DropDead();
    if (!batch)
        return;
    for (Entry &e : m_entries) {
        // A signal missing from the batch keeps its earlier picture and arrival time, so it can
        // still go stale.
        const auto it = batch->find(e.signalId);
        if (it == batch->end())
            continue;
        e.picture = it->second;
        e.at = EchoClock::now();
        e.widget->update();
        // One timer serves the whole list; 0 means that none is running.
        if (m_staleTimer == 0)
            m_staleTimer = startTimer(kEchoStaleCheckMs);
    }
}

int CPreviewWindows::DropStale(EchoClock::time_point now)
{
    DropDead();
    return SweepStaleEchoPictures(
        *this, m_staleTimer, m_entries, now,
        [](const Entry &e) -> std::optional<EchoClock::time_point> {
            if (!e.picture)
                return std::nullopt;
            return e.at;
        },
        [](Entry &e) {
            e.picture.reset();
            e.widget->update();
        });
}

void CPreviewWindows::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_staleTimer) {
        DropStale(EchoClock::now());
        return;
    }
    QObject::timerEvent(event);
}

void CPreviewWindows::ClearPictures()
{
    DropDead();
    for (Entry &e : m_entries) {
        e.picture.reset();
        e.widget->update();
    }
}

std::size_t CPreviewWindows::Count()
{
    DropDead();
    return m_entries.size();
}

bool CPreviewWindows::HasPicture(QWidget *widget) const
{
    for (const Entry &e : m_entries)
        if (e.widget == widget)
            return e.picture && !e.picture->empty();
    return false;
}

bool CPreviewWindows::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Paint)
        return false;
    for (const Entry &e : m_entries) {
        if (e.widget != watched)
            continue;
        if (!e.picture || e.picture->empty())
            return false;
        // Returning true ends the event here, so the widget's own paint handler does not run over
        // the picture; false lets it paint itself.
        QPainter p(e.widget.data());
        return DrawEchoPictureFitted(p, e.widget->rect(), *e.picture);
    }
    return false;
}

} // namespace wallview
