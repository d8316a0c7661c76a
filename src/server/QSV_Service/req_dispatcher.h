// The request dispatcher, in the least form the host needs until the command
// handlers land: it owns the command listeners and sessions, creates the
// command pool, starts the broadcaster and runs the listening pass. Requests
// get a placeholder answer (see Dispatch); the version query is answered with
// the service's version texts.
#pragma once

#include "net_server.h"

#include <atomic>
#include <chrono>
#include <string>

namespace qsv {

class CTVKReqDispatcher : public CNetServer {
public:
    static CTVKReqDispatcher &GetInstance();

    // Creates the command pool, starts the broadcaster, opens the listeners.
    TVKRESULT Start();
    // One command and one message listener per server address.
    void ListenAll();
    void PostStart() {}
    void StopStep() {}

    // Runs one request and appends the response body behind the header.
    void Dispatch(CRemoteClient *session, std::uint32_t code, const std::u16string &body,
                  wire::CTVKStreamBuffer *reply);
    // Close handling of a command session.
    void OnSessionClosed(CRemoteClient *session);

    int MessagePort() const { return m_msgPort.load(); }
    bool StartingUp() const { return m_startingUp.load(); }

private:
    CTVKReqDispatcher() = default;
    std::atomic<int> m_msgPort{0};
    std::atomic<bool> m_startingUp{true};
};

// The steady-clock reading taken just before the service starts.
void SetStartTicks(std::chrono::steady_clock::time_point t, std::chrono::system_clock::time_point wall);

// The status a placeholder answer carries: the request is not served yet.
inline constexpr std::uint32_t kStatusNotImplemented = 0x1001;

} // namespace qsv
