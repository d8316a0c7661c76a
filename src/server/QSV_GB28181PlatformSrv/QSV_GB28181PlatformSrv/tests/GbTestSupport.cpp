// Shared pieces of the SIP server object's tests (see GbTestSupport.h).
#include "GbTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCL_CommonHelper/StringUtil.h>
#include <devtest/TestPorts.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>

namespace gbtest {

std::string GoldenOffer(const std::string &receiver, int port, const std::string &transport, const std::string &ssrc)
{
    return std::string("v=0\r\no=") + kGbId + " 0 0 IN IP4 127.0.0.1\r\ns=Play\r\nc=IN IP4 " + receiver +
           "\r\nt=0 0\r\nm=video " + std::to_string(port) + " " + transport +
           " 96 98 97\r\na=recvonly\r\na=rtpmap:96 PS/90000\r\na=rtpmap:98 H264/90000\r\na=rtpmap:97 MPEG-4/90000\r\n"
           "y=0" +
           ssrc + "\r\nf=" + std::string(1, '\0');
}

std::string U16BytesText(const std::string &bytes)
{
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    return shared::UTF16ToUTF8(text);
}

int FreeUdpPort() { return devtest::FreeUdpPort(); }

HeldUdpPort::HeldUdpPort(int port)
{
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ok_ = bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
}

void HeldUdpPort::Release()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

class LogCapture::Appender : public log4cplus::Appender {
public:
    ~Appender() override { destructorImpl(); }
    void close() override {}
    std::vector<std::string> Lines() const
    {
        std::lock_guard lk(mu_);
        return lines_;
    }
    void Clear()
    {
        std::lock_guard lk(mu_);
        lines_.clear();
    }
    bool WaitFor(const std::string &text, std::chrono::milliseconds timeout) const
    {
        std::unique_lock lk(mu_);
        return cv_.wait_for(lk, timeout, [&] {
            return std::any_of(lines_.begin(), lines_.end(),
                               [&](const std::string &l) { return l.find(text) != std::string::npos; });
        });
    }

protected:
    void append(const log4cplus::spi::InternalLoggingEvent &event) override
    {
        {
            std::lock_guard lk(mu_);
            lines_.push_back(event.getMessage());
        }
        cv_.notify_all();
    }

private:
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<std::string> lines_;
};

LogCapture::LogCapture()
{
    raw_ = new Appender();
    appender_ = log4cplus::SharedAppenderPtr(raw_);
    tvk_logger::CTvkLoggerMgr::GetLog("GB28181").addAppender(appender_);
}

LogCapture::~LogCapture() { tvk_logger::CTvkLoggerMgr::GetLog("GB28181").removeAppender(appender_); }

std::vector<std::string> LogCapture::Lines() const { return raw_->Lines(); }

bool LogCapture::Contains(const std::string &text) const { return CountContaining(text) > 0; }

std::size_t LogCapture::CountContaining(const std::string &text) const
{
    const auto lines = Lines();
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string &l) { return l.find(text) != std::string::npos; }));
}

bool LogCapture::WaitFor(const std::string &text, std::chrono::milliseconds timeout) const
{
    return raw_->WaitFor(text, timeout);
}

void LogCapture::Clear() { raw_->Clear(); }

void GbFixture::SetUp()
{
    gbps::SIP_GB28181::SetSsrcCounter(100000001);
    gbps::SIP_GB28181::SetMediaSequence(0);
    sip_ = std::make_unique<gbps::SIP_GB28181>();
}

void GbFixture::TearDown()
{
    if (sip_)
        sip_->Stop();
    for (auto &sim : sims_)
        sim->Stop();
    sims_.clear();
    sip_.reset();
}

void GbFixture::StartServer() { ASSERT_TRUE(sip_->Start(0)); }

gbsim::LowerPlatformSim &GbFixture::AddSim(const std::string &id, const std::string &localIp, bool decoder)
{
    gbsim::SimConfig config;
    config.id = id;
    config.password = kPassword;
    config.localIp = localIp;
    config.serverIp = "127.0.0.1";
    config.serverPort = sip_->SipPort();
    config.serverId = kGbId;
    config.decoder = decoder;
    sims_.push_back(std::make_unique<gbsim::LowerPlatformSim>(config));
    EXPECT_TRUE(sims_.back()->Start());
    return *sims_.back();
}

std::shared_ptr<V3RD_RESOURCE_SERVER> PlatformRecord(const gbsim::LowerPlatformSim &sim, const std::string &oid,
                                                     int gbPort)
{
    auto record = std::make_shared<V3RD_RESOURCE_SERVER>();
    record->oid = W(oid);
    record->model = L"GB28181";
    record->extra[L"SubID"] = W(sim.Config().id);
    record->extra[L"SubIP"] = L"127.0.0.1";
    record->extra[L"SubPort"] = std::to_wstring(sim.LocalPort());
    record->extra[L"InviteType"] = L"UDP";
    record->extra[L"GBID"] = W(kGbId);
    record->extra[L"GBIP"] = L"127.0.0.1";
    record->extra[L"GBPort"] = std::to_wstring(gbPort);
    record->extra[L"Password"] = W(kPassword);
    record->extra[L"bQueryCatalog"] = L"false";
    return record;
}

std::shared_ptr<V3RD_RESOURCE_SERVER> DecoderRecord(const gbsim::LowerPlatformSim &decoder, const std::string &oid,
                                                    int gbPort)
{
    auto record = PlatformRecord(decoder, oid, gbPort);
    record->model = L"GB28181Decoder";
    record->extra[L"DecoderID"] = W(decoder.Config().id);
    record->extra[L"DecoderIP"] = L"127.0.0.1";
    return record;
}

std::shared_ptr<V3RD_RESOURCE_SERVER> GbFixture::RecordFor(const gbsim::LowerPlatformSim &sim,
                                                           const std::string &recordId)
{
    return PlatformRecord(sim, recordId.empty() ? "platform-" + sim.Config().id : recordId, sip_->SipPort());
}

std::shared_ptr<V3RD_RESOURCE_SERVER> GbFixture::Configure(const gbsim::LowerPlatformSim &sim,
                                                           const std::string &recordId)
{
    auto record = RecordFor(sim, recordId);
    sip_->AddSubPlatform(record);
    return record;
}

} // namespace gbtest
