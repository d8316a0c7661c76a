// CDriverManager (see DriverManager.h).
#include <QSV_DriverFramework/CommandBuilders.h>
#include <QSV_DriverFramework/DriverManager.h>
#include <QSV_DriverFramework/ThreadBatch.h>

#include <QCL_CommonHelper/StringUtil.h>

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <thread>

namespace drvfw {

namespace {

std::mutex g_instanceLock;
std::shared_ptr<CDriverManager> g_instance;

constexpr PROC_RESULT kOk = MakeDriverResult(kProcStatusOk);
constexpr PROC_RESULT kNoProcessor = MakeDriverResult(kProcStatusNoProcessor);
constexpr PROC_RESULT kNotSupported = MakeDriverResult(kProcStatusNotSupported);

bool EqualsNoCase(const std::wstring &a, const std::wstring &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

} // namespace

std::wstring OnlineSystemCacheKey(const std::wstring &model, const std::wstring &host)
{
    std::wstring key = model + L"-" + host;
    for (wchar_t &c : key) {
        c = static_cast<wchar_t>(std::towlower(c));
        if (std::wstring_view(L"/\\*:?<>| ").find(c) != std::wstring_view::npos)
            c = L'.';
    }
    return key;
}

std::shared_ptr<CDriverManager> CDriverManager::GetInstance()
{
    std::lock_guard l(g_instanceLock);
    if (!g_instance)
        g_instance = std::make_shared<CDriverManager>();
    return g_instance;
}

void CDriverManager::Destroy()
{
    std::shared_ptr<CDriverManager> old;
    {
        std::lock_guard l(g_instanceLock);
        old.swap(g_instance);
    }
}

CDriverManager::CDriverManager() = default;

CDriverManager::~CDriverManager()
{
    std::map<std::wstring, Entry> processors;
    {
        std::unique_lock lock(m_lock);
        processors.swap(m_processors);
    }
    for (auto &[key, entry] : processors)
        entry.processor->Disconnect();
}

void CDriverManager::SetCallbacks(AllocDriverWndID alloc, OnProcessorSdkMsg onMessage)
{
    std::unique_lock lock(m_lock);
    m_alloc = alloc;
    m_onMessage = onMessage;
}

PROC_RESULT CDriverManager::Connect(const std::wstring &key, const ConnectionString &connection)
{
    Entry entry;
    Entry replaced;
    {
        std::unique_lock lock(m_lock);
        auto it = m_processors.find(key);
        if (it != m_processors.end() && it->second.model == connection.model) {
            entry = it->second;
        } else {
            // A key that now names another model (the master edited the
            // processor) gets a processor of that model; the old one goes
            // once its running commands are over.
            std::unique_ptr<CProcessorBase> created = Factory::Create(connection.model);
            if (!created)
                return kNotSupported;
            entry.processor = std::move(created);
            entry.model = connection.model;
            if (it != m_processors.end()) {
                replaced = it->second;
                it->second = entry;
            } else {
                m_processors.emplace(key, entry);
            }
        }
        PROC_PARAM_MAP options = connection.options;
        for (auto it2 = options.begin(); it2 != options.end(); ++it2)
            if (EqualsNoCase(it2->first, L"SysId")) {
                entry.processor->SetSysId(it2->second);
                options.erase(it2);
                break;
            }
        entry.processor->SetKey(key);
        entry.processor->SetOptions(options);
    }
    if (replaced.processor) {
        std::lock_guard connecting(*replaced.connectLock);
        replaced.processor->Disconnect();
    }
    // Outside the table lock: a connect may take seconds.
    std::lock_guard connecting(*entry.connectLock);
    if (entry.processor->IsConnected(connection.host, connection.port))
        return kOk;
    return entry.processor->Connect(connection.host, connection.port, connection.userName, connection.password,
                                    connection.pairs);
}

PROC_RESULT CDriverManager::Disconnect(const std::wstring &key)
{
    Entry entry;
    {
        std::shared_lock lock(m_lock);
        auto it = m_processors.find(key);
        if (it == m_processors.end())
            return kNoProcessor;
        entry = it->second;
    }
    // The processor stays registered: later commands still reach it (the
    // model answers them as a disconnected processor, or logs in again on
    // its own), and a later connect of the key reuses it.
    std::lock_guard connecting(*entry.connectLock);
    entry.processor->Disconnect();
    return kOk;
}

std::vector<std::shared_ptr<CProcessorBase>> CDriverManager::All() const
{
    std::vector<std::shared_ptr<CProcessorBase>> all;
    std::shared_lock lock(m_lock);
    for (auto &[key, entry] : m_processors)
        all.push_back(entry.processor);
    return all;
}

namespace {
thread_local int t_batchDepth = 0;
thread_local std::vector<void (*)()> t_batchEnds;
thread_local PROC_RESULT t_batchFailure = kOk;

void RunBatchEnds()
{
    // A flush may send, and a send made now goes out at once.
    std::vector<void (*)()> ends;
    ends.swap(t_batchEnds);
    for (auto *flush : ends)
        flush();
}
} // namespace

bool InThreadBatch() { return t_batchDepth > 0; }

void AtThreadBatchEnd(void (*flush)())
{
    if (!flush)
        return;
    if (t_batchDepth == 0) {
        flush();
        return;
    }
    if (std::find(t_batchEnds.begin(), t_batchEnds.end(), flush) == t_batchEnds.end())
        t_batchEnds.push_back(flush);
}

void NoteBatchFailure(PROC_RESULT failure)
{
    if (ProcResultStatus(t_batchFailure) == 0)
        t_batchFailure = failure;
}

PROC_RESULT CDriverManager::BeginBatch()
{
    if (t_batchDepth++ == 0)
        t_batchFailure = kOk;
    for (auto &p : All())
        p->BeginBatch();
    return kOk;
}

// The first failure answers: a processor's own end, or a write of what the
// thread gathered, made when its outermost batch ends.
PROC_RESULT CDriverManager::EndBatch()
{
    PROC_RESULT answer = kOk;
    for (auto &p : All()) {
        const PROC_RESULT r = p->EndBatch();
        if (ProcResultStatus(answer) == 0 && ProcResultStatus(r) != 0)
            answer = r;
    }
    // An end without its begin changes nothing.
    if (t_batchDepth > 0 && --t_batchDepth == 0) {
        RunBatchEnds();
        if (ProcResultStatus(answer) == 0)
            answer = t_batchFailure;
        t_batchFailure = kOk;
    }
    return answer;
}

PROC_RESULT CDriverManager::EnumModel(std::list<std::wstring> &models)
{
    for (const std::wstring &m : Factory::Models())
        models.push_back(m);
    return kOk;
}

std::shared_ptr<CProcessorBase> CDriverManager::Find(const std::wstring &key) const
{
    std::shared_lock lock(m_lock);
    auto it = m_processors.find(key);
    return it == m_processors.end() ? nullptr : it->second.processor;
}

bool CDriverManager::IsOnline(const std::wstring &key)
{
    auto p = Find(key);
    return p && p->IsOnline();
}

PROC_RESULT CDriverManager::GetOptionSupported(const std::wstring &key, std::list<std::wstring> &names)
{
    if (!Find(key))
        return kNoProcessor;
    names.push_back(L"optionsup1");
    names.push_back(L"optionsup2");
    names.push_back(L"optionsup3");
    return kOk;
}

PROC_RESULT CDriverManager::EnumOnlineSystem(const ConnectionString &connection, std::list<PRO_ONLINESYS> &systems,
                                             int waitAfterConnectMs)
{
    ProcessorCommand command;
    command.kind = 1;
    command.names.push_back(L"ENUMONLINESYSTEM");
    std::vector<std::wstring> pieces;
    shared::StringSplit(connection.host, L".", pieces);
    if (pieces.size() == 4) {
        SetParam(command.params, L"SysDevId", pieces[2]);
        SetParam(command.params, L"MotherBoard", L"true");
        SetParam(command.params, L"SlotId", L"9");
    }
    SetParam(command.params, L"SysId", connection.host);

    const std::wstring key = OnlineSystemCacheKey(connection.model, connection.host);
    // A processor the master connected under this key is reused and kept
    // when it is connected to the very address and port asked about; one
    // made for the query is dropped after it. The key names no port: a
    // processor of the same model on another port of the host is another
    // device, whose link a query must not move.
    Entry entry;
    {
        std::shared_lock lock(m_lock);
        if (auto it = m_processors.find(key); it != m_processors.end() && it->second.processor &&
                                              it->second.processor->IsConnected(connection.host, connection.port))
            entry = it->second;
    }
    const bool made = !entry.processor;
    if (made) {
        entry.processor = Factory::Create(connection.model);
        if (!entry.processor)
            return kNotSupported;
    }
    CProcessorBase *processor = entry.processor.get();
    // One connect per processor at a time, as for DllConnectDevice.
    std::lock_guard connecting(*entry.connectLock);
    PROC_RESULT result = made ? kNotSupported : kOk;
    try {
        if (!processor->IsConnected(connection.host, connection.port)) {
            result = processor->Connect(connection.host, connection.port, connection.userName, connection.password, {});
            std::this_thread::sleep_for(std::chrono::milliseconds(waitAfterConnectMs));
        }
        if (ProcResultStatus(result) == 0) {
            ProcessorReply reply;
            result = processor->Execute(command, reply);
            systems = reply.systems;
        }
    } catch (...) {}
    if (made)
        processor->Disconnect();
    return result;
}

PROC_RESULT CDriverManager::Run(const std::wstring &key, OpStatTree *detail,
                                const std::function<void(CProcessorBase &, ProcessorCommand &)> &build,
                                const std::function<void(ProcessorReply &, PROC_RESULT)> &copyBack,
                                const std::function<void(ProcessorReply &)> &prepare)
{
    std::shared_ptr<CProcessorBase> processor = Find(key);
    if (!processor) {
        if (detail)
            detail->status = kNoProcessor;
        return kNoProcessor;
    }
    ProcessorCommand command;
    build(*processor, command);
    ProcessorReply reply;
    if (prepare)
        prepare(reply);
    const PROC_RESULT result = processor->Execute(command, reply);
    if (copyBack)
        copyBack(reply, result);
    return result;
}

} // namespace drvfw
