// The minimal framework model (see fake_model.h).
#include "fake_model.h"

#include <QSV_DriverFramework/DriverLog.h>

#include <platform/export.h>

#include <atomic>

namespace {

constexpr PROC_RESULT kFakeOk = MakeDriverResult(0);

// The shared log has its own lock and m_lock guards one object's connection. Each method leaves
// its log block before taking m_lock, so the two are never held together and need no order.
class FakeFrameworkModel : public drvfw::CProcessorBase {
public:
    // Every recognised name adds to the same reply: two of them list the parameters twice, and the
    // status keeps the last one's action. A command with no names, or with ENUMWINDOWS alone,
    // answers not supported and leaves the reply untouched, but is still logged.
    PROC_RESULT Execute(drvfw::ProcessorCommand &command, drvfw::ProcessorReply &reply) override
    {
        {
            std::lock_guard l(TheFakeModelLog().lock);
            TheFakeModelLog().commands.push_back(command);
        }
        PROC_RESULT result = MakeDriverResult(kProcStatusNotSupported);
        for (const std::wstring &name : command.names) {
            if (name == L"ENUMWINDOWS")
                continue;
            result = kFakeOk;
            for (const auto &[k, v] : command.params)
                reply.options.push_back(DEVICE_OPTION_VALUE{
                    k,
                    v,
                    L"",
                    L"",
                    L"",
                    L"",
                });
            reply.status.action = name;
            reply.status.status = kFakeOk;
            if (name == L"ENUMONLINESYSTEM") {
                PRO_ONLINESYS sys;
                sys.sysid = command.params[L"SysId"];
                sys.row = sys.column = 1;
                reply.systems.push_back(sys);
            } else if (name == L"GETDEVICEABILITY") {
                CARD_INFO card;
                card.slot = 3;
                reply.ability.inputs.push_back(card);
            } else if (name.find(L"XML") != std::wstring::npos) {
                reply.text = L"<xml_ui/>";
            }
        }
        return result;
    }

    // Attempts are counted before the host is looked at, so a refused one counts too. The refusal
    // returns before the fields are touched, so an earlier connection stays as it was.
    PROC_RESULT Connect(const std::wstring &host, uint16_t port, const std::wstring &, const std::wstring &,
                        const PROC_OPTION_LIST &) override
    {
        {
            std::lock_guard l(TheFakeModelLog().lock);
            ++TheFakeModelLog().connects;
        }
        if (host == L"unreachable")
            return MakeDriverResult(kProcStatusNotConnected);
        std::lock_guard l(m_lock);
        m_host = host;
        m_port = port;
        m_connected = true;
        // Only model://host: the connection string carries the login.
        DRVFW_LOG_INFO(L"connected {0}", L"FAKE FRAMEWORK://" + host);
        return kFakeOk;
    }

    PROC_RESULT Disconnect() override
    {
        {
            std::lock_guard l(TheFakeModelLog().lock);
            ++TheFakeModelLog().disconnects;
        }
        std::lock_guard l(m_lock);
        m_connected = false;
        return kFakeOk;
    }

    bool IsConnected(const std::wstring &host, uint16_t port) override
    {
        std::lock_guard l(m_lock);
        // The host and port outlive Disconnect, so m_connected has to be tested as well.
        return m_connected && host == m_host && port == m_port;
    }

    bool IsOnline() override
    {
        std::lock_guard l(m_lock);
        return m_connected;
    }

    PROC_RESULT BeginBatch() override { return kFakeOk; }
    PROC_RESULT EndBatch() override { return kFakeOk; }

private:
    std::mutex m_lock;
    std::wstring m_host;
    uint16_t m_port = 0;
    bool m_connected = false;
};

// Globals of one source file are built in order, so this object exists before g_loadLine writes
// its line.
drvfw::ProcessorCreator<FakeFrameworkModel> g_creator(L"FAKE FRAMEWORK");

// One line at load, so a host's test can see the driver's lines reach its log.
struct LoadLine {
    LoadLine() { DRVFW_LOG_INFO(L"processor model registered: {0}", std::wstring(L"FAKE FRAMEWORK")); }
} g_loadLine;

} // namespace

// The log is built on first use, so it is ready even for code that runs while globals are still
// being constructed.
FakeModelLog &TheFakeModelLog()
{
    static FakeModelLog log;
    return log;
}

// A test that loads the library looks this up by name to reach that copy's log; the log is static
// and must not be freed.
PLEXA_EXTERN_C FakeModelLog *FakeModel_Log() { return &TheFakeModelLog(); }
