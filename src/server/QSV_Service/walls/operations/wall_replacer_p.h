// The replace's pass (WallReplacer), shared by its files: wall_replace.cpp
// runs it (the steps of CWall::ReplaceWnd and its follow-ups: the on-screen
// text, the modes written back, a new form dropped), wall_replace_in_place.cpp
// holds the ways that keep a window where it is and change only what feeds it.
#pragma once

#include "wall.h"
#include "wall_roads.h"
#include "wall_scope.h"

#include <list>
#include <map>
#include <memory>
#include <utility>

namespace qsv {

// ---- the replace's pass -----------------------------------------------------------
// One replace request's pass over the wall: what its steps hand on to each
// other, and the steps, in the order CWall::ReplaceWnd runs them. The steps
// between FindWnds and ClosePreviewWnds run under the wall lock (shared) and
// the window manager's lock (exclusive), which ReplaceWnd holds; each takes
// the finder's lock itself where it changes roads.
class WallReplacer {
public:
    WallReplacer(CWall &wall, const INNER_ONLINE_USER_RESOURCE &user, std::list<INNER_REPLACED_WND_PARAM> &request,
                 std::list<WndOpResultTreePtr> &results, bool mirrorOn, bool previewRequest)
        : m_wall(wall), m_user(user), m_request(request), m_results(results), m_mirrorOn(mirrorOn),
          m_previewRequest(previewRequest)
    {}

    void FindWnds();
    void TakePreviewWnds();
    void ReplacePictures();
    void ReplaceInPlaceFirst();
    void OpenBesideOld();
    void ReplaceInPlaceRest();
    void CloseAndReopen();
    void AnswerUnplaced();
    void ClosePreviewWnds();
    TVKRESULT Finish();

private:
    // One entry of a replace on its way through the steps, in request order.
    struct ReplaceItem {
        INNER_REPLACED_WND_PARAM *entry = nullptr;
        WndPtr w; // the window whose signal changes (null: answered already)
        WndOpResultTreePtr tree;
        bool keepPolling = false;
        bool done = false;
        // The creation parameters of a close and reopen: one, or the two
        // halves of a KVM seat's window.
        std::list<WndCreateParmInner> params;
        // The new windows the open's road step prepared (and created) for them.
        std::list<WndPtr> opened;
        // What the finder answered when the new signal found no road even
        // with the old window's road given back: the entry's reason then.
        TVKRESULT unreached = 0;
    };

    // The replace's follow-ups (wall_replace.cpp).
    // Sends a replaced window's on-screen text to its processors (answers
    // are not results).
    void SendOsd(const INNER_TVK_WINDOW &wnd, const TVK_WND_OSD &osd);
    // Writes replaced windows back into the modes they came from: the mode
    // window in the old rectangle takes the new form; the changes are
    // announced. Windows of modes that no longer exist are passed over.
    void UpdateModesAfterReplace(const std::list<std::pair<TVK_RECT, std::shared_ptr<TVK_WINDOW>>> &replaced);
    // A new form that is not used after all closes on its processors and
    // gives its road back.
    void DropNewWnd(INNER_TVK_WINDOW &wnd);
    // The replace's ways in place (wall_replace_in_place.cpp).
    // Exchanges the window's input in place: at the replace points of its
    // road (ReplaceAtPoints), else where every processor of the window is
    // fed an IP stream and can replace it, and the new signal's road
    // reaches the same inputs. NotThisWay (roads as they were) when it
    // cannot; the caller then closes and reopens the window. Refused when a
    // device of the new road with a controller of its own refused its switch
    // (a decoder's play): the window keeps its old signal, `tree` gets the
    // records and the failed status, and no other way is tried.
    enum class InPlace { NotThisWay, Replaced, Refused };
    InPlace ReplaceInPlace(INNER_TVK_WINDOW &w, const std::list<WND_SPATH_NODE> &request, WndOpResultTree &tree);
    // Where every node of the road passes a replace point before its end (a
    // cube interface, an output distributor, a processor that exchanges the
    // stream, with "DVS_REPLACED" a codec box), the new signal is routed to
    // those points' inputs and the part of the road after them stays: the
    // processors keep their windows and inputs and are not called; the
    // matrices and controllers of the new part switch, those only the old
    // part used are released. NotThisWay (road as it was) otherwise;
    // Refused as for ReplaceInPlace.
    InPlace ReplaceAtPoints(INNER_TVK_WINDOW &w, const std::list<WND_SPATH_NODE> &request, WndOpResultTree &tree);
    // A multi-picture decoder window (WT_DNP, more than one picture) shows
    // the entry's IP-video signal in the picture of the signal it replaces
    // ("replacedid"), exchanged by the finder; false when it cannot.
    bool ReplaceIpVideoPicture(INNER_TVK_WINDOW &w, const INNER_REPLACED_WND_PARAM &entry);
    // A cube window shows the new signal on the display-unit inputs it
    // holds; false (roads as they were) when the finder finds no road there.
    bool ReplaceCubeInPlace(const WndPtr &wnd, const std::list<WND_SPATH_NODE> &request);

    // The window an entry names: by id, else by group id, else by its exact
    // rectangle, searched from the top.
    WndPtr WndOfEntry(const INNER_REPLACED_WND_PARAM &entry) const;
    void OpenWhereNoWnd(const INNER_REPLACED_WND_PARAM &entry, WndOpResultTree &tree);
    TVKRESULT Refusal(const INNER_REPLACED_WND_PARAM &entry, const INNER_TVK_WINDOW &w);
    void TakeEntry(ReplaceItem &item, const WndPtr &w);
    void ReplacedInPlace(ReplaceItem &item, WndOpResultTree &inPlace);
    // An entry whose in-place way was refused: answered with its records.
    void RefusedInPlace(ReplaceItem &item, WndOpResultTree &inPlace);
    // The old window opened again on its own road, for a replace that
    // could not show the new signal; false when even that fails.
    bool BringOldBack(ReplaceItem &item);
    // The roads of the wall's windows but the item's own.
    CWall::RoadList OtherRoads(const ReplaceItem &item) const;
    TVKRESULT OpenForms(ReplaceItem &item);
    bool RoomAfterClose(ReplaceItem &item);
    void ReopenOne(ReplaceItem &item);
    void AnswerReopened(ReplaceItem &item);
    void TakeOldOffWall(ReplaceItem &item, WndScopedInner &closing, bool besideOld, bool goneForGood);
    [[nodiscard]] TVKRESULT SwitchSuccessorControllers(ReplaceItem &item, const CWall::RoadList &keep);
    IWallRoads &Roads()
    {
        if (!m_roads)
            m_roads = &WallRoads();
        return *m_roads;
    }

    CWall &m_wall;
    const INNER_ONLINE_USER_RESOURCE &m_user;
    std::list<INNER_REPLACED_WND_PARAM> &m_request;
    std::list<WndOpResultTreePtr> &m_results;
    // A mirror's replay and a preview's request hand nothing on and write no
    // mode back.
    const bool m_mirrorOn;
    const bool m_previewRequest;
    IWallRoads *m_roads = nullptr;

    TVKRESULT m_status = MakeMasterResult(kStatusOk);
    bool m_refused = false;
    TVKMSG_LIST m_messages;
    std::list<MirrorReplaceRecord> m_mirrorReplaced;
    // Replaced windows that came from a mode: their old rectangle and new form.
    std::list<std::pair<TVK_RECT, std::shared_ptr<TVK_WINDOW>>> m_fromModes;
    std::list<ReplaceItem> m_items;
    // The signals the KVM classification looked up, shared by the entries.
    std::map<std::wstring, TVK_RESOURCE_PTR> m_kvmSources;
    size_t m_pending = 0;
    WndScopeList m_previews;
};

} // namespace qsv
