// What the SIP server object's tests share: the network layer started once,
// a capture of the "GB28181" log lines, and a fixture that runs a real
// SIP_GB28181 on a port the system picks with simulated lower platforms on
// 127.0.0.1.
#pragma once

#include "GBPS_SIP_GB28181.h"
#include "LowerPlatformSim.h"

#include <QSV_Logger/TvkLoggerMgr.h>
#include <QSV_NetworkHelper/VAsyncTypes.h>

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace gbtest {

using namespace std::chrono_literals;

inline constexpr const char *kGbId = "34020000002000000001";
inline constexpr const char *kRealm = "3402000000";
inline constexpr const char *kSub1 = "34020000002000000011";
inline constexpr const char *kSub2 = "34020000002000000012";
inline constexpr const char *kPassword = "12345678";

inline std::wstring W(const std::string &s) { return std::wstring(s.begin(), s.end()); }

// The SDP offer of a plain play from the service kGbId at 127.0.0.1, as
// written by hand: the length counts its terminating zero.
std::string GoldenOffer(const std::string &receiver, int port, const std::string &transport, const std::string &ssrc);

// UTF-16 bytes (a command reply's body) as UTF-8 text.
std::string U16BytesText(const std::string &bytes);

// A UDP port that was free a moment ago, below the kernel's source-port
// range (the SIP objects' ports are chosen by the records, so the test picks
// one for them).
int FreeUdpPort();

// The record the master keeps of a simulated lower platform on 127.0.0.1
// (model GB28181), served by kGbId at 127.0.0.1:`gbPort`.
std::shared_ptr<V3RD_RESOURCE_SERVER> PlatformRecord(const gbsim::LowerPlatformSim &sim, const std::string &oid,
                                                     int gbPort);
// The same of a simulated decoder: model GB28181Decoder, its ID and address.
std::shared_ptr<V3RD_RESOURCE_SERVER> DecoderRecord(const gbsim::LowerPlatformSim &decoder, const std::string &oid,
                                                    int gbPort);

// Binds UDP on 0.0.0.0:port for as long as it lives; Ok() false when taken.
class HeldUdpPort {
public:
    explicit HeldUdpPort(int port);
    ~HeldUdpPort() { Release(); }
    HeldUdpPort(const HeldUdpPort &) = delete;
    HeldUdpPort &operator=(const HeldUdpPort &) = delete;
    void Release();
    bool Ok() const { return ok_; }

private:
    int fd_ = -1;
    bool ok_ = false;
};

// Collects the messages logged to "GB28181" while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> Lines() const;
    bool Contains(const std::string &text) const;
    std::size_t CountContaining(const std::string &text) const;
    bool WaitFor(const std::string &text, std::chrono::milliseconds timeout = 5s) const;
    void Clear();

private:
    class Appender;
    log4cplus::SharedAppenderPtr appender_;
    Appender *raw_ = nullptr;
};

class GbFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the object (port picked by the system).
    void StartServer();
    // A simulator of `id` bound to `localIp`, aimed at the object.
    gbsim::LowerPlatformSim &AddSim(const std::string &id, const std::string &localIp = "127.0.0.1",
                                    bool decoder = false);
    // A platform record for a simulator (SubIP its address, SubPort its port).
    std::shared_ptr<V3RD_RESOURCE_SERVER> RecordFor(const gbsim::LowerPlatformSim &sim,
                                                    const std::string &recordId = {});
    // Adds the record of a simulator to the object.
    std::shared_ptr<V3RD_RESOURCE_SERVER> Configure(const gbsim::LowerPlatformSim &sim,
                                                    const std::string &recordId = {});

    LogCapture log_;
    std::unique_ptr<gbps::SIP_GB28181> sip_;
    std::vector<std::unique_ptr<gbsim::LowerPlatformSim>> sims_;
};

} // namespace gbtest
