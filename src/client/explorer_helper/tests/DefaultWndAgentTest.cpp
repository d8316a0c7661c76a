// The default window agent against the fake master: grid and combined
// layouts, window types by output, marks and playback roads by the keys
// held, polling lists, style keywords, and the plain window requests.
#include "CoreOnFakeMaster.h"
#include "StoreTestSupport.h"

#include <QCL_PlexaExplorerHelper/DefaultWndAgent.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <pugixml.hpp>

#include <set>

using namespace store_test;

namespace {

// A signal agent: output 17 wants a video-platform window, 18 an audio one.
class SignalAgent : public CITVKWndDefaultAgent {
public:
    SignalAgent() : CITVKWndDefaultAgent(RT_SIGNAL) {}
    // The output follows from the id's text, so a test picks a window type by naming its resource.
    // For output 2 the type is left alone and the caller's own type stands; for null neither
    // result is written.
    void GetWndTypeOfResource(const TVK_RESOURCE *r, WINDOW_TYPE *type, SIGNAL_OUTPUT *output) override
    {
        asked.push_back(r ? r->oid : L"(null)");
        if (!r)
            return;
        *output = r->oid.find(L"vp") != std::wstring::npos ? 17 : r->oid.find(L"au") != std::wstring::npos ? 18 : 2;
        if (*output == 17)
            *type = WT_DVP;
        else if (*output == 18)
            *type = WT_DAP;
    }
    // Supplies the resources for the CreateMultiWnd overload that takes no list.
    void GetSelectedResources(std::list<std::shared_ptr<TVK_RESOURCE>> &out) override { out = selected; }
    std::list<std::shared_ptr<TVK_RESOURCE>> selected;
    std::vector<std::wstring> asked;
};

// One window of a request, flattened for comparison. An element missing from the request reads as
// zero, false or an empty string, so a test has to check a field that would tell the difference.
struct SentWindow {
    std::string type;
    int index = 0;
    int left = 0, top = 0, width = 0, height = 0;
    bool mark = false;
    std::vector<std::wstring> sources;
    std::vector<std::wstring> polling;
};

// The windows of the last create request.
std::vector<SentWindow> SentWindows(const std::wstring &body)
{
    // The body is wide text and is converted to UTF-8 for the parser. Looking up a child of a
    // missing node gives another empty node, so a request of a different shape yields an empty
    // list; the tests therefore assert the count before indexing.
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(pugi::as_utf8(body).c_str()));
    std::vector<SentWindow> out;
    for (pugi::xml_node w : doc.child("request").child("record").child("item").child("window").children("item")) {
        SentWindow s;
        s.type = w.attribute("type").value();
        s.index = w.attribute("index").as_int();
        s.left = w.child("left").text().as_int();
        s.top = w.child("top").text().as_int();
        s.width = w.child("width").text().as_int();
        s.height = w.child("height").text().as_int();
        s.mark = w.child("enable-mark").text().as_bool();
        for (pugi::xml_node road : w.child("spathroad").children("item"))
            s.sources.push_back(pugi::as_wide(road.child("src").attribute("oid").value()));
        for (pugi::xml_node p : w.child("pollingWndInfo").children("item"))
            s.polling.push_back(pugi::as_wide(p.child_value("polingID")));
        out.push_back(s);
    }
    return out;
}

class DefaultAgent : public CoreOnFakeMaster {
protected:
    // The key provider and the resource stores are shared by the whole process and are reset for
    // the next test. The base TearDown has to be called by hand, because this override replaces it
    // and the connection would otherwise stay up.
    void TearDown() override
    {
        SetKeyStateProvider({});
        store::ClearResourceStorages();
        CoreOnFakeMaster::TearDown();
    }
    void Hold(std::set<int> keys)
    {
        // The set is copied into the provider, which outlives this call. 0x8000 is the high bit
        // that marks a key as down, as with GetKeyState. Each Hold replaces the keys of the one
        // before.
        SetKeyStateProvider([keys](int vk) -> short { return keys.count(vk) ? short(0x8000) : 0; });
    }
    // Returns a copy, so later requests do not change it. At least one request must have arrived,
    // as back() on an empty list is undefined.
    fake::Received Last() { return master->Requests().back(); }
    // Compared before and after a step, since the count covers the whole connection and not just
    // the call under test.
    std::size_t Sent() { return master->Requests().size(); }

    SignalAgent agent;
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> results;
    std::wstring end;
};

TEST_F(DefaultAgent, GridOfSelectedResources)
{
    // Five resources fill one row: 1920 / 5 = 384 wide each, at the full height of 1080.
    for (int i = 0; i < 5; ++i)
        agent.selected.push_back(Res(RT_SIGNAL, L"S" + std::to_wstring(i), L"s"));
    EXPECT_EQ(agent.CreateMultiWnd(L"W1", TVK_RECT{0, 0, 1920, 1080}, WT_LSP, 0, 0, results, end), 0u);
    const auto windows = SentWindows(Last().body);
    ASSERT_EQ(windows.size(), 5u);
    EXPECT_EQ(Last().header.code, 0x3001u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(windows[i].index, i);
        EXPECT_EQ(windows[i].left, 384 * i);
        EXPECT_EQ(windows[i].top, 0);
        EXPECT_EQ(windows[i].width, 384);
        EXPECT_EQ(windows[i].height, 1080);
        EXPECT_FALSE(windows[i].mark);
        EXPECT_EQ(windows[i].sources, std::vector<std::wstring>{L"S" + std::to_wstring(i)});
    }

    // Six given resources with a null among them, offset rectangle.
    TVK_RESOURCE_LIST given;
    for (int i = 0; i < 6; ++i)
        given.push_back(Res(RT_SIGNAL, L"G" + std::to_wstring(i), L"g"));
    // The null goes in second place, so that skipping it would show in every later window if it
    // took up a cell.
    given.insert(std::next(given.begin()), nullptr);
    given.push_back(Res(RT_SIGNAL, L"vp1", L"platform"));
    agent.CreateMultiWnd(L"W1", TVK_RECT{10, 20, 1000, 600}, WT_LSP, 0, 0, true, given, results, end);
    const auto grid = SentWindows(Last().body);
    ASSERT_EQ(grid.size(), 7u); // eight entries, one null: a 4 x 2 grid of 250 x 300
    // G4 is the fifth real resource and opens the second row: left 10, top 20 + 300 = 320. Had the
    // null held a cell, G4 would sit one column on, at 260.
    EXPECT_EQ(grid[4].left, 10);
    EXPECT_EQ(grid[4].top, 320);
    EXPECT_EQ(grid[6].index, 6);
    // One request can mix types: the platform signal changes its own window, while the others keep
    // the WT_LSP passed in.
    EXPECT_EQ(grid[6].type, "WT_DVP");
    EXPECT_EQ(grid[0].type, "WT_LSP");
}

TEST_F(DefaultAgent, CombinedMarkedAndPlaybackByTheKeys)
{
    // The second id begins with "ZORQ." and the third only contains it, which separates a prefix
    // test from a search anywhere in the id.
    agent.selected = {Res(RT_SIGNAL, L"S1", L"a"), Res(RT_SIGNAL, L"ZORQ.7", L"b"), Res(RT_SIGNAL, L"x.ZORQ.8", L"c")};
    // With Alt held the three resources share one window over the whole rectangle, as three roads
    // in the order of the selection.
    Hold({VK_MENU});
    agent.CreateMultiWnd(L"W1", TVK_RECT{0, 0, 800, 600}, WT_LSP, 0, 0, results, end);
    auto windows = SentWindows(Last().body);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].width, 800);
    EXPECT_EQ(windows[0].sources, (std::vector<std::wstring>{L"S1", L"ZORQ.7", L"x.ZORQ.8"}));
    EXPECT_FALSE(windows[0].mark);

    // With these keys together each resource has its own window again, marked, and a matching id
    // is rewritten for playback.
    Hold({VK_CONTROL, 0x72 /* F3 */, 0x71 /* F2 */});
    agent.CreateMultiWnd(L"W1", TVK_RECT{0, 0, 900, 600}, WT_LSP, 0, 0, results, end);
    windows = SentWindows(Last().body);
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_TRUE(windows[0].mark);
    EXPECT_EQ(windows[0].sources[0], L"S1");
    EXPECT_EQ(windows[2].sources[0], L"x.ZORQ.8"); // only ids that begin with it
    // The playback id is the resource id, a tilde, 36 further characters, and two numbers each led
    // by the separator. "ZORQ.7~" has 7 characters, so the first separator stands at 7 + 36 = 43.
    const std::wstring playback = windows[1].sources[0];
    ASSERT_EQ(playback.rfind(L"ZORQ.7~", 0), 0u) << pugi::as_utf8(playback);
    const auto first = playback.find(L'\u2237'), second = playback.rfind(L'\u2237');
    // Equal positions would mean one separator or none; stopping here keeps the number parsing
    // below from throwing.
    ASSERT_NE(first, second);
    EXPECT_EQ(first, 7u + 36u);
    // The later time comes first, so the difference is positive: 86400 seconds, one day.
    const long long t1 = std::stoll(playback.substr(first + 1, second - first - 1));
    const long long t2 = std::stoll(playback.substr(second + 1));
    EXPECT_EQ(t1 - t2, 86400); // no host range: the last day
}

TEST_F(DefaultAgent, PollingResourcesTakeTheirFirstSignal)
{
    auto polls = new CountingAgent(RT_SIGNALPOLL);
    auto poll = std::make_shared<SIGNALPOLL_RESOURCE>();
    poll->oid = L"P1";
    poll->type = RT_SIGNALPOLL;
    poll->name = L"poll";
    // Only the first entry, au5, is used for the window's source and type. The signal agent below
    // lists that one alone.
    poll->items = {{L"au5", L"", 5}, {L"S9", L"", 5}};
    polls->typeAnswer = {poll};
    RegisterLocalResourceAgent(polls);
    auto signalAgent = new CountingAgent(RT_SIGNAL);
    signalAgent->typeAnswer = {Res(RT_SIGNAL, L"au5", L"audio")};
    RegisterLocalResourceAgent(signalAgent);
    // P404 is in no store. Its window is still sent with the polling id, but with an empty source.
    agent.selected = {Res(RT_SIGNALPOLL, L"P1", L"poll"), Res(RT_SIGNALPOLL, L"P404", L"gone")};
    agent.CreateMultiWnd(L"W1", TVK_RECT{0, 0, 800, 600}, WT_LSP, 0, 0, results, end);
    const auto windows = SentWindows(Last().body);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].sources, std::vector<std::wstring>{L"au5"});
    EXPECT_EQ(windows[0].polling, std::vector<std::wstring>{L"P1"});
    EXPECT_EQ(windows[0].type, "WT_DAP"); // the first polled signal's window type
    EXPECT_EQ(windows[1].sources, std::vector<std::wstring>{L""});
    EXPECT_EQ(windows[1].polling, std::vector<std::wstring>{L"P404"});
}

TEST_F(DefaultAgent, NothingToOpenSendsNothing)
{
    const std::size_t before = Sent();
    // An empty selection and a list holding only null both count as success, yet no request goes
    // out.
    EXPECT_EQ(agent.CreateMultiWnd(L"W1", TVK_RECT{0, 0, 100, 100}, WT_LSP, 0, 0, results, end), 0u);
    EXPECT_EQ(agent.CreateMultiWnd(L"W1", TVK_RECT{0, 0, 100, 100}, WT_LSP, 0, 0, false, {nullptr}, results, end), 0u);
    EXPECT_EQ(Sent(), before);
    std::list<SPATH_ROAD> roads;
    EXPECT_FALSE(GenNWndRoad({}, nullptr, roads));
    EXPECT_TRUE(roads.empty());
    TVK_RESOURCE dest(L"D1", RT_WALL, L"wall", 0);
    // One road for each resource in list order, all with the same destination. The empty list
    // above gives false and adds nothing, even with a null destination.
    EXPECT_TRUE(GenNWndRoad({Res(RT_SIGNAL, L"S1", L"a"), Res(RT_SIGNAL, L"S2", L"b")}, &dest, roads));
    ASSERT_EQ(roads.size(), 2u);
    EXPECT_EQ(roads.back().src.oid, L"S2");
    EXPECT_EQ(roads.back().dest.oid, L"D1");
    EXPECT_EQ(roads.back().dest.type, RT_WALL);
}

TEST_F(DefaultAgent, StyleKeywordsAndPlainRequests)
{
    TVK_WINDOW w;
    w.handle = 12;
    // 0x21 is 33. WinLock sends 97, which is 33 with 0x40 added, and WinImageStop sends 1, which
    // is 33 with 0x20 taken away. The other two keywords send the style as it is.
    w.style = 0x21;
    for (auto [keyword, value] :
         {std::pair{L"WinLock", L"97"}, {L"WinImageStop", L"1"}, {L"Other", L"33"}, {L"WinImageShow", L"33"}}) {
        agent.SetWndStyleOption(L"W1", w, keyword);
        EXPECT_NE(Last().body.find(std::wstring(L"oid=\"") + keyword + L"\" value=\"" + value + L"\""),
                  std::wstring::npos)
            << pugi::as_utf8(Last().body);
    }
    agent.TopWallWnd(L"W1", 12, 5, end);
    EXPECT_NE(Last().body.find(L"oid=\"WinImageSetTop\" value=\"5\""), std::wstring::npos);

    std::list<WndOpResult> ops;
    // The list starts with one default entry, which is filled in place; the check is on the
    // request code alone.
    std::list<MOVE_WND_PARAM> moves(1);
    moves.front().handle = 3;
    moves.front().spathroad.emplace_back().src.oid = L"S1";
    agent.MoveMultiWallWnd(L"W1", moves, ops, end);
    EXPECT_EQ(Last().header.code, 0x3002u);

    // Q held marks the replaced window. The window type is not set by the caller: it comes from
    // the agent's answer for the "vp3" source.
    Hold({0x51 /* Q */});
    std::list<REPLACED_WND_PARAM> replaced(1);
    replaced.front().spathroad.emplace_back().src.oid = L"vp3";
    agent.ReplaceMultiWallWnd(L"W1", replaced, ops, end);
    EXPECT_EQ(Last().header.code, 0x3010u);
    EXPECT_NE(Last().body.find(L"type=\"WT_DVP\""), std::wstring::npos);
    EXPECT_NE(Last().body.find(L"<enable-mark>true</enable-mark>"), std::wstring::npos);

    std::map<unsigned, unsigned long long> closed;
    // The answer has to be set before the close is sent, as the fixture's handler otherwise
    // replies with a bare status.
    Answer(fake::Reply(0, L"<record><item oid=\"W1\"><status>0</status><window><item handle=\"4\" status=\"9\"/>"
                          L"</window></item></record>"));
    // The final true travels in the request body as its force element.
    agent.CloseMultiWallWnd(L"W1", {4}, 0, closed, end, true);
    EXPECT_NE(Last().body.find(L"<force>true</force>"), std::wstring::npos) << pugi::as_utf8(Last().body);
    EXPECT_EQ(agent.GetSignalType(), RT_SIGNAL);
}

} // namespace
