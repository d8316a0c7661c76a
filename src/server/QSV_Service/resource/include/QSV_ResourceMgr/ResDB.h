// One loaded resource-database plug-in (`CResDB`): its id and the table of the
// 65 functions bound by name from it, plus the few wrappers the resource
// manager runs on top of the table (query by id, one-record query, search by
// name) and the lookup cache handed to device switching.
//
// The plug-in functions are plain C exports; their forms are the typedefs
// below. A null entry means the plug-in lacks the function: every caller
// takes its "missing" answer, nothing is ever called through a null pointer.
// The table is filled before the object is shared and never changes until
// Unload, so calls need no lock; the plug-in itself must accept concurrent
// calls (each call without a batch uses a connection of its own).
#pragma once

#include <QSV_Database/ResDBTypes.h>
#include <QSV_ResourceRecords/ParamRecords.h>
#include <QSV_ResourceRecords/ResourceBase.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace plexa::os {
class SharedLibrary;
}

// Record classes used here only by pointer; the master has record-like types
// of its own, so this header stays free of the full record headers.
class USER_RIGHT;
class TVK_WINDOW;
class MODE_RESOURCE;

namespace qsv {

using TVKRESULT = std::uint64_t;
using ResDBHandle = void *;
using ResDBResult = std::uint64_t;
using ResDBList = std::list<std::shared_ptr<TVK_RESOURCE>>;
// Takes one page of an enumeration read in pages (and may empty it); false
// stops the reading.
using ResDBPageSink = std::function<bool(ResDBList &page)>;
using TEXT_PAIR_LIST = std::list<std::pair<std::wstring, std::wstring>>;
using XMLUI_REQUEST_LIST = std::list<std::pair<int, std::wstring>>;
using XMLUI_ANSWER = std::map<int, TEXT_PAIR_LIST>;
using TVK_WINDOW_LIST = std::list<std::shared_ptr<TVK_WINDOW>>;

// The user a query is restricted to, in the form the plug-in reads it. The
// master's online-user record is translated into it (ResDBUserView); code
// above never builds one itself.
struct ResDBUser;

// One hit of a name search.
struct SEARCH_RESOURCE {
    bool detail = false;
    std::wstring group;
    TVK_RESOURCE_PTR resource;
};
using SEARCH_RESOURCE_LIST = std::list<std::shared_ptr<SEARCH_RESOURCE>>;

// Indices of the function table, in table order.
enum ResDBFn : int {
    kDllInitResDB,
    kDllUnInitResDB,
    kDllGetResDBID,
    kDllGetResDBXmlUI,
    kDllAddResDBServer,
    kDllModifyResDBServer,
    kDllDelResDBServer,
    kDllResBeginBatch,
    kDllResDBEndBatch,
    kDllEnumResource,
    kDllEnumDetailResource,
    kDllEnumResourceByBatch,
    kDllEnumResourceByGroup,
    kDllQueryResourceByName,
    kDllQueryResourceParentGroup,
    kDllQueryResourceByID,
    kDllQueryResource,
    kDllSearchResource,
    kDllSearchResourceByName,
    kDllSearchResourceByNameEx,
    kDllGetLeafResType,
    kDllAddResource,
    kDllUpdateResource,
    kDllModifyResource,
    kDllModifyValue,
    kDllMoveResource,
    kDllDelResource,
    kDllDelSignalOfGroup,
    kDllCopyResource,
    kDllGetCopyResource,
    kDllSetResEvent,
    kDllEnumTVKModel,
    kDllGetXmlUI,
    kDllUpdateXmlUI,
    kDllDeleteXmlUI,
    kDllGetMatrixScript,
    kDllUpdateMatrixScript,
    kDllDeleteMatrixScript,
    kDllUpdateCustomData,
    kDllGetCustomData,
    kDllDeleteCustomData,
    kDllUpdateSignalParam,
    kDllLoadSignalParam,
    kDllDeleteParamFile,
    kDllEnumParamFile,
    kDllGetUserRight,
    kDllSetUserRight,
    kDllQueryResourceByIDForInterTVK,
    kDllResProperty,
    kDllRefreshGroupResource,
    kDllCreateMultiWndSTL,
    kDllMoveMultiWndSTL,
    kDllReplacedMultiWndSTL,
    kDllCloseMultiWndSTLEx,
    kDllEnumAllWindow,
    kDllIsBelongTo,
    kDllStartEcho,
    kDllApplyMode,
    kDllSetWndOption,
    kDllAddRes2Scene,
    kDllRemoveResFromScene,
    kDllEnumOutputLinkInfo,
    kDllGetKVMCodeFromDB,
    kDllSetKVMCodeToDB,
    kDllEnumDetailResourceByOid,
    kDllResBeginBatchEx,
    kDllResDBEndBatchEx,
    kDllResBeginBatchNoSync,
    kDllResDBCancelBatchEx,
    kDllEnumResourceByGroupInPages,
    kDllEnumResourceInPages,
    kDllUpdateCustomDataOf,
    kDllGetCustomDataUsage,
    kResDBFnCount
};

// The exported name of a table entry.
const char *ResDBFnName(ResDBFn fn);

// Forms of the functions the master calls itself (C calling convention).
extern "C" {
using PFN_DllInitResDB = ResDBResult (*)(const char *utf8Path);
using PFN_DllUnInitResDB = ResDBResult (*)();
using PFN_DllGetResDBID = const wchar_t *(*)();
using PFN_DllGetResDBXmlUI = const wchar_t *(*)();
using PFN_DllAddResDBServer = int (*)(const TVK_RESOURCE_PTR *server);
using PFN_DllModifyResDBServer = void (*)(const TVK_RESOURCE_PTR *server, std::uint8_t *flag);
using PFN_DllDelResDBServer = void (*)(const TVK_RESOURCE_PTR *server);
using PFN_DllResBeginBatch = ResDBHandle (*)();
using PFN_DllResDBEndBatch = void (*)(ResDBHandle);
using PFN_DllResBeginBatchEx = ResDBResult (*)(ResDBHandle *out);
using PFN_DllResBeginBatchNoSync = ResDBResult (*)(ResDBHandle *out);
using PFN_DllResDBEndBatchEx = ResDBResult (*)(ResDBHandle);
using PFN_DllResDBCancelBatchEx = ResDBResult (*)(ResDBHandle);
using PFN_DllEnumResource = ResDBResult (*)(ResDBHandle, const ResDBUser *, int type, bool detail, ResDBList *out);
// The same with the records handed to `sink` in pages as they are read.
using PFN_DllEnumResourceInPages = ResDBResult (*)(ResDBHandle, const ResDBUser *, int type, bool detail,
                                                   std::size_t pageRecords, const ResDBPageSink *sink);
using PFN_DllEnumResourceByBatch = ResDBResult (*)(ResDBHandle, const ResDBUser *, int type,
                                                   const std::wstring *anchorName, bool backward, int pageSize,
                                                   bool detail, ResDBList *out);
using PFN_DllEnumDetailResource = ResDBResult (*)(ResDBHandle, int type, int kind, ResDBList *out);
using PFN_DllEnumResourceByGroup = ResDBResult (*)(ResDBHandle, const ResDBUser *, const std::wstring *groupId,
                                                   bool detail, int *leafType, ResDBList *records, ResDBList *groups);
// The same with the records handed to `sink` in pages as they are read; the
// groups come whole once every page is handed on.
using PFN_DllEnumResourceByGroupInPages = ResDBResult (*)(ResDBHandle, const ResDBUser *, const std::wstring *groupId,
                                                          bool detail, int *leafType, std::size_t pageRecords,
                                                          const ResDBPageSink *sink, ResDBList *groups);
using PFN_DllQueryResource = ResDBResult (*)(ResDBHandle, const ResDBUser *, int type, bool detail,
                                             ResDBList *templates, ResDBList *out);
using PFN_DllQueryResourceByIDForInterTVK = ResDBResult (*)(ResDBHandle, int type, bool detail, int a4, int a5,
                                                            ResDBList *templates, ResDBList *out);
using ResDBMatchFn = bool (*)(const TVK_RESOURCE &record, const void *criteria);
// Typed as the plug-in exports them (a call through another return type is
// undefined behaviour even where the answer goes unread).
using PFN_DllSearchResource = bool (*)(ResDBMatchFn match, const void *criteria, int type, TVK_RESOURCE_PTR *out);
using PFN_DllSearchResourceByName = void (*)(ResDBHandle, const ResDBUser *, int a, int type, int mode, bool flag,
                                             const std::list<std::wstring> *names, ResDBList *out);
// The plug-in appends its hits as values (its own SEARCH_RESOURCE, member
// for member the one above), not as shared records.
using PFN_DllSearchResourceByNameEx = void (*)(ResDBHandle, const ResDBUser *, int a, int type, int mode, bool flag,
                                               const std::list<std::wstring> *names, std::list<SEARCH_RESOURCE> *out);
using PFN_DllGetLeafResType = int (*)(ResDBHandle, const std::wstring *groupId);
using PFN_DllWriteResource = void (*)(ResDBHandle, const std::wstring *userId, const std::wstring *groupId,
                                      TVK_RESOURCE_PTR *record, ResDBResult *result);
using PFN_DllModifyResource = void (*)(ResDBHandle, TVK_RESOURCE_PTR *record, ResDBResult *result,
                                       std::wstring *groupId);
using PFN_DllModifyValue = ResDBResult (*)(ResDBHandle, int type, std::wstring oid, const wchar_t *name,
                                           const wchar_t *value);
using PFN_DllMoveResource = void (*)(ResDBHandle, const std::wstring *groupId, TVK_RESOURCE_PTR *record,
                                     ResDBResult *result, std::wstring *oldGroup);
using PFN_DllDelResource = void (*)(ResDBHandle, const std::wstring *userId, TVK_RESOURCE_PTR *record,
                                    ResDBResult *result, std::wstring *groupId, ResDBList *deleted);
using PFN_DllGetXmlUI = ResDBResult (*)(ResDBHandle, const XMLUI_REQUEST_LIST *requests, XMLUI_ANSWER *out);
using PFN_DllUpdateXmlUI = void (*)(ResDBHandle, int type, const wchar_t *model, const wchar_t *xml,
                                    ResDBResult *result);
using PFN_DllDeleteXmlUI = void (*)(ResDBHandle, int type, const wchar_t *model, ResDBResult *result);
using PFN_DllGetMatrixScript = ResDBResult (*)(ResDBHandle, TEXT_PAIR_LIST *pairs);
using PFN_DllUpdateText = void (*)(ResDBHandle, const wchar_t *key, const wchar_t *text, ResDBResult *result);
using PFN_DllDeleteText = void (*)(ResDBHandle, const wchar_t *key, ResDBResult *result);
using PFN_DllUpdateCustomDataOf = void (*)(ResDBHandle, const wchar_t *owner, const wchar_t *key, const wchar_t *text,
                                           ResDBResult *result);
using PFN_DllGetCustomDataUsage = ResDBResult (*)(ResDBHandle, const wchar_t *owner, const wchar_t *key,
                                                  std::uint64_t *keys, std::uint64_t *bytes, std::uint64_t *keyBytes,
                                                  std::uint64_t *freeBytes, std::wstring *keyOwner, bool *keyStored);
using PFN_DllGetCustomData = ResDBResult (*)(ResDBHandle, TEXT_PAIR_LIST *pairs, bool flag);
// The model names stored per resource type (types in, names appended).
using TVK_MODEL_MAP = std::map<int, std::list<std::wstring>>;
// KVM function codes: keys in, the stored code ("FuncCode") out.
using PFN_DllGetKVMCodeFromDB = ResDBResult (*)(const std::map<std::wstring, std::wstring> *keys,
                                                std::map<std::wstring, std::wstring> *answer);
using PFN_DllSetKVMCodeToDB = ResDBResult (*)(const std::map<std::wstring, std::wstring> *keys);
using PFN_DllEnumDetailResourceByOid = ResDBResult (*)(ResDBHandle, int type, std::wstring oid, int flags,
                                                       ResDBList *out);
using PFN_DllEnumTVKModel = ResDBResult (*)(ResDBHandle, const std::set<int> *types, TVK_MODEL_MAP *models);
// Parameter files: delete one (every output when output is 0) and list the
// stored names (the default set excluded).
using PFN_DllDeleteParamFile = void (*)(ResDBHandle, const wchar_t *file, int output, ResDBResult *result);
using PFN_DllEnumParamFile = ResDBResult (*)(ResDBHandle, std::list<std::wstring> *files);
// Parameter files, one row per device channel: store a channel's parameters
// under a file (binding the signal to it) and read them back (an empty file
// name is looked up by the signal, and receives the name found).
using PFN_DllUpdateSignalParam = void (*)(ResDBHandle, const wchar_t *file, const wchar_t *signalId,
                                          const DEVICE_CHANNEL_KEY *key, const PARAM_CONTENT_LIST *params,
                                          ResDBResult *result);
using PFN_DllLoadSignalParam = ResDBResult (*)(ResDBHandle, const wchar_t *signalId, const DEVICE_CHANNEL_KEY *key,
                                               std::wstring *file, PARAM_CONTENT_LIST *params);
// One answer of the parent-group query: a record and the groups that hold
// it, nearest first (the plug-in's own form, member for member).
struct RES_PARENT_GROUP {
    TVK_RESOURCE_PTR resource;
    ResDBList groups;
};
using PFN_DllQueryResourceParentGroup = ResDBResult (*)(ResDBHandle, ResDBList *resources,
                                                        std::list<RES_PARENT_GROUP> *entries);
// One copy of a resource as the plug-in answers the copy query (its own
// form, member for member): the copied id and the group that holds the
// copy; the other four texts are left empty.
struct RES_COPY_ENTRY {
    std::wstring oid;
    std::wstring groupid;
    std::wstring text3, text4, text5, text6;
};
using PFN_DllGetCopyResource = void (*)(ResDBHandle, const std::wstring *userId, const std::wstring *groupId,
                                        const int *type, const ResDBList *resources, std::list<RES_COPY_ENTRY> *out);
// A property text handed to the database that owns the resource, which may
// rewrite it.
using PFN_DllResProperty = ResDBResult (*)(ResDBHandle, const std::wstring *oid, std::wstring *data);
// Asks a further database to refresh one group of its resources (no batch).
using PFN_DllRefreshGroupResource = void (*)(int type, const std::wstring *groupId);
using PFN_DllGetUserRight = ResDBResult (*)(ResDBHandle, const std::wstring *userId, int kind,
                                            const std::wstring *resourceId, std::shared_ptr<USER_RIGHT> *out);
using PFN_DllSetUserRight = ResDBResult (*)(ResDBHandle, const std::wstring *userId,
                                            const std::list<std::shared_ptr<USER_RIGHT>> *first,
                                            const std::list<std::shared_ptr<USER_RIGHT>> *second);
// Inter-system window functions. The collections of a mode application are
// the inter-system plug-in's own forms: the master hands them on unread.
using PFN_DllEnumAllWindow = ResDBResult (*)(const std::wstring *wallId, bool fullRoad, TVK_WINDOW_LIST *windows,
                                             int desktopMode);
// The moves of windows on another system's wall: the wall id, the moved
// windows and the per-window results the plug-in fills.
using PFN_DllMoveMultiWndSTL = ResDBResult (*)(const std::wstring *wallId, std::list<INNER_MOVE_WND_PARAM> *moves,
                                               std::list<WndOpResult> *results);
// A window option on another system's wall: the request as the client sent
// it and the per-window results the plug-in fills.
using PFN_DllSetWndOption = ResDBResult (*)(WINDOW_OPTION *option, std::list<OpStatTree> *results);
// Windows opened, replaced and closed on another system's wall. One answer
// per window: the status and module of its result, the window as the other
// system holds it, and a value of the plug-in's own. A create answers one
// group of window answers per request entry; a close answers per window id.
struct INTER_WND_ANSWER {
    std::uint32_t status = 0;
    std::uint32_t module = 0;
    std::shared_ptr<TVK_BASE_WINDOW> window;
    std::int64_t extra = 0;
};
using INTER_WND_ANSWER_GROUPS = std::list<std::list<INTER_WND_ANSWER>>;
// One create entry for the link: the wall's request (the wall id and its
// windows, with the closes it names) and the records of this master's
// signals the other system needs to know to open them.
struct INTER_CREATE_REQUEST {
    std::wstring wallId;
    std::list<WndCreateParmInner> windows;
    std::set<std::uint32_t> closedHandles;
    std::set<std::wstring> closedGroupIds;
    std::set<std::wstring> closedModeIds;
    ResDBList resources;
};
struct INTER_REPLACE_REQUEST {
    std::wstring wallId;
    std::list<INNER_REPLACED_WND_PARAM> windows;
    ResDBList resources;
};
using PFN_DllCreateMultiWndSTL = ResDBResult (*)(std::list<INTER_CREATE_REQUEST> *requests,
                                                 INTER_WND_ANSWER_GROUPS *answers);
using PFN_DllReplacedMultiWndSTL = ResDBResult (*)(INTER_REPLACE_REQUEST *request,
                                                   std::list<INTER_WND_ANSWER> *answers);
// The close: the wall id, the group and mode ids, the window ids and the
// desktop mode ("WallDesktopmode") of the close request; per window id its
// answer.
using PFN_DllCloseMultiWndSTLEx = ResDBResult (*)(const std::wstring *wallId, const std::set<std::wstring> *groups,
                                                  const std::set<std::wstring> *modes,
                                                  const std::set<std::uint32_t> *ids, std::uint32_t desktopMode,
                                                  std::map<std::uint32_t, INTER_WND_ANSWER> *answers);
using PFN_DllIsBelongTo = bool (*)(const std::wstring *id, const int *type, const std::wstring *id2, const int *type2);
// The parts of modes that other systems apply, by wall id (the empty id:
// multi-device windows): the mode part and the records of this master's
// signals the other system needs; one result per wall id comes back.
struct INTER_MODE_LINK {
    std::shared_ptr<MODE_RESOURCE> mode;
    ResDBList resources;
};
using INTER_MODE_MAP = std::map<std::wstring, INTER_MODE_LINK>;
using INTER_MODE_RESULTS = std::map<std::wstring, std::uint64_t>;
using PFN_DllApplyMode = ResDBResult (*)(const INTER_MODE_MAP *applications, INTER_MODE_RESULTS *results, int flag);
// The echo (live preview) of another system's resource, walls in practice:
// the resource's type and id, the command's log entry the plug-in fills, and
// the echo answer it fills from the other system's reply.
using PFN_DllStartEcho = ResDBResult (*)(int type, const std::wstring *oid, OpStatTree *log, ECHO_INFO *echo);
using PFN_DllSceneItem = ResDBResult (*)(ResDBHandle, const void *unused, const std::wstring *sceneId,
                                         const ResDBList *items, std::list<TYPED_RESOURCE_LIST> *out);
}

class CResDB : public std::enable_shared_from_this<CResDB> {
public:
    CResDB(std::wstring id, std::unique_ptr<plexa::os::SharedLibrary> library, std::array<void *, kResDBFnCount> table);
    // Frees the library when it is still loaded, without DllUnInitResDB.
    virtual ~CResDB();
    CResDB(const CResDB &) = delete;
    CResDB &operator=(const CResDB &) = delete;

    const std::wstring &Id() const { return m_id; }
    bool Loaded() const { return m_library != nullptr; }
    std::string Path() const;

    // The bound address of an entry, null when the plug-in lacks it or the
    // plug-in was unloaded.
    void *Raw(ResDBFn fn) const { return m_library ? m_table[fn] : nullptr; }
    template <class F> F Fn(ResDBFn fn) const { return reinterpret_cast<F>(Raw(fn)); }

    // Service stop: DllUnInitResDB when present, then the library is freed.
    void Unload();

    // A batch for one operation (null when the plug-in has no batches).
    // With `result`: a plug-in with the result-returning exports reports a
    // begin that failed (no handle then, and nothing may be written); an
    // older plug-in always reports success. EndBatch reports a failed
    // commit (the batch was rolled back) the same way. Without `sync` the
    // batch's commit need not wait for the disk (it still survives a crash
    // of the process, not one of the machine), where the plug-in offers it.
    ResDBHandle BeginBatch(TVKRESULT *result = nullptr, bool sync = true) const;
    // Once the batch is ended its changes are in the file: the lookups that
    // window operations share (LookupMemo.h) are forgotten, unless the batch
    // changed nothing they read (`changesLookups` false: the walls' window
    // records).
    TVKRESULT EndBatch(ResDBHandle batch, bool changesLookups = true) const;
    // Ends the batch by undoing it: no row it wrote stays. False when the
    // plug-in cannot undo a batch (the batch is then left to EndBatch).
    [[nodiscard]] bool CancelBatch(ResDBHandle batch) const;

    // Templates (id and type) into full records appended to `out`: the
    // inter-system form first, else (partial) by id or name, else by id;
    // 0x2006 when the plug-in has none of the three.
    TVKRESULT QueryResourceByID(int type, bool detail, int a4, int a5, ResDBList &templates, ResDBList &out,
                                const ResDBUser *user, bool partial) const;
    TVKRESULT QueryOneResource(const std::wstring &id, int type, bool detail, int a4, int a5, bool partial,
                               TVK_RESOURCE_PTR &out) const;
    TVK_RESOURCE_PTR QueryOneResource(const std::wstring &id, int type, bool detail, int a4, int a5,
                                      bool partial) const;
    // Appends hits; always {0, 0x10001}.
    TVKRESULT SearchResourceByName(const ResDBUser *user, int a, int type, int mode, bool flag,
                                   const std::list<std::wstring> &names, SEARCH_RESOURCE_LIST &hits) const;

private:
    std::wstring m_id;
    std::unique_ptr<plexa::os::SharedLibrary> m_library;
    std::array<void *, kResDBFnCount> m_table{};
};

using CResDBPtr = std::shared_ptr<CResDB>;

// Loads one plug-in: refused (with one log line) when the file may have been
// replaced by another user or lacks DllInitResDB; null when DllInitResDB
// reports a non-zero status. `databasePath` goes to DllInitResDB (null: the
// plug-in's default place).
CResDBPtr LoadResDB(const std::filesystem::path &file, const char *databasePath = nullptr);

// The lookup cache handed to device switching.
class IResCache {
public:
    virtual void GetResources(const std::list<std::wstring> &ids, int type,
                              std::map<std::wstring, TVK_RESOURCE_PTR> &out) = 0;
    virtual bool GetResource(const std::wstring &id, int type, TVK_RESOURCE_PTR &out) = 0;

protected:
    ~IResCache() = default;
};

class CTVKResourceMgr;

class CResCacheImpl final : public IResCache {
public:
    using Map = std::map<std::wstring, TVK_RESOURCE_PTR>;
    explicit CResCacheImpl(std::shared_ptr<Map> map = {}, CTVKResourceMgr *manager = nullptr);
    void GetResources(const std::list<std::wstring> &ids, int type,
                      std::map<std::wstring, TVK_RESOURCE_PTR> &out) override;
    bool GetResource(const std::wstring &id, int type, TVK_RESOURCE_PTR &out) override;
    const std::shared_ptr<Map> &SharedMap() const { return m_map; }

private:
    CTVKResourceMgr &Manager() const;
    std::shared_ptr<Map> m_map;
    CTVKResourceMgr *m_manager = nullptr;
};

// "Resource-Match-Mode": 1 whole name, 2 begin, 3 within, 4 end. The text
// choices and the option object live with the system options; this is the
// value the search requests read.
int MatchModeFromText(const std::wstring &text);

} // namespace qsv
