// The transport's seam to the pushed-message records: the body readers and
// the record classes are the shared records library's (the master writes the
// same classes), so the client decodes with them and only merges KVM here.
#include "MessageCodec_p.h"

#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/MessageXml.h>

namespace plexa::protocol {

std::shared_ptr<TVKMSG> DecodePushedMessage(std::uint32_t code, const std::u16string &body)
{
    // Unknown codes come back as a plain TVKMSG whose code the body's "action"
    // decides (0 when it names nothing), as for every other record.
    return std::shared_ptr<TVKMSG>(ReadMessageBody(std::int32_t(code), body.data(), body.size()));
}

bool IsKvmMessage(const TVKMSG &message) { return message.code == MESSAGE_KVM; }

bool MergeKvmMessages(TVKMSG &into, TVKMSG &from)
{
    auto *pending = dynamic_cast<MSG_KVM *>(&into);
    auto *next = dynamic_cast<MSG_KVM *>(&from);
    if (!pending || !next)
        return false;
    pending->list.splice(pending->list.end(), next->list); // arrival order kept
    return true;
}

} // namespace plexa::protocol
