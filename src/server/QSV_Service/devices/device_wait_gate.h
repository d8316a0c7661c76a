// The bound on requests that wait on one device. A request that talks to a
// device (a power distribution unit, a processor's hardware query, a device
// option) holds its command thread while the device answers; a device that
// accepts and never answers would otherwise collect every command thread
// one request at a time. Each device (by key: its id or address) admits at
// most `maxPerDevice` waiting requests at once; one more is refused at once.
// A device whose request timed out is unresponsive: requests to it are
// refused at once, but one every `probeAfter` is let through as a probe, and
// the device is responsive again when a request to it is answered.
//
// Thread-safe; the gate's lock is a leaf held only to count, never across a
// device's wait.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace qsv {

class CDeviceWaitGate {
public:
    struct Settings {
        int maxPerDevice = 2;
        std::chrono::milliseconds probeAfter{10000};
    };
    enum class Refusal { None, Busy, Unresponsive };

    // One admitted request; gives its place back when it ends. Report the
    // device's answer (or its time-out) before it ends.
    class Pass {
    public:
        Pass() = default;
        Pass(Pass &&other) noexcept;
        Pass &operator=(Pass &&other) noexcept;
        Pass(const Pass &) = delete;
        Pass &operator=(const Pass &) = delete;
        ~Pass();
        explicit operator bool() const { return m_gate != nullptr; }
        // The device answered (it is responsive) or did not in time.
        void Answered();
        void TimedOut();

    private:
        friend class CDeviceWaitGate;
        Pass(CDeviceWaitGate *gate, std::string key, bool probe) : m_gate(gate), m_key(std::move(key)), m_probe(probe)
        {
        }
        void Leave();
        CDeviceWaitGate *m_gate = nullptr;
        std::string m_key;
        bool m_probe = false;
    };

    static CDeviceWaitGate &GetInstance();
    CDeviceWaitGate();
    explicit CDeviceWaitGate(Settings settings);

    // A pass for a request to the device; an empty one (and the reason) when
    // the request is refused.
    Pass Enter(const std::string &key, Refusal *why = nullptr);
    bool IsUnresponsive(const std::string &key) const;
    // Requests to the device now waiting (for tests).
    int Waiting(const std::string &key) const;
    // Forgets every device (tests).
    void Reset(Settings settings);

private:
    struct Device {
        int waiting = 0;
        bool unresponsive = false;
        bool probing = false; // the one request let through while unresponsive
        std::chrono::steady_clock::time_point lastTry{};
    };
    void Leave(const std::string &key, bool probe);
    void Report(const std::string &key, bool answered);

    mutable std::mutex m_lock;
    Settings m_settings;
    std::map<std::string, Device> m_devices;
};

// One driver call that waits on processor `processorId` (a hardware query,
// a device option), through the gate under the key "processor:<id>": a
// refused call answers the driver's time-out status {0x1002, 0x20001} at
// once; a call answering that status marks the processor unresponsive, any
// other answer responsive.
uint64_t CallProcessorThroughGate(const std::wstring &processorId, const std::function<uint64_t()> &call);

} // namespace qsv
