// The Q Series processor model ("Q Series"): its HTTP client, window table
// and device object behind the framework's command names.
//
// The client is addressed as host:port when the connection text gives a
// port, so a processor on another port than 80 is reached. The model's
// mutex guards only its address and credentials; the window table
// serialises the window commands, the device queries run unlocked on the
// shared client (whose settings are guarded by the manager).
#include <QSV_QSeries/Q5WndMgr.h>

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_DriverFramework/CommandBuilders.h>
#include <QSV_DriverFramework/ConnectionString.h>
#include <QSV_DriverFramework/ProcessorBase.h>
#include <QSV_DriverFramework/XmlUi.h>

#include <atomic>
#include <functional>

namespace qseries {

namespace {

constexpr PROC_RESULT kOk = MakeDriverResult(0);
constexpr PROC_RESULT kFailure = MakeDriverResult(kStatusFailure);
constexpr PROC_RESULT kUnknownBrightness = MakeDriverResult(0x80000002u);
constexpr PROC_RESULT kLoginRefused = MakeDriverResult(kProcStatusLoginRefused);

std::wstring Text(const PROC_PARAM_MAP &params, const wchar_t *key)
{
    auto it = params.find(key);
    return it == params.end() ? std::wstring() : it->second;
}

int32_t Number(const PROC_PARAM_MAP &params, const wchar_t *key)
{
    return static_cast<int32_t>(drvfw::ParseNumberText(Text(params, key)));
}

PROC_RESULT Stored(drvfw::ProcessorReply &reply, PROC_RESULT result)
{
    reply.status.status = result;
    return result;
}

// Interface type of an input -> signal kind; 0: not shown.
int SignalKindOf(int32_t interfaceType)
{
    switch (interfaceType) {
    case 2:
        return Str2SignalOutput(L"BRELO");
    case 3:
        return Str2SignalOutput(L"Dual-Link");
    case 4:
    case 5:
    case 6:
        return Str2SignalOutput(L"HDMI");
    case 7:
    case 8:
        return Str2SignalOutput(L"DP");
    case 9:
    case 18:
        return Str2SignalOutput(L"SDI");
    case 10:
        return Str2SignalOutput(L"VGA");
    case 12:
        return Str2SignalOutput(L"YPbPr");
    default:
        return 0;
    }
}

} // namespace

// ---- the device object --------------------------------------------------------

class Q5Device {
public:
    void SetClient(std::shared_ptr<CQProHttpClient> client)
    {
        std::lock_guard l(m_lock);
        m_client = std::move(client);
    }

    PROC_RESULT EnumOnlineSystem(drvfw::ProcessorCommand &, drvfw::ProcessorReply &reply)
    {
        auto client = Client();
        // The query of the processor dialog: a login the processor refuses is
        // answered as such, so that the operator learns the password (or
        // user) is wrong rather than that the command failed.
        if (client && !client->IsLogin())
            if (auto login = client->ReloginHttp(0); login && login->status != 0)
                return kLoginRefused;
        if (!client)
            return kFailure;
        auto screens = client->ReadScreenListHttp(0);
        if (!screens)
            return RequestFailure();
        if (screens->empty())
            return kFailure;
        for (const auto &screen : *screens) {
            PRO_ONLINESYS system;
            system.sysid = std::to_wstring(screen.screenId);
            system.width = static_cast<uint32_t>(screen.outputMode.size.width);
            system.height = static_cast<uint32_t>(screen.outputMode.size.height);
            system.row = static_cast<uint32_t>(screen.outputMode.mosaic.row);
            system.column = static_cast<uint32_t>(screen.outputMode.mosaic.column);
            reply.systems.push_back(system);
        }
        return Stored(reply, kOk);
    }

    PROC_RESULT GetDeviceAbility(drvfw::ProcessorCommand &, drvfw::ProcessorReply &reply)
    {
        auto client = Client();
        if (!client)
            return Stored(reply, kFailure);
        PROC_RESULT result = kFailure;
        if (auto inputs = client->ReadInputListHttp(0)) {
            result = kOk;
            for (const auto &input : *inputs) {
                const int kind = SignalKindOf(input.interfaceType);
                if (kind <= 0)
                    continue;
                CARD_INFO card;
                card.slot = static_cast<uint16_t>(input.inputId);
                card.signalOutputs.insert(static_cast<uint32_t>(kind));
                reply.ability.inputs.push_back(card);
            }
        }
        const uint32_t ipVideo = static_cast<uint32_t>(Str2SignalOutput(L"IPVIDEO"));
        client->ReadAllIPCSources([&](const QProcessor::QProIPCSourceInfo &source) {
            auto channels = client->ReadIPCChannelListHttp(source.sourceId, 0);
            if (!channels)
                return;
            for (const auto &channel : channels->channelList)
                for (const auto &stream : channel.streamList) {
                    CARD_INFO card;
                    card.slot = static_cast<uint16_t>(stream.streamId + 128);
                    card.signalOutputs.insert(ipVideo);
                    reply.ability.inputs.push_back(card);
                }
        });
        return result;
    }

    PROC_RESULT GetDeviceOption(drvfw::ProcessorCommand &command, drvfw::ProcessorReply &reply)
    {
        // Brightness is the one option the processor reads: any other is
        // answered "not supported", nothing having been asked.
        if (!command.params.count(L"Brightnesspct"))
            return Stored(reply, MakeDriverResult(kProcStatusNotSupported));
        auto client = Client();
        if (!client)
            return Stored(reply, kFailure);
        auto detail = client->ReadScreenDetailHttp(Number(command.params, L"SysId"), 0);
        if (!detail)
            return Stored(reply, RequestFailure());
        if (detail->status != 0)
            return Stored(reply, kFailure);
        reply.options.push_back(
            DEVICE_OPTION_VALUE{L"Brightnesspct", std::to_wstring(detail->screenBrightness), L"", L"", L"", L""});
        return Stored(reply, detail->screenBrightness == -1 ? kUnknownBrightness : kOk);
    }

    PROC_RESULT SetDeviceOption(drvfw::ProcessorCommand &command, drvfw::ProcessorReply &reply)
    {
        // Brightness is the one option the processor writes: without a value
        // nothing is sent, and that is not answered as done.
        if (Text(command.params, L"Brightnesspct").empty())
            return Stored(reply, MakeDriverResult(kProcStatusNotSupported));
        auto client = Client();
        if (!client)
            return Stored(reply, kFailure);
        auto answer = client->WriteScreenBrightnessHttp(Number(command.params, L"Brightnesspct"),
                                                        Number(command.params, L"SysId"), 0);
        if (!answer)
            return Stored(reply, RequestFailure());
        return Stored(reply, answer->status == 0 ? kOk : kFailure);
    }

    PROC_RESULT GetDeviceOptionXml(PROPERTY_DESCRIPTION &description)
    {
        std::lock_guard l(m_lock);
        m_testPattern[L"TestPic_OutPut_Type"] = L"0";
        drvfw::DescribeTestPatterns(m_testPattern, description);
        return kOk;
    }

private:
    std::shared_ptr<CQProHttpClient> Client()
    {
        std::lock_guard l(m_lock);
        return m_client;
    }

    std::mutex m_lock;
    std::shared_ptr<CQProHttpClient> m_client;
    std::map<std::wstring, std::wstring> m_testPattern;
};

// ---- the processor model --------------------------------------------------------

class Q5Processor : public drvfw::CProcessorBase {
public:
    Q5Processor() : m_client(std::make_shared<CQProHttpClient>())
    {
        // The window table and the device object hold the client from the
        // start: a processor that is unreachable at connect and comes up
        // later is logged into by its first command (the client logs in
        // whenever it holds no token), so its windows work without a
        // change of the record or a restart.
        m_device.SetClient(m_client);
        m_windows.SetLink(m_client);
        auto windowCommand = [this](PROC_RESULT (WndMgr::*op)(PROC_PARAM_MAP &), bool batch, bool expandSignal) {
            return [this, op, batch, expandSignal](drvfw::ProcessorCommand &c, drvfw::ProcessorReply &r) {
                if (batch)
                    m_batch = true;
                if (expandSignal)
                    drvfw::ParseKeyValueList(Text(c.params, L"signal"), c.params);
                return Stored(r, (m_windows.*op)(c.params));
            };
        };
        m_table[L"ENUMWINDOWS"] = [](auto &, auto &) { return kFailure; };
        m_table[L"OPENWINDOW"] = windowCommand(&WndMgr::CreateWnd, true, true);
        m_table[L"RESTOREWINDOW"] = windowCommand(&WndMgr::RestoreWnd, true, true);
        m_table[L"MOVEWINDOW"] = windowCommand(&WndMgr::MoveWnd, true, false);
        m_table[L"CLOSEWINDOW"] = windowCommand(&WndMgr::CloseWnd, true, false);
        m_table[L"CLOSEALLWINDOW"] = windowCommand(&WndMgr::CloseAllWnd, false, false);
        m_table[L"SETWINDOWOPTION"] = windowCommand(&WndMgr::SetWndOption, false, false);
        m_table[L"GETWINDOWPROPERTY"] = [](auto &, drvfw::ProcessorReply &r) {
            return Stored(r, PROC_RESULT(kStatusFailure));
        };
        m_table[L"GETWINDOWPROPERTYXML"] = [this](drvfw::ProcessorCommand &c, drvfw::ProcessorReply &r) {
            PROPERTY_DESCRIPTION description;
            const PROC_RESULT result = m_windows.GetWndPropertyXml(c.params, description);
            r.text = drvfw::WriteXmlUi(description);
            return Stored(r, result);
        };
        m_table[L"ENUMONLINESYSTEM"] = [this](auto &c, auto &r) { return m_device.EnumOnlineSystem(c, r); };
        m_table[L"GETDEVICEABILITY"] = [this](auto &c, auto &r) { return m_device.GetDeviceAbility(c, r); };
        m_table[L"SET_MORE"] = [](auto &, auto &) { return kFailure; };
        // The supported option groups the driver's exports answer themselves:
        // never sent, and an empty answer is the whole answer of the query.
        m_table[L"GETOPTIONSUPPORT"] = [](auto &, auto &) { return kOk; };
        m_table[L"GETDEVICEOPTION"] = [this](auto &c, auto &r) { return m_device.GetDeviceOption(c, r); };
        // The processor has no request for all of its options: not read, and
        // not answered as read.
        m_table[L"GETDEVICEALLOPTION"] = [](auto &, drvfw::ProcessorReply &r) {
            return Stored(r, MakeDriverResult(kProcStatusNotSupported));
        };
        m_table[L"CMD_STR_GETDEVICEOPTIONXML"] = [this](auto &, drvfw::ProcessorReply &r) {
            PROPERTY_DESCRIPTION description;
            const PROC_RESULT result = m_device.GetDeviceOptionXml(description);
            r.text = drvfw::WriteXmlUi(description);
            return Stored(r, result);
        };
        m_table[L"SETDEVICEOPTION"] = [this](auto &c, auto &r) { return m_device.SetDeviceOption(c, r); };
    }

    ~Q5Processor() override { Disconnect(); }

    PROC_RESULT Execute(drvfw::ProcessorCommand &command, drvfw::ProcessorReply &reply) override
    {
        const std::wstring address = Address();
        if (m_client->GetHttpManager().GetHost() != address) {
            m_client->LogoutHttp(0);
            m_client->GetHttpManager().SetHost(address);
            m_client->ReloginHttp(0);
        }
        return drvfw::RunCommandTable(m_table, command, reply);
    }

    PROC_RESULT Connect(const std::wstring &host, uint16_t port, const std::wstring &userName,
                        const std::wstring &password, const PROC_OPTION_LIST &) override
    {
        std::wstring address;
        {
            std::lock_guard l(m_lock);
            m_user = userName;
            m_password = password;
            if (host == m_host && port == m_port)
                return kOk;
            m_host = host;
            m_port = port;
            address = AddressLocked();
        }
        m_client->GetHttpManager().SetHost(address);
        auto login = m_client->LoginHttp(userName, password, 0);
        if (login && login->status == 0)
            m_windows.SetLink(m_client); // reads the screen list now
        return kOk;
    }

    PROC_RESULT Disconnect() override
    {
        {
            std::lock_guard l(m_lock);
            m_host.clear();
            m_port = 0;
        }
        if (m_client->IsLogin())
            m_client->LogoutHttp(0);
        return kOk;
    }

    bool IsConnected(const std::wstring &, uint16_t) override { return m_client->IsLogin(); }
    bool IsOnline() override { return m_client->IsLogin(); }
    PROC_RESULT BeginBatch() override { return kOk; }
    PROC_RESULT EndBatch() override
    {
        m_batch = false;
        return kOk;
    }

private:
    std::wstring AddressLocked() const
    {
        if (m_host.empty() || m_port == 0)
            return m_host;
        return m_host + L":" + std::to_wstring(m_port);
    }
    std::wstring Address() const
    {
        std::lock_guard l(m_lock);
        return AddressLocked();
    }

    drvfw::CommandTable m_table;
    mutable std::mutex m_lock;
    std::wstring m_host;
    uint16_t m_port = 0;
    std::wstring m_user;
    std::wstring m_password;
    WndMgr m_windows;
    std::shared_ptr<CQProHttpClient> m_client;
    Q5Device m_device;
    std::atomic<bool> m_batch{false};
};

const drvfw::ProcessorCreator<Q5Processor> g_creator(L"Q Series");

} // namespace qseries
