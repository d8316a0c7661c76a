// Simulated devices on 127.0.0.1 for the device tests: the shared test
// support (TcpDevice, UdpDevice, RUN_IN_NETNS).
#pragma once

#include <devtest/simulators.h>
