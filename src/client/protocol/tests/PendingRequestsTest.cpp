// Waiting requests: answers by id, time-outs, cancellation, lost connection.
#include "PendingRequests_p.h"

#include <QCL_PlexaProtocolHelper/ResultCodes.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

using namespace plexa::protocol;
using namespace std::chrono_literals;

TEST(LocalResponses, AreTheExactTextsWithTheirStatus)
{
    EXPECT_EQ(LostConnectionResponse(),
              L"<?xml version=\"1.0\"?><response version=\"1\"><status>1407379178524680</status></response>");
    EXPECT_EQ(CancelledResponse(),
              L"<?xml version=\"1.0\"?><response version=\"1\"><status>1407383473487871</status></response>");
    EXPECT_EQ(MakeResult(kModuleProtocol, kStatusConnectionLost), 1407379178524680ull);
}

TEST(RequestIdCounter, NeverGivesZeroAndIsUniqueAcrossThreads)
{
    RequestIdCounter c;
    std::vector<std::future<std::vector<std::uint32_t>>> fs;
    for (int t = 0; t < 4; ++t)
        fs.push_back(std::async(std::launch::async, [&] {
            std::vector<std::uint32_t> v;
            for (int i = 0; i < 10000; ++i)
                v.push_back(c.Next());
            return v;
        }));
    std::set<std::uint32_t> all;
    for (auto &f : fs)
        for (auto id : f.get())
            EXPECT_TRUE(all.insert(id).second);
    EXPECT_EQ(all.count(0), 0u);
}

TEST(PendingRequests, AnswersOutOfOrderReachTheirOwnCallers)
{
    PendingRequests p;
    auto call = [&](std::uint32_t id) {
        std::wstring reply;
        PendingRequests::Entry e;
        e.reply = &reply;
        p.Register(id, e);
        const bool ok = p.Wait(e, 10s);
        p.Erase(id, e);
        return ok ? reply : L"timeout";
    };
    auto a = std::async(std::launch::async, call, 1);
    auto b = std::async(std::launch::async, call, 2);
    while (p.Size() < 2)
        std::this_thread::yield();
    EXPECT_TRUE(p.Answer(2, u"<r>two</r>"));
    EXPECT_TRUE(p.Answer(1, u"<r>one\U0001F600</r>"));
    EXPECT_EQ(b.get(), L"<r>two</r>");
    EXPECT_EQ(a.get(), L"<r>one\U0001F600</r>");
    EXPECT_FALSE(p.Answer(1, u"late")); // gone: dropped
}

TEST(PendingRequests, AGivenAwayBodyReachesAUtf16WaiterAsItCameAndAWideWaiterConverted)
{
    PendingRequests p;
    std::u16string as16;
    std::wstring wide;
    PendingRequests::Entry e16, ew, cancelled;
    e16.reply16 = &as16;
    ew.reply = &wide;
    std::u16string local;
    cancelled.reply16 = &local;
    p.Register(1, e16);
    p.Register(2, ew);
    p.Register(3, cancelled);
    EXPECT_TRUE(p.AnswerTaking(1, u"<r>one\U0001F600</r>"));
    EXPECT_TRUE(p.AnswerTaking(2, u"<r>two\U0001F600</r>"));
    p.Cancel(3);
    EXPECT_TRUE(p.Wait(e16, 0ms) && p.Wait(ew, 0ms) && p.Wait(cancelled, 0ms));
    EXPECT_EQ(as16, u"<r>one\U0001F600</r>");
    EXPECT_EQ(wide, L"<r>two\U0001F600</r>");
    EXPECT_EQ(shared::U16StringToWide(local), CancelledResponse()); // local answers in the waiter's form
    EXPECT_FALSE(p.AnswerTaking(1, u"late")); // answered once
    EXPECT_EQ(as16, u"<r>one\U0001F600</r>");
    EXPECT_FALSE(p.AnswerTaking(7, u"nobody")); // no waiter
}

// A received packet reaches each waiter in its form: ready for the parser
// (read from the bytes), as it came, or converted; local answers too.
TEST(PendingRequests, APacketReachesEachWaiterInItsForm)
{
    PendingRequests p;
    wire::Utf8Text as8, local8;
    std::u16string as16;
    std::wstring wide;
    PendingRequests::Entry e8, e16, ew, lost;
    e8.reply8 = &as8;
    e16.reply16 = &as16;
    ew.reply = &wide;
    lost.reply8 = &local8;
    p.Register(1, e8);
    p.Register(2, e16);
    p.Register(3, ew);
    p.Register(4, lost);
    const std::u16string body = u"<r>one\U0001F600</r>";
    const std::string bytes = wire::EncodePacket(0, 0, 0x10, body);
    wire::PacketView packet;
    packet.body = reinterpret_cast<const std::uint8_t *>(bytes.data()) + wire::kHeaderSize;
    packet.bodyBytes = std::uint32_t(bytes.size() - wire::kHeaderSize);
    for (std::uint32_t id : {1u, 2u, 3u})
        EXPECT_TRUE(p.AnswerPacket(id, packet)) << id;
    EXPECT_TRUE(p.Wait(e8, 0ms) && p.Wait(e16, 0ms) && p.Wait(ew, 0ms));
    EXPECT_EQ(std::string(as8.data.get(), as8.size), "<r>one\xF0\x9F\x98\x80</r>");
    EXPECT_FALSE(as8.blank);
    EXPECT_EQ(as16, body);
    EXPECT_EQ(wide, L"<r>one\U0001F600</r>");
    EXPECT_FALSE(p.AnswerPacket(1, packet)); // answered once
    EXPECT_FALSE(p.AnswerPacket(9, packet)); // no waiter
    p.Erase(1, e8);
    p.FailAll();
    ASSERT_TRUE(p.Wait(lost, 0ms));
    EXPECT_EQ(shared::U16StringToWide(std::u16string(local8.data.get(), local8.data.get() + local8.size)),
              LostConnectionResponse()); // ASCII: one byte a unit
}

TEST(PendingRequests, TimeOutThenLateAnswerIsDropped)
{
    PendingRequests p;
    std::wstring reply = L"untouched";
    PendingRequests::Entry e;
    e.reply = &reply;
    p.Register(9, e);
    EXPECT_FALSE(p.Wait(e, 20ms));
    p.Erase(9, e);
    EXPECT_FALSE(p.Answer(9, u"late"));
    EXPECT_EQ(reply, L"untouched");
}

TEST(PendingRequests, CancelAnswersOnceAndLaterAnswersAreIgnored)
{
    PendingRequests p;
    std::wstring reply;
    PendingRequests::Entry e;
    e.reply = &reply;
    p.Register(5, e);
    p.Cancel(6); // not pending: nothing
    p.Cancel(5);
    EXPECT_TRUE(p.Wait(e, 1s));
    EXPECT_FALSE(p.Answer(5, u"real"));
    EXPECT_EQ(reply, CancelledResponse());
    p.Erase(5, e);
}

TEST(PendingRequests, FailAllWakesEveryWaiterAtOnce)
{
    PendingRequests p;
    std::vector<std::future<std::wstring>> calls;
    for (std::uint32_t id = 1; id <= 3; ++id)
        calls.push_back(std::async(std::launch::async, [&p, id] {
            std::wstring reply;
            PendingRequests::Entry e;
            e.reply = &reply;
            p.Register(id, e);
            p.Wait(e, 30s);
            p.Erase(id, e);
            return reply;
        }));
    while (p.Size() < 3)
        std::this_thread::yield();
    p.FailAll();
    for (auto &c : calls) {
        ASSERT_EQ(c.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(c.get(), LostConnectionResponse());
    }
    EXPECT_EQ(p.Size(), 0u);
}

TEST(PendingRequests, WaitThenEraseAnswersAndForgetsInOneStep)
{
    struct Case {
        const char *name;
        bool answer;
        bool cancel;
        bool expected;
        std::wstring reply;
    };
    const Case cases[] = {
        {"answered", true, false, true, L"<r>yes</r>"},
        {"cancelled", false, true, true, CancelledResponse()},
        {"timed out", false, false, false, L"untouched"},
    };
    for (const Case &c : cases) {
        PendingRequests p;
        std::wstring reply = L"untouched";
        PendingRequests::Entry e;
        e.reply = &reply;
        p.Register(4, e);
        EXPECT_FALSE(p.Answered(e)) << c.name;
        if (c.answer) {
            EXPECT_TRUE(p.AnswerTaking(4, u"<r>yes</r>")) << c.name;
        }
        if (c.cancel)
            p.Cancel(4);
        EXPECT_EQ(p.Answered(e), c.expected) << c.name;
        EXPECT_EQ(p.WaitThenErase(4, e, 20ms), c.expected) << c.name;
        EXPECT_EQ(reply, c.reply) << c.name;
        EXPECT_EQ(p.Size(), 0u) << c.name;
        EXPECT_FALSE(p.AnswerTaking(4, u"late")) << c.name;
    }
}
