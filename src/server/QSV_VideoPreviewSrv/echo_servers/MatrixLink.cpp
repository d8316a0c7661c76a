// The matrix query link (see MatrixLink.h).
#include "MatrixLink.h"

#include <QCL_CommonHelper/StringUtil.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <vector>

namespace echo {

// Turns the matrix's text reply into a routing map and runs the query and reply exchange behind
// it. SendQuery clears the reply event and sends, the receive callbacks store the text and set the
// event, and WaitReply hands the text out, so a query has to come before a wait. The reply, its
// event and the expected sender share one lock. Parsing stands apart and touches no link state.
std::optional<std::map<int, int>> ParseMatrixReply(const std::string &text)
{
    if (text.size() < 2 || text.front() != '(' || text.back() != ')')
        return std::nullopt;
    std::vector<std::string> fields;
    shared::StringSplit(text.substr(1, text.size() - 2), ",", fields);
    if (fields.size() != 11)
        return std::nullopt;
    std::map<int, int> map;
    for (int k = 1; k <= 8; ++k) {
        // As std::stoi: leading blanks and a sign, digits up to the first other character.
        const std::string &f = fields[static_cast<std::size_t>(k - 1)];
        std::size_t i = 0;
        while (i < f.size() && (f[i] == ' ' || f[i] == '\t' || f[i] == '\r' || f[i] == '\n'))
            ++i;
        bool negative = false;
        if (i < f.size() && (f[i] == '-' || f[i] == '+'))
            negative = f[i++] == '-';
        if (i >= f.size() || f[i] < '0' || f[i] > '9')
            return std::nullopt;
        long long v = 0;
        for (; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i) {
            v = v * 10 + (f[i] - '0');
            // Checked after each digit, so v cannot overflow; 2147483648 is refused even behind a
            // minus sign.
            if (v > INT_MAX)
                return std::nullopt;
        }
        map[k] = static_cast<int>(negative ? -v : v);
    }
    return map;
}

bool orvUdpClient::SendQuery()
{
    std::lock_guard g(m_lock);
    // Cleared before sending and under the lock, so the answer to this query cannot be wiped out
    // by the reset.
    m_replied = false;
    return Send(kMatrixQuery, sizeof kMatrixQuery - 1);
}

bool orvUdpClient::WaitReply(std::string &text, int waitMs)
{
    std::unique_lock g(m_lock);
    // The predicate covers a reply that came before the wait began, as well as spurious wakeups.
    if (!m_cv.wait_for(g, std::chrono::milliseconds(waitMs), [&] { return m_replied; }))
        return false;
    text = m_reply;
    return true;
}

void orvUdpClient::SetExpectedSender(const std::string &ip, int port)
{
    std::lock_guard g(m_lock);
    m_expectedIp = ip;
    m_expectedPort = port;
}

void orvUdpClient::OnDatagram(const std::uint8_t *bytes, std::size_t count)
{
    const void *zero = std::memchr(bytes, 0, count);
    const std::size_t n = zero ? static_cast<std::size_t>(static_cast<const std::uint8_t *>(zero) - bytes) : count;
    std::lock_guard g(m_lock);
    m_reply.assign(reinterpret_cast<const char *>(bytes), n);
    m_replied = true;
    m_cv.notify_all();
}

void orvUdpClient::OnDatagramFrom(const std::uint8_t *bytes, std::size_t count, const std::string &ip, int port)
{
    {
        // Only the matrix may say which picture a viewer sees.
        std::lock_guard g(m_lock);
        // The lock is released before OnDatagram, which takes the same non-recursive mutex.
        if (ip != m_expectedIp || port != m_expectedPort)
            return;
    }
    OnDatagram(bytes, count);
}

} // namespace echo
