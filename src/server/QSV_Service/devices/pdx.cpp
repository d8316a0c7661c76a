// Power distribution units (see pdx.h).
#include "pdx.h"

#include "device_wait_gate.h"

#include "service_files.h"
#include "service_log.h"
#include "text_p.h"

#include <QCL_CommonHelper/CodePage.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_NetworkHelper/IcmpProbe.h>
#include <plexa_os/Ini.h>

#include <cstring>
#include <thread>

namespace qsv {

CPDX &CPDX::GetInstance()
{
    static CPDX instance({});
    return instance;
}

CPDX::CPDX(Hooks hooks) : m_hooks(std::move(hooks))
{
    if (!m_hooks.pingTimedOut)
        m_hooks.pingTimedOut = [](const std::string &host, int ms) { return PingTimeout(host.c_str(), ms); };
    if (!m_hooks.canPing)
        m_hooks.canPing = [] { return IcmpSocketAvailable(); };
}

CPDX::Family CPDX::FamilyOfPort(int port)
{
    switch (port) {
    case 1020: return Tcp1020;
    case 6666: return Udp6666;
    case 502: return Tcp502;
    default: return None;
    }
}

std::vector<std::uint8_t> CPDX::BuildCommand(Family family, const std::string &name) const
{
    static const char *const prefixes[] = {"", "NHX_", "XJ_"};
    if (family == None)
        return {};
    const std::filesystem::path ini =
        m_hooks.configIni.empty() ? std::filesystem::path(ToUtf8(SettingsDir())) / "config.ini" : m_hooks.configIni;
    std::string value = plexa::os::IniReadString(ini, "PDXCMD", prefixes[family] + name);
    if (value.size() > 259)
        value.resize(259);
    if (value.empty())
        return {};
    if (family == Tcp502) {
        // Two hexadecimal digits per byte; anything else is refused whole.
        std::string bytes;
        if (static_cast<std::size_t>(shared::HexStringToBinary(value.data(), value.size(), bytes)) * 2 !=
            value.size()) {
            ServiceLog(LogLevel::Error, "CPDX::BuildCommand",
                       "PDXCMD " + name + ": not hexadecimal byte pairs, refused.");
            return {};
        }
        return {bytes.begin(), bytes.end()};
    }
    const std::string text = shared::UTF16ToAnsi(FromUtf8(value) + L"\r\n");
    return {text.begin(), text.end()};
}

std::shared_ptr<std::mutex> CPDX::UnitLock(const std::wstring &address)
{
    std::lock_guard guard(m_unitsLock);
    auto &lock = m_units[address];
    if (!lock)
        lock = std::make_shared<std::mutex>();
    return lock;
}

std::unique_ptr<CCommBase> CPDX::Connect(const std::wstring &address, Family &family)
{
    const std::size_t colon = address.find(L':');
    if (colon == std::wstring::npos)
        return nullptr;
    const std::wstring host = address.substr(0, colon);
    const int port = LeadingInt(address.substr(colon + 1));
    family = FamilyOfPort(port);
    if (family == None)
        return nullptr;
    std::unique_ptr<CCommBase> link;
    bool opened = false;
    if (family == Udp6666) {
        auto udp = std::make_unique<CUDP>();
        udp->SetReplyTimeout(m_hooks.replyTimeoutMs);
        opened = udp->Open(host, port);
        link = std::move(udp);
        std::this_thread::sleep_for(std::chrono::milliseconds(m_hooks.connectPauseMs));
    } else {
        auto tcp = std::make_unique<CTCP>();
        tcp->SetReplyTimeout(m_hooks.replyTimeoutMs);
        opened = tcp->Open(host, port) && tcp->WaitConnected(m_hooks.connectPauseMs);
        link = std::move(tcp);
    }
    return opened ? std::move(link) : nullptr;
}

bool CPDX::Send(CCommBase &link, const std::vector<std::uint8_t> &bytes)
{
    // Flushed: the connection closes when the operation ends.
    return !bytes.empty() && link.Send(bytes.data(), bytes.size()) && link.Flush(m_hooks.replyTimeoutMs);
}

bool CPDX::PowerControl(const PDX_POWER_REQUEST &request, Failure *why)
{
    auto failed = [why](Failure f) {
        if (why)
            *why = f;
        return false;
    };
    if (why)
        *why = Failure::None;
    CDeviceWaitGate::Pass pass = CDeviceWaitGate::GetInstance().Enter("pdx:" + ToUtf8(request.address));
    if (!pass)
        return failed(Failure::Unreachable);
    auto unit = UnitLock(request.address);
    std::lock_guard guard(*unit);
    Family family = None;
    auto link = Connect(request.address, family);
    if (!link) {
        pass.TimedOut();
        return failed(Failure::Unreachable);
    }
    const std::string name = request.switchState == 1 ? "PWRON" : "PWROFF";
    bool ok = true, commandMissing = false;
    auto sendKey = [&](const std::string &key) {
        const std::vector<std::uint8_t> bytes = BuildCommand(family, key);
        commandMissing = commandMissing || bytes.empty();
        return Send(*link, bytes);
    };
    if (family == Udp6666 && request.channel == L"0") {
        for (int n = 1; n <= 8; ++n)
            ok = sendKey(name + std::to_string(n)) && ok;
    } else {
        const std::string channel = family == Tcp502 ? "0" : ToUtf8(request.channel);
        ok = sendKey(name + channel);
    }
    pass.Answered();
    return ok || failed(commandMissing ? Failure::NoCommand : Failure::NoAnswer);
}

int CPDX::GetPowerState(const std::wstring &address, std::list<bool> &states, Failure *why)
{
    auto failed = [why](Failure f) {
        if (why)
            *why = f;
        return 0;
    };
    if (why)
        *why = Failure::None;
    CDeviceWaitGate::Pass pass = CDeviceWaitGate::GetInstance().Enter("pdx:" + ToUtf8(address));
    if (!pass)
        return failed(Failure::Unreachable);
    std::wstring host;
    CCtrlString(address).GetHostName(host);
    // Without an ICMP socket every ping counts as unanswered: the box is not
    // called off line for what the master lacks.
    if (!m_hooks.canPing())
        return failed(Failure::CannotPing);
    if (m_hooks.pingTimedOut(ToUtf8(host), m_hooks.pingTimeoutMs)) {
        pass.TimedOut();
        return failed(Failure::Unreachable);
    }
    auto unit = UnitLock(address);
    std::lock_guard guard(*unit);
    Family family = None;
    auto link = Connect(address, family);
    if (!link) {
        pass.TimedOut();
        return failed(Failure::Unreachable);
    }
    const std::vector<std::uint8_t> command = BuildCommand(family, "PWRSTATE");
    if (family == Tcp502) {
        Send(*link, command);
        pass.Answered();
        return -1;
    }
    if (command.empty())
        return failed(Failure::NoCommand);
    std::uint8_t reply[kReplyBufferSize + 1] = {};
    if (!link->SendAndReceive(command.data(), command.size(), reply)) {
        pass.TimedOut();
        return failed(Failure::NoAnswer);
    }
    pass.Answered();
    const std::string text(reinterpret_cast<const char *>(reply),
                           strnlen(reinterpret_cast<const char *>(reply), kReplyBufferSize));
    if (family == Tcp1020) {
        if (text.size() <= 10 || text[10] < '0' || text[10] > '9')
            return failed(Failure::NoAnswer);
        const int v = text[10] - '0';
        states.clear();
        for (int i = 0; i < 8; ++i)
            states.push_back(((v >> i) & 1) != 0);
        return 1;
    }
    if (text.size() <= 50)
        return failed(Failure::NoAnswer);
    states.clear();
    for (std::size_t at = 10; at <= 46; at += 4)
        states.push_back(((text[at] - '0') ^ 1) != 0);
    return 1;
}

} // namespace qsv
