// The screenshot under Xvfb: the wall-view test host with the signal pane
// docked at the bottom, holding the root, two groups and six signals of
// three types, one selected. Kept in build/artifacts/signal/ and checked by
// regions: the pane's background, the search box's, white text in the rows,
// a type picture in front of each signal and the selection band.
#include "StoreAgentDouble.h"
#include "UiTestSupport.h"
#include "WallViewTestHost.h"

#include "module/SignalModule.h"
#include "pane/SignalDlg.h"
#include "trees/SignalTreeCtrl.h"
#include "list/SignalListCtrl.h"
#include "dialogs/SignalPropDlg.h"
#include "groups/SelectSignalGroupDlg.h"
#include "search/DlgSearchProcess.h"
#include "trees/SignalMenus.h"

#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_LiveVideo/LiveVideo.h>
#include <QCL_SignalCommon/SignalDrag.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QApplication>
#include <QDockWidget>
#include <QDrag>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <condition_variable>
#include <future>
#include <devtest/own_config.h>

// The pane saves the client's settings file at shutdown: into a folder of
// the run's own.
DEVTEST_OWN_CONFIG_HOME();

namespace {

using uitest::SpinUntil;

std::shared_ptr<TVK_RESOURCE> Signal(const std::wstring &id, const std::wstring &name, const wchar_t *kind)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = id;
    s->type = RT_SIGNAL;
    s->name = name;
    s->output = Str2SignalOutput(kind);
    return s;
}

// A question box once shown and drawn: its text read as one line (the box
// breaks its lines with carriage returns and newlines, and wraps them), its
// picture saved as `png` in the artifacts and returned.
std::wstring ReadShownBox(CMsgBoxDlg *box, const char *png, QImage &shot)
{
    EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::wstring text = box->ShownText();
    std::replace(text.begin(), text.end(), L'\r', L' ');
    std::replace(text.begin(), text.end(), L'\n', L' ');
    for (auto at = text.find(L"  "); at != std::wstring::npos; at = text.find(L"  "))
        text.erase(at, 1);
    shot = box->grab().toImage();
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    EXPECT_TRUE(shot.save(QString::fromStdString(std::string(PLEXA_ARTIFACT_DIR) + "/" + png)));
    return text;
}

QTreeWidgetItem *Child(QTreeWidgetItem *parent, const QString &name)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == name)
            return parent->child(i);
    return nullptr;
}

TEST(SignalScreenshot, PaneDockedAtTheBottom)
{
    uitest::App();
    SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
    signalplugin::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
    InitTVKExplorerHelper();
    auto *agent = new store_double::TableAgent(RT_SIGNAL);
    agent->byGroup[L"RT_SIGNAL.ROOT.ID"] = {std::make_shared<TVK_RESOURCE>(L"G1", RT_GROUP, L"Lobby", 0u),
                                            std::make_shared<TVK_RESOURCE>(L"G2", RT_GROUP, L"Control room", 0u),
                                            Signal(L"S1", L"Camera 1", L"IPVIDEO"),
                                            Signal(L"S2", L"Desk PC", L"HDMI"),
                                            Signal(L"S3", L"Dashboard", L"APP")};
    agent->byGroup[L"G1"] = {Signal(L"S4", L"Entrance", L"IPVIDEO"), Signal(L"S5", L"Reception PC", L"HDMI")};
    agent->byGroup[L"G2"] = {Signal(L"S6", L"Operator desk", L"HDMI")};
    RegisterLocalResourceAgent(agent);

    WallViewTestHost host;
    host.resize(900, 600);
    host.show();
    ASSERT_EQ(signalplugin::Start(nullptr), 1);
    ASSERT_EQ(signalplugin::OnMainWndCreate(), 1);
    signalplugin::CSignalDlg *pane = signalplugin::Pane();
    ASSERT_TRUE(SpinUntil([&] { return host.DockOf(pane) != nullptr; }));
    host.DockOf(pane)->resize(900, 320);
    signalplugin::CSignalTreeCtrlVer *tree = pane->SignalTree();
    ASSERT_TRUE(SpinUntil([&] {
        auto *root = tree->RootItem();
        return root && !tree->Loading() && Child(Child(root, QStringLiteral("Lobby")), QStringLiteral("Entrance")) &&
               Child(Child(root, QStringLiteral("Control room")), QStringLiteral("Operator desk"));
    }));
    QTreeWidgetItem *selected = Child(tree->RootItem(), QStringLiteral("Desk PC"));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(selected).center());
    QTest::qWait(300);

    const QImage shot = host.grab().toImage();
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    ASSERT_TRUE(shot.save(QString::fromStdString(std::string(PLEXA_ARTIFACT_DIR) + "/signal_pane.png")));

    auto at = [&](QWidget *w, QPoint p) { return w->mapTo(&host, p); };
    // The search box's background and the pane's.
    const QPoint box = at(pane->SearchBox(), QPoint(6, pane->SearchBox()->height() / 2));
    EXPECT_TRUE(uitest::Near(shot.pixel(box), qRgb(0x21, 0x21, 0x21), 6)) << std::hex << shot.pixel(box);
    const QPoint empty = at(tree->viewport(), QPoint(tree->viewport()->width() - 20, tree->viewport()->height() - 10));
    EXPECT_TRUE(uitest::Near(shot.pixel(empty), qRgb(0x34, 0x34, 0x34), 6)) << std::hex << shot.pixel(empty);

    int signalRows = 0;
    for (const QString &name : {QStringLiteral("Camera 1"), QStringLiteral("Desk PC"), QStringLiteral("Dashboard")}) {
        QTreeWidgetItem *item = Child(tree->RootItem(), name);
        ASSERT_NE(item, nullptr);
        const QRect row = tree->visualItemRect(item);
        bool white = false, picture = false;
        const int iconLeft = row.left();
        for (int x = row.left(); x < row.right(); ++x)
            for (int y = row.top() + 2; y < row.bottom() - 1; ++y) {
                const QRgb c = shot.pixel(at(tree->viewport(), QPoint(x, y)));
                white |= qRed(c) > 220 && qGreen(c) > 220 && qBlue(c) > 220;
                if (x < iconLeft + 18 && (std::abs(qRed(c) - qBlue(c)) > 30 || std::abs(qGreen(c) - qRed(c)) > 30))
                    picture = true;
            }
        EXPECT_TRUE(white) << "white text in " << name.toStdString();
        EXPECT_TRUE(picture) << "a type picture in front of " << name.toStdString();
        ++signalRows;
    }
    EXPECT_EQ(signalRows, 3);
    // The selection band: the selected row's background is not the pane's.
    const QRect band = tree->visualItemRect(selected);
    const QRgb inBand = shot.pixel(at(tree->viewport(), QPoint(band.right() - 6, band.center().y())));
    EXPECT_FALSE(uitest::Near(inBand, qRgb(0x34, 0x34, 0x34), 6)) << std::hex << inBand;

    // The preview panel shown under the tree, an IP camera selected: the
    // title bar in "clr_bk_main", the direct-stream switch, the video box.
    pane->OnPreviewToggle(true);
    QTreeWidgetItem *camera = Child(tree->RootItem(), QStringLiteral("Camera 1"));
    const int previews = pane->Previews();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(camera).center());
    ASSERT_TRUE(SpinUntil([&] { return pane->Previews() == previews + 1; }));
    QTest::qWait(300);
    const QImage withPreview = host.grab().toImage();
    ASSERT_TRUE(withPreview.save(QString::fromStdString(std::string(PLEXA_ARTIFACT_DIR) + "/signal_pane_preview.png")));
    const std::uint32_t main = ui::GlobalManager::GetTextColor(L"clr_bk_main");
    QWidget *title = pane->PreviewTitle();
    const QRgb titleAt = withPreview.pixel(at(title, QPoint(title->width() - 8, title->height() / 2)));
    EXPECT_TRUE(uitest::Near(titleAt, main | 0xFF000000u, 6)) << std::hex << titleAt << " " << main;
    EXPECT_TRUE(pane->DirectStreamBox()->isVisible()) << "the switch for a camera";
    bool switchText = false;
    QWidget *toggle = pane->DirectStreamBox();
    for (int x = 0; x < toggle->width(); ++x)
        for (int y = 2; y < toggle->height() - 2; ++y) {
            const QRgb c = withPreview.pixel(at(toggle, QPoint(x, y)));
            switchText |= qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200;
        }
    EXPECT_TRUE(switchText) << "the switch's text";
    const QRect video(at(pane->VideoBox(), QPoint(0, 0)), pane->VideoBox()->size());
    EXPECT_GT(video.height(), 100);
    EXPECT_LT(tree->mapTo(&host, QPoint(0, tree->height())).y(), video.top()) << "the tree above the panel";

    // A wide picture (8 : 1, a ring on a blue field) in the preview box: its
    // proportions kept, black above and below. Kept as
    // signal_pane_preview_wide.png.
    QImage wide(1200, 150, QImage::Format_RGB888);
    wide.fill(QColor(90, 140, 190));
    {
        QPainter p(&wide);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 200, 0), 14));
        p.drawEllipse(QPoint(600, 75), 55, 55);
    }
    pane->VideoBox()->SetPicture(wide);
    QCoreApplication::processEvents();
    const QImage letterboxed = host.grab().toImage();
    ASSERT_TRUE(
        letterboxed.save(QString::fromStdString(std::string(PLEXA_ARTIFACT_DIR) + "/signal_pane_preview_wide.png")));
    const QRgb aboveAt = letterboxed.pixel(at(pane->VideoBox(), QPoint(pane->VideoBox()->width() / 2, 3)));
    EXPECT_TRUE(uitest::Near(aboveAt, qRgb(0, 0, 0), 6)) << std::hex << aboveAt;
    pane->VideoBox()->ClearPicture();

    // "Desk PC" dragged out onto a wall (the drag ends over another row),
    // the tree keeping the focus: only it stays highlighted, and the root
    // row, current after the load, keeps no focus frame. Kept as
    // signal_tree_after_drag.png.
    host.activateWindow();
    tree->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(SpinUntil([&] { return tree->hasFocus(); }));
    QTreeWidgetItem *desk = Child(tree->RootItem(), QStringLiteral("Desk PC"));
    QTreeWidgetItem *dash = Child(tree->RootItem(), QStringLiteral("Dashboard"));
    ASSERT_TRUE(desk && dash);
    signalcommon::ReplaceDragRunner([](QDrag &) { return Qt::CopyAction; });
    const QPoint from = tree->visualItemRect(desk).center(), to = tree->visualItemRect(dash).center();
    QMouseEvent press(QEvent::MouseButtonPress, from, tree->viewport()->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(tree->viewport(), &press);
    QMouseEvent move(QEvent::MouseMove, to, tree->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(tree->viewport(), &move);
    signalcommon::ReplaceDragRunner({});
    QCoreApplication::processEvents();
    ASSERT_TRUE(host.grab().toImage().save(
        QString::fromStdString(std::string(PLEXA_ARTIFACT_DIR) + "/signal_tree_after_drag.png")));
    EXPECT_TRUE(tree->selectionModel()->selectedIndexes().isEmpty());
    EXPECT_EQ(tree->currentItem(), desk);
    {
        const QImage after = tree->viewport()->grab().toImage();
        const QRect root = tree->visualItemRect(tree->RootItem());
        EXPECT_EQ(QColor(after.pixel(root.left(), root.center().y())), tree->palette().color(QPalette::Base))
            << "no focus frame on the root row";
    }

    signalplugin::OnMainWndDestroy();
    signalplugin::Stop();
    UninitTVKExplorerHelper();
}

// The signal list (hidden in the pane's layout, shown on its own here): an
// online, an offline and an audio camera, one row selected.
TEST(SignalScreenshot, ListWithStatusPicturesAndASelection)
{
    uitest::App();
    SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
    InitTVKExplorerHelper();
    auto *agent = new store_double::TableAgent(RT_SIGNAL);
    auto online = Signal(L"S1", L"Online camera", L"IPVIDEO");
    auto offline = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(Signal(L"S2", L"Offline camera", L"IPVIDEO"));
    offline->online = false;
    auto audio = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(Signal(L"S3", L"Camera with audio", L"IPVIDEO"));
    audio->AttachAudo = true;
    agent->byGroup[L"RT_SIGNAL.ROOT.ID"] = {online, offline, audio};
    RegisterLocalResourceAgent(agent);
    {
        signalplugin::CSignalListCtrl list;
        list.resize(320, 140);
        list.show();
        list.Reset();
        ASSERT_EQ(list.Rows().size(), 3u);
        list.SortRows(signalplugin::CSignalListCtrl::kNameUp); // audio, offline, online
        list.SetItemState(2, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        QTest::qWait(200);
        const QImage shot = list.grab().toImage();
        std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
        ASSERT_TRUE(shot.save(QString::fromStdString(std::string(PLEXA_ARTIFACT_DIR) + "/signal_list.png")));

        auto at = [&](QPoint p) { return list.viewport()->mapTo(&list, p); };
        const QRgb background = shot.pixel(at(QPoint(list.viewport()->width() - 8, list.viewport()->height() - 8)));
        EXPECT_TRUE(uitest::Near(background, qRgb(0x34, 0x34, 0x34), 6)) << std::hex << background;
        // Each row's picture: the audio wave (green), the offline bar (red),
        // the online camera's lens (blue); white text after it.
        struct Row {
            int row;
            QColor mark;
            const char *what;
        } rows[] = {{0, QColor(40, 170, 70), "audio"}, {1, QColor(210, 40, 40), "offline"}, {2, QColor(45, 111, 179), "online"}};
        for (const Row &r : rows) {
            QRect rect;
            ASSERT_TRUE(list.GetItemRect(r.row, &rect));
            bool mark = false, white = false;
            for (int x = rect.left(); x < rect.right(); ++x)
                for (int y = rect.top() + 1; y < rect.bottom(); ++y) {
                    const QRgb c = shot.pixel(at(QPoint(x, y)));
                    if (x < rect.left() + 24 && uitest::Near(c, r.mark.rgb(), 20))
                        mark = true;
                    white |= x > rect.left() + 24 && qRed(c) > 220 && qGreen(c) > 220 && qBlue(c) > 220;
                }
            EXPECT_TRUE(mark) << r.what << " picture";
            EXPECT_TRUE(white) << r.what << " text";
        }
        QRect selectedRect;
        ASSERT_TRUE(list.GetItemRect(2, &selectedRect));
        const QRgb band = shot.pixel(at(QPoint(selectedRect.left() + 120, selectedRect.center().y())));
        EXPECT_FALSE(uitest::Near(band, qRgb(0x34, 0x34, 0x34), 6)) << "the selection band " << std::hex << band;
    }
    UninitTVKExplorerHelper();
}

// The delete question of one signal shown in twelve modes, the real
// skinned box: the signal in the caption and the text, what the master
// does, the first ten modes and "and 2 more". Kept as
// signal_delete_question.png; checked by its text and by ink in the text
// area below the first lines.
TEST(SignalScreenshot, TheDeleteQuestionNamesTheModesShowingTheSignal)
{
    uitest::App();
    SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
    signalplugin::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
    signalplugin::EnsureTexts();
    InitTVKExplorerHelper();
    auto *signals_ = new store_double::TableAgent(RT_SIGNAL);
    signals_->byGroup[L"RT_SIGNAL.ROOT.ID"] = {Signal(L"S1", L"Lobby camera", L"IPVIDEO"),
                                                Signal(L"S2", L"Dock camera", L"IPVIDEO")};
    RegisterLocalResourceAgent(signals_);
    // The modes with their windows, as the store holds them once detailed.
    auto *modes = new store_double::TableAgent(RT_MODE);
    const wchar_t *names[] = {L"Morning shift", L"Evening shift", L"Night shift", L"Lobby full screen",
                              L"Incident A",    L"Incident B",    L"Visitors",    L"Weekend",
                              L"Fire drill",    L"Maintenance",   L"Press day",   L"Holiday"};
    for (const wchar_t *name : names) {
        auto m = std::make_shared<MODE_RESOURCE>();
        m->oid = std::wstring(L"RT_MODE.") + name;
        m->type = RT_MODE;
        m->name = name;
        MODE_WINDOW &w = m->windows.window.emplace_back();
        w.type = WT_DSP;
        w.rect = {0, 0, 1920, 1080};
        WND_SPATH_NODE &hop = w.spathroad.emplace_back();
        hop.src.oid = L"S1";
        hop.src.type = RT_SIGNAL;
        modes->records.push_back(m);
    }
    RegisterLocalResourceAgent(modes);
    {
        signalplugin::CSignalListCtrl list;
        list.resize(320, 140);
        list.show();
        list.Reset();
        ASSERT_EQ(list.Rows().size(), 2u);
        int row = -1;
        for (std::size_t i = 0; i < list.Rows().size(); ++i)
            if (list.Rows()[i]->oid == L"S1")
                row = static_cast<int>(i);
        ASSERT_GE(row, 0);
        list.SetItemState(row, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
        std::wstring shownText;
        QString caption;
        bool grabbed = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *box = qobject_cast<CMsgBoxDlg *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll.stop();
            QImage shot;
            shownText = ReadShownBox(box, "signal_delete_question.png", shot);
            caption = box->windowTitle();
            // Dark text on the light box in the lower half of the text, where
            // the modes' sentence stands.
            const QRect text(box->TextLabel()->mapTo(box, QPoint(0, 0)), box->TextLabel()->size());
            const QRect lower(text.left(), text.center().y(), text.width(), text.height() / 2);
            int ink = 0;
            for (int x = lower.left(); x < lower.right(); ++x)
                for (int y = lower.top(); y < lower.bottom(); ++y) {
                    const QRgb c = shot.pixel(x, y);
                    ink += qRed(c) < 100 && qGreen(c) < 100 && qBlue(c) < 100 ? 1 : 0;
                }
            EXPECT_GT(ink, 200) << "the modes' lines are drawn";
            grabbed = true;
            QTest::mouseClick(box->Button(CMsgBoxDlg::kNo), Qt::LeftButton);
        });
        poll.start(20);
        list.OnCommand(signalplugin::ID_SL_DELETE);
        ASSERT_TRUE(SpinUntil([&] { return grabbed && list.Running() == 0; }, 20000));
        EXPECT_EQ(caption, QStringLiteral("Delete the signal \"Lobby camera\""));
        // The store lists the modes by name: the last two are left to "and 2 more".
        const std::string seen = QString::fromStdWString(shownText).toStdString();
        EXPECT_NE(shownText.find(L"The modes showing it: \"Evening shift\""), std::wstring::npos) << seen;
        EXPECT_NE(shownText.find(L"\"Holiday\""), std::wstring::npos) << seen;
        EXPECT_NE(shownText.find(L"and 2 more."), std::wstring::npos) << seen;
        EXPECT_EQ(shownText.find(L"Weekend"), std::wstring::npos) << seen;
        EXPECT_EQ(shownText.find(L"Visitors"), std::wstring::npos) << seen;
    }
    UninitTVKExplorerHelper();
}

// The delete question when the modes' list is not in within the read's
// bound (a test's bound; the store's agent holds the list until the
// picture is taken): the modes could not be read, why, and no mode named.
// Kept as signal_delete_question_late.png.
TEST(SignalScreenshot, TheDeleteQuestionSaysTheModesWereNotReadWithinTheBound)
{
    uitest::App();
    SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
    signalplugin::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
    signalplugin::EnsureTexts();
    InitTVKExplorerHelper();
    auto *signals_ = new store_double::TableAgent(RT_SIGNAL);
    signals_->byGroup[L"RT_SIGNAL.ROOT.ID"] = {Signal(L"S1", L"Lobby camera", L"IPVIDEO")};
    RegisterLocalResourceAgent(signals_);
    // The modes' list is held until the picture is taken.
    struct HeldModes : store_double::TableAgent {
        using TableAgent::TableAgent;
        std::uint64_t EnumResourceByType(TVK_RESOURCE_LIST &out) override
        {
            std::unique_lock<std::mutex> g(lock);
            wake.wait(g, [this] { return released; });
            return TableAgent::EnumResourceByType(out);
        }
        void Release()
        {
            std::lock_guard<std::mutex> g(lock);
            released = true;
            wake.notify_all();
        }
        std::mutex lock;
        std::condition_variable wake;
        bool released = false;
    };
    auto *modes = new HeldModes(RT_MODE);
    RegisterLocalResourceAgent(modes);
    class BoundList : public signalplugin::CSignalListCtrl {
    protected:
        std::chrono::milliseconds ModesReadBound() const override { return std::chrono::milliseconds(300); }
    };
    {
        BoundList list;
        list.resize(320, 140);
        list.show();
        list.Reset();
        ASSERT_EQ(list.Rows().size(), 1u);
        list.SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
        std::wstring shownText;
        bool grabbed = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *box = qobject_cast<CMsgBoxDlg *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll.stop();
            QImage shot;
            shownText = ReadShownBox(box, "signal_delete_question_late.png", shot);
            grabbed = true;
            modes->Release();
            QTest::mouseClick(box->Button(CMsgBoxDlg::kNo), Qt::LeftButton);
        });
        poll.start(20);
        list.OnCommand(signalplugin::ID_SL_DELETE);
        const bool asked = SpinUntil([&] { return grabbed; }, 20000);
        modes->Release();
        ASSERT_TRUE(asked);
        ASSERT_TRUE(SpinUntil([&] { return list.Running() == 0 && !list.Deletion()->Reading(); }, 20000));
        const std::string seen = QString::fromStdWString(shownText).toStdString();
        EXPECT_NE(shownText.find(L"could not be read from the master: the master did not answer within 1 s."),
                  std::wstring::npos)
            << seen;
        EXPECT_EQ(shownText.find(L"No mode"), std::wstring::npos) << seen;
    }
    UninitTVKExplorerHelper();
}

// The signal dialog of a text signal: its parameters in the grid and, under
// them, the picture of its text (white on dark blue) as the wall shows it.
TEST(SignalScreenshot, TextSignalDialogWithItsPreview)
{
    uitest::App();
    SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
    signalplugin::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
    InitTVKExplorerHelper();
    auto *agent = new store_double::TableAgent(RT_SIGNAL);
    auto text = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(Signal(L"T1", L"Lobby banner", L"APPWEB"));
    text->model = L"@APPWEB@Text";
    text->extra = {{L"Tirvo_StrText", L"Welcome"}, {L"Tirvo_BgFlag", L"0"}, {L"Tirvo_BgColor", L"8405024"},
                   {L"Tirvo_TextColor", L"16777215"}, {L"Tirvo_FontSize", L"200"}, {L"Tirvo_Font", L"Sans"}};
    agent->byGroup[L"RT_SIGNAL.ROOT.ID"] = {text};
    RegisterLocalResourceAgent(agent);
    {
        std::list<std::shared_ptr<TVK_RESOURCE>> warm;
        std::wstring root = L"RT_SIGNAL.ROOT.ID";
        EnumLocalResourceByGroup(RT_SIGNAL, root, warm);
        signalplugin::CSignalPropDlg dialog(signalplugin::CSignalPropDlg::kModify, root, L"T1");
        dialog.show(); // no master here: the models and the description fail, the stored ones stand
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        ASSERT_TRUE(SpinUntil([&] { return !dialog.Busy(); }));
        ASSERT_TRUE(dialog.PreviewShown());
        std::wstring description =
            L"<xml_ui version=\"1\"><param>"
            L"<item oid=\"Tirvo_StrText\" name=\"Text\" type=\"wstring\" value=\"\" ui=\"edit\"/>"
            L"<item oid=\"Tirvo_Font\" name=\"Font\" type=\"wstring\" value=\"\" ui=\"edit\"/>"
            L"<item oid=\"Tirvo_FontSize\" name=\"Font size\" type=\"int\" value=\"\" ui=\"edit\"/>"
            L"<item oid=\"Tirvo_BgColor\" name=\"Background\" type=\"int\" value=\"\" ui=\"edit\"/>"
            L"</param></xml_ui>";
        dialog.Grid()->UpdateXML(description);
        dialog.Grid()->SetValue(dialog.Working()->extra);
        dialog.OnPropertyChanged();
        QTest::qWait(300);
        const QImage shot = dialog.grab().toImage();
        std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
        ASSERT_TRUE(shot.save(QString::fromStdString(std::string(PLEXA_ARTIFACT_DIR) + "/signal_dialog_text.png")));

        auto at = [&](QWidget *w, QPoint p) { return w->mapTo(&dialog, p); };
        // The body in the skin's "clr_bk_body".
        const std::uint32_t skinBody = ui::GlobalManager::GetTextColor(L"clr_bk_body");
        EXPECT_EQ(skinBody & 0xFFFFFFu, 0x343434u);
        QWidget *frame = dialog.Control(signalplugin::kPropPreviewFrame);
        const QPoint body = at(frame, QPoint(frame->width() / 2, frame->height() + 4));
        EXPECT_TRUE(uitest::Near(shot.pixel(body), qRgb(0x34, 0x34, 0x34), 10)) << std::hex << shot.pixel(body);
        // The preview: its background 0x00804020 (RGB 32, 64, 128) and white text.
        const QRgb back = shot.pixel(at(frame, QPoint(3, 3)));
        EXPECT_TRUE(uitest::Near(back, qRgb(32, 64, 128), 24)) << std::hex << back;
        int white = 0;
        for (int y = 0; y < frame->height(); ++y)
            for (int x = 0; x < frame->width(); ++x) {
                const QRgb c = shot.pixel(at(frame, QPoint(x, y)));
                white += qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200;
            }
        EXPECT_GT(white, 20) << "text pixels";
        // The grid's four rows, one row pitch apart.
        CXMLPropertyGridCtrl *grid = dialog.Grid();
        const auto rows = grid->VisibleRows();
        ASSERT_GE(rows.size(), 4u);
        const int pitch = grid->GetRowHeight();
        EXPECT_EQ(pitch, grid->fontMetrics().height() + 12);
        EXPECT_GT(grid->height(), 4 * pitch) << "room for the rows above the preview";
        dialog.close();
    }
    {
        // Adding: both save buttons, their captions whole.
        std::wstring root = L"RT_SIGNAL.ROOT.ID";
        signalplugin::CSignalPropDlg adding(signalplugin::CSignalPropDlg::kAdd, root, L"");
        adding.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&adding));
        ASSERT_TRUE(SpinUntil([&] { return !adding.Busy(); }));
        // The layout the busy state's end asks for is a posted event.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        ASSERT_TRUE(adding.grab().save(QString::fromStdString(std::string(PLEXA_ARTIFACT_DIR) + "/signal_dialog_add.png")));
        // Its fields and buttons dark on the dark dialog, not the desktop's white.
        EXPECT_EQ(uitest::LightPlainControls(&adding), std::vector<std::string>{});
        for (int id : {signalplugin::kPropSaveContinue, signalplugin::kPropSaveClose}) {
            auto *button = static_cast<QPushButton *>(adding.Control(id));
            ASSERT_TRUE(button->isVisible()) << id;
            EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 8, button->width())
                << button->text().toStdString();
        }
        adding.close();
    }
    UninitTVKExplorerHelper();
}

// Whether a rectangle of a picture holds a pixel near a colour.
bool Holds(const QImage &shot, const QRect &rect, QRgb colour, int tolerance)
{
    for (int y = std::max(0, rect.top()); y <= std::min(shot.height() - 1, rect.bottom()); ++y)
        for (int x = std::max(0, rect.left()); x <= std::min(shot.width() - 1, rect.right()); ++x)
            if (uitest::Near(shot.pixel(x, y), colour, tolerance))
                return true;
    return false;
}

// Whether a rectangle of a picture holds a square of n x n pixels all near
// a colour (a box's face; text strokes are thinner).
bool HoldsSquare(const QImage &shot, const QRect &rect, QRgb colour, int n, int tolerance)
{
    for (int y = std::max(0, rect.top()); y + n - 1 <= std::min(shot.height() - 1, rect.bottom()); ++y)
        for (int x = std::max(0, rect.left()); x + n - 1 <= std::min(shot.width() - 1, rect.right()); ++x) {
            bool all = true;
            for (int dy = 0; dy < n && all; ++dy)
                for (int dx = 0; dx < n && all; ++dx)
                    all = uitest::Near(shot.pixel(x + dx, y + dy), colour, tolerance);
            if (all)
                return true;
        }
    return false;
}

// White text: some pixels bright in all three channels.
int WhitePixels(const QImage &shot, const QRect &rect)
{
    int n = 0;
    for (int y = std::max(0, rect.top()); y <= std::min(shot.height() - 1, rect.bottom()); ++y)
        for (int x = std::max(0, rect.left()); x <= std::min(shot.width() - 1, rect.right()); ++x) {
            const QRgb c = shot.pixel(x, y);
            n += qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200;
        }
    return n;
}

// The group choice of a copy of "Camera 1": "Lobby" already holds a signal
// of that name (a grey box), "Control room" ticked by a click, "Spare" and
// "Sub" unticked.
TEST(SignalScreenshot, GroupChoiceWithTickedUntickedAndUnavailableBoxes)
{
    uitest::App();
    SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
    signalplugin::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
    InitTVKExplorerHelper();
    auto *agent = new store_double::TableAgent(RT_SIGNAL);
    auto camera = Signal(L"S1", L"Camera 1", L"IPVIDEO");
    agent->byGroup[L"RT_SIGNAL.ROOT.ID"] = {std::make_shared<TVK_RESOURCE>(L"G1", RT_GROUP, L"Lobby", 0u),
                                            std::make_shared<TVK_RESOURCE>(L"G2", RT_GROUP, L"Control room", 0u),
                                            std::make_shared<TVK_RESOURCE>(L"G3", RT_GROUP, L"Spare", 0u), camera};
    agent->byGroup[L"G1"] = {Signal(L"S9", L"camera 1", L"IPVIDEO")};
    agent->byGroup[L"G2"] = {std::make_shared<TVK_RESOURCE>(L"G4", RT_GROUP, L"Sub", 0u)};
    agent->byGroup[L"G3"] = {};
    agent->byGroup[L"G4"] = {};
    RegisterLocalResourceAgent(agent);
    signalplugin::SetHostFolderForTest(PLEXA_RUNTIME_DIR L"/"); // where the box pictures lie
    {
        signalplugin::CSelectSignalGroupDlg dialog(L"RT_SIGNAL.ROOT.ID", {camera});
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        signalplugin::CSignalTreeBase *tree = dialog.Tree();
        ASSERT_TRUE(SpinUntil([&] { return tree->Loaded(); }));
        using State = signalplugin::CSignalTreeBase;
        HTREEITEM lobby = tree->FindGroupItem(L"G1"), room = tree->FindGroupItem(L"G2"),
                  spare = tree->FindGroupItem(L"G3"), sub = tree->FindGroupItem(L"G4");
        ASSERT_TRUE(lobby && room && spare && sub);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(room).center());
        ASSERT_EQ(tree->StateOf(room), State::kTicked);
        ASSERT_EQ(tree->StateOf(lobby), State::kUnavailable);
        ASSERT_EQ(tree->StateOf(spare), State::kUnticked);
        QTest::qWait(200);
        const QImage shot = dialog.grab().toImage();
        std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
        ASSERT_TRUE(shot.save(QString::fromStdString(std::string(PLEXA_ARTIFACT_DIR) + "/signal_group_choice.png")));

        auto at = [&](QWidget *w, QPoint p) { return w->mapTo(&dialog, p); };
        // The tree's empty part in 0x343434.
        const QPoint empty = at(tree->viewport(), QPoint(tree->viewport()->width() - 12, tree->viewport()->height() - 8));
        EXPECT_TRUE(uitest::Near(shot.pixel(empty), qRgb(0x34, 0x34, 0x34), 6)) << std::hex << shot.pixel(empty);
        // Each group's box in front of its name, and white text after it.
        struct Box {
            HTREEITEM item;
            QRgb mark;
            bool blueTick;
            const char *what;
        } boxes[] = {{room, qRgb(255, 255, 255), true, "ticked"},
                     {lobby, qRgb(128, 128, 128), false, "unavailable"},
                     {spare, qRgb(255, 255, 255), false, "unticked"}};
        for (const Box &b : boxes) {
            const QRect row = tree->visualItemRect(b.item);
            const QRect icon(at(tree->viewport(), QPoint(row.left(), row.top())), QSize(22, row.height()));
            EXPECT_TRUE(HoldsSquare(shot, icon, b.mark, b.blueTick ? 3 : 6, 6)) << b.what << " box";
            EXPECT_EQ(Holds(shot, icon, qRgb(30, 100, 200), 16), b.blueTick) << b.what << " tick";
            const QRect text(at(tree->viewport(), QPoint(row.left() + 22, row.top())),
                             QSize(row.width() - 22, row.height()));
            EXPECT_GT(WhitePixels(shot, text), 5) << b.what << " name in white";
        }
        // The group shown first keeps no band once another is highlighted.
        const QRect rootRow = tree->visualItemRect(tree->topLevelItem(0));
        const QPoint besideRoot = at(tree->viewport(), QPoint(rootRow.right() - 3, rootRow.center().y()));
        EXPECT_TRUE(uitest::Near(shot.pixel(besideRoot), qRgb(0x34, 0x34, 0x34), 6)) << std::hex << shot.pixel(besideRoot);
        // The buttons under the tree, with their texts.
        EXPECT_GT(dialog.OkButton()->mapTo(&dialog, QPoint(0, 0)).y(), tree->mapTo(&dialog, QPoint(0, tree->height())).y() - 1);
        dialog.reject();
    }
    signalplugin::SetHostFolderForTest(L"");
    UninitTVKExplorerHelper();
}

// The search's progress window with its running bar half filled and, past
// five seconds, the cancel button; the search is held until the picture is
// taken.
TEST(SignalScreenshot, SearchProgressWindowWithItsBarAndCancel)
{
    uitest::App();
    signalplugin::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
    // The stand-in search holds until the picture is taken (at most 20 s).
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool called = false;
    QWidget owner;
    owner.resize(500, 300);
    owner.show();
    auto *dialog = new signalplugin::CDlgSearchProcess(
        false, L"Demo", [&](signalplugin::CDlgSearchProcess::Found &) { called = true; }, &owner,
        [released](const std::wstring &, signalplugin::CDlgSearchProcess::Found &, bool, int *) {
            released.wait_for(std::chrono::seconds(20));
        });
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->SetTimerForTest(false);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    ASSERT_TRUE(dialog->Searching());
    // Sixteen ticks: up to 100, back to 5, then to 55; 8.8 s gone.
    for (int i = 0; i < 16; ++i)
        dialog->Tick();
    ASSERT_EQ(dialog->Bar()->value(), 55);
    ASSERT_TRUE(dialog->CancelButton()->isVisible());
    QTest::qWait(200);
    const QImage shot = dialog->grab().toImage();
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    ASSERT_TRUE(shot.save(QString::fromStdString(std::string(PLEXA_ARTIFACT_DIR) + "/signal_search_progress.png")));

    auto at = [&](QWidget *w, QPoint p) { return w->mapTo(dialog, p); };
    EXPECT_TRUE(uitest::Near(shot.pixel(3, shot.height() - 3), qRgb(0x34, 0x34, 0x34), 6))
        << std::hex << shot.pixel(3, shot.height() - 3);
    // The bar: its filled part on the left differs from its empty part on
    // the right.
    QProgressBar *bar = dialog->Bar();
    const QRgb filled = shot.pixel(at(bar, QPoint(bar->width() / 4, bar->height() / 2)));
    const QRgb rest = shot.pixel(at(bar, QPoint(bar->width() * 7 / 8, bar->height() / 2)));
    EXPECT_FALSE(uitest::Near(filled, rest, 30)) << std::hex << filled << " " << rest;
    EXPECT_FALSE(uitest::Near(filled, qRgb(0x34, 0x34, 0x34), 20)) << "the filled part shows on the background";
    // "正在搜索......" in white above the bar.
    QWidget *label = dialog->findChild<QLabel *>(QString::number(signalplugin::CDlgSearchProcess::kLabelId));
    ASSERT_NE(label, nullptr);
    EXPECT_GT(WhitePixels(shot, QRect(at(label, QPoint(0, 0)), label->size())), 10) << "the label's text";
    EXPECT_GT(WhitePixels(shot, QRect(at(dialog->CancelButton(), QPoint(0, 0)), dialog->CancelButton()->size())), 5)
        << "the cancel button's text";

    release.set_value();
    EXPECT_TRUE(SpinUntil([&] { return !dialog->isVisible(); })) << "the window closes once the search ends";
    EXPECT_TRUE(called);
    delete dialog;
}

} // namespace
