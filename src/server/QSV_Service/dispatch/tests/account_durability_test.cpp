// An acknowledged change survives a SIGKILL of the master: over several
// rounds, clients add accounts, rename each right after its add (0x2007),
// delete some, save user data and rewrite one key, beside clients that only
// load the machine and the store; the master is killed at a different moment
// each round and restarted, and everything answered success must be there.
// The others take the shape an outside tester reported a lost rename with:
// the three writing clients alone, killed at a moment of the round's own,
// not right after an answer, the renames sent in one shape each of a table:
// after the add's answer, pipelined behind the add on one connection (alone
// or in a burst), or on a second connection of the account (once the add is
// answered, or as soon as it is sent). Every answer must also carry the id
// and code of the request it answers.
#include "master_client.h"
#include "request_docs.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace qsvtest;

namespace {

using handlertest::Req;

std::string UserItem(const std::string &id, const std::string &name)
{
    return "<item type=\"RT_USER\" oid=\"RT_USER." + id + "\" name=\"" + name +
           "\"><priority>1</priority><allowrepeat>true</allowrepeat><password>pw-" + id + "</password></item>";
}
std::string UserList(const std::string &item)
{
    return Req("<item type=\"RT_USER\" detail=\"true\"><list>" + item + "</list></item>");
}
std::string SaveBody(const std::string &key, const std::string &value)
{
    return "<request version=\"1\"><table name=\"notes\"><record><item oid=\"" + key + "\"><data>" + value +
           "</data></item></record></table></request>";
}
std::string LoadBody(const std::string &key)
{
    return "<request version=\"1\"><table name=\"notes\"><record><item oid=\"" + key +
           "\"><data/></item></record></table></request>";
}
bool Ok(const Reply &r) { return r.status && *r.status == Master(0); }

// What the clients of one round were answered success for.
struct Acknowledged {
    std::mutex lock;
    std::map<std::string, std::string> names; // account id -> its acknowledged name
    std::map<std::string, std::string> unsure; // account id -> a name sent, not answered
    std::set<std::string> deleted;             // acknowledged deletes
    std::set<std::string> deleting;            // deletes sent, not answered
    std::set<std::string> keys;                // user-data keys saved
    long rewritten = -1;                       // the rewritten key's last acknowledged value
    std::map<std::string, std::string> refused; // account id -> a name whose change was refused
};

// The accounts as the restarted master lists them: id -> name.
std::map<std::string, std::string> StoredAccounts(MasterClient &c)
{
    std::map<std::string, std::string> out;
    Reply all = c.Request(0x2004, Req("<item type=\"RT_USER\" detail=\"false\"/>"), 20000);
    EXPECT_TRUE(Ok(all)) << all.xml;
    pugi::xml_document doc;
    doc.load_string(all.xml.c_str());
    for (pugi::xpath_node n : doc.select_nodes("//item[@type='RT_USER']"))
        if (std::string oid = n.node().attribute("oid").value(); oid.rfind("RT_USER.", 0) == 0)
            out[oid.substr(8)] = n.node().attribute("name").value();
    return out;
}

// What the restarted master lost of what `ack` holds acknowledged: counts
// each loss in `lost` and says what it was in `losses`.
void CountLosses(MasterClient &check, const Acknowledged &ack, int &lost, std::string &losses)
{
    const auto stored = StoredAccounts(check);
    for (const auto &[id, name] : ack.refused)
        if (const auto it = stored.find(id); it != stored.end() && it->second == name) {
            ++lost;
            losses += " " + id + " is \"" + name + "\", a change answered as refused;";
        }
    for (const auto &[id, name] : ack.names) {
        const auto it = stored.find(id);
        if (ack.deleted.count(id)) {
            if (it != stored.end()) {
                ++lost;
                losses += " deleted " + id + " is back;";
            }
            continue;
        }
        if (ack.deleting.count(id))
            continue; // its delete was not answered: either outcome holds
        const auto unsure = ack.unsure.find(id);
        const bool asAcknowledged = it != stored.end() && it->second == name;
        const bool asSent = unsure != ack.unsure.end() && it != stored.end() && it->second == unsure->second;
        if (!asAcknowledged && !asSent) {
            ++lost;
            losses += " " + id + " is " + (it == stored.end() ? "gone" : "\"" + it->second + "\"") +
                      ", acknowledged \"" + name + "\";";
        }
    }
    for (const auto &key : ack.keys) {
        Reply r = check.Request(0x9004, LoadBody(key));
        if (r.xml.find("ddddd") == std::string::npos) {
            ++lost;
            losses += " key " + key + " lost;";
        }
    }
    if (ack.rewritten >= 0) {
        Reply r = check.Request(0x9004, LoadBody("rewritten"));
        pugi::xml_document doc;
        doc.load_string(r.xml.c_str());
        const pugi::xml_node item = doc.select_node("//item[@oid='rewritten']").node();
        const long value = item ? std::atol(item.child("data").text().get()) : -1;
        if (value < ack.rewritten) {
            ++lost;
            losses += " rewritten key " + std::to_string(value) + " < " + std::to_string(ack.rewritten) + ";";
        }
    }
}

} // namespace

TEST(AccountDurability, EveryAcknowledgedAccountChangeAndSaveSurvivesAKillOfTheMaster)
{
    MasterRun run;
    ASSERT_TRUE(run.Start()) << run.service.Output();
    constexpr int kRounds = 8;
    int lost = 0;
    std::string losses;
    for (int round = 0; round < kRounds; ++round) {
        Acknowledged ack;
        std::atomic<bool> stop{false};
        // The kill follows an acknowledged change at once, 0.8 to 2.5 s in (a
        // different moment each round): an answer sent before its commit
        // is then lost with the process.
        const auto killAt = std::chrono::steady_clock::now() +
                            std::chrono::milliseconds(800 + round * 1700 / (kRounds - 1));
        std::atomic<bool> killed{false};
        std::mutex killLock;
        std::condition_variable killDone;
        auto killIfDue = [&] {
            if (std::chrono::steady_clock::now() < killAt || killed.exchange(true))
                return false;
            EXPECT_TRUE(run.service.Kill(SIGKILL));
            std::lock_guard l(killLock);
            killDone.notify_all();
            return true;
        };
        std::vector<std::thread> threads;
        auto client = [&](auto &&body) {
            threads.emplace_back([&, body] {
                MasterClient c;
                if (!c.Connect(run.port) || !Ok(c.Login(kAdminName, kAdminPassword)))
                    return;
                body(c);
            });
        };
        const std::string tag = "r" + std::to_string(round) + "_";
        // Accounts: added, renamed right after, every third deleted.
        client([&](MasterClient &c) {
            for (int i = 0; !stop; ++i) {
                const std::string id = tag + std::to_string(i);
                if (!Ok(c.Request(0x2006, UserList(UserItem(id, "new_" + id)))))
                    return;
                {
                    std::lock_guard l(ack.lock);
                    ack.names[id] = "new_" + id;
                    ack.unsure[id] = "renamed_" + id;
                }
                if (!Ok(c.Request(0x2007, UserList(UserItem(id, "renamed_" + id)))))
                    return;
                {
                    std::lock_guard l(ack.lock);
                    ack.names[id] = "renamed_" + id;
                    ack.unsure.erase(id);
                }
                if (i % 3 == 1 && killIfDue())
                    return;
                if (i % 3 != 2)
                    continue;
                {
                    std::lock_guard l(ack.lock);
                    ack.deleting.insert(id);
                }
                if (!Ok(c.Request(0x2008, Req("<item type=\"RT_USER\" oid=\"RT_USER." + id + "\"/>"))))
                    return;
                {
                    std::lock_guard l(ack.lock);
                    ack.deleted.insert(id);
                    ack.deleting.erase(id);
                }
                if (killIfDue())
                    return;
            }
        });
        // User data: a new key each save.
        client([&](MasterClient &c) {
            for (int i = 0; !stop; ++i) {
                const std::string key = tag + "k" + std::to_string(i);
                if (!Ok(c.Request(0x9003, SaveBody(key, std::string(2000, 'd')))))
                    return;
                {
                    std::lock_guard l(ack.lock);
                    ack.keys.insert(key);
                }
                if (i % 7 == 6 && killIfDue())
                    return;
            }
        });
        // One key rewritten with a growing number.
        client([&](MasterClient &c) {
            for (long v = 0; !stop; ++v) {
                if (!Ok(c.Request(0x9003, SaveBody("rewritten", std::to_string(v)))))
                    return;
                std::lock_guard l(ack.lock);
                ack.rewritten = v;
            }
        });
        // Load beside them: readers of the store and processors kept busy.
        for (int k = 0; k < 2; ++k)
            client([&](MasterClient &c) {
                while (!stop && Ok(c.Request(0x2004, Req("<item type=\"RT_USER\" detail=\"true\"/>"))))
                    ;
            });
        // Three busy threads: enough to take the master's threads off the
        // processors now and then, few enough for a machine shared by others.
        for (int k = 0; k < 3; ++k)
            threads.emplace_back([&] {
                volatile unsigned long spin = 0;
                while (!stop)
                    spin = spin + 1;
            });
        {
            std::unique_lock l(killLock);
            // Bounded: a master that answers nothing ends the round.
            killDone.wait_until(l, killAt + std::chrono::seconds(30), [&] { return killed.load(); });
        }
        if (!killed.exchange(true))
            ADD_FAILURE() << "round " << round << ": no change was acknowledged to kill after";
        run.service.Kill(SIGKILL);
        run.service.WaitExit(20000);
        stop = true;
        for (auto &t : threads)
            t.join();
        ASSERT_TRUE(run.service.Start()) << run.service.Output();
        ASSERT_TRUE(run.service.WaitForOutput("Press q or Q to exit.", 30000)) << run.service.Output();

        MasterClient check;
        ASSERT_TRUE(check.Connect(run.port));
        ASSERT_TRUE(Ok(check.Login(kAdminName, kAdminPassword)));
        std::lock_guard l(ack.lock);
        EXPECT_GT(ack.names.size(), 0u) << "round " << round << ": no account change was answered";
        CountLosses(check, ack, lost, losses);
        std::printf("round %d: %zu accounts, %zu deleted, %zu keys, rewritten to %ld acknowledged; lost so far %d\n",
                    round, ack.names.size(), ack.deleted.size(), ack.keys.size(), ack.rewritten, lost);
    }
    EXPECT_EQ(lost, 0) << losses;
}


namespace {

// ---- the account client's shapes ------------------------------------------------------

// How the client that adds accounts (0x2006) sends the rename (0x2007) of
// each account it just added. A client of the master need not wait for an
// answer before its next request, and a client library with several
// connections of one account may send the rename on another one.
enum class RenameShape {
    AfterAnswer,          // one connection, each request sent once the one before is answered
    Pipelined,            // one connection, the rename sent right behind its add, before the add's answer
    PipelinedBurst,       // one connection, four adds with their renames in one write, then the answers
    OtherConnection,      // a second connection renames each account as soon as its add is answered
    OtherConnectionEarly, // ... as soon as its add is sent (the account may not be there yet)
};

struct ShapeCase {
    const char *name;
    RenameShape shape;
};
void PrintTo(const ShapeCase &c, std::ostream *os) { *os << c.name; }

// Requests of one connection sent without waiting for their answers: Send
// queues one, Flush writes what is queued in one write, Next reads the
// answer of the oldest request not answered yet. Each answer must carry the
// request id and code of the request it answers, in the order sent (the
// master answers a connection's requests one at a time, in order); one that
// does not is noted in `mismatches`, whatever its status.
class Pipe {
public:
    explicit Pipe(MasterClient &c) : m_wire(c.Wire()) {}
    void Send(std::uint32_t code, const std::string &body)
    {
        const std::uint32_t id = m_nextId++;
        m_sent.emplace_back(id, code);
        m_out += WireClient::Encode(id, code, ToU16(body));
    }
    bool Flush()
    {
        const bool sent = m_wire.SendRaw(m_out);
        m_out.clear();
        return sent;
    }
    // Nothing on close or time-out (the master was killed).
    std::optional<Reply> Next(std::string &mismatches, int timeoutMs = 20000)
    {
        if (m_sent.empty())
            return std::nullopt;
        const auto [id, code] = m_sent.front();
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < until) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            auto p = m_wire.Read(static_cast<int>(std::max<long long>(1, left.count())));
            if (!p)
                return std::nullopt;
            if (p->words[2] == 1 && p->words[1] != id)
                continue; // a keep-alive
            m_sent.pop_front();
            Reply r = ReplyOf(p);
            if (r.requestId != id || r.code != code) {
                char text[128];
                std::snprintf(text, sizeof text, " request %u (code 0x%x) answered with id %u, code 0x%x;", id, code,
                              r.requestId, r.code);
                mismatches += text;
            }
            return r;
        }
        return std::nullopt;
    }

private:
    WireClient &m_wire;
    std::deque<std::pair<std::uint32_t, std::uint32_t>> m_sent; // id, code
    std::string m_out;
    std::uint32_t m_nextId = 1000; // clear of the login's
};

// The rename of an account: every other one without a password, which
// keeps the stored one.
std::string RenameBody(const std::string &id, int i)
{
    return UserList(i % 2 == 0 ? UserItem(id, "renamed_" + id)
                               : "<item type=\"RT_USER\" oid=\"RT_USER." + id + "\" name=\"renamed_" + id +
                                     "\"><priority>1</priority><allowrepeat>true</allowrepeat></item>");
}

// What the account client was answered, account by account; turned into the
// names to find after the restart by Settle.
struct AccountAnswers {
    enum class Rename { NotSent, Sent, Refused, Done };
    bool added = false;
    Rename rename = Rename::NotSent;
};

struct AccountBook {
    std::map<std::string, AccountAnswers> accounts;
    std::string faults;  // answers matched to another request, refusals no shape allows
    int refusals = 0;    // renames refused where the shape allows it (the add not there yet)
    // A rename answered success must be stored whether or not its add's
    // answer arrived (it needs the account); an account whose add was
    // answered and whose rename was not may hold either name; a refused
    // rename must have changed nothing.
    void Settle(Acknowledged &ack) const
    {
        for (const auto &[id, a] : accounts) {
            if (a.rename == AccountAnswers::Rename::Done) {
                ack.names[id] = "renamed_" + id;
                continue;
            }
            if (a.rename == AccountAnswers::Rename::Refused)
                ack.refused[id] = "renamed_" + id;
            if (!a.added)
                continue;
            ack.names[id] = "new_" + id;
            if (a.rename == AccountAnswers::Rename::Sent)
                ack.unsure[id] = "renamed_" + id;
        }
    }
};

// The outside tester's shape: one client adds accounts and renames each (in
// the shape given), one saves user data under a new key each time, one
// rewrites a key; nothing else runs beside them. The master is killed at a
// moment of the round's own (0.8 to 2.5 s in, a different one each round),
// whatever the clients are doing then: a change whose answer was sent before
// its commit, whose commit a later write undid, or that was answered success
// without being applied shows as a loss.
void RenamesSurviveKills(RenameShape shape)
{
    MasterRun run;
    ASSERT_TRUE(run.Start()) << run.service.Output();
    constexpr int kRounds = 8;
    int lost = 0;
    std::string losses, faults;
    for (int round = 0; round < kRounds; ++round) {
        Acknowledged ack;
        AccountBook book;
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        std::mutex readyLock;
        std::condition_variable readyChanged;
        int ready = 0;
        int connections = 0;
        auto client = [&](auto &&body) {
            ++connections;
            threads.emplace_back([&, body] {
                MasterClient c;
                const bool in = c.Connect(run.port) && Ok(c.Login(kAdminName, kAdminPassword));
                {
                    std::lock_guard l(readyLock);
                    ++ready;
                }
                readyChanged.notify_all();
                if (in)
                    body(c);
            });
        };
        const std::string tag = "t" + std::to_string(round) + "_";
        // Under ack.lock: what an add's or a rename's answer tells.
        auto addAnswered = [&](const std::string &id, const Reply &r) {
            if (Ok(r))
                book.accounts[id].added = true;
            else
                book.faults += " add of " + id + " refused: " + r.xml + ";";
            return Ok(r);
        };
        auto renameAnswered = [&](const std::string &id, const Reply &r, bool mayBeRefused) {
            auto &a = book.accounts[id];
            if (Ok(r)) {
                a.rename = AccountAnswers::Rename::Done;
                return true;
            }
            a.rename = AccountAnswers::Rename::Refused;
            if (mayBeRefused)
                ++book.refusals;
            else
                book.faults += " rename of " + id + (a.added ? " (its add answered success)" : "") +
                               " refused: " + r.xml + ";";
            return mayBeRefused;
        };

        const bool oneConnection = shape == RenameShape::AfterAnswer || shape == RenameShape::Pipelined ||
                                   shape == RenameShape::PipelinedBurst;
        if (oneConnection) {
            const bool waitEach = shape == RenameShape::AfterAnswer;
            const int pairs = shape == RenameShape::PipelinedBurst ? 4 : 1;
            client([&, waitEach, pairs](MasterClient &c) {
                Pipe pipe(c);
                std::string mismatches;
                for (int i = 0; !stop; i += pairs) {
                    bool going = true;
                    std::vector<std::string> ids;
                    for (int k = 0; k < pairs && going; ++k) {
                        const std::string id = tag + std::to_string(i + k);
                        ids.push_back(id);
                        pipe.Send(0x2006, UserList(UserItem(id, "new_" + id)));
                        if (waitEach) {
                            std::optional<Reply> r = pipe.Flush() ? pipe.Next(mismatches) : std::nullopt;
                            std::lock_guard l(ack.lock);
                            going = r && addAnswered(id, *r);
                            if (!going)
                                break;
                        }
                        {
                            std::lock_guard l(ack.lock);
                            book.accounts[id].rename = AccountAnswers::Rename::Sent;
                        }
                        pipe.Send(0x2007, RenameBody(id, i + k));
                        if (waitEach) {
                            std::optional<Reply> r = pipe.Flush() ? pipe.Next(mismatches) : std::nullopt;
                            std::lock_guard l(ack.lock);
                            going = r && renameAnswered(id, *r, false);
                        }
                    }
                    if (!waitEach) {
                        going = pipe.Flush();
                        for (const auto &id : ids) {
                            std::optional<Reply> add = going ? pipe.Next(mismatches) : std::nullopt;
                            std::optional<Reply> rename = add ? pipe.Next(mismatches) : std::nullopt;
                            std::lock_guard l(ack.lock);
                            going = add && addAnswered(id, *add);
                            // The rename ran behind an add that was answered:
                            // it must find the account whatever the add's commit
                            // was waiting for.
                            if (rename)
                                going = renameAnswered(id, *rename, false) && going;
                        }
                    }
                    if (!mismatches.empty()) {
                        std::lock_guard l(ack.lock);
                        book.faults += mismatches;
                        mismatches.clear();
                    }
                    if (!going)
                        return;
                }
            });
        }
        // The two-connection shapes: the adder hands each id to the renamer,
        // at most a few ahead of it.
        std::mutex handLock;
        std::condition_variable handChanged;
        std::deque<std::pair<std::string, int>> toRename;
        auto wakeHand = [&] {
            {
                std::lock_guard l(handLock);
            }
            handChanged.notify_all();
        };
        auto handOn = [&](const std::string &id, int i) {
            std::unique_lock l(handLock);
            handChanged.wait(l, [&] { return stop || toRename.size() < 4; });
            toRename.emplace_back(id, i);
            l.unlock();
            handChanged.notify_all();
        };
        if (!oneConnection) {
            const bool early = shape == RenameShape::OtherConnectionEarly;
            client([&, early](MasterClient &c) {
                Pipe pipe(c);
                std::string mismatches;
                for (int i = 0; !stop; ++i) {
                    const std::string id = tag + std::to_string(i);
                    pipe.Send(0x2006, UserList(UserItem(id, "new_" + id)));
                    if (!pipe.Flush())
                        return;
                    if (early)
                        handOn(id, i);
                    std::optional<Reply> r = pipe.Next(mismatches);
                    bool going = false;
                    {
                        std::lock_guard l(ack.lock);
                        book.faults += mismatches;
                        mismatches.clear();
                        going = r && addAnswered(id, *r);
                    }
                    if (!going)
                        return;
                    if (!early)
                        handOn(id, i);
                }
            });
            client([&, early](MasterClient &c) {
                Pipe pipe(c);
                std::string mismatches;
                for (;;) {
                    std::unique_lock l(handLock);
                    handChanged.wait(l, [&] { return stop || !toRename.empty(); });
                    if (toRename.empty())
                        return; // stopped
                    const auto [id, i] = toRename.front();
                    toRename.pop_front();
                    l.unlock();
                    handChanged.notify_all();
                    {
                        std::lock_guard a(ack.lock);
                        book.accounts[id].rename = AccountAnswers::Rename::Sent;
                    }
                    pipe.Send(0x2007, RenameBody(id, i));
                    std::optional<Reply> r = pipe.Flush() ? pipe.Next(mismatches) : std::nullopt;
                    std::lock_guard a(ack.lock);
                    book.faults += mismatches;
                    mismatches.clear();
                    // Sent before its add was answered, the rename may find
                    // no account yet; it must then change nothing.
                    if (!r || !renameAnswered(id, *r, early))
                        return;
                }
            });
        }
        client([&](MasterClient &c) {
            for (int i = 0; !stop; ++i) {
                const std::string key = tag + "k" + std::to_string(i);
                if (!Ok(c.Request(0x9003, SaveBody(key, std::string(2000, 'd')))))
                    return;
                std::lock_guard l(ack.lock);
                ack.keys.insert(key);
            }
        });
        client([&](MasterClient &c) {
            for (long v = 0; !stop; ++v) {
                if (!Ok(c.Request(0x9003, SaveBody("rewritten", std::to_string(v)))))
                    return;
                std::lock_guard l(ack.lock);
                ack.rewritten = v;
            }
        });
        {
            // The round's moment counts from the clients' logins, as the
            // tester's did from their start; the wait for them is bounded.
            std::unique_lock l(readyLock);
            readyChanged.wait_for(l, std::chrono::seconds(30), [&] { return ready == connections; });
        }
        // The kill's moment itself is what the test is about: this sleep
        // waits for nothing to happen.
        std::this_thread::sleep_for(std::chrono::milliseconds(800 + round * 1700 / (kRounds - 1)));
        EXPECT_TRUE(run.service.Kill(SIGKILL));
        run.service.WaitExit(20000);
        stop = true;
        wakeHand();
        for (auto &t : threads)
            t.join();
        ASSERT_TRUE(run.service.Start()) << run.service.Output();
        ASSERT_TRUE(run.service.WaitForOutput("Press q or Q to exit.", 30000)) << run.service.Output();

        MasterClient check;
        ASSERT_TRUE(check.Connect(run.port));
        ASSERT_TRUE(Ok(check.Login(kAdminName, kAdminPassword)));
        std::lock_guard l(ack.lock);
        book.Settle(ack);
        EXPECT_GT(ack.names.size(), 0u) << "round " << round << ": no account change was answered";
        CountLosses(check, ack, lost, losses);
        if (!book.faults.empty())
            faults += " round " + std::to_string(round) + ":" + book.faults;
        int renamed = 0;
        for (const auto &[id, a] : book.accounts)
            renamed += a.rename == AccountAnswers::Rename::Done;
        std::printf("round %d: %zu accounts, %d renames acknowledged, %d refused as allowed, %zu keys, rewritten "
                    "to %ld acknowledged; lost so far %d\n",
                    round, ack.names.size(), renamed, book.refusals, ack.keys.size(), ack.rewritten, lost);
    }
    EXPECT_EQ(lost, 0) << losses;
    EXPECT_TRUE(faults.empty()) << faults;
}

class AccountDurabilityShapes : public ::testing::TestWithParam<ShapeCase> {};

} // namespace

TEST(AccountDurability, AcknowledgedRenamesSurviveAKillAtAnyMomentOfThreeWritingClients)
{
    RenamesSurviveKills(RenameShape::AfterAnswer);
}

// The same with clients that do not wait for an answer before the rename.
TEST_P(AccountDurabilityShapes, AcknowledgedRenamesSurviveAKillAtAnyMoment)
{
    RenamesSurviveKills(GetParam().shape);
}

INSTANTIATE_TEST_SUITE_P(AccountDurability, AccountDurabilityShapes,
                         ::testing::Values(ShapeCase{"Pipelined", RenameShape::Pipelined},
                                           ShapeCase{"PipelinedBurst", RenameShape::PipelinedBurst},
                                           ShapeCase{"OtherConnection", RenameShape::OtherConnection},
                                           ShapeCase{"OtherConnectionEarly", RenameShape::OtherConnectionEarly}),
                         [](const ::testing::TestParamInfo<ShapeCase> &info) { return info.param.name; });
