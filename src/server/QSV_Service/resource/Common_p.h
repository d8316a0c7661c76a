// Small helpers shared by the resource manager's source files.
#pragma once

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceMgr/LookupMemo.h>
#include <QSV_ResourceMgr/ResourceMgr.h>

#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/OnlineUser.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qsv::res {

inline wchar_t Lower(wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); }

inline bool EqualNoCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

inline bool StartsNoCase(std::wstring_view text, std::wstring_view prefix)
{
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

inline bool ContainsNoCase(std::wstring_view text, std::wstring_view part)
{
    if (part.empty())
        return true;
    for (size_t i = 0; i + part.size() <= text.size(); ++i)
        if (EqualNoCase(text.substr(i, part.size()), part))
            return true;
    return false;
}

inline bool LessNoCase(const std::wstring &a, const std::wstring &b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const wchar_t x = Lower(a[i]), y = Lower(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

inline bool IsInterSystemId(std::wstring_view id) { return StartsNoCase(id, INTER_SYSTEM_PREFIX); }
inline bool IsLastId(std::wstring_view id) { return ContainsNoCase(id, L"Last-"); }

constexpr TVKRESULT kOk = ResCode(kResOk);

// The database's view of a requester (null stays null).
const ResDBUser *ViewOf(const INNER_ONLINE_USER_RESOURCE *user);

// Replaces user records by copies without their password.
void StripSecretsInPlace(TVK_RESOURCE_LIST &list);
void StripSecretsInPlace(TVK_RESOURCE_PTR &record);

void LogLine(bool error, const std::string &text);

// Opened first thing by every change the manager makes: the lookups this
// thread has memoised, and those all threads share, are forgotten when the
// change begins and again when it ends, so nothing read before it or while
// it ran outlives it. A change of nothing the lookups share (the walls'
// window records) leaves the shared ones.
struct ChangeForgetsLookups {
    explicit ChangeForgetsLookups(bool shared = true) : m_shared(shared)
    {
        ResourceLookupMemo::Forget();
        if (m_shared)
            ResourceLookupMemo::ForgetShared();
    }
    ~ChangeForgetsLookups()
    {
        ResourceLookupMemo::Forget();
        if (m_shared)
            ResourceLookupMemo::ForgetShared();
    }
    ChangeForgetsLookups(const ChangeForgetsLookups &) = delete;
    ChangeForgetsLookups &operator=(const ChangeForgetsLookups &) = delete;

private:
    bool m_shared;
};

// Changes begun or ended so far (ResourceLookupMemo::ForgetShared counts
// them): an answer read while the count stood is shared while it stands.
std::uint64_t SharedLookupChanges();

// Answers the window operations of all threads share (LookupMemo.h), each
// kept with the count of changes it was read under. Bounded: a full table
// starts over.
template <class Question, class Answer> class SharedAnswers {
public:
    static constexpr size_t kMost = 4096;
    // The answer kept for `question` under the count `changes`.
    std::optional<Answer> Find(const Question &question, std::uint64_t changes)
    {
        std::lock_guard lock(m_lock);
        auto it = m_answers.find(question);
        if (it == m_answers.end() || it->second.first != changes)
            return std::nullopt;
        return it->second.second;
    }
    // Keeps an answer read after the count was `changes`, unless a change
    // began or ended since.
    void Keep(const Question &question, std::uint64_t changes, Answer answer)
    {
        if (SharedLookupChanges() != changes)
            return;
        std::lock_guard lock(m_lock);
        if (m_answers.size() >= kMost)
            m_answers.clear();
        m_answers.insert_or_assign(question, std::make_pair(changes, std::move(answer)));
    }

private:
    std::mutex m_lock;
    std::map<Question, std::pair<std::uint64_t, Answer>> m_answers;
};

// The walls' window records, which the service writes again after every
// window change and reads only when it starts.
inline bool OnlyWindowState(const TVK_RESOURCE_LIST &records)
{
    return !records.empty() && std::all_of(records.begin(), records.end(), [](const TVK_RESOURCE_PTR &r) {
        return r && r->type == RT_TEMP_WINDOWS;
    });
}

} // namespace qsv::res
