// Requests over loopback against the protocol-described processor simulator.
#include "PS_ProcessLink.h"
#include "PS_Trace.h"
#include "ProcessorSim.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace psdk;
using namespace psdk::test;

namespace {

// Gives each test a fresh simulator and a link already connected to it over loopback. Pushed
// messages are gathered through the sink into messages_, which mu_ guards because they can arrive
// while the test is polling the count.
class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the link is built on a loaded coder, the simulator must run before
        // its port is asked for, and the sink is set before Open so that no early message is lost.
        ASSERT_TRUE(LoadTestProc(coder_));
        ASSERT_TRUE(sim_.Start());
        link_ = new TestLink(coder_, false);
        link_->SetMessageSink([this](const OUT_STATUS &m) {
            std::lock_guard lk(mu_);
            messages_.push_back(m);
        });
        ASSERT_EQ(link_->Open("127.0.0.1", sim_.Port()), 0);
        // Open can return before the simulator has counted the connection, and some tests compare
        // that count later.
        ASSERT_TRUE(WaitFor([this] { return sim_.Connections() == 1; })) << sim_.Connections();
    }
    void TearDown() override
    {
        // Closed before the simulator stops and while the fixture still exists, because the sink
        // holds a pointer to the fixture. The link is given up through CloseAndRelease and not
        // deleted.
        link_->CloseAndRelease();
        sim_.Stop();
    }

    // Builds its own request on each call and shares only the link, so several threads may call it
    // at once, as the lost connection test does.
    std::uint64_t Run(const wchar_t *command, ValuesMap values, OUT_STATUS &out)
    {
        tagMulDataSend request;
        request.commands = {command};
        request.values = std::move(values);
        return link_->Execute(request, out);
    }
    std::size_t MessageCount()
    {
        std::lock_guard lk(mu_);
        return messages_.size();
    }

    CCoder coder_;
    sim::ProcessorSim sim_;
    TestLink *link_ = nullptr;
    std::mutex mu_;
    std::vector<OUT_STATUS> messages_;
};

// The lookup's own result is dropped, so a missing name shows only when the text is compared with
// the expected one.
std::wstring Value(const OUT_STATUS &out, const wchar_t *name)
{
    std::wstring v;
    FindResultPair(out.results, name, v);
    return v;
}

} // namespace

TEST_F(LinkTest, AnswerArrivingWholeSplitOrBehindAMessage)
{
    // Round 0 gets the answer whole, round 1 in pieces, round 2 behind a pushed message. The
    // decoded values must be the same each time, and only round 2 adds a message.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        sim_.faults.splitAnswer = way == 1;
        sim_.faults.messageFirst = way == 2;
        OUT_STATUS out;
        EXPECT_EQ(CodeStatus(Run(L"GETVERSION", {}, out)), kOk);
        EXPECT_EQ(Value(out, L"Major"), L"2");
        EXPECT_EQ(Value(out, L"Minor"), L"7");
        EXPECT_EQ(Value(out, L"Name"), L"SIM");
    }
    EXPECT_TRUE(WaitFor([this] { return MessageCount() == 1; }));
    EXPECT_EQ(Value(messages_[0], L"Input"), L"9");
}

TEST_F(LinkTest, SessionIdsAndPackLenReachTheDevice)
{
    OUT_STATUS out;
    ASSERT_EQ(CodeStatus(Run(L"SETVOLUME", {{L"Volume", L"42"}}, out)), kOk);
    // The non-ASCII letter makes the text differ in length between characters and encoded bytes,
    // so the echo also exercises the text conversion.
    ASSERT_EQ(CodeStatus(Run(L"ECHO", {{L"Text", L"h\u00E9llo"}}, out)), kOk);
    EXPECT_EQ(Value(out, L"Text"), L"h\u00E9llo");
    EXPECT_EQ(sim_.Volume(), 42);
    const auto log = sim_.PacketLog();
    ASSERT_EQ(log.size(), 2u);
    const auto first = sim::DecodeHeader(log[0].data());
    const auto second = sim::DecodeHeader(log[1].data());
    EXPECT_EQ(first.session, 1);
    EXPECT_EQ(second.session, 2);
    // packLen counts the whole packet, header included, and must follow the length of the text in
    // the second request.
    EXPECT_EQ(first.packLen, log[0].size());
    EXPECT_EQ(second.packLen, log[1].size());
}

TEST_F(LinkTest, TwoPacketsOfOneRequest)
{
    OUT_STATUS out;
    // One Execute waits for the answers to both packets and gathers their fields in the same out.
    EXPECT_EQ(CodeStatus(Run(L"GETBOTH", {}, out)), kOk);
    EXPECT_EQ(Value(out, L"Serial"), L"12345");
    EXPECT_EQ(Value(out, L"Name"), L"SIM");
    EXPECT_EQ(sim_.PacketLog().size(), 2u);
}

TEST_F(LinkTest, IgnoreResponseCompletesWithoutWaiting)
{
    sim_.faults.silent = true;
    OUT_STATUS out;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CodeStatus(Run(L"SETVOLUME", {{L"Volume", L"1"}, {L"IgnoreResponse", L"1"}}, out)), kOk);
    // The simulator stays silent, so a link that waited would take the full 400 ms of the
    // time-out. The 300 ms bound lies below that; the packet must still go out, which is checked
    // next.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_TRUE(WaitFor([this] { return sim_.PacketLog().size() == 1; }));
}

TEST_F(LinkTest, NoAnswerInTimeGives4098AndTheLateAnswerIsDropped)
{
    sim_.faults.delayMs = 700; // "RecvTimeouts" is 400 ms
    OUT_STATUS out;
    // This returns after about 400 ms. With the 500 ms pause below, the next request starts near
    // 900 ms, well after the late answer due at 700 ms.
    EXPECT_EQ(Run(L"GETVERSION", {}, out), MakeCode(4098, kModuleSdk));
    // A request that timed out must leave neither a waiter in the link nor a pending entry in the
    // protocol, or the late answer could still find a match.
    EXPECT_EQ(link_->WaitingCount(), 0u);
    EXPECT_EQ(link_->Protocol()->PendingCount(), 0u);
    // The late answer arrives, matches nothing and leaves the link usable.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    sim_.faults.delayMs = 0;
    EXPECT_EQ(CodeStatus(Run(L"GETVERSION", {}, out)), kOk);
    EXPECT_EQ(Value(out, L"Major"), L"2") << sim_.PacketLog().size() << " open " << link_->IsOpen();
}

TEST_F(LinkTest, AnAnswerWithAnotherSessionIdIsNotTaken)
{
    sim_.faults.wrongSession = true;
    OUT_STATUS out;
    // The request runs into its time-out as if nothing had come, and the mismatch does not cost
    // the connection.
    EXPECT_EQ(Run(L"GETVERSION", {}, out), MakeCode(4098, kModuleSdk));
    EXPECT_TRUE(link_->IsOpen());
}

TEST_F(LinkTest, ALostConnectionGives4101ToEveryWaitingRequest)
{
    sim_.faults.dropOnRequest = true;
    std::vector<std::thread> requesters;
    // Sized before the threads start, so each thread writes its own element and nothing is
    // reallocated under them.
    std::vector<std::uint64_t> codes(3, 0);
    for (int i = 0; i < 3; ++i)
        requesters.emplace_back([&, i] {
            OUT_STATUS out;
            codes[i] = Run(L"GETVERSION", {}, out);
        });
    for (auto &t : requesters)
        t.join();
    // A request that begins only after the drop is refused with the same 4101, so the check does
    // not depend on how the three threads interleave.
    for (auto code : codes)
        EXPECT_EQ(code, MakeCode(4101, kModuleSdk));
    EXPECT_FALSE(link_->IsOpen());
    OUT_STATUS out;
    EXPECT_EQ(Run(L"GETVERSION", {}, out), MakeCode(4101, kModuleSdk)); // link down: refused at once
}

TEST_F(LinkTest, AnOversizedPackLenClosesTheConnection)
{
    sim_.faults.oversizedPackLen = true;
    OUT_STATUS out;
    // The waiting request hears of the closed connection, 4101, rather than the time-out 4098. The
    // simulator must see the connection go as well.
    EXPECT_EQ(Run(L"GETVERSION", {}, out), MakeCode(4101, kModuleSdk));
    EXPECT_TRUE(WaitFor([this] { return !link_->IsOpen() && sim_.Connections() == 0; }));
}

TEST_F(LinkTest, PushedMessagesReachTheSink)
{
    sim_.PushSignal(4, true);
    ASSERT_TRUE(WaitFor([this] { return MessageCount() == 1; }));
    EXPECT_EQ(Value(messages_[0], L"Input"), L"4");
    EXPECT_EQ(Value(messages_[0], L"Present"), L"1");
    OUT_STATUS out;
    EXPECT_EQ(CodeStatus(Run(L"GETVERSION", {}, out)), kOk); // the stream stays in step
}

TEST_F(LinkTest, TraceIsOffByDefaultAndNeverHoldsALogin)
{
    // The random seed and the fixture's address keep runs from sharing a folder.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("psdk_trace_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                         std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    SetTraceFolder(folder);
    OUT_STATUS out;
    ASSERT_EQ(CodeStatus(Run(L"SETVOLUME", {{L"Volume", L"1"}}, out)), kOk);
    // With tracing off not even the folder is created.
    EXPECT_FALSE(std::filesystem::exists(folder));

    link_->SetTrace(true);
    ASSERT_EQ(CodeStatus(Run(L"LOGIN", {{L"User", L"admin"}, {L"Password", L"secret"}}, out)), kOk);
    // Sent after the login as a counter-check: its volume byte must turn up in the trace, so the
    // missing password cannot be explained by an empty file.
    ASSERT_EQ(CodeStatus(Run(L"SETVOLUME", {{L"Volume", L"17"}}, out)), kOk);
    ASSERT_TRUE(WaitFor([&] { return !CurrentTraceFile().empty(); }));
    const auto file = CurrentTraceFile();
    // The file name is known before all lines need be on disk, hence the short pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("-->127.0.0.1:" + std::to_string(sim_.Port())), std::string::npos);
    EXPECT_NE(text.find("11 "), std::string::npos); // the volume byte 0x11
    EXPECT_EQ(text.find("73 65 63 72 65 74"), std::string::npos) << "the password was traced";
    // The trace file may be accessible to its owner only.
    const auto perms = std::filesystem::status(file).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    // The folder setting is not tied to this link, so it is cleared before the folder is removed
    // and before other tests run.
    SetTraceFolder({});
    std::filesystem::remove_all(folder);
}

TEST_F(LinkTest, ACountedListFromTheDeviceAndOneThatLies)
{
    OUT_STATUS out;
    EXPECT_EQ(CodeStatus(Run(L"GETINPUTS", {}, out)), kOk);
    // The entries of the list are told apart by a number appended to the field name, counting from
    // 1.
    EXPECT_EQ(Value(out, L"Input1"), L"1");
    EXPECT_EQ(Value(out, L"Present2"), L"0");
    EXPECT_EQ(Value(out, L"Input3"), L"9");
    // 200 inputs announced, three sent: a malformed answer (not a time-out).
    sim_.faults.lyingCount = true;
    OUT_STATUS lie;
    // The answer arrived, so the request ends with a decoding status at once instead of waiting
    // for more inputs.
    EXPECT_EQ(CodeStatus(Run(L"GETINPUTS", {}, lie)), kStatusUndecodable);
}
