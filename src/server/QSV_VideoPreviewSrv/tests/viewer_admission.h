// A viewer admitted on a connection as the command port admits one after a
// valid session ticket, with a master double that lets him see every id but
// those named hidden (a ticket the double does not know: `known` false).
#pragma once

#include "VPS_TransmitMgr.h"

#include <atomic>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pvtest {

inline const std::wstring kViewerTicket(32, L'a');

// The master's answer about a ticket: the viewer's login, or none.
inline vps::TicketAnswer ViewerAnswer(bool valid)
{
    vps::TicketAnswer answer;
    answer.valid = valid;
    answer.name = L"viewer";
    answer.oid = L"RT_USER.viewer";
    return answer;
}

// A master that knows the viewer's ticket until his login ends, counting
// the questions. The checker holds the state: a check may still run while
// the server ends, after the test's locals.
struct EndingLogin {
    std::atomic<int> asked{0};
    std::atomic<bool> ended{false};
};

inline vps::TicketChecker EndingLoginChecker(std::shared_ptr<EndingLogin> state)
{
    return [state](const std::wstring &ticket, const std::vector<std::wstring> &) {
        ++state->asked;
        return ViewerAnswer(!state->ended && ticket == kViewerTicket);
    };
}

// Answers a checker holds back until the test is done: it waits on Held();
// leaving the scope lets every held answer go.
class HeldAnswers {
public:
    HeldAnswers() = default;
    HeldAnswers(const HeldAnswers &) = delete;
    HeldAnswers &operator=(const HeldAnswers &) = delete;
    ~HeldAnswers() { release_.set_value(); }
    std::shared_future<void> Held() const { return held_; }

private:
    std::promise<void> release_;
    std::shared_future<void> held_ = release_.get_future().share();
};

inline void AdmitViewer(vps::CTransmitMgr &mgr, vps::CRemoteClient *connection, std::set<std::wstring> hidden = {})
{
    mgr.SetTicketChecker([hidden](const std::wstring &ticket, const std::vector<std::wstring> &ids) {
        vps::TicketAnswer answer;
        answer.valid = ticket == kViewerTicket;
        answer.name = L"viewer";
        answer.oid = L"RT_USER.viewer";
        for (const std::wstring &id : ids)
            answer.visible[id] = !hidden.count(id);
        return answer;
    });
    if (connection)
        connection->Admit(
            std::make_shared<const vps::ViewerIdentity>(vps::ViewerIdentity{kViewerTicket, L"viewer", L"RT_USER.viewer"}));
}

} // namespace pvtest
