// The driver under test: QSV_ProcessorSDK and its ProcessorProtocol/ folder
// copied into a per-test runtime folder, loaded through the master's loader
// (qsv::CProcessor), started with this program's window-id and message
// callbacks, and a processor simulator on 127.0.0.1.
#pragma once

#include "ProcessorSim.h"
#include "TestSupport.h"
#include "test_env.h"

#include <QSV_DriverInterface/ProcessorSDK.h>
#include <QSV_Processors/Processor.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace psdktest {

// What the message callback saw of one message (the message itself is the
// driver's and gone after the call).
struct SeenMessage {
    std::wstring processor;
    std::uint32_t code = 0;
    std::int32_t wndId = -1;
    std::wstring name;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::wstring source, description, eventParam;
    std::int32_t slotId = 0, eventCode = 0, eventId = 0, alarmCode = 0, alarmLevel = 0;
    std::map<std::wstring, bool> states;
};

class Messages {
public:
    void Add(SeenMessage m);
    std::vector<SeenMessage> All();
    // Waits for a message of the code (the n-th one, 0 the first).
    bool WaitFor(std::uint32_t code, SeenMessage *out = nullptr, int nth = 0,
                 std::chrono::milliseconds limit = std::chrono::seconds(10));
    int Count(std::uint32_t code);
    void Clear();

private:
    std::mutex mu_;
    std::vector<SeenMessage> all_;
};

Messages &SeenMessages();

// A latch in front of the test's message callback: while closed, the
// driver's message thread waits inside the callback (a slow master).
class Gate {
public:
    void Close();
    void Open();
    void Pass();
    // True once a caller waits at the closed gate.
    bool WaitForWaiter(std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool open_ = true;
    int waiting_ = 0;
};
Gate &MessageGate();
// The next window id the test's window-id callback gives (counts up).
void SetNextMasterWindowId(std::uint32_t id);
int MasterWindowIdCalls();

class DriverFixture {
public:
    DriverFixture();
    ~DriverFixture();
    const PROCESSOR_SDKAPI &Api() const { return driver_->Api(); }
    std::wstring ConnectionString(const std::wstring &model = L"SimProcessor", const std::wstring &extra = L"") const;
    // Connects "p1" and waits until it is reported on line.
    bool ConnectAndWait(const std::wstring &key = L"p1", const std::wstring &extra = L"");
    psdk::sim::ProcessorSim &Sim() { return sim_; }
    const std::filesystem::path &Folder() const { return dir_.path(); }

private:
    resmgrtest::RuntimeDir dir_;
    std::unique_ptr<qsv::CProcessor> driver_;
    psdk::sim::ProcessorSim sim_;
};

inline bool WaitUntil(const std::function<bool()> &cond, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    return psdk::test::WaitFor(cond, limit);
}

} // namespace psdktest
