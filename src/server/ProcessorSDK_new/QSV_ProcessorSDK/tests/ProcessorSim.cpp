// The protocol-described processor simulator: see ProcessorSim.h.
#include "ProcessorSim.h"

#include <QSV_NetworkHelper/VSocketIO.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace psdk::sim {

namespace {

// High byte first: 0x0102 is appended as 01 02. The second cast keeps the low eight bits.
void Put16(std::vector<std::uint8_t> &out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
// The shift runs 24, 16, 8, 0, so 17 is appended as 00 00 00 11. The counter has to be signed, or
// the test for shift >= 0 would never end the loop.
void Put32(std::vector<std::uint8_t> &out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}
// Neither reader checks a length; the caller guarantees that the two or four bytes exist.
std::uint16_t Get16(const std::uint8_t *p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t Get32(const std::uint8_t *p)
{
    // Each byte is widened before the shift. Left as it is, a byte would be promoted to int, and
    // 0x80 or more shifted by 24 would not fit.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// A copy of bytes to send.
IBuffer *Bytes(const std::vector<std::uint8_t> &bytes) { return CVMemoryBuffer::Create(bytes.data(), bytes.size()); }

// One accepted connection. It cuts the byte stream into packets for ProcessorSim::Handle and
// reports its end through Note. It holds the simulator by reference, which is why Stop waits for
// the sessions to leave the list.
class Session final : public CVSocketIO {
public:
    explicit Session(ProcessorSim &sim) : sim_(sim) {}
    // Returns how many bytes were consumed, counting whole packets alone. With 40 bytes holding
    // packets of 17 and 30, the first is handled, the 23 left are too few for the second, and 17
    // is returned.
    int OnReceive(IBuffer *buffer) override
    {
        const std::uint8_t *data = buffer->GetBuffer();
        const std::size_t size = buffer->GetBufferSize();
        std::size_t used = 0;
        // Sixteen bytes are what DecodeHeader reads. The subtraction cannot wrap, because used
        // grows by a packLen already compared with the rest.
        while (size - used >= 16) {
            const Header h = DecodeHeader(data + used);
            // packLen counts the header too, so less than 16 is impossible, and a 0 would keep
            // this loop on the same spot forever. The upper bound is 1 MiB.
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

// Creates a Session for each connection and registers it before handing it out, so that Note finds
// the entry when the session closes.
class Listener final : public CVSocketIO {
public:
    explicit Listener(ProcessorSim &sim) : sim_(sim) {}
    void OnAccept(const char *, int, IAsyncIO **session) override
    {
        auto *s = new Session(sim_);
        sim_.Note(s, true);
        *session = s;
    }
    void OnClose() override { sim_.ListenerClosed(); }

private:
    ProcessorSim &sim_;
};

} // namespace

// Writes 2+2+4+4+2+2 = 16 bytes. The order of the fields must stay in step with the offsets in
// DecodeHeader. A negative session keeps its bit pattern through the cast and comes back
// unchanged.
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

// The caller must supply at least 16 readable bytes; packLen is passed on unchecked.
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

// Harmless after an explicit Stop: listener_ is null by then and the lists have been emptied.
ProcessorSim::~ProcessorSim() { Stop(); }

bool ProcessorSim::Start()
{
    listener_ = new Listener(*this);
    if (!VSucceeded(listener_->Listen(&port_, 0, "127.0.0.1", true))) {
        // A failed start leaves listener_ null, so a later Stop skips the closing and waiting
        // part.
        listener_->Release();
        listener_ = nullptr;
        return false;
    }
    return true;
}

// The order matters: the delayed answers are joined first, since their threads still send on the
// sessions, then the sessions are closed, then the listener.
void ProcessorSim::Stop()
{
    std::vector<std::thread> delayed;
    std::vector<CVSocketIO *> sessions;
    {
        // The lists are taken under the lock, but joining and closing happen outside it, because
        // Note and Handle need the same mutex. The added reference keeps a session alive once the
        // lock is gone.
        std::lock_guard lk(mu_);
        delayed.swap(delayed_);
        sessions = sessions_;
        for (auto *s : sessions)
            s->AddRef();
    }
    for (auto &t : delayed)
        t.join();
    for (auto *s : sessions) {
        s->Close();
        s->Release();
    }
    if (listener_) {
        listener_->Close();
        listener_->Release();
        listener_ = nullptr;
        // Callbacks of the listener and the sessions point at this object:
        // wait until the last of them has run.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The list is read afresh in each round, so a session accepted after the first snapshot is
        // closed as well. The deadline keeps a lost callback from hanging the test run.
        for (;;) {
            std::vector<CVSocketIO *> left;
            {
                std::lock_guard lk(mu_);
                left = sessions_;
                for (auto *s : left)
                    s->AddRef();
            }
            for (auto *s : left) {
                s->Close();
                s->Release();
            }
            if ((left.empty() && listenerClosed_.load()) || std::chrono::steady_clock::now() > end)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

std::vector<std::vector<std::uint8_t>> ProcessorSim::PacketLog()
{
    // Handle may be appending on another thread, so the caller gets a copy made under the lock.
    std::lock_guard lk(mu_);
    return log_;
}

// sessions_ holds plain pointers without a reference of their own. Whoever uses one outside the
// lock must call AddRef while still holding it, as Stop and PushSignal do.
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

// Sends at once, or from a thread of its own when a delay or a split is asked for, so that the
// receive callback calling it does not sleep.
void ProcessorSim::Reply(CVSocketIO *session, std::vector<std::uint8_t> bytes)
{
    const int delay = faults.delayMs.load();
    if (faults.splitAnswer.load() || delay > 0) {
        // This reference belongs to the thread, which releases it as its last step; the session
        // thus survives the sleep even if it is closed meanwhile.
        session->AddRef();
        std::lock_guard lk(mu_);
        // Settled here and captured by value, so a test that changes the fault later does not
        // alter an answer already under way.
        const bool split = faults.splitAnswer.load();
        delayed_.emplace_back([session, bytes = std::move(bytes), split, delay] {
            if (delay > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            if (split) {
                // Ten bytes end inside the 16-byte header, so the receiver first sees an
                // incomplete header: a 17-byte answer goes out as 10 and 7. The minimum covers
                // anything shorter.
                const std::size_t half = std::min<std::size_t>(10, bytes.size());
                IBuffer *first = CVMemoryBuffer::Create(bytes.data(), half);
                session->Send(first);
                first->Release();
                // The pause gives the first piece time to arrive by itself.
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

// The packet is logged before any fault applies, so PacketLog also shows requests that were
// dropped or left unanswered. It must hold at least a header, which Session::OnReceive ensures;
// otherwise bodySize would wrap.
void ProcessorSim::Handle(CVSocketIO *session, const std::vector<std::uint8_t> &packet)
{
    {
        std::lock_guard lk(mu_);
        log_.push_back(packet);
    }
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
    answer.session = faults.wrongSession.load() ? request.session + 1000 : request.session;
    switch (request.cmd) {
    case 1:
        // A body of 12 bytes: two numbers of two bytes and the text SIM filled up with zeros to
        // eight.
        Put16(answerBody, 2);
        Put16(answerBody, 7);
        answerBody.insert(answerBody.end(), {'S', 'I', 'M', 0, 0, 0, 0, 0});
        break;
    case 2:
        // A value above 100 is refused with status 3 and volume_ keeps its old value. An empty
        // body changes nothing and is still answered.
        if (bodySize >= 1) {
            if (body[0] > 100)
                answer.status = 3;
            else
                volume_ = body[0];
        }
        break;
    case 3: Put32(answerBody, 12345); break;
    case 4: answerBody.assign(body, body + bodySize); break;
    case 5: break;
    default: answer.status = 0xFFFF; break;
    }
    // With the fault set the header claims almost 2 GiB while the bytes sent stay the same, which
    // tests the receiver's length limit.
    answer.packLen = faults.oversizedPackLen.load() ? 0x7FFFFFF0u : static_cast<std::uint32_t>(16 + answerBody.size());
    std::vector<std::uint8_t> bytes = EncodeHeader(answer);
    bytes.insert(bytes.end(), answerBody.begin(), answerBody.end());
    // The message goes in front of the answer in the same buffer, so the receiver has to separate
    // two packets from one stream.
    if (faults.messageFirst.load()) {
        Header m;
        m.cmd = 0x20;
        m.msgFlag = 1;
        m.packLen = 16 + 3;
        std::vector<std::uint8_t> message = EncodeHeader(m);
        Put16(message, 9);
        message.push_back(1);
        bytes.insert(bytes.begin(), message.begin(), message.end());
    }
    Reply(session, std::move(bytes));
}

// Sends an unrequested message to each open session. Its body is the input and a presence byte, so
// input 9 with a signal is 00 09 01 and packLen is 19.
void ProcessorSim::PushSignal(std::uint16_t input, bool present)
{
    Header m;
    m.cmd = 0x20;
    m.msgFlag = 1;
    m.packLen = 16 + 3;
    std::vector<std::uint8_t> bytes = EncodeHeader(m);
    Put16(bytes, input);
    bytes.push_back(present ? 1 : 0);
    std::vector<CVSocketIO *> sessions;
    {
        std::lock_guard lk(mu_);
        sessions = sessions_;
        for (auto *s : sessions)
            s->AddRef();
    }
    // Sending happens outside the lock, and each reference taken above is given back here.
    for (auto *s : sessions) {
        IBuffer *b = Bytes(bytes);
        s->Send(b);
        b->Release();
        s->Release();
    }
}

} // namespace psdk::sim
