// Replies, arguments and pending calls of the page functions.
#include "PageCalls.h"

#include <QCL_CommonHelper/StringUtil.h>

#include <json/json.h>

#include <cstdio>

namespace plexaweb {

std::string ReplyText(const std::wstring &result)
{
    const std::string utf8 = shared::UTF16ToUTF8(result);
    std::string out = "{\"message\": \"";
    out.reserve(utf8.size() + 16);
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += ch;
            }
        }
    }
    out += "\"}";
    return out;
}

PageArgs::PageArgs(const std::string &json)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    Json::Value value;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(json.data(), json.data() + json.size(), &value, &errors) || !value.isObject() ||
        value.size() == 0)
        return;
    for (const std::string &name : value.getMemberNames()) {
        const Json::Value &member = value[name];
        if (member.isString())
            m_members[name] = shared::UTF8ToUTF16(member.asString());
    }
}

std::optional<std::wstring> PageArgs::Member(const char *name) const
{
    const auto it = m_members.find(name);
    if (it == m_members.end())
        return std::nullopt;
    return it->second;
}

PendingCalls::Insert PendingCalls::Add(const std::wstring &key, PendingCall call)
{
    if (key.empty())
        return Insert::EmptyKey;
    std::lock_guard<std::mutex> g(m_lock);
    return m_calls.emplace(key, std::move(call)).second ? Insert::Added : Insert::Busy;
}

bool PendingCalls::Take(const std::wstring &key, PendingCall &out)
{
    std::lock_guard<std::mutex> g(m_lock);
    const auto it = m_calls.find(key);
    if (it == m_calls.end())
        return false;
    out = std::move(it->second);
    m_calls.erase(it);
    return true;
}

void PendingCalls::DropAll()
{
    std::map<std::wstring, PendingCall> dropped;
    {
        std::lock_guard<std::mutex> g(m_lock);
        dropped.swap(m_calls);
    }
    // The reply functions are released here, outside the lock, uncalled.
}

size_t PendingCalls::Size() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_calls.size();
}

} // namespace plexaweb
