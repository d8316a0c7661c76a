// The wall view manager's echo side: the echo switch, the player switch,
// the preview-window binding and the hand-over of echo pictures to the
// canvases (see ViewWallMgr.h and echo/EchoWorker.h).
#include "ViewWallMgr.h"

#include "WallEchoMgr.h"
#include "WallMessages.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QCL_LiveVideo/LiveVideo.h>

#include <QThread>

namespace wallview {

namespace {

bool OnGuiThread() { return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread(); }

std::wstring Param(const SIGNAL_PREVIEW_INFO &info, const wchar_t *key)
{
    const auto it = info.params.find(key);
    return it == info.params.end() ? std::wstring() : it->second;
}

} // namespace

void CViewWallMgr::StartEcho()
{
    if (!m_previewWindows)
        m_previewWindows = std::make_unique<CPreviewWindows>();
    if (!m_echo) {
        CEchoWorker::Hooks hooks;
        hooks.signalIds = [] {
            std::set<std::wstring> ids;
            const TVK_RES_TYPE type = RT_SIGNAL;
            TVK_RESOURCE_LIST list;
            std::wstring end;
            EnumResourceByTypeSTL(&type, list, false, 3000, end);
            for (const auto &r : list)
                if (r)
                    ids.insert(r->oid);
            return ids;
        };
        hooks.picturesReady = [this](const EchoBatch &batch) { PostEchoPictures(batch); };
        hooks.echoOff = [] { livevideo::CDecMgr::Instance().FreeAll(); };
        // The master's address as it stands (a dotted address: no code page).
        hooks.host = [] {
            LOGIN_INFO login;
            GetLoginInfo(&login);
            return shared::UTF16ToUTF8(login.host);
        };
        // The session ticket of the explorer's login, which the preview
        // service asks before it serves the connection.
        hooks.ticket = [] {
            std::wstring ticket;
            QSV_GetSessionTicket(ticket);
            return ticket;
        };
        m_echo = std::make_unique<CEchoWorker>(std::move(hooks));
        // The whole-wall echo window finds the service where the echo does.
        CWallEchoMgr::GetInstance().SetEndpoint([this](std::string &host, int &port, std::wstring &ticket) {
            return m_echo && m_echo->Endpoint(host, port, ticket);
        });
    }
    m_echo->Start();
}

void CViewWallMgr::StopEcho()
{
    if (m_echo)
        m_echo->Stop();
    if (m_previewWindows)
        m_previewWindows->ClearPictures();
}

bool CViewWallMgr::GetLatestEchoImage(const std::wstring &signalId, EchoImage &out) const
{
    return m_echo && m_echo->GetLatestEchoImage(signalId, out);
}

void CViewWallMgr::ForEachCanvas(const std::function<void(CTVKWall *)> &f) const
{
    std::shared_lock<std::shared_mutex> g(m_wallLock);
    for (const auto &[id, thread] : m_walls)
        if (thread->Canvas())
            f(thread->Canvas());
}

void CViewWallMgr::SetEchoMode(int flag)
{
    const bool on = flag != 0;
    {
        // The flag and the clearing post under one lock with the posting of
        // pictures: no picture decoded before an "off" is shown after it.
        std::lock_guard g(m_echoPostLock);
        m_echoFlag = on;
        m_echoBacklog.clear();
        OnGui([this] {
            ForEachCanvas([](CTVKWall *c) { c->ClearEchoImages(); });
            if (m_previewWindows)
                m_previewWindows->ClearPictures();
        });
    }
    if (!on)
        ForEachCanvas([](CTVKWall *c) { PostPlain(c, WM_USE_PLAYER, 0); });
    if (m_echo)
        m_echo->Switch(on);
}

void CViewWallMgr::OnUsePlayer(const SIGNAL_PREVIEW_INFO &info)
{
    const auto it = info.params.find(L"m_bUsePlayer");
    if (it == info.params.end())
        return;
    m_playerFlag = it->second == L"true";
    if (!m_started)
        return;
    const std::uintptr_t on = m_echoFlag.load() && m_playerFlag.load() ? 1 : 0;
    ForEachCanvas([on](CTVKWall *c) { PostPlain(c, WM_USE_PLAYER, on); });
}

void CViewWallMgr::OnPreviewWindow(const SIGNAL_PREVIEW_INFO &info, void *out)
{
    const std::wstring oid = Param(info, L"oid");
    if (!oid.empty()) {
        QPointer<QWidget> widget = info.widget;
        auto bind = [this, widget, oid] {
            if (widget && m_previewWindows)
                m_previewWindows->Bind(widget, oid);
        };
        if (OnGuiThread())
            bind();
        else
            OnGui(bind);
        return;
    }
    // A stream address alone: the raiser's player plays it into the
    // record's window, while echo is on.
    const std::wstring url = Param(info, L"url");
    auto *holder = static_cast<std::shared_ptr<livevideo::CSdlPlayer> *>(out);
    if (url.empty() || !holder || !*holder || !m_echoFlag.load())
        return;
    auto *video = qobject_cast<livevideo::CVideoWnd *>(info.widget);
    if (!video)
        return;
    std::shared_ptr<livevideo::CSdlPlayer> player = *holder;
    QPointer<livevideo::CVideoWnd> target = video;
    QPointer<QWidget> host = video->parentWidget();
    auto play = [player, target, host, url] {
        if (target)
            player->Play(target, host ? host.data() : target.data(), url);
    };
    if (OnGuiThread())
        play();
    else
        OnGui(play);
}

void CViewWallMgr::PostEchoPictures(const EchoBatch &batch)
{
    std::lock_guard post(m_echoPostLock);
    if (!m_echoFlag.load()) {
        m_echoBacklog.clear();
        return;
    }
    if (batch)
        for (const auto &[id, picture] : *batch)
            m_echoBacklog[id] = picture;
    // One batch in flight at a time (every canvas's event and the preview
    // windows' call hold it): a slow GUI thread gets the newest picture of
    // each signal merged into the next batch, never a growing queue.
    if (m_echoBacklog.empty() || !m_echoInFlight.expired())
        return;
    auto merged = std::make_shared<EchoPictures>();
    merged->swap(m_echoBacklog);
    const EchoBatch next = std::move(merged);
    m_echoInFlight = next;
    ++m_echoBatchesPosted;
    {
        std::shared_lock<std::shared_mutex> g(m_wallLock);
        for (const auto &[id, thread] : m_walls)
            if (thread->Canvas())
                PostOwned(thread->Canvas(), WM_ECHO_IMAGE, std::make_unique<EchoBatch>(next));
    }
    OnGui([this, next] {
        if (m_previewWindows)
            m_previewWindows->Deliver(next);
    });
}

std::uint64_t CViewWallMgr::EchoBatchesPosted()
{
    std::lock_guard post(m_echoPostLock);
    return m_echoBatchesPosted;
}

bool CViewWallMgr::EchoBatchInFlight()
{
    std::lock_guard post(m_echoPostLock);
    return !m_echoInFlight.expired();
}

bool CViewWallMgr::HandleEchoEvent(MONITOR_EVENT *e)
{
    const GUID &g = *e->event;
    if (IsEqualGUID(g, EVENT_ECHO_MODE_SWITCH)) {
        if (const auto *flag = static_cast<const int *>(e->in))
            SetEchoMode(*flag);
        return true;
    }
    if (IsEqualGUID(g, EVENT_USE_PLAYER)) {
        if (const auto *info = static_cast<const SIGNAL_PREVIEW_INFO *>(e->in))
            OnUsePlayer(*info);
        return true;
    }
    if (IsEqualGUID(g, EVENT_SIGNAL_PREVIEW_WINDOW)) {
        if (const auto *info = static_cast<const SIGNAL_PREVIEW_INFO *>(e->in))
            OnPreviewWindow(*info, e->out);
        return true;
    }
    return false;
}

} // namespace wallview
