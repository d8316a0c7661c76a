// The road the GB28181 preview tests drive: the real GB28181 service's
// command manager in this process (command port on a port the system
// picks, no master), a simulated lower platform registered with it, whose
// media side streams H.264 test video as RTP/PS to the plays it is asked for.
#pragma once

#include "GBPS_Config.h"
#include "GBPS_SIP_GB28181.h"
#include "GBPS_TransmitMgr.h"
#include "GbTestSupport.h"
#include "MediaStreamer.h"
#include "SharedSecret.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace gbtest {

inline constexpr const wchar_t *kCamera = L"34020000001320000001";

class ServiceRoad {
public:
    // frames: the test video the simulator streams on every play.
    explicit ServiceRoad(std::vector<gbsim::AccessUnit> frames, gbsim::MediaConfig media = {});
    ~ServiceRoad();

    // Starts the service (the same command port again after a Stop) and
    // registers the simulator with it.
    void Start();
    void Stop();
    int CommandPort() const { return commandPort_; }
    // The settings folder the service keeps its secret in.
    std::wstring SecretFolder() const { return dir_.wpath(); }
    // The service's secret as an item of a master's settings (SecretItemOf).
    std::string SecretItem() const { return SecretItemOf(dir_.wpath()); }
    // The command port as an item of the settings: the links present the
    // secret only to the port the settings name.
    std::string PortItem() const
    {
        return "<item oid=\"GB28181_SRV_PORT\" value=\"" + std::to_string(commandPort_) + "\"/>";
    }
    gbsim::LowerPlatformSim &Sim() { return *sim_; }
    gbsim::MediaStreamer &Media() { return *media_; }
    gbsrv::CTransmitMgr &Service() { return *mgr_; }

private:
    qsvtest::TempDir dir_;
    int sipPort_ = 0;
    int commandPort_ = 0;
    std::unique_ptr<gbsim::MediaStreamer> media_;
    std::unique_ptr<gbsim::LowerPlatformSim> sim_;
    std::unique_ptr<gbsrv::CTransmitMgr> mgr_;
};

} // namespace gbtest
