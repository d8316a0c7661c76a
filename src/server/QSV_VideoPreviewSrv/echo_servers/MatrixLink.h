// The matrix query of the 600-series echo server: one UDP client of the
// first matrix the master knows, the 23-byte query "(1,2,3,4,5,6,7,8,1,D,O)"
// and its reply of eleven fields, fk being the matrix input shown on output
// k + 1. Replies are taken only from the matrix's own address and port, up to
// their first zero byte.
#pragma once

#include <QSV_NetworkHelper/UdpClient.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace echo {

inline constexpr char kMatrixQuery[] = "(1,2,3,4,5,6,7,8,1,D,O)";

// The routing map of a reply text (output 1..8 -> input), or none when the
// text is not "(" eleven fields ")" with numbers first in the first eight.
std::optional<std::map<int, int>> ParseMatrixReply(const std::string &text);

class orvUdpClient : public CUdpClient {
public:
    // Sends the query (clearing the reply event first).
    bool SendQuery();
    // Waits at most waitMs for a reply; the event stays set until the next
    // query, so later waits give the same reply at once.
    bool WaitReply(std::string &text, int waitMs);
    // Where replies must come from (the address the link was opened to).
    void SetExpectedSender(const std::string &ip, int port);

protected:
    void OnDatagram(const std::uint8_t *bytes, std::size_t count) override;
    void OnDatagramFrom(const std::uint8_t *bytes, std::size_t count, const std::string &ip, int port) override;

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::string m_reply;
    bool m_replied = false;
    std::string m_expectedIp;
    int m_expectedPort = 0;
};

} // namespace echo
