// Credentials of the services' command ports (see ServiceAuth.h).
#include <QSV_CommonHelper/ServiceAuth.h>

#include <QSV_CommonHelper/ConfigItems.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <plexa_os/AtomicFile.h>
#include <plexa_os/Secrets.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <pugixml.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <utility>

namespace serviceauth {

namespace {

// Exact text lengths: IsLowerHex accepts a credential only at its full length. Random values are
// sized in bytes and take two hex characters for each byte.
constexpr std::size_t kTicketChars = 32;
constexpr std::size_t kSecretBytes = 32;
constexpr std::size_t kSecretChars = 2 * kSecretBytes;

// Upper-case digits are refused as well, so a value has one spelling and can be compared byte by
// byte.
bool IsLowerHex(std::string_view text, std::size_t chars)
{
    return text.size() == chars &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string Utf8(const std::wstring &w) { return shared::UTF16ToUTF8(w); }
std::wstring Wide(const std::string &s) { return shared::UTF8ToUTF16(s); }

// Folder and file name are joined as they stand; no separator is put between them.
std::wstring SettingsPath(const std::wstring &folder) { return folder + kSettingsFile; }
std::wstring KeyPath(const std::wstring &folder) { return folder + kKeyFile; }

// Writes the high half of each byte first, so 0x4A becomes "4a". The digits are lower case because
// IsLowerHex accepts no others.
std::string Hex(const unsigned char *bytes, std::size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0xF]);
    }
    return out;
}

// Gives no value when the random generator fails, so a weak or all-zero secret is never handed on.
std::optional<std::string> NewSecret()
{
    unsigned char bytes[kSecretBytes] = {};
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return std::nullopt;
    std::string out = Hex(bytes, sizeof bytes);
    // Wipes the raw bytes with a call the compiler may not drop, as it could a plain memset on a
    // local about to go out of scope.
    OPENSSL_cleanse(bytes, sizeof bytes);
    return out;
}

constexpr std::size_t kChallengeBytes = 32;
constexpr std::size_t kChallengeChars = 2 * kChallengeBytes;
constexpr std::size_t kProofChars = 2 * 32; // an SHA-256 digest

// Builds the one-level documents used in the handshake. Going through the XML library escapes the
// texts, and the raw format adds no line breaks or indentation to them.
std::string Body(const char *root, std::initializer_list<std::pair<const char *, std::string_view>> children)
{
    pugi::xml_document doc;
    pugi::xml_node top = doc.append_child(root);
    top.append_attribute("version") = "1";
    // The copy into a std::string is needed because set() expects a terminated string, which a
    // string_view does not promise.
    for (const auto &[name, text] : children)
        top.append_child(name).text().set(std::string(text).c_str());
    std::ostringstream body;
    doc.save(body, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return body.str();
}

// The root element of a presentation body, when the body is within the
// bound, well-formed and its root is `name`; else none.
pugi::xml_node BoundedRoot(std::string_view utf8Body, const char *name, pugi::xml_document &doc)
{
    // The size is tested first, so an oversized body is never parsed. The returned node is only a
    // handle into `doc`, which is why the caller owns the document and must keep it alive while
    // using the node.
    if (utf8Body.size() > kMaxCredentialBodyBytes || !doc.load_buffer(utf8Body.data(), utf8Body.size()))
        return {};
    const pugi::xml_node root = doc.document_element();
    return std::string_view(root.name()) == name ? root : pugi::xml_node();
}

} // namespace

// The first element present, in the order ticket, challenge, proof, secret, decides the kind. If
// its text is malformed the result stays as it was constructed; a later element in the same body
// is not tried instead. The kind and text are set together, so a kind set here comes with text of
// the right form.
Credential ReadCredential(std::string_view utf8Body)
{
    Credential out;
    pugi::xml_document doc;
    const pugi::xml_node root = BoundedRoot(utf8Body, "request", doc);
    if (!root)
        return out;
    if (const pugi::xml_node ticket = root.child("ticket")) {
        const std::string text = ticket.child_value();
        if (IsLowerHex(text, kTicketChars))
            out = {CredentialKind::Ticket, text};
        return out;
    }
    if (const pugi::xml_node challenge = root.child("challenge")) {
        const std::string text = challenge.child_value();
        if (IsLowerHex(text, kChallengeChars))
            out = {CredentialKind::Challenge, text};
        return out;
    }
    if (const pugi::xml_node proof = root.child("proof")) {
        const std::string text = proof.child_value();
        if (IsLowerHex(text, kProofChars))
            out = {CredentialKind::Proof, text};
        return out;
    }
    if (const pugi::xml_node secret = root.child("secret")) {
        const std::string text = secret.child_value();
        if (IsLowerHex(text, kSecretChars))
            out = {CredentialKind::Secret, text};
    }
    return out;
}

// Writes the element names that ReadCredential looks for, so the two must change together. The
// text is not checked here; the reading side does that.
std::string CredentialBody(const Credential &credential)
{
    const char *name = "secret";
    switch (credential.kind) {
    case CredentialKind::Ticket: name = "ticket"; break;
    case CredentialKind::Challenge: name = "challenge"; break;
    case CredentialKind::Proof: name = "proof"; break;
    case CredentialKind::None:
    case CredentialKind::Secret: break;
    }
    return Body("request", {{name, credential.text}});
}

// Compares in a time that does not depend on where the texts differ; CRYPTO_memcmp needs equal
// lengths, hence the test before it. Refusing an empty stored value matters to the handshake:
// SecretProof returns an empty string when it cannot compute a proof, and an empty presented text
// must not match that.
bool SecretMatches(std::string_view presented, std::string_view stored)
{
    if (stored.empty() || presented.size() != stored.size())
        return false;
    return CRYPTO_memcmp(presented.data(), stored.data(), stored.size()) == 0;
}

// ---- proving the services' secret --------------------------------------------------

std::string NewChallenge()
{
    unsigned char bytes[kChallengeBytes] = {};
    // An empty result means no random bytes were to be had; Hello and Challenged both test for it.
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return {};
    return Hex(bytes, sizeof bytes);
}

namespace {
// The name goes into a message whose fields end in newlines, so a newline inside it could make two
// different purposes read the same. The port must be between 1 and 65535.
bool NamesAService(const ProofPurpose &purpose)
{
    return !purpose.service.empty() && purpose.service.find('\n') == std::string::npos && purpose.port > 0 &&
           purpose.port <= 65535;
}
} // namespace

// Computes HMAC-SHA-256, keyed with the shared secret, over the side, service name, port, client
// challenge and service challenge, one per line. Both ends must build exactly the same message.
// The side comes first so that the service's proof does not pass as the client's for the same two
// challenges. Unusable input gives an empty string, which SecretMatches never accepts as the
// expected value.
std::string SecretProof(std::string_view secret, ProofSide side, const ProofPurpose &purpose,
                        std::string_view clientChallenge, std::string_view serviceChallenge)
{
    if (secret.empty() || !NamesAService(purpose) || !IsLowerHex(clientChallenge, kChallengeChars) ||
        !IsLowerHex(serviceChallenge, kChallengeChars))
        return {};
    // What the proof is for comes before the challenges: one service's
    // answer is no other's, though all hold the one secret.
    std::string message = side == ProofSide::Service ? "service\n" : "client\n";
    message.append(purpose.service).append("\n").append(std::to_string(purpose.port)).append("\n");
    message.append(clientChallenge).append("\n").append(serviceChallenge);
    unsigned char digest[EVP_MAX_MD_SIZE] = {};
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
              reinterpret_cast<const unsigned char *>(message.data()), message.size(), digest, &length))
        return {};
    // Only the bytes the digest really has are written: the buffer has room for the largest
    // digest, while SHA-256 fills 32 bytes and so gives 64 characters.
    return Hex(digest, length);
}

std::string ServiceProofBody(std::string_view serviceChallenge, std::string_view proof)
{
    return Body("response", {{"challenge", serviceChallenge}, {"proof", proof}});
}

// Both outputs are cleared first and set only when both texts have the right form, so a caller
// never sees one without the other. The root must be "response", so a request body is not taken
// for an answer.
bool ReadServiceProof(std::string_view utf8Body, std::string &serviceChallenge, std::string &proof)
{
    serviceChallenge.clear();
    proof.clear();
    pugi::xml_document doc;
    const pugi::xml_node root = BoundedRoot(utf8Body, "response", doc);
    if (!root)
        return false;
    const std::string challenge = root.child("challenge").child_value();
    const std::string keyed = root.child("proof").child_value();
    if (!IsLowerHex(challenge, kChallengeChars) || !IsLowerHex(keyed, kProofChars))
        return false;
    serviceChallenge = challenge;
    proof = keyed;
    return true;
}

// Starts a handshake afresh: a new challenge, and the marks of an earlier run are reset. The
// service dialled is fixed here, and Answer checks the proof against it. If no challenge can be
// made, the empty result also leaves Answer refusing.
std::string SecretHandshakeClient::Hello(ProofPurpose dialled)
{
    dialled_ = std::move(dialled);
    challenge_ = NewChallenge();
    answered_ = false;
    proven_ = false;
    if (challenge_.empty())
        return {};
    return CredentialBody({CredentialKind::Challenge, challenge_});
}

// The client's half after Hello. The service has to prove the secret first; only then does the
// client return a proof of its own. Each refusal returns an empty string and, when `why` is given,
// sets the reason; on success `why` is not touched.
std::string SecretHandshakeClient::Answer(std::string_view serviceBody, std::string_view secret, std::string *why)
{
    const auto refuse = [&](const char *reason) {
        if (why)
            *why = reason;
        return std::string();
    };
    if (challenge_.empty())
        return refuse("no challenge was sent");
    if (answered_)
        return refuse("the service answered the challenge twice");
    // Marked before the answer is looked at, so a bad answer uses up the challenge too, and
    // another try needs a new Hello.
    answered_ = true;
    if (secret.empty())
        return refuse("no secret of the services is stored here");
    std::string serviceChallenge, proof;
    if (!ReadServiceProof(serviceBody, serviceChallenge, proof))
        return refuse("its answer to the challenge is not a proof of the services' secret");
    // Tested apart so that the reason is the right one: SecretProof would return an empty string
    // for such a purpose, and the next test would blame the service.
    if (!NamesAService(dialled_))
        return refuse("the challenge named no service to prove the secret for");
    // Uses the service dialled and the challenge kept from Hello; from the answer it takes only
    // the service's challenge. A proof made for another name or port therefore does not match.
    const std::string expected = SecretProof(secret, ProofSide::Service, dialled_, challenge_, serviceChallenge);
    if (!SecretMatches(proof, expected))
        return refuse("it did not prove the services' secret for the service dialled");
    proven_ = true;
    return CredentialBody(
        {CredentialKind::Proof, SecretProof(secret, ProofSide::Client, dialled_, challenge_, serviceChallenge)});
}

// The service's half. It takes one challenge per object, and none after a proof was tried. It
// answers with its own fresh challenge and its proof over both, which lets the client check it
// before proving anything itself.
std::string SecretHandshakeService::Challenged(const Credential &challenge, std::string_view secret,
                                               ProofPurpose mine)
{
    if (challenge.kind != CredentialKind::Challenge || !clientChallenge_.empty() || proofTried_ || secret.empty() ||
        !NamesAService(mine))
        return {};
    std::string own = NewChallenge();
    const std::string proof = SecretProof(secret, ProofSide::Service, mine, challenge.text, own);
    if (own.empty() || proof.empty())
        return {};
    // Kept only once challenge and proof both exist, so a failed attempt leaves no half-started
    // exchange and clientChallenge_ stays empty.
    clientChallenge_ = challenge.text;
    serviceChallenge_ = std::move(own);
    mine_ = std::move(mine);
    return ServiceProofBody(serviceChallenge_, proof);
}

bool SecretHandshakeService::Proven(const Credential &proof, std::string_view secret)
{
    // One try, whatever it held: a connection that presented a proof is
    // never challenged again.
    const bool first = !std::exchange(proofTried_, true);
    // An empty clientChallenge_ means Challenged never succeeded, so there is nothing this proof
    // could answer. The try counts as used all the same.
    if (!first || proof.kind != CredentialKind::Proof || clientChallenge_.empty())
        return false;
    return SecretMatches(proof.text,
                         SecretProof(secret, ProofSide::Client, mine_, clientChallenge_, serviceChallenge_));
}

// ---- tickets ------------------------------------------------------------------------

TicketAnswer AskMasterAboutTicket(const MasterRequest &request, const std::wstring &ticket,
                                  const std::vector<std::wstring> &ids)
{
    TicketAnswer answer;
    // Without a way to ask, the result is "not answered" rather than "not valid"; Recheck keeps a
    // ticket connection on the former and ends it on the latter.
    if (!request) {
        answer.answered = false;
        return answer;
    }
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("request");
    root.append_attribute("version") = "1";
    root.append_child("ticket").text().set(Utf8(ticket).c_str());
    for (const std::wstring &id : ids) {
        pugi::xml_node item = root.append_child("item");
        // An id containing RT_WALL anywhere is asked about as a wall; every other id goes out as a
        // signal.
        item.append_attribute("type") = id.find(L"RT_WALL") != std::wstring::npos ? "RT_WALL" : "RT_SIGNAL";
        item.append_attribute("oid") = Utf8(id).c_str();
    }
    std::ostringstream body;
    doc.save(body, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    std::wstring reply;
    const std::uint64_t sent = request(static_cast<int>(kPresentCredentialCode), Wide(body.str()), 5000, &reply);
    // The low 32 bits are the status and the high 32 bits the module that set it. Only the low
    // half tells success, since a good result may still carry a module.
    if ((sent & 0xFFFFFFFFu) != 0) {
        // The client library's own results (module 0x50001) say the master
        // was not reached or did not reply, and the master's "send it again
        // later" (0x1022: the service's own account at its request bounds)
        // says nothing of the ticket: neither ends a connection the master
        // vouched for. Any other status is the master's word on the ticket.
        constexpr std::uint64_t kClientLibraryModule = 0x50001;
        constexpr std::uint32_t kMasterRetryLater = 0x1022;
        // With module 0x50001 any status counts as not answered, and so does 0x1022 from any
        // module. Another status, such as 5 from module 0x10001, leaves the ticket answered but
        // not valid.
        answer.answered = (sent >> 32) != kClientLibraryModule && (sent & 0xFFFFFFFFu) != kMasterRetryLater;
        return answer;
    }
    pugi::xml_document replyDoc;
    if (!replyDoc.load_string(Utf8(reply).c_str()))
        return answer;
    const pugi::xml_node response = replyDoc.document_element();
    constexpr unsigned long long kMasterOk = 0x10001ull << 32;
    // A missing or unreadable status becomes all ones, which is not the master's OK, so such a
    // reply cannot validate a ticket.
    if (response.child("status").text().as_ullong(~0ull) != kMasterOk)
        return answer;
    // Missing elements need no tests of their own: pugixml returns empty nodes, and those read as
    // empty text. A reply without a record thus ends at the empty oid below.
    const pugi::xml_node record = response.child("record");
    answer.oid = Wide(record.child("oid").text().get());
    if (answer.oid.empty())
        return answer;
    answer.valid = true;
    answer.name = Wide(record.child("name").text().get());
    // Items under "permission" are rights of the user; the items directly under the record, read
    // next, are the answers for the ids asked about.
    for (pugi::xml_node item = record.child("permission").child("item"); item; item = item.next_sibling("item"))
        answer.permissions.insert(Wide(item.child_value()));
    for (pugi::xml_node item = record.child("item"); item; item = item.next_sibling("item")) {
        const std::wstring oid = Wide(item.attribute("oid").value());
        // Only the exact text "true" grants; a missing attribute or another spelling is stored as
        // false.
        answer.visible[oid] = std::string(item.attribute("visible").value()) == "true";
        answer.controllable[oid] = std::string(item.attribute("control").value()) == "true";
    }
    return answer;
}

// An answer that is not valid holds no right. The administrator, recognised by oid without regard
// to case, holds every right, even an empty one; for others an empty right is refused and the name
// must be in the permissions exactly as written.
bool TicketAnswer::Holds(std::wstring_view right) const
{
    if (!valid)
        return false;
    static constexpr std::wstring_view kAdministrator = L"RT_USER.admin";
    const bool administrator =
        oid.size() == kAdministrator.size() &&
        std::equal(oid.begin(), oid.end(), kAdministrator.begin(), [](wchar_t a, wchar_t b) {
            return std::towlower(static_cast<wint_t>(a)) == std::towlower(static_cast<wint_t>(b));
        });
    return administrator || (!right.empty() && permissions.count(std::wstring(right)) != 0);
}

// ---- what an admitted connection may do ------------------------------------------

void Admission::AdmitSecret()
{
    // Admission happens once, from None: a connection admitted by ticket is not raised to a
    // service, and an ended one does not come back.
    std::lock_guard lk(lock_);
    if (state_ == State::None)
        state_ = State::Secret;
}

// Takes the ticket with the master's answer to it; an answer that is not valid changes nothing.
// `now` starts the age that RecheckDue, Recheck and Authorise measure.
void Admission::AdmitTicket(std::string ticket, TicketAnswer holder, Clock::time_point now)
{
    std::lock_guard lk(lock_);
    if (state_ != State::None || !holder.valid)
        return;
    state_ = State::Ticket;
    ticket_ = std::move(ticket);
    holder_ = std::move(holder);
    checkedAt_ = now;
}

bool Admission::Admitted() const
{
    std::lock_guard lk(lock_);
    return state_ == State::Secret || state_ == State::Ticket;
}

// Due only when strictly older than the age: with an age of 30 seconds, a check made exactly 30
// seconds ago still holds. Connections admitted by the secret are never due.
bool Admission::RecheckDue(Clock::time_point now, std::chrono::milliseconds recheckAge) const
{
    std::lock_guard lk(lock_);
    return state_ == State::Ticket && now - checkedAt_ > recheckAge;
}

bool Admission::BySecret() const
{
    std::lock_guard lk(lock_);
    return state_ == State::Secret;
}

// Returns a copy made under the lock, so the caller can read it while another thread replaces the
// holder.
TicketAnswer Admission::Holder() const
{
    std::lock_guard lk(lock_);
    return holder_;
}

// Decides one request. A connection admitted by the secret is served without asking. For a ticket,
// a null right means the request needs none, and the last answer serves while it is young enough;
// a named right is checked against a fresh answer each time.
Admission::Verdict Admission::Authorise(const wchar_t *right, const TicketCheck &check, Clock::time_point now,
                                        std::chrono::milliseconds recheckAge)
{
    std::string ticket;
    {
        std::lock_guard lk(lock_);
        switch (state_) {
        case State::Secret: return Verdict::Serve; // the system's own services
        case State::None:
        case State::Ended: return Verdict::Ended;
        case State::Ticket: break;
        }
        if (!right && now - checkedAt_ <= recheckAge)
            return Verdict::Serve;
        // Copied so that the lock can be released while `check` runs, which may take a round trip
        // to the master; other threads can use the admission meanwhile.
        ticket = ticket_;
    }
    TicketAnswer fresh = check ? check(ticket) : TicketAnswer{};
    std::lock_guard lk(lock_);
    // The state is tested again because another thread may have ended the connection while the
    // lock was free. Without this a late answer would be stored in an ended admission.
    if (state_ != State::Ticket)
        return Verdict::Ended;
    if (!fresh.valid) {
        state_ = State::Ended;
        holder_ = TicketAnswer{};
        return Verdict::Ended;
    }
    holder_ = std::move(fresh);
    checkedAt_ = now;
    return !right || holder_.Holds(right) ? Verdict::Serve : Verdict::NotAllowed;
}

// The periodic counterpart of Authorise: it asks about the ticket itself and not about a right. It
// does nothing until the last check is older than the age, so it can be called often.
Admission::Verdict Admission::Recheck(const TicketCheck &check, Clock::time_point now,
                                      std::chrono::milliseconds recheckAge)
{
    std::string ticket;
    {
        std::lock_guard lk(lock_);
        switch (state_) {
        case State::Secret: return Verdict::Serve;
        case State::None:
        case State::Ended: return Verdict::Ended;
        case State::Ticket: break;
        }
        if (now - checkedAt_ <= recheckAge)
            return Verdict::Serve;
        ticket = ticket_;
    }
    TicketAnswer fresh = check ? check(ticket) : TicketAnswer{};
    std::lock_guard lk(lock_);
    if (state_ != State::Ticket)
        return Verdict::Ended;
    // Asked: the next re-check is one age later, answered or not.
    checkedAt_ = now;
    if (!fresh.answered)
        return Verdict::Serve; // the last answer holds until the master says otherwise
    // Here the master did answer and no longer vouches for the ticket. The holder is emptied as
    // well, so Holder() shows no rights of an ended connection.
    if (!fresh.valid) {
        state_ = State::Ended;
        holder_ = TicketAnswer{};
        return Verdict::Ended;
    }
    // The answer replaces the old one as a whole, so rights withdrawn since the last check do not
    // linger.
    holder_ = std::move(fresh);
    return Verdict::Serve;
}

namespace {

// A network's share of the total: four flooding networks fill it, and one
// network never holds fewer than one address may.
std::size_t NetworkLimit(std::size_t perAddress, std::size_t total)
{
    // With 32 per address and 1000 in total a network gets 250. With a total of 64 a quarter would
    // be 16, so it gets 32; with a total of 10 it gets 10.
    return std::min(total, std::max(perAddress, total / 4));
}

// What gave way is counted against its network this long.
constexpr std::chrono::seconds kGaveWayKept{60};
// Bounds the memory for give-way counts; at this many networks NoteGaveWayLocked drops one before
// it adds another.
constexpr std::size_t kGaveWayNetworks = 65536;

} // namespace

// Limits of 0 are raised to 1, since Enter gives the newcomer a place in any case.
PendingGate::PendingGate(std::size_t perAddress, std::size_t total)
    : perAddress_(std::max<std::size_t>(perAddress, 1)), total_(std::max<std::size_t>(total, 1))
{
    perNetwork_ = NetworkLimit(perAddress_, total_);
}

// Closes nothing by itself. When the limits are lowered, later calls of Enter push out as many as
// needed, which is why its limit tests are loops. The network's share follows from the other two
// limits and must be recomputed with them.
void PendingGate::SetLimits(std::size_t perAddress, std::size_t total)
{
    std::lock_guard lk(lock_);
    perAddress_ = std::max<std::size_t>(perAddress, 1);
    total_ = std::max<std::size_t>(total, 1);
    perNetwork_ = NetworkLimit(perAddress_, total_);
}

std::size_t PendingGate::PerNetwork() const
{
    std::lock_guard lk(lock_);
    return perNetwork_;
}

// Gives the key under which addresses share a limit: a /24 for IPv4 and a /64 for IPv6. An IPv4
// address written in mapped IPv6 form falls into the same network as its plain form.
std::string PendingGate::NetworkOf(const std::string &address)
{
    in_addr v4{};
    in6_addr v6{};
    unsigned char b[4] = {};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        std::memcpy(b, &v4, 4);
    } else if (::inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
        if (!IN6_IS_ADDR_V4MAPPED(&v6)) {
            // The zeroed lower half makes every address of the /64 produce the same text, however
            // the address was spelled.
            in6_addr prefix{};
            std::memcpy(prefix.s6_addr, v6.s6_addr, 8); // the /64
            char text[INET6_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET6, &prefix, text, sizeof text);
            return std::string(text) + "/64";
        }
        std::memcpy(b, v6.s6_addr + 12, 4);
    } else {
        return address; // no address: a network of its own
    }
    // Every loopback address is this machine: one network, however many of
    // them a local flood takes.
    if (b[0] == 127)
        return "127.0.0.0/8";
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + ".0/24";
}

// Replaces the time source for the give-way counts; with an empty function Enter uses the steady
// clock.
void PendingGate::SetClock(Clock clock)
{
    std::lock_guard lk(lock_);
    clock_ = std::move(clock);
}

bool PendingGate::RefusalWorthLogging()
{
    std::lock_guard lk(lock_);
    // True for the first refusal and then for every 1000th after it: the counter is tested before
    // it is raised, so calls 1, 1001 and 2001 say yes.
    return refusalsLogged_++ % 1000 == 0;
}

// Builds the sort key of an address from what it holds now: the number of places, the oldest place
// and the name. Place numbers only grow, so the first in the set is the oldest. A count of 0 marks
// a key that is not indexed.
PendingGate::Holding PendingGate::AddressHoldingLocked(const std::string &address) const
{
    auto it = byAddress_.find(address);
    if (it == byAddress_.end() || it->second.empty())
        return {0, 0, address};
    return {it->second.size(), *it->second.begin(), address};
}

// The key of a network also carries its give-way count. It is computed from the live maps, so an
// entry in networks_ can be found only while they are unchanged: take the entry out, change the
// maps, then put the new key in.
PendingGate::Holding PendingGate::NetworkHoldingLocked(const std::string &network) const
{
    auto it = byNetwork_.find(network);
    if (it == byNetwork_.end() || it->second.places.empty())
        return {0, 0, network};
    const auto gave = gaveWay_.find(network);
    return {it->second.places.size(), *it->second.places.begin(), network,
            gave == gaveWay_.end() ? 0 : gave->second.count};
}

void PendingGate::NoteGaveWayLocked(const std::string &network, std::chrono::steady_clock::time_point now)
{
    auto gave = gaveWay_.find(network);
    if (gave == gaveWay_.end() && gaveWay_.size() >= kGaveWayNetworks) {
        // Full: the oldest count of a network that holds no place makes
        // room (a flood's networks come and go; one that waits keeps its
        // count). Only when every counted network holds places (a total of
        // more places than networks counted) does the oldest of all.
        const std::string oldest = (roomFrom_.empty() ? *gaveWayByTime_.begin() : *roomFrom_.begin()).second;
        // The name was copied above because this call erases the very entry it came from.
        ForgetGaveWayLocked(oldest);
    }
    // A network that holds places sits in networks_ under a key containing the count about to
    // change, so it must leave the index before and return after.
    const bool indexed = byNetwork_.count(network) != 0;
    if (indexed)
        networks_.erase(NetworkHoldingLocked(network));
    GaveWay &g = gave == gaveWay_.end() ? gaveWay_[network] : gave->second;
    // A new entry has count 0 and is in neither time index. An existing one must be removed under
    // its old time, before `last` is overwritten, or it could not be found again.
    if (g.count != 0) {
        gaveWayByTime_.erase({g.last, network});
        roomFrom_.erase({g.last, network});
    }
    ++g.count;
    g.last = now;
    gaveWayByTime_.insert({g.last, network});
    // A counted network that holds places belongs in networks_, one without any in roomFrom_; the
    // latter is where room is sought first when the table is full.
    if (indexed)
        networks_.insert(NetworkHoldingLocked(network));
    else
        roomFrom_.insert({g.last, network});
}

// Drops a network's count from all the indexes. If the network still holds places it is put back
// into networks_ after the erase, so that its new key carries a count of 0.
void PendingGate::ForgetGaveWayLocked(const std::string &network)
{
    const auto gave = gaveWay_.find(network);
    if (gave == gaveWay_.end())
        return;
    const bool indexed = byNetwork_.count(network) != 0;
    if (indexed)
        networks_.erase(NetworkHoldingLocked(network));
    gaveWayByTime_.erase({gave->second.last, network});
    roomFrom_.erase({gave->second.last, network});
    gaveWay_.erase(gave);
    if (indexed)
        networks_.insert(NetworkHoldingLocked(network));
}

void PendingGate::ForgetOldGiveWaysLocked(std::chrono::steady_clock::time_point now)
{
    // Oldest first: each entry forgets only what is due.
    while (!gaveWayByTime_.empty() && now - gaveWayByTime_.begin()->first >= kGaveWayKept) {
        // A copy, because the call below erases the set entry the name is read from. The time is
        // that of the latest give-way, so a network is forgotten 60 seconds after its last one,
        // not its first.
        const std::string network = gaveWayByTime_.begin()->second;
        ForgetGaveWayLocked(network);
    }
}

// Called when a network gains its first place or loses its last one, so that roomFrom_ lists just
// the counted networks without places. A network without a count needs nothing.
void PendingGate::NoteHoldingLocked(const std::string &network, bool holds)
{
    const auto gave = gaveWay_.find(network);
    if (gave == gaveWay_.end())
        return;
    if (holds)
        roomFrom_.erase({gave->second.last, network});
    else
        roomFrom_.insert({gave->second.last, network});
}

// Takes the address and its network out of the sorted indexes under their present keys. It must
// run before places are added or removed; afterwards the computed keys would differ and the old
// entries would stay behind. IndexLocked puts both back after the change.
void PendingGate::UnindexLocked(const std::string &address, const std::string &network)
{
    auto net = byNetwork_.find(network);
    if (net == byNetwork_.end())
        return;
    if (const Holding held = AddressHoldingLocked(address); held.count != 0)
        net->second.holding.erase(held);
    if (const Holding held = NetworkHoldingLocked(network); held.count != 0)
        networks_.erase(held);
}

void PendingGate::IndexLocked(const std::string &address, const std::string &network)
{
    auto net = byNetwork_.find(network);
    if (net == byNetwork_.end())
        return;
    // The last place is gone: the network's entry goes too, so the map does not grow with each
    // network ever seen, and its give-way count, if any, becomes one that may make room.
    if (net->second.places.empty()) {
        byNetwork_.erase(net);
        NoteHoldingLocked(network, false);
        return;
    }
    if (const Holding held = AddressHoldingLocked(address); held.count != 0)
        net->second.holding.insert(held);
    networks_.insert(NetworkHoldingLocked(network));
}

// Removes a place from all the maps and hands its waiter back, so that the caller can run or
// destroy the callbacks after releasing the lock. A place already gone yields an empty waiter.
PendingGate::Waiter PendingGate::EraseLocked(Place place)
{
    auto it = waiting_.find(place);
    if (it == waiting_.end())
        return {};
    Waiter gone = std::move(it->second);
    waiting_.erase(it);
    UnindexLocked(gone.address, gone.network);
    auto mine = byAddress_.find(gone.address);
    if (mine != byAddress_.end()) {
        mine->second.erase(place);
        if (mine->second.empty())
            byAddress_.erase(mine);
    }
    if (auto net = byNetwork_.find(gone.network); net != byNetwork_.end())
        net->second.places.erase(place);
    IndexLocked(gone.address, gone.network);
    return gone;
}

// Chooses which connection of an address gives way; the address must hold at least one. Normally
// that is the oldest that has presented nothing. With a limit of 32, up to 10 presented ones are
// spared; if 11 are found among those looked at, the oldest of them goes instead.
PendingGate::Place PendingGate::VictimLocked(const std::string &address)
{
    const std::set<Place> &places = byAddress_.at(address);
    // Looking at a bounded number keeps every entry quick whatever the
    // limits are set to; the oldest come first.
    constexpr std::size_t kLooked = 64;
    // A third of the limit: room for ten clients of one address presenting
    // at once (of 32), while two thirds of the places still go by age.
    const std::size_t kept = std::max<std::size_t>(1, perAddress_ / 3);
    Place firstSilent = 0, firstPresented = 0;
    std::size_t presented = 0, looked = 0;
    for (auto it = places.begin(); it != places.end() && looked < kLooked; ++it, ++looked) {
        auto w = waiting_.find(*it);
        // A missing callback counts as not presented. The callback runs with the gate's lock held,
        // so it must be quick and must not call back into the gate.
        const bool hasPresented = w != waiting_.end() && w->second.presented && w->second.presented();
        if (!hasPresented) {
            if (!firstSilent)
                firstSilent = *it;
            continue;
        }
        if (!firstPresented)
            firstPresented = *it;
        ++presented;
    }
    // Heads sent and left unfinished cannot hold the address: past a few,
    // the longest-presented goes before the connections still to present.
    if (presented > kept || !firstSilent)
        return firstPresented ? firstPresented : *places.begin();
    return firstSilent;
}

// The network must hold a place. While one of its addresses holds several, the address holding
// most gives one up by the rules of VictimLocked.
PendingGate::Place PendingGate::NetworkVictimLocked(const std::string &network)
{
    const Network &net = byNetwork_.at(network);
    const Holding &most = *net.holding.begin();
    if (most.count > 1)
        return VictimLocked(most.name);
    // Each address holds one (a flood of many addresses): the longest
    // waiting of the network that has not presented, as within an address,
    // so that a client of the flood's network whose head came is checked.
    constexpr std::size_t kLooked = 64;
    std::size_t looked = 0;
    for (auto it = net.places.begin(); it != net.places.end() && looked < kLooked; ++it, ++looked) {
        auto w = waiting_.find(*it);
        if (w == waiting_.end() || !w->second.presented || !w->second.presented())
            return *it;
    }
    // All those looked at have presented, so plain age decides.
    return *net.places.begin();
}

// The newcomer always gets a place; whoever exceeds a limit is pushed out for it. The limits are
// applied from the narrowest to the widest, so the cost falls first on the address, then on its
// network, then on the network holding most. The returned number is what Leave needs.
PendingGate::Place PendingGate::Enter(const std::string &address, GiveWay giveWay, Presented presented)
{
    std::vector<Waiter> pushedOut;
    Place place = 0;
    std::string network = NetworkOf(address);
    {
        std::lock_guard lk(lock_);
        const auto now = clock_ ? clock_() : std::chrono::steady_clock::now();
        ForgetOldGiveWaysLocked(now);
        const auto pushOut = [&](Place victim) {
            // Erased first and counted second: NoteGaveWayLocked has to see whether the network
            // still holds places after the loss.
            pushedOut.push_back(EraseLocked(victim));
            if (!pushedOut.back().network.empty())
                NoteGaveWayLocked(pushedOut.back().network, now);
        };
        // The address's own first: a flood from one address pushes out only
        // its own connections while the total has room.
        while (byAddress_.count(address) && byAddress_[address].size() >= perAddress_)
            pushOut(VictimLocked(address));
        // Then its network's, of the address holding most there: many
        // addresses of one network give way among themselves.
        while (byNetwork_.count(network) && byNetwork_[network].places.size() >= perNetwork_)
            pushOut(NetworkVictimLocked(network));
        // Then the network holding most and, of those holding as many, the
        // one whose connections gave way most lately: networks that flood
        // push out their own before a client of a network holding few, and
        // one that reopens what was closed before one that waits.
        while (!waiting_.empty() && waiting_.size() >= total_)
            pushOut(NetworkVictimLocked(networks_.begin()->name));
        // Numbers rise and are not reused, so the order of the sets is the order of arrival.
        place = next_++;
        // The address or network may already be indexed with its old counts, and those entries
        // must go before the new place is added.
        UnindexLocked(address, network);
        waiting_.emplace(place, Waiter{address, network, std::move(giveWay), std::move(presented)});
        byAddress_[address].insert(place);
        // Asked before the next line creates the network's entry; afterwards a first place could
        // not be told from a later one.
        if (!byNetwork_.count(network))
            NoteHoldingLocked(network, true);
        byNetwork_[network].places.insert(place);
        IndexLocked(address, network);
    }
    // Run after the lock is released, so a callback may close its connection and call Leave
    // without blocking on this gate.
    for (Waiter &w : pushedOut)
        if (w.giveWay)
            w.giveWay();
    return place;
}

// Harmless for a place that was already pushed out: nothing is found and nothing changes, so a
// connection can always call it when it ends.
void PendingGate::Leave(Place place)
{
    Waiter dropped;
    {
        std::lock_guard lk(lock_);
        dropped = EraseLocked(place);
    }
    // Destroyed outside the lock: it may hold the last reference on its connection.
}

std::size_t PendingGate::Waiting() const
{
    std::lock_guard lk(lock_);
    return waiting_.size();
}

std::size_t PendingGate::WaitingFrom(const std::string &address) const
{
    std::lock_guard lk(lock_);
    auto it = byAddress_.find(address);
    return it == byAddress_.end() ? 0 : it->second.size();
}

// Takes an address, not a network name, and counts all the places of the network that address
// belongs to.
std::size_t PendingGate::WaitingFromNetwork(const std::string &address) const
{
    const std::string network = NetworkOf(address);
    std::lock_guard lk(lock_);
    auto it = byNetwork_.find(network);
    return it == byNetwork_.end() ? 0 : it->second.places.size();
}

// Shortens the time a connection may wait as the gate fills beyond half. With 10 seconds and a
// total of 100, up to 50 waiting get the full time, 75 get 5 seconds, and 100 get the floor of 1
// second. A full time already below 1 second is not shortened.
std::chrono::milliseconds PendingGate::WaitNow(std::chrono::milliseconds full) const
{
    std::size_t waiting = 0, total = 0;
    {
        // Both numbers are read under one lock, so they belong to the same moment.
        std::lock_guard lk(lock_);
        waiting = waiting_.size();
        total = total_;
    }
    if (waiting * 2 <= total)
        return full;
    const auto shortest = std::min(full, std::max(full / 10, std::chrono::milliseconds(1000)));
    // More may be waiting than the total after SetLimits lowered it; the unsigned difference would
    // then wrap to a huge number.
    const std::size_t room = waiting >= total ? 0 : total - waiting; // below half of the total
    const auto scaled = std::chrono::milliseconds(full.count() * static_cast<long long>(room * 2) /
                                                  static_cast<long long>(total));
    return std::max(shortest, scaled);
}

// ---- the services' shared secret ----------------------------------------------------

SecretSource LoadServiceSecret(const std::wstring &folder, std::string &secret, std::string *error)
{
    secret.clear();
    std::string why;
    switch (configitems::ReadSecretItemAt(SettingsPath(folder), kServiceSecretItem, KeyPath(folder), secret, &why)) {
    case configitems::SecretItem::Decrypted: return SecretSource::Stored;
    case configitems::SecretItem::Plain: return SecretSource::Clear;
    // A secret that is there but cannot be read is not replaced: a new one would no longer match
    // what the other services hold.
    case configitems::SecretItem::Failed:
        secret.clear();
        if (error)
            *error = why;
        return SecretSource::Unavailable;
    case configitems::SecretItem::Missing: break;
    }
    const std::optional<std::string> made = NewSecret();
    auto box = plexa::os::SecretBox::Open(std::filesystem::path(Utf8(KeyPath(folder))), &why);
    if (!made || !box) {
        if (error)
            *error = made ? why : "no random bytes for a new secret";
        return SecretSource::Unavailable;
    }
    const std::string stored = box->Protect(*made);
    bool kept = false; // another service stored one in the meantime
    const std::string key = Utf8(kServiceSecretItem);
    // The callback works on the file's content at the time of the update, so the look for an
    // existing secret is repeated there. Returning no value leaves the file as it is. Mode 0600
    // lets only the owner read and write it.
    const bool written = plexa::os::UpdateFileAtomic(
        std::filesystem::path(Utf8(SettingsPath(folder))),
        [&](const std::string &old) -> std::optional<std::string> {
            pugi::xml_document doc;
            const pugi::xml_parse_result r = doc.load_buffer(old.data(), old.size(), pugi::parse_full);
            // A file without any element, such as an empty one, is accepted and gets its first
            // item below. Parsing in full keeps comments and the declaration when the document is
            // saved again.
            if (r.status != pugi::status_ok && r.status != pugi::status_no_document_element)
                return std::nullopt; // a broken file is left for its owner to mend
            if (pugi::xml_node top = doc.document_element(); top && std::string(top.name()) != configitems::kDefaultRoot)
                return std::nullopt;
            pugi::xml_node item = configitems::FindConfigItem(doc, kServiceSecretItem);
            // An item with a value means another service was first. An item whose value is empty
            // is filled in rather than duplicated.
            if (item && item.attribute("value").value()[0] != '\0') {
                kept = true;
                return std::nullopt;
            }
            if (!item) {
                item = configitems::AppendConfigItem(doc);
                item.append_attribute("oid").set_value(key.c_str());
            }
            pugi::xml_attribute value = item.attribute("value");
            if (!value)
                value = item.append_attribute("value");
            value.set_value(stored.c_str());
            std::ostringstream out;
            doc.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
            return out.str();
        },
        &why, 0600);
    // Must be tested before `written`: giving way to the other service's secret wrote nothing
    // either, but it is no failure.
    if (kept) {
        // Read again: the one stored first is the site's.
        return LoadServiceSecret(folder, secret, error);
    }
    if (!written) {
        if (error)
            *error = "the settings file cannot be written: " + why;
        return SecretSource::Unavailable;
    }
    // Handed out only after the file was written, so no service goes on with a secret the others
    // cannot read.
    secret = *made;
    return SecretSource::Generated;
}

// Only reads: unlike LoadServiceSecret it never creates a secret. A missing one and one that
// cannot be decrypted both give an empty string, which the handshake refuses to work with.
std::string ReadServiceSecret(const std::wstring &folder)
{
    std::string secret;
    switch (configitems::ReadSecretItemAt(SettingsPath(folder), kServiceSecretItem, KeyPath(folder), secret)) {
    case configitems::SecretItem::Decrypted:
    case configitems::SecretItem::Plain: return secret;
    default: return {};
    }
}

} // namespace serviceauth
