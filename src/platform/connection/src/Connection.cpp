// The Connection kit over in-process simulated processors (see Connection.h
// and SimulatedKit.h).
//
// Locks: `State::lock` guards every processor, handle and log; no callback
// runs under it. `State::eventLock` is held while network-event callbacks
// run and by Logout and SetNetEventCallback, so once either returns no
// callback of that handle is running or will run with the old user value.
#include <Connection/Connection.h>
#include <Connection/SimulatedKit.h>

#include <plexa_os/Ini.h>
#include <plexa_os/Paths.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace TConnection {

namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kRefused = -1;
constexpr int32_t kNoHandle = -2;
constexpr int32_t kNotFound = -3;
constexpr int32_t kBadArgument = -4;
constexpr int32_t kFirstScreenId = 30001;

struct Screen {
    ScreenInfo info;
    std::map<int32_t, ScreenWindowInfo> windows;
    std::vector<int32_t> zOrder; // bottom to top
    sim::EchoState echo;
};

struct Processor {
    std::string host;
    uint16_t port = 0;
    std::string user;
    std::string password;
    std::map<int32_t, Screen> screens;
    std::list<uint16_t> signals;
    std::list<TS_BOX_INFO> nodes;
    std::list<TS_WORKSPACE_INFO> workspaces;
};

struct Session {
    Processor *processor = nullptr; // set while logged in
    NetEventCallback callback = nullptr;
    void *user = nullptr;
};

struct State {
    std::mutex lock;
    std::map<std::string, Processor> processors; // by "host:port"
    std::map<KitHandle, Session> sessions;
    KitHandle nextHandle = 1;
    int32_t nextScreen = kFirstScreenId;
    std::map<std::string, sim::Fault> faults;
    std::vector<std::string> calls;
    int delayMs = 0;
    bool configLoaded = false;
    std::function<void(const std::string &, uint16_t)> afterLogin;

    std::mutex eventLock;
};

State &S()
{
    static State state;
    return state;
}

std::string Key(const std::string &host, uint16_t port) { return host + ":" + std::to_string(port); }

Processor *FindProcessor(State &s, const std::string &host, uint16_t port)
{
    auto it = s.processors.find(Key(host, port));
    return it == s.processors.end() ? nullptr : &it->second;
}

// Under the lock: logs the call and answers the injected fault.
sim::Fault Enter(State &s, std::string line)
{
    s.calls.push_back(std::move(line));
    auto it = s.faults.find(s.calls.back().substr(0, s.calls.back().find(' ')));
    if (it == s.faults.end())
        return sim::Fault::None;
    if (it->second == sim::Fault::NonZeroOnce) {
        s.faults.erase(it);
        return sim::Fault::NonZero;
    }
    return it->second;
}

void Delay(State &s)
{
    int ms = 0;
    {
        std::lock_guard l(s.lock);
        ms = s.delayMs;
    }
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

[[noreturn]] void Throw(const char *function) { throw std::runtime_error(std::string(function) + ": injected fault"); }

// Runs `body` (State&, Processor&) -> status for a logged-in handle, after
// the call's delay, logging `line` and applying the call's fault.
template <class Body> int32_t Call(KitHandle handle, const char *function, std::string line, Body &&body)
{
    State &s = S();
    Delay(s);
    std::lock_guard l(s.lock);
    switch (Enter(s, std::string(function) + line)) {
    case sim::Fault::NonZero:
        return kRefused;
    case sim::Fault::Throw:
        Throw(function);
    default:
        break;
    }
    auto it = s.sessions.find(handle);
    if (it == s.sessions.end() || !it->second.processor)
        return kNoHandle;
    return body(s, *it->second.processor);
}

// " <value>", the form of each argument in the kit's call log. Appended
// rather than written as " " + std::to_string(value): GCC 12 warns falsely
// (-Wstringop-overflow) on a literal prepended to a temporary string.
std::string Arg(std::int64_t value)
{
    std::string text(1, ' ');
    text.append(std::to_string(value));
    return text;
}

// " <a> <b> ..": the arguments one after the other, appended for the same reason.
template <typename... Values> std::string Args(Values... values)
{
    std::string text;
    (text.append(Arg(values)), ...);
    return text;
}

std::string Ids(const std::list<int32_t> &ids)
{
    std::string text;
    for (int32_t id : ids)
        text += Arg(id);
    return text;
}

Screen *FindScreen(Processor &p, int32_t screenId)
{
    auto it = p.screens.find(screenId);
    return it == p.screens.end() ? nullptr : &it->second;
}

// The screen when it holds every one of the windows, else null.
Screen *FindWindows(Processor &p, int32_t screenId, const std::list<int32_t> &windowIds)
{
    Screen *screen = FindScreen(p, screenId);
    if (!screen)
        return nullptr;
    for (int32_t id : windowIds)
        if (!screen->windows.count(id))
            return nullptr;
    return screen;
}

void LoadConfigOnce(State &s)
{
    {
        std::lock_guard l(s.lock);
        if (s.configLoaded)
            return;
        s.configLoaded = true;
    }
    std::error_code ec;
    const auto file = plexa::os::ExecutableDir() / "Connection.ini";
    if (std::filesystem::exists(file, ec))
        sim::LoadConfig(file);
}

} // namespace

// ---- kit functions ---------------------------------------------------------

int32_t Init(int32_t version, KitHandle *handle, const uint64_t *)
{
    State &s = S();
    LoadConfigOnce(s);
    std::lock_guard l(s.lock);
    switch (Enter(s, "Init " + std::to_string(version))) {
    case sim::Fault::NonZero:
        return kRefused;
    case sim::Fault::Throw:
        Throw("Init");
    case sim::Fault::ZeroHandle:
        if (handle)
            *handle = 0;
        return kOk;
    default:
        break;
    }
    if (!handle)
        return kBadArgument;
    *handle = s.nextHandle++;
    s.sessions[*handle];
    return kOk;
}

namespace {

int32_t LoginLocked(State &s, KitHandle handle, const std::string &user, const std::string &password,
                    const std::string &host, const std::string &port, int32_t mode, int32_t flags, int32_t *error)
{
    const sim::Fault fault = Enter(s, "Login " + host + " " + port + " " + std::to_string(mode) + " " +
                                          std::to_string(flags));
    if (fault == sim::Fault::Throw)
        Throw("Login");
    auto it = s.sessions.find(handle);
    if (it == s.sessions.end())
        return kNoHandle;
    auto refuse = [&](int32_t reason) {
        if (error)
            *error = reason;
        return kRefused;
    };
    if (fault == sim::Fault::NonZero || fault == sim::Fault::RefuseLogin)
        return refuse(1);
    // The port text must be a plain decimal number within 1..65535.
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) {
            return c >= '0' && c <= '9';
        }))
        return refuse(2);
    const unsigned long number = std::stoul(port);
    if (number == 0 || number > 65535)
        return refuse(2);
    Processor *p = FindProcessor(s, host, static_cast<uint16_t>(number));
    if (!p)
        return refuse(3);
    if (p->user != user || p->password != password)
        return refuse(1);
    it->second.processor = p;
    if (error)
        *error = 0;
    return kOk;
}

} // namespace

int32_t Login(KitHandle handle, const std::string &user, const std::string &password, const std::string &host,
              const std::string &port, int32_t mode, int32_t flags, const std::string &, const std::string &,
              int32_t *error)
{
    State &s = S();
    Delay(s);
    std::function<void(const std::string &, uint16_t)> afterLogin;
    int32_t answer = kRefused;
    {
        std::lock_guard l(s.lock);
        answer = LoginLocked(s, handle, user, password, host, port, mode, flags, error);
        if (answer == kOk)
            afterLogin = s.afterLogin;
    }
    // Outside the lock: the hook may raise network events.
    if (afterLogin)
        afterLogin(host, static_cast<uint16_t>(std::stoul(port)));
    return answer;
}

int32_t Logout(KitHandle handle)
{
    State &s = S();
    std::lock_guard events(s.eventLock);
    std::lock_guard l(s.lock);
    const sim::Fault fault = Enter(s, "Logout");
    s.sessions.erase(handle);
    if (fault == sim::Fault::Throw)
        Throw("Logout");
    return fault == sim::Fault::NonZero ? kRefused : kOk;
}

int32_t SetNetEventCallback(KitHandle handle, NetEventCallback callback, void *user)
{
    State &s = S();
    std::lock_guard events(s.eventLock);
    std::lock_guard l(s.lock);
    switch (Enter(s, "SetNetEventCallback")) {
    case sim::Fault::NonZero:
        return kRefused;
    case sim::Fault::Throw:
        Throw("SetNetEventCallback");
    default:
        break;
    }
    auto it = s.sessions.find(handle);
    if (it == s.sessions.end())
        return kNoHandle;
    it->second.callback = callback;
    it->second.user = user;
    return kOk;
}

int32_t GetScreenList(KitHandle handle, std::list<int32_t> &screens)
{
    return Call(handle, "GetScreenList", "", [&](State &, Processor &p) {
        screens.clear();
        for (const auto &[id, screen] : p.screens)
            screens.push_back(id);
        return kOk;
    });
}

int32_t GetScreenInfo(KitHandle handle, int32_t screenId, ScreenInfo &info)
{
    return Call(handle, "GetScreenInfo", Arg(screenId), [&](State &, Processor &p) {
        Screen *screen = FindScreen(p, screenId);
        if (!screen)
            return kNotFound;
        info = screen->info;
        return kOk;
    });
}

int32_t GetSignalList(KitHandle handle, std::list<uint16_t> &signals)
{
    return Call(handle, "GetSignalList", "", [&](State &, Processor &p) {
        signals = p.signals;
        return kOk;
    });
}

namespace {
std::string WindowLine(int32_t screenId, const std::list<ScreenWindowInfo> &windows)
{
    std::string text = Arg(screenId);
    for (const auto &w : windows)
        text += Arg(w.windowId);
    return text;
}
} // namespace

int32_t SetOpenScreenWindow(KitHandle handle, int32_t screenId, const std::list<ScreenWindowInfo> &windows)
{
    return Call(handle, "SetOpenScreenWindow", WindowLine(screenId, windows), [&](State &, Processor &p) {
        Screen *screen = FindScreen(p, screenId);
        if (!screen)
            return kNotFound;
        for (const auto &w : windows)
            if (w.windowId <= 0 || w.right <= w.left || w.bottom <= w.top)
                return kBadArgument;
        for (const auto &w : windows) {
            screen->windows[w.windowId] = w;
            std::erase(screen->zOrder, w.windowId);
            screen->zOrder.push_back(w.windowId);
        }
        return kOk;
    });
}

int32_t SetScreenWindowParam(KitHandle handle, int32_t screenId, const std::list<ScreenWindowInfo> &windows)
{
    return Call(handle, "SetScreenWindowParam", WindowLine(screenId, windows), [&](State &, Processor &p) {
        Screen *screen = FindScreen(p, screenId);
        if (!screen)
            return kNotFound;
        for (const auto &w : windows) {
            if (!screen->windows.count(w.windowId))
                return kNotFound;
            if (w.right <= w.left || w.bottom <= w.top)
                return kBadArgument;
        }
        for (const auto &w : windows) {
            ScreenWindowInfo &held = screen->windows[w.windowId];
            held.left = w.left;
            held.right = w.right;
            held.top = w.top;
            held.bottom = w.bottom;
            held.channel = w.channel;
        }
        return kOk;
    });
}

int32_t SetCloseScreenWindow(KitHandle handle, int32_t screenId, const std::list<int32_t> &windowIds)
{
    return Call(handle, "SetCloseScreenWindow", Arg(screenId).append(Ids(windowIds)),
                [&](State &, Processor &p) {
                    Screen *screen = FindWindows(p, screenId, windowIds);
                    if (!screen)
                        return kNotFound;
                    for (int32_t id : windowIds) {
                        screen->windows.erase(id);
                        std::erase(screen->zOrder, id);
                    }
                    return kOk;
                });
}

int32_t SetCloseAllScreenWindows(KitHandle handle, int32_t screenId)
{
    return Call(handle, "SetCloseAllScreenWindows", Arg(screenId), [&](State &, Processor &p) {
        Screen *screen = FindScreen(p, screenId);
        if (!screen)
            return kNotFound;
        screen->windows.clear();
        screen->zOrder.clear();
        return kOk;
    });
}

namespace {
int32_t Restack(KitHandle handle, const char *function, int32_t screenId, const std::list<int32_t> &windowIds,
                bool top)
{
    return Call(handle, function, Arg(screenId).append(Ids(windowIds)), [&](State &, Processor &p) {
        Screen *screen = FindWindows(p, screenId, windowIds);
        if (!screen)
            return kNotFound;
        for (int32_t id : windowIds) {
            std::erase(screen->zOrder, id);
            if (top)
                screen->zOrder.push_back(id);
            else
                screen->zOrder.insert(screen->zOrder.begin(), id);
        }
        return kOk;
    });
}
} // namespace

int32_t SetScreenWindowOnTop(KitHandle handle, int32_t screenId, const std::list<int32_t> &windowIds)
{
    return Restack(handle, "SetScreenWindowOnTop", screenId, windowIds, true);
}

int32_t SetScreenWindowOnBottom(KitHandle handle, int32_t screenId, const std::list<int32_t> &windowIds)
{
    return Restack(handle, "SetScreenWindowOnBottom", screenId, windowIds, false);
}

int32_t SetScreenEchoTest(KitHandle handle, int32_t mode, int32_t screenId, uint32_t color, int32_t pattern)
{
    return Call(handle, "SetScreenEchoTest",
                Args(mode, screenId, color, pattern),
                [&](State &, Processor &p) {
                    Screen *screen = FindScreen(p, screenId);
                    if (!screen)
                        return kNotFound;
                    screen->echo = sim::EchoState{true, mode, color, pattern};
                    return kOk;
                });
}

int32_t GetWorkspace(KitHandle handle, std::list<TS_WORKSPACE_INFO> &workspaces)
{
    return Call(handle, "GetWorkspace", "", [&](State &, Processor &p) {
        workspaces = p.workspaces;
        return kOk;
    });
}

int32_t GetDeviceNode(KitHandle handle, int32_t kind, int32_t parent, const std::list<std::string> &,
                      std::list<TS_BOX_INFO> &nodes)
{
    return Call(handle, "GetDeviceNode", Args(kind, parent),
                [&](State &, Processor &p) {
                    nodes = p.nodes;
                    return kOk;
                });
}

int32_t AddWorkspace(KitHandle handle, TS_WORKSPACE_INFO workspace, int32_t *newId)
{
    return Call(handle, "AddWorkspace", "", [&](State &, Processor &p) {
        // A seat keeps the id it was sent with when no other seat has it
        // (clients number their seats themselves); one without an id gets
        // the next after the largest.
        const bool taken = std::any_of(p.workspaces.begin(), p.workspaces.end(),
                                       [&](const TS_WORKSPACE_INFO &w) { return w.id == workspace.id; });
        int32_t id = workspace.id;
        if (id <= 0 || taken) {
            id = 1;
            for (const auto &w : p.workspaces)
                id = std::max(id, w.id + 1);
        }
        workspace.id = id;
        p.workspaces.push_back(std::move(workspace));
        if (newId)
            *newId = id;
        return kOk;
    });
}

int32_t SetWorkspace(KitHandle handle, TS_WORKSPACE_INFO workspace)
{
    return Call(handle, "SetWorkspace", Arg(workspace.id), [&](State &, Processor &p) {
        for (auto &w : p.workspaces)
            if (w.id == workspace.id) {
                w = std::move(workspace);
                return kOk;
            }
        return kNotFound;
    });
}

int32_t DeleteWorkspace(KitHandle handle, std::list<int32_t> workspaceIds)
{
    return Call(handle, "DeleteWorkspace", Ids(workspaceIds), [&](State &, Processor &p) {
        for (int32_t id : workspaceIds)
            if (std::none_of(p.workspaces.begin(), p.workspaces.end(), [id](const auto &w) { return w.id == id; }))
                return kNotFound;
        p.workspaces.remove_if([&](const auto &w) {
            return std::find(workspaceIds.begin(), workspaceIds.end(), w.id) != workspaceIds.end();
        });
        return kOk;
    });
}

// ---- test API --------------------------------------------------------------

namespace sim {

namespace {
// Under the state's lock.
Screen *HeldScreen(const std::string &host, uint16_t port, int32_t screenId)
{
    Processor *p = FindProcessor(S(), host, port);
    return p ? FindScreen(*p, screenId) : nullptr;
}
} // namespace

void Reset()
{
    State &s = S();
    std::lock_guard events(s.eventLock);
    std::lock_guard l(s.lock);
    s.processors.clear();
    s.sessions.clear();
    s.nextScreen = kFirstScreenId;
    s.faults.clear();
    s.calls.clear();
    s.delayMs = 0;
    s.afterLogin = nullptr;
    s.configLoaded = true; // a test sets up its own processors
}

void SetAfterLoginHook(std::function<void(const std::string &host, uint16_t port)> hook)
{
    State &s = S();
    std::lock_guard l(s.lock);
    s.afterLogin = std::move(hook);
}

void AddProcessor(const std::string &host, uint16_t port, const std::string &user, const std::string &password)
{
    State &s = S();
    std::lock_guard l(s.lock);
    Processor &p = s.processors[Key(host, port)];
    p.host = host;
    p.port = port;
    p.user = user;
    p.password = password;
}

int32_t AddScreen(const std::string &host, uint16_t port, const std::string &name, int32_t columns, int32_t rows,
                  int32_t unitWidth, int32_t unitHeight)
{
    State &s = S();
    std::lock_guard l(s.lock);
    Processor *p = FindProcessor(s, host, port);
    if (!p)
        return 0;
    const int32_t id = s.nextScreen++;
    Screen &screen = p->screens[id];
    screen.info = ScreenInfo{id, name, columns, rows, unitWidth, unitHeight};
    return id;
}

void SetSignals(const std::string &host, uint16_t port, const std::list<uint16_t> &signals)
{
    State &s = S();
    std::lock_guard l(s.lock);
    if (Processor *p = FindProcessor(s, host, port))
        p->signals = signals;
}

void SetDeviceNodes(const std::string &host, uint16_t port, const std::list<TS_BOX_INFO> &nodes)
{
    State &s = S();
    std::lock_guard l(s.lock);
    if (Processor *p = FindProcessor(s, host, port))
        p->nodes = nodes;
}

void SetWorkspaces(const std::string &host, uint16_t port, const std::list<TS_WORKSPACE_INFO> &workspaces)
{
    State &s = S();
    std::lock_guard l(s.lock);
    if (Processor *p = FindProcessor(s, host, port))
        p->workspaces = workspaces;
}

std::map<int32_t, ScreenWindowInfo> Windows(const std::string &host, uint16_t port, int32_t screenId)
{
    std::lock_guard l(S().lock);
    Screen *screen = HeldScreen(host, port, screenId);
    return screen ? screen->windows : std::map<int32_t, ScreenWindowInfo>{};
}

std::vector<int32_t> ZOrder(const std::string &host, uint16_t port, int32_t screenId)
{
    std::lock_guard l(S().lock);
    Screen *screen = HeldScreen(host, port, screenId);
    return screen ? screen->zOrder : std::vector<int32_t>{};
}

EchoState Echo(const std::string &host, uint16_t port, int32_t screenId)
{
    std::lock_guard l(S().lock);
    Screen *screen = HeldScreen(host, port, screenId);
    return screen ? screen->echo : EchoState{};
}

std::list<TS_WORKSPACE_INFO> Workspaces(const std::string &host, uint16_t port)
{
    State &s = S();
    std::lock_guard l(s.lock);
    Processor *p = FindProcessor(s, host, port);
    return p ? p->workspaces : std::list<TS_WORKSPACE_INFO>{};
}

int LoggedIn(const std::string &host, uint16_t port)
{
    State &s = S();
    std::lock_guard l(s.lock);
    Processor *p = FindProcessor(s, host, port);
    return p ? static_cast<int>(std::count_if(s.sessions.begin(), s.sessions.end(),
                                              [p](const auto &e) { return e.second.processor == p; }))
             : 0;
}

std::vector<std::string> Calls()
{
    State &s = S();
    std::lock_guard l(s.lock);
    return s.calls;
}

void ClearCalls()
{
    State &s = S();
    std::lock_guard l(s.lock);
    s.calls.clear();
}

void SetFault(const std::string &function, Fault fault)
{
    State &s = S();
    std::lock_guard l(s.lock);
    if (fault == Fault::None)
        s.faults.erase(function);
    else
        s.faults[function] = fault;
}

void SetCallDelayMs(int delayMs)
{
    State &s = S();
    std::lock_guard l(s.lock);
    s.delayMs = std::max(0, delayMs);
}

int RaiseNetEvent(const std::string &host, uint16_t port, int32_t flag)
{
    State &s = S();
    int called = 0;
    std::thread kitThread([&] {
        std::lock_guard events(s.eventLock);
        std::vector<std::pair<KitHandle, Session>> targets;
        {
            std::lock_guard l(s.lock);
            Processor *p = FindProcessor(s, host, port);
            if (!p)
                return;
            for (auto &[handle, session] : s.sessions)
                if (session.processor == p) {
                    targets.emplace_back(handle, session);
                    if ((flag & 0xFF) != 0)
                        session.processor = nullptr;
                }
        }
        for (const auto &[handle, session] : targets)
            if (session.callback) {
                session.callback(handle, flag, session.user);
                ++called;
            }
    });
    kitThread.join();
    return called;
}

namespace {

std::vector<std::string> SplitText(const std::string &text, char separator)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = text.substr(start, end - start);
        const size_t first = piece.find_first_not_of(' ');
        piece = first == std::string::npos ? std::string() : piece.substr(first, piece.find_last_not_of(' ') - first + 1);
        out.push_back(std::move(piece));
        start = end + 1;
    }
    return out;
}

bool ToInt(const std::string &text, int32_t &value)
{
    char *stop = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &stop, 10);
    if (text.empty() || *stop || errno || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

// "boxes": entries "id,ip,name,device_type,module_type" separated by ";".
std::list<TS_BOX_INFO> ReadBoxes(const std::string &text)
{
    std::list<TS_BOX_INFO> boxes;
    for (const std::string &entry : SplitText(text, ';')) {
        const auto f = SplitText(entry, ',');
        TS_BOX_INFO b;
        if (f.size() != 5 || f[0].empty() || !ToInt(f[3], b.device_type) || !ToInt(f[4], b.module_type))
            continue;
        b.id = f[0];
        b.ip = f[1];
        b.name = f[2];
        boxes.push_back(std::move(b));
    }
    return boxes;
}

// "seats": entries "id,name,hnum,vnum,master_dev,box ids separated by '/'"
// separated by ";"; each box becomes one screen of the seat, row by row.
std::list<TS_WORKSPACE_INFO> ReadSeats(const std::string &text, const std::list<TS_BOX_INFO> &boxes)
{
    std::list<TS_WORKSPACE_INFO> seats;
    for (const std::string &entry : SplitText(text, ';')) {
        const auto f = SplitText(entry, ',');
        TS_WORKSPACE_INFO w;
        if (f.size() != 6 || !ToInt(f[0], w.id) || !ToInt(f[2], w.mode.hnum) || !ToInt(f[3], w.mode.vnum) ||
            !ToInt(f[4], w.master_dev))
            continue;
        w.name = f[1];
        int32_t screenId = 1;
        for (const std::string &box : SplitText(f[5], '/')) {
            if (box.empty())
                continue;
            TS_SEAT_SCREEN_INFO screen;
            screen.id = screenId++;
            screen.device_id = box;
            for (const auto &b : boxes)
                if (b.id == box)
                    screen.name = b.name;
            w.screens.push_back(std::move(screen));
        }
        seats.push_back(std::move(w));
    }
    return seats;
}

} // namespace

bool LoadConfig(const std::filesystem::path &file)
{
    plexa::os::IniFile ini;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec) || !ini.Load(file))
        return false;
    for (const std::string &section : ini.Sections()) {
        const std::string host = ini.GetString(section, "host");
        const long long port = ini.GetInt(section, "port", 0);
        if (host.empty() || port <= 0 || port > 65535)
            continue;
        AddProcessor(host, static_cast<uint16_t>(port), ini.GetString(section, "user"),
                     ini.GetString(section, "password"));
        std::string screens = ini.GetString(section, "screens");
        size_t start = 0;
        while (start <= screens.size()) {
            size_t end = screens.find(';', start);
            if (end == std::string::npos)
                end = screens.size();
            const std::string entry = screens.substr(start, end - start);
            int columns = 0, rows = 0, width = 0, height = 0, used = 0;
            if (std::sscanf(entry.c_str(), " %dx%d@%dx%d%n", &columns, &rows, &width, &height, &used) == 4 &&
                columns > 0 && rows > 0 && width > 0 && height > 0) {
                std::string name = entry.substr(used);
                if (!name.empty() && name.front() == ':')
                    name.erase(0, 1);
                AddScreen(host, static_cast<uint16_t>(port), name, columns, rows, width, height);
            }
            start = end + 1;
        }
        std::list<uint16_t> signals;
        for (const std::string &piece : SplitText(ini.GetString(section, "signals"), ',')) {
            char *stop = nullptr;
            const long value = std::strtol(piece.c_str(), &stop, 10);
            if (stop != piece.c_str() && value >= 0 && value <= 65535)
                signals.push_back(static_cast<uint16_t>(value));
        }
        SetSignals(host, static_cast<uint16_t>(port), signals);
        const auto boxes = ReadBoxes(ini.GetString(section, "boxes"));
        if (!boxes.empty())
            SetDeviceNodes(host, static_cast<uint16_t>(port), boxes);
        const auto seats = ReadSeats(ini.GetString(section, "seats"), boxes);
        if (!seats.empty())
            SetWorkspaces(host, static_cast<uint16_t>(port), seats);
        // Kit functions that answer a failure from the start (a demo or a
        // test of a master in another process cannot switch them itself).
        static const std::string kOnce = ":once";
        for (const std::string &function : SplitText(ini.GetString(section, "faults"), ','))
            if (function.size() > kOnce.size() && function.ends_with(kOnce))
                SetFault(function.substr(0, function.size() - kOnce.size()), Fault::NonZeroOnce);
            else if (!function.empty())
                SetFault(function, Fault::NonZero);
    }
    return true;
}

} // namespace sim

} // namespace TConnection
