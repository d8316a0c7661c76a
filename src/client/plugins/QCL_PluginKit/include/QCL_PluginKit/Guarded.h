// What every plug-in entry wraps its exports in: no exception crosses an
// export; a failure is logged with the export's name and answered with the
// export's failure value. dllStartPlugin answers 1 once started and 0 when
// starting failed, never success for a start that threw.
#pragma once

#include <QCL_CommonHelper/LogHelper.h>

#include <cstdint>
#include <exception>
#include <string>

namespace pluginkit {

// Logs "<name> failed" with the exception's text (null: not a std::exception).
inline void LogExportFailure(const wchar_t *name, const char *what) noexcept
{
    try {
        if (what)
            LogHelper::GetInstance()->Error(name, __LINE__, L"failed: {}", std::string(what));
        else
            LogHelper::GetInstance()->Error(name, __LINE__, L"failed");
    } catch (...) {
        // Nothing more can be told: the export still answers its failure.
    }
}

template <class F> auto Guarded(const wchar_t *name, F f, decltype(f()) failure) noexcept -> decltype(f())
{
    try {
        return f();
    } catch (const std::exception &e) {
        LogExportFailure(name, e.what());
    } catch (...) {
        LogExportFailure(name, nullptr);
    }
    return failure;
}

// dllStartPlugin: 1 when `start` returned, 0 when it threw.
template <class F> std::int32_t GuardStart(const wchar_t *name, F start) noexcept
{
    return Guarded(
        name,
        [&start] {
            start();
            return std::int32_t(1);
        },
        std::int32_t(0));
}

} // namespace pluginkit
