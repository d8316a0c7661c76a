// Small routines the field kinds, the command protocol and the driver share:
// text splitting, number reading, placeholder replacement, result lookup,
// code-page conversion, the reader/writer lock of the driver's shared records,
// and the recording of encoder URLs reported by a processor.
#pragma once

#include "PS_Status.h"

#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace psdk {

// The folder of the protocol descriptions: "ProcessorProtocol" beside the
// driver library (which is installed beside the master's executable); its
// "pyrn" subfolder holds the signal description files.
std::filesystem::path ProtocolFolder();

// Pieces of `text` between occurrences of `separator`, empty pieces dropped.
// An empty separator occurs nowhere.
void SplitText(const std::wstring &text, const std::wstring &separator, std::vector<std::wstring> &pieces);

// "0x"/"0X" + hex digits (text longer than two characters): unsigned, clamped
// to 0xFFFFFFFF, widened with zeros. Anything else: signed decimal (leading
// blanks and a sign allowed, stops at the first non-digit, clamped to the
// 64-bit range, no digits give 0).
std::int64_t ParseNumber64(const std::wstring &text);
// The low 32 bits of ParseNumber64.
std::int32_t ParseNumberText(const std::wstring &text);

// Replaces every occurrence of `what` (searching on after the inserted text).
void ReplaceAll(std::wstring &text, const std::wstring &what, const std::wstring &with);

// The value of the first result item of that name (exact comparison).
bool FindResultPair(const std::vector<ResultItem> &items, const std::wstring &name, std::wstring &value);

// Code pages of the engine: UTF-8 or the process-wide ANSI code page.
enum class CodePage { Ansi = 0, Utf8 = 1 };
// Bytes up to the first zero byte (or the end) as text; rejected input gives "".
std::wstring ToWideText(const char *bytes, std::size_t count, CodePage page);
std::string FromWideText(const std::wstring &text, CodePage page);

// Reader/writer lock of the driver's records and the protocol tables.
// std::shared_mutex on this system lets a new reader in while a writer waits,
// so a writer may wait while readers keep entering; the critical sections it
// guards are short. Neither re-entrant nor upgradable.
class SpinRWLock {
public:
    void LockExclusive() { mu_.lock(); }
    void UnlockExclusive() { mu_.unlock(); }
    void LockShared() { mu_.lock_shared(); }
    void UnlockShared() { mu_.unlock_shared(); }

private:
    std::shared_mutex mu_;
};

class SpinRWLockGuard {
public:
    SpinRWLockGuard(SpinRWLock &lock, bool exclusive) : lock_(lock), exclusive_(exclusive)
    {
        exclusive_ ? lock_.LockExclusive() : lock_.LockShared();
    }
    ~SpinRWLockGuard() { exclusive_ ? lock_.UnlockExclusive() : lock_.UnlockShared(); }
    SpinRWLockGuard(const SpinRWLockGuard &) = delete;
    SpinRWLockGuard &operator=(const SpinRWLockGuard &) = delete;

private:
    SpinRWLock &lock_;
    bool exclusive_;
};

// The driver's record of one processor, as far as the engine touches it.
struct ProcessorSignalEntry {
    std::wstring encoderId;                    // compared without regard to case
    std::int32_t signalOutput = 0;             // the output card's first signal output
    std::map<int, std::wstring> urlByProtocol; // protocol number 0..255 to URL
};
struct ProcessorRecord {
    std::wstring systemId;
    std::map<std::wstring, bool> ledOutputs;
    SpinRWLock lock; // taken exclusively while entries change
    // Output channel (unsigned decimal) to its encoder.
    std::map<std::wstring, ProcessorSignalEntry> signals;
    std::map<std::int32_t, std::int32_t> slotChannels; // input board slot to its channel count
    // Host to its service ports ("KopaPort", "DovaSharePort", "SignalPreviewPort", "WallEchoPort").
    std::map<std::wstring, std::map<std::wstring, std::wstring>> ports;
};

// Walks "DYRK_EncoderUrl"/"DYRK_EncoderProtol" couples of the result items and
// records each URL under its protocol number in the matching signal entries.
void RecordEncoderUrls(const std::vector<ResultItem> &items, const std::wstring &encoderId, ProcessorRecord *record);

// The pieces of `text` between the marks, empty pieces kept ("a..b" at "."
// gives three).
std::vector<std::wstring> SplitKeepingEmpty(const std::wstring &text, wchar_t mark);

// Case-insensitive equality of ASCII-range letters (the description's texts).
bool EqualsNoCase(const std::wstring &a, const std::wstring &b);
std::wstring ToUpperAscii(std::wstring text);

} // namespace psdk
