// The LED manager's receiving-card, multifunction-card and network-wall
// options against the simulator in the namespace LAN: two senders with a
// receiving card behind them and a multifunction card.
#include "LanFixture.h"

#include "LedManager.h"
#include "LedXml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <vector>

using namespace ledsdk;
using namespace ledtest;
using ledsim::LedSimulator;

namespace {

constexpr std::uint64_t kCard1 = 1;
constexpr std::uint64_t kCard2 = 2;

DEVICE_OPTION_VALUE Item(const std::wstring &key, const std::wstring &value = L"")
{
    DEVICE_OPTION_VALUE o;
    o.oid = key;
    o.value = value;
    return o;
}

} // namespace

class LedCardOptions : public LanFixture {
protected:
    void SetUp() override
    {
        LanFixture::SetUp();
        if (IsSkipped())
            return;
        ConnectTwoSendersAndACard();
        for (int host : {0, 1})
            for (std::uint64_t card : {kCard1, kCard2})
                sim_->AddCard(Dev(host), card);
        main_ = {L"S-1", WDev(0), 0};
        backup_ = {L"S-2", WDev(1), 0};
        sim_->ClearLog();
    }
    // A wall of two cards: card 1 (row 3, column 12) on S-1 with S-2 as
    // backup, card 2 on S-2.
    LED_WALL_INFO TwoBoxWall() const
    {
        LED_WALL_INFO wall;
        wall.number = 5;
        wall.name = L"LED Wall";
        LED_RECVCARD a;
        a.recvcardId = kCard1;
        a.row = 3;
        a.col = 12;
        a.mainSender = main_;
        a.backupSender = backup_;
        LED_RECVCARD b;
        b.recvcardId = kCard2;
        b.mainSender = backup_;
        wall.recvcards = {a, b};
        return wall;
    }
    std::vector<ledsim::Frame> Sent(std::uint16_t code) { return sim_->FramesWithCode(code); }

    CLEDManager &m = CLEDManager::GetInstance();
    SENDER_ROUTE main_, backup_;
};

// ---- receiving cards ----------------------------------------------------------------------

TEST_F(LedCardOptions, ScanRangesDefaultsAndMissingInputs)
{
    InLib([&] {
        OpStatTree record;
        const std::wstring scan = L"<VResource><data><clkFreqDivCtrl>1</clkFreqDivCtrl><scanLines>0</scanLines>"
                                  L"<grayLevel>16</grayLevel><ledComWidth>1</ledComWidth><ledVerComNum>1</ledVerComNum>"
                                  L"</data></VResource>";
        EXPECT_EQ(m.SetRecvcardValue(WDev(0), main_, kCard1, Item(L"SetScan", scan), record), Result(0x2013, 0xA0003));
        EXPECT_TRUE(Sent(200).empty());
        std::wstring valid = scan;
        valid.replace(valid.find(L"<scanLines>0"), 12, L"<scanLines>8");
        EXPECT_EQ(m.SetRecvcardValue(WDev(0), main_, kCard1, Item(L"SetScan", valid), record), Result(0));
        EXPECT_EQ(Sent(200).size(), 1u);
        EXPECT_EQ(record.oid, L"0-0");

        // Defaults go out on both channels; one that takes them is enough.
        sim_->RefuseCard(Dev(0), kCard1, 1);
        EXPECT_EQ(m.SetRecvcardValue(WDev(0), main_, kCard1, Item(L"SetRecvcardDefault"), record), Result(0));
        ASSERT_EQ(Sent(217).size(), 2u);
        EXPECT_EQ(LedSimulator::U32(Sent(217)[1].payload, 40), 1u);
        sim_->RefuseCard(Dev(0), kCard1, 0);
        EXPECT_EQ(m.SetRecvcardValue(WDev(0), main_, kCard1, Item(L"SetRecvcardDefault"), record),
                  Result(0x2014, 0xA0003));

        // A colour temperature without its mode is not read.
        DEVICE_OPTION_VALUE answer;
        const std::size_t before = sim_->Frames().size();
        EXPECT_EQ(m.GetRecvcardValue(WDev(1), backup_, kCard1, Item(L"GetColorTemp"), {}, answer, record), Result(13));
        EXPECT_EQ(sim_->Frames().size(), before);
    });
}

TEST_F(LedCardOptions, OneCardManyCardsAndTheirRecords)
{
    InLib([&] {
        // Records of the card at row 3, column 12 carry "3-12".
        const LED_WALL_INFO wall = TwoBoxWall();
        sim_->SetCardData(Dev(0), kCard1, 501, U16(70));
        std::list<DEVICE_OPTION_VALUE> answers;
        OpStatTree parent;
        EXPECT_EQ(m.GetRecvcardOptionItem(wall.recvcards.front(), Item(L"GetBrightnesspct"), {}, answers, parent),
                  Result(0));
        ASSERT_EQ(parent.subroutine.size(), 1u);
        EXPECT_EQ(parent.subroutine.front().oid, L"3-12");
        EXPECT_NE(answers.front().value.find(L"<brightW>70</brightW>"), std::wstring::npos) << answers.front().value;

        // A card that no box reaches fails its item, with a record naming it.
        LED_RECVCARD lost;
        lost.row = 1;
        lost.col = 2;
        EXPECT_NE(StatusOf(m.GetRecvcardOptionItem(lost, Item(L"GetBrightnesspct"), {}, answers, parent)), 0u);
        EXPECT_EQ(parent.subroutine.back().oid, L"1-2");

        // Main route failing for the first item: later items go straight to the backup.
        sim_->RefuseCard(Dev(0), kCard1, ledsim::kAnyChannel);
        sim_->SetCardData(Dev(1), kCard1, 513, Bytes{3});
        sim_->ClearLog();
        RECVCARD_TARGET target;
        target.recvcardid = kCard1;
        target.senders = {main_, backup_};
        std::list<RECVCARD_OPTIONS> multi;
        EXPECT_EQ(m.GetMultiRecvcardOption({target}, {Item(L"GetBrightnesspct"), Item(L"GetColorEnable")}, multi),
                  Result(0));
        ASSERT_EQ(multi.size(), 1u);
        EXPECT_EQ(multi.front().items.size(), 2u);
        EXPECT_EQ(Sent(501).size(), 3u); // two on the main box, then the backup
        ASSERT_EQ(Sent(513).size(), 1u);
        EXPECT_EQ(Sent(513).front().device, Dev(1));

        // The all-cards number with two routes: two child records per item.
        RECVCARD_TARGET all;
        all.recvcardid = kAllRecvcards;
        all.senders = {backup_, {L"S-1", WDev(0), 1}};
        std::list<OpStatTree> records;
        m.SetRecvcardOption({all}, {{kAllRecvcards, {Item(L"SetRecvcardTestPic", L"2"), Item(L"ShowPreSavedImage")}}},
                            records);
        ASSERT_EQ(records.size(), 1u);
        ASSERT_EQ(records.front().subroutine.size(), 1u);
        EXPECT_EQ(records.front().subroutine.front().subroutine.size(), 4u);

        // An entry for a card the list does not hold fails, named by its number.
        records.clear();
        EXPECT_EQ(m.SetRecvcardOption({all}, {{77, {Item(L"ShowPreSavedImage")}}}, records), Result(2));
        EXPECT_EQ(records.front().subroutine.front().oid, L"77");
    });
}

// ---- multifunction cards ------------------------------------------------------------------

TEST_F(LedCardOptions, MultifunctionCardKeys)
{
    InLib([&] {
        const LED_WALL_INFO wall = TwoBoxWall();
        std::list<DEVICE_OPTION_VALUE> params{Item(L"settimerid", L"3")};
        DEVICE_OPTION_VALUE answer;
        OpStatTree record;
        EXPECT_EQ(m.GetMfCardOption(wall, L"MF-1", WDev(2), Item(L"GetTimer"), answer, params, record), Result(0));
        ASSERT_EQ(Sent(453).size(), 1u);
        std::list<DEVICE_OPTION_VALUE> none;
        EXPECT_EQ(m.GetMfCardOption(wall, L"MF-1", WDev(2), Item(L"GetTimer"), answer, none, record), Result(13));
        EXPECT_EQ(Sent(453).size(), 1u);

        // The card's own record: "list" holding "mfcardid" with its "id", and "ip".
        Bytes address;
        ledsim::LedSimulator::PutText(address, "10.9.8.7", 24);
        sim_->SetQueryData(Dev(2), 454, Cat({Id("MF-7"), address}));
        EXPECT_EQ(m.GetMfCardOption(wall, L"MF-1", WDev(2), Item(L"GetMFCInfo"), answer, params, record), Result(0));
        EXPECT_NE(answer.value.find(L"<list><mfcardid><id>MF-7</id></mfcardid><ip>10.9.8.7</ip></list>"),
                  std::wstring::npos)
            << answer.value;

        // The sending box's spelling is no card key.
        const std::size_t before = sim_->Frames().size();
        EXPECT_EQ(m.GetMfCardOption(wall, L"MF-1", WDev(2), Item(L"GetNetWork"), answer, params, record), Result(0));
        EXPECT_TRUE(answer.value.empty());
        EXPECT_EQ(sim_->Frames().size(), before);

        // A timer is deleted before it is added.
        sim_->ClearLog();
        const std::wstring timer = L"<VResource><data><id>4</id><onoff>1</onoff><switchNum>2</switchNum>"
                                   L"<date><year>2024</year></date><time><hour>6</hour></time></data></VResource>";
        EXPECT_EQ(m.SetMfCardOption(wall, L"MF-1", WDev(2), Item(L"AddTimer", timer), record), Result(0));
        const auto frames = sim_->Frames();
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].code, 53);
        EXPECT_EQ(frames[1].code, 52);
        EXPECT_EQ(sim_->TimerIds(Dev(2)), (std::vector<std::uint32_t>{4}));

        // The wall's cards: told to the lower of its two boxes only, then read from both.
        // Each card is "mfcardid" holding "id", with "ip" beside it.
        const std::wstring cards = L"<VResource><data><id>5</id><list><item><mfcardid><id>MF-1</id></mfcardid><ip>" +
                                   WDev(2) + L"</ip></item></list></data></VResource>";
        EXPECT_EQ(m.SetMfCardOption(wall, L"MF-1", WDev(2), Item(L"AddWallMFCard", cards), record), Result(0));
        ASSERT_EQ(Sent(28).size(), 1u);
        EXPECT_EQ(Sent(28).front().device, std::min(Dev(0), Dev(1)));
        EXPECT_EQ(record.oid, L"LED Wall");
        LED_WALL_MFCARDS second;
        second.id = 5;
        second.list = {{L"MF-2", L"10.0.0.9"}};
        ASSERT_TRUE(CLEDProtocol::GetInstance().AddWallMFCard(std::max(WDev(0), WDev(1)), 5, second));
        // The answer is the wall's record: its number, then the cards of both
        // boxes, as the simulated boxes hold them (the first one's as told above).
        EXPECT_EQ(m.GetMfCardOption(wall, L"MF-1", WDev(2), Item(L"GetWallMFCard"), answer, params, record), Result(0));
        LED_WALL_MFCARDS read;
        ReadDocument(answer.value, [&](Node &n) { Read(n, read); });
        EXPECT_EQ(read.id, wall.number) << answer.value;
        EXPECT_EQ(read.list, (std::list<LED_MFCARD_INFO>{{L"MF-1", WDev(2)}, {L"MF-2", L"10.0.0.9"}})) << answer.value;
    });
}

// ---- network walls ------------------------------------------------------------------------

TEST_F(LedCardOptions, ABrightnessReadAnsweredOnlyByTheBackupOnTheOtherChannel)
{
    InLib([&] {
        sim_->RefuseCard(Dev(0), kCard1, ledsim::kAnyChannel);
        sim_->RefuseCard(Dev(1), kCard1, 0);
        sim_->SetCardData(Dev(1), kCard1, 501, U16(40));
        std::list<DEVICE_OPTION_RESULT> values;
        std::list<OpStatTree> results;
        EXPECT_EQ(m.GetNetworkOption(TwoBoxWall(), {L"GetBrightnesspct", L"Unknown"}, L"LED1", values, results),
                  Result(0));
        // Both channels of each box; the boxes are asked at once, so only
        // each box's own order is fixed: the backup answered on its second.
        const auto reads = Sent(501);
        ASSERT_EQ(reads.size(), 4u);
        std::vector<ledsim::Frame> backupReads;
        std::copy_if(reads.begin(), reads.end(), std::back_inserter(backupReads),
                     [&](const ledsim::Frame &f) { return f.device == Dev(1); });
        ASSERT_EQ(backupReads.size(), 2u);
        EXPECT_EQ(LedSimulator::U32(backupReads[0].payload, 40), 0u);
        EXPECT_EQ(LedSimulator::U32(backupReads[1].payload, 40), 1u);
        ASSERT_EQ(values.size(), 1u);
        EXPECT_EQ(values.front().option.front().value, L"40");
        EXPECT_EQ(results.front().subroutine.size(), 2u);

        // Neither box answers: the brightness read fails.
        sim_->RefuseCard(Dev(1), kCard1, 1);
        values.clear();
        results.clear();
        EXPECT_EQ(m.GetNetworkOption(TwoBoxWall(), {L"GetBrightnesspct"}, L"LED1", values, results), Result(2));
        EXPECT_EQ(results.front().subroutine.front().status, Result(0x2004, 0xA0003));
    });
}

// A box whose answer carries no value (a success status and nothing after
// it) has not reported the wall's state: the read fails on every route
// instead of answering a brightness or test picture of 0; a fresh card
// reports its own.
TEST_F(LedCardOptions, AReadAnsweredWithoutItsValueFailsInsteadOfReadingZero)
{
    InLib([&] {
        for (int host : {0, 1}) {
            sim_->SetCardData(Dev(host), kCard1, 501, {});
            sim_->SetCardData(Dev(host), kCard1, 506, {0x01});
        }
        std::list<DEVICE_OPTION_RESULT> values;
        std::list<OpStatTree> results;
        EXPECT_EQ(m.GetNetworkOption(TwoBoxWall(), {L"GetBrightnesspct", L"GetTestPattern", L"GetBlankScreen"}, L"LED1",
                                     values, results),
                  Result(2));
        ASSERT_EQ(results.front().subroutine.size(), 3u);
        for (const auto &r : results.front().subroutine)
            EXPECT_NE(StatusOf(r.status), 0u) << std::string(r.action.begin(), r.action.end());
        ASSERT_EQ(values.size(), 1u);
        for (const auto &v : values.front().option)
            EXPECT_EQ(v.value, L"") << "no made-up value";

        // The second card was never set: it reports what it shows.
        sim_->AddCard(Dev(0), 0x77);
        LED_WALL_INFO fresh = TwoBoxWall();
        fresh.recvcards.front().recvcardId = 0x77;
        fresh.recvcards.front().backupSender = {};
        values.clear();
        results.clear();
        EXPECT_EQ(m.GetNetworkOption(fresh, {L"GetBrightnesspct", L"GetTestPattern"}, L"LED1", values, results),
                  Result(0));
        ASSERT_EQ(values.size(), 1u);
        ASSERT_EQ(values.front().option.size(), 2u);
        EXPECT_EQ(values.front().option.front().value, L"100");
        EXPECT_EQ(values.front().option.back().value, L"0");
    });
}

// A box that leaves an exchange unanswered for the whole wait is silent for
// as long again: its other channel, the rest of the request and a setting
// right after send it nothing and fail at once, the silence their reason; a
// box that answers within the wait, however slowly, is read; once the box
// answers again and the wait has passed, it is asked again.
TEST_F(LedCardOptions, ASilentBoxIsWaitedForOnceAndItsSilenceIsTheReason)
{
    constexpr int kWaitMs = 400;
    CLEDProtocol &protocol = CLEDProtocol::GetInstance();
    protocol.SetTimeoutsForTests(kWaitMs, 5000);
    auto framesTo = [&](int host) {
        const auto frames = sim_->Frames();
        return std::count_if(frames.begin(), frames.end(), [&](const ledsim::Frame &f) { return f.device == Dev(host); });
    };
    InLib([&] {
        ledsim::Faults silent;
        silent.delayMs = 60000;
        ledsim::Faults slow;
        slow.delayMs = kWaitMs / 4;
        sim_->SetFaults(Dev(0), silent);
        sim_->SetFaults(Dev(1), slow);
        sim_->SetCardData(Dev(1), kCard1, 501, U16(40));
        std::list<DEVICE_OPTION_RESULT> values;
        std::list<OpStatTree> results;
        // The main box waited for once (its other channel not asked), the
        // slow backup read.
        {
            const SilenceScope request;
            EXPECT_EQ(m.GetNetworkOption(TwoBoxWall(), {L"GetBrightnesspct"}, L"LED1", values, results), Result(0));
        }
        ASSERT_EQ(values.size(), 1u);
        EXPECT_EQ(values.front().option.front().value, L"40");
        EXPECT_EQ(framesTo(0), 1);
        EXPECT_TRUE(protocol.IsSilent(WDev(0)));
        EXPECT_FALSE(protocol.IsSilent(WDev(1)));

        // Both silent: every value fails with the silence, and no box gets
        // more than the one question it left unanswered, however long the
        // request waits for the other.
        sim_->SetFaults(Dev(1), silent);
        sim_->ClearLog();
        values.clear();
        results.clear();
        {
            const SilenceScope request;
            EXPECT_EQ(m.GetNetworkOption(TwoBoxWall(),
                                         {L"GetBrightnesspct", L"GetTestPattern", L"GetBlankScreen", L"GetFreeze"},
                                         L"LED1", values, results),
                      Result(2));
        }
        EXPECT_LE(framesTo(0), 1);
        EXPECT_LE(framesTo(1), 1);
        ASSERT_EQ(results.size(), 1u);
        ASSERT_EQ(results.front().subroutine.size(), 4u);
        for (const auto &r : results.front().subroutine)
            EXPECT_EQ(r.status, Result(kStatusSilent)) << std::string(r.action.begin(), r.action.end());

        // A brightness right after: nothing reaches a card, the silence is said.
        sim_->ClearLog();
        results.clear();
        {
            const SilenceScope request;
            EXPECT_EQ(m.SetNetworkOption(TwoBoxWall(), {Item(L"Brightnesspct", L"42")}, results), Result(2));
        }
        EXPECT_LE(framesTo(0), 1);
        EXPECT_LE(framesTo(1), 1);
        for (const ledsim::Frame &f : sim_->Frames())
            EXPECT_FALSE(f.code >= 200 && f.code <= 217) << "a card setting " << f.code << " was sent";
        ASSERT_EQ(results.size(), 1u);
        ASSERT_EQ(results.front().subroutine.size(), 1u);
        const OpStatTree &why = results.front().subroutine.front();
        EXPECT_EQ(why.status, Result(kStatusSilent));
        EXPECT_NE(why.reason.find(WDev(0) + L" did not answer in time"), std::wstring::npos)
            << std::string(why.reason.begin(), why.reason.end());

        // Answering again: asked again once the wait has passed.
        sim_->SetFaults(Dev(0), {});
        sim_->SetFaults(Dev(1), {});
        EXPECT_TRUE(Eventually([&] { return !protocol.IsSilent(WDev(0)) && !protocol.IsSilent(WDev(1)); }));
        values.clear();
        results.clear();
        EXPECT_EQ(m.GetNetworkOption(TwoBoxWall(), {L"GetBrightnesspct"}, L"LED1", values, results), Result(0));
    });
}

// A wall whose routes pass through two silent boxes waits once, not once
// per box: the first card's main and backup box are read at once, and a
// setting goes to both boxes at once; each box is asked one question, and
// the answer names both boxes as silent. One after the other, the two
// waits would add up to two bounds.
TEST_F(LedCardOptions, TwoSilentBoxesAreAskedAtOnceAndBothAreNamedWithinOneWait)
{
    constexpr int kWaitMs = 1500;
    CLEDProtocol &protocol = CLEDProtocol::GetInstance();
    protocol.SetTimeoutsForTests(kWaitMs, 5000);
    auto framesTo = [&](int host) {
        const auto frames = sim_->Frames();
        return std::count_if(frames.begin(), frames.end(), [&](const ledsim::Frame &f) { return f.device == Dev(host); });
    };
    using Clock = std::chrono::steady_clock;
    auto msSince = [](Clock::time_point start) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    InLib([&] {
        ledsim::Faults silent;
        silent.delayMs = 60000;
        sim_->SetFaults(Dev(0), silent);
        sim_->SetFaults(Dev(1), silent);

        // The read through the first card: its main box and its backup.
        std::list<DEVICE_OPTION_RESULT> values;
        std::list<OpStatTree> results;
        Clock::time_point start = Clock::now();
        {
            const SilenceScope request;
            EXPECT_EQ(m.GetNetworkOption(TwoBoxWall(), {L"GetBrightnesspct"}, L"LED1", values, results), Result(2));
        }
        EXPECT_LT(msSince(start), 2 * kWaitMs) << "the two boxes were waited for one after the other";
        EXPECT_EQ(framesTo(0), 1);
        EXPECT_EQ(framesTo(1), 1);
        ASSERT_EQ(results.size(), 1u);
        ASSERT_EQ(results.front().subroutine.size(), 1u);
        EXPECT_EQ(results.front().subroutine.front().status, Result(kStatusSilent));

        // A test picture for the whole wall once the marks have passed: both
        // boxes asked afresh, at once, each named.
        EXPECT_TRUE(Eventually([&] { return !protocol.IsSilent(WDev(0)) && !protocol.IsSilent(WDev(1)); }));
        sim_->ClearLog();
        results.clear();
        start = Clock::now();
        {
            const SilenceScope request;
            EXPECT_EQ(m.SetNetworkOption(TwoBoxWall(), {Item(L"TestPattern", L"3")}, results), Result(2));
        }
        EXPECT_LT(msSince(start), 2 * kWaitMs) << "the two boxes were waited for one after the other";
        EXPECT_EQ(framesTo(0), 1) << "the silent box's other channel is not asked";
        EXPECT_EQ(framesTo(1), 1);
        ASSERT_EQ(results.size(), 1u);
        std::vector<std::wstring> named;
        for (const OpStatTree &why : results.front().subroutine) {
            EXPECT_EQ(why.status, Result(kStatusSilent)) << std::string(why.reason.begin(), why.reason.end());
            named.push_back(why.reason);
        }
        ASSERT_EQ(named.size(), 2u);
        EXPECT_NE(named[0].find(WDev(0) + L" did not answer in time"), std::wstring::npos);
        EXPECT_NE(named[1].find(WDev(1) + L" did not answer in time"), std::wstring::npos);
        sim_->SetFaults(Dev(0), {});
        sim_->SetFaults(Dev(1), {});
    });
}

// A freeze and its start in step on a wall of two boxes: the first box
// answers the freeze and falls silent before the start, the second is
// silent from the start. One after the other the two waits would add up to
// two bounds; the request's deadline ends the start's wait instead. The
// answer names both boxes: the second silent on the freeze, the first late
// for the start it was sent.
TEST_F(LedCardOptions, AFreezeWhoseBoxesFallSilentAtDifferentStepsAnswersWithinTheRequestsDeadline)
{
    constexpr int kWaitMs = 2000, kDeadlineMs = 2500;
    CLEDProtocol &protocol = CLEDProtocol::GetInstance();
    protocol.SetTimeoutsForTests(kWaitMs, 5000);
    protocol.SetRequestDeadlineForTests(kDeadlineMs);
    using Clock = std::chrono::steady_clock;
    InLib([&] {
        ledsim::Faults answersOnce, answersNone;
        answersOnce.answerFirst = 1;
        answersNone.answerFirst = 0;
        sim_->SetFaults(Dev(0), answersOnce);
        sim_->SetFaults(Dev(1), answersNone);
        sim_->ClearLog();
        std::list<OpStatTree> results;
        const Clock::time_point start = Clock::now();
        {
            const SilenceScope request;
            EXPECT_EQ(m.SetNetworkOption(TwoBoxWall(), {Item(L"SetFreeze", L"1")}, results), Result(2));
        }
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_LT(took, 2 * kWaitMs) << "each box was waited its whole bound, one after the other";
        EXPECT_EQ(Sent(101).size(), 2u) << "the freeze went to both boxes";
        ASSERT_EQ(Sent(114).size(), 1u) << "the start was sent to the first box";
        EXPECT_EQ(Sent(114).front().device, Dev(0));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front().status, Result(1)) << "one box froze";
        std::map<std::wstring, OpStatTree> named; // by command
        for (const OpStatTree &why : results.front().subroutine)
            named[why.action] = why;
        ASSERT_EQ(named.count(L"SetFreeze"), 1u);
        ASSERT_EQ(named.count(L"StartSync"), 1u);
        EXPECT_EQ(named[L"SetFreeze"].status, Result(kStatusSilent));
        EXPECT_EQ(named[L"SetFreeze"].reason, L"The sending box " + WDev(1) + L" did not answer in time.");
        EXPECT_EQ(named[L"StartSync"].status, Result(kStatusOutOfTime));
        EXPECT_EQ(named[L"StartSync"].reason,
                  L"The sending box " + WDev(0) + L" did not answer all of the request in time.");
        // Late is not silent: the first box was not given its whole wait.
        EXPECT_FALSE(protocol.IsSilent(WDev(0)));
        sim_->SetFaults(Dev(0), {});
        sim_->SetFaults(Dev(1), {});
    });
}

// A box that answers every read slowly, within its own bound: the opening
// reads of the wall's values take one exchange each, and the request's
// deadline ends them. The reads answered before it keep their values; the
// one whose wait it cut and the ones after it fail with the deadline's
// status, naming the box, and nothing more is sent to it.
TEST_F(LedCardOptions, SlowAnswersEndAtTheRequestsDeadlineAndTheRestFailsAtOnceNamingTheBox)
{
    constexpr int kWaitMs = 3000, kDeadlineMs = 2000, kSlowMs = 800;
    CLEDProtocol &protocol = CLEDProtocol::GetInstance();
    protocol.SetTimeoutsForTests(kWaitMs, 5000);
    protocol.SetRequestDeadlineForTests(kDeadlineMs);
    using Clock = std::chrono::steady_clock;
    InLib([&] {
        LED_WALL_INFO wall = TwoBoxWall();
        wall.recvcards.front().backupSender = {};
        ledsim::Faults slow;
        slow.delayMs = kSlowMs;
        sim_->SetFaults(Dev(0), slow);
        sim_->SetCardData(Dev(0), kCard1, 501, U16(40));
        sim_->ClearLog();
        std::list<DEVICE_OPTION_RESULT> values;
        std::list<OpStatTree> results;
        const Clock::time_point start = Clock::now();
        {
            const SilenceScope request;
            EXPECT_EQ(m.GetNetworkOption(wall,
                                         {L"GetBrightnesspct", L"GetTestPattern", L"GetBlankScreen", L"GetFreeze"},
                                         L"LED1", values, results),
                      Result(1));
        }
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_LT(took, 3 * kSlowMs) << "the reads went on past the deadline";
        EXPECT_EQ(sim_->Frames().size(), 3u) << "nothing is sent once the deadline has passed";
        ASSERT_EQ(results.size(), 1u);
        const std::vector<OpStatTree> reads(results.front().subroutine.begin(), results.front().subroutine.end());
        ASSERT_EQ(reads.size(), 4u);
        EXPECT_EQ(reads[0].status, Result(0));
        EXPECT_EQ(reads[1].status, Result(0));
        for (std::size_t i : {2u, 3u}) {
            EXPECT_EQ(reads[i].status, Result(kStatusOutOfTime)) << i;
            EXPECT_EQ(reads[i].reason, L"The sending box " + WDev(0) + L" did not answer all of the request in time.")
                << i;
        }
        ASSERT_EQ(values.size(), 1u);
        EXPECT_EQ(values.front().option.front().value, L"40") << "what was read before the deadline is kept";
        EXPECT_FALSE(protocol.IsSilent(WDev(0))) << "a box answering within its bound is never silent";
        sim_->SetFaults(Dev(0), {});
    });
}

// A box connected again is read at once: the reconnect ends its silence
// mark, so it is not answered "silent" for what is left of the mark.
TEST_F(LedCardOptions, AReconnectedBoxIsReadAtOnceNotAnsweredSilent)
{
    constexpr int kWaitMs = 3000; // the mark lasts as long again
    CLEDProtocol &protocol = CLEDProtocol::GetInstance();
    protocol.SetTimeoutsForTests(kWaitMs, 5000);
    InLib([&] {
        LED_WALL_INFO wall = TwoBoxWall();
        wall.recvcards.front().backupSender = {};
        ledsim::Faults silent;
        silent.delayMs = 60000;
        sim_->SetFaults(Dev(0), silent);
        sim_->SetCardData(Dev(0), kCard1, 501, U16(40));
        std::list<DEVICE_OPTION_RESULT> values;
        std::list<OpStatTree> results;
        EXPECT_EQ(m.GetNetworkOption(wall, {L"GetBrightnesspct"}, L"LED1", values, results), Result(2));
        ASSERT_TRUE(protocol.IsSilent(WDev(0)));

        // Back, and connected again while the mark still holds.
        sim_->SetFaults(Dev(0), {});
        ASSERT_TRUE(protocol.Connect(1, WDev(0), true));
        EXPECT_FALSE(protocol.IsSilent(WDev(0)));
        sim_->ClearLog();
        values.clear();
        results.clear();
        EXPECT_EQ(m.GetNetworkOption(wall, {L"GetBrightnesspct"}, L"LED1", values, results), Result(0));
        ASSERT_EQ(values.size(), 1u);
        EXPECT_EQ(values.front().option.front().value, L"40");
        EXPECT_EQ(Sent(501).size(), 1u) << "the box was asked";
    });
}

TEST_F(LedCardOptions, BlankScreenSetsTheColourBitThenBrightnessOnEveryConnection)
{
    InLib([&] {
        LED_WALL_INFO wall = TwoBoxWall();
        // A second route with the same identifier and channel: one connection.
        wall.recvcards.back().backupSender = {L"S-2", WDev(0), 0};
        sim_->SetCardData(Dev(0), kCard1, 513, Bytes{0x05});
        std::list<OpStatTree> results;
        EXPECT_EQ(m.SetNetworkOption(wall, {Item(L"BlankScreen", L"0")}, results), Result(0));
        const auto enables = Sent(214);
        ASSERT_EQ(enables.size(), 2u); // (S-1, 0) and (S-2, 0), the latter at its first route's address
        // The boxes are asked at once: which frame came first is not fixed.
        std::vector<std::string> devices{enables[0].device, enables[1].device};
        std::vector<std::string> boxes{Dev(0), Dev(1)};
        std::sort(devices.begin(), devices.end());
        std::sort(boxes.begin(), boxes.end());
        EXPECT_EQ(devices, boxes);
        for (const auto &f : enables) {
            EXPECT_EQ(f.payload.back(), 0x0D);
            EXPECT_EQ(LedSimulator::U32(f.payload, 44), 0xFFFFFFFFu); // every card
        }
        const auto brightness = Sent(201);
        ASSERT_EQ(brightness.size(), 2u);
        for (const auto &f : brightness)
            EXPECT_EQ(LedSimulator::U16(f.payload, 52), 0u);
        EXPECT_EQ(sim_->Frames().front().code, 513);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front().oid, L"LED Wall");
        EXPECT_EQ(results.front().type, 7);
    });
}

TEST_F(LedCardOptions, CubePowerThroughTheWallsMultifunctionCards)
{
    InLib([&] {
        const LED_WALL_INFO wall = TwoBoxWall();
        std::list<OpStatTree> results;
        // No card listed by the wall's boxes.
        EXPECT_EQ(m.SetNetworkOption(wall, {Item(L"CubePower", L"ON")}, results), Result(2));
        ASSERT_EQ(results.front().subroutine.size(), 1u);
        EXPECT_EQ(results.front().subroutine.front().status, Result(22));

        // Anything but exactly "ON" or "OFF" switches nothing.
        results.clear();
        sim_->ClearLog();
        EXPECT_EQ(m.SetNetworkOption(wall, {Item(L"CubePower", L"on")}, results), Result(2));
        EXPECT_EQ(results.front().status, Result(13));
        EXPECT_TRUE(sim_->Frames().empty());

        LED_WALL_MFCARDS cards;
        cards.id = 5;
        cards.list = {{L"MF-1", WDev(2)}};
        ASSERT_TRUE(CLEDProtocol::GetInstance().AddWallMFCard(WDev(0), 5, cards));
        sim_->SetQueryData(Dev(2), 451, {2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0});
        results.clear();
        sim_->ClearLog();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(m.SetNetworkOption(wall, {Item(L"CubePower", L"ON")}, results), Result(0));
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(Sent(451).size(), 1u);
        EXPECT_EQ(sim_->SwitchStates(Dev(2)), (std::map<std::uint32_t, std::uint32_t>{{1, 1}, {2, 1}}));
        // Two switches, one interval between them.
        EXPECT_GE(elapsed, std::chrono::milliseconds(SdkFrame::Get().Settings().switchInterval));
        EXPECT_TRUE(results.front().subroutine.empty());

        // The pause between switches is the settings' pacing, not a wait for
        // a box: it moves the request's deadline on, so a deadline shorter
        // than the pacing still switches every switch.
        ASSERT_GT(SdkFrame::Get().Settings().switchInterval, 300);
        CLEDProtocol::GetInstance().SetRequestDeadlineForTests(300);
        results.clear();
        {
            const SilenceScope request;
            EXPECT_EQ(m.SetNetworkOption(wall, {Item(L"CubePower", L"OFF")}, results), Result(0));
        }
        EXPECT_EQ(sim_->SwitchStates(Dev(2)), (std::map<std::uint32_t, std::uint32_t>{{1, 0}, {2, 0}}));
        EXPECT_TRUE(results.front().subroutine.empty());
    });
}

// The switches a wall's cards announce bound the power command's pacing: a
// wall of more than kMaxPowerSwitches (here two cards together, each within
// the bound) is refused with words saying so, and no switch is switched.
TEST_F(LedCardOptions, CubePowerOfAWallAnnouncingTooManySwitchesIsRefusedAndSwitchesNothing)
{
    InLib([&] {
        const LED_WALL_INFO wall = TwoBoxWall();
        LED_WALL_MFCARDS cards;
        cards.id = 5;
        cards.list = {{L"MF-1", WDev(2)}, {L"MF-2", WDev(2)}};
        ASSERT_TRUE(CLEDProtocol::GetInstance().AddWallMFCard(WDev(0), 5, cards));
        auto announce = [&](std::uint32_t count) {
            std::vector<std::uint8_t> data;
            auto put = [&](std::uint32_t v) {
                for (int b = 0; b < 4; ++b)
                    data.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
            };
            put(count);
            for (std::uint32_t i = 1; i <= count; ++i)
                put(i);
            sim_->SetQueryData(Dev(2), 451, data);
        };
        const auto half = static_cast<std::uint32_t>(kMaxPowerSwitches / 2);
        // Two cards of half the bound and one more each (the simulator
        // answers both cards alike): past the bound together.
        announce(half + 1);
        std::list<OpStatTree> results;
        sim_->ClearLog();
        {
            const SilenceScope request;
            EXPECT_EQ(m.SetNetworkOption(wall, {Item(L"CubePower", L"ON")}, results), Result(2));
        }
        EXPECT_TRUE(Sent(51).empty()) << "a switch was switched";
        EXPECT_TRUE(sim_->SwitchStates(Dev(2)).empty());
        ASSERT_EQ(results.size(), 1u);
        ASSERT_EQ(results.front().subroutine.size(), 1u);
        const OpStatTree &power = results.front().subroutine.front();
        ASSERT_EQ(power.subroutine.size(), 1u);
        EXPECT_EQ(power.subroutine.front().reason,
                  L"The wall's multifunction cards announce " + std::to_wstring(2 * (half + 1)) +
                      L" power switches, more than the " + std::to_wstring(kMaxPowerSwitches) +
                      L" one power command switches: nothing was switched.");

    });
}

// A freeze reaches every box of the wall: its answer is every box's, not the
// last one's; a key no box has sets nothing and fails.
TEST_F(LedCardOptions, AFreezeAnswersForEveryBoxAndAnUnknownKeyFails)
{
    InLib([&] {
        const LED_WALL_INFO wall = TwoBoxWall();
        ledsim::Faults refuse;
        refuse.failIf = [](const ledsim::Frame &f) { return f.code == 101; };
        refuse.failStatus = 7;
        struct Case {
            const char *what;
            bool firstRefuses, secondRefuses;
            TVKRESULT expected;
        } cases[] = {
            {"both froze", false, false, Result(0)},
            {"the first box refused, the last froze", true, false, Result(1)},
            {"the last box refused", false, true, Result(1)},
            {"no box froze", true, true, Result(2)}, // stands for the boxes' own failure
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            sim_->SetFaults(Dev(0), c.firstRefuses ? refuse : ledsim::Faults{});
            sim_->SetFaults(Dev(1), c.secondRefuses ? refuse : ledsim::Faults{});
            sim_->ClearLog();
            std::list<OpStatTree> results;
            const TVKRESULT overall = m.SetNetworkOption(wall, {Item(L"SetFreeze", L"1")}, results);
            EXPECT_EQ(Sent(101).size(), 2u) << "the freeze went to both boxes";
            ASSERT_EQ(results.size(), 1u);
            if (c.firstRefuses && c.secondRefuses) {
                EXPECT_NE(StatusOf(results.front().status), 0u);
                EXPECT_NE(StatusOf(results.front().status), 1u) << "no box froze: the boxes' failure";
            } else {
                EXPECT_EQ(results.front().status, c.expected);
            }
            EXPECT_EQ(overall, c.expected == Result(0) ? Result(0) : Result(2));
        }
        // Both boxes froze, but the start that brings them in step was refused.
        ledsim::Faults refuseSync;
        refuseSync.failIf = [](const ledsim::Frame &f) { return f.code == 114; };
        refuseSync.failStatus = 7;
        sim_->SetFaults(Dev(0), refuseSync);
        sim_->SetFaults(Dev(1), refuseSync);
        sim_->ClearLog();
        {
            std::list<OpStatTree> results;
            EXPECT_EQ(m.SetNetworkOption(wall, {Item(L"SetFreeze", L"1")}, results), Result(2));
            EXPECT_EQ(Sent(101).size(), 2u);
            EXPECT_EQ(Sent(114).size(), 1u) << "the start was asked for";
            ASSERT_EQ(results.size(), 1u);
            EXPECT_NE(StatusOf(results.front().status), 0u) << "a freeze whose start was refused is not done";
        }
        sim_->SetFaults(Dev(0), {});
        sim_->SetFaults(Dev(1), {});
        sim_->ClearLog();
        std::list<OpStatTree> results;
        EXPECT_EQ(m.SetNetworkOption(wall, {Item(L"TestPattern", L"1"), Item(L"NoSuchKey", L"1")}, results), Result(1));
        ASSERT_EQ(results.size(), 2u);
        EXPECT_EQ(results.back().status, Result(13));
    });
}
