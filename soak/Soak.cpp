// Soak program of the master: many clients at once for a set time against one
// QSV_Service (normally a sanitizer build), then a clean stop, a restart and a
// check that every change a client saw acknowledged is still there.
//
// Each client thread loops over sessions: connect to the request port, maybe
// open a message session beside it, log in (the administrator, a seeded user
// or a user created at start-up; now and then a wrong password), then a random
// run of enumerations, version and online-user queries, and changes of its own
// signals and groups (add, rename, move into one of its groups, delete), and
// finally a drop: a logout, a plain close, a close right after sending a change
// (its outcome is then unknown) or a close in the middle of a packet.
//
// Every object a thread creates is its own, so the thread's model of its
// objects is exact for every change answered with success: after the run the
// master is stopped with "q" (exit status 0 and no sanitizer report in its
// output), restarted, and the model is compared with what the master answers
// and with the rows of the resource database file. Objects whose last change
// had no answer, or was refused (it might have been partly done), are left out
// of the comparison and counted.
//
// The clients speak the master's packet protocol through the master tests'
// loopback client: the client protocol library holds one connection pair per
// process, so 200 clients in one program cannot go through it.
//
//   plexa_soak [--seconds N] [--clients N] [--seed N] [--logs DIR]
// Exit status 0 when the master never crashed or hung, stopped cleanly with
// no sanitizer report (twice), and no acknowledged change was lost.
#include "master_client.h"

#include <plexa_sqlite/CppSQLite3.h>
#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace qsvtest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kReplyMs = 30000;       // an answer later than this counts as a hang
constexpr int kLoginReplyMs = 120000; // logins queue behind each other: a longer limit
constexpr size_t kMaxSignals = 12;    // live signals per thread
constexpr size_t kMaxGroups = 3;      // live groups per thread
constexpr const char *kReady = "Press q or Q to exit.";

struct Options {
    double seconds = 600;
    int clients = 200;
    unsigned seed = 0;
    fs::path logs;
};

// ---- counters -----------------------------------------------------------------

struct Counters {
    std::atomic<long> connects{0}, connectFailures{0}, logins{0}, wrongLogins{0}, messageSessions{0}, pushed{0};
    std::atomic<long> enums{0}, queries{0}, adds{0}, renames{0}, moves{0}, deletes{0}, refused{0};
    std::atomic<long> logouts{0}, closes{0}, midRequestDrops{0}, torn{0}, closedByMaster{0};
    std::atomic<long> unanswered{0}, wrongAnswers{0};
};
Counters g_count;

std::mutex g_loginLock;
std::vector<double> g_loginMs;   // latency of every answered login
std::vector<double> g_requestMs; // latency of every other answered request

void Record(std::vector<double> &into, Clock::time_point t0)
{
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    std::lock_guard lock(g_loginLock);
    into.push_back(ms);
}

std::mutex g_noteLock;
// The first few faults of each kind, for the summary, and how many there were.
std::map<std::string, std::vector<std::string>> g_notes;
std::map<std::string, long> g_noteCounts;

void Note(const std::string &kind, const std::string &what)
{
    std::lock_guard lock(g_noteLock);
    auto &v = g_notes[kind];
    if (v.size() < 6)
        v.push_back(what);
    ++g_noteCounts[kind];
}

bool Ok(const Reply &r) { return r.status && (*r.status & 0xFFFFFFFFu) == 0; }

std::string Req(const std::string &items) { return "<request version=\"1\"><record>" + items + "</record></request>"; }

std::string Hex(std::uint64_t v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
    return buf;
}

// ---- the model of one thread's objects ----------------------------------------------

enum class State { Present, Deleted, Unknown };

struct Signal {
    std::string oid, name, group; // group empty: the signal root
    State state = State::Present;
};

struct Group {
    std::string oid, name;
    State state = State::Present;
    bool pinned = false; // something was moved into it: never deleted
};

struct Model {
    std::vector<Signal> signals;
    std::vector<Group> groups;
};

struct User {
    std::string name, password;
};

// ---- one client thread ----------------------------------------------------------

class Client {
public:
    Client(int id, int port, unsigned seed, const std::vector<User> &users, Clock::time_point end, double meanSession,
           double startDelay)
        : m_id(id), m_port(port), m_rng(seed), m_users(users), m_end(end), m_meanSession(meanSession),
          m_startDelay(startDelay)
    {}

    void Run()
    {
        // Clients come up over a ramp, as a control room's do, not all in
        // the same millisecond.
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long long>(m_startDelay * 1000)));
        while (Clock::now() < m_end)
            Session();
    }

    Model model;

private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }
    std::string Tag() { return std::to_string(m_id) + "_" + std::to_string(m_next++); }

    void Session()
    {
        MasterClient c;
        if (!c.Connect(m_port)) {
            ++g_count.connectFailures;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return;
        }
        ++g_count.connects;
        std::unique_ptr<WireClient> messages;
        const User &user = m_users[Chance(0.6) ? 0 : 1 + Pick(int(m_users.size()) - 1)];
        if (Chance(0.02)) {
            // A wrong password is refused (and slowed down), never let in.
            Reply r = Login(c, user.name, user.password + "-wrong");
            if (!r.received) {
                Unanswered(c, "a wrong login");
            } else if (Ok(r)) {
                ++g_count.wrongAnswers;
                Note("wrong answer", "a wrong password was accepted for " + user.name + ": " + r.xml);
            }
            ++g_count.wrongLogins;
            ++g_count.closes;
            return;
        }
        Reply in = Login(c, user.name, user.password);
        if (!in.received) {
            Unanswered(c, "a login");
            return;
        }
        if (!Ok(in)) {
            ++g_count.wrongAnswers;
            Note("wrong answer", "login of " + user.name + " refused: " + in.xml);
            return;
        }
        ++g_count.logins;
        if (Chance(0.15)) {
            messages = std::make_unique<WireClient>();
            if (messages->Connect(m_port + 1) &&
                messages->SendRaw(
                    WireClient::Encode(1, 0x1002,
                                       ToU16("<request version=\"1\"><name>" + user.name + "</name><pwd>" +
                                             user.password + "</pwd><User-Agent>soak-msg</User-Agent></request>"))))
                ++g_count.messageSessions;
            else
                messages.reset();
        }

        // A session lasts about m_meanSession, paced like an operator's
        // client that is busy: a request every 20 to 320 ms.
        const auto until =
            Clock::now() + std::chrono::milliseconds(static_cast<long long>(
                               m_meanSession * 1000 * std::uniform_real_distribution<double>(0.2, 1.8)(m_rng)));
        while (Clock::now() < until && Clock::now() < m_end) {
            if (!Step(c))
                return; // the connection is gone
            if (messages)
                Drain(*messages);
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + Pick(300)));
        }
        Drop(c);
    }

    // A login with the long time-out of logins (they are served one at a
    // time, each hashing its password), its latency recorded.
    Reply Login(MasterClient &c, const std::string &name, const std::string &password)
    {
        const auto t0 = Clock::now();
        Reply r = c.Request(0x1002,
                            "<request version=\"1\"><name>" + name + "</name><pwd>" + password +
                                "</pwd><User-Agent>soak</User-Agent></request>",
                            kLoginReplyMs);
        if (r.received)
            Record(g_loginMs, t0);
        return r;
    }

    void Drain(WireClient &w)
    {
        for (int n = 0; n < 2000; ++n) {
            auto p = w.Read(2); // whole milliseconds: 1 ms would not wait at all
            if (!p)
                return;
            if (p->words[2] != 1)
                ++g_count.pushed;
        }
    }

    // A request without an answer: a hang when the connection is still open.
    void Unanswered(MasterClient &c, const std::string &what)
    {
        if (c.WaitClosed(10)) {
            ++g_count.closedByMaster;
        } else {
            ++g_count.unanswered;
            const std::time_t now = std::time(nullptr);
            char at[32];
            std::strftime(at, sizeof at, "%H:%M:%S", std::gmtime(&now));
            Note("hang", std::string("at ") + at + " UTC, no answer within its time-out (" +
                             std::to_string(kReplyMs / 1000) + " s, logins " + std::to_string(kLoginReplyMs / 1000) +
                             " s)" + " to " + what);
        }
    }

    // The outcome of a change: true when acknowledged; an unanswered change
    // leaves its object unknown, a refused one too (it might be partial).
    enum class Outcome { Acked, Refused, Lost };
    Outcome Change(MasterClient &c, std::uint32_t code, const std::string &body, const std::string &what)
    {
        const auto t0 = Clock::now();
        Reply r = c.Request(code, body, kReplyMs);
        if (!r.received) {
            Unanswered(c, what);
            return Outcome::Lost;
        }
        Record(g_requestMs, t0);
        if (r.code != code) {
            ++g_count.wrongAnswers;
            Note("wrong answer", what + ": answer with code " + Hex(r.code));
            return Outcome::Lost;
        }
        if (!Ok(r)) {
            ++g_count.refused;
            Note("refused", what + " refused: " + r.xml.substr(0, 300));
            return Outcome::Refused;
        }
        return Outcome::Acked;
    }

    std::vector<size_t> Live(const std::vector<Signal> &v)
    {
        std::vector<size_t> out;
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i].state == State::Present)
                out.push_back(i);
        return out;
    }
    std::vector<size_t> LiveGroups()
    {
        std::vector<size_t> out;
        for (size_t i = 0; i < model.groups.size(); ++i)
            if (model.groups[i].state == State::Present)
                out.push_back(i);
        return out;
    }

    bool Query(MasterClient &c, std::uint32_t code, const std::string &body, const char *what)
    {
        const auto t0 = Clock::now();
        Reply r = c.Request(code, body, kReplyMs);
        if (!r.received) {
            Unanswered(c, what);
            return false;
        }
        Record(g_requestMs, t0);
        if (r.code != code) {
            ++g_count.wrongAnswers;
            Note("wrong answer", std::string(what) + ": answer with code " + Hex(r.code));
        }
        return true;
    }

    // One random step; false when the connection is gone.
    bool Step(MasterClient &c)
    {
        auto sigs = Live(model.signals);
        auto grps = LiveGroups();
        const int roll = Pick(1000);
        if (roll < 140) {
            ++g_count.enums;
            std::string group =
                grps.empty() || Chance(0.5) ? "" : model.groups[grps[size_t(Pick(int(grps.size())))]].oid;
            return Query(c, 0x2003,
                         Req("<item type=\"RT_SIGNAL\" detail=\"" + std::string(Chance(0.5) ? "true" : "false") + "\"" +
                             (group.empty() ? "" : " groupid=\"" + group + "\"") + "/>"),
                         "an enumeration by group");
        }
        if (roll < 220) {
            ++g_count.enums;
            return Query(c, 0x2010, Req("<item type=\"RT_SIGNAL\" count=\"" + std::to_string(1 + Pick(50)) + "\"/>"),
                         "an enumeration in pages");
        }
        if (roll < 250) {
            ++g_count.enums;
            return Query(c, 0x2004, Req("<item type=\"RT_SIGNAL\" detail=\"false\"/><item type=\"RT_USER\"/>"),
                         "an enumeration by type");
        }
        if (roll < 310) {
            ++g_count.queries;
            if (Chance(0.3)) {
                // A keep-alive frame is answered by the master's fixed
                // keep-alive frame, not by a reply to this request id: send it
                // as the client library does and let the next request skip the
                // answer.
                return c.Wire().SendRaw(WireClient::Encode(0, 0x1));
            }
            const std::uint32_t code = Chance(0.5) ? 0x1001 : 0x1004;
            const std::string what = "query " + Hex(code);
            return Query(c, code, "<request version=\"1\"/>", what.c_str());
        }
        if (roll < 500 && sigs.size() < kMaxSignals) {
            Signal s;
            const std::string tag = Tag();
            s.oid = "RT_SIGNAL.soak_" + tag;
            s.name = "sig_" + tag;
            if (!grps.empty() && Chance(0.3)) {
                Group &g = model.groups[grps[size_t(Pick(int(grps.size())))]];
                g.pinned = true;
                s.group = g.oid;
            }
            model.signals.push_back(s);
            Signal &m = model.signals.back();
            ++g_count.adds;
            auto o =
                Change(c, 0x2006,
                       Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"" + s.group + "\"><list>" +
                           "<item type=\"RT_SIGNAL\" oid=\"" + s.oid + "\" name=\"" + s.name + "\"/></list></item>"),
                       "add " + s.oid);
            m.state = o == Outcome::Acked ? State::Present : State::Unknown;
            return o != Outcome::Lost;
        }
        if (roll < 560 && grps.size() < kMaxGroups) {
            Group g;
            const std::string tag = Tag();
            g.oid = "RT_GROUP.soak_" + tag;
            g.name = "grp_" + tag;
            model.groups.push_back(g);
            Group &m = model.groups.back();
            ++g_count.adds;
            auto o = Change(c, 0x2006,
                            Req("<item type=\"RT_SIGNAL\" detail=\"false\" groupid=\"\"><group>"
                                "<item type=\"RT_GROUP\" oid=\"" +
                                g.oid + "\" name=\"" + g.name + "\"/></group></item>"),
                            "add " + g.oid);
            m.state = o == Outcome::Acked ? State::Present : State::Unknown;
            return o != Outcome::Lost;
        }
        if (roll < 700 && !sigs.empty()) {
            Signal &s = model.signals[sigs[size_t(Pick(int(sigs.size())))]];
            const std::string name = "sig_" + Tag();
            ++g_count.renames;
            auto o = Change(c, 0x2007,
                            Req("<item type=\"RT_SIGNAL\" detail=\"true\"><list><item type=\"RT_SIGNAL\" oid=\"" +
                                s.oid + "\" name=\"" + name + "\"/></list></item>"),
                            "rename " + s.oid);
            if (o == Outcome::Acked)
                s.name = name;
            else
                s.state = State::Unknown;
            return o != Outcome::Lost;
        }
        if (roll < 740 && !grps.empty()) {
            Group &g = model.groups[grps[size_t(Pick(int(grps.size())))]];
            const std::string name = "grp_" + Tag();
            ++g_count.renames;
            auto o = Change(c, 0x2007,
                            Req("<item type=\"RT_SIGNAL\" detail=\"false\"><group><item type=\"RT_GROUP\" oid=\"" +
                                g.oid + "\" name=\"" + name + "\"/></group></item>"),
                            "rename " + g.oid);
            if (o == Outcome::Acked)
                g.name = name;
            else
                g.state = State::Unknown;
            return o != Outcome::Lost;
        }
        if (roll < 800 && !sigs.empty() && !grps.empty()) {
            Signal &s = model.signals[sigs[size_t(Pick(int(sigs.size())))]];
            Group &g = model.groups[grps[size_t(Pick(int(grps.size())))]];
            g.pinned = true;
            ++g_count.moves;
            auto o = Change(c, 0x2009,
                            Req("<item groupid=\"" + g.oid + "\"><oid_list><item type=\"RT_SIGNAL\" oid=\"" + s.oid +
                                "\"/></oid_list></item>"),
                            "move " + s.oid);
            if (o == Outcome::Acked)
                s.group = g.oid;
            else
                s.state = State::Unknown;
            return o != Outcome::Lost;
        }
        if (roll < 930 && !sigs.empty()) {
            Signal &s = model.signals[sigs[size_t(Pick(int(sigs.size())))]];
            ++g_count.deletes;
            auto o = Change(c, 0x2008, Req("<item type=\"RT_SIGNAL\" oid=\"" + s.oid + "\"/>"), "delete " + s.oid);
            s.state = o == Outcome::Acked ? State::Deleted : State::Unknown;
            return o != Outcome::Lost;
        }
        if (roll < 960) {
            for (size_t gi : grps) {
                Group &g = model.groups[gi];
                if (g.pinned)
                    continue;
                ++g_count.deletes;
                auto o = Change(c, 0x2008, Req("<item type=\"RT_GROUP\" oid=\"" + g.oid + "\"/>"), "delete " + g.oid);
                g.state = o == Outcome::Acked ? State::Deleted : State::Unknown;
                return o != Outcome::Lost;
            }
            return true;
        }
        if (roll < 997) {
            ++g_count.enums;
            return Query(c, 0x2003, Req("<item type=\"RT_SIGNAL\" detail=\"false\"/>"), "an enumeration of the root");
        }
        // A change sent and the connection closed before its answer: its
        // object's fate is unknown to this client.
        if (!sigs.empty()) {
            Signal &s = model.signals[sigs[size_t(Pick(int(sigs.size())))]];
            s.state = State::Unknown;
            const std::string body =
                Chance(0.5) ? Req("<item type=\"RT_SIGNAL\" oid=\"" + s.oid + "\"/>")
                            : Req("<item type=\"RT_SIGNAL\" detail=\"true\"><list><item type=\"RT_SIGNAL\" "
                                  "oid=\"" +
                                  s.oid + "\" name=\"sig_" + Tag() + "\"/></list></item>");
            const bool del = body.find("<list>") == std::string::npos;
            c.Wire().SendRaw(WireClient::Encode(900000, del ? 0x2008 : 0x2007, ToU16(body)));
            ++g_count.midRequestDrops;
            c.Wire().Close();
            return false;
        }
        return true;
    }

    void Drop(MasterClient &c)
    {
        const int how = Pick(10);
        if (how < 4) {
            Reply r = c.Request(0x1003, Req("<LogoutDesc>soak</LogoutDesc>"), kReplyMs);
            if (!r.received)
                Unanswered(c, "a logout");
            ++g_count.logouts;
        } else if (how < 9) {
            ++g_count.closes;
        } else {
            // Half a packet header, or a header announcing more body than sent.
            std::string p = WireClient::Encode(777, 0x2003, ToU16(Req("<item type=\"RT_SIGNAL\"/>")));
            c.Wire().SendRaw(p.substr(0, Chance(0.5) ? 20 : p.size() / 2));
            ++g_count.torn;
        }
        c.Wire().Close();
    }

    int m_id;
    int m_port;
    std::mt19937 m_rng;
    const std::vector<User> &m_users;
    Clock::time_point m_end;
    double m_meanSession;
    double m_startDelay;
    long m_next = 0;
};

// ---- the master ------------------------------------------------------------------

// The sanitizer reports and crash lines in a master's output.
std::vector<std::string> SanitizerLines(const std::string &out)
{
    static const char *markers[] = {"ERROR: AddressSanitizer",
                                    "ERROR: LeakSanitizer",
                                    "runtime error:",
                                    "SUMMARY: AddressSanitizer",
                                    "SUMMARY: UndefinedBehaviorSanitizer",
                                    "Segmentation fault",
                                    "terminate called"};
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos)
            end = out.size();
        const std::string line = out.substr(start, end - start);
        for (const char *m : markers)
            if (line.find(m) != std::string::npos) {
                lines.push_back(line);
                break;
            }
        start = end + 1;
    }
    return lines;
}

bool PrepareMaster(const TempDir &dir, int &port, const std::string &seedSql)
{
    ServiceProcess::PrepareRuntime(dir);
    const fs::path bin = PLEXA_RUNTIME_DIR;
    for (const auto &e : fs::directory_iterator(bin))
        if (e.is_regular_file() && e.path().extension() == ".sql")
            fs::copy_file(e.path(), dir.path() / e.path().filename(), fs::copy_options::overwrite_existing);
    std::ofstream schema(dir.path() / "QSV_Database.sql", std::ios::app | std::ios::binary);
    schema << "\n" << seedSql << "\n";
    if (!schema)
        return false;
    schema.close();
    port = FreePortPair();
    if (port == 0)
        return false;
    ServiceProcess::WriteConfig(dir, port, "");
    return true;
}

struct StopResult {
    int exitCode = 0;
    std::vector<std::string> reports;
};

StopResult StopMaster(ServiceProcess &master, const char *name, const fs::path &logs)
{
    StopResult r;
    master.Type("q");
    r.exitCode = master.WaitExit(120000);
    const std::string out = master.Output();
    r.reports = SanitizerLines(out);
    if (!logs.empty()) {
        std::error_code ec;
        fs::create_directories(logs, ec);
        WriteFile(logs / (std::string(name) + ".out"), out);
    }
    return r;
}

// The master's files of the run (logs, databases, configuration) without its
// programs and libraries, kept beside the outputs.
void KeepRuntime(const fs::path &from, const fs::path &logs)
{
    if (logs.empty())
        return;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(from, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (ec)
            break;
        const fs::path rel = fs::relative(it->path(), from, ec);
        const std::string name = it->path().filename().string();
        if (rel.begin() != rel.end() && rel.begin()->string() == "ResDB") {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || name == "QSV_Service" || name.find(".so") != std::string::npos)
            continue;
        fs::create_directories((logs / "runtime" / rel).parent_path(), ec);
        fs::copy_file(it->path(), logs / "runtime" / rel, fs::copy_options::overwrite_existing, ec);
    }
}

// ---- the check after the restart ----------------------------------------------------------

struct Check {
    long checkedSignals = 0, checkedGroups = 0, unknown = 0, lost = 0;
    void Lost(const std::string &what)
    {
        ++lost;
        Note("lost", what);
    }
};

// Oids compare without case.
std::string Lower(std::string s)
{
    for (auto &ch : s)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// What one oid has in the master or the file: a signal may sit in more than
// one group, one row each.
struct Row {
    std::set<std::string> names, groups;
    int rows = 0;
    void Add(const std::string &name, const std::string &group)
    {
        names.insert(name);
        if (!group.empty())
            groups.insert(Lower(group));
        ++rows;
    }
};

void CompareModel(const std::vector<std::unique_ptr<Client>> &clients, const std::map<std::string, Row> &signals,
                  const std::map<std::string, Row> &groups, Check &check, const char *where, bool compareGroupOfSignal)
{
    for (const auto &cl : clients) {
        for (const auto &s : cl->model.signals) {
            if (s.state == State::Unknown) {
                ++check.unknown;
                continue;
            }
            ++check.checkedSignals;
            auto it = signals.find(Lower(s.oid));
            if (s.state == State::Deleted) {
                if (it != signals.end())
                    check.Lost(std::string(where) + ": deleted " + s.oid + " is back");
                continue;
            }
            if (it == signals.end())
                check.Lost(std::string(where) + ": " + s.oid + " missing");
            else if (it->second.names.count(s.name) == 0)
                check.Lost(std::string(where) + ": " + s.oid + " named " + *it->second.names.begin() +
                           ", acknowledged " + s.name);
            else if (compareGroupOfSignal && !s.group.empty() && !it->second.groups.empty() &&
                     it->second.groups.count(Lower(s.group)) == 0)
                check.Lost(std::string(where) + ": " + s.oid + " in " + *it->second.groups.begin() + ", acknowledged " +
                           s.group);
        }
        for (const auto &g : cl->model.groups) {
            if (g.state == State::Unknown) {
                ++check.unknown;
                continue;
            }
            ++check.checkedGroups;
            auto it = groups.find(Lower(g.oid));
            if (g.state == State::Deleted) {
                if (it != groups.end())
                    check.Lost(std::string(where) + ": deleted " + g.oid + " is back");
            } else if (it == groups.end()) {
                check.Lost(std::string(where) + ": " + g.oid + " missing");
            } else if (it->second.names.count(g.name) == 0) {
                check.Lost(std::string(where) + ": " + g.oid + " named " + *it->second.names.begin() +
                           ", acknowledged " + g.name);
            }
        }
    }
}

// The signals and groups as the restarted master answers them: all signals
// by type, and the groups found by walking the signal tree from its root.
bool ReadThroughRequests(MasterClient &admin, std::map<std::string, Row> &signals, std::map<std::string, Row> &groups)
{
    Reply all = admin.Request(0x2004, Req("<item type=\"RT_SIGNAL\" detail=\"true\"/>"), 120000);
    if (!Ok(all)) {
        Note("check", "enumeration of all signals after the restart failed: " + all.xml.substr(0, 300));
        return false;
    }
    pugi::xml_document doc;
    if (!doc.load_string(all.xml.c_str())) {
        Note("check", "the enumeration after the restart does not parse");
        return false;
    }
    for (auto x : doc.select_nodes("//item[@type='RT_SIGNAL'][@oid]")) {
        pugi::xml_node n = x.node();
        std::string oid = n.attribute("oid").value();
        if (oid.rfind("RT_SIGNAL.soak_", 0) == 0)
            signals[Lower(oid)].Add(n.attribute("name").value(), n.attribute("groupid").value());
    }
    // Groups: breadth-first from the root (the soak's groups sit directly under it).
    Reply root = admin.Request(0x2003, Req("<item type=\"RT_SIGNAL\" detail=\"false\"/>"), 120000);
    if (!Ok(root)) {
        Note("check", "enumeration of the signal root after the restart failed: " + root.xml.substr(0, 300));
        return false;
    }
    pugi::xml_document rdoc;
    if (!rdoc.load_string(root.xml.c_str()))
        return false;
    for (auto x : rdoc.select_nodes("//item[@type='RT_GROUP'][@oid]")) {
        pugi::xml_node n = x.node();
        std::string oid = n.attribute("oid").value();
        if (oid.rfind("RT_GROUP.soak_", 0) == 0)
            groups[Lower(oid)].Add(n.attribute("name").value(), n.attribute("groupid").value());
    }
    return true;
}

bool ReadDatabase(const fs::path &file, std::map<std::string, Row> &signals, std::map<std::string, Row> &groups)
{
    try {
        CppSQLite3DB db;
        db.open(file.string().c_str());
        auto q = db.execQuery("SELECT OID, NAME, GROUPID FROM RT_SIGNAL WHERE OID LIKE 'RT_SIGNAL.soak_%'");
        for (; !q.eof(); q.nextRow())
            signals[Lower(q.getStringField(0))].Add(q.getStringField(1), q.getStringField(2));
        auto g = db.execQuery("SELECT OID, NAME, GROUPID FROM RT_GROUP WHERE OID LIKE 'RT_GROUP.soak_%'");
        for (; !g.eof(); g.nextRow())
            groups[Lower(g.getStringField(0))].Add(g.getStringField(1), g.getStringField(2));
        return true;
    } catch (const std::exception &e) {
        Note("check", std::string("reading ") + file.string() + ": " + e.what());
        return false;
    }
}

Options ParseArgs(int argc, char **argv)
{
    Options o;
    o.seed = static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count());
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        if (k == "--seconds")
            o.seconds = std::max(1.0, std::atof(argv[i + 1]));
        else if (k == "--clients")
            o.clients = std::max(1, std::atoi(argv[i + 1]));
        else if (k == "--seed")
            o.seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
        else if (k == "--logs")
            o.logs = argv[i + 1];
    }
    return o;
}

} // namespace

int main(int argc, char **argv)
{
    const Options opt = ParseArgs(argc, argv);
    std::printf("soak: %d clients for %.0f s, seed %u\n", opt.clients, opt.seconds, opt.seed);
    std::fflush(stdout);
    bool failed = false;

    // Users: the seeded administrator, two seeded users and two created
    // through requests below.
    std::vector<User> users = {{kAdminName, kAdminPassword}, {"soak_op1", "pw-op1"}, {"soak_op2", "pw-op2"}};
    std::string seed;
    for (size_t i = 1; i < users.size(); ++i)
        seed += SeedUserSql(users[i].name, users[i].password, true);

    TempDir dir;
    int port = 0;
    if (!PrepareMaster(dir, port, seed)) {
        std::printf("FAIL: cannot prepare the runtime folder\n");
        return 1;
    }
    auto master = std::make_unique<ServiceProcess>(dir, "master-run");
    if (!master->Start() || !master->WaitForOutput(kReady, 120000)) {
        std::printf("FAIL: the master did not start:\n%s\n", master->Output().c_str());
        return 1;
    }

    std::vector<User> created = {{"soak_new1", "pw-new1"}, {"soak_new2", "pw-new2"}};
    {
        MasterClient admin;
        if (!admin.Connect(port) || !Ok(admin.Login(kAdminName, kAdminPassword))) {
            std::printf("FAIL: the administrator cannot log in\n");
            return 1;
        }
        for (const auto &u : created) {
            Reply r = admin.Request(0x2006, Req("<item type=\"RT_USER\" detail=\"true\" groupid=\"\"><list>"
                                                "<item type=\"RT_USER\" oid=\"RT_USER." +
                                                u.name + "\" name=\"" + u.name + "\"><password>" + u.password +
                                                "</password><allowrepeat>true</allowrepeat><priority>1</priority>"
                                                "</item></list></item>"));
            if (!Ok(r)) {
                std::printf("FAIL: creating user %s: %s\n", u.name.c_str(), r.xml.c_str());
                failed = true;
                continue;
            }
            users.push_back(u);
        }
    }

    // The run.
    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds(static_cast<long long>(opt.seconds * 1000));
    // Sessions of two minutes on average (shorter in a short run), clients
    // coming up over the first minute (a fifth of a short run): logins are
    // served one at a time, so 200 at once would queue for a minute.
    const double meanSession = std::min(120.0, opt.seconds / 3);
    const double ramp = std::min(60.0, opt.seconds / 5);
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < opt.clients; ++i)
        clients.push_back(std::make_unique<Client>(i, port, opt.seed + unsigned(i) * 7919u, users, end, meanSession,
                                                   ramp * i / opt.clients));
    // Each client from a loopback address of its own (127.0.1.x, 127.0.2.x
    // ...), as operators sit at hosts of their own: the master bounds
    // connections and logins and slows failed logins per address.
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        auto &c = clients[i];
        const std::uint32_t from = 0x7F000100u + static_cast<std::uint32_t>((i / 250) << 8) + 1 + i % 250;
        threads.emplace_back([&c, from] {
            qsvtest::SetThreadSourceAddress(from);
            c->Run();
        });
    }
    int masterExit = -1000;
    for (int tick = 1; Clock::now() < end; ++tick) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if ((masterExit = master->WaitExit(1)) != -1000) {
            std::printf("FAIL: the master ended during the run with %d\n", masterExit);
            failed = true;
            break;
        }
        if (tick % 30 == 0) {
            std::printf("  %4d s: %ld sessions, %ld changes, %ld enumerations, %ld hangs\n", tick,
                        g_count.connects.load(), long(g_count.adds + g_count.renames + g_count.moves + g_count.deletes),
                        g_count.enums.load(), g_count.unanswered.load());
            std::fflush(stdout);
        }
    }
    for (auto &t : threads)
        t.join();
    const double ran = std::chrono::duration<double>(Clock::now() - start).count();

    // A clean stop: exit status 0 and nothing from the sanitizers.
    StopResult first;
    if (masterExit == -1000) {
        first = StopMaster(*master, "master-run", opt.logs);
    } else {
        first.exitCode = masterExit;
        first.reports = SanitizerLines(master->Output());
        if (!opt.logs.empty()) {
            std::error_code ec;
            fs::create_directories(opt.logs, ec);
            WriteFile(opt.logs / "master-run.out", master->Output());
        }
    }
    if (first.exitCode != 0) {
        std::printf("FAIL: the master's stop after the run ended with %d\n", first.exitCode);
        failed = true;
    }
    master.reset();

    // The restart, and the comparison through requests, then in the file.
    Check check;
    StopResult second;
    bool restarted = false;
    if (first.exitCode != -1000) {
        auto again = std::make_unique<ServiceProcess>(dir, "master-restart");
        if (!again->Start() || !again->WaitForOutput(kReady, 120000)) {
            std::printf("FAIL: the master did not start again\n");
            failed = true;
        } else {
            restarted = true;
            MasterClient admin;
            std::map<std::string, Row> sigs, grps;
            if (!admin.Connect(port) || !Ok(admin.Login(kAdminName, kAdminPassword)) ||
                !ReadThroughRequests(admin, sigs, grps)) {
                std::printf("FAIL: cannot read the resources back from the restarted master\n");
                failed = true;
            } else {
                CompareModel(clients, sigs, grps, check, "restarted master", true);
            }
            for (size_t i = 3; i < users.size(); ++i) {
                MasterClient u;
                if (!u.Connect(port) || !Ok(u.Login(users[i].name, users[i].password))) {
                    check.Lost("created user " + users[i].name + " cannot log in after the restart");
                }
            }
        }
        second = StopMaster(*again, "master-restart", opt.logs);
        if (restarted && second.exitCode != 0) {
            std::printf("FAIL: the restarted master's stop ended with %d\n", second.exitCode);
            failed = true;
        }
    }
    Check fileCheck;
    std::map<std::string, Row> fsigs, fgrps;
    const fs::path dbFile = dir.path() / "VResource" / "VResource.db";
    if (ReadDatabase(dbFile, fsigs, fgrps))
        CompareModel(clients, fsigs, fgrps, fileCheck, "database file", true);
    else
        failed = true;

    KeepRuntime(dir.path(), opt.logs);

    // The summary.
    const auto &n = g_count;
    std::printf("\nsoak summary (%.0f s, %d clients, seed %u)\n", ran, opt.clients, opt.seed);
    std::printf("  sessions %ld (connect failures %ld), logins %ld, wrong-password logins %ld, message sessions %ld, "
                "pushed messages read %ld\n",
                n.connects.load(), n.connectFailures.load(), n.logins.load(), n.wrongLogins.load(),
                n.messageSessions.load(), n.pushed.load());
    std::printf("  enumerations %ld, other queries %ld\n", n.enums.load(), n.queries.load());
    for (auto *v : {&g_loginMs, &g_requestMs}) {
        std::sort(v->begin(), v->end());
        auto at = [&](double q) {
            return v->empty() ? 0.0 : (*v)[std::min(v->size() - 1, size_t(q * double(v->size())))];
        };
        std::printf("  %s latency: p50 %.0f ms, p99 %.0f ms, max %.0f ms (%zu answered)\n",
                    v == &g_loginMs ? "login" : "other request", at(0.5), at(0.99), v->empty() ? 0.0 : v->back(),
                    v->size());
    }
    std::printf("  changes sent: adds %ld, renames %ld, moves %ld, deletes %ld; refused %ld\n", n.adds.load(),
                n.renames.load(), n.moves.load(), n.deletes.load(), n.refused.load());
    std::printf(
        "  drops: logouts %ld, closes %ld, closes mid-request %ld, torn packets %ld; closed by the master %ld\n",
        n.logouts.load(), n.closes.load(), n.midRequestDrops.load(), n.torn.load(), n.closedByMaster.load());
    std::printf("  hangs (no answer in %d s) %ld, wrong answers %ld\n", kReplyMs / 1000, n.unanswered.load(),
                n.wrongAnswers.load());
    std::printf("  master stop after the run: exit %d, sanitizer lines %zu\n", first.exitCode, first.reports.size());
    std::printf("  master stop after the restart: exit %d, sanitizer lines %zu\n", second.exitCode,
                second.reports.size());
    std::printf("  acknowledged state checked: %ld signals, %ld groups (%ld objects left out: last change unanswered "
                "or refused); lost through requests %ld, lost in the file %ld\n",
                check.checkedSignals, check.checkedGroups, check.unknown, check.lost, fileCheck.lost);
    for (const auto &l : first.reports)
        std::printf("  sanitizer (run): %s\n", l.c_str());
    for (const auto &l : second.reports)
        std::printf("  sanitizer (restart): %s\n", l.c_str());
    for (const auto &[kind, notes] : g_notes) {
        std::printf("  %s: %ld, the first ones:\n", kind.c_str(), g_noteCounts[kind]);
        for (const auto &note : notes)
            std::printf("    %s\n", note.c_str());
    }

    // Refused changes are honest answers, not lost ones: they are listed,
    // and fail the run only when they are most of them (then the run did not
    // exercise the master).
    const long sent = n.adds + n.renames + n.moves + n.deletes;
    if (n.refused > 0)
        std::printf("WARNING: the master refused %ld of %ld changes (see \"refused\" above)\n", n.refused.load(), sent);
    if (sent == 0 || n.refused * 2 > sent) {
        std::printf("FAIL: too few changes acknowledged\n");
        failed = true;
    }
    if (!first.reports.empty() || !second.reports.empty() || check.lost || fileCheck.lost || n.unanswered ||
        n.wrongAnswers || !restarted)
        failed = true;
    std::printf("%s\n", failed ? "SOAK FAILED" : "SOAK PASSED");
    return failed ? 1 : 0;
}
