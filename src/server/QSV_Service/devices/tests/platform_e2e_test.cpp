// The video platform and its matrix end to end through the real master: a
// runtime with QSV_DigibirdMatrix in DevCtrlPlugins/ and a config.ini whose
// "VORLAROOT" points at the simulated platform on 127.0.0.1. The platform's
// group read by a client (the content comes as pushed resource messages and
// through later enumerations), the outputs of a matrix read again (0x5013),
// a matrix switch reaching the simulated matrix, and a pushed name change.
#include "device_e2e.h"

#include "MatrixSimulator.h"
#include "sim/PlatformSimulator.h"

#include <fstream>

using namespace qsvtest;
using namespace devtest;

namespace {

class VideoPlatform : public MasterWithPlugins {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform.Start());
        ASSERT_TRUE(matrix.Start());
        platform.SetDepartments({{"D1", "指挥中心", ""}, {"D2", "Hall", "D1"}});
        platform.SetSignals({{"S1", "Gate", "D2", "ONLINE"}, {"S2", "Yard", "D1", "OFFLINE"}});
        platform.SetOutputs({{"12", "Screen A", "room1"}, {"13", "Screen B", "room1"}});
        namespace fs = std::filesystem;
        std::ofstream(run.dir.path() / "config.ini") << "[VORLAROOT]\nHostIP=127.0.0.1\nPort=" << platform.Port()
                                                     << "\nrecvResTimeout=" << readTimeoutMs << "\nHEARTBEAT=200\n";
        fs::create_directories(run.dir.path() / "DevCtrlPlugins");
        fs::copy_file(fs::path(PLEXA_RUNTIME_DIR) / "DevCtrlPlugins" / "QSV_DigibirdMatrix.so",
                      run.dir.path() / "DevCtrlPlugins" / "QSV_DigibirdMatrix.so");
        StartWith({});
    }
    std::string MatrixItem(const std::string &id, const std::string &more = {})
    {
        return "<item type=\"RT_MATRIX\" oid=\"" + id + "\" name=\"" + id +
               "\"><model>DIGIBIRD(ipvideo)*</model><extra><item><first>HostIp</first><second>127.0.0.1</second>"
               "</item><item><first>Port</first><second>" +
               std::to_string(matrix.Port()) + "</second></item>" + more +
               "</extra><outport><item logicno=\"1\" desc=\"old output\"><support><item>3</item></support></item>"
               "</outport></item>";
    }
    void Store(const std::string &items)
    {
        Reply r = client.Request(
            0x2006, Req("<item type=\"RT_MATRIX\" detail=\"true\" groupid=\"\"><list>" + items + "</list></item>"));
        ASSERT_TRUE(r.status) << r.xml;
        ASSERT_EQ(*r.status, Master(0)) << r.xml;
    }
    // Enumerates a group's signals and sub-groups (0x2003).
    std::string Enumerate(const std::string &group)
    {
        Reply r = client.Request(0x2003, Req("<item type=\"RT_SIGNAL\" groupid=\"" + group + "\"/>"));
        EXPECT_TRUE(r.status) << r.xml;
        return r.xml;
    }
    // Waits until the enumeration of `group` holds `text`.
    bool WaitIn(const std::string &group, const std::string &text)
    {
        for (int i = 0; i < 400; ++i) {
            if (Enumerate(group).find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // How long the platform client waits for an answer of the platform.
    int readTimeoutMs = 5000;
    dbsim::PlatformSimulator platform;
    dbsim::MatrixSimulator matrix;
};

// A platform client that waits longer for the platform than 0x5013 waits
// for a read.
class PatientVideoPlatform : public VideoPlatform {
protected:
    PatientVideoPlatform() { readTimeoutMs = 60000; }
};

TEST_F(VideoPlatform, TheGroupOfThePlatformIsMirrored)
{
    MessageClient watcher;
    ASSERT_TRUE(watcher.Connect(run.port + 1));
    ASSERT_TRUE(watcher.Login(kAdminName, kAdminPassword).status);

    // The client's form of the platform's root group: answered empty, the
    // read runs (within the export's wait) and its content is pushed.
    const std::string answer = Enumerate("RT_GROUP.VORLA.ROOT####");
    EXPECT_EQ(ElementText(answer, "status"), std::to_string(Master(0))) << answer;
    ASSERT_TRUE(platform.WaitForRequests(2));
    ASSERT_TRUE(WaitIn("RT_GROUP.VORLA.ROOT", "RT_GROUP.VORLA.D1"));
    EXPECT_NE(Enumerate("RT_GROUP.VORLA.ROOT").find("指挥中心"), std::string::npos);
    ASSERT_TRUE(WaitIn("RT_GROUP.VORLA.D1", "RT_GROUP.VORLA.D2"));
    // The signals are read after the departments: they come a moment later.
    EXPECT_TRUE(WaitIn("RT_GROUP.VORLA.D1", "S2"));
    EXPECT_TRUE(WaitIn("RT_GROUP.VORLA.D2", "Gate"));

    bool pushed = false;
    for (const auto &m : watcher.ReadUntil(0, 3000))
        pushed = pushed || m.xml.find("RT_GROUP.VORLA") != std::string::npos || m.xml.find("Gate") != std::string::npos;
    EXPECT_TRUE(pushed) << "the second client receives the resource messages";

    // One department's form: its signals read again.
    platform.ClearRequests();
    platform.SetSignals({{"S1", "Gate", "D2", "ONLINE"}, {"S3", "Dock", "D2", "ONLINE"}});
    Enumerate("RT_GROUP.VORLA.D2####");
    ASSERT_TRUE(platform.WaitForRequests(1));
    EXPECT_EQ(platform.Requests()[0].target, "/api/open/signals/D2");
    ASSERT_TRUE(WaitIn("RT_GROUP.VORLA.D2", "Dock"));
}

// 0x5013: a matrix of the platform gets the platform's outputs as its output
// channels; a platform without a usable answer changes nothing.
TEST_F(VideoPlatform, PlatformMatrixOutputsAreReadAgain)
{
    Store(MatrixItem("RT_MATRIX.dg") + MatrixItem("RT_MATRIX.kept"));
    Check({"read outputs", 0x5013,
           Req("<item type=\"RT_MATRIX\" oid=\"RT_MATRIX.dg\"/><item type=\"RT_MATRIX\" oid=\"RT_MATRIX.none\"/>"),
           Master(0)});
    ASSERT_FALSE(platform.Requests().empty());
    EXPECT_EQ(platform.Requests().back().target, "/api/open/outputs/all");
    Reply dg = client.Request(0x2005, Req("<item type=\"RT_MATRIX\" oid=\"RT_MATRIX.dg\"/>"));
    ASSERT_TRUE(dg.status) << dg.xml;
    EXPECT_NE(dg.xml.find("room1-Screen A"), std::string::npos) << dg.xml;
    EXPECT_NE(dg.xml.find("room1-Screen B"), std::string::npos) << dg.xml;
    EXPECT_EQ(dg.xml.find("old output"), std::string::npos) << dg.xml;
    EXPECT_NE(dg.xml.find("<first>Outputs</first><second>2</second>"), std::string::npos) << dg.xml;

    platform.SetFault(dbsim::Fault::NotJson);
    Check({"read outputs, broken platform", 0x5013, Req("<item type=\"RT_MATRIX\" oid=\"RT_MATRIX.kept\"/>"),
           Master(0)});
    Reply kept = client.Request(0x2005, Req("<item type=\"RT_MATRIX\" oid=\"RT_MATRIX.kept\"/>"));
    ASSERT_TRUE(kept.status) << kept.xml;
    EXPECT_NE(kept.xml.find("old output"), std::string::npos) << kept.xml;
}

// 0x5013 answers what the platform client answered: a read of the
// platform's outputs that outlasts the request's wait still runs when the
// next matrix's read is asked for, which is refused as busy ({1}).
TEST_F(PatientVideoPlatform, AReadStillRunningRefusesTheNextMatrixsRead)
{
    Store(MatrixItem("RT_MATRIX.dg") + MatrixItem("RT_MATRIX.kept"));
    platform.SetSlowMs(50000);
    platform.SetFault(dbsim::Fault::Slow, "/api/open/outputs/all");
    platform.ClearRequests();
    Reply r = client.Request(
        0x5013, Req("<item type=\"RT_MATRIX\" oid=\"RT_MATRIX.dg\"/><item type=\"RT_MATRIX\" oid=\"RT_MATRIX.kept\"/>"),
        40000);
    ASSERT_TRUE(r.status) << r.xml;
    EXPECT_EQ(*r.status, Master(1)) << r.xml;
    int reads = 0;
    for (const auto &request : platform.Requests())
        reads += request.target == "/api/open/outputs/all";
    EXPECT_EQ(reads, 1) << "the second read never started";
    // The failure has its user-log row, which names the refused matrix.
    const auto end = ElementText(r.xml, "end");
    ASSERT_TRUE(end) << r.xml;
    Reply row = client.Request(0x5006, Req(*end));
    ASSERT_TRUE(row.status) << row.xml;
    EXPECT_NE(row.xml.find("<status>" + std::to_string(Master(1)) + "</status><record>"), std::string::npos)
        << "no row of the failed read: " << row.xml;
    EXPECT_NE(row.xml.find("<oid>RT_MATRIX.kept</oid>"), std::string::npos) << row.xml;
}

TEST_F(VideoPlatform, SwitchReachesTheMatrixAndPushedNamesReachTheClients)
{
    Store(MatrixItem("RT_MATRIX.dg"));
    Enumerate("RT_GROUP.VORLA.ROOT####");
    ASSERT_TRUE(WaitIn("RT_GROUP.VORLA.D2", "Gate"));

    Check({"switch", 0x1012,
           Req("<item oid=\"RT_MATRIX.dg\"><inport>3</inport><outport><item>2</item><item>1</item></outport></item>"),
           Master(0)});
    ASSERT_TRUE(matrix.WaitFor("<SWCH,3,1,3,2>"));

    MessageClient watcher;
    ASSERT_TRUE(watcher.Connect(run.port + 1));
    ASSERT_TRUE(watcher.Login(kAdminName, kAdminPassword).status);
    ASSERT_TRUE(matrix.Push("<RISC,NameChanged,S1,Main gate>"));
    ASSERT_TRUE(WaitIn("RT_GROUP.VORLA.D2", "Main gate"));
    bool pushed = false;
    for (const auto &m : watcher.ReadUntil(0, 3000))
        pushed = pushed || m.xml.find("Main gate") != std::string::npos;
    EXPECT_TRUE(pushed) << "the clients get the change";
}

} // namespace
