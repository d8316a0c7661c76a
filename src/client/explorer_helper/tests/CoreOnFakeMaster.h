// A fixture that connects the client core (InitConnection, Connect2Server) to
// the request API's fake master on 127.0.0.1 (request and message ports), so a test can assert the
// requests the core sends and hand it the answers it needs.
#pragma once

#include "FakeMaster.h"

#include <QCL_PlexaExplorerHelper/Connection.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <optional>
#include <string>

class CoreOnFakeMaster : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::signal(SIGPIPE, SIG_IGN);
        master = std::make_unique<fake::FakeMaster>(
            [](const fake::Received &) -> std::optional<std::wstring> { return fake::Reply(0); }, true);
        InitConnection(&OnConnect, 0);
        unsigned status = 99;
        Connect2Server(&status, L"127.0.0.1:" + std::to_wstring(master->Port()), 8989);
        ASSERT_EQ(status, 0u);
        std::unique_lock<std::mutex> g(lock());
        ASSERT_TRUE(changed().wait_for(g, std::chrono::seconds(10), [] { return connected(); }));
    }
    void TearDown() override
    {
        // The core keeps the last login's user id until another login
        // replaces it: a login whose answer names no id (and no user) leaves
        // none behind for the next test in the process.
        bool up = false;
        {
            std::lock_guard<std::mutex> g(lock());
            up = connected();
        }
        if (master && up) {
            Answer(fake::Reply(0, L"<record><oid></oid></record>"));
            LOGIN_REPLY reply;
            Login2Server(L"", L"", L"test", &reply);
        }
        UnitConnection();
        master.reset();
        std::lock_guard<std::mutex> g(lock());
        connected() = false;
    }
    // Every request is answered with this document.
    void Answer(std::wstring reply)
    {
        master->SetHandler(
            [reply = std::move(reply)](const fake::Received &) -> std::optional<std::wstring> { return reply; });
    }

    // Logs in; the master answers that the user has this id.
    void LoginAs(const std::wstring &userId)
    {
        Answer(fake::Reply(0, L"<record><oid>" + userId + L"</oid><MasterMsgPort>" +
                                  std::to_wstring(master->Port() + 1) + L"</MasterMsgPort></record>"));
        LOGIN_REPLY reply;
        ASSERT_EQ(Login2Server(L"user", L"pwd", L"test", &reply), 0u);
        ASSERT_EQ(GetCurUerID(), userId);
        Answer(fake::Reply(0));
    }

    std::unique_ptr<fake::FakeMaster> master;

private:
    static std::mutex &lock()
    {
        static std::mutex m;
        return m;
    }
    static std::condition_variable &changed()
    {
        static std::condition_variable c;
        return c;
    }
    static bool &connected()
    {
        static bool c = false;
        return c;
    }
    static void OnConnect(unsigned status, unsigned, const wchar_t *, std::uintptr_t)
    {
        std::lock_guard<std::mutex> g(lock());
        if (status == 0)
            connected() = true;
        changed().notify_all();
    }
};
