// Device credentials and the clients: the library talks to the real master
// through a tap that keeps every byte the master sends it (answers on the
// command connection, pushed messages on the message connection). The
// devices are the demo's, whose control strings carry a login, and a camera
// with a password and a URL with credentials. Whatever an administrator's or
// an operator's client asks (device lists as the run information reads
// them, details, pages, the XML form, online states) and whatever is pushed
// to it, no device password reaches it; a record saved back as it was read
// keeps the stored credentials, and a password typed anew replaces them.
// Only an account holding "device-secrets" (the services') reads them.
#include "MasterFixture.h"

#include "DemoDevices.h"

#include <QCL_PlexaProtocolHelper/ResourceApi.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

using namespace e2e;

namespace {

// Listens on 127.0.0.2 at the master's command and message ports and relays
// each connection to the master on 127.0.0.1, keeping what the master sends.
// The library connects its message connection to the host of its command
// connection, so both pass through here.
class MasterTap {
public:
    ~MasterTap()
    {
        m_stop = true;
        for (std::thread &t : m_acceptors)
            t.join();
        for (std::thread &t : m_pumps) // no acceptor adds one now
            t.join();
        for (int fd : m_listeners)
            ::close(fd);
    }
    bool Start(int port)
    {
        m_commandPort = port;
        for (int p : {port, port + 1}) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return false;
            m_listeners.push_back(fd);
            const int on = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            sockaddr_in a = Address("127.0.0.2", p);
            if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0)
                return false;
            m_acceptors.emplace_back([this, fd, p] { Accept(fd, p); });
        }
        return true;
    }
    std::string FromMaster() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_fromMaster;
    }
    // Bytes the master sent on message connections.
    std::size_t FromMessagePort() const { return m_fromMessagePort; }

private:
    static sockaddr_in Address(const char *ip, int port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, ip, &a.sin_addr);
        return a;
    }
    void Accept(int listener, int port)
    {
        while (!m_stop) {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            const int master = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a = Address("127.0.0.1", port);
            if (master < 0 || ::connect(master, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
                ::close(client);
                if (master >= 0)
                    ::close(master);
                continue;
            }
            std::lock_guard<std::mutex> g(m_lock);
            m_pumps.emplace_back([this, client, master, messages = port != m_commandPort] {
                Pump(client, master, messages);
            });
        }
    }
    void Pump(int client, int master, bool messages)
    {
        char buffer[65536];
        pollfd fds[2] = {{client, POLLIN, 0}, {master, POLLIN, 0}};
        while (!m_stop) {
            if (::poll(fds, 2, 50) <= 0)
                continue;
            bool closed = false;
            for (int i = 0; i < 2 && !closed; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    closed = true;
                    break;
                }
                if (i == 1) {
                    std::lock_guard<std::mutex> g(m_lock);
                    m_fromMaster.append(buffer, static_cast<std::size_t>(n));
                    if (messages)
                        m_fromMessagePort += static_cast<std::size_t>(n);
                }
                for (ssize_t sent = 0; sent < n && !closed;) {
                    const ssize_t w = ::send(fds[1 - i].fd, buffer + sent, static_cast<std::size_t>(n - sent),
                                             MSG_NOSIGNAL);
                    if (w <= 0)
                        closed = true;
                    else
                        sent += w;
                }
            }
            if (closed)
                break;
        }
        ::close(client);
        ::close(master);
    }

    int m_commandPort = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<std::size_t> m_fromMessagePort{0};
    mutable std::mutex m_lock;
    std::string m_fromMaster;
    std::vector<int> m_listeners;
    std::vector<std::thread> m_acceptors;
    std::vector<std::thread> m_pumps; // under m_lock while acceptors run
};

// The text as the wire carries it (UTF-16LE), and as UTF-8.
bool Holds(const std::string &bytes, const std::string &text)
{
    std::string wide;
    for (char c : text) {
        wide += c;
        wide += '\0';
    }
    return bytes.find(text) != std::string::npos || bytes.find(wide) != std::string::npos;
}

const wchar_t *kQSeries = L"RT_PROCESSOR.secrets-q";
const wchar_t *kDescribed = L"RT_PROCESSOR.secrets-described";
const wchar_t *kCamera = L"RT_SIGNAL.secrets-camera";
const char *kCameraPassword = "cam-Pass-77";
const char *kUrlPassword = "rtsp-Pass-78";
const char *kTypedPassword = "typed-Pass-79";

// Every device password the test stores, and the one typed anew.
std::vector<std::string> Passwords()
{
    return {demo::kQSeriesPassword, Narrow(demo::kDescribedPassword), kCameraPassword, kUrlPassword, kTypedPassword};
}

// An operator without "device-secrets", and "svc" holding it as the
// accounts the services log in with do.
class DeviceSecretsE2E : public LongKeepAlive {
protected:
    std::string SeedSql() const override
    {
        return qsvtest::SeedUserSql("op", "pw-op", true) + "\n" +
               qsvtest::SeedUserSql("svc", "pw-svc", true, {"device-secrets"});
    }
    // The library started afresh and logged in through the tap.
    void LoginThroughTap(const wchar_t *user, const wchar_t *password)
    {
        DisConnect();
        DllUninit();
        ASSERT_EQ(plexa::protocol::ResultStatus(DllInit()), 0u);
        ASSERT_EQ(SetConnectEventReceiver(&OnConnectEvent), MakeResult(kModuleProtocol, 0));
        ASSERT_EQ(SetTVKMsgReceiver(&OnMessage), MakeResult(kModuleProtocol, 0));
        ASSERT_EQ(plexa::protocol::ResultStatus(ConnectToTVK("127.0.0.2", master.port, 5000)), 0u);
        MASTER_SYSTEM_INFO info;
        ASSERT_EQ(QSV_Login(user, password, L"e2e", info), Master(0));
        // The message connection logs in right after: a group added (by the
        // services' account) is pushed once it has.
        qsvtest::MasterClient svc;
        ASSERT_TRUE(svc.Connect(master.port));
        ASSERT_EQ(*svc.Login("svc", "pw-svc").status, Master(0));
        bool ready = false;
        for (int i = 0; i < 20 && !ready; ++i) {
            const std::wstring probe = L"RT_GROUP.probe" + std::to_wstring(++probes);
            svc.Request(0x2006, "<request version=\"1\"><record><item type=\"RT_SIGNAL\" detail=\"false\" "
                                "groupid=\"\"><group><item type=\"RT_GROUP\" oid=\"" +
                                    Narrow(probe) + "\" name=\"" + Narrow(probe) +
                                    "\"/></group></item></record></request>");
            ready = WaitPushed(MESSAGE_ADD_RESOURCE, probe, 500);
        }
        ASSERT_TRUE(ready) << Describe();
    }
    bool WaitPushed(std::int32_t code, const std::wstring &oid, unsigned timeoutMs = kWaitMs)
    {
        return WaitSeen(
            [&] {
                for (const auto &p : g_seen.pushed)
                    if (p.code == code && p.resource == oid)
                        return true;
                return false;
            },
            std::chrono::milliseconds(timeoutMs));
    }
    // What a client reads of the devices: the run information's device
    // lists and their online states, the lists in every form, the details.
    void ReadEverything()
    {
        for (int type : {RT_PROCESSOR, RT_SIGNAL, RT_MATRIX, RT_MDEVICE, RT_DVS, RT_LEDCELL, RT_SENDBOX, RT_CREATOR}) {
            const TVK_RES_TYPE t = static_cast<TVK_RES_TYPE>(type);
            TVK_RESOURCE_LIST list, pages;
            std::wstring end, xml;
            EXPECT_EQ(EnumResourceByTypeSTL(&t, list, true, kWaitMs, end), Master(0)) << type;
            EXPECT_EQ(plexa::protocol::ResultStatus(EnumResourceByTypeAsXML(&t, xml, true, kWaitMs)), 0u) << type;
            EnumResourceByTypeExSTL(&t, pages, true, kWaitMs, end);
            std::list<BASE_DEVICE_RESOURCE> devices;
            for (const auto &r : list) {
                TVK_RESOURCE_PTR detail;
                EXPECT_EQ(GetResourceDetailByIDSTL(&t, r->oid, detail, kWaitMs, end), Master(0)) << Narrow(r->oid);
                if (auto *d = dynamic_cast<const BASE_DEVICE_RESOURCE *>(r.get()))
                    devices.push_back(*d);
            }
            if (!devices.empty()) {
                std::list<DEVICE_ONLINESTATUS> states;
                GetDeviceOnlineStatusEx(&devices, &states, &end, kWaitMs);
            }
        }
    }
    std::shared_ptr<PROCESSOR_RESOURCE> Processor(const std::wstring &oid)
    {
        const TVK_RES_TYPE t = RT_PROCESSOR;
        TVK_RESOURCE_PTR r;
        std::wstring end;
        EXPECT_EQ(GetResourceDetailByIDSTL(&t, oid, r, kWaitMs, end), Master(0));
        return std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(r);
    }
    // What the services' account reads: the stored credentials.
    std::string StoredAsTheServicesRead(const std::wstring &type, const std::wstring &oid)
    {
        qsvtest::MasterClient svc;
        EXPECT_TRUE(svc.Connect(master.port));
        EXPECT_EQ(*svc.Login("svc", "pw-svc").status, Master(0));
        return svc
            .Request(0x2005, "<request version=\"1\"><record><item type=\"" + Narrow(type) + "\" oid=\"" +
                                 Narrow(oid) + "\"/></record></request>")
            .xml;
    }

    MasterTap tap;
    int probes = 0;
};

} // namespace

TEST_F(DeviceSecretsE2E, NoAnswerNorPushToAnAdministratorsOrAnOperatorsClientCarriesADevicePassword)
{
    ASSERT_TRUE(tap.Start(master.port));
    ASSERT_NO_FATAL_FAILURE(LoginThroughTap(kAdmin, kAdminPwd));

    // The demo's processors (their control strings carry their login) and
    // a camera with a password and a URL with credentials, added by the
    // administrator's client; nothing listens on their ports.
    auto camera = demo::SignalRecord(kCamera, L"secrets camera");
    camera->extra[L"passwd"] = pugi::as_wide(kCameraPassword);
    camera->extra[L"username"] = L"viewer";
    camera->extra[L"url"] = L"rtsp://viewer:" + pugi::as_wide(kUrlPassword) + L"@10.9.9.1/ch1";
    const TVK_RES_TYPE signalType = RT_SIGNAL, processorType = RT_PROCESSOR;
    std::wstring end;
    ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {camera}, end, kWaitMs), Master(0));
    auto q = demo::QSeriesRecord(kQSeries, kCamera, 1);
    q->name = L"secrets Q Series";
    auto described = demo::DescribedRecord(kDescribed, kCamera, 1);
    described->name = L"secrets described";
    ASSERT_EQ(AddResourceSTL_s(&processorType, L"", {q, described}, end, kWaitMs), Master(0));
    EXPECT_TRUE(WaitPushed(MESSAGE_ADD_RESOURCE, kCamera)) << Describe();
    EXPECT_TRUE(WaitPushed(MESSAGE_ADD_RESOURCE, kQSeries)) << Describe();

    ReadEverything();
    // The administrator's client reads the control strings masked.
    auto read = Processor(kQSeries);
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read->ctrlstring.find(L"Password=******"), std::wstring::npos) << Narrow(read->ctrlstring);

    // Saved back as read, with another name: the stored login stays.
    read->name = L"secrets Q Series renamed";
    ASSERT_EQ(ModifyResourceSTLEx(&processorType, {read}, end, kWaitMs), Master(0));
    EXPECT_TRUE(WaitPushed(MESSAGE_MODIFY_RESOURCE, kQSeries));
    std::string stored = StoredAsTheServicesRead(L"RT_PROCESSOR", kQSeries);
    EXPECT_NE(stored.find("secrets Q Series renamed"), std::string::npos) << stored;
    EXPECT_NE(stored.find("SysId=1&amp;Username=demo&amp;Password=" + std::string(demo::kQSeriesPassword)),
              std::string::npos)
        << stored;
    // And the camera, saved back as read: its password and URL stay.
    {
        TVK_RESOURCE_PTR r;
        ASSERT_EQ(GetResourceDetailByIDSTL(&signalType, kCamera, r, kWaitMs, end), Master(0));
        auto signal = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(r);
        ASSERT_NE(signal, nullptr);
        EXPECT_EQ(signal->extra[L"passwd"], L"******");
        signal->name = L"secrets camera renamed";
        ASSERT_EQ(ModifyResourceSTLEx(&signalType, {signal}, end, kWaitMs), Master(0));
        stored = StoredAsTheServicesRead(L"RT_SIGNAL", kCamera);
        EXPECT_NE(stored.find("secrets camera renamed"), std::string::npos) << stored;
        EXPECT_NE(stored.find(kCameraPassword), std::string::npos) << stored;
        EXPECT_NE(stored.find(std::string("rtsp://viewer:") + kUrlPassword + "@10.9.9.1/ch1"), std::string::npos)
            << stored;
    }
    // A password typed anew replaces the stored one.
    read = Processor(kQSeries);
    ASSERT_NE(read, nullptr);
    read->ctrlstring = L"Q Series://127.0.0.1:1/SysId=1&Username=demo&Password=" + pugi::as_wide(kTypedPassword);
    ASSERT_EQ(ModifyResourceSTLEx(&processorType, {read}, end, kWaitMs), Master(0));
    stored = StoredAsTheServicesRead(L"RT_PROCESSOR", kQSeries);
    EXPECT_NE(stored.find(std::string("Password=") + kTypedPassword), std::string::npos) << stored;
    ReadEverything();

    // An operator's client reads the same.
    ASSERT_NO_FATAL_FAILURE(LoginThroughTap(L"op", L"pw-op"));
    ReadEverything();
    read = Processor(kDescribed);
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read->ctrlstring.find(L"Password=******"), std::wstring::npos) << Narrow(read->ctrlstring);

    // Nothing the master sent either client holds a device password; what
    // it sent carries the devices with their masks, pushes included.
    const std::string sent = tap.FromMaster();
    EXPECT_GT(tap.FromMessagePort(), 0u);
    EXPECT_TRUE(Holds(sent, "Password=******"));
    EXPECT_TRUE(Holds(sent, "secrets Q Series renamed"));
    for (const std::string &password : Passwords())
        EXPECT_FALSE(Holds(sent, password)) << password << " reached a client";
}
