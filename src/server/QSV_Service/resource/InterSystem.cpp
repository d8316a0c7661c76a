// The pass-throughs to the inter-system database: the further database
// whose id prefixes "INTERTVK." ids (the main database when none is loaded,
// whose plug-in lacks these functions, so the missing-function answers
// apply). No lock of the manager is taken; the plug-in's own locking covers
// concurrent calls.
#include "Common_p.h"

namespace qsv {

using namespace res;

TVKRESULT CTVKResourceMgr::EnumAllWindow(const std::wstring &wallId, bool fullRoad, TVK_WINDOW_LIST &windows,
                                         int desktopMode, bool includeOtherSystems)
{
    if (!includeOtherSystems)
        return 0;
    CResDBPtr db = GetResDBForID(INTER_SYSTEM_PREFIX);
    if (!db)
        return 0;
    auto fn = db->Fn<PFN_DllEnumAllWindow>(kDllEnumAllWindow);
    if (!fn)
        return kOk;
    try {
        return fn(&wallId, fullRoad, &windows, desktopMode);
    } catch (...) {
        LogLine(true, "the inter-system window enumeration failed");
        return ResCode(kResPreset);
    }
}

TVKRESULT CTVKResourceMgr::MoveMultiWnd(const std::wstring &wallId, std::list<INNER_MOVE_WND_PARAM> &moves,
                                        std::list<WndOpResult> &results)
{
    CResDBPtr db = GetResDBForID(INTER_SYSTEM_PREFIX);
    if (!db)
        return 0;
    auto fn = db->Fn<PFN_DllMoveMultiWndSTL>(kDllMoveMultiWndSTL);
    if (!fn)
        return kOk;
    try {
        return fn(&wallId, &moves, &results);
    } catch (...) {
        LogLine(true, "the inter-system window move failed");
        return ResCode(kResPreset);
    }
}

TVKRESULT CTVKResourceMgr::SetWndOption(WINDOW_OPTION &option, std::list<OpStatTree> &results)
{
    CResDBPtr db = GetResDBForID(INTER_SYSTEM_PREFIX);
    if (!db)
        return ResCode(1);
    auto fn = db->Fn<PFN_DllSetWndOption>(kDllSetWndOption);
    if (!fn)
        return kOk;
    try {
        return fn(&option, &results);
    } catch (...) {
        LogLine(true, "the inter-system window option failed");
        return ResCode(kResPreset);
    }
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

TVKRESULT CTVKResourceMgr::ResDBApplyMode(const void *applications, void *results, int flag)
{
    CResDBPtr db = GetResDBForID(INTER_SYSTEM_PREFIX);
    auto fn = db ? db->Fn<PFN_DllApplyMode>(kDllApplyMode) : nullptr;
    if (!fn)
        return kOk;
    try {
        return fn(applications, results, flag);
    } catch (...) {
        LogLine(true, "applying a mode on another system failed");
        return ResCode(kResPreset);
    }
}

} // namespace qsv
