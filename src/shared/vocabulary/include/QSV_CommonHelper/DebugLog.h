// The debug-log interface: a channel for diagnostic text apart from the
// regular log. The master implements it (console log, agent) and hands an
// agent to the libraries it links through its export CreateDebugLog; a
// library that receives one owns it and deletes it through this interface.
// The base class is the silent log: every operation does nothing.
#pragma once

#include <platform/export.h>

#include <cstddef>
#include <memory>
#include <sstream>

namespace qsv {

// A holder owning a heap string stream; a log that keeps it takes it out.
template <class Stream> struct StreamHolder {
    std::unique_ptr<Stream> stream;
};
using WStreamHolder = StreamHolder<std::wostringstream>;
using AStreamHolder = StreamHolder<std::ostringstream>;

// The virtual operations keep this order: the master and the libraries
// share one table of them.
class PLEXA_API CDebugLog {
public:
    virtual ~CDebugLog();
    virtual bool IsEnable() { return false; }
    virtual void LogStreamW(WStreamHolder &) {}
    virtual void LogStreamA(AStreamHolder &) {}
    virtual void LogRangeW(const wchar_t *, const wchar_t *) {}
    virtual void LogRangeA(const char *, const char *) {}
    virtual void LogTextW(const wchar_t *) {}
    virtual void LogTextA(const char *) {}
    virtual void LogFormatNW(size_t, const wchar_t *, ...) {}
    virtual void LogFormatNA(size_t, const char *, ...) {}
    virtual void LogFormatW(const wchar_t *, ...) {}
    virtual void LogFormatA(const char *, ...) {}
};

} // namespace qsv
