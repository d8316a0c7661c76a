// The USB LED controller manager (see UsbLedManager.h).
#include "UsbLedManager.h"

#include "LedXml.h"
#include "SdkEnv.h"
#include "ZadCommon.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <plexa_os/Library.h>

#include <cwchar>

namespace ledsdk {

// The driver library's functions, in binding order.
struct CLEDUsbManager::Driver {
    std::unique_ptr<plexa::os::SharedLibrary> library;
    bool (*LED_Init)() = nullptr;
    bool (*LED_Clean)() = nullptr;
    int (*LED_GetSendCardCount)() = nullptr;
    int (*LED_GetNetPortCount)(int) = nullptr;
    int (*LED_GetRcvCardCount)(int, int) = nullptr;
    int (*LED_GetRcvCardAllCount)() = nullptr;
    int (*LED_GetInputType)(int) = nullptr;
    int (*LED_GetSignalWidth)(int) = nullptr;
    int (*LED_GetSignalHeight)(int) = nullptr;
    bool (*LED_SetBrightColorTempAll)(float, int) = nullptr;
    bool (*LED_SetBrightColorTempSingle)(int, float, int) = nullptr;
    bool (*LED_SetInputTypeSingleSC)(int, int) = nullptr;
    bool (*LED_SetInputType)(int) = nullptr;
    bool (*LED_SetOutputEnable)(bool) = nullptr;
    bool (*LED_SetTestingMode)(int, int) = nullptr;
    bool (*LED_SetTestingModeAll)(int) = nullptr;
    bool (*LED_SetCalibStateSingleSC)(int, bool) = nullptr;
    bool (*LED_SetCalibrationStateFull)(bool) = nullptr;
    bool (*LED_SaveParam)(int, float, int) = nullptr;
    void *LED_SaveParamAll = nullptr; // bound, never called
    bool (*LED_GetRealTimeBright)(int, float *) = nullptr;
};

namespace {

const std::vector<std::string> kDriverFunctions = {
    "LED_Init",           "LED_Clean",
    "LED_GetSendCardCount", "LED_GetNetPortCount",
    "LED_GetRcvCardCount", "LED_GetRcvCardAllCount",
    "LED_GetInputType",   "LED_GetSignalWidth",
    "LED_GetSignalHeight", "LED_SetBrightColorTempAll",
    "LED_SetBrightColorTempSingle", "LED_SetInputTypeSingleSC",
    "LED_SetInputType",   "LED_SetOutputEnable",
    "LED_SetTestingMode", "LED_SetTestingModeAll",
    "LED_SetCalibStateSingleSC", "LED_SetCalibrationStateFull",
    "LED_SaveParam",      "LED_SaveParamAll",
    "LED_GetRealTimeBright",
};

std::unique_ptr<plexa::os::SharedLibrary> LoadVendor(const char *baseName, const std::vector<std::string> &functions)
{
    const auto file = HostProgramFolder() / plexa::os::LibraryFileName(baseName);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        // The usual case: a server without the USB controller's software.
        ZadLog(file.string() + " is not installed: USB LED controllers answer with defaults");
        return nullptr;
    }
    auto loaded = plexa::os::LoadCheckedLibrary(file, functions);
    if (!loaded.library)
        ZadLog(std::string(baseName) + " not bound: " + plexa::os::LoadRefusalText(loaded.refusal) +
               (loaded.detail.empty() ? "" : " " + loaded.detail));
    return std::move(loaded.library);
}

template <class F> void BindFn(const plexa::os::SharedLibrary &lib, const char *name, F &fn)
{
    fn = lib.Function<F>(name);
}

int ScanOne(const std::wstring &text, int fallback)
{
    int v = fallback;
    if (std::swscanf(text.c_str(), L"%d", &v) != 1)
        v = fallback;
    return v;
}

} // namespace

CLEDUsbManager::CLEDUsbManager() = default;

CLEDUsbManager::~CLEDUsbManager() { Stop(); }

CLEDUsbManager &CLEDUsbManager::GetInstance()
{
    static CLEDUsbManager manager;
    return manager;
}

bool CLEDUsbManager::DriverBound() const
{
    std::lock_guard lock(vendorMu_);
    return driver_ && driver_->library;
}

bool CLEDUsbManager::PollerRunning() const
{
    std::lock_guard lock(pollMu_);
    return poller_.joinable();
}

CLEDUsbManager::Driver *CLEDUsbManager::CurrentDriver() const
{
    std::lock_guard lock(vendorMu_);
    return driver_ && driver_->library ? driver_.get() : nullptr;
}

void CLEDUsbManager::Bind()
{
    std::lock_guard lock(vendorMu_);
    if (bound_)
        return;
    bound_ = true;
    if (!usbLibrary_) {
        usbLibrary_ = LoadVendor(kUsbStateLibrary, {"LED_IsUsbConnected"});
        if (usbLibrary_)
            BindFn(*usbLibrary_, "LED_IsUsbConnected", isUsbConnected_);
    }
    if (driver_)
        return; // kept from before: its clean-up refused to let it go
    driver_ = std::make_unique<Driver>();
    driver_->library = LoadVendor(kUsbDriverLibrary, kDriverFunctions);
    if (const auto *lib = driver_->library.get()) {
        auto &d = *driver_;
        BindFn(*lib, "LED_Init", d.LED_Init);
        BindFn(*lib, "LED_Clean", d.LED_Clean);
        BindFn(*lib, "LED_GetSendCardCount", d.LED_GetSendCardCount);
        BindFn(*lib, "LED_GetNetPortCount", d.LED_GetNetPortCount);
        BindFn(*lib, "LED_GetRcvCardCount", d.LED_GetRcvCardCount);
        BindFn(*lib, "LED_GetRcvCardAllCount", d.LED_GetRcvCardAllCount);
        BindFn(*lib, "LED_GetInputType", d.LED_GetInputType);
        BindFn(*lib, "LED_GetSignalWidth", d.LED_GetSignalWidth);
        BindFn(*lib, "LED_GetSignalHeight", d.LED_GetSignalHeight);
        BindFn(*lib, "LED_SetBrightColorTempAll", d.LED_SetBrightColorTempAll);
        BindFn(*lib, "LED_SetBrightColorTempSingle", d.LED_SetBrightColorTempSingle);
        BindFn(*lib, "LED_SetInputTypeSingleSC", d.LED_SetInputTypeSingleSC);
        BindFn(*lib, "LED_SetInputType", d.LED_SetInputType);
        BindFn(*lib, "LED_SetOutputEnable", d.LED_SetOutputEnable);
        BindFn(*lib, "LED_SetTestingMode", d.LED_SetTestingMode);
        BindFn(*lib, "LED_SetTestingModeAll", d.LED_SetTestingModeAll);
        BindFn(*lib, "LED_SetCalibStateSingleSC", d.LED_SetCalibStateSingleSC);
        BindFn(*lib, "LED_SetCalibrationStateFull", d.LED_SetCalibrationStateFull);
        BindFn(*lib, "LED_SaveParam", d.LED_SaveParam);
        d.LED_SaveParamAll = lib->Symbol("LED_SaveParamAll");
        BindFn(*lib, "LED_GetRealTimeBright", d.LED_GetRealTimeBright);
    }
}

void CLEDUsbManager::Reinitialise()
{
    std::lock_guard lock(vendorMu_);
    if (!driver_ || !driver_->LED_Init) {
        initialised_ = true;
        return;
    }
    const bool ok = driver_->LED_Init();
    driverReady_ = ok;
    initialised_ = ok;
}

bool CLEDUsbManager::UsbDisconnected()
{
    std::lock_guard lock(vendorMu_);
    return isUsbConnected_ && !isUsbConnected_();
}

TVKRESULT CLEDUsbManager::Init()
{
    Bind();
    Reinitialise();
    std::lock_guard lock(pollMu_);
    if (poller_.joinable())
        return Result(1, 0x10001);
    stopPoll_ = false;
    poller_ = std::thread([this] { Poll(); });
    return Result(0, 0x10001);
}

void CLEDUsbManager::Poll()
{
    std::unique_lock lock(pollMu_);
    while (!stopPoll_) {
        if (pollCv_.wait_for(lock, std::chrono::milliseconds(Waits().pollMs.load()), [this] { return stopPoll_; }))
            break;
        lock.unlock();
        if (!initialised_)
            Reinitialise();
        if (UsbDisconnected())
            Reinitialise();
        lock.lock();
    }
}

void CLEDUsbManager::Stop()
{
    std::thread poller;
    {
        std::lock_guard lock(pollMu_);
        stopPoll_ = true;
        poller.swap(poller_);
    }
    pollCv_.notify_all();
    if (poller.joinable())
        poller.join();
    std::lock_guard lock(vendorMu_);
    // The driver library goes once its clean-up says so (or it has none).
    if (!driver_ || !driver_->library || !driver_->LED_Clean || driver_->LED_Clean())
        driver_.reset();
    usbLibrary_.reset();
    isUsbConnected_ = nullptr;
    bound_ = false;
    initialised_ = false;
    driverReady_ = false;
    sendCardCount_ = 0;
}

// ---------------------------------------------------------------- reading

TVKRESULT CLEDUsbManager::GetOption(const std::list<std::wstring> &keys, const BASE_CUBE_RESOURCE *cube,
                                    std::list<DEVICE_OPTION_VALUE> &values, std::list<OpStatTree> &results)
{
    OpStatTree record = CubeRecord(cube, 0);
    std::list<DEVICE_OPTION_VALUE> answered;
    int failed = 0, succeeded = 0;
    // Not bound: the defaults (a count of 1) count as success.
    auto count = [&](auto fn, auto... args) -> int {
        std::lock_guard lock(vendorMu_);
        return fn ? fn(args...) : 1;
    };
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        const std::wstring &key = *it;
        std::wstring value;
        bool ok = true;
        auto nextKey = [&](std::wstring &arg) {
            if (std::next(it) == keys.end())
                return false;
            arg = *++it;
            return true;
        };
        const bool takesArgument = key == L"LED_GetNetPortCount" || key == L"LED_GetRcvCardCount" ||
                                   key == L"LED_GetInputType" || key == L"LED_GetSignalWidth" ||
                                   key == L"LED_GetSignalHeight" || key == L"LED_GetSignalWidthAndHeight" ||
                                   key == L"LED_GetRealTimeBright";
        std::wstring arg;
        if (takesArgument && !nextKey(arg))
            break;
        Driver *d = CurrentDriver();
        if (key == L"LED_GetSendCardCount") {
            const int n = count(d ? d->LED_GetSendCardCount : nullptr);
            sendCardCount_ = n;
            value = L"USB-" + std::to_wstring(n);
            ok = n >= 1;
        } else if (key == L"LED_GetColorTempInfo") {
            value = LoadXmlFileText(ColorTempModeReadPath().wstring());
            std::list<LED_MODE_VALUE> modes;
            ParseModeValueList(value, modes);
            std::lock_guard lock(modesMu_);
            modes_ = std::move(modes);
        } else if (takesArgument && arg.empty()) {
            // Nothing is called for an empty argument.
        } else if (key == L"LED_GetNetPortCount") {
            const int n = count(d ? d->LED_GetNetPortCount : nullptr, ScanOne(arg, 0));
            value = std::to_wstring(n);
            ok = n >= 1;
        } else if (key == L"LED_GetRcvCardCount") {
            int a = 0, b = 0;
            std::swscanf(arg.c_str(), L"%d-%d", &a, &b);
            const int n = count(d ? d->LED_GetRcvCardCount : nullptr, a, b);
            value = std::to_wstring(n);
            ok = n >= 1;
        } else if (key == L"LED_GetRcvCardAllCount") {
            const int n = count(d ? d->LED_GetRcvCardAllCount : nullptr);
            value = std::to_wstring(n);
            ok = n >= 1;
        } else if (key == L"LED_GetInputType") {
            const int n = count(d ? d->LED_GetInputType : nullptr, ScanOne(arg, 0));
            value = std::to_wstring(n) + L"-0-0";
            ok = n >= 1;
        } else if (key == L"LED_GetSignalWidth" || key == L"LED_GetSignalHeight") {
            const bool width = key == L"LED_GetSignalWidth";
            const int n = count(d ? (width ? d->LED_GetSignalWidth : d->LED_GetSignalHeight) : nullptr, ScanOne(arg, 0));
            value = std::to_wstring(n);
            ok = n >= 1;
        } else if (key == L"LED_GetSignalWidthAndHeight") {
            const int h = count(d ? d->LED_GetSignalHeight : nullptr, ScanOne(arg, 0));
            const int w = count(d ? d->LED_GetSignalWidth : nullptr, ScanOne(arg, 0));
            value = std::to_wstring(w) + L"-" + std::to_wstring(h);
            ok = w >= 1 && h >= 1;
        } else if (key == L"LED_GetRealTimeBright") {
            float b = -1.0f;
            std::lock_guard lock(vendorMu_);
            if (!d || !d->LED_GetRealTimeBright) {
                ok = true; // not bound: nothing to read, no failure
            } else if (!driverReady_) {
                ok = false; // not called without a ready driver
            } else {
                ok = d->LED_GetRealTimeBright(ScanOne(arg, -1), &b);
                value = std::to_wstring(static_cast<int>(b * 100 + 0.5f));
            }
        } else {
            OpStatTree child;
            child.action = key;
            child.status = Result(0);
            record.subroutine.push_back(child);
            continue;
        }
        if (!ok)
            initialised_ = false; // the poller initialises again within a second
        (ok ? succeeded : failed)++;
        if (!key.empty() && !value.empty()) {
            DEVICE_OPTION_VALUE v;
            v.oid = key;
            v.value = value;
            answered.push_back(v);
        }
        OpStatTree child;
        child.action = key;
        child.status = Result(ok ? 0 : 50);
        record.subroutine.push_back(child);
    }
    values.splice(values.end(), answered);
    record.status = Result(failed == 0 ? 0 : succeeded > 0 ? 1 : 2);
    results.push_back(record);
    return record.status;
}

// ---------------------------------------------------------------- setting

TVKRESULT CLEDUsbManager::SetOption(const std::list<DEVICE_OPTION_VALUE> &options, const BASE_CUBE_RESOURCE *cube,
                                    std::list<OpStatTree> &results)
{
    results.clear();
    bool anyFailed = false, anyRefused = false;
    for (const auto &option : options) {
        const std::wstring &key = option.oid;
        const std::wstring &value = option.value;
        bool known = true;
        bool done = false;
        bool unsupported = false;
        // A setter: without the vendor library nothing can carry it, so it
        // is "not supported", never done; without a ready driver it fails
        // without a call.
        auto call = [&](auto fn, auto... args) -> bool {
            std::lock_guard lock(vendorMu_);
            if (!fn) {
                unsupported = true;
                return false;
            }
            if (!driverReady_)
                return false;
            return fn(args...);
        };
        Driver *d = CurrentDriver();
        if (key == L"LEDUsbBrightness") {
            int percent = 0, temperature = 0;
            std::swscanf(value.c_str(), L"%d-%d", &percent, &temperature);
            const float b = percent / 100.0f;
            done = call(d ? d->LED_SetBrightColorTempAll : nullptr, b, temperature);
            // Each card keeps the setting only when it saved it: one card that
            // did not shows its old brightness after a power cycle.
            for (int card = 0; card < sendCardCount_.load(); ++card)
                done = call(d ? d->LED_SaveParam : nullptr, card, b, temperature) && done;
        } else if (key == L"LED_SetBrightColorTempSingle") {
            int card = 0, percent = 0, temperature = 0;
            std::swscanf(value.c_str(), L"%d-%d-%d", &card, &percent, &temperature);
            const float b = percent / 100.0f;
            done = call(d ? d->LED_SetBrightColorTempSingle : nullptr, card, b, temperature) &&
                   call(d ? d->LED_SaveParam : nullptr, card, b, temperature);
        } else if (key == L"LED_SetInputTypeSingleSC" || key == L"LED_SetTestingMode" ||
                   key == L"LED_SetCalibStateSingleSC") {
            int a = 0, b = 0;
            std::swscanf(value.c_str(), L"%d-%d", &a, &b);
            if (key == L"LED_SetInputTypeSingleSC")
                done = call(d ? d->LED_SetInputTypeSingleSC : nullptr, a, b);
            else if (key == L"LED_SetTestingMode")
                done = call(d ? d->LED_SetTestingMode : nullptr, a, b);
            else
                done = call(d ? d->LED_SetCalibStateSingleSC : nullptr, a, b == 1);
        } else if (key == L"LED_SetInputType") {
            done = call(d ? d->LED_SetInputType : nullptr, static_cast<int>(std::wcstol(value.c_str(), nullptr, 10)));
        } else if (key == L"LED_SetOutputEnable") {
            done = call(d ? d->LED_SetOutputEnable : nullptr, std::wcstol(value.c_str(), nullptr, 10) == 1);
        } else if (key == L"LED_SetTestingModeAll") {
            done = call(d ? d->LED_SetTestingModeAll : nullptr, static_cast<int>(std::wcstol(value.c_str(), nullptr, 10)));
        } else if (key == L"LED_SetCalibrationStateFull") {
            done = call(d ? d->LED_SetCalibrationStateFull : nullptr, std::wcstol(value.c_str(), nullptr, 10) == 1);
        } else if (key == L"LED_SetCustomData") {
            // A mode file that cannot be written leaves the custom mode unsaved.
            std::lock_guard lock(modesMu_);
            done = SaveCustomMode(modes_, value);
        } else {
            known = false;
        }
        if (!known) {
            // Nothing carries a key the controller does not have: it fails,
            // whatever came before it.
            results.push_back(CubeRecord(cube, 51));
            anyFailed = true;
            continue;
        }
        if (!done) {
            results.push_back(CubeRecord(cube, unsupported ? kStatusNoVendorLibrary : 51));
            (unsupported ? anyRefused : anyFailed) = true;
            if (key != L"LED_SetCustomData")
                initialised_ = false;
        }
    }
    // Settings only refused for the missing library answer "not supported".
    results.push_back(CubeRecord(cube, anyFailed ? 1 : anyRefused ? kStatusNoVendorLibrary : 0));
    return results.back().status;
}

} // namespace ledsdk
