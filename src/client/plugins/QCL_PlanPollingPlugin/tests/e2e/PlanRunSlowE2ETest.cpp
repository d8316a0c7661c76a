// The plan run dialog against the real master whose processor (the recording
// fake driver) answers every call after 3 seconds once the set-up is done:
// Stop while the mode applies returns at once, cancels the request and lists
// the step with the library's cancelled status while the processor has not
// answered yet (the tests look at the processor's call log, not the clock).
#include "ConnectWatch.h"

#include "MasterFixture.h"
#include "e2e_demo_wall.h"

#include "DemoDevices.h"
#include "UiTestSupport.h"

#include "common/PlanFunctions.h"
#include "common/PlanPlugin.h"
#include "run/ExecutePlanDlg.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace plan_slow_e2e {

using namespace planplugin;
namespace fs = std::filesystem;

bool Spin(const std::function<bool()> &done, int timeoutMs = 15000) { return uitest::SpinUntil(done, timeoutMs); }

const wchar_t *kProc = L"RT_PROCESSOR.slow-1";
const wchar_t *kWall = L"RT_WALL.slow";
const wchar_t *kSignal = L"RT_SIGNAL.slow-in";
const wchar_t *kMode = L"RT_MODE.slow-m";
constexpr int kSlowMs = 3000;

class PlanRunSlowE2E : public ::testing::Test, protected e2e::ConnectWatch {
protected:
    void SetUp() override
    {
        std::signal(SIGPIPE, SIG_IGN);
        uitest::App();
        InitTVKExplorerHelper();
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        callLog = master.dir.path() / "driver_calls.txt";
        delayFile = master.dir.path() / "driver_delay.txt";
        ::setenv("FAKE_DRIVER_CALL_LOG", callLog.c_str(), 1);
        ::setenv("FAKE_DRIVER_CALL_DELAY_FILE", delayFile.c_str(), 1);
        e2e::WriteProcessorXml(master.dir.path(), "QSV_Fake.dll");
        fs::copy_file(fs::path(FAKE_DRIVERS) / "fake_driver_full.so", master.dir.path() / "QSV_Fake.so",
                      fs::copy_options::overwrite_existing);
        ASSERT_TRUE(master.Start("<item oid=\"ShowWndDelay\" value=\"100\"/>"))
            << (master.service ? master.service->Output() : "");
        ResetConnectStatus();
        InitConnection(&ConnectWatch::OnConnect, 0);
        unsigned status = 99;
        ASSERT_EQ(plexa::protocol::ResultStatus(Connect2Server(&status, L"127.0.0.1:" + std::to_wstring(master.port), 8989)),
                  0u);
        ASSERT_TRUE(WaitConnectCallback(20000));
        MASTER_SYSTEM_INFO reply;
        ASSERT_EQ(Login2Server(e2e::kAdmin, e2e::kAdminPwd, L"e2e", &reply), e2e::Master(0));
        InitTVKSysOption();
        auto processor = demo::ProcessorRecord(kProc, kSignal, 1);
        processor->model = L"FAKE MODEL";
        processor->ctrlstring = L"tcp://127.0.0.1:1";
        ASSERT_EQ(e2e::AddWallDevices(demo::SignalRecord(kSignal), processor, demo::WallRecord(kWall, kProc)),
                  e2e::Master(0));
        const TVK_RES_TYPE type = RT_MODE;
        std::wstring end;
        ASSERT_EQ(AddResourceSTL_s(&type, L"", {demo::ModeRecord(kMode, kWall, kSignal, L"M")}, end, e2e::kE2eWaitMs),
                  e2e::Master(0));
        ASSERT_TRUE(Spin([] {
            std::shared_ptr<TVK_RESOURCE> m;
            return FindLocalResourceByID(RT_MODE, kMode, m) && m;
        }));
        std::ofstream(delayFile) << kSlowMs; // from here on the processor is slow
        setupCalls = qsvtest::ReadFile(callLog).size();
    }
    void TearDown() override
    {
        if (HasFailure() && master.service)
            std::printf("master output:\n%s\n", master.service->Output().c_str());
        std::ofstream(delayFile) << 0;
        ::unsetenv("FAKE_DRIVER_CALL_DELAY_FILE");
        ::unsetenv("FAKE_DRIVER_CALL_LOG");
        UnitConnection();
        UninitTVKExplorerHelper();
    }
    std::shared_ptr<PLAN_RESOURCE> ModePlan() const
    {
        auto p = std::make_shared<PLAN_RESOURCE>();
        p->oid = L"RT_PLAN.slow";
        p->type = RT_PLAN;
        p->name = L"P1";
        p->sequence = {{kStepApplyMode, 0, kMode, L""}, {kStepDelay, 0, L"", L""}};
        return p;
    }
    // The fake driver logs a call when it returns, and after the set-up only
    // the mode's apply calls it: a longer log means the slow processor has
    // answered.
    bool ProcessorAnswered() const { return qsvtest::ReadFile(callLog).size() > setupCalls; }
    // Spins until `done` holds; true when it held before the processor
    // answered (the processor is looked at first, so a `done` seen true came
    // while it had not answered).
    bool BeforeTheProcessorAnswers(const std::function<bool()> &done) const
    {
        bool first = false;
        Spin([&] {
            const bool answered = ProcessorAnswered();
            if (done()) {
                first = !answered;
                return true;
            }
            return answered;
        });
        return first;
    }
    e2e::MasterProcess master;
    fs::path callLog, delayFile;
    std::size_t setupCalls = 0;
};

TEST_F(PlanRunSlowE2E, StopWhileTheModeAppliesReturnsAtOnceAndListsTheCancelledStep)
{
    CDlgExecutePlan d(ModePlan(), -1);
    ASSERT_EQ(d.Lines()->count(), 2);
    d.show();
    d.OnExecute();
    ASSERT_TRUE(Spin([&] { return d.StepRunning(); })) << "the apply is on its way";
    QTest::mouseClick(d.Button(CDlgExecutePlan::kStop), Qt::LeftButton);
    EXPECT_FALSE(ProcessorAnswered()) << "the dialog takes input again at once";
    EXPECT_TRUE(d.Stopped());
    ASSERT_TRUE(BeforeTheProcessorAnswers([&] { return d.Errors().size() == 1; }))
        << "cancelled before the slow processor answered";
    EXPECT_EQ(static_cast<std::uint32_t>(d.Errors()[0].result), 0xFFFFFFFFu) << "the cancelled status";
    EXPECT_EQ(d.Errors()[0].result >> 32, 0x50001u);
    EXPECT_EQ(d.Errors()[0].operation, L"ApplyMode");
}

TEST_F(PlanRunSlowE2E, EscapeWhileTheModeAppliesClosesTheDialogAndSendsNothingMore)
{
    CDlgExecutePlan d(ModePlan(), -1);
    d.show();
    d.OnExecute();
    ASSERT_TRUE(Spin([&] { return d.StepRunning(); })) << "the apply is on its way";
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_FALSE(ProcessorAnswered()) << "Escape does not wait for the slow processor";
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(d.Stopped());
    // The cancelled step comes back long before the processor answers, and
    // afterwards nothing is armed and nothing is queued: no request follows.
    ASSERT_TRUE(BeforeTheProcessorAnswers([&] { return d.Idle(); })) << "the running request was cancelled";
    EXPECT_EQ(d.StepsRunByHand(), 0) << "no late step by hand after closing";
    ASSERT_EQ(d.Errors().size(), 1u);
    EXPECT_EQ(d.Errors()[0].result >> 32, 0x50001u) << "listed with the cancelled status";
    QCoreApplication::processEvents();
    EXPECT_TRUE(d.Idle());
    EXPECT_EQ(d.ArmedWaitMs(), -1);
}

} // namespace plan_slow_e2e
