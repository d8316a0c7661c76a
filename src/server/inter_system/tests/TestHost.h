// The test host of the link: the four host functions in the master's forms
// (exported by the test program), counting their calls, with a window-id
// pool of its own. A test program that links TestHost.cpp without
// TestHostWndIds.cpp is a host lacking "InterGenerateExternalWndID".
#pragma once

#include <QSV_ResourceRecords/MessageRecords.h>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace hosttest {

struct HostLog {
    std::vector<std::shared_ptr<TVKMSG>> messages;
    std::vector<int> generated;
    std::vector<int> released;
    std::vector<std::wstring> signalReleases;
};

void ResetHost();
// The pool behind the host's "InterGenerateExternalWndID" (1000, 1001, ...).
int NextWndId();
HostLog Snapshot();
// Waits until the predicate holds on the log (checked at every host call).
bool WaitHost(const std::function<bool(const HostLog &)> &pred,
              std::chrono::milliseconds t = std::chrono::seconds(15));
// Messages of one code, in order.
template <class M> std::vector<std::shared_ptr<M>> MessagesOf(const HostLog &log, int code)
{
    std::vector<std::shared_ptr<M>> out;
    for (const auto &m : log.messages)
        if (m && m->code == code)
            if (auto p = std::dynamic_pointer_cast<M>(m))
                out.push_back(p);
    return out;
}

} // namespace hosttest
