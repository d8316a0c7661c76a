// Default system options (see default_options.h).
#include "default_options.h"

#include "option_store.h"
#include "reku_options.h"
#include "extra_options.h"
#include "sys_opt_mgr.h"

namespace qsv {

namespace {
// The manager finds a group by its exact id, so the group and the options put into it must use
// this same text.
const wchar_t *const kDevelopGroup = L"@Develop-Debug";
} // namespace

// Computed afresh on every read from the redundancy service's INI file.
std::wstring CREKUVirtualIpOpt::GetValue() { return RekuVirtualIp(RekuIniPath()); }

std::wstring CREKUServerRoleOpt::GetValue() { return RekuServerRole(RekuIniPath()); }

// Compares with a value computed at this moment, case included, and writes nothing. While the role
// reads "REKU_PRIMARY", setting "REKU_PRIMARY" succeeds and "REKU_STANDBY" is refused.
TVKRESULT CREKUVirtualIpOpt::SetValue(const std::wstring &value)
{
    return MakeMasterResult(value == GetValue() ? kStatusOk : kStatusRefusedValue);
}

TVKRESULT CREKUServerRoleOpt::SetValue(const std::wstring &value)
{
    return MakeMasterResult(value == GetValue() ? kStatusOk : kStatusRefusedValue);
}

DefaultOptionRefs &DefaultOptions()
{
    static DefaultOptionRefs refs;
    return refs;
}

void RegisterDefaultOptions()
{
    auto &mgr = CSysOptMgr::GetInstance();
    auto &refs = DefaultOptions();
    refs.halvo = std::make_shared<CLocalSysOpt>(L"HALVO", L"HAlvo://127.0.0.1:5962");
    refs.kandor = std::make_shared<CLocalSysOpt>(L"KANDOR", L"Kandor://127.0.0.1:5800/MsgPort=5801");
    mgr.AddHiddenSysOpt(std::make_shared<CREKUVirtualIpOpt>());
    mgr.AddHiddenSysOpt(std::make_shared<CREKUServerRoleOpt>());

    // The group goes in before its members: AddSysOptToGroup looks the group up at once, and an
    // option added too early would be registered but listed in no group.
    mgr.AddSysOpt(std::make_shared<CGroupOption>(kDevelopGroup));
    mgr.AddSysOptToGroup(kDevelopGroup, refs.kandor);
    mgr.AddSysOptToGroup(kDevelopGroup, refs.halvo);
    refs.offlineDebug = std::make_shared<CBoolOption>(L"@Develop-Offline-Debug", L"false");
    mgr.AddSysOptToGroup(kDevelopGroup, refs.offlineDebug);
    refs.testRtsp = std::make_shared<CLocalSysOpt>(L"@Develop-Test-Rtsp", L"rtsp://127.0.0.1:8554/tvk");
    mgr.AddSysOptToGroup(kDevelopGroup, refs.testRtsp);
    // The SDK option is null until it is assigned, so it must exist before this routine runs; one
    // assigned later does not join the group by itself.
    if (SdkPathOption())
        mgr.AddSysOptToGroup(kDevelopGroup, SdkPathOption());

    mgr.AddSysOpt(std::make_shared<CBoolOption>(L"Wnd-Signal-Status", L"false"));
    mgr.AddSysOpt(std::make_shared<CBoolOption>(L"CloseDesktopWndWhenSaveMode", L"false"));
    mgr.AddSysOpt(std::make_shared<CBoolOption>(L"ExitEventTracking", L"false"));
}

// Drops only the references kept here. The manager's maps hold their own, so the options live on
// until those are emptied too.
void ReleaseDefaultOptionRefs()
{
    auto &refs = DefaultOptions();
    refs.halvo.reset();
    refs.kandor.reset();
    refs.offlineDebug.reset();
}

} // namespace qsv
