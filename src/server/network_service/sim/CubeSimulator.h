// The display-cube simulator: one object is one cube with an address of its
// own. It connects to the service's port 6002 from that address and sends
// heartbeats, listens on its address at 5001 (commands) and 6001 (alarms),
// answers the set-up commands and relayed frames, pushes alarms and sends
// the "KXL DISP CUBE ONLINE" datagram. Fault switches: stop the heartbeat,
// close one connection, answer with a stale sequence.
//
// Used by the tests, the benchmark and the program kandor_cube_sim.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kandorsim {

using Bytes = std::vector<std::uint8_t>;

struct SimFrame {
    std::uint32_t sequence = 0;
    std::uint16_t command = 0;
    Bytes data;
    bool alarm = false; // received on the alarm connection
};

struct CubeConfig {
    std::string ip = "127.0.0.2";        // the cube's own address
    std::string serviceIp = "127.0.0.1"; // where the service listens
    std::int32_t systemId = 1;
    std::uint32_t cubeId = 1;
    std::uint32_t unitHigh = 0; // unit value = (unitHigh << 8) | unitLow
    std::uint16_t unitLow = 0;
    std::uint8_t alarmFlag3006 = 1; // byte 2 of the answers to 0x3006 / 0x300C
    std::uint8_t alarmFlag300C = 1;
    int heartbeatMs = 1000;
    bool connectToService = true; // false: only listen (a peer talks to it directly)
    int commandPort = 5001, alarmPort = 6001, servicePort = 6002;
};

// How the cube answers a relayed frame of one command.
struct AnswerRule {
    std::uint16_t answerCommand = 0; // 0: the request's command + 1
    Bytes data;
    int delayMs = 0;
    bool silent = false;
    // Written in pieces 20 ms apart (the header cut after 5 bytes, the data
    // after its first 3), so that the service reads one frame in several
    // receives.
    bool inPieces = false;
};

class CubeSimulator {
public:
    explicit CubeSimulator(CubeConfig config);
    ~CubeSimulator();
    CubeSimulator(const CubeSimulator &) = delete;
    CubeSimulator &operator=(const CubeSimulator &) = delete;

    // Listens on 5001 and 6001 of the cube's address and connects to 6002.
    bool Start();
    void Stop();
    // Connects the heartbeat connection again (a reconnecting cube).
    bool Reconnect();

    const CubeConfig &Config() const { return config_; }
    void SetAnswer(std::uint16_t command, AnswerRule rule);
    void SetDefaultAnswer(AnswerRule rule);

    // Faults.
    void StopHeartbeat();
    void SendHeartbeatByte(std::uint8_t byte);
    enum Connection { Heartbeat, Command, Alarm };
    void CloseConnection(Connection which);
    void SetStaleSequence(bool on); // answers carry sequence - 1000
    // Keeps back the answers to a set-up command (0x6028 ... 0x3005) until
    // ReleaseSetupAnswers sends them: a cube whose set-up is not complete.
    void HoldSetupAnswer(std::uint16_t command);
    void ReleaseSetupAnswers();

    // Writes an answer frame on the command connection whatever the cube was
    // sent (a cube answering a frame that went to another cube).
    bool SendAnswer(std::uint32_t sequence, std::uint16_t command, const Bytes &data);
    // Pushes an alarm frame on the alarm connection.
    bool PushAlarm(std::uint16_t command, const Bytes &data, std::uint32_t sequence = 0);
    // Writes bytes as they are on the alarm connection: a frame's head that
    // announces more than follows, or a piece of its data (a peer posing as
    // a cube). False once the service has closed the connection.
    bool PushRawAlarm(const Bytes &bytes);
    // The head of an alarm frame announcing `length` bytes of data.
    static Bytes AlarmHead(std::uint16_t command, std::uint32_t length, std::uint32_t sequence = 0);

    // Frames received (set-up and relayed) and echoed heartbeat bytes.
    std::vector<SimFrame> Frames() const;
    bool WaitForFrame(const std::function<bool(const SimFrame &)> &match, int timeoutMs);
    std::size_t EchoedBytes() const;
    bool WaitForEcho(std::size_t count, int timeoutMs);
    // True once the command and alarm connections are both open.
    bool WaitConnected(int timeoutMs);
    // True once every set-up command has been answered (or its answer held back).
    bool WaitSetUp(int timeoutMs);

    // Sends "KXL DISP CUBE ONLINE" from port 5002 of the cube's address to
    // `to` and returns the answer text ("" when none came in timeoutMs).
    std::string SendOnlineReport(const std::string &to, int timeoutMs);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    CubeConfig config_;
};

} // namespace kandorsim
