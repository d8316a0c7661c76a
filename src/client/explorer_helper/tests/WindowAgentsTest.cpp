// Window agents: registration, routing by the first road's signal type,
// result merging, close-all and enumeration.
//
// The registry is process-wide and never drops a storage, so every test
// registers its agents for signal types of its own (or unregisters them at
// the end) and never relies on the registry being empty.
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>

#include <QCL_PlexaProtocolHelper/ResultCodes.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

namespace {

using plexa::protocol::MakeResult;

// Records what it was asked and answers a code of its own.
class RecordingAgent : public ITVKWndAgent {
public:
    // The type decides which group of windows reaches this agent. The code is what its operations
    // return, so giving each agent a different one lets a test see whose answer was passed on.
    explicit RecordingAgent(TVK_RES_TYPE type, std::uint64_t code = 0) : type_(type), code_(code) {}

    // Keeps a copy of the parameters, since the list belongs to the caller and is examined after
    // the call. An empty list replaces the earlier one too, which the polling test uses.
    std::uint64_t SetWndPolling(const std::wstring &, const std::list<SET_WND_POLLING_PARAM> &params,
                                std::list<WndOpResult> &, std::wstring &end) override
    {
        Stamp(end);
        calls.push_back(L"poll");
        polled = params;
        return code_;
    }
    // Records the wall, because that is the one argument the creation test can tell calls apart
    // by.
    std::uint64_t CreateMultiWnd(const std::wstring &wall, const TVK_RECT &, WINDOW_TYPE, unsigned, unsigned,
                                 std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &, std::wstring &) override
    {
        calls.push_back(L"create:" + wall);
        return code_;
    }
    std::uint64_t CreateMultiWnd(const std::wstring &, const TVK_RECT &, WINDOW_TYPE, unsigned, unsigned, bool,
                                 const std::list<std::shared_ptr<TVK_RESOURCE>> &,
                                 std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &, std::wstring &) override
    {
        return code_;
    }
    std::uint64_t GetWndSPathRoad(const std::wstring &, unsigned handle, std::list<SPATH_ROAD> &roads) override
    {
        // Adds one road that carries both the agent's type and the handle it was asked for, so
        // handle 4 gives "road4". The copy is made before the temporary list ends.
        roads.push_back(Road(type_, L"road" + std::to_wstring(handle)).front());
        return code_;
    }
    std::uint64_t SetWndStyleOption(const std::wstring &, const TVK_WINDOW &w, const std::wstring &kw) override
    {
        calls.push_back(L"style:" + std::to_wstring(w.handle) + L":" + kw);
        return code_;
    }
    std::uint64_t TopWallWnd(const std::wstring &, unsigned handle, unsigned style, std::wstring &end) override
    {
        // Writes a fixed stamp without looking at endStamp, unlike the batch operations, which go
        // through Stamp.
        end = L"top-end";
        calls.push_back(L"top:" + std::to_wstring(handle) + L":" + std::to_wstring(style));
        return code_;
    }
    // Adds one result per parameter, in the order received. The merged list then shows in which
    // order the groups were handled.
    std::uint64_t MoveMultiWallWnd(const std::wstring &, const std::list<MOVE_WND_PARAM> &params,
                                   std::list<WndOpResult> &results, std::wstring &end) override
    {
        Stamp(end);
        for (const auto &p : params) {
            calls.push_back(L"move:" + std::to_wstring(p.handle));
            WndOpResult r;
            r.handle = std::uint32_t(p.handle);
            results.push_back(r);
        }
        return code_;
    }
    std::uint64_t ReplaceMultiWallWnd(const std::wstring &, const std::list<REPLACED_WND_PARAM> &params,
                                      std::list<WndOpResult> &, std::wstring &end) override
    {
        Stamp(end);
        // Records the size and not the items: enough to show that an agent received its own share
        // of a mixed batch.
        calls.push_back(L"replace:" + std::to_wstring(params.size()));
        return code_;
    }
    // Handles arrive in a set, so the recorded text lists them ascending and without duplicates:
    // 12, 10, 10 gives "close:10,12,". A forced close adds "force" at the end, and a call without
    // handles leaves just "close:".
    std::uint64_t CloseMultiWallWnd(const std::wstring &, const std::set<unsigned> &handles, unsigned,
                                    std::map<unsigned, unsigned long long> &results, std::wstring &end,
                                    bool force) override
    {
        Stamp(end);
        std::wstring c = L"close:";
        for (unsigned h : handles) {
            c += std::to_wstring(h) + L",";
            // Each handle gets the same status, which stays 0 unless a test changes closeStatus.
            results[h] = closeStatus;
        }
        calls.push_back(c + (force ? L"force" : L""));
        return code_;
    }
    std::uint64_t OpenMultiWallWnd(const std::wstring &, const std::list<CREATE_WND_PARAM> &params,
                                   std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &, std::wstring &end) override
    {
        Stamp(end);
        calls.push_back(L"open:" + std::to_wstring(params.size()));
        return code_;
    }
    std::uint64_t EnumWallWnd(const std::wstring &, std::list<std::shared_ptr<TVK_WINDOW>> &windows, unsigned) override
    {
        // Hands out the same shared records, not copies, and appends after whatever the list
        // already holds.
        for (const auto &w : enumerated)
            windows.push_back(w);
        return code_;
    }
    TVK_RES_TYPE GetSignalType() const override { return type_; }

    // A road of a single hop. The type of its source is what the helpers route by; the oid matters
    // just where a test reads it back.
    static std::list<SPATH_ROAD> Road(int type, const std::wstring &oid)
    {
        SPATH_ROAD hop;
        hop.src.type = type;
        hop.src.oid = oid;
        return {hop};
    }

    // One line per operation in the order they came, except that a move writes one line for each
    // parameter. Tests compare the whole list, so an unexpected call shows as well.
    std::vector<std::wstring> calls;
    std::list<SET_WND_POLLING_PARAM> polled;
    std::list<std::shared_ptr<TVK_WINDOW>> enumerated;
    std::uint64_t closeStatus = 0;
    // The end stamp of this agent's answers (the key of its details); empty:
    // the caller's is left as it was.
    std::wstring endStamp;

private:
    // Leaves the caller's text alone when this agent has no stamp, so a test can also check that
    // an earlier text survives.
    void Stamp(std::wstring &end) const
    {
        if (!endStamp.empty())
            end = endStamp;
    }
    TVK_RES_TYPE type_;
    std::uint64_t code_;
};

TVK_WINDOW Window(unsigned handle, int type)
{
    TVK_WINDOW w;
    w.handle = handle;
    // Type 0 means no road at all, not a road of type 0; such a window belongs to no agent.
    if (type)
        w.spathroad = RecordingAgent::Road(type, L"s");
    return w;
}

// Registers the agents for the test's life.
struct Registered {
    // Registers in the order given, so a test can register the higher type first and show that the
    // order of handling does not come from here. A type that is already taken shows as a failed
    // expectation.
    explicit Registered(std::vector<ITVKWndAgent *> a) : agents(std::move(a))
    {
        for (auto *x : agents)
            EXPECT_TRUE(RegisterITVKWndAgent(x));
    }
    // The registry keeps plain pointers, so the agents have to outlive this object. Declaring them
    // before it in a test ensures that, as locals are destroyed in reverse order.
    ~Registered()
    {
        for (auto *x : agents)
            UnRegisterITVKWndAgent(x);
    }
    std::vector<ITVKWndAgent *> agents;
};

TEST(WindowAgents, OneAgentPerTypeAndUnregisterFreesTheSlot)
{
    // Two agents for the same type, so that the second one meets an occupied slot.
    RecordingAgent first(0x7001), second(0x7001);
    EXPECT_FALSE(RegisterITVKWndAgent(nullptr));
    // Unregistering null has to be harmless; the registration right after it must still succeed.
    UnRegisterITVKWndAgent(nullptr);
    ASSERT_TRUE(RegisterITVKWndAgent(&first));
    EXPECT_FALSE(RegisterITVKWndAgent(&second));
    // The refused registration must not have replaced the agent that was there first.
    EXPECT_EQ(GetWndAgentStorage(0x7001)->agent, &first);
    UnRegisterITVKWndAgent(&second); // clears whichever agent held the type
    EXPECT_EQ(GetWndAgentStorage(0x7001)->agent, nullptr);
    EXPECT_TRUE(RegisterITVKWndAgent(&second));
    UnRegisterITVKWndAgent(&second);
    // Repeated lookups give the same storage even when no agent is in it, so a caller may hold on
    // to what it got.
    EXPECT_EQ(GetWndAgentStorage(0x7001), GetWndAgentStorage(0x7001));
}

TEST(WindowAgents, BatchesGoToTheAgentOfTheirFirstRoadInAscendingType)
{
    // Each agent fails with a code of its own, 7 or 9, so the answer shows which group was heard
    // first. The higher type is also registered first, which rules out registration order as the
    // reason.
    RecordingAgent low(0x7101, MakeResult(0x50001, 7)), high(0x7102, MakeResult(0x50001, 9));
    Registered r({&high, &low});
    std::list<MOVE_WND_PARAM> moves;
    // The types alternate and handle 3 has no road. Windows 1 and 4 therefore have to be gathered
    // into one call although 2 and 3 lie between them.
    for (auto [handle, type] : {std::pair{1, 0x7102}, {2, 0x7101}, {3, 0}, {4, 0x7102}}) {
        MOVE_WND_PARAM m;
        m.handle = handle;
        if (type)
            m.spathroad = RecordingAgent::Road(type, L"s");
        moves.push_back(m);
    }
    std::list<WndOpResult> results;
    std::wstring end;
    // Both groups fail: the first failure (the lower type's) is the answer.
    EXPECT_EQ(MoveMultiWallWndFromHelper(L"W", moves, results, end), MakeResult(0x50001, 7));
    EXPECT_EQ(low.calls, (std::vector<std::wstring>{L"move:2"}));
    // Within a group the order of the batch is kept, so 1 comes before 4.
    EXPECT_EQ(high.calls, (std::vector<std::wstring>{L"move:1", L"move:4"}));
    // Results in group order: the lower type's first; the road-less item none.
    std::vector<unsigned> handles;
    for (const auto &x : results)
        handles.push_back(x.handle);
    EXPECT_EQ(handles, (std::vector<unsigned>{2, 1, 4}));
}

// An operation over windows of two signal types: whichever type's group
// fails, its failure is the answer with its own end stamp (the key of the
// details the result window shows), never the other group's success; every
// group is still asked.
TEST(WindowAgents, AnyTypesFailureIsTheAnswerWithItsEndStamp)
{
    // Both codes share the same first part and differ in the status, where 0 means success. The
    // success code is thus not plain zero, and a helper that compared the whole number with 0
    // would take it for a failure.
    const std::uint64_t failed = MakeResult(0x10001, 0x3010), done = MakeResult(0x10001, 0);
    struct Case {
        const char *what;
        std::uint64_t low, high, answer;
        const wchar_t *end;
    } cases[] = {
        {"the lower type fails, the higher succeeds", failed, done, failed, L"end-low"},
        {"the lower type succeeds, the higher fails", done, failed, failed, L"end-high"},
        {"both succeed: the last group's", done, done, done, L"end-high"},
    };
    using Op = std::function<std::uint64_t(std::wstring &)>;
    // Each operation is wrapped in the same form: it builds one item for type 0x7601 and one for
    // 0x7602, calls the helper and returns its answer with the end stamp. The loop below can then
    // run each case through all five.
    const std::pair<const char *, Op> ops[] = {
        {"open",
         [](std::wstring &end) {
             // Two default items, one for each type, told apart by their first road alone.
             std::list<CREATE_WND_PARAM> p(2);
             p.front().spathroad = RecordingAgent::Road(0x7601, L"s");
             p.back().spathroad = RecordingAgent::Road(0x7602, L"s");
             std::list<WALL_WND_OPRESULT<WndOpresultIndex>> results;
             return OpenMultiWallWndFromHelper(L"W", p, results, end);
         }},
        {"move",
         [](std::wstring &end) {
             std::list<MOVE_WND_PARAM> p(2);
             p.front().spathroad = RecordingAgent::Road(0x7601, L"s");
             p.back().spathroad = RecordingAgent::Road(0x7602, L"s");
             std::list<WndOpResult> results;
             return MoveMultiWallWndFromHelper(L"W", p, results, end);
         }},
        {"replace",
         [](std::wstring &end) {
             std::list<REPLACED_WND_PARAM> p(2);
             p.front().spathroad = RecordingAgent::Road(0x7601, L"s");
             p.back().spathroad = RecordingAgent::Road(0x7602, L"s");
             std::list<WndOpResult> results;
             return ReplaceMultiWallWndFromHelper(L"W", p, results, end);
         }},
        {"close",
         [](std::wstring &end) {
             // Closing takes whole windows, and the handles come from them. The list has to hold
             // something, because an empty one means closing all windows.
             std::map<unsigned, unsigned long long> results;
             return CloseMultiWallWndFromHelper(L"W", {Window(1, 0x7601), Window(2, 0x7602)}, 0, results, end);
         }},
        {"polling",
         [](std::wstring &end) {
             std::list<WndOpResult> results;
             return SetMultiWallWndPollingFromHelper(L"W", {Window(1, 0x7601), Window(2, 0x7602)}, results, end,
                                                     true, false);
         }},
    };
    // Agents are made anew for each pair of case and operation, so the codes follow the case and
    // the call counts start at zero.
    for (const Case &c : cases)
        for (const auto &[name, op] : ops) {
            SCOPED_TRACE(std::string(c.what) + ": " + name);
            RecordingAgent low(0x7601, c.low), high(0x7602, c.high);
            low.endStamp = L"end-low";
            high.endStamp = L"end-high";
            Registered r({&low, &high});
            // A text that none of the agents uses, so a stamp that was not passed on would be
            // noticed.
            std::wstring end = L"before";
            EXPECT_EQ(op(end), c.answer);
            EXPECT_EQ(end, c.end);
            // Exactly one call each: the helper neither stops after a failure nor asks an agent
            // twice.
            EXPECT_EQ(low.calls.size(), 1u);
            EXPECT_EQ(high.calls.size(), 1u) << "the later group is still asked";
        }
}

TEST(WindowAgents, ItemsWithoutRoadsReachNoAgent)
{
    // This agent would answer a failure, so the zeros below show that it was not asked and not
    // merely that it succeeded.
    RecordingAgent a(0x7201, MakeResult(0x50001, 5));
    Registered r({&a});
    std::list<MOVE_WND_PARAM> moves(2);
    std::list<WndOpResult> results;
    std::wstring end = L"kept";
    EXPECT_EQ(MoveMultiWallWndFromHelper(L"W", moves, results, end), 0u);
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(end, L"kept");
    // The same rule for a single window: neither one without a road nor a null pointer reaches an
    // agent, and the end text stays as it was.
    TVK_WINDOW bare = Window(3, 0);
    EXPECT_EQ(TopWndFromHelper(L"W", &bare, end), 0u);
    EXPECT_EQ(TopWndFromHelper(L"W", nullptr, end), 0u);
    EXPECT_TRUE(a.calls.empty());
    EXPECT_EQ(end, L"kept");
}

TEST(WindowAgents, AGroupWithoutAgentCountsAsZeroAtItsTurn)
{
    RecordingAgent a(0x7301, MakeResult(0x50001, 5));
    Registered r({&a});
    // One item for a type with an agent and one for a higher type without; the agentless group
    // therefore has its turn last.
    std::list<REPLACED_WND_PARAM> params(2);
    params.front().spathroad = RecordingAgent::Road(0x7301, L"s");
    params.back().spathroad = RecordingAgent::Road(0x7302, L"s"); // no agent
    std::list<WndOpResult> results;
    std::wstring end;
    // The agentless group answers zero, which does not hide the first
    // group's failure.
    EXPECT_EQ(ReplaceMultiWallWndFromHelper(L"W", params, results, end), MakeResult(0x50001, 5));
    // The agent gets its own item alone; the item of the other type is not handed to it instead.
    EXPECT_EQ(a.calls, (std::vector<std::wstring>{L"replace:1"}));
    RecordingAgent done(0x7304, 0);
    // Registered next to the first agent, which stays in place for the checks further down. A
    // success followed by a group without an agent gives 0.
    Registered r2({&done});
    params.front().spathroad = RecordingAgent::Road(0x7304, L"s");
    EXPECT_EQ(ReplaceMultiWallWndFromHelper(L"W", params, results, end), 0u);

    std::list<CREATE_WND_PARAM> opens(1);
    opens.front().spathroad = RecordingAgent::Road(0x7301, L"s");
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> wallResults;
    EXPECT_EQ(OpenMultiWallWndFromHelper(L"W", opens, wallResults, end), MakeResult(0x50001, 5));
    // Creation has no windows to take roads from, so the type is passed in directly. 0x7303 has no
    // agent, and the call then answers 0.
    EXPECT_EQ(CreateMultiWallWndFromHelper(0x7301, L"W2", TVK_RECT{}, 1, 0, 0, wallResults, end),
              MakeResult(0x50001, 5));
    EXPECT_EQ(CreateMultiWallWndFromHelper(0x7303, L"W2", TVK_RECT{}, 1, 0, 0, wallResults, end), 0u);
    EXPECT_EQ(a.calls.back(), L"create:W2");
}

TEST(WindowAgents, CloseLeavesSignalPollingWindowsAndForcesWithCtrl)
{
    // Different codes, 3 and 4, so that an answer coming from the polling agent could be told from
    // the signal agent's.
    RecordingAgent signal(RT_SIGNAL, MakeResult(0x50001, 3)), poll(RT_SIGNALPOLL, MakeResult(0x50001, 4));
    Registered r({&signal, &poll});
    std::map<unsigned, unsigned long long> results;
    std::wstring end;
    // Handle 10 is listed twice and must be closed once; handle 11 belongs to the polling type and
    // has to stay open.
    const std::list<TVK_WINDOW> windows{Window(10, RT_SIGNAL), Window(11, RT_SIGNALPOLL), Window(10, RT_SIGNAL),
                                        Window(12, RT_SIGNAL)};
    // The type-6 group comes last and is not closed; the signal agent's
    // failure stays the answer.
    EXPECT_EQ(CloseMultiWallWndFromHelper(L"W", windows, 0, results, end), MakeResult(0x50001, 3));
    EXPECT_EQ(signal.calls, (std::vector<std::wstring>{L"close:10,12,"}));
    EXPECT_TRUE(poll.calls.empty());

    // Stands in for the keyboard. The high bit of the short marks a key as held down, and it is
    // set for Ctrl alone. The provider outlives the test, so it is taken away again right after
    // the call.
    SetKeyStateProvider([](int vk) -> short { return vk == VK_CONTROL ? short(0x8000) : 0; });
    CloseMultiWallWndFromHelper(L"W", {Window(10, RT_SIGNAL)}, 0, results, end);
    SetKeyStateProvider({});
    EXPECT_EQ(signal.calls.back(), L"close:10,force");
}

TEST(WindowAgents, CloseAllAnswersRefusalOrAnyFailedWindow)
{
    const std::uint64_t refused = MakeResult(0x10001, 0x4006);
    // The polling agent answers the same refusal as the signal agent, so its empty call list, not
    // the answer, shows that it is left out.
    RecordingAgent refusing(RT_SIGNAL, refused), other(0x7401, MakeResult(0x50001, 2)), poll(RT_SIGNALPOLL, refused);
    Registered r({&refusing, &other, &poll});
    std::map<unsigned, unsigned long long> results;
    std::wstring end;
    // An empty window list means closing all windows: the agents are asked without handles, and
    // the polling agent is passed over. The refusal is the answer although the other agent fails
    // with a code of its own. Agents left registered by other tests would be asked too.
    EXPECT_EQ(CloseMultiWallWndFromHelper(L"W", {}, 0, results, end), refused);
    EXPECT_EQ(refusing.calls, (std::vector<std::wstring>{L"close:"}));
    EXPECT_EQ(other.calls, (std::vector<std::wstring>{L"close:"}));
    EXPECT_TRUE(poll.calls.empty());

    // Any window result with a non-zero status, even one the caller held.
    results[99] = MakeResult(0x50001, 0);
    // The status part of entry 99 is 0, so it does not count as a failed window and the refusal
    // stands.
    EXPECT_EQ(CloseMultiWallWndFromHelper(L"W", {}, 0, results, end), refused);
    // Status 0x20 marks a failed window. This outweighs the refusal of the agents, and the answer
    // becomes the general failure with status 1.
    results[98] = MakeResult(0x50001, 0x20);
    EXPECT_EQ(CloseMultiWallWndFromHelper(L"W", {}, 0, results, end), MakeResult(0, 1));
}

TEST(WindowAgents, PollingBuildsOneParameterPerHandle)
{
    RecordingAgent a(0x7501, MakeResult(0x50001, 1));
    Registered r({&a});
    std::list<WndOpResult> results;
    std::wstring end;
    // The windows come as 9 and 2, but the parameters are built in ascending order of handle, so 2
    // is at the front below.
    EXPECT_EQ(SetMultiWallWndPollingFromHelper(L"W", {Window(9, 0x7501), Window(2, 0x7501)}, results, end, true, false),
              MakeResult(0x50001, 1));
    ASSERT_EQ(a.polled.size(), 2u);
    EXPECT_EQ(a.polled.front().handle, 2);
    // The two flags at the end of the call end up here in this order: the first as enablePause,
    // the second as pollingStop.
    EXPECT_TRUE(a.polled.front().enablePause);
    EXPECT_FALSE(a.polled.front().pollingStop);

    a.calls.clear();
    // Without windows and without the stop flag there is nothing to do, so no agent is asked.
    EXPECT_EQ(SetMultiWallWndPollingFromHelper(L"W", {}, results, end, false, false), 0u);
    EXPECT_TRUE(a.calls.empty());
    // With the stop flag an empty list still reaches the agent, with no parameters. The answer is
    // 0 although this agent returns a failure, so its code is not passed on in this form.
    EXPECT_EQ(SetMultiWallWndPollingFromHelper(L"W", {}, results, end, false, true), 0u);
    // The list was cleared above, so this single entry belongs to the stop call and not to the
    // first one.
    EXPECT_EQ(a.calls, (std::vector<std::wstring>{L"poll"}));
    EXPECT_TRUE(a.polled.empty());
}

TEST(WindowAgents, EnumerationKeepsTheFirstWindowOfEachHandle)
{
    RecordingAgent low(0x7601), high(0x7602);
    auto make = [](unsigned handle, const wchar_t *caption) {
        auto w = std::make_shared<TVK_WINDOW>();
        w->handle = handle;
        w->caption = caption;
        return w;
    };
    // Handle 2 comes from both agents, and handle 5 is already in the caller's list. The captions
    // tell which of the records was kept.
    low.enumerated = {make(1, L"low"), make(2, L"low")};
    high.enumerated = {make(2, L"high"), make(3, L"high"), make(5, L"high")};
    Registered r({&low, &high});
    // The caller's window takes part in the comparison: it stays at the front and keeps the high
    // agent's window 5 out.
    std::list<std::shared_ptr<TVK_WINDOW>> windows{make(5, L"caller")};
    EXPECT_EQ(EnumWallWndFromHelper(L"W", windows, 0), 0u);
    std::vector<std::wstring> seen;
    for (const auto &w : windows)
        seen.push_back(std::to_wstring(w->handle) + w->caption);
    // The lower type is asked first, so its window 2 is kept and the one from the higher type is
    // dropped.
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"5caller", L"1low", L"2low", L"3high"}));
}

TEST(WindowAgents, StyleTopAndRoadsReachTheWindowsAgent)
{
    // The agent answers a failure throughout, which shows which of the helpers pass its code on
    // and which do not.
    RecordingAgent a(0x7701, MakeResult(0x50001, 8));
    Registered r({&a});
    TVK_WINDOW w1 = Window(4, 0x7701), w2 = Window(6, 0x7701), bare = Window(7, 0);
    // 0x11 is 17 in decimal, the form in which it appears in the recorded "top:4:17".
    w1.style = 0x11;
    // The window without a road and the null pointer are passed over, and the windows after them
    // are still handled. The answer is 0 in spite of the agent's failure code.
    EXPECT_EQ(SetWndStyleOptionFromHelper(L"W", {&w1, &bare, nullptr, &w2}, L"top"), 0u);
    std::wstring end;
    EXPECT_EQ(TopWndFromHelper(L"W", &w1, end), MakeResult(0x50001, 8));
    EXPECT_EQ(end, L"top-end"); // the key of the answer's details
    EXPECT_EQ(a.calls, (std::vector<std::wstring>{L"style:4:top", L"style:6:top", L"top:4:17"}));
    std::list<SPATH_ROAD> roads;
    // The type is an argument here and not taken from a window, so a handle alone is enough to
    // ask. The road is filled in even though the answer is a failure.
    EXPECT_EQ(GetWndSPathRoadFromHelper(L"W", 0x7701, 4, roads), MakeResult(0x50001, 8));
    ASSERT_EQ(roads.size(), 1u);
    EXPECT_EQ(roads.front().src.oid, L"road4");
    // No agent holds 0x7702, which gives 0; a caller cannot tell this from an agent that
    // succeeded.
    EXPECT_EQ(GetWndSPathRoadFromHelper(L"W", 0x7702, 4, roads), 0u);
    EXPECT_EQ(ChangeTransparent(), 0u);
}

TEST(WindowAgents, WallWindowSignalTypeStartsAtZero)
{
    // The value belongs to the process, so this holds as long as nothing has set it before.
    // Setting it back to 0 at the end keeps it true when the test is repeated in the same run.
    EXPECT_EQ(GetWallWndSignalType(), 0);
    SetWallWndSignalType(RT_SIGNALPOLL);
    EXPECT_EQ(GetWallWndSignalType(), RT_SIGNALPOLL);
    SetWallWndSignalType(0);
}

} // namespace
