// The joined-system connection: channels, login, keep-alive, reconnection,
// the resource cache and the resource operations.
#include "InterTVKClient.h"

#include "InterRequests.h"
#include "InterTVKManager.h"

#include "MessageCodec_p.h"
#include "TVKConnections_p.h"

#include <QCL_PlexaProtocolHelper/ResultCodes.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/PortText.h>
#include <QSV_CommonHelper/HeartBuffer.h>

#include <chrono>
#include <cstdio>
#include <cwchar>

namespace interlink {

namespace {

using Clock = std::chrono::steady_clock;

// Flushes after the line so that it shows at once even when stdout is a pipe or a file, where
// stdio would hold it back in its buffer.
void Console(const char *line)
{
    std::fputs(line, stdout);
    std::fflush(stdout);
}

// Status 0 and 1 both count as replies whose lists can be read; EnumResourceByBatch is stricter
// and takes 0 alone.
bool CarriesRecords(std::uint64_t r) { return Status(r) == 0 || Status(r) == 1; }

// A record counts as detailed when its C++ class is the one belonging to its type number. A plain
// TVK_RESOURCE header that says RT_SIGNAL gives false, and so does a type without a case here.
// CollectResources filters on the stored result when the caller wants detailed records.
bool DetailOf(const TVK_RESOURCE &r)
{
    switch (r.type) {
    case RT_GROUP: return dynamic_cast<const GROUP_RESOURCE *>(&r) != nullptr;
    case RT_SIGNAL: return dynamic_cast<const SIGNAL_RESOURCE *>(&r) != nullptr;
    case RT_WALL: return dynamic_cast<const WALL_RESOURCE *>(&r) != nullptr;
    case RT_MDEVICE: return dynamic_cast<const MDEVICE_RESOURCE *>(&r) != nullptr;
    case RT_PROCESSOR: return dynamic_cast<const PROCESSOR_RESOURCE *>(&r) != nullptr;
    case RT_MDEVICE_LAYOUT: return dynamic_cast<const MDEVICE_LAYOUT_RESOURCE *>(&r) != nullptr;
    default: return false;
    }
}

bool SameNoCase(const std::wstring &a, const std::wstring &b) { return EqualsNoCase(a, b.c_str()); }

// Removes from `list` the first record whose id equals `id` without regard to case.
void RemoveFirst(ResList &list, const std::wstring &id)
{
    // Returns right after the erase, since the iterator is invalid from then on. Null entries are
    // skipped, and a second record with the same id stays in the list.
    for (auto it = list.begin(); it != list.end(); ++it)
        if (*it && SameNoCase((*it)->oid, id)) {
            list.erase(it);
            return;
        }
}

// Copies the TVK_RESOURCE part alone. Requests to the joined master need ids in its form, and
// rewriting them in such a copy leaves the cached record, which others share, as it was.
TVK_RESOURCE_PTR HeaderCopy(const TVK_RESOURCE &r)
{
    auto h = std::make_shared<TVK_RESOURCE>();
    static_cast<TVK_RESOURCE &>(*h) = r;
    return h;
}

// Null tells a missing key from one with an empty value. The pointer leads into the map's own
// string, so it holds no longer than the entry does.
const wchar_t *ExtraValue(const StringMap &extra, const wchar_t *key)
{
    auto it = extra.find(key);
    return it == extra.end() ? nullptr : it->second.c_str();
}

} // namespace

// ============================================================== construction

InterTVKClient::InterTVKClient(const TVK_RESOURCE_PTR &entry, CVIoRuntime *runtime, LinkTiming timing)
    : timing_(timing), runtime_(runtime)
{
    // An early return from here on leaves inert_ true and both channel pointers null; the last
    // statement of the constructor is what makes the connection usable. The entry id is taken
    // before the class check, so EntryId() answers even for an inert connection.
    if (!entry)
        return;
    entryId_ = entry->oid;
    const auto *server = dynamic_cast<const V3RD_RESOURCE_SERVER *>(entry.get());
    if (!server)
        return;
    const wchar_t *port = ExtraValue(server->extra, L"Port");
    const wchar_t *host = ExtraValue(server->extra, L"HostIp");
    const wchar_t *user = ExtraValue(server->extra, L"Username");
    const wchar_t *password = ExtraValue(server->extra, L"Password");
    if (!port || !host || !user || !password)
        return;
    // Read as the master's own check of the entry reads it.
    const int p = ParsePortText(port);
    // Connect uses port_ + 1 for messages: 65534 gives 65535, the highest port there is, while
    // 65535 would give 65536.
    if (p < 1 || p > 65534) { // the message port is one above
        std::fprintf(stderr, "intertvk: entry whose port is not a number 1..65534, not connected\n");
        return;
    }
    // The prefix marks a value still in its encrypted form; going on would send that text to the
    // joined master as the password.
    if (std::wcsncmp(password, L"enc1:", 5) == 0) {
        std::fprintf(stderr, "intertvk: entry password cannot be decrypted (key file lost?), not connected\n");
        return;
    }
    port_ = p;
    for (const wchar_t *c = host; *c; ++c)
        host_.push_back(char(*c < 0x80 ? *c : '?')); // host names and addresses are ASCII
    user_ = user;
    password_ = password;
    client_ = std::make_shared<plexa::protocol::CTVKClient>();
    client_->SetRuntime(runtime_);
    receiver_ = std::make_shared<plexa::protocol::CTVKMsgReceiver>(
        &plexa::protocol::DecodePushedMessage, &plexa::protocol::IsKvmMessage, &plexa::protocol::MergeKvmMessages,
        false);
    receiver_->SetRuntime(runtime_);
    client_->SetMessageConnection(receiver_);
    receiver_->SetRequestConnection(client_);
    inert_ = false;
}

InterTVKClient::~InterTVKClient()
{
    Stop();
    // An open that gave up while Stop ran may have left its exchange after
    // Stop's join: its channels are closed, so it ends at once.
    {
        std::lock_guard<std::mutex> g(lateLock_);
        for (LateOpen &late : lateOpens_)
            late.thread.join();
        lateOpens_.clear();
    }
    // Written through a volatile pointer, because ordinary stores to a string about to be
    // destroyed may be dropped as having no effect.
    volatile wchar_t *p = password_.data();
    for (std::size_t i = 0; i < password_.size(); ++i)
        p[i] = 0;
}

// A second call does nothing. started_ is set before the worker exists, because Post discards
// tasks until then, and the message handler is installed before the worker's first Connect can
// bring messages in.
void InterTVKClient::Start()
{
    if (inert_ || started_)
        return;
    started_ = true;
    // Messages reach this connection only while the gate is open; Stop closes
    // it after a running delivery ended, so none runs once the library goes.
    auto gate = messageGate_;
    // The handler shares ownership of the gate, so a late delivery still finds a valid lock and
    // never touches `this` once the gate is closed. The lock is held for the whole of Dispatch,
    // which is how Stop waits for a running delivery; Dispatch must therefore not call Stop.
    receiver_->SetReceiver([this, gate](std::shared_ptr<TVKMSG> m) {
        std::lock_guard<std::mutex> g(gate->lock);
        if (gate->open)
            Dispatch(std::move(m));
    });
    worker_ = std::jthread([this](std::stop_token st) { WorkerLoop(st); });
}

void InterTVKClient::Stop()
{
    // A connection never started (an entry added twice: the first one stays)
    // showed nothing and holds nothing; one already stopped has nothing left.
    if (inert_ || !started_ || stopped_)
        return;
    // The order below matters. The worker ends first so that it cannot reconnect, then message
    // delivery ends so that nothing is cached anew, and then the shown resources are withdrawn,
    // with the channels closed in between.
    stopped_ = true;
    worker_.request_stop();
    taskCv_.notify_all();
    if (worker_.joinable())
        worker_.join();
    {
        std::lock_guard<std::mutex> g(messageGate_->lock);
        messageGate_->open = false;
    }
    receiver_->SetReceiver(plexa::protocol::MessageHandler{});
    Reset();
    DropResourceType(RT_GROUP);
    RemoveCachedResource(RT_SIGNAL, L""); // roads given back while the request channel is up
    CloseChannels();
    // Their exchanges end at once now that the channels are closed.
    {
        std::lock_guard<std::mutex> g(lateLock_);
        for (LateOpen &late : lateOpens_)
            late.thread.join();
        lateOpens_.clear();
    }
    loggedIn_ = false;
    // The signal entries go last because they hold the roads that RemoveCachedResource reads
    // above; dropped earlier, there would be nothing left to give back.
    DropResourceType(RT_SIGNAL);
    std::lock_guard<std::mutex> g(taskLock_);
    tasks_.clear();
}

void InterTVKClient::CloseChannels()
{
    // Both pointers are null in an inert connection, hence the tests.
    if (receiver_)
        receiver_->Disconnect();
    if (client_)
        client_->Disconnect();
}

// ============================================================== worker

void InterTVKClient::Post(std::function<void()> task)
{
    // Tasks run one at a time on the worker, in the order posted; one posted before Start is
    // discarded. The lock is released before the notify so that the woken worker does not run
    // straight into it.
    if (!started_)
        return;
    {
        std::lock_guard<std::mutex> g(taskLock_);
        tasks_.push_back(std::move(task));
    }
    taskCv_.notify_all();
}

void InterTVKClient::WorkerLoop(std::stop_token stop)
{
    Connect(); // the first attempt, off the host's thread
    // Both deadlines are counted from the end of the first attempt, so a slow one does not leave
    // them overdue at once.
    auto nextHeart = Clock::now() + std::chrono::milliseconds(timing_.heartMs);
    auto nextAlive = Clock::now() + std::chrono::milliseconds(timing_.aliveMs);
    while (!stop.stop_requested()) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> g(taskLock_);
            // Wakes for a stop request, a waiting task or the nearer deadline. With the default
            // timing and no tasks that is about once a second, with an alive check at about every
            // fifth wake-up. One task is taken per pass and the deadlines are looked at after it,
            // so a long queue does not hold back the heartbeats until it is empty.
            taskCv_.wait_until(g, stop, std::min(nextHeart, nextAlive), [&] { return !tasks_.empty(); });
            if (stop.stop_requested())
                return;
            if (!tasks_.empty()) {
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
        }
        // Run without taskLock_, so a task may call Post itself and other threads can queue work
        // meanwhile.
        if (task)
            task();
        const auto now = Clock::now();
        if (now >= nextHeart) {
            SendHeartbeats();
            nextHeart = now + std::chrono::milliseconds(timing_.heartMs);
        }
        if (now >= nextAlive) {
            CheckAlive();
            // Counted from a fresh reading of the clock, not from `now`: CheckAlive may spend long
            // in Connect, and the older time could make the next check due immediately.
            nextAlive = Clock::now() + std::chrono::milliseconds(timing_.aliveMs);
        }
    }
}

// The worker is started for a usable connection alone, so both channel pointers are set here.
void InterTVKClient::SendHeartbeats()
{
    // Each send takes only its own channel's lock.
    receiver_->SendKeepAlive(&HEART_BUFFER);
    client_->SendKeepAlive(&HEART_BUFFER);
}

// Runs a whole attempt: clear the last session's leftovers, open both channels, log in, then
// rebuild what is shown. Once the login succeeded the result is kResDBOk, even if a later
// resynchronisation brought nothing.
std::uint64_t InterTVKClient::Connect()
{
    if (inert_)
        return kNoChannels;
    Console("connect intertvk\n");
    Reset();
    // The result of the message channel is not looked at here; CheckAlive tests that channel
    // later. The request channel and the login decide whether the attempt succeeded.
    receiver_->Connect(host_, port_ + 1, user_.c_str(), password_.c_str(), L"QSV_InterPlexa");
    std::uint64_t r = client_->Connect(host_, port_, timing_.connectWaitMs);
    if (Status(r) == 0)
        r = Login(*client_, user_, password_);
    // Holds for a failed connect as well as a refused login, since r carries whichever came last.
    // The message channel may already be open by then, so both are closed.
    if (Status(r) != 0) {
        CloseChannels();
        return r;
    }
    loggedIn_ = true;
    // Groups are dropped without being read again: EnumResourceByGroup fills them in when a client
    // opens them. Reset leaves groups and signals alone, so those of the last session are
    // withdrawn here and by the RT_SIGNAL step below.
    DropResourceType(RT_GROUP);
    for (int type : {RT_SIGNAL, RT_WALL, RT_MDEVICE, RT_MDEVICE_LAYOUT, RT_PROCESSOR})
        SyncResourceType(type);
    return kResDBOk;
}

// Losing and regaining the connection takes two checks. With the default 5000 ms, a loss found at
// one check closes the channels, and the attempt to connect follows about 5 seconds later; while
// attempts fail, another is made at each check.
void InterTVKClient::CheckAlive()
{
    if (inert_)
        return;
    if (!loggedIn_) {
        Connect();
        return;
    }
    // A channel closed by the peer closes the request channel too: counted as
    // a lost heartbeat, so the next tick reconnects.
    if (!client_->IsConnected(0) || !receiver_->TestAlive(timing_.aliveMs))
        HeartTimeout();
}

// Closes the channels before Reset withdraws what was shown. Clearing loggedIn_ is what makes the
// next CheckAlive call Connect.
void InterTVKClient::HeartTimeout()
{
    receiver_->Disconnect();
    client_->CloseConnection(plexa::protocol::kStatusKeepAliveFailed, plexa::protocol::kModuleProtocol);
    Reset();
    Console("heart timeout\n");
    loggedIn_ = false;
}

// Shared by Connect, HeartTimeout and Stop. Groups and signals are not dropped here; they stay
// cached through an outage until the next successful login or Stop.
void InterTVKClient::Reset()
{
    ReleaseHeldSignals(entryId_, {});
    for (int type : {RT_WALL, RT_MDEVICE, RT_MDEVICE_LAYOUT, RT_PROCESSOR})
        DropResourceType(type);
    CloseAllWindows();
}

// ============================================================== cache

InterTVKClient::DbRes *InterTVKClient::FindEntry(int type, const std::wstring &id)
{
    // The caller must hold lock_, and the returned pointer is good only while it does. Uses find
    // rather than operator[], which would insert an empty type and so need the exclusive lock.
    // Keys are compared with regard to case, unlike in RemoveFirst.
    auto t = cache_.find(type);
    if (t == cache_.end())
        return nullptr;
    auto e = t->second.find(id);
    return e == t->second.end() ? nullptr : e->second.get();
}

bool InterTVKClient::HasResource(int type, const std::wstring &id)
{
    std::shared_lock<std::shared_mutex> g(lock_);
    return FindEntry(type, id) != nullptr;
}

bool InterTVKClient::CollectResources(int type, const std::wstring &id, ResList &out, bool onlyDetailed)
{
    std::shared_lock<std::shared_mutex> g(lock_);
    bool any = false;
    // An empty id asks for the whole type. Records are appended to `out` and shared with the
    // cache, not copied; false means that nothing was added, which EnumResourceByBatch takes as
    // the sign to ask the joined master.
    if (!id.empty()) {
        if (DbRes *e = FindEntry(type, id); e && (!onlyDetailed || e->detail)) {
            out.push_back(e->record);
            any = true;
        }
        return any;
    }
    auto t = cache_.find(type);
    if (t == cache_.end())
        return false;
    for (auto &[key, e] : t->second)
        if (!onlyDetailed || e->detail) {
            out.push_back(e->record);
            any = true;
        }
    return any;
}

// Needs lock_ held exclusively; a null record is ignored.
void InterTVKClient::CacheLocked(const TVK_RESOURCE_PTR &record)
{
    if (record)
        StoreLocked(record, nullptr);
}

InterTVKClient::CachePlace InterTVKClient::StoreLocked(const TVK_RESOURCE_PTR &record, const CachePlace *known)
{
    CachePlace place;
    // `cached` has to be tested before the key is read: once an entry is erased its map node is
    // gone and `key` points nowhere, while the entry itself lives on through the shared pointer.
    if (known && known->entry->cached && known->type == record->type && *known->key == record->oid) {
        place = *known;
    } else {
        // try_emplace leaves an existing entry untouched and gives a new id a null pointer, which
        // is then filled with a fresh entry.
        const auto at = cache_[record->type].try_emplace(record->oid).first;
        // A re-stored record keeps its captured road: the entry is updated in
        // place (a group of thousands of signals is re-stored at every
        // enumeration).
        if (!at->second)
            at->second = std::make_shared<DbRes>();
        // Keeping the address of the key works because nodes of a std::map do not move when others
        // are inserted or erased.
        place = {record->type, &at->first, at->second};
    }
    place.entry->record = record;
    // Worked out anew at each store, since a header may be replaced by a full record or the other
    // way round.
    place.entry->detail = DetailOf(*record);
    return place;
}

void InterTVKClient::CacheResource(const TVK_RESOURCE_PTR &record)
{
    std::unique_lock<std::shared_mutex> g(lock_);
    CacheLocked(record);
}

// False means the signal is not cached. A cached signal without a captured road gives true and a
// null road.
bool InterTVKClient::RoadOf(const std::wstring &id, TVK_RESOURCE_PTR &road, int &uses)
{
    std::shared_lock<std::shared_mutex> g(lock_);
    DbRes *e = FindEntry(RT_SIGNAL, id);
    if (!e)
        return false;
    road = e->road;
    uses = e->roadUses;
    return true;
}

// Works in three steps: collect the roads under the shared lock, release them with no lock held,
// then update the cache under the exclusive lock. If the release fails the cache is left
// unchanged, so the roads are still known for a later try.
void InterTVKClient::RemoveCachedResource(int type, const std::wstring &id)
{
    ResList roads;
    bool found = false;
    {
        std::shared_lock<std::shared_mutex> g(lock_);
        if (!id.empty()) {
            if (DbRes *e = FindEntry(type, id)) {
                found = true;
                if (type == RT_SIGNAL && e->road)
                    roads.push_back(e->road);
            }
        } else if (auto t = cache_.find(type); t != cache_.end()) {
            for (auto &[key, e] : t->second)
                if (e->road)
                    roads.push_back(e->road);
        }
    }
    // Starts as success so that a signal without a road is erased without asking the joined
    // master.
    std::uint64_t r = kResDBOk;
    if (!roads.empty() && client_) {
        ResList remote;
        for (const auto &road : roads) {
            auto h = HeaderCopy(*road);
            LocalizeResource(*h, Direction::Remote);
            remote.push_back(h);
        }
        r = ReleaseResBySPath(*client_, remote); // no lock held while the joined master answers
    }
    std::unique_lock<std::shared_mutex> g(lock_);
    // With an empty id the entries stay and merely lose their roads and use counts; removing the
    // entries is left to DropResourceType.
    if (id.empty()) {
        if (Status(r) == 0)
            if (auto t = cache_.find(type); t != cache_.end())
                for (auto &[key, e] : t->second) {
                    e->road.reset();
                    e->roadUses = 0;
                }
        return;
    }
    // The entry is searched for again because the cache may have changed while no lock was held.
    if (found && Status(r) == 0)
        if (auto t = cache_.find(type); t != cache_.end())
            if (auto e = t->second.find(id); e != t->second.end()) {
                // Must come before the erase: a CachePlace in lastAnswer_ may still refer to this
                // entry, and the flag tells StoreLocked not to read its key.
                e->second->cached = false;
                t->second.erase(e);
            }
}

void InterTVKClient::TakeResourceType(int type, ResList &out)
{
    std::unique_lock<std::shared_mutex> g(lock_);
    auto take = [&](int t) {
        auto it = cache_.find(t);
        if (it == cache_.end())
            return;
        for (auto &[key, e] : it->second) {
            e->cached = false;
            out.push_back(e->record);
        }
        cache_.erase(it);
    };
    // Groups are cached under two type numbers, since a group answer can also list joined servers;
    // both are taken under one lock.
    take(type);
    if (type == RT_GROUP)
        take(RT_3RDRESOURCESERVER);
}

// Empties the cache first and broadcasts afterwards, when the lock is free again. The taken
// records stay alive through `taken` and the messages.
void InterTVKClient::DropResourceType(int type)
{
    ResList taken;
    TakeResourceType(type, taken);
    std::list<std::shared_ptr<TVKMSG>> messages;
    // Groups, signals and joined servers hang below this connection's entry; the other types are
    // deleted from the root group of their type.
    const bool underEntry = type == RT_GROUP || type == RT_SIGNAL || type == RT_3RDRESOURCESERVER;
    for (const auto &record : taken) {
        auto m = std::make_shared<MSG_RESOURCE_DELETE>();
        m->detail = false;
        m->MsgSendLevel = 1;
        m->groupid = underEntry ? entryId_ : RootGroupOf(record->type);
        // A record taken along with the groups may be a joined server or a bare header. It is
        // announced as a group with the same header fields.
        if (type == RT_GROUP && !dynamic_cast<GROUP_RESOURCE *>(record.get())) {
            auto g = std::make_shared<GROUP_RESOURCE>();
            static_cast<TVK_RESOURCE &>(*g) = *record;
            g->leaf = RT_SIGNAL;
            m->resource = g;
        } else {
            m->resource = record;
        }
        messages.push_back(std::move(m));
    }
    Broadcast(std::move(messages));
}

// A record that already carries the prefix is skipped, neither converted again nor cached. For the
// others an id X becomes INTERTVK.X before the store, because the cache is keyed by this master's
// form.
void InterTVKClient::LocalizeAndStore(ResList &records)
{
    for (auto &r : records) {
        if (!r || HasPrefix(r->oid))
            continue;
        LocalizeResource(*r, Direction::Local);
        LocalizeLayoutCells(*r);
        // A wall refers to other records by id in these two lists; they are converted too, so that
        // they match the ids those records are shown under.
        if (auto *wall = dynamic_cast<WALL_RESOURCE *>(r.get())) {
            for (auto &p : wall->pro)
                p.oid = ConvertInterId(p.oid, Direction::Local);
            for (auto &l : wall->mdevicelayout)
                l.oid = ConvertInterId(l.oid, Direction::Local);
        }
        CacheResource(r);
    }
}

void InterTVKClient::SyncResourceType(int type)
{
    // Signals are not read ahead. Their roads are given back first, since dropping the entries
    // would lose them.
    if (type == RT_SIGNAL) {
        RemoveCachedResource(RT_SIGNAL, L"");
        DropResourceType(RT_SIGNAL);
        return;
    }
    ResList records;
    // Reset has emptied the cache of these types, so this goes to the joined master; with records
    // still cached, EnumResourceByBatch would answer from them. The records come back converted
    // and stored.
    EnumResourceByBatch(type, L"", false, 2000, false, records);
    if (type == RT_WALL) {
        for (const auto &w : records)
            if (w)
                SyncWallWindows(w->oid);
        SyncWallWindows(L"PREVIEW_ID");
        SyncWallWindows(L"");
    }
    std::list<std::shared_ptr<TVKMSG>> messages;
    for (const auto &r : records) {
        auto m = std::make_shared<MSG_RESOURCE>(MESSAGE_ADD_RESOURCE);
        m->detail = false;
        m->MsgSendLevel = 1;
        m->groupid = RootGroupOf(r->type);
        m->resource = r;
        messages.push_back(std::move(m));
    }
    // Appended behind the walls' own messages, so that a window follows its wall in the list.
    if (type == RT_WALL)
        AppendOpenWindowMessages(messages);
    Broadcast(std::move(messages));
}

// ============================================================== resource operations

std::uint64_t InterTVKClient::EnumResourceByGroup(int type, const std::wstring &group, bool detail,
                                                  ResList &resources, ResList &groups)
{
    if (!client_ || !client_->IsConnected(3))
        return kNotConnected;
    ENUM_RESOURCE_BY_GROUP q;
    q.type = type;
    q.detail = detail;
    q.isPad = false;
    q.groupid = group;
    // The entries of the wanted list (the first of the type and group), by
    // place: the form of each and whether it was read as the last answer's
    // record.
    const TYPED_RESOURCE_LIST_WITH_GROUP *wanted = nullptr;
    std::vector<std::shared_ptr<const std::string>> forms;
    std::vector<char> reused;
    // Offered an entry by place and text, it returns the last answer's record when that entry read
    // exactly the same, or null to have it decoded. For a head of 4 characters and a text of 300,
    // the kept form must be 304 long, begin with the head and end with the text; a different
    // length settles it at once.
    auto reuse = [&](const TYPED_RESOURCE_LIST_WITH_GROUP &l, std::size_t index, std::string_view head,
                     std::string_view text) -> TVK_RESOURCE_PTR {
        // Remembers the first matching list by address, which works because elements of a
        // std::list stay where they are. The loop after the reply picks its list by the same test,
        // so the places noted here fit its entries.
        if (!wanted && l.type == type && (group.empty() || l.groupid == group))
            wanted = &l;
        if (&l != wanted)
            return nullptr;
        // Expects places in ascending order, as a lower index would cut off those already noted. A
        // place passed over keeps a null form.
        forms.resize(index + 1);
        reused.resize(index + 1);
        {
            std::shared_lock<std::shared_mutex> g(lock_);
            if (index < lastEntries_.size() && lastEntries_[index].record) {
                const std::string_view last = *lastEntries_[index].form;
                if (last.size() == head.size() + text.size() && last.substr(0, head.size()) == head &&
                    last.substr(head.size()) == text) {
                    forms[index] = lastEntries_[index].form;
                    reused[index] = 1;
                    return lastEntries_[index].record;
                }
            }
        }
        std::string form;
        form.reserve(head.size() + text.size());
        form.append(head).append(text);
        // Kept even though nothing was reused, so that the next enumeration can compare against
        // it.
        forms[index] = std::make_shared<const std::string>(std::move(form));
        return nullptr;
    };
    // An entry of the text the last answer's entry at its place had is
    // likely read as that record again (the list's type and flag are checked
    // when it is offered): it need not be parsed into the reply's tree.
    auto probe = [&](std::size_t index, std::string_view text) {
        std::shared_lock<std::shared_mutex> g(lock_);
        if (index >= lastEntries_.size() || !lastEntries_[index].record)
            return false;
        const std::string_view last = *lastEntries_[index].form;
        // A form is cut at its first semicolon: of "a;bcd" the text is "bcd".
        const std::size_t head = last.find(';');
        return head != std::string_view::npos && last.substr(head + 1) == text;
    };
    // The last answer's entry at the same place, but its last one (whose
    // text runs on to the reply's end), when the reply goes on with its
    // text: read as one entry then, it is one entry now.
    auto known = [&](std::size_t index, std::string_view rest) -> std::size_t {
        std::shared_lock<std::shared_mutex> g(lock_);
        if (index + 1 >= lastEntries_.size() || !lastEntries_[index].record || !lastEntries_[index].form)
            return 0;
        std::string_view last = *lastEntries_[index].form;
        const std::size_t head = last.find(';');
        if (head == std::string_view::npos)
            return 0;
        // With the form "a;bcd" and a reply going on with "bcd", the result is 3, the length of
        // the entry; 0 means not recognised. Of five kept entries, places 0 to 3 can be recognised
        // this way.
        last.remove_prefix(head + 1);
        return rest.starts_with(last) ? last.size() : 0;
    };
    std::list<TYPED_RESOURCE_LIST_WITH_GROUP> answer;
    wire::Utf8Text block;
    {
        std::lock_guard<std::mutex> g(replyBlockLock_);
        // Moved out under the lock so that two enumerations at once never write into the same
        // block; the second finds none and starts with an empty one.
        block = std::move(replyBlock_);
    }
    // The namespace is spelled out because the plain name would find this member function instead
    // of the free one that sends the request.
    const std::uint64_t r = interlink::EnumResourceByGroup(*client_, q, answer, reuse, probe, &block, known);
    {
        // The largest block up to a bound (a group of some hundred thousand
        // signals gives its block back).
        constexpr std::size_t kKeptBlockBytes = std::size_t(48) << 20;
        std::lock_guard<std::mutex> g(replyBlockLock_);
        // (A block moved out leaves its capacity behind: only one that
        // holds memory counts.)
        const std::size_t kept = replyBlock_.data ? replyBlock_.capacity : 0;
        // With 10 MiB kept, a block of 30 MiB replaces it, while one of 60 MiB is over the 48 MiB
        // bound and is freed on return. A larger block handed back meanwhile by another
        // enumeration stays.
        if (block.data && block.capacity > kept && block.capacity <= kKeptBlockBytes)
            replyBlock_ = std::move(block);
    }
    // Leaves before the kept answer is touched, so the next enumeration can still reuse it.
    if (!CarriesRecords(r))
        return r;
    for (auto &l : answer) {
        if (l.type != type || (!group.empty() && l.groupid != group))
            continue;
        // The records replace what the caller's list held, whereas the groups are added to the end
        // of theirs.
        resources = std::move(l.entries);
        groups.splice(groups.end(), l.groups);
        break;
    }
    // Brings both to the length of the list, so that indexing by place below stays in range even
    // if `reuse` was never called.
    forms.resize(resources.size());
    reused.resize(resources.size());
    // The entries as the list had them, by place (a dropped one stays null).
    std::vector<TVK_RESOURCE_PTR> byPlace(resources.begin(), resources.end());
    std::size_t place = 0;
    // `place` counts on when an entry is erased. With A, B, C and B dropped, byPlace is A, null,
    // C, and C is still looked up at place 2.
    for (auto it = resources.begin(); it != resources.end(); ++place) {
        const TVK_RESOURCE_PTR &p = *it;
        auto *s = p ? dynamic_cast<BASE_SIGNAL_RESOURCE *>(p.get()) : nullptr;
        // Applications are not shown on another master; a record read again
        // was shown before.
        if (!p || (!reused[place] && s && s->output == 18)) {
            byPlace[place].reset();
            it = resources.erase(it);
        } else {
            ++it;
        }
    }
    groups.remove_if([](const TVK_RESOURCE_PTR &p) {
        return !p || (p->type == RT_3RDRESOURCESERVER && HasPrefix(p->oid)); // its own joined systems
    });
    for (auto &g : groups)
        if (!HasPrefix(g->oid))
            LocalizeResource(*g, Direction::Local);
    std::unique_lock<std::shared_mutex> hold(lock_); // once for the whole answer
    std::vector<CachePlace> places;
    places.reserve(resources.size() + groups.size());
    auto store = [&](const TVK_RESOURCE_PTR &record) {
        const std::size_t i = places.size();
        // The n-th record stored is tried against the n-th place of the last answer. An extra
        // record at the front shifts the rest and makes the hints miss; StoreLocked then searches
        // the map, so the result is the same but slower.
        places.push_back(StoreLocked(record, i < lastAnswer_.size() ? &lastAnswer_[i] : nullptr));
    };
    std::vector<EntrySeen> seen(byPlace.size());
    for (std::size_t i = 0; i < byPlace.size(); ++i) {
        const TVK_RESOURCE_PTR &res = byPlace[i];
        if (!res)
            continue;
        // A reused record already has this master's form from the last answer, so it is stored as
        // it is.
        if (!reused[i]) {
            if (HasPrefix(res->oid))
                continue; // shown as it came, not kept
            LocalizeResource(*res, Direction::Local);
        }
        seen[i] = {std::move(forms[i]), res};
        store(res);
    }
    for (auto &grp : groups)
        store(grp);
    // Replaced only after the last store, which still reads the old places, and under the same
    // lock, so that both lists change together for other threads.
    lastAnswer_ = std::move(places);
    lastEntries_ = std::move(seen);
    return r;
}

std::uint64_t InterTVKClient::EnumResourceByBatch(int type, const std::wstring &begin, bool lower, int count,
                                                  bool detail, ResList &out)
{
    if (!begin.empty())
        return kResDBOk; // only the first batch is served
    // Presented types are answered from the cache if it holds a fitting record; otherwise the
    // joined master is asked.
    if (IsPresentedType(type) && CollectResources(type, L"", out, detail))
        return kResDBOk;
    if (!client_ || !client_->IsConnected(3))
        return kNotConnected;
    ENUM_RESOURCE_BY_BATCH q;
    q.type = type;
    q.detail = detail;
    // A negative count is sent as 0, since the cast alone would turn -1 into 4294967295.
    q.count = std::uint32_t(count < 0 ? 0 : count);
    q.lower = lower;
    q.InterSignal = false;
    std::list<TYPED_RESOURCE_LIST> answer;
    const std::uint64_t r = interlink::EnumResourceByBatch(*client_, q, answer);
    if (Status(r) != 0)
        return r;
    for (auto &l : answer) {
        if (l.type != type)
            continue;
        LocalizeAndStore(l.entries);
        // Moves the list nodes without copying, so the caller and the cache share the records.
        out.splice(out.end(), l.entries);
        break;
    }
    return r;
}

std::uint64_t InterTVKClient::QueryResourceByID(ResList &wanted, ResList &found)
{
    if (!client_ || !client_->IsConnected(3))
        return kNotConnected;
    ResList remote;
    for (const auto &w : wanted) {
        auto h = HeaderCopy(*w);
        LocalizeResource(*h, Direction::Remote);
        remote.push_back(h);
    }
    std::list<TYPED_RESOURCE_LIST> answer;
    const std::uint64_t first = QueryResource(*client_, remote, answer);
    std::uint64_t r = first;
    // The first request names the ids in the joined master's form. If it brings no records, the
    // copies are turned back and asked for once more.
    if (!CarriesRecords(r)) {
        for (auto &h : remote)
            LocalizeResource(*h, Direction::Local);
        answer.clear();
        r = QueryResource(*client_, remote, answer);
    }
    if (!CarriesRecords(r))
        return first;
    for (auto &l : answer) {
        LocalizeAndStore(l.entries);
        // Comes after the conversion, because `wanted` holds ids in this master's form. What is
        // left in it was not answered.
        for (const auto &e : l.entries)
            RemoveFirst(wanted, e->oid);
        for (auto &g : l.groups) {
            if (!HasPrefix(g->oid))
                LocalizeResource(*g, Direction::Local);
            CacheResource(g);
        }
        found.splice(found.end(), l.entries);
        found.splice(found.end(), l.groups);
    }
    // The first request's result is returned even when the second one delivered, so `found` shows
    // whether records came.
    return first;
}

// Counts the users of a signal's road. Two captures ask the joined master once: the first stores
// the road with count 1, the second finds it and makes it 2. The first release brings it to 1 and
// keeps the road; the second brings it to 0 and gives the road back.
std::uint64_t InterTVKClient::QueryResourceByIDEx(ResList &wanted, bool capture, ResList &found)
{
    if (!client_ || !client_->IsConnected(3))
        return kNotConnected;
    if (capture) {
        ResList ask;
        {
            // Exclusive although it looks like a search, because the use counts change.
            std::unique_lock<std::shared_mutex> g(lock_);
            for (auto it = wanted.begin(); it != wanted.end();) {
                DbRes *e = *it ? FindEntry(RT_SIGNAL, (*it)->oid) : nullptr;
                if (e && e->road) {
                    ++e->roadUses;
                    found.push_back(e->road);
                    it = wanted.erase(it);
                    continue;
                }
                // A signal not cached here is left in `wanted` and not asked for.
                if (e)
                    ask.push_back(HeaderCopy(**it));
                ++it;
            }
        }
        if (ask.empty())
            return kResDBOk;
        for (auto &h : ask)
            LocalizeResource(*h, Direction::Remote);
        std::list<TYPED_RESOURCE_LIST> answer;
        const std::uint64_t r = GetResBySPath(*client_, ask, answer);
        if (!CarriesRecords(r))
            return r;
        for (auto &l : answer)
            for (auto &rec : l.entries) {
                if (!rec)
                    continue;
                rec->oid = ConvertInterId(rec->oid, Direction::Local);
                found.push_back(rec);
                {
                    std::unique_lock<std::shared_mutex> g(lock_);
                    // Searched for again, as the entry may have gone while the request was under
                    // way without the lock.
                    if (DbRes *e = FindEntry(RT_SIGNAL, rec->oid)) {
                        e->road = rec;
                        ++e->roadUses;
                    }
                }
                RemoveFirst(wanted, rec->oid);
            }
        return r;
    }
    ResList release;
    {
        std::unique_lock<std::shared_mutex> g(lock_);
        for (auto it = wanted.begin(); it != wanted.end();) {
            DbRes *e = *it ? FindEntry(RT_SIGNAL, (*it)->oid) : nullptr;
            if (!e) {
                ++it;
                continue;
            }
            // The count before the decrement decides: 1 means the last user is leaving, and 0 is
            // treated alike without the count going negative.
            const int before = e->roadUses;
            if (e->roadUses > 0)
                --e->roadUses;
            if (e->road) {
                found.push_back(e->road);
                if (before <= 1) {
                    release.push_back(e->road);
                    e->road.reset();
                }
            }
            // A signal known here counts as handled even when it had no road to return.
            it = wanted.erase(it);
        }
    }
    if (release.empty())
        return kResDBOk;
    ResList remote;
    for (const auto &road : release) {
        auto h = HeaderCopy(*road);
        LocalizeResource(*h, Direction::Remote);
        remote.push_back(h);
    }
    // The cache let go of these roads before the request, so a capture arriving meanwhile asks for
    // a new one instead of sharing one being given back.
    return ReleaseResBySPath(*client_, remote);
}

} // namespace interlink
