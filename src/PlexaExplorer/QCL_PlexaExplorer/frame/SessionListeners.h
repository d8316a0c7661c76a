// What tells the frame that the master ended the user's session: the
// EVENT_USER_LOGOUT listener (the master logged the user out, with a reason)
// and CUserResourceNotifier (the store lost the user's record: deleted).
// Both run on the client core's threads and only post WM_USER_QUIT to the
// frame; events about other users change nothing. Names compare without case.
#pragma once

#include <QCL_PlexaExplorerHelper/LocalResources.h>

#include <QPointer>
#include <QWidget>

#include <mutex>
#include <string>

namespace explorer {

class CSessionListeners {
public:
    static CSessionListeners &Instance();
    // Starts posting to `frame` about `user`; Stop withdraws both listeners
    // (waiting for calls in progress) before the frame goes. UI thread.
    void Start(QWidget *frame, const std::wstring &user);
    void Stop();
    // The user the listeners compare with (tests; Start sets it).
    void SetUser(const std::wstring &user);

    bool IsSessionUser(const std::wstring &name);
    void PostQuit(long reason);

private:
    CSessionListeners() = default;
    std::mutex m_lock;
    QWidget *m_frame = nullptr;
    std::wstring m_user;
    bool m_started = false;
};

// The store's listener of user records: a deleted record of the logged-in user.
class CUserResourceNotifier : public CIResourceNotifier {
public:
    void OnDelete(const std::wstring &groupId, const std::shared_ptr<TVK_RESOURCE> &record) override;
    void OnMove(const std::wstring &, const std::wstring &, const std::shared_ptr<TVK_RESOURCE> &) override {}
    void OnModify(const std::wstring &, const std::shared_ptr<TVK_RESOURCE> &) override {}
    void OnAdd(const std::wstring &, const std::shared_ptr<TVK_RESOURCE> &) override {}
    TVK_RES_TYPE GetResourceType() override;
};

} // namespace explorer
