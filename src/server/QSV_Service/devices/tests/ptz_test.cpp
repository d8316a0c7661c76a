// The PTZ plug-in host against the test PTZ plug-ins.
#include "device_env.h"
#include "ptz_control_mgr.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <gtest/gtest.h>

#include <fstream>

using namespace qsv;
using namespace devtest;

namespace {

// Gives each test a folder of its own for plug-ins and a map of cameras. The manager under test
// sees both through Hooks, and Log reads back what a plug-in was asked to do.
class PtzTest : public ::testing::Test {
protected:
    CPTZControlMgr::Hooks Hooks()
    {
        CPTZControlMgr::Hooks h;
        h.serviceDir = folder.path();
        // The lookup reads the map at the time of the call, so cameras added after the manager was
        // built are found too. It captures the fixture, which outlives the manager local to a
        // test. An unknown id gives null.
        h.lookup = [this](int, const std::wstring &id) -> TVK_RESOURCE_PTR {
            auto it = cameras.find(id);
            return it == cameras.end() ? nullptr : it->second;
        };
        return h;
    }
    void Camera(const std::wstring &id, const std::wstring &model, std::map<std::wstring, std::wstring> extra = {})
    {
        auto s = std::make_shared<SIGNAL_RESOURCE>();
        s->oid = id;
        s->type = RT_SIGNAL;
        s->model = model;
        for (auto &[k, v] : extra)
            s->extra[k] = v;
        cameras[id] = s;
    }
    // The log lives in the library's own globals, so the tests read it before they stop the
    // manager.
    std::vector<std::wstring> Log(const std::string &plugin)
    {
        plexa::os::SharedLibrary lib;
        EXPECT_TRUE(lib.Open(folder.path() / "PTZControl" / (plugin + ".so")));
        std::vector<std::wstring> out;
        if (auto fn = lib.Function<void (*)(std::vector<std::wstring> *)>("TestPtzLog"))
            fn(&out);
        return out;
    }
    TempFolder folder;
    std::map<std::wstring, TVK_RESOURCE_PTR> cameras;
};

// The channel keeps its default, which the plug-in logs as -1.
devctl::PtzTarget Target(const std::wstring &id, std::list<devctl::PtzTarget> subs = {})
{
    devctl::PtzTarget t;
    t.type = RT_SIGNAL;
    t.signalId = id;
    t.subEntries = std::move(subs);
    return t;
}

TEST_F(PtzTest, CommandsReachThePluginOfTheCameraModel)
{
    folder.AddPlugin("ptz_a", "PTZControl");
    folder.AddPlugin("ptz_b", "PTZControl");
    CPTZControlMgr mgr(Hooks());
    EXPECT_EQ(mgr.Start(), 0u);
    // The later plug-in takes PtzCamB over.
    EXPECT_EQ(mgr.Models(), (std::list<std::wstring>{L"12@M1@ZORQ-PREVIEW", L"PtzCamA", L"PtzCamB"}));
    Camera(L"A", L"$PtzCamA");
    Camera(L"AA", L"$$PtzCamA"); // only one '$' is removed
    Camera(L"B", L"PtzCamB");
    // This model is matched as type, strModel and upper-cased model joined by '@': 12, M1 and
    // zorq-preview give "12@M1@ZORQ-PREVIEW", which ptz_a serves.
    Camera(L"P", L"zorq-preview", {{L"CCU0.sig.type", L"12"}, {L"CCU0.strModel", L"M1"}});
    Camera(L"N", L"Nobody");

    devctl::PtzCommand cmd;
    cmd.action = 7;
    EXPECT_EQ(mgr.PTZControl(cmd, {Target(L"A")}), devctl::kOk);
    EXPECT_EQ(mgr.PTZControl(cmd, {Target(L"B")}), devctl::kOk);
    EXPECT_EQ(mgr.PTZControl(cmd, {Target(L"P")}), devctl::kOk);
    // A target without plug-in: its first sub-entry with one answers, with its channel.
    devctl::PtzTarget sub = Target(L"A");
    sub.channel = 3;
    // The first sub-entry is again N and is passed over; the second reaches ptz_a as "a:A:3:7".
    EXPECT_EQ(mgr.PTZControl(cmd, {Target(L"N", {Target(L"N"), sub})}), devctl::kOk);
    EXPECT_EQ(Log("ptz_a"), (std::vector<std::wstring>{L"a:A:-1:7", L"a:P:-1:7", L"a:A:3:7"}));
    EXPECT_EQ(Log("ptz_b"), (std::vector<std::wstring>{L"b:B:-1:7"}));

    const TVKRESULT noPlugin = MakeMasterResult(0x1016);
    // Three ways to have no plug-in: a model nobody serves, "$PtzCamA" left after one '$' is
    // removed, and an id the lookup does not know.
    EXPECT_EQ(mgr.PTZControl(cmd, {Target(L"N"), Target(L"AA"), Target(L"missing")}), noPlugin);
    EXPECT_EQ(mgr.PTZControl(cmd, {}), noPlugin);

    devctl::PtzRequest req;
    req.command.action = 9;
    req.signalId = L"A";
    EXPECT_EQ(mgr.PTZControlNoChannel(req), devctl::kOk);
    // The log still holds the three earlier commands, so just its last line is compared.
    EXPECT_EQ(Log("ptz_a").back(), L"a:nochannel:A:9");
    req.signalId = L"B"; // its plug-in lacks the no-channel form
    // The camera does have a plug-in, so the answer is 0 and not the no-plug-in status.
    EXPECT_EQ(mgr.PTZControlNoChannel(req), 0u);
    req.signalId = L"N";
    EXPECT_EQ(mgr.PTZControlNoChannel(req), noPlugin);
    req.signalId.clear();
    EXPECT_EQ(mgr.PTZControlNoChannel(req), noPlugin);
    mgr.Stop();
}

TEST_F(PtzTest, ListedNamesAreBareNamesInsideTheFolder)
{
    folder.AddPlugin("ptz_b", "PTZControl");
    folder.AddPlugin("ptz_a", "elsewhere");
    // The first two entries point at a plug-in that really exists outside PTZControl, one by a
    // relative and one by an absolute path, so loading either would show in Models. The temporary
    // stream closes at the end of the statement, so the list is complete on disk before Start
    // reads it.
    std::ofstream(folder.path() / "ptzList.xml")
        << "<root version=\"1\"><ptzConfig><item>../elsewhere/ptz_a.so</item><item>"
        << (folder.path() / "elsewhere" / "ptz_a.so").string() << "</item><item>ptz_b.dll</item></ptzConfig></root>";
    CPTZControlMgr mgr(Hooks());
    mgr.Start();
    // ptz_b is found though the list names it with ".dll"; PtzCamA would appear here if an entry
    // had led out of the folder.
    EXPECT_EQ(mgr.Models(), (std::list<std::wstring>{L"PtzCamB"}));
    mgr.Stop();
}

} // namespace
