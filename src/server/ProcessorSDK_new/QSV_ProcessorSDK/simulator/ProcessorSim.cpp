// The protocol-described processor simulator: see ProcessorSim.h.
#include "ProcessorSim.h"

#include <QSV_NetworkHelper/VSocketIO.h>

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace psdk::sim {

namespace {

// Plays a processor on the loopback address. A Listener makes a Session for each connection; the
// Session cuts the byte stream into whole packets by one of three framings and hands them to
// ProcessorSim::Handle, which logs them and answers through Reply, going by way of HandleNative
// and ParseNative when a native type is set. The Push methods send unrequested messages to the
// sessions open at that moment. Logs, windows, sessions and delayed answers are shared between
// callbacks and callers under mu_. Sessions and listener refer back to the simulator, so Stop has
// to run before it is destroyed.
void Put16(std::vector<std::uint8_t> &out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
void Put32(std::vector<std::uint8_t> &out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}
// Neither this nor Get32 checks a length; the caller compares the body size first.
std::uint16_t Get16(const std::uint8_t *p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t Get32(const std::uint8_t *p)
{
    // Each byte is widened before its shift, because a promoted int would overflow for p[0] of
    // 0x80 or more.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Least significant byte first, so 0x48 0x21 reads as 0x2148. width must not exceed 4, or the
// shift would reach the size of the type.
std::uint32_t GetLe(const std::uint8_t *p, int width)
{
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v |= std::uint32_t(p[i]) << (8 * i);
    return v;
}
void PutLe(std::vector<std::uint8_t> &out, std::uint32_t v, int width)
{
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Reads a native body front to back; any read past the end spoils it.
struct BodyReader {
    // Held by reference, so the vector must outlive the reader and keep its contents while it is
    // read.
    const std::vector<std::uint8_t> &bytes;
    // Never passes bytes.size(); otherwise the unsigned subtraction in the length checks would
    // wrap.
    std::size_t at = 0;
    // Stays false once a read fails. Later reads then return 0 or empty text without moving, so a
    // parser can run on and test once at the end.
    bool ok = true;
    std::uint32_t Read(int width)
    {
        if (!ok || bytes.size() - at < static_cast<std::size_t>(width)) {
            ok = false;
            return 0;
        }
        const std::uint32_t v = GetLe(bytes.data() + at, width);
        at += static_cast<std::size_t>(width);
        return v;
    }
    std::string Text(std::size_t n)
    {
        if (!ok || bytes.size() - at < n) {
            ok = false;
            return {};
        }
        std::string t(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        return t;
    }
    // Leftover bytes count against the body just as missing ones do.
    bool AtEnd() const { return ok && at == bytes.size(); }
};

// Bytes after the length byte of each type-700 signal item, by item id.
std::size_t SignalItemBytes(std::uint32_t id)
{
    // Fixed by id, with one byte for an id not named here. Item 9 thus takes nine bytes in the
    // packet: its id, its length byte and seven of data.
    switch (id) {
    case 7:
    case 8:
    case 14: return 2;
    case 9: return 7;
    case 12: return 3;
    case 13: return 4;
    default: return 1;
    }
}

// A copy of bytes to send.
IBuffer *Bytes(const std::vector<std::uint8_t> &bytes) { return CVMemoryBuffer::Create(bytes.data(), bytes.size()); }

// One client connection. OnReceive returns how many bytes it used: whole packets are counted, a
// partial one at the end is not, and an impossible length gives -1. The simulator is a plain
// reference, which is why Stop waits for the sessions to close.
class Session final : public CVSocketIO {
public:
    explicit Session(ProcessorSim &sim) : sim_(sim) {}
    int OnReceive(IBuffer *buffer) override
    {
        const std::uint8_t *data = buffer->GetBuffer();
        const std::size_t size = buffer->GetBufferSize();
        std::size_t used = 0;
        if (sim_.ResourceFraming()) {
            while (size - used >= 4) {
                const std::uint32_t rest = Get32(data + used);
                // The length counts what follows its own four bytes. ParseResource reads two
                // 32-bit values there, hence at least 8; the upper limit of 1 MiB also keeps 4 +
                // rest from overflowing.
                if (rest < 8 || rest > (1u << 20))
                    return -1;
                if (size - used < 4 + rest)
                    break;
                sim_.Handle(this, std::vector<std::uint8_t>(data + used, data + used + 4 + rest));
                used += 4 + rest;
            }
            return static_cast<int>(used);
        }
        if (sim_.NativeType() != 0) {
            const std::size_t header = static_cast<std::size_t>(sim_.NativeHeaderBytes());
            while (size - used >= header) {
                // The body length is the last four bytes of the header, least significant first,
                // and leaves the header out. Zero is valid and means a packet of just the header.
                const std::uint32_t rest = GetLe(data + used + header - 4, 4);
                if (rest > (1u << 20))
                    return -1;
                if (size - used < header + rest)
                    break;
                sim_.Handle(this, std::vector<std::uint8_t>(data + used, data + used + header + rest));
                used += header + rest;
            }
            return static_cast<int>(used);
        }
        while (size - used >= 16) {
            const Header h = DecodeHeader(data + used);
            // packLen includes the header. A value of 0 would leave used where it is and loop
            // forever, and values up to 15 would hand Handle less than the header it decodes.
            if (h.packLen < 16 || h.packLen > (1u << 20))
                return -1; // not our protocol: drop the connection
            if (size - used < h.packLen)
                break;
            sim_.Handle(this, std::vector<std::uint8_t>(data + used, data + used + h.packLen));
            used += h.packLen;
        }
        return static_cast<int>(used);
    }
    void OnClose() override { sim_.Note(this, false); }

private:
    ProcessorSim &sim_;
};

class Listener final : public CVSocketIO {
public:
    explicit Listener(ProcessorSim &sim) : sim_(sim) {}
    void OnAccept(const char *, int, IAsyncIO **session) override
    {
        auto *s = new Session(sim_);
        // Noted before it is handed over, so DropClients can reach the session from its very
        // start.
        sim_.Note(s, true);
        *session = s;
    }
    void OnClose() override { sim_.ListenerClosed(); }

private:
    ProcessorSim &sim_;
};

} // namespace

// Gives 16 bytes, most significant byte first in each field: 2 + 2 + 4 + 4 + 2 + 2. packLen is
// written as given, so the caller counts the header in itself.
std::vector<std::uint8_t> EncodeHeader(const Header &h)
{
    std::vector<std::uint8_t> out;
    Put16(out, h.magic);
    Put16(out, h.cmd);
    Put32(out, static_cast<std::uint32_t>(h.session));
    Put32(out, h.packLen);
    Put16(out, h.msgFlag);
    Put16(out, h.status);
    return out;
}

// Needs 16 readable bytes and does not check for them. The offsets mirror the write order of
// EncodeHeader, so the two must change together.
Header DecodeHeader(const std::uint8_t *p)
{
    Header h;
    h.magic = Get16(p);
    h.cmd = Get16(p + 2);
    h.session = static_cast<std::int32_t>(Get32(p + 4));
    h.packLen = Get32(p + 8);
    h.msgFlag = Get16(p + 12);
    h.status = Get16(p + 14);
    return h;
}

// Runs even after an explicit Stop; listener_ is null by then, so there is no second wait for
// callbacks.
ProcessorSim::~ProcessorSim() { Stop(); }

bool ProcessorSim::Start(int port)
{
    port_ = port;
    return Start();
}

bool ProcessorSim::Start()
{
    listener_ = new Listener(*this);
    // Reset before listening, since a true left over from an earlier run would let Stop end before
    // this listener's close callback.
    listenerClosed_ = false;
    // A restarted simulator listens where it listened before.
    const int wanted = port_;
    // port_ is also the output argument, which is why the wanted port was copied first. On failure
    // the listener's reference is dropped here, because Stop passes over a null listener_.
    if (!VSucceeded(listener_->Listen(&port_, wanted, "127.0.0.1", true))) {
        listener_->Release();
        listener_ = nullptr;
        return false;
    }
    return true;
}

void ProcessorSim::Stop()
{
    std::vector<std::thread> delayed;
    {
        std::lock_guard lk(mu_);
        // Moved out under the lock but joined without it. Joining may last as long as the longest
        // delay, and Note and Handle need mu_ in the meantime.
        delayed.swap(delayed_);
    }
    for (auto &t : delayed)
        t.join();
    DropClients();
    if (listener_) {
        listener_->Close();
        listener_->Release();
        listener_ = nullptr;
        // Callbacks of the listener and the sessions point at this object:
        // wait until the last of them has run.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            // Repeated in each round because a connection accepted just before the listener closed
            // can turn up late. Zero means that Note has removed every session.
            const bool noneLeft = DropClients() == 0;
            // Listener and sessions must both be done. After ten seconds the wait ends anyway, so
            // a close callback that never comes cannot hang the caller.
            if ((noneLeft && listenerClosed_.load()) || std::chrono::steady_clock::now() > end)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

std::vector<std::vector<std::uint8_t>> ProcessorSim::PacketLog()
{
    // Returns a copy, so the caller can examine it while sessions go on logging.
    std::lock_guard lk(mu_);
    return log_;
}

void ProcessorSim::ClearLogs(std::vector<std::string> *channels)
{
    std::lock_guard lk(mu_);
    log_.clear();
    nativeLog_.clear();
    // The swap moves the caller's old entries into channelLog_, where the clear below removes
    // them. Taking and clearing under one lock means that no entry logged in between is lost.
    if (channels)
        channels->swap(channelLog_);
    channelLog_.clear();
}

// Called with true on accept and false on close. The session pointer is stored without a reference
// of its own; HeldSessions adds one before anybody uses it.
void ProcessorSim::Note(CVSocketIO *session, bool open)
{
    std::lock_guard lk(mu_);
    if (open) {
        sessions_.push_back(session);
        ++connections_;
    } else {
        sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), session), sessions_.end());
        --connections_;
    }
}

// Sends at once in the calling thread, unless the answer is to be split or delayed; then a thread
// does the waiting so that the receive callback can return.
void ProcessorSim::Reply(CVSocketIO *session, std::vector<std::uint8_t> bytes)
{
    const int delay = faults.delayMs.load();
    if (faults.splitAnswer.load() || delay > 0) {
        // This reference keeps the session alive while the thread sleeps, even if the connection
        // closes meanwhile. The Release at the end of the thread pairs with it.
        session->AddRef();
        // Guards delayed_, which Stop swaps out. Finished threads stay in it until then, since
        // each must be joined.
        std::lock_guard lk(mu_);
        const bool split = faults.splitAnswer.load();
        delayed_.emplace_back([session, bytes = std::move(bytes), split, delay] {
            if (delay > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            if (split) {
                // Ten bytes cut through a 16-byte header, so the client has to join the pieces. A
                // 24-byte answer goes out as 10 and 14.
                const std::size_t half = std::min<std::size_t>(10, bytes.size());
                IBuffer *first = CVMemoryBuffer::Create(bytes.data(), half);
                session->Send(first);
                first->Release();
                // Gives the client time to receive the first piece alone instead of merged with
                // the second.
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                IBuffer *rest = CVMemoryBuffer::Create(bytes.data() + half, bytes.size() - half);
                session->Send(rest);
                rest->Release();
            } else {
                IBuffer *all = Bytes(bytes);
                session->Send(all);
                all->Release();
            }
            session->Release();
        });
        return;
    }
    IBuffer *all = Bytes(bytes);
    session->Send(all);
    all->Release();
}

std::vector<NativeOp> ProcessorSim::NativeLog()
{
    std::lock_guard lk(mu_);
    return nativeLog_;
}

namespace {

// A type-50000 window packet: the items of VResource/param, nothing else.
NativeOp ParseResource(const std::vector<std::uint8_t> &packet)
{
    NativeOp op;
    // Twelve bytes precede the XML: the length, the session at 4 and the code at 8, most
    // significant byte first. The code keeps just its low 16 bits.
    op.session = static_cast<std::int32_t>(Get32(packet.data() + 4));
    op.code = static_cast<std::uint16_t>(Get32(packet.data() + 8));
    op.body.assign(packet.begin() + 12, packet.end());
    pugi::xml_document doc;
    const auto parsed = doc.load_buffer(op.body.data(), op.body.size(), pugi::parse_default, pugi::encoding_utf8);
    const pugi::xml_node root = doc.document_element();
    // Equal first and last children mean at most one child. An empty root passes that test with
    // two null nodes but then fails on the name "param".
    bool ok = parsed && std::string(root.name()) == "VResource" && std::string(root.attribute("version").value()) == "1" &&
              root.first_child() == root.last_child() && std::string(root.first_child().name()) == "param";
    // Goes on after ok has turned false, so the logged operation still shows what was sent. A
    // document that did not parse can leave nothing to walk, which is harmless with null nodes.
    for (pugi::xml_node item : root.first_child().children()) {
        ok = ok && std::string(item.name()) == "item" && !item.first_child();
        auto &attributes = op.resources.emplace_back();
        for (pugi::xml_attribute a : item.attributes())
            attributes[a.name()] = a.value();
    }
    op.wellFormed = ok && !op.resources.empty() && (op.code == 2 || op.code == 3);
    return op;
}

} // namespace

// Turns one whole packet into an operation for the log and for HandleNative. Problems are not
// returned as errors but show in wellFormed. The header is read without a check, since the framing
// in Session has already measured it.
NativeOp ProcessorSim::ParseNative(const std::vector<std::uint8_t> &packet) const
{
    if (ResourceFraming())
        return ParseResource(packet);
    const std::size_t header = static_cast<std::size_t>(NativeHeaderBytes());
    NativeOp op;
    op.session = static_cast<std::int32_t>(GetLe(packet.data(), 4));
    // The code lies just before the four length bytes. A header of 16 bytes, for example, would
    // have it at 10 and the length at 12.
    op.code = static_cast<std::uint16_t>(GetLe(packet.data() + header - 6, 2));
    op.body.assign(packet.begin() + static_cast<std::ptrdiff_t>(header), packet.end());
    BodyReader r{op.body};
    // Ends at the first failed read, so a huge count over a short body costs a single extra step.
    // That step still adds a 0: a count of 3 over eight bytes of 4-byte ids leaves two ids and a
    // 0.
    auto ids = [&](std::uint32_t count, int width) {
        for (std::uint32_t i = 0; i < count && r.ok; ++i)
            op.items.push_back(r.Read(width));
    };
    switch (op.code) {
    case 0x2148: // close windows: [systemId] count ids
        // Type 700 sends no system id here; reading one would take the count for it and shift the
        // ids.
        if (nativeType_ != 700)
            op.systemId = static_cast<int>(r.Read(2));
        ids(r.Read(2), 4);
        break;
    case 0x214C: // window images: systemId show count ids
        op.systemId = static_cast<int>(r.Read(2));
        op.show = static_cast<int>(r.Read(1));
        ids(r.Read(2), 4);
        break;
    case 0x201C: { // signal parameters: slot channel count items
        // Compares two header bytes behind the session. A mismatch stops the reader, so the fields
        // below stay 0 and the operation counts as malformed.
        if (GetLe(packet.data() + 4, 2) != 0xFE85)
            r.ok = false;
        op.slot = static_cast<int>(r.Read(1));
        op.channel = static_cast<int>(r.Read(1));
        const std::uint32_t count = r.Read(2);
        for (std::uint32_t i = 0; i < count && r.ok; ++i) {
            const std::uint32_t id = r.Read(1);
            r.Read(1); // the length byte does not always tell the truth
            op.items.push_back(id);
            r.Text(SignalItemBytes(id));
        }
        break;
    }
    case 0x211E: { // "ARGB" parameters: slot count, then channel + 11 bytes each
        op.slot = static_cast<int>(r.Read(1));
        const std::uint32_t count = r.Read(1);
        for (std::uint32_t i = 0; i < count && r.ok; ++i) {
            op.items.push_back(r.Read(1));
            // Steps over the parameters without keeping them. Each entry takes 12 bytes, so two
            // channels make a body of 26 with slot and count.
            r.Text(11);
        }
        break;
    }
    case 0x2120: { // IP-video bind: slot channel type host uuid check
        op.slot = static_cast<int>(r.Read(1));
        op.channel = static_cast<int>(r.Read(1));
        if (r.Read(4) != 10066)
            r.ok = false;
        // The inner read takes the four length bytes first. A length beyond the rest of the body
        // fails in Text before anything is copied.
        op.texts.push_back(r.Text(r.Read(4)));
        // The check value is the sum of the UUID's fields, not of its sixteen bytes: a first field
        // of 0x00000102 adds 258, not 3. The sum wraps at 32 bits.
        std::uint32_t sum = r.Read(4);
        sum += r.Read(2);
        sum += r.Read(2);
        for (int i = 0; i < 8; ++i)
            sum += r.Read(1);
        if (r.Read(4) != sum)
            r.ok = false;
        break;
    }
    case 0x2124: // release inputs: slot count channels
        op.slot = static_cast<int>(r.Read(1));
        ids(r.Read(4), 1);
        break;
    case 0x204A: // close windows (3000): 0x09 count ids
        if (r.Read(1) != 0x09)
            r.ok = false;
        ids(r.Read(4), 4);
        break;
    case 0x2122: { // display texts: slot count, entries
        op.slot = static_cast<int>(r.Read(1));
        const std::uint32_t count = r.Read(4);
        for (std::uint32_t i = 0; i < count && r.ok; ++i) {
            op.items.push_back(r.Read(1));
            r.Text(16);
            // A single length byte limits the text to 255 bytes. An entry with "abc" takes 1 + 16
            // + 1 + 3 = 21 bytes.
            op.texts.push_back(r.Text(r.Read(1)));
        }
        break;
    }
    case 0x1118: // echo positions: 0x09 quality 0x02 count devices
        if (r.Read(1) != 0x09)
            r.ok = false;
        op.show = static_cast<int>(r.Read(1));
        r.Read(1);
        ids(r.Read(4), 1);
        break;
    default: // a description-built command: the body is not checked
        // Moving to the end makes AtEnd true, so a body nobody looked at counts as well formed.
        // The described flag then selects describedStatus for the answer.
        r.at = op.body.size();
        op.described = true;
        break;
    }
    op.wellFormed = r.AtEnd();
    return op;
}

void ProcessorSim::HandleNative(CVSocketIO *session, const std::vector<std::uint8_t> &packet)
{
    const NativeOp op = ParseNative(packet);
    {
        std::lock_guard lk(mu_);
        // Logged ahead of the test for silence, so a request that gets no answer still appears in
        // the log.
        nativeLog_.push_back(op);
    }
    if (faults.silent.load())
        return;
    const int status = op.described ? faults.describedStatus.load() : faults.nativeStatus.load();
    if (ResourceFraming()) {
        std::vector<std::uint8_t> answer;
        // In an answer the length counts what follows the first twelve bytes, for now just the
        // status. A request's length also covers session and code.
        Put32(answer, 4);
        // Session and code return unchanged, which lets the client match the answer to its
        // request.
        answer.insert(answer.end(), packet.begin() + 4, packet.begin() + 12);
        Put32(answer, op.wellFormed ? static_cast<std::uint32_t>(status) : 1u);
        // An opening reports every window of the packet: its id and status.
        if (op.wellFormed && op.code == 2) {
            Put32(answer, static_cast<std::uint32_t>(op.resources.size()));
            const int refused = faults.refusedWindow.load();
            for (const auto &item : op.resources) {
                auto id = item.find("W.Id");
                // An item without "W.Id" is reported as window 0. A refused value of 0 means that
                // no window is refused, so such an item never gets the 5.
                const int window = id == item.end() ? 0 : std::atoi(id->second.c_str());
                Put32(answer, static_cast<std::uint32_t>(window));
                Put32(answer, refused != 0 && window == refused ? 5u : 0u);
            }
            // Replaces the provisional 4 now that the size is known. Two windows give 4 for the
            // status, 4 for the count and 2 * 8 for the pairs, so 24.
            const auto rest = static_cast<std::uint32_t>(answer.size() - 12);
            for (int i = 0; i < 4; ++i)
                answer[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(rest >> (24 - 8 * i));
        }
        Reply(session, std::move(answer));
        return;
    }
    const std::size_t header = static_cast<std::size_t>(NativeHeaderBytes());
    // The request's header is echoed up to its length field, then a new length of 4 and the status
    // follow. A malformed request gets status 1 whatever status is configured.
    std::vector<std::uint8_t> answer(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(header - 4));
    PutLe(answer, 4, 4);
    PutLe(answer, op.wellFormed ? static_cast<std::uint32_t>(status) : 1u, 4);
    Reply(session, std::move(answer));
}

// Takes exactly one whole packet. Logging comes first, then the switches that suppress an answer,
// then the command itself, so dropped and ignored requests can still be found in PacketLog.
void ProcessorSim::Handle(CVSocketIO *session, const std::vector<std::uint8_t> &packet)
{
    if (nativeType_ != 0) {
        {
            std::lock_guard lk(mu_);
            log_.push_back(packet);
        }
        HandleNative(session, packet);
        return;
    }
    {
        std::lock_guard lk(mu_);
        log_.push_back(packet);
    }
    // Native types have left by now, so this switch and those for session, length and leading
    // message affect just the commands with the 16-byte header.
    if (faults.dropOnRequest.load()) {
        session->Close();
        return;
    }
    if (faults.silent.load())
        return;
    const Header request = DecodeHeader(packet.data());
    const std::uint8_t *body = packet.data() + 16;
    const std::size_t bodySize = packet.size() - 16;
    std::vector<std::uint8_t> answerBody;
    Header answer;
    answer.cmd = request.cmd;
    // A client waiting on session 100 sees an answer for 1100.
    answer.session = faults.wrongSession.load() ? request.session + 1000 : request.session;
    switch (request.cmd) {
    case 1:
        Put16(answerBody, 2);
        Put16(answerBody, 7);
        // The name fills a fixed eight bytes: three letters and five zeros, without a length.
        answerBody.insert(answerBody.end(), {'S', 'I', 'M', 0, 0, 0, 0, 0});
        break;
    case 2:
        if (bodySize >= 1) {
            // A value above 100 gets status 3 and leaves the volume alone. An empty body changes
            // nothing and still gets a normal answer.
            if (body[0] > 100)
                answer.status = 3;
            else
                volume_ = body[0];
        }
        break;
    case 3: Put32(answerBody, 12345); break;
    case 4: answerBody.assign(body, body + bodySize); break;
    case 5: break;
    case 6:
        // Three entries of three bytes follow in either case, so a count of 200 claims 600 bytes
        // where 9 exist.
        answerBody.push_back(faults.lyingCount.load() ? 200 : 3);
        for (const auto &[input, present] : {std::pair{1, 1}, {2, 0}, {9, 1}}) {
            Put16(answerBody, static_cast<std::uint16_t>(input));
            answerBody.push_back(static_cast<std::uint8_t>(present));
        }
        break;
    default:
        // False comes back just for an unknown code. Commands that HandleDevice refuses set their
        // own status and return true, so 0xFFFF does not overwrite it.
        if (!HandleDevice(session, request, body, bodySize, answer, answerBody))
            answer.status = 0xFFFF;
        break;
    }
    // Computed after the switch, once the body is complete. The oversized value changes the
    // announced length alone; the bytes sent stay the same.
    answer.packLen = faults.oversizedPackLen.load() ? 0x7FFFFFF0u : static_cast<std::uint32_t>(16 + answerBody.size());
    std::vector<std::uint8_t> bytes = EncodeHeader(answer);
    bytes.insert(bytes.end(), answerBody.begin(), answerBody.end());
    if (faults.messageFirst.load()) {
        Header m;
        m.cmd = 0x20;
        m.msgFlag = 1;
        m.packLen = 16 + 3;
        std::vector<std::uint8_t> message = EncodeHeader(m);
        Put16(message, 9);
        message.push_back(1);
        // Placed in the same buffer ahead of the answer, so the client must split the two by
        // packLen and tell them apart by msgFlag. The message is 16 + 2 + 1 = 19 bytes.
        bytes.insert(bytes.begin(), message.begin(), message.end());
    }
    Reply(session, std::move(bytes));
}

// Has the layout of the message Handle can put before an answer, but goes through Broadcast, so
// the delay and split switches do not touch it.
void ProcessorSim::PushSignal(std::uint16_t input, bool present)
{
    Header m;
    m.cmd = 0x20;
    m.msgFlag = 1;
    m.packLen = 16 + 3;
    std::vector<std::uint8_t> bytes = EncodeHeader(m);
    Put16(bytes, input);
    bytes.push_back(present ? 1 : 0);
    Broadcast(bytes);
}

// Each pointer gains a reference under mu_, so a session that closes meanwhile stays valid for the
// caller, who owes one Release per entry.
std::vector<CVSocketIO *> ProcessorSim::HeldSessions()
{
    std::lock_guard lk(mu_);
    std::vector<CVSocketIO *> sessions = sessions_;
    for (auto *s : sessions)
        s->AddRef();
    return sessions;
}

void ProcessorSim::Broadcast(const std::vector<std::uint8_t> &bytes)
{
    // Sending happens without mu_, so a close callback that arrives meanwhile can enter Note.
    const std::vector<CVSocketIO *> sessions = HeldSessions();
    for (auto *s : sessions) {
        IBuffer *b = Bytes(bytes);
        s->Send(b);
        b->Release();
        s->Release();
    }
}

std::size_t ProcessorSim::DropClients()
{
    const std::vector<CVSocketIO *> sessions = HeldSessions();
    for (auto *s : sessions) {
        s->Close();
        s->Release();
    }
    // Counts the sessions found before closing, not those left, so Stop has to call again until it
    // gets 0.
    return sessions.size();
}

namespace {

// Two length bytes and the raw text, with no terminator: "7" becomes 00 01 37. Text must stay
// below 65536 bytes, as the length keeps just 16 bits.
void PutText(std::vector<std::uint8_t> &out, const std::string &text)
{
    Put16(out, static_cast<std::uint16_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// The message id is the start of the body, not part of the header, hence the extra 2 in packLen.
// Four bytes of fields give 22.
std::vector<std::uint8_t> Message(std::uint16_t cmd, std::uint16_t messageId, const std::vector<std::uint8_t> &fields)
{
    Header m;
    m.cmd = cmd;
    m.msgFlag = 1;
    m.packLen = static_cast<std::uint32_t>(16 + 2 + fields.size());
    std::vector<std::uint8_t> bytes = EncodeHeader(m);
    Put16(bytes, messageId);
    bytes.insert(bytes.end(), fields.begin(), fields.end());
    return bytes;
}

// Shared by PushWindowOpened and by the announcement in HandleDevice, so the client sees one
// layout for both. With the title "cam" it is 16 + 2 + 20 + 2 + 3 = 43 bytes.
std::vector<std::uint8_t> WindowOpenedMessage(std::uint32_t id, std::int32_t x, std::int32_t y, std::int32_t w,
                                              std::int32_t h, const std::string &title)
{
    std::vector<std::uint8_t> fields;
    Put32(fields, id);
    for (std::int32_t v : {x, y, w, h})
        Put32(fields, static_cast<std::uint32_t>(v));
    PutText(fields, title);
    return Message(0x30, 12288, fields);
}

// Cuts at the first zero byte. Without one, find gives npos and the full field is kept, so a
// 16-letter name needs no terminator.
std::string FixedText(const std::uint8_t *p, std::size_t n)
{
    std::string text(reinterpret_cast<const char *>(p), n);
    return text.substr(0, text.find('\0'));
}

} // namespace

void ProcessorSim::SetBoards(std::vector<std::uint8_t> boards)
{
    std::lock_guard lk(mu_);
    boards_ = std::move(boards);
}

std::map<std::uint32_t, SimWindow> ProcessorSim::Windows()
{
    std::lock_guard lk(mu_);
    return windows_;
}

std::vector<std::string> ProcessorSim::ChannelLog()
{
    std::lock_guard lk(mu_);
    return channelLog_;
}

std::string ProcessorSim::LastLoginUser()
{
    std::lock_guard lk(mu_);
    return lastLoginUser_;
}

void ProcessorSim::PushWindowOpened(std::uint32_t id, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                    const std::string &title)
{
    {
        std::lock_guard lk(mu_);
        // Stored before the message goes out, so a client that asks about the id at once finds the
        // window. A window already there is replaced. The block ends first because Broadcast takes
        // mu_ itself.
        windows_[id] = SimWindow{id, 0, x, y, w, h};
    }
    Broadcast(WindowOpenedMessage(id, x, y, w, h, title));
}

// Message 0x34 carries two ids, the first 0 and the second the one the window is stored under.
// Command 0x56 can give the window an outside id later.
void ProcessorSim::PushWindowAdopted(std::uint32_t intrinsic, std::int32_t x, std::int32_t y, std::int32_t w,
                                     std::int32_t h, const std::string &title)
{
    {
        std::lock_guard lk(mu_);
        windows_[intrinsic] = SimWindow{intrinsic, 0, x, y, w, h};
    }
    std::vector<std::uint8_t> fields;
    Put32(fields, 0);
    Put32(fields, intrinsic);
    for (std::int32_t v : {x, y, w, h})
        Put32(fields, static_cast<std::uint32_t>(v));
    PutText(fields, title);
    Broadcast(Message(0x34, 12288, fields));
}

// Sends no message; a client learns of the window just by asking, for example with command 0x57.
void ProcessorSim::AddWindow(std::uint32_t id)
{
    std::lock_guard lk(mu_);
    windows_[id] = SimWindow{id, 0, 0, 0, 10, 10};
}

// The message goes out even for an id that is not stored, since erase then does nothing.
void ProcessorSim::PushWindowClosed(std::uint32_t id)
{
    {
        std::lock_guard lk(mu_);
        windows_.erase(id);
    }
    std::vector<std::uint8_t> fields;
    Put32(fields, id);
    Broadcast(Message(0x31, 12291, fields));
}

void ProcessorSim::PushEvent(std::uint8_t slot, std::uint16_t code, std::uint16_t id, const std::string &desc)
{
    std::vector<std::uint8_t> fields;
    fields.push_back(slot);
    Put16(fields, code);
    Put16(fields, id);
    PutText(fields, desc);
    Broadcast(Message(0x32, 8192, fields));
}

// Joins the messages into one buffer, so they can reach the client in a single arrival. With the
// text "hot" each takes 26 bytes, and ten go out as 260.
void ProcessorSim::PushWarnings(int count, std::uint16_t code, std::uint8_t level, const std::string &desc)
{
    std::vector<std::uint8_t> fields;
    Put16(fields, code);
    fields.push_back(level);
    PutText(fields, desc);
    std::vector<std::uint8_t> all;
    for (int i = 0; i < count; ++i) {
        const std::vector<std::uint8_t> one = Message(0x33, 4096, fields);
        all.insert(all.end(), one.begin(), one.end());
    }
    Broadcast(all);
}

// Sends the same bytes as PushWarnings with a count of 1.
void ProcessorSim::PushWarning(std::uint16_t code, std::uint8_t level, const std::string &desc)
{
    std::vector<std::uint8_t> fields;
    Put16(fields, code);
    fields.push_back(level);
    PutText(fields, desc);
    Broadcast(Message(0x33, 4096, fields));
}

// Carries out the commands that work on windows, boards, channels and devices. Refusals are mostly
// shown by status 5 in the answer. mu_ is taken per command instead of once on top, because
// opening a window calls Reply, which may lock it too.
bool ProcessorSim::HandleDevice(CVSocketIO *session, const Header &request, const std::uint8_t *body,
                                std::size_t bodySize, Header &answer, std::vector<std::uint8_t> &answerBody)
{
    // Reads the window fields (id, x, y, w, h) of a window command.
    auto readWindow = [&](SimWindow &w) {
        // Five values of four bytes. A longer body is accepted and its tail ignored.
        if (bodySize < 20)
            return false;
        w.requestedId = Get32(body);
        w.x = static_cast<std::int32_t>(Get32(body + 4));
        w.y = static_cast<std::int32_t>(Get32(body + 8));
        w.w = static_cast<std::int32_t>(Get32(body + 12));
        w.h = static_cast<std::int32_t>(Get32(body + 16));
        return true;
    };
    switch (request.cmd) {
    case 0x40: // LOGIN: User[16] Password[16] DualMainBoard
        ++device.logins;
        // A login counts even when its body is too short. Just the user name is kept; the password
        // field is not read.
        if (bodySize >= 16) {
            std::lock_guard lk(mu_);
            lastLoginUser_ = FixedText(body, 16);
        }
        answerBody.push_back(static_cast<std::uint8_t>(device.role.load()));
        return true;
    case 0x41: // SETDUALMC
        ++device.setDualMc;
        // Logins after this one report role 0.
        device.role = 0;
        return true;
    case 0x42: // INITPROCESSOR
        ++device.inits;
        PutText(answerBody, "Wall1=1");
        PutText(answerBody, "7");
        return true;
    case 0x43: // ISSYSTEMRESTART
        PutText(answerBody, device.restarted.load() ? "true" : "false");
        return true;
    case 0x44: { // NOXABOARDONLINESTATUS
        ++device.boardQueries;
        std::lock_guard lk(mu_);
        answerBody.push_back(static_cast<std::uint8_t>(boards_.size()));
        answerBody.insert(answerBody.end(), boards_.begin(), boards_.end());
        return true;
    }
    case 0x45: // OPENWINDOW
    case 0x46: // RESTOREWINDOW
    case 0x47: { // REPLACEWINDOW
        // All three commands take this path, so restoring and replacing also create a window with
        // a new id and leave existing ones alone.
        SimWindow w;
        if (!readWindow(w)) {
            answer.status = 5;
            return true;
        }
        // Refuses windows of just this width, with 0 switching it off. Status 5 and an id of 0 are
        // both sent.
        if (const int refused = device.refuseWidth.load(); refused != 0 && w.w == refused) {
            answer.status = 5;
            Put32(answerBody, 0);
            return true;
        }
        // Stays 0 while refuseWindows is set, and the status is left alone, so the id is then the
        // sole sign of refusal.
        std::uint32_t id = 0;
        if (!device.refuseWindows.load()) {
            // The lock ends with this block, before Reply below may need it for delayed_.
            std::lock_guard lk(mu_);
            id = nextWindowId_++;
            w.id = id;
            windows_[id] = w;
        }
        Put32(answerBody, id);
        // Handle sends the answer after this function returns, so an undelayed announcement
        // reaches the client before it knows the new id from its own request.
        if (id != 0 && device.announceOpen.load())
            Reply(session, WindowOpenedMessage(id, w.x, w.y, w.w, w.h, "announced"));
        // Sleeps in the receiving thread, unlike the delay in Reply, so later packets of this
        // session wait as well.
        if (const int delay = device.answerDelayMs.load(); delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        return true;
    }
    case 0x48: { // MOVEWINDOW
        SimWindow w;
        std::lock_guard lk(mu_);
        // readWindow puts the first field into requestedId, which for a move is the simulator's
        // own window id. A short body ends like an unknown id.
        auto it = readWindow(w) ? windows_.find(w.requestedId) : windows_.end();
        if (it == windows_.end()) {
            answer.status = 5;
            return true;
        }
        it->second.x = w.x, it->second.y = w.y, it->second.w = w.w, it->second.h = w.h;
        return true;
    }
    case 0x49: { // CLOSEWINDOW
        std::lock_guard lk(mu_);
        if (bodySize < 4 || windows_.erase(Get32(body)) == 0)
            answer.status = 5;
        return true;
    }
    case 0x4A: { // CLOSEALLWINDOW
        std::lock_guard lk(mu_);
        windows_.clear();
        return true;
    }
    case 0x50: // SWITCHCHANNEL: InputChannel, OutputChannel text
    case 0x51: // RELEASECHANNEL
    case 0x53: { // MODEPREVIEW: Wall text
        // A preview begins with its text; the other two have a four-byte channel in front.
        const std::size_t at = request.cmd == 0x53 ? 0 : 4;
        // The first test ensures that the subtraction in the second cannot wrap. A switch to the
        // output "3" needs 4 + 2 + 1 = 7 bytes.
        if (bodySize < at + 2 || bodySize - at - 2 < Get16(body + at)) {
            answer.status = 5;
            return true;
        }
        const std::string text(reinterpret_cast<const char *>(body + at + 2), Get16(body + at));
        // A switch may name its output by encoder instead (a text after the outputs).
        std::string encoder;
        const std::size_t next = at + 2 + Get16(body + at);
        // The encoder is optional: a missing or cut-off second text leaves it empty and is not
        // refused.
        if (request.cmd == 0x50 && bodySize >= next + 2 && bodySize - next - 2 >= Get16(body + next))
            encoder.assign(reinterpret_cast<const char *>(body + next + 2), Get16(body + next));
        std::lock_guard lk(mu_);
        if (request.cmd == 0x53)
            channelLog_.push_back("PREVIEW " + text);
        else
            channelLog_.push_back(std::string(request.cmd == 0x50 ? "SWITCH " : "RELEASE ") +
                                  std::to_string(Get32(body)) + " " + text + (encoder.empty() ? "" : " enc=" + encoder));
        return true;
    }
    case 0x56: { // SETEXTERNALWINID: WinID, ExternalWinID (kept as the id the window is known by)
        std::lock_guard lk(mu_);
        // The size is tested before Get32 reads, and a short body ends as an unknown window. Later
        // window commands use the same pattern.
        auto it = bodySize >= 8 ? windows_.find(Get32(body)) : windows_.end();
        if (it == windows_.end() || device.refuseWindows.load()) {
            answer.status = 5;
            return true;
        }
        // The map key does not change, so commands still find the window by its first id.
        it->second.requestedId = Get32(body + 4);
        return true;
    }
    case 0x57: { // ENUMWINDOWS: a uint8 count, then the window ids
        std::lock_guard lk(mu_);
        // The count is a single byte. Of 300 windows the 255 with the lowest ids are listed, and
        // the loop below writes no more than announced.
        const std::size_t count = std::min<std::size_t>(windows_.size(), 255);
        answerBody.push_back(static_cast<std::uint8_t>(count));
        std::size_t n = 0;
        for (const auto &[id, w] : windows_)
            if (n++ < count)
                Put32(answerBody, id);
        return true;
    }
    case 0x58: { // ENUMONLINESYSTEM: SysId text -> one "noxa700" wall of 1 x 2 cubes, three outputs
        if (bodySize < 2 || bodySize - 2 < Get16(body)) {
            answer.status = 5;
            return true;
        }
        const std::string sysId(reinterpret_cast<const char *>(body + 2), Get16(body));
        {
            std::lock_guard lk(mu_);
            channelLog_.push_back("ONLINE " + sysId);
        }
        PutText(answerBody, "noxa700");
        PutText(answerBody, "V2.1");
        PutText(answerBody, "10.0.0.1");
        for (std::uint32_t v : {1u, 2u, 1920u, 1080u})
            Put32(answerBody, v);
        const std::uint8_t cubes[][2] = {{2, 1}, {0, 0}, {3, 4}};
        // Must equal the number of rows in the table above, since the client reads as many pairs
        // as announced.
        answerBody.push_back(3);
        for (const auto &c : cubes)
            answerBody.insert(answerBody.end(), {c[0], c[1]});
        return true;
    }
    case 0x59: { // GETDEVICEABILITY: board 2 with two HDMI inputs, board 3 with one encoded output
        answerBody.push_back(2);
        Put32(answerBody, 1);
        PutText(answerBody, "HDMI");
        Put32(answerBody, 2);
        answerBody.push_back(2);
        answerBody.push_back(3);
        Put32(answerBody, 1);
        PutText(answerBody, "IPVIDEO");
        PutText(answerBody, "enc-7");
        return true;
    }
    case 0x5A: { // RELEASEINPORT: InputChannel, type text, CollectType text
        std::string texts[2];
        // Starts behind the channel and moves past each text. After a first text of four letters
        // the second length is read at 10.
        std::size_t at = 4;
        for (auto &text : texts) {
            if (bodySize < at + 2 || bodySize - at - 2 < Get16(body + at)) {
                answer.status = 5;
                return true;
            }
            text.assign(reinterpret_cast<const char *>(body + at + 2), Get16(body + at));
            at += 2 + Get16(body + at);
        }
        std::lock_guard lk(mu_);
        // The channel needs no test of its own, as the loop has already required more than four
        // bytes.
        channelLog_.push_back("UNBIND " + std::to_string(Get32(body)) + " " + texts[0] + " " + texts[1]);
        return true;
    }
    case 0x5B: // SETSIGNALPROPERTY: CollectChannel, Brightness
    case 0x5C: { // GETSIGNALPROPERTY: CollectChannel -> Brightness (50 until set)
        // Setting needs the channel and one value byte, reading just the channel.
        if (bodySize < (request.cmd == 0x5B ? 5u : 4u)) {
            answer.status = 5;
            return true;
        }
        std::lock_guard lk(mu_);
        const std::uint32_t channel = Get32(body);
        if (request.cmd == 0x5B) {
            brightness_[channel] = body[4];
            channelLog_.push_back("SIGNAL " + std::to_string(channel) + " " + std::to_string(body[4]));
        } else {
            // Looked up with find, because operator[] would store a 0 that later reads return
            // instead of 50.
            auto it = brightness_.find(channel);
            answerBody.push_back(it == brightness_.end() ? 50 : it->second);
        }
        return true;
    }
    case 0x61: { // GETENCOERINFO: an encoder's stream addresses, protocol 2 naming host and channel 3
        // With encoderInfo off, a good request is refused like a malformed one. The text itself is
        // not compared, so any name gets the same two addresses.
        if (bodySize < 2 || bodySize - 2 < Get16(body) || !device.encoderInfo) {
            answer.status = 5;
            return true;
        }
        PutText(answerBody, "http://10.0.0.7/live");
        answerBody.push_back(1);
        PutText(answerBody, "rtsp://10.0.0.7/3/main");
        answerBody.push_back(2);
        return true;
    }
    case 0x5E: // SUPPORT/Basic/Get/Picture: DeviceIp -> Brightness, Contrast
    case 0x5F: // SUPPORT/Basic/Get/Sound: DeviceIp -> Contrast, Volume
    case 0x60: { // SUPPORT/Basic/Set: SysId, DeviceIp, SlotId, Brightness (255 unchanged)
        std::vector<std::string> texts;
        std::size_t at = 0;
        // Setting is addressed by three texts, reading by one. Each pass of the loop adds a text
        // or returns, so it ends.
        const std::size_t count = request.cmd == 0x60 ? 3 : 1;
        while (texts.size() < count) {
            if (bodySize < at + 2 || bodySize - at - 2 < Get16(body + at)) {
                answer.status = 5;
                return true;
            }
            texts.emplace_back(reinterpret_cast<const char *>(body + at + 2), Get16(body + at));
            at += 2 + Get16(body + at);
        }
        std::lock_guard lk(mu_);
        if (request.cmd == 0x60) {
            // at now stands behind the third text, where the brightness byte lies. Three
            // one-letter texts put it at 9, so ten bytes are needed.
            if (bodySize < at + 1) {
                answer.status = 5;
                return true;
            }
            // 255 leaves the stored value alone but is still written to the log below.
            if (body[at] != 255)
                deviceBrightness_ = body[at];
            channelLog_.push_back("DEVSET " + texts[0] + " " + texts[1] + " " + texts[2] + " " +
                                  std::to_string(body[at]));
        } else if (request.cmd == 0x5E) {
            channelLog_.push_back("DEVGET Picture " + texts[0]);
            // The first byte is what command 0x60 stored last; the second is fixed.
            answerBody = {deviceBrightness_, 60};
        } else {
            channelLog_.push_back("DEVGET Sound " + texts[0]);
            answerBody = {61, 30};
        }
        return true;
    }
    case 0x5D: { // SUPPORT/Window/Set: WinID, Alpha
        if (bodySize < 5) {
            answer.status = 5;
            return true;
        }
        std::lock_guard lk(mu_);
        // Logged as a signed number, so 0xFFFFFFFF appears as -1. The window is not looked up, so
        // an unknown id is accepted.
        channelLog_.push_back("WINOPT " + std::to_string(static_cast<std::int32_t>(Get32(body))) + " " +
                              std::to_string(body[4]));
        return true;
    }
    case 0x62: { // SUPPORT/Window/Set/Hide and Show: WinID, uint8 shown
        std::lock_guard lk(mu_);
        auto it = bodySize >= 5 ? windows_.find(Get32(body)) : windows_.end();
        // The iterator is tested first: a body under five bytes gives end(), so body[4] is not
        // read then. Values above 1 are refused.
        if (it == windows_.end() || body[4] > 1) {
            answer.status = 5;
            return true;
        }
        it->second.hidden = body[4] == 0;
        channelLog_.push_back((it->second.hidden ? "HIDE " : "SHOW ") + std::to_string(it->first));
        return true;
    }
    case 0x63: { // SUPPORT/Window/Get/Picture: WinID -> WinImageShow, WinImageHide
        std::lock_guard lk(mu_);
        auto it = bodySize >= 4 ? windows_.find(Get32(body)) : windows_.end();
        if (it == windows_.end()) {
            answer.status = 5;
            return true;
        }
        // The two bytes always oppose each other: a hidden window gives 0 and 1, a shown one 1 and
        // 0.
        answerBody = {static_cast<std::uint8_t>(it->second.hidden ? 0 : 1),
                      static_cast<std::uint8_t>(it->second.hidden ? 1 : 0)};
        return true;
    }
    case 0x54: // GETWINDOWPROPERTY: WinID -> Alpha, newstyle
    case 0x55: { // SETWINDOWPROPERTY: WinID, newstyle, Alpha
        std::lock_guard lk(mu_);
        auto it = bodySize >= 4 ? windows_.find(Get32(body)) : windows_.end();
        // The lookup needs the four id bytes; setting needs nine, with four for the style and one
        // for the alpha value.
        if (it == windows_.end() || (request.cmd == 0x55 && bodySize < 9)) {
            answer.status = 5;
            return true;
        }
        if (request.cmd == 0x55) {
            it->second.style = Get32(body + 4);
            it->second.alpha = body[8];
        } else {
            // The answer has alpha before the style, the reverse of the order in which command
            // 0x55 takes them.
            answerBody.push_back(it->second.alpha);
            Put32(answerBody, it->second.style);
        }
        return true;
    }
    case 0x52: { // BINDINPORT
        if (bodySize < 4) {
            answer.status = 5;
            return true;
        }
        std::lock_guard lk(mu_);
        channelLog_.push_back("BIND " + std::to_string(Get32(body)));
        return true;
    }
    default: return false;
    }
}

} // namespace psdk::sim
