// The wait box over a worker that connects and logs in through the client
// core against the real master: the box answers the worker's code (0, the
// connection failure's, the login's), and Escape ends it early with
// STILL_ACTIVE while the worker goes on and finishes later on its own.
#include "MasterFixture.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_SoftwareUI/SUIAutoProgress.h>

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

using namespace e2e;

namespace {

// The connection outcome reported by the client core on its network thread.
struct ConnectOutcome {
    std::mutex lock;
    std::condition_variable changed;
    std::optional<unsigned> status;
} g_outcome;

void OnConnected(unsigned status, unsigned, const wchar_t *, std::uintptr_t)
{
    std::lock_guard<std::mutex> g(g_outcome.lock);
    if (!g_outcome.status)
        g_outcome.status = status;
    g_outcome.changed.notify_all();
}

// The worker: connect, wait for the callback, log in. Its code: 0 on
// success, the connection failure's status, or the login's status.
int ConnectAndLogin(int port, const std::wstring &password, std::shared_future<void> gate)
{
    if (gate.valid())
        gate.wait();
    unsigned status = 99;
    const std::wstring address = L"Kandor://127.0.0.1:" + std::to_wstring(port) + L"/MsgPort=0";
    const std::uint64_t started = Connect2Server(&status, address, 8989);
    if (plexa::protocol::ResultStatus(started) != 0 || status != kConnecting)
        return static_cast<int>(plexa::protocol::ResultStatus(started) ? plexa::protocol::ResultStatus(started) : status);
    std::unique_lock<std::mutex> g(g_outcome.lock);
    if (!g_outcome.changed.wait_for(g, std::chrono::seconds(30), [] { return g_outcome.status.has_value(); }))
        return -2;
    const unsigned connected = *g_outcome.status;
    g.unlock();
    if (connected != 0)
        return static_cast<int>(connected);
    MASTER_SYSTEM_INFO reply;
    return static_cast<int>(plexa::protocol::ResultStatus(Login2Server(kAdmin, password, L"e2e", &reply)));
}

// Runs the worker on a thread of its own and hands its result over as a future.
struct Worker {
    std::promise<int> result;
    std::shared_future<int> future = result.get_future().share();
    std::thread thread;
    Worker(int port, std::wstring password, std::shared_future<void> gate = {})
        : thread([this, port, password, gate] { result.set_value(ConnectAndLogin(port, password, gate)); })
    {
    }
    ~Worker()
    {
        if (thread.joinable())
            thread.join();
    }
};

class WaitBoxE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::App();
        std::signal(SIGPIPE, SIG_IGN);
        {
            std::lock_guard<std::mutex> g(g_outcome.lock);
            g_outcome.status.reset();
        }
        ASSERT_TRUE(master.Start("")) << (master.service ? master.service->Output() : "");
        InitConnection(&OnConnected, 1);
    }
    void TearDown() override { UnitConnection(); }
    MasterProcess master;
};

TEST_F(WaitBoxE2E, AGoodLoginAnswersZero)
{
    Worker worker(master.port, kAdminPwd);
    EXPECT_EQ(TrackSUIProgressWnd(worker.future, L"Logging in...", nullptr), 0);
}

TEST_F(WaitBoxE2E, ARefusedPasswordAnswersTheLoginsCode)
{
    Worker worker(master.port, L"not the password");
    const int code = TrackSUIProgressWnd(worker.future, L"Logging in...", nullptr);
    EXPECT_NE(code, 0);
    EXPECT_NE(code, ui::STILL_ACTIVE);
    MASTER_SYSTEM_INFO reply;
    // The same refusal as a direct login gives.
    EXPECT_EQ(static_cast<unsigned>(code),
              plexa::protocol::ResultStatus(Login2Server(kAdmin, L"not the password", L"e2e", &reply)));
}

TEST_F(WaitBoxE2E, WithTheMasterGoneTheConnectionFailureIsAnswered)
{
    const int port = master.port;
    master.Kill();
    Worker worker(port, kAdminPwd);
    const int code = TrackSUIProgressWnd(worker.future, L"Connecting...", nullptr);
    EXPECT_NE(code, 0);
    EXPECT_NE(code, ui::STILL_ACTIVE);
    std::lock_guard<std::mutex> g(g_outcome.lock);
    ASSERT_TRUE(g_outcome.status.has_value());
    EXPECT_EQ(static_cast<unsigned>(code), *g_outcome.status);
}

TEST_F(WaitBoxE2E, EscapeEndsTheBoxEarlyAndTheWorkerFinishesAfterwards)
{
    std::promise<void> open;
    Worker worker(master.port, kAdminPwd, open.get_future().share());
    QTimer::singleShot(200, [] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &esc);
        }
    });
    EXPECT_EQ(TrackSUIProgressWnd(worker.future, L"Connecting...", nullptr), ui::STILL_ACTIVE);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    open.set_value(); // the worker only now connects and logs in
    ASSERT_EQ(worker.future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(worker.future.get(), 0);
}

} // namespace
