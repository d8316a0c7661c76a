// Real state source, init statuses and command runner (see SystemSources.h).
#include "control/SystemSources.h"

#include "settings/Settings.h"

#include <QCL_CommonHelper/Process.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <plexa_os/Service.h>
#include <service_runner.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QUuid>

namespace svcmgr {

namespace {
// Asks systemd over D-Bus for unit states, reads and writes init statuses in the settings file,
// and starts a service's program with a command option. A state query takes two steps: UnitPath
// has systemd load the unit and caches its object path by service index, then a property read on
// that path fetches ActiveState. A failed read clears the cached path, so the next attempt
// resolves it afresh. The cache has no lock, so calls on one SystemdStateSource must not overlap
// between threads.
const QString kSystemd = QStringLiteral("org.freedesktop.systemd1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/systemd1");
const QString kManagerIface = QStringLiteral("org.freedesktop.systemd1.Manager");
const QString kUnitIface = QStringLiteral("org.freedesktop.systemd1.Unit");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

QString UnitName(Service service) { return QString::fromStdWString(Info(service).program) + ".service"; }
} // namespace

// Qt keeps connections in a process-wide table by name. The random UUID gives each source its own
// entry, so destroying one source cannot disconnect another. Nothing is opened here.
SystemdStateSource::SystemdStateSource(QString busAddress, int callTimeoutMs)
    : address_(std::move(busAddress)), timeoutMs_(callTimeoutMs), connectionName_("svcmgr-" + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

SystemdStateSource::~SystemdStateSource() { QDBusConnection::disconnectFromBus(connectionName_); }

// connectToBus returns the existing connection when the name is already known, so calling this for
// each request does not open a new one.
QDBusConnection SystemdStateSource::Bus()
{
    return address_.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, connectionName_)
                              : QDBusConnection::connectToBus(address_, connectionName_);
}

bool SystemdStateSource::IsInstalled(Service service)
{
    svcrun::ServiceProgramTexts texts;
    texts.name = shared::UTF16ToUTF8(Info(service).program);
    return plexa::os::IsServiceInstalled(svcrun::Definition(texts));
}

std::optional<QString> SystemdStateSource::UnitPath(Service service)
{
    // A reference into the cache: the assignment further down stores the path for later calls. An
    // empty string means not known yet.
    QString &path = paths_[Index(service)];
    if (!path.isEmpty())
        return path;
    QDBusConnection bus = Bus();
    if (!bus.isConnected())
        return std::nullopt;
    // LoadUnit, unlike GetUnit, also answers for a unit systemd does not hold in memory, such as a
    // stopped one.
    QDBusMessage call = QDBusMessage::createMethodCall(kSystemd, kManagerPath, kManagerIface, "LoadUnit");
    call << UnitName(service);
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs_);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    path = qvariant_cast<QDBusObjectPath>(reply.arguments().first()).path();
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

namespace {
QDBusMessage ActiveStateCall(const QString &path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kSystemd, path, kProperties, "Get");
    call << kUnitIface << QStringLiteral("ActiveState");
    return call;
}

std::optional<std::string> ActiveStateOf(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // Properties.Get wraps its result in a D-Bus variant, so the value is unwrapped twice before
    // it is read as text.
    const QVariant v = qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
    return v.toString().toStdString();
}
} // namespace

std::optional<std::string> SystemdStateSource::ActiveState(Service service) { return AskActiveState(service, 0); }

std::optional<std::string> SystemdStateSource::AskActiveState(Service service, int firstAttempt)
{
    // Starting at 0 allows two reads, starting at 1 only one. With nothing cached, two failing
    // rounds make four blocking calls (LoadUnit and Get, twice), about 4 s at the default timeout
    // of 1000 ms.
    for (int attempt = firstAttempt; attempt < 2; ++attempt) {
        const auto path = UnitPath(service);
        if (!path)
            return std::nullopt;
        QDBusConnection bus = Bus();
        if (auto state = ActiveStateOf(bus.call(ActiveStateCall(*path), QDBus::Block, timeoutMs_)))
            return state;
        paths_[Index(service)].clear(); // the unit may have been loaded anew
    }
    return std::nullopt;
}

IStateSource::ActiveStateList SystemdStateSource::ActiveStates(const std::array<bool, kServiceCount> &wanted)
{
    // Every question is sent before the first answer is waited for: the
    // bus's thread and this one wake once for the lot, not once a unit. An
    // unanswered one is asked again on its own, as ActiveState does.
    ActiveStateList out;
    // A slot stays empty for a service that is not wanted or has no path; its entry in the result
    // then stays empty too.
    std::array<std::optional<QDBusPendingCall>, kServiceCount> asked;
    for (Service service : kAllServices) {
        if (!wanted[Index(service)])
            continue;
        if (const auto path = UnitPath(service))
            asked[Index(service)] = Bus().asyncCall(ActiveStateCall(*path), timeoutMs_);
    }
    for (Service service : kAllServices) {
        const int i = Index(service);
        if (!asked[i])
            continue;
        asked[i]->waitForFinished();
        out[i] = ActiveStateOf(asked[i]->reply());
        if (!out[i]) {
            paths_[i].clear();
            // The batched question counts as attempt 0, so a service gets two reads here just as
            // in ActiveState.
            out[i] = AskActiveState(service, 1);
        }
    }
    return out;
}

std::wstring SettingsInitStatus::InitStatus(Service service)
{
    // The result of the read is not checked; value starts empty, so it stays empty if the read
    // leaves it alone.
    std::wstring value;
    settings::ReadConfigValue(Info(service).initKey, L"", settings::kSettingsFile, value);
    return value;
}

bool SettingsInitStatus::MarkStarting(Service service)
{
    return settings::WriteConfigValue(settings::kSettingsFile, Info(service).initKey, L"0");
}

ProgramRunner::ProgramRunner(std::wstring folder) : folder_(std::move(folder)) {}

bool ProgramRunner::Run(Service service, Command command)
{
    // Plain concatenation: without its trailing '/', a folder "/opt/x" and a program "prog" would
    // give "/opt/xprog".
    const std::wstring program = folder_ + Info(service).program;
    // The command line is split into arguments, never given to a shell; the
    // program path is quoted so a folder with blanks stays one argument.
    const std::wstring line = L"\"" + program + L"\" " + CommandOption(command);
    return shared::win32::RunAppWithCommand(program.c_str(), line.c_str(), nullptr);
}

} // namespace svcmgr
