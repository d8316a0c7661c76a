// CHttpClientSDKImpl: settings, the host functions, and the two workers that
// write the platform's content into the master.
//
// A worker of a kind runs alone: a request while it runs is dropped (status
// 1). The export waits for a new worker a while (3 s, 10 s) and returns; the
// worker goes on. UnInit cancels the requests in flight and joins both
// workers; no thread is ever killed.
#include "HttpClientSDK_p.h"

#include <plexa_os/Paths.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_Logger/TvkLoggerMgr.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <log4cplus/loggingmacros.h>

#include <chrono>
#include <cwctype>
#include <typeinfo>

namespace httpsdk {

namespace {

bool EqualsNoCase(const std::wstring &a, const std::wstring &b)
{
    // Equal sizes let one index serve both strings. Folding goes character by character through
    // towlower, so it follows the C locale in force.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

// Serves both as a full record (the root group with its name) and as a mere carrier of an id, with
// an empty name, for DeleteSignalOfGroup.
std::shared_ptr<GROUP_RESOURCE> GroupRecord(const std::wstring &id, const std::wstring &name)
{
    auto g = std::make_shared<GROUP_RESOURCE>();
    g->oid = id;
    g->type = RT_GROUP;
    g->name = name;
    g->order = -1;
    g->leaf = 3;
    return g;
}

// A copy of the stored matrix record in its own class, to change and store
// (the stored one may be shared with readers); null for another class.
std::shared_ptr<MATRIX_RESOURCE> CopyMatrix(const std::shared_ptr<TVK_RESOURCE> &r)
{
    if (!r)
        return nullptr;
    const TVK_RESOURCE &stored = *r;
    // typeid compares the exact class of the object, so each static_cast below is valid and the
    // copy keeps its members. A class derived from one of these matches none of the tests and
    // gives null instead of a sliced copy.
    const std::type_info &t = typeid(stored);
    if (t == typeid(MATRIX_RESOURCE))
        return std::make_shared<MATRIX_RESOURCE>(static_cast<const MATRIX_RESOURCE &>(*r));
    if (t == typeid(DVS_RESOURCE))
        return std::make_shared<DVS_RESOURCE>(static_cast<const DVS_RESOURCE &>(*r));
    if (t == typeid(DISTRIBUTOR_RESOURCE))
        return std::make_shared<DISTRIBUTOR_RESOURCE>(static_cast<const DISTRIBUTOR_RESOURCE &>(*r));
    if (t == typeid(MARK_BOX_RESOURCE))
        return std::make_shared<MARK_BOX_RESOURCE>(static_cast<const MARK_BOX_RESOURCE &>(*r));
    if (t == typeid(NDECOLLATOR_RESOURCE))
        return std::make_shared<NDECOLLATOR_RESOURCE>(static_cast<const NDECOLLATOR_RESOURCE &>(*r));
    return nullptr;
}

// A result holds the status in its low 32 bits and the module in its high 32. MakeResult(0x1001)
// is 0x0001000100001001 and is logged as status 0x1001, module 0x10001. Only the status decides:
// MakeResult(0) has a module too, yet counts as success. The failure is logged and the caller goes
// on.
void LogFailed(const char *call, const std::wstring &id, Result r)
{
    if (static_cast<std::uint32_t>(r) != 0)
        LOG4CPLUS_INFO(Log(), call << "(" << UTF16ToUTF8(id) << ") failed: status 0x" << std::hex
                                   << static_cast<std::uint32_t>(r) << ", module 0x" << (r >> 32));
}

// The settings the library reads and the pin file it writes lie with the
// host's other settings, in its state folder.
std::filesystem::path InStateFolder(const char *name)
{
    const std::filesystem::path dir = plexa::os::StateDir();
    // Without a state folder the files are sought in the current directory.
    return (dir.empty() ? std::filesystem::path(".") : dir) / name;
}

} // namespace

CHttpClientSDKImpl &CHttpClientSDKImpl::GetInstance()
{
    // Constructed at the first call, once even when threads race for it. It is destroyed at
    // process exit, where the destructor joins the workers.
    static CHttpClientSDKImpl instance(Settings{InStateFolder("config.ini"), InStateFolder("HulvanHttpHead.txt"),
                                                InStateFolder("HulvanPinParam.xml")});
    return instance;
}

CHttpClientSDKImpl::CHttpClientSDKImpl(Settings settings) : m_settings(std::move(settings)) {}

CHttpClientSDKImpl::~CHttpClientSDKImpl()
{
    // Cancelling comes first: the join below has no time limit and would otherwise sit out a
    // request still in flight.
    if (auto c = Client())
        c->parser.CancelAll();
    WaitWorkers();
}

std::shared_ptr<CHttpClient> CHttpClientSDKImpl::Client()
{
    // The caller gets its own reference, so the client stays alive for as long as a worker uses
    // it, without the lock being held.
    std::lock_guard l(m_stateLock);
    return m_client;
}

std::wstring CHttpClientSDKImpl::RootName()
{
    std::lock_guard l(m_stateLock);
    return m_rootName;
}

// ---- initialisation ------------------------------------------------------------

Result CHttpClientSDKImpl::InitHttpClientSDK(const std::wstring &host, const std::wstring &backupHost,
                                             std::uint16_t port)
{
    // Lock order is m_lock, then m_stateLock. InitLocked expects m_lock to be held already, as
    // EnsureClientLocked also calls it and a std::mutex cannot be locked twice by one thread.
    std::lock_guard l(m_lock);
    return InitLocked(host, backupHost, port);
}

Result CHttpClientSDKImpl::InitLocked(const std::wstring &host, const std::wstring &backupHost, std::uint16_t port)
{
    {
        std::lock_guard s(m_stateLock);
        // A repeated Init changes only the address. The parser, the root name and both delays stay
        // as the first Init set them, and the settings are not read again.
        if (m_client) {
            m_client->host = host;
            m_client->backupHost = backupHost;
            m_client->port = port;
            return MakeResult(0);
        }
    }
    // Settings are read and the client is built without m_stateLock; m_lock alone keeps a second
    // Init out. The members are then set together under m_stateLock, so no reader finds a client
    // without its root name.
    const int cmdDelayMs = m_settings.ReadInt("cmdDelay", 0);
    const int matrixDelayMs = m_settings.ReadInt("matrixDelay", 0);
    // Done once per object: UnInit does not clear the flag.
    if (!m_hostBound) {
        m_host.Bind();
        tvk_logger::CTvkLoggerMgr::Init();
        m_hostBound = true;
    }
    auto client = std::make_shared<CHttpClient>(m_settings, host, backupHost, port, cmdDelayMs);
    LOG4CPLUS_INFO(Log(), "==========CHttpClientSDKImpl::Init()==========");
    std::wstring root = UTF8ToUTF16(m_settings.Read("root"));
    if (root.empty())
        root = kDefaultRootName;
    std::lock_guard s(m_stateLock);
    m_client = std::move(client);
    m_rootName = std::move(root);
    m_cmdDelayMs = cmdDelayMs;
    m_matrixDelayMs = matrixDelayMs;
    return MakeResult(0);
}

bool CHttpClientSDKImpl::EnsureClientLocked()
{
    // config.ini is consulted only when no client exists, so an address given to Init wins. A
    // client is created even when "HostIP" is empty, which is why callers also ask
    // HasPlatformAddress.
    if (!Client()) {
        const std::wstring host = UTF8ToUTF16(m_settings.Read("HostIP"));
        const std::wstring backup = UTF8ToUTF16(m_settings.Read("HostIPBackup"));
        const int port = m_settings.ReadInt("Port", 0);
        InitLocked(host, backup, static_cast<std::uint16_t>(port));
    }
    return Client() != nullptr;
}

// ---- workers -------------------------------------------------------------------

Result CHttpClientSDKImpl::StartWorker(Worker &w, int waitMs, std::function<void()> body)
{
    std::unique_lock s(m_stateLock);
    // A worker just about to end gets 10 ms to do so before the request is refused. The wait
    // releases m_stateLock, which the worker needs to clear its flag.
    if (w.running &&
        !m_workerEnded.wait_for(s, std::chrono::milliseconds(10), [&w] { return !w.running; }))
        return MakeResult(kStatusBusy);
    // A thread whose body has ended stays joinable until joined, and assigning a new thread over a
    // joinable one terminates the process. It is moved out and joined without the lock; m_lock,
    // held by the calling exports, keeps another start away meanwhile.
    if (w.thread.joinable()) {
        std::thread ended = std::move(w.thread);
        s.unlock();
        ended.join();
        s.lock();
    }
    // Set before the thread exists and under the lock its end must take, so even a body that
    // returns at once clears the flag after this line, not before it.
    w.running = true;
    try {
        w.thread = std::thread([this, &w, body = std::move(body)] {
            // An exception leaving a thread's function would terminate the process. Catching it
            // here also makes sure the flag below is cleared.
            try {
                body();
            } catch (const std::exception &e) {
                LOG4CPLUS_INFO(Log(), "worker failed: " << e.what());
            } catch (...) {
                LOG4CPLUS_INFO(Log(), "worker failed");
            }
            {
                // Changing the flag under the lock means a waiter cannot test it, miss the
                // notification and then sleep on.
                std::lock_guard done(m_stateLock);
                w.running = false;
            }
            m_workerEnded.notify_all();
        });
    } catch (const std::exception &e) {
        // Without this reset each later request of this kind would be answered kStatusBusy.
        w.running = false;
        LOG4CPLUS_INFO(Log(), "the worker could not be started: " << e.what());
        return MakeResult(kStatusFailed);
    }
    // The answer is 0 whether the worker ended in time or still runs. The exports hold m_lock
    // during this wait, so a second fetch first waits here for up to 3 s and only then meets the
    // busy test above.
    m_workerEnded.wait_for(s, std::chrono::milliseconds(waitMs), [&w] { return !w.running; });
    return MakeResult(0);
}

void CHttpClientSDKImpl::JoinWorker(Worker &w, int waitMs, const char *what)
{
    std::thread t;
    {
        std::unique_lock s(m_stateLock);
        // The time limit only decides whether a line is logged; the join below waits however long
        // the worker takes. For a worker that was not started the flag is false, so the wait ends
        // at once.
        if (!m_workerEnded.wait_for(s, std::chrono::milliseconds(waitMs), [&w] { return !w.running; }))
            LOG4CPLUS_INFO(Log(), what << " still runs after " << waitMs << " ms; waiting for its end");
        // Moving the thread out leaves an empty one behind, so joining the same worker again does
        // nothing.
        t = std::move(w.thread);
    }
    if (t.joinable())
        t.join();
}

void CHttpClientSDKImpl::WaitWorkers()
{
    JoinWorker(m_resourceWorker, kUnInitWaitMs, "the resource worker");
    JoinWorker(m_channelWorker, kUnInitWaitMs, "the channel worker");
}

Result CHttpClientSDKImpl::GetVideoAudioResLst(const std::wstring &groupId, bool groupOnly)
{
    // A worker that could do nothing would still be answered "started": the
    // caller would take an empty platform for a fetched one.
    std::lock_guard l(m_lock);
    if (!EnsureClientLocked() || !HasPlatformAddress())
        return MakeResult(kStatusNoClient);
    if (groupId.empty())
        return MakeResult(kStatusNothingNamed);
    // The arguments are captured by value because the worker may outlive this call.
    return StartWorker(m_resourceWorker, kResourceWaitMs,
                       [this, groupId, groupOnly] { DoGetVedioResExport(groupId, groupOnly); });
}

Result CHttpClientSDKImpl::UpdateDeviceChannel(int type, const std::wstring &deviceId,
                                               const std::set<std::int32_t> &kinds)
{
    std::lock_guard l(m_lock);
    if (!EnsureClientLocked() || !HasPlatformAddress())
        return MakeResult(kStatusNoClient);
    if (type == 0 || deviceId.empty())
        return MakeResult(kStatusNothingNamed);
    return StartWorker(m_channelWorker, kChannelWaitMs,
                       [this, type, deviceId, kinds] { DoUpdateDeviceChannel(deviceId, type, kinds); });
}

bool CHttpClientSDKImpl::HasPlatformAddress()
{
    auto c = Client();
    std::lock_guard s(m_stateLock);
    return c && !c->host.empty(); // the requests go to the host; the backup is only kept
}

Result CHttpClientSDKImpl::UnInitHttpClientSDK()
{
    std::lock_guard l(m_lock);
    auto c = Client();
    // The order matters: resuming before the join would let a running worker send its next
    // request. m_lock is held throughout, so no new worker starts in between. The client itself is
    // kept, and later calls work without another Init.
    if (c)
        c->parser.CancelAll();
    WaitWorkers();
    if (c)
        c->parser.ResumeAll(); // usable again
    return MakeResult(0);
}

void CHttpClientSDKImpl::DoGetVedioResExport(const std::wstring &groupId, bool groupOnly)
{
    auto client = Client();
    if (!client)
        return;
    LOG4CPLUS_INFO(Log(), "started the thread that fetches the platform's signals");
    GroupContentMap map;
    // For the whole platform `groupId` plays no part in the request; it only appears in the log.
    const bool ok = groupOnly ? client->parser.GetGroupSignals(groupId, client->host, client->port, map)
                              : client->parser.GetAllGroupAndSignals(client->host, client->port, map);
    if (!ok) {
        // Deleting before writing would wipe the mirror on a platform that
        // is down or answers an error.
        LOG4CPLUS_INFO(Log(), "the platform gave no usable answer for " << UTF16ToUTF8(groupId)
                                                                       << "; nothing is changed");
        return;
    }
    WriteGroupContent(groupId, groupOnly, map);
}

void CHttpClientSDKImpl::WriteGroupContent(const std::wstring &groupId, bool groupOnly, const GroupContentMap &map)
{
    SharedMsgList messages;
    if (!groupOnly) {
        const std::wstring rootName = RootName();
        if (!rootName.empty()) {
            // The old root is deleted and a new one added before any content is written below it.
            // Both calls pass no message list, so `messages` collects only from the updates.
            auto root = GroupRecord(kRootGroupId, rootName);
            LogFailed("DeleteResourceEx", kRootGroupId, m_host.DeleteResourceEx({root}, nullptr));
            LogFailed("AddResourceEx", kRootGroupId,
                      m_host.AddResourceEx(GetRootGroupID(RT_SIGNAL), RT_GROUP, {root}, nullptr));
        }
    } else {
        // The id must have the form the stored groups use: "42" becomes "RT_GROUP.VORLA.42", while
        // an id already holding "VORLA" stays as it is.
        const std::wstring id = NormaliseGroupId(groupId);
        LogFailed("DeleteSignalOfGroup", id, m_host.DeleteSignalOfGroup({GroupRecord(id, L"")}, nullptr));
    }
    if (auto it = map.find(kRootGroupId); it != map.end()) {
        LOG4CPLUS_INFO(Log(), "group " << UTF16ToUTF8(it->first) << ": " << it->second.first.size() << " subgroups, "
                                        << "signals: " << it->second.second.size());
        if (!it->second.first.empty())
            LogFailed("UpdateResourceEx", it->first,
                      m_host.UpdateResourceEx(it->first, RT_GROUP, it->second.first, &messages));
        if (!it->second.second.empty())
            LogFailed("UpdateResourceEx", it->first,
                      m_host.UpdateResourceEx(it->first, RT_SIGNAL, it->second.second, &messages));
    }
    // Subgroups of all groups are written before any of these groups' signals. The map is sorted
    // by text, so "10" comes before "9"; if 10 is a subgroup of 9, a single pass would write 10's
    // signals before the update that lists 10 itself.
    for (const auto &[key, content] : map) {
        if (EqualsNoCase(key, kRootGroupId))
            continue;
        const std::wstring id = NormaliseGroupId(key);
        LOG4CPLUS_INFO(Log(), "group " << UTF16ToUTF8(id) << ": " << content.first.size() << " subgroups");
        if (!content.first.empty())
            LogFailed("UpdateResourceEx", id, m_host.UpdateResourceEx(id, RT_GROUP, content.first, &messages));
    }
    for (const auto &[key, content] : map) {
        if (EqualsNoCase(key, kRootGroupId))
            continue;
        const std::wstring id = NormaliseGroupId(key);
        LOG4CPLUS_INFO(Log(), "group " << UTF16ToUTF8(id) << ": " << content.second.size() << " signals");
        if (!content.second.empty())
            LogFailed("UpdateResourceEx", id, m_host.UpdateResourceEx(id, RT_SIGNAL, content.second, &messages));
    }
    // One broadcast after the last write carries the messages of all updates.
    if (!messages.empty())
        m_host.BroadcastTVKMsg(messages);
}

void CHttpClientSDKImpl::DoUpdateDeviceChannel(const std::wstring &deviceId, int type,
                                               const std::set<std::int32_t> &kinds)
{
    auto client = Client();
    if (!client)
        return;
    LOG4CPLUS_INFO(Log(), "started the thread that updates the output channels of device " << UTF16ToUTF8(deviceId));
    std::vector<SPATH_OUTPUT_STATIC> channels;
    // False leaves the stored matrix as it is. A valid answer that lists no outputs is not a
    // failure: it goes on and stores a matrix with none.
    if (!client->parser.GetDeviceChannel(client->host, client->port, kinds, channels)) {
        LOG4CPLUS_INFO(Log(), "no usable outputs from the platform; " << UTF16ToUTF8(deviceId) << " is not changed");
        return;
    }
    std::shared_ptr<TVK_RESOURCE> stored;
    m_host.GetTVKResouce(type, deviceId, stored);
    // `type` serves only the lookup. When no record is found, or one that is no matrix class,
    // nothing is written.
    auto matrix = CopyMatrix(stored);
    if (!matrix)
        return;
    matrix->outport = std::move(channels);
    // The count and the "Outputs" text must agree with the list: 16 outputs give 16 and "16". Both
    // are taken from `outport`, as `channels` has been moved from.
    matrix->outportcount = static_cast<std::uint32_t>(matrix->outport.size());
    matrix->extra[L"Outputs"] = std::to_wstring(matrix->outport.size());
    SharedMsgList messages;
    LogFailed("ModifyResource", deviceId, m_host.ModifyResource(RT_MATRIX, {matrix}, messages));
}

// ---- switching -----------------------------------------------------------------

Result CHttpClientSDKImpl::SwitchVideoChannel(const std::wstring &sourceId, std::uint32_t output,
                                              std::uint32_t *delay)
{
    std::wstring screen;
    int matrixDelay = 0;
    {
        // Screen and delay are copied under the lock and the request is sent after it is released,
        // so a slow platform does not hold up the workers' state.
        std::lock_guard s(m_stateLock);
        if (auto it = m_screens.find(output); it != m_screens.end())
            screen = it->second;
        matrixDelay = m_matrixDelayMs;
    }
    auto client = Client();
    if (client && !screen.empty()) {
        // The delay is reported before the push and whatever its outcome; when the switch is
        // refused for want of a screen, the caller's value stays untouched.
        if (delay)
            *delay = static_cast<std::uint32_t>(matrixDelay);
        return client->parser.ScreenPush(client->host, client->port, sourceId, screen);
    }
    LOG4CPLUS_INFO(Log(), "signal switch refused: no platform screen is known for output " << output);
    return MakeResult(kStatusNoScreen, 0);
}

Result CHttpClientSDKImpl::ReleasseVideoChannel(std::uint32_t output)
{
    std::wstring screen;
    {
        std::lock_guard s(m_stateLock);
        if (auto it = m_screens.find(output); it != m_screens.end())
            screen = it->second;
    }
    // As the switch of the output answers: nothing can be released on a
    // screen that is not known.
    auto client = Client();
    // An output without an entry leaves `screen` empty, so one test covers both a missing and an
    // empty screen id.
    if (!client || screen.empty()) {
        LOG4CPLUS_INFO(Log(), "signal release refused: no platform screen is known for output " << output);
        return MakeResult(kStatusNoScreen, 0);
    }
    return client->parser.ScreenClean(client->host, client->port, screen);
}

} // namespace httpsdk
