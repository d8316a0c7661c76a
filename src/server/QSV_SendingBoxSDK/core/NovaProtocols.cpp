// The RivuVeze frame, TCP client and protocol objects (NovaProtocols.h).
#include "NovaProtocols.h"

#include "LedDeviceDispatch.h"
#include "SdkEnv.h"

#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_NetworkHelper/BlockingSocket.h>
#include <QSV_NetworkHelper/Resolve.h>
#include <QSV_NetworkHelper/VAsyncTypes.h>

#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

namespace ledsdk {

namespace {

constexpr std::uint32_t kRegBrightness = 0x02000001;
constexpr std::uint32_t kRegTestPattern = 0x02000101;
constexpr std::uint32_t kRegBlank = 0x02000100;
constexpr std::uint32_t kRegFreeze = 0x02000102;
constexpr std::uint32_t kRegSave = 0x01000011;
constexpr std::uint32_t kRegFunctionBase = 0x0500000F;
constexpr std::uint32_t kPortParamRegs[4] = {0x0200001F, 0x0200009F, 0x02000126, 0x02000127};
constexpr int kReadTimeoutMs = 1000;
constexpr int kTcpAnswerMs = 2000;

std::mutex g_sleeperMu;
NovaSleeper g_sleeper;

std::mutex g_sharedMu; // the two shared connection tables
std::map<std::uint16_t, std::shared_ptr<CLEDSDKSerialClient>> g_novaSerialClients;
std::map<std::wstring, std::shared_ptr<CTcpSocketClient>> g_novaTcpClients;

std::wstring HexText(std::uint64_t v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(v));
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

void PutLe16(Bytes &b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void PutLe32(Bytes &b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

Bytes NovaFrameBytes(const NovaFrame &f, bool write)
{
    Bytes b(write ? kNovaWriteFrameBytes : kNovaReadFrameBytes, 0);
    b[0] = 0x55;
    b[1] = 0xAA;
    b[2] = 0x00;
    b[3] = f.serial;
    b[4] = 0xFE;
    b[5] = f.destination;
    b[6] = f.deviceType;
    b[7] = f.port;
    PutLe16(b, 8, f.board);
    b[10] = write ? 1 : 0;
    b[11] = 0;
    PutLe32(b, 12, f.reg);
    PutLe16(b, 16, f.length);
    if (write)
        b[18] = f.data;
    const std::size_t end = b.size() - 2;
    PutLe16(b, end, NovaChecksum(b, end));
    return b;
}

void OpenFailedLine(std::uint16_t port, TVKRESULT r)
{
    DebugLine(L"open com " + std::to_wstring(port) + L" failed. Error code: 0x" + HexText(r));
}

void CommandBeginLines(std::uint16_t port, std::size_t count, const Bytes &frame)
{
    DebugLine(L"\n-------- command begin ---------- com" + std::to_wstring(port) + L", mfunc card id:" +
              std::to_wstring(count) + L"\n");
    std::wstring dump;
    for (std::uint8_t b : frame) {
        wchar_t two[4];
        std::swprintf(two, 4, L"%02x", b);
        dump += two;
        dump += L' ';
    }
    DebugLine(dump);
}

// The frame switching function n of a target's multifunction card.
Bytes PowerFrame(const LED_POWER_TARGET &t, std::uint8_t destination, std::int32_t n, std::uint16_t value)
{
    NovaFrame f;
    f.serial = NovaSerialNumber();
    f.destination = destination;
    f.deviceType = 2;
    f.port = static_cast<std::uint8_t>(t.netPort - 1);
    f.board = t.board;
    f.reg = kRegFunctionBase + static_cast<std::uint32_t>(n);
    f.data = static_cast<std::uint8_t>(value);
    return BuildNovaWriteFrame(f);
}

// The value byte of a read answer: byte 18, when the answer holds it.
bool AnswerValue(const Bytes &reply, std::optional<std::int32_t> &value)
{
    if (reply.size() <= 18)
        return false;
    value = reply[18];
    return true;
}

} // namespace

// ---------------------------------------------------------------- frame

std::uint16_t NovaChecksum(const Bytes &frame, std::size_t end)
{
    std::uint32_t sum = 0x5555;
    for (std::size_t i = 2; i < end && i < frame.size(); ++i)
        sum += frame[i];
    return static_cast<std::uint16_t>(sum);
}

Bytes BuildNovaWriteFrame(const NovaFrame &f) { return NovaFrameBytes(f, true); }
Bytes BuildNovaReadFrame(const NovaFrame &f) { return NovaFrameBytes(f, false); }

std::uint8_t NovaSerialNumber()
{
    static std::mutex mu;
    static std::minstd_rand engine(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::lock_guard lock(mu);
    return static_cast<std::uint8_t>(engine() % 255);
}

std::vector<std::int32_t> NovaNumberList(const std::wstring &text)
{
    std::vector<std::int32_t> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(L',', start);
        const std::wstring part = text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
        if (part.find_first_of(L"0123456789") != std::wstring::npos)
            out.push_back(LeadingDecimal(part));
        if (comma == std::wstring::npos)
            break;
        start = comma + 1;
    }
    return out;
}

std::string NarrowSetting(const std::wstring &text)
{
    std::string out;
    w2s(text.c_str(), static_cast<int>(text.size()), out);
    return out;
}

void NovaPause(int ms)
{
    if (ms <= 0)
        return;
    NovaSleeper sleeper;
    {
        std::lock_guard lock(g_sleeperMu);
        sleeper = g_sleeper;
    }
    if (sleeper)
        sleeper(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetNovaSleeperForTests(NovaSleeper sleeper)
{
    std::lock_guard lock(g_sleeperMu);
    g_sleeper = std::move(sleeper);
}

// ---------------------------------------------------------------- TCP client

CTcpSocketClient::CTcpSocketClient() = default;
CTcpSocketClient::~CTcpSocketClient() = default;

bool CTcpSocketClient::EnsureConnected(TVKRESULT &status)
{
    if (socket_ && socket_->IsOpen())
        return true;
    status = Result(1);
    // A name that did not resolve is not looked up again on every request
    // (each look-up may wait on the resolver): it stays failed until the
    // next Connect names the box again.
    if (nameUnresolved_) {
        status = Result(kVAsyncErrorInvalidNetName);
        return false;
    }
    std::string address;
    ++lookups_;
    if (!vasync::ResolveIPv4(host_, address)) {
        nameUnresolved_ = true;
        status = Result(kVAsyncErrorInvalidNetName);
        return false;
    }
    socket_ = std::make_unique<vasync::BlockingTcpSocket>();
    if (socket_->Connect(address, static_cast<std::uint16_t>(port_), kTcpAnswerMs))
        return true;
    socket_.reset();
    return false;
}

TVKRESULT CTcpSocketClient::Connect(const std::string &host, int port)
{
    std::lock_guard lock(mu_);
    host_ = host;
    port_ = port;
    nameUnresolved_ = false;
    socket_.reset();
    TVKRESULT status = Result(0);
    return EnsureConnected(status) ? Result(0) : status;
}

bool CTcpSocketClient::Connected() const
{
    std::lock_guard lock(mu_);
    return socket_ && socket_->IsOpen();
}

TVKRESULT CTcpSocketClient::SendBytes(const Bytes &request)
{
    std::lock_guard lock(mu_);
    TVKRESULT status = Result(0);
    if (!EnsureConnected(status))
        return status;
    if (!socket_->SendAll(request.data(), request.size())) {
        socket_.reset();
        return Result(1);
    }
    return Result(0);
}

TVKRESULT CTcpSocketClient::SendAndReceive(const Bytes &request, Bytes &reply)
{
    std::lock_guard lock(mu_);
    TVKRESULT status = Result(0);
    if (!EnsureConnected(status))
        return status;
    if (!socket_->SendAll(request.data(), request.size())) {
        socket_.reset();
        return Result(1);
    }
    // The answer is one frame: 18 header bytes, the data, two checksum bytes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTcpAnswerMs);
    auto left = [&] {
        return static_cast<int>(std::max<long long>(
            1, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                   .count()));
    };
    Bytes answer(18);
    bool failed = false;
    if (socket_->ReceiveExact(answer.data(), answer.size(), left(), failed) != answer.size() || failed) {
        socket_.reset(); // a late answer must not become the next request's
        return Result(1);
    }
    const std::size_t rest = static_cast<std::size_t>(answer[16] | (answer[17] << 8)) + 2;
    answer.resize(18 + rest);
    if (socket_->ReceiveExact(answer.data() + 18, rest, left(), failed) != rest || failed) {
        socket_.reset();
        return Result(1);
    }
    reply.insert(reply.begin(), answer.begin(), answer.end());
    return Result(0);
}

// ---------------------------------------------------------------- shared power frames

bool CNovaProtocolBase::NameHalves(const std::wstring &model) const
{
    for (const std::wstring &fragment : halving_)
        if (!fragment.empty() && model.find(fragment) != std::wstring::npos)
            return true;
    return false;
}

bool CNovaProtocolBase::PowerFrames(CLEDSDKSerialClient *client, const std::list<LED_POWER_TARGET> &targets,
                                    std::uint16_t value)
{
    if (!client)
        return false;
    bool allSent = true;
    for (const LED_POWER_TARGET &t : targets) {
        const std::string setting = NarrowSetting(t.setting);
        if (const TVKRESULT r = client->Open(t.com, setting); StatusOf(r) != 0)
            OpenFailedLine(t.com, r); // the commands go out anyway
        std::size_t count = 0;
        for (std::int32_t n : NovaNumberList(t.switches)) {
            const Bytes frame = PowerFrame(t, 0, n, value);
            CommandBeginLines(t.com, count++, frame);
            if (StatusOf(client->Send(t.com, frame, setting)) != 0)
                allSent = false;
            NovaPause(t.delayMs);
        }
    }
    return allSent;
}

// ---------------------------------------------------------------- 4-in-1

CNova4IN1Protocol &CNova4IN1Protocol::GetInstance()
{
    static CNova4IN1Protocol instance;
    return instance;
}

CNova4IN1Protocol::CNova4IN1Protocol() : CNovaProtocolBase(L"1048576,n,8,1") {}

bool CNova4IN1Protocol::PowerControl(const std::list<LED_POWER_TARGET> &targets, std::uint16_t value)
{
    std::lock_guard lock(mu_);
    return PowerFrames(&serial_, targets, value);
}

bool CNova4IN1Protocol::Write(const std::list<LED_SERIAL_TARGET> &targets, std::int32_t code, std::uint8_t value)
{
    std::lock_guard lock(mu_);
    for (const LED_SERIAL_TARGET &t : targets)
        if (const TVKRESULT r = serial_.Open(t.com, NarrowSetting(t.setting)); StatusOf(r) != 0) {
            OpenFailedLine(t.com, r);
            return false;
        }
    const std::string own = NarrowSetting(setting_);
    if (code == 5) {
        NovaFrame f;
        f.serial = 0x55;
        f.destination = 0x00;
        f.deviceType = 0x01;
        f.port = 0xFF;
        f.board = 0xFFFF;
        f.reg = kRegSave;
        f.data = 0;
        const std::uint16_t com = targets.empty() ? 0xFFFF : targets.front().com;
        return StatusOf(serial_.Send(com, BuildNovaWriteFrame(f), own)) == 0;
    }
    std::uint32_t r = 0;
    switch (code) {
    case 0: r = 1; break;
    case 6: r = 2; break;
    case 7: r = 3; break;
    case 8: r = 4; break;
    default: r = 0; break;
    }
    bool allSent = true;
    for (const LED_SERIAL_TARGET &t : targets) {
        NovaFrame f;
        f.serial = 0;
        f.destination = 0xFF;
        f.deviceType = 1;
        f.port = 0xFF;
        f.board = 0xFFFF;
        f.reg = r == 0 ? 0 : 0x02000000u + r;
        f.data = value;
        if (StatusOf(serial_.Send(t.com, BuildNovaWriteFrame(f), own)) != 0)
            allSent = false;
    }
    return allSent;
}

bool CNova4IN1Protocol::Read(const LED_SERIAL_TARGET &target, std::int32_t code, std::optional<std::int32_t> &value)
{
    std::lock_guard lock(mu_);
    if (target.ports.empty())
        return true;
    std::uint32_t r = 0;
    switch (code) {
    case 20: r = 1; break;
    case 9: r = 2; break;
    case 10: r = 3; break;
    case 11: r = 4; break;
    default: r = 0; break;
    }
    NovaFrame f;
    f.serial = NovaSerialNumber();
    f.destination = 0;
    f.deviceType = 1;
    f.port = 0;
    f.board = 0;
    f.reg = r == 0 ? 0 : 0x02000000u + r;
    f.length = 5;
    Bytes reply(25, 0);
    if (StatusOf(serial_.Exchange(target.com, BuildNovaReadFrame(f), 20, reply, NarrowSetting(setting_),
                                  kReadTimeoutMs)) != 0)
        return false;
    if (!AnswerValue(reply, value))
        return false;
    NovaPause(100);
    return true;
}

// ---------------------------------------------------------------- plain

CNovaProtocol &CNovaProtocol::GetInstance()
{
    static CNovaProtocol instance;
    return instance;
}

CNovaProtocol::CNovaProtocol() : CNovaProtocolBase(L"115200,n,8,1") { ReloadHalvingSet(); }

void CNovaProtocol::ReloadHalvingSet()
{
    std::lock_guard lock(mu_);
    halving_.clear();
    pugi::xml_document doc;
    if (!doc.load_file((HostStateFolder() / "SERVERCONFIG.xml").c_str()))
        return;
    const pugi::xpath_node item = doc.select_node("/result/config/item[@oid='LEDBRIGHTADJUEST']");
    if (!item)
        return;
    const pugi::xml_node device = item.node().child("device");
    for (pugi::xml_node n = device.child("item"); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        const std::string value = n.attribute("value").as_string();
        std::wstring wide;
        s2w(value.c_str(), static_cast<int>(value.size()), wide);
        halving_.insert(wide);
    }
}

bool CNovaProtocol::PowerControl(const std::list<LED_POWER_TARGET> &targets, std::uint16_t value)
{
    std::lock_guard lock(mu_);
    bool allSent = true;
    for (const LED_POWER_TARGET &t : targets) {
        const std::string setting = NarrowSetting(t.setting);
        const TVKRESULT closed = serial_.Close(t.com);
        NovaPause(1000);
        if (StatusOf(closed) != 0)
            DebugLine(L"Close com " + std::to_wstring(t.com) + L" failed. Error code: 0x" + HexText(closed));
        if (const TVKRESULT r = serial_.Open(t.com, setting); StatusOf(r) != 0)
            OpenFailedLine(t.com, r);
        NovaPause(500);
        std::size_t count = 0;
        for (std::int32_t n : NovaNumberList(t.switches)) {
            const Bytes frame = PowerFrame(t, static_cast<std::uint8_t>(t.sender - 1), n, value);
            CommandBeginLines(t.com, count, frame);
            const int times = count == 0 ? 2 : 1;
            for (int i = 0; i < times; ++i)
                if (const TVKRESULT r = serial_.Send(t.com, frame, setting); StatusOf(r) != 0) {
                    allSent = false;
                    DebugLine(L"send cmd to com" + std::to_wstring(t.com) + L", mfunc card id " +
                              std::to_wstring(count) + L" failed. Error code: 0x" + HexText(r));
                }
            ++count;
            NovaPause(t.delayMs);
        }
    }
    for (const LED_POWER_TARGET &t : targets) {
        const TVKRESULT r = serial_.Close(t.com);
        DebugLine(StatusOf(r) == 0 ? L"close com" + std::to_wstring(t.com) + L" success"
                                   : L"close com" + std::to_wstring(t.com) + L" failed. Error code: 0x" + HexText(r));
    }
    return allSent;
}

bool CNovaProtocol::Write(const std::list<LED_SERIAL_TARGET> &targets, std::int32_t code, std::uint8_t value)
{
    std::lock_guard lock(mu_);
    for (const LED_SERIAL_TARGET &t : targets)
        serial_.Open(t.com, NarrowSetting(t.setting));
    bool allSent = true;
    for (const LED_SERIAL_TARGET &t : targets) {
        const std::string setting = NarrowSetting(t.setting);
        NovaFrame f;
        f.destination = static_cast<std::uint8_t>(t.sender - 1);
        f.deviceType = code >= 0 && code <= 3 ? 1 : 0;
        f.board = 0xFFFF;
        switch (code) {
        case 0:
            f.reg = kRegBrightness;
            f.data = NameHalves(t.model) ? static_cast<std::uint8_t>(value / 2) : value;
            break;
        case 1: f.reg = kRegTestPattern; f.data = value; break;
        case 2: f.reg = kRegBlank; f.data = value == 1 ? 0xFF : 0x00; break;
        case 3: f.reg = kRegFreeze; f.data = value == 1 ? 0xFF : 0x00; break;
        default: f.reg = 0; f.data = 0; break;
        }
        bool first = true;
        for (std::int32_t p : NovaNumberList(t.ports)) {
            f.serial = NovaSerialNumber();
            f.port = static_cast<std::uint8_t>(p - 1);
            const Bytes frame = BuildNovaWriteFrame(f);
            for (int i = 0; i < (first ? 2 : 1); ++i)
                if (StatusOf(serial_.Send(t.com, frame, setting)) != 0)
                    allSent = false;
            first = false;
        }
    }
    // Closed only once every target is written: targets may share a port.
    for (const LED_SERIAL_TARGET &t : targets)
        serial_.Close(t.com);
    return allSent;
}

bool CNovaProtocol::Read(const LED_SERIAL_TARGET &target, std::int32_t code, std::optional<std::int32_t> &value)
{
    std::lock_guard lock(mu_);
    const std::vector<std::int32_t> ports = NovaNumberList(target.ports);
    bool ok = true;
    if (!ports.empty()) {
        NovaFrame f;
        f.serial = NovaSerialNumber();
        f.destination = static_cast<std::uint8_t>(target.sender - 1);
        f.deviceType = 1;
        f.port = static_cast<std::uint8_t>(ports.front() - 1);
        f.board = 0;
        f.reg = code == 20 ? kRegBrightness : 0;
        f.length = 1;
        Bytes reply(21, 0);
        // One exchange: a separate send of the same frame first would only
        // draw a second answer that the next read would take for its own.
        // A failed exchange is a failed read: its untouched buffer of zeros
        // is no answer.
        const TVKRESULT r = serial_.Exchange(target.com, BuildNovaReadFrame(f), 20, reply,
                                             NarrowSetting(target.setting), kReadTimeoutMs);
        if (StatusOf(r) != 0 || reply.size() < 21 || !AnswerValue(reply, value)) {
            ok = false;
        } else if (code == 20 && NameHalves(target.model)) {
            value = *value * 2;
        }
    }
    serial_.Close(target.com); // on every path, a short answer too
    return ok;
}

// ---------------------------------------------------------------- 1600 and 660

CNova1600Protocol &CNova1600Protocol::GetInstance()
{
    static CNova1600Protocol instance;
    return instance;
}

CNova660Protocol &CNova660Protocol::GetInstance()
{
    static CNova660Protocol instance;
    return instance;
}

CNovaLinkProtocol::CNovaLinkProtocol(bool is1600) : CNovaProtocolBase(L"1048576,n,8,1"), is1600_(is1600) {}

std::size_t CNovaLinkProtocol::SerialClientCount()
{
    std::lock_guard lock(g_sharedMu);
    return g_novaSerialClients.size();
}

std::shared_ptr<CTcpSocketClient> CNovaLinkProtocol::TcpClientOf(const std::wstring &host, int port)
{
    std::lock_guard lock(g_sharedMu);
    auto it = g_novaTcpClients.find(host + L":" + std::to_wstring(port));
    return it == g_novaTcpClients.end() ? nullptr : it->second;
}

void CNovaLinkProtocol::ResetSharedForTests()
{
    for (CNovaLinkProtocol *p : {static_cast<CNovaLinkProtocol *>(&CNova1600Protocol::GetInstance()),
                                 static_cast<CNovaLinkProtocol *>(&CNova660Protocol::GetInstance())}) {
        std::lock_guard lock(p->mu_);
        p->serial_.reset();
        p->tcp_.reset();
    }
    std::lock_guard lock(g_sharedMu);
    g_novaSerialClients.clear();
    g_novaTcpClients.clear();
}

TVKRESULT CNovaLinkProtocol::Open(const OpenParams &params)
{
    std::lock_guard lock(mu_);
    if (params.serial) {
        const auto com = static_cast<std::uint16_t>(params.com);
        {
            std::lock_guard shared(g_sharedMu);
            if (auto it = g_novaSerialClients.find(com); it != g_novaSerialClients.end()) {
                serial_ = it->second;
                tcp_.reset();
                return Result(0);
            }
        }
        auto client = std::make_shared<CLEDSDKSerialClient>();
        const TVKRESULT r = client->Open(com, NarrowSetting(params.setting));
        if (StatusOf(r) != 0) {
            OpenFailedLine(com, r);
            return r;
        }
        std::lock_guard shared(g_sharedMu);
        auto [it, added] = g_novaSerialClients.emplace(com, client);
        serial_ = it->second;
        tcp_.reset();
        return Result(0);
    }
    const std::wstring key = params.host + L":" + std::to_wstring(params.tcpPort);
    {
        std::lock_guard shared(g_sharedMu);
        if (auto it = g_novaTcpClients.find(key); it != g_novaTcpClients.end()) {
            tcp_ = it->second;
            serial_.reset();
            return Result(0);
        }
    }
    auto client = std::make_shared<CTcpSocketClient>();
    const TVKRESULT r = client->Connect(NarrowSetting(params.host), params.tcpPort);
    if (StatusOf(r) != 0)
        return r;
    {
        std::lock_guard shared(g_sharedMu);
        auto [it, added] = g_novaTcpClients.emplace(key, client);
        tcp_ = it->second;
        serial_.reset();
    }
    if (is1600_)
        NovaPause(1000);
    return Result(0);
}

bool CNovaLinkProtocol::WriteRegister(std::int32_t code, std::uint8_t value, bool overTcp, std::uint32_t &reg,
                                      std::uint8_t &data, std::uint8_t &deviceType) const
{
    data = value;
    deviceType = (code >= 0 && code <= 3) || (code >= 6 && code <= 8) ? 1 : 0;
    switch (code) {
    case 0: reg = kRegBrightness; break;
    case 1: reg = kRegTestPattern; break;
    case 2: reg = kRegBlank; data = value == 1 ? 0xFF : 0x00; break;
    case 3: reg = kRegFreeze; data = value == 1 ? 0xFF : 0x00; break;
    case 6: case 7: case 8: reg = 0x02000002u + static_cast<std::uint32_t>(code - 6); break;
    case 21:
        if (is1600_) {
            reg = kRegSave;
            data = 8;
            if (overTcp)
                deviceType = 1;
            break;
        }
        [[fallthrough]];
    default: reg = 0; break;
    }
    return true;
}

bool CNovaLinkProtocol::ReadRegister(std::int32_t code, bool overTcp, std::uint32_t &reg,
                                     std::uint8_t &deviceType) const
{
    deviceType = 1;
    switch (code) {
    case 20: reg = kRegBrightness; return true;
    case 9: case 10: case 11: reg = 0x02000002u + static_cast<std::uint32_t>(code - 9); return true;
    case 12: case 13: case 14: case 15:
        if (is1600_) {
            reg = kPortParamRegs[code - 12];
            if (overTcp)
                deviceType = 0;
            return true;
        }
        break;
    default: break;
    }
    reg = 0;
    return !overTcp; // other codes read register 0 over a COM port, nothing over TCP
}

bool CNovaLinkProtocol::Write(const std::list<LED_SERIAL_TARGET> &targets, std::int32_t code, std::uint8_t value)
{
    std::lock_guard lock(mu_);
    if (!serial_ && !tcp_)
        return false;
    const bool overTcp = !serial_;
    NovaFrame f;
    f.serial = NovaSerialNumber(); // one serial number for the call
    f.board = 0xFFFF;
    WriteRegister(code, value, overTcp, f.reg, f.data, f.deviceType);
    if (!overTcp)
        for (const LED_SERIAL_TARGET &t : targets)
            serial_->Open(t.com, NarrowSetting(t.setting));
    bool allSent = true;
    for (const LED_SERIAL_TARGET &t : targets) {
        f.destination = static_cast<std::uint8_t>(t.sender - 1);
        for (std::int32_t p : NovaNumberList(t.ports)) {
            f.port = static_cast<std::uint8_t>(p);
            const Bytes frame = BuildNovaWriteFrame(f);
            if (overTcp) {
                if (StatusOf(tcp_->SendBytes(frame)) != 0)
                    return false;
                if (is1600_)
                    NovaPause(t.kind == 6 ? 30 : 10);
            } else if (StatusOf(serial_->Send(t.com, frame, NarrowSetting(t.setting))) != 0) {
                allSent = false;
            }
        }
    }
    return allSent;
}

bool CNovaLinkProtocol::Read(const LED_SERIAL_TARGET &target, std::int32_t code, std::optional<std::int32_t> &value)
{
    std::lock_guard lock(mu_);
    if (serial_) {
        serial_->Open(target.com, NarrowSetting(target.setting));
        bool ok = true;
        if (!target.ports.empty()) {
            NovaFrame f;
            f.serial = NovaSerialNumber();
            f.destination = 0;
            f.deviceType = 1;
            f.port = 0;
            f.board = 0;
            ReadRegister(code, false, f.reg, f.deviceType);
            f.deviceType = 1;
            f.length = 1;
            Bytes reply(25, 0);
            if (StatusOf(serial_->Exchange(target.com, BuildNovaReadFrame(f), 21, reply, NarrowSetting(setting_),
                                           kReadTimeoutMs)) != 0 ||
                !AnswerValue(reply, value))
                ok = false;
            else
                NovaPause(100);
        }
        serial_->Close(target.com);
        return ok;
    }
    if (!tcp_)
        return true;
    NovaFrame f;
    f.serial = NovaSerialNumber();
    f.board = 0;
    f.length = 1;
    if (!ReadRegister(code, true, f.reg, f.deviceType))
        return true;
    Bytes reply(25, 0);
    const TVKRESULT r = tcp_->SendAndReceive(BuildNovaReadFrame(f), reply);
    if (is1600_)
        NovaPause(50);
    if (StatusOf(r) != 0 || reply.size() < 25)
        return false;
    value = reply[18];
    if (is1600_ && code >= 12 && code <= 15) {
        wchar_t line[80];
        std::swprintf(line, 80, L"----------------%08x:paramValue = %08x\n", f.reg, static_cast<unsigned>(*value));
        DebugLine(line);
    }
    NovaPause(100);
    return true;
}

bool CNovaLinkProtocol::PowerControl(const std::list<LED_POWER_TARGET> &targets, std::uint16_t value)
{
    std::lock_guard lock(mu_);
    return PowerFrames(serial_.get(), targets, value);
}

} // namespace ledsdk
