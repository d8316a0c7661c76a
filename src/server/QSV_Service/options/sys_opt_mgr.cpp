// The option manager (see sys_opt_mgr.h).
#include "sys_opt_mgr.h"

#include "option_store.h"

#include <array>

namespace qsv {

CSysOptMgr &CSysOptMgr::GetInstance()
{
    static CSysOptMgr instance;
    return instance;
}

// Files the option under the first kind that matches, values before groups before radio groups;
// one of no known kind is ignored. A second option with the same id replaces the first.
void CSysOptMgr::AddSysOpt(const std::shared_ptr<ISysOpt> &option)
{
    if (!option)
        return;
    std::unique_lock lock(m_lock);
    const std::wstring &id = option->GetOid();
    if (std::dynamic_pointer_cast<ISysOptValue>(option))
        m_values[id] = option;
    else if (std::dynamic_pointer_cast<ISysOptGroup>(option))
        m_groups[id] = option;
    else if (std::dynamic_pointer_cast<ISysOptRadioGroup>(option))
        m_radioGroups[id] = option;
}

// Hidden options can be read and set by key but are left out of WriteXmlUI. Only value options are
// taken.
void CSysOptMgr::AddHiddenSysOpt(const std::shared_ptr<ISysOpt> &option)
{
    if (!option || !std::dynamic_pointer_cast<ISysOptValue>(option))
        return;
    std::unique_lock lock(m_lock);
    m_hidden[option->GetOid()] = option;
}

void CSysOptMgr::AddSysOptToGroup(const std::wstring &group, const std::shared_ptr<ISysOpt> &option)
{
    if (!option)
        return;
    // Must come before the lock below: AddSysOpt takes m_lock exclusively itself, and a
    // shared_mutex cannot be locked twice by one thread.
    AddSysOpt(option);
    std::unique_lock lock(m_lock);
    // When no group has this id, the option stays registered as an ordinary one and no error is
    // reported.
    for (auto *map : {&m_groups, &m_radioGroups}) {
        auto it = map->find(group);
        if (it == map->end())
            continue;
        if (auto g = std::dynamic_pointer_cast<ISysOptGroup>(it->second))
            g->AddItem(option->GetOid());
    }
}

// Takes no lock, so the caller must hold m_lock, for example through SharedLock(). On an unknown
// key the output pointer is left alone.
bool CSysOptMgr::FindValueOpt(const std::wstring &key, std::shared_ptr<ISysOptValue> &option)
{
    auto it = m_values.find(key);
    if (it == m_values.end())
        return false;
    option = std::dynamic_pointer_cast<ISysOptValue>(it->second);
    return option != nullptr;
}

bool CSysOptMgr::FindHiddenValueOpt(const std::wstring &key, std::shared_ptr<ISysOptValue> &option)
{
    auto it = m_hidden.find(key);
    if (it == m_hidden.end())
        return false;
    option = std::dynamic_pointer_cast<ISysOptValue>(it->second);
    return option != nullptr;
}

bool CSysOptMgr::IsReadableStoreKey(const std::wstring &key)
{
    // Settings a client may read by key although no option describes them.
    // Everything else in the settings file (device lists, internal switches)
    // is not handed to clients. "BakWallZoomRate" is a display setting the
    // client program reads at start (the backup wall's zoom rate and the
    // main/backup suffix of a wall's title). "EnableProcessorModePreview"
    // names the processor models whose walls run a live mode preview,
    // "CloseDesktopWndWhenSaveMode" is the mode editor's default for closing
    // desktop windows and "AreaColor" its palette of close-window areas.
    static const std::array<const wchar_t *, 12> allowed = {
        L"Snapshot",
        L"KEEPALIVE_TIMER",
        L"KEEPALIVE_MASTER",
        L"Device-Lock",
        L"EnableInterconnection",
        L"Zad_M_S_Mode",
        L"UserLog",
        L"MaxWarnCount",
        L"BakWallZoomRate",
        L"EnableProcessorModePreview",
        L"CloseDesktopWndWhenSaveMode",
        L"AreaColor",
    };
    // The comparison is exact, case included. Keep the array size equal to the number of entries:
    // a larger size would leave null pointers, which this comparison would read through.
    for (const auto *k : allowed)
        if (key == k)
            return true;
    return false;
}

TVKRESULT CSysOptMgr::GetOneValue(const std::wstring &key, std::list<DEVICE_OPTION_VALUE> &values,
                                  std::list<OpStatTree> &results, bool storeOnlyAllowListed)
{
    // The record is added first and marked as not found, so every early return below leaves a
    // proper result for the key.
    OpStatTree &rec = results.emplace_back();
    rec.oid = key;
    rec.status = MakeMasterResult(kStatusNoSuchOption);
    std::shared_ptr<ISysOptValue> opt;
    // Registered options win over the store, and visible ones over hidden ones. The allow-list is
    // not asked here, so a client can read any registered option, hidden ones included.
    if (FindValueOpt(key, opt) || FindHiddenValueOpt(key, opt)) {
        values.push_back({key, opt->GetValue(), {}, {}, {}, {}});
        rec.status = MakeMasterResult(kStatusOk);
        return rec.status;
    }
    if (storeOnlyAllowListed && !IsReadableStoreKey(key))
        return rec.status;
    std::wstring t;
    GetServerConfigString(key, t);
    // An item whose "value" is missing or empty is answered with its whole XML, which is how
    // settings made of child elements are read.
    if (t.empty())
        t = GetServerConfigItemXml(key);
    if (t.empty())
        return rec.status;
    values.push_back({key, t, {}, {}, {}, {}});
    rec.status = MakeMasterResult(kStatusOk);
    return rec.status;
}

// A failed key does not stop the loop. Two keys of which one is unknown give two results, one
// value and kStatusAnyFailed, so match values to keys by oid, not by position.
TVKRESULT CSysOptMgr::GetSysOptValue(const std::list<std::wstring> &keys, std::list<DEVICE_OPTION_VALUE> &values,
                                     std::list<OpStatTree> &results)
{
    std::shared_lock lock(m_lock);
    TVKRESULT overall = MakeMasterResult(kStatusOk);
    for (const auto &k : keys)
        if (ResultStatus(GetOneValue(k, values, results, false)) != 0)
            overall = MakeMasterResult(kStatusAnyFailed);
    return overall;
}

TVKRESULT CSysOptMgr::GetSysOptValueForClient(const std::list<std::wstring> &keys,
                                              std::list<DEVICE_OPTION_VALUE> &values, std::list<OpStatTree> &results)
{
    // Held while the options compute their values, so a GetValue must not register options: that
    // needs the same lock exclusively.
    std::shared_lock lock(m_lock);
    TVKRESULT overall = MakeMasterResult(kStatusOk);
    for (const auto &k : keys)
        if (ResultStatus(GetOneValue(k, values, results, true)) != 0)
            overall = MakeMasterResult(kStatusAnyFailed);
    return overall;
}

TVKRESULT CSysOptMgr::SetSysOptValue(const DEVICE_OPTION_VALUE &value, std::list<OpStatTree> &results)
{
    OpStatTree &rec = results.emplace_back();
    rec.oid = value.oid;
    rec.action = L"value=" + value.value;
    rec.status = MakeMasterResult(kStatusNoSuchOption);
    std::shared_ptr<ISysOptValue> opt;
    // SetValue runs under the caller's shared lock, so it must not add or clear options. Its
    // status is passed on unchanged, which lets the caller tell a refused value from an unknown
    // key.
    if (FindValueOpt(value.oid, opt) || FindHiddenValueOpt(value.oid, opt))
        rec.status = opt->SetValue(value.value);
    return rec.status;
}

// The maps are ordered by id, so the output order does not depend on the order of registration.
// The options write their own elements, and this method only supplies the frame of three sections.
void CSysOptMgr::WriteXmlUI(std::wostream &os)
{
    std::shared_lock lock(m_lock);
    os << L"<xml_ui version=\"1\"><param>";
    for (auto &[id, opt] : m_values)
        opt->WriteXmlUI(os);
    os << L"</param><group>";
    for (auto &[id, opt] : m_groups)
        opt->WriteXmlUI(os);
    os << L"</group><radiogroup>";
    for (auto &[id, opt] : m_radioGroups)
        opt->WriteXmlUI(os);
    os << L"</radiogroup></xml_ui>";
}

// Hidden options stay registered and still answer by key afterwards. An option lives on while
// someone else holds a pointer to it.
void CSysOptMgr::ClearRegistered()
{
    std::unique_lock lock(m_lock);
    m_values.clear();
    m_groups.clear();
    m_radioGroups.clear();
}

void CSysOptMgr::ResetForTest()
{
    std::unique_lock lock(m_lock);
    m_values.clear();
    m_hidden.clear();
    m_groups.clear();
    m_radioGroups.clear();
}

} // namespace qsv
