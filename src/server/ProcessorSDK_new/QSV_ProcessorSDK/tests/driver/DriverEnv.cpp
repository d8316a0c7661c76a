// The driver's test environment: see DriverEnv.h.
#include "DriverEnv.h"

#include <QSV_NetworkHelper/VAsyncTypes.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace psdktest {

namespace {

// Gives each test a freshly loaded driver in a folder of its own, takes the master's place as
// receiver of its callbacks, and runs a simulated processor for it to talk to. The driver calls
// TestOnMessage, which passes the gate and then copies the message into a mutex-guarded store that
// the test thread polls. The store, the gate and the window-id counters are shared by the whole
// program, so DriverFixture resets the store and counters when built and leaves the gate open when
// destroyed.
std::atomic<std::uint32_t> g_nextWndId{20001};
std::atomic<int> g_wndIdCalls{0};

std::uint32_t TestAllocWndId()
{
    ++g_wndIdCalls;
    return g_nextWndId++;
}

void TestOnMessage(const std::wstring *processor, CProSdkMsg *msg)
{
    // Comes before the copy, so a message held at a closed gate is not yet visible in
    // SeenMessages.
    MessageGate().Pass();
    SeenMessage m;
    m.processor = processor ? *processor : L"";
    m.code = msg->msgCode;
    // The casts are separate tests, not an else chain, because one message can match several
    // types: an opened window fills both wndId and the name and rectangle. Fields of types that do
    // not match keep their defaults, such as wndId -1.
    if (auto *w = dynamic_cast<CProWndMsg *>(msg))
        m.wndId = w->wndId;
    if (auto *o = dynamic_cast<CProOpenWndMsg *>(msg)) {
        m.name = o->name;
        m.left = o->left, m.top = o->top, m.right = o->right, m.bottom = o->bottom;
    }
    if (auto *e = dynamic_cast<CProEventMsg *>(msg)) {
        m.source = e->source;
        m.description = e->description;
        m.eventParam = e->eventParam;
        m.slotId = e->slotId, m.eventCode = e->eventCode, m.eventId = e->eventId;
    }
    if (auto *w = dynamic_cast<CProWarnMsg *>(msg)) {
        m.description = w->description;
        m.alarmCode = w->alarmCode, m.alarmLevel = w->alarmLevel;
    }
    if (auto *p = dynamic_cast<CProModePreviewMsg *>(msg))
        m.states = p->states;
    SeenMessages().Add(std::move(m));
}

// The network runtime the simulator runs on, once per program.
class SimEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(VSucceeded(DllInitVAsync())); }
    void TearDown() override { DllUninitVAsync(); }
};
// Registered during static initialisation, before the tests run. GoogleTest owns the object and
// deletes it, so it must not be deleted here.
const auto *const g_env = ::testing::AddGlobalTestEnvironment(new SimEnvironment);

} // namespace

Gate &MessageGate()
{
    static Gate gate;
    return gate;
}

void Gate::Close()
{
    std::lock_guard lk(mu_);
    open_ = false;
}

void Gate::Open()
{
    {
        std::lock_guard lk(mu_);
        open_ = true;
    }
    cv_.notify_all();
}

// Announces the caller before blocking, since WaitForWaiter sleeps on the same condition variable.
// With the gate open the wait returns without giving up the mutex, so the brief count is never
// seen from outside.
void Gate::Pass()
{
    std::unique_lock lk(mu_);
    ++waiting_;
    cv_.notify_all();
    cv_.wait(lk, [this] { return open_; });
    --waiting_;
}

bool Gate::WaitForWaiter(std::chrono::milliseconds limit)
{
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, limit, [this] { return waiting_ > 0; });
}

void Messages::Add(SeenMessage m)
{
    std::lock_guard lk(mu_);
    all_.push_back(std::move(m));
}

// Returns a copy made under the lock, so a test can walk it while the driver keeps adding
// messages.
std::vector<SeenMessage> Messages::All()
{
    std::lock_guard lk(mu_);
    return all_;
}

bool Messages::WaitFor(std::uint32_t code, SeenMessage *out, int nth, std::chrono::milliseconds limit)
{
    // Each poll rescans from the start, so messages that arrived before the call count too. Only
    // matching codes advance seen: with codes A, B, A, asking for A with nth 1 finds the third
    // message. On a time-out, out is left untouched.
    return WaitUntil(
        [&] {
            std::lock_guard lk(mu_);
            int seen = 0;
            for (const auto &m : all_)
                if (m.code == code && seen++ == nth) {
                    if (out)
                        *out = m;
                    return true;
                }
            return false;
        },
        limit);
}

int Messages::Count(std::uint32_t code)
{
    std::lock_guard lk(mu_);
    int n = 0;
    for (const auto &m : all_)
        n += m.code == code;
    return n;
}

void Messages::Clear()
{
    std::lock_guard lk(mu_);
    all_.clear();
}

Messages &SeenMessages()
{
    static Messages messages;
    return messages;
}

void SetNextMasterWindowId(std::uint32_t id) { g_nextWndId = id; }
int MasterWindowIdCalls() { return g_wndIdCalls.load(); }

DriverFixture::DriverFixture()
{
    SeenMessages().Clear();
    g_wndIdCalls = 0;
    g_nextWndId = 20001;
    const fs::path built = fs::path(PSDK_RUNTIME_DIR) / "QSV_ProcessorSDK.so";
    const fs::path library = dir_.AddPlugin(built, "", "QSV_ProcessorSDK");
    fs::copy(fs::path(PSDK_RUNTIME_DIR) / "ProcessorProtocol", dir_.path() / "ProcessorProtocol",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    driver_ = std::make_unique<qsv::CProcessor>(library.wstring());
    // The upper half names the answering module and the lower half is the status, 0 for success;
    // the loader's module differs from the driver's below.
    EXPECT_EQ(driver_->Init(), 0x0001000100000000ull);
    EXPECT_TRUE(driver_->IsLoaded());
    if (driver_->IsLoaded()) {
        // The loader started the driver with the master's callbacks; the
        // test takes their place.
        EXPECT_EQ(Api().DllProcessorSDKInit(&TestAllocWndId, &TestOnMessage), 0x0002000100000000ull);
    }
    EXPECT_TRUE(sim_.Start());
}

DriverFixture::~DriverFixture()
{
    // First, so that a driver thread still held in TestOnMessage can leave before the driver is
    // shut down and its library released.
    MessageGate().Open();
    if (driver_ && driver_->IsLoaded())
        Api().DllProcessorSDKUninit();
    sim_.Stop();
    driver_.reset();
}

std::wstring DriverFixture::ConnectionString(const std::wstring &model, const std::wstring &extra) const
{
    std::wstring text = model + L"://127.0.0.1:" + std::to_wstring(sim_.Port()) + L"/User=admin&Password=secret";
    if (!extra.empty())
        text += L"&" + extra;
    return text;
}

bool DriverFixture::ConnectAndWait(const std::wstring &key, const std::wstring &extra)
{
    const std::wstring connection = ConnectionString(L"SimProcessor", extra);
    if (Api().DllConnectDevice(&key, &connection) != 0x0002000100000000ull)
        return false;
    // Waits for the message as well as the driver's own on-line state, so a test can send commands
    // straight away.
    return SeenMessages().WaitFor(PRO_MSG_PROCESSOR_ONLINE) && WaitUntil([&] { return Api().DllIsProcOnline(&key); });
}

} // namespace psdktest
