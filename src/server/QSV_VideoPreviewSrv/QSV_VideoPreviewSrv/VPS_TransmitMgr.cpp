// The preview command server (see VPS_TransmitMgr.h).
#include "VPS_TransmitMgr.h"

#include "EchoServer.h"
#include "VPS_Config.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_Logger/TvkLoggerMgr.h>
#include <QSV_ResourceRecords/Response.h>
#include <QSV_Wire/StreamBuffer.h>

#include <log4cplus/loggingmacros.h>

extern "C" {
#include <libavutil/log.h>
}

#include <pugixml.hpp>

#include <climits>
#include <cstdio>
#include <sstream>

namespace vps {

namespace {

void LogVpsrv(const char *text)
{
    LOG4CPLUS_INFO(tvk_logger::CTvkLoggerMgr::GetLog("VPSRV"), text);
}

bool LoadBody(const char16_t *text, std::uint32_t chars, pugi::xml_document &doc)
{
    const std::string utf8 = (text && chars) ? shared::UTF16ToUTF8(text, chars) : std::string();
    return static_cast<bool>(doc.load_string(utf8.c_str()));
}

pugi::xml_node RecordOf(const pugi::xml_document &doc) { return doc.document_element().child("record"); }

std::wstring TextOf(const pugi::xml_node &n) { return shared::UTF8ToUTF16(std::string(n.text().get())); }

int IntOf(const pugi::xml_node &n, int missing)
{
    if (!n)
        return missing;
    const long long v = n.text().as_llong(0);
    return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, v)));
}

} // namespace

StartRequest ReadStartRequest(const char16_t *text, std::uint32_t chars)
{
    StartRequest r;
    pugi::xml_document doc;
    LoadBody(text, chars, doc);
    const pugi::xml_node record = RecordOf(doc);
    r.oid = TextOf(record.child("oid"));
    r.info = TextOf(record.child("info"));
    r.channel = IntOf(record.child("channel"), -1);
    r.width = IntOf(record.child("width"), 0);
    r.height = IntOf(record.child("height"), 0);
    return r;
}

std::vector<std::wstring> ReadPullIds(const char16_t *text, std::uint32_t chars)
{
    std::vector<std::wstring> ids;
    pugi::xml_document doc;
    LoadBody(text, chars, doc);
    for (pugi::xml_node n = RecordOf(doc).child("item"); n; n = n.next_sibling())
        if (n.type() == pugi::node_element)
            ids.push_back(TextOf(n));
    return ids;
}

CTransmitMgr &CTransmitMgr::GetInstance()
{
    static CTransmitMgr instance;
    return instance;
}

CTransmitMgr::CTransmitMgr() { RegisterHandlers(); }

CTransmitMgr::~CTransmitMgr() { Uninit(); }

void CTransmitMgr::RegisterHandlers()
{
    m_handlers[CMD_PREVIEW_START_ECHO] = [this](CRemoteClient *c, const char16_t *t, std::uint32_t n) {
        return StartEcho(c, t, n);
    };
    m_handlers[CMD_PREVIEW_PULL_DATA] = [this](CRemoteClient *c, const char16_t *t, std::uint32_t n) {
        return PullData(c, t, n);
    };
}

void CTransmitMgr::SetHandler(std::uint32_t code, Handler handler) { m_handlers[code] = std::move(handler); }

bool CTransmitMgr::Init()
{
    if (m_running)
        return true;
    m_running = true;
    if (m_usePool) {
        m_pool = std::make_shared<CCmdThreadPool>();
        m_pool->CreateThreadPool(1); // commands of all connections one at a time, in order
    }
    const std::wstring portText = GetConfigValue(ITEM_SRV_PORT);
    const int port = LeadingNumber(portText);
    if (port <= 0 || port > 65535) {
        // Port 0 would give a random port that no wall view knows.
        LogHelper::GetInstance()->Error(L"CTransmitMgr::Init", __LINE__,
                                        L"PREVIEW_SRV_PORT \"{0}\" is no port: the preview port is not opened",
                                        portText);
        std::printf("\nlisten(cmd) ip=0.0.0.0:%s failed. no port configured\n", shared::UTF16ToUTF8(portText).c_str());
    } else {
        std::printf("\nlisten(cmd) ip=0.0.0.0:%d", port);
        auto *listener = new CServerListen(this, m_pool);
        const VResult r = listener->Listen(port, "0.0.0.0", true);
        if (!VSucceeded(r)) {
            std::printf(" failed. error code=0x%llx\n", static_cast<unsigned long long>(r));
            listener->Release();
        } else {
            std::printf(" success.\n");
            m_listeners.push_back(listener);
            m_listenPort = port;
        }
    }
    std::fflush(stdout);
    std::uint32_t frames = 20;
    ReadPreviewFrames(L"ServerPort", frames);
    m_frameCount = frames;
    av_log_set_level(AV_LOG_QUIET);
    return true;
}

void CTransmitMgr::Uninit()
{
    if (!m_running)
        return;
    m_running = false;
    CloseAll();
    std::map<std::wstring, std::list<CRemoteClient *>> pending;
    {
        std::lock_guard g(m_pullLock);
        pending.swap(m_pending);
    }
    for (auto &[id, list] : pending)
        for (CRemoteClient *c : list)
            c->Release();
    m_listenPort = 0;
}

void CTransmitMgr::OnConnectionClosed(CRemoteClient *connection)
{
    std::list<CRemoteClient *> released;
    {
        std::lock_guard g(m_pullLock);
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            it->second.remove_if([&](CRemoteClient *c) {
                if (c != connection)
                    return false;
                released.push_back(c);
                return true;
            });
            it = it->second.empty() ? m_pending.erase(it) : std::next(it);
        }
    }
    for (CRemoteClient *c : released)
        c->Release();
}

std::size_t CTransmitMgr::PendingCount() const
{
    std::lock_guard g(m_pullLock);
    std::size_t n = 0;
    for (const auto &[id, list] : m_pending)
        n += list.size();
    return n;
}

void CTransmitMgr::Dispatch(CRemoteClient *connection, std::uint32_t code, const char16_t *text, std::uint32_t chars,
                            wire::CTVKStreamBuffer &reply)
{
    std::wstring start;
    GetCurrentUTCString(start);
    std::unique_ptr<CRespon> response;
    try {
        auto it = m_handlers.find(code);
        if (it != m_handlers.end()) {
            response = it->second(connection, text, chars);
        } else {
            response = std::make_unique<CMD_RESULT_NOT_SERIALIZE>(MakeResult(kModulePreview, 0x1005));
        }
    } catch (const std::exception &e) {
        auto failed = std::make_unique<CMD_RESULT_NOT_SERIALIZE>(MakeResult(kModulePreview, 0xFFFFFFFFu));
        std::wostringstream message;
        s2wstream(e.what(), static_cast<int>(std::strlen(e.what())), message);
        failed->AppendErrorInfo(message.str());
        LogHelper::GetInstance()->Debug(L"CTransmitMgr::Dispatch", __LINE__, L"{0}", message.str());
        response = std::move(failed);
    } catch (...) {
        response = std::make_unique<CMD_RESULT_NOT_SERIALIZE>(MakeResult(kModulePreview, 0xFFFFFFFFu));
        LogHelper::GetInstance()->Debug(L"CTransmitMgr::Dispatch", __LINE__, L"\nDispatch exception......");
    }
    std::wostringstream end;
    {
        std::lock_guard g(m_responseLock);
        GetCurrentUTCSStream(end);
        end << L'.' << m_responseCounter++;
    }
    if (response) {
        response->start = std::make_shared<std::wstring>(start);
        response->end = std::make_shared<std::wstring>(end.str());
        response->WriteXml(reply);
    }
}

std::unique_ptr<CRespon> CTransmitMgr::StartEcho(CRemoteClient *connection, const char16_t *text, std::uint32_t chars)
{
    LogVpsrv("TVKService VPServer.dll发送来CMD_PREVIEW_START_ECHO命令");
    const StartRequest r = ReadStartRequest(text, chars);
    auto server = echo::CEchoServerHelper::GetInstance().GetEchoServer();
    if (!server)
        return nullptr;
    const echo::EchoRequest request{r.oid, r.info, r.channel, r.width, r.height};
    if (r.info == L"start") {
        server->StartSignalEcho(connection, request);
    } else if (r.info == L"stop") {
        server->StopSignalEcho(connection, request, false);
    } else if (r.info.find(L"quality") != std::wstring::npos) {
        std::wistringstream in(r.info);
        std::wstring word;
        double value = 0;
        if (in >> word >> value && value > 0 && value <= 1.0)
            server->scaleFactor = value;
    }
    return nullptr;
}

std::unique_ptr<CRespon> CTransmitMgr::PullData(CRemoteClient *connection, const char16_t *text, std::uint32_t chars)
{
    LogVpsrv("VPSDK.dll发送来CMD_PREVIEW_PULL_DATA命令");
    const std::vector<std::wstring> ids = ReadPullIds(text, chars);
    bool success = false;
    std::uint32_t status = 0;
    std::uint32_t module = kModulePreview;
    for (const std::wstring &id : ids) {
        if (id.find(L"RT_WALL") != std::wstring::npos) {
            // No wall echo record is held in this build: every wall is unknown.
            status = 0x6053;
            module = 0xc0000;
            continue;
        }
        std::lock_guard g(m_pullLock);
        // No preview signal record is held in this build: the request waits
        // for its signal, once per id and connection.
        std::printf("暂存------PULL_DATA命令，SignalID:%s\n", shared::UTF16ToUTF8(id).c_str());
        auto &list = m_pending[id];
        bool parked = false;
        for (CRemoteClient *c : list)
            parked = parked || c == connection;
        if (!parked && connection && !connection->Closed()) {
            connection->AddRef();
            list.push_back(connection);
        }
    }
    (void)success;
    return std::make_unique<CRespon>(success ? MakeResult(kModulePreview, 0) : MakeResult(module, status));
}

} // namespace vps
