// 64-bit results of the database library: module 0x40001 in the high half,
// the status in the low half.
#pragma once

#include <cstdint>

namespace resdb {

using TVKRESULT = uint64_t;

constexpr uint32_t kModule = 0x40001;

enum Status : uint32_t {
    kOk = 0,
    kNotOpen = 0x1000, // database cannot be opened; also "not supported"
    kNotDone = 0x1001,
    kNameUnique = 0x1002,
    kOidUnique = 0x1003,
    kNameConstraint = 0x1004,
    kOidConstraint = 0x1005,
    kWriteNotOpen = 0x1006,
    kGroupMoveRefused = 0x1007,
    // A change sent a masked device credential with another address than
    // the one it was stored for: it must be typed anew.
    kSecretElsewhere = 0x1008,
    // A processor modify refused: its input list leaves out inputs that
    // signals are tied to, whose ties it would delete.
    kTiedInputsLeftOut = 0x1009,
    // A single-column change carried a device credential (in the clear or
    // masked): credentials change only with their whole record, where the
    // stored one is kept, checked against its address and encrypted.
    kCredentialColumn = 0x100A,
    // A read of custom data refused from the stored sizes before any value
    // was read: its rows hold more than one answer may (kCustomDataAnswerBytes).
    kAnswerTooLarge = 0x100B,
    // A single-column change named a record the table does not hold: no row
    // changed. The master's own "not found" status, which the client's
    // texts of this module already carry.
    kNotFound = 0x2006,
    kDefaultResource = 0xA001,
    kFailed = 0xFFFFFFFF,
};

constexpr TVKRESULT MakeResult(uint32_t status, uint32_t module = kModule)
{
    return (TVKRESULT(module) << 32) | status;
}
constexpr uint32_t StatusOf(TVKRESULT r) { return uint32_t(r & 0xFFFFFFFFu); }
constexpr bool Succeeded(TVKRESULT r) { return r == MakeResult(kOk); }

} // namespace resdb
