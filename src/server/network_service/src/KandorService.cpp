// Start-up, shutdown and the reconfiguration pipe of the network service.
#include <Kandor/KandorService.h>

#include <Kandor/Client.h>
#include <Kandor/Cube.h>
#include <Kandor/KandorLog.h>
#include <Kandor/KandorTcp.h>
#include <Kandor/OnlineReport.h>

#include <QSV_CommonHelper/ServiceAuth.h>
#include <QSV_NetworkHelper/VIoLoops.h>
#include <QSV_NetworkHelper/VIoRuntime.h>

#include <plexa_os/Fifo.h>
#include <plexa_os/Paths.h>
#include <plexa_os/Service.h>

#include <thread>

namespace kandor {

namespace fs = std::filesystem;

namespace {

// The site's secret of the services, which command connections present: read
// from the shared settings file beside "config.ini", made there when missing.
void LoadSecret(const fs::path &folder, KandorSettings &settings)
{
    std::string error;
    std::wstring where = folder.wstring();
    if (where.empty() || where.back() != L'/')
        where += L'/';
    switch (serviceauth::LoadServiceSecret(where, settings.serviceSecret, &error)) {
    case serviceauth::SecretSource::Stored: break;
    case serviceauth::SecretSource::Generated:
        WriteLog("no secret of the services was stored: a new one is kept in ServiceMgrConfig.xml");
        break;
    case serviceauth::SecretSource::Clear:
        WriteLog("the secret of the services is stored in clear text in ServiceMgrConfig.xml; the services manager "
                 "stores it encrypted");
        break;
    case serviceauth::SecretSource::Unavailable:
        WriteLog("the secret of the services cannot be read or made (%s): no command connection is admitted",
                 error.c_str());
        break;
    }
}

} // namespace

struct KandorService::Impl {
    std::unique_ptr<CVIoRuntime> runtime;
    std::unique_ptr<CCubeManager> manager;
    std::unique_ptr<CAcceptConnect> cubes, commands, messages;
    std::unique_ptr<CTVKServerIpRequest> report;
    plexa::os::FifoSignal pipe;
    std::thread pipeThread;
    KandorSettings settings;
    std::chrono::milliseconds stopBound{0};
    bool started = false;
};

KandorService::KandorService() : d_(std::make_unique<Impl>()) {}

KandorService::~KandorService()
{
    // A stop that gave up has logged it; an owner that cares stops first.
    static_cast<void>(Stop());
}

CCubeManager *KandorService::Manager() const { return d_->manager.get(); }

const KandorSettings &KandorService::Settings() const { return d_->settings; }

bool KandorService::Start(const ServiceOptions &options)
{
    // A stop of an earlier start that gave up has logged it; this start
    // makes a runtime of its own.
    static_cast<void>(Stop());
    d_->stopBound = options.stopBound;
    const fs::path folder = options.folder.empty() ? plexa::os::StateDir() : options.folder;
    std::function<void()> requestStop =
        options.requestStop ? options.requestStop : [] { plexa::os::RequestServiceStop(); };
    d_->started = true;

    // The pipe first, as the design starts it before the listeners: a
    // configuration tool may signal while the service starts.
    std::string why;
    if (d_->pipe.Create(folder / "Kandor.pipe", &why)) {
        d_->pipeThread = std::thread([this, requestStop] {
            if (d_->pipe.Wait()) {
                WriteLog("Kandor.pipe: reconfiguration requested, the service ends");
                requestStop();
            }
        });
    } else {
        WriteLog("Kandor.pipe: %s", why.c_str());
    }

    d_->settings = ReadSettings(folder / "config.ini");
    LoadSecret(folder, d_->settings);
    d_->runtime = std::make_unique<CVIoRuntime>();
    const int threads = options.threads > 0
                            ? options.threads
                            : 2 * UsableProcessorCount() + 2;
    // A loop per thread: a relay moves between a client's and a cube's
    // connection with no hand-off between threads and no lock that all the
    // threads share (one loop served by every thread spent most of a relay
    // waking threads). The callbacks do not block, but for the pause a
    // client asks between the items of a paced power-on (commands 15 and
    // 21), which holds the other connections of that loop meanwhile.
    const VResult started =
        options.loopPerThread ? StartLoopPerThread(*d_->runtime, threads) : d_->runtime->Start(threads);
    if (!VSucceeded(started)) {
        WriteLog("the I/O runtime could not start");
        static_cast<void>(Stop()); // the failed start is what this answers
        return false;
    }
    d_->manager = std::make_unique<CCubeManager>(d_->runtime.get(), d_->settings, options.manager);
    CCubeManager *manager = d_->manager.get();

    d_->cubes = std::make_unique<CAcceptConnect>(d_->runtime.get(), kCubePort,
                                                 [manager](const char *ip, int) { return CCube::Accept(manager, ip); });
    if (!d_->cubes->Listen()) {
        WriteLog("could not open the cube heartbeat listener\n");
        static_cast<void>(Stop()); // the failed start is what this answers
        return false;
    }
    d_->commands = std::make_unique<CAcceptConnect>(d_->runtime.get(), kCommandPort, [manager](const char *ip, int) {
        return CClientCommand::Accept(manager, ip);
    });
    if (!d_->commands->Listen()) {
        WriteLog("could not open the client command listener\n");
        static_cast<void>(Stop()); // the failed start is what this answers
        return false;
    }
    d_->messages = std::make_unique<CAcceptConnect>(d_->runtime.get(), kMessagePort, [manager](const char *ip, int) {
        return CClientMessage::Accept(manager, ip);
    });
    if (!d_->messages->Listen()) {
        WriteLog("could not open the client message listener\n");
        static_cast<void>(Stop()); // the failed start is what this answers
        return false;
    }
    d_->report = std::make_unique<CTVKServerIpRequest>(d_->settings, requestStop);
    d_->report->Start();
    return true;
}

bool KandorService::Stop()
{
    if (!d_->started)
        return true;
    d_->started = false;
    // Listeners in the design's order; each logs "stopped listening on port" when closed.
    for (auto *listener : {&d_->cubes, &d_->commands, &d_->messages}) {
        if (*listener) {
            (*listener)->Close();
            (*listener)->WaitClosed(5000);
        }
    }
    d_->report.reset();
    d_->pipe.Cancel();
    if (d_->pipeThread.joinable())
        d_->pipeThread.join();
    d_->pipe.Remove();
    if (d_->manager)
        d_->manager->Stop();
    // Closes every connection; their last callbacks still reach the manager.
    bool clean = true;
    if (d_->runtime) {
        const VResult stopped =
            d_->stopBound.count() > 0 ? d_->runtime->Stop(d_->stopBound) : d_->runtime->Stop();
        clean = VResultStatus(stopped) != VASYNC_GAVE_UP;
        // The stop is bounded: a thread it gave up on is still inside a
        // callback of a connection, which may use the manager and the
        // listeners when it goes on. They are left in memory for the
        // process's life rather than freed under that thread.
        if (const int left = d_->runtime->AbandonedThreadCount()) {
            WriteLog("the stop gave up on %d network thread(s) still inside a callback: the connections' manager "
                     "is left in memory",
                     left);
            static_cast<void>(d_->manager.release());
            static_cast<void>(d_->cubes.release());
            static_cast<void>(d_->commands.release());
            static_cast<void>(d_->messages.release());
        }
    }
    d_->cubes.reset();
    d_->commands.reset();
    d_->messages.reset();
    d_->manager.reset();
    d_->runtime.reset();
    return clean;
}

} // namespace kandor
