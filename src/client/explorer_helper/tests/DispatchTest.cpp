// Pushed messages become events: the class check, the input forms, the
// logout reason mapping and the codes that raise nothing.
#include "MsgDispatcher_p.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// What a callback saw, kept for checking after the dispatch. The pointers serve for comparing
// addresses only, since what they point to may be gone by then. A reason of -1 means that no user
// data was read, as 0 is a valid mapped reason.
struct Seen {
    GUID event{};
    const GUID *sender = nullptr;
    void *in = nullptr;
    std::int32_t inSize = 0;
    std::size_t listSize = 0;
    std::int32_t reason = -1;
    std::wstring user;
};
// Global because the callbacks are plain functions; it is emptied before each test and between
// steps.
std::vector<Seen> g_seen;

// Copies the event id by value but not the input, so a callback that needs the content has to read
// it before it returns.
Seen Of(MONITOR_EVENT *e)
{
    Seen s;
    s.event = *e->event;
    s.sender = e->sender;
    s.in = e->in;
    s.inSize = e->inSize;
    return s;
}

// The input is read as a message list, so this may be registered only for events that carry one.
// The size is taken now, because the list is emptied once the event has been raised.
void OnList(MONITOR_EVENT *e, void *)
{
    Seen s = Of(e);
    s.listSize = static_cast<TVKMSG_LIST *>(e->in)->size();
    g_seen.push_back(s);
}
void OnUser(MONITOR_EVENT *e, void *)
{
    Seen s = Of(e);
    auto *d = static_cast<USER_EVENT_DATA *>(e->in);
    s.reason = d->reason;
    // The user can be missing, as with the bare login message sent in the logout test.
    if (d->user)
        s.user = d->user->name;
    g_seen.push_back(s);
}
// Leaves the input unread, because for these events it may be null, a plain number or a pointer to
// differing types.
void OnAny(MONITOR_EVENT *e, void *) { g_seen.push_back(Of(e)); }

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnableEventManager(0);
        // Drops registrations left in the process before new ones are made; done any later, it
        // would remove this test's own.
        UnInitEventManager();
        g_seen.clear();
        dispatcher.RegisterHandlers();
        // Each event is tied to the callback that fits its input form; a wrong pairing would cast
        // the input to a type it is not.
        for (const GUID *g : {&EVENT_RESOURCE_ADDED, &EVENT_RESOURCE_DELETED, &EVENT_WND_OPENED})
            RegisterMonitorEvent(g, nullptr, &OnList, nullptr);
        for (const GUID *g : {&EVENT_USER_LOGIN, &EVENT_USER_LOGOUT})
            RegisterMonitorEvent(g, nullptr, &OnUser, nullptr);
        for (const GUID *g : {&EVENT_DISK_SPACE_LOW, &EVENT_DEVICE_WARN, &EVENT_WARN_COUNT_OVERFLOW,
                              &EVENT_DEVICE_ONLINE_STATUS, &EVENT_DEVICE_STATUS})
            RegisterMonitorEvent(g, nullptr, &OnAny, nullptr);
    }
    void TearDown() override { UnInitEventManager(); }
    // Dispatch takes a pointer to a shared pointer. The copy held here ends with the call, so the
    // caller's use count shows whether anything else kept the record.
    void Send(std::shared_ptr<TVKMSG> m) { dispatcher.Dispatch(&m); }
    CMsgDispacher dispatcher;
};

bool Same(const GUID &a, const GUID &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(Dispatch, ResourceMessageRaisesOnceWithAOneElementList)
{
    auto m = std::make_shared<MSG_RESOURCE>(MESSAGE_ADD_RESOURCE);
    Send(m);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_TRUE(Same(g_seen[0].event, EVENT_RESOURCE_ADDED));
    EXPECT_EQ(g_seen[0].sender, &CORE_SENDER_GUID);
    EXPECT_EQ(g_seen[0].listSize, 1u);
    EXPECT_EQ(g_seen[0].inSize, std::int32_t(sizeof(TVKMSG_LIST)));
    EXPECT_EQ(m.use_count(), 1); // the list was emptied after the raise

    // A delete code carried by a record of the wrong class is dropped.
    g_seen.clear();
    // MSG_RESOURCE carries the delete code here, but only MSG_RESOURCE_DELETE raises the event:
    // the code alone is not enough.
    Send(std::make_shared<MSG_RESOURCE>(MESSAGE_DELETE_RESOURCE));
    EXPECT_TRUE(g_seen.empty());
    Send(std::make_shared<MSG_RESOURCE_DELETE>());
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_TRUE(Same(g_seen[0].event, EVENT_RESOURCE_DELETED));
}

TEST_F(Dispatch, LogoutReasonsAreMapped)
{
    struct Case {
        std::int32_t server, client;
    } cases[] = {{0, 0}, {1, 1}, {2, 4}, {3, 5}, {4, 6}, {5, 7}, {9, 0}};
    // The client's numbers leave a gap, so server reasons 2 to 5 become 4 to 7, and an unknown one
    // such as 9 falls back to 0.
    for (const auto &c : cases) {
        g_seen.clear();
        auto m = std::make_shared<MSG_USER_LOGOUT>(c.server);
        m->user = std::make_shared<ONLINE_USER_RESOURCE>();
        m->user->name = L"bob";
        Send(m);
        ASSERT_EQ(g_seen.size(), 1u);
        EXPECT_TRUE(Same(g_seen[0].event, EVENT_USER_LOGOUT));
        EXPECT_EQ(g_seen[0].reason, c.client) << c.server;
        EXPECT_EQ(g_seen[0].user, L"bob");
    }
    g_seen.clear();
    Send(std::make_shared<MSG_USER_LOGIN>());
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].reason, 0);
}

TEST_F(Dispatch, SpecialInputsAndSilentCodes)
{
    // Disk space: any record, no input.
    Send(std::make_shared<TVKMSG>(MESSAGE_DISKFREEBYTES_NOTENOUGH));
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].in, nullptr);
    EXPECT_EQ(g_seen[0].inSize, 0);
    // The display-unit status message: its header alone, raised without input.
    g_seen.clear();
    Send(std::make_shared<TVKMSG>(0x10501));
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_TRUE(Same(g_seen[0].event, EVENT_DEVICE_STATUS));
    EXPECT_EQ(g_seen[0].in, nullptr);
    EXPECT_EQ(g_seen[0].inSize, 0);
    // A warning without its info raises nothing; with it, the pointer's address.
    g_seen.clear();
    auto warn = std::make_shared<MSG_WARN_INFO>();
    Send(warn);
    EXPECT_TRUE(g_seen.empty());
    warn->info = std::make_shared<STU_WARN_INFO>();
    Send(warn);
    ASSERT_EQ(g_seen.size(), 1u);
    // The input is the address of the shared pointer inside the record, not of the warning itself,
    // so a handler has to dereference it twice.
    EXPECT_EQ(g_seen[0].in, &warn->info);
    // The overflow count travels as a number.
    g_seen.clear();
    auto overflow = std::make_shared<MSG_WARNCOUNTOVERFLOW>();
    overflow->count = 77;
    Send(overflow);
    ASSERT_EQ(g_seen.size(), 1u);
    // The pointer's value is the count itself, 77, and must never be dereferenced.
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(g_seen[0].in), 77);
    // The online states: the record itself.
    g_seen.clear();
    auto online = std::make_shared<MSG_DEVICE_ONLINE_STATUS>();
    Send(online);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].in, online.get());
    // No handler, sessions and null records: nothing.
    g_seen.clear();
    Send(std::make_shared<TVKMSG>(MESSAGE_REFRESH_GROUP_RESOURCE));
    Send(std::make_shared<TVKMSG>(MESSAGE_CREATE_SESSION));
    // A null record and, in the next call, a null pointer to the record are separate cases, and
    // both must be ignored.
    Send(nullptr);
    dispatcher.Dispatch(nullptr);
    EXPECT_TRUE(g_seen.empty());
}

} // namespace
