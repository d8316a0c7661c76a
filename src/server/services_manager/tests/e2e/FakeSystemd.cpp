// A stand-in systemd for the manager's end-to-end tests. Two forms:
//
//   svcmgr_fake_systemd serve <unit folder>
//     owns "org.freedesktop.systemd1" on the bus DBUS_SYSTEM_BUS_ADDRESS
//     names, answers Manager.LoadUnit, StartUnit and StopUnit and the
//     units' "ActiveState" property, and runs a started unit's ExecStart in
//     its WorkingDirectory with INVOCATION_ID set (its User= is not applied:
//     the tests run as root): "activating" until the process runs, "active",
//     "deactivating" after SIGTERM, then "inactive" (or "failed" when it
//     ended by itself with an error). It ends, and stops what it runs, when
//     its standard input closes or it is sent SIGTERM or SIGINT; what it
//     runs is killed should it end any other way (the parent-death signal).
//
//   svcmgr_fake_systemd start|stop <unit>  /  daemon-reload
//     the systemctl form (PLEXA_TEST_SYSTEMCTL): asks the served form over
//     the same bus.
#include <devtest/children.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

const QString kName = QStringLiteral("org.freedesktop.systemd1");
const QString kRoot = QStringLiteral("/org/freedesktop/systemd1");
const QString kManager = QStringLiteral("org.freedesktop.systemd1.Manager");

// systemd's object path escaping of a unit name.
QString UnitPath(const QString &unit)
{
    QString out = kRoot + "/unit/";
    for (const QChar c : unit) {
        const ushort u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
            out += c;
        else
            out += QStringLiteral("_%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return out;
}

// The first word of an ExecStart= line as the unit writer quotes it.
QStringList ExecWords(const QString &line)
{
    QStringList words;
    QString cur;
    bool quoted = false, any = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == '\\' && i + 1 < line.size()) {
                cur += line[++i];
            } else if (c == '"') {
                quoted = false;
            } else if ((c == '%' || c == '$') && i + 1 < line.size() && line[i + 1] == c) {
                cur += c;
                ++i;
            } else {
                cur += c;
            }
        } else if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ' ') {
            if (any || !cur.isEmpty())
                words << cur;
            cur.clear();
            any = false;
        } else {
            cur += c;
        }
    }
    if (any || !cur.isEmpty())
        words << cur;
    return words;
}

struct Unit {
    QString state = QStringLiteral("inactive");
    std::unique_ptr<QProcess> process;
    bool stopping = false;
};

class FakeSystemd : public QDBusVirtualObject {
public:
    FakeSystemd(QString unitDir, QDBusConnection bus) : unitDir_(std::move(unitDir)), bus_(std::move(bus)) {}
    ~FakeSystemd() override { StopAll(); }

    // Ends every unit's process: SIGTERM as a stop does, SIGKILL for one
    // that overruns, each waited for (nothing is left behind when it ends).
    void StopAll()
    {
        for (const auto &unit : units_) {
            QProcess *p = unit->process.get();
            if (!p)
                continue;
            QObject::disconnect(p, nullptr, nullptr, nullptr); // the handlers hold the unit
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(20000)) {
                    p->kill();
                    p->waitForFinished(5000);
                }
            }
            unit->process.reset();
        }
        units_.clear();
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &m, const QDBusConnection &) override
    {
        const QString member = m.member();
        if (m.interface() == kManager && member == "LoadUnit" && m.arguments().size() == 1) {
            Reply(m, {QVariant::fromValue(QDBusObjectPath(UnitPath(m.arguments()[0].toString())))});
            return true;
        }
        if (m.interface() == kManager && (member == "StartUnit" || member == "StopUnit") && !m.arguments().isEmpty()) {
            const QString unit = m.arguments()[0].toString();
            const bool ok = member == "StartUnit" ? Start(unit) : Stop(unit);
            if (!ok) {
                bus_.send(m.createErrorReply(QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"), unit));
                return true;
            }
            Reply(m, {QVariant::fromValue(QDBusObjectPath(kRoot + "/job/1"))});
            return true;
        }
        if (m.interface() == "org.freedesktop.DBus.Properties" && member == "Get" && m.arguments().size() == 2 &&
            m.arguments()[1].toString() == "ActiveState") {
            QString state = QStringLiteral("inactive");
            for (auto it = units_.begin(); it != units_.end(); ++it)
                if (UnitPath(it.key()) == m.path())
                    state = it.value()->state;
            Reply(m, {QVariant::fromValue(QDBusVariant(state))});
            return true;
        }
        return false;
    }

private:
    void Reply(const QDBusMessage &m, const QList<QVariant> &args) { bus_.send(m.createReply(args)); }

    Unit &Of(const QString &name)
    {
        auto &u = units_[name];
        if (!u)
            u = std::make_shared<Unit>();
        return *u;
    }

    bool Start(const QString &name)
    {
        QFile file(unitDir_ + "/" + name);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QString exec, dir;
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QString line = in.readLine();
            if (line.startsWith("ExecStart="))
                exec = line.mid(10);
            else if (line.startsWith("WorkingDirectory="))
                dir = line.mid(17).replace("%%", "%");
        }
        Unit &u = Of(name);
        if (u.process)
            return true; // already running
        const QStringList words = ExecWords(exec);
        if (words.isEmpty())
            return false;
        u.state = QStringLiteral("activating");
        u.stopping = false;
        u.process = std::make_unique<QProcess>();
        QProcess *p = u.process.get();
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->setWorkingDirectory(dir);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("INVOCATION_ID", QStringLiteral("fake-%1").arg(name));
        p->setProcessEnvironment(env);
        // Killed should this stand-in end without stopping it (it is itself
        // killed by the test); started from the main thread, which lives as
        // long as the process.
        p->setChildProcessModifier([] { devtest::DieWithParent(); });
        auto unit = units_[name];
        QObject::connect(p, &QProcess::started, [unit] { unit->state = QStringLiteral("active"); });
        QObject::connect(p, &QProcess::finished, [unit](int code, QProcess::ExitStatus) {
            unit->state = unit->stopping || code == 0 ? QStringLiteral("inactive") : QStringLiteral("failed");
            unit->process.release()->deleteLater();
        });
        QObject::connect(p, &QProcess::errorOccurred, [unit](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart) {
                unit->state = QStringLiteral("failed");
                unit->process.release()->deleteLater();
            }
        });
        p->start(words.first(), words.mid(1));
        return true;
    }

    bool Stop(const QString &name)
    {
        Unit &u = Of(name);
        if (u.process && !u.stopping) {
            u.stopping = true;
            u.state = QStringLiteral("deactivating");
            u.process->terminate(); // SIGTERM, as KillSignal= says
        }
        return true;
    }

    QString unitDir_;
    QDBusConnection bus_;
    QMap<QString, std::shared_ptr<Unit>> units_;
};

int Serve(const QString &unitDir)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "fake systemd: no bus\n");
        return 1;
    }
    FakeSystemd systemd(unitDir, bus);
    if (!bus.registerVirtualObject(kRoot, &systemd, QDBusConnection::SubPath) || !bus.registerService(kName)) {
        std::fprintf(stderr, "fake systemd: cannot own %s\n", qPrintable(kName));
        return 1;
    }
    // A stop asked by signal ends the units as the closed input does.
    static int wake[2] = {-1, -1};
    if (::pipe(wake) != 0)
        return 1;
    struct sigaction sa {};
    sa.sa_handler = [](int) {
        const char c = 0;
        [[maybe_unused]] const ssize_t n = ::write(wake[1], &c, 1);
    };
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    QSocketNotifier stop(wake[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[64];
        if (::read(STDIN_FILENO, buf, sizeof buf) <= 0)
            QCoreApplication::quit();
    });
    std::printf("ready\n");
    std::fflush(stdout);
    const int rc = QCoreApplication::exec();
    systemd.StopAll();
    return rc;
}

int Control(const QString &verb, const QString &unit)
{
    if (verb == "daemon-reload")
        return 0;
    QDBusConnection bus = QDBusConnection::systemBus();
    QDBusMessage call = QDBusMessage::createMethodCall(kName, kRoot, kManager, verb == "start" ? "StartUnit" : "StopUnit");
    call << unit << QStringLiteral("replace");
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == "serve")
        return Serve(args[2]);
    if (args.size() == 2 && args[1] == "daemon-reload")
        return 0;
    if (args.size() == 3 && (args[1] == "start" || args[1] == "stop"))
        return Control(args[1], args[2]);
    std::fprintf(stderr, "usage: svcmgr_fake_systemd serve <unit folder> | start|stop <unit> | daemon-reload\n");
    return 2;
}
