// The result dialogs against the real master with the demo wall: each
// refusal is made for real, its details fetched with the client protocol
// library's detail requests and shown through the library's exports; the
// dialogs' widgets are read while the modal dialog runs.
#include "CoreWallFixture.h"
#include "ResultTestSupport.h"
#include "UiTestSupport.h"

#include <QCL_LogBrowser/ResultMakers.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUITreeCtrl.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "master_client.h"

#include <algorithm>
#include <functional>
#include <future>

using namespace e2e;

namespace {

std::string E2eHex(std::uint64_t v)
{
    char b[32];
    std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(v));
    return b;
}

std::string E2eNarrow(const std::wstring &w) { return QString::fromStdWString(w).toStdString(); }

std::wstring Text(QTreeWidgetItem *item) { return item ? item->text(0).toStdWString() : L"<none>"; }

// Runs a modal export; inspect reads the dialog while it runs, then its
// Close button ends it.
void ShowModal(const std::function<void()> &call, const std::function<void(CErrorDlg *)> &inspect)
{
    EXPECT_TRUE(uitest::RunModal<CErrorDlg>(call, inspect, [](CErrorDlg *dlg) {
        QTest::mouseClick(dlg->CloseButton(), Qt::LeftButton);
    })) << "no modal result dialog ran";
}

class ResultDialogsE2E : public CoreWallE2E {
protected:
    void SetUp() override
    {
        uitest::App();
        uitest::LoadTestResultTexts(texts.path());
        ASSERT_NO_FATAL_FAILURE(CoreWallE2E::SetUp());
    }
    qsvtest::TempDir texts;
};

} // namespace

TEST_F(ResultDialogsE2E, ARefusedWindowOpenShowsTheWallTree)
{
    CREATE_WALL_WND_PARAM p;
    p.oid = kE2eWall;
    p.window.push_back(E2eWindow({5000, 0, 1920, 1080})); // outside the 3840 x 1080 wall
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
    std::wstring end;
    const std::uint64_t r = CreateMultiWndSTL({p}, out, end, kE2eWaitMs);
    const std::uint64_t refused = (std::uint64_t(0x10001) << 32) | 0x3010;
    ASSERT_FALSE(out.empty());
    ASSERT_FALSE(out.front().open.empty());
    EXPECT_EQ(out.front().open.front().status, refused) << E2eHex(out.front().open.front().status);
    ASSERT_FALSE(end.empty());

    std::list<WND_ERROR_INFO> details;
    std::wstring detailText;
    ASSERT_EQ(GetWndErrorInfoSTL(end, details, kE2eWaitMs, &detailText), Master(0));
    ASSERT_FALSE(details.empty()) << E2eNarrow(detailText);

    ShowModal([&] { ShowErrorWallSUIWnd(r, &details, &detailText, true, nullptr); }, [&](CErrorDlg *dlg) {
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Error Information"));
        CSUITreeCtrl *tree = dlg->Tree();
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        QTreeWidgetItem *root = tree->topLevelItem(0);
        EXPECT_EQ(Text(root), L"Window operation");
        ASSERT_GE(root->childCount(), 1);
        QTreeWidgetItem *wall = root->child(0);
        EXPECT_EQ(Text(wall).rfind(L"Wall: Demo wall Status: ", 0), 0u) << Text(wall);
        ASSERT_GE(wall->childCount(), 1) << E2eNarrow(detailText);
        QTreeWidgetItem *window = wall->child(0);
        EXPECT_EQ(Text(window).rfind(L"Demo input 5  Status: ", 0), 0u) << Text(window);
        EXPECT_EQ(Text(window), L"Demo input 5  Status: " + uitest::StatusText(refused));
        EXPECT_EQ(dlg->Summary()->toPlainText().toStdWString(), uitest::AfterArrow(uitest::StatusText(refused)));
        EXPECT_EQ(dlg->Summary()->toPlainText().toStdWString(), L"Window-->The window lies outside the wall");
        // ▼ opens the tree, ▲ closes it again.
        EXPECT_TRUE(dlg->IsCollapsed());
        QTest::mouseClick(dlg->ToggleButton(), Qt::LeftButton);
        EXPECT_FALSE(dlg->IsCollapsed());
        EXPECT_TRUE(tree->isVisible());
        QTest::mouseClick(dlg->ToggleButton(), Qt::LeftButton);
        EXPECT_TRUE(dlg->IsCollapsed());
        EXPECT_FALSE(tree->isVisible());
    });
}

// A signal no road leads from to the demo wall (no processor input is fed
// by it) gets one reason whether it is dropped onto a free cell or onto a
// window: no road, with the signal named on its line, never "close a
// window". The window it was dropped onto keeps the demo signal.
TEST_F(ResultDialogsE2E, ASignalWithoutARoadGetsTheSameReasonOnAFreeCellAndOnAWindow)
{
    const std::wstring unlinked = L"RT_SIGNAL.e2e-unlinked";
    auto signal = std::make_shared<SIGNAL_RESOURCE>();
    signal->oid = unlinked;
    signal->type = RT_SIGNAL;
    signal->name = L"Unlinked input";
    signal->model = L"HDMI";
    signal->output = demo::kSignalOutput;
    const TVK_RES_TYPE signalType = RT_SIGNAL;
    std::wstring end;
    ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {signal}, end, kE2eWaitMs), Master(0));

    // On a free cell.
    CREATE_WALL_WND_PARAM p;
    p.oid = kE2eWall;
    p.window.push_back(E2eWindow({1920, 0, 1920, 1080}, 2, unlinked));
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
    end.clear();
    CreateMultiWndSTL({p}, out, end, kE2eWaitMs);
    ASSERT_FALSE(out.empty());
    ASSERT_FALSE(out.front().open.empty());
    // The finder's "no road" (its text, with the shipped tables, is "No road
    // leads from this signal to the wall: ..."; this program loads short ones).
    const std::uint64_t noRoad = out.front().open.front().status;
    EXPECT_EQ(noRoad, (std::uint64_t{0x80001} << 32) | 0x1003) << E2eHex(noRoad);
    {
        // Its window's record carries the road asked for: its line names the signal.
        std::list<WND_ERROR_INFO> opened;
        std::wstring openedText;
        ASSERT_EQ(GetWndErrorInfoSTL(end, opened, kE2eWaitMs, &openedText), Master(0));
        ASSERT_FALSE(opened.empty());
        ASSERT_FALSE(opened.front().window.empty()) << E2eNarrow(openedText);
        const auto &w = opened.front().window.front().window;
        ASSERT_TRUE(w && !w->spathroad.empty()) << E2eNarrow(openedText);
        EXPECT_EQ(w->spathroad.front().src.oid, unlinked);
    }

    // Onto a window of the demo signal.
    const std::uint32_t handle = OpenE2eWindow({0, 0, 1920, 1080});
    ASSERT_NE(handle, 0u);
    std::wstring replaceEnd;
    const std::uint64_t r =
        ReplacedWndSTL(kE2eWall, static_cast<std::int32_t>(handle), unlinked, replaceEnd, kE2eWaitMs, false);
    EXPECT_EQ(r, noRoad) << E2eHex(r);
    ASSERT_FALSE(replaceEnd.empty());
    std::list<WND_ERROR_INFO> details;
    std::wstring detailText;
    ASSERT_EQ(GetWndErrorInfoSTL(replaceEnd, details, kE2eWaitMs, &detailText), Master(0));
    ASSERT_FALSE(details.empty()) << E2eNarrow(detailText);
    ShowModal([&] { ShowErrorWallSUIWnd(r, &details, &detailText, true, nullptr); }, [&](CErrorDlg *dlg) {
        std::vector<std::wstring> lines;
        std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
            lines.push_back(Text(item));
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i));
        };
        for (int i = 0; i < dlg->Tree()->topLevelItemCount(); ++i)
            walk(dlg->Tree()->topLevelItem(i));
        auto shows = [&](const std::wstring &part) {
            return std::any_of(lines.begin(), lines.end(),
                               [&](const std::wstring &l) { return l.find(part) != std::wstring::npos; });
        };
        std::wstring all;
        for (const auto &l : lines)
            all += l + L"\n";
        // The window's line names the signal and says why; the line below
        // it names the signal with the step that failed.
        EXPECT_TRUE(shows(L"Unlinked input  Status: " + uitest::StatusText(noRoad)))
            << E2eNarrow(all) << E2eNarrow(detailText);
        EXPECT_TRUE(shows(L"Unlinked input")) << E2eNarrow(all) << E2eNarrow(detailText);
        EXPECT_FALSE(shows(uitest::StatusText(Master(0x3007)))) << E2eNarrow(all);
    });
    std::list<TVK_WINDOW> windows;
    ASSERT_EQ(EnumWallWndSTL(kE2eWall, windows, 0, kE2eWaitMs), Master(0));
    auto it = std::find_if(windows.begin(), windows.end(), [&](const TVK_WINDOW &w) { return w.handle == handle; });
    ASSERT_NE(it, windows.end());
    ASSERT_FALSE(it->spathroad.empty());
    EXPECT_EQ(it->spathroad.front().src.oid, kE2eSignal);
}

// The demo signal made a single-window ("DIST") signal: a second window of
// it is refused, and the result window's wall line gives the shipped reason
// (one window at a time, one is shown already), never a silent nothing.
TEST_F(ResultDialogsE2E, ASecondWindowOfASingleWindowSignalSaysWhyItWasNotOpened)
{
    auto dist = demo::SignalRecord(kE2eSignal);
    dist->model = L"DIST";
    const TVK_RES_TYPE signalType = RT_SIGNAL;
    std::wstring end;
    ASSERT_EQ(UpdateResourceSTL_s(&signalType, L"", {dist}, end, kE2eWaitMs), Master(0));
    ASSERT_NE(OpenE2eWindow({0, 0, 1920, 1080}), 0u);

    CREATE_WALL_WND_PARAM p;
    p.oid = kE2eWall;
    p.window.push_back(E2eWindow({1920, 0, 1920, 1080}));
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
    end.clear();
    const std::uint64_t r = CreateMultiWndSTL({p}, out, end, kE2eWaitMs);
    EXPECT_EQ(r, Master(1)) << E2eHex(r);
    ASSERT_FALSE(end.empty());
    std::list<WND_ERROR_INFO> details;
    std::wstring detailText;
    ASSERT_EQ(GetWndErrorInfoSTL(end, details, kE2eWaitMs, &detailText), Master(0));
    ASSERT_EQ(details.size(), 1u) << E2eNarrow(detailText);

    // The texts the client ships, read back to the tests' own afterwards.
    LoadCodeTexts(PLEXA_RUNTIME_DIR L"/errorcode", PLEXA_RUNTIME_DIR L"/warncode", L"en");
    const std::wstring reason = uitest::StatusText(Master(0x3015));
    EXPECT_NE(reason.find(L"only one window at a time"), std::wstring::npos) << E2eNarrow(reason);
    ShowModal([&] { ShowErrorWallSUIWnd(r, &details, &detailText, true, nullptr); }, [&](CErrorDlg *dlg) {
        QTreeWidgetItem *root = dlg->Tree()->topLevelItem(0);
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->childCount(), 1);
        EXPECT_EQ(Text(root->child(0)), L"Wall: Demo wall Status: " + reason) << E2eNarrow(detailText);
    });
    uitest::LoadTestResultTexts(texts.path());
}

TEST_F(ResultDialogsE2E, ARefusedResourceChangeNamesTheResource)
{
    // Adding the demo signal a second time is the database's refusal.
    const TVK_RES_TYPE type = RT_SIGNAL;
    std::wstring end;
    const std::uint64_t r = AddResourceSTL_s(&type, L"", {demo::SignalRecord(kE2eSignal)}, end, kE2eWaitMs);
    ASSERT_NE(r & 0xFFFFFFFF, 0u);
    std::list<RESOURCE_ERROR_INFO> details;
    std::wstring detailText;
    ASSERT_EQ(GetResourceErrorInfoSTL(end, details, kE2eWaitMs, &detailText), Master(0));
    ASSERT_EQ(details.size(), 1u) << E2eNarrow(detailText);
    ShowModal([&] { ShowErrorResSUIWnd(r, &details, &detailText, true, nullptr); }, [&](CErrorDlg *dlg) {
        QTreeWidgetItem *root = dlg->Tree()->topLevelItem(0);
        EXPECT_EQ(Text(root), L"Resource operation");
        ASSERT_EQ(root->childCount(), 1);
        EXPECT_EQ(Text(root->child(0)), L"Resource: Demo input 5 Status: " + uitest::StatusText(details.front().status));
    });
}

TEST_F(ResultDialogsE2E, AMissingModeAndAMissingDeviceShowTheirResults)
{
    std::wstring end;
    const std::uint64_t r = ApplyModeSTL(L"RT_MODE.e2e-none", end, kE2eWaitMs, nullptr);
    EXPECT_EQ(r, Master(1));
    std::list<MODE_ERROR_INFO> modes;
    std::wstring modeText;
    ASSERT_EQ(GetModeErrorInfoSTL(end, modes, kE2eWaitMs, &modeText), Master(0));
    ASSERT_EQ(modes.size(), 1u);
    const std::uint64_t notFound = Master(0x2006);
    EXPECT_EQ(modes.front().status, notFound);
    ShowModal([&] { ShowErrorModeSUIWnd(r, &modes, &modeText, nullptr, true, nullptr); }, [&](CErrorDlg *dlg) {
        QTreeWidgetItem *root = dlg->Tree()->topLevelItem(0);
        EXPECT_EQ(Text(root), L"Execution mode result");
        ASSERT_EQ(root->childCount(), 1);
        EXPECT_EQ(Text(root->child(0)), L"Display wall does not exist");
        EXPECT_EQ(dlg->SummaryText(), L"Mode-->The mode does not exist");
    });

    // A device option for a device the wall does not have.
    std::set<std::wstring> names;
    end.clear();
    const std::uint64_t d = EnumDeviceOption(L"", L"RT_PROCESSOR.none", RT_PROCESSOR, L"", L"", names, kE2eWaitMs, end, nullptr);
    ASSERT_EQ(d, Master(0x2013));
    std::list<OPERATION_ERROR_INFO> devices;
    std::wstring deviceText;
    if (!end.empty())
        GetErrorInfoSTL(end, devices, kE2eWaitMs, &deviceText);
    ShowModal([&] { ShowErrorDeviceSUIWnd(d, &devices, &deviceText, true, nullptr); }, [&](CErrorDlg *dlg) {
        EXPECT_EQ(dlg->SummaryText(), L"Device-->The device does not exist");
        const auto lines = dlg->Tree()->findItems(QStringLiteral("does not exist"), Qt::MatchContains | Qt::MatchRecursive);
        EXPECT_FALSE(lines.isEmpty());
    });
}

TEST_F(ResultDialogsE2E, ALostConnectionAndARefusedLoginGiveTheClientsTexts)
{
    // A refused login first, while the master still answers.
    MASTER_SYSTEM_INFO reply;
    const std::uint64_t login = Login2Server(L"admin", L"not the password", L"e2e", &reply);
    ASSERT_NE(login & 0xFFFFFFFF, 0u);
    ShowModal([&] { ShowErrorSUIWnd(&login, true, nullptr); }, [&](CErrorDlg *dlg) {
        EXPECT_EQ(Text(dlg->Tree()->topLevelItem(0)), L"Status: " + uitest::StatusText(login));
        EXPECT_EQ(dlg->SummaryText(), uitest::AfterArrow(uitest::StatusText(login)));
    });

    // The master stops in the middle of a request: the library ends it with
    // the lost connection.
    ASSERT_TRUE(master.Stop());
    auto waiting = std::async(std::launch::async, []() -> std::uint64_t {
        std::wstring text;
        const std::uint64_t r = Request(0x1001, L"", 60000, &text);
        if (r != MakeResult(kModuleProtocol, 0))
            return r;
        const auto open = text.find(L"<status>"), close = text.find(L"</status>");
        return open == std::wstring::npos ? ~0ull : std::stoull(text.substr(open + 8, close - open - 8));
    });
    ASSERT_EQ(waiting.wait_for(30s), std::future_status::ready);
    const std::uint64_t lost = waiting.get();
    EXPECT_EQ(lost, kLost) << E2eHex(lost);
    ShowModal([&] { ShowErrorSUIWnd(&lost, true, nullptr); }, [&](CErrorDlg *dlg) {
        EXPECT_EQ(dlg->SummaryText(), L"Connection-->The connection to the master was lost");
        EXPECT_EQ(Text(dlg->Tree()->topLevelItem(0)), L"Status: " + uitest::StatusText(lost));
    });
    master.Signal(SIGCONT);
}

namespace {

// An operator (priority 1, no right over the administrator's windows) and a
// mode that clears every display window of the demo wall and opens the demo
// signal on its left half.
class OperatorModeResultE2E : public ResultDialogsE2E {
protected:
    void BeforeMasterStarts() override { master.seedSql = qsvtest::SeedUserSql("operator", "pw-operator", true); }
};

std::vector<std::wstring> TreeLines(CSUITreeCtrl *tree)
{
    std::vector<std::wstring> lines;
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
        lines.push_back(Text(item));
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i));
    return lines;
}

std::size_t Occurrences(const std::wstring &text, const std::wstring &part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::wstring::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

} // namespace

// The administrator holds eight windows of the demo signal; the operator's
// mode leaves each (no right) and does not open its own. The result's detail
// (far over 4 KiB, a line and a road per window) comes back whole from the
// user log: the result window shows a line per window, and the log's
// rendering of the same detail names each window, with no line saying it
// was cut and nothing labelled a client program.
TEST_F(OperatorModeResultE2E, AModeResultOverFourKilobytesShowsEveryWindowLine)
{
    constexpr int kWindows = 8;
    for (int i = 0; i < kWindows; ++i)
        ASSERT_NE(OpenE2eWindow({(i % 4) * 960, (i / 4) * 540, 960, 540}), 0u) << "window " << i;
    auto mode = demo::ModeRecord(L"RT_MODE.e2e-clear", kE2eWall, kE2eSignal, L"clear", {{0, 0, 1920, 1080}});
    const TVK_RES_TYPE modeType = RT_MODE;
    std::wstring end;
    ASSERT_EQ(AddResourceSTL_s(&modeType, L"", {mode}, end, kE2eWaitMs), Master(0));

    qsvtest::MasterClient op;
    ASSERT_TRUE(op.Connect(master.port));
    ASSERT_EQ(*op.Login("operator", "pw-operator").status, Master(0));
    const qsvtest::Reply r = op.Request(
        0x3009, "<request version=\"1\"><record><item>RT_MODE.e2e-clear</item></record></request>", kE2eWaitMs);
    ASSERT_TRUE(r.status) << r.xml;
    ASSERT_NE(*r.status, Master(0)) << r.xml;
    const auto at = r.xml.find("<end>"), to = r.xml.find("</end>");
    ASSERT_TRUE(at != std::string::npos && to != std::string::npos) << r.xml;
    const std::wstring stamp = QString::fromStdString(r.xml.substr(at + 5, to - at - 5)).toStdWString();

    // What the result window is given: the detail the user log kept.
    std::list<MODE_ERROR_INFO> modes;
    std::wstring detailText;
    ASSERT_EQ(GetModeErrorInfoSTL(stamp, modes, kE2eWaitMs, &detailText), Master(0));
    RecordProperty("detail_chars", static_cast<int>(detailText.size()));
    EXPECT_GT(detailText.size(), 4096u) << "the premise: a detail past the old bound";
    EXPECT_EQ(detailText.find(L"<cut "), std::wstring::npos) << "kept whole";
    ASSERT_EQ(modes.size(), 1u) << E2eNarrow(detailText.substr(0, 2000));
    const std::wstring signalName = L"Demo input 5";
    ShowModal([&] { ShowErrorModeSUIWnd(*r.status, &modes, &detailText, nullptr, true, nullptr); },
              [&](CErrorDlg *dlg) {
                  std::size_t named = 0;
                  std::wstring all;
                  for (const std::wstring &line : TreeLines(dlg->Tree())) {
                      named += line.find(signalName) != std::wstring::npos ? 1 : 0;
                      all += line + L"\n";
                  }
                  EXPECT_EQ(named, std::size_t(kWindows + 1)) << "a line per window left alone, and the mode's own: "
                                                             << E2eNarrow(all);
              });

    // The user log's rendering of the same row.
    const std::wstring rendered = logbrowser::RenderLogDetail(L"COMMAND_APPLY_MODE", detailText);
    EXPECT_EQ(Occurrences(rendered, signalName), std::size_t(kWindows + 1)) << E2eNarrow(rendered);
    EXPECT_EQ(rendered.find(L"Client program"), std::wstring::npos) << E2eNarrow(rendered);
    EXPECT_EQ(rendered.find(L"was cut"), std::wstring::npos) << E2eNarrow(rendered);
}
