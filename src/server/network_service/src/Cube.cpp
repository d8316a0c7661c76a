// Cube connections: see Cube.h.
#include <Kandor/Cube.h>

#include <Kandor/CubeManager.h>
#include <Kandor/KandorLog.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <shared_mutex>
#include <strings.h>
#include <thread>

namespace kandor {

namespace {

constexpr int kCommandPort = 5001;
constexpr int kAlarmPort = 6001;
constexpr std::size_t kFrameHeader = 10;
// Until a cube is online it only answers the set-up frames, whose data is a
// few bytes: a peer that poses as a cube holds little while it waits.
constexpr std::size_t kSetupFrameBytes = 4096;
constexpr std::size_t kSetupReceiveBytes = 16 * 1024;
// Online, a cube answers commands and pushes alarms of a few KiB at most.
// Cubes present no credential (anyone who answers the set-up is listed), so
// their frames stay bounded by what a cube sends, not by the clients'
// "MaxPacketBytes": six peers posing as cubes hold a few hundred KiB.
constexpr std::size_t kOnlineFrameBytes = 8 * 1024;
constexpr std::size_t kOnlineReceiveBytes = 32 * 1024;
// The heartbeat is read as it comes and consumed whole; its echoes waiting
// for a peer that reads none are bounded (the connection then closes).
constexpr std::size_t kHeartReceiveBytes = 64 * 1024;
constexpr std::size_t kHeartEchoBytes = 256 * 1024;

enum { kHeart = 0, kCommand = 1, kAlarm = 2 };

} // namespace

// ---------------------------------------------------------------------------
// Heartbeat
// ---------------------------------------------------------------------------

void CCubeHeart::OnRecv(const std::uint8_t *buffer, std::size_t wanted, std::size_t, void *)
{
    // The bytes that are there, all at once: every byte but 'H' is echoed,
    // in order, in one send, and any byte pushes the watchdog back.
    if (wanted == 0)
        return;
    Bytes echo;
    echo.reserve(wanted);
    for (std::size_t i = 0; i < wanted; ++i)
        if (buffer[i] != 'H')
            echo.push_back(buffer[i]);
    if (!echo.empty() && !Send(echo.data(), echo.size())) {
        // Its echoes pile up unread (or it is closing already).
        CloseTcpObject();
        return;
    }
    cube_->RearmWatchdog();
}

void CCubeHeart::OnClose() { cube_->ConnectionClosed(kHeart); }

// ---------------------------------------------------------------------------
// Command and alarm connections
// ---------------------------------------------------------------------------

bool CCubeChannel::StartFraming()
{
    haveHeader_ = false;
    return Recv(kFrameHeader);
}

void CCubeChannel::OnRecv(const std::uint8_t *buffer, std::size_t wanted, std::size_t received, void *)
{
    const bool command = kind_ == Command;
    try {
        if (!haveHeader_) {
            if (received != kFrameHeader) {
                if (command)
                    WriteSocketLog(PeerIp(), "cube command connection: a frame head ended early, the cube sent broken data or went away");
                else
                    WriteLog("cube alarm connection: a frame head ended early, the cube sent broken data or went away");
                CloseTcpObject();
                return;
            }
            const std::uint32_t length = std::uint32_t(buffer[6]) | (std::uint32_t(buffer[7]) << 8) |
                                         (std::uint32_t(buffer[8]) << 16) | (std::uint32_t(buffer[9]) << 24);
            const std::size_t limit =
                cube_->IsOnline() ? std::min(cube_->Manager()->Settings().maxPacketBytes, kOnlineFrameBytes)
                                  : kSetupFrameBytes;
            if (length > limit) {
                WriteSocketLog(PeerIp(),
                               command ? "a cube command frame announced a length over the limit, the connection is closed (%u)"
                                       : "a cube alarm frame announced a length over the limit, the connection is closed (%u)",
                               length);
                CloseTcpObject();
                return;
            }
            if (length != 0) {
                std::copy(buffer, buffer + kFrameHeader, header_);
                haveHeader_ = true;
                if (!Recv(length)) {
                    if (command)
                        WriteSocketLog(PeerIp(), "cube command connection: could not start reading the next frame, the connection has probably closed");
                    else
                        WriteLog("cube alarm connection: could not start reading the next frame, the connection has probably closed");
                }
                return;
            }
            Frame(Bytes(buffer, buffer + kFrameHeader)); // an answer without data is complete at once
        } else {
            haveHeader_ = false;
            // Sized once the data is there (never from the announced length
            // alone), in the connection's own block: receives of one
            // connection never overlap, and a frame is handled before the
            // next is read, so one block serves every frame (a large one's
            // is not kept).
            frame_.clear();
            frame_.reserve(kFrameHeader + received);
            frame_.assign(header_, header_ + kFrameHeader);
            frame_.insert(frame_.end(), buffer, buffer + received);
            Frame(frame_);
            if (frame_.capacity() > kKeptScratchBytes)
                Bytes().swap(frame_);
        }
        if (!Recv(kFrameHeader)) {
            if (command)
                WriteSocketLog(PeerIp(), "cube command connection: could not start reading the next frame, the connection has probably closed");
            else
                WriteLog("cube alarm connection: could not start reading the next frame, the connection has probably closed");
        }
    } catch (const std::exception &e) {
        WriteSocketLog(PeerIp(), command ? "CCubeCommand::OnRecv:%s\n" : "CCubeAlarm::OnRecv:%s\n",
                       e.what()[0] ? e.what() : "Unknown exception");
        CloseTcpObject();
    } catch (...) {
        WriteSocketLog(PeerIp(),
                       command ? "CCubeCommand::OnRecv exception !(data len: %d)\n"
                               : "CCubeAlarm::OnRecv exception !(data len: %d)\n",
                       static_cast<int>(wanted));
        CloseTcpObject();
    }
}

void CCubeChannel::Frame(const Bytes &frame)
{
    if (cube_->SetupAnswer(*this, frame))
        return;
    if (kind_ == Command)
        cube_->Manager()->OnCubeAnswer(cube_, frame);
    else
        cube_->Manager()->OnCubeAlarm(cube_, frame);
}

void CCubeChannel::OnClose() { cube_->ConnectionClosed(kind_ == Command ? kCommand : kAlarm); }

// ---------------------------------------------------------------------------
// CCube
// ---------------------------------------------------------------------------

namespace {
std::atomic<std::uint64_t> g_cubeSerials{0};
}

CCube::CCube(CCubeManager *manager)
    : serial(++g_cubeSerials), manager_(manager), heart_(manager->Runtime(), this), command_(manager->Runtime(), this, CCubeChannel::Command),
      alarm_(manager->Runtime(), this, CCubeChannel::Alarm), conns_{&heart_, &command_, &alarm_}
{
    heart_.SetReceiveLimit(kHeartReceiveBytes);
    heart_.SetSendLimit(kHeartEchoBytes);
    heart_.ReceiveStream();
    command_.SetReceiveLimit(kSetupReceiveBytes);
    alarm_.SetReceiveLimit(kSetupReceiveBytes);
}

IAsyncIO *CCube::Accept(CCubeManager *manager, const char *peer)
{
    auto *cube = new CCube(manager);
    IAsyncIO *session = cube->heart_.Adopt(peer);
    if (!session) {
        WriteLog("cube set-up failed: the heartbeat connection could not be taken over");
        delete cube;
        return nullptr;
    }
    cube->ip = peer ? peer : "";
    WriteLog("cube heartbeat connection from %s", cube->ip.c_str());
    // Counted among the cubes not online yet: past a limit the oldest of
    // them gives way (its heartbeat connection is closed, which ends it).
    cube->pendingPlace =
        manager->EnterPendingCube(cube->ip, cube->heart_.SocketCloser(), cube->heart_.PeerHasSentProbe(1));
    cube->heart_.SetKeepAlive(manager->Settings().disableKeepAlive);
    // The set-up may wait for a duplicate and connects synchronously: it
    // runs on a thread of its own so the listener keeps accepting.
    manager->SetupThreadStarted();
    try {
        // The manager is taken before Start: the cube may be gone (deleted
        // by its last close) as soon as Start has marked its end.
        std::thread([cube, manager] {
            cube->Start();
            manager->SetupThreadEnded();
        }).detach();
    } catch (...) {
        manager->SetupThreadEnded();
        cube->CloseAll();
        std::lock_guard lk(cube->stateMu_);
        cube->startDone_ = true;
    }
    return session;
}

void CCube::Start()
{
    // Runs beside the listener's OnAccept. A heartbeat connection the layer
    // has not taken over in time is closed; the layer then closes it as it
    // takes it (its OnClose still comes), so the cube ends either way.
    bool ok = heart_.WaitAdopted(2000);
    if (!ok)
        WriteSocketLog(ip, "cube set-up failed: the heartbeat connection was not ready in time");
    ok = ok && WaitForDuplicate();
    if (ok && !ConnectChannel(kCommand, kCommandPort)) {
        WriteSocketLog(ip, "cube set-up failed: could not connect to the cube's command port");
        ok = false;
    }
    if (ok)
        command_.StartFraming();
    if (ok && !ConnectChannel(kAlarm, kAlarmPort)) {
        WriteSocketLog(ip, "cube set-up failed: could not connect to the cube's alarm port");
        ok = false;
    }
    if (ok)
        alarm_.StartFraming();
    if (ok) {
        const std::uint8_t nine = 9;
        std::unique_lock lk(sendLock_);
        ok = SendCommand(command_, 0x6028, nullptr, 0, true) && SendCommand(command_, 0x6024, nullptr, 0, true) &&
             SendCommand(command_, 0x6020, nullptr, 0, true) && SendCommand(alarm_, 0x3006, &nine, 1, true) &&
             SendCommand(alarm_, 0x300C, &nine, 1, true);
        lk.unlock();
        if (ok)
            WriteLog("cube set-up commands sent");
        else
            WriteLog("cube set-up failed: the requests for its unit information or alarm flags could not be sent");
    }
    if (!ok)
        CloseAll();
    bool gone = false;
    {
        std::lock_guard lk(stateMu_);
        startDone_ = true;
        gone = CheckGoneLocked();
    }
    if (gone)
        Finish();
}

bool CCube::WaitForDuplicate()
{
    std::shared_ptr<GoneEvent> oldGone;
    {
        std::shared_lock lk(manager_->onlineLock);
        CCube *old = nullptr;
        for (CCube *c : manager_->online)
            if (c != this && ::strcasecmp(c->ip.c_str(), ip.c_str()) == 0) {
                old = c;
                break;
            }
        if (!old)
            return true;
        bool expected = false;
        if (!old->hasWaiter.compare_exchange_strong(expected, true)) {
            lk.unlock();
            WriteSocketLog(ip, "cube set-up refused: a cube of this address is online and another is already waiting to replace it");
            CloseAll();
            return false;
        }
        oldGone = old->goneEvent;
        // Closed after the lock is let go: its end may come on this thread,
        // and leaving the list takes the lock this thread holds.
        old->HoldEnd();
        lk.unlock();
        old->CloseAndRelease();
    }
    WriteLog("cube %s connected again while online: waiting for the old connection to end", ip.c_str());
    std::unique_lock lk(oldGone->mu);
    if (!oldGone->cv.wait_for(lk, std::chrono::milliseconds(manager_->Options().duplicateWaitMs),
                              [&] { return oldGone->gone; })) {
        lk.unlock();
        WriteLog("cube %s connected again while online: the old connection did not end in time, the new one is closed", ip.c_str());
        CloseAll();
        return false;
    }
    return true;
}

bool CCube::ConnectChannel(int k, int port)
{
    {
        std::lock_guard lk(stateMu_);
        if (closing_)
            return false;
        connecting_[k] = true;
    }
    auto *channel = static_cast<CCubeChannel *>(conns_[k]);
    bool ok = channel->Connect(ip, port, manager_->Options().connectTimeoutMs);
    bool closeIt = false;
    {
        std::lock_guard lk(stateMu_);
        connecting_[k] = false;
        if (closing_) {
            // The cube closed meanwhile: a connection that opened is closed
            // (its OnClose counts it), one that did not counts now.
            if (channel->EverOpened())
                closeIt = true;
            else if (!counted_[k]) {
                counted_[k] = true;
                ++released_;
            }
            ok = false;
        }
    }
    if (closeIt)
        channel->CloseTcpObject();
    if (ok)
        channel->SetKeepAlive(manager_->Settings().disableKeepAlive);
    return ok;
}

void CCube::CloseAll()
{
    std::vector<CKandorTcpObject *> toClose;
    bool gone = false;
    {
        std::lock_guard lk(stateMu_);
        closing_ = true;
        for (int k = 0; k < 3; ++k) {
            if (counted_[k] || connecting_[k])
                continue;
            if (conns_[k]->EverOpened())
                toClose.push_back(conns_[k]);
            else {
                counted_[k] = true; // never opened: no OnClose will come
                ++released_;
            }
        }
        // The closes below run without the lock, while the last OnClose
        // may already come on another thread: the cube ends only once they
        // have returned.
        if (!toClose.empty())
            ++closers_;
        gone = CheckGoneLocked();
    }
    if (toClose.empty()) {
        if (gone)
            Finish();
        return;
    }
    for (CKandorTcpObject *c : toClose)
        c->CloseTcpObject();
    {
        std::lock_guard lk(stateMu_);
        --closers_;
        gone = CheckGoneLocked();
    }
    if (gone)
        Finish();
}

void CCube::HoldEnd()
{
    std::lock_guard lk(stateMu_);
    ++closers_;
}

void CCube::CloseAndRelease()
{
    CloseAll();
    bool gone = false;
    {
        std::lock_guard lk(stateMu_);
        --closers_;
        gone = CheckGoneLocked();
    }
    if (gone)
        Finish();
}

void CCube::ConnectionClosed(int k)
{
    {
        std::lock_guard lk(stateMu_);
        if (!counted_[k]) {
            counted_[k] = true;
            ++released_;
        }
        // Counted as a closer until the others are closed: the set-up's end
        // on its own thread may otherwise find everything counted and end
        // the cube before the CloseAll below has run.
        ++closers_;
    }
    CloseAll(); // closes the others
    bool gone = false;
    {
        std::lock_guard lk(stateMu_);
        --closers_;
        gone = CheckGoneLocked();
    }
    if (gone)
        Finish(); // this was the last
}

bool CCube::CheckGoneLocked()
{
    if (released_ >= 3 && startDone_ && !finished_ && closers_ == 0) {
        finished_ = true;
        return true;
    }
    return false;
}

void CCube::Finish()
{
    manager_->CubeOffline(this);
    delete this;
}

bool CCube::SendCommand(CCubeChannel &channel, std::uint16_t command, const std::uint8_t *data, std::size_t length,
                        bool tracked)
{
    const std::uint32_t sequence = manager_->NextNumber();
    if (tracked) {
        pending_.push_back(sequence);
        setupPending_.store(pending_.size());
    }
    return SendFrame(sequence, channel, MakeFrameBody(command, data, length));
}

bool CCube::SendFrame(std::uint32_t sequence, CKandorTcpObject &channel, const std::uint8_t *body, std::size_t size)
{
    // The thread's scratch block, copied by the send before it returns (as
    // a client's answer is).
    thread_local Bytes frame;
    frame.clear();
    frame.reserve(4 + size);
    PutLe32(frame, sequence);
    frame.insert(frame.end(), body, body + size);
    const bool sent = channel.Send(frame.data(), frame.size());
    if (frame.capacity() > CKandorTcpObject::kKeptScratchBytes)
        Bytes().swap(frame); // a large frame's block is not kept
    return sent;
}

bool CCube::SetupAnswer(CCubeChannel &channel, const Bytes &bytes)
{
    if (setupPending_.load() == 0)
        return false;
    bool online = false;
    {
        std::unique_lock lk(sendLock_);
        const CubeFrame f = ReadCubeFrame(bytes.data(), bytes.size());
        auto it = std::find(pending_.begin(), pending_.end(), f.sequence);
        if (it == pending_.end())
            return false;
        Reader data(f.Data(), f.length);
        switch (f.command) {
        case 0x6029: {
            data.Skip(2);
            systemId = static_cast<std::int32_t>(data.Le32());
            break;
        }
        case 0x6025:
            data.Skip(2);
            cubeId = data.Le32();
            break;
        case 0x6021: {
            data.Skip(2);
            const std::uint32_t hi = data.Le32();
            const std::uint16_t lo = data.Le16();
            unitValue = static_cast<std::uint16_t>((hi << 8) | lo);
            break;
        }
        case 0x3006:
        case 0x300C:
            data.Skip(2);
            if (data.Byte() == 0) {
                const std::uint8_t on[2] = {9, 1};
                // Sent on the alarm connection whichever connection answered.
                SendCommand(alarm_, 0x3005, on, 2, true);
            }
            break;
        default: break;
        }
        pending_.erase(std::find(pending_.begin(), pending_.end(), f.sequence));
        setupPending_.store(pending_.size());
        online = pending_.empty();
    }
    (void)channel;
    if (online) {
        command_.SetReceiveLimit(kOnlineReceiveBytes);
        alarm_.SetReceiveLimit(kOnlineReceiveBytes);
        online_.store(true);
        manager_->CubeOnline(this);
    }
    return true;
}

void CCube::RearmWatchdog()
{
    std::lock_guard lk(watchdogMu);
    if (watchdog)
        watchdog->CreateTimer();
}

} // namespace kandor
