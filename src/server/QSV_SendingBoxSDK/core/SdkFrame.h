// The frame of the sending-box library: start and stop, "TAMSISDK.ini",
// "TAMSISDK.log", the LED type list ("LEDSDK_XML/LEDTypeList.xml"), the host
// functions, the host callbacks, the device list and the discovery listener
// that turns search replies into device-list entries.
//
// Files live in the host program folder (SdkEnv.h). The library owns a
// network runtime (CVIoRuntime) from SDKInitialize to SDKUninitialize, for
// the sockets and timers of its later parts.
//
// Threads: exports run on host threads; the listener is the library's own
// thread and calls the host's discovery callback on it. The device list is
// read and changed under the device-list lock, which is never held across a
// device exchange. Stop must not run concurrently with other exports.
#pragma once

#include <QSV_LedInterface/LedRecords.h>

#include <QSV_LedInterface/SendingBoxApi.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CVIoRuntime;

namespace ledsdk {

inline constexpr const char *kSettingsFile = "TAMSISDK.ini";
inline constexpr const char *kLogFile = "TAMSISDK.log";
inline constexpr const char *kTypeListFile = "LEDSDK_XML/LEDTypeList.xml";
inline constexpr const char *kDefaultSerialSetting = "9600,N,8,1";
inline constexpr std::uintmax_t kLogRotateBytes = 20971520;
// The thread that takes search replies after the first search that bound
// its socket (15 characters at most: the kernel's limit).
inline constexpr const char *kListenerThreadName = "led-search";

// A serial port reached directly over UDP ("CanHigher" lines).
struct DirectPortTarget {
    std::string address;
    std::uint16_t udpPort = 0;
};

struct SdkSettings {
    int logoption = 0;
    int onlyprocessor = 0;
    int switchInterval = 800; // ms between a wall's power switches, at most kMaxSwitchIntervalMs
    // How long an exchange with a sending box waits for its answer (ms,
    // "senderTimeout"), held to the bounds of LedProtocol.h; a box that
    // leaves it unanswered is silent for as long again.
    int senderTimeout = 15000;
    std::string defaultBaudrate = kDefaultSerialSetting;
    std::map<int, DirectPortTarget> directPorts;
};

class SdkFrame {
public:
    static SdkFrame &Get();

    // ---- exports of the frame ----
    TVKRESULT Initialize();
    TVKRESULT Uninitialize();
    TVKRESULT SetCallBackFunc(DiscoveryCallback discovery, SecondCallback second);
    TVKRESULT EnumLEDTypeList(std::list<LED_TYPE_INFO> &out) const;
    void EnumLedComList(std::list<std::wstring> &out) const;
    // Broadcasts a search and starts the listener; `out` gets the device
    // list (the devices that answered this or an earlier search).
    TVKRESULT SearchDevice(std::list<LED_DEVICE_INFO> &out);
    TVKRESULT ConnectDevice(std::uint32_t kind, const std::wstring &address, int flag);

    // ---- services for the other parts ----
    SdkSettings Settings() const;
    bool IsInitialized() const { return initialized_.load(); }
    bool IsOffLineDebug() const;
    // The library's network runtime while started (null before the first
    // SDKInitialize and after SDKUninitialize).
    CVIoRuntime *Runtime() const { return runtime_.get(); }
    // GetDataFromResDB of the host; an empty text when the host has none.
    std::wstring HostData(const std::wstring &category, const std::wstring &key) const;
    std::list<LED_DEVICE_INFO> Devices() const;
    // The address of the device whose sender identifier equals `senderId`
    // ignoring case; empty when none.
    std::wstring AddressOf(const std::wstring &senderId) const;
    // The address of the device whose sender (or card) identifier equals
    // `id` exactly; empty when none.
    std::wstring AddressOfExact(const std::wstring &id, bool mfcard) const;
    // After a network change: the entry of that exact sender (or card)
    // identifier gets the new network texts.
    void UpdateDeviceNetwork(const std::wstring &id, const LED_NETWORK &net, bool mfcard = false);
    void WriteLog(const std::wstring &text);
    void WriteLog(const std::wstring &text, TVKRESULT result);

    // ---- discovery ----
    // One search reply datagram: checked, decoded, listed, connected and
    // handed to the callback. False when its frame is not a search reply.
    bool HandleSearchReply(const std::uint8_t *data, std::size_t size);
    bool ListenerRunning() const;
    // Empties the device list and puts the settings back to their defaults
    // (tests only; the library never does).
    void ResetForTests();
    // Settings a test stands in for (the INI file is not read).
    void ReplaceSettings(const SdkSettings &settings);
    // Host functions a test stands in for (null: those of the host again).
    void ReplaceHostFunctions(IsOffLineDebugFn offLine, GetDataFromResDBFn resData);

private:
    SdkFrame() = default;
    void ReadSettings();
    bool ReadTypeList();
    void StartListener();
    void StopListener();
    void ListenerLoop();
    void OpenLog();

    mutable std::mutex stateMu_; // settings, type table, callbacks, host functions
    SdkSettings settings_;
    std::map<std::wstring, LED_TYPE_INFO> types_;
    DiscoveryCallback discovery_ = nullptr;
    SecondCallback second_ = nullptr;
    IsOffLineDebugFn isOffLineDebug_ = nullptr;
    IsOffLineDebugFn testOffLine_ = nullptr;
    GetDataFromResDBFn testResData_ = nullptr;
    std::atomic<bool> initialized_{false};
    std::unique_ptr<CVIoRuntime> runtime_;

    mutable std::mutex devicesMu_; // the device-list lock
    std::list<LED_DEVICE_INFO> devices_;

    std::mutex logMu_;     // the log lock
    std::mutex logFileMu_; // the log-file lock
    std::ofstream log_;

    std::mutex listenerMu_;
    std::condition_variable listenerCv_;
    std::atomic<bool> listening_{false};
    bool listenerDone_ = true;
    std::thread listener_;
};

} // namespace ledsdk
