// libFuzzer entry for the platform's JSON readers: the first byte picks the
// reader (groups and signals, or outputs) and the character set; the rest
// is the answer's body as the platform would send it.
#include "HttpClientSDK_p.h"

#include "FuzzSupport.h"

#include <json/json.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const bool outputs = data[0] & 1, notUtf8 = data[0] & 2;
    const char *begin = reinterpret_cast<const char *>(data + 1);
    Json::Value root;
    if (!httpsdk::json::Parse(begin, begin + (size - 1), root))
        return 0;
    if (outputs) {
        std::vector<SPATH_OUTPUT_STATIC> channels;
        httpsdk::json::ParseResList(root, {3}, channels, notUtf8);
        fuzzsupport::Check(!root.isObject() || !root.isMember("outputList") || !root["outputList"].isArray() ||
                               channels.size() == root["outputList"].size(),
                           "one channel per output element");
    } else {
        httpsdk::GroupContentMap map;
        httpsdk::PinList pins;
        httpsdk::json::ParseResList(L"RT_GROUP.VORLA.ROOT", root, map, notUtf8, &pins);
        for (const auto &pin : pins)
            fuzzsupport::Check(!pin.channelId.empty() && !pin.pinId.empty() && httpsdk::XmlCanHold(pin.channelId) &&
                                   httpsdk::XmlCanHold(pin.pinId) && httpsdk::XmlCanHold(pin.pinName),
                               "a screen the pin file can hold");
        for (const auto &[parent, content] : map) {
            fuzzsupport::Check(!parent.empty(), "a parent group id");
            for (const auto &g : content.first)
                fuzzsupport::Check(g && g->oid != parent, "a group is not filed under itself");
        }
    }
    return 0;
}
