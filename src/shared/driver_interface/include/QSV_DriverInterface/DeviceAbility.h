// The port layout a processor driver answers to GetDeviceChannelInfo: its
// input and output cards with the signal outputs each can carry. The master
// copies it into the processor's hardware information (widening an
// output's port to 32 bits there).
#pragma once

#include <cstdint>
#include <list>
#include <set>
#include <string>

struct CARD_INFO {
    uint16_t slot = 0; // port number
    uint32_t value = 1;
    std::set<uint32_t> signalOutputs; // signal-output codes
    std::wstring name;
};

struct DeviceAbility {
    std::list<CARD_INFO> inputs;
    std::list<CARD_INFO> outputs;
    std::list<std::wstring> names;
    std::wstring version;
    std::wstring extra;
};
