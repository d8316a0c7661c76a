// The online report: see OnlineReport.h.
#include <Kandor/OnlineReport.h>

#include <Kandor/KandorLog.h>

#include <QSV_NetworkHelper/BlockingSocket.h>

#include <plexa_os/Interfaces.h>

#include <cerrno>
#include <cstring>

namespace kandor {

namespace {

constexpr char kReport[] = "KANDOR_ONLINE_REPORT";
// The report on the wire: the text and two zero bytes.
constexpr char kReportWire[22] = "KANDOR_ONLINE_REPORT";
constexpr char kResponse[] = "KANDOR_ONLINE_RESPONSE";
constexpr char kCubeOnline[] = "KXL DISP CUBE ONLINE";
// The design's select waits 2 s; shorter waits let Release end it sooner.
constexpr int kWaitMs = 250;

} // namespace

int ShowConsoleMessage(const std::string &title, const std::string &text, int timeoutSec)
{
    (void)timeoutSec;
    WriteLog("%s: %s", title.c_str(), text.c_str());
    return -1;
}

bool GetLocalAddresses(std::vector<std::pair<std::uint32_t, std::uint32_t>> &out)
{
    out.clear();
    std::vector<plexa::os::InterfaceAddress> list;
    if (!plexa::os::ListInterfaceAddresses(list))
        return false;
    for (const auto &a : list)
        if (a.up && a.address != 0)
            out.emplace_back(a.address, a.netmask);
    return !out.empty();
}

CTVKServerIpRequest::CTVKServerIpRequest(const KandorSettings &settings, std::function<void()> requestStop,
                                         int startupWindowMs)
    : settings_(settings), requestStop_(std::move(requestStop)), startupWindowMs_(startupWindowMs)
{}

CTVKServerIpRequest::~CTVKServerIpRequest() { Release(); }

bool CTVKServerIpRequest::Start()
{
    try {
        thread_ = std::thread([this] { DoWork(); });
    } catch (...) {
        return false;
    }
    WriteLog("CTVKServerIpRequest::Init: 0x%x\n", 1u);
    return true;
}

void CTVKServerIpRequest::Release()
{
    stop_.store(true);
    if (thread_.joinable())
        thread_.join();
}

bool CTVKServerIpRequest::CreateSocketAndBind(vasync::BlockingUdpSocket &socket)
{
    if (!socket.Open()) {
        WriteLog("CTVKServerIpRequest::CreateSocketAndBind[socket] failed with error:%d", socket.LastError());
        return false;
    }
    if (!socket.SetBroadcast(true)) {
        WriteLog("CTVKServerIpRequest::CreateSocketAndBind[setsockopt] failed with error:%d", socket.LastError());
        socket.Close();
        return false;
    }
    int failed = 0;
    for (std::uint32_t address : settings_.bindAddresses) {
        const std::string text = plexa::os::FormatIPv4(address);
        if (!socket.Bind(address == 0 ? std::string() : text, kPort)) {
            WriteLog("bind ip %s failed with error:%d", text.c_str(), socket.LastError());
            ++failed;
        }
    }
    if (failed == static_cast<int>(settings_.bindAddresses.size())) {
        socket.Close();
        return false;
    }
    return true;
}

void CTVKServerIpRequest::DoWork()
{
    vasync::BlockingUdpSocket socket;
    for (;;) {
        socket.Close();
        if (!CreateSocketAndBind(socket)) {
            WriteLog("CTVKServerIpRequest::DoWork[CreateSocketAndBind] failed.\n");
            return;
        }
        if (!socket.SendTo("255.255.255.255", kPort, kReportWire, sizeof kReportWire)) {
            WriteLog("CTVKServerIpRequest::SendOnlineReport[sendto] failed with error:%d, socket=%d.",
                     socket.LastError(), socket.Handle());
        } else if (!reportSent_) {
            // The start-up window runs from the first report only: a socket
            // made again later is no new start of the service.
            reportSent_ = true;
            reportSentAt_ = std::chrono::steady_clock::now();
        }
        bool restart = false;
        while (!stop_.load() && !restart) {
            char buffer[128] = {};
            std::string sender;
            const long n = socket.ReceiveFrom(buffer, sizeof buffer, kWaitMs, &sender);
            if (n < 0) {
                const int err = socket.LastError();
                if (err == ETIMEDOUT || err == EAGAIN || err == EINTR || err == ECONNREFUSED)
                    continue;
                WriteLog("CTVKServerIpRequest: call to recvfrom failed with socket(%d), error(%d) %s", socket.Handle(),
                         err, ErrorText(err).c_str());
                restart = true;
                continue;
            }
            // The text up to the first zero byte; 128 bytes without one match nothing.
            const std::size_t len = ::strnlen(buffer, sizeof buffer);
            if (len == sizeof buffer)
                continue;
            const std::string text(buffer, len);
            if (text == kCubeOnline) {
                WriteLog("OnCubeOnlineReport: %s\n", text.c_str());
                OnCubeOnlineReport(socket, sender);
            } else if (text == kReport) {
                OnOnlineReport(socket, sender);
            } else if (text == kResponse) {
                std::string why;
                if (!AnswersOwnReport(sender, &why)) {
                    if (!ignoredLogged_)
                        WriteLog("KANDOR_ONLINE_RESPONSE from %s ignored: %s (further ones are not logged)",
                                 sender.c_str(), why.c_str());
                    ignoredLogged_ = true;
                    continue;
                }
                if (OnOnlineResponse(sender) == 7)
                    stop_.store(true);
            }
        }
        if (stop_.load())
            break;
    }
    WriteLog("CTVKServerIpRequest::DoWork finish.\n");
}

void CTVKServerIpRequest::OnCubeOnlineReport(vasync::BlockingUdpSocket &socket, const std::string &sender)
{
    const std::uint32_t address = ParseDottedAddress(sender);
    if (settings_.rangeCount != -1 && (settings_.rangeCount == 0 || !AddressMonitored(settings_, address))) {
        WriteLog("online report from cube %s refused: the address is not in the watched range; check config.ini", sender.c_str());
        return;
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> local;
    if (!GetLocalAddresses(local)) {
        WriteLog("online report from cube %s not answered: the local addresses could not be read", sender.c_str());
        return;
    }
    for (const auto &[ip, mask] : local) {
        if ((ip & mask) != (address & mask))
            continue;
        const std::string answer = "TVK IP IS " + plexa::os::FormatIPv4(ip);
        if (!socket.SendTo(sender, kPort, answer.c_str(), answer.size() + 1))
            WriteLog("online report from cube %s: the answer could not be sent", sender.c_str());
        return;
    }
    WriteLog("online report from cube %s not answered: no local address is on the cube's network", sender.c_str());
}

void CTVKServerIpRequest::OnOnlineReport(vasync::BlockingUdpSocket &socket, const std::string &sender)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> local;
    if (!GetLocalAddresses(local)) {
        WriteLog("online report from another network service at %s not answered: the local addresses could not be read", sender.c_str());
        return;
    }
    const std::uint32_t address = ParseDottedAddress(sender);
    for (const auto &[ip, mask] : local)
        if (ip == address)
            return; // our own report
    if (!socket.SendTo(sender, kPort, kResponse, sizeof kResponse))
        WriteLog("online report from another network service at %s: the answer could not be sent", sender.c_str());
    if (settings_.showConflictCaution)
        ShowConsoleMessage("Caution", "Another Kandor Coming up with IP : " + sender, 5);
}

bool CTVKServerIpRequest::AnswersOwnReport(const std::string &sender, std::string *why) const
{
    if (!reportSent_) {
        *why = "no report of this service was sent";
        return false;
    }
    if (std::chrono::steady_clock::now() - reportSentAt_ > std::chrono::milliseconds(startupWindowMs_)) {
        *why = "the start-up window is over";
        return false;
    }
    const std::uint32_t address = ParseDottedAddress(sender);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> local;
    if (address == 0xFFFFFFFFu || !GetLocalAddresses(local)) {
        *why = "the sender's network cannot be told";
        return false;
    }
    bool anyAddress = false;
    for (std::uint32_t bound : settings_.bindAddresses)
        anyAddress = anyAddress || bound == 0;
    for (const auto &[ip, mask] : local) {
        if (ip == address) {
            *why = "it comes from this host";
            return false;
        }
    }
    for (const auto &[ip, mask] : local) {
        if ((ip >> 24) == 127)
            continue; // the loopback network holds no other service
        bool served = anyAddress;
        for (std::uint32_t bound : settings_.bindAddresses)
            served = served || bound == ip;
        if (served && (ip & mask) == (address & mask))
            return true;
    }
    *why = "the sender is outside the network of this service";
    return false;
}

int CTVKServerIpRequest::OnOnlineResponse(const std::string &sender)
{
    const std::string text = "There is one Kandor running with IP : " + sender +
                             " However we intensively advice that no more than one Kandor running in Lan ! Would you "
                             "like to continue to running this Kandor? Press Button No to Exit!";
    if (!settings_.showConflictCaution) {
        WriteLog("%s", text.c_str());
        if (requestStop_)
            requestStop_();
        return 0;
    }
    const int answer = ShowConsoleMessage("Caution", text, 0);
    if (answer == 7 && requestStop_)
        requestStop_();
    return answer;
}

} // namespace kandor
