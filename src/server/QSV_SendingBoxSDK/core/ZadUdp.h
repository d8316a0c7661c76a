// CZadUdpClient: the UDP socket of the ZAD Y6 boxes. It sends one request
// and, for discovery ("GetZadIpList") and brightness queries
// ("GetBrightValue"), collects the answering datagrams: discovery for the
// whole answer wait (2000 ms), a brightness query until its first answer.
//
// One request at a time per client: SendRequest holds the client's request
// lock from pointing the socket to the end of the wait, so two callers never
// mix their answers. A brightness query takes answers only from the box it
// asked; discovery takes them from anyone. A datagram that arrives with no
// request waiting is dropped.
#pragma once

#include "ZadCommon.h"

#include <QSV_NetworkHelper/VUdpSocketIO.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace ledsdk {

inline constexpr int kZadUdpPort = 9099;

struct ZadUdpAnswer {
    ZadBytes bytes;
    std::size_t length = 0;
};

struct ZadUdpRequest {
    std::wstring name; // "GetZadIpList", "GetBrightValue", "SetBright", ...
    ZadBytes payload;
    std::uint32_t payloadLength = 0;
    std::vector<ZadUdpAnswer> answers;
};

class CZadUdpClient final : public CVUdpSocketIO {
public:
    explicit CZadUdpClient(CVIoRuntime *runtime);

    // Points the socket at host:port (a dotted IPv4 address; anything else
    // fails with VASYNC_INVALID_ARGUMENT and no lookup) (bound to localIp when not empty, on
    // first opening) and sends the request; for the two answered kinds waits
    // and copies the answers into `request`. Returns SendTo's result (or
    // SetServerInfo's when that failed); a failed send returns at once.
    VResult SendRequest(ZadUdpRequest &request, const std::string &localIp, const std::string &host, int port,
                        bool broadcast);

    int OnReceive(IBuffer *buffer) override;
    // Datagrams dropped so far: no request waiting, or not from the box asked.
    int Dropped() const { return dropped_.load(); }

private:
    ~CZadUdpClient() override = default;

    std::mutex requestMu_; // one request at a time
    std::mutex mu_;        // the pending request below
    std::condition_variable answered_;
    ZadUdpRequest *pending_ = nullptr;
    bool collectAll_ = false;  // discovery: keep collecting until the wait ends
    std::string expectedFrom_; // brightness query: the box asked
    bool woken_ = false;
    std::atomic<int> dropped_{0};
};

// A client held by shared owners; the last one releases it.
using ZadUdpClientPtr = std::shared_ptr<CZadUdpClient>;
ZadUdpClientPtr MakeZadUdpClient(CVIoRuntime *runtime);

} // namespace ledsdk
