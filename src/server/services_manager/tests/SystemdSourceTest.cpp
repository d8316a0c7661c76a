// The systemd state source over a private bus, against a stand-in systemd
// object of this test: the states of several units asked for together, and
// one at a time, give the same answers, and a unit whose path went stale is
// asked for again.
#include "PrivateBus.h"
#include "control/SystemSources.h"

#include <devtest/children.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>

using namespace svcmgr;
using namespace std::chrono_literals;

namespace {

QCoreApplication &App()
{
    static int argc = 1;
    static char name[] = "svcmgr_systemd_source_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

QString UnitOf(Service s) { return QString::fromStdWString(Info(s).program) + ".service"; }

// How the stand-in answers for one unit's ActiveState.
struct UnitBehaviour {
    QString state;               // the unit's ActiveState; empty: every Get fails
    bool staleFirstPath = false; // the first path it gave answers no Get (the unit was loaded anew)
};

// Answers LoadUnit with a path per load and Properties.Get of ActiveState;
// counts the loads of each unit.
class StandInSystemd : public QDBusVirtualObject {
public:
    std::map<QString, UnitBehaviour> units;
    std::map<QString, int> loads;

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &m, const QDBusConnection &connection) override
    {
        if (m.member() == "LoadUnit" && m.arguments().size() == 1) {
            const QString unit = m.arguments()[0].toString();
            const int n = ++loads[unit];
            const QString path = QStringLiteral("/org/freedesktop/systemd1/unit/u%1_%2").arg(Key(unit)).arg(n);
            connection.send(m.createReply(QVariant::fromValue(QDBusObjectPath(path))));
            return true;
        }
        if (m.member() == "Get" && m.arguments().size() == 2) {
            for (const auto &[unit, b] : units) {
                const QString prefix = QStringLiteral("/org/freedesktop/systemd1/unit/u%1_").arg(Key(unit));
                if (!m.path().startsWith(prefix))
                    continue;
                const bool stale = b.staleFirstPath && m.path() == prefix + "1";
                if (b.state.isEmpty() || stale)
                    break;
                connection.send(m.createReply(QVariant::fromValue(QDBusVariant(b.state))));
                return true;
            }
            connection.send(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), m.path()));
            return true;
        }
        return false;
    }

private:
    static int Key(const QString &unit) { return static_cast<int>(qHash(unit) % 100000); }
};

class SystemdSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        address_ = "unix:path=" + dir_.filePath("bus");
        daemonPid_ = svcmgrtest::StartPrivateBus(daemon_, dir_.path(), address_);
        ASSERT_GT(daemonPid_, 0);
        ASSERT_TRUE(daemon_.waitForReadyRead(10000));
        bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, "standin-systemd"));
        ASSERT_TRUE(bus_->isConnected());
        ASSERT_TRUE(bus_->registerService("org.freedesktop.systemd1"));
        ASSERT_TRUE(bus_->registerVirtualObject("/org/freedesktop/systemd1", &systemd_, QDBusConnection::SubPath));
    }
    void TearDown() override
    {
        if (bus_) {
            bus_->unregisterObject("/org/freedesktop/systemd1", QDBusConnection::UnregisterTree);
            bus_.reset();
            QDBusConnection::disconnectFromBus("standin-systemd");
        }
        daemon_.terminate();
        daemon_.waitForFinished(5000);
        if (daemonPid_ > 0)
            devtest::EndGroup(daemonPid_);
    }
    // Runs f on a thread of its own (as the poller does) while this thread
    // answers for the stand-in.
    template <class F> auto OffThread(F f)
    {
        auto done = std::async(std::launch::async, std::move(f));
        while (done.wait_for(0ms) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done.get();
    }

    QTemporaryDir dir_;
    QString address_;
    QProcess daemon_;
    pid_t daemonPid_ = -1;
    std::unique_ptr<QDBusConnection> bus_;
    StandInSystemd systemd_;
};

} // namespace

TEST_F(SystemdSource, StatesAskedTogetherMatchThoseAskedOneAtATime)
{
    using S = std::optional<std::string>;
    const struct Case {
        const char *name;
        std::array<bool, kServiceCount> wanted;
        std::array<UnitBehaviour, kServiceCount> units;
        std::array<S, kServiceCount> expect;
    } cases[] = {
        {"all answer",
         {true, true, true},
         {{{"active"}, {"inactive"}, {"activating"}}},
         {"active", "inactive", "activating"}},
        {"only those wanted", {false, true, false}, {{{"active"}, {"failed"}, {"active"}}}, {S{}, "failed", S{}}},
        {"none wanted", {false, false, false}, {{{"active"}, {"active"}, {"active"}}}, {S{}, S{}, S{}}},
        {"one never answers",
         {true, true, true},
         {{{"active"}, {""}, {"deactivating"}}},
         {"active", S{}, "deactivating"}},
        {"a stale path is asked for again",
         {true, true, true},
         {{{"active"}, {"active", true}, {"inactive", true}}},
         {"active", "active", "inactive"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        systemd_.units.clear();
        for (Service s : kAllServices)
            systemd_.units[UnitOf(s)] = c.units[Index(s)];
        // A source of its own per case and per way of asking: each starts
        // from the first path systemd gives.
        systemd_.loads.clear();
        const auto together = OffThread([&] {
            SystemdStateSource source(address_);
            return source.ActiveStates(c.wanted);
        });
        const std::map<QString, int> loadsTogether = systemd_.loads;
        systemd_.loads.clear();
        const auto single = OffThread([&] {
            SystemdStateSource source(address_);
            IStateSource::ActiveStateList out;
            for (Service s : kAllServices)
                if (c.wanted[Index(s)])
                    out[Index(s)] = source.ActiveState(s);
            return out;
        });
        for (Service s : kAllServices) {
            EXPECT_EQ(together[Index(s)], c.expect[Index(s)]) << Index(s);
            EXPECT_EQ(single[Index(s)], c.expect[Index(s)]) << Index(s);
        }
        // The same questions: a unit not wanted is not loaded, an
        // unanswered one is loaded a second time.
        EXPECT_EQ(loadsTogether, systemd_.loads);
    }
}

TEST_F(SystemdSource, APathKeptFromAnEarlierPassIsUsedAgain)
{
    for (Service s : kAllServices)
        systemd_.units[UnitOf(s)] = {"active"};
    const auto passes = OffThread([&] {
        SystemdStateSource source(address_);
        source.ActiveStates({true, true, true});
        return source.ActiveStates({true, true, true});
    });
    for (Service s : kAllServices) {
        EXPECT_EQ(passes[Index(s)], std::optional<std::string>("active"));
        EXPECT_EQ(systemd_.loads[UnitOf(s)], 1);
    }
}
