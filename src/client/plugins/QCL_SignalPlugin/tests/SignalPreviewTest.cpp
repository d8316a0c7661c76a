// The signal pane's preview panel under the offscreen platform, with a
// listener of the three events it raises: the layout table, a selection's
// status text and preview by id, a root group selecting nothing, the
// direct stream ("NULL", then the camera's address with its credentials
// percent-encoded), the hidden panel raising no address and making no
// player, the toggle and its announcement, the switch's announcement only
// with the configuration item exactly "true", and a new selection stopping
// the old player first.
#include "SignalTestSupport.h"

#include "module/SignalModule.h"
#include "pane/SignalDlg.h"
#include "preview/SignalPreview.h"
#include "trees/SignalTreeCtrl.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_LiveVideo/LiveVideo.h>
#include <QApplication>
#include <QFontMetrics>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_SoftwareUI/SUIButton.h>

#include <QMouseEvent>
#include <QTreeWidgetItemIterator>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <fstream>

#include <condition_variable>
#include <filesystem>
#include <mutex>

using namespace signaltest;
using namespace signalplugin;

namespace {

struct Seen {
    std::wstring kind; // "preview", "visible", "player", "status"
    std::map<std::wstring, std::wstring> params;
    int flag = -1;
    std::shared_ptr<livevideo::CSdlPlayer> player;
    std::wstring text;
    bool sender = false; // the event named a sender
};
std::vector<Seen> g_seen;

void OnPreview(MONITOR_EVENT *e, void *)
{
    Seen s;
    s.kind = L"preview";
    s.sender = e->sender != nullptr;
    if (const auto *info = static_cast<const SIGNAL_PREVIEW_INFO *>(e->in))
        s.params = info->params;
    if (auto *holder = static_cast<std::shared_ptr<livevideo::CSdlPlayer> *>(e->out))
        s.player = *holder;
    g_seen.push_back(std::move(s));
}
void OnVisible(MONITOR_EVENT *e, void *)
{
    Seen s;
    s.kind = L"visible";
    s.sender = e->sender != nullptr;
    if (e->in)
        s.flag = *static_cast<const int *>(e->in);
    g_seen.push_back(std::move(s));
}
void OnUsePlayer(MONITOR_EVENT *e, void *)
{
    Seen s;
    s.kind = L"player";
    s.sender = e->sender != nullptr;
    if (const auto *info = static_cast<const SIGNAL_PREVIEW_INFO *>(e->in))
        s.params = info->params;
    g_seen.push_back(std::move(s));
}
void OnStatus(MONITOR_EVENT *e, void *)
{
    Seen s;
    s.kind = L"status";
    if (const auto *info = static_cast<const STATUS_TEXT_INFO *>(e->in))
        s.text = info->shown;
    g_seen.push_back(std::move(s));
}
constexpr GUID kPreviewListener = {0x51525354, 0x5556, 0x5758, {1, 2, 3, 4, 5, 6, 7, 8}};

QTreeWidgetItem *ChildNamed(QTreeWidgetItem *parent, const wchar_t *name)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == QString::fromWCharArray(name))
            return parent->child(i);
    return nullptr;
}

TEST(SignalPreviewLayout, ThePanelsRectanglesByPaneSize)
{
    // The player's status line (20 high) lies under the video box, inside
    // the panel: the pane's other children never cover it.
    struct Case {
        int w, h;
        bool shown, large;
        QRect title, toggle, video, status;
        int bottom, left;
    } cases[] = {
        {600, 200, true, false, {0, -24, 530, 24}, {530, -24, 70, 24}, {0, 0, 600, 180}, {0, 180, 600, 20}, 224, 0}, // W = 3 H: bottom
        {601, 200, true, false, {0, 0, 130, 24}, {130, 0, 70, 24}, {0, 24, 200, 156}, {0, 180, 200, 20}, 0, 200}, // W = 3 H + 1: square
        {200, 400, true, false, {0, 176, 130, 24}, {140, 176, 60, 24}, {0, 200, 200, 180}, {0, 380, 200, 20}, 224, 0},
        {201, 400, true, false, {0, 176, 131, 24}, {131, 176, 70, 24}, {0, 200, 201, 180}, {0, 380, 201, 20}, 224, 0},
        {300, 600, true, true, {0, 388, 230, 24}, {230, 388, 70, 24}, {0, 412, 300, 168}, {0, 580, 300, 20}, 212, 0}, // 56 % of W
        {300, 600, false, false, {}, {}, {}, {}, 0, 0},
    };
    for (const Case &c : cases) {
        const PreviewLayout l = ComputePreviewLayout(c.w, c.h, c.shown, c.large);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(l.placed, c.shown);
        EXPECT_EQ(l.title, c.title);
        EXPECT_EQ(l.toggle, c.toggle);
        EXPECT_EQ(l.video, c.video);
        EXPECT_EQ(l.status, c.status);
        EXPECT_FALSE(l.status.intersects(l.video));
        EXPECT_EQ(l.bottom, c.bottom);
        EXPECT_EQ(l.left, c.left);
    }
}

// A caption the box's 70 pixels cannot hold ("Original" where the designed
// width holds "原画") widens the box and narrows the title beside it.
TEST(SignalPreviewLayout, TheDirectStreamBoxHoldsItsWholeCaption)
{
    uitest::App();
    const QFontMetrics metrics(QApplication::font());
    EXPECT_EQ(PreviewToggleWidth(metrics, QStringLiteral("原")), 70) << "a short caption keeps the designed width";
    // A caption wider than the designed box in any font.
    const QString caption = QStringLiteral("Original picture stream");
    ASSERT_GT(metrics.horizontalAdvance(caption), 70);
    const int width = PreviewToggleWidth(metrics, caption);
    EXPECT_GE(width, metrics.horizontalAdvance(caption) + 20) << "the tick box and the whole caption";
    PreviewLayout l = ComputePreviewLayout(300, 600, true, false, 95);
    EXPECT_EQ(l.toggle, QRect(205, 376, 95, 24));
    EXPECT_EQ(l.title, QRect(0, 376, 205, 24));
    l = ComputePreviewLayout(200, 400, true, false, 95);
    EXPECT_EQ(l.toggle, QRect(115, 176, 85, 24)) << "the narrow pane's box, ten narrower";
}

class SignalPreview : public StoreFixture {
protected:
    void FillStore() override
    {
        auto camera = Signal(L"CAM", L"Camera", 3);
        camera->extra = {{L"company", L"20002"}, {L"username", L"op"}, {L"passwd", L"p@ss:w"},
                         {L"HostIp", L"127.0.0.1"}, {L"Port", L"554"}};
        // Cameras whose addresses the builder cannot or need not make from parts.
        auto noPort = Signal(L"CAM1", L"No port", 3);
        noPort->extra = {{L"company", L"20001"}, {L"username", L"op"}, {L"passwd", L"pw"},
                         {L"HostIp", L"127.0.0.1"}, {L"Port", L""}};
        auto noCompany = Signal(L"CAM0", L"Plain url", 3);
        noCompany->extra = {{L"url", L"rtsp://127.0.0.1:8554/live"}, {L"HostIp", L"127.0.0.9"}, {L"Port", L"554"}};
        agent->byGroup[kRoot] = {Group(L"G", L"G"), Signal(L"S1", L"Desk", 7), camera, Signal(L"S2", L"Other", 7),
                                 noPort, noCompany};
        agent->byGroup[L"G"] = {Signal(L"S3", L"In G", 7)};
    }
    void SetUp() override
    {
        StoreFixture::SetUp();
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        char pattern[] = "/tmp/signal-preview-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        SetExplorerConfigFileForTest((folder / "PlexaExplorer.xml").wstring());
        g_seen.clear();
        RegisterMonitorEvent(&EVENT_SIGNAL_PREVIEW, &kPreviewListener, &OnPreview, nullptr);
        RegisterMonitorEvent(&EVENT_SIGNAL_PREVIEW_VISIBLE, &kPreviewListener, &OnVisible, nullptr);
        RegisterMonitorEvent(&EVENT_USE_PLAYER, &kPreviewListener, &OnUsePlayer, nullptr);
        RegisterMonitorEvent(&EVENT_STATUS_TEXT, &kPreviewListener, &OnStatus, nullptr);
        pane = std::make_unique<CSignalDlg>();
        ASSERT_TRUE(pane->Create());
        pane->resize(300, 600);
        pane->show();
        pane->StartPane();
        ASSERT_TRUE(SpinUntil([&] {
            auto *root = pane->SignalTree()->RootItem();
            return !pane->SignalTree()->Loading() && ChildNamed(root, L"Camera") && ChildNamed(ChildNamed(root, L"G"), L"In G");
        }));
        pane->OnPreviewToggle(false); // the kept setting of an earlier pane does not count
        g_seen.clear();
    }
    void TearDown() override
    {
        // The preview's three events are raised without a sender.
        for (const Seen &seen : g_seen)
            EXPECT_FALSE(seen.sender) << QString::fromStdWString(seen.kind).toStdString();
        pane.reset();
        for (const GUID *e : {&EVENT_SIGNAL_PREVIEW, &EVENT_SIGNAL_PREVIEW_VISIBLE, &EVENT_USE_PLAYER, &EVENT_STATUS_TEXT})
            RemoveMonitorEvent(e, e == &EVENT_SIGNAL_PREVIEW         ? &OnPreview
                                  : e == &EVENT_SIGNAL_PREVIEW_VISIBLE ? &OnVisible
                                  : e == &EVENT_USE_PLAYER             ? &OnUsePlayer
                                                                       : &OnStatus);
        g_seen.clear();
        SetExplorerConfigFileForTest(L"");
        std::filesystem::remove_all(folder);
        StoreFixture::TearDown();
    }
    // Clicks the item and waits until its record was previewed.
    void Select(QTreeWidgetItem *item, bool expectPreview = true)
    {
        ASSERT_NE(item, nullptr);
        const int previews = pane->Previews();
        CSignalTreeCtrlVer *tree = pane->SignalTree();
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        if (expectPreview) {
            ASSERT_TRUE(SpinUntil([&] { return pane->Previews() == previews + 1 && !pane->Worker().Busy(); }));
        }
    }
    QTreeWidgetItem *Item(const wchar_t *name) { return ChildNamed(pane->SignalTree()->RootItem(), name); }
    std::vector<Seen> Of(const wchar_t *kind)
    {
        std::vector<Seen> out;
        for (const Seen &s : g_seen)
            if (s.kind == kind)
                out.push_back(s);
        return out;
    }
    void ClickDirectStream()
    {
        QTest::mouseClick(pane->DirectStreamBox(), Qt::LeftButton);
    }

    std::filesystem::path folder;
    std::unique_ptr<CSignalDlg> pane;
};

TEST_F(SignalPreview, ASelectionShowsTheGroupPathAndPreviewsTheSignalById)
{
    pane->OnPreviewToggle(true);
    g_seen.clear();
    Select(Item(L"Desk"));
    const auto status = Of(L"status");
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.front().text, L"\\") << "a signal under the root";
    const auto previews = Of(L"preview");
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].params, (std::map<std::wstring, std::wstring>{{L"oid", L"S1"}}));
    EXPECT_EQ(previews[0].player, nullptr);
    EXPECT_FALSE(pane->DirectStreamBox()->isVisible()) << "no switch for an HDMI signal";
    EXPECT_TRUE(pane->PreviewFiller()->isVisible()) << "the filler in its place";

    // The root group selects nothing and asks nothing.
    g_seen.clear();
    const int done = pane->Previews();
    QTest::mouseClick(pane->SignalTree()->viewport(), Qt::LeftButton, {},
                      pane->SignalTree()->visualItemRect(pane->SignalTree()->RootItem()).center());
    EXPECT_FALSE(pane->Worker().Busy()) << "no record asked for";
    QTest::qWait(100);
    EXPECT_TRUE(Of(L"preview").empty());
    EXPECT_EQ(pane->Previews(), done);
    EXPECT_EQ(pane->CurrentSignal()->oid, L"S1") << "the current signal stays";
}

TEST_F(SignalPreview, ACameraPreviewsByIdUntilTheDirectStreamPlaysItsAddress)
{
    pane->OnPreviewToggle(true);
    g_seen.clear();
    Select(Item(L"Camera"));
    ASSERT_EQ(Of(L"preview").size(), 1u);
    EXPECT_EQ(Of(L"preview")[0].params.at(L"oid"), L"CAM") << "direct stream off: by id";
    EXPECT_TRUE(pane->DirectStreamBox()->isVisible());
    {
        // The box holds its tick square and its whole caption in the font it
        // draws the caption in.
        CSUIButton *box = pane->DirectStreamBox();
        const int caption = QFontMetrics(box->TextFont()).horizontalAdvance(box->text());
        EXPECT_GE(box->width(), box->height() + 2 + caption) << box->text().toStdString();
    }
    g_seen.clear();
    ClickDirectStream();
    const auto previews = Of(L"preview");
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_EQ(previews[0].params.at(L"oid"), L"NULL");
    EXPECT_EQ(previews[1].params.at(L"url"),
              L"rtsp://op:p%40ss%3Aw@127.0.0.1:554/cam/realmonitor?channel=1&subtype=1");
    ASSERT_NE(previews[1].player, nullptr) << "the player goes out as the event's output";
    EXPECT_EQ(previews[1].player, pane->Player());
    EXPECT_TRUE(Of(L"player").empty()) << "the configuration does not ask for the announcement";

    // Another selection stops the old player first.
    const auto old = previews[1].player;
    g_seen.clear();
    Select(Item(L"Desk"));
    EXPECT_TRUE(old->StopRequested());
    EXPECT_EQ(pane->Player(), nullptr);
    EXPECT_EQ(Of(L"preview").at(0).params.at(L"oid"), L"S1");
}

TEST_F(SignalPreview, TheDirectStreamAddressOfACameraWithoutPortIsEmptyAndWithoutCompanyItsUrl)
{
    pane->OnPreviewToggle(true);
    ClickDirectStream();
    ASSERT_TRUE(pane->DirectStreamBox()->GetCheck());
    struct Case {
        const wchar_t *name;
        std::wstring url;
    } cases[] = {
        {L"No port", L""},                              // company 20001 with an empty port
        {L"Plain url", L"rtsp://127.0.0.1:8554/live"}, // no company: the stored address
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::wcslen(c.name)));
        g_seen.clear();
        Select(Item(c.name));
        const auto previews = Of(L"preview");
        ASSERT_EQ(previews.size(), 2u);
        EXPECT_EQ(previews[0].params.at(L"oid"), L"NULL");
        EXPECT_EQ(previews[1].params, (std::map<std::wstring, std::wstring>{{L"url", c.url}}));
    }
}

TEST_F(SignalPreview, ASelectionInTheSearchResultsShowsTheGroupPathAndPreviews)
{
    pane->OnPreviewToggle(true);
    // The group store answers a group's path from the same group records.
    auto *groups = new store_double::TableAgent(RT_GROUP);
    groups->byGroup = agent->byGroup;
    RegisterLocalResourceAgent(groups);
    struct Case {
        const wchar_t *search, *name, *id, *group, *path;
    } cases[] = {
        {L"Oth", L"Other", L"S2", kRoot, L"\\"},     // under the root
        {L"In", L"In G", L"S3", L"G", L"\\G"},       // inside the sub-group "G"
    };
    int searches = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.name).toStdString());
        auto hit = std::make_shared<SEARCH_RESOURCE>();
        for (const auto &list : {agent->byGroup[kRoot], agent->byGroup[L"G"]})
            for (const auto &r : list)
                if (r->oid == c.id)
                    hit->resource = r;
        ASSERT_NE(hit->resource, nullptr);
        hit->group = c.group;
        {
            std::lock_guard<std::mutex> g(agent->lock);
            agent->hits = {hit};
        }
        pane->SearchBox()->setText(QString::fromWCharArray(c.search));
        QTest::keyClick(pane->SearchBox(), Qt::Key_Return);
        CSignalTreeCtrlVer *results = pane->SearchTree();
        ++searches;
        ASSERT_TRUE(SpinUntil([&] { return pane->Searches() == searches && results->isVisible(); }));
        QTreeWidgetItem *item = nullptr;
        for (QTreeWidgetItemIterator it(results); *it && !item; ++it)
            if ((*it)->text(0) == QString::fromWCharArray(c.name))
                item = *it;
        ASSERT_NE(item, nullptr);
        std::wstring path, info;
        results->GetToolTipText(item, path, info);
        EXPECT_EQ(path, c.path) << "the hit's group path";
        g_seen.clear();
        const int previews = pane->Previews();
        results->scrollToItem(item);
        QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, results->visualItemRect(item).center());
        ASSERT_TRUE(SpinUntil([&] { return pane->Previews() == previews + 1 && !pane->Worker().Busy(); }));
        const auto status = Of(L"status");
        ASSERT_FALSE(status.empty());
        EXPECT_EQ(status.front().text, c.path) << "the tool-tip text";
        ASSERT_EQ(Of(L"preview").size(), 1u);
        EXPECT_EQ(Of(L"preview")[0].params, (std::map<std::wstring, std::wstring>{{L"oid", c.id}}));
        EXPECT_EQ(pane->CurrentSignal()->oid, c.id);
    }
}

TEST_F(SignalPreview, AnAnswerForAnItemNoLongerSelectedIsDropped)
{
    pane->OnPreviewToggle(true);
    // The camera's record comes from the master (0x2005), held until the
    // next selection's answer is in.
    std::mutex lock;
    std::condition_variable changed;
    bool hold = true, asked = false;
    master->SetHandler([&](const fake::Received &r) -> std::optional<std::wstring> {
        if (r.header.code == 0x2005) {
            std::unique_lock<std::mutex> g(lock);
            asked = true;
            changed.notify_all();
            changed.wait_for(g, std::chrono::seconds(10), [&] { return !hold; });
        }
        return fake::Reply(0);
    });
    g_seen.clear();
    CSignalTreeCtrlVer *tree = pane->SignalTree();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(Item(L"Camera")).center());
    ASSERT_TRUE(SpinUntil([&] {
        std::lock_guard<std::mutex> g(lock);
        return asked;
    }));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(Item(L"Desk")).center());
    {
        std::lock_guard<std::mutex> g(lock);
        hold = false;
        changed.notify_all();
    }
    ASSERT_TRUE(SpinUntil([&] { return !pane->Worker().Busy(); }));
    const auto previews = Of(L"preview");
    ASSERT_EQ(previews.size(), 1u) << "only the newest selection";
    EXPECT_EQ(previews[0].params.at(L"oid"), L"S1");
    EXPECT_EQ(pane->CurrentSignal()->oid, L"S1");
    // The handler's state ends with the test.
    master->SetHandler([](const fake::Received &) -> std::optional<std::wstring> { return fake::Reply(0); });
}

TEST_F(SignalPreview, AHiddenPanelRaisesNoAddressAndMakesNoPlayer)
{
    ASSERT_FALSE(pane->PreviewShown());
    g_seen.clear();
    pane->RequestSignalPreview(L"rtsp://127.0.0.1:554/x", true);
    EXPECT_TRUE(Of(L"preview").empty());
    EXPECT_EQ(pane->Player(), nullptr);
    pane->RequestSignalPreview(L"S1", false);
    ASSERT_EQ(Of(L"preview").size(), 1u) << "an id request still goes";
}

TEST_F(SignalPreview, TheToggleShowsAndHidesThePanelAnnouncesItAndHidingStopsThePlayer)
{
    g_seen.clear();
    ui::SendMessage(pane.get(), WM_SIGNAL_PREVIEW_TOGGLE, 1, 0);
    EXPECT_TRUE(pane->PreviewShown());
    EXPECT_TRUE(pane->VideoBox()->isVisible());
    const int w = pane->width(), h = pane->height();
    EXPECT_EQ(pane->VideoBox()->geometry(), QRect(0, h - 200, w, 180)) << "at the bottom, over the status line";
    EXPECT_EQ(pane->PreviewStatusLine()->geometry(), QRect(0, h - 20, w, 20));
    EXPECT_TRUE(pane->PreviewStatusLine()->isVisible());
    const auto *box = static_cast<const QAbstractButton *>(pane->DirectStreamBox());
    EXPECT_EQ(pane->PreviewTitle()->geometry(),
              QRect(0, h - 224, w - PreviewToggleWidth(QFontMetrics(pane->DirectStreamBox()->TextFont()), box->text()), 24))
        << "beside the direct-stream box, as wide as its caption needs";
    EXPECT_EQ(pane->SignalTree()->geometry().bottom(), h - 224 - 2) << "the tree gives way";
    ASSERT_EQ(Of(L"visible").size(), 1u);
    EXPECT_EQ(Of(L"visible")[0].flag, 1);
    pane->RequestSignalPreview(L"rtsp://127.0.0.1:554/x", true);
    const auto player = pane->Player();
    ASSERT_NE(player, nullptr);
    // Large mode: a double click on the title bar.
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(pane->PreviewTitle(), &twice);
    EXPECT_TRUE(pane->LargePreview());
    EXPECT_EQ(pane->VideoBox()->height(), static_cast<int>(w * 0.56));
    g_seen.clear();
    ui::SendMessage(pane.get(), WM_SIGNAL_PREVIEW_TOGGLE, 0, 0);
    EXPECT_FALSE(pane->PreviewShown());
    EXPECT_FALSE(pane->VideoBox()->isVisible());
    ASSERT_EQ(Of(L"visible").size(), 1u);
    EXPECT_EQ(Of(L"visible")[0].flag, 0);
    EXPECT_TRUE(player->StopRequested());
    EXPECT_EQ(pane->Player(), nullptr);
}

TEST_F(SignalPreview, ThePlayersLoadingNoticesReachTheStatusStrip)
{
    pane->OnPreviewToggle(true);
    // An address nobody serves (port 1 of the loopback refuses at once):
    // the player tells of its failure.
    const std::wstring url = L"rtsp://127.0.0.1:1/none";
    pane->RequestSignalPreview(url, true);
    const auto player = pane->Player();
    ASSERT_NE(player, nullptr);
    // What the wall view does with it: plays it into the video box, the
    // pane's client area hearing the notices.
    player->Play(pane->VideoBox(), pane->VideoBox()->parentWidget(), url);
    const std::wstring failed =
        signalplugin::TextOr(L"IDS_STR_PREVIEW_STREAM_FAILED", L"The stream could not be played").toStdWString();
    EXPECT_EQ(failed, L"The stream could not be played") << "from the English language file";
    ASSERT_TRUE(SpinUntil([&] { return pane->StatusText() == failed; }, 20000)) << "the failure in the strip";
    // The line is a shown child under the video box, and the grab shows its
    // red text there.
    QLabel *line = pane->PreviewStatusLine();
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text().toStdWString(), failed);
    EXPECT_GE(line->geometry().top(), pane->VideoBox()->geometry().bottom());
    {
        const QImage shot = pane->grab().toImage();
        const QRect strip = line->geometry();
        int red = 0;
        for (int y = strip.top(); y <= strip.bottom(); ++y)
            for (int x = strip.left(); x <= strip.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                red += c.red() > 120 && c.green() < 80 && c.blue() < 80;
            }
        EXPECT_GT(red, 20) << "the red failure text is seen in the grab";
    }
    // Kept to look at: the strip under the preview box.
    QDir().mkpath(QStringLiteral(PLEXA_RUNTIME_DIR "/../artifacts/signal"));
    pane->repaint();
    EXPECT_TRUE(pane->grab().save(QStringLiteral(PLEXA_RUNTIME_DIR "/../artifacts/signal/preview_stream_failed.png")));
    pane->OnPreviewToggle(false);
    EXPECT_EQ(pane->Player(), nullptr);
    livevideo::CDecMgr::Instance().FreeAll();
}

// The player's loading notices (1151 with 2 and a count of dots) show the
// language file's word, in English and in Chinese, on the status line.
TEST_F(SignalPreview, TheLoadingNoticeTakesItsWordFromTheLanguageFile)
{
    pane->OnPreviewToggle(true);
    const std::filesystem::path config = folder / "lang-config.xml";
    const struct {
        const char *language;
        std::wstring shown;
    } cases[] = {{"en", L"Loading..."}, {"chs", L"正在加载..."}, {"en", L"Loading..."}};
    for (const auto &c : cases) {
        std::ofstream(config) << "<PlexaExplorer><Lang><item oid=\"language\" value=\"" << c.language
                              << "\"/></Lang></PlexaExplorer>";
        SetLangConfigFileForTest(config.wstring());
        ResetUIlangForTest();
        LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", L"QCL_SignalPlugin");
        ui::SendMessage(pane.get(), WM_SIGNAL_STATUS, 2, 3);
        EXPECT_EQ(pane->StatusText(), c.shown) << c.language;
        EXPECT_EQ(pane->PreviewStatusLine()->text().toStdWString(), c.shown) << c.language;
    }
    SetLangConfigFileForTest(L"");
    ResetUIlangForTest();
    LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", L"QCL_SignalPlugin");
    ui::SendMessage(pane.get(), WM_SIGNAL_STATUS, 0, 0);
    EXPECT_TRUE(pane->PreviewStatusLine()->text().isEmpty()) << "a cleared status empties the line";
    pane->OnPreviewToggle(false);
    EXPECT_FALSE(pane->PreviewStatusLine()->isVisible()) << "hidden with the panel";
}

TEST_F(SignalPreview, TheSwitchIsAnnouncedOnlyWhenTheConfigurationSaysExactlyTrue)
{
    pane->OnPreviewToggle(true);
    Select(Item(L"Camera"));
    struct Case {
        const wchar_t *value;
        bool announced;
    } cases[] = {{L"True", false}, {L"true", true}, {L"", false}};
    for (const Case &c : cases) {
        PushOidValue2XML(L"enalbeOneKeyVideoToWall", c.value, L"Signal");
        g_seen.clear();
        ClickDirectStream();
        const auto announced = Of(L"player");
        ASSERT_EQ(announced.size(), c.announced ? 1u : 0u) << QString::fromWCharArray(c.value).toStdString();
        if (c.announced) {
            EXPECT_EQ(announced[0].params.at(L"m_bUsePlayer"), pane->DirectStream() ? L"true" : L"false");
        }
    }
}

} // namespace

// A camera's stream wider than the preview box (a picture of 4 : 1 in the
// pane's box): its proportions kept, centred, black above and below.
TEST_F(SignalPreview, AWideStreamPictureIsLetterboxedNotStretched)
{
    ui::SendMessage(pane.get(), WM_SIGNAL_PREVIEW_TOGGLE, 1, 0);
    livevideo::CVideoWnd *box = pane->VideoBox();
    ASSERT_TRUE(box->isVisible());
    const QSize area = box->size();
    ASSERT_GT(area.width(), 100);
    QImage wide(area.width() * 2, area.width() / 2, QImage::Format_RGB888); // 4 : 1
    wide.fill(QColor(255, 0, 0));
    box->SetPicture(wide);
    const QImage shot = box->grab().toImage();
    const int pictureHeight = area.width() / 4, top = (area.height() - pictureHeight) / 2;
    ASSERT_GT(top, 10) << "the box is less wide than the picture";
    auto red = [](const QColor &c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    auto black = [](const QColor &c) { return c.red() < 30 && c.green() < 30 && c.blue() < 30; };
    const int x = area.width() / 2;
    EXPECT_TRUE(red(shot.pixelColor(x, area.height() / 2)));
    EXPECT_TRUE(red(shot.pixelColor(2, top + 2)));
    EXPECT_TRUE(black(shot.pixelColor(x, top - 4))) << "above the picture";
    EXPECT_TRUE(black(shot.pixelColor(x, 2)));
    EXPECT_TRUE(black(shot.pixelColor(x, top + pictureHeight + 4))) << "below the picture";
    EXPECT_TRUE(black(shot.pixelColor(x, area.height() - 3)));
}
