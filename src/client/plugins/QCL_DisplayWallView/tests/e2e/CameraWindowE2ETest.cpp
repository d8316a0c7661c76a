// A GB28181 camera's window on the demo wall, end to end through the
// client's wall view: the real master with the GB28181 decoder-matrix
// plug-in, the real GB28181 service (its command manager in this process, on
// the link's fixed port 6071, so each test runs again inside a network
// namespace of its own, the master with it) with a simulated lower platform
// holding the camera and a simulated decoder whose output 1 feeds input 2 of
// the demo's processor. The wall view opens the camera's window as the
// operator's rectangle does; what the service refuses reaches the client's
// result window and the master's user log, and no window stays.
#include "WallViewE2EFixture.h"

// The service's headers name a parameter as Qt's keyword macro is named.
#pragma push_macro("signals")
#undef signals
#include "DecoderRig.h"
#pragma pop_macro("signals")
#include "RoadFailures.h"
#include "TestSignalSource.h"

#include "../../canvas/CanvasPrompts.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUITreeCtrl.h>

#include <QSV_NetworkHelper/VAsyncTypes.h>
#include <plexa_sqlite/CppSQLite3.h>
#include <devtest/simulators.h>

#include <QApplication>
#include <QTreeWidgetItem>

#include <fstream>
#include <functional>
#include <map>
#include <optional>

namespace camera_window_e2e {

using namespace wallview_e2e;
using namespace std::chrono_literals;
using walltest::TestSignalSource;

namespace {

constexpr const char *kCamera = "34020000001320000001";
constexpr const char *kDecoderId = "34020000001180000001";
const wchar_t *kDecoderMatrix = L"RT_MATRIX.e2e-gb-decoder";
constexpr std::uint32_t kProcessorInput = 2; // fed by the decoder's output 1
constexpr std::int32_t kIpVideo = 3;         // the signal output kind IPVIDEO

std::wstring CameraSignalId() { return gbtest::W("GB28181.RT_SIGNAL." + std::string(gbtest::kSub1) + "." + kCamera); }
constexpr const char *kSecondCamera = "34020000001320000002";
std::wstring SecondCameraSignalId()
{
    return gbtest::W("GB28181.RT_SIGNAL." + std::string(gbtest::kSub1) + "." + kSecondCamera);
}

std::string Narrow(const std::wstring &w) { return QString::fromStdWString(w).toStdString(); }

// Every line of a result window's tree, depth first.
std::vector<std::wstring> TreeLines(CSUITreeCtrl *tree)
{
    std::vector<std::wstring> lines;
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
        lines.push_back(item->text(0).toStdWString());
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i));
    return lines;
}

CErrorDlg *ShownResultWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<CErrorDlg *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

} // namespace

class CameraWindowE2E : public WallViewE2E {
protected:
    void SetUp() override
    {
        if (!devtest::IsNamespaceChild()) {
            outer = true;
            if (!devtest::NamespacesAvailable())
                GTEST_SKIP() << "network namespaces are not available here";
            devtest::RunSelfInNamespace();
            return;
        }
        devtest::BringLoopbackUp();
        // The service and the simulators run on the network library's
        // runtime (counted: the client core's start takes it too).
        ASSERT_TRUE(VSucceeded(DllInitVAsync()));
        networkStarted = true;
        rig.emplace(kDecoderId);
        ASSERT_TRUE(rig->ok);
        master.mgrItems = gbtest::SecretItemOf(rig->dir.wpath());
        ASSERT_NO_FATAL_FAILURE(WallViewE2E::SetUp());
        ASSERT_NO_FATAL_FAILURE(StoreCameraRoad());
        TestSignalSource::Instance().Clear();
        // The source brings the signal plug-in's agent itself.
        UnRegisterITVKWndAgent(&agent);
        TestSignalSource::Instance().Start();
        canvas = StartDemoWall();
        ASSERT_NE(canvas, nullptr);
    }
    void TearDown() override
    {
        if (outer)
            return;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<CErrorDlg *>(w))
                d->close();
        TestSignalSource::Instance().Stop();
        WallViewE2E::TearDown();
        rig.reset();
        if (networkStarted)
            DllUninitVAsync();
    }
    void BeforeMasterStarts() override
    {
        const fs::path dir = master.dir.path() / "DevCtrlPlugins";
        fs::create_directories(dir);
        const fs::path plugin = dir / "QSV_GB28181DecoderMatrix.so";
        fs::copy_file(fs::path(PLEXA_RUNTIME_DIR) / "DevCtrlPlugins" / "QSV_GB28181DecoderMatrix.so", plugin,
                      fs::copy_options::overwrite_existing);
        fs::permissions(plugin, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    }
    // The matrix's IP-video rule takes sources of the models its item lists.
    std::string ExtraServerItems() const override
    {
        return WallViewE2E::ExtraServerItems() +
               "<item oid=\"GB28181DecodeMatrix(ipvideo)*\"><device><item value=\"GB28181\"/></device></item>";
    }
    // A camera of the lower platform's sub-platform as the master stores it.
    static std::shared_ptr<SIGNAL_RESOURCE> CameraRecord(const std::wstring &oid, const wchar_t *name,
                                                         const char *deviceId)
    {
        auto camera = std::make_shared<SIGNAL_RESOURCE>();
        camera->type = RT_SIGNAL;
        camera->oid = oid;
        camera->name = name;
        camera->model = L"GB28181";
        camera->output = kIpVideo;
        camera->extra = {{L"deviceID", gbtest::W(deviceId)},
                         {L"platformID", gbtest::W(gbtest::kSub1)},
                         {L"SubID", gbtest::W(gbtest::kSub1)}};
        return camera;
    }
    // The camera's signal, the decoder matrix (input 1 takes an IP camera,
    // output 1 feeds the processor's input 2), added through the master.
    void StoreCameraRoad()
    {
        auto camera = CameraRecord(CameraSignalId(), L"GB28181 camera 1", kCamera);
        auto decoder = std::make_shared<MATRIX_RESOURCE>();
        decoder->type = RT_MATRIX;
        decoder->oid = kDecoderMatrix;
        decoder->name = L"GB28181 decoder";
        decoder->model = L"GB28181DecodeMatrix(ipvideo)*";
        decoder->extra[L"SipID"] = gbtest::W(kDecoderId);
        decoder->inportcount = 1;
        decoder->outportcount = 1;
        SPATH_INPUT_DYNAMIC in;
        in.logicno = 1;
        in.support = {kIpVideo};
        decoder->inport.push_back(in);
        SPATH_OUTPUT_STATIC out;
        out.logicno = 1;
        out.support = {demo::kSignalOutput};
        out.availableinput.insert(1);
        decoder->outport.push_back(out);
        std::wstring end;
        const TVK_RES_TYPE signalType = RT_SIGNAL, matrixType = RT_MATRIX, processorType = RT_PROCESSOR;
        ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {camera}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
        ASSERT_EQ(AddResourceSTL_s(&matrixType, L"", {decoder}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
        TVK_RESOURCE_PTR found;
        ASSERT_EQ(GetResourceDetailByIDSTL(&processorType, e2e::kE2eProcessor, found, e2e::kE2eWaitMs, end),
                  qsvtest::Master(0));
        auto *processor = dynamic_cast<PROCESSOR_RESOURCE *>(found.get());
        ASSERT_NE(processor, nullptr);
        auto changed = std::make_shared<PROCESSOR_RESOURCE>(*processor);
        std::erase_if(changed->inport, [](const SPATH_INPUT_DYNAMIC &i) { return i.logicno == kProcessorInput; });
        SPATH_INPUT_DYNAMIC fed;
        fed.logicno = kProcessorInput;
        fed.support = {demo::kSignalOutput};
        fed.headwater.push_back(SPATH_HEADWATER{kDecoderMatrix, RT_MATRIX, 1});
        changed->inport.push_back(fed);
        ASSERT_EQ(ModifyResourceSTLEx(&processorType, {changed}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    }
    // The camera chosen in the signal source and its window drawn over the
    // wall's first unit, as the operator's rectangle opens it.
    void OpenCameraWindow()
    {
        auto s = std::make_shared<TVK_RESOURCE>();
        s->oid = CameraSignalId();
        s->type = RT_SIGNAL;
        s->name = L"GB28181 camera 1";
        TestSignalSource::Instance().SelectSignal(s);
        ASSERT_EQ(canvas->OpenWndInRect(RT_SIGNAL, QRect(0, 0, canvas->CellWidth() / 2, canvas->CellHeight() / 2),
                                        WT_DSP),
                  0);
    }
    // A second camera of the same platform, added through the master.
    void StoreSecondCamera()
    {
        auto camera = CameraRecord(SecondCameraSignalId(), L"GB28181 camera 2", kSecondCamera);
        std::wstring end;
        const TVK_RES_TYPE signalType = RT_SIGNAL;
        ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {camera}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    }
    // A signal dropped onto the window, as the signal pane replaces it: the
    // replace through the window agents, the failed request's per-window
    // errors fetched by its end stamp and shown in the wall's result window.
    std::uint64_t ReplaceThroughClient(std::uint32_t handle, const std::wstring &signalId)
    {
        const CTVKWnd *w = canvas->FindWnd(handle);
        EXPECT_NE(w, nullptr);
        REPLACED_WND_PARAM p;
        p.handle = static_cast<std::int32_t>(handle);
        p.type = w ? w->Record().type : WT_DSP;
        WND_SPATH_NODE node;
        node.src.oid = signalId;
        node.src.type = RT_SIGNAL;
        p.spathroad.push_back(node);
        std::list<WndOpResult> results;
        std::wstring end;
        const std::uint64_t r = ReplaceMultiWallWndFromHelper(e2e::kE2eWall, {p}, results, end);
        if (static_cast<std::uint32_t>(r) != 0) {
            std::list<WND_ERROR_INFO> items;
            GetWndErrorInfoSTL(end, items, e2e::kE2eWaitMs, nullptr);
            wallview::CanvasPrompts::Instance().ShowWndErrors(r, items);
        }
        return r;
    }
    // The signal the master and the canvas give the window, and whether the
    // master's stored window list names `signalId` on the wall.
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
        const CTVKWnd *w = canvas->FindWnd(handle);
        return w && !w->Record().spathroad.empty() ? w->Record().spathroad.front().src.oid : std::wstring();
    }
    bool StoredNames(const std::wstring &signalId)
    {
        CppSQLite3DB db;
        db.open((master.dir.path() / "VResource" / "VResource.db").string().c_str());
        const std::string sql = "SELECT count(*) FROM RT_TEMP_WINDOWS WHERE WALL_ID = '" + Narrow(e2e::kE2eWall) +
                                "' AND instr(SPATH_ROAD, '" + Narrow(signalId) + "') > 0;";
        return db.execScalar(sql.c_str()) > 0;
    }

    // The failed rows of the master's user log with the detail each keeps
    // (what the log's result window shows), as text.
    std::vector<std::pair<std::wstring, std::wstring>> FailedRowsWithDetail()
    {
        QUERY_USERLOG_PARAM q;
        q.maxcount = 10000;
        QUERYUSERLOGRESULT r;
        std::wstring end;
        EXPECT_EQ(QueryUserlogSTL(q, &r, e2e::kE2eWaitMs, &end) & 0xFFFFFFFFu, 0u);
        std::vector<std::pair<std::wstring, std::wstring>> out;
        for (const auto &row : r.log)
            if (row && (row->status & 0xFFFFFFFFu) != 0) {
                std::list<WND_ERROR_INFO> items;
                std::wstring detail;
                GetWndErrorInfoSTL(row->endtime, items, e2e::kE2eWaitMs, &detail);
                out.emplace_back(row->action, detail);
            }
        return out;
    }

    bool outer = false;
    bool networkStarted = false;
    std::optional<gbtest::DecoderRig> rig;
    CTVKWall *canvas = nullptr;
};

#define IN_NAMESPACE()                                                                                                 \
    do {                                                                                                               \
        if (outer)                                                                                                     \
            return;                                                                                                    \
    } while (0)

// The camera's window opens (the decoder plays it, the camera streams to it)
// and closes. Then each hop of its play fails in turn: the GB28181 service
// (the camera's platform gone from it), the decoder or the camera's lower
// platform refusing the INVITE, either of them silent, the lower platform
// gone. Each time the result window names the decoder's step with "The
// device did not carry out the command" and gives the service's words last;
// the user log's row of the open keeps the same words; no window is on the
// wall and the service plays nothing.
TEST_F(CameraWindowE2E, ACameraWindowWhosePlayAHopRefusesShowsItsReasonAndNoWindow)
{
    IN_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(OpenCameraWindow());
    ASSERT_TRUE(Spin([&] { return canvas->Windows().size() == 1; }, 30000));
    ASSERT_TRUE(rig->decoder->WaitFor("INVITE", 1, 15s));
    ASSERT_TRUE(rig->camera->WaitFor("ACK", 1, 15s)) << "the camera streams to the decoder";
    EXPECT_EQ(ShownResultWindow(), nullptr);
    std::map<std::uint32_t, std::uint64_t> closed;
    std::wstring end;
    ASSERT_EQ(CloseMultiWndSTL(e2e::kE2eWall, {canvas->Windows().front()->Id()}, 0, closed, end, e2e::kE2eWaitMs,
                               false, nullptr),
              qsvtest::Master(0));
    ASSERT_TRUE(Spin([&] { return canvas->Windows().empty(); }));
    ASSERT_TRUE(rig->decoder->WaitFor("BYE", 1, 15s)) << "the close stops the play";

    const std::wstring platform = gbtest::W("p-" + std::string(gbtest::kSub1));
    struct Case {
        const char *what;
        std::function<void()> fail, mend;
        std::wstring reason; // after "Camera ... was not played: "
        bool chinese = false; // the client's interface in Chinese
        bool logRefuses = false; // the user log's store refuses the row
    };
    const Case cases[] = {
        {"the service refuses", [&] { rig->service.RemovePlatform(platform); },
         [&] {
             rig->service.AddPlatforms({gbtest::DecoderRig::RecordOf(*rig->camera)});
             EXPECT_EQ(rig->camera->Register(), 200);
         },
         L"its sub-platform " + gbtest::W(gbtest::kSub1) + L" or the decoder " + gbtest::W(kDecoderId) +
             L" is not known"},
        // The same in Chinese: the client's words are, the service's stay its own.
        {"the service refuses, in Chinese", [&] { rig->service.RemovePlatform(platform); },
         [&] {
             rig->service.AddPlatforms({gbtest::DecoderRig::RecordOf(*rig->camera)});
             EXPECT_EQ(rig->camera->Register(), 200);
         },
         L"its sub-platform " + gbtest::W(gbtest::kSub1) + L" or the decoder " + gbtest::W(kDecoderId) +
             L" is not known",
         true},
        {"the decoder refuses", [&] { rig->decoder->SetInviteMode(gbsim::InviteMode::Fail, 486); },
         [&] { rig->decoder->SetInviteMode(gbsim::InviteMode::Answer200); },
         L"the decoder refused the play on its channel 1 (SIP status 486)."},
        {"the lower platform refuses", [&] { rig->camera->SetInviteMode(gbsim::InviteMode::Fail, 488); },
         [&] { rig->camera->SetInviteMode(gbsim::InviteMode::Answer200); },
         L"its lower platform refused the play (SIP status 488)."},
        {"the decoder is silent", [&] { rig->decoder->SetInviteMode(gbsim::InviteMode::Silent); },
         [&] { rig->decoder->SetInviteMode(gbsim::InviteMode::Answer200); },
         L"the decoder did not answer the play on its channel 1 within 1.5 s."},
        {"the lower platform is silent", [&] { rig->camera->SetInviteMode(gbsim::InviteMode::Silent); },
         [&] { rig->camera->SetInviteMode(gbsim::InviteMode::Answer200); },
         L"its lower platform did not answer the play within 1.5 s."},
        // The user log cannot keep the row: the result window still says why.
        {"the service refuses, the user log's store refuses its row", [&] { rig->service.RemovePlatform(platform); },
         [&] {
             rig->service.AddPlatforms({gbtest::DecoderRig::RecordOf(*rig->camera)});
             EXPECT_EQ(rig->camera->Register(), 200);
         },
         L"its sub-platform " + gbtest::W(gbtest::kSub1) + L" or the decoder " + gbtest::W(kDecoderId) +
             L" is not known",
         false, true},
        // Last: the simulator does not come back.
        {"the lower platform is gone", [&] { rig->camera->Stop(); }, [] {},
         L"its lower platform did not answer the play within 1.5 s."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<ChineseChosen> chinese;
        if (c.chinese)
            chinese.emplace();
        // The user log's store refusing every row while the case lasts.
        std::optional<uitest::StoreRefusal> logStore;
        if (c.logRefuses) {
            logStore.emplace(master.dir.path() / "userlog.sql", "BEFORE INSERT ON userLogTable");
            ASSERT_TRUE(logStore->Ok()) << logStore->Error();
        }
        c.fail();
        const std::wstring reason = L"decoder output 1: the GB28181 service answered: Camera " + gbtest::W(kCamera) +
                                    L" was not played: " + c.reason;
        // The user log's failed rows that keep these words.
        std::string rows;
        auto logged = [&] {
            std::size_t n = 0;
            rows.clear();
            for (const auto &[action, detail] : FailedRowsWithDetail()) {
                rows += Narrow(action) + ": " + Narrow(detail.substr(0, 600)) + "\n";
                n += detail.find(L"<reason>" + reason) != std::wstring::npos ? 1 : 0;
            }
            return n;
        };
        const std::size_t loggedBefore = logged();
        ASSERT_NO_FATAL_FAILURE(OpenCameraWindow());
        CErrorDlg *dlg = nullptr;
        ASSERT_TRUE(Spin([&] { return (dlg = ShownResultWindow()) != nullptr; }, 30000)) << "no result window";
        dlg->Tree()->expandAll();
        const std::vector<std::wstring> lines = TreeLines(dlg->Tree());
        std::string all;
        for (const auto &l : lines)
            all += Narrow(l) + "\n";
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind(reason, 0), 0u) << "the service's words, last, under the decoder's step:\n"
                                                      << all;
        const std::wstring notCarriedOut =
            c.chinese ? L"\u8bbe\u5907\u672a\u6267\u884c\u8be5\u547d\u4ee4" // 设备未执行该命令
                      : L"The device did not carry out the command";
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::wstring &l) {
            return l.find(notCarriedOut) != std::wstring::npos;
        })) << all;
        dlg->close();

        // The user log's row of the open keeps the same words; a row its
        // store refused is named in the master's own log instead.
        EXPECT_EQ(logged(), loggedBefore + (c.logRefuses ? 0 : 1)) << rows;
        if (c.logRefuses) {
            EXPECT_NE(master.service->Output().find("refused by the test"), std::string::npos)
                << "the refused row in the master's log";
            logStore.reset();
        }

        // No window, and the service plays nothing.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(canvas->Windows().empty());
        auto decoder = rig->service.FindBySubPlatform(gbtest::W(kDecoderId));
        EXPECT_EQ(decoder ? decoder->PlayCount() : 0u, 0u);
        c.mend();
    }
}

// A camera dropped onto a window whose play fails is not shown: the window
// keeps its old signal (on the canvas, on the master, in its stored list),
// the result window gives the service's words and the user log keeps the
// failed row. First a window of the camera itself, replaced by a second
// camera the decoder refuses (the old window closes and comes back); then a
// window of a processor input replaced by the camera (the camera's window is
// made beside the old one and goes) with the decoder or the lower platform
// silent (the service's 1.5 s), with the user log's store refusing the row
// (the master's log names it, the result window still says why), and last
// with the GB28181 service stopped.
TEST_F(CameraWindowE2E, ACameraReplaceWhosePlayFailsKeepsTheOldSignalAndSaysWhy)
{
    IN_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(StoreSecondCamera());
    struct Case {
        const char *what;
        std::function<std::uint32_t()> open; // the window replaced, its signal
        std::wstring oldSignal;
        std::wstring newSignal;
        std::function<void()> fail;
        std::wstring reason; // the last line of the result window starts so
        std::wstring also;   // and holds this
        gbsim::LowerPlatformSim *asked = nullptr; // received the play and held it
        std::function<void()> mend = [] {};
        bool logRefuses = false; // the user log's store refuses the row
        // The camera's line and the decoder's step read this status.
        std::wstring status = L"Master service(0x1000100001006)-->The device did not carry out the command: it "
                              L"answered with an error or not at all.";
    };
    const auto processorInputWindow = [&]() -> std::uint32_t {
        const std::uint32_t h = Open({0, 0, 1920, 1080});
        return Spin([&] { return canvas->FindWnd(h) != nullptr; }) ? h : 0;
    };
    const std::wstring notPlayed =
        L"decoder output 1: the GB28181 service answered: Camera " + gbtest::W(kCamera) + L" was not played: ";
    const Case cases[] = {
        {"a camera window, the decoder refusing the second camera",
         [&]() -> std::uint32_t {
             OpenCameraWindow();
             if (!Spin([&] { return canvas->Windows().size() == 1; }, 30000) ||
                 !rig->decoder->WaitFor("INVITE", 1, 15s))
                 return 0;
             return canvas->Windows().front()->Id();
         },
         CameraSignalId(), SecondCameraSignalId(),
         [&] { rig->decoder->SetInviteMode(gbsim::InviteMode::Fail, 486); },
         L"decoder output 1: the GB28181 service answered: Camera " + gbtest::W(kSecondCamera) +
             L" was not played: the decoder refused the play on its channel 1 (SIP status 486).",
         L""},
        {"a processor input's window, the decoder silent", processorInputWindow, e2e::kE2eSignal, CameraSignalId(),
         [&] { rig->decoder->SetInviteMode(gbsim::InviteMode::Silent); },
         notPlayed + L"the decoder did not answer the play on its channel 1 within 1.5 s.", L"", rig->decoder.get()},
        {"a processor input's window, the lower platform silent", processorInputWindow, e2e::kE2eSignal,
         CameraSignalId(), [&] { rig->camera->SetInviteMode(gbsim::InviteMode::Silent); },
         notPlayed + L"its lower platform did not answer the play within 1.5 s.", L"", rig->camera.get(),
         [&] { rig->camera->SetInviteMode(gbsim::InviteMode::Answer200); }},
        {"a processor input's window, the decoder refusing, the user log's store refusing its row",
         processorInputWindow, e2e::kE2eSignal, CameraSignalId(),
         [&] { rig->decoder->SetInviteMode(gbsim::InviteMode::Fail, 486); },
         notPlayed + L"the decoder refused the play on its channel 1 (SIP status 486).", L"", nullptr, [] {}, true},
        // Last: the service does not come back.
        {"a processor input's window, the GB28181 service stopped", processorInputWindow, e2e::kE2eSignal,
         CameraSignalId(), [&] { rig->service.Uninit(); }, L"decoder output 1: ", L"the service is not reached",
         nullptr, [] {}, false,
         L"Network library(0x7000100001004)-->The service is not connected: nothing was sent to it."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t handle = c.open();
        ASSERT_NE(handle, 0u);
        ASSERT_TRUE(Spin([&] { return StoredNames(c.oldSignal); })) << "the window is stored";
        const std::size_t failedBefore = FailedRowsWithDetail().size();
        const std::size_t masterLogBefore = master.service->Output().size();
        std::optional<uitest::StoreRefusal> logStore;
        if (c.logRefuses) {
            logStore.emplace(master.dir.path() / "userlog.sql", "BEFORE INSERT ON userLogTable");
            ASSERT_TRUE(logStore->Ok()) << logStore->Error();
        }
        const std::size_t invitesBefore = c.asked ? c.asked->Count("INVITE") : 0;
        const std::size_t answeredBefore = c.asked ? c.asked->AnswerCount("INVITE") : 0;
        c.fail();
        const std::uint64_t r = ReplaceThroughClient(handle, c.newSignal);
        if (c.asked) {
            EXPECT_GT(c.asked->Count("INVITE"), invitesBefore) << "the play reached the silent device";
            EXPECT_EQ(c.asked->AnswerCount("INVITE"), answeredBefore) << "and it answered nothing";
        }
        EXPECT_NE(static_cast<std::uint32_t>(r), 0u) << "the replace answers its failure";

        // C: the result window: the wall's summary, the camera's line and
        // the decoder's step with their status, the service's words last.
        CErrorDlg *dlg = nullptr;
        ASSERT_TRUE(Spin([&] { return (dlg = ShownResultWindow()) != nullptr; }, 10000)) << "no result window";
        dlg->Tree()->expandAll();
        const std::vector<std::wstring> lines = TreeLines(dlg->Tree());
        std::string all;
        for (const auto &l : lines)
            all += Narrow(l) + "\n";
        ASSERT_FALSE(lines.empty());
        const std::wstring camera = c.newSignal == SecondCameraSignalId() ? L"GB28181 camera 2" : L"GB28181 camera 1";
        const std::vector<std::wstring> above = {
            L"Window operation",
            L"Wall: Demo wall Status: Master service(0x1000100000001)-->Some of the items could not be carried out; "
            L"the lines below say why for each.",
            camera + L"  Status: " + c.status, L"Device: GB28181 decoder SwitchMatrix Operation status: " + c.status};
        EXPECT_EQ(std::vector<std::wstring>(lines.begin(), lines.end() - 1), above) << all;
        EXPECT_EQ(lines.back().rfind(c.reason, 0), 0u) << all;
        EXPECT_NE(lines.back().find(c.also), std::wstring::npos) << all;
        dlg->close();

        // L: the failed row keeps the same words; a row the store refused is
        // named in the master's own log, and none is kept.
        std::string rows;
        const auto listRows = [&] {
            const auto failed = FailedRowsWithDetail();
            rows.clear();
            for (const auto &[action, detail] : failed)
                rows += Narrow(action) + ": " + Narrow(detail.substr(0, 600)) + "\n";
            return failed;
        };
        if (c.logRefuses) {
            EXPECT_TRUE(Spin([&] {
                return master.service->Output().find("refused by the test", masterLogBefore) != std::string::npos;
            })) << "the refused row in the master's log";
            EXPECT_EQ(listRows().size(), failedBefore) << rows;
            logStore.reset();
        } else {
            EXPECT_TRUE(Spin([&] {
                const auto failed = listRows();
                return failed.size() == failedBefore + 1 &&
                       std::any_of(failed.begin(), failed.end(), [&](const auto &row) {
                           return row.second.find(c.reason) != std::wstring::npos &&
                                  row.second.find(c.also) != std::wstring::npos;
                       });
            })) << rows;
        }

        // N: the window keeps its old signal, shown, on the master and stored.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(canvas->Windows().size(), 1u);
        EXPECT_EQ(CanvasSignalOf(handle), c.oldSignal);
        EXPECT_EQ(MasterSignalOf(handle), c.oldSignal);
        EXPECT_TRUE(Spin([&] { return StoredNames(c.oldSignal) && !StoredNames(c.newSignal); }, 5000))
            << "the stored window list keeps the old signal";
        // A processor input's window leaves the decoder playing nothing (the
        // decoder refusing every play cannot take the old camera back).
        if (c.oldSignal != CameraSignalId()) {
            auto decoder = rig->service.FindBySubPlatform(gbtest::W(kDecoderId));
            EXPECT_EQ(decoder ? decoder->PlayCount() : 0u, 0u) << "the failed play is ended";
        }

        // The next case starts on an empty wall.
        rig->decoder->SetInviteMode(gbsim::InviteMode::Answer200);
        c.mend();
        std::map<std::uint32_t, std::uint64_t> closed;
        std::wstring end;
        CloseMultiWndSTL(e2e::kE2eWall, {handle}, 0, closed, end, e2e::kE2eWaitMs, false, nullptr);
        ASSERT_TRUE(Spin([&] { return canvas->Windows().empty(); }));
    }
}

} // namespace camera_window_e2e
