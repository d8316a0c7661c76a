// Two processors of the 600 family, end to end: the real master loading
// QSV_Orv600Processor with the demo's processor, wall and signal on one
// simulated processor (WallE2E), a second simulated processor of the same
// family on a loopback port of its own added later as the administrator's
// processor dialog stores one, its own signal on the same input number (5)
// and its own wall; windows opened through the master on both walls; the
// real preview service with the one echo card (the echo-card simulator,
// whose top-left quarter shows input 5) at the address both processors
// share; and two users, the administrator and an operator, asking the
// service for the windows' echo as the wall view does.
#include "e2e_wall_fixture.h"

#include "echo_card_sim.h"
#include "preview_process.h"
#include "wall_view_client.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace e2e;
using pvtest::WallViewClient;

const wchar_t *kSiteProcessor = L"RT_PROCESSOR.orv.600t.127.0.0.1";
const wchar_t *kSiteSignal = L"RT_SIGNAL.e2e-site";
const wchar_t *kSiteWall = L"RT_WALL.e2e-site";
const char *kOperator = "operator";
const char *kOperatorPassword = "pw-operator";

class TwoProcessorEchoE2E : public WallE2E {
protected:
    void SetUp() override
    {
        // The card's top-left quarter shows input 5, which both processors
        // feed from a signal of their own.
        card.SetQuarters({4, 1, 6, 3});
        ASSERT_TRUE(site.Start());
        previewPort = qsvtest::FreePort();
        master.mgrItems = "<item oid=\"PREVIEW_PROC_MODEL\" value=\"orv.600t\"/>"
                          "<item oid=\"PREVIEW_SRV_INIT_STATUS\" value=\"x\"/>"
                          "<item oid=\"PREVIEW_SRV_PORT\" value=\"" + std::to_string(previewPort) + "\"/>"
                          "<item oid=\"PREVIEW_CARD_IP\" value=\"127.0.0.1\"/>"
                          "<item oid=\"PREVIEW_CARD_PORT\" value=\"" + std::to_string(card.Port()) + "\"/>"
                          "<item oid=\"MASTER_SRV_USERNAME\" value=\"admin\"/>"
                          "<item oid=\"MASTER_SRV_PASSWORD\" value=\"" + std::string(qsvtest::kAdminPassword) + "\"/>";
        ASSERT_NO_FATAL_FAILURE(WallE2E::SetUp());
        std::wstring ticket;
        ASSERT_TRUE(QSV_GetSessionTicket(ticket));
        WallViewClient::SetDefaultTicket(ticket);
        qsvtest::ServiceProcess::CopyExecutable(master.dir, "QSV_VideoPreviewSrv");
    }
    void TearDown() override
    {
        WallViewClient::SetDefaultTicket(L"");
        pvtest::StopPreviewService(preview, HasFailure());
        if (HasFailure())
            for (const auto &c : site.Commands())
                std::printf("second simulator got: %s\n", c.c_str());
        WallE2E::TearDown();
        site.Stop();
    }
    // An operator: no administration right, the walls and signals of the
    // master's defaults.
    std::string SeedSql() const override { return qsvtest::SeedUserSql(kOperator, kOperatorPassword, true); }

    // The second processor as the processor dialog's "Save and close"
    // stores a new one (a modify that stores what the master does not hold:
    // the type, the address, the systems; named after its address), then the
    // site signal tied to its input 5 as "Signal path settings" stores it.
    void AddSiteProcessor()
    {
        std::wstring end;
        const TVK_RES_TYPE signalType = RT_SIGNAL, processorType = RT_PROCESSOR, wallType = RT_WALL;
        ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {demo::SignalRecord(kSiteSignal, L"Site signal")}, end, kE2eWaitMs),
                  qsvtest::Master(0));
        auto processor = demo::ProcessorRecord(kSiteProcessor, kSiteSignal, site.Port(), L"127.0.0.1");
        const auto inputs = processor->inport;
        processor->inport.clear();
        ASSERT_EQ(ModifyResourceSTLEx(&processorType, {processor}, end, kE2eWaitMs), qsvtest::Master(0))
            << shared::UTF16ToUTF8(end);
        processor->inport = inputs;
        ASSERT_EQ(ModifyResourceSTLEx(&processorType, {processor}, end, kE2eWaitMs), qsvtest::Master(0))
            << shared::UTF16ToUTF8(end);
        ASSERT_EQ(AddResourceSTL_s(&wallType, L"", {demo::WallRecord(kSiteWall, kSiteProcessor, L"Site wall")}, end,
                                   kE2eWaitMs),
                  qsvtest::Master(0))
            << shared::UTF16ToUTF8(end);
        ASSERT_TRUE(WaitDemoLinked(site)) << "the master's driver links the second simulator";
    }

    // Opens a window of each cell of the wall with the signal; the handles.
    std::vector<std::uint32_t> OpenTwo(const std::wstring &wall, const std::wstring &signal)
    {
        std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
        const std::uint64_t r =
            OpenWnd({E2eWindow({0, 0, 1920, 1080}, 2, signal), E2eWindow({1920, 0, 1920, 1080}, 2, signal)}, out, wall);
        EXPECT_EQ(r, qsvtest::Master(0)) << shared::UTF16ToUTF8(wall);
        std::vector<std::uint32_t> handles;
        for (const auto &w : out)
            for (const auto &o : w.open)
                if (o.status == qsvtest::Master(0))
                    handles.push_back(o.handle);
        return handles;
    }
    static std::size_t Opens(orvsim::Simulator &s)
    {
        std::size_t n = 0;
        for (const auto &c : s.Commands())
            n += c.rfind("<open,", 0) == 0;
        return n;
    }

    // A viewer of the operator's own login (its ticket presented).
    void ConnectOperator(WallViewClient &login, WallViewClient &viewer)
    {
        const std::wstring ticket = login.LoginToMaster(master.port, shared::UTF8ToUTF16(kOperator),
                                                        shared::UTF8ToUTF16(kOperatorPassword));
        ASSERT_EQ(ticket.size(), 32u);
        const std::wstring own = WallViewClient::DefaultTicket();
        WallViewClient::SetDefaultTicket(L"");
        const bool connected = viewer.Connect(previewPort) && viewer.PresentTicket(ticket);
        WallViewClient::SetDefaultTicket(own);
        ASSERT_TRUE(connected);
    }

    bool WaitInput5(WallViewClient &client, const std::wstring &signal, int timeoutMs = 20000)
    {
        return client.WaitEchoPicture(signal, 480, 270, pvtest::kQuarterColours[0], timeoutMs);
    }

    orvsim::Simulator site{demo::SimulatorConfig()};
    pvtest::EchoCardSimulator card;
    int previewPort = 0;
    std::unique_ptr<qsvtest::ServiceProcess> preview;
};

// The first processor's windows show the card's input 5 for both users
// before and after the second processor is added; the second processor's
// windows, on its own input 5, get no picture from the card for either user
// (the card shows the first processor's inputs, not the second's).
TEST_F(TwoProcessorEchoE2E, EachProcessorsWindowsShowItsOwnEchoForTheAdministratorAndAnOperator)
{
    ASSERT_EQ(AddDevices(), qsvtest::Master(0));
    ASSERT_TRUE(WaitProcessorLinked());
    const std::vector<std::uint32_t> demoWindows = OpenTwo(kE2eWall, kE2eSignal);
    ASSERT_EQ(demoWindows.size(), 2u);
    ASSERT_TRUE(WaitUntil([&] { return Opens(sim) >= 2; }, 10000)) << "the demo wall's windows reach its processor";

    ASSERT_NO_FATAL_FAILURE(pvtest::StartPreviewService(master.dir, preview, &previewPort));
    WallViewClient admin;
    ASSERT_TRUE(admin.Connect(previewPort));
    WallViewClient operatorLogin, op;
    ASSERT_NO_FATAL_FAILURE(ConnectOperator(operatorLogin, op));
    for (WallViewClient *client : {&admin, &op}) {
        client->StartEcho(kE2eSignal);
        EXPECT_TRUE(WaitInput5(*client, kE2eSignal)) << preview->Output();
    }

    ASSERT_NO_FATAL_FAILURE(AddSiteProcessor());
    const std::size_t demoOpens = Opens(sim);
    const std::vector<std::uint32_t> siteWindows = OpenTwo(kSiteWall, kSiteSignal);
    ASSERT_EQ(siteWindows.size(), 2u);
    EXPECT_TRUE(WaitUntil([&] { return Opens(site) >= 2; }, 10000)) << "the site wall's windows reach the second simulator";
    EXPECT_EQ(Opens(sim), demoOpens) << "none of them reaches the first";

    // The service serves the site signal once it has taken up the new lists.
    pvtest::WirePacket reply;
    ASSERT_TRUE(WaitUntil(
        [&] {
            return admin.WaitReply(admin.Pull({kSiteSignal}), reply, 15000) &&
                   reply.BodyText().find(L"<refused>") == std::wstring::npos;
        },
        30000))
        << shared::UTF16ToUTF8(reply.BodyText());
    for (WallViewClient *client : {&admin, &op})
        client->StartEcho(kSiteSignal);
    // Two rounds of the first processor's pictures after the site signal's
    // echo was asked: the site signal has had its chances meanwhile.
    for (int round = 0; round < 2; ++round)
        for (WallViewClient *client : {&admin, &op}) {
            client->ClearEchoes();
            EXPECT_TRUE(WaitInput5(*client, kE2eSignal)) << "the first processor's windows keep their picture";
        }
    // No frame of the site signal at all: the card holds no picture of the
    // second processor's inputs (its input 5 is not the first's).
    for (WallViewClient *client : {&admin, &op}) {
        std::size_t frames = 0, firstsInput5 = 0;
        for (const auto &e : client->Echoes())
            if (e.id == kSiteSignal) {
                ++frames;
                const cv::Mat m = e.Decode();
                firstsInput5 += !m.empty() && pvtest::SameColour(pvtest::MeanColour(m), pvtest::kQuarterColours[0], 40);
            }
        EXPECT_EQ(frames, 0u) << (client == &admin ? "administrator" : "operator") << ": " << firstsInput5
                              << " of them the first processor's input 5";
    }
}

// As after a restart of the services: the second processor is already
// stored, named after its address so that the master lists it before the
// demo's processor, when the preview service starts; the demo's record
// names the echo card as the demo's set-up writes it. The demo wall's
// windows show the card's input 5; the second processor's show nothing.
TEST_F(TwoProcessorEchoE2E, AFreshServiceGivesTheCardToTheProcessorWhoseRecordNamesItWhateverSortsFirst)
{
    auto processor = demo::ProcessorRecord(kE2eProcessor, kE2eSignal, sim.Port());
    demo::NameEchoCard(*processor, card.Port());
    ASSERT_EQ(AddWallDevices(demo::SignalRecord(kE2eSignal), processor, demo::WallRecord(kE2eWall, kE2eProcessor)),
              qsvtest::Master(0));
    ASSERT_TRUE(WaitProcessorLinked());
    ASSERT_NO_FATAL_FAILURE(AddSiteProcessor());
    {
        TVK_RESOURCE_LIST listed;
        std::wstring end;
        const TVK_RES_TYPE processorType = RT_PROCESSOR;
        ASSERT_EQ(EnumResourceByTypeSTL(&processorType, listed, false, kE2eWaitMs, end), qsvtest::Master(0));
        ASSERT_FALSE(listed.empty());
        ASSERT_EQ(listed.front()->oid, kSiteProcessor) << "the second processor is listed first";
    }
    const std::vector<std::uint32_t> demoWindows = OpenTwo(kE2eWall, kE2eSignal);
    ASSERT_EQ(demoWindows.size(), 2u);
    const std::vector<std::uint32_t> siteWindows = OpenTwo(kSiteWall, kSiteSignal);
    ASSERT_EQ(siteWindows.size(), 2u);

    ASSERT_NO_FATAL_FAILURE(pvtest::StartPreviewService(master.dir, preview, &previewPort));
    WallViewClient admin;
    ASSERT_TRUE(admin.Connect(previewPort));
    admin.StartEcho(kE2eSignal);
    admin.StartEcho(kSiteSignal);
    EXPECT_TRUE(WaitInput5(admin, kE2eSignal)) << preview->Output();
    admin.ClearEchoes();
    EXPECT_TRUE(WaitInput5(admin, kE2eSignal)) << "the demo wall's windows keep their picture";
    for (const auto &e : admin.Echoes())
        EXPECT_NE(e.id, kSiteSignal) << "the card holds no picture of the second processor's inputs";
}

} // namespace
