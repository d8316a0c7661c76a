// The echo worker (see EchoWorker.h).
#include "EchoWorker.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/Process.h>
#include <QSV_CommonHelper/ConfigItems.h>

#include <QCL_CommonHelper/StringUtil.h>

#include <chrono>
#include <cwctype>

namespace wallview {

namespace {

// Runs one thread that applies echo switches and passes on new pictures, with the two jobs taking
// turns in Loop. Switch only records the wanted state under m_lock and wakes the thread; Apply
// then connects, sends the commands and sets the client's flag. The client pointer is shared under
// the same lock, but the hooks and the slow client calls run with the lock released, so Switch
// does not wait for the network. Stop uses a second lock and condition to learn that the loop has
// ended.
LogHelper &Log() { return *LogHelper::GetInstance(); }

constexpr int kConnectBoundMs = 3000;

} // namespace

CEchoWorker::CEchoWorker(Hooks hooks) : m_hooks(std::move(hooks)) {}

// The thread uses the members, so it must be joined before they go; destroying a joinable
// std::thread would also end the program.
CEchoWorker::~CEchoWorker() { Stop(); }

void CEchoWorker::SetConfigFolder(const std::filesystem::path &folder)
{
    std::lock_guard g(m_lock);
    m_configFolder = folder;
}

// Does nothing while a thread exists; after Stop it can start a new one. Both flags are reset
// before the thread runs, or Loop would leave at once. A switch made before Start stays pending
// and is applied first. Neither lock guards m_thread, so Start and Stop must not run at the same
// time.
void CEchoWorker::Start()
{
    if (m_thread.joinable())
        return;
    {
        std::lock_guard g(m_lock);
        m_stop = false;
    }
    {
        std::lock_guard g(m_endLock);
        m_finished = false;
    }
    m_thread = std::thread([this] { Loop(); });
}

// The bound only decides when the warning is logged: the join after it waits as long as the worker
// needs. It must not be called from a hook, since the worker cannot join itself.
void CEchoWorker::Stop(int boundMs)
{
    if (m_thread.joinable()) {
        {
            std::lock_guard g(m_lock);
            m_stop = true;
        }
        m_cv.notify_all();
        bool ended = false;
        {
            std::unique_lock g(m_endLock);
            ended = m_ended.wait_for(g, std::chrono::milliseconds(boundMs), [&] { return m_finished; });
        }
        if (!ended)
            Log().Warn(L"CEchoWorker::Stop", __LINE__, L"The echo worker did not end within {0} ms", boundMs);
        // A connect or a master request under way ends within its own bound.
        m_thread.join();
    }
    // The client is taken only after the join, when the worker can no longer install a new one.
    std::shared_ptr<CSignalEchoClient> client;
    {
        std::lock_guard g(m_lock);
        client.swap(m_client);
    }
    if (client)
        client->SetEchoFlag(false);
}

// Only the latest value is kept, while the counter counts each call. On and then off during a
// running apply lead to one further apply, with off, which settles both requests.
void CEchoWorker::Switch(bool on)
{
    {
        std::lock_guard g(m_lock);
        m_wanted = on;
        m_pending = true;
        ++m_requested;
    }
    m_cv.notify_all();
}

// The target is fixed on entry, so later switches do not prolong the wait. True means that the
// apply has run, not that the connection succeeded.
bool CEchoWorker::WaitApplied(int timeoutMs)
{
    std::unique_lock g(m_lock);
    const std::uint64_t target = m_requested;
    return m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_done >= target; });
}

// The caller's shared pointer keeps the client alive even if the worker replaces it meanwhile.
std::shared_ptr<CSignalEchoClient> CEchoWorker::Client() const
{
    std::lock_guard g(m_lock);
    return m_client;
}

bool CEchoWorker::GetLatestEchoImage(const std::wstring &signalId, EchoImage &out) const
{
    const auto client = Client();
    return client && client->GetLatestImage(signalId, out);
}

// The port is written only on success. Blanks at both ends are dropped, then only digits pass: "
// 9001 " gives 9001, while "+80", "0" and "65536" fail.
bool CEchoWorker::ReadPreviewPort(const std::filesystem::path &file, int &port)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return false;
    std::wstring text;
    configitems::ReadConfigItemAt(shared::UTF8ToUTF16(file.string()), L"PREVIEW_SRV_PORT", L"", text);
    while (!text.empty() && std::iswspace(text.back()))
        text.pop_back();
    while (!text.empty() && std::iswspace(text.front()))
        text.erase(text.begin());
    // Five digits reach 99999 at most, so the sum below cannot overflow.
    if (text.empty() || text.size() > 5)
        return false;
    int value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
        value = value * 10 + (c - L'0');
    }
    if (value < 1 || value > 65535)
        return false;
    port = value;
    return true;
}

void CEchoWorker::Loop()
{
    for (;;) {
        bool apply = false, on = false;
        std::uint64_t upTo = 0;
        std::shared_ptr<CSignalEchoClient> client;
        {
            std::unique_lock g(m_lock);
            if (m_stop)
                break;
            if (m_pending) {
                apply = true;
                on = m_wanted;
                upTo = m_requested;
                // Cleared before Apply runs, so that a switch arriving meanwhile sets it again and
                // gets its own pass.
                m_pending = false;
            }
            client = m_client;
        }
        if (apply) {
            Apply(on);
            {
                std::lock_guard g(m_lock);
                m_done = std::max(m_done, upTo);
            }
            m_cv.notify_all();
            continue;
        }
        if (!client) {
            std::unique_lock g(m_lock);
            m_cv.wait_for(g, std::chrono::milliseconds(30), [&] { return m_stop || m_pending; });
            continue;
        }
        std::set<std::wstring> updated;
        // This wait is not woken by m_cv, so a switch or a stop may go unnoticed for up to 30 ms.
        if (!client->WaitImages(30, updated)) {
            // Pictures the owner held back while a batch was in flight.
            if (m_hooks.picturesReady)
                m_hooks.picturesReady(nullptr);
            continue;
        }
        // Each pass makes a new batch, because the owner may still hold the last one.
        auto batch = std::make_shared<EchoPictures>();
        for (const auto &id : updated) {
            EchoImage image;
            if (client->GetLatestImage(id, image))
                (*batch)[id] = std::move(image);
        }
        if (!batch->empty() && m_hooks.picturesReady)
            m_hooks.picturesReady(batch);
    }
    {
        std::lock_guard g(m_endLock);
        m_finished = true;
    }
    m_ended.notify_all();
}

void CEchoWorker::Apply(bool on)
{
    ++m_applies;
    // Comes before the connect, which may take 3000 ms, so the decoders need not wait for it.
    // Switching off connects too, as the stop commands need the link.
    if (!on && m_hooks.echoOff)
        m_hooks.echoOff();
    ConnectVps();
    SendEchoCommandForAllSignals(on);
    if (const auto client = Client())
        client->SetEchoFlag(on);
}

// A connected client is kept, a missing or failed one is replaced, and one in another state is
// connected again. Without a usable port the new client stays in place unconnected, and the next
// switch tries again.
void CEchoWorker::ConnectVps()
{
    std::shared_ptr<CSignalEchoClient> client = Client();
    if (client && client->State() == CSignalEchoClient::kConnected)
        return;
    if (!client || client->State() == CSignalEchoClient::kError) {
        if (client)
            client->SetEchoFlag(false);
        client = std::make_shared<CSignalEchoClient>();
        std::shared_ptr<CSignalEchoClient> old;
        {
            std::lock_guard g(m_lock);
            old.swap(m_client);
            m_client = client;
        }
        // The old client (and its decoder thread) goes here, off the lock.
    }
    std::string host;
    int port = 0;
    std::wstring ticket;
    if (!Endpoint(host, port, ticket)) {
        Log().Error(L"CViewWallMgr::ConnectVps", __LINE__,
                    L"No usable PREVIEW_SRV_PORT in ServiceMgrConfig.xml: the preview service is not connected");
    } else {
        client->SetTicket(ticket);
        client->Connect(host, port, kConnectBoundMs);
    }
    Log().Info(L"CViewWallMgr::ConnectVps", __LINE__, L"The echo client status is {0}",
               std::wstring(CSignalEchoClient::StatusWord(client->State())));
}

// The lock covers only the copy of the folder, as the hooks may take long. They run on the calling
// thread, and without a port they are not asked.
bool CEchoWorker::Endpoint(std::string &host, int &port, std::wstring &ticket) const
{
    std::filesystem::path folder;
    {
        std::lock_guard g(m_lock);
        folder = m_configFolder;
    }
    if (folder.empty())
        folder = shared::win32::GetModuleDirectory(nullptr);
    if (!ReadPreviewPort(folder / "ServiceMgrConfig.xml", port))
        return false;
    host = m_hooks.host ? m_hooks.host() : std::string();
    ticket = m_hooks.ticket ? m_hooks.ticket() : std::wstring();
    return true;
}

// Without a connection the commands are dropped, not kept for later.
void CEchoWorker::SendEchoCommandForAllSignals(bool on)
{
    const auto client = Client();
    if (!client || client->State() != CSignalEchoClient::kConnected)
        return;
    const std::set<std::wstring> ids = m_hooks.signalIds ? m_hooks.signalIds() : std::set<std::wstring>();
    for (const auto &id : ids)
        client->SendEchoRequest(id, on ? L"start" : L"stop");
}

} // namespace wallview
