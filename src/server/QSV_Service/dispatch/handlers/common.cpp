// What the handlers share (see handlers.h): the answers of the dispatcher's
// fixed rows, the login slow-down, rights checks and the user-log hand-off.
#include "handlers.h"

#include "codec_bridge.h"
#include "text_p.h"
#include "user_log.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceMgr/ResourceMgr.h>

#include <pugixml.hpp>
#include <cstring>
#include <stdexcept>

namespace qsv::handlers {

// ---- fixed rows -------------------------------------------------------------------

void OnNotServed(const RequestCall &, ResponseSlot &response, UserLogSlot &userLog)
{
    AnswerStatus(response, &userLog, MakeMasterResult(kStatusNotServed),
                 L"this master does not carry out the command: nothing was stored, searched or sent");
}

void AnswerStatus(ResponseSlot &response, UserLogSlot *userLog, TVKRESULT status, const std::wstring &errorText)
{
    auto r = std::make_unique<CMD_RESULT_NOT_SERIALIZE>(status);
    if (!errorText.empty())
        r->AppendErrorInfo(errorText);
    if (userLog) {
        auto log = std::make_unique<TUSERLOG<std::shared_ptr<std::wostringstream>>>();
        log->status = status;
        log->record = std::make_shared<std::wostringstream>();
        *log->record << r->recordText.str();
        *userLog = std::move(log);
    }
    response = std::move(r);
}

bool RefuseTooManyItems(std::size_t items, ResponseSlot &response, UserLogSlot &userLog)
{
    if (items <= kMaxRequestItems)
        return false;
    AnswerStatus(response, &userLog, MakeMasterResult(kStatusNotAllowed),
                 L"too many items in one request: page with 0x2010");
    return true;
}

bool IsChangeRequest(std::uint32_t code)
{
    switch (code) {
    case 0x2006: case 0x2007: case 0x2008: case 0x2009:
    case 0x2013: case 0x2014: case 0x2016: case 0x2017:
        return true;
    default:
        return false;
    }
}

std::size_t CountChangeRecords(pugi::xml_node root, std::size_t stopAbove)
{
    // A request's lists are "record" or "remove" with an "item" per record
    // (a delete), or an "item" per typed list whose records are the "item"s
    // of a list inside it (record/item/list/item, record/item/resource/item,
    // record/item/oid_list/item). A record's own fields lie deeper.
    std::size_t n = 0;
    for (pugi::xml_node list : root.children()) {
        if (std::strcmp(list.name(), "record") != 0 && std::strcmp(list.name(), "remove") != 0)
            continue;
        for (pugi::xml_node entry : list.children("item")) {
            if (++n > stopAbove)
                return n;
            for (pugi::xml_node inner : entry.children())
                for (pugi::xml_node record = inner.child("item"); record; record = record.next_sibling("item"))
                    if (++n > stopAbove)
                        return n;
        }
    }
    return n;
}

std::uint64_t MaxBodyBytes(std::uint32_t code)
{
    if (IsChangeRequest(code))
        return kMaxChangeBodyBytes;
    switch (code) {
    case 0x1015:                                                 // user rights: ids of any number of records
    case 0x1020:                                                 // hardware information of listed devices
    case 0x9003:                                                 // user data
    case 0x3001: case 0x3002: case 0x3003: case 0x3010: case 0x3082: // windows of a wall
    case 0x3013: case 0x3017: case 0x3022: case 0x3023:          // modes with their windows
    case 0x4015:                                                 // options of listed devices
    case 0x5010: case 0x5011: case 0x5012: case 0x5013:          // device lists and their channels
    case 0x9009:                                                 // split-screen layouts
    case 0xA003: case 0xA004: case 0xA005:                       // a joined master's windows and modes
    case 0x3081:                                                 // KVM commands
    case 0xE003: case 0xE004:                                    // seats with their screens
        return kMaxListBodyBytes;
    default:
        return kMaxPlainBodyBytes;
    }
}

std::wstring BodyTooLargeText(std::uint32_t code)
{
    if (IsChangeRequest(code))
        return TooManyRecordsText();
    const std::uint64_t bound = MaxBodyBytes(code);
    return L"request too large: at most " + std::to_wstring(bound >> 20) + L" MiB a request of this kind";
}

std::size_t CountItems(pugi::xml_node list, std::size_t stopAbove)
{
    std::size_t n = 0;
    for (pugi::xml_node item = list.child("item"); item && n <= stopAbove; item = item.next_sibling("item"))
        ++n;
    return n;
}

std::wstring TooManyRecordsText()
{
    return L"too many records in one change: at most " + std::to_wstring(kMaxChangeRecords) + L" records and " +
           std::to_wstring(kMaxChangeBodyBytes >> 20) + L" MiB a request";
}

bool RefuseTooManyRecords(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    svc::Node root;
    const bool tooLong = std::uint64_t(call.length) * 2 > kMaxChangeBodyBytes;
    if (!tooLong && (!LoadRequest(call, root) ||
                     CountChangeRecords(root.element(), kMaxChangeRecords) <= kMaxChangeRecords))
        return false;
    AnswerStatus(response, &userLog, MakeMasterResult(kStatusNotAllowed), TooManyRecordsText());
    return true;
}

bool LoadRequest(const RequestCall &call, svc::Node &root)
{
    if (!call.body || call.length == 0)
        return false;
    // Parsed once per call. The tree reader takes what it can of a broken
    // text: a body that is not a whole document is refused here, so that no
    // handler acts on half a request.
    if (!call.parsed) {
        call.parsed = true;
        call.document = std::make_shared<pugi::xml_document>();
        call.parsedWhole = static_cast<bool>(call.document->load_buffer(
            call.body, static_cast<std::size_t>(call.length) * 2, pugi::parse_default, pugi::encoding_utf16_le));
    }
    if (!call.parsedWhole)
        return false;
    pugi::xml_node element = call.document->document_element();
    pugi::xml_attribute version = element.attribute("version");
    root = svc::Node(element, version ? version.as_uint(0) : 0);
    return static_cast<bool>(root);
}

void ReleaseRequestDocument(const RequestCall &call)
{
    call.document.reset();
    call.parsed = false;
    call.parsedWhole = false;
}

// ---- rights -------------------------------------------------------------------------

bool IsAdministrator(const INNER_ONLINE_USER_RESOURCE *user)
{
    return user && EqualsNoCase(user->oid, L"RT_USER.admin");
}

bool MayAdminister(const INNER_ONLINE_USER_RESOURCE *user, const wchar_t *right)
{
    if (IsAdministrator(user))
        return true;
    if (!user || !right)
        return false;
    for (const auto &p : user->permissions)
        if (EqualsNoCase(p, right))
            return true;
    return false;
}

bool HoldsDeviceSecrets(const INNER_ONLINE_USER_RESOURCE *user)
{
    if (!user)
        return false;
    for (const auto &p : user->permissions)
        if (EqualsNoCase(p, RIGHT_DEVICE_SECRETS))
            return true;
    return false;
}

namespace {
// The account option that limits the caller's view of a type (0: sees all).
int LimitOf(const INNER_ONLINE_USER_RESOURCE &u, int type)
{
    switch (type) {
    case RT_SIGNAL: return u.signaloption;
    case RT_WALL: return u.walloption;
    case RT_MODE: return u.modeoption;
    case RT_PLAN: return u.planoption;
    case RT_MDEVICE: return u.mdeviceoption;
    default: return 0;
    }
}
} // namespace

bool CallerView::Sees(int type, const std::wstring &oid)
{
    if (!m_caller || IsAdministrator(m_caller) || LimitOf(*m_caller, type) == 0)
        return true;
    auto it = m_visible.find(type);
    if (it == m_visible.end()) {
        TVK_RESOURCE_LIST list;
        // What cannot be read is not "sees nothing": the request fails with
        // the reason, never answers "not found" or an empty list.
        if (ResultFailed(CTVKResourceMgr::GetInstance().EnumResource(m_caller, type, list, 0)))
            throw std::runtime_error("the database could not read what the account may see");
        std::set<std::wstring> ids;
        for (const auto &r : list)
            if (r)
                ids.insert(ToLowerAscii(r->oid));
        it = m_visible.emplace(type, std::move(ids)).first;
    }
    return it->second.count(ToLowerAscii(oid)) != 0;
}

// ---- user-operation log -------------------------------------------------------------

void StoreUserLog(INNER_USERLOG &record, bool unknownAccount)
{
    CUserLogManager::GetInstance().Insert(&record, unknownAccount);
}

bool UserLogKeeps(TVKRESULT status, std::int32_t command)
{
    return CUserLogManager::GetInstance().Keeps(status, command);
}

} // namespace qsv::handlers
