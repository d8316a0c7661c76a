// led_sender_sim: the sending-box simulator as a program, for trying the
// library by hand. Each device listens on its own address (TCP 5001); the
// search responder takes UDP 5005. Runs until SIGINT or SIGTERM.
//
//   led_sender_sim --sender 10.77.0.2,SENDER-0001 --mfcard 10.77.0.3,CARD-0001
#include "LedSimulator.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {
// The handler does no more than set this flag, which is all the main loop needs to end and stop
// the simulator in normal code.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
} // namespace

int main(int argc, char **argv)
{
    ledsim::LedSimulator sim;
    int devices = 0;
    // Arguments are taken in pairs, so an option without a value is not looked at; if it is the
    // only argument, the device count stays 0 and the usage text follows.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option != "--sender" && option != "--mfcard") {
            std::fprintf(stderr, "usage: %s [--sender IP[,ID]] [--mfcard IP[,ID]] ...\n", argv[0]);
            return 2;
        }
        const std::string value = argv[i + 1];
        ledsim::DeviceConfig config;
        config.kind = option == "--sender" ? 1 : 3;
        const auto comma = value.find(',');
        // Without a comma, find gives npos and substr takes the whole value as the address. The
        // second device would then be named DEVICE-2.
        config.ip = value.substr(0, comma);
        config.id = comma == std::string::npos ? "DEVICE-" + std::to_string(devices + 1) : value.substr(comma + 1);
        if (!sim.AddDevice(config)) {
            std::fprintf(stderr, "cannot listen on %s:5001: %s\n", config.ip.c_str(), std::strerror(errno));
            return 1;
        }
        ++devices;
    }
    if (devices == 0) {
        std::fprintf(stderr, "usage: %s [--sender IP[,ID]] [--mfcard IP[,ID]] ...\n", argv[0]);
        return 2;
    }
    // Not fatal: the devices still take their TCP connections.
    if (!sim.StartSearchResponder())
        std::fprintf(stderr, "UDP port 5005 is taken: searches are not answered\n");
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("%d device(s) simulated; Ctrl+C ends\n", devices);
    std::fflush(stdout);
    // Frames() is read as the whole log each time, so this index marks what has been printed and
    // each round shows only the new entries.
    std::size_t shown = 0;
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto frames = sim.Frames();
        for (; shown < frames.size(); ++shown)
            std::printf("%s %s command %u, %zu bytes\n", frames[shown].udp ? "udp" : "tcp",
                        frames[shown].device.c_str(), frames[shown].code, frames[shown].payload.size());
        // Keeps the output timely when it goes to a pipe or file, where stdout is fully buffered.
        std::fflush(stdout);
    }
    sim.Stop();
    return 0;
}
