// The manager's real sources: unit states from systemd over the system bus
// (org.freedesktop.systemd1), the installed test from the unit file of each
// service, init statuses from the shared settings file, and the services'
// own programs beside the manager as the command runner.
#pragma once

#include "control/Interfaces.h"

#include <QDBusConnection>
#include <QString>

#include <array>
#include <mutex>

namespace svcmgr {

// The bus connection is made on first use by the calling thread (the
// poller's) and kept; each unit's object path is kept once systemd gave it
// and asked for again when a property read fails.
class SystemdStateSource : public IStateSource {
public:
    // busAddress empty: the system bus (DBUS_SYSTEM_BUS_ADDRESS or the
    // standard socket); tests give their private bus's address.
    explicit SystemdStateSource(QString busAddress = {}, int callTimeoutMs = 1000);
    ~SystemdStateSource() override;
    bool IsInstalled(Service service) override;
    std::optional<std::string> ActiveState(Service service) override;
    ActiveStateList ActiveStates(const std::array<bool, kServiceCount> &wanted) override;

private:
    // ActiveState's attempts from firstAttempt on (0 or 1; the second one
    // asks systemd for the unit's path again).
    std::optional<std::string> AskActiveState(Service service, int firstAttempt);
    std::optional<QString> UnitPath(Service service);
    QDBusConnection Bus();
    QString address_;
    int timeoutMs_;
    QString connectionName_;
    std::array<QString, kServiceCount> paths_;
};

class SettingsInitStatus : public IInitStatusSource {
public:
    std::wstring InitStatus(Service service) override;
    [[nodiscard]] bool MarkStarting(Service service) override;
};

// Runs "<folder>/<program> <option>" with an argument list and no shell,
// without waiting (the child is reaped in the background).
class ProgramRunner : public ICommandRunner {
public:
    explicit ProgramRunner(std::wstring folder); // with a trailing '/'
    bool Run(Service service, Command command) override;

private:
    std::wstring folder_;
};

} // namespace svcmgr
