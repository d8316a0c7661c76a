// Echo pictures end to end: the real master with the demo wall (an "ORV
// 600T" whose input 5 is fed by the demo signal), the real preview service
// started from the master's folder with the echo-card simulator (its
// top-left quarter shows input 5), and the wall view in the test host with a
// window of the demo signal. The echo switch is raised as the signal pane
// raises it.
#include "EchoE2EFixture.h"

using namespace echoe2e;

namespace {

TEST_F(EchoE2E, EchoOnShowsTheSignalsQuarterAndOffDropsItAndTheServiceMayComeAndGo)
{
    if (OuterRun())
        return;
    // The service is not up yet: each switch writes one line, nothing shows.
    EchoSwitchTo(1);
    ASSERT_TRUE(mgr().Echo().WaitApplied(15000));
    EchoSwitchTo(1);
    ASSERT_TRUE(mgr().Echo().WaitApplied(15000));
    EXPECT_EQ(LogLines("The echo client status is disconnect"), 2);
    EXPECT_EQ(host->findChildren<QDialog *>().size(), 0);

    ASSERT_NO_FATAL_FAILURE(pvtest::StartPreviewService(master.dir, preview));
    // A switch connects within its bound (3 s); a loaded machine may miss it,
    // and the operator's next switch tries again.
    for (int tries = 0; tries < 3; ++tries) {
        EchoSwitchTo(1);
        ASSERT_TRUE(mgr().Echo().WaitApplied(15000));
        if (mgr().Echo().Client()->State() == CSignalEchoClient::kConnected)
            break;
    }
    EXPECT_EQ(mgr().Echo().Client()->State(), CSignalEchoClient::kConnected);
    ASSERT_TRUE(EchoSpin(
        [&] { return ShowsTopLeftColour(); }, 30000))
        << "the demo signal's window paints the card's top-left quarter";

    // Off: the pictures go, the canvas gets the player switch off.
    const int players = canvas()->Deliveries(WM_USE_PLAYER);
    EchoSwitchTo(0);
    ASSERT_TRUE(mgr().Echo().WaitApplied(15000));
    ASSERT_TRUE(EchoSpin([&] { return wnd()->EchoImage() == nullptr; }));
    EXPECT_EQ(canvas()->Deliveries(WM_USE_PLAYER), players + 1);
    EXPECT_EQ(livevideo::CDecMgr::Instance().Count(), 0u);

    // The service stops: state 3, the windows keep their last pictures.
    EchoSwitchTo(1);
    ASSERT_TRUE(mgr().Echo().WaitApplied(15000));
    ASSERT_TRUE(EchoSpin([&] { return ShowsTopLeftColour(); }, 30000));
    auto client = mgr().Echo().Client();
    pvtest::StopPreviewService(preview, false);
    preview.reset();
    ASSERT_TRUE(EchoSpin([&] { return client->State() == CSignalEchoClient::kError; }, 30000));
    EXPECT_NE(wnd()->EchoImage(), nullptr);

    // Back up: the next switch replaces the client and pictures come back.
    ASSERT_NO_FATAL_FAILURE(pvtest::StartPreviewService(master.dir, preview));
    EchoSwitchTo(1);
    ASSERT_TRUE(mgr().Echo().WaitApplied(15000));
    EXPECT_NE(mgr().Echo().Client(), client);
    const auto stored = mgr().Echo().Client()->StoredPictures();
    ASSERT_TRUE(EchoSpin([&] { return mgr().Echo().Client()->StoredPictures() > stored; }, 30000));
    ASSERT_TRUE(EchoSpin([&] { return ShowsTopLeftColour(); }, 30000));
}

// The device the preview service reads (the processor's echo card) gone
// (its connections closed, new ones refused) or silent (its connection kept,
// nothing sent): not reported, as without the service (operator's guide):
// no dialog, the service still connected, the window's last picture dropped
// once it is older than the bound (10 s), so the window shows its signal's
// name again; when the card is back, its pictures come back to the same
// client without a new switch (the service did not hang).
struct CardFault {
    const char *name;
    void (*set)(pvtest::EchoCardSimulator &card, bool on);
};

class EchoCardFaultE2E : public EchoE2E, public ::testing::WithParamInterface<CardFault> {
protected:
    bool ConfigBesideProgram() const override { return false; }
};

TEST_P(EchoCardFaultE2E, TheWindowDropsItsPictureWithoutADialogAndThePicturesComeBackWithTheCard)
{
    if (OuterRun())
        return;
    ASSERT_NO_FATAL_FAILURE(pvtest::StartPreviewService(master.dir, preview));
    for (int tries = 0; tries < 3; ++tries) {
        EchoSwitchTo(1);
        ASSERT_TRUE(mgr().Echo().WaitApplied(15000));
        if (mgr().Echo().Client()->State() == CSignalEchoClient::kConnected)
            break;
    }
    ASSERT_EQ(mgr().Echo().Client()->State(), CSignalEchoClient::kConnected);
    ASSERT_TRUE(EchoSpin([&] { return ShowsTopLeftColour(); }, 30000));
    const auto client = mgr().Echo().Client();

    GetParam().set(card, true);
    ASSERT_TRUE(EchoSpin([&] { return wnd() && wnd()->EchoImage() == nullptr; }, 30000))
        << "the last picture of a card that sends none is kept";
    EXPECT_FALSE(ShowsTopLeftColour());
    EXPECT_EQ(host->findChildren<QDialog *>().size(), 0);
    EXPECT_EQ(mgr().Echo().Client(), client);
    EXPECT_EQ(client->State(), CSignalEchoClient::kConnected);

    GetParam().set(card, false);
    ASSERT_TRUE(EchoSpin([&] { return ShowsTopLeftColour(); }, 30000)) << "the pictures come back with the card";
    EXPECT_EQ(mgr().Echo().Client(), client);
    EXPECT_EQ(host->findChildren<QDialog *>().size(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Card, EchoCardFaultE2E,
    ::testing::Values(CardFault{"Gone",
                                [](pvtest::EchoCardSimulator &card, bool on) {
                                    card.RefuseNext(on ? 1000000 : 0);
                                    if (on)
                                        card.DropConnection();
                                }},
                      CardFault{"Silent", [](pvtest::EchoCardSimulator &card, bool on) { card.SetSilent(on); }}),
    [](const ::testing::TestParamInfo<CardFault> &i) { return std::string(i.param.name); });

} // namespace
