// The Q Series processor model (compiled into this program) against the
// simulated processor: one test per exchange the master relies on.
#include "q5_fixture.h"

#include <QSV_QSeries/Q5WndMgr.h>

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_DriverFramework/ProcessorBase.h>

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace q5test;
constexpr PROC_RESULT kModelOk = MakeDriverResult(0);
// The general failure. Tests that expect a more exact answer, such as "not supported" or 0x100C,
// compare with that code instead, so the two must not be swapped.
constexpr PROC_RESULT kModelFailure = MakeDriverResult(0x80000000u);

// These tests skip the driver loader: the model comes straight from the factory and is driven by
// Execute. The simulator records each request and keeps the layers, so a test can check the result
// code, the request body and the resulting screen separately.
class QSeriesModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        Populate(sim);
        ASSERT_TRUE(sim.Start());
        // The model is found by its registered type name, the same text a connection string starts
        // with.
        model = drvfw::Factory::Create(L"Q Series");
        ASSERT_TRUE(model);
    }
    void TearDown() override
    {
        // Destroying the model logs it out, so it has to go while the simulator still listens.
        model.reset();
        sim.Stop();
    }
    // kModelOk from here does not mean logged in: a refused password or an unreachable processor
    // gives the same answer. Tests that care ask IsOnline or run a command.
    PROC_RESULT Connect(const std::wstring &password = L"p")
    {
        return model->Connect(L"127.0.0.1", sim.Port(), L"u", password, {});
    }
    // Runs the named commands on one parameter map. Execute may write into command.params, and
    // that changed map is kept in last, where tests read values the model adds, such as WinCount.
    PROC_RESULT Run(const std::vector<std::wstring> &names, PROC_PARAM_MAP params, drvfw::ProcessorReply *out = nullptr)
    {
        drvfw::ProcessorCommand command;
        command.names = names;
        command.params = std::move(params);
        drvfw::ProcessorReply reply;
        const PROC_RESULT r = model->Execute(command, reply);
        // The reply is copied on failure too, and it replaces the caller's old one entirely, so
        // nothing from an earlier run lingers in it.
        if (out)
            *out = reply;
        // Several threads call Run in the last test. Only the copy into last is guarded; Execute
        // stays outside the lock so that the calls really compete inside the model.
        std::lock_guard l(lastLock);
        last = command.params;
        return r;
    }
    // The default window is 300 by 200 at (10, 20) on screen 1, fed by channel 5. The expected
    // positions in the tests follow from these numbers plus the screen's origin.
    PROC_RESULT Open(const std::wstring &id, const std::wstring &sysId = L"1", const std::wstring &channel = L"5",
                     const std::wstring &type = L"")
    {
        PROC_PARAM_MAP p{{L"WinID", id},       {L"SysId", sysId},     {L"WinX", L"10"},
                         {L"WinY", L"20"},     {L"WinW", L"300"},     {L"WinH", L"200"},
                         {L"CollectChannel", channel}};
        // Without a type the key is left out of the map altogether, not sent as an empty value.
        if (!type.empty())
            p[L"type"] = type;
        return Run({L"OPENWINDOW"}, p);
    }
    size_t Layers(int32_t screen) { return sim.GetScreen(screen).layers.size(); }

    qsim::Simulator sim;
    std::unique_ptr<drvfw::CProcessorBase> model;
    std::mutex lastLock;
    PROC_PARAM_MAP last;
};

TEST_F(QSeriesModel, ConnectLogsInAndReadsTheScreenList)
{
    EXPECT_FALSE(model->IsOnline());
    EXPECT_EQ(Connect(), kModelOk);
    EXPECT_TRUE(model->IsOnline());
    auto requests = sim.Requests();
    // A connect is exactly two requests: the login, sent without a token, and the screen list,
    // which carries the one the login returned.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/api/user/login");
    EXPECT_EQ(requests[0].body.at("username").as_string(), "u");
    EXPECT_EQ(requests[0].body.at("password").as_string(), "p");
    EXPECT_EQ(requests[0].token, "");
    EXPECT_EQ(requests[1].path, "/api/screen/readAllList");
    EXPECT_FALSE(requests[1].token.empty());
    // The same host and port again: nothing is sent.
    EXPECT_EQ(Connect(), kModelOk);
    EXPECT_EQ(sim.Requests().size(), 2u);
    EXPECT_EQ(model->Disconnect(), kModelOk);
    EXPECT_FALSE(model->IsOnline());
    EXPECT_EQ(sim.Requests().back().path, "/api/user/logout");
}

TEST_F(QSeriesModel, OpenCreatesALayerAtTheScreenOrigin)
{
    ASSERT_EQ(Connect(), kModelOk);
    ASSERT_EQ(Open(L"10000"), kModelOk);
    const auto body = Last(sim, "/api/layer/create");
    EXPECT_EQ(At(body, {"screenId"}), 1);
    // Screen 1 starts at (100, 50), so the window at (10, 20) is sent as (110, 70). The width and
    // height go out unchanged.
    EXPECT_EQ(At(body, {"window", "x"}), 110);
    EXPECT_EQ(At(body, {"window", "y"}), 70);
    EXPECT_EQ(At(body, {"window", "width"}), 300);
    EXPECT_EQ(At(body, {"window", "height"}), 200);
    EXPECT_EQ(At(body, {"source", "inputId"}), 5);
    EXPECT_EQ(At(body, {"source", "sourceType"}), 1);
    EXPECT_EQ(At(body, {"source", "cropId"}), 255);
    // The z-order is numbered from 0, so the first window of an empty screen gets 0 and the next
    // one 1.
    EXPECT_EQ(At(body, {"general", "zorder"}), 0);
    EXPECT_EQ(body.at("general").at("name").as_string(), "10000");
    EXPECT_TRUE(body.at("general").at("isFreeze").is_boolean());
    // The request spells "flipType"; the processor's layers report "filpType".
    EXPECT_TRUE(body.at("general").has_field("flipType"));
    EXPECT_FALSE(body.at("general").has_field("filpType"));
    auto screen = sim.GetScreen(1);
    ASSERT_EQ(screen.layers.size(), 1u);
    EXPECT_TRUE(screen.layers[0].at("general").has_field("filpType"));
    // A second window goes on top of the first.
    ASSERT_EQ(Open(L"10001"), kModelOk);
    EXPECT_EQ(At(Last(sim, "/api/layer/create"), {"general", "zorder"}), 1);
}

TEST_F(QSeriesModel, IpVideoSourceIsChosenByExactType)
{
    ASSERT_EQ(Connect(), kModelOk);
    ASSERT_EQ(Open(L"1", L"1", L"130", L"IPVIDEO"), kModelOk);
    auto body = Last(sim, "/api/layer/create");
    // Channels of IP video start at 128: channel 130 becomes stream 130 - 128 = 2, and inputId
    // then holds 255 instead of an input.
    EXPECT_EQ(At(body, {"source", "streamId"}), 2);
    EXPECT_EQ(At(body, {"source", "inputId"}), 255);
    EXPECT_EQ(At(body, {"source", "sourceType"}), 3);
    // The model writes this flag back into the command's parameters, so it is read from last and
    // not from the request.
    EXPECT_EQ(last[L"IpDecode_Control_Flag"], L"3");
    // Lower case still makes an IP-video window, but the source is an input.
    ASSERT_EQ(Run({L"OPENWINDOW"},
                  {{L"WinID", L"2"}, {L"SysId", L"1"}, {L"signal", L"type=ipvideo,VideoType=udp,CollectChannel=0x82"}}),
              kModelOk);
    body = Last(sim, "/api/layer/create");
    // The signal text is split into parameters and its channel may be hexadecimal: 0x82 is 130. It
    // is used as it stands, with no 128 taken off, because "ipvideo" does not match the exact type
    // "IPVIDEO".
    EXPECT_EQ(At(body, {"source", "inputId"}), 130);
    EXPECT_EQ(At(body, {"source", "sourceType"}), 1);
    EXPECT_EQ(last[L"IpDecode_Control_Flag"], L"3");
    // The operator adds an empty entry for a missing key, so this holds whether VideoType is
    // absent or empty; either way "udp" is not passed on.
    EXPECT_EQ(last[L"VideoType"], L"");
}

TEST_F(QSeriesModel, MoveWritesTheLayerAndReportsARefusal)
{
    ASSERT_EQ(Connect(), kModelOk);
    ASSERT_EQ(Open(L"7"), kModelOk);
    // The layer number is given by the processor and is not the window id 7, so it is read from
    // the simulator to compare with the move request.
    const int32_t layer = At(sim.GetScreen(1).layers[0], {"layerId"});
    PROC_PARAM_MAP move{{L"WinID", L"7"}, {L"SysId", L"1"}, {L"WinX", L"0"}, {L"WinY", L"0"}, {L"WinW", L"640"}, {L"WinH", L"480"}};
    ASSERT_EQ(Run({L"MOVEWINDOW"}, move), kModelOk);
    auto body = Last(sim, "/api/layer/writeWindow");
    EXPECT_EQ(At(body, {"layerId"}), layer);
    // The move adds the origin again: position (0, 0) is sent as (100, 50). In this request the
    // position sits at the top level, not under "window" as in a create.
    EXPECT_EQ(At(body, {"x"}), 100);
    EXPECT_EQ(At(body, {"y"}), 50);
    EXPECT_EQ(At(body, {"width"}), 640);
    // A scripted status stays in force for its path until it is set again.
    sim.SetReplyStatus("/api/layer/writeWindow", 9);
    // A refused move has a result of its own. The processor's 9 is not passed through, and the
    // general failure is kept for a window that is not in the table.
    EXPECT_EQ(Run({L"MOVEWINDOW"}, move), MakeDriverResult(0x100C));
    // An unknown window cannot move.
    move[L"WinID"] = L"8";
    EXPECT_EQ(Run({L"MOVEWINDOW"}, move), kModelFailure);
}

// The window queries answer what they read: "not supported" for what a
// window has none of (a property description, an ordinary window's extra
// parameters), never an empty success.
TEST_F(QSeriesModel, WindowQueriesAnswerWhatTheyRead)
{
    ASSERT_EQ(Connect(), kModelOk);
    ASSERT_EQ(Open(L"7"), kModelOk);
    drvfw::ProcessorReply reply;
    EXPECT_EQ(Run({L"GETWINDOWPROPERTYXML"}, {{L"WinID", L"7"}, {L"SysId", L"1"}}, &reply),
              MakeDriverResult(kProcStatusNotSupported));

    // The window object is used directly, without a processor behind it, because the answer must
    // not depend on a connection.
    qseries::OrdinalyWnd plain;
    PROC_PARAM_MAP none;
    PROC_OPTION_LIST values;
    EXPECT_EQ(plain.GetExtraParams(none, values), MakeDriverResult(kProcStatusNotSupported));
    EXPECT_TRUE(values.empty());
}

TEST_F(QSeriesModel, CloseDeletesByLayerIdAndReadsTheReply)
{
    ASSERT_EQ(Connect(), kModelOk);
    ASSERT_EQ(Open(L"7"), kModelOk);
    const int32_t layer = At(sim.GetScreen(1).layers[0], {"layerId"});
    sim.SetReplyStatus("/api/layer/delete", 4);
    // A refused delete leaves the window in the table; otherwise the second close below would send
    // nothing and the layer would remain. The window id alone is enough here, with no SysId.
    EXPECT_EQ(Run({L"CLOSEWINDOW"}, {{L"WinID", L"7"}}), kModelFailure);
    sim.SetReplyStatus("/api/layer/delete", 0);
    ASSERT_EQ(Run({L"CLOSEWINDOW"}, {{L"WinID", L"7"}}), kModelOk);
    EXPECT_EQ(At(Last(sim, "/api/layer/delete"), {"layerId"}), layer);
    EXPECT_EQ(Layers(1), 0u);
    // A window no longer in the table closes at once, sending nothing.
    const size_t sent = sim.Requests().size();
    // Closing twice is thus harmless: the second call succeeds without a request.
    EXPECT_EQ(Run({L"CLOSEWINDOW"}, {{L"WinID", L"7"}}), kModelOk);
    EXPECT_EQ(sim.Requests().size(), sent);
}

TEST_F(QSeriesModel, ReopeningAWindowDeletesItsOldLayer)
{
    ASSERT_EQ(Connect(), kModelOk);
    ASSERT_EQ(Open(L"7"), kModelOk);
    ASSERT_EQ(Open(L"7"), kModelOk);
    // The second open with id 7 replaces the first. Without the delete the old layer would stay on
    // the screen with no window in the table pointing to it.
    EXPECT_EQ(Layers(1), 1u);
    EXPECT_EQ(sim.Requests("/api/layer/delete").size(), 1u);
}

TEST_F(QSeriesModel, CloseAllDeletesOnlyThatScreensLayers)
{
    ASSERT_EQ(Connect(), kModelOk);
    ASSERT_EQ(Open(L"1", L"1"), kModelOk);
    ASSERT_EQ(Open(L"2", L"2"), kModelOk);
    // A screen without output interfaces puts its origin at 0.
    EXPECT_EQ(At(Last(sim, "/api/layer/create"), {"window", "x"}), 10);
    sim.SetReplyStatus("/api/layer/deleteBatch", 1);
    // As with a single close, a refused batch keeps the windows, so the same command can be
    // repeated once the processor accepts it.
    EXPECT_EQ(Run({L"CLOSEALLWINDOW"}, {{L"SysId", L"1"}}), kModelFailure);
    sim.SetReplyStatus("/api/layer/deleteBatch", 0);
    ASSERT_EQ(Run({L"CLOSEALLWINDOW"}, {{L"SysId", L"1"}}), kModelOk);
    auto body = Last(sim, "/api/layer/deleteBatch");
    // The request names the screen, not the single layers, so screen 2 is untouched.
    EXPECT_EQ(At(body, {"screenId"}), 1);
    EXPECT_EQ(At(body, {"model"}), 0);
    EXPECT_EQ(Layers(1), 0u);
    EXPECT_EQ(Layers(2), 1u);
    // The window of screen 2 stays in the table, that of screen 1 is gone.
    EXPECT_EQ(Run({L"SETWINDOWOPTION"}, {{L"WinID", L"2"}, {L"WinImageSetTop", L"1"}}), kModelOk);
    // The model reports the number of windows left in its table through this parameter; after the
    // batch only window 2 remains.
    EXPECT_EQ(last[L"WinCount"], L"1");
    // Window 1 has left the table along with its layer, so an option for it fails.
    EXPECT_EQ(Run({L"SETWINDOWOPTION"}, {{L"WinID", L"1"}, {L"WinImageSetTop", L"1"}}), kModelFailure);
}

TEST_F(QSeriesModel, OptionsRaiseAndLockTheLayer)
{
    ASSERT_EQ(Connect(), kModelOk);
    ASSERT_EQ(Open(L"7"), kModelOk);
    ASSERT_EQ(Run({L"SETWINDOWOPTION"}, {{L"WinID", L"7"}, {L"WinImageSetTop", L"1"}}), kModelOk);
    // WinImageSetTop is sent as z-order action 3.
    EXPECT_EQ(At(Last(sim, "/api/layer/writeZIndex"), {"layersZOrderAct"}), 3);
    ASSERT_EQ(Run({L"SETWINDOWOPTION"}, {{L"WinID", L"7"}, {L"WinLock", L"1"}}), kModelOk);
    EXPECT_EQ(At(Last(sim, "/api/layer/writeLock"), {"lock"}), 1);
    EXPECT_EQ(At(sim.GetScreen(1).layers[0], {"lock", "lock"}), 1);
    // A refused unlock is a failure.
    sim.SetReplyStatus("/api/layer/writeLock", 6);
    EXPECT_EQ(Run({L"SETWINDOWOPTION"}, {{L"WinID", L"7"}, {L"WinUnock", L"1"}}), kModelFailure);
    // The request had already gone out when it was refused, so the last body still shows the
    // unlock as lock 0.
    EXPECT_EQ(At(Last(sim, "/api/layer/writeLock"), {"lock"}), 0);
}

TEST_F(QSeriesModel, ImageHideAndShowAreRefusedAsTheApiHasNoRequestForThem)
{
    ASSERT_EQ(Connect(), kModelOk);
    ASSERT_EQ(Open(L"7"), kModelOk);
    // Counting the requests shows that the refusal comes from the model itself, not from the
    // processor.
    const size_t sent = sim.Requests().size();
    for (const wchar_t *option : {L"WinImageHide", L"WinImageShow"}) {
        EXPECT_EQ(Run({L"SETWINDOWOPTION"}, {{L"WinID", L"7"}, {option, L"1"}}), kModelFailure) << option;
        EXPECT_EQ(sim.Requests().size(), sent) << option;
    }
    // A later step of the same command is still sent, and its success does
    // not hide the refusal before it.
    sim.SetReplyStatus("/api/layer/writeLock", 0);
    EXPECT_EQ(Run({L"SETWINDOWOPTION"}, {{L"WinID", L"7"}, {L"WinImageHide", L"1"}, {L"WinLock", L"1"}}),
              kModelFailure);
    // The steps of one option command are independent: the lock is sent after the refused hide,
    // yet the command as a whole still fails.
    EXPECT_EQ(At(Last(sim, "/api/layer/writeLock"), {"lock"}), 1);
}

TEST_F(QSeriesModel, AFailedRaiseStaysTheAnswerOfALaterLock)
{
    ASSERT_EQ(Connect(), kModelOk);
    ASSERT_EQ(Open(L"7"), kModelOk);
    sim.SetReplyStatus("/api/layer/writeZIndex", 6);
    sim.SetReplyStatus("/api/layer/writeLock", 0);
    // Taken before the command, so that the check below sees exactly one lock request sent after
    // the failed raise.
    const size_t locks = sim.Requests("/api/layer/writeLock").size();
    EXPECT_EQ(Run({L"SETWINDOWOPTION"}, {{L"WinID", L"7"}, {L"WinImageSetTop", L"1"}, {L"WinLock", L"1"}}),
              kModelFailure);
    EXPECT_EQ(sim.Requests("/api/layer/writeLock").size(), locks + 1);
    // The layer really is locked, although the command answers failure: a failed option command
    // can still have changed something.
    EXPECT_EQ(At(sim.GetScreen(1).layers[0], {"lock", "lock"}), 1);
}

TEST_F(QSeriesModel, OnlineSystemsAndDeviceAbility)
{
    // Each input is an id and an interface type. Of these, type 5 is reported as HDMI and type 10
    // as VGA, while type 11 is left out of the ability list.
    sim.AddInput({1, 5});
    sim.AddInput({2, 11});
    sim.AddInput({3, 10});
    // 60 cameras: the list is read in two pages and every stream counts.
    for (int32_t id = 1; id <= 60; ++id)
        sim.AddSource({id, {{id == 60 ? 40 : 0}}});
    // One camera with two streams, 1 and 2, which must give two entries.
    sim.AddSource({61, {{1, 2}}});
    ASSERT_EQ(Connect(), kModelOk);
    drvfw::ProcessorReply reply;
    ASSERT_EQ(Run({L"ENUMONLINESYSTEM"}, {}, &reply), kModelOk);
    ASSERT_EQ(reply.systems.size(), 2u);
    EXPECT_EQ(reply.systems.front().sysid, L"1");
    EXPECT_EQ(reply.systems.front().width, 3840u);
    EXPECT_EQ(reply.systems.front().column, 2u);

    ASSERT_EQ(Run({L"GETDEVICEABILITY"}, {}, &reply), kModelOk);
    const auto &inputs = reply.ability.inputs;
    // Two of the three inputs, 60 cameras with one stream each, and the two streams of camera 61
    // make 64.
    ASSERT_EQ(inputs.size(), 2u + 60u + 2u);
    auto it = inputs.begin();
    EXPECT_EQ(it->slot, 1);
    EXPECT_EQ(*it->signalOutputs.begin(), uint32_t(Str2SignalOutput(L"HDMI")));
    ++it;
    EXPECT_EQ(it->slot, 3);
    EXPECT_EQ(*it->signalOutputs.begin(), uint32_t(Str2SignalOutput(L"VGA")));
    ++it;
    // Streams follow the inputs, with slot = stream id + 128. Stream 0 gives 128, the reverse of
    // the subtraction made when a window is opened.
    EXPECT_EQ(it->slot, 128);
    EXPECT_EQ(*it->signalOutputs.begin(), uint32_t(Str2SignalOutput(L"IPVIDEO")));
    // Only camera 60 has stream 40, so slot 168 appears only if the reading got that far down the
    // list.
    bool sawLast = false;
    for (const auto &card : inputs)
        sawLast = sawLast || card.slot == 40 + 128;
    EXPECT_TRUE(sawLast);
    // Camera 61 is last and its second stream gives 2 + 128 = 130.
    EXPECT_EQ(inputs.back().slot, 130);
    EXPECT_EQ(sim.Requests("/api/ipc/IPCSourceList").size(), 2u);
}

// A password the processor refuses makes the online-system query answer
// "login refused", which the processor dialog says in words; the right one
// lists the systems.
TEST_F(QSeriesModel, AnOnlineSystemQueryWithAWrongPasswordAnswersLoginRefused)
{
    // The connect itself answers success even with a wrong password; the refusal shows up only in
    // the query that follows.
    ASSERT_EQ(Connect(L"wrong"), kModelOk);
    drvfw::ProcessorReply reply;
    EXPECT_EQ(Run({L"ENUMONLINESYSTEM"}, {}, &reply), MakeDriverResult(kProcStatusLoginRefused));
    EXPECT_TRUE(reply.systems.empty());
    // The connection is dropped first, so that the next connect starts afresh with the right
    // password.
    model->Disconnect();
    ASSERT_EQ(Connect(), kModelOk);
    EXPECT_EQ(Run({L"ENUMONLINESYSTEM"}, {}, &reply), kModelOk);
    EXPECT_EQ(reply.systems.size(), 2u);
}

TEST_F(QSeriesModel, BrightnessAndTestPatternOptions)
{
    ASSERT_EQ(Connect(), kModelOk);
    drvfw::ProcessorReply reply;
    // Values may be hexadecimal: 0x32 is sent and stored as 50.
    ASSERT_EQ(Run({L"SETDEVICEOPTION"}, {{L"SysId", L"1"}, {L"Brightnesspct", L"0x32"}}, &reply), kModelOk);
    EXPECT_EQ(At(Last(sim, "/api/screen/writeBrightness"), {"brightness"}), 50);
    EXPECT_EQ(sim.GetScreen(1).brightness, 50);
    const size_t sent = sim.Requests().size();
    // Without a brightness nothing is written: not answered as done.
    for (const PROC_PARAM_MAP &params : {PROC_PARAM_MAP{{L"SysId", L"1"}, {L"Brightnesspct", L""}},
                                         PROC_PARAM_MAP{{L"SysId", L"1"}, {L"TestPic_OutPut_Type", L"1"}}})
        EXPECT_EQ(Run({L"SETDEVICEOPTION"}, params), MakeDriverResult(kProcStatusNotSupported));
    EXPECT_EQ(sim.Requests().size(), sent);
    EXPECT_EQ(Run({L"GETDEVICEALLOPTION"}, {{L"SysId", L"1"}}, &reply), MakeDriverResult(kProcStatusNotSupported))
        << "the processor has no request for all of its options";
    EXPECT_TRUE(reply.options.empty());
    EXPECT_EQ(sim.Requests().size(), sent);

    ASSERT_EQ(Run({L"GETDEVICEOPTION"}, {{L"SysId", L"1"}, {L"Brightnesspct", L""}}, &reply), kModelOk);
    // SysId only selects the screen and is not returned as an option, so the reply holds the
    // brightness alone.
    ASSERT_EQ(reply.options.size(), 1u);
    EXPECT_EQ(reply.options.front().value, L"50");
    ASSERT_EQ(Run({L"SETDEVICEOPTION"}, {{L"SysId", L"1"}, {L"Brightnesspct", L"-1"}}), kModelOk);
    // A negative brightness read back gives its own failure code, but the reply still carries the
    // value "-1". The result code, not the text, tells whether the value is usable.
    EXPECT_EQ(Run({L"GETDEVICEOPTION"}, {{L"SysId", L"1"}, {L"Brightnesspct", L""}}, &reply),
              MakeDriverResult(0x80000002u));
    EXPECT_EQ(reply.options.front().value, L"-1");
    const size_t asked = sim.Requests().size();
    EXPECT_EQ(Run({L"GETDEVICEOPTION"}, {{L"SysId", L"1"}, {L"TestPic_OutPut_Type", L""}}),
              MakeDriverResult(kProcStatusNotSupported))
        << "an option the processor cannot read is not answered as read";
    EXPECT_EQ(sim.Requests().size(), asked);

    std::wstring xml[2];
    // The text is built twice and must come out identical, so building it leaves nothing behind
    // that would change the next answer.
    for (auto &text : xml) {
        ASSERT_EQ(Run({L"CMD_STR_GETDEVICEOPTIONXML"}, {}, &reply), kModelOk);
        text = reply.text;
    }
    EXPECT_EQ(xml[0], xml[1]);
    // A whole item is matched as one string, so attribute order, quoting and the space before "/>"
    // count as well.
    EXPECT_NE(xml[0].find(
                  L"<item index=\"\" oid=\"TestPic_Grid_Count\" name=\"TestPic_Grid_Count\" supportrelatedgroup=\"true\" "
                  L"type=\"int\" value=\"1\" ui=\"hsrollbar\" url=\"\" regex=\"\"><desc oid=\"\" name=\"\" />"
                  L"<showwarntips>false</showwarntips><delaytime>0</delaytime><relateditems /><relatedcommands />"
                  L"<warn oid=\"\" desc=\"\" /><default>1</default><min>1</min><max>7</max><option /></item>"),
              std::wstring::npos)
        << xml[0];
    EXPECT_NE(xml[0].find(L"<item oid=\"Red\" value=\"\" ui=\"\" autoset=\"true\" />"), std::wstring::npos);
    EXPECT_NE(xml[0].find(L"oid=\"Red\" name=\"Red\" supportrelatedgroup=\"true\" type=\"int\" value=\"255\""),
              std::wstring::npos);
    EXPECT_NE(xml[0].find(L"oid=\"Blue\" name=\"Blue\" supportrelatedgroup=\"true\" type=\"int\" value=\"\""),
              std::wstring::npos);
    EXPECT_NE(xml[0].find(L"value=\"TEST_PIC_0\""), std::wstring::npos);
}

TEST_F(QSeriesModel, CommandsAndFailuresBeforeLogin)
{
    // A refused login: the connect answers success, the processor is offline
    // and every request command fails.
    EXPECT_EQ(Connect(L"wrong"), kModelOk);
    EXPECT_FALSE(model->IsOnline());
    EXPECT_EQ(Open(L"1"), kModelFailure);
    drvfw::ProcessorReply reply;
    EXPECT_EQ(Run({L"GETDEVICEABILITY"}, {}, &reply), kModelFailure);
    // This command is compared with the bare value, not with one made by MakeDriverResult.
    EXPECT_EQ(Run({L"GETWINDOWPROPERTY"}, {}), PROC_RESULT(0x80000000u));
    EXPECT_EQ(Run({L"SWITCHCHANNEL"}, {}), kModelFailure);
    // Two names run in order; the first failure stops the run.
    EXPECT_EQ(Run({L"OPENWINDOW", L"GETOPTIONSUPPORT"}, {{L"WinID", L"3"}}), kModelFailure);
    // This command succeeds even offline, so the failure of the pair above came from OPENWINDOW.
    EXPECT_EQ(Run({L"GETOPTIONSUPPORT"}, {}), kModelOk);
    // When the first name succeeds the run goes on, and the failure of the second becomes the
    // answer.
    EXPECT_EQ(Run({L"GETOPTIONSUPPORT", L"GETDEVICEALLOPTION"}, {}), MakeDriverResult(kProcStatusNotSupported));
}

TEST_F(QSeriesModel, AProcessorThatComesUpAfterTheConnectGetsItsWindows)
{
    // Unreachable at connect: the port is closed.
    const uint16_t port = sim.Port();
    sim.Stop();
    // An unreachable processor does not fail the connect; the address and credentials are kept for
    // later commands.
    EXPECT_EQ(model->Connect(L"127.0.0.1", port, L"u", L"p", {}), kModelOk);
    EXPECT_FALSE(model->IsOnline());
    EXPECT_EQ(Open(L"10000"), kModelFailure);
    // The processor comes up on the same port: the next open logs in with
    // the stored credentials and creates the layer at the screen's origin.
    qsim::Simulator late;
    Populate(late);
    ASSERT_TRUE(late.Start(port));
    EXPECT_EQ(Open(L"10000"), kModelOk);
    EXPECT_TRUE(model->IsOnline());
    ASSERT_EQ(late.GetScreen(1).layers.size(), 1u);
    const auto body = Last(late, "/api/layer/create");
    // 110 is 100 + 10, so the screen's origin was read during the late login; without it the
    // window would land at 10.
    EXPECT_EQ(At(body, {"window", "x"}), 110);
    EXPECT_EQ(At(body, {"window", "y"}), 70);
    // The open that failed earlier left nothing queued, and the late open logs in just once.
    EXPECT_EQ(late.Requests("/api/user/login").size(), 1u);
    // The late simulator is local and would be gone before TearDown runs, so the model must be
    // destroyed here. The reset in TearDown then finds an empty pointer and does nothing.
    model.reset(); // logs out while the late processor still listens
    late.Stop();
}

TEST_F(QSeriesModel, ManyThreadsOpenWindowsOnOneProcessor)
{
    ASSERT_EQ(Connect(), kModelOk);
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3; ++i)
                if (Open(std::to_wstring(t * 10 + i)) == kModelOk)
                    ++ok;
        });
    // All threads must have ended before the counter and the simulator are compared.
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(ok.load(), 18);
    EXPECT_EQ(Layers(1), 18u);
    // The window table ran the opens one at a time: z-orders 0..17 once each.
    std::set<int32_t> zorders;
    for (const auto &r : sim.Requests("/api/layer/create"))
        zorders.insert(At(r.body, {"general", "zorder"}));
    // The set drops duplicates, so two opens that had seen the same window count would make it
    // smaller than 18.
    EXPECT_EQ(zorders.size(), 18u);
}

} // namespace
