// The master page against the real master: the port saved on the page is
// the port the master listens on when it starts again. The master runs in a
// runtime copy of build/bin inside a network namespace of the test's own,
// since the page's form listens on every address (0.0.0.0).
#include "../PageFixture.h"

#include "pages/MasterPage.h"

#include <QCL_SoftwareUI/SUIInputs.h>

#include "master_client.h"
#include "service_process.h"
#include "test_support.h"

#include <devtest/simulators.h>

using namespace svcmgr;

TEST(MasterPortE2E, TheSavedPortIsWhereTheMasterListens)
{
    RUN_IN_NETNS();
    test::StartUi();
    qsvtest::TempDir dir;
    qsvtest::ServiceProcess::PrepareRuntime(dir);
    qsvtest::ServiceProcess::WriteConfig(dir, 8989, "",
                                         "<item oid=\"MASTER_SRV_USERNAME\" value=\"admin\"/>"
                                         "<item oid=\"MASTER_SRV_PASSWORD\" value=\"\"/>");
    settings::SetFolder(QString::fromStdString(dir.path().string() + "/").toStdWString());
    {
        CMasterSvrMgrPage page(nullptr);
        page.OnInitDialog();
        EXPECT_EQ(page.PortEdit()->text(), "8989"); // the master's own text form
        page.PortEdit()->setText("9000");
        page.OnBtnSave();
    }
    settings::SetFolder(L"");

    qsvtest::ServiceProcess master(dir);
    ASSERT_TRUE(master.Start());
    ASSERT_TRUE(master.WaitListening({9000, 9001}, 60000)) << master.Output();
    qsvtest::MasterClient client;
    ASSERT_TRUE(client.Connect(9000));
    const qsvtest::Reply reply = client.Login("admin", "482957");
    EXPECT_TRUE(reply.received);
    EXPECT_EQ(reply.status.value_or(1), qsvtest::Master(0)); // logged in on the new port
    master.Type("q");
    EXPECT_EQ(master.WaitExit(30000), 0);
}
