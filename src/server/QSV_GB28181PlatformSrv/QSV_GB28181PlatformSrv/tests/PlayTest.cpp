// Media play, plain and decoder form, against simulated lower platforms:
// the offers byte for byte, ACK and BYE, stops, failures and time-outs.
#include "GbTestSupport.h"

#include <algorithm>
#include <cstdlib>

using namespace gbtest;

namespace {

const std::string kCh1 = "34020000001320000001";
const std::string kCh2 = "34020000001320000002";

// The address and port are where the requester wants the media; they reappear in the offer's c=
// and m= lines. Tests that play one channel twice pass another port, which does not make it
// another play.
gbps::PlayParam Param(const std::string &channel, std::uint16_t port = 40000)
{
    return gbps::PlayParam{W(channel), L"127.0.0.1", port};
}

// Each test drives the server against one or more simulators and judges it by the requests they
// recorded. sim_ is null until StartWithSim runs; tests that call StartServer themselves use their
// own references from AddSim instead.
class PlayTest : public GbFixture {
protected:
    // The invite mode is chosen before the platform is configured and any play starts, so the
    // first INVITE already meets the wanted behaviour. With Manual the call stays open until the
    // test calls AnswerInvite.
    void StartWithSim(gbsim::InviteMode mode = gbsim::InviteMode::Answer200)
    {
        StartServer();
        sim_ = &AddSim(kSub1);
        sim_->SetInviteMode(mode);
        Configure(*sim_);
    }
    // Index counts the recorded INVITEs from zero. An index past the end gives an empty string, so
    // a missing INVITE shows up as a failed comparison and not as an out-of-range access.
    std::string InviteCallId(std::size_t index)
    {
        auto invites = sim_->Requests("INVITE");
        return index < invites.size() ? invites[index].callId : std::string();
    }
    // The platform record of a simulated decoder at 127.0.0.1.
    std::shared_ptr<V3RD_RESOURCE_SERVER> DecoderRecord(const gbsim::LowerPlatformSim &decoder,
                                                        const std::string &decoderId)
    {
        // Ports go in as text because the extra fields hold wide strings. Tests add the optional
        // fields "channel1" and "MediaIP" to the returned record themselves, before passing it to
        // AddSubPlatform.
        auto record = std::make_shared<V3RD_RESOURCE_SERVER>();
        record->oid = L"decoder-record";
        record->model = L"GB28181Decoder";
        record->extra[L"DecoderID"] = W(decoderId);
        record->extra[L"DecoderIP"] = L"127.0.0.1";
        record->extra[L"SubPort"] = std::to_wstring(decoder.LocalPort());
        record->extra[L"GBID"] = W(kGbId);
        record->extra[L"GBIP"] = L"127.0.0.1";
        record->extra[L"GBPort"] = std::to_wstring(sip_->SipPort());
        record->extra[L"bQueryCatalog"] = L"0";
        return record;
    }
    gbsim::LowerPlatformSim *sim_ = nullptr;
};

TEST_F(PlayTest, FirstPlaySendsTheOfferWrittenByHandAndAcknowledgesThe200)
{
    StartWithSim();
    ASSERT_EQ(sip_->Play(7, W(kSub1), Param(kCh1)), 0);
    // Play returns before the call is set up. The ACK is the last message of the handshake, so
    // once it is here the INVITE is on record and element 0 can be read.
    ASSERT_TRUE(sim_->WaitFor("ACK", 1));
    const auto invite = sim_->Requests("INVITE")[0];
    // The expected stream number is the first of the counter, 100000001; the second play below
    // must get 100000002.
    EXPECT_EQ(invite.body, GoldenOffer("127.0.0.1", 40000, "RTP/AVP", "100000001"));
    // The length counts the terminating zero of the offer.
    const auto lengthAt = invite.raw.find("Content-Length:");
    ASSERT_NE(lengthAt, std::string::npos);
    // Fifteen is the length of "Content-Length:". strtoul skips the blank after it and stops at
    // the line end, which leaves the bare number to compare with the bytes received.
    EXPECT_EQ(std::strtoul(invite.raw.c_str() + lengthAt + 15, nullptr, 10), invite.body.size());
    EXPECT_EQ(invite.body.back(), '\0');
    EXPECT_EQ(invite.contentType, "application/sdp");
    EXPECT_EQ(invite.requestUri, "sip:" + kCh1 + "@127.0.0.1:" + std::to_string(sim_->LocalPort()));
    EXPECT_EQ(invite.to, "<sip:" + kCh1 + "@127.0.0.1:" + std::to_string(sim_->LocalPort()) + ">");
    // rfind with start position 0 can match only at the front, so this is a prefix test. The tag
    // value after it differs from call to call and is left out of the comparison.
    EXPECT_EQ(invite.from.rfind("<sip:34020000002000000001@127.0.0.1:" + std::to_string(sip_->SipPort()) + ">;tag=", 0),
              0u)
        << invite.from;
    // Both halves of the subject end in the same 20-digit serial, which starts at 0 and rises by
    // one per INVITE: the second play below shows ...0001 on each side.
    EXPECT_EQ(invite.subject, kCh1 + ":00000000000000000000,34020000002000000001:00000000000000000000");
    EXPECT_NE(invite.raw.find("eXosip/4.1.0"), std::string::npos) << invite.raw;

    ASSERT_EQ(sip_->Play(7, W(kSub1), Param(kCh2, 40002)), 0);
    ASSERT_TRUE(sim_->WaitFor("ACK", 2));
    const auto second = sim_->Requests("INVITE")[1];
    EXPECT_EQ(second.subject, kCh2 + ":00000000000000000001,34020000002000000001:00000000000000000001");
    EXPECT_EQ(second.body, GoldenOffer("127.0.0.1", 40002, "RTP/AVP", "100000002"));
    EXPECT_EQ(sim_->Requests("ACK")[0].callId, invite.callId);
    // One requester may hold plays of several channels, since the play key joins requester and
    // channel. The second Play therefore adds a record and ends nothing.
    EXPECT_EQ(sip_->PlayCount(), 2u);
    gbps::PlayRecord record;
    ASSERT_TRUE(sip_->GetPlay(gbps::MakePlayKey(7, kCh1), record));
    EXPECT_GT(record.dialogId, 0);
    // Answered calls leave the call table.
    EXPECT_TRUE(sim_->WaitUntil([] { return gbps::SIP_GB28181::CallTableSize() == 0; }, 5s));
}

TEST_F(PlayTest, SsrcWrapsAfter999999999)
{
    StartWithSim();
    // The value set here is the next one handed out, not the last one used. The first play gets
    // 999999999 and the second starts over at 100000001; the offer writes both with a leading 0,
    // to ten digits.
    gbps::SIP_GB28181::SetSsrcCounter(999999999);
    ASSERT_EQ(sip_->Play(1, W(kSub1), Param(kCh1)), 0);
    ASSERT_EQ(sip_->Play(1, W(kSub1), Param(kCh2)), 0);
    ASSERT_TRUE(sim_->WaitFor("INVITE", 2));
    EXPECT_NE(sim_->Requests("INVITE")[0].body.find("y=0999999999\r\n"), std::string::npos);
    EXPECT_NE(sim_->Requests("INVITE")[1].body.find("y=0100000001\r\n"), std::string::npos);
}

TEST_F(PlayTest, InviteTypeChoosesTheTransportText)
{
    StartServer();
    auto &sim = AddSim(kSub1);
    struct Case {
        const wchar_t *inviteType;
        // The match is exact and case matters: "UDP" alone selects RTP/AVP, while "udp" and an
        // empty setting both fall to tcp. The leading blank ties the text to its place after the
        // port in the m= line.
        const char *transport;
    } cases[] = {{L"UDP", " RTP/AVP 96"}, {L"TCP", " tcp 96"}, {L"udp", " tcp 96"}, {L"", " tcp 96"}};
    std::size_t n = 0;
    for (const Case &c : cases) {
        // Adding a record under the same platform ID again puts the new InviteType into force for
        // the next play, so one simulator serves all four cases.
        auto record = RecordFor(sim);
        record->extra[L"InviteType"] = c.inviteType;
        sip_->AddSubPlatform(record);
        // The counter doubles as requester number. A fresh requester gives a fresh play key, so no
        // earlier play is replaced and the INVITE of case n is element n - 1.
        ASSERT_EQ(sip_->Play(static_cast<gbps::RequesterId>(++n), W(kSub1), Param(kCh1)), 0);
        ASSERT_TRUE(sim.WaitFor("INVITE", n));
        EXPECT_NE(sim.Requests("INVITE")[n - 1].body.find(c.transport), std::string::npos) << c.transport;
    }
}

TEST_F(PlayTest, SecondPlayOfTheSameChannelEndsTheFirstBeforeTheNewInvite)
{
    StartWithSim();
    ASSERT_EQ(sip_->Play(3, W(kSub1), Param(kCh1)), 0);
    ASSERT_TRUE(sim_->WaitFor("ACK", 1));
    const std::string first = InviteCallId(0);
    ASSERT_EQ(sip_->Play(3, W(kSub1), Param(kCh1, 40010)), 0);
    ASSERT_TRUE(sim_->WaitFor("ACK", 2));
    ASSERT_TRUE(sim_->WaitFor("BYE", 1));
    const auto all = sim_->AllRequests();
    // The full request list keeps the order of arrival across methods, which the lists per method
    // cannot show. The new INVITE is told from the first by its Call-ID.
    auto byeAt = std::find_if(all.begin(), all.end(), [&](auto &r) { return r.method == "BYE"; });
    auto secondInvite = std::find_if(all.begin(), all.end(), [&](auto &r) {
        return r.method == "INVITE" && r.callId != first;
    });
    ASSERT_NE(byeAt, all.end());
    EXPECT_EQ(byeAt->callId, first);
    // The old stream must be ended before the new one is asked for; comparing the two positions in
    // the list proves that order.
    EXPECT_LT(byeAt - all.begin(), secondInvite - all.begin());
    // Both plays share the key of requester 3 and this channel, so the second record takes the
    // place of the first.
    EXPECT_EQ(sip_->PlayCount(), 1u);
}

TEST_F(PlayTest, UnPlayAndUnPlayAll)
{
    StartWithSim();
    // The order of these three plays fixes the indexes used below: call 0 is requester 1 on
    // channel 1, call 1 is requester 1 on channel 2, call 2 is requester 2 on channel 1.
    ASSERT_EQ(sip_->Play(1, W(kSub1), Param(kCh1)), 0);
    ASSERT_EQ(sip_->Play(1, W(kSub1), Param(kCh2)), 0);
    ASSERT_EQ(sip_->Play(2, W(kSub1), Param(kCh1)), 0);
    ASSERT_TRUE(sim_->WaitFor("ACK", 3));
    // A channel that is not playing: nothing.
    EXPECT_EQ(sip_->UnPlay(9, W(kSub1), Param(kCh1)), 0);
    EXPECT_EQ(sim_->Count("BYE"), 0u);
    // UnPlay ends exactly that play.
    EXPECT_EQ(sip_->UnPlay(1, W(kSub1), Param(kCh2)), 0);
    ASSERT_TRUE(sim_->WaitFor("BYE", 1));
    EXPECT_EQ(sim_->Requests("BYE")[0].callId, InviteCallId(1));
    // UnPlayAll ends only that requester's plays.
    EXPECT_EQ(sip_->UnPlayAll(1), 0);
    ASSERT_TRUE(sim_->WaitFor("BYE", 2));
    // Channel 2 of requester 1 was stopped above, so call 0 is the one play left for UnPlayAll to
    // end. Requester 2 watches the same channel and must keep its own call.
    EXPECT_EQ(sim_->Requests("BYE")[1].callId, InviteCallId(0));
    EXPECT_EQ(sip_->PlayCount(), 1u);
    gbps::PlayRecord left;
    EXPECT_TRUE(sip_->GetPlay(gbps::MakePlayKey(2, kCh1), left));
    EXPECT_EQ(sim_->Count("BYE"), 2u);
}

TEST_F(PlayTest, FailureAnswersLeaveNoRecord)
{
    StartServer();
    auto &sim = AddSim(kSub1);
    Configure(sim);
    for (int status : {486, 404}) {
        SCOPED_TRACE(status);
        sim.SetInviteMode(gbsim::InviteMode::Fail, status);
        // Zero means that the INVITE went out, not that the play succeeded. The refusal arrives
        // later and shows in the log and in the vanished record.
        ASSERT_EQ(sip_->Play(1, W(kSub1), Param(kCh1)), 0);
        // The status is part of the awaited text, so the second round cannot be satisfied by the
        // 486 line that the first one left in the log.
        ASSERT_TRUE(log_.WaitFor("play failed, error: " + std::to_string(status)));
        ASSERT_TRUE(sim.WaitUntil([&] { return sip_->PlayCount() == 0; }, 5s));
        EXPECT_EQ(gbps::SIP_GB28181::CallTableSize(), 0u);
    }
    // An unknown platform is refused in the call itself with -1, because there is no peer to
    // invite.
    EXPECT_EQ(sip_->Play(1, L"no-such-platform", Param(kCh1)), -1);
}

TEST_F(PlayTest, StopBeforeTheAnswerCancelsAndALate200IsEndedAtOnce)
{
    StartWithSim(gbsim::InviteMode::Manual);
    ASSERT_EQ(sip_->Play(1, W(kSub1), Param(kCh1)), 0);
    ASSERT_TRUE(sim_->WaitFor("INVITE", 1));
    // No dialog exists yet, so the stop has to go out as CANCEL and not as BYE. The play record is
    // dropped at once, without waiting for the peer to confirm.
    EXPECT_EQ(sip_->UnPlay(1, W(kSub1), Param(kCh1)), 0);
    ASSERT_TRUE(sim_->WaitFor("CANCEL", 1));
    EXPECT_EQ(sim_->Requests("CANCEL")[0].callId, InviteCallId(0));
    EXPECT_EQ(sip_->PlayCount(), 0u);
    // The 200 crossed the CANCEL: it is acknowledged and ended with BYE.
    ASSERT_TRUE(sim_->AnswerInvite(InviteCallId(0), 200));
    // A 200 sets up the dialog even after a CANCEL. Without the ACK the peer would repeat its
    // answer, and without the BYE the camera would go on sending to a play that no longer exists.
    ASSERT_TRUE(sim_->WaitFor("ACK", 1));
    ASSERT_TRUE(sim_->WaitFor("BYE", 1));
    EXPECT_EQ(sim_->Requests("BYE")[0].callId, InviteCallId(0));
}

TEST_F(PlayTest, ReplacingAPendingPlayEndsTheEarlierCall)
{
    StartWithSim(gbsim::InviteMode::Manual);
    ASSERT_EQ(sip_->Play(1, W(kSub1), Param(kCh1)), 0);
    ASSERT_TRUE(sim_->WaitFor("INVITE", 1));
    // Same key as the pending play, so the earlier call must go. It has no answer yet, which makes
    // its end a CANCEL; compare the BYE in the test of an answered play.
    ASSERT_EQ(sip_->Play(1, W(kSub1), Param(kCh1, 40020)), 0);
    ASSERT_TRUE(sim_->WaitFor("CANCEL", 1));
    EXPECT_EQ(sim_->Requests("CANCEL")[0].callId, InviteCallId(0));
    gbps::PlayRecord record;
    ASSERT_TRUE(sip_->GetPlay(gbps::MakePlayKey(1, kCh1), record));
    ASSERT_TRUE(sim_->WaitFor("INVITE", 2));
    // The record must already belong to the second call. If it still held the first Call-ID, the
    // end of the cancelled call could be taken for the end of the new play.
    EXPECT_EQ(record.callIdText, InviteCallId(1));
}

TEST_F(PlayTest, InviteWithoutAnyAnswerEndsAs408AndLeavesNothing)
{
    // The short limit is set before the server starts and keeps the test quick. The simulator
    // stays silent, so the 408 comes from the server's own timer.
    sip_->SetTransactionTimeout(800ms);
    StartWithSim(gbsim::InviteMode::Silent);
    ASSERT_EQ(sip_->Play(1, W(kSub1), Param(kCh1)), 0);
    ASSERT_TRUE(log_.WaitFor("play failed, error: 408", 10s));
    // Two things have to go: the play record and the call in the SIP stack. A call left behind
    // would pile up with each camera that does not answer.
    ASSERT_TRUE(sim_->WaitUntil([&] { return sip_->PlayCount() == 0 && sip_->SipCallCount() == 0; }, 5s));
    EXPECT_EQ(gbps::SIP_GB28181::CallTableSize(), 0u);
}

TEST_F(PlayTest, RetransmittedTwoHundredIsAcknowledgedAgain)
{
    StartWithSim();
    ASSERT_EQ(sip_->Play(1, W(kSub1), Param(kCh1)), 0);
    ASSERT_TRUE(sim_->WaitFor("ACK", 1));
    // This stands for a lost ACK: the peer repeats its 200 until it gets one. The repeat must
    // bring another ACK for the same call, and neither a second play nor a BYE.
    ASSERT_TRUE(sim_->ResendFinalAnswer(InviteCallId(0)));
    ASSERT_TRUE(sim_->WaitFor("ACK", 2));
    EXPECT_EQ(sim_->Requests("ACK")[1].callId, InviteCallId(0));
    EXPECT_EQ(sim_->Count("BYE"), 0u);
    EXPECT_EQ(sip_->PlayCount(), 1u);
}

// Returns the tag value of a From or To header, or an empty string if there is none. In
// "<sip:a@b>;tag=77;x=1" the mark is at 9, the value starts at 14 and the next semicolon is at 16,
// so 16 - 9 - 5 = 2 characters are kept: "77".
std::string TagOf(const std::string &header)
{
    const auto at = header.find(";tag=");
    if (at == std::string::npos)
        return {};
    const auto end = header.find_first_of(";>", at + 5);
    return header.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
}

// A BYE ends the play only with the dialog's Call-ID and both tags, from the
// peer that answered; the operator's stop sends the camera its BYE.
TEST_F(PlayTest, ByeOutsideTheDialogGets481AndThePlayStays)
{
    StartWithSim();
    ASSERT_EQ(sip_->Play(1, W(kSub1), Param(kCh1)), 0);
    ASSERT_TRUE(sim_->WaitFor("ACK", 1));
    const auto invite = sim_->Requests("INVITE")[0];
    const std::string ourTag = TagOf(invite.from);
    // The peer adds its tag in the 200, so the INVITE does not have it yet. The ACK repeats it in
    // its To header, which is why it is read from there.
    const std::string peerTag = TagOf(sim_->Requests("ACK")[0].to);
    ASSERT_FALSE(ourTag.empty());
    ASSERT_FALSE(peerTag.empty());
    auto &stranger = AddSim(kSub1); // same address, another port
    const std::string server = "sip:" + std::string(kGbId) + "@127.0.0.1:" + std::to_string(sip_->SipPort());
    // In a BYE from the peer the roles are turned round: From takes the peer's tag and To takes
    // the server's. An empty tag leaves the parameter out. The number n gives each BYE its own
    // branch and CSeq (301 to 304), so none counts as a repeat of the one before.
    auto bye = [&](gbsim::LowerPlatformSim &from, const std::string &fromTag, const std::string &toTag, int n) {
        return "BYE " + server + " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(from.LocalPort()) +
               ";rport;branch=z9hG4bKbye" + std::to_string(n) + "\r\nFrom: <sip:" + kCh1 + "@127.0.0.1>" +
               (fromTag.empty() ? "" : ";tag=" + fromTag) + "\r\nTo: <" + server + ">" +
               (toTag.empty() ? "" : ";tag=" + toTag) + "\r\nCall-ID: " + invite.callId + "\r\nCSeq: " +
               std::to_string(300 + n) + " BYE\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    };
    // The Call-ID is right in every row. The rows then lack both tags, spoil one tag at a time, or
    // have both right but come from a port that did not answer the INVITE.
    const struct {
        const char *name;
        gbsim::LowerPlatformSim *from;
        std::string fromTag, toTag;
    } cases[] = {
        {"Call-ID only", sim_, "", ""},
        {"wrong peer tag", sim_, "x" + peerTag, ourTag},
        {"wrong own tag", sim_, peerTag, "x" + ourTag},
        {"right tags from another port", &stranger, peerTag, ourTag},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        c.from->SendRaw(bye(*c.from, c.fromTag, c.toTag, n));
        ASSERT_TRUE(c.from->WaitUntil([&] { return !c.from->Answers("BYE").empty(); }, 20s));
        EXPECT_EQ(c.from->Answers("BYE").back().status, 481);
        // Clearing the records makes the next wait for an answer to the next BYE and not find the
        // old 481. The invite was copied earlier, so its Call-ID is still at hand afterwards.
        c.from->ClearRecords();
        EXPECT_EQ(sip_->PlayCount(), 1u);
    }
    // The operator's stop: the camera gets its BYE.
    EXPECT_EQ(sip_->UnPlay(1, W(kSub1), Param(kCh1)), 0);
    ASSERT_TRUE(sim_->WaitFor("BYE", 1));
    EXPECT_EQ(sim_->Requests("BYE")[0].callId, invite.callId);
    EXPECT_EQ(sip_->PlayCount(), 0u);
}

TEST_F(PlayTest, ByeFromTheLowerPlatformIsAnsweredAndThePlayIsGone)
{
    StartWithSim();
    ASSERT_EQ(sip_->Play(1, W(kSub1), Param(kCh1)), 0);
    ASSERT_TRUE(sim_->WaitFor("ACK", 1));
    // SendBye returns the status of the server's answer. This BYE belongs to the dialog, unlike
    // those of the test above, so it gets 200 and takes the play down.
    EXPECT_EQ(sim_->SendBye(InviteCallId(0)), 200);
    ASSERT_TRUE(sim_->WaitUntil([&] { return sip_->PlayCount() == 0; }, 5s));
    EXPECT_EQ(sip_->SipCallCount(), 0u);
    // An end nobody here asked for is said.
    EXPECT_TRUE(log_.WaitFor("the play of camera " + kCh1 + " was ended by the lower platform (BYE)"));
    // Stopping it now sends nothing.
    EXPECT_EQ(sip_->UnPlay(1, W(kSub1), Param(kCh1)), 0);
    // The count covers requests that reached the simulator, so its own BYE is not in it. Zero
    // means the server did not try to end a call that was already over.
    EXPECT_EQ(sim_->Count("BYE"), 0u);
}

// ---------------------------------------------------------------------------
// Decoder play
// ---------------------------------------------------------------------------

TEST(AckBodyTest, ReplacesTheOriginLine)
{
    std::string out;
    EXPECT_EQ(gbps::BuildAckBody("v=0\r\no=cam 0 0 IN IP4 1.2.3.4\r\ns=Play\r\nc=x\r\n", "o=dec 0 0 IN IP4 127.0.0.1\r\n",
                                 out),
              0);
    // The whole o= line is exchanged, line end included, so the caller's text must bring its own
    // line break. The lines around it stay as they were.
    EXPECT_EQ(out, "v=0\r\no=dec 0 0 IN IP4 127.0.0.1\r\ns=Play\r\nc=x\r\n");
    // The two error codes tell the cases apart: -100 when the SDP has no o= line, -200 when it has
    // one but no s= line follows.
    EXPECT_EQ(gbps::BuildAckBody("v=0\r\ns=Play\r\n", "o=x\r\n", out), -100);
    EXPECT_EQ(gbps::BuildAckBody("v=0\r\no=cam\r\nc=x\r\n", "o=x\r\n", out), -200);
}

TEST_F(PlayTest, DecoderPlayHandsTheSdpFromOnePeerToTheOther)
{
    StartServer();
    auto &camera = AddSim(kSub1);
    Configure(camera);
    const std::string decoderId = "34020000001180000001";
    const std::string decoderChannel = "34020000001180000002";
    auto &decoder = AddSim(decoderId, "127.0.0.1", true);
    // The decoder's offer names its media address twice: the later one counts.
    decoder.SetAnswerSdp("v=0\r\no=" + decoderId + " 0 0 IN IP4 127.0.0.1\r\ns=Play\r\nc=IN IP4 127.0.0.9\r\nt=0 0\r\n"
                         "m=video 45678 RTP/AVP 96\r\nc=IN IP4 127.0.0.7\r\na=recvonly\r\n");
    auto record = DecoderRecord(decoder, decoderId);
    record->extra[L"channel1"] = W(decoderChannel);
    // The address that counts is the second entry, so the list must be split at the comma and the
    // blank after it ignored.
    record->extra[L"MediaIP"] = L"127.0.0.5, 127.0.0.7"; // where the administrator lets it receive
    sip_->AddSubPlatform(record);

    // The decoder is invited first, without SDP, and its 200 brings the offer. From that the
    // camera's INVITE is built, and the camera's answer then travels to the decoder in the ACK.
    // The decoder's ACK thus has to wait for the camera.
    ASSERT_EQ(sip_->PlayToDecoder(5, W(kSub1), Param(kCh1), W(decoderId), L"1"), 0);
    ASSERT_TRUE(decoder.WaitFor("ACK", 1));
    ASSERT_TRUE(camera.WaitFor("ACK", 1));
    const auto decInvite = decoder.Requests("INVITE")[0];
    EXPECT_TRUE(decInvite.body.empty());
    EXPECT_EQ(decInvite.toUser, decoderChannel); // "channel1" replaced the channel number
    EXPECT_EQ(decInvite.subject, decoderChannel + ":00000000000000000000,34020000002000000001:00000000000000000000");
    const auto camInvite = camera.Requests("INVITE")[0];
    EXPECT_EQ(camInvite.body,
              "v=0\r\no=34020000002000000001 0 0 IN IP4 127.0.0.1\r\ns=Play\r\nc=IN IP4 127.0.0.7\r\nt=0 0\r\n"
              "m=video 45678 RTP/AVP 96 98 97\r\na=recvonly\r\na=rtpmap:96 PS/90000\r\na=rtpmap:98 H264/90000\r\n"
              "a=rtpmap:97 MPEG-4/90000\r\ny=0100000001\r\nf=" +
                  std::string(1, '\0'));
    // Both calls of a decoder play draw on one serial counter: the decoder's INVITE took 0 and the
    // camera's takes 1.
    EXPECT_EQ(camInvite.subject, kCh1 + ":00000000000000000001,34020000002000000001:00000000000000000001");
    // The ACK to the decoder carries the camera's SDP under the decoder's origin line.
    const auto decAck = decoder.Requests("ACK")[0];
    EXPECT_EQ(decAck.callId, decInvite.callId);
    EXPECT_EQ(decAck.body.rfind("v=0\r\no=" + decoderChannel + " 0 0 IN IP4 127.0.0.1\r\ns=Play\r\n", 0), 0u)
        << decAck.body;
    // Port 30000 comes from the camera's answer, which shows that its SDP really was passed on.
    EXPECT_NE(decAck.body.find("m=video 30000 RTP/AVP 96"), std::string::npos) << decAck.body;
    EXPECT_TRUE(camera.Requests("ACK")[0].body.empty());

    // The stop names requester, decoder, camera and decoder channel. One play record stands for
    // two calls, so one stop must send a BYE to each peer.
    EXPECT_EQ(sip_->UnPlayDecoder(5, W(decoderId), W(kCh1), L"1"), 0);
    ASSERT_TRUE(decoder.WaitFor("BYE", 1));
    ASSERT_TRUE(camera.WaitFor("BYE", 1));
    EXPECT_EQ(sip_->PlayCount(), 0u);
    EXPECT_TRUE(decoder.WaitUntil([] { return gbps::SIP_GB28181::CallTableSize() == 0; }, 5s));
}

// A camera window moved onto another decoder channel: the new road's play
// comes first, then the old road's stop, which ends the play on the old
// channel only. The camera stays live on the new channel until that one is
// stopped in turn.
TEST_F(PlayTest, AStopOfOneDecoderChannelLeavesTheCamerasPlayOnAnother)
{
    StartServer();
    auto &camera = AddSim(kSub1);
    Configure(camera);
    const std::string decoderId = "34020000001180000001";
    auto &decoder = AddSim(decoderId, "127.0.0.1", true);
    sip_->AddSubPlatform(DecoderRecord(decoder, decoderId));

    ASSERT_EQ(sip_->PlayToDecoder(5, W(kSub1), Param(kCh1), W(decoderId), L"1"), 0);
    ASSERT_TRUE(decoder.WaitFor("ACK", 1));
    ASSERT_TRUE(camera.WaitFor("ACK", 1));
    // The decoder channel is part of what tells plays apart. The same requester and camera on
    // channel 2 therefore make a second play, with two more calls, and do not replace the first.
    ASSERT_EQ(sip_->PlayToDecoder(5, W(kSub1), Param(kCh1), W(decoderId), L"2"), 0);
    ASSERT_TRUE(decoder.WaitFor("ACK", 2));
    ASSERT_TRUE(camera.WaitFor("ACK", 2));
    EXPECT_EQ(decoder.Count("BYE"), 0u) << "a play on another channel ends none";
    EXPECT_EQ(sip_->PlayCount(), 2u);

    EXPECT_EQ(sip_->UnPlayDecoder(5, W(decoderId), W(kCh1), L"1"), 0);
    ASSERT_TRUE(decoder.WaitFor("BYE", 1));
    ASSERT_TRUE(camera.WaitFor("BYE", 1));
    const auto invites = decoder.Requests("INVITE");
    ASSERT_EQ(invites.size(), 2u);
    // This record has no "channel1" entry, so the plain channel number is used as the user part of
    // the INVITE.
    EXPECT_EQ(invites[0].toUser, "1");
    EXPECT_EQ(invites[1].toUser, "2");
    EXPECT_EQ(decoder.Requests("BYE").front().callId, invites[0].callId) << "the old channel's call ends";
    EXPECT_EQ(sip_->PlayCount(), 1u) << "the new channel's play stays";
    // A stop of a channel the camera is not on stops nothing.
    EXPECT_EQ(sip_->UnPlayDecoder(5, W(decoderId), W(kCh1), L"3"), 0);
    EXPECT_EQ(sip_->PlayCount(), 1u);

    EXPECT_EQ(sip_->UnPlayDecoder(5, W(decoderId), W(kCh1), L"2"), 0);
    ASSERT_TRUE(decoder.WaitFor("BYE", 2));
    ASSERT_TRUE(camera.WaitFor("BYE", 2));
    EXPECT_EQ(decoder.Requests("BYE").back().callId, invites[1].callId);
    EXPECT_EQ(sip_->PlayCount(), 0u);
    // Stopping the old channel must not set up the remaining play anew: two plays, two INVITEs.
    EXPECT_EQ(decoder.Count("INVITE"), 2u);
}

// The camera's side of a decoder play ends it (its BYE): the decoder's call
// is ended too, the end is logged naming the camera and the decoder channel,
// and the same camera played on the same channel again (a window opened
// anew) invites both peers again.
TEST_F(PlayTest, ADecoderPlayTheCameraEndsIsLoggedAndCanBePlayedAgain)
{
    StartServer();
    auto &camera = AddSim(kSub1);
    Configure(camera);
    const std::string decoderId = "34020000001180000001";
    auto &decoder = AddSim(decoderId, "127.0.0.1", true);
    sip_->AddSubPlatform(DecoderRecord(decoder, decoderId));

    ASSERT_EQ(sip_->PlayToDecoder(5, W(kSub1), Param(kCh1), W(decoderId), L"1"), 0);
    ASSERT_TRUE(decoder.WaitFor("ACK", 1));
    ASSERT_TRUE(camera.WaitFor("ACK", 1));
    EXPECT_EQ(camera.SendBye(camera.Requests("INVITE")[0].callId), 200);
    ASSERT_TRUE(decoder.WaitFor("BYE", 1)) << "the decoder's call ends with the camera's";
    EXPECT_EQ(decoder.Requests("BYE")[0].callId, decoder.Requests("INVITE")[0].callId);
    ASSERT_TRUE(decoder.WaitUntil([&] { return sip_->PlayCount() == 0; }, 5s));
    EXPECT_TRUE(log_.WaitFor("the play of camera " + kCh1 + " on decoder channel 1 was ended by a peer (BYE)"));

    ASSERT_EQ(sip_->PlayToDecoder(5, W(kSub1), Param(kCh1), W(decoderId), L"1"), 0);
    ASSERT_TRUE(decoder.WaitFor("ACK", 2));
    ASSERT_TRUE(camera.WaitFor("ACK", 2));
    EXPECT_EQ(sip_->PlayCount(), 1u);
    EXPECT_EQ(sip_->UnPlayDecoder(5, W(decoderId), W(kCh1), L"1"), 0);
    // The decoder's count is 2 because it was sent a BYE in both rounds. The camera ended the
    // first round itself and so has received just one.
    ASSERT_TRUE(decoder.WaitFor("BYE", 2));
    ASSERT_TRUE(camera.WaitFor("BYE", 1)) << "our BYE of the second call";
    EXPECT_TRUE(decoder.WaitUntil([] { return gbps::SIP_GB28181::CallTableSize() == 0; }, 5s));
}

// A decoder's answer that names an address other than its own (or one
// allowed for it), or a privileged or impossible port, fails the play: the
// camera is never invited and the decoder's call is ended.
TEST_F(PlayTest, DecoderAnswerNamingAnotherReceiverFailsThePlay)
{
    StartServer();
    auto &camera = AddSim(kSub1);
    Configure(camera);
    const std::string decoderId = "34020000001180000001";
    auto &decoder = AddSim(decoderId, "127.0.0.1", true);
    auto record = DecoderRecord(decoder, decoderId);
    record->extra[L"MediaIP"] = L"127.0.0.5";
    sip_->AddSubPlatform(record);
    // An empty address leaves the c= line out altogether, which gives the case of an answer that
    // names no receiver.
    auto sdp = [&](const std::string &address, const std::string &port) {
        return "v=0\r\no=" + decoderId + " 0 0 IN IP4 127.0.0.1\r\ns=Play\r\n" +
               (address.empty() ? "" : "c=IN IP4 " + address + "\r\n") + "t=0 0\r\nm=video " + port +
               " RTP/AVP 96\r\na=recvonly\r\n";
    };
    // The rows that play follow the ones that fail, so they also show that a refused answer does
    // not spoil later plays of the same channel. Port 1024 in the last row is the lowest that is
    // not privileged.
    const struct {
        const char *name;
        std::string address, port;
        bool plays;
    } cases[] = {
        {"another host", "10.20.30.40", "45678", false},
        {"privileged port", "127.0.0.1", "9", false},
        {"port out of range", "127.0.0.1", "70000", false},
        {"no address", "", "45678", false},
        {"its own address", "127.0.0.1", "45678", true},
        {"an allowed address", "127.0.0.5", "1024", true},
    };
    // Every case ends with one BYE to the decoder, but only the playing ones reach the camera.
    // After the four refused rows byes is 4 and invites is 0; the last two rows bring them to 6
    // and 2.
    std::size_t byes = 0, invites = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        decoder.SetAnswerSdp(sdp(c.address, c.port));
        // Even the refused rows return 0 here, because the decoder's answer is judged only once it
        // arrives.
        ASSERT_EQ(sip_->PlayToDecoder(5, W(kSub1), Param(kCh1), W(decoderId), L"1"), 0);
        if (c.plays) {
            ++invites;
            ASSERT_TRUE(camera.WaitFor("INVITE", invites, 20s));
            EXPECT_NE(camera.Requests("INVITE").back().body.find("c=IN IP4 " + c.address + "\r\n"), std::string::npos);
            ASSERT_TRUE(camera.WaitFor("ACK", invites, 20s));
            EXPECT_EQ(sip_->PlayCount(), 1u);
            EXPECT_EQ(sip_->UnPlayDecoder(5, W(decoderId), W(kCh1), L"1"), 0);
            ASSERT_TRUE(camera.WaitFor("BYE", invites, 20s));
        } else {
            ASSERT_TRUE(decoder.WaitFor("BYE", byes + 1, 20s));
            // The decoder's BYE marks the point where the answer has been turned down. The
            // camera's count must then still be that of the earlier successful rows.
            EXPECT_EQ(camera.Count("INVITE"), invites);
            EXPECT_EQ(sip_->PlayCount(), 0u);
        }
        ASSERT_TRUE(decoder.WaitFor("BYE", ++byes, 20s));
    }
    EXPECT_TRUE(decoder.WaitUntil([] { return gbps::SIP_GB28181::CallTableSize() == 0; }, 20s));
}

} // namespace
