// The window, mode, scene, session and KVM-interface exports against the fake
// master: request documents compared with documents written by hand, time-outs,
// and what each export takes from the answers.
#include "FakeMaster.h"

#include <QCL_PlexaProtocolHelper/ResultCodes.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>

#include <QSV_CommonHelper/EnumTables.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

using namespace plexa::protocol;

namespace {

// Fixture for the tests that send window, mode, scene and session requests to the fake master. A
// test sets what the master replies through Answer or Handle, makes an export call, then looks at
// the returned value, the output arguments and the request the master recorded.
class WindowRequests : public fake::AnsweringSession {
protected:
    void Silent()
    {
        // A handler that returns nullopt sends no reply, so a call that waits runs into its
        // time-out, while one that does not wait still succeeds.
        Handle([](const fake::Received &) -> std::optional<std::wstring> { return std::nullopt; });
    }
};

// Table test of the request side. Each entry makes one call, and the loop compares the code and
// the body the master recorded with a record written out in full. Apart from the scene removal the
// calls pass time-out 0, so they return without an answer and the output arguments play no part in
// the checks.
TEST_F(WindowRequests, DocumentsAsWrittenByHand)
{
    std::wstring end;
    // The negative left edge shows that coordinates are written signed: -100 has to appear as
    // "-100", not as a large unsigned number.
    const TVK_RECT rect{-100, 2, 30, 40};
    CREATE_WALL_WND_PARAM wall;
    wall.oid = L"W1";
    CREATE_WND_PARAM w;
    w.index = 1;
    w.type = 1;
    w.rect = rect;
    w.style = 0;
    w.groupid = L"G";
    WND_SPATH_NODE road;
    road.dest.oid = L"S1";
    road.dest.type = RT_SIGNAL;
    // The largest 32-bit value has to come out as unsigned decimal, 4294967295, in the channel
    // element of the road.
    road.dest.channel = 0xFFFFFFFFu;
    w.spathroad = {road};
    wall.window = {w};
    wall.closedHandles = {5};
    // These containers are here to fill the output parameters. With no wait there is no answer to
    // read into them, so the cases can share them without affecting one another.
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> opened;
    std::list<WndOpResult> results;
    std::map<std::uint32_t, std::uint64_t> closed;
    std::list<WND_SPATH_NODE> roads;
    std::list<TVK_WINDOW> windows;
    std::list<TVK_WINDOW_PTR> windowPtrs;
    WALL_WINDOW_MAP wallMap;
    SET_WND_POLLING_PARAM polling;
    polling.handle = 3;
    polling.pollingStop = true;
    polling.pollingWndInfo = {{L"S0", L"10", L"P1"}};
    // Given as S2, S1, but a std::set iterates in sorted order, so the expected document lists S1
    // before S2.
    const std::set<std::wstring> signals{L"S2", L"S1"};
    const std::wstring sub = L"pip";
    auto mode = std::make_shared<MODE_RESOURCE>();
    mode->oid = L"M1";
    mode->name = L"m";
    mode->wallid = L"W1";
    auto cam = std::make_shared<TVK_RESOURCE>(L"S1", RT_SIGNAL, L"cam", 0);
    // Passed by address as the optional remote count; a pointer to zero still writes
    // remoteNum="0".
    const std::uint16_t remote = 0;
    const std::int32_t nerk = RT_NERK;

    // The road above fills in its destination and leaves the source unset. The expected text
    // therefore has no src element, while the unset model is still written, as an empty attribute,
    // and the unset output as UNKNOWN.
    const std::wstring road1 =
        L"<spathroad><item><dest type=\"RT_SIGNAL\" oid=\"S1\" model=\"\"><channeloutput>UNKNOWN</channeloutput>"
        L"<channel>4294967295</channel></dest></item></spathroad>";
    // The one-window replace names its signal as the road's source.
    const std::wstring sourceRoad =
        L"<spathroad><item><src type=\"RT_SIGNAL\" oid=\"S1\" model=\"\"><channeloutput>UNKNOWN</channeloutput>"
        L"<channel>4294967295</channel></src></item></spathroad>";
    // The call is stored as a function so that the request goes out inside the loop, under that
    // case's trace. The lambdas capture the locals above by reference, which works because the
    // table and the locals live in the same test body. The record is the part between the common
    // request head and the closing request tag.
    struct Case {
        const char *what;
        std::function<std::uint64_t()> call;
        std::uint32_t code;
        std::wstring record;
    };
    const std::vector<Case> cases = {
        {"open", [&] { return CreateMultiWndSTL({wall}, opened, end, 0); }, 0x3001,
         L"<record><item oid=\"W1\"><window><item type=\"WT_LSP\" index=\"1\" high-resolution=\"false\" "
         L"monopolize=\"false\"><style>0</style><groupid>G</groupid><left>-100</left><top>2</top><width>30</width>"
         L"<height>40</height>" +
             road1 +
             L"<WallDesktopmode>0</WallDesktopmode><enable-mark>false</enable-mark><osd/><pollingWndInfo/></item>"
             L"</window><closed-handle><item>5</item></closed-handle><closed-groupid/><closed-modeid/>"
             L"<close_wnd_by_group_prefix/><closeDesktopType>0</closeDesktopType></item></record>"},
        {"move by group", [&] { return MoveWndByGroupIdSTL(L"W1", L"G", &rect, end, 0); }, 0x3002,
         L"<record><item oid=\"W1\"><window><item handle=\"4294967295\" groupid=\"G\"><left>-100</left><top>2</top>"
         L"<width>30</width><height>40</height></item></window></item></record>"},
        {"move by handle", [&] { return MoveWndSTL(L"W1", 7, nullptr, end, 0); }, 0x3002,
         L"<record><item oid=\"W1\"><window><item handle=\"7\" groupid=\"\"><left>0</left><top>0</top>"
         L"<width>0</width><height>0</height></item></window></item></record>"},
        {"replace one", [&] { return ReplacedWndSTL(L"W1", 7, L"S1", end, 0, true); }, 0x3010,
         L"<record><item oid=\"W1\"><window><item handle=\"7\" type=\"WT_NONE\" monopolize=\"false\" enable-osd=\"\">" +
             sourceRoad +
             L"<replacedid></replacedid><enable-mark>false</enable-mark><signal></signal>"
             L"<high-resolution>false</high-resolution><ipvideo-prior-replace>false</ipvideo-prior-replace>"
             L"<flag>true</flag><pollingWndInfo/><groupid></groupid><wndrect><left>0</left><top>0</top><width>0</width>"
             L"<height>0</height></wndrect><WallDesktopmode>0</WallDesktopmode></item></window></item></record>"},
        {"close handles",
         [&] {
             // The handles are given as 2, 1 and expected as 1, 2. The last argument is optional:
             // its text becomes subWindowType, an element that the other close requests, which
             // pass no such text, still write empty.
             return CloseMultiWndSTL(L"W1", {2, 1}, 1, closed, end, 0, true, &sub);
         },
         0x3003,
         L"<record><item oid=\"W1\"><window><item>1</item><item>2</item></window><group/><mode/><signal/>"
         L"<WallDesktopmode>1</WallDesktopmode><close_wnd_by_group_prefix>false</close_wnd_by_group_prefix>"
         L"<force>true</force><subWindowType>pip</subWindowType></item></record>"},
        {"close all", [&] { return CloseAllWndSTL(L"W1", 3, end, 0); }, 0x3003,
         L"<record><item oid=\"W1\"><window/><group/><mode/><signal/><WallDesktopmode>3</WallDesktopmode>"
         L"<close_wnd_by_group_prefix>false</close_wnd_by_group_prefix><force>false</force><subWindowType>"
         L"</subWindowType></item></record>"},
        {"close mode", [&] { return CloseModeSTL(L"W1", {L"M1"}, end, 0); }, 0x3003,
         L"<record><item oid=\"W1\"><window/><group/><mode><item>M1</item></mode><signal/>"
         L"<WallDesktopmode>2</WallDesktopmode><close_wnd_by_group_prefix>false</close_wnd_by_group_prefix>"
         L"<force>false</force><subWindowType></subWindowType></item></record>"},
        {"close by null signals", [&] { return CloseMultiWndBySignalIdSTL(L"W1", nullptr, 0, end, 0); }, 0x3003,
         L"<record><item oid=\"W1\"><window/><group/><mode/><signal/><WallDesktopmode>0</WallDesktopmode>"
         L"<close_wnd_by_group_prefix>false</close_wnd_by_group_prefix><force>false</force><subWindowType>"
         L"</subWindowType></item></record>"},
        {"close by signals", [&] { return CloseMultiWndBySignalIdSTL(L"W1", &signals, 0, end, 0); }, 0x3003,
         L"<record><item oid=\"W1\"><window/><group/><mode/><signal><item>S1</item><item>S2</item></signal>"
         L"<WallDesktopmode>0</WallDesktopmode><close_wnd_by_group_prefix>false</close_wnd_by_group_prefix>"
         L"<force>false</force><subWindowType></subWindowType></item></record>"},
        {"close by prefix", [&] { return CloseMultiWndByGroupIdPrefixSTL(L"W1", {L"P-"}, 0, end, 0); }, 0x3003,
         L"<record><item oid=\"W1\"><window/><group><item>P-</item></group><mode/><signal/>"
         L"<WallDesktopmode>0</WallDesktopmode><close_wnd_by_group_prefix>true</close_wnd_by_group_prefix>"
         L"<force>false</force><subWindowType></subWindowType></item></record>"},
        {"polling", [&] { return SetMultiWndPollingSTL(L"W1", {polling}, results, end, 0); }, 0x3082,
         L"<record><item oid=\"W1\"><window><item handle=\"3\"><enable-pause>false</enable-pause>"
         L"<polling-stop>true</polling-stop><pollingWndInfo><item><polingID>P1</polingID><polling_preID>S0"
         L"</polling_preID><polling-defaultTime>10</polling-defaultTime></item></pollingWndInfo></item></window>"
         L"</item></record>"},
        {"style",
         [&] {
             // The mask -1 is written as unsigned 4294967295. Compare the quick enumeration below,
             // where desktop mode -1 stays "-1": the two fields differ in signedness, and the
             // receiver sees that difference.
             return SetWndStyle(L"W1", {{3, 512, -1}}, 0, end);
         },
         0x3004,
         L"<record><item wallid=\"W1\"><style><item handle=\"3\" style=\"512\" mask=\"4294967295\"/></style></item>"
         L"</record>"},
        {"roads", [&] { return GetWndSPathRoadSTL(L"W1", 3, roads, 0, end); }, 0x3006,
         L"<record><item oid=\"W1\"><window><item>3</item></window></item></record>"},
        {"enumerate", [&] { return EnumWallWndSTL(L"W1", windows, 2, 0); }, 0x3005,
         L"<record><item oid=\"W1\" fullspath=\"true\" InterSignal=\"true\" WallDesktopmode=\"2\"/></record>"},
        {"quick enumerate", [&] { return QuickEnumWallWndSTLEx(L"W1", -1, windowPtrs, 0); }, 0x3005,
         L"<record><item oid=\"W1\" fullspath=\"false\" InterSignal=\"true\" WallDesktopmode=\"-1\"/></record>"},
        {"enumerate walls",
         [&] {
             // Each wall carries its own desktop mode, so the request holds one item per pair,
             // with modes 1 and 2, and not one mode for the whole request.
             return EnumMultiWallWndSTLEx({{L"W1", 1}, {L"W2", 2}}, wallMap, 0);
         },
         0x3005,
         L"<record><item oid=\"W1\" fullspath=\"true\" InterSignal=\"true\" WallDesktopmode=\"1\"/>"
         L"<item oid=\"W2\" fullspath=\"true\" InterSignal=\"true\" WallDesktopmode=\"2\"/></record>"},
        {"apply mode", [&] { return ApplyModeSTL(L"M1", end, 0, nullptr); }, 0x3009,
         L"<record><item>M1</item></record>"},
        {"apply with group",
         [&] {
             // The mode and group pair is written with elements named first and second, unlike the
             // attributes used by the next case.
             return ApplyModeWithGroupIdSTL({{L"M1", L"G1"}}, end, 0, nullptr);
         },
         0x3017, L"<record><item><first>M1</first><second>G1</second></item></record>"},
        {"apply mode 2", [&] { return ApplyModeSTL2(L"M1", L"W2", L"G", L"W1", end, 0, nullptr); }, 0x3022,
         L"<record><item modeid=\"M1\" type=\"RT_MODE\" wallid=\"W1\" new-wallid=\"W2\" groupid=\"G\" "
         L"enable-osd=\"auto\"/></record>"},
        {"preview start", [&] { return ModePreviewStart(L"T", end, 0, nullptr); }, 0x3023,
         L"<record><item>T</item></record>"},
        {"preview start 2", [&] { return ModePreviewStart2(L"T", {L"a"}, end, 0, nullptr); }, 0x3029,
         L"<record><item oid=\"T\" value=\"a,\" portlink=\"\"/></record>"},
        {"preview apply no", [&] { return ModePreviewApply(L"T", false, end, 0, nullptr); }, 0x3024,
         L"<record><item oid=\"T\" value=\"0\" portlink=\"\"/></record>"},
        {"preview apply 2", [&] { return ModePreviewApply2(L"T", true, end, 0, nullptr); }, 0x3028,
         L"<record><item oid=\"T\" value=\"1\" portlink=\"\"/></record>"},
        {"enter scene", [&] { return EnterSceneSTL(L"SC", end, 0); }, 0x1019, L"<record><item oid=\"SC\"/></record>"},
        {"remove from empty scene", [&] { return RemoveResourceFromSceneSTL(L"SC", {}, end, 3000); }, 0x2020,
         L"<record><item oid=\"SC\"><resource/></item></record>"},
        {"air screen", [&] { return ChangeAirScreenMode(L"SC", L"m", L"W1", L"n", &rect, end, 0); }, 0x2021,
         L"<record><item><sceneId>SC</sceneId><mode>m</mode><wallid>W1</wallid><name>n</name><wndrect>"
         L"<left>-100</left><top>2</top><width>30</width><height>40</height></wndrect></item></record>"},
        {"create session", [&] { return CreateSession(L"D", RT_NERK, &remote, L"X", L"A", end, 0); }, 0xD001,
         L"<record devId=\"D\" remoteNum=\"0\" sessionID=\"X\" audioSignalID=\"A\"><type type=\"RT_NERK\"/></record>"},
        {"destroy session", [&] { return DestroySession(L"D", RT_NERK, L"X", L"R", end, 0); }, 0xD002,
         L"<record devId=\"D\" sessionID=\"X\" remoteSigOID=\"R\"><type type=\"RT_NERK\"/></record>"},
        {"video ids",
         [&] {
             // The remoteNum attribute is not an argument here. It follows from the number of
             // pairs: three pairs give "3".
             return SetVideoID(L"D", RT_NERK, L"X", {{L"r1", L"s1"}, {L"r2", L"s2"}, {L"r3", L"s3"}}, end, 0);
         },
         0xD003,
         L"<record devId=\"D\" sessionID=\"X\" remoteNum=\"3\"><type type=\"RT_NERK\"/><params>"
         L"<item remoteSigOID=\"r1\" tvkSigOID=\"s1\"/><item remoteSigOID=\"r2\" tvkSigOID=\"s2\"/>"
         L"<item remoteSigOID=\"r3\" tvkSigOID=\"s3\"/></params></record>"},
        {"kvm interface", [&] { return RefreshKvmCenterCtrlInterfaceSTL(L"D", &nerk, end, 0); }, 0xB009,
         L"<record deviceid=\"D\" type=\"RT_NERK\"/>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The count is taken before the call so that the wait below is for this case's own
        // request, whatever number the earlier cases have sent.
        const std::size_t before = Sent();
        // Just the status part of the result is compared, so this line says nothing about the
        // module part.
        EXPECT_EQ(ResultStatus(c.call()), 0u);
        // A call with time-out 0 can return before the master has recorded the request. Without
        // this wait Last() could still give the previous case's request, and going on after a
        // failed wait would compare the wrong document, hence ASSERT.
        ASSERT_TRUE(master->WaitRequests(before + 1));
        const auto r = Last();
        EXPECT_EQ(r.header.code, c.code);
        EXPECT_EQ(r.header.marker, 0x8877u);
        const std::wstring got = fake::Canonical(r.body);
        // Both sides go through Canonical, so the hand-written text is compared in the same normal
        // form as the received body.
        EXPECT_EQ(got, fake::Canonical(fake::kRequestHead + c.record + L"</request>"));
    }
}

// Requests whose items are whole resource records. The mode record is checked by its opening
// attributes alone; the scene record is compared as a complete document.
TEST_F(WindowRequests, ModeAndSceneDocumentsWithRecords)
{
    std::wstring end;
    auto mode = std::make_shared<MODE_RESOURCE>();
    mode->oid = L"M1";
    mode->name = L"m";
    ASSERT_EQ(ResultStatus(ApplyModeSTLEx({mode}, end, 0, nullptr)), 0u);
    // The counts passed to WaitRequests are totals for the session: 1 after the first call here, 2
    // after the second.
    ASSERT_TRUE(master->WaitRequests(1));
    EXPECT_EQ(Last().header.code, 0x3013u);
    EXPECT_NE(fake::Canonical(Last().body).find(L"<record><item type=\"RT_MODE\" oid=\"M1\" name=\"m\""),
              std::wstring::npos)
        << Last().body;

    // The test sets neither Section nor order on this resource, so the expected item shows their
    // defaults, an empty text and -1.
    auto cam = std::make_shared<TVK_RESOURCE>(L"S1", RT_SIGNAL, L"cam", 0);
    ASSERT_EQ(ResultStatus(AddResource2SceneSTL(L"SC", {cam}, end, 0)), 0u);
    ASSERT_TRUE(master->WaitRequests(2));
    EXPECT_EQ(Last().header.code, 0x2019u);
    EXPECT_EQ(fake::Canonical(Last().body),
              fake::Canonical(std::wstring(fake::kRequestHead) +
                              L"<record><item oid=\"SC\"><resource><item type=\"RT_SIGNAL\" oid=\"S1\" name=\"cam\" "
                              L"Section=\"\" order=\"-1\" kvmID=\"0\"/></resource></item></record></request>"));
}

// The open call returns the reply's own status, and with status 0 or 1 it also reads the wall
// answers. With another status it leaves the outputs alone, as the second half shows.
TEST_F(WindowRequests, OpenReadsEveryWallAnswerAndStatusOneStillReads)
{
    // The first wall's status is 4294967297, which is 2^32 + 1. If it were cut to 32 bits anywhere
    // on the way it would read as 1, so the check below proves that the full 64 bits survive. The
    // second window's "-1" for index and handle has to read as 0xFFFFFFFF.
    Answer(fake::Reply(1,
                       L"<record><item oid=\"W1\" status=\"4294967297\"><window><item index=\"2\" handle=\"9\" "
                       L"status=\"0\"/><item index=\"-1\" handle=\"-1\" status=\"5\"/></window></item>"
                       L"<item oid=\"W2\" status=\"0\"/></record>",
                       L"E.7"));
    // Starts with five blank entries. Ending with two shows that the answers replace the old
    // content and are not appended to it.
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out(5);
    std::wstring end;
    // The result is 1, the status of the reply, although the first wall reports another status.
    // The wall and window statuses are found in the output list.
    EXPECT_EQ(CreateMultiWndSTL({}, out, end, 1000), 1u);
    EXPECT_EQ(end, L"E.7");
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out.front().wallid, L"W1");
    EXPECT_EQ(out.front().status, 4294967297ull);
    ASSERT_EQ(out.front().open.size(), 2u);
    EXPECT_EQ(out.front().open.front().index, 2u);
    EXPECT_EQ(out.front().open.front().handle, 9u);
    EXPECT_EQ(out.front().open.back().index, 0xFFFFFFFFu);
    EXPECT_EQ(out.front().open.back().handle, 0xFFFFFFFFu);
    EXPECT_EQ(out.front().open.back().status, 5u);
    EXPECT_EQ(out.back().wallid, L"W2");
    // An empty wall list still sends "record" without items.
    EXPECT_EQ(fake::Canonical(Last().body), fake::Canonical(std::wstring(fake::kRequestHead) + L"<record/></request>"));

    // Any other status: returned as it is, outputs untouched.
    Answer(fake::Reply(2, L"<record><item oid=\"W9\"/></record>"));
    // With status 2 the W9 item is not read. Had it been, the list would hold one entry for W9 in
    // place of the two walls from the call before.
    EXPECT_EQ(CreateMultiWndSTL({}, out, end, 1000), 2u);
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(out.front().wallid, L"W1");
}

// The order in which these calls choose their return value: the multi-window forms give the first
// wall's status, the single-window forms give the first window's status if there is one, and both
// fall back to the next outer status when the inner one is missing.
TEST_F(WindowRequests, MoveReplacePollingTakeTheFirstWallAnswer)
{
    std::wstring end;
    // Four old entries, so that a size of 1 after the call proves replacement.
    std::list<WndOpResult> results(4);
    Answer(fake::Reply(0, L"<record><item oid=\"W1\" status=\"7\"><window><item handle=\"1\" status=\"3\"/>"
                          L"</window></item><item oid=\"W2\" status=\"8\"/></record>"));
    // The answer offers 7 for the first wall, 3 for its window and 8 for the second wall. The call
    // returns 7, the 3 goes into the results, and the 8 is ignored.
    EXPECT_EQ(MoveMultiWndSTL(L"W1", {}, results, end, 1000), 7u);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().status, 3u);
    // Cleared between calls so that each size check speaks for the call just made and not for
    // leftovers. The same answer serves all the calls until the next Answer.
    results.clear();
    EXPECT_EQ(ReplacedMultiWndSTL(L"W1", {}, results, end, 1000), 7u);
    EXPECT_EQ(results.size(), 1u);
    results.clear();
    EXPECT_EQ(SetMultiWndPollingSTL(L"W1", {}, results, end, 1000), 7u);
    EXPECT_EQ(results.size(), 1u);
    // The single forms: the first window result's status.
    EXPECT_EQ(MoveWndSTL(L"W1", 1, nullptr, end, 1000), 3u);
    // The flag differs from the replace case in the document test, but the status is chosen in the
    // same way: 3 from the window, not 7 from the wall.
    EXPECT_EQ(ReplacedWndSTL(L"W1", 1, L"S", end, 1000, false), 3u);
    // A wall answer without window results: the wall's status.
    Answer(fake::Reply(0, L"<record><item oid=\"W1\" status=\"6\"/></record>"));
    EXPECT_EQ(MoveWndByGroupIdSTL(L"W1", L"G", nullptr, end, 1000), 6u);
    // No wall answer: the reply's status, results untouched.
    Answer(fake::Reply(1));
    // Two entries are put in so that an untouched list can be told from one that was cleared or
    // refilled.
    results.resize(2);
    EXPECT_EQ(MoveMultiWndSTL(L"W1", {}, results, end, 1000), 1u);
    EXPECT_EQ(results.size(), 2u);
}

// The close call merges its window results into the caller's map and returns the wall's status,
// here 4, not the 11 of the window that failed.
TEST_F(WindowRequests, CloseFillsTheMapFromTheFirstAnswer)
{
    Answer(fake::Reply(0, L"<record><item oid=\"W1\" status=\"4\"><window><item handle=\"1\" status=\"0\"/>"
                          L"<item handle=\"2\" status=\"11\"/></window></item></record>"));
    // One handle that the answer also names and one that it does not: 2 goes from 99 to 11, 5
    // keeps its 1, and 1 is added. A caller who wants just the new results has to pass an empty
    // map.
    std::map<std::uint32_t, std::uint64_t> closed{{2, 99}, {5, 1}};
    std::wstring end;
    EXPECT_EQ(CloseMultiWndSTLEx(L"W1", {}, {}, {1, 2}, 0, closed, end, 1000), 4u);
    EXPECT_EQ(closed, (std::map<std::uint32_t, std::uint64_t>{{1, 0}, {2, 11}, {5, 1}}));
    // This form has no map, so the window results are not handed out and the wall's status is all
    // that the caller gets.
    EXPECT_EQ(CloseMultiWndByGroupIdSTL(L"W1", {L"G"}, 0, end, 1000), 4u);
}

// A close-all's wall answer is success with no window results whatever it
// left: the windows still on the wall decide. The enumeration asks for that
// wall and desktop mode; its own failure is the answer.
TEST_F(WindowRequests, CloseAllAnswersWhatTheWallStillShows)
{
    // closeStatus is the status of the wall item inside a close reply whose own status is 0.
    // enumStatus is the status of the enumeration reply itself.
    struct Case {
        const char *what;
        std::uint64_t closeStatus;
        std::uint64_t enumStatus;
        std::wstring windows;
        std::uint64_t expected;
    };
    // The expected value is the same for one window left and for two: the result says that
    // something stayed open, not how much.
    const std::uint64_t someFailed = MakeResult(0x10001, 1);
    const std::vector<Case> cases = {
        {"nothing left", 0, 0, L"", 0},
        {"a window left", 0, 0, L"<item handle=\"7\"/>", someFailed},
        {"two windows left", 0, 0, L"<item handle=\"7\"/><item handle=\"8\"/>", someFailed},
        {"the question fails", 0, 0x1004, L"", 0x1004},
        {"the close fails", 0x2011, 0, L"<item handle=\"7\"/>", 0x2011},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The handler is set anew for each case and tells the two requests apart by their code,
        // since a single CloseAllWndSTL call may send both.
        Handle([&c](const fake::Received &r) -> std::optional<std::wstring> {
            if (r.header.code == 0x3005)
                return fake::Reply(c.enumStatus, L"<record><item oid=\"W1\"><window>" + c.windows +
                                                     L"</window></item></record>");
            return fake::Reply(0, L"<record><item oid=\"W1\" status=\"" + std::to_wstring(c.closeStatus) +
                                      L"\"/></record>");
        });
        const std::size_t before = Sent();
        std::wstring end;
        // In the last case a window is still on the wall, yet the close status 0x2011 is expected
        // and not someFailed: a failed close decides the result before any window is counted.
        EXPECT_EQ(CloseAllWndSTL(L"W1", 2, end, 1000), c.expected);
        const auto sent = master->Requests();
        // Guards the indexing below: sent[before] exists only if the close request has been
        // recorded.
        ASSERT_GE(sent.size(), before + 1);
        EXPECT_EQ(sent[before].header.code, 0x3003u);
        if (c.closeStatus != 0) {
            EXPECT_EQ(sent.size(), before + 1); // nothing asked after a failed close
            continue;
        }
        ASSERT_EQ(sent.size(), before + 2);
        EXPECT_EQ(sent[before + 1].header.code, 0x3005u);
        EXPECT_NE(fake::Canonical(sent[before + 1].body).find(L"oid=\"W1\""), std::wstring::npos);
        // The desktop mode 2 given to the close must be passed on to the enumeration. With another
        // mode, windows that the close was not asked about could be counted as left over.
        EXPECT_NE(fake::Canonical(sent[before + 1].body).find(L"WallDesktopmode=\"2\""), std::wstring::npos);
    }
}

// The answers hold walls whose ids differ in letter case alone, so a comparison that ignored case
// would pick the wrong item, the one that comes first.
TEST_F(WindowRequests, RoadsAndEnumerationPickTheWallByExactId)
{
    const std::wstring roadReply =
        L"<record><item oid=\"wall1\" status=\"5\"><window><item handle=\"3\" status=\"0\"><spathroad><item>"
        L"<dest oid=\"X\" type=\"RT_SIGNAL\"/></item></spathroad></item></window></item>"
        L"<item oid=\"Wall1\" status=\"6\"><window><item handle=\"2\"><spathroad><item><dest oid=\"Y\"/></item>"
        L"</spathroad></item><item handle=\"3\"><spathroad><item><dest oid=\"S1\" type=\"RT_SIGNAL\" channel=\"-1\"/>"
        L"</item></spathroad></item></window></item></record>";
    Answer(fake::Reply(0, roadReply));
    std::wstring end;
    std::list<WND_SPATH_NODE> roads;
    // Three wrong turns are possible here: the item "wall1" would give status 5 and road X, the
    // first window of "Wall1" would give road Y, and the reply's own status is 0. Status 6 with S1
    // shows that both the wall id and the handle were matched.
    EXPECT_EQ(GetWndSPathRoadSTL(L"Wall1", 3, roads, 1000, end), 6u);
    ASSERT_EQ(roads.size(), 1u);
    EXPECT_EQ(roads.front().dest.oid, L"S1");
    // The answer's channel "-1" is read into an unsigned field as 0xFFFFFFFF.
    EXPECT_EQ(roads.front().dest.channel, 0xFFFFFFFFu);
    // No answer for this wall: the reply's status, the list as it was.
    roads.clear();
    // "WALL1" equals neither id in the answer, so the call reports the reply's status 0. A caller
    // can't tell from the return value alone that the wall was missing.
    EXPECT_EQ(GetWndSPathRoadSTL(L"WALL1", 3, roads, 1000, end), 0u);
    EXPECT_TRUE(roads.empty());

    Answer(fake::Reply(
        0, L"<record><item oid=\"wall1\"><window><item handle=\"1\"/></window></item>"
           L"<item oid=\"Wall1\"><window><item handle=\"2\"><wndrect><left>-100</left><top>0</top>"
           L"<width>4</width><height>5</height></wndrect></item><item handle=\"3\"/></window></item></record>"));
    std::list<TVK_WINDOW> windows;
    EXPECT_EQ(EnumWallWndSTL(L"Wall1", windows, 0, 1000), 0u);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows.front().handle, 2u);
    EXPECT_EQ(windows.front().rect.left, -100);
    // One blank entry goes in. W3 is not in the answer, so the list must keep that entry and not
    // be emptied.
    std::list<TVK_WINDOW_PTR> none{std::make_shared<TVK_WINDOW>()};
    EXPECT_EQ(QuickEnumWallWndSTLEx(L"W3", 0, none, 1000), 0u);
    EXPECT_EQ(none.size(), 1u);
    // The map starts with an empty entry for a wall that is asked for and one, "old", that is not.
    // Afterwards "old" is still there, "wall1" has been filled and "Wall1" has been added, which
    // makes three.
    WALL_WINDOW_MAP walls{{L"wall1", {}}, {L"old", {}}};
    EXPECT_EQ(EnumMultiWallWndSTL({L"wall1", L"Wall1"}, 0, walls, 1000), 0u);
    // The size is checked before the lookups because operator[] on a map inserts a missing key and
    // would hide a wall that was not filled in.
    EXPECT_EQ(walls.size(), 3u);
    EXPECT_EQ(walls[L"wall1"].size(), 1u);
    EXPECT_EQ(walls[L"Wall1"].size(), 2u);
}

// A mode call returns the first item's status when the reply's status is 0 or 1 and there is an
// item, and the reply's status otherwise. The three answers below go through those cases.
TEST_F(WindowRequests, ModeResultsAndRequestId)
{
    std::wstring end;
    Answer(fake::Reply(1, L"<record><item oid=\"M1\" status=\"12\" wallid=\"W\"/><item oid=\"M2\" status=\"0\"/>"
                          L"</record>"));
    // Starts at -1 so that a request id left unwritten would show up in the comparison with the
    // header. Other calls pass nullptr when they do not want the id.
    int id = -1;
    // Reply status 1, items 12 and 0: the first item's 12 is returned.
    EXPECT_EQ(ApplyModeSTL(L"M1", end, 1000, &id), 12u);
    EXPECT_EQ(std::uint32_t(id), Last().header.requestId);
    Answer(fake::Reply(0));
    EXPECT_EQ(ModePreviewStart2(L"T", {}, end, 1000, nullptr), 0u);
    // An empty list gives an empty value with no comma, whereas the document test shows that one
    // entry "a" gives "a,", a comma after the entry.
    EXPECT_NE(Last().body.find(L"value=\"\""), std::wstring::npos);
    Answer(fake::Reply(3, L"<record><item oid=\"M1\" status=\"12\"/></record>"));
    // With reply status 3 the item's 12 is not looked at, and 3 comes back.
    EXPECT_EQ(ApplyModeSTL2_1(L"M", L"", L"", L"W", L"off", end, 1000, nullptr), 3u);
}

// The scene calls scale the time-out by the number of resources. With none the wait is 0 x 5000 =
// 0 ms, with two it is 2 x 150 = 300 ms, and with one it is 150 ms; the last two are tried against
// a reply that takes 200 ms.
TEST_F(WindowRequests, TimeOuts)
{
    Silent();
    std::wstring end;
    const auto t0 = std::chrono::steady_clock::now();
    // 0 sends without waiting.
    EXPECT_EQ(ResultStatus(EnterSceneSTL(L"SC", end, 0)), 0u);
    EXPECT_EQ(ResultStatus(RemoveResourceFromSceneSTL(L"SC", {}, end, 5000)), 0u); // no resource: no wait
    // The master stays silent, so if the second call really waited its 5000 ms this limit would be
    // passed by far.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
    // Both requests that were sent without waiting must have arrived before the handler is
    // changed, so that neither of them is still on its way when the slow handler takes over.
    ASSERT_TRUE(master->WaitRequests(2));
    // The scene wait grows with the resources: two of 150 ms still answer when
    // the reply comes after 200 ms.
    auto a = std::make_shared<TVK_RESOURCE>(L"S1", RT_SIGNAL, L"a", 0);
    auto b = std::make_shared<TVK_RESOURCE>(L"S2", RT_SIGNAL, L"b", 0);
    {
        master->SetHandler([](const fake::Received &) -> std::optional<std::wstring> {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return fake::Reply(0, L"", L"E.9");
        });
    }
    // 300 ms are allowed and the reply comes after about 200 ms, so the call succeeds and takes
    // the end text from the reply.
    EXPECT_EQ(AddResource2SceneSTL(L"SC", {a, b}, end, 150), 0u);
    EXPECT_EQ(end, L"E.9");
    // A known text, to show that a call which timed out does not write to this output.
    end = L"kept";
    EXPECT_NE(ResultStatus(AddResource2SceneSTL(L"SC", {a}, end, 150)), 0u); // one: 150 ms, too short
    EXPECT_EQ(end, L"kept");
}

// Without the globals each of these exports returns the same result and leaves its outputs as they
// were. The whole 64-bit value is compared here, module part included.
TEST_F(WindowRequests, NotInitialisedTouchesNothing)
{
    fake::DropGlobals();
    const std::uint64_t notInit = MakeResult(kModuleNotInit, kStatusNotInitialised);
    std::wstring end = L"keep";
    // The lists hold one entry each, so clearing them before the check for initialisation would be
    // noticed.
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> opened(1);
    std::list<TVK_WINDOW> windows(1);
    EXPECT_EQ(CreateMultiWndSTL({}, opened, end, 1000), notInit);
    EXPECT_EQ(EnumWallWndSTL(L"W", windows, 0, 1000), notInit);
    EXPECT_EQ(MoveWndSTL(L"W", 1, nullptr, end, 1000), notInit);
    EXPECT_EQ(ApplyModeSTL2(L"M", L"", L"", L"W", end, 1000, nullptr), notInit);
    EXPECT_EQ(CreateSession(L"D", RT_NERK, nullptr, L"", L"", end, 1000), notInit);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(windows.size(), 1u);
    EXPECT_EQ(end, L"keep");
}

} // namespace

namespace {

// Builds one hop of a road. The default outport 0xFFFFFFFF is the value that the target search
// reports as channel -1.
WND_SPATH_ROUTE Hop(const std::wstring &oid, int type, const std::wstring &model, std::int32_t outputCode = 0,
                    std::uint32_t outport = 0xFFFFFFFFu)
{
    WND_SPATH_ROUTE h;
    h.oid = oid;
    h.type = type;
    h.model = model;
    h.outportoutput = outputCode;
    h.outport = outport;
    return h;
}

// Builds a window with a single road from P1 to S1 through the given hops. S1 is also the device
// expected when no hop or destination qualifies for audio.
TVK_WINDOW AudioWindow(std::uint32_t handle, std::list<WND_SPATH_ROUTE> hops, const std::wstring &destModel = L"",
                       int destType = RT_SIGNAL)
{
    TVK_WINDOW w;
    w.handle = handle;
    WND_SPATH_NODE road;
    road.dest.oid = L"S1";
    road.dest.type = destType;
    road.dest.model = destModel;
    road.src.oid = L"P1";
    road.routing = std::move(hops);
    w.spathroad = {road};
    return w;
}

// Table test of the search for the device that handles a window's audio. It calls the function
// directly with windows built by hand, so no master is involved.
TEST(WindowAudioTarget, FromTheRoads)
{
    // The set of audio-capable models. The search takes it as an argument, so "AUD-1" qualifies
    // below because it is listed here.
    const std::set<std::wstring> audio{L"AUD-1"};
    using plexa::protocol::api::FindWindowAudioTarget;
    struct Case {
        const char *what;
        std::list<TVK_WINDOW> windows;
        std::wstring device;
        int type;
        std::int32_t channel;
        bool direct;
    };
    // In the first two cases the hop id "sys|dev" or "sys|box" yields the part after the bar. The
    // first also turns a matrix hop into a processor target, while the second keeps the matrix
    // type. For the audio matrices the channel is the hop's outport, 4 in the third case, and
    // direct is false. With no window of the asked handle the target stays empty, with type 0 and
    // channel -1.
    const std::vector<Case> cases = {
        {"audio hop of an audio model",
         {AudioWindow(1, {Hop(L"sys|dev", RT_MATRIX, L"AUD-1", 19)})},
         L"dev",
         RT_PROCESSOR,
         -1,
         true},
        {"audio hop of the self-handling model",
         {AudioWindow(1, {Hop(L"sys|box", RT_MATRIX, L"moravik rask-01", 19)})},
         L"box",
         RT_MATRIX,
         -1,
         true},
        {"audio matrix before a processor",
         {AudioWindow(1, {Hop(L"M1", RT_MATRIX, L"XOMF-01", 0, 4), Hop(L"P1", RT_PROCESSOR, L"x")})},
         L"M1",
         RT_MATRIX,
         4,
         false},
        {"audio matrix alone",
         {AudioWindow(1, {Hop(L"M2", RT_MATRIX, L"xomd-01", 0, 0xFFFFFFFFu)})},
         L"M2",
         RT_MATRIX,
         -1,
         false},
        {"audio-capable processor",
         {AudioWindow(1, {Hop(L"P2", RT_PROCESSOR, L"AUD-1")})},
         L"P2",
         RT_PROCESSOR,
         -1,
         true},
        {"processor destination of an audio model",
         {AudioWindow(1, {}, L"AUD-1", RT_PROCESSOR)},
         L"S1",
         RT_PROCESSOR,
         -1,
         true},
        {"other handle only", {AudioWindow(2, {Hop(L"M1", RT_MATRIX, L"XOMF-01", 0, 4)})}, L"", 0, -1, false},
        {"nothing found: the last destination",
         {AudioWindow(1, {Hop(L"X", RT_MATRIX, L"plain")})},
         L"S1",
         RT_SIGNAL,
         -1,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The search is for handle 1, which is why the case with a window of handle 2 finds
        // nothing.
        const auto t = FindWindowAudioTarget(c.windows, 1, audio);
        EXPECT_EQ(t.deviceId, c.device);
        EXPECT_EQ(t.type, c.type);
        EXPECT_EQ(t.channel, c.channel);
        EXPECT_EQ(t.direct, c.direct);
    }
    // The source id is changed from P1 to one that starts with "intertvk.", and this alone marks
    // the target as linked, whatever device is found.
    TVK_WINDOW linked = AudioWindow(1, {});
    linked.spathroad.front().src.oid = L"intertvk.P1";
    EXPECT_TRUE(FindWindowAudioTarget({linked}, 1, audio).linked);
}

// Fixture for the audio exports, which first ask for the wall's windows and then act on what they
// find. Its handler answers that query with the window text the test has set, and other requests
// with status 0 and no record.
class WindowAudio : public fake::Session {
protected:
    void SetUp() override
    {
        // The base class sets up first; Start then begins the session with this fixture's handler.
        fake::Session::SetUp();
        Start([this](const fake::Received &r) -> std::optional<std::wstring> {
            if (r.header.code == 0x3005) {
                // The lock covers the copy of window_ into the reply, because the test body may
                // replace the text between calls.
                std::lock_guard<std::mutex> g(m_);
                return fake::Reply(0, L"<record><item oid=\"W1\"><window>" + window_ + L"</window></item></record>");
            }
            return fake::Reply(0);
        });
    }
    void Window(std::wstring xml)
    {
        std::lock_guard<std::mutex> g(m_);
        window_ = std::move(xml);
    }
    // Guards window_, which the tests write through Window and the handler reads.
    std::mutex m_;
    std::wstring window_;
};

// One setting can lead to different requests, depending on its key, on whether a wall is given and
// on the road of the window. The request counts are running totals: 2, 4, 6 and then 7, since the
// last call sends nothing after its query.
TEST_F(WindowAudio, RoutesBySettingAndTarget)
{
    std::wstring end;
    const unsigned handle = 7;
    DEVICE_OPTION_VALUE play;
    play.oid = L"audioplay";
    play.value = L"0";
    // A plain road: the style word, bit 0x200 cleared.
    Window(L"<item handle=\"7\"><style>2147484160</style></item>");
    // The style 2147484160 is 0x80000200. Switching play off clears bit 0x200 and leaves
    // 0x80000000, which is 2147483648, the value expected in the second request. The other bits
    // must be kept, and the top bit means that the word has to be handled as unsigned.
    EXPECT_EQ(SetWndAudioParam(L"W1", handle, play, end, 1000), 0u);
    ASSERT_TRUE(master->WaitRequests(2));
    auto reqs = master->Requests();
    EXPECT_EQ(reqs[0].header.code, 0x3005u);
    // This query asks for full roads but sets InterSignal to false, unlike EnumWallWndSTL, which
    // sends true for both.
    EXPECT_NE(fake::Canonical(reqs[0].body).find(L"fullspath=\"true\" InterSignal=\"false\""), std::wstring::npos);
    EXPECT_NE(reqs[1].body.find(L"oid=\"style\" value=\"2147483648\""), std::wstring::npos) << reqs[1].body;

    // Muting with no wall: the window's parameters with the audio type.
    DEVICE_OPTION_VALUE mute;
    mute.oid = L"AudioOutSilence";
    mute.value = L"1";
    EXPECT_EQ(SetWndAudioParam(L"", handle, mute, end, 1000), 0u);
    ASSERT_TRUE(master->WaitRequests(4));
    reqs = master->Requests();
    EXPECT_EQ(reqs[3].header.code, 0x3008u);
    EXPECT_NE(reqs[3].body.find(L"oid=\"type\" value=\"AUDIO\""), std::wstring::npos) << reqs[3].body;

    // An audio matrix in front of a processor: its output channel, sent without waiting.
    Window(L"<item handle=\"7\"><spathroad><item><dest oid=\"S1\" type=\"RT_SIGNAL\"/><routing>"
           L"<item oid=\"M1\" type=\"RT_MATRIX\" model=\"XOMF-01\" outport=\"4294967295\"/>"
           L"<item oid=\"P1\" type=\"RT_PROCESSOR\"/></routing></item></spathroad></item>");
    DEVICE_OPTION_VALUE volume;
    volume.oid = L"AudioOutVolume";
    volume.value = L"30";
    // The setting goes out without waiting for an answer, so just the status part is compared, and
    // the wait below is needed before the request list is read.
    EXPECT_EQ(ResultStatus(SetWndAudioParam(L"W1", handle, volume, end, 1000)), 0u);
    ASSERT_TRUE(master->WaitRequests(6));
    reqs = master->Requests();
    EXPECT_EQ(reqs[5].header.code, 0x5011u);
    // The outport 0xFFFFFFFF from the window answer must be written as unsigned 4294967295,
    // although the target search gives the same channel as -1.
    EXPECT_NE(reqs[5].body.find(L"4294967295"), std::wstring::npos) << reqs[5].body;
    EXPECT_NE(reqs[5].body.find(L"M1"), std::wstring::npos);

    // Another key: nothing after the window query.
    DEVICE_OPTION_VALUE other;
    other.oid = L"Brightness";
    EXPECT_EQ(SetWndAudioParam(L"W1", handle, other, end, 1000), 0u);
    ASSERT_TRUE(master->WaitRequests(7));
    // There is no event to wait for when nothing should happen, so the pause gives an unwanted
    // eighth request time to arrive before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(master->Requests().size(), 7u);
}

// The parameter list is both input and output: the caller puts in the keys it wants, and the call
// fills in values. A key that gets no value is removed from the list and not returned blank, so
// callers must look entries up by key and not by position.
TEST_F(WindowAudio, ReadsOnlyWhatTheDeviceLists)
{
    Window(L"<item handle=\"7\"><style>1024</style></item>");
    std::list<DEVICE_OPTION_VALUE> params(2);
    params.front().oid = L"hadAudio";
    params.back().oid = L"AudioPlay";
    std::wstring end;
    const unsigned handle = 7;
    // Two keys go in, and for this window, which has a style but no road, hadAudio comes back as
    // "1" while AudioPlay is dropped.
    EXPECT_EQ(GetWndAudioParam(L"W1", handle, params, end, 1000), 0u);
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params.front().oid, L"hadAudio");
    EXPECT_EQ(params.front().value, L"1");
}

} // namespace
