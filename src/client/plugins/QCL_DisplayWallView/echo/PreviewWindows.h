// The preview windows (CPreviewWindows): widgets outside the wall view (the
// signal pane's preview) bound to a signal whose live echo picture they
// show. The binding is kept by a guarded pointer: a widget that is gone is
// dropped at the next look, never drawn into. The picture is painted from
// the widget's own paint event (an event filter) over its whole area, its
// proportions kept and centred, black beside it; a widget without a picture
// paints as it always does. A picture older than kEchoPictureStaleAfter is
// dropped (the preview service stalled): the widget paints as without one.
//
// GUI thread only.
#pragma once

#include "EchoStaleness.h"
#include "EchoWorker.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <list>
#include <string>

namespace wallview {

class CPreviewWindows : public QObject {
public:
    // Binds the widget to the signal (replacing an earlier binding); an
    // empty id or "NULL" ends its echo.
    void Bind(QWidget *widget, const std::wstring &signalId);
    // Hands the batch's pictures to the widgets bound to their signals.
    void Deliver(const EchoBatch &batch);
    // Every widget's picture dropped (echo off).
    void ClearPictures();
    // The live bindings (dead ones dropped first).
    std::size_t Count();
    bool HasPicture(QWidget *widget) const;
    // Drops every picture older than kEchoPictureStaleAfter at `now` (a
    // timer asks each second while a widget holds one); the count dropped.
    int DropStale(EchoClock::time_point now);
    bool StaleTimerRunning() const { return m_staleTimer != 0; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    struct Entry {
        QPointer<QWidget> widget;
        std::wstring signalId;
        EchoImage picture;
        EchoClock::time_point at; // when the picture came
    };
    void DropDead();
    std::list<Entry> m_entries;
    int m_staleTimer = 0;
};

} // namespace wallview
