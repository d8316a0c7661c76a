// The recording fake processor driver: a library exporting all 42 entries of
// the driver interface (fewer in its variants) that logs every call with its
// arguments, answers from a scripted state, and sends reports it makes
// itself through the master's callback. Tests reach its state through the
// exported FakeDriver_State of the same loaded copy (dlopen of the same path
// gives the same object), or, when the environment names a file in
// FAKE_DRIVER_CALL_LOG, from that file (a master in another process); such a
// test slows every call by the milliseconds written in the file that
// FAKE_DRIVER_CALL_DELAY_FILE names.
//
// Variants (targets, files in build/tests/fake_drivers/):
//   fake_driver_full        every entry
//   fake_driver_no_seatlist without QuerySeatList
//   fake_driver_no_optional without the seven optional entries
#pragma once

#include <QSV_DriverInterface/ProcessorSDK.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct FakeDriverState {
    std::mutex lock;
    std::vector<std::wstring> calls; // "Name arg=value ..." per call, in order
    AllocDriverWndID allocWndId = nullptr;
    OnProcessorSdkMsg onMessage = nullptr;

    PROC_RESULT initResult = 0;                    // DllProcessorSDKInit's answer
    PROC_RESULT opResult = MakeDriverResult(0);    // every other entry's answer
    // Answers of single entries by name ("CloseProcessorWnd"), before opResult.
    std::map<std::wstring, PROC_RESULT> entryResults;
    // Answers of the next calls of an entry, one call each, before entryResults.
    std::map<std::wstring, std::list<PROC_RESULT>> nextResults;
    std::list<std::wstring> models{L"FAKE MODEL"}; // EnumProcessorModel
    std::list<std::wstring> optionNames;           // GetOptionSupported
    std::map<std::wstring, std::wstring> values;   // values the getters fill in by key
    // DllDisconnectDevice raises a 0x2006 report on another thread and waits for it.
    bool disconnectReportsOffline = false;
    // Each call sleeps this long (concurrency tests) and counts itself.
    int callDelayMs = 0;
    // A call of the entry named here (set before the call) waits inside the
    // driver until OpenGate: a test looks at the master while it is there.
    std::wstring gatedEntry;
    // Calls of the gated entry that go through before one waits (set with
    // gatedEntry, under `lock`).
    int gatePasses = 0;
    std::atomic<int> gateWaiting{0};
    std::mutex gateLock;
    std::condition_variable gateOpened;
    bool gateOpen = false;
    // Whether a gated call came within `ms`.
    bool AwaitGated(int ms)
    {
        std::unique_lock g(gateLock);
        return gateOpened.wait_for(g, std::chrono::milliseconds(ms), [&] { return gateWaiting.load() > 0; });
    }
    void OpenGate()
    {
        {
            std::lock_guard l(gateLock);
            gateOpen = true;
        }
        gateOpened.notify_all();
    }
    std::atomic<int> inFlight{0};
    std::atomic<int> maxInFlight{0};

    void Record(std::wstring line)
    {
        std::lock_guard l(lock);
        // A test whose master runs in another process reads the calls from
        // the file FAKE_DRIVER_CALL_LOG names, one UTF-8 line each.
        if (const char *log = std::getenv("FAKE_DRIVER_CALL_LOG"); log && *log)
            if (std::FILE *f = std::fopen(log, "a")) {
                std::string utf8;
                for (wchar_t c : line)
                    utf8 += c < 0x80 ? static_cast<char>(c) : '?';
                std::fprintf(f, "%s\n", utf8.c_str());
                std::fclose(f);
            }
        calls.push_back(std::move(line));
    }
    std::vector<std::wstring> Calls()
    {
        std::lock_guard l(lock);
        return calls;
    }
    void Clear()
    {
        std::lock_guard l(lock);
        calls.clear();
    }
    // How many recorded calls start with `prefix`.
    size_t Count(const std::wstring &prefix)
    {
        std::lock_guard l(lock);
        return std::count_if(calls.begin(), calls.end(), [&](const std::wstring &c) { return c.rfind(prefix, 0) == 0; });
    }
    // The first recorded call that starts with `prefix`, or empty.
    std::wstring Find(const std::wstring &prefix)
    {
        std::lock_guard l(lock);
        auto it =
            std::find_if(calls.begin(), calls.end(), [&](const std::wstring &c) { return c.rfind(prefix, 0) == 0; });
        return it == calls.end() ? std::wstring() : *it;
    }
};

// Kinds of report FakeDriver_Report makes.
enum FakeReportKind : int {
    FAKE_REPORT_EVENT = 0,
    FAKE_REPORT_WARN = 1,
    FAKE_REPORT_OPEN_WND = 2,
    FAKE_REPORT_BASE = 3
};

using FakeDriverStateFn = FakeDriverState *(*)();
// Makes a report of `kind` with `code` (and `slot` for events) inside the
// driver and hands it to the master's callback for `key`.
using FakeDriverReportFn = void (*)(const std::wstring *key, uint32_t code, int32_t slot, int kind);
