// The PC's sleep and wake as the frame takes them: the system bus's sleep
// signal (logind's PrepareForSleep: true before sleeping, false after
// waking) turned into two Qt signals. Without a system bus there are no
// power events (logged once). The frame listens to the signals only, so
// tests drive it without a bus (CMainFrame::OnPowerSuspend/OnPowerResume).
#pragma once

#include <QObject>
#include <QString>

namespace explorer {

class CPowerEvents : public QObject {
    Q_OBJECT
public:
    // bus: the connection to listen on (the system bus when not given).
    explicit CPowerEvents(QObject *parent = nullptr, const QString &busName = QString());
    // False when the system bus or its sleep signal cannot be reached.
    bool IsConnected() const { return m_connected; }

signals:
    void suspending();
    void resumed();

private slots:
    void OnPrepareForSleep(bool start);

private:
    bool m_connected = false;
};

} // namespace explorer
