// What every plug-in entry wraps its exports in: no exception crosses an
// export; a failure is logged with the export's name and answered with the
// export's failure value.
#pragma once

#include <QCL_CommonHelper/LogHelper.h>

#include <exception>
#include <string>

namespace pluginkit {

template <class F> auto Guarded(const wchar_t *name, F f, decltype(f()) failure) noexcept -> decltype(f())
{
    try {
        return f();
    } catch (const std::exception &e) {
        LogHelper::GetInstance()->Error(name, __LINE__, L"failed: {}", std::string(e.what()));
    } catch (...) {
        LogHelper::GetInstance()->Error(name, __LINE__, L"failed");
    }
    return failure;
}

} // namespace pluginkit
