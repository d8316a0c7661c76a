// The pass-throughs to the inter-system database: the further database
// whose id prefixes "INTERTVK." ids (the main database when none is loaded,
// whose plug-in lacks these functions, so the missing-function answers
// apply). No lock of the manager is taken; the plug-in's own locking covers
// concurrent calls.
#include "Common_p.h"

namespace qsv {

using namespace res;

namespace {
// Calls one inter-system window function: "not supported" without the
// database or when it lacks the function (nothing reached another system),
// the preset failure when it throws.
template <class Fn, class Call> TVKRESULT CallInter(const CResDBPtr &db, ResDBFn slot, const char *what, Call call)
{
    if (!db)
        return ResCode(kResNotSupported);
    auto fn = db->Fn<Fn>(slot);
    if (!fn)
        return ResCode(kResNotSupported);
    try {
        return call(fn);
    } catch (...) {
        LogLine(true, what);
        return ResCode(kResPreset);
    }
}
} // namespace

bool IsLinkedId(std::wstring_view id) { return IsInterSystemId(id); }

TVKRESULT CTVKResourceMgr::EnumAllWindow(const std::wstring &wallId, bool fullRoad, TVK_WINDOW_LIST &windows,
                                         int desktopMode, bool includeOtherSystems)
{
    if (!includeOtherSystems)
        return 0;
    return CallInter<PFN_DllEnumAllWindow>(GetResDBForID(INTER_SYSTEM_PREFIX), kDllEnumAllWindow,
                                           "the inter-system window enumeration failed",
                                           [&](auto fn) { return fn(&wallId, fullRoad, &windows, desktopMode); });
}

TVKRESULT CTVKResourceMgr::MoveMultiWnd(const std::wstring &wallId, std::list<INNER_MOVE_WND_PARAM> &moves,
                                        std::list<WndOpResult> &results)
{
    return CallInter<PFN_DllMoveMultiWndSTL>(GetResDBForID(INTER_SYSTEM_PREFIX), kDllMoveMultiWndSTL,
                                             "the inter-system window move failed",
                                             [&](auto fn) { return fn(&wallId, &moves, &results); });
}

TVKRESULT CTVKResourceMgr::SetWndOption(WINDOW_OPTION &option, std::list<OpStatTree> &results)
{
    CResDBPtr db = GetResDBForID(INTER_SYSTEM_PREFIX);
    if (!db)
        return ResCode(1);
    return CallInter<PFN_DllSetWndOption>(db, kDllSetWndOption, "the inter-system window option failed",
                                          [&](auto fn) { return fn(&option, &results); });
}

TVKRESULT CTVKResourceMgr::CreateMultiWnd(std::list<INTER_CREATE_REQUEST> &requests, INTER_WND_ANSWER_GROUPS &answers)
{
    return CallInter<PFN_DllCreateMultiWndSTL>(GetResDBForID(INTER_SYSTEM_PREFIX), kDllCreateMultiWndSTL,
                                               "opening windows on another system failed",
                                               [&](auto fn) { return fn(&requests, &answers); });
}

TVKRESULT CTVKResourceMgr::ReplaceMultiWnd(INTER_REPLACE_REQUEST &request, std::list<INTER_WND_ANSWER> &answers)
{
    return CallInter<PFN_DllReplacedMultiWndSTL>(GetResDBForID(INTER_SYSTEM_PREFIX), kDllReplacedMultiWndSTL,
                                                 "replacing windows on another system failed",
                                                 [&](auto fn) { return fn(&request, &answers); });
}

TVKRESULT CTVKResourceMgr::CloseMultiWnd(const std::wstring &wallId, const std::set<std::wstring> &groups,
                                         const std::set<std::wstring> &modes, const std::set<std::uint32_t> &ids,
                                         std::uint32_t desktopMode, std::map<std::uint32_t, INTER_WND_ANSWER> &answers)
{
    return CallInter<PFN_DllCloseMultiWndSTLEx>(
        GetResDBForID(INTER_SYSTEM_PREFIX), kDllCloseMultiWndSTLEx, "closing windows on another system failed",
        [&](auto fn) { return fn(&wallId, &groups, &modes, &ids, desktopMode, &answers); });
}

bool CTVKResourceMgr::ResDBIsBelongTo(const std::wstring &id, int type, const std::wstring &id2, int type2)
{
    CResDBPtr db = GetResDBForID(INTER_SYSTEM_PREFIX);
    auto fn = db ? db->Fn<PFN_DllIsBelongTo>(kDllIsBelongTo) : nullptr;
    if (!fn)
        return false;
    try {
        return fn(&id, &type, &id2, &type2);
    } catch (...) {
        return false;
    }
}

TVKRESULT CTVKResourceMgr::ResDBApplyMode(const INTER_MODE_MAP &applications, INTER_MODE_RESULTS &results, int flag)
{
    return CallInter<PFN_DllApplyMode>(GetResDBForID(INTER_SYSTEM_PREFIX), kDllApplyMode, "applying a mode on another system failed",
                                       [&](auto fn) { return fn(&applications, &results, flag); });
}

} // namespace qsv
