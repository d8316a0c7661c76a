// Log lines of the GB28181 plug-ins: everything they report goes to the
// process's LogHelper (never to the host's standard output), tagged with
// the function that wrote it.
#pragma once

#include <QCL_CommonHelper/LogHelper.h>

#define GB_LOG_DEBUG(...) LogHelper::GetInstance()->Debug(GB_LOG_FN, __LINE__, __VA_ARGS__)
#define GB_LOG_INFO(...) LogHelper::GetInstance()->Info(GB_LOG_FN, __LINE__, __VA_ARGS__)
#define GB_LOG_WARN(...) LogHelper::GetInstance()->Warn(GB_LOG_FN, __LINE__, __VA_ARGS__)
#define GB_LOG_ERROR(...) LogHelper::GetInstance()->Error(GB_LOG_FN, __LINE__, __VA_ARGS__)
#define GB_LOG_WIDEN2(x) L##x
#define GB_LOG_WIDEN(x) GB_LOG_WIDEN2(x)
#define GB_LOG_FN GB_LOG_WIDEN(__FILE_NAME__)
