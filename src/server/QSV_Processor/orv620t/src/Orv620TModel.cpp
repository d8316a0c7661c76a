// The processor model of QSV_Orv620TProcessor ("ORV 620T"): the transport
// over the Connection kit, the window table, and the device manager behind
// the device-level command names (online systems, device ability, options,
// seats).
//
// Locking: `m_linkLock` is taken shared by every command for as long as it
// runs and exclusively by connect, disconnect and the replacement of a lost
// login, so a kit client is never closed under a running command. The kit's
// network-event callback takes no lock: it only marks the login lost, and the
// next command replaces the transport. Order: m_linkLock, then the window
// table's lock, then m_dataLock.
#include <QSV_Orv620T/KitClient.h>

#include <Connection/Connection.h>

#include <QSV_CommonHelper/Constants.h>
#include <QSV_DriverFramework/CommandBuilders.h>
#include <QSV_DriverFramework/DriverLog.h>
#include <QSV_DriverFramework/ProcessorBase.h>
#include <QSV_DriverFramework/XmlUi.h>
#include <QSV_OrvText/OrvEncoders.h>

#include <chrono>
#include <shared_mutex>
#include <thread>

namespace orv620t {

namespace {

constexpr PROC_RESULT kOk = MakeDriverResult(0);
constexpr PROC_RESULT kNothing = MakeDriverResult(kStatusNothing);
constexpr PROC_RESULT kConnectFailed = MakeDriverResult(4100);
const wchar_t *const kOfflineLine = L"Connecting to the processor failed: check whether another program holds it";
constexpr int kWaitAfterLoginMs = 200;

// ---- device manager ------------------------------------------------------------

// The device-level commands, answered through the kit client.
class CDeviceMgr {
public:
    void SetLink(std::shared_ptr<COrv620T_TcpClient> link)
    {
        std::lock_guard l(m_lock);
        if (link != m_link)
            m_link = std::move(link);
    }

    PROC_RESULT EnumOnlineSystem(drvfw::ProcessorReply &reply)
    {
        auto link = Link();
        if (!link)
            return kNothing;
        orv::OutputLayout screens;
        const PROC_RESULT result = link->GetScreens(screens);
        if (screens.empty())
            return result;
        orv::AppendOnlineSystems(screens, reply.systems);
        reply.status.status = result;
        return result;
    }

    PROC_RESULT GetDeviceAbility(drvfw::ProcessorReply &reply)
    {
        auto link = Link();
        if (link && !link->IsOnline())
            DRVFW_LOG_INFO(std::wstring(kOfflineLine));
        reply.status.status = link && link->IsOnline() ? link->GetSignals(reply.ability.inputs) : kNothing;
        return reply.status.status;
    }

    PROC_RESULT Seat(PROC_RESULT (COrv620T_TcpClient::*op)(drvfw::ProcessorReply &), drvfw::ProcessorReply &reply)
    {
        auto link = Link();
        if (!link)
            return kNothing;
        reply.status.status = ((*link).*op)(reply);
        return reply.status.status;
    }

    // The test patterns as options; only grid count and red are ever stored.
    PROC_RESULT DescribeTestPatterns(PROPERTY_DESCRIPTION &description)
    {
        std::lock_guard l(m_lock);
        drvfw::DescribeTestPatterns(m_options, description);
        return kOk;
    }

    PROC_RESULT SetDeviceOption(drvfw::ProcessorCommand &command, drvfw::ProcessorReply &reply)
    {
        auto link = Link();
        reply.status.status = link ? link->SetEchoTest(command.params) : kNothing;
        return reply.status.status;
    }

private:
    std::shared_ptr<COrv620T_TcpClient> Link()
    {
        std::lock_guard l(m_lock);
        return m_link;
    }

    std::mutex m_lock; // link, stored option values
    std::shared_ptr<COrv620T_TcpClient> m_link;
    std::map<std::wstring, std::wstring> m_options;
};

// ---- processor model -------------------------------------------------------------

class Orv620TProcessor : public drvfw::CProcessorBase {
public:
    Orv620TProcessor()
    {
        auto status = [](drvfw::ProcessorReply &reply, PROC_RESULT r) {
            reply.status.status = r;
            return r;
        };
        // The window commands: reply {0x80000000, 0} until the table answers.
        auto window = [status](auto op) {
            return [status, op](drvfw::ProcessorCommand &c, drvfw::ProcessorReply &r) {
                r.status.status = PROC_RESULT(kStatusNothing);
                return status(r, op(c.params));
            };
        };
        m_table[L"ENUMWINDOWS"] = [](auto &, auto &) { return kNothing; };
        m_table[L"OPENWINDOW"] = window([this](PROC_PARAM_MAP &p) {
            drvfw::ParseKeyValueList(orv::TextParam(p, L"signal"), p);
            return m_windows.OpenWnd(p, m_systems, false);
        });
        m_table[L"RESTOREWINDOW"] = window([this](PROC_PARAM_MAP &p) {
            drvfw::ParseKeyValueList(orv::TextParam(p, L"signal"), p);
            return m_windows.OpenWnd(p, m_systems, true);
        });
        m_table[L"MOVEWINDOW"] = window([this](PROC_PARAM_MAP &p) { return m_windows.MoveWnd(p, m_systems); });
        m_table[L"CLOSEWINDOW"] = window([this](PROC_PARAM_MAP &p) { return m_windows.CloseWnd(p); });
        m_table[L"CLOSEALLWINDOW"] = [this, status](auto &c, auto &r) {
            return status(r, m_windows.CloseAllWnd(c.params));
        };
        m_table[L"SETWINDOWOPTION"] = [this, status](auto &c, auto &r) {
            return status(r, m_windows.SetWndOption(c.params));
        };
        m_table[L"GETWINDOWPROPERTY"] = [status](auto &, auto &r) { return status(r, PROC_RESULT(kStatusNothing)); };
        m_table[L"GETWINDOWPROPERTYXML"] = [this](auto &c, drvfw::ProcessorReply &r) {
            PROPERTY_DESCRIPTION description;
            r.status.status = m_windows.GetWndPropertyXml(c.params, description);
            r.text = drvfw::WriteXmlUi(description);
            return r.status.status;
        };
        m_table[L"ENUMONLINESYSTEM"] = [this](auto &, auto &r) { return m_device.EnumOnlineSystem(r); };
        m_table[L"GETDEVICEABILITY"] = [this](auto &, auto &r) { return m_device.GetDeviceAbility(r); };
        // The further settings feed the decoder cards of the 600 family;
        // this model has none, so nothing would carry them to the device.
        m_table[L"SET_MORE"] = [](auto &, auto &) { return kNothing; };
        // Never sent: the driver's export answers the supported option
        // groups itself; an empty answer here is the query's whole answer.
        m_table[L"GETOPTIONSUPPORT"] = [](auto &, auto &) { return kOk; };
        m_table[L"GETDEVICEOPTION"] = [](auto &, auto &) { return MakeDriverResult(kStatusOptionRefused); };
        m_table[L"GETDEVICEALLOPTION"] = [](auto &, auto &) { return kNothing; };
        m_table[L"CMD_STR_GETDEVICEOPTIONXML"] = [this](auto &, drvfw::ProcessorReply &r) {
            PROPERTY_DESCRIPTION description;
            r.status.status = m_device.DescribeTestPatterns(description);
            r.text = drvfw::WriteXmlUi(description);
            return r.status.status;
        };
        m_table[L"SETDEVICEOPTION"] = [this](auto &c, auto &r) { return m_device.SetDeviceOption(c, r); };
        auto seat = [this](PROC_RESULT (COrv620T_TcpClient::*op)(drvfw::ProcessorReply &)) {
            return [this, op](drvfw::ProcessorCommand &, drvfw::ProcessorReply &r) { return m_device.Seat(op, r); };
        };
        m_table[L"QUERYSEATLIST"] = seat(&COrv620T_TcpClient::QueryWorkspaces);
        m_table[L"GETSEATBOXINFOLIST"] = seat(&COrv620T_TcpClient::QueryDeviceNodes);
        m_table[L"ADDSEATLIST"] = seat(&COrv620T_TcpClient::AddWorkspaces);
        m_table[L"SETSEATLIST"] = seat(&COrv620T_TcpClient::SetWorkspaces);
        m_table[L"DELETESEATLIST"] = seat(&COrv620T_TcpClient::DeleteWorkspaces);
    }

    ~Orv620TProcessor() override { Disconnect(); }

    PROC_RESULT Execute(drvfw::ProcessorCommand &command, drvfw::ProcessorReply &reply) override
    {
        std::shared_lock running(m_linkLock);
        if (!OnlineLocked()) {
            running.unlock();
            {
                std::unique_lock replacing(m_linkLock);
                if (!OnlineLocked()) {
                    const Target t = StoredTarget();
                    if (t.host.empty())
                        return kConnectFailed;
                    const PROC_RESULT r = ConnectLocked(t.host, t.port, t.user, t.password);
                    if (ProcResultStatus(r) != 0)
                        return r;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kWaitAfterLoginMs));
            running.lock();
        }
        return drvfw::RunCommandTable(m_table, command, reply);
    }

    PROC_RESULT Connect(const std::wstring &host, uint16_t port, const std::wstring &userName,
                        const std::wstring &password, const PROC_OPTION_LIST &) override
    {
        std::unique_lock l(m_linkLock);
        return ConnectLocked(host, port, userName, password);
    }

    PROC_RESULT Disconnect() override
    {
        std::unique_lock l(m_linkLock);
        {
            std::lock_guard d(m_dataLock);
            m_target = Target{};
        }
        DropTransportLocked();
        return kOk;
    }

    bool IsConnected(const std::wstring &host, uint16_t port) override
    {
        std::unique_lock l(m_linkLock);
        if (!m_transport)
            return false;
        return m_transport->IsConnected(host, port) && !m_lost;
    }

    bool IsOnline() override
    {
        std::shared_lock l(m_linkLock);
        return OnlineLocked();
    }

    // The kit sends each command when it is asked for and answers with its
    // result: a batch has nothing to gather, and its end nothing to send.
    PROC_RESULT BeginBatch() override { return kOk; }
    PROC_RESULT EndBatch() override { return kOk; }

private:
    struct Target {
        std::wstring host;
        uint16_t port = 0;
        std::wstring user;
        std::wstring password;
    };

    // The kit's network events arrive on a thread of the kit (never after
    // the login's Logout returned). A loss only marks the login; the next
    // command replaces the transport under the exclusive lock.
    static void OnNetEvent(TConnection::KitHandle, int32_t flag, void *user)
    {
        auto *self = static_cast<Orv620TProcessor *>(user);
        if (self && (flag & 0xFF) != 0)
            self->m_lost = true;
    }

    bool OnlineLocked() const { return m_transport && m_transport->IsOnline() && !m_lost; }

    Target StoredTarget()
    {
        std::lock_guard d(m_dataLock);
        return m_target;
    }

    void DropTransportLocked()
    {
        if (m_transport) {
            m_transport->Close();
            m_transport.reset();
        }
        m_lost = false;
        m_device.SetLink(nullptr);
        m_windows.SetLink(nullptr);
    }

    // With m_linkLock held exclusively.
    PROC_RESULT ConnectLocked(const std::wstring &host, uint16_t port, const std::wstring &user,
                              const std::wstring &password)
    {
        // Commands reconnect with the data of the last connect asked for,
        // also when that login failed: a processor that is down when the
        // master starts comes online with its next command.
        {
            std::lock_guard d(m_dataLock);
            m_target = Target{host, port, user, password};
        }
        if (m_lost)
            DropTransportLocked();
        if (!m_transport)
            m_transport = std::make_shared<COrv620T_TCP>();
        if (m_transport->IsConnected(host, port))
            return kOk;
        m_device.SetLink(nullptr);
        m_windows.SetLink(nullptr);
        // The login's network events reach OnNetEvent from before the login
        // on: a loss right after it marks the link lost too.
        if (!m_transport->Open(host, port, user, password, {&OnNetEvent, this})) {
            DRVFW_LOG_ERROR(L"{0} connection to {1}:{2} failed.", MORAVIK_ORV620T_MODEL, host, std::to_wstring(port));
            return kConnectFailed;
        }
        if (auto client = m_transport->GetClient()) {
            m_device.SetLink(client);
            m_windows.SetLink(client);
        }
        return kOk;
    }

    drvfw::CommandTable m_table;
    std::shared_mutex m_linkLock; // the transport and its client (see the file's head)
    std::mutex m_dataLock;        // m_target
    Target m_target;
    std::shared_ptr<COrv620T_TCP> m_transport;
    std::atomic<bool> m_lost{false};
    orv::WndMgr m_windows{orv::WndRules{false, true}};
    CDeviceMgr m_device;
    const orv::SystemRects m_systems; // always empty in this model
};

drvfw::ProcessorCreator<Orv620TProcessor> g_creator(L"ORV 620T");

} // namespace

} // namespace orv620t
