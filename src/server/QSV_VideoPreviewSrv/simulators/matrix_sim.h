// The matrix simulator: UDP on 127.0.0.1 (port 0 by default, the port told
// to the test) that answers the routing query "(1,2,3,4,5,6,7,8,1,D,O)" with
// a configured reply "(f0,...,f10)" (f0 to f7: the input switched to outputs
// 1 to 8). Switches: silent, a reply of its own (malformed, with a zero byte
// ...), late (after a delay), and answering from another port. Built on the
// shared recording UDP device.
#pragma once

#include <devtest/devices.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace pvtest {

class MatrixSimulator {
public:
    explicit MatrixSimulator(std::string reply = "(3,3,5,1,2,2,7,8,1,D,O)", int port = 0);
    int Port() const { return m_device->Port(); }
    bool Bound() const { return m_device->Bound(); }
    void SetReply(const std::string &reply);
    void SetSilent(bool silent) { m_silent = silent; }
    void SetDelayMs(int ms) { m_delayMs = ms; }
    // Answer from the socket bound to another port (to the query's sender).
    void AnswerFromOtherPort(int senderPort, int fromPort) { m_device->ReplyTo(senderPort, fromPort); }
    std::size_t Queries() const { return m_device->Count(); }

private:
    std::mutex m_lock;
    std::string m_reply;
    std::atomic<bool> m_silent{false};
    std::atomic<int> m_delayMs{0};
    std::unique_ptr<devtest::UdpDevice> m_device;
};

} // namespace pvtest
