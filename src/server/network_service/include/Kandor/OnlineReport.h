// The online report on UDP 5002: the service announces itself, tells a
// starting cube which local address lies in its network, and notices a
// second network service. One worker thread; Release stops it.
#pragma once

#include <Kandor/KandorConfig.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace vasync {
class BlockingUdpSocket;
}

namespace kandor {

// A message box of the design. There is no console session for a service
// here: the text goes to the day log and the answer is "no session" (-1),
// so a caution is skipped and a question never counts as No.
int ShowConsoleMessage(const std::string &title, const std::string &text, int timeoutSec);

class CTVKServerIpRequest {
public:
    static constexpr std::uint16_t kPort = 5002;

    // How long after the service's own report an answer makes it yield.
    static constexpr int kStartupWindowMs = 10000;

    // requestStop ends the service (a conflict with ShowConflictCaution 0).
    CTVKServerIpRequest(const KandorSettings &settings, std::function<void()> requestStop,
                        int startupWindowMs = kStartupWindowMs);
    ~CTVKServerIpRequest();
    CTVKServerIpRequest(const CTVKServerIpRequest &) = delete;
    CTVKServerIpRequest &operator=(const CTVKServerIpRequest &) = delete;

    bool Start();
    // Sets the stop flag and waits for the worker.
    void Release();

private:
    void DoWork();
    bool CreateSocketAndBind(vasync::BlockingUdpSocket &socket);
    void OnCubeOnlineReport(vasync::BlockingUdpSocket &socket, const std::string &sender);
    void OnOnlineReport(vasync::BlockingUdpSocket &socket, const std::string &sender);
    int OnOnlineResponse(const std::string &sender);
    // An answer counts only when it answers this service's own report,
    // arrives within the start-up window and comes from another host of the
    // network the report socket serves; anyone on the network could send one.
    bool AnswersOwnReport(const std::string &sender, std::string *why) const;

    KandorSettings settings_;
    std::function<void()> requestStop_;
    int startupWindowMs_;
    bool reportSent_ = false;
    std::chrono::steady_clock::time_point reportSentAt_;
    bool ignoredLogged_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Every local IPv4 address of an interface that is up (loopback included)
// with its mask, host byte order; false when none or the system failed.
bool GetLocalAddresses(std::vector<std::pair<std::uint32_t, std::uint32_t>> &out);

} // namespace kandor
