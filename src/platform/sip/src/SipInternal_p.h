// Private declarations shared by the sources of plexa_sip.
#pragma once

#include <plexa_sip/SipAgent.h>

#include <osip2/osip.h>
#include <osip2/osip_dialog.h>
#include <osip2/osip_time.h>
#include <osipparser2/osip_parser.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace psip {

// Parses only the header block of a datagram (its body ignored), so that a
// request whose body does not fit can still be answered.
int ParseHeadersOnly(const char *bytes, std::size_t length, osip_message_t **out);

namespace detail {
// How many final answers the context keeps for retransmissions at most (the
// oldest goes first).
constexpr std::size_t kMaxCompletedAnswers = 100000;
// How many refusals of INVITEs it keeps at most, apart from the others. An
// INVITE's refusal is kept until its lifetime ends, since a peer that never
// sends the ACK (a flood of INVITEs) confirms nothing: 3,000 of them a round
// kept some 2 MiB more every round. One pushed out is refused again, with
// the same bytes, if its INVITE comes again.
constexpr std::size_t kMaxKeptInviteRefusals = 1024;

// The final answers kept for retransmissions, by request key, oldest first.
// Every request a busy server answers adds one and, once the bound is
// reached, pushes out the oldest, and every request is looked up first: a
// node-based map spent most of that in cache misses on its scattered nodes.
// Here the entries sit in arrival order and an open-addressing index of
// small slots (a 32-bit fingerprint and the entry's number) finds them, so a
// look-up of a key not kept reads one slot run and no entry.
class CompletedAnswers {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    explicit CompletedAnswers(std::size_t bound) : bound_(bound) {}

    // The answer kept for the key, or null.
    const std::string *Find(const std::string &key) const;
    // Keeps the answer unless the key already has one (that one stays); the
    // oldest goes first when the bound is reached.
    void Add(std::string key, std::string answer, TimePoint at);
    // Drops the entries kept since before `limit`, oldest first.
    void DropOlderThan(TimePoint limit);
    std::size_t Size() const { return entries_.size(); }

private:
    struct Entry {
        TimePoint at;
        std::uint32_t fingerprint;
        std::string key;
        std::string answer;
    };
    struct Slot {
        std::uint32_t fingerprint = 0;
        std::uint32_t number = 0; // the entry's number (first_ + its place)
        bool used = false;
    };
    static std::uint32_t Fingerprint(const std::string &key);
    // The slot holding the key's entry, or the empty slot that ends its run.
    std::size_t Probe(const std::string &key, std::uint32_t fingerprint) const;
    void EraseSlotOf(std::uint32_t fingerprint, std::uint32_t number);
    void Grow();
    void PopOldest();

    std::size_t bound_;
    std::deque<Entry> entries_; // oldest first
    std::uint32_t first_ = 0;   // the number of entries_.front(); numbers wrap
    std::vector<Slot> slots_;   // a power of two, at most half used
};
std::string Str(const char *text);
std::string Unquote(const char *text);
void EnsureParserReady();
// The header block's lines as the parser reads them (ended by CR, LF or
// CRLF, continuation lines joined to their header).
std::vector<std::string> HeaderLines(std::string_view headers);
long DeclaredContentLength(std::string_view headers);
// Whether any Content-Type of the header block (or its compact "c") is of
// type multipart.
bool DeclaresMultipart(std::string_view headers);
// Both answers of a header block at once: what DeclaredContentLength and
// DeclaresMultipart give, read without copying the block's lines.
struct HeaderFacts {
    long contentLength = -1;
    bool multipart = false;
};
HeaderFacts ReadHeaderFacts(std::string_view headers);
} // namespace detail

} // namespace psip
