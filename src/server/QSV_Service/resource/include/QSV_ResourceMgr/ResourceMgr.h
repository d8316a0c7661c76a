// CTVKResourceMgr: the master's one front door to stored resources. It owns
// the resource-database plug-ins of the "ResDB" folder, picks the database
// that serves an id, answers lookups (a small use-counted cache first, then
// the databases), runs every change in one database batch per call and tells
// the other managers through change delegates.
//
// Contract for callers (request handlers, host exports, walls, plans):
// - Every operation may be called from any thread and throws nothing.
// - Records handed out may be the very objects in the cache or in another
//   caller's hands: treat them as read-only; change resources only through
//   the change operations.
// - User records leave the manager without their password or hash: lookups,
//   enumerations, searches and change messages carry copies whose password
//   is empty. The login check asks GetUserPasswordHash.
// - Change operations append one result per record to `results` and the
//   change messages to `messages`; the caller broadcasts them after the call
//   (BroadcastMessages does it), nothing is sent for a record that was not
//   stored. Delegates run after the batch was closed, on the caller's thread,
//   with no lock of the manager held.
// Result codes: module 0x10001 in the high half, status in the low half.
#pragma once

#include <QSV_ResourceMgr/ResDB.h>

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

class TVKMSG;
class INNER_ONLINE_USER_RESOURCE;
class DEVICE_ONLINESTATUS;
struct WND_SPATH_NODE;

namespace qsv {

// Statuses of the manager (module 0x10001).
enum : std::uint32_t {
    kResOk = 0,
    kResSomeFailed = 1,
    kResNotSupported = 0x1001, // the serving plug-in lacks the function
    kResNoMainDatabase = 0x1000,
    kResInvalidRequest = 0x1012,
    kResNotFound = 0x2006,
    kResNoType = 0x2008,
    kResTypeNotAllowed = 0x2009,
    kResLinkToSelf = 0x2015,
    kResIncompatibleApp = 0x2017,
    kResAppWithoutCommand = 0x2018,
    kResUndoneWithOthers = 0x2019, // written, then undone: another record of its change failed
    // Not written: a change to be stored whole names records of more than
    // one database, which cannot commit as one.
    kResSpansDatabases = 0x201A,
    // Not written: the account's custom data would pass its bound
    // (kUserDataBytes, kUserDataKeys), or the database's drive is nearly
    // full (kUserDataDiskReserve).
    kResUserDataBound = 0x201B,
    kResDiskNearlyFull = 0x201C,
    // Not written: the key names another account's value (an account's own
    // values are changed and deleted by that account or the administrator).
    kResDataOwnedElsewhere = 0x201D,
    // Not deleted: the record is the master's own last state of the walls
    // (the snapshot's "last mode"), kept in no database and by no request
    // removable.
    kResLastStateKept = 0x201E,
    kResPreset = 0xFFFFFFFFu,
};
constexpr TVKRESULT ResCode(std::uint32_t status, std::uint32_t module = 0x10001)
{
    return (static_cast<TVKRESULT>(module) << 32) | status;
}

inline constexpr const wchar_t *INTER_SYSTEM_PREFIX = L"INTERTVK.";
// An id of another master system: it begins with INTER_SYSTEM_PREFIX in any
// case (the prefix without its final dot does not count).
bool IsLinkedId(std::wstring_view id);

// Result of one record of a change.
struct RESOURCE_SHARED_PTR_OPRESULT {
    std::uint32_t status = kResPreset;
    std::uint32_t module = 0x10001;
    TVK_RESOURCE_PTR record;
    TVKRESULT Code() const { return (static_cast<TVKRESULT>(module) << 32) | status; }
    void SetCode(TVKRESULT r)
    {
        status = static_cast<std::uint32_t>(r & 0xFFFFFFFFu);
        module = static_cast<std::uint32_t>(r >> 32);
    }
};
using OPRESULT_LIST = std::list<std::unique_ptr<RESOURCE_SHARED_PTR_OPRESULT>>;
using TVKMSG_LIST = std::list<std::unique_ptr<TVKMSG>>;

// {0, 0x10001} when every result succeeded, {1, 0x10001} when some failed,
// the first failure's own code when all failed (empty list: success).
TVKRESULT CombinedResult(const std::list<const RESOURCE_SHARED_PTR_OPRESULT *> &results);

// A change delegate: one per manager, resource type and kind of change.
class IRESOURCEDELEGATE {
public:
    virtual ~IRESOURCEDELEGATE() = default;
    virtual void Invoke(const TVK_RESOURCE_LIST &records) = 0;
};

template <class T> class RESOURCEDELEGATE final : public IRESOURCEDELEGATE {
public:
    using Member = void (T::*)(const TVK_RESOURCE_LIST &);
    RESOURCEDELEGATE(T *object, Member member) : m_object(object), m_member(member) {}
    void Invoke(const TVK_RESOURCE_LIST &records) override { (m_object->*m_member)(records); }

private:
    T *m_object;
    Member m_member;
};

// A delegate from any callable (tests, small managers).
class FunctionDelegate final : public IRESOURCEDELEGATE {
public:
    explicit FunctionDelegate(std::function<void(const TVK_RESOURCE_LIST &)> fn) : m_fn(std::move(fn)) {}
    void Invoke(const TVK_RESOURCE_LIST &records) override { m_fn(records); }

private:
    std::function<void(const TVK_RESOURCE_LIST &)> m_fn;
};

enum class DelegateKind { Added = 0, Updated = 1, Modified = 2, Deleted = 3 };

// Online state of one device (COMMAND_SET_DEVICE_ONLINE_STATUS).
struct DEVICE_ONLINE_ITEM {
    std::wstring oid;
    int type = 0; // 0 means RT_SIGNAL
    bool online = false;
};

// One delete request item carrying its own group (DeleteResourceWithGroup).
struct RESOURCE_WITH_GROUP {
    TVK_RESOURCE_PTR record;
    std::wstring groupid;
};

// The records an add, copy or update stores under one group.
struct RECORDS_OF_GROUP {
    std::wstring groupid;
    TVK_RESOURCE_LIST records;
};

// Resource of a scene change.
struct SCENE_ITEM {
    std::wstring oid;
    TVK_RESOURCE_LIST values;
};

class CTVKResourceMgr {
public:
    static CTVKResourceMgr &GetInstance();

    // Public so tests can run separate managers; the service uses GetInstance.
    CTVKResourceMgr();
    ~CTVKResourceMgr();
    CTVKResourceMgr(const CTVKResourceMgr &) = delete;
    CTVKResourceMgr &operator=(const CTVKResourceMgr &) = delete;

    // ---- start-up ---------------------------------------------------------------
    // Loads every plug-in of `<exeDir>/ResDB/` (once per manager), then the
    // application lists, registers the outside-resource-server delegates and
    // replays stored records to the "added" delegates. {0x1000, 0x10001}
    // without a main database. `databasePath` is handed to every plug-in's
    // DllInitResDB (null: each plug-in's default place).
    TVKRESULT Init(const std::filesystem::path &exeDir, const char *databasePath = nullptr);
    // The start-routine step: Init beside the executable.
    TVKRESULT Start();
    // Service stop: further databases, then the main one, are unloaded; a
    // later Init loads them anew.
    void Stop();

    CResDBPtr MainResDB() const { return m_main; }
    const std::vector<CResDBPtr> &FurtherResDBs() const { return m_further; }
    // The further database whose id prefixes `id` (ignoring case), else main.
    CResDBPtr GetResDBForID(const std::wstring &id) const;
    // The further database whose id equals `id` (ignoring case; the last).
    bool FindResDBByID(const std::wstring &id, CResDBPtr &out) const;

    // ---- lookups ------------------------------------------------------------------
    // See the lookup rules: shared mode counts a use in the cache entry;
    // release mode (sharedMode false) gives one back. Null when not found or
    // when the database could not read it: `readFailure` (when given) then
    // takes the database's failure, else stays {0}. A failed read is kept by
    // no lookup scope, so the next lookup reads again.
    TVK_RESOURCE_PTR FindResource(int type, const std::wstring &id, int queryOption = 1, bool countUse = false,
                                  bool sharedMode = true, bool cacheOnly = false, bool matchName = false,
                                  TVKRESULT *readFailure = nullptr);
    TVK_RESOURCE_PTR GetResource(int type, const std::wstring &id, int queryOption = 1, bool countUse = false,
                                 bool sharedMode = true, bool cacheOnly = false, bool matchName = false,
                                 TVKRESULT *readFailure = nullptr)
    {
        return FindResource(type, id, queryOption, countUse, sharedMode, cacheOnly, matchName, readFailure);
    }
    TVK_RESOURCE_PTR FindResourceByName(int type, const std::wstring &name);
    TVKRESULT QueryResourceByName(int type, TVK_RESOURCE_LIST &templates, TVK_RESOURCE_LIST &found, int option,
                                  const INNER_ONLINE_USER_RESOURCE *requester);
    // One result per template in `results`; a database that could not read
    // gives its templates its own failure, not "not found", and the first
    // such failure goes to `unread` when given.
    TVKRESULT QueryResources(const INNER_ONLINE_USER_RESOURCE *requester, int type, const TVK_RESOURCE_LIST &templates,
                             OPRESULT_LIST &results, TVK_RESOURCE_LIST &found, int option,
                             TVKRESULT *unread = nullptr);
    TVKRESULT EnumResource(const INNER_ONLINE_USER_RESOURCE *requester, int type, TVK_RESOURCE_LIST &out, int flags);
    TVKRESULT EnumDetailResource(int type, TVK_RESOURCE_LIST &out);
    // EnumResource's detail list of `type` for `requester` as one shared,
    // read-only list, read from the databases again only when some change
    // through any manager began or ended since the list was read for the
    // same requester id and entered scenes (all that a database's list of
    // the type depends on besides the stored rows): the many requests
    // between two changes share one read, and each sees the last change that
    // ended. Read afresh every time for walls (filtered by the requester's
    // areas as well) and when a further database lists records (its records
    // change where this manager sees no change).
    // A failed read is not kept: `result` (when given) takes the database's
    // failure and the list returned is empty.
    std::shared_ptr<const TVK_RESOURCE_LIST> EnumResourceShared(const INNER_ONLINE_USER_RESOURCE *requester,
                                                                int type, TVKRESULT *result = nullptr);
    // How many times EnumResourceShared asked the databases.
    std::uint64_t SharedEnumReads() const { return m_sharedEnumReads.load(); }
    // One page of a type in name order: at most `count` records after the
    // name `anchor` (before it when `backward`), from every further database
    // (those of joined systems only with `interSystems`) and then the main
    // one, appended to `out`. A database that cannot read the page fails
    // it, with nothing of it left in `out`.
    [[nodiscard]] TVKRESULT EnumResourceByBatch(const INNER_ONLINE_USER_RESOURCE *requester, int type,
                                                const std::wstring &anchor, bool backward, std::uint32_t count,
                                                bool detail, bool interSystems, TVK_RESOURCE_LIST &out);
    TVKRESULT EnumResourceByGroup(const INNER_ONLINE_USER_RESOURCE *requester, const std::wstring &groupId,
                                  TVK_RESOURCE_LIST &records, int &leafType, TVK_RESOURCE_LIST &groups, bool detail);
    // EnumResourceByGroup with the records handed to `page` as they are
    // read, about `pageRecords` at a time, each page filtered and stripped as
    // the whole list is, with the leaf type (set before the first page); the
    // groups come whole once every page is handed on. A group of thousands
    // of full records is so never held whole. `page` may empty what it gets.
    using RecordPageFn = std::function<void(TVK_RESOURCE_LIST &page, int leafType)>;
    TVKRESULT EnumResourceByGroupInPages(const INNER_ONLINE_USER_RESOURCE *requester, const std::wstring &groupId,
                                         int &leafType, TVK_RESOURCE_LIST &groups, bool detail,
                                         std::size_t pageRecords, const RecordPageFn &page);
    // EnumResource with the records handed to `page` as they are read,
    // about `pageRecords` at a time, each page filtered and stripped as the
    // whole list is: a type of thousands of full records is never held
    // whole. `page` may empty what it gets.
    using TypePageFn = std::function<void(TVK_RESOURCE_LIST &page)>;
    TVKRESULT EnumResourceInPages(const INNER_ONLINE_USER_RESOURCE *requester, int type, bool detail,
                                  std::size_t pageRecords, const TypePageFn &page);
    TVK_RESOURCE_PTR SearchResource(int type, ResDBMatchFn match, const void *criteria);
    void SearchResourceByName(const INNER_ONLINE_USER_RESOURCE *requester, int a, int type, int mode,
                              const std::list<std::wstring> &names, SEARCH_RESOURCE_LIST &hits, bool flag);
    // The stored password hash of a user (login only; never put it in an answer).
    bool GetUserPasswordHash(const std::wstring &userName, std::wstring &hash);

    // ---- cache ------------------------------------------------------------------
    void CacheResources(TVK_RESOURCE_LIST &list, bool counted);
    void SweepRemoteCache(TVK_RESOURCE_LIST &removed);
    // Looks up every linked-system id a window's road names (its ends and
    // hops under INTER_SYSTEM_PREFIX), so that the link has them at hand
    // while the window's devices are driven; the answers are dropped.
    void PreloadLinkResources(const std::list<WND_SPATH_NODE> &road);
    // Use count of a cached id (-1 when not cached).
    int CachedUses(const std::wstring &id) const;
    // True when neither manager lock is held by anyone (tests of delegates).
    bool LocksFree() const;

    // ---- changes ------------------------------------------------------------------
    TVKRESULT AddResource(const std::wstring &user, const std::wstring &groupId, const TVK_RESOURCE_LIST &records,
                          OPRESULT_LIST &results, TVKMSG_LIST &messages, bool addMode = true);
    // The records of several groups in one batch per database; with `whole`
    // as ModifyResource's.
    TVKRESULT AddResource(const std::wstring &user, const std::list<RECORDS_OF_GROUP> &lists, OPRESULT_LIST &results,
                          TVKMSG_LIST &messages, bool addMode, bool whole);
    TVKRESULT UpdateResource(const std::wstring &user, const std::wstring &groupId, const TVK_RESOURCE_LIST &records,
                             OPRESULT_LIST &results, TVKMSG_LIST &messages);
    // With `whole`, the records are stored all or none: when one of them
    // fails, the rows of the others are put back as they were and each of
    // them answers kResUndoneWithOthers. A whole change whose records live
    // in more than one database is refused before anything is written:
    // every record answers kResSpansDatabases.
    TVKRESULT ModifyResource(int type, const TVK_RESOURCE_LIST &records, OPRESULT_LIST &results, TVKMSG_LIST &messages,
                             bool notify = true, bool whole = false);
    TVKRESULT ModifySingleResource(const TVK_RESOURCE_PTR &record);
    // A modify of `records` and a delete of `removed` as one change, whole:
    // when one record of either fails, the rows of all are put back (each
    // database's batch cancelled) and the others answer kResUndoneWithOthers.
    // The results: the modified records' first, then the removed ones'.
    TVKRESULT ModifyAndDeleteResource(const std::wstring &user, const TVK_RESOURCE_LIST &records,
                                      const TVK_RESOURCE_LIST &removed, OPRESULT_LIST &results,
                                      TVKMSG_LIST &messages);
    // The deletes take `whole` as ModifyResource does.
    TVKRESULT DeleteResource(const std::wstring &user, const TVK_RESOURCE_LIST &records, OPRESULT_LIST &results,
                             TVKMSG_LIST &messages, const std::wstring &groupId = {}, bool whole = false);
    TVKRESULT DeleteResourceWithGroup(const std::wstring &user, const std::list<RESOURCE_WITH_GROUP> &items,
                                      OPRESULT_LIST &results, TVKMSG_LIST &messages, bool whole = false);
    // DeleteResource of several groups' records in one batch per database
    // (each item from its own group).
    TVKRESULT DeleteResourceFromGroups(const std::wstring &user, const std::list<RESOURCE_WITH_GROUP> &items,
                                       OPRESULT_LIST &results, TVKMSG_LIST &messages, bool whole);
    TVKRESULT MoveResource(const std::wstring &user, const std::wstring &groupId, const TVK_RESOURCE_LIST &records,
                           OPRESULT_LIST &results, TVKMSG_LIST &messages);
    // Each list's records into its group, in one batch per database; with
    // `whole` as ModifyResource's.
    TVKRESULT MoveResource(const std::wstring &user, const std::list<RECORDS_OF_GROUP> &lists,
                           OPRESULT_LIST &results, TVKMSG_LIST &messages, bool whole);
    // One result per group; one message per group that succeeded, naming it.
    TVKRESULT DeleteSignalOfGroup(const std::wstring &user, const TVK_RESOURCE_LIST &groups, OPRESULT_LIST &results,
                                  TVKMSG_LIST &messages);
    TVKRESULT ModifyValue(const std::list<DEVICE_ONLINE_ITEM> &items);
    // Scene members: each item's resources join (or leave) the scene the
    // item names, in one batch; one MSG_UPDATE_SCENE (carrying the acting
    // user's id) announces the batch once it was stored.
    TVKRESULT AddResToScene(const std::wstring &userId, const std::list<SCENE_ITEM> &items);
    TVKRESULT RemoveResFromScene(const std::wstring &userId, const std::list<SCENE_ITEM> &items);

    void AddResourceDelegate(DelegateKind kind, int type, std::unique_ptr<IRESOURCEDELEGATE> delegate);

    // ---- keyed data ---------------------------------------------------------------
    // The table a user-data key names: a matrix script when the key holds
    // "SCRIPT_MATRIX", a model description when it starts with "XML_UI.",
    // else free custom data. Only ASCII letters are compared without regard
    // to case, whatever the locale: the one rule of the manager and of the
    // request handlers that decide who may store there.
    enum class DataTable { Custom, MatrixScript, XmlUi };
    static DataTable ClassifyDataKey(std::wstring_view key);
    // A custom-data key that the product reads as a device's or a wall's
    // setting (the table in docs/admin-guide.md, "User data"): such a value
    // is the system's, not the account's that stored it, and only the right
    // of its own road may change or delete it (the request handlers decide).
    // `names` is the wall id (or, for a partition, the account id) the key
    // names. Letters of the fixed parts are compared without regard to case,
    // as the readers that match keys with LIKE do.
    enum class DataSetting {
        None,         // an account's own value
        SenderList,   // "LED-CFG-ZAD-SENDERLIST-INFO": the Y6 sending boxes
        LedConfig,    // "LED-CFG-<wall>": an LED wall's power configuration
        LedUsbConfig, // "LED-USB-CFG-<wall>": a USB LED wall's brightness
        SplitScreen,  // "SPLIT-SCREEN-<wall>": 0x9009's split-screen state
        WallOsd,      // "<wall>#OSD": a wall's default window captions
        GlobalOsd,    // "#OSD", and any other key holding "#OSD"
        LedPartition, // "LED-PART-<n>:<account><wall>": an account's partition
    };
    struct DataSettingKey {
        DataSetting kind = DataSetting::None;
        std::wstring names;
    };
    static DataSettingKey ClassifyDataSetting(std::wstring_view key);
    // Whether a setting is stored as the system's: every kind but one that
    // names a wall that is not stored, which is kept as its writer's own
    // value (counted against its bound), so that the settings of walls that
    // do not exist cannot pile up uncounted.
    bool IsSystemSetting(const DataSettingKey &setting);
    TVKRESULT GetResourceXmlUI(const XMLUI_REQUEST_LIST &requests, XMLUI_ANSWER &answer);
    TVKRESULT GetDataFromResDB(const std::wstring &key, TEXT_PAIR_LIST &pairs, bool flag);
    TVKRESULT UpdateDataInResDB(const std::wstring &key, const TEXT_PAIR_LIST &pairs);
    // Who writes custom data through a request: the account (its oid) and
    // whether it is the administrator, who may change any account's value.
    struct DataWriter {
        std::wstring account;
        bool administrator = false;
    };
    // The same stored for `writer`: a key of an account's own value (no
    // DataSetting) counts against that account's bound, and one that holds
    // another account's value is refused (kResDataOwnedElsewhere) unless the
    // writer is the administrator; a setting is stored as the system's. Both
    // are refused while the database's drive is nearly full. Other tables as
    // above.
    TVKRESULT UpdateDataInResDB(const std::wstring &key, const TEXT_PAIR_LIST &pairs, const DataWriter &writer);
    // Deletes as DeleteDataInResDB, each key of an account's own value only
    // when it is the writer's (or the writer is the administrator).
    TVKRESULT DeleteDataInResDB(const std::wstring &key, std::list<std::wstring> &names, const DataWriter &writer);
    // What one account may keep as custom data: its rows' keys and values
    // (UTF-8 bytes), and keys; a key is at most kUserDataKeyBytes.
    static constexpr std::uint64_t kUserDataBytes = 64ull << 20;
    static constexpr std::uint64_t kUserDataKeys = 4096;
    static constexpr std::uint64_t kUserDataKeyBytes = 1024;
    // What one load of custom data may answer (the database library's own
    // bound, kCustomDataAnswerBytes, counted from the stored sizes before any
    // value is read), and so what one row may hold: every stored value can
    // be loaded.
    static constexpr std::uint64_t kUserDataAnswerBytes = 4ull << 20;
    // Free space below which no account's custom data is written.
    static constexpr std::uint64_t kUserDataDiskReserve = 256ull << 20;
    TVKRESULT DeleteDataInResDB(const std::wstring &key, std::list<std::wstring> &names);

    // ---- models and parameter files of the main database -----------------------
    // The ids of the further databases, in load order.
    std::vector<std::wstring> ResDBIds() const;
    // The stored model names of the types: the main database's answer, or
    // {0, 0x10001} (nothing added) when there is no main database or it
    // lacks the function.
    TVKRESULT EnumTVKModel(const std::set<int> &types, TVK_MODEL_MAP &models);
    // Deletes a parameter file for one output (0: every output) and lists the
    // stored names; both {0, 0x10001} with nothing done when the main
    // database lacks the function.
    TVKRESULT DeleteParamFile(const std::wstring &name, int output);
    TVKRESULT EnumParamFile(std::list<std::wstring> &names);
    // ---- parameter files of window channels (the wall's save and load) ----
    // Stores one channel's parameters under `file` inside `batch` (null: on
    // its own); {0x1001, 0x10001} when the main database lacks the function,
    // so a save never reports a store that did not happen.
    TVKRESULT UpdateSignalParam(ResDBHandle batch, const std::wstring &file, const std::wstring &signalId,
                                const DEVICE_CHANNEL_KEY &key, const PARAM_CONTENT_LIST &params);
    // Reads one channel's parameters of `file` (empty: the file bound to the
    // signal, written back); same answer when the function is missing.
    TVKRESULT LoadSignalParam(const std::wstring &signalId, const DEVICE_CHANNEL_KEY &key, std::wstring &file,
                              PARAM_CONTENT_LIST &params);

    // ---- rights ---------------------------------------------------------------------
    // "not supported" when the main database lacks the function.
    TVKRESULT GetUserRight(const std::wstring &userId, int kind, const std::wstring &resourceId,
                           std::shared_ptr<USER_RIGHT> &out);
    TVKRESULT SetUserRight(const std::wstring &userId, const std::list<std::shared_ptr<USER_RIGHT>> &first,
                           const std::list<std::shared_ptr<USER_RIGHT>> &second);
    // Takes out of `list`, from position `from` on, every wall the user's
    // wall option keeps from him: option 0 (and the administrator) keeps
    // every wall, option 2 none, any other only the walls its wall right
    // names (none when the database holds no wall right for him). Records
    // of other types stay. Null `user`: the master's own lookups. A wall
    // right that cannot be read takes every wall out and is answered, so
    // that the caller fails the list.
    [[nodiscard]] TVKRESULT DropWallsOutsideRight(const INNER_ONLINE_USER_RESOURCE *user, TVK_RESOURCE_LIST &list, size_t from = 0);
    // The end of a read that appended to `out` from `before` on: a failed
    // read is taken back whole and answered; a whole one keeps only the
    // walls the requester may see (null: every wall) and no secrets.
    TVKRESULT EndOfRead(const INNER_ONLINE_USER_RESOURCE *requester, TVK_RESOURCE_LIST &out, size_t before,
                        TVKRESULT failed);

    // The groups that hold each record: the main database answers first;
    // with at least one record, every further database appends its own.
    // A database without the function is skipped; the plug-ins' results are
    // not looked at (each record simply has no entry).
    TVKRESULT QueryResourceParentGroup(ResDBList &records, std::list<RES_PARENT_GROUP> &entries);

    // The groups that hold copies of the records (the main database's
    // answer, appended to `copies`); nothing when the main database lacks
    // the function. The database's result is not looked at.
    void GetCopyResource(const std::wstring &userId, const std::wstring &groupId, int type, const ResDBList &records,
                         std::list<RES_COPY_ENTRY> &copies);
    // Asks every further database, in load order, to refresh a group (the
    // main database is not asked; databases without the function are
    // skipped).
    void RefreshGroupResource(int type, const std::wstring &groupId);
    // Hands a property text to the database that serves the id, which may
    // rewrite `data`: its result, {0, 0x10001} when it lacks the function.
    TVKRESULT ResProperty(const std::wstring &oid, std::wstring &data);

    // ---- KVM function codes and per-oid detail records (device handlers) --------
    // The function code stored for a KVM external device's keys: the main
    // database's answer map (empty when the database lacks the function).
    TVKRESULT GetKVMCodeFromDB(const std::map<std::wstring, std::wstring> &keys,
                               std::map<std::wstring, std::wstring> &answer);
    // Stores a function code: the main database's result, {0, 0x10001} when
    // it lacks the function.
    TVKRESULT SetKVMCodeToDB(const std::map<std::wstring, std::wstring> &keys);
    // The detail records of one type and oid from the main database and then
    // every further one, appended to `out`; a database without the function
    // adds nothing. The databases' results are not looked at.
    void EnumDetailResourceByOid(int type, const std::wstring &oid, ResDBList &out);

    // ---- application signals and checks ------------------------------------------
    void LoadIncompatibleApps();
    TVKRESULT CheckResourceBeforeChange(const TVK_RESOURCE &record, std::map<std::wstring, std::wstring> &descriptions);
    bool IsAppSignal(const std::wstring &signalId, bool *isMultiApp, bool *isAppWeb, bool *fullScreen);
    const std::set<std::wstring, bool (*)(const std::wstring &, const std::wstring &)> &IncompatibleApps() const
    {
        return m_incompatibleSet;
    }
    const std::set<std::wstring, bool (*)(const std::wstring &, const std::wstring &)> &IgnoredAppWindows() const
    {
        return m_ignoreSet;
    }
    // The addresses a link to this very system would name (tests replace it).
    void SetLocalAddressProvider(std::function<std::vector<std::string>()> provider);
    // The ports this master serves commands on (default: its configured
    // server list); a link to one of its addresses on another port is
    // another master on this computer (tests replace it).
    void SetCommandPortProvider(std::function<std::set<int>()> provider);

    // ---- multi-device index and device online status ----------------------------
    // Which devices feed a multi-device: member type -> member ids.
    using MDEVICE_ENTRY = std::map<int, std::set<std::wstring>>;
    // The online state of matrices, network decoders or multi-devices (one
    // kind per request; a mix answers {0x1012, 0x10001}). One item per
    // requested device; a multi-device request answers one item per
    // multi-device found.
    TVKRESULT GetKopaOnlineStatus(const TVK_RESOURCE_LIST &devices, std::list<DEVICE_ONLINESTATUS> &items);
    TVKRESULT QueryMDeviceOnlineStatus(const TVK_RESOURCE_LIST &mdevices, std::list<DEVICE_ONLINESTATUS> &items);
    // The records of `type` (matrix or decoder) whose model is of the RASK
    // family, as status items with the host of their control string.
    void CollectRaskDevices(int type, TVK_RESOURCE_LIST &templates, TVK_RESOURCE_LIST &records,
                            std::list<DEVICE_ONLINESTATUS> &statusList);
    // Rebuilds one entry from a multi-device record's input ports.
    static bool IndexMDeviceMembers(const TVK_RESOURCE &record, MDEVICE_ENTRY &entry);
    // Index upkeep after a notified modify and after a delete.
    void UpdateMDeviceIndex(const std::map<int, TVK_RESOURCE_LIST> &changed);
    void PruneMDeviceIndex(const std::map<int, TVK_RESOURCE_LIST> &changed);
    // A copy of one entry (empty when the multi-device is not indexed).
    MDEVICE_ENTRY MDeviceMembers(const std::wstring &mdeviceId) const;
    bool IsMDeviceIndexed(const std::wstring &mdeviceId) const;
    // Whether the multi-device wall engine has a window table for the id.
    void SetMDeviceWindowProbe(std::function<bool(const std::wstring &)> probe);
    // The device-controller manager's online-status operation: every loaded
    // device-control plug-in fills `ip` and `status` of the items it serves.
    // Unset: the list stays as built and the answer is {0, 0x10001}.
    void SetDeviceStatusQuery(std::function<TVKRESULT(std::list<DEVICE_ONLINESTATUS> &)> query);
    // The device-controller manager's list of the models its plug-ins need
    // initialised (the host export EnumNeedInitModel). Unset, the models
    // cannot be known: NeedInitModels answers {0x1001, 0x10001}.
    void SetNeedInitModelQuery(std::function<TVKRESULT(std::list<std::wstring> &)> query);
    TVKRESULT NeedInitModels(std::list<std::wstring> &models) const;

    // ---- outside resource servers -------------------------------------------------
    void OnResServerAdded(const TVK_RESOURCE_LIST &records);
    void OnResServerModified(const TVK_RESOURCE_LIST &records);
    void OnResServerDeleted(const TVK_RESOURCE_LIST &records);

    // ---- the inter-system database (the further database of "INTERTVK.") ---------
    // Other systems' windows of a wall (every wall for an empty id), only when
    // `includeOtherSystems`: the plug-in's answer, {0, 0x10001} when it lacks
    // the function; 0 (status 0, module 0) when not asked or no database.
    TVKRESULT EnumAllWindow(const std::wstring &wallId, bool fullRoad, TVK_WINDOW_LIST &windows, int desktopMode,
                            bool includeOtherSystems);
    // Moves windows on another system's wall: the plug-in's answer and
    // results, {0, 0x10001} when it lacks the function, 0 (status 0, module
    // 0) without an inter-system database.
    TVKRESULT MoveMultiWnd(const std::wstring &wallId, std::list<INNER_MOVE_WND_PARAM> &moves,
                           std::list<WndOpResult> &results);
    // A window option on another system's wall: the plug-in's answer and
    // results, {0, 0x10001} when it lacks the function, {1, 0x10001} without
    // an inter-system database.
    TVKRESULT SetWndOption(WINDOW_OPTION &option, std::list<OpStatTree> &results);
    // Windows opened, replaced or closed on another system's wall: the
    // plug-in's result and answers, {0, 0x10001} when it lacks the function
    // (nothing called), 0 (status 0, module 0) without an inter-system
    // database.
    TVKRESULT CreateMultiWnd(std::list<INTER_CREATE_REQUEST> &requests, INTER_WND_ANSWER_GROUPS &answers);
    TVKRESULT ReplaceMultiWnd(INTER_REPLACE_REQUEST &request, std::list<INTER_WND_ANSWER> &answers);
    TVKRESULT CloseMultiWnd(const std::wstring &wallId, const std::set<std::wstring> &groups,
                            const std::set<std::wstring> &modes, const std::set<std::uint32_t> &ids,
                            std::uint32_t desktopMode, std::map<std::uint32_t, INTER_WND_ANSWER> &answers);
    // Whether one other system holds both resources; false without the function.
    bool ResDBIsBelongTo(const std::wstring &id, int type, const std::wstring &id2, int type2);
    // Applies the parts of modes that other systems hold; {0, 0x10001}
    // without the function, 0 without an inter-system database.
    TVKRESULT ResDBApplyMode(const INTER_MODE_MAP &applications, INTER_MODE_RESULTS &results, int flag);

    // ---- hooks to neighbours that land later -------------------------------------
    // Closes the windows of the given channel ids (release of an inter-system
    // record); and the preview wall's stream release.
    void SetChannelWindowCloser(std::function<void(const std::set<std::uint32_t> &)> fn);
    void SetStreamReleaser(std::function<void(const std::wstring &)> fn);
    // Stored matrix scripts go to the running matrix controllers (model name,
    // script text; the device-controller manager matches the model ignoring
    // case) and the sink answers whether they took it: a stored script that a
    // running controller refused is that pair's result; stored custom data
    // goes to the wall registry (key, value).
    using MatrixScriptSink = std::function<TVKRESULT(const std::wstring &, const std::wstring &)>;
    void SetMatrixScriptSink(MatrixScriptSink fn);
    void SetWallParamSink(std::function<void(const std::wstring &, const std::wstring &)> fn);
    // Where this manager's own messages (scene changes) go; default: the
    // broadcaster, as BroadcastMessages.
    void SetMessageSink(std::function<void(std::shared_ptr<TVKMSG>)> sink);

    // ---- compatibility with the host's early lookup exports ---------------------
    std::shared_ptr<TVK_RESOURCE> Lookup(int type, const std::wstring &id, int detail, int switchA, int switchB);
    TVKRESULT SearchByRecords(int type, const std::list<std::shared_ptr<TVK_RESOURCE>> &wanted,
                              std::list<std::shared_ptr<TVK_RESOURCE>> &found, int flag);
    TVKRESULT EnumByType(int type, std::list<std::shared_ptr<TVK_RESOURCE>> &out);

private:
    struct CacheEntry {
        explicit CacheEntry(TVK_RESOURCE_PTR r, int u) : record(std::move(r)), uses(u) {}
        TVK_RESOURCE_PTR record;
        std::atomic<int> uses;
    };
    struct Batch;
    struct ChangeFrame;

    TVKRESULT UpdateOwnedData(ResDBHandle batch, const DataWriter &writer, const std::wstring &name,
                              const std::wstring &text);
    void Broadcast(std::unique_ptr<TVKMSG> msg);
    void RunResourceDelegates(DelegateKind kind, const std::map<int, TVK_RESOURCE_LIST> &changed);
    TVK_RESOURCE_PTR ReleaseUse(int type, const std::wstring &id, bool countUse, bool &handled);
    // The descriptions a record's check produced, stored in the record's
    // batch: kOk, or the first failure ("not supported" without the function).
    [[nodiscard]] TVKRESULT StoreDescriptions(const CResDB &db, ResDBHandle batch,
                                              const std::map<std::wstring, std::wstring> &d);
    TVK_RESOURCE_PTR GroupFor(const TVK_RESOURCE_PTR &record, const CResDB &db, ResDBHandle batch,
                              const std::wstring &leafOf);
    // One record's modify inside its owner's batch: the check, its
    // descriptions, then the record; the outcome lands in r, the group text
    // the database names in groupText.
    void ModifyInBatch(const CResDB &db, ResDBHandle batch, RESOURCE_SHARED_PTR_OPRESULT &r,
                       std::wstring &groupText);
    TVKRESULT WriteRecords(bool update, const std::wstring &user, const std::list<RECORDS_OF_GROUP> &lists,
                           OPRESULT_LIST &results, TVKMSG_LIST &messages, bool addMode, bool whole);
    CResDBPtr OwnerOf(const TVK_RESOURCE_PTR &record, bool forceMain) const;
    // One batch per owning database; a batch that cannot begin or commit
    // fails every item of it that had not failed already (`slots[i]` is item
    // i's result) and `closed` hears whether the batch was stored. With
    // `whole`, a batch one of whose items failed is undone: its other items
    // answer kResUndoneWithOthers; and items of more than one database are
    // refused, none written, each answering kResSpansDatabases. Without `sync` the batches' commits need
    // not wait for the disk; `changesLookups` as CResDB::EndBatch's.
    struct BatchOptions {
        bool whole = false;
        bool sync = true;
        bool changesLookups = true;
    };
    static void ForEachOwner(const std::vector<CResDBPtr> &owners,
                             const std::vector<RESOURCE_SHARED_PTR_OPRESULT *> &slots,
                             const std::function<void(const CResDBPtr &, ResDBHandle, size_t)> &step,
                             const std::function<void(bool stored)> &closed, const BatchOptions &options);
    TVKRESULT DeleteCommon(const std::wstring &user, const std::list<RESOURCE_WITH_GROUP> &items,
                           OPRESULT_LIST &results, TVKMSG_LIST &messages, bool withGroup, bool whole);
    TVKRESULT SceneChange(const std::wstring &userId, const std::list<SCENE_ITEM> &items, bool add);

    mutable std::shared_mutex m_cacheLock;
    CResDBPtr m_main;
    std::vector<CResDBPtr> m_further;
    bool m_loaded = false;
    bool m_ownDelegates = false; // this manager's delegates for resource servers, added once
    std::list<std::wstring> m_incompatibleList, m_ignoreList, m_replaceList;
    std::set<std::wstring, bool (*)(const std::wstring &, const std::wstring &)> m_incompatibleSet, m_ignoreSet,
        m_replaceSet;
    std::map<int, std::list<std::unique_ptr<IRESOURCEDELEGATE>>> m_delegates[4];
    std::map<std::wstring, CacheEntry> m_cache;
    mutable std::shared_mutex m_mdeviceLock;
    std::map<std::wstring, MDEVICE_ENTRY> m_mdeviceIndex;
    std::function<void(const std::set<std::uint32_t> &)> m_closeWindows;
    std::function<void(const std::wstring &)> m_releaseStream;
    std::function<void(std::shared_ptr<TVKMSG>)> m_sink;
    std::function<std::vector<std::string>()> m_localAddresses;
    std::function<std::set<int>()> m_commandPorts;
    std::function<bool(const std::wstring &)> m_mdeviceWindowProbe;
    MatrixScriptSink m_matrixScriptSink;
    std::function<void(const std::wstring &, const std::wstring &)> m_wallParamSink;
    std::function<TVKRESULT(std::list<DEVICE_ONLINESTATUS> &)> m_deviceStatusQuery;
    std::function<TVKRESULT(std::list<std::wstring> &)> m_needInitModelQuery;
    // EnumResourceShared's lists: by type, requester id and entered scenes,
    // each with the count of changes it was read under.
    struct SharedEnumKey {
        int type = 0;
        std::wstring user;
        std::set<std::wstring> scenes;
        auto operator<=>(const SharedEnumKey &) const = default;
    };
    struct SharedEnumList {
        std::uint64_t changes = 0;
        std::shared_ptr<const TVK_RESOURCE_LIST> records;
    };
    mutable std::mutex m_sharedEnumLock;
    std::map<SharedEnumKey, SharedEnumList> m_sharedEnums;
    std::atomic<std::uint64_t> m_sharedEnumReads{0};
};

// A copy of a user record without its password (other records unchanged).
TVK_RESOURCE_PTR WithoutSecrets(const TVK_RESOURCE_PTR &record);
// An encoder-master signal (model "$TARVEX", any case) as the walls and
// the drivers take it: without "UseKOPA" "1" an RTSP stream
// ("$RTSP-Live555"); with it, and without "Kopa_signal_type", the FESH02
// model with "signal_type" 60001; else the multichannel DOQ-02 model with
// "signal_type" from "Kopa_signal_type" (16 when that is empty). Any other
// signal is left alone.
void NormalizeTarvexSignal(SIGNAL_RESOURCE &signal);
// A record as a lookup hands it out: a user record without its password,
// an encoder-master signal normalised; a changed record is a copy, the
// stored one stays as it is.
TVK_RESOURCE_PTR HandedOut(const TVK_RESOURCE_PTR &record);

// Sends change messages, in order, through the broadcaster (the list is
// emptied).
void BroadcastMessages(TVKMSG_LIST &messages);
void BroadcastMessage(std::shared_ptr<TVKMSG> message);
// Change messages whose texts are written ahead, while their change waits
// (a window's show delay), and sent later as BroadcastMessages sends them:
// PrepareMessages takes the list over. Where they go is settled when they
// are written: the sink set then (which keeps the records), else the
// broadcaster (which keeps only their texts).
class PreparedMessages {
public:
    bool Empty() const { return m_messages.empty() && m_written == 0; }

private:
    friend PreparedMessages PrepareMessages(TVKMSG_LIST &messages);
    friend void BroadcastMessages(TVKMSG_LIST &before, PreparedMessages &prepared, TVKMSG_LIST &after);
    TVKMSG_LIST m_messages;        // for the sink
    std::shared_ptr<void> m_texts; // the broadcaster's copies
    size_t m_written = 0;          // how many records they are
};
PreparedMessages PrepareMessages(TVKMSG_LIST &messages);
// Sends `before`, the prepared messages and `after`, in that order and all
// at once (none of another thread's between them); empties all three.
void BroadcastMessages(TVKMSG_LIST &before, PreparedMessages &prepared, TVKMSG_LIST &after);
// Where the messages go (tests capture; the default is the host's
// broadcaster). An empty function restores the default.
void SetBroadcastSink(std::function<void(std::shared_ptr<TVKMSG>)> sink);

// Whether a command line's program file name is in the set (ignoring case).
bool CompareProgramFileName(const std::wstring &program,
                            const std::set<std::wstring, bool (*)(const std::wstring &, const std::wstring &)> &set);

} // namespace qsv
