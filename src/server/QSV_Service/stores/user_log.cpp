// The user-operation log (see user_log.h).
#include "user_log.h"

#include "net_server.h"
#include "option_store.h"
#include "service_files.h"
#include "service_log.h"
#include "sys_opt_mgr.h"
#include "text_p.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <filesystem>
#include <sstream>
#include <vector>

namespace qsv {

namespace {

// Reads of the master's own records: resource queries and enumerations, the
// warning, event and user-log queries. Refused, they changed nothing.
bool IsRecordQuery(std::int32_t command)
{
    switch (command) {
    case 0x2003: case 0x2004: case 0x2005:
    case 0x2010: case 0x2015: case 0x2018:
    case 0x5001: case 0x5002: case 0x5004:
        return true;
    default:
        return false;
    }
}

std::int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::u16string U16(const std::wstring &w) { return ToUtf16(w); }
std::wstring W(const std::u16string &s) { return FromUtf16(s); }

// The conditions of a query or delete, each with its bound value, in order:
// user, start, end. Times compare as whole seconds since 1970.
struct Conditions {
    std::string sql; // " where ..." or empty
    std::vector<std::wstring> values;
};

Conditions BuildConditions(const std::wstring &start, const std::wstring &end, const std::wstring &user)
{
    Conditions c;
    std::vector<std::string> parts;
    if (!user.empty()) {
        c.values.push_back(user);
        parts.push_back("UserID = ?" + std::to_string(c.values.size()));
    }
    if (!start.empty()) {
        c.values.push_back(start);
        parts.push_back("abs(strftime('%s', StartTime)) >= abs(strftime('%s', ?" + std::to_string(c.values.size()) +
                        "))");
    }
    if (!end.empty()) {
        c.values.push_back(end);
        parts.push_back("abs(strftime('%s', EndTime)) <= abs(strftime('%s', ?" + std::to_string(c.values.size()) +
                        "))");
    }
    for (size_t i = 0; i < parts.size(); ++i)
        c.sql += (i == 0 ? " where " : " and ") + parts[i];
    return c;
}

void BindAll(CppSQLite3Statement &st, const std::vector<std::wstring> &values, int first = 1)
{
    for (size_t i = 0; i < values.size(); ++i)
        st.bind(first + static_cast<int>(i), U16(values[i]));
}

// The record's detail as the text of its quoted literal: WriteQuoted gives
// one SQL string literal; the value is bound, so its quotes come off again.
std::wstring DetailText(const INNER_USERLOG &record)
{
    std::wostringstream quoted;
    record.WriteQuoted(quoted);
    std::wstring q = quoted.str();
    if (q.size() < 2 || q.front() != L'\'' || q.back() != L'\'')
        return {};
    std::wstring out;
    out.reserve(q.size());
    for (size_t i = 1; i + 1 < q.size(); ++i) {
        out += q[i];
        if (q[i] == L'\'' && i + 2 < q.size() && q[i + 1] == L'\'')
            ++i;
    }
    return out;
}

// What a row keeps of a text a client chose (user name, User-Agent,
// address): its first `max` characters.
std::wstring Capped(const std::wstring &text, std::size_t max)
{
    return text.size() <= max ? text : text.substr(0, max);
}

// True for the row of a failed request (the status's low 32 bits not 0).
constexpr const char *kFailed = "((CAST(status AS INTEGER) & 4294967295) != 0)";

// The rows a trim takes, first to go first: those of the accounts holding
// most rows (an account is its counted key, else its user), so that no
// account's flood pushes out the rows of an account that holds few (the
// administration, another account's failures); within an account its
// failures first, the oldest first. `limit` is the SQL of the number of rows
// to take.
std::string TrimDelete(const std::string &limit)
{
    return std::string("DELETE FROM userLogTable WHERE RecIndex IN (SELECT RecIndex FROM (SELECT RecIndex, ") +
           kFailed + " AS failed, coalesce(Account, UserID) AS who, count(*) OVER (PARTITION BY coalesce(Account, "
           "UserID)) AS held FROM userLogTable) ORDER BY held DESC, who, failed DESC, RecIndex LIMIT " + limit + ")";
}

// The counted key of the failed logins of names that are no account: one
// account for all of them, whatever name each typed.
constexpr const wchar_t *kUnknownAccount = L"*unknown*";

// The users whose failures are counted apart at one time.
constexpr std::size_t kMaxRefusalUsers = 4096;

// The successes that are counted in one row past an account's own rows: a
// log-in or log-out names nothing but the account, which the row names. Every
// other logged success (a change of administration) names what it changed
// and keeps its row whatever the number.
bool FoldsSuccess(std::int32_t command)
{
    return command == 0x1002 || command == 0x1003; // COMMAND_USER_LOGIN, COMMAND_USER_LOGOUT
}

// The actions a collapsed row counts apart; the rest are counted together.
constexpr std::size_t kMaxCollapsedActions = 64;

} // namespace

// The detail of a collapsed row: what it stands for ("refused": failed or
// refused requests of any command; "done": successes of the one command),
// how many, from when to when, and how many of each action.
std::wstring CUserLogManager::CollapsedDetail(const Refusals &r)
{
    pugi::xml_document doc;
    pugi::xml_node c = doc.append_child("collapsed");
    c.append_attribute("kind").set_value(r.successes ? "done" : "refused");
    c.append_attribute("count").set_value(static_cast<unsigned long long>(r.collapsed));
    c.append_attribute("first").set_value(ToUtf8(r.firstTime).c_str());
    c.append_attribute("last").set_value(ToUtf8(r.lastTime).c_str());
    c.append_attribute("lastaction").set_value(ToUtf8(r.lastAction).c_str());
    for (const auto &[action, count] : r.actions) {
        pugi::xml_node a = c.append_child("action");
        a.append_attribute("name").set_value(ToUtf8(action).c_str());
        a.append_attribute("count").set_value(static_cast<unsigned long long>(count));
    }
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return FromUtf8(out.str());
}

namespace {

// One open element while a detail is scanned.
struct OpenElement {
    std::size_t start = 0; // where its start tag begins
    std::wstring name;
    bool hasChild = false; // a child element of it is complete
};

// The end of the tag that begins at `at` ('<'), one past its '>', quotes
// honoured; npos when the text ends first.
std::size_t TagEnd(const std::wstring &text, std::size_t at, std::size_t limit)
{
    wchar_t quote = 0;
    for (std::size_t i = at + 1; i < limit; ++i) {
        const wchar_t c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == L'"' || c == L'\'') {
            quote = c;
        } else if (c == L'>') {
            return i + 1;
        }
    }
    return std::wstring::npos;
}

std::wstring TagName(const std::wstring &text, std::size_t from, std::size_t to)
{
    std::size_t end = from;
    while (end < to && !std::iswspace(static_cast<wint_t>(text[end])) && text[end] != L'/' && text[end] != L'>')
        ++end;
    return text.substr(from, end - from);
}

} // namespace

std::wstring CutDetail(const std::wstring &text, std::size_t maxChars, std::size_t wholeChars)
{
    if (text.empty() || text.front() != L'<')
        return Capped(text, maxChars);
    const std::size_t limit = std::min(text.size(), maxChars);
    std::vector<OpenElement> open;
    std::size_t safe = 0; // one past the last complete tag
    bool rootClosed = false;
    std::size_t i = 0;
    while (i < limit) {
        if (text[i] != L'<') {
            const std::size_t next = text.find(L'<', i);
            i = next == std::wstring::npos || next > limit ? limit : next;
            continue;
        }
        // A comment, a CDATA section or a declaration: skipped whole.
        const std::wstring_view rest(text.data() + i, limit - i);
        std::wstring_view closer;
        if (rest.substr(0, 4) == L"<!--")
            closer = L"-->";
        else if (rest.substr(0, 9) == L"<![CDATA[")
            closer = L"]]>";
        else if (rest.substr(0, 2) == L"<?")
            closer = L"?>";
        else if (rest.substr(0, 2) == L"<!")
            closer = L">";
        if (!closer.empty()) {
            const std::size_t at = rest.find(closer, 2);
            if (at == std::wstring_view::npos)
                break;
            i += at + closer.size();
            safe = i;
            continue;
        }
        const std::size_t end = TagEnd(text, i, limit);
        if (end == std::wstring::npos)
            break;
        if (text[i + 1] == L'/') {
            if (open.empty())
                break; // not a document of ours
            open.pop_back();
            if (!open.empty())
                open.back().hasChild = true;
            else
                rootClosed = true;
        } else if (text[end - 2] == L'/') {
            if (!open.empty())
                open.back().hasChild = true;
            else
                rootClosed = true; // an empty root
        } else {
            open.push_back({i, TagName(text, i + 1, end), false});
        }
        i = end;
        safe = i;
        if (rootClosed)
            break;
    }
    if (rootClosed && safe == text.size())
        return text; // whole, and within the bound
    if (rootClosed)
        return text.substr(0, safe); // what follows the document is no part of it
    // Cut: the element the text ended in goes when nothing of it is complete,
    // unless it is the root.
    std::size_t keep = safe;
    if (open.size() > 1 && !open.back().hasChild) {
        keep = open.back().start;
        open.pop_back();
    }
    std::wstring out = text.substr(0, keep);
    std::wstring mark = L"<cut kept=\"" + std::to_wstring(static_cast<unsigned long long>(keep)) + L"\"";
    if (wholeChars != 0)
        mark += L" of=\"" + std::to_wstring(static_cast<unsigned long long>(wholeChars)) + L"\"";
    mark += L"/>";
    if (open.empty())
        return mark; // not even the root's start tag was kept
    // Closed up to the root, whose last child the mark is.
    for (auto it = open.rbegin(); it + 1 != open.rend(); ++it)
        out += L"</" + it->name + L">";
    out += mark;
    out += L"</" + open.front().name + L">";
    return out;
}

CUserLogOpt::CUserLogOpt() : CComboxOption(L"UserLog")
{
    for (const wchar_t *c : {L"1 day", L"2 day", L"3 day", L"1 week", L"2 week", L"3 week", L"1 month", L"2 month",
                             L"3 month", L"6 month", L"1 year"})
        AddChoice(c);
    LoadValue(L"3 month");
}

TVKRESULT CUserLogOpt::ApplyValue(const std::wstring &text)
{
    return MakeMasterResult(IsChoice(text) ? kStatusOk : kStatusRefusedValue);
}

std::wstring RetentionModifier(const std::wstring &value)
{
    const std::wstring lower = ToLowerAscii(value);
    if (lower.find(L"week") != std::wstring::npos)
        return L"-" + std::to_wstring(static_cast<long long>(LeadingInt(value)) * 7) + L" day";
    return L"-" + value;
}

CUserLogManager &CUserLogManager::GetInstance()
{
    static CUserLogManager instance;
    return instance;
}

CUserLogManager::CUserLogManager() { m_db.setBusyTimeout(60000); }

CUserLogManager::~CUserLogManager()
{
    if (m_db.isOpen())
        m_db.close();
}

TVKRESULT CUserLogManager::Init()
{
    m_option = std::make_shared<CUserLogOpt>();
    CSysOptMgr::GetInstance().AddSysOpt(m_option);

    // The commands logged even when they succeed: "UserLog" / "action" / "item".
    m_actions.clear();
    const std::string xml = ToUtf8(GetServerConfigItemXml(L"UserLog"));
    pugi::xml_document doc;
    if (!xml.empty() && doc.load_string(xml.c_str())) {
        for (pugi::xml_node item : doc.document_element().child("action").children("item")) {
            const std::wstring name = FromUtf8(item.child_value());
            if (int code = Str2TVKCmd(name.c_str()))
                m_actions.insert(code);
        }
    }
    if (!OpenAt(SettingsDir() + USERLOG_DB_FILE))
        return MakeMasterResult(1);
    return MakeMasterResult(kStatusOk);
}

bool CUserLogManager::OpenAt(const std::wstring &path)
{
    if (m_db.isOpen())
        m_db.close();
    m_trimHeldUntilMs = 0; // a hold belongs to the file its reader paged through
    {
        std::lock_guard lock(m_refusalLock);
        m_refusals.clear(); // the counted rows are the other file's
    }
    m_path = path;
    std::error_code ec;
    const bool existed = std::filesystem::exists(ToUtf8(path), ec);
    m_opened = m_db.openLog16(U16(path));
    if (m_opened)
        m_db.setBusyTimeout(60000);
    // Write-ahead log, as the resource database: a read takes no file lock
    // and keeps its cached pages while nothing was written, so an export
    // that asks for thousands of records' details one by one pays for the
    // look-ups only. Commits still sync in full. A file that cannot change
    // its mode stays in its rollback journal, slower.
    if (m_opened) {
        try {
            CppSQLite3Query mode = m_db.execQuery("PRAGMA journal_mode=WAL");
            if (mode.eof() || std::string_view(mode.getStringField(0)) != "wal")
                ServiceLog(LogLevel::Warn, "CUserLogManager", "the user log stays in its rollback-journal mode");
        } catch (const CppSQLite3Exception &e) {
            ServiceLog(LogLevel::Warn, "CUserLogManager", e.what());
        }
    }
    if (m_opened && !existed)
        m_opened = m_db.execDML16(u"create table userLogTable(StartTime varchar,\tEndTime varchar,\tUserID varchar,\t"
                                  u"UserIP varchar,\tAction varchar,\tstatus unsigned long long,\tdetail VarChar,\t"
                                  u"RecIndex INTEGER PRIMARY KEY,\tAccount varchar)") == 0;
    // The account a row counts for in the trims (a file made before gains
    // the column; its rows count for their user).
    if (m_opened) {
        try {
            bool has = false;
            for (CppSQLite3Query q = m_db.execQuery("PRAGMA table_info(userLogTable)"); !q.eof(); q.nextRow())
                has = has || std::string_view(q.getStringField(1)) == "Account";
            if (!has)
                m_db.execDML("ALTER TABLE userLogTable ADD COLUMN Account varchar");
        } catch (const CppSQLite3Exception &e) {
            ServiceLog(LogLevel::Warn, "CUserLogManager", e.what());
            m_opened = false;
        }
    }
    // An operation's stored detail is found by its end time: without an
    // index every look-up reads the whole table (a file made before has one
    // added here).
    if (m_opened) {
        try {
            m_db.execDML16(u"create index if not exists userLogEndTime on userLogTable(EndTime)");
        } catch (const CppSQLite3Exception &) {
            // a file that cannot take it still works, slower
        }
    }
    return m_opened;
}

void CUserLogManager::CompactWhenBig()
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(ToUtf8(m_path), ec);
    if (!ec && size >= m_limits.vacuumAtBytes) {
        m_db.vacuum();
        ++m_vacuums;
    }
}

bool CUserLogManager::Keeps(TVKRESULT status, std::int32_t command) const
{
    if (!ResultFailed(status))
        return m_actions.count(command) != 0;
    return !IsRecordQuery(command);
}

bool CUserLogManager::Insert(const INNER_USERLOG *record, bool unknownAccount)
{
    if (!record || !Keeps(record->status, record->command))
        return true;
    if (!m_opened)
        return false;
    try {
        const std::wstring account =
            unknownAccount ? std::wstring(kUnknownAccount) : Capped(record->UserID, m_limits.maxFieldChars);
        bool wrote = true;
        if (!CountRow(*record, account, wrote))
            return wrote;
        const std::wstring detail = DetailText(*record);
        // A client's own text (a log-in's program, a log-out's words) is
        // text, whatever it begins with; the master's answers are documents.
        const bool text = dynamic_cast<const STRUSERLOG *>(record) != nullptr;
        const std::wstring kept =
            text ? Capped(detail, DetailBound()) : CutDetail(detail, DetailBound(), detail.size());
        try {
            return WriteRow(*record, account, kept);
        } catch (const CppSQLite3Exception &) {
            // The result window of the request that just failed reads its
            // detail by the answer's end stamp: kept here a while.
            KeepUnwritten(*record, kept);
            throw;
        }
    } catch (const CppSQLite3Exception &e) {
        ServiceLog(LogLevel::Error, "CUserLogManager::Insert", e.what());
        return false;
    }
}

void CUserLogManager::KeepLast(std::deque<Unwritten> &kept, std::size_t bound, Unwritten entry)
{
    kept.push_back(std::move(entry));
    while (kept.size() > bound)
        kept.pop_front();
}

bool CUserLogManager::FindKept(const std::deque<Unwritten> &kept, const std::wstring &endTime,
                               const std::wstring &user, std::wostream &out)
{
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        if (it->endTime == endTime && (user.empty() || it->user == user)) {
            out << it->detail;
            return true;
        }
    return false;
}

namespace {

// The end stamp of a counting row: the first folded request's, with a 0 put
// before its number ("...:05.17" becomes "...:05.017"). It still reads as
// that second for the time conditions, and no answer's stamp has a number
// that begins with 0 but "0" itself, so the folded request's own stamp finds
// its own detail, not the count.
std::wstring CountingStamp(const std::wstring &stamp)
{
    const auto dot = stamp.rfind(L'.');
    if (dot == std::wstring::npos)
        return stamp + L".0";
    std::wstring out = stamp;
    out.insert(dot + 1, 1, L'0');
    return out;
}

} // namespace

void CUserLogManager::KeepUnwritten(const INNER_USERLOG &record, const std::wstring &detail)
{
    std::lock_guard lock(m_unwrittenLock);
    KeepLast(m_unwritten, kUnwrittenKept,
             {record.EndTime ? *record.EndTime : std::wstring(), Capped(record.UserID, m_limits.maxFieldChars), detail});
}

void CUserLogManager::KeepFolded(const INNER_USERLOG &record)
{
    if (!ResultFailed(record.status))
        return; // a folded log-in or log-out names nothing but the account
    const std::wstring detail = DetailText(record);
    const bool text = dynamic_cast<const STRUSERLOG *>(&record) != nullptr;
    std::wstring kept = text ? Capped(detail, kFoldedDetailChars) : CutDetail(detail, kFoldedDetailChars, detail.size());
    std::lock_guard lock(m_unwrittenLock);
    KeepLast(m_folded, kFoldedKept,
             {record.EndTime ? *record.EndTime : std::wstring(), Capped(record.UserID, m_limits.maxFieldChars),
              std::move(kept)});
}

bool CUserLogManager::UnwrittenDetail(const std::wstring &endTime, const std::wstring &user, std::wostream &out)
{
    std::lock_guard lock(m_unwrittenLock);
    return FindKept(m_unwritten, endTime, user, out) || FindKept(m_folded, endTime, user, out);
}

std::size_t CUserLogManager::DetailBound() const
{
    if (m_limits.maxDetailChars != 0)
        return m_limits.maxDetailChars;
    return static_cast<std::size_t>(std::min(MaxPacketBodyBytes(), m_limits.trimAtBytes) / 8);
}

bool CUserLogManager::WriteRow(const INNER_USERLOG &record, const std::wstring &account, const std::wstring &detail,
                               const std::wstring *endTime)
{
    TrimWhenFull();
    if (!TrimHeld() && m_db.countRows(u"userLogTable") >= m_limits.trimAtRows)
        TrimRows();
    CompactWhenBig();
    CppSQLite3Statement st = m_db.compileStatement(
        "INSERT INTO userLogTable(StartTime, EndTime, UserID, UserIP, Action, status, detail, Account) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    st.bind(1, U16(record.StartTime ? *record.StartTime : std::wstring()));
    st.bind(2, U16(endTime ? *endTime : record.EndTime ? *record.EndTime : std::wstring()));
    st.bind(3, U16(Capped(record.UserID, m_limits.maxFieldChars)));
    st.bind(4, U16(Capped(record.UserIP, m_limits.maxFieldChars)));
    st.bind(5, U16(Capped(record.Action, m_limits.maxFieldChars)));
    // Unsigned decimal text: the 64-bit code does not fit SQLite's
    // signed integer when its high bit is set.
    st.bind(6, std::to_string(record.status));
    // Every row keeps its detail: a failure's reasons, and what a change
    // of administration changed (the records it named, by type and name).
    st.bind(7, U16(detail));
    st.bind(8, U16(account));
    st.execDML();
    return true;
}

bool CUserLogManager::CountRow(const INNER_USERLOG &record, const std::wstring &account, bool &wrote)
{
    wrote = true;
    const bool failed = ResultFailed(record.status);
    if (!failed && !FoldsSuccess(record.command))
        return true; // a change names what it changed: its own row, always
    std::lock_guard lock(m_refusalLock);
    const std::int64_t now = SteadyMs();
    // An account's failures are counted together; its log-ins and log-outs
    // by command, so that a flood of log-ins is collapsed without taking the
    // rows of its other work.
    const std::wstring user =
        failed ? account : account + L"\n" + std::to_wstring(static_cast<long long>(record.command));
    auto it = m_refusals.find(user);
    if (it == m_refusals.end()) {
        // The map is bounded too: users whose window is over go first; with
        // every one still current, the newcomers share one entry.
        if (m_refusals.size() >= kMaxRefusalUsers) {
            FlushCollapsed(true);
            for (auto i = m_refusals.begin(); i != m_refusals.end();)
                i = now - i->second.windowStartMs >= m_limits.refusalWindowMs ? m_refusals.erase(i) : std::next(i);
        }
        const std::wstring key = m_refusals.size() >= kMaxRefusalUsers ? std::wstring() : user;
        it = m_refusals.try_emplace(key).first;
        if (it->second.windowStartMs == 0)
            it->second.windowStartMs = now;
    }
    Refusals &r = it->second;
    if (now - r.windowStartMs >= m_limits.refusalWindowMs) {
        WriteCollapsed(r); // the ended window's last count
        r = Refusals{};
        r.windowStartMs = now;
    }
    if (r.rows < m_limits.refusedRowsPerUser) {
        ++r.rows;
        return true; // a row of its own
    }
    const std::wstring time = record.EndTime ? *record.EndTime : std::wstring();
    // Its result window reads its reason by its own stamp.
    KeepFolded(record);
    ++r.collapsed;
    r.successes = !failed;
    r.lastTime = time;
    r.lastAction = Capped(record.Action, m_limits.maxFieldChars);
    if (r.actions.count(r.lastAction) || r.actions.size() < kMaxCollapsedActions)
        ++r.actions[r.lastAction];
    else
        ++r.actions[std::wstring()]; // the others together
    if (r.collapsedKey.empty()) {
        r.collapsedKey = CountingStamp(time);
        r.firstTime = time;
        r.writtenMs = now;
        wrote = WriteRow(record, account, CollapsedDetail(r), &r.collapsedKey);
        return false;
    }
    r.dirty = true;
    if (now - r.writtenMs >= m_limits.collapsedWriteMs)
        FlushCollapsed(false);
    return false;
}

// Writes the counts of the collapsed rows that changed since they were last
// written (all: whatever their last write; else only those due).
void CUserLogManager::FlushCollapsed(bool all)
{
    const std::int64_t now = SteadyMs();
    for (auto &[user, r] : m_refusals)
        if (all || now - r.writtenMs >= m_limits.collapsedWriteMs)
            WriteCollapsed(r);
}

// Writes one collapsed row's count when it changed since it was written.
void CUserLogManager::WriteCollapsed(Refusals &r)
{
    if (!r.dirty || r.collapsedKey.empty())
        return;
    try {
        CppSQLite3Statement st = m_db.compileStatement("UPDATE userLogTable SET detail = ?1 WHERE EndTime = ?2");
        st.bind(1, U16(CollapsedDetail(r)));
        st.bind(2, U16(r.collapsedKey));
        st.execDML();
    } catch (const CppSQLite3Exception &e) {
        ServiceLog(LogLevel::Warn, "CUserLogManager", std::string("a collapsed row's count: ") + e.what());
    }
    r.dirty = false;
    r.writtenMs = SteadyMs();
}

void CUserLogManager::FlushRefusals()
{
    std::lock_guard lock(m_refusalLock);
    if (m_opened)
        FlushCollapsed(true);
}

bool CUserLogManager::Query(const std::wstring &start, const std::wstring &end, const std::wstring &user, int offset,
                            int limit, std::list<svc::USERLOG_ENTRY> &rows, std::uint32_t &total)
{
    if (!m_opened)
        return false;
    FlushRefusals();
    rows.clear();
    const Conditions c = BuildConditions(start, end, user);
    std::string sql = "select StartTime, EndTime, UserID, UserIP, Action, status";
    const bool wantTotal = total == 0;
    // The count reuses the same numbered parameters as the conditions.
    if (wantTotal)
        sql += ", (select count(*) from userLogTable" + c.sql + ") as total";
    sql += " from userLogTable" + c.sql + " order by RecIndex desc";
    const int limitParam = static_cast<int>(c.values.size()) + 1;
    if (limit != 0)
        sql += " limit ?" + std::to_string(limitParam) + " offset ?" + std::to_string(limitParam + 1);
    m_db.beginTransaction();
    try {
        CppSQLite3Statement st = m_db.compileStatement(sql.c_str());
        BindAll(st, c.values, 1);
        if (limit != 0) {
            st.bind(limitParam, limit);
            st.bind(limitParam + 1, std::max(offset, 0));
        }
        for (CppSQLite3Query q = st.execQuery(); !q.eof(); q.nextRow()) {
            svc::USERLOG_ENTRY row;
            row.starttime = W(q.getStringField16(0));
            row.endtime = W(q.getStringField16(1));
            row.user = W(q.getStringField16(2));
            row.where = W(q.getStringField16(3));
            row.action = W(q.getStringField16(4));
            row.status = q.fieldIsNull(5) ? 0 : std::strtoull(q.getStringField(5), nullptr, 10);
            rows.push_back(std::move(row));
            if (total == 0 && wantTotal)
                total = static_cast<std::uint32_t>(q.getInt64Field(6, 0));
        }
    } catch (...) {
        m_db.commitTransaction();
        throw; // the dispatcher answers with its exception response
    }
    m_db.commitTransaction();
    if (limit != 0 && offset >= 0 && total > static_cast<std::uint64_t>(offset) + rows.size() && !rows.empty())
        m_trimHeldUntilMs = SteadyMs() + m_limits.pagedReadHoldMs;
    return true;
}

bool CUserLogManager::TrimHeld() const { return SteadyMs() < m_trimHeldUntilMs.load(); }

bool CUserLogManager::Delete(const std::wstring &start, const std::wstring &end, const std::wstring &user)
{
    if (!m_opened)
        return false;
    const Conditions c = BuildConditions(start, end, user);
    bool ok = false;
    m_db.beginTransaction();
    try {
        CppSQLite3Statement st = m_db.compileStatement(("delete from userLogTable" + c.sql).c_str());
        BindAll(st, c.values);
        st.execDML();
        ok = m_db.commitTransaction() == 0;
    } catch (const CppSQLite3Exception &) {
        m_db.rollbackTransaction();
        ok = false;
    }
    if (ok)
        CompactWhenBig();
    return ok;
}

// The rows' bytes are bounded as well as their count: when the pages in use
// reach the bound, the older half of the rows goes.
void CUserLogManager::TrimWhenFull()
{
    const std::int64_t pageSize = m_db.execScalar("PRAGMA page_size");
    const std::int64_t used = m_db.execScalar("PRAGMA page_count") - m_db.execScalar("PRAGMA freelist_count");
    if (pageSize <= 0 || static_cast<std::uint64_t>(used * pageSize) < m_limits.trimAtBytes)
        return;
    m_db.beginTransaction();
    try {
        m_db.execDML(TrimDelete("(SELECT count(*) / 2 + 1 FROM userLogTable)").c_str());
    } catch (const CppSQLite3Exception &) {}
    m_db.commitTransaction();
}

// The row-count trim keeps keepRows rows, taken in TrimDelete's order.
void CUserLogManager::TrimRows()
{
    m_db.beginTransaction();
    try {
        CppSQLite3Statement trim =
            m_db.compileStatement(TrimDelete("max((SELECT count(*) FROM userLogTable) - ?1, 0)").c_str());
        trim.bind(1, m_limits.keepRows);
        trim.execDML();
    } catch (const CppSQLite3Exception &) {}
    m_db.commitTransaction();
}

void CUserLogManager::GetDetail(const std::wstring &endTime, const std::wstring &user, std::wostream &out)
{
    if (!m_opened)
        return;
    FlushRefusals();
    CppSQLite3Statement st =
        m_db.compileStatement("select detail, Action from userLogTable where EndTime = ?1 and (?2 = '' or UserID = ?2)");
    st.bind(1, U16(endTime));
    st.bind(2, U16(user));
    CppSQLite3Query q = st.execQuery();
    if (q.eof() || q.fieldIsNull(0)) {
        UnwrittenDetail(endTime, user, out);
        return;
    }
    const std::wstring detail = W(q.getStringField16(0));
    // A row of an earlier version may hold an answer cut in the middle: its
    // reader gets what parses of it, marked as cut. A client's text (a
    // log-in's program, a log-out's words) is given as it stands.
    const std::wstring action = q.fieldIsNull(1) ? std::wstring() : W(q.getStringField16(1));
    const bool clientText = action == L"COMMAND_USER_LOGIN" || action == L"COMMAND_USER_LOGOUT";
    if (!clientText && detail.rfind(L"<response", 0) == 0)
        out << CutDetail(detail, detail.size(), 0);
    else
        out << detail;
}

TVKRESULT CUserLogManager::Purge()
{
    // A retention step that did not run is reported: the old rows stay.
    bool failed = false;
    try {
        if (!m_opened)
            return MakeMasterResult(kStatusOk);
        if (m_option) {
            const std::wstring modifier = RetentionModifier(m_option->GetValue());
            m_db.beginTransaction();
            try {
                CppSQLite3Statement st =
                    m_db.compileStatement("delete from userLogTable where StartTime < datetime(date(), ?1)");
                st.bind(1, U16(modifier));
                st.execDML();
                m_db.commitTransaction();
            } catch (const CppSQLite3Exception &e) {
                m_db.rollbackTransaction();
                ServiceLog(LogLevel::Warn, "CUserLogManager::Purge", std::string("retention failed: ") + e.what());
                failed = true;
            }
        }
        m_db.vacuum();
        ++m_vacuums;
    } catch (const std::exception &e) {
        ServiceLog(LogLevel::Warn, "CUserLogManager::Purge", std::string("failed: ") + e.what());
        failed = true;
    } catch (...) {
        failed = true;
    }
    return MakeMasterResult(failed ? 1 : kStatusOk);
}

TVKRESULT CUserLogManager::Close()
{
    FlushRefusals();
    {
        std::lock_guard lock(m_refusalLock);
        m_refusals.clear();
    }
    Purge();
    m_db.close();
    m_opened = false;
    {
        // Their result windows belong to this run of the store.
        std::lock_guard lock(m_unwrittenLock);
        m_unwritten.clear();
        m_folded.clear();
    }
    return MakeMasterResult(kStatusOk);
}

} // namespace qsv
