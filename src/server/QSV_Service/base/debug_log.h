// The debug log: a process-wide channel for diagnostic text apart from the
// regular log. By default the current log discards everything; the option
// "DEBUG" = "DEBUG_CONSOLE" switches to a console log that prints the texts,
// unchanged and in order, on standard output from its own worker thread.
// Libraries loaded by the service get an agent (exported CreateDebugLog) that
// forwards to whatever log is current. The option itself is in
// options/debug_log_option.h.
#pragma once

#include "my_thread.h"

#include <chrono>

#include <QSV_CommonHelper/DebugLog.h>

#include <cstdarg>
#include <deque>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

namespace qsv {

// Prints queued texts on the wide standard output (or a sink given by tests).
class CConsoleDebugLog : public CDebugLog, public CMyThread {
public:
    // sink: where the composed text goes; standard output when empty.
    explicit CConsoleDebugLog(std::function<void(const std::wstring &)> sink = {});
    ~CConsoleDebugLog() override;

    bool IsEnable() override { return true; }
    void LogStreamW(WStreamHolder &h) override;
    void LogStreamA(AStreamHolder &h) override;
    void LogRangeW(const wchar_t *b, const wchar_t *e) override;
    void LogRangeA(const char *b, const char *e) override;
    void LogTextW(const wchar_t *t) override;
    void LogTextA(const char *t) override;
    void LogFormatNW(size_t n, const wchar_t *fmt, ...) override;
    void LogFormatNA(size_t n, const char *fmt, ...) override;
    void LogFormatW(const wchar_t *fmt, ...) override;
    void LogFormatA(const char *fmt, ...) override;

protected:
    void OnWake() override;

private:
    struct Entry {
        std::unique_ptr<std::ostringstream> narrow;
        std::unique_ptr<std::wostringstream> wide;
    };
    void Flush();
    void VFormatW(size_t n, const wchar_t *fmt, va_list ap);
    void VFormatA(size_t n, const char *fmt, va_list ap);

    std::function<void(const std::wstring &)> m_sink;
    std::mutex m_queueLock;
    std::deque<Entry> m_queue;
    bool m_hasThread = false;
};

// Forwards to the current log; its formatted operations do nothing.
class CDebugLogAgent : public CDebugLog {
public:
    bool IsEnable() override;
    void LogStreamW(WStreamHolder &h) override;
    void LogStreamA(AStreamHolder &h) override;
    void LogRangeW(const wchar_t *b, const wchar_t *e) override;
    void LogRangeA(const char *b, const char *e) override;
    void LogTextW(const wchar_t *t) override;
    void LogTextA(const char *t) override;
};

// The current log (may be empty before start-up and after the final release).
std::shared_ptr<CDebugLog> CurrentDebugLog();
void SetCurrentDebugLog(std::shared_ptr<CDebugLog> log);

// Appends " elapsed time=<seconds>s. " and the closing character when it ends.
class CElapsedTime {
public:
    CElapsedTime(std::wostream &os, wchar_t closing);
    ~CElapsedTime();

private:
    std::chrono::steady_clock::time_point m_start;
    std::wostream &m_os;
    wchar_t m_closing;
};

// A request or answer text as a trace may show it: the values of every
// password-carrying element or attribute ("password", "passwd", "pwd", and
// the extra-value pair whose key is one of them) replaced by "***". A text
// that is not well-formed XML is shown only when it names no password.
std::wstring MaskSecrets(std::wstring_view text);

} // namespace qsv
