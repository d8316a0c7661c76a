// Built into a test plug-in beside its own code (fake_holding_driver.so, the
// preview's TestProtocal_holding.so): a plug-in one of whose network
// callbacks never returns. At load it starts a timer of the shared network
// runtime whose first tick holds its thread for good, so that the host's
// stop of the network library gives up on that thread (what a host's test of
// a stop that gives up needs).
#include <QSV_NetworkHelper/VTimer.h>

#include <chrono>
#include <thread>

namespace {

class HoldingTimer final : public CVTimer {
public:
    HoldingTimer() : CVTimer(5) {}
    void OnTimer() override
    {
        // Nothing of the library is touched while it waits: the host may
        // unload it after its stop has given up on this thread.
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
};

struct Holder {
    // Left for the process's life: the held thread is inside its callback.
    Holder() { static_cast<void>((new HoldingTimer())->CreateTimer()); }
} g_holder;

} // namespace
