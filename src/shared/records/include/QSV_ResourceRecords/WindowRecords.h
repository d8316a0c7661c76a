// Window records: the window as stored in modes and seen by clients, the
// master's working copy with its run-time state and device watches, the
// signal path of a window, its polling list and on-screen text; and the
// parameters and results of window operations (open, move, replace, close).
//
// Window records are values, copied between requests, modes, results and
// messages. An INNER_TVK_WINDOW is shared by its wall's window list while the
// window is open; its watch operations take the window's own lock, every
// other field is guarded by the wall.
#pragma once

#include <QSV_ResourceRecords/ResourceBase.h>

#include <array>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// One end of a signal-path hop. channel 0xFFFFFFFF (-1) means no port: a
// signal end, or an end not yet filled in.
struct WND_SPATH_PORT {
    std::wstring oid;
    int32_t type = 0;
    uint32_t channel = 0xFFFFFFFFu;
    int32_t channeloutput = 0;
    std::wstring model{};
    bool operator==(const WND_SPATH_PORT &) const = default;
};

// One channel of a hop's routing.
struct WND_SPATH_ROUTE {
    std::wstring oid;
    int32_t type = 0;
    uint32_t inport = 0xFFFFFFFFu;
    int32_t inportoutput = 0;
    uint32_t outport = 0xFFFFFFFFu;
    int32_t outportoutput = 0;
    std::wstring model;
    bool enableMark = false;
    std::wstring label; // not carried in XML
    int32_t last = 0;   // not carried in XML
    bool operator==(const WND_SPATH_ROUTE &) const = default;
};

// One hop of a window's signal path.
struct WND_SPATH_NODE {
    WND_SPATH_PORT src;
    WND_SPATH_PORT dest;
    std::list<WND_SPATH_ROUTE> routing;
    bool operator==(const WND_SPATH_NODE &) const = default;
};

// One entry of a window's polling list: a single signal with its showing
// time in seconds (as text), or a signal-polling resource.
struct WND_POLLING_INFO {
    std::wstring polling_preID;
    std::wstring polling_defaultTime;
    std::wstring polingID;
    bool operator==(const WND_POLLING_INFO &) const = default;
};

// On-screen text of a window.
class PLEXA_API TVK_WND_OSD {
public:
    virtual ~TVK_WND_OSD();
    std::wstring enable = L"auto";
    std::wstring osd;
    bool visibility = false;
    int32_t x = 99;
    int32_t y = 99;
    int32_t height = 32;
    uint32_t fontColor = 0;
    bool showHollowFont = false;
    bool transparent = true;
    uint32_t backgroundColor = 0xFFFFFF;
    bool operator==(const TVK_WND_OSD &) const = default;
};

// The part of a window that modes store too.
class PLEXA_API TVK_BASE_WINDOW {
public:
    TVK_BASE_WINDOW() = default;
    TVK_BASE_WINDOW(const TVK_BASE_WINDOW &) = default;
    TVK_BASE_WINDOW &operator=(const TVK_BASE_WINDOW &) = default;
    virtual ~TVK_BASE_WINDOW();

    std::wstring paramfile;
    std::wstring groupid;
    int32_t type = 0; // WT_NONE
    TVK_RECT rect;
    std::list<WND_SPATH_NODE> spathroad;
    uint32_t WallDesktopmode = 0;
    bool ModePreviewWinType = false;
    int32_t Transparent = 0;
    std::wstring subWindowType;
    bool operator==(const TVK_BASE_WINDOW &) const = default;
};

// A window on a wall as clients see it.
class PLEXA_API TVK_WINDOW : public TVK_BASE_WINDOW {
public:
    TVK_WINDOW() = default;
    TVK_WINDOW(const TVK_WINDOW &) = default;
    TVK_WINDOW &operator=(const TVK_WINDOW &) = default;
    ~TVK_WINDOW() override;

    uint32_t handle = 0xFFFFFFFFu;
    uint32_t mirrorId = 0xFFFFFFFFu;
    std::wstring user;
    std::wstring ip;
    std::wstring UserAgent;
    uint32_t priority = 0;
    std::wstring mode;
    uint32_t style = 0x80000000u;
    std::wstring caption;
    std::wstring command;
    std::wstring urlPreview;
    int32_t rowScreen = 1;
    int32_t columnScreen = 1;
    bool unknown = false;
    bool enablePause = false;
    std::list<WND_POLLING_INFO> pollingWndInfo;
};

struct SubWndInfo; // owned by the wall window engine

// A device watch entry of a window.
struct WND_WATCH_ENTRY {
    uint32_t pending = 1;
    uint64_t stamp = 0;
};
using WND_WATCH_MAP = std::map<std::wstring, WND_WATCH_ENTRY>;

// The master's working copy of an open window.
class PLEXA_API INNER_TVK_WINDOW : public TVK_WINDOW {
public:
    INNER_TVK_WINDOW();
    ~INNER_TVK_WINDOW() override;

    int32_t kvmId = -1;
    bool engineFlag1 = true;
    bool engineFlag2 = true;
    bool enableMark = false;
    int32_t deviceWndId = -1;
    int32_t engineIndex2 = -1;
    int32_t engineIndex3 = -1;
    std::shared_ptr<int32_t> useCount;
    std::shared_ptr<SubWndInfo> subWndInfo;
    std::list<std::list<std::wstring>> channelLists;
    std::array<uint8_t, 2> createFlags{};
    bool monopolize = false;
    bool createFlag = false;
    std::list<std::pair<std::wstring, std::wstring>> textPairs;
    std::array<int32_t, 4> createBlock{};
    std::wstring engineText;
    int32_t roadCount = 1;
    uint64_t ownerSession = 0;
    std::shared_ptr<void> createShared;
    std::shared_ptr<void> engineShared2;

    WND_WATCH_MAP watchedDevices;
    WND_WATCH_MAP watchedChannels;
    WND_WATCH_MAP watchedDisplays;

    // Watch operations; each takes the window's lock.
    void WatchDisplayDevice(const std::wstring &key, const std::wstring &deviceName);
    void FindAudioSource(const std::wstring &deviceId, uint32_t channel);
    void WatchDevice(const std::wstring &deviceId);
    // True when a hop of the path takes the audio of deviceId at channel
    // (decimal text). Takes no lock.
    bool UsesAudioSource(const std::wstring &deviceId, const std::wstring &channel) const;
    // kind 0 device, 1 channel, 2 display. 255 while entries are pending,
    // else 0 (expired) or 1.
    int SettleWatch(const std::wstring &key, const std::wstring &detail, int kind, bool &expired, bool &usesSource);
    void StampWatches(WND_WATCH_MAP &map, const std::wstring &prefix, uint64_t tick);

    // The tick source of the watches (milliseconds); replaceable in tests.
    static uint64_t (*TickSource)();

private:
    std::mutex lock_;
};

// Matching helpers of the watch rules, exposed for reuse and tests.
// The channel number of a hop end: bits 16-23 for a processor display,
// else bits 8-15.
PLEXA_API uint32_t SpathEndChannel(const WND_SPATH_PORT &end);
// A destination end that can carry audio: processor, processor display or an
// oid containing "Audio|".
PLEXA_API bool SpathEndQualifies(const WND_SPATH_PORT &end);
// The end is the device (text after the last '|', case-insensitive) at the
// wanted channel (10 also matches the code 241).
PLEXA_API bool SpathEndMatches(const WND_SPATH_PORT &end, const std::wstring &deviceId, uint32_t channel);
// The resources a road names, for result texts: of each hop its source end
// when typed, else the first typed entry of its routing; grouped by type in
// ascending order, each type's ids in road order.
PLEXA_API std::vector<std::pair<int32_t, std::list<std::wstring>>>
RoadResourcesByType(const std::list<WND_SPATH_NODE> &road);
// A hop that names its signal by where it enters, not by its id (a signal at
// a matrix input as a mode's window may hold it: the source a signal without
// an id, the first routing hop the device with its input): that device and
// input, so a result can name the signal; nothing for any other hop.
struct ROAD_SIGNAL_ENTRY {
    std::wstring device;
    int32_t type = 0;
    uint32_t input = 0xFFFFFFFFu;
};
PLEXA_API std::optional<ROAD_SIGNAL_ENTRY> RoadSignalEntry(const WND_SPATH_NODE &hop);
// The signal that feeds the input, as a device's record lists its inputs'
// sources (an input's source of type RT_SIGNAL); empty when the record lists
// none, or is no device with inputs.
PLEXA_API std::wstring SignalAtDeviceInput(const TVK_RESOURCE &device, uint32_t input);
// The signal's own record says it enters at the entry's matrix input.
PLEXA_API bool SignalEntersAt(const TVK_RESOURCE &signal, const ROAD_SIGNAL_ENTRY &entry);

// ---------------------------------------------------------------------------
// Window-operation parameters.

class PLEXA_API CREATE_WND_PARAM {
public:
    CREATE_WND_PARAM() = default;
    CREATE_WND_PARAM(const CREATE_WND_PARAM &) = default;
    CREATE_WND_PARAM &operator=(const CREATE_WND_PARAM &) = default;
    virtual ~CREATE_WND_PARAM();

    uint32_t index = 0;
    int32_t type = 0;
    TVK_RECT rect;
    uint32_t style = 0x80000000u;
    std::wstring groupid;
    std::list<WND_SPATH_NODE> spathroad;
    uint32_t WallDesktopmode = 0;
    bool enableMark = false;
    bool highResolution = false;
    bool monopolize = false;
    std::shared_ptr<TVK_WND_OSD> osd;
    std::list<WND_POLLING_INFO> pollingWndInfo;
};

// Result status of one executed step of a window creation.
struct WND_STEP_STATUS {
    uint64_t status = 0;
};

// The master's form of one window creation.
class PLEXA_API WndCreateParmInner : public CREATE_WND_PARAM {
public:
    WndCreateParmInner() = default;
    // Copies carry only the fields the engine re-uses; the rest keep defaults.
    WndCreateParmInner(const WndCreateParmInner &other);
    WndCreateParmInner(WndCreateParmInner &&other) noexcept;
    WndCreateParmInner &operator=(const WndCreateParmInner &other) = delete;
    ~WndCreateParmInner() override;

    int32_t value0 = 0;
    std::wstring paramfile;
    std::wstring modeId;
    int32_t handle = -1;
    std::wstring text1;
    std::map<std::wstring, std::wstring> engineMap1;
    std::map<std::wstring, std::wstring> engineMap2;
    std::list<std::wstring> engineList;
    std::shared_ptr<void> shared1;
    std::shared_ptr<void> shared2;
    std::list<WND_STEP_STATUS> steps;
    std::wstring text2;
    std::array<uint8_t, 4> flags{}; // flags[3] becomes ModePreviewWinType
    int32_t mirrorId = -1;
    std::array<int32_t, 4> block{};
    int32_t value1 = 0;
    int32_t transparent = 0;
    uint8_t flagByte = 0;
    std::list<std::pair<std::wstring, std::wstring>> textPairs;
    std::array<int32_t, 3> engineIndex{-1, -1, -1};
    std::shared_ptr<SubWndInfo> subWndInfo;

    // The open of a request whose first window sets this waits
    // "IPVideoOpenWndDelay" before creating windows and leaves the
    // split-screen copy of the current mode alone; never on the wire.
    bool firstWndFlag = false;

private:
    void CopyKept(const WndCreateParmInner &other);
};

// A window to move: named by its id, else by its mirror relation (the
// mirror id without MASTER_MIRROR_ID, which the master window and its
// copies share), else by its name (`groupid`, the wire's child "groupid").
// The planner writes the window's mirror id into value0 and its rectangle
// before the move into values (left, top, width, height).
struct INNER_MOVE_WND_PARAM {
    int32_t handle = -1;
    // Not on the wire: filled by the master's own callers.
    int32_t internalId = -1;
    std::wstring groupid;
    TVK_RECT rect;
    std::list<WND_SPATH_NODE> spathroad;
    int32_t value0 = -1;
    std::array<int32_t, 4> values{};
};

struct INNER_REPLACED_WND_PARAM {
    int32_t handle = -1;
    int32_t type = 0;
    std::list<WND_SPATH_NODE> spathroad;
    std::wstring replacedid;
    bool enableMark = false;
    std::wstring signal;
    bool highResolution = false;
    bool monopolize = false;
    bool ipvideoPriorReplace = false;
    bool flag = false;
    std::list<WND_POLLING_INFO> pollingWndInfo;
    std::wstring groupid;
    TVK_RECT rect;
    uint32_t WallDesktopmode = 0;
    std::wstring enableOsd;
    bool lastFlag = false;
    // Extension used by polling groups.
    int32_t pollValue0 = -1;
    std::array<int32_t, 4> pollValues{};
    int32_t pollValue1 = 0;
};

struct CLOSE_WND_PARAM {
    std::wstring oid;
    std::set<uint32_t> window;
    std::set<std::wstring> group;
    std::set<std::wstring> mode;
    std::set<std::wstring> signal;
    uint32_t WallDesktopmode = 0;
    bool closeWndByGroupPrefix = false;
    bool force = false;
    std::wstring subWindowType;
};

// The form in which a mode stores its windows.
class PLEXA_API MODE_WINDOW : public TVK_BASE_WINDOW {
public:
    ~MODE_WINDOW() override;
    uint32_t zOrder = 0;
    uint32_t loop = 0;
    uint32_t cube = 0;
    std::wstring polingID;
    bool operator==(const MODE_WINDOW &) const = default;
};

// ---------------------------------------------------------------------------
// Window-operation results.

struct OpStatTree {
    std::wstring action;
    std::wstring detail; // free text, not written
    uint64_t status = 0;
    std::wstring oid;
    int32_t type = 0;
    std::list<OpStatTree> subroutine;
    // The words of the device or service that refused the step (written as
    // "reason" when there are any), so the error window and the user log say
    // why, not only the step's status.
    std::wstring reason;
};

// ---------------------------------------------------------------------------
// Processor systems found on line: the answer of a processor driver's
// online-system query, written to clients by the master and read by the
// client library.

// One output of a processor system bound to a display position.
struct PRO_DISPLAY_CHANNEL {
    std::wstring processor;
    std::wstring display;
    uint32_t row = 0;
    uint32_t column = 0;
    uint32_t channel = 0;
};

struct PRO_ONLINESYS {
    std::wstring sysid;
    std::wstring protocolVer;
    std::wstring name;
    uint32_t row = 0;
    uint32_t column = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::list<PRO_DISPLAY_CHANNEL> display;
    std::list<PRO_DISPLAY_CHANNEL> displaybackup;
};

// ---------------------------------------------------------------------------
// A wall's echo (its live preview): the answer of an echo start, written to
// clients by the master, read by the client library, and filled by the
// inter-system link from a joined master's answer.

// One cut of the echo: the cells it covers and its stream address.
struct ECHO_STREAM {
    TVK_POINT beginindex;
    TVK_POINT endindex;
    std::wstring rtspUrl; // "rtsp-url"
};

struct ECHO_INFO {
    std::wstring wallid;
    uint32_t row = 0;
    uint32_t column = 0;
    uint32_t unitwidth = 0;
    uint32_t unitheight = 0;
    std::wstring echoserver;
    std::list<ECHO_STREAM> list;
};

class PLEXA_API WndOpResult {
public:
    virtual ~WndOpResult();
    uint64_t status = 0;
    uint32_t handle = 0;
};

class PLEXA_API WndOpresultIndex : public WndOpResult {
public:
    uint32_t index = 0;
};

class PLEXA_API WndOpResultTree : public WndOpresultIndex {
public:
    WndOpResultTree();
    std::list<OpStatTree> statustree;
    std::shared_ptr<TVK_BASE_WINDOW> window;
};

using WndOpResultTreePtr = std::unique_ptr<WndOpResultTree>;

template <class T> struct WALL_WND_OPRESULT {
    uint64_t status = 0;
    std::wstring wallid;
    std::list<T> open;
    std::list<T> close;
    std::list<OpStatTree> statustree;
};

template <class T> struct MODE_WND_OPRESULT {
    std::wstring oid;
    uint64_t status = 0;
    std::wstring wallid;
    std::list<T> open;
    std::list<T> close;
    std::list<OpStatTree> statustree;
    std::list<WALL_WND_OPRESULT<T>> SubMode;
};

// Appends a result tree for a creation parameter: its handle and index, the
// last step's status (or the given one when no step ran), and a window with
// the parameter's type, group, path, rectangle and parameter file.
PLEXA_API void MakeCreateWndOpResult(const WndCreateParmInner &param, uint64_t status,
                                     std::list<WndOpResultTreePtr> &results);
