// orv_simulator [port]: runs the simulated text-protocol processor on
// 127.0.0.1 until standard input closes; prints the port it listens on.
#include "OrvSimulator.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    orvsim::Simulator sim;
    if (!sim.Start(argc > 1 ? std::atoi(argv[1]) : 0)) {
        std::fprintf(stderr, "orv_simulator: cannot listen\n");
        return 1;
    }
    std::printf("%d\n", sim.Port());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {}
    sim.Stop();
    return 0;
}
