// InterTVKManager: one connection per joined system, keyed by the entry's
// identifier; routes every database and window call of the plug-in to the
// connection that holds the identifier concerned, and keeps account of the
// signal uses held in the host's resource cache for each joined system.
//
// Lock order: the clients lock (shared for routing, exclusive only to insert
// or erase), then a connection's own lock; the held-signals lock is never
// held while calling a connection or the host. Connections are built and
// stopped outside the clients lock.
#pragma once

#include "InterTVKClient.h"

#include <QSV_ResourceMgr/ResDB.h>

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace interlink {

class InterTVKManager {
public:
    InterTVKManager(CVIoRuntime *runtime, LinkTiming timing) : runtime_(runtime), timing_(timing) {}
    ~InterTVKManager() { Shutdown(); }

    void AddServer(const TVK_RESOURCE_PTR &entry);
    // The timing of the connections added from now on.
    void SetTiming(const LinkTiming &timing);
    void DelServer(const TVK_RESOURCE_PTR &entry);
    // Stops every connection (the library's stop); waits for their workers.
    void Shutdown();

    std::uint64_t EnumResourceByGroup(int *type, const std::wstring &group, bool detail, ResList &resources,
                                      ResList &groups);
    std::uint64_t EnumResourceByBatch(int type, const std::wstring &begin, bool lower, int count, bool detail,
                                      ResList &out);
    std::uint64_t QueryResourceByID(int type, bool flag, bool capture, ResList &wanted, ResList &found);
    std::uint64_t CreateMultiWnd(std::list<qsv::INTER_CREATE_REQUEST> &requests, qsv::INTER_WND_ANSWER_GROUPS &answers);
    std::uint64_t ReplacedMultiWnd(qsv::INTER_REPLACE_REQUEST &request, std::list<qsv::INTER_WND_ANSWER> &answers);
    // One result per wall id of the map: the last status a joined system
    // gave for it (a wall no joined system holds gets none).
    std::uint64_t ApplyMode(const qsv::INTER_MODE_MAP &applications, qsv::INTER_MODE_RESULTS &results);
    // {1, 0x10001} when no joined system holds the option's wall.
    std::uint64_t SetWndOption(const WINDOW_OPTION &option);
    // {0, 0x40001} when no joined system holds the resource.
    std::uint64_t StartEcho(int type, const std::wstring &oid, OpStatTree &log, ECHO_INFO &echo);
    // Window ids go to the connections that know them, with no group or
    // mode; without ids every connection gets the groups and modes. Each
    // gets the desktop mode.
    std::uint64_t CloseMultiWnd(const std::wstring &wallId, const std::set<std::wstring> &groups,
                                const std::set<std::wstring> &modes, const std::set<std::uint32_t> &ids,
                                std::uint32_t desktopMode, std::map<std::uint32_t, qsv::INTER_WND_ANSWER> &answers);
    std::uint64_t MoveMultiWnd(const std::wstring &wallId, std::list<INNER_MOVE_WND_PARAM> &moves,
                               std::list<WndOpResult> &results);
    std::uint64_t EnumAllWindow(const std::wstring &wallId, qsv::TVK_WINDOW_LIST &out);
    bool IsBelongTo(const std::wstring &id, int type, const std::wstring &id2, int type2);
    bool OwnsWall(const std::wstring &wallId);

    // Gives back in the host the uses held for the entry: the listed signals,
    // or every one with an empty list.
    void ReleaseSignals(const std::wstring &entryId, const std::list<std::wstring> &ids);
    std::list<std::wstring> HeldSignals(const std::wstring &entryId);
    std::shared_ptr<InterTVKClient> Find(const std::wstring &entryId);
    std::size_t Count();

private:
    std::shared_ptr<InterTVKClient> OwnerOf(int type, const std::wstring &id); // clients lock held
    // Sends one window set (create, replace or mode part): whole to the
    // joined system that holds its wall, or, for the preview and the
    // multi-device pseudo-walls, window by window to the joined system that
    // holds the first road's start (preview) or end. `send(client, windows,
    // resources)` sends one part; its status sets `failed`. False when
    // nothing was sent (clients lock held shared).
    template <class Window, class Send>
    bool RouteSet(const std::wstring &wallId, std::list<Window> &windows, ResList &resources,
                  std::list<std::wstring> &release, bool &failed, Send send);
    void HoldSignals(const std::wstring &entryId, ResList &resources, std::list<std::wstring> &release);

    CVIoRuntime *runtime_;
    std::mutex timingLock_;
    LinkTiming timing_;
    std::shared_mutex clientsLock_;
    std::map<std::wstring, std::shared_ptr<InterTVKClient>> clients_;
    std::mutex heldLock_;
    std::map<std::wstring, std::list<std::wstring>> held_;
};

// The library's manager (null before DllInitResDB and after DllUnInitResDB).
std::shared_ptr<InterTVKManager> Manager();
// What a connection calls on a reset, a deletion or its end.
void ReleaseHeldSignals(const std::wstring &entryId, const std::list<std::wstring> &ids);

} // namespace interlink
