// A simulated 600-family processor speaking the text protocol on 127.0.0.1:
// it answers the card, version, output-table, LED and window queries from a
// configurable set of cards, outputs and windows, keeps a window table from
// the window commands and logs every command it receives. As a decoder card
// it keeps the stream urls and modes of its sub-channels. Fault switches
// let tests break the link or the replies. Used by the driver tests and by
// the orv_simulator program of the demo.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class CVSocketIO;

namespace orvsim {

struct Output {
    int number = 0; // output card number ("<rled,n>")
    std::string type = "DVI-I";
    int x = 0, y = 0, width = 0, height = 0;
};

struct DeviceWindow {
    int system = 0, channel = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    int top_most = 0;
};

struct Config {
    std::vector<std::pair<int, std::string>> inputs{{1, "DVI-I"}, {2, "NET_E"}, {9, "AUDIO_SW"}};
    std::vector<Output> outputs{{1, "DVI-I", 100, 0, 200, 100}, {2, "DVI-I", 300, 0, 200, 100}};
    // Output table 0 holds these output numbers; other tables answer "<Err>".
    std::vector<int> table0{1, 2};
    int version = 300;
};

class Simulator {
public:
    explicit Simulator(Config config = {});
    ~Simulator();
    // Listens on 127.0.0.1 (port 0: one the system picks). False on failure.
    bool Start(int port = 0);
    void Stop();
    int Port() const { return m_port; }

    // Every command received, in order.
    std::vector<std::string> Commands();
    void ClearCommands();
    // The commands received since the last call, the list emptied at once.
    std::vector<std::string> TakeCommands();
    // The number of the session read each command came in, in the order
    // of Commands() (reads numbered from 1 over all sessions).
    std::vector<size_t> CommandReads();
    // The commands from the one numbered `first` in the order of Commands()
    // (from 0), each with the time it arrived (taken before it is parsed):
    // a waiter that polls now and then still reads when a command came.
    struct Arrival {
        std::string command;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<Arrival> ArrivalsFrom(size_t first);
    // Internal: the next read's number.
    size_t NextRead() { return ++m_reads; }
    std::map<int, DeviceWindow> Windows();
    // As a decoder card: the stream url last set per sub-channel ("surl")
    // and the sub-channels switched to stream mode ("smod").
    std::map<int, std::string> StreamUrls();
    std::set<int> StreamModes();
    size_t Sessions();
    // How many layout reads of the 600-family driver (the read after each
    // link-up) had their last reply sent (counted as it is handed to the
    // socket, whatever switch is set after): a test that makes the simulator
    // silent or break its replies after that finds the layout read.
    size_t LayoutReadsAnswered() const;

    // Fault switches.
    void DropConnections(); // closes every open session
    void SetErrorReplies(bool on) { m_err = on; }
    void SetSplitReplies(bool on) { m_split = on; }
    void SetReplyDelayMs(int ms) { m_delayMs = ms; }
    void SetLongReplies(bool on) { m_long = on; }
    void SetSilent(bool on) { m_silent = on; } // commands are logged, never answered

    // Internal: one command of a session; the reply text or empty.
    std::string Handle(const std::string &command, size_t read = 0);
    void Reply(CVSocketIO *session, const std::string &reply, const std::string &command = {});
    void AddSession(CVSocketIO *session);
    void RemoveSession(CVSocketIO *session);

private:
    std::string Answer(const std::string &word, const std::vector<int> &f);
    std::string WindowInfo(int id, bool p300);
    // As the reply to `command` is handed to the socket.
    void Answered(const std::string &command);

    Config m_config;
    std::mutex m_lock;
    std::vector<std::string> m_commands;
    std::vector<size_t> m_commandReads;
    std::vector<std::chrono::steady_clock::time_point> m_commandTimes;
    std::map<int, DeviceWindow> m_windows;
    std::map<int, std::string> m_urls;
    std::set<int> m_modes;
    std::set<CVSocketIO *> m_sessions;
    std::vector<std::thread> m_delayed;
    CVSocketIO *m_listener = nullptr;
    bool m_initialised = false;
    int m_port = 0;
    std::atomic<bool> m_err{false}, m_split{false}, m_long{false}, m_silent{false};
    std::atomic<int> m_delayMs{0};
    std::atomic<size_t> m_reads{0};
    std::atomic<size_t> m_layoutReads{0};
};

} // namespace orvsim
