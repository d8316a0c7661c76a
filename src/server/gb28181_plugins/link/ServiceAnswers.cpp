// The GB28181 service's answers as the links read them (see
// ServiceAnswers.h).
#include "ServiceAnswers.h"

#include "GbLog.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gblink {

// ---------------------------------------------------------------------------
// Frames and bodies
// ---------------------------------------------------------------------------

namespace {

constexpr std::size_t kFrameHeaderBytes = 36;

std::uint32_t Word(const std::uint8_t *frame, int w)
{
    const std::uint8_t *p = frame + 4 * w;
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

ServiceAnswer Unreadable(const std::wstring &why)
{
    GB_LOG_ERROR(L"GB28181 link: an answer of the GB28181 service could not be read: {0}", why);
    return {kAnswerUnreadable, L"the GB28181 service's answer could not be read (" + why + L")"};
}

} // namespace

std::wstring NoAnswerReason(std::chrono::milliseconds wait)
{
    const auto seconds = (wait.count() + 999) / 1000;
    return L"the GB28181 service did not answer within " + std::to_wstring(seconds) + L" s";
}

long CutAnswerFrames(const std::uint8_t *data, std::size_t size, std::uint32_t maxBody,
                     const std::function<void(AnswerFrame &&)> &onFrame)
{
    std::size_t at = 0;
    while (size - at >= kFrameHeaderBytes) {
        const std::uint8_t *frame = data + at;
        const std::uint32_t length = Word(frame, 8);
        if (length > maxBody) {
            GB_LOG_ERROR(L"GB28181 link: the service announced an answer of {0} bytes, over the {1} a link reads; "
                         L"the connection is closed",
                         length, maxBody);
            return -1;
        }
        if (size - at - kFrameHeaderBytes < length)
            break; // the rest of the frame comes with the next bytes
        AnswerFrame f;
        f.number = Word(frame, 1);
        f.command = Word(frame, 2);
        f.body.reserve(length / 2);
        const std::uint8_t *b = frame + kFrameHeaderBytes;
        for (std::uint32_t i = 0; i + 1 < length; i += 2)
            f.body.push_back(static_cast<char16_t>(b[i] | (b[i + 1] << 8)));
        at += kFrameHeaderBytes + length;
        onFrame(std::move(f));
    }
    return static_cast<long>(at);
}

ServiceAnswer ReadServiceAnswer(std::u16string_view body)
{
    if (body.empty())
        return Unreadable(L"it has no body");
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(body.data(), body.size() * sizeof(char16_t), pugi::parse_default, pugi::encoding_utf16_le);
    if (!parsed)
        return Unreadable(L"not XML: " + std::wstring(pugi::as_wide(parsed.description())));
    const pugi::xml_node response = doc.child("response");
    if (!response)
        return Unreadable(L"it is no \"response\"");
    const pugi::xml_node status = response.child("status");
    const std::string text = status.text().get();
    if (!status || text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
        return Unreadable(L"its status \"" + std::wstring(pugi::as_wide(text.substr(0, 24))) +
                          L"\" is no decimal number");
    ServiceAnswer answer;
    errno = 0;
    answer.status = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE)
        return Unreadable(L"its status is out of range");
    if (answer.Succeeded())
        return answer;
    answer.reason = pugi::as_wide(response.child("record").child("errorinfo").text().get());
    if (answer.reason.empty()) {
        char hex[24];
        std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(answer.status));
        answer.reason = L"the GB28181 service refused the request (status " + std::wstring(hex, hex + std::strlen(hex)) +
                        L") without a reason";
    } else {
        answer.reason = L"the GB28181 service answered: " + answer.reason;
    }
    return answer;
}

// ---------------------------------------------------------------------------
// Waiting requests
// ---------------------------------------------------------------------------

void CAnswerTable::Expect(std::uint32_t number, std::uint32_t command, const void *connection, Handler handler,
                          Clock::time_point deadline)
{
    std::lock_guard lk(m_lock);
    Entry &e = m_entries[number];
    e = Entry{};
    e.command = command;
    e.connection = connection;
    e.handler = std::move(handler);
    e.deadline = deadline;
}

void CAnswerTable::Forget(std::uint32_t number)
{
    std::lock_guard lk(m_lock);
    m_entries.erase(number);
}

ServiceAnswer CAnswerTable::Await(std::uint32_t number, Clock::time_point deadline, std::chrono::milliseconds wait)
{
    std::unique_lock lk(m_lock);
    m_answered.wait_until(lk, deadline, [&] {
        auto it = m_entries.find(number);
        return it == m_entries.end() || it->second.answer.has_value();
    });
    auto it = m_entries.find(number);
    ServiceAnswer answer{kAnswerTimedOut, NoAnswerReason(wait)};
    if (it != m_entries.end()) {
        if (it->second.answer)
            answer = std::move(*it->second.answer);
        m_entries.erase(it);
    }
    return answer;
}

bool CAnswerTable::Deliver(const void *connection, const AnswerFrame &frame)
{
    Handler handler;
    ServiceAnswer answer;
    {
        std::lock_guard lk(m_lock);
        auto it = m_entries.find(frame.number);
        if (it == m_entries.end() || it->second.answer || it->second.command != frame.command ||
            it->second.connection != connection)
            return false;
        answer = ReadServiceAnswer(frame.body);
        if (it->second.handler) {
            handler = std::move(it->second.handler);
            m_entries.erase(it);
        } else {
            it->second.answer = answer;
        }
    }
    if (handler)
        handler(answer);
    else
        m_answered.notify_all();
    return true;
}

void CAnswerTable::FailSentOn(const void *connection, const std::wstring &why)
{
    std::vector<Handler> handlers;
    {
        std::lock_guard lk(m_lock);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            Entry &e = it->second;
            if (e.connection != connection || e.answer) {
                ++it;
                continue;
            }
            if (e.handler) {
                handlers.push_back(std::move(e.handler));
                it = m_entries.erase(it);
            } else {
                e.answer = ServiceAnswer{kAnswerConnectionLost, why};
                ++it;
            }
        }
    }
    m_answered.notify_all();
    for (const auto &h : handlers)
        h(ServiceAnswer{kAnswerConnectionLost, why});
}

void CAnswerTable::ExpireOverdue(Clock::time_point now, std::chrono::milliseconds wait)
{
    std::vector<Handler> handlers;
    {
        std::lock_guard lk(m_lock);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it->second.handler && it->second.deadline <= now) {
                handlers.push_back(std::move(it->second.handler));
                it = m_entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto &h : handlers)
        h(ServiceAnswer{kAnswerTimedOut, NoAnswerReason(wait)});
}

std::size_t CAnswerTable::Waiting() const
{
    std::lock_guard lk(m_lock);
    return m_entries.size();
}

} // namespace gblink
