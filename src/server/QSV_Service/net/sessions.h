// What the request dispatcher and the message connections need of the
// sessions: the login reader shared by both logins, the message-port login,
// the credential check it calls, the slowing down of repeated failed logins
// per address, and the walks over a session set (online users, "a second
// login of a user closes the first session").
//
// Message-port login. A client opens its message connection and logs in on
// it with empty credentials before its command login, then logs in again on
// it. So a failed message login is answered with the command login's status
// and the connection stays open, receiving no pushed message, until a login
// on it succeeds; a message connection without a successful login is closed
// after the first-login limit ("ANON_LOGIN_WITHIN", net_server.h) or the
// "KEEPALIVE_MASTER" period, whichever ends first. On success the
// session gets an online-user record with an empty oid whose KVM flags come
// from rights of the account, never from the self-declared User-Agent.
#pragma once

#include "net_server.h"
#include "result_codes.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qsv {

inline constexpr std::uint32_t COMMAND_USER_LOGIN_CODE = 0x1002;
inline constexpr std::uint32_t kStatusUnknownUser = 0x2000;
inline constexpr std::uint32_t kStatusWrongPassword = 0x2002;
inline constexpr std::uint32_t kStatusNotOnMessagePort = 0x1014;

// Rights (entries of a user's "permission" set, compared without regard to
// case) that entitle a message session to the KVM messages.
inline constexpr const wchar_t *RIGHT_KVM_SERVER = L"KVMServer"; // redirected KVM windows and devices
inline constexpr const wchar_t *RIGHT_KVM_MESSAGES = L"kvm-msg"; // MESSAGE_KVM

// ---- session tickets ----------------------------------------------------------------
//
// Each successful command login gets a session ticket: 128 random bits from
// the operating system's generator, written as 32 lower-case hex digits in
// the login answer's record ("ticket"; peers that do not know it pass over
// it). The ticket names that session only and ends when the session's login
// ends (logout, close, a second login on it, or the master closing it).
// A client presents it as the first request on the port of a service beside
// the master; the service asks the master who holds it with
// COMMAND_CHECK_SESSION_TICKET over its own session, which must hold
// "device-secrets" (any other caller is refused with status 0x1012):
//   request:  <request version="1"><ticket>hex</ticket>
//             [<item type="RT_SIGNAL"|"RT_WALL" oid="id"/> ... up to 256]</request>
//   answer:   status 0 and <record><name/><oid/><permission><item/>...</permission>
//             <item type=".." oid=".." visible="true|false"/>...</record>,
//             each named resource visible when the master holds it and the
//             ticket's user may see it; status 0x1011 (not logged in) for a
//             ticket no session holds.
inline constexpr std::uint32_t COMMAND_CHECK_SESSION_TICKET = 0xA0C1;
inline constexpr std::size_t kSessionTicketBytes = 16;

// A new ticket (kSessionTicketBytes from getrandom, hex); empty when the
// generator fails, and a login then gets no ticket.
std::string NewSessionTicket();
// Whether a text has the form of a ticket (checked before any lookup).
bool LooksLikeSessionTicket(const std::string &text);

// ---- login request ------------------------------------------------------------

struct LoginRequest {
    std::wstring name;
    std::wstring password;
    std::wstring userAgent;
};

// Reads the texts of the root's children "name", "pwd" and userAgentElement
// (usually "User-Agent") from a UTF-16 body; a missing element (or an
// unparsable body) leaves its text empty.
LoginRequest ParseLoginRequest(const std::u16string &body, const wchar_t *userAgentElement = L"User-Agent");

// Appends a 64-bit result as decimal digits in UTF-16, without terminator.
bool AppendStatusText(wire::CTVKStreamBuffer &reply, TVKRESULT status);
// Appends a response body that holds only the status.
void AppendStatusEnvelope(wire::CTVKStreamBuffer &reply, TVKRESULT status);

// ---- credential check -----------------------------------------------------------

// The outcome of checking a name and password against the user accounts.
struct LoginCheck {
    TVKRESULT status = MakeMasterResult(kStatusUnknownUser); // 0x2000 unknown, 0x2002 wrong password
    std::wstring oid;                                        // the account's oid on success
    std::set<std::wstring> permissions;                      // the account's rights on success
    std::string passwordHash;                                // the stored hash on success
};
using LoginCheckFn = std::function<LoginCheck(const std::wstring &name, const std::wstring &password)>;

// The dispatcher installs its account check (the same one its command login
// uses). Until one is installed every message login is an unknown user.
void SetLoginCheck(LoginCheckFn check);
LoginCheck CheckLogin(const std::wstring &name, const std::wstring &password);

// True when the set holds the right (case-insensitive).
bool HasRight(const std::set<std::wstring> &permissions, const wchar_t *right);

// ---- slowing down failed logins ------------------------------------------------

// Per client address: the first kFreeFailures failures in a row are answered
// at once, every further one waits twice as long as the one before (from
// kFirstDelay up to kMaxDelay); a success clears the address. Only the reply
// waits (on the delayed-reply thread), never a pool thread. Addresses idle
// for kForgetAfter are forgotten, so the table stays small.
//
// The wait holds before the password check too: a login that arrives while
// its address is still slowed (several logins sent in one write) is refused
// without being checked, with the answer of a failed login, and counts as a
// failure. Logins being checked are bounded per address and in all (the
// check is deliberately slow; it runs on the login pool, whose threads are
// as many as the bound in all, see cmd_tasks.h): a login
// beyond a bound waits up to kAdmitWait for a place (several clients of one
// machine starting together), with at most as many waiting as may be
// checked; otherwise it is refused the same way, after kFirstDelay, without
// counting against its address.
class CLoginThrottle {
public:
    static constexpr int kFreeFailures = 3;
    static constexpr std::chrono::milliseconds kFirstDelay{250};
    static constexpr std::chrono::milliseconds kMaxDelay{8000};
    static constexpr std::chrono::minutes kForgetAfter{15};
    // Logins in their password check ("LOGIN_MAX_PER_IP", "LOGIN_MAX_TOTAL").
    static constexpr int kDefaultPerAddress = 2;
    static constexpr int kDefaultTotal = 4;
    static constexpr std::chrono::milliseconds kAdmitWait{2000};

    // A login's permission to be checked; gives its place back when it goes.
    class Ticket {
    public:
        Ticket() = default;
        Ticket(Ticket &&o) noexcept;
        Ticket &operator=(Ticket &&o) = delete;
        ~Ticket();
        explicit operator bool() const { return m_owner != nullptr; }
        // For a refused login: how long its answer is to be held back.
        std::chrono::milliseconds RefusalDelay() const { return m_delay; }

    private:
        friend class CLoginThrottle;
        CLoginThrottle *m_owner = nullptr;
        std::string m_address;
        std::chrono::milliseconds m_delay{0};
    };

    static CLoginThrottle &GetInstance();
    // Asks to check a login from the address now (see above).
    Ticket Admit(const std::string &address);
    // Records a failure; returns how long its reply is to be held back.
    std::chrono::milliseconds Failure(const std::string &address);
    void Success(const std::string &address);
    void Clear();
    // Zero or less restores a default (for `wait`: below zero).
    void SetInFlightLimits(int perAddress, int total, std::chrono::milliseconds wait = std::chrono::milliseconds(-1));
    int InFlight();
    // Logins that may be in their check at once, from all addresses.
    int TotalLimit();

private:
    struct Entry {
        int failures = 0;
        std::chrono::steady_clock::time_point last;
        std::chrono::steady_clock::time_point notBefore; // no check earlier
    };
    std::chrono::milliseconds FailureLocked(const std::string &address, std::chrono::steady_clock::time_point now);
    void Leave(const std::string &address);

    std::mutex m_lock;
    std::map<std::string, Entry> m_entries;
    std::condition_variable m_placeFreed;
    std::map<std::string, int> m_inFlight;
    int m_inFlightTotal = 0;
    int m_waiting = 0;
    std::chrono::milliseconds m_admitWait = kAdmitWait;
    int m_perAddress = kDefaultPerAddress;
    int m_total = kDefaultTotal;
};

// Asks the task that runs the current request (this thread) to hold its reply
// back for `delay` (used by both logins after a failure).
void SetCurrentReplyDelay(std::chrono::milliseconds delay);
std::chrono::milliseconds TakeCurrentReplyDelay();
// Sends `reply` on `session` once `delay` has passed, from the delayed-reply
// thread; takes its own references.
void SendReplyLater(CRemoteClient *session, IBuffer *reply, std::chrono::milliseconds delay);

// ---- message sessions ------------------------------------------------------------

// Answers one request packet of a message connection (the login, or status
// 0x1014 for anything else) by appending the reply body.
// `seq` is the batch's arrival number (see CRemoteClient::NextBatchSeq); 0
// applies the outcome whatever came before.
void HandleMsgSessionRequest(CRemoteClient *session, std::uint32_t code, const std::u16string &body,
                             wire::CTVKStreamBuffer &reply, std::uint64_t seq = 0);

// ---- session sets (for the dispatcher) ------------------------------------------

// The online-user records of the logged-in sessions of a set.
std::vector<CRemoteClient::OnlineUserPtr> OnlineUsers(CNetServer &server);
// Whether any session of the set holds a logged-in user.
bool AnyLoggedIn(CNetServer &server);
// Closes every session of the set whose logged-in user has the oid (without
// regard to case), except `keep`; their close callbacks then announce the
// logouts. Returns how many were closed.
int CloseSessionsOfUser(CNetServer &server, const std::wstring &oid, CRemoteClient *keep);

// What a message session's login saw of its account: the account's oid,
// stored password hash and rights, to notice when the account is deleted or
// its password or rights change.
struct MessageLogin {
    std::wstring oid;
    std::string passwordHash;
    std::set<std::wstring> permissions;
};
class CTVKMsgBroadcaster;
// Closes every logged-in message session of the set for which `stale`
// answers true (the account it logged in with no longer holds), each after
// the records broadcast before the call went out to it. Returns how many
// are closed.
int CloseMessageSessionsWhere(CTVKMsgBroadcaster &server, const std::function<bool(const MessageLogin &)> &stale);
// An account's own session changed its password: the message logins of that
// account (oid, case ignored) from the peer address `ip` that hold `oldHash`
// take `newHash`, so the stale check keeps them (a client's message
// connection is known only by its host, as the keep-alive pairs them).
// Returns how many were renewed.
int RenewMessageLogins(CTVKMsgBroadcaster &server, const std::wstring &oid, const std::string &ip,
                       const std::string &oldHash, const std::string &newHash);

} // namespace qsv
