// The system option "Resource-Match-Mode": how name searches match. Its
// choices map to the match mode the resource-database plug-ins receive:
// "begin-match" 2, "within-match" 3, "end-match" 4 (letter case ignored),
// any other text 1 (whole name). Every text is accepted and stored.
//
// Built on the host's option classes (sys_options.h, sys_opt_mgr.h of the
// service folder): only code of the service itself includes this header.
#pragma once

#include "sys_options.h"

#include <atomic>
#include <memory>

namespace qsv {

class CResMatchMode final : public CComboxOption {
public:
    // The option with its three choices, its value loaded from the option
    // store (default "begin-match").
    CResMatchMode();
    TVKRESULT ApplyValue(const std::wstring &text) override;
    // Read by search requests without a lock.
    int GetMatchMode() const { return m_mode.load(std::memory_order_relaxed); }

    // Creates the option and registers it with the system-option manager
    // (the request dispatcher's start-up).
    static std::shared_ptr<CResMatchMode> CreateAndRegister();

private:
    std::atomic<int> m_mode{1};
};

} // namespace qsv
