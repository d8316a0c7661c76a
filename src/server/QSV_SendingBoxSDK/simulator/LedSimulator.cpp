// The sending-box simulator (see LedSimulator.h).
#include "LedSimulator.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace ledsim {

// One simulated box, held by shared_ptr so its accept thread, its connection threads and the test
// calls can all use it. The address and port are set before the device joins the list; the
// changing state below is read and written under the simulator's lock.
struct LedSimulator::Device {
    DeviceConfig config;
    vasync::BlockingTcpListener listener;
    std::uint16_t port = 0;
    Faults faults;
    // Keyed by query code. Both the tests and the settings a client sends write here, so a later
    // read returns whichever came last.
    std::map<std::uint16_t, Bytes> queries; // data after status and length
    std::map<std::uint32_t, Bytes> walls;
    std::vector<std::uint32_t> openWalls;
    std::map<std::uint64_t, std::map<std::uint16_t, Bytes>> cards; // card -> read -> data
    // kAnyCard and kAnyChannel in a pair match every card or every channel.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> refusals; // (card, channel)
    std::map<std::uint32_t, std::uint32_t> switches;               // switch -> state
    std::map<std::uint32_t, Bytes> timers;                          // id -> 36-byte record
    std::map<std::uint32_t, std::vector<Bytes>> wallCards;          // wall -> 64-byte cards
    int accepted = 0;
    bool refused = false;
    int answered = 0; // requests answered since the faults were set
};

namespace {

// Upper bound for the length a client announces (1,048,576 bytes), checked before the body is
// allocated.
constexpr std::size_t kMaxRequest = 1 << 20;

// Which query a setting changes, and how many leading body bytes (identity,
// sender target, selector) are not part of the stored data.
struct SettingEffect {
    std::uint16_t setting;
    std::uint16_t query;
    // Example: setting 105 skips 40 bytes, so a 45-byte payload leaves 5 bytes stored under query
    // 308, and the next read of 308 returns those 5.
    std::size_t skip;
};
// Settings 200 and 203 also count as card commands. What they store here is device-wide; for a 500
// read, AnswerCards then puts the card's own data in its place if it has any.
constexpr SettingEffect kSimEffects[] = {
    {105, 308, 40}, {115, 318, 40}, {104, 307, 40}, {113, 305, 40}, {112, 317, 40}, {111, 316, 40},
    {108, 314, 44}, {106, 309, 44}, {203, 503, 44}, {200, 500, 52}, {101, 306, 44}, {107, 312, 40},
};

// Which read each card setting answers; the stored data starts after the
// sender target and card id (52 bytes).
struct CardEffect {
    std::uint16_t setting;
    std::uint16_t query;
};
// The distance between setting and read varies (200 to 500, but 209 to 508 and 212 to 515), so the
// pairs have to be listed rather than computed.
constexpr CardEffect kSimCardEffects[] = {
    {200, 500}, {201, 501}, {205, 505}, {206, 506}, {209, 508}, {212, 515}, {213, 512}, {214, 513}, {215, 514},
};
// 40 bytes, then the channel at 40 (4 bytes) and the card id at 44 (8 bytes): 40 + 4 + 8 = 52.
constexpr std::size_t kCardTarget = 52;

bool IsCardCommand(std::uint16_t code) { return (code >= 200 && code <= 217) || (code >= 500 && code <= 515); }

// Little-endian read that takes bytes past the end as 0, so a payload of only 44 bytes gives card
// 0 instead of reading outside the buffer.
std::uint64_t SimU64(const Bytes &b, std::size_t at)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | (at + i < b.size() ? b[at + i] : 0);
    return v;
}

// Queries have a reply code of their own, for example 10 gives 710, 308 gives 728 and 610 gives
// 1030. Everything else is acknowledged with 700, which Answer also uses to tell that a code is
// not a query.
std::uint16_t ReplyCodeOf(std::uint16_t code)
{
    if (code >= 10 && code <= 12)
        return static_cast<std::uint16_t>(code + 700);
    if ((code >= 300 && code <= 319) || (code >= 450 && code <= 454) || (code >= 500 && code <= 515) ||
        (code >= 610 && code <= 616))
        return static_cast<std::uint16_t>(code + 420);
    return 700;
}

// Reads exactly `size` bytes, waiting in short slices while idle so a stop is seen.
bool SimRead(vasync::BlockingTcpSocket &socket, std::uint8_t *data, std::size_t size, const std::atomic<bool> &stop,
             bool idleAllowed)
{
    std::size_t got = 0;
    while (got < size) {
        if (stop)
            return false;
        // Between frames the wait is 50 ms, so the stop flag is looked at often. Once part of a
        // frame has arrived, or while a body is read, it is 2000 ms.
        bool failed = false;
        got += socket.ReceiveExact(data + got, size - got, idleAllowed && got == 0 ? 50 : 2000, failed);
        // A timeout is forgiven only while idle with no byte received. In the middle of a frame it
        // ends the connection, because the stream could no longer be split into frames.
        if (failed && !(socket.LastError() == ETIMEDOUT && idleAllowed && got == 0))
            return false;
    }
    return true;
}

} // namespace

LedSimulator::LedSimulator() = default;
// The threads capture this object, so they must be joined before its members go away.
LedSimulator::~LedSimulator() { Stop(); }

// ---------------------------------------------------------------- frame helpers

void LedSimulator::PutU32(Bytes &b, std::uint32_t v)
{
    // Lowest byte first, whatever the host's byte order: 0x500000 becomes 00 00 50 00.
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void LedSimulator::PutU16(Bytes &b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Writes exactly `width` bytes: "FPGA1" in 8 gives five letters and three zeros. Longer text is
// cut, and text that fills the field has no terminating zero.
void LedSimulator::PutText(Bytes &b, const std::string &text, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i)
        b.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

// A field that does not fit wholly in the buffer reads as 0, so callers may pass payloads that are
// too short.
std::uint32_t LedSimulator::U32(const Bytes &b, std::size_t at)
{
    if (at + 4 > b.size())
        return 0;
    // The top byte is widened to unsigned first, since a value of 0x80 or more shifted by 24 would
    // reach the sign bit of an int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::uint16_t LedSimulator::U16(const Bytes &b, std::size_t at)
{
    if (at + 2 > b.size())
        return 0;
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// Layout: sequence at 0, kind at 4, length at 6, code at 10, status at 12, data length at 16, data
// from 20. SearchLoop patches the field at 16, so the two must change together.
Bytes LedSimulator::ReplyFrame(std::uint32_t sequence, std::uint16_t code, std::uint32_t status, const Bytes &data)
{
    Bytes f;
    PutU32(f, sequence);
    PutU16(f, 2);
    // The length counts what follows it: code, status and data length (2 + 4 + 4 = 10) plus the
    // data. Four data bytes give 14 here and a frame of 24 bytes.
    PutU32(f, static_cast<std::uint32_t>(10 + data.size()));
    PutU16(f, code);
    PutU32(f, status);
    PutU32(f, static_cast<std::uint32_t>(data.size()));
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

// The record is 188 bytes for every kind: 4 + 40 + 8 + 40 + 4 * 24. The id goes into the first
// text field for kind 1 and the second for kind 3; the unused field is still written, as zeros, to
// keep the offsets fixed.
Bytes LedSimulator::SearchRecord(const DeviceConfig &c)
{
    Bytes r;
    PutU32(r, static_cast<std::uint32_t>(c.kind));
    PutText(r, c.kind == 1 ? c.id : "", 40);
    for (int i = 0; i < 8; ++i)
        r.push_back(static_cast<std::uint8_t>(c.value8 >> (8 * i)));
    PutText(r, c.kind == 3 ? c.id : "", 40);
    PutText(r, c.mac, 24);
    PutText(r, c.ip, 24);
    PutText(r, c.mask, 24);
    PutText(r, c.gateway, 24);
    return r;
}

// ---------------------------------------------------------------- devices

bool LedSimulator::AddDevice(const DeviceConfig &config)
{
    auto device = std::make_shared<Device>();
    device->config = config;
    // On failure nothing has been added yet, so the simulator is unchanged.
    if (!device->listener.Listen(config.ip, config.tcpPort))
        return false;
    // The port really in use, kept so that TcpPort can report it and Refuse can reopen the same
    // one.
    device->port = device->listener.LocalPort();
    // A version to answer until the test sets another.
    Bytes version;
    for (const char *t : {"SIM", "PCB1", "PCBA1", "FPGA1", "SW1"})
        PutText(version, t, 8);
    // Kind 3 answers its version under code 12, other kinds under 10. The data is five fields of 8
    // bytes, 40 in all.
    device->queries[static_cast<std::uint16_t>(config.kind == 3 ? 12 : 10)] = version;
    Bytes type;
    PutU32(type, 1); // a main box
    device->queries[317] = type;
    {
        std::lock_guard lock(mu_);
        devices_.push_back(device);
        // The thread gets its own reference to the device. It is registered under the lock because
        // Stop swaps the thread list out under the same lock.
        threads_.emplace_back([this, device] { AcceptLoop(device); });
    }
    return true;
}

// Takes the lock itself, so callers call it first and lock afterwards. If two devices share an
// address, the first one added is found.
std::shared_ptr<LedSimulator::Device> LedSimulator::Find(const std::string &ip) const
{
    std::lock_guard lock(mu_);
    for (const auto &d : devices_)
        if (d->config.ip == ip)
            return d;
    return nullptr;
}

std::uint16_t LedSimulator::TcpPort(const std::string &ip) const
{
    auto d = Find(ip);
    return d ? d->port : 0;
}

void LedSimulator::SetFaults(const std::string &ip, const Faults &faults)
{
    if (auto d = Find(ip)) {
        std::lock_guard lock(mu_);
        d->faults = faults;
        // Restarts the count, so answerFirst is measured from this call: with 2, the next two
        // requests are answered and later ones are not.
        d->answered = 0;
    }
}

void LedSimulator::SetQueryData(const std::string &ip, std::uint16_t code, const Bytes &data)
{
    if (auto d = Find(ip)) {
        std::lock_guard lock(mu_);
        // Seen by clients only for codes that have their own reply code. Code 300 is the
        // exception, as its answer is built from the stored walls.
        d->queries[code] = data;
    }
}

// An unknown device and a code without data both give an empty result.
Bytes LedSimulator::QueryData(const std::string &ip, std::uint16_t code) const
{
    auto d = Find(ip);
    std::lock_guard lock(mu_);
    if (!d)
        return {};
    auto it = d->queries.find(code);
    return it == d->queries.end() ? Bytes{} : it->second;
}

bool LedSimulator::Refuse(const std::string &ip, bool refuse)
{
    auto d = Find(ip);
    if (!d)
        return false;
    std::lock_guard lock(mu_);
    d->refused = refuse;
    if (refuse) {
        // Only new connections are turned away; those already being served go on.
        d->listener.Close();
        return true;
    }
    // Listening again happens on the caller's thread, so in its namespace.
    return d->listener.IsOpen() || d->listener.Listen(d->config.ip, d->port);
}

// Changes the announced data length of UDP search replies, not the number of bytes sent.
void LedSimulator::SetSearchLengthDelta(int delta)
{
    std::lock_guard lock(mu_);
    searchLengthDelta_ = delta;
}

void LedSimulator::SetUnionReply(const Bytes &data)
{
    std::lock_guard lock(mu_);
    unionReply_ = data;
}

void LedSimulator::AddCard(const std::string &ip, std::uint64_t card)
{
    if (auto d = Find(ip)) {
        std::lock_guard lock(mu_);
        // A card answers its reads from the start, as a real one does: lit
        // at full brightness (100), showing the normal picture (0).
        auto &reads = d->cards[card];
        // emplace keeps a value that is already there, so adding a card again does not reset what
        // was set on it.
        reads.emplace(501, Bytes{100, 0});
        reads.emplace(506, Bytes{0, 0, 0, 0});
    }
}

// Also creates the card if it was not added before, in which case it has no default reads.
void LedSimulator::SetCardData(const std::string &ip, std::uint64_t card, std::uint16_t code, const Bytes &data)
{
    if (auto d = Find(ip)) {
        std::lock_guard lock(mu_);
        d->cards[card][code] = data;
    }
}

Bytes LedSimulator::CardData(const std::string &ip, std::uint64_t card, std::uint16_t code) const
{
    auto d = Find(ip);
    std::lock_guard lock(mu_);
    if (!d)
        return {};
    auto c = d->cards.find(card);
    if (c == d->cards.end())
        return {};
    auto it = c->second.find(code);
    return it == c->second.end() ? Bytes{} : it->second;
}

void LedSimulator::RefuseCard(const std::string &ip, std::uint64_t card, std::uint32_t channel)
{
    if (auto d = Find(ip)) {
        std::lock_guard lock(mu_);
        // Rules add up, and one match is enough to refuse a request.
        d->refusals.emplace_back(card, channel);
    }
}

std::map<std::uint32_t, std::uint32_t> LedSimulator::SwitchStates(const std::string &ip) const
{
    auto d = Find(ip);
    std::lock_guard lock(mu_);
    return d ? d->switches : std::map<std::uint32_t, std::uint32_t>{};
}

std::vector<std::uint32_t> LedSimulator::TimerIds(const std::string &ip) const
{
    auto d = Find(ip);
    std::lock_guard lock(mu_);
    std::vector<std::uint32_t> out;
    if (d)
        for (const auto &[id, record] : d->timers)
            out.push_back(id);
    return out;
}

std::map<std::uint32_t, Bytes> LedSimulator::Walls(const std::string &ip) const
{
    auto d = Find(ip);
    std::lock_guard lock(mu_);
    return d ? d->walls : std::map<std::uint32_t, Bytes>{};
}

int LedSimulator::Accepted(const std::string &ip) const
{
    auto d = Find(ip);
    std::lock_guard lock(mu_);
    return d ? d->accepted : 0;
}

// Counts connections since the device was added, not since the call. An unknown address returns
// false at once, a timeout returns false after the wait.
bool LedSimulator::WaitForAccepted(const std::string &ip, int count, int timeoutMs) const
{
    auto d = Find(ip);
    if (!d)
        return false;
    std::unique_lock lock(mu_);
    return logCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return d->accepted >= count; });
}

// ---------------------------------------------------------------- log

void LedSimulator::Log(const Frame &frame)
{
    std::lock_guard lock(mu_);
    log_.push_back(frame);
    // Frame waiters and connection waiters share this condition variable, so all are woken and
    // each checks its own condition.
    logCv_.notify_all();
}

std::vector<Frame> LedSimulator::Frames() const
{
    std::lock_guard lock(mu_);
    return log_;
}

std::vector<Frame> LedSimulator::FramesWithCode(std::uint16_t code) const
{
    std::vector<Frame> out;
    for (const auto &f : Frames())
        if (f.code == code)
            out.push_back(f);
    return out;
}

// Counts the frames now in the log, so ClearLog and TakeFrames start the count afresh.
bool LedSimulator::WaitForFrames(std::size_t count, int timeoutMs) const
{
    std::unique_lock lock(mu_);
    return logCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return log_.size() >= count; });
}

void LedSimulator::ClearLog()
{
    std::lock_guard lock(mu_);
    log_.clear();
}

std::vector<Frame> LedSimulator::TakeFrames()
{
    std::lock_guard lock(mu_);
    std::vector<Frame> out;
    // Taking and emptying happen under one lock. With Frames followed by ClearLog, a frame logged
    // in between would be lost.
    out.swap(log_);
    return out;
}

// ---------------------------------------------------------------- TCP

void LedSimulator::AcceptLoop(const std::shared_ptr<Device> &device)
{
    while (!stopping_) {
        bool listening = false;
        {
            std::lock_guard lock(mu_);
            listening = device->listener.IsOpen() && !device->refused;
        }
        if (!listening) {
            // While refusing, the loop stays alive and polls, so Refuse can turn the device on
            // again without a new thread.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        auto socket = std::make_shared<vasync::BlockingTcpSocket>();
        if (!device->listener.Accept(*socket, 50))
            continue;
        std::lock_guard lock(mu_);
        ++device->accepted;
        logCv_.notify_all();
        // This adds to the thread list from a thread that is itself in it, which is why Stop has
        // to collect threads more than once.
        threads_.emplace_back([this, device, socket] { Serve(device, socket); });
    }
}

void LedSimulator::Serve(const std::shared_ptr<Device> &device, std::shared_ptr<vasync::BlockingTcpSocket> socket)
{
    while (!stopping_) {
        std::uint8_t head[10];
        // The head is sequence (4), kind (2) and length of the rest (4). Waiting here may last as
        // long as the client keeps the connection idle.
        if (!SimRead(*socket, head, sizeof head, stopping_, true))
            return;
        const Bytes h(head, head + 10);
        const std::uint32_t rest = U32(h, 6);
        // The body needs at least 10 bytes, as the payload is taken from offset 10 below. A length
        // out of range ends the connection without a reply.
        if (rest < 10 || rest > kMaxRequest)
            return;
        Bytes body(rest);
        if (!SimRead(*socket, body.data(), rest, stopping_, false))
            return;
        Frame f;
        f.device = device->config.ip;
        f.sequence = U32(h, 0);
        f.kind = U16(h, 4);
        f.code = U16(body, 0);
        f.payload.assign(body.begin() + 10, body.end());
        // Logged before answering, so requests that get no reply are in the log too, and a client
        // holding its reply can count on finding its frame there.
        Log(f);
        Answer(*device, *socket, f);
        // Answer may have closed the socket for the dropConnection fault.
        if (!socket->IsOpen())
            return;
    }
}

// Card commands (under the simulator's lock): settings stored per card,
// reads answered from the card, refusals per card and channel.
void LedSimulator::AnswerCards(Device &device, const Frame &request, Bytes &data, bool &refused)
{
    const std::uint16_t code = request.code;
    // 44 bytes are the least that hold the channel at offset 40.
    if (!IsCardCommand(code) || request.payload.size() < 44)
        return;
    const std::uint32_t channel = U32(request.payload, 40);
    // Colour temperature and gamma carry no card id.
    const bool hasCard = code != 203 && code != 210 && code != 211 && code != 503 && code != 509;
    // Commands without a card id count as kAnyCard, so a refusal set for one particular card does
    // not touch them.
    const std::uint64_t card = hasCard ? SimU64(request.payload, 44) : kAnyCard;
    for (const auto &[c, ch] : device.refusals)
        if ((c == kAnyCard || c == card) && (ch == kAnyChannel || ch == channel))
            refused = true;
    if (refused || !hasCard || request.payload.size() < kCardTarget)
        return;
    for (const auto &e : kSimCardEffects) {
        if (e.setting != code)
            continue;
        const Bytes stored(request.payload.begin() + kCardTarget, request.payload.end());
        // An id of all ones addresses every card known at this moment. Cards added later do not
        // get the value.
        if (card == ~0ull)
            for (auto &[id, reads] : device.cards)
                reads[e.query] = stored;
        device.cards[card][e.query] = stored;
    }
    // Only read codes are keys here, so this fills the reply for reads. It replaces device-wide
    // data Answer may have put in `data`.
    if (auto c = device.cards.find(card); c != device.cards.end())
        if (auto it = c->second.find(code); it != c->second.end())
            data = it->second;
}

// Multifunction-card state and a sender's wall-card lists.
void LedSimulator::AnswerMfCard(Device &device, const Frame &request, Bytes &data)
{
    const Bytes &p = request.payload;
    switch (request.code) {
    case 51: // switch state
        if (p.size() >= 48)
            device.switches[U32(p, 40)] = U32(p, 44);
        break;
    case 452:
        if (p.size() >= 44) {
            data.clear();
            // A switch that was never set reads as 0, and reading it creates its entry, which
            // SwitchStates then lists.
            PutU32(data, device.switches[U32(p, 40)]);
        }
        break;
    case 52: // timer
        // The 36-byte record (offsets 40 to 76) begins with the timer id, so setting the same id
        // again replaces the record.
        if (p.size() >= 76)
            device.timers[U32(p, 40)] = Bytes(p.begin() + 40, p.begin() + 76);
        break;
    case 53:
        if (p.size() >= 44)
            device.timers.erase(U32(p, 40));
        break;
    case 453:
        // Without timers `data` keeps what the test stored for this query, if anything.
        if (!device.timers.empty()) {
            data.clear();
            PutU32(data, static_cast<std::uint32_t>(device.timers.size()));
            for (const auto &[id, record] : device.timers)
                data.insert(data.end(), record.begin(), record.end());
        }
        break;
    case 28:
    case 29:
        if (p.size() >= 12) {
            auto &list = device.wallCards[U32(p, 0)];
            // Cards start at 12 and take 64 bytes each: a payload of 140 bytes holds two. An
            // incomplete card at the end is ignored.
            for (std::size_t at = 12; at + 64 <= p.size(); at += 64) {
                const Bytes card(p.begin() + static_cast<std::ptrdiff_t>(at), p.begin() + static_cast<std::ptrdiff_t>(at + 64));
                auto found = std::find(list.begin(), list.end(), card);
                // Cards are compared over all 64 bytes. Adding one that is present or removing one
                // that is absent changes nothing.
                if (request.code == 28 && found == list.end())
                    list.push_back(card);
                else if (request.code == 29 && found != list.end())
                    list.erase(found);
            }
        }
        break;
    case 319:
        if (p.size() >= 4) {
            // A wall whose cards were all removed still answers, with a count of 0; a wall never
            // named in 28 or 29 leaves `data` as it was.
            if (auto it = device.wallCards.find(U32(p, 0)); it != device.wallCards.end()) {
                data.clear();
                PutU32(data, it->first);
                PutU32(data, static_cast<std::uint32_t>(it->second.size()));
                for (const auto &card : it->second)
                    data.insert(data.end(), card.begin(), card.end());
            }
        }
        break;
    case 40: // monitoring option
        if (p.size() >= 44)
            device.queries[610] = Bytes(p.begin() + 40, p.begin() + 44);
        break;
    default:
        break;
    }
}

// Works in two stages: state is changed and the reply data gathered under the lock, then the
// faults are played out and the reply sent without it, so a slow device does not hold up the
// others.
void LedSimulator::Answer(Device &device, vasync::BlockingTcpSocket &socket, const Frame &request)
{
    Faults faults;
    Bytes data;
    bool refused = false;
    const std::uint16_t code = request.code;
    {
        std::lock_guard lock(mu_);
        faults = device.faults;
        // A negative answerFirst turns this off and 0 silences the device from the first request.
        // A silenced request changes no state either.
        if (faults.answerFirst >= 0 && device.answered >= faults.answerFirst)
            return; // fallen silent: taken, never answered
        ++device.answered;
        for (const auto &e : kSimEffects)
            if (e.setting == code && request.payload.size() >= e.skip)
                device.queries[e.query].assign(request.payload.begin() + static_cast<std::ptrdiff_t>(e.skip),
                                               request.payload.end());
        if (code == 103) { // union as sent (48-byte entries) -> as read (72 bytes, address empty)
            Bytes list;
            const std::uint32_t count = U32(request.payload, 0);
            PutU32(list, count);
            // Each entry grows from 48 to 72 bytes: 40 copied, 24 zeros, 8 copied. Two entries
            // turn a 100-byte payload into 148 bytes. The loop also stops at the payload's end, so
            // a count that is too high cannot read past it.
            for (std::uint32_t i = 0; i < count && 4 + (i + 1) * 48 <= request.payload.size(); ++i) {
                const auto at = request.payload.begin() + 4 + i * 48;
                list.insert(list.end(), at, at + 40);
                list.insert(list.end(), 24, 0);
                list.insert(list.end(), at + 40, at + 48);
            }
            device.queries[302] = list;
        } else if (code == 20 && request.payload.size() >= 4) {
            // The whole payload is kept under the wall number in its first four bytes, so a wall
            // sent again replaces the earlier one and is read back byte for byte.
            device.walls[U32(request.payload, 0)] = request.payload;
        } else if (code == 21) {
            device.walls.erase(U32(request.payload, 0));
        } else if (code == 22) {
            device.openWalls.push_back(U32(request.payload, 0));
        } else if (code == 300) {
            const std::uint32_t number = U32(request.payload, 0);
            std::uint32_t count = 0;
            Bytes walls;
            for (const auto &[n, bytes] : device.walls) {
                // 0xFFFFFFFF asks for all walls. Another number gives that wall, or a count of 0
                // if it is not stored.
                if (number != 0xFFFFFFFFu && n != number)
                    continue;
                ++count;
                walls.insert(walls.end(), bytes.begin(), bytes.end());
            }
            PutU32(data, count);
            data.insert(data.end(), walls.begin(), walls.end());
        }
        if (code != 300) {
            // The test against 700 keeps plain acknowledgements from carrying data stored under a
            // setting's code.
            if (auto it = device.queries.find(code); it != device.queries.end() && ReplyCodeOf(code) != 700)
                data = it->second;
        }
        // These run after the general lookup because they override it with more specific data.
        AnswerCards(device, request, data, refused);
        AnswerMfCard(device, request, data);
    }
    // The state has already changed by now: a dropped request was carried out, and only its reply
    // is missing.
    if (faults.dropConnection) {
        socket.ShutdownClose();
        return;
    }
    // Sleeps in 10 ms steps so that Stop need not wait out a long delay. A delay of 25 takes three
    // steps, about 30 ms.
    for (int slept = 0; slept < faults.delayMs && !stopping_; slept += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::uint16_t replyCode =
        faults.replyCode >= 0 ? static_cast<std::uint16_t>(faults.replyCode) : ReplyCodeOf(code);
    Bytes out;
    for (int i = 0; i < faults.staleReplies; ++i) {
        // Answers to earlier sequence numbers, sent ahead of the real one: for request 10 and two
        // stale replies the client sees 9, 8, then 10. It has to skip them by sequence.
        const Bytes stale = ReplyFrame(request.sequence - 1 - static_cast<std::uint32_t>(i), replyCode, 0, {0xEE});
        out.insert(out.end(), stale.begin(), stale.end());
    }
    // Only a head is sent, announcing 5 MiB that never follow.
    if (faults.hugeLength) {
        PutU32(out, request.sequence);
        PutU16(out, 2);
        PutU32(out, 0x500000);
    } else if (faults.emptyBody || faults.shortBody > 0) {
        // At most 3 bytes follow the code, so the 4-byte status is cut short. The length is 2 + n
        // and matches what is sent, so the frame is complete but its content is not.
        const int n = faults.emptyBody ? 0 : std::min(faults.shortBody, 3);
        PutU32(out, request.sequence);
        PutU16(out, 2);
        PutU32(out, static_cast<std::uint32_t>(2 + n));
        PutU16(out, replyCode);
        out.insert(out.end(), static_cast<std::size_t>(n), 0);
    } else {
        // The later choice wins: a refused card gives 5 whatever failIf or the general status say.
        std::uint32_t status = faults.status;
        if (faults.failIf && faults.failIf(request))
            status = faults.failStatus;
        if (refused)
            status = 5;
        // A reply with a non-zero status carries no data unless dataWithStatus asks for it.
        const Bytes reply = ReplyFrame(request.sequence, replyCode, status, status && !faults.dataWithStatus ? Bytes{} : data);
        out.insert(out.end(), reply.begin(), reply.end());
    }
    socket.SendAll(out.data(), out.size());
}

// ---------------------------------------------------------------- UDP

bool LedSimulator::StartSearchResponder()
{
    auto udp = std::make_unique<vasync::BlockingUdpSocket>();
    // The socket is stored only when all three steps succeed, so a failure starts no thread.
    if (!udp->Open() || !udp->Bind("", 5005) || !udp->SetBroadcast(true))
        return false;
    std::lock_guard lock(mu_);
    udp_ = std::move(udp);
    // Started after udp_ is set, as SearchLoop uses it without the lock.
    threads_.emplace_back([this] { SearchLoop(); });
    return true;
}

void LedSimulator::SearchLoop()
{
    std::uint8_t buffer[2048];
    while (!stopping_) {
        std::string from;
        std::uint16_t port = 0;
        const long n = udp_->ReceiveFrom(buffer, sizeof buffer, 50, &from, &port);
        // Covers both a wait that ran out and a datagram shorter than the 20 bytes before the
        // payload.
        if (n < 20)
            continue;
        const Bytes d(buffer, buffer + n);
        Frame f;
        f.udp = true;
        f.sequence = U32(d, 0);
        f.kind = U16(d, 4);
        f.code = U16(d, 10);
        f.payload.assign(d.begin() + 20, d.end());
        if (f.kind != 1)
            continue; // our own replies, seen again on a shared address
        Log(f);
        std::vector<Bytes> replies;
        {
            std::lock_guard lock(mu_);
            if (f.code == 313) {
                for (const auto &device : devices_) {
                    if (!device->config.answerSearch)
                        continue;
                    Bytes reply = ReplyFrame(f.sequence, 733, 0, SearchRecord(device->config));
                    // With a delta of -4 the field says 184 while 188 bytes still follow. The
                    // outer length at offset 6 stays correct.
                    const std::uint32_t length = U32(reply, 16) + static_cast<std::uint32_t>(searchLengthDelta_);
                    for (int i = 0; i < 4; ++i)
                        reply[16 + i] = static_cast<std::uint8_t>(length >> (8 * i));
                    replies.push_back(std::move(reply));
                }
            } else if (f.code == 301) {
                replies.push_back(ReplyFrame(f.sequence, 721, 0, unionReply_));
            }
        }
        // Sent after the lock is released. A search gets one datagram from each device that
        // answers searches, all from this one socket.
        for (const auto &r : replies) {
            udp_->SendTo(from, port, r.data(), r.size());
            if (f.code == 313)
                ++searchRepliesSent_;
        }
    }
}

void LedSimulator::Stop()
{
    stopping_ = true;
    // An accept thread may register a new connection thread after the list was taken, so this
    // repeats until the list is found empty.
    for (;;) {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mu_);
            threads.swap(threads_);
        }
        if (threads.empty())
            break;
        // Joined without the lock, because the threads need it to finish their current step.
        for (auto &t : threads)
            if (t.joinable())
                t.join();
    }
    // The sockets are closed only now, when no thread of the simulator is using them any more.
    std::lock_guard lock(mu_);
    for (auto &d : devices_)
        d->listener.Close();
    if (udp_)
        udp_->Close();
}

} // namespace ledsim
