// Catalogue answers into master resources (see GBPS_CatalogConvert.h).
#include "GBPS_CatalogConvert.h"
#include "GBPS_CatalogReader.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/XMLDescribleFile.h>
#include <QSV_Logger/TvkLoggerMgr.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <cwctype>

namespace gbsrv {

namespace {

std::atomic<int> g_channelCounter{0};

constexpr const wchar_t *kRootGroup = L"RT_SIGNAL.ROOT.ID";

std::wstring Trim(const std::wstring &text)
{
    const auto first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return {};
    const auto last = text.find_last_not_of(L" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool IsCamera(const std::wstring &deviceId)
{
    if (deviceId.size() != 20)
        return false;
    int code = 0;
    for (std::size_t i = 10; i < 13; ++i) {
        if (deviceId[i] < L'0' || deviceId[i] > L'9')
            return false;
        code = code * 10 + (deviceId[i] - L'0');
    }
    return code >= 111 && code <= 199;
}

// Adds key = value only when the key is still missing.
void AddMissing(StringMap &extra, const std::wstring &key, const std::wstring &value) { extra.try_emplace(key, value); }

// Reads a key, adding it empty when missing.
std::wstring Take(StringMap &extra, const std::wstring &key) { return extra[key]; }

// A camera's map starts as its platform record's extras but the password
// (the sub-platform alone when there is no record).
StringMap PlatformExtra(const V3RD_RESOURCE_SERVER *platform, const std::wstring &subPlatformId)
{
    StringMap extra;
    if (platform) {
        for (const auto &[key, value] : platform->extra)
            if (key != L"Password")
                extra.emplace_hint(extra.end(), key, value);
    } else {
        extra.emplace(L"SubplatformID", subPlatformId);
    }
    return extra;
}

// The camera's own values, each unless the map holds its key already.
void AddItemValues(StringMap &extra, const gbps::GB28181_CHANNEL_ITEM &item, const std::wstring &channel)
{
    AddMissing(extra, L"SigName", item.Name);
    AddMissing(extra, L"channel", channel);
    AddMissing(extra, L"xSignalID", channel);
    AddMissing(extra, L"deviceID", item.DeviceID);
    AddMissing(extra, L"DeviceID", item.DeviceID);
    AddMissing(extra, L"status", item.Status);
    AddMissing(extra, L"longitude", item.Longitude);
    AddMissing(extra, L"latitude", item.Latitude);
}

// The values every camera of a platform gets: fixed ports and values from
// the platform's keys (a key read that is missing is added empty). No key of
// these is one of a camera's own, so the two may be added in either order.
void AddCommon(StringMap &extra)
{
    AddMissing(extra, L"Port", L"0");
    AddMissing(extra, L"port", L"0");
    AddMissing(extra, L"HostIp", Take(extra, L"GBIP"));
    AddMissing(extra, L"platformIP", Take(extra, L"SubIP"));
    const std::wstring subId = Take(extra, L"SubID");
    AddMissing(extra, L"platformID", subId);
    AddMissing(extra, L"HIKPlatformID", subId);
    AddMissing(extra, L"userName", Take(extra, L"UserName"));
}

} // namespace

bool UsableIdPiece(const std::wstring &piece)
{
    if (piece.empty() || piece.size() > 32)
        return false;
    for (wchar_t c : piece)
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z')))
            return false;
    return true;
}

void SetChannelCounter(int value) { g_channelCounter = value; }

std::wstring CameraSignalId(const std::wstring &subPlatformId, const std::wstring &deviceId)
{
    return L"GB28181.RT_SIGNAL." + subPlatformId + L"." + deviceId;
}

std::wstring CatalogConverter::NameFor(const std::wstring &subPlatformId, bool camera, const std::wstring &parent,
                                      const gbps::GB28181_CHANNEL_ITEM &item)
{
    const std::wstring self = subPlatformId + L"." + item.DeviceID;
    const std::wstring &name = item.Name.empty() ? item.DeviceID : item.Name;
    NameKey key{camera, parent, name};
    // The entry this item held before (another name or parent) is given up.
    if (auto held = nameOfItem.find(self); held != nameOfItem.end() && !(held->second == key)) {
        if (auto h = nameHolders.find(held->second); h != nameHolders.end() && h->second == self)
            nameHolders.erase(h);
        nameOfItem.erase(held);
    }
    auto [holder, fresh] = nameHolders.try_emplace(key, self);
    if (fresh || holder->second == self) {
        nameOfItem[self] = std::move(key);
        return name;
    }
    return name + L" (" + item.DeviceID + L")";
}

void CatalogConverter::SeedNamesFromMaster(const std::map<std::wstring, std::size_t> &parents,
                                           const MasterNames &names)
{
    if (!names)
        return;
    static const std::wstring kSignalPrefix = L"GB28181.RT_SIGNAL.", kGroupPrefix = L"GB28181.RT_GROUP.";
    for (const auto &[parent, count] : parents) {
        (void)count;
        if (seededParents.count(parent))
            continue;
        std::vector<MasterMember> members;
        if (!names(parent, members))
            continue;
        seededParents.insert(parent);
        for (const MasterMember &m : members) {
            const std::wstring &prefix = m.camera ? kSignalPrefix : kGroupPrefix;
            // A catalogue's item is known by "<sub-platform>.<DeviceID>";
            // anything else holds its name for good ('/' is in no item's).
            const bool item = m.oid.rfind(prefix, 0) == 0;
            const std::wstring self = item ? m.oid.substr(prefix.size()) : L"/" + m.oid;
            NameKey key{m.camera, parent, m.name};
            // What this run converted already is newer than the master's.
            if (item && nameOfItem.count(self))
                continue;
            if (nameHolders.try_emplace(key, self).second && item)
                nameOfItem.emplace(self, std::move(key));
        }
    }
}

void CatalogConverter::ChannelsToResources(gbps::SIP_GB28181 &sip, const gbps::MSG_GB28181_CHANNELINFO &info,
                                           const std::wstring &subPlatformId, ParentMap &groups, ParentMap &signals,
                                           Part part, const std::set<std::wstring> *parents,
                                           std::map<std::wstring, std::size_t> *parentCounts)
{
    const std::wstring gbid = sip.GetGBID();
    const std::wstring groupPrefix = L"GB28181.RT_GROUP." + subPlatformId + L".";
    const std::shared_ptr<V3RD_RESOURCE_SERVER> platform = sip.GetServerRecord(subPlatformId);
    // The model of every camera of the platform: its ProtocolType, else GB28181.
    std::wstring model;
    if (platform)
        if (auto it = platform->extra.find(L"ProtocolType"); it != platform->extra.end())
            model = Trim(it->second);
    if (model.empty())
        model = L"GB28181";
    // What every camera of this answer gets beside its own values is the
    // same map while the model's signal_type stays as it was: made once (at
    // the first camera after a change) and copied, instead of each camera's
    // map being built key by key. Either the type is cached (the model's
    // defaults are then not added), or it is found nowhere and the defaults
    // read this wake are added; the camera at which it is first found is
    // built alone.
    enum class Shared { None, Cached, Defaults };
    struct {
        Shared kind = Shared::None;
        std::wstring signalType;
        const ParamMap *defaults = nullptr;
        StringMap extra;
    } common;
    for (const gbps::GB28181_CHANNEL_ITEM &item : info.DeviceList) {
        if (!UsableIdPiece(item.DeviceID)) {
            // It would become a piece of an identifier cut at '.'. Logged
            // once for an answer read several times (counted, then groups,
            // then cameras).
            if (part != Part::Cameras && !parentCounts)
                LOG4CPLUS_WARN(tvk_logger::CTvkLoggerMgr::GetLog("GB28181"),
                               "catalogue item of " << shared::UTF16ToUTF8(subPlatformId)
                                                    << " skipped: its DeviceID is not 1 to 32 letters or digits");
            continue;
        }
        std::wstring parent = kRootGroup;
        if (item.ParentID == gbid || item.ParentID == item.DeviceID)
            parent = kRootGroup;
        else if (UsableIdPiece(item.ParentID) && item.ParentID != subPlatformId)
            parent = groupPrefix + item.ParentID;
        else if (UsableIdPiece(item.CivilCode))
            parent = groupPrefix + item.CivilCode;

        const bool camera = IsCamera(item.DeviceID);
        if (part != Part::All && camera != (part == Part::Cameras))
            continue;
        if (parents && !parents->count(parent))
            continue;
        if (parentCounts) {
            ++(*parentCounts)[parent];
            continue;
        }
        if (!camera) {
            auto group = std::make_shared<GROUP_RESOURCE>();
            group->oid = groupPrefix + item.DeviceID;
            group->type = RT_GROUP;
            group->name = NameFor(subPlatformId, false, parent, item);
            group->leaf = RT_SIGNAL;
            groups[parent].push_back(group);
            continue;
        }
        auto signal = std::make_shared<SIGNAL_RESOURCE>();
        signal->oid = CameraSignalId(subPlatformId, item.DeviceID);
        signal->type = RT_SIGNAL;
        signal->name = NameFor(subPlatformId, true, parent, item);
        signal->output = 3; // IPVIDEO
        signal->model = model;
        StringMap &extra = signal->extra;
        const std::wstring channel = std::to_wstring(g_channelCounter.fetch_add(1));
        if (auto cached = signalTypeCache.find(model); cached != signalTypeCache.end()) {
            if (common.kind != Shared::Cached || common.signalType != cached->second) {
                common.extra = PlatformExtra(platform.get(), subPlatformId);
                AddMissing(common.extra, L"signal_type", cached->second);
                AddCommon(common.extra);
                common.kind = Shared::Cached;
                common.signalType = cached->second;
            }
            extra = common.extra;
            AddItemValues(extra, item, channel);
            signals[parent].push_back(signal);
            continue;
        }
        // The model name may come from a command: the reader refuses a
        // name that is not a plain file name.
        auto known = wakeDefaults.find(model);
        if (known == wakeDefaults.end()) {
            ParamMap read;
            GetIPVideoParamFromXML(model, read);
            known = wakeDefaults.emplace(model, std::move(read)).first;
        }
        const ParamMap &defaults = known->second;
        if (common.kind != Shared::Defaults || common.defaults != &defaults) {
            StringMap base = PlatformExtra(platform.get(), subPlatformId);
            for (const auto &[key, value] : defaults)
                AddMissing(base, key, value);
            if (auto it = base.find(L"signal_type"); it != base.end()) {
                signalTypeCache[model] = it->second;
                extra = std::move(base);
                AddItemValues(extra, item, channel);
                AddCommon(extra);
                signals[parent].push_back(signal);
                continue;
            }
            AddMissing(base, L"signal_type", L"40026");
            AddCommon(base);
            common.extra = std::move(base);
            common.kind = Shared::Defaults;
            common.defaults = &defaults;
        }
        extra = common.extra;
        AddItemValues(extra, item, channel);
        signals[parent].push_back(signal);
    }
}

ReadAnswers ReadAnswersOf(const gbps::SIP_GB28181::CatalogQueue &queue)
{
    ReadAnswers answers;
    for (const auto &[subPlatformId, bodies] : queue)
        for (const std::wstring &body : bodies)
            if (auto info = gbps::ReadCatalogBody(body))
                answers.push_back({subPlatformId, std::move(info)});
    return answers;
}

std::map<std::wstring, std::size_t> CatalogConverter::CountByParent(gbps::SIP_GB28181 &sip,
                                                                    const gbps::SIP_GB28181::CatalogQueue &queue,
                                                                    Part part)
{
    return CountByParent(sip, ReadAnswersOf(queue), part);
}

std::map<std::wstring, std::size_t> CatalogConverter::CountByParent(gbps::SIP_GB28181 &sip, const ReadAnswers &answers,
                                                                    Part part)
{
    std::map<std::wstring, std::size_t> counts;
    ParentMap groups, signals;
    for (const ReadAnswer &a : answers)
        ChannelsToResources(sip, *a.info, a.subPlatformId, groups, signals, part, nullptr, &counts);
    return counts;
}

ResourceLists CatalogConverter::Convert(gbps::SIP_GB28181 &sip, const gbps::SIP_GB28181::CatalogQueue &queue,
                                       Part part, const std::set<std::wstring> *parents)
{
    return Convert(sip, ReadAnswersOf(queue), part, parents);
}

ResourceLists CatalogConverter::Convert(gbps::SIP_GB28181 &sip, const ReadAnswers &answers, Part part,
                                       const std::set<std::wstring> *parents, std::size_t first, std::size_t count)
{
    ParentMap groups, signals;
    wakeDefaults.clear();
    for (std::size_t i = first; i < answers.size() && i - first < count; ++i)
        ChannelsToResources(sip, *answers[i].info, answers[i].subPlatformId, groups, signals, part, parents);
    ResourceLists lists;
    // Groups first, then signals, each map in key order.
    auto append = [&lists](ParentMap &map, bool asGroups) {
        for (auto &[parent, records] : map) {
            TYPED_RESOURCE_LIST_WITH_GROUP l;
            l.type = RT_SIGNAL;
            l.detail = true;
            (asGroups ? l.groups : l.entries) = std::move(records);
            l.groupid = parent;
            lists.push_back(std::move(l));
        }
    };
    append(groups, true);
    append(signals, false);
    return lists;
}

} // namespace gbsrv
