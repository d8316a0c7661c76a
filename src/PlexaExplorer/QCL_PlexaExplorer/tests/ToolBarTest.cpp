// The main frame's tool bar: plug-in buttons announced from the test (the UI
// thread), during loading and from a worker of the pane plug-in; command ids,
// the operator's hiding from the button menu across a restart, the plug-in
// list's visibility, tile clicks with the plug-in's callbacks, the DOWN and
// UP events of the button menu, the tiles' look and the bar's line breaks.
#include "PanesFixture.h"

#include "chrome/ToolBar.h"
#include "chrome/VisualManager.h"
#include "frame/EventDispatcher.h"

#include <QCL_PlexaExplorerHelper/TextHelpers.h>

#include <QAction>
#include <QMenu>

namespace {

constexpr GUID kOtherSender = {0x55556666, 0x7777, 0x8888, {1, 2, 3, 4, 5, 6, 7, 8}};

std::int32_t CountingClick(std::int32_t, std::int32_t *, std::int32_t) { return 0; }

class ToolBarTest : public PanesTest {
protected:
    // Runs an add request through the frame's handler as the dispatcher does
    // and answers the handler's result.
    int Announce(const std::wstring &caption, const GUID &sender = kSender, std::int32_t kind = kToolbarAddButton,
                 std::int32_t position = 0, const wchar_t *module = nullptr)
    {
        TOOLBAR_BUTTON_DESC desc;
        desc.text = caption.c_str();
        desc.commandId = 5;
        desc.click = &CountingClick;
        desc.module = module;
        TOOLBAR_BUTTON_ADD add;
        add.kind = kind;
        add.position = position;
        add.desc = &desc;
        explorer::CEventBlock block;
        block.event = EVENT_TOOLBAR_ADD_BUTTON;
        block.sender = sender;
        block.in = &add;
        block.inSize = sizeof(add);
        return frame->HandleExplorerEvent(block);
    }
    CTVKToolBar *Bar() const { return frame->ToolBar(); }
    QStringList Captions() const
    {
        QStringList captions;
        for (QWidget *item : Bar()->Items())
            if (auto *tile = qobject_cast<CTVKToolBarButton *>(item))
                captions << tile->text();
        return captions;
    }
    QAction *MenuItem(const QString &caption) const
    {
        for (QAction *item : Bar()->ButtonMenu()->actions())
            if (item->text() == caption)
                return item;
        return nullptr;
    }
};

TEST_F(ToolBarTest, CommandIdsAndAnswersOfTheAddRequest)
{
    CreateFrame();
    struct Case {
        const wchar_t *caption;
        const GUID *sender;
        std::int32_t kind;
        int answer;
        int commandId; // 0: no button
    };
    const Case cases[] = {
        {L"Signals", &kSender, kToolbarAddButton, 0, 1024},
        {L"Modes", &kSender, kToolbarAddButton, 0, 1026},
        {L"Signals", &kSender, kToolbarAddButton, 0, 1024},      // again: the same id, no second tile
        {L"Signals", &kOtherSender, kToolbarAddButton, 0, 1028}, // another plug-in's caption
        {L"Nothing", &kSender, kToolbarAcceptOnly, 0, 0},
        {L"Refused", &kSender, 7, -1, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Announce(c.caption, *c.sender, c.kind), c.answer) << QString::fromWCharArray(c.caption).toStdString();
        if (c.commandId) {
            const TOOLBAR_BUTTON_INFO *record = Bar()->RecordOf(c.commandId);
            ASSERT_NE(record, nullptr) << c.commandId;
            EXPECT_EQ(record->text, c.caption);
            std::wstring owner;
            ConvertUuidToTString(*c.sender, owner);
            EXPECT_EQ(record->pluginId, owner);
        }
    }
    EXPECT_EQ(frame->KnownToolBarButtons().size(), 3u) << "kind 3 and 7 add nothing";
    EXPECT_EQ(Captions(), (QStringList{QStringLiteral("Signals"), QStringLiteral("Modes"), QStringLiteral("Signals")}));
    // A missing payload or description is refused.
    explorer::CEventBlock empty;
    empty.event = EVENT_TOOLBAR_ADD_BUTTON;
    empty.sender = kSender;
    EXPECT_EQ(frame->HandleExplorerEvent(empty), -1);
    TOOLBAR_BUTTON_ADD noDesc;
    empty.in = &noDesc;
    empty.inSize = sizeof(noDesc);
    EXPECT_EQ(frame->HandleExplorerEvent(empty), -1);
    // A payload of another size is not read as the request.
    TOOLBAR_BUTTON_DESC desc;
    desc.text = L"Short";
    TOOLBAR_BUTTON_ADD shortAdd;
    shortAdd.desc = &desc;
    empty.in = &shortAdd;
    empty.inSize = 4;
    EXPECT_EQ(frame->HandleExplorerEvent(empty), -1);
    // Tiles and separators alternate, a tile first.
    const std::vector<QWidget *> items = Bar()->Items();
    ASSERT_EQ(items.size(), 6u);
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(qobject_cast<CTVKToolBarButton *>(items[i]) != nullptr, i % 2 == 0) << i;
    // The bar is 94 pixels high with one row of tiles.
    EXPECT_EQ(Bar()->height(), CTVKToolBar::kBarHeight);
}

TEST_F(ToolBarTest, TheSentRequestAddsATileFromTheUiThreadAtOnce)
{
    CreateFrame();
    TOOLBAR_BUTTON_DESC desc;
    desc.text = L"Raised";
    TOOLBAR_BUTTON_ADD add;
    add.desc = &desc;
    Raise(EVENT_TOOLBAR_ADD_BUTTON, &add, sizeof(add));
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("Raised")});
}

TEST_F(ToolBarTest, AButtonTheOperatorHidStaysHiddenAlsoAfterARestart)
{
    UsePlugins({1});
    CreateFrame();
    // Announced during dllStartPlugin, on the bar once loading is over.
    ASSERT_EQ(Captions(), QStringList{QStringLiteral("Early tile")});
    EXPECT_EQ(Announce(L"Mine"), 0);
    QAction *item = MenuItem(QStringLiteral("Early tile"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isChecked());
    item->trigger(); // the operator unticks it
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("Mine")});
    const TOOLBAR_BUTTON_INFO *record = Bar()->RecordOf(1024);
    ASSERT_NE(record, nullptr) << "a hidden button keeps its record";
    EXPECT_EQ(record->visible, 0);
    EXPECT_NE(MenuItem(QStringLiteral("Early tile")), nullptr) << "and its menu item";
    // Announced again by its plug-in: still hidden.
    std::wstring owner = record->pluginId;
    TOOLBAR_BUTTON_DESC desc;
    desc.text = L"Early tile";
    TOOLBAR_BUTTON_ADD add;
    add.desc = &desc;
    explorer::CEventBlock block;
    block.event = EVENT_TOOLBAR_ADD_BUTTON;
    block.sender = GUID{0x9B0BE101u, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
    block.in = &add;
    block.inSize = sizeof(add);
    EXPECT_EQ(frame->HandleExplorerEvent(block), 0);
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("Mine")});
    EXPECT_EQ(Bar()->RecordOf(1024)->pluginId, owner);
    // The tool bar itself is hidden from the main menu's command.
    frame->ShowToolBar(false);
    frame->SetQuitFlag(true);
    frame.reset();
    EXPECT_EQ(explorer::CExplorerProfile::GetValue(QStringLiteral("ToolBar"), CTVKToolBar::UncheckedEntry())
                  .toStringList(),
              QStringList{QStringLiteral("Early tile")});
    EXPECT_EQ(explorer::CExplorerProfile::GetString(QStringLiteral("ToolBar"), QStringLiteral("CheckState")),
              QStringLiteral("0"));

    // The next run: the plug-in announces it again while loading.
    CreateFrame();
    EXPECT_FALSE(frame->ToolBar()->isVisible());
    EXPECT_FALSE(frame->IsToolBarShown());
    EXPECT_TRUE(Captions().isEmpty());
    item = MenuItem(QStringLiteral("Early tile"));
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isChecked());
    item->trigger(); // ticked again: every item is ticked
    frame->ShowToolBar(true);
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("Early tile")});
    frame->SetQuitFlag(true);
    frame.reset();
    EXPECT_TRUE(explorer::CExplorerProfile::GetValue(QStringLiteral("ToolBar"), CTVKToolBar::UncheckedEntry())
                    .toStringList()
                    .isEmpty());
    EXPECT_TRUE(explorer::CExplorerProfile::Contains(QStringLiteral("ToolBar"), CTVKToolBar::UncheckedEntry()));
}

TEST_F(ToolBarTest, APluginListedInvisibleStartsWithItsButtonHidden)
{
    UsePlugins({1});
    QFile list(dirs.ProgramDir() + QStringLiteral("plugin_load.xml"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    list.write("<PlexaExplorer><Plugin><item dll=\"pane_plugin1.so\" enable=\"true\" rights=\"user\" "
               "value=\"false\"/></Plugin></PlexaExplorer>");
    list.close();
    CreateFrame();
    EXPECT_TRUE(Captions().isEmpty());
    QAction *item = MenuItem(QStringLiteral("Early tile"));
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isChecked());
    // The file name is compared without case.
    EXPECT_EQ(Announce(L"Other", kOtherSender, kToolbarAddButton, 0, L"PANE_PLUGIN1.SO"), 0);
    EXPECT_TRUE(Captions().isEmpty());
    EXPECT_EQ(Announce(L"Shown", kOtherSender, kToolbarAddButton, 0, L"pane_plugin9.so"), 0);
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("Shown")});
}

TEST_F(ToolBarTest, ClickingAPanePluginsTileTogglesItsPaneAndTheMenuRaisesDownAndUp)
{
    // The plug-in acts as the system's pane plug-ins do: its click toggles
    // its pane, DOWN shows it, UP hides it.
    UsePlugins({1});
    CreateFrame();
    CTVKToolBarButton *tile = Bar()->ButtonOf(1024);
    ASSERT_NE(tile, nullptr);
    ASSERT_EQ(frame->DockPanes().size(), 1u);
    QDockWidget *pane = frame->DockPanes().front();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->isVisible(); }, 20000));
    EXPECT_TRUE(tile->IsPluginChecked()) << "checked while the pane is shown";
    const auto clicked = [&](bool visibleAfter) {
        explorertest::ClearPluginTrace();
        QTest::mouseClick(tile, Qt::LeftButton);
        // The click callback alone: it gets its id, the state word and the
        // click parameter, and no DOWN or UP undoes what it did.
        const std::vector<std::wstring> trace = explorertest::PluginTraceEntries();
        EXPECT_EQ(trace.size(), 1u);
        EXPECT_TRUE(!trace.empty() && trace[0].rfind(L"click 40 ", 0) == 0 && trace[0].ends_with(L" 7"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return pane->isVisible() == visibleAfter; }, 20000)) << visibleAfter;
        QCoreApplication::processEvents();
        EXPECT_EQ(pane->isVisible(), visibleAfter) << "and it stays so";
        EXPECT_EQ(tile->IsPluginChecked(), visibleAfter) << "the tile's look follows the pane";
    };
    clicked(false);
    clicked(true);
    clicked(false);

    // Taken off the bar from its menu: UP; put back: DOWN, which shows the pane.
    QAction *item = MenuItem(QStringLiteral("Early tile"));
    ASSERT_NE(item, nullptr);
    explorertest::ClearPluginTrace();
    item->trigger();
    EXPECT_EQ(explorertest::PluginTraceEntries(), std::vector<std::wstring>{L"up Early tile"});
    explorertest::ClearPluginTrace();
    item->trigger();
    EXPECT_EQ(explorertest::PluginTraceEntries(), std::vector<std::wstring>{L"down Early tile"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane->isVisible(); }, 20000));
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("Early tile")}) << "announced again at DOWN: still one tile";
}

TEST_F(ToolBarTest, AWorkerAnnouncesAButtonThroughTheUiThread)
{
    UsePlugins({2});
    CreateFrame();
    ASSERT_TRUE(QTest::qWaitFor([] { return PaneTraceIndex(L"worker tile") != std::string::npos; }, 20000));
    EXPECT_EQ(explorertest::PluginTraceEntries()[PaneTraceIndex(L"worker tile")], L"worker tile 0");
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("Worker tile")});
}

TEST_F(ToolBarTest, AtTheEndTheTilesGoBeforeThePlugins)
{
    UsePlugins({1});
    CreateFrame();
    QPointer<CTVKToolBarButton> tile = Bar()->ButtonOf(1024);
    ASSERT_TRUE(tile);
    frame->SetQuitFlag(true);
    frame.reset();
    EXPECT_FALSE(tile) << "the tile and the plug-in's callbacks are gone";
    EXPECT_NE(PaneTraceIndex(L"stop handed-back"), std::string::npos);
}

// ---- Look and line breaks (the bar alone) ---------------------------------------------------

int BrightInBand(const QImage &image, const QRect &band)
{
    int n = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if (qGray(image.pixel(x, y)) > 170)
                ++n;
    return n;
}

class ToolBarLookTest : public ::testing::Test {
protected:
    void SetUp() override { App(); }
    CTVKToolBarButton *NewTile(CTVKToolBar &bar, int commandId, const QPixmap &icon = {})
    {
        TOOLBAR_BUTTON_DESC desc;
        desc.text = L"Caption";
        desc.icon = icon;
        auto *tile = new CTVKToolBarButton(desc, kSender);
        bar.AddPluginButton(tile, commandId, true, L"OWNER", commandId, false);
        return tile;
    }
};

TEST_F(ToolBarLookTest, TilesShowPictureIconAndCaptionButNoCaptionOnAVerticalBar)
{
    CTVKToolBar bar(nullptr);
    QPixmap icon(32, 32);
    icon.fill(QColor(0, 200, 0));
    CTVKToolBarButton *tile = NewTile(bar, 1024, icon);
    bar.RebuildButtons();
    QImage shot = tile->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(86, 82));
    EXPECT_EQ(QColor(shot.pixel(10, 30)), QColor(45, 45, 45)) << "the tile picture";
    EXPECT_EQ(QColor(shot.pixel(27 + 16, 14 + 16)), QColor(0, 200, 0)) << "the icon at (27, 14)";
    const QRect band(4, 48, 78, 30);
    EXPECT_GT(BrightInBand(shot, band), 10) << "the caption";
    bar.setOrientation(Qt::Vertical);
    shot = tile->grab().toImage();
    EXPECT_EQ(BrightInBand(shot, band), 0) << "no caption on a vertical bar";
}

TEST_F(ToolBarLookTest, ALongCaptionIsBrokenBetweenWordsNotCut)
{
    CTVKToolBar bar(nullptr);
    CTVKToolBarButton *tile = NewTile(bar, 1024);
    const CTVKVisualManager *vm = CTVKVisualManager::Current(tile);
    const QFontMetrics fm(vm ? vm->m_fontRegular : tile->font());
    const int width = CTVKToolBarButton::kWidth - 8;
    for (const char *name : {"Distribution box", "Central control", "Signal preview", "Run information"}) {
        const QString text = QString::fromLatin1(name);
        const QStringList lines = CTVKToolBarButton::CaptionLines(text, fm, width);
        EXPECT_EQ(lines.join(QLatin1Char(' ')), text) << name << ": nothing cut";
        EXPECT_LE(lines.size(), 2) << name;
        for (const QString &line : lines)
            EXPECT_LE(fm.horizontalAdvance(line), width) << name << ": " << line.toStdString();
        EXPECT_LE(lines.size() * fm.lineSpacing(), CTVKToolBarButton::kHeight - 48) << name << ": both lines on the tile";
    }
    EXPECT_EQ(CTVKToolBarButton::CaptionLines(QStringLiteral("Mode"), fm, width), QStringList{QStringLiteral("Mode")});
    // A single word wider than the tile is cut, the whole name in the tooltip.
    const QString wide(40, QLatin1Char('W'));
    const QStringList cut = CTVKToolBarButton::CaptionLines(wide, fm, width);
    ASSERT_EQ(cut.size(), 1);
    EXPECT_LE(fm.horizontalAdvance(cut.front()), width);
    EXPECT_EQ(tile->toolTip(), QStringLiteral("Caption"));
}

TEST_F(ToolBarLookTest, TheBarBreaksIntoRowsWhenTooNarrow)
{
    CTVKToolBar bar(nullptr);
    for (int i = 0; i < 5; ++i)
        NewTile(bar, 1024 + 2 * i);
    bar.RebuildButtons();
    bar.resize(1000, CTVKToolBar::kBarHeight);
    bar.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.RowCount() == 1 && bar.Items().size() == 10; }, 5000));
    bar.resize(200, bar.height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.RowCount() > 1; }, 5000));
    // Every tile keeps its separator on its own row.
    const std::vector<QWidget *> items = bar.Items();
    for (std::size_t i = 0; i + 1 < items.size(); i += 2)
        EXPECT_EQ(items[i]->y(), items[i + 1]->y()) << i;
    EXPECT_GE(items.back()->y(), items.front()->y() + CTVKToolBarButton::kHeight) << "the last tile a row lower";
}

} // namespace
