// SIP_GB28181: Catalog queries and PTZ commands, MESSAGE requests with a
// MANSCDP body. Every request goes to the sub-platform's configured SubIP and
// SubPort, the address its REGISTER and keep-alives are accepted from.
#include "GBPS_SIP_GB28181.h"
#include "GBPS_SipShared_p.h"

#include <QSV_CommonHelper/TVKHelper.h>
#include <plexa_sip/SipAgent.h>

#include <log4cplus/loggingmacros.h>

#include <cstdio>

namespace gbps {

namespace {

// Builds MANSCDP XML bodies and sends them as SIP MESSAGE requests, for catalogue queries and for
// PTZ commands. QueryCatalog checks a query against the listed ids, the pending table and the rate
// window, all under m_queueLock, and sends only after that lock is released. QueryPlatformCatalog
// finds the sub-platform and goes through the same checks, while QueryCatalogAt sends directly to
// a given address without them. PtzControl takes its addresses from the platform record. All of
// them end in SendMessage, which reduces the stack's answer to 0 or -1.
constexpr std::size_t kMaxQueryBody = 4095;

std::string Bracketed(const std::string &user, const std::string &host, int port)
{
    return "<sip:" + user + "@" + host + ":" + std::to_string(port) + ">";
}

// The id is escaped before it is joined in, so a character such as an ampersand cannot break the
// XML. The SN tells the two callers apart: 17430 from QueryCatalog, 17425 from QueryCatalogAt.
std::string CatalogQueryBody(const char *sn, const std::string &deviceId)
{
    return CutTo(std::string("<?xml version=\"1.0\"?>\r\n<Query>\r\n<CmdType>Catalog</CmdType>\r\n<SN>") + sn +
                     "</SN>\r\n<DeviceID>" + MansXmlText(deviceId) + "</DeviceID>\r\n</Query>\r\n",
                 kMaxQueryBody);
}

} // namespace

// Returns 0 once the stack takes the request, otherwise -1. The context lock is held from build to
// send, and an empty route is passed on as null.
int SIP_GB28181::SendMessage(const std::string &to, const std::string &from, const std::string &route,
                             const std::string &body)
{
    int result = -1;
    m_ctx->Lock();
    osip_message_t *request = nullptr;
    if (m_ctx->MessageBuildRequest(&request, "MESSAGE", to.c_str(), from.c_str(),
                                   route.empty() ? nullptr : route.c_str()) == psip::kOk) {
        if (psip::MessageSetBody(request, body.data(), body.size()) == psip::kOk &&
            psip::MessageSetContentType(request, "Application/MANSCDP+xml") == psip::kOk) {
            // A positive return counts as sent. The request is not touched after this call; only
            // the branch that never reaches the send frees it.
            result = m_ctx->MessageSendRequest(request) > 0 ? 0 : -1;
        } else {
            psip::MessageFree(request);
        }
    }
    m_ctx->Unlock();
    return result;
}

// Returns 0 when sent, -1 for an unknown sub-platform or a failed send, or one of the kQuery codes
// when a check refuses it. The pending entry is made before the send, so two callers with the same
// key cannot both send.
int SIP_GB28181::QueryCatalog(const std::wstring &subPlatformId, const std::wstring &deviceId)
{
    auto record = GetServerRecord(subPlatformId);
    if (!record)
        return -1;
    const auto key = std::make_pair(subPlatformId, deviceId);
    {
        std::lock_guard lk(m_queueLock);
        // One clock reading serves the expiry, the window and the new entry's time stamp.
        const auto now = m_queryClock ? m_queryClock() : std::chrono::steady_clock::now();
        // The platform itself, or what its catalogue listed: an id it never
        // named costs it a query for nothing.
        if (deviceId != subPlatformId) {
            auto listed = m_catalogIds.find(subPlatformId);
            if (listed == m_catalogIds.end() || !listed->second.count(deviceId))
                return kQueryUnlisted;
        }
        // Entries past their time go, so the table holds only live queries.
        for (auto it = m_pendingQueries.begin(); it != m_pendingQueries.end();)
            it = now - it->second >= m_queryPendingTime ? m_pendingQueries.erase(it) : std::next(it);
        // Tested before the window, so repeating an unanswered query uses up none of the
        // platform's allowance.
        if (m_pendingQueries.count(key))
            return kQueryPending;
        // Sliding window for this sub-platform. Times are appended in order, so the oldest is in
        // front and the loop can stop at the first one still inside the window.
        auto &sent = m_querySent[subPlatformId];
        while (!sent.empty() && now - sent.front() >= kQueryWindow)
            sent.pop_front();
        // The first bound is per sub-platform; the second counts the pending queries of all
        // sub-platforms together.
        if (sent.size() >= kQueriesPerWindow || m_pendingQueries.size() >= kMaxPendingQueries)
            return kQueryBusy;
        sent.push_back(now);
        m_pendingQueries[key] = now;
    }
    const std::string id = Narrow(subPlatformId);
    const std::string to =
        Bracketed(id, Narrow(ExtraOf(*record, L"SubIP")), DecimalOf(ExtraOf(*record, L"SubPort"), 0));
    const std::string from = Bracketed(Narrow(ExtraOf(*record, L"GBID")),
                                       Narrow(ExtraOf(*record, L"GBIP")),
                                       DecimalOf(ExtraOf(*record, L"GBPort"), 0));
    const int sent = SendMessage(to, from, to, CatalogQueryBody("17430", Narrow(deviceId)));
    // Without this erase a retry would be refused as pending until the time ran out. The stamp in
    // m_querySent stays, so a failed send still counts in the window.
    if (sent != 0) {
        std::lock_guard lk(m_queueLock);
        m_pendingQueries.erase(key);
    }
    return sent;
}

// Also applies to queries already pending, since their age is compared with this value at the next
// QueryCatalog. With zero, every entry has expired by then.
void SIP_GB28181::SetCatalogQueryPendingTime(std::chrono::milliseconds time)
{
    std::lock_guard lk(m_queueLock);
    m_queryPendingTime = time;
}

// An empty clock makes QueryCatalog use steady_clock again.
void SIP_GB28181::SetQueryClock(QueryClock clock)
{
    std::lock_guard lk(m_queueLock);
    m_queryClock = std::move(clock);
}

// False for a sub-platform with no stored catalogue. The sub-platform's own id gets no special
// treatment here, unlike in QueryCatalog.
bool SIP_GB28181::CatalogListed(const std::wstring &subPlatformId, const std::wstring &deviceId) const
{
    std::lock_guard lk(m_queueLock);
    auto listed = m_catalogIds.find(subPlatformId);
    return listed != m_catalogIds.end() && listed->second.count(deviceId) != 0;
}

// The table is keyed by sub-platform id, so the platform id is found by a scan. The key is copied
// out and the table lock released before the query starts.
int SIP_GB28181::QueryPlatformCatalog(const std::wstring &platformId)
{
    std::wstring found;
    bool any = false;
    {
        std::lock_guard lk(m_tableLock);
        for (const auto &[id, rec] : m_subPlatforms) {
            if (rec.platformId == platformId) {
                found = id;
                any = true;
                break;
            }
        }
    }
    return any ? QueryCatalog(found, found) : -1;
}

// Needs no platform record: the sender is this object's own GBID, address and port. It leaves no
// pending entry or window stamp, and the send result is dropped.
void SIP_GB28181::QueryCatalogAt(const std::string &subPlatformId, const std::string &address, std::uint16_t port)
{
    const std::string to = Bracketed(subPlatformId, address, port);
    const std::string from = Bracketed(Narrow(GetGBID()), Narrow(GetGBIP()), GetGBPort());
    SendMessage(to, from, to, CatalogQueryBody("17425", subPlatformId));
}

// 0 means the request was handed to the stack, not that the camera moved. The request is addressed
// to the sub-platform; only the DeviceID in the body names the camera.
std::int64_t SIP_GB28181::PtzControl(const PtzItem &item)
{
    auto record = GetServerRecord(item.subPlatform_id);
    if (!record)
        return -1;
    // The camera the command is for, when the caller names it; a platform of
    // many cameras cannot map its own code to one of them.
    const std::wstring target = item.device_id.empty() ? ExtraOf(*record, L"SubID") : item.device_id;
    const std::string to = Bracketed(Narrow(item.subPlatform_id), Narrow(ExtraOf(*record, L"SubIP")),
                                     DecimalOf(ExtraOf(*record, L"SubPort"), 0));
    char tag[16];
    // The cast keeps the low 32 bits of the millisecond count, so the tag is exactly eight hex
    // digits and repeats after about 49.7 days.
    std::snprintf(tag, sizeof(tag), "%08x",
                  static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now().time_since_epoch())
                                            .count()));
    const std::string from = "<sip:" + Narrow(ExtraOf(*record, L"GBID")) + "@" +
                             Narrow(ExtraOf(*record, L"GBIP")) + ":" +
                             std::to_string(DecimalOf(ExtraOf(*record, L"GBPort"), 0)) + ">;tag=" + tag;
    LOG4CPLUS_DEBUG(GbLog(), "to=" << to << " \nfrom=" << from << " \nroute=" << to << " \n");
    const std::string body = "<?xml version=\"1.0\"?>\r\n<Control>\r\n<CmdType>DeviceControl</CmdType>\r\n<SN>11</SN>\r\n"
                             "<DeviceID>" +
                             MansXmlText(Narrow(target)) + "</DeviceID>\r\n<PTZCmd>" +
                             MakePtzCmd(item.action, item.speed, item.stop) +
                             "</PTZCmd>\r\n<Info>\r\n<ControlPriority>5</ControlPriority>\r\n</Info>\r\n</Control>\r\n";
    // The empty route reaches the stack as null, whereas the catalogue queries pass the To address
    // as route.
    if (SendMessage(to, from, std::string(), body) != 0)
        return -1;
    LOG4CPLUS_DEBUG(GbLog(), "body=" << body);
    return 0;
}

} // namespace gbps
