// CLEDProtocol: the command protocol of LED sending boxes (senders) and
// multifunction cards. One request frame, one reply frame, over a TCP
// connection kept per device address (port 5001); searches go out as UDP
// broadcasts to port 5005.
//
// Request frame: u32 sequence, u16 kind 1, u32 rest length (10 + N), u16
// command, u32 status 0, u32 N, then N payload bytes. A reply has kind 2,
// the sequence answered and its own code (700 acknowledges a setting, a
// query answers with its command + 420, version queries + 700); the reply
// body a command method sees is what follows the code: u32 status, u32
// length, data.
//
// Results: 64-bit, module 0xA0001 in the high half: 0 success, 1 no device
// connected, 5 connect failed, 24 search failed, 25 port 5005 taken, 26
// exchange failed (also: no connection for the address named, a body of one
// to three bytes), 27 the box is silent (see below), 28 empty reply body, 30
// the request's deadline passed before the box answered (see below); a
// device status s answers s + 39321 in module 0xA0005. The display-parameter
// methods and a few others answer bool.
//
// Silence: a box (or card) that leaves an exchange unanswered for its whole
// wait is silent for the rest of the host's request (SilenceScope) and for
// as long again as it was waited for. Its exchanges meanwhile fail at once
// and send nothing, so the rest of a request (a value per key, the other
// channel) and the requests right after it do not each wait the bound out;
// a new connection to the box ends that. A box that answers within the
// wait, however slowly, is never silent. The senders' wait is
// "senderTimeout" of "TAMSISDK.ini" (SdkFrame.h).
//
// Deadline: a request of the host (SilenceScope) has one deadline, taken
// when it reaches the library: kRequestDeadlineMs, one longest box wait
// (kSenderTimeoutMs) and a second for the request's own work, 4 s below the
// 20 s the client's LED windows wait for the master. Each exchange of the
// request waits the smaller of its own bound and the time left; one whose
// wait was shortened so and went unanswered, and every exchange once the
// deadline has passed (nothing is sent), fails with status 30 (the box did
// not answer all of the request in time). Such a box is not marked silent:
// it was not given its whole wait. So a request answers within its deadline
// however its boxes answer: slowly each time, or one step and not the next.
//
// Boxes at once: a wall whose routes pass through several boxes asks them
// at once (RunAtOnce, one job per box), so that its answer comes within one
// box's wait however many of them are silent, and every silent box is found
// silent, not only the first one.
//
// Threads: the exchange lock guards the tables, the current addresses and
// the sequence; an exchange takes what it needs under it and waits for its
// box with only that box's connection held (TCPClient::Hold), so one box's
// wait never holds another box's exchange. Card lookups take the card lock
// inside the exchange lock, never the other way round. Sender connects hold
// the exchange lock, card connects the card lock. Broadcasts hold the
// exchange lock for their wait. The search socket set has its own guard,
// shared with the discovery listener.
#pragma once

#include "LedBinary.h"
#include "LedTransport.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace ledsdk {

inline constexpr std::uint64_t kDeviceStatusModule = 0xA0005;
inline constexpr std::uint32_t kDeviceStatusBase = 39321;
inline constexpr std::uint32_t kStatusExchangeFailed = 26;
inline constexpr std::uint32_t kStatusSilent = 27;
inline constexpr std::uint32_t kStatusOutOfTime = 30;
// The senders' exchange wait: its default, and the bounds a setting is held to
// (the client's LED windows wait for one such wait and a margin).
inline constexpr int kSenderTimeoutMs = 15000;
inline constexpr int kMinSenderTimeoutMs = 200;
// A request's deadline (see the file comment): one longest box wait and a
// second, so that a box silent from the start of a request is given its
// whole wait, and the answer reaches the client's 20 s wait with 4 s to spare.
inline constexpr int kRequestDeadlineMs = kSenderTimeoutMs + 1000;
// A wall's power command switches its multifunction cards' power switches
// one after the other, "switchInterval" apart (SilenceScope::Pause, which
// moves the deadline on). What the cards announce is bounded: more than
// kMaxPowerSwitches switches of a wall are refused and nothing is switched;
// the pacing is held to kMaxSwitchIntervalMs. So a power command answers
// within kPowerDeadlineMs, which the client's wait for it covers.
inline constexpr std::size_t kMaxPowerSwitches = 32;
inline constexpr int kMaxSwitchIntervalMs = 2000;
inline constexpr int kPowerDeadlineMs =
    kRequestDeadlineMs + static_cast<int>(kMaxPowerSwitches - 1) * kMaxSwitchIntervalMs;

// One request of the host (an export call: SdkExports.cpp's Guarded) on
// this thread: a box found silent during it stays silent until it ends,
// however long the request still takes with other boxes; its deadline is
// taken when the outermost scope is made (see the file comment). A scope
// inside another is part of it.
class SilenceScope {
public:
    SilenceScope();
    ~SilenceScope();
    SilenceScope(const SilenceScope &) = delete;
    SilenceScope &operator=(const SilenceScope &) = delete;
    // Moves the deadline of this thread's request on by a pause the request
    // makes on purpose (the paced power switches): the deadline bounds the
    // waits for the boxes, a pacing the settings ask for comes on top.
    static void Pause(int ms);

private:
    friend class CLEDProtocol;
    friend void RunAtOnce(const std::vector<std::function<void()>> &jobs);
    // The outer scope of this thread (a plain pointer: a thread-local with a
    // destructor would keep the library from being unloaded).
    static SilenceScope *Current();
    // Makes `outer` the scope of this thread (a job of RunAtOnce); the
    // previous one is given back.
    static SilenceScope *Adopt(SilenceScope *outer);
    bool Has(const std::wstring &key) const;
    void Add(const std::wstring &key);
    void Remove(const std::wstring &key);
    bool IsLate(const std::wstring &key) const;
    void AddLate(const std::wstring &key);
    // Milliseconds left before the deadline (0 once it has passed, or once
    // a wait it shortened has ended: the clock's rounding leaves no sliver
    // for one more exchange).
    std::int64_t LeftMs() const;
    void Expire();
    mutable std::mutex mu_;         // the jobs of one request share the sets
    std::set<std::wstring> silent_; // the silent boxes' keys
    std::set<std::wstring> late_;   // the boxes the deadline cut short
    std::uint64_t deadline_ = 0;    // TickMs
    bool expired_ = false;
};

// Runs the jobs at once, each on a thread of its own (at most
// kMaxBoxesAtOnce together; more run as the first ones end), as parts of
// the calling thread's request: they share its SilenceScope. Returns once
// every job has ended; an exception of a job is thrown here after that. A
// single job runs on the calling thread.
inline constexpr std::size_t kMaxBoxesAtOnce = 32;
void RunAtOnce(const std::vector<std::function<void()>> &jobs);

class CLEDProtocol {
public:
    static CLEDProtocol &GetInstance();

    // ---- connections ----
    // type 1 sender, 3 card (any other: true). A connected entry of the same
    // exact address is closed and forgotten first; then, when `reconnect` is
    // false, nothing more happens.
    bool Connect(int type, const std::wstring &address, bool reconnect);
    bool ReconnectMfCard(const std::wstring &address);
    // Whether a connection to the address exists (letter case ignored).
    bool HasSender(const std::wstring &address) const;
    bool HasMfCard(const std::wstring &address) const;
    bool HasCurrentSender() const;
    bool HasCurrentMfCard() const;
    // Closes every connection of both tables (they stay listed, not connected).
    void CloseAllConnections();

    // ---- exchanges ----
    // False when the exchange failed; `silent` (when given) says whether the
    // box was silent (it did not answer in time now, or a moment ago),
    // `late` whether the request's deadline cut it short or came before it.
    bool SendCommand(const std::wstring &address, const Bytes &payload, std::uint16_t code, std::uint16_t replyCode,
                     Bytes &reply, bool *silent = nullptr, bool *late = nullptr);
    bool SendMfCardCommand(const std::wstring &address, const Bytes &payload, std::uint16_t code,
                           std::uint16_t replyCode, Bytes &reply, bool *silent = nullptr, bool *late = nullptr);
    // Whether the box (or card) of that address is silent now (letter case
    // ignored): a failed command to it failed for that reason.
    bool IsSilent(const std::wstring &address, bool mfcard = false) const;
    // Whether the deadline of this thread's request cut an exchange with
    // that box short or came before it (status 30): a failed command to it
    // failed for that reason.
    bool IsLate(const std::wstring &address, bool mfcard = false) const;
    // The senders' exchange wait, held to [kMinSenderTimeoutMs, kSenderTimeoutMs].
    void SetSenderTimeout(int ms);
    int SenderTimeout() const;
    // One broadcast request; result as in the file comment.
    bool BroadcastCommand(const Bytes &payload, std::uint16_t code, TVKRESULT &result);
    // The device search (313): answers 0 and an empty list; the devices come
    // through the discovery listener.
    TVKRESULT BroadcastSearch(std::list<LED_SEARCH_DEVICE> &list);
    // The union search (301): broadcasts and waits up to waitMs for the
    // union reply (code 721), whose body after the code lands in `reply`.
    bool BroadcastUnionSearch(Bytes &reply, TVKRESULT &result, int waitMs);
    // Runs fn on each search socket under the set's guard (the listener).
    void ForEachSearchSocket(const std::function<void(vasync::BlockingUdpSocket &)> &fn);
    // Closes and forgets the broadcast endpoint (library stop).
    void ReleaseBroadcast();

    // ---- sender identity, union, clock, network, synchronisation ----
    bool GetVersion(const std::wstring &address, const std::wstring &id, LED_DEVICE_VERSION &out);
    bool GetRecvcardVersion(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                            LED_DEVICE_VERSION &out);
    TVKRESULT GetMfCardVersion(const std::wstring &cardId, LED_DEVICE_VERSION &out);
    bool GetSenderUnion(const std::wstring &address, std::list<LED_SENDER_INFO> &out);
    bool SetDevUnion(const std::list<LED_SENDER_INFO> &list, std::uint32_t &status);
    TVKRESULT GetSenderType(const std::wstring &address, const std::wstring &id, std::uint32_t &type);
    TVKRESULT SetSenderType(const std::wstring &id, const std::wstring &address, std::uint32_t type);
    TVKRESULT SetSenderDefault(const std::wstring &address, const std::wstring &id);
    TVKRESULT GetSystemTime(const std::wstring &address, const std::wstring &id, LED_DATE &date, LED_TIME &time);
    TVKRESULT SetSystemTime(const std::wstring &address, const std::wstring &id, const LED_DATE &date,
                            const LED_TIME &time);
    TVKRESULT GetNetWork(const std::wstring &address, const std::wstring &id, LED_NETWORK &out);
    TVKRESULT SetNetWork(const std::wstring &address, const std::wstring &id, const LED_NETWORK &net);
    TVKRESULT BCGetNetWork(const std::wstring &address, const std::wstring &id, LED_NETWORK &out);
    TVKRESULT BCSetNetWork(const std::wstring &address, const std::wstring &id, const LED_NETWORK &net);
    TVKRESULT GetSyncMode(const std::wstring &address, const std::wstring &id, std::uint32_t &mode);
    TVKRESULT SetSyncMode(const std::wstring &address, const std::wstring &id, std::uint32_t mode);
    TVKRESULT StartSync(const std::wstring &address, const std::wstring &id);

    // ---- signal, image and output mode ----
    TVKRESULT SetInputSignalType(const std::wstring &address, const std::wstring &id, std::uint8_t type);
    TVKRESULT GetInputSignalProp(const std::wstring &address, const std::wstring &id, std::uint8_t selector,
                                 LED_SIGNAL_PROP &out);
    TVKRESULT SetOutputSignalProp(const std::wstring &address, const std::wstring &id, const LED_OUTPUT_SIGNAL &v);
    TVKRESULT GetOutputSignalProp(const std::wstring &address, const std::wstring &id, std::uint8_t selector,
                                  LED_OUTPUT_SIGNAL &out);
    TVKRESULT SetImageFF(const std::wstring &address, const std::wstring &id, std::uint32_t selector,
                         const LED_IMAGE_FF &v);
    TVKRESULT GetImageFF(const std::wstring &address, const std::wstring &id, std::uint32_t selector,
                         LED_IMAGE_FF &out);
    TVKRESULT SetOutputMode(const std::wstring &address, const std::wstring &id, std::uint8_t mode);
    TVKRESULT GetOutputMode(const std::wstring &address, const std::wstring &id, std::uint8_t &mode);
    TVKRESULT SetEdid(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint16_t channel,
                      std::uint16_t width, std::uint16_t height);

    // ---- walls, output locations, cabinets, test pictures ----
    TVKRESULT CreateWall(const std::wstring &address, const LED_WALL_DESC &wall);
    TVKRESULT DeleteWall(std::uint32_t number, const std::wstring &address);
    TVKRESULT OpenWall(std::uint32_t number, const std::wstring &address);
    TVKRESULT CloseWall(std::uint32_t number);
    TVKRESULT AddRecvcard(std::uint32_t number, const LED_RECVCARD &card);
    TVKRESULT DelRecvcard(std::uint32_t number, const LED_RECVCARD &card);
    TVKRESULT ShowRecvcardID(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint32_t value);
    TVKRESULT ShowDigital(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint32_t value1,
                          std::uint32_t value2);
    TVKRESULT GetWallInfo(std::uint32_t number, const std::wstring &address, std::list<LED_WALL_DESC> &out);
    TVKRESULT GetDefaultWallID(const std::wstring &address, std::uint32_t &number);
    TVKRESULT SetTestPic(const std::wstring &address, const LED_SENDER_MODE &sender, const LED_TEST_PIC &pic);
    TVKRESULT GetTestPic(const std::wstring &address, const LED_SENDER_MODE &sender, LED_TEST_PIC &out);
    TVKRESULT GetAllTestPic(const std::wstring &address, const std::wstring &id, std::uint32_t &value,
                            std::list<std::int32_t> &out);
    TVKRESULT SetOutputLoc(const std::wstring &address, const std::wstring &id, std::uint32_t selector,
                           const LED_OUTPUT_LOC &loc);
    TVKRESULT GetOutputLoc(const std::wstring &address, const std::wstring &id, std::uint32_t selector,
                           LED_OUTPUT_LOC &out);
    TVKRESULT ShowOutputLoc(const std::wstring &address, const LED_SENDER_MODE &sender);
    TVKRESULT ShowNormal(const std::wstring &address, const LED_SENDER_MODE &sender);
    TVKRESULT GetRecvcardZone(const std::wstring &address, const std::wstring &id, std::uint32_t selector,
                              std::list<LED_RECVCARD_LOCATION> &out);
    TVKRESULT SetCellConf(const std::wstring &address, const std::wstring &id, const LED_CELL_CONF &conf);
    TVKRESULT GetCellConf(const std::wstring &address, const std::wstring &id, LED_CELL_CONF &out);

    // ---- display parameters (bool; setters store the device's status) ----
    bool GetBrightnesspct(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                          std::uint16_t &brightW);
    bool SetModeBrightness(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                           std::uint32_t selector1, std::uint32_t selector2, const std::list<LED_BRIGHT_BLOCK> &blocks,
                           std::uint32_t *status);
    bool GetModeBrightness(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                           std::uint32_t selector, std::uint32_t &value, std::list<LED_BRIGHT_BLOCK> &blocks);
    bool SetDotBrightness(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                          std::uint32_t selector1, std::uint32_t selector2, const LED_BRIGHT_BLOCK &block,
                          std::uint32_t *status);
    bool GetDotBrightness(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                          std::uint32_t selector1, std::uint32_t selector2, LED_BRIGHT_BLOCK &block);
    bool SetColorTemp(const std::wstring &address, const LED_SENDER_MODE &sender, const LED_COLOR_TEMP &v,
                      std::uint32_t *status);
    bool GetColorTemp(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint16_t mode,
                      LED_COLOR_TEMP &out);
    bool SetScan(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                 const LED_SCAN_PARAM &v, std::uint32_t *status);
    bool GetScan(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                 LED_SCAN_PARAM &out);
    bool SetCcdRiver(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                     std::uint8_t value, std::uint32_t *status);
    bool GetCcdRiver(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                     std::uint8_t &value);
    bool SetGamma(const std::wstring &address, const LED_SENDER_MODE &sender, const LED_GAMMA &v,
                  std::uint32_t *status);
    bool SetHWGamma(const std::wstring &address, const LED_SENDER_MODE &sender, const LED_GAMMA &v,
                    std::uint32_t *status);
    bool GetGamma(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint32_t selector,
                  LED_GAMMA &out);

    // ---- receiving cards behind a sender (bool; setters store the device's status) ----
    bool SetRecvCardTestPic(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                            std::uint32_t value, std::uint32_t *status);
    bool GetRecvCardTestPic(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                            std::uint32_t &value);
    // The first u32, then the list (cleared) of the u32 values that follow;
    // true with nothing touched when the reply holds no data.
    bool GetRecvCardAllTestPic(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                               std::uint32_t &first, std::list<std::uint32_t> &types);
    // The card id is the record's.
    bool AdjustRecvCardDots(const std::wstring &address, const LED_SENDER_MODE &sender, const LED_DOT_ADJUST &dots,
                            std::uint32_t *status);
    bool SetHWRecvCardDots(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                           std::uint32_t *status);
    bool SetAdjustDotsEnable(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                             std::uint32_t enable, std::uint32_t *status);
    bool GetAdjustDotsEnable(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                             std::uint32_t &enable);
    bool SetSavePic(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                    std::uint8_t picture, std::uint32_t *status);
    bool GetSavePic(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                    std::uint8_t &picture);
    bool ShowSavePic(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                     std::uint32_t *status);
    // False when the reply holds no data after a zero status.
    bool GetChannelStatus(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                          std::uint32_t &first, std::list<LED_CHANNEL_STATUS> &channels);
    bool SetAdjustColor(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                        std::uint8_t enable, std::uint32_t *status);
    // Sets `enable` to 0, then to the data byte when there is one.
    bool GetAdjustColor(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                        std::uint32_t &enable);
    bool SetRecvCardClip(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                         const LED_AREA &clip, std::uint32_t *status);
    bool SetRecvcardDefault(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                            std::uint32_t *status);
    bool GetRecvCardClip(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                         LED_AREA &clip);
    bool GetRecvcardInfo(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                         LED_RECVCARD_INFO &out);
    bool SetDataGpConf(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                       const std::list<LED_DATAGP> &groups, std::uint32_t *status);
    bool GetDataGpConf(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                       std::list<LED_DATAGP> &groups);
    bool SetBrightnesspct(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                          std::uint16_t percent, std::uint32_t *status);

    // ---- several targets in one call ----
    // The outer loop: one item with the all-cards identity commands every
    // listed sender (each looked up ignoring case, each with the other-mode
    // retry); otherwise the per-item step runs on every item (first sender,
    // then the second, each with the other-mode retry). One result per card
    // or sender that succeeded; true when any did.
    bool MultiSetScan(const std::list<LED_MULTI_TARGET<LED_SCAN_PARAM>> &targets, const LED_SENDER_MAP &senders,
                      std::list<LED_MULTI_RESULT> &results);
    bool MultiSetGamma(const std::list<LED_MULTI_TARGET<LED_GAMMA>> &targets, const LED_SENDER_MAP &senders,
                       std::list<LED_MULTI_RESULT> &results);
    bool MultiSetHWGamma(const std::list<LED_MULTI_TARGET<LED_GAMMA>> &targets, const LED_SENDER_MAP &senders,
                         std::list<LED_MULTI_RESULT> &results);
    bool MultiSetAdjustColor(const std::list<LED_MULTI_TARGET<std::uint8_t>> &targets, const LED_SENDER_MAP &senders,
                             std::list<LED_MULTI_RESULT> &results);
    bool MultiSetBrightnesspct(const std::list<LED_MULTI_TARGET<std::uint16_t>> &targets,
                               const LED_SENDER_MAP &senders, std::list<LED_MULTI_RESULT> &results);
    // The per-item step of the saved-picture export (its loop is the export's).
    void MultiSetSavePicStep(const LED_MULTI_TARGET<std::uint8_t> &item, const LED_SENDER_MAP &senders,
                             std::list<LED_MULTI_RESULT> &results, bool &anySucceeded);
    // Data groups: the first sender looked up with letter case counting, the
    // second only when the first failed; no other-mode retry.
    void MultiSetDataGpConfStep(const LED_MULTI_TARGET<std::list<LED_DATAGP>> &item, const LED_SENDER_MAP &senders,
                                std::list<LED_MULTI_RESULT> &results, bool &anySucceeded);
    void MultiGetDataGpConfStep(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                                std::list<RECVCARD_VALUE<std::list<LED_DATAGP>>> &results, bool &anySucceeded);

    // ---- multifunction cards (an empty address: the current card) ----
    TVKRESULT SetMfCardSystemTime(const std::wstring &address, const std::wstring &id, const LED_SYSTEM_TIME &v);
    TVKRESULT GetMfCardSystemTime(const std::wstring &address, const std::wstring &id, LED_SYSTEM_TIME &out);
    TVKRESULT SetMfCardNetwork(const std::wstring &address, const std::wstring &id, const LED_NETWORK &v);
    TVKRESULT GetMfCardNetwork(const std::wstring &address, const std::wstring &id, LED_NETWORK &out);
    TVKRESULT SetMfCardBCNetwork(const std::wstring &address, const std::wstring &id, const LED_NETWORK &v);
    TVKRESULT GetMfCardBCNetwork(const std::wstring &address, const std::wstring &id, LED_NETWORK &out);
    TVKRESULT GetSwitchNum(const std::wstring &address, const std::wstring &id, std::uint32_t &count);
    TVKRESULT SetWallSwitch(const std::wstring &address, const std::wstring &id, const std::list<std::uint32_t> &v);
    // The list becomes exactly the count the card announces (bounded by the reply).
    TVKRESULT GetWallSwitch(const std::wstring &address, const std::wstring &id, std::list<std::uint32_t> &out);
    TVKRESULT SetSwitchStatus(const std::wstring &address, const std::wstring &id, std::uint32_t number,
                              std::uint32_t state);
    TVKRESULT GetSwitchStatus(const std::wstring &address, const std::wstring &id, std::uint32_t number,
                              std::uint32_t &state);
    TVKRESULT AddTimer(const std::wstring &address, const std::wstring &id, const LED_TIMER &timer);
    TVKRESULT DelTimer(const std::wstring &address, const std::wstring &id, std::uint32_t number);
    TVKRESULT GetTimer(const std::wstring &address, const std::wstring &id, std::uint32_t number,
                       std::list<LED_TIMER> &out);
    // Decodes the texts even after a device status (2 without a card connection).
    TVKRESULT GetMFCInfo(const std::wstring &address, LED_MFCARD_INFO &out);

    // ---- monitoring and warnings (the current card) ----
    bool SetMfCardMonitorOpt(const std::wstring &cardId, std::uint32_t option, std::uint32_t &status);
    bool GetMfCardMonitorOpt(const std::wstring &cardId, std::uint32_t &option);
    bool SetMfCardWarn(const std::wstring &cardId, const std::list<std::uint32_t> &values, std::uint32_t &status);
    bool GetMfCardWarn(const std::wstring &cardId, std::list<LED_CODED_TEXT> &out);
    bool GetMfCardMonitor(const std::wstring &cardId, std::list<LED_CODED_TEXT> &out);
    bool GetSenderMonitorOpt(const std::wstring &senderId, std::uint32_t &option);
    // A sending box's warning values (command 41), sent over the card connection.
    bool SetSenderWarn(const std::wstring &senderId, const std::list<std::uint32_t> &values, std::uint32_t &status);
    bool GetSenderWarn(const std::wstring &senderId, std::list<LED_CODED_TEXT> &out);
    bool GetSenderMonitor(const std::wstring &senderId, std::list<LED_CODED_TEXT> &out);
    // The wall's multifunction-card list on a sender.
    bool AddWallMFCard(const std::wstring &address, std::uint32_t number, const LED_WALL_MFCARDS &cards);
    bool RemoveWallMFCard(const std::wstring &address, std::uint32_t number, const LED_WALL_MFCARDS &cards);
    // 0 when the cards were decoded; a device status answers status + 39321
    // in module 0xA0005 (the cards decoded stay in `out`).
    TVKRESULT GetWallMFCard(const std::wstring &address, std::uint32_t number, LED_WALL_MFCARDS &out);

    // ---- for tests ----
    void SetSequenceForTests(std::uint32_t last);
    std::uint32_t LastSequence() const;
    // Exchange time-outs (senders 15000 ms, cards 5000 ms by default).
    void SetTimeoutsForTests(int senderMs, int mfcardMs);
    // The deadline of the requests begun from now on (kRequestDeadlineMs
    // by default; ResetForTests restores it).
    void SetRequestDeadlineForTests(int ms);
    int RequestDeadlineMs() const { return requestDeadlineMs_; }
    // Forgets every connection and the current addresses.
    void ResetForTests();

    // The request frame of one command (exposed for tests of the framing).
    static Bytes BuildFrame(std::uint32_t sequence, std::uint16_t code, const Bytes &payload);
    // The hex dump of the exchange log: "0x.." and two blanks per byte, a line
    // break after every sixteenth byte counted on from `counted`.
    static std::wstring HexDump(const Bytes &bytes, std::size_t &counted);

private:
    CLEDProtocol();
    using ClientPtr = std::shared_ptr<TCPClient>;
    using Table = std::map<std::wstring, ClientPtr>;

    std::uint32_t NextSequence();
    // One exchange with the box of `client`, taken from the tables under
    // their locks and waited for with only that box's connection held.
    bool Exchange(const ClientPtr &client, const std::wstring &address, std::uint32_t sequence, const Bytes &payload,
                  std::uint16_t code, std::uint16_t replyCode, Bytes &reply, int timeoutMs, bool logged, bool mfcard,
                  bool *silent, bool *late);
    static std::wstring SilenceKey(const std::wstring &address, bool mfcard);
    void ForgetSilence(const std::wstring &address, bool mfcard);
    // The common steps of a 64-bit command: 1 without a sender (or card)
    // connection, 26 (27 when the box is silent), 28, device status; on success `data` points after the
    // status and the length.
    TVKRESULT Run(const std::wstring &address, const Bytes &body, std::uint16_t code, std::uint16_t replyCode,
                  Bytes &reply, Cursor &data, bool mfcard = false);
    TVKRESULT Setting(const std::wstring &address, const Bytes &body, std::uint16_t code);
    // The bool form of the display-parameter methods.
    bool RunBool(const std::wstring &address, const Bytes &body, std::uint16_t code, std::uint16_t replyCode,
                 std::uint32_t *status, const std::function<void(Cursor, Cursor)> &decode);
    // The card-side bool exchanges of the monitoring commands: false without
    // a card, on a failed exchange or a reply without a status; `status`
    // gets the reply's status.
    bool RunCardBool(const Bytes &body, std::uint16_t code, std::uint16_t replyCode, std::uint32_t &status,
                     Bytes &reply, Cursor &data);
    bool CardSetting(const Bytes &body, std::uint16_t code, std::uint32_t &status);
    // A multifunction-card setting (reply 700) and query (reply code + 420).
    TVKRESULT CardSet(const std::wstring &address, const Bytes &body, std::uint16_t code);
    TVKRESULT CardQuery(const std::wstring &address, const Bytes &body, std::uint16_t code,
                        const std::function<void(Cursor, Cursor)> &decode);
    bool ReadCodedTexts(const Bytes &body, std::uint16_t code, std::list<LED_CODED_TEXT> &out);
    bool WallCardList(const std::wstring &address, std::uint32_t number, const LED_WALL_MFCARDS &cards,
                      std::uint16_t code);
    static ClientPtr Find(const Table &table, const std::wstring &address);
    // The box of `table` a command goes to (target): the one named, which
    // becomes the current one (current, currentIP), or the current one when
    // none is named. False when nothing is named nor current, the table is
    // empty, or the box named is not in it.
    static bool ChooseTarget(const Table &table, const std::wstring &address, std::wstring &currentIP,
                             ClientPtr &current, std::wstring &target);
    // Under mu: takes the connection of address out of table (current is
    // reset when it was the current one), or puts client in as that
    // address's and the current one (currentIP, when given, names it). Each
    // gives back the connection that was listed, for the caller to release
    // outside the lock.
    static ClientPtr TakeOut(std::recursive_mutex &mu, Table &table, ClientPtr &current, const std::wstring &address);
    static ClientPtr PutIn(std::recursive_mutex &mu, Table &table, ClientPtr &current, std::wstring *currentIP,
                           const std::wstring &address, const ClientPtr &client);
    std::shared_ptr<BroadcastEndpoint> Endpoint();

    mutable std::recursive_mutex exchange_;
    mutable std::recursive_mutex mfcard_;
    std::vector<std::uint16_t> logCommands_;
    std::wstring senderIP_, mfcardIP_;
    ClientPtr sender_, mfcardClient_;
    Table senders_, mfcards_;
    std::uint32_t sequence_ = 0; // under the exchange lock
    std::atomic<int> senderTimeoutMs_{kSenderTimeoutMs};
    std::atomic<int> requestDeadlineMs_{kRequestDeadlineMs};
    int mfcardTimeoutMs_ = 5000;
    // Silent boxes and cards (SilenceKey) and until when (TickMs); its own
    // lock, so that asking does not wait for another box's exchange.
    mutable std::mutex silenceMu_;
    std::map<std::wstring, std::uint64_t> silentUntil_;

    std::mutex udpGuard_;
    std::shared_ptr<BroadcastEndpoint> broadcast_;
    bool broadcastRegistered_ = false;
};

} // namespace ledsdk
