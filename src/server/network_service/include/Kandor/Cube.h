// A display cube: its heartbeat connection (accepted on 6002) and the
// command (5001) and alarm (6001) connections the service opens back to it.
//
// Life: accepted → starting (on a set-up thread of its own: duplicate wait,
// connects with a 3 s deadline, set-up frames) → online once every tracked
// set-up frame is answered → closing (any connection gone closes the rest) →
// gone: when all three connections are closed (a connection that never
// opened counts as closed) and the set-up thread has ended, the manager is
// told (CubeOffline) and the object deletes itself.
#pragma once

#include <Kandor/KandorTcp.h>
#include <Kandor/Records.h>

#include <plexa_os/RwLock.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kandor {

class CCubeManager;
class CCube;
class OneShotTimer;

// Signalled when a cube has gone offline (a duplicate waits on it).
struct GoneEvent {
    std::mutex mu;
    std::condition_variable cv;
    bool gone = false;
    void Signal()
    {
        {
            std::lock_guard lk(mu);
            gone = true;
        }
        cv.notify_all();
    }
};

class CCubeHeart final : public CKandorTcpObject {
public:
    CCubeHeart(CVIoRuntime *rt, CCube *cube) : CKandorTcpObject(rt), cube_(cube) {}

protected:
    void OnRecv(const std::uint8_t *buffer, std::size_t wanted, std::size_t received, void *user) override;
    void OnClose() override;

private:
    CCube *cube_;
};

class CCubeChannel final : public CKandorTcpObject {
public:
    enum Kind { Command = 1, Alarm = 2 };
    CCubeChannel(CVIoRuntime *rt, CCube *cube, Kind kind) : CKandorTcpObject(rt), cube_(cube), kind_(kind) {}
    // Starts the framing: the next receive is a 10-byte header.
    bool StartFraming();

protected:
    void OnRecv(const std::uint8_t *buffer, std::size_t wanted, std::size_t received, void *user) override;
    void OnClose() override;

private:
    void Frame(const Bytes &frame);
    CCube *cube_;
    Kind kind_;
    // The header of a frame whose data is being received (receives of one
    // connection never overlap).
    std::uint8_t header_[10] = {};
    bool haveHeader_ = false;
    Bytes frame_; // the frame being handled (see OnRecv)
};

class CCube {
public:
    explicit CCube(CCubeManager *manager);
    CCube(const CCube &) = delete;
    CCube &operator=(const CCube &) = delete;

    // Takes the accepted heartbeat connection; returns its session socket
    // for the listener (null: refused, the cube is freed) and starts the
    // set-up thread.
    static IAsyncIO *Accept(CCubeManager *manager, const char *ip);

    // Sends a frame the service builds; tracked ones join the pending list
    // (the caller then holds the send lock).
    bool SendCommand(CCubeChannel &channel, std::uint16_t command, const std::uint8_t *data, std::size_t length,
                     bool tracked);
    bool SendFrame(std::uint32_t sequence, CKandorTcpObject &channel, const Bytes &body)
    {
        return SendFrame(sequence, channel, body.data(), body.size());
    }
    bool SendFrame(std::uint32_t sequence, CKandorTcpObject &channel, const std::uint8_t *body, std::size_t size);
    bool SendRaw(std::uint32_t sequence, const Bytes &body) { return SendFrame(sequence, command_, body); }
    bool SendRaw(std::uint32_t sequence, const std::uint8_t *body, std::size_t size)
    {
        return SendFrame(sequence, command_, body, size);
    }
    // Hard-closes the three connections. The cube may end in this call (it
    // leaves the online list, which takes that list's lock exclusively, and
    // is deleted), so it is never called with the online-list lock held.
    void CloseAll();
    // For a thread that finds the cube under the online-list lock and closes
    // it: HoldEnd, under the lock, keeps the cube from ending, so it stays
    // valid after the lock is let go; CloseAndRelease, without the lock,
    // closes it and lets its end come (in this call when its connections
    // have closed meanwhile).
    void HoldEnd();
    void CloseAndRelease();

    // Fields read and written under the manager's online-list lock.
    std::string ip;
    std::int32_t systemId = 0;
    std::uint16_t unitValue = 0;
    std::uint32_t cubeId = 0;
    std::atomic<bool> hasWaiter{false};
    // Its place among the cubes not online yet (0: none, or online).
    std::atomic<std::uint64_t> pendingPlace{0};
    // Every tracked set-up frame is answered: larger frames are read from now on.
    bool IsOnline() const { return online_.load(); }
    std::shared_ptr<GoneEvent> goneEvent = std::make_shared<GoneEvent>();

    // The heartbeat watchdog (null when none); guarded by watchdogMu.
    std::mutex watchdogMu;
    std::shared_ptr<OneShotTimer> watchdog;

    // This cube's number, never another's in the process (an address in
    // memory is, once a cube has gone): the relays note the cube each frame
    // went to by it, and take its answer from that cube only.
    const std::uint64_t serial;

    CCubeManager *Manager() const { return manager_; }
    CCubeHeart &Heart() { return heart_; }
    CCubeChannel &CommandChannel() { return command_; }
    CCubeChannel &AlarmChannel() { return alarm_; }

private:
    friend class CCubeHeart;
    friend class CCubeChannel;
    ~CCube() = default;

    void Start();
    bool WaitForDuplicate();
    bool ConnectChannel(int k, int port);
    void ConnectionClosed(int k);
    bool CheckGoneLocked();
    void Finish();
    // The set-up check: true when the frame answered a set-up command.
    bool SetupAnswer(CCubeChannel &channel, const Bytes &frame);
    void RearmWatchdog();

    CCubeManager *manager_;
    CCubeHeart heart_;
    CCubeChannel command_;
    CCubeChannel alarm_;
    CKandorTcpObject *conns_[3];

    plexa::os::WriterPreferringLock sendLock_;
    std::vector<std::uint32_t> pending_;
    // pending_.size(), written under sendLock_: an answer that arrives when
    // no set-up frame is outstanding (every relayed answer of an online cube)
    // skips the lock. A tracked frame is counted before it is sent, so its
    // answer always finds it counted.
    std::atomic<std::size_t> setupPending_{0};
    std::atomic<bool> online_{false};

    std::mutex stateMu_;
    bool closing_ = false;
    bool connecting_[3] = {false, false, false};
    bool counted_[3] = {false, false, false};
    int released_ = 0;
    int closers_ = 0; // CloseAll calls closing connections without the lock, and holds (HoldEnd)
    bool startDone_ = false;
    bool finished_ = false;
};

} // namespace kandor
