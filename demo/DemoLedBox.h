// The demo LED wall's sending box on a box simulator: at kLedSenderIp with
// the demo's two receiving cards, answering no search (the demo and the
// tests connect it by its address). Used by the demo and by the tests that
// run the demo's LED wall.
#pragma once

#include "DemoDevices.h"
#include "LedSimulator.h"

namespace demo {

// False when the simulator could not listen on the box's address.
inline bool AddDemoLedBox(ledsim::LedSimulator &sim)
{
    ledsim::DeviceConfig box;
    box.ip = kLedSenderIp;
    box.id = kLedSenderId;
    box.answerSearch = false;
    if (!sim.AddDevice(box))
        return false;
    for (std::uint64_t card : kLedCards)
        sim.AddCard(box.ip, card);
    return true;
}

} // namespace demo
