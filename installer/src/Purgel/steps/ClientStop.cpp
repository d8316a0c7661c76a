#include "steps/ClientStop.h"

#include "Trace.h"

#include <plexa_os/SysCalls.h>

#include <algorithm>
#include <thread>

namespace purgel {

std::vector<long> StopInstalledClient(const std::filesystem::path &program, std::chrono::milliseconds grace)
{
    const std::string exe = program.string();
    std::vector<long> asked;
    for (long pid : plexa::os::FindUserProcessesByExecutable(exe))
        if (plexa::os::EndUserProcess(pid, exe))
            asked.push_back(pid);
    if (asked.empty())
        return asked;
    // Give the client its time to end; the look-up checks each id again, so
    // an id reused meanwhile by another program is never signalled.
    const auto deadline = std::chrono::steady_clock::now() + grace;
    std::vector<long> running = asked;
    while (!running.empty()) {
        const std::vector<long> now = plexa::os::FindUserProcessesByExecutable(exe);
        std::erase_if(running, [&](long pid) { return std::find(now.begin(), now.end(), pid) == now.end(); });
        if (running.empty() || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (long pid : running) {
        // Checked again: an id that ended just now and was reused is spared.
        if (plexa::os::KillUserProcess(pid, exe))
            DebugTrace("client %ld did not end: killed\n", pid);
    }
    return asked;
}

} // namespace purgel
