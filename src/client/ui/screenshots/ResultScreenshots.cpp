// Screenshots of the result dialog of a window open the real master refused
// (expanded, as an operator sees it after ▼) and of the skinned tree with a
// multiple selection and both skinned bars, taken from the X server's
// screen under Xvfb and saved in build/artifacts/ui/.
#include "CoreWallFixture.h"
#include "ResultTestSupport.h"
#include "UiTestSupport.h"

#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/SUITreeCtrl.h>
#include <QCL_SoftwareUI/SkinScrollBar.h>

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <vector>

namespace {

QImage ResultGrab(QWidget *w)
{
    QTest::qWait(300); // let the X server show the painted window
    const QRect g = w->geometry();
    return w->screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage().convertToFormat(QImage::Format_RGB32);
}

void ResultSave(const QImage &image, const char *name)
{
    QDir().mkpath(QStringLiteral(PLEXA_ARTIFACT_DIR));
    ASSERT_TRUE(image.save(QStringLiteral(PLEXA_ARTIFACT_DIR "/") + QLatin1String(name)));
}

// Pixels of r whose colour differs clearly from bk.
int ResultInk(const QImage &image, const QRect &r, QRgb bk)
{
    int n = 0;
    for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), image.height() - 1); ++y)
        for (int x = std::max(r.left(), 0); x <= std::min(r.right(), image.width() - 1); ++x)
            n += uitest::Near(image.pixel(x, y), bk, 40) ? 0 : 1;
    return n;
}

// The vertical bar at the right of r (window coordinates): 16 pixels of the
// skin picture's cells, its arrows exactly the picture's.
void ExpectSkinnedVerticalBar(const QImage &shot, const QRect &bar)
{
    const QImage &skin = ui::DefaultScrollBarSkin();
    ASSERT_EQ(bar.width(), 16);
    int same = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            same += uitest::Near(shot.pixel(bar.left() + x, bar.top() + y), skin.pixel(x, y), 6) ? 1 : 0;
    EXPECT_GT(same, 240) << "the up arrow is the skin's cell";
    // The track's colour just below the arrow or beside the thumb.
    const QRgb track = skin.pixel(224 + 8, 8);
    int trackPixels = 0;
    for (int y = bar.top() + 16; y < bar.bottom() - 16; ++y)
        trackPixels += uitest::Near(shot.pixel(bar.left() + 1, y), track, 6) ? 1 : 0;
    EXPECT_GT(trackPixels, 10) << "the track's colour";
}

// The wall result window of the refusal, opened with its details shown (as
// after a click on ▼); null when none opened.
CErrorDlg *ExpandedWallResult(std::uint64_t code, const std::list<WND_ERROR_INFO> &details, const std::wstring &text)
{
    ShowErrorWallSUIWnd(code, &details, &text, false, nullptr);
    CErrorDlg *dlg = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<CErrorDlg *>(w); d && d->isVisible())
            dlg = d;
    if (!dlg)
        return nullptr;
    QTest::mouseClick(dlg->ToggleButton(), Qt::LeftButton);
    // The click paused the countdown; ten seconds later it runs again.
    dlg->FireTimer(CErrorDlg::kTimerPause);
    return dlg;
}

class ResultScreens : public e2e::CoreWallE2E {
protected:
    void SetUp() override
    {
        uitest::App();
        uitest::LoadTestResultTexts(texts.path());
        ASSERT_NO_FATAL_FAILURE(e2e::CoreWallE2E::SetUp());
    }
    qsvtest::TempDir texts;
};

} // namespace

TEST_F(ResultScreens, ExpandedWallResultOfARefusedOpen)
{
    // Three windows outside the demo wall: three refused lines.
    CREATE_WALL_WND_PARAM p;
    p.oid = e2e::kE2eWall;
    for (int i = 0; i < 3; ++i) {
        CREATE_WND_PARAM w = e2e::E2eWindow({5000 + i * 100, 0, 1920, 1080});
        w.index = static_cast<std::uint32_t>(i + 1);
        p.window.push_back(w);
    }
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
    std::wstring end;
    const std::uint64_t r = CreateMultiWndSTL({p}, out, end, e2e::kE2eWaitMs);
    std::list<WND_ERROR_INFO> details;
    std::wstring detailText;
    ASSERT_EQ(GetWndErrorInfoSTL(end, details, e2e::kE2eWaitMs, &detailText), qsvtest::Master(0));

    CErrorDlg *dlg = ExpandedWallResult(r, details, detailText);
    ASSERT_NE(dlg, nullptr);
    dlg->move(60, 60);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    const QImage shot = ResultGrab(dlg);
    ResultSave(shot, "wall_result_dialog.png");

    const QPoint origin = dlg->Client()->geometry().topLeft();
    auto at = [&](QWidget *w) { return QRect(origin + w->geometry().topLeft(), w->size()); };
    const QRect tree = at(dlg->Tree());
    // Every tree line holds text: ink in each row's band.
    CSUITreeCtrl *t = dlg->Tree();
    int rows = 0;
    t->ForEachVisible([&](QTreeWidgetItem *item) {
        const QRect row = t->visualItemRect(item).translated(tree.topLeft() + t->viewport()->pos());
        EXPECT_GT(ResultInk(shot, row.adjusted(0, 2, -20, -2), shot.pixel(tree.right() - 20, row.center().y())), 10)
            << item->text(0).toStdString();
        ++rows;
        return true;
    });
    EXPECT_EQ(rows, 5);
    // The countdown line and the two buttons below the tree.
    EXPECT_GT(at(dlg->CountdownLine()).top(), tree.bottom());
    EXPECT_GT(at(dlg->CloseButton()).top(), tree.bottom());
    EXPECT_GT(at(dlg->ToggleButton()).top(), tree.bottom());
    EXPECT_GT(ResultInk(shot, at(dlg->CountdownLine()), qRgb(52, 52, 52)), 20) << "the countdown text";
    dlg->close();
}

namespace {

// The result window with the client's own result texts (the runtime's
// "errorcode" folder) rather than the tests' short ones.
class RefusalScreens : public e2e::CoreWallE2E {
protected:
    void SetUp() override
    {
        uitest::App();
        ASSERT_NO_FATAL_FAILURE(e2e::CoreWallE2E::SetUp());
        LoadCodeTexts(PLEXA_RUNTIME_DIR L"/errorcode", PLEXA_RUNTIME_DIR L"/warncode", L"en");
    }
};

WndOpResultTree RefusedWindow(std::uint64_t status, const std::wstring &signal, std::list<OpStatTree> steps = {})
{
    WndOpResultTree w;
    w.status = status;
    w.window = std::make_shared<TVK_BASE_WINDOW>();
    WND_SPATH_NODE n;
    n.src.oid = signal;
    n.src.type = RT_SIGNAL;
    w.window->spathroad.push_back(n);
    w.statustree = std::move(steps);
    return w;
}

} // namespace

TEST_F(RefusalScreens, TheThreeRefusalsAnOperatorMeetsMost)
{
    // One wall, three refused windows: the signal has no road to the wall,
    // the wall's processor is off line, the user lacks the right. Names come
    // from the master the client is logged in to.
    // The road's refusal is the signal-path finder's, with its step, as the
    // master gives it for a signal whose device is linked to no input.
    constexpr std::uint64_t kMaster = 0x10001ull << 32;
    constexpr std::uint64_t kSeekPath = 0x80001ull << 32;
    std::list<WND_ERROR_INFO> details(1);
    details.front().oid = e2e::kE2eWall;
    details.front().status = kMaster | 0x1;
    auto step = [](const wchar_t *action, std::uint64_t status, const std::wstring &oid, int type) {
        OpStatTree s;
        s.action = action;
        s.status = status;
        s.oid = oid;
        s.type = type;
        return s;
    };
    details.front().window = {
        RefusedWindow(kSeekPath | 0x1003, e2e::kE2eSignal,
                      {step(L"FindSignalPath", kSeekPath | 0x1003, e2e::kE2eSignal, RT_SIGNAL)}),
        RefusedWindow(kMaster | 0x1005, e2e::kE2eSignal,
                      {step(L"Open", kMaster | 0x1005, e2e::kE2eProcessor, RT_PROCESSOR)}),
        RefusedWindow(kMaster | 0x1020, e2e::kE2eSignal)};
    const std::wstring detailText;

    CErrorDlg *dlg = ExpandedWallResult(kMaster | 0x1, details, detailText);
    ASSERT_NE(dlg, nullptr);
    dlg->Tree()->expandAll();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    // Expanded, the window grows toward its longest line, wider than the
    // screen, but stops inside the screen: the tree scrolls sideways.
    const QRect room = dlg->screen()->availableGeometry();
    EXPECT_TRUE(room.contains(dlg->frameGeometry())) << "the window passes the screen's edge";
    EXPECT_TRUE(dlg->Tree()->horizontalScrollBar()->maximum() > 0) << "the longest line scrolls";
    // The lines name the wall and the signal and say why in the client's words.
    std::vector<QString> lines;
    dlg->Tree()->ForEachVisible([&](QTreeWidgetItem *item) {
        lines.push_back(item->text(0));
        return true;
    });
    auto shows = [&](const QString &part) {
        return std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(part); });
    };
    EXPECT_TRUE(shows(QStringLiteral("No road leads from this signal to the wall")));
    EXPECT_TRUE(shows(QStringLiteral("The device is off line")));
    EXPECT_TRUE(shows(QStringLiteral("You do not have the right to do this")));
    EXPECT_TRUE(shows(QStringLiteral("Demo input 5")));
    ResultSave(ResultGrab(dlg), "refusals_dialog.png");
    dlg->close();
}

// A camera window whose decoder play the GB28181 service refused: under
// the decoder matrix's step, the service's own words as the master passed
// them on.
TEST_F(RefusalScreens, ACameraTheGb28181ServiceRefusedShowsTheServicesWords)
{
    constexpr std::uint64_t kMaster = 0x10001ull << 32;
    std::list<WND_ERROR_INFO> details(1);
    details.front().oid = e2e::kE2eWall;
    details.front().status = kMaster | 0x1;
    OpStatTree step;
    step.action = L"SwitchMatrix";
    step.status = kMaster | 0x1006;
    step.oid = L"RT_MATRIX.gb-decoder";
    step.type = RT_MATRIX;
    step.reason = L"decoder output 1: the GB28181 service answered: Camera 34020000001320000003 was not played: "
                  L"its sub-platform 34020000002000000011 or the decoder 34020000001180000001 is not known";
    details.front().window = {RefusedWindow(kMaster | 0x1006, e2e::kE2eSignal, {step})};
    CErrorDlg *dlg = ExpandedWallResult(kMaster | 0x1, details, std::wstring());
    ASSERT_NE(dlg, nullptr);
    dlg->Tree()->expandAll();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    std::vector<QString> lines;
    dlg->Tree()->ForEachVisible([&](QTreeWidgetItem *item) {
        lines.push_back(item->text(0));
        return true;
    });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), QString::fromStdWString(step.reason)) << "the service's words, last, under the step";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &l) {
        return l.contains(QStringLiteral("The device did not carry out the command"));
    }));
    ResultSave(ResultGrab(dlg), "gb28181_refusal_dialog.png");
    dlg->close();
}

TEST(ResultScreenshots, TreeWithAMultipleSelectionAndSkinnedBars)
{
    uitest::App();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tree"));
    window.resize(320, 260);
    window.setStyleSheet(QString());
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, QColor(52, 52, 52));
    window.setPalette(pal);
    window.setAutoFillBackground(true);
    auto *tree = new CSUITreeCtrl(&window);
    tree->setGeometry(10, 10, 300, 240);
    for (int g = 0; g < 6; ++g) {
        auto *group = new QTreeWidgetItem(tree, {QStringLiteral("Wall group %1").arg(g + 1)});
        for (int i = 0; i < 5; ++i)
            new QTreeWidgetItem(group, {QStringLiteral("Signal source %1-%2 on the long input line of the hall").arg(g + 1).arg(i + 1)});
    }
    tree->expandAll();
    window.move(80, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    tree->SelectItems(tree->topLevelItem(0)->child(1), tree->topLevelItem(0)->child(3));
    tree->SelectItemsEx(tree->topLevelItem(1)->child(0), false);
    ASSERT_EQ(tree->GetSelectedCount(), 4u);
    const QImage shot = ResultGrab(&window);
    ResultSave(shot, "tree_multiselect.png");

    QScrollBar *v = tree->verticalScrollBar();
    QScrollBar *h = tree->horizontalScrollBar();
    ASSERT_TRUE(v->isVisible());
    ASSERT_TRUE(h->isVisible());
    EXPECT_EQ(v->width(), 16);
    EXPECT_EQ(h->height(), 16);
    ExpectSkinnedVerticalBar(shot, QRect(v->mapTo(&window, QPoint(0, 0)), v->size()));
    // Selected rows wear the selection blue (darker while the tree has no focus).
    const QRect sel = tree->visualItemRect(tree->topLevelItem(0)->child(2)).translated(tree->viewport()->mapTo(&window, QPoint(0, 0)));
    const int x = tree->viewport()->mapTo(&window, QPoint(3, 0)).x();
    const QRgb blue = tree->hasFocus() ? qRgb(45, 111, 179) : QColor(45, 111, 179).darker(140).rgb();
    EXPECT_TRUE(uitest::Near(shot.pixel(x, sel.center().y()), blue, 12))
        << std::hex << shot.pixel(x, sel.center().y()) << std::dec << " at " << x << "," << sel.center().y();
}

namespace {

// An operator (priority 1) applies a mode over two windows of the
// administrator: the mode closes every display window and opens the demo
// signal on the right half, where the administrator's window stays.
class OperatorModeScreens : public RefusalScreens {
protected:
    void BeforeMasterStarts() override { master.seedSql = qsvtest::SeedUserSql("operator", "pw-operator", true); }
};

} // namespace

TEST_F(OperatorModeScreens, AnOperatorsModeNamesEachWindowItLeftAloneOrDidNotOpen)
{
    ASSERT_NE(e2e::OpenE2eWindow({0, 0, 1920, 1080}), 0u);
    ASSERT_NE(e2e::OpenE2eWindow({1920, 0, 1920, 1080}), 0u);
    auto mode = std::make_shared<MODE_RESOURCE>();
    mode->type = RT_MODE;
    mode->oid = L"RT_MODE.e2e-right";
    mode->name = L"right half";
    mode->wallid = e2e::kE2eWall;
    mode->windows.closedwndtype = {WT_DSP};
    MODE_WINDOW w;
    w.type = WT_DSP;
    w.rect = {1920, 0, 1920, 1080};
    WND_SPATH_NODE n;
    n.src.oid = e2e::kE2eSignal;
    n.src.type = RT_SIGNAL;
    w.spathroad.push_back(n);
    mode->windows.window.push_back(w);
    const TVK_RES_TYPE type = RT_MODE;
    std::wstring end;
    ASSERT_EQ(AddResourceSTL_s(&type, L"", {mode}, end, e2e::kE2eWaitMs), qsvtest::Master(0));

    ASSERT_NO_FATAL_FAILURE(LoginAs(L"operator", L"pw-operator"));
    end.clear();
    const std::uint64_t r = ApplyModeSTL(mode->oid, end, e2e::kE2eWaitMs, nullptr);
    ASSERT_NE(r & 0xFFFFFFFFu, 0u) << "the administrator's windows were not left alone";
    std::list<MODE_ERROR_INFO> details;
    std::wstring detailText;
    ASSERT_EQ(GetModeErrorInfoSTL(end, details, e2e::kE2eWaitMs, &detailText), qsvtest::Master(0));
    ASSERT_EQ(details.size(), 1u) << QString::fromStdWString(detailText).toStdString();

    ShowErrorModeSUIWnd(r, &details, &detailText, nullptr, false, nullptr);
    CErrorDlg *dlg = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<CErrorDlg *>(top); d && d->isVisible())
            dlg = d;
    ASSERT_NE(dlg, nullptr);
    QTest::mouseClick(dlg->ToggleButton(), Qt::LeftButton);
    dlg->FireTimer(CErrorDlg::kTimerPause);
    dlg->Tree()->expandAll();
    dlg->move(40, 40);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));

    // Under "Window operation": the mode window not opened and the two
    // windows left alone, each line naming its signal and why; their steps
    // name no device, so no line reads as a device called "Unknown".
    QTreeWidgetItem *group = nullptr;
    std::vector<std::wstring> lines;
    dlg->Tree()->ForEachVisible([&](QTreeWidgetItem *item) {
        lines.push_back(item->text(0).toStdWString());
        if (item->text(0) == QStringLiteral("Window operation"))
            group = item;
        return true;
    });
    ASSERT_NE(group, nullptr) << QString::fromStdWString(detailText).toStdString();
    ASSERT_EQ(group->childCount(), 3);
    for (int i = 0; i < group->childCount(); ++i) {
        const std::wstring line = group->child(i)->text(0).toStdWString();
        EXPECT_EQ(line.rfind(L"Demo input 5  Status: ", 0), 0u) << QString::fromStdWString(line).toStdString();
        EXPECT_NE(line.find(L"higher rank"), std::wstring::npos) << QString::fromStdWString(line).toStdString();
    }
    for (const std::wstring &line : lines)
        EXPECT_EQ(line.find(L"Unknown"), std::wstring::npos) << QString::fromStdWString(line).toStdString();
    ResultSave(ResultGrab(dlg), "operator_mode_result.png");
    dlg->close();
}
