// The switching view in process: its pages (tiles by kind, rows, scroll
// range, wheel), the tiles' commands with their codes and values, refresh
// and restore, the air conditioner's and the light's edge cases, the
// hold-to-repeat of INC, and the view's requests (open and close all, one
// request per page command in order, set-value merging, failure restore,
// pushed states), sent on its worker so the GUI thread never waits.
#include "CentralTestSupport.h"

#include "control/CentralConfigOverallDlg.h"

#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUISlider.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/SkinScrollBar.h>

#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace centraltest;
using namespace centralctl;

namespace {

// Opens the view on a made-up room, clicks its tiles and buttons, and compares the states that the
// view hands to its sendState hook. The hook runs on the view's worker while the checks run on the
// GUI thread, so what it records lies in Sent behind a lock; setting hold keeps a request
// unanswered so that the queue behind it can be seen. SentAll must come before a recorded state is
// read. The last test leaves the hook alone and sends to the fake master.
template <class T> T Item(const std::wstring &oid, const std::wstring &name, int channel)
{
    T item;
    item.oid = oid;
    item.name = name;
    item.channel = channel;
    return item;
}

// A host with n items of each kind given.
std::shared_ptr<CENTRAL_RESOURCE> Room(int screens, int lights, int volumes, int acs, int curtains)
{
    // Ids are the kind's letter and a number from 0, channels are the kind times 65536 plus a
    // number from 1: the second light is L1 on 65538.
    auto h = Host(L"RT_CREATOR.room", L"Room 1");
    for (int i = 0; i < screens; ++i)
        h->screen.push_back(Item<CENTRAL_SCREEN_INFO>(L"S" + std::to_wstring(i), L"screen", 0 * 65536 + i + 1));
    for (int i = 0; i < lights; ++i)
        h->light.push_back(Item<CENTRAL_LIGHIT_INFO>(L"L" + std::to_wstring(i), L"light", 65536 + i + 1));
    for (int i = 0; i < volumes; ++i)
        h->volume.push_back(Item<CENTRAL_VOLUME_INFO>(L"V" + std::to_wstring(i), L"volume", 131072 + i + 1));
    for (int i = 0; i < acs; ++i) {
        auto ac = Item<CENTRAL_AC_INFO>(L"A" + std::to_wstring(i), L"ac", 196608 + i + 1);
        // Opens at the bottom of 16 to 26, so one INC sends 17.
        ac.min = 16;
        ac.max = 26;
        ac.value = 16;
        h->AC.push_back(ac);
    }
    for (int i = 0; i < curtains; ++i)
        h->curtain.push_back(Item<CENTRAL_CURTAIN_INFO>(L"C" + std::to_wstring(i), L"curtain", 262144 + i + 1));
    return h;
}

// What the view sent, recorded on its worker.
struct Sent {
    // Taken by the recording hook and by the three functions below, because the worker adds states
    // while the GUI thread reads them.
    std::mutex lock;
    std::condition_variable changed;
    // In the order the worker sent them, which is what the tests on ordering rely on.
    std::vector<CENTRAL_CONTROL_STATE> states;
    // The answer given to a request; any value but 0 makes the view treat it as failed.
    std::uint64_t status = 0;
    bool hold = false; // the answer waits until released
    std::size_t Count()
    {
        std::lock_guard<std::mutex> g(lock);
        return states.size();
    }
    // Returns a copy, which stays valid when a later request makes the vector grow. An index not
    // yet recorded throws.
    CENTRAL_CONTROL_STATE At(std::size_t n)
    {
        std::lock_guard<std::mutex> g(lock);
        return states.at(n);
    }
    // The flag changes under the lock, so the waiting hook cannot miss it between testing hold and
    // going to sleep.
    void Release()
    {
        std::lock_guard<std::mutex> g(lock);
        hold = false;
        changed.notify_all();
    }
};

// Owns one view at a time together with the record of what it sent and the failures it reported.
class SwitchingView : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::App();
        centralctl::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
    }
    void TearDown() override
    {
        // Null when a test has closed its view itself.
        if (view)
            view->hide();
        // The view's hook appends to failures, so the view is destroyed before that list is
        // cleared.
        view.reset();
        failures.clear();
    }
    // Puts the hooks in place before the view is shown, so that nothing can be sent past them. The
    // record in sent is not emptied, so a test that opens a second view goes on counting from the
    // first.
    void Open(std::shared_ptr<const CENTRAL_RESOURCE> host)
    {
        view = std::make_unique<CCentralConfigOverallDlg>(nullptr, std::move(host));
        // Captures its own shared pointer to the record and not the fixture, so a call still
        // running on the worker keeps the record alive.
        view->sendState = [s = sent](const CENTRAL_CONTROL_STATE &state, std::list<RESOURCE_ERROR_INFO> &) {
            std::unique_lock<std::mutex> g(s->lock);
            // Recorded before the wait, so a test can tell that a request has arrived while its
            // answer is still held back.
            s->states.push_back(state);
            // Waiting gives up the lock, so Count() works meanwhile. After 30 seconds the hook
            // answers anyway, and a test that never releases it cannot hang for good.
            s->changed.wait_for(g, std::chrono::seconds(30), [&] { return !s->hold; });
            return s->status;
        };
        view->showResourceFailure = [this](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &) {
            failures.push_back(code);
        };
        view->show();
        ASSERT_TRUE(SpinUntil([&] { return view->CurrentPage() != nullptr; }));
    }
    // Waits until n requests were sent and every answer is in.
    bool SentAll(std::size_t n)
    {
        // The count must match exactly: one request too many makes this time out instead of
        // passing. The other two conditions are needed because a request is counted before it is
        // answered.
        return SpinUntil([&] { return sent->Count() == n && !view->RequestInFlight() && view->QueuedRequests() == 0; });
    }
    CCentralDeviceBasePage *Page(int kind) { return view->Page(kind); }
    // at() throws for a tile that does not exist, which ends the test with an error instead of
    // reading past the list.
    CCentralDeviceWidget *Tile(int kind, int n) { return Page(kind)->Controls().at(static_cast<std::size_t>(n)); }
    // Null if the tile is of another class. Lights and screens share
    // CCentralDeviceLightCommControl.
    template <class W> W *TileAs(int kind, int n) { return dynamic_cast<W *>(Tile(kind, n)); }

    std::shared_ptr<Sent> sent = std::make_shared<Sent>();
    std::unique_ptr<CCentralConfigOverallDlg> view;
    std::vector<std::uint64_t> failures;
};

// A page without any skinned-bar state counts as having no bar.
bool BarShown(QWidget *page)
{
    ui::SkinSBState *st = ui::SkinSBStateOf(page);
    return st && st->shown[1];
}

SCROLLINFO BarInfo(QWidget *page)
{
    SCROLLINFO info;
    // The mask tells the call which fields to fill in, so it has to be set before it.
    info.fMask = ui::SIF_ALL;
    SkinSB_GetScrollInfo(page, ui::SB_VERT, &info);
    return info;
}

// ---- Pages ----------------------------------------------------------------------------------------

TEST_F(SwitchingView, OpensOnTheVolumePageWithTheScreenButtonHidden)
{
    Open(Room(1, 1, 1, 1, 1));
    EXPECT_EQ(view->CurrentPage(), Page(CENTRAL_KIND_VOLUME));
    EXPECT_TRUE(Page(CENTRAL_KIND_VOLUME)->isVisible());
    EXPECT_FALSE(Page(CENTRAL_KIND_LIGHT)->isVisible());
    // Hidden although this room has a screen, so the screens' page cannot be reached by a click.
    EXPECT_FALSE(ui::GetDlgItem(view->Client(), 1105)->isVisible());
    EXPECT_TRUE(ui::GetDlgItem(view->Client(), 1106)->isVisible());
    // 1108 opens the air conditioners' page.
    QTest::mouseClick(ui::GetDlgItem(view->Client(), 1108), Qt::LeftButton);
    EXPECT_EQ(view->CurrentPage(), Page(CENTRAL_KIND_AC));
    EXPECT_TRUE(Page(CENTRAL_KIND_AC)->isVisible());
    EXPECT_FALSE(Page(CENTRAL_KIND_VOLUME)->isVisible());
}

TEST_F(SwitchingView, KindWithoutItemsHasNoTileNoBarAndSwitchesNothing)
{
    Open(Room(0, 0, 0, 0, 0));
    for (int kind = 0; kind < 5; ++kind) {
        EXPECT_TRUE(Page(kind)->Controls().empty());
        EXPECT_FALSE(BarShown(Page(kind)));
    }
    view->OnBnClickedOpenAll();
    view->OnBnClickedCloseAll();
    // Gives anything queued by the two calls a chance to run before it is concluded that nothing
    // was sent.
    QCoreApplication::processEvents();
    EXPECT_TRUE(SentAll(0));
    EXPECT_EQ(sent->Count(), 0u);
}

// The range follows from rows, not tiles: seven lights in two columns make 4 rows, five volumes
// make 3, and three air conditioners in their single column make 3. When all tiles fit, the
// expected row count is 0.
TEST_F(SwitchingView, RowsScrollRangeAndTileWidthsByCount)
{
    struct Case {
        const char *what;
        int kind, count;
        bool bar;
        int max;
        unsigned page;
        int reserve;
    } cases[] = {
        {"two air conditioners fit", CENTRAL_KIND_AC, 2, false, 0, 0, 10},
        {"a third brings the bar", CENTRAL_KIND_AC, 3, true, 3, 2, 20},
        {"seven lights: 0 to 4, page 3", CENTRAL_KIND_LIGHT, 7, true, 4, 3, 20},
        {"six screens fit", CENTRAL_KIND_SCREEN, 6, false, 0, 0, 10},
        {"five volumes: 0 to 3, page 2", CENTRAL_KIND_VOLUME, 5, true, 3, 2, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int n[5] = {0, 0, 0, 0, 0};
        n[c.kind] = c.count;
        Open(Room(n[0], n[1], n[2], n[3], n[4]));
        // The button ids do not follow the kind numbers for lights and volumes: kind 1 is 1107 and
        // kind 2 is 1106, while 0, 3 and 4 are 1105 plus the kind.
        view->SelectDevicePage(1105 + (c.kind == 0 ? 0 : c.kind == 1 ? 2 : c.kind == 2 ? 1 : c.kind));
        CCentralDeviceBasePage *page = Page(c.kind);
        QCoreApplication::processEvents();
        ASSERT_EQ(page->Controls().size(), static_cast<std::size_t>(c.count));
        EXPECT_EQ(BarShown(page), c.bar);
        EXPECT_EQ(page->RowCount(), c.max);
        if (c.bar) {
            EXPECT_EQ(BarInfo(page).nMax, c.max);
            EXPECT_EQ(BarInfo(page).nPage, c.page);
        }
        const int client = page->viewport()->width();
        const int columns = c.kind == CENTRAL_KIND_AC ? 1 : 2;
        // The reserve is 20 beside a bar and 10 without one. With a client width of 400 and a bar,
        // two columns get (400 - 20) / 2 = 190 each and a single column gets 380.
        const int width = columns == 1 ? client - c.reserve : (client - c.reserve) / 2;
        for (CCentralDeviceWidget *w : page->Controls())
            EXPECT_EQ(w->width(), width);
        view.reset();
    }
}

TEST_F(SwitchingView, WheelScrollsWholeRows)
{
    Open(Room(0, 7, 0, 0, 0));
    view->SelectDevicePage(1107);
    CCentralDeviceBasePage *page = Page(CENTRAL_KIND_LIGHT);
    QCoreApplication::processEvents();
    // Remembered so that the scrolled position can be checked in row heights from here.
    const int top = Tile(CENTRAL_KIND_LIGHT, 0)->y();
    // Builds the event by hand to choose the angle freely; Qt reports 120 for one notch of a
    // common wheel, negative when turning down.
    auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(10, 10), page->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(page->viewport(), &e);
    };
    wheel(60);
    EXPECT_EQ(page->ScrollPos(), 0);
    // Two notches move two rows. The half notch upwards before it has left nothing behind, or the
    // position would fall short of 2.
    wheel(-240);
    EXPECT_EQ(page->ScrollPos(), 2);
    EXPECT_EQ(Tile(CENTRAL_KIND_LIGHT, 0)->y(), top - 2 * page->RowHeight());
    EXPECT_EQ(SkinSB_GetScrollPos(page, ui::SB_VERT), 2);
    wheel(-240); // the last row that can be first is 2 (rows 0 to 4, page 3)
    EXPECT_EQ(page->ScrollPos(), 2);
    page->OnVScroll(ui::SB_TOP, 0);
    EXPECT_EQ(page->ScrollPos(), 0);
    EXPECT_EQ(Tile(CENTRAL_KIND_LIGHT, 0)->y(), top);
}

TEST_F(SwitchingView, ChildIdsFollowKindItemAndChild)
{
    Open(Room(0, 0, 0, 3, 0));
    auto *third = Tile(CENTRAL_KIND_AC, 2);
    // The object name holds an id made from the kind, the item and the child's number within its
    // tile, so the same button can be found from the tile and from the whole view.
    EXPECT_EQ(third->Child(13)->objectName(), QStringLiteral("13153"));
    EXPECT_EQ(third->Child(13), TileAs<CCentralDeviceAirConditionerControl>(CENTRAL_KIND_AC, 2)->Button(13));
    EXPECT_NE(view->findChild<QWidget *>(QStringLiteral("13153")), nullptr);
}

// ---- Commands ---------------------------------------------------------------------------------------

TEST_F(SwitchingView, EveryTileActionSendsItsCommand)
{
    // k is the child's number inside its tile, and action is the code expected in the request.
    // Codes have a meaning only within their kind: 2 switches a light on but closes a curtain.
    struct Case {
        const char *what;
        int kind, k;
        int action, value;
    } cases[] = {
        {"light switch on", CENTRAL_KIND_LIGHT, 3, 2, 0},
        {"screen switch on", CENTRAL_KIND_SCREEN, 3, 2, 0},
        {"volume switch on", CENTRAL_KIND_VOLUME, 3, 1, 0},
        {"volume mute", CENTRAL_KIND_VOLUME, 4, 5, 0},
        {"volume unmute", CENTRAL_KIND_VOLUME, 6, 6, 0},
        {"volume up", CENTRAL_KIND_VOLUME, 8, 3, 0},
        {"volume down", CENTRAL_KIND_VOLUME, 10, 4, 0},
        {"ac on", CENTRAL_KIND_AC, 3, 2, 0},
        {"ac off", CENTRAL_KIND_AC, 5, 3, 0},
        {"ac cooling", CENTRAL_KIND_AC, 7, 5, 0},
        {"ac heating", CENTRAL_KIND_AC, 9, 6, 0},
        {"ac inc", CENTRAL_KIND_AC, 13, 4, 17},
        {"ac dec at the bottom", CENTRAL_KIND_AC, 11, 4, 16},
        {"curtain open", CENTRAL_KIND_CURTAIN, 3, 1, 0},
        {"curtain pause", CENTRAL_KIND_CURTAIN, 5, 3, 0},
        {"curtain close", CENTRAL_KIND_CURTAIN, 7, 2, 0},
    };
    // One view serves all the rows, so requests add up and a row looks at the newest one, number n
    // - 1.
    Open(Room(1, 1, 1, 1, 1));
    std::size_t n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Called by id and not by a click, because the screens' button is hidden. The ids of
        // lights and volumes are again crossed.
        view->SelectDevicePage(c.kind == 0 ? 1105 : c.kind == 1 ? 1107 : c.kind == 2 ? 1106 : 1105 + c.kind);
        Page(c.kind)->ShowPage();
        QCoreApplication::processEvents();
        QWidget *child = Tile(c.kind, 0)->Child(c.k);
        ASSERT_NE(child, nullptr);
        QTest::mouseClick(child, Qt::LeftButton);
        ASSERT_TRUE(SentAll(++n));
        CENTRAL_CONTROL_STATE s = sent->At(n - 1);
        EXPECT_EQ(s.oid, L"RT_CREATOR.room");
        // Ordered by kind number, so that the kind can be used as the index.
        std::vector<CENTRAL_CONTROL_CMD> *lists[] = {&s.screen, &s.light, &s.volume, &s.AC, &s.curtain};
        for (int kind = 0; kind < 5; ++kind) {
            // A tile's click must fill the list of its own kind only; a command in another list
            // would reach a different sort of unit.
            if (kind != c.kind) {
                EXPECT_TRUE(lists[kind]->empty()) << kind;
                continue;
            }
            ASSERT_EQ(lists[kind]->size(), 1u);
            const CENTRAL_CONTROL_CMD &cmd = lists[kind]->front();
            EXPECT_EQ(cmd.action, c.action);
            EXPECT_EQ(cmd.value, c.value);
            EXPECT_EQ(cmd.oid, Tile(c.kind, 0)->Item()->oid);
            EXPECT_EQ(static_cast<int>(cmd.channel), Tile(c.kind, 0)->Item()->channel);
            EXPECT_EQ(cmd.name, Tile(c.kind, 0)->Item()->name);
        }
        // The page must have handed its command on, or the next click would send it again.
        EXPECT_TRUE(Page(c.kind)->pendingCommands.empty());
    }
}

// Mute is not a toggle: unmuting has a button of its own, so a second click repeats action 5.
// Equal commands in a row are not merged either.
TEST_F(SwitchingView, MuteTwiceSendsTwoMutes)
{
    Open(Room(0, 0, 1, 0, 0));
    QWidget *mute = Tile(CENTRAL_KIND_VOLUME, 0)->Child(4);
    QTest::mouseClick(mute, Qt::LeftButton);
    QTest::mouseClick(mute, Qt::LeftButton);
    ASSERT_TRUE(SentAll(2));
    EXPECT_EQ(sent->At(0).volume.at(0).action, 5);
    EXPECT_EQ(sent->At(1).volume.at(0).action, 5);
}

TEST_F(SwitchingView, OpenAndCloseAllSendOneRequestWithOneCommandPerItem)
{
    Open(Room(1, 1, 1, 1, 1));
    struct Case {
        int button;
        // The same order means different numbers by kind: opening is 2 for screens, lights and air
        // conditioners but 1 for volumes and curtains, and closing is one more in each case.
        int screen, light, volume, ac, curtain;
    } cases[] = {{1102, 2, 2, 1, 2, 1}, {1103, 3, 3, 2, 3, 2}};
    std::size_t n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        QTest::mouseClick(ui::GetDlgItem(view->Client(), c.button), Qt::LeftButton);
        ASSERT_TRUE(SentAll(++n));
        const CENTRAL_CONTROL_STATE s = sent->At(n - 1);
        const std::vector<CENTRAL_CONTROL_CMD> *lists[] = {&s.screen, &s.light, &s.volume, &s.AC, &s.curtain};
        const int actions[] = {c.screen, c.light, c.volume, c.ac, c.curtain};
        for (int kind = 0; kind < 5; ++kind) {
            // One request carries all five kinds although only the volume page is on show.
            ASSERT_EQ(lists[kind]->size(), 1u) << kind;
            EXPECT_EQ(lists[kind]->front().action, actions[kind]) << kind;
            EXPECT_EQ(lists[kind]->front().value, 0);
        }
    }
    // Close all cleared the switch boxes of lights, screens and volume.
    EXPECT_FALSE(TileAs<CCentralDeviceLightCommControl>(CENTRAL_KIND_LIGHT, 0)->SwitchBox()->GetCheck());
}

TEST_F(SwitchingView, BottomOpenAllOnTheCurtainPageSendsOnlyCurtains)
{
    Open(Room(1, 1, 1, 1, 2));
    QTest::mouseClick(ui::GetDlgItem(view->Client(), 1109), Qt::LeftButton);
    ASSERT_EQ(view->CurrentPage(), Page(CENTRAL_KIND_CURTAIN));
    // The bottom button works on the current page alone, unlike 1102, which covers all kinds.
    QTest::mouseClick(ui::GetDlgItem(view->Client(), 1111), Qt::LeftButton);
    ASSERT_TRUE(SentAll(1));
    const CENTRAL_CONTROL_STATE s = sent->At(0);
    EXPECT_TRUE(s.screen.empty() && s.light.empty() && s.volume.empty() && s.AC.empty());
    // Both curtains travel in one request, as a page's command is sent once and not per tile.
    ASSERT_EQ(s.curtain.size(), 2u);
    EXPECT_EQ(s.curtain[1].action, 1);
}

TEST_F(SwitchingView, NewerSetValueReplacesTheOneWaitingOthersAreKept)
{
    Open(Room(0, 1, 0, 0, 0));
    // Set before the first click, so that request stays unanswered and what follows has to queue.
    sent->hold = true;
    auto *light = TileAs<CCentralDeviceLightCommControl>(CENTRAL_KIND_LIGHT, 0);
    QTest::mouseClick(light->SwitchBox(), Qt::LeftButton); // in flight
    ASSERT_TRUE(SpinUntil([&] { return sent->Count() == 1; }));
    // A drag: many positions while the switch request waits for its answer.
    light->Slider()->setEnabled(true);
    // Six positions leave one waiting request, the last, with value 60. The slider had to be
    // enabled by hand because this light opens with it disabled.
    for (int v = 10; v <= 60; v += 10)
        light->Slider()->setValue(v);
    // The switch command also separates the values around it: the 70 that follows may not replace
    // the 60 before it, or the light would end in a different order of states.
    QTest::mouseClick(light->SwitchBox(), Qt::LeftButton); // off: never merged
    light->Slider()->setValue(70);
    EXPECT_EQ(view->QueuedRequests(), 3u); // set value 60, off, set value 70
    sent->Release();
    // The one that was held plus the three that were queued.
    ASSERT_TRUE(SentAll(4));
    EXPECT_EQ(sent->At(0).light.at(0).action, 2);
    EXPECT_EQ(sent->At(1).light.at(0).action, 4);
    EXPECT_EQ(sent->At(1).light.at(0).value, 60);
    EXPECT_EQ(sent->At(2).light.at(0).action, 3);
    EXPECT_EQ(sent->At(3).light.at(0).value, 70);
}

TEST_F(SwitchingView, PageWithoutParentKeepsOneQueuedCommandTheNextReplacesIt)
{
    auto host = Room(0, 0, 0, 0, 2);
    // Without a view behind it there is nobody to take the page's commands, so they stay in
    // pendingCommands where they can be looked at.
    CCentralDeviceCurtainPage page(10000, CentralKindItems(*host, CENTRAL_KIND_CURTAIN));
    page.CreateFromTemplate(nullptr);
    ASSERT_EQ(page.Controls().size(), 2u);
    page.Controls()[0]->OnClickId(3);
    ASSERT_EQ(page.pendingCommands.size(), 1u);
    EXPECT_EQ(page.pendingCommands[0].action, 1);
    // Another tile and another action, and still the list holds one command: the newest wins
    // whichever curtain it is for.
    page.Controls()[1]->OnClickId(7);
    ASSERT_EQ(page.pendingCommands.size(), 1u);
    EXPECT_EQ(page.pendingCommands[0].action, 2);
    EXPECT_EQ(page.pendingCommands[0].oid, L"C1");
    page.hide();
}

// ---- Failure, refresh, restore -------------------------------------------------------------------------

TEST_F(SwitchingView, FailedRequestRestoresAllButCurtainsAndShowsTheResult)
{
    auto host = Room(1, 1, 1, 1, 1);
    // Closed in the opening record, so that a tick still present after the failure can only come
    // from a missing restore.
    host->light[0].open = false;
    host->volume[0].open = false;
    host->screen[0].open = false;
    host->AC[0].value = 20;
    Open(host);
    // Applies to every request of this test, so both the open-all and the INC fail.
    sent->status = 0x1234;
    auto *acTile = TileAs<CCentralDeviceAirConditionerControl>(CENTRAL_KIND_AC, 0);
    // The tiles change before any answer is in, which is why a failure has to be undone.
    view->OnBnClickedOpenAll(); // the boxes are ticked at once
    EXPECT_TRUE(TileAs<CCentralDeviceLightCommControl>(CENTRAL_KIND_LIGHT, 0)->SwitchBox()->GetCheck());
    acTile->OnClickId(13);
    // One step up from the opening value 20, shown ahead of the master's answer.
    EXPECT_EQ(acTile->Slider()->value(), 21);
    // The address of the item object, compared at the end to show that the restore did not give
    // the curtain tile another one.
    const auto *curtainItem = Tile(CENTRAL_KIND_CURTAIN, 0)->Item().get();
    ASSERT_TRUE(SentAll(2));
    // The result is reported once for each failed request, with the code as it was received.
    EXPECT_EQ(failures, (std::vector<std::uint64_t>{0x1234, 0x1234}));
    EXPECT_FALSE(TileAs<CCentralDeviceLightCommControl>(CENTRAL_KIND_LIGHT, 0)->SwitchBox()->GetCheck());
    EXPECT_FALSE(TileAs<CCentralDeviceLightCommControl>(CENTRAL_KIND_SCREEN, 0)->SwitchBox()->GetCheck());
    EXPECT_FALSE(TileAs<CCentralDeviceVolumeControl>(CENTRAL_KIND_VOLUME, 0)->SwitchBox()->GetCheck());
    // Back from 21 to the value the view opened with.
    EXPECT_EQ(acTile->Slider()->value(), 20);
    EXPECT_EQ(Tile(CENTRAL_KIND_CURTAIN, 0)->Item().get(), curtainItem); // kept as it was
}

TEST_F(SwitchingView, PushedStateRefreshesFourPagesAndRestoreGoesBackToTheOpeningItems)
{
    auto host = Room(1, 1, 1, 1, 1);
    Open(host);
    // A copy, so the changes below leave the opening record alone for the restore to go back to.
    auto pushed = std::make_shared<CENTRAL_RESOURCE>(*host);
    pushed->light[0].open = true;
    pushed->screen[0].open = true;
    pushed->volume[0].open = true;
    pushed->AC[0].value = 24;
    pushed->curtain[0].name = L"renamed";
    // Comes after L0 and is closed. If ids were matched without regard to case, it would overwrite
    // L0's open state and the box would lose its tick.
    pushed->light.push_back(Item<CENTRAL_LIGHIT_INFO>(L"l0", L"case differs", 65538)); // not "L0"
    pushed->light.back().open = false;
    CCentralStateEvent state(pushed);
    // sendEvent delivers before it returns, so the tiles can be checked on the next lines without
    // waiting.
    QCoreApplication::sendEvent(view.get(), &state);
    auto *light = TileAs<CCentralDeviceLightCommControl>(CENTRAL_KIND_LIGHT, 0);
    EXPECT_TRUE(light->SwitchBox()->GetCheck());
    EXPECT_EQ(light->NameLabel()->GetText(), L"light");
    EXPECT_TRUE(TileAs<CCentralDeviceLightCommControl>(CENTRAL_KIND_SCREEN, 0)->SwitchBox()->GetCheck());
    EXPECT_TRUE(TileAs<CCentralDeviceVolumeControl>(CENTRAL_KIND_VOLUME, 0)->SwitchBox()->GetCheck());
    EXPECT_EQ(TileAs<CCentralDeviceAirConditionerControl>(CENTRAL_KIND_AC, 0)->Slider()->value(), 24);
    // The curtain page is the one left out of the refresh, so its item keeps the name from the
    // opening.
    EXPECT_EQ(Tile(CENTRAL_KIND_CURTAIN, 0)->Item()->name, L"curtain");
    // Showing a state moves the sliders but is not the operator's move: a
    // send would be queued (or in flight) at once.
    auto nothingSent = [&] {
        return sent->Count() == 0 && !view->RequestInFlight() && view->QueuedRequests() == 0;
    };
    EXPECT_TRUE(nothingSent()) << "the pushed state sent nothing back";
    // A failed send after the refresh shows the page's items from the opening.
    Page(CENTRAL_KIND_LIGHT)->RestoreItems({L"L0"});
    EXPECT_FALSE(light->SwitchBox()->GetCheck());
    Page(CENTRAL_KIND_AC)->RestoreItems({L"A0"});
    // From the pushed 24 to the opening 16: a restore does not stop at the last pushed state.
    EXPECT_EQ(TileAs<CCentralDeviceAirConditionerControl>(CENTRAL_KIND_AC, 0)->Slider()->value(), 16);
    EXPECT_TRUE(nothingSent()) << "the restore sent nothing";
}

// ---- Air conditioner and light ------------------------------------------------------------------------

TEST_F(SwitchingView, AirConditionerShowsItsItemByTheRules)
{
    // lo, hi and shown are what the slider must display for the item, cool and heat which mode
    // button is pressed. A tmode of 0 is cooling, 1 heating and 2 dehumidifying. In the first row
    // 30 lies outside 16 to 26, so 16 is shown.
    struct Case {
        const char *what;
        int tmode, min, max, minHeat, maxHeat, value;
        bool heatEnable;
        int lo, hi, shown;
        bool cool, heat;
    } cases[] = {
        {"value above the range shows the minimum", 0, 16, 26, 18, 22, 30, true, 16, 26, 16, true, false},
        {"heating uses its own range", 1, 16, 26, 18, 22, 20, true, 18, 22, 20, false, true},
        {"an end of 0 keeps the slider's range", 0, 0, 30, 18, 22, 25, true, 0, 100, 25, true, false},
        {"dehumidifying selects neither", 2, 16, 26, 18, 22, 20, true, 16, 26, 20, false, false},
        {"heating disabled", 0, 16, 26, 18, 22, 20, false, 16, 26, 20, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto host = Room(0, 0, 0, 1, 0);
        // Filled in before Open, as the view shows the item it is given at that moment.
        CENTRAL_AC_INFO &ac = host->AC[0];
        ac.tmode = c.tmode;
        ac.min = c.min;
        ac.max = c.max;
        ac.minHeat = c.minHeat;
        ac.maxHeat = c.maxHeat;
        ac.value = c.value;
        ac.heatEnable = c.heatEnable;
        Open(host);
        auto *tile = TileAs<CCentralDeviceAirConditionerControl>(CENTRAL_KIND_AC, 0);
        EXPECT_EQ(tile->Slider()->minimum(), c.lo);
        EXPECT_EQ(tile->Slider()->maximum(), c.hi);
        EXPECT_EQ(tile->Slider()->value(), c.shown);
        // Child 7 is the cooling button and child 9 the heating button.
        EXPECT_EQ(tile->Button(7)->GetCheck(), c.cool);
        EXPECT_EQ(tile->Button(9)->GetCheck(), c.heat);
        EXPECT_EQ(tile->Button(9)->isEnabled(), c.heatEnable);
        view.reset();
    }
}

TEST_F(SwitchingView, CoolingClickKeepsTheHeatingRangeAndIncAtTheTopSendsTheTop)
{
    auto host = Room(0, 0, 0, 1, 0);
    // Room sets the cooling range only, so heating runs on the item's own defaults, 18 to 22, and
    // 22 is its top.
    host->AC[0].tmode = 1;
    host->AC[0].value = 22;
    Open(host);
    auto *tile = TileAs<CCentralDeviceAirConditionerControl>(CENTRAL_KIND_AC, 0);
    QTest::mouseClick(tile->Button(7), Qt::LeftButton);
    ASSERT_TRUE(SentAll(1));
    EXPECT_EQ(sent->At(0).AC.at(0).action, 5);
    // The click sends the mode but leaves the slider on 18 to 22; it does not change to the
    // cooling range of 16 to 26.
    EXPECT_EQ(tile->Slider()->minimum(), 18);
    EXPECT_EQ(tile->Slider()->maximum(), 22);
    // There is no step above 22, yet the press still sends a value, the unchanged 22.
    tile->OnClickId(13);
    ASSERT_TRUE(SentAll(2));
    EXPECT_EQ(sent->At(1).AC.at(0).action, 4);
    EXPECT_EQ(sent->At(1).AC.at(0).value, 22);
}

TEST_F(SwitchingView, LightSliderShowsAndSendsItsValue)
{
    auto host = Room(1, 1, 0, 0, 0);
    host->light[0].min = 10;
    host->light[0].max = 40;
    host->light[0].value = 50;
    host->screen[0].min = 0;
    host->screen[0].max = 100;
    Open(host);
    auto *light = TileAs<CCentralDeviceLightCommControl>(CENTRAL_KIND_LIGHT, 0);
    // 50 lies outside 10 to 40, so the slider falls back to the minimum.
    EXPECT_EQ(light->Slider()->value(), 10);
    EXPECT_EQ(light->Slider()->minimum(), 10);
    auto *screen = TileAs<CCentralDeviceLightCommControl>(CENTRAL_KIND_SCREEN, 0);
    EXPECT_TRUE(screen->Slider()->isEnabled());
    EXPECT_EQ(screen->Slider()->minimum(), 0);
    EXPECT_EQ(screen->Slider()->maximum(), 100);
    screen->Slider()->setValue(100); // the operator's move
    // An exact count of one also shows that setting up the sliders while opening sent nothing.
    ASSERT_TRUE(SentAll(1));
    EXPECT_EQ(sent->At(0).screen.at(0).action, 4);
    EXPECT_EQ(sent->At(0).screen.at(0).value, 100);
    // A light with min equal to max keeps its slider disabled.
    view.reset();
    Open(Room(0, 1, 0, 0, 0));
    EXPECT_FALSE(TileAs<CCentralDeviceLightCommControl>(CENTRAL_KIND_LIGHT, 0)->Slider()->isEnabled());
}

// ---- Hold-to-repeat --------------------------------------------------------------------------------------

// The repeat timer is driven by the test over one second of its own
// schedule: once the press has started it, the test stops its clock and
// fires it at the times its intervals say (200 ms, then every 50 ms), so
// no wall-clock time and no load of the machine changes the count.
TEST_F(SwitchingView, HeldIncStepsTheSliderAndSendsOnceOnRelease)
{
    auto host = Room(0, 0, 0, 1, 0);
    // Wide enough for 18 steps from 10 without reaching the top, where steps would no longer show.
    host->AC[0].min = 10;
    host->AC[0].max = 90;
    host->AC[0].value = 10;
    Open(host);
    view->SelectDevicePage(1108);
    auto *tile = TileAs<CCentralDeviceAirConditionerControl>(CENTRAL_KIND_AC, 0);
    CSUIButton *inc = tile->Button(13);
    QTimer *timer = tile->RepeatTimer();
    // Press and release are sent apart, so that the button counts as held in between.
    QTest::mousePress(inc, Qt::LeftButton, Qt::NoModifier, inc->rect().center());
    EXPECT_TRUE(tile->IncHeld());
    ASSERT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), CCentralDeviceAirConditionerControl::kRepeatFirstMs);
    // Stopping keeps the interval, so interval() can still tell when the next firing would be due.
    timer->stop(); // from here the test is the timer's clock
    int elapsedMs = 0, steps = 0, value = tile->Slider()->value();
    std::vector<int> intervals;
    // The first firing is at 200 ms, then 250, 300 and so on up to 1000: 1 + 800 / 50 = 17 steps.
    while (elapsedMs + timer->interval() <= 1000) {
        elapsedMs += timer->interval();
        intervals.push_back(timer->interval());
        // Raises the timer's signal by name; with a direct connection the step is done when the
        // call returns.
        ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
        EXPECT_EQ(tile->Slider()->value(), value + 1) << "one step per firing, at " << elapsedMs << " ms";
        value = tile->Slider()->value();
        ++steps;
    }
    EXPECT_EQ(steps, 17) << "the first step after 200 ms, then one every 50 ms";
    ASSERT_FALSE(intervals.empty());
    EXPECT_EQ(intervals.front(), CCentralDeviceAirConditionerControl::kRepeatFirstMs);
    // Counts the later intervals that have the repeat length; equal to all but the first means
    // that none deviated.
    EXPECT_EQ(std::count(intervals.begin() + 1, intervals.end(), CCentralDeviceAirConditionerControl::kRepeatEveryMs),
              static_cast<std::ptrdiff_t>(intervals.size() - 1));
    EXPECT_EQ(tile->Slider()->value(), 10 + 17);
    EXPECT_EQ(sent->Count(), 0u); // nothing while held
    // Releasing over the button also completes a click, which accounts for the step and the single
    // request checked below.
    QTest::mouseRelease(inc, Qt::LeftButton, Qt::NoModifier, inc->rect().center());
    EXPECT_FALSE(tile->IncHeld());
    EXPECT_FALSE(timer->isActive());
    // The release's click makes one more step and sends the value shown, once.
    EXPECT_EQ(tile->Slider()->value(), 10 + 18);
    ASSERT_TRUE(SentAll(1));
    EXPECT_EQ(sent->At(0).AC.at(0).action, 4);
    EXPECT_EQ(sent->At(0).AC.at(0).value, 10 + 18);
    // A firing after the release (one already queued) steps nothing.
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
    EXPECT_EQ(tile->Slider()->value(), 10 + 18);
    EXPECT_EQ(sent->Count(), 1u);
}

TEST_F(SwitchingView, ShiftHeldDoesNotRepeatAndClosingWhileHeldLeavesNoTimer)
{
    Open(Room(0, 0, 0, 1, 0));
    view->SelectDevicePage(1108);
    auto *tile = TileAs<CCentralDeviceAirConditionerControl>(CENTRAL_KIND_AC, 0);
    CSUIButton *inc = tile->Button(13);
    // With Shift down the press is an ordinary click without repeat, so neither the held flag nor
    // the timer may start.
    QTest::mousePress(inc, Qt::LeftButton, Qt::ShiftModifier, inc->rect().center());
    EXPECT_FALSE(tile->IncHeld());
    EXPECT_FALSE(tile->RepeatTimer()->isActive());
    // Ends the first press, so that the next one begins with the button up.
    QTest::mouseRelease(inc, Qt::LeftButton, Qt::ShiftModifier, inc->rect().center());
    QTest::mousePress(inc, Qt::LeftButton, Qt::NoModifier, inc->rect().center());
    // A QPointer turns null when its object is destroyed, so it can be asked about the timer after
    // the tile has gone.
    QPointer<QTimer> timer = tile->RepeatTimer();
    ASSERT_TRUE(timer && timer->isActive());
    // Closed with the button still down. A timer that outlived its tile would fire into a
    // destroyed object.
    view.reset();
    EXPECT_TRUE(timer.isNull());
}

} // namespace

// ---- Against the fake master ------------------------------------------------------------------------

namespace {

// Has no recording hook: the view keeps its own sendState, so the request takes the real way to
// the fixture's master.
class SwitchingViewOnMaster : public CentralFixture {};

// The master answers 0x8100 only after 4 s (or once the test lets it): the
// view's click returns at once and a call queued to the GUI thread runs
// while the request waits.
TEST_F(SwitchingViewOnMaster, GuiThreadRunsWhileTheRequestWaits)
{
    std::mutex lock;
    std::condition_variable go;
    bool released = false;
    // Atomic because the master's handler sets it and the test reads it without taking the lock.
    std::atomic<bool> arrived{false};
    master->SetHandler([&](const fake::Received &r) -> std::optional<std::wstring> {
        if (r.header.code == 0x8100) {
            arrived = true;
            std::unique_lock<std::mutex> g(lock);
            // The time limit lets the handler answer even if the test fails before it sets
            // released.
            go.wait_for(g, std::chrono::seconds(4), [&] { return released; });
        }
        return fake::Reply(0);
    });
    CCentralConfigOverallDlg view(nullptr, Room(0, 1, 0, 0, 0));
    // The request is meant to succeed, so any failure report fails the test.
    view.showResourceFailure = [](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &) { ADD_FAILURE(); };
    view.show();
    auto *light = dynamic_cast<CCentralDeviceLightCommControl *>(view.Page(CENTRAL_KIND_LIGHT)->Controls().at(0));
    QTest::mouseClick(light->SwitchBox(), Qt::LeftButton);
    // Already true when the click returns, before the event loop has run again.
    EXPECT_TRUE(view.RequestInFlight());
    ASSERT_TRUE(SpinUntil([&] { return arrived.load(); }));
    bool ran = false, inFlightWhenRan = false;
    // Queued, so it runs only if the GUI thread gets back to its event loop. It notes at that
    // moment whether the request is still waiting, which a check made later could not tell.
    QMetaObject::invokeMethod(&view, [&] {
        ran = true;
        inFlightWhenRan = view.RequestInFlight();
    }, Qt::QueuedConnection);
    ASSERT_TRUE(SpinUntil([&] { return ran; }));
    EXPECT_TRUE(inFlightWhenRan);
    {
        // Changed under the handler's lock so that the waiting handler cannot miss it; the block
        // ends before the notification.
        std::lock_guard<std::mutex> g(lock);
        released = true;
    }
    go.notify_all();
    // Waits for the answer before the test ends, as the handler uses local variables of this
    // function.
    ASSERT_TRUE(SpinUntil([&] { return !view.RequestInFlight(); }));
    const auto requests = master->Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().header.code, 0x8100u);
    // In the request body the action is written as a name, whereas the tile's command carries the
    // number 2.
    EXPECT_NE(requests.back().body.find(L"<action>CTRL_LIGHT_COMM_ON</action>"), std::wstring::npos);
    // The room's only light: 65536 + 1.
    EXPECT_NE(requests.back().body.find(L"channel=\"65537\""), std::wstring::npos);
    view.hide();
}

} // namespace
