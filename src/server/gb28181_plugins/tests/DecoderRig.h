// The real GB28181 service on the decoder link's fixed command port 6071
// (to be made inside a network namespace of the test's own) with a
// simulated lower platform holding the camera and a simulated decoder that
// the service calls; shared by the decoder-matrix plug-in's tests in
// process and through the real master.
#pragma once

#include "GBPS_Config.h"
#include "GBPS_SIP_GB28181.h"
#include "GBPS_TransmitMgr.h"
#include "GbTestSupport.h"
#include "SharedSecret.h"
#include "test_support.h"

#include <QSV_CommonHelper/ServiceAuth.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace gbtest {

struct DecoderRig {
    LogCapture log;
    qsvtest::TempDir dir;
    std::unique_ptr<gbsim::LowerPlatformSim> camera, decoder;
    gbsrv::CTransmitMgr service;
    bool ok = false; // the service runs and the camera's platform registered

    explicit DecoderRig(const std::string &decoderId)
    {
        qsvtest::WriteFile(dir.path() / "ServiceMgrConfig.xml",
                           "<?xml version=\"1.0\"?><result><config></config></result>");
        gbsrv::SetAppFolder(dir.wpath());
        // The links, in the test or in a plug-in it loads, present the secret
        // the service makes there.
        serviceauth::SetClientSettingsFolderForTest(dir.wpath());
        const int sipPort = FreeUdpPort();
        auto sim = [&](const std::string &id, bool isDecoder) {
            gbsim::SimConfig config;
            config.id = id;
            config.password = kPassword;
            config.serverPort = sipPort;
            config.serverId = kGbId;
            config.decoder = isDecoder;
            auto s = std::make_unique<gbsim::LowerPlatformSim>(config);
            EXPECT_TRUE(s->Start());
            return s;
        };
        camera = sim(kSub1, false);
        decoder = sim(decoderId, true);
        gbsrv::CTransmitMgr::Options options;
        options.commandPort = 6071;
        options.masterLink = false;
        options.sipSetup = [](gbps::SIP_GB28181 &sip) { sip.SetTransactionTimeout(std::chrono::milliseconds(2000)); };
        if (!service.Init(options))
            return;
        service.AddPlatforms({RecordOf(*camera), RecordOf(*decoder)});
        ok = camera->Register() == 200; // a decoder is not registered: it is called
    }
    // The service's record of a simulator (the camera's platform or the
    // decoder), "p-" and its id, as the master keeps it.
    static std::shared_ptr<V3RD_RESOURCE_SERVER> RecordOf(const gbsim::LowerPlatformSim &s)
    {
        const std::string oid = "p-" + s.Config().id;
        return s.Config().decoder ? DecoderRecord(s, oid, s.Config().serverPort)
                                  : PlatformRecord(s, oid, s.Config().serverPort);
    }
    ~DecoderRig()
    {
        service.Uninit();
        serviceauth::SetClientSettingsFolderForTest({});
    }
};

} // namespace gbtest
