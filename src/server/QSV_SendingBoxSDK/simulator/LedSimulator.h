// The sending-box simulator: LED senders and multifunction cards on their
// own addresses, speaking the command protocol on TCP port 5001 and
// answering the search broadcasts on UDP port 5005.
//
// TCP: each request frame (u32 sequence, u16 kind 1, u32 rest length, u16
// command, u32 status, u32 length, payload) is answered with a reply of the
// same sequence: code 700 for settings, command + 700 for the version
// queries 10 to 12, command + 420 for the other queries; then the status,
// the length and the data. Settings change the state the matching query
// answers (a network setting 105 changes what 308 answers ...); a created
// wall (20) is kept as its byte form and answered by the wall query (300).
//
// Receiving cards: card commands (200 to 217 set, 500 to 515 read) carry the
// sender target (identity, mode word = channel) and the card id; a card's
// settings answer its own reads (a setting for the all-cards id reaches
// every card the device holds). Refusals can be set per card and per
// channel, so retries on the other channel and the second sender show.
//
// Multifunction cards keep switch states (51 / 452), timers (52, 53 / 453)
// and the wall's card lists of a sender (28, 29 / 319); the clock, network
// and monitoring option settings answer their reads; warning and monitoring
// texts are query data the test sets.
//
// UDP: the search (313) is answered by every device with the 20-byte reply
// frame and its 188-byte search record; the union search (301) with the
// union reply the test set.
//
// Every frame received is logged. Fault switches per device make the
// replies stale, wrong, short, huge, late or missing. Sockets belong to the
// namespace of the thread that adds the device or starts the responder;
// the simulator's own threads only use them. Tests and the program
// led_sender_sim share it.
#pragma once

#include <QSV_NetworkHelper/BlockingSocket.h>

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

namespace ledsim {

using Bytes = std::vector<std::uint8_t>;

struct Frame {
    std::string device; // the device's address ("" for a broadcast)
    bool udp = false;
    std::uint32_t sequence = 0;
    std::uint16_t kind = 0;
    std::uint16_t code = 0;
    Bytes payload;
};

struct DeviceConfig {
    int kind = 1;                 // 1 sender, 3 multifunction card
    std::string ip;               // the device listens on ip:tcpPort
    std::uint16_t tcpPort = 5001; // 0: any free port (tests of one class)
    std::string id;               // sender or card identity
    std::uint64_t value8 = 0;     // the 8-byte value of the search record
    std::string mac = "00-11-22-33-44-55", mask = "255.255.255.0", gateway;
    bool answerSearch = true;
};

struct Faults {
    int staleReplies = 0;        // replies of lower sequences before the real one
    int replyCode = -1;          // another reply code
    std::uint32_t status = 0;    // a non-zero status
    bool emptyBody = false;      // a reply with the code only
    int shortBody = 0;           // 1 to 3 bytes after the code
    bool hugeLength = false;     // a frame announcing 0x500000 bytes, and nothing more
    int delayMs = 0;             // wait before replying
    bool dropConnection = false; // close instead of replying
    // Answers this many requests from when the faults are set, then falls
    // silent: every later request is taken and never answered (nor acted
    // on), the connection kept. -1: no such limit.
    int answerFirst = -1;
    // A status only for the requests this predicate picks.
    std::function<bool(const Frame &)> failIf;
    std::uint32_t failStatus = 0;
    // Send the query's data even with a non-zero status.
    bool dataWithStatus = false;
};

// Any card, any channel (for refusals).
inline constexpr std::uint64_t kAnyCard = 0x5A5A5A5A5A5A5A5Aull;
inline constexpr std::uint32_t kAnyChannel = 0xFFFFFFFFu;

class LedSimulator {
public:
    LedSimulator();
    ~LedSimulator();
    LedSimulator(const LedSimulator &) = delete;
    LedSimulator &operator=(const LedSimulator &) = delete;

    // Opens the device's listener (in the calling thread's namespace) and serves it.
    bool AddDevice(const DeviceConfig &config);
    // Opens UDP port 5005 on every address and answers searches.
    bool StartSearchResponder();
    void Stop();

    std::uint16_t TcpPort(const std::string &ip) const;
    void SetFaults(const std::string &ip, const Faults &faults);
    // Data after status and length that a query answers.
    void SetQueryData(const std::string &ip, std::uint16_t code, const Bytes &data);
    Bytes QueryData(const std::string &ip, std::uint16_t code) const;
    // Stops or resumes listening (refused connections).
    bool Refuse(const std::string &ip, bool refuse);
    // The second length field of search replies, off by this much.
    void SetSearchLengthDelta(int delta);
    void SetUnionReply(const Bytes &data);
    // ---- receiving cards ----
    // A card behind the device (its reads answer from its own settings; it
    // starts at brightness 100 with the normal test picture 0).
    void AddCard(const std::string &ip, std::uint64_t card);
    // Data after status and length that one card's read answers.
    void SetCardData(const std::string &ip, std::uint64_t card, std::uint16_t code, const Bytes &data);
    Bytes CardData(const std::string &ip, std::uint64_t card, std::uint16_t code) const;
    // Card commands to this card (kAnyCard: every card) on this channel
    // (kAnyChannel: both) answer status 5.
    void RefuseCard(const std::string &ip, std::uint64_t card, std::uint32_t channel);
    // ---- multifunction cards ----
    std::map<std::uint32_t, std::uint32_t> SwitchStates(const std::string &ip) const;
    std::vector<std::uint32_t> TimerIds(const std::string &ip) const;

    // Walls kept from command 20, by number.
    std::map<std::uint32_t, Bytes> Walls(const std::string &ip) const;

    std::vector<Frame> Frames() const;
    std::vector<Frame> FramesWithCode(std::uint16_t code) const;
    bool WaitForFrames(std::size_t count, int timeoutMs) const;
    void ClearLog();
    // The frames logged so far, taken out of the log (a long run, such as
    // the demo's, reads them as they come instead of keeping them all).
    std::vector<Frame> TakeFrames();
    int Accepted(const std::string &ip) const;
    // Waits until the device has accepted `count` connections in all.
    bool WaitForAccepted(const std::string &ip, int count, int timeoutMs) const;
    // Search replies sent so far.
    int SearchRepliesSent() const { return searchRepliesSent_.load(); }

    // Frame helpers shared with the tests.
    static Bytes ReplyFrame(std::uint32_t sequence, std::uint16_t code, std::uint32_t status, const Bytes &data);
    static Bytes SearchRecord(const DeviceConfig &config);
    static void PutText(Bytes &b, const std::string &text, std::size_t width);
    static void PutU32(Bytes &b, std::uint32_t v);
    static void PutU16(Bytes &b, std::uint16_t v);
    static std::uint32_t U32(const Bytes &b, std::size_t at);
    static std::uint16_t U16(const Bytes &b, std::size_t at);

private:
    struct Device;
    void AcceptLoop(const std::shared_ptr<Device> &device);
    void Serve(const std::shared_ptr<Device> &device, std::shared_ptr<vasync::BlockingTcpSocket> socket);
    void Answer(Device &device, vasync::BlockingTcpSocket &socket, const Frame &request);
    void AnswerCards(Device &device, const Frame &request, Bytes &data, bool &refused);
    void AnswerMfCard(Device &device, const Frame &request, Bytes &data);
    void SearchLoop();
    void Log(const Frame &frame);
    std::shared_ptr<Device> Find(const std::string &ip) const;

    mutable std::mutex mu_;
    mutable std::condition_variable logCv_;
    std::vector<std::shared_ptr<Device>> devices_;
    std::vector<Frame> log_;
    int searchLengthDelta_ = 0;
    Bytes unionReply_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> searchRepliesSent_{0};
    std::vector<std::thread> threads_;
    std::unique_ptr<vasync::BlockingUdpSocket> udp_;
};

} // namespace ledsim
