// The GB28181 service road of the plug-in tests (see GbPluginFixture.h).
#include "GbPluginFixture.h"

#include <QSV_CommonHelper/ServiceAuth.h>
#include <devtest/TestPorts.h>

namespace gbtest {

ServiceRoad::ServiceRoad(std::vector<gbsim::AccessUnit> frames, gbsim::MediaConfig media)
{
    // Chosen here, not by the kernel at the first start: a restart listens
    // on it again, and a port the kernel gave out may meanwhile have become
    // some connection's source port. The settings name it, as a site's do:
    // the links present the services' secret only to that port.
    commandPort_ = devtest::FreeTcpPort();
    qsvtest::WriteFile(dir_.path() / "ServiceMgrConfig.xml",
                       "<?xml version=\"1.0\"?><result><config><item oid=\"GB28181_SRV_PORT\" value=\"" +
                           std::to_string(commandPort_) + "\"/></config></result>");
    gbsrv::SetAppFolder(dir_.wpath());
    // The links, in the test or in a plug-in it loads, present the secret
    // the service makes there.
    serviceauth::SetClientSettingsFolderForTest(dir_.wpath());
    sipPort_ = FreeUdpPort();
    media_ = std::make_unique<gbsim::MediaStreamer>(media, std::move(frames));
    gbsim::SimConfig config;
    config.id = kSub1;
    config.password = kPassword;
    config.serverPort = sipPort_;
    config.serverId = kGbId;
    sim_ = std::make_unique<gbsim::LowerPlatformSim>(config);
    EXPECT_TRUE(sim_->Start());
    sim_->SetMediaSide(media_.get());
}

ServiceRoad::~ServiceRoad()
{
    Stop();
    sim_->Stop();
    media_->StopAll();
    serviceauth::SetClientSettingsFolderForTest({});
}

void ServiceRoad::Start()
{
    mgr_ = std::make_unique<gbsrv::CTransmitMgr>();
    gbsrv::CTransmitMgr::Options options;
    options.commandPort = commandPort_;
    options.masterLink = false;
    options.sipSetup = [](gbps::SIP_GB28181 &sip) { sip.SetTransactionTimeout(std::chrono::milliseconds(2000)); };
    ASSERT_TRUE(mgr_->Init(options));
    commandPort_ = mgr_->ListenPort();
    ASSERT_GT(commandPort_, 0);
    auto record = std::make_shared<V3RD_RESOURCE_SERVER>();
    record->oid = L"gb-platform-1";
    record->model = L"GB28181";
    record->extra[L"SubID"] = W(kSub1);
    record->extra[L"SubIP"] = L"127.0.0.1";
    record->extra[L"SubPort"] = std::to_wstring(sim_->LocalPort());
    record->extra[L"InviteType"] = L"UDP";
    record->extra[L"GBID"] = W(kGbId);
    record->extra[L"GBIP"] = L"127.0.0.1";
    record->extra[L"GBPort"] = std::to_wstring(sipPort_);
    record->extra[L"Password"] = W(kPassword);
    record->extra[L"bQueryCatalog"] = L"false";
    mgr_->AddPlatforms({record});
    ASSERT_EQ(sim_->Register(), 200);
}

void ServiceRoad::Stop()
{
    if (!mgr_)
        return;
    mgr_->Uninit();
    mgr_.reset();
}

} // namespace gbtest
