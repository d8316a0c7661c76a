// The network service as a whole: start-up and shutdown of its listeners
// (cubes 6002, client commands 5800, client messages 5801), the online
// report on UDP 5002, the reconfiguration pipe "Kandor.pipe", and the
// program's command line.
#pragma once

#include <Kandor/CubeManager.h>
#include <Kandor/KandorConfig.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace kandor {

inline constexpr int kCubePort = 6002;
inline constexpr int kCommandPort = 5800;
inline constexpr int kMessagePort = 5801;

struct ServiceOptions {
    std::filesystem::path folder; // "config.ini", logs, lock and pipe; empty: the state folder (plexa::os::StateDir)
    ManagerOptions manager;
    int threads = 0; // I/O threads; 0: 2 × processors + 2
    // Each I/O thread runs a loop of its own (see StartLoopPerThread); false
    // for a test whose hook holds a callback while other connections must go on.
    bool loopPerThread = true;
    // Called by the pipe and by a conflict; default: plexa::os::RequestServiceStop.
    std::function<void()> requestStop;
    // How long the stop waits for the connections' last callbacks; 0: the
    // network library's bound (15 s).
    std::chrono::milliseconds stopBound{0};
};

class KandorService {
public:
    KandorService();
    ~KandorService();
    KandorService(const KandorService &) = delete;
    KandorService &operator=(const KandorService &) = delete;

    // Reads "config.ini", starts the runtime, the listeners, the online
    // report and the pipe. False (logged) when a listener cannot listen;
    // what was started is stopped again.
    bool Start(const ServiceOptions &options);
    // Closes the listeners, the online report and the pipe, then every
    // connection; waits for their last callbacks. False (logged) when the
    // wait gave up on threads still inside a callback at its bound.
    [[nodiscard]] bool Stop();

    CCubeManager *Manager() const;
    const KandorSettings &Settings() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Texts of the version block.
struct VersionInfo {
    static constexpr const char *internalName = "Kandor";
    static constexpr const char *fileDescription = "Kandor Service";
    static constexpr const char *fileVersion = KANDOR_FILE_VERSION;
    static constexpr const char *legalCopyright = "Copyright (C) Plexa project";
    static constexpr const char *companyName = "Plexa project";
};

// Where "-i", "-u" and "-v" look: the real unit folder and systemctl unless a
// caller of the library (a test) points them elsewhere.
struct HostEnvironment {
    std::filesystem::path unitDir;   // empty: the layer's default
    std::filesystem::path systemctl; // empty: the layer's default
    bool createUser = true;
    bool reload = true;
    std::ostream *out = nullptr; // empty: standard output
    ServiceOptions service;      // for a run
};

// The program: options "-v", "-i", "-u", "-d" (case ignored) or none.
// Returns the exit code: for a run, 0 once stopped, 1 when the start failed,
// plexa::os::kExitStopGaveUp when the stop gave up on network threads.
int KandorMain(int argc, char **argv, const HostEnvironment &env);

} // namespace kandor
