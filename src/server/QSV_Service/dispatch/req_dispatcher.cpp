// The request dispatcher (see req_dispatcher.h).
#include "req_dispatcher.h"

#include "config_items.h"
#include "debug_log.h"
#include "handlers/handlers.h"
#include "handlers/resource_group_handlers.h"
#include "handlers/kvm_handlers.h"
#include "mdevice_kvm_route.h"
#include "mdevice_wall.h"
#include "multi_wall.h"
#include "wall_mode.h"
#include "msg_broadcaster.h"
#include "service_files.h"
#include "service_log.h"
#include "sessions.h"
#include "sub_center.h"

#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceMgr/SnapshotMgr.h>
#include "text_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_ResourceRecords/MessageXml.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QCL_CommonHelper/CodePage.h>
#include <plexa_os/SysCalls.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <optional>
#include <sstream>

namespace qsv {

namespace {
std::mutex g_ticksLock;

// "YYYY-MM-DD hh:mm:ss" of a broken-down time, as GetCurrentUTCString
// writes it, without a format parser or a stream.
void FormatUtcTime(const tm &t, std::wstring &out)
{
    wchar_t text[32];
    wchar_t *p = text;
    auto put = [&p](int value, int width) {
        if (value < 0)
            value = 0;
        wchar_t digits[12];
        int n = 0;
        do {
            digits[n++] = static_cast<wchar_t>(L'0' + value % 10);
            value /= 10;
        } while (value > 0 && n < 12);
        for (int i = n; i < width; ++i)
            *p++ = L'0';
        while (n > 0)
            *p++ = digits[--n];
    };
    put(t.tm_year + 1900, 4);
    *p++ = L'-';
    put(t.tm_mon + 1, 2);
    *p++ = L'-';
    put(t.tm_mday, 2);
    *p++ = L' ';
    put(t.tm_hour, 2);
    *p++ = L':';
    put(t.tm_min, 2);
    *p++ = L':';
    put(t.tm_sec, 2);
    out.assign(text, p);
}

// The text of a second, formatted once per second and thread: every
// request writes two of them, and gmtime_r takes the C library's time-zone
// lock, which every thread answering requests would otherwise share.
void UtcText(std::time_t now, std::wstring &out)
{
    struct Cache {
        std::time_t second = -1;
        std::wstring text;
    };
    thread_local Cache cache;
    if (now != cache.second) {
        tm t{};
        gmtime_r(&now, &t);
        FormatUtcTime(t, cache.text);
        cache.second = now;
    }
    out.assign(cache.text);
}

// The request's start time (GetCurrentUTCString's text).
void NowUtcText(std::wstring &out) { UtcText(std::time(nullptr), out); }

// A time text for a request's answer and user-log row: the one this thread
// used last when nothing holds it any more (a user-log row may still carry
// it), so that its block is written again instead of made anew.
std::shared_ptr<std::wstring> TimeText(std::shared_ptr<std::wstring> &kept)
{
    if (!kept || kept.use_count() != 1)
        kept = std::make_shared<std::wstring>();
    kept->clear();
    return kept;
}
std::chrono::steady_clock::time_point g_startSteady = std::chrono::steady_clock::now();
std::chrono::system_clock::time_point g_startWall = std::chrono::system_clock::now();

constexpr std::uint32_t kStatusNotLoggedIn = 0x1011;
// A request the master cannot take as it stands (as handlers answer one).
constexpr std::uint32_t kStatusInvalidText = 0x1012;
constexpr std::uint32_t kStatusAnswerTooLarge = 0x1012;

// Writes the windows of walls whose windows changed (no-op when none did).
void StoreWindowChanges()
{
    try {
        CMultiWall::GetInstance().StoreChangedWindows();
    } catch (const std::exception &e) {
        ServiceLog(LogLevel::Warn, "StoreWindowChanges", std::string("failed: ") + e.what());
    }
}

// The dispatcher's own error answer: a response with ready-made record text
// and a log record that carries the same text.
void MakeError(ResponseSlot &response, UserLogSlot &userLog, TVKRESULT status, const std::wstring &errorText)
{
    handlers::AnswerStatus(response, &userLog, status, errorText);
}

// Refusals at the login gate (requests of sessions that have not logged in)
// are counted and summed up in the debug log at most once a minute, never
// written one row each into the user-operation log: a connection that never
// logs in cannot rotate the audit trail out.
class GateRefusals {
public:
    void Count(std::uint32_t code, const CRemoteClient *session)
    {
        std::lock_guard lock(m_lock);
        ++m_total;
        ++m_sinceSummary;
        const auto now = std::chrono::steady_clock::now();
        if (m_summarised && now - m_lastSummary < std::chrono::minutes(1))
            return;
        std::ostringstream text;
        text << m_sinceSummary << " request(s) refused at the login gate (" << m_total << " in all), the last 0x"
             << std::hex << code << std::dec << " from " << (session ? session->PeerText() : std::string("?"));
        ServiceLog(LogLevel::Debug, "CTVKReqDispatcher", text.str());
        m_sinceSummary = 0;
        m_lastSummary = now;
        m_summarised = true;
    }

private:
    std::mutex m_lock;
    std::uint64_t m_total = 0, m_sinceSummary = 0;
    std::chrono::steady_clock::time_point m_lastSummary;
    bool m_summarised = false;
};
GateRefusals g_gateRefusals;

// The two lock codes a lower master sends without a login. Only a peer
// configured for that role is served; anyone else gets the answer of a code
// the master does not serve, as the login gate gives it.
void RunPeerLock(CRemoteClient *session, std::uint32_t code, const std::u16string &body, ResponseSlot &response,
                 UserLogSlot &userLog)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(body.size() * 2);
    for (char16_t c : body) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    const std::string ip = session ? session->PeerIp() : std::string();
    const TVKRESULT status = CSubCenterMgr::GetInstance().HandlePeerLock(CTVKReqDispatcher::SessionId(session), ip,
                                                                         code, bytes.data(), bytes.size());
    if (status == MakeMasterResult(kStatusNotRegistered)) {
        MakeError(response, userLog, status, {});
        return;
    }
    response = std::make_unique<CRespon>(status);
    auto log = std::make_unique<INNER_USERLOG>();
    log->status = status;
    userLog = std::move(log);
}
} // namespace

void SetStartTicks(std::chrono::steady_clock::time_point t, std::chrono::system_clock::time_point wall)
{
    std::lock_guard lock(g_ticksLock);
    g_startSteady = t;
    g_startWall = wall;
}

std::chrono::system_clock::time_point ServiceStartWall()
{
    std::lock_guard lock(g_ticksLock);
    return g_startWall;
}

std::chrono::steady_clock::time_point ServiceStartSteady()
{
    std::lock_guard lock(g_ticksLock);
    return g_startSteady;
}

CTVKReqDispatcher &CTVKReqDispatcher::GetInstance()
{
    static CTVKReqDispatcher instance;
    return instance;
}

// The free bytes of the drive that holds the service's folder; no answer
// before the folder is known or when the drive cannot be asked.
static std::optional<std::uint64_t> ServiceDriveFreeBytes()
{
    const std::wstring &dir = SettingsDir();
    if (dir.empty())
        return std::nullopt;
    std::error_code ec;
    const std::filesystem::space_info info = std::filesystem::space(std::filesystem::path(dir), ec);
    if (ec)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.free);
}

CTVKReqDispatcher::CTVKReqDispatcher() : m_disk(&ServiceDriveFreeBytes)
{
    RegisterCommandTable();
    // The command sessions hand their requests and closes to the dispatcher.
    SetRequestSink(this);
    // A KVM system's cross switches open and close multi-device windows.
    handlers::SetKvmCrossRouter([](const INNER_ONLINE_USER_RESOURCE &user, const handlers::KvmCrossRoute &r) {
        return RouteMDeviceCross(CMDeviceWall::GetInstance(), user,
                                 {r.connect, r.kvmRoute, r.kvmId, r.first, r.second, r.firstType, r.secondType});
    });
    // The message-port login checks accounts exactly as the command login.
    SetLoginCheck([](const std::wstring &name, const std::wstring &password) {
        handlers::UserLoginCheck check = handlers::CheckUserLogin(name, password);
        LoginCheck out;
        out.status = check.status;
        if (!ResultFailed(check.status) && check.user) {
            out.oid = check.user->oid;
            out.permissions = check.user->permission;
            out.passwordHash = check.passwordHash;
        }
        return out;
    });
}

void CTVKReqDispatcher::RegisterCommandTable()
{
    for (const auto &row : handlers::CommandTable())
        RegisterCmd(row.code, row.handler);
}

void CTVKReqDispatcher::RegisterCmd(std::int32_t code, CmdHandler handler) { m_commands[code] = handler; }

bool CTVKReqDispatcher::IsRegistered(std::int32_t code) const { return m_commands.count(code) != 0; }

std::vector<std::int32_t> CTVKReqDispatcher::RegisteredCodes() const
{
    std::vector<std::int32_t> out;
    for (const auto &[code, h] : m_commands)
        out.push_back(code);
    return out;
}

int CommandThreadCount() { return std::max(kMinCommandThreads, plexa::os::UsableCpuCount()); }

TVKRESULT CTVKReqDispatcher::Start()
{
    if (!CommandPool()) {
        auto pool = std::make_shared<CCmdThreadPool>();
        pool->CreateThreadPool(CommandThreadCount());
        SetCommandPool(pool);
    }
    if (!LoginPool()) {
        // As many threads as logins may be in their password check at once:
        // logins beyond them wait in the pool's queue, not on a thread.
        auto pool = std::make_shared<CCmdThreadPool>();
        pool->CreateThreadPool(CLoginThrottle::GetInstance().TotalLimit());
        SetLoginPool(pool);
    }
    CTVKMsgBroadcaster::GetInstance().Start();
    handlers::RegisterResMatchMode();
    // The saved layout of the walls: the snapshot manager captures and
    // applies it through the wall registry, and when a restore is due the
    // command listeners open only once the layout is back on the walls.
    m_commandsOpen = false;
    CMultiWall &walls = CMultiWall::GetInstance();
    CTVKSnapshotMgr::Hooks hooks;
    // The multi-device windows travel as the set of the empty wall id.
    hooks.wallKnown = [&walls](const std::wstring &id) { return id.empty() || walls.HasWall(id); };
    hooks.capture = [&walls](MODE_RESOURCE &mode) {
        SaveWallsToMode(walls, mode);
        CMDeviceWall::GetInstance().AddToSnapshot(mode);
    };
    hooks.apply = [&walls](const MODE_RESOURCE &mode) {
        MODE_RESOURCE onWalls = mode;
        auto mdevices = CMDeviceWall::TakeSnapshotSet(onWalls);
        if (!onWalls.wallid.empty() || !onWalls.slaveModes.empty())
            ApplySnapshotMode(walls, onWalls);
        if (mdevices)
            CMDeviceWall::GetInstance().RestoreSnapshot(*mdevices);
    };
    hooks.openListeners = [this] {
        if (ResultFailed(ListenCommands()) && m_lateListenFailure)
            m_lateListenFailure();
    };
    CTVKSnapshotMgr::GetInstance().SetHooks(std::move(hooks));
    if (const TVKRESULT r = ListenMessages(); ResultFailed(r))
        return r;
    if (!CTVKSnapshotMgr::GetInstance().Start())
        return ListenCommands();
    return MakeMasterResult(kStatusOk);
}

namespace {
void TraceListen(const std::ostringstream &log)
{
    if (auto dbg = CurrentDebugLog()) {
        AStreamHolder h{std::make_unique<std::ostringstream>(log.str())};
        dbg->LogStreamA(h);
    }
}

// The answer of a round of listens: 0 when one opened, else the last
// failure (a failure without a status of its own counts as "failed").
TVKRESULT ListenRoundResult(bool opened, TVKRESULT lastFailure)
{
    if (opened)
        return MakeMasterResult(kStatusOk);
    return ResultFailed(lastFailure) ? lastFailure : MakeMasterResult(kStatusAnyFailed);
}
} // namespace

TVKRESULT CTVKReqDispatcher::ListenMessages()
{
    std::ostringstream log;
    bool opened = false;
    TVKRESULT failure = 0;
    for (const auto &[host, port] : ReadServerIpList(ITEM_SERVERIP, true)) {
        int actual = 0;
        TVKRESULT r = CTVKMsgBroadcaster::GetInstance().Listen(host.c_str(), port + 1, log, &actual, true);
        if (r != 0) {
            failure = r;
            continue;
        }
        opened = true;
        if (m_msgPort.load() == 0)
            m_msgPort = actual ? actual : port + 1;
    }
    TraceListen(log);
    if (!opened)
        ServiceLog(LogLevel::Error, "CTVKReqDispatcher::ListenMessages", "no message listener could be opened:" + log.str());
    return ListenRoundResult(opened, failure);
}

TVKRESULT CTVKReqDispatcher::ListenCommands()
{
    // Once: a restore that opens them after the start opened them finds
    // nothing left to do.
    if (m_commandsOpen.exchange(true))
        return MakeMasterResult(kStatusOk);
    std::ostringstream log;
    bool opened = false;
    TVKRESULT failure = 0;
    for (const auto &[host, port] : ReadServerIpList(ITEM_SERVERIP, true)) {
        if (const TVKRESULT r = Listen(host.c_str(), port, log, nullptr, false); r != 0)
            failure = r;
        else
            opened = true;
    }
    TraceListen(log);
    m_startingUp = false;
    if (!opened)
        ServiceLog(LogLevel::Error, "CTVKReqDispatcher::ListenCommands", "no command listener could be opened:" + log.str());
    return ListenRoundResult(opened, failure);
}

// ---- one request -------------------------------------------------------------

bool CTVKReqDispatcher::NeverWaits(std::uint32_t code) const { return code == 0x1 || code == 0x1001; }

bool CTVKReqDispatcher::ChecksPassword(std::uint32_t code) const { return code == COMMAND_USER_LOGIN_CODE; }

namespace {
// Set while DispatchRefused runs the request whose body was not kept: the
// text of its answer.
thread_local const std::wstring *t_bodyRefused = nullptr;
// ... and whether its refusal is a row of the user log: not for a request
// refused because its account's unanswered requests are at their bound,
// of which a client that does not wait for its answers sends many.
thread_local bool t_bodyRefusedLogged = true;
// ... and its status: a refusal of what the request holds (over its code's
// bound), or "send it again later" (its account at its bounds).
thread_local std::uint32_t t_bodyRefusedStatus = handlers::kStatusNotAllowed;
} // namespace

// An account with nothing in flight is always let send one request of
// any code up to its bound (net_server.h).
static_assert(handlers::kMaxChangeBodyBytes <= kAccountLargeBytes && handlers::kMaxListBodyBytes <= kAccountLargeBytes &&
              handlers::kMaxPlainBodyBytes <= handlers::kMaxListBodyBytes);

bool CTVKReqDispatcher::RefusesBody(std::uint32_t code, std::uint64_t bodyBytes) const
{
    return bodyBytes > handlers::MaxBodyBytes(code);
}

void CTVKReqDispatcher::DispatchRefused(CRemoteClient *session, std::uint32_t code, BodyRefusal why,
                                        wire::CTVKStreamBuffer *reply)
{
    const std::wstring text =
        why == BodyRefusal::OverBound ? handlers::BodyTooLargeText(code)
        : why == BodyRefusal::AccountQueueFull
            ? L"this account's unanswered requests are at their bound (" +
                  std::to_wstring(kAccountQueuedBytes >> 20) +
                  L" MiB in all its sessions): send the request again once their answers came"
            : L"this account's large requests in progress are at their bound (" +
                  std::to_wstring(kAccountLargeBytes >> 20) +
                  L" MiB at once, one a session): send the request again once their answers came";
    t_bodyRefused = &text;
    t_bodyRefusedLogged = why != BodyRefusal::AccountQueueFull;
    t_bodyRefusedStatus = why == BodyRefusal::OverBound ? handlers::kStatusNotAllowed : kStatusRetryLater;
    try {
        Dispatch(session, code, std::u16string(), reply);
    } catch (...) {
        t_bodyRefused = nullptr;
        throw;
    }
    t_bodyRefused = nullptr;
}

void CTVKReqDispatcher::Dispatch(CRemoteClient *session, std::uint32_t code, const std::u16string &body,
                                 wire::CTVKStreamBuffer *reply)
{
    const std::int32_t scode = static_cast<std::int32_t>(code);
    auto dbg = CurrentDebugLog();
    std::unique_ptr<std::wostringstream> trace;
    if (dbg && dbg->IsEnable()) {
        trace = std::make_unique<std::wostringstream>();
        const wchar_t *name = TVKCmd2Str(scode);
        *trace << L"\n"
               << ++m_requestCounter << L".0x" << std::hex << code << std::dec << L"=" << (name ? name : L"") << L":\n";
        // Login bodies carry a password: never traced.
        if (body.size() <= 128 && code != 0x1002) {
            if (code >= 0xB001 && code <= 0xB004) {
                for (char16_t c : body)
                    *trace << std::hex << std::setw(2) << std::setfill(L'0') << (c & 0xFF) << L" " << std::setw(2)
                           << ((c >> 8) & 0xFF) << L" " << std::dec;
            } else {
                *trace << MaskSecrets(FromUtf16(body));
            }
        }
    }

    thread_local std::shared_ptr<std::wstring> t_start, t_end;
    auto start = TimeText(t_start);
    auto end = TimeText(t_end);
    NowUtcText(*start);

    RequestCall call;
    call.body = body.data();
    call.length = static_cast<std::uint32_t>(body.size());
    ResponseSlot response;
    UserLogSlot userLog;
    OnlineUserPtr logUser;                             // whose name the user-log row carries
    std::optional<CLoginThrottle::Ticket> loginTicket; // a login's place in the password check

    try {
        auto it = m_commands.find(scode);
        if (t_bodyRefused) {
            // Whatever its code (a login, a peer's lock, one not served): its
            // body was not kept, and nothing runs on the empty one.
            logUser = OnlineUserOf(session);
            if (logUser && !logUser->oid.empty() && it != m_commands.end() && t_bodyRefusedLogged)
                handlers::AnswerStatus(response, &userLog, MakeMasterResult(t_bodyRefusedStatus), *t_bodyRefused);
            else
                handlers::AnswerStatus(response, nullptr, MakeMasterResult(t_bodyRefusedStatus), *t_bodyRefused);
        } else if (code == kSubCenterLockCode || code == kSubCenterUnlockCode) {
            RunPeerLock(session, code, body, response, userLog);
        } else if (it == m_commands.end()) {
            if (OnlineUserPtr user = OnlineUserOf(session); user && !user->oid.empty()) {
                MakeError(response, userLog, MakeMasterResult(kStatusNotRegistered), {});
            } else {
                handlers::AnswerStatus(response, nullptr, MakeMasterResult(kStatusNotRegistered));
                g_gateRefusals.Count(code, session);
            }
        } else if (code == 0x1 || code == 0x1001) {
            it->second(call, response, userLog);
        } else if (code == 0x1002 &&
                   !loginTicket.emplace(CLoginThrottle::GetInstance().Admit(session ? session->PeerIp() : ""))) {
            // The throttle holds before the password check: a login from a
            // slowed address, or beyond the logins in their check, is refused
            // unchecked with a failed login's status (no user-log row each).
            MakeError(response, userLog, MakeMasterResult(kStatusWrongPassword), {});
            userLog.reset();
            SetCurrentReplyDelay(loginTicket->RefusalDelay());
        } else if (code == 0x1002) {
            auto user = std::make_shared<INNER_ONLINE_USER_RESOURCE>(SessionId(session));
            user->type = RT_USER;
            if (session) {
                user->client = FromUtf8(session->PeerText());
                std::string local = session->GetLocalHostIp();
                user->serverAddress = FromUtf8(local);
            }
            GetCurrentUTCString(user->time);
            call.user = user;
            logUser = user;
            const std::string ip = session ? session->PeerIp() : std::string();
            bool ok = false;
            // The slow password check runs before the lock; the lock keeps
            // only the repeated-login rules and the attach one step.
            const handlers::UserLoginCheck precheck = handlers::PrecheckLogin(call.Body());
            call.loginCheck = &precheck;
            {
                std::lock_guard login(m_loginLock);
                try {
                    it->second(call, response, userLog);
                } catch (...) {
                    AttachPendingLogin(session, false);
                    throw;
                }
                ok = userLog && ResultStatus(userLog->status) == 0;
                AttachPendingLogin(session, ok);
            }
            // A failed login keeps its answer; repeated failures from one
            // address get their replies later and later.
            if (ok) {
                CLoginThrottle::GetInstance().Success(ip);
                // The first operator online: a lower master now announces
                // itself to its upper masters (nothing when already online).
                // A close that ran meanwhile may have taken it off line
                // already: then it goes off line again.
                CSubCenterMgr::GetInstance().SetOnline(true);
                if (!IsAnyUserOnline())
                    CSubCenterMgr::GetInstance().SetOnline(false);
            } else
                SetCurrentReplyDelay(CLoginThrottle::GetInstance().Failure(ip));
        } else {
            OnlineUserPtr user = OnlineUserOf(session);
            const bool binary = code >= 0xB001 && code <= 0xB004;
            if (user && !user->oid.empty() && !binary && HoldsForbiddenXmlChar(body)) {
                // Refused in whatever field it stands: stored, it would break
                // every answer and message that carries it.
                logUser = user;
                MakeError(response, userLog, MakeMasterResult(kStatusInvalidText),
                          L"the request holds a character XML does not allow");
            } else if (user && !user->oid.empty()) {
                call.user = user;
                logUser = user;
                if (!handlers::IsChangeRequest(code) ||
                         !handlers::RefuseTooManyRecords(call, response, userLog))
                    it->second(call, response, userLog);
            } else {
                handlers::AnswerStatus(response, nullptr, MakeMasterResult(kStatusNotLoggedIn));
                g_gateRefusals.Count(code, session);
            }
        }
    } catch (const std::exception &e) {
        const std::string what = e.what() ? e.what() : "";
        MakeError(response, userLog, kStatusHandlerFailed, shared::AnsiToUTF16(what));
        ServiceLog(LogLevel::Debug, "CTVKReqDispatcher::Dispatch", "exception: " + what);
    } catch (...) {
        MakeError(response, userLog, kStatusHandlerFailed, {});
        ServiceLog(LogLevel::Debug, "CTVKReqDispatcher::Dispatch", "\nDispatch exception......");
    }
    // The windows the request opened, moved or closed are in the database
    // before its answer says so: a restart after a crash finds them.
    StoreWindowChanges();

    MakeEndTime(*end);
    // The answer is written behind the reply's header, never beyond the
    // packet limit the master applies on receipt: one that would be larger
    // is taken back and refused, and the client pages through the resources
    // with 0x2010 instead. Written in place, a large answer is not copied
    // again from a buffer of its own.
    // Device credentials never leave in an answer, but to a session whose
    // account holds "device-secrets"; the user-log record below stays masked.
    ScopedSecretMask mask;
    bool tooLarge = false;
    bool unwritten = false;
    const std::uint32_t mark = static_cast<std::uint32_t>(reply->GetBufferSize());
    if (response) {
        response->start = start;
        response->end = end;
        const std::uint64_t limit = reply->SizeLimit();
        reply->SetSizeLimit(std::min<std::uint64_t>(limit, mark + MaxPacketBodyBytes() + 4096));
        {
            std::optional<ScopedSecretReveal> reveal;
            if (handlers::HoldsDeviceSecrets(call.user.get()))
                reveal.emplace();
            const bool written = response->WriteXml(*reply);
            // A frame that failed without reaching its limit failed in what
            // it was written from (a list read as it is written): not a
            // large answer.
            unwritten = !written && !reply->Failed();
            tooLarge = !unwritten &&
                       (!written || reply->Failed() || reply->GetBufferSize() - mark > MaxPacketBodyBytes());
        }
        reply->SetSizeLimit(limit);
        if (unwritten) {
            reply->Truncate(mark);
            handlers::AnswerStatus(response, userLog ? &userLog : nullptr, kStatusHandlerFailed,
                                   L"the answer could not be written: what it lists could not be read whole");
            response->start = start;
            response->end = end;
        } else if (tooLarge) {
            reply->Truncate(mark);
            handlers::AnswerStatus(response, userLog ? &userLog : nullptr, MakeMasterResult(kStatusAnswerTooLarge),
                                   L"the answer would pass the packet limit: page with 0x2010");
            response->start = start;
            response->end = end;
        }
    }
    if (userLog)
        CheckDiskFreeBytes(userLog, code, session, logUser, start, end);
    if (tooLarge || unwritten)
        response->WriteXml(*reply);
    if (trace && dbg) {
        *trace << L"\n";
        WStreamHolder h{std::move(trace)};
        dbg->LogStreamW(h);
    }
}

// ---- the KVM system's binary commands ---------------------------------------------

bool CTVKReqDispatcher::TakesBinaryBody(std::uint32_t code) const { return handlers::FindKvmHandler(code) != nullptr; }

void CTVKReqDispatcher::DispatchBinary(CRemoteClient *session, std::uint32_t code, const std::uint8_t *body,
                                       std::size_t bytes, wire::CTVKStreamBuffer *reply)
{
    auto start = std::make_shared<std::wstring>();
    auto end = std::make_shared<std::wstring>();
    GetCurrentUTCString(*start);
    ResponseSlot response;
    UserLogSlot userLog;
    handlers::KvmReply binary;
    OnlineUserPtr user;
    try {
        if (session)
            user = handlers::KvmPeerUser(session->PeerIp(), SessionId(session), session->PeerText(),
                                         session->GetLocalHostIp());
        if (!user) {
            // Not a KVM peer: answered as a code the master does not serve.
            handlers::AnswerStatus(response, nullptr, MakeMasterResult(kStatusNotRegistered));
            g_gateRefusals.Count(code, session);
        } else {
            handlers::KvmCall call{user, body, bytes};
            handlers::FindKvmHandler(code)(call, response, userLog, binary);
        }
    } catch (const std::exception &e) {
        MakeError(response, userLog, kStatusHandlerFailed, shared::AnsiToUTF16(e.what() ? e.what() : ""));
        binary = handlers::KvmErrorReply(kStatusHandlerFailed);
    } catch (...) {
        MakeError(response, userLog, kStatusHandlerFailed, {});
        binary = handlers::KvmErrorReply(kStatusHandlerFailed);
    }
    StoreWindowChanges();
    MakeEndTime(*end);
    if (response) {
        response->start = start;
        response->end = end;
    }
    if (userLog)
        CheckDiskFreeBytes(userLog, code, session, user, start, end);
    if (binary)
        reply->Append(binary->data(), static_cast<std::uint32_t>(binary->size()));
    else if (response)
        response->WriteXml(*reply);
}

void CTVKReqDispatcher::MakeEndTime(std::wstring &out)
{
    // The clock and the counter are read together, so that a later end time
    // never carries a smaller number; the text is formatted outside the
    // lock (every request of every session passes here).
    std::time_t now = 0;
    std::int32_t counter = 0;
    {
        std::lock_guard lock(m_endTimeLock);
        now = std::time(nullptr);
        counter = m_endTimeCounter++;
    }
    UtcText(now, out);
    out += L'.';
    char digits[16];
    char *end = std::to_chars(digits, digits + sizeof digits, counter).ptr;
    out.append(digits, end);
}

void CTVKReqDispatcher::StoreUserLog(UserLogSlot &slot, std::uint32_t code, const CRemoteClient *session,
                                     const OnlineUserPtr &user, const std::shared_ptr<std::wstring> &start,
                                     const std::shared_ptr<std::wstring> &end)
{
    INNER_USERLOG &log = *slot;
    // A record the store writes no row for (most successful requests) is
    // not completed: its texts would be copied for nothing.
    if (!handlers::UserLogKeeps(log.status, static_cast<std::int32_t>(code)))
        return;
    if (user && !user->oid.empty())
        log.UserID = user->oid;
    else if (user && !user->name.empty())
        log.UserID = user->name;
    else
        log.UserID = L"UNKNOWN";
    if (user && !user->client.empty())
        log.UserIP = user->client;
    else if (session)
        log.UserIP = FromUtf8(session->PeerText());
    log.command = static_cast<std::int32_t>(code);
    const wchar_t *name = TVKCmd2Str(static_cast<int>(code));
    log.Action = name ? name : L"";
    log.StartTime = start;
    log.EndTime = end;
    // Made-up names must not each get an account's share of the log.
    const bool unknownAccount = code == 0x1002 && ResultFailed(log.status) && !(user && !user->oid.empty()) &&
                                !(user && !user->name.empty() &&
                                  CTVKResourceMgr::GetInstance().FindResourceByName(RT_USER, user->name));
    handlers::StoreUserLog(log, unknownAccount);
}

void CTVKReqDispatcher::CheckDiskFreeBytes(UserLogSlot &slot, std::uint32_t code, const CRemoteClient *session,
                                           const OnlineUserPtr &user, const std::shared_ptr<std::wstring> &start,
                                           const std::shared_ptr<std::wstring> &end)
{
    if (slot)
        StoreUserLog(slot, code, session, user, start, end);
    if (m_disk.Due(CDiskSpaceWatch::Clock::now())) {
        ServiceLog(LogLevel::Error, "CTVKReqDispatcher::CheckDiskFreeBytes",
                   "the service's drive has 2 GiB or less free");
        BroadcastMessage(std::make_shared<MSG_DISKFREEBYTES_NOTENOUGH>());
    }
}

void CDiskSpaceWatch::SetProbe(FreeBytesProbe probe)
{
    std::lock_guard lock(m_lock);
    m_probe = std::move(probe);
    m_last.reset();
    m_roomUntil.reset();
}

bool CDiskSpaceWatch::Due(Clock::time_point now)
{
    // Every request asks: the drive is probed outside the lock, so requests
    // on many threads do not queue behind one another's file-system call,
    // not at all while a warning was sent within the interval, and not again
    // within kRecheck of finding room enough.
    FreeBytesProbe probe;
    {
        std::lock_guard lock(m_lock);
        if (!m_probe || (m_last && now - *m_last <= kInterval) || (m_roomUntil && now < *m_roomUntil))
            return false;
        probe = m_probe;
    }
    const std::optional<std::uint64_t> free = probe();
    if (!free)
        return false;
    if ((*free >> 30) > kWarnAtOrBelowGiB) {
        std::lock_guard lock(m_lock);
        m_roomUntil = now + kRecheck;
        return false;
    }
    std::lock_guard lock(m_lock);
    if (m_last && now - *m_last <= kInterval)
        return false; // another request sent it meanwhile
    m_last = now;
    return true;
}

// ---- session bookkeeping -------------------------------------------------------

OnlineUserPtr CTVKReqDispatcher::OnlineUserOf(const CRemoteClient *session)
{
    OnlineUserPtr user;
    if (session && session->GetOnlineUser(user))
        return user;
    return nullptr;
}

std::vector<OnlineUserPtr> CTVKReqDispatcher::OnlineUsers() { return qsv::OnlineUsers(*this); }

bool CTVKReqDispatcher::IsAnyUserOnline() { return AnyLoggedIn(*this); }

void CTVKReqDispatcher::SetPendingLogin(std::uint64_t sessionId, LoginState state)
{
    std::lock_guard lock(m_pendingLock);
    m_pending[sessionId] = std::move(state);
}

bool CTVKReqDispatcher::ReplaceOnlineUser(const OnlineUserPtr &current, OnlineUserPtr replacement)
{
    if (!current || !replacement)
        return false;
    std::lock_guard lock(m_sessionLock);
    for (CRemoteClient *s : m_sessions)
        if (s->OnlineUser() == current) {
            s->SetOnlineUser(std::move(replacement));
            return true;
        }
    return false;
}

// Attaches the login the login handler left pending. Runs under the login
// lock, so that the repeated-login check and the attach are one step.
void CTVKReqDispatcher::AttachPendingLogin(CRemoteClient *session, bool succeeded)
{
    LoginState state;
    {
        std::lock_guard lock(m_pendingLock);
        auto it = m_pending.find(SessionId(session));
        if (it == m_pending.end())
            return;
        state = std::move(it->second);
        m_pending.erase(it);
    }
    if (!succeeded || !state.user || !session)
        return;
    // The check that the session is open, its joining the set and its user
    // are one step against its close (OnSessionClosed takes the same lock):
    // a close in between would leave a logged-in session nobody removes.
    std::lock_guard attach(m_attachLock);
    if (!session->IsOpen())
        return;
    // A session that logged out earlier left the set: it joins it again.
    InsertSession(session);
    session->SetOnlineUser(state.user);
    std::lock_guard lock(m_sessionLock);
    // A second login on the session ends the ticket of the first.
    ForgetLoginLocked(session);
    m_hashes[session] = std::move(state.passwordHash);
    if (!state.ticket.empty()) {
        m_tickets[state.ticket] = session;
        m_ticketOf[session] = std::move(state.ticket);
    }
}

void CTVKReqDispatcher::ForgetLoginLocked(const CRemoteClient *session)
{
    m_hashes.erase(session);
    auto it = m_ticketOf.find(session);
    if (it == m_ticketOf.end())
        return;
    m_tickets.erase(it->second);
    m_ticketOf.erase(it);
}

OnlineUserPtr CTVKReqDispatcher::UserOfTicket(const std::string &ticket)
{
    std::lock_guard lock(m_sessionLock);
    auto it = m_tickets.find(ticket);
    OnlineUserPtr user;
    if (it == m_tickets.end() || !it->second->GetOnlineUser(user) || !user || user->oid.empty())
        return nullptr;
    return user;
}

namespace {
// Filters repeats of one (name, reason) pair, names compared ignoring case.
struct LogoutCollector {
    std::set<std::pair<std::wstring, std::int32_t>> seen;
    std::vector<std::pair<OnlineUserPtr, std::int32_t>> logouts;
    void Add(const OnlineUserPtr &user, std::int32_t reason)
    {
        if (seen.insert({ToLowerAscii(user->name), reason}).second)
            logouts.emplace_back(user, reason);
    }
};
} // namespace

template <class Pick> void CTVKReqDispatcher::CloseSessionsWhere(Pick pick, std::uint64_t except)
{
    LogoutCollector collected;
    std::vector<CRemoteClient *> victims;
    {
        std::lock_guard lock(m_sessionLock);
        for (auto it = m_sessions.begin(); it != m_sessions.end();) {
            CRemoteClient *s = *it;
            OnlineUserPtr user;
            std::int32_t reason = -1;
            if (SessionId(s) != except && s->GetOnlineUser(user)) {
                auto h = m_hashes.find(s);
                reason = pick(*user, h == m_hashes.end() ? std::string() : h->second);
            }
            if (reason < 0) {
                ++it;
                continue;
            }
            collected.Add(user, reason);
            s->TakeOnlineUser();
            ForgetLoginLocked(s);
            victims.push_back(s); // the set's reference moves here
            it = m_sessions.erase(it);
        }
    }
    // The reason is pushed first and the sessions close behind it, each after
    // its own queue is written: closed first, the client would take the end
    // of its connection for a lost master and never hear why. Meanwhile the
    // sessions hold no user, so the login gate refuses their requests.
    for (const auto &[user, reason] : collected.logouts) {
        auto msg = std::make_shared<MSG_USER_LOGOUT>(reason);
        msg->user = user;
        BroadcastMessage(std::move(msg));
    }
    std::vector<SessionRef> closing;
    closing.reserve(victims.size());
    for (auto *s : victims) {
        closing.emplace_back(s);
        s->Release(); // the set's reference, which moved to `victims`
    }
    CTVKMsgBroadcaster::GetInstance().CloseAfterQueued(std::move(closing));
}

void CTVKReqDispatcher::KickRepeatedUser(const std::wstring &name, std::uint64_t except)
{
    CloseSessionsWhere([&](const INNER_ONLINE_USER_RESOURCE &u,
                           const std::string &) { return EqualsNoCase(u.name, name) ? kLogoutRepeatedLogin : -1; },
                       except);
}

void CTVKReqDispatcher::OnUsersDeleted(const std::vector<std::wstring> &userIds)
{
    CloseSessionsWhere(
        [&](const INNER_ONLINE_USER_RESOURCE &u, const std::string &) {
            for (const auto &id : userIds)
                if (EqualsNoCase(u.oid, id))
                    return static_cast<std::int32_t>(kLogoutUserDeleted);
            return -1;
        },
        0);
}

namespace {
// What of a logged-in user's record a change alters besides the password:
// the logout reason, or -1 when nothing.
std::int32_t ChangeBesidesPassword(const CTVKReqDispatcher::UserChange &c, const INNER_ONLINE_USER_RESOURCE &u)
{
    if (static_cast<std::int32_t>(c.priority) != u.priority)
        return kLogoutPriorityChanged;
    if (c.walloption != u.walloption || c.signaloption != u.signaloption || c.modeoption != u.modeoption ||
        c.planoption != u.planoption || c.mdeviceoption != u.mdeviceoption || c.permissions != u.permissions)
        return kLogoutOptionsChanged;
    return -1;
}
} // namespace

void CTVKReqDispatcher::OnUsersModified(const std::vector<UserChange> &users, std::uint64_t caller)
{
    // The caller's own session, when it stays: its account and the hashes
    // before and after the change.
    bool keepCaller = false;
    std::wstring callerOid;
    std::string oldHash, newHash;
    CloseSessionsWhere(
        [&](const INNER_ONLINE_USER_RESOURCE &u, const std::string &hash) {
            for (const auto &c : users) {
                // By id: the name may be the one this change gave it.
                if (!EqualsNoCase(u.oid, c.oid))
                    continue;
                const std::int32_t other = ChangeBesidesPassword(c, u);
                if (!c.passwordHash.empty() && c.passwordHash != hash) {
                    // The session that sent its account's new password
                    // holds it: it keeps its login and gets its answer.
                    if (caller != 0 && u.session == caller && other < 0) {
                        keepCaller = true;
                        callerOid = u.oid;
                        oldHash = hash;
                        newHash = c.passwordHash;
                        return -1;
                    }
                    return static_cast<std::int32_t>(kLogoutPasswordChanged);
                }
                if (other >= 0)
                    return other;
            }
            return -1;
        },
        0);
    // The sessions that stay read their account's new name, so that a
    // later login under it finds them (repeated logins) and their requests
    // are logged under it.
    {
        std::lock_guard lock(m_sessionLock);
        for (CRemoteClient *s : m_sessions)
            for (const auto &c : users)
                if (s->RenameOnlineUser(c.oid, c.name))
                    break;
    }
    if (!keepCaller)
        return;
    std::string ip;
    {
        std::lock_guard lock(m_sessionLock);
        for (CRemoteClient *s : m_sessions) {
            if (SessionId(s) != caller)
                continue;
            // A later change compares with the password it now holds.
            m_hashes[s] = newHash;
            ip = s->PeerIp();
        }
    }
    if (!ip.empty())
        RenewMessageLogins(CTVKMsgBroadcaster::GetInstance(), callerOid, ip, oldHash, newHash);
}

void CTVKReqDispatcher::CloseStaleMessageSessions()
{
    auto &mgr = CTVKResourceMgr::GetInstance();
    CloseMessageSessionsWhere(CTVKMsgBroadcaster::GetInstance(), [&](const MessageLogin &login) {
        auto account = std::dynamic_pointer_cast<BASE_USER_RESOURCE>(mgr.FindResource(RT_USER, login.oid));
        if (!account)
            return true;
        std::wstring hash;
        if (mgr.GetUserPasswordHash(account->name, hash) && ToUtf8(hash) != login.passwordHash)
            return true;
        return account->permission != login.permissions;
    });
}

void CTVKReqDispatcher::KickUserForRights(const std::wstring &userId, std::uint64_t except)
{
    CloseSessionsWhere([&](const INNER_ONLINE_USER_RESOURCE &u,
                           const std::string &) { return EqualsNoCase(u.oid, userId) ? kLogoutOptionsChanged : -1; },
                       except);
}

void CTVKReqDispatcher::LogoutSession(std::uint64_t sessionId)
{
    std::lock_guard lock(m_sessionLock);
    for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
        if (SessionId(*it) != sessionId)
            continue;
        CRemoteClient *s = *it;
        s->TakeOnlineUser();
        ForgetLoginLocked(s);
        m_sessions.erase(it);
        s->Release();
        return;
    }
}

void CTVKReqDispatcher::OnSessionClosed(CRemoteClient *session)
{
    OnlineUserPtr user;
    {
        std::lock_guard attach(m_attachLock);
        user = session ? session->TakeOnlineUser() : nullptr;
        {
            std::lock_guard lock(m_sessionLock);
            ForgetLoginLocked(session);
        }
        RemoveSession(session);
    }
    if (user && !user->oid.empty()) {
        auto msg = std::make_shared<MSG_USER_LOGOUT>(kLogoutByUser);
        msg->user = user;
        BroadcastMessage(std::move(msg));
    }
    // What a lower master locked through this session is unlocked; the last
    // logged-in session gone takes this master off line at its upper masters.
    auto &subCenters = CSubCenterMgr::GetInstance();
    subCenters.OnSessionClosed(SessionId(session));
    if (!IsAnyUserOnline())
        subCenters.SetOnline(false);
}

} // namespace qsv
