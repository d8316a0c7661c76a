// Exported resource functions of the client protocol library: queries,
// search and enumeration, and the changes (add, update, modify, move, copy,
// remove, group refresh, split-screen layout, device monitoring lists and
// online states).
//
// Results follow RequestApi.h. Besides: a resource whose type is neither a
// group nor the type argument gives (0x50001, 0x1007) and nothing is sent;
// the end text is handed back whenever a reply arrived, and a reply without
// "end" leaves the caller's string as it was. Functions that send records for
// several resources wait at least 3000 ms per resource ("raised"); the detail
// and parent-group queries wait the larger of the time-out and 3000 ms, times
// the number of resources; searches at least 3000 ms. The others pass the
// time-out as it comes, and 0 sends without waiting.
//
// Any thread may call; each call blocks its caller until its reply or its
// time-out.
#pragma once

#include <QCL_PlexaProtocolHelper/ClientCodec.h>
#include <QCL_PlexaProtocolHelper/RequestRecords.h>

#include <platform/export.h>

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <utility>

// --- Records of the requests ------------------------------------------------------
using SEARCH_RESOURCE_CONDITION = SEARCH_CONDITION;
using SUPPORTED_MODEL = DEVICE_MODEL_INFO;

struct DEVICE_MONITOR_ENTRY {
    std::wstring oid;
    std::list<std::shared_ptr<TVK_RESOURCE>> devices;
};
struct DEVICE_ONLINE_ENTRY {
    std::wstring oid;
    TVK_RES_TYPE type = 0;
    bool online = false;
};
struct PROCESSOR_SYSID_ENTRY {
    std::wstring processorId;
    std::wstring sysid;
};

namespace plexa::protocol::api {
// A plain header record (oid, type; empty name; order -1) for requests that
// name resources by id.
PLEXA_API TVK_RESOURCE_PTR make_resource_stub(TVK_RES_TYPE type, const std::wstring &id);
// The option-description search: remembers a "common" entry's text in
// `common` and answers whether the entry is the wanted model with a text.
// Names compare without regard to case.
PLEXA_API bool match_xml_ui_group(const RESOURCE_XML_UI &entry, const std::wstring &wanted,
                                  const std::wstring *&common);
} // namespace plexa::protocol::api

// --- Queries -----------------------------------------------------------------------------
PLEXA_EXTERN_C std::uint64_t GetResourceDetailByIDSTL(const TVK_RES_TYPE *type, const std::wstring &id,
                                                      TVK_RESOURCE_PTR &out, unsigned timeoutMs, std::wstring &end);
// For users the name compares without regard to case.
PLEXA_EXTERN_C std::uint64_t GetResourceDetailByNameSTL(const TVK_RES_TYPE *type, const std::wstring &name,
                                                        TVK_RESOURCE_PTR &out, unsigned timeoutMs, std::wstring &end);
// The multi forms skip null pointers and empty strings and append to out.
PLEXA_EXTERN_C std::uint64_t GetMultiResourceDetailByIDSTL(const TVK_RES_TYPE *type,
                                                           const std::list<const std::wstring *> &ids,
                                                           TVK_RESOURCE_LIST &out, unsigned timeoutMs,
                                                           std::wstring &end);
PLEXA_EXTERN_C std::uint64_t GetMultiResourceDetailByNameSTL(const TVK_RES_TYPE *type,
                                                             const std::list<const std::wstring *> &names,
                                                             TVK_RESOURCE_LIST &out, unsigned timeoutMs,
                                                             std::wstring &end);
PLEXA_EXTERN_C std::uint64_t GetMultiResourceDetailByNameSTLEx(const TVK_RES_TYPE *type,
                                                               const std::list<const wchar_t *> &names,
                                                               TVK_RESOURCE_LIST &out, unsigned timeoutMs,
                                                               std::wstring &end);
PLEXA_EXTERN_C std::uint64_t QueryResourceParentGroup(const TVK_RES_TYPE *type, const std::wstring &id,
                                                      QUERY_PARENT_GROUP &out, unsigned timeoutMs, std::wstring &end);
PLEXA_EXTERN_C std::uint64_t QueryMultiResourceParentGroup(const TVK_RESOURCE_LIST &resources,
                                                           std::list<QUERY_PARENT_GROUP> &out, unsigned timeoutMs,
                                                           std::wstring &end);
PLEXA_EXTERN_C std::uint64_t GetResourceCopy(const TVK_RES_TYPE *type, const std::wstring &groupId,
                                             const TVK_RESOURCE_LIST &resources, std::list<DEVICE_OPTION_VALUE> &out,
                                             std::wstring &end, unsigned timeoutMs);
// requestId receives the id before the call waits (for CancelTVKRequest).
PLEXA_EXTERN_C std::uint64_t SearchResourceSTLEx(SEARCH_RESOURCE_CONDITION condition, TVK_RESOURCE_LIST &out,
                                                 unsigned timeoutMs, int *requestId);
PLEXA_EXTERN_C std::uint64_t SearchResourceSTLEx_2(SEARCH_RESOURCE_CONDITION condition,
                                                   std::list<std::shared_ptr<SEARCH_RESOURCE>> &out, unsigned timeoutMs,
                                                   int *requestId);
// The reply text unread. (0x50001, 0) when a reply arrived, whatever status
// it carries; the library's lost-connection and cancel documents give
// (0x50001, 0x1008) and (0x50001, 0xFFFFFFFF) and are still handed over.
PLEXA_EXTERN_C std::uint64_t EnumResourceByTypeAsXML(const TVK_RES_TYPE *type, std::wstring &reply, bool detail,
                                                     unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t EnumResourceByTypeSTL(const TVK_RES_TYPE *type, TVK_RESOURCE_LIST &out, bool detail,
                                                   unsigned timeoutMs, std::wstring &end);
// One page of at most count resources ordered by name, after begin (before it
// when lower is true); a null begin starts at the first.
PLEXA_EXTERN_C std::uint64_t EnumResourceByBatchSTL(const TVK_RES_TYPE *type, const std::wstring *begin, bool lower,
                                                    int count, TVK_RESOURCE_LIST &out, bool detail, unsigned timeoutMs,
                                                    std::wstring &end);
// Every resource of the type in pages of 2000, each after the last name
// received, until the first empty page: (0x50001, 0). A failed page answers
// its own status with out emptied (never a shorter list answered as whole).
PLEXA_EXTERN_C std::uint64_t EnumResourceByTypeExSTL(const TVK_RES_TYPE *type, TVK_RESOURCE_LIST &out, bool detail,
                                                     unsigned timeoutMs, std::wstring &end);
// An empty groupId takes the type's first group and writes its id back.
PLEXA_EXTERN_C std::uint64_t EnumResourceByGroupSTL(const TVK_RES_TYPE *type, std::wstring &groupId,
                                                    TVK_RESOURCE_LIST &out, bool detail, unsigned timeoutMs,
                                                    std::wstring &end);
// The model's option description, else the "common" one; else xml unchanged.
PLEXA_EXTERN_C std::uint64_t EnumResourceXmlUISTL(const TVK_RES_TYPE *type, const std::wstring &model,
                                                  std::wstring &xml, unsigned timeoutMs, std::wstring &end);
PLEXA_EXTERN_C std::uint64_t EnumTVKModelSTL(const TVK_RES_TYPE *type, std::list<SUPPORTED_MODEL> &out,
                                             unsigned timeoutMs, std::wstring &end);
PLEXA_EXTERN_C std::uint64_t EnumOnlineUserSTL(std::list<std::shared_ptr<ONLINE_USER_RESOURCE>> &out,
                                               unsigned timeoutMs, std::wstring &end);
// data is moved into the request and receives the reply's record text.
PLEXA_EXTERN_C std::uint64_t ZORQ_ResPropity(const std::wstring &oid, std::wstring &data, unsigned timeoutMs);

// --- Changes ---------------------------------------------------------------------------------
// The master takes at most 1,024 records in one change (each list counting
// one too) in a body of at most 4 MiB (its UTF-16 text, two bytes a
// character). AddResource*, UpdateResource*, ModifyResourceSTL(Ex), the
// move, the copy to groups, the deletes by record, id or name and the
// removal from a group send a larger one in parts within both bounds, in
// its order, each part with its list's type and group and stored whole;
// the first part that fails ends it with its status and end stamp, the
// parts before it stored. A change holding a record whose text alone passes
// 4 MiB is refused with (0x10001, 0x1012) and nothing is sent.
// A requestId receives each part's id in turn. The modify of several lists
// and the modify with removals are one change, all or nothing: over the
// bound each is refused whole.
PLEXA_EXTERN_C std::uint64_t AddResourceSTL(const TVK_RES_TYPE *type, const std::wstring &groupId,
                                            const std::list<TVK_RESOURCE *> &resources, std::wstring &end,
                                            unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t AddResourceSTL_s(const TVK_RES_TYPE *type, const std::wstring &groupId,
                                              const TVK_RESOURCE_LIST &resources, std::wstring &end,
                                              unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t AddResourceSTL_s2(const TVK_RES_TYPE *type, const std::wstring &groupId,
                                               const TVK_RESOURCE_LIST &resources, std::wstring &end, int *requestId,
                                               unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t AddResourceSTLEx(std::list<TVK_RESOURCE_PTR_LIST_WITH_GROUP> *lists, std::wstring &end,
                                              unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t AddResourceSTLEx_s(std::list<TYPED_RESOURCE_LIST_WITH_GROUP> *lists, std::wstring &end,
                                                unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t UpdateResourceSTL(const TVK_RES_TYPE *type, const std::wstring &groupId,
                                               const std::list<TVK_RESOURCE *> &resources, std::wstring &end,
                                               unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t UpdateResourceSTL_s(const TVK_RES_TYPE *type, const std::wstring &groupId,
                                                 const TVK_RESOURCE_LIST &resources, std::wstring &end,
                                                 unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t UpdateResourceSTLEx(std::list<TVK_RESOURCE_PTR_LIST_WITH_GROUP> *lists, std::wstring &end,
                                                 unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t UpdateResourceSTLEx_s(std::list<TYPED_RESOURCE_LIST_WITH_GROUP> *lists, std::wstring &end,
                                                   unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t ModifyResourceSTL(const TVK_RES_TYPE *type, const std::list<TVK_RESOURCE *> &resources,
                                               std::wstring &end, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t ModifyResourceSTLEx(const TVK_RES_TYPE *type, const TVK_RESOURCE_LIST &resources,
                                                 std::wstring &end, unsigned timeoutMs);
// One modify of several lists, each of one type: the master stores them all
// or, when one record fails, none of them.
PLEXA_API std::uint64_t ModifyResourceListsSTL(const std::list<std::pair<TVK_RES_TYPE, TVK_RESOURCE_LIST>> &lists,
                                               std::wstring &end, unsigned timeoutMs);
// One change that stores the records of the type (a modify) and removes the
// records of the ids: the master does both or, when one step fails, neither.
PLEXA_API std::uint64_t ModifyAndRemoveResourcesSTL(const TVK_RES_TYPE &type, const TVK_RESOURCE_LIST &resources,
                                                    const std::list<std::wstring> &removedIds, std::wstring &end,
                                                    unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t MoveResourceSTLEx(const std::wstring &groupId, const TVK_RESOURCE_LIST &resources,
                                               std::wstring &end, unsigned timeoutMs);
// Drops the reply's end text.
PLEXA_EXTERN_C std::uint64_t MoveResourceSTL(const TVK_RES_TYPE *type, const std::wstring &groupId,
                                             const std::list<std::wstring> &ids, unsigned timeoutMs);
// An empty group list sends a record without items.
PLEXA_EXTERN_C std::uint64_t CopyResourceToGroup(const TVK_RES_TYPE *type, const std::list<std::wstring> &groupIds,
                                                 const TVK_RESOURCE_LIST &resources, std::wstring &end,
                                                 unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t RemoveResourceSTLEx(const TVK_RESOURCE_LIST &resources, std::wstring &end,
                                                 unsigned timeoutMs);
// Ids of a set go in the set's order.
template <class Ids>
std::uint64_t TRemoveResourceByIDSTL(const TVK_RES_TYPE &type, const Ids &ids, std::wstring &end, unsigned timeoutMs);
extern template PLEXA_API std::uint64_t TRemoveResourceByIDSTL<std::list<std::wstring>>(const TVK_RES_TYPE &,
                                                                                        const std::list<std::wstring> &,
                                                                                        std::wstring &, unsigned);
extern template PLEXA_API std::uint64_t TRemoveResourceByIDSTL<std::set<std::wstring>>(const TVK_RES_TYPE &,
                                                                                       const std::set<std::wstring> &,
                                                                                       std::wstring &, unsigned);
PLEXA_EXTERN_C std::uint64_t RemoveResourceByIDSTL(const TVK_RES_TYPE &type, const std::list<std::wstring> &ids,
                                                   std::wstring &end, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t RemoveResourceByIDSTL_2(const TVK_RES_TYPE &type, const std::set<std::wstring> &ids,
                                                     std::wstring &end, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t RemoveResourceByNameSTL(const TVK_RES_TYPE *type, const std::list<std::wstring> &names,
                                                     std::wstring &end, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t RemoveResourceByIDAndGroupSTL(const TVK_RES_TYPE *type, const std::list<std::wstring> &ids,
                                                           const std::wstring &groupId, std::wstring &end,
                                                           unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t RemoveProcessorByIDAndSysID(const std::list<PROCESSOR_SYSID_ENTRY> &entries,
                                                         std::wstring &end, unsigned timeoutMs);
// The time-out comes before the end string.
PLEXA_EXTERN_C std::uint64_t RefreshGroupResourceSTL(const TVK_RES_TYPE *type, const std::wstring &groupId,
                                                     unsigned timeoutMs, std::wstring &end);
PLEXA_EXTERN_C std::uint64_t ApplySplitScreenResourceSTL(const BASE_SPLITSCREEN_INFOR *layout, std::wstring &end,
                                                         unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t SetDeviceMonitoringList(const std::list<DEVICE_MONITOR_ENTRY> *entries, std::wstring &end,
                                                     unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t SetDeviceMonitoringList1(const DEVICE_MONITOR_ENTRY &entry, std::wstring &end,
                                                      unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t SetDeviceOnlineStatus(const std::list<DEVICE_ONLINE_ENTRY> *entries, std::wstring &end,
                                                   unsigned timeoutMs);

// --- Device channel parameters ----------------------------------------------------------------
// The list forms send the caller's devices as they are; the single forms one
// device built from the arguments. Get fills out from a reply of status 0 or
// 1; the single form takes the first device answer's channels and leaves out
// as it was when the reply holds none.
PLEXA_EXTERN_C std::uint64_t GetMultiDeviceChannelParamSTL(const std::list<NERK_DEVICE_CHANNEL_PARAM> &asked,
                                                           std::list<NERK_DEVICE_CHANNEL_PARAM> &out, std::wstring &end,
                                                           unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t SetMultiDeviceChannelParamSTL(const std::list<NERK_DEVICE_CHANNEL_PARAM> &params,
                                                           std::wstring &end, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t GetDeviceChannelParamSTL(const std::wstring &deviceId, TVK_RES_TYPE type,
                                                      const std::list<NERK_CHANNEL_PARAM> &asked,
                                                      std::list<NERK_CHANNEL_PARAM> &out, std::wstring &end,
                                                      unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t SetDeviceChannelParamSTL(const std::wstring &deviceId, TVK_RES_TYPE type,
                                                      const std::list<NERK_CHANNEL_PARAM> &params, std::wstring &end,
                                                      unsigned timeoutMs);
