// The request dispatcher: the master's single entry for client requests. It
// owns the command listeners and sessions (CNetServer), keeps the command
// table (code -> handler), applies the login gate, runs the handler, stamps
// and stores the user-operation log record and appends the response XML to
// the reply frame. It also keeps the books of logged-in sessions: which user
// each command session holds, repeated logins, deleted and changed users.
//
// Threads: Dispatch runs on command-pool threads, several at once, and for
// the codes NeverWaits names on the network thread that received the request
// (see net/cmd_tasks.h); no lock is held while a handler runs. The command table is complete before the
// listeners open and is read without a lock afterwards.
#pragma once
#include <optional>
#include <functional>

#include "net_server.h"
#include "request_sink.h"

#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/OnlineUser.h>
#include <QSV_ResourceRecords/Response.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qsv {

namespace handlers {
struct UserLoginCheck;
}

using OnlineUserPtr = std::shared_ptr<INNER_ONLINE_USER_RESOURCE>;
using ResponseSlot = std::unique_ptr<CRespon>;
using UserLogSlot = std::unique_ptr<INNER_USERLOG>;

// What a handler gets besides its slots: the online-user record of the
// calling session (empty for keep-alive and the version query), the request
// body (UTF-16, not terminated) and its length in characters.
struct RequestCall {
    OnlineUserPtr user;
    // Login only: the password check the dispatcher ran before it took the
    // login lock (the handler reuses it while the user's record is unchanged).
    const handlers::UserLoginCheck *loginCheck = nullptr;
    const char16_t *body = nullptr;
    std::uint32_t length = 0;
    std::u16string_view Body() const { return {body, length}; }
    // The body's document, parsed on the first LoadRequest and kept for the
    // call, so a body is parsed once whoever reads it.
    mutable std::shared_ptr<pugi::xml_document> document;
    mutable bool parsed = false;
    mutable bool parsedWhole = false;
};

using CmdHandler = void (*)(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog);

// Reasons carried by MSG_USER_LOGOUT.
enum LogoutReason : std::int32_t {
    kLogoutByUser = 0,
    kLogoutUserDeleted = 1,
    kLogoutPasswordChanged = 2,
    kLogoutRepeatedLogin = 3,
    kLogoutOptionsChanged = 4,
    kLogoutPriorityChanged = 5,
};

// The user an online session holds, with what the bookkeeping compares when
// the user record changes. The password hash never leaves this struct.
struct LoginState {
    OnlineUserPtr user;
    std::string passwordHash;
    // The session ticket the login answer carries (sessions.h); it names
    // the session once the login is attached, and ends with the login.
    std::string ticket;
};

// The disk-space warning of the user-log step: due when the drive of the
// service holds 2 GiB or less (whole gibibytes of free bytes) and no warning
// went out in the last 300,000 ms. Any thread.
class CDiskSpaceWatch {
public:
    using FreeBytesProbe = std::function<std::optional<std::uint64_t>()>;
    using Clock = std::chrono::steady_clock;
    static constexpr std::uint64_t kWarnAtOrBelowGiB = 2;
    static constexpr std::chrono::milliseconds kInterval{300000};
    // A drive found with room enough is asked again only this much later:
    // every request passes here, and the file-system call cost more than
    // some requests themselves. A drive that fills is still warned of
    // within this time.
    static constexpr std::chrono::milliseconds kRecheck{1000};

    explicit CDiskSpaceWatch(FreeBytesProbe probe) : m_probe(std::move(probe)) {}
    // A new probe starts a new watch: the last warning is forgotten.
    void SetProbe(FreeBytesProbe probe);
    // True when a warning is due at `now`; it is then noted as sent. A probe
    // that cannot tell (no answer) never warns.
    bool Due(Clock::time_point now);

private:
    std::mutex m_lock;
    FreeBytesProbe m_probe;
    std::optional<Clock::time_point> m_last;
    std::optional<Clock::time_point> m_roomUntil; // no probe before (room enough found)
};

class CTVKReqDispatcher : public CNetServer, public IRequestSink {
public:
    static CTVKReqDispatcher &GetInstance();

    // Registers the command table, creates the command pool, starts the
    // broadcaster and opens the listeners. Fails when no message listener,
    // or (when they open at the start) no command listener could be opened:
    // a master that clients cannot reach has not started.
    TVKRESULT Start();
    // The message listeners, and the command listeners (opened once: at
    // the start, or by the snapshot manager after a restore), one per
    // server address. The result of the last failed listen, 0 when at
    // least one listener of the kind opened.
    TVKRESULT ListenMessages();
    TVKRESULT ListenCommands();
    // Called when the command listeners that a restore opens after the
    // start cannot be opened (the service then ends as a failed start).
    void SetLateListenFailure(std::function<void()> onFailure) { m_lateListenFailure = std::move(onFailure); }
    void PostStart() {}
    void StopStep() {}

    // Registering a code again replaces its handler.
    void RegisterCmd(std::int32_t code, CmdHandler handler);
    bool IsRegistered(std::int32_t code) const;
    size_t RegisteredCount() const { return m_commands.size(); }
    std::vector<std::int32_t> RegisteredCodes() const;

    // The codes whose handlers never wait (the version query, keep-alive):
    // they read only what the process holds in memory, under no lock that a
    // database, device or peer call holds.
    bool NeverWaits(std::uint32_t code) const override;
    bool ChecksPassword(std::uint32_t code) const override;
    // Runs one request and appends the response body behind the header.
    void Dispatch(CRemoteClient *session, std::uint32_t code, const std::u16string &body,
                  wire::CTVKStreamBuffer *reply) override;
    // A request whose body is over its code's bound (handlers.h,
    // MaxBodyBytes) is refused at its header: the network layer drops its
    // body as it arrives and has DispatchRefused answer it.
    bool RefusesBody(std::uint32_t code, std::uint64_t bodyBytes) const override;
    void DispatchRefused(CRemoteClient *session, std::uint32_t code, BodyRefusal why,
                         wire::CTVKStreamBuffer *reply) override;
    // The KVM system's binary window commands: served only to the
    // configured KVM peers, without a login (handlers/kvm_handlers.h).
    bool TakesBinaryBody(std::uint32_t code) const override;
    void DispatchBinary(CRemoteClient *session, std::uint32_t code, const std::uint8_t *body, std::size_t bytes,
                        wire::CTVKStreamBuffer *reply) override;
    // Close handling of a command session.
    void OnSessionClosed(CRemoteClient *session) override;
    CNetServer &CommandServer() override { return *this; }

    int MessagePort() const { return m_msgPort.load(); }
    bool StartingUp() const { return m_startingUp.load(); }

    // ---- session bookkeeping ------------------------------------------------
    // A session's identity as handlers and records carry it.
    static std::uint64_t SessionId(const CRemoteClient *s) { return s ? s->SessionKey() : 0; }
    // The logged-in user of a session, or empty.
    OnlineUserPtr OnlineUserOf(const CRemoteClient *session);
    // Every logged-in user, in session order.
    std::vector<OnlineUserPtr> OnlineUsers();
    bool IsAnyUserOnline();
    // Closes every other session logged in under the name (letter case
    // ignored) and broadcasts MSG_USER_LOGOUT reason 3 for each, before it
    // returns. The session with the identity `except` is never closed.
    void KickRepeatedUser(const std::wstring &name, std::uint64_t except);
    // Detaches the user from the session with that identity and takes the
    // session out of the set (the connection stays open).
    void LogoutSession(std::uint64_t sessionId);
    // The record of a user was deleted or changed: closes the sessions it
    // concerns, broadcasting one MSG_USER_LOGOUT per (name, reason).
    void OnUsersDeleted(const std::vector<std::wstring> &userIds);
    // The account as the change left it: `oid` finds its sessions, since a
    // change may rename it.
    struct UserChange {
        std::wstring oid;
        std::wstring name;
        std::string passwordHash; // empty: unchanged / unknown
        std::uint32_t priority = 0;
        std::int32_t walloption = 0, signaloption = 0, modeoption = 0, planoption = 0, mdeviceoption = 0;
        std::set<std::wstring> permissions;
    };
    // A session of a changed account closes with the first reason that
    // applies (password 2, priority 5, options or rights 4); one whose
    // account was only renamed keeps its login under the new name.
    // `caller` is the session whose request made the change: when the only
    // change of its own account is the password (an own password change
    // with the old one), it keeps its login and its answer, and takes the
    // new hash; so do its account's message logins from its host that held
    // the old one. Every other session of the account closes as for any
    // password change.
    void OnUsersModified(const std::vector<UserChange> &users, std::uint64_t caller = 0);
    // Closes the message sessions whose account was deleted or whose
    // password or permission set changed since their login.
    void CloseStaleMessageSessions();
    // The user's rights changed: its sessions are closed with reason 4.
    // `except` (a session id) stays open: the session that stored the
    // rights gets its answer.
    void KickUserForRights(const std::wstring &userId, std::uint64_t except = 0);

    // Puts `replacement` in place of the online-user record `current` in the
    // session that holds it (the very record, compared by address); false
    // when no session holds it any more. Handlers change a session's user
    // this way, never in place: the record is shared by the session's
    // requests running at once.
    bool ReplaceOnlineUser(const OnlineUserPtr &current, OnlineUserPtr replacement);

    // The logged-in user of the session that holds the ticket, or empty
    // (an unknown ticket, or one whose login ended).
    OnlineUserPtr UserOfTicket(const std::string &ticket);

    // Login of the current request (set by the login handler, attached by
    // Dispatch when the login succeeded).
    void SetPendingLogin(std::uint64_t sessionId, LoginState state);
    void AttachPendingLogin(CRemoteClient *session, bool succeeded);

    // End times unique within one run: UTC text, "." and a counter.
    void MakeEndTime(std::wstring &out);

    // The user-log step of every request: completes and stores the record,
    // then broadcasts MSG_DISKFREEBYTES_NOTENOUGH (0x10903) when the
    // service's drive runs low (see CDiskSpaceWatch).
    void CheckDiskFreeBytes(UserLogSlot &slot, std::uint32_t code, const CRemoteClient *session,
                            const OnlineUserPtr &user, const std::shared_ptr<std::wstring> &start,
                            const std::shared_ptr<std::wstring> &end);
    // Tests replace how the free bytes of the service's drive are found.
    void SetDiskFreeProbe(CDiskSpaceWatch::FreeBytesProbe probe) { m_disk.SetProbe(std::move(probe)); }

private:
    CTVKReqDispatcher();
    void RegisterCommandTable();
    // Closes every logged-in session (but `except`) for which pick answers a
    // logout reason (-1: keep), detaching its user first so that its close
    // announces nothing, then broadcasts one MSG_USER_LOGOUT per (name,
    // reason) in the order found.
    template <class Pick> void CloseSessionsWhere(Pick pick, std::uint64_t except);
    void StoreUserLog(UserLogSlot &slot, std::uint32_t code, const CRemoteClient *session, const OnlineUserPtr &user,
                      const std::shared_ptr<std::wstring> &start, const std::shared_ptr<std::wstring> &end);

    std::map<std::int32_t, CmdHandler> m_commands;
    std::atomic<int> m_msgPort{0};
    std::atomic<bool> m_startingUp{true};
    std::atomic<bool> m_commandsOpen{false};
    std::function<void()> m_lateListenFailure;
    std::atomic<std::uint32_t> m_requestCounter{0};

    // The stored password hash of each logged-in session's user, under
    // CNetServer's session lock: only to notice a change of password.
    std::map<const CRemoteClient *, std::string> m_hashes;
    // The session ticket of each logged-in session and the session of each
    // ticket, under the same lock; ForgetLoginLocked drops both with the hash.
    std::map<const CRemoteClient *, std::string> m_ticketOf;
    std::map<std::string, CRemoteClient *> m_tickets;
    void ForgetLoginLocked(const CRemoteClient *session);
    // Serialises logins so that two logins of one user cannot both stay.
    std::mutex m_loginLock;
    // Joins a login's attach to the session set with the session's close.
    std::mutex m_attachLock;
    std::mutex m_pendingLock;
    std::map<std::uint64_t, LoginState> m_pending;

    std::mutex m_endTimeLock;
    std::int32_t m_endTimeCounter = 0;

    CDiskSpaceWatch m_disk;
};

// The command pool's thread count: the processors the process may use, and
// never fewer than kMinCommandThreads. A command thread spends most of a
// request waiting, not computing: the show delay of an open or a mode
// (100 ms at the least), the devices' answers, the group commit's sync of
// the log. Sized by the processors alone, a master on four of them had four
// threads: a fifth operator's move queued behind four show delays, and a
// commit took at most four clients' changes. Twice as many threads as that
// floor cost more than they gave on eight processors: 32 threads kept
// runnable by 64 clients halved the changes a second of 64 writers and cut
// the list and detail rates of 64 clients to 0.6 of their floor's.
inline constexpr int kMinCommandThreads = 16;
int CommandThreadCount();

// The steady-clock reading taken just before the service starts.
void SetStartTicks(std::chrono::steady_clock::time_point t, std::chrono::system_clock::time_point wall);
std::chrono::system_clock::time_point ServiceStartWall();
std::chrono::steady_clock::time_point ServiceStartSteady();

// The status answered by codes registered before their handlers exist.
inline constexpr std::uint32_t kStatusNotImplemented = 0x1012;

} // namespace qsv
