// CDriverManager: the processors of one framework driver, by the master's
// processor key, and the work of every export.
//
// Locking: the table lock guards only the map. A command copies the
// processor's shared pointer under the shared lock and runs without it, so
// a slow device command never blocks a connect of another processor, and a
// processor removed meanwhile lives until its last command returns.
// Connects register under the exclusive lock and connect outside it, one
// connect or disconnect per processor at a time (the processor's own
// connect lock).
//
// A processor stays registered from its first connect until the manager is
// destroyed: a disconnect only disconnects it, and a later connect of the
// key reuses it (a connect that names another model replaces it).
#pragma once

#include <QSV_DriverFramework/ConnectionString.h>
#include <QSV_DriverFramework/ProcessorBase.h>

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace drvfw {

class CDriverManager {
public:
    static std::shared_ptr<CDriverManager> GetInstance();
    static void Destroy();
    CDriverManager();
    ~CDriverManager();

    void SetCallbacks(AllocDriverWndID alloc, OnProcessorSdkMsg onMessage);
    // {0x80000000, 0x20001} when the model has no creator (nothing changes).
    PROC_RESULT Connect(const std::wstring &key, const ConnectionString &connection);
    // {4099, 0x20001} for an unregistered key, else {0, 0x20001} whatever
    // the processor's disconnect answered; the processor stays registered.
    PROC_RESULT Disconnect(const std::wstring &key);
    PROC_RESULT BeginBatch();
    PROC_RESULT EndBatch();
    PROC_RESULT EnumModel(std::list<std::wstring> &models);
    bool IsOnline(const std::wstring &key);
    // The online systems of the processor a connection string names; the
    // processor made for the query is disconnected and dropped afterwards
    // unless the master had connected it.
    PROC_RESULT EnumOnlineSystem(const ConnectionString &connection, std::list<PRO_ONLINESYS> &systems,
                                 int waitAfterConnectMs = 500);
    // {4099, 0x20001} for an unregistered key.
    PROC_RESULT GetOptionSupported(const std::wstring &key, std::list<std::wstring> &names);

    // Runs `command` on the processor of `key`. Unregistered: {4099, 0x20001}
    // (also in *detail). `build` fills the command from the processor's
    // state; `copyBack` copies the reply out, whatever Execute answered;
    // `prepare`, when given, fills the reply before Execute (the seat lists).
    PROC_RESULT Run(const std::wstring &key, OpStatTree *detail,
                    const std::function<void(CProcessorBase &, ProcessorCommand &)> &build,
                    const std::function<void(ProcessorReply &, PROC_RESULT)> &copyBack,
                    const std::function<void(ProcessorReply &)> &prepare = {});

    // The registered processor of a key (tests), or null.
    std::shared_ptr<CProcessorBase> Find(const std::wstring &key) const;

private:
    // Every registered processor, in key order.
    std::vector<std::shared_ptr<CProcessorBase>> All() const;

    struct Entry {
        std::shared_ptr<CProcessorBase> processor;
        std::wstring model; // the connection string's model it was made for
        std::shared_ptr<std::mutex> connectLock = std::make_shared<std::mutex>();
    };
    mutable std::shared_mutex m_lock;
    std::map<std::wstring, Entry> m_processors;
    AllocDriverWndID m_alloc = nullptr;
    OnProcessorSdkMsg m_onMessage = nullptr;
};

// The key of the online-system query: model "-" host, lower-cased, with
// "/\*:?<>|" and blanks replaced by ".".
std::wstring OnlineSystemCacheKey(const std::wstring &model, const std::wstring &host);

} // namespace drvfw
