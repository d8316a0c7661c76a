// The processor model of the text-protocol drivers: "ORV 600T" in
// QSV_OrvProcessor, "ORV 300T" in QSV_Orv300Processor (built with
// ORV_FAMILY_300): the link, the window table and the device queries behind
// the command names.
#include <QSV_OrvText/DecoderCards.h>
#include <QSV_OrvText/WndMgr.h>

#include <QCL_CommonHelper/CodePage.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_DriverFramework/CommandBuilders.h>
#include <QSV_DriverFramework/DriverLog.h>
#include <QSV_DriverFramework/ProcessorBase.h>
#include <QSV_DriverFramework/XmlUi.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace orv {

namespace {

constexpr PROC_RESULT kOk = MakeDriverResult(0);
constexpr PROC_RESULT kNothing = MakeDriverResult(kStatusNothing);
// A connect waits this long for the link, and ends with the layout read
// within this bound as a whole.
constexpr int kLinkWaitMs = 2000;
constexpr int kConnectBoundMs = 5000;
// A window command's read of a layout gone stale ends within this bound,
// below the client's 3 s wait for a window request.
constexpr int kStaleReadBoundMs = 1500;
// The reads of a status or version page end within this bound as a whole,
// below the client's 6 s wait for the page.
constexpr int kOptionReadBoundMs = 3000;
const wchar_t *const kOfflineLine = L"Connecting to the processor failed: check whether another program holds it";
#ifdef ORV_FAMILY_300
constexpr bool kP300 = true;
#else
constexpr bool kP300 = false;
#endif
const Family kFamily{kP300};
const std::wstring &ModelName() { return kP300 ? MORAVIK_ORV300_MODEL : MORAVIK_ORV600_MODEL; }

class OrvProcessor : public drvfw::CProcessorBase {
public:

    OrvProcessor()
    {
        auto status = [](drvfw::ProcessorReply &reply, PROC_RESULT r) {
            reply.status.status = r;
            return r;
        };
        m_table[L"ENUMWINDOWS"] = [](auto &, auto &) { return kNothing; };
        auto open = [this, status](bool restore) {
            return [this, status, restore](drvfw::ProcessorCommand &c, drvfw::ProcessorReply &r) {
                drvfw::ParseKeyValueList(TextParam(c.params, L"signal"), c.params);
                SystemRects systems;
                const PROC_RESULT read = Systems(systems);
                // A restore sends nothing: it keeps the layout as it was.
                if (!restore && ProcResultStatus(read) != 0)
                    return status(r, read);
                return status(r, m_windows.OpenWnd(c.params, systems, restore));
            };
        };
        m_table[L"OPENWINDOW"] = open(false);
        m_table[L"RESTOREWINDOW"] = open(true);
        m_table[L"MOVEWINDOW"] = [this, status](auto &c, auto &r) {
            SystemRects systems;
            const PROC_RESULT read = Systems(systems);
            if (ProcResultStatus(read) != 0)
                return status(r, read);
            return status(r, m_windows.MoveWnd(c.params, systems));
        };
        m_table[L"CLOSEWINDOW"] = [this, status](auto &c, auto &r) { return status(r, m_windows.CloseWnd(c.params)); };
        m_table[L"CLOSEALLWINDOW"] = [this, status](auto &c, auto &r) {
            return status(r, m_windows.CloseAllWnd(c.params));
        };
        m_table[L"SETWINDOWOPTION"] = [this, status](auto &c, auto &r) {
            return status(r, m_windows.SetWndOption(c.params));
        };
        // The protocol has no read of a window's parameters: the answer says
        // so with the driver's part, whose texts the client has.
        m_table[L"GETWINDOWPROPERTY"] = [](auto &, drvfw::ProcessorReply &r) {
            r.status.status = kNothing;
            return kNothing;
        };
        m_table[L"GETWINDOWPROPERTYXML"] = [this](auto &c, drvfw::ProcessorReply &r) {
            PROPERTY_DESCRIPTION description;
            PROC_RESULT result;
            {
                // The window's description is read from the device.
                std::lock_guard q(m_queryLock);
                result = m_windows.GetWndPropertyXml(c.params, description);
            }
            r.text = drvfw::WriteXmlUi(description);
            r.status.status = result;
            return result;
        };
        m_table[L"ENUMONLINESYSTEM"] = [this](auto &c, auto &r) { return EnumOnlineSystem(c, r); };
        m_table[L"GETDEVICEABILITY"] = [this](auto &c, auto &r) { return GetDeviceAbility(c, r); };
        // Queries the driver's exports answer themselves without a command:
        // never sent, and an empty answer is the whole answer of a query.
        m_table[L"GETOPTIONSUPPORT"] = [](auto &, auto &) { return kOk; };
        // The protocol has no read of single options: nothing is asked, and
        // the answer says so instead of success.
        m_table[L"GETDEVICEOPTION"] = [](auto &, drvfw::ProcessorReply &r) {
            r.status.status = MakeDriverResult(kProcStatusNotSupported);
            return MakeDriverResult(kProcStatusNotSupported);
        };
        m_table[L"GETDEVICEALLOPTION"] = [this](auto &c, auto &r) { return GetDeviceAllOption(c, r); };
        m_table[L"CMD_STR_GETDEVICEOPTIONXML"] = [this](auto &, drvfw::ProcessorReply &r) {
            PROPERTY_DESCRIPTION description;
            const PROC_RESULT result = DescribeTestPatterns(description);
            r.text = drvfw::WriteXmlUi(description);
            r.status.status = result;
            return result;
        };
        m_table[L"SETDEVICEOPTION"] = [this](auto &c, auto &r) { return SetDeviceOption(c, r); };
        if (!kP300) {
            m_cards = std::make_unique<CDecoderCards>([this](DeviceAbility &ability) {
                drvfw::ProcessorReply reply;
                const PROC_RESULT result = QueryAbility(reply);
                ability = std::move(reply.ability);
                return result;
            });
            m_table[L"SET_MORE"] = [this](auto &c, auto &) { return m_cards->SetMore(c.params); };
        }
    }

    ~OrvProcessor() override
    {
        Disconnect();
        m_cards.reset();
    }

    PROC_RESULT Execute(drvfw::ProcessorCommand &command, drvfw::ProcessorReply &reply) override
    {
        return drvfw::RunCommandTable(m_table, command, reply);
    }

    PROC_RESULT Connect(const std::wstring &host, uint16_t port, const std::wstring &, const std::wstring &,
                        const PROC_OPTION_LIST &) override
    {
        const std::string narrow = shared::UTF16ToAnsi(host);
        std::shared_ptr<COrvTcpClient> client;
        {
            std::lock_guard l(m_lock);
            if (narrow == m_host && port == m_port)
                return kOk;
            if (narrow.empty())
                return MakeDriverResult(kStatusErrReply);
            if (!m_client || m_client->State() == 2) {
                m_client = std::make_shared<COrvTcpClient>();
                m_client->SetFamily300(kP300);
            }
            client = m_client;
            m_host = narrow;
            m_port = port;
        }
        if (!kP300)
            client->SetName(GetKey());
        // Every link-up (this connect's, or a reconnect after the processor
        // was unreachable) marks the layout and the decoder cards for a
        // refresh before the next window command: windows are placed at the
        // output system's offset whenever the processor came up.
        std::weak_ptr<std::atomic<bool>> stale = m_layoutStale;
        client->SetLinkUpHook([stale] {
            if (auto s = stale.lock())
                s->store(true);
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectBoundMs);
        if (port != 0)
            client->Connect(narrow, port);
        m_windows.SetLink(std::make_shared<TextWindowLink>(kFamily, client));
        if (m_cards)
            m_cards->SetLink(client);
        if (client->WaitOnline(kLinkWaitMs)) {
            const PROC_RESULT layout = RefreshLayout(client, deadline);
            if (ProcResultStatus(layout) == 0)
                return kOk;
            // Connected but not answering: reported, and read again on the
            // next window command.
            DRVFW_LOG_ERROR(L"{0} at {1}:{2} connected but does not answer.", ModelName(), host, port);
            return layout;
        }
        DRVFW_LOG_ERROR(L"{0} at {1}:{2}: connection failed.", ModelName(), host, port);
        return MakeDriverResult(kStatusNotSent);
    }

    PROC_RESULT Disconnect() override
    {
        std::shared_ptr<COrvTcpClient> client;
        {
            std::lock_guard l(m_lock);
            m_host.clear();
            m_port = 0;
            client.swap(m_client);
        }
        if (client)
            client->Close();
        if (m_cards)
            m_cards->SetLink(nullptr);
        m_windows.SetLink(nullptr);
        return kOk;
    }

    bool IsConnected(const std::wstring &host, uint16_t port) override
    {
        std::lock_guard l(m_lock);
        return m_client && shared::UTF16ToAnsi(host) == m_host && port == m_port;
    }

    bool IsOnline() override
    {
        auto c = Client();
        return c && c->IsOnline();
    }

    // The model keeps no batch of its own: the link gathers a batch's writes
    // on its thread (OrvTcpClient), and the framework's end of the batch
    // answers their failures.
    PROC_RESULT BeginBatch() override { return kOk; }
    PROC_RESULT EndBatch() override { return kOk; }

private:
    std::shared_ptr<COrvTcpClient> Client()
    {
        std::lock_guard l(m_lock);
        return m_client;
    }
    // The layout a window command places by. When the link came up since it
    // was read, it is read now, within kStaleReadBoundMs so that the window's
    // request is answered before the client stops waiting for it. A
    // processor that does not answer that read holds the connection and says
    // nothing: the window command is refused with the time-out instead of
    // being sent into the silence and answered done (window commands get no
    // reply).
    PROC_RESULT Systems(SystemRects &out)
    {
        PROC_RESULT result = kOk;
        if (m_layoutStale->load()) {
            if (auto client = Client(); client && client->IsOnline())
                result = RefreshLayout(client,
                                       std::chrono::steady_clock::now() + std::chrono::milliseconds(kStaleReadBoundMs));
        }
        std::lock_guard l(m_lock);
        out = m_systems;
        return ProcResultStatus(result) == kStatusTimeout ? result : kOk;
    }

    // Reads the output layout (systems' positions) and builds the decoder
    // cards' clients; every reply wait ends by `deadline`. A failure leaves
    // the layout marked for another read.
    PROC_RESULT RefreshLayout(const std::shared_ptr<COrvTcpClient> &client,
                              std::chrono::steady_clock::time_point deadline)
    {
        m_layoutStale->store(false);
        OutputLayout layout;
        PROC_RESULT result;
        {
            std::lock_guard q(m_queryLock);
            client->SetReplyDeadline(deadline);
            result = client->QueryOutputLayout(layout);
            client->ClearReplyDeadline();
        }
        if (ProcResultStatus(result) == kStatusTimeout) {
            m_layoutStale->store(true);
            return result;
        }
        {
            std::lock_guard l(m_lock);
            m_systems = layout;
        }
        // The cards' lock comes before the query lock, never after.
        if (m_cards)
            m_cards->CreateIpcTcpClients();
        return kOk;
    }

    PROC_RESULT EnumOnlineSystem(drvfw::ProcessorCommand &, drvfw::ProcessorReply &reply)
    {
        auto client = Client();
        if (!client)
            return kNothing;
        if (kP300 && !client->IsOnline()) {
            reply.status.status = kNothing;
            return kNothing;
        }
        std::lock_guard q(m_queryLock);
        OutputLayout layout;
        const PROC_RESULT result = client->GetOutputLayout(layout);
        if (!layout.empty()) {
            AppendOnlineSystems(layout, reply.systems);
            reply.status.status = result;
        }
        return result;
    }

    PROC_RESULT GetDeviceAbility(drvfw::ProcessorCommand &, drvfw::ProcessorReply &reply)
    {
        return QueryAbility(reply);
    }

    // The input cards, output cards and version into the reply's ability.
    PROC_RESULT QueryAbility(drvfw::ProcessorReply &reply)
    {
        PROC_RESULT result = kNothing;
        auto client = Client();
        if (!client) {
            reply.status.status = result;
            return result;
        }
        if (!client->IsOnline()) {
            if (!kP300)
                DRVFW_LOG_INFO(std::wstring(kOfflineLine));
            reply.status.status = result;
            return result;
        }
        std::lock_guard q(m_queryLock);
        client->BeginReply();
        result = client->SendText(kP300 ? "<pvinf>" : "<vinf>");
        if (ProcResultStatus(result) == 0)
            result = client->ParseInputCards(reply.ability.inputs);
        client->BeginReply();
        result = client->SendText(kP300 ? "<pvonf>" : "<vonf>");
        if (ProcResultStatus(result) == 0)
            result = client->ParseOutputCards(reply.ability.outputs);
        client->BeginReply();
        result = client->SendText(kP300 ? "<preid,0,0>" : "<reid,0,0>");
        if (ProcResultStatus(result) == 0)
            result = client->ParseVersion(reply.ability.version);
        reply.status.status = result;
        return result;
    }

    // The test patterns as options. Grid count and red always show 1 and 255.
    PROC_RESULT DescribeTestPatterns(PROPERTY_DESCRIPTION &description)
    {
        std::lock_guard l(m_lock);
        drvfw::DescribeTestPatterns(m_options, description);
        return kOk;
    }

    // The status and version pages of a processor: what the protocol can
    // tell of it. Status: its software version and its input and output
    // cards; version: its system id and software version. Every read is
    // waited for, all of them within kOptionReadBoundMs (below the client's
    // wait for the page); the first that fails ends the page with its
    // failure and words, and nothing of the page is answered.
    PROC_RESULT GetDeviceAllOption(drvfw::ProcessorCommand &command, drvfw::ProcessorReply &reply)
    {
        auto client = Client();
        if (!client || !client->IsOnline()) {
            if (client)
                DRVFW_LOG_INFO(std::wstring(kOfflineLine));
            reply.status.status = kNothing;
            reply.status.reason = L"The processor is not connected";
            return kNothing;
        }
        if (command.params.count(L"Brightnesspct"))
            return MakeDriverResult(0x80000002u);
        const std::wstring kind = TextParam(command.params, L"OptionType");
        if (kind != L"Version" && kind != L"Status")
            return kOk;
        PROC_OPTION_LIST rows;
        std::wstring step;
        PROC_RESULT result = kOk;
        {
            std::lock_guard q(m_queryLock);
            client->SetReplyDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(kOptionReadBoundMs));
            const auto ask = [&](const char *text, const wchar_t *what, auto parse) {
                if (ProcResultStatus(result) != 0)
                    return;
                step = what;
                client->BeginReply();
                result = client->SendText(text);
                if (ProcResultStatus(result) == 0)
                    result = parse();
            };
            std::wstring version;
            if (kind == L"Version") {
                drvfw::TextCommandList list;
                kFamily.Reid(list);
                step = L"system id";
                result = client->SendCmdListWithReply(list);
                if (ProcResultStatus(result) == 0) {
                    std::wstring identity;
                    ReadVersionReply(list.front(), identity);
                    rows.push_back(DEVICE_OPTION_VALUE{L"SysId", identity, L"", L"", L"", L""});
                }
            } else {
                std::list<CARD_INFO> inputs, outputs;
                ask(kP300 ? "<pvinf>" : "<vinf>", L"input cards", [&] { return client->ParseInputCards(inputs); });
                ask(kP300 ? "<pvonf>" : "<vonf>", L"output cards", [&] { return client->ParseOutputCards(outputs); });
                rows.push_back(DEVICE_OPTION_VALUE{L"InputCards", std::to_wstring(inputs.size()), L"", L"", L"", L""});
                rows.push_back(DEVICE_OPTION_VALUE{L"OutputCards", std::to_wstring(outputs.size()), L"", L"", L"", L""});
            }
            ask(kP300 ? "<preid,0,0>" : "<reid,0,0>", L"software version",
                [&] { return client->ParseVersion(version); });
            rows.push_back(DEVICE_OPTION_VALUE{L"Version", version, L"", L"", L"", L""});
            client->ClearReplyDeadline();
        }
        reply.status.status = result;
        if (ProcResultStatus(result) != 0) {
            reply.status.reason = ReadFailureWords(step, result);
            DRVFW_LOG_INFO(L"{0}", reply.status.reason);
            return result;
        }
        reply.options.splice(reply.options.end(), rows);
        return kOk;
    }

    // Why a read of the status or version pages failed, in the words the
    // client shows: a whole sentence, with its stop.
    static std::wstring ReadFailureWords(const std::wstring &step, PROC_RESULT result)
    {
        const std::uint32_t status = ProcResultStatus(result);
        if (status == kStatusTimeout)
            return L"The processor did not answer the read of its " + step + L" within " +
                   std::to_wstring(kOptionReadBoundMs / 1000) + L" s.";
        if (status == kStatusErrReply)
            return L"The processor answered the read of its " + step + L" with a malformed reply.";
        return L"The read of the processor's " + step + L" could not be sent (status " + std::to_wstring(status) +
               L").";
    }

    PROC_RESULT SetDeviceOption(drvfw::ProcessorCommand &command, drvfw::ProcessorReply &reply)
    {
        auto client = Client();
        if (!client || (kP300 && !client->IsOnline())) {
            if (client)
                DRVFW_LOG_INFO(std::wstring(kOfflineLine));
            reply.status.status = kNothing;
            return kNothing;
        }
        if (!TextParam(command.params, L"Brightnesspct").empty()) {
            reply.status.status = MakeDriverResult(0x80000002u);
            return reply.status.status;
        }
        drvfw::TextCommandList list;
        kFamily.Tmod(command.params, list);
        const PROC_RESULT result = client->SendCmdList(list, false);
        reply.status.status = result;
        if (ProcResultStatus(result) == 0) {
            std::lock_guard l(m_lock);
            for (const auto &[k, v] : command.params)
                m_options[k] = v;
        }
        // A command the link could not take is a failure.
        return result;
    }

    drvfw::CommandTable m_table;
    std::mutex m_lock;      // host, port, client, system rectangles, options
    std::mutex m_queryLock; // one reply wait at a time on the client
    std::string m_host;
    uint16_t m_port = 0;
    std::shared_ptr<COrvTcpClient> m_client;
    SystemRects m_systems;
    std::map<std::wstring, std::wstring> m_options;
    // Set by the link's link-up hook (a network thread), cleared by a read.
    std::shared_ptr<std::atomic<bool>> m_layoutStale = std::make_shared<std::atomic<bool>>(false);
    WndMgr m_windows{WndRules{kP300, false}};
    // The 600 family's decoder cards; none in the 300 family.
    std::unique_ptr<CDecoderCards> m_cards;
};

drvfw::ProcessorCreator<OrvProcessor> g_creator(kP300 ? L"ORV 300T" : L"ORV 600T");

} // namespace

} // namespace orv
