// The joined-system connection's windows (the window table, the local window
// ids) and the pushed messages of the joined master.
#include "InterTVKClient.h"

#include "InterRequests.h"
#include "InterTVKManager.h"

#include "TVKConnections_p.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <cstdio>

namespace interlink {

namespace {

// Keeps this master's copy of a joined master's windows and translates their ids: requests go out
// with the joined master's ids, answers and pushed messages come back with local ones. Two tables
// share lock_: localToRemote_ maps a local id to its wall and remote id, windows_ holds the cached
// windows by local wall id and local id. Operations that translate ids lock for the lookup, let go
// while they talk to the joined master, then lock again for the results. Pushed messages enter
// through Dispatch, update the cached state and are broadcast. kNoWindow stands for "no local id".
constexpr std::uint32_t kNoWindow = 0xFFFFFFFFu;

// Statuses 0 and 1 both let the caller go on to the records, because each window carries a status
// of its own; any other status ends the request. Callers that take front() of the answer also test
// it for being empty.
bool CarriesWindowRecords(std::uint64_t r) { return Status(r) == 0 || Status(r) == 1; }

// A joined master's window result as the host's answer, naming the window
// by `handle` (its local id where one was given).
qsv::INTER_WND_ANSWER WindowAnswer(const WndOpResult &w, std::uint32_t handle)
{
    qsv::INTER_WND_ANSWER a;
    a.status = Status(w.status);
    // A result packs two numbers, the module in the upper 32 bits and the status below:
    // 0x0005000100001004 gives module 0x00050001 and status 0x1004.
    a.module = std::uint32_t(w.status >> 32);
    auto window = std::make_shared<TVK_WINDOW>();
    window->handle = handle;
    a.window = std::move(window);
    return a;
}

// The records of the signals a window or mode request shows, in full.
TYPED_RESOURCE_LIST SignalList(const ResList &resources)
{
    TYPED_RESOURCE_LIST list;
    list.type = RT_SIGNAL;
    list.detail = true;
    list.entries = resources;
    return list;
}

// One answer of result `r` per window of a request that got no window results.
std::uint64_t FailWindows(std::size_t count, std::uint64_t r, std::list<qsv::INTER_WND_ANSWER> &answers)
{
    // The answers name no window, so they match the request by count only: three windows and one
    // failure give three equal entries. Returning `r` unchanged lets a caller fill the answers and
    // return in one statement.
    for (std::size_t i = 0; i < count; ++i) {
        qsv::INTER_WND_ANSWER a;
        a.status = Status(r);
        a.module = std::uint32_t(r >> 32);
        answers.push_back(std::move(a));
    }
    return r;
}

void ConsoleLine(const char *line)
{
    std::fputs(line, stdout);
    // stdout is usually block-buffered when it is not a terminal; without the flush the line could
    // sit in the buffer long after the event.
    std::fflush(stdout);
}

} // namespace

// ============================================================== window ids

// kNoWindow, and no entry, when the host gives no id: the window is then
// not shown (an entry under kNoWindow would be overwritten by the next one).
std::uint32_t InterTVKClient::NewLocalWndId(const std::wstring &wallId, std::uint32_t remoteId)
{
    // Writes localToRemote_, so the caller holds lock_ exclusively. It does not look for an
    // existing entry: callers try ToLocalWndId first, or one remote window would end up with two
    // local ids.
    const int id = GenerateWndId();
    if (id < 0)
        return kNoWindow;
    const auto local = std::uint32_t(id);
    localToRemote_[local] = {wallId, remoteId};
    return local;
}

void InterTVKClient::ReleaseLocalWndId(std::uint32_t localId)
{
    // Only an id that was registered here goes back to the host. A second release, or one of an id
    // this connection never drew, erases nothing and so releases nothing.
    if (localToRemote_.erase(localId))
        ReleaseWndId(int(localId));
}

// Scans the table by value, with the caller holding lock_ (shared is enough). Wall and remote id
// together are the key, and the wall is the local form of its id: with the entry 12 -> {wall X,
// 5}, the pair (X, 5) gives 12, while 5 on another wall gives kNoWindow.
std::uint32_t InterTVKClient::ToLocalWndId(const std::wstring &wallId, std::uint32_t remoteId)
{
    for (const auto &[local, remote] : localToRemote_)
        if (remote.second == remoteId && remote.first == wallId)
            return local;
    return kNoWindow;
}

// The direct lookup by key, the reverse of ToLocalWndId. It takes no lock itself; callers hold
// lock_ and translate a whole request under one hold, so the table cannot change halfway through.
std::uint32_t InterTVKClient::ToRemoteWndId(std::uint32_t localId)
{
    auto it = localToRemote_.find(localId);
    return it == localToRemote_.end() ? localId : it->second.second; // an id never issued goes unchanged
}

bool InterTVKClient::KnowsWindow(const std::wstring &wallId, std::uint32_t localId)
{
    std::shared_lock<std::shared_mutex> g(lock_);
    // find, not operator[], which would insert an empty wall and so write under a shared lock.
    // This method takes lock_ itself and must not be called with it held, as a shared_mutex is not
    // recursive.
    auto w = windows_.find(wallId);
    return w != windows_.end() && w->second.count(localId);
}

void InterTVKClient::LocalizeRoad(std::list<WND_SPATH_NODE> &road)
{
    for (auto &hop : road) {
        hop.src.oid = ConvertInterId(hop.src.oid, Direction::Local);
        hop.dest.oid = ConvertInterId(hop.dest.oid, Direction::Local);
    }
}

// The devices a window's road passes through become known by their headers,
// so the manager finds this connection for them (lock held exclusively).
void InterTVKClient::EnsureRoadDevices(const std::list<WND_SPATH_NODE> &road)
{
    for (const auto &hop : road)
        for (const WND_SPATH_PORT *end : {&hop.src, &hop.dest}) {
            // An end of a hop may name no device; there is nothing to make known for it.
            if (end->oid.empty())
                continue;
            const std::wstring id = ConvertInterId(end->oid, Direction::Local);
            // A device already cached keeps its record. Without this test the bare header built
            // below, which has only id and type, would be cached over it.
            if (FindEntry(end->type, id))
                continue;
            auto h = std::make_shared<TVK_RESOURCE>();
            h->oid = id;
            h->type = end->type;
            CacheLocked(h);
        }
}

// Fetches the windows open on a wall and merges them into the table. A window already known keeps
// its local id, a new one draws one, and in both cases the fetched record replaces the cached one.
// The exchange is finished before lock_ is taken, so users of the table do not wait for the joined
// master.
void InterTVKClient::SyncWallWindows(const std::wstring &localWallId)
{
    if (!client_ || !client_->IsConnected(3))
        return;
    EnumWndParam p;
    p.oid = ConvertInterId(localWallId, Direction::Remote);
    p.fullspath = true;
    // Every desktop's windows: those of the wall's desktop modes too.
    p.WallDesktopmode = 2;
    p.InterSignal = false;
    std::list<WALL_WINDOW_LIST<TVK_WINDOW_PTR>> answer;
    if (!CarriesWindowRecords(interlink::EnumAllWindow(*client_, p, answer)))
        return;
    std::unique_lock<std::shared_mutex> g(lock_);
    for (auto &wall : answer) {
        // An answer that leaves the wall unnamed is taken to be about the wall asked for. p.oid is
        // already in the joined master's form, so both cases need the same conversion back.
        const std::wstring wallId = ConvertInterId(wall.oid.empty() ? p.oid : wall.oid, Direction::Local);
        for (auto &w : wall.window) {
            if (!w)
                continue;
            // Goes before LocalizeRoad: it converts the ids itself and therefore has to see the
            // road as the joined master sent it.
            EnsureRoadDevices(w->spathroad);
            LocalizeRoad(w->spathroad);
            std::uint32_t local = ToLocalWndId(wallId, w->handle);
            if (local == kNoWindow)
                local = NewLocalWndId(wallId, w->handle);
            if (local == kNoWindow)
                continue;
            // The cached window carries its local id as well as being keyed by it, since
            // AppendOpenWindowMessages copies the record out as it stands.
            w->handle = local;
            windows_[wallId][local] = w;
        }
    }
}

// Describes the cached windows as if they had just been opened, from the table alone and without
// asking the joined master.
void InterTVKClient::AppendOpenWindowMessages(std::list<std::shared_ptr<TVKMSG>> &out)
{
    std::shared_lock<std::shared_mutex> g(lock_);
    for (const auto &[wall, table] : windows_)
        for (const auto &[id, w] : table) {
            auto m = std::make_shared<MSG_OPEN_WND>();
            // The level a change has once Dispatch has passed it on. A master that receives this
            // message over its own link counts it up to 2 and drops it there.
            m->MsgSendLevel = 1;
            m->oid = wall;
            // The message outlives the lock, while OnWindowMoved and OnWindowStyleChanged write to
            // the cached window later; the copy keeps the two apart.
            m->window = std::make_shared<TVK_WINDOW>(*w);
            out.push_back(std::move(m));
        }
}

void InterTVKClient::CloseAllWindows()
{
    std::list<std::shared_ptr<TVKMSG>> messages;
    {
        // Messages are built and both tables emptied under one exclusive hold, so no window can be
        // added between its being listed and the clearing.
        std::unique_lock<std::shared_mutex> g(lock_);
        for (const auto &[wall, table] : windows_)
            for (const auto &[id, w] : table) {
                auto m = std::make_shared<MSG_CLOSE_WND>();
                m->MsgSendLevel = 1;
                m->oid = wall;
                m->handle = id;
                m->type = w->type;
                m->groupid = w->groupid;
                messages.push_back(std::move(m));
            }
        windows_.clear();
        // Walks the id table, not windows_, because an id can exist without a cached window:
        // CreateMultiWnd draws it before the open message fills windows_. Releasing by cached
        // windows alone would leak such ids.
        for (const auto &[local, remote] : localToRemote_)
            ReleaseWndId(int(local));
        localToRemote_.clear();
    }
    // Sent after the lock is released, so the broadcast does not hold up users of the tables.
    Broadcast(std::move(messages));
}

// ============================================================== window operations

std::uint64_t InterTVKClient::CreateMultiWnd(qsv::INTER_CREATE_REQUEST &request,
                                             qsv::INTER_WND_ANSWER_GROUPS &answers)
{
    // The group is added before the first check, so the caller finds one group for this request
    // even when it fails at once.
    auto &group = answers.emplace_back();
    auto failAll = [&](std::uint64_t r) { return FailWindows(request.windows.size(), r, group); };
    if (!client_ || !client_->IsConnected(3))
        return failAll(kNotConnected);
    if (!HostIssuesWndIds())
        return failAll(kNoWndIds);
    CREATE_WALL_WND_PARAM p;
    p.oid = ConvertInterId(request.wallId, Direction::Remote);
    // Only the CREATE_WND_PARAM part of each requested window is sent; the cast drops what the
    // request type adds to it.
    for (const auto &w : request.windows)
        p.window.push_back(static_cast<const CREATE_WND_PARAM &>(w));
    {
        std::shared_lock<std::shared_mutex> g(lock_);
        for (auto h : request.closedHandles)
            p.closedHandles.insert(ToRemoteWndId(h));
    }
    p.closedGroupIds = request.closedGroupIds;
    p.closedModeIds = request.closedModeIds;
    WallResults answer;
    const std::uint64_t r = CreateWithinBound(p, SignalList(request.resources), answer);
    if (!CarriesWindowRecords(r) || answer.empty())
        return failAll(r);
    std::unique_lock<std::shared_mutex> g(lock_);
    // One wall was asked for, so front() is its answer. The lock is held over the loop because the
    // open messages may arrive at the same time: whichever side locks first draws the id and the
    // other finds it.
    for (const auto &w : answer.front().open) {
        // The joined master's window gets its local id now; its open message
        // finds the id already given.
        std::uint32_t local = ToLocalWndId(request.wallId, w.handle);
        // Only a window that really opened draws an id. One that failed is answered with kNoWindow
        // as its handle, and no entry stays behind for it.
        if (local == kNoWindow && Status(w.status) == 0)
            local = NewLocalWndId(request.wallId, w.handle);
        group.push_back(WindowAnswer(w, local));
    }
    // The status of the wall itself, not `r`, which is the result of the exchange as a whole.
    return answer.front().status;
}

// The exchange runs on a thread of its own with the longer kLateOpenMs; the
// caller waits kRequestMs for it, as for any request of the link. An answer
// that comes after the caller was given the time-out means the joined master
// was slow, not gone: the windows it opened are closed again there, so the
// open has the one outcome the caller was told whatever the timing.
std::uint64_t InterTVKClient::CreateWithinBound(const CREATE_WALL_WND_PARAM &wall, const TYPED_RESOURCE_LIST &signals,
                                                WallResults &answer)
{
    struct Pending {
        std::mutex lock;
        std::condition_variable done;
        bool answered = false;
        bool abandoned = false;
        std::uint64_t result = 0;
        WallResults answer;
    };
    // Owned by caller and thread together, since either may finish last: after a time-out the
    // caller returns while the thread still has to lock this and read `abandoned`.
    auto pending = std::make_shared<Pending>();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    // wall and signals are captured by copy for the same reason: the caller's objects may be gone
    // before a late exchange ends.
    std::thread exchange([this, pending, finished, wall, signals] {
        WallResults got;
        const std::uint64_t r = InterCreateWindow(*client_, wall, signals, got, kLateOpenMs);
        bool late = false;
        {
            // `abandoned` and `answered` are set under this one mutex, so exactly one side wins.
            // If the answer is stored first, the waiting caller takes it; if the caller gave up
            // first, the thread keeps the answer and closes the windows.
            std::lock_guard<std::mutex> g(pending->lock);
            late = pending->abandoned;
            if (!late) {
                pending->answered = true;
                pending->result = r;
                pending->answer = std::move(got);
            }
        }
        pending->done.notify_all();
        if (late)
            CloseLateWindows(wall.oid, r, got);
        // Set last, after the late windows have been dealt with, so a later call that sees it can
        // join the thread almost without waiting.
        finished->store(true);
    });
    bool answered = false;
    {
        std::unique_lock<std::mutex> g(pending->lock);
        // With a predicate, wait_for returns the predicate's value: a spurious wake-up goes on
        // waiting, and an answer stored right at the deadline still counts as answered.
        answered = pending->done.wait_for(g, std::chrono::milliseconds(kRequestMs), [&] { return pending->answered; });
        if (answered) {
            answer = std::move(pending->answer);
        } else {
            pending->abandoned = true;
        }
    }
    if (answered) {
        // An answered exchange has no late windows to close, so this join is short. After it
        // nothing else touches `pending`, and the result is read without the mutex.
        exchange.join();
        return pending->result;
    }
    std::lock_guard<std::mutex> g(lateLock_);
    // Those whose late answer has been dealt with are joined now (each ends
    // within kLateOpenMs, or at once when the connection goes).
    for (auto i = lateOpens_.begin(); i != lateOpens_.end();)
        if (i->finished->load()) {
            i->thread.join();
            i = lateOpens_.erase(i);
        } else {
            ++i;
        }
    // Destroying a joinable std::thread ends the process, so the running thread is kept in the
    // list until a join is possible.
    lateOpens_.push_back(LateOpen{std::move(exchange), std::move(finished)});
    return kNoReplyInTime;
}

// Runs on the exchange thread. The wall id and the handles come straight from the exchange with
// the joined master and are still its own, so no translation and no lock_ is needed.
void InterTVKClient::CloseLateWindows(const std::wstring &remoteWallId, std::uint64_t result, const WallResults &answer)
{
    if (!CarriesWindowRecords(result) || answer.empty())
        return;
    CLOSE_WND_PARAM close;
    close.oid = remoteWallId;
    for (const auto &w : answer.front().open)
        if (Status(w.status) == 0)
            close.window.insert(w.handle);
    // If no window opened there is nothing to undo, and a close with an empty set would name just
    // the wall.
    if (close.window.empty())
        return;
    WallResults closed;
    const std::uint64_t r = CloseWindow(*client_, close, closed);
    std::fprintf(stderr, "intertvk: %zu window(s) a joined master opened after the open's time-out closed again: %s\n",
                 close.window.size(), Status(r) == 0 ? "done" : "failed");
}

// Window ids are translated, while groups and modes go out as given. The cached windows are left
// alone here: OnWindowClosed removes them and releases their ids when the joined master's close
// message arrives.
std::uint64_t InterTVKClient::CloseMultiWnd(const std::wstring &wallId, const std::set<std::wstring> &groups,
                                            const std::set<std::wstring> &modes, const std::set<std::uint32_t> &ids,
                                            std::uint32_t desktopMode,
                                            std::map<std::uint32_t, qsv::INTER_WND_ANSWER> &answers)
{
    if (!client_ || !client_->IsConnected(3))
        return kNotConnected;
    // Never forced: the joined system's own protection of its windows holds.
    CLOSE_WND_PARAM p;
    p.oid = ConvertInterId(wallId, Direction::Remote);
    p.group = groups;
    p.mode = modes;
    p.WallDesktopmode = desktopMode;
    {
        std::shared_lock<std::shared_mutex> g(lock_);
        for (auto id : ids)
            p.window.insert(ToRemoteWndId(id));
    }
    WallResults answer;
    const std::uint64_t r = CloseWindow(*client_, p, answer);
    if (!CarriesWindowRecords(r) || answer.empty())
        return r;
    std::shared_lock<std::shared_mutex> g(lock_);
    for (const auto &w : answer.front().open) {
        qsv::INTER_WND_ANSWER a;
        a.status = Status(w.status);
        a.module = std::uint32_t(w.status >> 32);
        const std::uint32_t local = ToLocalWndId(wallId, w.handle);
        // Keyed by the local id the caller used; a window without one is answered under the joined
        // master's handle.
        answers[local == kNoWindow ? w.handle : local] = std::move(a);
    }
    return answer.front().status;
}

// Sends the moves and reports a result per window without changing the cache, which follows from
// the pushed move message in OnWindowMoved.
std::uint64_t InterTVKClient::MoveMultiWnd(const std::wstring &wallId, std::list<INNER_MOVE_WND_PARAM> &moves,
                                           std::list<WndOpResult> &results)
{
    if (!client_ || !client_->IsConnected(3))
        return kNotConnected;
    // Without window ids from the host no joined window is known here: an
    // id would reach a joined window that merely shares its number.
    if (!HostIssuesWndIds())
        return kNoWndIds;
    std::list<MOVE_WND_PARAM> windows;
    {
        std::shared_lock<std::shared_mutex> g(lock_);
        for (const auto &m : moves) {
            MOVE_WND_PARAM w;
            w.handle = std::int32_t(ToRemoteWndId(std::uint32_t(m.handle)));
            w.groupid = m.groupid;
            w.rect = m.rect;
            windows.push_back(std::move(w));
        }
    }
    WallResults answer;
    const std::uint64_t r = MoveWindow(*client_, ConvertInterId(wallId, Direction::Remote), windows, answer);
    if (!CarriesWindowRecords(r) || answer.empty())
        return r;
    std::shared_lock<std::shared_mutex> g(lock_);
    for (const auto &w : answer.front().open) {
        WndOpResult res;
        res.status = w.status;
        const std::uint32_t local = ToLocalWndId(wallId, w.handle);
        res.handle = local == kNoWindow ? w.handle : local;
        results.push_back(res);
    }
    return answer.front().status;
}

std::uint64_t InterTVKClient::ReplacedMultiWnd(qsv::INTER_REPLACE_REQUEST &request,
                                               std::list<qsv::INTER_WND_ANSWER> &answers)
{
    auto failAll = [&](std::uint64_t r) { return FailWindows(request.windows.size(), r, answers); };
    if (!client_ || !client_->IsConnected(3))
        return failAll(kNotConnected);
    if (!HostIssuesWndIds())
        return failAll(kNoWndIds);
    std::list<REPLACED_WND_PARAM> windows;
    {
        std::shared_lock<std::shared_mutex> g(lock_);
        // The request's window type differs from the one sent, so the fields are copied one by
        // one. A field added to REPLACED_WND_PARAM does not reach the joined master until it is
        // copied here too.
        for (const auto &w : request.windows) {
            REPLACED_WND_PARAM r;
            r.handle = std::int32_t(ToRemoteWndId(std::uint32_t(w.handle)));
            r.type = w.type;
            r.spathroad = w.spathroad;
            r.replacedid = w.replacedid;
            r.enableMark = w.enableMark;
            r.signal = w.signal;
            r.highResolution = w.highResolution;
            r.monopolize = w.monopolize;
            r.ipvideoPriorReplace = w.ipvideoPriorReplace;
            r.flag = w.flag;
            r.pollingWndInfo = w.pollingWndInfo;
            r.groupid = w.groupid;
            r.rect = w.rect;
            r.WallDesktopmode = std::int32_t(w.WallDesktopmode);
            r.enableOsd = w.enableOsd;
            windows.push_back(std::move(r));
        }
    }
    WallResults answer;
    const std::uint64_t r = InterReplaceWindow(*client_, ConvertInterId(request.wallId, Direction::Remote), windows,
                                               SignalList(request.resources), answer);
    if (!CarriesWindowRecords(r) || answer.empty())
        return failAll(r);
    std::shared_lock<std::shared_mutex> g(lock_);
    for (const auto &w : answer.front().open) {
        const std::uint32_t local = ToLocalWndId(request.wallId, w.handle);
        answers.push_back(WindowAnswer(w, local == kNoWindow ? w.handle : local));
    }
    return answer.front().status;
}

std::uint64_t InterTVKClient::ApplyMode(const MODE_RESOURCE &mode, const ResList &signals)
{
    if (!client_ || !client_->IsConnected(3))
        return kNotConnected;
    // Without window ids from the host no joined window is known here: an
    // id would reach a joined window that merely shares its number.
    if (!HostIssuesWndIds())
        return kNoWndIds;
    // The caller's mode keeps its local ids; only this copy is converted. Each slave mode names a
    // wall of its own, so those are converted as well as the main one.
    MODE_RESOURCE remote = mode;
    remote.wallid = ConvertInterId(mode.wallid, Direction::Remote);
    for (auto &slave : remote.slaveModes)
        slave.wallid = ConvertInterId(slave.wallid, Direction::Remote);
    std::list<MODE_APPLY_RESULT> answer;
    const std::uint64_t r = InterApplyMode(*client_, remote, SignalList(signals), answer);
    if (!CarriesWindowRecords(r) || answer.empty())
        return r;
    return answer.front().status;
}

std::uint64_t InterTVKClient::SetWndOption(const WINDOW_OPTION &option)
{
    if (!client_ || !client_->IsConnected(3))
        return kNotConnected;
    // Without window ids from the host no joined window is known here: an
    // id would reach a joined window that merely shares its number.
    if (!HostIssuesWndIds())
        return kNoWndIds;
    WINDOW_OPTION remote = option;
    remote.wallid = ConvertInterId(option.wallid, Direction::Remote);
    {
        std::shared_lock<std::shared_mutex> g(lock_);
        // kNoWindow means the option names no single window and goes out unchanged; the windows in
        // `list` are translated one by one either way.
        if (remote.handle != kNoWindow)
            remote.handle = ToRemoteWndId(remote.handle);
        for (auto &id : remote.list)
            id = ToRemoteWndId(id);
    }
    return SetWindowOption(*client_, remote);
}

std::uint64_t InterTVKClient::StartEcho(int type, const std::wstring &oid, OpStatTree &log, ECHO_INFO &echo)
{
    if (!client_ || !client_->IsConnected(3))
        return kNotConnected;
    // Filled in only once the connection is known to be up, so a call that ends with kNotConnected
    // leaves the log entry untouched. The entry keeps the local id and the complete result, module
    // included.
    log.action = L"StartEcho";
    log.type = type;
    log.oid = oid;
    std::list<ECHO_INFO> answer;
    // The qualified name picks the free function; a plain StartEcho would find this member
    // instead.
    const std::uint64_t r = interlink::StartEcho(*client_, type, ConvertInterId(oid, Direction::Remote), answer);
    log.status = r;
    if (CarriesWindowRecords(r) && !answer.empty()) {
        echo = std::move(answer.front());
        // The wall as this master's clients know it.
        echo.wallid = ConvertInterId(echo.wallid, Direction::Local);
    }
    return r;
}

// Lists the windows as the joined master reports them now and caches nothing. Ids are only looked
// up, as the shared lock does not allow new entries; drawing ids is left to SyncWallWindows,
// CreateMultiWnd and OnWindowOpened.
std::uint64_t InterTVKClient::EnumAllWindow(const std::wstring &wallId, qsv::TVK_WINDOW_LIST &out)
{
    if (!client_ || !client_->IsConnected(3))
        return kNotConnected;
    if (!HostIssuesWndIds())
        return kNoWndIds;
    EnumWndParam p;
    p.oid = ConvertInterId(wallId, Direction::Remote);
    p.fullspath = true;
    p.InterSignal = false;
    std::list<WALL_WINDOW_LIST<TVK_WINDOW_PTR>> answer;
    const std::uint64_t r = interlink::EnumAllWindow(*client_, p, answer);
    if (!CarriesWindowRecords(r))
        return r;
    std::shared_lock<std::shared_mutex> g(lock_);
    for (auto &wall : answer)
        for (auto &w : wall.window) {
            if (!w)
                continue;
            LocalizeRoad(w->spathroad);
            const std::uint32_t local =
                ToLocalWndId(ConvertInterId(wall.oid.empty() ? p.oid : wall.oid, Direction::Local), w->handle);
            if (local != kNoWindow)
                w->handle = local;
            out.push_back(w);
        }
    return r;
}

// ============================================================== pushed messages

void InterTVKClient::Dispatch(std::shared_ptr<TVKMSG> m)
{
    if (!m)
        return;
    // Filters by code before the level is counted, so a kind of message that is not passed on
    // never reaches the console line below.
    switch (m->code) {
    case MESSAGE_ADD_RESOURCE:
    case MESSAGE_MODIFY_RESOURCE:
    case MESSAGE_DELETE_RESOURCE:
    case MESSAGE_MOVE_RESOURCE:
    case MESSAGE_OPEN_WINDOW:
    case MESSAGE_MOVE_WINDOW:
    case MESSAGE_CLOSE_WINDOW:
    case MESSAGE_CHANGE_WINDOW_STYLE:
    case MESSAGE_REPLACED_WINDOW:
    case MESSAGE_CLEAR_WINDOW: break;
    default: return;
    }
    // The hop count: only a change made on the joined master itself is
    // passed on, once, so masters joined in a ring never echo each other.
    ++m->MsgSendLevel;
    // A change made on the joined master arrives with level 0, becomes 1 and is passed on. One it
    // merely passed on itself arrives with 1, becomes 2, and is noted here and dropped; higher
    // levels are dropped without a line.
    if (m->MsgSendLevel == 2)
        ConsoleLine("intervsss recur\n");
    if (m->MsgSendLevel != 1)
        return;
    switch (m->code) {
    case MESSAGE_ADD_RESOURCE: OnResourceAdded(std::move(m), false); break;
    case MESSAGE_MODIFY_RESOURCE: OnResourceAdded(std::move(m), true); break;
    case MESSAGE_DELETE_RESOURCE: OnResourceDeleted(std::move(m)); break;
    case MESSAGE_MOVE_RESOURCE: OnResourceMoved(std::move(m)); break;
    case MESSAGE_OPEN_WINDOW: OnWindowOpened(std::move(m), false); break;
    case MESSAGE_REPLACED_WINDOW: OnWindowOpened(std::move(m), true); break;
    case MESSAGE_MOVE_WINDOW: OnWindowMoved(std::move(m)); break;
    case MESSAGE_CLOSE_WINDOW: OnWindowClosed(std::move(m)); break;
    case MESSAGE_CHANGE_WINDOW_STYLE: OnWindowStyleChanged(std::move(m)); break;
    case MESSAGE_CLEAR_WINDOW: OnWindowsCleared(std::move(m)); break;
    default: break;
    }
}

void InterTVKClient::Forward(std::shared_ptr<TVKMSG> m) { Broadcast({std::move(m)}); }

bool InterTVKClient::IsForwardable(const TVK_RESOURCE &record)
{
    // Signals are passed on even with the link's prefix, that is, when the joined master has them
    // from a further system. The other presented types go through only when they are the joined
    // master's own.
    if (IsPresentedType(record.type))
        return record.type == RT_SIGNAL || !HasPrefix(record.oid);
    if (record.type == RT_GROUP) {
        auto *g = dynamic_cast<const GROUP_RESOURCE *>(&record);
        // Only groups that hold signals are passed on. A record of group type that is not a
        // GROUP_RESOURCE cannot be asked for its leaf and is let through.
        return !g || g->leaf == RT_SIGNAL;
    }
    if (record.type == RT_3RDRESOURCESERVER)
        return !HasPrefix(record.oid);
    return false;
}

// Rewrites the group in place to the one clients of this master know; false makes the callers drop
// the message. Types other than signals go under their root group, and the signal root becomes the
// entry: with entryId_ "INTERTVK.B", "RT_SIGNAL.ROOT.ID" turns into "INTERTVK.B". It takes lock_
// itself, so callers must not hold it.
bool InterTVKClient::ResolveGroup(int type, std::wstring &group)
{
    if (IsPresentedType(type) && type != RT_SIGNAL) {
        group = RootGroupOf(type);
        return true;
    }
    if (EqualsNoCase(group, L"RT_SIGNAL.ROOT.ID")) {
        group = entryId_;
        return true;
    }
    if (type == RT_SIGNAL && group.empty())
        return true;
    group = ConvertInterId(group, Direction::Local);
    std::shared_lock<std::shared_mutex> g(lock_);
    if (FindEntry(RT_GROUP, group))
        return true;
    // A signal may also lie directly under the entry of a joined system, which is cached as a
    // server and not as a group.
    return type == RT_SIGNAL && FindEntry(RT_3RDRESOURCESERVER, group);
}

void InterTVKClient::OnResourceAdded(std::shared_ptr<TVKMSG> message, bool modified)
{
    auto *m = dynamic_cast<MSG_RESOURCE *>(message.get());
    if (!m || !m->resource || !IsForwardable(*m->resource) || !ResolveGroup(m->resource->type, m->groupid))
        return;
    TVK_RESOURCE &record = *m->resource;
    // Only the joined master's own records are converted and cached; one that already has the
    // prefix is forwarded as it came.
    if (!HasPrefix(record.oid)) {
        LocalizeResource(record, Direction::Local);
        TVK_RESOURCE_PTR oldRoad;
        {
            std::unique_lock<std::shared_mutex> g(lock_);
            if (modified)
                if (DbRes *e = FindEntry(record.type, record.oid)) {
                    // The old record's road goes back; the new one starts without.
                    oldRoad = std::move(e->road);
                    e->roadUses = 0;
                }
            CacheLocked(m->resource);
        }
        if (oldRoad && client_) {
            // A copy of the header part alone, turned back to the joined master's ids, is enough
            // to name the resource in the release.
            auto h = std::make_shared<TVK_RESOURCE>(static_cast<const TVK_RESOURCE &>(*oldRoad));
            LocalizeResource(*h, Direction::Remote);
            // The queued job must not keep the connection alive: if the client is gone by the time
            // it runs, it does nothing.
            std::weak_ptr<plexa::protocol::CTVKClient> c = client_;
            Post([c, h] {
                if (auto cl = c.lock())
                    ReleaseResBySPath(*cl, {h});
            });
        }
    }
    Forward(std::move(message));
}

void InterTVKClient::OnResourceDeleted(std::shared_ptr<TVKMSG> message)
{
    auto *m = dynamic_cast<MSG_RESOURCE *>(message.get());
    if (!m || !m->resource || !IsForwardable(*m->resource) || !ResolveGroup(m->resource->type, m->groupid))
        return;
    std::list<std::wstring> noted;
    const int type = m->resource->type;
    // The id is noted now because the message is moved into Forward before the held signals are
    // released; `m` must not be used after that.
    if (type == RT_SIGNAL && HasPrefix(m->resource->oid))
        noted.push_back(m->resource->oid);
    if (!HasPrefix(m->resource->oid)) {
        m->resource->oid = ConvertInterId(m->resource->oid, Direction::Local);
        // The road release waits for the joined master: the worker runs it and
        // erases the entry once it answered, so this channel never waits.
        std::weak_ptr<InterTVKClient> self = weak_from_this();
        const std::wstring id = m->resource->oid;
        Post([self, type, id] {
            if (auto s = self.lock())
                s->RemoveCachedResource(type, id);
        });
    }
    Forward(std::move(message));
    if (!noted.empty())
        ReleaseHeldSignals(entryId_, noted);
}

void InterTVKClient::OnResourceMoved(std::shared_ptr<TVKMSG> message)
{
    auto *m = dynamic_cast<MSG_RESOURCE_MOVE *>(message.get());
    if (!m || !m->resource || !IsForwardable(*m->resource))
        return;
    LocalizeResource(*m->resource, Direction::Local);
    const int type = m->resource->type;
    // Both the old and the new group have to resolve, otherwise the move is not passed on.
    if (ResolveGroup(type, m->groupid) && ResolveGroup(type, m->newgroupid))
        Forward(std::move(message));
}

void InterTVKClient::OnWindowOpened(std::shared_ptr<TVKMSG> message, bool replaced)
{
    auto *m = dynamic_cast<MSG_OPEN_WND *>(message.get());
    if (!m || !m->window)
        return;
    m->oid = ConvertInterId(m->oid, Direction::Local);
    {
        std::unique_lock<std::shared_mutex> g(lock_);
        EnsureRoadDevices(m->window->spathroad);
        LocalizeRoad(m->window->spathroad);
        const std::uint32_t remote = m->window->handle;
        std::uint32_t local = ToLocalWndId(m->oid, remote);
        if (local == kNoWindow) // a window not known yet (also a replaced one) gets an id of its own
            local = NewLocalWndId(m->oid, remote);
        (void)replaced;
        if (local == kNoWindow)
            return; // no id to name it by on this master: not shown
        m->window->handle = local;
        // The table keeps a copy of its own, so later moves and style changes do not alter the
        // message being broadcast.
        windows_[m->oid][local] = std::make_shared<TVK_WINDOW>(*m->window);
    }
    Forward(std::move(message));
}

// Converts the wall and handle of the message in place, even when it returns null, and the handle
// is then kNoWindow if the window has no local id. The caller holds lock_ exclusively and may use
// the returned pointer only that long, since it points into windows_.
TVK_WINDOW *InterTVKClient::LocalizeWindowMessage(MSG_WND &m)
{
    m.oid = ConvertInterId(m.oid, Direction::Local);
    m.handle = ToLocalWndId(m.oid, m.handle);
    auto w = windows_.find(m.oid);
    if (w == windows_.end())
        return nullptr;
    auto it = w->second.find(m.handle);
    return it == w->second.end() ? nullptr : it->second.get();
}

void InterTVKClient::OnWindowMoved(std::shared_ptr<TVKMSG> message)
{
    auto *m = dynamic_cast<MSG_MOVE_WND *>(message.get());
    if (!m)
        return;
    LocalizeRoad(m->spathroad);
    {
        std::unique_lock<std::shared_mutex> g(lock_);
        if (TVK_WINDOW *w = LocalizeWindowMessage(*m))
            w->spathroad = m->spathroad;
    }
    Forward(std::move(message));
}

void InterTVKClient::OnWindowClosed(std::shared_ptr<TVKMSG> message)
{
    auto *m = dynamic_cast<MSG_CLOSE_WND *>(message.get());
    if (!m)
        return;
    {
        std::unique_lock<std::shared_mutex> g(lock_);
        if (LocalizeWindowMessage(*m))
            windows_[m->oid].erase(m->handle);
        // Done even when no cached window was found: an id drawn by CreateMultiWnd may still be
        // waiting for its open message.
        if (m->handle != kNoWindow)
            ReleaseLocalWndId(m->handle);
    }
    Forward(std::move(message));
}

void InterTVKClient::OnWindowStyleChanged(std::shared_ptr<TVKMSG> message)
{
    auto *m = dynamic_cast<MSG_CHANGE_WND_STYLE *>(message.get());
    if (!m)
        return;
    {
        std::unique_lock<std::shared_mutex> g(lock_);
        if (TVK_WINDOW *w = LocalizeWindowMessage(*m))
            w->style = m->style; // the mask is not applied to the cached window
    }
    Forward(std::move(message));
}

void InterTVKClient::OnWindowsCleared(std::shared_ptr<TVKMSG> message)
{
    auto *m = dynamic_cast<MSG_CLEAR_WND *>(message.get());
    if (!m)
        return;
    m->oid = ConvertInterId(m->oid, Direction::Local);
    {
        std::unique_lock<std::shared_mutex> g(lock_);
        if (auto w = windows_.find(m->oid); w != windows_.end())
            for (auto it = w->second.begin(); it != w->second.end();) {
                if (m->types.count(it->second->type)) {
                    // Before the erase, because it->first is gone afterwards; erase then hands
                    // back the next window, so the loop advances only in the other branch.
                    ReleaseLocalWndId(it->first);
                    it = w->second.erase(it);
                } else {
                    ++it;
                }
            }
    }
    Forward(std::move(message));
}

} // namespace interlink
