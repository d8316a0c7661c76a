// The request worker: a thread over a queue of closures. The state is shared
// with the thread so a thread left running past its stop bound never touches
// freed memory.
//
// An owner often posts its next request right after the answer of the last
// one (a plan run posts each step from the answer of the step before): the
// thread looks for it for a short while before it sleeps, since waking a
// sleeping thread on another core can cost more than a short request itself
// on a machine whose idle cores sleep deeply (a virtual machine's do). The
// look yields the core to any other thread that wants it.
#include <QCL_PluginKit/RequestWorker.h>

#include <QCL_CommonHelper/LogHelper.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace pluginkit {

namespace {
// How long the thread looks for a next request before it sleeps.
constexpr std::chrono::microseconds kLookBeforeSleep{200};
} // namespace

struct RequestWorker::State {
    std::mutex lock;
    // Counts posts and the stop, so the look before sleeping reads no lock.
    std::atomic<std::uint64_t> changes{0};
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void()>> queue;
    bool running = false; // a request is being executed
    std::size_t answers = 0; // answers posted and not yet applied or dropped
    bool stopping = false;
    bool ended = false;
    std::thread thread;

    void Run()
    {
        std::unique_lock<std::mutex> g(lock);
        for (;;) {
            if (queue.empty() && !stopping) {
                const std::uint64_t seen = changes.load();
                g.unlock();
                const auto until = std::chrono::steady_clock::now() + kLookBeforeSleep;
                while (changes.load() == seen && std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
                g.lock();
            }
            wake.wait(g, [this] { return stopping || !queue.empty(); });
            if (stopping)
                break;
            std::function<void()> work = std::move(queue.front());
            queue.pop_front();
            running = true;
            g.unlock();
            try {
                work();
            } catch (const std::exception &e) {
                LogHelper::GetInstance()->Error(L"RequestWorker::Run", __LINE__,
                                                L"A request threw: {}", std::string(e.what()));
            } catch (...) {
                LogHelper::GetInstance()->Error(L"RequestWorker::Run", __LINE__, L"A request threw");
            }
            work = nullptr;
            g.lock();
            running = false;
            idle.notify_all();
        }
        queue.clear();
        ended = true;
        idle.notify_all();
    }
};

RequestWorker::RequestWorker(QObject *context, std::wstring name)
    : m_gate(std::make_shared<AnswerGate>()), m_state(std::make_shared<State>()), m_name(std::move(name))
{
    if (context) {
        m_gate->target = context;
        // Runs on the context's thread, inside its destruction: an answer
        // being posted by the worker holds the gate's lock until it is posted.
        m_contextGone = QObject::connect(context, &QObject::destroyed, [gate = m_gate] { gate->Close(); });
    }
    auto state = m_state;
    state->thread = std::thread([state] { state->Run(); });
}

RequestWorker::~RequestWorker()
{
    Stop();
    QObject::disconnect(m_contextGone);
}

bool RequestWorker::Post(std::function<void()> work)
{
    if (!work)
        return false;
    std::lock_guard<std::mutex> g(m_state->lock);
    if (m_state->stopping)
        return false;
    m_state->queue.push_back(std::move(work));
    ++m_state->changes;
    m_state->wake.notify_one();
    return true;
}

std::size_t RequestWorker::Pending() const
{
    std::lock_guard<std::mutex> g(m_state->lock);
    return m_state->queue.size() + (m_state->running ? 1 : 0) + m_state->answers;
}

std::shared_ptr<void> RequestWorker::HoldAnswer(const std::shared_ptr<State> &state)
{
    {
        std::lock_guard<std::mutex> g(state->lock);
        ++state->answers;
        // The running request is counted by its answer from here on: once
        // the answer is applied the worker is idle, however long its thread
        // still takes to unwind the request (an owner reads Busy() right
        // after an answer to tell whether a later click asked for anything).
        state->running = false;
    }
    return std::shared_ptr<void>(nullptr, [state](void *) {
        std::lock_guard<std::mutex> g(state->lock);
        --state->answers;
    });
}

RequestWorker::Probe RequestWorker::EndProbe() const
{
    std::shared_ptr<State> state = m_state;
    return [state] {
        std::lock_guard<std::mutex> g(state->lock);
        return state->ended;
    };
}

bool RequestWorker::Stop(std::chrono::milliseconds bound)
{
    m_gate->Close();
    std::unique_lock<std::mutex> g(m_state->lock);
    if (!m_state->thread.joinable())
        return true;
    m_state->stopping = true;
    ++m_state->changes;
    // Requests not started are dropped here, outside the thread, so their
    // captures go now.
    std::deque<std::function<void()>> dropped;
    dropped.swap(m_state->queue);
    m_state->wake.notify_all();
    const bool ended = m_state->idle.wait_for(g, bound, [this] { return m_state->ended; });
    std::thread thread = std::move(m_state->thread);
    g.unlock();
    dropped.clear();
    if (ended) {
        thread.join();
        return true;
    }
    LogHelper::GetInstance()->Warn(L"RequestWorker::Stop", __LINE__,
                                   L"The request worker of {} overran its stop bound; its request is left to end", m_name);
    thread.detach();
    return false;
}

} // namespace pluginkit
