// CIPProtocolParse: the platform's requests. Each GET is judged: status 200
// and a JSON body holding the list the request asks for is a fetch that
// succeeded (possibly with an empty list); anything else failed, and the
// workers change nothing after a failed fetch. Identifiers inserted into a
// path or query are percent-encoded, so they cannot add a segment, a query
// or a parameter.
#include "HttpClientSDK_p.h"

#include <QSV_CommonHelper/TVKHelper.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <json/json.h>
#include <log4cplus/loggingmacros.h>

#include <chrono>
#include <thread>

namespace httpsdk {

CIPProtocolParse::CIPProtocolParse(const Settings &settings, int cmdDelayMs)
    : m_settings(settings), m_cmdDelayMs(cmdDelayMs)
{}

CIPProtocolParse::~CIPProtocolParse() = default;

// Both clients are created with "Accept:*/*" on first need, with the host
// and port of that call, under one lock.
std::shared_ptr<CWinHttpClient> CIPProtocolParse::MakeClient(const std::wstring &host, std::uint16_t port,
                                                             int receiveMs, int resolveMs)
{
    CWinHttpClient::Timeouts t;
    t.receiveMs = receiveMs;
    t.resolveMs = resolveMs;
    t.connectMs = m_settings.ReadInt("connectTimeout", 2000);
    t.sendMs = m_settings.ReadInt("sendTimeout", 1000);
    return std::make_shared<CWinHttpClient>(m_settings, host, port, L"Accept:*/*", t, m_cmdDelayMs);
}

std::shared_ptr<CWinHttpClient> CIPProtocolParse::QueryClient(const std::wstring &host, std::uint16_t port)
{
    std::lock_guard l(m_createLock);
    if (!m_query)
        m_query = MakeClient(host, port, m_settings.ReadInt("recvResTimeout", 10000),
                             m_settings.ReadInt("resolveTimeout", 1000));
    return m_query;
}

std::shared_ptr<CWinHttpClient> CIPProtocolParse::SwitchClient(const std::wstring &host, std::uint16_t port)
{
    std::lock_guard l(m_createLock);
    if (!m_switch)
        m_switch = MakeClient(host, port, m_settings.ReadInt("switchRecvTimeout", 100),
                              m_settings.ReadInt("switchResolveTimeout", 100));
    return m_switch;
}

void CIPProtocolParse::CancelAll()
{
    std::shared_ptr<CWinHttpClient> query, sw;
    {
        std::lock_guard l(m_createLock);
        query = m_query;
        sw = m_switch;
    }
    if (query)
        query->Cancel();
    if (sw)
        sw->Cancel();
}

void CIPProtocolParse::ResumeAll()
{
    std::lock_guard l(m_createLock);
    if (m_query)
        m_query->Resume();
    if (m_switch)
        m_switch->Resume();
}

bool CIPProtocolParse::Fetch(CWinHttpClient &client, const std::wstring &path, const char *list, Json::Value &root,
                             bool &notUtf8, const wchar_t *emptyLog, const wchar_t *failLog)
{
    std::vector<std::uint8_t> body;
    std::wstring contentType;
    const std::uint32_t status = client.client_send(true, path, L"GET", {}, body, &contentType);
    if (status != 200) {
        LOG4CPLUS_INFO(Log(), UTF16ToUTF8(failLog) << " (status " << static_cast<std::int32_t>(status) << ")");
        return false;
    }
    if (body.empty()) {
        LOG4CPLUS_INFO(Log(), UTF16ToUTF8(emptyLog));
        return false;
    }
    notUtf8 = !json::IsUtf8ContentType(contentType);
    const char *b = reinterpret_cast<const char *>(body.data());
    if (!json::Parse(b, b + body.size(), root)) {
        LOG4CPLUS_INFO(Log(), UTF16ToUTF8(path) << ": the answer is not JSON");
        return false;
    }
    if (!root.isObject() || !root.isMember(list) || !root[list].isArray()) {
        LOG4CPLUS_INFO(Log(), UTF16ToUTF8(path) << ": the answer holds no " << list);
        // The readers still log what they miss.
        return false;
    }
    return true;
}

void CIPProtocolParse::ParseGroupsAndSignals(const std::wstring &rootId, const Json::Value &root, GroupContentMap &map,
                                             bool notUtf8)
{
    // The screens are kept for the one answer: the file is written only
    // when it lists some, so an answer without them keeps the last file.
    PinList pins;
    json::ParseResList(rootId, root, map, notUtf8, &pins);
    if (!pins.empty())
        WiteToXml(pins, m_settings.pinFile);
}

bool CIPProtocolParse::GetAllGroupAndSignals(const std::wstring &host, std::uint16_t port, GroupContentMap &map)
{
    LOG4CPLUS_INFO(Log(), "asked for every department and signal of the platform");
    auto client = QueryClient(host, port);
    bool ok = true;
    Json::Value departs;
    bool notUtf8 = true;
    if (Fetch(*client, L"api/open/departs", "departList", departs, notUtf8,
              L"the platform answered 200 OK to the departments request but sent no departments",
              L"the departments request failed: the platform did not answer 200 OK"))
        ParseGroupsAndSignals(kRootGroupId, departs, map, notUtf8);
    else
        ok = false;
    // The signals are asked for whatever the departments gave.
    Json::Value signals;
    if (Fetch(*client, L"api/open/signals/all", "signalList", signals, notUtf8,
              L"the platform answered 200 OK to the signals request but sent no signals",
              L"the signals request failed: the platform did not answer 200 OK"))
        ParseGroupsAndSignals(kRootGroupId, signals, map, notUtf8);
    else
        ok = false;
    return ok;
}

bool CIPProtocolParse::GetGroupSignals(const std::wstring &groupId, const std::wstring &host, std::uint16_t port,
                                       GroupContentMap &map)
{
    LOG4CPLUS_INFO(Log(), "asked for the signals of the platform's group " << UTF16ToUTF8(groupId));
    auto client = QueryClient(host, port);
    Json::Value root;
    bool notUtf8 = true;
    const std::wstring path = L"api/open/signals/" + UTF8ToUTF16(PercentEncode(groupId));
    if (!Fetch(*client, path, "signalList", root, notUtf8, L"the platform answered the group's signals request with no data",
               L"the group's signals request failed: the platform did not answer 200 OK"))
        return false;
    ParseGroupsAndSignals(groupId, root, map, notUtf8);
    return true;
}

bool CIPProtocolParse::GetDeviceChannel(const std::wstring &host, std::uint16_t port,
                                        const std::set<std::int32_t> &kinds, std::vector<SPATH_OUTPUT_STATIC> &channels)
{
    LOG4CPLUS_INFO(Log(), "asked to update the device's output channels from the platform");
    auto client = QueryClient(host, port);
    Json::Value root;
    bool notUtf8 = true;
    if (!Fetch(*client, L"api/open/outputs/all", "outputList", root, notUtf8,
               L"the platform answered 200 OK to the outputs request but sent no outputs",
               L"the outputs request failed: the platform did not answer 200 OK"))
        return false;
    json::ParseResList(root, kinds, channels, notUtf8);
    return true;
}

namespace {

// The platform's answer to a screen request.
Result ScreenAnswer(std::uint32_t status, const std::wstring &path)
{
    if (status == CWinHttpClient::kNoAnswer)
        return MakeResult(kStatusNoAnswer);
    if (status < 200 || status > 299) {
        LOG4CPLUS_INFO(Log(), UTF16ToUTF8(path) << ": the platform refused (status " << status << ")");
        return MakeResult(kStatusFailed);
    }
    return MakeResult(0);
}

} // namespace

Result CIPProtocolParse::ScreenPush(const std::wstring &host, std::uint16_t port, const std::wstring &sourceId,
                                    const std::wstring &screenId)
{
    auto client = SwitchClient(host, port);
    const std::wstring path = L"VideoSystem/video/screenPush?srcid=" + UTF8ToUTF16(PercentEncode(sourceId)) +
                              L"&dstid=" + UTF8ToUTF16(PercentEncode(ScreenToken(screenId)));
    std::vector<std::uint8_t> answer;
    const Result result = ScreenAnswer(client->client_send(true, path, L"POST", {}, answer, nullptr), path);
    Pause();
    return result;
}

Result CIPProtocolParse::ScreenClean(const std::wstring &host, std::uint16_t port, const std::wstring &screenId)
{
    // Sent as the push is: a POST whose answer is awaited, the screen in the
    // query and again as the "dstid" form field of the body.
    auto client = SwitchClient(host, port);
    const std::wstring token = ScreenToken(screenId);
    const std::wstring path = L"VideoSystem/video/screenClean?dstid=" + UTF8ToUTF16(PercentEncode(token));
    std::string field;
    w2utf8(token.c_str(), static_cast<int>(token.size()), field);
    const std::list<std::pair<std::string, std::string>> form{{"dstid", field}};
    std::vector<std::uint8_t> answer;
    const Result result = ScreenAnswer(client->client_send(true, path, L"POST", form, answer, nullptr), path);
    Pause();
    return result;
}

void CIPProtocolParse::Pause() const
{
    if (m_cmdDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_cmdDelayMs));
}

CHttpClient::CHttpClient(const Settings &settings, std::wstring h, std::wstring backup, std::uint16_t p,
                         int cmdDelayMs)
    : host(std::move(h)), backupHost(std::move(backup)), port(p), parser(settings, cmdDelayMs)
{}

} // namespace httpsdk
