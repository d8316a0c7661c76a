// CLEDUsbManager: LED walls driven by a controller on the server's USB bus
// (LED-Y4), through two outside vendor libraries beside the host program,
// "LedControlDriver" (the controller's functions) and "LedControlUSB" (its
// connection state). The manager binds them once through the checked loader
// (every function or nothing: a library lacking one is refused with one log
// line and left unbound), keeps the controller initialised with a polling
// thread and maps the library's option keys onto the vendor functions.
// Without the libraries it reads defaults (one sending card) and refuses
// every setting as not supported (kStatusNoVendorLibrary), since nothing
// can carry it to the controller.
//
// Threads: GetOption/SetOption come from host threads, the poller is the
// manager's own thread; every vendor call runs under one lock, the flags are
// atomic, and the bindings never change while the poller runs (they are made
// before it starts and dropped after it has stopped). Stop ends the poller
// cooperatively.
#pragma once

#include "LedModes.h"

#include <QSV_LedInterface/SendingBoxApi.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace plexa::os {
class SharedLibrary;
}

namespace ledsdk {

inline constexpr const char *kUsbDriverLibrary = "LedControlDriver";
inline constexpr const char *kUsbStateLibrary = "LedControlUSB";
// The status of a setting that no vendor library can carry: the code with
// which binding a library that is not there, or lacks a function, fails.
inline constexpr std::uint32_t kStatusNoVendorLibrary = 0xFFFFFFFFu;

class CLEDUsbManager {
public:
    static CLEDUsbManager &GetInstance();
    ~CLEDUsbManager();

    // Binds the libraries (first call), initialises the controller and
    // starts the poller: {0, 0x10001}; {1, 0x10001} while the poller runs.
    TVKRESULT Init();
    // Ends the poller, cleans the controller up and frees the libraries.
    void Stop();

    TVKRESULT GetOption(const std::list<std::wstring> &keys, const BASE_CUBE_RESOURCE *cube,
                        std::list<DEVICE_OPTION_VALUE> &values, std::list<OpStatTree> &results);
    TVKRESULT SetOption(const std::list<DEVICE_OPTION_VALUE> &options, const BASE_CUBE_RESOURCE *cube,
                        std::list<OpStatTree> &results);

    bool DriverBound() const;
    bool Initialised() const { return initialised_.load(); }
    bool DriverReady() const { return driverReady_.load(); }
    int SendCardCount() const { return sendCardCount_.load(); }
    bool PollerRunning() const;

private:
    CLEDUsbManager();
    struct Driver;
    // The bound driver, or null. It lives until Stop, which never runs
    // beside another call of the library.
    Driver *CurrentDriver() const;
    void Bind();
    void Reinitialise();
    void Poll();
    bool UsbDisconnected();

    mutable std::mutex vendorMu_; // every vendor call, and the bindings
    std::unique_ptr<Driver> driver_;
    std::unique_ptr<plexa::os::SharedLibrary> usbLibrary_;
    bool (*isUsbConnected_)() = nullptr;
    bool bound_ = false;

    std::atomic<bool> initialised_{false};
    std::atomic<bool> driverReady_{false};
    std::atomic<int> sendCardCount_{0};

    mutable std::mutex pollMu_;
    std::condition_variable pollCv_;
    bool stopPoll_ = false;
    std::thread poller_;

    std::mutex modesMu_;
    std::list<LED_MODE_VALUE> modes_;
};

} // namespace ledsdk
