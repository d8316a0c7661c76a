// The window roads that start at the wall (a signal dropped onto a free cell,
// a signal dropped onto a window, a window dragged, a matrix input dropped
// onto a free cell or a window) with each hop made to fail in turn: the
// master or the matrix plug-in refuses, the device simulator is gone, the
// processor stays silent (on a steady link, or after its link was made
// again) or the matrix does (its link kept, nothing taken), the master's
// database refuses to write. Per case the test reads the three things the
// operator and the auditor rely on: the result window the client shows (the
// real dialog, its lines read while it runs, the status words in the shipped
// English texts and once per road in the shipped Chinese ones; the dialog's
// frame words are its built-in English, the library's language tables not
// being loaded here), the master's user log row of the request, and that
// nothing looks done (no window, no move, no new signal, nothing the
// simulators received). A hop the road does not report is shown carried out.
#include "SignalE2EFixture.h"

#include "canvas/CanvasPrompts.h"
#include "MatrixSimulator.h"
#include "ResultTestSupport.h"
#include "RoadFailures.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_LogBrowser/ResultMakers.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUITreeCtrl.h>

#include <plexa_sqlite/CppSQLite3.h>

#include <QMouseEvent>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <type_traits>
#include <string>
#include <vector>

namespace {

using namespace signale2e;

std::string Narrow(const std::wstring &w) { return QString::fromStdWString(w).toStdString(); }

// The user-log window's texts (module "DULUI"), as the client has them
// loaded, for the test that reads a mode's log entry as that window shows
// it. Loaded once before any test runs (texts cannot be dropped one module
// at a time), so every test finds the same texts whatever the order.
class LogWindowTexts : public ::testing::Environment {
public:
    void SetUp() override { LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", L"DULUI"); }
};
[[maybe_unused]] ::testing::Environment *const kLogWindowTexts =
    ::testing::AddGlobalTestEnvironment(new LogWindowTexts);

std::string Hex(std::uint64_t v)
{
    char b[32];
    std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(v));
    return b;
}

// Where the request fails.
// DeviceSilent: the link stays as it was and the processor stops answering;
// SilentAfterReconnect: the link drops, the driver connects again, and the
// processor answers nothing from then on.
enum class Hop { MasterRefuses, PlugInRefuses, DeviceGone, DeviceSilent, SilentAfterReconnect, StoreRefuses };

const char *HopName(Hop h)
{
    switch (h) {
    case Hop::MasterRefuses:
        return "MasterRefuses";
    case Hop::PlugInRefuses:
        return "PlugInRefuses";
    case Hop::DeviceGone:
        return "DeviceGone";
    case Hop::DeviceSilent:
        return "DeviceSilent";
    case Hop::SilentAfterReconnect:
        return "SilentAfterReconnect";
    case Hop::StoreRefuses:
        return "StoreRefuses";
    }
    return "?";
}

// What one result window showed.
struct Shown {
    std::uint64_t code = 0;
    std::vector<std::wstring> lines;   // the top line, then the detail tree depth first
    std::vector<std::wstring> chinese; // the same in the shipped Chinese texts
};

bool HasLine(const std::vector<std::wstring> &lines, const std::wstring &part)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::wstring &l) { return l.find(part) != std::wstring::npos; });
}

class RoadFailuresE2E : public SignalE2E {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SignalE2E::SetUp());
        LoadShippedTexts(L"en");
        // Both roads' result windows: the signal pane's (drops) and the
        // canvas's (moves). Each runs the real dialog on what it was given.
        signalcommon::ReplaceWndErrorWindow(
            [this](std::uint64_t code, const std::list<WND_ERROR_INFO> &items) { Show(code, items); });
        wallview::CanvasPrompts::Instance().SetWndErrors(
            [this](std::uint64_t code, const std::list<WND_ERROR_INFO> &items) { Show(code, items); });
        wallview::CanvasPrompts::Instance().SetDeviceErrors(
            [this](std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &items) { Show(code, items); });
        ASSERT_TRUE(TreeHas(QStringLiteral("Second input")));
        // The master has seen the processor's link come up (the fixture
        // waited for the driver's layout read after it).
        ASSERT_TRUE(Spin([&] { return LinkUps() >= 1; }, 20000)) << master.service->Output();
    }
    void TearDown() override
    {
        wallview::CanvasPrompts::Instance().SetWndErrors({});
        wallview::CanvasPrompts::Instance().SetDeviceErrors({});
        refusal.reset();
        sim.SetSilent(false);
        SignalE2E::TearDown();
        LoadShippedTexts(L"en");
    }
    static void LoadShippedTexts(const wchar_t *language)
    {
        LoadCodeTexts(PLEXA_RUNTIME_DIR L"/errorcode", PLEXA_RUNTIME_DIR L"/warncode", language);
    }
    // The real result window on what the client was given, read while it
    // runs; with `chinese` set it runs a second time in the shipped Chinese
    // texts (the lines kept apart).
    template <class Item> void Show(std::uint64_t code, const std::list<Item> &items)
    {
        Shown s;
        s.code = code;
        s.lines = Run(code, items);
        if (chinese) {
            LoadShippedTexts(L"chs");
            s.chinese = Run(code, items);
            LoadShippedTexts(L"en");
        }
        shown.push_back(std::move(s));
    }
    template <class Item> std::vector<std::wstring> Run(std::uint64_t code, const std::list<Item> &items)
    {
        std::vector<std::wstring> lines;
        const bool ran = uitest::RunModal<CErrorDlg>(
            [&] {
                if constexpr (std::is_same_v<Item, WND_ERROR_INFO>)
                    ShowErrorWallSUIWnd(code, &items, nullptr, true, nullptr);
                else if constexpr (std::is_same_v<Item, MODE_ERROR_INFO>)
                    ShowErrorModeSUIWnd(code, &items, nullptr, nullptr, true, nullptr);
                else
                    ShowErrorDeviceSUIWnd(code, &items, nullptr, true, nullptr);
            },
            [&](CErrorDlg *dlg) {
                lines.push_back(dlg->SummaryText());
                std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
                    lines.push_back(item->text(0).toStdWString());
                    for (int i = 0; i < item->childCount(); ++i)
                        walk(item->child(i));
                };
                for (int i = 0; i < dlg->Tree()->topLevelItemCount(); ++i)
                    walk(dlg->Tree()->topLevelItem(i));
            },
            [](CErrorDlg *dlg) { QTest::mouseClick(dlg->CloseButton(), Qt::LeftButton); });
        EXPECT_TRUE(ran) << "no result window ran for " << Hex(code);
        return lines;
    }
    std::string ShownText() const
    {
        std::string out;
        for (const auto &s : shown) {
            out += Hex(s.code) + "\n";
            for (const auto &l : s.lines)
                out += "  " + Narrow(l) + "\n";
            for (const auto &l : s.chinese)
                out += "  " + Narrow(l) + "\n";
        }
        return out;
    }
    // The failed rows of the master's user log: action and status.
    std::vector<std::pair<std::wstring, std::uint64_t>> FailedRows()
    {
        QUERY_USERLOG_PARAM q;
        q.maxcount = 10000;
        QUERYUSERLOGRESULT r;
        std::wstring end;
        EXPECT_EQ(QueryUserlogSTL(q, &r, e2e::kE2eWaitMs, &end) & 0xFFFFFFFFu, 0u);
        std::vector<std::pair<std::wstring, std::uint64_t>> out;
        for (const auto &row : r.log)
            if (row && (row->status & 0xFFFFFFFFu) != 0)
                out.emplace_back(row->action, row->status);
        return out;
    }
    // The master's database refuses every write of the walls' window lists
    // (the record of the windows it reopens at its next start) until the
    // case ends.
    void RefuseWindowListWrites()
    {
        refusal.emplace(uitest::ResourceDb(master.dir.path()), "BEFORE INSERT ON RT_TEMP_WINDOWS");
        ASSERT_TRUE(refusal->Ok()) << refusal->Error();
    }
    void Fail(Hop hop)
    {
        switch (hop) {
        case Hop::MasterRefuses:
        case Hop::PlugInRefuses:
            break; // the case's own request or records are what is refused
        case Hop::DeviceGone:
            ASSERT_TRUE(StopProcessorAndWaitForTheDrop()) << "the driver never saw the simulator go";
            break;
        case Hop::DeviceSilent:
            sim.SetSilent(true);
            break;
        case Hop::SilentAfterReconnect:
            ASSERT_NO_FATAL_FAILURE(DropLinkAndWaitForItAgain());
            sim.SetSilent(true);
            break;
        case Hop::StoreRefuses:
            ASSERT_NO_FATAL_FAILURE(RefuseWindowListWrites());
            break;
        }
    }
    // How often the master's log says the processor's link came up.
    std::size_t LinkUps() const
    {
        const std::string out = master.service->Output();
        std::size_t n = 0;
        for (auto at = out.find("link up"); at != std::string::npos; at = out.find("link up", at + 1))
            ++n;
        return n;
    }
    // The simulator drops the master's connection; the driver connects again.
    void DropLinkAndWaitForItAgain()
    {
        const std::size_t before = LinkUps();
        sim.DropConnections();
        ASSERT_TRUE(Spin([&] { return LinkUps() > before; }, 20000)) << master.service->Output();
    }
    std::unique_ptr<QMimeData> DataOf(const std::wstring &id)
    {
        std::shared_ptr<TVK_RESOURCE> r;
        EXPECT_TRUE(FindLocalResourceByID(RT_SIGNAL, id, r));
        auto list = std::make_shared<CResourceDragData::List>();
        if (r)
            list->push_back(r);
        return std::make_unique<CResourceDragData>(DragFormat(), RT_SIGNAL, list);
    }
    // A drop as the operator makes it; the posted drop reaches the pane and
    // its worker ends.
    void DropAt(const std::wstring &signal, QPoint p)
    {
        auto data = DataOf(signal);
        SendDragAndDrop(canvas, data.get(), p);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(Spin([&] { return !Pane()->Worker().Busy(); }, 40000));
    }
    static void Mouse(QWidget *w, QEvent::Type type, QPoint p)
    {
        const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), b,
                      type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(Qt::LeftButton),
                      Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    // The window dragged one unit to the left, as the operator drags it.
    static void DragOneUnitLeft(wallview::CTVKWnd *w, int cellWidth)
    {
        const QPoint mid(w->width() / 2, w->height() / 2);
        const QPoint to = mid - QPoint(cellWidth, 0);
        Mouse(w, QEvent::MouseButtonPress, mid);
        Mouse(w, QEvent::MouseMove, (mid + to) / 2);
        Mouse(w, QEvent::MouseMove, to);
        Mouse(w, QEvent::MouseButtonRelease, to);
    }
    std::uint32_t OpenOnUnit01()
    {
        const std::uint32_t handle = e2e::OpenE2eWindow({1920, 0, 1920, 1080});
        EXPECT_NE(handle, 0u);
        EXPECT_TRUE(Spin([&] { return canvas->FindWnd(handle) && canvas->FindWnd(handle)->isVisible(); }));
        return handle;
    }

    std::vector<Shown> shown;
    bool chinese = false;
    std::optional<uitest::StoreRefusal> refusal;
};

// What a case expects: the request fails and the client says why, or the
// hop's failure is one the road does not report (the request is carried out).
enum class Outcome { Refused, NotReported };

struct RoadCase {
    Hop hop;
    Outcome outcome;
    std::uint64_t status = 0;        // the window's line (Refused)
    const wchar_t *words = nullptr;  // the shipped English words of that status
    const wchar_t *chinese = nullptr; // non-null: the Chinese words, the window shown in Chinese too
    const wchar_t *lineWords = nullptr; // the window line's own words, where the device's are on the line below
};

std::string CaseName(const ::testing::TestParamInfo<RoadCase> &info) { return HopName(info.param.hop); }

constexpr std::uint64_t kNoRoad = 0x8000100001003ull;      // the finder: no road from the signal to the wall
constexpr std::uint64_t kNotConnected = 0x2000100001005ull; // the processor driver: not connected
constexpr std::uint64_t kTimedOut = 0x2000100001002ull;     // the processor driver: no answer in time
constexpr std::uint64_t kSomeItems = 0x1000100000001ull;    // the master: some items were not carried out
constexpr std::uint64_t kMatrixOffline = 0x1000100001005ull; // the master: the device is off line
constexpr std::uint64_t kLocked = 0x1000100003000ull;       // the master: the window is locked
constexpr std::uint64_t kMoveRefused = 0x1000100003009ull;  // the master: the request refused, its windows put back

class RoadE2E : public RoadFailuresE2E, public ::testing::WithParamInterface<RoadCase> {
protected:
    // The checks of a refused request: the client's words on the line of
    // the window (and the device), the master's user log row of `command`
    // with the request's result.
    void ExpectRefused(const RoadCase &c, const std::wstring &signalName, const wchar_t *command,
                       const std::vector<std::pair<std::wstring, std::uint64_t>> &rowsBefore)
    {
        ASSERT_TRUE(Spin([&] { return !shown.empty(); }, 40000)) << HopName(c.hop) << ": no result window";
        const Shown &s = shown.front();
        EXPECT_EQ(shown.size(), 1u) << ShownText();
        EXPECT_EQ(s.code, kSomeItems) << ShownText();
        // C: the window's line names the signal and says why, in the shipped words.
        EXPECT_TRUE(HasLine(s.lines, signalName + L"  Status: " + uitest::StatusText(c.status))) << ShownText();
        EXPECT_TRUE(HasLine(s.lines, c.words)) << ShownText();
        if (c.lineWords) {
            EXPECT_TRUE(HasLine(s.lines, signalName + L"  Status: ") && HasLine(s.lines, c.lineWords)) << ShownText();
        }
        if (c.chinese) {
            EXPECT_TRUE(HasLine(s.chinese, c.chinese)) << ShownText();
            EXPECT_FALSE(HasLine(s.chinese, c.words)) << ShownText();
        }
        // L: the user log's row of the request, with its result.
        const auto rows = FailedRows();
        ASSERT_GT(rows.size(), rowsBefore.size());
        const std::vector<std::pair<std::wstring, std::uint64_t>> added(rows.begin() + std::ptrdiff_t(rowsBefore.size()),
                                                                        rows.end());
        EXPECT_NE(std::find(added.begin(), added.end(), std::make_pair(std::wstring(command), s.code)), added.end())
            << Narrow(added.front().first) << " " << Hex(added.front().second);
    }
    // The checks of a hop the road does not report: no result window; a
    // window list the database refused is named in the master's own log.
    void ExpectNotReported(const RoadCase &c)
    {
        SettleEvents();
        EXPECT_TRUE(shown.empty()) << ShownText();
        if (c.hop == Hop::StoreRefuses) {
            EXPECT_TRUE(Spin([&] {
                return master.service->Output().find("the windows of wall RT_WALL.e2e were not saved") !=
                       std::string::npos;
            })) << "the refused write is not in the master's log";
        }
    }
    void SettleEvents()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // A press and release on the window: the canvas brings it to the front
    // (the simulator gets "<Torb"), so that the next drag sends the move at once.
    void BringToFront(std::uint32_t handle)
    {
        wallview::CTVKWnd *w = canvas->FindWnd(handle);
        ASSERT_NE(w, nullptr);
        const std::size_t raised = SimCount("<Torb,");
        const QPoint mid(w->width() / 2, w->height() / 2);
        Mouse(w, QEvent::MouseButtonPress, mid);
        Mouse(w, QEvent::MouseButtonRelease, mid);
        ASSERT_TRUE(Spin([&] { return SimCount("<Torb,") > raised; }));
        ASSERT_TRUE(Spin([&] {
            wallview::CTVKWnd *now = canvas->FindWnd(handle);
            return now && (now->Record().style & wallview::WS_BRING_TO_FRONT) != 0;
        }));
        SettleEvents();
    }
};

// ---- Open a window of a signal: a signal dropped onto a free cell --------------------------

class OpenRoadE2E : public RoadE2E {};

TEST_P(OpenRoadE2E, ADropOnAFreeCellThatFailsSaysWhyIsLoggedAndOpensNothing)
{
    const RoadCase c = GetParam();
    chinese = c.chinese != nullptr;
    std::wstring signal = e2e::kE2eSignal, name = L"Demo input 5";
    if (c.hop == Hop::MasterRefuses) {
        // A signal no road leads from to the wall: the master refuses it.
        auto unlinked = std::make_shared<SIGNAL_RESOURCE>();
        unlinked->oid = L"RT_SIGNAL.e2e-unlinked";
        unlinked->type = RT_SIGNAL;
        unlinked->name = name = L"Unlinked input";
        unlinked->model = L"HDMI";
        unlinked->output = demo::kSignalOutput;
        const TVK_RES_TYPE signalType = RT_SIGNAL;
        std::wstring end;
        ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {unlinked}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
        ASSERT_TRUE(TreeHas(QStringLiteral("Unlinked input")));
        signal = unlinked->oid;
    }
    const auto rowsBefore = FailedRows();
    const std::size_t opens = SimCount("<open,");
    ASSERT_NO_FATAL_FAILURE(Fail(c.hop));
    ASSERT_NO_FATAL_FAILURE(DropAt(signal, UnitCentre(0)));
    if (c.outcome == Outcome::NotReported) {
        // The window opens and nothing says otherwise.
        ASSERT_TRUE(Spin([&] { return canvas->Windows().size() == 1; })) << ShownText();
        EXPECT_TRUE(Spin([&] { return SimCount("<open,") == opens + 1; }));
        ExpectNotReported(c);
        return;
    }
    ASSERT_NO_FATAL_FAILURE(ExpectRefused(c, name, L"COMMAND_CREATE_WINDOW", rowsBefore));
    // N: no window on the canvas nor on the master, nothing sent to the processor.
    SettleEvents();
    EXPECT_TRUE(canvas->Windows().empty());
    std::list<TVK_WINDOW> windows;
    ASSERT_EQ(EnumWallWndSTL(e2e::kE2eWall, windows, 0, e2e::kE2eWaitMs), qsvtest::Master(0));
    EXPECT_TRUE(windows.empty());
    EXPECT_EQ(SimCount("<open,"), opens);
}

INSTANTIATE_TEST_SUITE_P(
    Hops, OpenRoadE2E,
    ::testing::Values(RoadCase{Hop::MasterRefuses, Outcome::Refused, kNoRoad, L"No road leads from this signal to the wall"},
                      RoadCase{Hop::DeviceGone, Outcome::Refused, kNotConnected, L"The processor is not connected",
                               L"处理器未连接"},
                      // The 600 family answers no window command: a processor
                      // that keeps its connection and says nothing is not noticed.
                      RoadCase{Hop::DeviceSilent, Outcome::NotReported},
                      // Once the link came up again the driver reads the layout
                      // first: unanswered, the window fails with the time-out.
                      RoadCase{Hop::SilentAfterReconnect, Outcome::Refused, kTimedOut,
                               L"The processor did not answer in time", L"处理器未及时应答"},
                      // The window is on the wall; only the list the master
                      // reopens at its next start was not written (its log says so).
                      RoadCase{Hop::StoreRefuses, Outcome::NotReported}),
    CaseName);

// ---- Replace: a signal dropped onto a window ---------------------------------------------------

class ReplaceRoadE2E : public RoadE2E {};

TEST_P(ReplaceRoadE2E, ADropOnAWindowThatFailsSaysWhyIsLoggedAndTheWindowKeepsItsSignal)
{
    const RoadCase c = GetParam();
    chinese = c.chinese != nullptr;
    const std::uint32_t handle = OpenOnUnit01();
    ASSERT_NE(handle, 0u);
    const auto rowsBefore = FailedRows();
    const std::size_t opens = SimCount("<open,");
    ASSERT_NO_FATAL_FAILURE(Fail(c.hop));
    ASSERT_NO_FATAL_FAILURE(DropAt(kSecondSignal, canvas->FindWnd(handle)->geometry().center()));
    auto signalOf = [&] {
        wallview::CTVKWnd *w = canvas->FindWnd(handle);
        return w && !w->Record().spathroad.empty() ? w->Record().spathroad.back().src.oid : std::wstring();
    };
    if (c.outcome == Outcome::NotReported) {
        ASSERT_TRUE(Spin([&] { return signalOf() == kSecondSignal; })) << ShownText();
        EXPECT_TRUE(Spin([&] { return SimCount("<open,") > opens; }));
        ExpectNotReported(c);
        return;
    }
    ASSERT_NO_FATAL_FAILURE(ExpectRefused(c, L"Second input", L"COMMAND_REPLACED_WINDOW", rowsBefore));
    // N: the window keeps the demo signal, on the canvas and on the master;
    // nothing sent to the processor.
    SettleEvents();
    EXPECT_EQ(signalOf(), e2e::kE2eSignal);
    std::list<TVK_WINDOW> windows;
    ASSERT_EQ(EnumWallWndSTL(e2e::kE2eWall, windows, 0, e2e::kE2eWaitMs), qsvtest::Master(0));
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_FALSE(windows.front().spathroad.empty());
    EXPECT_EQ(windows.front().spathroad.back().src.oid, e2e::kE2eSignal);
    EXPECT_EQ(SimCount("<open,"), opens);
}

INSTANTIATE_TEST_SUITE_P(
    Hops, ReplaceRoadE2E,
    ::testing::Values(RoadCase{Hop::DeviceGone, Outcome::Refused, kNotConnected, L"The processor is not connected",
                               L"处理器未连接"},
                      RoadCase{Hop::DeviceSilent, Outcome::NotReported},
                      RoadCase{Hop::SilentAfterReconnect, Outcome::Refused, kTimedOut, L"The processor did not answer in time"},
                      RoadCase{Hop::StoreRefuses, Outcome::NotReported}),
    CaseName);

// ---- Move: a window on top dragged one unit to the left ----------------------------------------

class MoveRoadE2E : public RoadE2E {};

TEST_P(MoveRoadE2E, ADragThatFailsSaysWhyIsLoggedAndTheWindowStays)
{
    const RoadCase c = GetParam();
    chinese = c.chinese != nullptr;
    const std::uint32_t handle = OpenOnUnit01();
    ASSERT_NE(handle, 0u);
    ASSERT_NO_FATAL_FAILURE(BringToFront(handle));
    const auto rowsBefore = FailedRows();
    const std::size_t moves = SimCount("<move,");
    if (c.hop == Hop::MasterRefuses) {
        // Another client locks the window a moment before the drag ends:
        // the canvas has not yet applied the pushed lock (the GUI thread
        // runs no event until the drag is done), so the move goes out and
        // the master refuses it.
        DEVICE_OPTION_VALUE lock;
        lock.oid = L"WinLock";
        lock.value = L"1";
        ASSERT_EQ(SetWindowOptionSTL(e2e::kE2eWall, static_cast<int>(handle), lock, e2e::kE2eWaitMs),
                  qsvtest::Master(0));
    }
    ASSERT_NO_FATAL_FAILURE(Fail(c.hop));
    DragOneUnitLeft(canvas->FindWnd(handle), canvas->CellWidth());
    auto rectOf = [&] {
        wallview::CTVKWnd *w = canvas->FindWnd(handle);
        return w ? w->Record().rect : TVK_RECT{};
    };
    if (c.outcome == Outcome::NotReported) {
        ASSERT_TRUE(Spin([&] { return rectOf() == TVK_RECT{0, 0, 1920, 1080}; })) << ShownText();
        EXPECT_TRUE(Spin([&] { return SimCount("<move,") > moves; }));
        ExpectNotReported(c);
        return;
    }
    ASSERT_NO_FATAL_FAILURE(ExpectRefused(c, L"Demo input 5", L"COMMAND_MOVE_WINDOW", rowsBefore));
    // N: the window stays, on the canvas and on the master; nothing sent.
    SettleEvents();
    EXPECT_EQ(rectOf(), (TVK_RECT{1920, 0, 1920, 1080}));
    std::list<TVK_WINDOW> windows;
    ASSERT_EQ(EnumWallWndSTL(e2e::kE2eWall, windows, 0, e2e::kE2eWaitMs), qsvtest::Master(0));
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows.front().rect, (TVK_RECT{1920, 0, 1920, 1080}));
    EXPECT_EQ(SimCount("<move,"), moves);
}

// Locked meanwhile: the window's line says so. The processor gone: the
// window's line says the request was refused, the device's line below it
// why (the processor is not connected).
INSTANTIATE_TEST_SUITE_P(
    Hops, MoveRoadE2E,
    ::testing::Values(RoadCase{Hop::MasterRefuses, Outcome::Refused, kLocked, L"The window is locked: unlock it first."},
                      RoadCase{Hop::DeviceGone, Outcome::Refused, kMoveRefused, L"The processor is not connected",
                               L"处理器未连接", L"a device refused its part"},
                      RoadCase{Hop::DeviceSilent, Outcome::NotReported},
                      RoadCase{Hop::SilentAfterReconnect, Outcome::Refused, kMoveRefused,
                               L"The processor did not answer in time", nullptr, L"a device refused its part"},
                      RoadCase{Hop::StoreRefuses, Outcome::NotReported}),
    CaseName);

// A press on a window not yet on top first brings it to the front: with the
// processor gone that fails, its result window says why, the user log has
// the failed row, and the drag that follows moves nothing.
TEST_F(RoadFailuresE2E, APressOnAWindowOfAGoneProcessorSaysWhyAndTheDragMovesNothing)
{
    const std::uint32_t handle = OpenOnUnit01();
    ASSERT_NE(handle, 0u);
    const auto rowsBefore = FailedRows();
    const std::size_t moves = SimCount("<move,");
    ASSERT_TRUE(StopProcessorAndWaitForTheDrop()) << "the driver never saw the simulator go";
    DragOneUnitLeft(canvas->FindWnd(handle), canvas->CellWidth());
    ASSERT_TRUE(Spin([&] { return !shown.empty(); }, 40000)) << "no result window";
    EXPECT_EQ(shown.size(), 1u) << ShownText();
    const std::uint64_t notConnected = 0x2000100001005ull;
    EXPECT_EQ(shown.front().code, notConnected) << ShownText();
    EXPECT_TRUE(HasLine(shown.front().lines, L"The processor is not connected")) << ShownText();
    // Below the top line, the device's line: which processor, and why.
    ASSERT_GE(shown.front().lines.size(), 2u) << ShownText();
    EXPECT_TRUE(std::any_of(shown.front().lines.begin() + 1, shown.front().lines.end(), [](const std::wstring &l) {
        return l.find(L"Device: ") != std::wstring::npos && l.find(L"The processor is not connected") != std::wstring::npos;
    })) << ShownText();
    const auto rows = FailedRows();
    ASSERT_GT(rows.size(), rowsBefore.size());
    EXPECT_NE(std::find(rows.begin() + std::ptrdiff_t(rowsBefore.size()), rows.end(),
                        std::make_pair(std::wstring(L"COMMAND_SET_WINDOW_OPTION"), notConnected)),
              rows.end());
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_NE(canvas->FindWnd(handle), nullptr);
    EXPECT_EQ(canvas->FindWnd(handle)->Record().rect, (TVK_RECT{1920, 0, 1920, 1080}));
    EXPECT_EQ(SimCount("<move,"), moves);
}

// ---- Open a window of a matrix input: the demo's matrix on its simulator -----------------------

// The demo's matrix ("Demo matrix", the platform's video matrix model) on
// the simulated matrix, switched by the master's matrix plug-in; its input 3
// carries "Demo matrix input 3", its output 2 feeds the processor's input 1.
// A window of that signal switches the matrix ("<SWCH,3,2>") and opens on
// the processor's input 1.
constexpr const wchar_t *kMatrix = L"RT_MATRIX.e2e-matrix";
constexpr const wchar_t *kMatrixSignal = L"RT_SIGNAL.e2e-matrix-in3";

class MatrixRoadE2E : public RoadE2E {
protected:
    void BeforeMasterStarts() override
    {
        ASSERT_TRUE(matrix.Start());
        fs::create_directories(master.dir.path() / "DevCtrlPlugins");
        fs::copy_file(fs::path(PLEXA_RUNTIME_DIR) / "DevCtrlPlugins" / "QSV_DigibirdMatrix.so",
                      master.dir.path() / "DevCtrlPlugins" / "QSV_DigibirdMatrix.so");
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RoadE2E::SetUp());
        std::wstring end;
        const TVK_RES_TYPE signalType = RT_SIGNAL, matrixType = RT_MATRIX, processorType = RT_PROCESSOR;
        ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {demo::SignalRecord(kMatrixSignal, L"Demo matrix input 3")}, end,
                                   e2e::kE2eWaitMs),
                  qsvtest::Master(0));
        ASSERT_EQ(AddResourceSTL_s(&matrixType, L"", {MatrixRecord(GetParam().hop != Hop::PlugInRefuses)}, end,
                                   e2e::kE2eWaitMs),
                  qsvtest::Master(0));
        auto processor = demo::ProcessorRecord(e2e::kE2eProcessor, e2e::kE2eSignal, sim.Port());
        SPATH_INPUT_DYNAMIC in;
        in.logicno = 1;
        in.support = {demo::kSignalOutput};
        in.headwater.push_back(SPATH_HEADWATER{kMatrix, RT_MATRIX, 2});
        processor->inport.push_back(in);
        ASSERT_EQ(ModifyResourceSTLEx(&processorType, {processor}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
        ASSERT_TRUE(TreeHas(QStringLiteral("Demo matrix input 3")));
        if (GetParam().hop != Hop::PlugInRefuses) {
            ASSERT_TRUE(matrix.WaitConnections(1)) << "the master's matrix plug-in never connected the matrix";
        }
    }
    void TearDown() override
    {
        RoadE2E::TearDown();
        matrix.Stop();
    }
    // The demo's matrix record; without its address the plug-in cannot
    // connect it (the record as an administrator may leave it).
    std::shared_ptr<MATRIX_RESOURCE> MatrixRecord(bool withAddress) const
    {
        auto m = std::make_shared<MATRIX_RESOURCE>();
        m->type = RT_MATRIX;
        m->oid = kMatrix;
        m->name = L"Demo matrix";
        m->model = L"DIGIBIRD(ipvideo)*";
        m->ctrlstring = L"udp://127.0.0.1:" + std::to_wstring(matrix.Port());
        if (withAddress)
            m->extra[L"HostIp"] = L"127.0.0.1";
        m->extra[L"Port"] = std::to_wstring(matrix.Port());
        m->inportcount = 3;
        m->outportcount = 8;
        for (std::uint32_t n = 1; n <= 3; ++n) {
            SPATH_INPUT_DYNAMIC in;
            in.logicno = n;
            in.support = {demo::kSignalOutput};
            if (n == 3)
                in.headwater.push_back(SPATH_HEADWATER{kMatrixSignal, RT_SIGNAL, -1});
            m->inport.push_back(in);
        }
        for (std::uint32_t n = 1; n <= 8; ++n) {
            SPATH_OUTPUT_STATIC out;
            out.logicno = n;
            out.support = {demo::kSignalOutput};
            out.availableinput = {1, 2, 3};
            m->outport.push_back(out);
        }
        return m;
    }
    std::size_t Switches() { return matrix.Count("<SWCH,3,2>"); }
    // The matrix gone (its simulator stopped) or silent (holding its link,
    // taking nothing), else the hop as for the processor's roads.
    void FailMatrixRoad(Hop hop)
    {
        if (hop == Hop::DeviceGone)
            matrix.Stop();
        else if (hop == Hop::DeviceSilent)
            matrix.SetSilent(true);
        else
            ASSERT_NO_FATAL_FAILURE(Fail(hop));
    }
    // What reached the matrix of a switch the road does not report as
    // failed: gone, nothing until it is back on its address, then the
    // switch, once (the plug-in connects again on its 5 s keep-alive tick);
    // silent, nothing while it is silent, then the switch that waited on
    // its link, once; else the switch, once.
    void ExpectTheMatrixGotTheSwitch(Hop hop)
    {
        if (hop == Hop::DeviceGone) {
            EXPECT_TRUE(matrix.Commands().empty());
            ASSERT_TRUE(matrix.Start(matrix.Port())) << "the matrix's address was taken meanwhile";
        }
        if (hop == Hop::DeviceSilent) {
            EXPECT_TRUE(matrix.Commands().empty()) << "a silent matrix took " << matrix.Commands().front();
            matrix.SetSilent(false);
        }
        EXPECT_TRUE(matrix.WaitFor("<SWCH,3,2>", 1, std::chrono::seconds(30)));
        SettleEvents();
        EXPECT_EQ(matrix.Commands(), std::vector<std::string>{"<SWCH,3,2>"});
    }
    // The master's stored window list of the wall names the signal.
    bool StoredNames(const std::wstring &signal)
    {
        CppSQLite3DB db;
        db.open((master.dir.path() / "VResource" / "VResource.db").string().c_str());
        db.setBusyTimeout(5000);
        const std::string sql = "SELECT count(*) FROM RT_TEMP_WINDOWS WHERE WALL_ID = '" + Narrow(e2e::kE2eWall) +
                                "' AND instr(SPATH_ROAD, '" + Narrow(signal) + "') > 0;";
        return db.execScalar(sql.c_str()) > 0;
    }
    // The signal the master and the canvas give the window (its road's first source).
    std::wstring MasterSignalOf(std::uint32_t handle)
    {
        std::list<TVK_WINDOW> windows;
        EXPECT_EQ(EnumWallWndSTL(e2e::kE2eWall, windows, 0, e2e::kE2eWaitMs), qsvtest::Master(0));
        for (const auto &w : windows)
            if (w.handle == handle && !w.spathroad.empty())
                return w.spathroad.front().src.oid;
        return {};
    }
    std::wstring CanvasSignalOf(std::uint32_t handle)
    {
        const wallview::CTVKWnd *w = canvas->FindWnd(handle);
        return w && !w->Record().spathroad.empty() ? w->Record().spathroad.front().src.oid : std::wstring();
    }

    dbsim::MatrixSimulator matrix;
};

TEST_P(MatrixRoadE2E, ADropOfAMatrixInputThatFailsSaysWhyIsLoggedAndSwitchesNothing)
{
    const RoadCase c = GetParam();
    chinese = c.chinese != nullptr;
    const auto rowsBefore = FailedRows();
    const std::size_t opens = SimCount("<open,");
    ASSERT_NO_FATAL_FAILURE(FailMatrixRoad(c.hop));
    ASSERT_NO_FATAL_FAILURE(DropAt(kMatrixSignal, UnitCentre(0)));
    if (c.outcome == Outcome::NotReported) {
        ASSERT_TRUE(Spin([&] { return canvas->Windows().size() == 1; })) << ShownText();
        EXPECT_TRUE(Spin([&] { return SimCount("<open,") == opens + 1; }));
        ExpectNotReported(c);
        ExpectTheMatrixGotTheSwitch(c.hop);
        return;
    }
    ASSERT_NO_FATAL_FAILURE(ExpectRefused(c, L"Demo matrix input 3", L"COMMAND_CREATE_WINDOW", rowsBefore));
    EXPECT_TRUE(HasLine(shown.front().lines, L"Device: Demo matrix SwitchMatrix")) << ShownText();
    // N: no window on the canvas nor on the master; the processor, which
    // took its part in the same batch, was told to close it again; the
    // matrix got nothing.
    SettleEvents();
    EXPECT_TRUE(canvas->Windows().empty());
    std::list<TVK_WINDOW> windows;
    ASSERT_EQ(EnumWallWndSTL(e2e::kE2eWall, windows, 0, e2e::kE2eWaitMs), qsvtest::Master(0));
    EXPECT_TRUE(windows.empty());
    EXPECT_TRUE(Spin([&] { return sim.Windows().empty(); })) << "the processor still shows the window";
    EXPECT_EQ(Switches(), 0u);
    EXPECT_TRUE(matrix.Commands().empty());
}

// The matrix input dropped onto a window of the demo signal: the replace's
// new road switches the matrix (the plug-in's switch, as an open's). Where
// the switch fails, the window keeps its signal everywhere it is kept.
TEST_P(MatrixRoadE2E, ADropOfAMatrixInputOnAWindowThatFailsSaysWhyIsLoggedAndTheWindowKeepsItsSignal)
{
    const RoadCase c = GetParam();
    chinese = c.chinese != nullptr;
    const std::uint32_t handle = OpenOnUnit01();
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(Spin([&] { return StoredNames(e2e::kE2eSignal); })) << "the window is stored";
    const auto processorWindows = sim.Windows();
    ASSERT_EQ(processorWindows.size(), 1u);
    const auto rowsBefore = FailedRows();
    ASSERT_NO_FATAL_FAILURE(FailMatrixRoad(c.hop));
    ASSERT_NO_FATAL_FAILURE(DropAt(kMatrixSignal, canvas->FindWnd(handle)->geometry().center()));
    if (c.outcome == Outcome::NotReported) {
        ASSERT_TRUE(Spin([&] { return CanvasSignalOf(handle) == kMatrixSignal; })) << ShownText();
        EXPECT_EQ(MasterSignalOf(handle), kMatrixSignal);
        // The processor shows the matrix's output on its input 1 instead.
        EXPECT_TRUE(Spin([&] {
            const auto now = sim.Windows();
            return now.size() == 1 && now.begin()->second.channel != processorWindows.begin()->second.channel;
        })) << "the processor's window still shows the demo signal";
        ExpectNotReported(c);
        ExpectTheMatrixGotTheSwitch(c.hop);
        // The stored list names the new signal; the list the store refused
        // is the old one still.
        if (c.hop == Hop::StoreRefuses) {
            EXPECT_TRUE(StoredNames(e2e::kE2eSignal) && !StoredNames(kMatrixSignal));
        } else {
            EXPECT_TRUE(Spin([&] { return StoredNames(kMatrixSignal) && !StoredNames(e2e::kE2eSignal); }));
        }
        return;
    }
    ASSERT_NO_FATAL_FAILURE(ExpectRefused(c, L"Demo matrix input 3", L"COMMAND_REPLACED_WINDOW", rowsBefore));
    EXPECT_TRUE(HasLine(shown.front().lines, L"Device: Demo matrix SwitchMatrix")) << ShownText();
    // N: the window keeps the demo signal on the canvas, on the master and
    // in the stored list; the processor shows what it showed; the matrix
    // got nothing.
    SettleEvents();
    EXPECT_EQ(CanvasSignalOf(handle), e2e::kE2eSignal);
    EXPECT_EQ(MasterSignalOf(handle), e2e::kE2eSignal);
    EXPECT_TRUE(StoredNames(e2e::kE2eSignal));
    EXPECT_FALSE(StoredNames(kMatrixSignal));
    EXPECT_TRUE(Spin([&] {
        const auto now = sim.Windows();
        return now.size() == 1 && now.begin()->second.channel == processorWindows.begin()->second.channel;
    })) << "the processor's window no longer shows the demo signal";
    EXPECT_EQ(Switches(), 0u);
    EXPECT_TRUE(matrix.Commands().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Hops, MatrixRoadE2E,
    // The matrix's record names no address: the plug-in cannot reach it.
    ::testing::Values(RoadCase{Hop::PlugInRefuses, Outcome::Refused, kMatrixOffline, L"The device is off line",
                               L"设备离线"},
                      // The matrix's protocol answers no switch: a switch
                      // is done once it is queued for the matrix, gone or
                      // silent alike.
                      RoadCase{Hop::DeviceGone, Outcome::NotReported},
                      RoadCase{Hop::DeviceSilent, Outcome::NotReported},
                      RoadCase{Hop::StoreRefuses, Outcome::NotReported}),
    CaseName);

// ---- A mode applied again over its window a matrix input replaced ------------------------------

// The mode opens its window of the demo signal, "Demo matrix input 3" is
// dropped onto it, and the mode is applied again: it closes that window, and
// the matrix, which has no release command, keeps its switch. The mode's
// result window gives that close a line: it names the window's signal (the
// master's close item carries the window's road through the matrix input),
// with the matrix's step under it.
class MatrixModeE2E : public MatrixRoadE2E {};

TEST_P(MatrixModeE2E, AModesCloseOfItsWindowAMatrixInputReplacedNamesTheMatrixSignal)
{
    const std::wstring modeId = L"RT_MODE.e2e-matrix-mode";
    const TVK_RES_TYPE modeType = RT_MODE;
    std::wstring end;
    // Its window on the first unit names a signal that is gone: the mode
    // fails each time, so its result window and its log row show it.
    auto mode = demo::ModeRecord(modeId, e2e::kE2eWall, e2e::kE2eSignal, L"Matrix mode");
    mode->windows.window.front().spathroad.front().src.oid = L"RT_SIGNAL.e2e-gone";
    ASSERT_EQ(AddResourceSTL_s(&modeType, L"", {mode}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    EXPECT_NE(ApplyModeSTL(modeId, end, e2e::kE2eWaitMs, nullptr) & 0xFFFFFFFFu, 0u);
    std::uint32_t handle = 0;
    {
        std::list<TVK_WINDOW> windows;
        ASSERT_EQ(EnumWallWndSTL(e2e::kE2eWall, windows, 0, e2e::kE2eWaitMs), qsvtest::Master(0));
        ASSERT_EQ(windows.size(), 1u);
        handle = windows.front().handle;
    }
    ASSERT_TRUE(Spin([&] { return canvas->FindWnd(handle) && canvas->FindWnd(handle)->isVisible(); }));
    ASSERT_NO_FATAL_FAILURE(DropAt(kMatrixSignal, canvas->FindWnd(handle)->geometry().center()));
    ASSERT_TRUE(Spin([&] { return MasterSignalOf(handle) == kMatrixSignal; })) << ShownText();
    ASSERT_TRUE(matrix.WaitFor("<SWCH,3,2>", 1, std::chrono::seconds(30)));
    EXPECT_TRUE(shown.empty()) << ShownText();

    const std::uint64_t code = ApplyModeSTL(modeId, end, e2e::kE2eWaitMs, nullptr);
    EXPECT_NE(code & 0xFFFFFFFFu, 0u);
    // The user log's row keeps the application's result.
    std::list<MODE_ERROR_INFO> results;
    std::wstring detail;
    ASSERT_EQ(GetModeErrorInfoSTL(end, results, e2e::kE2eWaitMs, &detail), qsvtest::Master(0));
    ASSERT_EQ(results.size(), 1u) << Narrow(detail);
    ASSERT_EQ(results.front().close.size(), 1u) << Narrow(detail);
    const WndOpResultTree &closed = results.front().close.front();
    EXPECT_EQ(closed.handle, handle);
    EXPECT_EQ(closed.status & 0xFFFFFFFFu, 0u) << "the close itself is done";
    ASSERT_TRUE(closed.window) << "the close item carries no window record";
    EXPECT_EQ(closed.window->type, WT_DSP);
    EXPECT_EQ(closed.window->rect, (TVK_RECT{1920, 0, 1920, 1080}));
    // The result window as the operator reads it: the gone signal's window,
    // then the close, named by the matrix input's signal, with the matrix's
    // step under it.
    Show(code, results);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().lines,
              (std::vector<std::wstring>{
                  L"The item no longer exists: it may have been deleted meanwhile.", L"Execution mode result",
                  L"Display wall name: Demo wall Status: Master service(0x1000100000001)-->Some of the items could "
                  L"not be carried out; the lines below say why for each.",
                  L"Window operation",
                  L"a signal you may not see  Status: Master service(0x1000100002006)-->The item no longer exists: "
                  L"it may have been deleted meanwhile.",
                  L"Demo matrix input 3  Status: Master service(0x1000100000000)-->Succeeded",
                  L"Device: Demo matrix ReleaseDevice Operation status: Master service(0x1000100003014)-->The device "
                  L"has no release command: its output keeps showing the signal until it is switched again."}))
        << ShownText();

    // The user-log window's entry of that application, found by its end
    // stamp: the same lines (in the log's own words), the close done with
    // the matrix's step under it included.
    QUERY_USERLOG_PARAM query;
    query.maxcount = 10000;
    QUERYUSERLOGRESULT rows;
    std::wstring queryEnd;
    ASSERT_EQ(QueryUserlogSTL(query, &rows, e2e::kE2eWaitMs, &queryEnd) & 0xFFFFFFFFu, 0u);
    const auto row = std::find_if(rows.log.begin(), rows.log.end(), [&](const auto &r) { return r && r->endtime == end; });
    ASSERT_NE(row, rows.log.end()) << "no user-log row of the application";
    EXPECT_EQ((*row)->status, code);
    // In the log window's texts (LogWindowTexts).
    std::vector<std::wstring> logLines;
    const std::wstring text = logbrowser::LogDetailText((*row)->action, end, e2e::kE2eWaitMs);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t stop = std::min(text.find(L"\r\n", at), text.size());
        std::wstring line = text.substr(at, stop - at);
        line.erase(0, std::min(line.find_first_not_of(L" \u2503\u2517\u2501"), line.size())); // the tree's prefix
        logLines.push_back(line);
        at = stop + 2;
    }
    EXPECT_EQ(logLines,
              (std::vector<std::wstring>{
                  L"Mode result", L"Window operation",
                  L"Display wall: Demo wall Status: Master service(0x1000100000001)-->Some of the items could not be "
                  L"carried out; the lines below say why for each.",
                  L"a signal you may not see  Status: Master service(0x1000100002006)-->The item no longer exists: "
                  L"it may have been deleted meanwhile.",
                  L"Demo matrix input 3  Status: Master service(0x1000100000000)-->Succeeded",
                  L"Device: Demo matrix Operation: ReleaseDevice Status: Master service(0x1000100003014)-->The device "
                  L"has no release command: its output keeps showing the signal until it is switched again."}))
        << Narrow(text);
}

INSTANTIATE_TEST_SUITE_P(Demo, MatrixModeE2E, ::testing::Values(RoadCase{Hop::MasterRefuses, Outcome::NotReported}),
                         CaseName);

} // namespace
