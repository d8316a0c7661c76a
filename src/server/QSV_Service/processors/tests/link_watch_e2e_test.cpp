// The warn log of a real master for its processors' links: a processor on
// the text-protocol simulator whose link drops (the simulator stops) leaves
// a "link dropped" warning, and the processor's removal a "removed" one,
// read back from the warn store's file with their texts.
#include "master_client.h"
#include "../../dispatch/tests/request_docs.h"

#include <OrvSimulator.h>
#include <plexa_sqlite/CppSQLite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

using namespace qsvtest;

namespace {

namespace fs = std::filesystem;
using handlertest::Req;

constexpr int kLinkDropped = 0xF001, kRemoved = 0xF002;

class ProcessorLinkWarnings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.Start());
        run.prepared = [this] {
            std::ofstream(run.dir.path() / "processor.xml")
                << "<?xml version=\"1.0\" encoding=\"utf-8\"?><processorConfig><item>QSV_Orv600Processor.dll</item>"
                   "</processorConfig>";
            fs::copy(fs::path(PLEXA_RUNTIME_DIR) / "warncode", run.dir.path() / "warncode",
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        };
        ASSERT_TRUE(run.Start()) << run.service.Output();
        ASSERT_TRUE(admin.Connect(run.port));
        ASSERT_EQ(*admin.Login(kAdminName, kAdminPassword).status, Master(0));
    }
    void TearDown() override { sim.Stop(); }
    // The warn rows of a code: "device|text" each.
    std::vector<std::string> Warnings(int code)
    {
        std::vector<std::string> out;
        const fs::path file = run.dir.path() / "warn.sql";
        if (!fs::exists(file))
            return out;
        CppSQLite3DB db;
        db.open(file.string().c_str());
        auto q = db.execQuery(("select DeviceName, MsgDesc, DeviceType from warnTable where WarnCode = " +
                               std::to_string(code) + " order by RecIndex")
                                  .c_str());
        for (; !q.eof(); q.nextRow())
            out.push_back(std::string(q.getStringField(0)) + "|" + q.getStringField(1) + "|" + q.getStringField(2));
        return out;
    }
    std::vector<std::string> WaitForWarnings(int code, size_t count)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::vector<std::string> rows = Warnings(code);
        while (rows.size() < count && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            rows = Warnings(code);
        }
        return rows;
    }

    orvsim::Simulator sim;
    MasterRun run;
    MasterClient admin;
};

} // namespace

TEST_F(ProcessorLinkWarnings, ADroppedLinkAndARemovalAreWarned)
{
    const std::string add = "<item type=\"RT_PROCESSOR\" detail=\"true\" groupid=\"\"><list><item type=\"RT_PROCESSOR\" "
                            "oid=\"RT_PROCESSOR.p\" name=\"Wall processor\"><model>ORV 600T</model><ctrlstring>"
                            "ORV 600T://127.0.0.1:" +
                            std::to_string(sim.Port()) + "/SysId=1</ctrlstring></item></list></item>";
    Reply added = admin.Request(0x2006, Req(add));
    ASSERT_TRUE(added.status);
    ASSERT_EQ(*added.status, Master(0)) << added.xml;
    // The watch has read the link up.
    ASSERT_TRUE(run.service.WaitForOutput("processor Wall processor (RT_PROCESSOR.p): link up", 20000))
        << run.service.Output();
    EXPECT_TRUE(Warnings(kLinkDropped).empty());

    sim.Stop();
    const std::vector<std::string> dropped = WaitForWarnings(kLinkDropped, 1);
    ASSERT_EQ(dropped.size(), 1u) << run.service.Output();
    EXPECT_EQ(dropped.front(), "Wall processor|The link to the processor dropped|" + std::to_string(0x1006))
        << "the processor's name, the text of its code, the processor type";

    Reply removed = admin.Request(0x2008, Req("<item type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR.p\"/>"));
    ASSERT_TRUE(removed.status);
    ASSERT_EQ(*removed.status, Master(0)) << removed.xml;
    const std::vector<std::string> gone = WaitForWarnings(kRemoved, 1);
    ASSERT_EQ(gone.size(), 1u) << run.service.Output();
    EXPECT_EQ(gone.front().substr(0, gone.front().rfind('|')),
              "Wall processor|The processor was removed from the configuration");
    EXPECT_EQ(Warnings(kLinkDropped).size(), 1u) << "the removal is no second drop";
}
