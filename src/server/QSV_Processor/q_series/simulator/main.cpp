// q_series_simulator [port]: runs the simulated Q Series processor on
// 127.0.0.1 until standard input closes; prints the port it listens on.
// User "admin", password "admin"; two screens (1 and 2) of 2 x 1 outputs,
// three inputs and one IP camera with two streams.
#include "QSeriesSimulator.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    qsim::Simulator sim;
    for (int32_t id : {1, 2}) {
        qsim::Screen screen;
        screen.screenId = id;
        screen.name = "screen " + std::to_string(id);
        screen.column = 2;
        screen.width = 3840;
        screen.interfaces = {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}};
        sim.AddScreen(screen);
    }
    sim.AddInput({1, 5});
    sim.AddInput({2, 7});
    sim.AddInput({3, 10});
    sim.AddSource({1, {{0, 1}}});
    if (!sim.Start(static_cast<uint16_t>(argc > 1 ? std::atoi(argv[1]) : 0))) {
        std::fprintf(stderr, "q_series_simulator: cannot listen\n");
        return 1;
    }
    std::printf("%d\n", sim.Port());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {}
    sim.Stop();
    return 0;
}
