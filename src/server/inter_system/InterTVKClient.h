// InterTVKClient: the link's connection to one joined master.
//
// It logs in to the joined master as an ordinary client on two channels of
// the client library (CTVKClient for requests, CTVKMsgReceiver for pushed
// messages, the message port one above the request port), keeps them alive,
// reconnects by itself, and on every (re)login resynchronises what this
// master shows of the joined system. It keeps a cache of the records it has
// presented (in this master's form, "INTERTVK." + the joined id), a table of
// the windows on the joined system's walls with a local window id for each,
// and rewrites the joined master's pushed messages for this master's clients.
//
// Threads: one worker per connection runs the connection attempts, the
// heartbeat (every second), the alive check (every five seconds) and the road
// releases that messages ask for, one at a time; pushed messages arrive on the
// message channel's ordered worker; the host's command threads call the
// resource and window operations. The connection's reader-writer lock guards
// the cache and the window table; it is never held while waiting for the
// joined master, calling the host's broadcaster or the manager.
#pragma once

#include "InterIds.h"
#include "InterRequests.h"

#include <QSV_ResourceMgr/ResDB.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_Wire/Packet.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

class CVIoRuntime;

namespace plexa::protocol {
class CTVKClient;
class CTVKMsgReceiver;
} // namespace plexa::protocol

namespace interlink {

using ResList = std::list<TVK_RESOURCE_PTR>;

struct LinkTiming {
    int heartMs = 1000;
    int aliveMs = 5000;
    int connectWaitMs = 1000;
};

class InterTVKClient : public std::enable_shared_from_this<InterTVKClient> {
public:
    // Reads "Port", "HostIp", "Username" and "Password" from the entry's
    // extra values. A missing key, a port outside 1..65534 or a password
    // still encrypted makes the connection inert (no socket, no worker).
    InterTVKClient(const TVK_RESOURCE_PTR &entry, CVIoRuntime *runtime, LinkTiming timing = {});
    ~InterTVKClient();
    InterTVKClient(const InterTVKClient &) = delete;
    InterTVKClient &operator=(const InterTVKClient &) = delete;

    // Starts the worker, whose first task is the first connection attempt.
    void Start();
    // Stops the worker (waiting for a running task), withdraws what the
    // joined system showed and closes both channels.
    void Stop();

    const std::wstring &EntryId() const { return entryId_; }
    bool Inert() const { return inert_; }
    bool LoggedIn() const { return loggedIn_; }
    int Port() const { return port_; }

    // --- cache and ownership -------------------------------------------------------
    bool HasResource(int type, const std::wstring &id);
    bool CollectResources(int type, const std::wstring &id, ResList &out, bool onlyDetailed);
    void CacheResource(const TVK_RESOURCE_PTR &record);
    // Road and use count of a cached signal (tests and the manager).
    bool RoadOf(const std::wstring &id, TVK_RESOURCE_PTR &road, int &uses);

    // --- resources ---------------------------------------------------------------------
    std::uint64_t EnumResourceByGroup(int type, const std::wstring &group, bool detail, ResList &resources,
                                      ResList &groups);
    std::uint64_t EnumResourceByBatch(int type, const std::wstring &begin, bool lower, int count, bool detail,
                                      ResList &out);
    std::uint64_t QueryResourceByID(ResList &wanted, ResList &found);
    std::uint64_t QueryResourceByIDEx(ResList &wanted, bool capture, ResList &found);

    // --- windows ----------------------------------------------------------------------
    bool KnowsWindow(const std::wstring &wallId, std::uint32_t localId);
    std::uint64_t CreateMultiWnd(qsv::INTER_CREATE_REQUEST &request, qsv::INTER_WND_ANSWER_GROUPS &answers);
    std::uint64_t CloseMultiWnd(const std::wstring &wallId, const std::set<std::wstring> &groups,
                                const std::set<std::wstring> &modes, const std::set<std::uint32_t> &ids,
                                std::uint32_t desktopMode, std::map<std::uint32_t, qsv::INTER_WND_ANSWER> &answers);
    std::uint64_t MoveMultiWnd(const std::wstring &wallId, std::list<INNER_MOVE_WND_PARAM> &moves,
                               std::list<WndOpResult> &results);
    std::uint64_t EnumAllWindow(const std::wstring &wallId, qsv::TVK_WINDOW_LIST &out);
    // One answer per window of the request; the result is the first reply
    // entry's status, else the request's.
    std::uint64_t ReplacedMultiWnd(qsv::INTER_REPLACE_REQUEST &request, std::list<qsv::INTER_WND_ANSWER> &answers);
    // A mode part (its wall in this master's form) with the signal records
    // its windows show; the first reply entry's status, else the request's.
    std::uint64_t ApplyMode(const MODE_RESOURCE &mode, const ResList &signals);
    // The option's wall and window ids go out in the joined master's form.
    std::uint64_t SetWndOption(const WINDOW_OPTION &option);
    // Fills the log entry ("StartEcho", the type and id as given, the
    // result) and, from the reply's first entry, the echo.
    std::uint64_t StartEcho(int type, const std::wstring &oid, OpStatTree &log, ECHO_INFO &echo);
    // Local window ids stand for a (wall, joined master's id) pair; an id
    // never issued goes unchanged, an unknown remote one becomes -1.
    std::uint32_t ToRemoteWndId(std::uint32_t localId);
    std::uint32_t ToLocalWndId(const std::wstring &wallId, std::uint32_t remoteId);

    // A pushed message of the joined master (the message channel's worker).
    void Dispatch(std::shared_ptr<TVKMSG> message);

    // One connection attempt and one alive check, as the worker runs them.
    std::uint64_t Connect();
    void CheckAlive();

private:
    struct DbRes {
        TVK_RESOURCE_PTR record;
        TVK_RESOURCE_PTR road;
        int roadUses = 0;
        bool detail = false;
        bool cached = true; // false once its entry left the cache
    };
    using TypeCache = std::map<std::wstring, std::shared_ptr<DbRes>>;
    // An entry and its key; the key is read only while the entry is cached
    // (its node of the type's map then still exists).
    struct CachePlace {
        int type = 0;
        const std::wstring *key = nullptr;
        std::shared_ptr<DbRes> entry;
    };

    void Post(std::function<void()> task);
    void WorkerLoop(std::stop_token stop);
    void SendHeartbeats();
    void HeartTimeout();
    void Reset();
    void CloseChannels();

    DbRes *FindEntry(int type, const std::wstring &id);
    void CacheLocked(const TVK_RESOURCE_PTR &record);
    // Stores a record (not null) at `known` when that entry holds its type
    // and id, else where a search of the cache puts it.
    CachePlace StoreLocked(const TVK_RESOURCE_PTR &record, const CachePlace *known);
    void TakeResourceType(int type, ResList &out);
    void DropResourceType(int type);
    void SyncResourceType(int type);
    // Gives back the roads of the signal (or of every signal with an empty
    // id) and, for one id, erases its entry once the release succeeded.
    void RemoveCachedResource(int type, const std::wstring &id);
    void LocalizeAndStore(ResList &records);

    // The joined master's answer to an open within kRequestMs; a later one
    // closes the windows it opened (see InterTVKWindows.cpp).
    std::uint64_t CreateWithinBound(const CREATE_WALL_WND_PARAM &wall, const TYPED_RESOURCE_LIST &signals,
                                    WallResults &answer);
    void CloseLateWindows(const std::wstring &remoteWallId, std::uint64_t result,
                          const WallResults &answer);

    void SyncWallWindows(const std::wstring &localWallId);
    void AppendOpenWindowMessages(std::list<std::shared_ptr<TVKMSG>> &out);
    void CloseAllWindows();
    std::uint32_t NewLocalWndId(const std::wstring &wallId, std::uint32_t remoteId);
    void ReleaseLocalWndId(std::uint32_t localId);
    void LocalizeRoad(std::list<WND_SPATH_NODE> &road);
    // A window message's wall and handle in this master's form; the cached
    // window it names, or null (lock held exclusively).
    TVK_WINDOW *LocalizeWindowMessage(MSG_WND &m);
    void EnsureRoadDevices(const std::list<WND_SPATH_NODE> &road);

    bool IsForwardable(const TVK_RESOURCE &record);
    bool ResolveGroup(int type, std::wstring &group);
    void OnResourceAdded(std::shared_ptr<TVKMSG> m, bool modified);
    void OnResourceDeleted(std::shared_ptr<TVKMSG> m);
    void OnResourceMoved(std::shared_ptr<TVKMSG> m);
    void OnWindowOpened(std::shared_ptr<TVKMSG> m, bool replaced);
    void OnWindowMoved(std::shared_ptr<TVKMSG> m);
    void OnWindowClosed(std::shared_ptr<TVKMSG> m);
    void OnWindowStyleChanged(std::shared_ptr<TVKMSG> m);
    void OnWindowsCleared(std::shared_ptr<TVKMSG> m);
    void Forward(std::shared_ptr<TVKMSG> m);

    std::wstring entryId_;
    std::string host_;
    int port_ = 0;
    std::wstring user_, password_;
    bool inert_ = true;
    LinkTiming timing_;
    CVIoRuntime *runtime_ = nullptr;
    std::atomic<bool> loggedIn_{false};

    std::shared_ptr<plexa::protocol::CTVKClient> client_;
    std::shared_ptr<plexa::protocol::CTVKMsgReceiver> receiver_;

    std::shared_mutex lock_; // cache, window table, window-id map
    std::map<int, TypeCache> cache_;
    // A joined master answers a group in the same order from one enumeration
    // to the next: the entries of the last answer, taken in turn, find each
    // record of the next one with one comparison of ids instead of a search of
    // thousands of keys sharing their long "INTERTVK." beginning. An entry
    // erased since stays here, flagged, until the next answer.
    std::vector<CachePlace> lastAnswer_;
    // The entries of the last group answer's list, by place: the form each
    // entry had (InterRequests.h) and, for one stored, its record. An entry
    // of the next answer with the same form at the same place reads as that
    // record again instead of being decoded and presented anew (records
    // handed out are never changed in place).
    struct EntrySeen {
        std::shared_ptr<const std::string> form;
        TVK_RESOURCE_PTR record;
    };
    std::vector<EntrySeen> lastEntries_;
    // The block the last group answer's text was converted into, kept for
    // the next: a list of thousands of records is a block of MiBs, which a
    // new allocation would fault in page by page on every enumeration.
    std::mutex replyBlockLock_;
    wire::Utf8Text replyBlock_;
    std::map<std::wstring, std::map<std::uint32_t, std::shared_ptr<TVK_WINDOW>>> windows_; // by local wall id
    std::map<std::uint32_t, std::pair<std::wstring, std::uint32_t>> localToRemote_;

    std::mutex taskLock_;
    std::condition_variable_any taskCv_;
    std::deque<std::function<void()>> tasks_;
    std::jthread worker_;
    // The opens whose answers are still awaited after their callers were
    // given the time-out; joined once done, all of them in Stop.
    struct LateOpen {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::mutex lateLock_;
    std::list<LateOpen> lateOpens_;
    bool started_ = false;
    bool stopped_ = false;
    struct MessageGate {
        std::mutex lock;
        bool open = true;
    };
    std::shared_ptr<MessageGate> messageGate_ = std::make_shared<MessageGate>();
};

} // namespace interlink
