// Power distribution units (see pdx.h).
#include "pdx.h"

#include "service_files.h"
#include "service_log.h"
#include "text_p.h"

#include <QCL_CommonHelper/CodePage.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/CtrlString.h>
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
        m_hooks.configIni.empty() ? std::filesystem::path(ToUtf8(ServiceDir())) / "config.ini" : m_hooks.configIni;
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

bool CPDX::ConnectLocked(const std::wstring &address, Family &family)
{
    const std::size_t colon = address.find(L':');
    if (colon == std::wstring::npos)
        return false;
    const std::wstring host = address.substr(0, colon);
    const int port = LeadingInt(address.substr(colon + 1));
    family = FamilyOfPort(port);
    if (family == None)
        return false;
    m_link.reset(); // the previous operation's connection closes first
    bool opened = false;
    if (family == Udp6666) {
        auto udp = std::make_unique<CUDP>();
        udp->SetReplyTimeout(m_hooks.replyTimeoutMs);
        opened = udp->Open(host, port);
        m_link = std::move(udp);
    } else {
        auto tcp = std::make_unique<CTCP>();
        tcp->SetReplyTimeout(m_hooks.replyTimeoutMs);
        opened = tcp->Open(host, port) && tcp->WaitConnected(m_hooks.connectPauseMs);
        m_link = std::move(tcp);
    }
    if (family == Udp6666)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_hooks.connectPauseMs));
    return opened;
}

bool CPDX::SendLocked(const std::vector<std::uint8_t> &bytes)
{
    // Flushed, since the next operation closes this connection.
    return m_link && !bytes.empty() && m_link->Send(bytes.data(), bytes.size()) &&
           m_link->Flush(m_hooks.replyTimeoutMs);
}

bool CPDX::PowerControl(const PDX_POWER_REQUEST &request)
{
    std::lock_guard guard(m_lock);
    Family family = None;
    if (!ConnectLocked(request.address, family))
        return false;
    const std::string name = request.switchState == 1 ? "PWRON" : "PWROFF";
    bool ok = true;
    if (family == Udp6666 && request.channel == L"0") {
        for (int n = 1; n <= 8; ++n)
            ok = SendLocked(BuildCommand(family, name + std::to_string(n))) && ok;
    } else {
        const std::string channel = family == Tcp502 ? "0" : ToUtf8(request.channel);
        ok = SendLocked(BuildCommand(family, name + channel));
    }
    return ok;
}

int CPDX::GetPowerState(const std::wstring &address, std::list<bool> &states)
{
    std::wstring host;
    CCtrlString(address).GetHostName(host);
    if (m_hooks.pingTimedOut(ToUtf8(host), m_hooks.pingTimeoutMs))
        return 0;
    std::lock_guard guard(m_lock);
    Family family = None;
    if (!ConnectLocked(address, family))
        return 0;
    const std::vector<std::uint8_t> command = BuildCommand(family, "PWRSTATE");
    if (family == Tcp502) {
        SendLocked(command);
        return -1;
    }
    if (command.empty())
        return 0;
    std::uint8_t reply[kReplyBufferSize + 1] = {};
    if (!m_link->SendAndReceive(command.data(), command.size(), reply))
        return 0;
    const std::string text(reinterpret_cast<const char *>(reply),
                           strnlen(reinterpret_cast<const char *>(reply), kReplyBufferSize));
    if (family == Tcp1020) {
        if (text.size() <= 10 || text[10] < '0' || text[10] > '9')
            return 0;
        const int v = text[10] - '0';
        states.clear();
        for (int i = 0; i < 8; ++i)
            states.push_back(((v >> i) & 1) != 0);
        return 1;
    }
    if (text.size() <= 50)
        return 0;
    states.clear();
    for (std::size_t at = 10; at <= 46; at += 4)
        states.push_back(((text[at] - '0') ^ 1) != 0);
    return 1;
}

} // namespace qsv
