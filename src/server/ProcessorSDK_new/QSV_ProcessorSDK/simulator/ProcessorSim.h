// The protocol-described processor simulator: a TCP server on 127.0.0.1
// (port 0, the chosen port told to the test) that speaks the layouts of
// ProcessorProtocol/TestProc.xml, coded here by hand so the engine is never
// tested against its own coder. It keeps a log of the packets it received and
// has fault switches for the failure paths.
//
// Commands (Cmd of the 16-byte header): 1 version (Major 2, Minor 7, "SIM"),
// 2 set volume (status 3 when over 100), 3 serial (12345), 4 echo of a
// uint16-prefixed text, 5 login, 6 input list (a uint8 count, then uint16
// input and uint8 presence per input: 1 present, 2 absent, 9 present). PushSignal sends a message (Cmd 0x20,
// MsgFlag 1). Runs on the process-wide network runtime (DllInitVAsync).
//
// With SetNativeType the simulator is a processor of type 700, 3000, 3500 or
// 5000 instead (ProcessorProtocol/Native700.xml and Native3000.xml): it
// frames packets by the little-endian native header (12 bytes with the
// processor flag, 10 for type 3000), parses the batch packets by hand,
// checking every count against the bytes, logs what they asked for and
// answers each packet with an int32 status (1 for a malformed packet).
// As type 50000 (ProcessorProtocol/Native50000.xml) it takes the big-endian
// window packets instead: length of the rest, session id, kind, then an XML
// document whose "item"s it logs attribute by attribute, and answers with the
// same three words (length of the rest) and an int32 status; an open packet's
// answer then lists its windows: a uint32 count, and per item the int32 of
// its "W.Id" and an int32 status (5 for Faults::refusedWindow, else 0).
//
// Used by the driver's tests and by the demo of `make run`.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CVSocketIO;

namespace psdk::sim {

struct Header {
    std::uint16_t magic = 0xAA55;
    std::uint16_t cmd = 0;
    std::int32_t session = 0;
    std::uint32_t packLen = 16;
    std::uint16_t msgFlag = 0;
    std::uint16_t status = 0;
};

std::vector<std::uint8_t> EncodeHeader(const Header &h);
Header DecodeHeader(const std::uint8_t *bytes);

// One native packet as the simulator understood it.
struct NativeOp {
    std::uint16_t code = 0;
    std::int32_t session = 0;
    bool wellFormed = false;
    bool described = false; // not a native packet
    int slot = -1, channel = -1, systemId = -1, show = -1;
    // Window ids, channels, item ids or input device bytes, by code.
    std::vector<std::uint32_t> items;
    std::vector<std::uint8_t> body; // the bytes after the header
    std::vector<std::string> texts; // host addresses, display texts
    // Type 50000: the attributes of each window item, in document order.
    std::vector<std::map<std::string, std::string>> resources;
};

// A window in the simulator's window table (commands of SimProcessor.xml).
struct SimWindow {
    std::uint32_t id = 0;
    std::uint32_t requestedId = 0; // the id the opening command carried
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    std::uint32_t style = 0;
    std::uint8_t alpha = 255;
    bool hidden = false; // its picture hidden (SUPPORT/Window/Set/Hide)
};

class ProcessorSim {
public:
    struct Faults {
        std::atomic<bool> silent{false};           // never answer
        std::atomic<bool> splitAnswer{false};      // each answer in two writes, 30 ms apart
        std::atomic<bool> wrongSession{false};     // answer with session id + 1000
        std::atomic<bool> oversizedPackLen{false}; // announce a body over any limit
        std::atomic<bool> dropOnRequest{false};    // close the connection on a request
        std::atomic<bool> messageFirst{false};     // a message and the answer in one write
        std::atomic<int> delayMs{0};               // answer late
        std::atomic<int> nativeStatus{0};          // status of native answers
        std::atomic<int> describedStatus{0};       // status of description-built ones (native mode)
        std::atomic<bool> lyingCount{false};       // an input list announcing 200 inputs
        std::atomic<int> refusedWindow{0};         // type 50000: this window's open answers status 5
    };

    // The driver's commands (ProcessorProtocol/SimProcessor.xml, Cmd 0x40 to
    // 0x63) and what they answer.
    struct Device {
        std::atomic<bool> refuseWindows{false}; // OPENWINDOW answers WinID 0, SETEXTERNALWINID status 5
        std::atomic<int> refuseWidth{0};        // OPENWINDOW of a window this wide answers status 5
        std::atomic<int> role{0};               // LOGIN's "M.Role" (0 the primary)
        std::atomic<bool> restarted{true};      // ISSYSTEMRESTART's "M.DeviceRestart"
        std::atomic<bool> announceOpen{false};  // push "window opened" just before an open's answer
        std::atomic<int> answerDelayMs{0};      // delay of OPENWINDOW's answer
        std::atomic<int> logins{0};
        std::atomic<int> inits{0};
        std::atomic<int> setDualMc{0};
        std::atomic<int> boardQueries{0}; // NOXABOARDONLINESTATUS, the driver's last step of a link-up
        std::atomic<bool> encoderInfo{true}; // GETENCOERINFO answers (else status 5)
    };

    ProcessorSim() = default;
    ~ProcessorSim();
    ProcessorSim(const ProcessorSim &) = delete;
    ProcessorSim &operator=(const ProcessorSim &) = delete;

    // Before Start: 700, 3000, 3500 or 5000; 0 speaks TestProc.xml.
    void SetNativeType(int type) { nativeType_ = type; }
    int NativeType() const { return nativeType_; }
    int NativeHeaderBytes() const { return nativeType_ == 3000 ? 10 : 12; }
    bool ResourceFraming() const { return nativeType_ == 50000; }
    std::vector<NativeOp> NativeLog();

    // The first Start listens on a port of the system's choice; a Start
    // after Stop listens on the same port again.
    bool Start();
    // Listens on this port of 127.0.0.1 (0: one the system picks).
    bool Start(int port);
    void Stop();
    int Port() const { return port_; }

    Faults faults;
    // Every packet received, whole, in arrival order.
    std::vector<std::vector<std::uint8_t>> PacketLog();
    // Empties the packet, native and channel logs (a long run would grow
    // them without end); the channel log's entries go to `channels` if given.
    void ClearLogs(std::vector<std::string> *channels = nullptr);
    int Connections() const { return connections_.load(); }
    int Volume() const { return volume_.load(); }
    // A signal message to every connected client.
    void PushSignal(std::uint16_t input, bool present);

    Device device;
    // Boards NOXABOARDONLINESTATUS reports.
    void SetBoards(std::vector<std::uint8_t> boards);
    std::map<std::uint32_t, SimWindow> Windows();
    std::string LastLoginUser();
    // Channel, input, preview and option commands as "SWITCH 5 3;7;12",
    // "RELEASE ...", "BIND 4", "PREVIEW Wall1", "SIGNAL 513 70", "WINOPT 501 40",
    // window pictures hidden and shown "HIDE 501", "SHOW 501";
    // device option queries "DEVGET Picture 10.0.3.9" and sets
    // "DEVSET <SysId> <DeviceIp> <SlotId> <Brightness>".
    std::vector<std::string> ChannelLog();
    // Messages of SimProcessor.xml, to every connected client.
    void PushWindowOpened(std::uint32_t id, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                          const std::string &title);
    void PushWindowClosed(std::uint32_t id);
    // A full open (12288) with window id 0 and the processor's own id in
    // "IntrinsicWinID": the driver is to give it the master's id
    // (SETEXTERNALWINID, kept as the window's requestedId).
    void PushWindowAdopted(std::uint32_t intrinsic, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                           const std::string &title);
    // A window opened on the processor itself, announced to nobody.
    void AddWindow(std::uint32_t id);
    void PushEvent(std::uint8_t slot, std::uint16_t code, std::uint16_t id, const std::string &desc);
    void PushWarning(std::uint16_t code, std::uint8_t level, const std::string &desc);
    // `count` warnings in one write (a flood).
    void PushWarnings(int count, std::uint16_t code, std::uint8_t level, const std::string &desc);
    // Closes every client connection (the listener stays); how many there were.
    std::size_t DropClients();

    // Called by sessions (network threads).
    void Handle(CVSocketIO *session, const std::vector<std::uint8_t> &packet);
    void Note(CVSocketIO *session, bool open);
    void ListenerClosed() { listenerClosed_ = true; }

private:
    void Broadcast(const std::vector<std::uint8_t> &bytes);
    // The connected sessions, each with a reference for the caller.
    std::vector<CVSocketIO *> HeldSessions();
    // The commands of SimProcessor.xml; false for other commands.
    bool HandleDevice(CVSocketIO *session, const Header &request, const std::uint8_t *body, std::size_t bodySize,
                      Header &answer, std::vector<std::uint8_t> &answerBody);
    void Reply(CVSocketIO *session, std::vector<std::uint8_t> bytes);
    void HandleNative(CVSocketIO *session, const std::vector<std::uint8_t> &packet);
    NativeOp ParseNative(const std::vector<std::uint8_t> &packet) const;

    int nativeType_ = 0;
    std::vector<NativeOp> nativeLog_;
    CVSocketIO *listener_ = nullptr;
    int port_ = 0;
    std::mutex mu_;
    std::vector<std::vector<std::uint8_t>> log_;
    std::vector<CVSocketIO *> sessions_;
    std::vector<std::thread> delayed_;
    std::atomic<int> connections_{0};
    std::atomic<int> volume_{0};
    std::atomic<bool> listenerClosed_{false};
    std::map<std::uint32_t, SimWindow> windows_;
    std::uint32_t nextWindowId_ = 501;
    std::vector<std::uint8_t> boards_;
    std::string lastLoginUser_;
    std::vector<std::string> channelLog_;
    std::map<std::uint32_t, std::uint8_t> brightness_; // by collect channel
    std::uint8_t deviceBrightness_ = 40;                // the "Basic" device option
};

} // namespace psdk::sim
