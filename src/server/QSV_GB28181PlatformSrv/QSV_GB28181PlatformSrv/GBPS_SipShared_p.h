// What the sources of the SIP server object share: the logger, the
// process-wide call table with its one lock, and the process-wide counters.
#pragma once

#include "GBPS_SipTypes.h"

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <log4cplus/logger.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace gbps {

inline constexpr unsigned kKeepAlivePeriodMs = 180000;

// The "GB28181" category of the service's logger.
log4cplus::Logger GbLog();

// An extra value of a platform record ("" when missing).
std::wstring ExtraOf(const V3RD_RESOURCE_SERVER &record, const wchar_t *key);
// A decimal text as int; `fallback` when empty or not a number.
int DecimalOf(const std::wstring &text, int fallback);
// Wide text into SIP: the code-page setting (w2s).
std::string Narrow(const std::wstring &text);

// Calls of every SIP server object, by the Call-ID of their INVITE. One lock
// for the whole table, whichever object uses it.
struct CallTable {
    std::mutex lock;
    std::map<std::string, CallEntry> entries;
};
CallTable &GlobalCallTable();

// The SSRC counter (100000001 .. 999999999) and the media sequence of the
// Subject header, shared by all objects.
std::string TakeSsrc();
std::uint64_t TakeMediaSequence();

} // namespace gbps
