// The option that chooses the debug log (see debug_log.h).
#pragma once

#include "debug_log.h"
#include "sys_options.h"

#include <functional>
#include <memory>
#include <string>

namespace qsv {

// The option "DEBUG": choices "DEBUG_NONE" and "DEBUG_CONSOLE"; any other
// text is refused with 0x1012.
class CDebugLogOpt : public CComboxOption {
public:
    // consoleSink: passed to console logs it builds (tests capture output).
    explicit CDebugLogOpt(std::function<void(const std::wstring &)> consoleSink = {});
    TVKRESULT ApplyValue(const std::wstring &text) override;

private:
    std::function<void(const std::wstring &)> m_sink;
};

// Builds "DEBUG" and registers it with the option manager.
std::shared_ptr<CDebugLogOpt> RegisterDebugLogOption();

} // namespace qsv
