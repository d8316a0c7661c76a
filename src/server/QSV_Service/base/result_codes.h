// Result codes of the master service: a 64-bit value whose high half is the
// service's category (0x10001) and whose low half is the status, 0 for success.
// Start operations of the managers and the option operations speak these.
#pragma once

#include <cstdint>

using TVKRESULT = std::uint64_t;

constexpr std::uint32_t kMasterCategory = 0x10001;

constexpr TVKRESULT MakeMasterResult(std::uint32_t status)
{
    return (static_cast<TVKRESULT>(kMasterCategory) << 32) | status;
}

constexpr std::uint32_t ResultStatus(TVKRESULT r) { return static_cast<std::uint32_t>(r & 0xFFFFFFFFu); }
constexpr bool ResultFailed(TVKRESULT r) { return ResultStatus(r) != 0; }
// Calls that try every item answer the first failure among them.
constexpr void KeepFirstFailure(TVKRESULT &first, TVKRESULT r)
{
    if (ResultFailed(r) && !ResultFailed(first))
        first = r;
}

constexpr std::uint32_t kStatusOk = 0;
constexpr std::uint32_t kStatusAnyFailed = 1;         // a list operation where some key failed
constexpr std::uint32_t kStatusNotStored = 0x1000;    // the settings file was not written
constexpr std::uint32_t kStatusNotSupported = 0x1001; // a redundancy entry that is not loaded
// A command this master registers but does not carry out: it stores, searches
// and sends nothing for it, and says so instead of answering success.
constexpr std::uint32_t kStatusNotServed = 0x1004;
// A request code the dispatcher has no handler for, and one a peer may not
// send (a sub-centre lock from an address that is not a lower master's).
constexpr std::uint32_t kStatusNotRegistered = 0x1005;
constexpr std::uint32_t kStatusRefusedValue = 0x1012; // an option refused the value
constexpr std::uint32_t kStatusNoSuchOption = 0x1015; // no option has the id
// Busy: nothing of the request was done, and the same request may be
// carried out when sent again later (an account at its request bounds).
// Not a refusal of what the request holds (0x1012): a service that
// publishes to the master keeps what it sent and sends it again.
constexpr std::uint32_t kStatusRetryLater = 0x1022;
// The master cannot send pings (it may open no ICMP socket), and reads a
// device only once it answered one: it does not ask the device, which may be
// on line; the administrator's guide says what the master needs.
constexpr std::uint32_t kStatusCannotPing = 0x1023;
constexpr std::uint32_t kStatusNotFound = 0x2006;     // lookups that found nothing
