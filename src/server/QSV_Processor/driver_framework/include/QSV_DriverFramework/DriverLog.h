// Logging of the framework and its models: LogHelper with "{0}" formats; the
// call site is appended as " [function(line:N)]". Nothing is logged while
// the host has not started LogHelper.
#pragma once

#include <QCL_CommonHelper/LogHelper.h>

namespace drvfw {
// The function name as wide text, valid until the next call on this thread.
const wchar_t *WideFunctionName(const char *name);
} // namespace drvfw

#define DRVFW_LOG_INFO(format, ...)                                                                                    \
    LogHelper::GetInstance()->Info(drvfw::WideFunctionName(__func__), __LINE__, format, ##__VA_ARGS__)
#define DRVFW_LOG_ERROR(format, ...)                                                                                   \
    LogHelper::GetInstance()->Error(drvfw::WideFunctionName(__func__), __LINE__, format, ##__VA_ARGS__)
