// The manager end to end with the real services: a runtime copy of build/bin
// holds the real master, preview and GB28181 programs; the manager's window
// installs them as units of the test's unit folder, the stand-in systemd
// runs them, and the login the master page saved (the password as an
// "enc1:" text under the machine key beside the settings file) is the one
// the preview service logs in to the master with. The services run inside a
// network namespace of the test's own, so their fixed ports clash with
// nothing, and their logs go into the runtime copy (XDG_DATA_HOME).
#include "ManagerHarness.h"

#include "pages/MasterPage.h"

#include <QCL_SoftwareUI/SUIInputs.h>

#include <plexa_os/Secrets.h>

#include "master_client.h"
#include "service_process.h"
#include "test_support.h"

#include <devtest/simulators.h>

#include <cstdio>

namespace fs = std::filesystem;
using namespace svcmgr;

namespace {

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

} // namespace

TEST(RealServicesE2E, StartAllRunsTheRealServicesAndThePreviewLogsInWithTheSavedPassword)
{
    // The manager's "-install" of the real programs acts on the test's units
    // only through the test-only library: without it they are not started.
#ifdef PLEXA_SERVICE_TEST_SETTINGS
    ASSERT_TRUE(fs::is_regular_file(PLEXA_SERVICE_TEST_SETTINGS)) << "no test-only library: the real services "
                                                                     "would act on the machine";
#else
    GTEST_FAIL() << "built without the test-only library: the real services would act on the machine";
#endif
    RUN_IN_NETNS();
    test::StartUi();
    qsvtest::TempDir dir;
    qsvtest::ServiceProcess::PrepareRuntime(dir);
    qsvtest::ServiceProcess::CopyExecutable(dir, "QSV_VideoPreviewSrv");
    qsvtest::ServiceProcess::CopyExecutable(dir, "QSV_GB28181PlatformSrv");
    // Nothing answers on the echo card's port: the preview service starts
    // and logs in all the same, retrying the card.
    qsvtest::ServiceProcess::WriteConfig(dir, 8989, "",
                                         "<item oid=\"PREVIEW_SRV_INIT_STATUS\" value=\"\"/>"
                                         "<item oid=\"GB28181_SRV_INIT_STATUS\" value=\"\"/>"
                                         "<item oid=\"PREVIEW_SRV_PORT\" value=\"9010\"/>"
                                         "<item oid=\"PREVIEW_PROC_MODEL\" value=\"orv.600t\"/>"
                                         "<item oid=\"PREVIEW_CARD_IP\" value=\"127.0.0.1\"/>"
                                         "<item oid=\"PREVIEW_CARD_PORT\" value=\"9\"/>"
                                         "<item oid=\"MASTER_SRV_USERNAME\" value=\"admin\"/>"
                                         "<item oid=\"MASTER_SRV_PASSWORD\" value=\"\"/>");
    const fs::path config = dir.path() / "ServiceMgrConfig.xml";
    settings::SetFolder(QString::fromStdString(dir.path().string() + "/").toStdWString());
    {
        CMasterSvrMgrPage page(nullptr);
        page.OnInitDialog();
        page.PortEdit()->setText("9000");
        page.PasswordEdit()->setText(QString::fromLatin1(qsvtest::kAdminPassword));
        page.OnBtnSave();
    }
    // The password is stored encrypted under the machine key beside the file.
    const std::string stored = qsvtest::ConfigValue(config, "MASTER_SRV_PASSWORD");
    ASSERT_EQ(stored.rfind("enc1:", 0), 0u) << stored;
    EXPECT_FALSE(Contains(stored, qsvtest::kAdminPassword));
    const auto box = plexa::os::SecretBox::Open(dir.path() / "ServiceMgrConfig.key");
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->Unprotect(stored).value_or("?"), qsvtest::kAdminPassword);

    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    const fs::path units = dir.path() / "units";
    fs::create_directories(units);
    svcmgr::test::ManagerHarness h;
    ASSERT_NO_FATAL_FAILURE(h.StartManager(dir.path(), dir.path(), units));
    if (::testing::Test::IsSkipped())
        return;
    // The three "-install" commands of the real programs write three units.
    ASSERT_TRUE(h.WaitFor([&] { return h.UnitFiles() == 3 && h.RowsAre(1, 1, 1); })) << h.ServicesOutput();

    h.dlg_->OnStartAll();
    ASSERT_TRUE(h.WaitFor([&] { return h.RowsAre(8, 8, 8) && h.Idle(); }, 120000)) << h.ServicesOutput();
    EXPECT_TRUE(h.boxes_.empty());
    for (Service s : kAllServices)
        EXPECT_EQ(h.dlg_->StripImageText(s), CQSVServiceMgrDlg::kImageRunning);
    EXPECT_EQ(qsvtest::ConfigValue(config, "MASTER_SRV_INIT_STATUS"), "1");
    EXPECT_EQ(qsvtest::ConfigValue(config, "PREVIEW_SRV_INIT_STATUS"), "1");
    EXPECT_EQ(qsvtest::ConfigValue(config, "GB28181_SRV_INIT_STATUS"), "1");

    // The master listens on the port the page saved.
    {
        qsvtest::MasterClient client;
        ASSERT_TRUE(client.Connect(9000));
        const qsvtest::Reply reply = client.Login(qsvtest::kAdminName, qsvtest::kAdminPassword);
        EXPECT_TRUE(reply.received);
        EXPECT_EQ(reply.status.value_or(1), qsvtest::Master(0));
    }
    // The preview service read the saved login and the master took it.
    EXPECT_TRUE(h.WaitFor([&] { return Contains(h.ServicesOutput(), "Login QSV_Service succeed"); }, 60000))
        << h.ServicesOutput();
    // A first try may time out on a loaded machine (the service tries again);
    // the master never refuses the saved name or password.
    EXPECT_FALSE(Contains(h.ServicesOutput(), "Login QSV_Service failed, status 0x2000"));
    EXPECT_FALSE(Contains(h.ServicesOutput(), "Login QSV_Service failed, status 0x2002"));
    EXPECT_FALSE(Contains(h.ServicesOutput(), "cannot be decrypted"));

    h.dlg_->OnStopAll();
    ASSERT_TRUE(h.WaitFor([&] { return h.RowsAre(1, 1, 1) && h.Idle(); }, 90000)) << h.ServicesOutput();
    EXPECT_TRUE(h.boxes_.empty());

    // Started again, then the exit: one question, the services stop, the
    // window hides, the units go and the program quits.
    h.dlg_->OnStartAll();
    ASSERT_TRUE(h.WaitFor([&] { return h.RowsAre(8, 8, 8) && h.Idle(); }, 120000)) << h.ServicesOutput();
    EXPECT_TRUE(h.boxes_.empty());
    h.dlg_->OnClose();
    EXPECT_EQ(h.boxes_, std::vector<std::wstring>{Text(L"IDC_STR_EXIT_QUEST")});
    ASSERT_TRUE(h.WaitFor([&] { return h.quit_; }, 90000)) << h.ServicesOutput();
    EXPECT_FALSE(h.dlg_->isVisible());
    ASSERT_TRUE(h.WaitFor([&] { return h.UnitFiles() == 0; }));
    EXPECT_EQ(h.boxes_.size(), 1u);
    if (::testing::Test::HasFailure())
        std::printf("services' output:\n%s\n", h.ServicesOutput().c_str());
}
