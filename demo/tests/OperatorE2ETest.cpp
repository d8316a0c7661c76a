// The demo control room as an operator works it, end to end: the real master
// in a runtime copy, the demo program beside it (its simulated processors,
// power distribution box and GB28181 lower platform, the preview and
// GB28181 services it starts), and the client's own frame in this process
// with every plug-in the program loads, logged in as the administrator. The
// operator's steps go through the frame's widgets (a drop on the wall
// view's canvas, clicks on the tool-bar buttons) or, where the client has
// no control for a command, through the client library the plug-ins use;
// what a device got is read from its simulator (the demo's trace of what
// its simulators receive, and the matrix simulated here), never from the
// client. Each step leaves a picture of the frame in build/artifacts/demo/.
//
// The power distribution box answers on its family's fixed port: the whole
// program runs in a network namespace of its own, made before any thread
// starts. One environment serves every case of the suite (starting the
// master, the demo and the frame is most of the run), each case leaves what
// the next may meet as it found it where it can, and none counts on
// another having run.
#include "CoreWallFixture.h"
#include "master_client.h"

#include "DemoDevices.h"
#include "ExplorerTestSupport.h"

#include "app/ExplorerApp.h"
#include "app/Timings.h"
#include "chrome/TabCtrl.h"
#include "chrome/ToolBar.h"
#include "frame/MainFrame.h"
#include "frame/PluginPanes.h"
#include "options/OptionPages.h"
#include "options/SystemOptDlg.h"

#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/SUITabCtrl.h>
#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaProtocolHelper/DeviceRecords.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_XmlMenu/XmlMenu.h>
#include <devtest/devices.h>
#include <devtest/TestPorts.h>
#include <devtest/own_network.h>

#include <fstream>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using explorertest::App;
using explorertest::IsolatedDirs;

constexpr int kLongMs = 30000; // a bound never reached when things work
// How long a step waits for what a device the demo may still lack would
// show, before it reports the step as not done (the run's budget is 2 min).
constexpr int kAbsentMs = 10000;

// ---- The network namespace ------------------------------------------------

// The power box answers on a fixed port: the run has a network namespace of
// its own.
DEVTEST_OWN_NETWORK();

// ---- The matrix -------------------------------------------------------------

// The demo's matrix as the preview service's routing query meets it: input 3
// on outputs 1 and 2, every datagram kept. Run here on a free UDP port that
// the demo is told (the demo's own routing simulator then finds the port
// taken and stands aside); the demo's switching simulator takes the same
// port number over TCP and prints what it got.
constexpr const char *kRoutingQuery = "(1,2,3,4,5,6,7,8,1,D,O)";
constexpr const char *kRouting = "(3,3,5,1,2,2,7,8,1,D,O)";

std::unique_ptr<devtest::UdpDevice> MakeMatrix()
{
    return std::make_unique<devtest::UdpDevice>(0, [](const devtest::Bytes &in) {
        const std::string text(in.begin(), in.end());
        if (text.find(kRoutingQuery) != std::string::npos)
            return devtest::Bytes(kRouting, kRouting + std::strlen(kRouting));
        return devtest::Bytes{};
    });
}

// ---- Widgets ------------------------------------------------------------------

bool IsA(const QObject *o, const char *className) { return std::strcmp(o->metaObject()->className(), className) == 0; }

// Every text an operator can read in the widget and what it holds: labels,
// buttons, the rows of lists and trees, window titles.
void CollectTexts(QWidget *root, QStringList &out)
{
    if (!root || !root->isVisible())
        return;
    out << root->windowTitle();
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        if (auto *l = qobject_cast<QLabel *>(w))
            out << l->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            out << b->text();
        else if (auto *v = qobject_cast<QAbstractItemView *>(w); v && v->model()) {
            QAbstractItemModel *m = v->model();
            std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
                for (int r = 0; r < m->rowCount(parent); ++r)
                    for (int c = 0; c < m->columnCount(parent); ++c) {
                        const QModelIndex i = m->index(r, c, parent);
                        out << i.data().toString();
                        if (c == 0)
                            walk(i);
                    }
            };
            walk(QModelIndex());
        }
    }
}

bool ShowsText(const QStringList &texts, const QString &wanted)
{
    return std::any_of(texts.begin(), texts.end(), [&](const QString &t) { return t.contains(wanted, Qt::CaseInsensitive); });
}

// The share of pixels that differ between two pictures of one size.
double Changed(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    qint64 differ = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            differ += p[col] != q[col];
    }
    return double(differ) / double(x.width() * x.height());
}

// Whether a picture holds more than one colour (something was drawn).
bool HasContent(const QImage &image)
{
    const QImage x = image.convertToFormat(QImage::Format_RGB32);
    std::set<QRgb> seen;
    for (int row = 0; row < x.height() && seen.size() < 16; row += 3) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        for (int col = 0; col < x.width() && seen.size() < 16; col += 3)
            seen.insert(p[col]);
    }
    return seen.size() >= 16;
}

// ---- The run ----------------------------------------------------------------

struct DemoPorts {
    int simulator = 0, preview = 0, card = 0, gb = 0, gbSip = 0, qSeries = 0, described = 0;
};

// Everything the suite's cases share, set up once.
struct ControlRoom : e2e::ConnectWatch {
    e2e::MasterProcess master;
    std::unique_ptr<devtest::UdpDevice> matrix;
    std::unique_ptr<qsvtest::ServiceProcess> demo;
    std::unique_ptr<IsolatedDirs> dirs;
    std::unique_ptr<CPlexaExplorerApp> app;
    std::unique_ptr<CMainFrame> frame;
    std::vector<std::unique_ptr<qsvtest::MasterClient>> probes;
    bool connected = false;
    fs::path programConfig;
    fs::path artifacts = PLEXA_ARTIFACT_DIR;

    // A plug-in of the runtime into the same folder of the master's copy,
    // writable by its owner only (the master refuses others).
    void CopyPlugin(const char *folder, const char *file)
    {
        const fs::path dir = master.dir.path() / folder;
        fs::create_directories(dir);
        fs::copy_file(fs::path(PLEXA_RUNTIME_DIR) / folder / file, dir / file, fs::copy_options::overwrite_existing);
        fs::permissions(dir / file, fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
    }

    // The master with the drivers and plug-ins the demo's devices need, the
    // demo program on free ports with its trace, and the client core
    // logged in.
    void StartServers()
    {
        // The master reads the room equipment's command table at its start
        // (run.sh has the demo write it before the master starts).
        std::ofstream(master.dir.path() / "CentralCmd.xml") << demo::kRoomCommands;
        e2e::WriteProcessorXml(master.dir.path(), std::vector<std::string>{"QSV_Orv600Processor.dll",
                                                                           "QSV_Q5Processor.dll", "QSV_ProcessorSDK.dll"});
        // The master's plug-ins found at its start: the PTZ plug-in that
        // steers the GB28181 cameras, the matrix's and the GB28181 decoder
        // matrix's device-control plug-ins.
        CopyPlugin("PTZControl", "QSV_GB28181PTZ.so");
        CopyPlugin("DevCtrlPlugins", "QSV_DigibirdMatrix.so");
        CopyPlugin("DevCtrlPlugins", "QSV_GB28181DecoderMatrix.so");
        // The LED wall's operations go through the sending-box library.
        master.withLedLibrary = true;
        // Every database plug-in of the installed tree, the inter-system link among them.
        master.extraResDB.push_back(std::filesystem::path(PLEXA_RUNTIME_DIR) / "ResDB" / "QSV_InterPlexa.so");
        ASSERT_TRUE(master.Start("<item oid=\"ShowWndDelay\" value=\"100\"/>"
                                 "<item oid=\"GB28181\"><device><item value=\"GB28181\"/></device></item>"
                                 "<item oid=\"GB28181DecodeMatrix(ipvideo)*\"><device><item value=\"GB28181\"/>"
                                 "</device></item>"))
            << (master.service ? master.service->Output() : "");
        qsvtest::ServiceProcess::CopyExecutable(master.dir, "plexa_demo");
        qsvtest::ServiceProcess::CopyExecutable(master.dir, "QSV_GB28181PlatformSrv");
        qsvtest::ServiceProcess::CopyExecutable(master.dir, "QSV_VideoPreviewSrv");

        matrix = MakeMatrix();
        ASSERT_TRUE(matrix->Bound());
        DemoPorts p;
        for (int *port : {&p.simulator, &p.preview, &p.card, &p.gbSip, &p.qSeries, &p.described})
            *port = devtest::FreeTcpPort();
        // The GB28181 decoder matrix's plug-in reaches the GB28181 service on
        // its fixed port only (free in this namespace).
        p.gb = 6071;
        demo = std::make_unique<qsvtest::ServiceProcess>(master.dir, "demo", "plexa_demo");
        ASSERT_TRUE(demo->StartWith({"--trace", "--master-port", std::to_string(master.port), "--simulator-port",
                                     std::to_string(p.simulator), "--preview-port", std::to_string(p.preview),
                                     "--card-port", std::to_string(p.card), "--matrix-port",
                                     std::to_string(matrix->Port()), "--gb-port", std::to_string(p.gb),
                                     "--gb-sip-port", std::to_string(p.gbSip), "--q-series-port",
                                     std::to_string(p.qSeries), "--described-port", std::to_string(p.described)}));
        ASSERT_TRUE(demo->WaitForOutput("plexa_demo: ready", 60000)) << demo->Output();
        // The drivers hold the simulators' links once they asked for their state.
        ASSERT_TRUE(demo->WaitForOutput("plexa_demo: processor got <vonf>", kLongMs)) << demo->Output();
        // The wall view finds the preview service in the configuration beside
        // the client program (this test program), as the demo's client
        // finds it beside the master.
        programConfig = fs::read_symlink("/proc/self/exe").parent_path() / "ServiceMgrConfig.xml";
        fs::copy_file(master.dir.path() / "ServiceMgrConfig.xml", programConfig, fs::copy_options::overwrite_existing);
    }

    // The operator's log-in: the client core connects and logs in as the
    // program does it after its login dialog.
    void LogIn()
    {
        ResetConnectStatus();
        InitConnection(&ConnectWatch::OnConnect, 0);
        connected = true;
        unsigned status = 99;
        ASSERT_EQ(plexa::protocol::ResultStatus(
                      Connect2Server(&status, L"127.0.0.1:" + std::to_wstring(master.port), 8989)),
                  0u);
        ASSERT_TRUE(WaitConnectCallback(kLongMs)) << "the client core never connected";
        MASTER_SYSTEM_INFO reply;
        ASSERT_EQ(Login2Server(e2e::kAdmin, e2e::kAdminPwd, L"operator", &reply), e2e::Master(0));
    }

    // The program's runtime folder as the frame reads it: the built
    // libraries beside it, every plug-in under plugins/ with the build's
    // modes (the plug-in manager refuses group- or world-writable ones), the
    // program's own plug-in list.
    void PrepareProgramDir()
    {
        const fs::path program = dirs->ProgramDir().toStdString();
        const fs::path bin = PLEXA_RUNTIME_DIR;
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(bin)) {
            const fs::path name = e.path().filename();
            if (fs::exists(program / name, ec))
                continue;
            if (e.is_regular_file() && e.path().extension() == ".so")
                fs::create_symlink(e.path(), program / name);
            else if (e.is_directory() && name != "plugins")
                fs::create_directory_symlink(e.path(), program / name);
        }
        for (const auto &e : fs::directory_iterator(bin / "plugins")) {
            if (e.path().extension() != ".so")
                continue;
            const fs::path copy = program / "plugins" / e.path().filename();
            fs::copy_file(e.path(), copy, fs::copy_options::overwrite_existing);
            fs::permissions(copy, fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
        }
        fs::copy_file(fs::path(PLEXA_SOURCE_DIR) / "src/PlexaExplorer/QCL_PlexaExplorer/resources/runtime/plugin_load.xml",
                      program / "plugin_load.xml", fs::copy_options::overwrite_existing);
    }

    void StartFrame()
    {
        App();
        explorer::GetTimings().splashPauseMs = 0;
        dirs = std::make_unique<IsolatedDirs>();
        app = std::make_unique<CPlexaExplorerApp>();
        ASSERT_NO_FATAL_FAILURE(PrepareProgramDir());
        InitEventManager();
        ResetPluginManagerForTest();
        InitPluginManager();
        ASSERT_NO_FATAL_FAILURE(e2e::ProbeUntilPushesArrive(
            master.port, probes, [](const std::function<bool()> &done, int ms) { (void)QTest::qWaitFor(done, ms); }));
        frame = std::make_unique<CMainFrame>(L"secret");
        ASSERT_TRUE(frame->Create(dirs->ProgramDir().toStdWString()));
        frame->resize(1600, 900);
        frame->show();
    }

    void Start()
    {
        std::signal(SIGPIPE, SIG_IGN);
        fs::create_directories(artifacts);
        InitTVKExplorerHelper();
        ASSERT_NO_FATAL_FAILURE(StartServers());
        ASSERT_NO_FATAL_FAILURE(LogIn());
        ASSERT_NO_FATAL_FAILURE(StartFrame());
    }

    ~ControlRoom()
    {
        frame.reset();
        ResetPluginManagerForTest();
        // The pages System options holds belong to the frame and the
        // plug-ins that are gone now.
        explorer::CSysOptPageManager::GetInstance().ClearForTest();
        probes.clear();
        if (connected)
            UnitConnection();
        UninitTVKExplorerHelper();
        app.reset();
        dirs.reset();
        if (demo) {
            demo->Type("q\n");
            demo->WaitExit(kLongMs);
        }
        std::error_code ec;
        if (!programConfig.empty())
            fs::remove(programConfig, ec);
    }

    // ---- What the steps use ----------------------------------------------

    // A picture of the frame (and of any dialog over it) after a step.
    void Shoot(const std::string &name)
    {
        QCoreApplication::processEvents();
        frame->grab().save(QString::fromStdString((artifacts / (name + ".png")).string()));
        int n = 0;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top != frame.get() && top->isVisible() && top->width() > 40 && !IsA(top, "QMenu"))
                top->grab().save(
                    QString::fromStdString((artifacts / (name + "-dialog" + std::to_string(++n) + ".png")).string()));
    }
    QImage Picture() const { return frame->grab().toImage(); }

    int TabIndex(const QString &title) const
    {
        CTVKTabCtrl *tabs = frame->View()->Tabs();
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == title)
                return i;
        return -1;
    }
    // The demo wall's canvas in the main view, shown (null when it never came).
    QWidget *DemoWall()
    {
        if (!QTest::qWaitFor([&] { return TabIndex(QString::fromWCharArray(demo::kWallName)) >= 0; }, kLongMs))
            return nullptr;
        frame->View()->Tabs()->setCurrentIndex(TabIndex(QString::fromWCharArray(demo::kWallName)));
        QWidget *canvas = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (QWidget *w : frame->findChildren<QWidget *>())
                    if (IsA(w, "wallview::CTVKWall") && w->windowTitle() == QString::fromWCharArray(demo::kWallName) &&
                        w->isVisible() && w->width() > 0)
                        canvas = w;
                return canvas != nullptr;
            },
            kLongMs);
        return canvas;
    }
    static std::vector<QWidget *> WindowsOf(QWidget *canvas)
    {
        std::vector<QWidget *> found;
        for (QObject *c : canvas->children())
            if (IsA(c, "wallview::CTVKWnd") && static_cast<QWidget *>(c)->isVisible())
                found.push_back(static_cast<QWidget *>(c));
        return found;
    }
    // The window's rectangle in the frame's picture.
    QRect InFrame(QWidget *w) const { return QRect(w->mapTo(frame.get(), QPoint(0, 0)), w->size()); }
    // Its picture, under its title bar.
    QRect PictureInFrame(QWidget *w) const
    {
        const QRect r = InFrame(w);
        return r.adjusted(2, std::min(24, r.height() / 4), -2, -2);
    }

    // The tool-bar's buttons by caption.
    std::map<QString, CTVKToolBarButton *> Buttons() const
    {
        std::map<QString, CTVKToolBarButton *> out;
        for (auto *b : frame->findChildren<CTVKToolBarButton *>())
            if (b->isVisible())
                out[b->text().isEmpty() ? b->toolTip() : b->text()] = b;
        return out;
    }

    // The signal preview on, as the operator turns it on with its tool-bar
    // button: the wall view's windows show the signals' echo pictures only
    // while it is on. False when the button never came or never turned on.
    bool ShowSignalPreview() const
    {
        CTVKToolBarButton *preview = nullptr;
        for (auto *b : frame->findChildren<CTVKToolBarButton *>())
            if (b->isVisible() && IsEqualGUID(b->PluginGuid(), EVENT_SIGNAL_ECHO_BUTTON))
                preview = b;
        if (!preview)
            return false;
        if (!preview->IsPluginChecked())
            QTest::mouseClick(preview, Qt::LeftButton);
        return QTest::qWaitFor([&] { return preview->IsPluginChecked(); }, kLongMs);
    }

    // What the demo's simulators got so far, as the demo printed it.
    std::size_t Got(const std::string &line) const
    {
        const std::string out = demo->Output();
        std::size_t n = 0;
        for (std::size_t at = out.find("plexa_demo: " + line); at != std::string::npos;
             at = out.find("plexa_demo: " + line, at + 1))
            ++n;
        return n;
    }
    bool WaitGot(const std::string &line, std::size_t before) const
    {
        return QTest::qWaitFor([&] { return Got(line) > before; }, kLongMs);
    }

    // Every resource of the type the master lists.
    static TVK_RESOURCE_LIST All(TVK_RES_TYPE type)
    {
        TVK_RESOURCE_LIST all;
        std::wstring end;
        EnumResourceByTypeSTL(&type, all, true, e2e::kWaitMs, end);
        return all;
    }
    static TVK_RESOURCE_PTR Named(TVK_RES_TYPE type, const std::wstring &name)
    {
        for (const auto &r : All(type))
            if (r && r->name == name)
                return r;
        return nullptr;
    }
    static TVK_RESOURCE_PTR NamedLike(TVK_RES_TYPE type, const std::wstring &start)
    {
        for (const auto &r : All(type))
            if (r && r->name.starts_with(start))
                return r;
        return nullptr;
    }
};

ControlRoom *g_room = nullptr;

class OperatorE2E : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        if (!devtest::InOwnNetwork())
            return;
        g_room = new ControlRoom;
        g_room->Start();
        if (::testing::Test::HasFatalFailure()) {
            s_failed = "the control room did not start";
            if (g_room->demo)
                std::printf("demo output:\n%s\n", g_room->demo->Output().c_str());
            if (g_room->master.service)
                std::printf("master output:\n%s\n", g_room->master.service->Output().c_str());
        }
    }
    static void TearDownTestSuite()
    {
        delete g_room;
        g_room = nullptr;
    }

protected:
    void SetUp() override
    {
        if (!devtest::InOwnNetwork())
            GTEST_SKIP() << "network namespaces are not available here (the power box has a fixed port)";
        ASSERT_TRUE(s_failed.empty()) << s_failed;
        ASSERT_NE(g_room->frame, nullptr);
    }
    void TearDown() override
    {
        if (HasFailure() && g_room && g_room->demo)
            std::printf("demo output:\n%s\n", g_room->demo->Output().c_str());
    }
    ControlRoom &room() { return *g_room; }

    // The demo wall without windows, so that a drop opens a window rather
    // than landing on one an earlier case left; true once the wall view
    // shows none.
    bool ClearDemoWall()
    {
        QWidget *canvas = room().DemoWall();
        const TVK_RESOURCE_PTR wall = ControlRoom::Named(RT_WALL, demo::kWallName);
        if (!canvas || !wall)
            return false;
        if (ControlRoom::WindowsOf(canvas).empty())
            return true;
        // The windows the master holds on the wall, closed by their handles.
        std::list<TVK_WINDOW> open;
        if (QuickEnumWallWndSTL(wall->oid, open, 0, e2e::kWaitMs) != e2e::Master(0))
            return false;
        std::set<std::uint32_t> handles;
        for (const TVK_WINDOW &w : open)
            handles.insert(static_cast<std::uint32_t>(w.handle));
        std::map<std::uint32_t, std::uint64_t> closed;
        std::wstring end;
        if (!handles.empty() &&
            CloseMultiWndSTL(wall->oid, handles, 0, closed, end, e2e::kWaitMs, false, nullptr) != e2e::Master(0))
            return false;
        return QTest::qWaitFor([&] { return ControlRoom::WindowsOf(canvas).empty(); }, kLongMs);
    }

    // A drop of the signal, as the signal pane drags it, on the middle of the
    // wall's unit (row 0, `column`).
    static void DropAt(QWidget *canvas, const TVK_RESOURCE_PTR &signal, int column)
    {
        // The signal plug-in's drag format: the wall view hands the drop to
        // the plug-in that owns it, which opens the window.
        constexpr GUID kSignalPlugin = {0xE4274356, 0x8E7A, 0x40BC, {0x8B, 0x97, 0x4C, 0x95, 0x4E, 0x59, 0x4E, 0xFE}};
        CResourceDragData data(GetDragDropFormatFromHelper(kSignalPlugin), RT_SIGNAL,
                               std::make_shared<const CResourceDragData::List>(CResourceDragData::List{signal}));
        const QPoint p(canvas->width() * (2 * column + 1) / 4, canvas->height() / 2);
        QDragEnterEvent enter(p, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &enter);
        QDragMoveEvent move(p, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &move);
        QDropEvent drop(QPointF(p), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &drop);
    }

    // A drop on the wall (see DropAt); the new window (null when none came).
    QWidget *DropOnWall(const TVK_RESOURCE_PTR &signal, int column)
    {
        QWidget *canvas = room().DemoWall();
        if (!canvas)
            return nullptr;
        const auto before = ControlRoom::WindowsOf(canvas);
        // The signal pane takes drops once it has announced its drop handler,
        // which may come after the wall's tab: a drop that opened nothing is
        // made again.
        QWidget *opened = nullptr;
        for (int attempt = 0; attempt < 10 && !opened; ++attempt) {
            DropAt(canvas, signal, column);
            (void)QTest::qWaitFor(
                [&] {
                    for (QWidget *w : ControlRoom::WindowsOf(canvas))
                        if (std::find(before.begin(), before.end(), w) == before.end())
                            opened = w;
                    return opened != nullptr;
                },
                kLongMs / 10);
        }
        return opened;
    }

    // The window shows a moving picture: with the signal preview on, once
    // something is drawn in it, two pictures taken 1 s apart differ inside
    // its rectangle. A window whose signal the echo cannot show (`echoShows`
    // false) may stay plain; its picture is then only noted.
    void ExpectMovingPicture(QWidget *window, const std::string &name, bool echoShows = true)
    {
        ASSERT_TRUE(room().ShowSignalPreview()) << "the signal preview did not turn on";
        QImage first;
        const bool drawn = QTest::qWaitFor(
            [&] {
                first = room().Picture().copy(room().PictureInFrame(window));
                return HasContent(first);
            },
            kAbsentMs);
        room().Shoot(name + "-a");
        if (!drawn) {
            EXPECT_FALSE(echoShows) << "no picture reached the window (it shows its plain colour)";
            std::printf("%s: no echo picture reached the window (the echo does not show its road)\n", name.c_str());
            return;
        }
        // A moving picture changes within a second or two; a still one never.
        QImage second;
        const bool moved = QTest::qWaitFor(
            [&] {
                second = room().Picture().copy(room().PictureInFrame(window));
                return Changed(first, second) > 0.01;
            },
            10000);
        room().Shoot(name + "-b");
        EXPECT_TRUE(moved) << "the window's picture stood still for 10 s";
    }

    static inline std::string s_failed;
};

TEST_F(OperatorE2E, LogsInAndSeesTheDemoWall)
{
    QWidget *canvas = room().DemoWall();
    ASSERT_NE(canvas, nullptr) << "the demo wall's tab never showed its canvas";
    room().Shoot("01-logged-in");
    for (const auto &[caption, button] : room().Buttons())
        std::printf("tool-bar button \"%s\"\n", caption.toStdString().c_str());
}

TEST_F(OperatorE2E, DropsDemoInput5OntoTheDemoWall)
{
    const TVK_RESOURCE_PTR signal = ControlRoom::Named(RT_SIGNAL, demo::kSignalName);
    ASSERT_NE(signal, nullptr);
    ASSERT_TRUE(ClearDemoWall());
    const std::size_t opens = room().Got("processor got <open,0,0,5,");
    QWidget *window = DropOnWall(signal, 0);
    ASSERT_NE(window, nullptr) << "no window came with the drop";
    EXPECT_TRUE(room().WaitGot("processor got <open,0,0,5,", opens)) << "the processor never got the window";
    room().Shoot("02-demo-input-5-dropped");
    ExpectMovingPicture(window, "03-demo-input-5-picture");
}

TEST_F(OperatorE2E, DropsAGb28181CameraOntoTheDemoWall)
{
    TVK_RESOURCE_PTR camera;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (camera = ControlRoom::NamedLike(RT_SIGNAL, L"GB28181 camera ")) != nullptr; },
                                60000))
        << "the GB28181 service never published the demo's cameras";
    ASSERT_TRUE(ClearDemoWall());
    const std::size_t invites = room().Got("GB28181 lower platform got INVITE");
    const std::size_t plays = room().Got("GB28181 decoder got INVITE");
    QWidget *window = DropOnWall(camera, 1);
    ASSERT_NE(window, nullptr) << "no window came with the drop";
    // The window's road crosses the GB28181 decoder matrix: the decoder is
    // switched to play the camera, and the camera to stream to it.
    EXPECT_TRUE(room().WaitGot("GB28181 decoder got INVITE", plays)) << "the decoder was never switched to the camera";
    EXPECT_TRUE(room().WaitGot("GB28181 lower platform got INVITE", invites)) << "the camera was never asked to play";
    room().Shoot("04-camera-dropped");
    // The processor's echo finds a signal on a processor input or on a
    // matrix input; a camera reaches the decoder through none.
    ExpectMovingPicture(window, "05-camera-picture", false);
}

// A camera dropped onto a window that shows a previewed signal replaces it:
// the GB28181 decoder that now feeds the window is played (the GB28181
// service got the play and invited the decoder), and the window no longer
// shows the replaced signal's last picture (the echo shows no camera, so its
// picture stays plain).
TEST_F(OperatorE2E, ReplacesAPreviewedWindowByAGb28181Camera)
{
    TVK_RESOURCE_PTR camera;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (camera = ControlRoom::NamedLike(RT_SIGNAL, L"GB28181 camera ")) != nullptr; },
                                60000))
        << "the GB28181 service never published the demo's cameras";
    const TVK_RESOURCE_PTR signal = ControlRoom::Named(RT_SIGNAL, demo::kSignalName);
    const TVK_RESOURCE_PTR wall = ControlRoom::Named(RT_WALL, demo::kWallName);
    ASSERT_NE(signal, nullptr);
    ASSERT_NE(wall, nullptr);
    ASSERT_TRUE(ClearDemoWall());
    QWidget *window = DropOnWall(signal, 0);
    ASSERT_NE(window, nullptr) << "no window came with the drop";
    ExpectMovingPicture(window, "06-replaced-window-before");
    ASSERT_TRUE(HasContent(room().Picture().copy(room().PictureInFrame(window)))) << "the window showed no picture";

    const std::size_t plays = room().Got("GB28181 decoder got INVITE");
    // The master's window on the wall shows the camera.
    auto showsCamera = [&] {
        std::list<TVK_WINDOW> open;
        if (QuickEnumWallWndSTL(wall->oid, open, 0, e2e::kWaitMs) != e2e::Master(0))
            return false;
        return open.size() == 1 && !open.front().spathroad.empty() &&
               open.front().spathroad.front().src.oid == camera->oid;
    };
    QWidget *canvas = room().DemoWall();
    ASSERT_NE(canvas, nullptr);
    DropAt(canvas, camera, 0);
    ASSERT_TRUE(QTest::qWaitFor(showsCamera, kLongMs)) << "the window was never replaced by the camera";
    EXPECT_TRUE(room().WaitGot("GB28181 decoder got INVITE", plays))
        << "the decoder feeding the replaced window was never played";
    const auto windows = ControlRoom::WindowsOf(canvas);
    ASSERT_EQ(windows.size(), 1u);
    // The old signal's picture leaves the window with its signal.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !HasContent(room().Picture().copy(room().PictureInFrame(windows.front()))); }, kAbsentMs))
        << "the window kept the replaced signal's picture";
    room().Shoot("07-replaced-by-camera");
}

// The signal tree's directory of GB28181 cameras opens in the client that
// was logged in from its start (the cameras come after the tree listed the
// directory): the Right key on it, as a click on its expander, lists its
// cameras.
TEST_F(OperatorE2E, OpensTheGb28181DirectoryInTheSignalTree)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return ControlRoom::NamedLike(RT_SIGNAL, L"GB28181 camera ") != nullptr; }, 60000))
        << "the GB28181 service never published the demo's cameras";
    QTreeWidget *tree = nullptr;
    QTreeWidgetItem *directory = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (auto *t : room().frame->findChildren<QTreeWidget *>()) {
                if (!t->isVisible())
                    continue;
                const auto found = t->findItems(QStringLiteral("GB28181 demo directory"),
                                                Qt::MatchExactly | Qt::MatchRecursive);
                if (!found.isEmpty()) {
                    tree = t;
                    directory = found.front();
                }
            }
            return directory != nullptr;
        },
        kLongMs))
        << "the signal tree shows no GB28181 directory";
    // Closed as the operator finds it, then opened with the Right key.
    directory->setExpanded(false);
    tree->setCurrentItem(directory);
    // As the operator's click does, the tree takes the focus; the cases
    // after this one, and the room's end, run with it there.
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Right);
    auto cameras = [&] {
        int n = 0;
        for (int i = 0; i < directory->childCount(); ++i)
            n += directory->child(i)->text(0).startsWith(QStringLiteral("GB28181 camera "));
        return n;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return directory->isExpanded() && cameras() > 0; }, kAbsentMs))
        << "the directory did not open (" << directory->childCount() << " children)";
    room().Shoot("08-gb28181-directory-open");
}

// The rows of a list of the dialog (its object name is the list's id),
// each row's cells joined by " | ".
QStringList ListRows(QWidget *dialog, const char *id)
{
    QStringList rows;
    auto *list = dialog->findChild<QAbstractItemView *>(QString::fromLatin1(id));
    if (!list || !list->model())
        return rows;
    QAbstractItemModel *m = list->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(r, c).data().toString();
        rows << cells.join(QStringLiteral(" | "));
    }
    return rows;
}

// "Run information" with two windows on the demo wall, one opened and one
// replaced by a signal dropped onto it: the Windows tab lists both, each
// with the user and address of the session that opened or replaced it; the
// Devices tab names every device's type in words and shows the GB28181
// decoder, which plays through the GB28181 service, on line.
TEST_F(OperatorE2E, RunInformationListsTheWindowsAndTheDevicesRealStates)
{
    const TVK_RESOURCE_PTR signal = ControlRoom::Named(RT_SIGNAL, demo::kSignalName);
    const TVK_RESOURCE_PTR other = ControlRoom::Named(RT_SIGNAL, L"Demo matrix input 3");
    const TVK_RESOURCE_PTR wall = ControlRoom::Named(RT_WALL, demo::kWallName);
    ASSERT_NE(signal, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(wall, nullptr);
    ASSERT_TRUE(ClearDemoWall());
    ASSERT_NE(DropOnWall(signal, 0), nullptr) << "no window came with the drop";
    ASSERT_NE(DropOnWall(signal, 1), nullptr) << "no second window came with the drop";
    DropAt(room().DemoWall(), other, 1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::list<TVK_WINDOW> open;
            if (QuickEnumWallWndSTL(wall->oid, open, 0, e2e::kWaitMs) != e2e::Master(0))
                return false;
            return std::any_of(open.begin(), open.end(), [&](const TVK_WINDOW &w) {
                return !w.spathroad.empty() && w.spathroad.front().src.oid == other->oid;
            });
        },
        kLongMs))
        << "the second window was never replaced";
    const auto buttons = room().Buttons();
    auto button = buttons.find(QStringLiteral("Run information"));
    ASSERT_NE(button, buttons.end()) << "no tool-bar button \"Run information\"";
    QStringList windows, devices;
    bool looked = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget *d = QApplication::activeModalWidget();
        if (!d || d == room().frame.get() || !d->isVisible())
            return;
        windows = ListRows(d, "6000");
        devices = ListRows(d, "6002");
        const bool decoderAnswered = std::any_of(devices.begin(), devices.end(), [](const QString &row) {
            return row.contains(QStringLiteral("GB28181")) && row.contains(QStringLiteral("Online"));
        });
        // The master's answers come on the dialog's worker: it is looked
        // at once they are there (or after the bound), then closed.
        if ((windows.isEmpty() || !decoderAnswered) && !looked) {
            static int ticks = 0;
            if (++ticks < 40)
                return;
        }
        looked = true;
        QCoreApplication::processEvents();
        d->grab().save(QString::fromStdString((room().artifacts / "09-run-information-windows.png").string()));
        if (auto *tabs = d->findChild<CSUITabCtrl *>()) {
            tabs->SelectTab(tabs->GetTabHandleByIndex(1));
            QCoreApplication::processEvents();
            d->grab().save(QString::fromStdString((room().artifacts / "09-run-information-devices.png").string()));
        }
        d->close();
    });
    closer.start(250);
    QTest::mouseClick(button->second, Qt::LeftButton);
    closer.stop();
    ASSERT_TRUE(looked) << "the run information never opened";
    EXPECT_EQ(windows.size(), 2) << "Windows tab: " << windows.join(QStringLiteral("; ")).toStdString();
    const auto rowOf = [&](const TVK_RESOURCE_PTR &shown) {
        for (const QString &row : windows)
            if (row.contains(QString::fromStdWString(shown->name)))
                return row.split(QStringLiteral(" | "));
        return QStringList();
    };
    for (const TVK_RESOURCE_PTR &shown : {signal, other}) {
        SCOPED_TRACE(QString::fromStdWString(shown->name).toStdString());
        const QStringList cells = rowOf(shown);
        ASSERT_GE(cells.size(), 5) << "Windows tab: " << windows.join(QStringLiteral("; ")).toStdString();
        EXPECT_EQ(cells[3], QStringLiteral("admin")) << "the user of the session that opened or replaced it";
        EXPECT_TRUE(cells[4].contains(QStringLiteral("127.0.0.1"))) << "its address: " << cells[4].toStdString();
    }
    ASSERT_FALSE(devices.isEmpty());
    for (const QString &row : devices) {
        SCOPED_TRACE(row.toStdString());
        EXPECT_FALSE(row.contains(QStringLiteral("RT_"))) << "a type named by its code";
        EXPECT_FALSE(row.contains(QStringLiteral("Video server"))) << "the distribution box is no video server";
        if (row.contains(QStringLiteral("GB28181 decoder")) || row.contains(QStringLiteral("GB28181DecodeMatrix"))) {
            EXPECT_TRUE(row.contains(QStringLiteral("Online")));
        }
        std::printf("device row: %s\n", row.toStdString().c_str());
    }
    for (const QString &row : windows) {
        EXPECT_FALSE(row.contains(QStringLiteral("WT_"))) << "a window type named by its code: " << row.toStdString();
    }
}

// System options → "Wall view": its groups and rows read in the
// interface's language, and their names are not cut.
TEST_F(OperatorE2E, TheWallViewOptionsReadInTheInterfacesLanguage)
{
    room().frame->OnMenuCommand(7);
    CSystemOptDlg *options = explorer::CSysOptPageManager::GetInstance().OpenDialog();
    ASSERT_NE(options, nullptr) << "System options did not open";
    ASSERT_TRUE(QTest::qWaitFor([options] { return !options->IsLoading(); }, kLongMs));
    CSUITabCtrl *tabs = options->Tabs();
    COptXmlPage *wallView = nullptr;
    for (int i = 0; i < tabs->GetNumberTabs(); ++i)
        if (tabs->GetTabText(tabs->GetTabHandleByIndex(i)) == QStringLiteral("Wall view")) {
            tabs->SelectTab(tabs->GetTabHandleByIndex(i));
            for (COptXmlPage *grid : options->Grids())
                if (tabs->GetTabWindow(tabs->GetTabHandleByIndex(i)) == grid)
                    wallView = grid;
        }
    ASSERT_NE(wallView, nullptr) << "no \"Wall view\" tab";
    tabs->Update(true);
    QCoreApplication::processEvents();
    options->grab().save(QString::fromStdString((room().artifacts / "10-system-options-wall-view.png").string()));
    int rows = 0;
    const QFontMetrics metrics(wallView->font());
    for (const CMFCPropertyGridProperty *row : wallView->VisibleRows()) {
        const QString name = QString::fromStdWString(row->GetName());
        ++rows;
        for (const QChar c : name)
            EXPECT_LT(c.unicode(), 0x2E80) << "a row in another language: " << name.toStdString();
    }
    EXPECT_GT(rows, 3);
    options->reject();
    (void)QTest::qWaitFor([] { return !explorer::CSysOptPageManager::GetInstance().OpenDialog(); }, kLongMs);
}

// Every tool-bar button shows its pane or dialog, and the panes of the
// demo's device families list the demo's devices.
TEST_F(OperatorE2E, OpensEveryToolBarPane)
{
    const std::map<QString, QString> shows = {
        {"Matrix", "Demo matrix"},
        {"Distribution box", "Demo power distribution box"},
        {"Central control", "Demo room equipment"},
        {"Mode", "Demo mode"},
    };
    const auto buttons = room().Buttons();
    ASSERT_FALSE(buttons.empty()) << "the tool bar has no buttons";
    // Each tile says what it opens.
    for (auto *b : room().frame->findChildren<CTVKToolBarButton *>())
        if (b->isVisible()) {
            EXPECT_FALSE(b->text().isEmpty()) << "a tool-bar tile without caption";
        }
    int n = 10;
    std::vector<std::string> unlabelled;
    for (const auto &[caption, button] : buttons) {
        SCOPED_TRACE(caption.toStdString());
        // A pane shown from the start is hidden first, so the click shows it.
        if (button->IsPluginChecked()) {
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_TRUE(QTest::qWaitFor([&, &button = button] { return !button->IsPluginChecked(); }, kLongMs));
        }
        const QImage before = room().Picture();
        std::string file = caption.toStdString();
        std::replace_if(file.begin(), file.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '-');
        file = std::to_string(++n) + "-pane-" + file;
        // A dialog the button runs modally is pictured and closed once it
        // shows, which ends the click.
        bool modal = false;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget *d = QApplication::activeModalWidget(); d && d != room().frame.get() && d->isVisible()) {
                QCoreApplication::processEvents();
                d->grab().save(QString::fromStdString((room().artifacts / (file + "-modal.png")).string()));
                // A dialog's field labels say what each field is.
                for (const QLabel *label : d->findChildren<QLabel *>())
                    if (label->isVisible() && label->pixmap().isNull() && label->movie() == nullptr &&
                        label->text().trimmed().isEmpty())
                        unlabelled.push_back(file + ": " + label->objectName().toStdString());
                for (const CSUIStatic *label : d->findChildren<CSUIStatic *>())
                    if (label->isVisible() && label->ShownText().empty())
                        unlabelled.push_back(file + ": " + label->objectName().toStdString());
                modal = true;
                d->close();
            }
        });
        closer.start(300);
        QTest::mouseClick(button, Qt::LeftButton);
        // Something shows: the frame's picture changes, or a dialog opens.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (QWidget *top : QApplication::topLevelWidgets())
                    if (top != room().frame.get() && top->isVisible() && !IsA(top, "QMenu") && top->width() > 40)
                        return true;
                return modal || Changed(before, room().Picture()) > 0.002;
            },
            kLongMs));
        room().Shoot(file);
        if (auto it = shows.find(caption); it != shows.end()) {
            QStringList texts;
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    texts.clear();
                    for (QWidget *top : QApplication::topLevelWidgets())
                        CollectTexts(top, texts);
                    return ShowsText(texts, it->second);
                },
                kLongMs))
                << "the pane does not show " << it->second.toStdString();
            room().Shoot(file);
        }
        closer.stop();
        // Dialogs the button opened are closed again.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top != room().frame.get() && top->isVisible() && !IsA(top, "QMenu"))
                top->close();
    }
    for (const char *wanted : {"Matrix", "Distribution box", "Central control"})
        EXPECT_TRUE(buttons.count(wanted)) << "no tool-bar button \"" << wanted << "\"";
    // The panes docked beside the signal pane open wide enough for their
    // titles and the names they list, not as narrow columns.
    for (QDockWidget *dock : room().frame->findChildren<QDockWidget *>()) {
        const QString title = dock->windowTitle();
        if (!dock->isVisible() || dock->isFloating() ||
            (title != QStringLiteral("Matrix") && title != QStringLiteral("Distribution box") &&
             title != QStringLiteral("Central control")))
            continue;
        EXPECT_GE(dock->width(), dock->fontMetrics().horizontalAdvance(title) + 40) << title.toStdString() << " is cut";
        EXPECT_GE(dock->width(), 200) << title.toStdString() << " opens as a narrow column";
    }
    EXPECT_TRUE(unlabelled.empty()) << "labels without text in the dialogs: " << ::testing::PrintToString(unlabelled);
    // The panes the buttons left open speak the interface's language, their
    // titles included.
    QStringList texts;
    CollectTexts(room().frame.get(), texts);
    for (QWidget *w : room().frame->findChildren<QWidget *>())
        if (w->isVisible())
            texts << w->windowTitle();
    for (const QString &text : texts)
        for (const QChar c : text)
            if (c.unicode() >= 0x2E80) {
                ADD_FAILURE() << "a Chinese text in the English interface: " << text.toStdString();
                break;
            }
}

// An operator switches a matrix output by opening a window of a signal that
// stands on a matrix input: the master's road runs from the matrix's
// input 3 through its output 2 into the processor's input 1, and opening
// the window switches the matrix (the Matrix pane itself lists, edits and
// powers matrices; it has no switching control), and the window shows the
// signal's echo picture. The master's matrix request, which the client
// library offers beside it, switches another output directly. What the
// matrix got is read from its simulator.
TEST_F(OperatorE2E, SwitchesAMatrixOutput)
{
    const TVK_RESOURCE_PTR matrix = ControlRoom::Named(RT_MATRIX, L"Demo matrix");
    ASSERT_NE(matrix, nullptr);
    const TVK_RESOURCE_PTR signal = ControlRoom::Named(RT_SIGNAL, L"Demo matrix input 3");
    ASSERT_NE(signal, nullptr);
    ASSERT_TRUE(ClearDemoWall());
    const std::size_t switches3 = room().Got("matrix got <SWCH,3,2>");
    const std::size_t opens = room().Got("processor got <open,0,0,1,");
    QWidget *window = DropOnWall(signal, 0);
    ASSERT_NE(window, nullptr) << "no window came with the drop of the matrix's signal";
    EXPECT_TRUE(room().WaitGot("matrix got <SWCH,3,2>", switches3)) << "the matrix never got input 3 on output 2";
    EXPECT_TRUE(room().WaitGot("processor got <open,0,0,1,", opens)) << "the processor never got the window";
    room().Shoot("20-matrix-signal-dropped");
    // The echo finds the signal through the matrix: its input 3 shows on
    // outputs 1 and 2, and only output 2 feeds a processor input (port 1
    // feeding one is the GB28181 decoder's).
    ExpectMovingPicture(window, "20-matrix-signal-picture");

    const std::size_t switches2 = room().Got("matrix got <SWCH,2,5>");
    MATRIX_SWITCH_PARAM s;
    s.oid = matrix->oid;
    s.inport = 2;
    s.outport = {5};
    std::wstring end;
    const std::list<MATRIX_SWITCH_PARAM> list{s};
    EXPECT_EQ(SwitchMatrix(&list, &end, e2e::kWaitMs), e2e::Master(0));
    EXPECT_TRUE(room().WaitGot("matrix got <SWCH,2,5>", switches2)) << "the matrix never got input 2 on output 5";
    room().Shoot("20-matrix-switched");
}

TEST_F(OperatorE2E, PowersAnOutletOffAndOn)
{
    const TVK_RESOURCE_PTR box = ControlRoom::Named(RT_DVS, demo::kPowerBoxName);
    ASSERT_NE(box, nullptr);
    PROC_POWER_PARAM outlet;
    outlet.oid = box->oid;
    outlet.model = L"3";
    std::wstring end;
    for (const auto &[action, heard] : std::vector<std::pair<int, std::string>>{{PROC_POWER_OFF, "power box got OFF 3"},
                                                                               {PROC_POWER_ON, "power box got ON 3"}}) {
        SCOPED_TRACE(heard);
        const std::size_t before = room().Got(heard);
        outlet.action = action;
        EXPECT_EQ(PDXPowerControl(&outlet, e2e::kWaitMs, &end), e2e::Master(0));
        EXPECT_TRUE(room().WaitGot(heard, before));
    }
    room().Shoot("21-outlet-off-and-on");
}

// The air conditioner of the room equipment set to 24 degrees through the
// master's central-control request: the host gets the unit's select command
// and then the temperature (the step above its range's lowest, 16).
TEST_F(OperatorE2E, SetsTheAirConditioner)
{
    const auto host = std::dynamic_pointer_cast<CENTRAL_RESOURCE>(ControlRoom::Named(RT_CREATOR, demo::kRoomHostName));
    if (!host || host->AC.empty())
        GTEST_SKIP() << "the demo has no air conditioner on a central-control host";
    const CENTRAL_AC_INFO &ac = host->AC.front();
    CENTRAL_CONTROL_CMD set;
    set.oid = ac.oid;
    set.channel = static_cast<std::uint32_t>(ac.channel);
    set.name = ac.name;
    set.action = 4; // set the temperature
    set.value = 24;
    CENTRAL_CONTROL_STATE state;
    state.oid = host->oid;
    state.AC = {set};
    const std::size_t before = room().Got("room host got 0E4408");
    std::wstring end;
    EXPECT_EQ(SetCentralControlState(&state, e2e::kWaitMs, &end), e2e::Master(0));
    EXPECT_TRUE(room().WaitGot("room host got 0E4408", before)) << "the host heard the temperature";
    room().Shoot("24-air-conditioner-set");
}

// The LED wall's canvas in the main view, shown (null when it never came).
QWidget *LedWallCanvas(ControlRoom &room)
{
    const QString name = QString::fromWCharArray(demo::kLedWallName);
    if (!QTest::qWaitFor([&] { return room.TabIndex(name) >= 0; }, kLongMs))
        return nullptr;
    room.frame->View()->Tabs()->setCurrentIndex(room.TabIndex(name));
    QWidget *canvas = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget *w : room.frame->findChildren<QWidget *>())
                if (IsA(w, "wallview::CTVKLedWall") && w->windowTitle() == name && w->isVisible() && w->width() > 0)
                    canvas = w;
            return canvas != nullptr;
        },
        kLongMs);
    return canvas;
}

// The control of this kind on the row of the label with this text in the
// dialog (the nearest one to the label's middle, vertically).
template <class Control> Control *BesideLabel(QWidget *dialog, const QString &label)
{
    for (QLabel *l : dialog->findChildren<QLabel *>()) {
        if (l->text() != label || !l->isVisible())
            continue;
        const int row = l->mapTo(dialog, l->rect().center()).y();
        Control *nearest = nullptr;
        int distance = 1 << 20;
        for (Control *s : dialog->findChildren<Control *>()) {
            const int d = std::abs(s->mapTo(dialog, s->rect().center()).y() - row);
            if (s->isVisible() && d < distance) {
                nearest = s;
                distance = d;
            }
        }
        return nearest;
    }
    return nullptr;
}

// The slider on the row of the label with this text in the dialog.
QSlider *SliderBeside(QWidget *dialog, const QString &label) { return BesideLabel<QSlider>(dialog, label); }

// What the LED wall adjustment shows as it opens, read from its controls.
struct LedAdjustView {
    QString brightness, red, blue, blank;
    bool stateNote = false;
};

// As an operator does it: a right click on the LED wall, "LED wall
// operations" and its whole-wall item open the LED wall adjustment, where
// the colour and brightness sliders are moved and let go; the sending box gets
// the level for its receiving cards. The dialog opens with the box's state
// as the master reads it from the box (the simulated cards start at
// brightness 100, showing the normal picture), and opens again with the
// brightness the box now reports and the colour levels set before.
TEST_F(OperatorE2E, SetsTheLedWallsBrightness)
{
    if (!ControlRoom::Named(RT_WALL, demo::kLedWallName))
        GTEST_SKIP() << "the demo has no LED wall";
    QWidget *canvas = LedWallCanvas(room());
    ASSERT_NE(canvas, nullptr) << "the LED wall's tab never showed its canvas";
    room().Shoot("25-led-wall");
    constexpr int kLevel = 64, kRed = 40;
    // The levels the dialog keeps beside the client program: none yet.
    std::error_code ignored;
    fs::remove(fs::read_symlink("/proc/self/exe").parent_path() / "COBCONFIG.INI", ignored);
    const std::string heard = "LED sending box got brightness " + std::to_string(kLevel);
    // Opens the dialog from the wall's menu, reads what it shows, runs `work`
    // on it and closes it; the dialog's title.
    auto adjust = [&](LedAdjustView &seen, const std::function<void(QWidget *)> &work) {
        // The menu's "LED wall operations", then its whole-wall item (32; the
        // skinned menu draws its texts itself, so the item is found by its id).
        constexpr std::uint32_t kWholeWall = 32;
        bool chosen = false;
        xmlmenu::SetTrackHook([&](CSUIMenu &, const std::vector<MenuPopupEntry> &entries) {
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (entries[i].id == kWholeWall && entries[i].key == kLocalPluginKey) {
                    chosen = true;
                    return static_cast<int>(i + 1);
                }
            return 0;
        });
        // The dialog runs modally inside the menu's command: it is worked
        // from a timer once it shows.
        bool adjusted = false;
        QString title;
        QTimer worker;
        QObject::connect(&worker, &QTimer::timeout, [&] {
            QWidget *d = QApplication::activeModalWidget();
            if (!d || d == room().frame.get() || !d->isVisible() || adjusted)
                return;
            adjusted = true;
            title = d->windowTitle();
            if (auto *e = BesideLabel<QLineEdit>(d, QStringLiteral("Brightness")))
                seen.brightness = e->text();
            if (auto *e = BesideLabel<QLineEdit>(d, QStringLiteral("Red")))
                seen.red = e->text();
            if (auto *e = BesideLabel<QLineEdit>(d, QStringLiteral("Blue")))
                seen.blue = e->text();
            if (auto *b = BesideLabel<QComboBox>(d, QStringLiteral("Blank screen")))
                seen.blank = b->currentText();
            for (QLabel *l : d->findChildren<QLabel *>())
                if (l->isVisible() && l->text().startsWith(QStringLiteral("Some values were not reported")))
                    seen.stateNote = true;
            work(d);
            d->close();
        });
        worker.start(200);
        const QPoint at(canvas->width() / 4, canvas->height() / 2);
        QWidget *target = canvas->childAt(at) ? canvas->childAt(at) : canvas;
        QContextMenuEvent click(QContextMenuEvent::Mouse, target->mapFrom(canvas, at), canvas->mapToGlobal(at));
        QCoreApplication::sendEvent(target, &click);
        (void)QTest::qWaitFor([&] { return adjusted; }, kLongMs);
        worker.stop();
        xmlmenu::SetTrackHook({});
        EXPECT_TRUE(chosen) << "the LED wall's menu has no whole-wall adjustment";
        EXPECT_TRUE(adjusted) << "no dialog opened";
        return title;
    };
    auto release = [](QSlider *slider, int value) {
        slider->setSliderDown(true);
        slider->setValue(value);
        slider->setSliderDown(false);
    };
    const std::size_t before = room().Got(heard);
    bool reached = false;
    LedAdjustView first;
    const QString title = adjust(first, [&](QWidget *d) {
        QSlider *bright = SliderBeside(d, QStringLiteral("Brightness"));
        const QString colours[3] = {QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue")};
        for (int c = 0; c < 3; ++c)
            if (QSlider *s = SliderBeside(d, colours[c]))
                release(s, kRed + 10 * c);
        if (bright) {
            release(bright, kLevel);
            reached = QTest::qWaitFor([&] { return room().Got(heard) > before; }, kLongMs);
        }
        room().Shoot("26-led-wall-brightness-set");
    });
    EXPECT_EQ(title, QStringLiteral("LED wall adjustment"));
    EXPECT_TRUE(reached) << "the sending box never got the brightness";
    // Closed after settings that were applied: the network box has nothing
    // to keep, so no error window comes up.
    QCoreApplication::processEvents();
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && (w->windowTitle() == QStringLiteral("Error Information") ||
                                         w->inherits("CMsgBoxDlg")))
            << "a window \"" << w->windowTitle().toStdString() << "\" after the LED wall adjustment closed";
    // The box's own state, read through the master: no made-up 0.
    EXPECT_EQ(first.brightness, QStringLiteral("100"));
    EXPECT_EQ(first.blank, QStringLiteral("Normal picture"));
    EXPECT_TRUE(first.stateNote) << "the box reports no colour levels and none was set here";
    LedAdjustView again;
    (void)adjust(again, [&](QWidget *) { room().Shoot("27-led-wall-adjustment-again"); });
    EXPECT_EQ(again.brightness, QString::number(kLevel)) << "the box reports the level set";
    // The network box has no colour command (a colour slider sends the
    // brightness only): the levels moved were never the wall's, so they do
    // not come back as if they were, and the note says what is not reported.
    EXPECT_TRUE(again.red.isEmpty()) << again.red.toStdString();
    EXPECT_TRUE(again.blue.isEmpty()) << again.blue.toStdString();
    EXPECT_EQ(again.blank, QStringLiteral("Normal picture"));
    EXPECT_TRUE(again.stateNote);
}

// The client has no steering control in a signal's menu: the command goes
// through the client library the plug-ins use.
TEST_F(OperatorE2E, SteersThePtzCamera)
{
    TVK_RESOURCE_PTR camera;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (camera = ControlRoom::Named(RT_SIGNAL, L"GB28181 camera 1")) != nullptr; },
                                60000));
    PTZ_CONTROL_PARAM up;
    up.handle = -1;
    up.action = 1; // up
    up.speed = 32;
    up.id = camera->oid;
    up.output = 3; // IPVIDEO
    const std::size_t before = room().Got("GB28181 lower platform got PTZ A50F0108002000DD");
    std::wstring end;
    std::uint64_t result = 0;
    // The master's PTZ plug-in starts its link to the service with its first
    // command: "not connected" until it is up.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            result = PTZControl(&up, 5000, &end);
            return result == e2e::Master(0);
        },
        kLongMs))
        << std::hex << result;
    EXPECT_TRUE(room().WaitGot("GB28181 lower platform got PTZ A50F0108002000DD", before));
    room().Shoot("22-camera-steered");
}

// The PC behind "Demo input 5" is reached through the demo's KVM box: a
// mouse click aimed at the signal's window on the wall reaches the box, at
// the window's middle in the box's coordinates (0 to 65535: about 32767). The client has
// no control that sends it: the event goes through the client library.
TEST_F(OperatorE2E, ClicksOnThePcBehindTheKvmBox)
{
    const TVK_RESOURCE_PTR signal = ControlRoom::Named(RT_SIGNAL, demo::kSignalName);
    ASSERT_NE(signal, nullptr);
    const TVK_RESOURCE_PTR wall = ControlRoom::Named(RT_WALL, demo::kWallName);
    ASSERT_NE(wall, nullptr);
    ASSERT_TRUE(ClearDemoWall());
    ASSERT_NE(DropOnWall(signal, 0), nullptr) << "no window came with the drop";
    std::list<TVK_WINDOW> open;
    ASSERT_EQ(QuickEnumWallWndSTL(wall->oid, open, 0, e2e::kWaitMs), e2e::Master(0));
    ASSERT_EQ(open.size(), 1u);
    const TVK_WINDOW &window = open.front();
    KVM click;
    click.wallid = wall->oid;
    click.handle = static_cast<std::uint32_t>(window.handle);
    click.mouseType = 513; // left button down
    click.x = static_cast<std::uint32_t>(window.rect.left + window.rect.width / 2);
    click.y = static_cast<std::uint32_t>(window.rect.top + window.rect.height / 2);
    const std::size_t before = room().Got("KVM box got mouse 513 at 3276");
    std::wstring end;
    EXPECT_EQ(SendKVMCommand({click}, &end, e2e::kWaitMs), e2e::Master(0));
    EXPECT_TRUE(room().WaitGot("KVM box got mouse 513 at 3276", before)) << "the KVM box never got the click";
    room().Shoot("27-kvm-click");
}

TEST_F(OperatorE2E, AppliesDemoMode)
{
    QWidget *canvas = room().DemoWall();
    ASSERT_NE(canvas, nullptr);
    const TVK_RESOURCE_PTR mode = ControlRoom::Named(RT_MODE, demo::kModeName);
    ASSERT_NE(mode, nullptr);
    const std::size_t opens = room().Got("processor got <open,");
    std::wstring end;
    EXPECT_EQ(ApplyModeSTL(mode->oid, end, e2e::kWaitMs, nullptr), e2e::Master(0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return room().Got("processor got <open,") >= opens + 2; }, kLongMs))
        << "the processor did not get the mode's two windows";
    EXPECT_TRUE(QTest::qWaitFor([&] { return ControlRoom::WindowsOf(canvas).size() == 2; }, kLongMs))
        << "the wall view shows " << ControlRoom::WindowsOf(canvas).size() << " windows";
    room().Shoot("23-demo-mode-applied");
}

} // namespace
