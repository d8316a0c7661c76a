// The request worker: order, answers on the context's thread, dropped
// answers once the context is gone, the bounded stop.
#include <QCL_PluginKit/RequestWorker.h>

#include "KitTestApp.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

QCoreApplication &App() { return kittest::App(); }

// Processes events until `done` holds or 10 s pass.
template <class F> bool SpinUntil(F done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TEST(RequestWorker, RunsInOrderOffTheGuiThreadAndAnswersOnIt)
{
    App();
    QObject context;
    pluginkit::RequestWorker worker(&context, L"test");
    std::vector<int> order;
    std::vector<bool> onGui;
    std::atomic<bool> workOffGui{true};
    const auto gui = std::this_thread::get_id();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(worker.Post<int>(
            [i, gui, &workOffGui] {
                if (std::this_thread::get_id() == gui)
                    workOffGui = false;
                return i;
            },
            [&, gui](int v) {
                order.push_back(v);
                onGui.push_back(std::this_thread::get_id() == gui);
            }));
    ASSERT_TRUE(SpinUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(onGui, std::vector<bool>(5, true));
    EXPECT_TRUE(workOffGui);
}

// An owner that posts its next request from the answer of the last one (a
// plan run does): each request is taken up while the thread looks for it
// after the last one, and the chain runs in order.
TEST(RequestWorker, RequestsPostedFromTheirAnswersRunAsAChainInOrder)
{
    App();
    QObject context;
    pluginkit::RequestWorker worker(&context, L"test");
    constexpr int kLinks = 60;
    std::vector<int> answered;
    std::function<void(int)> post = [&](int i) {
        ASSERT_TRUE(worker.Post<int>([i] { return i; },
                                     [&](int v) {
                                         answered.push_back(v);
                                         if (v + 1 < kLinks)
                                             post(v + 1);
                                     }));
    };
    post(0);
    ASSERT_TRUE(SpinUntil([&] { return answered.size() == static_cast<std::size_t>(kLinks); }));
    std::vector<int> expected(kLinks);
    for (int i = 0; i < kLinks; ++i)
        expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(answered, expected);
    EXPECT_TRUE(SpinUntil([&] { return !worker.Busy(); }));
}

// A caller that waits for the worker to be idle before it reads what the
// answers set (the tests of every dialog do) must find them applied.
TEST(RequestWorker, AnAnswerNotYetAppliedKeepsTheWorkerPendingUntilItIsAppliedOrDropped)
{
    App();
    auto context = std::make_unique<QObject>();
    pluginkit::RequestWorker worker(context.get(), L"test");
    bool applied = false;
    std::size_t pendingInApply = 99;
    ASSERT_TRUE(worker.Post<int>([] { return 1; },
                                 [&](int) {
                                     applied = true;
                                     pendingInApply = worker.Pending();
                                 }));
    // A request queued after it has run: the first one's answer was posted
    // and waits in the GUI thread's queue, which nothing processes here.
    std::atomic<bool> after{false};
    ASSERT_TRUE(worker.Post([&] { after = true; }));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end && !(after && worker.Pending() <= 1))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(worker.Pending(), 1u);
    EXPECT_FALSE(applied);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(applied);
    EXPECT_EQ(pendingInApply, 0u); // an answer's own apply sees it done
    EXPECT_EQ(worker.Pending(), 0u);

    // Dropped with its context: counted no more.
    std::promise<void> ran;
    ASSERT_TRUE(worker.Post<int>(
        [&] {
            ran.set_value();
            return 2;
        },
        [](int) {}));
    ran.get_future().wait();
    after = false;
    ASSERT_TRUE(worker.Post([&] { after = true; }));
    while (std::chrono::steady_clock::now() < end && !(after && worker.Pending() <= 1))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(worker.Pending(), 1u);
    context.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(SpinUntil([&] { return worker.Pending() == 0; }));
}

// A dialog reads Busy() right after an answer to tell whether a later click
// asked for anything: once the last answer is applied the worker is idle,
// while its thread may still be unwinding the request.
TEST(RequestWorker, TheWorkerIsIdleOnceItsLastAnswerIsAppliedWhileItsThreadStillUnwinds)
{
    App();
    QObject context;
    std::promise<void> release;
    pluginkit::RequestWorker worker(&context, L"test");
    // The request's captures go after its answer is posted; this one holds
    // the thread there until the test lets it go.
    struct HeldUnwind {
        std::shared_future<void> go;
        ~HeldUnwind()
        {
            if (go.valid())
                go.wait();
        }
    };
    auto held = std::make_shared<HeldUnwind>();
    held->go = release.get_future().share();
    bool applied = false;
    ASSERT_TRUE(worker.Post<int>([held = std::move(held)] { return 1; }, [&](int) { applied = true; }));
    ASSERT_TRUE(SpinUntil([&] { return applied; }));
    EXPECT_FALSE(worker.Busy());
    EXPECT_EQ(worker.Pending(), 0u);
    release.set_value();
    // A request posted now still runs and answers.
    bool second = false;
    ASSERT_TRUE(worker.Post<int>([] { return 2; }, [&](int) { second = true; }));
    EXPECT_TRUE(SpinUntil([&] { return second && !worker.Busy(); }));
}

TEST(RequestWorker, AnAnswerForAContextThatIsGoneIsDropped)
{
    App();
    auto context = std::make_unique<QObject>();
    pluginkit::RequestWorker worker(context.get(), L"test");
    std::promise<void> ran;
    bool applied = false;
    worker.Post<int>(
        [&] {
            ran.set_value();
            return 1;
        },
        [&](int) { applied = true; });
    ran.get_future().wait();
    context.reset();
    // Let a queued answer (if any) be delivered.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(applied);
}

// The context deleted on its thread just as the worker hands it the answer,
// many times over: the answer reaches a live context or nothing (the worker
// once posted to a context freed under it).
TEST(RequestWorker, AContextDeletedWhileItsAnswerIsHandedOverIsNeverTouched)
{
    App();
    int applied = 0;
    for (int i = 0; i < 1000; ++i) {
        auto context = std::make_unique<QObject>();
        pluginkit::RequestWorker worker(context.get(), L"test");
        std::promise<void> ran;
        worker.Post<int>(
            [&] {
                ran.set_value();
                return 1;
            },
            [&](int) { ++applied; });
        ran.get_future().wait();
        context.reset();
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(applied, 0);
}

TEST(RequestWorker, AStopOverrunningItsBoundDropsTheQueueAndTheRunningRequestEndsLater)
{
    App();
    QObject context;
    auto worker = std::make_unique<pluginkit::RequestWorker>(&context, L"test");
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> open = gate->get_future().share();
    auto runs = std::make_shared<std::atomic<int>>(0);
    std::promise<void> started;
    worker->Post([open, runs, &started] {
        started.set_value();
        open.wait();
        ++*runs;
    });
    worker->Post([runs] { *runs += 10; });
    started.get_future().wait();
    EXPECT_EQ(worker->Pending(), 2u);
    EXPECT_FALSE(worker->Stop(std::chrono::milliseconds(50)));
    EXPECT_FALSE(worker->Post([] {})); // stopped: nothing more is queued
    const pluginkit::RequestWorker::Probe probe = worker->EndProbe();
    worker.reset(); // nothing the running request holds goes with it
    gate->set_value();
    ASSERT_TRUE(SpinUntil([&] { return probe(); }));
    EXPECT_EQ(*runs, 1); // the queued request was dropped, not run
}

TEST(RequestWorker, AStopWithinItsBoundJoins)
{
    App();
    QObject context;
    pluginkit::RequestWorker worker(&context, L"test");
    std::promise<void> ran;
    worker.Post([&] { ran.set_value(); });
    ran.get_future().wait();
    EXPECT_TRUE(worker.Stop(std::chrono::seconds(10)));
    EXPECT_TRUE(worker.EndProbe()());
    EXPECT_TRUE(worker.Stop()); // a second stop is harmless
}

} // namespace
