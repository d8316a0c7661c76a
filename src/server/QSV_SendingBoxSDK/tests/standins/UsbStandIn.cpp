// Stand-ins of the two vendor libraries of USB LED controllers, for the
// tests of the USB manager: every function of the driver library (or, built
// with USB_STATE_LIBRARY, the one of the connection-state library) with
// answers the test scripts, a log of the calls made and a count of calls
// that overlapped. Built with
// LACK_SAVE_PARAM_ALL, the driver lacks one function.
//
// The test reaches the scripting functions (UsbStandIn_*) by opening the
// same file the manager loaded.
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::mutex g_mu;
std::map<std::string, double> g_answers;
std::string g_log;

// Calls in progress, and how often one began while another was running (a
// vendor library is not made for calls from two threads at once). Each call
// stays "inside" for the scripted "hold_ms" so that overlaps show.
std::atomic<int> g_inside{0};
std::atomic<int> g_overlaps{0};
std::atomic<int> g_holdMs{0};

struct Inside {
    Inside()
    {
        if (++g_inside > 1)
            ++g_overlaps;
        if (const int ms = g_holdMs.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    ~Inside() { --g_inside; }
};

double Answer(const char *name, double fallback)
{
    std::lock_guard lock(g_mu);
    auto it = g_answers.find(name);
    return it == g_answers.end() ? fallback : it->second;
}

void Log(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char *format, ...)
{
    char line[256];
    const Inside inside;
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::lock_guard lock(g_mu);
    g_log += line;
    g_log += '\n';
}
} // namespace


STANDIN_EXPORT void UsbStandIn_Set(const char *name, double value)
{
    std::lock_guard lock(g_mu);
    g_answers[name] = value;
}

STANDIN_EXPORT void UsbStandIn_Reset()
{
    std::lock_guard lock(g_mu);
    g_answers.clear();
    g_log.clear();
    g_overlaps = 0;
    g_holdMs = 0;
}

STANDIN_EXPORT void UsbStandIn_Hold(int ms) { g_holdMs = ms; }
STANDIN_EXPORT int UsbStandIn_Overlaps() { return g_overlaps.load(); }

// The log so far, one call a line; the length it needs.
STANDIN_EXPORT int UsbStandIn_Log(char *out, int size)
{
    std::lock_guard lock(g_mu);
    if (out && size > 0) {
        std::strncpy(out, g_log.c_str(), static_cast<std::size_t>(size - 1));
        out[size - 1] = 0;
    }
    return static_cast<int>(g_log.size()) + 1;
}

#ifdef USB_STATE_LIBRARY

STANDIN_EXPORT bool LED_IsUsbConnected()
{
    Log("LED_IsUsbConnected()");
    return Answer("LED_IsUsbConnected", 1) != 0;
}

#else

#define BOOL_FN0(name)                                                                                               \
    STANDIN_EXPORT bool name()                                                                                         \
    {                                                                                                                  \
        Log(#name "()");                                                                                               \
        return Answer(#name, 1) != 0;                                                                                  \
    }
#define INT_FN0(name)                                                                                                \
    STANDIN_EXPORT int name()                                                                                          \
    {                                                                                                                  \
        Log(#name "()");                                                                                               \
        return static_cast<int>(Answer(#name, 1));                                                                     \
    }
#define INT_FN1(name)                                                                                                \
    STANDIN_EXPORT int name(int a)                                                                                     \
    {                                                                                                                  \
        Log(#name "(%d)", a);                                                                                          \
        return static_cast<int>(Answer(#name, 1));                                                                     \
    }

BOOL_FN0(LED_Init)
BOOL_FN0(LED_Clean)
INT_FN0(LED_GetSendCardCount)
INT_FN1(LED_GetNetPortCount)
STANDIN_EXPORT int LED_GetRcvCardCount(int a, int b)
{
    Log("LED_GetRcvCardCount(%d,%d)", a, b);
    return static_cast<int>(Answer("LED_GetRcvCardCount", 1));
}
INT_FN0(LED_GetRcvCardAllCount)
INT_FN1(LED_GetInputType)
INT_FN1(LED_GetSignalWidth)
INT_FN1(LED_GetSignalHeight)
STANDIN_EXPORT bool LED_SetBrightColorTempAll(float b, int t)
{
    Log("LED_SetBrightColorTempAll(%.2f,%d)", b, t);
    return Answer("LED_SetBrightColorTempAll", 1) != 0;
}
STANDIN_EXPORT bool LED_SetBrightColorTempSingle(int card, float b, int t)
{
    Log("LED_SetBrightColorTempSingle(%d,%.2f,%d)", card, b, t);
    return Answer("LED_SetBrightColorTempSingle", 1) != 0;
}
STANDIN_EXPORT bool LED_SetInputTypeSingleSC(int a, int b)
{
    Log("LED_SetInputTypeSingleSC(%d,%d)", a, b);
    return Answer("LED_SetInputTypeSingleSC", 1) != 0;
}
STANDIN_EXPORT bool LED_SetInputType(int a)
{
    Log("LED_SetInputType(%d)", a);
    return Answer("LED_SetInputType", 1) != 0;
}
STANDIN_EXPORT bool LED_SetOutputEnable(bool on)
{
    Log("LED_SetOutputEnable(%d)", on ? 1 : 0);
    return Answer("LED_SetOutputEnable", 1) != 0;
}
STANDIN_EXPORT bool LED_SetTestingMode(int a, int b)
{
    Log("LED_SetTestingMode(%d,%d)", a, b);
    return Answer("LED_SetTestingMode", 1) != 0;
}
STANDIN_EXPORT bool LED_SetTestingModeAll(int a)
{
    Log("LED_SetTestingModeAll(%d)", a);
    return Answer("LED_SetTestingModeAll", 1) != 0;
}
STANDIN_EXPORT bool LED_SetCalibStateSingleSC(int a, bool on)
{
    Log("LED_SetCalibStateSingleSC(%d,%d)", a, on ? 1 : 0);
    return Answer("LED_SetCalibStateSingleSC", 1) != 0;
}
STANDIN_EXPORT bool LED_SetCalibrationStateFull(bool on)
{
    Log("LED_SetCalibrationStateFull(%d)", on ? 1 : 0);
    return Answer("LED_SetCalibrationStateFull", 1) != 0;
}
STANDIN_EXPORT bool LED_SaveParam(int card, float b, int t)
{
    Log("LED_SaveParam(%d,%.2f,%d)", card, b, t);
    return Answer("LED_SaveParam", 1) != 0;
}
#ifndef LACK_SAVE_PARAM_ALL
STANDIN_EXPORT bool LED_SaveParamAll()
{
    Log("LED_SaveParamAll()");
    return true;
}
#endif
STANDIN_EXPORT bool LED_GetRealTimeBright(int card, float *b)
{
    Log("LED_GetRealTimeBright(%d)", card);
    *b = static_cast<float>(Answer("LED_GetRealTimeBright.value", 0.5));
    return Answer("LED_GetRealTimeBright", 1) != 0;
}

#endif
