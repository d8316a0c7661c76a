// The page functions' plumbing, without a window: the reply text, the
// argument reader and the table of calls waiting for the dialog's thread.
//
// Reply: {"message": "<text>"} with the result text written as a JSON string
// (quote, backslash and control characters escaped, everything else as it
// is, in UTF-8), character for character as the page expects it.
// Arguments: a JSON object of string members, read with jsoncpp; a text that
// is no JSON, an empty object or a member that is missing or no string
// reads as missing.
// Pending calls: one per key (a second call under a key still pending is
// refused), written by the bridge's threads and taken by the dialog's, under
// one mutex held only to insert or take an entry.
#pragma once

#include <QCL_SoftwareUI/CefJSBridge.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace plexaweb {

using Reply = cef_client::CefJSBridge::ReplyFunction;

std::string ReplyText(const std::wstring &result);
// The error flag's answers for a call the dialog cannot take.
inline const char *kBusyReply = R"({"message": "busy"})";
inline const char *kInvalidReply = R"({"message": "invalid arguments"})";

class PageArgs {
public:
    explicit PageArgs(const std::string &json);
    // The member's text, or nothing when the call lacks it.
    std::optional<std::wstring> Member(const char *name) const;
    // The member's text, empty when missing.
    std::wstring Text(const char *name) const { return Member(name).value_or(std::wstring()); }

private:
    std::map<std::string, std::wstring> m_members;
};

struct PendingCall {
    Reply reply;
    std::wstring text;
};

class PendingCalls {
public:
    enum class Insert { Added, EmptyKey, Busy };
    Insert Add(const std::wstring &key, PendingCall call);
    // Takes the key's entry out; false when there is none.
    bool Take(const std::wstring &key, PendingCall &out);
    // Releases every waiting reply function without calling it.
    void DropAll();
    size_t Size() const;

private:
    mutable std::mutex m_lock;
    std::map<std::wstring, PendingCall> m_calls;
};

} // namespace plexaweb
