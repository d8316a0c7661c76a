// The plug-ins' panes in the main frame and the event dispatch to the UI
// thread: requests raised on the event bus as a plug-in raises them (from the
// test on the UI thread, from worker threads, and from the pane plug-in's
// variants during and after loading); docking sides, pane ids across two
// runs, tabs in natural order, the layout lock, hand-back of the windows,
// sends that time out, the status line and the notices.
#include "PanesFixture.h"

#include <QLineEdit>

#include <QDir>
#include <QSettings>
#include <QTest>

#include <functional>

namespace {

// Runs one table of placements through AddPane in a single frame. The rows depend on each other:
// ids count up from row to row, and the last row docks where the one before it did.
TEST_F(PanesTest, PlacementsDockOnTheirSidesWithIdsInOrder)
{
    CreateFrame();
    struct Case {
        std::int32_t placement;
        Qt::DockWidgetArea area;
        bool visible;
    };
    // 0x102 is placement 2 with 0x100 added: the same top side, but the pane starts hidden.
    // Placement 12 must stay behind that row, because its expected area is the one of the pane
    // added last.
    const Case cases[] = {
        {1, Qt::LeftDockWidgetArea, true},    {3, Qt::LeftDockWidgetArea, true},   {5, Qt::LeftDockWidgetArea, true},
        {0, Qt::LeftDockWidgetArea, true},    {2, Qt::TopDockWidgetArea, true},    {4, Qt::RightDockWidgetArea, true},
        {8, Qt::BottomDockWidgetArea, true},  {0x102, Qt::TopDockWidgetArea, false},
        {12, Qt::TopDockWidgetArea, true}, // beside the last pane (the hidden top one), in its area
    };
    std::vector<std::unique_ptr<CountingWindow>> windows;
    int expectedId = CPluginPanelIDAllocator::kFirstId;
    for (const Case &c : cases) {
        // The pointers keep each window at its address while the vector grows, since the frame
        // looks its panes up by window address. Adding 100 to the placement gives each row a key
        // of its own.
        windows.push_back(std::make_unique<CountingWindow>(QStringLiteral("Pane %1").arg(c.placement)));
        CDockPluginPane *pane = AddPane(windows.back().get(), c.placement, c.placement + 100);
        ASSERT_NE(pane, nullptr) << c.placement;
        EXPECT_EQ(frame->dockWidgetArea(pane), c.area) << c.placement;
        EXPECT_EQ(pane->isVisible(), c.visible) << c.placement;
        // The nine rows take kFirstId up to kFirstId + 8. A hidden pane uses an id like a shown
        // one.
        EXPECT_EQ(pane->Id(), expectedId++) << "ids in adding order";
        EXPECT_EQ(pane->objectName(), QStringLiteral("Pane%1").arg(pane->Id()));
        EXPECT_EQ(pane->windowTitle(), windows.back()->windowTitle());
        EXPECT_EQ(pane->initialAlignment, -1) << "no saved layout: no pane is new to it";
        EXPECT_GE(pane->titleBarWidget()->height(), 26);
        EXPECT_EQ(windows.back()->parentWidget(), pane);
    }
    // The first size is the window's, cut to 270 x 240.
    CDockPluginPane *left = frame->DockPaneOf(windows[0].get());
    // The window asked for a width of 400, so a pane without the cut would fail here. The ten
    // extra pixels leave room for what the dock adds around the window.
    EXPECT_LE(left->width(), 270 + 10);
    // Placement 16 makes a main-view tab, no dock.
    CountingWindow tab(QStringLiteral("Wall 1"));
    // AddTab returns once the view holds the window or its wait ran out, and the label check below
    // tells the two apart. The null dock pane is therefore not just a request still in the queue.
    AddTab(&tab);
    EXPECT_EQ(frame->DockPaneOf(&tab), nullptr);
    EXPECT_EQ(TabLabels(), QStringList{QStringLiteral("Wall 1")});
}

// Each refused request is raised first and judged after Settle. Without that pause the empty pane
// list would prove nothing, because a queued request might simply not have run yet.
TEST_F(PanesTest, RequestsWithoutSenderPayloadOrWindowCreateNothing)
{
    CreateFrame();
    CountingWindow window(QStringLiteral("w"));
    PANE_INFO info;
    info.widget = &window;
    info.placement = kPaneLeft;
    // An all-zero sender and a null sender pointer are separate cases, and both are refused
    // although the payload is complete.
    const GUID nil{};
    Raise(EVENT_PANE_ADD, &info, sizeof(info), nullptr, 0, &nil);
    Raise(EVENT_PANE_ADD, &info, sizeof(info), nullptr, 0, nullptr);
    Raise(EVENT_PANE_ADD, nullptr, 0);
    // Left at its defaults, the record has a valid size but names no window.
    PANE_INFO empty;
    Raise(EVENT_PANE_ADD, &empty, sizeof(empty));
    AddPanePlugin(61204, 1, kSender); // the pane-id form names no window
    Settle();
    EXPECT_TRUE(frame->DockPanes().empty());
    EXPECT_EQ(frame->View()->Tabs()->count(), 0);
    // An event without an entry is ignored.
    const GUID unknown = {1, 2, 3, {4}};
    // An event nobody knows still returns 0, so the raiser cannot tell from the result that
    // nothing was done.
    EXPECT_EQ(Raise(unknown, &info, sizeof(info)), 0);
    Settle();
    EXPECT_TRUE(frame->DockPanes().empty());
}

// Drives a pane through the helper calls that take an id instead of a window. The id must be read
// from the pane, as the allocator chose it.
TEST_F(PanesTest, ThePaneIdFormActsOnThePaneOfThatId)
{
    CreateFrame();
    CountingWindow window(QStringLiteral("by id"));
    CDockPluginPane *pane = AddPane(&window, kPaneRight, 7);
    ASSERT_NE(pane, nullptr);
    const int id = pane->Id();
    EXPECT_TRUE(IsPanePluginVisible(id));
    // A second argument of 0 hides the pane. The request may be handled later, hence the wait,
    // while IsPanePluginVisible gives its answer directly.
    ShowPanePlugin(id, 0);
    (void)QTest::qWaitFor([&] { return !pane->isVisible(); }, 5000);
    EXPECT_FALSE(pane->isVisible());
    EXPECT_FALSE(IsPanePluginVisible(id));
    // An id without a pane reads as not visible, so a caller cannot tell it from a hidden pane.
    EXPECT_FALSE(IsPanePluginVisible(id + 50)) << "no pane of that id";
    DeletePanePlugin(id, kSender);
    (void)QTest::qWaitFor([&] { return frame->DockPanes().empty(); }, 5000);
    EXPECT_TRUE(frame->DockPanes().empty());
    EXPECT_EQ(window.parentWidget(), nullptr) << "handed back";
}

// Compares the two ways a window leaves the frame: a docked one returns to its former parent and
// flags without a close, while a window in a tab gets one close event and ends without a parent.
TEST_F(PanesTest, DeleteHandsTheWindowBackAndATabsWindowHearsAClose)
{
    CreateFrame();
    QWidget owner;
    auto *window = new CountingWindow(QStringLiteral("child"));
    // The parent and the tool flag give the window something of its own to get back. setParent
    // changes the flags, so they are recorded after it and before the pane takes the window over.
    window->setParent(&owner, Qt::Tool);
    const Qt::WindowFlags flags = window->windowFlags();
    ASSERT_NE(AddPane(window, kPaneLeft, 1), nullptr);
    EXPECT_NE(window->parentWidget(), &owner);
    PANE_INFO info;
    // The window alone identifies the pane to delete; placement and key stay at their defaults.
    info.widget = window;
    Raise(EVENT_PANE_DELETE, &info, sizeof(info));
    (void)QTest::qWaitFor([&] { return frame->DockPanes().empty(); }, 5000);
    EXPECT_TRUE(frame->DockPanes().empty());
    EXPECT_EQ(window->parentWidget(), &owner);
    EXPECT_EQ(window->windowFlags(), flags);
    EXPECT_FALSE(window->isVisible());
    // A docked window is handed back silently. A close here could make a plug-in drop a window it
    // still means to use.
    EXPECT_EQ(window->closes, 0);

    CountingWindow tab(QStringLiteral("Wall 3"));
    AddTab(&tab);
    // The same record is used again with the other window, so the one delete event serves both
    // docks and tabs.
    info.widget = &tab;
    Raise(EVENT_PANE_DELETE, &info, sizeof(info));
    (void)QTest::qWaitFor([&] { return tab.closes > 0; }, 5000);
    EXPECT_EQ(tab.closes, 1);
    EXPECT_EQ(tab.parentWidget(), nullptr);
    EXPECT_EQ(frame->View()->Tabs()->count(), 0);
}

// A widget of a plug-in's window took the frame's focus while another window
// was active (the frame only remembers it); handed back and deleted by its
// plug-in, it is no longer the frame's focus widget, which the frame's own
// end would otherwise read after it was freed.
TEST_F(PanesTest, AHandedBackWindowLeavesNoFocusWidgetBehindInTheFrame)
{
    CreateFrame();
    // The first pass has another window active, so the frame merely remembers the focus widget. In
    // the second the frame is active and the line edit really has the focus. Both have to be
    // cleared.
    for (bool frameActive : {false, true}) {
        SCOPED_TRACE(frameActive);
        QWidget other;
        other.resize(200, 100);
        if (!frameActive) {
            other.show();
            other.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        } else {
            frame->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        }
        auto *window = new CountingWindow(QStringLiteral("tree"));
        auto *tree = new QLineEdit(window);
        ASSERT_NE(AddPane(window, kPaneLeft, 1), nullptr);
        // In an inactive window setFocus only records the widget as the one to get the focus
        // later. The assertion below makes sure this state was reached, as the test would
        // otherwise pass without testing anything.
        tree->setFocus();
        ASSERT_EQ(frame->focusWidget(), tree);
        PANE_INFO info;
        info.widget = window;
        Raise(EVENT_PANE_DELETE, &info, sizeof(info));
        // This must succeed before the delete further down, or the window would be destroyed while
        // still hosted, which is a different path.
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame->DockPanes().empty(); }, 5000));
        EXPECT_NE(frame->focusWidget(), tree);
        const QWidget *const gone = tree;
        // The window had no parent before it was hosted and has none after it is handed back, so
        // the test must delete it. Its line edit goes with it.
        delete window; // as the plug-in does at its stop
        // Compared as an address only: the widget is freed.
        EXPECT_NE(frame->focusWidget(), gone) << "the frame remembers a freed widget";
    }
}

TEST_F(PanesTest, AHostedWindowDestroyedLeavesItsPane)
{
    CreateFrame();
    auto *window = new CountingWindow(QStringLiteral("gone"));
    ASSERT_NE(AddPane(window, kPaneLeft, 1), nullptr);
    // No delete request is raised. The pane has to notice the end of its window by itself and
    // leave the frame's list.
    delete window;
    (void)QTest::qWaitFor([&] { return frame->DockPanes().empty(); }, 5000);
    EXPECT_TRUE(frame->DockPanes().empty());
}

TEST_F(PanesTest, IsVisibleAnswersFromTheUiThreadAtOnce)
{
    CreateFrame();
    CountingWindow shown(QStringLiteral("shown")), hidden(QStringLiteral("hidden"));
    ASSERT_NE(AddPane(&shown, kPaneLeft, 1), nullptr);
    // 0x108 is the bottom side, 8, with 0x100 added, which hides the pane at the start.
    ASSERT_NE(AddPane(&hidden, 0x108, 2), nullptr);
    for (auto [window, expected] : {std::pair<QWidget *, int>{&shown, 1}, {&hidden, 0}}) {
        PANE_INFO answer;
        answer.widget = window;
        // The answer comes back in placement as 1 or 0, so -1 stands for a record nobody wrote.
        // The request has no input payload: the out record both names the window and takes the
        // answer.
        answer.placement = -1;
        Raise(EVENT_PANE_IS_VISIBLE, nullptr, 0, &answer, sizeof(answer));
        // There is no wait between the raise and this check. On the UI thread the answer must be
        // there when Raise returns, as a queued request could not run while its raiser is waiting.
        EXPECT_EQ(answer.placement, expected) << "the send ran inside the raise";
    }
}

TEST_F(PanesTest, TabsSortInNaturalOrderAndANewWallBecomesActive)
{
    CreateFrame();
    CountingWindow w9(QStringLiteral("Wall 9")), w10(QStringLiteral("Wall 10")), w2(QStringLiteral("Wall 2"));
    // Added as 9, 10, 2 and expected as 2, 9, 10. Plain text order would put "Wall 10" before
    // "Wall 2", and adding order would leave 9 in front.
    AddTab(&w9);
    AddTab(&w10);
    AddTab(&w2);
    EXPECT_EQ(TabLabels(), (QStringList{QStringLiteral("Wall 2"), QStringLiteral("Wall 9"), QStringLiteral("Wall 10")}));
    EXPECT_EQ(frame->View()->Tabs()->currentWidget(), &w2) << "without NewWall the first tab is active";
    CountingWindow fresh(QStringLiteral("Wall 5"));
    // "Wall 5" sorts between 2 and 9, so it becomes current because of the NewWall option and not
    // because of its position.
    AddTab(&fresh, true);
    EXPECT_EQ(frame->View()->Tabs()->currentWidget(), &fresh);
    EXPECT_FALSE(w2.isVisible()) << "the window active before is hidden";
    // A wall's removal notice activates its tab (compared without case).
    TVK_RESOURCE wall;
    // The wall is matched by its name against the tab labels, so lower case "wall 9" has to find
    // "Wall 9".
    wall.type = RT_WALL;
    wall.name = L"wall 9";
    // A payload shorter than the record is not read.
    Raise(EVENT_MAIN_TAB_REMOVE, &wall, 4);
    // The short payload of 4 bytes names the same wall as the next raise does. The tab staying as
    // it was shows that the size is checked before the name is used.
    EXPECT_EQ(frame->View()->Tabs()->currentWidget(), &fresh);
    Raise(EVENT_MAIN_TAB_REMOVE, &wall, sizeof(wall));
    EXPECT_EQ(frame->View()->Tabs()->currentWidget(), &w9);
    // The label follows its window's title.
    w9.setWindowTitle(QStringLiteral("Wall 9b"));
    PANE_INFO info;
    info.widget = &w9;
    // The window already has a tab. Adding it again brings the label up to date with the title.
    Raise(EVENT_MAIN_TAB_ADD, &info, sizeof(info));
    (void)QTest::qWaitFor([&] { return TabLabels().contains(QStringLiteral("Wall 9b")); }, 5000);
    EXPECT_TRUE(TabLabels().contains(QStringLiteral("Wall 9b")));
}

// Runs the frame twice on the same folders. The first run leaves ids and places behind, and the
// second must find them again with new window objects.
TEST_F(PanesTest, IdsAndPlacesComeBackInTheNextRun)
{
    CreateFrame();
    CountingWindow a(QStringLiteral("A")), b(QStringLiteral("B"));
    CDockPluginPane *paneA = AddPane(&a, kPaneLeft, 5);
    CDockPluginPane *paneB = AddPane(&b, kPaneLeft, 6);
    ASSERT_TRUE(paneA && paneB);
    const int idB = paneB->Id();
    // The operator drags B to the right.
    frame->addDockWidget(Qt::RightDockWidgetArea, paneB);
    // The quit flag is set before the frame is destroyed, as in the other tests here that end a
    // frame themselves and then look at what it left.
    frame->SetQuitFlag(true);
    frame.reset(); // saves the layout and the ids

    CreateFrame();
    CountingWindow b2(QStringLiteral("B")), c(QStringLiteral("C"));
    // The request asks for the left side again, but the saved place on the right wins. The pane is
    // recognised by sender and key 6, since the window is a new object.
    CDockPluginPane *again = AddPane(&b2, kPaneLeft, 6);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Id(), idB) << "same plug-in and key, same id";
    EXPECT_EQ(frame->dockWidgetArea(again), Qt::RightDockWidgetArea) << "where the operator left it";
    // Key 9 was not there in the first run, so the pane gets another id and a mark in
    // initialAlignment that it has no saved place yet.
    CDockPluginPane *fresh = AddPane(&c, kPaneLeft, 9);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh->Id(), idB);
    EXPECT_NE(fresh->initialAlignment, -1) << "new to the saved layout";
    // Shown for the first time it joins the first pane on its side as a tab.
    CountingWindow d(QStringLiteral("D"));
    CDockPluginPane *left = AddPane(&d, kPaneLeft, 10);
    ASSERT_NE(left, nullptr);
    PANE_INFO show;
    show.widget = &d;
    // In a show request placement is not a side: 1 shows the pane. The mark going back to -1 tells
    // that its first place has been settled, so the tabs can be looked at.
    show.placement = 1;
    Raise(EVENT_PANE_SHOW, &show, sizeof(show));
    (void)QTest::qWaitFor([&] { return left->initialAlignment == -1; }, 5000);
    // Pane A is not opened in this run, so the pane with key 9 is the first on the left and the
    // one to be joined.
    EXPECT_TRUE(frame->tabifiedDockWidgets(fresh).contains(left));
}

// How a pane looks in the frame: its side, its size when shown, whether it
// shows, and the panes tabbed with it.
struct PaneLook {
    Qt::DockWidgetArea area;
    QSize size;
    bool visible;
    QStringList tabbedWith;
    // The default comparison includes the order of tabbedWith, which is why the names are sorted
    // before they are stored.
    bool operator==(const PaneLook &) const = default;
};

// GoogleTest prints a value through this operator when a comparison fails. Without it the message
// would show raw bytes.
std::ostream &operator<<(std::ostream &os, const PaneLook &l)
{
    return os << "{area " << l.area << ", " << l.size.width() << "x" << l.size.height()
              << (l.visible ? ", shown" : ", hidden") << ", tabbed with " << l.tabbedWith.join(',').toStdString() << "}";
}

// The panes' layout the operator left comes back as it was at the next
// log-in: each pane's side, size, tab and visibility, the layout as a whole
// the same (the frame's saved state the same after the next run).
TEST_F(PanesTest, TheLayoutTheOperatorLeftComesBackAsItWas)
{
    struct Pane {
        const char *title;
        std::int32_t placement, key;
    };
    // The keys 1 to 5 tie each pane to its saved place in the later runs, so they must stay
    // distinct and the same from run to run.
    const Pane panes[] = {{"Signals", kPaneLeft, 1}, {"Modes", kPaneLeft, 2}, {"Plans", kPaneLeft, 3},
                          {"Matrix", kPaneRight, 4}, {"Preview", kPaneBottom, 5}};
    // Reads the frame at the moment of the call, so it must run while the frame still exists and
    // after Settle, when the layout has come to rest.
    auto looks = [&](std::vector<std::unique_ptr<CountingWindow>> &windows) {
        std::vector<PaneLook> out;
        for (auto &w : windows) {
            CDockPluginPane *pane = frame->DockPaneOf(w.get());
            QStringList with;
            for (QDockWidget *d : frame->tabifiedDockWidgets(pane))
                with << d->windowTitle();
            with.sort();
            // A pane behind another tab or closed shows nothing: its size is none.
            const bool shown = pane->isVisible() && !pane->visibleRegion().isEmpty();
            out.push_back({frame->dockWidgetArea(pane), shown ? pane->size() : QSize(), shown, with});
        }
        return out;
    };
    auto open = [&](std::vector<std::unique_ptr<CountingWindow>> &windows) {
        CreateFrame();
        for (const Pane &p : panes) {
            windows.push_back(std::make_unique<CountingWindow>(QString::fromLatin1(p.title)));
            ASSERT_NE(AddPane(windows.back().get(), p.placement, p.key), nullptr) << p.title;
        }
        // As the frame does at the end of its start-up, its plug-ins' panes in.
        frame->ApplySavedLayout();
        Settle();
    };
    std::vector<std::unique_ptr<CountingWindow>> first;
    // A failed ASSERT inside the lambda leaves only the lambda. This wrapper ends the test as
    // well, before missing panes are used.
    ASSERT_NO_FATAL_FAILURE(open(first));
    // The operator's layout: Modes and Plans tabbed together with Modes in
    // front, the Signals pane wider, the preview lower, the matrix closed.
    auto pane = [&](int i) { return frame->DockPaneOf(first[i].get()); };
    frame->splitDockWidget(pane(0), pane(1), Qt::Vertical);
    frame->tabifyDockWidget(pane(1), pane(2));
    pane(1)->raise();
    // Qt treats these sizes as wishes and fits them to the limits of the docks. The test therefore
    // compares with what was measured afterwards and not with 360, 300, 200 or 180.
    frame->resizeDocks({pane(0)}, {360}, Qt::Horizontal);
    frame->resizeDocks({pane(0), pane(1)}, {300, 200}, Qt::Vertical);
    frame->resizeDocks({pane(4)}, {180}, Qt::Vertical);
    pane(3)->hide();
    Settle();
    const std::vector<PaneLook> left = looks(first);
    // The saved state covers the layout as a whole, including what PaneLook does not hold, such as
    // the place kept for the closed matrix pane.
    const QByteArray leftState = frame->saveState();
    frame->SetQuitFlag(true);
    frame.reset();
    // One run shows that the layout is restored. The second shows that the restored frame also
    // saved it unchanged, so small shifts cannot add up from log-in to log-in.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        // Each run gets new windows, and the frame is gone before they are destroyed at the end of
        // the pass. Destroying them first would empty the panes before the layout is saved.
        std::vector<std::unique_ptr<CountingWindow>> again;
        ASSERT_NO_FATAL_FAILURE(open(again));
        EXPECT_EQ(looks(again), left);
        EXPECT_EQ(frame->saveState(), leftState);
        frame->SetQuitFlag(true);
        frame.reset();
    }
}

// The operator's pane layout reaches the profile's file (in the test's own
// XDG_CONFIG_HOME) as it changes, the frame still open: a stop of the
// program that does not close the frame (the demo's restart) keeps it.
TEST_F(PanesTest, ThePaneLayoutReachesTheProfileFileWhileTheFrameIsOpen)
{
    // Checked before a frame exists, so that a wrong path stops the test before it writes to the
    // profile of the user who runs it.
    ASSERT_TRUE(explorer::CExplorerProfile::FilePath().startsWith(dirs.ConfigHome()));
    CreateFrame();
    CountingWindow signalWindow(QStringLiteral("Signals")), modeWindow(QStringLiteral("Modes")),
        matrixWindow(QStringLiteral("Matrix"));
    ASSERT_NE(AddPane(&signalWindow, kPaneLeft, 1), nullptr);
    ASSERT_NE(AddPane(&modeWindow, kPaneLeft, 2), nullptr);
    ASSERT_NE(AddPane(&matrixWindow, kPaneRight, 3), nullptr);
    frame->ApplySavedLayout();
    Settle();
    // Reads the value with a QSettings object of its own after a flush, so the comparison is with
    // the stored profile and not with what the frame holds in memory.
    auto inFile = [] {
        explorer::CExplorerProfile::Flush();
        return QSettings(explorer::CExplorerProfile::FilePath(), QSettings::IniFormat)
            .value(QStringLiteral("Workspace/DockState"))
            .toByteArray();
    };
    // The changes build on each other in this order: the signal pane is widened to 360 first, so
    // that 280 is a real change in the last step.
    const struct {
        const char *what;
        std::function<void()> change;
    } changes[] = {
        {"split and widened",
         [&] {
             frame->splitDockWidget(frame->DockPaneOf(&signalWindow), frame->DockPaneOf(&modeWindow), Qt::Vertical);
             frame->resizeDocks({frame->DockPaneOf(&signalWindow)}, {360}, Qt::Horizontal);
         }},
        {"a pane closed", [&] { frame->DockPaneOf(&matrixWindow)->hide(); }},
        {"a pane resized", [&] { frame->resizeDocks({frame->DockPaneOf(&signalWindow)}, {280}, Qt::Horizontal); }},
    };
    for (const auto &c : changes) {
        const QByteArray before = frame->saveState();
        c.change();
        Settle();
        // A step that changed nothing would leave the file matching from the step before and pass
        // without a save, so the state must differ first.
        ASSERT_NE(frame->saveState(), before) << c.what;
        // The save may follow the change with a delay. The file is read again at each turn of the
        // wait, while the frame stays open.
        EXPECT_TRUE(QTest::qWaitFor([&] { return inFile() == frame->saveState(); }, 5000)) << c.what;
    }
    frame->SetQuitFlag(true);
    frame.reset();
}

// Tests the allocator alone, without a frame. Keys 0 to 256 use up the pool, with key 256 getting
// kFirstId + 256.
TEST_F(PanesTest, TheIdPoolEndsAfter257NewKeys)
{
    CPluginPanelIDAllocator &ids = CPluginPanelIDAllocator::Instance();
    // The allocator is one object for the whole process, so the pool is filled again here instead
    // of relying on what earlier tests left.
    ids.FillPool(CPluginPanelIDAllocator::kFirstId, CPluginPanelIDAllocator::kLastId);
    bool isNew = true;
    for (long key = 0; key < 257; ++key)
        ASSERT_EQ(ids.Allocate(kSender, key, -1, &isNew), int(CPluginPanelIDAllocator::kFirstId + key));
    // The flag was true before the loop, so false means that the last call wrote it.
    EXPECT_FALSE(isNew);
    // Key 257 is the first without an id and gets -1. With the pool still empty, key 3 gets its
    // old id kFirstId + 3, so running out does not affect panes already known.
    EXPECT_EQ(ids.Allocate(kSender, 257, -1, &isNew), -1);
    EXPECT_EQ(ids.Allocate(kSender, 3, -1, &isNew), int(CPluginPanelIDAllocator::kFirstId + 3)) << "a known key";
}

TEST_F(PanesTest, LockingDocksFloatingPanesAndIsKept)
{
    CreateFrame();
    CountingWindow window(QStringLiteral("floating"));
    CDockPluginPane *pane = AddPane(&window, kPaneLeft, 1);
    ASSERT_NE(pane, nullptr);
    // The pane must float before the lock is set, otherwise the check that locking docks it would
    // pass for a pane that never left its side.
    pane->setFloating(true);
    ASSERT_TRUE(pane->isFloating());
    frame->SetLayoutLocked(true);
    EXPECT_FALSE(pane->isFloating());
    EXPECT_FALSE(pane->features() & QDockWidget::DockWidgetFloatable);
    EXPECT_FALSE(pane->features() & QDockWidget::DockWidgetMovable);
    // Equal minimum and maximum sizes fix the pane's size, which the feature flags for moving and
    // floating do not do.
    EXPECT_EQ(pane->minimumSize(), pane->maximumSize()) << "no resizing";
    std::wstring stored;
    // Reads the stored setting back while the frame is open, so the lock is written when it is set
    // and not just at the end.
    GetOidValueFromXML(L"LockLayout", stored, L"Lock");
    EXPECT_EQ(stored, L"true");
    EXPECT_FALSE(app.LayoutUnlocked());
    // A pane added while locked is locked too.
    CountingWindow later(QStringLiteral("later"));
    CDockPluginPane *second = AddPane(&later, kPaneRight, 2);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->features() & QDockWidget::DockWidgetFloatable);
    frame->SetLayoutLocked(false);
    GetOidValueFromXML(L"LockLayout", stored, L"Lock");
    EXPECT_EQ(stored, L"false");
    // Unlocking gives the feature back to a pane that already existed and does not only apply to
    // panes added later.
    EXPECT_TRUE(pane->features() & QDockWidget::DockWidgetFloatable);
}

TEST_F(PanesTest, APaneRaisedDuringLoadingIsHandledAfterTheMainWindowsCreation)
{
    UsePlugins({1});
    CreateFrame();
    // The three entries follow the request through loading: the window is not hosted at the raise,
    // nor in the create stage, but it is by the finish stage.
    EXPECT_NE(PaneTraceIndex(L"raised 0"), std::string::npos) << "queued, not hosted during the raise";
    EXPECT_NE(PaneTraceIndex(L"create hosted 0"), std::string::npos);
    EXPECT_NE(PaneTraceIndex(L"finish hosted 1"), std::string::npos);
    ASSERT_EQ(frame->DockPanes().size(), 1u);
    EXPECT_EQ(frame->DockPanes().front()->windowTitle(), QStringLiteral("Early pane"));
    // The plug-in writes its stop entry when the frame ends, so the frame is destroyed before that
    // entry is looked for.
    frame->SetQuitFlag(true);
    frame.reset();
    EXPECT_NE(PaneTraceIndex(L"stop handed-back 1"), std::string::npos)
        << "every window back with its own parent and flags before the plug-in went";
}

// A plug-in whose stop leaves a window of its own class, which filters
// every event of the program, behind: the host closes it before the
// library goes, so the plug-ins stopped after it and the events after the
// unloading never reach unloaded code.
TEST_F(PanesTest, AWindowAPluginLeavesAtItsStopIsClosedBeforeItsLibraryGoes)
{
    // Variant 4, the last in the list, leaves the window behind, and variant 1 is stopped after
    // it. Variant 1 thus runs its stop when the library of the other may already be gone.
    UsePlugins({1, 4});
    CreateFrame();
    frame->SetQuitFlag(true);
    frame.reset();
    EXPECT_NE(PaneTraceIndex(L"left-window destroyed"), std::string::npos);
    // Events after the unloading go through the program's filters.
    auto *probe = new QWidget;
    // Showing a widget sends a number of events through the application's event filters. A filter
    // left from the unloaded library would be called here.
    probe->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(probe));
    delete probe;
    EXPECT_NE(PaneTraceIndex(L"stop handed-back 1"), std::string::npos) << "the first plug-in stopped after it";
}

TEST_F(PanesTest, PostsOfAWorkerKeepTheirOrderAndItsSendIsAnswered)
{
    UsePlugins({2});
    CreateFrame();
    // Waits for an answer of either value and checks it for 1 in the next step, so a missing
    // answer and a wrong one fail at different places. The limit of 10 seconds is longer than the
    // send timeout of 6.
    ASSERT_TRUE(QTest::qWaitFor([] { return PaneTraceIndex(L"visible ") != std::string::npos; }, 10000));
    EXPECT_NE(PaneTraceIndex(L"visible 1"), std::string::npos);
    ASSERT_EQ(frame->DockPanes().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // The titles W1, W2, W3 and the rising ids must agree with the order of posting. A request
        // that overtook another would change both.
        EXPECT_EQ(frame->DockPanes()[i]->windowTitle(), QStringLiteral("W%1").arg(i + 1));
        EXPECT_EQ(frame->DockPanes()[i]->Id(), int(CPluginPanelIDAllocator::kFirstId) + i);
    }
    frame->SetQuitFlag(true);
    frame.reset();
    EXPECT_NE(PaneTraceIndex(L"stop handed-back 1"), std::string::npos);
}

// A worker asks a question while the UI thread is busy and gives up after 200 ms. The request is
// still in the queue then, and must do nothing when it runs at last.
TEST_F(PanesTest, ASendThatTimesOutLeavesItsRecordAlone)
{
    explorer::GetTimings().eventSendTimeoutMs = 200;
    CreateFrame();
    CountingWindow window(QStringLiteral("busy"));
    ASSERT_NE(AddPane(&window, kPaneLeft, 1), nullptr);
    std::atomic<bool> returned{false};
    // The record is on the heap so that it can be freed while the test goes on. A late write would
    // then hit freed memory, which a sanitizer build reports.
    auto answer = std::make_unique<PANE_INFO>();
    answer->widget = &window;
    answer->placement = -1;
    PANE_INFO *record = answer.get();
    std::thread worker([&] {
        Raise(EVENT_PANE_IS_VISIBLE, nullptr, 0, record, sizeof(PANE_INFO));
        returned = true;
    });
    // The UI thread is held busy longer than the send waits.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Sleeping here does not run the event loop, so the request cannot be answered. The 10 second
    // limit ends the loop if the send does not give up by itself.
    while (!returned && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Joined before the assertion, because leaving the test with a joinable thread would end the
    // whole program.
    worker.join();
    ASSERT_TRUE(returned.load());
    EXPECT_EQ(record->placement, -1) << "no answer";
    // The late run on the UI thread finds its send abandoned: it writes
    // nothing into the raiser's record (which AddressSanitizer would also
    // catch once the record is freed).
    Settle();
    EXPECT_EQ(record->placement, -1) << "the late run left the record alone";
    answer.reset();
    Settle();
    PANE_INFO fresh;
    fresh.widget = &window;
    // A new question is answered as usual, so the abandoned one has not blocked the way for later
    // sends.
    Raise(EVENT_PANE_IS_VISIBLE, nullptr, 0, &fresh, sizeof(fresh));
    EXPECT_EQ(fresh.placement, 1);
}

// A direct route runs inside the raise on whichever thread raised it. The test records the thread,
// the sender and the number of calls, first from a worker and then from the UI thread.
TEST_F(PanesTest, ADirectEventRunsItsRouteOnTheRaisingThread)
{
    constexpr GUID kDirectEvent = {0x0D1EC700, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
    CreateFrame();
    std::thread::id ranOn;
    GUID seen = kSender;
    int calls = 0;
    // The route writes to locals of the test without a lock. This works because the worker is
    // joined before they are read and no other thread raises the event meanwhile.
    explorer::CVEventDispatcher::Instance().RegisterDirect(
        kDirectEvent, [&](const GUID &sender, void *, std::int32_t) {
            ranOn = std::this_thread::get_id();
            seen = sender;
            ++calls;
        });
    int payload = 1;
    std::thread::id workerId;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        Raise(kDirectEvent, &payload, sizeof(payload));
        Raise(kDirectEvent, nullptr, 0); // nothing for a null payload
    });
    worker.join();
    // The worker raised the event twice, but the raise with a null payload does not reach the
    // route, which leaves one call.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ranOn, workerId);
    EXPECT_TRUE(IsEqualGUID(seen, kSender));
    // A null sender does not stop a direct event, unlike a request to add a pane. The route
    // receives the nil GUID, and the second call has run by the time Raise returns.
    Raise(kDirectEvent, &payload, sizeof(payload), nullptr, 0, nullptr);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(IsNilGUID(seen)) << "no sender: the nil GUID";
    // The route refers to locals of this test and the dispatcher outlives it, so the route is
    // replaced with null before they go out of scope.
    explorer::CVEventDispatcher::Instance().RegisterDirect(kDirectEvent, nullptr);
}

// Here the UI thread registers a listener while a worker's send may be waiting for that same
// thread. If each waited for the other without a limit, neither would go on.
TEST_F(PanesTest, AWorkersSendWhileTheUiThreadRegistersCompletes)
{
    explorer::GetTimings().eventSendTimeoutMs = 300;
    CreateFrame();
    CountingWindow window(QStringLiteral("w"));
    ASSERT_NE(AddPane(&window, kPaneLeft, 1), nullptr);
    std::atomic<bool> returned{false};
    std::atomic<bool> raising{false};
    PANE_INFO answer;
    answer.widget = &window;
    std::thread worker([&] {
        raising = true;
        Raise(EVENT_PANE_IS_VISIBLE, nullptr, 0, &answer, sizeof(answer));
        returned = true;
    });
    // The flag shows that the worker is running, and the 20 ms give it time to get into the send.
    // The overlap is likely but not certain, and the checks hold either way.
    while (!raising)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const GUID other = {0x77, 1, 2, {3}};
    // The plus sign turns the lambda into a plain function pointer. One lambda is used for both
    // calls, so the removal names the same function as the registration.
    static auto listener = [](MONITOR_EVENT *, void *) {};
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(RegisterMonitorEvent(&other, nullptr, +listener, nullptr), 0) << "the registration happens";
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(6));
    // This wait runs the event loop, so a send still open can be answered now, or it ends by its
    // own timeout of 300 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 10000));
    worker.join();
    RemoveMonitorEvent(&other, +listener);
}

TEST_F(PanesTest, StatusTextAndNotices)
{
    CreateFrame();
    CTVKStatusBar *bar = frame->StatusBar();
    const int index = bar->CommandToIndex(CMainFrame::kPaneStatus);
    STATUS_TEXT_INFO text;
    text.shown = L"Plan saved";
    text.detail = L"Plan saved at 10:00";
    // The lowest byte is red and the third one is blue, so 0xFF reads as QColor(255, 0, 0).
    text.colour = 0x000000FF; // red
    Raise(EVENT_STATUS_TEXT, &text, sizeof(text));
    (void)QTest::qWaitFor([&] { return bar->GetPaneText(index) == QStringLiteral("Plan saved"); }, 5000);
    EXPECT_EQ(bar->GetPaneText(index), QStringLiteral("Plan saved"));
    EXPECT_EQ(bar->PaneLabel(index)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // Without a payload the pane goes back to a single space and not to an empty text.
    Raise(EVENT_STATUS_TEXT, nullptr, 0);
    (void)QTest::qWaitFor([&] { return bar->GetPaneText(index) == QStringLiteral(" "); }, 5000);
    EXPECT_EQ(bar->GetPaneText(index), QStringLiteral(" "));

    Raise(EVENT_WARN_COUNT_OVERFLOW, nullptr, 0);
    EXPECT_TRUE(frame->LastNotice().contains(QStringLiteral("1000"))) << frame->LastNotice().toStdString();
    // The number travels in the pointer itself and not in memory behind it, so the size is 0 and
    // the pointer must not be followed. A null pointer makes the notice say 1000.
    Raise(EVENT_WARN_COUNT_OVERFLOW, reinterpret_cast<void *>(std::intptr_t(25)), 0);
    EXPECT_TRUE(frame->LastNotice().contains(QStringLiteral("25")));
    // The payload is an array of two strings, and its size covers both. An empty second string
    // selects the "elapsed" text, while "08:00" selects the ordinary one. The first string
    // replaces %s in both.
    std::wstring plan[2] = {L"Morning", L""};
    Raise(EVENT_AUTOPLAN_EXECUTED, plan, sizeof(plan));
    EXPECT_EQ(frame->LastNotice(), explorer::QText(L"IDP_AUTOPLANEXECUTEELAPSED").replace(QStringLiteral("%s"),
                                                                                          QStringLiteral("Morning")));
    plan[1] = L"08:00";
    Raise(EVENT_AUTOPLAN_EXECUTED, plan, sizeof(plan));
    EXPECT_EQ(frame->LastNotice(),
              explorer::QText(L"IDP_AUTOPLANEXECUTE").replace(QStringLiteral("%s"), QStringLiteral("Morning")));
    Raise(EVENT_DISK_SPACE_LOW, nullptr, 0);
    EXPECT_EQ(frame->LastNotice(), explorer::QText(L"IDP_DISKNOENOUGH"));
}

// Each status text shows in its own colour, whether the one before had the
// same colour, another one, or the label's palette was changed in between.
TEST_F(PanesTest, StatusTextColourFollowsEachText)
{
    CreateFrame();
    CTVKStatusBar *bar = frame->StatusBar();
    const int index = bar->CommandToIndex(CMainFrame::kPaneStatus);
    QLabel *label = bar->PaneLabel(index);
    ASSERT_NE(label, nullptr);
    struct Case {
        const wchar_t *shown;
        std::uint32_t colour;
        QColor elsewhere; // set on the label before the text when valid
        QColor expected;
    };
    // The order of the rows matters. Red twice covers a repeated colour. "green after blue" sends
    // the same green as the row before, but the label was turned blue in between, so a memory of
    // the last colour sent would wrongly skip it.
    const Case cases[] = {
        {L"first red", 0x000000FF, {}, QColor(255, 0, 0)},
        {L"again red", 0x000000FF, {}, QColor(255, 0, 0)},
        {L"now green", 0x0000FF00, {}, QColor(0, 255, 0)},
        {L"green after blue", 0x0000FF00, QColor(0, 0, 255), QColor(0, 255, 0)},
        {L"blue", 0x00FF0000, {}, QColor(0, 0, 255)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.shown).toStdString());
        if (c.elsewhere.isValid()) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, c.elsewhere);
            label->setPalette(palette);
        }
        STATUS_TEXT_INFO text;
        text.shown = c.shown;
        text.colour = c.colour;
        Raise(EVENT_STATUS_TEXT, &text, sizeof(text));
        const QString shown = QString::fromWCharArray(c.shown);
        // Each row has a text of its own, so the text arriving shows that this row's request was
        // handled before the colour is read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->GetPaneText(index) == shown; }, 5000));
        // The label can be drawn from a different colour group when its window is inactive or
        // disabled, so all three must have the new colour.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            EXPECT_EQ(label->palette().color(group, QPalette::WindowText), c.expected) << group;
    }
}

} // namespace

namespace {

// A plug-in window that records the window messages it receives.
class MessageWindow : public QWidget {
public:
    explicit MessageWindow(const QString &title) { setWindowTitle(title); }
    // Holds the message number and lParam in the order of arrival. wParam is not kept, so no test
    // can check it here.
    std::vector<std::pair<unsigned, std::intptr_t>> messages;

protected:
    bool event(QEvent *event) override
    {
        // The event type is compared before the cast, which would be wrong for any other event.
        // Returning true ends the handling, so the base class does not see these messages.
        if (event->type() == ui::WindowMessageEvent::EventType()) {
            auto *m = static_cast<ui::WindowMessageEvent *>(event);
            messages.emplace_back(m->message, m->lParam);
            return true;
        }
        return QWidget::event(event);
    }
};

// Counts its living objects, so a test can tell whether a record was freed. The destructor
// overrides the base's, so deleting through a base pointer is counted too.
struct CountedRecord : EXPLORER_HEAP_RECORD {
    static inline int alive = 0;
    CountedRecord() { ++alive; }
    ~CountedRecord() override { --alive; }
};

// The listener is a plain function registered without a context, so it leaves what it heard here.
// SetUp empties the list for each test.
std::vector<std::wstring> g_tabEvents;
void OnTabEvent(MONITOR_EVENT *e, void *)
{
    if (IsEqualGUID(*e->event, EVENT_PLUGIN_COMMAND)) {
        auto *command = static_cast<std::map<std::wstring, std::wstring> *>(e->in);
        g_tabEvents.push_back(L"command " + (*command)[L"dst"] + L" " + (*command)[L"cmd"]);
        (*command)[L"out"] = L"opened";
    } else if (IsEqualGUID(*e->event, EVENT_WALL_DRAG_OUT)) {
        // The count at the time of the event goes into the entry. "drag out 1" therefore shows
        // that the record was still alive when the listener ran.
        g_tabEvents.push_back(L"drag out " + std::to_wstring(CountedRecord::alive));
    } else if (IsEqualGUID(*e->event, EVENT_WALL_DROP_FORWARD)) {
        g_tabEvents.push_back(L"drop " + std::to_wstring(CountedRecord::alive));
    }
}

class TabCtrlTest : public ::testing::Test {
protected:
    // These tests use a tab control without a frame, so the event manager and the three listeners
    // are enough. TearDown removes the same function for the same events.
    void SetUp() override
    {
        App();
        InitEventManager();
        g_tabEvents.clear();
        for (const GUID *g : {&EVENT_PLUGIN_COMMAND, &EVENT_WALL_DRAG_OUT, &EVENT_WALL_DROP_FORWARD})
            RegisterMonitorEvent(g, nullptr, &OnTabEvent, nullptr);
    }
    void TearDown() override
    {
        for (const GUID *g : {&EVENT_PLUGIN_COMMAND, &EVENT_WALL_DRAG_OUT, &EVENT_WALL_DROP_FORWARD})
            RemoveMonitorEvent(g, &OnTabEvent);
    }
};

TEST_F(TabCtrlTest, TabsAreDrawnFlatWithTheActiveOnesBand)
{
    CTVKTabCtrl tabs(nullptr, false);
    tabs.resize(600, 200);
    QWidget a, b, c;
    tabs.addTab(&a, QStringLiteral("A"));
    tabs.addTab(&b, QStringLiteral("Wall 2"));
    tabs.addTab(&c, QStringLiteral("C"));
    // The middle tab is made active so that an inactive neighbour is there to compare with.
    tabs.setCurrentIndex(1);
    tabs.show();
    const QImage shot = tabs.tabBar()->grab().toImage();
    // The top pixel row is left out of both rectangles, so the samples measure the tab's fill and
    // not its upper edge.
    const QRect active = tabs.tabBar()->tabRect(1).adjusted(0, 1, 0, 0);
    const QRect other = tabs.tabBar()->tabRect(0).adjusted(0, 1, 0, 0);
    EXPECT_EQ(tabs.tabBar()->tabRect(0).height(), 26);
    EXPECT_GE(tabs.tabBar()->tabRect(0).width(), 100);
    EXPECT_EQ(QColor(shot.pixel(active.left() + 3, active.top() + 3)), QColor(52, 52, 52));
    EXPECT_EQ(QColor(shot.pixel(active.left() + 3, active.bottom())), ui::SkinColor(L"clr_btn_bk_selected"));
    EXPECT_EQ(QColor(shot.pixel(other.left() + 3, other.top() + 3)), QColor(29, 29, 29));
    // QRect::right is the last column inside the tab, so one more is the first column of the next
    // tab, where the separator is expected.
    EXPECT_EQ(QColor(shot.pixel(other.right() + 1, other.center().y())), QColor(63, 63, 63)) << "the separator";
}

TEST_F(TabCtrlTest, OnlyTheSuperUserHasTheWallManagerButton)
{
    // The second constructor argument decides whether the button can exist. Asking to show it does
    // not create it for an ordinary user.
    CTVKTabCtrl plain(nullptr, false);
    plain.SetShowWallMgrButton(true);
    EXPECT_EQ(plain.WallMgrButton(), nullptr);
    EXPECT_EQ(plain.cornerWidget(Qt::TopRightCorner), nullptr) << "no area holds clicks back";

    CTVKTabCtrl admin(nullptr, true);
    admin.SetShowWallMgrButton(true);
    ASSERT_NE(admin.WallMgrButton(), nullptr);
    EXPECT_EQ(admin.WallMgrButton()->text(), explorer::QText(L"IDS_STR_WALL_MGR"));
    QTest::mouseClick(admin.WallMgrButton(), Qt::LeftButton);
    // The entry is built from the "dst" and "cmd" values of the command, so it proves both the
    // target plug-in and the action, and that one click raises one event.
    EXPECT_EQ(g_tabEvents, std::vector<std::wstring>{L"command QCL_DisplayWallMgr.so open"});

    // The button sits in the tab row, at its right end, as high as the row.
    QWidget wall1, wall2;
    admin.addTab(&wall1, QStringLiteral("Wall 1"));
    admin.addTab(&wall2, QStringLiteral("Wall 2"));
    admin.resize(900, 300);
    admin.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&admin));
    const QRect row = admin.tabBar()->geometry();
    const QRect button = admin.WallMgrButton()->geometry();
    EXPECT_EQ(button.top(), row.top()) << button.top() << " " << row.top();
    EXPECT_EQ(button.height(), row.height());
    // QRect::right is left + width - 1, so a button flush with the edge of a 900 pixel control
    // ends at 899. After the resize below it must end at 999.
    EXPECT_EQ(button.right(), admin.width() - 1);
    EXPECT_LE(row.right(), button.left()) << "the tabs stop before it";
    admin.resize(1000, 300);
    // The button may be moved by events that follow the resize, so these get a moment to run.
    QTest::qWait(20);
    EXPECT_EQ(admin.WallMgrButton()->geometry().top(), admin.tabBar()->geometry().top());
    EXPECT_EQ(admin.WallMgrButton()->geometry().right(), admin.width() - 1);
}

TEST_F(TabCtrlTest, WallNoticesRaiseTheirEventOnceAndFreeTheRecord)
{
    CTVKTabCtrl tabs(nullptr, false);
    // The message hands the record over, so the test keeps no pointer and must not delete it.
    ui::SendMessage(&tabs, CTVKTabCtrl::kMsgWallDragOut, reinterpret_cast<std::uintptr_t>(new CountedRecord), 0);
    ui::SendMessage(&tabs, CTVKTabCtrl::kMsgWallDropForward, reinterpret_cast<std::uintptr_t>(new CountedRecord), 0);
    ui::SendMessage(&tabs, CTVKTabCtrl::kMsgWallDragOut, 0, 0);
    // "drop 1" and not "drop 2" shows that the first record was already gone when the second was
    // sent.
    EXPECT_EQ(g_tabEvents, (std::vector<std::wstring>{L"drag out 1", L"drop 1"})) << "a null record raises nothing";
    EXPECT_EQ(CountedRecord::alive, 0) << "each record freed";
}

TEST_F(PanesTest, ActivatingATabNotifiesBothWindowsAndRefreshesTheLabel)
{
    CreateFrame();
    MessageWindow first(QStringLiteral("Wall 1")), second(QStringLiteral("Wall 2"));
    AddTab(&first);
    AddTab(&second);
    // Qt gives the focus only within the active window, so the focus check below needs the frame
    // to be active.
    QApplication::setActiveWindow(frame.get());
    QCoreApplication::processEvents();
    // Adding the tabs sent messages of its own. They are cleared so that the exact lists below
    // hold the one switch.
    first.messages.clear();
    second.messages.clear();
    // The title changes while the tab is in the background, so the new label can be put down to
    // the activation that follows.
    second.setWindowTitle(QStringLiteral("Wall 2 renamed"));
    frame->View()->Tabs()->setCurrentWidget(&second);
    QCoreApplication::processEvents();
    // Each window gets exactly one message, with lParam 0 for the one left and 1 for the one
    // entered. A repeated notice would fail as well.
    EXPECT_EQ(first.messages, (std::vector<std::pair<unsigned, std::intptr_t>>{{0x2B12, 0}}));
    EXPECT_EQ(second.messages, (std::vector<std::pair<unsigned, std::intptr_t>>{{0x2B12, 1}}));
    EXPECT_EQ(QApplication::focusWidget(), &second) << "the new tab's window has the focus";
    EXPECT_EQ(frame->View()->Tabs()->tabText(1), QStringLiteral("Wall 2 renamed"));
    // A window without a title keeps its label.
    first.setWindowTitle(QString());
    frame->View()->Tabs()->setCurrentWidget(&first);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->View()->Tabs()->tabText(0), QStringLiteral("Wall 1"));
}

} // namespace

namespace {

TEST_F(PanesTest, TheSignalPluginsPaneHearsItsDockingBand)
{
    CreateFrame();
    constexpr GUID signalPlugin = {0xE4274356, 0x8E7A, 0x40BC, {0x8B, 0x97, 0x4C, 0x95, 0x4E, 0x59, 0x4E, 0xFE}};
    MessageWindow registered(QStringLiteral("Signals")), other(QStringLiteral("Other"));
    // Both panes use key 1, which is no clash because their senders differ. One is added under the
    // GUID that is to receive the messages, the other under the test's own.
    for (auto [window, sender] : {std::pair<QWidget *, const GUID *>{&registered, &signalPlugin}, {&other, &kSender}}) {
        PANE_INFO info;
        info.widget = window;
        info.placement = kPaneLeft;
        info.paneKey = 1;
        Raise(EVENT_PANE_ADD, &info, sizeof(info), nullptr, 0, sender);
    }
    // The requests are raised one after the other without AddPane, which would use the default
    // sender, so the wait for both comes here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->DockPanes().size() == 2; }, 5000));
    QCoreApplication::processEvents();
    registered.messages.clear();
    other.messages.clear();
    struct Case {
        Qt::DockWidgetArea area;
        std::intptr_t bits;
    };
    // Both panes start on the left and move to the top, the bottom and the right, so each step is
    // a real change of side. The right side has no bit and reports 0.
    for (const Case &c : {Case{Qt::TopDockWidgetArea, 0x2000}, Case{Qt::BottomDockWidgetArea, 0x8000},
                          Case{Qt::RightDockWidgetArea, 0}}) {
        for (CDockPluginPane *pane : frame->DockPanes())
            frame->addDockWidget(c.area, pane);
        QCoreApplication::processEvents();
        ASSERT_FALSE(registered.messages.empty()) << c.area;
        // Docking may send more than one message on the way, so the last one counts. The list is
        // cleared after each step so that an old message cannot pass for a new one.
        EXPECT_EQ(registered.messages.back(), (std::pair<unsigned, std::intptr_t>{0x2B17, c.bits})) << c.area;
        registered.messages.clear();
    }
    EXPECT_TRUE(other.messages.empty()) << "no registered window of that title";
}

} // namespace

TEST_F(PanesTest, DividersBetweenDockedPanesAndTheViewAreDarkGrey)
{
    CreateFrame();
    CountingWindow leftWindow(QStringLiteral("Left")), rightWindow(QStringLiteral("Right"));
    CDockPluginPane *left = AddPane(&leftWindow, 1, 801);
    CDockPluginPane *right = AddPane(&rightWindow, 4, 802);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->isVisible() && right->isVisible(); }, 5000));
    const QImage shot = frame->grab().toImage();
    // The view and the panes are direct children of the frame, so their rectangles and the picture
    // of the frame share one coordinate system.
    const QRect view = frame->centralWidget()->geometry();
    int checked = 0;
    for (CDockPluginPane *pane : {left, right}) {
        const QRect g = pane->geometry();
        // The gap between the pane and the view, whichever side it docked on.
        const int from = g.right() < view.left() ? g.right() + 1 : view.right() + 1;
        // If a left pane ends at x = 269 and the view starts at 274, columns 270 to 273 are
        // checked. For a pane on the right the gap runs from just after the view to just before
        // the pane.
        const int to = g.right() < view.left() ? view.left() : g.left();
        for (int x = from; x < to; ++x, ++checked) {
            const QColor c = shot.pixelColor(x, g.center().y());
            EXPECT_EQ(c, QColor(38, 38, 38)) << x << " " << c.name().toStdString();
        }
    }
    // Without a gap the loop would not run and no colour would have been compared, so at least one
    // column must have been checked.
    EXPECT_GT(checked, 0);
    // QImage::save does not create folders, so the path is made first. The picture is kept for
    // looking at by eye, and a failed save fails the test.
    QDir().mkpath(QStringLiteral(PLEXA_FRAME_ARTIFACT_DIR));
    EXPECT_TRUE(shot.save(QStringLiteral(PLEXA_FRAME_ARTIFACT_DIR "/pane_dividers.png")));
}
