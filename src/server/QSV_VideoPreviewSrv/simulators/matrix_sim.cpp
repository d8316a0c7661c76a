// The matrix simulator (see matrix_sim.h).
#include "matrix_sim.h"

#include <chrono>
#include <thread>

namespace pvtest {

// Hands a UDP device the handler that returns the configured reply for the exact routing query and
// an empty one for other text or when silent; SetReply swaps the reply under the shared lock.
MatrixSimulator::MatrixSimulator(std::string reply, int port) : m_reply(std::move(reply))
{
    m_device = std::make_unique<devtest::UdpDevice>(port, [this](const devtest::Bytes &query) -> devtest::Bytes {
        if (m_silent || std::string(query.begin(), query.end()) != "(1,2,3,4,5,6,7,8,1,D,O)")
            return {};
        if (const int d = m_delayMs.load(); d > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(d));
        // Locked after the delay, so SetReply does not wait for a late answer.
        std::lock_guard g(m_lock);
        return devtest::Bytes(m_reply.begin(), m_reply.end());
    });
}

void MatrixSimulator::SetReply(const std::string &reply)
{
    std::lock_guard g(m_lock);
    m_reply = reply;
}

} // namespace pvtest
