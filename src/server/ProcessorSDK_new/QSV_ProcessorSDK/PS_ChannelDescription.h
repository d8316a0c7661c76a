// A processor's channel information ("GETDEVICEABILITY" answered): its input
// and output cards with their signal outputs and descriptions, its input
// board addresses and cross-link cards into the master's record, and, on the
// processor's record, the encoder of each output channel, the channel count
// of each input board and the service ports of each host.
#pragma once

#include "PS_Status.h"
#include "PS_Utility.h"

#include <QSV_DriverInterface/DeviceAbility.h>

#include <string>
#include <vector>

namespace psdk {

// What the parse needs of the processor (none: only the master's record is filled).
struct ChannelTarget {
    ProcessorRecord *record = nullptr;
    int processorType = 0;
    std::int64_t protocolVersion = 0; // "Main.ProtocolVersion" read as decimal
};

// The answer's fields, in order, into `ability` (appended to).
void ParseChannelDescription(const std::vector<ResultItem> &fields, DeviceAbility &ability, const std::wstring &host,
                             const ChannelTarget *processor);

// "host%kopa%share%preview%echo": the host's ports, each kept when already known.
void StorePortRecord(ProcessorRecord &record, const std::wstring &text);

} // namespace psdk
