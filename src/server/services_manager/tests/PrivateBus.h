// A private session bus for a test: a dbus-daemon on a socket in the test's
// folder, in a process group the test owns (ended with it whatever becomes of
// it). The daemon makes its folder of transient services in $XDG_RUNTIME_DIR
// and looks for services in $XDG_DATA_HOME: both are the test's folder, so
// nothing of it lands in the home or runtime folders of whoever runs the test.
#pragma once

#include <devtest/children.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace svcmgrtest {

// The daemon's process id, or 0 or less when it did not start.
inline pid_t StartPrivateBus(QProcess &daemon, const QString &folder, const QString &address)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder);
    daemon.setProcessEnvironment(env);
    return devtest::StartOwned(daemon, 5000, QStringLiteral("dbus-daemon"),
                               QStringList{QStringLiteral("--session"), QStringLiteral("--nofork"),
                                           QStringLiteral("--address=") + address,
                                           QStringLiteral("--print-address")});
}

} // namespace svcmgrtest
