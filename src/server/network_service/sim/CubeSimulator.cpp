// The display-cube simulator: see CubeSimulator.h.
#include "CubeSimulator.h"

#include "ClientHarness.h"

#include <algorithm>

#include <QSV_NetworkHelper/BlockingSocket.h>

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace kandorsim {

namespace {

constexpr int kPollMs = 100;

// Through PutBytes: GCC 12 warns falsely (-Wstringop-overflow) on an
// initializer list inserted at the end of a small byte vector.
void PutLe32(Bytes &out, std::uint32_t v)
{
    const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    PutBytes(out, b, sizeof b);
}
void PutLe16(Bytes &out, std::uint16_t v)
{
    const std::uint8_t b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)};
    PutBytes(out, b, sizeof b);
}

} // namespace

struct CubeSimulator::Impl {
    // One connection of the cube. A blocking socket is not shared between
    // threads, and a connection is written by several (the reader's own
    // answers, delayed answers, the test's pushes, the heartbeat) while its
    // reader waits for data: every use of the socket is made under writeMu,
    // and the reader waits for data on the descriptor without it, so that
    // no writer waits for that wait. The descriptor stays open while the
    // reader may wait on it: only the reader's thread closes a command or
    // alarm connection (a close from another thread shuts it down), and a
    // heartbeat connection replaced stays open in `previous` until Stop.
    struct Link {
        vasync::BlockingTcpSocket socket;
        std::mutex writeMu;
        bool Write(const Bytes &b)
        {
            std::lock_guard lk(writeMu);
            return socket.IsOpen() && socket.SendAll(b.data(), b.size());
        }
        enum Received { Data, Waited, Closed };
        // Reads what there is of n bytes into p (`got`), waiting at most
        // waitMs for data when none is there; Closed when the connection is
        // closed or failed. The read is made on the descriptor, under the
        // lock, without waiting; the wait is made without the lock.
        Received Receive(std::uint8_t *p, std::size_t n, std::size_t &got, int waitMs)
        {
            got = 0;
            int fd = -1;
            {
                std::lock_guard lk(writeMu);
                fd = socket.Handle();
            }
            if (fd < 0)
                return Closed;
            for (bool waited = false;; waited = true) {
                ssize_t r = 0;
                int error = 0;
                {
                    std::lock_guard lk(writeMu);
                    if (socket.Handle() != fd)
                        return Waited; // replaced meanwhile: the next wait is on the new one
                    r = ::recv(fd, p, n, MSG_DONTWAIT);
                    error = errno;
                }
                if (r > 0) {
                    got = static_cast<std::size_t>(r);
                    return Data;
                }
                if (r == 0 || (error != EAGAIN && error != EWOULDBLOCK && error != EINTR))
                    return Closed;
                if (waited)
                    return Waited;
                pollfd pfd{fd, POLLIN, 0};
                if (::poll(&pfd, 1, waitMs) <= 0)
                    return Waited;
            }
        }
        // Shuts the connection down (its reader then finds it closed).
        void Shutdown()
        {
            std::lock_guard lk(writeMu);
            if (socket.IsOpen())
                ::shutdown(socket.Handle(), SHUT_RDWR);
        }
    };

    // Reads exactly n bytes, waiting in steps so that `stop` is seen; false
    // on close, error or stop.
    bool ReadFully(Link &link, std::uint8_t *p, std::size_t n)
    {
        std::size_t got = 0;
        while (got < n) {
            if (stop.load())
                return false;
            std::size_t now = 0;
            if (link.Receive(p + got, n - got, now, kPollMs) == Link::Closed)
                return false;
            got += now;
        }
        return true;
    }

    CubeConfig cfg;
    std::atomic<bool> stop{false};
    std::atomic<bool> heartbeat{true};
    std::atomic<bool> stale{false};
    Link heart, command, alarm;
    std::vector<vasync::BlockingTcpSocket> previous; // under heart.writeMu
    vasync::BlockingTcpListener commandListener, alarmListener;
    std::vector<std::thread> threads;
    std::mutex threadsMu;

    mutable std::mutex mu;
    std::condition_variable cv;
    std::vector<SimFrame> frames;
    std::map<std::uint16_t, AnswerRule> rules;
    AnswerRule defaultRule;
    std::size_t echoed = 0;
    bool commandOpen = false, alarmOpen = false;
    int setupAnswered = 0;
    std::vector<std::uint16_t> held;                 // set-up commands whose answers wait
    std::vector<std::pair<Link *, Bytes>> heldFrames; // the answers waiting

    void Spawn(std::function<void()> fn)
    {
        std::lock_guard lk(threadsMu);
        threads.emplace_back(std::move(fn));
    }

    Bytes Frame(std::uint32_t sequence, std::uint16_t command, const Bytes &data)
    {
        Bytes f;
        PutLe32(f, sequence);
        PutLe16(f, command);
        PutLe32(f, static_cast<std::uint32_t>(data.size()));
        PutBytes(f, data.data(), data.size());
        return f;
    }

    // A set-up answer: two bytes, then the value.
    Bytes SetupData(std::uint16_t command)
    {
        Bytes d{0, 0};
        switch (command) {
        case 0x6028: PutLe32(d, static_cast<std::uint32_t>(cfg.systemId)); break;
        case 0x6024: PutLe32(d, cfg.cubeId); break;
        case 0x6020:
            PutLe32(d, cfg.unitHigh);
            PutLe16(d, cfg.unitLow);
            break;
        case 0x3006: d.push_back(cfg.alarmFlag3006); break;
        case 0x300C: d.push_back(cfg.alarmFlag300C); break;
        default: break;
        }
        return d;
    }

    void Serve(Link &link, bool isAlarm)
    {
        for (;;) {
            std::uint8_t header[10];
            if (!ReadFully(link, header, 10))
                break;
            SimFrame f;
            f.alarm = isAlarm;
            f.sequence = std::uint32_t(header[0]) | (std::uint32_t(header[1]) << 8) | (std::uint32_t(header[2]) << 16) |
                         (std::uint32_t(header[3]) << 24);
            f.command = std::uint16_t(header[4] | (header[5] << 8));
            const std::uint32_t length = std::uint32_t(header[6]) | (std::uint32_t(header[7]) << 8) |
                                         (std::uint32_t(header[8]) << 16) | (std::uint32_t(header[9]) << 24);
            f.data.assign(length, 0);
            if (length && !ReadFully(link, f.data.data(), length))
                break;
            {
                std::lock_guard lk(mu);
                frames.push_back(f);
            }
            cv.notify_all();
            Answer(link, f);
        }
    }

    void Answer(Link &link, const SimFrame &f)
    {
        const std::uint32_t sequence = stale.load() ? f.sequence - 1000 : f.sequence;
        switch (f.command) {
        case 0x6028:
        case 0x6024:
        case 0x6020:
        case 0x3006:
        case 0x300C:
        case 0x3005: {
            // The identity questions are answered with the next command, the
            // alarm-flag questions and setting with their own.
            const bool sameCommand = f.command == 0x3005 || f.command == 0x3006 || f.command == 0x300C;
            const std::uint16_t answer = sameCommand ? f.command : static_cast<std::uint16_t>(f.command + 1);
            Bytes frame = Frame(sequence, answer, f.command == 0x3005 ? Bytes{0, 0} : SetupData(f.command));
            {
                std::lock_guard lk(mu);
                if (std::find(held.begin(), held.end(), f.command) != held.end()) {
                    heldFrames.emplace_back(&link, std::move(frame));
                    cv.notify_all();
                    return;
                }
            }
            link.Write(frame);
            {
                std::lock_guard lk(mu);
                ++setupAnswered;
            }
            cv.notify_all();
            return;
        }
        default: break;
        }
        AnswerRule rule;
        {
            std::lock_guard lk(mu);
            auto it = rules.find(f.command);
            rule = it != rules.end() ? it->second : defaultRule;
        }
        if (rule.silent)
            return;
        const std::uint16_t command =
            rule.answerCommand ? rule.answerCommand : static_cast<std::uint16_t>(f.command + 1);
        Bytes frame = Frame(sequence, command, rule.data);
        if (rule.inPieces) {
            std::size_t at = 0;
            for (const std::size_t cut : {std::size_t(5), std::size_t(13), frame.size()}) {
                const std::size_t end = std::min(cut, frame.size());
                if (end <= at)
                    continue;
                if (at > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (!link.Write(Bytes(frame.begin() + static_cast<std::ptrdiff_t>(at),
                                      frame.begin() + static_cast<std::ptrdiff_t>(end))))
                    return;
                at = end;
            }
            return;
        }
        if (rule.delayMs <= 0) {
            link.Write(frame);
            return;
        }
        Spawn([this, &link, frame, delay = rule.delayMs] {
            for (int waited = 0; waited < delay && !stop.load(); waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!stop.load())
                link.Write(frame);
        });
    }

    void AcceptOne(vasync::BlockingTcpListener &listener, Link &link, bool isAlarm)
    {
        while (!stop.load()) {
            vasync::BlockingTcpSocket s;
            if (!listener.Accept(s, kPollMs))
                continue;
            {
                std::lock_guard lk(link.writeMu);
                link.socket = std::move(s);
            }
            {
                std::lock_guard lk(mu);
                (isAlarm ? alarmOpen : commandOpen) = true;
            }
            cv.notify_all();
            Serve(link, isAlarm);
            {
                std::lock_guard lk(mu);
                (isAlarm ? alarmOpen : commandOpen) = false;
            }
            std::lock_guard lk(link.writeMu);
            link.socket.ShutdownClose();
        }
    }

    void HeartbeatLoop()
    {
        while (!stop.load()) {
            for (int waited = 0; waited < cfg.heartbeatMs && !stop.load(); waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (heartbeat.load())
                heart.Write(Bytes{'H'});
        }
    }

    void HeartReader()
    {
        // Reads the bytes the service echoes on the heartbeat connection.
        while (!stop.load()) {
            std::uint8_t b = 0;
            std::size_t got = 0;
            const Link::Received r = heart.Receive(&b, 1, got, kPollMs);
            if (got == 1) {
                {
                    std::lock_guard lk(mu);
                    ++echoed;
                }
                cv.notify_all();
            } else if (r == Link::Closed) {
                // Not connected (yet), or closed by the service: a new
                // connection comes with Reconnect.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }
};

CubeSimulator::CubeSimulator(CubeConfig config) : d_(std::make_unique<Impl>()), config_(std::move(config))
{
    d_->cfg = config_;
}

CubeSimulator::~CubeSimulator() { Stop(); }

bool CubeSimulator::Start()
{
    if (!d_->commandListener.Listen(config_.ip, static_cast<std::uint16_t>(config_.commandPort)) ||
        !d_->alarmListener.Listen(config_.ip, static_cast<std::uint16_t>(config_.alarmPort)))
        return false;
    d_->Spawn([this] { d_->AcceptOne(d_->commandListener, d_->command, false); });
    d_->Spawn([this] { d_->AcceptOne(d_->alarmListener, d_->alarm, true); });
    if (config_.connectToService && !Reconnect())
        return false;
    d_->Spawn([this] { d_->HeartbeatLoop(); });
    d_->Spawn([this] { d_->HeartReader(); });
    return true;
}

bool CubeSimulator::Reconnect()
{
    vasync::BlockingTcpSocket s;
    if (!s.Connect(config_.serviceIp, static_cast<std::uint16_t>(config_.servicePort), 3000, config_.ip))
        return false;
    std::lock_guard lk(d_->heart.writeMu);
    // The old heartbeat connection stays open (a cube that comes back while
    // the service still holds its old connections); it goes with Stop.
    if (d_->heart.socket.IsOpen())
        d_->previous.push_back(std::move(d_->heart.socket));
    d_->heart.socket = std::move(s);
    return true;
}

void CubeSimulator::Stop()
{
    if (d_->stop.exchange(true))
        return;
    std::vector<std::thread> threads;
    {
        std::lock_guard lk(d_->threadsMu);
        threads.swap(d_->threads);
    }
    for (std::thread &t : threads)
        t.join();
    // Threads started by the last ones (delayed answers) end at once now.
    {
        std::lock_guard lk(d_->threadsMu);
        threads.swap(d_->threads);
    }
    for (std::thread &t : threads)
        t.join();
    for (Impl::Link *l : {&d_->heart, &d_->command, &d_->alarm}) {
        std::lock_guard lk(l->writeMu);
        l->socket.ShutdownClose();
    }
    {
        std::lock_guard lk(d_->heart.writeMu);
        d_->previous.clear();
    }
    d_->commandListener.Close();
    d_->alarmListener.Close();
}

void CubeSimulator::HoldSetupAnswer(std::uint16_t command)
{
    std::lock_guard lk(d_->mu);
    d_->held.push_back(command);
}

void CubeSimulator::ReleaseSetupAnswers()
{
    std::vector<std::pair<Impl::Link *, Bytes>> frames;
    {
        std::lock_guard lk(d_->mu);
        d_->held.clear();
        frames.swap(d_->heldFrames);
    }
    for (auto &[link, frame] : frames)
        link->Write(frame);
    {
        std::lock_guard lk(d_->mu);
        d_->setupAnswered += static_cast<int>(frames.size());
    }
    d_->cv.notify_all();
}

void CubeSimulator::SetAnswer(std::uint16_t command, AnswerRule rule)
{
    std::lock_guard lk(d_->mu);
    d_->rules[command] = std::move(rule);
}

void CubeSimulator::SetDefaultAnswer(AnswerRule rule)
{
    std::lock_guard lk(d_->mu);
    d_->defaultRule = std::move(rule);
}

void CubeSimulator::StopHeartbeat() { d_->heartbeat.store(false); }

void CubeSimulator::SendHeartbeatByte(std::uint8_t byte) { d_->heart.Write(Bytes{byte}); }

void CubeSimulator::CloseConnection(Connection which)
{
    Impl::Link &l = which == Heartbeat ? d_->heart : which == Command ? d_->command : d_->alarm;
    l.Shutdown();
}

void CubeSimulator::SetStaleSequence(bool on) { d_->stale.store(on); }

bool CubeSimulator::PushAlarm(std::uint16_t command, const Bytes &data, std::uint32_t sequence)
{
    return d_->alarm.Write(d_->Frame(sequence, command, data));
}

bool CubeSimulator::SendAnswer(std::uint32_t sequence, std::uint16_t command, const Bytes &data)
{
    return d_->command.Write(d_->Frame(sequence, command, data));
}

bool CubeSimulator::PushRawAlarm(const Bytes &bytes) { return d_->alarm.Write(bytes); }

Bytes CubeSimulator::AlarmHead(std::uint16_t command, std::uint32_t length, std::uint32_t sequence)
{
    Bytes f;
    PutLe32(f, sequence);
    PutLe16(f, command);
    PutLe32(f, length);
    return f;
}

std::vector<SimFrame> CubeSimulator::Frames() const
{
    std::lock_guard lk(d_->mu);
    return d_->frames;
}

bool CubeSimulator::WaitForFrame(const std::function<bool(const SimFrame &)> &match, int timeoutMs)
{
    std::unique_lock lk(d_->mu);
    return d_->cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] {
        for (const SimFrame &f : d_->frames)
            if (match(f))
                return true;
        return false;
    });
}

std::size_t CubeSimulator::EchoedBytes() const
{
    std::lock_guard lk(d_->mu);
    return d_->echoed;
}

bool CubeSimulator::WaitForEcho(std::size_t count, int timeoutMs)
{
    std::unique_lock lk(d_->mu);
    return d_->cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return d_->echoed >= count; });
}

bool CubeSimulator::WaitConnected(int timeoutMs)
{
    std::unique_lock lk(d_->mu);
    return d_->cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return d_->commandOpen && d_->alarmOpen; });
}

bool CubeSimulator::WaitSetUp(int timeoutMs)
{
    const int wanted = 5 + (config_.alarmFlag3006 == 0 ? 1 : 0) + (config_.alarmFlag300C == 0 ? 1 : 0);
    std::unique_lock lk(d_->mu);
    return d_->cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] {
        return d_->setupAnswered + static_cast<int>(d_->heldFrames.size()) >= wanted;
    });
}

std::string CubeSimulator::SendOnlineReport(const std::string &to, int timeoutMs)
{
    vasync::BlockingUdpSocket s;
    if (!s.Open() || !s.Bind(config_.ip, 5002, true))
        return {};
    static const char text[] = "KXL DISP CUBE ONLINE";
    if (!s.SendTo(to, 5002, text, sizeof text))
        return {};
    char buffer[128] = {};
    std::string from;
    if (s.ReceiveFrom(buffer, sizeof buffer - 1, timeoutMs, &from) <= 0)
        return {};
    return std::string(buffer, ::strnlen(buffer, sizeof buffer));
}

} // namespace kandorsim
