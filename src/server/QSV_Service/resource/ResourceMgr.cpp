// CTVKResourceMgr: start-up, choice of database, lookups (with the memo of
// window operations) and the use-counted cache (see
// QSV_ResourceMgr/ResourceMgr.h). Changes are in
// ResourceChanges.cpp, keyed data and checks in ResourceData.cpp.
#include "Common_p.h"
#include "ResDBUser_p.h"
#include "least_manager.h"
#include "text_p.h"

#include <QSV_ResourceMgr/SnapshotMgr.h>

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/RecordCopy.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <plexa_os/Log.h>
#include <plexa_os/Paths.h>

#include <algorithm>
#include <climits>
#include <compare>
#include <exception>
#include <cstdint>
#include <atomic>
#include <mutex>
#include <stdexcept>

namespace qsv {

void LinkResourceExports();

namespace res {

const ResDBUser *ViewOf(const INNER_ONLINE_USER_RESOURCE *user) { return ResDBUserView(user); }

// Records may be shared with the database or other readers: a user record
// is replaced by a copy without its password, never changed where it is.
// Only a user record that holds a password is replaced: the records of a
// large enumeration keep their pointers untouched (no count traffic each).
void StripSecretsInPlace(TVK_RESOURCE_PTR &record)
{
    auto *u = dynamic_cast<const USER_RESOURCE *>(record.get());
    if (u && !u->password.empty())
        record = WithoutSecrets(record);
}

void StripSecretsInPlace(TVK_RESOURCE_LIST &list, size_t from = 0)
{
    auto it = list.begin();
    std::advance(it, std::min(from, list.size()));
    for (; it != list.end(); ++it)
        StripSecretsInPlace(*it);
}

void LogLine(bool error, const std::string &text)
{
    plexa::os::Log(error ? plexa::os::LogLevel::Error : plexa::os::LogLevel::Warning, "CTVKResourceMgr: " + text);
}

} // namespace res

using namespace res;

TVK_RESOURCE_PTR WithoutSecrets(const TVK_RESOURCE_PTR &record)
{
    auto *u = dynamic_cast<const USER_RESOURCE *>(record.get());
    if (!u || u->password.empty())
        return record;
    auto copy = std::make_shared<USER_RESOURCE>(*u);
    copy->password.clear();
    return copy;
}

void NormalizeTarvexSignal(SIGNAL_RESOURCE &signal)
{
    if (!EqualsNoCase(signal.model, MORAVIK_TARVEX_MODEL))
        return;
    auto param = [&](const wchar_t *key) -> const std::wstring * {
        auto it = signal.extra.find(key);
        return it == signal.extra.end() ? nullptr : &it->second;
    };
    const std::wstring *kopa = param(L"UseKOPA");
    if (!kopa || *kopa != L"1") {
        signal.model = L"$RTSP-Live555";
        return;
    }
    const std::wstring *kopaType = param(L"Kopa_signal_type");
    if (!kopaType) {
        signal.model = MORAVIK_FESH02_MODEL;
        signal.extra[L"signal_type"] = L"60001";
        return;
    }
    const std::wstring type = kopaType->empty() ? std::wstring(L"16") : *kopaType;
    signal.model = MORAVIK_Multichannel_DOQ_02_MODEL;
    signal.extra[L"signal_type"] = type;
}

TVK_RESOURCE_PTR HandedOut(const TVK_RESOURCE_PTR &record)
{
    auto *signal = dynamic_cast<const SIGNAL_RESOURCE *>(record.get());
    if (!signal)
        return WithoutSecrets(record);
    if (!EqualsNoCase(signal->model, MORAVIK_TARVEX_MODEL))
        return record;
    auto copy = std::make_shared<SIGNAL_RESOURCE>(*signal);
    NormalizeTarvexSignal(*copy);
    return copy;
}

TVKRESULT CombinedResult(const std::list<const RESOURCE_SHARED_PTR_OPRESULT *> &results)
{
    const RESOURCE_SHARED_PTR_OPRESULT *firstFailure = nullptr;
    size_t failed = 0;
    for (auto *r : results) {
        if (r->status != 0) {
            if (!firstFailure)
                firstFailure = r;
            ++failed;
        }
    }
    if (failed == 0)
        return kOk;
    if (failed < results.size())
        return ResCode(kResSomeFailed);
    return firstFailure->Code();
}

// ---- singleton and start-up --------------------------------------------------------

CTVKResourceMgr &CTVKResourceMgr::GetInstance()
{
    static CTVKResourceMgr instance;
    return instance;
}

CTVKResourceMgr::CTVKResourceMgr() : m_incompatibleSet(&LessNoCase), m_ignoreSet(&LessNoCase), m_replaceSet(&LessNoCase)
{}

CTVKResourceMgr::~CTVKResourceMgr() = default;

TVKRESULT CTVKResourceMgr::Start()
{
    LinkResourceExports();
    if (TVKRESULT r = InjectedStartResult(11); (r & 0xFFFFFFFFu) != 0)
        return r;
    return Init(plexa::os::ExecutableDir());
}

TVKRESULT CTVKResourceMgr::Init(const std::filesystem::path &exeDir, const char *databasePath)
{
    // A manager made where an earlier one was reads another file.
    ResourceLookupMemo::ForgetShared();
    if (m_loaded) // prepared once; a second start changes nothing
        return m_main ? kOk : ResCode(kResNoMainDatabase);
    m_loaded = true;
    // After a Stop: the databases of this start only, read afresh.
    m_main.reset();
    m_further.clear();
    {
        std::unique_lock cache(m_cacheLock);
        m_cache.clear();
    }
    m_incompatibleList.clear();
    m_ignoreList.clear();
    m_replaceList.clear();
    m_incompatibleSet.clear();
    m_ignoreSet.clear();
    m_replaceSet.clear();
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(exeDir / "ResDB", ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path &p = it->path();
        if (p.extension() == ".so")
            files.push_back(p);
    }
    std::sort(files.begin(), files.end());
    for (const auto &file : files) {
        CResDBPtr db = LoadResDB(file, databasePath);
        if (!db)
            continue;
        if (db->Id().empty())
            m_main = db; // a later main database replaces an earlier one
        else
            m_further.push_back(db);
    }
    if (!m_main)
        return ResCode(kResNoMainDatabase);
    LoadIncompatibleApps();
    if (!m_ownDelegates) {
        m_ownDelegates = true;
        AddResourceDelegate(
            DelegateKind::Added, RT_3RDRESOURCESERVER,
            std::make_unique<RESOURCEDELEGATE<CTVKResourceMgr>>(this, &CTVKResourceMgr::OnResServerAdded));
        AddResourceDelegate(
            DelegateKind::Modified, RT_3RDRESOURCESERVER,
            std::make_unique<RESOURCEDELEGATE<CTVKResourceMgr>>(this, &CTVKResourceMgr::OnResServerModified));
        AddResourceDelegate(
            DelegateKind::Deleted, RT_3RDRESOURCESERVER,
            std::make_unique<RESOURCEDELEGATE<CTVKResourceMgr>>(this, &CTVKResourceMgr::OnResServerDeleted));
    }
    // Replay the stored records to the "added" delegates.
    for (auto &[type, delegates] : m_delegates[static_cast<int>(DelegateKind::Added)]) {
        TVK_RESOURCE_LIST list;
        auto collect = [&, &type = type](const CResDBPtr &db) {
            if (auto fn = db->Fn<PFN_DllEnumDetailResource>(kDllEnumDetailResource))
                fn(nullptr, type, 26, &list);
        };
        collect(m_main);
        for (auto &db : m_further)
            collect(db);
        for (auto &d : delegates)
            d->Invoke(list);
    }
    return kOk;
}

void CTVKResourceMgr::Stop()
{
    ResourceLookupMemo::ForgetShared();
    for (auto &db : m_further)
        db->Unload();
    if (m_main)
        m_main->Unload();
    m_loaded = false; // a later Init loads the databases anew
}

CResDBPtr CTVKResourceMgr::GetResDBForID(const std::wstring &id) const
{
    for (const auto &db : m_further) {
        if (!db->Id().empty() && StartsNoCase(id, db->Id()))
            return db;
    }
    return m_main;
}

bool CTVKResourceMgr::FindResDBByID(const std::wstring &id, CResDBPtr &out) const
{
    bool found = false;
    for (const auto &db : m_further) {
        if (EqualNoCase(db->Id(), id)) {
            out = db;
            found = true;
        }
    }
    return found;
}

// ---- lookups ------------------------------------------------------------------------

namespace {

// Everything that changes what a database lookup answers.
struct LookupMemoKey {
    std::uintptr_t manager = 0;
    int type = 0;
    std::wstring id;
    int queryOption = 0;
    bool sharedMode = false;
    bool matchName = false;
    auto operator<=>(const LookupMemoKey &) const = default;
};

// The scopes of one thread: how deep they are nested and what they read
// (null: the database has no such record).
struct LookupMemoState {
    int depth = 0;
    std::map<LookupMemoKey, TVK_RESOURCE_PTR> answers;
};

LookupMemoState &LookupMemo()
{
    thread_local LookupMemoState state;
    return state;
}

// Changes begun or ended so far, through any manager.
std::atomic<std::uint64_t> g_lookupChanges{0};

// What the scopes of all threads read from main databases (null: no such
// record).
SharedAnswers<LookupMemoKey, TVK_RESOURCE_PTR> &SharedRecords()
{
    static SharedAnswers<LookupMemoKey, TVK_RESOURCE_PTR> shared;
    return shared;
}

// The sink a database's paged read hands its pages to: each page goes to
// handOn; what handOn throws is kept in `failed` for the caller to throw
// again, and the read stops there.
template <typename HandOn>
ResDBPageSink KeepingFailure(HandOn &handOn, std::exception_ptr &failed)
{
    return [&handOn, &failed](TVK_RESOURCE_LIST &records) {
        try {
            handOn(records);
            return true;
        } catch (...) {
            failed = std::current_exception();
            return false;
        }
    };
}

// A database's failed read of a group's members, unless the database knows
// no such group (it answers that as a failure too): a group another
// database holds, or none does, lists nothing from this one, as before.
// Asked only once a read has failed.
TVKRESULT GroupReadFailure(const CResDBPtr &db, const std::wstring &groupId, TVKRESULT read)
{
    if (!ResultFailed(read))
        return read;
    auto leaf = db->Fn<PFN_DllGetLeafResType>(kDllGetLeafResType);
    return leaf && leaf(nullptr, &groupId) == 0 ? kOk : read;
}

} // namespace

ResourceLookupMemo::ResourceLookupMemo() { ++LookupMemo().depth; }

ResourceLookupMemo::~ResourceLookupMemo()
{
    LookupMemoState &memo = LookupMemo();
    if (--memo.depth == 0)
        memo.answers.clear();
}

bool ResourceLookupMemo::Active() { return LookupMemo().depth > 0; }

void ResourceLookupMemo::Forget() { LookupMemo().answers.clear(); }

void ResourceLookupMemo::ForgetShared() { g_lookupChanges.fetch_add(1); }

std::uint64_t res::SharedLookupChanges() { return g_lookupChanges.load(); }

TVK_RESOURCE_PTR CTVKResourceMgr::ReleaseUse(int type, const std::wstring &id, bool countUse, bool &handled)
{
    std::set<std::uint32_t> channels;
    std::wstring remoteUrl;
    bool hasUrl = false;
    TVK_RESOURCE_PTR answer;
    {
        std::unique_lock lock(m_cacheLock);
        auto it = m_cache.find(id);
        if (it == m_cache.end()) {
            handled = false;
            return nullptr;
        }
        handled = true;
        CacheEntry &entry = it->second;
        int uses = entry.uses.load();
        if (countUse && uses > 0)
            entry.uses.store(--uses);
        // The count stays in the entry. Other threads may be reading the
        // cached record, so "refs" goes into a copy that replaces it.
        if (auto *sig = dynamic_cast<const SIGNAL_RESOURCE *>(entry.record.get())) {
            auto copy = std::make_shared<SIGNAL_RESOURCE>(*sig);
            copy->extra[L"refs"] = std::to_wstring(uses);
            entry.record = copy;
        }
        if (uses == 0) {
            const size_t n = std::wstring_view(INTER_SYSTEM_PREFIX).size();
            const std::wstring origin = entry.record->oid.size() > n ? entry.record->oid.substr(n) : std::wstring();
            if (CResDBPtr db = GetResDBForID(origin)) {
                auto rec = db->QueryOneResource(origin, type, false, 0, 0, false);
                if (auto *sig = dynamic_cast<const SIGNAL_RESOURCE *>(rec.get())) {
                    if (auto c = sig->extra.find(L"channel"); c != sig->extra.end()) {
                        try {
                            channels.insert(static_cast<std::uint32_t>(std::stoul(c->second)));
                        } catch (...) {}
                    }
                    if (auto u = sig->extra.find(L"RemoteUrl"); u != sig->extra.end()) {
                        remoteUrl = u->second;
                        hasUrl = true;
                    }
                }
            }
        }
        answer = entry.record;
        if (!channels.empty())
            m_cache.erase(it);
    }
    if (!channels.empty() && m_closeWindows)
        m_closeWindows(channels);
    if (hasUrl && m_releaseStream)
        m_releaseStream(remoteUrl);
    return answer;
}

TVK_RESOURCE_PTR CTVKResourceMgr::FindResource(int type, const std::wstring &id, int queryOption, bool countUse,
                                               bool sharedMode, bool cacheOnly, bool matchName, TVKRESULT *readFailure)
{
    if (readFailure)
        *readFailure = kOk;
    try {
        if (sharedMode) {
            std::shared_lock lock(m_cacheLock);
            auto it = m_cache.find(id);
            if (it == m_cache.end()) {
                it = std::find_if(m_cache.begin(), m_cache.end(), [&](const auto &e) {
                    const auto &r = e.second.record;
                    return matchName ? r->name == id : std::to_wstring(r->kvmID) == id;
                });
            }
            if (it != m_cache.end()) {
                if (countUse)
                    it->second.uses.fetch_add(1);
                return HandedOut(it->second.record);
            }
        } else {
            bool handled = false;
            auto r = ReleaseUse(type, id, countUse, handled);
            if (handled)
                return HandedOut(r);
        }
        if (cacheOnly)
            return nullptr;
        if (IsLastId(id))
            return type == RT_MODE ? CTVKSnapshotMgr::GetInstance().GetSnapshotMode() : nullptr;
        // Outside resource servers live in the main database, whatever
        // further database their id names.
        CResDBPtr db = type == RT_3RDRESOURCESERVER ? m_main : GetResDBForID(id);
        if (!db)
            return nullptr;
        // A read that failed (not one that found nothing) is told to the
        // caller and kept nowhere: "not found" would outlive the failure.
        bool readFailed = false;
        auto read = [&] {
            TVK_RESOURCE_PTR out;
            const TVKRESULT r = db->QueryOneResource(id, type, queryOption != 0, countUse, sharedMode, matchName, out);
            if (!out && ResultFailed(r) && ResultStatus(r) != kResNotFound) {
                readFailed = true;
                if (readFailure)
                    *readFailure = r;
            }
            return HandedOut(out);
        };
        LookupMemoState &memo = LookupMemo();
        if (countUse || memo.depth == 0)
            return read();
        LookupMemoKey key{reinterpret_cast<std::uintptr_t>(this), type, id, queryOption, sharedMode, matchName};
        if (auto it = memo.answers.find(key); it != memo.answers.end())
            return it->second ? CopyOfResource(*it->second) : nullptr;
        // The walls' window records change with every window operation.
        const bool shareable = db == m_main && type != RT_TEMP_WINDOWS;
        const std::uint64_t changes = SharedLookupChanges();
        std::optional<TVK_RESOURCE_PTR> shared = shareable ? SharedRecords().Find(key, changes) : std::nullopt;
        TVK_RESOURCE_PTR record;
        TVK_RESOURCE_PTR kept;
        if (shared) {
            kept = *shared;
            record = kept ? CopyOfResource(*kept) : nullptr;
        } else {
            record = read();
            if (readFailed)
                return nullptr;
            // Kept as a copy of its own: the caller may change `record`.
            kept = record ? CopyOfResource(*record) : nullptr;
            if (record && !kept)
                return record;
            if (shareable)
                SharedRecords().Keep(key, changes, kept);
        }
        memo.answers.emplace(std::move(key), std::move(kept));
        return record;
    } catch (...) {
        if (readFailure)
            *readFailure = ResCode(kResPreset);
        return nullptr;
    }
}

TVKRESULT CTVKResourceMgr::QueryResourceByName(int type, TVK_RESOURCE_LIST &templates, TVK_RESOURCE_LIST &found,
                                               int option, const INNER_ONLINE_USER_RESOURCE *requester)
{
    if (!m_main)
        return ResCode(kResNoMainDatabase);
    auto view = ViewOf(requester);
    TVKRESULT r = kOk;
    const size_t before = found.size();
    auto ask = [&](const CResDBPtr &db) {
        if (auto fn = db->Fn<PFN_DllQueryResource>(kDllQueryResourceByName))
            r = fn(nullptr, view, type, option != 0, &templates, &found);
    };
    ask(m_main);
    for (auto &db : m_further) {
        if (templates.empty())
            break;
        ask(db);
    }
    StripSecretsInPlace(found, before);
    return r;
}

TVK_RESOURCE_PTR CTVKResourceMgr::FindResourceByName(int type, const std::wstring &name)
{
    try {
        TVK_RESOURCE_LIST templates{std::make_shared<TVK_RESOURCE>(L"", type, name, 0)};
        TVK_RESOURCE_LIST found;
        QueryResourceByName(type, templates, found, 1, nullptr);
        return found.empty() ? nullptr : found.front();
    } catch (...) {
        return nullptr;
    }
}

bool CTVKResourceMgr::GetUserPasswordHash(const std::wstring &userName, std::wstring &hash)
{
    if (!m_main)
        return false;
    try {
        TVK_RESOURCE_LIST templates{std::make_shared<TVK_RESOURCE>(L"", RT_USER, userName, 0)};
        TVK_RESOURCE_LIST found;
        if (auto fn = m_main->Fn<PFN_DllQueryResource>(kDllQueryResourceByName))
            fn(nullptr, nullptr, RT_USER, true, &templates, &found);
        for (auto &r : found) {
            if (auto *u = dynamic_cast<const USER_RESOURCE *>(r.get())) {
                hash = u->password;
                return true;
            }
        }
    } catch (...) {}
    return false;
}

TVKRESULT CTVKResourceMgr::QueryResources(const INNER_ONLINE_USER_RESOURCE *requester, int type,
                                          const TVK_RESOURCE_LIST &templates, OPRESULT_LIST &results,
                                          TVK_RESOURCE_LIST &found, int option, TVKRESULT *unread)
{
    if (templates.empty())
        return kOk;
    std::list<const RESOURCE_SHARED_PTR_OPRESULT *> mine;
    auto addResult = [&](std::uint32_t status, TVK_RESOURCE_PTR record) {
        auto r = std::make_unique<RESOURCE_SHARED_PTR_OPRESULT>();
        r->status = status;
        r->record = std::move(record);
        mine.push_back(r.get());
        results.push_back(std::move(r));
    };
    TVK_RESOURCE_LIST local, byName;
    std::vector<std::pair<CResDBPtr, TVK_RESOURCE_LIST>> groups;
    auto groupOf = [&](const CResDBPtr &db) -> TVK_RESOURCE_LIST & {
        for (auto &g : groups)
            if (g.first == db)
                return g.second;
        groups.emplace_back(db, TVK_RESOURCE_LIST{});
        return groups.back().second;
    };
    for (const auto &t : templates) {
        if (!t)
            continue;
        if (t->type == 0) {
            addResult(kResOk, t);
        } else if (!t->oid.empty() && IsInterSystemId(t->oid)) {
            if (auto r = FindResource(type, t->oid, 1, false, true, false, false))
                local.push_back(r);
            else if (auto db = GetResDBForID(t->oid))
                groupOf(db).push_back(t);
        } else if (!t->oid.empty() && IsLastId(t->oid)) {
            if (type == RT_MODE) {
                if (auto m = CTVKSnapshotMgr::GetInstance().GetSnapshotMode())
                    local.push_back(m);
            }
        } else if (!t->oid.empty()) {
            auto db = t->type == RT_3RDRESOURCESERVER ? m_main : GetResDBForID(t->oid);
            if (db)
                groupOf(db).push_back(t);
            else
                addResult(kResNotFound, t);
        } else if (!t->name.empty()) {
            byName.push_back(t);
        } else {
            addResult(kResInvalidRequest, t);
        }
    }
    auto report = [&] {
        for (auto &r : local) {
            auto safe = WithoutSecrets(r);
            addResult(kResOk, safe);
            found.push_back(safe);
        }
    };
    // A template a read failed on is answered that failure: "not found"
    // would tell the caller that nothing is stored under it.
    TVKRESULT firstUnread = kOk;
    auto missing = [&](TVKRESULT read) {
        KeepFirstFailure(firstUnread, read);
        return ResultFailed(read) ? ResultStatus(read) : std::uint32_t{kResNotFound};
    };
    const TVKRESULT byNameRead = byName.empty() ? kOk : QueryResourceByName(type, byName, local, option, requester);
    report();
    for (auto &t : byName)
        addResult(missing(byNameRead), t);
    auto view = ViewOf(requester);
    for (auto &[db, group] : groups) {
        local.clear();
        const TVKRESULT read = db->QueryResourceByID(type, option != 0, 0, 1, group, local, view, false);
        report();
        // The database takes the templates it resolved out of the list.
        for (auto &t : group) {
            const bool resolved = std::any_of(found.begin(), found.end(),
                                              [&](const TVK_RESOURCE_PTR &f) { return f && f->oid == t->oid; });
            if (!resolved)
                addResult(missing(read), t);
        }
    }
    if (unread)
        *unread = firstUnread;
    return CombinedResult(mine);
}

TVKRESULT CTVKResourceMgr::EndOfRead(const INNER_ONLINE_USER_RESOURCE *requester, TVK_RESOURCE_LIST &out,
                                     size_t before, TVKRESULT failed)
{
    if (ResultFailed(failed)) {
        out.resize(before);
        return failed;
    }
    if (const TVKRESULT right = DropWallsOutsideRight(requester, out, before); ResultFailed(right)) {
        out.resize(before);
        return right;
    }
    StripSecretsInPlace(out, before);
    return kOk;
}

TVKRESULT CTVKResourceMgr::EnumResource(const INNER_ONLINE_USER_RESOURCE *requester, int type, TVK_RESOURCE_LIST &out,
                                        int flags)
{
    if (!m_main)
        return kOk;
    auto view = ViewOf(requester);
    const size_t before = out.size();
    // A database that cannot read the type fails the list: the records
    // read so far are taken back, never answered as the whole list.
    TVKRESULT failed = kOk;
    auto ask = [&](const CResDBPtr &db) {
        if (failed != kOk)
            return;
        if (auto fn = db->Fn<PFN_DllEnumResource>(kDllEnumResource))
            if (const ResDBResult r = fn(nullptr, view, type, flags != 0, &out); (r & 0xFFFFFFFFu) != 0)
                failed = r;
    };
    ask(m_main);
    for (auto &db : m_further)
        ask(db);
    return EndOfRead(requester, out, before, failed);
}

std::shared_ptr<const TVK_RESOURCE_LIST> CTVKResourceMgr::EnumResourceShared(const INNER_ONLINE_USER_RESOURCE *requester,
                                                                              int type, TVKRESULT *result)
{
    if (result)
        *result = kOk;
    // The count is taken before the read: a change that begins after it
    // moves it past the count the list is kept under, which no later
    // request then finds.
    const std::uint64_t changes = SharedLookupChanges();
    const bool shareable =
        m_main && type != RT_WALL && std::none_of(m_further.begin(), m_further.end(), [](const CResDBPtr &db) {
            return db->Fn<PFN_DllEnumResource>(kDllEnumResource) != nullptr;
        });
    SharedEnumKey key;
    if (shareable) {
        key.type = type;
        if (requester) {
            key.user = requester->oid;
            key.scenes = requester->idSet2;
        }
        std::lock_guard lock(m_sharedEnumLock);
        auto it = m_sharedEnums.find(key);
        if (it != m_sharedEnums.end() && it->second.changes == changes)
            return it->second.records;
    }
    auto records = std::make_shared<TVK_RESOURCE_LIST>();
    m_sharedEnumReads.fetch_add(1);
    const TVKRESULT read = EnumResource(requester, type, *records, 1);
    std::shared_ptr<const TVK_RESOURCE_LIST> list = std::move(records);
    if ((read & 0xFFFFFFFFu) != 0) {
        // A failed read is never kept: the next request reads again.
        if (result)
            *result = read;
        return list;
    }
    if (shareable) {
        // A few requesters' lists at most are kept; a table of many
        // requesters' starts over.
        constexpr std::size_t kMostLists = 256;
        std::lock_guard lock(m_sharedEnumLock);
        if (m_sharedEnums.size() >= kMostLists)
            m_sharedEnums.clear();
        m_sharedEnums.insert_or_assign(std::move(key), SharedEnumList{changes, list});
    }
    return list;
}

TVKRESULT CTVKResourceMgr::EnumResourceInPages(const INNER_ONLINE_USER_RESOURCE *requester, int type, bool detail,
                                               std::size_t pageRecords, const TypePageFn &page)
{
    if (!m_main)
        return kOk;
    auto view = ViewOf(requester);
    // What the whole list of EnumResource goes through, a page at a time.
    auto handOn = [&](TVK_RESOURCE_LIST &records) {
        if (ResultFailed(DropWallsOutsideRight(requester, records)))
            throw std::runtime_error("the requester's wall right could not be read");
        for (auto &r : records)
            StripSecretsInPlace(r);
        if (!records.empty())
            page(records);
    };
    // What fails in `page` fails the caller's answer: the plug-in takes
    // every exception of its calls for a failed read, and a list cut short
    // would go out as whole.
    std::exception_ptr failed;
    const ResDBPageSink sink = KeepingFailure(handOn, failed);
    // A database that cannot read the type fails the list (the pages
    // handed on so far go out only inside a failed answer).
    TVKRESULT unread = kOk;
    auto ask = [&](const CResDBPtr &db) {
        if (unread != kOk)
            return;
        ResDBResult r = 0;
        if (auto fn = db->Fn<PFN_DllEnumResourceInPages>(kDllEnumResourceInPages)) {
            r = fn(nullptr, view, type, detail, pageRecords, &sink);
            if (failed)
                std::rethrow_exception(failed);
        } else if (auto whole = db->Fn<PFN_DllEnumResource>(kDllEnumResource)) {
            TVK_RESOURCE_LIST records;
            r = whole(nullptr, view, type, detail, &records);
            if ((r & 0xFFFFFFFFu) == 0)
                handOn(records);
        }
        if ((r & 0xFFFFFFFFu) != 0)
            unread = r;
    };
    ask(m_main);
    for (auto &db : m_further)
        ask(db);
    return unread;
}

TVKRESULT CTVKResourceMgr::EnumDetailResource(int type, TVK_RESOURCE_LIST &out)
{
    if (!m_main)
        return kOk;
    const size_t before = out.size();
    // A database that cannot read the type fails the list, as EnumResource.
    TVKRESULT failed = kOk;
    auto ask = [&](const CResDBPtr &db) {
        if (ResultFailed(failed))
            return;
        if (auto fn = db->Fn<PFN_DllEnumDetailResource>(kDllEnumDetailResource))
            KeepFirstFailure(failed, fn(nullptr, type, 0, &out));
    };
    ask(m_main);
    for (auto &db : m_further)
        ask(db);
    return EndOfRead(nullptr, out, before, failed);
}

TVKRESULT CTVKResourceMgr::EnumResourceByBatch(const INNER_ONLINE_USER_RESOURCE *requester, int type,
                                               const std::wstring &anchor, bool backward, std::uint32_t count,
                                               bool detail, bool interSystems, TVK_RESOURCE_LIST &out)
{
    if (!m_main)
        return kOk;
    auto view = ViewOf(requester);
    const size_t before = out.size();
    const int pageSize = static_cast<int>(std::min<std::uint32_t>(count, INT_MAX));
    // A database that cannot read the page fails it: a short page would
    // tell the client it has reached the end of the type. A further
    // database that pages only some types (the joined systems' link pages
    // the five it presents) answers any other one "not a paged type": it
    // holds no record of that type, which is no failure of the page.
    constexpr TVKRESULT kNotPagedType = (TVKRESULT(0x40001) << 32) | 0x1001;
    TVKRESULT failed = kOk;
    auto ask = [&](const CResDBPtr &db, bool further) {
        if (ResultFailed(failed))
            return;
        if (auto fn = db->Fn<PFN_DllEnumResourceByBatch>(kDllEnumResourceByBatch)) {
            const TVKRESULT r = fn(nullptr, view, type, &anchor, backward, pageSize, detail, &out);
            if (!(further && r == kNotPagedType))
                KeepFirstFailure(failed, r);
        }
    };
    static const std::wstring kJoined = L"INTERTVK.";
    for (auto &db : m_further) {
        if (!interSystems && StartsNoCase(db->Id(), kJoined))
            continue;
        ask(db, true);
    }
    ask(m_main, false);
    return EndOfRead(requester, out, before, failed);
}

TVKRESULT CTVKResourceMgr::EnumResourceByGroup(const INNER_ONLINE_USER_RESOURCE *requester, const std::wstring &groupId,
                                               TVK_RESOURCE_LIST &records, int &leafType, TVK_RESOURCE_LIST &groups,
                                               bool detail)
{
    if (!m_main)
        return kOk;
    auto view = ViewOf(requester);
    const size_t before = records.size();
    const size_t groupsBefore = groups.size();
    // A database that cannot read the group fails its list: what was read
    // of it is taken back, never answered as the whole group.
    TVKRESULT failed = kOk;
    if (auto fn = m_main->Fn<PFN_DllEnumResourceByGroup>(kDllEnumResourceByGroup))
        KeepFirstFailure(failed, GroupReadFailure(m_main, groupId,
                                                  fn(nullptr, view, &groupId, detail, &leafType, &records, &groups)));
    for (auto &db : m_further) {
        if (ResultFailed(failed))
            break;
        auto fn = db->Fn<PFN_DllEnumResourceByGroup>(kDllEnumResourceByGroup);
        if (!fn)
            continue;
        TVK_RESOURCE_LIST r, g;
        int local = 0;
        KeepFirstFailure(failed, GroupReadFailure(db, groupId, fn(nullptr, view, &groupId, detail, &local, &r, &g)));
        if (leafType == 0)
            leafType = local;
        if (local != leafType)
            continue;
        records.splice(records.end(), r);
        groups.splice(groups.end(), g);
    }
    if (ResultFailed(failed))
        groups.resize(groupsBefore);
    if (const TVKRESULT end = EndOfRead(requester, records, before, failed); ResultFailed(end))
        return end;
    // The snapshot's "last mode" rows of the mode root group, after the
    // databases' records as the paged read hands them on.
    CTVKSnapshotMgr::GetInstance().GetResource(groupId, records, leafType, detail);
    return kOk;
}

TVKRESULT CTVKResourceMgr::EnumResourceByGroupInPages(const INNER_ONLINE_USER_RESOURCE *requester,
                                                      const std::wstring &groupId, int &leafType,
                                                      TVK_RESOURCE_LIST &groups, bool detail, std::size_t pageRecords,
                                                      const RecordPageFn &page)
{
    if (!m_main)
        return kOk;
    auto view = ViewOf(requester);
    // What the whole list of EnumResourceByGroup goes through, a page at a time.
    auto handOn = [&](TVK_RESOURCE_LIST &records) {
        if (ResultFailed(DropWallsOutsideRight(requester, records)))
            throw std::runtime_error("the requester's wall right could not be read");
        for (auto &r : records)
            StripSecretsInPlace(r);
        if (!records.empty())
            page(records, leafType);
    };
    // What fails in `page` fails the caller's answer: the plug-in, which
    // takes every exception of its calls for a failed read, never sees it
    // (a list cut short would go out as whole).
    std::exception_ptr failed;
    const ResDBPageSink sink = KeepingFailure(handOn, failed);
    // A database that cannot read the group fails the list (the pages
    // handed on so far go out only inside a failed answer).
    TVKRESULT unread = kOk;
    if (auto fn = m_main->Fn<PFN_DllEnumResourceByGroupInPages>(kDllEnumResourceByGroupInPages)) {
        KeepFirstFailure(unread,
                         GroupReadFailure(m_main, groupId,
                                          fn(nullptr, view, &groupId, detail, &leafType, pageRecords, &sink, &groups)));
        if (failed)
            std::rethrow_exception(failed);
    } else if (auto whole = m_main->Fn<PFN_DllEnumResourceByGroup>(kDllEnumResourceByGroup)) {
        TVK_RESOURCE_LIST records;
        KeepFirstFailure(
            unread,
            GroupReadFailure(m_main, groupId, whole(nullptr, view, &groupId, detail, &leafType, &records, &groups)));
        if (!ResultFailed(unread))
            handOn(records);
    }
    if (ResultFailed(unread))
        return unread;
    for (auto &db : m_further) {
        auto fn = db->Fn<PFN_DllEnumResourceByGroup>(kDllEnumResourceByGroup);
        if (!fn)
            continue;
        TVK_RESOURCE_LIST r, g;
        int local = 0;
        KeepFirstFailure(unread, GroupReadFailure(db, groupId, fn(nullptr, view, &groupId, detail, &local, &r, &g)));
        if (ResultFailed(unread))
            return unread;
        if (leafType == 0)
            leafType = local;
        if (local != leafType)
            continue;
        handOn(r);
        groups.splice(groups.end(), g);
    }
    TVK_RESOURCE_LIST last;
    CTVKSnapshotMgr::GetInstance().GetResource(groupId, last, leafType, detail);
    if (!last.empty())
        page(last, leafType);
    return kOk;
}

TVK_RESOURCE_PTR CTVKResourceMgr::SearchResource(int type, ResDBMatchFn match, const void *criteria)
{
    if (!m_main)
        return nullptr;
    TVK_RESOURCE_PTR out;
    auto ask = [&](const CResDBPtr &db) {
        if (auto fn = db->Fn<PFN_DllSearchResource>(kDllSearchResource))
            fn(match, criteria, type, &out);
        return out != nullptr;
    };
    if (!ask(m_main))
        for (auto &db : m_further)
            if (ask(db))
                break;
    StripSecretsInPlace(out);
    return out;
}

void CTVKResourceMgr::SearchResourceByName(const INNER_ONLINE_USER_RESOURCE *requester, int a, int type, int mode,
                                           const std::list<std::wstring> &names, SEARCH_RESOURCE_LIST &hits, bool flag)
{
    if (names.empty() || !m_main)
        return;
    auto view = ViewOf(requester);
    m_main->SearchResourceByName(view, a, type, mode, flag, names, hits);
    for (auto &db : m_further)
        db->SearchResourceByName(view, a, type, mode, flag, names, hits);
    for (auto &h : hits)
        if (h)
            StripSecretsInPlace(h->resource);
}

// ---- cache ----------------------------------------------------------------------------

void CTVKResourceMgr::CacheResources(TVK_RESOURCE_LIST &list, bool counted)
{
    // The linked systems' records are asked before any database answer; the
    // answers the threads share are forgotten only when the cache changes
    // (window operations sweep it every time, mostly finding nothing to do).
    ChangeForgetsLookups forget(false);
    bool changed = false;
    std::unique_lock lock(m_cacheLock);
    for (auto it = list.begin(); it != list.end();) {
        if (!*it) {
            ++it;
            continue;
        }
        auto found = m_cache.find((*it)->oid);
        if (found == m_cache.end()) {
            m_cache.emplace(std::piecewise_construct, std::forward_as_tuple((*it)->oid),
                            std::forward_as_tuple(*it, counted ? 1 : 0));
            changed = true;
            ++it;
        } else if (!counted) {
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    if (changed)
        ResourceLookupMemo::ForgetShared();
}

void CTVKResourceMgr::SweepRemoteCache(TVK_RESOURCE_LIST &removed)
{
    ChangeForgetsLookups forget(false); // as CacheResources
    const size_t before = removed.size();
    std::unique_lock lock(m_cacheLock);
    const size_t n = std::wstring_view(INTER_SYSTEM_PREFIX).size();
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        if (it->second.uses.load() != 0) {
            ++it;
            continue;
        }
        const std::wstring &oid = it->second.record->oid;
        const std::wstring origin = oid.size() > n ? oid.substr(n) : std::wstring();
        CResDBPtr db = GetResDBForID(origin);
        if (db && db->QueryOneResource(origin, RT_SIGNAL, false, 0, 0, false)) {
            ++it;
            continue;
        }
        removed.push_back(it->second.record);
        it = m_cache.erase(it);
    }
    if (removed.size() != before)
        ResourceLookupMemo::ForgetShared();
}

void CTVKResourceMgr::PreloadLinkResources(const std::list<WND_SPATH_NODE> &road)
{
    auto preload = [this](int type, const std::wstring &id) {
        if (IsInterSystemId(id))
            FindResource(type, id);
    };
    for (const auto &node : road) {
        preload(node.src.type, node.src.oid);
        preload(node.dest.type, node.dest.oid);
        for (const auto &hop : node.routing)
            preload(hop.type, hop.oid);
    }
}

int CTVKResourceMgr::CachedUses(const std::wstring &id) const
{
    std::shared_lock lock(m_cacheLock);
    auto it = m_cache.find(id);
    return it == m_cache.end() ? -1 : it->second.uses.load();
}

bool CTVKResourceMgr::LocksFree() const
{
    if (!m_cacheLock.try_lock())
        return false;
    m_cacheLock.unlock();
    if (!m_mdeviceLock.try_lock())
        return false;
    m_mdeviceLock.unlock();
    return true;
}

void CTVKResourceMgr::SetChannelWindowCloser(std::function<void(const std::set<std::uint32_t> &)> fn)
{
    m_closeWindows = std::move(fn);
}

void CTVKResourceMgr::SetStreamReleaser(std::function<void(const std::wstring &)> fn)
{
    m_releaseStream = std::move(fn);
}

void CTVKResourceMgr::SetMatrixScriptSink(MatrixScriptSink fn)
{
    m_matrixScriptSink = std::move(fn);
}

void CTVKResourceMgr::SetWallParamSink(std::function<void(const std::wstring &, const std::wstring &)> fn)
{
    m_wallParamSink = std::move(fn);
}

void CTVKResourceMgr::SetMessageSink(std::function<void(std::shared_ptr<TVKMSG>)> sink) { m_sink = std::move(sink); }

void CTVKResourceMgr::SetLocalAddressProvider(std::function<std::vector<std::string>()> provider)
{
    m_localAddresses = std::move(provider);
}

void CTVKResourceMgr::SetCommandPortProvider(std::function<std::set<int>()> provider)
{
    m_commandPorts = std::move(provider);
}

// ---- the host's early lookup forms ----------------------------------------------------

std::shared_ptr<TVK_RESOURCE> CTVKResourceMgr::Lookup(int type, const std::wstring &id, int detail, int switchA,
                                                      int switchB)
{
    return FindResource(type, id, detail, switchA != 0, switchB != 0, false, false);
}

TVKRESULT CTVKResourceMgr::SearchByRecords(int type, const std::list<std::shared_ptr<TVK_RESOURCE>> &wanted,
                                           std::list<std::shared_ptr<TVK_RESOURCE>> &found, int flag)
{
    OPRESULT_LIST results;
    return QueryResources(nullptr, type, wanted, results, found, flag);
}

TVKRESULT CTVKResourceMgr::EnumByType(int type, std::list<std::shared_ptr<TVK_RESOURCE>> &out)
{
    return EnumResource(nullptr, type, out, 0);
}

} // namespace qsv
