// The frame of the sending-box library (see SdkFrame.h).
#include "SdkFrame.h"

#include "LedBinary.h"
#include "LedManager.h"
#include "LedProtocol.h"
#include "UsbLedManager.h"
#include "ZadTcp.h"
#include "ZadY6Manager.h"
#include "SdkEnv.h"
#include "SdkText.h"
#include "SerialBridge.h"
#include "WallRegistry.h"

#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_Logger/TvkLoggerMgr.h>
#include <log4cplus/loggingmacros.h>
#include <QSV_NetworkHelper/VIoRuntime.h>
#include <QSV_SerialPortClient/HAlvoClient.h>
#include <plexa_os/AtomicFile.h>
#include <plexa_os/Ini.h>
#include <plexa_os/Library.h>
#include <plexa_os/Paths.h>

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cwctype>
#include <pthread.h>
#include <regex>
#include <strings.h>
#include <vector>

namespace ledsdk {

// ---------------------------------------------------------------- environment

namespace {

// Guards the folder below. An empty path means that no test has set one.
std::mutex g_hostFolderMu;
std::filesystem::path g_hostFolderForTests;


// The length is passed on, so the converter need not look for a terminator. Empty text never
// reaches it and gives an empty result.
std::wstring WideOfUtf8(const std::string &text)
{
    std::wstring out;
    if (!text.empty())
        utf8Tow(text.c_str(), static_cast<int>(text.size()), out);
    return out;
}

// A test host (the master exports no such function) shortens the ZAD waits
// of the loaded library that its tests do not check: every wait but the
// poll becomes that many milliseconds.
void ShortenWaitsForTestHost()
{
    using ShortWaitFn = int (*)();
    auto fn = reinterpret_cast<ShortWaitFn>(plexa::os::FindHostSymbol("PlexaLedSdkTestWaitMs"));
    if (!fn)
        return;
    const int ms = fn();
    if (ms <= 0)
        return;
    // A reference to the shared waits, so the changes hold for the whole library. Initialize calls
    // this before StartZadTimers, so the timers start with the shortened values already in place.
    ZadWaits &w = Waits();
    w.answerMs = ms;
    w.masterSlaveMs = ms;
    w.retryMs = ms;
    w.powerSettleMs = ms;
    w.powerOpenMs = ms;
}

std::string Utf8OfWide(const std::wstring &text)
{
    std::string out;
    if (!text.empty())
        w2utf8(text.c_str(), static_cast<int>(text.size()), out);
    return out;
}


} // namespace

// Three sources in falling priority: the folder set by a test, the host's exported function, the
// executable's folder. The lock covers only the first, so the host's function runs without it.
std::filesystem::path HostProgramFolder()
{
    {
        std::lock_guard lock(g_hostFolderMu);
        if (!g_hostFolderForTests.empty())
            return g_hostFolderForTests;
    }
    using HostDirFn = const char *(*)();
    if (auto fn = reinterpret_cast<HostDirFn>(plexa::os::FindHostSymbol("PlexaHostProgramDir"))) {
        // A host function that returns null or an empty text counts as absent, and the
        // executable's folder is used.
        if (const char *dir = fn(); dir && *dir)
            return dir;
    }
    return plexa::os::ExecutableDir();
}

std::filesystem::path HostStateFolder()
{
    // The host's own rule (plexa::os::StateDir) for whichever folder it runs
    // from: "var" of an installation, else the program folder itself.
    return plexa::os::StateDirOf(HostProgramFolder());
}

// An empty path takes the override away again.
void SetHostProgramFolderForTests(const std::filesystem::path &folder)
{
    std::lock_guard lock(g_hostFolderMu);
    g_hostFolderForTests = folder;
}

void SdkLog(const std::wstring &text) { SdkFrame::Get().WriteLog(text); }
void SdkLog(const std::wstring &text, TVKRESULT result) { SdkFrame::Get().WriteLog(text, result); }

// Goes to the "LEDSDK" logger, not to the log file, so "logoption" has no effect on it.
void DebugLine(const std::wstring &text)
{
    LOG4CPLUS_DEBUG(tvk_logger::CTvkLoggerMgr::GetLog("LEDSDK"), Utf8OfWide(text));
}

// ---------------------------------------------------------------- start and stop

SdkFrame &SdkFrame::Get()
{
    static SdkFrame frame;
    return frame;
}

// The order matters: the log and the settings come first, then the protocol gets its timeout, and
// the runtime exists before the ZAD timers that run on it. Result 17 means the type list could not
// be loaded; the runtime, the logger and the timers are then not touched.
TVKRESULT SdkFrame::Initialize()
{
    {
        std::lock_guard lock(stateMu_);
        // Looked up once per start and kept, unlike GetDataFromResDB, which HostData looks up at
        // each call. The lock is needed because IsOffLineDebug reads the pointer on other threads.
        isOffLineDebug_ = reinterpret_cast<IsOffLineDebugFn>(plexa::os::FindHostSymbol("IsOffLineDebug"));
    }
    ShortenWaitsForTestHost();
    initialized_ = true;
    OpenLog();
    ReadSettings();
    // Must follow ReadSettings, or the protocol would get the timeout from before the file was
    // read.
    CLEDProtocol::GetInstance().SetSenderTimeout(Settings().senderTimeout);
    if (!ReadTypeList())
        return Result(17);
    // The serial relay client of the RivuVeze serial protocols is made by
    // the first operation on a relayed port (SerialBridge.h), so a run with
    // no device behind the relay never tries to reach it. A second start
    // without a stop keeps the runtime, the relay client and the logger's
    // count, and replaces the ZAD poll timer.
    if (!runtime_) {
        runtime_ = std::make_unique<CVIoRuntime>();
        runtime_->Start(2);
        tvk_logger::CTvkLoggerMgr::Init("");
    }
    StartZadTimers(runtime_.get());
    CLEDY6UDPManager::GetInstance();
    return Result(0);
}

// Whatever may use the runtime is shut down before the runtime itself. This call blocks until the
// listener thread has ended, so it must not be made from the discovery callback, which runs on
// that thread.
TVKRESULT SdkFrame::Uninitialize()
{
    CLEDProtocol &protocol = CLEDProtocol::GetInstance();
    protocol.CloseAllConnections();
    protocol.ReleaseBroadcast();
    StopListener();
    StopZadTimers();
    CLEDManager::GetInstance().CloseZadConnections();
    CLEDUsbManager::GetInstance().Stop();
    CLEDY6UDPManager::GetInstance().ReleaseSockets();
    // Taking the client passes its ownership to this function; null means there is none to
    // destroy.
    if (CHAlvoClient *relay = TakeSerialRelayClient())
        DestroyHAlvoClient(relay);
    {
        std::lock_guard lock(logFileMu_);
        if (log_.is_open())
            log_.close();
    }
    // Null when the start ended at the type list or the library is already stopped. The test keeps
    // the logger's UnInit paired with the Init made when the runtime was created.
    if (runtime_) {
        runtime_->Stop();
        runtime_.reset();
        tvk_logger::CTvkLoggerMgr::UnInit();
    }
    initialized_ = false;
    // A relayed operation that ran during the stop may have made a client
    // after the one above was taken: no client outlives the stop.
    if (CHAlvoClient *late = TakeSerialRelayClient())
        DestroyHAlvoClient(late);
    return Result(0);
}

// Fills a local copy without the lock and publishes it in one assignment at the end, so other
// threads see either the old settings or the new ones, not a mixture, and do not wait for the
// file.
void SdkFrame::ReadSettings()
{
    const auto file = HostStateFolder() / kSettingsFile;
    SdkSettings s;
    {
        std::lock_guard lock(stateMu_);
        // The only value carried over from the settings in force: a file without a usable
        // "defaultBaudrate" leaves it as it was. The others start again from the defaults of
        // SdkSettings.
        s.defaultBaudrate = settings_.defaultBaudrate;
    }
    std::error_code ec;
    // A missing file is written out with starting values, so the user finds the keys to edit. The
    // direct ports stay empty in that case.
    if (!std::filesystem::exists(file, ec)) {
        plexa::os::IniFile ini;
        ini.SetString("OPTION", "logoption", "0");
        ini.SetString("OPTION", "onlyprocessor", "0");
        ini.SetString("OPTION", "switchInterval", "800");
        ini.SetString("OPTION", "senderTimeout", std::to_string(kSenderTimeoutMs));
        ini.SetString("OPTION", "defaultBaudrate", s.defaultBaudrate);
        ini.Save(file);
    } else {
        plexa::os::IniFile ini;
        ini.Load(file);
        s.logoption = static_cast<int>(ini.GetInt("OPTION", "logoption", 0));
        s.onlyprocessor = static_cast<int>(ini.GetInt("OPTION", "onlyprocessor", 0));
        // The pacing is held to its bound: a power command's wait covers no more.
        s.switchInterval = static_cast<int>(
            std::clamp<long long>(ini.GetInt("OPTION", "switchInterval", 0), 0, kMaxSwitchIntervalMs));
        // A missing or unreadable wait is the default; another is held to
        // the bounds (a longer one would outlast the client's LED windows).
        const long long timeout = ini.GetInt("OPTION", "senderTimeout", 0);
        // The default is also the upper bound, so the file can shorten the wait but not lengthen
        // it.
        s.senderTimeout = timeout <= 0 ? kSenderTimeoutMs
                                       : static_cast<int>(std::clamp<long long>(timeout, kMinSenderTimeoutMs,
                                                                                kSenderTimeoutMs));
        const std::string baud = ini.GetString("OPTION", "defaultBaudrate").substr(0, 63);
        if (!baud.empty())
            s.defaultBaudrate = baud;
        const std::string canHigher = ini.GetString("OPTION", "EnableCanHigher").substr(0, 63);
        // Only "true", in any letter case, turns the direct ports on. With anything else, such as
        // "1", the map stays empty and EnumLedComList adds nothing.
        if (strcasecmp(canHigher.c_str(), "true") == 0) {
            // The groups are serial port, address and UDP port. The pattern is searched for, not
            // matched against the whole text, so a key "COM7" works as well as "7": the search
            // finds "7=" and the port is 7.
            static const std::regex line(R"((\d+)[ \t]*=[ \t]*(\d+\.\d+\.\d+\.\d+):(\d+))");
            for (const std::string &key : ini.Keys("CanHigher")) {
                const std::string text = key + "=" + ini.GetString("CanHigher", key);
                std::smatch m;
                if (!std::regex_search(text, m, line))
                    continue;
                long long port = 0, udp = 0;
                // The groups hold digits only, but a very long number makes stoll throw
                // out_of_range. Such an entry is skipped and the start goes on.
                try {
                    port = std::stoll(m[1].str());
                    udp = std::stoll(m[3].str());
                } catch (const std::exception &) {
                    continue;
                }
                // These bounds keep the casts below lossless. Without them a UDP port of 70000
                // would wrap to 4464.
                if (port <= 0 || port > 0x7FFFFFFF || udp <= 0 || udp > 65535 || m[2].str().empty())
                    continue;
                // When two keys name the same port, the one read later wins.
                s.directPorts[static_cast<int>(port)] = {m[2].str(), static_cast<std::uint16_t>(udp)};
            }
        }
    }
    std::lock_guard lock(stateMu_);
    settings_ = s;
}

// Builds a new table and swaps it in only after the file was loaded, so a failed load leaves the
// earlier table in place. The list is read from the program folder, while settings and log live in
// the state folder.
bool SdkFrame::ReadTypeList()
{
    pugi::xml_document doc;
    const auto file = HostProgramFolder() / kTypeListFile;
    if (!doc.load_file(file.c_str()))
        return false;
    std::map<std::wstring, LED_TYPE_INFO> types;
    // The root's name is not checked. With its default options pugixml keeps neither the
    // declaration nor comments, so the first child is the root element.
    pugi::xml_node root = doc.first_child();
    [[maybe_unused]] const int version = root.attribute("version").as_int(0);
    // Steps over all following siblings, whatever their name, so the type test below is what skips
    // nodes that are not elements.
    for (pugi::xml_node item = root.child("list").child("item"); item; item = item.next_sibling()) {
        if (item.type() != pugi::node_element)
            continue;
        LED_TYPE_INFO t;
        t.name = WideOfUtf8(item.attribute("name").value());
        t.type = WideOfUtf8(item.attribute("type").value());
        t.controlmode = WideOfUtf8(item.attribute("controlmode").value());
        // Without the attribute the field keeps the default of LED_TYPE_INFO.
        if (pugi::xml_attribute usb = item.attribute("controlextraUSB"))
            t.controlextraUSB = strcasecmp(usb.value(), "true") == 0;
        // A missing element or empty text gives 0 here and in the next three, since pugixml
        // accepts calls on null nodes.
        t.width = static_cast<std::uint16_t>(item.child("width").text().as_int(0));
        t.height = static_cast<std::uint16_t>(item.child("height").text().as_int(0));
        t.horRecvNum = static_cast<std::uint16_t>(item.child("horRecvNum").text().as_int(0));
        t.verRecvNum = static_cast<std::uint16_t>(item.child("verRecvNum").text().as_int(0));
        // Name "A" with type "B" is stored under "A_B". A later item with the same pair replaces
        // the earlier one.
        types[t.name + L"_" + t.type] = t;
    }
    std::lock_guard lock(stateMu_);
    types_ = std::move(types);
    return true;
}

// ---------------------------------------------------------------- exports of the frame

TVKRESULT SdkFrame::SetCallBackFunc(DiscoveryCallback discovery, SecondCallback second)
{
    std::lock_guard lock(stateMu_);
    // A null discovery callback selects the default one, so replies have a receiver from here on.
    // Before the first call the pointer is null and HandleSearchReply skips the callback.
    discovery_ = discovery ? discovery : &DefaultSdkCallback;
    second_ = second;
    return Result(0);
}

// The entries come out sorted by their "name_type" key, not in file order.
TVKRESULT SdkFrame::EnumLEDTypeList(std::list<LED_TYPE_INFO> &out) const
{
    std::lock_guard lock(stateMu_);
    out.clear();
    for (const auto &[key, type] : types_)
        out.push_back(type);
    return Result(0);
}

// Appends without clearing `out`, unlike EnumLEDTypeList. Port 7 becomes "COM7", and ports come in
// rising number.
void SdkFrame::EnumLedComList(std::list<std::wstring> &out) const
{
    std::lock_guard lock(stateMu_);
    for (const auto &[port, target] : settings_.directPorts)
        out.push_back(L"COM" + std::to_wstring(port));
}

TVKRESULT SdkFrame::SearchDevice(std::list<LED_DEVICE_INFO> &out)
{
    const TVKRESULT r = CLEDProtocol::GetInstance().BroadcastSearch(out);
    // With "onlyprocessor" set, a failed broadcast is reported as success. Either way the listener
    // is not started and `out` stays as the broadcast left it.
    if (StatusOf(r) != 0)
        return Settings().onlyprocessor != 0 ? Result(0) : r;
    // Has no effect while the listener runs. Replies are taken on its thread, so the list copied
    // below may lack devices that are still answering; a later search returns them.
    StartListener();
    // The devices the library knows (found by the replies to this and
    // earlier searches): a host that asks again sees what answered.
    out = Devices();
    return r;
}

// Discovery uses kind 1 for sending boxes and kind 3 for multifunction cards. A failed connection
// gives result 5.
TVKRESULT SdkFrame::ConnectDevice(std::uint32_t kind, const std::wstring &address, int flag)
{
    return CLEDProtocol::GetInstance().Connect(static_cast<int>(kind), address, flag != 0) ? Result(0) : Result(5);
}

// ---------------------------------------------------------------- services

SdkSettings SdkFrame::Settings() const
{
    // Returns a copy, so a caller that needs several values should take them from one call; the
    // settings may be replaced between two.
    std::lock_guard lock(stateMu_);
    return settings_;
}

bool SdkFrame::IsOffLineDebug() const
{
    IsOffLineDebugFn fn = nullptr;
    {
        std::lock_guard lock(stateMu_);
        // A test's function goes before the host's. The pointer is copied under the lock and
        // called after it: the mutex is not recursive, so a host function that calls back into the
        // frame would otherwise deadlock.
        fn = testOffLine_ ? testOffLine_ : isOffLineDebug_;
    }
    return fn ? fn() : false;
}

// Uses the same pattern as IsOffLineDebug: pick the function under the lock, call it without. What
// the host does not fill in stays empty.
std::wstring SdkFrame::HostData(const std::wstring &category, const std::wstring &key) const
{
    GetDataFromResDBFn fn = nullptr;
    {
        std::lock_guard lock(stateMu_);
        fn = testResData_;
    }
    if (!fn)
        fn = reinterpret_cast<GetDataFromResDBFn>(plexa::os::FindHostSymbol("GetDataFromResDB"));
    std::wstring value;
    if (fn)
        fn(category, key, value);
    return value;
}

void SdkFrame::ReplaceHostFunctions(IsOffLineDebugFn offLine, GetDataFromResDBFn resData)
{
    std::lock_guard lock(stateMu_);
    testOffLine_ = offLine;
    testResData_ = resData;
}

std::list<LED_DEVICE_INFO> SdkFrame::Devices() const
{
    std::lock_guard lock(devicesMu_);
    return devices_;
}

std::wstring SdkFrame::AddressOf(const std::wstring &senderId) const
{
    std::lock_guard lock(devicesMu_);
    for (const auto &d : devices_)
        if (TextEqualsNoCase(d.senderId, senderId))
            return d.ip;
    return {};
}

// `mfcard` chooses which identifier is compared. Letter case counts here, unlike in AddressOf.
std::wstring SdkFrame::AddressOfExact(const std::wstring &id, bool mfcard) const
{
    std::lock_guard lock(devicesMu_);
    for (const auto &d : devices_)
        if ((mfcard ? d.mfcardId : d.senderId) == id)
            return d.ip;
    return {};
}

// Changes the first matching entry only, and does nothing when none matches. It edits the list
// alone; connections are not touched.
void SdkFrame::UpdateDeviceNetwork(const std::wstring &id, const LED_NETWORK &net, bool mfcard)
{
    std::lock_guard lock(devicesMu_);
    for (auto &d : devices_) {
        if ((mfcard ? d.mfcardId : d.senderId) == id) {
            d.mac = net.mac;
            d.ip = net.ip;
            d.mask = net.mask;
            d.gateway = net.gateway;
            return;
        }
    }
}

// ---------------------------------------------------------------- log

void SdkFrame::OpenLog()
{
    std::lock_guard lock(logFileMu_);
    // A second start without a stop keeps the open file.
    if (log_.is_open())
        return;
    const auto file = HostStateFolder() / kLogFile;
    log_.open(file, std::ios::app | std::ios::binary);
    std::error_code ec;
    // Leaves the file readable and writable by its owner only, whatever the umask gave it. A
    // failure lands in `ec` and is ignored.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ec);
}

void SdkFrame::WriteLog(const std::wstring &text)
{
    // Settings() takes stateMu_, so no code may log through here while it holds that lock.
    if (!initialized_ || Settings().logoption <= 0)
        return;
    // Lock order: the log lock first, then the log-file lock. OpenLog and Uninitialize take only
    // the second.
    std::lock_guard lock(logMu_);
    std::lock_guard fileLock(logFileMu_);
    if (!log_.is_open())
        return;
    log_ << Utf8OfWide(GetDateTimeText()) << '\t' << Utf8OfWide(text) << '\n';
    log_.flush();
    const auto file = HostStateFolder() / kLogFile;
    std::error_code ec;
    // The flush above makes the size include this line. On an error file_size returns the largest
    // possible value, which would pass the comparison, so `!ec` is needed to keep the log. The
    // limit is 20 MiB, and the full file is deleted, not kept under another name.
    if (std::filesystem::file_size(file, ec) > kLogRotateBytes && !ec) {
        log_.close();
        std::filesystem::remove(file, ec);
        log_.open(file, std::ios::app | std::ios::binary);
        std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace, ec);
    }
}

void SdkFrame::WriteLog(const std::wstring &text, TVKRESULT result)
{
    WriteLog(text + L", status from tvk: " + std::to_wstring(result));
}

// ---------------------------------------------------------------- discovery

bool SdkFrame::HandleSearchReply(const std::uint8_t *data, std::size_t size)
{
    // The header takes 20 bytes. With at least that many present, the reads below stay inside the
    // datagram, so their results need no check.
    if (!data || size < 20)
        return false;
    const Cursor end = data + size;
    std::uint16_t kind = 0;
    std::uint32_t rest = 0, length = 0;
    ReadUInt16(data + 4, end, kind);
    ReadUInt32(data + 6, end, rest);
    ReadUInt32(data + 16, end, length);
    // Both lengths must agree with the datagram: the field at byte 6 counts what follows byte 10,
    // the one at byte 16 what follows the header. A reply of 100 bytes must therefore carry 90 and
    // 80.
    if (kind != 2 || rest != size - 10 || length != size - 20)
        return false;
    LED_DEVICE_INFO info;
    LedUnpackSearchResult(info, data + 20, end);

    CLEDProtocol &protocol = CLEDProtocol::GetInstance();
    if (info.type == 1) {
        {
            // Replaces the entry with the same identifier, so a box that answers again is listed
            // once, with its newest address. The lock ends with this block because the calls below
            // exchange data with the box.
            std::lock_guard lock(devicesMu_);
            devices_.remove_if([&](const LED_DEVICE_INFO &d) { return d.senderId == info.senderId; });
            devices_.push_back(info);
        }
        if (!protocol.HasSender(info.ip))
            ConnectDevice(1, info.ip, 1);
        std::uint32_t type = 0;
        // A box whose type cannot be read is treated like a backup box: no walls are queried, and
        // it is connected with flag 0.
        const bool main = protocol.GetSenderType(info.ip, info.senderId, type) == Result(0) && type == 1;
        if (main) {
            std::list<LED_WALL_DESC> walls;
            WallRegistry::Get().QueryWalls(info.ip, walls);
        } else {
            DebugLine(L"\nfound backup sender, IP : " + info.ip + L"\n");
            ConnectDevice(1, info.ip, 0);
        }
    } else if (info.type == 3) {
        {
            std::lock_guard lock(devicesMu_);
            devices_.remove_if([&](const LED_DEVICE_INFO &d) { return d.mfcardId == info.mfcardId; });
            devices_.push_back(info);
        }
        if (!protocol.HasMfCard(info.ip))
            ConnectDevice(3, info.ip, 1);
    }
    // Copied under the lock and called without it, so the callback may use the frame's exports,
    // SetCallBackFunc included. It also gets devices of types other than 1 and 3, which are
    // neither listed nor connected here.
    DiscoveryCallback callback = nullptr;
    {
        std::lock_guard lock(stateMu_);
        callback = discovery_;
    }
    if (callback)
        callback(info);
    return true;
}

void SdkFrame::StartListener()
{
    std::lock_guard lock(listenerMu_);
    if (listening_)
        return;
    // Assigning to a std::thread that is still joinable ends the process, so an earlier thread is
    // joined first.
    if (listener_.joinable())
        listener_.join();
    // Both flags are set before the thread exists; otherwise its loop could find `listening_`
    // false and end at once.
    listening_ = true;
    listenerDone_ = false;
    listener_ = std::thread([this] { ListenerLoop(); });
    // Named from here, before it runs: a look at the process's threads
    // (top -H, the tests) tells the search listener from the others.
    pthread_setname_np(listener_.native_handle(), kListenerThreadName);
}

bool SdkFrame::ListenerRunning() const { return listening_.load(); }

void SdkFrame::ReplaceSettings(const SdkSettings &settings)
{
    std::lock_guard lock(stateMu_);
    // Changes only what Settings() returns. The protocol keeps the timeout that Initialize gave
    // it.
    settings_ = settings;
}

// The two locks are taken one after the other, never nested. The type table, the callbacks and the
// connections stay as they are.
void SdkFrame::ResetForTests()
{
    {
        std::lock_guard lock(devicesMu_);
        devices_.clear();
    }
    std::lock_guard lock(stateMu_);
    settings_ = SdkSettings{};
}

void SdkFrame::ListenerLoop()
{
    std::vector<std::vector<std::uint8_t>> received;
    while (listening_) {
        received.clear();
        // Datagrams are taken under the socket-set guard and handled after
        // it: handling connects and exchanges, which a broadcast waits for.
        CLEDProtocol::GetInstance().ForEachSearchSocket([&](vasync::BlockingUdpSocket &socket) {
            std::uint8_t buffer[260];
            // The first read on a socket may wait; the later ones pass 0 and only drain what is
            // already there. The limit of 64 counts the datagrams of all sockets in a round, so a
            // flood of replies cannot hold the guard for long.
            for (int wait = 10; received.size() < 64; wait = 0) {
                std::fill(std::begin(buffer), std::end(buffer), 0);
                const long n = socket.ReceiveFrom(buffer, sizeof buffer, wait);
                if (n < 0)
                    break;
                if (n > 0)
                    received.emplace_back(buffer, buffer + n);
            }
        });
        if (received.empty()) {
            // No search socket yet (or nothing came): do not spin.
            std::unique_lock lock(listenerMu_);
            // The condition variable lets StopListener end this pause early.
            listenerCv_.wait_for(lock, std::chrono::milliseconds(10), [this] { return !listening_; });
            continue;
        }
        for (const auto &datagram : received) {
            // Checked before each datagram, so a stop waits for at most the one being handled, not
            // the whole batch.
            if (!listening_)
                break;
            // An exception that left the thread function would end the process. Caught here, it
            // costs only this reply, and the rest of the batch is still handled.
            try {
                HandleSearchReply(datagram.data(), datagram.size());
            } catch (const std::exception &e) {
                DebugLine(L"search reply not handled: " + WideOfUtf8(e.what()));
            }
        }
    }
    // The last step of the thread: the flag is set under the mutex, so the waiting StopListener
    // cannot miss it.
    std::lock_guard lock(listenerMu_);
    listenerDone_ = true;
    listenerCv_.notify_all();
}

void SdkFrame::StopListener()
{
    std::unique_lock lock(listenerMu_);
    if (!listener_.joinable())
        return;
    // Changed while the mutex is held, so the listener cannot test the flag, miss the notification
    // and then sleep on.
    listening_ = false;
    listenerCv_.notify_all();
    // The 3000 ms only decide whether the debug line is written; the join below waits without a
    // limit.
    if (!listenerCv_.wait_for(lock, std::chrono::milliseconds(3000), [this] { return listenerDone_; }))
        DebugLine(L"discovery listener still busy after 3000 ms; waiting for it to end");
    // The listener needs this mutex for its last step, so joining while holding it would deadlock.
    lock.unlock();
    listener_.join();
}

} // namespace ledsdk
