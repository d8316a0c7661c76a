// The device handlers end to end: requests to the real master over its
// command port, with the test device-control plug-ins in its DevCtrlPlugins/.
// One table of failure cases per handler, then the paths that reach a device.
#include "handlers/device_handlers.h"
#include "device_e2e.h"
#include "simulators.h"
#include "test_support.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <chrono>
#include <fstream>
#include <optional>

using namespace qsvtest;

namespace {

using namespace devtest;

// The database refuses to store a KVM function code for function 9, as a
// full disk or a locked file would refuse it.
class DeviceHandlers : public MasterWithPlugins {
protected:
    void SetUp() override
    {
        run.seedSql = "CREATE TRIGGER refuse_code_9 BEFORE INSERT ON KVM_FUNCCODEINFO "
                      "WHEN CAST(NEW.FUNCID AS INTEGER) = 9 BEGIN SELECT RAISE(ABORT, 'refused'); END;";
        StartWith({"devctl_model"});
    }
};
// The database's answer to a write it could not do.
constexpr std::uint64_t kStoreFailed = (0x40001ull << 32) | 0x1001;

TEST_F(DeviceHandlers, FailureStatusesOfEachHandler)
{
    const Case cases[] = {
        // 0x1012: a matrix no controller serves is recorded, and the answer
        // says the switch reached no matrix.
        {"switch matrix, no controller", 0x1012,
         Req("<item oid=\"RT_MATRIX.none\"><inport>1</inport><outport><item>2</item></outport></item>"),
         Master(0x3008)},
        {"switch matrix, empty list", 0x1012, Req(""), Master(0)},
        {"cube loop: not carried out by this master", 0x1010, Req("<item oid=\"RT_WALL.none\"/>"), Master(0x1004)},
        // 0x6007 / 0x6008.
        {"power control, action 0", 0x6007, Req(""), Master(1)},
        // A unit is named by its stored record: an address is no unit.
        {"power control, an address", 0x6007,
         ReqRaw("<record oid=\"127.0.0.1:1020\" model=\"1\"><action>PROC_POWER_ON</action></record>"), Master(0x2006)},
        {"power control, wall without codec box", 0x6007,
         ReqRaw("<record oid=\"RT_WALL.w1\" model=\"0\"><action>PROC_POWER_ON</action></record>"), Plain(0x7001)},
        {"power state, not a unit", 0x6008, ReqRaw("<record oid=\"127.0.0.1:1234\"/>"), Master(0x2006)},
        // 0x3025: a state of no stored processor is not found. 0x3026: a
        // switch nothing can carry out is not answered as done.
        {"processor status, no stored processor", 0x3025, ReqRaw("<record oid=\"p\" model=\"none\"/>"),
         Master(0x2006)},
        {"processor power, no stored processor", 0x3026,
         Req("<item oid=\"p\" model=\"none\"><action>PROC_POWER_ON</action></item>"), Master(0x2006)},
        {"processor power, no processor named", 0x3026, Req(""), Master(0x1012)},
        // 0x8100.
        {"central control, unknown host", 0x8100, Req("<oid>RT_CREATOR.none</oid>"), Master(1),
         "403 CreatorCtrl, resource not found"},
        // Conference sessions without a conference device; a device without controller.
        {"create session", 0xD001, Req(""), Master(0x3008)},
        {"destroy session", 0xD002, Req(""), Master(0x3008)},
        {"video id", 0xD003, Req(""), Master(0x3008)},
        {"center interface", 0xB009, ReqRaw("<record deviceid=\"RT_NERK.none\"/>"), Master(0x3008)},
    };
    for (const auto &c : cases)
        Check(c);
}

// The KVM box requests (0x8001 to 0x8004) and the LED colour-temperature
// plans (0x6108, 0x6109): nothing reaches a device that does not exist, an
// option naming no operation is refused, and a set that reached nothing is
// not answered as success.
std::string KvmOptions(const std::string &device, const std::string &options)
{
    return Req("<wallid></wallid>" + device + "<option>" + options + "</option>");
}
std::string Opt(const std::string &oid, const std::string &value)
{
    return "<item oid=\"" + oid + "\" value=\"" + value + "\"/>";
}

TEST_F(DeviceHandlers, KvmBoxAndColourPlanFailureStatuses)
{
    const std::string box = "<device oid=\"RT_KVMBOX.none\" type=\"RT_KVMBOX\"/>";
    const std::string ext = "<device oid=\"RT_KVMBOX_EXTERNALDEVICE.none\" type=\"RT_KVMBOX_EXTERNALDEVICE\"/>";
    const Case cases[] = {
        // 0x8001: only a KVM box is refreshed; an unknown one answers an empty list.
        {"update box, unknown box", 0x8001, ReqRaw("<record oid=\"RT_KVMBOX.none\" type=\"RT_KVMBOX\"/>"), Master(0)},
        {"update box, not a box type", 0x8001, ReqRaw("<record oid=\"RT_MATRIX.none\" type=\"RT_MATRIX\"/>"),
         Master(0)},
        // 0x8002: no host controller.
        {"query interfaces, no device", 0x8002, ReqRaw("<record/>"), Master(0x3008)},
        {"query interfaces, unknown device", 0x8002, ReqRaw("<record deviceid=\"RT_NERK.none\"/>"), Master(0x3008)},
        // 0x8003.
        {"set option, no options", 0x8003, KvmOptions(box, ""), Master(0x1012)},
        {"set option, operation without code", 0x8003, KvmOptions(box, Opt("SetOptionName", "SaveCode")),
         Master(0x1012)},
        {"set option, unknown box", 0x8003, KvmOptions(box, Opt("SetOptionName", "SaveConfiguration")),
         Master(0x3008)},
        {"set option, unknown external device", 0x8003, KvmOptions(ext, Opt("SetKvmOptionOid", "7")),
         Master(0x3008)},
        {"set option, no operation named", 0x8003, KvmOptions(box, Opt("FuncID", "1")), Master(0x1012)},
        {"set option, not a KVM device", 0x8003,
         KvmOptions("<device oid=\"RT_MATRIX.none\" type=\"RT_MATRIX\"/>", Opt("SetOptionName", "SaveConfiguration")),
         Master(0x1012)},
        // 0x8004.
        {"get option, no operation named", 0x8004, KvmOptions(box, ""), Master(0x1012)},
        {"get option, not a KVM device", 0x8004,
         KvmOptions("<device oid=\"RT_MATRIX.none\" type=\"RT_MATRIX\"/>", Opt("SetOptionName", "GetCode")),
         Master(0x1012)},
        {"get option, unknown operation", 0x8004, KvmOptions(box, Opt("SetOptionName", "Nothing")), Master(0x1012)},
        {"get option, unknown box", 0x8004, KvmOptions(box, Opt("SetOptionName", "GetCode")), Master(0x3008)},
        {"get option, unknown external device", 0x8004, KvmOptions(ext, Opt("SetOptionName", "GetCode")),
         Master(0x3008)},
        // 0x6108 / 0x6109.
        {"colour plan of a wall without one", 0x6108, ReqRaw("<record oid=\"RT_WALL.none\"/>"), Master(0)},
        {"colour plan, no record", 0x6108, ReqRaw(""), Master(0)},
        {"store colour plan without oid", 0x6109, ReqRaw("<record/>"), Master(1)},
    };
    for (const auto &c : cases)
        Check(c);
}

// The KVM box commands (0x8001 to 0x8004) take the right the other device
// commands take: an account without "admin-devices" is refused with the
// reason before any box or controller is looked for; an account holding it
// gets the box's answer ("no controller" here).
class KvmBoxRights : public MasterWithPlugins {
protected:
    void SetUp() override
    {
        run.seedSql = SeedUserSql("operator", "pw-operator", true) + "\n" +
                      SeedUserSql("devkeeper", "pw-devkeeper", true, {"admin-devices"});
        StartWith({"devctl_model"});
    }
};

TEST_F(KvmBoxRights, EveryBoxCommandTakesTheDeviceRight)
{
    const std::string box = "<device oid=\"RT_KVMBOX.none\" type=\"RT_KVMBOX\"/>";
    const struct {
        const char *what;
        std::uint32_t code;
        std::string body;
        std::uint64_t withRight;
    } commands[] = {
        {"update box", 0x8001, ReqRaw("<record oid=\"RT_KVMBOX.none\" type=\"RT_KVMBOX\"/>"), Master(0)},
        {"query interfaces", 0x8002, ReqRaw("<record deviceid=\"RT_NERK.none\"/>"), Master(0x3008)},
        {"set option", 0x8003, KvmOptions(box, Opt("SetOptionName", "SaveConfiguration")), Master(0x3008)},
        {"get option", 0x8004, KvmOptions(box, Opt("SetOptionName", "GetKvmboxVersion")), Master(0x3008)},
    };
    qsvtest::MasterClient op, keeper;
    ASSERT_TRUE(op.Connect(run.port));
    ASSERT_EQ(op.Login("operator", "pw-operator").status.value_or(0), Master(0));
    ASSERT_TRUE(keeper.Connect(run.port));
    ASSERT_EQ(keeper.Login("devkeeper", "pw-devkeeper").status.value_or(0), Master(0));
    for (const auto &c : commands) {
        const qsvtest::Reply refused = op.Request(c.code, c.body);
        EXPECT_EQ(refused.status.value_or(0), Master(0x1012)) << c.what << ": " << refused.xml;
        EXPECT_NE(refused.xml.find("not allowed to command KVM boxes"), std::string::npos) << c.what;
        EXPECT_EQ(keeper.Request(c.code, c.body).status.value_or(0), c.withRight) << c.what;
        EXPECT_EQ(client.Request(c.code, c.body).status.value_or(0), c.withRight) << c.what << " (administrator)";
    }
}

TEST_F(DeviceHandlers, ColourPlanIsStoredAndReadBackByWall)
{
    const std::string plan = "<record oid=\"RT_WALL.led1\" type=\"RT_SENDBOXCOLORTEMPRATURE\"><oid>box7</oid>"
                             "<color_r>11</color_r><color_g>22</color_g><color_b>33</color_b></record>";
    Check({"store plan", 0x6109, ReqRaw(plan), Master(0)});
    Check({"read plan", 0x6108, ReqRaw("<record oid=\"RT_WALL.led1\"/>"), Master(0), "box7"});
    Check({"read plan colours", 0x6108, ReqRaw("<record oid=\"RT_WALL.led1\"/>"), Master(0), "22"});
    Reply other = client.Request(0x6108, ReqRaw("<record oid=\"RT_WALL.led2\"/>"));
    ASSERT_TRUE(other.status) << other.xml;
    EXPECT_EQ(other.xml.find("box7"), std::string::npos) << other.xml;
}

// An external device's function code: unknown until stored, then found,
// which carries the request on to the device's KVM box (missing here).
TEST_F(DeviceHandlers, ExternalDeviceFunctionCodeIsLookedUpInTheDatabase)
{
    Check({"add external device", 0x2006,
           Req("<item type=\"RT_KVMBOX_EXTERNALDEVICE\" detail=\"true\" groupid=\"\"><list>"
               "<item type=\"RT_KVMBOX_EXTERNALDEVICE\" oid=\"RT_KVMBOX_EXTERNALDEVICE.tv1\" name=\"tv1\">"
               "<devType>3</devType><manufacture>Acme</manufacture><serial>S9</serial>"
               "<kvmResIdBind>RT_KVMBOX.gone</kvmResIdBind></item></list></item>"),
           Master(0)});
    const std::string ext = "<device oid=\"RT_KVMBOX_EXTERNALDEVICE.tv1\" type=\"RT_KVMBOX_EXTERNALDEVICE\"/>";
    const Case cases[] = {
        {"code not stored", 0x8003, KvmOptions(ext, Opt("SetKvmOptionOid", "7")), Master(0x6001)},
        {"store code", 0x8003, KvmOptions(ext, Opt("SetOptionName", "SaveCode") + Opt("FuncID", "7") +
                                                    Opt("FuncCode", "1@ABCD")),
         Plain(0)}, // the database's own answer, passed on
        {"code found, box missing", 0x8003, KvmOptions(ext, Opt("SetKvmOptionOid", "7")), Master(0x3008)},
        {"other function still unknown", 0x8003, KvmOptions(ext, Opt("SetKvmOptionOid", "8")), Master(0x6001)},
        // A code the database did not store is no success, and stays unknown.
        {"store refused by the database", 0x8003,
         KvmOptions(ext, Opt("SetOptionName", "SaveCode") + Opt("FuncID", "9") + Opt("FuncCode", "1@EF")),
         kStoreFailed},
        {"refused code not stored", 0x8003, KvmOptions(ext, Opt("SetKvmOptionOid", "9")), Master(0x6001)},
    };
    for (const auto &c : cases)
        Check(c);
}

// A box hosted by a matrix of a model the test plug-in serves: "GetCode"
// answers the code after the "@" and stores "1@" and it for the external
// device, so a later set by that function finds it.
TEST_F(DeviceHandlers, GetCodeOfAnExternalDeviceIsStoredForItsFunction)
{
    Check({"add host", 0x2006,
           Req("<item type=\"RT_MATRIX\" detail=\"true\" groupid=\"\"><list>"
               "<item type=\"RT_MATRIX\" oid=\"RT_MATRIX.host\" name=\"host\"><model>TestKvm</model></item>"
               "</list></item>"),
           Master(0)});
    Check({"add box", 0x2006,
           Req("<item type=\"RT_KVMBOX\" detail=\"true\" groupid=\"\"><list>"
               "<item type=\"RT_KVMBOX\" oid=\"RT_KVMBOX.b1\" name=\"b1\"><extradata>"
               "<item><first>KVMParentType</first><second>RT_MATRIX</second></item>"
               "<item><first>KVMParentID</first><second>RT_MATRIX.host</second></item>"
               "</extradata></item></list></item>"),
           Master(0)});
    Check({"add external device", 0x2006,
           Req("<item type=\"RT_KVMBOX_EXTERNALDEVICE\" detail=\"true\" groupid=\"\"><list>"
               "<item type=\"RT_KVMBOX_EXTERNALDEVICE\" oid=\"RT_KVMBOX_EXTERNALDEVICE.tv2\" name=\"tv2\">"
               "<devType>4</devType><manufacture>Acme</manufacture><serial>S1</serial>"
               "<kvmResIdBind>RT_KVMBOX.b1</kvmResIdBind></item></list></item>"),
           Master(0)});
    const std::string ext = "<device oid=\"RT_KVMBOX_EXTERNALDEVICE.tv2\" type=\"RT_KVMBOX_EXTERNALDEVICE\"/>";
    const std::string box = "<device oid=\"RT_KVMBOX.b1\" type=\"RT_KVMBOX\"/>";
    const Case cases[] = {
        {"version", 0x8004, KvmOptions(box, Opt("SetOptionName", "GetKvmboxVersion")), Master(0), "V1.2"},
        {"set before the code is known", 0x8003, KvmOptions(ext, Opt("SetKvmOptionOid", "5")), Master(0x6001)},
        {"get code", 0x8004, KvmOptions(ext, Opt("SetOptionName", "GetCode") + Opt("FuncID", "5")), Plain(0),
         "value=\"C0DE\""},
        {"set with the stored code", 0x8003, KvmOptions(ext, Opt("SetKvmOptionOid", "5")), Master(0)},
        // The device answered, but its code could not be stored: the read
        // answers the store's failure.
        {"get code not stored", 0x8004, KvmOptions(ext, Opt("SetOptionName", "GetCode") + Opt("FuncID", "9")),
         kStoreFailed},
        // The host's interfaces: the box it reports is answered and stored;
        // a stored box is refreshed by its host.
        {"query interfaces", 0x8002, ReqRaw("<record deviceid=\"RT_MATRIX.host\" type=\"RT_MATRIX\"/>"), Master(0),
         "RT_KVMBOX.found"},
        {"update stored box", 0x8001, ReqRaw("<record oid=\"RT_KVMBOX.b1\" type=\"RT_KVMBOX\"/>"), Master(0),
         "RT_KVMBOX.b1"},
        {"reported box was stored", 0x8001, ReqRaw("<record oid=\"RT_KVMBOX.found\" type=\"RT_KVMBOX\"/>"),
         Master(0), "RT_KVMBOX.found"},
    };
    for (const auto &c : cases)
        Check(c);
}

TEST(DeviceHandlerPlan, EntriesOfOneMatrixAndInputMerge)
{
    std::list<svc::MATRIX_SWITCH_ENTRY> entries;
    entries.push_back({L"RT_MATRIX.b", 1, {3, 1}});
    entries.push_back({L"RT_MATRIX.b", 1, {1, 2}});
    entries.push_back({L"RT_MATRIX.a", 4, {5}});
    const auto plan = qsv::handlers::BuildSwitchPlan(entries);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan.begin()->first, L"RT_MATRIX.a"); // ordered by id, not by request
    EXPECT_EQ(plan.at(L"RT_MATRIX.b").at(1), (std::set<std::uint32_t>{1, 2, 3}));
}

TEST(DeviceHandlerKvm, GetCodeAnswerKeepsTheTextAfterTheFirstAt)
{
    EXPECT_EQ(qsv::handlers::KvmCodeOfAnswer(L"1@A1B2@C"), L"A1B2@C");
    EXPECT_EQ(qsv::handlers::KvmCodeOfAnswer(L"A1B2"), L"A1B2");
    EXPECT_EQ(qsv::handlers::KvmCodeOfAnswer(L"1@"), L"");
}

} // namespace

// 0x5012 answers the request's devices and channels in order, each item list
// replaced by what the device's controller reads (input or output side by
// the entry); a device without a controller, or a channel whose plug-in
// throws, answers its channel with no items. 0x5011 hands the entries to
// the controllers and answers {0, 0x10001} only when every one was set.
TEST_F(DeviceHandlers, DeviceChannelParametersAreReadAndSetThroughTheControllers)
{
    Check({"add matrix", 0x2006,
           Req("<item type=\"RT_MATRIX\" detail=\"true\" groupid=\"\"><list>"
               "<item type=\"RT_MATRIX\" oid=\"RT_MATRIX.m1\" name=\"m1\"><model>TestMatrix</model></item>"
               "</list></item>"),
           Master(0)});
    auto channel = [](const std::string &no, bool input, const std::string &names) {
        return "<item channelDevID=\"\" channel=\"" + no + "\" channelType=\"HDMI\" isInput=\"" +
               (input ? "true" : "false") + "\"><value>" + names + "</value></item>";
    };
    const std::string asked = "<item oid=\"Volume\" value=\"stale\"/><item oid=\"Mute\" value=\"\"/>";
    const std::string body =
        Req("<item deviceid=\"RT_MATRIX.m1\" type=\"RT_MATRIX\"><params>" + channel("1", true, asked) +
            channel("2", false, asked) + channel("throw", true, asked) + "</params></item>"
            "<item deviceid=\"RT_MATRIX.none\" type=\"RT_MATRIX\"><params>" + channel("3", true, asked) +
            "</params></item>");
    Reply r = client.Request(0x5012, body);
    ASSERT_TRUE(r.status) << r.xml;
    EXPECT_EQ(*r.status, Master(0)) << r.xml;
    for (const char *part : {"value=\"in:1:Volume\"", "value=\"in:1:Mute\"", "value=\"out:2:Volume\"",
                             "value=\"out:2:Mute\""})
        EXPECT_NE(r.xml.find(part), std::string::npos) << part << ": " << r.xml;
    EXPECT_EQ(r.xml.find("stale"), std::string::npos) << r.xml; // the request's values are replaced
    EXPECT_EQ(r.xml.find("throw:"), std::string::npos) << r.xml;  // the throwing channel answers no items
    EXPECT_LT(r.xml.find("in:1:Volume"), r.xml.find("out:2:Volume")) << r.xml;
    EXPECT_NE(r.xml.find("RT_MATRIX.none"), std::string::npos) << r.xml; // kept, without items
    EXPECT_EQ(r.xml.find("value=\"in:3:"), std::string::npos) << r.xml;

    Check({"set channel parameters, a device without controller", 0x5011, body, Master(0x3008), {}});
    Check({"set channel parameters", 0x5011,
           Req("<item deviceid=\"RT_MATRIX.m1\" type=\"RT_MATRIX\"><params>" + channel("1", true, asked) +
               channel("2", false, asked) + "</params></item>"),
           Master(0), {}});
    Check({"set, no entries", 0x5011, Req(""), Master(0)});
    Check({"get, no entries", 0x5012, Req(""), Master(0)});

    // More devices than one request may carry are refused whole, before any
    // controller is asked.
    std::string many;
    for (int i = 0; i < 257; ++i)
        many += "<item deviceid=\"RT_MATRIX.m1\" type=\"RT_MATRIX\"><params>" + channel("1", true, asked) +
                "</params></item>";
    Check({"get, too many devices", 0x5012, Req(many), Master(0x1012), "too many items"});
    Check({"set, too many devices", 0x5011, Req(many), Master(0x1012), "too many items"});
}

// A plug-in that serves the conference device but none of its session,
// channel-parameter or interface operations: each request that reaches it
// answers "no controller", never success.
class BareControllerHandlers : public MasterWithPlugins {
protected:
    void SetUp() override { StartWith({"devctl_bare"}); }
};

TEST_F(BareControllerHandlers, OperationsThePluginDoesNotServeAnswerNoController)
{
    Check({"add conference device", 0x2006,
           Req("<item type=\"RT_MATRIX\" detail=\"true\" groupid=\"\"><list>"
               "<item type=\"RT_MATRIX\" oid=\"RT_MATRIX.conf\" name=\"conf\">"
               "<model>MultiScreenConference</model></item></list></item>"),
           Master(0), {}});
    const std::string params = Req("<item deviceid=\"RT_MATRIX.conf\" type=\"RT_MATRIX\"><params>"
                                   "<item channelDevID=\"\" channel=\"1\" channelType=\"HDMI\" isInput=\"true\">"
                                   "<value><item oid=\"Volume\" value=\"3\"/></value></item></params></item>");
    const Case cases[] = {
        {"create session", 0xD001, Req(""), Master(0x3008), {}},
        {"destroy session", 0xD002, Req(""), Master(0x3008), {}},
        {"video id", 0xD003, Req(""), Master(0x3008), {}},
        {"center interface", 0xB009, ReqRaw("<record deviceid=\"RT_MATRIX.conf\" type=\"RT_MATRIX\"/>"),
         Master(0x3008), {}},
        {"set channel parameters", 0x5011, params, Master(0x3008), {}},
    };
    for (const auto &c : cases)
        Check(c);
}

namespace {

// A master with power units to switch: the operator "op" holds the right
// "power-control", "viewer" does not. Started inside the test's network
// namespace (the units listen on their fixed ports).
class PowerUnits : public MasterWithPlugins {
protected:
    void Start()
    {
        std::ofstream(run.dir.path() / "config.ini") << "[PDXCMD]\nPWRSTATE=STATE?\nPWRON3=ON 3\nNHX_PWRSTATE=S?\n";
        run.seedSql = SeedUserSql("op", "pw-op", true, {"power-control"}) + SeedUserSql("viewer", "pw-viewer", true);
        StartWith({});
        for (const auto &[id, address] : {std::pair{"RT_DVS.silent", "127.0.0.1:1020"},
                                          std::pair{"RT_DVS.answering", "127.0.0.1:6666"}})
            ASSERT_NO_FATAL_FAILURE(AddUnit(id, address));
    }
    void AddUnit(const std::string &id, const std::string &address)
    {
        Reply add = client.Request(
            0x2006, Req(std::string("<item type=\"RT_DVS\" detail=\"true\" groupid=\"\"><list><item type=\"RT_DVS\" "
                                    "oid=\"") +
                        id + "\" name=\"" + id + "\"><model>pdx</model><ctrlstring>" + address +
                        "</ctrlstring></item></list></item>"));
        ASSERT_TRUE(add.status);
        ASSERT_EQ(*add.status, Master(0)) << add.xml;
    }
    static std::string State(const char *unit) { return ReqRaw(std::string("<record oid=\"") + unit + "\"/>"); }
};

Bytes UdpStates(const Bytes &in)
{
    if (std::string(in.begin(), in.end()) != "S?\r\n")
        return {};
    std::string r(60, '-');
    for (int i = 0; i < 10; ++i)
        r[10 + 4 * i] = '0';
    return Bytes(r.begin(), r.end());
}

} // namespace

namespace {

// Power-control plug-ins in the master's "ProPowerCtr/" (each switch they
// carry out is a line of `calls`), and the records and requests of the
// processor power tests.
struct PowerPlugins {
    void Install(qsvtest::MasterRun &run, std::initializer_list<const char *> plugins)
    {
        namespace fs = std::filesystem;
        fs::create_directories(run.dir.path() / "ProPowerCtr");
        for (const char *p : plugins) {
            const fs::path to = run.dir.path() / "ProPowerCtr" / (std::string(p) + ".so");
            fs::copy_file(fs::path(FAKE_DRIVER_DIR) / (std::string(p) + ".so"), to);
            fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        }
        calls = run.dir.path() / "power-calls.txt";
        run.env.push_back("FAKE_POWER_CALLS=" + calls.string());
    }
    // What reached the plug-ins since the last call, and forgets it.
    std::string TakeCalls()
    {
        std::string text = std::filesystem::exists(calls) ? ReadFile(calls) : std::string();
        std::filesystem::remove(calls);
        return text;
    }
    std::filesystem::path calls;
};

// Stores the records as the administrator.
void Store(MasterClient &admin, const char *type, const std::string &items)
{
    Reply add = admin.Request(0x2006, Req(std::string("<item type=\"") + type +
                                          "\" detail=\"true\" groupid=\"\"><list>" + items + "</list></item>"));
    ASSERT_TRUE(add.status) << add.xml;
    ASSERT_EQ(*add.status, Master(0)) << add.xml;
}
std::string Processor(const std::string &id, const std::string &model, const std::string &ctrl)
{
    return "<item type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR." + id + "\" name=\"" + id + "\"><model>" + model +
           "</model><ctrlstring>" + ctrl + "</ctrlstring></item>";
}
std::string PowerItem(const std::string &oid, const std::string &model)
{
    return "<item oid=\"" + oid + "\" model=\"" + model + "\"><action>PROC_POWER_ON</action></item>";
}
std::string On() { return std::to_string(str2ControlProcPowerAction(L"PROC_POWER_ON")); }

} // namespace

// Processor power through the power-control plug-ins: a plug-in's states
// are the answer; one that throws has switched nothing known and read no
// state, and says so instead of an empty success.
TEST_F(MasterWithPlugins, AProcessorPowerPlugInThatThrowsAnswersTheFailure)
{
    PowerPlugins power;
    power.Install(run, {"fake_power_a", "fake_power_throw"});
    StartWith({});
    ASSERT_NO_FATAL_FAILURE(Store(client, "RT_PROCESSOR", Processor("a", "A-ONLY", "A-ONLY://127.0.0.1:5001/SysId=1") +
                                                      Processor("t", "THROWS", "THROWS://127.0.0.1:5002/SysId=1")));
    auto switchOn = [](const char *oid) {
        return Req(std::string("<item oid=\"") + oid + "\"><action>PROC_POWER_ON</action></item>");
    };
    auto state = [](const char *oid) { return ReqRaw(std::string("<record oid=\"") + oid + "\" model=\"A-ONLY\"/>"); };
    Reply done = client.Request(0x3026, switchOn("RT_PROCESSOR.a"));
    ASSERT_TRUE(done.status) << done.xml;
    EXPECT_EQ(*done.status, Plain(0)) << done.xml;
    EXPECT_NE(done.xml.find("ProcState=\"100"), std::string::npos) << "the plug-in's states: " << done.xml;
    Reply read = client.Request(0x3025, state("RT_PROCESSOR.a"));
    ASSERT_TRUE(read.status) << read.xml;
    EXPECT_EQ(*read.status, Plain(0)) << read.xml;
    EXPECT_NE(read.xml.find("ProcState=\"1\""), std::string::npos) << read.xml;
    for (const auto &[code, body] :
         {std::pair{0x3026u, switchOn("RT_PROCESSOR.t")}, std::pair{0x3025u, state("RT_PROCESSOR.t")}}) {
        Reply broken = client.Request(code, body);
        ASSERT_TRUE(broken.status) << broken.xml;
        EXPECT_EQ(*broken.status, Master(0xFFFFFFFFu)) << std::hex << code << " " << broken.xml;
        EXPECT_EQ(broken.xml.find("ProcState"), std::string::npos) << "no state the plug-in half wrote: " << broken.xml;
    }
}

// A switch naming two processors reaches each through its model's plug-in,
// the refused one first: the other is switched still, the answer is the
// failure, keeps only the states of the switched one, and the error detail
// of its end time names each processor with its own result. A state read
// that the plug-in refuses is the failure too, with no state.
TEST_F(MasterWithPlugins, ProcessorPowerSwitchesEveryProcessorAndNamesTheOneThePlugInRefused)
{
    PowerPlugins power;
    power.Install(run, {"fake_power_a", "fake_power_refuses"});
    StartWith({});
    ASSERT_NO_FATAL_FAILURE(
        Store(client, "RT_PROCESSOR", Processor("refused", "REFUSES", "REFUSES://127.0.0.1:5003/SysId=1") +
                                  Processor("switched", "A-ONLY", "A-ONLY://127.0.0.1:5004/SysId=1")));
    const std::string on = On();
    Reply both = client.Request(
        0x3026, Req(PowerItem("RT_PROCESSOR.refused", "REFUSES") + PowerItem("RT_PROCESSOR.switched", "A-ONLY")));
    ASSERT_TRUE(both.status) << both.xml;
    EXPECT_EQ(*both.status, Master(0xFFFFFFFFu)) << both.xml;
    EXPECT_EQ(power.TakeCalls(), "control RT_PROCESSOR.refused REFUSES://127.0.0.1:5003/SysId=1 " + on +
                               "\ncontrol RT_PROCESSOR.switched A-ONLY://127.0.0.1:5004/SysId=1 " + on + "\n")
        << "both processors reached their plug-ins";
    EXPECT_NE(both.xml.find("ProcState=\"100" + on + "\""), std::string::npos) << "the switched one's state: " << both.xml;
    EXPECT_EQ(both.xml.find("ProcState=\"700"), std::string::npos) << "no state of the refusal: " << both.xml;
    const auto end = ElementText(both.xml, "end");
    ASSERT_TRUE(end) << both.xml;
    Reply detail = client.Request(0x5006, Req(*end));
    ASSERT_TRUE(detail.status) << detail.xml;
    const size_t refused = detail.xml.find("RT_PROCESSOR.refused");
    const size_t switched = detail.xml.find("RT_PROCESSOR.switched");
    ASSERT_NE(refused, std::string::npos) << detail.xml;
    ASSERT_NE(switched, std::string::npos) << detail.xml;
    EXPECT_NE(detail.xml.find(std::to_string(Master(0xFFFFFFFFu))), std::string::npos) << detail.xml;

    Reply state = client.Request(0x3025, ReqRaw("<record oid=\"RT_PROCESSOR.refused\" model=\"REFUSES\"/>"));
    ASSERT_TRUE(state.status) << state.xml;
    EXPECT_EQ(*state.status, Master(0xFFFFFFFFu)) << state.xml;
    EXPECT_EQ(state.xml.find("ProcState"), std::string::npos) << state.xml;
}

// An item names a processor the master stores: an unknown id or another
// resource's is not found and reaches no plug-in; the stored model chooses
// the plug-in, whatever model the request writes; each processor is handed
// to its plug-in as itself, by its own call; one processor named many times
// in a request is switched once.
TEST_F(MasterWithPlugins, ProcessorPowerSwitchesOnlyStoredProcessorsEachOnceAsThemselves)
{
    PowerPlugins power;
    power.Install(run, {"fake_power_a"});
    StartWith({});
    ASSERT_NO_FATAL_FAILURE(Store(client, "RT_PROCESSOR", Processor("p1", "A-ONLY", "A-ONLY://127.0.0.1:5011/SysId=1") +
                                                      Processor("p2", "A-ONLY", "A-ONLY://127.0.0.1:5012/SysId=2") +
                                                      Processor("bare", "NO-PLUGIN", "X://127.0.0.1:5013/SysId=3")));
    ASSERT_NO_FATAL_FAILURE(
        Store(client, "RT_SIGNAL", "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.s1\" name=\"s1\"><model>A-ONLY</model></item>"));
    const std::string on = On();
    const std::string p1 = "control RT_PROCESSOR.p1 A-ONLY://127.0.0.1:5011/SysId=1 " + on + "\n";
    const std::string p2 = "control RT_PROCESSOR.p2 A-ONLY://127.0.0.1:5012/SysId=2 " + on + "\n";
    std::string many;
    for (int i = 0; i < 256; ++i)
        many += PowerItem(i % 2 ? "RT_PROCESSOR.p1" : "rt_processor.P1", "A-ONLY");
    const struct {
        const char *what;
        std::string items;
        std::uint64_t status;
        std::string calls;
    } cases[] = {
        {"an unknown id", PowerItem("RT_PROCESSOR.none", "A-ONLY"), Master(0x2006), ""},
        {"a signal's id", PowerItem("RT_SIGNAL.s1", "A-ONLY"), Master(0x2006), ""},
        {"a processor whose model has no plug-in", PowerItem("RT_PROCESSOR.bare", "A-ONLY"), Master(0x1001), ""},
        {"two processors of one model", PowerItem("RT_PROCESSOR.p1", "NO-PLUGIN") + PowerItem("RT_PROCESSOR.p2", ""),
         Plain(0), p1 + p2},
        {"an unknown id beside a processor", PowerItem("RT_PROCESSOR.none", "A-ONLY") + PowerItem("RT_PROCESSOR.p2", "A-ONLY"),
         Master(0x2006), p2},
        {"256 items of one processor", many, Plain(0), p1},
    };
    ASSERT_EQ(power.TakeCalls(), "");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Reply r = client.Request(0x3026, Req(c.items));
        ASSERT_TRUE(r.status) << r.xml;
        EXPECT_EQ(*r.status, c.status) << r.xml;
        EXPECT_EQ(power.TakeCalls(), c.calls);
        EXPECT_EQ(CountOf(r.xml, "ProcState="), CountOf(c.calls, "control ")) << r.xml;
    }
}

// A power state is read of a processor the master stores, as the switch
// is: an unknown id or a signal's is not found and reaches no plug-in, a
// model without a plug-in is not supported (no empty success), and the
// stored model's plug-in reads it, handed the processor, whatever model
// the request writes.
TEST_F(MasterWithPlugins, ProcessorPowerStateReadsOnlyStoredProcessorsThroughTheirStoredModel)
{
    PowerPlugins power;
    power.Install(run, {"fake_power_a", "fake_power_refuses"});
    StartWith({});
    ASSERT_NO_FATAL_FAILURE(Store(client, "RT_PROCESSOR", Processor("p1", "A-ONLY", "A-ONLY://127.0.0.1:5031/SysId=1") +
                                                      Processor("r", "REFUSES", "REFUSES://127.0.0.1:5032/SysId=2") +
                                                      Processor("bare", "NO-PLUGIN", "X://127.0.0.1:5033/SysId=3")));
    ASSERT_NO_FATAL_FAILURE(
        Store(client, "RT_SIGNAL", "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.s1\" name=\"s1\"><model>A-ONLY</model></item>"));
    const auto state = [](const std::string &oid, const std::string &model) {
        return ReqRaw("<record oid=\"" + oid + "\" model=\"" + model + "\"/>");
    };
    const struct {
        const char *what;
        std::string request;
        std::uint64_t status;
        std::string calls;
        std::size_t states;
    } cases[] = {
        {"an unknown id", state("RT_PROCESSOR.none", "A-ONLY"), Master(0x2006), "", 0},
        {"a signal's id", state("RT_SIGNAL.s1", "A-ONLY"), Master(0x2006), "", 0},
        {"a processor whose model has no plug-in", state("RT_PROCESSOR.bare", "A-ONLY"), Master(0x1001), "", 0},
        {"a processor of a plug-in, the request naming a refusing one", state("RT_PROCESSOR.p1", "REFUSES"), Plain(0),
         "state 1 RT_PROCESSOR.p1 A-ONLY://127.0.0.1:5031/SysId=1\n", 1},
        {"a processor of the refusing plug-in, the request naming another", state("RT_PROCESSOR.r", "A-ONLY"),
         Master(0xFFFFFFFFu), "state 7 RT_PROCESSOR.r REFUSES://127.0.0.1:5032/SysId=2\n", 0},
    };
    ASSERT_EQ(power.TakeCalls(), "");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Reply r = client.Request(0x3025, c.request);
        ASSERT_TRUE(r.status) << r.xml;
        EXPECT_EQ(*r.status, c.status) << r.xml;
        EXPECT_EQ(power.TakeCalls(), c.calls);
        EXPECT_EQ(CountOf(r.xml, "ProcState="), c.states) << r.xml;
    }
}

// Switching a processor's power and reading its state take "power-control",
// as the power distribution units do: a session without it is refused and
// nothing reaches the plug-in; with it the switch and the read go through.
TEST_F(MasterWithPlugins, ProcessorPowerTakesThePowerControlRight)
{
    PowerPlugins power;
    power.Install(run, {"fake_power_a"});
    run.seedSql = SeedUserSql("op", "pw-op", true, {"power-control"}) + SeedUserSql("viewer", "pw-viewer", true);
    StartWith({});
    ASSERT_NO_FATAL_FAILURE(Store(client, "RT_PROCESSOR", Processor("p", "A-ONLY", "A-ONLY://127.0.0.1:5021/SysId=1")));
    const std::string request = Req(PowerItem("RT_PROCESSOR.p", "A-ONLY"));

    MasterClient viewer;
    ASSERT_TRUE(viewer.Connect(run.port));
    ASSERT_EQ(*viewer.Login("viewer", "pw-viewer").status, Master(0));
    const std::string stateRequest = ReqRaw("<record oid=\"RT_PROCESSOR.p\" model=\"A-ONLY\"/>");
    for (const auto &[code, body] : {std::pair{0x3026u, request}, std::pair{0x3025u, stateRequest}}) {
        Reply refused = viewer.Request(code, body);
        ASSERT_TRUE(refused.status) << refused.xml;
        EXPECT_EQ(*refused.status, Master(0x1012)) << std::hex << code << " " << refused.xml;
        EXPECT_EQ(refused.xml.find("ProcState"), std::string::npos) << refused.xml;
        EXPECT_EQ(power.TakeCalls(), "") << "nothing reached the plug-in";
    }

    MasterClient op;
    ASSERT_TRUE(op.Connect(run.port));
    ASSERT_EQ(*op.Login("op", "pw-op").status, Master(0));
    Reply done = op.Request(0x3026, request);
    ASSERT_TRUE(done.status) << done.xml;
    EXPECT_EQ(*done.status, Plain(0)) << done.xml;
    EXPECT_NE(done.xml.find("ProcState=\"100"), std::string::npos) << done.xml;
    EXPECT_EQ(power.TakeCalls(), "control RT_PROCESSOR.p A-ONLY://127.0.0.1:5021/SysId=1 " + On() + "\n");
    Reply read = op.Request(0x3025, stateRequest);
    ASSERT_TRUE(read.status) << read.xml;
    EXPECT_EQ(*read.status, Plain(0)) << read.xml;
    EXPECT_EQ(power.TakeCalls(), "state 1 RT_PROCESSOR.p A-ONLY://127.0.0.1:5021/SysId=1\n");
}

// A failed processor power request has its user-log row, as every failed
// request has: a switch or a state read refused for the right, a switch
// naming no processor, a state read of no stored processor and one the
// plug-in refuses. Each row, read by the request's end stamp, has the
// answer's status and names the processor the request named.
TEST_F(MasterWithPlugins, EachFailedProcessorPowerRequestHasItsUserLogRow)
{
    PowerPlugins power;
    power.Install(run, {"fake_power_refuses"});
    run.seedSql = SeedUserSql("viewer", "pw-viewer", true);
    StartWith({});
    ASSERT_NO_FATAL_FAILURE(Store(client, "RT_PROCESSOR", Processor("r", "REFUSES", "REFUSES://127.0.0.1:5031/SysId=1")));
    MasterClient viewer;
    ASSERT_TRUE(viewer.Connect(run.port));
    ASSERT_EQ(*viewer.Login("viewer", "pw-viewer").status, Master(0));
    const auto state = [](const char *oid) { return ReqRaw(std::string("<record oid=\"") + oid + "\"/>"); };
    const struct {
        const char *what;
        MasterClient *who;
        std::uint32_t code;
        std::string body;
        const char *named; // the processor the row names (none: the request names none it may reach)
        std::uint64_t status;
    } cases[] = {
        {"a switch without the right", &viewer, 0x3026, Req(PowerItem("RT_PROCESSOR.r", "REFUSES")), nullptr,
         Master(0x1012)},
        {"a state read without the right", &viewer, 0x3025, state("RT_PROCESSOR.r"), "RT_PROCESSOR.r", Master(0x1012)},
        {"a switch naming no processor", &client, 0x3026, Req(""), nullptr, Master(0x1012)},
        {"a state read of no stored processor", &client, 0x3025, state("RT_PROCESSOR.none"), "RT_PROCESSOR.none",
         Master(0x2006)},
        {"a state read the plug-in refuses", &client, 0x3025, state("RT_PROCESSOR.r"), "RT_PROCESSOR.r",
         Master(0xFFFFFFFFu)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Reply r = c.who->Request(c.code, c.body);
        ASSERT_TRUE(r.status) << r.xml;
        EXPECT_EQ(*r.status, c.status) << r.xml;
        const auto end = ElementText(r.xml, "end");
        ASSERT_TRUE(end) << r.xml;
        Reply detail = client.Request(0x5006, Req(*end));
        ASSERT_TRUE(detail.status) << detail.xml;
        EXPECT_NE(detail.xml.find("<status>" + std::to_string(c.status) + "</status><record>"), std::string::npos)
            << "no row of the request: " << detail.xml;
        if (c.named) {
            EXPECT_NE(detail.xml.find(std::string("<oid>") + c.named + "</oid>"), std::string::npos) << detail.xml;
        }
    }
    EXPECT_EQ(power.TakeCalls(), "state 7 RT_PROCESSOR.r REFUSES://127.0.0.1:5031/SysId=1\n")
        << "only the read of the right holder reached the plug-in";
}

// A unit that accepts and never answers, thirty pipelined state reads of it
// from one operator: the administrator's enumeration and a read of another
// unit are answered within 2 s. The request names the stored unit; the
// right "power-control" is needed.
TEST_F(PowerUnits, ASilentUnitStallsNoOtherClient)
{
    RUN_IN_NETNS();
    TcpDevice silent(1020); // accepts, answers nothing
    UdpDevice answering(6666, UdpStates);
    ASSERT_TRUE(silent.Listening() && answering.Bound());
    ASSERT_NO_FATAL_FAILURE(Start());

    MasterClient viewer;
    ASSERT_TRUE(viewer.Connect(run.port));
    ASSERT_EQ(*viewer.Login("viewer", "pw-viewer").status, Master(0));
    Reply refused = viewer.Request(0x6008, State("RT_DVS.answering"));
    ASSERT_TRUE(refused.status);
    EXPECT_EQ(*refused.status, Master(0x1012)) << "no right for power control";
    EXPECT_TRUE(answering.Datagrams().empty()) << "nothing reached the unit";

    MasterClient op;
    ASSERT_TRUE(op.Connect(run.port));
    ASSERT_EQ(*op.Login("op", "pw-op").status, Master(0));
    std::string pipelined;
    for (std::uint32_t i = 0; i < 30; ++i)
        pipelined += WireClient::Encode(1000 + i, 0x6008, ToU16(State("RT_DVS.silent")));
    ASSERT_TRUE(op.Wire().SendRaw(pipelined));
    ASSERT_TRUE(silent.WaitBytes(1, 5000)) << "the first read reached the silent unit";

    const auto start = std::chrono::steady_clock::now();
    Reply all = client.Request(0x2004, Req("<item type=\"RT_DVS\" detail=\"false\"/>"), 2000);
    ASSERT_TRUE(all.status) << "the enumeration was not answered within 2 s";
    EXPECT_EQ(*all.status, Master(0));
    Reply other = client.Request(0x6008, State("RT_DVS.answering"), 2000);
    ASSERT_TRUE(other.status) << "the other unit's read was not answered within 2 s";
    EXPECT_EQ(*other.status, Plain(0)) << other.xml;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// A failed request of a power unit has its user-log row, as every failed
// request has: a state read the unit answers with no states, a switch of
// all its outputs it has no command for, a switch naming no action, a read
// and a switch refused for the right. Each row, read by the request's end
// stamp, names the unit the request named and the answer's status.
TEST_F(PowerUnits, EachFailedRequestOfAUnitHasItsUserLogRow)
{
    RUN_IN_NETNS();
    UdpDevice answering(6666, UdpStates);
    // Answers every command with a few bytes, no states.
    UdpDevice broken(
        6666, [](const Bytes &) { return Bytes{'n', 'o', ' ', 's', 't', 'a', 't', 'e', 's'}; }, "127.0.0.2");
    ASSERT_TRUE(answering.Bound() && broken.Bound());
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(AddUnit("RT_DVS.broken", "127.0.0.2:6666"));
    MasterClient op, viewer;
    ASSERT_TRUE(op.Connect(run.port) && viewer.Connect(run.port));
    ASSERT_EQ(*op.Login("op", "pw-op").status, Master(0));
    ASSERT_EQ(*viewer.Login("viewer", "pw-viewer").status, Master(0));
    const auto switchAll = [](const char *unit) {
        return ReqRaw(std::string("<record oid=\"") + unit + "\" model=\"0\"><action>PROC_POWER_ON</action></record>");
    };
    const struct {
        const char *what;
        MasterClient *who;
        std::uint32_t code;
        std::string body;
        const char *unit;
        std::optional<std::uint64_t> status; // none: any failure (the unit is pinged first)
    } cases[] = {
        {"a state read answered with no states", &op, 0x6008, State("RT_DVS.broken"), "RT_DVS.broken", std::nullopt},
        {"all outputs switched, no command for them", &op, 0x6007, switchAll("RT_DVS.broken"), "RT_DVS.broken",
         Master(0x1001)},
        {"a switch naming no action", &op, 0x6007, ReqRaw("<record oid=\"RT_DVS.broken\" model=\"0\"/>"),
         "RT_DVS.broken", Master(1)},
        {"a state read without the right", &viewer, 0x6008, State("RT_DVS.answering"), "RT_DVS.answering",
         Master(0x1012)},
        {"a switch without the right", &viewer, 0x6007, switchAll("RT_DVS.answering"), "RT_DVS.answering",
         Master(0x1012)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Reply r = c.who->Request(c.code, c.body);
        ASSERT_TRUE(r.status) << r.xml;
        EXPECT_NE(*r.status & 0xFFFFFFFFu, 0u) << r.xml;
        if (c.status) {
            EXPECT_EQ(*r.status, *c.status) << r.xml;
        }
        const auto end = ElementText(r.xml, "end");
        ASSERT_TRUE(end) << r.xml;
        Reply detail = client.Request(0x5006, Req(*end));
        ASSERT_TRUE(detail.status) << detail.xml;
        EXPECT_NE(detail.xml.find(std::string("<oid>") + c.unit + "</oid>"), std::string::npos) << detail.xml;
        EXPECT_NE(detail.xml.find(std::to_string(*r.status)), std::string::npos) << detail.xml;
        Reply rows = client.Request(0x5004, Req("<maxcount>1000</maxcount>"));
        EXPECT_NE(rows.xml.find(*end), std::string::npos) << "no row of the request in the log: " << rows.xml;
    }
    // Only the state read reached the unit: a switch it has no command for
    // sends nothing, nor does one refused.
    EXPECT_EQ(broken.Count(), 1u);
    EXPECT_EQ(answering.Count(), 0u);
}

// ---- central-control hosts in resource queries ---------------------------------

namespace {

// The light table of CentralCmd.xml: the state query is "A0B1".
const char *kCentralCommands = R"(<?xml version="1.0"?>
<root><CentralCmd><CR-POWER8><light>
  <item baseCmd="A0B1" count="2" action="CTRL_LIGHT_COMM_GET_STATUS_ALL"/>
  <item baseCmd="0A0110" count="3" indexByte="2" action="CTRL_LIGHT_COMM_ON"/>
</light></CR-POWER8></CentralCmd></root>)";

// A host answering its state query: units 1-4 off, 5-8 on.
Bytes CentralHost(const Bytes &in)
{
    std::string r(14, '-');
    if (HexText(in) == "A0B1") {
        r[10] = '0';
        r[11] = 'F';
    }
    return Bytes(r.begin(), r.end());
}

size_t StateQueries(const UdpDevice &host)
{
    size_t n = 0;
    for (const auto &d : host.Datagrams())
        n += HexText(d) == "A0B1" ? 1 : 0;
    return n;
}

} // namespace

// A query that answers a central-control host has the host asked for its
// lights' states first; a query of another kind asks no host.
TEST_F(MasterWithPlugins, AQueryOfACentralControlHostAsksItForItsLightStates)
{
    RUN_IN_NETNS();
    // The host answers from its port 8932 to the master's 7999.
    UdpDevice host(5000, CentralHost, "127.0.0.1");
    host.ReplyTo(7999, 8932);
    ASSERT_TRUE(host.Bound());
    run.prepared = [this] { std::ofstream(run.dir.path() / "CentralCmd.xml") << kCentralCommands; };
    StartWith({});
    Reply added = client.Request(
        0x2006, Req("<item type=\"RT_CREATOR\" detail=\"true\" groupid=\"\"><list><item type=\"RT_CREATOR\" "
                    "oid=\"RT_CREATOR.hall9\" name=\"hall lights 9\"><ctrlstring>udp://127.0.0.1:5000</ctrlstring>"
                    "<light><item oid=\"L1\" channel=\"1\" name=\"one\"/><item oid=\"L5\" channel=\"5\" name=\"five\"/></light></item>"
                    "</list></item>"));
    ASSERT_TRUE(added.status) << added.xml;
    ASSERT_EQ(*added.status, Master(0)) << added.xml;

    const size_t before = StateQueries(host);
    Reply other = client.Request(0x2005, Req("<item type=\"RT_WALL\" oid=\"RT_WALL.none\"/>"));
    ASSERT_TRUE(other.status) << other.xml;
    EXPECT_EQ(StateQueries(host), before);
    Reply query = client.Request(0x2005, Req("<item type=\"RT_CREATOR\" oid=\"RT_CREATOR.hall9\"/>"));
    ASSERT_TRUE(query.status) << query.xml;
    EXPECT_NE(query.xml.find("RT_CREATOR.hall9"), std::string::npos) << query.xml;
    // The query waits for the host's answer, so the question has arrived.
    ASSERT_TRUE(host.WaitDatagrams(before + 1, 20000));
    EXPECT_GT(StateQueries(host), before);
}

// ---- the controllers' own nodes in the enumeration of every node ---------------

// Every node lists the stored nodes and those the device controllers hold of
// their own devices; another type lists none of the latter, and a node of a
// default device is left out as every default record is.
TEST_F(MasterWithPlugins, EveryNodeListsTheNodesTheControllersHold)
{
    run.seedSql = "INSERT INTO RT_NERK (OID, NAME, MODEL, GROUPID) VALUES ('RT_NERK.stored', 'stored', 'X', "
                  "'RT_NERK.ROOT.ID');";
    StartWith({"devctl_nerk"});
    for (const std::string id : {"RT_MATRIX.n1", "RT_MATRIX.TVK_DEFAULT_n2"}) {
        const std::string matrix = "<item type=\"RT_MATRIX\" oid=\"" + id + "\" name=\"" + id +
                                   "\"><model>TestNerk</model></item>";
        Reply added = client.Request(
            0x2006, Req("<item type=\"RT_MATRIX\" detail=\"true\" groupid=\"\"><list>" + matrix + "</list></item>"));
        ASSERT_TRUE(added.status) << added.xml;
        ASSERT_EQ(*added.status, Master(0)) << added.xml;
    }
    for (const char *detail : {"true", "false"}) {
        Reply nodes = client.Request(0x2004, Req(std::string("<item type=\"RT_NERK\" detail=\"") + detail + "\"/>"));
        ASSERT_TRUE(nodes.status) << nodes.xml;
        EXPECT_EQ(*nodes.status, Master(0)) << nodes.xml;
        EXPECT_NE(nodes.xml.find("oid=\"RT_NERK.stored\""), std::string::npos) << nodes.xml;
        EXPECT_NE(nodes.xml.find("oid=\"RT_NERK.of-RT_MATRIX.n1\""), std::string::npos) << nodes.xml;
        EXPECT_EQ(CountOf(nodes.xml, "RT_NERK.of-"), 1u) << nodes.xml;
        EXPECT_EQ(nodes.xml.find("TVK_DEFAULT"), std::string::npos) << nodes.xml;
    }
    Reply matrices = client.Request(0x2004, Req("<item type=\"RT_MATRIX\" detail=\"true\"/>"));
    ASSERT_TRUE(matrices.status) << matrices.xml;
    EXPECT_NE(matrices.xml.find("oid=\"RT_MATRIX.n1\""), std::string::npos) << matrices.xml;
    EXPECT_EQ(matrices.xml.find("RT_NERK.of-"), std::string::npos) << matrices.xml;

    // A deleted device's controller goes, and its node with it.
    Reply gone = client.Request(0x2008, Req("<item type=\"RT_MATRIX\" oid=\"RT_MATRIX.n1\"/>"));
    ASSERT_TRUE(gone.status) << gone.xml;
    ASSERT_EQ(*gone.status, Master(0)) << gone.xml;
    Reply after = client.Request(0x2004, Req("<item type=\"RT_NERK\" detail=\"true\"/>"));
    ASSERT_TRUE(after.status) << after.xml;
    EXPECT_NE(after.xml.find("oid=\"RT_NERK.stored\""), std::string::npos) << after.xml;
    EXPECT_EQ(after.xml.find("RT_NERK.of-"), std::string::npos) << after.xml;
}

// ---- rights of device work ----------------------------------------------------

namespace {

// "viewer" holds no right, "keeper" the right of device administration. A
// central-control host answers inside the test's network namespace.
class DeviceRights : public MasterWithPlugins {
protected:
    void Start()
    {
        run.seedSql = SeedUserSql("viewer", "pw-viewer", true) + SeedUserSql("keeper", "pw-keeper", true,
                                                                             {"admin-devices"});
        run.prepared = [this] { std::ofstream(run.dir.path() / "CentralCmd.xml") << kCentralCommands; };
        StartWith({"devctl_model"});
        Reply added = client.Request(
            0x2006, Req("<item type=\"RT_CREATOR\" detail=\"true\" groupid=\"\"><list><item type=\"RT_CREATOR\" "
                        "oid=\"RT_CREATOR.hall9\" name=\"hall lights 9\"><ctrlstring>udp://127.0.0.1:5000"
                        "</ctrlstring><light><item oid=\"L1\" channel=\"1\" name=\"one\"/></light></item>"
                        "</list></item>"));
        ASSERT_TRUE(added.status) << added.xml;
        ASSERT_EQ(*added.status, Master(0)) << added.xml;
        for (auto [name, password, session] : {std::tuple{"viewer", "pw-viewer", &viewer},
                                                std::tuple{"keeper", "pw-keeper", &keeper}}) {
            ASSERT_TRUE(session->Connect(run.port));
            Reply in = session->Login(name, password);
            ASSERT_TRUE(in.status) << in.xml;
            ASSERT_EQ(*in.status, Master(0)) << name << ": " << in.xml;
        }
    }
    MasterClient viewer, keeper;
};

// Light commands (0x0A ...) the host received.
size_t LightCommands(const UdpDevice &host)
{
    size_t n = 0;
    for (const auto &d : host.Datagrams())
        n += !d.empty() && d[0] == 0x0A ? 1 : 0;
    return n;
}

} // namespace

// Central control, KVM box options, colour-temperature plans, device channel
// parameters and seat changes need the right of device administration:
// without it each is refused with 0x1012 before anything is looked up or
// sent; with it the request goes on (to a device that is missing here, but
// for the central-control host, which receives the light command).
TEST_F(DeviceRights, DeviceWorkNeedsTheRightOfDeviceAdministration)
{
    RUN_IN_NETNS();
    UdpDevice host(5000, CentralHost, "127.0.0.1");
    host.ReplyTo(7999, 8932);
    ASSERT_TRUE(host.Bound());
    ASSERT_NO_FATAL_FAILURE(Start());

    const std::string lightOn = Req("<oid>RT_CREATOR.hall9</oid><light><item oid=\"L1\" channel=\"1\">"
                                    "<action>CTRL_LIGHT_COMM_ON</action></item></light>");
    Reply refused = viewer.Request(0x8100, lightOn);
    ASSERT_TRUE(refused.status) << refused.xml;
    EXPECT_EQ(*refused.status, Master(0x1012)) << refused.xml;
    EXPECT_EQ(LightCommands(host), 0u) << "nothing reached the host";

    const std::string plan = "<record oid=\"RT_WALL.led1\" type=\"RT_SENDBOXCOLORTEMPRATURE\"><oid>box7</oid>"
                             "<color_r>11</color_r><color_g>22</color_g><color_b>33</color_b></record>";
    const std::string seat = Req("<Oid>RT_PROCESSOR.p-1</Oid>");
    const std::string channel = Req("<item deviceid=\"RT_MATRIX.none\" type=\"RT_MATRIX\"><params><item "
                                    "channelDevID=\"\" channel=\"1\" channelType=\"HDMI\" isInput=\"true\"><value>"
                                    "<item oid=\"Volume\" value=\"3\"/></value></item></params></item>");
    struct Row {
        const char *what;
        std::uint32_t code;
        std::string body;
        std::uint64_t withRight; // the answer once the right is held
    };
    const Row rows[] = {
        {"KVM box option", 0x8003,
         KvmOptions("<device oid=\"RT_KVMBOX.none\" type=\"RT_KVMBOX\"/>", Opt("SetOptionName", "SaveConfiguration")),
         Master(0x3008)},
        {"device channel parameters", 0x5011, channel, Master(0x3008)},
        {"add seat", 0xE003, seat, Master(0x1001)},
        {"set seat", 0xE004, seat, Master(0x1001)},
        {"delete seat", 0xE005, seat, Master(0x1001)},
        {"colour-temperature plan", 0x6109, ReqRaw(plan), Master(0)},
    };
    for (const Row &row : rows) {
        Reply r = viewer.Request(row.code, row.body);
        ASSERT_TRUE(r.status) << row.what << ": " << r.xml;
        EXPECT_EQ(*r.status, Master(0x1012)) << row.what << ": " << r.xml;
    }
    Reply stored = client.Request(0x6108, ReqRaw("<record oid=\"RT_WALL.led1\"/>"));
    ASSERT_TRUE(stored.status) << stored.xml;
    EXPECT_EQ(stored.xml.find("box7"), std::string::npos) << "the refused plan was not stored: " << stored.xml;

    Reply done = keeper.Request(0x8100, lightOn);
    ASSERT_TRUE(done.status) << done.xml;
    EXPECT_EQ(*done.status, Master(0)) << done.xml;
    EXPECT_TRUE(host.WaitDatagrams(1, 20000));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (LightCommands(host) == 0 && std::chrono::steady_clock::now() < deadline)
        host.WaitDatagrams(host.Datagrams().size() + 1, 200);
    EXPECT_EQ(LightCommands(host), 1u) << "the light command reached the host";
    for (const Row &row : rows) {
        Reply r = keeper.Request(row.code, row.body);
        ASSERT_TRUE(r.status) << row.what << ": " << r.xml;
        EXPECT_EQ(*r.status, row.withRight) << row.what << ": " << r.xml;
    }
    Reply kept = client.Request(0x6108, ReqRaw("<record oid=\"RT_WALL.led1\"/>"));
    ASSERT_TRUE(kept.status) << kept.xml;
    EXPECT_NE(kept.xml.find("box7"), std::string::npos) << kept.xml;
}
