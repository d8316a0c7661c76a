// The operation-result dialogs in process: the tree lines of each kind
// (one table of lists), the summary, the form, the countdown (timers driven
// by the test), copying, and the five exports. Names come from a stand-in
// store that counts its look-ups.
#include "ResultTestSupport.h"
#include "UiTestSupport.h"

#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIDialog.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/SUITreeCtrl.h>

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_SoftwareUI/SoftwareUI.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

namespace {

using uitest::NameAgent;

std::uint64_t Code(unsigned module, unsigned status) { return (std::uint64_t(module) << 32) | status; }

using uitest::AfterArrow;
using uitest::StatusText;

// The tree as "depth|text" lines, depth-first.
std::vector<std::wstring> Lines(const QTreeWidget *tree)
{
    std::vector<std::wstring> out;
    std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *item, int depth) {
        out.push_back(std::to_wstring(depth) + L"|" + item->text(0).toStdWString());
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return out;
}

OPERATION_ERROR_INFO Op(const std::wstring &action, std::uint64_t status, const std::wstring &oid, int type,
                        std::list<OPERATION_ERROR_INFO> children = {})
{
    OPERATION_ERROR_INFO r;
    r.action = action;
    r.status = status;
    r.oid = oid;
    r.type = type;
    r.subroutine = std::move(children);
    return r;
}

WndOpResultTree Wnd(std::uint64_t status, std::list<std::pair<std::wstring, int>> sources, bool withWindow = true)
{
    WndOpResultTree w;
    w.status = status;
    if (withWindow) {
        w.window = std::make_shared<TVK_BASE_WINDOW>();
        for (const auto &[oid, type] : sources) {
            WND_SPATH_NODE n;
            n.src.oid = oid;
            n.src.type = type;
            w.window->spathroad.push_back(n);
        }
    }
    return w;
}

const std::uint64_t kFail = Code(0x10001, 0x3010);
const std::uint64_t kFail2 = Code(0x10001, 0x2006);

class ResultDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::App();
        // The lines below compare the dialog with the texts of the codes; both
        // fall back to one "file not found" text when the library's texts are
        // not found, so the comparison would hold whatever the dialog shows.
        ASSERT_EQ(AfterArrow(StatusText(kFail)), L"The window lies outside the wall: move it onto the wall's screens.")
            << "the status texts beside the library were not loaded";
        ASSERT_EQ(AfterArrow(StatusText(kFail2)), L"The item no longer exists: it may have been deleted meanwhile.");
        signalStore.names = {{L"RT_SIGNAL.s1", L"Camera 1"}, {L"RT_SIGNAL.s2", L"Camera 2"}};
        walls.names = {{L"RT_WALL.w1", L"Hall wall"}};
        processors.names = {{L"RT_PROCESSOR.p1", L"Proc A"}};
        RegisterLocalResourceAgent(&signalStore);
        RegisterLocalResourceAgent(&walls);
        RegisterLocalResourceAgent(&processors);
    }
    void TearDown() override
    {
        UnregisterLocalResourceAgent(&signalStore);
        UnregisterLocalResourceAgent(&walls);
        UnregisterLocalResourceAgent(&processors);
        // The local store keeps the names a test's dialogs looked up: the
        // next test (this one again, too) starts from an empty store.
        UninitTVKExplorerHelper();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<CErrorDlg *>(w))
                delete w;
    }
    // Shows a dialog (its tree fills on the first show) and returns its lines.
    std::vector<std::wstring> Shown(CErrorDlg &dlg)
    {
        dlg.show();
        return Lines(dlg.Tree());
    }
    // Dialogs made here read the library's texts, as the exports make them.
    CSUIAutoChangeInstance libraryTexts;
    NameAgent signalStore{RT_SIGNAL};
    NameAgent walls{RT_WALL};
    NameAgent processors{RT_PROCESSOR};
};

// Runs a modal export; inspect sees the dialog while it runs, then closes it.
void RunModal(const std::function<void()> &call, const std::function<void(CErrorDlg *)> &inspect)
{
    EXPECT_TRUE(uitest::RunModal<CErrorDlg>(call, inspect, [](CErrorDlg *dlg) { dlg->close(); }))
        << "no modal result dialog ran";
}

} // namespace

// ---- Tree lines: one table of lists ---------------------------------------------------------

TEST_F(ResultDlgTest, DeviceLinesKeepOnlyFailuresAndTheirPaths)
{
    const std::list<OPERATION_ERROR_INFO> onlySuccess{Op(L"Open", 0, L"RT_PROCESSOR.p1", RT_PROCESSOR)};
    CDeviceErrorDlg ok(&onlySuccess, nullptr, nullptr);
    EXPECT_EQ(Shown(ok), (std::vector<std::wstring>{L"0|Device operation"}));

    const std::list<OPERATION_ERROR_INFO> nested{
        Op(L"Open", Code(0x10001, 0), L"RT_PROCESSOR.p1", RT_PROCESSOR,
           {Op(L"Switch", kFail, L"RT_PROCESSOR.p1", RT_PROCESSOR), Op(L"Fine", 0, L"", 0)})};
    CDeviceErrorDlg dlg(&nested, nullptr, nullptr);
    const auto lines = Shown(dlg);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].rfind(L"1|Device: Proc A Open Operation status: ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], L"2|Device: Proc A Switch Operation status: " + StatusText(kFail));
    EXPECT_EQ(dlg.SummaryText(), AfterArrow(StatusText(kFail)));
}

TEST_F(ResultDlgTest, WindowLinesNamesRoadsAndMissingRecords)
{
    // Ids of this test alone: the local store keeps what earlier dialogs
    // looked up, and this test counts what it asks.
    signalStore.names[L"RT_SIGNAL.road1"] = L"Camera 1";
    signalStore.names[L"RT_SIGNAL.road2"] = L"Camera 2";
    std::list<WND_ERROR_INFO> list(1);
    list.front().oid = L"RT_WALL.w1";
    list.front().status = kFail;
    list.front().window = {Wnd(kFail, {{L"RT_SIGNAL.road1", RT_SIGNAL}, {L"RT_SIGNAL.road2", RT_SIGNAL}}),
                           Wnd(kFail, {}), Wnd(kFail, {}, false), Wnd(kFail, {{L"RT_SIGNAL.road1", RT_SIGNAL}}),
                           Wnd(0, {{L"RT_SIGNAL.road2", RT_SIGNAL}})};
    CWndErrorDlg dlg(&list, nullptr, nullptr);
    const auto lines = Shown(dlg);
    const std::wstring status = L"Status: " + StatusText(kFail);
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"0|Window operation", L"1|Wall: Hall wall Status: " + StatusText(kFail),
                                                L"2|Camera 1/Camera 2  " + status, L"2|" + status, L"2|" + status,
                                                L"2|Camera 1  " + status}));
    // Two identifiers of one type in one batch; the later lines from the cache.
    EXPECT_EQ(signalStore.batches, 1);
    EXPECT_EQ(signalStore.asked, (std::vector<std::wstring>{L"RT_SIGNAL.road1", L"RT_SIGNAL.road2"}));
}

TEST_F(ResultDlgTest, WindowLinesShowTheirTextsAsQtDecodesThem)
{
    // Each name starts its window's line; the tree shows what Qt's own
    // decoding of the line gives (a leading byte order mark dropped, a
    // character beyond the basic plane as a surrogate pair).
    const struct {
        const wchar_t *id;
        std::wstring name;
    } cases[] = {
        {L"RT_SIGNAL.ascii", L"Camera 1"},
        {L"RT_SIGNAL.cjk", L"\u5927\u5385\uFF08\u4E1C\uFF09"},
        {L"RT_SIGNAL.bom", L"\uFEFFLobby"},
        {L"RT_SIGNAL.astral", L"Cam \U0001F4F7 2"},
        {L"RT_SIGNAL.half", std::wstring(L"x") + wchar_t(0xD800) + L"y"},
    };
    std::list<WND_ERROR_INFO> list(1);
    list.front().oid = L"RT_WALL.w1";
    list.front().status = kFail;
    for (const auto &c : cases) {
        signalStore.names[c.id] = c.name;
        list.front().window.push_back(Wnd(kFail, {{c.id, RT_SIGNAL}}));
    }
    CWndErrorDlg dlg(&list, nullptr, nullptr);
    dlg.show();
    const QTreeWidgetItem *wall = dlg.Tree()->topLevelItem(0)->child(0);
    ASSERT_EQ(wall->childCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < wall->childCount(); ++i) {
        const std::wstring line = cases[i].name + L"  Status: " + StatusText(kFail);
        EXPECT_EQ(wall->child(i)->text(0), QString::fromStdWString(line)) << cases[i].id;
    }
}

TEST_F(ResultDlgTest, WindowLinesFollowEachWindowsOwnCode)
{
    // Codes changing from window to window, the first a success kept as the
    // path to its failed step.
    std::list<WND_ERROR_INFO> list(1);
    list.front().oid = L"RT_WALL.w1";
    list.front().status = kFail;
    list.front().window = {Wnd(0, {}), Wnd(kFail, {}), Wnd(kFail2, {}), Wnd(kFail2, {}), Wnd(kFail, {})};
    list.front().window.front().statustree = {Op(L"Switch", kFail2, L"", 0)};
    CWndErrorDlg dlg(&list, nullptr, nullptr);
    const auto status = [](std::uint64_t code) { return L"2|Status: " + StatusText(code); };
    EXPECT_EQ(Shown(dlg),
              (std::vector<std::wstring>{L"0|Window operation", L"1|Wall: Hall wall Status: " + StatusText(kFail),
                                         status(0), L"3|Switch operation status: " + StatusText(kFail2),
                                         status(kFail), status(kFail2), status(kFail2), status(kFail)}));
    // The summary is the first failure formatted, in the order the tree is
    // built: the wall's line before its windows and their steps.
    EXPECT_EQ(dlg.SummaryText(), AfterArrow(StatusText(kFail))) << "the wall line's failure, formatted first";
}

TEST_F(ResultDlgTest, AWindowTheMasterFoundNoRoadForNamesItsSignalAndWhy)
{
    // The master sends no window record for a window it could not place,
    // but a step naming the signal with the finder's status.
    const std::uint64_t noRoad = Code(0x10001, 0x3007);
    std::list<WND_ERROR_INFO> list(1);
    list.front().oid = L"RT_WALL.w1";
    list.front().status = Code(0x10001, 1);
    list.front().window = {Wnd(noRoad, {}, false)};
    list.front().window.front().statustree = {Op(L"FindSignalPath", noRoad, L"RT_SIGNAL.s2", RT_SIGNAL)};
    CWndErrorDlg dlg(&list, nullptr, nullptr);
    const auto lines = Shown(dlg);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], L"3|Device: Camera 2 FindSignalPath Operation status: " + StatusText(noRoad));
    EXPECT_EQ(dlg.SummaryText(), AfterArrow(StatusText(noRoad))) << "the summary says why, not only that some failed";
}

// A device or service that refused a step with its own words (a GB28181
// decoder's service): the words are a line under the step's line, in the
// dialog as the master sent them.
TEST_F(ResultDlgTest, AStepsRefusalInWordsIsALineUnderIt)
{
    std::list<WND_ERROR_INFO> list(1);
    list.front().oid = L"RT_WALL.w1";
    list.front().status = Code(0x10001, 1);
    list.front().window = {Wnd(kFail2, {}, false)};
    OPERATION_ERROR_INFO step = Op(L"SwitchMatrix", kFail2, L"RT_PROCESSOR.p1", RT_PROCESSOR);
    step.reason = L"decoder output 1: the GB28181 service answered: Camera 1 was not played: no platform serves it.";
    OPERATION_ERROR_INFO fine = Op(L"Open", 0, L"RT_PROCESSOR.p1", RT_PROCESSOR);
    fine.reason = L"not shown: the step did not fail";
    list.front().window.front().statustree = {step, fine};
    CWndErrorDlg dlg(&list, nullptr, nullptr);
    const auto lines = Shown(dlg);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], L"3|Device: Proc A SwitchMatrix Operation status: " + StatusText(kFail2));
    EXPECT_EQ(lines[4], L"4|" + step.reason);
}

// A step that names no device (the master's own refusal: type 0, no oid)
// reads as the operation and its status, never as a device called
// "Unknown"; a step naming a device type but no known device keeps the
// type's name. As an operator's mode over an administrator's windows
// answers: the mode window not opened, the windows left alone.
TEST_F(ResultDlgTest, AStepNamingNoDeviceHasNoDevicePart)
{
    const std::uint64_t noRight = Code(0x10001, 0x3002);
    std::list<MODE_ERROR_INFO> list(1);
    MODE_ERROR_INFO &m = list.front();
    m.wallid = L"RT_WALL.w1";
    m.status = Code(0x10001, 1);
    m.open = {Wnd(noRight, {{L"RT_SIGNAL.s1", RT_SIGNAL}})};
    m.open.front().statustree = {Op(L"CreateWindow", noRight, L"", 0)};
    m.close = {Wnd(noRight, {{L"RT_SIGNAL.s2", RT_SIGNAL}})};
    m.close.front().statustree = {Op(L"CloseWindow", noRight, L"", 0),
                                  Op(L"Shut", kFail, L"RT_PROCESSOR.gone", RT_PROCESSOR)};
    CModeErrorDlg dlg(&list, nullptr, nullptr, nullptr);
    const std::wstring status = StatusText(noRight);
    EXPECT_EQ(Shown(dlg), (std::vector<std::wstring>{
                              L"0|Execution mode result",
                              L"1|Display wall name: Hall wall Status: " + StatusText(Code(0x10001, 1)),
                              L"2|Window operation", L"3|Camera 1  Status: " + status,
                              L"4|CreateWindow operation status: " + status, L"3|Camera 2  Status: " + status,
                              L"4|CloseWindow operation status: " + status,
                              L"4|Device: " + DeviceType2LocalStr(RT_PROCESSOR) + L" Shut Operation status: " +
                                  StatusText(kFail)}));
}

// A step naming neither device nor operation (as a master once answered
// above its devices' steps) reads as its status, in no line starting with
// an empty operation's bare "operation status:".
TEST_F(ResultDlgTest, AStepNamingNoDeviceNorOperationIsItsStatus)
{
    const std::list<OPERATION_ERROR_INFO> list{
        Op(L"", kFail, L"", 0, {Op(L"", kFail2, L"RT_PROCESSOR.p1", RT_PROCESSOR)}), Op(L" ", kFail2, L"", 0)};
    CDeviceErrorDlg dlg(&list, nullptr, nullptr);
    EXPECT_EQ(Shown(dlg), (std::vector<std::wstring>{L"0|Device operation", L"1|Status: " + StatusText(kFail),
                                                     L"2|Device: Proc A  Operation status: " + StatusText(kFail2),
                                                     L"1|Status: " + StatusText(kFail2)}));
}

// In Chinese the lines are the library's language tables' texts, the step
// naming no device as the operation and its status there too.
TEST_F(ResultDlgTest, TheLinesReadInTheChosenLanguage)
{
    namespace fs = std::filesystem;
    const std::uint64_t noRight = Code(0x10001, 0x3002);
    struct Case {
        const char *code;
        std::wstring title, step, wall, countdown, bare;
    };
    const Case cases[] = {
        {"chs", L"模式执行结果", L"操作：CreateWindow 状态：", L"显示墙：Hall wall 状态：", L"15 秒后关闭窗口。",
         L"状态："},
        {"cht", L"模式執行結果", L"操作：CreateWindow 狀態：", L"顯示牆：Hall wall 狀態：", L"15 秒後關閉視窗。",
         L"狀態："},
    };
    QTemporaryDir own;
    ASSERT_TRUE(own.isValid());
    const fs::path config = fs::path(own.path().toStdString()) / "lang.xml";
    int restarts = 0;
    while (ui::StartCount() > 0) {
        ShutdownQCLSoftwareUI();
        ++restarts;
    }
    int reserved = 0;
    for (const Case &c : cases) {
        std::ofstream(config) << "<PlexaExplorer><Lang><item oid=\"language\" value=\"" << c.code
                              << "\"/></Lang></PlexaExplorer>";
        SetLangConfigFileForTest(config.wstring());
        ResetUIlangForTest();
        UnloadLangDesc(); // a start loads the tables of the language chosen now
        StartupQCLSoftwareUI(&reserved);
        std::list<MODE_ERROR_INFO> list(1);
        list.front().wallid = L"RT_WALL.w1";
        list.front().status = noRight;
        list.front().open = {Wnd(noRight, {{L"RT_SIGNAL.s1", RT_SIGNAL}})};
        list.front().open.front().statustree = {Op(L"CreateWindow", noRight, L"", 0)};
        {
            CModeErrorDlg dlg(&list, nullptr, nullptr, nullptr);
            const auto lines = Shown(dlg);
            ASSERT_EQ(lines.size(), 5u) << c.code;
            EXPECT_EQ(lines[0], L"0|" + c.title) << c.code;
            EXPECT_EQ(lines[1], L"1|" + c.wall + StatusText(noRight)) << c.code;
            EXPECT_EQ(lines[4], L"4|" + c.step + StatusText(noRight)) << c.code;
            dlg.show();
            EXPECT_EQ(dlg.CountdownLine()->GetText(), c.countdown) << c.code;
            dlg.hide();
        }
        {
            // A step naming neither device nor operation: its status alone.
            const std::list<OPERATION_ERROR_INFO> bare{Op(L"", noRight, L"", 0)};
            CDeviceErrorDlg dlg(&bare, nullptr, nullptr);
            const auto lines = Shown(dlg);
            ASSERT_EQ(lines.size(), 2u) << c.code;
            EXPECT_EQ(lines[1], L"1|" + c.bare + StatusText(noRight)) << c.code;
        }
        ShutdownQCLSoftwareUI();
    }
    // Back to the language and tables the other tests read.
    SetLangConfigFileForTest(L"");
    ResetUIlangForTest();
    UnloadLangDesc();
    for (int i = 0; i < restarts; ++i)
        StartupQCLSoftwareUI(&reserved);
    if (restarts == 0) { // the first start loads the tables again
        StartupQCLSoftwareUI(&reserved);
        ShutdownQCLSoftwareUI();
    }
}

TEST_F(ResultDlgTest, WallLinesForNoWallPreviewAndUnknownWalls)
{
    std::list<WND_ERROR_INFO> list(5);
    auto it = list.begin();
    it->oid = L"";
    (it++)->status = kFail;
    it->oid = L"preview_ID";
    (it++)->status = kFail;
    it->oid = L"RT_WALL.gone";
    (it++)->status = kFail;
    it->oid = L"RT_WALL.w1";
    (it++)->status = 0; // succeeded: no line
    it->oid = L"RT_WALL.w1";
    (it++)->status = kFail2;
    CWndErrorDlg dlg(&list, nullptr, nullptr);
    EXPECT_EQ(Shown(dlg), (std::vector<std::wstring>{L"0|Window operation",
                                                     L"1|MDevice error Status: " + StatusText(kFail),
                                                     L"1|Signal preview error Status: " + StatusText(kFail),
                                                     L"1|Wall: <not found> Status: " + StatusText(kFail),
                                                     L"1|Wall: Hall wall Status: " + StatusText(kFail2)}));
}

TEST_F(ResultDlgTest, ResourceLinesNameTheFailedResources)
{
    std::list<RESOURCE_ERROR_INFO> list(2);
    list.front().status = kFail;
    list.front().resource.name = L"Camera 9";
    list.back().status = 0;
    list.back().resource.name = L"Fine one";
    CResourceErrorDlg dlg(&list, nullptr, nullptr);
    EXPECT_EQ(Shown(dlg), (std::vector<std::wstring>{L"0|Resource operation",
                                                     L"1|Resource: Camera 9 Status: " + StatusText(kFail)}));
}

TEST_F(ResultDlgTest, ModeLinesGroupsSubModesApplicationsAndMissingWalls)
{
    std::list<MODE_ERROR_INFO> list(2);
    MODE_ERROR_INFO &gone = list.front();
    gone.wallid = L"RT_WALL.gone";
    gone.status = kFail2;
    MODE_ERROR_INFO &m = list.back();
    m.wallid = L"RT_WALL.w1";
    m.status = kFail;
    m.open = {Wnd(kFail, {{L"RT_SIGNAL.s1", RT_SIGNAL}})};
    m.statustree = {Op(L"Power", kFail, L"RT_PROCESSOR.p1", RT_PROCESSOR)};
    SUBMODE_ERROR_INFO quiet; // code 0 with a failing window: group, no line
    quiet.wallid = L"RT_WALL.w1";
    quiet.open = {Wnd(kFail, {})};
    m.SubMode = {quiet};
    const std::list<LOCAL_APP_ERROR_INFO> apps{{L"Player", true, L""}, {L"Notes", false, L"not found"}};
    CModeErrorDlg dlg(&list, &apps, nullptr, nullptr);
    EXPECT_EQ(Shown(dlg),
              (std::vector<std::wstring>{L"0|Execution mode result", L"1|Display wall does not exist",
                                         L"1|Display wall name: Hall wall Status: " + StatusText(kFail),
                                         L"2|Window operation", L"3|Camera 1  Status: " + StatusText(kFail),
                                         L"2|Other operation",
                                         L"3|Device: Proc A Power Operation status: " + StatusText(kFail),
                                         L"2|SubMode", L"1|Local application",
                                         L"2|Application name: Notes Result: failed Reason: not found"}));
    // The missing wall's code came first: it gives the summary.
    EXPECT_EQ(dlg.SummaryText(), AfterArrow(StatusText(kFail2)));

    const std::list<LOCAL_APP_ERROR_INFO> allFine{{L"Player", true, L""}};
    std::list<MODE_ERROR_INFO> none;
    CModeErrorDlg appsOnly(&none, &allFine, nullptr, nullptr);
    EXPECT_EQ(Shown(appsOnly), (std::vector<std::wstring>{L"0|Execution mode result", L"1|Local application"}));
}

// An operator's mode whose window shows a signal he may not see (a camera
// outside his rights, so not in his store): the line says so, never with an
// empty name and never with the hidden one.
TEST_F(ResultDlgTest, AModeLineOfASignalTheUserMayNotSeeSaysSo)
{
    std::list<MODE_ERROR_INFO> list(1);
    MODE_ERROR_INFO &m = list.front();
    m.wallid = L"RT_WALL.w1";
    m.status = kFail;
    m.open = {Wnd(kFail, {{L"RT_SIGNAL.hiddencam", RT_SIGNAL}}),
              Wnd(kFail, {{L"RT_SIGNAL.s1", RT_SIGNAL}, {L"RT_SIGNAL.hiddencam", RT_SIGNAL}})};
    CModeErrorDlg dlg(&list, nullptr, nullptr, nullptr);
    const std::wstring status = L"  Status: " + StatusText(kFail);
    EXPECT_EQ(Shown(dlg), (std::vector<std::wstring>{L"0|Execution mode result",
                                                     L"1|Display wall name: Hall wall Status: " + StatusText(kFail),
                                                     L"2|Window operation", L"3|a signal you may not see" + status,
                                                     L"3|Camera 1/a signal you may not see" + status}));
}

// A mode's window of a signal at a matrix input names the signal by where it
// enters (no id, the matrix and its input as the road's first hop): the line
// names the signal the matrix's record lists at that input when the user may
// see it, and says "a signal you may not see" only when he may not (its
// signal outside his store, or no signal of his known there), never empty.
TEST_F(ResultDlgTest, AModeLineOfASignalAtAMatrixInputNamesItWhenTheUserMaySeeIt)
{
    NameAgent matrices{RT_MATRIX};
    auto matrix = std::make_shared<MATRIX_RESOURCE>();
    matrix->oid = L"RT_MATRIX.m1";
    matrix->type = RT_MATRIX;
    matrix->name = L"Demo matrix";
    const auto input = [](std::uint32_t number, const std::wstring &signal) {
        SPATH_INPUT_DYNAMIC in;
        in.logicno = number;
        if (!signal.empty())
            in.headwater.push_back(SPATH_HEADWATER{signal, RT_SIGNAL, -1});
        return in;
    };
    matrix->inport = {input(1, L"RT_SIGNAL.hiddencam"), input(2, L""), input(3, L"RT_SIGNAL.m3")};
    matrices.records[matrix->oid] = matrix;
    RegisterLocalResourceAgent(&matrices);
    signalStore.names[L"RT_SIGNAL.m3"] = L"Demo matrix input 3";
    const auto atInput = [](std::uint32_t in) {
        WndOpResultTree w;
        w.status = kFail;
        w.window = std::make_shared<TVK_BASE_WINDOW>();
        WND_SPATH_NODE n;
        n.src.type = RT_SIGNAL;
        n.src.channel = in;
        WND_SPATH_ROUTE hop;
        hop.oid = L"RT_MATRIX.m1";
        hop.type = RT_MATRIX;
        hop.inport = in;
        hop.outport = 2;
        n.routing.push_back(hop);
        w.window->spathroad.push_back(n);
        w.statustree = {Op(L"ReleaseDevice", kFail, L"RT_MATRIX.m1", RT_MATRIX)};
        return w;
    };
    std::list<MODE_ERROR_INFO> list(1);
    MODE_ERROR_INFO &m = list.front();
    m.wallid = L"RT_WALL.w1";
    m.status = kFail;
    m.close = {atInput(3), atInput(1), atInput(2)};
    CModeErrorDlg dlg(&list, nullptr, nullptr, nullptr);
    const std::wstring status = L"  Status: " + StatusText(kFail);
    const std::wstring device = L"4|Device: Demo matrix ReleaseDevice Operation status: " + StatusText(kFail);
    const std::vector<std::wstring> lines = Shown(dlg);
    UnregisterLocalResourceAgent(&matrices);
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"0|Execution mode result",
                                                L"1|Display wall name: Hall wall Status: " + StatusText(kFail),
                                                L"2|Window operation", L"3|Demo matrix input 3" + status, device,
                                                L"3|a signal you may not see" + status, device,
                                                L"3|a signal you may not see" + status, device}));
}

TEST_F(ResultDlgTest, SummaryIsTheFirstFailureOtherThanOneOrCodeOneAlone)
{
    const std::uint64_t one = Code(0x10001, 1);
    const std::list<OPERATION_ERROR_INFO> mixed{Op(L"A", one, L"", 0), Op(L"B", kFail2, L"", 0), Op(L"C", kFail, L"", 0)};
    CDeviceErrorDlg dlg(&mixed, nullptr, nullptr);
    Shown(dlg);
    EXPECT_EQ(dlg.SummaryText(), AfterArrow(StatusText(kFail2)));
    EXPECT_EQ(dlg.Summary()->toPlainText().toStdWString(), dlg.SummaryText());

    const std::list<OPERATION_ERROR_INFO> onlyOne{Op(L"A", one, L"", 0)};
    CDeviceErrorDlg dlg1(&onlyOne, nullptr, nullptr);
    Shown(dlg1);
    EXPECT_EQ(dlg1.SummaryText(), AfterArrow(StatusText(one)));
}

// ---- Form, countdown, copying ---------------------------------------------------------------

TEST_F(ResultDlgTest, OpensCollapsedAndTogglesBetweenTheTwoForms)
{
    const std::uint64_t code = kFail;
    CErrorDlg dlg(nullptr, nullptr, code);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Error Information"));
    EXPECT_EQ(dlg.CloseButton()->text(), QStringLiteral("Close"));
    EXPECT_TRUE(dlg.IsCollapsed());
    EXPECT_EQ(dlg.minimumSize(), QSize(460, 158));
    EXPECT_FALSE(dlg.Tree()->isVisible());
    EXPECT_EQ(dlg.ToggleButton()->text(), QString::fromStdWString(L"\u25BC"));
    const QSize collapsed = dlg.size();

    QTest::mouseClick(dlg.ToggleButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg.IsCollapsed());
    EXPECT_EQ(dlg.minimumSize(), QSize(460, 439));
    EXPECT_TRUE(dlg.Tree()->isVisible());
    EXPECT_EQ(dlg.ToggleButton()->text(), QString::fromStdWString(L"\u25B2"));
    // The countdown line and both buttons sit below the tree.
    const int treeBottom = dlg.Tree()->geometry().bottom();
    EXPECT_GT(dlg.CountdownLine()->geometry().top(), treeBottom);
    EXPECT_GT(dlg.CloseButton()->geometry().top(), treeBottom);
    EXPECT_GT(dlg.ToggleButton()->geometry().top(), treeBottom);
    EXPECT_LE(dlg.ToggleButton()->geometry().right(), dlg.Client()->width())
        << "dialog " << dlg.width() << " tree " << dlg.Tree()->geometry().x() << "," << dlg.Tree()->width()
        << " summary " << dlg.Summary()->width();

    QTest::mouseClick(dlg.ToggleButton(), Qt::LeftButton);
    EXPECT_TRUE(dlg.IsCollapsed());
    EXPECT_EQ(dlg.minimumSize(), QSize(460, 158));
    EXPECT_FALSE(dlg.Tree()->isVisible());
    // The summary stays where the expanded form put it (5 above the tree).
    EXPECT_LE(std::abs(dlg.size().height() - collapsed.height()), 8);
}

// Expanding queues two wheel notches to the tree at its centre, down then up,
// and only expanding does; the tree sits in a one-pixel frame of the edits'
// frame colour.
// A result window whose texts are first read outside the library's scope
// (the program's or a plug-in's module current, as while a dialog opens)
// still reads the library's title and Close, not empty ones.
TEST(ResultDlgTexts, OutsideTheLibrarysScopeTheTitleAndCloseAreTheLibrarys)
{
    uitest::App();
    ASSERT_NE(ui::CurrentResourceModule(), ui::LibraryModule()) << "the library's scope is not left";
    ASSERT_FALSE(ui::LibText(L"IDD_PRINTERRORDLG").empty()) << "the library's texts were not loaded";
    CErrorDlg dlg(nullptr, nullptr, kFail);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Error Information"));
    EXPECT_EQ(dlg.CloseButton()->text(), QStringLiteral("Close"));
    dlg.close();
}

TEST_F(ResultDlgTest, ExpandingNudgesTheTreeWithTwoWheelNotchesInItsFrame)
{
    struct WheelLog : QObject {
        std::vector<std::pair<int, QPoint>> wheels;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Wheel) {
                auto *w = static_cast<QWheelEvent *>(e);
                wheels.emplace_back(w->angleDelta().y(), w->position().toPoint());
            }
            return false;
        }
    };
    CErrorDlg dlg(nullptr, nullptr, kFail);
    dlg.show();
    WheelLog log;
    dlg.Tree()->viewport()->installEventFilter(&log);
    QApplication::processEvents();
    EXPECT_TRUE(log.wheels.empty()) << "the collapsed form sends none";

    QTest::mouseClick(dlg.ToggleButton(), Qt::LeftButton);
    const int scrolled = dlg.Tree()->verticalScrollBar()->value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.wheels.size() >= 2; }, 20000));
    ASSERT_EQ(log.wheels.size(), 2u);
    EXPECT_EQ(log.wheels[0].first, -120);
    EXPECT_EQ(log.wheels[1].first, 120);
    const QPoint centre = dlg.Tree()->viewport()->mapFrom(dlg.Tree(), dlg.Tree()->rect().center());
    EXPECT_EQ(log.wheels[0].second, centre);
    EXPECT_EQ(log.wheels[1].second, centre);
    EXPECT_EQ(dlg.Tree()->verticalScrollBar()->value(), scrolled);

    QTest::mouseClick(dlg.ToggleButton(), Qt::LeftButton); // collapsing sends none
    QApplication::processEvents();
    EXPECT_EQ(log.wheels.size(), 2u);
    dlg.Tree()->viewport()->removeEventFilter(&log);

    // The frame: one pixel all round, drawn in the frame colour.
    QTest::mouseClick(dlg.ToggleButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.Tree()->frameWidth(), 1);
    EXPECT_EQ(dlg.Tree()->viewport()->geometry(),
              dlg.Tree()->rect().adjusted(1, 1, -1, -1).intersected(dlg.Tree()->viewport()->geometry()));
    const QImage shot = dlg.Tree()->grab().toImage();
    const QColor frame = ui::SkinColor(L"clr_border_1");
    const int h = shot.height() / 2;
    EXPECT_EQ(QColor(shot.pixel(0, h)).rgb(), frame.rgb());
    EXPECT_EQ(QColor(shot.pixel(5, 0)).rgb(), frame.rgb());
    EXPECT_NE(QColor(shot.pixel(1, h)).rgb(), frame.rgb()) << "one pixel, not two";
}

TEST_F(ResultDlgTest, CountdownRunsFromFifteenAndPostsTheClose)
{
    CErrorDlg dlg(nullptr, nullptr, kFail);
    dlg.show();
    EXPECT_EQ(dlg.Seconds(), 15);
    EXPECT_TRUE(dlg.TimerActive(CErrorDlg::kTimerCountdown));
    EXPECT_EQ(dlg.CountdownLine()->GetText(), L"This window closes in 15 s.");
    for (int i = 0; i < 14; ++i)
        dlg.FireTimer(CErrorDlg::kTimerCountdown);
    EXPECT_EQ(dlg.CountdownLine()->GetText(), L"This window closes in 1 s.");
    EXPECT_FALSE(dlg.ClosePosted());
    EXPECT_TRUE(dlg.isVisible());
    dlg.FireTimer(CErrorDlg::kTimerCountdown);
    EXPECT_TRUE(dlg.ClosePosted());
    EXPECT_FALSE(dlg.TimerActive(CErrorDlg::kTimerCountdown));
    QApplication::processEvents();
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(ResultDlgTest, AClickInTheTreePausesAndAFreshCountdownStartsLater)
{
    CErrorDlg dlg(nullptr, nullptr, kFail);
    dlg.show();
    QTest::mouseClick(dlg.ToggleButton(), Qt::LeftButton); // expanded: the tree shows
    dlg.FireTimer(CErrorDlg::kTimerPause);
    for (int i = 0; i < 5; ++i)
        dlg.FireTimer(CErrorDlg::kTimerCountdown);
    EXPECT_EQ(dlg.Seconds(), 10);
    QTest::mouseClick(dlg.Tree()->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
    EXPECT_TRUE(dlg.IsPaused());
    EXPECT_FALSE(dlg.TimerActive(CErrorDlg::kTimerCountdown));
    EXPECT_TRUE(dlg.TimerActive(CErrorDlg::kTimerPause));
    EXPECT_EQ(dlg.CountdownLine()->GetText(), L"");
    dlg.FireTimer(CErrorDlg::kTimerPause); // 10 seconds later
    EXPECT_FALSE(dlg.IsPaused());
    EXPECT_EQ(dlg.Seconds(), 15);
    EXPECT_TRUE(dlg.TimerActive(CErrorDlg::kTimerCountdown));
    EXPECT_FALSE(dlg.TimerActive(CErrorDlg::kTimerPause));
}

TEST_F(ResultDlgTest, WithTheUserLogWindowOpenNoCountdownStarts)
{
    QWidget userLog;
    userLog.setWindowTitle(QStringLiteral("User Log"));
    userLog.show();
    CErrorDlg dlg(nullptr, nullptr, kFail);
    dlg.show();
    EXPECT_FALSE(dlg.CountdownLine()->isVisible());
    EXPECT_FALSE(dlg.TimerActive(CErrorDlg::kTimerCountdown));
    // After a click the countdown comes all the same, 10 seconds later.
    QTest::mouseClick(dlg.Client(), Qt::LeftButton, {}, QPoint(2, 2));
    dlg.FireTimer(CErrorDlg::kTimerPause);
    EXPECT_TRUE(dlg.TimerActive(CErrorDlg::kTimerCountdown));
}

TEST_F(ResultDlgTest, CtrlDoubleClickCopiesTheCallerText)
{
    const std::wstring text = L"<detail status=\"0x3010\"/>";
    const std::list<OPERATION_ERROR_INFO> list{Op(L"A", kFail, L"", 0)};
    CDeviceErrorDlg dlg(&list, &text, nullptr);
    dlg.show();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::mouseDClick(dlg.Client(), Qt::LeftButton, {}, QPoint(2, 2)); // no Ctrl: nothing
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    QTest::mouseDClick(dlg.Client(), Qt::LeftButton, Qt::ControlModifier, QPoint(2, 2));
    EXPECT_EQ(QApplication::clipboard()->text().toStdWString(), text);

    CDeviceErrorDlg empty(&list, nullptr, nullptr);
    empty.show();
    QTest::mouseDClick(empty.Client(), Qt::LeftButton, Qt::ControlModifier, QPoint(2, 2));
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
}

// ---- Exports --------------------------------------------------------------------------------

TEST_F(ResultDlgTest, ModelessDialogIsGoneAfterItClosesAndModalReturns)
{
    const std::uint64_t code = kFail;
    ShowErrorSUIWnd(&code, false, nullptr);
    QPointer<CErrorDlg> shown;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<CErrorDlg *>(w); d && d->isVisible())
            shown = d;
    ASSERT_TRUE(shown);
    EXPECT_EQ(Lines(shown->Tree()), (std::vector<std::wstring>{L"0|Status: " + StatusText(code)}));
    shown->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());

    // Modal: the dialog lives on the export's stack; closing returns.
    RunModal([&] { ShowErrorSUIWnd(&code, true, nullptr); },
             [](CErrorDlg *dlg) { EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Error Information")); });
    // Its own countdown closes a modal dialog too.
    QTimer::singleShot(0, [] {
        if (auto *dlg = qobject_cast<CErrorDlg *>(QApplication::activeModalWidget()))
            for (int i = 0; i < 15; ++i)
                dlg->FireTimer(CErrorDlg::kTimerCountdown);
    });
    ShowErrorSUIWnd(&code, true, nullptr);
}

// A dialog that is opening shows the result of its first request once it is
// up, when the caller's call has returned: the result window fills its lines
// from its own copy of the rows and the text, not from what the caller's
// pointers name by then (changed here; freed in the client, where it read
// freed memory).
TEST_F(ResultDlgTest, AWindowShownOnceItsOpeningDialogIsUpReadsItsOwnCopyOfTheRows)
{
    class OpeningDialog : public CSUIDialog {
    public:
        OpeningDialog() : CSUIDialog(nullptr, ui::WS_CAPTION | ui::WS_SYSMENU) {}
        std::list<OPERATION_ERROR_INFO> rows{Op(L"GetWndParam", kFail, L"RT_PROCESSOR.p1", RT_PROCESSOR)};
        std::wstring text = L"the caller's text";

    protected:
        bool OnInitDialog() override
        {
            if (!CSUIDialog::OnInitDialog())
                return false;
            ShowErrorDeviceSUIWnd(kFail, &rows, &text, false, nullptr);
            rows.front().action = L"Changed";
            rows.front().oid = L"RT_PROCESSOR.gone";
            text = L"changed";
            return true;
        }
    };
    OpeningDialog dlg;
    dlg.show();
    QPointer<CDeviceErrorDlg> shown;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<CDeviceErrorDlg *>(w); d && d->isVisible())
            shown = d;
    ASSERT_TRUE(shown) << "no result window once the dialog is up";
    EXPECT_EQ(shown->parentWidget(), &dlg);
    const auto lines = Lines(shown->Tree());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], L"1|Device: Proc A GetWndParam Operation status: " + StatusText(kFail));
    shown->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());
}

TEST_F(ResultDlgTest, EmptyListsCopyTheTextOnlyWhenADialogShows)
{
    const std::wstring text = L"detail text";
    const std::list<OPERATION_ERROR_INFO> empty;
    // A non-zero code: the text is copied and the plain status dialog opens.
    QApplication::clipboard()->setText(QStringLiteral("operator's"));
    RunModal([&] { ShowErrorDeviceSUIWnd(kFail, &empty, &text, true, nullptr); },
             [&](CErrorDlg *dlg) {
                 EXPECT_EQ(qobject_cast<CDeviceErrorDlg *>(dlg), nullptr);
                 EXPECT_EQ(Lines(dlg->Tree()), (std::vector<std::wstring>{L"0|Status: " + StatusText(kFail)}));
             });
    EXPECT_EQ(QApplication::clipboard()->text().toStdWString(), text);

    // Code 0: nothing opens and the clipboard keeps what the operator copied.
    QApplication::clipboard()->setText(QStringLiteral("operator's"));
    ShowErrorDeviceSUIWnd(0, &empty, &text, false, nullptr);
    ShowErrorResSUIWnd(0, nullptr, &text, false, nullptr);
    ShowErrorWallSUIWnd(Code(0x10001, 0), nullptr, &text, false, nullptr);
    ShowErrorModeSUIWnd(0, nullptr, &text, nullptr, false, nullptr);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("operator's"));
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<CErrorDlg *>(w) && w->isVisible());

    // A null list counts as empty.
    RunModal([&] { ShowErrorWallSUIWnd(kFail, nullptr, nullptr, true, nullptr); },
             [](CErrorDlg *dlg) { EXPECT_EQ(qobject_cast<CWndErrorDlg *>(dlg), nullptr); });
}

TEST_F(ResultDlgTest, PerKindExportsShowTheirDialogs)
{
    std::list<WND_ERROR_INFO> walls(1);
    walls.front().oid = L"RT_WALL.w1";
    walls.front().status = kFail;
    RunModal([&] { ShowErrorWallSUIWnd(kFail, &walls, nullptr, true, nullptr); },
             [](CErrorDlg *dlg) {
                 ASSERT_NE(qobject_cast<CWndErrorDlg *>(dlg), nullptr);
                 EXPECT_EQ(Lines(dlg->Tree()).at(1), L"1|Wall: Hall wall Status: " + StatusText(kFail));
             });
    std::list<MODE_ERROR_INFO> modes(1);
    modes.front().wallid = L"RT_WALL.w1";
    modes.front().status = kFail;
    RunModal([&] { ShowErrorModeSUIWnd(kFail, &modes, nullptr, nullptr, true, nullptr); },
             [](CErrorDlg *dlg) {
                 ASSERT_NE(qobject_cast<CModeErrorDlg *>(dlg), nullptr);
                 // The same key, the mode dialog's own default.
                 EXPECT_EQ(Lines(dlg->Tree()).at(1), L"1|Display wall name: Hall wall Status: " + StatusText(kFail));
             });
}

// A detail the master had to cut (its last element <cut .../>) shows what it
// kept and a last line that says it was cut; a whole one has no such line.
TEST_F(ResultDlgTest, ACutDetailSaysSoBelowWhatItKept)
{
    const std::uint64_t noRight = Code(0x10001, 0x3002);
    std::list<MODE_ERROR_INFO> list(1);
    list.front().wallid = L"RT_WALL.w1";
    list.front().status = Code(0x10001, 1);
    list.front().close = {Wnd(noRight, {{L"RT_SIGNAL.s1", RT_SIGNAL}})};
    const std::wstring whole = L"<response><status>4294967297</status><record/></response>";
    const std::wstring cut = L"<response><status>4294967297</status><record/><cut kept=\"8388000\" of=\"9000000\"/>"
                             L"</response>";
    const std::wstring line = L"The master kept only a part of this result: the lines above are what it kept.";
    for (const auto &[text, marked] : {std::pair{whole, false}, std::pair{cut, true}}) {
        CModeErrorDlg dlg(&list, nullptr, &text, nullptr);
        const std::vector<std::wstring> lines = Shown(dlg);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back() == L"1|" + line, marked) << std::string(lines.back().begin(), lines.back().end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), L"3|Camera 1  Status: " + StatusText(noRight)), lines.end());
    }
}
