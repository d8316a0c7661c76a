// An acknowledged change survives a SIGKILL of the master: over several
// rounds, clients add accounts, rename each right after its add (0x2007),
// delete some, save user data and rewrite one key, beside clients that only
// load the machine and the store; the master is killed at a different moment
// each round and restarted, and everything answered success must be there.
// A second test takes the shape an outside tester reported a lost rename
// with: the three writing clients alone, killed at a moment of the round's
// own, not right after an answer.
#include "master_client.h"
#include "request_docs.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <atomic>
#include <condition_variable>
#include <csignal>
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

// The outside tester's shape: one client adds accounts and renames each
// right after its add (every other rename without a password, which keeps
// the stored one), one saves user data under a new key each time, one
// rewrites a key; nothing else runs beside them. The master is killed at a
// moment of the round's own (0.8 to 2.5 s in, a different one each round),
// whatever the clients are doing then: a change whose answer was sent before
// its commit, or whose commit a later write undid, shows as a loss.
TEST(AccountDurability, AcknowledgedRenamesSurviveAKillAtAnyMomentOfThreeWritingClients)
{
    MasterRun run;
    ASSERT_TRUE(run.Start()) << run.service.Output();
    constexpr int kRounds = 8;
    int lost = 0;
    std::string losses;
    for (int round = 0; round < kRounds; ++round) {
        Acknowledged ack;
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        std::mutex readyLock;
        std::condition_variable readyChanged;
        int ready = 0;
        auto client = [&](auto &&body) {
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
                const std::string rename =
                    i % 2 == 0 ? UserItem(id, "renamed_" + id)
                               : "<item type=\"RT_USER\" oid=\"RT_USER." + id + "\" name=\"renamed_" + id +
                                     "\"><priority>1</priority><allowrepeat>true</allowrepeat></item>";
                if (!Ok(c.Request(0x2007, UserList(rename))))
                    return;
                std::lock_guard l(ack.lock);
                ack.names[id] = "renamed_" + id;
                ack.unsure.erase(id);
            }
        });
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
            readyChanged.wait_for(l, std::chrono::seconds(30), [&] { return ready == 3; });
        }
        // The kill's moment itself is what the test is about: this sleep
        // waits for nothing to happen.
        std::this_thread::sleep_for(std::chrono::milliseconds(800 + round * 1700 / (kRounds - 1)));
        EXPECT_TRUE(run.service.Kill(SIGKILL));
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
        std::printf("round %d: %zu accounts, %zu keys, rewritten to %ld acknowledged; lost so far %d\n", round,
                    ack.names.size(), ack.keys.size(), ack.rewritten, lost);
    }
    EXPECT_EQ(lost, 0) << losses;
}
