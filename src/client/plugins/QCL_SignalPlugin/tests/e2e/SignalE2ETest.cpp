// The signal plug-in end to end: the real master with the demo wall on the
// text-protocol simulator, the client core logged in, the wall view and the
// signal plug-in started in the wall-view test host, a second client on the
// master's message port. The operator's gestures are real events: a click in
// the signal view, the canvas's rectangle open, the plug-in's own drag data
// sent to the canvas as drag-enter, drag-move and drop.
#include "SignalE2EFixture.h"
#include <devtest/own_config.h>

// The panes save their settings into the client's settings file: this run's own.
DEVTEST_OWN_CONFIG_HOME();

namespace {

using namespace signale2e;

// Counts the calls of the callback below. The event system takes a plain function, which can
// capture nothing, so the count lives outside the test, and the test sets it to zero before it
// registers.
int g_selections = 0;
void OnSelection(MONITOR_EVENT *, void *) { ++g_selections; }
// The registration carries this id, while the removal names only the event and the callback.
constexpr GUID kListener = {0x22223333, 0x4444, 0x5555, {6, 7, 8, 9, 10, 11, 12, 13}};

TEST_F(SignalE2E, StartDocksThePaneAddsTheButtonsAndGivesTheWallViewItsHandler)
{
    // The dock is awaited first, since the checks that follow read the pane's place and the
    // buttons just once.
    ASSERT_TRUE(Spin([&] { return host->DockOf(Pane()) != nullptr; }));
    EXPECT_EQ(host->DockAreaOf(Pane()), Qt::BottomDockWidgetArea);
    // This has to stop the test on failure: the next lines index entries 0 and 1, which with fewer
    // than two buttons would read past the end.
    ASSERT_EQ(host->ToolbarButtons().size(), 2u);
    EXPECT_EQ(host->ToolbarButtons()[0].userData, kPaneButton);
    EXPECT_EQ(host->ToolbarButtons()[0].position, 0);
    EXPECT_EQ(host->ToolbarButtons()[1].userData, kPreviewButton);
    EXPECT_EQ(host->ToolbarButtons()[1].position, 14);
    // The drag format is derived from the plug-in's GUID, and the canvas's registry is searched by
    // that format. Both must agree, or data dragged out of the pane would find no handler on the
    // canvas.
    EXPECT_EQ(DragFormat(), GetDragDropFormatFromHelper(kSignalPluginGuid));
    EXPECT_NE(wallview::CDropHandlerRegistry::Instance().Find(DragFormat()), nullptr);
    ASSERT_TRUE(TreeHas(QStringLiteral("Demo input 5")));
    ASSERT_TRUE(TreeHas(QStringLiteral("Second input")));
    ASSERT_TRUE(TreeHas(QStringLiteral("G")));
    // The three waits above make sure that the group and both signals are in the tree, so child 0
    // says something about the order and is not just the first item to arrive.
    EXPECT_EQ(Tree()->RootItem()->child(0)->text(0), QStringLiteral("G")) << "groups first";
}

TEST_F(SignalE2E, AClickSelectsTheSignalAndTheCanvasRectangleOpensItThroughTheAgent)
{
    ASSERT_TRUE(TreeHas(QStringLiteral("Demo input 5")));
    g_selections = 0;
    // Registered only around the click and removed before the first check, so the count covers
    // this one click, and a failed check cannot leave the callback registered.
    RegisterMonitorEvent(&EVENT_SIGNAL_SELECTION_CHANGED, &kListener, &OnSelection, nullptr);
    // Cleared so that RT_SIGNAL read back after the click must come from the click and not from an
    // earlier selection.
    SetWallWndSignalType(0);
    Click(QStringLiteral("Demo input 5"));
    RemoveMonitorEvent(&EVENT_SIGNAL_SELECTION_CHANGED, &OnSelection);
    EXPECT_EQ(g_selections, 1);
    EXPECT_EQ(GetWallWndSignalType(), RT_SIGNAL);
    // The simulator's log keeps growing, so the test compares growth and not a total: one gesture
    // must add exactly one open command.
    const std::size_t opens = SimCount("<open,");
    // The rectangle is one cell of the canvas in its top left corner, in canvas pixels. The record
    // checked below holds wall pixels: the cell at 0, 0 becomes the rectangle 0, 0, 1920, 1080.
    // The return value 0 only says that the open was taken on; the window itself has to be
    // awaited.
    ASSERT_EQ(canvas->OpenWndInRect(GetWallWndSignalType(), QRect(0, 0, canvas->CellWidth(), canvas->CellHeight()),
                                    WT_DSP),
              0);
    ASSERT_TRUE(Spin([&] { return canvas->Windows().size() == 1; }));
    EXPECT_EQ(SimCount("<open,"), opens + 1);
    EXPECT_EQ(canvas->Windows().front()->Record().rect, (TVK_RECT{0, 0, 1920, 1080}));
    // The second client has to hear of the window too, and exactly once: one open must not be
    // pushed twice.
    EXPECT_EQ(PushedCount(messages.ReadUntil(e2e::kMsgOpenWnd, 3000), e2e::kMsgOpenWnd), 1u);
}

TEST_F(SignalE2E, DroppedDragDataOpensOnUnit01AndTheSecondSignalDroppedOnTheWindowReplacesItsSignal)
{
    ASSERT_TRUE(TreeHas(QStringLiteral("Second input")));
    auto data = DragOf(QStringLiteral("Demo input 5"));
    ASSERT_NE(data, nullptr);
    // A drop at a unit's centre fills that unit. Unit 1 starts where unit 0 ends, so its rectangle
    // is 1920, 0, 1920, 1080.
    SendDragAndDrop(canvas, data.get(), UnitCentre(1));
    ASSERT_TRUE(Spin([&] { return canvas->Windows().size() == 1; }));
    wallview::CTVKWnd *w = canvas->Windows().front();
    EXPECT_EQ(w->Record().rect, (TVK_RECT{1920, 0, 1920, 1080}));
    // Calling back() on an empty list is undefined, so an empty signal path has to end the test
    // here.
    ASSERT_FALSE(w->Record().spathroad.empty());
    EXPECT_EQ(w->Record().spathroad.back().src.oid, e2e::kE2eSignal);
    // The window is followed by its handle from here on. Finding the same handle after a drop,
    // with still one window on the canvas, shows that the signal was replaced in the window and no
    // other window was opened.
    const std::uint32_t handle = w->Record().handle;

    // The demo signal dropped onto its own window: a replacement the master
    // carries out (the simulator reaches the window again).
    auto same = DragOf(QStringLiteral("Demo input 5"));
    ASSERT_NE(same, nullptr);
    SendDragAndDrop(canvas, same.get(), w->geometry().center());
    // The wait ends on the master's push or on an error, whichever comes first, so a refusal is
    // reported at once by the next check and does not use up the whole wait.
    ASSERT_TRUE(Spin([&] { return PushedCount(messages.ReadUntil(0x10206, 3000), 0x10206) > 0 || !errors.empty(); }));
    EXPECT_TRUE(errors.empty()) << std::hex << (errors.empty() ? 0 : errors.front());
    EXPECT_EQ(canvas->Windows().size(), 1u);
    EXPECT_NE(canvas->FindWnd(handle), nullptr);

    // The second signal dropped onto the window: the master replaces its
    // signal (the simulator switches the window to input 1) and the
    // window's caption follows the master's push.
    const std::size_t before = sim.Commands().size();
    auto second = DragOf(QStringLiteral("Second input"));
    ASSERT_NE(second, nullptr);
    SendDragAndDrop(canvas, second.get(), w->geometry().center());
    ASSERT_TRUE(Spin([&] {
        // The window is looked up anew in each round, and both a missing window and an empty
        // signal path count as not yet, so back() is called only on a filled path.
        wallview::CTVKWnd *now = canvas->FindWnd(handle);
        return (now && !now->Record().spathroad.empty() && now->Record().spathroad.back().src.oid == kSecondSignal) ||
               !errors.empty();
    })) << "the window never showed the second signal";
    EXPECT_TRUE(errors.empty()) << std::hex << (errors.empty() ? 0 : errors.front());
    wallview::CTVKWnd *replaced = canvas->FindWnd(handle);
    ASSERT_NE(replaced, nullptr);
    // Guards front() in the caption check below.
    ASSERT_FALSE(replaced->Cells().empty());
    EXPECT_EQ(replaced->CellText(replaced->Cells().front()), QStringLiteral("Second input")) << "the caption";
    // The simulator opened the window's new picture: the master's push may
    // reach the client before the simulator has read the command.
    EXPECT_TRUE(Spin([&] {
        // The log is taken into a local because begin and end must belong to one container. Only
        // entries from the index saved above are searched, and rfind with position 0 matches at
        // the start of the string alone, so it is a prefix test.
        const auto commands = sim.Commands();
        return commands.size() > before &&
               std::any_of(commands.begin() + static_cast<std::ptrdiff_t>(before), commands.end(),
                           [](const std::string &c) { return c.rfind("<open,", 0) == 0; });
    })) << "the simulator never received the window's open";
}

TEST_F(SignalE2E, AStoppedMasterAnswersTheDropWithTheTimeOutAndTheGuiThreadGoesOn)
{
    ASSERT_TRUE(TreeHas(QStringLiteral("Demo input 5")));
    auto data = DragOf(QStringLiteral("Demo input 5"));
    ASSERT_NE(data, nullptr);
    // The master has to be stopped before the drop, or it could still answer the request and the
    // time-out would never be seen.
    ASSERT_TRUE(master.Stop()); // waits until every thread of the master is stopped
    SendDragAndDrop(canvas, data.get(), UnitCentre(0));
    bool guiRan = false, beforeAnswer = false;
    // A timer of zero fires the next time the event loop runs. It notes whether an answer was
    // there by then: had the drop held the GUI thread until the time-out, the error would already
    // be recorded and beforeAnswer would be false.
    QTimer::singleShot(0, [&] {
        guiRan = true;
        beforeAnswer = errors.empty();
    });
    ASSERT_TRUE(Spin([&] { return guiRan; }));
    EXPECT_TRUE(beforeAnswer);
    // The limit is given explicitly so that the library's own time-out can run out before the test
    // gives up.
    ASSERT_TRUE(Spin([&] { return !errors.empty(); }, 40000));
    // The client library's time-out; on a loaded machine the keep-alive may
    // end the silent connection first, and the request then finds it gone:
    // either way the answer is the library's own, not the master's.
    const std::uint64_t answer = errors.front();
    // The answer packs two 32-bit halves: the upper one tells who answered, the lower one holds
    // the status. An answer of 0x0005000100001004 splits into 0x50001 and 0x1004.
    EXPECT_EQ(answer >> 32, 0x50001u) << std::hex << answer;
    const std::uint32_t status = static_cast<std::uint32_t>(answer);
    EXPECT_TRUE(status == 0x1004 || status == 0x1006 || status == 0x1008 || status == 0x1009) << std::hex << answer;
    // The master is continued before the test returns, so the fixture's teardown meets a running
    // process again.
    master.Signal(SIGCONT);
}

TEST_F(SignalE2E, SignalsDroppedOnGroupGMoveThereWhenTheMastersPushArrives)
{
    ASSERT_TRUE(TreeHas(QStringLiteral("Second input")));
    ASSERT_TRUE(TreeHas(QStringLiteral("G")));
    // Both signals selected and dragged by the plug-in's own drag start.
    std::unique_ptr<QMimeData> data;
    // The runner takes the place of the drag's own event loop, which would wait for a real mouse.
    // QDrag owns its mime data, so the content is copied into a new object that outlives the drag
    // and can be dropped later.
    signalcommon::ReplaceDragRunner([&](QDrag &drag) {
        const auto *d = CResourceDragData::FromMime(drag.mimeData(), DragFormat());
        if (d)
            data = std::make_unique<CResourceDragData>(d->Format(), d->ResourceType(), d->Resources());
        return Qt::MoveAction;
    });
    QTreeWidgetItem *first = Child(Tree()->RootItem(), QStringLiteral("Demo input 5"));
    QTreeWidgetItem *second = Child(Tree()->RootItem(), QStringLiteral("Second input"));
    // Starts from an empty selection, so that the two calls below leave exactly these two signals
    // selected.
    Tree()->ClearSelection();
    Tree()->SelectItemsEx(first, false);
    Tree()->SelectItemsEx(second, false);
    // The drag starts on the first item but has to carry the whole selection, which the check for
    // two resources below confirms.
    Pane()->BeginDragFromTree(Tree(), first);
    // The runner refers to the local data pointer, so it is taken out as soon as the drag has run;
    // a later drag through it would write to a variable that is gone.
    signalcommon::ReplaceDragRunner({});
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(CResourceDragData::FromMime(data.get())->Resources()->size(), 2u);

    QTreeWidgetItem *g = Child(Tree()->RootItem(), QStringLiteral("G"));
    // visualItemRect gives viewport coordinates, but the events are sent to the pane, so the point
    // is mapped up to it. Without the mapping the drop would be off by the viewport's offset in
    // the pane and could miss the group.
    const QPoint over = Tree()->viewport()->mapTo(Pane(), Tree()->visualItemRect(g).center());
    SendDragAndDrop(Pane(), data.get(), over);
    ASSERT_TRUE(Spin([&] {
        // The group item is fetched again in each round, so the wait relies on no item pointer
        // from before the push.
        QTreeWidgetItem *group = Child(Tree()->RootItem(), QStringLiteral("G"));
        return group && Child(group, QStringLiteral("Demo input 5")) && Child(group, QStringLiteral("Second input"));
    })) << "both signals under G once the master's push arrived";
    // The master tells the move as an addition to G and a removal from the
    // root; the removal may come a moment after the addition.
    EXPECT_TRUE(Spin([&] { return Child(Tree()->RootItem(), QStringLiteral("Demo input 5")) == nullptr; }))
        << "gone from the root";
}

TEST_F(SignalE2E, ASearchShowsTheHitUnderTheRootAndAnEmptyBoxBringsTheGroupsBack)
{
    ASSERT_TRUE(TreeHas(QStringLiteral("Demo input 5")));
    Pane()->SearchBox()->setText(QStringLiteral("Demo"));
    QTest::keyClick(Pane()->SearchBox(), Qt::Key_Return);
    // The result tree is read only after the pane has counted the search; before that it may still
    // be without the hit.
    ASSERT_TRUE(Spin([&] { return Pane()->Searches() == 1; }));
    EXPECT_TRUE(Pane()->SearchTree()->isVisible());
    QTreeWidgetItem *root = Pane()->SearchTree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(Child(root, QStringLiteral("Demo input 5")), nullptr);
    std::wstring path, info;
    // The search tree shows hits directly under its root item, so the group a hit belongs to is
    // told by the tooltip's path. For a signal in the root group that path is a single backslash.
    Pane()->SearchTree()->GetToolTipText(Child(root, QStringLiteral("Demo input 5")), path, info);
    EXPECT_EQ(path, L"\\") << "the hit's group path: the root";
    // An empty box confirmed with Return ends the search: the group tree is shown again and the
    // result tree hidden. Both are checked, since the two views must not be visible together.
    Pane()->SearchBox()->clear();
    QTest::keyClick(Pane()->SearchBox(), Qt::Key_Return);
    ASSERT_TRUE(Spin([&] { return Tree()->isVisible(); }));
    EXPECT_FALSE(Pane()->SearchTree()->isVisible());
}

TEST_F(SignalE2E, ADropForwardWithoutADistSignalSendsNothing)
{
    // info.wall is a raw pointer into this record, so the shared pointer has to live as long as
    // the event is being handled.
    std::shared_ptr<TVK_RESOURCE> wallRecord;
    ASSERT_TRUE(FindLocalResourceByID(RT_WALL, e2e::kE2eWall, wallRecord));
    DISPALYWALLDROPINFO info;
    info.wall = dynamic_cast<WALL_RESOURCE *>(wallRecord.get());
    info.rect = TVK_RECT{0, 0, 1920, 1080};
    info.windowType = WT_DSP;
    const std::size_t opens = SimCount("<open,");
    MONITOR_EVENT e;
    e.event = &EVENT_WALL_DROP_FORWARD;
    // The event carries only the address and size of info, which therefore stays in the test's
    // scope until the worker is idle.
    e.in = &info;
    e.inSize = sizeof info;
    InvokeTVKEvent(&e);
    // The simulator's count means nothing while the worker is still busy with a request, so the
    // comparison waits for it. No signal in the cache has the model DIST here, so the count has to
    // stay where it was.
    ASSERT_TRUE(Spin([&] { return !Pane()->Worker().Busy(); }));
    EXPECT_EQ(SimCount("<open,"), opens);
    EXPECT_TRUE(canvas->Windows().empty());
}

TEST_F(SignalE2E, ADropForwardWithACachedDistSignalOpensItAndShowsTheRefusedPictureHide)
{
    // The second signal becomes the cached DIST signal.
    std::wstring end;
    const TVK_RES_TYPE signalType = RT_SIGNAL;
    auto dist = demo::SignalRecord(kSecondSignal, L"Second input");
    dist->model = L"DIST";
    // The call returns with the master's own answer, here its status 0. That alone does not show
    // that the client's cache holds the change, which is why the cache is polled next.
    ASSERT_EQ(UpdateResourceSTL_s(&signalType, L"", {dist}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    // The drop forward works with the cached DIST signal, so raising the event before the new
    // model is in the cache would open nothing. A lookup that fails or finds another record type
    // gives null and simply leads to another round.
    ASSERT_TRUE(Spin([&] {
        std::shared_ptr<TVK_RESOURCE> cached;
        const auto *s = FindLocalResourceByID(RT_SIGNAL, kSecondSignal, cached)
                            ? dynamic_cast<const BASE_SIGNAL_RESOURCE *>(cached.get())
                            : nullptr;
        return s && s->model == L"DIST";
    }));
    std::shared_ptr<TVK_RESOURCE> wallRecord;
    ASSERT_TRUE(FindLocalResourceByID(RT_WALL, e2e::kE2eWall, wallRecord));
    DISPALYWALLDROPINFO info;
    info.wall = dynamic_cast<WALL_RESOURCE *>(wallRecord.get());
    info.rect = TVK_RECT{1920, 0, 1920, 1080};
    info.windowType = WT_DSP;
    const std::size_t opens = SimCount("<open,");
    MONITOR_EVENT e;
    e.event = &EVENT_WALL_DROP_FORWARD;
    e.in = &info;
    e.inSize = sizeof info;
    InvokeTVKEvent(&e);
    // Both conditions are needed: the window shows that the open went through, and the idle worker
    // shows that no further open is on its way when the commands are counted.
    ASSERT_TRUE(Spin([&] { return canvas->Windows().size() == 1 && !Pane()->Worker().Busy(); }));
    wallview::CTVKWnd *w = canvas->Windows().front();
    EXPECT_EQ(w->Record().rect, (TVK_RECT{1920, 0, 1920, 1080})) << "at the record's rectangle";
    ASSERT_FALSE(w->Record().spathroad.empty());
    EXPECT_EQ(w->Record().spathroad.front().src.oid, kSecondSignal);
    EXPECT_EQ(SimCount("<open,"), opens + 1);
    // The wall's DIST window (shown, style bit 1) is then asked to hide its
    // picture (0x3011, through the agent); the wall's text-protocol processor
    // has no command for that and refuses: the operator is shown the refusal,
    // and the window stays shown on every client.
    ASSERT_TRUE(Spin([&] { return !errors.empty(); }));
    EXPECT_EQ(errors.size(), 1u);
    // The lower half of the answer is its status, and anything but 0 is a refusal.
    EXPECT_NE(static_cast<std::uint32_t>(errors.front()), 0u);
    // The push is expected to stay away, and waiting for something absent uses up the full limit,
    // so the limit is short.
    const auto pushed = messages.ReadUntil(0x10204, 300);
    EXPECT_EQ(PushedCount(pushed, 0x10204), 0u);
    EXPECT_NE(canvas->Windows().front()->Record().style & 1u, 0u);
}

// Operators: "operator" (priority 1), whose wall right is unit 0-0, sees
// the wall whole (ForceGlobalView), so unit 0-1 is on his canvas; before he
// logs in the administrator opens a window over unit 0-0 and "low"
// (priority 0, every wall) one over unit 0-1.
class SignalRightsE2E : public SignalE2E {
protected:
    // The updates follow the seeds because an UPDATE changes only rows that already exist. Only
    // the priority of "low" is set here; that of "operator" stays as seeded.
    std::string SeedSql() const override
    {
        return qsvtest::SeedUserSql("operator", "pw-operator", true) + qsvtest::SeedUserSql("low", "pw-low", true) +
               "\nUPDATE RT_USER SET WALLOPTION = 1 WHERE OID = 'RT_USER.operator';"
               "\nUPDATE RT_USER SET PRIORITY = 0 WHERE OID = 'RT_USER.low';\n";
    }
    // The order matters: a window belongs to the user logged in when it is opened. The
    // administrator opens his window and sets the operator's right while still logged in, then
    // "low" opens the second one, and the operator logs in last, so the plug-in starts under his
    // account.
    void BeforeStart() override
    {
        // The setting below is written to a file in the test's own folder, so it has no effect on
        // tests that expect the plain canvas.
        SetExplorerConfigFileForTest((folder / "explorer_config.xml").wstring());
        PushOidValue2XML(L"ForceGlobalView", L"true", L"DisplayWallView");
        adminWindow = e2e::OpenE2eWindow({0, 0, 1920, 1080});
        ASSERT_NE(adminWindow, 0u);
        // The macro matters: a fatal failure inside a called function returns only from that
        // function, and without it the set-up would go on with a missing right or the wrong user.
        ASSERT_NO_FATAL_FAILURE(SetRight(L"RT_USER.operator", {WALL_AREA{e2e::kE2eWall, 0, 0, 0, 0}}));
        ASSERT_NO_FATAL_FAILURE(LoginAs(L"low", L"pw-low"));
        lowWindow = e2e::OpenE2eWindow({1920, 0, 1920, 1080});
        ASSERT_NE(lowWindow, 0u);
        ASSERT_NO_FATAL_FAILURE(LoginAs(L"operator", L"pw-operator"));
        // Message boxes are recorded and answered at once, since a modal box would hold the test
        // until somebody pressed a button.
        ReplaceMessageBoxes([this](const std::wstring &text, const std::wstring &) {
            shown.push_back(text);
            return ui::IDOK;
        });
    }
    // The message box replacement refers to this fixture, so it is withdrawn first. The
    // configuration path is reset last, so the base class's teardown still runs with the test's
    // file.
    void TearDown() override
    {
        ReplaceMessageBoxes({});
        SignalE2E::TearDown();
        SetExplorerConfigFileForTest(L"");
    }
    // The plug-in's drag data for a cached signal.
    std::unique_ptr<QMimeData> DataOf(const std::wstring &id)
    {
        std::shared_ptr<TVK_RESOURCE> r;
        EXPECT_TRUE(FindLocalResourceByID(RT_SIGNAL, id, r));
        auto list = std::make_shared<CResourceDragData::List>();
        list->push_back(r);
        return std::make_unique<CResourceDragData>(DragFormat(), RT_SIGNAL, list);
    }
    // Drops the second signal on a window and lets the pane's worker end.
    void DropOn(std::uint32_t handle)
    {
        ASSERT_TRUE(Spin([&] { return canvas->FindWnd(handle) && canvas->FindWnd(handle)->isVisible(); }));
        auto data = DataOf(kSecondSignal);
        SendDragAndDrop(canvas, data.get(), canvas->FindWnd(handle)->geometry().center());
        // Up to 20 rounds of at most 10 ms each give the posted drop time to arrive. Without them
        // the wait below could end at once, because the worker is also idle while the drop is
        // still in the queue.
        for (int i = 0; i < 20; ++i) // the posted drop reaches the pane
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(Spin([&] { return !Pane()->Worker().Busy(); }));
    }
    std::uint32_t adminWindow = 0, lowWindow = 0;
    // The texts of the message boxes in the order they came up.
    std::vector<std::wstring> shown;
};

TEST_F(SignalRightsE2E, ADropOnAWindowOverAUnitOutsideTheOperatorsRightSendsNothingAndSaysNothing)
{
    // The test speaks only for a user who is bound by wall rights, so it first makes sure that the
    // login left no administrator behind.
    ASSERT_FALSE(IsAdmin());
    // All commands are counted here and not just opens, so any command caused by the drop would
    // fail the test.
    const std::size_t commands = sim.Commands().size();
    // The canvas does not show this operator the window over unit 0-1: the
    // record a drop on it makes goes to the plug-in's drop handler as the
    // canvas hands it over.
    ASSERT_TRUE(Spin([&] { return canvas->FindWnd(lowWindow) != nullptr; }));
    WALL_DROP_HANDLER handler = wallview::CDropHandlerRegistry::Instance().Find(DragFormat());
    ASSERT_NE(handler, nullptr);
    std::shared_ptr<TVK_RESOURCE> wallRecord;
    ASSERT_TRUE(FindLocalResourceByID(RT_WALL, e2e::kE2eWall, wallRecord));
    // A copy, because info.window points at it while the drop is being handled; it must not change
    // with the canvas.
    TVK_WINDOW window = canvas->FindWnd(lowWindow)->Record();
    // The left edge 1920 is where unit 0-1 starts, which puts the window outside the operator's
    // right to unit 0-0.
    ASSERT_EQ(window.rect, (TVK_RECT{1920, 0, 1920, 1080}));
    DISPALYWALLDROPINFO info;
    info.wall = dynamic_cast<WALL_RESOURCE *>(wallRecord.get());
    info.window = &window;
    info.rect = window.rect;
    info.windowType = WT_DSP;
    auto data = DataOf(kSecondSignal);
    handler(DragFormat(), data.get(), &info);
    for (int i = 0; i < 20; ++i) // the posted drop reaches the pane
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(Spin([&] { return !Pane()->Worker().Busy(); }));
    EXPECT_TRUE(shown.empty()) << QString::fromStdWString(shown.empty() ? L"" : shown.front()).toStdString();
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(sim.Commands().size(), commands) << "nothing reached the simulator";
    ASSERT_NE(canvas->FindWnd(lowWindow), nullptr);
    // The window still shows the signal it was opened with, so the silent refusal changed nothing
    // on the client either.
    EXPECT_EQ(canvas->FindWnd(lowWindow)->Record().spathroad.front().src.oid, e2e::kE2eSignal);
}

TEST_F(SignalRightsE2E, ADropOnAWindowOfAHigherPriorityUserShowsTheThreeLineTextAndSendsNothing)
{
    const std::size_t commands = sim.Commands().size();
    // The administrator's window covers unit 0-0, which the operator may use, so the refusal can
    // only come from the owner's higher priority and not from the wall right.
    ASSERT_NO_FATAL_FAILURE(DropOn(adminWindow));
    ASSERT_TRUE(Spin([&] { return !shown.empty(); }));
    // The expected text is built by the plug-in's own formatter from the same text keys, so the
    // check does not depend on the language in use.
    EXPECT_EQ(shown.front(), signalcommon::FormatWndNotOperableText([](const wchar_t *key) { return Text(key); }));
    // Line breaks stand only between the lines, so three lines hold two of them.
    EXPECT_EQ(std::count(shown.front().begin(), shown.front().end(), L'\n'), 2) << "three lines";
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(sim.Commands().size(), commands) << "nothing reached the simulator";
}

TEST_F(SignalE2E, TheSignalViewFollowsAdditionsRenamesAndDeletionsOfTheMaster)
{
    ASSERT_TRUE(TreeHas(QStringLiteral("G")));
    auto third = std::make_shared<SIGNAL_RESOURCE>();
    third->oid = L"RT_SIGNAL.3.e2e-third";
    third->type = RT_SIGNAL;
    third->name = L"Third input";
    third->output = 3;
    std::wstring end;
    const TVK_RES_TYPE signalType = RT_SIGNAL;
    // Read before the request. The later check asks only for growth, since the number of drains
    // that apply a push is not fixed.
    const int drains = Pane()->Drains();
    ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {third}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    ASSERT_TRUE(TreeHas(QStringLiteral("Third input")));
    EXPECT_GT(Pane()->Drains(), drains) << "applied by the notifiers' drain";
    // The new name goes into a copy. Writing to the first record would alter an object already
    // handed to the client library, and the tree could then show the name without the master's
    // push.
    auto renamed = std::make_shared<SIGNAL_RESOURCE>(*third);
    renamed->name = L"Third renamed";
    ASSERT_EQ(UpdateResourceSTL_s(&signalType, L"", {renamed}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    ASSERT_TRUE(TreeHas(QStringLiteral("Third renamed")));
    // The old name has to be gone as well, or the rename would have added an item beside the old
    // one.
    EXPECT_EQ(Child(Tree()->RootItem(), QStringLiteral("Third input")), nullptr);
    ASSERT_EQ(RemoveResourceByIDSTL(signalType, {third->oid}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    ASSERT_TRUE(Spin([&] { return Child(Tree()->RootItem(), QStringLiteral("Third renamed")) == nullptr; }));
}

// The second client (a probe logged in as the administrator on a
// connection of its own) changes signals and groups; the trees follow the
// master's pushes.
TEST_F(SignalE2E, TheTreesFollowTheSecondClientsAdditionsRenamesMovesAndDeletions)
{
    ASSERT_TRUE(TreeHas(QStringLiteral("G")));
    // An empty group name stands for the root. A missing group gives false just like a missing
    // item, so a negated call is also true when the group itself has vanished; the last check of
    // the test therefore asks for group G directly.
    auto under = [&](const QString &group, const QString &name) {
        QTreeWidgetItem *g = group.isEmpty() ? Tree()->RootItem() : Child(Tree()->RootItem(), group);
        return g && Child(g, name);
    };
    const int drains = Pane()->Drains();
    ASSERT_NO_FATAL_FAILURE(SecondClientRequest(0x2006, "<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>"
                                            "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.3.e2e-fourth\" "
                                            "name=\"Fourth input\"/></list></item>"));
    ASSERT_NO_FATAL_FAILURE(SecondClientRequest(0x2006, "<item type=\"RT_SIGNAL\" detail=\"false\" groupid=\"\"><group>"
                                            "<item type=\"RT_GROUP\" oid=\"RT_GROUP.e2e-H\" name=\"H\"/>"
                                            "</group></item>"));
    // The signal and the group come from separate requests and their pushes may arrive apart, so
    // both are awaited together.
    ASSERT_TRUE(Spin([&] { return under({}, QStringLiteral("Fourth input")) && under({}, QStringLiteral("H")); }));
    EXPECT_GT(Pane()->Drains(), drains) << "applied by the notifiers' drain";

    ASSERT_NO_FATAL_FAILURE(SecondClientRequest(0x2007, "<item type=\"RT_SIGNAL\" detail=\"true\"><list>"
                                            "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.3.e2e-fourth\" "
                                            "name=\"Fourth renamed\"/></list></item>"));
    ASSERT_TRUE(Spin([&] { return under({}, QStringLiteral("Fourth renamed")); }));
    EXPECT_FALSE(under({}, QStringLiteral("Fourth input")));

    ASSERT_NO_FATAL_FAILURE(SecondClientRequest(0x2009, "<item groupid=\"RT_GROUP.e2e-G\"><oid_list>"
                                            "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.3.e2e-fourth\"/>"
                                            "</oid_list></item>"));
    // A move is complete only when the signal is in G and no longer in the root; either half alone
    // would also hold for a copy or for a half-applied push.
    ASSERT_TRUE(Spin([&] {
        return under(QStringLiteral("G"), QStringLiteral("Fourth renamed")) && !under({}, QStringLiteral("Fourth renamed"));
    })) << "moved into G";

    ASSERT_NO_FATAL_FAILURE(SecondClientRequest(0x2007, "<item type=\"RT_SIGNAL\" detail=\"false\"><group>"
                                            "<item type=\"RT_GROUP\" oid=\"RT_GROUP.e2e-H\" name=\"H renamed\"/>"
                                            "</group></item>"));
    ASSERT_TRUE(Spin([&] { return under({}, QStringLiteral("H renamed")) && !under({}, QStringLiteral("H")); }))
        << "the group renamed";

    ASSERT_NO_FATAL_FAILURE(SecondClientRequest(0x2008, "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.3.e2e-fourth\"/>"));
    ASSERT_NO_FATAL_FAILURE(SecondClientRequest(0x2008, "<item type=\"RT_GROUP\" oid=\"RT_GROUP.e2e-H\"/>"));
    ASSERT_TRUE(Spin([&] {
        return !under(QStringLiteral("G"), QStringLiteral("Fourth renamed")) && !under({}, QStringLiteral("H renamed"));
    }));
    // The deletions name one signal and one group, and their neighbours must survive them.
    EXPECT_TRUE(under({}, QStringLiteral("Demo input 5")) && under({}, QStringLiteral("G"))) << "the rest stays";
}

// The signal list (made visible here) shows the root group sorted by type
// and follows what the second client adds, renames and deletes; a deleted
// signal leaves the agent's selection.
TEST_F(SignalE2E, TheListFollowsTheSecondClientAndADeletedSignalLeavesTheSelection)
{
    CSignalListCtrl *list = Pane()->SignalList();
    list->show();
    // The root group holds two signals and the group G at the start; two rows mean that the list
    // gives groups no row.
    ASSERT_TRUE(Spin([&] { return list->Rows().size() == 2; }));
    EXPECT_EQ(list->ShownGroup(), L"RT_SIGNAL.ROOT.ID");
    EXPECT_EQ(list->CurrentSortMode(), CSignalListCtrl::kByType);
    // Returns the record itself, as FindRow compares by pointer, and an empty pointer when no row
    // has the name, which the waits below use as their condition.
    auto named = [&](const std::wstring &name) {
        for (const auto &r : list->Rows())
            if (r->name == name)
                return r;
        return std::shared_ptr<TVK_RESOURCE>();
    };
    ASSERT_NO_FATAL_FAILURE(SecondClientRequest(0x2006, "<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>"
                                            "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.3.e2e-listed\" "
                                            "name=\"Listed input\"/></list></item>"));
    ASSERT_TRUE(Spin([&] { return named(L"Listed input") != nullptr; }));
    // The position is kept to show that a rename updates the row and does not remove and add it.
    // The list is sorted by type, so a new name alone gives no reason to move.
    const int row = list->FindRow(named(L"Listed input").get());
    ASSERT_NO_FATAL_FAILURE(SecondClientRequest(0x2007, "<item type=\"RT_SIGNAL\" detail=\"true\"><list>"
                                            "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.3.e2e-listed\" "
                                            "name=\"Listed renamed\"/></list></item>"));
    ASSERT_TRUE(Spin([&] { return named(L"Listed renamed") != nullptr; }));
    EXPECT_EQ(list->FindRow(named(L"Listed renamed").get()), row) << "changed in place";

    list->SetItemState(row, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    std::list<std::shared_ptr<TVK_RESOURCE>> selected;
    ViewMgr().Agent().GetSelectedResources(selected);
    // The check at the end passes on an empty list too, so the test first proves that the signal
    // really was in the selection.
    ASSERT_EQ(selected.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(SecondClientRequest(0x2008, "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.3.e2e-listed\"/>"));
    ASSERT_TRUE(Spin([&] { return named(L"Listed renamed") == nullptr; }));
    // Emptied so that nothing from the first query can be taken for part of the second answer.
    selected.clear();
    ViewMgr().Agent().GetSelectedResources(selected);
    EXPECT_TRUE(std::none_of(selected.begin(), selected.end(),
                             [](const auto &r) { return r && r->oid == L"RT_SIGNAL.3.e2e-listed"; }))
        << "the agent's selection lost it";
}

// Groups added through the group dialog on the real master: new ids of
// "RT_GROUP." and a UUID, shown in the tree after the master's push; two
// saves with save and continue add two groups; a rename keeps the id and
// the values it does not edit.
TEST_F(SignalE2E, TheGroupDialogAddsGroupsInARowAndModifyKeepsTheStoredValues)
{
    ASSERT_TRUE(TreeHas(QStringLiteral("G")));
    {
        // The block ends the dialog before the tree is checked, so the groups seen there come from
        // the master's push.
        CSignalGroupDlg dialog(CSignalGroupDlg::kAdd, L"RT_SIGNAL.ROOT.ID", L"");
        dialog.OnInitDialog();
        for (const char *name : {"G1", "G2"}) {
            dialog.NameEdit()->setText(QString::fromLatin1(name));
            // Read before each save, so that the wait is for this save's answer. With save and
            // continue the same dialog stays usable, and the second name is typed into it after
            // the first group is stored.
            const int saves = dialog.Saves();
            dialog.OnSave(false);
            ASSERT_TRUE(Spin([&] { return dialog.Saves() == saves + 1; }));
        }
    }
    ASSERT_TRUE(TreeHas(QStringLiteral("G1")));
    ASSERT_TRUE(TreeHas(QStringLiteral("G2")));
    const auto *g1 = CSignalTreeCtrlVer::ItemData(Child(Tree()->RootItem(), QStringLiteral("G1")));
    const auto *g2 = CSignalTreeCtrlVer::ItemData(Child(Tree()->RootItem(), QStringLiteral("G2")));
    ASSERT_TRUE(g1 && g1->resource && g2 && g2->resource);
    const std::wstring id = g1->resource->oid;
    EXPECT_EQ(id.rfind(L"RT_GROUP.", 0), 0u);
    // A UUID in text form has 36 characters, 32 hex digits and 4 hyphens. With the 9 characters of
    // the prefix the id is 45 long.
    EXPECT_EQ(id.size(), std::wstring(L"RT_GROUP.").size() + 36) << "a UUID after the prefix";
    EXPECT_NE(id, g2->resource->oid);

    // A rename in the dialog keeps the group's id and its other values.
    const auto before = ViewMgr().CloneResource(id);
    ASSERT_NE(before, nullptr);
    {
        CSignalGroupDlg dialog(CSignalGroupDlg::kModify, L"RT_SIGNAL.ROOT.ID", id);
        dialog.OnInitDialog();
        EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("G1"));
        dialog.NameEdit()->setText(QStringLiteral("G1 renamed"));
        dialog.OnSave(true);
        ASSERT_TRUE(Spin([&] { return dialog.Saves() == 1; }));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    ASSERT_TRUE(TreeHas(QStringLiteral("G1 renamed")));
    std::shared_ptr<TVK_RESOURCE> stored;
    // The tree and the stored record are asked separately, so the record is polled until it
    // carries the new name before its other values are compared.
    ASSERT_TRUE(Spin([&] {
        stored = ViewMgr().CloneResource(id);
        return stored && stored->name == L"G1 renamed";
    }));
    EXPECT_EQ(stored->oid, id);
    EXPECT_EQ(stored->Section, before->Section);
    EXPECT_EQ(stored->kvmID, before->kvmID);
    EXPECT_EQ(stored->order, before->order);
}

// The signal properties dialog opened by the tree's commands, against the
// real master's models and descriptions.
class SignalPropE2E : public SignalE2E {
protected:
    // The replacements can hold references to a test's local variables, so they are withdrawn
    // before the base class takes the plug-in down.
    void TearDown() override
    {
        ReplaceSignalPropDialogOpener({});
        ReplaceResourceErrorWindow({});
        ReplaceMessageBoxes({});
        SignalE2E::TearDown();
    }
    // Runs a tree command with `drive` in the dialog's place; true when a
    // dialog opened.
    bool RunCommand(QTreeWidgetItem *item, unsigned command, const std::function<void(CSignalPropDlg &)> &drive)
    {
        bool opened = false;
        ReplaceSignalPropDialogOpener([&](CSignalPropDlg &d) {
            opened = true;
            // Called by hand because the dialog's own modal loop does not run here. The wait after
            // it lets the first requests finish, so the function meets a filled dialog.
            d.OnInitDialog();
            EXPECT_TRUE(Spin([&] { return !d.Busy(); }));
            drive(d);
        });
        if (item == Tree()->RootItem())
            Tree()->setCurrentItem(item);
        else // the operator's click selects it
            QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, Tree()->visualItemRect(item).center());
        // The command acts on the selected item, so the selection above has to come first.
        Tree()->OnCommand(command);
        // The opener refers to local variables of this call and must not stay behind once it
        // returns.
        ReplaceSignalPropDialogOpener({});
        return opened;
    }
    // Waits for the answer, not for success: the save count also rises when the master refuses, so
    // callers read the dialog's result to tell the two apart.
    static void SaveAndClose(CSignalPropDlg &d)
    {
        const int saves = d.Saves();
        d.OnBnClickedSaveAndExit();
        EXPECT_TRUE(Spin([&] { return d.Saves() == saves + 1 && !d.Busy(); }));
    }
    // Asks the master for the full record and not the cache. The result is null when nothing was
    // found or the record is no signal, so callers check it before use.
    std::shared_ptr<SIGNAL_RESOURCE> Stored(const std::wstring &id)
    {
        std::shared_ptr<TVK_RESOURCE> r;
        const TVK_RES_TYPE type = RT_SIGNAL;
        std::wstring end;
        GetResourceDetailByIDSTL(&type, id, r, e2e::kE2eWaitMs, end);
        return std::dynamic_pointer_cast<SIGNAL_RESOURCE>(r);
    }
};

TEST_F(SignalPropE2E, ABatchAddedFromTheTreeAndAModifyKeepingTheId)
{
    ASSERT_TRUE(TreeHas(QStringLiteral("G")));
    ASSERT_TRUE(RunCommand(Tree()->RootItem(), ID_GT_ADDSIGNAL, [&](CSignalPropDlg &d) {
        d.Edit(kPropNameEdit)->setText(QStringLiteral("Cam"));
        CSUIComboBox *model = d.Combo(kPropModelCombo);
        // findText gives -1 for a text that is not in the list, so 0 or more proves that the
        // master's model was loaded.
        ASSERT_GE(model->findText(QStringLiteral("HDMI")), 0) << "the master's model";
        model->setCurrentIndex(model->findText(QStringLiteral("HDMI")));
        // Loads the chosen model's description, which goes to the master; the grid can be checked
        // only when the dialog is no longer busy.
        d.OnCbnSelchangeModel();
        ASSERT_TRUE(Spin([&] { return !d.Busy(); }));
        EXPECT_NE(d.Grid()->FindRow(L"M.IPAddr"), nullptr) << "the master's description of HDMI";
        // The batch fields append the numbers to the name: "Cam" from 1 to 3 gives Cam1, Cam2 and
        // Cam3, sent as three records in one request.
        d.Check(kPropBatchCheck)->setChecked(true);
        d.Edit(kPropBatchFrom)->setText(QStringLiteral("1"));
        d.Edit(kPropBatchTo)->setText(QStringLiteral("3"));
        SaveAndClose(d);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.Saves(), 1) << "one request";
        EXPECT_EQ(d.LastSent().size(), 3u);
    }));
    std::set<std::wstring> ids;
    for (const char *name : {"Cam1", "Cam2", "Cam3"}) {
        ASSERT_TRUE(TreeHas(QString::fromLatin1(name))) << name;
        const auto *data = CSignalTreeCtrlVer::ItemData(Child(Tree()->RootItem(), QString::fromLatin1(name)));
        ASSERT_TRUE(data && data->resource);
        // The chosen model is part of the id. "RT_SIGNAL.HDMI." has 15 characters and the UUID 36,
        // so an id is 51 long.
        EXPECT_EQ(data->resource->oid.rfind(L"RT_SIGNAL.HDMI.", 0), 0u);
        EXPECT_EQ(data->resource->oid.size(), std::wstring(L"RT_SIGNAL.HDMI.").size() + 36);
        ids.insert(data->resource->oid);
    }
    // The set drops duplicates, so a size of 3 means that no two signals of the batch share an id.
    EXPECT_EQ(ids.size(), 3u);

    // Modify from the tree: the id stays, the new name arrives.
    QTreeWidgetItem *cam1 = Child(Tree()->RootItem(), QStringLiteral("Cam1"));
    // Copied as a string before the dialog runs, since the tree item may not outlast the changes
    // that the save brings.
    const std::wstring id = CSignalTreeCtrlVer::ItemData(cam1)->resource->oid;
    ASSERT_TRUE(RunCommand(cam1, ID_GT_MODIFY, [&](CSignalPropDlg &d) {
        EXPECT_EQ(d.Edit(kPropNameEdit)->text(), QStringLiteral("Cam1"));
        EXPECT_EQ(d.Combo(kPropModelCombo)->currentText(), QStringLiteral("HDMI"));
        d.Edit(kPropNameEdit)->setText(QStringLiteral("Cam1 renamed"));
        SaveAndClose(d);
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }));
    ASSERT_TRUE(TreeHas(QStringLiteral("Cam1 renamed")));
    EXPECT_EQ(CSignalTreeCtrlVer::ItemData(Child(Tree()->RootItem(), QStringLiteral("Cam1 renamed")))->resource->oid,
              id);
}

TEST_F(SignalPropE2E, ANameTheGroupHoldsIsRefusedAndTheDialogKeepsTheInput)
{
    ASSERT_TRUE(TreeHas(QStringLiteral("Second input")));
    int refusals = 0;
    // Stands in for the window that lists the result for each resource, and only counts how often
    // it comes up.
    ReplaceResourceErrorWindow([&](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &, int) { ++refusals; });
    ASSERT_TRUE(RunCommand(Tree()->RootItem(), ID_GT_ADDSIGNAL, [&](CSignalPropDlg &d) {
        d.Edit(kPropNameEdit)->setText(QStringLiteral("Second input"));
        SaveAndClose(d);
        EXPECT_EQ(refusals, 1) << "the per-resource result window";
        // A refused save must not close the dialog as accepted, and the typed name has to stay so
        // that the operator can change it.
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.Edit(kPropNameEdit)->text(), QStringLiteral("Second input"));
    }));
}

TEST_F(SignalPropE2E, TheSeededShutdownSignalKeepsItsOutputAndKvmAndWallChecksHold)
{
    // The seeded application signal, modified and saved, stays APP.
    ASSERT_TRUE(TreeHas(QStringLiteral("G")));
    {
        // Opened directly with its group and id, without going through a tree item.
        CSignalPropDlg d(CSignalPropDlg::kModify, L"TVK_DEFAULT.RT_SIGNAL.ROOT.ID", L"TVK_DEFAULT_SHUTDOWN");
        std::list<std::shared_ptr<TVK_RESOURCE>> warm;
        std::wstring group = L"TVK_DEFAULT.RT_SIGNAL.ROOT.ID";
        EnumLocalResourceByGroup(RT_SIGNAL, group, warm);
        d.OnInitDialog();
        ASSERT_TRUE(Spin([&] { return !d.Busy(); }));
        ASSERT_NE(d.Working(), nullptr);
        EXPECT_EQ(d.Combo(kPropTypeCombo)->currentText(), QStringLiteral("APP"));
        SaveAndClose(d);
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    auto stored = Stored(L"TVK_DEFAULT_SHUTDOWN");
    ASSERT_NE(stored, nullptr);
    // The type APP corresponds to the output value 18. A save that changes nothing must write the
    // same value and the command back.
    EXPECT_EQ(stored->output, 18) << "still APP";
    EXPECT_EQ(stored->extra[L"command"], L"shutdown -s");

    // A processor-KVM signal and a wall-fed signal without its wall.
    auto kvm = std::make_shared<SIGNAL_RESOURCE>();
    // Both records are added through the client core and not through the dialog, so they can hold
    // values that the dialog's own checks would stop.
    kvm->oid = L"RT_SIGNAL.PROCESSOR-KVM.e2e";
    kvm->type = RT_SIGNAL;
    kvm->name = L"Kvm input";
    kvm->output = 35;
    auto walled = std::make_shared<SIGNAL_RESOURCE>();
    walled->oid = L"RT_SIGNAL.HDMI.e2e-wall";
    walled->type = RT_SIGNAL;
    walled->name = L"Wall feed";
    walled->output = 7;
    walled->model = L"Moravik Spoll";
    std::wstring end;
    const TVK_RES_TYPE signalType = RT_SIGNAL;
    ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {kvm, walled}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    ASSERT_TRUE(TreeHas(QStringLiteral("Kvm input")));
    ASSERT_TRUE(TreeHas(QStringLiteral("Wall feed")));
    ASSERT_TRUE(RunCommand(Child(Tree()->RootItem(), QStringLiteral("Kvm input")), ID_GT_MODIFY,
                           [&](CSignalPropDlg &d) {
                               // The modify command opens this signal for viewing only: the name
                               // cannot be edited and the save button is hidden.
                               EXPECT_EQ(d.OpenMode(), CSignalPropDlg::kView);
                               EXPECT_FALSE(d.Control(kPropNameEdit)->isEnabled());
                               // The dialog itself is never shown, so isVisible would be false for
                               // any control. isVisibleTo asks whether the button would appear if
                               // the dialog did.
                               EXPECT_FALSE(d.Control(kPropSaveClose)->isVisibleTo(&d));
                           }));
    std::vector<std::wstring> told;
    ReplaceMessageBoxes([&](const std::wstring &text, const std::wstring &) {
        told.push_back(text);
        return 1;
    });
    ASSERT_TRUE(RunCommand(Child(Tree()->RootItem(), QStringLiteral("Wall feed")), ID_GT_MODIFY,
                           [&](CSignalPropDlg &d) {
                               EXPECT_EQ(d.Combo(kPropModelCombo)->currentText(), QStringLiteral("Moravik Spoll"));
                               const int saves = d.Saves();
                               d.OnBnClickedSaveAndExit();
                               // Checked straight after the click with no wait between: a dialog
                               // that is not busy and an unchanged save count show that the
                               // missing wall was found before a request went out.
                               EXPECT_FALSE(d.Busy()) << "nothing sent";
                               EXPECT_EQ(d.Saves(), saves);
                               EXPECT_NE(d.result(), QDialog::Accepted);
                           }));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], Text(L"IDS_STR_WALLNAME_INVALID"));
}

TEST_F(SignalE2E, AfterStopNothingReachesThePlugIn)
{
    // Read while the plug-in still runs, because the registry has to be asked for this same format
    // after the stop.
    const std::uint32_t format = DragFormat();
    // The main window's end is announced before the stop, which is the order the plug-in is taken
    // down in here.
    signalplugin::OnMainWndDestroy();
    ASSERT_EQ(Stop(), 1);
    EXPECT_EQ(wallview::CDropHandlerRegistry::Instance().Find(format), nullptr) << "the drop handler withdrawn";
    auto storage = GetWndAgentStorage(RT_SIGNAL);
    {
        // The agent pointer is read under its lock, and the block releases the lock before the
        // test goes on.
        std::shared_lock<std::shared_mutex> g(storage->agentLock);
        EXPECT_EQ(storage->agent, nullptr);
    }
    EXPECT_EQ(Pane(), nullptr);
    // The subscribed events reach no plug-in code: the pane button's press
    // announces no button again.
    const int announced = host->ToolbarButtons()[0].announcements;
    host->RaiseToolbarEvent(0, EVENT_TOOLBAR_BUTTON_DOWN);
    EXPECT_EQ(host->ToolbarButtons()[0].announcements, announced);
}

} // namespace
