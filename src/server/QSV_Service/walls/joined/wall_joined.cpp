// Windows of linked master systems, the wall side (see wall_joined.h).
#include "wall_joined.h"
#include "wall_codes_p.h"
#include "wall_joined_p.h"

#include "mdevice_wall.h"
#include "service_log.h"
#include "text_p.h"

#include <QSV_CommonHelper/EnumTables.h>

namespace qsv {

namespace {

// GetSignalForLink sends this text as the destination id of its preview window. The spelling is
// part of the id, so correcting it would send a different one.
const std::wstring kAutoPreviewOutput = L"?AutoSelectSingalPreview?";

TVKRESULT MakeResult(std::uint32_t status, std::uint32_t module)
{
    // The module fills the upper 32 bits and the status the lower 32: {0x1003, 0x80001} becomes
    // 0x0008000100001003. The cast has to come before the shift, because shifting a 32-bit value
    // by 32 is undefined.
    return (static_cast<TVKRESULT>(module) << 32) | status;
}

WndOpResultTreePtr TreeOf(const INTER_WND_ANSWER &answer, std::uint32_t handle)
{
    // The handle passed in is only a fallback: when the answer holds a TVK_WINDOW, that window's
    // own handle replaces it. An answer without a window keeps the fallback, since dynamic_cast on
    // a null pointer gives null.
    auto tree = std::make_unique<WndOpResultTree>();
    tree->status = MakeResult(answer.status, answer.module);
    tree->window = answer.window;
    tree->handle = handle;
    if (auto *w = dynamic_cast<const TVK_WINDOW *>(answer.window.get()))
        tree->handle = w->handle;
    return tree;
}

} // namespace

bool TranslateLinkEnd(const INNER_ONLINE_USER_RESOURCE &user, const std::wstring &ownerId, int ownerType,
                      WND_SPATH_PORT &end, TVK_RESOURCE_LIST &resources, bool modeForm)
{
    auto &mgr = CTVKResourceMgr::GetInstance();
    if (IsLinkedId(end.oid)) {
        // The claim is tested before the lookup: a claimed id goes out exactly as it came and adds
        // nothing to `resources`, while a signal found by the lookup has to travel with its
        // record.
        if (mgr.ResDBIsBelongTo(end.oid, end.type, ownerId, ownerType))
            return true;
        if (TVK_RESOURCE_PTR found = mgr.GetResource(end.type, end.oid)) {
            end.oid = found->oid;
            resources.push_back(found);
            return true;
        }
        // Create and replace requests stop here with the id unchanged. Only the mode form goes on,
        // where "INTERTVK.cam1" is cut to "cam1" and then handled below like a local signal.
        if (!modeForm)
            return false;
        // A mode may name this master's own signal under the prefix.
        end.oid.erase(0, std::wstring_view(INTER_SYSTEM_PREFIX).size());
    }
    // Reached by ids that were local from the start and by ids that just lost their prefix.
    // Success means that GetSignalForLink rewrote `end.oid` to the linked record's id.
    return !ResultFailed(GetSignalForLink(user, end.oid, end.type, resources));
}

WndOpResultTreePtr UntranslatedWindow()
{
    // The tree gets neither window nor handle, so the caller learns that a window was dropped but
    // not which one.
    auto tree = std::make_unique<WndOpResultTree>();
    tree->status = MakeResult(kStatusLinkUntranslated, kLinkModule);
    return tree;
}

TVKRESULT GetSignalForLink(const INNER_ONLINE_USER_RESOURCE &user, std::wstring &id, int type,
                           TVK_RESOURCE_LIST &resources, CMDeviceWall *mdevices)
{
    // This is the one path that succeeds, and the one that changes `id` and `resources`. After any
    // other return both are as the caller passed them, so a failed window leaves no trace of this
    // signal in the request.
    if (TVK_RESOURCE_PTR linked = CTVKResourceMgr::GetInstance().GetResource(type, INTER_SYSTEM_PREFIX + id)) {
        id = linked->oid;
        resources.push_back(linked);
        return MakeMasterResult(kStatusOk);
    }
    // No linked form: a preview output would turn the signal into a stream
    // for the link, but no preview platform serves it here.
    CMDeviceWall &walls = mdevices ? *mdevices : CMDeviceWall::GetInstance();
    // One window with one road node: the local signal as source, the automatic preview output as
    // destination. Its `type` sends it to the multi-device walls, which is why CMDeviceWall opens
    // it and not a wall.
    std::list<WndCreateParmInner> request(1);
    WndCreateParmInner &preview = request.front();
    preview.type = WT_MDEVICE;
    preview.highResolution = true;
    WND_SPATH_NODE node;
    node.src.oid = id;
    node.src.type = type;
    node.dest.oid = kAutoPreviewOutput;
    node.dest.type = kPreviewType;
    preview.spathroad.push_back(std::move(node));
    std::list<WndOpResultTreePtr> opened;
    const TVKRESULT result = walls.CreateWnd(user, request, opened);
    if (ResultFailed(result))
        return result;
    // The call can succeed as a whole while its window failed, so the status of each tree is
    // checked as well and returned unchanged.
    for (const auto &tree : opened)
        if (tree && ResultFailed(tree->status))
            return tree->status;
    // The window the preview output took shows nothing the link could use:
    // give the output back.
    MDeviceCloseRequest close;
    // The handles come from the result trees, the only place where this function learns what was
    // opened. Null trees are skipped, and with no handle left no close request is sent.
    for (const auto &tree : opened)
        if (tree)
            close.what.ids.insert(tree->handle);
    if (!close.what.ids.empty()) {
        close.quietMissing = true;
        std::list<WndOpResultTreePtr> closed;
        walls.CloseWnd(user, close, closed);
    }
    ServiceLog(LogLevel::Info, __func__, "a local signal without a linked form cannot be shown on a linked wall");
    return MakeMasterResult(kStatusNoLinkedForm);
}

TVKRESULT PrepareInterCreateWnds(const INNER_ONLINE_USER_RESOURCE &user, const std::wstring &wallId,
                                 std::list<WndCreateParmInner> &windows, std::list<WndCreateParmInner> &out,
                                 TVK_RESOURCE_LIST &resources, std::list<WndOpResultTreePtr> &results)
{
    // With the mode form off, a linked id that neither the link nor the resource manager knows
    // fails its window instead of being retried as a local signal.
    return PrepareLinkWnds(user, wallId, windows, out, resources, results, false);
}

TVKRESULT PrepareInterCreateWndsOnLink(const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &windows,
                                       std::list<WndCreateParmInner> &out, TVK_RESOURCE_LIST &resources,
                                       std::list<WndOpResultTreePtr> &results)
{
    // The choice looks at the first hop's destination alone, and only that hop's source is
    // translated. Later road nodes travel as they are.
    return PrepareLinkWndsOnLink(user, windows, out, resources, results, false);
}

namespace {
// The link's answers as result trees; how many windows it answered for.
std::size_t AppendAnswers(const INTER_WND_ANSWER_GROUPS &answers, std::list<WndOpResultTreePtr> &results)
{
    // Failed answers count too: the number tells how many windows the link spoke for, not how many
    // opened. The create functions compare it with the number they sent.
    std::size_t answered = 0;
    for (const auto &group : answers)
        for (const auto &answer : group) {
            results.push_back(TreeOf(answer, 0));
            ++answered;
        }
    return answered;
}
} // namespace

TVKRESULT SendInterCreateWndOnLink(const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &windows,
                                   std::list<WndOpResultTreePtr> &results)
{
    std::list<INTER_CREATE_REQUEST> link(1);
    INTER_CREATE_REQUEST &entry = link.front(); // the empty wall id: multi-device windows
    const TVKRESULT prepared = PrepareInterCreateWndsOnLink(user, windows, entry.windows, entry.resources, results);
    // Nothing was left for the link, so it is not called. `prepared` still tells the two cases
    // apart: success when no window was for the link, failure when all that were had been dropped.
    if (entry.windows.empty())
        return prepared;
    const std::size_t sent = entry.windows.size();
    INTER_WND_ANSWER_GROUPS answers;
    const TVKRESULT linked = CTVKResourceMgr::GetInstance().CreateMultiWnd(link, answers);
    const std::size_t answered = AppendAnswers(answers, results);
    // A window the link passed over (no joined system holds its output) has
    // no answer: it did not open, whatever the call returned.
    const bool unanswered = answered < sent;
    // Three causes end in the same failure: a window dropped in translation, a failed call, or too
    // few answers. With three windows sent and two answered the result is {1, 0x10001} even if the
    // call succeeded; `results` holds the details.
    return MakeMasterResult(ResultFailed(prepared) || ResultFailed(linked) || unanswered ? kStatusAnyFailed
                                                                                         : kStatusOk);
}

TVKRESULT SendInterCreateWnd(const INNER_ONLINE_USER_RESOURCE &user, const WALL_WND_CREATE_RECORD &request,
                             std::list<WndOpResultTreePtr> &results)
{
    std::list<INTER_CREATE_REQUEST> link(1);
    INTER_CREATE_REQUEST &entry = link.front();
    entry.wallId = request.oid;
    // Closings travel in the same request as the new windows, so the linked system receives both
    // together.
    entry.closedHandles = request.closedHandles;
    entry.closedGroupIds = request.closedGroupIds;
    entry.closedModeIds = request.closedModeIds;
    // Translation rewrites signal ids and moves windows between lists, so it works on copies and
    // the caller's request stays unchanged. `request.windows` may be null, which leaves only the
    // closings to send.
    std::list<WndCreateParmInner> windows;
    if (request.windows)
        for (const auto &w : *request.windows)
            windows.push_back(w);
    const TVKRESULT prepared =
        PrepareInterCreateWnds(user, request.oid, windows, entry.windows, entry.resources, results);
    // Both halves must be empty to skip the call. A request whose windows were all dropped still
    // goes out when it closes something, or those windows would stay open.
    if (entry.windows.empty() && entry.closedHandles.empty() && entry.closedGroupIds.empty() &&
        entry.closedModeIds.empty())
        return prepared;
    INTER_WND_ANSWER_GROUPS answers;
    const TVKRESULT sent = CTVKResourceMgr::GetInstance().CreateMultiWnd(link, answers);
    const std::size_t answered = AppendAnswers(answers, results);
    // A failed call outranks a translation failure in the return value. The answers are appended
    // before this test, so the caller gets them in either case.
    if (ResultFailed(sent))
        return sent;
    // The link passes over a wall that no joined system holds and answers
    // nothing for its windows: none of them opened.
    if (!entry.windows.empty() && answered == 0)
        return MakeMasterResult(kWallNotFound);
    // Four windows sent and three answered gives a partial failure. A request that only closes
    // compares 0 with 0 and passes through to `prepared`.
    if (answered < entry.windows.size())
        return MakeMasterResult(kStatusAnyFailed);
    return prepared;
}

TVKRESULT SendInterReplaceWnd(const INNER_ONLINE_USER_RESOURCE &user, const std::wstring &wallId,
                              std::list<INNER_REPLACED_WND_PARAM> &windows, std::list<WndOpResultTreePtr> &results)
{
    INTER_REPLACE_REQUEST request;
    request.wallId = wallId;
    // This empties the caller's `windows`: each one either moves into the request or is dropped
    // with an untranslated result.
    const TVKRESULT prepared =
        PrepareLinkWnds(user, wallId, windows, request.windows, request.resources, results, false);
    // Stays in force when no window is left to send, so the final result then depends on the
    // translation alone.
    TVKRESULT sent = MakeMasterResult(kStatusOk);
    if (!request.windows.empty()) {
        std::list<INTER_WND_ANSWER> answers;
        sent = CTVKResourceMgr::GetInstance().ReplaceMultiWnd(request, answers);
        for (const auto &answer : answers)
            results.push_back(TreeOf(answer, 0));
    }
    return MakeMasterResult(ResultFailed(prepared) || ResultFailed(sent) ? kStatusAnyFailed : kStatusOk);
}

TVKRESULT SendInterCloseWnd(const CLOSE_WND_PARAM &request, std::list<WndOpResultTreePtr> &results)
{
    // Keyed by window id, so the results come out in ascending id order. The key also serves as
    // the handle when an answer carries no TVK_WINDOW. Closing names no signals, so nothing is
    // translated first.
    std::map<std::uint32_t, INTER_WND_ANSWER> answers;
    const TVKRESULT sent = CTVKResourceMgr::GetInstance().CloseMultiWnd(
        request.oid, request.group, request.mode, request.window, request.WallDesktopmode, answers);
    for (const auto &[id, answer] : answers)
        results.push_back(TreeOf(answer, id));
    return sent;
}

} // namespace qsv
