// The local resource store: per resource type, the records the client has
// seen, indexed by id and by name and arranged in the type's group tree.
// A lookup that misses asks the type's agent (by default a request to the
// master, 3000 ms) and stores the answer; pushed changes keep it current.
//
// Lookups hand out the stored record itself: callers must not change it.
// The store never changes a record it has handed out, except a signal's
// online flag (one atomic byte): a scene whose members change is replaced by
// a copy, so a holder of the old record reads its member list unchanged.
// Any thread may call; no store lock is held while an agent is asked.
#pragma once

#include <QCL_PlexaProtocolHelper/ClientCodec.h> // QUERY_PARENT_GROUP, SEARCH_RESOURCE
#include <QCL_PlexaProtocolHelper/RequestRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <platform/export.h>

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The deepest group nesting the client follows in what the master lists: a
// group below that many groups (or one listing itself or a group above it)
// is left out, so a broken or hostile master cannot make a fill endless.
inline constexpr int kMaxGroupDepth = 64;

// What a look-up by id found out. Not found: the store, or the master it
// asked, holds no such record. Not read: the master could not be asked or
// could not read it (no answer, a lost connection, a store it could not
// read), so the record may well exist: a caller that would drop, delete or
// save without it must not take it for gone.
enum class LocalLookup : int {
    kInvalid = 0,
    kFound,
    kNotFound,
    kNotRead,
};

// The back end of one type's store. A plug-in may serve a type itself by
// registering its own; only the built-in agent's answers are stored.
class PLEXA_API CLocalResourceAgent {
public:
    CLocalResourceAgent();
    CLocalResourceAgent(const CLocalResourceAgent &);
    CLocalResourceAgent &operator=(const CLocalResourceAgent &);
    virtual ~CLocalResourceAgent();
    virtual void FindLocalResourceParentGroup(const TVK_RES_TYPE &type, const std::wstring &id,
                                              QUERY_PARENT_GROUP &out);
    virtual void FindLocalResourceParentGroup(const std::list<std::shared_ptr<TVK_RESOURCE>> &resources,
                                              std::list<QUERY_PARENT_GROUP> &out);
    virtual std::uint64_t SearchResource(bool like, bool detail, std::list<const wchar_t *> *names,
                                         std::list<std::shared_ptr<TVK_RESOURCE>> *out, unsigned timeoutMs,
                                         int *requestId) = 0;
    virtual std::uint64_t SearchResource2(bool like, bool detail, std::list<const wchar_t *> *names,
                                          std::list<std::shared_ptr<SEARCH_RESOURCE>> *out, unsigned timeoutMs,
                                          int *requestId) = 0;
    virtual bool GetUserRight(const std::wstring &userId, TVK_RES_TYPE type, const std::wstring &resourceId,
                              std::shared_ptr<USER_RIGHT> &out) = 0;
    virtual std::uint64_t EnumResourceByGroup(const std::wstring &groupId,
                                              std::list<std::shared_ptr<TVK_RESOURCE>> &out) = 0;
    virtual std::uint64_t EnumResourceByType(std::list<std::shared_ptr<TVK_RESOURCE>> &out) = 0;
    virtual bool GetResourceDetail(const std::wstring &id, const std::wstring &name, bool detail,
                                   std::shared_ptr<TVK_RESOURCE> &out) = 0;
    // The look-up with its outcome, which the store asks: GetResourceDetail's
    // answer, a false being "not found" unless the master was asked on this
    // thread within it and its answer said the record was not read
    // (CTVKResourceAgent's GetResourceDetail); `status` (when given) then
    // takes the master's status, else 0. An agent that knows more overrides
    // it.
    virtual LocalLookup LookUpResourceDetail(const std::wstring &id, const std::wstring &name, bool detail,
                                             std::shared_ptr<TVK_RESOURCE> &out, std::uint64_t *status);
    // The right's read with its outcome, which the store asks: GetUserRight's
    // answer, a false being "not found" unless the master was asked on this
    // thread within it and could not read it (CTVKResourceAgent's
    // GetUserRight); `status` (when given) then takes the master's status,
    // else 0. An agent that knows more overrides it.
    virtual LocalLookup LookUpUserRight(const std::wstring &userId, TVK_RES_TYPE type, const std::wstring &resourceId,
                                        std::shared_ptr<USER_RIGHT> &out, std::uint64_t *status);
    virtual void GetMultiResourceDetail(const std::list<const std::wstring *> &ids,
                                        const std::list<const wchar_t *> &names, bool detail,
                                        std::list<std::shared_ptr<TVK_RESOURCE>> &out) = 0;
    virtual TVK_RES_TYPE GetResourceType() = 0;
};

// The agent for a type that pushes its store's misses to the master.
class PLEXA_API CTVKResourceAgent : public CLocalResourceAgent {
public:
    explicit CTVKResourceAgent(TVK_RES_TYPE type) : type_(type) {}
    void FindLocalResourceParentGroup(const TVK_RES_TYPE &type, const std::wstring &id,
                                      QUERY_PARENT_GROUP &out) override;
    void FindLocalResourceParentGroup(const std::list<std::shared_ptr<TVK_RESOURCE>> &resources,
                                      std::list<QUERY_PARENT_GROUP> &out) override;
    std::uint64_t SearchResource(bool like, bool detail, std::list<const wchar_t *> *names,
                                 std::list<std::shared_ptr<TVK_RESOURCE>> *out, unsigned timeoutMs,
                                 int *requestId) override;
    std::uint64_t SearchResource2(bool like, bool detail, std::list<const wchar_t *> *names,
                                  std::list<std::shared_ptr<SEARCH_RESOURCE>> *out, unsigned timeoutMs,
                                  int *requestId) override;
    bool GetUserRight(const std::wstring &userId, TVK_RES_TYPE type, const std::wstring &resourceId,
                      std::shared_ptr<USER_RIGHT> &out) override;
    std::uint64_t EnumResourceByGroup(const std::wstring &groupId,
                                      std::list<std::shared_ptr<TVK_RESOURCE>> &out) override;
    std::uint64_t EnumResourceByType(std::list<std::shared_ptr<TVK_RESOURCE>> &out) override;
    bool GetResourceDetail(const std::wstring &id, const std::wstring &name, bool detail,
                           std::shared_ptr<TVK_RESOURCE> &out) override;
    void GetMultiResourceDetail(const std::list<const std::wstring *> &ids, const std::list<const wchar_t *> &names,
                                bool detail, std::list<std::shared_ptr<TVK_RESOURCE>> &out) override;
    TVK_RES_TYPE GetResourceType() override { return type_; }

private:
    TVK_RES_TYPE type_ = 0;
};

// A plug-in's listener of one type's changes (group records of the type's
// tree included). Called on the pushed-message worker thread after the store
// changed, with no store lock held: return quickly, hand work to your own
// thread, and do not register or unregister from inside a call.
class PLEXA_API CIResourceNotifier {
public:
    CIResourceNotifier();
    CIResourceNotifier(const CIResourceNotifier &);
    CIResourceNotifier &operator=(const CIResourceNotifier &);
    virtual ~CIResourceNotifier();
    virtual void OnMultiModify(const std::wstring &groupId, const std::vector<std::shared_ptr<TVK_RESOURCE>> &records);
    virtual void OnDelete(const std::wstring &groupId, const std::shared_ptr<TVK_RESOURCE> &record) = 0;
    virtual void OnMove(const std::wstring &oldGroupId, const std::wstring &newGroupId,
                        const std::shared_ptr<TVK_RESOURCE> &record) = 0;
    virtual void OnModify(const std::wstring &groupId, const std::shared_ptr<TVK_RESOURCE> &record) = 0;
    virtual void OnAdd(const std::wstring &groupId, const std::shared_ptr<TVK_RESOURCE> &record) = 0;
    virtual TVK_RES_TYPE GetResourceType() = 0;
};

// A notifier stays the plug-in's: unregister it before destroying it. A
// notifier may register or unregister notifiers (itself too) from inside its
// calls; once UnRegisterLocalResourceINotifier returns, the notifier is not
// called again (the call waits for its calls running on other threads).
PLEXA_EXTERN_C void RegisterLocalResourceINotifier(CIResourceNotifier *notifier);
PLEXA_EXTERN_C void UnRegisterLocalResourceINotifier(CIResourceNotifier *notifier);

// Subscribes (and removes) the store's listeners of the pushed resource,
// online-status and scene events on the event bus; InitTVKExplorerHelper and
// UninitTVKExplorerHelper call them (Startup.h).
PLEXA_API void StartLocalResourceListeners();
PLEXA_API void StopLocalResourceListeners();

// The agent's type's store takes it; the agent it replaces is not deleted.
PLEXA_EXTERN_C void RegisterLocalResourceAgent(CLocalResourceAgent *agent);
// The store is left without an agent; the agent is not deleted.
PLEXA_EXTERN_C void UnregisterLocalResourceAgent(CLocalResourceAgent *agent);

// While one lives, the finds of this thread (single and by id) send no
// request per missing id: a type whose store was not listed yet is listed
// whole, once per scope (one enumeration of the type), and an id still
// missing then is not found (a ".FORCE" id too). For a reader that looks up many names in one
// go, such as an export of the user log: each id asked for alone is a
// request, and each one the master refuses (a deleted resource) is a failed
// command it writes into the very log being read. Scopes may nest.
class PLEXA_API LocalStoreListedScope {
public:
    LocalStoreListedScope();
    ~LocalStoreListedScope();
    LocalStoreListedScope(const LocalStoreListedScope &) = delete;
    LocalStoreListedScope &operator=(const LocalStoreListedScope &) = delete;

private:
    std::set<int> listed_; // the types listed in this scope
    std::set<int> *outer_ = nullptr;
};

// Single finds reset out. An id with ".FORCE" always asks the agent. The
// look-ups answer found, not found or not read (LocalLookup); the finds only
// whether a record was found, for a caller to whom a record it could not
// read and a gone one are the same (a name shown, a choice offered). A
// record not read gives why in `status` (when given): the master's status,
// the failed listing's, or the store's own failure; else it takes 0.
PLEXA_EXTERN_C LocalLookup LookUpLocalResourceByID(int type, const std::wstring &id,
                                                   std::shared_ptr<TVK_RESOURCE> &out,
                                                   std::uint64_t *status = nullptr);
PLEXA_EXTERN_C LocalLookup LookUpLocalResourceDetailByID(int type, const std::wstring &id,
                                                         std::shared_ptr<TVK_RESOURCE> &out,
                                                         std::uint64_t *status = nullptr);
PLEXA_EXTERN_C bool FindLocalResourceByID(int type, const std::wstring &id, std::shared_ptr<TVK_RESOURCE> &out);
PLEXA_EXTERN_C bool FindLocalResourceDetailByID(int type, const std::wstring &id, std::shared_ptr<TVK_RESOURCE> &out);
PLEXA_EXTERN_C bool FindLocalResourceByName(int type, const std::wstring &name, std::shared_ptr<TVK_RESOURCE> &out);
PLEXA_EXTERN_C bool FindLocalResourceDetailByName(int type, const std::wstring &name,
                                                  std::shared_ptr<TVK_RESOURCE> &out);
// Multi-record finds append what they find; the misses of one call are asked
// of the agent in one request. Ids with ".FORCE" are skipped. The name forms
// append the names still missing at the end to notFound.
PLEXA_EXTERN_C void FindLocalMultiResourceByID(int type, const std::list<const std::wstring *> &ids,
                                               std::list<std::shared_ptr<TVK_RESOURCE>> &out);
PLEXA_EXTERN_C void FindLocalMultiResourceDetailByID(int type, const std::list<const std::wstring *> &ids,
                                                     std::list<std::shared_ptr<TVK_RESOURCE>> &out);
// An id already in the map keeps its entry.
PLEXA_EXTERN_C void FindLocalMultiResourceByIDEx(int type, const std::list<const std::wstring *> &ids,
                                                 std::map<std::wstring, std::shared_ptr<TVK_RESOURCE>> &out);
PLEXA_EXTERN_C void FindLocalMultiResourceDetailByIDEx(int type, const std::list<const std::wstring *> &ids,
                                                       std::map<std::wstring, std::shared_ptr<TVK_RESOURCE>> &out);
PLEXA_EXTERN_C void FindLocalMultiResourceByName(int type, const std::list<const wchar_t *> &names,
                                                 std::list<std::shared_ptr<TVK_RESOURCE>> &out,
                                                 std::list<const wchar_t *> &notFound);
PLEXA_EXTERN_C void FindLocalMultiResourceDetailByName(int type, const std::list<const wchar_t *> &names,
                                                       std::list<std::shared_ptr<TVK_RESOURCE>> &out,
                                                       std::list<const wchar_t *> &notFound);
// Each record comes with the caller's own name pointer.
PLEXA_EXTERN_C void
FindLocalMultiResourceByNameEx(int type, const std::list<const wchar_t *> &names,
                               std::list<std::pair<const wchar_t *, std::shared_ptr<TVK_RESOURCE>>> &out,
                               std::list<const wchar_t *> &notFound);
PLEXA_EXTERN_C void
FindLocalMultiResourceDetailByNameEx(int type, const std::list<const wchar_t *> &names,
                                     std::list<std::pair<const wchar_t *, std::shared_ptr<TVK_RESOURCE>>> &out,
                                     std::list<const wchar_t *> &notFound);

// Appends "\" and each parent group's name to path (a root group id: one
// "\" and nothing asked); out, when given, receives the answer.
PLEXA_EXTERN_C void FindLocalResourceParentGroup(const TVK_RES_TYPE &type, const std::wstring &id, std::wstring &path,
                                                 QUERY_PARENT_GROUP *out);

// The user-right cache: a right of the user for the type and resource id
// (empty: the type's top-level right; a group's id: that group's) as the
// master answered it; a miss asks the type's agent and keeps a found right.
// out is reset first. The outcome: found, not found (the master holds no such
// right: the user has none), or not read (the master could not be asked or
// could not read it), when `status` (if given) takes the read's status for
// the caller to tell the user; else it takes 0. A right not read is no
// answer, never "no right".
PLEXA_EXTERN_C LocalLookup LookUpLocalUserRightByID(const std::wstring &userId, int type,
                                                    const std::wstring &resourceId, std::shared_ptr<USER_RIGHT> &out,
                                                    std::uint64_t *status = nullptr);
// Drops the cached right; an empty resource id drops every right of the user
// (exact id) and type. True once dropped (or not cached); false when the
// cache could not be changed (out of memory), the right may still be there.
PLEXA_EXTERN_C bool DeleteLocalUserRightByID(const std::wstring &userId, int type, const std::wstring &resourceId);

// Listings clear out first; records with order -1 come first, by name.
// The status of the read: a type the master could not list answers its
// failure (out empty, nothing kept, the next call asks again), never an
// empty type.
PLEXA_EXTERN_C std::uint64_t EnumLocalResourceByType(int type, std::list<std::shared_ptr<TVK_RESOURCE>> &out);
// What the store already holds of the type (in the same order), never asking
// the master: for a look-up the UI thread makes in passing.
PLEXA_EXTERN_C void EnumHeldLocalResourceByType(int type, std::list<std::shared_ptr<TVK_RESOURCE>> &out);
// The signal a road's hop names by where it enters (RoadSignalEntry): the one
// the device's record in the store lists at that input, else a signal the
// store holds that says it enters there; empty when the store knows none (a
// signal the user may not see, or a device he may not see).
PLEXA_EXTERN_C void FindLocalSignalAtEntry(const ROAD_SIGNAL_ENTRY &entry, std::wstring &signalId);
// A group id followed by "####" drops and reloads the group's members; the
// caller's string loses the tag.
PLEXA_EXTERN_C void EnumLocalResourceByGroup(int type, std::wstring &groupId,
                                             std::list<std::shared_ptr<TVK_RESOURCE>> &out);

// A search of the type by name, always asked of the master through the
// type's agent (exact when exact is set); what it finds enters the store.
// With a requestId the call waits without limit (cancel through the id from
// another thread), without one 18000 ms. out is cleared first.
PLEXA_EXTERN_C void BlurFindLocalResourceByName(int type, const std::wstring &name,
                                                std::list<std::shared_ptr<TVK_RESOURCE>> &out, bool exact,
                                                int *requestId);
PLEXA_EXTERN_C void BlurFindLocalResourceByName_2(int type, const std::wstring &name,
                                                  std::list<std::shared_ptr<SEARCH_RESOURCE>> &out, bool exact,
                                                  int *requestId);
