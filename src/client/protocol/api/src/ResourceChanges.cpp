// The resource change exports that send typed resource lists: one exchange
// each, the lists written by the client codec.
#include <QCL_PlexaProtocolHelper/ClientCodec.h>

#include "Exchange_p.h"
#include "Values_p.h"

using namespace plexa::protocol;
using namespace plexa::protocol::api;

// --- Resource change builders -------------------------------------------------------------

namespace {

// Common frame of the calls below: it sets up the request and lets write fill the record, while no
// reply content is decoded. The callable and its captures are held by reference, so they must stay
// valid until Exchange returns.
template <class Write>
std::uint64_t SendItems(std::uint32_t code, std::wstring &end, unsigned timeoutMs, unsigned *requestId, Write write)
{
    RequestSpec r;
    r.code = code;
    r.timeoutMs = timeoutMs;
    r.end = &end;
    r.requestId = requestId;
    return Exchange(r, [&](Node &root) { write(Record(root)); }, {});
}

} // namespace

std::uint64_t ModifyResourceLists(const std::list<TYPED_RESOURCE_LIST *> *lists, std::wstring &end, unsigned timeoutMs)
{
    return SendItems(0x2007, end, timeoutMs, nullptr, [&](XNode rec) {
        // A null list still sends a request with an empty record, and null entries are skipped, so
        // of three pointers with one null two items are written.
        if (lists)
            for (const auto *l : *lists)
                if (l)
                    client_codec::xml_write_tresource_list(rec.append_child("item"), *l);
    });
}

// Uses the same code as ModifyResourceLists and treats null in the same way; the difference lies
// in the codec function, which takes lists of resource pointers.
std::uint64_t ModifyResourcePtrLists(const std::list<TVK_RESOURCE_PTR_LIST *> *lists, std::wstring &end,
                                     unsigned timeoutMs)
{
    return SendItems(0x2007, end, timeoutMs, nullptr, [&](XNode rec) {
        if (lists)
            for (const auto *l : *lists)
                if (l)
                    client_codec::xml_write_tresource_ptr_list(rec.append_child("item"), *l);
    });
}

std::uint64_t SendResourceListsWithGroup(unsigned code, const std::list<TYPED_RESOURCE_LIST_WITH_GROUP *> *lists,
                                         std::wstring &end, unsigned timeoutMs, unsigned *requestId)
{
    // The codec function takes a parent and an element name, so it is given the record's parent
    // together with the name "record", not the record itself.
    return SendItems(code, end, timeoutMs, requestId,
                     [&](XNode rec) { client_codec::write_resource_lists_with_group(rec.parent(), "record", lists); });
}

// The caller chooses the code, as in SendResourceListsWithGroup, but this variant has no request
// id to offer and passes nullptr for it.
std::uint64_t SendResourcePtrListsWithGroup(unsigned code, const std::list<TVK_RESOURCE_PTR_LIST_WITH_GROUP *> *lists,
                                            std::wstring &end, unsigned timeoutMs)
{
    return SendItems(code, end, timeoutMs, nullptr, [&](XNode rec) {
        client_codec::write_resource_ptr_lists_with_group(rec.parent(), "record", lists);
    });
}
