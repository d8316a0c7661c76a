// What the end-to-end tests through the real master share: the database
// rows of a wall the simulated processor shows, and a master started with
// this driver on that simulator.
#pragma once

#include "ProcessorSim.h"
#include "master_client.h"

#include <gtest/gtest.h>

#include <string>

namespace psdke2e {

// A 1 x 1 wall w1 of 1920 x 1080 shown by processor p1 (the simulator on
// `simPort`), fed by signal s1 on the processor's input 5.
std::string SimWallSeedSql(int simPort);

// Starts the master (its seed naming the started simulator's port) with
// this driver in its "processor.xml", and waits (up to 20 s) until the
// master has connected the simulator.
::testing::AssertionResult StartMasterOnSim(qsvtest::MasterRun &run, psdk::sim::ProcessorSim &sim);

} // namespace psdke2e
