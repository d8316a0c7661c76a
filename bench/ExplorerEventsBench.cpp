// The main frame's event dispatch against its floors, on the offscreen
// platform with a frame created as the program creates it (no plug-ins, no
// master):
//   post   BENCH_POSTS (10,000) status texts raised on the event bus by a
//          worker thread until the UI thread has shown the last one, against
//          the same number of queued calls carrying a copy of the same record
//          that set the same status pane (target: at most 2 x);
//   send   BENCH_SENDS (1,000) EVENT_PANE_IS_VISIBLE raised by a worker (each
//          waits for the UI thread's answer), against Qt::BlockingQueuedConnection
//          calls of the same handler (target: at most 2 x).
// Each row is run BENCH_REPEATS (default 5, at least 5) times, its floor in
// the same round; min / median / max are printed, and a target holds the
// median of the rounds' ratios, printed with the lowest and highest round.
#include "BenchTargets.h"
#include "app/ExplorerApp.h"
#include "app/Texts.h"
#include "app/Timings.h"
#include "chrome/StatusBar.h"
#include "frame/EventDispatcher.h"
#include "frame/MainFrame.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/HotKeys.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

constexpr GUID kBenchSender = {0x42424242, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};

int EnvInt(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

double Ms(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

// Runs the UI thread's event loop until `done` holds (checked every
// millisecond; the work arrives as queued calls in between).
template <class Pred> void SpinUntil(Pred done)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(1);
    if (!done())
        loop.exec();
}

STATUS_TEXT_INFO TextNumber(int i)
{
    STATUS_TEXT_INFO text;
    text.shown = L"Status " + std::to_wstring(i);
    text.detail = L"Status line " + std::to_wstring(i) + L" of the benchmark";
    text.colour = 0x0000FF00;
    return text;
}

double PostedTexts(CMainFrame &frame, int count)
{
    CTVKStatusBar *bar = frame.StatusBar();
    const int index = bar->CommandToIndex(CMainFrame::kPaneStatus);
    const QString last = QString::fromStdWString(TextNumber(count - 1).shown);
    bar->SetPaneText(index, QStringLiteral(" ")); // the last run's text is not this run's end
    const auto t0 = Clock::now();
    std::thread worker([count] {
        for (int i = 0; i < count; ++i) {
            STATUS_TEXT_INFO text = TextNumber(i);
            MONITOR_EVENT e;
            e.event = &EVENT_STATUS_TEXT;
            e.sender = &kBenchSender;
            e.in = &text;
            e.inSize = sizeof(text);
            InvokeTVKEvent(&e);
        }
    });
    SpinUntil([&] { return bar->GetPaneText(index) == last; });
    const double ms = Ms(t0);
    worker.join();
    return ms;
}

double QueuedTexts(CMainFrame &frame, int count)
{
    CTVKStatusBar *bar = frame.StatusBar();
    const int index = bar->CommandToIndex(CMainFrame::kPaneStatus);
    const QString last = QString::fromStdWString(TextNumber(count - 1).shown);
    bar->SetPaneText(index, QStringLiteral(" "));
    const auto t0 = Clock::now();
    std::thread worker([&frame, bar, index, count] {
        for (int i = 0; i < count; ++i) {
            STATUS_TEXT_INFO text = TextNumber(i);
            auto copy = std::make_shared<STATUS_TEXT_INFO>(text);
            QMetaObject::invokeMethod(
                &frame, [bar, index, copy] { bar->SetPaneText(index, QString::fromStdWString(copy->shown)); },
                Qt::QueuedConnection);
        }
    });
    SpinUntil([&] { return bar->GetPaneText(index) == last; });
    const double ms = Ms(t0);
    worker.join();
    return ms;
}

double SentVisibility(int count)
{
    const auto t0 = Clock::now();
    std::atomic<bool> finished{false};
    std::thread worker([count, &finished] {
        for (int i = 0; i < count; ++i) {
            PANE_PAYLOAD answer{61204, 5};
            MONITOR_EVENT e;
            e.event = &EVENT_PANE_IS_VISIBLE;
            e.sender = &kBenchSender;
            e.out = &answer;
            e.outSize = kPanePayloadSize;
            InvokeTVKEvent(&e);
        }
        finished = true;
    });
    SpinUntil([&] { return finished.load(); });
    const double ms = Ms(t0);
    worker.join();
    return ms;
}

double BlockingVisibility(CMainFrame &frame, int count)
{
    const auto t0 = Clock::now();
    std::atomic<bool> finished{false};
    std::thread worker([&frame, count, &finished] {
        for (int i = 0; i < count; ++i) {
            PANE_PAYLOAD answer{61204, 5};
            explorer::CEventBlock block;
            block.event = EVENT_PANE_IS_VISIBLE;
            block.sender = kBenchSender;
            block.out = &answer;
            block.outSize = kPanePayloadSize;
            QMetaObject::invokeMethod(
                &frame, [&frame, &block] { frame.HandleExplorerEvent(block); }, Qt::BlockingQueuedConnection);
        }
        finished = true;
    });
    SpinUntil([&] { return finished.load(); });
    const double ms = Ms(t0);
    worker.join();
    return ms;
}

struct Row {
    std::vector<double> ms;
    double Median() const
    {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    void Print(const char *name, int count) const
    {
        const auto [lo, hi] = std::minmax_element(ms.begin(), ms.end());
        std::printf("  %-44s min %8.1f  median %8.1f  max %8.1f ms  (%.2f us each)\n", name, *lo, Median(), *hi,
                    Median() * 1000.0 / count);
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    for (const char *var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = root.filePath(QString::fromLatin1(var).toLower());
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(var, dir.toLocal8Bit());
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    int reserved = 1;
    StartupQCLSoftwareUI(&reserved);
    ui::GlobalManager::SetSkinPath(PLEXA_RUNTIME_DIR L"/");
    ui::GlobalManager::Startup(PLEXA_RUNTIME_DIR L"/", false, L"themes", L"lang/zh_CN");
    explorer::LoadProgramTexts();

    // A program folder with the default configuration and no plug-ins.
    const QString programDir = root.filePath(QStringLiteral("program")) + QLatin1Char('/');
    QDir().mkpath(programDir + QStringLiteral("plugins"));
    QFile::copy(QStringLiteral(PLEXA_RUNTIME_DIR "/PlexaExplorer.xml"), programDir + QStringLiteral("PlexaExplorer.xml"));
    QFile::setPermissions(programDir + QStringLiteral("PlexaExplorer.xml"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile list(programDir + QStringLiteral("plugin_load.xml"));
    if (list.open(QIODevice::WriteOnly))
        list.write("<PlexaExplorer><Plugin></Plugin></PlexaExplorer>");
    list.close();
    SetExplorerConfigFileForTest((programDir + QStringLiteral("PlexaExplorer.xml")).toStdWString());

    explorer::GetTimings().splashPauseMs = 0;
    CPlexaExplorerApp explorerApp;
    InitTVKExplorerHelper();
    InitConnection(&CPlexaExplorerApp::ConnectionEventEntry, 0);
    InitEventManager();
    InitPluginManager();
    {
        CMainFrame frame(L"");
        if (!frame.Create(programDir.toStdWString())) {
            std::fprintf(stderr, "the main frame could not be created\n");
            return 1;
        }
        frame.show();

        const int posts = EnvInt("BENCH_POSTS", 10000);
        const int sends = EnvInt("BENCH_SENDS", 1000);
        const int repeats = std::max(5, EnvInt("BENCH_REPEATS", 5));
        Row posted, queued, sent, blocking;
        std::vector<double> postRatios, sendRatios;
        for (int r = 0; r < repeats; ++r) {
            posted.ms.push_back(PostedTexts(frame, posts));
            queued.ms.push_back(QueuedTexts(frame, posts));
            sent.ms.push_back(SentVisibility(sends));
            blocking.ms.push_back(BlockingVisibility(frame, sends));
            postRatios.push_back(posted.ms.back() / queued.ms.back());
            sendRatios.push_back(sent.ms.back() / blocking.ms.back());
        }
        const std::string ofRounds = " (median of " + std::to_string(repeats) + " rounds)";
        std::printf("client program event dispatch (offscreen, %d repeats)\n", repeats);
        posted.Print("status texts posted through the event bus", posts);
        queued.Print("floor: queued calls with a copied record", posts);
        const bench::Spread postRatio = bench::SpreadOf(postRatios);
        std::printf("  posted / queued per round: %s\n", bench::SpreadText(postRatio).c_str());
        bench::CheckAtMost("ratio posted / queued" + ofRounds, postRatio.median, 2);
        sent.Print("EVENT_PANE_IS_VISIBLE sent from a worker", sends);
        blocking.Print("floor: blocking queued calls of the handler", sends);
        const bench::Spread sendRatio = bench::SpreadOf(sendRatios);
        std::printf("  sent / blocking queued per round: %s\n", bench::SpreadText(sendRatio).c_str());
        bench::CheckAtMost("ratio sent / blocking queued" + ofRounds, sendRatio.median, 2);
        std::printf("  load average %s", [] {
            static char buf[64] = "?\n";
            if (FILE *f = std::fopen("/proc/loadavg", "r")) {
                if (!std::fgets(buf, sizeof(buf), f))
                    buf[0] = 0;
                std::fclose(f);
            }
            return buf;
        }());
        frame.SetQuitFlag(true);
        frame.hide();
    }
    explorerApp.FreeAllResourceBeforeExit();
    return bench::Summary(0);
}
