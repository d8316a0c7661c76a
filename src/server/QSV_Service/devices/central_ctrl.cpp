// The central-control link (see central_ctrl.h).
#include "central_ctrl.h"

#include "service_log.h"
#include "text_p.h"

#include <QSV_NetworkHelper/VThreadPool.h>
#include <QSV_NetworkHelper/VUdpSocketIO.h>
#include <QSV_ServiceCodecs/DeviceRequests.h>

#include <QCL_CommonHelper/StringUtil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace qsv {

// ---- the shared receive socket -------------------------------------------------------

class CCentralReceiver {
public:
    explicit CCentralReceiver(int localPort) : m_socket(new Socket(this))
    {
        m_socket->SetLocalPort(localPort);
        // The target is never used: the socket only receives.
        if (!VSucceeded(m_socket->SetServerInfo("127.0.0.1", localPort, false)))
            ServiceLog(LogLevel::Error, "CCentralReceiver",
                       "cannot bind UDP port " + std::to_string(localPort) + " for central-control replies.");
    }
    ~CCentralReceiver()
    {
        m_socket->Detach();
        m_socket->Close();
        m_socket->Release();
    }
    void Join(const std::string &ip, CentralCtrl *link)
    {
        std::lock_guard guard(m_lock);
        m_links.emplace(ip, link);
    }
    void Leave(CentralCtrl *link)
    {
        std::lock_guard guard(m_lock);
        for (auto it = m_links.begin(); it != m_links.end();)
            it = it->second == link ? m_links.erase(it) : std::next(it);
    }
    // Each link is told under the lock, so Leave waits for a delivery in progress.
    void Deliver(const std::string &ip, int port, const std::uint8_t *bytes, std::size_t count)
    {
        std::lock_guard guard(m_lock);
        if (port != m_replyPort)
            return;
        auto [from, to] = m_links.equal_range(ip);
        for (auto it = from; it != to; ++it)
            it->second->OnReply(bytes, count);
    }
    void SetReplyPort(int port) { m_replyPort = port; }

    static std::shared_ptr<CCentralReceiver> Acquire(const CentralPorts &ports)
    {
        static std::mutex lock;
        static std::map<int, std::weak_ptr<CCentralReceiver>> receivers;
        std::lock_guard guard(lock);
        auto &slot = receivers[ports.localReceive];
        auto r = slot.lock();
        if (!r) {
            r = std::make_shared<CCentralReceiver>(ports.localReceive);
            slot = r;
        }
        r->SetReplyPort(ports.hostReply);
        return r;
    }

private:
    class Socket : public CVUdpSocketIO {
    public:
        explicit Socket(CCentralReceiver *owner) : m_owner(owner) {}
        int OnReceive(IBuffer *buffer) override
        {
            std::string ip;
            int port = 0;
            GetLastSender(ip, port);
            std::lock_guard guard(m_ownerLock);
            if (m_owner)
                m_owner->Deliver(ip, port, buffer->GetBuffer(), buffer->GetBufferSize());
            return 0;
        }
        void Detach()
        {
            std::lock_guard guard(m_ownerLock);
            m_owner = nullptr;
        }

    private:
        std::mutex m_ownerLock;
        CCentralReceiver *m_owner;
    };

    Socket *m_socket;
    std::mutex m_lock;
    std::multimap<std::string, CentralCtrl *> m_links;
    std::atomic<int> m_replyPort{8932};
};

// ---- the task pool of the volume repeats -------------------------------------------------

namespace {

constexpr int kReplyWaitMs = 200;

std::mutex g_poolLock;
std::unique_ptr<CVThreadPool> g_pool;
std::atomic<bool> g_poolStopping{false};

class FnTask : public ITask {
public:
    explicit FnTask(std::function<void()> fn) : m_fn(std::move(fn)) {}
    void Run() override { m_fn(); }

private:
    std::function<void()> m_fn;
};

// Runs fn on the pool; without a pool (tests, before start) on a thread of its own.
void PostTask(std::function<void()> fn)
{
    std::lock_guard guard(g_poolLock);
    if (g_pool && VSucceeded(g_pool->PostThreadPoolTask(new FnTask(std::move(fn)))))
        return;
    if (fn)
        std::thread(std::move(fn)).detach();
}

std::string Hex(const std::vector<std::uint8_t> &bytes)
{
    std::string s;
    char b[3];
    for (auto c : bytes) {
        std::snprintf(b, sizeof b, "%02X", c);
        s += b;
    }
    return s;
}

template <class T> T *FindItem(std::vector<T> &items, const std::wstring &oid)
{
    for (auto &i : items)
        if (i.oid == oid)
            return &i;
    return nullptr;
}

} // namespace

void StartCentralTasks()
{
    std::lock_guard guard(g_poolLock);
    g_poolStopping = false;
    if (!g_pool) {
        g_pool = std::make_unique<CVThreadPool>();
        g_pool->CreateThreadPool(2);
    }
}

void StopCentralTasks()
{
    std::unique_ptr<CVThreadPool> pool;
    {
        std::lock_guard guard(g_poolLock);
        g_poolStopping = true;
        pool = std::move(g_pool);
    }
    if (pool)
        pool->DestroyThreadPool(); // lets the queued repeats finish (each cut short)
}

// ---- the link ------------------------------------------------------------------------

CentralCtrl::CentralCtrl(std::shared_ptr<CENTRAL_RESOURCE> record, CentralPorts ports)
    : m_record(std::move(record)), m_ports(ports)
{}

CentralCtrl::~CentralCtrl()
{
    if (m_receiver)
        m_receiver->Leave(this);
}

bool CentralCtrl::Connect(const std::wstring &host, int port)
{
    m_host = host;
    m_port = port;
    const CentralTables tables = CentralCtrlCmdImpl::GetInstance().Tables();
    const CENTRAL_CMD_ITEM *status = FindCentralItem(tables.light, 1);
    if (!status)
        return false;
    m_send = std::make_unique<CUDP>();
    if (!m_send->Open(host, port))
        return false;
    m_receiver = CCentralReceiver::Acquire(m_ports);
    m_receiver->Join(ToUtf8(host), this);
    std::vector<std::uint8_t> ignored;
    send(CentralUnitCommand(*status, 0), &ignored);
    return true;
}

void CentralCtrl::OnReply(const std::uint8_t *bytes, std::size_t count)
{
    std::lock_guard guard(m_replyLock);
    m_reply.assign(bytes, bytes + std::min<std::size_t>(count, kReplyBufferSize));
    m_replied = true;
    m_replyCv.notify_all();
}

void CentralCtrl::send(const std::vector<std::uint8_t> &bytes, std::vector<std::uint8_t> *reply)
{
    ServiceLog(LogLevel::Debug, "CentralCtrl::send", "Creator send: " + Hex(bytes) + ".");
    if (!m_send)
        return;
    std::lock_guard exchange(m_exchange);
    {
        std::lock_guard guard(m_replyLock);
        m_replied = false;
        m_reply.clear();
    }
    if (!m_send->Send(bytes.data(), bytes.size()) || !reply)
        return;
    std::unique_lock guard(m_replyLock);
    if (m_replyCv.wait_for(guard, std::chrono::milliseconds(kReplyWaitMs), [&] { return m_replied; }))
        *reply = m_reply;
    else
        reply->clear();
}

bool CentralCtrl::QueryLightStates(std::vector<bool> &flags)
{
    const CentralTables tables = CentralCtrlCmdImpl::GetInstance().Tables();
    const CENTRAL_CMD_ITEM *status = nullptr;
    for (const auto &item : tables.light)
        if (item.action == 1)
            status = &item; // the last status query of the table
    if (!status)
        return false;
    std::vector<std::uint8_t> reply;
    send(CentralUnitCommand(*status, 0), &reply);
    if (reply.size() != 14)
        return false;
    const int hi = static_cast<unsigned char>(shared::HexCharToInt8(static_cast<char>(reply[10])));
    const int lo = static_cast<unsigned char>(shared::HexCharToInt8(static_cast<char>(reply[11])));
    if (hi > 15 || lo > 15)
        return false; // not a state reply
    const int v = hi * 16 + lo;
    flags.assign(8, false);
    for (int i = 0; i < 8; ++i)
        flags[static_cast<std::size_t>(i)] = ((v >> i) & 1) == 0;
    return true;
}

bool CentralCtrl::Control(const svc::CENTRAL_CTRL_STATE &request, CENTRAL_RESOURCE &record, std::mutex &recordLock)
{
    const CentralTables tables = CentralCtrlCmdImpl::GetInstance().Tables();
    // The command table has no screen commands: a screen item reaches no
    // device, which the caller is told as for any item without a command.
    bool allSent = request.screen.empty();
    auto unitOf = [](const svc::CENTRAL_CTRL_ITEM &i) { return static_cast<int>(i.channel & 0xFFFF); };

    // Lights.
    for (const auto &req : request.light) {
        {
            std::lock_guard guard(recordLock);
            if (auto *light = FindItem(record.light, req.oid); light && req.action == 4)
                light->value = req.value;
        }
        const CENTRAL_CMD_ITEM *item = FindCentralItem(tables.light, req.action);
        if (!item || item->count == 0) {
            allSent = false;
            continue;
        }
        std::vector<std::uint8_t> reply;
        send(CentralUnitCommand(*item, unitOf(req)), &reply);
        if (reply.size() == 14 && (reply[10] == '0' || reply[10] == '8')) {
            std::lock_guard guard(recordLock);
            if (auto *light = FindItem(record.light, req.oid))
                light->open = reply[10] == '0';
        }
    }

    // Curtains.
    for (const auto &req : request.curtain) {
        const auto cmd = BuildCentralCommand(tables.curtain, req.action, unitOf(req));
        if (cmd.empty()) {
            allSent = false;
            continue;
        }
        send(cmd, nullptr);
    }

    // Volumes: hosts without an "on" command switch audio by muting.
    const bool hasOn = !BuildCentralCommand(tables.volume, 1, 0).empty();
    for (const auto &req : request.volume) {
        int action = req.action;
        {
            std::lock_guard guard(recordLock);
            if (auto *v = FindItem(record.volume, req.oid)) {
                switch (action) {
                case 7: v->value = req.value; break;
                case 5:
                    v->mute = true;
                    if (!hasOn)
                        v->open = false;
                    break;
                case 6:
                    v->mute = false;
                    if (!hasOn)
                        v->open = true;
                    break;
                case 1:
                    v->open = true;
                    if (!hasOn) {
                        action = 6;
                        v->mute = false;
                    }
                    break;
                case 2:
                    v->open = false;
                    if (!hasOn) {
                        action = 5;
                        v->mute = true;
                    }
                    break;
                default: break;
                }
            } else if (!hasOn && (action == 1 || action == 2)) {
                action = action == 1 ? 6 : 5;
            }
        }
        const auto cmd = BuildCentralCommand(tables.volume, action, unitOf(req));
        if (cmd.empty()) {
            allSent = false;
            continue;
        }
        PostTask([this, cmd, self = shared_from_this()] {
            const int steps = CentralCtrlCmdImpl::GetInstance().RefreshVolStep();
            for (int i = 0; i < steps && !g_poolStopping; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                send(cmd, nullptr);
            }
        });
        if (action == 3 || action == 4) {
            const auto unmute = BuildCentralCommand(tables.volume, 6, unitOf(req));
            if (!unmute.empty()) {
                send(unmute, nullptr);
                std::lock_guard guard(recordLock);
                if (auto *v = FindItem(record.volume, req.oid)) {
                    v->mute = false;
                    if (!hasOn)
                        v->open = true;
                }
            }
        }
    }

    // Air conditioners: the select command for the unit, then the action's.
    for (const auto &req : request.AC) {
        int lower = 0;
        int value = 0;
        {
            std::lock_guard guard(recordLock);
            auto *ac = FindItem(record.AC, req.oid);
            if (!ac) {
                allSent = false; // an unknown unit is skipped, not the rest
                continue;
            }
            if (req.action == 6)
                ac->tmode = 1;
            else if (req.action == 5)
                ac->tmode = 0;
            else if (req.action == 4)
                ac->value = req.value;
            const int lo = ac->tmode == 1 ? ac->minHeat : ac->min;
            const int hi = ac->tmode == 1 ? ac->maxHeat : ac->max;
            ac->value = std::clamp(ac->value, std::min(lo, hi), std::max(lo, hi));
            lower = std::min(lo, hi);
            value = ac->value;
        }
        if (tables.AC.empty()) {
            allSent = false;
            break;
        }
        send(CentralUnitCommand(tables.AC.front(), unitOf(req)), nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (req.action == 1)
            continue;
        const CENTRAL_CMD_ITEM *item = FindCentralItem(tables.AC, req.action);
        if (!item || item->count == 0) {
            allSent = false;
            continue;
        }
        std::vector<std::uint8_t> cmd(item->baseCmd.begin(), item->baseCmd.begin() + item->count);
        if (req.action == 4 && item->indexByte >= 0 && item->indexByte < item->count)
            cmd[static_cast<std::size_t>(item->indexByte)] =
                static_cast<std::uint8_t>(cmd[static_cast<std::size_t>(item->indexByte)] + (value - lower));
        send(cmd, nullptr);
    }
    return allSent;
}

} // namespace qsv
