// Screen and window records of the Connection kit: what GetScreenInfo fills
// and what the window functions take. Texts are the kit's narrow texts.
#pragma once

#include <cstdint>
#include <string>

namespace TConnection {

// One screen (a wall of units): the kit numbers screens from 30001.
struct ScreenInfo {
    int32_t id = 0;
    std::string name;
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t unitWidth = 0;
    int32_t unitHeight = 0;
};

// One window of a screen, in wall pixels. `screenId` is 0 in a move;
// `color` is the border colour (0x00BBGGRR), `channel` the input signal.
struct ScreenWindowInfo {
    int32_t reserved0 = 0;
    int32_t windowId = 0;
    int32_t screenId = 0;
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
    int32_t reserved7 = 0;
    int32_t color = 0;
    int32_t reserved9 = 0;
    int32_t channel = 0;
};

} // namespace TConnection
