// Stand-ins of the control's sources for in-process tests: a clock that only
// moves when the code under test sleeps on it (each sleep may change the
// simulated services), a command runner that records, a state source and an
// init-status source the test sets.
#pragma once

#include "control/Interfaces.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace svcmgr::test {

class FakeClock : public IClock {
public:
    std::atomic<std::int64_t> now{1000000}; // the worker sleeps, the test reads
    // Runs after each sleep with the time reached: the test's services move.
    std::function<void(std::int64_t)> onSleep;
    std::int64_t NowMs() override { return now; }
    void SleepMs(int ms) override
    {
        const std::int64_t reached = now += ms;
        if (onSleep)
            onSleep(reached);
    }
};

struct Issued {
    Service service;
    Command command;
    std::int64_t at;
    bool operator==(const Issued &) const = default;
};

class RecordingRunner : public ICommandRunner {
public:
    explicit RecordingRunner(FakeClock *clock = nullptr) : clock_(clock) {}
    std::vector<Issued> issued;
    // Commands that fail to start.
    std::vector<std::pair<Service, Command>> failing;
    std::function<void(Service, Command)> onRun;
    bool Run(Service s, Command c) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        issued.push_back({s, c, clock_ ? clock_->now.load() : std::int64_t{0}});
        if (onRun)
            onRun(s, c);
        for (auto &f : failing)
            if (f.first == s && f.second == c)
                return false;
        return true;
    }
    std::vector<std::pair<Service, Command>> Commands()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::pair<Service, Command>> out;
        for (auto &i : issued)
            out.emplace_back(i.service, i.command);
        return out;
    }
    std::mutex mutex;

private:
    FakeClock *clock_;
};

class FakeStateSource : public IStateSource {
public:
    std::map<Service, bool> installed;
    std::map<Service, std::optional<std::string>> active;
    std::mutex mutex;
    bool IsInstalled(Service s) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return installed[s];
    }
    std::optional<std::string> ActiveState(Service s) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return active[s];
    }
};

class FakeInitStatus : public IInitStatusSource {
public:
    std::map<Service, std::wstring> values;
    std::mutex mutex;
    std::vector<Service> marked; // the MarkStarting calls, in order
    bool markFails = false;      // the marks are not written
    std::wstring InitStatus(Service s) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return values[s];
    }
    bool MarkStarting(Service s) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        marked.push_back(s);
        if (markFails)
            return false;
        values[s] = L"0";
        return true;
    }
};

} // namespace svcmgr::test
