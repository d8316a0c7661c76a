// Window operations: what an operator waits for between a request on a wall
// and its answer, and between the request and the pushed window message a
// second client of the same operator sees, against the floor of the same
// work done bare.
//
// The real master loads the text-protocol driver; each client has a wall of
// its own (1 x 2 cells of 1920 x 1080) on a processor of its own on a
// simulated 600-family processor of its own on 127.0.0.1, added through the
// master's own requests as the demo program adds them (demo/DemoDevices.h).
// Each client, on a command session and a message session of its own, runs a
// closed loop of rounds: open a window, move it, replace its signal, close
// it, apply a mode of 16 windows, close the mode's windows. First with one
// client, then with 8 clients at once. BENCH_WINDOW_ROUNDS measured rounds
// per client (default 40, after BENCH_WINDOW_WARMUP, default 3, not
// measured).
//
// BENCH_PAIRS pairs (default 5, at least 5) of both rows and the floor: the
// master runs the rows, stops, the floor is measured, and the master starts
// again on the same file for the next pair (the rows' warm-up rounds in each
// pair, so every pair measures a driver freshly linked). A target holds the
// median of the pairs' ratios, printed with the lowest and highest pair; the
// table gives every pair's samples together.
//
// BENCH_WINDOW_AB_MASTER (a path to another build's QSV_Service, for
// comparing two builds side by side in one run): odd pairs run that master,
// even pairs this build's, on the same walls, simulators and database file;
// each build's ratios and p95s are printed apart (the first pair, on the
// database just made, left out). The targets still read every pair.
//
// The floor, in the same run: the command texts the driver sent for each
// operation (recorded at the simulator in the first round) sent straight to
// a simulator by a bare blocking TCP client (the window commands are not
// answered, so each goes out with the input query behind it and the query's
// reply closes the round trip), plus one single-row SQLite commit on the
// master's database file with the project's connection settings (after the
// master stopped). An operation's floor is one such command and one commit;
// the mode's is its 16 open commands one after the other and one commit.
// The 1-client rows' floor is one bare client on the first wall's
// simulator; the 8-client rows' floor is a bare client on each wall's
// simulator at once (their round trips pooled), as the 8 clients'
// operations reach 8 processors at once; the 8-client ratios against the
// one bare client's floor are printed beside, for the reader.
#include "BenchSupport.h"
#include "DemoDevices.h"
#include "OrvSimulator.h"
#include "master_client.h"
#include "record_requests.h"
#include "test_support.h"
#include "wire_client.h"

#include <plexa_sqlite/CppSQLite3.h>

#include <pugixml.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kMaxClients = 8;
constexpr int kModeWindows = 16;
constexpr int kWaitMs = 20000;

enum Op { kOpen, kMove, kReplace, kClose, kMode, kClear, kOps };
const char *kOpNames[kOps] = {"open", "move", "replace", "close", "mode of 16, apply", "mode of 16, close"};
// The pushed message each operation is waited for by, and how many of them
// (a window each).
const std::uint32_t kPushCodes[kOps] = {0x10201, 0x10202, 0x10206, 0x10203, 0x10201, 0x10203};
const int kPushCounts[kOps] = {1, 1, 1, 1, kModeWindows, kModeWindows};

std::string Req(const std::string &items) { return "<request version=\"1\"><record>" + items + "</record></request>"; }

std::string U8(const std::wstring &w)
{
    std::string s;
    for (wchar_t c : w)
        s.push_back(static_cast<char>(c)); // the ids here are ASCII
    return s;
}

WND_SPATH_NODE Road(const std::wstring &signal)
{
    WND_SPATH_NODE n;
    n.src.oid = signal;
    n.src.type = RT_SIGNAL;
    return n;
}

std::string MoveBody(const std::wstring &wall, const std::string &handle, int round)
{
    const int left = 100 + round % 50;
    return Req("<item oid=\"" + U8(wall) + "\"><window><item handle=\"" + handle + "\"><left>" +
               std::to_string(left) + "</left><top>50</top><width>800</width><height>600</height></item></window></item>");
}

// The open request's road element, reused as the replace's new road.
std::string RoadXml(const std::string &openBody)
{
    pugi::xml_document doc;
    doc.load_string(openBody.c_str());
    const pugi::xml_node road = doc.select_node("//spathroad").node();
    std::ostringstream out;
    road.print(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

std::string ReplaceBody(const std::wstring &wall, const std::string &handle, const std::string &road)
{
    return Req("<item oid=\"" + U8(wall) + "\"><window><item handle=\"" + handle + "\" type=\"WT_DSP\">" + road +
               "</item></window></item>");
}

std::string CloseBody(const std::wstring &wall, const std::string &handle)
{
    return Req("<item oid=\"" + U8(wall) + "\"><window><item>" + handle +
               "</item></window><WallDesktopmode>0</WallDesktopmode></item>");
}

// Clears the wall of the mode's windows, as a client closes a mode.
std::string CloseModeBody(const std::wstring &wall, const std::wstring &mode)
{
    return Req("<item oid=\"" + U8(wall) + "\"><window/><mode><item>" + U8(mode) +
               "</item></mode><WallDesktopmode>2</WallDesktopmode></item>");
}

std::string ApplyBody(const std::wstring &mode) { return Req("<item>" + U8(mode) + "</item>"); }

// A mode of the wall: it closes the display windows present and opens 16
// windows of the signal in a 4 x 4 grid over the whole wall.
std::shared_ptr<MODE_RESOURCE> GridMode(const std::wstring &oid, const std::wstring &wall, const std::wstring &signal)
{
    auto m = std::make_shared<MODE_RESOURCE>();
    m->type = RT_MODE;
    m->oid = oid;
    m->name = oid;
    m->wallid = wall;
    m->windows.closedwndtype = {WT_DSP};
    for (int i = 0; i < kModeWindows; ++i) {
        MODE_WINDOW w;
        w.type = WT_DSP;
        w.rect = {(i % 4) * 960, (i / 4) * 270, 960, 270};
        w.spathroad.push_back(Road(signal));
        m->windows.window.push_back(w);
    }
    return m;
}

// The handle of the first window of an open answer ("" when none).
std::string FirstHandle(const std::string &xml)
{
    pugi::xml_document doc;
    if (!doc.load_string(xml.c_str()))
        return {};
    return doc.select_node("//record/item/window/item").node().attribute("handle").value();
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The pushed messages of one message session, with their arrival times.
class PushLog {
public:
    bool Start(int port)
    {
        if (!m_client.Connect(port) ||
            m_client.Login(qsvtest::kAdminName, qsvtest::kAdminPassword).status != qsvtest::Master(0))
            return false;
        m_thread = std::thread([this] {
            while (!m_stop) {
                auto r = m_client.ReadNext(100);
                if (!r)
                    continue;
                std::lock_guard g(m_lock);
                m_seen.push_back({Clock::now(), r->code, std::move(r->xml)});
                m_arrived.notify_all();
            }
        });
        return true;
    }
    ~PushLog()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Forgets what arrived so far.
    void Clear()
    {
        std::lock_guard g(m_lock);
        m_seen.clear();
    }
    // What arrived, for a failure message.
    std::string Summary()
    {
        std::lock_guard g(m_lock);
        std::string out;
        for (const auto &s : m_seen) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%x ", s.code);
            out += code + s.xml.substr(0, 300) + "\n";
        }
        return out;
    }
    // When the count-th message of the code naming the wall arrived
    // (waiting for it up to the time-out); nothing when fewer came.
    std::optional<Clock::time_point> WaitFor(std::uint32_t code, const std::string &wallAttr, int count, int timeoutMs)
    {
        std::unique_lock lk(m_lock);
        std::optional<Clock::time_point> at;
        m_arrived.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] {
            int n = 0;
            for (const auto &s : m_seen)
                if (s.code == code && s.xml.find(wallAttr) != std::string::npos && ++n == count) {
                    at = s.at;
                    return true;
                }
            return false;
        });
        return at;
    }

private:
    struct Seen {
        Clock::time_point at;
        std::uint32_t code = 0;
        std::string xml;
    };
    qsvtest::MessageClient m_client;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::deque<Seen> m_seen;
};

struct Samples {
    std::vector<double> answer[kOps], push[kOps];
    long failed[kOps] = {};
};

struct Wall {
    std::unique_ptr<orvsim::Simulator> sim;
    std::wstring signal, processor, wall, mode;
};

// The simulator's commands once none has come for 300 ms (at most 5 s): the
// driver may send an operation's commands after its answer and its push.
std::vector<std::string> QuietCommands(orvsim::Simulator &sim)
{
    std::vector<std::string> seen = sim.Commands();
    const auto until = Clock::now() + std::chrono::seconds(5);
    auto quietSince = Clock::now();
    while (Clock::now() < until && Clock::now() - quietSince < std::chrono::milliseconds(300)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::vector<std::string> now = sim.Commands();
        if (now.size() != seen.size()) {
            seen = std::move(now);
            quietSince = Clock::now();
        }
    }
    return seen;
}

// One client's closed loop on its wall; the command texts the driver sent
// per operation in the first round go to `commands` when given.
bool RunClient(int port, const Wall &w, int warmup, int rounds, Samples &out,
               std::vector<std::string> (*commands)[kOps], std::string &error)
{
    qsvtest::MasterClient client;
    PushLog pushes;
    if (!client.Connect(port) ||
        client.Login(qsvtest::kAdminName, qsvtest::kAdminPassword).status != qsvtest::Master(0) ||
        !pushes.Start(port + 1)) {
        error = "login failed";
        return false;
    }
    const std::string wallAttr = "\"" + U8(w.wall) + "\"";
    const std::string open = qsvtest::OpenWindowBody(w.wall, w.signal), road = RoadXml(open);
    int capturing = -1; // the operation whose commands are being recorded
    for (int round = 0; round < warmup + rounds; ++round) {
        const bool measured = round >= warmup;
        std::string handle;
        for (int op = 0; op < kOps; ++op) {
            std::uint32_t code = 0;
            std::string body;
            switch (op) {
            case kOpen: code = 0x3001, body = open; break;
            case kMove: code = 0x3002, body = MoveBody(w.wall, handle, round); break;
            case kReplace: code = 0x3010, body = ReplaceBody(w.wall, handle, road); break;
            case kClose: code = 0x3003, body = CloseBody(w.wall, handle); break;
            case kMode: code = 0x3009, body = ApplyBody(w.mode); break;
            case kClear: code = 0x3003, body = CloseModeBody(w.wall, w.mode); break;
            }
            // What the driver sent for an operation is what reached the
            // simulator before the next one began (in the warm-up only).
            if (commands && capturing >= 0) {
                (*commands)[capturing] = QuietCommands(*w.sim);
                capturing = -1;
            }
            if (commands && round == 0) {
                w.sim->ClearCommands();
                capturing = op;
            }
            pushes.Clear();
            const auto t0 = Clock::now();
            const qsvtest::Reply r = client.Request(code, body, kWaitMs);
            const auto answered = Clock::now();
            const bool ok = r.status && (*r.status == qsvtest::Master(0) || *r.status == qsvtest::Master(1));
            if (op == kOpen)
                handle = FirstHandle(r.xml);
            const auto pushed = pushes.WaitFor(kPushCodes[op], wallAttr, kPushCounts[op], ok ? kWaitMs : 0);
            if (!ok || !pushed || (op == kOpen && handle.empty())) {
                if (round == 0) {
                    error = std::string(kOpNames[op]) + " answered " + r.xml + "\npushed:\n" + pushes.Summary();
                    return false;
                }
                if (measured)
                    ++out.failed[op];
                if (op == kOpen)
                    break; // the rest of the round needs its window
                continue;
            }
            if (measured) {
                out.answer[op].push_back(Ms(answered - t0));
                out.push[op].push_back(Ms(*pushed - t0));
            }
        }
    }
    return true;
}

// --- the floor ------------------------------------------------------------------------------

// A bare blocking client of the simulator: each command goes out with the
// input query behind it, and the query's reply ends the round trip. It
// calls the socket interfaces directly: the floor has no layer of ours.
class BareDevice {
public:
    explicit BareDevice(int port) : m_fd(qsvtest::ConnectLoopback(port)) {}
    ~BareDevice()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    BareDevice(const BareDevice &) = delete;
    BareDevice &operator=(const BareDevice &) = delete;
    bool Ok() const { return m_fd >= 0; }
    bool RoundTrip(const std::string &command)
    {
        const std::string out = command + "<vinf>";
        if (::send(m_fd, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size()))
            return false;
        // The query's reply ends with ">\r\n".
        for (;;) {
            const auto end = m_in.find(">\r\n");
            if (end != std::string::npos) {
                m_in.erase(0, end + 3);
                return true;
            }
            char b[4096];
            const ssize_t n = ::recv(m_fd, b, sizeof b, 0);
            if (n <= 0)
                return false;
            m_in.append(b, static_cast<size_t>(n));
        }
    }

private:
    int m_fd = -1;
    std::string m_in;
};

// The driver's window command of an operation among those it sent
// (queries and the show step's other commands left aside).
std::vector<std::string> WindowCommands(const std::vector<std::string> &sent, std::initializer_list<const char *> prefixes)
{
    std::vector<std::string> out;
    for (const auto &c : sent)
        for (const char *prefix : prefixes)
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
    return out;
}

// Round trips of the commands, `repeats` times; per repeat the sum over the
// commands (ms).
std::vector<double> BareTimes(BareDevice &device, const std::vector<std::string> &commands, int repeats)
{
    std::vector<double> out;
    for (int i = 0; i < repeats && !commands.empty(); ++i) {
        const auto t0 = Clock::now();
        for (const auto &c : commands)
            if (!device.RoundTrip(c))
                return {};
        out.push_back(Ms(Clock::now() - t0));
    }
    return out;
}

// Single-row commits on the file, one UPDATE each (ms per commit).
std::vector<double> CommitTimes(const std::filesystem::path &file, const std::wstring &signal, int repeats,
                                std::string &error)
{
    std::vector<double> out;
    try {
        CppSQLite3DB db;
        db.open(file.string().c_str());
        auto st = db.compileStatement("UPDATE RT_SIGNAL SET NAME = ? WHERE OID = ?;");
        for (int i = 0; i < repeats; ++i) {
            const auto t0 = Clock::now();
            st.bind(1, "floor " + std::to_string(i));
            st.bind(2, U8(signal));
            st.execDML();
            st.reset();
            out.push_back(Ms(Clock::now() - t0));
        }
        db.close();
    } catch (const std::exception &e) {
        error = e.what();
        out.clear();
    }
    return out;
}

double P(std::vector<double> v, double q) { return v.empty() ? 0 : bench::Percentile(v, q); }

} // namespace

int main()
{
    const int rounds = std::max(1, int(bench::EnvNumber("BENCH_WINDOW_ROUNDS", 40)));
    const int warmup = std::max(1, int(bench::EnvNumber("BENCH_WINDOW_WARMUP", 3)));
    const int pairs = std::max(5, int(bench::EnvNumber("BENCH_PAIRS", 5)));
    const int kCounts[] = {1, kMaxClients};

    std::vector<Wall> walls(kMaxClients);
    for (int i = 0; i < kMaxClients; ++i) {
        Wall &w = walls[size_t(i)];
        w.sim = std::make_unique<orvsim::Simulator>(demo::SimulatorConfig());
        if (!w.sim->Start()) {
            std::fprintf(stderr, "simulator %d cannot listen\n", i);
            return 1;
        }
        const std::wstring n = std::to_wstring(i);
        w.signal = L"RT_SIGNAL.wb" + n;
        w.processor = L"RT_PROCESSOR.wb" + n;
        w.wall = L"RT_WALL.wb" + n;
        w.mode = L"RT_MODE.wb" + n;
    }

    // The shortest show delay the master allows.
    bench::MasterRuntime rt;
    if (!rt.Prepare("<item oid=\"ShowWndDelay\" value=\"100\"/>")) {
        std::fprintf(stderr, "no free ports\n");
        return 1;
    }
    qsvtest::WriteFile(rt.dir.path() / "processor.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<processorConfig>\n"
                                                        "  <item>QSV_Orv600Processor.dll</item>\n</processorConfig>\n");
    auto master = std::make_unique<qsvtest::ServiceProcess>(rt.dir, "pair0");
    qsvtest::MasterClient admin;
    if (!bench::StartLoggedIn(*master, rt.port, admin))
        return 1;
    for (int i = 0; i < kMaxClients; ++i) {
        const Wall &w = walls[size_t(i)];
        const std::wstring n = std::to_wstring(i);
        for (const TVK_RESOURCE_PTR &r :
             {TVK_RESOURCE_PTR(demo::SignalRecord(w.signal, L"Bench input " + n)),
              TVK_RESOURCE_PTR(demo::ProcessorRecord(w.processor, w.signal, w.sim->Port(), L"Bench ORV " + n)),
              TVK_RESOURCE_PTR(demo::WallRecord(w.wall, w.processor, L"Bench wall " + n)),
              TVK_RESOURCE_PTR(GridMode(w.mode, w.wall, w.signal))}) {
            const qsvtest::Reply added = admin.Request(0x2006, qsvtest::AddRecordBody(r), kWaitMs);
            if (added.status != qsvtest::Master(0)) {
                std::fprintf(stderr, "adding %s failed: %s\n", U8(r->oid).c_str(), added.xml.c_str());
                bench::Stop(*master);
                return 1;
            }
        }
    }
    // The driver connects after the processor's add (or the master's start)
    // and asks for its cards.
    auto linked = [&] {
        for (int i = 0; i < kMaxClients; ++i) {
            orvsim::Simulator &sim = *walls[size_t(i)].sim;
            const auto until = Clock::now() + std::chrono::seconds(30);
            auto reached = [&] {
                const auto c = sim.Commands();
                return sim.Sessions() > 0 && std::count(c.begin(), c.end(), std::string("<vonf>")) > 0;
            };
            while (!reached() && Clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!reached()) {
                std::fprintf(stderr, "the driver never reached simulator %d\n", i);
                bench::Stop(*master);
                return false;
            }
        }
        return true;
    };
    if (!linked())
        return 1;

    // Pairs of the master's rows and the floor: the master (started again
    // for each pair after the first, on the same database file) runs both
    // rows, stops, and the floor is measured with no master on the
    // simulator or the file; a target holds the median of the pairs' ratios.
    const int floorRepeats = std::max(200, rounds * 5);
    // A wall's clear may shut its windows one by one or reset the system.
    const std::initializer_list<const char *> kPrefixes[kOps] = {{"<open,"}, {"<move,"}, {"<open,"},
                                                                 {"<shut,"}, {"<open,"}, {"<shut,", "<rset,"}};
    std::vector<std::string> commands[kOps];
    std::vector<std::string> sent[kOps];
    Samples results[2];                  // every pair's samples, for the table
    std::vector<double> floorSums[2][kOps]; // every pair's floor of each row, for the table
    std::vector<double> ratiosOneFloor[kOps]; // the 8 clients against one bare client's floor, for the reader
    std::vector<double> allCommits;
    std::vector<double> ratios[2][kOps];
    // Two builds side by side (BENCH_WINDOW_AB_MASTER, see the top).
    const char *abMaster = std::getenv("BENCH_WINDOW_AB_MASTER");
    std::vector<double> abRatios[2][2][kOps], abP95[2][2][kOps];
    if (abMaster)
        std::filesystem::copy_file(rt.dir.path() / "QSV_Service", rt.dir.path() / "QSV_Service.new",
                                   std::filesystem::copy_options::overwrite_existing);
    std::string floorText[kOps];
    for (int pair = 0; pair < pairs; ++pair) {
        if (pair > 0) {
            for (auto &w : walls)
                w.sim->ClearCommands();
            if (abMaster)
                std::filesystem::copy_file(pair % 2 ? std::filesystem::path(abMaster)
                                                    : rt.dir.path() / "QSV_Service.new",
                                           rt.dir.path() / "QSV_Service",
                                           std::filesystem::copy_options::overwrite_existing);
            master = std::make_unique<qsvtest::ServiceProcess>(rt.dir, "pair" + std::to_string(pair));
            if (!bench::StartAndWait(*master)) {
                std::fprintf(stderr, "the master did not start again:\n%s\n", master->Output().c_str());
                return 1;
            }
            if (!linked())
                return 1;
        }
        Samples pairResults[2];
        bool ok = true;
        for (int row = 0; row < 2 && ok; ++row) {
            const int clients = kCounts[row];
            std::vector<Samples> per(static_cast<size_t>(clients));
            std::vector<std::string> errors(static_cast<size_t>(clients));
            std::vector<char> done(static_cast<size_t>(clients), 0);
            std::vector<std::thread> threads;
            for (int c = 0; c < clients; ++c)
                threads.emplace_back([&, c] {
                    done[size_t(c)] =
                        RunClient(rt.port, walls[size_t(c)], warmup, rounds, per[size_t(c)],
                                  pair == 0 && row == 0 && c == 0 ? &commands : nullptr, errors[size_t(c)]);
                });
            for (auto &t : threads)
                t.join();
            for (int c = 0; c < clients; ++c) {
                if (!done[size_t(c)]) {
                    std::fprintf(stderr, "client %d of %d: %s\n", c + 1, clients, errors[size_t(c)].c_str());
                    ok = false;
                }
                for (int op = 0; op < kOps; ++op) {
                    auto &a = pairResults[row].answer[op], &p = pairResults[row].push[op];
                    a.insert(a.end(), per[size_t(c)].answer[op].begin(), per[size_t(c)].answer[op].end());
                    p.insert(p.end(), per[size_t(c)].push[op].begin(), per[size_t(c)].push[op].end());
                    pairResults[row].failed[op] += per[size_t(c)].failed[op];
                }
            }
        }
        if (!bench::Stop(*master))
            std::fprintf(stderr, "the master did not stop cleanly\n");
        if (!ok) {
            std::printf("%s\n", master->Output().c_str());
            return 1;
        }
        for (int row = 0; row < 2; ++row)
            for (int op = 0; op < kOps; ++op) {
                auto &a = results[row].answer[op], &p = results[row].push[op];
                a.insert(a.end(), pairResults[row].answer[op].begin(), pairResults[row].answer[op].end());
                p.insert(p.end(), pairResults[row].push[op].begin(), pairResults[row].push[op].end());
                results[row].failed[op] += pairResults[row].failed[op];
            }

        // The floor: the first wall's simulator, with no master on it any more.
        std::string error;
        const std::vector<double> commits = CommitTimes(rt.DbPath(), walls[0].signal, floorRepeats, error);
        if (commits.empty()) {
            std::fprintf(stderr, "raw SQLite failed: %s\n", error.c_str());
            return 1;
        }
        allCommits.insert(allCommits.end(), commits.begin(), commits.end());
        // Each row's floor does its row's work: one bare client on the
        // first wall's simulator for the 1-client row; for the 8-client row
        // a bare client on every wall's simulator at once, on the same
        // processors, as the 8 clients' operations reach their processors
        // at once through the master. Each round trip gets a commit time of
        // the one connection's single-row commits (not commits contending
        // for the file).
        std::vector<std::unique_ptr<BareDevice>> devices;
        for (int c = 0; c < kMaxClients; ++c) {
            devices.push_back(std::make_unique<BareDevice>(walls[size_t(c)].sim->Port()));
            if (!devices.back()->Ok()) {
                std::fprintf(stderr, "the bare client cannot reach simulator %d\n", c);
                return 1;
            }
        }
        double floorP95[2][kOps] = {};
        for (int op = 0; op < kOps; ++op) {
            if (pair == 0) {
                sent[op] = WindowCommands(commands[op], kPrefixes[op]);
                // A single window's operations count one command, the mode's its 16.
                if (op < kMode && sent[op].size() > 1)
                    sent[op].resize(1);
            }
            for (int row = 0; row < 2; ++row) {
                const int clients = kCounts[row];
                std::vector<std::vector<double>> bare(static_cast<size_t>(clients));
                std::atomic<int> ready{0};
                std::vector<std::thread> threads;
                for (int c = 0; c < clients; ++c)
                    threads.emplace_back([&, c] {
                        ++ready;
                        while (ready.load() < clients)
                            std::this_thread::yield();
                        bare[size_t(c)] = BareTimes(*devices[size_t(c)], sent[op], floorRepeats);
                    });
                for (auto &t : threads)
                    t.join();
                std::vector<double> sum;
                for (const auto &b : bare) {
                    if (b.empty()) {
                        sum.clear();
                        break;
                    }
                    for (size_t i = 0; i < b.size(); ++i)
                        sum.push_back(b[i] + commits[i % commits.size()]);
                }
                if (sum.empty()) {
                    std::string seen;
                    for (const auto &c : commands[op])
                        seen += " " + c;
                    floorText[op] = "no window command among:" + seen;
                    break;
                }
                floorP95[row][op] = P(sum, 0.95);
                floorSums[row][op].insert(floorSums[row][op].end(), sum.begin(), sum.end());
                floorText[op] = std::to_string(sent[op].size()) + " command" + (sent[op].size() > 1 ? "s" : "");
            }
        }
        // The targets' ratios of this pair: the answers' p95 against the
        // floor's (an open and a mode's apply less the show delay).
        for (int row = 0; row < 2; ++row)
            for (int op = 0; op < kOps; ++op) {
                const bool waitsShowDelay = op == 0 || op == kMode;
                const double p95 = P(pairResults[row].answer[op], 0.95) - (waitsShowDelay ? 100.0 : 0.0);
                ratios[row][op].push_back(floorP95[row][op] > 0 ? p95 / floorP95[row][op] : 0.0);
                if (row == 1)
                    ratiosOneFloor[op].push_back(floorP95[0][op] > 0 ? p95 / floorP95[0][op] : 0.0);
                if (pair > 0) { // the first pair runs on a database just made
                    abRatios[pair % 2][row][op].push_back(ratios[row][op].back());
                    abP95[pair % 2][row][op].push_back(p95);
                }
            }
    }
    double floorP95[2][kOps] = {};
    for (int row = 0; row < 2; ++row)
        for (int op = 0; op < kOps; ++op)
            floorP95[row][op] = P(floorSums[row][op], 0.95);

    std::printf("Window operations on walls of their own (text-protocol driver, simulated processors), %d pairs of %d "
                "rounds per client (after %d not measured) and the floor, show delay 100 ms, %s\n",
                pairs, rounds, warmup, bench::LoadLine().c_str());
    std::printf("floor: bare simulator command(s) + one single-row SQLite commit (commit p50 %.3f ms, p95 %.3f ms); "
                "the 8-client rows' floor runs a bare client on each of the 8 simulators at once\n",
                P(allCommits, 0.5), P(allCommits, 0.95));
    std::printf("the table: every pair's samples together\n\n");
    std::printf("%-40s | %9s %9s %9s | %11s %11s | %6s\n", "operation", "p50 ms", "p95 ms", "p99 ms", "floor p95",
                "p95 x floor", "failed");
    std::printf("%s\n", std::string(106, '-').c_str());
    for (int row = 0; row < 2; ++row) {
        const int clients = kCounts[row];
        for (int op = 0; op < kOps; ++op)
            for (int which = 0; which < 2; ++which) {
                auto &v = which == 0 ? results[row].answer[op] : results[row].push[op];
                const std::string what = std::to_string(clients) + (clients > 1 ? " clients, " : " client, ") +
                                         kOpNames[op] + (which == 0 ? " -> answer" : " -> push");
                const double p95 = P(v, 0.95);
                std::printf("%-40s | %9.2f %9.2f %9.2f | %11.3f %11.1f | %6ld\n", what.c_str(), P(v, 0.5), p95,
                            P(v, 0.99), floorP95[row][op], floorP95[row][op] > 0 ? p95 / floorP95[row][op] : 0.0,
                            which == 0 ? results[row].failed[op] : 0L);
            }
    }
    std::printf("\nfloor per operation:");
    for (int op = 0; op < kOps; ++op)
        std::printf(" %s %s%s", kOpNames[op], floorText[op].c_str(), op + 1 < kOps ? ";" : "\n");
    // Targets on the answers' p95: a window's operation within 3 x its floor,
    // the mode's within 2 x. An open and a mode's apply wait the show delay
    // (100 ms) by design before they reach the processors: it is taken off.
    // Each pair's ratio is its own p95 over its own floor's; the target holds
    // their median, printed with the lowest and highest pair.
    std::printf("\n");
    for (int row = 0; row < 2; ++row)
        for (int op = 0; op < kOps; ++op) {
            const bool waitsShowDelay = op == 0 || op == kMode;
            const std::string what = std::to_string(kCounts[row]) + (kCounts[row] > 1 ? " clients, " : " client, ") +
                                     kOpNames[op] + (waitsShowDelay ? ", p95 less the show delay" : ", p95") +
                                     " / floor";
            const bench::Spread x = bench::SpreadOf(ratios[row][op]);
            std::printf("  %s, per pair: %s\n", what.c_str(), bench::SpreadText(x).c_str());
            if (row == 1) // for the reader: against the floor of one bare client alone
                std::printf("    (against one bare client's floor: %s)\n",
                            bench::SpreadText(bench::SpreadOf(ratiosOneFloor[op])).c_str());
            bench::CheckAtMost(what + " (median of " + std::to_string(ratios[row][op].size()) + " pairs)", x.median,
                               op >= kMode ? 2 : 3);
        }
    if (abMaster) {
        std::printf("\nA/B: even pairs this build (new), odd pairs %s (old), the first pair left out\n", abMaster);
        for (int row = 0; row < 2; ++row)
            for (int op = 0; op < kOps; ++op)
                for (int set = 1; set >= 0; --set) {
                    const bench::Spread x = bench::SpreadOf(abRatios[set][row][op]);
                    const bench::Spread ms = bench::SpreadOf(abP95[set][row][op]);
                    std::printf("  AB %s %d clients, %s: ratio %s; p95 (less the delay) ms %s\n", set ? "old" : "new",
                                kCounts[row], kOpNames[op], bench::SpreadText(x).c_str(),
                                bench::SpreadText(ms).c_str());
                }
    }
    for (auto &w : walls)
        w.sim->Stop();
    return bench::Summary(0);
}
