// The seam between the transport and the pushed-message records: turning one
// pushed packet (code, UTF-16 body) into its record, and merging KVM messages.
// Implemented beside the message record readers, on the shared records library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TVKMSG;

namespace plexa::protocol {

// Never null: a code outside the message table gives a plain TVKMSG with code 0.
std::shared_ptr<TVKMSG> DecodePushedMessage(std::uint32_t code, const std::u16string &body);
bool IsKvmMessage(const TVKMSG &message);
// Moves the KVM actions of `from` to the end of `into`'s; false when either is
// not a KVM message (nothing moved).
bool MergeKvmMessages(TVKMSG &into, TVKMSG &from);

} // namespace plexa::protocol
