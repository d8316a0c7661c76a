// The link loaded into a test host with the master's own loader, and a joined
// master on the client tests' fake master, scripted per command code.
#pragma once

#include "../../../client/protocol/api/tests/FakeMaster.h"

#include <QSV_ResourceMgr/ResDB.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace linktest {

// What the scripted joined master holds and answers.
struct JoinedData {
    std::map<int, TVK_RESOURCE_LIST> byType;              // batch answers per type
    std::map<std::wstring, TVK_RESOURCE_LIST> groupItems; // group enumeration answers (signals)
    std::map<std::wstring, TVK_RESOURCE_LIST> groupGroups;
    std::map<std::wstring, std::list<TVK_WINDOW>> windows; // by the joined master's wall id
    std::uint64_t loginStatus = 0;
    std::uint64_t windowStatus = 0;
};

std::wstring Text(const pugi::xml_node &node);
// A reply document around a "record" the writer fills.
std::wstring ReplyWith(std::uint64_t status, const std::function<void(pugi::xml_node record)> &write);
// The attribute or element text of the first item under record (tests).
std::wstring RequestValue(const std::wstring &doc, const char *path);

TVK_RESOURCE_PTR Header(const std::wstring &id, int type, const std::wstring &name = L"");
std::shared_ptr<SIGNAL_RESOURCE> Signal(const std::wstring &id, int output = 1);
TVK_WINDOW Window(std::uint32_t handle, int type = 1, const std::wstring &signal = L"s1");
// A replace of one window of `wall` (by its local id) to the signals given.
qsv::INTER_REPLACE_REQUEST ReplaceRequest(const std::wstring &wall, std::int32_t handle,
                                          TVK_RESOURCE_LIST signals = {});
// A mode part for `wall`: mode "m1", no windows.
qsv::INTER_MODE_MAP ModeFor(const std::wstring &wall);

class JoinedMaster {
public:
    JoinedMaster();
    ~JoinedMaster();
    int Port() const { return master->Port(); }
    std::optional<std::wstring> Answer(const fake::Received &r);
    std::vector<fake::Received> RequestsOf(std::uint32_t code);
    // Sends a pushed message as the joined master writes it.
    bool Push(const TVKMSG &message);
    std::mutex lock;
    JoinedData data;
    // Runs before an open (0xA003) is answered, outside the lock (set before
    // the link joins): a test holds the answer back with it.
    std::function<void()> beforeOpenAnswer;
    // The same before a replace (0xA004), a mode (0xA005), a move (0x3002), a
    // close (0x3003) or a window option (0x3011) is answered.
    std::function<void(std::uint32_t code)> beforeChangeAnswer;
    std::unique_ptr<fake::FakeMaster> master;
};

// A joined-system entry as the host hands it over.
TVK_RESOURCE_PTR Entry(const std::wstring &id, int port, bool withPassword = true, const std::wstring &password = L"pw");

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    template <class F> F Fn(qsv::ResDBFn fn) { return db->Fn<F>(fn); }
    void Add(const TVK_RESOURCE_PTR &entry);
    void Del(const TVK_RESOURCE_PTR &entry);
    // Adds an entry for the joined master and waits until the link logged
    // in and resynchronised (its walls announced).
    void Join(JoinedMaster &joined, const std::wstring &id = L"INTERTVK.sys1");
    qsv::CResDBPtr db;
};

// Polls a condition that no callback announces (a request the fake master
// recorded), every 5 ms, for at most `t`.
bool WaitFor(const std::function<bool()> &pred, std::chrono::milliseconds t = std::chrono::seconds(15));

// The link's own test hook (heartbeat and alive periods).
void SetLinkTiming(int heartMs, int aliveMs);

} // namespace linktest
