// The driver's I/O runtime: its own threads (two per processor of the
// machine) on the network layer, started at driver start and joined at
// teardown, on which every processor connection's socket runs; and the
// process-wide connect-stop flag that makes connects give up at teardown.
#pragma once

#include <QSV_NetworkHelper/VIoRuntime.h>

#include <atomic>
#include <string>

namespace psdk {

class CIocpBase {
public:
    static CIocpBase &Instance();

    // threads <= 0: two per processor. False when the threads cannot start.
    bool StartWorkers(int threads = 0);
    // Closes every connection still open on the runtime and joins its threads.
    void StopWorkers();
    int WorkerCount() const { return runtime_.GetThreadCount(); }
    CVIoRuntime *Runtime() { return &runtime_; }

private:
    CVIoRuntime runtime_;
};

// Set by the driver's teardown: every Connect in progress or later gives up.
void SetConnectStop(bool stop);
bool ConnectStopped();

// One information line in the "PROCESSOR-SDK" category.
void LogSdkInfo(const std::wstring &where, const std::wstring &text);

} // namespace psdk
