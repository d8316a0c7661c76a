// The sleep signal of the system bus.
#include "frame/PowerEvents.h"

#include <QCL_CommonHelper/LogHelper.h>

#include <QDBusConnection>

#include <atomic>

namespace explorer {

CPowerEvents::CPowerEvents(QObject *parent, const QString &busName) : QObject(parent)
{
    QDBusConnection bus = busName.isEmpty() ? QDBusConnection::systemBus() : QDBusConnection(busName);
    // Only logind's own signal counts: the name's owner is checked by the bus library.
    m_connected = bus.isConnected() &&
                  bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                              QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                              SLOT(OnPrepareForSleep(bool)));
    static std::atomic<bool> logged{false};
    if (!m_connected && !logged.exchange(true))
        LogHelper::GetInstance()->Info(L"CPowerEvents", __LINE__,
                                       L"no system bus: the client does not restart after the PC wakes");
}

void CPowerEvents::OnPrepareForSleep(bool start)
{
    if (start)
        emit suspending();
    else
        emit resumed();
}

} // namespace explorer
