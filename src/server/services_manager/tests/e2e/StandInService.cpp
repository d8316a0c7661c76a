// A stand-in service program for the manager's end-to-end tests, copied
// under the three services' names into a runtime folder of the test. It has
// the services' command options (the shared runner: "-install" writes the
// unit, "-start"/"-stop" call systemctl, "-delete" removes it) and, run as
// the service, writes its init status into the shared settings file as the
// real services do: "0" at start, "1" after the delay the test put into
// "<name>.initdelay" (ms; absent: at once, -1: never). Its stop takes the
// time in "<name>.stopdelay" (ms), or less when the test removes that file
// meanwhile. It notes what happened, with wall-clock
// milliseconds, in "events.log" of its folder ("<name> <event> <ms>").
#include <service_runner.h>

#include <QSV_CommonHelper/ConfigItems.h>

#include <QCL_CommonHelper/StringUtil.h>

#include <plexa_os/FileLock.h>
#include <plexa_os/Paths.h>
#include <plexa_os/Service.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace {

fs::path Dir() { return plexa::os::ExecutableDir(); }
std::string Name() { return plexa::os::ExecutablePath().filename().string(); }

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void Note(const std::string &event)
{
    plexa::os::FileLock lock;
    lock.Lock(Dir() / "events.log.lock", true);
    std::ofstream out(Dir() / "events.log", std::ios::app);
    out << Name() << ' ' << event << ' ' << NowMs() << '\n';
}

int Setting(const char *suffix, int def)
{
    std::ifstream in(Dir() / (Name() + suffix));
    int v = def;
    if (in)
        in >> v;
    return v;
}

std::wstring InitKey()
{
    const std::string n = Name();
    if (n == "QSV_Service")
        return L"MASTER_SRV_INIT_STATUS";
    if (n == "QSV_VideoPreviewSrv")
        return L"PREVIEW_SRV_INIT_STATUS";
    return L"GB28181_SRV_INIT_STATUS";
}

void WriteInit(const wchar_t *value)
{
    configitems::WriteConfigItemValueAt(shared::UTF8ToUTF16((Dir() / "ServiceMgrConfig.xml").string()), InitKey(),
                                        value);
}

} // namespace

int main(int argc, char **argv)
{
    // A test program: the harness's unit folder and systemctl reach it in
    // its environment, which the shipped services never read.
    plexa::os::ServiceSystemForTest system;
    for (auto [variable, member] : {std::pair{"PLEXA_TEST_UNIT_DIR", &system.unitDir},
                                    std::pair{"PLEXA_TEST_SYSTEMCTL", &system.systemctl}})
        if (const char *v = std::getenv(variable); v != nullptr && v[0] == '/')
            *member = v;
    plexa::os::SetServiceSystemForTest(system);
    svcrun::ServiceProgramTexts texts;
    texts.name = Name();
    texts.unitDescription = "stand-in " + texts.name;
    for (int i = 1; i < argc; ++i)
        Note(std::string("command") + argv[i]);
    const svcrun::OptionsOutcome options = svcrun::RunServiceOptions(texts, argc, argv);
    if (options.commandGiven)
        return options.exitCode;

    std::mutex mutex;
    std::condition_variable cv;
    bool stopping = false;
    std::thread init;
    plexa::os::ServiceHooks hooks;
    hooks.start = [&] {
        Note("start");
        WriteInit(L"0");
        const int delay = Setting(".initdelay", 0);
        init = std::thread([&, delay] {
            if (delay < 0)
                return;
            std::unique_lock<std::mutex> lock(mutex);
            if (cv.wait_for(lock, std::chrono::milliseconds(delay), [&] { return stopping; }))
                return;
            lock.unlock();
            WriteInit(L"1");
            Note("inited");
        });
        return 0;
    };
    hooks.stop = [&] {
        Note("stopping");
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        cv.notify_all();
        if (init.joinable())
            init.join();
        // A long stop ends early once the test takes its setting away.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(Setting(".stopdelay", 0));
        while (std::chrono::steady_clock::now() < until && fs::exists(Dir() / (Name() + ".stopdelay")))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Note("stopped");
    };
    plexa::os::RunService(hooks);
    return 0;
}
