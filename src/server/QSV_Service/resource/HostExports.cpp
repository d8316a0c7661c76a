// Host exports of the resource manager, found by name (dlsym on the master's
// executable) by the libraries the master loads. Each export forwards to the
// resource manager for the service's built-in user and catches everything.
// Message lists at this boundary hold shared messages; when the caller gives
// none, the export broadcasts the messages itself.
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QSV_CommonHelper/EnumTables.h>

#include <plexa_os/Log.h>
#include <platform/export.h>

#include <cstdio>
#include <cwctype>
#include <string>

using namespace qsv;

namespace {

using SharedMsgList = std::list<std::shared_ptr<TVKMSG>>;

const std::wstring kBuiltinUserId = L"RT_USER.admin";

void LogStoreFailure(const std::string &text)
{
    plexa::os::Log(plexa::os::LogLevel::Error, "CTVKResourceMgr: " + text);
}

std::string HexCode(TVKRESULT code)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%016llx", static_cast<unsigned long long>(code));
    return buf;
}

// Hands the manager's messages to the caller's list, or broadcasts them.
void Deliver(TVKMSG_LIST &messages, SharedMsgList *callerList)
{
    if (!callerList) {
        BroadcastMessages(messages);
        return;
    }
    for (auto &m : messages)
        callerList->push_back(std::shared_ptr<TVKMSG>(std::move(m)));
    messages.clear();
}

bool EqualsNoCase(const std::wstring &a, const wchar_t *b)
{
    const std::wstring bb = b;
    if (a.size() != bb.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(bb[i]))
            return false;
    return true;
}

} // namespace

namespace qsv {
// Referenced by the manager so the linker keeps this file in the program.
void LinkResourceExports() {}
} // namespace qsv

PLEXA_EXTERN_C TVKRESULT GetDataFromResDB(const std::wstring &category, const std::wstring &key, std::wstring &value)
{
    try {
        TEXT_PAIR_LIST pairs{{key, L""}};
        TVKRESULT r = CTVKResourceMgr::GetInstance().GetDataFromResDB(category, pairs, true);
        if (!pairs.empty())
            value = std::move(pairs.front().second);
        return r;
    } catch (...) {
        return ResCode(kResPreset);
    }
}

PLEXA_EXTERN_C TVKRESULT GetDataFromResouce(const std::wstring &category, const std::list<std::wstring> &keys,
                                            std::wstring &value)
{
    if (keys.empty() || keys.front().empty())
        return 0;
    return GetDataFromResDB(category, keys.front(), value);
}

PLEXA_EXTERN_C TVKRESULT AddResourceEx(const std::wstring &groupId, int, const TVK_RESOURCE_LIST &records,
                                       SharedMsgList *messages)
{
    try {
        OPRESULT_LIST results;
        TVKMSG_LIST own;
        TVKRESULT r = CTVKResourceMgr::GetInstance().AddResource(kBuiltinUserId, groupId, records, results, own, true);
        Deliver(own, messages);
        return r;
    } catch (...) {
        return ResCode(kResPreset);
    }
}

PLEXA_EXTERN_C TVKRESULT DeleteResourceEx(const TVK_RESOURCE_LIST &records, SharedMsgList *messages)
{
    try {
        OPRESULT_LIST results;
        TVKMSG_LIST own;
        TVKRESULT r = CTVKResourceMgr::GetInstance().DeleteResource(kBuiltinUserId, records, results, own);
        Deliver(own, messages);
        return r;
    } catch (...) {
        return ResCode(kResPreset);
    }
}

PLEXA_EXTERN_C TVKRESULT DeleteSignalOfGroup(const TVK_RESOURCE_LIST &groups, SharedMsgList *messages)
{
    try {
        OPRESULT_LIST results;
        TVKMSG_LIST own;
        TVKRESULT r = CTVKResourceMgr::GetInstance().DeleteSignalOfGroup(kBuiltinUserId, groups, results, own);
        Deliver(own, messages);
        return r;
    } catch (...) {
        return ResCode(kResPreset);
    }
}

PLEXA_EXTERN_C TVKRESULT ModifyResource(int type, const TVK_RESOURCE_LIST &records, SharedMsgList &messages)
{
    try {
        OPRESULT_LIST results;
        TVKMSG_LIST own;
        TVKRESULT r = CTVKResourceMgr::GetInstance().ModifyResource(type, records, results, own, true);
        // The caller's list receives the messages and they are sent as well.
        for (auto &m : own) {
            std::shared_ptr<TVKMSG> shared(std::move(m));
            messages.push_back(shared);
            BroadcastMessage(shared);
        }
        own.clear();
        return r;
    } catch (...) {
        return ResCode(kResPreset);
    }
}

PLEXA_EXTERN_C TVKRESULT UpdateResourceEx(const std::wstring &groupId, int, const TVK_RESOURCE_LIST &records,
                                          SharedMsgList *messages)
{
    try {
        OPRESULT_LIST results;
        TVKMSG_LIST own;
        TVKRESULT r = CTVKResourceMgr::GetInstance().UpdateResource(kBuiltinUserId, groupId, records, results, own);
        // Updates are not broadcast from here.
        if (messages)
            for (auto &m : own)
                messages->push_back(std::shared_ptr<TVKMSG>(std::move(m)));
        return r;
    } catch (...) {
        return ResCode(kResPreset);
    }
}

PLEXA_EXTERN_C void
UpdateResourceParamContent(int type,
                           const std::map<std::wstring, std::list<std::pair<std::wstring, std::wstring>>> &params)
{
    try {
        auto &mgr = CTVKResourceMgr::GetInstance();
        TVK_RESOURCE_LIST wanted, found;
        for (const auto &[id, pairs] : params)
            wanted.push_back(std::make_shared<TVK_RESOURCE>(id, type, L"", 0));
        if (wanted.empty())
            return;
        mgr.SearchByRecords(type, wanted, found, 1);
        if (found.empty())
            return;
        TVK_RESOURCE_LIST changed;
        for (auto &r : found) {
            auto *sig = type == RT_SIGNAL ? dynamic_cast<const SIGNAL_RESOURCE *>(r.get()) : nullptr;
            if (!sig) {
                changed.push_back(r);
                continue;
            }
            // Found records may be shared with other readers: change a copy.
            auto copy = std::make_shared<SIGNAL_RESOURCE>(*sig);
            if (auto it = params.find(copy->oid); it != params.end()) {
                for (const auto &[name, value] : it->second) {
                    if (EqualsNoCase(name, L"online")) {
                        copy->online = EqualsNoCase(value, L"ON");
                        copy->extra[L"status"] = value;
                    } else if (EqualsNoCase(name, L"name")) {
                        copy->name = value;
                        copy->extra[L"SigName"] = value;
                    }
                }
            }
            changed.push_back(copy);
        }
        OPRESULT_LIST results;
        TVKMSG_LIST own;
        // The plug-ins that report parameters have no answer to read: a
        // refused store is logged; the records that were stored are announced.
        if (const TVKRESULT stored = mgr.ModifyResource(type, changed, results, own, true); (stored & 0xFFFFFFFFu) != 0)
            LogStoreFailure("reported parameters of " + std::to_string(changed.size()) +
                              " record(s) were not all stored: " + HexCode(stored));
        BroadcastMessages(own);
    } catch (const std::exception &e) {
        LogStoreFailure(std::string("reported parameters were not stored: ") + e.what());
    } catch (...) {
        LogStoreFailure("reported parameters were not stored");
    }
}

// The models the device-control plug-ins need initialised, appended to the
// caller's list by the device-controller manager.
PLEXA_EXTERN_C TVKRESULT EnumNeedInitModel(std::list<std::wstring> *models)
{
    if (!models)
        return ResCode(kResInvalidRequest);
    try {
        return CTVKResourceMgr::GetInstance().NeedInitModels(*models);
    } catch (...) {
        return ResCode(kResPreset);
    }
}
