// libFuzzer entry for the Q Series reply readers: the first byte picks the
// reader (envelope, login, screens, one screen, layer creation, z-order,
// inputs, IP sources, IP channels, start-up state, language, device detail,
// video server, outputs, IP slots); the rest is the reply body as the
// processor sends it, parsed as the request manager parses it. A body that is
// no JSON ends there, as the exchange fails.
//
// Checked: every reader gives a record for any JSON value (a reader never
// fails, whatever the keys' types are).
#include <QSV_QSeries/QProReaders.h>

#include "FuzzSupport.h"

#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using fuzzsupport::Check;
    using namespace qseries;
    if (size < 1)
        return 0;
    web::json::value body;
    try {
        body = web::json::value::parse(std::string(reinterpret_cast<const char *>(data + 1), size - 1));
    } catch (const std::exception &) {
        return 0;
    }
    bool made = false;
    switch (data[0] % 15) {
    case 0: made = ParseHttpReply(body) != nullptr; break;
    case 1: made = ParseLoginInfo(body) != nullptr; break;
    case 2: made = ParseScreenInfoList(body) != nullptr; break;
    case 3: made = ParseScreenInfo(body) != nullptr; break;
    case 4: made = ParseCreateLayer(body) != nullptr; break;
    case 5: made = ParseSetLayerZOrder(body) != nullptr; break;
    case 6: made = ParseInputInfoList(body) != nullptr; break;
    case 7: made = ParseIPCSourceList(body) != nullptr; break;
    case 8: made = ParseIPCChannelList(body) != nullptr; break;
    case 9: made = ParseInitStatus(body) != nullptr; break;
    case 10: made = ParseLanguageMode(body) != nullptr; break;
    case 11: made = ParseDeviceDetail(body) != nullptr; break;
    case 12: made = ParseVideoServerInfo(body) != nullptr; break;
    case 13: made = ParseOutputInfoList(body) != nullptr; break;
    default: made = ParseIPCSlotList(body) != nullptr; break;
    }
    Check(made, "a reader gives a record");
    return 0;
}
