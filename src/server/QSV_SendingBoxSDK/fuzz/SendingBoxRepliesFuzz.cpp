// libFuzzer entry for the readers of the sending boxes' and multifunction
// cards' replies: the first byte picks the record (network, signal
// properties, area, output signal, brightness block, scan, gamma, card
// version, search answer, wall card list, timer, system time, a text field);
// the rest is the reply's bytes after its code.
//
// Checked: every reader stops inside the bytes it was given (the cursor it
// returns lies between the start and the end); a wall's card list holds no
// more cards than the bytes hold.
#include "LedBinary.h"

#include "FuzzSupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using fuzzsupport::Check;
    using namespace ledsdk;
    if (size < 1)
        return 0;
    const Cursor begin = data + 1;
    const Cursor end = data + size;
    Cursor at = begin;
    switch (data[0] % 13) {
    case 0: { LED_NETWORK v; at = LedUnpackNetwork(v, begin, end); break; }
    case 1: { LED_SIGNAL_PROP v; at = LedUnpackSignalProp(v, begin, end); break; }
    case 2: { LED_AREA v; at = LedUnpackArea(v, begin, end); break; }
    case 3: { LED_OUTPUT_SIGNAL v; at = LedUnpackOutputSignal(v, begin, end); break; }
    case 4: { LED_BRIGHT_BLOCK v; at = LedUnpackBrightBlock(v, begin, end); break; }
    case 5: { LED_SCAN_PARAM v; at = LedUnpackScan(v, begin, end); break; }
    case 6: { LED_GAMMA v; at = LedUnpackGamma(v, begin, end); break; }
    case 7: { LED_DEVICE_VERSION v; at = LedUnpackRecvcardVersion(v, begin, end); break; }
    case 8: { LED_SEARCH_DEVICE v; at = LedUnpackSearchResult(v, begin, end); break; }
    case 9: {
        LED_WALL_MFCARDS v;
        at = LedUnpackWallMfCards(v, begin, end);
        Check(v.list.size() * kAddressBytes <= size, "cards inside the bytes");
        break;
    }
    case 10: { LED_TIMER v; at = LedUnpackTimer(v, begin, end); break; }
    case 11: { LED_SYSTEM_TIME v; at = LedUnpackSystemTime(v, begin, end); break; }
    default: {
        std::wstring text;
        at = ReadTextField(begin, end, kIdBytes, text);
        Check(text.size() <= kIdBytes, "a text no longer than its field");
        break;
    }
    }
    Check(at >= begin && at <= end, "reader stops inside the reply");
    return 0;
}
