// The log-out listener and the user notifier.
#include "frame/SessionListeners.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/HostMessages.h>
#include <QCL_PlexaExplorerHelper/MessageDispatch.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/OnlineUser.h>

#include <QString>

namespace explorer {

namespace {

// Turns two outside signals, a log-out event and the deletion of a user record, into one quit
// message for the frame. Both callbacks go to the single CSessionListeners object: they ask
// IsSessionUser whether the name is the session's, then call PostQuit. Start and Stop bracket the
// posting, and the frame pointer, user name and started flag are shared under one mutex.
CUserResourceNotifier g_userNotifier;

void OnUserLogout(MONITOR_EVENT *record, void *)
{
    // The size is compared before the cast, so a record of another size is dropped and not read as
    // USER_EVENT_DATA.
    if (!record || !record->in || record->inSize != static_cast<std::int32_t>(sizeof(USER_EVENT_DATA)))
        return;
    const auto *data = static_cast<const USER_EVENT_DATA *>(record->in);
    if (!data->user)
        return;
    CSessionListeners &l = CSessionListeners::Instance();
    if (l.IsSessionUser(data->user->name))
        l.PostQuit(data->reason);
}

} // namespace

CSessionListeners &CSessionListeners::Instance()
{
    static CSessionListeners listeners;
    return listeners;
}

void CSessionListeners::Start(QWidget *frame, const std::wstring &user)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_frame = frame;
        m_user = user;
        // A second Start still replaces the frame and the user, but must not register the
        // listeners again.
        if (m_started)
            return;
        m_started = true;
    }
    RegisterMonitorEvent(&EVENT_USER_LOGOUT, nullptr, &OnUserLogout, nullptr);
    RegisterLocalResourceINotifier(&g_userNotifier);
}

void CSessionListeners::Stop()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_started)
            return;
        m_started = false;
        // From here on nothing is posted, whatever a listener still runs.
        m_frame = nullptr;
    }
    // The lock is released by now: removal waits for calls in progress, and these may need m_lock
    // to finish.
    RemoveMonitorEvent(&EVENT_USER_LOGOUT, &OnUserLogout);
    UnRegisterLocalResourceINotifier(&g_userNotifier);
}

void CSessionListeners::SetUser(const std::wstring &user)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_user = user;
}

bool CSessionListeners::IsSessionUser(const std::wstring &name)
{
    std::lock_guard<std::mutex> g(m_lock);
    // While no user is set nothing matches, not even an empty name.
    return !m_user.empty() &&
           QString::fromStdWString(name).compare(QString::fromStdWString(m_user), Qt::CaseInsensitive) == 0;
}

void CSessionListeners::PostQuit(long reason)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (m_frame)
        ui::PostMessage(m_frame, explorer_msg::WM_USER_QUIT, 0, reason);
}

void CUserResourceNotifier::OnDelete(const std::wstring &, const std::shared_ptr<TVK_RESOURCE> &record)
{
    CSessionListeners &l = CSessionListeners::Instance();
    if (record && l.IsSessionUser(record->name))
        l.PostQuit(explorer_msg::kQuitUserDeleted);
}

TVK_RES_TYPE CUserResourceNotifier::GetResourceType() { return RT_USER; }

} // namespace explorer
