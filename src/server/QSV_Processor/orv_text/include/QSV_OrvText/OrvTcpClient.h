// The text-protocol connection of the 600-family processors: one TCP
// connection per processor that connects, reconnects after a loss, sends the
// bare "<...>" commands and collects the CR LF reply lines ending ">\r\n".
//
// Threads and locks: the client's mutex guards its state, socket and receive
// buffer; socket callbacks and the reconnect timer take it on the network
// library's threads. A reply wait blocks the caller (up to 3000 ms) without
// the mutex. No network call made under the mutex waits for a callback.
#pragma once

#include <QSV_DriverFramework/TextCommand.h>
#include <QSV_DriverInterface/PropertyRecords.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orv {

inline constexpr uint32_t kStatusTimeout = 4098;
inline constexpr uint32_t kStatusErrReply = 4100;
inline constexpr uint32_t kStatusNotSent = 4101;
inline constexpr uint32_t kStatusNothing = 0x80000000u;
inline constexpr int kReplyWaitMs = 3000;
inline constexpr int kReconnectMs = 3000;
// Unread bytes kept at most; the oldest go first.
inline constexpr size_t kReceiveCap = 64 * 1024;

inline PROC_RESULT Result(uint32_t status) { return MakeDriverResult(status); }

// Pixel <-> device coordinate (value x 100 with the top bit set).
uint32_t EncodeCoord(int32_t pixels);
int32_t DecodeCoord(uint32_t raw);

struct WindowInfo {
    int id = -1;
    int value1 = -1, value2 = 0;
    int cropHStart = 0, cropHWidth = 0, cropVStart = 0, cropVWidth = 0;
    uint32_t hStart = 0x80000000u, hEnd = 0x80000000u, vStart = 0x80000000u, vEnd = 0x80000000u;
};
struct OutTableInfo {
    int index = -1;
    std::vector<int> windowIds;
    int values[4] = {0, 0, 0, 0};
    std::vector<int> outputs;
    std::vector<WindowInfo> windows;
};
struct OutputCard {
    int number = 0;
    std::string type;
};
struct LedParam {
    int id = 0;
    uint32_t value1 = 0, value2 = 0, value3 = 0;
    uint32_t x = 0, y = 0;
    int value6 = 0, value7 = 0, width = 0, height = 0;
};
struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
using OutputLayout = std::map<std::wstring, Rect>;

// Reply text helpers (exposed for the parser tests). The parsers answer
// false for a malformed reply: "<Err>", or a number that does not fit.
// The lines of a reply: empty lines become " ", only the first 1023
// characters are cut, at every run of CR and LF.
std::vector<std::string> ReplyLines(const std::string &reply);
bool IsErrorReply(const std::string &reply);
// The card lines of "<vinf>"/"<vonf>" (lines 2 to last-but-one).
bool ParseCardLines(const std::string &reply, bool inputs, std::list<CARD_INFO> &cards);
bool ParseVersionText(const std::string &reply, std::wstring &version);
bool ParseOutTable(const std::string &reply, int n, OutTableInfo &table);
// The 300 family's "<pwinf,n>": values 2..8 from lines 2..8, the index
// from line 9 or 10, output pairs from line 11.
struct OutTable300 {
    int index = -1;
    std::vector<int> windowIds;
    int values[9] = {};
    std::vector<int> outputs;
};
bool ParseOutTable300(const std::string &reply, int n, OutTable300 &table);
bool ParseOutputCardList(const std::string &reply, std::vector<OutputCard> &cards);
bool ParseLedParam(const std::string &reply, int n, std::vector<LedParam> &leds);
bool ParseWindowInfo(const std::string &reply, WindowInfo &info);
// The 300 family's "<pwidf,id>": plain numbers, each the first digit run of
// its line; line 1 gives value1, lines 2 to 5 the crop, 6 to 9 the position.
bool ParseWindowInfo300(const std::string &reply, WindowInfo &info);
// The eight position and crop items of a window and their two groups.
void DescribeWindow(const WindowInfo &info, bool encoded, PROPERTY_DESCRIPTION &description);

class COrvSocketClient;
class CReconnectTimer;

class COrvTcpClient : public std::enable_shared_from_this<COrvTcpClient> {
public:
    COrvTcpClient();
    ~COrvTcpClient();
    COrvTcpClient(const COrvTcpClient &) = delete;
    COrvTcpClient &operator=(const COrvTcpClient &) = delete;

    void SetName(const std::wstring &name);
    // The 300 family: "p" commands, its layout rule and log texts.
    void SetFamily300(bool on) { m_p300 = on; }
    bool Is300() const { return m_p300; }
    void Connect(const std::string &host, int port);
    // Final: wakes a waiting reply, closes the socket, stops the retries.
    void Close();
    bool IsOnline() const;
    int State() const;
    // Waits until the link is up (true) or `waitMs` passed.
    bool WaitOnline(int waitMs) const;
    // Called on a network thread, without the client's mutex, each time a
    // connection of this client comes up (the first and every reconnect),
    // before the link shows as up to IsOnline and WaitOnline (which answer
    // "not up" while it runs). It may only note that a refresh is due.
    void SetLinkUpHook(std::function<void()> hook);
    // Reply waits end at `deadline` at the latest until cleared (a connect
    // is bounded as a whole, however many queries it makes).
    void SetReplyDeadline(std::chrono::steady_clock::time_point deadline);
    void ClearReplyDeadline();

    // False when no socket exists or the socket refused the bytes.
    // Inside the master's batch on this thread (drvfw::InThreadBatch) the
    // bytes wait for its end and leave with the batch's other commands to the
    // device in one write; true then says the link was up, and a write that
    // fails at the batch's end is its EndBatch answer. Outside a batch,
    // and for the sends of a reply this thread awaits, they go at once.
    bool SendData(const uint8_t *data, size_t length);
    // At once, whatever the batch.
    bool SendNow(const uint8_t *data, size_t length);
    // {0} once handed to a socket; {4101} when nothing was sent.
    PROC_RESULT SendCmd(const drvfw::TextCommand &command);
    PROC_RESULT SendText(const std::string &text);
    PROC_RESULT SendCmdList(drvfw::TextCommandList &commands, bool continueOnError);
    // As SendCmdList, each command waiting for its reply, which is stored
    // in the record with status 0 (4098 after the wait).
    PROC_RESULT SendCmdListWithReply(drvfw::TextCommandList &commands);

    // Reply wait: BeginReply before the send, WaitReply after it.
    void BeginReply();
    uint32_t WaitReply(std::string &reply, int waitMs = kReplyWaitMs);
    // BeginReply, send `text`, wait. The send failure or 4098 as status.
    uint32_t Query(const std::string &text, std::string &reply);

    PROC_RESULT ParseInputCards(std::list<CARD_INFO> &cards);
    PROC_RESULT ParseOutputCards(std::list<CARD_INFO> &cards);
    PROC_RESULT ParseVersion(std::wstring &version);
    PROC_RESULT GetOutTable(int n, OutTableInfo &table);
    PROC_RESULT GetOutputCards(std::vector<OutputCard> &cards);
    PROC_RESULT GetLedParam(int n);
    PROC_RESULT GetWindowInfo(int id, WindowInfo &info);
    // The window's position and crop as options; nothing added on failure.
    PROC_RESULT GetWindowOptions(int id, PROPERTY_DESCRIPTION &description);
    PROC_RESULT GetOutputLayout(OutputLayout &layout);
    // Reads the layout afresh; stops at the first query that times out
    // (4098, logged): a device that accepts and never answers costs one
    // reply wait, not one per query.
    PROC_RESULT QueryOutputLayout(OutputLayout &layout);

    // Socket side (called by COrvSocketClient and the reconnect timer).
    void OnConnect(int error, COrvSocketClient *socket);
    int OnReceive(const uint8_t *data, size_t size);
    void OnReconnectTick();

private:
    void ConnectDevice(); // with m_lock held
    // With m_lock held: the state change (the link-up hook runs with it
    // released, before the state shows the link as up).
    void OnConnectLocked(int error, COrvSocketClient *socket);
    const std::wstring &Model() const;
    PROC_RESULT WaitAndParse(const std::function<bool(const std::string &)> &parse);

    mutable std::mutex m_lock;
    std::string m_host;
    int m_port = 0;
    std::wstring m_name;
    int m_state = 1; // 0 connected, 1 disconnected, 2 closed, 3 connecting
    bool m_lossLogged = false; // the loss was logged; the retries are not, the return is
    std::shared_ptr<COrvSocketClient> m_socket;
    std::unique_ptr<CReconnectTimer> m_timer;
    std::condition_variable m_replyCv;
    mutable std::condition_variable m_stateCv;
    bool m_replySignalled = false;
    std::function<void()> m_linkUp;
    std::chrono::steady_clock::time_point m_replyDeadline = std::chrono::steady_clock::time_point::max();
    std::string m_receive;

    // Query records; one query at a time per client.
    std::vector<OutTableInfo> m_tables;
    std::vector<OutputCard> m_outputCards;
    std::vector<LedParam> m_leds;
    OutputLayout m_layoutCache;
    bool m_p300 = false;

    PROC_RESULT QueryOutputLayout300(OutputLayout &layout);
    void LayoutTimedOut(const std::string &query) const;
};

} // namespace orv
