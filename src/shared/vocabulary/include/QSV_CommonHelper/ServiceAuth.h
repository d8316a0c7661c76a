// How the services beside the master (preview, GB28181 platform, network
// service) admit a connection to their command ports: its first request
// presents a credential, and nothing else is served before a good one.
//
// A credential is one of
//  - the session ticket the master issued for a login of the connecting
//    client or service (32 lower-case hex digits), which the service checks
//    with the master over its own master session, or
//  - the secret the site's services share: 64 lower-case hex digits kept in
//    the shared settings file "ServiceMgrConfig.xml" under kServiceSecretItem,
//    encrypted under the machine key beside it ("enc1:"), generated at the
//    first start of a service that finds none. Only the system's own
//    services, which read the settings folder, know it.
// A ticket is presented as "<request version="1"><ticket>..</ticket></request>".
// The secret never crosses the wire: a connection proves it holds the
// secret, and the service proves it to the connection, each answering the
// other's fresh challenge with a keyed hash (see SecretHandshakeClient), so
// whatever listens on a service's port while the service is stopped learns
// nothing it could present. Each service carries these bodies in its own
// framing.
#pragma once

#include <platform/export.h>

#include <cstdint>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace serviceauth {

// The request code of a presentation on the framed command ports (the
// master's ticket check uses the same code).
inline constexpr std::uint32_t kPresentCredentialCode = 0xA0C1;
// A presentation body longer than this is refused unread.
inline constexpr std::uint64_t kMaxCredentialBodyBytes = 4096;
inline constexpr const wchar_t *kServiceSecretItem = L"SERVICES_SHARED_SECRET";
inline constexpr const wchar_t *kSettingsFile = L"ServiceMgrConfig.xml";
inline constexpr const wchar_t *kKeyFile = L"ServiceMgrConfig.key";

enum class CredentialKind {
    None,
    Ticket,
    Secret,    // the plain secret of an older client: refused by every service
    Challenge, // a client's challenge, the first step of proving the secret
    Proof,     // a client's proof of the secret, the last step
};
struct Credential {
    CredentialKind kind = CredentialKind::None;
    std::string text; // the ticket, challenge or proof, lower-case hex
};

// The credential of a presentation body (UTF-8 XML); kind None when the body
// holds neither in its form.
PLEXA_API Credential ReadCredential(std::string_view utf8Body);
// The presentation body of a credential (UTF-8 XML).
PLEXA_API std::string CredentialBody(const Credential &credential);
// True when a presented secret equals the stored one; compared in constant
// time. An empty stored secret matches nothing.
PLEXA_API bool SecretMatches(std::string_view presented, std::string_view stored);

// ---- proving the services' secret --------------------------------------------------
//
// A client of a service's command port that holds the services' secret
// (and the service) proves it so, on each connection:
//  1. client: the presentation of a fresh challenge Cc (64 lower-case hex
//     digits of random bytes), "<request version="1"><challenge>Cc</challenge></request>";
//  2. service: the answer "<response version="1"><challenge>Cs</challenge>
//     <proof>Ps</proof></response>" with its own fresh challenge Cs and
//     Ps = HMAC-SHA256(secret, "service\n" N "\n" P "\n" Cc "\n" Cs) in
//     lower-case hex, N and P the purpose of the proof (below);
//  3. client: checks Ps (a service that cannot prove the secret is sent
//     nothing more, the connection ends) and presents
//     "<request version="1"><proof>Pc</proof></request>" with
//     Pc = HMAC-SHA256(secret, "client\n" N "\n" P "\n" Cc "\n" Cs);
//  4. service: checks Pc (a connection gets one challenge and one proof)
//     and admits the connection, then answers as to any presentation.
// What crossed the wire proves nothing on another connection (the other
// side's challenge is new there), and neither side's proof serves as the
// other's (the names "service" and "client" differ). Every service holds
// the same secret, so each proof also names what it is for: N, the name of
// the service, and P, the port, in decimal: the client hashes the service
// it means and the port it dialled, the service its own name and the port
// the connection came in on. A proof made for one service, or at another
// port, admits nothing elsewhere: whatever holds a service's port while
// the service is stopped and passes the handshake on to another service
// (or to the same service at another port) gets an answer the client
// refuses, and never the client's proof. Proofs are compared in constant
// time.

enum class ProofSide { Service, Client };
// The names the services prove under (one each; no two alike).
inline constexpr const char *kGB28181CommandService = "gb28181-command";
inline constexpr const char *kNetworkCommandService = "network-command";
inline constexpr const char *kNetworkMessageService = "network-message";
// What a proof is for: the service's name and the port (the one the client
// dialled; on the service's side the one the connection came in on).
struct ProofPurpose {
    std::string service;
    int port = 0;
};
// 64 lower-case hex digits of fresh random bytes; empty when the system
// gives none.
PLEXA_API std::string NewChallenge();
// The keyed answer of `side` to the two challenges for `purpose`
// (lower-case hex); empty when the secret is empty, a challenge is not 64
// lower-case hex digits, or the purpose names no service (an empty name, a
// name with a line break, a port outside 1-65535).
PLEXA_API std::string SecretProof(std::string_view secret, ProofSide side, const ProofPurpose &purpose,
                                  std::string_view clientChallenge, std::string_view serviceChallenge);
// The service's answer to a challenge (step 2) and its reading: false when
// the body is not such an answer.
PLEXA_API std::string ServiceProofBody(std::string_view serviceChallenge, std::string_view proof);
PLEXA_API bool ReadServiceProof(std::string_view utf8Body, std::string &serviceChallenge, std::string &proof);

// The client's side of one connection's proof of the secret.
class PLEXA_API SecretHandshakeClient {
public:
    // The body of the first presentation (step 1), with a new challenge,
    // to the service `dialled` names (its name and the port dialled);
    // empty when no random bytes could be had.
    std::string Hello(ProofPurpose dialled);
    // The service's answer (step 2): the body of the proof presentation
    // (step 3) when the service proved the secret for this connection's
    // challenge and the purpose given to Hello; empty, with the reason in
    // `why`, when it did not (or the secret is empty, or Hello was not
    // called, or an answer was read already: one answer a connection).
    std::string Answer(std::string_view serviceBody, std::string_view secret, std::string *why = nullptr);
    // Whether Answer accepted the service's proof.
    bool ServiceProven() const { return proven_; }

private:
    std::string challenge_;
    ProofPurpose dialled_;
    bool answered_ = false;
    bool proven_ = false;
};

// The service's side of one connection's proof of the secret.
class PLEXA_API SecretHandshakeService {
public:
    // A Challenge presentation (step 1): the answer body (step 2), a proof
    // for `mine` (this service's name and the port the connection came in
    // on), kept for the client's proof; empty (refused) for anything but
    // the connection's first challenge, an empty secret, a purpose that
    // names no service or no random bytes.
    std::string Challenged(const Credential &challenge, std::string_view secret, ProofPurpose mine);
    // A Proof presentation (step 4): whether it proves the secret for this
    // connection's challenges and the purpose given to Challenged. One try:
    // a second proof, or one before a challenge, is refused.
    bool Proven(const Credential &proof, std::string_view secret);

private:
    std::string clientChallenge_, serviceChallenge_;
    ProofPurpose mine_;
    bool proofTried_ = false;
};

// ---- tickets ------------------------------------------------------------------------

// The right that administering what a service connects to needs (the lower
// platforms of the GB28181 service: their addresses and logins), the same
// right the master asks for device addresses.
inline constexpr const wchar_t *kRightAdminDevices = L"admin-devices";

// The master's answer about a ticket: who holds it (valid false when nobody
// does), the holder's rights and, for each id asked about, whether the
// master holds it and the holder may see it.
struct TicketAnswer {
    bool valid = false;
    std::wstring name;
    std::wstring oid;
    std::set<std::wstring> permissions;
    std::map<std::wstring, bool> visible;
    // Of the signals asked about, those the holder's own signal rights reach:
    // a camera seen only on a wall the holder uses may be played there, not
    // steered (PTZ, presets).
    std::map<std::wstring, bool> controllable;
    // False when the master gave no answer (no master session, not
    // connected, no reply in time): `valid` then tells nothing of the
    // ticket.
    bool answered = true;
    // The administrator ("RT_USER.admin", letter case ignored) holds every
    // right; anyone else the rights named in its record.
    PLEXA_API bool Holds(std::wstring_view right) const;
};
// One request of the service's own master session: the client library's
// `Request` (result code, reply body).
using MasterRequest = std::function<std::uint64_t(int code, const std::wstring &body, int timeoutMs,
                                                  std::wstring *reply)>;
// Asks the master about a ticket and ids (walls are the ids holding
// "RT_WALL"; the rest signals). Any failure of the request or the answer
// reads as an unknown ticket; one that the master did not answer at all
// (the client library's own result: not connected, no reply in time) is
// also marked unanswered.
PLEXA_API TicketAnswer AskMasterAboutTicket(const MasterRequest &request, const std::wstring &ticket,
                                            const std::vector<std::wstring> &ids);

// ---- what an admitted connection may do ------------------------------------------

// Asks the master about a ticket (a service's own checker, or a test's).
using TicketCheck = std::function<TicketAnswer(const std::string &ticket)>;

// The admission of one connection: by the services' secret, or by a ticket
// and what the master answered about its holder. A ticket ends with its
// master session, so its holder is asked about again before every request
// that needs a right, and before any other once the last answer is older
// than the re-check age: a ticket the master no longer knows ends the
// admission for good. Thread-safe.
class PLEXA_API Admission {
public:
    using Clock = std::chrono::steady_clock;
    enum class Verdict {
        Serve,      // the request may run
        NotAllowed, // the holder lacks the right: answer a refusal
        Ended,      // not admitted, or its ticket ended: close the connection
    };
    static constexpr std::chrono::milliseconds kDefaultRecheckAge{10000};

    void AdmitSecret();
    void AdmitTicket(std::string ticket, TicketAnswer holder, Clock::time_point now);
    bool Admitted() const;
    // Whether a ticket admission's last answer (or unanswered re-check) is
    // older than `recheckAge` at `now` (what Authorise without a right
    // would ask the master again).
    bool RecheckDue(Clock::time_point now, std::chrono::milliseconds recheckAge = kDefaultRecheckAge) const;
    bool BySecret() const;
    // The holder as last answered (empty for the secret).
    TicketAnswer Holder() const;
    // Whether a request needing `right` (null: none beyond admission) may
    // run now. The check runs outside the lock; an ended ticket stays ended.
    Verdict Authorise(const wchar_t *right, const TicketCheck &check, Clock::time_point now,
                      std::chrono::milliseconds recheckAge = kDefaultRecheckAge);
    // A sweep's re-check of an admission whose last question is older than
    // `recheckAge` at `now` (Serve without asking otherwise): the master's
    // answer replaces the last one, and its answer that the ticket is
    // unknown ends the admission. A question the master did not answer
    // keeps the last answer for another `recheckAge`, then it is asked
    // again: a master that is away or stalled ends no admission, only its
    // answer does. Serve or Ended; the check runs outside the lock.
    Verdict Recheck(const TicketCheck &check, Clock::time_point now,
                    std::chrono::milliseconds recheckAge = kDefaultRecheckAge);

private:
    enum class State { None, Secret, Ticket, Ended };
    mutable std::mutex lock_;
    State state_ = State::None;
    std::string ticket_;
    TicketAnswer holder_;
    Clock::time_point checkedAt_{};
};

// A ticket check's answer from a port's own look-up of a viewer (a pointer or
// an optional with `name` and `oid`; empty: not valid).
template <class Viewer>
TicketAnswer ViewerTicketAnswer(const Viewer &viewer)
{
    TicketAnswer answer;
    if (viewer) {
        answer.valid = true;
        answer.name = viewer->name;
        answer.oid = viewer->oid;
    }
    return answer;
}

// Counts the connections of a port that are not admitted yet, by peer
// address and by network (an IPv4 /24, all of 127/8 as one, an IPv6 /64),
// and keeps them within three limits: one address holds at most
// `perAddress` of them, one network at most a quarter of the total (never
// fewer than `perAddress`), all together at most `total`. A newcomer is
// never refused and never the one closed: at a limit an older waiting
// connection gives way, of the newcomer's own address (its limit), of the
// address holding most in the newcomer's network (the network's limit), or
// of the network holding most and, in it, the address holding most (the
// total; of several, the one whose connection has waited longest). So a
// flood from many addresses of one network gives way among itself before a
// client of another network, which keeps its place however fast the flood
// reopens what was closed. Within an address the one closed is the longest
// waiting that has not presented yet: a connection presents once the head
// of its first request has come (a byte, or a flood of single bytes, is no
// presentation), and one that has presented is being checked and stays.
// So a client that presents its credential promptly is served however many
// connections wait silent or send a byte, of its address or of many: it is
// closed only after a limit's worth of newer connections of its address
// came before its head did. An address's presented connections are kept
// so only up to a third of its limit: past that (heads sent and left
// unfinished) its longest-presented gives way first, and when all of an
// address's connections have presented, the longest waiting. Over the
// total, of networks holding as many, the one whose connections gave way
// most in the last minute goes first: a flood that reopens what was closed,
// from however many networks, keeps pushing out its own, while a client of
// a network that holds no more places than each of the flood's does keeps
// its place until it presents. The gate counts what gave way for the last
// 65,536 networks whose connections did (a network newly counted takes the
// place of the one whose last give-way is oldest among those holding no
// place, so a network that waits keeps its count): a flood cycling through
// more networks than that, each back only after 65,536 others gave way,
// is counted as new networks, and the client may then give way too.
// Thread-safe.
class PLEXA_API PendingGate {
public:
    static constexpr std::size_t kDefaultPerAddress = 32;
    static constexpr std::size_t kDefaultTotal = 1024;
    // A waiting connection's place; 0 is none.
    using Place = std::uint64_t;
    // Closes a connection that gives way. It runs outside the gate's lock,
    // on the thread of the Enter that pushed it out, and must not wait for
    // the connection's callbacks.
    using GiveWay = std::function<void()>;
    // Whether the head of the connection's first request has come; asked
    // under the gate's lock, so it must be quick and take no lock that is
    // held while the gate is called. Empty: it never presents.
    using Presented = std::function<bool()>;

    PendingGate(std::size_t perAddress = kDefaultPerAddress, std::size_t total = kDefaultTotal);
    // Limits below 1 count as 1.
    void SetLimits(std::size_t perAddress, std::size_t total);
    // Counts one more waiting connection of `address`; its place (never 0).
    // Connections pushed out to make room no longer count, and their
    // `giveWay` runs before this returns.
    Place Enter(const std::string &address, GiveWay giveWay, Presented presented = {});
    // The connection of `place` was admitted or closed (0, or a place that
    // gave way already: nothing changes).
    void Leave(Place place);
    std::size_t Waiting() const;
    std::size_t WaitingFrom(const std::string &address) const;
    // Of the network `address` belongs to.
    std::size_t WaitingFromNetwork(const std::string &address) const;
    // The most one network may hold now.
    std::size_t PerNetwork() const;
    // The network an address is counted in ("127.0.0.0/8", "192.0.2.0/24",
    // "2001:db8:1:2::/64"; an IPv4-mapped IPv6 address as its IPv4 one);
    // text that is no address is a network of its own.
    static std::string NetworkOf(const std::string &address);
    // How long a connection may stay silent now: `full` while at most half
    // of the total waits, then shorter as the gate fills, down to a tenth
    // of it (at least a second, at most `full`) when full.
    std::chrono::milliseconds WaitNow(std::chrono::milliseconds full) const;
    // Whether the giving way just made is worth a line in the log: the
    // first and then one in a thousand, so that a flood writes few lines.
    bool RefusalWorthLogging();
    // The clock the gate reads what gave way by (a test's own; empty: the
    // steady clock). Asked under the gate's lock.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    void SetClock(Clock clock);

private:
    struct Waiter {
        std::string address;
        std::string network;
        GiveWay giveWay;
        Presented presented;
    };
    // Addresses (or networks) ordered by how many connections they hold
    // (most first), then (networks) by how many of theirs gave way lately,
    // then by how long their oldest has waited.
    struct Holding {
        std::size_t count = 0;
        Place oldest = 0;
        std::string name;
        std::size_t gaveWay = 0;
        bool operator<(const Holding &o) const
        {
            if (count != o.count)
                return count > o.count;
            if (gaveWay != o.gaveWay)
                return gaveWay > o.gaveWay;
            if (oldest != o.oldest)
                return oldest < o.oldest;
            return name < o.name;
        }
    };
    // How many of a network's connections gave way, and when the last did.
    struct GaveWay {
        std::size_t count = 0;
        std::chrono::steady_clock::time_point last;
    };
    struct Network {
        std::set<Place> places;    // oldest first
        std::set<Holding> holding; // one entry per address of the network
    };
    // The place of `address` to push out (lock_ held; the address holds one).
    Place VictimLocked(const std::string &address);
    // The place to push out of `network`: of its address holding most.
    Place NetworkVictimLocked(const std::string &network);
    // Takes `place` out of the counts (lock_ held); what it held, to be
    // destroyed (or its give-way run) outside the lock.
    Waiter EraseLocked(Place place);
    Holding AddressHoldingLocked(const std::string &address) const;
    Holding NetworkHoldingLocked(const std::string &network) const;
    // Takes the address's and its network's entries out of the orders
    // before a change (lock_ held) and puts them back after it.
    void UnindexLocked(const std::string &address, const std::string &network);
    void IndexLocked(const std::string &address, const std::string &network);
    // Counts one connection of `network` that gave way, and forgets what
    // gave way a minute ago or more, each change of a network's count
    // re-ordering it (lock_ held). With kGaveWayNetworks counted, a network
    // not counted yet takes the place of the one of a network holding no
    // place whose last give-way is oldest (a network that waits keeps its
    // count for its minute).
    void NoteGaveWayLocked(const std::string &network, std::chrono::steady_clock::time_point now);
    void ForgetOldGiveWaysLocked(std::chrono::steady_clock::time_point now);
    void ForgetGaveWayLocked(const std::string &network);
    // A network's places began (true) or ended: its count, if any, may make
    // room for another network's only while it holds none (lock_ held).
    void NoteHoldingLocked(const std::string &network, bool holds);

    mutable std::mutex lock_;
    std::size_t perAddress_;
    std::size_t perNetwork_;
    std::size_t total_;
    Place next_ = 1;
    std::map<Place, Waiter> waiting_;                   // oldest first
    std::map<std::string, std::set<Place>> byAddress_; // each address's, oldest first
    std::map<std::string, Network> byNetwork_;
    std::set<Holding> networks_; // one entry per network of byNetwork_
    // Networks whose connections gave way within the last minute; at most
    // kGaveWayNetworks of them are counted, so a flood of ever new networks
    // cannot grow it, and each new one is counted still (see
    // NoteGaveWayLocked).
    std::map<std::string, GaveWay> gaveWay_;
    using Stamped = std::pair<std::chrono::steady_clock::time_point, std::string>;
    std::set<Stamped> gaveWayByTime_; // every counted network, by its last give-way, oldest first
    std::set<Stamped> roomFrom_;      // of those, the networks holding no place now
    Clock clock_;
    std::uint64_t refusalsLogged_ = 0; // asked about, under lock_
};

// A give-way that closes `connection` (a reference-counted object with
// Close): it holds a reference until it has run or its place is left.
template <class Connection>
PendingGate::GiveWay CloseOnGiveWay(Connection *connection)
{
    connection->AddRef();
    std::shared_ptr<Connection> hold(connection, [](Connection *c) { c->Release(); });
    return [hold] { hold->Close(); };
}

// Whether the head of `connection`'s first request has come: `headBytes`
// bytes of its peer (a CVSocketIO's PeerHasSent(headBytes): read, or
// waiting in the system's queue), holding a reference while its place lasts.
template <class Connection>
PendingGate::Presented PresentedOf(Connection *connection, std::size_t headBytes)
{
    connection->AddRef();
    std::shared_ptr<Connection> hold(connection, [](Connection *c) { c->Release(); });
    return [hold, headBytes] { return hold->PeerHasSent(headBytes); };
}

// ---- the services' shared secret ----------------------------------------------------

enum class SecretSource {
    Unavailable, // none could be read or made (error says why)
    Stored,      // read in encrypted form
    Clear,       // read in clear text (a file written by hand): used, worth a warning
    Generated,   // none was stored: made now and stored encrypted
};
// The secret of the settings folder (with a trailing '/'): read, or made and
// stored when the file holds none. Two services starting at once end with
// the same secret (the write keeps one already there).
PLEXA_API SecretSource LoadServiceSecret(const std::wstring &folder, std::string &secret, std::string *error = nullptr);
// Reads only (the services' clients): empty when none is stored or it does
// not decrypt.
PLEXA_API std::string ReadServiceSecret(const std::wstring &folder);

// The folder in which the services' clients of this process (the master's
// plug-ins) read the secret: `programFolder` unless a test named its own
// with SetClientSettingsFolderForTest (empty: the program's again). One
// value for the process, shared with the plug-ins it loads.
PLEXA_API std::wstring ClientSettingsFolder(const std::wstring &programFolder);
PLEXA_API void SetClientSettingsFolderForTest(const std::wstring &folder);

} // namespace serviceauth
