// The exported interface of the resource-database plug-in, as the master's
// resource manager binds it by name. Handles are opaque batch connections;
// results are 64-bit (module 0x40001 in the high half, status in the low).
// Records and lists are the shared resource record types.
#pragma once

#include <QSV_Database/ResDBTypes.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

class TVK_RESOURCE;
class INNER_ONLINE_USER_RESOURCE;

using ResDBHandle = void *;
using ResDBResult = uint64_t;
using ResDBList = std::list<std::shared_ptr<TVK_RESOURCE>>;
// Takes one page of an enumeration read in pages (and may empty it); false
// stops the reading.
using ResDBPageSink = std::function<bool(ResDBList &page)>;

// The match function of DllSearchResource: true when the candidate matches the key.
using ResDBMatchFn = bool (*)(const std::shared_ptr<TVK_RESOURCE> &candidate, const void *key);

extern "C" {
using PFN_DllInitResDB = ResDBResult (*)(const char *utf8Path);
using PFN_DllResBeginBatch = ResDBHandle (*)();
using PFN_DllResDBEndBatch = void (*)(ResDBHandle);
// The same with results: a failed begin hands out no handle, a failed commit
// rolls the whole batch back; neither may be acknowledged as stored.
using PFN_DllResBeginBatchEx = ResDBResult (*)(ResDBHandle *out);
using PFN_DllResDBEndBatchEx = ResDBResult (*)(ResDBHandle);
// A batch as DllResBeginBatchEx begins one, whose commit need not wait for
// the disk: once ended it survives a crash of the process, and the machine's
// once a later commit that waits has synced the file (ended as above).
using PFN_DllResBeginBatchNoSync = ResDBResult (*)(ResDBHandle *out);
// Ends a batch by undoing it: nothing it wrote stays.
using PFN_DllResDBCancelBatchEx = ResDBResult (*)(ResDBHandle);
using PFN_DllEnumDetailResource = ResDBResult (*)(ResDBHandle, int type, int flags, ResDBList *out);
using PFN_DllEnumDetailResourceByOid = ResDBResult (*)(ResDBHandle, int type, std::wstring oid, int flags,
                                                       ResDBList *out);
using PFN_DllGetCopyResource = void (*)(ResDBHandle, const std::wstring *, const std::wstring *, const int *type,
                                        const ResDBList *resources, std::list<RESOURCE_COPY_ENTRY> *out);
using PFN_DllSearchResource = bool (*)(ResDBMatchFn match, const void *key, int type,
                                       std::shared_ptr<TVK_RESOURCE> *out);
using PFN_DllSearchResourceByName = void (*)(ResDBHandle, const INNER_ONLINE_USER_RESOURCE *, int rightsMode, int type,
                                             int matchKind, bool detail, const std::list<std::wstring> *names,
                                             ResDBList *out);
using PFN_DllSearchResourceByNameEx = void (*)(ResDBHandle, const INNER_ONLINE_USER_RESOURCE *, int rightsMode,
                                               int type, int matchKind, bool detail,
                                               const std::list<std::wstring> *names, std::list<SEARCH_RESOURCE> *out);
using PFN_DllGetUserRight = ResDBResult (*)(ResDBHandle, const std::wstring *userId, int kind,
                                            const std::wstring *groupId, std::shared_ptr<USER_RIGHT> *out);
using PFN_DllSetUserRight = ResDBResult (*)(ResDBHandle, const std::wstring *userId,
                                            const std::list<std::shared_ptr<USER_RIGHT>> *grant,
                                            const std::list<std::shared_ptr<USER_RIGHT>> *revoke);
using PFN_DllEnumResource = ResDBResult (*)(ResDBHandle, const INNER_ONLINE_USER_RESOURCE *, int type, bool detail,
                                            ResDBList *out);
// DllEnumResource with the records handed to `sink` in pages of
// `pageRecords` as they are read (never all held at once).
using PFN_DllEnumResourceInPages = ResDBResult (*)(ResDBHandle, const INNER_ONLINE_USER_RESOURCE *, int type,
                                                   bool detail, std::size_t pageRecords, const ResDBPageSink *sink);
using PFN_DllEnumResourceByBatch = ResDBResult (*)(ResDBHandle, const INNER_ONLINE_USER_RESOURCE *, int type,
                                                   const std::wstring *anchor, bool backward, int pageSize, bool detail,
                                                   ResDBList *out);
using PFN_DllEnumResourceByGroup = ResDBResult (*)(ResDBHandle, const INNER_ONLINE_USER_RESOURCE *,
                                                   const std::wstring *groupId, bool detail, int *type,
                                                   ResDBList *resources, ResDBList *groups);
// DllEnumResourceByGroup with the records handed to `sink` in pages of
// `pageRecords` as they are read (never all held at once); the groups come
// whole into `groups` once every page is handed on.
using PFN_DllEnumResourceByGroupInPages = ResDBResult (*)(ResDBHandle, const INNER_ONLINE_USER_RESOURCE *,
                                                          const std::wstring *groupId, bool detail, int *type,
                                                          std::size_t pageRecords, const ResDBPageSink *sink,
                                                          ResDBList *groups);
using PFN_DllQueryResource = ResDBResult (*)(ResDBHandle, const INNER_ONLINE_USER_RESOURCE *, int type, bool detail,
                                             ResDBList *ids, ResDBList *out);
using PFN_DllModifyValue = ResDBResult (*)(ResDBHandle, int type, std::wstring oid, const wchar_t *column,
                                           const wchar_t *value);
using PFN_DllWriteResource = void (*)(ResDBHandle, const std::wstring *userId, const std::wstring *groupId,
                                      std::shared_ptr<TVK_RESOURCE> *res, ResDBResult *result);
using PFN_DllDelResource = void (*)(ResDBHandle, const std::wstring *userId, std::shared_ptr<TVK_RESOURCE> *res,
                                    ResDBResult *result, std::wstring *groupId, ResDBList *deleted);
using PFN_DllMoveResource = void (*)(ResDBHandle, const std::wstring *groupId, std::shared_ptr<TVK_RESOURCE> *res,
                                     ResDBResult *result, std::wstring *oldGroup);
}
