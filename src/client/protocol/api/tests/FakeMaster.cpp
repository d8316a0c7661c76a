// The fake master and the session fixture of the request API's tests.
#include "FakeMaster.h"

#include "TransportAccess_p.h"

#include <QCL_PlexaProtocolHelper/ResultCodes.h>
#include <QSV_NetworkHelper/VAsyncTypes.h>
#include "Text_p.h"

#include <pugixml.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>

namespace {
std::mutex g_lock;
std::shared_ptr<plexa::protocol::CTVKClient> g_client;
std::shared_ptr<plexa::protocol::CTVKMsgReceiver> g_receiver;
} // namespace

namespace plexa::protocol {
std::shared_ptr<CTVKClient> RequestClient()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_client;
}
std::shared_ptr<CTVKMsgReceiver> MessageReceiver()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_receiver;
}
} // namespace plexa::protocol

namespace fake {

FakeMaster::FakeMaster(Handler handler) : handler_(std::move(handler))
{
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(listen_, 4);
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
}

FakeMaster::~FakeMaster()
{
    ::shutdown(listen_, SHUT_RDWR);
    ::close(listen_);
    DropClient();
    thread_.join();
}

void FakeMaster::SetHandler(Handler h)
{
    std::lock_guard<std::mutex> g(m_);
    handler_ = std::move(h);
}

bool FakeMaster::WaitRequests(std::size_t n, std::chrono::milliseconds t)
{
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, t, [&] { return requests_.size() >= n; });
}

std::vector<Received> FakeMaster::Requests()
{
    std::lock_guard<std::mutex> g(m_);
    return requests_;
}

void FakeMaster::DropClient()
{
    std::lock_guard<std::mutex> g(m_);
    if (client_ >= 0)
        ::shutdown(client_, SHUT_RDWR);
}

void FakeMaster::Run()
{
    for (;;) {
        const int c = ::accept(listen_, nullptr, nullptr);
        if (c < 0)
            return;
        {
            std::lock_guard<std::mutex> g(m_);
            client_ = c;
        }
        Serve(c);
        std::lock_guard<std::mutex> g(m_);
        ::close(c);
        client_ = -1;
    }
}

void FakeMaster::Serve(int fd)
{
    wire::StreamAssembler in;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        in.Feed(buf, std::size_t(n), [&](const wire::PacketView &p) {
            if (p.IsKeepAlive())
                return;
            Received r{p.header, apitext::Utf16ToWide(p.BodyText())};
            Handler h;
            {
                std::lock_guard<std::mutex> g(m_);
                h = handler_;
            }
            std::optional<std::wstring> answer = h ? h(r) : std::nullopt;
            {
                // Recorded before the answer goes, so a caller that has its reply
                // always finds its request here.
                std::lock_guard<std::mutex> g(m_);
                requests_.push_back(r);
                cv_.notify_all();
            }
            if (answer) {
                const std::string bytes = wire::EncodePacket(wire::kPacketMarker, p.header.requestId, p.header.code,
                                                             apitext::WideToUtf16(*answer));
                (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            }
        });
    }
}

std::wstring Reply(std::uint64_t status, const std::wstring &record, const std::wstring &end)
{
    return L"<?xml version=\"1.0\"?><response version=\"1\"><status>" + std::to_wstring(status) + L"</status><end>" +
           end + L"</end>" + record + L"</response>";
}

void AnsweringSession::SetUp()
{
    Session::SetUp();
    Start([](const Received &) -> std::optional<std::wstring> { return Reply(0); });
}

void AnsweringSession::Answer(std::wstring reply)
{
    Handle([reply = std::move(reply)](const Received &) -> std::optional<std::wstring> { return reply; });
}

void Session::SetUp()
{
    using namespace plexa::protocol;
    ASSERT_EQ(ResultStatus(DllInitVAsync()), 0u);
    client = std::make_shared<CTVKClient>();
    receiver = std::make_shared<CTVKMsgReceiver>(
        [](std::uint32_t code, const std::u16string &) {
            auto m = std::make_shared<TVKMSG>();
            m->code = code;
            return m;
        },
        [](const TVKMSG &) { return false; }, [](TVKMSG &, TVKMSG &) { return false; }, false);
    client->SetMessageConnection(receiver);
    receiver->SetRequestConnection(client);
    std::lock_guard<std::mutex> g(g_lock);
    g_client = client;
    g_receiver = receiver;
}

void Session::Start(FakeMaster::Handler handler)
{
    master = std::make_unique<FakeMaster>(std::move(handler));
    ASSERT_EQ(plexa::protocol::ResultStatus(client->Connect("127.0.0.1", master->Port(), 5000)), 0u);
}

void DropGlobals()
{
    std::lock_guard<std::mutex> g(g_lock);
    g_client.reset();
    g_receiver.reset();
}

void Session::TearDown()
{
    DropGlobals();
    if (receiver) {
        receiver->Disconnect();
        receiver->SetRequestConnection({});
    }
    if (client) {
        client->Disconnect();
        client->SetMessageConnection({});
    }
    master.reset();
    client.reset();
    receiver.reset();
    DllUninitVAsync();
}

std::wstring Canonical(const std::wstring &xml)
{
    pugi::xml_document d;
    d.load_string(apitext::WideToUtf8(xml).c_str());
    std::ostringstream out;
    d.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return apitext::Utf8ToWide(out.str());
}

} // namespace fake
