// The Q Series HTTP API (see QProHttpClient.h): paths and body keys of
// every operation, and the login rules.
#include <QSV_QSeries/QProHttpClient.h>
#include <QSV_QSeries/QProReaders.h>

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_DriverFramework/DriverLog.h>

using web::json::value;
using namespace QProcessor;

namespace {

constexpr int kHttpOk = 200;
constexpr int kHttpUnauthorized = 401;

value Body(std::initializer_list<std::pair<const char *, int32_t>> numbers)
{
    value body = value::object();
    for (const auto &[key, number] : numbers)
        body[key] = value::number(number);
    return body;
}

template <class Record, class Reader>
std::shared_ptr<Record> Read(const std::shared_ptr<value> &reply, Reader reader)
{
    return reply ? reader(*reply) : nullptr;
}

// Per thread: a request's caller reads it on its own thread right after.
thread_local bool t_lastTimedOut = false;

} // namespace

bool CQProHttpClient::LastRequestTimedOut() { return t_lastTimedOut; }

CQProHttpClient::CQProHttpClient()
{
    m_manager.SetScheme(L"http");
    // The manager's own 2 ms would fail nearly every exchange with a
    // processor on a network: the client waits up to 2 s.
    m_manager.SetTimeout(kRequestTimeoutUs);
}

bool CQProHttpClient::IsLogin() const { return !m_manager.GetToken().empty(); }

int CQProHttpClient::PostOnce(const std::wstring &path, const value &body, value &reply)
{
    auto result = std::make_shared<std::pair<int, value>>(0, value::null());
    m_manager.PostJsonRequest(path, body, nullptr, L"", result);
    reply = result->second;
    t_lastTimedOut = result->first == QCL_HttpManagerApi::kTimedOut;
    return result->first;
}

std::shared_ptr<value> CQProHttpClient::Post(const std::wstring &path, const value &body, int *statusOut)
{
    t_lastTimedOut = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Only a login exchange that failed stops the request: after a
        // refused login the request goes without a token and the
        // processor's answer tells the caller.
        if (!IsLogin() && !ReloginHttp(0))
            return nullptr;
        value reply;
        const int status = PostOnce(path, body, reply);
        if (statusOut)
            *statusOut = status;
        if (status == kHttpOk)
            return std::make_shared<value>(std::move(reply));
        if (status != kHttpUnauthorized)
            return nullptr;
        // The processor dropped the login: log in afresh and send once more.
        m_manager.SetToken(L"");
    }
    return nullptr;
}

std::shared_ptr<QProLoginInfo> CQProHttpClient::LoginHttp(const std::wstring &userName, const std::wstring &password,
                                                         int32_t deviceId)
{
    m_manager.SetToken(L"");
    {
        std::lock_guard l(m_credentialLock);
        m_userName = userName;
        m_password = password;
    }
    value body = Body({{"deviceId", deviceId}});
    body["username"] = value::string(shared::UTF16ToUTF8(userName));
    body["password"] = value::string(shared::UTF16ToUTF8(password));
    value reply;
    if (PostOnce(L"/api/user/login", body, reply) != kHttpOk) {
        DRVFW_LOG_INFO(L"{0} connection failure.", MORAVIK_Q5_MODEL);
        return nullptr;
    }
    auto record = qseries::ParseLoginInfo(reply);
    if (record->status == 0) {
        m_manager.SetToken(record->token);
        DRVFW_LOG_INFO(L"{0} connection successfully.", MORAVIK_Q5_MODEL);
    }
    return record;
}

std::shared_ptr<QProLoginInfo> CQProHttpClient::ReloginHttp(int32_t deviceId)
{
    std::wstring user, password;
    {
        std::lock_guard l(m_credentialLock);
        user = m_userName;
        password = m_password;
    }
    return LoginHttp(user, password, deviceId);
}

std::shared_ptr<HttpReply> CQProHttpClient::LogoutHttp(int32_t deviceId)
{
    DisableKeepAlive();
    value reply;
    const int status = PostOnce(L"/api/user/logout", Body({{"deviceId", deviceId}}), reply);
    m_manager.SetToken(L"");
    return status == kHttpOk ? qseries::ParseHttpReply(reply) : nullptr;
}

std::shared_ptr<QProScreenInfoList> CQProHttpClient::ReadScreenListHttp(int32_t deviceId)
{
    return Read<QProScreenInfoList>(Post(L"/api/screen/readAllList", Body({{"deviceId", deviceId}})),
                                    qseries::ParseScreenInfoList);
}

std::shared_ptr<QProScreenInfo> CQProHttpClient::ReadScreenDetailHttp(int32_t screenId, int32_t deviceId)
{
    return Read<QProScreenInfo>(
        Post(L"/api/screen/readDetail", Body({{"deviceId", deviceId}, {"screenId", screenId}})),
        qseries::ParseScreenInfo);
}

std::shared_ptr<QProCreateLayer> CQProHttpClient::CreateLayerHttp(const std::shared_ptr<QPorScreenLayer> &layer)
{
    if (!layer)
        return nullptr;
    const QPorScreenLayer &l = *layer;
    value body = Body({{"deviceId", l.deviceId}, {"screenId", l.screenId}});
    value general = Body({{"flipType", l.general.filpType},
                          {"sizeType", l.general.sizeType},
                          {"type", l.general.type},
                          {"zorder", l.general.zorder}});
    general["isFreeze"] = value::boolean(l.general.isFreeze);
    general["name"] = value::string(shared::UTF16ToUTF8(l.general.name));
    body["general"] = general;
    body["lock"] = Body({{"lock", l.lock}});
    value source = Body({{"connectCapacity", l.source.connectCapacity},
                         {"cropId", l.source.cropId},
                         {"inputId", l.source.inputId},
                         {"streamId", l.source.streamId},
                         {"interfaceType", l.source.interfaceType},
                         {"sourceType", l.source.sourceType}});
    source["name"] = value::string(shared::UTF16ToUTF8(l.source.name));
    body["source"] = source;
    body["window"] =
        Body({{"width", l.window.width}, {"height", l.window.height}, {"x", l.window.x}, {"y", l.window.y}});
    return Read<QProCreateLayer>(Post(L"/api/layer/create", body), qseries::ParseCreateLayer);
}

std::shared_ptr<HttpReply> CQProHttpClient::DeleteLayerHttp(int32_t screenId, int32_t layerId, int32_t deviceId)
{
    return Read<HttpReply>(
        Post(L"/api/layer/delete", Body({{"deviceId", deviceId}, {"screenId", screenId}, {"layerId", layerId}})),
        qseries::ParseHttpReply);
}

std::shared_ptr<HttpReply> CQProHttpClient::DeleteLayerBatchHttp(int32_t screenId, int32_t deviceId)
{
    return Read<HttpReply>(
        Post(L"/api/layer/deleteBatch", Body({{"deviceId", deviceId}, {"screenId", screenId}, {"model", 0}})),
        qseries::ParseHttpReply);
}

std::shared_ptr<HttpReply> CQProHttpClient::WriteLayerWindowHttp(int32_t screenId, int32_t layerId, int32_t width,
                                                                 int32_t height, int32_t x, int32_t y,
                                                                 int32_t deviceId)
{
    return Read<HttpReply>(Post(L"/api/layer/writeWindow", Body({{"deviceId", deviceId},
                                                                 {"screenId", screenId},
                                                                 {"layerId", layerId},
                                                                 {"width", width},
                                                                 {"height", height},
                                                                 {"x", x},
                                                                 {"y", y}})),
                           qseries::ParseHttpReply);
}

std::shared_ptr<HttpReply> CQProHttpClient::WriteLayerLockHttp(int32_t lock, int32_t screenId, int32_t layerId,
                                                               int32_t deviceId)
{
    return Read<HttpReply>(
        Post(L"/api/layer/writeLock",
             Body({{"lock", lock}, {"deviceId", deviceId}, {"screenId", screenId}, {"layerId", layerId}})),
        qseries::ParseHttpReply);
}

std::shared_ptr<QProSetLayerZOrder> CQProHttpClient::WriteLayerZIndexHttp(int32_t action, int32_t screenId,
                                                                          int32_t layerId, int32_t deviceId)
{
    return Read<QProSetLayerZOrder>(Post(L"/api/layer/writeZIndex", Body({{"layersZOrderAct", action},
                                                                          {"deviceId", deviceId},
                                                                          {"screenId", screenId},
                                                                          {"layerId", layerId}})),
                                    qseries::ParseSetLayerZOrder);
}

std::shared_ptr<QPorInputInfoList> CQProHttpClient::ReadInputListHttp(int32_t deviceId)
{
    return Read<QPorInputInfoList>(Post(L"/api/input/readList", Body({{"deviceId", deviceId}})),
                                   qseries::ParseInputInfoList);
}

std::shared_ptr<QProIPCSourceListInfo> CQProHttpClient::ReadIPCSourceListHttp(int32_t pageIndex, int32_t pageSize,
                                                                              int32_t montage, int32_t deviceId)
{
    return Read<QProIPCSourceListInfo>(Post(L"/api/ipc/IPCSourceList", Body({{"deviceId", deviceId},
                                                                             {"isMontage", montage},
                                                                             {"seqPageIndex", pageIndex},
                                                                             {"seqPageSize", pageSize}})),
                                       qseries::ParseIPCSourceList);
}

std::shared_ptr<QProIPCChannelListInfo> CQProHttpClient::ReadIPCChannelListHttp(int32_t sourceId, int32_t deviceId)
{
    return Read<QProIPCChannelListInfo>(
        Post(L"/api/ipc/IPCChannelList", Body({{"deviceId", deviceId}, {"sourceId", sourceId}})),
        qseries::ParseIPCChannelList);
}

std::shared_ptr<HttpReply> CQProHttpClient::WriteScreenBrightnessHttp(int32_t brightness, int32_t screenId,
                                                                      int32_t deviceId)
{
    return Read<HttpReply>(Post(L"/api/screen/writeBrightness",
                                Body({{"deviceId", deviceId}, {"screenId", screenId}, {"brightness", brightness}})),
                           qseries::ParseHttpReply);
}

// ---- start-up state, language, device and video server ---------------------

namespace {

// A record at its defaults that tells the failed exchange.
template <class Record> std::shared_ptr<Record> FailedExchange(int status)
{
    auto record = std::make_shared<Record>();
    record->httpCode = status;
    return record;
}

} // namespace

std::shared_ptr<QProInitStatusInfo> CQProHttpClient::ReadInitStatus(int32_t deviceId)
{
    int status = 0;
    auto reply = Post(L"/api/main/initStatus", Body({{"deviceId", deviceId}}), &status);
    if (reply)
        return qseries::ParseInitStatus(*reply);
    return status == 0 ? nullptr : FailedExchange<QProInitStatusInfo>(status);
}

std::shared_ptr<QProGeneralIntOneInfo> CQProHttpClient::ReadLanguageMode(int32_t deviceId)
{
    int status = 0;
    auto reply = Post(L"/api/main/readLanguageMode", Body({{"deviceId", deviceId}}), &status);
    if (reply)
        return qseries::ParseLanguageMode(*reply);
    return status == 0 ? nullptr : FailedExchange<QProGeneralIntOneInfo>(status);
}

std::shared_ptr<QProDevDetailInfo> CQProHttpClient::ReadDeviceDetail(int32_t deviceId)
{
    return Read<QProDevDetailInfo>(Post(L"/api/device/readDetail", Body({{"deviceId", deviceId}})),
                                   qseries::ParseDeviceDetail);
}

std::shared_ptr<QProVideoServerInfo> CQProHttpClient::ReadVideoServerInfo(int32_t deviceId)
{
    return Read<QProVideoServerInfo>(Post(L"/api/main/readVideoServerInfo", Body({{"deviceId", deviceId}})),
                                     qseries::ParseVideoServerInfo);
}

std::shared_ptr<QPorOutputInfoList> CQProHttpClient::ReadOutputList(int32_t deviceId)
{
    return Read<QPorOutputInfoList>(Post(L"/api/output/readAllList", Body({{"deviceId", deviceId}})),
                                    qseries::ParseOutputInfoList);
}

std::shared_ptr<QProIPCSoltListInfo> CQProHttpClient::ReadIPCSlotList(int32_t deviceId)
{
    return Read<QProIPCSoltListInfo>(Post(L"/api/ipc/IPCSlotList", Body({{"deviceId", deviceId}})),
                                     qseries::ParseIPCSlotList);
}

// ---- layer writes ------------------------------------------------------------

std::shared_ptr<HttpReply> CQProHttpClient::WriteLayerWindowHttp(const std::shared_ptr<QPorScreenLayer> &layer)
{
    if (!layer)
        return nullptr;
    return WriteLayerWindowHttp(layer->screenId, layer->layerId, layer->window.width, layer->window.height,
                                layer->window.x, layer->window.y, layer->deviceId);
}

std::shared_ptr<HttpReply> CQProHttpClient::FreezeLayer(int32_t enable, int32_t screenId, int32_t layerId,
                                                        int32_t deviceId)
{
    return Read<HttpReply>(
        Post(L"/api/layer/freeze",
             Body({{"enable", enable}, {"deviceId", deviceId}, {"screenId", screenId}, {"layerId", layerId}})),
        qseries::ParseHttpReply);
}

std::shared_ptr<HttpReply> CQProHttpClient::WriteLayerFlip(int32_t flipType, int32_t screenId, int32_t layerId,
                                                           int32_t deviceId)
{
    return Read<HttpReply>(
        Post(L"/api/layer/writeSource",
             Body({{"deviceId", deviceId}, {"screenId", screenId}, {"layerId", layerId}, {"flipType", flipType}})),
        qseries::ParseHttpReply);
}

std::shared_ptr<HttpReply> CQProHttpClient::WriteLayerSource(const QProLayerSource &source, int32_t screenId,
                                                             int32_t layerId, int32_t deviceId)
{
    value body = Body({{"deviceId", deviceId},
                       {"screenId", screenId},
                       {"layerId", layerId},
                       {"sourceType", source.sourceType},
                       {"inputId", source.inputId},
                       {"cropId", source.cropId},
                       {"streamId", source.streamId},
                       {"interfaceType", source.interfaceType},
                       {"connectCapacity", source.connectCapacity}});
    body["name"] = value::string(shared::UTF16ToUTF8(source.name));
    return Read<HttpReply>(Post(L"/api/layer/writeSource", body), qseries::ParseHttpReply);
}

// ---- IP-camera sources, all pages ---------------------------------------------

bool CQProHttpClient::ReadAllIPCSources(const std::function<void(const QProIPCSourceInfo &)> &visit,
                                        int32_t deviceId)
{
    size_t seen = 0;
    for (int32_t page = 1; page <= kMaxIPCSourcePages; ++page) {
        auto sources = ReadIPCSourceListHttp(page, kIPCSourcePageSize, 0, deviceId);
        if (!sources || sources->status != 0)
            return page > 1;
        for (const auto &source : sources->sourceList)
            visit(source);
        seen += sources->sourceList.size();
        if (sources->sourceList.size() < static_cast<size_t>(kIPCSourcePageSize))
            break;
        if (sources->nums > 0 && seen >= static_cast<size_t>(sources->nums))
            break;
    }
    return true;
}

// ---- session watch -------------------------------------------------------------

void CQProHttpClient::EnableKeepAlive() { m_keepAliveRunning = true; }

void CQProHttpClient::DisableKeepAlive()
{
    {
        std::lock_guard l(m_keepAliveLock);
        m_keepAliveRunning = false;
    }
    m_keepAliveWake.notify_all();
}

void CQProHttpClient::KeepAlive()
{
    bool lost = false;
    while (m_keepAliveRunning) {
        if (IsLogin()) {
            auto mode = ReadLanguageMode(0);
            // A refusal with HTTP 200 still counts as alive.
            if (!mode || mode->httpCode != kHttpOk) {
                lost = true;
                break;
            }
        }
        std::unique_lock l(m_keepAliveLock);
        m_keepAliveWake.wait_for(l, std::chrono::milliseconds(m_keepAliveIntervalMs.load()),
                                 [this] { return !m_keepAliveRunning; });
    }
    if (lost)
        DRVFW_LOG_ERROR(L"{0} connection lost.", MORAVIK_Q5_MODEL);
    m_keepAliveRunning = false;
}
