// What a processor driver is told about a window's input: the input keys
// ("type", "CollectType", "CollectChannel" ...) and the signal source
// descriptor under "signal", the text that tells the driver where a stream
// it cannot take from its own inputs comes from:
//   {signal_handle=H,model=M,key=value,...,channel=N,};
// (keys in code-unit order, "data_define" never written). Descriptors carry
// stream addresses and may carry credentials: they are never logged.
#pragma once

#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qsv {

class CTVKResourceMgr;
using ParamMap = std::map<std::wstring, std::wstring>;

// Whether a text holds a character of the descriptor syntax (",={};"): a
// driver would split it into further parameters.
bool HoldsDescriptorSyntax(const std::wstring &text);

// The echo channel number of a wall, kept for the process's life: a wall
// not seen before takes the next number, counting 1 to 10000 and again
// from 1.
uint32_t GetWallEchoChannelNo(const std::wstring &wallId);

// The collect channels c0, c1, ... (ascending) packed as c0 | c1 << 16 |
// c2 | c3 << 16 ..., in unsigned decimal.
std::wstring PackCollectChannels(const std::set<uint32_t> &channels);

// The id of the stream an IP-video output box sends for the window's road
// ("" when the road's first node has no such box), with the MD5 digest it
// comes from and the "proxyserver" value of the source signal (when the box
// is fed by the signal itself and the signal has one).
std::wstring MakeVethiChannelId(const std::list<WND_SPATH_NODE> &road, std::array<unsigned char, 16> &digest,
                                ParamMap &proxy, CTVKResourceMgr *resources);
// The four little-endian 32-bit words of the digest added; the low 16 bits
// of the sum in decimal.
std::wstring SumDigestWords(const std::array<unsigned char, 16> &digest);

enum class DescriptorResult {
    Written,     // appended to the text
    WebParams,   // a web application: its values went to the web map
    Unsupported, // not a source kind a descriptor describes
    Refused,     // a key or value holds a character of the descriptor's syntax
};

// The processor that shows the window, for the descriptor of another
// processor's output: its model, whether the share-protocol option exists
// and selects "KOPA", and the "Inter" value asked of DYRK3000 and Noxa5000
// sources.
struct DescriptorTarget {
    std::wstring model;
    bool shareOption = false;
    bool kopa = false;
    uint32_t inter = 0;
};

// The signal output the road records for the device: its node end's, else
// the first routing entry's input output that is not 0; 0 without a match.
int32_t GetRoadSignalOutput(const std::list<WND_SPATH_NODE> &road, const std::wstring &id);

// Appends one descriptor of the source to `text`. Signals, codec boxes,
// processors (another processor's output shared over the network: a DOVA
// share or a ZAND stream, asked of the source's driver) and other devices
// are described.
DescriptorResult AppendSignalDescriptor(const std::list<WND_SPATH_NODE> &road, uint32_t handle,
                                        const TVK_RESOURCE_PTR &source, const std::vector<uint32_t> &channels,
                                        std::wstring &text, ParamMap &webParams,
                                        CTVKResourceMgr *resources = nullptr,
                                        const DescriptorTarget *target = nullptr);

} // namespace qsv
