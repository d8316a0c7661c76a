// Implementation of the SQLite wrapper (see CppSQLite3.h).
#include <plexa_sqlite/CppSQLite3.h>

#include "ThreadMemory_p.h"

#include <plexa_os/Log.h>
#include <plexa_os/NaturalCompare.h>

#include <sqlite3.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Messages of the wrapper's own errors, as the calling code knows them.
constexpr const char *kNotOpen = "Database not open";
constexpr const char *kNullVm = "Null Virtual Machine pointer";
constexpr const char *kBadIndex = "Invalid field index requested";
constexpr const char *kBadName = "Invalid field name requested";
constexpr const char *kBadScalar = "Invalid scalar query";

[[noreturn]] void Throw(int code, std::string_view message) { throw CppSQLite3Exception(code, message); }

[[noreturn]] void ThrowDb(sqlite3 *db, int rc) { Throw(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)); }

// UTF-16 (native order) to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view in)
{
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t c = in[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Table and column names cannot be bound, so the few operations that build
// them into SQL accept only plain identifiers.
bool IsPlainIdentifier(std::u16string_view name)
{
    if (name.empty() || name.size() > 128)
        return false;
    for (char16_t c : name) {
        bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
        if (!ok)
            return false;
    }
    return !(name[0] >= u'0' && name[0] <= u'9');
}

int CollateLogical(void *, int bytes1, const void *text1, int bytes2, const void *text2)
{
    // SQLite hands UTF-16 text that may sit unaligned inside a page.
    auto view = [](const void *p, int bytes, std::u16string &copy) -> std::u16string_view {
        size_t units = static_cast<size_t>(bytes) / 2;
        if (reinterpret_cast<uintptr_t>(p) % alignof(char16_t) == 0)
            return {static_cast<const char16_t *>(p), units};
        copy.resize(units);
        std::memcpy(copy.data(), p, units * 2);
        return copy;
    };
    std::u16string c1, c2;
    return plexa::os::CompareLogical(view(text1, bytes1, c1), view(text2, bytes2, c2));
}

// plexa_name_key(text): the byte string whose plain (memcmp) order is the
// natural order of the texts, so tables can index their names with the
// built-in collation and stay readable by any SQLite tool.
void NameKey(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    try {
        const void *text = sqlite3_value_text16(argv[0]);
        const int bytes = sqlite3_value_bytes16(argv[0]);
        std::u16string copy(static_cast<size_t>(bytes) / 2, u'\0');
        if (bytes > 0)
            std::memcpy(copy.data(), text, copy.size() * 2);
        const std::string key = plexa::os::LogicalSortKey(copy);
        sqlite3_result_blob(ctx, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    } catch (const std::exception &) {
        sqlite3_result_error_nomem(ctx);
    }
}

void LogDebug(const char *what, const std::exception &e)
{
    std::string line = what;
    line += ": ";
    line += e.what();
    plexa::os::Log(plexa::os::LogLevel::Debug, line);
}

} // namespace

// ---------------------------------------------------------------------------
// The idle statements of a connection

namespace plexa_sqlite_detail {

// Statements compiled on one connection and not in use, by the text they
// were compiled from, the least recently used last. A statement leaves the
// list while a Statement or Query holds it, so two live queries of one text
// have two statements. Statements and queries hold the list by shared
// pointer: one that ends after its connection closed is finalized.
class StatementCache {
public:
    StatementCache() { spareKeys_.reserve(static_cast<size_t>(CppSQLite3DB::kMaxCachedStatements) + 1); }

    // An idle statement compiled from `key`, or null. On a hit the text it was
    // kept under moves to `keyOut`, so the caller has its key without copying.
    // The entry's list and map nodes are kept for the next give: a statement
    // taken and given back again, as every request does, allocates nothing.
    sqlite3_stmt *take(std::string_view key, std::string &keyOut)
    {
        std::lock_guard guard(lock_);
        auto it = byKey_.find(key);
        if (it == byKey_.end())
            return nullptr;
        auto entry = it->second;
        sqlite3_stmt *stmt = entry->stmt;
        spareKeys_.push_back(byKey_.extract(it));
        keyOut = std::move(entry->key);
        spareIdle_.splice(spareIdle_.begin(), idle_, entry);
        return stmt;
    }

    // A statement its user is done with: kept for `key` (reset, bindings
    // cleared) while the connection is open and `key` is not empty, else
    // finalized.
    void give(sqlite3_stmt *stmt, std::string key)
    {
        if (!stmt)
            return;
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        sqlite3_stmt *drop = stmt;
        if (!key.empty()) {
            std::lock_guard guard(lock_);
            if (open_) {
                if (spareIdle_.empty())
                    idle_.emplace_front();
                else
                    idle_.splice(idle_.begin(), spareIdle_, spareIdle_.begin());
                idle_.front().key = std::move(key);
                idle_.front().stmt = stmt;
                if (spareKeys_.empty()) {
                    byKey_.emplace(idle_.front().key, idle_.begin());
                } else {
                    auto node = std::move(spareKeys_.back());
                    spareKeys_.pop_back();
                    node.key() = idle_.front().key;
                    node.mapped() = idle_.begin();
                    byKey_.insert(std::move(node));
                }
                drop = nullptr;
                if (idle_.size() > static_cast<size_t>(CppSQLite3DB::kMaxCachedStatements)) {
                    auto last = std::prev(idle_.end());
                    auto range = byKey_.equal_range(last->key);
                    for (auto it = range.first; it != range.second; ++it)
                        if (it->second == last) {
                            spareKeys_.push_back(byKey_.extract(it));
                            break;
                        }
                    drop = last->stmt;
                    spareIdle_.splice(spareIdle_.begin(), idle_, last);
                }
            }
        }
        if (drop)
            sqlite3_finalize(drop);
    }

    // Finalizes the idle statements; with `forGood`, statements given back
    // later are finalized too (the connection is closing).
    void clear(bool forGood)
    {
        std::list<Idle> gone;
        {
            std::lock_guard guard(lock_);
            byKey_.clear();
            spareKeys_.clear();
            gone.swap(idle_);
            if (forGood)
                open_ = false;
        }
        for (auto &i : gone)
            sqlite3_finalize(i.stmt);
    }

    int idleCount() const
    {
        std::lock_guard guard(lock_);
        return static_cast<int>(idle_.size());
    }

    std::atomic<long long> compiled{0};

private:
    struct Idle {
        std::string key;
        sqlite3_stmt *stmt = nullptr;
    };
    using ByKey = std::unordered_multimap<std::string_view, std::list<Idle>::iterator>;
    mutable std::mutex lock_;
    bool open_ = true;
    std::list<Idle> idle_; // most recently given first
    ByKey byKey_;          // keys point into idle_
    // Nodes of entries taken or dropped, reused by the next give.
    std::list<Idle> spareIdle_;
    std::vector<ByKey::node_type> spareKeys_;
};

} // namespace plexa_sqlite_detail

using plexa_sqlite_detail::StatementCache;

namespace {

// The cache key of a UTF-16 text: a NUL (which no UTF-8 text given as a C
// string holds) and the text's bytes.
void Key16(std::u16string_view sql, std::string &key)
{
    key.assign(1 + sql.size() * 2, '\0');
    if (!sql.empty())
        std::memcpy(key.data() + 1, sql.data(), sql.size() * 2);
}

// True when nothing but blanks and semicolons follows the first statement.
bool OnlyBlanks(const char *tail)
{
    for (; tail && *tail; ++tail)
        if (*tail != ' ' && *tail != '\t' && *tail != '\n' && *tail != '\r' && *tail != ';')
            return false;
    return true;
}

bool OnlyBlanks16(const char16_t *tail, const char16_t *end)
{
    for (; tail && tail < end; ++tail)
        if (*tail != u' ' && *tail != u'\t' && *tail != u'\n' && *tail != u'\r' && *tail != u';')
            return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// CppSQLite3Exception

CppSQLite3Exception::CppSQLite3Exception(int errorCode, std::string_view message) : code_(errorCode)
{
    text_ = errorCodeAsString(errorCode);
    text_ += '[';
    text_ += std::to_string(errorCode);
    text_ += "]: ";
    text_ += message;
}

const char *CppSQLite3Exception::errorCodeAsString(int code) noexcept
{
    switch (code) {
    case SQLITE_OK: return "SQLITE_OK";
    case SQLITE_ERROR: return "SQLITE_ERROR";
    case SQLITE_INTERNAL: return "SQLITE_INTERNAL";
    case SQLITE_PERM: return "SQLITE_PERM";
    case SQLITE_ABORT: return "SQLITE_ABORT";
    case SQLITE_BUSY: return "SQLITE_BUSY";
    case SQLITE_LOCKED: return "SQLITE_LOCKED";
    case SQLITE_NOMEM: return "SQLITE_NOMEM";
    case SQLITE_READONLY: return "SQLITE_READONLY";
    case SQLITE_INTERRUPT: return "SQLITE_INTERRUPT";
    case SQLITE_IOERR: return "SQLITE_IOERR";
    case SQLITE_CORRUPT: return "SQLITE_CORRUPT";
    case SQLITE_NOTFOUND: return "SQLITE_NOTFOUND";
    case SQLITE_FULL: return "SQLITE_FULL";
    case SQLITE_CANTOPEN: return "SQLITE_CANTOPEN";
    case SQLITE_PROTOCOL: return "SQLITE_PROTOCOL";
    case SQLITE_EMPTY: return "SQLITE_EMPTY";
    case SQLITE_SCHEMA: return "SQLITE_SCHEMA";
    case SQLITE_TOOBIG: return "SQLITE_TOOBIG";
    case SQLITE_CONSTRAINT: return "SQLITE_CONSTRAINT";
    case SQLITE_MISMATCH: return "SQLITE_MISMATCH";
    case SQLITE_MISUSE: return "SQLITE_MISUSE";
    case SQLITE_NOLFS: return "SQLITE_NOLFS";
    case SQLITE_AUTH: return "SQLITE_AUTH";
    case SQLITE_FORMAT: return "SQLITE_FORMAT";
    case SQLITE_RANGE: return "SQLITE_RANGE";
    case SQLITE_NOTADB: return "SQLITE_NOTADB";
    case SQLITE_ROW: return "SQLITE_ROW";
    case SQLITE_DONE: return "SQLITE_DONE";
    case CPPSQLITE_ERROR: return "CPPSQLITE_ERROR";
    default: return "UNKNOWN_ERROR";
    }
}

// ---------------------------------------------------------------------------
// CppSQLite3Query

CppSQLite3Query::CppSQLite3Query(sqlite3 *db, sqlite3_stmt *stmt, bool eof, bool ownStatement,
                                 std::shared_ptr<StatementCache> cache, std::string cacheKey)
    : db_(db), stmt_(stmt), eof_(eof), columns_(stmt ? sqlite3_column_count(stmt) : 0), ownStatement_(ownStatement),
      cache_(std::move(cache)), cacheKey_(std::move(cacheKey))
{}

CppSQLite3Query::~CppSQLite3Query() { finalize(); }

CppSQLite3Query::CppSQLite3Query(CppSQLite3Query &&other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), eof_(std::exchange(other.eof_, true)),
      columns_(std::exchange(other.columns_, 0)), ownStatement_(other.ownStatement_), cache_(std::move(other.cache_)),
      cacheKey_(std::move(other.cacheKey_))
{}

CppSQLite3Query &CppSQLite3Query::operator=(CppSQLite3Query &&other) noexcept
{
    if (this != &other) {
        finalize();
        db_ = other.db_;
        stmt_ = std::exchange(other.stmt_, nullptr);
        eof_ = std::exchange(other.eof_, true);
        columns_ = std::exchange(other.columns_, 0);
        ownStatement_ = other.ownStatement_;
        cache_ = std::move(other.cache_);
        cacheKey_ = std::move(other.cacheKey_);
    }
    return *this;
}

namespace {

// The checks of every field read, made here rather than through the
// members: an exported member's call cannot be inlined into another (it
// could be interposed), and a row reader asks a few million fields of a
// type of 100,000 records.
inline void CheckStatement(const sqlite3_stmt *stmt)
{
    if (!stmt)
        Throw(CPPSQLITE_ERROR, kNullVm);
}

inline void CheckColumn(const sqlite3_stmt *stmt, int col, int columns)
{
    CheckStatement(stmt);
    if (col < 0 || col >= columns)
        Throw(CPPSQLITE_ERROR, kBadIndex);
}

inline bool IsNull(sqlite3_stmt *stmt, int col, int columns)
{
    CheckColumn(stmt, col, columns);
    return sqlite3_column_type(stmt, col) == SQLITE_NULL;
}

// A number is read first and its column's type asked only when it reads 0,
// as NULL does: reading a number converts nothing in the row (the type
// stays what it was), and most numbers are not 0.
template <class T, class Read> T NumberOr(sqlite3_stmt *stmt, int col, int columns, T nullValue, Read read)
{
    CheckColumn(stmt, col, columns);
    const T value = read(stmt, col);
    return value == T(0) && sqlite3_column_type(stmt, col) == SQLITE_NULL ? nullValue : value;
}

} // namespace

int CppSQLite3Query::numFields() const
{
    CheckStatement(stmt_);
    return columns_;
}

int CppSQLite3Query::fieldIndex(const char *name) const
{
    CheckStatement(stmt_);
    if (name) {
        for (int i = 0; i < columns_; ++i) {
            const char *n = sqlite3_column_name(stmt_, i);
            if (n && std::strcmp(n, name) == 0)
                return i;
        }
    }
    Throw(CPPSQLITE_ERROR, kBadName);
}

const char *CppSQLite3Query::fieldName(int col) const
{
    CheckColumn(stmt_, col, columns_);
    return sqlite3_column_name(stmt_, col);
}

const char *CppSQLite3Query::fieldDeclType(int col) const
{
    CheckColumn(stmt_, col, columns_);
    return sqlite3_column_decltype(stmt_, col);
}

int CppSQLite3Query::fieldDataType(int col) const
{
    CheckColumn(stmt_, col, columns_);
    return sqlite3_column_type(stmt_, col);
}

bool CppSQLite3Query::fieldIsNull(int col) const { return IsNull(stmt_, col, columns_); }

const char *CppSQLite3Query::fieldValue(int col) const
{
    CheckColumn(stmt_, col, columns_);
    return reinterpret_cast<const char *>(sqlite3_column_text(stmt_, col));
}

const char *CppSQLite3Query::getStringField(int col, const char *nullValue) const
{
    if (IsNull(stmt_, col, columns_))
        return nullValue;
    return reinterpret_cast<const char *>(sqlite3_column_text(stmt_, col));
}

std::u16string CppSQLite3Query::getStringField16(int col, std::u16string_view nullValue) const
{
    if (IsNull(stmt_, col, columns_))
        return std::u16string(nullValue);
    auto *text = static_cast<const char16_t *>(sqlite3_column_text16(stmt_, col));
    int bytes = sqlite3_column_bytes16(stmt_, col);
    if (!text)
        return {};
    return std::u16string(text, static_cast<size_t>(bytes) / 2);
}

int CppSQLite3Query::getIntField(int col, int nullValue) const
{
    return NumberOr(stmt_, col, columns_, nullValue, sqlite3_column_int);
}

long long CppSQLite3Query::getInt64Field(int col, long long nullValue) const
{
    return NumberOr<long long>(stmt_, col, columns_, nullValue, sqlite3_column_int64);
}

double CppSQLite3Query::getFloatField(int col, double nullValue) const
{
    return NumberOr(stmt_, col, columns_, nullValue, sqlite3_column_double);
}

const unsigned char *CppSQLite3Query::getBlobField(int col, int &bytes) const
{
    CheckColumn(stmt_, col, columns_);
    auto *p = static_cast<const unsigned char *>(sqlite3_column_blob(stmt_, col));
    bytes = sqlite3_column_bytes(stmt_, col);
    return p;
}

void CppSQLite3Query::nextRow()
{
    CheckStatement(stmt_);
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return;
    eof_ = true;
    if (rc == SQLITE_DONE)
        return;
    // Keep the message before the statement is reset.
    std::string message = sqlite3_errmsg(db_);
    sqlite3_reset(stmt_);
    Throw(rc, message);
}

void CppSQLite3Query::finalize()
{
    if (!stmt_)
        return;
    if (!ownStatement_)
        sqlite3_reset(stmt_);
    else if (cache_)
        cache_->give(stmt_, std::move(cacheKey_));
    else
        sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    eof_ = true;
    columns_ = 0;
    cache_.reset();
    cacheKey_.clear();
}

// ---------------------------------------------------------------------------
// CppSQLite3Statement

CppSQLite3Statement::~CppSQLite3Statement() { finalize(); }

CppSQLite3Statement::CppSQLite3Statement(sqlite3 *db, sqlite3_stmt *stmt, std::shared_ptr<StatementCache> cache,
                                         std::string cacheKey)
    : db_(db), stmt_(stmt), cache_(std::move(cache)), cacheKey_(std::move(cacheKey))
{}

CppSQLite3Statement::CppSQLite3Statement(CppSQLite3Statement &&other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), cache_(std::move(other.cache_)),
      cacheKey_(std::move(other.cacheKey_))
{}

CppSQLite3Statement &CppSQLite3Statement::operator=(CppSQLite3Statement &&other) noexcept
{
    if (this != &other) {
        finalize();
        db_ = other.db_;
        stmt_ = std::exchange(other.stmt_, nullptr);
        cache_ = std::move(other.cache_);
        cacheKey_ = std::move(other.cacheKey_);
    }
    return *this;
}

void CppSQLite3Statement::checkStatement() const
{
    if (!stmt_)
        Throw(CPPSQLITE_ERROR, kNullVm);
}

void CppSQLite3Statement::checkBind(int rc, const char *what) const
{
    if (rc != SQLITE_OK)
        Throw(rc, std::string(what) + ": " + sqlite3_errstr(rc));
}

int CppSQLite3Statement::execDML()
{
    checkStatement();
    int rc = sqlite3_step(stmt_);
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE) {
        int changed = sqlite3_changes(db_);
        sqlite3_reset(stmt_);
        return changed;
    }
    std::string message = sqlite3_errmsg(db_);
    sqlite3_reset(stmt_);
    Throw(rc, message);
}

CppSQLite3Query CppSQLite3Statement::execQuery()
{
    checkStatement();
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE)
        return CppSQLite3Query(db_, stmt_, true, false);
    if (rc == SQLITE_ROW)
        return CppSQLite3Query(db_, stmt_, false, false);
    std::string message = sqlite3_errmsg(db_);
    sqlite3_reset(stmt_);
    Throw(rc, message);
}

void CppSQLite3Statement::bind(int param, const char *value)
{
    checkStatement();
    int rc = value ? sqlite3_bind_text(stmt_, param, value, -1, SQLITE_TRANSIENT) : sqlite3_bind_null(stmt_, param);
    checkBind(rc, "Error binding string param");
}

void CppSQLite3Statement::bind(int param, std::string_view value)
{
    checkStatement();
    // A null data pointer would bind NULL; an empty text must stay text.
    const char *data = value.data() ? value.data() : "";
    checkBind(sqlite3_bind_text64(stmt_, param, data, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
              "Error binding string param");
}

void CppSQLite3Statement::bind(int param, std::u16string_view value)
{
    checkStatement();
    // A null data pointer would bind NULL; an empty text must stay text.
    const char16_t *data = value.data() ? value.data() : u"";
    checkBind(sqlite3_bind_text16(stmt_, param, data, static_cast<int>(value.size() * 2), SQLITE_TRANSIENT),
              "Error binding string param");
}

void CppSQLite3Statement::bind(int param, const char16_t *value)
{
    if (!value) {
        bindNull(param);
        return;
    }
    bind(param, std::u16string_view(value));
}

void CppSQLite3Statement::bind(int param, int value)
{
    checkStatement();
    checkBind(sqlite3_bind_int(stmt_, param, value), "Error binding int param");
}

void CppSQLite3Statement::bind(int param, unsigned value) { bind(param, static_cast<long long>(value)); }
void CppSQLite3Statement::bind(int param, long value) { bind(param, static_cast<long long>(value)); }

void CppSQLite3Statement::bind(int param, unsigned long value) { bind(param, static_cast<unsigned long long>(value)); }

void CppSQLite3Statement::bind(int param, long long value)
{
    checkStatement();
    checkBind(sqlite3_bind_int64(stmt_, param, value), "Error binding int64 param");
}

void CppSQLite3Statement::bind(int param, unsigned long long value)
{
    // SQLite integers are signed 64-bit; a larger value would silently wrap.
    if (value > static_cast<unsigned long long>(LLONG_MAX))
        Throw(CPPSQLITE_ERROR, "Error binding int64 param: value out of range");
    bind(param, static_cast<long long>(value));
}

void CppSQLite3Statement::bind(int param, double value)
{
    checkStatement();
    checkBind(sqlite3_bind_double(stmt_, param, value), "Error binding double param");
}

void CppSQLite3Statement::bind(int param, const unsigned char *blob, int bytes)
{
    checkStatement();
    checkBind(sqlite3_bind_blob(stmt_, param, blob, bytes, SQLITE_TRANSIENT), "Error binding blob param");
}

void CppSQLite3Statement::bindNull(int param)
{
    checkStatement();
    checkBind(sqlite3_bind_null(stmt_, param), "Error binding NULL param");
}

int CppSQLite3Statement::bindParameterIndex(const char *name) const
{
    checkStatement();
    return sqlite3_bind_parameter_index(stmt_, name);
}

void CppSQLite3Statement::reset()
{
    if (stmt_)
        sqlite3_reset(stmt_);
}

void CppSQLite3Statement::clearBindings()
{
    if (stmt_)
        sqlite3_clear_bindings(stmt_);
}

void CppSQLite3Statement::finalize()
{
    if (!stmt_)
        return;
    if (cache_)
        cache_->give(std::exchange(stmt_, nullptr), std::move(cacheKey_));
    else
        sqlite3_finalize(std::exchange(stmt_, nullptr));
    cache_.reset();
    cacheKey_.clear();
}

// ---------------------------------------------------------------------------
// CppSQLite3DB

CppSQLite3DB::CppSQLite3DB() = default;

CppSQLite3DB::~CppSQLite3DB()
{
    dropCache();
    if (db_) {
        // Statements still open would keep sqlite3_close from closing; the
        // object is going away, so let SQLite close once they are finalized.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void CppSQLite3DB::checkDB() const
{
    if (!db_)
        Throw(CPPSQLITE_ERROR, kNotOpen);
}

void RegisterPlexaSqlFunctions(sqlite3 *db)
{
    sqlite3_create_collation_v2(db, "StrCmpLogical", SQLITE_UTF16, nullptr, &CollateLogical, nullptr);
    sqlite3_create_function_v2(db, "plexa_name_key", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr, &NameKey, nullptr,
                               nullptr, nullptr);
}

void CppSQLite3DB::dropCache()
{
    if (cache_)
        cache_->clear(true);
    cache_.reset();
}

namespace {

// SQLite keeps process-wide memory statistics under one lock that every
// allocation and free of every connection takes: the command threads of a
// busy service queue on it. Nothing here reads them. Its memory comes from
// the threads' own kept blocks (ThreadMemory_p.h), not from a shared heap's
// lock at every statement. Both are taken only before SQLite starts, so they
// are set once, just before this process's first connection opens (every
// connection opens here); where SQLite already started, it keeps its own.
void StartSqlite()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_mem_methods methods = plexa::sqlite_memory::Methods();
        sqlite3_config(SQLITE_CONFIG_MALLOC, &methods);
        sqlite3_initialize();
    });
}

} // namespace

void CppSQLite3DB::afterOpen()
{
    cache_ = std::make_shared<StatementCache>();
    sqlite3_extended_result_codes(db_, 0);
    RegisterPlexaSqlFunctions(db_);
    sqlite3_busy_timeout(db_, busyTimeoutMs_);
}

void CppSQLite3DB::open(const char *file)
{
    // A connection that cannot close stays this object's: dropping it here
    // would leak it with its statements.
    if (!close())
        Throw(SQLITE_BUSY, "Database still has statements in use");
    StartSqlite();
    sqlite3 *db = nullptr;
    int rc = sqlite3_open(file ? file : "", &db);
    if (rc != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        Throw(rc, message);
    }
    db_ = db;
    afterOpen();
}

bool CppSQLite3DB::open16(std::u16string_view file) { return openWith(file, false); }

bool CppSQLite3DB::open16OneThreadAtATime(std::u16string_view file) { return openWith(file, true); }

bool CppSQLite3DB::openWith(std::u16string_view file, bool withoutMutex)
{
    if (!close())
        return false;
    StartSqlite();
    sqlite3 *db = nullptr;
    int rc = SQLITE_OK;
    if (withoutMutex) {
        const std::string path = ToUtf8(file);
        rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    } else {
        std::u16string path(file); // sqlite3_open16 wants a terminated text
        rc = sqlite3_open16(path.c_str(), &db);
    }
    if (rc != SQLITE_OK) {
        plexa::os::Log(plexa::os::LogLevel::Debug,
                       std::string("sqlite open failed: ") + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
        sqlite3_close(db);
        return false;
    }
    db_ = db;
    afterOpen();
    return true;
}

bool CppSQLite3DB::openLog16(std::u16string_view file)
{
    if (file.empty())
        return false;
    return open16(file);
}

bool CppSQLite3DB::close()
{
    if (!db_)
        return true;
    // Idle statements would keep the connection open; the ones still in use
    // make the close fail, as before.
    if (cache_)
        cache_->clear(false);
    if (sqlite3_close(db_) != SQLITE_OK)
        return false;
    db_ = nullptr;
    dropCache();
    return true;
}

long long CppSQLite3DB::compiledStatements() const noexcept { return cache_ ? cache_->compiled.load() : 0; }

int CppSQLite3DB::cachedStatements() const { return cache_ ? cache_->idleCount() : 0; }

void CppSQLite3DB::setBusyTimeout(int milliseconds)
{
    busyTimeoutMs_ = milliseconds;
    if (db_)
        sqlite3_busy_timeout(db_, milliseconds);
}

sqlite3_stmt *CppSQLite3DB::prepare(const char *sql, std::string &key)
{
    checkDB();
    const char *text8 = sql ? sql : "";
    if (sqlite3_stmt *idle = cache_->take(text8, key))
        return idle;
    key = text8;
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, key.c_str(), -1, &stmt, &tail);
    if (rc != SQLITE_OK)
        ThrowDb(db_, rc);
    if (!stmt) // empty text or only a comment
        Throw(CPPSQLITE_ERROR, kNullVm);
    ++cache_->compiled;
    if (!OnlyBlanks(tail))
        key.clear(); // only the first statement was compiled: not the text's statement
    return stmt;
}

sqlite3_stmt *CppSQLite3DB::prepare16(std::u16string_view sql, std::string &key)
{
    checkDB();
    // The look-up key is made in a buffer of the thread's, so a statement
    // found idle costs no allocation.
    thread_local std::string lookup;
    Key16(sql, lookup);
    if (sqlite3_stmt *idle = cache_->take(lookup, key))
        return idle;
    key = lookup;
    sqlite3_stmt *stmt = nullptr;
    const void *tail = nullptr;
    const char16_t *text = sql.data() ? sql.data() : u"";
    int rc = sqlite3_prepare16_v2(db_, text, static_cast<int>(sql.size() * 2), &stmt, &tail);
    if (rc != SQLITE_OK)
        ThrowDb(db_, rc);
    if (!stmt)
        Throw(CPPSQLITE_ERROR, kNullVm);
    ++cache_->compiled;
    if (!OnlyBlanks16(static_cast<const char16_t *>(tail), text + sql.size()))
        key.clear();
    return stmt;
}

bool CppSQLite3DB::execCached(const char *sql, int &rc, std::string &message)
{
    const char *text8 = sql ? sql : "";
    std::string key;
    sqlite3_stmt *stmt = cache_->take(text8, key);
    if (!stmt) {
        key = text8;
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(db_, key.c_str(), -1, &stmt, &tail) != SQLITE_OK || !stmt) {
            // Not compiled here: sqlite3_exec reports the error (or runs nothing).
            sqlite3_finalize(stmt);
            return false;
        }
        ++cache_->compiled;
        if (!OnlyBlanks(tail)) {
            sqlite3_finalize(stmt); // a script: sqlite3_exec runs it statement by statement
            return false;
        }
    }
    rc = sqlite3_step(stmt);
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) {
        rc = SQLITE_OK;
    } else {
        // The message before the statement is reset.
        message = sqlite3_errmsg(db_);
    }
    cache_->give(stmt, std::move(key));
    return true;
}

int CppSQLite3DB::execAny(const char *sql, std::string *message)
{
    int rc = SQLITE_OK;
    std::string text;
    if (execCached(sql, rc, text)) {
        if (rc != SQLITE_OK && message)
            *message = std::move(text);
        return rc;
    }
    char *error = nullptr;
    rc = sqlite3_exec(db_, sql ? sql : "", nullptr, nullptr, &error);
    if (rc != SQLITE_OK && message)
        *message = error ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    return rc;
}

int CppSQLite3DB::execDML(const char *sql)
{
    checkDB();
    std::string message;
    int rc = execAny(sql, &message);
    if (rc != SQLITE_OK)
        Throw(rc, message);
    return sqlite3_changes(db_);
}

CppSQLite3Query CppSQLite3DB::firstRow(sqlite3_stmt *stmt, std::string key)
{
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW)
        return CppSQLite3Query(db_, stmt, rc == SQLITE_DONE, true, cache_, std::move(key));
    std::string message = sqlite3_errmsg(db_);
    cache_->give(stmt, std::move(key));
    Throw(rc, message);
}

CppSQLite3Query CppSQLite3DB::execQuery(const char *sql)
{
    std::string key;
    sqlite3_stmt *stmt = prepare(sql, key);
    return firstRow(stmt, std::move(key));
}

CppSQLite3Query CppSQLite3DB::execQuery(std::u16string_view sql)
{
    std::string key;
    sqlite3_stmt *stmt = prepare16(sql, key);
    return firstRow(stmt, std::move(key));
}

int CppSQLite3DB::execScalar(const char *sql, int nullValue)
{
    CppSQLite3Query q = execQuery(sql);
    if (q.eof() || q.numFields() < 1)
        Throw(CPPSQLITE_ERROR, kBadScalar);
    return q.getIntField(0, nullValue);
}

CppSQLite3Statement CppSQLite3DB::compileStatement(const char *sql)
{
    std::string key;
    sqlite3_stmt *stmt = prepare(sql, key);
    return CppSQLite3Statement(db_, stmt, cache_, std::move(key));
}

CppSQLite3Statement CppSQLite3DB::compileStatement(std::u16string_view sql)
{
    std::string key;
    sqlite3_stmt *stmt = prepare16(sql, key);
    return CppSQLite3Statement(db_, stmt, cache_, std::move(key));
}

bool CppSQLite3DB::tableExists(const char *table)
{
    CppSQLite3Statement s = compileStatement("select count(*) from sqlite_master where type='table' and name=?");
    s.bind(1, table);
    CppSQLite3Query q = s.execQuery();
    return !q.eof() && q.getIntField(0) > 0;
}

bool CppSQLite3DB::HasResourceCopyTable()
{
    try {
        return tableExists("RESOURCE_COPY");
    } catch (const std::exception &e) {
        LogDebug("HasResourceCopyTable", e);
        return false;
    }
}

long long CppSQLite3DB::lastRowId() const
{
    checkDB();
    return sqlite3_last_insert_rowid(db_);
}

void CppSQLite3DB::interrupt()
{
    if (db_)
        sqlite3_interrupt(db_);
}

int CppSQLite3DB::ExecScript(const char *sqlUtf8) { return ExecScript(sqlUtf8, nullptr); }

int CppSQLite3DB::ExecScript(const char *sqlUtf8, std::string *message)
{
    if (!db_) {
        if (message)
            *message = kNotOpen;
        return CPPSQLITE_ERROR;
    }
    try {
        return execAny(sqlUtf8, message);
    } catch (const std::exception &e) {
        LogDebug("ExecScript", e);
        return SQLITE_NOMEM;
    }
}

int CppSQLite3DB::ExecScriptW(std::u16string_view sql)
{
    try {
        return ExecScript(ToUtf8(sql).c_str());
    } catch (const std::exception &e) {
        LogDebug("ExecScriptW", e);
        return SQLITE_NOMEM;
    }
}

int CppSQLite3DB::beginTransaction() { return ExecScript("begin transaction"); }
int CppSQLite3DB::commitTransaction() { return ExecScript("commit transaction"); }
int CppSQLite3DB::rollbackTransaction() { return ExecScript("rollback transaction"); }

int CppSQLite3DB::execDML16(std::u16string_view sql) { return ExecScriptW(sql); }

int CppSQLite3DB::execDML16InTransaction(std::u16string_view sql)
{
    if (!db_)
        return CPPSQLITE_ERROR;
    std::string text;
    try {
        text = ToUtf8(sql);
    } catch (...) {
        return SQLITE_NOMEM;
    }
    int begin = beginTransaction();
    int statement = ExecScript(text.c_str());
    int commit = commitTransaction();
    if (commit != SQLITE_OK && sqlite3_get_autocommit(db_) == 0)
        rollbackTransaction(); // never leave a transaction open behind the caller
    if (begin != SQLITE_OK)
        return begin;
    if (statement != SQLITE_OK)
        return statement;
    return commit;
}

CppSQLite3Query CppSQLite3DB::execQuery16(std::u16string_view sql)
{
    try {
        return execQuery(sql);
    } catch (const std::exception &e) {
        LogDebug("execQuery16", e);
        return CppSQLite3Query();
    }
}

CppSQLite3Query CppSQLite3DB::vacuum() { return execQuery16(u"VACUUM"); }

int CppSQLite3DB::countRows(std::u16string_view table)
{
    try {
        if (!IsPlainIdentifier(table))
            Throw(CPPSQLITE_ERROR, "Invalid table name");
        CppSQLite3Query q = execQuery16(u"select count(*) from " + std::u16string(table));
        if (!q.hasStatement())
            Throw(CPPSQLITE_ERROR, kNullVm);
        return q.eof() ? 0 : q.getIntField(0, 0);
    } catch (const std::exception &e) {
        LogDebug("countRows", e);
        return 0;
    }
}

void CppSQLite3DB::keepLatestRows(std::u16string_view table, std::u16string_view column, bool small)
{
    if (table.empty() || column.empty())
        return;
    try {
        if (!IsPlainIdentifier(table) || !IsPlainIdentifier(column))
            Throw(CPPSQLITE_ERROR, "Invalid table or column name");
        const std::u16string t(table), c(column);
        const std::u16string sql = u"DELETE FROM " + t + u" WHERE " + c + u" NOT IN (SELECT " + c + u" FROM " + t +
                                   u" ORDER BY " + c + u" DESC LIMIT " + (small ? u"2000" : u"20000") + u")";
        beginTransaction();
        try {
            CppSQLite3Query q = execQuery(sql);
        } catch (...) {
            rollbackTransaction();
            throw;
        }
        if (commitTransaction() != SQLITE_OK && sqlite3_get_autocommit(db_) == 0)
            rollbackTransaction();
    } catch (const std::exception &e) {
        LogDebug("keepLatestRows", e);
    }
}

// ---------------------------------------------------------------------------
// Transactions and savepoints

CppSQLite3Transaction::CppSQLite3Transaction(CppSQLite3DB &db, Mode mode) : db_(db)
{
    const char *sql = mode == Mode::Immediate   ? "begin immediate transaction"
                      : mode == Mode::Exclusive ? "begin exclusive transaction"
                                                : "begin transaction";
    db_.execDML(sql);
    active_ = true;
}

CppSQLite3Transaction::~CppSQLite3Transaction() { rollback(); }

void CppSQLite3Transaction::commit()
{
    if (!active_)
        return;
    db_.execDML("commit transaction");
    active_ = false;
}

void CppSQLite3Transaction::rollback()
{
    if (!active_)
        return;
    active_ = false;
    db_.rollbackTransaction();
}

CppSQLite3Savepoint::CppSQLite3Savepoint(CppSQLite3DB &db) : db_(db)
{
    // Generated names: nothing from outside ever becomes part of the SQL.
    // Named by depth, the same few texts come again and again, so their
    // compiled statements are used again.
    name_ = "plexa_sp_" + std::to_string(db_.savepointDepth_ + 1);
    outer_ = db_.db_ && sqlite3_get_autocommit(db_.db_) != 0;
    db_.execDML(("SAVEPOINT " + name_).c_str());
    ++db_.savepointDepth_;
    counted_ = true;
    active_ = true;
}

CppSQLite3Savepoint::~CppSQLite3Savepoint() { rollback(); }

void CppSQLite3Savepoint::end()
{
    if (counted_) {
        --db_.savepointDepth_;
        counted_ = false;
    }
}

void CppSQLite3Savepoint::release()
{
    if (!active_)
        return;
    db_.execDML(("RELEASE SAVEPOINT " + name_).c_str());
    active_ = false;
    end();
}

void CppSQLite3Savepoint::rollback()
{
    if (!active_)
        return;
    active_ = false;
    if (outer_) {
        // The savepoint began the transaction: undoing it ends the
        // transaction, without the commit a RELEASE would be (which could
        // fail as busy and leave the transaction open).
        if (db_.db_ && !sqlite3_get_autocommit(db_.db_))
            db_.ExecScript("rollback transaction");
    } else {
        db_.ExecScript(("ROLLBACK TO SAVEPOINT " + name_).c_str());
        db_.ExecScript(("RELEASE SAVEPOINT " + name_).c_str());
    }
    end();
}
