// CProcessorBase: the abstract processor model every framework driver
// implements, and the factory that makes a model by name. A driver registers
// its model with one static ProcessorCreator<Model> object.
#pragma once

#include <QSV_DriverFramework/DriverRecords.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace drvfw {

class CProcessorBase {
public:
    virtual ~CProcessorBase();

    // Runs the command's names in order through the model's command table,
    // stops at the first non-zero status and returns the last handler's
    // result; a command none of whose names the model knows answers
    // {0x80000000, 0x20001}. May be called from several threads at once.
    virtual PROC_RESULT Execute(ProcessorCommand &command, ProcessorReply &reply) = 0;
    virtual PROC_RESULT Connect(const std::wstring &host, uint16_t port, const std::wstring &userName,
                                const std::wstring &password, const PROC_OPTION_LIST &pairs) = 0;
    virtual PROC_RESULT Disconnect() = 0;
    // True when already connected to exactly this host and port.
    virtual bool IsConnected(const std::wstring &host, uint16_t port) = 0;
    virtual bool IsOnline() = 0;
    virtual PROC_RESULT BeginBatch() = 0;
    virtual PROC_RESULT EndBatch() = 0;

    std::wstring GetKey() const;
    void SetKey(const std::wstring &key);
    std::wstring GetSysId() const;
    void SetSysId(const std::wstring &sysId);
    // The main board's address; nothing fills it yet.
    std::wstring GetMainBoard() const;
    void SetMainBoard(const std::wstring &address);
    PROC_PARAM_MAP GetOptions() const;
    void SetOptions(const PROC_PARAM_MAP &options);

private:
    mutable std::mutex m_lock;
    std::wstring m_key;
    std::wstring m_sysId;
    std::wstring m_mainBoard;
    PROC_PARAM_MAP m_options;
};

// A model's command table: command name -> handler.
using CommandHandler = std::function<PROC_RESULT(ProcessorCommand &, ProcessorReply &)>;
using CommandTable = std::map<std::wstring, CommandHandler>;

// Runs the command's names in order, each alone in `command.names`; names
// without a handler are skipped; stops at the first non-zero status. A
// command none of whose names has a handler answers {0x80000000, 0x20001}.
PROC_RESULT RunCommandTable(const CommandTable &table, ProcessorCommand &command, ProcessorReply &reply);

// Model name (exact) -> creator.
class Factory {
public:
    using Creator = std::function<std::unique_ptr<CProcessorBase>()>;
    static void Register(const std::wstring &model, Creator creator);
    // Null for a name nobody registered.
    static std::unique_ptr<CProcessorBase> Create(const std::wstring &model);
    // The registered model names, in name order.
    static std::list<std::wstring> Models();
};

template <class Model> struct ProcessorCreator {
    explicit ProcessorCreator(const std::wstring &model)
    {
        Factory::Register(model, [] { return std::make_unique<Model>(); });
    }
};

} // namespace drvfw
