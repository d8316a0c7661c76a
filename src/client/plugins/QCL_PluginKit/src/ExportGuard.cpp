// The export guard's log line (see ExportGuard.h).
#include <QCL_PluginKit/ExportGuard.h>

#include <QCL_CommonHelper/LogHelper.h>

#include <string>

namespace pluginkit {

void LogExportFailure(const wchar_t *name, const char *what) noexcept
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

} // namespace pluginkit
