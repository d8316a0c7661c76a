// The simulated text-protocol processor (see OrvSimulator.h).
#include "OrvSimulator.h"

#include <QSV_NetworkHelper/VSocketIO.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <sstream>
#include <utility>

namespace orvsim {

namespace {

// Plays the device end of the text protocol on a loopback port. A session cuts the received bytes
// into "<...>" commands; Handle logs each one and, except for the decoder-card words, passes it to
// Answer, which changes the window map or builds reply text. Reply then sends that text at once,
// later, in two pieces or not at all, depending on the switches set. Library threads,
// delayed-reply threads and callers of the query methods meet here, so the command log, windows,
// session set and thread list are used under m_lock. Start opens the port; Stop, which the
// destructor also runs, must finish before the object goes away, because sessions and threads hold
// a bare pointer to it.
int Decode(int hi, int lo)
{
    // The device coordinate arrives as two 16-bit halves in decimal. For 1920 pixels the value is
    // 0x80000000 + 192000 = 0x8002EE00, sent as 32770 and 60928; joined again, less the base and
    // divided by 100, it gives 1920. A value without the top bit reads as 0.
    const uint32_t raw = (uint32_t(hi) << 16) | uint32_t(lo & 0xFFFF);
    return raw >= 0x80000000u ? int((raw - 0x80000000u) / 100u) : 0;
}
uint32_t Encode(int v) { return uint32_t(v) * 100u + 0x80000000u; }

std::string Hex8(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

class Session final : public CVSocketIO {
public:
    explicit Session(Simulator *sim) : m_sim(sim) {}
    int OnReceive(IBuffer *buffer) override
    {
        const std::string data(reinterpret_cast<const char *>(buffer->GetBuffer()), buffer->GetBufferSize());
        size_t used = 0;
        // Taken once per call, so commands that arrived together carry the same read number in the
        // log.
        const size_t read = m_sim->NextRead();
        for (;;) {
            const size_t open = data.find('<', used);
            if (open == std::string::npos) {
                // Without a '<' the rest cannot begin a command, so it is consumed and dropped.
                used = data.size();
                break;
            }
            const size_t close = data.find('>', open);
            if (close == std::string::npos) {
                // An unfinished command is not counted as used, so a later read can complete it.
                // For "xx<tmod,1><vinf" the first command ends at 10 and the function answers 10
                // of 15 bytes.
                used = open;
                break;
            }
            const std::string command = data.substr(open, close - open + 1);
            const std::string reply = m_sim->Handle(command, read);
            if (!reply.empty())
                m_sim->Reply(this, reply, command);
            used = close + 1;
        }
        return int(used);
    }
    void OnClose() override { m_sim->RemoveSession(this); }

private:
    Simulator *m_sim;
};

// Accepts connections and registers a session for each. OnClose fulfils a promise, which lets Stop
// wait for the library thread that closes the port.
class Listener final : public CVSocketIO {
public:
    explicit Listener(Simulator *sim) : m_sim(sim) {}
    void OnAccept(const char *, int, IAsyncIO **session) override
    {
        auto *s = new Session(m_sim);
        m_sim->AddSession(s);
        *session = s;
    }
    // The library closes a socket on its own thread: this comes once the
    // port no longer takes connections.
    void OnClose() override { m_closed.set_value(); }
    std::future<void> Closed() { return m_closed.get_future(); }

private:
    Simulator *m_sim;
    std::promise<void> m_closed;
};

} // namespace

Simulator::Simulator(Config config) : m_config(std::move(config)) {}

Simulator::~Simulator() { Stop(); }

bool Simulator::Start(int port)
{
    if (!m_initialised) {
        if (!VSucceeded(DllInitVAsync()))
            return false;
        m_initialised = true;
    }
    // A failed Listen gives the listener back and clears the pointer, so Stop skips it. The
    // library stays initialised, and Stop still undoes that.
    m_listener = new Listener(this);
    if (!VSucceeded(m_listener->Listen(&m_port, port, "127.0.0.1", true))) {
        m_listener->Release();
        m_listener = nullptr;
        return false;
    }
    return true;
}

// The order matters: the listener goes first so that no new session appears, then the connections
// are dropped, the delayed replies joined and the sessions awaited, and only then is the library
// shut down. Each step checks its own state, so a second call does nothing harmful to an already
// stopped simulator.
void Simulator::Stop()
{
    if (m_listener) {
        // A stopped simulator takes no connection: a test starts its device
        // again on the same port, or expects a connection to be refused.
        std::future<void> closed = static_cast<Listener *>(m_listener)->Closed();
        // The future was fetched beforehand because Release may destroy the listener; the shared
        // state outlives it. The wait is bounded at 5 s.
        m_listener->Close();
        m_listener->Release();
        m_listener = nullptr;
        closed.wait_for(std::chrono::seconds(5));
    }
    DropConnections();
    std::vector<std::thread> delayed;
    {
        std::lock_guard l(m_lock);
        // The threads are moved out under the lock and joined without it, so a long reply delay
        // does not block sessions that need the lock to log or unregister.
        delayed.swap(m_delayed);
    }
    for (auto &t : delayed)
        t.join();
    // Sessions report their close on the library's threads; wait for them.
    for (int i = 0; i < 200 && Sessions() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (m_initialised) {
        DllUninitVAsync();
        m_initialised = false;
    }
}

// The set holds a reference of its own, so DropConnections can use the pointers in it until
// RemoveSession gives that reference back.
void Simulator::AddSession(CVSocketIO *session)
{
    std::lock_guard l(m_lock);
    session->AddRef();
    m_sessions.insert(session);
}

void Simulator::RemoveSession(CVSocketIO *session)
{
    {
        std::lock_guard l(m_lock);
        // Only the call that really erases the session goes on to release it, so a repeated close
        // cannot drop the reference twice. The release comes after the lock is freed because it
        // may destroy the session.
        if (!m_sessions.erase(session))
            return;
    }
    session->Release();
}

size_t Simulator::Sessions()
{
    std::lock_guard l(m_lock);
    return m_sessions.size();
}

// Close is called under m_lock although RemoveSession takes the same lock; this relies on the
// library reporting the close on its own thread. The sessions are therefore still in the set on
// return.
void Simulator::DropConnections()
{
    std::lock_guard l(m_lock);
    for (auto *s : m_sessions)
        s->Close();
}

std::vector<std::string> Simulator::Commands()
{
    std::lock_guard l(m_lock);
    return m_commands;
}

std::vector<size_t> Simulator::CommandReads()
{
    std::lock_guard l(m_lock);
    return m_commandReads;
}

// Commands and times share an index, which holds because the command, read and time lists are
// appended together in Handle and cleared together. A start at or past the end gives an empty
// list.
std::vector<Simulator::Arrival> Simulator::ArrivalsFrom(size_t first)
{
    std::lock_guard l(m_lock);
    std::vector<Arrival> out;
    for (size_t i = first; i < m_commands.size(); ++i)
        out.push_back({m_commands[i], m_commandTimes[i]});
    return out;
}

std::vector<std::string> Simulator::TakeCommands()
{
    std::lock_guard l(m_lock);
    m_commandReads.clear();
    m_commandTimes.clear();
    return std::exchange(m_commands, {});
}

void Simulator::ClearCommands()
{
    std::lock_guard l(m_lock);
    m_commandReads.clear();
    m_commandTimes.clear();
    m_commands.clear();
}

std::map<int, DeviceWindow> Simulator::Windows()
{
    std::lock_guard l(m_lock);
    return m_windows;
}

std::map<int, std::string> Simulator::StreamUrls()
{
    std::lock_guard l(m_lock);
    return m_urls;
}

std::set<int> Simulator::StreamModes()
{
    std::lock_guard l(m_lock);
    return m_modes;
}

size_t Simulator::LayoutReadsAnswered() const { return m_layoutReads; }

// Counts a finished layout read by comparing the command with the expected last question. With
// outputs 1 and 2 of another type and 3 of type "IP-P", that question is "<rled,2>".
void Simulator::Answered(const std::string &command)
{
    // The 600 family's layout read asks for the output cards ("<vonf>"),
    // then for the LED parameters of each output that is not an IP output,
    // in the cards' order: the last of those (or the cards when all are IP
    // outputs) is its last question.
    std::string last = "<vonf>";
    for (const Output &o : m_config.outputs)
        if (o.type != "IP-P")
            last = "<rled," + std::to_string(o.number) + ">";
    if (command == last)
        ++m_layoutReads;
}

// Must run without m_lock, which it takes itself to store a thread; Handle has released it by
// then. The count is raised before the bytes leave, so a client holding the last reply finds the
// read already counted.
void Simulator::Reply(CVSocketIO *session, const std::string &reply, const std::string &command)
{
    auto send = [](CVSocketIO *s, const std::string &bytes) {
        CVMemoryBuffer *b = CVMemoryBuffer::Create(bytes.data(), bytes.size());
        s->Send(b);
        b->Release();
    };
    if (m_silent)
        return; // a device that accepts and never answers
    const int delay = m_delayMs;
    if (delay <= 0 && !m_split) {
        Answered(command);
        send(session, reply);
        return;
    }
    // The thread may outlive the connection, so it owns a reference until its last send. Delay,
    // split, reply and command are copied, so switches changed later do not affect a reply already
    // queued.
    session->AddRef();
    const bool split = m_split;
    std::lock_guard l(m_lock);
    m_delayed.emplace_back([=, this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        Answered(command);
        if (split && reply.size() > 2) {
            // Cut inside the closing ">\r\n".
            send(session, reply.substr(0, reply.size() - 2));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            send(session, reply.substr(reply.size() - 2));
        } else {
            send(session, reply);
        }
        session->Release();
    });
}

std::string Simulator::Handle(const std::string &command, size_t read)
{
    // Taken before the lock, so waiting for another thread does not shift the recorded arrival.
    const auto arrived = std::chrono::steady_clock::now();
    std::string word;
    std::vector<int> fields;
    {
        // Drops the brackets and splits at commas: the first piece is the word, the others
        // numbers. Text that is no number reads 0, which is why "surl" goes back to the raw
        // command for its url.
        const std::string inner = command.substr(1, command.size() - 2);
        std::stringstream in(inner);
        std::string piece;
        bool first = true;
        while (std::getline(in, piece, ',')) {
            if (first)
                word = piece;
            else
                fields.push_back(std::atoi(piece.c_str()));
            first = false;
        }
    }
    std::lock_guard l(m_lock);
    m_commands.push_back(command);
    m_commandReads.push_back(read);
    m_commandTimes.push_back(arrived);
    // Decoder-card commands: "<surl,sub,index,url>" (the url is text) and
    // "<smod,sub,1>"; no reply.
    if (word == "surl") {
        // Moves to the third comma and takes everything up to the closing '>', so commas inside
        // the url survive. In "<surl,1,0,abc>" that comma is at 9 and the three characters from 10
        // are stored under sub-channel 1.
        size_t comma = command.find(',');
        for (int i = 0; i < 2 && comma != std::string::npos; ++i)
            comma = command.find(',', comma + 1);
        if (fields.size() >= 2 && comma != std::string::npos)
            m_urls[fields[0]] = command.substr(comma + 1, command.size() - comma - 2);
        return {};
    }
    if (word == "smod") {
        if (fields.size() == 2 && fields[1] == 1)
            m_modes.insert(fields[0]);
        return {};
    }
    // The error and long-reply switches alter only a non-empty reply. Commands without an answer
    // stay silent, and a window change has already taken effect.
    std::string reply = Answer(word, fields);
    if (!reply.empty() && m_err)
        reply = "<Err>\r\n";
    // Puts a line of 1500 characters after the '<', which pushes the real content past the 1023
    // characters that ReplyLines cuts into lines.
    if (!reply.empty() && m_long)
        reply = reply.substr(0, 1) + std::string(1500, 'x') + "\r\n" + reply.substr(1);
    return reply;
}

// Called with m_lock held. The 600 family's positions are device-encoded
// ("0x XXXXXXXX"), the 300 family's plain numbers without the second value.
std::string Simulator::WindowInfo(int id, bool p300)
{
    auto it = m_windows.find(id);
    if (it == m_windows.end())
        return "<Err>\r\n";
    const auto &w = it->second;
    // 100 pixels become 100 x 100 plus the base, written "0x 80002710"; for the 300 family simply
    // "100".
    auto pos = [p300](int v) { return p300 ? std::to_string(v) : "0x " + Hex8(Encode(v)); };
    std::string r = "<The " + std::to_string(id) + " window is:\r\n";
    r += p300 ? "value1 is 0\r\n" : "value1 is 0\r\nvalue2 is 0\r\n";
    r += "crop hs is 0\r\ncrop hw is 0\r\ncrop vs is 0\r\ncrop vw is 0\r\n";
    // The line order is part of the format, as the client reads by line number: both horizontal
    // edges come before the vertical ones.
    r += "h start is " + pos(w.left) + "\r\nh end is " + pos(w.right) + "\r\n";
    r += "v start is " + pos(w.top) + "\r\nv end is " + pos(w.bottom) + "\r\n";
    return r + ">\r\n";
}

// Called with m_lock held.
std::string Simulator::Answer(const std::string &word, const std::vector<int> &f)
{
    std::string r;
    // The 300 family: "p" words, plain pixel coordinates.
    if (word == "popen" && f.size() == 11) {
        m_windows[f[1]] = DeviceWindow{f[0], f[2], f[7], f[8], f[9], f[10]};
        return {};
    }
    // A move carries no system, so its fields sit one place lower than in an open. Indexing the
    // map creates an entry for an unknown window.
    if (word == "pmove" && f.size() == 10) {
        auto &w = m_windows[f[0]];
        w.channel = f[1];
        w.left = f[6];
        w.top = f[7];
        w.right = f[8];
        w.bottom = f[9];
        return {};
    }
    if (word == "pwinf" && f.size() == 1) {
        if (f[0] != 0)
            return "<Err>\r\n";
        r = "<The out_table info:\r\nnone\r\n";
        const int values[] = {1, 1, 100, 0, 400, 100, 0};
        for (int v : values)
            r += "value is " + std::to_string(v) + "\r\n";
        return r + "The current out_table for 0  is:\r\nThe current out_table for 0  is:\r\n0 : 1,\r\n>\r\n";
    }
    if ((word == "widf" || word == "pwidf") && f.size() == 1)
        return WindowInfo(f[0], word == "pwidf");
    // The remaining "p" words share the 600 family's handling once the letter is cut: "pshut" is
    // answered as "shut". "popen" and "pmove" are kept out because their coordinates are plain, so
    // a wrong field count ends in "<Err>".
    if (word.size() > 1 && word[0] == 'p' && word != "popen" && word != "pmove")
        return Answer(word.substr(1), f);
    if (word == "open" && f.size() == 15) {
        DeviceWindow w{f[0], f[2], Decode(f[7], f[8]), Decode(f[9], f[10]), Decode(f[11], f[12]), Decode(f[13], f[14])};
        m_windows[f[1]] = w;
        return {};
    }
    if (word == "move" && f.size() == 14) {
        auto &w = m_windows[f[0]];
        w.channel = f[1];
        w.left = Decode(f[6], f[7]);
        w.top = Decode(f[8], f[9]);
        w.right = Decode(f[10], f[11]);
        w.bottom = Decode(f[12], f[13]);
        return {};
    }
    if (word == "shut" && f.size() == 1) {
        m_windows.erase(f[0]);
        return {};
    }
    if (word == "rset" && f.size() == 1) {
        // Removes the windows of one system only; erase hands back the next iterator, so the loop
        // never steps from a removed entry.
        for (auto it = m_windows.begin(); it != m_windows.end();)
            it = it->second.system == f[0] ? m_windows.erase(it) : std::next(it);
        return {};
    }
    if (word == "Torb" && f.size() == 2) {
        // Unlike a move, this leaves an unknown window alone and creates nothing.
        if (auto it = m_windows.find(f[0]); it != m_windows.end())
            it->second.top_most = f[1];
        return {};
    }
    if (word == "tmod")
        return {};
    if (word == "vinf") {
        r = "<Input card info:\r\nslot type\r\n";
        for (auto &[slot, type] : m_config.inputs)
            r += std::to_string(slot) + " " + type + "\r\n";
        return r + ">\r\n";
    }
    if (word == "vonf") {
        r = "<Output card info:\r\nslot:type\r\n";
        for (auto &o : m_config.outputs)
            r += std::to_string(o.number) + " " + o.type + "\r\n";
        return r + ">\r\n";
    }
    if (word == "reid" && f.size() == 2)
        return "<The Software Version is " + std::to_string(m_config.version) + ", DATE is 20200101>\r\n";
    // The bare form answers seven fields, counting the word, which is the length ReadVersionReply
    // expects.
    if (word == "reid" && f.empty())
        return "<reid,1,2,3,4,5,6>\r\n";
    if (word == "winf" && f.size() == 1) {
        if (f[0] != 0)
            return "<Err>\r\n";
        r = "<The out_table info:\r\n";
        std::string ids;
        // Lists windows of system 0 with numbers below 1000, such as "3,12,", or "none" so that
        // the line is never empty.
        for (auto &[n, w] : m_windows)
            if (w.system == 0 && n < 1000)
                ids += std::to_string(n) + ",";
        r += (ids.empty() ? std::string("none") : ids) + "\r\n";
        for (int i = 0; i < 4; ++i)
            r += "value is 0\r\n";
        r += "The current out_table for 0  is:\r\n";
        std::string pairs;
        // Pairs a running position with each configured output: outputs 5 and 7 give "0 : 5,1 :
        // 7,".
        int k = 0;
        for (int n : m_config.table0)
            pairs += std::to_string(k++) + " : " + std::to_string(n) + ",";
        return r + pairs + "\r\n>\r\n";
    }
    if (word == "rled" && f.size() == 1) {
        for (auto &o : m_config.outputs)
            if (o.number == f[0]) {
                r = "<The " + std::to_string(o.number) + " LED parameter is:\r\n";
                r += "value1 is 0x0001\r\nvalue2 is 0x    0001\r\nvalue3 is 0x    0001\r\n";
                // Position is device-encoded while width and height are plain pixels.
                r += "x is 0x " + Hex8(Encode(o.x)) + "\r\ny is 0x " + Hex8(Encode(o.y)) + "\r\n";
                r += "value6 is 0\r\nvalue7 is 0\r\n";
                r += "width is " + std::to_string(o.width) + "\r\nheight is " + std::to_string(o.height) + "\r\n";
                return r + ">\r\n";
            }
        return "<Err>\r\n";
    }
    return "<Err>\r\n";
}

} // namespace orvsim
