// The same-work floor of the round trip's worker rows (see SameWorkServer.h).
#include "SameWorkServer.h"
#include "EchoFraming.h"
#include "EpollLoops.h"

#include "result_codes.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_ResourceRecords/Response.h>
#include <QSV_ResourceRecords/ResourceXml.h>
#include <QSV_Wire/Packet.h>
#include <QSV_Wire/StreamBuffer.h>

#include <pugixml.hpp>
#include <sqlite3.h>

#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace bench {

namespace same_work {

using Answer = CmdResultDetail<std::list<std::unique_ptr<TYPED_RESOURCE_LIST>>>;

constexpr int kOutputIpVideo = 3;

// A worker that has just answered watches the queue for a short while before
// it sleeps, at most two at a time (the master's command pool does the
// same): a closed-loop client's next request then finds a worker awake
// instead of waiting for the scheduler to wake one.
constexpr int kMaxSpinners = 2;
constexpr std::chrono::microseconds kSpinFor{150};

// The master's list leaves out its built-in entries (ids holding this mark).
bool HasDefaultMark(const std::wstring &oid) { return oid.find(L"TVK_DEFAULT") != std::wstring::npos; }

// The master store's statements for a caller with every right.
constexpr const char *kListSql = "SELECT *  FROM RT_SIGNAL ORDER BY NAME_KEY;";
constexpr const char *kMatricesSql = "SELECT * FROM RT_MATRIX ORDER BY NAME COLLATE StrCmpLogical;";
constexpr const char *kDetailSql = "SELECT * FROM RT_SIGNAL WHERE  OID = ? OR UINTID = ?;";

std::wstring Wide(const unsigned char *utf8, int bytes)
{
    std::wstring out;
    out.reserve(std::size_t(bytes));
    for (int i = 0; i < bytes;) {
        const unsigned char c = utf8[i];
        char32_t cp = c;
        int n = 1;
        if (c >= 0xF0 && i + 3 < bytes) {
            cp = (c & 0x07u) << 18 | (utf8[i + 1] & 0x3Fu) << 12 | (utf8[i + 2] & 0x3Fu) << 6 | (utf8[i + 3] & 0x3Fu);
            n = 4;
        } else if (c >= 0xE0 && i + 2 < bytes) {
            cp = (c & 0x0Fu) << 12 | (utf8[i + 1] & 0x3Fu) << 6 | (utf8[i + 2] & 0x3Fu);
            n = 3;
        } else if (c >= 0xC0 && i + 1 < bytes) {
            cp = (c & 0x1Fu) << 6 | (utf8[i + 1] & 0x3Fu);
            n = 2;
        }
        out += wchar_t(cp);
        i += n;
    }
    return out;
}

std::wstring TextAt(sqlite3_stmt *q, int col)
{
    const unsigned char *t = sqlite3_column_text(q, col);
    return t ? Wide(t, sqlite3_column_bytes(q, col)) : std::wstring();
}

std::string_view Utf8At(sqlite3_stmt *q, int col)
{
    const unsigned char *t = sqlite3_column_text(q, col);
    return t ? std::string_view(reinterpret_cast<const char *>(t), std::size_t(sqlite3_column_bytes(q, col)))
             : std::string_view();
}

bool FlagAt(sqlite3_stmt *q, int col)
{
    const std::string_view v = Utf8At(q, col);
    if (v == "true")
        return true;
    if (v == "false")
        return false;
    const std::wstring w = Wide(reinterpret_cast<const unsigned char *>(v.data()), int(v.size()));
    return Str2Bool(w.c_str());
}

int IntOr(sqlite3_stmt *q, int col, int otherwise)
{
    return col < 0 || sqlite3_column_type(q, col) == SQLITE_NULL ? otherwise : sqlite3_column_int(q, col);
}

int ColumnNamed(sqlite3_stmt *q, const char *name)
{
    for (int i = 0, n = sqlite3_column_count(q); i < n; ++i)
        if (sqlite3_stricmp(sqlite3_column_name(q, i), name) == 0)
            return i;
    return -1;
}

// The master's signal row, column for column (the store's row reader).
void ReadSignal(sqlite3_stmt *q, BASE_SIGNAL_RESOURCE &s, int uintCol, int orderCol)
{
    s.type = RT_SIGNAL;
    s.oid = TextAt(q, 0);
    s.name = TextAt(q, 1);
    const std::wstring output = TextAt(q, 2);
    s.output = Str2SignalOutput(output.c_str());
    s.model = TextAt(q, 3);
    s.AttachAudo = FlagAt(q, 6);
    s.SoundChannels = std::uint32_t(IntOr(q, 7, 0));
    const int n = sqlite3_column_count(q);
    if (n > 8)
        s.fullScreen = FlagAt(q, 8);
    if (n > 9)
        s.allowLabel = FlagAt(q, 9);
    if (n > 10)
        s.online = sqlite3_column_type(q, 10) == SQLITE_NULL ? true : FlagAt(q, 10);
    if (n > 11)
        s.PTZ = FlagAt(q, 11);
    if (n > 12)
        s.Section = TextAt(q, 12);
    if (n > 13)
        s.matrixId = TextAt(q, 13);
    if (n > 14)
        s.matrixInport = std::uint32_t(IntOr(q, 14, -1));
    if (n > 15)
        s.supportkvm = FlagAt(q, 15);
    s.kvmID = std::uint32_t(IntOr(q, uintCol, 0));
    s.order = IntOr(q, orderCol, -1);
}

int Logical(void *, int aBytes, const void *a, int bBytes, const void *b)
{
    const std::string x(static_cast<const char *>(a), std::size_t(aBytes)),
        y(static_cast<const char *>(b), std::size_t(bBytes));
    return __StrCmpLogicalA(x.c_str(), y.c_str());
}

// One worker's connection and its prepared statements.
class Store {
public:
    ~Store()
    {
        for (sqlite3_stmt *s : {list_, matrices_, detail_, begin_, commit_})
            sqlite3_finalize(s);
        if (db_)
            sqlite3_close(db_);
    }

    // `changes`: the count of changes the kept matrix read is checked
    // against (the server's, or null for a store of its own).
    bool Open(const std::string &path, const std::atomic<std::uint64_t> *changes = nullptr)
    {
        changes_ = changes;
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            return false;
        sqlite3_busy_timeout(db_, 5000);
        if (sqlite3_create_collation(db_, "StrCmpLogical", SQLITE_UTF8, nullptr, Logical) != SQLITE_OK)
            return false;
        auto prepare = [&](const char *sql, sqlite3_stmt *&out) {
            return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &out, nullptr) == SQLITE_OK;
        };
        if (!prepare(kListSql, list_) || !prepare(kMatricesSql, matrices_) || !prepare(kDetailSql, detail_) ||
            !prepare("BEGIN;", begin_) || !prepare("COMMIT;", commit_))
            return false;
        uintCol_ = ColumnNamed(list_, "UINTID");
        orderCol_ = ColumnNamed(list_, "ORDER");
        return true;
    }

    // The list's rows (records without their extra values) in one read
    // transaction, each signal that is not an IP video looked up among the
    // matrices' inputs for its preview mark. The matrices are read again
    // only when `changes` moved since the kept read, as the master keeps
    // its read of them between two changes: this floor answers reads alone,
    // so its count never moves and the matrices are read once a worker.
    bool List(TVK_RESOURCE_LIST &out)
    {
        if (!Step(begin_))
            return false;
        bool ok = true;
        int rc;
        while ((rc = sqlite3_step(list_)) == SQLITE_ROW) {
            auto s = std::make_shared<BASE_SIGNAL_RESOURCE>();
            ReadSignal(list_, *s, uintCol_, orderCol_);
            if (HasDefaultMark(s->oid))
                continue;
            if (s->output != kOutputIpVideo) {
                ok = ok && KeepMatrices();
                // The bench's store wires no signal to a matrix: one wired
                // would need the processors' inputs, which this floor does
                // not read.
                ok = ok && inputOf_.find(s->oid) == inputOf_.end();
            }
            out.push_back(std::move(s));
        }
        sqlite3_reset(list_);
        ok = ok && rc == SQLITE_DONE;
        return Step(commit_) && ok;
    }

    bool Detail(const std::string &oid, TVK_RESOURCE_LIST &out)
    {
        if (!Step(begin_))
            return false;
        sqlite3_bind_text(detail_, 1, oid.c_str(), int(oid.size()), SQLITE_STATIC);
        sqlite3_bind_text(detail_, 2, oid.c_str(), int(oid.size()), SQLITE_STATIC);
        int rc;
        bool ok = true;
        while ((rc = sqlite3_step(detail_)) == SQLITE_ROW) {
            auto s = std::make_shared<SIGNAL_RESOURCE>();
            ReadSignal(detail_, *s, uintCol_, orderCol_);
            // Extra values are not read by this floor: the bench's signal has none.
            ok = ok && sqlite3_column_type(detail_, 4) == SQLITE_NULL;
            out.push_back(std::move(s));
        }
        sqlite3_reset(detail_);
        sqlite3_clear_bindings(detail_);
        return Step(commit_) && ok && rc == SQLITE_DONE;
    }

private:
    // The matrices' inputs as of the last change: read when none is kept or
    // the count moved since. False when the read failed or found a matrix
    // (the bench's store holds none; a row would be a store this floor does
    // not stand for).
    bool KeepMatrices()
    {
        const std::uint64_t now = changes_ ? changes_->load(std::memory_order_acquire) : 0;
        if (matricesAt_ && *matricesAt_ == now)
            return true;
        const int rc = sqlite3_step(matrices_);
        sqlite3_reset(matrices_);
        if (rc != SQLITE_DONE)
            return false;
        inputOf_.clear();
        matricesAt_ = now;
        return true;
    }

    static bool Step(sqlite3_stmt *s)
    {
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        return rc == SQLITE_DONE;
    }

    sqlite3 *db_ = nullptr;
    sqlite3_stmt *list_ = nullptr, *matrices_ = nullptr, *detail_ = nullptr, *begin_ = nullptr, *commit_ = nullptr;
    int uintCol_ = -1, orderCol_ = -1;
    const std::atomic<std::uint64_t> *changes_ = nullptr;
    std::optional<std::uint64_t> matricesAt_;
    std::unordered_map<std::wstring, int> inputOf_; // signal id -> matrix input, as the master's wiring
};

// "YYYY-MM-DD hh:mm:ss", formatted once a second and thread.
void UtcNow(std::wstring &out)
{
    struct Cache {
        std::time_t second = -1;
        std::wstring text;
    };
    thread_local Cache cache;
    const std::time_t now = std::time(nullptr);
    if (now != cache.second) {
        tm t{};
        gmtime_r(&now, &t);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
        cache.text.assign(text, text + std::strlen(text));
        cache.second = now;
    }
    out.assign(cache.text);
}

std::atomic<std::int32_t> g_endCounter{0};

// The answer frame to one request frame into `reply`; false when the
// request is not one this floor answers or the store failed.
bool Build(Store &store, const std::uint8_t *packet, std::size_t bytes, const std::wstring *start,
           const std::wstring *end, wire::CTVKStreamBuffer &reply)
{
    if (bytes < wire::kHeaderSize)
        return false;
    const wire::PacketView view = wire::PacketView::Of(packet);
    const wire::PACKET_HEADER &header = view.header;
    if (!reply.Append(packet, wire::kHeaderSize))
        return false;
    auto startText = std::make_shared<std::wstring>();
    if (start)
        *startText = *start;
    else
        UtcNow(*startText);
    // The request as the master reads it: its UTF-16 text as UTF-8, parsed.
    wire::Utf8Text text = view.BodyUtf8();
    pugi::xml_document doc;
    if (!doc.load_buffer_inplace(text.data.get(), text.size))
        return false;
    const pugi::xml_node item = doc.child("request").child("record").child("item");
    const std::string typeName = item.attribute("type").value();
    const std::wstring wideType(typeName.begin(), typeName.end());
    if (Str2ResourceType(wideType.c_str()) != RT_SIGNAL)
        return false;
    Answer answer(MakeMasterResult(kStatusOk));
    auto list = std::make_unique<TYPED_RESOURCE_LIST>();
    list->type = RT_SIGNAL;
    bool read = false;
    if (header.code == 0x2004) {
        list->detail = item.attribute("detail").as_bool();
        read = !list->detail && store.List(list->entries);
    } else if (header.code == 0x2005) {
        list->detail = true;
        read = store.Detail(item.attribute("oid").value(), list->entries);
    }
    if (!read)
        return false;
    answer.record.push_back(std::move(list));
    auto endText = std::make_shared<std::wstring>();
    if (end) {
        *endText = *end;
    } else {
        UtcNow(*endText);
        *endText += L'.';
        *endText += std::to_wstring(g_endCounter.fetch_add(1, std::memory_order_relaxed));
    }
    answer.start = std::move(startText);
    answer.end = std::move(endText);
    return answer.WriteXml(reply) && reply.FinishPacket();
}

using epoll_loops::Fd;

struct Connection {
    Fd fd;
    std::vector<std::uint8_t> in = std::vector<std::uint8_t>(64 * 1024);
    std::size_t used = 0;
    std::mutex sending; // the workers' answers go out whole, one at a time
};

struct Task {
    std::shared_ptr<Connection> connection;
    std::vector<std::uint8_t> packet;
};

// Sends the whole frame from a worker: the socket is non-blocking (the
// loops read it), so a full send buffer is waited out with poll.
bool SendAll(Connection &c, const std::uint8_t *data, std::size_t size)
{
    std::lock_guard lock(c.sending);
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(c.fd.Get(), data + sent, size - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{c.fd.Get(), POLLOUT, 0};
            if (::poll(&p, 1, 10000) <= 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

} // namespace same_work

struct SameWorkServer::Impl {
    epoll_loops::Loops net;
    std::vector<std::thread> loops, workers;

    std::mutex queueLock;
    std::condition_variable queued;
    std::deque<same_work::Task> tasks;
    std::atomic<std::size_t> queuedCount{0}; // tasks.size(), read by spinning workers without the lock
    std::atomic<int> spinning{0};
    // Changes this floor has seen: none (it answers reads alone); the
    // workers' kept matrix reads are checked against it, as the master's
    // are against its count of changes.
    std::atomic<std::uint64_t> changes{0};

    // Watches the queue for kSpinFor unless kMaxSpinners already do; true
    // when this worker spun.
    bool SpinForTask()
    {
        int n = spinning.load(std::memory_order_relaxed);
        do {
            if (n >= same_work::kMaxSpinners)
                return false;
        } while (!spinning.compare_exchange_weak(n, n + 1, std::memory_order_seq_cst));
        const auto until = std::chrono::steady_clock::now() + same_work::kSpinFor;
        while (queuedCount.load(std::memory_order_acquire) == 0 && !net.stop.load(std::memory_order_relaxed)) {
            std::this_thread::yield();
            if (std::chrono::steady_clock::now() >= until)
                break;
        }
        spinning.fetch_sub(1, std::memory_order_seq_cst);
        return true;
    }

    void Loop(int epoll)
    {
        std::map<int, std::shared_ptr<same_work::Connection>> connections;
        net.Run(
            epoll,
            [&](int fd, std::uint32_t events) {
                auto it = connections.find(fd);
                if (it == connections.end()) {
                    // Dealt here by the accepting thread: taken on its first
                    // event, then watched for reads alone (the workers write).
                    auto c = std::make_shared<same_work::Connection>();
                    c->fd = same_work::Fd(fd);
                    epoll_event ev{};
                    ev.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
                    ev.data.fd = fd;
                    ::epoll_ctl(epoll, EPOLL_CTL_MOD, fd, &ev);
                    it = connections.emplace(fd, std::move(c)).first;
                }
                bool alive = (events & (EPOLLERR | EPOLLHUP)) == 0;
                if (alive && (events & (EPOLLIN | EPOLLRDHUP)))
                    alive = OnReadable(it->second);
                return alive;
            },
            [&](int fd) {
                ::shutdown(fd, SHUT_RDWR);
                connections.erase(fd); // the socket closes with its last task
            });
    }

    bool OnReadable(const std::shared_ptr<same_work::Connection> &c)
    {
        if (!epoll_loops::ReadUntilEmpty(c->fd.Get(), c->in, c->used))
            return false;
        std::size_t complete = 0;
        if (!echo::CompletePackets(c->in.data(), c->used, complete))
            return false;
        if (complete == 0)
            return true;
        {
            std::lock_guard lock(queueLock);
            for (std::size_t at = 0; at < complete;) {
                const std::size_t size = echo::kHeader + wire::ReadHeaderWord(c->in.data() + at, 8);
                tasks.push_back({c, std::vector<std::uint8_t>(c->in.data() + at, c->in.data() + at + size)});
                at += size;
            }
            queuedCount.store(tasks.size(), std::memory_order_release);
        }
        // A spinning worker takes it; only without one is a sleeper woken.
        if (spinning.load(std::memory_order_seq_cst) == 0)
            queued.notify_one();
        std::memmove(c->in.data(), c->in.data() + complete, c->used - complete);
        c->used -= complete;
        return true;
    }

    void Worker(std::unique_ptr<same_work::Store> store)
    {
        for (bool ranOne = false;; ranOne = true) {
            same_work::Task task;
            const bool spun = ranOne && SpinForTask();
            bool more = false;
            {
                std::unique_lock lock(queueLock);
                queued.wait(lock, [&] { return net.stop.load() || !tasks.empty(); });
                if (tasks.empty())
                    return;
                task = std::move(tasks.front());
                tasks.pop_front();
                queuedCount.store(tasks.size(), std::memory_order_relaxed);
                more = !tasks.empty();
            }
            // Posters that counted on this spinner woke nobody: what it
            // left behind goes to a sleeper.
            if (spun && more)
                queued.notify_one();
            auto *reply = new wire::CTVKStreamBuffer();
            if (same_work::Build(*store, task.packet.data(), task.packet.size(), nullptr, nullptr, *reply))
                same_work::SendAll(*task.connection, reply->GetBuffer(), reply->GetBufferSize());
            else
                ::shutdown(task.connection->fd.Get(), SHUT_RDWR); // not answered: the client sees it end
            reply->Release();
        }
    }
};

SameWorkServer::SameWorkServer() : impl_(std::make_unique<Impl>()) {}

SameWorkServer::~SameWorkServer() { Stop(); }

bool SameWorkServer::Start(const std::string &database)
{
    Impl &m = *impl_;
    const unsigned threads = epoll_loops::Processors();
    std::vector<std::unique_ptr<same_work::Store>> stores;
    for (unsigned i = 0; i < threads; ++i) {
        auto store = std::make_unique<same_work::Store>();
        if (!store->Open(database, &m.changes))
            return false;
        stores.push_back(std::move(store));
    }
    if (!m.net.Open(threads))
        return false;
    for (auto &store : stores)
        m.workers.emplace_back([this, s = std::move(store)]() mutable { impl_->Worker(std::move(s)); });
    for (const auto &epoll : m.net.epolls)
        m.loops.emplace_back([this, epoll] { impl_->Loop(epoll->Get()); });
    return true;
}

int SameWorkServer::Port() const { return impl_->net.port; }

void SameWorkServer::Stop()
{
    Impl &m = *impl_;
    if (m.loops.empty() && m.workers.empty())
        return;
    m.net.Wake();
    for (auto &t : m.loops)
        t.join();
    {
        std::lock_guard lock(m.queueLock);
        m.tasks.clear();
    }
    m.queued.notify_all();
    for (auto &t : m.workers)
        t.join();
    m.loops.clear();
    m.workers.clear();
    m.net.Close();
}

std::optional<std::string> SameWorkServer::AnswerFor(const std::string &database, const std::string &request,
                                                     const std::wstring &start, const std::wstring &end)
{
    same_work::Store store;
    if (!store.Open(database))
        return std::nullopt;
    auto *reply = new wire::CTVKStreamBuffer();
    std::optional<std::string> out;
    if (same_work::Build(store, reinterpret_cast<const std::uint8_t *>(request.data()), request.size(), &start, &end,
                         *reply))
        out.emplace(reinterpret_cast<const char *>(reply->GetBuffer()), reply->GetBufferSize());
    reply->Release();
    return out;
}

} // namespace bench
