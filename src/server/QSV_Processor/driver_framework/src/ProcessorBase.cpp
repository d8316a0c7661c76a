// CProcessorBase accessors, the model factory and the log helper.
#include <QSV_DriverFramework/DriverLog.h>
#include <QSV_DriverFramework/ProcessorBase.h>

#include <map>

namespace drvfw {

CProcessorBase::~CProcessorBase() = default;

std::wstring CProcessorBase::GetKey() const
{
    std::lock_guard l(m_lock);
    return m_key;
}
void CProcessorBase::SetKey(const std::wstring &key)
{
    std::lock_guard l(m_lock);
    m_key = key;
}
std::wstring CProcessorBase::GetSysId() const
{
    std::lock_guard l(m_lock);
    return m_sysId;
}
void CProcessorBase::SetSysId(const std::wstring &sysId)
{
    std::lock_guard l(m_lock);
    m_sysId = sysId;
}
std::wstring CProcessorBase::GetMainBoard() const
{
    std::lock_guard l(m_lock);
    return m_mainBoard;
}
void CProcessorBase::SetMainBoard(const std::wstring &address)
{
    std::lock_guard l(m_lock);
    m_mainBoard = address;
}
PROC_PARAM_MAP CProcessorBase::GetOptions() const
{
    std::lock_guard l(m_lock);
    return m_options;
}
void CProcessorBase::SetOptions(const PROC_PARAM_MAP &options)
{
    std::lock_guard l(m_lock);
    m_options = options;
}

namespace {
struct Registry {
    std::mutex lock;
    std::map<std::wstring, Factory::Creator> creators;
};
Registry &TheRegistry()
{
    static Registry r;
    return r;
}
} // namespace

void Factory::Register(const std::wstring &model, Creator creator)
{
    std::lock_guard l(TheRegistry().lock);
    TheRegistry().creators[model] = std::move(creator);
}

std::unique_ptr<CProcessorBase> Factory::Create(const std::wstring &model)
{
    Creator c;
    {
        std::lock_guard l(TheRegistry().lock);
        auto it = TheRegistry().creators.find(model);
        if (it == TheRegistry().creators.end())
            return nullptr;
        c = it->second;
    }
    return c();
}

std::list<std::wstring> Factory::Models()
{
    std::lock_guard l(TheRegistry().lock);
    std::list<std::wstring> names;
    for (const auto &[name, creator] : TheRegistry().creators)
        names.push_back(name);
    return names;
}

const wchar_t *WideFunctionName(const char *name)
{
    thread_local std::wstring text;
    text.assign(name, name + std::char_traits<char>::length(name));
    return text.c_str();
}

PROC_RESULT RunCommandTable(const CommandTable &table, ProcessorCommand &command, ProcessorReply &reply)
{
    PROC_RESULT result = MakeDriverResult(0x80000000u);
    const std::vector<std::wstring> names = command.names;
    bool ran = false;
    for (const auto &name : names) {
        command.names = {name};
        auto it = table.find(name);
        if (it == table.end())
            continue;
        ran = true;
        result = it->second(command, reply);
        if (ProcResultStatus(result) != 0)
            break;
    }
    // A command the model has no entry for did nothing: its record says so
    // too, as the callers that read only the record (a matrix hop's switch)
    // would otherwise read the untouched status 0 as done.
    if (!ran && ProcResultStatus(reply.status.status) == 0)
        reply.status.status = result;
    return result;
}

} // namespace drvfw
