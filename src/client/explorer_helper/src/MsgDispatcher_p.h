// The table from message code to handler behind the pushed-message receiver.
#pragma once

#include <QCL_PlexaExplorerHelper/MessageDispatch.h>

#include <map>
#include <memory>

class CMsgDispatcherBase {
public:
    virtual ~CMsgDispatcherBase() = default;
    virtual void ClearHandlers() = 0;
    virtual void RegisterHandlers() = 0;
    virtual void Dispatch(std::shared_ptr<TVKMSG> *message) = 0;
};

class CMsgDispacher : public CMsgDispatcherBase {
public:
    using Handler = void (*)(CMsgDispacher &, const std::shared_ptr<TVKMSG> &);
    CMsgDispacher() = default;
    ~CMsgDispacher() override { ClearHandlers(); }
    void ClearHandlers() override { handlers_.clear(); }
    void RegisterHandlers() override;
    // Null records and codes without a handler are dropped.
    void Dispatch(std::shared_ptr<TVKMSG> *message) override;

private:
    std::map<std::int32_t, Handler> handlers_; // filled once, read without a lock
};

// Server logout reason to the client's (1→1, 2→4, 3→5, 4→6, 5→7, else 0).
std::int32_t MapLogoutReason(std::int32_t serverReason);
