// CPreviewWall: the wall that exists only in the master, addressed by the
// wall id PREVIEW_ID. It has no wall resource, no processor and no screen;
// its windows would be previews and echo streams served by a preview
// platform bound at run time. This system binds none, so every opening is
// refused with {0x1016, 0x10001} (one failed result per window), the window
// list stays empty, closes find nothing and an echo start logs the refusal.
//
// Locks: the window manager's lock only (shared while a replace builds its
// parameters, exclusive during a close's selection); no other lock is taken,
// so any caller may call in whatever it holds.
#pragma once

#include "wall.h"
#include "wall_wnd_mgr.h"

#include "result_codes.h"

#include <QSV_ResourceRecords/OnlineUser.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <cstdint>
#include <list>
#include <string>

struct ECHO_INFO;
namespace svc {
struct PREVIEW_ENTRY;
struct PREVIEW_URL;
struct ECHO_START_ENTRY;
using ECHO_INFO = ::ECHO_INFO;
} // namespace svc

namespace qsv {

// The status of every opening and echo start while no preview platform is
// bound.
inline constexpr std::uint32_t kStatusNoPreviewPlatform = 0x1016;

class CPreviewWall {
public:
    static CPreviewWall &GetInstance();
    CPreviewWall();
    ~CPreviewWall();
    CPreviewWall(const CPreviewWall &) = delete;
    CPreviewWall &operator=(const CPreviewWall &) = delete;

    CWallWndMgr &WndMgr() { return m_wndMgr; }
    // Whether a preview platform is bound (never, in this system).
    bool PlatformBound() const { return false; }

    // One failed result per parameter, in order ({0x1016, 0x10001} unless the
    // parameter carries a step result already); answers {0x1016, 0x10001}.
    // `urls` (when given) stays empty.
    TVKRESULT CreateWnd(const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &params,
                        std::list<WndOpResultTreePtr> &results, std::list<svc::PREVIEW_URL> *urls = nullptr);
    // One preview window per signal (a signal named again in the request is
    // passed over), opened through CreateWnd; its results go to `scratch`.
    TVKRESULT OpenPreview(const INNER_ONLINE_USER_RESOURCE &user, const std::list<svc::PREVIEW_ENTRY> &items,
                          std::list<svc::PREVIEW_URL> &urls, std::list<WndOpResultTreePtr> &scratch);
    // {1, 0x10001} for no records; else each record becomes a preview
    // window's parameter and CreateWnd answers.
    TVKRESULT ReplaceWnd(const INNER_ONLINE_USER_RESOURCE &user, const std::list<INNER_REPLACED_WND_PARAM> &records,
                         std::list<WndOpResultTreePtr> &results);
    // Closes the named windows of the list (SelectWndsForClose with the wall
    // id PREVIEW_ID: every user may close them; ids, groups, modes and
    // signals, else every window but the marked previews' and mode
    // previews'): a locked one answers {0x3000, 0x10001} and stays, a taken
    // one {0, 0x10001} and is announced closed. Each requested id no window
    // holds answers {0x3001, 0x10001}, unless quietMissing (a close of every
    // wall, whose ids the other walls held) passes such ids over; the close
    // itself answers {0, 0x10001}. Takes the list's lock exclusive.
    TVKRESULT CloseWnd(const INNER_ONLINE_USER_RESOURCE &user, const WndSelection &what, bool force,
                       std::list<WndOpResultTreePtr> &results, bool quietMissing = false);
    // A client connection went away: its previews would close (none is open).
    void CloseClientPreviews(std::uint64_t client);
    // The echo of a signal of this master: `log` reads "StartEcho" with the
    // item's type and id and the refusal {0x1016, 0x10001}, which is
    // answered; `echo` is left as the caller made it.
    TVKRESULT StartEcho(const INNER_ONLINE_USER_RESOURCE &user, const svc::ECHO_START_ENTRY &item, svc::ECHO_INFO &echo,
                        ::OpStatTree &log);
    // The echo of a wall whose picture a window shows (the wall engine's
    // call after an open of a wall echo signal); same refusal.
    TVKRESULT StartWallEcho(const INNER_ONLINE_USER_RESOURCE &user, const std::wstring &wallId, ::OpStatTree &log);
    // A copy of the window (shared lock); false when the list lacks it.
    bool FindWnd(std::uint32_t handle, TVK_WINDOW &out);

private:
    CWallWndMgr m_wndMgr;
};

} // namespace qsv
