// The browser control's script bridge: 1,000 native-to-script calls answered
// through the bridge (CallJSFunction to the result handler) against 1,000
// round trips of the same payload through a bare web-channel echo object on
// the same page, in the same run. Run under Xvfb with the engine's sandbox off
// and software rendering (bench/run.sh sets both). The target is at most
// 1.5 x the bare echo. The control is destroyed before the application, as
// a program ending right after its browser does.
#include "BenchTargets.h"
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUICefControl.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kCalls = 1000;
const char kPayload[] = R"({"message":"Hello JS","n":12345,"list":[1,2,3]})";

// The bare echo: the page answers ping with pong.
class BenchEcho : public QObject {
    Q_OBJECT
public:
    int answered = 0;
signals:
    void ping(const QString &payload, int id);
public slots:
    void pong(const QString &, int) { ++answered; }
};

// Waits for done while the event loop runs. The answers arrive as events,
// so the loop sleeps until one comes (a repeating timer of main wakes it for
// the time-out) instead of spinning on a loaded machine.
bool WaitUntil(const std::function<bool()> &done, int timeoutMs = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

std::string LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return "?";
    return f.readAll().split(' ').mid(0, 3).join(' ').toStdString();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

const char kPage[] = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>bench</title></head><body><script>
CefWebInstance.register('echo', function (p) { return p; });
function hookBare() {
  var e = CefWebInstance.channelObject('benchEcho');
  if (!e) { setTimeout(hookBare, 10); return; }
  e.ping.connect(function (text, id) { e.pong(text, id); });
  document.title = 'ready';
}
hookBare();
</script></body></html>)";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    int reserved = 1;
    StartupQCLSoftwareUI(&reserved);
    ui::GlobalManager::Startup(std::wstring(PLEXA_RUNTIME_DIR L"/"), false, L"themes", L"lang/zh_CN");

    QTimer wake; // wakes WaitUntil's sleeps for its time-out check
    wake.start(50);
    QTemporaryDir dir;
    QFile file(dir.filePath("bench.html"));
    if (!file.open(QIODevice::WriteOnly) || file.write(kPage) < 0)
        return 1;
    file.close();

    QWidget window;
    window.resize(400, 300);
    CSUICefControl control(nullptr, &window);
    control.setGeometry(0, 0, 400, 300);
    window.show();
    if (control.InitBrowser(file.fileName().toStdWString()) != 1 || !WaitUntil([&] { return control.Browser(); }))
        return std::fprintf(stderr, "no browser\n"), 1;
    auto *view = qobject_cast<QWebEngineView *>(control.GetCefHandle());
    BenchEcho echo;
    view->page()->webChannel()->registerObject(QStringLiteral("benchEcho"), &echo);
    control.Refresh(); // the page learns the channel's objects when it loads
    if (!WaitUntil([&] { return view->page()->title() == "ready" && !control.IsLoading(); }))
        return std::fprintf(stderr, "page not ready\n"), 1;

    const QString payload = QString::fromUtf8(kPayload);
    const std::wstring wpayload = payload.toStdWString();
    auto bridgeRun = [&](int calls) {
        std::atomic<int> answered{0};
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < calls; ++i) {
            control.CallJSFunction(L"echo", wpayload,
                                   [&answered](const std::string &) {
                                       ++answered;
                                       QMetaObject::invokeMethod(qApp, [] {}, Qt::QueuedConnection); // wake the loop
                                   },
                                   L"");
            if (!WaitUntil([&] { return answered.load() == i + 1; }))
                return -1.0;
        }
        return t.nsecsElapsed() / 1e6;
    };
    auto bareRun = [&](int calls) {
        echo.answered = 0;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < calls; ++i) {
            emit echo.ping(payload, i);
            if (!WaitUntil([&] { return echo.answered == i + 1; }))
                return -1.0;
        }
        return t.nsecsElapsed() / 1e6;
    };
    // A short warm-up of each, then rounds of both in turn (BENCH_ROUNDS,
    // default 5, at least 5): the target holds the median of the rounds'
    // ratios, printed with the lowest and highest round.
    const char *roundsText = std::getenv("BENCH_ROUNDS");
    const int rounds = std::max(5, roundsText ? std::atoi(roundsText) : 5);
    bridgeRun(50);
    bareRun(50);
    std::vector<double> bridge, bare, ratios;
    std::printf("browser bridge: %d native-to-script calls answered, %d rounds, load average %s\n", kCalls, rounds,
                LoadAverage().c_str());
    for (int r = 0; r < rounds; ++r) {
        const double bridgeMs = bridgeRun(kCalls), bareMs = bareRun(kCalls);
        if (bridgeMs < 0 || bareMs < 0)
            return std::fprintf(stderr, "calls were not answered\n"), 1;
        bridge.push_back(bridgeMs);
        bare.push_back(bareMs);
        ratios.push_back(bridgeMs / bareMs);
        std::printf("  round %d: bridge %8.1f ms, bare echo %8.1f ms, ratio %.2f\n", r + 1, bridgeMs, bareMs,
                    bridgeMs / bareMs);
        std::fflush(stdout);
    }
    const double bridgeMs = Median(bridge), bareMs = Median(bare);
    std::printf("  %-28s %10.1f ms  %8.1f us/call (median)\n", "bridge (CallJSFunction)", bridgeMs,
                bridgeMs * 1000 / kCalls);
    std::printf("  %-28s %10.1f ms  %8.1f us/call (median)\n", "bare web-channel echo", bareMs, bareMs * 1000 / kCalls);
    const bench::Spread x = bench::SpreadOf(ratios);
    std::printf("  bridge / bare echo per round: %s\n", bench::SpreadText(x).c_str());
    bench::CheckAtMost("ratio bridge / bare echo (median of " + std::to_string(ratios.size()) + " rounds)", x.median,
                       1.5);
    std::printf("  (load average %s)\n", LoadAverage().c_str());
    std::fflush(stdout);
    // Every round measured: a missed target is a result, not a failed run.
    return bench::Summary(0);
}

#include "UiBrowserBench.moc"
