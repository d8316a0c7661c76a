// The guard round a client plug-in's exports: no exception crosses into the
// host. A body that throws is logged under the export's name and the export
// answers its failure value; dllStartPlugin answers 1 once started and 0 when
// starting failed, never success for a start that threw.
#pragma once

#include <cstdint>
#include <exception>

namespace pluginkit {

// Logs "<name> failed" with the exception's text (null: not a std::exception).
void LogExportFailure(const wchar_t *name, const char *what) noexcept;

template <class F> auto GuardExport(const wchar_t *name, F f, decltype(f()) failure) noexcept -> decltype(f())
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
    return GuardExport(
        name,
        [&start] {
            start();
            return std::int32_t(1);
        },
        std::int32_t(0));
}

} // namespace pluginkit
