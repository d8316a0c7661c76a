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
        std::vector<std::shared_ptr<V3RD_RESOURCE_SERVER>> records;
        for (auto *s : {camera.get(), decoder.get()}) {
            auto r = std::make_shared<V3RD_RESOURCE_SERVER>();
            r->oid = W("p-" + s->Config().id);
            r->model = s->Config().decoder ? L"GB28181Decoder" : L"GB28181";
            r->extra[L"SubID"] = W(s->Config().id);
            r->extra[L"SubIP"] = L"127.0.0.1";
            if (s->Config().decoder) {
                r->extra[L"DecoderID"] = W(s->Config().id);
                r->extra[L"DecoderIP"] = L"127.0.0.1";
            }
            r->extra[L"SubPort"] = std::to_wstring(s->LocalPort());
            r->extra[L"InviteType"] = L"UDP";
            r->extra[L"GBID"] = W(kGbId);
            r->extra[L"GBIP"] = L"127.0.0.1";
            r->extra[L"GBPort"] = std::to_wstring(sipPort);
            r->extra[L"Password"] = W(kPassword);
            r->extra[L"bQueryCatalog"] = L"false";
            records.push_back(r);
        }
        service.AddPlatforms(records);
        ok = camera->Register() == 200; // a decoder is not registered: it is called
    }
    ~DecoderRig()
    {
        service.Uninit();
        serviceauth::SetClientSettingsFolderForTest({});
    }
};

} // namespace gbtest
